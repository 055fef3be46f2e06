// The console's copy of every message into the debugger's output buffer: only while
// the switch is on, cut as the other sinks are, and bounded (a message past the bound is
// dropped whole); and the error window's log line.
#include <gtest/gtest.h>

#include <string>

#include "core/console.h"
#include "debug/debugger_link.h"
#include "platform/os/console_output.h"
#include "platform/os/message_box.h"
#include "support/output_capture.h"

namespace {

TEST(DebuggerOutput, ConsolesCopyMessagesWhileTheSwitchIsOn)
{
    const bool inhibit = g_fInhibitDefaultOutput.exchange(true);
    Debug_TakeBufferedOutput();
    dbg_csol->Output("before %d\n", 1);
    g_bSendDebuggerOutput = true;
    dbg_csol->Output("sent %d\n", 2);
    rel_csol->Output("%s", std::string(5000, 'x').c_str());
    g_bSendDebuggerOutput = false;
    dbg_csol->Output("after\n");
    EXPECT_EQ(Debug_TakeBufferedOutput(), "sent 2\n" + std::string(4095, 'x'));
    EXPECT_EQ(Debug_TakeBufferedOutput(), "");

    // A message that would pass the limit is dropped whole; a shorter one still fits.
    g_bSendDebuggerOutput = true;
    const std::string block(4000, 'b');
    for (int i = 0; i < 8; ++i) dbg_csol->Output("%s", block.c_str());
    dbg_csol->Output("%s", std::string(1000, 'c').c_str());
    dbg_csol->Output("end");
    g_bSendDebuggerOutput = false;
    const std::string kept = Debug_TakeBufferedOutput();
    EXPECT_EQ(kept.size(), 32003u);
    EXPECT_EQ(kept.substr(kept.size() - 4), "bend");
    g_fInhibitDefaultOutput = inhibit;
}

// The error window's text is logged whether or not a window can show it; with no window
// it goes to standard error in its place.
TEST(ErrorWindow, TextIsLogged)
{
    OutputCapture capture;
    testing::internal::CaptureStderr();
    ShowMessage("the track file is damaged");
    ShowMessage(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "the track file is damaged\n\n");
    EXPECT_EQ(OutputCapture::Text(), "Tarnwick: the track file is damaged\nTarnwick: \n");
}

}  // namespace
