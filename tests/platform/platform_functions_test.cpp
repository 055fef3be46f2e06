// The platform's built-in rows: their registration order against the listing in
// tests/data/platform/platform_rows.txt, what the stubs answer, the OS pause event, the
// GUI size and the conversions between window pixels and GUI units, the device mouse,
// virtual keys, url_open's rules, the cloud built-ins and the OS queries.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "builtins/builtin_call.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "data/load_save.h"
#include "gfx/qf_matrix.h"
#include "draw/surfaces.h"
#include "gfx/gl_device.h"
#include "gfx/qf_matrix.h"
#include "platform/input/io_state.h"
#include "platform/input/virtual_keys.h"
#include "platform/os/display_size.h"
#include "platform/os/os_queries.h"
#include "platform/os_query_builtins.h"
#include "platform/os/system_paths.h"
#include "platform/platform_functions.h"
#include "platform/shell.h"
#include "runner/command_line.h"
#include "runner/input_events.h"
#include "runner/main_loop.h"
#include "runner/room_draw.h"
#include "script/registration_rows.h"
#include "support/save_area.h"
#include "support/suite_paths.h"
#include "support/temp_folder.h"

namespace {

// The report names the error (after the heading of the event it ran in); none wanted: none made.
::testing::AssertionResult Reports(const std::string& report, const std::string& wanted)
{
    if (wanted.empty() ? report.empty() : report.find(wanted) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "reported \"" << report << "\", wanted \"" << wanted << "\"";
}

bool Has(CDS_Map* m, const char* key)
{
    const QFRValue k = S(key);
    return m->Find(&k) != nullptr;
}

struct ListedRow {
    std::string name, kind, count;
};

// The listing: the platform's rows, then (after a blank line) the Windows rows.
void ReadListing(std::vector<ListedRow>* platform, std::vector<ListedRow>* windows)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/platform/platform_rows.txt");
    std::string line;
    std::vector<ListedRow>* into = platform;
    while (std::getline(in, line)) {
        if (line.empty()) {
            into = windows;
            continue;
        }
        if (line[0] == '#') continue;
        std::istringstream fields(line);
        ListedRow row;
        fields >> row.name >> row.kind >> row.count;
        into->push_back(row);
    }
}

std::string KindOf(TRoutine routine)
{
    if (routine == F_Platform_Function_Not_Supported) return "minus_one";
    if (routine == F_StubFuncReal) return "zero";
    if (routine == F_StubFuncString) return "empty_string";
    if (routine == F_Quenfor_Win8_NULL) return "windows8";
    if (routine == F_Quenfor_WinUWP_NULL) return "uwp";
    if (routine == F_NotAvailableYet) return "not_yet";
    return "built";
}

// Compares the table's rows from first on with the listing; the differences as text.
std::string Differences(int first, const std::vector<ListedRow>& listing)
{
    std::string out;
    for (size_t i = 0; i < listing.size(); ++i) {
        const ListedRow& want = listing[i];
        const char* name = nullptr;
        TRoutine routine = nullptr;
        int count = -100;
        Code_Function_GET_the_function(first + int(i), &name, &routine, &count);
        const std::string got = name != nullptr ? name : "<none>";
        // "any": registered with a variable count (-1), so any count a game passes is taken.
        const std::string registered = count == -1 && want.count == "any" ? "any" : std::to_string(count);
        if (got != want.name || KindOf(routine) != want.kind || registered != want.count)
            out += "row " + std::to_string(i) + ": " + got + " " + KindOf(routine) + " " + std::to_string(count) +
                   ", listed " + want.name + " " + want.kind + " " + want.count + "\n";
    }
    return out;
}

// Fills a fresh table with the platform's rows and reports where it differs from the
// listing; empty when it does not.
std::string RegistrationReport()
{
    std::vector<ListedRow> platform;
    std::vector<ListedRow> windows;
    ReadListing(&platform, &windows);
    FINALIZE_Code_Function();
    g_fInhibitDefaultOutput = true;
    InitQuenforFunctions();
    const int metro = the_numb;
    InitMetroFunctions();
    std::string report = Differences(0, platform) + Differences(metro, windows);
    // The language constructs' built-ins follow the platform's own rows.
    int id = -1;
    if (!Code_Function_Find("@@NewTWSObject@@", &id) || id < int(platform.size()))
        report += "the language constructs' rows do not follow\n";
    if (the_numb != metro + int(windows.size())) report += "rows after the Windows rows\n";
    if (platform.size() < 500 || windows.empty()) report += "listing not read\n";
    return report;
}

// In a child process: a fresh table holding only the platform's rows.
TEST(PlatformRegistrationDeathTest, RowsInTheListedOrder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string report = RegistrationReport();
            std::fputs(report.c_str(), stderr);
            std::exit(report.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

class PlatformFunctions : public ::testing::Test {
protected:
    // The shell's tests later in this program register every area themselves: the
    // table is emptied again.
    static void SetUpTestSuite()
    {
        int id = -1;
        s_registered = !Code_Function_Find("os_is_paused", &id);
        if (s_registered) {
            InitQuenforFunctions();
            InitMetroFunctions();
        }
    }
    static void TearDownTestSuite()
    {
        if (s_registered) FINALIZE_Code_Function();
    }
    static inline bool s_registered = false;
    void SetUp() override
    {
        s_opened.clear();
        m_savedOpen = g_pOpenURL;
        g_pOpenURL = [](const char* url) {
            s_opened.push_back(url);
            return true;
        };
    }
    void TearDown() override
    {
        g_pOpenURL = m_savedOpen;
        g_GUI_Width = g_GUI_Height = -1;
        g_GUI_Maximise = false;
        g_GUI_X_Scale = g_GUI_Y_Scale = 1.0f;
        g_GUI_Xoffset = g_GUI_Yoffset = kGUIOffsetUnset;
        g_OSPauseEvent = g_OSPauseEventRaised = false;
    }
    static inline std::vector<std::string> s_opened;
    bool (*m_savedOpen)(const char*) = nullptr;
    ShownErrors shown;                           // reports without exception objects to collect
    ErrorCapture errors;
};

TEST_F(PlatformFunctions, StubsAnswerWithoutATrace)
{
    struct Case {
        const char* name;
        double real;                              // NaN: an empty string
        const char* console;                      // the debug console's text
    };
    const Case cases[] = {
        {"psn_tick", -1, ""},
        {"switch_mask_profanity", -1, ""},
        {"xboxlive_fire_event", -1, ""},
        {"achievement_login", 0, ""},
        {"winphone_tile_cycle_images", 0, ""},
        {"vl_share", 0, ""},
        {"extension_stubfunc_string", NAN, ""},
        {"win8_share_url", 0, "Windows8 functionality not supported\n"},
        {"uwp_appbar_enable", 0, "Windows UWP functionality not supported\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.Take();
        // Nothing but the console line (an error report would show here too).
        const QFRValue got = Call(c.name, {R(1), S("two"), R(3)});
        EXPECT_EQ(errors.Take(), c.console);
        if (std::isnan(c.real)) EXPECT_EQ(TextOf(got), "");
        else {
            EXPECT_EQ(got.Kind(), VALUE_REAL);
            EXPECT_EQ(got.val, c.real);
        }
    }
}

TEST_F(PlatformFunctions, PauseEventLastsOneStep)
{
    struct Case {
        const char* what;
        void (*before)();                         // what happens before the step
        double paused;                            // os_is_paused in that step
    };
    const Case cases[] = {
        {"nothing", [] {}, 0},
        {"raised", [] { RaiseOSPauseEvent(); }, 1},
        {"nothing after", [] {}, 0},
        {"focus lost", [] { g_OSPauseEventRaised = true; }, 1},
        {"raised again while set", [] { RaiseOSPauseEvent(); }, 1},
        {"then nothing", [] {}, 0},
        {"lost and regained before the step", [] { g_OSPauseEventRaised = true; g_OSPauseEventRaised = false; }, 0},
    };
    for (const Case& c : cases) {
        c.before();
        UpdateQuenforFunctions();
        EXPECT_EQ(Call("os_is_paused", {}).val, c.paused) << c.what;
    }
}

// A native module raises the pause through the call's plain name, as it finds it in
// the running program.
TEST_F(PlatformFunctions, PauseEventRaisedThroughItsExportedName)
{
    using Raise = void (*)();
    const auto raise = reinterpret_cast<Raise>(dlsym(RTLD_DEFAULT, "RaiseOSPauseEvent"));
    ASSERT_NE(raise, nullptr);
    EXPECT_EQ(raise, &RaiseOSPauseEvent);
    UpdateQuenforFunctions();
    UpdateQuenforFunctions();
    raise();
    UpdateQuenforFunctions();
    EXPECT_EQ(Call("os_is_paused", {}).val, 1.0);
    UpdateQuenforFunctions();
    EXPECT_EQ(Call("os_is_paused", {}).val, 0.0);
}

TEST_F(PlatformFunctions, GuiSizeFollowsTheSettingsAndTheWindow)
{
    const int32_t savedW = g_DeviceWidth, savedH = g_DeviceHeight, savedSurface = g_ApplicationSurface;
    g_DeviceWidth = 800;
    g_DeviceHeight = 600;
    g_ApplicationSurface = kNoApplicationSurface;
    struct Case {
        const char* call;
        std::vector<QFRValue> args;
        double width, height;
        float xScale, yScale, xOffset, yOffset;
    };
    const float unset = kGUIOffsetUnset;
    const Case cases[] = {
        {"display_set_gui_size", {R(640), R(360)}, 640, 360, 1, 1, unset, unset},
        {"display_set_gui_maximise", {R(2), R(2)}, 400, 300, 2, 2, unset, unset},
        {"display_set_gui_maximize", {R(-1), R(-1)}, 800, 600, 1, 1, unset, unset},
        {"display_set_gui_maximise", {R(-1), R(2)}, -800, 300, -1, 2, unset, unset},
        {"display_set_gui_maximise", {R(3)}, 266, 600, 3, 1, unset, unset},
        {"display_set_gui_maximise", {R(2), R(4), R(10)}, 400, 150, 2, 4, 10, unset},
        {"display_set_gui_maximise", {R(2), R(4), R(10), R(20)}, 400, 150, 2, 4, 10, 20},
        // A size after a maximise leaves none of the maximise's scales and offsets behind.
        {"display_set_gui_size", {R(640), R(360)}, 640, 360, 1, 1, unset, unset},
        {"display_set_gui_maximise", {}, 800, 600, 1, 1, unset, unset},
        {"display_set_gui_maximise", {R(0), R(0)}, 800, 600, 0, 0, unset, unset},   // a zero scale divides by 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.args.size()));
        Call(c.call, c.args);
        EXPECT_EQ(Call("display_get_gui_width", {}).val, c.width);
        EXPECT_EQ(Call("display_get_gui_height", {}).val, c.height);
        EXPECT_EQ(g_GUI_X_Scale, c.xScale);
        EXPECT_EQ(g_GUI_Y_Scale, c.yScale);
        EXPECT_EQ(g_GUI_Xoffset, c.xOffset);
        EXPECT_EQ(g_GUI_Yoffset, c.yOffset);
    }
    g_DeviceWidth = savedW;
    g_DeviceHeight = savedH;
    g_ApplicationSurface = savedSurface;
}

// A 320 x 224 application surface letterboxed in a 1024 x 768 window: GUI units to
// window pixels and back, with the matrices the GUI pass computes.
TEST_F(PlatformFunctions, GuiConversionsRoundTripThroughTheLetterbox)
{
    const int32_t savedW = g_DeviceWidth, savedH = g_DeviceHeight, savedAppW = g_ApplicationWidth,
                  savedAppH = g_ApplicationHeight, savedSurface = g_ApplicationSurface;
    const bool savedKeep = g_KeepAspectRatio, savedUsing = g_bUsingAppSurface;
    float savedView[16], savedToGui[16];
    std::copy_n(m_CurrentMatrix[eMatrix_View], 16, savedView);
    std::copy_n(g_ScreenToGUITransform, 16, savedToGui);

    g_DeviceWidth = 1024;
    g_DeviceHeight = 768;
    g_ApplicationWidth = 320;
    g_ApplicationHeight = 224;
    g_ApplicationSurface = 0;
    g_KeepAspectRatio = g_bUsingAppSurface = true;
    g_GUI_Width = 320;
    g_GUI_Height = 224;
    qfMatrix view, toGui;
    float sx, sy, ox, oy;
    CalcGUITransformMat(view, toGui, sx, sy, ox, oy);
    std::copy_n(view.m, 16, m_CurrentMatrix[eMatrix_View]);
    std::copy_n(toGui.m, 16, g_ScreenToGUITransform);

    // The surface fills the width; 1024 / 320 * 224 = 716.8 rows, centred: 25.6 above.
    const double scale = 1024.0 / 320.0, top = (768.0 - 716.8) / 2.0;
    struct Case {
        float gx, gy;
    };
    const Case cases[] = {{0, 0}, {320, 224}, {160, 112}, {17.5f, 200.25f}, {-10, -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gx) + "," + std::to_string(c.gy));
        const float wx = gui_x_to_mouse_x(c.gx, c.gy), wy = gui_y_to_mouse_y(c.gx, c.gy);
        EXPECT_NEAR(wx, c.gx * scale, 1e-3);
        EXPECT_NEAR(wy, top + c.gy * scale, 0.5);   // the letterbox's top row is whole pixels
        float bx = 0, by = 0;
        ConvertRawToGUI(wx, wy, &bx, &by);
        EXPECT_NEAR(bx, c.gx, 1e-3);
        EXPECT_NEAR(by, c.gy, 1e-3);
    }

    // device_mouse_*_to_gui: the floor of the converted raw position of a device.
    g_MousePosX[3] = 512;
    g_MousePosY[3] = 400;
    const double gx = std::floor(512.0 / scale), gy = std::floor(mouse_y_to_gui(512, 400));
    EXPECT_EQ(Call("device_mouse_x_to_gui", {R(3)}).val, gx);
    EXPECT_EQ(Call("device_mouse_y_to_gui", {R(3)}).val, gy);
    EXPECT_EQ(Call("device_mouse_raw_x", {R(3)}).val, 512);
    EXPECT_EQ(Call("device_mouse_raw_y", {R(3)}).val, 400);
    for (double device : {-1.0, 10.0}) {
        EXPECT_EQ(Call("device_mouse_x_to_gui", {R(device)}).Kind(), VALUE_UNDEFINED) << device;
        EXPECT_EQ(Call("device_mouse_raw_x", {R(device)}).val, 0) << device;
    }
    g_MousePosX[3] = g_MousePosY[3] = 0;

    std::copy_n(savedView, 16, m_CurrentMatrix[eMatrix_View]);
    std::copy_n(savedToGui, 16, g_ScreenToGUITransform);
    g_DeviceWidth = savedW;
    g_DeviceHeight = savedH;
    g_ApplicationWidth = savedAppW;
    g_ApplicationHeight = savedAppH;
    g_ApplicationSurface = savedSurface;
    g_KeepAspectRatio = savedKeep;
    g_bUsingAppSurface = savedUsing;
}

TEST_F(PlatformFunctions, VirtualKeysByHandle)
{
    IO_Init();
    EXPECT_EQ(Call("virtual_key_add", {R(10), R(20), R(30), R(40), R(65)}).val, 1);
    EXPECT_EQ(g_pVirtualKeys[0].right, 40);
    EXPECT_EQ(g_pVirtualKeys[0].bottom, 60);
    EXPECT_EQ(g_pVirtualKeys[0].key, 65);
    EXPECT_EQ(g_pVirtualKeys[0].flags, VIRTUAL_KEY_ACTIVE);
    Call("virtual_key_show", {R(1)});
    EXPECT_EQ(g_pVirtualKeys[0].flags, VIRTUAL_KEY_ACTIVE | VIRTUAL_KEY_VISIBLE);
    Call("virtual_key_hide", {R(1)});
    EXPECT_EQ(g_pVirtualKeys[0].flags, VIRTUAL_KEY_ACTIVE);
    for (double handle : {0.0, -1.0, double(VIRTUAL_KEY_SLOTS + 1)})
        EXPECT_TRUE(Reports(errors.During([&] { Call("virtual_key_show", {R(handle)}); }), "Illegal virtual key handle")) << handle;
    for (int i = 1; i < VIRTUAL_KEY_SLOTS; ++i) Call("virtual_key_add", {R(0), R(0), R(1), R(1), R(66)});
    EXPECT_EQ(Call("virtual_key_add", {R(0), R(0), R(1), R(1), R(66)}).val, -1);
    Call("virtual_key_delete", {R(5)});
    EXPECT_EQ(Call("virtual_key_add", {R(0), R(0), R(1), R(1), R(66)}).val, 5);
    IO_Quit();
}

TEST_F(PlatformFunctions, UrlOpenRules)
{
    const std::string area = ProcessTempFolder("tw_url_");
    struct Case {
        QFRValue arg;
        const char* error;                        // the report, empty for none
        const char* opened;                       // what reached the opener, empty for nothing
    };
    const Case cases[] = {
        {S("https://example.org/a?b=c"), "", "https://example.org/a?b=c"},
        {S("mailto:someone@example.org"), "", "mailto:someone@example.org"},
        {S("JavaScript:alert(1)"), "Requested URI protocol is not supported.", ""},
        {S("FILE:/etc/passwd"), "Requested URI protocol is not supported.", ""},
        {S("C:notes.txt"),
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.",
         ""},
        {R(4), "Illegal argument type", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TextOf(c.arg));
        s_opened.clear();
        QFRValue result;
        EXPECT_TRUE(Reports(errors.During([&] { result = Call("url_open", {c.arg}); }), c.error));
        EXPECT_EQ(result.val, 0);
        EXPECT_EQ(s_opened.empty() ? "" : s_opened[0], c.opened);
    }
    s_opened.clear();
    Call("url_open_ext", {S("http://a.example/"), S("_blank")});
    EXPECT_EQ(s_opened, std::vector<std::string>{"http://a.example/"});
    EXPECT_EQ(TextOf(Call("url_get_domain", {S("x")})), "localhost");

    // A file name opens as "file://" and its full path: the save area's copy first, else
    // the game's own.
    struct Areas : TempFileAreas {
        using TempFileAreas::m_game;
        using TempFileAreas::m_save;
        using TempFileAreas::Make;
        using TempFileAreas::Remove;
    } areas;
    ASSERT_TRUE(areas.Make());
    WriteAll(areas.m_save + "saved.txt", "s");
    WriteAll(areas.m_game + "shipped.txt", "g");
    WriteAll(areas.m_save + "both.txt", "s");
    WriteAll(areas.m_game + "both.txt", "g");
    struct FileCase {
        const char* name;
        std::string opened;
    };
    const FileCase files[] = {
        {"saved.txt", "file://" + areas.m_save + "saved.txt"},
        {"shipped.txt", "file://" + areas.m_game + "shipped.txt"},
        {"both.txt", "file://" + areas.m_save + "both.txt"},
    };
    for (const FileCase& c : files) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.opened.rfind("file:///", 0), 0u) << "the areas' paths are absolute";
        s_opened.clear();
        EXPECT_TRUE(Reports(errors.During([&] { Call("url_open", {S(c.name)}); }), ""));
        EXPECT_EQ(s_opened, std::vector<std::string>{c.opened});
    }
    areas.Remove();
}

TEST_F(PlatformFunctions, CloudRequestsQueueNothing)
{
    const double id = HttpNextRequestId();
    EXPECT_EQ(Call("cloud_synchronise", {}).val, id);
    EXPECT_EQ(Call("cloud_string_save", {S("data"), S("what")}).val, id);
    EXPECT_EQ(HttpNextRequestId(), id);
    EXPECT_TRUE(Reports(errors.During([&] { Call("cloud_string_save", {R(1), R(2)}); }), "Illegal argument type"));
    EXPECT_TRUE(Reports(errors.During([&] { Call("cloud_string_save", {S("x")}); }), "Illegal argument count"));
    EXPECT_EQ(Call("cloud_file_save", {S("no_such_file.txt"), S("d")}).val, 0);
    EXPECT_NE(errors.Take().find("ERROR!!! :: Failed to open file: no_such_file.txt"), std::string::npos);

    // The completion callback: description first, then the result text, keyed on the
    // reply's HTTP status; how far the request has got plays no part.
    struct Case {
        int32_t state, httpStatus, expected;
        const char *status, *result, *error, *description;
    } cases[] = {
        {HTTP_STATUS_COMPLETE, 0, 4, "0.000000", "TEXT!", "0.000000", "desc"},
        {0, 200, 4, "200.000000", "0.000000", "0.000000", "desc"},
        {HTTP_STATUS_COMPLETE, -1, 4, "-1.000000", "0.000000", "TEXT!", "0.000000"},
        {-1, 200, 4, "200.000000", "0.000000", "0.000000", "desc"},
        {HTTP_STATUS_COMPLETE, 404, 4, "404.000000", "0.000000", "0.000000", "desc"},
        // An expected length beyond what arrived is cut to the data.
        {HTTP_STATUS_COMPLETE, -1, 1000, "-1.000000", "0.000000", "", "0.000000"},
    };
    for (const Case& c : cases) {
        HTTP_REQ_CONTEXT record;
        record.m_id = 7;
        record.m_status = c.state;
        record.m_httpStatus = c.httpStatus;
        record.m_received = 9;
        record.m_contentLength = c.expected;
        char data[] = "descTEXT!";
        int map = -1;
        EXPECT_EQ(CloudFuncAsync(&record, data, &map), 67);
        CDS_Map* m = GetDsMap(map);
        ASSERT_NE(m, nullptr);
        const auto text = [&](const char* key) {
            const QFRValue k = S(key);
            const MapStore* store = m->Find(&k);
            const RValue* v = store != nullptr ? &store->v : nullptr;
            return v == nullptr ? std::string("<none>")
                                : v->Kind() == VALUE_STRING ? RValueText(*v) : std::to_string(v->val);
        };
        const std::string where = std::to_string(c.state) + " " + std::to_string(c.httpStatus);
        EXPECT_EQ(text("status"), c.status) << where;
        EXPECT_EQ(text("resultString"), c.result) << where;
        EXPECT_EQ(text("errorString"), c.error) << where;
        EXPECT_EQ(text("description"), c.description) << where;
        EXPECT_EQ(text("id"), std::to_string(7.0)) << where;
        DestroyDsMap(map, true);
    }
    errors.Take();
}

TEST_F(PlatformFunctions, SmallQueries)
{
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        double want;
    };
    const Case cases[] = {
        {"code_is_compiled", {}, 1},   {"device_get_tilt_x", {}, 0},    {"device_get_tilt_z", {}, 0},
        {"device_is_keypad_open", {}, 0}, {"Quenfor_IsKeypadOpen", {}, 0}, {"os_request_permission", {S("x")}, 0},
        {"os_check_permission", {S("x")}, 0}, {"os_lock_orientation", {R(1)}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.name, c.args).val, c.want) << c.name;
    const double a = Call("get_timer", {}).val, b = Call("get_timer", {}).val;
    EXPECT_GE(b, a);

