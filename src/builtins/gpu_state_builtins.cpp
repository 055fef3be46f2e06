// The GPU state stack, the state map scripts read and apply, and the scissor.
#include "builtins/gpu_state_builtins.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue_convert.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "gfx/gl_device.h"
#include "gfx/render_state.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// Ties a map key to one device state. isFloat says that the state's 32 bits are the bit pattern of
// a float and not an integer; ToMap and FromMap both go by it, so a wrong flag would garble the
// number in both directions.
struct MapKey {
    const char* key;
    uint32_t state;
    bool isFloat;
};

// The map's render states, in the order the map lists them.
constexpr MapKey g_SaveRenderStates[] = {
    {"blendenable", eRS_AlphaBlendEnable, false}, {"ztestenable", eRS_ZEnable, false},
    {"zfunc", eRS_ZFunc, false},                  {"zwriteenable", eRS_ZWriteEnable, false},
    {"fogenable", eRS_FogEnable, false},          {"fogcolor", eRS_FogColor, false},
    {"fogstart", eRS_FogStart, true},             {"fogend", eRS_FogEnd, true},
    {"cullmode", eRS_CullMode, false},            {"srcblend", eRS_SrcBlend, false},
    {"destblend", eRS_DestBlend, false},          {"srcblendalpha", eRS_SrcBlendAlpha, false},
    {"destblendalpha", eRS_DestBlendAlpha, false}, {"sepalphaenable", eRS_SeparateAlphaBlendEnable, false},
    {"colorwriteenable", eRS_ColorWriteEnable, false}, {"alphatestenable", eRS_AlphaTestEnable, false},
    {"alphatestref", eRS_AlphaRef, false},        {"alphatestfunc", eRS_AlphaFunc, false},
    {"stencilenable", eRS_StencilEnable, false},  {"stencilfunc", eRS_StencilFunc, false},
    {"stencilref", eRS_StencilRef, false},        {"stencilreadmask", eRS_StencilMask, false},
    {"stencilwritemask", eRS_StencilWriteMask, false}, {"stencilfail", eRS_StencilFail, false},
    {"stencilzfail", eRS_StencilZFail, false},    {"stencilpass", eRS_StencilPass, false},
};

// The sampler states, each keyed by its name and a stage number.
constexpr MapKey g_SaveSamplerStates[] = {
    {"magfilter", eSS_MagFilter, false}, {"minfilter", eSS_MinFilter, false}, {"mipfilter", eSS_MipFilter, false},
    {"addressu", eSS_AddressU, false},   {"addressv", eSS_AddressV, false},   {"mipmip", eSS_MinMip, true},
    {"maxmip", eSS_MaxMip, true},        {"mipbias", eSS_MipBias, true},      {"maxaniso", eSS_MaxAniso, false},
    {"mipenable", eSS_MipEnable, false},
};

// Float states are reinterpreted, not converted: the bits 0x3F800000 become 1.0, while an integer
// state with the same bits becomes 1065353216.0. A double holds a 32-bit integer exactly, so
// nothing is rounded here.
double ToMap(uint32_t bits, bool isFloat) { return isFloat ? double(std::bit_cast<float>(bits)) : double(bits); }

uint32_t FromMap(RValue* value, bool isFloat)
{
    // The reverse of ToMap: for a float state the number 1.0 is stored as 0x3F800000, for an
    // integer state the number itself is stored.
    return isFloat ? std::bit_cast<uint32_t>(QFGetFloat(value, 0)) : uint32_t(QFGetInt32(value, 0));
}

void AddEntry(CDS_Map* map, const char* key, double number)
{
    RValue k, v;
    QFSetString(&k, key);
    SetReal(&v, number);
    map->Add(&k, &v);
    // The key holds a string and has to be released after the insert; the value is a plain number
    // with nothing to release.
    FREE_RValue(&k);
}

// Matches the whole name and reports whether the key was a render state, so that F_GPUSetState
// tries the sampler names just for the rest.
bool ApplyRenderKey(const char* key, RValue* value)
{
    for (const MapKey& entry : g_SaveRenderStates) {
        if (std::strcmp(key, entry.key) != 0) continue;
        g_States.SetRenderState(eRenderState(entry.state), FromMap(value, entry.isFloat));
        return true;
    }
    return false;
}

