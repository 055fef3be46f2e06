// Tests of runtime error reporting: the report's heading for each kind of event, the
// compiled frames and the interpreter position, the error window's layout, ending the
// game, errors from other threads, warnings and the skeleton library's hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/main_thread.h"
#include "core/rvalue.h"
#include "platform/os/console_output.h"
#include "runner/event_state.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/timeline_main.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/shader_errors.h"
#include "script/stack_trace.h"
#include "script/vm_exec.h"
#include "support/output_capture.h"

namespace {

// Counts occurrences that don't overlap, because the search resumes after the whole of the last
// match. The part must not be empty: the position would then never advance and the loop would not
// end.
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The text the error window is expected to hold: a rule of 43 underscores between line ends, then
// the body as given. Line ends in the body are not converted, so callers pass a body that already
// uses "\r\n".
std::string Form(const std::string& body)
{
    return "\r\n" + std::string(43, '_') + "\r\n" + body;
}

// Captures the consoles, keeps the window shut unless a test opens it, and puts back
// every global the reporter or a test changes. Message boxes of tests that open the
// window are kept off the test log.
class ErrorReporting : public ::testing::Test {
protected:
    // The old values are saved before they are overwritten, in the order TearDown reads them back
    // by index. The thread running the test is marked as the main one, since the reporter treats
    // errors from other threads differently. The event, object and room set here are the ones
    // StepHead and the room heading expect.
    void SetUp() override
    {
        testing::internal::CaptureStderr();
        SetMainThread();

        m_event = {Current_Event_Type, Current_Event_Number, Current_Action_Index, Current_Object, Current_Room};
        Current_Event_Type = 3;                   // a step event
        Current_Event_Number = 0;
        Current_Action_Index = 0;
        Current_Object = 5;
        Current_Room = 2;
        g_fNoErrorWindow = true;
    }

    // The pending report is shown first, so that what a worker left behind cannot surface in the
    // next test. Stderr is read last: this ends the capture begun in SetUp, which GoogleTest
    // requires before another can start, and drops whatever the steps above wrote.
    void TearDown() override
    {
        Error_Show_Pending();                     // drains a report left by a worker thread
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
        aborterror = false;
        Display_Error_Occurred = false;
        FREE_RValue(&Display_Error_Message);
        g_ForceErrorOnWarning = false;
        g_fNoErrorWindow = false;
        option_displayerrors = true;
        option_aborterrors = false;
        QFStrFree(ErrorForm.m_pText);
        // Cleared after the free because FormText and several tests take a null pointer to mean
        // that no window was opened.
        ErrorForm.m_pText = nullptr;
        ErrorForm.m_abortable = false;
        New_Room = ROOM_NONE;
        g_pCurrentExec = nullptr;
        g_ShaderErrorName = nullptr;
        g_ShaderVorP = 0;
        Current_Event_Type = m_event[0];
        Current_Event_Number = m_event[1];
        Current_Action_Index = m_event[2];
        Current_Object = m_event[3];
        Current_Room = m_event[4];
        testing::internal::GetCapturedStderr();
    }

    static std::string Output() { return OutputCapture::Text(); }
    static void ClearOutput() { OutputCapture::Clear(); }
    static std::string Shown() { return RValueText(Display_Error_Message); }
    // A null pointer becomes a visible marker, since a std::string may not be built from null. A
    // test that expected a window then fails with a readable difference.
    static std::string FormText() { return ErrorForm.m_pText ? ErrorForm.m_pText : "<none>"; }

    // Heading of an error in the current step event with the given action number.
    static std::string StepHead(int action, const std::string& message, const std::string& lineEnd = "\n")
    {
        // The action is the number as printed, counting from 1, so an action index of 0 is passed
        // as 1. Event 3, 0 and object 5 repeat SetUp's values; a test that changes those can't use
        // this heading. The line end is a parameter because the console and the stored message use
        // "\n" while the window uses "\r\n".
        return "ERROR in action number " + std::to_string(action) + lineEnd + "of " + Get_Event_Name(3, 0) +
               " for object " + Object_Name(5) + ":" + lineEnd + message;
    }