    const bool saved = g_AppSurfaceEnabled, savedDraw = g_Application_Surface_Autodraw;
    for (double flag : {0.0, 1.0, 0.4, 0.6}) {
        Call("application_surface_enable", {R(flag)});
        EXPECT_EQ(Call("application_surface_is_enabled", {}).val, flag > 0.5 ? 1 : 0) << flag;
        Call("application_surface_draw_enable", {R(flag)});
        EXPECT_EQ(Call("application_surface_is_draw_enabled", {}).val, flag > 0.5 ? 1 : 0) << flag;
    }
    g_AppSurfaceEnabled = saved;
    g_Application_Surface_Autodraw = savedDraw;

    // A bool, whatever the attempt mode; an unknown mode is an error and false.
    const QFRValue connected = Call("os_is_network_connected", {});
    EXPECT_EQ(connected.Kind(), VALUE_BOOL);
    EXPECT_EQ(Call("os_is_network_connected", {R(1)}).val, connected.val);
    EXPECT_TRUE(Reports(errors.During([&] { Call("os_is_network_connected", {R(5)}); }),
                        "os_is_network_connected called with unsupported attempt_connection parameter (5)"));
    QFRValue bad;
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { bad = Call("os_is_network_connected", {R(5)}); }));
    EXPECT_EQ(bad.Kind(), VALUE_BOOL);
    EXPECT_EQ(bad.val, 0);

    // The calls that do nothing here still read their arguments, with the getters' errors.
    const struct {
        const char* name;
        std::vector<QFRValue> args;
        const char* expecting;
    } reads[] = {
        {"os_powersave_enable", {S("on")}, "expecting a Boolean"},
        {"os_set_orientation_lock", {R(1), S("no")}, "argument 2 incorrect type"},
        {"os_lock_orientation", {S("x")}, "argument 1 incorrect type"},
    };
    for (const auto& r : reads) EXPECT_TRUE(Reports(errors.During([&] { Call(r.name, r.args); }), r.expecting)) << r.name;
    EXPECT_EQ(Call("os_set_orientation_lock", {R(1), R(0)}).val, 0);
}

