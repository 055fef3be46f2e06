// Test helpers for game data built in memory: a little-endian byte writer for chunks
// and the image their offsets point into, a scope that makes an image the loaded
// game data, and a scope that saves and restores the code-entry and loader state a
// test changes.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/code_variable.h"
#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "runner/game_load.h"
#include "script/code_entry.h"
#include "script/llvm_vars.h"
#include "script/stack_trace.h"

// Appends words and texts, each 4-byte aligned, and gives the offset of each. Offset
// 0 is taken by a pad word, so that 0 can mean "none" as it does in the file.
class ImageWriter {
public:
    ImageWriter() { U32(0xDEADBEEFu); }

    uint32_t U32(uint32_t value)
    {
        const uint32_t at = Size();
        m_bytes.resize(m_bytes.size() + 4);
        std::memcpy(&m_bytes[at], &value, 4);
        return at;
    }
    uint32_t I32(int32_t value) { return U32(uint32_t(value)); }
    // Two 16-bit halves in one word, low first.
    uint32_t U16Pair(uint16_t low, uint16_t high) { return U32(uint32_t(low) | uint32_t(high) << 16); }
    // A terminated text, padded to the next word.
    uint32_t Text(const char* text)
    {
        const uint32_t at = Size();
        const size_t length = std::strlen(text) + 1;
        m_bytes.insert(m_bytes.end(), text, text + length);
        while (m_bytes.size() % 4 != 0) m_bytes.push_back(0);
        return at;
    }
    // Raw bytes, no terminator and no padding.
    uint32_t Bytes(const char* bytes, size_t length)
    {
        const uint32_t at = Size();
        m_bytes.insert(m_bytes.end(), bytes, bytes + length);
        return at;
    }
    void Patch(uint32_t at, uint32_t value) { std::memcpy(&m_bytes[at], &value, 4); }
    // A script chunk: a record (name, code id) per script, then the count and the
    // records' offsets. Returns where the chunk starts; it runs to the current end.
    uint32_t ScriptChunk(const std::vector<std::pair<const char*, uint32_t>>& scripts)
    {
        std::vector<uint32_t> records;
        for (const auto& [name, id] : scripts) {
            records.push_back(U32(Text(name)));
            U32(id);
        }
        const uint32_t chunk = U32(uint32_t(records.size()));
        for (uint32_t at : records) U32(at);
        return chunk;
    }

    uint32_t Size() const { return uint32_t(m_bytes.size()); }
    uint8_t* Data() { return m_bytes.data(); }
    uint8_t* At(uint32_t offset) { return m_bytes.data() + offset; }

private:
    std::vector<uint8_t> m_bytes;
};

// Makes the image the loaded game data for the scope's life. The image must not grow
// meanwhile.
class WadScope {
public:
    explicit WadScope(ImageWriter& image) : m_base(g_pWADBaseAddress), m_size(g_nWADSize)
    {
        g_pWADBaseAddress = image.Data();
        g_nWADSize = image.Size();
    }
    ~WadScope()
    {
        g_pWADBaseAddress = m_base;
        g_nWADSize = m_size;
    }
    WadScope(const WadScope&) = delete;
    WadScope& operator=(const WadScope&) = delete;

private:
    uint8_t* m_base;
    uint32_t m_size;
};

