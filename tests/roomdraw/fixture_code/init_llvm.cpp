// The fixture game's code handed to the runner: linked into roomdraw_runner only, where
// it replaces the empty record of a runner without a compiled game.
#include "fixture_code/fixture_code.h"

void InitLLVM(SLLVMVars* vars) { roomdraw_fixture::FillLinkRecord(vars); }
