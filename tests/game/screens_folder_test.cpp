// The player's music folder lies outside the game's own areas. The game's options turn
// the file sandbox off, so the folder the settings file names is read at every start,
// not only in the run whose open panel gave a file of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "data/load_save.h"
#include "game_fixture.h"
#include "music/music.h"

namespace {

namespace fs = std::filesystem;

GameFunc f_file_find_first{"file_find_first"}, f_file_find_next{"file_find_next"}, f_file_find_close{"file_find_close"};
GameVar v_custom_dir{"custom_dir"}, v_custom_files{"custom_files"};

class MusicFolder : public GameFixture {
protected:
    void SetUp() override
    {
        // Beside the save area, in neither of the game's areas.
        m_root = fs::path(SaveArea()).parent_path().parent_path().string() + "/music_folder";
        fs::create_directories(m_root + "/songs/inner");
        for (const char* file : {"songs/a.ogg", "songs/b.wav", "songs/inner/c.ogg", "readme.txt"}) std::ofstream(m_root + "/" + file) << "x";
    }
    void TearDown() override
    {
        SetGlobal(v_custom_dir, Str(""));
        Script(tws_Script_music_custom_scan);
        fs::remove_all(m_root);
    }
    static std::string Text(const QFRValue& value)
    {
        const char* text = value;
        return text != nullptr ? text : "<not a text>";
    }
    std::string m_root;
};

TEST_F(MusicFolder, AFolderNoPanelGaveThisRunIsRead)
{
    EXPECT_TRUE(option_disablesandbox) << "the game's options turn the sandbox off";
    const std::string mask = m_root + "/songs/*";
    std::set<std::string> names;
    for (std::string name = Text(Call(Self(), Self(), f_file_find_first, Str(mask.c_str()), 0)); !name.empty();
         name = Text(Call(Self(), Self(), f_file_find_next)))
        names.insert(name);
    Call(Self(), Self(), f_file_find_close);
    EXPECT_EQ(names, (std::set<std::string>{"a.ogg", "b.wav", "inner"}));
    // As the settings loader does at start-up with the saved folder.
    QFRValue folder;
    QFCreateString(&folder, (m_root + "/songs").c_str());
    SetGlobal(v_custom_dir, folder);
    Script(tws_Script_music_custom_scan);
    const QFRValue files = Global(v_custom_files);
    std::set<std::string> found;
    for (int i = 0; i < 2; ++i) found.insert(Text(Index(files, i)));
    EXPECT_EQ(found, (std::set<std::string>{m_root + "/songs/a.ogg", m_root + "/songs/b.wav"}));
}

}  // namespace
