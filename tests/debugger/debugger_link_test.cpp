// The debugger link end to end: the game booted on its data file, a debug server made
// by the test hook, and a Python debugger (tests/data/debugger/client.py) over loopback
// that logs in, pings, pauses, reads instances, structs, arrays, data structures,
// buffers and a texture, evaluates watches, sets breakpoints with conditions and steps.
// What it decodes is compared here with what the script built-ins read.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "builtins/arrays.h"
#include "builtins/builtin_call.h"
#include "core/code_variable.h"
#include "core/gc.h"
#include "core/instance.h"
#include "core/runtime_error.h"
#include "core/rvalue_convert.h"
#include "debug/debugger_breakpoints.h"
#include "debug/debugger_link.h"
#include "debug/debugger_packets.h"
#include "debug/debugger_session.h"
#include "debug/debugger_state.h"
#include "data/buffer.h"
#include "data/load_save.h"
#include "gfx/texture_table.h"
#include "runner/game_file.h"
#include "runner/game_header.h"
#include "runner/main_loop.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/code_entry.h"
#include "script/code_function.h"
#include "script/variable_main.h"
#include "script/script_main.h"
#include "script/vm_exec.h"
#include "support/bytecode_writer.h"
#include "support/game_boot.h"
#include "support/held_clock.h"
#include "support/temp_folder.h"
#include "support/suite_paths.h"

namespace bc = bytecode;

namespace {

const std::string kData = std::string(TW_TEST_DATA) + "/debugger";

double RealOf(const QFRValue& v)
{
    QFRValue copy(v);
    return REAL_RValue(&copy);
}

int32_t IdOf(const RValue& v)
{
    if (v.Kind() == VALUE_REF || v.Kind() == VALUE_INT64) return int32_t(v.v64 & 0xFFFFFFFF);
    if (v.Kind() == VALUE_INT32) return v.v32;
    return int32_t(v.val);
}

// A TCP socket connected to port on this machine, as a debugger connects; -1 when the
// connection is refused.
int ConnectToLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
}

std::string Hex(const uint8_t* bytes, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The debugger client: its standard input and output as pipes, its findings in a file.
class Client {
public:
    Client(int port, const std::string& facts, const std::string& results)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(in[1]);
            close(out[0]);
            const std::string script = kData + "/client.py", portText = std::to_string(port);
            execl("/usr/bin/python3", "python3", "-u", script.c_str(), portText.c_str(), facts.c_str(), results.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
        fcntl(m_out, F_SETFL, O_NONBLOCK);
    }
    ~Client()
    {
        if (m_in >= 0) close(m_in);
        if (m_out >= 0) close(m_out);
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // A whole line it printed, or "" when none is waiting.
    std::string Line()
    {
        char c;
        while (read(m_out, &c, 1) == 1) {
            if (c == '\n') {
                std::string line;
                line.swap(m_partial);
                return line;
            }
            m_partial += c;
        }
        return "";
    }
    void Say(const std::string& text) { ASSERT_EQ(write(m_in, text.data(), text.size()), ssize_t(text.size())); }
    bool Ended(int* status)
    {
        if (m_ended) return true;
        if (m_pid <= 0) return true;
        if (waitpid(m_pid, status, WNOHANG) == m_pid) m_ended = true;
        return m_ended;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    bool m_ended = false;
    std::string m_partial;
};

std::map<std::string, std::string> ReadResults(const std::string& path)
{
    std::map<std::string, std::string> results;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space != std::string::npos) results[line.substr(0, space)] = line.substr(space + 1);
    }
    return results;
}

// A three-line bytecode script added to the script table for the test's life: lines
// start at offsets 0, 16 and 32.
class DebugScript {
public:
    DebugScript()
    {
        bc::Asm a;
        a.Real(1).Conv(bc::R, bc::V).Real(2).Conv(bc::R, bc::V).Op(eVMI_Add, bc::V, bc::V);
        a.Real(3).Conv(bc::R, bc::V).Op(eVMI_Add, bc::V, bc::V).Ret();
        m_code = bc::MakeCode(a, "dbg_script").release();
        m_lines = new VMBuffer();
        m_lines->m_pBuffer = reinterpret_cast<uint8_t*>(m_pairs);
        m_lines->m_size = sizeof m_pairs;
        m_code->i_pVMDebugInfo = m_lines;
        m_code->i_pDebugStr = "a\nb\nc";
        m_script = new CScript("dbg_script");
        m_script->s_code = m_code;
        m_items.assign(Script_Main_items, Script_Main_items + Script_Main_number);
        m_savedItems = Script_Main_items;
        m_savedNumber = Script_Main_number;
        m_items.push_back(m_script);
        Script_Main_items = m_items.data();
        Script_Main_number = int32_t(m_items.size());
    }
    ~DebugScript()
    {
        Script_Main_items = m_savedItems;
        Script_Main_number = m_savedNumber;
        m_lines->m_pBuffer = nullptr;
        delete m_script;
    }
    CCode* Code() const { return m_code; }

private:
    int32_t m_pairs[6] = {0, 0, 16, 2, 32, 4};
    CCode* m_code = nullptr;
    VMBuffer* m_lines = nullptr;
    CScript* m_script = nullptr;
    std::vector<CScript*> m_items;
    CScript** m_savedItems = nullptr;
    int32_t m_savedNumber = 0;
};

// Scripts added to the script table for a test's life, each with its line table.
class ScriptsInTable {
public:
    ScriptsInTable() : m_savedItems(Script_Main_items), m_savedNumber(Script_Main_number)
    {
        m_items.assign(Script_Main_items, Script_Main_items + Script_Main_number);
    }
    ~ScriptsInTable()
    {
        Script_Main_items = m_savedItems;
        Script_Main_number = m_savedNumber;
        for (size_t i = 0; i < m_scripts.size(); ++i) {
            m_lines[i]->m_pBuffer = nullptr;
            delete m_scripts[i];
        }
    }
    // The script's id for a call; pairs are (offset, position in source) for each line.
    int Add(bc::Asm& a, const char* name, const char* source, std::vector<int32_t> pairs)
    {
        CCode* code = bc::MakeCode(a, name).release();
        m_pairs.push_back(std::make_unique<std::vector<int32_t>>(std::move(pairs)));
        auto* lines = new VMBuffer();
        lines->m_pBuffer = reinterpret_cast<uint8_t*>(m_pairs.back()->data());
        lines->m_size = int32_t(m_pairs.back()->size() * sizeof(int32_t));
        code->i_pVMDebugInfo = lines;
        code->i_pDebugStr = source;
        auto* script = new CScript(name);
        script->s_code = code;
        m_scripts.push_back(script);
        m_lines.push_back(lines);
        m_items.push_back(script);
        Script_Main_items = m_items.data();
        Script_Main_number = int32_t(m_items.size());
        return SCRIPT_ID_BASE + Script_Main_number - 1;
    }
    CCode* Code(int id) const { return Script_Main_items[id - SCRIPT_ID_BASE]->s_code; }

private:
    std::vector<CScript*> m_items, m_scripts;
    std::vector<VMBuffer*> m_lines;
    std::vector<std::unique_ptr<std::vector<int32_t>>> m_pairs;
    CScript** m_savedItems;
    int32_t m_savedNumber;
};

std::string CodeHex(bc::Asm& a)
{
    const int32_t n = a.Here();
    return Hex(a.buf->m_pBuffer, size_t(n));
}

class DebuggerLink : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::signal(SIGPIPE, SIG_IGN);
        s_booted = BootGame(GAME_DATA_FILE);
    }
    static void TearDownTestSuite() { EndGame(); }
    static bool s_booted;
};
bool DebuggerLink::s_booted = false;

