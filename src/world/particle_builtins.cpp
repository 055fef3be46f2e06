// The particle built-ins: argument reading and checks, the engine call, the result.
// Handles cross the script boundary as references; plain numbers are taken as indices.
// After a reported argument error a built-in stops without a result, unless noted.
#include "world/particle_builtins.h"

#include <cstring>

#include "core/rvalue_convert.h"
#include "draw/sprite.h"
#include "gfx/gl_device.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/registration_rows.h"
#include "world/particle_effects.h"
#include "world/particle_system.h"
#include "world/particle_type.h"
#include "world/world_chunks.h"

namespace {

using Args = RValue*;

// Has the form QFGetRef takes as its existence test, and is reused where a built-in must check
// again after an error report has returned.
bool ValidAsset(int32_t index) { return CParticleSystem::Get(index) != nullptr; }

// Both the count and the table are fetched at each call, because creating a type can change
// either. The cast is needed since the table holds typed pointers while QFGetRef takes untyped
// ones.
int32_t TypeArg(Args a, int i)
{
    return QFGetRef(a, i, REF_PARTICLE_TYPE, ParticleType_Number(), reinterpret_cast<void* const*>(ParticleType_Table()),
                    false, false);
}
int32_t SystemArg(Args a, int i) { return QFGetRef(a, i, REF_PARTICLE_SYSTEM, ParticleSystem_Exists, false, false); }
int32_t AssetArg(Args a, int i) { return QFGetRef(a, i, REF_PARTICLE_RESOURCE, ValidAsset, false, false); }
// An emitter index has meaning only within its system, so the upper bound is that system's emitter
// count. The system must be resolved and known to exist before this is called, which WithEmitter
// arranges.
int32_t EmitterArg(Args a, int i, int32_t system)
{
    return QFGetRef(a, i, REF_PARTICLE_EMITTER, ParticleSystem_EmitterCount(system), nullptr, false, false);
}

void SetRef(RValue& result, int32_t type, int32_t index)
{
    // The old content of result is released before it is overwritten, since plain assignment of a
    // new reference would not be a reason to keep it.
    FREE_RValue(&result);
    result = MakeRef(type, index);
}

// A layer named by a string of the target room, else a layer reference (kind only);
// null after the error.
CLayer* GetLayerArgument(Args a, int i)
{
    const ParticleLayerHooks& layers = g_ParticleLayerHooks;
    if (a[i].Kind() == VALUE_STRING) {
        const char* name = QFGetString(a, i);
        // An unset hook is handled as a name that was not found, so before the layer code has
        // installed its hooks the script gets an ordinary error and not a call through null.
        CLayer* layer = layers.layerNamed != nullptr ? layers.layerNamed(name) : nullptr;
        // Positions count from 0 in the code and from 1 in messages: the layer of
        // part_system_layer is index 1 here and is reported as argument 2.
        if (layer == nullptr) QFError("%s invalid argument %d layer name (%s) does not exist", GetFunctionName(g_pFunction), i + 1, name);
        return layer;
    }
    const int32_t id = QFGetRef(a, i, REF_LAYER, -1, nullptr, true, false);
    CLayer* layer = layers.layerWithId != nullptr ? layers.layerWithId(id) : nullptr;
    if (layer == nullptr) QFError("%s invalid argument %d layer ID (%d) does not exist", GetFunctionName(g_pFunction), i + 1, id);
    return layer;
}

// ---------------------------------------------------------------- particle types

void F_PartTypeCreate(RValue& result, CInstance*, CInstance*, int, Args)
{
    SetRef(result, REF_PARTICLE_TYPE, ParticleType_Create());
}

void F_PartTypeExists(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> p(argc, args);
    const int32_t t = QFGetRef(p.get(), 0, REF_PARTICLE_TYPE, -1, nullptr, true, true);
    // Answers with a real 1 or 0, as the other part_* existence checks do, while particle_exists
    // gives a bool.
    SetResultReal(result, ParticleType_Exists(t) ? 1.0 : 0.0);
}

// The setters share one shape: the type (strict), then the values.
template <int N, typename Body>
void WithType(int argc, Args args, Body body)
{
    // N is the number of arguments the body reads, so index N - 1 is the last it may use. A setter
    // that reads a[4] needs 5, and its row in the registration table carries the same count.
    PaddedArgs<N> p(argc, args);
    const int32_t t = TypeArg(p.get(), 0);
    // TypeArg may have reported an error and come back, so the index is tested again before the
    // body uses it. This is what makes a setter stop without effect.
    if (!ParticleType_Exists(t)) return;
    body(t, p.get());
}

// The body is taken as variable arguments because it contains commas of its own. It becomes a
// lambda, so a return inside it leaves the lambda and not just a nested block. It sees t and a but
// captures nothing, which means it cannot set a result.
#define TYPE_SETTER(fname, n, ...)                                                          \
    void fname(RValue&, CInstance*, CInstance*, int argc, Args args)                        \
    {                                                                                       \
        WithType<n>(argc, args, [](int32_t t, [[maybe_unused]] Args a) { __VA_ARGS__; });   \
    }

// Short readers for the macro bodies below. They live at namespace scope, so the lambdas can use
// them without a capture. F reads in single precision, which is already the precision of values
// handed on as float.
auto F = [](Args a, int i) { return QFGetFloat(a, i); };
auto I = [](Args a, int i) { return QFGetInt32(a, i); };
auto B = [](Args a, int i) { return QFGetBool(a, i); };
// Colours are read as signed integers and then reinterpreted, so -1 becomes 0xFFFFFFFF and
// 16777215 stays 0xFFFFFF.
auto U = [](Args a, int i) { return uint32_t(QFGetInt32(a, i)); };

// The values are read inside the argument list of the engine call, and C++ does not fix the order
// in which arguments are evaluated. Which of two bad values is reported first is therefore open.
// Step and death check just the kind of their second type, so it is not tested for existence here.
TYPE_SETTER(F_PartTypeDestroy, 1, ParticleType_Destroy(t))
TYPE_SETTER(F_PartTypeClear, 1, ParticleType_Clear(t))
TYPE_SETTER(F_PartTypeShape, 2, ParticleType_Shape(t, I(a, 1)))
TYPE_SETTER(F_PartTypeSubimage, 2, ParticleType_Subimage(t, I(a, 1)))
TYPE_SETTER(F_PartTypeSize, 5, ParticleType_Size(t, F(a, 1), F(a, 2), F(a, 3), F(a, 4)))
TYPE_SETTER(F_PartTypeSizeX, 5, ParticleType_Size_X(t, F(a, 1), F(a, 2), F(a, 3), F(a, 4)))
TYPE_SETTER(F_PartTypeSizeY, 5, ParticleType_Size_Y(t, F(a, 1), F(a, 2), F(a, 3), F(a, 4)))
TYPE_SETTER(F_PartTypeScale, 3, ParticleType_Scale(t, F(a, 1), F(a, 2)))
TYPE_SETTER(F_PartTypeLife, 3, ParticleType_Life(t, I(a, 1), I(a, 2)))
TYPE_SETTER(F_PartTypeStep, 3,
            ParticleType_Step(t, I(a, 1), QFGetRef(a, 2, REF_PARTICLE_TYPE, -1, nullptr, true, false)))
TYPE_SETTER(F_PartTypeDeath, 3,
            ParticleType_Death(t, I(a, 1), QFGetRef(a, 2, REF_PARTICLE_TYPE, -1, nullptr, true, false)))
TYPE_SETTER(F_PartTypeSpeed, 5, ParticleType_Speed(t, F(a, 1), F(a, 2), F(a, 3), F(a, 4)))
TYPE_SETTER(F_PartTypeDirection, 5, ParticleType_Direction(t, F(a, 1), F(a, 2), F(a, 3), F(a, 4)))
TYPE_SETTER(F_PartTypeOrientation, 6, ParticleType_Orientation(t, F(a, 1), F(a, 2), F(a, 3), F(a, 4), B(a, 5)))
TYPE_SETTER(F_PartTypeGravity, 3, ParticleType_Gravity(t, F(a, 1), F(a, 2)))
TYPE_SETTER(F_PartTypeColorMix, 3, ParticleType_Color_Mix(t, U(a, 1), U(a, 2)))
TYPE_SETTER(F_PartTypeColorRGB, 7, ParticleType_Color_RGB(t, I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6)))
TYPE_SETTER(F_PartTypeColorHSV, 7, ParticleType_Color_HSV(t, I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6)))
TYPE_SETTER(F_PartTypeColor1, 2, ParticleType_Color1(t, U(a, 1)))
TYPE_SETTER(F_PartTypeColor2, 3, ParticleType_Color2(t, U(a, 1), U(a, 2)))
TYPE_SETTER(F_PartTypeColor3, 4, ParticleType_Color3(t, U(a, 1), U(a, 2), U(a, 3)))
TYPE_SETTER(F_PartTypeAlpha1, 2, ParticleType_Alpha1(t, F(a, 1)))
TYPE_SETTER(F_PartTypeAlpha2, 3, ParticleType_Alpha2(t, F(a, 1), F(a, 2)))
TYPE_SETTER(F_PartTypeAlpha3, 4, ParticleType_Alpha3(t, F(a, 1), F(a, 2), F(a, 3)))
TYPE_SETTER(F_PartTypeBlend, 2, ParticleType_Blend(t, B(a, 1)))

