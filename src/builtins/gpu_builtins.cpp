// GPU render-state built-ins. Every setter returns -1, also after an error; every
// getter starts from 0 (the array getters from -1) and keeps it after an error.
#include "builtins/gpu_builtins.h"

#include <bit>
#include <initializer_list>

#include "builtins/gpu_state_builtins.h"
#include "builtins/light_builtins.h"
#include "builtins/matrix_builtins.h"
#include "builtins/sampler_builtins.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/transforms.h"
#include "gfx/render_state.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/registration_rows.h"

namespace {

// Turns script calls into reads and writes of the render-state cache g_States, and registers the
// whole 3D area with the script engine. States that hold one plain number are described by
// SimpleState rows, which SetSimple and GetSimple serve through a pair of macro-made functions
// each. Blend, fog and colour-write calls touch several states at once and have functions of their
// own, with ListArguments unpacking loose arguments or an array and SetRealArray building array
// results. Sprite culling and depth live outside the cache, in CSprite::ms_ignoreCull and
// GR_Depth. Init3DFunctions ties the row tables together at start-up.
enum class ArgKind { Int, Bool };
// Value hands the stored number back as it is; Truth folds it to 0 or 1. Truth matters where the
// setter keeps a raw integer: blend enable set to 2 is stored as 2 but reads back as 1.
enum class Readback { Value, Truth };
// Which check SetSimple makes before storing. CmpFunc and StencilOp both accept 1 to 8 and differ
// in the error text; Any stores whatever integer was read.
enum class Range { Any, CmpFunc, StencilOp };

// One row holds all that differs between the plain states, so a new one needs a row here, a
// TW_SIMPLE_STATE line, its two rows in kGpuRows and its declarations in the header. Fields are
// filled by position, so their order must match the rows below.
struct SimpleState {
    eRenderState state;
    ArgKind arg;
    Readback read;
    Range range;
    // Only the bare name, because NoArguments adds the "() - shouldn't take any arguments" part.
    const char* getter;                           // script name, for the getter's message
    // A whole sentence including the function name, since the wording differs from setter to
    // setter and OneArgument prints it unchanged.
    const char* countMessage;                     // the setter's, when not given exactly one argument
};

// Read as an integer but reported as a truth value, so a nonzero argument other than 1 still comes
// back from the getter as 1.
constexpr SimpleState kZTestEnable = {eRS_ZEnable, ArgKind::Int, Readback::Truth, Range::Any, "gpu_get_ztestenable",
    "gpu_set_ztestenable() - wrong number of parameters (takes a single true/false parameter)"};
constexpr SimpleState kZWriteEnable = {eRS_ZWriteEnable, ArgKind::Bool, Readback::Truth, Range::Any,
    "gpu_get_zwriteenable",
    "gpu_set_zwriteenable() - wrong number of parameters (takes a single true/false parameter)"};
constexpr SimpleState kZFunc = {eRS_ZFunc, ArgKind::Int, Readback::Value, Range::Any, "gpu_get_zfunc",
    "gpu_set_zfunc() - should be passed a single parameter"};
constexpr SimpleState kAlphaTestEnable = {eRS_AlphaTestEnable, ArgKind::Bool, Readback::Truth, Range::Any,
    "gpu_get_alphatestenable",
    "gpu_set_alphatestenable() - wrong number of parameters (takes a single true/false parameter)"};
constexpr SimpleState kAlphaTestRef = {eRS_AlphaRef, ArgKind::Int, Readback::Value, Range::Any,
    "gpu_get_alphatestref",
    "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"};
// Like the depth test, this keeps the integer given and leaves folding it to 0 or 1 to the getter.
constexpr SimpleState kBlendEnable = {eRS_AlphaBlendEnable, ArgKind::Int, Readback::Truth, Range::Any,
    "gpu_get_blendenable",
    "gpu_set_blendenable() - wrong number of parameters (takes a single true/false parameter)"};
constexpr SimpleState kCullmode = {eRS_CullMode, ArgKind::Int, Readback::Value, Range::Any, "gpu_get_cullmode",
    "gpu_set_cullmode() - should be passed a single parameter"};
constexpr SimpleState kStencilEnable = {eRS_StencilEnable, ArgKind::Bool, Readback::Truth, Range::Any,
    "gpu_get_stencil_enable", "gpu_set_stencil_enable() - should be passed a single parameter"};
// The comparison must be 1 to 8; 0 or 9 is reported and the old function stays in force.
constexpr SimpleState kStencilFunc = {eRS_StencilFunc, ArgKind::Int, Readback::Value, Range::CmpFunc,
    "gpu_get_stencil_func", "gpu_set_stencil_func() - should be given a single parameter"};
constexpr SimpleState kStencilRef = {eRS_StencilRef, ArgKind::Int, Readback::Value, Range::Any,
    "gpu_get_stencil_ref", "gpu_set_stencil_ref() - should be given a single parameter"};
constexpr SimpleState kStencilReadMask = {eRS_StencilMask, ArgKind::Int, Readback::Value, Range::Any,
    "gpu_get_stencil_read_mask", "gpu_set_stencil_read_mask() - should be given a single parameter"};
constexpr SimpleState kStencilWriteMask = {eRS_StencilWriteMask, ArgKind::Int, Readback::Value, Range::Any,
    "gpu_get_stencil_write_mask", "gpu_set_stencil_write_mask() - should be given a single parameter"};
// The three stencil operations (fail, depth fail, pass) share the StencilOp check, so each rejects
// values outside 1 to 8 without touching the cache.
constexpr SimpleState kStencilFail = {eRS_StencilFail, ArgKind::Int, Readback::Value, Range::StencilOp,
    "gpu_get_stencil_fail", "gpu_set_stencil_fail() - should be passed a single parameter"};
constexpr SimpleState kStencilDepthFail = {eRS_StencilZFail, ArgKind::Int, Readback::Value, Range::StencilOp,
    "gpu_get_stencil_depth_fail", "gpu_set_stencil_depth_fail() - should be passed a single parameter"};
constexpr SimpleState kStencilPass = {eRS_StencilPass, ArgKind::Int, Readback::Value, Range::StencilOp,
    "gpu_get_stencil_pass", "gpu_set_stencil_pass() - should be passed a single parameter"};

// Sets the result before the check, so the setter's -1 is in place on both paths. Callers must
// return at once on false, because args may then hold no element to read. The message goes through
// "%s" so that a percent sign in it would print as itself.
bool OneArgument(RValue& result, int argc, const char* message)
{
    SetResultReal(result, -1.0);
    if (argc == 1) return true;
    QFError("%s", message);
    return false;
}

// A getter's start: its result, and whether it was given no argument.
bool NoArguments(RValue& result, int argc, const char* name, double start = 0.0)
{
    // Written before the count is looked at, so a getter that returns on false leaves this start
    // value as its answer. The array getters pass -1 to tell an error from an array.
    SetResultReal(result, start);
    if (argc == 0) return true;
    QFError("%s() - shouldn't take any arguments", name);
    return false;
}

// Stores one checked value for a table row. Every early return happens before SetRenderState, so a
// wrong count or a value out of range leaves the state as it was.
void SetSimple(const SimpleState& s, RValue& result, int argc, RValue* args)
{
    if (!OneArgument(result, argc, s.countMessage)) return;
    // The cast to unsigned lets one comparison pair catch negatives too: -1 becomes 0xFFFFFFFF and
    // fails the upper bound of 8. A Bool row can store only 0 or 1.
    const uint32_t value = s.arg == ArgKind::Bool ? uint32_t(QFGetBool(args, 0)) : uint32_t(QFGetInt32(args, 0));
    // Worked out for every row but consulted only when the row's range is CmpFunc or StencilOp.
    const bool inRange = value >= 1 && value <= 8;
    if (s.range == Range::CmpFunc && !inRange)
        return QFError("Invalid argument cmp_func - should be one of the cmpfunc_* constants");
    if (s.range == Range::StencilOp && !inRange)
        return QFError("Invalid argument stencil_op - should be one of the stencilop_* constants");
    g_States.SetRenderState(s.state, value);
}

// Reads the cache, not the device, so it gives the value last set even when no batch has been
// drawn since. The number is converted from unsigned and is therefore never negative.
void GetSimple(const SimpleState& s, RValue& result, int argc)
{
    if (!NoArguments(result, argc, s.getter)) return;
    const uint32_t value = g_States.GetRenderState(s.state);
    SetResultReal(result, s.read == Readback::Truth ? double(value != 0) : double(value));
}

// Script blend equations (1 add, 2 max, 3 reverse subtract, 4 min, 5 subtract) and
// the cache's own numbering (0 add, 1 reverse subtract, 2 subtract, 3 min, 4 max).
uint32_t EquationToState(int32_t script)
{
    // Anything outside 2 to 5, including 1, falls to add, so a bad script value is not reported.
    // This must stay the inverse of kScript in EquationFromState: script 2 (max) becomes 4 here,
    // and kScript[4] gives 2 again.
    switch (script) {
    case 2: return 4;
    case 3: return 1;
    case 4: return 3;
    case 5: return 2;
    default: return 0;
    }
}

// The way back from EquationToState, indexed by the cache's number: state 1 (reverse subtract)
// gives script 3, state 3 (min) gives script 4. A state of 5 or more would run past the table and
// is answered as 1, add.
double EquationFromState(uint32_t state)
{
    constexpr double kScript[] = {1, 3, 5, 4, 2};
    return state < 5 ? kScript[state] : 1.0;
}

// Replaces the result with a new array of reals. It releases what the result held first, so the
// caller must pass a result that is already in a valid state.
void SetRealArray(RValue& result, std::initializer_list<double> values)
{
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    int i = int(values.size());
    // Walks from the last value to the first, with the iterator and the index stepped down
    // together: for two values, index 1 is written and then index 0. Both are decremented before
    // use, so the end iterator is never read and an empty list writes nothing.
    for (auto it = values.end(); it != values.begin();) {
        --it;
        RValue entry;
        SetReal(&entry, *it);
        SET_RValue_Array(&result, &entry, nullptr, --i);
    }
}

// The values of a call that takes either `count` plain arguments or one array of them
// (`exact`: exactly `count` elements, else at least). Null after reporting.
RValue* ListArguments(int argc, RValue* args, int count, bool exact, const char* countMessage,
                      const char* arrayMessage)
{
    // Plain arguments are tried first. The callers ask for 2 or 4 values, so a single argument
    // cannot be mistaken for a full list and must be the array form.
    if (argc == count) return args;
    if (argc != 1) {
        QFError("%s", countMessage);
        return nullptr;
    }
    const RValue& value = args[0];
    // The kind is tested before pArray is read, since the field has meaning only for an array
    // value, and an array value may still have a null pArray.
    const bool isArray = value.kind == VALUE_ARRAY && value.pArray != nullptr;
    const int length = isArray ? value.pArray->length : 0;
    // With count 2 and exact false, a three-element array passes and its third value is ignored;
    // with count 4 and exact true, five elements are refused. A single argument that is not an
    // array gets the array message too.
    if (!isArray || (exact ? length != count : length < count)) {
        QFError("%s", arrayMessage);
        return nullptr;
    }
    // Points into the script's own array, just as the other path points into args. The caller
    // reads through it during the call and must neither free nor keep it.
    return value.pArray->m_Array;
}

// Writes the four factors but not the separate-alpha flag, which each caller sets afterwards: 0
// when the alpha pair repeats the colour pair, 1 when it was given on its own.
void SetFactors(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha)
{
    g_States.SetRenderState(eRS_SrcBlend, src);
    g_States.SetRenderState(eRS_DestBlend, dest);
    g_States.SetRenderState(eRS_SrcBlendAlpha, srcAlpha);
    g_States.SetRenderState(eRS_DestBlendAlpha, destAlpha);
}

}  // namespace

