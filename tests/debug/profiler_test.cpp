// The profiler's call tree, its debugger form and its text report, and the overlay's
// frame timing blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/timing.h"
#include "data/buffer.h"
#include "debug/graphics_perf.h"
#include "debug/profiler.h"
#include "script/code_entry.h"
#include "support/output_capture.h"
#include "support/temp_folder.h"

namespace {

std::vector<int32_t> Words(const Buffer_Standard& b)
{
    std::vector<int32_t> words(size_t(b.m_UsedSize) / 4);
    std::memcpy(words.data(), b.m_pData, words.size() * 4);
    return words;
}

class Profiler : public ::testing::Test {
protected:
    OutputCapture capture;
    CProfiler profiler;
    std::string path = ProcessTempFolder("tw_test_") + "/profile_report.txt";

    void TearDown() override
    {
        profiler.Clean();
        g_bProfile = false;
    }
    // One frame: a step, the same code entry from two engine blocks, a built-in.
    void ProfiledFrame()
    {
        profiler.BeginFrame();
        profiler.BeginStep();
        profiler.Push(PROFILE_ENGINE, PROFILE_ENGINE_STEP);
        profiler.Push(PROFILE_CODE, 3);
        profiler.Push(PROFILE_BUILTIN, 0);
        profiler.Pop();
        profiler.Pop();
        profiler.Pop();
        profiler.Push(PROFILE_ENGINE, PROFILE_ENGINE_ALARM);
        profiler.Push(PROFILE_CODE, 3);
        profiler.Pop();
        profiler.Pop();
        profiler.EndStep();
        profiler.EndFrame();
    }
};

TEST_F(Profiler, WithoutAReportNothingIsMeasured)
{
    profiler.Init(nullptr, 0);
    profiler.BeginFrame();
    EXPECT_FALSE(g_bProfile);
    profiler.EndFrame();
    Buffer_Standard out(64, eBuffer_Format_Grow, 1);
    profiler.WriteProfileData(&out);
    EXPECT_EQ(Words(out), std::vector<int32_t>{0});   // no profiled frame: a single 0
}

TEST_F(Profiler, CallTreeKeepsCallersApart)
{
    profiler.Init(path.c_str(), 0);
    ProfiledFrame();
    // root, DoAStep, step, code 3, built-in 0, alarm, code 3 (a second node under alarm)
    ASSERT_EQ(profiler.NodeCount(), 7);
    const CProfiler::Node* n = profiler.Nodes();
    EXPECT_EQ(n[1].key, (6u << 28) | 21u);
    EXPECT_EQ(n[3].key, (1u << 28) | 3u);
    EXPECT_EQ(n[6].key, (1u << 28) | 3u);
    EXPECT_EQ(n[2].firstChild, 3);
    EXPECT_EQ(n[2].nextSibling, 5);
    for (int i = 1; i < 7; ++i) EXPECT_EQ(n[i].calls, 1u) << i;
    EXPECT_GE(n[1].time, n[2].time + n[5].time);

    Buffer_Standard out(64, eBuffer_Format_Grow, 1);
    profiler.WriteProfileData(&out);
    const std::vector<int32_t> w = Words(out);
    ASSERT_EQ(w.size(), size_t(5 + 7 * 5 + 1));
    EXPECT_EQ(w[0], 1);                            // frames
    EXPECT_EQ(w[4], 7);                            // nodes
    EXPECT_EQ(w[5 + 5 * 3], 100000 + 3);           // node 3: id + kind × 100000
    EXPECT_EQ(w.back(), 0);
    EXPECT_EQ(profiler.NodeCount(), 1);            // written data starts afresh
}

// A profiled frame in which nothing was called: the totals and the root's count of 1,
// no node records, and the closing 0.
TEST_F(Profiler, AFrameWithoutCallsWritesItsTotalsAndNoNodes)
{
    profiler.Init(path.c_str(), 0);
    profiler.BeginFrame();
    profiler.EndFrame();
    Buffer_Standard out(64, eBuffer_Format_Grow, 1);
    profiler.WriteProfileData(&out);
    const std::vector<int32_t> w = Words(out);
    ASSERT_EQ(w.size(), 6u);
    EXPECT_EQ(w[0], 1);                            // frames
    EXPECT_EQ(w[4], 1);                            // the root alone
    EXPECT_EQ(w[5], 0);
}

// A call added directly lands under the current node as one more completed call, and
// the open call above it is untouched.
TEST_F(Profiler, AddNodeDirectCountsACallUnderTheCurrentNode)
{
    profiler.Init(path.c_str(), 0);
    profiler.BeginFrame();
    profiler.Push(PROFILE_ENGINE, PROFILE_ENGINE_STEP);
    profiler.AddNodeDirect(PROFILE_CODE, 4, 250);
    profiler.AddNodeDirect(PROFILE_CODE, 4, 50);
    profiler.Pop();
    profiler.EndFrame();
    // root, step, code 4 (one node, both calls)
    ASSERT_EQ(profiler.NodeCount(), 3);
    const CProfiler::Node* n = profiler.Nodes();
    EXPECT_EQ(n[1].firstChild, 2);
    EXPECT_EQ(n[2].key, (1u << 28) | 4u);
    EXPECT_EQ(n[2].calls, 2u);
    EXPECT_EQ(n[2].time, 300u);
    EXPECT_EQ(n[1].calls, 1u);
}

TEST_F(Profiler, ReportMergesOneEntryCalledFromTwoPlaces)
{
    profiler.Init(path.c_str(), 0);
    ProfiledFrame();
    ProfiledFrame();
    profiler.ProfileDump();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string report = text.str();
    EXPECT_NE(report.find("Frame Count:                   2"), std::string::npos) << report;
    EXPECT_NE(report.find("[DoAStep]"), std::string::npos);
    // The code entry called under two engine blocks is one row with both calls:
    // the only row called twice a frame.
    size_t twice = 0;
    for (size_t at = report.find(" 2.000\n"); at != std::string::npos; at = report.find(" 2.000\n", at + 1)) ++twice;
    EXPECT_EQ(twice, 1u) << report;
}

// A code entry's name prints whole in its row, however long; only engine tag names
// are held to 255 characters.
TEST_F(Profiler, ReportPrintsLongCodeNamesWhole)
{
    const std::string longName = "gml_Object_" + std::string(300, 'x');
    CCode entry(3, false);
    entry.i_pName = longName.c_str();
    CCode* entries[1] = {&entry};
    CCode** savedEntries = g_ppCodeEntries;
    const int32_t savedCount = g_nCodeCurrEntry;
    g_ppCodeEntries = entries;
    g_nCodeCurrEntry = 1;
    profiler.Init(path.c_str(), 0);
    ProfiledFrame();
    profiler.ProfileDump();
    g_ppCodeEntries = savedEntries;
    g_nCodeCurrEntry = savedCount;
    entry.i_pName = nullptr;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string report = text.str();
    EXPECT_NE(report.find(longName + " "), std::string::npos) << report;
}

// A report made while a call is still open (the game ends inside a step) lists it
// with no completed call: its time per call is not a number.
TEST_F(Profiler, ReportListsAnOpenCallWithNoTimePerCall)
{
    profiler.Init(path.c_str(), 0);
    ProfiledFrame();
    profiler.BeginFrame();
    profiler.Push(PROFILE_CODE, 7);
    profiler.ProfileDump();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string report = text.str();
    EXPECT_NE(report.find("nan"), std::string::npos) << report;
    profiler.Pop();
    profiler.EndFrame();
}

// A report that cannot be written says so on the console; the profiler keeps measuring.
TEST_F(Profiler, AReportThatCannotBeOpenedIsSaidSoAndMeasuringGoesOn)
{
    const std::string nowhere = ProcessTempFolder("tw_test_") + "/no_such_folder/profile_report.txt";
    profiler.Init(nowhere.c_str(), 0);
    ProfiledFrame();
    OutputCapture::Clear();
    profiler.ProfileDump();
    EXPECT_EQ(OutputCapture::Text(), "Dumping profile data to " + nowhere + "\n...FAILED to open file\n");
    EXPECT_FALSE(std::ifstream(nowhere).good());
    const int32_t nodes = profiler.NodeCount();
    ProfiledFrame();
    EXPECT_GE(profiler.NodeCount(), nodes);
    EXPECT_GT(nodes, 1) << "the frame was measured";
}

TEST_F(Profiler, PauseMidFrameDropsTheOpenCalls)
{
    profiler.Init(path.c_str(), 0);
    profiler.BeginFrame();
    profiler.Push(PROFILE_ENGINE, PROFILE_ENGINE_STEP);
    profiler.Pause(true);
    EXPECT_FALSE(g_bProfile);
    profiler.Pause(false);
    profiler.BeginFrame();                         // the open call is discarded
    profiler.Pop();                                // an unbalanced pop counts nothing
    EXPECT_EQ(profiler.Nodes()[1].calls, 0u);
    profiler.EndFrame();
}

TEST_F(Profiler, BareReportNameGoesToTheSaveArea)
{
    profiler.Init("report.txt", 5);
    const std::string bare = profiler.DumpPath();
    EXPECT_NE(bare, "report.txt");
    EXPECT_EQ(bare.substr(bare.size() - 11), "/report.txt");
    profiler.Init(path.c_str(), 5);
    EXPECT_EQ(std::string(profiler.DumpPath()), path);
}

TEST(FrameTiming, StagesNestInsideTheFrameBlock)
{
    const uint32_t frames = GraphicsPerf::ms_frameCount;
    GraphicsPerf::BeginFrame();
    for (const char* name : {"Garbage Collector", "IO&Quenfor", "Update", "Draw"}) {
        GraphicsPerf::Push(0xFF00FF00, name);
        GraphicsPerf::Pop();
    }
    GraphicsPerf::EndFrame();
    ASSERT_EQ(g_PerfCurrentBlock, 5);
    EXPECT_STREQ(GraphicsPerf::TimingData[0].name, "Total");
    EXPECT_STREQ(GraphicsPerf::TimingData[4].name, "Draw");
    for (int i = 1; i < 5; ++i) {
        EXPECT_LE(GraphicsPerf::TimingData[0].start, GraphicsPerf::TimingData[i].start);
        EXPECT_GE(GraphicsPerf::TimingData[0].end, GraphicsPerf::TimingData[i].end);
    }
    EXPECT_EQ(GraphicsPerf::ms_frameCount, frames + 1);
    EXPECT_EQ(g_DebugDrawDepth, 0);
}

// A block left open at the frame's end is not closed: it keeps the end time it had
// (from an earlier frame's block in its place), as the FPS window then shows it.
TEST(FrameTiming, BlocksLeftOpenKeepTheirOldEndTimes)
{
    GraphicsPerf::BeginFrame();
    GraphicsPerf::Push(0xFF00FF00, "Update");
    GraphicsPerf::Pop();
    GraphicsPerf::EndFrame();
    const int64_t earlierEnd = GraphicsPerf::TimingData[1].end;

    GraphicsPerf::BeginFrame();
    while (Timing_Time() <= earlierEnd) {
    }
    GraphicsPerf::Push(0xFF00FF00, "Update");
    GraphicsPerf::Push(0xFF0000FF, "Draw");   // left open; EndFrame closes only this one
    GraphicsPerf::EndFrame();
    EXPECT_EQ(GraphicsPerf::TimingData[1].end, earlierEnd);
    EXPECT_GE(GraphicsPerf::TimingData[2].end, GraphicsPerf::TimingData[2].start);
}

// fps_real reads the frame rate; a frame too short to measure leaves the last one.
TEST(FrameTiming, AFrameOfNoMeasurableTimeKeepsTheLastRate)
{
    bool sawOne = false;
    for (int i = 0; i < 100000 && !sawOne; ++i) {
        g_curRoomFPS = 42.0f;
        GraphicsPerf::BeginFrame();
        GraphicsPerf::EndFrame();
        const int64_t length = GraphicsPerf::TimingData[0].end - GraphicsPerf::TimingData[0].start;
        if (length == 0) {
            sawOne = true;
            EXPECT_EQ(g_curRoomFPS, 42.0f);
        } else {
            EXPECT_FLOAT_EQ(g_curRoomFPS, 1000000.0f / float(length));
        }
    }
    EXPECT_TRUE(sawOne) << "no frame shorter than a microsecond came";
}

TEST(FrameTiming, EndingAFrameClearsTheRoomRenderersDriverWait)
{
    GraphicsPerf::BeginFrame();
    g_GLSleepTime = 1234;
    GraphicsPerf::EndFrame();
    EXPECT_EQ(g_GLSleepTime, 0);
}

TEST(FrameTiming, BlocksPastTheLimitAreDropped)
{
    GraphicsPerf::BeginFrame();
    for (int i = 0; i < GraphicsPerf::kMaxBlocks + 10; ++i) {
        GraphicsPerf::Push(0, "many");
        GraphicsPerf::Pop();
    }
    EXPECT_EQ(g_PerfCurrentBlock, GraphicsPerf::kMaxBlocks);
    GraphicsPerf::EndFrame();
    EXPECT_GE(GraphicsPerf::TimingData[0].end, GraphicsPerf::TimingData[0].start);
}

// Blocks nested past the stack's depth are dropped, not written past it; each extra Pop
// then closes an outer block early.
TEST(FrameTiming, BlocksNestedPastTheStackAreDropped)
{
    GraphicsPerf::BeginFrame();
    for (int i = 0; i < GraphicsPerf::kMaxDepth + 5; ++i) GraphicsPerf::Push(0, "deep");
    EXPECT_EQ(g_PerfCurrentBlock, GraphicsPerf::kMaxDepth);   // "Total" and 19 more
    for (int i = 0; i < GraphicsPerf::kMaxDepth + 5; ++i) GraphicsPerf::Pop();
    GraphicsPerf::EndFrame();
    EXPECT_GE(GraphicsPerf::TimingData[0].end, GraphicsPerf::TimingData[0].start);
}

}  // namespace
