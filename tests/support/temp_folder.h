// A new folder under /tmp that is removed, with everything in it, when the test
// process ends, so repeated runs leave nothing behind. A child that runs the test
// binary again (a death test) inherits the folder through the environment instead of
// making one it could not clean up.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <stdlib.h>

inline std::string ProcessTempFolder(const std::string& prefix)
{
    static std::mutex lock;
    static std::vector<std::string> made;
    const std::string inherited = "TW_TEST_TMP_" + prefix;
    if (const char* dir = getenv(inherited.c_str()); dir != nullptr && std::filesystem::is_directory(dir))
        return dir;
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "/tmp";
    std::lock_guard<std::mutex> hold(lock);
    if (made.empty())
        std::atexit([] {
            std::error_code ignored;
            for (const std::string& dir : made) std::filesystem::remove_all(dir, ignored);
        });
    made.push_back(pattern);
    setenv(inherited.c_str(), pattern.c_str(), 1);
    return pattern;
}
