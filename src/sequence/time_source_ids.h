// The id map of the time sources: the global root under 0, the game root under 1
// and every source made by TimeSource_Create. It does not own its sources. The
// delayed-call parent and the delayed calls are not in it.
#pragma once

#include <cstdint>

class CTimeSource;

void TimeSourceIds_Make(CTimeSource* globalRoot, CTimeSource* gameRoot);   // when missing
void TimeSourceIds_Free();
CTimeSource* TimeSourceIds_Find(int32_t id);      // null when absent or before start-up
// Drops id when it maps to source (a deleted source's entry); roots stay.
void TimeSourceIds_Forget(int32_t id, const CTimeSource* source);