// Makes a setter and getter from one table row, so both always address the same state. The Name
// part is pasted into the C++ function name only; what scripts call it is decided in kGpuRows.
#define TW_SIMPLE_STATE(Name, table)                                                               \
    void F_GPUSet##Name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)            \
    {                                                                                              \
        SetSimple(table, result, argc, args);                                                      \
    }                                                                                              \
    void F_GPUGet##Name(RValue& result, CInstance*, CInstance*, int argc, RValue*)                 \
    {                                                                                              \
        GetSimple(table, result, argc);                                                            \
    }
// The functions made here must match the declarations in the header. Names may differ from the
// script's: StencilTestEnable is registered as gpu_set_stencil_enable and gpu_get_stencil_enable.
TW_SIMPLE_STATE(ZTestEnable, kZTestEnable)
TW_SIMPLE_STATE(ZWriteEnable, kZWriteEnable)
TW_SIMPLE_STATE(ZFunc, kZFunc)
TW_SIMPLE_STATE(AlphaTestEnable, kAlphaTestEnable)
TW_SIMPLE_STATE(AlphaTestRef, kAlphaTestRef)
TW_SIMPLE_STATE(BlendEnable, kBlendEnable)
TW_SIMPLE_STATE(Cullmode, kCullmode)
TW_SIMPLE_STATE(StencilTestEnable, kStencilEnable)
TW_SIMPLE_STATE(StencilFunc, kStencilFunc)
TW_SIMPLE_STATE(StencilRef, kStencilRef)
TW_SIMPLE_STATE(StencilReadMask, kStencilReadMask)
TW_SIMPLE_STATE(StencilWriteMask, kStencilWriteMask)
TW_SIMPLE_STATE(StencilFail, kStencilFail)
TW_SIMPLE_STATE(StencilDepthFail, kStencilDepthFail)
TW_SIMPLE_STATE(StencilPass, kStencilPass)
#undef TW_SIMPLE_STATE

