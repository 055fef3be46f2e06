// Texture-sampler built-ins. The plain forms write stages 0 to 7 in order, the _ext
// forms one stage; a stage outside 0..7 is ignored without a message.
#include "builtins/sampler_builtins.h"

#include <bit>

#include "core/console.h"
#include "core/rvalue_convert.h"
#include "gfx/render_state.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// Carries sampler settings between scripts and the render-state cache in g_States, driven by two
// kinds of constant rows. A Setting row tells SetAll and SetOne how to turn a script argument into
// the 32-bit word the cache holds and which states receive it. A Reading row tells GetFirst and
// GetOne which state to fetch and how to decode its word. The macro at the end builds four
// built-ins from one row of each kind, so the paired rows must agree on the encoding: a float
// stored as bits has to be read as bits, and an inverted flag inverted again.
enum class Kind { Bool, Int, Float };

// One sampler setting as scripts see it.
struct Setting {
    // Both states receive the same word, as with magnification and minification for the filter.
    // Naming one state twice makes Store write it once.
    eSamplerState first, second;                  // second == first: one state
    Kind arg;
    // Looked at for Kind::Bool alone, so setting it on an Int or Float row changes nothing.
    bool invert;                                  // repeat: true stores 0
    const char* setName;                          // the count messages' names
    const char* extUsage;                         // "(stage,...)" of the _ext setter's message
    // Turns on the 1 to 16 check in AnisoInRange; kMaxAniso is the row that sets it.
    bool aniso;
};

constexpr Setting kFilter = {eSS_MagFilter, eSS_MinFilter, Kind::Bool, false, "gpu_set_texfilter", "linear", false};
constexpr Setting kRepeat = {eSS_AddressU, eSS_AddressV, Kind::Bool, true, "gpu_set_texrepeat", "repeat", false};
constexpr Setting kMipFilter = {eSS_MipFilter, eSS_MipFilter, Kind::Int, false, "gpu_set_texmipfilter", "filter", false};
constexpr Setting kMipBias = {eSS_MipBias, eSS_MipBias, Kind::Float, false, "gpu_set_texmipbias", "bias", false};
constexpr Setting kMinMip = {eSS_MinMip, eSS_MinMip, Kind::Float, false, "gpu_set_texminmip", "minmip", false};
constexpr Setting kMaxMip = {eSS_MaxMip, eSS_MaxMip, Kind::Float, false, "gpu_set_texmaxmip", "maxmip", false};
constexpr Setting kMaxAniso = {eSS_MaxAniso, eSS_MaxAniso, Kind::Int, false, "gpu_set_texmaxaniso", "maxaniso", true};
constexpr Setting kMipEnable = {eSS_MipEnable, eSS_MipEnable, Kind::Int, false, "gpu_set_texmipenable", "mipenable",
                                false};

uint32_t StoredValue(const Setting& s, RValue* args, int i)
{
    switch (s.arg) {
    // The comparison flips the flag when invert is set: repeat true gives true != true, stored as
    // 0, and repeat false is stored as 1. Without invert, true is stored as 1.
    case Kind::Bool: return uint32_t(QFGetBool(args, i) != s.invert);
    case Kind::Int: return uint32_t(QFGetInt32(args, i));
    // Keeps the float's bit pattern rather than a rounded number: a bias of 1.0 is stored as
    // 0x3F800000, and the getter's row needs Read::Float to give 1.0 back.
    case Kind::Float: return std::bit_cast<uint32_t>(QFGetFloat(args, i));
    }
    return 0;
}

bool AnisoInRange(const Setting& s, uint32_t value)
{
    // The word is compared as the signed number the script passed, so -1, 0 and 17 are refused
    // while 1 and 16 pass. Rows without the flag accept whatever value they get.
    if (!s.aniso || (int32_t(value) >= 1 && int32_t(value) <= 16)) return true;
    dbg_csol->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16");
    return false;
}

void Store(const Setting& s, uint32_t stage, uint32_t value)
{
    g_States.SetSamplerState(stage, s.first, value);
    if (s.second != s.first) g_States.SetSamplerState(stage, s.second, value);
}

void SetAll(const Setting& s, RValue& result, int argc, RValue* args)
{
    // Scripts get -1 from a setter whether or not anything is stored, so it is put in place before
    // the first check can leave the function.
    SetResultReal(result, -1.0);
    if (argc != 1) return QFError("%s() - should be passed a single parameter", s.setName);
    const uint32_t value = StoredValue(s, args, 0);
    // The value is converted and checked once before the loop, so a refused one leaves all stages
    // as they were instead of changing some of them.
    if (!AnisoInRange(s, value)) return;
    for (uint32_t stage = 0; stage < kTextureStages; ++stage) Store(s, stage, value);
}

void SetOne(const Setting& s, RValue& result, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc != 2)
        return QFError("%s_ext() - incorrect number of parameters, should be (stage,%s)", s.setName, s.extUsage);
    const int32_t stage = QFGetInt32(args, 0);
    // The value is converted and checked before the stage is looked at, so an anisotropy of 20
    // prints its message even for stage 9, which would be ignored.
    const uint32_t value = StoredValue(s, args, 1);
    if (!AnisoInRange(s, value)) return;
    // The stage has to be tested while still signed; -1 cast to uint32_t first would become
    // 4294967295.
    if (stage >= 0 && stage < kTextureStages) Store(s, uint32_t(stage), value);
}

// How a getter reads its state back.
enum class Read { Truth, NotZero, Value, Float };

