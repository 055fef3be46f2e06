// The OS query built-ins (see os_query_builtins.h).
#include "platform/os_query_builtins.h"

#include <string>

#include "script/builtin_args.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/ds_builtins.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "net/sockets.h"
#include "platform/gl_view.h"
#include "platform/os/os_queries.h"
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
    QFCreateString(&result, g_pGameConfigName != nullptr ? g_pGameConfigName : "Default");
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
