// The code, script and global-script chunks and the debug file's tables, as the
// game-data loader hands them to script execution: Code_Load and the code entries
// made from it, Script_Load with every script compiled, and GLOB_Load.
//
// The input is the loaded game data itself. Its first eight words say where the
// pieces lie in it:
//   0  flags: 1 new (24-byte) code entries, 2 a code chunk exists (scripts carry
//      code ids rather than source), 4 the debug tables below are installed
//   1  code chunk offset, 2 its length
//   3  script chunk offset, 4 its length
//   5  global-script chunk offset, 6 its length
//   7  debug tables offset (rounded down to a word): a count n, n source-text
//      words, then n debug-record words; the debug file is the whole input
// Whatever an entry takes from the data must lie inside it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/code_variable.h"
#include "core/game_chunk.h"
#include "core/main_thread.h"
#include "runner/game_load.h"
#include "script/code_entry.h"
#include "script/script_main.h"
#include "script/vm_buffer.h"
#include "support/harness.h"

namespace {

constexpr size_t kHead = 32;
constexpr int32_t kMaxEntries = 4096;             // entries made per input, for speed

uint32_t Word(const std::vector<uint8_t>& image, size_t k)
{
    return ReadU32(image.data() + 4 * k);
}

// A chunk named by the head, or null when it does not lie in the image.
uint8_t* Chunk(std::vector<uint8_t>& image, uint32_t at, uint32_t length)
{
    return DataRange(image.data(), image.size(), at, length) != nullptr ? image.data() + at : nullptr;
}

bool Inside(const std::vector<uint8_t>& image, const uint8_t* p, int64_t length)
{
    const uint8_t* start = image.data();
    return p >= start && length >= 0 && uint64_t(p - start) + uint64_t(length) <= image.size();
}

void CheckEntry(const std::vector<uint8_t>& image, const CCode* code)
{
    if (code->i_pVM != nullptr)
        fuzz::Check(Inside(image, code->i_pVM->m_pBuffer, code->i_pVM->m_size), "an entry's bytecode lies in the data");
    if (code->i_pVMDebugInfo != nullptr)
        fuzz::Check(Inside(image, code->i_pVMDebugInfo->m_pBuffer, code->i_pVMDebugInfo->m_size),
                    "an entry's line table lies in the debug file");
    if (code->i_pName != nullptr && code->i_pFunc == nullptr)
        fuzz::Check(Inside(image, reinterpret_cast<const uint8_t*>(code->i_pName), int64_t(std::strlen(code->i_pName)) + 1),
                    "an entry's name lies in the data");
}

void InstallDebugTables(std::vector<uint8_t>& image, uint32_t at)
{
    at &= ~3u;
    if (DataRange(image.data(), image.size(), at, 4) == nullptr) return;
    const uint32_t n = Word(image, at / 4);
    if (DataRange(image.data(), image.size(), uint64_t(at) + 4, uint64_t(n) * 8) == nullptr) return;
    g_pDEBUGBaseAddress = image.data();
    g_nDEBUGSize = uint32_t(image.size());
    g_ppDebugScript = reinterpret_cast<uint32_t*>(image.data() + at + 4);
    g_nDebugScript = int32_t(n);
    g_ppDebugInfo = g_ppDebugScript + n;
    g_nDebugInfo = int32_t(n);
}

void Reset()
{
    g_pWADBaseAddress = nullptr;
    g_nWADSize = 0;
    g_ppQFCode = nullptr;
    g_nQFCode = 0;
    g_pGlobalScripts = nullptr;
    g_numGlobalScripts = 0;
    g_ppDebugScript = nullptr;
    g_nDebugScript = 0;
    g_ppDebugInfo = nullptr;
    g_nDebugInfo = 0;
    g_pDEBUGBaseAddress = nullptr;
    g_nDEBUGSize = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    fuzz::QuietRuntime();
    g_fQFC = false;
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < kHead || size > (1u << 24)) return 0;
    fuzz::MemoryBudget budget(size);
    std::vector<uint8_t> image(data, data + size);
    const uint32_t flags = Word(image, 0);
    g_subFunctionsOption = (flags & 1) != 0 ? 1 : 0;
    g_fCompiledToVM = (flags & 2) != 0;
    g_pWADBaseAddress = image.data();
    g_nWADSize = uint32_t(size);
    if ((flags & 4) != 0) InstallDebugTables(image, Word(image, 7));

    if (uint8_t* code = Chunk(image, Word(image, 1), Word(image, 2))) {
        fuzz::ErrorMark mark;
        bool loaded;
        {
            const fuzz::MemoryBudget chunkBudget(fuzz::ChunkLength{Word(image, 2)});
            ChunkBudget account("CODE", Word(image, 2));   // as the walk opens it
            loaded = Code_Load(code, Word(image, 2), image.data());
        }
        fuzz::Check(loaded || mark.Reported(), "a refused code chunk is reported");
        if (loaded) {
            for (int32_t i = 0; i < g_nQFCode && i < kMaxEntries; ++i) {
                CCode* entry = new CCode(i, (i & 1) != 0);
                CheckEntry(image, entry);
                delete entry;
            }
        }
    }
    if (uint8_t* scripts = Chunk(image, Word(image, 3), Word(image, 4))) {
        Script_Init();
        GameData_ClearError();
        fuzz::ErrorMark mark;
        bool loaded;
        {
            // Without compiled code a script keeps a copy of its source, at most twice the data.
            const fuzz::MemoryBudget chunkBudget(fuzz::ChunkLength{Word(image, 4)}, 2 * uint64_t(size) + 65536);
            ChunkBudget account("SCPT", Word(image, 4));
            loaded = Script_Load(scripts, Word(image, 4), image.data(), uint32_t(size));
        }
        // Refused by its budget, it is reported as the walk reports damage.
        fuzz::Check(loaded || mark.Reported() || GameData_Refused(), "a refused script chunk is reported");
        fuzz::Check(loaded || Script_Main_number == 0, "a refused script chunk loads nothing");
        if (loaded) {
            for (int32_t i = 0; i < Script_Main_number && i < kMaxEntries; ++i) {
                CScript* script = Script_Data(i);
                if (script == nullptr) continue;
                script->Compile();
                if (script->GetCode() != nullptr) CheckEntry(image, script->GetCode());
            }
        }
        Script_Free();
    }
    if (uint8_t* globals = Chunk(image, Word(image, 5), Word(image, 6))) {
        fuzz::ErrorMark mark;
        bool loaded;
        {
            const fuzz::MemoryBudget chunkBudget(fuzz::ChunkLength{Word(image, 6)});
            ChunkBudget account("GLOB", Word(image, 6));
            loaded = GLOB_Load(globals, Word(image, 6), image.data());
        }
        fuzz::Check(loaded || mark.Reported(), "a refused global-script chunk is reported");
        if (loaded)
            fuzz::Check(Inside(image, reinterpret_cast<const uint8_t*>(g_pGlobalScripts), int64_t(g_numGlobalScripts) * 4),
                        "the global scripts' ids lie in their chunk");
    }
    Reset();
    return 0;
}
