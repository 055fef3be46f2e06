// The profiler's call tree, its frame and step totals and its text report.
#include "debug/profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/timing.h"
#include "data/buffer.h"
#include "data/load_save.h"
#include "runner/debug_hooks.h"
#include "runner/game_header.h"
#include "script/code_entry.h"
#include "script/code_function.h"

// A frame's figure appears here at the next profiled BeginFrame, which copies the overhead
// gathered since the one before. While profiling is off it keeps its last value.
int64_t g_ProfileCodeTime = 0;
CProfiler g_Profiler;

namespace {

void PushMark(int kind, int id) { g_Profiler.Push(kind, id); }
void PopMark() { g_Profiler.Pop(); }

// Filled as the program starts, so that every program linking the profiler (the
// runner and the test programs) has the marks of the lower libraries counted, and the
// main loop's frames and steps.
const bool g_hooksFilled = (g_ProfilerHooks = ProfilerHooks{PushMark, PopMark}, true);
// The comma expression runs the assignments while this constant is initialised, and its last
// operand supplies the value. The lambdas capture nothing and reach the profiler through its
// global.
const bool g_profilerDebugHooksFilled =
    (g_DebugHooks.profilerInit = [](const char* fileName, int interval) { g_Profiler.Init(fileName, interval); },
     g_DebugHooks.profilerClean = [] { g_Profiler.Clean(); }, g_DebugHooks.profilerDump = [] { g_Profiler.ProfileDump(); },
     g_DebugHooks.frameBegin = [] { g_Profiler.BeginFrame(); }, g_DebugHooks.frameEnd = [] { g_Profiler.EndFrame(); },
     g_DebugHooks.stepBegin = [] { g_Profiler.BeginStep(); }, g_DebugHooks.stepEnd = [] { g_Profiler.EndStep(); },
     g_DebugHooks.profilerTime = [] { return g_ProfileCodeTime; }, true);

}  // namespace

namespace {

// The call stack grows by this many entries at a time (10, 20, 30), while the node array doubles
// (128, 256, 512).
constexpr int32_t kStackStep = 10;
constexpr int32_t kFirstNodes = 128;
constexpr int32_t kPlatformMacOSX = 1;            // what this runner reports itself as

// Indexed by engine tag, so the order must follow the tag values. One name too many fails to
// compile; one too few leaves a null entry at the end.
const char* const kEngineTagNames[PROFILE_ENGINE_TAG_COUNT] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};

const char* PlatformName(int id)
{
    static const char* const names[] = {"Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux",
                                        "WindowsPhone", "Tizen", "Windows8Native", "WiiU", "3DS", "PSVita",
                                        "BB10", "PS4", "XboxOne", "PS3", "Xbox360", "Windows UWP"};
    return id >= 0 && id < int(sizeof names / sizeof names[0]) ? names[id] : "?";
}

// The kind takes the top four bits and the id the low 28, so one comparison matches both: kind 2
// with id 5 gives 0x20000005.
uint32_t Key(int kind, int id) { return (uint32_t(kind) << 28) | (uint32_t(id) & 0x0FFFFFFFu); }

uint64_t Now() { return uint64_t(Timing_Time()); }

// One report line: formatted into 1,022 bytes at most, then a newline.
void Line(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(FILE* file, const char* format, ...)
{
    char text[1022];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, file);
    std::fputc('\n', file);
}

}  // namespace

// Restarting the count drops the whole tree, while the block and its capacity stay for reuse. The
// root's key of 0 is never matched against, since lookups start at a first child and the report at
// node 1.
void CProfiler::AddRoot()
{
    m_nodeCount = 0;
    m_nodes[m_nodeCount++] = Node{0, 0, 0, -1, -1};
    m_current = 0;
}

void CProfiler::Init(const char* fileName, int interval)
{
    // Frees what an earlier Init allocated; on a first call it returns at once.
    Clean();
    m_initialised = true;
    m_enabled = m_paused = m_inFrame = false;
    m_dumpToFile = fileName != nullptr;
    m_lastDump = 0;
    m_dumpInterval = interval;
    m_frameCount = 0;
    m_frameStart = m_frameTotal = m_periodTotal = m_stepStart = m_stepTotal = m_lastStepTime = 0;
    m_stackCapacity = kStackStep;
    m_stackCount = 0;
    m_stack = static_cast<Call*>(MemoryManager::Alloc(sizeof(Call) * size_t(m_stackCapacity), __FILE__, __LINE__, true));
    m_funcCount = the_numb;
    m_scriptCount = g_nQFCode;
    m_nodeCapacity = kFirstNodes;
    m_nodes = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node) * size_t(m_nodeCapacity), __FILE__, __LINE__, true));
    AddRoot();
    // Timing waits for BeginFrame to find the profiler enabled. With a file name that is the next
    // frame; without one, Enable(true) has to come first.
    g_bProfile = false;
    if (fileName != nullptr) {
        m_enabled = true;
        if (std::strchr(fileName, '/') != nullptr || std::strchr(fileName, '\\') != nullptr) {
            m_dumpPath = QFStrDup(fileName);
        } else {
            char path[1024];
            LoadSave::_GetSaveFileName(path, sizeof path, fileName);
            m_dumpPath = QFStrDup(path);
        }
    }
}