    OutputCapture m_capture;
    ShownErrors m_shown;                          // these tests are of the shown report
    std::array<int32_t, 5> m_event{};
};

// An interpreter record at a bytecode position, with a sound frame marker.
struct FakeRun {
    explicit FakeRun(const char* name, bool withBytecode)
    {
        // The record points into this same object, at its header and code arrays. A copy would
        // still point at the original, and the object has to stay alive for as long as
        // g_pCurrentExec refers to it.
        exec.pBP = reinterpret_cast<uint8_t*>(header);
        exec.pBuffer = withBytecode ? reinterpret_cast<VMBuffer*>(code) : nullptr;
        exec.pName = name;
        exec.pScript = "x = 1;\ny = z;\n";
        // Lies within the 16 bytes of the code array, and is the offset that Line and Source look
        // up too.
        exec.prevoffs = 8;
    }
    // What the line lookup answers at the record's position.
    int32_t Line() const { return VM::DebugLineNumber(VM::DebugInfo(exec.pDebugInfo, exec.prevoffs), exec.pScript, nullptr); }
    std::string Source() const { return VM::DebugLine(VM::DebugInfo(exec.pDebugInfo, exec.prevoffs), exec.pScript); }

    uint32_t header[4] = {VM_FRAME_MARKER, 0, 0, 0};
    alignas(8) char code[16] = {};
    VMExec exec{};
};

}  // namespace

TEST_F(ErrorReporting, SuppressedErrorOnlySetsTheFlag)
{
    // The window is allowed here, so the null form text at the end shows that suppression stopped
    // it and not the fixture's setting.
    g_fNoErrorWindow = false;
    g_fSuppressErrors = true;
    QFError("lost %s", "value");
    EXPECT_TRUE(Code_Error_Occured);
    EXPECT_EQ(Output(), "");
    EXPECT_FALSE(Display_Error_Occurred);
    EXPECT_FALSE(aborterror);
    EXPECT_EQ(New_Room.load(), ROOM_NONE);
    EXPECT_EQ(ErrorForm.m_pText, nullptr);
}

TEST_F(ErrorReporting, HeadingNamesWhereTheErrorHappened)
{
    struct Case {
        const char* what;
        // The action is the index counting from 0, while the heading prints it plus one: index 2
        // reads "action number 3". The fragment field goes into g_ShaderVorP, where 1 gives the
        // fragment shader heading and 0 the vertex shader one.
        int32_t type, number, action, object;
        int32_t fragment;
        const char* message;
        std::string head;
    };
    const std::vector<Case> cases = {
        {"step event", 3, 0, 0, 5, 0, "boom", StepHead(1, "boom")},
        {"third action", 3, 0, 2, 5, 0, "boom", StepHead(3, "boom")},
        {"absent message", 3, 0, 0, 5, 0, nullptr, StepHead(1, "")},
        {"time line moment", EVENT_TIMELINE_MOMENT, 30, 1, 2, 0, "boom",
         std::string("ERROR in action number 2\nat time step30 of time line ") + TimeLine_Name(2) + ":\nboom"},
        {"room creation code", EVENT_ROOM_CREATION, 0, 0, 5, 0, "boom",
         std::string("FATAL ERROR in Room Creation Code for room ") + Room_Name(2) + "\n\n\nboom\n"},
        {"fragment shader", EVENT_SHADER_COMPILE, 0, 0, 5, 1, "boom",
         "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n"},
        {"vertex shader", EVENT_SHADER_COMPILE, 0, 0, 5, 0, "boom",
         "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n"},
    };
    // Set for every row, so the rows that are not about shaders also show that the name stays out
    // of their headings.
    g_ShaderErrorName = "sh_glow";
    for (const Case& c : cases) {
        Current_Event_Type = c.type;
        Current_Event_Number = c.number;
        Current_Action_Index = c.action;
        Current_Object = c.object;
        g_ShaderVorP = c.fragment;
        ErrorReport report;
        Error_Build_Report(c.message, &report);
        EXPECT_EQ(report.head, c.head) << c.what;
        // The text is the heading plus one line end. The fatal headings already end in a line end
        // of their own, so their text finishes with two.
        EXPECT_EQ(report.text, c.head + "\n") << c.what << ": no interpreter position without a run";
    }
}

