// The path built-ins called through the built-in table: queries and their values for
// a missing path, settings kept in range, points out of range, copies by number and
// by reference, the refusals and their messages, and edits reaching the path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "builtins/resources.h"
#include "core/rvalue_convert.h"
#include "world/path.h"

namespace {

// Runs the path functions by name on a path list that is set up afresh for each test, so the first
// path a test makes has index 0 and the name __newpath0. ThreePoints builds the common open path,
// Num reads a real result, and the errors member collects what a call reports. A deleted path
// keeps its slot, which lets the tests tell a missing path inside the list from an index beyond
// it. Within a test the later expectations build on the earlier calls, so the calls cannot be
// reordered.
class PathBuiltins : public BuiltinTest {
protected:
    static void SetUpTestSuite()
    {
        BuiltinTest::SetUpTestSuite();
        int id = -1;
        // The functions are registered only when path_add is not in the table yet, so a second run
        // of this setup in the same process does not add them again.
        if (!Code_Function_Find("path_add", &id)) InitResourceFunctions();
    }
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Path_Init();
    }
    void TearDown() override
    {
        Path_Quit();
        BuiltinTest::TearDown();
    }
    static double Num(const char* name, const std::vector<QFRValue>& args) { return Call(name, args).val; }

    // A path reference to a new path with three points, (0,0) (30,0) (30,40), open.
    static QFRValue ThreePoints()
    {
        QFRValue path = Call("path_add", {});
        // A new path is closed, which would add the leg from (30,40) back to (0,0), 50 long.
        // Opening it leaves 30 + 40 = 70, the length the tests count on.
        Call("path_set_closed", {path, R(0)});
        for (auto p : {std::vector<double>{0, 0, 100}, {30, 0, 50}, {30, 40, 80}})
            Call("path_add_point", {path, R(p[0]), R(p[1]), R(p[2])});
        return path;
    }
};

TEST_F(PathBuiltins, QueriesReadThePathAndGiveTheirValueForAMissingOne)
{
    const QFRValue path = ThreePoints();
    const int index = RefIndex(path);
    const QFRValue gone = Call("path_add", {});
    // The deleted path had index 1, still inside the list, so the calls on it below meet an empty
    // slot and not an index out of range.
    Call("path_delete", {gone});
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        double value;
    };
    // Half of 70 is 35: 30 along the first leg and 5 up the second, giving (30, 5). The speed
    // there is 50 + (80 - 50) * 5 / 40 = 53.75. A point index out of range reads (0, 0) with speed
    // 1.
    const std::vector<Case> cases = {
        {"path_get_length", {path}, 70},         {"path_get_kind", {path}, 0},
        {"path_get_closed", {path}, 0},          {"path_get_precision", {path}, 4},
        {"path_get_number", {R(index)}, 3},      {"path_get_point_x", {path, R(1)}, 30},
        {"path_get_point_y", {path, R(2)}, 40},  {"path_get_point_speed", {path, R(2)}, 80},
        {"path_get_point_x", {path, R(99)}, 0},  {"path_get_point_y", {path, R(-1)}, 0},
        {"path_get_point_speed", {path, R(99)}, 1},
        {"path_get_x", {path, R(0.5)}, 30},      {"path_get_y", {path, R(0.5)}, 5},
        {"path_get_speed", {path, R(0.5)}, 53.75},
        {"path_exists", {path}, 1},              {"path_exists", {gone}, 0},
        {"path_exists", {S("p")}, 0},            {"path_exists", {R(99)}, 0},
        // a deleted path in range is missing
        {"path_get_length", {gone}, -1},         {"path_get_kind", {gone}, -1},
        {"path_get_closed", {gone}, 0},          {"path_get_precision", {gone}, -1},
        {"path_get_number", {gone}, -1},         {"path_get_point_x", {gone, R(0)}, -1},
        {"path_get_point_speed", {gone, R(0)}, -1}, {"path_get_x", {gone, R(0)}, -1},
        {"path_get_speed", {gone, R(0)}, -1},
    };
    for (const Case& c : cases) {
        // No row expects -999, so a call that ends before giving a value fails the comparison
        // below.
        double value = -999;
        EXPECT_EQ(errors.During([&] { value = Num(c.name, c.args); }), "") << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    EXPECT_EQ(TextOf(Call("path_get_name", {path})), "__newpath0");
    EXPECT_EQ(TextOf(Call("path_get_name", {gone})), "<undefined>");
    EXPECT_EQ(TextOf(Call("path_get_name", {R(42)})), "<undefined>");
    // Index 5 lies beyond the two slots and is reported as an error, while the deleted path's slot
    // above gave -1 with no error.
    EXPECT_NE(errors.During([&] { Call("path_get_kind", {R(5)}); }).find("invalid reference to"), std::string::npos);
}

TEST_F(PathBuiltins, SettingsAreStoredInRangeAndRecomputeThePath)
{
    const QFRValue path = ThreePoints();
    Call("path_set_kind", {path, R(5)});
    EXPECT_EQ(Num("path_get_kind", {path}), 0);
    Call("path_set_kind", {path, R(1)});
    EXPECT_EQ(Num("path_get_kind", {path}), 1);
    EXPECT_LT(Num("path_get_length", {path}), 70);   // the curve cuts the corner
    // Precision is held between 0 and 8, so 20 becomes 8 and, below, -4 becomes 0.
    Call("path_set_precision", {path, R(20)});
    EXPECT_EQ(Num("path_get_precision", {path}), 8);
    Call("path_set_precision", {path, R(-4)});
    EXPECT_EQ(Num("path_get_precision", {path}), 0);
    EXPECT_EQ(Num("path_get_length", {path}), 50);   // first to last point
    Call("path_set_closed", {path, R(1)});
    EXPECT_EQ(Num("path_get_closed", {path}), 1);
    EXPECT_EQ(Num("path_get_length", {path}), 0);    // a closed curve at precision 0 has no points
}

