// The GPU render-state and texture-sampler built-ins, called by name as scripts call
// them: what they record in the render-state cache, what reaches GL after the cache
// is flushed (read back with glGet*), their read-back numbering and their errors.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "builtins/gpu_builtins.h"
#include "draw/sprite.h"
#include "draw/transforms.h"
#include "gfx/batch_gl_context.h"
#include "gfx/render_state.h"

namespace {

// Each test sets states through built-ins called by name, then looks at two places: the cache in
// g_States and, after a flush, GL itself.
class GPUBuiltins : public GLBatch {
protected:
    static void SetUpTestSuite()
    {
        GLBatch::SetUpTestSuite();
        int id = -1;
        // Registration is skipped when the name is already known, as another suite in the process
        // may have registered the same family.
        if (!Code_Function_Find("gpu_set_blendmode", &id)) Init3DFunctions();
    }
    void SetUp() override
    {
        GLBatch::SetUp();
        MakeGlobalRoot();
        // These two values live outside g_States and are changed by the defaults test, so they are
        // put back by hand before each test.
        CSprite::ms_ignoreCull = false;
        GR_Depth = 0.0f;
    }
    void TearDown() override
    {
        FreeEveryObject();
        GLBatch::TearDown();
    }

    static GLint Int(GLenum name)
    {
        // glGetIntegerv leaves the variable alone when it fails. Starting at -1 keeps a failed
        // query from passing as GL_ZERO or another real value.
        GLint v = -1;
        glGetIntegerv(name, &v);
        return v;
    }
    // Reads the numeric field of the result, so it suits built-ins that answer a plain number.
    // Setters go through it too, since they answer -1.
    static double Get(const char* name, const std::vector<QFRValue>& args = {}) { return Call(name, args).val; }
    static std::vector<double> Reals(const RValue& v)
    {
        std::vector<double> out;
        // A result that is not an array becomes the single value -999, which makes the comparison
        // fail with something visible in the output and not with an empty list.
        if (v.Kind() != VALUE_ARRAY || v.pArray == nullptr) return {-999};
        for (int i = 0; i < v.pArray->length; ++i) out.push_back(v.pArray->m_Array[i].val);
        return out;
    }

