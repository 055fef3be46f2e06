// The room layer manager: a room's layers, and instances put on and taken off them.
//
// Not done yet: backgrounds, tilemaps, sprites and the other elements, depths and
// drawing, and the layers of the room data. Until rooms hold their own layers, the
// manager keeps each room's layers, added with AddLayer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CInstance;
class CRoom;

// CLayer::m_type values that make a user-interface layer.
enum : int32_t { LAYER_TYPE_UI = 2, LAYER_TYPE_UI_FLEX = 4 };

class CLayer {
public:
    int32_t m_id = -1;
    int32_t m_type = 0;                           // 2 and 4: user-interface layers
    uint8_t m_flags = 0;                          // bit 0: scripts no longer see the layer
    std::vector<CInstance*> m_instances;          // the instances on it, not owned
    float m_xoffset = 0.0f, m_yoffset = 0.0f;     // scroll position
    float m_hspeed = 0.0f, m_vspeed = 0.0f;       // scroll per step

    bool IsUILayer() const { return m_type == LAYER_TYPE_UI || m_type == LAYER_TYPE_UI_FLEX; }
};

class CLayerManager {
public:
    static CInstance* m_pScriptInstance;   // self of layer scripts; null when none

    // The room's layer with that id, or null (also for a null room).
    static CLayer* GetLayerFromID(CRoom* room, int32_t id);
    // Takes the instance off the room's layer that holds it; nothing when none does.
    static void RemoveInstance(CRoom* room, CInstance* instance);
    // Puts the instance on the layer (its layer id becomes the layer's).
    static void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance, int flag);

    // Gives the room a new layer with that id and type and returns it.
    static CLayer* AddLayer(CRoom* room, int32_t id, int32_t type);
    // The room's layers in list order (empty for a room without layers), valid until a
    // layer is added to or cleared from the room.
    static const std::vector<std::unique_ptr<CLayer>>& GetLayers(CRoom* room);
    // Deletes every layer of the room; instances keep their layer flag and id.
    static void ClearLayers(CRoom* room);
};