void F_GPUSetSpriteCull(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!OneArgument(result, argc, "gpu_set_sprite_cull() - should be given a single parameter")) return;
    // The stored flag means "ignore culling", the opposite of the script's argument, so it is
    // inverted here and again in F_GPUGetSpriteCull. Changing one side alone would swap what
    // scripts read back.
    CSprite::ms_ignoreCull = !QFGetBool(args, 0);
}

void F_GPUGetSpriteCull(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (NoArguments(result, argc, "gpu_get_sprite_cull")) SetResultReal(result, CSprite::ms_ignoreCull ? 0.0 : 1.0);
}

void F_GPUSetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!OneArgument(result, argc, "gpu_set_depth() - wrong number of parameters (takes a single numeric parameter)"))
        return;
    // Narrowed to float, so the getter can return a slightly different number: 0.1 comes back as
    // about 0.100000001.
    GR_Depth = float(QFGetReal(args, 0));
}

void F_GPUGetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    // On a wrong argument count the 0 set by NoArguments stays as the result.
    if (NoArguments(result, argc, "gpu_get_depth")) SetResultReal(result, double(GR_Depth));
}

// Expands one mode number into factors and an equation for colour and alpha alike. Unlike
// F_GPUSetBlendModeExt it also sets the equation, so it replaces one chosen earlier with
// gpu_set_blendequation.
void F_GPUSetBlendMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!OneArgument(result, argc, "gpu_set_blendmode() - should be passed a single parameter")) return;
    // Mode 0 and every unlisted number keep these values, factors 5 and 6 with equation 0 (add).
    // Each case names only what differs: mode 1 changes the destination to 2 and leaves source 5
    // and add.
    uint32_t src = 5, dest = 6, equation = 0;
    switch (QFGetInt32(args, 0)) {
    case 1: dest = 2; break;
    case 2: dest = 4; break;
    case 3: src = 1, dest = 4; break;
    // The equation here is already in the cache's numbering, not the script's: 3 is min, and the 2
    // in the next case is subtract. Passing them through EquationToState would change their
    // meaning.
    case 4: src = 2, dest = 2, equation = 3; break;
    case 5: dest = 2, equation = 2; break;
    default: break;
    }
    g_States.SetRenderState(eRS_SrcBlend, src);
    g_States.SetRenderState(eRS_DestBlend, dest);
    g_States.SetRenderState(eRS_BlendOp, equation);
    g_States.SetRenderState(eRS_SrcBlendAlpha, src);
    g_States.SetRenderState(eRS_DestBlendAlpha, dest);
    g_States.SetRenderState(eRS_BlendOpAlpha, equation);
    // Colour and alpha were given the same values, so separate alpha is switched off. This also
    // ends a separate setting left by an earlier sepalpha call.
    g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 0);
}

