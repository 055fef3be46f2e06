// Input recordings: files written by an independent writer (Python's struct and zlib,
// tests/data/platform/input_recording/make_recordings.py) played back step by step,
// and a live session recorded, saved, reloaded and replayed.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "data/http_requests.h"
#include "data/async_events.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "core/rvalue_convert.h"
#include "platform/input/input_recording.h"
#include "platform/input/io_state.h"
#include "platform/view_input.h"
#include "runner/command_line.h"
#include "support/output_capture.h"
#include "support/save_area.h"
#include "support/suite_paths.h"

namespace {

const std::string kDir = std::string(TW_TEST_DATA) + "/platform/input_recording/";

// file -> frame -> field -> value
using Expected = std::map<std::string, std::map<int, std::map<std::string, std::string>>>;
// Each line holds four words parted by white space. A line without its fourth word stores an empty
// value, which is what a frame without text compares equal to. Frame 0 of a recording holds its
// header fields, and frames count from 1. A missing file gives an empty map, and the tests' at()
// then throws.
Expected LoadExpected()
{
    Expected e;
    std::ifstream in(kDir + "expected.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string file, field, value;
        int frame = 0;
        s >> file >> frame >> field >> value;
        e[file][frame][field] = value;
    }
    return e;
}

std::string Bytes(const std::string& path) { return ReadAll(path); }

// The event types queued since the last call, taken off the request list.
std::vector<std::string> TakeSystemEvents()
{
    std::vector<std::string> types;
    // The whole list is cut off before it is walked, so a second call returns just what was queued
    // after this one. Requests without a map or without an "event_type" are destroyed too, but add
    // nothing to the result.
    HTTP_REQ_CONTEXT* head = g_pHttpHead;
    g_pHttpHead = nullptr;
    for (HTTP_REQ_CONTEXT* record = head; record != nullptr;) {
        // The link is read now because it is cleared, and the record destroyed, before the loop
        // moves on.
        HTTP_REQ_CONTEXT* next = record->m_pNext;
        auto* payload = static_cast<SAsyncEventPayload*>(record->m_pUserData);
        if (CDS_Map* map = payload != nullptr ? GetDsMap(payload->m_map) : nullptr) {
            RValue key;
            QFSetString(&key, "event_type");
            if (MapStore* type = map->Find(&key)) types.emplace_back(QFGetString(&type->v, 0));
            FREE_RValue(&key);
        }
        record->m_pNext = nullptr;
        HttpDestroyRequest(record);
        record = next;
    }
    return types;
}

// The text part of every frame of a saved recording of the mouse of device 0 and the
// keyboard (flags 5): "<n> <characters>" per frame, from the file's own layout.
std::vector<std::string> StoredTextChanges(const std::string& file)
{
    // One mebibyte bounds the unpacked size: zlib refuses a larger recording, and the result is
    // then empty, as for a damaged one. On success size becomes the true length, which the reads
    // below are checked against.
    std::vector<uint8_t> data(1 << 20);
    uLongf size = uLongf(data.size());
    if (uncompress(data.data(), &size, reinterpret_cast<const Bytef*>(file.data()), uLong(file.size())) != Z_OK) return {};
    // Words are copied out with memcpy because the two name bytes put the frames at offset 90,
    // which is not a multiple of four. A read past the end gives 0.
    auto word = [&](size_t at) {
        int32_t w = 0;
        if (at + 4 <= size) std::memcpy(&w, &data[at], 4);
        return w;
    };
    std::vector<std::string> frames;
    const int32_t count = word(4 * 20);
    size_t at = 4 * 22 + 2;                       // the header and the missing name's two bytes
    for (int32_t f = 0; f < count && at < size; ++f) {
        at += 21 * 4 + 3 * 4;                     // the mouse part; last key, current key, last character
        // In the first frame this word is at 90 + 84 + 12 = 186.
        const int32_t n = word(at);
        at += 4;
        std::string line = std::to_string(n) + " ";
        // A negative n, a deletion, has no characters after it: the loop does not run and the
        // offset stays right for the key flags.
        for (int32_t i = 0; i < n; ++i, at += 4) line.push_back(char(word(at)));
        // Three flags for each of 256 keys, then three more words, end the frame; 3,084 bytes are
        // stepped over to reach the next one.
        at += (768 + 3) * 4;
        frames.push_back(line);
    }
    return frames;
}

// The callers for keys and buttons pass down, released, pressed: "101" is a fresh press, "100" a
// key held without a new edge, "010" a release.
std::string Flags3(bool a, bool b, bool c) { return std::to_string(a) + std::to_string(b) + std::to_string(c); }

// The characters a played frame has put in the staging array, before a later step moves them to
// keyboard_string. IO_String_Get would still give the older text at that point.
std::string StagedText()
{
    std::string out;
    for (int32_t i = 0; i < g_IO_String_Curr; ++i) out.push_back(char(g_mac_IO_String[i]));
    return out;
}

// The sink, the input state and the request list are process-wide, so they are reset on both sides
// of each test: nothing comes in from an earlier suite and nothing is left playing for the next.
class InputRecording : public SaveAreaTest {
protected:
    void SetUp() override
    {
        SaveAreaTest::SetUp();
        Reset();
    }
    void TearDown() override
    {
        Reset();
        SaveAreaTest::TearDown();
    }
    static void Reset()
    {
        *g_pInputSink = cInputSink{};
        // Events queued by an earlier test are thrown away, since the tests compare the whole list
        // with what they expect.
        TakeSystemEvents();
        g_DoMouseButton = 0;
        g_mac_lastchar = 0;
        g_MouseX = g_MouseY = 0;
        ClearKeys();   // a key an earlier suite left held would make the first press a repeat
        IO_Init();
        IO_Start_Step();
        IO_Start_Step();
    }
    // Loads one of the committed recordings into the process-wide sink.
    static void Load(const std::string& name)
    {
        // A failed ASSERT here leaves this helper alone; the calling test goes on, and its own
        // checks then fail as well.
        const std::string bytes = Bytes(kDir + name);
        ASSERT_FALSE(bytes.empty()) << name;
        ASSERT_TRUE(g_pInputSink->LoadPlaybackBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    // Loading a recording also sets the random generator from its header, so this has to run
    // before anything draws a number. The first and last of the 16 state words are compared, which
    // shows a block read at the wrong offset.
    static void ExpectHeader(const std::map<std::string, std::string>& h)
    {
        RndState rnd;
        GetRndState(rnd);
        EXPECT_EQ(std::to_string(rnd.seed), h.at("seed"));
        EXPECT_EQ(std::to_string(rnd.index), h.at("index"));
        EXPECT_EQ(std::to_string(rnd.state[0]), h.at("state0"));
        EXPECT_EQ(std::to_string(rnd.state[15]), h.at("state15"));
        EXPECT_EQ(std::to_string(g_pInputSink->FrameCount()), h.at("frames"));
        EXPECT_EQ(std::to_string(g_pInputSink->Flags()), h.at("flags"));
    }
};

TEST_F(InputRecording, IndependentFileReplaysMouseKeysAndTextStepByStep)
{
    const Expected expected = LoadExpected();
    const auto& frames = expected.at("typed.rec");
    Load("typed.rec");
    ExpectHeader(frames.at(0));
    g_pInputSink->StartPlayback();
    for (int f = 1; f <= 3; ++f) {
        SCOPED_TRACE(f);
        const auto& e = frames.at(f);
        // Live input that the played frame must replace.
        g_MouseX = 7;
        // This live key would show as key 81; the check further down expects it to stay up while
        // the recording plays.
        ViewKeyDown(0, 'q', 0);
        // One step plays one frame, so the checks below read frame f of the file.
        IO_Start_Step();
        EXPECT_EQ(std::to_string(GetRawMouseX(0)), e.at("mx"));
        EXPECT_EQ(std::to_string(GetRawMouseY(0)), e.at("my"));
        EXPECT_EQ(std::to_string(IO_Button_Last_Get(0)), e.at("last_button"));
        EXPECT_EQ(std::to_string(IO_Button_Current_Get(0)), e.at("button"));
        EXPECT_EQ(Flags3(IO_Button_Down(1, 0), IO_Button_Released(1, 0), IO_Button_Pressed(1, 0)), e.at("b1"));
        EXPECT_EQ(Flags3(IO_Button_Down(2, 0), IO_Button_Released(2, 0), IO_Button_Pressed(2, 0)), e.at("b2"));
        EXPECT_EQ(std::to_string(IO_Wheel_Up(0)) + std::to_string(IO_Wheel_Down(0)), e.at("wheel"));
        EXPECT_EQ(std::to_string(IO_Key_Last_Get()), e.at("last_key"));
        EXPECT_EQ(std::to_string(IO_Key_Current_Get()), e.at("cur_key"));
        EXPECT_EQ(std::to_string(IO_Char_Last_Get()), e.at("last_char"));
        EXPECT_EQ(StagedText(), e.at("text"));
        EXPECT_EQ(Flags3(IO_Key_Down(65), IO_Key_Released(65), IO_Key_Pressed(65)), e.at("k65"));
        EXPECT_FALSE(IO_Key_Down(81));            // the live 'q'
        // The digits here come in the order pressed, released, down, unlike those of the keys and
        // buttons.
        EXPECT_EQ(Flags3(IO_AnySpecialKeysPressed, IO_AnySpecialKeysReleased, IO_AnySpecialKeysDown), e.at("special"));
        EXPECT_TRUE(g_pInputSink->Playing());
        EXPECT_TRUE(TakeSystemEvents().empty());
    }
    // The first of these steps finds no fourth frame and ends the playback. The counter therefore
    // stays at 3, and one stop event is queued although two steps are run.
    IO_Start_Step();
    IO_Start_Step();
    EXPECT_EQ(std::string(IO_String_Get()), "a");   // the staged text reached keyboard_string
    EXPECT_FALSE(g_pInputSink->Playing());
    EXPECT_EQ(g_pInputSink->FrameCounter(), 3);
    EXPECT_EQ(TakeSystemEvents(), std::vector<std::string>{"debug_input_playback_stopped"});
}

// Device 9 is the last of the ten and device 4 lies between, so a wrong stride from one device to
// the next shows in their values.
TEST_F(InputRecording, TenDevicesWhenBothMouseBitsAreSet)
{
    const Expected expected = LoadExpected();
    Load("ten_mice.rec");
    ExpectHeader(expected.at("ten_mice.rec").at(0));
    g_pInputSink->StartPlayback();
    IO_Start_Step();
    const auto& e = expected.at("ten_mice.rec").at(1);
    EXPECT_EQ(std::to_string(GetRawMouseX(9)), e.at("d9x"));
    EXPECT_EQ(std::to_string(GetRawMouseY(9)), e.at("d9y"));
    EXPECT_EQ(std::to_string(IO_Button_Current_Get(9)), e.at("d9button"));
    EXPECT_EQ(Flags3(IO_Button_Down(1, 9), IO_Button_Released(1, 9), IO_Button_Pressed(1, 9)), e.at("d9b1"));
    EXPECT_EQ(std::to_string(GetRawMouseX(4)), e.at("d4x"));
    EXPECT_EQ(std::to_string(GetRawMouseY(4)), e.at("d4y"));
    // Played to its end, it leaves devices 1 to 9 as its last frame had them (held, no
    // new press): the window's input never reaches them.
    IO_Start_Step();
    EXPECT_FALSE(g_pInputSink->Playing());
    EXPECT_EQ(std::to_string(GetRawMouseX(9)), e.at("d9x"));
    EXPECT_EQ(std::to_string(GetRawMouseY(9)), e.at("d9y"));
    EXPECT_EQ(std::to_string(IO_Button_Current_Get(9)), e.at("d9button"));
    EXPECT_EQ(Flags3(IO_Button_Down(1, 9), IO_Button_Released(1, 9), IO_Button_Pressed(1, 9)), "100");
}

// The header may promise frames that the file does not hold. The playback then ends at its first
// step with the counter still 0, and the stop event is queued as after a full run.
TEST_F(InputRecording, FramesWithoutDataEndAtOnce)
{
    const Expected expected = LoadExpected();
    Load("empty_frames.rec");
    ExpectHeader(expected.at("empty_frames.rec").at(0));
    g_pInputSink->StartPlayback();
    IO_Start_Step();
    EXPECT_FALSE(g_pInputSink->Playing());
    EXPECT_EQ(g_pInputSink->FrameCounter(), 0);
    EXPECT_EQ(TakeSystemEvents(), std::vector<std::string>{"debug_input_playback_stopped"});
}

TEST_F(InputRecording, VersionMismatchLeavesTheGeneratorAlone)
{
    // A known seed gives the generator a state of its own, so a load that wrote the header's state
    // over it would be seen.
    InitRandom(4242);
    RndState before, after;
    GetRndState(before);
    // Load demands success, so a file of another version is not refused like a damaged one: it
    // loads with no frames and sets nothing.
    Load("old_version.rec");
    GetRndState(after);
    EXPECT_EQ(after.seed, before.seed);
    EXPECT_EQ(after.index, before.index);
    EXPECT_EQ(std::vector<uint32_t>(after.state, after.state + 16), std::vector<uint32_t>(before.state, before.state + 16));
    EXPECT_EQ(g_pInputSink->FrameCount(), 0);
}

TEST_F(InputRecording, DamagedFilesAreRefusedWithoutChange)
{
    const std::string good = Bytes(kDir + "typed.rec");
    // Three ways to fail: no bytes at all, bytes zlib cannot start on, and a stream that begins
    // well but is cut in half.
    const std::vector<std::string> damaged = {"", "not a zlib stream", good.substr(0, good.size() / 2)};
    for (const std::string& bytes : damaged) {
        EXPECT_FALSE(g_pInputSink->LoadPlaybackBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        // Playback starts even without a buffer; the lack of one is met at each frame and does not
        // end it.
        g_pInputSink->StartPlayback();
        IO_Start_Step();                          // no buffer: reported every step, nothing read
        EXPECT_TRUE(g_pInputSink->Playing());
        *g_pInputSink = cInputSink{};
    }
}

TEST_F(InputRecording, RecordedSessionReplaysTheSameStatesAndDraws)
{
    InitRandom(777);
    RndState start;
    GetRndState(start);
    // The generator is seeded before this call, because the recording carries the generator's
    // state to its replay. Mouse and keyboard together give the flags and the frame layout that
    // StoredTextChanges reads.
    g_pInputSink->StartRecording(INPUT_RECORD_MOUSE | INPUT_RECORD_KEYBOARD);
    struct Seen {
        int32_t x, y, button;
        bool aDown, aPressed, b1Pressed;
        std::string text;
    };
    std::vector<Seen> live;
    // Taken right after IO_Start_Step, live and replayed alike, so that both runs are compared at
    // the same point of a step.
    auto seen = [] {
        return Seen{GetRawMouseX(0), GetRawMouseY(0), IO_Button_Current_Get(0), IO_Key_Down(65), IO_Key_Pressed(65),
                    IO_Button_Pressed(1, 0), IO_String_Get()};
    };
    // Each step's live events: two characters in one step, then a deletion.
    const std::vector<std::function<void()>> steps = {
        [] { ViewKeyDown(0, 'a', 'a'); ViewKeyDown(11, 'b', 'b'); },
        [] { g_MouseX = 40; g_MouseY = 30; ViewMouseDown(0, 0); },
        [] { ViewKeyDown(51, 0, 127); },
        [] { ViewKeyUp(0, 'a'); ViewMouseUp(0, 0); },
        [] {},
    };
    std::vector<uint32_t> draws;
    for (const auto& step : steps) {
        step();
        IO_Start_Step();
        live.push_back(seen());
        // One number is drawn in every step. The replay has to draw at the same place, or its
        // sequence would drift from this one.
        draws.push_back(QFRandom());
    }
    g_pInputSink->SaveRecording("session.rec");
    ASSERT_FALSE(Bytes(m_save + "session.rec").empty());
    // Live text is visible in the step that takes it in, while played text comes a step later; the
    // comparison in the replay allows for that.
    EXPECT_EQ(live[0].text, "ab");
    EXPECT_EQ(live[2].text, "a");
    // What the file stores of the text, read with zlib: each frame's length change n and
    // its new characters; two typed give n = 2 and both, the deletion n = -1 and none.
    const std::vector<std::string> stored = StoredTextChanges(Bytes(m_save + "session.rec"));
    EXPECT_EQ(stored, (std::vector<std::string>{"2 ab", "0 ", "-1 ", "0 ", "0 "}));

    // Saving again finds no buffer and writes nothing.
    std::remove((m_save + "session.rec.bak").c_str());
    // The good file is moved aside so that a second save, if it wrote anything, would show as a
    // new file under the old name. It is moved back for the replay.
    std::rename((m_save + "session.rec").c_str(), (m_save + "session.rec.bak").c_str());
    g_pInputSink->SaveRecording("session.rec");
    EXPECT_TRUE(Bytes(m_save + "session.rec").empty());
    std::rename((m_save + "session.rec.bak").c_str(), (m_save + "session.rec").c_str());

    Reset();
    // Another seed than the recorded one: the draws below can match only if the load brings the
    // recorded state back.
    InitRandom(1);
    RValue result, arg;
    QFSetString(&arg, "session.rec");
    // Goes through the script function, which loads the file and starts the playback in one call.
    // The argument's string is released here afterwards.
    F_debug_input_playback(result, nullptr, nullptr, 1, &arg);
    FREE_RValue(&arg);
    ASSERT_TRUE(g_pInputSink->Playing());
    EXPECT_EQ(g_pInputSink->FrameCount(), int32_t(steps.size()));
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        IO_Start_Step();
        const Seen s = seen();
        EXPECT_EQ(s.x, live[i].x);
        EXPECT_EQ(s.y, live[i].y);
        EXPECT_EQ(s.button, live[i].button);
        EXPECT_EQ(s.aDown, live[i].aDown);
        EXPECT_EQ(s.aPressed, live[i].aPressed);
        EXPECT_EQ(s.b1Pressed, live[i].b1Pressed);
        // Step 0 has no earlier live text to compare with. At i = 1 the replay shows "ab", typed
        // live at step 0, and at i = 3 it shows "a", left by the deletion at step 2.
        if (i > 0) {
            EXPECT_EQ(s.text, live[i - 1].text);   // played text shows one step later
        }
        EXPECT_EQ(QFRandom(), draws[i]);
    }
    IO_Start_Step();
    EXPECT_FALSE(g_pInputSink->Playing());
}

TEST_F(InputRecording, RecordingAndPlayingExcludeEachOther)
{
    g_pInputSink->StartRecording(4);
    g_pInputSink->StartPlayback();
    EXPECT_FALSE(g_pInputSink->Playing());
    g_pInputSink->StartRecording(1);               // already recording: flags kept
    EXPECT_EQ(g_pInputSink->Flags(), 4);
    // Stopping ends the recording but keeps its buffer, and a kept buffer bars a new recording.
    // Saving frees it; here a fresh sink takes its place.
    g_pInputSink->StopRecording();
    g_pInputSink->StartRecording(1);               // the buffer is still there
    EXPECT_FALSE(g_pInputSink->Recording());
    *g_pInputSink = cInputSink{};
    Load("typed.rec");
    g_pInputSink->StartPlayback();
    g_pInputSink->StartRecording(4);
    EXPECT_FALSE(g_pInputSink->Recording());
}

// Every refusal is one line on the debug console; the sink's state stays as it was.
TEST_F(InputRecording, RefusalsAreToldOnTheDebugConsole)
{
    cInputSink& sink = *g_pInputSink;
    struct Case {
        const char* what;
        // The first brings the sink into the state under test, and the second makes the call that
        // must be refused there.
        std::function<void()> before, refused;
        const char* console;
        bool missingFile = false;
    };
    const Case cases[] = {
        {"record while playing", [] { Load("typed.rec"); g_pInputSink->StartPlayback(); },
         [] { g_pInputSink->StartRecording(4); }, "Input already playing back, can't record\n"},
        {"record while recording", [] { g_pInputSink->StartRecording(4); }, [] { g_pInputSink->StartRecording(1); },
         "Input already recording, can't record\n"},
        {"record over a kept buffer", [] { g_pInputSink->StartRecording(4); g_pInputSink->StopRecording(); },
         [] { g_pInputSink->StartRecording(1); }, "Record buffer already set, can't record\n"},
        {"a frame while not recording", [] {}, [] { g_pInputSink->RecordFrame(); }, "Not recording, can't record frame\n"},
        {"a frame of a freed record buffer",
         [] { g_pInputSink->StartRecording(4); FreeIBuffer(g_pInputSink->RecordBuffer()); },
         [] { g_pInputSink->RecordFrame(); }, "Unable to find RecordBuffer, can't record frame\n"},
        {"play while playing", [] { Load("typed.rec"); g_pInputSink->StartPlayback(); },
         [] { g_pInputSink->StartPlayback(); }, "Input already playing back\n"},
        {"play while recording", [] { g_pInputSink->StartRecording(4); }, [] { g_pInputSink->StartPlayback(); },
         "Input already recording, can't playback\n"},
        {"a played frame while recording", [] { g_pInputSink->StartRecording(4); },
         [] { g_pInputSink->PlaybackFrame(); }, "Recording, can't playback frame\n"},
        {"a played frame without a play buffer", [] { g_pInputSink->StartPlayback(); },
         [] { g_pInputSink->PlaybackFrame(); }, "Unable to find PlayBuffer, can't playback frame\n"},
        {"a missing recording", [] {}, [] { g_pInputSink->LoadPlaybackBuffer("no_such.rec"); },
         "Unable to load file unable to playback input no_such.rec\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        c.before();
        // Read after the preparation, so the comparison below covers the refused call alone.
        const bool recording = sink.Recording(), playing = sink.Playing();
        const int32_t flags = sink.Flags(), frames = sink.FrameCount(), counter = sink.FrameCounter();
        const int32_t record = sink.RecordBuffer(), play = sink.PlayBuffer();
        std::string console;
        {
            // The capture spans just the refused call, so lines printed by the preparation are not
            // counted. The text is taken while the capture still stands.
            OutputCapture capture;
            c.refused();
            console = OutputCapture::Text();
        }
        // A missing file is told by the file layer first; the sink's line is the last.
        const std::string line = c.console;
        // Compares the end of the output with the expected line; the size test comes first so that
        // the subtraction cannot wrap around.
        EXPECT_TRUE(console.size() >= line.size() && console.compare(console.size() - line.size(), line.size(), line) == 0)
            << console;
        EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), c.missingFile ? 2 : 1) << console;
        EXPECT_EQ(sink.Recording(), recording);
        EXPECT_EQ(sink.Playing(), playing);
        EXPECT_EQ(sink.Flags(), flags);
        EXPECT_EQ(sink.FrameCount(), frames);
        EXPECT_EQ(sink.FrameCounter(), counter);
        EXPECT_EQ(sink.RecordBuffer(), record);
        EXPECT_EQ(sink.PlayBuffer(), play);
    }
    // The sink drops its buffer ids before the buffers themselves go.
    Reset();
    FreeAllBuffers();
}

// The recording and the loaded playback are runtime buffers: they take buffer ids as
// a script's buffers do, the save frees the record buffer, and a play buffer a script
// deleted is missing to the frames.
TEST_F(InputRecording, RecordingsLiveInRuntimeBuffers)
{
    // The ids checked below start from 0, which needs a buffer table that earlier tests have left
    // nothing in.
    FreeAllBuffers();
    g_pInputSink->StartRecording(INPUT_RECORD_KEYBOARD);
    const int32_t record = g_pInputSink->RecordBuffer();
    ASSERT_EQ(record, 0);
    EXPECT_EQ(GetIBuffer(record)->m_Type, eBuffer_Format_Grow);
    EXPECT_EQ(GetIBuffer(record)->m_Alignment, 1u);
    // This buffer holds id 1 for the rest of the test, so the play buffer's later id 0 shows that
    // the freed slot was reused.
    EXPECT_EQ(CreateBuffer(16, eBuffer_Format_Fixed, 1), 1) << "the next id after the record buffer";
    IO_Start_Step();
    g_pInputSink->SaveRecording("ids.rec");
    EXPECT_EQ(g_pInputSink->RecordBuffer(), -1);
    EXPECT_EQ(GetIBuffer(record), nullptr);
    g_pInputSink->LoadPlaybackBuffer("ids.rec");
    const int32_t play = g_pInputSink->PlayBuffer();
    ASSERT_EQ(play, 0) << "the freed slot is taken again";
    EXPECT_EQ(GetIBuffer(play)->m_Type, eBuffer_Format_Fixed);
    // In numbers: 88 bytes of header, 2 of the empty name, then 775 words or 3,100 bytes of
    // keyboard frame, 3,190 in all. The four words are last key, current key, last character and
    // text change, with no characters after it.
    EXPECT_EQ(GetIBuffer(play)->m_Size, 4u * 22 + 2 + 4 * (4 + 3 * 256 + 3)) << "the header and one frame";
    EXPECT_EQ(g_pInputSink->FrameCount(), 1);
    // Freed behind the sink's back, as a script could do; the sink still holds the id when it
    // plays.
    FreeIBuffer(play);
    g_pInputSink->StartPlayback();
    g_pInputSink->PlaybackFrame();
    EXPECT_TRUE(g_pInputSink->Playing()) << "a missing buffer is reported, not the end";
    EXPECT_EQ(g_pInputSink->FrameCounter(), 0);
    FreeAllBuffers();
}

// A recording in the save area, the user's own, is played before one of the same name
// among the game's files.
TEST_F(InputRecording, TheSaveAreasRecordingComesBeforeTheGamesFiles)
{
    FreeAllBuffers();
    // Can be called again and again, since each save frees the record buffer that would bar the
    // next recording.
    const auto record = [](int steps, const char* name) {
        g_pInputSink->StartRecording(INPUT_RECORD_KEYBOARD);
        for (int i = 0; i < steps; ++i) IO_Start_Step();
        g_pInputSink->SaveRecording(name);
    };
    record(1, "one.rec");
    // The frame count tells the two files of one name apart: one frame in the game's folder, three
    // in the save area.
    WriteAll(m_game + "shadow.rec", Bytes(m_save + "one.rec"));
    record(3, "shadow.rec");
    g_pInputSink->LoadPlaybackBuffer("shadow.rec");
    EXPECT_EQ(g_pInputSink->FrameCount(), 3);
    std::remove((m_save + "shadow.rec").c_str());
    g_pInputSink->LoadPlaybackBuffer("shadow.rec");
    EXPECT_EQ(g_pInputSink->FrameCount(), 1) << "the game's own when the user has none";
    FreeAllBuffers();
}

// Each load of a recording takes the place of the last: a game that plays recordings
// one after another holds one play buffer, not one per recording played. A load that
// fails keeps the recording there was.
TEST_F(InputRecording, ALoadReplacesTheLastRecordingsBuffer)
{
    FreeAllBuffers();
    const Expected expected = LoadExpected();
    // These receive further results of CountBuffers, which the test does not look at; the returned
    // count is what matters.
    int highest = 0, capacity = 0;
    for (const char* name : {"typed.rec", "ten_mice.rec", "typed.rec"}) {
        SCOPED_TRACE(name);
        Load(name);
        ExpectHeader(expected.at(name).at(0));
        EXPECT_EQ(CountBuffers(highest, capacity), 1);
    }
    g_pInputSink->LoadPlaybackBuffer("typed.rec");   // not in the save area: nothing changes
    const int32_t play = g_pInputSink->PlayBuffer();
    const std::string damaged = "not a zlib stream";
    // Both ways of failing are tried, a file that is not found and bytes that do not unpack, and
    // neither may touch the loaded buffer.
    EXPECT_FALSE(g_pInputSink->LoadPlaybackBytes(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size()));
    EXPECT_EQ(g_pInputSink->PlayBuffer(), play);
    EXPECT_NE(GetIBuffer(play), nullptr);
    EXPECT_EQ(CountBuffers(highest, capacity), 1);
    FreeAllBuffers();
}

// The legacy recorder, switched on as "-record FILE" and "-playback FILE" do.
class LegacyInputRecording : public SaveAreaTest {
protected:
    void TearDown() override
    {
        // IO_Quit runs while the switches and the name still stand, IO_Init after they are
        // cleared. Without that second start, later tests would inherit recording or playback from
        // this one.
        IO_Quit();
        g_IO_Record = g_IO_Playback = false;
        QFStrFree(g_pIO_RecordFileName);
        g_pIO_RecordFileName = nullptr;
        IO_Init();
        SaveAreaTest::TearDown();
    }
    // The name and switches are set before IO_Init because that is where they take effect: a
    // change made later would leave the old mode running.
    static void Use(const std::string& path, bool record, bool playback)
    {
        QFStrFree(g_pIO_RecordFileName);
        // The global keeps its own copy, as the caller's string may be a temporary gone after the
        // call; the copy before it is released first.
        g_pIO_RecordFileName = QFStrDup(path.c_str());
        g_IO_Record = record;
        g_IO_Playback = playback;
        IO_Quit();
        IO_Init();
    }
    static std::string Keys(int32_t key)
    {
        return Flags3(IO_Key_Down(key), IO_Key_Released(key), IO_Key_Pressed(key));
    }
};

TEST_F(LegacyInputRecording, ThreeFramesReplayThenEdgesClearAndHeldFlagsStay)
{
    const Expected expected = LoadExpected();
    const auto& rows = expected.at("three_frames.raw");
    // Playback wins when both are given, and recording is switched off.
    Use(kDir + "three_frames.raw", true, true);
    EXPECT_FALSE(g_IO_Record);
    // The fourth step lies past the file's three frames. Its expected row has the pressed and
    // released digits cleared while held keys and buttons stay down.
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        const auto& e = rows.at(step);
        ViewKeyDown(0, 'q', 'q');                 // live input that must not arrive
        g_MouseX = 500;
        IO_Start_Step();
        EXPECT_EQ(std::string(IO_String_Get()), e.at("text"));
        EXPECT_EQ(std::to_string(IO_Key_Last_Get()), e.at("last_key"));
        EXPECT_EQ(std::to_string(IO_Key_Current_Get()), e.at("cur_key"));
        EXPECT_EQ(Keys(65), e.at("k65"));
        EXPECT_EQ(Keys(66), e.at("k66"));
        EXPECT_EQ(Keys(81), "000");
        // Rows without a pointer position leave it unchecked.
        if (e.count("mx") != 0) {
            EXPECT_EQ(std::to_string(g_MouseX), e.at("mx"));
            EXPECT_EQ(std::to_string(g_MouseY), e.at("my"));
        }
        EXPECT_EQ(std::to_string(IO_Button_Current_Get(0)), e.at("button"));
        EXPECT_EQ(Flags3(IO_Button_Down(1, 0), IO_Button_Released(1, 0), IO_Button_Pressed(1, 0)), e.at("b1d0"));
        EXPECT_EQ(Flags3(IO_Button_Down(1, 1), IO_Button_Released(1, 1), IO_Button_Pressed(1, 1)), e.at("b1d1"));
        EXPECT_EQ(std::to_string(IO_Wheel_Up(0)), e.at("wheel"));
        g_MouseX = 500;                           // the file's pointer is read anew each frame
    }
}

TEST_F(LegacyInputRecording, RecordedStepsPlayBackTheSame)
{
    const std::string path = m_root + "/run.raw";
    Use(path, true, false);
    // View button 1 is read below as button 2, one higher, just as button 0 is read as button 1 in
    // the other tests.
    const std::vector<std::function<void()>> steps = {
        [] { ViewKeyDown(0, 'a', 'a'); g_MouseX = 5; },
        [] { ViewMouseDown(1, 0); g_MouseY = 9; },
        [] { ViewKeyUp(0, 'a'); ViewMouseUp(1, 0); },
    };
    std::vector<std::string> live;
    auto seen = [] {
        return std::string(IO_String_Get()) + "|" + Keys(65) + "|" + std::to_string(IO_Button_Current_Get(0)) + "|" +
               Flags3(IO_Button_Down(2, 0), IO_Button_Released(2, 0), IO_Button_Pressed(2, 0)) + "|" +
               std::to_string(g_MouseX) + "," + std::to_string(g_MouseY);
    };
    for (const auto& step : steps) {
        step();
        IO_Start_Step();
        live.push_back(seen());
    }
    // The size is checked while the recorder is still open, so three whole frames on disk show
    // that no step waits for IO_Quit to be written.
    EXPECT_EQ(Bytes(path).size(), steps.size() * size_t(IO_LEGACY_FRAME_SIZE));   // flushed every step
    // The recorded steps, then one step past the file's end.
    auto replay = [&] {
        Use(path, false, true);
        // The pointer still stands where the live steps left it; zeroing it makes the file the
        // source of the positions compared below.
        g_MouseX = g_MouseY = 0;
        for (size_t i = 0; i < steps.size(); ++i) {
            IO_Start_Step();
            EXPECT_EQ(seen(), live[i]) << i;
        }
        IO_Start_Step();
        // The state one step past the end is returned, so that the whole file and the cut one can
        // be compared there.
        return seen();
    };
    const std::string pastTheEnd = replay();

    // A file cut short in its last frame replays its whole frames; the piece left is
    // not read over the state as a frame.
    {
        // Bytes of 0xFF would set flags and move the pointer if they were taken for a frame, so
        // reading them would change the state compared below.
        std::ofstream(path, std::ios::binary | std::ios::app) << std::string(100, '\xFF');
    }
    EXPECT_EQ(replay(), pastTheEnd);
}

TEST_F(LegacyInputRecording, MissingPlaybackFileStillStopsLiveInput)
{
    // There is no frame to play, yet the live key must not arrive: the playback switch, not the
    // file, decides where input comes from.
    Use(m_root + "/absent.raw", false, true);
    ViewKeyDown(0, 'a', 'a');
    IO_Start_Step();
    EXPECT_FALSE(IO_Key_Down(65));
}

}  // namespace
