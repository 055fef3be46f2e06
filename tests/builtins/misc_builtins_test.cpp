// Dates against Python's datetime in UTC and in Europe/Berlin
// (tests/data/make_date_cases.py) and their calendar edge rules; debug output and
// its chunking, the overlay settings, collector control, game speed and an instance's
// alarms; and the registration order of the maths and miscellaneous areas, sandboxed
// mode included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio_main.h"
#include "builtin_call.h"
#include "builtins/dates.h"
#include "core/debug_tags.h"
#include "core/gc.h"
#include "core/instance.h"
#include "core/timing.h"
#include "data/buffer_manager.h"
#include "data/ds_builtins.h"
#include "data/ds_tables.h"
#include "gfx/frame_timing.h"
#include "gfx/vertex_buffers.h"
#include "platform/builtin_registration.h"
#include "runner/command_line.h"
#include "runner/game_header.h"
#include "script/code_error.h"
#include "support/suite_paths.h"

namespace {

// Sets the process's time zone for a scope.
class TimeZone {
public:
    // Constructed before the dates are made, since the C library converts local times by the zone
    // that tzset last read from TZ.
    explicit TimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        // An unset TZ and an empty one mean different things, so whether it was set is remembered
        // apart from its text.
        m_had = old != nullptr;
        // The text is copied because the pointer from getenv may stop being valid once setenv
        // changes the variable.
        if (m_had) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Puts TZ back as it was, unset if need be, and has the C library read it again.
    ~TimeZone()
    {
        if (m_had) setenv("TZ", m_old.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        // Tests that hold a TimeZone also call date_set_timezone, which would outlast them.
        // Returning to local time here spares each of them from undoing it.
        g_bLocalTime = true;
    }

private:
    bool m_had = false;
    std::string m_old;
};

using DateBuiltins = BuiltinTest;
using MiscBuiltins = BuiltinTest;

// A data line holds a zone, six numbers from year to second, an equals sign, the expected date, a
// bar and then the expected result of each getter.
TEST_F(DateBuiltins, MakingAndTakingApartAgreeWithPythonDatetime)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/date_cases.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        std::string zone, eq, dateText, bar;
        int parts[6];
        f >> zone;
        for (int& p : parts) f >> p;
        f >> eq >> dateText >> bar;
        // These values are matched to the getters by position, so a line has to supply one for
        // each.
        std::vector<double> expected;
        double v;
        while (f >> v) expected.push_back(v);
        const double date = std::strtod(dateText.c_str(), nullptr);
        // UTC both through the zone switch and as the local zone.
        for (int mode = 0; mode < (zone == "UTC" ? 2 : 1); ++mode) {
            TimeZone tz(zone == "UTC" ? "UTC" : zone.c_str());
            // Argument 1 selects UTC and 0 local time. A UTC line runs first with the switch at 1,
            // then with it at 0 and TZ itself set to UTC; both must give the same numbers. Other
            // zones run once, as local time.
            Call("date_set_timezone", {R(zone == "UTC" && mode == 0 ? 1 : 0)});
            std::vector<QFRValue> args;
            for (int p : parts) args.push_back(R(p));
            const QFRValue made = Call("date_create_datetime", args);
            // The date must match to the last bit, so the order of the arithmetic behind it
            // matters as well as the formula.
            EXPECT_EQ(made.val, date) << line << " mode " << mode;
            // The order here is the order of the columns after the bar in the data file.
            const char* getters[] = {"date_get_year", "date_get_month", "date_get_day", "date_get_hour",
                                     "date_get_minute", "date_get_second", "date_get_weekday", "date_get_day_of_year",
                                     "date_days_in_month", "date_leap_year"};
            for (size_t g = 0; g < std::size(getters); ++g)
                EXPECT_EQ(Call(getters[g], {R(date)}).val, expected[g]) << line << " " << getters[g];
            // Dates before 1970 can be made and taken apart, but date_valid_datetime refuses them.
            EXPECT_EQ(Call("date_valid_datetime", args).val, parts[0] >= 1970 ? 1.0 : 0.0) << line;
        }
        ++cases;
    }
    EXPECT_GT(cases, 30);
}