// Saves the code-entry mode, the code chunk, the debug tables, the compiled-code
// record and the creation-code table, and puts them back afterwards. The creation-code
// table starts empty inside the scope; entries made in it are deleted.
class CodeStateScope {
public:
    CodeStateScope()
        : m_qfc(g_fQFC), m_toVM(g_fCompiledToVM), m_nCode(g_nQFCode), m_code(g_ppQFCode),
          m_subFunctions(g_subFunctionsOption), m_debugScript(g_ppDebugScript), m_nDebugScript(g_nDebugScript),
          m_debugBase(g_pDEBUGBaseAddress), m_debugSize(g_nDEBUGSize), m_debugInfo(g_ppDebugInfo),
          m_nDebugInfo(g_nDebugInfo), m_vars(g_pLLVMVars), m_trace(g_ppQFStackTrace), m_entries(g_ppCodeEntries),
          m_capacity(g_nCodeEntries), m_count(g_nCodeCurrEntry), m_chainCount(g_TotalCodeBlocks)
    {
        g_ppCodeEntries = nullptr;
        g_nCodeEntries = 0;
        g_nCodeCurrEntry = 0;
        g_ppDebugScript = nullptr;
        g_nDebugScript = 0;
        g_pDEBUGBaseAddress = nullptr;
        g_nDEBUGSize = 0;
        g_ppDebugInfo = nullptr;
        g_nDebugInfo = 0;
    }
    ~CodeStateScope()
    {
        for (int32_t i = 0; i < g_nCodeCurrEntry; ++i) delete g_ppCodeEntries[i];
        MemoryManager::Free(g_ppCodeEntries);
        g_ppCodeEntries = m_entries;
        g_nCodeEntries = m_capacity;
        g_nCodeCurrEntry = m_count;
        g_fQFC = m_qfc;
        g_fCompiledToVM = m_toVM;
        g_nQFCode = m_nCode;
        g_ppQFCode = m_code;
        g_subFunctionsOption = m_subFunctions;
        g_ppDebugScript = m_debugScript;
        g_nDebugScript = m_nDebugScript;
        g_pDEBUGBaseAddress = m_debugBase;
        g_nDEBUGSize = m_debugSize;
        g_ppDebugInfo = m_debugInfo;
        g_nDebugInfo = m_nDebugInfo;
        g_pLLVMVars = m_vars;
        g_ppQFStackTrace = m_trace;
    }
    CodeStateScope(const CodeStateScope&) = delete;
    CodeStateScope& operator=(const CodeStateScope&) = delete;

    // Entries the test made and did not delete, outside the creation-code table (whose
    // entries the scope deletes).
    int32_t EntriesLeft() const
    {
        int32_t inTable = 0;
        for (int32_t i = 0; i < g_nCodeCurrEntry; ++i) inTable += g_ppCodeEntries[i] != nullptr;
        return g_TotalCodeBlocks - m_chainCount - inTable;
    }

private:
    bool m_qfc;
    bool m_toVM;
    int32_t m_nCode;
    uint32_t* m_code;
    int32_t m_subFunctions;
    uint32_t* m_debugScript;
    int32_t m_nDebugScript;
    uint8_t* m_debugBase;
    uint32_t m_debugSize;
    uint32_t* m_debugInfo;
    int32_t m_nDebugInfo;
    SLLVMVars* m_vars;
    SQFStackTrace** m_trace;
    CCode** m_entries;
    int32_t m_capacity;
    int32_t m_count;
    int32_t m_chainCount;
};

// A compiled-code table of the given entries, installed as the compiled code's record
// (compiled mode) for the scope's life, inside a CodeStateScope.
class CompiledTable {
public:
    explicit CompiledTable(std::vector<SQFCodeEntry> entries) : m_entries(std::move(entries))
    {
        m_record = SLLVMVars{};
        m_record.nCompiledFunctions = uint32_t(m_entries.size());
        m_record.pCodeEntries = m_entries.data();
        m_record.ppStackTraceHead = &SQFStackTrace::s_pStart;
        g_fQFC = true;
        TakeCompiledCode(&m_record);
    }
    CompiledTable(const CompiledTable&) = delete;
    CompiledTable& operator=(const CompiledTable&) = delete;

    SLLVMVars& Record() { return m_record; }
    SQFCodeEntry& operator[](size_t index) { return m_entries[index]; }

private:
    std::vector<SQFCodeEntry> m_entries;
    SLLVMVars m_record;
};

// A compiled-code table entry for a function of either kind.
template <class F>
SQFCodeEntry CodeEntry(const char* name, F function, SQFScriptRef* ref = nullptr)
{
    return SQFCodeEntry{name, reinterpret_cast<void (*)()>(function), ref};
}
