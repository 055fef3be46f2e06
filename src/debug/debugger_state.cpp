// The runtime-state records of the debugger's replies.
//
// Handles: every array and struct a reply reports is remembered with the collector slot
// of its object; a handle sent back is used only when it was reported and that slot
// still holds the same object, so a stale or invented handle answers "not found"
// instead of being followed.
//
#include "debug/debugger_state.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "data/ds_tables.h"
#include "debug/debugger_link.h"
#include "debug/debugger_packets.h"
#include "debug/debugger_session.h"
#include "debug/debugger_structure.h"
#include "draw/draw_state.h"
#include "draw/surfaces.h"
#include "gfx/gl_device.h"
#include "gfx/pixel_readback.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "runner/room_main.h"
#include "script/code_error.h"
#include "script/script_exception.h"
#include "script/variable_access.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"
#include "script/vm_exec.h"
#include "ui/flex_panel_nodes.h"

using namespace Function_Data_Structures;

namespace {

// Takes the place of a size, an argument count or an instance number, depending on the writer, so
// a reader has to test for it before reading on as if the field held a plain number.
constexpr uint32_t kNotFound = 0xFFFFFFFFu;
// A structure asked for without a start is sent whole up to this size and with no items above it:
// 50 items all go out, 51 send just the size, and the items then have to be asked for window by
// window.
constexpr int kMaxItems = 50;                     // items of a structure sent at once
// Counted in cells, not columns: a 20 by 20 grid (400) is sent whole, while a 21 by 20 grid (420)
// sends its dimensions and no cells until a single column is asked for.
constexpr int kMaxGridCells = 400;                // cells of a whole grid sent at once

// ---------------------------------------------------------------- handles

std::unordered_map<uint64_t, int32_t> s_reported; // handle -> collector slot of its object

// Records which collector slot vouches for a handle. For an array the owner is a different object
// from the one the handle names, so the two are passed separately.
void Remember(uint64_t handle, const QFObjectBase* owner)
{
    // A zero handle is never stored, which lets the lookups treat a null object as a mismatch. An
    // address reported again after reuse overwrites its old slot, so the latest report counts.
    if (handle != 0 && owner != nullptr && owner->m_slot >= 0) s_reported[handle] = owner->m_slot;
}

// Gives the object now in a collector slot, or null when the slot is out of range or free. It may
// be a different object from the one remembered, so callers still compare addresses.
QFObjectBase* LiveSlot(int32_t slot)
{
    // The range tests come first because isUsed and m_slots are indexed with the slot, and the
    // table may have changed since the slot was remembered.
    if (slot < 0 || slot >= g_slotObjects.m_capacity || !g_slotObjects.isUsed(slot)) return nullptr;
    return g_slotObjects.m_slots[slot];
}

// Turns a handle back into a struct without dereferencing it: the number serves as a map key and
// is then compared with the address of the object found in the remembered slot.
QFObjectBase* StructOfHandle(uint64_t handle)
{
    const auto found = s_reported.find(handle);
    if (found == s_reported.end()) return nullptr;
    QFObjectBase* object = LiveSlot(found->second);
    // A freed slot gives a null object, which compares as 0 and so cannot match, because Remember
    // keeps no zero handle.
    return uint64_t(uintptr_t(object)) == handle ? object : nullptr;
}

// An array has no collector slot of its own here, so the lookup goes through its owner: the
// remembered slot has to hold a GCArrayThing whose m_Array is still the address that was reported.
RefDynamicArrayOfRValue* ArrayOfHandle(uint64_t handle)
{
    const auto found = s_reported.find(handle);
    if (found == s_reported.end()) return nullptr;
    QFObjectBase* owner = LiveSlot(found->second);
    // The kind is tested before the cast, since the slot may have been reused by an object of
    // another type whose memory has no m_Array.
    if (owner == nullptr || owner->m_kind != OBJECT_KIND_ARRAY) return nullptr;
    auto* holder = static_cast<GCArrayThing*>(owner);
    return uint64_t(uintptr_t(holder->m_Array)) == handle ? holder->m_Array : nullptr;
}

// ---------------------------------------------------------------- built-in variables

RValue BuiltIn(CInstance* instance, const char* name, int index = 0)
{
    // The value starts as undefined and stays so when the name is not a known built-in. The result
    // belongs to the caller, which has to release it with FREE_RValue, as RealVariable does.
    RValue v;
    SetUndefined(&v);
    const int id = Variable_BuiltIn_Find(name);
    if (id >= 0) Variable_GetBuiltIn_Direct(instance, id, index, &v);
    return v;
}

// Reads a built-in as a number for the fixed-layout fields. Kinds with no case here, such as
// strings and undefined, give 0, so an unknown name still fills its field and later fields keep
// their place.
double RealVariable(CInstance* instance, const char* name, int index = 0)
{
    RValue v = BuiltIn(instance, name, index);
    double d = 0;
    switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: d = v.val; break;
    case VALUE_INT32: d = double(v.v32); break;
    case VALUE_INT64: d = double(v.v64); break;
    // A reference carries its index in the low 32 bits. With v64 equal to 0x0000000500000007 the
    // result is 7, and low bits of 0xFFFFFFFF come out as -1 because of the signed cast.
    case VALUE_REF: d = double(int32_t(v.v64 & 0xFFFFFFFF)); break;
    default: break;
    }
    // Released after the number is taken out, since the built-in may have returned a string or
    // another counted value.
    FREE_RValue(&v);
    return d;
}

void F32(DbgWriter& out, CInstance* instance, const char* name) { out.F32(float(RealVariable(instance, name))); }
void U32(DbgWriter& out, CInstance* instance, const char* name, int index = 0)
{
    // The cast passes through int64 because converting a negative double straight to an unsigned
    // type is undefined. A value of -1.0 becomes -1 and then 0xFFFFFFFF on the wire.
    out.U32(uint32_t(int64_t(RealVariable(instance, name, index))));
}

// ---------------------------------------------------------------- data structures