void CProfiler::Clean()
{
    if (!m_initialised) return;
    m_initialised = m_enabled = false;
    g_bProfile = false;
    MemoryManager::Free(m_stack);
    MemoryManager::Free(m_nodes);
    MemoryManager::Free(m_codeNames);
    QFStrFree(m_dumpPath);
    // The nulls are tested elsewhere: Push and AddNodeDirect do nothing without nodes, and the
    // next report rebuilds the code names when their table is null.
    m_stack = nullptr;
    m_nodes = nullptr;
    m_codeNames = nullptr;
    m_dumpPath = nullptr;
    m_stackCount = m_stackCapacity = m_nodeCount = m_nodeCapacity = m_codeNameCount = 0;
}

void CProfiler::BeginFrame()
{
    // A zero start marks a gap, so the first profiled frame after a pause adds nothing to the
    // period total instead of the whole pause.
    if (!(m_initialised && m_enabled && !m_paused)) {
        g_bProfile = false;
        m_frameStart = 0;
        return;
    }
    g_bProfile = true;
    m_inFrame = true;
    g_ProfileCodeTime = int64_t(m_overhead);
    m_overhead = 0;
    // Calls still open from an earlier frame are dropped rather than charged, and the next Push
    // hangs from the root again.
    m_stackCount = 0;
    m_current = 0;
    const uint64_t now = Now();
    // The period runs from frame start to frame start, so it includes the time between frames that
    // m_frameTotal leaves out.
    if (m_frameStart != 0) m_periodTotal += now - m_frameStart;
    m_frameStart = now;
}

// Looks only among the children of m_current, so the same call made from two places has two nodes.
// A new child is appended after the last one, keeping siblings in the order they were first seen.
// May move m_nodes, so pointers or references into the array must not be held across it; the tree
// links by index for that reason.
int32_t CProfiler::FindOrCreateNode(int kind, int id)
{
    const uint32_t key = Key(kind, id);
    int32_t last = -1;
    for (int32_t n = m_nodes[m_current].firstChild; n != -1; n = m_nodes[n].nextSibling) {
        if (m_nodes[n].key == key) return n;
        last = n;
    }
    // Grows while one slot is still free: with 128 slots the array doubles once 127 nodes are in
    // use.
    if (m_nodeCount >= m_nodeCapacity - 1) {
        m_nodeCapacity *= 2;
        m_nodes = static_cast<Node*>(
            MemoryManager::ReAlloc(m_nodes, sizeof(Node) * size_t(m_nodeCapacity), __FILE__, __LINE__, false));
    }
    const int32_t node = m_nodeCount++;
    m_nodes[node] = Node{key, 0, 0, -1, -1};
    if (last == -1) m_nodes[m_current].firstChild = node;
    else m_nodes[last].nextSibling = node;
    return node;
}

void CProfiler::Push(int kind, int id)
{
    if (m_nodes == nullptr) return;
    const uint64_t now = Now();
    const int32_t node = FindOrCreateNode(kind, id);
    m_current = node;
    if (m_stackCount == m_stackCapacity) {
        m_stackCapacity += kStackStep;
        m_stack = static_cast<Call*>(
            MemoryManager::ReAlloc(m_stack, sizeof(Call) * size_t(m_stackCapacity), __FILE__, __LINE__, false));
    }
    Call& call = m_stack[m_stackCount++];
    call.kind = kind;
    call.id = id;
    call.node = node;
    const uint64_t end = Now();
    // The start is stored on a clock that leaves out the overhead so far, and Push's own time is
    // added afterwards. Push at 1000 with 20 of overhead stores 980; if Push takes 3, the overhead
    // becomes 23, and a Pop at 1103 gets 1103 - 23 - 980 = 100.
    call.start = now - m_overhead;
    m_overhead += end - now;
}