TEST_F(DateBuiltins, CalendarEdgeRules)
{
    TimeZone tz("UTC");
    Call("date_set_timezone", {R(1)});
    EXPECT_EQ(Call("date_get_timezone", {}).val, 1);
    // Builds a date through the built-in itself, with the time of day defaulting to midnight.
    auto make = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return Call("date_create_datetime", {R(y), R(mo), R(d), R(h), R(mi), R(s)}).val;
    };
    // 1 January 1970 is day 25569. Half a second is added to each date made, so a whole second
    // sits in the middle of its interval and not on the edge, where rounding could push it into
    // the one before.
    EXPECT_EQ(make(1970, 1, 1), 25569 + 0.5 / 86400);
    // The week is the day of the year divided by 7 and cut to an integer: 6 January gives 0 and 7
    // January gives 1, whatever weekday they fall on.
    EXPECT_EQ(Call("date_get_week", {R(make(2023, 1, 6))}).val, 0);
    EXPECT_EQ(Call("date_get_week", {R(make(2023, 1, 7))}).val, 1);
    EXPECT_EQ(Call("date_get_hour_of_year", {R(make(2023, 1, 1, 5, 30))}).val, 5);
    // One full day of 86400 seconds plus one second.
    EXPECT_EQ(Call("date_get_second_of_year", {R(make(2023, 1, 2, 0, 0, 1))}).val, 86401);
    EXPECT_EQ(Call("date_valid_datetime", {R(2000), R(2), R(29), R(0), R(0), R(0)}).val, 1);
    // A century year that 400 does not divide is no leap year, so 2100 has no 29 February while
    // 2000 has.
    EXPECT_EQ(Call("date_valid_datetime", {R(2100), R(2), R(29), R(0), R(0), R(0)}).val, 0);
    // A day the new month lacks runs over into the next one. 31 January plus a month is 31
    // February, which is 3 March in 2023 and 2 March in the leap year 2024.
    EXPECT_EQ(Call("date_get_day", {R(Call("date_inc_month", {R(make(2023, 1, 31)), R(1)}).val)}).val, 3);
    EXPECT_EQ(Call("date_get_day", {R(Call("date_inc_month", {R(make(2024, 1, 31)), R(1)}).val)}).val, 2);
    // A year counts as 365.25 days here: 730.5 / 365.25 is 2.
    EXPECT_EQ(Call("date_year_span", {R(100), R(830.5)}).val, 2);
    EXPECT_EQ(Call("date_day_span", {R(3), R(1)}).val, Call("date_day_span", {R(1), R(3)}).val);
    // Weeks divide by 7: 5 days are Python's 5 / 7 = 0.7142857142857143, where
    // 5 * (1 / 7) would be 0.7142857142857142.
    EXPECT_EQ(Call("date_week_span", {R(10), R(15)}).val, 0.7142857142857143);
    // The time is one in the morning so that adding 0.9 of a day reaches 22:36 and stays on the
    // same date. The date comparison then sees equal values where the full one sees an earlier
    // one.
    const double d = make(2024, 5, 5, 1);
    EXPECT_EQ(Call("date_compare_date", {R(d), R(d + 0.9)}).val, 0);
    EXPECT_EQ(Call("date_compare_datetime", {R(d), R(d + 0.9)}).val, -1);
    EXPECT_EQ(Call("date_compare_time", {R(make(2024, 5, 5, 3)), R(make(2020, 1, 1, 2))}).val, 1);
    EXPECT_EQ(Call("date_get_hour", {R(Call("date_date_of", {R(make(2024, 5, 5, 13, 7))}).val)}).val, 0);
    // The time of day on its own is placed on a day in 1970.
    EXPECT_EQ(Call("date_get_year", {R(Call("date_time_of", {R(make(2024, 5, 5, 13, 7))}).val)}).val, 1970);
    EXPECT_EQ(Call("date_is_today", {R(Call("date_current_datetime", {}).val)}).val, 1);
    // The last second of 1969 is a date like any other.
    EXPECT_EQ(make(1969, 12, 31, 23, 59, 59), (-1 + 0.5) / 86400 + 25569);
    // A number far beyond what calendar conversion can handle gives a fixed text, or -1 from a
    // getter.
    EXPECT_EQ(TextOf(Call("date_datetime_string", {R(1e300)})), "invalid time");
    EXPECT_EQ(Call("date_get_year", {R(1e300)}).val, -1);
}