TEST_F(ErrorReporting, CompiledFramesInnermostFirst)
{
    // Each of these objects links itself in at the head of the chain when constructed and unlinks
    // when its scope ends. The inner block exists for the last check, that the chain starts at the
    // outer frame again once the two inner ones are gone.
    SQFStackTrace outer("gml_Script_scr_race_update", 12);
    {
        SQFStackTrace inner("gml_Script_scr_lap_time", 4);
        // A line of -1 marks a frame without a line, which is listed by its bare name.
        SQFStackTrace builtin("draw_text", -1);
        inner.line = 7;                           // compiled code moves its line on as it runs

        ErrorReport report;
        Error_Build_Report("boom", &report);
        EXPECT_EQ(report.head, StepHead(1, "boom"));
        EXPECT_EQ(report.frames, (std::vector<std::string>{"draw_text", "gml_Script_scr_lap_time (line 7)",
                                                           "gml_Script_scr_race_update (line 12)"}));
        // The script name comes from the outermost frame, the opposite end of the chain from the
        // first entry in the list.
        EXPECT_EQ(report.scriptName, "gml_Script_scr_race_update");

        // The chain belongs to the main thread's stack: another thread leaves it alone.
        ErrorReport fromWorker;
        // Joined at once, so the report is complete before it is read and the frames stay in place
        // while the worker runs. The heading is still the same there; just the frames and the
        // script name are missing.
        std::thread([&] { Error_Build_Report("boom", &fromWorker); }).join();
        EXPECT_EQ(fromWorker.head, report.head);
        EXPECT_TRUE(fromWorker.frames.empty());
        EXPECT_EQ(fromWorker.scriptName, "");
    }
    EXPECT_EQ(SQFStackTrace::s_pStart, &outer);
}

TEST_F(ErrorReporting, InterpreterPosition)
{
    struct Case {
        const char* name;
        bool bytecode;
        int32_t actionIndex;
        int expectedAction;
    };
    // A number at the end of an object event's name is printed as it stands, while an action index
    // gets one added. So "Step_2" with index 0 gives action 2, and "Create" with index 2 gives
    // action 3. The row with 99999999999 exceeds the 32-bit range, so index 0 gives action 1.
    const Case cases[] = {
        {"tws_Object_obj_car_Step_2", true, 0, 2},      // the event number ends an object event's name
        {"tws_Object_obj_car_Create", true, 2, 3},      // no trailing number: the action index stands
        {"gml_Script_scr_lap_17", true, 0, 1},          // not an object event
        {"tws_Object_obj_car_Step_99999999999", true, 0, 1},  // does not fit: the action index stands
        {"tws_Object_obj_car_Step_2", false, 0, 1},     // no bytecode: no lookup
    };
    for (const Case& c : cases) {
        FakeRun run(c.name, c.bytecode);
        g_pCurrentExec = &run.exec;
        Current_Action_Index = c.actionIndex;
        ErrorReport report;
        Error_Build_Report("boom", &report);
        std::string head = StepHead(c.expectedAction, "boom");
        EXPECT_EQ(report.head, head) << c.name;
        // The line and source are taken from the same lookup the record offers, so this checks how
        // the reporter words the position and not which line the lookup picks. Without bytecode
        // the position is just the name, and the space before "at" is gone as well.
        std::string position = c.bytecode ? " at " + std::string(c.name) + " (line " + std::to_string(run.Line()) +
                                                ") - " + run.Source() + "\n"
                                          : "at " + std::string(c.name) + "\n";
        EXPECT_EQ(report.text, head + "\n" + position) << c.name;
    }

    // With compiled frames on the stack the position names the outermost script.
    FakeRun run("tws_Object_obj_car_Step_2", true);
    g_pCurrentExec = &run.exec;
    SQFStackTrace frame("gml_Script_scr_steer", 3);
    ErrorReport report;
    Error_Build_Report("boom", &report);
    EXPECT_NE(report.text.find("\n at gml_Script_scr_steer (line "), std::string::npos) << report.text;
}

