// The platform's built-in rows (see platform_functions.h): their registration order,
// the stubs, the OS pause event and the small display, GUI, device-mouse, URL, cloud
// and application-surface built-ins.
#include "platform/platform_functions.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/debug_mode.h"
#include "builtins/display_builtins.h"
#include "builtins/digests.h"
#include "builtins/interaction.h"
#include "builtins/screen_capture.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "core/shell_hooks.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "data/load_save.h"
#include "draw/surfaces.h"
#include "draw/window_views.h"
#include "platform/input/input_recording.h"
#include "platform/input/io_state.h"
#include "platform/input/virtual_keys.h"
#include "platform/main_window.h"
#include "platform/os/backend.h"
#include "platform/os/display_size.h"
#include "platform/os_query_builtins.h"
#include "platform/shell.h"
#include "platform/video.h"
#include "runner/command_line.h"
#include "runner/input_events.h"
#include "runner/room_draw.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/js_functions.h"
#include "script/registration_rows.h"
#include "script/vm_exec.h"

bool g_OSPauseEventRaised = false;
bool g_OSPauseEvent = false;
bool (*g_pOpenURL)(const char* url) = Backend::OpenURL;

// Power saving, orientations, ratings and ads are the system's business on a desktop.
void QFLockOrientation(bool) {}
void QFPowersaveEnable(bool) {}
void RestrictOrientation(bool, bool, bool, bool) {}
void LeaveRating(const char*, const char*, const char*, const char*) {}
int AdDisplayWidth(int) { return 0; }
int AdDisplayHeight(int) { return 0; }

namespace {

#include "platform/platform_stub_rows.inc"

// Nothing on this platform moves them: no tilt sensor, no on-screen keypad.
float g_AccelX = 0.0f, g_AccelY = 0.0f, g_AccelZ = 0.0f;
bool g_fKeypadOpen = false;

// The stubs' counts are known only as a range, 0 to 8, and a stub ignores its
// arguments: registered with a variable count, any count a game passes is taken.
constexpr int kAnyCount = -1;

void SetUndefinedResult(RValue& result)
{
    FREE_RValue(&result);
    SetUndefined(&result);
}

// ---------------------------------------------------------------- GUI size

void F_Quenfor_SetGUISize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> p(argc, args);
    g_GUI_Width = QFGetInt32(p.get(), 0);
    g_GUI_Height = QFGetInt32(p.get(), 1);
    g_GUI_Maximise = false;
    g_GUI_Xoffset = g_GUI_Yoffset = kGUIOffsetUnset;
    g_GUI_X_Scale = g_GUI_Y_Scale = 1.0f;
    if (g_InGUI_Zone) Calc_GUI_Scale();
    SetResultReal(result, 0.0);
}

void F_Quenfor_SetGUIMaximise(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    g_GUI_Maximise = true;
    g_GUI_Xoffset = g_GUI_Yoffset = kGUIOffsetUnset;
    g_GUI_X_Scale = g_GUI_Y_Scale = 1.0f;
    g_GUI_Width = g_GUI_Height = -1;
    if (argc == 2) {
        const float sx = QFGetFloat(args, 0), sy = QFGetFloat(args, 1);
        if (!(sx == -1.0f && sy == -1.0f)) {
            g_GUI_X_Scale = sx;
            g_GUI_Y_Scale = sy;
        }
    } else if (argc > 0) {
        g_GUI_X_Scale = QFGetFloat(args, 0);
        if (argc >= 3) {
            g_GUI_Y_Scale = QFGetFloat(args, 1);
            g_GUI_Xoffset = QFGetFloat(args, 2);
        }
        if (argc >= 4) g_GUI_Yoffset = QFGetFloat(args, 3);
    }
    if (g_InGUI_Zone) Calc_GUI_Scale();
}

double GUIExtent(int32_t requested, int32_t device, bool width, float scale)
{
    double w = requested;
    if (requested < 0) {
        if (g_GUI_Maximise || g_ApplicationSurface == kNoApplicationSurface) w = device;
        else w = width ? GR_Surface_Get_Width(g_ApplicationSurface) : GR_Surface_Get_Height(g_ApplicationSurface);
    }
    return std::trunc(w / (scale != 0.0f ? double(scale) : 1.0));
}

