// The bytecode interpreter on untrusted code: the input's whole words are one code
// entry's bytecode, run with errors suppressed so that every refusal ends the run
// quietly. Runs stop after about 40,000 instructions through the debug loop's
// service hook, so loops in the input end. The built-ins of try, catch, finally and
// throw are ids 0 to 4, so that code can throw past what it holds.
#include <cstdint>
#include <cstring>

#include "core/code_variable.h"
#include "core/main_thread.h"
#include "core/rvalue.h"
#include "runner/main_loop.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/js_errors.h"
#include "script/script_exception.h"
#include "script/vm_buffer.h"
#include "script/vm_exec.h"
#include "support/harness.h"
#include "support/runtime.h"

namespace {

struct Budget {};                                 // thrown by the service hook to end a run

int g_ticks = 0;

void Tick()
{
    g_DbgLastTickTime = -1000000000;              // the next check services again
    if (++g_ticks >= 2) throw Budget{};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    // The name tables the object model names its properties through, as start-up
    // makes them.
    if (!Code_Variable_InstanceTableExists()) Code_Variable_Init(0, 0, 0);
    if (the_numb == 0) {
        Function_Add("@@try_hook@@", F_JSTryHook, 2, true);
        Function_Add("@@try_unhook@@", F_JSTryUnHook, 0, true);
        Function_Add("@@throw@@", F_JSThrow, 1, true);
        Function_Add("@@finish_catch@@", F_JSFinishCatch, 0, true);
        Function_Add("@@finish_finally@@", F_JSFinishFinally, 0, true);
    }
    g_MaxRepeatedText = 1u << 24;                 // texts the fuzzer's memory and time limits allow
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    static int server = 0;
    static const int initialised = LLVMFuzzerInitialize(nullptr, nullptr);
    (void)initialised;
    g_fSuppressErrors = true;
    g_pServer = &server;
    g_VMDebugHooks.tick = Tick;
    Run_Running = true;
    g_DbgLastTickTime = -1000000000;
    g_ticks = 0;

    const size_t bytes = size & ~size_t(3);
    CCode code(900000, false);
    auto* buffer = new VMWriteBuffer(int(bytes > 0 ? bytes : 4));
    if (bytes > 0) memcpy(buffer->m_pBuffer, data, bytes);
    buffer->m_size = int32_t(bytes);
    code.i_pVM = buffer;
    code.i_pName = "fuzzed";
    code.i_compiled = 0;
    RValue result;
    SetUndefined(&result);
    try {
        VM::Exec(&code, nullptr, nullptr, &result, nullptr, 0, nullptr);
    } catch (const Budget&) {
    } catch (const QFTWSException&) {
    }
    FREE_RValue(&result);
    // No collector runs here: the objects a run made (the code's static struct, the
    // error structs of raised reports) go with the run, as the game would collect them.
    code.m_pStaticObject = nullptr;
    fuzz::FreeEveryObject();
    Run_Running = false;
    g_pServer = nullptr;
    g_fSuppressErrors = false;
    return 0;
}
