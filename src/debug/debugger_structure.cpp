// The game-structure and debug-information packets.
#include "debug/debugger_structure.h"

#include <cstring>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/game_chunk.h"
#include "data/buffer.h"
#include "debug/debugger_link.h"
#include "debug/debugger_packets.h"
#include "runner/event_state.h"
#include "runner/game_file.h"
#include "runner/game_load.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/start_up.h"
#include "runner/timeline_main.h"
#include "script/code_entry.h"
#include "script/code_function.h"
#include "script/script_main.h"
#include "script/vm_buffer.h"
#include "ui/ui_layers.h"

// Builds the two large packets that describe a loaded game to the debugger: the structure packet,
// and the raw debug file. The structure packet is a run of tagged sections, each filled by one
// helper that walks a runtime table and appends to the same writer, so the section order is the
// wire format. Code is identified throughout by its index, usually with the address of its
// bytecode buffer, so those addresses hold only while the code stays loaded. One value passes
// between sections: the count of debug instance names used by the rooms is where the UI layers
// continue. The variable below also changes during a build, when the name section sets it.
int32_t g_DebugVarNamesInst_Max = 100000;

namespace {

constexpr uint32_t kPlatformId = 1;
constexpr int kEventTypes = 15;

// Gives 0 for a null entry or one without VM code, so callers can write the result without
// checking first.
uint64_t CodeAddress(const CCode* code)
{
    return code != nullptr && code->i_pVM != nullptr ? uint64_t(uintptr_t(code->i_pVM->m_pBuffer)) : 0;
}

void AddVMCodeBuffers(DbgWriter& out)
{
    uint32_t count = 0;
    // The count precedes the entries, so the list is walked twice and must not change between the
    // passes.
    for (CCode* c = g_pFirstCode; c != nullptr; c = c->m_pNext) ++count;
    out.U32(count);
    for (CCode* c = g_pFirstCode; c != nullptr; c = c->m_pNext) {
        out.U32(uint32_t(c->i_CodeIndex));
        out.String(c->i_pName);
    }
    dbg_csol->Output("%d code buffers added (%d)\n", int(count), int(out.Size()));
}

void TraverseObjects(DbgWriter& out)
{
    // Null slots are skipped, so the total is unknown until the walk ends. A zero holds its place
    // and is patched afterwards; the event counts below work the same way.
    const size_t countAt = out.Size();
    out.U32(0);
    uint32_t count = 0;
    for (int32_t index = 0; index < g_ObjectNumber && g_ObjectHash != nullptr; ++index) {
        CObjectTW* object = g_ObjectHash->FindObject(index);
        if (object == nullptr) continue;
        ++count;
        out.U32(uint32_t(object->m_ID));
        out.U32(object->m_Flags & (OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT | OBJECT_FLAG_MANAGED));
        out.U32(uint32_t(object->m_SpriteIndex));
        out.U32(uint32_t(object->m_MaskIndex));
        out.U32(uint32_t(object->m_Depth));
        out.U32(uint32_t(object->m_ParentIndex));
        out.String(object->m_pName);
        // Each object carries exactly kEventTypes event lists, empty ones included, so a reader
        // can tell the type from the list's position. The map is rescanned for each type, which
        // groups the events without sorting them.
        for (int type = 0; type < kEventTypes; ++type) {
            const size_t eventsAt = out.Size();
            out.U32(0);
            uint32_t events = 0;
            const auto& map = object->m_Events;
            for (int32_t i = 0; i < map.m_curSize; ++i) {
                const auto& e = map.m_elements[i];
                // The key holds the event type in its high 32 bits and the subtype in its low 32.
                // Key 0x0000000300000001 is taken only in the pass for type 3, and writes subtype
                // 1. A zero hash marks an empty slot.
                if (e.hash == 0 || int32_t(e.k >> 32) != type || e.v == nullptr || e.v->m_pCode == nullptr) continue;
                const CCode* code = e.v->m_pCode;
                out.U32(uint32_t(e.k & 0xFFFFFFFFu));
                out.U32(uint32_t(code->i_CodeIndex));
                out.U64(CodeAddress(code));
                out.String(code->i_pName);
                ++events;
            }
            out.Patch32(eventsAt, events);
        }
    }
    out.Patch32(countAt, count);
}

void AddScripts(DbgWriter& out)
{
    out.U32(uint32_t(Script_Main_number));
    for (int32_t i = 0; i < Script_Main_number; ++i) {
        const CScript* script = Script_Main_items != nullptr ? Script_Main_items[i] : nullptr;
        if (script == nullptr) {
            // Unused slots still get a record, so a record's position remains the script's index.
            // After 0xFFFFFFFF only a name follows, without the two addresses.
            out.U32(0xFFFFFFFFu);
            out.String("<unused>");
            continue;
        }
        const CCode* code = script->s_code;
        if (code == nullptr || code->i_pVM == nullptr) {
            out.U32(0xFFFFFFFFu);
            out.String(script->s_name);
            continue;
        }
        // Clearing the top bit keeps a real record from matching the 0xFFFFFFFF marker: an index
        // of -1 goes out as 0x7FFFFFFF, and the reader still expects both addresses.
        out.U32(uint32_t(code->i_CodeIndex) & 0x7FFFFFFFu);
        out.U64(CodeAddress(code));
        // The second address is the start plus i_compiled, widened through uint32_t so that it is
        // not sign-extended.
        out.U64(CodeAddress(code) + uint64_t(uint32_t(code->i_compiled)));
        out.String(script->s_name);
    }
}

void AddFunctionNames(DbgWriter& out)
{
    out.U32(uint32_t(the_numb));
    for (int32_t i = 0; i < the_numb; ++i) out.String(the_functions[i].f_name);
    const size_t countAt = out.Size();
    out.U32(0);
    uint32_t count = 0;
    const int32_t names = g_VarNamesInstance.m_count;
    for (int32_t i = 0; i < names; ++i) {
        const char* name = static_cast<const char*>(g_VarNamesInstance.m_items[i]);
        if (name == nullptr) continue;
        // Ids are the slot number plus 100000, and null slots leave gaps. With three slots and the
        // middle one null, ids 100000 and 100002 are sent, the count is 2 and
        // g_DebugVarNamesInst_Max becomes 100003, one past the last slot rather than the number
        // sent.
        out.S32(i + 100000);
        out.String(name);
        ++count;
    }
    out.Patch32(countAt, count);
    g_DebugVarNamesInst_Max = names + 100000;
}

int32_t ReadI32(const uint8_t* at)
{
    int32_t v;
    memcpy(&v, at, 4);
    return v;
}

// The debug file's name of the k-th placed instance with creation code, or null. Every
// offset is checked against the file.
const char* DebugInstanceName(int32_t k)
{
    if (g_pDebugInstNames == nullptr || k < 0 || k >= g_nDebugInstNames) return nullptr;
    uint32_t at;
    memcpy(&at, g_pDebugInstNames + k, 4);
    // The lookup takes two steps: the table entry is an offset to a word in the debug file, and
    // that word is the offset of the text. An entry of 0 means no name.
    const uint8_t* word = at != 0 ? DataRange(g_pDEBUGBaseAddress, g_nDEBUGSize, at, 4) : nullptr;
    if (word == nullptr) return nullptr;
    uint32_t text;
    memcpy(&text, word, 4);
    return DataString(g_pDEBUGBaseAddress, g_nDEBUGSize, text);
}

// Returns the debug-instance-name index reached.
int32_t AddCreationCode(DbgWriter& out)
{
    int32_t nameIndex = 0;
    const int32_t rooms = Room_Number();
    out.U32(uint32_t(rooms));
    for (int32_t i = 0; i < rooms; ++i) {
        CRoom* room = Room_Data(i);
        if (room == nullptr) {
            out.String("");
            // A missing room keeps its place in the list with an empty name, no creation code and
            // no instances.
            out.U32(0xFFFFFFFFu);
            out.U32(0);
            continue;
        }
        out.String(Room_Name(i));
        if (room->m_pCreationCode != nullptr) {
            // The address follows only when there is creation code; after 0xFFFFFFFF the instance
            // count comes next.
            out.U32(uint32_t(room->m_pCreationCode->i_CodeIndex));
            out.U64(CodeAddress(room->m_pCreationCode));
        } else {
            out.U32(0xFFFFFFFFu);
        }
        const size_t countAt = out.Size();
        out.U32(0);
        uint32_t count = 0;
        for (const uint8_t* record : room->m_storedInstances) {
            if (record == nullptr || ReadI32(record + 8) < 0) continue;
            const CCode* code = Code_GetEntry(ReadI32(record + 16));
            if (code == nullptr || code->i_CodeIndex == -1) continue;
            out.U32(uint32_t(code->i_CodeIndex));
            out.U64(CodeAddress(code));
            // The name index advances only for instances that are written, and runs on across
            // rooms instead of restarting. If the first room writes two instances, the second room
            // starts at name 2. Changing the filters above or the order of the walk would shift
            // every later name.
            out.String(DebugInstanceName(nameIndex++));
            out.U32(uint32_t(ReadI32(record + 8)));
            ++count;
        }
        out.Patch32(countAt, count);
    }
    return nameIndex;
}

void AddTimelineCode(DbgWriter& out)
{
    const int32_t count = TimeLine_Number();
    out.U32(uint32_t(count));
    for (int32_t i = 0; i < count; ++i) {
        CTimeLine* line = TimeLine_Exists(i) ? TimeLine_Data(i) : nullptr;
        if (line == nullptr) {
            // An unused timeline keeps its position too, with a moment count of 0.
            out.String("Unused");
            out.U32(0);
            continue;
        }
        out.String(TimeLine_Name(i));
        out.U32(uint32_t(line->GetCount()));
        for (int32_t m = 0; m < line->GetCount(); ++m) {
            CEvent* event = line->GetEvent(m);
            const CCode* code = event != nullptr ? event->m_pCode : nullptr;
            out.U32(uint32_t(line->GetStep(m)));
            out.U32(code != nullptr ? uint32_t(code->i_CodeIndex) : 0xFFFFFFFFu);
            // Unlike the room records, the address is written even when there is no code, as 0
            // after 0xFFFFFFFF, so every moment has the same size.
            out.U64(CodeAddress(code));
        }
    }
}

}  // namespace

