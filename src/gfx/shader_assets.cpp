// Shader assets: the SHDR chunk, compiling each shader, the user-shader selection and
// the uniform setters by handle.
#include "gfx/shader_assets.h"

#include <epoxy/gl.h>

#include <cstring>
#include <type_traits>

#include "core/console.h"
#include "core/game_chunk.h"
#include "core/runtime_error.h"
#include "core/rvalue_convert.h"
#include "gfx/gfx_chunks.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/light_records.h"
#include "gfx/shader_manager.h"
#include "gfx/vertex_batch.h"
#include "script/shader_errors.h"

// Turns the SHDR chunk into a slot-indexed list of shader assets, compiles them and feeds the
// selected one its uniforms. Shader_LoadChunk has ChunkReader build the whole list before storing
// it in g_ShaderArray; Shader_SetupPending then compiles what is new and caches handles in each
// asset. Selection takes two steps: Shader_Set only records the next shader, and FlushShader makes
// it the active one, binds it and sends matrices and lights. The setters take a handle, an index
// into the uniform table of the active shader's program, so they reach nothing until a shader has
// been committed.
std::vector<Shader*> g_ShaderArray;
// Kept equal to g_ShaderArray.size(); GetShader checks indices against this, so the two must
// change together.
int32_t g_ShaderTotal = 0;
Shader* g_NextActiveUserShader = nullptr;
Shader* g_ActiveUserShader = nullptr;
// The functions here keep it true while the selected and active shaders differ; Shader_SelectIndex
// and Shader_Reset rely on it to decide whether to flush.
bool g_ShaderDirty = false;

namespace {

// In the order of the eSH_ handles: Shader_Setup uses one index for the name here and for
// m_Handles.
constexpr const char* kHandleNames[eSH_MAX] = {
    "tw_Matrices", "tw_Lights_Direction", "tw_Lights_PosRange", "tw_Lights_Colour", "tw_AmbientColour",
    "tw_LightingEnabled", "tw_VS_FogEnabled", "tw_PS_FogEnabled", "tw_FogStart", "tw_RcpFogRange", "tw_FogColour",
    "tw_AlphaTestEnabled", "tw_AlphaRefValue",
};

// Reads records whose offsets count from the start of the data file.
class ChunkReader {
public:
    ChunkReader(const uint8_t* base, uint32_t size, uint32_t length)
        : m_base(base), m_size(size), m_budget("SHDR", length)
    {
    }
    const std::string& Error() const { return m_error; }

    // Fills out with one entry per slot. On failure it returns false with the shaders already
    // made, the failed one included, left in out, so the caller has to delete them.
    bool Read(const uint8_t* chunk, uint32_t length, std::vector<Shader*>& out)
    {
        if (length < 4) return Fail("it has no shader count");
        const uint32_t count = ReadU32(chunk);
        // Length is at least 4 here, so the subtraction cannot wrap, and the 64-bit product keeps
        // a count of 0x40000000 from wrapping to 0. A length of 12 admits two offsets.
        if (uint64_t(count) * 4 > length - 4) return Fail("its shader count runs past its end");
        if (!m_budget.Distinct(chunk + 4, count, "shader")) return Fail("two shaders share a record");
        out.assign(count, nullptr);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = ReadU32(chunk + 4 + 4 * uint64_t(i));
            // An offset of 0 is an empty slot; it stays null so that later shaders keep their
            // indices.
            if (at == 0) continue;
            if (!m_budget.Make(sizeof(Shader))) return Fail("it is over its budget");
            out[i] = new Shader;
            if (!ReadRecord(at, *out[i])) return Fail("shader " + std::to_string(i) + ": " + m_why);
        }
        return true;
    }

private:
    bool Fail(const std::string& why)
    {
        if (m_error.empty()) m_error = why;
        return false;
    }
    bool Why(const char* why)
    {
        m_why = why;
        return false;
    }
    // A string offset: 0 is none; any other must name a terminated text in the file.
    bool Text(uint32_t offset, const char** out)
    {
        *out = nullptr;
        if (offset == 0) return true;
        *out = m_budget.Text(m_base, m_size, offset);
        return *out != nullptr || Why(m_budget.Over() ? "it is over the chunk's budget" : "a text lies outside the file");
    }