void F_Quenfor_GetGUIWidth(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, GUIExtent(g_GUI_Width, g_DeviceWidth, true, g_GUI_X_Scale));
}

void F_Quenfor_GetGUIHeight(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, GUIExtent(g_GUI_Height, g_DeviceHeight, false, g_GUI_Y_Scale));
}

// ---------------------------------------------------------------- device mouse

int32_t DeviceArg(int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    return QFGetInt32(p.get(), 0);
}

void F_Quenfor_MouseCheckButton(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<2> p(argc, args);
    F_CheckMouseButton_Common(result, self, other, QFGetInt32(p.get(), 1), QFGetInt32(p.get(), 0));
}

void F_Quenfor_MouseCheckButtonPressed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<2> p(argc, args);
    F_CheckMouseButtonPressed_Common(result, self, other, QFGetInt32(p.get(), 1), QFGetInt32(p.get(), 0));
}

void F_Quenfor_MouseCheckButtonReleased(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<2> p(argc, args);
    F_CheckMouseButtonReleased_Common(result, self, other, QFGetInt32(p.get(), 1), QFGetInt32(p.get(), 0));
}

void F_Quenfor_MouseX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, double(int32_t(GR_Window_Views_Mouse_Get_X(DeviceArg(argc, args)))));
}

void F_Quenfor_MouseY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, double(int32_t(GR_Window_Views_Mouse_Get_Y(DeviceArg(argc, args)))));
}

void F_Quenfor_MouseXRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, double(GetRawMouseX(DeviceArg(argc, args))));
}

void F_Quenfor_MouseYRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, double(GetRawMouseY(DeviceArg(argc, args))));
}

bool IsPointerDevice(int32_t device) { return device >= 0 && device < MAX_MOUSE_DEVICES; }

void F_MouseXToGUI(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t device = DeviceArg(argc, args);
    if (!IsPointerDevice(device)) return;
    SetResultReal(result, std::floor(mouse_x_to_gui(float(GetRawMouseX(device)), float(GetRawMouseY(device)))));
}

void F_MouseYToGUI(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t device = DeviceArg(argc, args);
    if (!IsPointerDevice(device)) return;
    SetResultReal(result, std::floor(mouse_y_to_gui(float(GetRawMouseX(device)), float(GetRawMouseY(device)))));
}

// ---------------------------------------------------------------- virtual keys

// The slot of a script's handle (slot + 1), or null after "Illegal virtual key handle".
SVirtualKeyDef* VirtualKeyOf(int argc, RValue* args)
{
    const int32_t handle = DeviceArg(argc, args);
    if (handle < 1 || handle > g_NumSoftwareKeys || g_pVirtualKeys == nullptr) {
        QFError("Illegal virtual key handle");
        return nullptr;
    }
    return &g_pVirtualKeys[handle - 1];
}

void F_IO_AddVirtualKey(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> p(argc, args);
    int32_t v[5];
    for (int i = 0; i < 5; ++i) v[i] = QFGetInt32(p.get(), i);
    SVirtualKeyDef* key = AllocateVirtualKey();
    if (key == nullptr) {
        SetResultReal(result, -1.0);
        return;
    }
    const int16_t index = key->index;
    *key = SVirtualKeyDef{};
    key->index = index;
    key->left = v[0];
    key->top = v[1];
    key->width = v[2];
    key->height = v[3];
    key->right = v[0] + v[2];
    key->bottom = v[1] + v[3];
    key->key = v[4];
    key->flags = VIRTUAL_KEY_ACTIVE;
    SetResultReal(result, double(index + 1));
}

void F_IO_DeleteVirtualKey(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (SVirtualKeyDef* key = VirtualKeyOf(argc, args)) FreeVirtualKey(key);
}

void F_IO_ShowVirtualKey(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (SVirtualKeyDef* key = VirtualKeyOf(argc, args)) key->flags |= VIRTUAL_KEY_VISIBLE;
}

void F_IO_HideVirtualKey(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (SVirtualKeyDef* key = VirtualKeyOf(argc, args)) key->flags &= uint16_t(~VIRTUAL_KEY_VISIBLE);
}

