// The one entry point of every harness: runs the harness's body on the input within
// the time budget of support/harness.h.
#include "support/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::TimeBudget budget(size);
    const int status = FuzzOneInput(data, size);
    budget.Finish();
    return status;
}
