// The load/save layer: name mapping against os.path.normpath, the sandbox and its
// white lists, atomic writes (a full disk leaves the old file), and file handles.
#include <csignal>
#include <cstring>
#include <glob.h>
#include <sys/resource.h>
#include <unistd.h>

#include "data/buffer.h"
#include "files/files_support.h"
#include "support/suite_paths.h"

namespace {

#include "data/files_vectors.inc"

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    if (text.compare(0, from.size(), from) == 0) text = to + text.substr(from.size());
    return text;
}

std::string SaveName(const char* name)
{
    char path[2048];
    LoadSave::_GetSaveFileName(path, sizeof path, name);
    return path;
}

std::string BundleName(const char* name)
{
    char path[2048];
    LoadSave::_GetBundleFileName(path, sizeof path, name);
    return path;
}

class LoadSaveLayer : public FileAreas {};

}  // namespace

TEST_F(LoadSaveLayer, SaveMappingAgreesWithNormpath)
{
    const std::string w = m_game.substr(0, m_game.size() - 1);
    const std::string s = m_save.substr(0, m_save.size() - 1);
    for (const PathCase& c : kPathCases) {
        const std::string name = Replace(c.name, "/W/game", w);
        const std::string expected = c.save[0] != '\0' ? Replace(c.save, "/S/save", s) : std::string();
        EXPECT_EQ(SaveName(name.c_str()), expected) << c.name;
    }
    // Backslashes are separators before anything else, so they cannot climb out.
    EXPECT_EQ(SaveName("Saves\\Slot 1.dat"), m_save + "Saves/Slot 1.dat");
    EXPECT_EQ(SaveName("..\\..\\etc\\passwd"), "");
    EXPECT_EQ(SaveName((m_save + "inside.txt").c_str()), m_save + "inside.txt");
    // The working directory itself is the save area's root, not a name outside both.
    EXPECT_EQ(SaveName("."), m_save);
    EXPECT_EQ(SaveName(w.c_str()), m_save);
    EXPECT_EQ(SaveName(nullptr), "");
}

TEST_F(LoadSaveLayer, GameFileNamesAreLowerCasedWithUnderscores)
{
    EXPECT_EQ(BundleName("Saves/Slot 1.dat"), m_game + "saves/slot_1.dat");
    EXPECT_EQ(BundleName("Saves\\Slot 1.dat"), m_game + "saves/slot_1.dat");
    EXPECT_EQ(BundleName("../elsewhere.txt"), "");
    EXPECT_EQ(BundleName("/etc/passwd"), "");
    // Only ASCII letters are lowered in the mapped name; the search's second look
    // lowers every letter.
    EXPECT_EQ(BundleName("\xC3\x89T\xC3\x89 \xC3\x89t\xC3\xA9.PNG"), m_game + "\xC3\x89t\xC3\x89_\xC3\x89t\xC3\xA9.png");
    WriteAll(m_game + "\xC3\xA9t\xC3\xA9.png", "summer");
    WriteAll(m_game + "Mixed Case.txt", "exact");
    WriteAll(m_game + "mixed_case.txt", "stored");
    WriteAll(m_game + "other_file.txt", "lower");

    // Existence, reads and the path search try the exact name first and then lower
    // every letter: file names are case-sensitive here.
    struct Case {
        const char* name;
        bool exists;                              // BundleFileExists
        const char* read;                         // ReadBundleFile's bytes, null for none
        const char* found;                        // _TryGetBundleFilePath's path, null for none
    } cases[] = {
        {"Mixed Case.txt", true, "exact", "Mixed Case.txt"},
        {"MIXED CASE.TXT", true, "stored", "mixed_case.txt"},
        {"Other File.TXT", true, "lower", "other_file.txt"},
        {"\xC3\x89T\xC3\x89.PNG", true, "summer", "\xC3\xA9t\xC3\xA9.png"},
        {"\xC3\xA9t\xC3\xA9.png", true, "summer", "\xC3\xA9t\xC3\xA9.png"},
        {"absent.txt", false, nullptr, nullptr},
    };
    OutputCapture console;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadSave::BundleFileExists(c.name), c.exists);
        testing::internal::CaptureStderr();
        int size = 0;
        uint8_t* data = LoadSave::ReadBundleFile(c.name, &size);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(data != nullptr, c.read != nullptr);
        if (data != nullptr && c.read != nullptr) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(size)), c.read);
        }
        MemoryManager::Free(data);
        char path[2048];
        EXPECT_EQ(LoadSave::_TryGetBundleFilePath(c.name, path, sizeof path), c.found != nullptr);
        if (c.found != nullptr) {
            EXPECT_EQ(path, m_game + c.found);
        }
    }
    EXPECT_FALSE(LoadSave::SaveFileExists("Other File.TXT"));
}