TEST(OsQueries, RegionFromTheLocaleVariables)
{
    struct Case {
        const char *lcAll, *lcMessages, *lang, *region;
    };
    const Case cases[] = {
        {nullptr, nullptr, "de_AT.UTF-8", "AT"},  {"", "", "en_GB", "GB"},
        {"fr_CA.UTF-8@euro", nullptr, "de_DE", "CA"}, {nullptr, "pt_BR", "de_DE.UTF-8", "BR"},
        {nullptr, nullptr, "C.UTF-8", ""},        {"POSIX", nullptr, "de_DE", ""},
        {nullptr, nullptr, "de", ""},             {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegionFromLocale(c.lcAll, c.lcMessages, c.lang), c.region) << (c.lang ? c.lang : "-");
}

// The user's language and region are read once: a locale changed during the run is not seen.
TEST(OsQueries, LanguageAndRegionKeepTheirFirstAnswer)
{
    const std::string language = GetLanguageString(), region = GetRegionString();
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<bool, std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.emplace_back(value != nullptr, value != nullptr ? value : "");
    }
    const char* other = language == "fr" ? "de_AT.UTF-8" : "fr_CA.UTF-8";
    for (const char* name : names) setenv(name, other, 1);
    EXPECT_EQ(GetLanguageString(), language);
    EXPECT_EQ(GetRegionString(), region);
    for (size_t i = 0; i < saved.size(); ++i) {
        if (saved[i].first) setenv(names[i], saved[i].second.c_str(), 1);
        else unsetenv(names[i]);
    }
}