// The announcement before a debugger logs in: a framed "TWR:Ping" datagram every half
// second. The clock is held and moved 10 ms a tick, so 1.3 s of ticks sends exactly three:
// at the first tick, 0.51 s later and 1.02 s later (more than half a second apart).
TEST_F(DebuggerLink, AnnouncesItselfOverUDPUntilADebuggerLogsIn)
{
    ASSERT_TRUE(s_booted);
    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(udp, reinterpret_cast<sockaddr*>(&address), &length);
    ASSERT_GT(Debug_StartServer(6502, true), 0);
    HoldClock();
    // Past the first half second of the runner's clock, which the last announcement's
    // time (none yet: 0) is measured against.
    AdvanceClock(std::chrono::seconds(1));
    DebuggerSetAnnounceAddress("127.0.0.1", ntohs(address.sin_port));
    for (int tick = 0; tick < 130; ++tick) {
        TickDebugger();
        AdvanceClock(std::chrono::milliseconds(10));
    }
    ReleaseClock();
    // All were sent by now; the wait is only for the kernel to hand them over.
    std::vector<std::string> datagrams;
    for (pollfd ready{udp, POLLIN, 0}; poll(&ready, 1, datagrams.size() < 3 ? 5000 : 100) > 0;) {
        uint8_t bytes[64];
        const ssize_t n = recv(udp, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n > 0) datagrams.push_back(Hex(bytes, size_t(n)));
    }
    close(udp);
    DebuggerDestroyIPSocket();
    Debug_StopServer();
    ASSERT_EQ(datagrams.size(), 3u);
    for (const std::string& datagram : datagrams)
        EXPECT_EQ(datagram, "dec0adde0c00000008000000" + Hex(reinterpret_cast<const uint8_t*>("TWR:Ping"), 8));
}

// While a message box would block the main thread, the debugger thread serves the
// connection: a debugger logs in and gets its ping answered with nobody ticking.
TEST_F(DebuggerLink, TheDebuggerThreadServesWhileTheMainThreadIsBlocked)
{
    ASSERT_TRUE(s_booted);
    const int port = Debug_StartServer(-1, true);
    ASSERT_GT(port, 0);
    DebuggerRunBackgroundMessageLoop();
    const int fd = ConnectToLoopback(port);
    ASSERT_GE(fd, 0);
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const auto receive = [fd](size_t n) {
        std::vector<uint8_t> bytes(n);
        size_t got = 0;
        while (got < n) {
            const ssize_t r = recv(fd, bytes.data() + got, n - got, 0);
            if (r <= 0) break;
            got += size_t(r);
        }
        bytes.resize(got);
        return bytes;
    };
    EXPECT_EQ(receive(18).size(), 18u);
    const uint32_t login[4] = {0xCAFEBABE, 0xDEADB00B, 16, 0};
    ASSERT_EQ(send(fd, login, sizeof login, 0), ssize_t(sizeof login));
    EXPECT_EQ(receive(12).size(), 12u);
    const uint32_t ping[6] = {0xBE11C0DE, 44, 24, 1, 0xFEED, 0};
    ASSERT_EQ(send(fd, ping, sizeof ping, 0), ssize_t(sizeof ping));
    const std::vector<uint8_t> head = receive(20);
    ASSERT_EQ(head.size(), 20u);
    uint32_t words[5];
    memcpy(words, head.data(), sizeof words);
    EXPECT_EQ(words[0], 0xBE11C0DEu);
    EXPECT_EQ(words[2], 1u);
    EXPECT_EQ(words[4], 0xFEEDu);
    close(fd);
    DebuggerStopBackgroundMessageLoop();
    Debug_StopServer();
    EXPECT_FALSE(DebuggerIsConnected());
}

