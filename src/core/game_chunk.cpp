// Reading the loaded game data: the image's bounds, the checked reads and the
// refusal of a damaged chunk.
#include "core/game_chunk.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/console.h"

uint8_t* g_pWADBaseAddress = nullptr;
uint32_t g_nWADSize = 0;

namespace {

bool s_refused = false;
std::string s_firstError;

}  // namespace

// ---------------------------------------------------------------- the image

bool MemoryInWad(const void* pointer)
{
    if (g_pWADBaseAddress == nullptr || pointer == nullptr) return false;
    const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    const uintptr_t start = reinterpret_cast<uintptr_t>(g_pWADBaseAddress);
    return p >= start && p - start < g_nWADSize;
}

// ---------------------------------------------------------------- reads

const uint8_t* DataRange(const uint8_t* base, size_t size, uint64_t offset, uint64_t length)
{
    if (base == nullptr || offset > size || length > uint64_t(size) - offset) return nullptr;
    return base + offset;
}

const char* DataString(const uint8_t* base, size_t size, uint64_t offset)
{
    if (base == nullptr || offset >= size) return nullptr;
    const void* end = std::memchr(base + offset, 0, size_t(size - offset));
    return end != nullptr ? reinterpret_cast<const char*>(base + offset) : nullptr;
}

// ---------------------------------------------------------------- refusals

void GameData_Error(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    dbg_csol->Output("Error on load\n%s\n", text);
    GameData_Refuse(text);
}

void GameData_Refuse(const char* message)
{
    if (!s_refused) s_firstError = message;
    s_refused = true;
}

bool GameData_Refused() { return s_refused; }

const char* GameData_LastError() { return s_firstError.c_str(); }

void GameData_ClearError()
{
    s_refused = false;
    s_firstError.clear();
}
