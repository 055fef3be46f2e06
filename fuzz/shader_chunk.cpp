// The shader chunk (Shader_LoadChunk) from outside bytes. The input is the game data
// image; its first word says where the chunk body starts (one past the image: at
// byte 4), and the body runs to the image's end. Nothing is compiled (no context).
// A refused chunk must leave no shader; an accepted one must hold only texts that lie
// inside the image and end there.
#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/gl_device.h"
#include "gfx/shader_assets.h"
#include "support/harness.h"

namespace {

const uint8_t* s_begin = nullptr;
const uint8_t* s_end = nullptr;

void CheckText(const char* text)
{
    if (text == nullptr) return;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    fuzz::Check(p >= s_begin && p < s_end, "a text lies inside the image");
    fuzz::Check(std::memchr(p, 0, size_t(s_end - p)) != nullptr, "a text ends inside the image");
}

void Probe()
{
    for (int i = 0; i < g_ShaderTotal; ++i) {
        const Shader* s = GetShader(i);
        if (s == nullptr) continue;
        fuzz::Check(s->m_Index == i, "a shader knows its slot");
        fuzz::Check(s->m_Kind >= 0, "the kind loses its flag bit");
        CheckText(s->m_Name);
        for (const char* source : s->m_Sources) CheckText(source);
        for (const char* text : s->m_ExtTexts) CheckText(text);
        for (const char* name : s->m_Attributes) CheckText(name);
    }
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 24)) return 0;
    fuzz::QuietRuntime();
    g_GraphicsInitialised = false;
    std::vector<uint8_t> image(data, data + size);
    const uint32_t at = fuzz::ChunkBodyAt(image.data(), size);
    s_begin = image.data();
    s_end = image.data() + size;
    {
        fuzz::MemoryBudget budget(fuzz::ChunkLength{size - at});
        if (Shader_LoadChunk(image.data() + at, uint32_t(size - at), image.data(), uint32_t(size))) Probe();
        else fuzz::Check(g_ShaderTotal == 0 && GetShader(0) == nullptr, "a refused chunk leaves no shader");
        Shader_FreeAll();
    }
    return 0;
}