void F_PartTypeSprite(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    WithType<5>(argc, args, [](int32_t t, Args a) {
        const int32_t sprite = QFGetRef(a, 1, REF_SPRITE, Sprite_Number(), reinterpret_cast<void* const*>(g_SpriteItems.items),
                                        false, false);
        // Stops before anything is changed, so a type keeps its earlier sprite and flags when the
        // new sprite does not exist.
        if (!Sprite_Exists(sprite)) return;
        ParticleType_Sprite(t, sprite, B(a, 2), B(a, 3), B(a, 4));
    });
}

#undef TYPE_SETTER

// ---------------------------------------------------------------- systems

void NewSystemResult(RValue& result, int32_t id) { SetRef(result, REF_PARTICLE_SYSTEM, id); }

void F_PartSystemCreate(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    // Without arguments the result is an empty system. The args array is not touched on this path,
    // as it may have no elements.
    if (argc < 1) return NewSystemResult(result, ParticleSystem_Create(-1, true, -1));
    const int32_t asset = AssetArg(args, 0);
    // With a resource the new system is built by the resource itself, using the same first two
    // settings as the empty one above.
    if (CParticleSystem* a = CParticleSystem::Get(asset)) return NewSystemResult(result, a->MakeInstance(-1, true, nullptr, -1));
    // An exception to the rule of stopping without a result: if the report returns, the script
    // still gets an empty system, so later part_* calls have a valid handle to work on.
    QFError("%s particle system resource %d does not exist", GetFunctionName(g_pFunction), asset);
    NewSystemResult(result, ParticleSystem_Create(-1, true, -1));
}