// Sets the factors only; the blend equation in force stays. The alpha pair is written as a copy of
// the colour pair, which lets F_GPUGetBlendMode recognise a standard mode set this way: 5 and 6
// read back as mode 0.
void F_GPUSetBlendModeExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    RValue* v = ListArguments(argc, args, 2, false, "gpu_set_blendmode_ext() - should be passed two parameters",
                              "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    if (v == nullptr) return;
    const uint32_t src = uint32_t(QFGetInt32(v, 0)), dest = uint32_t(QFGetInt32(v, 1));
    SetFactors(src, dest, src, dest);
    g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 0);
}

void F_GPUSetBlendModeExtSepAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    RValue* v = ListArguments(argc, args, 4, true,
                              "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                              "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    uint32_t f[4];
    // All four values are read before SetFactors stores the first, so a value that cannot be read
    // leaves the old factors whole.
    for (int i = 0; i < 4; ++i) f[i] = uint32_t(QFGetInt32(v, i));
    SetFactors(f[0], f[1], f[2], f[3]);
    g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 1);
}

// Changes how source and destination are combined and leaves the factors alone. The separate-alpha
// flag is shared with the factor setters, so whichever of these calls comes last decides it.
void F_GPUSetBlendEquation(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!OneArgument(result, argc, "gpu_set_blendequation() - should be passed a single parameter")) return;
    const uint32_t equation = EquationToState(QFGetInt32(args, 0));
    g_States.SetRenderState(eRS_BlendOp, equation);
    g_States.SetRenderState(eRS_BlendOpAlpha, equation);
    g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 0);
}

void F_GPUSetBlendEquationSepAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc != 2) return QFError("gpu_set_blendequation() - should be passed two parameters");
    // Each channel is translated on its own: script 1 and 4 become 0 (add) for colour and 3 (min)
    // for alpha. Both are read before anything is stored.
    const uint32_t colour = EquationToState(QFGetInt32(args, 0));
    const uint32_t alpha = EquationToState(QFGetInt32(args, 1));
    g_States.SetRenderState(eRS_BlendOp, colour);
    g_States.SetRenderState(eRS_BlendOpAlpha, alpha);
    g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 1);
}

// Works the mode out from the factors, as no mode number is kept. The -1 it starts from means both
// an error and factors that match no known mode.
void F_GPUGetBlendMode(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (!NoArguments(result, argc, "gpu_get_blendmode", -1.0)) return;
    const uint32_t src = g_States.GetRenderState(eRS_SrcBlend), dest = g_States.GetRenderState(eRS_DestBlend);
    // A single mode can describe the state only when alpha uses the same factors as colour. After
    // separate factors 5, 6, 1, 6 the sources differ (5 and 1), so the -1 stays.
    if (src != g_States.GetRenderState(eRS_SrcBlendAlpha) || dest != g_States.GetRenderState(eRS_DestBlendAlpha))
        return;
    double mode = -1.0;
    // These pairs must agree with the ones F_GPUSetBlendMode writes for modes 0 to 3. A pair such
    // as 1 and 1 matches none and gives -1.
    if (src == 1 && dest == 4) mode = 3;
    else if (src == 5 && dest == 2) mode = 1;
    else if (src == 5 && dest == 4) mode = 2;
    else if (src == 5 && dest == 6) mode = 0;
    SetResultReal(result, mode);
}

