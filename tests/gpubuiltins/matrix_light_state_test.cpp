// The matrix built-ins against numpy (tests/data/gpubuiltins/matrix_cases.py), the
// matrix stack, the lights, the GPU state stack and map, the scissor, and the order in
// which the 3D area registers them.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "builtins/geometry.h"
#include "builtins/gpu_builtins.h"
#include "core/object_base.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "gfx/batch_gl_context.h"
#include "gfx/gl_device.h"
#include "gfx/render_state.h"
#include "support/suite_paths.h"

namespace {

// Fixture for the tests below. Its static helpers turn plain lists of doubles into script arrays
// and back, so a matrix can be written as sixteen numbers with the translation in elements 12 to
// 14, the layout that the matrix_build case with 5, 6, 7 checks.
class Matrices : public GLBatch {
protected:
    static void SetUpTestSuite()
    {
        GLBatch::SetUpTestSuite();
        int id = -1;
        // The built-in table outlives a suite, so the area is registered only when one of its
        // names cannot be found yet. A second registration would disturb the ids that
        // TheAreaRegistersItsRowsInOrder compares.
        if (!Code_Function_Find("gpu_set_blendmode", &id)) Init3DFunctions();
    }
    void SetUp() override
    {
        GLBatch::SetUp();
        MakeGlobalRoot();
        // The matrix stack is shared state that one test hands on to the next. Clearing it here
        // lets the stack test start from an empty stack, whatever ran before.
        Call("matrix_stack_clear", {});
    }
    void TearDown() override
    {
        // Script objects made by a test, such as the scissor struct, go before the base class
        // takes down what it set up.
        FreeEveryObject();
        GLBatch::TearDown();
    }

    // A value that is not an array comes back as the single number -999. That differs in length
    // from a matrix or a point, so a comparison fails on it instead of following a null array
    // pointer. Elements are read through val with no look at their kind.
    static std::vector<double> Reals(const RValue& v)
    {
        std::vector<double> out;
        if (v.Kind() != VALUE_ARRAY || v.pArray == nullptr) return {-999};
        for (int i = 0; i < v.pArray->length; ++i) out.push_back(v.pArray->m_Array[i].val);
        return out;
    }
    // The length is whatever the caller gives; nothing pads or checks it. The refusal tests depend
    // on that to build arrays of one, two or three elements.
    static QFRValue Matrix(const std::vector<double>& values)
    {
        std::vector<QFRValue> items;
        for (double v : values) items.push_back(R(v));
        return ArrayOf(items);
    }
    // The tolerance is absolute up to a magnitude of 1 and relative above it: an expected 0.5 may
    // be off by 2e-5, an expected 300 by 0.006. That leaves room for single precision without
    // hiding errors in small elements.
    static void ExpectNear(const std::vector<double>& got, const std::vector<double>& expected, const std::string& what)
    {
        // A failed ASSERT leaves this helper before the loop can index past the shorter vector. It
        // does not end the calling test, which goes on to its next case.
        ASSERT_EQ(got.size(), expected.size()) << what;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], expected[i], 2e-5 * std::max(1.0, std::fabs(expected[i]))) << what << " [" << i << "]";
    }
    static std::vector<double> Identity()
    {
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }

    // During runs a callable and hands back the text of the errors reported meanwhile, so an empty
    // string means that the call stayed quiet.
    ErrorCapture errors;
};