void F_PartSystemCreateLayer(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    // Padding covers the layer alone. The two optional arguments are read from args directly, each
    // behind its own test of argc.
    PaddedArgs<1> p(argc, args);
    CLayer* layer = GetLayerArgument(p.get(), 0);
    if (layer == nullptr) return;
    // The count is tested first so that a missing second argument means false and args[1] is not
    // read.
    const bool persistent = argc >= 2 && QFGetBool(args, 1);
    if (argc >= 3) {
        const int32_t asset = AssetArg(args, 2);
        if (CParticleSystem* a = CParticleSystem::Get(asset))
            return NewSystemResult(result, a->MakeInstance(g_ParticleLayerHooks.layerId(layer), persistent, nullptr, -1));
        // When this report returns, control runs on to the line below and an empty system is made
        // on the same layer, as in part_system_create.
        QFError("%s particle system resource %d does not exist", GetFunctionName(g_pFunction), asset);
    }
    NewSystemResult(result, ParticleSystem_Create(g_ParticleLayerHooks.layerId(layer), persistent, -1));
}

// The built-ins that take a system (strict) and values.
template <int N, typename Body>
void WithSystem(int argc, Args args, Body body)
{
    PaddedArgs<N> p(argc, args);
    const int32_t s = SystemArg(p.get(), 0);
    // The counterpart of the test in WithType: the handle is tested again after the argument read,
    // so bodies can rely on the system existing and look it up without a null check.
    if (!ParticleSystem_Exists(s)) return;
    body(s, p.get());
}

