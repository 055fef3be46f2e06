// Layer effects: making effect instances of the described types, giving room layers
// their effects at game start, the per-step and room-start/room-end calls, and the
// pool of same-sized temporary surfaces that filters borrow.
//
// The descriptions themselves are effect_defs.h; effect instances and the filter host
// are effect_instance.h.
#pragma once

#include <cstdint>

struct RValue;
class CRoom;
class CLayer;
class EffectInfo;
class EffectInstance;
class QFObjectBase;

class EffectsManager {
public:
    static void Init();                           // game start: the script instance, every room's layers
    static void Clean();                          // game end: effects off the rooms, surfaces freed

    // The description by name: the table's, else from the global "<name>_info" text,
    // else made up from the name ("effect_..." and "_effect_..." script effects, the
    // rest filters). Never null.
    static EffectInfo* GetEffectInfo(const char* name);
    static void AddEffectInfo(const char* name, const char* json);
    // A new instance of the effect type with its defaults; null when its shader or
    // constructor script is missing or the type is neither.
    static EffectInstance* CreateNewEffectInstance(const char* name);

    static void SetupEffectInfo();
    static void SetupLayerEffect(CRoom* room, CLayer* layer);
    static void SetupRoomEffects(CRoom* room);    // null: the current room
    static void CleanLayerEffect(CRoom* room, CLayer* layer);
    static void CleanRoomEffects(CRoom* room);
    static void ClearEffectsFromRooms();

    static void StepEffectsForRoom(CRoom* room);  // null: the current room
    static void ExecuteEffectEventsForRoom(const char* method, CRoom* room, bool visibleOnly);

    // A struct value whose object is an effect instance.
    static bool IsRValueAnEffect(const RValue* value);
    static QFObjectBase* GetEffectFromRValue(const RValue* value);   // its effect object, or null

    static int32_t AcquireTempSurface(int width, int height);
    static void ReleaseTempSurface(int32_t surface);
    static void CleanupOldTempSurfaces();
    static int32_t FrameCounter();
    static int32_t TempSurfaceCount();            // records in the pool
};

// Calls the object's member of that name when it holds a script function; the result
// is dropped.
void CallObjectFunc(QFObjectBase* obj, const char* name, int argc, RValue* args);

// An effect object's members, for the drawers that read effect settings. A null object
// lacks every member; found, when given, tells whether the member is there.
RValue* GetObjectVar(QFObjectBase* obj, const char* name, bool* found);
// out := the member's value (copied) when the object has it, else undefined.
void GetObjectVar(RValue& out, QFObjectBase* obj, const char* name);
int32_t GetObjectInt(QFObjectBase* obj, const char* name, int32_t fallback, bool* found);
float GetObjectFloat(QFObjectBase* obj, const char* name, float fallback, bool* found);
// The member as text; null when the object lacks it (the fallback is not given back).
const char* GetObjectString(QFObjectBase* obj, const char* name, const char* fallback, bool* found);
// The member's array when it holds one, else null.
struct RefDynamicArrayOfRValue;
RefDynamicArrayOfRValue* GetObjectArray(QFObjectBase* obj, const char* name, bool* found);