    bool ReadRecord(uint32_t at, Shader& s)
    {
        // Fixed part of 44 bytes: name offset at 0, kind at 4, eight source offsets at 8,
        // attribute count at 40. The attribute name offsets follow it.
        const uint8_t* r = m_budget.Range(m_base, m_size, at, 44);
        if (m_budget.Over()) return Why("it is over the chunk's budget");
        if (r == nullptr) return Why("its record lies outside the file");
        if (!Text(ReadU32(r), &s.m_Name)) return false;
        const uint32_t kind = ReadU32(r + 4);
        s.m_Kind = int32_t(kind & 0x7FFFFFFFu);
        for (int k = 0; k < 8; ++k)
            if (!Text(ReadU32(r + 8 + 4 * k), &s.m_Sources[k])) return false;
        const int32_t attributes = int32_t(ReadU32(r + 40));
        if (attributes < 0) return Why("its attribute count is negative");
        const uint8_t* names = m_budget.Range(m_base, m_size, uint64_t(at) + 44, 4 * uint64_t(attributes));
        if (names == nullptr || !m_budget.Make(uint64_t(attributes) * sizeof(const char*)))
            return Why(m_budget.Over() ? "it is over the chunk's budget" : "its attribute names run past the file");
        s.m_Attributes.resize(size_t(attributes));
        for (int32_t k = 0; k < attributes; ++k)
            if (!Text(ReadU32(names + 4 * k), &s.m_Attributes[size_t(k)])) return false;
        if ((kind & 0x80000000u) == 0) return true;
        // With 3 attributes the block starts at record + 56: an int32 version, then four pairs of
        // text offset and value.
        const uint64_t ext = uint64_t(at) + 44 + 4 * uint64_t(attributes);
        const uint8_t* version = DataRange(m_base, m_size, ext, 4);
        if (version == nullptr) return Why("its extension block lies outside the file");
        if (int32_t(ReadU32(version)) < 1) return true;
        const uint8_t* pairs = DataRange(m_base, m_size, ext + 4, 32);
        if (pairs == nullptr) return Why("its extension block lies outside the file");
        for (int k = 0; k < 4; ++k) {
            if (!Text(ReadU32(pairs + 8 * k), &s.m_ExtTexts[k])) return false;
            s.m_ExtValues[k] = ReadU32(pairs + 8 * k + 4);
        }
        return true;
    }

    const uint8_t* m_base;
    uint32_t m_size;
    ChunkBudget m_budget;
    std::string m_error;
    const char* m_why = "";
};

// The entry of a handle of the committed shader, with its program current; null when
// the handle names nothing.
const GLSLUniform* CommittedUniform(int handle)
{
    if (handle < 0 || g_UsingGL2 != 1 || g_ActiveUserShader == nullptr) return nullptr;
    GLSLShader* program = Shader_Get(g_ActiveUserShader->m_ProgramIndex);
    if (program == nullptr || size_t(handle) >= program->m_UniformTable.size()) return nullptr;
    // GL sets uniforms on the program in use, so it has to be bound before the caller sends
    // anything.
    BindShader(unsigned(program->m_Program));
    return &program->m_UniformTable[size_t(handle)];
}

// Values of a partial final vector are read from a zero pad, never past the caller's.
int VectorCount(const GLSLUniform& u, int count)
{
    int vectors = count / u.columns;
    // For a vec3 array of 2, 4 values give 2 vectors, the second partly filled; 7 values also give
    // 2, as the array is already full and the seventh is dropped.
    if (count % u.columns != 0 && count < u.rows * u.columns * u.arraySize) ++vectors;
    return vectors;
}

}  // namespace

// ---------------------------------------------------------------- the list

void Shader_FreeAll()
{
    for (Shader* s : g_ShaderArray) delete s;
    g_ShaderArray.clear();
    g_ShaderTotal = 0;
    g_NextActiveUserShader = g_ActiveUserShader = nullptr;
    g_ShaderDirty = false;
}

bool Shader_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* base, uint32_t size)
{
    // The old list goes first, so a damaged chunk leaves no shaders rather than the previous ones.
    Shader_FreeAll();
    if (chunk == nullptr || base == nullptr) return false;
    std::vector<Shader*> shaders;
    ChunkReader reader(base, size, length);
    if (!reader.Read(chunk, length, shaders)) {
        for (Shader* s : shaders) delete s;
        dbg_csol->Output("chunk \"SHDR\" is damaged: %s\n", reader.Error().c_str());
        return false;
    }
    g_ShaderArray = std::move(shaders);
    g_ShaderTotal = int32_t(g_ShaderArray.size());
    for (size_t i = 0; i < g_ShaderArray.size(); ++i)
        if (g_ShaderArray[i] != nullptr) g_ShaderArray[i]->m_Index = int32_t(i);
    // Compiling needs a context; without one it waits for the device's resources.
    if (g_GraphicsInitialised) Shader_SetupPending();
    return true;
}