// Works like TYPE_SETTER with the system index as s. Built-ins that return something call
// WithSystem themselves, because they need a lambda that captures result.
#define SYSTEM_CALL(fname, n, ...)                                                          \
    void fname(RValue&, CInstance*, CInstance*, int argc, Args args)                        \
    {                                                                                       \
        WithSystem<n>(argc, args, [](int32_t s, [[maybe_unused]] Args a) { __VA_ARGS__; }); \
    }

// In part_system_drawit the world matrix is saved, replaced by the combined one for the draw, and
// put back afterwards. Without the last step everything drawn later would inherit this system's
// position and angle.
SYSTEM_CALL(F_PartSystemClear, 1, ParticleSystem_Clear(s, true))
SYSTEM_CALL(F_PartSystemDrawOrder, 2, ParticleSystem_DrawOrder(s, B(a, 1)))
SYSTEM_CALL(F_PartSystemDepth, 2, ParticleSystem_Depth(s, F(a, 1)))
SYSTEM_CALL(F_PartSystemColor, 3, ParticleSystem_Color(s, U(a, 1), F(a, 2)))
SYSTEM_CALL(F_PartSystemPosition, 3, ParticleSystem_Position(s, F(a, 1), F(a, 2)))
SYSTEM_CALL(F_PartSystemAngle, 2, ParticleSystem_Angle(s, F(a, 1)))
SYSTEM_CALL(F_PartSystemAutomaticUpdate, 2, ParticleSystem_AutomaticUpdate(s, B(a, 1)))
SYSTEM_CALL(F_PartSystemAutomaticDraw, 2, ParticleSystem_AutomaticDraw(s, B(a, 1)))
SYSTEM_CALL(F_PartSystemUpdate, 1, ParticleSystem_Update(s))
SYSTEM_CALL(F_PartSystemGlobalSpace, 2, ParticleSystem_GlobalSpace(s, B(a, 1)))
SYSTEM_CALL(F_PartParticlesClear, 1, ParticleSystem_Particles_Clear(s))
SYSTEM_CALL(F_PartSystemDrawIt, 1, {
    RParticleSystem* sys = RParticleSystemManager::Get(s);
    float saved[16], combined[16];
    Graphics::GetMatrix(eMatrix_World, saved);
    // Row vectors: the system's transform first, then the world matrix.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // One entry of system times world. With translations in the last row, a system at x =
            // 10 under a world shifted by x = 5 gives entry 12 as 10 * 1 + 1 * 5 = 15. Swapping
            // the factors would turn and scale the offset in the wrong space.
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += sys->matrix[r * 4 + k] * saved[k * 4 + c];
            // Written to a separate array because saved is still being read for the remaining
            // entries and is needed unchanged for the restore.
            combined[r * 4 + c] = sum;
        }
    Graphics::SetMatrix(eMatrix_World, combined);
    ParticleSystem_Draw(s, 0xFFFFFF, 1.0f);
    Graphics::SetMatrix(eMatrix_World, saved);
})

void F_PartSystemDestroy(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> p(argc, args);
    // Reads the handle by kind alone, without the existence test of WithSystem. A number with no
    // system behind it goes straight to the engine call.
    ParticleSystem_Destroy(QFGetRef(p.get(), 0, REF_PARTICLE_SYSTEM, -1, nullptr, true, false));
}