TEST(ErrorReportingDeathTest, BrokenFrameMarkerStopsTheProgram)
{
    // In this style the child process starts the test program afresh and runs this one test, so
    // threads of the parent can't disturb it. The fixture is not in use here, which is why the
    // statement marks the main thread itself. What it changes, including the pointer to a local
    // record, ends with the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetMainThread();
            FakeRun run("tws_Object_obj_car_Step_0", true);
            run.header[0] = 0;
            g_pCurrentExec = &run.exec;
            QFError("boom");
        },
        testing::KilledBySignal(SIGABRT), "");
}

TEST_F(ErrorReporting, ErrorOnTheMainThreadEndsTheGame)
{
    g_fNoErrorWindow = false;
    QFError("crash %d", 7);
    std::string report = StepHead(1, "crash 7") + "\n";
    EXPECT_EQ(Shown(), report);
    // The window gets the same report as the stored message, with each "\n" turned into "\r\n" and
    // the rule placed above it.
    EXPECT_EQ(FormText(), Form(StepHead(1, "crash 7", "\r\n") + "\r\n"));
    EXPECT_FALSE(ErrorForm.m_abortable);
    EXPECT_TRUE(Display_Error_Occurred);
    EXPECT_TRUE(aborterror);
    EXPECT_EQ(New_Room.load(), ROOM_ABORT);
    // Counted rather than compared with the whole output, because opening the window also writes
    // its text to the consoles.
    EXPECT_EQ(Count(Output(), "ERROR!!! :: " + report + "\n"), 1u) << Output();

    ClearOutput();
    QFError("and again");
    EXPECT_EQ(Output(), "") << "once the game is ending, errors show nothing";
    EXPECT_EQ(Shown(), report);
}

TEST_F(ErrorReporting, WhetherTheGameEnds)
{
    struct Case {
        const char* what;
        bool abort, abortOption, noWindow, display;
        bool ends;
    };
    // The game ends if the error aborts, if the option says so, or if the window is shown. The
    // window is shown when it is not turned off and errors are displayed, so the third row, with
    // display off, goes on although noWindow is false.
    const Case cases[] = {
        {"headless, not aborting", false, false, true, true, false},
        {"window shown: the box offers no choice", false, false, false, true, true},
        {"window turned off", false, false, false, false, false},
        {"abort-on-error option", false, true, true, true, true},
        {"aborting error", true, false, true, true, true},
    };
    for (const Case& c : cases) {
        option_aborterrors = c.abortOption;
        g_fNoErrorWindow = c.noWindow;
        option_displayerrors = c.display;
        Error_Show("note", c.abort);
        EXPECT_EQ(Shown(), "note") << c.what;
        EXPECT_TRUE(Display_Error_Occurred) << c.what;
        EXPECT_EQ(aborterror.load(), c.ends) << c.what;
        EXPECT_EQ(New_Room.load(), c.ends ? ROOM_ABORT : ROOM_NONE) << c.what;
        if (!c.noWindow && c.display) {
            // The form is still marked abortable in the second row although the game ends there,
            // so the mark and the outcome are checked apart.
            EXPECT_EQ(ErrorForm.m_abortable, !c.abort && !c.abortOption) << c.what;
        }
        // Both are put back for each row, since a row that ends the game is followed by one that
        // must not, as with the second and third.
        aborterror = false;
        New_Room = ROOM_NONE;
    }
}

