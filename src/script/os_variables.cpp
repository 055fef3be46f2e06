// The system's built-in variables. The system reports itself as the platform it
// stands in for (os_type 1), with no device kind and no browser.
#include "script/os_variables.h"

#include "core/rvalue.h"
#include "platform/os/display_size.h"
#include "platform/os/os_queries.h"
#include "script/variable_builtin.h"

namespace {

// Held as a double because scripts receive it as a real, like the other values these getters give.
constexpr double OS_BROWSER_NOT_A_BROWSER = -1.0;

bool GET_Quenfor_GetPlatform(CInstance*, int, RValue* value)
{
    SetReal(value, Quenfor_GetPlatform_DoWork());
    return true;
}

bool GET_Quenfor_GetDevice(CInstance*, int, RValue* value)
{
    SetReal(value, GetDeviceM());
    return true;
}

bool GET_Quenfor_GetOSVersion(CInstance*, int, RValue* value)
{
    // The static is initialised on the first read only, so GetVersionM runs once and later reads
    // reuse its answer for the rest of the run.
    static const double version = GetVersionM();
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
    // Taken from the global at each read, so a changed display width shows at the next one, unlike
    // the version kept above.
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
    // Each row pairs a script name with its getter; the null in the setter's place is what keeps
    // the name read-only.
    Variable_BuiltIn_Add("os_type", GET_Quenfor_GetPlatform, nullptr, false);
    Variable_BuiltIn_Add("os_device", GET_Quenfor_GetDevice, nullptr, false);
    Variable_BuiltIn_Add("os_version", GET_Quenfor_GetOSVersion, nullptr, false);
    Variable_BuiltIn_Add("os_browser", GET_Quenfor_GetOSBrowser, nullptr, false);
    Variable_BuiltIn_Add("browser_width", GET_Quenfor_GetBrowserWidth, nullptr, false);
    Variable_BuiltIn_Add("browser_height", GET_Quenfor_GetBrowserHeight, nullptr, false);
}