void F_PartSystemExists(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> p(argc, args);
    SetResultReal(result, ParticleSystem_Exists(QFGetRef(p.get(), 0, REF_PARTICLE_SYSTEM, -1, nullptr, true, true)) ? 1.0 : 0.0);
}

void F_PartSystemGetLayer(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    // If the system does not exist the lambda does not run and result stays as it came in.
    WithSystem<1>(argc, args, [&result](int32_t s, Args) { SetResultReal(result, ParticleSystem_GetLayer(s)); });
}

void F_PartSystemLayer(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    WithSystem<2>(argc, args, [](int32_t s, Args a) {
        // On a bad layer GetLayerArgument has already reported, so the system just stays on the
        // layer it was on.
        if (CLayer* layer = GetLayerArgument(a, 1)) ParticleSystem_Layer(s, g_ParticleLayerHooks.layerId(layer));
    });
}

void F_PartSystemGetInfo(RValue& result, CInstance* self, CInstance* other, int argc, Args args)
{
    WithSystem<1>(argc, args, [&](int32_t s, Args) { BuildParticleSystemInfo(result, self, other, s, true); });
}

// ---------------------------------------------------------------- particles

void F_PartParticlesCreate(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    WithSystem<5>(argc, args, [](int32_t s, Args a) {
        // The type is read and tested before the position and number, so a missing type is
        // reported first and no particles are made.
        const int32_t t = TypeArg(a, 3);
        if (!ParticleType_Exists(t)) return;
        ParticleSystem_Particles_Create(s, F(a, 1), F(a, 2), t, I(a, 4));
    });
}

void F_PartParticlesCreateColor(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    WithSystem<6>(argc, args, [](int32_t s, Args a) {
        const int32_t t = TypeArg(a, 3);
        if (!ParticleType_Exists(t)) return;
        // The colour sits between type and number, which moves the number from index 4 to index 5
        // compared with part_particles_create.
        ParticleSystem_Particles_Create_Color(s, F(a, 1), F(a, 2), t, U(a, 4), I(a, 5));
    });
}

void F_PartParticlesBurst(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    WithSystem<4>(argc, args, [](int32_t s, Args a) {
        const int32_t asset = AssetArg(a, 3);
        // Checked again for the same reason as types and systems: AssetArg can report and return,
        // and a burst needs a resource to take its emitters from.
        if (!ValidAsset(asset)) return;
        ParticleSystem_Particles_Burst(s, F(a, 1), F(a, 2), asset);
    });
}

void F_PartParticlesCount(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    WithSystem<1>(argc, args, [&result](int32_t s, Args) { SetResultReal(result, ParticleSystem_Particles_Count(s)); });
}

// ---------------------------------------------------------------- emitters

void F_PartEmitterCreate(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    // The new emitter's index is relative to this system. The reference holds no trace of the
    // system, so scripts must pass both together in later calls.
    WithSystem<1>(argc, args, [&result](int32_t s, Args) { SetRef(result, REF_PARTICLE_EMITTER, ParticleSystem_Emitter_Create(s)); });
}

// The built-ins that take a system and one of its emitters (both strict).
template <int N, typename Body>
void WithEmitter(int argc, Args args, Body body)
{
    // Nests in WithSystem, so the system is known to exist when the emitter count is asked for.
    // Capturing body by reference is fine because the lambda runs before this function returns.
    WithSystem<N>(argc, args, [&body](int32_t s, Args a) {
        const int32_t e = EmitterArg(a, 1, s);
        // Both ends are tested because the index may be negative. With 3 emitters, 0 to 2 pass,
        // and -1 or 3 end the call without effect.
        if (e < 0 || e >= ParticleSystem_EmitterCount(s)) return;
        body(s, e, a);
    });
}

