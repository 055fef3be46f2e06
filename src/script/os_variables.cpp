// The system's built-in variables. The system reports itself as the platform it
// stands in for (os_type 1), with no device kind and no browser.
#include "script/os_variables.h"

#include <cstdio>
#include <sys/utsname.h>

#include "core/rvalue.h"
#include "platform/os/display_size.h"
#include "script/variable_builtin.h"

namespace {

constexpr double OS_TYPE_THIS_PLATFORM = 1.0;
constexpr double OS_DEVICE_NONE = -1.0;
constexpr double OS_BROWSER_NOT_A_BROWSER = -1.0;

// The running kernel's version packed as major * 16777216 + minor * 4096 + patch;
// 0 when it cannot be read.
double PackedOSVersion()
{
    utsname name;
    if (uname(&name) != 0) return 0.0;
    unsigned major = 0, minor = 0, patch = 0;
    if (std::sscanf(name.release, "%u.%u.%u", &major, &minor, &patch) < 1) return 0.0;
    return double(major) * 16777216.0 + double(minor & 0xFFF) * 4096.0 + double(patch & 0xFFF);
}

bool GET_Quenfor_GetPlatform(CInstance*, int, RValue* value)
{
    SetReal(value, OS_TYPE_THIS_PLATFORM);
    return true;
}

bool GET_Quenfor_GetDevice(CInstance*, int, RValue* value)
{
    SetReal(value, OS_DEVICE_NONE);
    return true;
}

bool GET_Quenfor_GetOSVersion(CInstance*, int, RValue* value)
{
    static const double version = PackedOSVersion();
    SetReal(value, version);
    return true;
}

bool GET_Quenfor_GetOSBrowser(CInstance*, int, RValue* value)
{
    SetReal(value, OS_BROWSER_NOT_A_BROWSER);
    return true;
}

bool GET_Quenfor_GetBrowserWidth(CInstance*, int, RValue* value)
{
    SetReal(value, double(g_DeviceWidth));
    return true;
}

bool GET_Quenfor_GetBrowserHeight(CInstance*, int, RValue* value)
{
    SetReal(value, double(g_DeviceHeight));
    return true;
}

}  // namespace

void InitQuenforBuiltInVariables()
{
    Variable_BuiltIn_Add("os_type", GET_Quenfor_GetPlatform, nullptr, false);
    Variable_BuiltIn_Add("os_device", GET_Quenfor_GetDevice, nullptr, false);
    Variable_BuiltIn_Add("os_version", GET_Quenfor_GetOSVersion, nullptr, false);
    Variable_BuiltIn_Add("os_browser", GET_Quenfor_GetOSBrowser, nullptr, false);
    Variable_BuiltIn_Add("browser_width", GET_Quenfor_GetBrowserWidth, nullptr, false);
    Variable_BuiltIn_Add("browser_height", GET_Quenfor_GetBrowserHeight, nullptr, false);
}