// The device id hashes one interface's address: "en0" when there is one, else the first
// card by name, else the first interface that is not a virtual link; bridges and
// container links coming and going never change it. Digests from Python's
// hashlib.sha1(text.encode()).hexdigest().
TEST(OsQueries, DeviceIdFromTheHardwareAddress)
{
    const std::string net = ProcessTempFolder("tw_net_") + "/net";
    namespace fs = std::filesystem;
    fs::remove_all(net);   // the process's folder: a repeated run starts with no interfaces again
    int index = 0;
    // An interface with its address; card: a device behind it; link: the index of the
    // interface it is paired with or stacked on (0: its own).
    const auto iface = [&](const char* name, const char* address, bool card, const char* extra = nullptr,
                           int link = 0) {
        const std::string folder = net + "/" + name;
        fs::create_directories(folder);
        std::ofstream(folder + "/address") << address << "\n";
        ++index;
        std::ofstream(folder + "/ifindex") << index << "\n";
        std::ofstream(folder + "/iflink") << (link != 0 ? link : index) << "\n";
        if (card) fs::create_directories(folder + "/device");
        if (extra != nullptr) fs::create_directories(folder + "/" + extra);
    };
    EXPECT_EQ(HardwareAddressText(net.c_str()), "");
    iface("lo", "00:00:00:00:00:00", false);
    EXPECT_EQ(HardwareAddressText(net.c_str()), "");
    iface("wlp2s0", "3c:a9:f4:11:22:33", true);
    EXPECT_EQ(HardwareAddressText(net.c_str()), "3C:A9:F4:11:22:33");
    // What software adds sorts first by name, and is passed over.
    iface("br-5f3a", "02:42:aa:00:00:01", false, "bridge");
    iface("docker0", "02:42:aa:00:00:02", false, "bridge");
    iface("tun0", "00:ff:12:00:00:03", false, "tun_flags");
    iface("veth1a2b", "c2:11:22:33:44:55", false, nullptr, 1);
    iface("dummy0", "d6:00:00:00:00:06", false);   // virtual but unpaired: only when there is no card
    EXPECT_EQ(HardwareAddressText(net.c_str()), "3C:A9:F4:11:22:33");
    fs::remove_all(net + "/wlp2s0");
    EXPECT_EQ(HardwareAddressText(net.c_str()), "D6:00:00:00:00:06");
    iface("enp3s0", "52:54:00:12:34:56", true);
    iface("wlp4s0", "0a:1b:2c:3d:4e:5f", true);
    EXPECT_EQ(HardwareAddressText(net.c_str()), "52:54:00:12:34:56");   // enp3s0 before wlp4s0
    iface("en0", "a4:83:e7:00:00:01", false);    // the interface the id is named after
    EXPECT_EQ(HardwareAddressText(net.c_str()), "A4:83:E7:00:00:01");
    EXPECT_EQ(macAddressForInterface("enp3s0", net.c_str()), "52:54:00:12:34:56");
    // A failure says on standard output which step failed.
    fs::create_directories(net + "/can0");          // no address at all
    fs::create_directories(net + "/ppp0");
    std::ofstream(net + "/ppp0/address") << "not an address\n";
    const std::pair<const char*, const char*> failures[] = {
        {"eth9", "Error: if_nametoindex error\n"},
        {"can0", "Error: sysctl, take 1\n"},
        {"ppp0", "Error: sysctl, take 2"},
        {"enp3s0", ""},
    };
    for (const auto& [name, line] : failures) {
        testing::internal::CaptureStdout();
        const std::string address = macAddressForInterface(name, net.c_str());
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), line) << name;
        EXPECT_EQ(address.empty(), line[0] != '\0') << name;
    }
    char* copy = nullptr;
    QFUDID(&copy);
    EXPECT_EQ(std::string(copy), GetUDID());
    QFStrFree(copy);
    EXPECT_EQ(sha1("52:54:00:12:34:56"), "2bd5ac73a1299461decd4503ed1eec89d2f27436");
    EXPECT_EQ(sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    const std::string id = GetUDID();
    EXPECT_EQ(GetUDID(), id);
    EXPECT_EQ(UDID(), id);
    if (id != kNoDeviceId) {
        EXPECT_NE(UDIDWithSalt("salt"), id);
        EXPECT_EQ(UDIDWithSalt(""), id);
    }
}

