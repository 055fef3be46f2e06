// The file panels: filter texts turned into the extensions a panel allows, and the
// panel program run with its arguments, its printed choice taken and its cancel seen
// (a small script stands in for zenity and records what it was given).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "platform/file_dialogs.h"
#include "support/output_capture.h"
#include "support/temp_folder.h"

namespace {

TEST(FileDialogs, FilterTexts)
{
    using List = std::optional<std::vector<std::string>>;
    struct Case {
        const char* filter;
        List extensions;
    };
    const Case cases[] = {
        {"*.*", std::nullopt},
        {"*", std::nullopt},
        {".*", std::nullopt},
        {"Text|*.txt", List{{"txt"}}},
        {"Images|*.png;*.jpg|All|*.*", List{{"png", "jpg", "*"}}},
        {"A|*.a|B", List{{"a"}}},
        {"*.png;", List{{"png", ""}}},
        {"", List{{""}}},
        // Removed in one pass: what the removals bring together is kept.
        {"Odd|**..", List{{"*."}}},
        {"Odd|*.*.x;a*.b", List{{"x", "ab"}}},
        // No text at all has no parts: every file, with a warning (the empty text has one part).
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        OutputCapture capture;
        const char* shown = c.filter != nullptr ? c.filter : "(null)";
        EXPECT_EQ(parseFilterString(c.filter), c.extensions) << shown;
        const bool warned = capture.Text().find("WARNING: No file filters found '") != std::string::npos;
        EXPECT_EQ(warned, c.filter == nullptr) << shown << ": " << capture.Text();
    }
}

class FilePanels : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = ProcessTempFolder("tw_panel_");
        m_program = m_dir + "/panel.sh";
        m_saved = g_pFileDialogProgram;
        g_pFileDialogProgram = m_program.c_str();
    }
    void TearDown() override { g_pFileDialogProgram = m_saved; }
    // The stand-in prints the answer and exits with the status; it records its arguments.
    void Program(const std::string& answer, int status)
    {
        std::ofstream(m_program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << m_dir
                                 << "/args.txt\nprintf '%s\\n' '" << answer << "'\nexit " << status << "\n";
        chmod(m_program.c_str(), 0755);
    }
    std::string Args()
    {
        std::ifstream in(m_dir + "/args.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string m_dir, m_program;
    const char* m_saved = nullptr;
};

TEST_F(FilePanels, ChoicesAndCancels)
{
    struct Case {
        bool save;
        const char *filter, *name, *folder, *title;
        const char* answer;
        int status;
        const char* args;                         // one a line
        const char* chosen;                       // null: cancelled
    };
    const Case cases[] = {
        {false, "Images|*.png;*.jpg", "", "/data/pics", "Pick one", "/data/pics/a b.png", 0,
         "--file-selection\n--title=Pick one\n--filename=/data/pics/\n--file-filter=*.png *.jpg\n", "/data/pics/a b.png"},
        {true, "*.*", "save.dat", "", "", "/home/p/save.dat", 0,
         "--file-selection\n--save\n--confirm-overwrite\n--filename=save.dat\n", "/home/p/save.dat"},
        {false, "Text|*.txt", "x.txt", "/tmp/", "$(touch no)", "", 1,
         "--file-selection\n--title=$(touch no)\n--filename=/tmp/x.txt\n--file-filter=*.txt\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Program(c.answer, c.status);
        char* chosen = (c.save ? QFGetSaveFileName : QFGetOpenFileName)(c.filter, c.name, c.folder, c.title);
        EXPECT_EQ(Args(), c.args);
        if (c.chosen == nullptr) EXPECT_EQ(chosen, nullptr);
        else {
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(std::string(chosen), c.chosen);
        }
        QFStrFree(chosen);
    }
    // No such program: cancelled.
    g_pFileDialogProgram = "/nonexistent/panel";
    EXPECT_EQ(QFGetOpenFileName("*.*", "", "", ""), nullptr);
}

// An empty filter is a filter: it is parsed (and logged) as any other; its one empty
// entry restricts nothing zenity can be told.
TEST_F(FilePanels, AnEmptyFilterIsParsed)
{
    Program("/tmp/a", 0);
    OutputCapture capture;
    QFStrFree(QFGetOpenFileName("", "", "", ""));
    EXPECT_NE(capture.Text().find("filters - original \n"), std::string::npos) << capture.Text();
    EXPECT_EQ(Args(), "--file-selection\n");
}

}  // namespace