// A debugger that asked to quit ends the server at the first tick after it has gone;
// one that only goes away leaves the server listening for the next. While it is still
// connected, its quit keeps the server.
TEST_F(DebuggerLink, AQuitEndsTheServerOnceTheDebuggerIsGoneAndADisconnectKeepsIt)
{
    ASSERT_TRUE(s_booted);
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit, then disconnect" : "disconnect only");
        const int port = Debug_StartServer(-1, true);
        ASSERT_GT(port, 0);
        const int fd = ConnectToLoopback(port);
        ASSERT_GE(fd, 0);
        // Nobody else serves the connection: the ticks do, while the bytes come.
        const auto receive = [fd](size_t n) {
            std::vector<uint8_t> bytes(n);
            size_t got = 0;
            for (int tick = 0; tick < 5000 && got < n; ++tick) {
                TickDebugger();
                const ssize_t r = recv(fd, bytes.data() + got, n - got, MSG_DONTWAIT);
                if (r > 0) got += size_t(r);
                else std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return got;
        };
        const auto tickUntil = [](const auto& done) {
            for (int tick = 0; tick < 5000 && !done(); ++tick) {
                TickDebugger();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        ASSERT_EQ(receive(18), 18u);
        const uint32_t login[4] = {0xCAFEBABE, 0xDEADB00B, 16, 0};
        ASSERT_EQ(send(fd, login, sizeof login, 0), ssize_t(sizeof login));
        ASSERT_EQ(receive(12), 12u);
        tickUntil([] { return DebuggerIsConnected(); });
        ASSERT_TRUE(DebuggerIsConnected());
        if (quit) {
            Debug_QuitDebugger();
            TickDebugger();
            EXPECT_NE(g_pServer, nullptr) << "the debugger is still connected";
        }
        close(fd);
        tickUntil([] { return !DebuggerIsConnected(); });
        EXPECT_FALSE(DebuggerIsConnected());
        EXPECT_EQ(g_pServer == nullptr, quit);
        EXPECT_FALSE(g_bKillDebugServer);
        Debug_StopServer();
    }
}

// Stepping from a breakpoint, as the step command records its position: into a called
// script, over it to the caller's next line, and out of it to the first instruction
// after its return.
struct StepStop {
    std::string script;
    int32_t offset;
};
std::vector<StepStop> g_stepStops;
int32_t g_stepType = -1;

void RecordStepStop()
{
    const VMExec* exec = g_pCurrentExec;
    g_stepStops.push_back({exec->pName != nullptr ? exec->pName : "", exec->prevoffs});
    if (g_stepStops.size() == 1) Debug_DoSingleStep(g_stepType);
    else Debug_StartStopTarget(false);
}

TEST_F(DebuggerLink, StepsGoIntoOverAndOutOfACalledScript)
{
    ASSERT_TRUE(s_booted);
    ScriptsInTable scripts;
    bc::Asm inner;
    inner.Real(2).Conv(bc::R, bc::V).Ret();                         // lines at 0 and 16
    const int innerId = scripts.Add(inner, "step_inner", "x\ny", {0, 0, 16, 2});
    bc::Asm outer;
    outer.Real(1).Conv(bc::R, bc::V).Call(innerId, 0).Op(eVMI_Add, bc::V, bc::V).Ret();   // lines at 0, 16, 24
    const int outerId = scripts.Add(outer, "step_outer", "a\nb\nc", {0, 0, 16, 2, 24, 4});
    ASSERT_GT(Debug_StartServer(-1, true), 0);
    const VMDebugHooks saved = g_VMDebugHooks;
    g_VMDebugHooks.messageLoop = RecordStepStop;

    struct Case {
        const char* name;
        int32_t type;
        int breakIn;                              // script id of the breakpoint
        int32_t breakAt;
        std::vector<std::string> stops;
    };
    const Case cases[] = {
        {"into", 0, outerId, 16, {"step_outer@16", "step_inner@0"}},
        {"over", 1, outerId, 16, {"step_outer@16", "step_outer@24"}},
        {"out", 2, innerId, 0, {"step_inner@0", "step_outer@24"}},
    };
    for (const Case& c : cases) {
        g_stepStops.clear();
        g_stepType = c.type;
        auto* address = reinterpret_cast<uint32_t*>(scripts.Code(c.breakIn)->i_pVM->m_pBuffer + c.breakAt);
        Debug_SetBreakPoint(address, true, 0, nullptr);
        VM::WriteBreakpointsToMemory();
        RValue result;
        SetUndefined(&result);
        VM::Exec(scripts.Code(outerId), nullptr, nullptr, &result, nullptr, 0, nullptr);
        Debug_SetBreakPoint(address, false, 0, nullptr);
        EXPECT_EQ(result.val, 3.0) << c.name;
        std::vector<std::string> stops;
        for (const StepStop& s : g_stepStops) stops.push_back(s.script + "@" + std::to_string(s.offset));
        EXPECT_EQ(stops, c.stops) << c.name;
        EXPECT_EQ(g_DebugStepType, -1) << c.name;
    }
    g_VMDebugHooks = saved;
    Debug_StopServer();
}

// A breakpoint's condition as the debugger sends it: the source text, then the
// expression (code, no variables or functions but those given, no strings).
// text: the expression's one string constant, pushed by the operand at textAt.
std::vector<uint8_t> Condition(bc::Asm& code, const char* function = nullptr, uint32_t functionAt = 0,
                               const char* text = nullptr, uint32_t textAt = 0)
{
    DbgWriter w;
    w.String("condition");
    w.U32(uint32_t(code.Here()));
    w.Raw(code.buf->m_pBuffer, size_t(code.Here()));
    w.U32(0);
    w.U32(function != nullptr ? 1 : 0);
    if (function != nullptr) {
        w.String(function);
        w.U32(1);
        w.U32(functionAt);
    }
    w.U32(text != nullptr ? 1 : 0);
    if (text != nullptr) w.String(text);
    w.U32(text != nullptr ? 1 : 0);
    if (text != nullptr) w.U32(textAt);
    return w.Bytes();
}

// A script of two lines that answers 1 + 2: the push of 2 starts the second line, at 16.
int AddOnePlusTwo(ScriptsInTable& scripts, const char* name)
{
    bc::Asm body;
    body.Real(1).Conv(bc::R, bc::V).Real(2).Conv(bc::R, bc::V).Op(eVMI_Add, bc::V, bc::V).Ret();
    return scripts.Add(body, name, "a\nb", {0, 0, 16, 2});
}

int g_conditionStops = 0;

TEST_F(DebuggerLink, ConditionsAbove0Point5OrFailingStopAndTheFirstConditionStays)
{
    ASSERT_TRUE(s_booted);
    ScriptsInTable scripts;
    const int id = AddOnePlusTwo(scripts, "cond_body");
    ASSERT_GT(Debug_StartServer(-1, true), 0);
    const VMDebugHooks saved = g_VMDebugHooks;
    g_VMDebugHooks.messageLoop = [] { ++g_conditionStops; };
    auto* address = reinterpret_cast<uint32_t*>(scripts.Code(id)->i_pVM->m_pBuffer + 16);

    bc::Asm half, more, failing, truth, text;
    half.Real(0.5).Conv(bc::R, bc::V).Ret();
    more.Real(0.6).Conv(bc::R, bc::V).Ret();
    failing.Call(0, 0).Ret();
    truth.Bool(true).Conv(bc::B, bc::V).Ret();
    text.Str(0).Conv(bc::S, bc::V).Ret();
    struct Case {
        const char* name;
        std::vector<uint8_t> first, second;       // set in turn at one address
        int stops;
    };
    const Case cases[] = {
        {"0.5 does not stop", Condition(half), {}, 0},
        {"0.6 stops", Condition(more), {}, 1},
        {"true stops", Condition(truth), {}, 1},
        {"an unknown function's error stops", Condition(failing, "no_such_function_anywhere", 4), {}, 1},
        {"a value that reads as no number stops", Condition(text, nullptr, 0, "fast", 4), {}, 1},
        {"a text of a number is that number", Condition(text, nullptr, 0, "0.25", 4), {}, 0},
        {"no condition stops", {}, {}, 1},
        {"a second condition at the address is ignored", Condition(half), Condition(more), 0},
    };
    for (const Case& c : cases) {
        g_conditionStops = 0;
        Debug_SetBreakPoint(address, true, uint32_t(c.first.size()), c.first.data());
        if (!c.second.empty()) Debug_SetBreakPoint(address, true, uint32_t(c.second.size()), c.second.data());
        VM::WriteBreakpointsToMemory();
        RValue result;
        SetUndefined(&result);
        EXPECT_NO_THROW(VM::Exec(scripts.Code(id), nullptr, nullptr, &result, nullptr, 0, nullptr)) << c.name;
        Debug_SetBreakPoint(address, false, 0, nullptr);
        EXPECT_EQ(result.val, 3.0) << c.name;
        EXPECT_EQ(g_conditionStops, c.stops) << c.name;
        EXPECT_EQ(*address, VM::CodeWord(reinterpret_cast<uint8_t*>(address))) << c.name;
    }
    g_VMDebugHooks = saved;
    Debug_StopServer();
}

// A breakpoints command served while the game is paused at a breakpoint only records
// the change: the words stay lifted, so the paused instruction runs on resume, and the
// break handler arms the new breakpoint with the rest afterwards; what the same serve
// runs next (a watch) meets no break word.
std::vector<uint8_t> g_servedBreakpoints;
int g_pausedStops = 0;
uint32_t* g_servedWords[2];
int g_armedAfterServing = -1;

TEST_F(DebuggerLink, ABreakpointAddedWhilePausedLetsThePausedInstructionRun)
{
    ASSERT_TRUE(s_booted);
    ScriptsInTable scripts;
    const int id = AddOnePlusTwo(scripts, "paused_body");
    ASSERT_GT(Debug_StartServer(-1, true), 0);
    const VMDebugHooks saved = g_VMDebugHooks;
    uint8_t* code = scripts.Code(id)->i_pVM->m_pBuffer;
    auto* paused = reinterpret_cast<uint32_t*>(code + 16);
    auto* added = reinterpret_cast<uint32_t*>(code);
    DbgWriter packet;
    for (int i = 0; i < 4; ++i) packet.U32(0);
    packet.U32(1);
    packet.U64(uint64_t(reinterpret_cast<uintptr_t>(added)));
    packet.U32(1);
    packet.U32(0);
    g_servedBreakpoints = packet.Bytes();
    g_pausedStops = 0;
    g_servedWords[0] = paused;
    g_servedWords[1] = added;
    g_armedAfterServing = -1;
    g_VMDebugHooks.messageLoop = [] {
        if (g_pausedStops++ != 0) return;
        Debug_SetBreakpoints(g_servedBreakpoints.data(), int(g_servedBreakpoints.size()));
        g_armedAfterServing = int(*g_servedWords[0] == VM_BREAK_WORD) + int(*g_servedWords[1] == VM_BREAK_WORD);
    };
    // Cleared however the run ends, so no break word outlives the test's code.
    struct Cleared {
        uint32_t* a;
        uint32_t* b;
        ~Cleared()
        {
            VM::ClearBreakpoint(a);
            VM::ClearBreakpoint(b);
        }
    } cleared{paused, added};
    Debug_SetBreakPoint(paused, true, 0, nullptr);
    VM::WriteBreakpointsToMemory();
    RValue result;
    SetUndefined(&result);
    EXPECT_NO_THROW(VM::Exec(scripts.Code(id), nullptr, nullptr, &result, nullptr, 0, nullptr));
    EXPECT_EQ(result.val, 3.0) << "the instruction paused at ran";
    EXPECT_EQ(g_pausedStops, 1);
    EXPECT_EQ(g_armedAfterServing, 0) << "the words stay lifted while the debugger is served";
    EXPECT_EQ(*paused, VM_BREAK_WORD) << "armed again after the pause";
    EXPECT_EQ(*added, VM_BREAK_WORD) << "the added breakpoint is armed with the rest";
    SetUndefined(&result);
    VM::Exec(scripts.Code(id), nullptr, nullptr, &result, nullptr, 0, nullptr);
    EXPECT_EQ(result.val, 3.0);
    EXPECT_EQ(g_pausedStops, 3) << "both breakpoints stop the next run";
    g_VMDebugHooks = saved;
    Debug_StopServer();
}

// An expression that never ends is cut off: a watch that loops for ever answers
// "Unable to evaluate" and the next watch of the request is still answered; a
// condition that loops for ever counts as one that failed.
TEST_F(DebuggerLink, AnEndlessExpressionIsCutOff)
{
    ASSERT_TRUE(s_booted);
    ASSERT_GT(Debug_StartServer(-1, true), 0);
    const bool running = Run_Running;
    Run_Running = true;
    bc::Asm endless, half;
    endless.Branch(eVMI_Branch, endless.Here());
    half.Real(0.5).Conv(bc::R, bc::V).Ret();
    DbgWriter request;
    request.U32(2);
    for (bc::Asm* code : {&endless, &half}) {
        request.U32(code == &endless ? 1 : 2);
        request.String("watch");
        const std::vector<uint8_t> condition = Condition(*code);
        // A watch's expression is a condition's without its source text.
        const size_t text = 4 + std::strlen("condition") + 1;
        request.Raw(condition.data() + text, condition.size() - text);
    }
    const std::vector<uint8_t> bytes = request.Bytes();
    DbgReader in(bytes.data(), bytes.size());
    DbgWriter reply;
    Debug_GetWatches(in, reply);
    const std::vector<uint8_t> answer = reply.Bytes();
    const std::string text(answer.begin(), answer.end());
    EXPECT_NE(text.find("Unable to evaluate"), std::string::npos);
    EXPECT_EQ(text.find("Unable to evaluate"), text.rfind("Unable to evaluate")) << "the second watch has its value";
    const std::vector<uint8_t> condition = Condition(endless);
    Buffer_Standard buffer(const_cast<uint8_t*>(condition.data()), int(condition.size()), eBuffer_Format_Fast, 1, false);
    Code_Error_Occured = false;
    Debug_ExecuteBreakCondition(&buffer);
    EXPECT_TRUE(Code_Error_Occured) << "an endless condition is stopped as an error";
    Code_Error_Occured = false;
    Run_Running = running;
    Debug_StopServer();
}

// A port no debug server can take: held by a listening socket of the test's own.
class HeldPort {
public:
    HeldPort()
    {
        m_fd = socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        socklen_t length = sizeof address;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_fd, 1) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin6_port);
    }
    ~HeldPort()
    {
        if (m_fd >= 0) close(m_fd);
    }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = -1;
};

