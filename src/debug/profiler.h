// The profiler: a call tree of built-ins, code entries and engine blocks with call
// counts and microseconds, frame and step totals, and the text report of
// "-profiledump" (written every few seconds and at the end of the game).
//
// Relies on the runtime clock, the code-entry and built-in tables for the report's
// names, and the save area for a bare report name.
// The debugger's ping (debugger_session.cpp) switches it on and off and reads
// WriteProfileData, but nothing in the start-up makes the debug server, so in a normal
// run only "-profiledump" switches it on.
#pragma once

#include <cstdint>

#include "core/profiler_hooks.h"

class Buffer_Standard;

class CProfiler {
public:
    // The kinds of a call and the number of engine tags, by their profiler names.
    static constexpr int TYPE_FUNCTION = PROFILE_BUILTIN;
    static constexpr int TYPE_SCRIPT = PROFILE_CODE;
    static constexpr int TYPE_ENGINE = PROFILE_ENGINE;
    static constexpr int ePRF_TagCount = PROFILE_ENGINE_TAG_COUNT;
    // The engine stages' scope guard (it lives with the marks, below the profiler).
    using ScopeBlock = ProfilerScope;

    // fileName: the report's path (a bare name goes to the save area), null for no
    // report; interval: seconds between periodic reports, 0 for none.
    void Init(const char* fileName, int interval);
    void Clean();
    void BeginFrame();
    void EndFrame();
    void BeginStep();
    void EndStep();
    void Push(int kind, int id);                  // starts timing a call under the current node
    void Pop();                                   // ends the innermost call; nothing on an empty stack
    // One completed call of time µs under the current node, without stack work.
    void AddNodeDirect(int kind, int id, unsigned time);
    void Pause(bool paused);
    void Enable(bool enabled);
    void ResetData();
    void WriteProfileData(Buffer_Standard* buffer);
    void ProfileDump();                           // the report, when one was asked for
    void DumpProfileData();

    struct Node {
        uint32_t key;                             // kind << 28 | id
        uint64_t calls;
        uint64_t time;                            // µs, the profiler's own time excluded
        int32_t firstChild;                       // -1 none
        int32_t nextSibling;                      // -1 none
    };
    struct Call {
        int32_t kind, id, node;
        uint64_t start;                           // clock at Push less the overhead so far
    };

    // Read by tests and the debugger.
    const Node* Nodes() const { return m_nodes; }
    int32_t NodeCount() const { return m_nodeCount; }
    int32_t FrameCount() const { return m_frameCount; }
    uint64_t StepTotal() const { return m_stepTotal; }
    bool IsInitialised() const { return m_initialised; }
    const char* DumpPath() const { return m_dumpPath; }

private:
    int32_t FindOrCreateNode(int kind, int id);
    void AddRoot();

    Node* m_nodes = nullptr;                      // memory manager block; node 0 the root
    int32_t m_nodeCount = 0;
    int32_t m_nodeCapacity = 0;
    Call* m_stack = nullptr;                      // memory manager block
    int32_t m_stackCount = 0;
    int32_t m_stackCapacity = 0;
    int32_t m_current = 0;                        // node under which the next Push goes
    uint64_t m_overhead = 0;                      // µs spent in Push this frame
    bool m_initialised = false, m_enabled = false, m_paused = false, m_inFrame = false, m_dumpToFile = false;
    char* m_dumpPath = nullptr;                   // QFStrDup
    uint64_t m_lastDump = 0;                      // clock of the last periodic report, 0 none yet
    int32_t m_dumpInterval = 0;                   // seconds
    const char** m_codeNames = nullptr;           // by code index, built at the first report
    int32_t m_codeNameCount = 0;
    int32_t m_frameCount = 0;
    int32_t m_funcCount = 0, m_scriptCount = 0;
    uint64_t m_frameStart = 0, m_frameTotal = 0, m_periodTotal = 0;
    uint64_t m_stepStart = 0, m_stepTotal = 0, m_lastStepTime = 0;
};

extern int64_t g_ProfileCodeTime;                 // µs the profiler spent in the last frame
extern CProfiler g_Profiler;
