// Object type and time line resource built-ins: the object types' settings, read and
// changed, and time lines made, deleted, cleared and given script moments.
#pragma once

struct RValue;
class CInstance;

#define TW_RESOURCE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
TW_RESOURCE_BUILTIN(F_ObjectExists);
TW_RESOURCE_BUILTIN(F_ObjectGetName);
TW_RESOURCE_BUILTIN(F_ObjectGetSprite);
TW_RESOURCE_BUILTIN(F_ObjectGetSolid);
TW_RESOURCE_BUILTIN(F_ObjectGetVisible);
TW_RESOURCE_BUILTIN(F_ObjectGetPersistent);
TW_RESOURCE_BUILTIN(F_ObjectGetMask);
TW_RESOURCE_BUILTIN(F_ObjectGetParent);
TW_RESOURCE_BUILTIN(F_ObjectGetPhysics);
TW_RESOURCE_BUILTIN(F_ObjectIsAncestor);
TW_RESOURCE_BUILTIN(F_ObjectSetSprite);
TW_RESOURCE_BUILTIN(F_ObjectSetSolid);
TW_RESOURCE_BUILTIN(F_ObjectSetVisible);
TW_RESOURCE_BUILTIN(F_ObjectSetPersistent);
TW_RESOURCE_BUILTIN(F_ObjectSetMask);
TW_RESOURCE_BUILTIN(F_TimeLineExists);
TW_RESOURCE_BUILTIN(F_TimeLineGetName);
TW_RESOURCE_BUILTIN(F_TimeLineAdd);
TW_RESOURCE_BUILTIN(F_TimeLineDelete);
TW_RESOURCE_BUILTIN(F_TimeLineMomentClear);
TW_RESOURCE_BUILTIN(F_TimeLineClearAll);
TW_RESOURCE_BUILTIN(F_TimeLineMomentAddScript);
TW_RESOURCE_BUILTIN(F_TimeLineSize);
TW_RESOURCE_BUILTIN(F_TimeLineMaxMoment);
#undef TW_RESOURCE_BUILTIN
