// The debugger link's packet readers: every request the debugger can send, cut or
// lying as the input has it, through the dispatch of one packet (replies go nowhere),
// and the reader of a breakpoint's condition. The first byte picks the form: 0 the
// whole rest as a packet (its header unchecked), 1 the rest as a break condition,
// else command (byte % 24) over the rest as its fields behind a true header. Watches
// and conditions run their patched code within the second the runtime gives the
// expressions of one request.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/instance.h"
#include "core/main_thread.h"
#include "core/rvalue.h"
#include "debug/debugger_breakpoints.h"
#include "debug/debugger_link.h"
#include "runner/input_events.h"
#include "runner/main_loop.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/js_errors.h"
#include "script/script_exception.h"
#include "script/vm_exec.h"
#include "support/harness.h"
#include "support/runtime.h"

namespace {

struct Budget {};                                 // thrown by the service hook to end a run

int g_ticks = 0;

void Tick()
{
    g_DbgLastTickTime = -1000000000;
    if (++g_ticks >= 2) throw Budget{};
}

// Replies are counted and dropped.
class Sink : public DbgSocket {
public:
    int Write(const void* data, unsigned length) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (unsigned i = 0; i < length; ++i) m_seen += bytes[i];  // every byte written is readable
        return int(length);
    }

private:
    uint32_t m_seen = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    fuzz::MakeNameTables();
    if (the_numb == 0) {
        Function_Add("@@try_hook@@", F_JSTryHook, 2, true);
        Function_Add("@@try_unhook@@", F_JSTryUnHook, 0, true);
        Function_Add("@@throw@@", F_JSThrow, 1, true);
        Function_Add("@@finish_catch@@", F_JSFinishCatch, 0, true);
        Function_Add("@@finish_finally@@", F_JSFinishFinally, 0, true);
    }
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    static int server = 0;
    static const int initialised = LLVMFuzzerInitialize(nullptr, nullptr);
    (void)initialised;
    if (size < 1) return 0;
    fuzz::MakeGlobalRoot();
    g_pServer = &server;
    g_VMDebugHooks.tick = Tick;
    Run_Running = true;
    g_DbgLastTickTime = -1000000000;
    g_ticks = 0;
    Sink sink;
    const uint8_t form = data[0];
    ++data;
    --size;
    try {
        if (form == 0) {
            ProcessDebugPacket(&sink, data, int(size));
        } else if (form == 1) {
            RValue result;
            SetUndefined(&result);
            Debug_ExecuteBreakConditionBytes(data, int32_t(size), &result);
            FREE_RValue(&result);
        } else {
            const uint32_t command = form % 24;
            // The restart asks the runner, which is not here, to start the game again.
            if (command != 14) {
                std::vector<uint8_t> packet(16 + size);
                const uint32_t header[4] = {0xBE11C0DEu, 44, uint32_t(packet.size()), command};
                memcpy(packet.data(), header, sizeof header);
                if (size > 0) memcpy(packet.data() + 16, data, size);
                ProcessDebugPacket(&sink, packet.data(), int(packet.size()));
            }
        }
    } catch (const Budget&) {
    } catch (const QFTWSException&) {
    }
    Debug_DeleteALLBreakPoints();
    Debug_StartStopTarget(false);
    g_DebugStepType = -1;
    g_bKillDebugServer = false;
    Debug_TakeBufferedOutput();
    // The watches' stand-in self goes with the input's other objects.
    if (m_pDummyInstance != nullptr) {
        CInstance::ms_ID2Instance.Delete(m_pDummyInstance->i_id, m_pDummyInstance);
        m_pDummyInstance = nullptr;
    }
    fuzz::FreeEveryObject();
    Run_Running = false;
    g_pServer = nullptr;
    g_fSuppressErrors = false;
    return 0;
}