// No port to listen on: the server's constructor throws the runtime error, which
// CreateDbgServer's caller gets; the test hook answers -1.
TEST_F(DebuggerLink, AServerWithoutAPortThrows)
{
    const HeldPort held;
    ASSERT_GT(held.Port(), 0);
    try {
        DbgTCPServer_Server server(held.Port(), false);
        ADD_FAILURE() << "a server on a held port";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to create DbgTCPServer_Server");
    }
    EXPECT_EQ(Debug_StartServer(held.Port(), false), -1);
    EXPECT_EQ(Debug_Server(), nullptr);
}

// A watches request of the given expressions, watch i with id i + 1; each expression may
// call one function, whose id goes at byte functionAt of its code.
struct WatchCode {
    bc::Asm* code;
    const char* function;
    uint32_t functionAt;
};

std::vector<uint8_t> WatchesRequest(const std::vector<WatchCode>& watches)
{
    DbgWriter request;
    request.U32(uint32_t(watches.size()));
    for (size_t i = 0; i < watches.size(); ++i) {
        request.U32(uint32_t(i + 1));
        request.String("watch");
        const std::vector<uint8_t> condition = Condition(*watches[i].code, watches[i].function, watches[i].functionAt);
        // A watch's expression is a condition's without its source text.
        const size_t text = 4 + std::strlen("condition") + 1;
        request.Raw(condition.data() + text, condition.size() - text);
    }
    return request.Bytes();
}

