// The platform's built-in rows: the OS, display, GUI, device-mouse, URL, cloud and
// application-surface built-ins, the stubs that let games written for consoles, phones
// and Windows tiles load here, and the per-step OS pause event.
//
// Relies on the input state (input/io_state.h), the OS queries (os_query_builtins.h), the room
// pass's GUI globals (runner/room_draw.h), the load/save layer for url_open's files and
// the data-structure maps of the cloud callback.
#pragma once

#include <cstdint>
#include <string>

class CInstance;
struct RValue;
struct HTTP_REQ_CONTEXT;

// ---------------------------------------------------------------- registration
// The platform rows in their fixed order, then the language constructs' internal
// built-ins (InitJavaScriptFunctions) last.
void InitQuenforFunctions();
// The Windows 8 and UWP rows; registered directly after InitQuenforFunctions.
void InitMetroFunctions();

// ---------------------------------------------------------------- stubs
void F_Platform_Function_Not_Supported(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StubFuncString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Quenfor_Win8_NULL(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Quenfor_WinUWP_NULL(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---------------------------------------------------------------- OS pause event
extern bool g_OSPauseEventRaised;                 // set when the window loses the keyboard; taken by the next step
extern bool g_OSPauseEvent;                       // true for the one step after a raised pause
// For native modules: a plain name, exported by the executable
// (src/platform/CMakeLists.txt), so a module may raise the pause by name.
extern "C" void RaiseOSPauseEvent();
// Empty on this platform.
void QFLockOrientation(bool lock);
void QFPowersaveEnable(bool enable);
void RestrictOrientation(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
void LeaveRating(const char* a, const char* b, const char* c, const char* d);
int AdDisplayWidth(int index);
int AdDisplayHeight(int index);
// This platform's sides of the per-step update and the shut-down: nothing to do here.
void UpdateQuenforFunctionsM();
void QuitQuenforFunctionsM();
// UpdateQuenforFunctions (once per step) and QuitQuenforFunctions are declared in shell.h;
// the runner reaches them through ShellHooks (core/shell_hooks.h).

// ---------------------------------------------------------------- URLs
// Where url_open hands its URL; the desktop's opener by default. Tests replace it.
extern bool (*g_pOpenURL)(const char* url);
int OpenURL(const char* text);
// Compares at most n characters without regard to ASCII case, as strncasecmp.
int qf_strnicmp(const char* a, const char* b, size_t n);

// ---------------------------------------------------------------- cloud
// The cloud requests' completion callback: a map of the request's outcome in *mapId;
// returns the cloud event number. Nothing here queues cloud requests.
int CloudFuncAsync(HTTP_REQ_CONTEXT* request, void* data, int* mapId);
constexpr int kCloudAsyncEvent = 67;