// The OS version packs major, minor and patch into 8 + 12 + 12 bits of a real.
TEST(OsQueries, PacksTheOsVersion)
{
    const struct {
        const char* release;
        double packed;
    } cases[] = {
        {"14.2.1", 234889217.0},                  // 14 * 16777216 + 2 * 4096 + 1
        {"6.1.0-18-amd64", 6.0 * 16777216 + 1 * 4096},
        {"5", 5.0 * 16777216},
        {"", 0.0},
        {"kernel", 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(PackOSVersion(c.release), c.packed) << c.release;
    EXPECT_GT(GetVersionM(), 0.0);
    EXPECT_EQ(Quenfor_GetPlatform_DoWork(), 1.0);
    EXPECT_EQ(GetDeviceM(), -1.0);
}

// The text builder grows before it formats, so a piece that fills the free space
// exactly keeps every character; the machine description is its members, each ended
// by a comma, led by the bundle's identity.
TEST(OsQueries, TextBuilderAndMachineDescription)
{
    QFStrBuilderQF b;
    b.data = static_cast<char*>(std::malloc(1));
    b.data[0] = '\0';
    b.capacity = 1;
    EXPECT_EQ(b.AddFormat("%d", 12345), 5);
    EXPECT_STREQ(b.data, "12345");
    EXPECT_EQ(b.length, 5u);
    const std::string fill(b.capacity - b.length - 1, 'x');   // exactly the free space
    EXPECT_EQ(b.AddFormat("%s", fill.c_str()), int(fill.size()));
    EXPECT_EQ(std::string(b.data), "12345" + fill);
    const std::string longer(300, 'y');
    EXPECT_EQ(b.AddFormat("<%s>", longer.c_str()), 302);
    EXPECT_EQ(std::string(b.data), "12345" + fill + "<" + longer + ">");
    EXPECT_EQ(b.length, uint32_t(std::strlen(b.data)));
    EXPECT_LT(b.length, b.capacity);
    std::free(b.data);

    char* monitors = GetMonitorInfo();
    ASSERT_NE(monitors, nullptr);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(monitors[0]))) << monitors;
    std::free(monitors);
    char* json = GetOSSpecificJSON();
    ASSERT_NE(json, nullptr);
    const std::string text = json;
    std::free(json);
    EXPECT_EQ(text.rfind(std::string("\"bID\":\"") + g_pBundleID + "\",\"bVer\":\"" + g_pBundleVersion + "\",", 0), 0u)
        << text;
    for (const char* key : {"\"cpu\":\"", "\"cpuN\":\"", "\"phyM\":\"0x", "\"w64\":\""})
        EXPECT_NE(text.find(key), std::string::npos) << key << " in " << text;
    EXPECT_EQ(text.back(), ',');
}

