// The rollback log written to a file in a test's own folder: the log reads its settings
// once per process, so a test that needs it on runs its case in a child (a death test
// in the threadsafe style, which runs the test again from its start in a new process).
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace rollback_log_file {

// An empty folder of the given name under the test's temporary folder; the name is
// fixed, so that the child finds the same folder.
inline std::string LogFolder(const char* name)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const std::string dir = testing::TempDir() + name;
    std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir;
}

// The text of the one log file in the folder; empty unless there is exactly one.
inline std::string OnlyLogFile(const std::string& dir)
{
    std::string found;
    int count = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.rfind("log-", 0) == 0) {
                found = dir + "/" + name;
                ++count;
            }
        }
        closedir(d);
    }
    if (count != 1) return "";
    std::ifstream in(found);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace rollback_log_file
