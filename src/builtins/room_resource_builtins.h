// Room resource built-ins: rooms' stored settings, views and cameras read and changed,
// rooms added, duplicated and assigned, the instances stored for a room, and
// room_get_info's description of a room with its views, layers, elements, tiles and
// stored instances. The setters change the stored room, which takes effect when the
// room is next entered.
#pragma once

struct RValue;
class CInstance;

#define TW_ROOM_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
TW_ROOM_BUILTIN(F_RoomExists);
TW_ROOM_BUILTIN(F_RoomGetName);
TW_ROOM_BUILTIN(F_RoomGetInfo);
TW_ROOM_BUILTIN(F_RoomSetWidth);
TW_ROOM_BUILTIN(F_RoomSetHeight);
TW_ROOM_BUILTIN(F_RoomSetPersistent);
TW_ROOM_BUILTIN(F_RoomSetViewport);
TW_ROOM_BUILTIN(F_RoomGetViewport);
TW_ROOM_BUILTIN(F_RoomSetViewEnabled);
TW_ROOM_BUILTIN(F_RoomAdd);
TW_ROOM_BUILTIN(F_RoomDuplicate);
TW_ROOM_BUILTIN(F_RoomAssign);
TW_ROOM_BUILTIN(F_RoomInstanceAdd);
TW_ROOM_BUILTIN(F_RoomInstanceClear);
TW_ROOM_BUILTIN(F_RoomGetCamera);
TW_ROOM_BUILTIN(F_RoomSetCamera);
#undef TW_ROOM_BUILTIN