// Job workers ask for the save folder as the main thread does (asynchronous buffer
// saves and loads), often at once after the folders were reset: every caller gets the
// whole text, and none reads a text another is rewriting.
TEST(OsQueries, ThreadsAskingForTheFoldersAtOnceGetThemWhole)
{
    const std::string xdg = ProcessTempFolder("tw_prepend_") + "/a-data-folder-long-enough-to-be-allocated";
    const char* old = getenv("XDG_DATA_HOME");
    const std::string oldXdg = old != nullptr ? old : "";
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    const std::string wanted = xdg + "/pelmont/";
    constexpr int kThreads = 6;
    for (int round = 0; round < 50; ++round) {
        g_InitFilePathBuffer = false;
        std::atomic<int> ready{0};
        std::vector<std::string> seen(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                ++ready;
                while (ready.load() < kThreads) {
                }
                seen[size_t(t)] = std::string(sysGetSavePrePend()) + "|" + sysGetFilePrePend();
            });
        for (std::thread& thread : threads) thread.join();
        for (const std::string& text : seen) ASSERT_EQ(text.substr(0, text.find('|')), wanted) << "round " << round;
    }
    if (old != nullptr) setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    g_InitFilePathBuffer = false;
}

TEST_F(PlatformFunctions, OsInfoMapsAreNewEachCall)
{
    const QFRValue first = Call("os_get_info", {}), second = Call("os_get_info", {});
    ASSERT_EQ(first.Kind(), VALUE_REF);
    const int a = int(first.v64 & 0xFFFFFFFF), b = int(second.v64 & 0xFFFFFFFF);
    EXPECT_EQ(int32_t(first.v64 >> 32), REF_DS_MAP_TYPE);
    EXPECT_NE(a, b);
    for (int id : {a, b}) {
        CDS_Map* m = GetDsMap(id);
        ASSERT_NE(m, nullptr);
        for (const char* key : {"gl_vendor_string", "gl_renderer_string", "gl_version_string", "is64bit"})
            EXPECT_TRUE(Has(m, key)) << key;
        EXPECT_EQ(Has(m, "udid"), GetUDID() != kNoDeviceId);
        DestroyDsMap(id, true);
    }
    EXPECT_EQ(TextOf(Call("os_get_config", {})), "Default");
}

}  // namespace