// ---------------------------------------------------------------- cloud

// Nothing completes cloud requests here: no request is queued, so no cloud event comes.
void Cloud_String_Save(const char*, const char*, int (*)(HTTP_REQ_CONTEXT*, void*, int*)) {}
void Cloud_Synchronise(int (*)(HTTP_REQ_CONTEXT*, void*, int*)) {}

// True when the two arguments may be taken; reports the error otherwise.
bool CloudArgsUsable(int argc, RValue* args)
{
    if (argc != 2) {
        QFError("Illegal argument count");
        return false;
    }
    if (args[0].Kind() != VALUE_STRING && args[1].Kind() != VALUE_STRING) {
        QFError("Illegal argument type");
        return false;
    }
    return true;
}

void F_Quenfor_CloudStringSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    if (!CloudArgsUsable(argc, args)) return;
    SetResultReal(result, double(HttpNextRequestId()));
    Cloud_String_Save(QFGetString(args, 0), QFGetString(args, 1), CloudFuncAsync);
}

void F_Quenfor_CloudFileSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    if (!CloudArgsUsable(argc, args)) return;
    const std::string name = QFGetString(args, 0);
    const std::string description = QFGetString(args, 1);
    char path[1024] = "";
    if (LoadSave::SaveFileExists(name.c_str())) LoadSave::_GetSaveFileName(path, sizeof path, name.c_str());
    else if (LoadSave::BundleFileExists(name.c_str())) LoadSave::_GetBundleFileName(path, sizeof path, name.c_str());
    else {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", name.c_str());
        return;
    }
    int size = 0;
    uint8_t* data = LoadSave::ReadSaveOrBundleFile(name.c_str(), &size);
    if (data == nullptr) {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", path);
        return;
    }
    SetResultReal(result, double(HttpNextRequestId()));
    Cloud_String_Save(reinterpret_cast<const char*>(data), description.c_str(), CloudFuncAsync);
    MemoryManager::Free(data);
}

void F_Quenfor_CloudSynchronise(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, double(HttpNextRequestId()));
    Cloud_Synchronise(CloudFuncAsync);
}

// ---------------------------------------------------------------- URLs

void F_Quenfor_OpenURL(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    if (argc != 1) {
        QFError("Illegal argument count");
        return;
    }
    if (args[0].Kind() != VALUE_STRING) {
        QFError("Illegal argument type");
        return;
    }
    OpenURL(QFGetString(args, 0));
}

// Only the URL is taken; the target and options mean nothing to the desktop's opener.
void F_Quenfor_OpenURL_ext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    F_Quenfor_OpenURL(result, self, other, argc > 0 ? 1 : 0, args);
}

void F_Quenfor_OpenURL_full(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    F_Quenfor_OpenURL(result, self, other, argc > 0 ? 1 : 0, args);
}

void F_Quenfor_GetDomain(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    QFCreateString(&result, "localhost");
}

// ---------------------------------------------------------------- OS, timer, device

void F_Quenfor_GetTimer(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, double(Timing_Time()));
}

void F_Quenfor_LeaveRating(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> p(argc, args);
    const std::string a = QFGetString(p.get(), 0), b = QFGetString(p.get(), 1), c = QFGetString(p.get(), 2);
    LeaveRating(a.c_str(), b.c_str(), c.c_str(), QFGetString(p.get(), 3));
}

void F_Quenfor_RequestPermission(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, 0.0); }
void F_Quenfor_CheckPermission(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, 0.0); }

void F_Quenfor_LockOrientation(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    SetResultReal(result, 0.0);
    if (QFGetInt32(p.get(), 0) > 0) {
        const int o = GetOrientation();
        RestrictOrientation(o == 0, o == 1, o == 2, o == 3);
    } else {
        RestrictOrientation(g_DefaultOrient_landscape != 0, g_DefaultOrient_portrait != 0,
                            g_DefaultOrient_landscapeFlipped != 0, g_DefaultOrient_portraitFlipped != 0);
    }
}

void F_Quenfor_SetLockOrientation(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> p(argc, args);
    SetResultReal(result, 0.0);
    const bool first = QFGetBool(p.get(), 0), second = QFGetBool(p.get(), 1);
    RestrictOrientation(first, second, false, false);
}

