// The context's OpenGL version and extensions.
#include <cctype>
#include <cstring>

#include "core/console.h"
#include "gfx/gl_device.h"

int32_t g_GLVersionMajor = 1, g_GLVersionMinor = 0;

namespace {

bool ExtensionNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The number starting at the first digit from *p on; *p is left after it.
bool NextNumber(const char** p, int32_t* out)
{
    while (**p != '\0' && !std::isdigit(static_cast<unsigned char>(**p))) ++*p;
    if (**p == '\0') return false;
    int64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(**p)); ++*p)
        if (value < 1000000) value = value * 10 + (**p - '0');   // clamped: the string is the driver's
    *out = int32_t(value);
    return true;
}

}  // namespace

bool HasExtension(const char* list, const char* name)
{
    if (list == nullptr || name == nullptr || *name == '\0') return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + length, name))
        if (!ExtensionNameChar(at[length])) return true;
    return false;
}

bool ParseVersionString(const char* text)
{
    if (text == nullptr) return false;
    const char* p = text;
    int32_t major = 0, minor = 0;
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

bool CheckGLVersion(int major, int minor)
{
    return g_GLVersionMajor > major || (g_GLVersionMajor == major && g_GLVersionMinor >= minor);
}