#define EMITTER_CALL(fname, n, ...)                                                                    \
    void fname(RValue&, CInstance*, CInstance*, int argc, Args args)                                   \
    {                                                                                                  \
        WithEmitter<n>(argc, args, [](int32_t s, int32_t e, [[maybe_unused]] Args a) { __VA_ARGS__; }); \
    }

EMITTER_CALL(F_PartEmitterEnable, 3, ParticleSystem_Emitter_Enable(s, e, B(a, 2)))
EMITTER_CALL(F_PartEmitterClear, 2, ParticleSystem_Emitter_Clear(s, e))
EMITTER_CALL(F_PartEmitterRelative, 3, ParticleSystem_Emitter_Relative(s, e, B(a, 2)))
EMITTER_CALL(F_PartEmitterRegion, 8,
             ParticleSystem_Emitter_Region(s, e, F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6), I(a, 7)))
EMITTER_CALL(F_PartEmitterBurst, 4, {
    const int32_t t = TypeArg(a, 2);
    if (!ParticleType_Exists(t)) return;
    ParticleSystem_Emitter_Burst(s, e, t, float(int32_t(F(a, 3))));
})
EMITTER_CALL(F_PartEmitterStream, 4, {
    const int32_t t = TypeArg(a, 2);
    if (!ParticleType_Exists(t)) return;
    ParticleSystem_Emitter_Stream(s, e, t, float(int32_t(F(a, 3))));
})

// Delay and interval: a unit other than 0 or 1 is used as it is and reported. The range
// is stored first, since a report raised to the script would end the call.
template <void (*Set)(int32_t, int32_t, int32_t, double, double)>
void TimeRange(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    WithEmitter<5>(argc, args, [](int32_t s, int32_t e, Args a) {
        // Read in single precision and widened to double for the setter, so a script's 0.1 arrives
        // as roughly 0.1000000015.
        const float min = F(a, 2), max = F(a, 3);
        const int32_t unit = I(a, 4);
        // The setter takes the unit before the range, while scripts give it after. Mind the order
        // when adding another setter of this form.
        Set(s, e, unit, min, max);
        if (unit != 0 && unit != 1) QFError("%s invalid argument %d expecting a time source unit", GetFunctionName(g_pFunction), 5);
    });
}

void F_PartEmitterDelay(RValue& result, CInstance* self, CInstance* other, int argc, Args args)
{
    // The setter is a template argument, so delay and interval share the argument checks and the
    // unit report and differ in the engine call alone.
    TimeRange<ParticleSystem_Emitter_Delay>(result, self, other, argc, args);
}

void F_PartEmitterInterval(RValue& result, CInstance* self, CInstance* other, int argc, Args args)
{
    TimeRange<ParticleSystem_Emitter_Interval>(result, self, other, argc, args);
}

void F_PartEmitterDestroy(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<2> p(argc, args);
    const int32_t s = QFGetRef(p.get(), 0, REF_PARTICLE_SYSTEM, -1, nullptr, true, false);
    const int32_t e = QFGetRef(p.get(), 1, REF_PARTICLE_EMITTER, -1, nullptr, true, false);
    // Both handles were checked for kind only, so the engine call receives them without the
    // existence and range tests that WithEmitter makes.
    ParticleSystem_Emitter_Destroy(s, e);
}

void F_PartEmitterDestroyAll(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    WithSystem<1>(argc, args, [](int32_t s, Args) { ParticleSystem_Emitter_DestroyAll(s); });
}

void F_PartEmitterExists(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<2> p(argc, args);
    const int32_t s = QFGetRef(p.get(), 0, REF_PARTICLE_SYSTEM, -1, nullptr, true, true);
    const int32_t e = QFGetRef(p.get(), 1, REF_PARTICLE_EMITTER, -1, nullptr, true, true);
    // The two handles go on without being tested here, so a system that does not exist is left for
    // the engine call to answer.
    SetResultReal(result, ParticleSystem_Emitter_Exists(s, e) ? 1.0 : 0.0);
}

