// The shader manager's table of programs, their compile, link and discovery, the
// current program and the user-program selection.
#include "gfx/shader_manager.h"

#include <epoxy/gl.h>

#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "data/load_save.h"
#include "gfx/builtin_shaders.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/shader_assets.h"

// Turns pairs of GLSL sources into linked programs kept in a table, and tracks which program
// OpenGL has current and which one the user selection wants. Shader_Add runs Shader_Setup and
// Shader_Build, which compiles both stages, links, then looks up attributes and uniforms. An index
// stays good through a lost context: releasing deletes the GL objects but leaves the entry and its
// sources, from which Shader_Reload rebuilds in place. Selection takes two steps, Shader_SetM to
// ask and Shader_Commit to bind. Building and binding need a live context.
std::vector<GLSLShader*> g_Shaders;
// -1 means unknown, so the next BindShader reaches GL even for program 0; 0 means GL is known to
// have no program current.
int32_t g_currentNativeShaderID = -1;
int32_t g_ActiveUserShaderM = -1;
int32_t g_NextActiveUserShaderM = -1;
bool g_ShaderDirtyM = false;
bool g_IsGLES = false;                            // this platform draws with desktop GL
bool g_AppendDerivativesExtToShader = false;

namespace {

// The order must match eFixedUniform: Shader_Build stores the location of name u in m_Uniforms[u],
// so a name out of place would feed one uniform with another's value.
constexpr const char* kFixedUniformNames[eU_MAX] = {
    "tw_Matrices", "tw_BaseTexture", "tw_LightingEnabled", "tw_VS_FogEnabled", "tw_FogStart", "tw_RcpFogRange",
    "tw_PS_FogEnabled", "tw_FogColour", "tw_AlphaTestEnabled", "tw_AlphaRefValue", "u_LightEnv.ambientcol",
    "u_LightEnv.m_dirLights_dir", "u_LightEnv.m_dirLights_diffusecol", "u_LightEnv.m_pointLights_posrange",
    "u_LightEnv.m_pointLights_diffusecol",
};

void SetupErrorString(std::string* error, const char* text)
{
    if (error == nullptr || text == nullptr) return;
    dbg_csol->Output("Copying error %s\n", text);
    *error = text;
}

// A compile or link log; GL may report a length of 1 or less for a log it has.
template <class GetLength, class GetLog>
std::string ReadLog(GetLength getLength, GetLog getLog)
{
    GLint length = 0;
    getLength(&length);
    if (length <= 1) length = 1024;
    std::string log(size_t(length), '\0');
    GLsizei written = 0;
    getLog(length, &written, log.data());
    // written leaves out the terminating null, so a log of 40 characters read into a 1024-byte
    // buffer ends as a string of 40, and a log GL does not write ends empty.
    log.resize(size_t(written > 0 ? written : 0));
    return log;
}

// Both 0 and -1 count as no object, so a half-built shader and a second release are handled alike.
// The -1 left in m_Program is what Shader_Reload_All looks for; the sources stay for the rebuild.
void DeleteObjects(GLSLShader* s)
{
    if (s->m_Program != -1 && s->m_Program != 0) glDeleteProgram(GLuint(s->m_Program));
    if (s->m_VertexShader != -1 && s->m_VertexShader != 0) glDeleteShader(GLuint(s->m_VertexShader));
    if (s->m_PixelShader != -1 && s->m_PixelShader != 0) glDeleteShader(GLuint(s->m_PixelShader));
    s->m_Program = s->m_VertexShader = s->m_PixelShader = -1;
    s->m_Generation = 0;
}

// The colour attribute names: "in_Colour", "in_Colour0" to "in_Colour16" and the
// same spelled "in_Color".
bool IsColourName(const char* name)
{
    const char* rest = nullptr;
    if (std::strncmp(name, "in_Colour", 9) == 0) rest = name + 9;
    else if (std::strncmp(name, "in_Color", 8) == 0) rest = name + 8;
    else return false;
    if (*rest == '\0') return true;
    char* end = nullptr;
    // strtol would accept leading blanks and a sign, so the first character has to be a digit.
    if (*rest < '0' || *rest > '9') return false;
    const long n = std::strtol(rest, &end, 10);
    // in_Colour0 and in_Colour16 pass; in_Colour17, in_Colour07 and in_Colour1x do not. A number
    // too big for long comes back as the largest long and fails the limit too.
    return *end == '\0' && n <= 16 && !(rest[0] == '0' && rest[1] != '\0');
}

// A name not recognised gets 4, the usage of in_TextureCoord, so custom attributes are numbered in
// one series with the texture coordinates.
int UsageOfAttribute(const char* name)
{
    if (std::strcmp(name, "in_Position") == 0) return 1;
    if (IsColourName(name)) return 2;
    if (std::strcmp(name, "in_TextureCoord") == 0) return 4;
    if (std::strcmp(name, "in_Normal") == 0) return 3;
    return 4;
}

}  // namespace