TEST_F(LoadSaveLayer, TheSandboxRefusesPathsOutsideTheAreasUnlessListed)
{
    WriteAll(m_root + "/outside/secret.txt", "secret");
    const std::string secret = m_root + "/outside/secret.txt";
    EXPECT_FALSE(LoadSave::BundleFileExists(secret.c_str()));
    EXPECT_EQ(LoadSave::ReadBundleFile(secret.c_str(), nullptr), nullptr);
    EXPECT_EQ(LoadSave::ReadBundleFile("../outside/secret.txt", nullptr), nullptr)
        << "relative to the current folder only with the sandbox off";
    EXPECT_FALSE(LoadSave::WriteFile(secret.c_str(), "x", 1));
    EXPECT_EQ(ReadAll(secret), "secret");
    {
        // Run from the folder that holds the game files: its other files stay outside.
        char* before = GetCurrentDir();
        ASSERT_EQ(chdir(m_root.c_str()), 0);
        EXPECT_FALSE(LoadSave::BundleFileExists(secret.c_str()));
        EXPECT_FALSE(LoadSave::BundleFileExists("../outside/secret.txt"));
        WriteAll(m_game + "inside.txt", "in");
        EXPECT_TRUE(LoadSave::BundleFileExists((m_game + "inside.txt").c_str()));
        EXPECT_EQ(chdir(before), 0);
        MemoryManager::Free(before);
    }

    // A file entry admits that path in any case, but not a longer one.
    AddToWhiteList(&g_pLoadWhitelist, (m_root + "/OUTSIDE/Secret.TXT").c_str(), false);
    EXPECT_TRUE(LoadSave::BundleFileExists(secret.c_str()));
    EXPECT_FALSE(IsFilenameInWhiteList(g_pLoadWhitelist, (secret + ".bak").c_str()));
    // A folder entry admits every path below it, with the case as entered.
    AddToWhiteList(&g_pSaveWhitelist, (m_root + "/outside/").c_str(), true);
    EXPECT_TRUE(IsDirectoryInWhitelist(g_pSaveWhitelist, (m_root + "/outside/deep/x").c_str()));
    EXPECT_FALSE(IsDirectoryInWhitelist(g_pSaveWhitelist, (m_root + "/OUTSIDE/deep/x").c_str()));
    EXPECT_TRUE(LoadSave::WriteFile((m_root + "/outside/new.txt").c_str(), "ok", 2));
    EXPECT_EQ(ReadAll(m_root + "/outside/new.txt"), "ok");

    option_disablesandbox = true;
    EXPECT_EQ(SaveName("/etc/passwd"), "/etc/passwd");
    EXPECT_EQ(BundleName("/etc/passwd"), "/etc/passwd");
}

// A file that cannot be read is reported through the system's error printer, with
// its path, and named on the debug console.
TEST_F(LoadSaveLayer, AReadThatFailsIsReportedWithItsPath)
{
    OutputCapture console;
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadSave::ReadSaveFile("absent.dat", nullptr), nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "_ReadFile : " + m_save + "absent.dat : No such file or directory\n");
    EXPECT_NE(OutputCapture::Text().find("filename is " + m_save + "absent.dat\n"), std::string::npos);
}

// A folder is not read as a file: the read fails with its path, as a missing file does.
TEST_F(LoadSaveLayer, AFolderIsNotReadAsAFile)
{
    ASSERT_TRUE(ForceDirectories((m_save + "folder.dat").c_str()));
    OutputCapture console;
    testing::internal::CaptureStderr();
    int size = -1;
    EXPECT_EQ(LoadSave::ReadSaveFile("folder.dat", &size), nullptr);
    EXPECT_EQ(size, 0);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "_ReadFile : " + m_save + "folder.dat : Is a directory\n");
    EXPECT_NE(OutputCapture::Text().find("filename is " + m_save + "folder.dat\n"), std::string::npos);
    EXPECT_TRUE(LoadSave::SaveFileExists("folder.dat")) << "a folder still counts as existing";
}

