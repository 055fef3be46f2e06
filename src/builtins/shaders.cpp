// The shader built-ins over the shader assets (gfx/shader_assets.h).
#include "builtins/shaders.h"

#include <cstring>
#include <vector>

#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/shader_assets.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/registration_rows.h"

namespace {

using Args = RValue*;

// The shader of argument i through the reference reader's checks; null after a report
// or for an empty slot.
Shader* ShaderArg(Args args, int i, int32_t* index = nullptr)
{
    // The stored number is what the reader returned, before the slot lookup, so a caller that
    // passes index gets it even when the result is null.
    const int32_t at = QFGetRef(args, i, REF_SHADER, g_ShaderTotal, nullptr, false, false);
    if (index) *index = at;
    return GetShader(at);
}

// Range test for getters that answer -1 for a bad shader. They run it first and only then read the
// argument again with other flags to fetch the shader itself.
bool ValidShaderArg(Args args, int i)
{
    const int32_t at = QFGetRef(args, i, REF_SHADER, g_ShaderTotal, nullptr, false, false);
    return at >= 0 && at < g_ShaderTotal;
}

// Flushes the batch, then commits a pending selection.
void FlushAndCommit()
{
    // The order matters: vertices already batched belong to the old uniform values, so they are
    // drawn first. The selection is committed next, so that the uniform written afterwards goes to
    // the newly selected shader.
    Graphics::Flush();
    if (g_ShaderDirty) FlushShader();
}

// The vector setters: handle, then up to four values (missing ones 0).
template <bool (*Set)(int, int, double, double, double, double)>
void SetVectorUniform(int argc, Args args)
{
    // Flushing comes before the handle is read, so even a call with a bad handle ends the current
    // batch.
    FlushAndCommit();
    PaddedArgs<1> a(argc, args);
    const int handle = QFGetInt32(a.get(), 0);
    double v[4] = {0, 0, 0, 0};
    // The loop reads args directly because i stays below argc, and it stops at four because v has
    // four places. A handle with two values gives argc 3, v = {a, b, 0, 0} and a component count
    // of 2.
    for (int i = 1; i < argc && i <= 4; ++i) v[i - 1] = QFGetReal(args, i);
    Set(handle, argc - 1, v[0], v[1], v[2], v[3]);
}

// The array argument of the array setters; null after a report.
RefDynamicArrayOfRValue* ArrayArg(Args args, int i)
{
    // The kind is masked before the comparison so that flag bits outside the mask do not matter.
    // An array value without storage is refused like any other type.
    if ((args[i].kind & MASK_KIND_RVALUE) != VALUE_ARRAY || args[i].pArray == nullptr) {
        QFError("Illegal argument type");
        return nullptr;
    }
    return args[i].pArray;
}

// The array setters: handle, then a script array whose elements are converted. The
// setter reads a final partial vector from its own zero pad, never past the values.
template <class T, bool (*Set)(int, int, const T*), class Convert>
void SetArrayUniform(int argc, Args args, Convert convert)
{
    // The argument type is checked before the flush, so a value that is not an array leaves the
    // batch and the pending selection alone. The length is checked after it, so an empty array
    // still flushes.
    PaddedArgs<2> a(argc, args);
    const RefDynamicArrayOfRValue* array = ArrayArg(a.get(), 1);
    if (array == nullptr) return;
    FlushAndCommit();
    if (array->length <= 0) {
        QFError("Illegal array count");
        return;
    }
    // Script elements are full RValues, while the setter wants tightly packed numbers, so they are
    // converted one by one into a temporary block. It only has to live until Set returns.
    std::vector<T> values(size_t(array->length));
    for (int32_t i = 0; i < array->length; ++i) values[size_t(i)] = convert(&array->m_Array[i]);
    Set(QFGetInt32(a.get(), 0), array->length, values.data());
}

// The table entry a texture argument names when its texture is ready: an id of the
// table, or the address of a page entry. `known` is false for a value that is
// neither, and for a page entry whose texture is not ready yet (a stage is left
// as it is for both; only -1 or a table id that is not ready unbinds).
RTexture* ReadyTexture(int64_t value, bool* known)
{
    *known = true;
    // -1 is the explicit "no texture" value: null with known still true, which makes
    // texture_set_stage unbind the stage.
    if (value == -1) return nullptr;
    if (value < GR_Texture_Count()) {
        // The lower bound keeps the narrowing to 32 bits from turning a large negative number into
        // a valid id: -4294967295 would otherwise become 1.
        RTexture* t = value >= INT32_MIN ? GR_Texture_Get(int32_t(value)) : nullptr;
        return t != nullptr && t->pTexture != nullptr ? t : nullptr;
    }
    // Numbers from the table size upwards cannot be ids, so they are looked up as the address of a
    // page entry.
    const QFTPageEntry* page = GR_Texture_PageEntryAt(value);
    if (page == nullptr) {
        *known = false;
        return nullptr;
    }
    int16_t id;
    // Copies the first two bytes of the entry's tp field as a signed 16-bit table id, whatever
    // type the field is declared with.
    std::memcpy(&id, &page->tp, sizeof id);
    RTexture* t = GR_Texture_Get(id);
    if (t != nullptr && t->pTexture != nullptr) return t;
    *known = false;
    return nullptr;
}

// Brings both forms of a texture argument into one 64-bit integer for ReadyTexture: a pointer
// keeps its address, anything else goes through the ordinary integer reader.
int64_t TextureValue(Args args, int i)
{
    const uint32_t kind = args[i].kind & MASK_KIND_RVALUE;
    if (kind == VALUE_PTR) return int64_t(reinterpret_cast<intptr_t>(args[i].ptr));
    return QFGetInt64(args, i);
}

// One body for both texel built-ins; Width picks the field at compile time. Any texture that is
// not ready gives 1.0, and known is ignored because an unknown value and an unbound one get the
// same answer.
template <bool Width>
void TexelSize(RValue& result, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    bool known = false;
    const RTexture* t = ReadyTexture(TextureValue(a.get(), 0), &known);
    SetReal(&result, t != nullptr ? double(Width ? t->texelW : t->texelH) : 1.0);
}

// The last number of a row is its argument count. The two vector setters have -1 because the
// number of values varies and they work from argc.
constexpr BuiltinRow kShaderRows[] = {
    {"shader_set", F_Shader_Set, 1},
    {"shader_get_name", F_Shader_Get_Name, 1},
    {"shader_reset", F_Shader_Reset, 1},
    {"shader_current", F_Shader_Current, 0},
    {"shader_get_uniform", F_Shader_Get_Uniform, 2},
    {"shader_get_sampler_index", F_Shader_Get_Sampler_Index, 2},
    {"shader_set_uniform_i", F_Shader_Set_Uniform_I, -1},
    {"shader_set_uniform_i_array", F_Shader_Set_Uniform_I_Array, 2},
    {"shader_set_uniform_f", F_Shader_Set_Uniform_F, -1},
    {"shader_set_uniform_f_array", F_Shader_Set_Uniform_F_Array, 2},
    {"shader_set_uniform_f_buffer", F_Shader_Set_Uniform_F_Buffer, 4},
    {"shader_set_uniform_matrix", F_Shader_Set_Uniform_Matrix, 1},
    {"shader_set_uniform_matrix_array", F_Shader_Set_Uniform_Matrix_Array, 2},
    {"shader_is_compiled", F_Shader_Is_Compiled, 1},
    {"shaders_are_supported", F_Shaders_Are_Supported, 0},
    {"texture_set_stage", F_Shader_Set_Texture, 2},
    {"texture_get_texel_width", F_Texture_Get_Texel_Width, 1},
    {"texture_get_texel_height", F_Texture_Get_Texel_Height, 1},
};

}  // namespace

