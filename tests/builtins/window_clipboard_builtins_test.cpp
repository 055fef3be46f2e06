// The clipboard and window-handle built-ins against a real display: a private Xvfb
// (the X selection), else SDL's offscreen driver (its in-process clipboard). The
// video subsystem stays up until the program ends, and so does the X server.
#include <epoxy/gl.h>

#include <cstdlib>
#include <string>

#include "builtin_call.h"
#include "gfx/gl_device.h"
#include "platform/os/backend.h"
#include "support/display_leaks.h"
#include "support/output_capture.h"
#include "support/x_server.h"

namespace {

// Lives at namespace scope so that it outlasts every test in the suite, as the video subsystem may
// stay connected to it until the program ends.
XServer s_server;

// Brings up a display once for the whole suite, trying X first and the offscreen driver second. If
// neither works, the reason is kept and every test is skipped with it.
class WindowClipboard : public BuiltinTest {
protected:
    static void SetUpTestSuite()
    {
        // This function hides the base class's one, so the base setup has to be called by name.
        BuiltinTest::SetUpTestSuite();
        // Suite setup can run more than once in a process, for instance when tests are repeated.
        // The display is tried only the first time, whether or not that succeeded.
        if (s_tried) return;
        s_tried = true;
        std::string why;
        if (s_server.Start(&why)) {
            // Set before the video start, because SDL picks its driver then. The last argument
            // overwrites a value inherited from the environment.
            setenv("SDL_VIDEODRIVER", "x11", 1);
            if (Backend::VideoInit(&why)) return;
            // The server runs but SDL couldn't use it, so it's stopped before falling back to the
            // offscreen driver.
            s_server.Stop();
        }
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (!Backend::VideoInit(&why)) s_noDisplay = "no display for the clipboard: " + why;
    }

    void SetUp() override
    {
        // Skipping here ends the setup early and keeps the test body from running without a
        // display.
        if (!s_noDisplay.empty()) GTEST_SKIP() << s_noDisplay;
        BuiltinTest::SetUp();
    }

