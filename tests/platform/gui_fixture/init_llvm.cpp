// The GUI hit fixture's code handed to the runner: linked into gui_hit_runner only.
#include "gui_fixture/gui_fixture_code.h"

void InitLLVM(SLLVMVars* vars) { gui_fixture::FillLinkRecord(vars); }