TEST_F(MiscBuiltins, DebugMessagesArePrintedInPiecesAndTagged)
{
    OutputCapture::Clear();
    // Reals print with two decimals when they have a fraction and none when whole. Later arguments
    // fill the numbered places of a text; when the first argument is not a text, they are ignored.
    Call("show_debug_message", {R(1.5)});
    Call("show_debug_message", {S("{0} of {1}"), R(3), R(10)});
    Call("show_debug_message", {R(5), R(6)});
    EXPECT_EQ(OutputCapture::Text(), "1.50\n3 of 10\n5\n");
    OutputCapture::Clear();
    // The text is long enough to be printed in several pieces. They must join up with nothing
    // between them and a single line break at the end.
    Call("show_debug_message", {S(std::string(2500, 'q'))});
    EXPECT_EQ(OutputCapture::Text(), std::string(2500, 'q') + "\n");
    // The values come as an array, and the places may name them in any order.
    Call("show_debug_message_ext", {S("{1}-{0}"), ArrayOf({S("a"), S("b")})});
    EXPECT_NE(OutputCapture::Text().find("b-a\n"), std::string::npos);
    const std::string report = errors.During([] { Call("show_debug_message_ext", {R(1), ArrayOf({})}); });
    EXPECT_NE(report.find("show_debug_message_ext :: argument 0 is not a string"), std::string::npos);
    OutputCapture::Clear();
    const std::string notArray = errors.During([] { Call("show_debug_message_ext", {S("{0}"), R(2)}); });
    EXPECT_NE(notArray.find("show_debug_message_ext :: argument 1 is not an array"), std::string::npos) << notArray;
    EXPECT_EQ(OutputCapture::Text().find("{0}"), std::string::npos) << "nothing is printed";
    // A game built with debugging (the header's first byte 0) also tags its messages
    // for the debugger; another does not, whatever game an earlier test loaded.
    const uint8_t flags = g_DebugBuild;
    g_DebugBuild = 0;
    // The count before the call is also the index at which the next tag will be stored.
    const int tags = Debug_TagCount();
    Call("show_debug_message", {S(std::string(600, 't'))});
    const int tagged = Debug_TagCount();
    g_DebugBuild = 1;
    Call("show_debug_message", {S("not tagged")});
    const int after = Debug_TagCount();
    // Restored ahead of the assertion, which would leave the test at once if it failed.
    g_DebugBuild = flags;
    ASSERT_EQ(tagged, tags + 1);
    // A tag keeps at most 511 characters of its message, so 600 are cut.
    EXPECT_EQ(std::string(Debug_GetTag(tags, nullptr)).size(), 511u);
    EXPECT_EQ(after, tags + 1);
}

TEST_F(MiscBuiltins, OverlaySettings)
{
    using namespace GraphicsPerf;
    // The overlay settings are globals, so the test starts from cleared flags and returns them to
    // that at the end.
    ms_DisplayFlags = ms_MinimisedFlags = 0;
    // An undefined second argument counts as not given, and the minimised flags then come out the
    // same as the display flags. The scale of 10 is limited to 4.
    Call("show_debug_overlay", {QFRValue(true), V(Undefined()), R(10)});
    EXPECT_EQ(ms_DisplayFlags, 0x40000002u);
    EXPECT_EQ(ms_MinimisedFlags, 0x40000002u);
    EXPECT_EQ(ms_frameScale, 4.0f);
    EXPECT_EQ(Call("is_debug_overlay_open", {}).val, 1);
    // The second argument false takes bit 2 out of the minimised flags. The scale is raised from
    // 0.2 to its lower limit of 0.5, the alpha of 1.5 is held to 1, and the gamepad index 2.9 is
    // cut to 2.
    Call("show_debug_overlay", {QFRValue(true), QFRValue(false), R(0.2), R(1.5), QFRValue(false), R(2.9)});
    EXPECT_EQ(ms_MinimisedFlags & 2u, 0u);
    EXPECT_EQ(ms_frameScale, 0.5f);
    EXPECT_EQ(ms_debugAlpha, 1.0f);
    EXPECT_FALSE(ms_debugGamepadEnable);
    EXPECT_EQ(ms_debugGamepadIndex, 2);
    Call("show_debug_log", {QFRValue(false)});
    EXPECT_EQ(Call("is_debug_overlay_open", {}).val, 0);
    ms_DisplayFlags = ms_MinimisedFlags = 0;
    ms_debugGamepadEnable = true;
    ms_debugGamepadIndex = -1;
}