    static inline bool s_tried = false;
    // Empty means that a display is available; otherwise it holds the message shown for each
    // skipped test.
    static inline std::string s_noDisplay;
};

TEST_F(WindowClipboard, TextsComeBackAsTheyWereSet)
{
    struct Case {
        const char* name;
        QFRValue argument;
        std::string expected;
    };
    // Text must come back byte for byte, including multi-byte characters and a carriage return.
    // The long case is 20003 bytes and ends differently from how it starts, so a cut-off tail is
    // noticed. Values that aren't strings are stored as their text.
    const Case cases[] = {
        {"plain", S("lap 3 of 5"), "lap 3 of 5"},
        {"UTF-8", S("Grüße — 日本語 🏎"), "Grüße — 日本語 🏎"},
        {"lines and tabs", S("a\nb\tc\r\n"), "a\nb\tc\r\n"},
        {"long", S(std::string(20000, 'x') + "end"), std::string(20000, 'x') + "end"},
        {"a number as its text", R(12), "12"},
        {"undefined as its text", V([] { RValue u; SetUndefined(&u); return u; }()), "undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QFRValue set = Call("clipboard_set_text", {c.argument});
        EXPECT_EQ(set.Kind(), VALUE_REAL);
        EXPECT_EQ(set.val, 0.0);
        const QFRValue has = Call("clipboard_has_text", {});
        EXPECT_EQ(has.Kind(), VALUE_BOOL);
        EXPECT_EQ(has.val, 1.0);
        EXPECT_EQ(TextOf(Call("clipboard_get_text", {})), c.expected);
    }
}

TEST_F(WindowClipboard, EmptyClipboardHasNoText)
{
    Call("clipboard_set_text", {S("something")});
    // Setting an empty string over existing text clears the clipboard. Afterwards there's no text,
    // and reading gives undefined instead of an empty string.
    Call("clipboard_set_text", {S("")});
    const QFRValue has = Call("clipboard_has_text", {});
    EXPECT_EQ(has.Kind(), VALUE_BOOL);
    EXPECT_EQ(has.val, 0.0);
    EXPECT_EQ(Call("clipboard_get_text", {}).Kind(), VALUE_UNDEFINED);
}

TEST_F(WindowClipboard, ArgumentsThatAreNoTextAreReported)
{
    // Known content to begin with, so the last check can show that neither failing call touched
    // the clipboard.
    Call("clipboard_set_text", {S("kept")});
    RValue null;
    null.v64 = 0;
    null.flags = 0;
    null.kind = VALUE_NULL;
    // A missing argument is reported like one of the wrong type, with "unknown" as its type, while
    // a null is named as such.
    const std::string missing = errors.During([] { Call("clipboard_set_text", {}); });
    EXPECT_NE(missing.find("clipboard_set_text argument 1 incorrect type (unknown) expecting a String (QFGS)"),
              std::string::npos)
        << missing;
    const std::string nulled = errors.During([&] { Call("clipboard_set_text", {V(null)}); });
    EXPECT_NE(nulled.find("clipboard_set_text argument 1 incorrect type (null) expecting a String (QFGS)"),
              std::string::npos)
        << nulled;
    EXPECT_EQ(TextOf(Call("clipboard_get_text", {})), "kept");
}

TEST_F(WindowClipboard, HandlesArePointersToTheWindowAndContextWhileTheyExist)
{
    auto expectPointer = [](const char* name, void* expected) {
        const QFRValue value = Call(name, {});
        EXPECT_EQ(value.Kind(), VALUE_PTR) << name;
        EXPECT_EQ(value.ptr, expected) << name;
    };
    // The checks for null handles only hold without a window, so each test that creates one has to
    // destroy it again.
    ASSERT_FALSE(Backend::HasWindow());
    expectPointer("window_handle", nullptr);
    expectPointer("window_device", nullptr);

    std::string why;
    ASSERT_TRUE(Backend::CreateWindow("handles", 64, 48, false, &why)) << why;
    ASSERT_NE(Backend::NativeWindow(), nullptr);
    expectPointer("window_handle", Backend::NativeWindow());
    // The window alone isn't enough: the device handle is the GL context, which doesn't exist yet.
    expectPointer("window_device", nullptr);
    // A display without GL is accepted, and then only the part about the context is left out. The
    // context is destroyed before the window it was made for.
    if (Backend::CreateGLContext(&why)) {
        ASSERT_NE(Backend::NativeGLContext(), nullptr);
        expectPointer("window_device", Backend::NativeGLContext());
        Backend::DestroyGLContext();
    }
    Backend::DestroyWindow();
    expectPointer("window_handle", nullptr);
    expectPointer("window_device", nullptr);
}

// "CheckGLError" reports a pending GL error while the graphics device is up; without one
// it asks GL nothing: there is no context to ask, and a GL call without one is undefined
// (libepoxy aborts where it cannot load a GL library).
TEST_F(WindowClipboard, CheckGLErrorReportsOnlyWithADevice)
{
    std::string why;
    ASSERT_TRUE(Backend::CreateWindow("gl errors", 64, 48, false, &why)) << why;
    if (!Backend::CreateGLContext(&why)) {
        // The skip leaves the test at once, so the window has to be destroyed here and not at the
        // end.
        Backend::DestroyWindow();
        GTEST_SKIP() << "no GL context: " << why;
    }
    // The flag is a global that the loop flips, so its value is kept and put back for later tests.
    const bool saved = g_GraphicsInitialised;
    OutputCapture console;
    struct Case {
        bool device;
        const char* want;
    } cases[] = {
        {true, "OpenGL Error Check: CheckGLError: 0x0500\n"},
        {false, ""},
    };
    for (const Case& c : cases) {
        // GL can hold more than one pending error, so they're read until none is left. That way
        // the one provoked next is the only one to report.
        while (glGetError() != GL_NO_ERROR) {}
        glEnable(0xFFFF);                         // GL_INVALID_ENUM, left pending
        g_GraphicsInitialised = c.device;
        // Drops anything printed so far, so the comparison covers the output of debug_event alone.
        OutputCapture::Clear();
        // The event returns an object in both cases; only the console output depends on the device
        // flag.
        EXPECT_EQ(Call("debug_event", {S("CheckGLError")}).Kind(), VALUE_OBJECT) << c.device;
        EXPECT_EQ(OutputCapture::Text(), c.want) << c.device;
    }
    g_GraphicsInitialised = saved;
    // In the case without a device nobody asked GL, so the provoked error is still pending and is
    // drained here.
    while (glGetError() != GL_NO_ERROR) {}
    Backend::DestroyGLContext();
    Backend::DestroyWindow();
}

}  // namespace