#undef SYSTEM_CALL
#undef EMITTER_CALL

// ---------------------------------------------------------------- effects

void F_EffectCreateBelow(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<5> p(argc, args);
    Args a = p.get();
    // The first argument selects below or above and is the sole difference from
    // effect_create_above. No handle is involved, so there is nothing to check before the call.
    Effect_CreateShared(false, I(a, 0), F(a, 1), F(a, 2), I(a, 3), U(a, 4));
}

void F_EffectCreateAbove(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<5> p(argc, args);
    Args a = p.get();
    Effect_CreateShared(true, I(a, 0), F(a, 1), F(a, 2), I(a, 3), U(a, 4));
}

void F_EffectCreateLayer(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<6> p(argc, args);
    Args a = p.get();
    CLayer* layer = GetLayerArgument(a, 0);
    if (layer == nullptr) {
        // Reached after GetLayerArgument has named the exact layer in its own error and that
        // report returned. The script then gets this second, general message and no effect is
        // created.
        QFError("Specified layer does not exist");
        return;
    }
    Effect_CreateOnLayer(layer, I(a, 1), F(a, 2), F(a, 3), I(a, 4), U(a, 5));
}

void F_EffectCreateDepth(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<6> p(argc, args);
    Args a = p.get();
    const ParticleLayerHooks& layers = g_ParticleLayerHooks;
    // Without a target room there is no layer to find, and the call ends silently. This differs
    // from effect_create_layer, which reports a layer it cannot find.
    if (layers.targetRoom == nullptr || !layers.targetRoom()) return;
    // The depth is read as an integer, and a null layer again ends the call without an error. The
    // remaining arguments are then read in the same positions as in effect_create_layer.
    CLayer* layer = layers.layerAtDepth(I(a, 0));
    if (layer == nullptr) return;
    Effect_CreateOnLayer(layer, I(a, 1), F(a, 2), F(a, 3), I(a, 4), U(a, 5));
}

void F_EffectClear(RValue&, CInstance*, CInstance*, int, Args) { Effect_Clear(); }

}  // namespace