// Returns the colour factors only, as source then destination, the order gpu_set_blendmode_ext
// accepts as an array, so a script can save and restore them.
void F_GPUGetBlendModeExt(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (!NoArguments(result, argc, "gpu_get_blendmode_ext", -1.0)) return;
    SetRealArray(result, {double(g_States.GetRenderState(eRS_SrcBlend)), double(g_States.GetRenderState(eRS_DestBlend))});
}

// Keeps the element order of the sepalpha setter (source, destination, alpha source, alpha
// destination), and its four elements meet that setter's exact length check.
void F_GPUGetBlendModeExtSepAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (!NoArguments(result, argc, "gpu_get_blendmode_ext_sepalpha", -1.0)) return;
    SetRealArray(result, {double(g_States.GetRenderState(eRS_SrcBlend)), double(g_States.GetRenderState(eRS_DestBlend)),
                          double(g_States.GetRenderState(eRS_SrcBlendAlpha)),
                          double(g_States.GetRenderState(eRS_DestBlendAlpha))});
}

// For factors that need no translation between script and cache. After blend mode 1, the source
// getter gives 5 and the destination getter gives 2. On a wrong count these give 0, not the -1 of
// the array getters.
#define TW_STATE_GETTER(Function, name, state)                                                     \
    void Function(RValue& result, CInstance*, CInstance*, int argc, RValue*)                       \
    {                                                                                              \
        if (NoArguments(result, argc, name)) SetResultReal(result, double(g_States.GetRenderState(state))); \
    }
TW_STATE_GETTER(F_GPUGetBlendModeSrc, "gpu_get_blendmode_src", eRS_SrcBlend)
TW_STATE_GETTER(F_GPUGetBlendModeDest, "gpu_get_blendmode_dest", eRS_DestBlend)
TW_STATE_GETTER(F_GPUGetBlendModeSrcAlpha, "gpu_get_blendmode_srcalpha", eRS_SrcBlendAlpha)
TW_STATE_GETTER(F_GPUGetBlendModeDestAlpha, "gpu_get_blendmode_destalpha", eRS_DestBlendAlpha)
#undef TW_STATE_GETTER

void F_GPUGetBlendEquation(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    // Reports the colour equation only; the alpha one is read with F_GPUGetBlendEquationSepAlpha.
    // A successful call gives 1 to 5, so the 0 left after an error cannot be confused with an
    // equation.
    if (NoArguments(result, argc, "gpu_get_blendequation"))
        SetResultReal(result, EquationFromState(g_States.GetRenderState(eRS_BlendOp)));
}

// The array holds the colour equation and then the alpha one, both in script numbering.
void F_GPUGetBlendEquationSepAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (!NoArguments(result, argc, "gpu_get_blendequation_sepalpha", -1.0)) return;
    SetRealArray(result, {EquationFromState(g_States.GetRenderState(eRS_BlendOp)),
                          EquationFromState(g_States.GetRenderState(eRS_BlendOpAlpha))});
}