// The (size, n) pair of a structure's content.
void WriteSizeCount(DbgWriter& out, int size, int start, int* n)
{
    // A negative start asks for everything or nothing, any other start for a window. With 60
    // items, start -1 gives n = 0, start 0 gives 50 and start 40 gives the last 20.
    if (start < 0) *n = size <= kMaxItems ? size : 0;
    else *n = size - start < kMaxItems ? size - start : kMaxItems;
    // The full size goes out even when n is smaller, so the reader can tell that there is more to
    // ask for.
    out.U32(uint32_t(size));
    out.U32(uint32_t(*n));
}

// Writes one structure's content by kind: 0 list, 1 map, 2 stack, 3 queue, 4 priority queue, 5
// grid. A case that finds its structure returns by itself; breaking out of the switch means the id
// was not found and leads to the marker at the end.
void WriteDS(DbgWriter& out, uint32_t kind, int32_t id, int32_t start)
{
    // The start is kept in its signed form as well, because its sign selects the mode while this
    // clamped copy is the index of the first item.
    const int first = start < 0 ? 0 : start;
    int n = 0;
    switch (kind) {
    case 0: {
        CDS_List* list = thelists.Get(id);
        if (list == nullptr) break;
        WriteSizeCount(out, list->Size(), start, &n);
        for (int i = 0; i < n; ++i) WriteRValueToBuffer(out, list->GetValue(first + i));
        return;
    }
    case 1: {
        CDS_Map* map = themaps.Get(id);
        if (map == nullptr) break;
        // Held until the case returns, so that the count just written and the chains walked below
        // describe the same state of the map.
        DS_AutoMutex hold;
        WriteSizeCount(out, map->m_pTable->m_Count, start, &n);
        int index = 0, written = 0;
        // A map has no order of its own, so a pair's index is its position in this walk over
        // buckets 0 to m_HashingMask inclusive. Poke counts pairs the same way; changing one walk
        // without the other would make an edit land on the wrong pair.
        for (int32_t b = 0; b <= map->m_pTable->m_HashingMask && written < n; ++b)
            for (auto* node = map->m_pTable->m_pHashingTable[b].m_pFirst; node != nullptr && written < n; node = node->m_pNext) {
                // With 120 pairs and start 50, n is 50: indexes 0 to 49 are stepped over, 50 to 99
                // are written, and the written test then ends both loops.
                if (index++ < first) continue;
                WriteRValueToBuffer(out, &node->m_pObj->k);
                WriteRValueToBuffer(out, &node->m_pObj->v);
                ++written;
            }
        return;
    }
    case 2: {
        CDS_Stack* stack = thestacks.Get(id);
        if (stack == nullptr) break;
        WriteSizeCount(out, stack->Size(), start, &n);
        // Index 0 is the top of the stack: with m_count 5 the first item sent is m_pItems[4] and
        // the last is m_pItems[0].
        for (int i = 0; i < n; ++i) WriteRValueToBuffer(out, &stack->m_pItems[stack->m_count - 1 - (first + i)]);
        return;
    }
    case 3: {
        CDS_Queue* queue = thequeues.Get(id);
        if (queue == nullptr) break;
        WriteSizeCount(out, queue->Size(), start, &n);
        // Items already taken from the queue lie before m_head, so index 0 is the next one to
        // leave.
        for (int i = 0; i < n; ++i) WriteRValueToBuffer(out, &queue->m_pItems[queue->m_head + first + i]);
        return;
    }
    case 4: {
        CDS_Priority* priority = theprio.Get(id);
        if (priority == nullptr) break;
        WriteSizeCount(out, priority->Size(), start, &n);
        for (int i = 0; i < n; ++i) {
            // Each entry is a tagged value followed by its priority as a bare f64, in storage
            // order, which need not be priority order.
            WriteRValueToBuffer(out, &priority->m_pValues[first + i]);
            const RValue* p = &priority->m_pPriorities[first + i];
            out.F64(p->Kind() == VALUE_REAL ? p->val : REAL_RValue(p));
        }
        return;
    }
    case 5: {
        CDS_Grid* grid = thegrids.Get(id);
        if (grid == nullptr) break;
        // A grid has its own header of width, height and number of columns sent, in place of the
        // size and count pair of the other kinds.
        out.U32(uint32_t(grid->m_width));
        out.U32(uint32_t(grid->m_height));
        int columns;
        if (start < 0) columns = grid->m_width * grid->m_height <= kMaxGridCells ? grid->m_width : 0;
        else columns = start < grid->m_width ? 1 : 0;   // a column past the width has no cells to send
        out.U32(uint32_t(columns));
        // Cells go out column by column: two columns of a grid 3 high are sent as (0,0), (0,1),
        // (0,2), (1,0), (1,1), (1,2). One requested column is therefore a contiguous run of height
        // values.
        for (int c = 0; c < columns; ++c)
            for (int row = 0; row < grid->m_height; ++row) WriteRValueToBuffer(out, grid->Cell(first + c, row));
        return;
    }
    default: return;
    }
    // Stands where the size or width would be, so a missing structure is told apart from an empty
    // one, which writes 0.
    out.U32(kNotFound);
}

// Replaces one stored item as a script's write would.
void Store(RValue* slot, const RValue* value, QFObjectBase* proxy)
{
    // The structure's proxy is the context owner while the copy is made and until the function
    // ends. The value must not be the slot itself, because the slot is released before it is read.
    ContextOwner owner(proxy);
    FREE_RValue(slot);
    COPY_RValue(slot, value);
}