void Shader_SetupPending()
{
    for (Shader* s : g_ShaderArray) {
        if (s == nullptr || s->m_SetupDone) continue;
        // Set before the attempt, so a shader that fails is not compiled again whenever AddShader
        // or a chunk load comes back here.
        s->m_SetupDone = true;
        // A compile error with a text has been recorded by Shader_Load; the generic text is for
        // failures that gave none, such as g_UsingGL2 not being 1.
        if (Shader_Setup(s) || s->m_ErrorText.has_value()) continue;
        dbg_csol->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                         s->m_Name != nullptr ? s->m_Name : "");
        s->m_ErrorText = "Invalid shader";
    }
}

bool Shader_Load(Shader* s)
{
    if (g_UsingGL2 != 1) {
        dbg_csol->Output("NOGL2!!! Shader_Load\n");
        return false;
    }
    std::string error;
    bool pixelFailed = false;
    s->m_ProgramIndex = Shader_Add(s->m_Sources[2], s->m_Sources[3], &error, &pixelFailed,
                                   int(s->m_Attributes.size()), s->m_Attributes.data());
    if (s->m_ProgramIndex < 0 && !error.empty()) {
        s->m_ErrorText = error;
        g_ShaderErrorName = s->m_Name;
        g_ShaderVorP = pixelFailed ? 1 : 0;
    }
    return s->m_ProgramIndex >= 0;
}

bool Shader_Setup(Shader* s)
{
    if (!Shader_Load(s)) return false;
    // The lookups need m_ProgramIndex, so they come after the load. A uniform the program lacks
    // gets handle -1, which the setters turn into no action.
    s->m_DefaultTextureStage = Shader_Get_Sampler_Index(s, "tw_BaseTexture");
    for (int h = 0; h < eSH_MAX; ++h) s->m_Handles[h] = Shader_Get_Uniform_Handle(s, kHandleNames[h]);
    return true;
}

void AddShader(const char* name, int kind, const char* const sources[8], const char* const extTexts[4],
               const uint32_t extValues[4], int attributeCount, const uint32_t* attributeOffsets, int slot)
{
    if (slot < 0) return;
    if (slot >= g_ShaderTotal) {
        g_ShaderArray.resize(size_t(slot) + 1, nullptr);
        g_ShaderTotal = slot + 1;
    }
    auto* s = new Shader;
    s->m_Index = slot;
    // The pointers are stored, not the texts, so name, sources and extension texts must outlive
    // the asset.
    s->m_Name = name;
    s->m_Kind = kind & 0x7FFFFFFF;
    for (int k = 0; k < 8; ++k) s->m_Sources[k] = sources != nullptr ? sources[k] : nullptr;
    for (int k = 0; k < 4; ++k) {
        s->m_ExtTexts[k] = extTexts != nullptr ? extTexts[k] : nullptr;
        s->m_ExtValues[k] = extValues != nullptr ? extValues[k] : 0;
    }
    for (int k = 0; k < attributeCount && attributeOffsets != nullptr; ++k) {
        const uint32_t at = attributeOffsets[k];
        // Offsets count from g_pWADBaseAddress; 0 keeps a null entry so that later attributes do
        // not shift.
        s->m_Attributes.push_back(at != 0 ? DataString(g_pWADBaseAddress, g_nWADSize, at) : nullptr);
    }
    Shader*& place = g_ShaderArray[size_t(slot)];
    // Shader_Set changes only the selected shader; FlushShader is what clears the active one. It
    // is called even when Shader_Set finds null already selected, since the old asset can still be
    // active then.
    if (place != nullptr && (place == g_ActiveUserShader || place == g_NextActiveUserShader)) {
        Shader_Set(nullptr);                      // nothing may point at the asset replaced
        FlushShader();
    }
    delete place;
    place = s;
    if (g_GraphicsInitialised) Shader_SetupPending();
}

Shader* GetShader(int index)
{
    return index >= 0 && index < g_ShaderTotal ? g_ShaderArray[size_t(index)] : nullptr;
}

bool ShaderExists(int32_t index) { return GetShader(index) != nullptr; }

const char* Shader_Name(int32_t index)
{
    const Shader* s = GetShader(index);
    return s != nullptr && s->m_Name != nullptr ? s->m_Name : "<undefined>";
}

int32_t Shader_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < g_ShaderTotal; ++i) {
        const Shader* s = g_ShaderArray[size_t(i)];
        // Exact, case-sensitive match; with duplicate names the lowest index wins.
        if (s != nullptr && s->m_Name != nullptr && std::strcmp(s->m_Name, name) == 0) return i;
    }
    return -1;
}