TEST_F(Matrices, BuildersProductsInversesAndPointsMatchNumpy)
{
    std::ifstream cases(std::string(TW_TEST_DATA) + "/gpubuiltins/matrix_cases.txt");
    // Without this stop an unreadable file would give a loop that runs zero times.
    ASSERT_TRUE(cases);
    int seen = 0;
    // A line holds the built-in's name, a bar, the arguments, another bar and the expected
    // numbers. The loop over words swallows the second bar, which leaves the stream at the first
    // expected value for the loop after it.
    for (std::string text; std::getline(cases, text);) {
        std::istringstream fields(text);
        std::string name, bar;
        fields >> name >> bar;
        std::vector<double> args, expected;
        for (std::string word; fields >> word && word != "|";) args.push_back(std::stod(word));
        for (double v; fields >> v;) expected.push_back(v);
        std::vector<QFRValue> call;
        if (name == "matrix_multiply") {
            // Two matrices arrive as one run of 32 numbers: the first 16 are the left operand, the
            // rest the right one.
            call = {Matrix({args.begin(), args.begin() + 16}), Matrix({args.begin() + 16, args.end()})};
        } else if (name == "matrix_inverse") {
            call = {Matrix(args)};
        } else if (name == "matrix_transform_vertex") {
            // The point follows the matrix, so x, y and z are at positions 16, 17 and 18.
            call = {Matrix({args.begin(), args.begin() + 16}), R(args[16]), R(args[17]), R(args[18])};
        } else {
            // Names not handled above are taken to be builders, whose arguments are plain numbers
            // passed in file order. A new built-in that takes an array needs a branch of its own.
            for (double v : args) call.push_back(R(v));
        }
        ExpectNear(Reals(Call(name.c_str(), call)), expected, text.substr(0, 60));
        ++seen;
    }
    // An empty case file would otherwise pass with nothing compared.
    EXPECT_GT(seen, 0);
}

// The adjugate is divided by the determinant: multiplying by its reciprocal, rounded
// first, gives 0.49999997 for the 0.5 of diag(2, 1, 1, 41).
TEST_F(Matrices, InverseDividesTheAdjugateByTheDeterminant)
{
    const std::vector<double> inverse = Reals(Call("matrix_inverse", {Matrix({2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 41})}));
    ASSERT_EQ(inverse.size(), 16u);
    // The comparison is exact, since a tolerance would hide the very rounding in question. The
    // determinant is 2 * 41 = 82 and the cofactor of the first element is 41, so 41 / 82 must come
    // out as 0.5.
    EXPECT_EQ(inverse[0], 0.5);
    EXPECT_EQ(inverse[5], 1.0);
    // The last cofactor is 2, so the element is 2 / 82. The division is done in float and widened
    // afterwards, because the built-in's result has single precision and a double division would
    // differ from it.
    EXPECT_EQ(inverse[15], double(2.0f / 82.0f));
}

