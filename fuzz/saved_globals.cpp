// The saved globals (Variable_Global_DeSerialise) from outside bytes: the global
// count, the declaration table and the global variables. Each input meets a fresh
// global struct holding known values; a refused record must report and leave the
// globals and their declarations as they were.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/main_thread.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "data/buffer.h"
#include "data/saved_globals.h"
#include "data/saved_variables.h"
#include "script/variable_main.h"
#include "support/harness.h"
#include "support/runtime.h"

namespace {

constexpr int32_t kGlobals = 3;                   // the count a record must carry

// The declarations and every global's slot and value, as bytes. Cheaper than the
// saved record, which writes each declaration as a 4-byte number.
std::vector<uint8_t> Globals()
{
    std::vector<uint8_t> bytes(g_pGlobalDeclarations, g_pGlobalDeclarations + globdecl);
    IBuffer out(4096, eBuffer_Format_Grow, 1);
    if (g_pGlobal->m_qfvarsMap != nullptr) {
        g_pGlobal->m_qfvarsMap->ForEach([&out](int slot, RValue* value) {
            WriteSavedInt(&out, slot);
            value->Serialise(&out);
        });
    }
    bytes.insert(bytes.end(), out.m_pData, out.m_pData + out.m_UsedSize);
    return bytes;
}

void MakeGlobals()
{
    fuzz::MakeGlobalRoot();
    g_pScopeHead = g_pGlobal;
    Variable_Global_Init();
    Variable_Global_Declare(100002);
    RValue v;
    SetReal(&v, 1.5);
    Variable_Global_SetVar(100000, ARRAY_INDEX_NO_INDEX, &v);
    SetUndefined(&v);
    QFCreateString(&v, "kept");
    Variable_Global_SetVar(100001, ARRAY_INDEX_NO_INDEX, &v);
    FREE_RValue(&v);
}

void DropGlobals()
{
    g_pScopeHead = nullptr;
    fuzz::FreeEveryObject();
    g_pGlobal = nullptr;
    g_pGCObjectContainer = nullptr;
}

}  // namespace

// Every input meets the same globals, so their record is taken once.
static std::vector<uint8_t> g_before;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    fuzz::QuietRuntime();
    fuzz::MakeNameTables();
    g_nGlobalVariables = kGlobals;
    MakeGlobals();
    g_before = Globals();
    DropGlobals();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24)) return 0;
    MakeGlobals();
    {
        fuzz::MemoryBudget budget(size);
        std::vector<uint8_t> bytes(data, data + size);
        uint8_t none = 0;
        IBuffer in(bytes.empty() ? &none : bytes.data(), int(bytes.size()), eBuffer_Format_Fixed, 1, false);
        fuzz::ErrorMark mark;
        const bool restoreObjects = size > 0 && (data[size - 1] & 1) != 0;
        if (!Variable_Global_DeSerialise(&in, restoreObjects)) {
            fuzz::Check(mark.Reported(), "refused globals are reported");
            fuzz::Check(Globals() == g_before, "refused globals leave the globals as they were");
        }
    }
    DropGlobals();
    return 0;
}
