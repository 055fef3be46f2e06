// The context's OpenGL version and extensions.
#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "core/console.h"
#include "data/ds_map.h"
#include "gfx/gl_device.h"

// Holds what is known about the current context's OpenGL version and features, and refuses
// contexts the runner cannot draw with. GetOpenGLInfo reads the driver's strings,
// ParseVersionString turns the version into two numbers kept in globals, and the feature flags are
// then decided by CheckGLVersion on those numbers and by HasExtension on the extension list. So
// the version has to be parsed before a flag that depends on it is judged. MissingGLRequirement
// works on strings alone, touching neither GL nor the globals, so it can run before GetOpenGLInfo.
// AddGraphicsInfo asks the driver afresh and copies the answers into a script's map.
int32_t g_GLVersionMajor = 1, g_GLVersionMinor = 0;
std::string g_GLSLVersionString;
int32_t MAX_TEXTURE_SIZE = 2048;
// These are the values that hold when nothing is detected: the probes below only ever set a flag
// to true.
bool g_SupportVBOs = true, g_SupportNPOT = true, g_Support24bitDepth = true, g_SupportDepthTexture = true;
bool g_SupportMinMaxLOD = true, g_SupportLODBias = true, g_SupportPackedDepthStencil = false;
bool g_SupportSeparate8bitStencil = false, g_SupportAniso = false;
int32_t g_MaxAniso = 1;
bool g_SupportHalfFloatSurfs = false, g_SupportSubFourChannelHalfFloatSurfs = false, g_HalfFloatSurfsUseSizedFormats = false;
bool g_SupportFloatSurfs = false, g_SupportSubFourChannelFloatSurfs = false, g_FloatSurfsUseSizedFormats = false;
bool g_SupportSubFourChannelIntSurfs = false, g_IntSurfsUseSizedFormats = false;

namespace {

// The cast matters because isalnum is undefined for negative values, which a plain char can hold
// for bytes above 127.
bool ExtensionNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The number starting at the first digit from *p on; *p is left after it.
bool NextNumber(const char** p, int32_t* out)
{
    while (**p != '\0' && !std::isdigit(static_cast<unsigned char>(**p))) ++*p;
    // On failure *out is left untouched, so a caller reading two numbers can end up with only the
    // first one set.
    if (**p == '\0') return false;
    int64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(**p)); ++*p)
        if (value < 1000000) value = value * 10 + (**p - '0');   // clamped: the string is the driver's
    *out = int32_t(value);
    // Digits past the clamp are still consumed, so the next call starts after the whole number.
    // The largest result is 9,999,999 (999,999 times 10 plus 9), which fits int32_t. "4.60" read
    // twice gives 4, then 60.
    return true;
}

}  // namespace

bool HasExtension(const char* list, const char* name)
{
    // An empty name has to be refused: strstr finds it at every position and the search below
    // would advance by 0 characters. A null list counts as a list without extensions.
    if (list == nullptr || name == nullptr || *name == '\0') return false;
    // A hit counts when the characters on both sides cannot belong to a name. The end of the list
    // serves as a right-hand border, since the terminating null is no name character, and at[-1]
    // is read only when the hit is not at the start of the list.
    const size_t length = std::strlen(name);
    // Whole names only: "GL_X_GL_A" and "GL_A_b" do not hold "GL_A".
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + length, name))
        if (!ExtensionNameChar(at[length]) && (at == list || !ExtensionNameChar(at[-1]))) return true;
    return false;
}

bool ParseVersionString(const char* text)
{
    if (text == nullptr) return false;
    const char* p = text;
    int32_t major = 0, minor = 0;
    // The globals are written only when both numbers were found, so a half-read version never
    // mixes with the old one. Text before the digits is skipped: "OpenGL ES 3.2" gives 3 and 2,
    // and "2.1.8" gives 2 and 1 with the rest ignored.
    if (NextNumber(&p, &major) && NextNumber(&p, &minor)) {
        g_GLVersionMajor = major;
        g_GLVersionMinor = minor;
        dbg_csol->Output("OpenGL version - detected %d.%d\n", major, minor);
        return true;
    }
    dbg_csol->Output("OpenGL version - could not detect\n");
    const struct { const char* name; int32_t major, minor; } known[] = {
        {"OpenGL ES-CM 1.1", 1, 1}, {"OpenGL ES 2.0", 2, 0}, {"OpenGL ES 3.2", 3, 2}};
    for (const auto& k : known) {
        if (std::strstr(text, k.name) != nullptr) {
            g_GLVersionMajor = k.major;
            g_GLVersionMinor = k.minor;
        }
    }
    return false;
}

namespace {
// The minor number counts only when the majors are equal: 3.0 satisfies 2.1 because 3 > 2, while
// 2.0 does not because 0 < 1.
bool VersionAtLeast(int32_t major, int32_t minor, int M, int N) { return major > M || (major == M && minor >= N); }
}  // namespace

