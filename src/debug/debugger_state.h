// The runtime-state records of the debugger's replies: single values, variable lists,
// instance records, data-structure contents and pokes, arrays, buffers, textures, and
// the running and paused state blocks. One handler per data command.
//
// Handles (u64) the debugger sends back name arrays and structs that an earlier reply
// reported; a handle is used only while it is one the link reported and its object is
// still alive, and any other answers "not found".
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class DbgReader;
class DbgWriter;
class QFObjectBase;
class CInstance;

// One value: its kind word, then its payload by kind.
void WriteRValueToBuffer(DbgWriter& reply, const RValue* value);
// An instance id, or 0xFFFFFFFF and an object value (or the bare unset kind).
void WriteInstanceID(DbgWriter& reply, QFObjectBase* object);
// Variable lists; each is a u32 count then its entries.
void GetLocalVariables(DbgWriter& reply, QFObjectBase* locals, bool wanted);
void GetInstanceVariables(DbgWriter& reply, QFObjectBase* object, bool wanted);
void GetGlobalVariables(DbgWriter& reply, bool wanted);
void GetObjectBaseVariables(DbgWriter& reply, QFObjectBase* object, bool wanted);
// The built-in variables of an instance, then its instance variables.
void WriteInstanceBuiltInVariables(DbgWriter& reply, CInstance* instance);

// The data commands: each reads its request fields and writes its reply fields.
void Debug_CmdInstances(DbgWriter& reply, DbgReader& request);        // 7
void Debug_CmdStructInstances(DbgWriter& reply, DbgReader& request);  // 8
void Debug_CmdUpdate(DbgWriter& reply, DbgReader& request);           // 11
void Debug_CmdArrays(DbgWriter& reply, DbgReader& request);           // 12
void Debug_CmdDataStructures(DbgWriter& reply, DbgReader& request);   // 13
void Debug_CmdBuffers(DbgWriter& reply, DbgReader& request, const uint8_t* packet);  // 16
void Debug_CmdPoke(DbgWriter& reply, DbgReader& request);             // 17
void Debug_CmdTextures(DbgWriter& reply, DbgReader& request);         // 18
void Debug_CmdFlexNodes(DbgWriter& reply, DbgReader& request);        // 22

// Forgets every reported handle (a new session, or a restart).
void Debug_ForgetHandles();

// The surface list: texture ids in use, then surface and colour texture pairs.
void Debug_WriteSurfaceIds(DbgWriter& reply, bool wanted);

struct VMExec;

// The same records under the interpreter module's names.
namespace VM {
void WriteRValueToBuffer(DbgWriter& reply, const RValue* value);
void WriteInstanceID(DbgWriter& reply, QFObjectBase* object);
void GetLocalVariables(DbgWriter& reply, QFObjectBase* object, bool wanted);
void GetInstanceVariables(DbgWriter& reply, QFObjectBase* object, bool wanted);
void GetGlobalVariables(DbgWriter& reply, bool wanted);
void GetObjectBaseVariables(DbgWriter& reply, QFObjectBase* object, bool wanted);
void WriteInstanceBuiltInVariables(DbgWriter& reply, CInstance* instance);
void GetStructureCounts(DbgWriter& reply);
void GetAllInstanceIDs(DbgWriter& reply, bool wanted);
void WriteRenderStates(DbgWriter& reply, bool wanted);
void WriteCallStack(DbgWriter& reply, VMExec* exec, bool wanted);
void GetRuntimeStateRealtime(DbgWriter& reply, int32_t flags);
void GetRuntimeState(DbgWriter& reply, int32_t flags);
// The (size, n) pair of a structure's content; n items follow it.
void WriteDSSizeCount(DbgWriter& reply, int size, int start, int* n);
void GetDSList(DbgWriter& reply, int32_t id, int32_t start);
void GetDSMap(DbgWriter& reply, int32_t id, int32_t start);
void GetDSStack(DbgWriter& reply, int32_t id, int32_t start);
void GetDSQueue(DbgWriter& reply, int32_t id, int32_t start);
void GetDSPriority(DbgWriter& reply, int32_t id, int32_t start);
void GetDSGrid(DbgWriter& reply, int32_t id, int32_t start);
// 1 when the stored item was replaced, 0 when the structure or position does not exist.
uint32_t PokeDSList(int32_t id, int32_t index, const RValue* value);
uint32_t PokeDSMap(int32_t id, int32_t index, const RValue* value);
uint32_t PokeDSStack(int32_t id, int32_t index, const RValue* value);
uint32_t PokeDSQueue(int32_t id, int32_t index, const RValue* value);
uint32_t PokeDSPriority(int32_t id, int32_t index, const RValue* value);
uint32_t PokeDSGrid(int32_t id, int32_t column, int32_t row, const RValue* value);
}  // namespace VM