TEST_F(MiscBuiltins, CollectorControlAndGameSpeed)
{
    const int32_t savedDo = g_fDoGC;
    const int64_t savedTarget = g_GC_opt_targetframeexectime;
    // The answer is a real holding 0 or 1, not a boolean.
    EXPECT_EQ(Call("gc_is_enabled", {}).Kind(), VALUE_REAL);
    Call("gc_enable", {QFRValue(false)});
    EXPECT_EQ(Call("gc_is_enabled", {}).val, 0);
    Call("gc_collect", {});
    // A collection can be requested while the collector is disabled; the request shows as this
    // flag, which the test lowers again below.
    EXPECT_TRUE(g_fForceSingleGC);
    // The budget is an int64 both ways: one past 32 bits reads back whole.
    for (const int64_t micros : {int64_t(-500), int64_t(3000000000), int64_t(-3000000000)}) {
        SCOPED_TRACE(micros);
        Call("gc_target_frame_time", {R(double(micros))});
        const QFRValue target = Call("gc_get_target_frame_time", {});
        EXPECT_EQ(target.Kind(), VALUE_INT64);
        // 3000000000 does not fit in 32 bits, so passing through an int anywhere on the way would
        // change it. Negative budgets are kept too.
        EXPECT_EQ(target.v64, micros);
    }
    const QFRValue stats = Call("gc_get_stats", {});
    ASSERT_EQ(stats.Kind(), VALUE_OBJECT);
    const RValue* counts = stats.pObj->FindValue("num_objects_in_generation");
    ASSERT_NE(counts, nullptr);
    // One count for each of the collector's five generations.
    EXPECT_EQ(TextsOf(*counts).size(), 5u);
    EXPECT_NE(stats.pObj->FindValue("gc_frame"), nullptr);
    g_fDoGC = savedDo;
    g_fForceSingleGC = false;
    g_GC_opt_targetframeexectime = savedTarget;

    // The second argument chooses the unit: 1 is microseconds per frame, 0 is frames per second. A
    // frame of 16667 microseconds therefore reads back as just under 60 frames per second.
    Call("game_set_speed", {R(16667), R(1)});
    EXPECT_DOUBLE_EQ(Call("game_get_speed", {R(0)}).val, 1000000.0 / 16667);
    const std::string backwards = errors.During([] { Call("game_set_speed", {R(-1), R(0)}); });
    EXPECT_NE(backwards.find("game_set_speed() - game time can't run backwards"), std::string::npos);
    Call("game_set_speed", {R(60), R(0)});
    EXPECT_DOUBLE_EQ(Call("game_get_speed", {R(1)}).val, 1000000.0 / 60);
    // Call runs the built-in without an instance, which the alarm built-ins report by name.
    const std::string alarm = errors.During([] { Call("alarm_get", {R(0)}); });
    EXPECT_NE(alarm.find("alarm_get() can only be called from an instance"), std::string::npos);
    const std::string alarmSet = errors.During([] { Call("alarm_set", {R(0), R(5)}); });
    EXPECT_NE(alarmSet.find("alarm_set() can only be called from an instance"), std::string::npos) << alarmSet;
}

