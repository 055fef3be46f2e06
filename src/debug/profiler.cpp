#include "debug/profiler.h"

bool g_bProfile = false;
CProfiler g_Profiler;

void CProfiler::Push(int, int) {}

void CProfiler::Pop() {}