// The answers of a watches reply, each a number, or its text when it is a string.
std::vector<std::string> WatchAnswers(const std::vector<uint8_t>& reply)
{
    DbgReader in(reply.data(), reply.size());
    std::vector<std::string> answers;
    const uint32_t n = in.U32();
    for (uint32_t i = 0; i < n && !in.Failed(); ++i) {
        in.U32();
        const uint32_t kind = in.U32() & MASK_KIND_RVALUE;
        if (kind == VALUE_REAL) answers.push_back(std::to_string(int64_t(in.F64())));
        else if (kind == VALUE_STRING) answers.push_back(in.String());
        else answers.push_back("kind " + std::to_string(kind));
    }
    return answers;
}

std::vector<std::string> RunWatches(const std::vector<WatchCode>& watches)
{
    const std::vector<uint8_t> bytes = WatchesRequest(watches);
    DbgReader in(bytes.data(), bytes.size());
    DbgWriter reply;
    Debug_GetWatches(in, reply);
    return WatchAnswers(reply.Bytes());
}

// A watch may not grow arrays without bound: array_length(array_create(n)) of 8,000,000
// elements (128 MB) is refused and answers "Unable to evaluate", where one growth to an
// index the debugger picks would otherwise take what it asks; smaller arrays of the
// request, before and after, are answered. The game's own arrays are not bounded after it.
TEST_F(DebuggerLink, AWatchsArraysGrowWithinABound)
{
    ASSERT_TRUE(s_booted);
    ASSERT_GT(Debug_StartServer(-1, true), 0);
    const bool running = Run_Running;
    Run_Running = true;
    int lengthId = -1;
    ASSERT_TRUE(Code_Function_Find("array_length", &lengthId));
    // push n, call array_create (its id at byte 20), call array_length, return.
    auto lengthOfNew = [&](bc::Asm& a, double n) { a.Real(n).Conv(bc::R, bc::V).Call(0, 1).Call(lengthId, 1).Ret(); };
    bc::Asm small, huge, after;
    lengthOfNew(small, 1000);
    lengthOfNew(huge, 8000000);
    lengthOfNew(after, 2000);
    const std::vector<std::string> answers =
        RunWatches({{&small, "array_create", 20}, {&huge, "array_create", 20}, {&after, "array_create", 20}});
    EXPECT_EQ(answers, (std::vector<std::string>{"1000", "Unable to evaluate", "2000"}));

    // Outside a watch the same growth is the game's own business.
    RValue made, size;
    SetReal(&size, 5000000);
    F_ArrayCreate(made, nullptr, nullptr, 1, &size);
    ASSERT_EQ(made.Kind(), VALUE_ARRAY);
    EXPECT_EQ(made.pArray->length, 5000000);
    FREE_RValue(&made);
    Run_Running = running;
    Debug_StopServer();
}