// Returns 1 when the value was stored and 0 when the structure or position does not exist. Indexes
// mean what they mean in WriteDS, so a position taken from a reply can be sent back, as long as
// the structure has not changed in between.
uint32_t Poke(uint32_t kind, int32_t id, int32_t index, int32_t row, const RValue* value)
{
    // One test covers the index of every kind, as the cases check just the upper bound. The row
    // matters to grids alone and is checked there on both sides.
    if (index < 0) return 0;
    switch (kind) {
    case 0: {
        CDS_List* list = thelists.Get(id);
        if (list == nullptr || index >= list->Size()) return 0;
        Store(&list->m_pItems[index], value, reinterpret_cast<QFObjectBase*>(list->m_pProxy));
        return 1;
    }
    case 1: {
        CDS_Map* map = themaps.Get(id);
        if (map == nullptr) return 0;
        DS_AutoMutex hold;
        int i = 0;
        for (int32_t b = 0; b <= map->m_pTable->m_HashingMask; ++b)
            for (auto* node = map->m_pTable->m_pHashingTable[b].m_pFirst; node != nullptr; node = node->m_pNext)
                if (i++ == index) {
                    // The key is left as it is, so the node stays in the right bucket and just its
                    // value changes.
                    Store(&node->m_pObj->v, value, reinterpret_cast<QFObjectBase*>(map->m_pProxy));
                    return 1;
                }
        return 0;
    }
    case 2: {
        CDS_Stack* stack = thestacks.Get(id);
        if (stack == nullptr || index >= stack->Size()) return 0;
        // Mirrors the top-first order of the reply: with 5 items, index 1 writes m_pItems[3].
        Store(&stack->m_pItems[stack->m_count - 1 - index], value, reinterpret_cast<QFObjectBase*>(stack->m_pProxy));
        return 1;
    }
    case 3: {
        CDS_Queue* queue = thequeues.Get(id);
        if (queue == nullptr || index >= queue->Size()) return 0;
        Store(&queue->m_pItems[queue->m_head + index], value, reinterpret_cast<QFObjectBase*>(queue->m_pProxy));
        return 1;
    }
    case 4: {
        CDS_Priority* priority = theprio.Get(id);
        if (priority == nullptr || index >= priority->Size()) return 0;
        // The entry keeps its priority; m_pPriorities is not touched, so the queue's order does
        // not need repair.
        Store(&priority->m_pValues[index], value, reinterpret_cast<QFObjectBase*>(priority->m_pProxy));
        return 1;
    }
    case 5: {
        CDS_Grid* grid = thegrids.Get(id);
        if (grid == nullptr || index >= grid->m_width || row < 0 || row >= grid->m_height) return 0;
        Store(grid->Cell(index, row), value, reinterpret_cast<QFObjectBase*>(grid->m_pProxy));
        return 1;
    }
    default: return 0;
    }
}

void WriteStructureCounts(DbgWriter& out)
{
    // The order is list, stack, map, queue, priority, grid, which differs from the kind numbers of
    // WriteDS, where map is 1 and stack is 2.
    out.U32(uint32_t(thelists.m_count));
    out.U32(uint32_t(thestacks.m_count));
    out.U32(uint32_t(themaps.m_count));
    out.U32(uint32_t(thequeues.m_count));
    out.U32(uint32_t(theprio.m_count));
    out.U32(uint32_t(thegrids.m_count));
}

void GetAllInstanceIDs(DbgWriter& out, bool wanted)
{
    // The count is not known until the list has been walked, so its place is remembered, filled
    // with 0 and patched at the end. The early return leaves that 0 standing as an empty list.
    const size_t countAt = out.Size();
    out.U32(0);
    if (!wanted || Run_Room == nullptr) return;
    uint32_t count = 0;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
        out.U32(uint32_t(i->i_id));
        out.U32(uint32_t(i->i_objectindex));
        ++count;
    }
    out.Patch32(countAt, count);
}

// Writes the arguments of the current run, then one list of frames fed by two walks: first the
// calling runs, then the call frames saved on the value stack of each run. Both add to the same
// count.
void WriteCallStack(DbgWriter& out, VMExec* exec, bool wanted)
{
    if (!wanted) {
        // Takes the place of the argument count, so a stack that was not asked for differs from a
        // run without arguments, which writes 0.
        out.U32(kNotFound);
        return;
    }
    out.U32(uint32_t(exec != nullptr ? exec->argCount : 0));
    for (int32_t i = 0; exec != nullptr && i < exec->argCount; ++i) WriteRValueToBuffer(out, &exec->pArgs[i]);
    const size_t countAt = out.Size();
    out.U32(0);
    uint32_t frames = 0;
    // Starts at the caller because GetRuntimeState has already written the code, offset, self,
    // other and locals of the current run.
    for (VMExec* run = exec != nullptr ? exec->pCaller : nullptr; run != nullptr; run = run->pCaller) {
        out.U64(uint64_t(uintptr_t(run->pCode)));
        out.U32(uint32_t(run->prevoffs));
        WriteInstanceID(out, run->pSelf);
        WriteInstanceID(out, run->pOther);
        out.U32(uint32_t(run->argCount));
        for (int32_t i = 0; i < run->argCount; ++i) WriteRValueToBuffer(out, &run->pArgs[i]);
        GetLocalVariables(out, run->pLocals, true);
        ++frames;
    }
    // Saved call frames: the headers on each run's value stack, newest first. Distances
    // count from the stack's top; a header or argument outside the stack ends the walk.
    for (VMExec* run = exec; run != nullptr; run = run->pCaller) {
        if (run->pStack == nullptr) continue;
        const uint8_t* bottom = run->pStack;
        // One past the last byte of the stack. Saved distances are subtracted from here: with a
        // stackSize of 4096 and an argDistance of 256 the arguments begin 3840 bytes above the
        // bottom.
        const uint8_t* top = run->pStack + run->stackSize;
        const uint8_t* bp = run->pBP;
        for (int depth = 0; depth < 100; ++depth) {
            // The whole header has to fit inside the stack before any of its fields is read; the
            // marker test on the next step already dereferences it.
            if (bp == nullptr || bp < bottom || bp + sizeof(VMFrameHeader) > top) break;
            const auto* header = reinterpret_cast<const VMFrameHeader*>(bp);
            if (header->marker != VM_FRAME_MARKER || header->pBuffer == nullptr) break;
            out.U64(uint64_t(uintptr_t(header->pBuffer->m_pBuffer)));
            out.U32(uint32_t(header->offs));
            WriteInstanceID(out, header->pSelf);
            WriteInstanceID(out, header->pOther);
            const auto* args = reinterpret_cast<const RValue*>(top - header->argDistance);
            // Both ends of the argument array are checked. When they do not fit, the frame is
            // still written with an argument count of 0, which keeps the reply's layout intact.
            const bool argsInside = header->argCount >= 0 && reinterpret_cast<const uint8_t*>(args) >= bottom &&
                                    reinterpret_cast<const uint8_t*>(args + header->argCount) <= top;
            out.U32(argsInside ? uint32_t(header->argCount) : 0);
            for (int32_t i = 0; argsInside && i < header->argCount; ++i) WriteRValueToBuffer(out, &args[i]);
            GetLocalVariables(out, header->pLocals, true);
            ++frames;
            // A negative distance marks the oldest saved frame of this run; the outer loop then
            // goes on with the calling run.
            if (header->bpDistance < 0) break;
            const uint8_t* next = top - header->bpDistance;
            if (next <= bp) break;                // headers lie ever higher up the stack
            bp = next;
        }
    }
    out.Patch32(countAt, frames);
}

