// A player's preferences as a peer sends them: one script value in the rollback state's
// value encoding, at most 800 bytes. A value that decodes must encode again and decode
// to the same bytes once more.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/gc.h"
#include "core/main_thread.h"
#include "rollback/rollback_runtime.h"
#include "support/harness.h"
#include "support/runtime.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    fuzz::QuietRuntime();
    fuzz::MakeGlobalRoot();
    std::atexit([] { fuzz::FreeEveryObject(); });
    return 0;
}

namespace {

void DecodeAndCheck(const uint8_t* data, size_t size)
{
    fuzz::MemoryBudget budget(size);
    Rollback::PlayerPref pref;
    pref.size = uint32_t(size);
    if (size > 0) std::memcpy(pref.data, data, size);
    pref.set = true;
    RValue value = pref.ToRValue();
    if (value.Kind() != VALUE_UNDEFINED) {
        const Rollback::PlayerPref again(&value);
        if (again.set) {
            RValue second = again.ToRValue();
            const Rollback::PlayerPref third(&second);
            fuzz::Check(third.set && third.size == again.size && std::memcmp(third.data, again.data, again.size) == 0,
                        "decoded preferences encode differently a second time");
            FREE_RValue(&second);
        }
    }
    FREE_RValue(&value);
}

}  // namespace

// Decoded structs and arrays belong to the collector: each input's go before the next,
// or their pages count against a later input's budget.
int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(Rollback::kMaxPlayerPrefs)) return 0;
    DecodeAndCheck(data, size);
    DoFullGC();
    return 0;
}
