// The shared helpers of the booted game, called by their global names: the edge cases
// of tests/data/game/util_cases.txt, whose results Python computed
// (make_util_cases.py), the 61.3-second race time among them; today's date against the
// C library's own formatting of the local date, in two time zones a day apart.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_hooks.h"
#include "foundation/foundation.h"
#include "game_fixture.h"
#include "support/suite_paths.h"

namespace {

GameFunc f_array_push{"array_push"}, f_string{"string"}, f_min{"min"}, f_max{"max"};

// The helpers by the global names their unit binds them to.
GameVar v_approach{"approach"}, v_sign_nz{"sign_nz"}, v_pct_between{"pct_between"}, v_ease_in{"ease_in"},
    v_ease_out{"ease_out"}, v_ease_in_out{"ease_in_out"}, v_fmt_date_today{"fmt_date_today"}, v_fmt_time{"fmt_time"},
    v_speed_kmh{"speed_kmh"}, v_units_to_km{"units_to_km"}, v_fmt_time_plain{"fmt_time_plain"},
    v_num_pad{"num_pad"}, v_px_width{"px_width"}, v_count_true{"count_true"}, v_im_browser{"im_browser"},
    v_auf_mobil{"auf_mobil"}, v_lan_moeglich{"lan_moeglich"}, v_message{"message"};

const std::map<std::string, const GameVar*> kHelpers = {
    {"approach", &v_approach},       {"sign_nz", &v_sign_nz},         {"pct_between", &v_pct_between},
    {"ease_in", &v_ease_in},         {"ease_out", &v_ease_out},       {"ease_in_out", &v_ease_in_out},
    {"fmt_time", &v_fmt_time},       {"fmt_time_plain", &v_fmt_time_plain}, {"speed_kmh", &v_speed_kmh},
    {"units_to_km", &v_units_to_km}, {"num_pad", &v_num_pad},         {"px_width", &v_px_width},
    {"count_true", &v_count_true},   {"im_browser", &v_im_browser},   {"auf_mobil", &v_auf_mobil},
    {"lan_moeglich", &v_lan_moeglich},
};

std::string FromHex(const std::string& hex)
{
    std::string text;
    if (hex == "-") return text;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) text += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return text;
}

// A value of the table's notation (see make_util_cases.py).
QFRValue Value(const std::string& token)
{
    if (token == "u") return Undefined();
    const std::string body = token.substr(2);
    switch (token[0]) {
    case 'r': return QFRValue(std::strtod(body.c_str(), nullptr));
    case 'b': return QFRValue(body == "1");
    case 's': {
        QFRValue text;
        QFCreateString(&text, FromHex(body).c_str());
        return text;
    }
    case 'a': {
        CInstance* self = GameFixture::Self();
        QFRValue array = Array(self, self);
        std::istringstream items(body);
        for (std::string item; std::getline(items, item, ',');) Call(self, self, f_array_push, array, Value(item));
        return array;
    }
    }
    ADD_FAILURE() << "bad token " << token;
    return Undefined();
}

std::string TextOf(const QFRValue& value)
{
    const char* text = value;
    return text != nullptr ? text : "";
}

// Calls the method value a global holds, as a script calls a helper by its name; a
// runtime error is a failure that names its message.
QFRValue CallGlobal(const GameVar& name, std::vector<QFRValue>& args)
{
    std::vector<QFRValue*> pointers;
    for (QFRValue& arg : args) pointers.push_back(&arg);
    QFRValue result;
    try {
        QFTWS_CallMethod(GameFixture::Self(), GameFixture::Self(), result, int(args.size()), Global(name),
                         pointers.data());
    } catch (const QFTWSException& e) {
        QFRValue error(static_cast<const QFRValue&>(e.m_value));
        ADD_FAILURE() << "runtime error: " << TextOf(Call(GameFixture::Self(), GameFixture::Self(), f_string, error));
    }
    return result;
}

class Util : public GameFixture {};

TEST_F(Util, EdgeCasesGiveWhatPythonComputed)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/game/util_cases.txt");
    ASSERT_TRUE(in) << "tests/data/game/util_cases.txt";
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        SCOPED_TRACE(line);
        std::istringstream words(line);
        std::string name, word;
        words >> name;
        std::vector<QFRValue> args;
        while (words >> word && word != "=") args.push_back(Value(word));
        words >> word;
        const QFRValue want = Value(word);
        ASSERT_TRUE(kHelpers.count(name)) << name;
        const QFRValue got = CallGlobal(*kHelpers.at(name), args);
        if (got.kind != want.kind) ADD_FAILURE() << "kind " << got.kind << ", not " << want.kind;
        else if (want.kind == VALUE_STRING) EXPECT_EQ(TextOf(got), TextOf(want));
        else EXPECT_EQ(got.val, want.val);
    }
}