void WriteRenderStates(DbgWriter& out, bool wanted)
{
    if (!wanted) {
        // An unwanted block is this single 0, in the field that otherwise holds 40, and none of
        // the values below follow it.
        out.U32(0);
        return;
    }
    out.U32(40);
    // States go out by number with both ends included and no tags, so the order of the enumeration
    // is the order on the wire. Adding or moving an enumerator inside this range changes the
    // reply, while the 40 above stays fixed.
    for (uint32_t state = eRS_ZEnable; state <= eRS_BlendOpAlpha; ++state)
        out.U32(g_States.GetRenderState(eRenderState(state)));
    out.U32(Draw_Color);
    out.U32(Draw_Alpha);
    out.U32(0);
}

void WriteSurfaceIds(DbgWriter& out, bool wanted)
{
    if (!wanted) {
        out.U32(0);
        out.U32(0);
        return;
    }
    // Both counts stand ahead of both lists, so the two fields are reserved together and patched
    // after the walks. Unwanted lists write the same two fields as zeros.
    const size_t countsAt = out.Size();
    out.U32(0);
    out.U32(0);
    uint32_t textures = 0, surfaces = 0;
    for (int32_t t = 0; t < tex_numb; ++t)
        if (tex_textures[t] != nullptr && tex_textures[t]->inUse) {
            out.S32(t);
            ++textures;
        }
    Hash<RSurface>& table = SurfaceTable();
    for (int32_t b = 0; b <= table.m_HashingMask; ++b)
        for (auto* node = table.m_pHashingTable[b].m_pFirst; node != nullptr; node = node->m_pNext) {
            // A surface takes two words, its id and the texture behind it, while a texture above
            // takes one.
            out.S32(node->m_pObj->m_id);
            out.S32(node->m_pObj->m_texture);
            ++surfaces;
        }
    out.Patch32(countsAt, textures);
    // The second count lies 4 bytes after the first, the width of one u32.
    out.Patch32(countsAt + 4, surfaces);
}

// The short form for a running game: globals, structure counts and instance ids. It leaves the
// buffered console output and the error message alone, so they stay pending for a reply that does
// carry them.
void GetRuntimeStateRealtime(DbgWriter& out, int32_t flags)
{
    GetGlobalVariables(out, (flags & 8) != 0);
    WriteStructureCounts(out);
    GetAllInstanceIDs(out, (flags & 1) != 0);
}

// The flag bits select sections: 1 instance ids, 2 render states, 4 textures and surfaces, 8
// globals, 16 locals, 32 built-ins of self, 64 call stack. A value of 88 (64 + 16 + 8) asks for
// call stack, locals and globals. An unselected section still writes its placeholder, so the order
// of sections is fixed.
void GetRuntimeState(DbgWriter& out, int32_t flags)
{
    QuietErrors quiet;
    VMExec* exec = g_pCurrentExec;
    if (exec != nullptr) {
        out.U64(uint64_t(uintptr_t(exec->pCode)));
        out.U32(uint32_t(exec->prevoffs));
        WriteInstanceID(out, exec->pSelf);
        WriteInstanceID(out, exec->pOther);
        GetLocalVariables(out, exec->pLocals, (flags & 16) != 0);
        // Self may be a struct rather than an instance, so its kind is tested before the cast; a
        // struct, a null self or a cleared flag writes 0 and no built-ins.
        if ((flags & 32) != 0 && exec->pSelf != nullptr && exec->pSelf->m_kind == OBJECT_KIND_INSTANCE) {
            out.U32(1);
            WriteInstanceBuiltInVariables(out, static_cast<CInstance*>(exec->pSelf));
        } else {
            out.U32(0);
        }
        WriteCallStack(out, exec, (flags & 64) != 0);
    } else {
        // All ones in the place of the code address means that no script is running. Self, other,
        // locals, built-ins and call stack are then left out entirely, and the globals follow at
        // once.
        out.U64(~uint64_t(0));
    }
    GetGlobalVariables(out, (flags & 8) != 0);
    // This empties the output buffer, as the error message call at the end clears the message, so
    // text sent in this reply is not repeated in the next.
    Debug_WriteOutput(out);
    WriteStructureCounts(out);
    GetAllInstanceIDs(out, (flags & 1) != 0);
    WriteRenderStates(out, (flags & 2) != 0);
    WriteSurfaceIds(out, (flags & 4) != 0);
    Debug_WriteErrorMessage(out);
}

}  // namespace

// Runs on connecting as well as on disconnecting. Afterwards every earlier handle answers as not
// found until a new reply reports its object again.
void Debug_ForgetHandles() { s_reported.clear(); }

// ---------------------------------------------------------------- values