// Makes GL calls only for names still held. After ReleaseAll every name in the table is -1, so
// those entries can be deleted without a context.
GLSLShader::~GLSLShader() { DeleteObjects(this); }

// ---------------------------------------------------------------- compiling

unsigned LoadShader(unsigned stage, const char* source, std::string* log)
{
    GLErrorCheck("LoadShader #1");
    const GLuint shader = glCreateShader(stage);
    GLErrorCheck("LoadShader #2");
    if (shader == 0) {
        SetupErrorString(log, "Could not create GL shader object\n");
        return 0;
    }
    // ES drivers want derivatives in pixel stages enabled by name.
    std::string prefixed;
    if (stage == GL_FRAGMENT_SHADER && g_IsGLES && g_AppendDerivativesExtToShader) {
        // GLSL wants #extension ahead of ordinary code, hence the front. The string is declared
        // outside this block because source points into it until the end of the function.
        prefixed = std::string("#extension GL_OES_standard_derivatives : enable\n") + source;
        source = prefixed.c_str();
    }
    glShaderSource(shader, 1, &source, nullptr);
    GLErrorCheck("LoadShader #3");
    glCompileShader(shader);
    GLErrorCheck("LoadShader #4");
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    GLErrorCheck("LoadShader #5");
    if (ok == GL_TRUE) return shader;
    const std::string text = ReadLog([&](GLint* n) { glGetShaderiv(shader, GL_INFO_LOG_LENGTH, n); },
                                     [&](GLint n, GLsizei* w, char* out) { glGetShaderInfoLog(shader, n, w, out); });
    GLErrorCheck("LoadShader #6");
    dbg_csol->Output("Error compiling shader:\n%s\n", text.c_str());
    dbg_csol->Output("\n%s\n", source);
    SetupErrorString(log, text.c_str());
    GLErrorCheck("LoadShader #7");
    glDeleteShader(shader);
    GLErrorCheck("LoadShader #8");
    return 0;
}

void UseProgram(unsigned program)
{
    glUseProgram(program);
    g_currentNativeShaderID = int32_t(program);
}

void ResetBoundShader() { g_currentNativeShaderID = -1; }

int GetColumnsFromType(uint32_t type)
{
    switch (type) {
    case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_BOOL_VEC2: case GL_FLOAT_MAT2: return 2;
    case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_BOOL_VEC3: case GL_FLOAT_MAT3: return 3;
    case GL_BOOL: case GL_INT: case GL_FLOAT: return 1;
    // Four-component vectors and GL_FLOAT_MAT4 arrive here, and so does any type not listed above.
    default: return 4;
    }
}

int GetRowsFromType(uint32_t type)
{
    switch (type) {
    case GL_FLOAT_MAT2: return 2;
    case GL_FLOAT_MAT3: return 3;
    case GL_FLOAT_MAT4: return 4;
    // Scalars and vectors are one row: with the column count, GL_FLOAT_VEC3 makes 1 x 3 = 3
    // components and GL_FLOAT_MAT4 makes 4 x 4 = 16.
    default: return 1;
    }
}