TEST_F(ErrorReporting, JobThreadErrorEndsTheGameAndTheMainThreadShowsIt)
{
    g_fNoErrorWindow = false;
    // The worker can't open the window. It writes the console line, stores the message and ends
    // the game, and leaves the window to Error_Show_Pending on the main thread.
    std::thread([] { QFError("worker %s", "failed"); }).join();
    std::string report = StepHead(1, "worker failed") + "\n";
    EXPECT_TRUE(aborterror);
    EXPECT_EQ(New_Room.load(), ROOM_ABORT);
    EXPECT_TRUE(Display_Error_Occurred);
    EXPECT_EQ(Shown(), report);
    // An exact comparison is possible because no window has added its text to the output yet.
    EXPECT_EQ(Output(), "ERROR!!! :: " + report + "\n");
    EXPECT_EQ(ErrorForm.m_pText, nullptr) << "no window opens off the main thread";

    ClearOutput();
    std::thread([] { QFError("second"); }).join();
    QFError("third");
    EXPECT_EQ(Output(), "") << "a second error shows nothing";

    // Shows the worker's report even though the game is already ending, and it is still the first
    // one: "second" and "third" have not replaced it.
    Error_Show_Pending();
    EXPECT_EQ(FormText(), Form(StepHead(1, "worker failed", "\r\n") + "\r\n"));
    EXPECT_FALSE(ErrorForm.m_abortable);
    EXPECT_NE(Output().find(FormText()), std::string::npos);

    ClearOutput();
    Error_Show_Pending();
    EXPECT_EQ(Output(), "") << "the window is shown once";
}

TEST_F(ErrorReporting, ConcurrentErrorsShowOneIntactReport)
{
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            // Holds each thread until all eight have started, so that their errors overlap.
            // Without the wait the first could finish before the last began, and the test would
            // prove little.
            while (ready < kThreads)
                std::this_thread::yield();
            QFError("thread %d reports a fault", i);
        });
    }
    for (std::thread& t : threads)
        t.join();
    std::string output = Output();
    EXPECT_EQ(Count(output, "ERROR!!! :: "), 1u) << output;
    bool matched = false;
    // Which thread wins is not fixed, so the stored report may be that of any of the eight, but it
    // has to match one of them in full. A mix of two texts matches none.
    for (int i = 0; i < kThreads; ++i)
        matched |= Shown() == StepHead(1, "thread " + std::to_string(i) + " reports a fault") + "\n";
    EXPECT_TRUE(matched) << Shown();
}

TEST_F(ErrorReporting, PercentSignsShownUnchanged)
{
    struct Case {
        const char* what;
        std::function<void()> report;
        std::string text;
        bool window;
    };
    // The first row passes plain text, in which "%n" must not be read as a format. In the second,
    // the formatted result itself holds "%d" and must not be formatted again. In the third, "%%"
    // becomes one sign while the "%s" inside the argument stays.
    const Case cases[] = {
        {"QFErrorC", [] { QFErrorC("100% of %s and %n"); }, "100% of %s and %n", true},
        {"forced warning",
         [] {
             g_ForceErrorOnWarning = true;
             QFWarning("%s", "50% %d done");
         },
         "50% %d done", true},
        {"QFprintf", [] { QFprintf("%s|%d%%\n", "a%sb", 5); }, "a%sb|5%\n", false},
    };
    g_fNoErrorWindow = false;
    for (const Case& c : cases) {
        ClearOutput();
        c.report();
        if (c.window) {
            EXPECT_EQ(Shown(), StepHead(1, c.text) + "\n") << c.what;
            EXPECT_EQ(FormText(), Form(StepHead(1, c.text, "\r\n") + "\r\n")) << c.what;
            EXPECT_NE(Output().find("ERROR!!! :: " + StepHead(1, c.text)), std::string::npos) << c.what;
        } else {
            EXPECT_EQ(Output(), c.text) << c.what;
        }
        // With this still set, the next row's error would show nothing. The forcing flag is
        // cleared too, so it holds for the row that sets it and no longer.
        aborterror = false;
        g_ForceErrorOnWarning = false;
    }
}