void F_GPUSetFog(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    RValue* v = ListArguments(argc, args, 4, true,
                              "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                              "gpu_set_fog() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    // Zero is tested before the other three values are looked at, so they are not read when fog is
    // being switched off, though all four must still be supplied.
    const int32_t enable = QFGetInt32(v, 0);
    if (enable == 0) {                            // off keeps the colour and range for the next time
        g_States.SetRenderState(eRS_FogEnable, 0);
        return;
    }
    // All read before any is stored: a value that cannot be read raises, and leaves fog
    // as it was rather than switched on with the colour or range of the last call.
    const uint32_t colour = GR_Color_To_D3DColor(uint32_t(QFGetInt32(v, 1)), 255);
    // The distances are read as floats and, like the colour, are held in locals until every read
    // has succeeded.
    const float start = QFGetFloat(v, 2), end = QFGetFloat(v, 3);
    g_States.SetRenderState(eRS_FogEnable, uint32_t(enable));
    g_States.SetRenderState(eRS_FogColor, colour);
    // The cache holds 32-bit integers, so the float's bits are stored, not its rounded value: 1.0
    // goes in as 0x3F800000. A plain conversion would lose fractions, turning 0.5 into 0.
    g_States.SetRenderState(eRS_FogStart, std::bit_cast<uint32_t>(start));
    g_States.SetRenderState(eRS_FogEnd, std::bit_cast<uint32_t>(end));
}

// Undoes the storage of F_GPUSetFog: the distances are turned from bits back to floats, and
// enable, stored as whatever nonzero integer was given, is reported as 1.
void F_GPUGetFog(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetRealArray(result, {g_States.GetRenderState(eRS_FogEnable) != 0 ? 1.0 : 0.0,
                          double(g_States.GetRenderState(eRS_FogColor)),
                          double(std::bit_cast<float>(g_States.GetRenderState(eRS_FogStart))),
                          double(std::bit_cast<float>(g_States.GetRenderState(eRS_FogEnd)))});
}

void F_GPUSetColourWriteEnable(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    RValue* v = ListArguments(argc, args, 4, true, "gpu_set_colourwriteenable() - should be passed four parameters",
                              "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    uint32_t mask = 0;
    // Argument i becomes bit i, and any nonzero integer counts as on: 1, 0, 1, 1 gives 1 + 4 + 8 =
    // 13. The comparison comes before the shift so that a value like 2 cannot spill into the next
    // channel's bit.
    for (int i = 0; i < 4; ++i) mask |= uint32_t(QFGetInt32(v, i) != 0) << i;
    g_States.SetRenderState(eRS_ColorWriteEnable, mask);
}

// Takes the mask apart in the setter's order, so 13 reads back as 1, 0, 1, 1. Bits above the
// fourth are left out.
void F_GPUGetColourWriteEnable(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (!NoArguments(result, argc, "gpu_get_colorwriteenable_r")) return;
    const uint32_t mask = g_States.GetRenderState(eRS_ColorWriteEnable);
    SetRealArray(result, {double(mask & 1), double((mask >> 1) & 1), double((mask >> 2) & 1), double((mask >> 3) & 1)});
}

namespace {

// The area's order: the matrices and the flushes, then (after the drawing colour is
// set) the matrix stack, the state setters and getters, the state stack and scissor,
// and the lights.
constexpr BuiltinRow kMatrixRows[] = {
    {"matrix_get", F_D3DGetMatrix, -1},
    {"matrix_set", F_D3DSetMatrix, 2},
    {"matrix_build_identity", F_D3DBuildMatrixIdentity, 0},
    {"matrix_build", F_D3DBuildMatrix, -1},
    {"matrix_build_lookat", F_D3DBuildMatrixLookat, -1},
    {"matrix_build_projection_ortho", F_D3DBuildMatrixProjOrtho, -1},
    {"matrix_build_projection_perspective", F_D3DBuildMatrixProjPersp, -1},
    {"matrix_build_projection_perspective_fov", F_D3DBuildMatrixProjPerspFov, -1},
    {"matrix_multiply", F_D3DMatrixMultiply, -1},
    {"matrix_transform_vertex", F_D3DMatrixTransformVertex, 4},
    {"matrix_inverse", F_D3DMatrixInverse, -1},
    {"draw_texture_flush", F_Quenfor_DrawTextureFlush, 0},
    {"draw_flush", F_Quenfor_DrawFlush, 0},
};

// Registered after the drawing colour is set, straight after the matrix rows.
constexpr BuiltinRow kStackRows[] = {
    {"matrix_stack_push", F_D3DMatrixStackPush, 0},
    {"matrix_stack_pop", F_D3DMatrixStackPop, 0},
    {"matrix_stack_set", F_D3DMatrixStackSet, 1},
    {"matrix_stack_clear", F_D3DMatrixStackClear, 0},
    {"matrix_stack_top", F_D3DMatrixStackTop, 0},
    {"matrix_stack_is_empty", F_D3DMatrixStackIsEmpty, 0},
};

// Stands before the GPU rows in the source but is registered after them; the calls in
// Init3DFunctions set the order, not the position of the tables.
constexpr BuiltinRow kStateStackRows[] = {
    {"gpu_push_state", F_GPUPushState, 0},
    {"gpu_pop_state", F_GPUPopState, 0},
    {"gpu_get_state", F_GPUGetState, 0},
    {"gpu_set_state", F_GPUSetState, 1},
    {"gpu_set_scissor", F_GPUSetScissor, -1},
    {"gpu_get_scissor", F_GPUGetScissor, 0},
};

// The last table to be registered, so a row added here moves no other table's rows.
constexpr BuiltinRow kLightRows[] = {
    {"draw_light_define_ambient", F_D3DLightSetAmbient, 1},
    {"draw_light_define_direction", F_D3DLightDefineDirection, 5},
    {"draw_light_define_point", F_D3DLightDefinePoint, 6},
    {"draw_light_enable", F_D3DLightEnable, 2},
    {"draw_set_lighting", F_D3DSetLighting, 1},
    {"draw_light_get_ambient", F_D3DLightGetAmbient, 0},
    {"draw_light_get", F_D3DLightGet, 1},
    {"draw_get_lighting", F_D3DGetLighting, 0},
};

// Several functions appear under two spellings, such as color and colour or texfilter and
// tex_filter. Each spelling is a name scripts may use, so neither row is a spare. Functions that
// accept loose values or one array, like gpu_set_fog, carry -1 in place of a fixed count.
constexpr BuiltinRow kGpuRows[] = {
    // setters
    {"gpu_set_sprite_cull", F_GPUSetSpriteCull, 1},
    {"gpu_set_depth", F_GPUSetDepth, 1},
    {"gpu_set_ztestenable", F_GPUSetZTestEnable, 1},
    {"gpu_set_zwriteenable", F_GPUSetZWriteEnable, 1},
    {"gpu_set_zfunc", F_GPUSetZFunc, 1},
    {"gpu_set_alphatestenable", F_GPUSetAlphaTestEnable, 1},
    {"gpu_set_alphatestref", F_GPUSetAlphaTestRef, 1},
    {"gpu_set_blendenable", F_GPUSetBlendEnable, 1},
    {"gpu_set_cullmode", F_GPUSetCullmode, 1},
    {"gpu_set_stencil_enable", F_GPUSetStencilTestEnable, 1},
    {"gpu_set_stencil_func", F_GPUSetStencilFunc, 1},
    {"gpu_set_stencil_ref", F_GPUSetStencilRef, 1},
    {"gpu_set_stencil_read_mask", F_GPUSetStencilReadMask, 1},
    {"gpu_set_stencil_write_mask", F_GPUSetStencilWriteMask, 1},
    {"gpu_set_stencil_fail", F_GPUSetStencilFail, 1},
    {"gpu_set_stencil_depth_fail", F_GPUSetStencilDepthFail, 1},
    {"gpu_set_stencil_pass", F_GPUSetStencilPass, 1},
    {"gpu_set_blendmode", F_GPUSetBlendMode, 1},
    {"gpu_set_blendmode_ext", F_GPUSetBlendModeExt, -1},
    {"gpu_set_blendmode_ext_sepalpha", F_GPUSetBlendModeExtSepAlpha, -1},
    {"gpu_set_blendequation", F_GPUSetBlendEquation, 1},
    {"gpu_set_blendequation_sepalpha", F_GPUSetBlendEquationSepAlpha, 1},
    {"gpu_set_fog", F_GPUSetFog, -1},
    {"gpu_set_colorwriteenable", F_GPUSetColourWriteEnable, -1},
    {"gpu_set_colourwriteenable", F_GPUSetColourWriteEnable, -1},
    {"gpu_set_texfilter", F_GPUSetTexFilter, 1},
    {"gpu_set_tex_filter", F_GPUSetTexFilter, 1},
    {"gpu_set_texfilter_ext", F_GPUSetTexFilterExt, 2},
    {"gpu_set_tex_filter_ext", F_GPUSetTexFilterExt, 2},
    {"gpu_set_texrepeat", F_GPUSetTexRepeat, 1},
    {"gpu_set_tex_repeat", F_GPUSetTexRepeat, 1},
    {"gpu_set_texrepeat_ext", F_GPUSetTexRepeatExt, 2},
    {"gpu_set_tex_repeat_ext", F_GPUSetTexRepeatExt, 2},
    {"gpu_set_tex_mip_filter", F_GPUSetTexMipFilter, 1},
    {"gpu_set_tex_mip_filter_ext", F_GPUSetTexMipFilterExt, 2},
    {"gpu_set_tex_mip_bias", F_GPUSetTexMipBias, 1},
    {"gpu_set_tex_mip_bias_ext", F_GPUSetTexMipBiasExt, 2},
    {"gpu_set_tex_min_mip", F_GPUSetTexMinMip, 1},
    {"gpu_set_tex_min_mip_ext", F_GPUSetTexMinMipExt, 2},
    {"gpu_set_tex_max_mip", F_GPUSetTexMaxMip, 1},
    {"gpu_set_tex_max_mip_ext", F_GPUSetTexMaxMipExt, 2},
    {"gpu_set_tex_max_aniso", F_GPUSetTexMaxAniso, 1},
    {"gpu_set_tex_max_aniso_ext", F_GPUSetTexMaxAnisoExt, 2},
    {"gpu_set_tex_mip_enable", F_GPUSetTexMipEnable, 1},
    {"gpu_set_tex_mip_enable_ext", F_GPUSetTexMipEnableExt, 2},
    // getters
    {"gpu_get_sprite_cull", F_GPUGetSpriteCull, 0},
    {"gpu_get_depth", F_GPUGetDepth, 0},
    {"gpu_get_ztestenable", F_GPUGetZTestEnable, 0},
    {"gpu_get_zwriteenable", F_GPUGetZWriteEnable, 0},
    {"gpu_get_zfunc", F_GPUGetZFunc, 0},
    {"gpu_get_alphatestenable", F_GPUGetAlphaTestEnable, 0},
    {"gpu_get_alphatestref", F_GPUGetAlphaTestRef, 0},
    {"gpu_get_blendenable", F_GPUGetBlendEnable, 0},
    {"gpu_get_cullmode", F_GPUGetCullmode, 0},
    {"gpu_get_stencil_enable", F_GPUGetStencilTestEnable, 0},
    {"gpu_get_stencil_func", F_GPUGetStencilFunc, 0},
    {"gpu_get_stencil_ref", F_GPUGetStencilRef, 0},
    {"gpu_get_stencil_read_mask", F_GPUGetStencilReadMask, 0},
    {"gpu_get_stencil_write_mask", F_GPUGetStencilWriteMask, 0},
    {"gpu_get_stencil_fail", F_GPUGetStencilFail, 0},
    {"gpu_get_stencil_depth_fail", F_GPUGetStencilDepthFail, 0},
    {"gpu_get_stencil_pass", F_GPUGetStencilPass, 0},
    {"gpu_get_blendmode", F_GPUGetBlendMode, 0},
    {"gpu_get_blendmode_ext", F_GPUGetBlendModeExt, 0},
    {"gpu_get_blendmode_ext_sepalpha", F_GPUGetBlendModeExtSepAlpha, 0},
    {"gpu_get_blendmode_src", F_GPUGetBlendModeSrc, 0},
    {"gpu_get_blendmode_dest", F_GPUGetBlendModeDest, 0},
    {"gpu_get_blendmode_srcalpha", F_GPUGetBlendModeSrcAlpha, 0},
    {"gpu_get_blendmode_destalpha", F_GPUGetBlendModeDestAlpha, 0},
    {"gpu_get_blendequation", F_GPUGetBlendEquation, 0},
    {"gpu_get_blendequation_sepalpha", F_GPUGetBlendEquationSepAlpha, 0},
    {"gpu_get_fog", F_GPUGetFog, 0},
    {"gpu_get_colorwriteenable", F_GPUGetColourWriteEnable, 0},
    {"gpu_get_colourwriteenable", F_GPUGetColourWriteEnable, 0},
    {"gpu_get_texfilter", F_GPUGetTexFilter, 0},
    {"gpu_get_tex_filter", F_GPUGetTexFilter, 0},
    {"gpu_get_texfilter_ext", F_GPUGetTexFilterExt, 1},
    {"gpu_get_tex_filter_ext", F_GPUGetTexFilterExt, 1},
    {"gpu_get_texrepeat", F_GPUGetTexRepeat, 0},
    {"gpu_get_tex_repeat", F_GPUGetTexRepeat, 0},
    {"gpu_get_texrepeat_ext", F_GPUGetTexRepeatExt, 1},
    {"gpu_get_tex_repeat_ext", F_GPUGetTexRepeatExt, 1},
    {"gpu_get_tex_mip_filter", F_GPUGetTexMipFilter, 0},
    {"gpu_get_tex_mip_filter_ext", F_GPUGetTexMipFilterExt, 1},
    {"gpu_get_tex_mip_bias", F_GPUGetTexMipBias, 0},
    {"gpu_get_tex_mip_bias_ext", F_GPUGetTexMipBiasExt, 1},
    {"gpu_get_tex_min_mip", F_GPUGetTexMinMip, 0},
    {"gpu_get_tex_min_mip_ext", F_GPUGetTexMinMipExt, 1},
    {"gpu_get_tex_max_mip", F_GPUGetTexMaxMip, 0},
    {"gpu_get_tex_max_mip_ext", F_GPUGetTexMaxMipExt, 1},
    {"gpu_get_tex_max_aniso", F_GPUGetTexMaxAniso, 1},
    {"gpu_get_tex_max_aniso_ext", F_GPUGetTexMaxAnisoExt, 2},
    {"gpu_get_tex_mip_enable", F_GPUGetTexMipEnable, 0},
    {"gpu_get_tex_mip_enable_ext", F_GPUGetTexMipEnableExt, 1},
};
// Stops the build when a row is added or lost by accident; a deliberate change has to update the
// number here and the total of 127 in the header (13 + 6 + 94 + 6 + 8).
static_assert(sizeof kGpuRows / sizeof kGpuRows[0] == 94, "the gpu setters and getters are 94 rows");

}  // namespace

// A table is visible to scripts only once it is passed to RegisterRows here. The sequence of these
// calls is the fixed order the header promises, so a new table should not be slipped in between
// without checking what relies on it.
void Init3DFunctions()
{
    RegisterRows(kMatrixRows);
    // Text and primitives drawn before any colour is chosen come out white.
    Draw_Color = 0xFFFFFFFFu;
    RegisterRows(kStackRows);
    RegisterRows(kGpuRows);
    RegisterRows(kStateStackRows);
    RegisterRows(kLightRows);
    ResetMatrixStack();
}