TEST_F(MiscBuiltins, RegistrationOrderOfTheAreas)
{
    // Each area's rows follow one another in the listed order; spot rows across them.
    const char* mathRows[] = {"is_bool", "method", "array_length", "@@array_set_owner@@", "random", "randomise",
                              "real", "@@string@@", "string_foreach", "point_distance", "weak_ref_any_alive"};
    int last = -1;
    for (const char* name : mathRows) {
        const int id = BuiltinId(name);
        // Ids are handed out in registration order, so rising ids prove the order without fixing
        // any id itself.
        EXPECT_GT(id, last) << name;
        last = id;
    }
    // Distances are checked, not absolute ids, so they hold wherever the area starts. A built-in
    // added or removed between the two names changes the distance.
    EXPECT_EQ(BuiltinId("weak_ref_any_alive") - BuiltinId("is_bool"), 179);
    EXPECT_EQ(BuiltinId("randomise") - BuiltinId("randomize"), 1);
    EXPECT_EQ(BuiltinId("extension_get_option_value") - BuiltinId("event_inherited"), 114);
    EXPECT_EQ(BuiltinId("alarm_set") - BuiltinId("event_inherited"), 22);
    EXPECT_EQ(BuiltinId("date_current_datetime") - BuiltinId("event_inherited"), 64);
    EXPECT_EQ(BuiltinId("gif_open") - BuiltinId("event_inherited"), 21);
    // The GIF rows hold the capture built-ins: an opened GIF hands its file back in a buffer.
    const double gif = Call("gif_open", {R(1), R(1)}).val;
    // Negative handles mean failure, and the save must not be tried with one.
    ASSERT_GE(gif, 0.0);
    const double buffer = Call("gif_save_buffer", {R(gif)}).val;
    ASSERT_GE(buffer, 0.0);
    // The buffer returned by gif_save_buffer belongs to the caller, so the test frees it.
    FreeIBuffer(int(buffer));
}

}  // namespace