TEST_F(Matrices, ResultArraysAreWrittenInPlace)
{
    QFRValue target = Matrix(std::vector<double>(16, 7.0));
    // The alias shares the target's array. Should the built-in give its target a fresh array
    // instead of filling the old one, the alias would still read sevens.
    QFRValue alias = target;
    // With a tenth argument the matrix goes into that array and the call returns undefined. Zero
    // rotation and unit scale leave an identity with 5, 6, 7 in elements 12 to 14.
    const QFRValue result = Call("matrix_build", {R(5), R(6), R(7), R(0), R(0), R(0), R(1), R(1), R(1), target});
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    std::vector<double> expected = Identity();
    expected[12] = 5, expected[13] = 6, expected[14] = 7;
    EXPECT_EQ(Reals(alias), expected);

    QFRValue point = Matrix({9, 9, 9, 9});
    // The fifth argument is left undefined so that the sixth can name the target. (1, 1, 1) moved
    // by (5, 6, 7) gives (6, 7, 8), and the four-element target also receives the fourth
    // component, here 1. Without a target the returned array has just three elements.
    Call("matrix_transform_vertex", {Matrix(expected), R(1), R(1), R(1), V(Undefined()), point});
    EXPECT_EQ(Reals(point), (std::vector<double>{6, 7, 8, 1}));
    EXPECT_EQ(Reals(Call("matrix_transform_vertex", {Matrix(expected), R(1), R(1), R(1)})),
              (std::vector<double>{6, 7, 8}));

    // The first row is all zeros, so the determinant is 0 and there is no inverse. The built-in
    // then reports nothing, returns undefined and leaves the target's threes alone.
    QFRValue singular = Matrix({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    QFRValue untouched = Matrix(std::vector<double>(16, 3.0));
    std::string report = errors.During([&] { EXPECT_EQ(Call("matrix_inverse", {singular, untouched}).Kind(), VALUE_UNDEFINED); });
    EXPECT_EQ(report, "");
    EXPECT_EQ(Reals(untouched), std::vector<double>(16, 3.0));
}

TEST_F(Matrices, RefusalsReportTheirMessages)
{
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        const char* message;
    };
    // Rows come in the order name, arguments, expected message. Valid matrix kinds run from 0 to
    // 2, so 3 and -1 sit just outside both ends. Where a result array is passed, the other
    // arguments are acceptable, so the complaint can come only from the length of that array.
    const std::vector<Case> cases = {
        {"matrix_get", {R(3)}, "Illegal matrix type"},
        {"matrix_get", {R(-1)}, "Illegal matrix type"},
        {"matrix_get", {}, "matrix_get::Illegal argument count expected 1 or 2 got 0"},
        {"matrix_get", {R(0), Matrix({1, 2})}, "matrix_get::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_set", {R(2), R(5)}, "Illegal argument type, expecting matrix"},
        {"matrix_set", {R(2), Matrix({1})}, "Illegal matrix"},
        {"matrix_build", {R(1), R(2), R(3)}, "matrix_build::Illegal argument count expected 9 or 10 got 3"},
        {"matrix_build_projection_perspective", {R(0), R(100), R(1), R(10)},
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective_fov", {R(0), R(1), R(1), R(10)},
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {"matrix_multiply", {Matrix(Identity()), R(1)}, "Illegal argument type expected array"},
        {"matrix_multiply", {Matrix(Identity()), Matrix({1})}, "Illegal matrix expected array with 16 elements"},
        {"matrix_inverse", {R(1)}, "matrix_inverse: Illegal argument type expected array"},
        {"matrix_inverse", {Matrix(Identity()), R(1), R(2)}, "matrix_inverse: Illegal argument count expected 1 got 3"},
        {"matrix_transform_vertex", {R(1), R(1), R(1), R(1)}, "Illegal argument type"},
        {"matrix_build", {R(0), R(0), R(0), R(0), R(0), R(0), R(1), R(1), R(1), Matrix({1})},
         "matrix_build::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_build_lookat", {R(1)}, "matrix_build_lookat::Illegal argument count expected 9 or 10 got 1"},
        {"matrix_build_lookat", {R(0), R(0), R(0), R(0), R(0), R(1), R(0), R(1), R(0), Matrix({1})},
         "matrix_build_lookat::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_build_projection_ortho", {R(1), R(1), R(1)},
         "matrix_build_projection_ortho::Illegal argument count expected 4 or 5 got 3"},
        {"matrix_build_projection_ortho", {R(10), R(10), R(1), R(10), Matrix({1})},
         "matrix_build_projection_ortho::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_build_projection_perspective", {R(1), R(1), R(1)},
         "matrix_build_projection_perspective::Illegal argument count expected 4 or 5 got 3"},
        {"matrix_build_projection_perspective", {R(10), R(10), R(1), R(10), Matrix({1})},
         "matrix_build_projection_perspective::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_build_projection_perspective_fov", {R(1), R(1), R(1)},
         "matrix_build_projection_perspective_fov::Illegal argument count expected 4 or 5 got 3"},
        {"matrix_build_projection_perspective_fov", {R(60), R(1), R(1), R(10), Matrix({1})},
         "matrix_build_projection_perspective_fov::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_multiply", {Matrix(Identity())}, "Illegal argument count expected 2 or 3 got 1"},
        {"matrix_multiply", {Matrix(Identity()), Matrix(Identity()), Matrix({1})},
         "matrix_multiply::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_transform_vertex", {Matrix(Identity()), R(1), R(2), R(3), R(1), Matrix({1})},
         "matrix_transform_vertex::Illegal result matrix, expecting an array with 4 elements"},
        {"matrix_inverse", {}, "matrix_inverse: Illegal argument count expected 1 got 0"},
        {"matrix_inverse", {Matrix({1, 2})}, "matrix_inverse: Illegal matrix expected array with 16 elements"},
        {"matrix_inverse", {Matrix(Identity()), Matrix({1})},
         "matrix_inverse::Illegal result matrix, expecting an array with 16 elements"},
    };
    for (const Case& c : cases) {
        const std::string report = errors.During([&] { Call(c.name, c.args); });
        // The message is looked for inside the report, not compared with the whole of it, so text
        // around it may vary.
        EXPECT_NE(report.find(c.message), std::string::npos) << c.name << ": " << report;
    }
    // Degenerate sizes give the identity without a message.
    std::string report = errors.During([&] {
        // Width 0 and, in the next call, equal near and far planes of 5 would both lead to a
        // division by zero. Compare the perspective builder with width 0 in the table above, which
        // does report an error.
        EXPECT_EQ(Reals(Call("matrix_build_projection_ortho", {R(0), R(100), R(1), R(10)})), Identity());
        EXPECT_EQ(Reals(Call("matrix_build_projection_perspective", {R(10), R(100), R(5), R(5)})), Identity());
    });
    EXPECT_EQ(report, "");
}

TEST_F(Matrices, CurrentMatricesRoundTrip)
{
    // Scales 1, 2, 3 and translation 4, 5, 6 differ from one another, so a transposed or shuffled
    // matrix cannot pass. They are small integers, which float holds exactly, hence the exact
    // comparison.
    const std::vector<double> world = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 4, 5, 6, 1};
    for (int kind = 0; kind <= 2; ++kind) {
        // The three current matrices are shared state, so the old value is read first and put back
        // at the end of the pass.
        const QFRValue before = Call("matrix_get", {R(kind)});
        Call("matrix_set", {R(kind), Matrix(world)});
        EXPECT_EQ(Reals(Call("matrix_get", {R(kind)})), world) << kind;
        Call("matrix_set", {R(kind), before});
    }
}

// An orthographic view of x 0..32, y 0..16, z 0..1: a sphere counts when any part of it
// is inside, and the answer is a boolean.
TEST_F(Matrices, SpheresAreTestedAgainstTheCurrentViewFrustum)
{
    // The sphere query belongs to the geometry area, which the fixture does not register, so it
    // gets the same look-up before registration here.
    int id = -1;
    if (!Code_Function_Find("sphere_is_visible", &id)) InitGeometryFunctions();
    const QFRValue view = Call("matrix_get", {R(0)}), projection = Call("matrix_get", {R(1)});
    Call("matrix_set", {R(0), Matrix(Identity())});
    // The projection maps x to x * 2 / 32 - 1, so 0 becomes -1 and 32 becomes 1; y does the same
    // over 16, and z passes through unchanged. At x 33 a radius of 2 reaches back to 31 and
    // counts, while 0.5 stops at 32.5 and does not.
    Call("matrix_set", {R(1), Matrix({2.0 / 32, 0, 0, 0, 0, 2.0 / 16, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1})});
    const struct {
        double x, y, z, radius;
        bool visible;
    } cases[] = {
        {16, 8, 0.5, 1, true},    {100, 8, 0.5, 1, false}, {33, 8, 0.5, 2, true},  // reaches over the right edge
        {33, 8, 0.5, 0.5, false}, {16, -3, 0.5, 2, false}, {16, 8, 5, 1, false},   // beyond the far plane
        {16, 8, -0.5, 1, true},   {16, 8, -2, 1, false},                            // before the near plane
    };
    for (const auto& c : cases) {
        const QFRValue got = Call("sphere_is_visible", {R(c.x), R(c.y), R(c.z), R(c.radius)});
        EXPECT_EQ(got.Kind(), VALUE_BOOL);
        EXPECT_EQ(got.val != 0, c.visible) << c.x << ", " << c.y << ", " << c.z << " r " << c.radius;
    }
    // Both matrices go back to what they were, since later tests read the same current view and
    // projection.
    Call("matrix_set", {R(0), view});
    Call("matrix_set", {R(1), projection});
}

TEST_F(Matrices, TheStackHoldsFiftyPushesAndComposesThem)
{
    EXPECT_EQ(Call("matrix_stack_is_empty", {}).val, 1);
    const std::vector<double> translate = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const std::vector<double> scale = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    Call("matrix_stack_push", {Matrix(scale)});
    Call("matrix_stack_push", {Matrix(translate)});
    // The pushed matrix acts first: translate, then scale.
    EXPECT_EQ(Reals(Call("matrix_stack_top", {})),
              (std::vector<double>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}));
    EXPECT_EQ(Call("matrix_stack_is_empty", {}).val, 0);
    // Two pushes are already on the stack, so counting from 2 brings the depth to exactly fifty.
    for (int i = 2; i < 50; ++i) Call("matrix_stack_push", {});
    std::string report = errors.During([&] { Call("matrix_stack_push", {}); });
    EXPECT_NE(report.find("matrix_stack_push() - stack is full"), std::string::npos);
    // Fifty pops suffice only because the push refused for a full stack did not raise the depth. A
    // push refused for its argument does raise it, as the cases further down show.
    for (int i = 0; i < 50; ++i) Call("matrix_stack_pop", {});
    EXPECT_EQ(Call("matrix_stack_is_empty", {}).val, 1);

    // A pop from depth 1 keeps the base; a pop on an empty stack resets it.
    Call("matrix_stack_set", {Matrix(scale)});
    // A push without an argument adds an entry, so the pop that follows goes from depth 1 to 0 and
    // uncovers the base that matrix_stack_set wrote. The second pop finds the stack empty, and the
    // base turns into the identity.
    Call("matrix_stack_push", {});
    Call("matrix_stack_pop", {});
    EXPECT_EQ(Reals(Call("matrix_stack_top", {})), scale);
    Call("matrix_stack_pop", {});
    EXPECT_EQ(Reals(Call("matrix_stack_top", {})), Identity());

    // The index goes up before the argument is looked at: a refused push still leaves
    // the stack one entry deeper, its top whatever that slot held, and a pop after it
    // brings back the entry below.
    Call("matrix_stack_set", {Matrix(translate)});
    Call("matrix_stack_push", {Matrix(scale)});
    // This is scale followed by translate: a diagonal of 2 with 1, 2, 3 as translation. The pop
    // leaves it in its slot, which is why a refused push later shows it again as the top.
    const std::vector<double> held = Reals(Call("matrix_stack_top", {}));
    Call("matrix_stack_pop", {});
    const struct {
        QFRValue argument;
        const char* message;
    } refused[] = {
        {R(4), "matrix_stack_push() - argument must be matrix"},
        {Matrix({1, 2, 3}), "matrix_stack_push() - matrix not valid"},
    };
    for (const auto& r : refused) {
        report = errors.During([&] { Call("matrix_stack_push", {r.argument}); });
        EXPECT_NE(report.find(r.message), std::string::npos) << r.message;
        EXPECT_EQ(Call("matrix_stack_is_empty", {}).val, 0) << r.message;
        EXPECT_EQ(Reals(Call("matrix_stack_top", {})), held) << r.message;
        Call("matrix_stack_pop", {});
        EXPECT_EQ(Reals(Call("matrix_stack_top", {})), translate) << r.message;
    }
    // Fifty good pushes still fit after them.
    for (int i = 0; i < 50; ++i) Call("matrix_stack_push", {});
    // The fifty-first push is the first to be refused, so the refused pushes and their pops above
    // left the depth balanced at zero.
    EXPECT_NE(errors.During([&] { Call("matrix_stack_push", {}); }).find("matrix_stack_push() - stack is full"),
              std::string::npos);
    Call("matrix_stack_clear", {});
    report = errors.During([&] { Call("matrix_stack_set", {Matrix({1, 2, 3})}); });
    EXPECT_NE(report.find("matrix_stack_set() - Illegal matrix"), std::string::npos);
}