bool CheckGLVersion(int major, int minor) { return VersionAtLeast(g_GLVersionMajor, g_GLVersionMinor, major, minor); }

namespace {

// Null when GL has no answer, for example for GL_EXTENSIONS in a core profile, so each caller has
// to allow for it.
const char* GLString(GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); }

// Setting the anisotropy raises an error where it is not really supported.
void ProbeAnisotropy()
{
    // Errors left over from earlier calls are drained first; otherwise the check after
    // glTexParameterf could blame the anisotropy for one of them.
    while (glGetError() != GL_NO_ERROR) {}
    GLuint texture = 0;
    // The parameter is tried on a scratch texture, so no real texture's sampling changes.
    // Afterwards texture 0 is bound to the active unit, whatever was bound there before.
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameterf(GL_TEXTURE_2D, 0x84FE, 1.0f);
    if (glGetError() == GL_NO_ERROR) {
        g_SupportAniso = true;
        GLint maxAniso = 1;
        glGetIntegerv(0x84FF, &maxAniso);
        g_MaxAniso = maxAniso;
        dbg_csol->Output("Anisotropic filtering supported, max aniso %d\n", g_MaxAniso);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
}

}  // namespace

void GetOpenGLInfo()
{
    const char* version = GLString(GL_VERSION);
    dbg_csol->Output("OpenGL: version string %s\n", version ? version : "");
    g_GLSLVersionString.clear();
    const char* vendor = GLString(GL_VENDOR);
    dbg_csol->Output("OpenGL: vendor string %s\n", vendor ? vendor : "");
    // Starts from the present value, so a query that writes nothing leaves the limit as it was.
    GLint maxTexture = MAX_TEXTURE_SIZE;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    MAX_TEXTURE_SIZE = maxTexture;
    const char* glsl = GLString(GL_SHADING_LANGUAGE_VERSION);
    if (glsl == nullptr) {
        dbg_csol->Output("Error finding GLSL version, using 0\n");
        g_GLSLVersionString.assign(1, '0');
    } else {
        g_GLSLVersionString = glsl;
        dbg_csol->Output("OpenGL GLSL: version string %s\n", glsl);
    }
    // Must come before the CheckGLVersion calls below, which read the globals this sets. Without a
    // version string they judge by the values already there, 1.0 at the start.
    if (version) ParseVersionString(version);
    if (CheckGLVersion(1, 1)) {
        g_SupportVBOs = true;
        dbg_csol->Output("OpenGL: VBOs supported\n");
    }
    if (CheckGLVersion(2, 0)) {
        g_SupportNPOT = true;
        dbg_csol->Output("OpenGL: Non-power-of-two textures supported\n");
    }

    const char* extensions = GLString(GL_EXTENSIONS);
    // The printing loop dereferences the list, so a missing one becomes empty here.
    if (extensions == nullptr) extensions = "";
    // In pieces: a console message is cut at 4,095 bytes and the list is longer than that.
    dbg_csol->Output("Extensions: ");
    // A list of 5,000 bytes goes out as 2,048, 2,048 and 904. The precision in "%.*s" ends each
    // piece, as the list has no null there. A name may be split between two pieces, which the
    // console joins up again because no newline is sent until the end.
    for (const char* p = extensions; *p != '\0';) {
        const int piece = int(std::min<size_t>(std::strlen(p), 2048));
        dbg_csol->Output("%.*s", piece, p);
        p += piece;
    }
    dbg_csol->Output("\n");
    if (HasExtension(extensions, "GL_OES_depth24")) {
        g_Support24bitDepth = true;
        dbg_csol->Output("OpenGL: 24bit depth supported\n");
    }
    if (CheckGLVersion(3, 0) || HasExtension(extensions, "GL_OES_packed_depth_stencil") ||
        HasExtension(extensions, "GL_EXT_packed_depth_stencil") || HasExtension(extensions, "WEBGL_depth_texture")) {
        g_SupportPackedDepthStencil = true;
        dbg_csol->Output("OpenGL: packed 24bit depth/8bit stencil supported\n");
    }
    if (CheckGLVersion(2, 0)) {
        g_SupportSeparate8bitStencil = true;
        dbg_csol->Output("OpenGL: seperate 8bit stencil supported\n");
    }
    if (HasExtension(extensions, "GL_EXT_texture_filter_anisotropic")) ProbeAnisotropy();
    if (HasExtension(extensions, "GL_OES_texture_npot")) {
        g_SupportNPOT = true;
        dbg_csol->Output("OpenGL: Non-power-of-two textures supported (through extension)\n");
    }
    // From 3.0 on the version alone settles the integer and float formats. Below that, float
    // surfaces need both ARB extensions, and half-float ones are considered only once float
    // surfaces are accepted. The integer flags have no extension route.
    if (CheckGLVersion(3, 0)) {
        g_SupportSubFourChannelIntSurfs = g_IntSurfsUseSizedFormats = true;
        g_SupportHalfFloatSurfs = g_SupportSubFourChannelHalfFloatSurfs = g_HalfFloatSurfsUseSizedFormats = true;
        g_SupportFloatSurfs = g_SupportSubFourChannelFloatSurfs = g_FloatSurfsUseSizedFormats = true;
        dbg_csol->Output("OpenGL: 1 and 2 channel integer surface formats supported\n");
        dbg_csol->Output("OpenGL: 4 channel half-float surface formats supported\n");
        dbg_csol->Output("OpenGL: 1 and 2 channel half-float surface formats supported\n");
        dbg_csol->Output("OpenGL: 4 channel float surface formats supported\n");
        dbg_csol->Output("OpenGL: 1 and 2 channel float surface formats supported\n");
    } else if (HasExtension(extensions, "GL_ARB_color_buffer_float") && HasExtension(extensions, "GL_ARB_texture_float")) {
        g_SupportFloatSurfs = g_SupportSubFourChannelFloatSurfs = g_FloatSurfsUseSizedFormats = true;
        dbg_csol->Output("OpenGL: 4 channel float surface formats supported (through extensions)\n");
        dbg_csol->Output("OpenGL: 1 and 2 channel float surface formats supported\n");
        if (HasExtension(extensions, "GL_ARB_half_float_pixel")) {
            g_SupportHalfFloatSurfs = g_SupportSubFourChannelHalfFloatSurfs = g_HalfFloatSurfsUseSizedFormats = true;
            dbg_csol->Output("OpenGL: 4 channel half-float surface formats supported (through extensions)\n");
            dbg_csol->Output("OpenGL: 1 and 2 channel half-float surface formats supported (through extension)\n");
        }
    }
}

