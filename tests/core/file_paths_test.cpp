// File, path and environment helpers: splitting paths, removing ".." steps, folder
// chains, the temporary and cache folders with their white-list entries, environment
// variables.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/file_paths.h"
#include "core/memory_manager.h"
#include "data/load_save.h"
#include "platform/file_dialogs.h"
#include "platform/shell.h"
#include "runner/game_header.h"
#include "support/save_area.h"

namespace {

// The text of a memory-manager copy, which is freed; "<null>" for null.
std::string Take(char* text)
{
    std::string out = text != nullptr ? text : "<null>";
    MemoryManager::Free(text);
    return out;
}

bool IsFile(const std::string& path)
{
    struct stat st;
    // The mode is read only after stat succeeds, because a failed call leaves st unset. stat
    // follows symbolic links, so a link to a regular file counts as one.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void Touch(const std::string& path)
{
    // Mode "w" creates the file but not its folder, so the parent must exist already. It also
    // empties a file that is there. A failed ASSERT returns from this helper only; the calling
    // test carries on with the failure recorded.
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    fclose(f);
}

bool OnWhiteList(QFWhitelistFilename* list, const std::string& path)
{
    // Only entries marked as directories count, and the comparison is exact text: a path that
    // differs just by its trailing delimiter is not found.
    for (; list != nullptr; list = list->m_pNext)
        if (list->m_bIsDirectory == 1 && path == list->m_pFilename)
            return true;
    return false;
}

// Gives each test a fresh folder of its own under /tmp. The game and save areas come from the base
// class and exist only in a test that calls Make.
class FilePaths : public ::testing::Test, protected TempFileAreas {
protected:
    void SetUp() override
    {
        // Must be a writable array, not a pointer to a literal: mkdtemp replaces the six X's in
        // place with the name it made.
        char name[] = "/tmp/file_paths_test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_folder = name;
    }
    void TearDown() override
    {
        Remove();                                 // the file areas, when a test made them
        iDeleteDirectory(m_folder.c_str());
    }

    // Has no trailing delimiter, so tests add "/" before a name, unlike m_game and m_save, to
    // which names are appended directly.
    std::string m_folder;
};

}  // namespace

TEST(PathSplitting, NamePathAndExtension)
{
    struct Case {
        const char* path;
        const char* name;
        const char* folder;                       // without the delimiter
        const char* folderWithDelimiter;
        const char* ext;
    };
    // The last delimiter of either kind decides the split: in "a/b\c.txt" it is the backslash,
    // leaving "a/b" and "c.txt". For "/x" the root shows only in the form that keeps the
    // delimiter. The extension starts at the last point of the name, so ".hidden" is all
    // extension.
    const Case cases[] = {
        {"a/b\\c.txt", "c.txt", "a/b", "a/b\\", ".txt"},
        {"dir.old/readme", "readme", "dir.old", "dir.old/", ""},  // a folder's point is no extension
        {"dir.old\\notes.txt", "notes.txt", "dir.old", "dir.old\\", ".txt"},
        {"a.b\\c", "c", "a.b", "a.b\\", ""},
        {"/x", "x", "", "/", ""},
        {"name", "name", "", "", ""},
        {"x/", "", "x", "x/", ""},
        {"archive.tar.gz", "archive.tar.gz", "", "", ".gz"},
        {"/games/.hidden", ".hidden", "/games", "/games/", ".hidden"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Take(ExtractFileName(c.path)), c.name);
        EXPECT_EQ(Take(ExtractFilePath(c.path, false)), c.folder);
        EXPECT_EQ(Take(ExtractFilePath(c.path, true)), c.folderWithDelimiter);
        EXPECT_EQ(Take(ExtractFileExt(c.path)), c.ext);
        // No drive is split off: the whole path comes back for every case.
        EXPECT_EQ(Take(ExtractFileDrive(c.path)), c.path);
    }
    EXPECT_EQ(ExtractFileName(nullptr), nullptr);
}

TEST(PathSplitting, Delimiters)
{
    EXPECT_FALSE(IsPathDelimiter("/a", 0)) << "position 0 never is";
    EXPECT_TRUE(IsPathDelimiter("a/b", 1));
    EXPECT_TRUE(IsPathDelimiter("a\\b", 1));
    // "ab/" has length 3, so index 3 is the terminator; the delimiter itself is at 2.
    EXPECT_FALSE(IsPathDelimiter("ab/", 3)) << "past the end";
    EXPECT_FALSE(IsPathDelimiter("ab/", -1));
    EXPECT_FALSE(IsPathDelimiter(nullptr, 1));

    struct Case {
        const char* text;
        const char* expected;
    };
    // At most one delimiter goes, so "a//" keeps its first. A lone "/" stays, in line with
    // position 0 not counting as a delimiter.
    const Case cases[] = {{"/", "/"}, {"a/", "a"}, {"a\\", "a"}, {"a//", "a/"}, {"ab", "ab"}, {"", ""}};
    for (const Case& c : cases) {
        char buffer[8];
        strcpy(buffer, c.text);
        // The edit is made in place and the same pointer is returned, so the result must not be
        // freed separately.
        EXPECT_EQ(ExcludeTrailingPathDelimiter(buffer), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.text;
    }
}

TEST(PathSplitting, ReplaceDotDot)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    // Each ".." cancels the name before it: "x/a/b/../../c" loses b, then a, giving "x/c". In
    // "a/../../b" the first step uses up a, and the second stays because no name is left.
    const Case cases[] = {
        {"x/a/b/../../c", "x/c"},
        {"/tmp/x/../y/game.ios", "/tmp/y/game.ios"},
        {"/../x", "/../x"},                       // nothing named before it
        {"a/../../b", "../b"},
        {"a/b/..", "a/"},
        {"a/..b/c", "a/..b/c"},                   // "..b" is a name
        {"a/b../c", "a/b../c"},
        {"../a", "../a"},
        {"a/./../b", "a/./../b"},                 // "." names nothing
        {"", ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        strcpy(buffer, c.path);
        replaceDotDot(buffer);
        EXPECT_STREQ(buffer, c.expected) << c.path;
    }
}

TEST_F(FilePaths, ForceDirectoriesMakesEveryMissingParent)
{
    ASSERT_EQ(mkdir((m_folder + "/a").c_str(), 0777), 0);
    const std::string deep = m_folder + "/a/b/c";
    EXPECT_TRUE(ForceDirectories(deep.c_str()));
    EXPECT_TRUE(DirectoryExists((m_folder + "/a/b").c_str()));
    EXPECT_TRUE(DirectoryExists(deep.c_str()));
    EXPECT_TRUE(ForceDirectories(deep.c_str())) << "an existing folder";
    EXPECT_TRUE(ForceDirectories((m_folder + "/d/e/").c_str())) << "a trailing delimiter";
    EXPECT_TRUE(DirectoryExists((m_folder + "/d/e").c_str()));

    EXPECT_FALSE(ForceDirectories(nullptr));
    EXPECT_FALSE(ForceDirectories(""));
}

TEST_F(FilePaths, ForceDirectoriesFailsWhenAFileIsInTheWay)
{
    Touch(m_folder + "/file");
    EXPECT_FALSE(ForceDirectories((m_folder + "/file").c_str()));
    EXPECT_FALSE(ForceDirectories((m_folder + "/file/sub").c_str()));
    EXPECT_TRUE(IsFile(m_folder + "/file")) << "left alone";
}

TEST_F(FilePaths, FileExistsLooksInTheFileAreas)
{
    ASSERT_TRUE(Make());
    ASSERT_TRUE(ForceDirectories(m_save.c_str()));
    Touch(m_game + "here.txt");
    Touch(m_save + "saved.txt");
    Touch(m_folder + "/outside.txt");
    // A bare name is tried in both areas: "saved.txt" exists only in the save area and is still
    // found.
    const struct {
        std::string name;
        bool exists;
    } cases[] = {
        {"here.txt", true},
        {m_game + "here.txt", true},
        {"saved.txt", true},
        {m_save + "saved.txt", true},
        {"missing.txt", false},
        {m_game + "missing.txt", false},
        {m_folder + "/outside.txt", false},       // outside both areas, the sandbox on
    };
    for (const auto& c : cases) EXPECT_EQ(FileExists(c.name.c_str()), c.exists) << c.name;
    EXPECT_FALSE(FileExists(nullptr));
}

TEST_F(FilePaths, TheTemporaryFolderLivesForOneRun)
{
    ASSERT_EQ(File_TempDir(), nullptr) << "not made yet";

    g_pGameProjectName = qf_strdup("My/Game");
    ASSERT_TRUE(MakeTempDir());
    MemoryManager::Free(g_pGameProjectName);
    // Cleared so that the later start-up falls back to the default name instead of reading freed
    // memory.
    g_pGameProjectName = nullptr;

    const std::string temp = Take(File_TempDir());
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(temp.rfind("/tmp/My_Game.", 0), 0u) << temp << ": a delimiter in the name stays inside /tmp";
    EXPECT_EQ(temp.size(), strlen("/tmp/My_Game.XXXXXX/"));
    EXPECT_EQ(temp.back(), '/');
    EXPECT_TRUE(DirectoryExists(temp.c_str()));
    EXPECT_TRUE(OnWhiteList(g_pLoadWhitelist, temp));
    EXPECT_TRUE(OnWhiteList(g_pSaveWhitelist, temp));
    EXPECT_TRUE(MakeTempDir());
    EXPECT_EQ(Take(File_TempDir()), temp) << "one folder per run";

    // Everything in it goes with it, but a link is not followed out of it.
    ASSERT_TRUE(ForceDirectories((temp + "sub/deeper").c_str()));
    Touch(temp + "sub/deeper/file");
    Touch(m_folder + "/outside");
    // The link leads to the fixture's folder, so a removal that followed it would delete "outside"
    // as well.
    ASSERT_EQ(symlink(m_folder.c_str(), (temp + "link").c_str()), 0);
    DestroyTempDir();
    EXPECT_FALSE(DirectoryExists(temp.c_str()));
    EXPECT_TRUE(IsFile(m_folder + "/outside"));
    EXPECT_EQ(File_TempDir(), nullptr);

    INITIALIZE_Support_File();
    const std::string second = Take(File_TempDir());
    EXPECT_EQ(second.rfind("/tmp/Tarnwick.", 0), 0u) << second << ": the name without a project";
    FINALIZE_Support_File();
    EXPECT_FALSE(DirectoryExists(second.c_str()));
    // A repeated shut-down, with the temporary folder already gone, must be harmless.
    FINALIZE_Support_File();
}

TEST_F(FilePaths, TheCacheFolderIsComputedOnceAndWhiteListed)
{
    // Survives repeated runs of the test within one process, where the path kept from the first
    // run would no longer match the new m_folder.
    static bool computedEarlier = false;
    if (computedEarlier)
        GTEST_SKIP() << "the cache folder is computed once per process";
    computedEarlier = true;
    const char* saved = getenv("XDG_CACHE_HOME");
    // Copied now because setenv may invalidate the pointer from getenv; afterwards saved only
    // tells whether the variable was set.
    const std::string savedValue = saved != nullptr ? saved : "";
    setenv("XDG_CACHE_HOME", m_folder.c_str(), 1);

    const std::string cache = Take(File_CacheDir());
    EXPECT_EQ(cache, m_folder + "/pelmont/");
    EXPECT_TRUE(DirectoryExists(cache.c_str()));
    EXPECT_TRUE(OnWhiteList(g_pLoadWhitelist, cache));
    EXPECT_TRUE(OnWhiteList(g_pSaveWhitelist, cache));

    setenv("XDG_CACHE_HOME", "/elsewhere", 1);
    EXPECT_EQ(Take(File_CacheDir()), cache) << "kept from the first use";

    // Unset and empty are different states, so a variable that was absent is removed, not set to
    // "".
    if (saved != nullptr)
        setenv("XDG_CACHE_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

TEST(Environment, Variables)
{
    unsetenv("PELMONT_TEST_UNSET");
    setenv("PELMONT_TEST_EMPTY", "", 1);
    setenv("PELMONT_TEST_VALUE", "a value", 1);
    // An unset variable gives null, while one set to nothing gives an empty string that must be
    // freed.
    EXPECT_EQ(EnvironmentGetVariable("PELMONT_TEST_UNSET"), nullptr);
    EXPECT_EQ(Take(EnvironmentGetVariable("PELMONT_TEST_EMPTY")), "");
    EXPECT_EQ(Take(EnvironmentGetVariable("PELMONT_TEST_VALUE")), "a value");
    EXPECT_EQ(EnvironmentGetVariable(nullptr), nullptr);
    unsetenv("PELMONT_TEST_EMPTY");
    unsetenv("PELMONT_TEST_VALUE");
    EXPECT_FALSE(File_ShellExecute("readme.txt", "", ""));
}