    ErrorCapture errors;
};

TEST_F(GPUBuiltins, BlendModesReachGLAndReadBackAsTheirMode)
{
    // The alpha factors are the colour ones, a colour factor acting as its alpha twin.
    struct Case {
        int mode;
        GLint src, dest, destAlpha, equation;
        double readBack;
    };
    // Mode 2 shows the alpha twin: its destination is one minus source colour for RGB and one
    // minus source alpha for alpha. Mode 5 has the same factors as mode 1 and therefore reads back
    // as 1. The one/one pair of mode 4 belongs to no mode and reads back as -1. The unknown mode
    // 42 acts as mode 0.
    const Case cases[] = {
        {1, GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_FUNC_ADD, 1},
        {2, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 2},
        {3, GL_ZERO, GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 3},
        {4, GL_ONE, GL_ONE, GL_ONE, GL_MIN, -1},                     // the equation is not looked at
        {5, GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_FUNC_SUBTRACT, 1},
        {0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 0},
        {42, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 0},
    };
    for (const Case& c : cases) {
        // Starting from unrelated factors means that a setter which did nothing would be noticed.
        // This call also turns separate alpha on, so the last check of the loop proves that
        // gpu_set_blendmode turns it off again.
        Call("gpu_set_blendmode_ext_sepalpha", {R(2), R(2), R(9), R(9)});   // something else first
        EXPECT_EQ(Get("gpu_set_blendmode", {R(c.mode)}), -1);
        // Setters only record into the cache. Without the flush the glGet calls below would still
        // see the previous state.
        g_States.Flush();
        EXPECT_EQ(Int(GL_BLEND_SRC_RGB), c.src) << c.mode;
        EXPECT_EQ(Int(GL_BLEND_SRC_ALPHA), c.src) << c.mode;
        EXPECT_EQ(Int(GL_BLEND_DST_RGB), c.dest) << c.mode;
        EXPECT_EQ(Int(GL_BLEND_DST_ALPHA), c.destAlpha) << c.mode;
        EXPECT_EQ(Int(GL_BLEND_EQUATION_RGB), c.equation) << c.mode;
        EXPECT_EQ(Int(GL_BLEND_EQUATION_ALPHA), c.equation) << c.mode;
        EXPECT_EQ(Get("gpu_get_blendmode"), c.readBack) << c.mode;
        EXPECT_EQ(g_States.GetRenderState(eRS_SeparateAlphaBlendEnable), 0u);
    }
}

TEST_F(GPUBuiltins, FactorsAndEquationsReachGLInTheirOwnNumbering)
{
    // In script numbering 2 is one and 9 is destination colour. The read-back must give these
    // numbers and not GL's.
    Call("gpu_set_blendmode_ext", {R(2), R(9)});
    g_States.Flush();
    EXPECT_EQ(Int(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(Int(GL_BLEND_DST_RGB), GL_DST_COLOR);
    EXPECT_EQ(Int(GL_BLEND_DST_ALPHA), GL_DST_ALPHA);      // colour factors act as their alpha ones
    EXPECT_EQ(Reals(Call("gpu_get_blendmode_ext", {})), (std::vector<double>{2, 9}));

    // The four factors come as one array, in the order colour source, colour destination, alpha
    // source, alpha destination. All four differ, so a swapped pair would show.
    Call("gpu_set_blendmode_ext_sepalpha", {ArrayOf({R(5), R(6), R(2), R(8)})});
    g_States.Flush();
    EXPECT_EQ(Int(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(Int(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(Int(GL_BLEND_SRC_ALPHA), GL_ONE);
    EXPECT_EQ(Int(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_DST_ALPHA);
    EXPECT_EQ(g_States.GetRenderState(eRS_SeparateAlphaBlendEnable), 1u);
    // The colour pair 5, 6 on its own is what mode 0 uses. The answer is still -1 because the
    // alpha pair differs, and no single mode describes both.
    EXPECT_EQ(Get("gpu_get_blendmode"), -1);
    EXPECT_EQ(Reals(Call("gpu_get_blendmode_ext_sepalpha", {})), (std::vector<double>{5, 6, 2, 8}));
    EXPECT_EQ(Get("gpu_get_blendmode_srcalpha"), 2);
    EXPECT_EQ(Get("gpu_get_blendmode_destalpha"), 8);

    // Script numbering: 1 add, 2 max, 3 reverse subtract, 4 min, 5 subtract; others add.
    struct Equation {
        int script;
        GLint gl;
        double readBack;
    };
    // The numbers 9 and 0 are outside the script's range. They are taken as add and read back as
    // 1, so the original number is not kept.
    const Equation equations[] = {{1, GL_FUNC_ADD, 1}, {2, GL_MAX, 2}, {3, GL_FUNC_REVERSE_SUBTRACT, 3},
                                  {4, GL_MIN, 4},      {5, GL_FUNC_SUBTRACT, 5}, {9, GL_FUNC_ADD, 1},
                                  {0, GL_FUNC_ADD, 1}};
    for (const Equation& e : equations) {
        EXPECT_EQ(Get("gpu_set_blendequation", {R(e.script)}), -1);
        g_States.Flush();
        EXPECT_EQ(Int(GL_BLEND_EQUATION_RGB), e.gl) << e.script;
        EXPECT_EQ(Int(GL_BLEND_EQUATION_ALPHA), e.gl) << e.script;
        EXPECT_EQ(Get("gpu_get_blendequation"), e.readBack) << e.script;
    }
    // The first argument is the colour equation and the second the alpha one. Different values are
    // used so that each half can be checked separately.
    Call("gpu_set_blendequation_sepalpha", {R(3), R(4)});
    g_States.Flush();
    EXPECT_EQ(Int(GL_BLEND_EQUATION_RGB), GL_FUNC_REVERSE_SUBTRACT);
    EXPECT_EQ(Int(GL_BLEND_EQUATION_ALPHA), GL_MIN);
    EXPECT_EQ(Reals(Call("gpu_get_blendequation_sepalpha", {})), (std::vector<double>{3, 4}));
    EXPECT_EQ(g_States.GetRenderState(eRS_SeparateAlphaBlendEnable), 1u);
    // A pair of factors leaves the equations alone.
    Call("gpu_set_blendmode_ext", {ArrayOf({R(2), R(2), R(7)})});
    EXPECT_EQ(Reals(Call("gpu_get_blendequation_sepalpha", {})), (std::vector<double>{3, 4}));
    EXPECT_EQ(Reals(Call("gpu_get_blendmode_ext", {})), (std::vector<double>{2, 2}));
}

TEST_F(GPUBuiltins, DepthStencilCullAndMaskStatesReachGL)
{
    // All states are recorded first and delivered by one flush, so the checks also cover many
    // changes reaching GL together.
    Call("gpu_set_ztestenable", {R(1)});
    Call("gpu_set_zfunc", {R(2)});
    Call("gpu_set_zwriteenable", {R(0)});
    Call("gpu_set_blendenable", {R(0)});
    Call("gpu_set_cullmode", {R(1)});
    // Alternating channels make a shifted or reversed mask visible, which four equal flags would
    // not.
    Call("gpu_set_colourwriteenable", {R(1), R(0), R(1), R(0)});
    Call("gpu_set_stencil_enable", {R(1)});
    Call("gpu_set_stencil_func", {R(3)});
    Call("gpu_set_stencil_ref", {R(7)});
    // The read and write masks share no bits, so exchanging them would fail both checks below.
    Call("gpu_set_stencil_read_mask", {R(0x0F)});
    Call("gpu_set_stencil_write_mask", {R(0xF0)});
    Call("gpu_set_stencil_fail", {R(3)});
    Call("gpu_set_stencil_depth_fail", {R(6)});
    Call("gpu_set_stencil_pass", {R(7)});
    g_States.Flush();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(Int(GL_DEPTH_FUNC), GL_LESS);
    // Starts as the opposite of the expected value, so a query that wrote nothing fails the check.
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, GL_FALSE);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0], GL_TRUE);
    EXPECT_EQ(mask[1], GL_FALSE);
    EXPECT_EQ(mask[2], GL_TRUE);
    EXPECT_EQ(mask[3], GL_FALSE);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(Int(GL_STENCIL_FUNC), GL_EQUAL);
    EXPECT_EQ(Int(GL_STENCIL_VALUE_MASK), 0x0F);
    EXPECT_EQ(Int(GL_STENCIL_WRITEMASK), 0xF0);
    EXPECT_EQ(Int(GL_STENCIL_FAIL), GL_REPLACE);
    EXPECT_EQ(Int(GL_STENCIL_PASS_DEPTH_FAIL), GL_INVERT);
    EXPECT_EQ(Int(GL_STENCIL_PASS_DEPTH_PASS), GL_INCR);     // the wrapping increment acts as the clamped one

    // The getters answer in script numbering from what was stored. Pass operation 7 reads back as
    // 7 although GL was given the clamped increment.
    EXPECT_EQ(Get("gpu_get_ztestenable"), 1);
    EXPECT_EQ(Get("gpu_get_zfunc"), 2);
    EXPECT_EQ(Get("gpu_get_zwriteenable"), 0);
    EXPECT_EQ(Get("gpu_get_blendenable"), 0);
    EXPECT_EQ(Get("gpu_get_cullmode"), 1);
    EXPECT_EQ(Reals(Call("gpu_get_colorwriteenable", {})), (std::vector<double>{1, 0, 1, 0}));
    EXPECT_EQ(Get("gpu_get_stencil_func"), 3);
    EXPECT_EQ(Get("gpu_get_stencil_pass"), 7);
    // Culling, the stencil test, the channel mask and the depth test are undone, and the flush
    // carries that to GL. Otherwise a test that draws later in the same context could inherit a
    // closed channel or a failing stencil. The mask is restored through the other spelling and the
    // array form, which covers those as well.
    Call("gpu_set_cullmode", {R(0)});
    Call("gpu_set_stencil_enable", {R(0)});
    Call("gpu_set_colorwriteenable", {ArrayOf({R(1), R(1), R(1), R(1)})});
    Call("gpu_set_ztestenable", {R(0)});
    g_States.Flush();
}

TEST_F(GPUBuiltins, StatesStartAtTheirDefaultsAndKeepWhatTheSettersStore)
{
    struct Start {
        const char* getter;
        double value;
    };
    // The stencil masks read as 4294967295, all 32 bits set, because the getter answers an
    // unsigned number. Source 5 with destination 6 is the pair that reads back as mode 0.
    const Start starts[] = {
        {"gpu_get_ztestenable", 0}, {"gpu_get_zwriteenable", 1},        {"gpu_get_zfunc", 4},
        {"gpu_get_alphatestenable", 0}, {"gpu_get_alphatestref", 0},    {"gpu_get_blendenable", 1},
        {"gpu_get_cullmode", 0},      {"gpu_get_stencil_enable", 0},     {"gpu_get_stencil_func", 8},
        {"gpu_get_stencil_ref", 0},   {"gpu_get_stencil_read_mask", 4294967295.0},
        {"gpu_get_stencil_write_mask", 4294967295.0}, {"gpu_get_stencil_fail", 1},
        {"gpu_get_stencil_depth_fail", 1}, {"gpu_get_stencil_pass", 1}, {"gpu_get_blendmode", 0},
        {"gpu_get_blendmode_src", 5}, {"gpu_get_blendmode_dest", 6},
        {"gpu_get_sprite_cull", 1},   {"gpu_get_depth", 0},
    };
    // This loop has to come before any setter in the test, as the rows further down overwrite
    // several of these states.
    for (const Start& s : starts) EXPECT_EQ(Get(s.getter), s.value) << s.getter;

    // Integer flags truncate (0.6 is off); boolean flags round (0.6 is on).
    struct Flag {
        const char* setter;
        const char* getter;
        double argument, readBack;
    };
    // The rows run in order and some repeat a setter. An argument of 5 is stored as 1 for a flag,
    // whereas the cull mode 9 and the compare function 0 are kept as given. Negative numbers wrap
    // to 32 bits unsigned: -2 reads back as 4294967296 - 2 = 4294967294.
    const Flag flags[] = {
        {"gpu_set_ztestenable", "gpu_get_ztestenable", 0.6, 0},
        {"gpu_set_blendenable", "gpu_get_blendenable", 0.6, 0},
        {"gpu_set_zwriteenable", "gpu_get_zwriteenable", 0.4, 0},
        {"gpu_set_alphatestenable", "gpu_get_alphatestenable", 0.6, 1},
        {"gpu_set_stencil_enable", "gpu_get_stencil_enable", 0.6, 1},
        {"gpu_set_ztestenable", "gpu_get_ztestenable", 5, 1},
        {"gpu_set_alphatestref", "gpu_get_alphatestref", 128, 128},
        {"gpu_set_zfunc", "gpu_get_zfunc", 0, 0},                      // stored, the device takes it as always
        {"gpu_set_cullmode", "gpu_get_cullmode", 9, 9},
        {"gpu_set_stencil_read_mask", "gpu_get_stencil_read_mask", -1, 4294967295.0},
        {"gpu_set_stencil_ref", "gpu_get_stencil_ref", -2, 4294967294.0},
    };
    for (const Flag& f : flags) {
        EXPECT_EQ(Get(f.setter, {R(f.argument)}), -1) << f.setter;
        EXPECT_EQ(Get(f.getter), f.readBack) << f.setter << "(" << f.argument << ")";
    }

    EXPECT_EQ(Get("gpu_set_depth", {R(0.1)}), -1);
    // The depth is held as a float, so 0.1 comes back as the nearest float widened to double.
    // Comparing with plain 0.1 would fail.
    EXPECT_EQ(Get("gpu_get_depth"), double(0.1f));
    EXPECT_EQ(Get("gpu_set_sprite_cull", {R(0)}), -1);
    // The static holds the opposite of the script's flag: culling 0 means ignoring it is true, and
    // the getter turns it round again.
    EXPECT_TRUE(CSprite::ms_ignoreCull);
    EXPECT_EQ(Get("gpu_get_sprite_cull"), 0);

    // Fog: off keeps the colour and the range; on stores all four.
    Call("gpu_set_fog", {R(1), R(255), R(10), R(20)});
    EXPECT_EQ(Reals(Call("gpu_get_fog", {})), (std::vector<double>{1, 4278190335.0, 10, 20}));
    // Every argument after the flag differs from the stored one, so the next check would show any
    // of them being taken while fog is turned off.
    Call("gpu_set_fog", {ArrayOf({R(0), R(0xFF00), R(1), R(2)})});
    EXPECT_EQ(Reals(Call("gpu_get_fog", {})), (std::vector<double>{0, 4278190335.0, 10, 20}));
    EXPECT_EQ(g_States.GetRenderState(eRS_FogColor), 0xFF0000FFu);
    // A value that cannot be read raises before anything is stored: fog stays off.
    const QFRValue unreadable = QFRValue(NewStruct());
    // Each round spoils one argument after the flag and passes readable new values for the rest.
    // Had the setter stored as it went along, the flag would read 1 or the range would have moved
    // to 30 or 40.
    for (size_t at = 1; at < 4; ++at) {
        std::vector<QFRValue> fog = {R(1), R(0xFF), R(30), R(40)};
        fog[at] = unreadable;
        EXPECT_NE(errors.During([&] { Call("gpu_set_fog", fog); }), "") << at;
        EXPECT_EQ(Reals(Call("gpu_get_fog", {})), (std::vector<double>{0, 4278190335.0, 10, 20})) << at;
    }
}

TEST_F(GPUBuiltins, WrongCountsAndValuesReportAndChangeNothing)
{
    // One value is too few for the pair setters, and three are too few for the setters that need
    // four.
    const QFRValue short1 = ArrayOf({R(2)});
    const QFRValue three = ArrayOf({R(1), R(1), R(1)});
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        const char* message;
        double result;
    };
    // A single argument selects the array form, so gpu_set_blendmode_ext given just 3 complains
    // about an invalid array and not about the count. The stencil function takes 1 to 8, tested by
    // 0 and 9 on either side, unlike the depth function, which stores a 0. The texts are matched
    // as the built-ins word them, so gpu_set_tex_filter is expected to report as
    // gpu_set_texfilter(). Refused setters answer -1, while getters answer 0 or -1 depending on
    // the built-in.
    const std::vector<Case> cases = {
        {"gpu_set_ztestenable", {}, "gpu_set_ztestenable() - wrong number of parameters (takes a single true/false parameter)", -1},
        {"gpu_set_zfunc", {R(1), R(2)}, "gpu_set_zfunc() - should be passed a single parameter", -1},
        {"gpu_set_alphatestref", {}, "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)", -1},
        {"gpu_set_stencil_ref", {}, "gpu_set_stencil_ref() - should be given a single parameter", -1},
        {"gpu_set_stencil_func", {R(0)}, "Invalid argument cmp_func - should be one of the cmpfunc_* constants", -1},
        {"gpu_set_stencil_func", {R(9)}, "Invalid argument cmp_func - should be one of the cmpfunc_* constants", -1},
        {"gpu_set_stencil_fail", {R(-1)}, "Invalid argument stencil_op - should be one of the stencilop_* constants", -1},
        {"gpu_set_stencil_pass", {R(9)}, "Invalid argument stencil_op - should be one of the stencilop_* constants", -1},
        {"gpu_set_sprite_cull", {}, "gpu_set_sprite_cull() - should be given a single parameter", -1},
        {"gpu_set_depth", {R(1), R(2)}, "gpu_set_depth() - wrong number of parameters (takes a single numeric parameter)", -1},
        {"gpu_set_blendmode", {}, "gpu_set_blendmode() - should be passed a single parameter", -1},
        {"gpu_set_blendmode_ext", {R(1), R(2), R(3)}, "gpu_set_blendmode_ext() - should be passed two parameters", -1},
        {"gpu_set_blendmode_ext", {short1}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)", -1},
        {"gpu_set_blendmode_ext", {R(3)}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)", -1},
        {"gpu_set_blendmode_ext_sepalpha", {R(1), R(2)}, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters", -1},
        {"gpu_set_blendmode_ext_sepalpha", {three}, "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)", -1},
        {"gpu_set_blendequation", {}, "gpu_set_blendequation() - should be passed a single parameter", -1},
        {"gpu_set_blendequation_sepalpha", {R(3)}, "gpu_set_blendequation() - should be passed two parameters", -1},
        {"gpu_set_fog", {R(1), R(2)}, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))", -1},
        {"gpu_set_fog", {three}, "gpu_set_fog() - invalid array (must be 4 values)", -1},
        {"gpu_set_colorwriteenable", {R(1), R(1)}, "gpu_set_colourwriteenable() - should be passed four parameters", -1},
        {"gpu_set_colourwriteenable", {three}, "gpu_set_colourwriteenable() - invalid array (must be 4 values)", -1},
        {"gpu_get_zfunc", {R(1)}, "gpu_get_zfunc() - shouldn't take any arguments", 0},
        {"gpu_get_stencil_read_mask", {R(1)}, "gpu_get_stencil_read_mask() - shouldn't take any arguments", 0},
        {"gpu_get_depth", {R(1)}, "gpu_get_depth() - shouldn't take any arguments", 0},
        {"gpu_get_blendmode", {R(1)}, "gpu_get_blendmode() - shouldn't take any arguments", -1},
        {"gpu_get_blendmode_ext", {R(1)}, "gpu_get_blendmode_ext() - shouldn't take any arguments", -1},
        {"gpu_get_blendequation_sepalpha", {R(1)}, "gpu_get_blendequation_sepalpha() - shouldn't take any arguments", -1},
        {"gpu_get_colourwriteenable", {R(1)}, "gpu_get_colorwriteenable_r() - shouldn't take any arguments", 0},
        {"gpu_get_texfilter", {R(1)}, "gpu_get_texfilter() - shouldn't take any arguments", 0},
        {"gpu_get_tex_repeat_ext", {}, "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index", 0},
        {"gpu_get_tex_mip_bias", {R(0)}, "gpu_get_texmipbias() - shouldn't take any parameters", -1},
        {"gpu_get_tex_max_mip_ext", {}, "gpu_get_texmaxmip_ext() - should take stage index", -1},
        {"gpu_get_tex_max_aniso", {R(0)}, "gpu_get_texmaxaniso() - shouldn't take any parameters", -1},
        {"gpu_set_tex_filter", {}, "gpu_set_texfilter() - should be passed a single parameter", -1},
        {"gpu_set_texrepeat_ext", {R(0)}, "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)", -1},
        {"gpu_set_tex_mip_enable_ext", {R(0)}, "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)", -1},
        {"gpu_set_tex_max_aniso", {R(1), R(2)}, "gpu_set_texmaxaniso() - should be passed a single parameter", -1},
    };
    // A full copy of the cache is taken here, and the comparison after the loop covers all the
    // rows at once. A mismatch there says that some row stored a value but not which one.
    RenderStateManager before = g_States;
    for (const Case& c : cases) {
        QFRValue result;
        // Each call is made twice: the first run collects the error text, the second tells whether
        // an error was raised. Refusals therefore have to be repeatable and leave no state behind.
        const std::string report = errors.During([&] { result = Call(c.name, c.args); });
        EXPECT_NE(report.find(c.message), std::string::npos) << c.name << ": " << report;
        bool reported = ErrorCapture::Suppressed([&] { result = Call(c.name, c.args); });
        EXPECT_TRUE(reported) << c.name;
        EXPECT_EQ(result.val, c.result) << c.name;
    }
    EXPECT_EQ(0, std::memcmp(before.m_Render, g_States.m_Render, sizeof before.m_Render));
    EXPECT_EQ(0, std::memcmp(before.m_Sampler, g_States.m_Sampler, sizeof before.m_Sampler));
    // The array forms leave the caller's array as it was.
    QFRValue pair = ArrayOf({R(2), R(2), R(7)});
    Call("gpu_set_blendmode_ext", {pair});
    EXPECT_EQ(Reals(pair), (std::vector<double>{2, 2, 7}));
}

TEST_F(GPUBuiltins, SamplerSettingsCoverEveryStageOrOneAndReachTheDevice)
{
    // The start-up values of the back end's reset.
    EXPECT_EQ(Get("gpu_get_tex_filter"), 1);
    EXPECT_EQ(Get("gpu_get_tex_repeat"), 0);
    EXPECT_EQ(Get("gpu_get_tex_max_mip"), 16);
    EXPECT_EQ(Get("gpu_get_tex_max_aniso"), 16);
    EXPECT_EQ(Get("gpu_get_tex_mip_enable"), 2);

    // The setters without _ext write every stage, so they must come before the single-stage ones
    // for the same setting. In the other order they would wipe out the exceptions at stages 3 and
    // 5.
    EXPECT_EQ(Get("gpu_set_tex_filter", {R(0)}), -1);
    EXPECT_EQ(Get("gpu_set_texrepeat", {R(1)}), -1);
    EXPECT_EQ(Get("gpu_set_tex_filter_ext", {R(3), R(1)}), -1);
    EXPECT_EQ(Get("gpu_set_tex_repeat_ext", {R(5), R(0)}), -1);
    EXPECT_EQ(Get("gpu_set_tex_mip_bias", {R(0.1)}), -1);
    EXPECT_EQ(Get("gpu_set_tex_min_mip_ext", {R(7), R(2.5)}), -1);
    EXPECT_EQ(Get("gpu_set_tex_mip_filter_ext", {R(2), R(2)}), -1);
    EXPECT_EQ(Get("gpu_set_tex_mip_enable", {R(1)}), -1);
    g_States.Flush();
    for (uint32_t stage = 0; stage < kTextureStages; ++stage) {
        // Only stage 3 got its filter back and only stage 5 had repeat turned off. The address
        // state is the reverse of the script's flag: repeat 0 is stored as 1, hence the 1 - clamp
        // in the getter check below.
        const uint32_t linear = stage == 3 ? 1 : 0, clamp = stage == 5 ? 1 : 0;
        EXPECT_EQ(g_States.GetCurrentSamplerState(stage, eSS_MagFilter), linear) << stage;
        // One filter setting drives both the magnifying and the minifying state, just as one
        // repeat setting drives both the U and V addressing.
        EXPECT_EQ(g_States.GetCurrentSamplerState(stage, eSS_MinFilter), linear) << stage;
        EXPECT_EQ(g_States.GetCurrentSamplerState(stage, eSS_AddressU), clamp) << stage;
        EXPECT_EQ(g_States.GetCurrentSamplerState(stage, eSS_AddressV), clamp) << stage;
        EXPECT_EQ(g_States.GetCurrentSamplerState(stage, eSS_MipEnable), 1u) << stage;
        EXPECT_EQ(Get("gpu_get_texfilter_ext", {R(stage)}), double(linear)) << stage;
        EXPECT_EQ(Get("gpu_get_texrepeat_ext", {R(stage)}), double(1 - clamp)) << stage;
        // The bias is kept as a float, so the expected value goes through 0.1f as well.
        EXPECT_EQ(Get("gpu_get_tex_mip_bias_ext", {R(stage)}), double(0.1f)) << stage;
    }
    EXPECT_EQ(Get("gpu_get_tex_filter"), 0);
    EXPECT_EQ(Get("gpu_get_texrepeat"), 1);
    // 2.5 has an exact float form, so no conversion is needed here. The getter without a stage
    // still answers 0, showing that it does not pick up stage 7's value. The mip filter checks do
    // the same for stage 2.
    EXPECT_EQ(Get("gpu_get_tex_min_mip_ext", {R(7)}), 2.5);
    EXPECT_EQ(Get("gpu_get_tex_min_mip"), 0);
    EXPECT_EQ(Get("gpu_get_tex_mip_filter_ext", {R(2)}), 2);
    EXPECT_EQ(Get("gpu_get_tex_mip_filter"), 1);

    // A stage outside 0..7 changes nothing and reads as the getter's start.
    RenderStateManager before = g_States;
    // -1 and 8 lie just outside the two ends of the range, and 1e10 does not fit a 32-bit integer.
    for (double stage : {-1.0, 8.0, 1e10}) {
        Call("gpu_set_tex_filter_ext", {R(stage), R(1)});
        Call("gpu_set_tex_max_aniso_ext", {R(stage), R(4)});
        // The two getters refuse differently: the filter answers 0 and the anisotropy limit
        // answers -1.
        EXPECT_EQ(Get("gpu_get_tex_filter_ext", {R(stage)}), 0) << stage;
        EXPECT_EQ(Get("gpu_get_tex_max_aniso_ext", {R(stage)}), -1) << stage;
    }
    // The anisotropy limit outside 1..16 is only printed about.
    for (double level : {0.0, 17.0, -3.0}) {
        // The output is cleared on each round, otherwise the message printed for the previous
        // level would satisfy the search.
        OutputCapture::Clear();
        // False means that no script error was raised, so a script that passes a bad level carries
        // on running.
        EXPECT_FALSE(ErrorCapture::Suppressed([&] { Call("gpu_set_tex_max_aniso", {R(level)}); })) << level;
        EXPECT_NE(OutputCapture::Text().find("gpu_set_tex_max_aniso() - value must be between 1 and 16"),
                  std::string::npos);
    }
    // The copy was taken before both loops, so this covers the refused stages as well as the
    // refused levels.
    EXPECT_EQ(0, std::memcmp(before.m_Sampler, g_States.m_Sampler, sizeof before.m_Sampler));
    // A level inside the range is stored for stage 6 alone, and the getter without a stage still
    // answers the starting 16.
    Call("gpu_set_tex_max_aniso_ext", {R(6), R(4)});
    EXPECT_EQ(Get("gpu_get_tex_max_aniso_ext", {R(6)}), 4);
    EXPECT_EQ(Get("gpu_get_tex_max_aniso"), 16);
}

}  // namespace