// Pairs a state with its decoding. start is what the result holds after a wrong argument count or,
// in the _ext form, a stage outside the range: 0 for filter and repeat, -1 for the other rows.
struct Reading {
    eSamplerState state;
    Read read;
    double start;
    const char* plainMessage;
    const char* extMessage;
};

double ReadBack(const Reading& r, uint32_t stage)
{
    const uint32_t v = g_States.GetSamplerState(stage, r.state);
    switch (r.read) {
    // Exactly 1 counts as on; another non-zero word reads as off.
    case Read::Truth: return v == 1 ? 1.0 : 0.0;
    // Undoes the inversion made when repeat is stored: a word of 0 reads as 1.0 and a word of 1 as
    // 0.0.
    case Read::NotZero: return v == 0 ? 1.0 : 0.0;
    case Read::Value: return double(v);
    case Read::Float: return double(std::bit_cast<float>(v));
    }
    return 0.0;
}

void GetFirst(const Reading& r, RValue& result, int argc)
{
    SetResultReal(result, r.start);
    if (argc != 0) return QFError("%s", r.plainMessage);
    // Stage 0 answers for all stages, so a different value set on another stage through an _ext
    // setter does not show here.
    SetResultReal(result, ReadBack(r, 0));
}

void GetOne(const Reading& r, RValue& result, int argc, RValue* args)
{
    SetResultReal(result, r.start);
    if (argc != 1) return QFError("%s", r.extMessage);
    const int32_t stage = QFGetInt32(args, 0);
    if (stage >= 0 && stage < kTextureStages) SetResultReal(result, ReadBack(r, uint32_t(stage)));
}

// The setter gives both filter states the same word, so reading one of them is enough to tell what
// it stored.
constexpr Reading kGetFilter = {eSS_MagFilter, Read::Truth, 0.0, "gpu_get_texfilter() - shouldn't take any arguments",
                                "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"};
constexpr Reading kGetRepeat = {eSS_AddressU, Read::NotZero, 0.0, "gpu_get_texrepeat() - shouldn't take any arguments",
                                "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"};
constexpr Reading kGetMipFilter = {eSS_MipFilter, Read::Value, -1.0,
                                   "gpu_get_texmipfilter() - shouldn't take any arguments",
                                   "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"};
constexpr Reading kGetMipBias = {eSS_MipBias, Read::Float, -1.0, "gpu_get_texmipbias() - shouldn't take any parameters",
                                 "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"};
constexpr Reading kGetMinMip = {eSS_MinMip, Read::Float, -1.0, "gpu_get_texminmip() - shouldn't take any parameters",
                                "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"};
constexpr Reading kGetMaxMip = {eSS_MaxMip, Read::Float, -1.0, "gpu_get_texmaxmip() - shouldn't take any parameters",
                                "gpu_get_texmaxmip_ext() - should take stage index"};
constexpr Reading kGetMaxAniso = {eSS_MaxAniso, Read::Value, -1.0,
                                  "gpu_get_texmaxaniso() - shouldn't take any parameters",
                                  "gpu_get_texmaxaniso_ext() - should take stage index"};
constexpr Reading kGetMipEnable = {eSS_MipEnable, Read::Value, -1.0,
                                   "gpu_get_texmipenable() - shouldn't take any parameters",
                                   "gpu_get_texmipenable_ext() - should take stage index"};

}  // namespace

// Pastes Name into the function names: TexFilter yields F_GPUSetTexFilter, F_GPUSetTexFilterExt,
// F_GPUGetTexFilter and F_GPUGetTexFilterExt. These must match the declarations in the header.
#define TW_SAMPLER_BUILTINS(Name, setting, reading)                                                \
    void F_GPUSet##Name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)            \
    {                                                                                              \
        SetAll(setting, result, argc, args);                                                       \
    }                                                                                              \
    void F_GPUSet##Name##Ext(RValue& result, CInstance*, CInstance*, int argc, RValue* args)       \
    {                                                                                              \
        SetOne(setting, result, argc, args);                                                       \
    }                                                                                              \
    void F_GPUGet##Name(RValue& result, CInstance*, CInstance*, int argc, RValue*)                 \
    {                                                                                              \
        GetFirst(reading, result, argc);                                                           \
    }                                                                                              \
    void F_GPUGet##Name##Ext(RValue& result, CInstance*, CInstance*, int argc, RValue* args)       \
    {                                                                                              \
        GetOne(reading, result, argc, args);                                                       \
    }
// The setting and reading rows are paired by hand here; mixing two of them up would still compile
// and would read back a different state from the one written.
TW_SAMPLER_BUILTINS(TexFilter, kFilter, kGetFilter)
TW_SAMPLER_BUILTINS(TexRepeat, kRepeat, kGetRepeat)
TW_SAMPLER_BUILTINS(TexMipFilter, kMipFilter, kGetMipFilter)
TW_SAMPLER_BUILTINS(TexMipBias, kMipBias, kGetMipBias)
TW_SAMPLER_BUILTINS(TexMinMip, kMinMip, kGetMinMip)
TW_SAMPLER_BUILTINS(TexMaxMip, kMaxMip, kGetMaxMip)
TW_SAMPLER_BUILTINS(TexMaxAniso, kMaxAniso, kGetMaxAniso)
TW_SAMPLER_BUILTINS(TexMipEnable, kMipEnable, kGetMipEnable)
#undef TW_SAMPLER_BUILTINS
