// The cups table as the booted game builds it, written out as JSON and checked by
// check_cup_profiles.py against the figures in tests/data/game/cup_bounds.json: the cups'
// and stages' words and values, and each profile's least and greatest value, count of
// zeros, decimals, level start, the first stages' own profiles, no two profiles alike.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "cups/cups.h"
#include "game_fixture.h"
#include "support/suite_paths.h"

namespace {

GameFunc f_array_length{"array_length"}, f_static_get{"static_get"};
GameVar v_name{"name"}, v_desc{"desc"}, v_names{"names"}, v_themes{"themes"}, v_water{"water"},
    v_features{"features"}, v_hills{"hills"}, v_shapes{"shapes"}, v_step{"step"}, v_curves{"curves"},
    v_slopes{"slopes"};

int Length(const QFRValue& array) { return int(Call(GameFixture::Self(), GameFixture::Self(), f_array_length, array).val); }

// A real as JSON that reads back as the same double; anything else as null.
std::string Number(const QFRValue& value)
{
    if (value.kind != VALUE_REAL) return "null";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value.val);
    return text;
}

// A text as JSON (the cups' words are plain ASCII without quotes); anything else as null.
std::string Text(const QFRValue& value)
{
    const char* text = value;
    return text != nullptr ? std::string("\"") + text + "\"" : "null";
}

std::string Value(const QFRValue& value) { return value.kind == VALUE_REAL ? Number(value) : Text(value); }

std::string ValueArray(const QFRValue& array)
{
    if (array.kind != VALUE_ARRAY) return "null";
    std::string out = "[";
    for (int i = 0, n = Length(array); i < n; ++i) out += (i ? "," : "") + Value(Index(array, i));
    return out + "]";
}

std::string NumberArray(const QFRValue& array)
{
    if (array.kind != VALUE_ARRAY) return "null";
    std::string out = "[";
    for (int i = 0, n = Length(array); i < n; ++i) out += (i ? "," : "") + Number(Index(array, i));
    return out + "]";
}

std::string CupsJson(const QFRValue& cups)
{
    std::string out = "{\"cups\": [";
    for (int c = 0, n = Length(cups); c < n; ++c) {
        const QFRValue cup = Index(cups, c), shapes = Member(cup, v_shapes);
        out += std::string(c ? ",\n" : "\n") + "{\"name\": " + Text(Member(cup, v_name)) +
               ", \"desc\": " + Text(Member(cup, v_desc));
        for (auto [key, field] : {std::pair{"names", &v_names}, {"themes", &v_themes}, {"water", &v_water},
                                  {"features", &v_features}, {"hills", &v_hills}}) {
            out += std::string(", \"") + key + "\": " + ValueArray(Member(cup, *field));
        }
        out += ", \"shapes\": [";
        for (int s = 0, m = Length(shapes); s < m; ++s) {
            const QFRValue shape = Index(shapes, s);
            out += std::string(s ? ",\n" : "\n") + "{\"step\": " + Number(Member(shape, v_step)) +
                   ", \"curves\": " + NumberArray(Member(shape, v_curves)) +
                   ", \"slopes\": " + NumberArray(Member(shape, v_slopes)) + "}";
        }
        out += "]}";
    }
    return out + "]}\n";
}

class Cups : public GameFixture {};

TEST_F(Cups, EveryProfileKeepsItsStagesFigures)
{
    const std::string path = ::testing::TempDir() + "cup_profiles_" + std::to_string(getpid()) + ".json";
    {
        std::ofstream out(path);
        out << CupsJson(Script(tws_Script_cups_table));
    }
    const std::string command = std::string("/usr/bin/python3 ") + CUP_CHECK_SCRIPT + " " + CUP_BOUNDS_FILE + " " +
                                path + " > " + path + ".out 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream report(path + ".out");
    const std::string text((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(text.find("120 arrays checked, 0 faults"), std::string::npos) << text;
    std::remove(path.c_str());
    std::remove((path + ".out").c_str());
}

// Each call builds its own profiles: a change to one table leaves the next alone.
TEST_F(Cups, EveryTableHasItsOwnProfiles)
{
    QFRValue first = Script(tws_Script_cups_table);
    const QFRValue second = Script(tws_Script_cups_table);
    QFRValue curves = Member(Index(Member(Index(first, 2), v_shapes), 11), v_curves);
    const QFRValue other = Member(Index(Member(Index(second, 2), v_shapes), 11), v_curves);
    ASSERT_NE(curves.pArray, other.pArray);
    const double before = Index(other, 0).val;
    SetIndex(curves, 0, before + 1);
    EXPECT_EQ(Index(other, 0).val, before);
    EXPECT_EQ(Index(Member(Index(Member(Index(Script(tws_Script_cups_table), 2), v_shapes), 11), v_curves), 0).val,
              before);
}

// Every record and every shape is a literal of its own: each has its own static struct,
// the same on every build of the table.
TEST_F(Cups, EachRecordAndEachShapeHasAStaticStructOfItsOwn)
{
    const QFRValue first = Script(tws_Script_cups_table), second = Script(tws_Script_cups_table);
    const auto statics = [&](const QFRValue& value) {
        const QFRValue got = Call(Self(), Self(), f_static_get, value);
        EXPECT_EQ(got.kind, unsigned(VALUE_OBJECT));
        return got.kind == VALUE_OBJECT ? got.pObj : nullptr;
    };
    std::set<QFObjectBase*> records, shapes;
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        QFObjectBase* record = statics(Index(first, c));
        records.insert(record);
        EXPECT_EQ(statics(Index(second, c)), record);
        for (int s = 0; s < 15; ++s) {
            QFObjectBase* shape = statics(Index(Member(Index(first, c), v_shapes), s));
            shapes.insert(shape);
            EXPECT_EQ(statics(Index(Member(Index(second, c), v_shapes), s)), shape) << "stage " << s;
            EXPECT_EQ(records.count(shape), 0u) << "stage " << s;
        }
    }
    records.erase(nullptr);
    shapes.erase(nullptr);
    EXPECT_EQ(records.size(), 4u);
    EXPECT_EQ(shapes.size(), 60u);
}

}  // namespace
