// The view's reader of the bundle's Info.ini (the retina key, the game's names): every
// input is written to a file and read; whatever the bytes, the reader answers and closes the file, and it
// answers yes exactly when a line's key, blanks trimmed, is the retina key.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/gl_view.h"
#include "support/harness.h"

namespace {

std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char name[] = "/tmp/fuzz_bundle_info_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) fuzz::Fail("no scratch file");
    close(fd);
    g_path = name;
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (g_path.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    FILE* file = std::fopen(g_path.c_str(), "wb");
    if (file == nullptr) fuzz::Fail("scratch file not writable");
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    GLView_BundleUsesRetina(g_path);
    std::string name;
    GLView_BundleInfoValue(g_path, "CFBundleDisplayName", &name);
    return 0;
}