TEST_F(ErrorReporting, FormLayout)
{
    struct Case {
        const char* text;
        const char* body;
    };
    // The rows fit one rule: a line-end character gives "\r\n" and takes the next character with
    // it if that is a line end too. So "\r\n", "\n\r" and "\n\n" each give one line end, and
    // "\n\n\n" gives two.
    const Case cases[] = {
        {"a\tb\n\nc", "a       b\r\nc"},          // tab as 7 spaces, blank line gone
        {"a\r\nb", "a\r\nb"},
        {"a\n\rb", "a\r\nb"},
        {"a\n\n\nb", "a\r\n\r\nb"},                // the third line end stays
        {"a\n", "a\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Cleared once for both passes of the inner loop, which is why the output is expected to
        // hold the shown text twice.
        ClearOutput();
        for (bool abortable : {false, true}) {
            EXPECT_TRUE(ShowForm(c.text, abortable));
            EXPECT_EQ(FormText(), Form(c.body)) << c.text;
            EXPECT_EQ(ErrorForm.m_abortable, abortable);
        }
        // The window's text goes verbatim to the debug console, and the error window
        // logs what it shows.
        const std::string shown = Form(c.body) + "Tarnwick: " + Form(c.body) + "\n";
        EXPECT_EQ(Output(), shown + shown) << c.text;
    }

    // A report longer than one console line still reaches the console whole.
    std::string longText(10000, 'x');
    ClearOutput();
    ShowForm(longText.c_str(), false);
    // Compares just the start, 10047 characters made of the 47 of the rule and its line ends plus
    // the text, because the window's own log of it follows.
    EXPECT_EQ(Output().substr(0, Form(longText).size()), Form(longText));
}

TEST_F(ErrorReporting, MessagesAreCutAtCharacterBoundaries)
{
    struct Case {
        std::string message;
        std::string kept;
    };
    // At most 1023 bytes are kept, so 2000 become 1023. In the second row byte 1023 would be the
    // first half of a two-byte character, so the cut moves back to 1022.
    const Case cases[] = {
        {std::string(2000, 'x'), std::string(1023, 'x')},
        {std::string(1022, 'x') + "\xC3\xA9" + "yyy", std::string(1022, 'x')},   // no half of an e-acute
    };
    for (const Case& c : cases) {
        QFError("%s", c.message.c_str());
        EXPECT_EQ(Shown(), StepHead(1, c.kept) + "\n");
        aborterror = false;
    }
}

TEST_F(ErrorReporting, WarningNamesTheInnermostFrame)
{
    QFWarning("slow %d", 3);
    EXPECT_EQ(Output(), "Warning! - <unknown>(0) : slow 3\n");

    ClearOutput();
    SQFStackTrace outer("gml_Script_scr_race", 20);
    SQFStackTrace inner("gml_Script_scr_fuel", 9);
    QFWarning("slow %d", 3);
    // A warning prints the frame's line plus one, so 9 reads as 10, unlike the frame list of an
    // error report, which prints the line as stored.
    EXPECT_EQ(Output(), "Warning! - gml_Script_scr_fuel(10) : slow 3\n");
    EXPECT_FALSE(Display_Error_Occurred);
}

TEST_F(ErrorReporting, ConcurrentWarningsKeepTheirOwnText)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 400;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready < kThreads)
                std::this_thread::yield();
            for (int i = 0; i < kEach; ++i)
                QFWarning("thread %d warning %d", t, i);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::vector<std::string> expected;
    // The 4 threads with 400 warnings each make 1600 lines. Their order depends on scheduling, so
    // both lists are sorted before they are compared; a lost, doubled or mixed line still makes
    // them differ.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            expected.push_back("Warning! - <unknown>(0) : thread " + std::to_string(t) + " warning " + std::to_string(i));
    std::vector<std::string> lines;
    std::string output = Output();
    // Takes the text up to each line end; a last piece without one would not be listed and would
    // show up as a missing line.
    for (size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(output.substr(at, end - at));
    std::sort(expected.begin(), expected.end());
    std::sort(lines.begin(), lines.end());
    EXPECT_TRUE(lines == expected) << "a warning's text was overwritten by another thread's";
}

