// Light built-ins and the batch flushes. They write the light records of the back end
// (gfx/light_records.h), which scripts read back and user shaders receive, and hand
// each light to the lit shader, which keeps its own copies.
#include "builtins/light_builtins.h"

#include <cmath>

#include "core/debug_tags.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/light_records.h"
#include "gfx/texture_table.h"
#include "runner/game_header.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// Turns script calls into light state kept in two places, the g_Light_ records and the lit
// shader's copies. A define call checks its arguments, fills one light's vectors, colour and type,
// then passes the same light on through a GR_ call, so both places must be updated together.
// Defining a light leaves its enable flag alone; that is switched separately. Reading a light back
// uses the records only, undoing the form in which they are stored. The flush built-ins stand
// apart and touch no light state.
constexpr float kByteToFloat = 0.003921569f;
constexpr uint32_t kOpaque = 0xFF000000u;

bool LightIndex(RValue* args, int& light)
{
    // The index is written to light before the range test, so callers may use it only after a true
    // return. They test argc first, because args[0] is read here.
    light = QFGetInt32(args, 0);
    if (light >= 0 && light < kLightCount) return true;
    QFError("Light index out of range - must be between 0 and 7 (inclusive)");
    return false;
}

void StoreColour(int light, uint32_t colour)
{
    // The lowest byte goes to channel 0: colour 255 is stored as (1, 0, 0, 1). Bits 24 to 31 of
    // the argument are dropped and the fourth channel is fixed at 1.
    g_Light_Colours[light][0] = float(colour & 0xFF) * kByteToFloat;
    g_Light_Colours[light][1] = float((colour >> 8) & 0xFF) * kByteToFloat;
    g_Light_Colours[light][2] = float((colour >> 16) & 0xFF) * kByteToFloat;
    g_Light_Colours[light][3] = 1.0f;
}

void SetVector(float* out, float a, float b, float c, float d)
{
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}

// Undoes StoreColour. The cast truncates, which still returns the original byte because
// kByteToFloat lies just above 1/255.
uint32_t Byte(float channel) { return uint32_t(uint8_t(channel * 255.0f)); }

}  // namespace

void F_D3DLightSetAmbient(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    g_AmbientColour = uint32_t(QFGetInt32(args, 0));
    GR_3D_Set_Ambient(g_AmbientColour);
}

void F_D3DLightDefineDirection(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int light = 0;
    if (argc < 5 || !LightIndex(args, light)) return;
    const float dx = QFGetFloat(args, 1), dy = QFGetFloat(args, 2), dz = QFGetFloat(args, 3);
    const uint32_t colour = uint32_t(QFGetInt32(args, 4));
    // Scales the vector to length 1, so the length the script gave is not kept.
    const float k = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
    // The record points back towards the light while the shader call below takes the direction as
    // given: (3, 4, 0) is stored as (-0.6, -0.8, 0, 1) and passed on as (0.6, 0.8, 0).
    SetVector(g_Light_Direction[light], -dx * k, -dy * k, -dz * k, 1.0f);
    SetVector(g_Light_Point[light], 0, 0, 0, 0);
    StoreColour(light, colour);
    g_Light_Type[light] = 0;
    GR_3D_Light_Define_Direction(light, dx * k, dy * k, dz * k, colour | kOpaque);
}

void F_D3DLightDefinePoint(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int light = 0;
    if (argc < 6 || !LightIndex(args, light)) return;
    const float x = QFGetFloat(args, 1), y = QFGetFloat(args, 2), z = QFGetFloat(args, 3), range = QFGetFloat(args, 4);
    const uint32_t colour = uint32_t(QFGetInt32(args, 5));
    SetVector(g_Light_Point[light], x, y, z, range);
    // Clears the other kind's vector, so a light redefined from directional to point keeps no old
    // direction.
    SetVector(g_Light_Direction[light], 0, 0, 0, 0);
    StoreColour(light, colour);
    g_Light_Type[light] = 1;
    GR_3D_Light_Define_Point(light, x, y, z, range, colour | kOpaque);
}

void F_D3DLightEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int light = 0;
    if (argc < 2 || !LightIndex(args, light)) return;
    const bool enable = QFGetBool(args, 1);
    g_Light_Enable[light] = enable ? 1.0f : 0.0f;
    GR_3D_Light_Enable(light, enable);
}

void F_D3DSetLighting(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    g_LightingEnabled = QFGetBool(args, 0);
    GR_D3D_Set_Lighting(g_LightingEnabled);
}

void F_D3DLightGetAmbient(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, double(g_AmbientColour));
}

void F_D3DLightGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        QFError("draw_light_get() - wrong number of arguments - should take light index");
        return;
    }
    const int light = QFGetInt32(args, 0);
    if (light < 0 || light >= kLightCount) {
        QFError("draw_light_get() - light index out of range");
        return;
    }
    // The type picks which vector is read; for a directional light the stored sign is turned round
    // again.
    const bool point = g_Light_Type[light] != 0;
    const float* p = g_Light_Point[light];
    const float* d = g_Light_Direction[light];
    const float* c = g_Light_Colours[light];
    // The fourth channel is 1 for a defined light, so colour 255 reads back as 4278190335, with
    // the top byte set.
    const uint32_t colour = Byte(c[0]) + Byte(c[1]) * 256u + Byte(c[2]) * 65536u + Byte(c[3]) * 16777216u;
    const double values[7] = {
        g_Light_Enable[light], double(g_Light_Type[light]),
        // 0 - x rather than -x: an undefined light reads back 0, not -0.
        point ? p[0] : 0.0f - d[0], point ? p[1] : 0.0f - d[1],
        point ? p[2] : 0.0f - d[2], point ? p[3] : 1.0f,
        double(colour),
    };
    // Releases what result held before it is made an array.
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    // The highest index goes first, so no later store needs a longer array.
    for (int i = 6; i >= 0; --i) {
        RValue entry;
        SetReal(&entry, values[i]);
        SET_RValue_Array(&result, &entry, nullptr, i);
    }
}

void F_D3DGetLighting(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_LightingEnabled ? 1.0 : 0.0);
}

void F_Quenfor_DrawFlush(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0.0);
    Graphics::Flush();
}

void F_Quenfor_DrawTextureFlush(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0.0);
    // Pending drawing goes out before the textures are flushed, as it may still use them.
    Graphics::Flush();
    Graphics::TextureFlush(false);
    if (g_DebugBuild == 0) Debug_AddTag(4, "Flushed all textures");
}
