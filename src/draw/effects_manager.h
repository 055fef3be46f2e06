// Layer effects: making effect instances of the described types, giving room layers
// their effects at game start, the per-step and room-start/room-end calls, and the
// pool of same-sized temporary surfaces that filters borrow.
//
// The descriptions themselves are effect_defs.h; effect instances and the filter host
// are effect_instance.h.
#pragma once

#include <cstdint>
#include <vector>

struct RValue;
class CRoom;
class CLayer;
class CInstance;
class EffectInfo;
class EffectInstance;
class QFObjectBase;

class EffectsManager {
public:
    void Init();                                  // game start: the script instance, every room's layers
    void Clean();                                 // game end: effects off the rooms, surfaces freed

    // The description by name: the table's, else from the global "<name>_info" text,
    // else made up from the name ("effect_..." and "_effect_..." script effects, the
    // rest filters). Never null.
    EffectInfo* GetEffectInfo(const char* name);
    void AddEffectInfo(const char* name, const char* json);
    // A new instance of the effect type with its defaults; null when its shader or
    // constructor script is missing or the type is neither. The flag is not used.
    EffectInstance* CreateNewEffectInstance(const char* name, bool unused = false);

    void SetupEffectInfo();
    void SetupLayerEffect(CRoom* room, CLayer* layer);
    void SetupRoomEffects(CRoom* room);           // null: the current room
    void CleanLayerEffect(CRoom* room, CLayer* layer);
    void CleanRoomEffects(CRoom* room);
    void ClearEffectsFromRooms();

    void StepEffectsForRoom(CRoom* room);         // null: the current room
    void ExecuteEffectEventsForRoom(const char* method, CRoom* room, bool visibleOnly);

    // A struct value whose object is an effect instance.
    bool IsRValueAnEffect(const RValue* value) const;
    QFObjectBase* GetEffectFromRValue(const RValue* value) const;   // its effect object, or null

    int32_t AcquireTempSurface(int width, int height);
    void ReleaseTempSurface(int32_t surface);
    void CleanupOldTempSurfaces();
    int32_t FrameCounter() const;
    int32_t TempSurfaceCount() const;             // records in the pool

private:
    struct TempSurface {
        int width, height;
        int32_t surface;
        int32_t lastRelease;                      // frame counter at release; -1 before the first
        bool inUse;
    };

    CInstance* m_pScriptInstance = nullptr;       // self of constructor scripts, in the global-object container
    int32_t m_frameCounter = 0;                   // one more on every StepEffectsForRoom
    std::vector<TempSurface> m_tempSurfaces;      // the pool, in acquisition order
    bool m_initialised = false;                   // Init has run since the last Clean
};

// The one manager; its descriptions outlive a game's end.
extern EffectsManager g_EffectsManager;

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