void WriteRValueToBuffer(DbgWriter& out, const RValue* value)
{
    // A null pointer is sent as the unset kind without a payload, so callers may pass the result
    // of a lookup without testing it.
    if (value == nullptr) {
        out.U32(VALUE_UNSET);
        return;
    }
    out.U32(value->kind);
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: out.F64(value->val); break;
    case VALUE_STRING: out.String(value->pRefString != nullptr ? value->pRefString->get() : nullptr); break;
    case VALUE_ARRAY:
        out.U64(uint64_t(uintptr_t(value->pArray)));
        // The slot kept is that of the array's owner, which is what ArrayOfHandle later checks. An
        // array without an owner is still shown, but its contents cannot be fetched by handle.
        if (value->pArray != nullptr) Remember(uint64_t(uintptr_t(value->pArray)), value->pArray->m_pOwner);
        break;
    case VALUE_PTR:
    case VALUE_INT64:
    // These go out as 8 raw bytes and are not remembered, so sending such a number back as a
    // handle finds nothing unless it was also reported as an array or object.
    case VALUE_REF: out.U64(uint64_t(value->v64)); break;
    case VALUE_OBJECT:
        out.U64(uint64_t(uintptr_t(value->pObj)));
        out.S32(value->pObj != nullptr ? value->pObj->m_kind : 0);
        // Needs no null test of its own: Remember ignores a null owner and a zero handle.
        Remember(uint64_t(uintptr_t(value->pObj)), value->pObj);
        break;
    case VALUE_INT32: out.S32(value->v32); break;
    // Any other kind, undefined among them, consists of the kind word alone, so the reader must
    // expect no payload after it.
    default: break;
    }
}

// An instance is one word, its id. Anything else is the marker followed by a tagged value laid out
// as WriteRValueToBuffer would write it, so the reader has to consume that value as well.
void WriteInstanceID(DbgWriter& out, QFObjectBase* object)
{
    if (object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE) {
        out.U32(uint32_t(static_cast<CInstance*>(object)->i_id));
        return;
    }
    out.U32(kNotFound);
    if (object == nullptr) {
        out.U32(VALUE_UNSET);
        return;
    }
    out.U32(VALUE_OBJECT);
    out.U64(uint64_t(uintptr_t(object)));
    out.S32(object->m_kind);
    // Remembered so that a struct shown as self or other can be opened through its handle, just
    // like one met inside a variable.
    Remember(uint64_t(uintptr_t(object)), object);
}

// ---------------------------------------------------------------- variable lists

void GetLocalVariables(DbgWriter& out, QFObjectBase* locals, bool wanted)
{
    const size_t countAt = out.Size();
    out.U32(0);
    if (locals == nullptr || locals->m_qfvarsMap == nullptr || !wanted) return;
    uint32_t count = 0;
    // Every slot in the map is sent, unset values included, and always by number. The lists of
    // instance and global variables below leave unset ones out.
    locals->m_qfvarsMap->ForEach([&](int32_t slot, RValue* v) {
        out.S32(slot);
        WriteRValueToBuffer(out, v);
        ++count;
    });
    out.Patch32(countAt, count);
}

void GetInstanceVariables(DbgWriter& out, QFObjectBase* object, bool wanted)
{
    const size_t countAt = out.Size();
    out.U32(0);
    if (object == nullptr || object->m_qfvarsMap == nullptr || !wanted) return;
    uint32_t count = 0;
    object->m_qfvarsMap->ForEach([&](int32_t slot, RValue* v) {
        // Skipped before anything is written or counted, so the patched count matches the entries
        // that follow.
        if (v == nullptr || v->Kind() == VALUE_UNSET) return;
        // Slots below the limit are sent as numbers; from the limit on, -1 announces that the name
        // follows as text. With a limit of 500, slot 499 is sent as 499 and slot 500 as -1 and its
        // name.
        if (slot < g_DebugVarNamesInst_Max) {
            out.S32(slot);
        } else {
            out.S32(-1);
            out.String(Code_Variable_Find_Name(0, slot));
        }
        WriteRValueToBuffer(out, v);
        ++count;
    });
    out.Patch32(countAt, count);
}

void GetGlobalVariables(DbgWriter& out, bool wanted)
{
    const size_t countAt = out.Size();
    out.U32(0);
    if (!wanted || g_pGlobal == nullptr || g_pGlobal->m_qfvarsMap == nullptr) return;
    uint32_t count = 0;
    g_pGlobal->m_qfvarsMap->ForEach([&](int32_t slot, RValue* v) {
        // Global variables begin at slot 100000, and smaller slots in the map are passed over.
        // Slot 100012 becomes index 12 in the table of names.
        if (slot < 100000 || v == nullptr || v->Kind() == VALUE_UNSET) return;
        // Objects that are script references or containers are left out of the list, as is an
        // object value with a null pointer, whose kind could not be read.
        if (v->Kind() == VALUE_OBJECT &&
            (v->pObj == nullptr || v->pObj->m_kind == OBJECT_KIND_SCRIPTREF || v->pObj->m_kind == OBJECT_KIND_CONTAINER))
            return;
        const int32_t index = slot - 100000;
        const char* name = index < g_VarNamesInstance.m_count ? static_cast<const char*>(g_VarNamesInstance.m_items[index]) : nullptr;
        // The limit is compared with the full slot, not with the reduced index. When the table
        // holds no name for the slot, the index is sent even above the limit, so -1 is never
        // written without a name after it.
        if (slot >= g_DebugVarNamesInst_Max && name != nullptr) {
            out.S32(-1);
            out.String(name);
        } else {
            out.S32(index);
        }
        WriteRValueToBuffer(out, v);
        ++count;
    });
    out.Patch32(countAt, count);
}