// A file longer than an int can count is refused before anything is allocated (a
// sparse file: no bytes are written).
TEST_F(LoadSaveLayer, AFileTooLongForAnIntIsNotRead)
{
    const std::string path = m_save + "huge.dat";
    WriteAll(path, "");
    ASSERT_EQ(truncate(path.c_str(), off_t(INT32_MAX)), 0);
    OutputCapture console;
    testing::internal::CaptureStderr();
    int size = -1;
    EXPECT_EQ(LoadSave::ReadSaveFile("huge.dat", &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "_ReadFile : " + path + " : File too large\n");
    EXPECT_NE(OutputCapture::Text().find("filename is " + path + "\n"), std::string::npos);
    std::remove(path.c_str());
}

// A write that cannot happen reports "_WriteFile" through the system's error printer
// and answers false; nothing goes to the debug console.
TEST_F(LoadSaveLayer, AWriteThatCannotHappenIsReportedAsWriteFile)
{
    const std::string folder = m_save + "taken";
    ASSERT_TRUE(ForceDirectories(folder.c_str()));
    struct Case {
        const char* name;
        const void* data;
        int length;
        const char* printed;
    } cases[] = {
        {"/outside/the/areas.txt", "x", 1, "_WriteFile: No such file or directory\n"},
        {"fine.txt", nullptr, 4, "_WriteFile: Invalid argument\n"},
        {"fine.txt", "x", -1, "_WriteFile: Invalid argument\n"},
        {"taken", "x", 1, "_WriteFile: Is a directory\n"},  // the bytes cannot replace a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputCapture console;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadSave::WriteFile(c.name, c.data, c.length));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
        EXPECT_EQ(OutputCapture::Text(), "");
    }
    EXPECT_FALSE(Exists(m_save + "fine.txt"));
}

// A handle reads through the game files first and the save area second, each read
// reporting its miss: a file of neither area is reported twice.
TEST_F(LoadSaveLayer, OpeningAFileOfNeitherAreaReportsBothReads)
{
    OutputCapture console;
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadSave::fopen("nowhere.txt", "r"), nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("_ReadFile : " + m_save + "nowhere.txt"), std::string::npos) << printed;
    const std::string text = OutputCapture::Text();
    const size_t first = text.find("filename is ");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("filename is " + m_save + "nowhere.txt\n"), std::string::npos) << text;
    EXPECT_NE(text.find("filename is ", first + 1), std::string::npos) << text;
}

// The archive is expanded into the folder; the paths of the first count entries are
// recorded stride bytes apart, and the result is the archive's entry count.
TEST_F(LoadSaveLayer, ExpandingAnArchiveRecordsTheFirstEntries)
{
    const std::string archive = m_save + "plain.zip", folder = m_save + "out";
    WriteAll(archive, ReadAll(std::string(TW_TEST_DATA) + "/zip/plain.zip"));
    char names[3][64];
    std::memset(names, 'x', sizeof names);
    names[2][63] = '\0';
    EXPECT_EQ(LoadSave::_ExpandCompressedFile(folder.c_str(), archive.c_str(), names[0], 64, 2), 7);
    EXPECT_EQ(std::string(names[0]), folder + "/readme.txt");
    EXPECT_EQ(std::string(names[1]), folder + "/stored.bin");
    EXPECT_EQ(names[2][0], 'x') << "past the count nothing is written";
    EXPECT_EQ(ReadAll(folder + "/readme.txt"), "hello from zipfile\n");
}