// The places a function id is patched in come from the debugger: one that is no whole
// word of the watch's code leaves the watch unevaluable, and the code is not patched
// past its end.
TEST_F(DebuggerLink, AWatchPatchedOutsideItsCodeCannotBeEvaluated)
{
    ASSERT_TRUE(s_booted);
    ASSERT_GT(Debug_StartServer(-1, true), 0);
    int lengthId = -1;
    ASSERT_TRUE(Code_Function_Find("array_length", &lengthId));
    bc::Asm code;
    code.Real(3).Conv(bc::R, bc::V).Call(0, 1).Call(lengthId, 1).Ret();
    const std::vector<std::string> answers = RunWatches(
        {{&code, "array_create", 20}, {&code, "array_create", 2000}, {&code, "array_create", 22}});
    EXPECT_EQ(answers, (std::vector<std::string>{"3", "Unable to evaluate", "Unable to evaluate"}));
    Debug_StopServer();
}

// A watch whose code is empty runs and leaves its result unset: it answers the unset
// value, not a failure, and the watches around it keep their answers.
TEST_F(DebuggerLink, AnEmptyWatchAnswersTheUnsetValue)
{
    ASSERT_TRUE(s_booted);
    ASSERT_GT(Debug_StartServer(-1, true), 0);
    int lengthId = -1;
    ASSERT_TRUE(Code_Function_Find("array_length", &lengthId));
    bc::Asm three, empty;
    three.Real(3).Conv(bc::R, bc::V).Call(0, 1).Call(lengthId, 1).Ret();
    const std::string unset = "kind " + std::to_string(VALUE_UNSET & MASK_KIND_RVALUE);
    const std::vector<std::string> answers =
        RunWatches({{&three, "array_create", 20}, {&empty, nullptr, 0}, {&three, "array_create", 20}});
    EXPECT_EQ(answers, (std::vector<std::string>{"3", unset, "3"}));
    Debug_StopServer();
}

// Without a running context a watch's locals are a new object sized for the game's
// local-variable count (the variable chunk's third head word): a store into a local and
// its read back give the value when the game has locals, and fail when it has none.
TEST_F(DebuggerLink, AWatchWithoutAContextHasTheGamesLocals)
{
    ASSERT_TRUE(s_booted);
    ASSERT_GT(Debug_StartServer(-1, true), 0);
    uint32_t* const savedVariables = g_ppVariables;
    const int32_t savedCount = g_VariableCount, savedOption = g_subFunctionsOption;
    VMExec* const savedExec = g_pCurrentExec;
    g_pCurrentExec = nullptr;
    struct Case {
        uint32_t locals;                          // the head's local-variable count
        const char* answer;
    };
    const Case cases[] = {{3, "7"}, {1, "7"}, {0, "Unable to evaluate"}};
    for (const Case& c : cases) {
        uint32_t head[3] = {0, 0, c.locals};
        g_ppVariables = head;
        g_VariableCount = 3;
        g_subFunctionsOption = 1;
        bc::Asm local;
        local.Real(7).Conv(bc::R, bc::V).PopVar(-7, USER_SLOT_BASE + 1).PushVar(-7, USER_SLOT_BASE + 1).Ret();
        EXPECT_EQ(RunWatches({{&local, nullptr, 0}}), std::vector<std::string>{c.answer}) << c.locals;
    }
    g_ppVariables = savedVariables;
    g_VariableCount = savedCount;
    g_subFunctionsOption = savedOption;
    g_pCurrentExec = savedExec;
    Debug_StopServer();
}