bool DebuggerNeedsGlobalName(int) { return true; }

// Appends the whole packet to the given writer without sending it. The rooms must come before the
// UI codes, which need the name index the rooms reached.
void Debug_BuildGameStructure(DbgWriter& out)
{
    StartReply(out, eDbg_GameStructure);
    out.U32(kDbgTagVersion);
    out.U32(kDbgStructureVersion);
    out.U32(kPlatformId);
    out.U32(kDbgTagCode);
    AddVMCodeBuffers(out);
    out.U32(kDbgTagObjects);
    TraverseObjects(out);
    out.U32(kDbgTagScripts);
    AddScripts(out);
    out.U32(kDbgTagNames);
    AddFunctionNames(out);
    out.U32(kDbgTagRooms);
    const int32_t namesUsed = AddCreationCode(out);
    out.U32(kDbgTagUICodes);
    // The UI layer code writes to an IBuffer rather than a DbgWriter, so its output is gathered in
    // a growing buffer first. Only the m_Tell bytes written are copied, not the full allocation.
    IBuffer uiCodes(64, eBuffer_Format_Grow, 1);
    UILayers_WriteInstCreationCodeDebugData(&uiCodes, namesUsed);
    out.Raw(uiCodes.m_pData, size_t(uiCodes.m_Tell));
    out.U32(kDbgTagTimeLines);
    AddTimelineCode(out);
}

void Debug_SendGameStructure(DbgSocket* connection)
{
    DbgWriter out;
    Debug_BuildGameStructure(out);
    SendReply(connection, out);
}

// Writes its own two header words instead of calling StartReply, then the debug file's bytes
// unchanged. With no file loaded a single zero word takes their place, so a reply is still sent.
void Debug_SendQFDebug(DbgSocket* connection)
{
    DbgWriter out;
    out.U32(kDbgMagic);
    out.U32(0);
    if (g_pDebugFile != nullptr && g_DebugFileSize > 0) out.Raw(g_pDebugFile, size_t(g_DebugFileSize));
    else out.U32(0);
    dbg_csol->Output("Debug_SendQFDebug: packet size %d\n", int(out.Size()));
    SendReply(connection, out);
}