// Lists a struct's variables by name, its own first and then those of each prototype. A name
// present on several levels appears once per level, and each is read through the requested object,
// so a successful read shows the value a script would get.
void GetObjectBaseVariables(DbgWriter& out, QFObjectBase* object, bool wanted)
{
    const size_t countAt = out.Size();
    out.U32(0);
    if (object == nullptr || !wanted) return;
    uint32_t count = 0;
    int depth = 0;
    // Bounded: a damaged chain that came back on itself would hold the reply for ever.
    for (QFObjectBase* o = object; o != nullptr && depth < 64; o = o->m_pPrototype, ++depth) {
        // The shared instance prototype and method objects add no entries, but the walk goes on to
        // their prototypes and they count towards the 64 levels.
        if (o == g_pInstancePrototype || (o->m_class != nullptr && strcmp(o->m_class, "[[Method]]") == 0)) continue;
        if (o->m_qfvarsMap == nullptr) continue;
        // The slots first: a getter run below may add to the map it would walk.
        std::vector<int32_t> slots;
        o->m_qfvarsMap->ForEach([&](int32_t slot, RValue* v) {
            if (v != nullptr && v->Kind() != VALUE_UNSET) slots.push_back(slot);
        });
        for (const int32_t slot : slots) {
            out.String(Code_Variable_Find_Name(0, slot));
            // The value as a script reads it on the requested object: a getter's result
            // for an accessor. A getter that raises shows what is stored: its raise
            // would otherwise leave the reply half written and end the serving thread.
            RValue read;
            // Set before the read because the value is released below even when the read throws
            // before storing anything.
            SetUndefined(&read);
            bool got = false;
            try {
                got = Variable_GetValue_Direct(object, slot, ARRAY_INDEX_NO_INDEX, &read, false, false);
            } catch (const QFTWSException&) {
                got = false;
            }
            // The fallback looks in the map of the level being listed, not in the requested
            // object. The lookup can still fail, as a getter run for an earlier slot may have
            // removed this one.
            RValue* stored = got ? &read : o->m_qfvarsMap->Find(slot);
            if (stored != nullptr) {
                WriteRValueToBuffer(out, stored);
            } else {
                // The name has already been written, so some value has to follow it, or the reader
                // would take the next name for this one's value.
                RValue none;
                SetUndefined(&none);
                WriteRValueToBuffer(out, &none);
            }
            FREE_RValue(&read);
            ++count;
        }
    }
    out.Patch32(countAt, count);
}

// Writes a fixed sequence of fields without names or tags, so the reader goes by position alone.
// Adding, dropping or reordering a field shifts everything behind it.
void WriteInstanceBuiltInVariables(DbgWriter& out, CInstance* in)
{
    U32(out, in, "id");
    U32(out, in, "object_index");
    for (const char* name : {"x", "y", "direction", "friction", "gravity", "gravity_direction", "hspeed", "vspeed",
                             "speed", "xprevious", "yprevious"})
        F32(out, in, name);
    U32(out, in, "sprite_index");
    F32(out, in, "image_alpha");
    F32(out, in, "image_angle");
    U32(out, in, "image_blend");
    F32(out, in, "image_index");
    U32(out, in, "image_number");
    for (const char* name : {"image_speed", "image_xscale", "image_yscale"}) F32(out, in, name);
    for (int i = 0; i < 12; ++i) out.U32(uint32_t(in->GetTimer(i)));
    if (in->pPath != nullptr) {
        U32(out, in, "path_index");
        F32(out, in, "path_position");
        F32(out, in, "path_positionprevious");
        U32(out, in, "path_endaction");
        F32(out, in, "path_scale");
        F32(out, in, "path_speed");
        F32(out, in, "path_orientation");
    } else {
        // Without a path the same seven words are written with neutral values: no index, and a
        // scale of 1 rather than 0.
        out.U32(kNotFound);
        out.F32(0);
        out.F32(0);
        out.U32(0);
        out.F32(1);
        out.F32(0);
        out.F32(0);
    }
    F32(out, in, "xstart");
    F32(out, in, "ystart");
    U32(out, in, "persistent");
    F32(out, in, "depth");
    U32(out, in, "visible");
    out.S32(int32_t(RealVariable(in, "mask_index")));
    U32(out, in, "solid");
    for (const char* name : {"bbox_top", "bbox_bottom", "bbox_left", "bbox_right", "sprite_width", "sprite_height",
                             "sprite_xoffset", "sprite_yoffset"})
        F32(out, in, name);
    if (in->m_pPhysicsObject != nullptr) {
        U32(out, in, "phy_active");
        U32(out, in, "phy_fixed_rotation");
        for (const char* name : {"phy_angular_velocity", "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x",
                                 "phy_speed_y", "phy_position_x", "phy_position_y", "phy_rotation"})
            F32(out, in, name);
        U32(out, in, "phy_bullet");
        F32(out, in, "phy_com_x");
        F32(out, in, "phy_com_y");
        U32(out, in, "phy_dynamic");
        U32(out, in, "phy_kinematic");
        F32(out, in, "phy_inertia");
        F32(out, in, "phy_mass");
        U32(out, in, "phy_sleeping");
    } else {
        // Stands for the 18 words of the branch above: 2 flags, 8 floats and 8 more fields, 72
        // bytes in all. A physics field added there needs one more zero here.
        for (int i = 0; i < 18; ++i) out.U32(0);
    }
    U32(out, in, "timeline_index");
    U32(out, in, "timeline_running");
    F32(out, in, "timeline_speed");
    F32(out, in, "timeline_position");
    U32(out, in, "timeline_loop");
    // These two are sent as tagged values instead of plain numbers, so a reference keeps its kind
    // and all 64 bits.
    for (const char* name : {"layer", "sequence_instance"}) {
        RValue v = BuiltIn(in, name);
        WriteRValueToBuffer(out, &v);
        FREE_RValue(&v);
    }
    out.U32((in->m_Instflags & INSTFLAG_UI_SPACE_1) != 0 ? 1 : 0);
    U32(out, in, "collision_space");
    // The list of the instance's own variables has no fixed length and therefore comes last,
    // behind the fixed fields.
    GetInstanceVariables(out, in, true);
}

// ---------------------------------------------------------------- commands

void Debug_CmdInstances(DbgWriter& out, DbgReader& in)
{
    // Answers each id with the id itself, a found word of 0 or 1, and the variables when it is 1.
    const uint32_t n = in.U32();
    if (in.Failed()) return;
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t id = in.S32();
        // Also what bounds the loop: the count comes from the packet, and a huge one ends at the
        // first id that is not there.
        if (in.Failed()) return;
        out.U32(uint32_t(id));
        CInstance* instance = id >= 0 ? CInstance::Find(id) : nullptr;
        // An instance marked with INSTFLAG_MARKED is answered as missing even if it can still be
        // found. Negative ids are not looked up at all.
        if (instance == nullptr || (instance->m_Instflags & INSTFLAG_MARKED) != 0) {
            out.U32(0);
            continue;
        }
        out.U32(1);
        WriteInstanceBuiltInVariables(out, instance);
    }
}