const char* MissingGLRequirement(const char* version, const char* extensions)
{
    // GLSL 1.20 and the shader pipeline came with 2.1; framebuffer objects with 3.0 or
    // either of their extensions.
    int32_t major = 0, minor = 0;
    const char* p = version != nullptr ? version : "";
    // Both numbers are reset together, because "OpenGL 3" would otherwise leave major at 3 with no
    // minor read. Such a string counts as 0.0 and is reported as lacking OpenGL 2.1.
    if (!NextNumber(&p, &major) || !NextNumber(&p, &minor)) major = minor = 0;
    if (!VersionAtLeast(major, minor, 2, 1)) return "OpenGL 2.1";
    // The extension list matters only for 2.1 up to, but not including, 3.0. A 3.0 or later
    // context passes with a null list.
    if (!VersionAtLeast(major, minor, 3, 0) && !HasExtension(extensions, "GL_ARB_framebuffer_object") &&
        !HasExtension(extensions, "GL_EXT_framebuffer_object"))
        return "GL_EXT_framebuffer_object";
    return nullptr;
}

bool GLContextMeetsRequirements()
{
    // Every drawing path needs these; without them the driver's loader stops the process
    // at the first call, so they are checked before any.
    const char* missing = MissingGLRequirement(GLString(GL_VERSION), GLString(GL_EXTENSIONS));
    // Returns before anything is printed, so a suitable context leaves no message.
    if (missing == nullptr) return true;
    rel_csol->Output("The OpenGL context lacks %s, which this runner needs.\n", missing);
    std::fprintf(stderr, "The OpenGL context lacks %s, which this runner needs.\n", missing);
    return false;
}

bool AddGraphicsInfo(CDS_Map* map)
{
    // The null check comes first, so no GL query is made for a missing map.
    if (map == nullptr) return false;
    for (const auto& [key, name] : {std::pair{"GL_VERSION", GLenum(GL_VERSION)}, std::pair{"GL_VENDOR", GLenum(GL_VENDOR)},
                                    std::pair{"GL_RENDERER", GLenum(GL_RENDERER)},
                                    std::pair{"GL_EXTENSIONS", GLenum(GL_EXTENSIONS)},
                                    std::pair{"GL_SHADING_LANGUAGE_VERSION", GLenum(GL_SHADING_LANGUAGE_VERSION)}}) {
        // A string the driver does not answer stays a string: empty.
        const char* text = GLString(name);
        map->Add(key, 0.0, text != nullptr ? text : "");
    }
    // -1 marks a query that wrote nothing; the map then gets 1024. The result stays local and
    // MAX_TEXTURE_SIZE is not changed. The null string in the Add call goes with a numeric entry,
    // while the entries above pass 0.0 and a text.
    GLint maxTexture = -1;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    map->Add("GL_MAX_TEXTURE_SIZE", maxTexture == -1 ? 1024.0 : double(maxTexture), nullptr);
    return true;
}