void InitShaderFunctions() { RegisterRows(kShaderRows); }

// ---------------------------------------------------------------- selection

void F_Shader_Set(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    Shader_SelectIndex(QFGetRef(a.get(), 0, REF_SHADER, g_ShaderTotal, nullptr, true, false));
}

void F_Shader_Reset(RValue&, CInstance*, CInstance*, int, Args) { Shader_Reset(); }

void F_Shader_Current(RValue& result, CInstance*, CInstance*, int, Args)
{
    // The old value is released first because the assignment below replaces the whole RValue.
    FREE_RValue(&result);
    const Shader* s = g_NextActiveUserShader;
    // The selected shader is compared with what its slot holds now, so a selection that no longer
    // matches its slot reads as -1. QFTWS_shader_current applies the same test.
    if (s != nullptr && GetShader(s->m_Index) == s) result = MakeRef(REF_SHADER, s->m_Index);
    else SetReal(&result, -1.0);
}

void F_Shader_Get_Name(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    const Shader* s = ShaderArg(a.get(), 0);
    // Without a shader or a name the result is left exactly as the caller passed it in.
    if (s == nullptr || s->m_Name == nullptr) return;
    FREE_RValue(&result);
    QFSetString(&result, s->m_Name);
}

void F_Shader_Is_Compiled(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    const Shader* s = ShaderArg(a.get(), 0);
    // A shader counts as compiled when it exists and carries no stored error text, so an empty
    // slot gives false.
    SetBoolResult(result, s != nullptr && !s->m_ErrorText.has_value());
}