void InitParticlesFunctions()
{
    // Each row gives the script name, the function and the argument count. A count of -1 marks the
    // two create calls that look at argc themselves. Names with color also appear spelled colour
    // and lead to the same function, so a change has to cover both rows.
    static const BuiltinRow kParticleRows[] = {
        {"part_type_create", F_PartTypeCreate, 0},
        {"part_type_destroy", F_PartTypeDestroy, 1},
        {"part_type_exists", F_PartTypeExists, 1},
        {"part_type_clear", F_PartTypeClear, 1},
        {"part_type_shape", F_PartTypeShape, 2},
        {"part_type_sprite", F_PartTypeSprite, 5},
        {"part_type_subimage", F_PartTypeSubimage, 2},
        {"part_type_size", F_PartTypeSize, 5},
        {"part_type_size_x", F_PartTypeSizeX, 5},
        {"part_type_size_y", F_PartTypeSizeY, 5},
        {"part_type_scale", F_PartTypeScale, 3},
        {"part_type_life", F_PartTypeLife, 3},
        {"part_type_step", F_PartTypeStep, 3},
        {"part_type_death", F_PartTypeDeath, 3},
        {"part_type_speed", F_PartTypeSpeed, 5},
        {"part_type_direction", F_PartTypeDirection, 5},
        {"part_type_orientation", F_PartTypeOrientation, 6},
        {"part_type_gravity", F_PartTypeGravity, 3},
        {"part_type_color_mix", F_PartTypeColorMix, 3},
        {"part_type_colour_mix", F_PartTypeColorMix, 3},
        {"part_type_color_rgb", F_PartTypeColorRGB, 7},
        {"part_type_colour_rgb", F_PartTypeColorRGB, 7},
        {"part_type_color_hsv", F_PartTypeColorHSV, 7},
        {"part_type_colour_hsv", F_PartTypeColorHSV, 7},
        {"part_type_color1", F_PartTypeColor1, 2},
        {"part_type_colour1", F_PartTypeColor1, 2},
        {"part_type_color2", F_PartTypeColor2, 3},
        {"part_type_colour2", F_PartTypeColor2, 3},
        {"part_type_color3", F_PartTypeColor3, 4},
        {"part_type_colour3", F_PartTypeColor3, 4},
        {"part_type_alpha1", F_PartTypeAlpha1, 2},
        {"part_type_alpha2", F_PartTypeAlpha2, 3},
        {"part_type_alpha3", F_PartTypeAlpha3, 4},
        {"part_type_blend", F_PartTypeBlend, 2},
        {"particle_add", F_ParticleAdd, 1},
        {"particle_delete", F_ParticleDelete, 1},
        {"particle_exists", F_ParticleExists, 1},
        {"particle_get_info", F_ParticleGetInfo, 1},
        {"part_system_create", F_PartSystemCreate, -1},
        {"part_system_destroy", F_PartSystemDestroy, 1},
        {"part_system_exists", F_PartSystemExists, 1},
        {"part_system_clear", F_PartSystemClear, 1},
        {"part_system_draw_order", F_PartSystemDrawOrder, 2},
        {"part_system_depth", F_PartSystemDepth, 2},
        {"part_system_color", F_PartSystemColor, 3},
        {"part_system_colour", F_PartSystemColor, 3},
        {"part_system_position", F_PartSystemPosition, 3},
        {"part_system_angle", F_PartSystemAngle, 2},
        {"part_system_automatic_update", F_PartSystemAutomaticUpdate, 2},
        {"part_system_automatic_draw", F_PartSystemAutomaticDraw, 2},
        {"part_system_update", F_PartSystemUpdate, 1},
        {"part_system_drawit", F_PartSystemDrawIt, 1},
        {"part_system_create_layer", F_PartSystemCreateLayer, -1},
        {"part_system_get_layer", F_PartSystemGetLayer, 1},
        {"part_system_layer", F_PartSystemLayer, 2},
        {"part_system_global_space", F_PartSystemGlobalSpace, 2},
        {"part_system_get_info", F_PartSystemGetInfo, 1},
        {"part_particles_create", F_PartParticlesCreate, 5},
        {"part_particles_create_color", F_PartParticlesCreateColor, 6},
        {"part_particles_create_colour", F_PartParticlesCreateColor, 6},
        {"part_particles_burst", F_PartParticlesBurst, 4},
        {"part_particles_clear", F_PartParticlesClear, 1},
        {"part_particles_count", F_PartParticlesCount, 1},
        {"part_emitter_create", F_PartEmitterCreate, 1},
        {"part_emitter_destroy", F_PartEmitterDestroy, 2},
        {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1},
        {"part_emitter_enable", F_PartEmitterEnable, 3},
        {"part_emitter_exists", F_PartEmitterExists, 2},
        {"part_emitter_clear", F_PartEmitterClear, 2},
        {"part_emitter_region", F_PartEmitterRegion, 8},
        {"part_emitter_burst", F_PartEmitterBurst, 4},
        {"part_emitter_stream", F_PartEmitterStream, 4},
        {"part_emitter_delay", F_PartEmitterDelay, 5},
        {"part_emitter_interval", F_PartEmitterInterval, 5},
        {"part_emitter_relative", F_PartEmitterRelative, 3},
        {"effect_create_below", F_EffectCreateBelow, 5},
        {"effect_create_above", F_EffectCreateAbove, 5},
        {"effect_create_layer", F_EffectCreateLayer, 6},
        {"effect_create_depth", F_EffectCreateDepth, 6},
        {"effect_clear", F_EffectClear, 0},
    };
    // Stops the build when a row is added or lost without this number being changed as well, which
    // catches an accidental deletion in the long table.
    static_assert(sizeof(kParticleRows) / sizeof(kParticleRows[0]) == 80);
    RegisterRows(kParticleRows);
}