TEST_F(Matrices, LightsReadBackAsDefined)
{
    // 4278190080 is 0xFF000000, opaque black: the ambient colour before anything has set one.
    EXPECT_EQ(Call("draw_light_get_ambient", {}).val, 4278190080.0);
    EXPECT_EQ(Reals(Call("draw_light_get", {R(5)})), (std::vector<double>{0, 0, 0, 0, 0, 1, 0}));
    Call("draw_light_define_direction", {R(0), R(0), R(0), R(2), R(255)});
    // The direction (0, 0, 2) is stored at unit length as (0, 0, 1). The colour 255 comes back as
    // 4278190335, which is 0xFF0000FF, with the alpha byte filled in.
    EXPECT_EQ(Reals(Call("draw_light_get", {R(0)})), (std::vector<double>{0, 0, 0, 0, 1, 1, 4278190335.0}));
    Call("draw_light_enable", {R(0), R(1)});
    Call("draw_light_define_direction", {R(0), R(0), R(0), R(2), R(255)});
    // Defining a light again keeps its enabled flag, the first element read back.
    EXPECT_EQ(Reals(Call("draw_light_get", {R(0)}))[0], 1);
    Call("draw_light_define_point", {R(3), R(10), R(20), R(30), R(0), R(65280)});
    // The second element is 1 for a point light and 0 for a direction. Position 10, 20, 30 and
    // range 0 are kept as given, and 65280 gains the same full alpha byte.
    EXPECT_EQ(Reals(Call("draw_light_get", {R(3)})), (std::vector<double>{0, 1, 10, 20, 30, 0, 4278255360.0}));
    Call("draw_set_lighting", {R(1)});
    EXPECT_EQ(Call("draw_get_lighting", {}).val, 1);
    Call("draw_set_lighting", {R(0)});
    EXPECT_EQ(Call("draw_flush", {}).val, 0);
    EXPECT_EQ(Call("draw_texture_flush", {}).val, 0);
    // Valid indices are 0 to 7. Reading is tried just above that range and enabling just below it,
    // and the two built-ins word their messages differently.
    std::string report = errors.During([&] { Call("draw_light_get", {R(8)}); });
    EXPECT_NE(report.find("draw_light_get() - light index out of range"), std::string::npos);
    report = errors.During([&] { Call("draw_light_enable", {R(-1), R(1)}); });
    EXPECT_NE(report.find("Light index out of range - must be between 0 and 7 (inclusive)"), std::string::npos);
}

