// The player's music folder as the runtime offers it: the sandbox, which lets the file
// functions read a chosen folder outside the save area.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data/load_save.h"
#include "game_fixture.h"

namespace {

namespace fs = std::filesystem;

GameFunc f_folder_choose{"folder_choose"}, f_file_find_first{"file_find_first"}, f_file_find_close{"file_find_close"};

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
    }
    void TearDown() override
    {
        fs::remove_all(m_root);
    }
    static QFRValue Builtin(const GameFunc& f, const QFRValue& arg) { return Call(Self(), Self(), f, arg); }
    static std::string Text(const QFRValue& value)
    {
        const char* text = value;
        return text != nullptr ? text : "<not a text>";
    }
    std::string m_root;
};

// Outside the save area nothing is found until the folder of a file the open panel gave
// is chosen; a folder no panel gave a file of stays closed.
TEST_F(MusicFolder, AChosenFolderMayBeRead)
{
    const std::string mask = m_root + "/songs/*.ogg";
    EXPECT_EQ(Text(Call(Self(), Self(), f_file_find_first, Str(mask.c_str()), 0)), "");
    Call(Self(), Self(), f_file_find_close);
    EXPECT_EQ(Text(Builtin(f_folder_choose, Str((m_root + "/songs").c_str()))), "") << "no file of it picked";
    EXPECT_EQ(Text(Builtin(f_folder_choose, Str((m_root + "/Zed").c_str()))), "");
    // As the open panel leaves a picked file.
    AddToWhiteList(&g_pLoadWhitelist, (m_root + "/songs/b.wav").c_str(), false);
    EXPECT_EQ(Text(Builtin(f_folder_choose, Str((m_root + "/Zed").c_str()))), "") << "another folder";
    EXPECT_EQ(Text(Builtin(f_folder_choose, Str(m_root.c_str()))), "") << "the folder above";
    EXPECT_EQ(Text(Builtin(f_folder_choose, Str((m_root + "/missing").c_str()))), "");
    EXPECT_EQ(Text(Builtin(f_folder_choose, Str((m_root + "/readme.txt").c_str()))), "");
    EXPECT_EQ(Text(Builtin(f_folder_choose, Str((m_root + "/songs//").c_str()))), m_root + "/songs");
    EXPECT_EQ(Text(Call(Self(), Self(), f_file_find_first, Str(mask.c_str()), 0)), "a.ogg");
    Call(Self(), Self(), f_file_find_close);
}

}  // namespace