TEST_F(ErrorReporting, SkeletonLibraryErrors)
{
    // The counter runs on for the whole process, so the test measures the increase and puts the
    // old value back at the end.
    const int32_t before = g_totalOstrelErrors;
    ReportOstrelError("bone %s missing");
    EXPECT_EQ(Output(), "Ostrel Error:bone %s missing\n");
    EXPECT_STREQ(g_lastOstrelError, "bone %s missing");

    // The sign takes bytes 1023 to 1025. It does not fit whole, so none of it is kept and 1022
    // bytes remain. The shortened message still counts as an error, giving two in all.
    std::string longText = std::string(1022, 'b') + "\xE2\x82\xAC";   // a euro sign across the cut
    ReportOstrelError(longText.c_str());
    EXPECT_EQ(std::string(g_lastOstrelError), std::string(1022, 'b'));
    EXPECT_EQ(g_totalOstrelErrors, before + 2);

    g_totalOstrelErrors = before;
    g_lastOstrelError[0] = '\0';
}

TEST_F(ErrorReporting, MainThreadMarker)
{
    EXPECT_TRUE(IsMainThread());
    ErrorIfNotMainThread("made a struct");
    EXPECT_EQ(Output(), "");

    // Starts out true so that the check fails if the worker never stores its answer.
    bool workerIsMain = true;
    std::thread([&] {
        workerIsMain = IsMainThread();
        ErrorIfNotMainThread("made a struct");
    }).join();
    EXPECT_FALSE(workerIsMain);
    EXPECT_EQ(Output(), "THREAD SAFETY ERROR, this code can only be executed on the main thread:\nmade a struct\n");
}

// ---------------------------------------------------------------- compile errors

std::string CompileError(uint32_t kind, const char* source, int position, const char* message)
{
    // The code object lives just for this call, and the result is read from the global error
    // string. That string is not cleared beforehand, so if the report is ignored the caller gets
    // the text of the earlier error.
    CCode code(-1, false);
    code.i_kind = kind;
    code.i_str = source;
    Code_Report_Error(&code, position, message);
    return Code_Error_String.Kind() == VALUE_STRING ? RValueText(Code_Error_String) : "";
}

TEST_F(ErrorReporting, CompileErrorsNameTheLineAndColumnOfTheFirstOnly)
{
    struct Case {
        const char* what;
        uint32_t kind;
        const char* source;
        int position;
        const char* text;
    };
    const Case cases[] = {
        {"second line", CODE_KIND_CODE, "x = 1;\ny = ;\nz = 2;", 11, "Error in code at line 2:\n   y = ;\n\nat position 5: bad"},
        {"carriage returns are not counted", CODE_KIND_CODE, "a\r\nbb c\r\n", 6, "Error in code at line 2:\n   bb c\n\nat position 4: bad"},
        {"position past the end", CODE_KIND_CODE, "ab\ncd", 99, "Error in code at line 2:\n   cd\n\nat position 3: bad"},
        {"negative position", CODE_KIND_CODE, "ab\ncd", -5, "Error in code at line 1:\n   ab\n\nat position 1: bad"},
        {"an expression shows all of its text", CODE_KIND_CONSTANT, "1 +\n+", 4, "Error in expression: 1 +\n+\n position 1: bad"},
    };
    for (const Case& c : cases) {
        // Without this the second and later rows would get the first row's text back.
        Code_Error_Occured = false;
        EXPECT_EQ(CompileError(c.kind, c.source, c.position, "bad"), c.text) << c.what;
    }
    // Until the flag is cleared, later errors leave the first one.
    EXPECT_EQ(CompileError(CODE_KIND_CODE, "other", 0, "later"), cases[4].text);
    Code_Error_Occured = false;
    // The fixture clears the flag but not this string, so the test releases it itself.
    FREE_RValue(&Code_Error_String);
}

TEST(ErrorReportingDeathTest, CompileErrorWithoutAMessageStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Accepts any abnormal end, not one particular signal, and the empty pattern matches whatever
    // is printed.
    EXPECT_DEATH(CompileError(CODE_KIND_CODE, "x", 0, nullptr), "");
}