// The shell's hooks the runtime reaches by name: the message name of an extension call
// and the prefixes it forwards.
TEST(ShellHooks, ExtensionMessageNamesAndPrefixes)
{
    const struct {
        int count;
        const char* want;
    } cases[] = {{0, "f"}, {1, "f:"}, {2, "f:Arg1:"}, {3, "f:Arg1:Arg2:"}};
    for (const auto& c : cases) EXPECT_EQ(CallExtensionFunction("f", c.count), c.want) << c.count;
    EXPECT_STREQ(GetFilePrePend(), sysGetFilePrePend());
    char mine[1024], theirs[1024];
    EXPECT_EQ(OSX_GetSaveFileName(mine, sizeof mine, "a.txt"), LoadSave::_GetSaveFileName(theirs, sizeof theirs, "a.txt"));
    EXPECT_STREQ(mine, theirs);
}

// The splash waits pass at once only under "-runTest"; a run without a window still waits.
TEST(ShellStates, SplashWaitsPassAtOnceOnlyUnderRunTest)
{
    const bool runTest = g_bRunTest, headless = g_fHeadless;
    const int32_t state = Shell_EngineState();
    const struct {
        bool runTest, headless, over;
    } cases[] = {{false, false, false}, {false, true, false}, {true, false, true}, {true, true, true}};
    for (const auto& c : cases) {
        g_bRunTest = c.runTest;
        g_fHeadless = c.headless;
        enterState(kStateSplashHold);
        EXPECT_EQ(beenInStateForSecs(3.0f), c.over) << c.runTest << c.headless;
    }
    g_bRunTest = runTest;
    g_fHeadless = headless;
    enterState(state);
}