// The library's areas stand in as XDG's folders; the save prefix is the application
// support area's, and each area's folder is made when it is asked for.
TEST_F(LoadSaveLayer, LibraryAreasAreXdgFoldersMadeOnDemand)
{
    EXPECT_EQ(appLibraryPath("Application Support") + "/", std::string(sysGetSavePrePend()));
    EXPECT_EQ(appLibraryPath("Application Support") + "/", m_save);
    const char* oldCache = getenv("XDG_CACHE_HOME");
    const std::string keep = oldCache != nullptr ? oldCache : "";
    setenv("XDG_CACHE_HOME", (m_root + "/cache").c_str(), 1);
    const std::string caches = appLibraryPath("Caches");
    if (oldCache != nullptr) setenv("XDG_CACHE_HOME", keep.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(caches, m_root + "/cache/pelmont");
    EXPECT_TRUE(Exists(caches));
}

TEST_F(LoadSaveLayer, WritesReplaceTheFileWhole)
{
    ASSERT_TRUE(LoadSave::WriteFile("deep/folder/save.dat", "first", 5));
    EXPECT_EQ(ReadAll(m_save + "deep/folder/save.dat"), "first");
    ASSERT_TRUE(LoadSave::WriteFile("deep/folder/save.dat", "2nd", 3));
    EXPECT_EQ(ReadAll(m_save + "deep/folder/save.dat"), "2nd");
    EXPECT_TRUE(LoadSave::RemoveSaveFile("deep/folder/save.dat"));
    EXPECT_FALSE(Exists(m_save + "deep/folder/save.dat"));
}

TEST_F(LoadSaveLayer, AFullDiskLeavesThePreviousFileInPlace)
{
    OutputCapture console;
    const std::string good(1000, 'g');
    ASSERT_TRUE(LoadSave::WriteFile("slot.sav", good.data(), int(good.size())));

    // A file-size limit stands in for a full disk: the write fails part way.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(100000, 'b');
    testing::internal::CaptureStderr();
    const bool wrote = LoadSave::WriteFile("slot.sav", big.data(), int(big.size()));
    const std::string printed = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(wrote) << "the failure is reported";
    EXPECT_EQ(ReadAll(m_save + "slot.sav"), good) << "the old file is untouched";
    EXPECT_EQ(printed.rfind("_WriteFile: ", 0), 0u) << printed;
    // No temporary file is left beside it.
    glob_t g{};
    EXPECT_NE(glob((m_save + "slot.sav.tmp*").c_str(), 0, nullptr, &g), 0);
    globfree(&g);
}

TEST_F(LoadSaveLayer, HandlesHoldTheWholeFileInMemory)
{
    EXPECT_EQ(LoadSave::fopen((m_save + "missing.txt").c_str(), "r"), nullptr);

    _QFFILE* w = LoadSave::fopen((m_save + "out.txt").c_str(), "w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(LoadSave::fputs(w, "a\nb\r\nc"), 7);
    EXPECT_EQ(LoadSave::fputs(w, ""), 0);
    EXPECT_FALSE(Exists(m_save + "out.txt")) << "nothing reaches the disk before the close";
    EXPECT_TRUE(LoadSave::fclose(w));
    EXPECT_EQ(ReadAll(m_save + "out.txt"), "a\r\nb\r\nc");

    WriteAll(m_save + "bom.txt", "\xEF\xBB\xBFhi\xFF");
    _QFFILE* t = LoadSave::fopen((m_save + "bom.txt").c_str(), "rt");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(LoadSave::ftell(t), 3);
    EXPECT_EQ(LoadSave::fgetc(t), 'h');
    EXPECT_EQ(LoadSave::fgetc(t), 'i');
    EXPECT_FALSE(LoadSave::qffeof(t));
    EXPECT_EQ(LoadSave::fgetc(t), 0xFF) << "0xFF is a byte, not the end";
    EXPECT_TRUE(LoadSave::qffeof(t));
    EXPECT_EQ(LoadSave::fgetc(t), -1);
    EXPECT_FALSE(LoadSave::fclose(t)) << "read-only handles save nothing";
    _QFFILE* b = LoadSave::fopen((m_save + "bom.txt").c_str(), "rb");
    EXPECT_EQ(LoadSave::ftell(b), 0);
    LoadSave::fclose(b);

    WriteAll(m_save + "nums.txt", "  12.5e1 \n-3x 0x10");
    _QFFILE* n = LoadSave::fopen((m_save + "nums.txt").c_str(), "r");
    double v = 0;
    LoadSave::freadreal(n, &v);
    EXPECT_EQ(v, 125.0);
    LoadSave::freadreal(n, &v);
    EXPECT_EQ(v, -3.0);
    LoadSave::freadreal(n, &v);
    EXPECT_EQ(v, 0.0) << "x is no number";
    EXPECT_EQ(LoadSave::fgetc(n), 'x');
    LoadSave::freadreal(n, &v);
    EXPECT_EQ(v, 16.0);
    EXPECT_TRUE(LoadSave::qffeof(n));
    LoadSave::fclose(n);
    // A number of any length is read whole.
    WriteAll(m_save + "long.txt", std::string(600, '0') + "1.5 7 0." + std::string(600, '0') + "25");
    _QFFILE* l = LoadSave::fopen((m_save + "long.txt").c_str(), "r");
    for (double want : {1.5, 7.0, 0.0}) {
        LoadSave::freadreal(l, &v);
        EXPECT_EQ(v, want);
    }
    EXPECT_TRUE(LoadSave::qffeof(l));
    LoadSave::fclose(l);

    // A handle read where it was written ends there, and reads back what it wrote.
    _QFFILE* rw = LoadSave::fopen((m_save + "rw.txt").c_str(), "w+");
    ASSERT_NE(rw, nullptr);
    LoadSave::fputs(rw, "abc");
    LoadSave::fputs(rw, "d");
    EXPECT_TRUE(LoadSave::qffeof(rw));
    EXPECT_EQ(LoadSave::fgetc(rw), -1);
    EXPECT_TRUE(LoadSave::qffeoln(rw));
    LoadSave::fseek(rw, 2, 0);
    EXPECT_EQ(LoadSave::fgetc(rw), 'c');
    EXPECT_EQ(LoadSave::fgetc(rw), 'd');
    EXPECT_TRUE(LoadSave::qffeof(rw));
    LoadSave::fclose(rw);

    _QFFILE* a = LoadSave::fopen((m_save + "out.txt").c_str(), "a+");
    EXPECT_EQ(LoadSave::ftell(a), 7);
    LoadSave::fputs(a, "!");
    EXPECT_TRUE(LoadSave::fclose(a));
    EXPECT_EQ(ReadAll(m_save + "out.txt"), "a\r\nb\r\nc!");
}