// Stops at the first step that fails and leaves the objects made so far in s. Shader_Setup frees
// them by deleting s; Shader_Reload clears them before its next build.
bool Shader_Build(GLSLShader* s, std::string* error, bool* flag, int count, const char* const* names)
{
    if (s == nullptr) return false;
    GLErrorCheck("Shader_Build #1");
    s->m_VertexShader = int32_t(LoadShader(GL_VERTEX_SHADER, s->m_VertexSource.c_str(), error));
    GLErrorCheck("Shader_Build #2");
    if (s->m_VertexShader == 0) {
        if (flag) *flag = false;
        return false;
    }
    s->m_PixelShader = int32_t(LoadShader(GL_FRAGMENT_SHADER, s->m_PixelSource.c_str(), error));
    GLErrorCheck("Shader_Build #3");
    if (s->m_PixelShader == 0) {
        // True tells the caller that the log is the pixel stage's. A successful build never writes
        // flag, so it means something only after a failure.
        if (flag) *flag = true;
        return false;
    }
    const GLuint program = glCreateProgram();
    s->m_Program = int32_t(program);
    GLErrorCheck("Shader_Build #4");
    if (program == 0) {
        SetupErrorString(error, "Could not create GL program object\n");
        if (flag) *flag = false;
        return false;
    }
    glAttachShader(program, GLuint(s->m_VertexShader));
    glAttachShader(program, GLuint(s->m_PixelShader));
    GLErrorCheck("Shader_Build #5");
    glLinkProgram(program);
    GLErrorCheck("Shader_Build #6");
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    GLErrorCheck("Shader_Build #7");
    if (ok != GL_TRUE) {
        const std::string text = ReadLog([&](GLint* n) { glGetProgramiv(program, GL_INFO_LOG_LENGTH, n); },
                                         [&](GLint n, GLsizei* w, char* out) { glGetProgramInfoLog(program, n, w, out); });
        dbg_csol->Output("Error linking program:\n%s\n", text.c_str());
        SetupErrorString(error, text.c_str());
        if (flag) *flag = false;
        return false;
    }
    // Locations exist only after linking and may differ from one link to the next, so each build
    // asks again. A name the program does not use gives -1.
    s->m_PositionLoc = glGetAttribLocation(program, "in_Position");
    s->m_NormalLoc = glGetAttribLocation(program, "in_Normal");
    s->m_TexCoordLoc = glGetAttribLocation(program, "in_TextureCoord");
    s->m_ColourLoc = glGetAttribLocation(program, "in_Colour");
    for (int u = 0; u < eU_MAX; ++u) s->m_Uniforms[u] = glGetUniformLocation(program, kFixedUniformNames[u]);
    InitialiseUniforms(s);
    if (count > 0 && names != nullptr) InitialisePreParsedAttribs(s, count, names);
    // A program rebuilt, or another made where a deleted one was, differs from every
    // earlier link in this number, whatever its address or GL name.
    static uint64_t s_links = 0;
    // Incremented before use, so the first link gets 1 and 0 stays free to mean unlinked.
    s->m_Generation = ++s_links;
    return true;
}

GLSLShader* Shader_Setup(const char* vertex, const char* pixel, std::string* error, bool* flag, int count,
                         const char* const* names)
{
    // Null or empty sources return here with error and flag untouched; the null result is the only
    // sign.
    if (vertex == nullptr || pixel == nullptr || *vertex == '\0' || *pixel == '\0') return nullptr;
    auto* s = new GLSLShader;
    s->m_VertexSource = vertex;
    s->m_PixelSource = pixel;
    if (!Shader_Build(s, error, flag, count, names)) {
        delete s;
        return nullptr;
    }
    return s;
}

int Shader_Add(const char* vertex, const char* pixel, std::string* error, bool* flag, int count,
               const char* const* names)
{
    GLSLShader* s = Shader_Setup(vertex, pixel, error, flag, count, names);
    if (s == nullptr) return -1;
    // Programs are only appended, and a failed build files nothing, so with 5 in the table the
    // next gets index 5 and earlier indices do not move.
    g_Shaders.push_back(s);
    return int(g_Shaders.size()) - 1;
}

uint8_t* LoadFile(const char* path, int* size)
{
    if (size) *size = 0;
    if (path == nullptr) return nullptr;
    return LoadSave::ReadSaveOrBundleFile(path, size);
}

int Shader_Load(const char* vertexPath, const char* pixelPath)
{
    if (vertexPath == nullptr || pixelPath == nullptr) return -1;
    int vertexSize = 0, pixelSize = 0;
    uint8_t* vertex = LoadFile(vertexPath, &vertexSize);
    uint8_t* pixel = LoadFile(pixelPath, &pixelSize);
    int index = -1;
    if (vertex != nullptr && pixel != nullptr) {
        // The file's bytes are taken by size, so they need no terminating null, and they go last
        // because GLSL needs names declared before use. The joined text becomes the kept source: a
        // reload compiles it again without reading the files.
        const std::string vs = std::string(VS_Preamble_GL) + VS_Common + std::string(reinterpret_cast<char*>(vertex), size_t(vertexSize));
        const std::string ps = std::string(PS_Preamble_GL) + PS_Common + std::string(reinterpret_cast<char*>(pixel), size_t(pixelSize));
        index = Shader_Add(vs.c_str(), ps.c_str(), nullptr, nullptr, 0, nullptr);
    }
    MemoryManager::Free(vertex);
    MemoryManager::Free(pixel);
    return index;
}