void F_CodeIsCompiled(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, 1.0); }

void F_Quenfor_GetTiltX(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, g_AccelX); }
void F_Quenfor_GetTiltY(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, g_AccelY); }
void F_Quenfor_GetTiltZ(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, g_AccelZ); }

void F_Quenfor_IsKeypadOpen(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_fKeypadOpen ? 1.0 : 0.0);
}

void F_Quenfor_OSPauseEvent(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_OSPauseEvent ? 1.0 : 0.0);
}

void F_Quenfor_OSHasFocus(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, F_WindowHasFocus() ? 1.0 : 0.0);
}

void F_Quenfor_PowersaveEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    QFPowersaveEnable(QFGetBool(p.get(), 0));
}

// ---------------------------------------------------------------- application surface

void F_TWSReleaseMode(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    const double flag = QFGetReal(p.get(), 0);
    if (!g_fDoWallpaper) SetDebugMode(flag < 0.5);
}

void F_AppSurfaceEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    const double flag = QFGetReal(p.get(), 0);
    if (g_AppSurfaceEnabled) {
        g_OldApplicationWidth = g_ApplicationWidth;
        g_OldApplicationHeight = g_ApplicationHeight;
    }
    g_AppSurfaceEnabled = flag > 0.5;
}

void F_AppSurfaceIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_AppSurfaceEnabled ? 1.0 : 0.0);
}

void F_TWSApplicationSurfaceDrawEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    g_Application_Surface_Autodraw = QFGetReal(p.get(), 0) > 0.5;
}

void F_TWSApplicationSurfaceIsDrawEnabled(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_Application_Surface_Autodraw ? 1.0 : 0.0);
}

void F_ApplicationGetPos(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    Get_FullScreenOffset(&left, &top, &right, &bottom);
    SetUndefinedResult(result);
    CreateArray(&result, 4, double(left), double(top), double(right), double(bottom));
}

// ---------------------------------------------------------------- registration

void AddAll(const char* const* names, size_t count, TRoutine routine)
{
    for (size_t i = 0; i < count; ++i) Function_Add(names[i], routine, kAnyCount, false);
}

template <size_t N>
void AddAll(const char* const (&names)[N], TRoutine routine)
{
    AddAll(names, N, routine);
}

void Add(const char* name, TRoutine routine, int count) { Function_Add(name, routine, count, false); }

}  // namespace

// ---------------------------------------------------------------- stubs

void F_Platform_Function_Not_Supported(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, -1.0);
}

void F_StubFuncString(RValue& result, CInstance*, CInstance*, int, RValue*) { QFCreateString(&result, ""); }

void F_Quenfor_Win8_NULL(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    dbg_csol->Output("Windows8 functionality not supported\n");
    SetResultReal(result, 0.0);
}

void F_Quenfor_WinUWP_NULL(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    dbg_csol->Output("Windows UWP functionality not supported\n");
    SetResultReal(result, 0.0);
}

// ---------------------------------------------------------------- OS pause event

void RaiseOSPauseEvent() { g_OSPauseEventRaised = true; }

void UpdateQuenforFunctionsM() {}

void UpdateQuenforFunctions()
{
    UpdateQuenforFunctionsM();
    if (g_OSPauseEventRaised) {
        dbg_csol->Output("Pause event has been registered for this frame\n");
        g_OSPauseEvent = true;
        g_OSPauseEventRaised = false;
    } else if (g_OSPauseEvent) {
        dbg_csol->Output("Pause event has been unregistered\n");
        g_OSPauseEvent = false;
    }
}

void QuitQuenforFunctionsM() {}

void QuitQuenforFunctions() { QuitQuenforFunctionsM(); }

namespace {

// Filled as the program starts, so that every program linking the platform's built-ins
// has the runner step them.
const bool g_platformShellHooksFilled =
    (g_ShellHooks.updateBuiltins = UpdateQuenforFunctions, g_ShellHooks.quitBuiltins = QuitQuenforFunctions, true);

}  // namespace

// ---------------------------------------------------------------- URLs

int qf_strnicmp(const char* a, const char* b, size_t n) { return strncasecmp(a, b, n); }