TEST_F(PathBuiltins, CopiesComeBackAsANumberFromDuplicateAndAReferenceFromAdd)
{
    const QFRValue path = ThreePoints();
    ASSERT_EQ(path.Kind(), VALUE_REF);
    EXPECT_EQ(RefType(path), REF_PATH);
    // The two calls that make a path differ in what they return: path_add a reference,
    // path_duplicate the plain index of the new slot, here 1. The calls below take either.
    const QFRValue copy = Call("path_duplicate", {path});
    ASSERT_EQ(copy.Kind(), VALUE_REAL);
    EXPECT_EQ(copy.val, 1);
    EXPECT_EQ(TextOf(Call("path_get_name", {copy})), "__newpath1");
    EXPECT_EQ(Num("path_get_length", {copy}), 70);

    // Assign and append through references and numbers.
    const QFRValue other = Call("path_add", {});
    Call("path_assign", {other, copy});
    EXPECT_EQ(Num("path_get_number", {other}), 3);
    // The three points of the source go after the three assigned ones, 3 + 3 = 6, and the source
    // keeps its own three.
    Call("path_append", {other, path});
    EXPECT_EQ(Num("path_get_number", {other}), 6);
    EXPECT_EQ(Num("path_get_number", {path}), 3);

    const QFRValue gone = Call("path_add", {});
    Call("path_delete", {gone});
    // A result of -7 in a row means that only the message is checked.
    struct Refusal {
        const char* name;
        std::vector<QFRValue> args;
        const char* message;
        double result;                            // with the error suppressed
    };
    const std::vector<Refusal> refusals = {
        {"path_duplicate", {gone}, "Trying to duplicate non-existing path.", 0},
        {"path_delete", {gone}, "Trying to delete non-existing path.", 0},
        {"path_append", {gone, path}, "Appending to non-existing path.", -7},
        {"path_append", {path, gone}, "Appending a non-existing path.", -7},
        {"path_assign", {path, path}, "ERROR: Can not assign a path to itself!", -7},
        {"path_assign", {path, gone}, "Error assigning a path.", -7},
    };
    // Each refused call runs twice, first to catch its message and then with the error suppressed
    // to see what it returns.
    for (const Refusal& r : refusals) {
        EXPECT_NE(errors.During([&] { Call(r.name, r.args); }).find(r.message), std::string::npos) << r.name;
        QFRValue result;
        SetReal(&result, -7);
        ErrorCapture::Suppressed([&] { result = Call(r.name, r.args); });
        if (r.result != -7) {
            EXPECT_EQ(result.val, r.result) << r.name;
        }
    }
    EXPECT_EQ(Num("path_get_number", {path}), 3);
    EXPECT_EQ(Num("path_delete", {copy}), 1);
    EXPECT_EQ(Num("path_exists", {copy}), 0);
}

TEST_F(PathBuiltins, PointEditsAndTransformsReachThePath)
{
    const QFRValue path = ThreePoints();
    // The arguments after the path are index, x, y and speed. The new point takes index 1 and
    // moves the later ones up, so the next call uses index 3 for what was point 2.
    Call("path_insert_point", {path, R(1), R(0), R(40), R(60)});   // (0,0) (0,40) (30,0) (30,40)
    Call("path_change_point", {path, R(3), R(30), R(80), R(90)});  // ... (30,80)
    Call("path_delete_point", {path, R(2)});                       // (0,0) (0,40) (30,80)
    Call("path_insert_point", {path, R(9), R(1), R(1), R(1)});     // out of range: nothing
    EXPECT_EQ(Num("path_get_number", {path}), 3);
    // The first leg is 40 and the one from (0,40) to (30,80) is 50.
    EXPECT_EQ(Num("path_get_length", {path}), 90);
    EXPECT_EQ(Num("path_get_point_speed", {path, R(1)}), 60);

    Call("path_shift", {path, R(10), R(-10)});                     // (10,-10) (10,30) (40,70)
    // The centre is the middle of the extent, (10 + 40) / 2 = 25, not the mean of the three
    // points, which would be 20. So x = 10 goes to 25 - 15 * 2 = -5 and x = 40 to 25 + 15 * 2 =
    // 55.
    Call("path_rescale", {path, R(2), R(1)});                      // centre x 25: (-5,..) (-5,..) (55,..)
    Call("path_mirror", {path});                                   // (55,-10) (55,30) (-5,70)
    Call("path_flip", {path});                                     // centre y 30: (55,70) (55,30) (-5,-10)
    Call("path_reverse", {path});                                  // (-5,-10) (55,30) (55,70)
    const double want[3][2] = {{-5, -10}, {55, 30}, {55, 70}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Num("path_get_point_x", {path, R(i)}), want[i][0]) << i;
        EXPECT_EQ(Num("path_get_point_y", {path, R(i)}), want[i][1]) << i;
    }
    // The half turn takes (-5,-10) to (55,70). Sine and cosine are rounded, so these checks need a
    // tolerance that the whole-number steps above do not.
    Call("path_rotate", {path, R(180)});                           // about (25, 30)
    EXPECT_NEAR(Num("path_get_point_x", {path, R(0)}), 55, 1e-4);
    EXPECT_NEAR(Num("path_get_point_y", {path, R(0)}), 70, 1e-4);
    Call("path_clear_points", {path});
    EXPECT_EQ(Num("path_get_number", {path}), 0);
    EXPECT_EQ(Num("path_get_length", {path}), 0);
}

}  // namespace