void Shader_Reload(int index)
{
    GLSLShader* s = Shader_Get(index);
    if (s == nullptr) return;
    // The entry keeps its address and index; only its GL names, locations and generation change.
    DeleteObjects(s);
    Shader_Build(s, nullptr, nullptr, 0, nullptr);
}

void Shader_Reload_All()
{
    // Only released programs are rebuilt; one that is still live keeps its GL name and generation.
    for (size_t i = 0; i < g_Shaders.size(); ++i)
        if (g_Shaders[i]->m_Program == -1) Shader_Reload(int(i));
    // Each successful build ends with program 0 current, so the committed user program has to be
    // bound again.
    if (GLSLShader* active = Shader_Get(g_ActiveUserShaderM)) BindShader(unsigned(active->m_Program));
    else g_ActiveUserShaderM = -1;
}

// ---------------------------------------------------------------- discovery

void InitialiseUniforms(GLSLShader* s)
{
    const GLuint program = GLuint(s->m_Program);
    // glUniform1i writes to the current program, so this one must be bound before the samplers get
    // their stages.
    BindShader(program);
    GLint active = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &active);
    struct Found { std::string name; GLint location; GLenum type; GLint size; };
    std::vector<Found> samplers, uniforms;
    bool hasBase = false;
    for (GLint i = 0; i < active; ++i) {
        char name[128];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof name, &length, &size, &type, name);
        name[sizeof name - 1] = '\0';
        const GLint location = glGetUniformLocation(program, name);
        // 2D samplers get a texture stage; cube samplers go into neither list, so they get no
        // stage and no table entry here.
        if (type == GL_SAMPLER_2D) {
            if (std::strcmp(name, "tw_BaseTexture") == 0) hasBase = true;
            samplers.push_back({name, location, type, size});
        } else if (type != GL_SAMPLER_CUBE) {
            uniforms.push_back({name, location, type, size});
        }
    }
    s->m_Samplers.assign(samplers.size(), GLSLSampler{});
    int next = hasBase ? 1 : 0;
    for (const Found& f : samplers) {
        // tw_BaseTexture takes stage 0 wherever GL lists it: samplers a, tw_BaseTexture, b get
        // stages 1, 0, 2. Without it the first sampler listed gets 0. Either way the stages fill 0
        // to n - 1, which fits the array sized above.
        const int stage = f.name == "tw_BaseTexture" ? 0 : next++;
        s->m_Samplers[size_t(stage)] = {f.name, f.location, stage};
        glUniform1i(f.location, stage);
    }
    // A position in this table serves as a uniform's handle, so GL's order is kept, and clearing
    // stops a rebuild from adding a second set.
    s->m_UniformTable.clear();
    for (const Found& f : uniforms) {
        GLSLUniform u;
        u.name = f.name;
        u.location = f.location;
        u.type = f.type;
        u.columns = GetColumnsFromType(f.type);
        u.rows = GetRowsFromType(f.type);
        u.components = u.rows * u.columns;
        u.arraySize = f.size;
        s->m_UniformTable.push_back(u);
    }
    // Discovery leaves no program current, whatever was bound before it; a caller in the middle of
    // drawing must bind its program again.
    if (g_currentNativeShaderID > 0) {
        glUseProgram(0);
        g_currentNativeShaderID = 0;
    }
}

void InitialisePreParsedAttribs(GLSLShader* s, int count, const char* const* names)
{
    if (s == nullptr || count <= 0 || names == nullptr) return;
    s->m_AttribLocations.assign(size_t(count), -1);
    s->m_AttribUsages.assign(size_t(count), 0);
    s->m_AttribUsageIndices.assign(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        const char* name = names[i] != nullptr ? names[i] : "";
        s->m_AttribLocations[size_t(i)] = glGetAttribLocation(GLuint(s->m_Program), name);
        const int usage = UsageOfAttribute(name);
        int index = 0;
        // Counts earlier attributes of the same usage: in_Position, in_TextureCoord, in_Custom,
        // in_Colour get usages 1, 4, 4, 2 and indices 0, 0, 1, 0.
        for (int k = 0; k < i; ++k)
            if (s->m_AttribUsages[size_t(k)] == usage) ++index;
        s->m_AttribUsages[size_t(i)] = usage;
        s->m_AttribUsageIndices[size_t(i)] = index;
    }
}

