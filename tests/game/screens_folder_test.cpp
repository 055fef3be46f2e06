// The choice of the player's music folder as the runtime offers it: the desktop's folder
// panel (zenity's directory selection, here a stand-in program that records its
// arguments), the folder list the game shows where there is no panel, and the sandbox,
// which lets the file functions read a chosen folder outside the save area.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game_fixture.h"
#include "platform/file_dialogs.h"

namespace {

namespace fs = std::filesystem;

GameFunc f_get_open_folder{"get_open_folder"}, f_folder_list{"folder_list"}, f_folder_choose{"folder_choose"},
    f_file_find_first{"file_find_first"}, f_file_find_close{"file_find_close"}, f_array_length{"array_length"};

class MusicFolder : public GameFixture {
protected:
    void SetUp() override
    {
        m_root = fs::path(SaveArea()).parent_path().parent_path().string() + "/music_folder";
        fs::create_directories(m_root + "/songs/inner");
        fs::create_directories(m_root + "/Zed");
        fs::create_directories(m_root + "/alpha");
        fs::create_directories(m_root + "/.cache");
        for (const char* file : {"songs/a.ogg", "songs/b.wav", "Zed/c.wav", "readme.txt"}) std::ofstream(m_root + "/" + file) << "x";
        m_program = g_pFileDialogProgram;
    }
    void TearDown() override
    {
        g_pFileDialogProgram = m_program;
        fs::remove_all(m_root);
    }
    static QFRValue Builtin(const GameFunc& f, const QFRValue& arg) { return Call(Self(), Self(), f, arg); }
    static std::string Text(const QFRValue& value)
    {
        const char* text = value;
        return text != nullptr ? text : "<not a text>";
    }
    // A stand-in panel program: records its arguments, answers as told.
    std::string Panel(const std::string& answer, int status)
    {
        const std::string path = m_root + "/panel.sh";
        std::ofstream(path) << "#!/bin/sh\necho \"$@\" > '" << m_root << "/panel_args'\n"
                            << (answer.empty() ? "" : "echo '" + answer + "'\n") << "exit " << status << "\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    std::string PanelArgs()
    {
        std::ifstream in(m_root + "/panel_args");
        std::string line;
        std::getline(in, line);
        return line;
    }
    std::string m_root;
    const char* m_program = nullptr;
};

// Only folders, sorted bytewise, hidden ones left out; a missing folder lists nothing.
TEST_F(MusicFolder, TheListHoldsTheFoldersInside)
{
    const struct {
        std::string path;
        std::vector<std::string> names;
    } cases[] = {{m_root, {"Zed", "alpha", "songs"}}, {m_root + "/", {"Zed", "alpha", "songs"}},
                 {m_root + "/songs", {"inner"}}, {m_root + "/alpha", {}}, {m_root + "/missing", {}},
                 {m_root + "/readme.txt", {}}};
    for (const auto& c : cases) {
        const QFRValue list = Builtin(f_folder_list, Str(c.path.c_str()));
        std::vector<std::string> names;
        for (int i = 0; i < int(Builtin(f_array_length, list).val); ++i) names.push_back(Text(Index(list, i)));
        EXPECT_EQ(names, c.names) << c.path;
    }
}

// Outside the save area nothing is found until the folder is chosen.
TEST_F(MusicFolder, AChosenFolderMayBeRead)
{
    const std::string mask = m_root + "/songs/*.ogg";
    EXPECT_EQ(Text(Call(Self(), Self(), f_file_find_first, Str(mask.c_str()), 0)), "");
    Call(Self(), Self(), f_file_find_close);
    EXPECT_EQ(Text(Builtin(f_folder_choose, Str((m_root + "/missing").c_str()))), "");
    EXPECT_EQ(Text(Builtin(f_folder_choose, Str((m_root + "/readme.txt").c_str()))), "");
    EXPECT_EQ(Text(Builtin(f_folder_choose, Str((m_root + "/songs//").c_str()))), m_root + "/songs");
    EXPECT_EQ(Text(Call(Self(), Self(), f_file_find_first, Str(mask.c_str()), 0)), "a.ogg");
    Call(Self(), Self(), f_file_find_close);
}

// The panel opens in the start folder; its answer is the folder, now readable; a
// cancelled panel gives ""; without the program the answer is undefined.
TEST_F(MusicFolder, TheDesktopPanelChoosesAFolder)
{
    const std::string start = m_root + "/alpha";
    const std::string mask = m_root + "/Zed/*.wav";
    EXPECT_EQ(Text(Call(Self(), Self(), f_file_find_first, Str(mask.c_str()), 0)), "");
    Call(Self(), Self(), f_file_find_close);
    const struct {
        std::string answer;
        int status;
        std::string want;
    } cases[] = {{m_root + "/Zed", 0, m_root + "/Zed"}, {"", 1, ""}, {m_root + "/gone", 0, ""}};
    for (const auto& c : cases) {
        const std::string program = Panel(c.answer, c.status);
        g_pFileDialogProgram = program.c_str();
        EXPECT_EQ(Text(Builtin(f_get_open_folder, Str(start.c_str()))), c.want) << c.answer;
        EXPECT_EQ(PanelArgs(), "--file-selection --directory --filename=" + start + "/");
    }
    EXPECT_EQ(Text(Call(Self(), Self(), f_file_find_first, Str(mask.c_str()), 0)), "c.wav");
    Call(Self(), Self(), f_file_find_close);
    g_pFileDialogProgram = "/nonexistent/zenity";
    EXPECT_TRUE(IsUndefined(Builtin(f_get_open_folder, Str(start.c_str()))));
    g_pFileDialogProgram = "no-such-panel-program";
    EXPECT_TRUE(IsUndefined(Builtin(f_get_open_folder, Str(start.c_str()))));
}

}  // namespace