// The game file in a folder a panel chose: an application bundle's packaged game, any
// other path as it is, standardised first.
TEST(ShellStates, GameFileInAChosenFolder)
{
    const struct {
        const char* folder;
        const char* game;
    } cases[] = {
        {"/games/Race.app", "/games/Race.app/Contents/Resources/Race.ios"},
        {"/games/Race.APP/", "/games/Race.APP/Contents/Resources/Race.ios"},
        {"/games/./old/../Race.App", "/games/Race.App/Contents/Resources/Race.ios"},
        {"/games/race.ios", "/games/race.ios"},
        {"/games/Race.apps", "/games/Race.apps"},
        {"/games/app", "/games/app"},
        {"//games//pack/", "/games/pack"},
    };
    for (const auto& c : cases) EXPECT_EQ(findGameFileIn(c.folder), c.game) << c.folder;
}

// The folder panel's answer: 1 runs the game found there from the first pass, 0 ends
// the shell unless it is ending already.
TEST(ShellStates, FolderPanelAnswers)
{
    const int32_t state = Shell_EngineState();
    const std::string requested = g_requestedExecutableFile;
    const struct {
        int32_t from;
        int code;
        int32_t to;
    } cases[] = {
        {kStateDownloadSetUp, 1, kStateFirstPass}, {kStateDownloadSetUp, 0, kStateEnding},
        {kStateDownloadFailed, 0, kStateEnding},   {kStateEnded, 0, kStateEnded},
        {kStateEnding, 0, kStateEnding},           {kStateDownloadSetUp, 2, kStateDownloadSetUp},
    };
    for (const auto& c : cases) {
        enterState(c.from);
        std::snprintf(g_requestedExecutableFile, sizeof g_requestedExecutableFile, "before");
        g_bIsEncryptedFile = 1;
        selectPlaceFolderPanelDidEnd("/games/Race.app", c.code);
        EXPECT_EQ(Shell_EngineState(), c.to) << c.from << " " << c.code;
        EXPECT_STREQ(g_requestedExecutableFile,
                     c.code == 1 ? "/games/Race.app/Contents/Resources/Race.ios" : "before");
        EXPECT_EQ(g_bIsEncryptedFile, c.code == 1 ? 0 : 1);
    }
    g_bIsEncryptedFile = 0;
    std::snprintf(g_requestedExecutableFile, sizeof g_requestedExecutableFile, "%s", requested.c_str());
    enterState(state);
}