// A struct's variables are listed as a script reads them on the struct: the weak
// reference's "ref", a property of its prototype, shows the struct it refers to.
TEST_F(DebuggerLink, AStructsPropertiesAreListedAsAScriptReadsThem)
{
    ASSERT_TRUE(s_booted);
    const QFRValue target = Call("json_parse", {S("{\"a\": 1}")});
    const QFRValue weak = Call("weak_ref_create", {target});
    ASSERT_EQ(weak.Kind(), VALUE_OBJECT);
    DbgWriter out;
    GetObjectBaseVariables(out, weak.pObj, true);
    const std::vector<uint8_t> bytes = out.Bytes();
    DbgReader in(bytes.data(), bytes.size());
    const uint32_t count = in.U32();
    bool found = false;
    for (uint32_t i = 0; i < count && !in.Failed(); ++i) {
        const std::string name = in.String();
        const uint32_t kind = in.U32();
        uint64_t payload = 0;
        if (kind == VALUE_REAL || kind == VALUE_BOOL) in.F64();
        else if (kind == VALUE_STRING) in.String();
        else if (kind == VALUE_ARRAY || kind == VALUE_PTR || kind == VALUE_INT64 || kind == VALUE_REF) payload = in.U64();
        else if (kind == VALUE_OBJECT) payload = in.U64(), in.S32();
        else if (kind == VALUE_INT32) in.S32();
        if (name != "ref") continue;
        found = true;
        EXPECT_EQ(kind, uint32_t(VALUE_OBJECT));
        EXPECT_EQ(payload, uint64_t(uintptr_t(target.pObj))) << "the getter's result, not the property";
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(in.Failed());
}

// A prototype chain that comes back on itself is walked 64 objects deep and no further:
// the reply ends rather than list the two structs for ever.
TEST_F(DebuggerLink, APrototypeCycleIsListedAtMost64Deep)
{
    ASSERT_TRUE(s_booted);
    const QFRValue a = Call("json_parse", {S("{\"a\": 1}")});
    const QFRValue b = Call("json_parse", {S("{\"b\": 2}")});
    ASSERT_EQ(a.Kind(), VALUE_OBJECT);
    ASSERT_EQ(b.Kind(), VALUE_OBJECT);
    QFObjectBase* const keptA = a.pObj->m_pPrototype;
    QFObjectBase* const keptB = b.pObj->m_pPrototype;
    a.pObj->m_pPrototype = b.pObj;
    b.pObj->m_pPrototype = a.pObj;
    DbgWriter out;
    GetObjectBaseVariables(out, a.pObj, true);
    a.pObj->m_pPrototype = keptA;
    b.pObj->m_pPrototype = keptB;
    const std::vector<uint8_t> bytes = out.Bytes();
    DbgReader in(bytes.data(), bytes.size());
    EXPECT_EQ(in.U32(), 64u) << "one variable on each of 64 walked objects";
}

TEST_F(DebuggerLink, APythonDebuggerReadsTheGameAndStopsAtBreakpoints)
{
    ASSERT_TRUE(s_booted);
    ASSERT_NE(Run_Room, nullptr);
    CInstance* instance = Run_Room->m_Active.m_pFirst;
    ASSERT_NE(instance, nullptr);

    // What the debugger is to find, made through the built-ins.
    const int32_t list = IdOf(Call("ds_list_create", {}));
    Call("ds_list_add", {R(list), R(1.5), S("two"), R(3)});
    const int32_t map = IdOf(Call("ds_map_create", {}));
    Call("ds_map_add", {R(map), S("k"), R(7)});
    const int32_t stack = IdOf(Call("ds_stack_create", {}));
    Call("ds_stack_push", {R(stack), R(1), R(2), R(3)});
    const int32_t grid = IdOf(Call("ds_grid_create", {R(3), R(2)}));
    Call("ds_grid_set", {R(grid), R(1), R(1), R(9)});
    const int32_t buffer = IdOf(Call("buffer_create", {R(3000), R(0), R(1)}));
    Call("buffer_fill", {R(buffer), R(0), R(1), R(7), R(3000)});
    Call("buffer_poke", {R(buffer), R(2999), R(1), R(42)});
    // Globals stored as the game's compiled code stores them, into the global struct's
    // own variables.
    const auto setGlobal = [](const char* name, const QFRValue& value) {
        const int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, name);
        ContextOwner owner(g_pGlobal);
        COPY_RValue(g_pGlobal->InternalGetQFVar(slot), &value);
    };
    setGlobal("dbg_watch", R(42.5));
    setGlobal("dbg_struct", Call("json_parse", {S(R"({"a":1,"b":"x"})")}));
    setGlobal("dbg_array", Call("json_parse", {S("[1,2,3]")}));
    const int32_t panel = IdOf(Call("flexpanel_create_node", {Call("json_parse", {S(R"({"name":"dbg_panel","width":100})")})}));
    ASSERT_GE(panel, 0);
    std::vector<bool> usedBefore(size_t(tex_numb) + 1, false);
    for (int32_t t = 0; t < tex_numb; ++t) usedBefore[size_t(t)] = tex_textures[t] != nullptr && tex_textures[t]->inUse;
    const std::string png = kData + "/texture.png";
    // The runner reads files from its save area (or the game's folder).
    {
        std::ifstream in(png, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(LoadSave::WriteFile("dbg_texture.png", bytes.data(), int(bytes.size())));
    }
    const int32_t sprite = IdOf(Call("sprite_add", {S("dbg_texture.png"), R(1), R(0), R(0), R(0), R(0)}));
    LoadSave::RemoveSaveFile("dbg_texture.png");
    ASSERT_GE(sprite, 0);
    int32_t texture = -1;
    for (int32_t t = 0; t < tex_numb; ++t)
        if (tex_textures[t] != nullptr && tex_textures[t]->inUse && (size_t(t) >= usedBefore.size() || !usedBefore[size_t(t)]))
            texture = t;
    ASSERT_GE(texture, 0);

    DebugScript script;
    bc::Asm watch, badCall;
    watch.PushVar(-1, 0).Ret();
    badCall.Call(0, 0).Ret();
    Call("variable_instance_set", {R(instance->i_id), S("dbg_inst_watch"), R(42.5)});
    bc::Asm half, more;
    half.Real(0.5).Conv(bc::R, bc::V).Ret();
    more.Real(0.6).Conv(bc::R, bc::V).Ret();

    const std::string folder = ProcessTempFolder("debugger");
    const std::string facts = folder + "/facts.json", resultsPath = folder + "/results.txt";
    {
        std::ofstream out(facts);
        out << "{\"instance\": " << instance->i_id << ", \"object_index\": " << instance->i_objectindex
            << ", \"list\": " << list << ", \"map\": " << map << ", \"stack\": " << stack << ", \"grid\": " << grid
            << ", \"buffer\": " << buffer << ", \"panel\": " << panel << ", \"texture\": " << texture << ", \"png\": \"" << png
            << "\", \"script\": \"dbg_script\", \"line2_offset\": 16, \"watch_var\": \"dbg_watch\""
            << ", \"instance_var\": \"dbg_inst_watch\", \"call_code\": \"" << CodeHex(badCall) << "\""
            << ", \"struct_var\": \"dbg_struct\", \"array_var\": \"dbg_array\", \"watch_code\": \"" << CodeHex(watch)
            << "\", \"cond_05\": \"" << CodeHex(half) << "\", \"cond_06\": \"" << CodeHex(more) << "\"}";
    }

    // The header's port, or the next free one of four after it.
    const int port = Debug_StartServer(-1, true);
    ASSERT_GE(port, int(g_DebuggerPort));
    ASSERT_LE(port, int(g_DebuggerPort) + 4);
    Client client(port, facts, resultsPath);
    int runs = 0, status = -1;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!client.Ended(&status) && std::chrono::steady_clock::now() < limit) {
        TickDebugger();
        const std::string line = client.Line();
        if (line == "RUN") {
            RValue result;
            SetUndefined(&result);
            VM::Exec(script.Code(), instance, instance, &result, nullptr, 0, nullptr);
            EXPECT_EQ(result.val, 6.0);
            ++runs;
            client.Say("DONE\n");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The debugger quit and left: the next tick ends the server.
    for (int i = 0; i < 50 && Debug_Server() != nullptr; ++i) {
        TickDebugger();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Debug_Server(), nullptr);
    EXPECT_FALSE(DebuggerIsConnected());
    Debug_StopServer();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(runs, 3);

    std::map<std::string, std::string> r = ReadResults(resultsPath);
    EXPECT_EQ(r["greeting"], Hex(reinterpret_cast<const uint8_t*>("TW:Vardle-Connect"), 18));
    EXPECT_EQ(r["login"], "adbeafdeebbe0df00c000000");
    EXPECT_EQ(r["second"], "TW:BYE");
    EXPECT_EQ(r["ping_length_ok"], "1");
    EXPECT_EQ(r["ping_paused"], "0");
    EXPECT_EQ(r["ping_echo"], "0x1234abcd");
    EXPECT_EQ(r["ping_samples_ok"], "1");
    EXPECT_EQ(r["paused_after_pause"], "1");
    EXPECT_EQ(r["paused_after_resume"], "0");
    EXPECT_EQ(r["structure_version"], "22");
    EXPECT_EQ(r["structure_consumed"], "1");
    EXPECT_EQ(r["structure_has_builtin"], "1");
    EXPECT_EQ(r["structure_object_name"], Object_Name(instance->i_objectindex));

    // Instances, against the instance built-ins.
    EXPECT_EQ(r["instance_id"], std::to_string(instance->i_id));
    EXPECT_EQ(r["instance_found"], "1");
    EXPECT_EQ(r["instance_record_id"], std::to_string(instance->i_id));
    const auto builtin = [&](const char* name) {
        return RealOf(Call("variable_instance_get", {R(instance->i_id), S(name)}));
    };
    EXPECT_EQ(r["instance_object_index"], std::to_string(int(builtin("object_index"))));
    EXPECT_FLOAT_EQ(std::stof(r["instance_x"]), float(builtin("x")));
    EXPECT_FLOAT_EQ(std::stof(r["instance_y"]), float(builtin("y")));
    EXPECT_EQ(r["missing_instance_found"], "0");

    // Globals, structs and arrays.
    EXPECT_EQ(r["update_paused"], "0");
    EXPECT_EQ(r["watch_global"], "42.5");
    EXPECT_EQ(r["struct_found"], "1");
    EXPECT_EQ(r["struct_fields"], R"({"a": 1.0, "b": "x", "toString": "object"})");
    EXPECT_EQ(r["invented_handle_found"], "0");
    EXPECT_EQ(r["array_items"], "[1.0, 2.0, 3.0]");
    EXPECT_EQ(r["array_length"], "3");

    // Data structures, and the poke read back through the list built-in.
    EXPECT_EQ(r["list_items"], R"([1.5, "two", 3.0])");
    EXPECT_EQ(r["list_size"], "3");
    EXPECT_EQ(r["map_entries"], R"([["k", 7.0]])");
    EXPECT_EQ(r["stack_items"], "[3.0, 2.0, 1.0]");
    EXPECT_EQ(r["grid_cells"], "[[0.0, 0.0], [0.0, 9.0], [0.0, 0.0]]");
    EXPECT_EQ(r["missing_list"], "0xffffffff");
    EXPECT_EQ(r["poke_list"], "1");
    EXPECT_EQ(r["poke_outside"], "0");
    EXPECT_EQ(RealOf(Call("ds_list_find_value", {R(list), R(0)})), 99.25);

    // Buffers: the last page of 3,000 bytes, against buffer_peek.
    EXPECT_EQ(r["buffer_page"], "3000 2048 952");
    const auto peek = [&](int at) { return int(RealOf(Call("buffer_peek", {R(buffer), R(at), R(1)}))); };
    char bytes[32];
    snprintf(bytes, sizeof bytes, "%02x%02x%02x%02x %02x%02x%02x%02x", peek(2048), peek(2049), peek(2050), peek(2051),
             peek(2996), peek(2997), peek(2998), peek(2999));
    EXPECT_EQ(r["buffer_bytes"], bytes);

    // The texture against Pillow.
    EXPECT_EQ(r["missing_surface"], "-1");
    EXPECT_EQ(r["texture_size"], "16 16");
    EXPECT_EQ(r["texture_matches"], "1");

    EXPECT_EQ(r["several_buffers_same"], "1");
    EXPECT_EQ(r["several_flex"], "22 1 " + std::to_string(panel) + " 1");
    EXPECT_EQ(r["flex_name"], "dbg_panel");
    EXPECT_EQ(r["several_empty"], "0");

    // Watches: with no code running, self is a stand-in without the variable; stopped in
    // the script, self is the instance, whose variable the watch reads. An unknown name
    // and a call of a function the runtime does not have cannot be evaluated, and show
    // no error.
    EXPECT_EQ(r["watch_idle_11"], "Unable to evaluate");
    EXPECT_EQ(r["watch_idle_12"], "Unable to evaluate");
    EXPECT_EQ(r["watch_idle_13"], "Unable to evaluate");
    EXPECT_EQ(r["watch_stopped_11"], "42.5");
    EXPECT_EQ(RealOf(Call("variable_instance_get", {R(instance->i_id), S("dbg_inst_watch")})), 42.5);
    EXPECT_EQ(r["watch_stopped_12"], "Unable to evaluate");
    EXPECT_EQ(r["watch_stopped_13"], "Unable to evaluate");

    EXPECT_EQ(r["alive_after_malformed"], "77");
    EXPECT_EQ(r["nothing_else_answered"], "1");

    // Breakpoints at the second line: 0.5 does not stop, 0.6 does; a step into goes on
    // to the third line.
    EXPECT_EQ(r["stops_05"], "[]");
    EXPECT_EQ(r["stops_06"], "[16]");
    // The paused state, every block asked for, read to its last byte.
    EXPECT_EQ(r["stopped_paused"], "1");
    EXPECT_EQ(r["stopped_has_self"], "1");
    EXPECT_EQ(r["stopped_self_id"], std::to_string(instance->i_id));
    EXPECT_EQ(r["stopped_frames"], "0");
    EXPECT_EQ(r["stopped_instance_listed"], "1");
    EXPECT_EQ(r["stopped_render_states"], "40");
    EXPECT_EQ(r["stopped_texture_listed"], "1");
    EXPECT_EQ(r["stopped_consumed"], "1");
    EXPECT_EQ(r["stops_step"], "[16, 32]");
    EXPECT_EQ(r["end"], "1");
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(script.Code()->i_pVM->m_pBuffer + 16), VM::CodeWord(script.Code()->i_pVM->m_pBuffer + 16));

    Call("ds_list_destroy", {R(list)});
    Call("ds_map_destroy", {R(map)});
    Call("ds_stack_destroy", {R(stack)});
    Call("ds_grid_destroy", {R(grid)});
    Call("buffer_delete", {R(buffer)});
}

}  // namespace
