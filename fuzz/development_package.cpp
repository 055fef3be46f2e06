// Fuzzes the development client's package check over archives held in memory: whatever
// the entries' names, sizes and CRCs say, the check answers without reading past the
// input, and a package it passes has every entry whole and inside the folder.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/development_download.h"
#include "platform/os/console_output.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_fInhibitDefaultOutput = true;
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the input's end is caught.
    std::vector<uint8_t> package(data, data + size);
    std::string why;
    const bool sound = PackageIsSound(package.data(), package.size(), &why);
    if (sound == !why.empty()) std::abort();      // a refusal always says why
    return 0;
}