int OpenURL(const char* text)
{
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr || colon - text == 1) {
        // A file name: the save area's copy first, then the game's own.
        char path[1024] = "";
        if (LoadSave::SaveFileExists(text)) LoadSave::_GetSaveFileName(path, 1018, text);
        else if (LoadSave::BundleFileExists(text)) LoadSave::_GetBundleFileName(path, 1018, text);
        else {
            QFError("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                    "included file.");
            return 0;
        }
        if (path[0] != '\0') {
            // "file://" and the absolute path: the first folder must not read as a host.
            const std::string url = std::string("file://") + path;
            g_pOpenURL(url.c_str());
            return 0;
        }
    }
    if (qf_strnicmp(text, "file:/", 6) == 0 || qf_strnicmp(text, "javascript:", 11) == 0) {
        QFError("Requested URI protocol is not supported.");
        return 0;
    }
    g_pOpenURL(text);
    return 0;
}

// ---------------------------------------------------------------- cloud callback

int CloudFuncAsync(HTTP_REQ_CONTEXT* request, void* data, int* mapId)
{
    const char* bytes = static_cast<const char*>(data);
    const int length = request->m_received, expected = std::max(request->m_contentLength, 0);
    rel_csol->Output("CloudFuncAsync. nDownloadBufferSize: %d. nDownloadOffset: %d. Buffer: %s.\n", length, expected,
                     bytes != nullptr ? bytes : "");
    // The description is the first expected-length bytes, never more than arrived.
    const int split = std::min(expected, std::max(length, 0));
    const std::string description = bytes != nullptr ? std::string(bytes, size_t(split)) : "";
    const std::string text = bytes != nullptr && length > split ? std::string(bytes + split, size_t(length - split)) : "";
    // Keyed on the reply's status, not on how far the request has got.
    const int status = request->m_httpStatus;
    const bool failed = status < 0;
    const DsMapEntry entries[] = {
        {"id", double(request->m_id), nullptr},
        {"errorString", 0.0, failed ? text.c_str() : nullptr},
        {"resultString", 0.0, status == 0 ? text.c_str() : nullptr},
        {"status", double(status), nullptr},
        {"description", 0.0, failed ? nullptr : description.c_str()},
    };
    DS_AutoMutex lock;
    *mapId = CreateDsMap(5, entries);
    return kCloudAsyncEvent;
}

// ---------------------------------------------------------------- registration

