// Stand-in time sources: roots that only accumulate their step.
#include "sequence/time_source.h"

CTimeSource* g_pGlobalTimeSource = nullptr;
CTimeSource* g_pGameTimeSource = nullptr;
CTimeSource* g_pSDTimeSourceParent = nullptr;

void CTimeSource::Destroy(CTimeSource*) {}
void CTimeSource::Tick(long long step) { m_step += step; }
void CTimeSource::TickChildren() { m_step = 0; }
void CTimeSource::CheckChildren() {}

void INITIALIZE_Time_Main() {}
void FINALIZE_Time_Main() {}
void InitTimeFunctions() {}
