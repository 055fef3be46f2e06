// The OS query built-ins over the system's answers (os/os_queries.h): language,
// region, configuration, the OS information map, dots per inch and reachability.
#pragma once

class CInstance;
struct RValue;

// Rows in platform_functions.cpp.
void F_Quenfor_GetLanguage(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Quenfor_GetRegion(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Quenfor_GetConfig(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Quenfor_OsGetInfo(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Quenfor_GetDPIX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Quenfor_GetDPIY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Quenfor_IsNetworkConnected(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The machine description for diagnostics: JSON members, each followed by a comma
// ("bID", "bVer", "cpu", "cpuN", "phyM", "w64", "mon", "glV", "glR", "glVer"), as heap
// text (free with free). A failed query is said on standard error and its member kept.
char* GetOSSpecificJSON();