TEST_F(Matrices, TheStateMapRoundTripsAndAppliesSingleKeys)
{
    const int id = int(Call("gpu_get_state", {}).val);
    CDS_Map* map = GetDsMap(id);
    ASSERT_NE(map, nullptr);
    int keys = 0;
    for (MapStore* e = map->FindFirst(); e != nullptr; e = map->FindNext(&e->k)) ++keys;
    // The walk asks for the entry after a given key until none is left. The total is pinned, so a
    // state added to or dropped from the map has to be changed here too.
    EXPECT_EQ(keys, 106);
    uint32_t before[eRS_MAX];
    for (uint32_t s = 0; s < eRS_MAX; ++s) before[s] = g_States.GetRenderState(eRenderState(s));
    // Applying an untouched map must change nothing, so the render states are copied before the
    // call and compared one by one after it.
    Call("gpu_set_state", {R(id)});
    for (uint32_t s = 0; s < eRS_MAX; ++s) EXPECT_EQ(g_States.GetRenderState(eRenderState(s)), before[s]) << s;
    // The built-in hands over a map id that the caller must destroy.
    DestroyDsMap(id, true);

    const int edit = CreateDsMap(0, nullptr);
    const std::vector<std::pair<const char*, double>> entries = {
        {"zfunc", 1}, {"fogstart", 10.5}, {"magfilter", 1}, {"minfilter0", 1}, {"magfilter12", 1}, {"nonsense", 3},
        // The stage is the digits right after the name: a space ends them (stage 0), and a
        // number beyond the eight stages, however large or negative, addresses none.
        {"addressu 3", 6}, {"addressv4294967296", 6}, {"mipfilter+2", 6}, {"maxaniso-1", 6}};
    // These are the values that must survive. Skipping the space in "addressu 3" would reach stage
    // 3, and 4294967296 is 2 to the 32nd, which cut to 32 bits would land on stage 0.
    const uint32_t addressu3 = g_States.GetSamplerState(3, eSS_AddressU);
    const uint32_t addressv0 = g_States.GetSamplerState(0, eSS_AddressV);
    uint32_t aniso[kTextureStages];
    for (uint32_t stage = 0; stage < kTextureStages; ++stage) aniso[stage] = g_States.GetSamplerState(stage, eSS_MaxAniso);
    for (const auto& [key, value] : entries) {
        QFRValue k = S(key), v = R(value);
        GetDsMap(edit)->Add(&k, &v);
    }
    Call("gpu_set_state", {R(edit)});
    EXPECT_EQ(g_States.GetRenderState(eRS_ZFunc), 1u);
    // Render states are stored as 32-bit words, so a float state such as the fog start holds the
    // bits of 10.5f and not the number converted to an integer.
    EXPECT_EQ(g_States.GetRenderState(eRS_FogStart), std::bit_cast<uint32_t>(10.5f));
    EXPECT_EQ(g_States.GetSamplerState(0, eSS_MagFilter), 1u);
    EXPECT_EQ(g_States.GetSamplerState(0, eSS_MinFilter), 1u);
    EXPECT_EQ(g_States.GetSamplerState(0, eSS_AddressU), 6u);
    EXPECT_EQ(g_States.GetSamplerState(3, eSS_AddressU), addressu3);
    EXPECT_EQ(g_States.GetSamplerState(0, eSS_AddressV), addressv0);
    // A plus sign before the digits is accepted, so "mipfilter+2" reaches stage 2.
    EXPECT_EQ(g_States.GetSamplerState(2, eSS_MipFilter), 6u);
    for (uint32_t stage = 0; stage < kTextureStages; ++stage)
        EXPECT_EQ(g_States.GetSamplerState(stage, eSS_MaxAniso), aniso[stage]) << stage;
    DestroyDsMap(edit, true);
    const std::string report = errors.During([&] { Call("gpu_set_state", {R(edit)}); });
    EXPECT_NE(report.find("gpu_set_state() - ds_map index is invalid"), std::string::npos) << report;
}