namespace {

TEST_F(MiscBuiltins, ExtensionQueriesWithoutPackages)
{
    EXPECT_EQ(Call("extension_exists", {S("none")}).val, 0);
    // An unknown extension is no error for these queries: they answer undefined, and only missing
    // arguments are reported.
    EXPECT_EQ(Call("extension_get_version", {S("none")}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("extension_get_option_value", {S("none"), S("opt")}).Kind(), VALUE_UNDEFINED);
    const std::string one = errors.During([] { Call("extension_exists", {}); });
    EXPECT_NE(one.find("extension_exists() - requires one argument to be passed in"), std::string::npos) << one;
    const std::string two = errors.During([] { Call("extension_get_option_value", {S("x")}); });
    EXPECT_NE(two.find("extension_get_option_value() - requires two arguments to be passed in"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(MiscBuiltins, DebugEventCommandsByPrefix)
{
    // The ErrorOnWarnings command below turns this global on, and leaving it on would affect later
    // tests.
    const bool saved = g_ForceErrorOnWarning;
    // The command is recognised from the start of its word, so "DumpMe" is enough. The second
    // argument asks for the figures without printing.
    const QFRValue memory = Call("debug_event", {S("DumpMe"), QFRValue(true)});
    ASSERT_EQ(memory.Kind(), VALUE_OBJECT);
    const RValue* total = memory.pObj->FindValue("totalUsed");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->Kind(), VALUE_INT64);
    EXPECT_GT(total->v64, 0);
    Call("debug_event", {S("ErrorOnWarnings")});
    EXPECT_TRUE(g_ForceErrorOnWarning);
    g_ForceErrorOnWarning = saved;
    // The used memory is reported as -1 here, while the member itself is still present.
    EXPECT_EQ(Call("debug_event", {S("GetUsedMem")}).pObj->FindValue("usedMem")->val, -1);
    EXPECT_EQ(Call("debug_event", {S("VMTrace")}).Kind(), VALUE_OBJECT);   // matches no word

    // Resource counts: two ds lists made here are counted; quiet writes nothing. A
    // running game has its audio engine started or switched off ("-noaudio"); here it
    // is off, or the emitter counter would warn of an engine never started.
    const bool savedNoAudio = g_fNoAudio;
    g_fNoAudio = true;
    QFRValue a, b;
    F_DsListCreate(a, nullptr, nullptr, 0, nullptr);
    F_DsListCreate(b, nullptr, nullptr, 0, nullptr);
    ErrorCapture& console = errors;
    // Throws away what was reported so far, so that the check for silence sees only the next call.
    console.Take();
    const QFRValue counts = Call("debug_event", {S("ResourceCounts"), QFRValue(true)});
    EXPECT_TRUE(console.Text().empty()) << console.Text();
    ASSERT_EQ(counts.Kind(), VALUE_OBJECT);
    const RValue* lists = counts.pObj->FindValue("listCount");
    ASSERT_NE(lists, nullptr);
    // At least two, not exactly two, as lists made elsewhere in the process are counted as well.
    EXPECT_GE(lists->val, 2);
    EXPECT_GE(counts.pObj->FindValue("listMaxIndex")->val, RefIndex(b));
    for (const char* member : {"mapCount", "bufferArrayAllocatedSize", "vertexBufferCount", "surfaceCount",
                               "partEmitterCount", "timeSourceCount", "spriteCount", "timelineCount"})
        EXPECT_NE(counts.pObj->FindValue(member), nullptr) << member;
    EXPECT_EQ(counts.pObj->FindValue("instanceCount"), nullptr);   // no room runs
    Call("debug_event", {S("ResourceCounts")});
    // Without the second argument the same command also writes its figures to the console.
    EXPECT_NE(console.Text().find("Resource Counts\nDS Lists: "), std::string::npos) << console.Text();
    EXPECT_NE(console.Text().find("Timelines: "), std::string::npos);
    DestroyDsList(RefIndex(a));
    DestroyDsList(RefIndex(b));
    g_fNoAudio = savedNoAudio;
}

// Vertex buffers are counted by live slot; with the audio engine off the emitter
// counter reports none and leaves the index figures as the vertex buffers set them.
TEST_F(MiscBuiltins, ResourceCountsOfVertexBuffersAndAudioEmitters)
{
    const bool savedNoAudio = g_fNoAudio;
    g_fNoAudio = true;
    // Starts from an empty table, so the live count below can be exact.
    FreeAllVertexBuffers();
    const int first = AllocBufferVertex(16);
    const int second = AllocBufferVertex(16);
    const int third = AllocBufferVertex(16);
    // Freeing the middle one leaves a gap: two buffers are live while the highest index in use is
    // still the third's.
    FreeBufferVertex(second);
    const QFRValue counts = Call("debug_event", {S("ResourceCounts"), QFRValue(true)});
    ASSERT_EQ(counts.Kind(), VALUE_OBJECT);
    auto member = [&](const char* name) {
        const RValue* v = counts.pObj->FindValue(name);
        // -99 stands for an absent member, a value that none of the checks expects, so a missing
        // name fails the comparison and no null is followed.
        return v != nullptr ? v->val : -99.0;
    };
    EXPECT_EQ(member("vertexBufferCount"), 2);
    EXPECT_EQ(member("vertexBufferMaxIndex"), third);
    // The allocated size is the number of slots in the table, free ones included, so it is not the
    // count of live buffers.
    EXPECT_EQ(member("vertexBufferArrayAllocatedSize"), g_VertexBufferCount);
    EXPECT_EQ(member("audioEmitterCount"), 0);
    EXPECT_EQ(member("audioEmitterMaxIndex"), third);
    EXPECT_EQ(member("audioEmitterArrayAllocatedSize"), g_VertexBufferCount);
    errors.Take();
    Call("debug_event", {S("ResourceCounts")});
    const std::string line = "VertexBuffers : 2 (Max Index " + std::to_string(third) + " Allocated Size ";
    EXPECT_NE(errors.Text().find(line), std::string::npos) << errors.Text();
    EXPECT_NE(errors.Text().find("Audio Emitters : 0 (Max Index " + std::to_string(third)), std::string::npos);
    FreeBufferVertex(first);
    FreeBufferVertex(third);
    g_fNoAudio = savedNoAudio;
}

}  // namespace

namespace {

// In a child process: a fresh table filled by every area that is built so far.
TEST(BuiltinRegistrationDeathTest, EveryAreaRegistersWithoutADuplicateName)
{
    // In this style the child starts the test program afresh and runs this test up to the death
    // test, so it does not inherit the parent's threads or built-in table.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, 0 for success. It empties the table, silences
    // output and errors, clears the error flag and registers every area; an error during
    // registration raises the flag even though nothing is shown. The parent's own table stays as
    // it was.
    EXPECT_EXIT(
        {
            FINALIZE_Code_Function();
            g_fInhibitDefaultOutput = true;
            g_fSuppressErrors = true;
            Code_Error_Occured = false;
            InitTWSFunctions();
            // The time area sits between the miscellaneous and the data-structure areas.
            const int time = BuiltinId("time_source_create");
            const bool timeArea = time > BuiltinId("extension_get_option_value") && time < BuiltinId("ds_set_precision") &&
                                  BuiltinId("call_cancel") - time == 20;
            const bool ok = !Code_Error_Occured && BuiltinId("string_trim") >= 0 && BuiltinId("date_get_week") >= 0 &&
                            timeArea;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

TEST_F(MiscBuiltins, AlarmsOfAnInstance)
{
    CInstance* inst = new CInstance(0.0f, 0.0f, 100001, -1, false);
    // A new instance's alarms read -1, which means not set.
    EXPECT_EQ(CallOn(inst, "alarm_get", {R(3)}).val, -1.0);
    struct Case {
        int index, value;
        double after;                             // alarm_get(index) afterwards
    };
    // The cases run in order on one instance, so alarm 0 is first set to 30 and later put back to
    // -1. A value of 0 is stored as it is and differs from unset.
    const Case cases[] = {
        {0, 30, 30}, {11, 5, 5}, {0, -1, -1}, {4, 0, 0},
        {12, 5, -1}, {-1, 5, -1}, {1000, 5, -1},   // outside 0..11: ignored and read as -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        CallOn(inst, "alarm_set", {R(c.index), R(c.value)});
        const QFRValue got = CallOn(inst, "alarm_get", {R(c.index)});
        EXPECT_EQ(got.Kind(), VALUE_REAL);
        EXPECT_EQ(got.val, c.after);
    }
    // The writes outside the range must not have spilled into the first or last alarm: 11 still
    // holds 5 and 0 still holds -1.
    EXPECT_EQ(inst->GetTimer(11), 5);
    EXPECT_EQ(CallOn(inst, "alarm_get", {R(0)}).val, -1.0);
}

// In a child process: a fresh table filled by the miscellaneous area in sandboxed
// mode, set by the command line or by the game header.
TEST(BuiltinRegistrationDeathTest, SandboxedGamesHaveNoExternalBuiltins)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<uint8_t> header(104, 0);   // a version-8 header with no rooms
    header[1] = 8;
    // The flags start at byte 68 with the lowest byte first, so 0x10 in the second byte is 0x1000.
    header[68 + 1] = 0x10;                 // flag 0x1000
    // Either source has to set g_SteamWorkshop by itself. The header is captured by reference and
    // outlives the calls, as both belong to this test.
    const std::function<void()> sources[] = {[] { ProcessCommandLine("-steam"); },
                                             [&header] { Header_LoadStartup(header.data(), uint32_t(header.size())); }};
    for (const auto& sandbox : sources) {
        // Exit code 2 means the source did not turn sandboxed mode on, and 1 that the table is
        // wrong. The mode has to be set before InitMiscFunctions, which reads it while
        // registering. Three external built-ins are left out, so alarm_set lies 19 places after
        // event_inherited and not 22, and window_handle directly follows event_perform_object.
        EXPECT_EXIT(
            {
                FINALIZE_Code_Function();
                sandbox();
                if (!g_SteamWorkshop) std::exit(2);
                InitMiscFunctions();
                int id = 0;
                bool ok = BuiltinId("alarm_set") - BuiltinId("event_inherited") == 19 &&
                          BuiltinId("window_handle") - BuiltinId("event_perform_object") == 1;
                for (const char* name : {"external_define", "external_call", "external_free"})
                    ok = ok && !Code_Function_Find(name, &id);
                std::exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

}  // namespace