// ---------------------------------------------------------------- selection

void Shader_SetM(int index)
{
    if (index == g_NextActiveUserShaderM) return;
    // Compared with the committed program, not the last request: with 2 committed, asking for 3
    // and then 2 again clears the flag, and Shader_Commit has nothing to do.
    g_ShaderDirtyM = index != g_ActiveUserShaderM;
    g_NextActiveUserShaderM = index;
}

void Shader_Commit()
{
    if (!g_ShaderDirtyM) return;
    if (GLSLShader* s = Shader_Get(g_NextActiveUserShaderM)) {
        g_ActiveUserShaderM = g_NextActiveUserShaderM;
        BindShader(unsigned(s->m_Program));
    } else {
        // An index without an entry, -1 included, commits as -1 and binds nothing: GL keeps its
        // current program until the next BindShader.
        g_ActiveUserShaderM = -1;
    }
    g_ShaderDirtyM = false;
}

// ---------------------------------------------------------------- uniforms by location

namespace {
template <class T, class Fn>
void SendVectors(int location, int components, int count, const T* values, const Fn (&send)[4])
{
    // Matrix uniforms, such as a 4 x 4 with 16 components, are turned away here and need
    // Shader_Set_Uniform_Matrix.
    if (location == -1 || values == nullptr || components < 1 || components > 4) return;
    send[components - 1](location, count, values);
}
}  // namespace

void Shader_Set_Uniform_F(int location, int components, int count, const float* values)
{
    // Nothing is flushed here: a caller changing a value that a waiting batch depends on must
    // flush first.
    const PFNGLUNIFORM1FVPROC send[4] = {glUniform1fv, glUniform2fv, glUniform3fv, glUniform4fv};
    SendVectors(location, components, count, values, send);
}

void Shader_Set_Uniform_I(int location, int components, int count, const int* values)
{
    // The waiting batch must be drawn with the old value. This comes before the checks, so even a
    // location of -1 flushes.
    Graphics::Flush();
    const PFNGLUNIFORM1IVPROC send[4] = {glUniform1iv, glUniform2iv, glUniform3iv, glUniform4iv};
    SendVectors(location, components, count, values, send);
}

void Shader_Set_Uniform_Matrix(int location, int size, int count, const float* values)
{
    Graphics::Flush();
    if (location == -1 || values == nullptr) return;
    switch (size) {
    // GL_FALSE means the values are read column by column; a size of 3 with a count of 2 takes 18
    // floats.
    case 2: glUniformMatrix2fv(location, count, GL_FALSE, values); break;
    case 3: glUniformMatrix3fv(location, count, GL_FALSE, values); break;
    case 4: glUniformMatrix4fv(location, count, GL_FALSE, values); break;
    default: break;
    }
}

void Shader_Set_Texture(int stage, Texture* texture)
{
    // Asking for the texture already set returns before the flush, so it does not break up the
    // batch.
    if (stage < 0 || stage >= kTextureStages || g_States.GetTexture(uint32_t(stage)) == texture) return;
    Graphics::Flush();
    Graphics::SetTexture(stage, texture);
}

// ---------------------------------------------------------------- resources

void InitShaderManagerResources()
{
    Shader_Reload_All();
    Shader_SetupPending();                        // the game's shaders read before a context existed
    // A selection asked for but never committed is dropped, and the committed one becomes the
    // request again.
    if (g_NextActiveUserShaderM != g_ActiveUserShaderM) {
        g_NextActiveUserShaderM = g_ActiveUserShaderM;
        g_ShaderDirtyM = false;
    }
}

namespace {
void ReleaseAll(bool check)
{
    if (check) GLErrorCheck("FreeShaderManagerResources 1");
    // GL keeps a deleted program alive while it is current, so it is unbound before the objects
    // go.
    if (g_currentNativeShaderID > 0) {
        glUseProgram(0);
        g_currentNativeShaderID = 0;
    }
    for (GLSLShader* s : g_Shaders) DeleteObjects(s);
    if (check) GLErrorCheck("FreeShaderManagerResources 2");
}
}  // namespace

void FreeShaderManagerResources() { ReleaseAll(true); }
void Shader_Flush_All() { ReleaseAll(false); }

void DeleteShaderManagerResources()
{
    // Unlike ReleaseAll, this destroys the entries and their sources, so every index handed out
    // earlier ends here.
    for (GLSLShader* s : g_Shaders) delete s;
    g_Shaders.clear();
    g_currentNativeShaderID = -1;
}