void CProfiler::AddNodeDirect(int kind, int id, unsigned time)
{
    if (m_nodes == nullptr) return;
    // The reference is taken after the lookup has finished any reallocation. m_current stays put,
    // so later calls do not nest under this one.
    Node& node = m_nodes[FindOrCreateNode(kind, id)];
    node.calls += 1;
    node.time += time;
}

void CProfiler::Pop()
{
    if (m_stackCount == 0) return;   // an unbalanced Pop (the frame restarted the stack) counts nothing
    const uint64_t now = Now();
    const Call& call = m_stack[--m_stackCount];
    // Time spent in nested calls is included; only the overhead added since the matching Push is
    // taken out.
    const uint32_t elapsed = uint32_t(now - m_overhead - call.start);
    m_nodes[call.node].calls += 1;
    m_nodes[call.node].time += elapsed;
    // Back to the caller's node, or to the root when the stack is empty.
    m_current = m_stackCount > 0 ? m_stack[m_stackCount - 1].node : 0;
}

void CProfiler::BeginStep()
{
    // Start and end both have the overhead subtracted, so the difference leaves out what Push
    // spent during the step. The start is taken before the step's own mark is pushed.
    m_stepStart = Now() - m_overhead;
    m_lastStepTime = 0;
    Push(PROFILE_ENGINE, PROFILE_ENGINE_DO_A_STEP);
}

void CProfiler::EndStep()
{
    // Closes the mark BeginStep pushed; calls made within the step must have been popped by now,
    // or this ends one of them instead.
    Pop();
    const uint64_t a = Now() - m_overhead - m_stepStart;
    m_stepTotal += a;
    m_lastStepTime = a;
}

void CProfiler::EndFrame()
{
    m_inFrame = false;
    // A Pause or Enable(false) in mid-frame clears the flag, and that frame then counts neither in
    // the total nor in the frame count.
    if (!g_bProfile) return;
    ++m_frameCount;
    const uint64_t now = Now();
    m_frameTotal += now - (m_frameStart + m_overhead);
    if (m_dumpToFile && m_dumpInterval > 0) {
        // The first profiled frame only starts the interval's clock. Later reports come when more
        // than the interval has passed, so 5 means over 5,000,000 µs. Counters are not reset, so
        // each report covers everything since Init or the last ResetData.
        if (m_lastDump == 0) {
            m_lastDump = now;
        } else if (uint64_t(uint32_t(m_dumpInterval) * 1000000u) < now - m_lastDump) {
            DumpProfileData();
            m_lastDump = now;
        }
    }
}

void CProfiler::Pause(bool paused)
{
    // Pausing stops the timing at once, but resuming waits for the next BeginFrame to set
    // g_bProfile, so a frame is not timed from its middle.
    m_paused = paused;
    if (paused) g_bProfile = false;
}

void CProfiler::Enable(bool enabled)
{
    m_enabled = enabled;
    if (!enabled) g_bProfile = false;
}

void CProfiler::ResetData()
{
    m_frameCount = 0;
    m_frameTotal = m_stepTotal = m_periodTotal = 0;
    // With the stack emptied, a Pop for a call that was open here finds nothing and does not touch
    // a discarded node.
    m_stackCount = 0;
    if (m_nodes != nullptr) AddRoot();
}

void CProfiler::WriteProfileData(Buffer_Standard* buffer)
{
    IBuffer* out = buffer;
    const auto s32 = [out](int32_t v) { out->Write(&v, 4, 1); };
    const auto u32 = [out](uint32_t v) { out->Write(&v, 4, 1); };
    const auto f32 = [out](float v) { out->Write(&v, 4, 1); };
    // Inside a frame the totals are incomplete, so a single 0 is sent as the frame count and the
    // data is kept for a later request.
    if (m_inFrame || m_frameCount == 0) {
        s32(0);
        return;
    }
    s32(m_frameCount);
    f32(float(double(m_frameTotal) / 1000.0));
    f32(float(double(m_stepTotal) / 1000.0));
    f32(float(double(m_periodTotal) / 1000.0));
    s32(m_nodeCount);
    // With the root alone the count of 1 is written but no node follows it, so a reader must make
    // the same test.
    if (m_nodeCount > 1) {
        for (int32_t i = 0; i < m_nodeCount; ++i) {
            const Node& n = m_nodes[i];
            // Packs kind and id in decimal instead of bits: kind 2 with id 5 is sent as 200005.
            u32((n.key & 0x0FFFFFFFu) + (n.key >> 28) * 100000u);
            u32(uint32_t(n.calls));
            u32(uint32_t(n.time));
            s32(n.firstChild);
            s32(n.nextSibling);
        }
    }
    u32(0);
    // Each successful write starts a new measuring period, so the next one does not repeat these
    // figures.
    ResetData();
}

