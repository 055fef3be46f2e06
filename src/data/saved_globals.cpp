// The saved-globals record of a saved game: the global count, the declarations table,
// then the global struct's variables by slot id. Relies on the saved variables' reader
// (saved_variables.h) and the global variables' reads and writes (script/variable_main.h).
#include "data/saved_globals.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/code_variable.h"
#include "core/gc_containers.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "data/saved_variables.h"
#include "script/code_error.h"
#include "script/variable_main.h"

namespace {

// A saved-globals record read in full before anything is changed.
struct SavedGlobals {
    std::vector<uint8_t> declarations;
    int32_t held = 0;                             // variables the record says the struct held
    SavedVariableList values;
};

// Reads what follows the global count. On bad data returns false with the reason in why.
bool ReadSavedGlobals(IBuffer* buffer, SavedGlobals* saved, char* why, size_t whySize)
{
    int32_t n = 0;
    if (!ReadSavedInt(buffer, &n)) {
        std::snprintf(why, whySize, "no declaration count");
        return false;
    }
    // Every number takes at least 4 bytes.
    if (n < 0 || int64_t(n) * 4 > BytesLeft(buffer)) {
        std::snprintf(why, whySize, "%d declarations in %lld bytes", n, static_cast<long long>(BytesLeft(buffer)));
        return false;
    }
    saved->declarations.resize(size_t(n));
    for (int32_t k = 0; k < n; ++k) {
        RValue v;
        if (buffer->Read(eBuffer_S32, &v) != 0) {
            std::snprintf(why, whySize, "declaration %d missing", k);
            return false;
        }
        saved->declarations[size_t(k)] = QFGetBool(&v, 0) ? 1 : 0;
    }

    int32_t m = 0;
    if (!ReadSavedInt(buffer, &m)) {
        std::snprintf(why, whySize, "no variable count");
        return false;
    }
    saved->held = m;
    return ReadSavedVariables(buffer, m, &saved->values, why, whySize);
}

// The variable holding the global-object container is the collector's link to
// everything it keeps alive: a saved object (read back without its object)
// must never replace it.
bool HoldsObjectContainer(const RValue* variable)
{
    return g_pGCObjectContainer != nullptr && variable->Kind() == VALUE_OBJECT &&
           variable->pObj == static_cast<QFObjectBase*>(g_pGCObjectContainer);
}

}  // namespace

void Variable_Global_Serialise(IBuffer* buffer)
{
    WriteSavedInt(buffer, g_nGlobalVariables);
    WriteSavedInt(buffer, globdecl);
    for (int32_t k = 0; k < globdecl; ++k) WriteSavedInt(buffer, g_pGlobalDeclarations[k]);

    // The slots first: a read may run a property getter that adds variables.
    std::vector<int32_t> slots;
    if (g_pGlobal != nullptr && g_pGlobal->m_qfvarsMap != nullptr) {
        slots.reserve(size_t(g_pGlobal->m_qfvarsMap->m_numUsed));
        g_pGlobal->m_qfvarsMap->ForEach([&slots](int slot, RValue*) { slots.push_back(slot); });
    }
    WriteSavedInt(buffer, int32_t(slots.size()));
    for (int32_t slot : slots) {
        RValue value;
        SetUndefined(&value);
        Variable_Global_GetVar(slot, ARRAY_INDEX_NO_INDEX, &value, false, false);
        WriteSavedInt(buffer, slot);
        value.Serialise(buffer);
        FREE_RValue(&value);
    }
}

bool Variable_Global_DeSerialise(IBuffer* buffer, bool restoreObjects)
{
    int32_t globals = 0;
    if (!ReadSavedInt(buffer, &globals)) {
        QFError("Save game format has changed: no global variable count");
        return false;
    }
    if (globals != g_nGlobalVariables) {
        QFError("Save game format has changed");
        return false;
    }

    char why[128];
    bool ok = false;
    int32_t heldBefore = 0;
    int32_t heldInRecord = 0;
    {
        SavedGlobals saved;
        ok = ReadSavedGlobals(buffer, &saved, why, sizeof(why));
        uint8_t* table = nullptr;                 // the new declarations, made before anything changes
        if (ok) {
            if (!saved.declarations.empty()) {
                table = static_cast<uint8_t*>(MemoryManager::Alloc(saved.declarations.size(), __FILE__, __LINE__, false));
                if (table == nullptr) {
                    std::snprintf(why, sizeof(why), "no memory for %zu declarations", saved.declarations.size());
                    ok = false;
                }
            }
        }
        if (ok) {
            if (table != nullptr) std::memcpy(table, saved.declarations.data(), saved.declarations.size());
            Variable_Global_ReplaceDeclarations(table, int32_t(saved.declarations.size()));

            heldInRecord = saved.held;
            if (g_pGlobal != nullptr && g_pGlobal->m_qfvarsMap != nullptr) heldBefore = g_pGlobal->m_qfvarsMap->m_numUsed;
            if (g_pGlobal != nullptr && g_pGlobal->m_nvars != 0) {
                for (SavedVariable& g : saved.values.items) {
                    const uint32_t kind = g.value.Kind();
                    if (!restoreObjects && (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR)) continue;
                    // The record holds no object, so every struct, method or accessor
                    // reads back as one with none: written over a live global, it would
                    // lose that global's struct and leave a value no script can use.
                    if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && g.value.pObj == nullptr) continue;
                    if (HoldsObjectContainer(g_pGlobal->InternalGetQFVar(g.slot))) continue;
                    Variable_Global_SetVar(g.slot, ARRAY_INDEX_NO_INDEX, &g.value);
                }
            }
        }
    }
    // Reported once the temporaries are gone and the values are in place.
    if (!ok) {
        QFError("Save game format has changed: %s", why);
        return false;
    }
    if (heldInRecord != heldBefore) QFError("Save game format has changed");
    return true;
}

bool Variable_Global_CheckSerialised(IBuffer* buffer, char* why, size_t whySize)
{
    int32_t globals = 0;
    if (!ReadSavedInt(buffer, &globals)) {
        std::snprintf(why, whySize, "no global variable count");
        return false;
    }
    if (globals != g_nGlobalVariables) {
        std::snprintf(why, whySize, "%d global variables where the game has %d", globals, g_nGlobalVariables);
        return false;
    }
    SavedGlobals saved;
    return ReadSavedGlobals(buffer, &saved, why, whySize);
}