void Debug_CmdStructInstances(DbgWriter& out, DbgReader& in)
{
    const uint32_t n = in.U32();
    if (in.Failed()) return;
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t handle = in.U64();
        if (in.Failed()) return;
        out.U64(handle);
        // The number from the packet is not used as a pointer; StructOfHandle gives back an object
        // it found itself, or null.
        QFObjectBase* object = handle != 0 ? StructOfHandle(handle) : nullptr;
        if (object == nullptr || object->m_kind < 0 || object->m_kind >= OBJECT_KIND_MAX) {
            out.U32(0);
            continue;
        }
        out.U32(1);
        GetObjectBaseVariables(out, object, true);
    }
}

void Debug_CmdUpdate(DbgWriter& out, DbgReader& in)
{
    const int32_t flags = in.S32();
    if (in.Failed()) return;
    const bool paused = Debug_IsPaused();
    // Tells the reader which of two layouts follows: the short one of a running game, or heap
    // figures and the full state of a paused one.
    out.U32(paused ? 1 : 0);
    if (!paused) {
        GetRuntimeStateRealtime(out, flags);
        return;
    }
    Debug_WriteHeapFigures(out);
    GetRuntimeState(out, flags);
}

void Debug_CmdArrays(DbgWriter& out, DbgReader& in)
{
    const uint32_t n = in.U32();
    if (in.Failed()) return;
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t handle = in.U64();
        // Each request carries a second word that is read and dropped. Without this read the next
        // handle would start 4 bytes too early.
        in.S32();
        if (in.Failed()) return;
        out.U64(handle);
        RefDynamicArrayOfRValue* array = ArrayOfHandle(handle);
        // An unknown handle and an array without storage both give 0, so the loop below does not
        // touch the array pointer.
        const uint32_t length = array != nullptr && array->m_Array != nullptr ? uint32_t(array->length) : 0;
        // The array is sent whole, so both length words agree: three elements give 3, 0, 3 and
        // then the three values.
        out.U32(length);
        out.U32(0);
        out.U32(length);
        for (uint32_t k = 0; k < length; ++k) WriteRValueToBuffer(out, &array->m_Array[k]);
    }
}

void Debug_CmdDataStructures(DbgWriter& out, DbgReader& in)
{
    const uint32_t n = in.U32();
    if (in.Failed()) return;
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t kind = in.U32();
        const int32_t id = in.S32();
        const int32_t start = in.S32();
        if (in.Failed()) return;
        out.U32(kind);
        out.U32(uint32_t(id));
        // The echoed start is the clamped one, so -1 is answered as 0, while WriteDS gets the
        // original, whose sign tells it to send the whole structure.
        out.U32(uint32_t(start < 0 ? 0 : start));
        WriteDS(out, kind, id, start);
    }
}

void Debug_CmdBuffers(DbgWriter& out, DbgReader& in, const uint8_t* packet)
{
    const int32_t n = in.S32();
    if (in.Failed()) return;
    out.U32(uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = in.S32();
        const uint32_t page = in.U32();
        if (in.Failed()) return;
        out.U32(uint32_t(id));
        IBuffer* buffer = GetIBuffer(id);
        // A buffer that GetIBuffer finds at the packet's own address is answered like an unknown
        // id, so a reply does not show the request that caused it.
        if (buffer == nullptr || (packet != nullptr && buffer == GetIBuffer(const_cast<uint8_t*>(packet)))) {
            out.U32(kNotFound);
            continue;
        }
        const uint32_t size = buffer->m_Size;
        // Computed in 64 bits because the page comes from the packet: page 4194304 times 1024 is 2
        // to the power of 32, which would wrap to 0 in 32 bits and show the first page.
        uint64_t offset = uint64_t(page) * 1024;
        // A page past the end falls back to the last one. With size 2500 and page 5, offset 5120
        // becomes 2499 & ~1023 = 2048, and count is 452. An empty buffer is handled apart, since
        // size - 1 would wrap.
        if (offset >= size) offset = size == 0 ? 0 : ((size - 1) & ~1023u);
        const uint32_t count = std::min<uint32_t>(size - uint32_t(offset), 1024);
        out.U32(size);
        out.U32(uint32_t(buffer->m_Type));
        out.U32(buffer->m_Alignment);
        out.U32(uint32_t(buffer->m_Tell));
        out.U32(uint32_t(offset));
        out.U32(count);
        out.Raw(buffer->m_pData + offset, count);
    }
}

void Debug_CmdPoke(DbgWriter& out, DbgReader& in)
{
    const uint32_t kind = in.U32();
    const int32_t id = in.S32();
    const int32_t index = in.S32();
    const int32_t row = in.S32();
    const uint32_t type = in.U32();
    RValue value;
    SetUndefined(&value);
    // The type decides how the rest of the packet is read: 1 means a string, anything else an f64
    // stored as a real.
    if (type == 1) {
        const std::string text = in.String();
        QFCreateString(&value, text.c_str());
    } else {
        value.kind = VALUE_REAL;
        value.val = in.F64();
    }
    // A packet that ended early changes nothing and gets no answer word, since some of the fields
    // read from it may be missing. All reads therefore come before the one call that writes.
    if (!in.Failed()) out.U32(Poke(kind, id, index, row, &value));
    FREE_RValue(&value);
}