void Shader_List(std::vector<int32_t>& indices)
{
    for (int32_t i = 0; i < g_ShaderTotal; ++i)
        if (g_ShaderArray[size_t(i)] != nullptr) indices.push_back(i);
}

// ---------------------------------------------------------------- selection

void Shader_Set(Shader* s)
{
    if (s == g_NextActiveUserShader) return;
    // With A active, choosing B sets the flag and choosing A again clears it, so a change undone
    // before the flush costs nothing.
    g_ShaderDirty = s != g_ActiveUserShader;
    g_NextActiveUserShader = s;
}

void SetShader(Shader* s)
{
    if (g_UsingGL2 == 1) Shader_SetM(s != nullptr ? s->m_ProgramIndex : -1);
}

void FlushShader()
{
    // Flushed first, while the old shader is still active, so that geometry already batched is not
    // drawn with the new one.
    Graphics::Flush();
    g_ShaderDirty = false;
    g_ActiveUserShader = g_NextActiveUserShader;
    SetShader(g_ActiveUserShader);
    if (g_ActiveUserShader != nullptr) {
        g_DefaultTextureStage = g_ActiveUserShader->m_DefaultTextureStage;
        SetShaderUniforms_Matrices();
        SetShaderUniforms_Lighting();
    } else {
        g_DefaultTextureStage = 0;
    }
}

// Selects by index and commits at once, unlike Shader_Set; -1 means no user shader. A valid index
// with an empty slot leaves the selection as it was.
void Shader_SelectIndex(int32_t index)
{
    if (index == -1) {
        if (g_NextActiveUserShader != nullptr) {
            g_ShaderDirty = g_ActiveUserShader != nullptr;
            g_NextActiveUserShader = nullptr;
        }
    } else if (index < 0 || index >= g_ShaderTotal) {
        QFError("Illegal shader handle");
        return;
    } else if (Shader* s = GetShader(index); s != nullptr && s != g_NextActiveUserShader) {
        g_ShaderDirty = s != g_ActiveUserShader;
        g_NextActiveUserShader = s;
    }
    if (g_ShaderDirty) FlushShader();
}

void Shader_Reset()
{
    Graphics::Flush();
    if (g_NextActiveUserShader != nullptr) {
        g_ShaderDirty = g_ActiveUserShader != nullptr;
        g_NextActiveUserShader = nullptr;
        // The choice was never committed, so dropping it is enough: nothing bound has to change.
        if (g_ActiveUserShader == nullptr) return;
    } else if (!g_ShaderDirty) {
        return;
    }
    FlushShader();
}

// ---------------------------------------------------------------- uniforms by handle

int Shader_Get_Uniform_Handle(Shader* s, const char* name)
{
    if (g_UsingGL2 != 1 || s == nullptr || name == nullptr) return -1;
    const GLSLShader* program = Shader_Get(s->m_ProgramIndex);
    if (program == nullptr || program->m_UniformTable.empty()) return -1;
    const GLint location = glGetUniformLocation(GLuint(program->m_Program), name);
    if (location == -1) return -1;
    // A handle is a position in m_UniformTable, not a GL location: location 7 held by entry 2
    // gives handle 2.
    for (size_t i = 0; i < program->m_UniformTable.size(); ++i)
        if (program->m_UniformTable[i].location == location) return int(i);
    return -1;
}

int Shader_Get_Sampler_Index(Shader* s, const char* name)
{
    if (g_UsingGL2 != 1 || s == nullptr || name == nullptr) return -1;
    const GLSLShader* program = Shader_Get(s->m_ProgramIndex);
    if (program == nullptr) return -1;
    for (const GLSLSampler& sampler : program->m_Samplers)
        if (sampler.name == name) return sampler.stage;
    return -1;
}

namespace {
template <class T>
bool SetVector(int handle, int count, double p, double q, double r, double s)
{
    const GLSLUniform* u = CommittedUniform(handle);
    if (u == nullptr) return false;
    // The uniform's own width is sent, values not given being 0: a narrower vector
    // would be refused by GL and leave the uniform as it was.
    const int c = u->columns;
    const double given[4] = {p, q, r, s};
    T values[4] = {};
    // For a vec3 and two given values 0.5 and 1, this sends 0.5, 1, 0; a count above 4 is cut to
    // 4.
    for (int i = 0; i < 4 && i < count; ++i) {
        if constexpr (std::is_same_v<T, int>) values[i] = RealToInt32(given[i]);
        else values[i] = float(given[i]);
    }
    if constexpr (std::is_same_v<T, int>) Shader_Set_Uniform_I(u->location, c, 1, values);
    else Shader_Set_Uniform_F(u->location, c, 1, values);
    return true;
}
}  // namespace

