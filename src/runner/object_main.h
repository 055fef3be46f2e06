// The runner's side of object types and the object table (core/object_type.h): the
// OBJT chunk loader with parent linking, event inheritance and collision expansion,
// the table's lookups and internal objects, and the building of the per-event object
// lists and the colliding-pair set.
#pragma once

#include <cstdint>
#include <vector>

#include "core/object_type.h"
#include "core/run_state.h"


// Loads every object of the OBJT chunk, links parents (refusing a cyclic chain), copies
// inherited events down, expands collision events and adds the internal object. False
// (reported, naming the chunk and the object) for a damaged chunk; the table is then
// left empty.
bool Object_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool Object_Prepare();
int32_t Object_Find(const char* name);            // first in table order; -1
// Appends every type but the internal ones ("__QFInternalObject__..."), in table order.
void Object_List(std::vector<int32_t>& indices);
void Object_Delete(int32_t index);

void Create_Object_Lists();
void CreateList(int32_t type, int32_t limit);
void CreateColPairs();
void FINALIZE_Object_Lists();
void Object_Init();                               // an empty table (an old one is finalised)
int32_t Object_Add();                             // new type "__QFInternalObject__<n>" at index g_ObjectNumber; makes the table when missing
int32_t CreateDummyObject();                      // Object_Add, its index kept in g_DummyObjectIndex
void Object_ClearAllInstanceInfo();               // empties every type's instance lists
// Deletes every type and the table; live instances forget their types.
void FINALIZE_Object_Main();