// approach over arguments of every kind it may get picks as the script's own min and
// max through the built-in table do: the same kind and value, or the same error message.
struct Outcome {
    QFRValue value;
    std::string error;
};
template <class Body>
Outcome Attempt(const Body& body)
{
    Outcome out;
    try {
        out.value = body();
    } catch (const QFTWSException& e) {
        out.error = TextOf(Member(static_cast<const QFRValue&>(e.m_value), v_message));
    }
    return out;
}

TEST_F(Util, ApproachPicksAsMinAndMaxDo)
{
    CInstance* self = GameFixture::Self();
    const double nan = std::nan("");
    const struct {
        const char* name;
        QFRValue value, target, step;
    } cases[] = {
        {"reals up", 1.0, 4.0, 2.0},       {"reals down", 4.0, 1.0, 2.0},        {"nan value", nan, 3.0, 1.0},
        {"nan target", 2.0, nan, 1.0},     {"bool target", 0.0, true, 0.25},     {"int64 target", 1.0, 9LL, 2.0},
        {"int64 value", 9LL, 1.0, 2LL},    {"numeric text", 1.0, QFRValue("7", true), 2.0},
        {"plain text", 1.0, QFRValue("x", true), 2.0}, {"undefined target", 1.0, Undefined(), 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = Attempt([&] {
            QFRValue args[] = {c.value, c.target, c.step};
            QFRValue* pointers[] = {&args[0], &args[1], &args[2]};
            QFRValue result;
            QFTWS_CallMethod(self, self, result, 3, Global(v_approach), pointers);
            return result;
        });
        const Outcome want = Attempt([&] {
            const bool up = c.value < c.target;
            return Call(self, self, up ? f_min : f_max,
                        up ? c.value + c.step : c.value - c.step, c.target);
        });
        EXPECT_EQ(got.error, want.error);
        ASSERT_EQ(got.value.kind, want.value.kind);
        if (want.value.kind == VALUE_STRING) {
            EXPECT_EQ(TextOf(got.value), TextOf(want.value));
        } else if (want.value.kind != VALUE_UNDEFINED) {
            EXPECT_EQ(got.value.v64, want.value.v64);
        }
    }
}

// The maths built-ins the compiled code calls in place, each replaced for the test: a
// game's replacement is called, with the arguments the script gave, as a script's own
// call of the built-in calls it.
class MathsHooks : public BuiltinHooks<MathsHooks> {
public:
    static constexpr std::array<const char*, 9> kNames = {"abs",  "sign", "floor", "round", "clamp",
                                                          "lerp", "min",  "max",   "array_length"};
    void Record(size_t index, int argc, RValue*) { calls[index] = argc; }
    bool Runs(size_t) const { return true; }
    std::array<int, kNames.size()> calls{};
};

TEST_F(Util, TheMathsBuiltInsCalledInPlaceHonourAReplacement)
{
    CInstance* self = GameFixture::Self();
    const QFRValue list = Array(self, self);
    const struct {
        size_t hook;
        int argc;
        std::function<QFRValue()> call;
        double want;
    } cases[] = {
        {0, 1, [&] { return Abs(self, self, -2.5); }, 2.5},
        {1, 1, [&] { return Sign(self, self, -2.5); }, -1},
        {2, 1, [&] { return Floor(self, self, 2.5); }, 2},
        {3, 1, [&] { return Round(self, self, 2.5); }, 2},
        {4, 3, [&] { return Clamp(self, self, 5.0, 0.0, 3.0); }, 3},
        {5, 3, [&] { return Lerp(self, self, 0.0, 4.0, 0.25); }, 1},
        {6, 2, [&] { return CallMin(self, self, 1.0, 2.0); }, 1},
        {7, 2, [&] { return CallMax(self, self, 1.0, 2.0); }, 2},
        {8, 1, [&] { return ArrayLength(self, self, list); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(MathsHooks::kNames[c.hook]);
        MathsHooks hooks;
        EXPECT_EQ(c.call().val, c.want);
        EXPECT_EQ(hooks.calls[c.hook], c.argc);
    }
}

// The local date in the C library's words: day and month padded with a space.
std::string LocalDate()
{
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char text[16];
    strftime(text, sizeof text, "%e.%_m.%y", &local);
    return text;
}

// Sets TZ for its life, and puts the old one back.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) m_old = std::make_unique<std::string>(old);
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (m_old) setenv("TZ", m_old->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::unique_ptr<std::string> m_old;
};

TEST_F(Util, TodayIsTheLocalDate)
{
    // Fourteen hours ahead of UTC and twelve behind: always two different dates.
    std::vector<std::string> dates;
    for (const char* zone : {"AHEAD-14", "BEHIND+12"}) {
        SCOPED_TRACE(zone);
        TimeZone scope(zone);
        std::vector<QFRValue> none;
        std::string before, after, got;
        do {                                      // again when the date turned during the call
            before = LocalDate();
            got = TextOf(CallGlobal(v_fmt_date_today, none));
            after = LocalDate();
        } while (before != after);
        EXPECT_EQ(got, before);
        EXPECT_EQ(got.size(), 8u);
        dates.push_back(got);
    }
    EXPECT_NE(dates[0], dates[1]);
}

}  // namespace