void F_Shader_Get_Uniform(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<2> a(argc, args);
    // -1 is stored first and stays the answer if the shader argument is out of range; only a valid
    // one is overwritten with the handle.
    SetReal(&result, -1.0);
    if (!ValidShaderArg(a.get(), 0)) return;
    Shader* s = GetShader(QFGetRef(a.get(), 0, REF_SHADER, g_ShaderTotal, nullptr, true, true));
    SetReal(&result, double(Shader_Get_Uniform_Handle(s, QFGetString(a.get(), 1))));
}

void F_Shader_Get_Sampler_Index(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<2> a(argc, args);
    SetReal(&result, -1.0);
    if (!ValidShaderArg(a.get(), 0)) return;
    Shader* s = GetShader(QFGetRef(a.get(), 0, REF_SHADER, g_ShaderTotal, nullptr, true, true));
    SetReal(&result, double(Shader_Get_Sampler_Index(s, QFGetString(a.get(), 1))));
}

// ---------------------------------------------------------------- uniforms

void F_Shader_Set_Uniform_I(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    SetVectorUniform<Shader_Set_Uniform_I>(argc, args);
}

void F_Shader_Set_Uniform_F(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    SetVectorUniform<Shader_Set_Uniform_F>(argc, args);
}

void F_Shader_Set_Uniform_I_Array(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    SetArrayUniform<int, Shader_Set_Uniform_IA>(argc, args, [](const RValue* v) { return INT32_RValue(v); });
}

void F_Shader_Set_Uniform_F_Array(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    SetArrayUniform<float, Shader_Set_Uniform_FA>(argc, args, [](const RValue* v) { return float(REAL_RValue(v)); });
}

void F_Shader_Set_Uniform_F_Buffer(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<4> a(argc, args);
    const int32_t index = QFGetRef(a.get(), 1, REF_BUFFER, g_BufferCount, nullptr, true, false);
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) {
        QFError("Illegal Buffer Index %d", index);
        return;
    }
    const int offset = QFGetInt32(a.get(), 2);
    const int count = QFGetInt32(a.get(), 3);
    if (offset < 0) {
        QFError("Illegal Buffer Offset %d", offset);
        return;
    }
    // The sum is done in 64 bits because 4 * count can pass the 32-bit range: a count of
    // 1073741824 would wrap to 0 bytes. With offset 8, a count of 4 ends at byte 24, so a 24-byte
    // buffer passes and a 23-byte one is refused.
    if (count <= 0 || int64_t(offset) + 4 * int64_t(count) > int64_t(buffer->m_Size)) {
        QFError("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
        return;
    }
    // Flushed only after every buffer check has passed, so a refused call does not break the
    // batch.
    FlushAndCommit();
    std::vector<float> values(static_cast<size_t>(count), 0.0f);
    // The offset is in bytes and need not be a multiple of four, hence a byte copy instead of
    // reading through a float pointer.
    std::memcpy(values.data(), buffer->m_pData + offset, 4 * size_t(count));
    Shader_Set_Uniform_FA(QFGetInt32(a.get(), 0), count, values.data());
}

