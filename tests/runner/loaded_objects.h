// Object types for the runner's tests: an OBJT chunk written from a small table of
// objects and their events, loaded as the game's object table for a test's life.
#pragma once

#include <cstring>
#include <vector>

#include "core/game_chunk.h"
#include "runner/event_state.h"
#include "runner/game_header.h"
#include "runner/object_main.h"
#include "support/game_image.h"
#include "support/output_capture.h"

struct EventDef {
    int32_t type, number, code;                   // code -1: an event without code
};
struct ObjectDef {
    const char* name;
    int32_t parent;
    std::vector<EventDef> events;
    bool present = true;
    bool persistent = false;
};

inline uint32_t ImageWord(ImageWriter& w, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, w.At(at), 4);
    return v;
}

// An action list whose first action record names the code index.
inline uint32_t ActionList(ImageWriter& w, int32_t code)
{
    const uint32_t record = w.U32(0);
    for (int i = 1; i < 8; ++i) w.U32(0);
    w.I32(code);                                  // byte 32
    const uint32_t list = w.U32(1);
    w.U32(record);
    return list;
}

// An OBJT chunk of format version 14 (or 8: the shorter physics block); the chunk's
// offset in the image.
inline uint32_t ObjectChunk(ImageWriter& w, const std::vector<ObjectDef>& objects, int version = 14)
{
    std::vector<uint32_t> records;
    for (const ObjectDef& o : objects) {
        if (!o.present) {
            records.push_back(0);
            continue;
        }
        // Event lists per type first, so the record can point at them.
        std::vector<uint32_t> lists(MAX_EVENT_TYPE + 1);
        for (int32_t t = 0; t <= MAX_EVENT_TYPE; ++t) {
            std::vector<uint32_t> events;
            for (const EventDef& e : o.events) {
                if (e.type != t) continue;
                const uint32_t actions = ActionList(w, e.code);
                const uint32_t at = w.I32(e.number);
                w.U32(1);                         // the record's action list follows its number
                w.U32(ImageWord(w, actions + 4));
                events.push_back(at);
            }
            lists[size_t(t)] = w.U32(uint32_t(events.size()));
            for (uint32_t at : events) w.U32(at);
        }
        const uint32_t name = w.Text(o.name);
        const uint32_t record = w.U32(name);
        w.I32(-1);                                // sprite
        w.I32(1);                                 // visible
        w.I32(0);                                 // managed
        w.I32(0);                                 // solid
        w.I32(0);                                 // depth
        w.I32(o.persistent ? 1 : 0);
        w.I32(o.parent);
        w.I32(-1);                                // mask
        w.I32(0);                                 // 36 physics
        w.I32(0);
        w.I32(1);
        for (int i = 0; i < 5; ++i) w.U32(0);     // density .. angular damping
        w.I32(1);                                 // 68: one shape point
        if (version >= 9) {
            w.U32(0x3F000000);                    // friction 0.5
            w.I32(1);
            w.I32(0);
        }
        w.U32(0x40000000);                        // point (2, 3)
        w.U32(0x40400000);
        w.U32(MAX_EVENT_TYPE + 1);
        for (uint32_t at : lists) w.U32(at);
        records.push_back(record);
    }
    const uint32_t chunk = w.I32(int32_t(objects.size()));
    for (uint32_t at : records) w.U32(at);
    return chunk;
}

// Loads the objects of the chunk with the image as the game data; the table is
// emptied afterwards.
class LoadedObjects {
public:
    LoadedObjects(std::vector<ObjectDef> objects, int version = 14)
    {
        const uint32_t chunk = ObjectChunk(m_image, objects, version);
        m_chunk = chunk;
        m_wad = new WadScope(m_image);
        GameData_ClearError();
        const int32_t savedVersion = g_wadVersion;
        g_wadVersion = version;
        m_loaded = Object_Load(m_image.At(chunk), m_image.Size() - chunk, m_image.Data());
        g_wadVersion = savedVersion;
        m_error = GameData_LastError();
    }
    ~LoadedObjects()
    {
        FINALIZE_Object_Lists();
        Object_Init();
        delete m_wad;
    }
    bool Loaded() const { return m_loaded; }
    CObjectTW* Object(int32_t index) const { return g_ObjectHash->FindObject(index); }
    // The defining object of the entry (type, number) of object index; -1 when none.
    int32_t Owner(int32_t index, int32_t type, int32_t number) const
    {
        CEvent* e = Object(index)->GetEventRecursive(type, number);
        return e != nullptr ? e->m_OwnerObjectID : -1;
    }

private:
    OutputCapture m_capture;
    CodeStateScope m_code;
    ImageWriter m_image;
    WadScope* m_wad = nullptr;
    uint32_t m_chunk = 0;
    bool m_loaded = false;
    std::string m_error;
};
