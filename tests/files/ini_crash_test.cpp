// A process killed while it writes an INI file: between the temporary file's write and
// its rename over the old file. The old file must be left whole and the next write must
// still succeed. The kill comes from a rename of this test's own, which stands in front
// of the C library's for the whole test program and forwards unless a child asks it to
// kill itself.
#include <dlfcn.h>
#include <glob.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "data/ini_file.h"
#include "files/files_support.h"

namespace {

bool g_killAtRename = false;                      // set only in a forked child

class IniCrash : public FileAreas {};

std::string Settings(int n)
{
    IniFile ini;
    for (int i = 0; i < n; ++i) ini.SetKey("stats", ("k" + std::to_string(i)).c_str(), std::to_string(i * 7).c_str());
    return ini.WriteIniFile(true);
}

}  // namespace

extern "C" int rename(const char* from, const char* to)
{
    if (g_killAtRename) raise(SIGKILL);
    using Rename = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    return next(from, to);
}

TEST_F(IniCrash, AKillBeforeTheRenameLeavesTheOldFileWhole)
{
    {
        IniFile first("pelmont.ini", false, false);
        for (int i = 0; i < 3; ++i)
            first.SetKey("stats", ("k" + std::to_string(i)).c_str(), std::to_string(i * 7).c_str());
        first.WriteIniFile(true);
        ASSERT_FALSE(first.LastWriteFailed());
    }
    const std::string old = ReadAll(m_save + "pelmont.ini");
    ASSERT_EQ(old, Settings(3));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        IniFile ini("pelmont.ini", true, false);
        for (int i = 0; i < 400; ++i) ini.SetKey("stats", ("k" + std::to_string(i)).c_str(), std::to_string(i * 7).c_str());
        g_killAtRename = true;
        ini.WriteIniFile(true);
        _exit(0);                                 // not reached: the rename kills
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed at the rename";

    EXPECT_EQ(ReadAll(m_save + "pelmont.ini"), old) << "the old file is whole";
    // The killed write's whole new text lies in its temporary file, beside the old one.
    glob_t g{};
    ASSERT_EQ(glob((m_save + "pelmont.ini.tmp*").c_str(), 0, nullptr, &g), 0);
    EXPECT_EQ(ReadAll(g.gl_pathv[0]), Settings(400));
    globfree(&g);

    IniFile again("pelmont.ini", true, false);
    EXPECT_STREQ(again.ReadString("stats", "k2", ""), "14");
    again.SetKey("stats", "k3", "21");
    again.WriteIniFile(true);
    EXPECT_FALSE(again.LastWriteFailed());
    EXPECT_EQ(ReadAll(m_save + "pelmont.ini"), Settings(4));
}