void F_Shader_Set_Uniform_Matrix(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    FlushAndCommit();
    // The only argument is the handle; the value is the world matrix as it stands at this call.
    float world[16];
    Graphics::GetMatrix(eMatrix_World, world);
    Shader_Set_Uniform_Matrix_N(QFGetInt32(a.get(), 0), 1, world);
}

void F_Shader_Set_Uniform_Matrix_Array(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<2> a(argc, args);
    const RefDynamicArrayOfRValue* array = ArrayArg(a.get(), 1);
    if (array == nullptr) return;
    FlushAndCommit();
    if (array->length < 16) {
        QFError("Illegal array count");
        return;
    }
    // Whole matrices only: 40 elements give 2 matrices, so 32 values are converted and the last 8
    // are ignored.
    const int matrices = array->length / 16;
    std::vector<float> values(size_t(matrices) * 16);
    for (size_t i = 0; i < values.size(); ++i) values[i] = float(REAL_RValue(&array->m_Array[i]));
    Shader_Set_Uniform_Matrix_N(QFGetInt32(a.get(), 0), matrices, values.data());
}

void F_Shaders_Are_Supported(RValue& result, CInstance*, CInstance*, int, Args)
{
    SetBoolResult(result, Graphics::ShadersSupported());
}

// ---------------------------------------------------------------- textures

void F_Shader_Set_Texture(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<2> a(argc, args);
    // References are refused before anything is flushed or bound, so the stage keeps its texture.
    if ((a.get()[1].kind & MASK_KIND_RVALUE) == VALUE_REF) {
        QFError("texture_set_stage argument 2 incorrect type (ref) expecting a Number or Pointer");
        return;
    }
    // Batched vertices must be drawn with the texture now on the stage before it is replaced.
    Graphics::Flush();
    const int stage = QFGetInt32(a.get(), 0);
    bool known = false;
    RTexture* t = ReadyTexture(TextureValue(a.get(), 1), &known);
    if (!known) return;
    Graphics::SetTexture(stage, t != nullptr ? t->pTexture : nullptr);
}

void F_Texture_Get_Texel_Width(RValue& result, CInstance*, CInstance*, int argc, Args args) { TexelSize<true>(result, argc, args); }
void F_Texture_Get_Texel_Height(RValue& result, CInstance*, CInstance*, int argc, Args args) { TexelSize<false>(result, argc, args); }

void F_Dummy_Shader_Func(RValue& result, CInstance*, CInstance*, int, Args)
{
    FREE_RValue(&result);
    SetReal(&result, -1.0);
}

void F_Function_Not_Supported(RValue& result, CInstance*, CInstance*, int, Args)
{
    FREE_RValue(&result);
    SetReal(&result, -1.0);
    QFError("Function not supported on this platform");
}

// ---------------------------------------------------------------- direct entries

void QFTWS_shader_set(int index) { Shader_SelectIndex(index); }
void QFTWS_shader_reset() { Shader_Reset(); }

int QFTWS_shader_current()
{
    const Shader* s = g_NextActiveUserShader;
    return s != nullptr && GetShader(s->m_Index) == s ? s->m_Index : -1;
}

// As in the built-in, args[0] is the handle and is counted in argc, so setting two components
// takes argc 3.
void QFTWS_shader_set_uniform_i(int argc, RValue* args) { SetVectorUniform<Shader_Set_Uniform_I>(argc, args); }
void QFTWS_shader_set_uniform_f(int argc, RValue* args) { SetVectorUniform<Shader_Set_Uniform_F>(argc, args); }