void InitQuenforFunctions()
{
    Add("virtual_key_add", F_IO_AddVirtualKey, 5);
    Add("virtual_key_delete", F_IO_DeleteVirtualKey, 1);
    Add("virtual_key_show", F_IO_ShowVirtualKey, 1);
    Add("virtual_key_hide", F_IO_HideVirtualKey, 1);
    AddAll(kNotificationAndAchievementStubs, F_StubFuncReal);
    Add("cloud_file_save", F_Quenfor_CloudFileSave, 2);
    Add("cloud_string_save", F_Quenfor_CloudStringSave, 2);
    Add("cloud_synchronise", F_Quenfor_CloudSynchronise, 0);
    Add("url_open", F_Quenfor_OpenURL, 1);
    Add("url_open_ext", F_Quenfor_OpenURL_ext, 2);
    Add("url_open_full", F_Quenfor_OpenURL_full, 3);
    Add("url_get_domain", F_Quenfor_GetDomain, 1);
    AddAll(kClickableStubs, F_StubFuncReal);
    Add("shop_leave_rating", F_Quenfor_LeaveRating, 4);
    Add("get_timer", F_Quenfor_GetTimer, 0);
    Add("os_get_config", F_Quenfor_GetConfig, 0);
    Add("os_get_info", F_Quenfor_OsGetInfo, 0);
    Add("os_get_language", F_Quenfor_GetLanguage, 0);
    Add("os_get_region", F_Quenfor_GetRegion, 0);
    Add("os_request_permission", F_Quenfor_RequestPermission, 1);
    Add("os_check_permission", F_Quenfor_CheckPermission, 1);
    Add("code_is_compiled", F_CodeIsCompiled, 0);
    Add("display_get_dpi_x", F_Quenfor_GetDPIX, 0);
    Add("display_get_dpi_y", F_Quenfor_GetDPIY, 0);
    Add("display_set_gui_size", F_Quenfor_SetGUISize, 2);
    Add("display_get_gui_width", F_Quenfor_GetGUIWidth, 0);
    Add("display_get_gui_height", F_Quenfor_GetGUIHeight, 0);
    Add("display_set_gui_maximise", F_Quenfor_SetGUIMaximise, 2);
    Add("display_set_gui_maximize", F_Quenfor_SetGUIMaximise, 2);
    Add("Quenfor_IsKeypadOpen", F_Quenfor_IsKeypadOpen, 0);
    Add("achievement_login_status", F_StubFuncReal, kAnyCount);
    Add("device_mouse_check_button", F_Quenfor_MouseCheckButton, 2);
    Add("device_mouse_check_button_pressed", F_Quenfor_MouseCheckButtonPressed, 2);
    Add("device_mouse_check_button_released", F_Quenfor_MouseCheckButtonReleased, 2);
    Add("device_mouse_x", F_Quenfor_MouseX, 1);
    Add("device_mouse_y", F_Quenfor_MouseY, 1);
    Add("device_mouse_raw_x", F_Quenfor_MouseXRaw, 1);
    Add("device_mouse_raw_y", F_Quenfor_MouseYRaw, 1);
    Add("device_mouse_x_to_gui", F_MouseXToGUI, 1);
    Add("device_mouse_y_to_gui", F_MouseYToGUI, 1);
    Add("device_get_tilt_x", F_Quenfor_GetTiltX, 0);
    Add("device_get_tilt_y", F_Quenfor_GetTiltY, 0);
    Add("device_get_tilt_z", F_Quenfor_GetTiltZ, 0);
    Add("device_is_keypad_open", F_Quenfor_IsKeypadOpen, 0);
    Add("os_is_paused", F_Quenfor_OSPauseEvent, 0);
    Add("window_has_focus", F_Quenfor_OSHasFocus, 0);
    InitDigestFunctions();
    Add("os_is_network_connected", F_Quenfor_IsNetworkConnected, 0);
    Add("os_powersave_enable", F_Quenfor_PowersaveEnable, 1);
    Add("os_lock_orientation", F_Quenfor_LockOrientation, 1);
    Add("os_set_orientation_lock", F_Quenfor_SetLockOrientation, 2);
    AddAll(kAnalyticsAndTileStubs, F_StubFuncReal);
    Add("tws_release_mode", F_TWSReleaseMode, 1);
    Add("application_surface_draw_enable", F_TWSApplicationSurfaceDrawEnable, 1);
    Add("application_surface_is_draw_enabled", F_TWSApplicationSurfaceIsDrawEnabled, 0);
    Add("application_get_position", F_ApplicationGetPos, 0);
    Add("application_surface_enable", F_AppSurfaceEnable, 1);
    Add("application_surface_is_enabled", F_AppSurfaceIsEnabled, 0);
    Add("extension_stubfunc_string", F_StubFuncString, 0);
    Add("extension_stubfunc_real", F_StubFuncReal, kAnyCount);
    AddAll(kConsoleAndMatchmakingRows, F_Platform_Function_Not_Supported);
    AddAll(kMovieRecordingRows, F_Platform_Function_Not_Supported);
    Add("vlq_rewarded_ad", F_StubFuncReal, kAnyCount);
    Add("vlq_file_sync", F_StubFuncReal, kAnyCount);
    Add("vl_share", F_StubFuncReal, kAnyCount);
    Add("debug_input_record", F_debug_input_record, 1);
    Add("debug_input_save", F_debug_input_save, 1);
    Add("debug_input_playback", F_debug_input_playback, 1);
    AddAll(kPlayStationGamepadRows, F_Platform_Function_Not_Supported);
    InitVideoFunctions();
    AddAll(kSwitchRows, F_Platform_Function_Not_Supported);
    // The language constructs' internal built-ins ("@@NewTWSObject@@" ...) come last.
    InitJavaScriptFunctions();
}

void InitMetroFunctions()
{
    AddAll(kWindows8Rows, F_Quenfor_Win8_NULL);
    AddAll(kWindowsUWPRows, F_Quenfor_WinUWP_NULL);
}