TEST_F(Matrices, TheScissorReadsBackAsSet)
{
    Call("gpu_set_scissor", {R(3), R(4), R(50), R(60)});
    QFRValue rect = Call("gpu_get_scissor", {});
    ASSERT_EQ(rect.Kind(), VALUE_OBJECT);
    const char* names[] = {"x", "y", "w", "h"};
    const double expected[] = {3, 4, 50, 60};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rect.pObj->FindValue(names[i])->val, expected[i]) << names[i];
    rect.pObj->FindValue("w")->val = 70;
    // A struct with x, y, w and h works as a single argument too, so a rectangle that was read can
    // be altered and handed straight back.
    Call("gpu_set_scissor", {rect});
    EXPECT_EQ(g_scissorRect.w, 70);
    // Fewer than four numbers set nothing.
    Call("gpu_set_scissor", {R(1), R(2), R(3)});
    EXPECT_EQ(g_scissorRect.x, 3);
    EXPECT_EQ(g_scissorRect.w, 70);
}

TEST_F(Matrices, TheAreaRegistersItsRowsInOrder)
{
    // The two runs name the first 20 and the last 15 rows of the area. The rows between them are
    // not listed.
    const std::vector<std::vector<const char*>> runs = {
        {"matrix_get", "matrix_set", "matrix_build_identity", "matrix_build", "matrix_build_lookat",
         "matrix_build_projection_ortho", "matrix_build_projection_perspective",
         "matrix_build_projection_perspective_fov", "matrix_multiply", "matrix_transform_vertex", "matrix_inverse",
         "draw_texture_flush", "draw_flush", "matrix_stack_push", "matrix_stack_pop", "matrix_stack_set",
         "matrix_stack_clear", "matrix_stack_top", "matrix_stack_is_empty", "gpu_set_sprite_cull"},
        {"gpu_get_tex_mip_enable_ext", "gpu_push_state", "gpu_pop_state", "gpu_get_state", "gpu_set_state",
         "gpu_set_scissor", "gpu_get_scissor", "draw_light_define_ambient", "draw_light_define_direction",
         "draw_light_define_point", "draw_light_enable", "draw_set_lighting", "draw_light_get_ambient",
         "draw_light_get", "draw_get_lighting"},
    };
    for (const auto& run : runs) {
        const int first = BuiltinId(run[0]);
        for (size_t i = 1; i < run.size(); ++i) EXPECT_EQ(BuiltinId(run[i]), first + int(i)) << run[i];
    }
    // A distance of 126 means 127 rows in total, which leaves 92 between the two runs. Adding or
    // removing a row anywhere in the area breaks this line even where both runs stay intact.
    EXPECT_EQ(BuiltinId("draw_get_lighting") - BuiltinId("matrix_get"), 126);
}

}  // namespace