void Debug_CmdTextures(DbgWriter& out, DbgReader& in)
{
    const int32_t n = in.S32();
    if (in.Failed()) return;
    out.U32(uint32_t(n));
    // Draws still waiting in the batch are submitted first, so that the pixels read back below
    // include them.
    if (g_GraphicsInitialised) Graphics::Flush();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = in.S32();
        const uint32_t isTexture = in.U32();
        if (in.Failed()) return;
        // A surface is resolved to its texture first; from here on both kinds share the checks,
        // and the original id is kept for the answer.
        int32_t textureId = isTexture != 0 ? id : GR_Surface_Get_Texture(id);
        RTexture* entry = g_GraphicsInitialised && textureId >= 0 ? GR_Texture_Get_NoLoad(textureId) : nullptr;
        Texture* texture = entry != nullptr ? entry->pTexture : nullptr;
        // A missing entry, one without a texture, an empty size or a format other than 6 is
        // answered with a single -1, in the place of the texture id.
        if (texture == nullptr || texture->format != 6 || texture->width <= 0 || texture->height <= 0) {
            out.S32(-1);
            continue;
        }
        const int w = texture->width, h = texture->height;
        unsigned char* pixels = isTexture != 0 ? Graphics::Texture_GrabRect(texture, 0, 0, w, h)
                                               : Graphics::Surface_GrabRect(texture, 0, 0, w, h);
        if (pixels == nullptr) {
            out.S32(-1);
            continue;
        }
        // The surface field holds -1 for a plain texture. The sizes count 4 bytes per pixel, so a
        // 64 by 32 image announces 8192 bytes and sends as many.
        out.S32(textureId);
        out.S32(isTexture != 0 ? -1 : id);
        out.U32(uint32_t(w));
        out.U32(uint32_t(h));
        out.U32(uint32_t(w * h * 4));
        out.Raw(pixels, size_t(w) * size_t(h) * 4);
        // The grabbed pixels belong to this function and come from the memory manager, so they are
        // released through it once copied into the reply.
        MemoryManager::Free(pixels);
    }
}

void Debug_CmdFlexNodes(DbgWriter& out, DbgReader& in)
{
    const uint32_t n = in.U32();
    if (in.Failed()) return;
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t id = in.U64();
        if (in.Failed()) return;
        out.U64(id);
        RValue node;
        SetUndefined(&node);
        // The id arrives as 64 bits but nodes are numbered with 32. An id such as 2147483648 is
        // not narrowed to another node's number; the value stays undefined and the answer is 0.
        if (id <= uint64_t(INT32_MAX)) FLEXPANEL_GetStructForNodeId(int32_t(id), &node);
        QFObjectBase* object = node.Kind() == VALUE_OBJECT ? node.pObj : nullptr;
        if (object == nullptr || object->m_kind < 0 || object->m_kind >= OBJECT_KIND_MAX) {
            out.U32(0);
        } else {
            out.U32(1);
            GetObjectBaseVariables(out, object, true);
        }
        // Released after the variables are written, as the object pointer used above is borrowed
        // from this value.
        FREE_RValue(&node);
    }
}

// ---------------------------------------------------------------- the interpreter module's names

void Debug_WriteSurfaceIds(DbgWriter& out, bool wanted) { WriteSurfaceIds(out, wanted); }

namespace VM {

// The leading :: is needed in these forwarders: inside VM the bare name would find the forwarder
// itself and recurse without end.
void WriteRValueToBuffer(DbgWriter& out, const RValue* value) { ::WriteRValueToBuffer(out, value); }
void WriteInstanceID(DbgWriter& out, QFObjectBase* object) { ::WriteInstanceID(out, object); }
void GetLocalVariables(DbgWriter& out, QFObjectBase* object, bool wanted) { ::GetLocalVariables(out, object, wanted); }
void GetInstanceVariables(DbgWriter& out, QFObjectBase* object, bool wanted) { ::GetInstanceVariables(out, object, wanted); }
void GetGlobalVariables(DbgWriter& out, bool wanted) { ::GetGlobalVariables(out, wanted); }
void GetObjectBaseVariables(DbgWriter& out, QFObjectBase* object, bool wanted)
{
    ::GetObjectBaseVariables(out, object, wanted);
}
void WriteInstanceBuiltInVariables(DbgWriter& out, CInstance* instance) { ::WriteInstanceBuiltInVariables(out, instance); }
void GetStructureCounts(DbgWriter& out) { WriteStructureCounts(out); }
void GetAllInstanceIDs(DbgWriter& out, bool wanted) { ::GetAllInstanceIDs(out, wanted); }
void WriteRenderStates(DbgWriter& out, bool wanted) { ::WriteRenderStates(out, wanted); }
void WriteCallStack(DbgWriter& out, VMExec* exec, bool wanted) { ::WriteCallStack(out, exec, wanted); }
void GetRuntimeStateRealtime(DbgWriter& out, int32_t flags) { ::GetRuntimeStateRealtime(out, flags); }
void GetRuntimeState(DbgWriter& out, int32_t flags) { ::GetRuntimeState(out, flags); }
void WriteDSSizeCount(DbgWriter& out, int size, int start, int* n) { WriteSizeCount(out, size, start, n); }
// The fixed second argument of this group is the kind number of WriteDS, and Poke below uses the
// same numbering, so the three have to change together.
void GetDSList(DbgWriter& out, int32_t id, int32_t start) { WriteDS(out, 0, id, start); }
void GetDSMap(DbgWriter& out, int32_t id, int32_t start) { WriteDS(out, 1, id, start); }
void GetDSStack(DbgWriter& out, int32_t id, int32_t start) { WriteDS(out, 2, id, start); }
void GetDSQueue(DbgWriter& out, int32_t id, int32_t start) { WriteDS(out, 3, id, start); }
void GetDSPriority(DbgWriter& out, int32_t id, int32_t start) { WriteDS(out, 4, id, start); }
void GetDSGrid(DbgWriter& out, int32_t id, int32_t start) { WriteDS(out, 5, id, start); }
// The row of 0 is a filler that Poke ignores for every kind but the grid.
uint32_t PokeDSList(int32_t id, int32_t index, const RValue* value) { return Poke(0, id, index, 0, value); }
uint32_t PokeDSMap(int32_t id, int32_t index, const RValue* value) { return Poke(1, id, index, 0, value); }
uint32_t PokeDSStack(int32_t id, int32_t index, const RValue* value) { return Poke(2, id, index, 0, value); }
uint32_t PokeDSQueue(int32_t id, int32_t index, const RValue* value) { return Poke(3, id, index, 0, value); }
uint32_t PokeDSPriority(int32_t id, int32_t index, const RValue* value) { return Poke(4, id, index, 0, value); }
// For a grid the column travels as the index, so column 2, row 5 reaches grid->Cell(2, 5).
uint32_t PokeDSGrid(int32_t id, int32_t column, int32_t row, const RValue* value) { return Poke(5, id, column, row, value); }

}  // namespace VM
