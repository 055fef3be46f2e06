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