void ApplySamplerKey(const char* key, RValue* value)
{
    for (const MapKey& entry : g_SaveSamplerStates) {
        const size_t length = std::strlen(entry.key);
        // Compares no further than the name, since a stage number may follow it. No sampler name
        // in the table begins with another one, so at most one entry can match.
        if (std::strncmp(key, entry.key, length) != 0) continue;
        // Digits right after the name, with an optional sign (no space skipped); none
        // gives stage 0. Stages outside the eight are ignored by the state cache, so a
        // negative or huge number stays outside rather than wrapping into them.
        const char* p = key + length;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        uint64_t stage = 0;
        // Capping at each digit keeps the 64-bit product from overflowing however long the number
        // is: "magfilter3" gives 3, "magfilter99999999999" stops at 4294967295.
        for (; *p >= '0' && *p <= '9'; ++p) stage = std::min<uint64_t>(stage * 10 + uint64_t(*p - '0'), UINT32_MAX);
        // "magfilter-2" goes to the largest number, outside the stages; "magfilter-0" stays stage
        // 0.
        if (negative && stage != 0) stage = UINT32_MAX;
        g_States.SetSamplerState(uint32_t(stage), eSamplerState(entry.state), FromMap(value, entry.isFloat));
        return;
    }
}

}  // namespace

void F_GPUPushState(RValue&, CInstance*, CInstance*, int, RValue*) { g_States.SaveStates(); }

void F_GPUPopState(RValue&, CInstance*, CInstance*, int, RValue*) { g_States.RestoreStates(false); }

void F_GPUGetState(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Makes the result a real number first; the last statement then has to replace nothing but its
    // value with the map's id.
    SetResultReal(result, -1.0);
    // Held until the map is full, so that no other holder of this lock meets it half built.
    DS_AutoMutex lock;
    const int id = CreateDsMap(0, nullptr);
    CDS_Map* map = GetDsMap(id);
    for (const MapKey& entry : g_SaveRenderStates)
        AddEntry(map, entry.key, ToMap(g_States.GetRenderState(eRenderState(entry.state)), entry.isFloat));
    // One entry per state and stage, named as ApplySamplerKey parses it, such as "addressu0". With
    // eight stages the map has 26 + 10 * 8 = 106 entries.
    for (const MapKey& entry : g_SaveSamplerStates) {
        for (uint32_t stage = 0; stage < kTextureStages; ++stage) {
            const std::string key = entry.key + std::to_string(stage);
            AddEntry(map, key.c_str(),
                     ToMap(g_States.GetSamplerState(stage, eSamplerState(entry.state)), entry.isFloat));
        }
    }
    result.val = double(id);
}

void F_GPUSetState(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result stays -1 when the map is applied as well, so it does not tell success from
    // failure.
    SetResultReal(result, -1.0);
    if (argc != 1) {
        QFError("gpu_set_state() - wrong number of arguments - should take ds_map");
        return;
    }
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(QFGetInt32(args, 0));
    if (map == nullptr) {
        QFError("gpu_set_state() - ds_map index is invalid");
        return;
    }
    // The walk finds its next entry from the current key, so the loop body must not add or remove
    // entries. Keys that name no state are passed over without an error.
    for (MapStore* entry = map->FindFirst(); entry != nullptr; entry = map->FindNext(&entry->k)) {
        if ((entry->k.kind & MASK_KIND_RVALUE) != VALUE_STRING) continue;
        const char* key = RValueText(entry->k);
        if (!ApplyRenderKey(key, &entry->v)) ApplySamplerKey(key, &entry->v);
    }
}

void F_GPUGetScissor(RValue& result, CInstance* self, CInstance* other, int, RValue*)
{
    FREE_RValue(&result);
    QFSetInstance(&result);
    // The result has to be set up as an object before pObj is read below. The four member names
    // are the ones F_GPUSetScissor looks up, so its struct can be handed straight back.
    JS_GenericObjectConstructor(result, self, other, 0, nullptr);
    QFObjectBase* rect = result.pObj;
    rect->Add("x", g_scissorRect.x, 0);
    rect->Add("y", g_scissorRect.y, 0);
    rect->Add("w", g_scissorRect.w, 0);
    rect->Add("h", g_scissorRect.h, 0);
}

void F_GPUSetScissor(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Draws already batched belong to the old rectangle, so they go out before it changes.
    Graphics::Flush();
    int32_t v[4];
    if (argc >= 1 && (args[0].kind & MASK_KIND_RVALUE) == VALUE_OBJECT && args[0].pObj != nullptr) {
        const char* names[4] = {"x", "y", "w", "h"};
        for (int i = 0; i < 4; ++i) {
            RValue* member = args[0].pObj->FindValue(names[i]);
            // A struct lacking one of the four members leaves the rectangle as it was: the values
            // are gathered first and applied together.
            if (member == nullptr) return;
            v[i] = INT32_RValue(member);
        }
    } else {
        // Fewer than four numbers: nothing to set. The four reads would go past the
        // arguments given; the batch is still flushed, as before any store.
        if (argc < 4) return;
        for (int i = 0; i < 4; ++i) v[i] = QFGetInt32(args, i);
    }
    Graphics::ScissorRect(v[0], v[1], v[2], v[3]);
}
