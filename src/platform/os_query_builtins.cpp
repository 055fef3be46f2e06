// The OS query built-ins (see os_query_builtins.h).
#include "platform/os_query_builtins.h"

#include <epoxy/gl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "script/builtin_args.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/ds_builtins.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "net/sockets.h"
#include "platform/gl_view.h"
#include "platform/os/os_queries.h"
#include "platform/shell.h"
#include "runner/game_header.h"
#include "script/code_error.h"

void F_Quenfor_GetLanguage(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    QFCreateString(&result, GetLanguageString());
}

void F_Quenfor_GetRegion(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    QFCreateString(&result, GetRegionString());
}

void F_Quenfor_GetConfig(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    QFCreateString(&result, g_pQuenforConfig != nullptr ? g_pQuenforConfig : "Default");
}

void F_Quenfor_OsGetInfo(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const int id = Os_Get_Info();
    {
        DS_AutoMutex lock;
        if (GetDsMap(id) != nullptr) {
            const std::string udid = GetUDID();
            if (udid != kNoDeviceId) AddToDsMap(id, "udid", udid.substr(0, 2047).c_str());
            AddToDsMap(id, "is64bit", 1.0);
        }
    }
    DSSetHandle(result, REF_DS_MAP_TYPE, id);
}

void F_Quenfor_GetDPIX(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, GetDPIX()); }

void F_Quenfor_GetDPIY(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, GetDPIY()); }

void F_Quenfor_IsNetworkConnected(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int mode = argc > 0 ? QFGetInt32(args, 0) : 1;
    if (mode < 0 || mode > 3) {
        QFError("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", mode);
        SetBoolResult(result, false);
        return;
    }
    // The socket layer's state queries, each the same reachability test on this platform.
    int state = 0;
    if (mode == 1) state = qfSocket::RequestNetworkConnectionSync();
    else if (mode == 0) state = qfSocket::GetNetworkConnectionState();
    else state = qfSocket::RequestNetworkConnection(mode == 2);
    SetBoolResult(result, state == 2);
}

// ---------------------------------------------------------------- the machine description

namespace {

// The kernel's CPU table: the first model name, and the cores as (package, core) pairs.
struct CpuTable {
    std::string brand;
    int physical = 0;
};

CpuTable ReadCpuTable()
{
    CpuTable t;
    std::ifstream in("/proc/cpuinfo");
    std::set<std::pair<std::string, std::string>> cores;
    std::string line, package;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
        if (key == "model name" && t.brand.empty()) t.brand = value.substr(0, 255);
        else if (key == "physical id") package = value;
        else if (key == "core id") cores.insert({package, value});
    }
    t.physical = int(cores.size());
    return t;
}

void Failed(const char* query)
{
    const std::string what = std::string("GetOSSpecificJSON:: ") + query;
    std::perror(what.c_str());
}

}  // namespace

char* GetOSSpecificJSON()
{
    QFStrBuilderQF b;
    b.data = static_cast<char*>(std::malloc(1));
    b.data[0] = '\0';
    b.capacity = 1;
    b.AddFormat("\"bID\":\"%s\",", g_pBundleID);
    b.AddFormat("\"bVer\":\"%s\",", g_pBundleVersion);
    const CpuTable cpu = ReadCpuTable();
    if (cpu.brand.empty()) Failed("machdep.cpu.brand_string");
    b.AddFormat("\"cpu\":\"%s\",", cpu.brand.c_str());
    const long logical = sysconf(_SC_NPROCESSORS_ONLN);
    if (cpu.physical == 0) Failed("hw.physicalcpu");
    if (logical < 0) Failed("hw.logicalcpu");
    b.AddFormat("\"cpuN\":\"%d,%d\",", cpu.physical, int(logical));
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages < 0 || pageSize < 0) Failed("hw.memsize");
    const unsigned long long memory = pages > 0 && pageSize > 0 ? (unsigned long long)pages * (unsigned long long)pageSize : 0;
    b.AddFormat("\"phyM\":\"0x%016llx\",", memory);
    utsname names{};
    if (uname(&names) != 0) Failed("hw.machine");
    b.AddFormat("\"w64\":\"%s\",", names.machine);
    if (char* monitors = GetMonitorInfo()) {
        if (monitors[0] != '\0') b.AddFormat("\"mon\":\"%s\",", monitors);
        std::free(monitors);
    }
    if (GLView_ContextCreated()) {
        const struct {
            const char* key;
            GLenum name;
        } strings[] = {{"glV", GL_VENDOR}, {"glR", GL_RENDERER}, {"glVer", GL_VERSION}};
        for (const auto& s : strings)
            if (const GLubyte* text = glGetString(s.name))
                b.AddFormat("\"%s\":\"%s\",", s.key, reinterpret_cast<const char*>(text));
    }
    char* text = strdup(b.data);
    std::free(b.data);
    return text;
}