bool Shader_Set_Uniform_I(int h, int count, double p, double q, double r, double s) { return SetVector<int>(h, count, p, q, r, s); }
// Booleans go as ints, which GL accepts for bool uniforms.
bool Shader_Set_Uniform_B(int h, int count, double p, double q, double r, double s) { return SetVector<int>(h, count, p, q, r, s); }
bool Shader_Set_Uniform_F(int h, int count, double p, double q, double r, double s) { return SetVector<float>(h, count, p, q, r, s); }

namespace {
// The array rule of both setters: whole matrices for a matrix uniform, else vectors of
// the uniform's width, a final partial one read from a zero pad, never past the values.
template <class T>
bool SetArray(int handle, int count, const T* values, void (*send)(int, int, int, const T*))
{
    const GLSLUniform* u = CommittedUniform(handle);
    if (u == nullptr || values == nullptr || count < 0) return false;
    if (u->rows > 1) {
        const int e = u->rows * u->columns;
        // Leftover values are dropped: 20 values for a 4 x 4 matrix send one matrix, and 10 send
        // none yet still return true.
        if (e == 0 || count / e == 0) return true;
        const std::vector<float> floats(values, values + (count / e) * e);
        Shader_Set_Uniform_Matrix(u->location, u->rows, count / e, floats.data());
        return true;
    }
    std::vector<T> padded(values, values + count);
    // Room for the last vector: a vec4 array given 6 values sends 2 vectors, whose final two
    // components come from the pad.
    padded.resize(size_t(count) + 4, T(0));
    send(u->location, u->columns, VectorCount(*u, count), padded.data());
    return true;
}
}  // namespace

bool Shader_Set_Uniform_FA(int handle, int count, const float* values)
{
    return SetArray<float>(handle, count, values, Shader_Set_Uniform_F);
}

bool Shader_Set_Uniform_IA(int handle, int count, const int* values)
{
    return SetArray<int>(handle, count, values, Shader_Set_Uniform_I);
}

bool Shader_Set_Uniform_Matrix_N(int handle, int count, const float* values)
{
    const GLSLUniform* u = CommittedUniform(handle);
    if (u == nullptr || u->columns != 4) return false;
    // The count is in matrices, so values must hold 16 * count floats; nothing here pads or clips
    // them.
    Shader_Set_Uniform_Matrix(u->location, 4, count, values);
    return true;
}

void SetShaderUniforms_Matrices()
{
    if (g_ActiveUserShader == nullptr) return;
    // Sends all current matrices as one array; a shader without tw_Matrices has handle -1 and gets
    // nothing.
    Shader_Set_Uniform_Matrix_N(g_ActiveUserShader->m_Handles[eSH_Matrices], eMatrix_MAX, &m_CurrentMatrix[0][0]);
}

void SetShaderUniforms_Lighting()
{
    if (g_ActiveUserShader == nullptr) return;
    float ambient[4];
    // The lowest byte comes first: 0x00FF8040 gives about 0.25, 0.5, 1 and 0.
    for (int i = 0; i < 4; ++i) ambient[i] = float((g_AmbientColour >> (8 * i)) & 0xFF) / 255.0f;
    float direction[kLightCount][4], posRange[kLightCount][4];
    for (int i = 0; i < kLightCount; ++i) {
        // Copied because the fourth component is changed below; the global light records must keep
        // their values.
        std::memcpy(direction[i], g_Light_Direction[i], sizeof direction[i]);
        std::memcpy(posRange[i], g_Light_Point[i], sizeof posRange[i]);
        // An enable value of 0 makes the fourth component 0, so a light that is off is still sent,
        // and the arrays keep their full length.
        direction[i][3] *= g_Light_Enable[i];
        posRange[i][3] *= g_Light_Enable[i];
    }
    const int32_t* h = g_ActiveUserShader->m_Handles;
    Shader_Set_Uniform_FA(h[eSH_AmbientColour], 4, ambient);
    Shader_Set_Uniform_FA(h[eSH_LightsDirection], 4 * kLightCount, &direction[0][0]);
    Shader_Set_Uniform_FA(h[eSH_LightsColour], 4 * kLightCount, &g_Light_Colours[0][0]);
    Shader_Set_Uniform_FA(h[eSH_LightsPosRange], 4 * kLightCount, &posRange[0][0]);
    Shader_Set_Uniform_B(h[eSH_LightingEnabled], 1, g_LightingEnabled ? 1.0 : 0.0, 0, 0, 0);
}