void CProfiler::ProfileDump()
{
    if (m_initialised && m_dumpToFile && m_dumpPath != nullptr) DumpProfileData();
}

// Needs m_dumpPath set. Opening with "w" replaces the previous report, so the file holds the
// latest one.
void CProfiler::DumpProfileData()
{
    FILE* file = std::fopen(m_dumpPath, "w");
    dbg_csol->Output("Dumping profile data to %s\n", m_dumpPath);
    if (file == nullptr) {
        dbg_csol->Output("...FAILED to open file\n");
        return;
    }
    // The table is sized by the highest code index, not the number of entries: indices 0, 2 and 7
    // need 8 slots. At least one slot is allocated, so a game without code does not build it again
    // at each report. The name strings are borrowed from the code entries.
    if (m_codeNames == nullptr) {
        int32_t count = 0;
        for (int32_t i = 0; i < g_nCodeCurrEntry; ++i)
            if (g_ppCodeEntries[i] != nullptr) count = std::max(count, g_ppCodeEntries[i]->i_CodeIndex + 1);
        m_codeNameCount = count;
        m_codeNames = static_cast<const char**>(
            MemoryManager::Alloc(sizeof(const char*) * size_t(std::max(count, 1)), __FILE__, __LINE__, true));
        for (int32_t i = 0; i < g_nCodeCurrEntry; ++i) {
            const CCode* code = g_ppCodeEntries[i];
            if (code != nullptr && code->i_CodeIndex >= 0) m_codeNames[code->i_CodeIndex] = code->i_pName;
        }
    }

    struct Row {
        uint32_t key;
        uint64_t calls, time;
    };
    // Flattens the tree: nodes with the same key under different callers become one row with their
    // calls and times added. The root is skipped.
    std::vector<Row> rows;
    for (int32_t i = 1; i < m_nodeCount; ++i) {
        const Node& n = m_nodes[i];
        auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.key == n.key; });
        if (it == rows.end()) rows.push_back(Row{n.key, n.calls, n.time});
        else it->calls += n.calls, it->time += n.time;
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.time > b.time; });

    const float frames = float(m_frameCount);
    const float frameMs = float(double(m_frameTotal) / 1000.0);
    const float stepMs = float(double(m_stepTotal) / 1000.0);
    Line(file, "%s (%s)\n", g_pGameDisplayName != nullptr ? g_pGameDisplayName : "", PlatformName(kPlatformMacOSX));
    Line(file, "%-30s %d", "Frame Count:", m_frameCount);
    Line(file, "%-30s %d", "Frame total ms:", int(frameMs));
    Line(file, "%-30s %.2f", "Average frame time(ms):", double(frameMs / frames));
    Line(file, "%-30s %.2f", "Average step time(ms):", double(stepMs / frames));
    Line(file, "%s", "");
    Line(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Row& r : rows) {
        const int kind = int(r.key >> 28);
        const int id = int(r.key & 0x0FFFFFFFu);
        // Only an engine tag's name is formatted (into 256 bytes); the others print whole.
        char tag[256];
        const char* name = "<?>";
        if (kind == PROFILE_CODE) {
            if (id < m_codeNameCount && m_codeNames[id] != nullptr) name = m_codeNames[id];
        } else if (kind == PROFILE_ENGINE) {
            if (id < PROFILE_ENGINE_TAG_COUNT) {
                std::snprintf(tag, sizeof tag, "[%s]", kEngineTagNames[id]);
                name = tag;
            }
        } else if (kind == PROFILE_BUILTIN) {
            if (id < the_numb && GetFunctionName(&the_functions[id]) != nullptr) name = GetFunctionName(&the_functions[id]);
        }
        // Microseconds become milliseconds: 30,000 µs in 120 calls over 60 frames prints 0.500 per
        // frame, 0.250 per call and 2.000 calls per frame.
        const float perFrame = float(double(r.time) / double(frames) * double(0.001f));
        const float perCall = float(double(r.time) / double(r.calls) * double(0.001f));
        const float callsPerFrame = float(double(r.calls) / double(frames));
        Line(file, "%-50s %-12.3f %-12.3f %.3f", name, double(perFrame), double(perCall), double(callsPerFrame));
    }
    std::fclose(file);
}
