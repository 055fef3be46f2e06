// The layer system's front door: the layer manager's pools and static state, and its
// operations over a room's layers and their elements — adding, ordering, depth changes
// and merges, removal, lookups, instances placed on the layer of their depth, UI
// layers and particle systems across room changes, rooms' layers built from the room data, run-time data,
// room copies and saved-game layer records.
//
// The model (CLayer, the element kinds) is core/layer_elements.h; tilemap drawing and
// CLayer::SetView / RestoreView are the tilemap files'.
#pragma once

#include <cstdint>
#include <vector>

#include "core/layer_elements.h"

class CInstance;
class CRoom;
class IBuffer;
struct QFRoomSequences;

class CLayerManager {
public:
    // ---- pools and state
    static ObjectPool<CLayer> m_LayerPool;
    static ObjectPool<CLayerBackgroundElement> m_BackgroundElementPool;
    static ObjectPool<CLayerInstanceElement> m_InstanceElementPool;
    static ObjectPool<CLayerOldTilemapElement> m_OldTilemapElementPool;
    static ObjectPool<CLayerSpriteElement> m_SpriteElementPool;
    static ObjectPool<CLayerTilemapElement> m_TilemapElementPool;
    static ObjectPool<CLayerParticleElement> m_ParticleElementPool;
    static ObjectPool<CLayerTileElement> m_TileElementPool;
    static ObjectPool<CLayerSequenceElement> m_SequenceElementPool;
    static ObjectPool<CLayerTextElement> m_TextElementPool;
    static ObjectPool<CTileSlab> m_TilePool;
    static int32_t m_CurrentElementID;            // next element id; only grows
    static int32_t m_CurrentLayerID;              // last layer id handed out at run time
    static int32_t m_LayerIDWatermark;            // highest layer id of the game data
    static int32_t m_nTargetRoom;                 // room the layer built-ins act on, -1 current
    static uint32_t m_TiledataMask;               // global tile-data mask
    static bool m_ForceDepth;
    static float m_ForcedDepth;
    static CInstance* m_pScriptInstance;          // self of layer scripts; null when none
    static bool m_bInitialised;
    // An instance's on-a-layer, on-a-UI-layer and on-a-GUI-pass-layer flags.
    static constexpr uint32_t kInstanceLayerFlags = 0x400 | 0x2000000 | 0x4000000;

    static void Init();
    static void Close();
    static void InitLayerFunctions();             // registers the layer built-ins

    static CLayerBackgroundElement* GetNewBackgroundElement();
    static CLayerInstanceElement* GetNewInstanceElement();
    static CLayerOldTilemapElement* GetNewOldTilemapElement();
    static CLayerSpriteElement* GetNewSpriteElement();
    static CLayerTilemapElement* GetNewTilemapElement();
    static CLayerParticleElement* GetNewParticleElement();
    static CLayerTileElement* GetNewTileElement();
    static CLayerSequenceElement* GetNewSequenceElement();
    static CLayerTextElement* GetNewTextElement();
    // ceil(count / 32) cleared slabs into list, in order; none for a count of 0 or less.
    static void GetTilesFromPool(LayerLinkedList<CTileSlab>& list, int32_t count);

    static void SetLayerIndexWatermark(int32_t id) { m_LayerIDWatermark = id; }
    static void SetForcedDepth(float depth);
    static void MarkElementForRemoval(CLayerElementBase* element);

    // ---- layers
    static CLayer* AddLayer(CRoom* room, int32_t depth, const char* name, int32_t kind = LAYER_TYPE_ROOM);
    static CLayer* AddDynamicLayer(CRoom* room, int32_t depth);
    static void InsertLayerIntoActiveList(CRoom* room, CLayer* layer);
    static void RenameLayer(CLayer* layer, const char* name);
    static void RemoveLayer(CRoom* room, int32_t id, bool unused = false);
    static void ChangeLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
    static void ChangeLayerDepth(CRoom* room, int32_t id, int32_t depth, bool merge);
    static CLayer* GetLayerFromID(CRoom* room, int32_t id);
    static CLayer* GetLayerFromName(CRoom* room, const char* name);
    static int32_t GetLayerDepth(CRoom* room, int32_t id);
    static CLayer* GetLayerWithDepth(CRoom* room, int32_t depth, bool dynamicOnly);
    static int32_t GetNumLayersInRoom(CRoom* room);
    static CLayer* GetNthLayerInRoom(CRoom* room, int32_t n);
    static CRoom* GetTargetRoomObj();

    // ---- elements
    static int32_t AddNewElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool buildRuntime);
    static void AddElementToLayer(CRoom* room, CLayer* layer, CLayerElementBase* element, bool append);
    static int32_t AddNewElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element, bool buildRuntime,
                                        bool dynamic);
    static void MoveElement(CRoom* room, CLayerElementBase* element, CLayer* target);
    static CLayerElementBase* GetElementFromID(CRoom* room, int32_t id, CLayer** layerOut = nullptr);
    static CLayerElementBase* GetElementFromID(CLayer* layer, int32_t id);
    static CLayerElementBase* GetElementFromName(CRoom* room, const char* name, CLayer** layerOut = nullptr);
    static CLayerElementBase* GetElementFromName(CLayer* layer, const char* name);
    static CLayerElementBase* GetFirstElementOfType(CLayer* layer, int32_t type);
    static void RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance,
                              bool fromDeletedSet);
    static void RemoveElement(CRoom* room, int32_t id, bool removeEmptyDynamicLayer, bool destroyInstance,
                              bool fromDeletedSet);
    static void RemoveElement(CRoom* room, CLayerElementBase* element, bool removeEmptyDynamicLayer,
                              bool destroyInstance, bool fromDeletedSet);

    // ---- instances
    // The layer depth an instance depth falls on: truncated, held inside int32, NaN as 0.
    static int32_t LayerDepthOf(float depth);
    static void AddInstance(CRoom* room, CInstance* instance);
    static void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance, int32_t order = 0);
    static void RemoveInstance(CRoom* room, CInstance* instance);
    static void RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
    static void RemoveStorageInstanceFromLayer(CRoom* room, CLayer* layer, int32_t instanceId);
    static void ChangeInstanceDepth(CRoom* room, CInstance* instance);
    static void UpdateInstanceActivation(CRoom* room, CInstance* instance);
    static void SortDeactivatedInstances(CLayer* layer);
    static void RemoveDisconnectedInstances(CRoom* room, CLayer* layer);
    static int32_t GetLayerIDForInstance(CRoom* room, int32_t instanceId);

    // ---- UI layers across room changes, and a room's end
    static void TransitionUILayers(CRoom* room);
    static void RestoreUILayers(CRoom* room);
    static void CleanRoomLayers(CRoom* room);

    // ---- rooms from the game data (layer_build.cpp)
    // Builds the room's layers from its layer block at `offset` in the game data of
    // `size` bytes at `base` (nothing for offset 0); false, with the reason in *why
    // and nothing added, when the block is damaged.
    static bool BuildRoomLayers(CRoom* room, const uint8_t* base, uint32_t size, uint32_t offset,
                                const char** why = nullptr);
    // The sequences of a room's legacy list as elements of a new "Sequence" layer at
    // depth 0; ids that name no sequence are left out. Nothing for an empty list.
    static void BuildRoomSequences(CRoom* room, const QFRoomSequences* list);
    static void BuildRoomLayerRuntimeData(CRoom* room);
    static void BuildElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element);
    static void CleanRoomLayerRuntimeData(CRoom* room);
    static void CleanElementRuntimeData(CRoom* room, CLayerElementBase* element);
    // One pair per element kind: build sets the element's run-time flag (an instance
    // that does not exist, or a sequence element without a sequence instance, leaves it
    // clear), clean clears it.
    static void BuildBackgroundElementRuntimeData(CRoom* room, CLayer* layer, CLayerBackgroundElement* element);
    static void BuildInstanceElementRuntimeData(CRoom* room, CLayer* layer, CLayerInstanceElement* element);
    static void BuildOldTilemapElementRuntimeData(CRoom* room, CLayer* layer, CLayerOldTilemapElement* element);
    static void BuildSpriteElementRuntimeData(CRoom* room, CLayer* layer, CLayerSpriteElement* element);
    static void BuildTilemapElementRuntimeData(CRoom* room, CLayer* layer, CLayerTilemapElement* element);
    static void BuildParticleElementRuntimeData(CRoom* room, CLayer* layer, CLayerParticleElement* element);
    static void BuildTileElementRuntimeData(CRoom* room, CLayer* layer, CLayerTileElement* element);
    static void BuildSequenceElementRuntimeData(CRoom* room, CLayer* layer, CLayerSequenceElement* element);
    static void BuildTextElementRuntimeData(CRoom* room, CLayer* layer, CLayerTextElement* element);
    static void CleanBackgroundElementRuntimeData(CRoom* room, CLayerBackgroundElement* element);
    static void CleanInstanceElementRuntimeData(CRoom* room, CLayerInstanceElement* element);
    static void CleanOldTilemapElementRuntimeData(CRoom* room, CLayerOldTilemapElement* element);
    static void CleanSpriteElementRuntimeData(CRoom* room, CLayerSpriteElement* element);
    static void CleanTilemapElementRuntimeData(CRoom* room, CLayerTilemapElement* element);
    static void CleanParticleElementRuntimeData(CRoom* room, CLayerParticleElement* element);
    static void CleanTileElementRuntimeData(CRoom* room, CLayerTileElement* element);
    static void CleanSequenceElementRuntimeData(CRoom* room, CLayerSequenceElement* element);
    static void CleanTextElementRuntimeData(CRoom* room, CLayerTextElement* element);

    // ---- copies and saved games (layer_copy.cpp)
    static void DuplicateRoomLayers(CRoom* target, CRoom* source);
    // Reads one saved layer record into the room; false (nothing added) when the
    // record is damaged or cut short.
    static bool DeSerializeLayer(CRoom* room, IBuffer* buffer);

private:
    static void SetInstanceLayerFlags(CInstance* instance, const CLayer* layer);
    static void ClearInstanceLayer(CInstance* instance);
    static int32_t NewLayerID();
    static void UnlinkLayer(CRoom* room, CLayer* layer);
    static void FreeLayer(CLayer* layer);
    static void FreeElement(CLayerElementBase* element);
    static void MergeLayers(CRoom* room, CLayer* from, CLayer* into);
    static void ForgetElement(CRoom* room, CLayerElementBase* element);
};

// Elements queued for removal (the frame's active-list update removes them).
extern std::vector<CLayerElementBase*> g_LayerElementDeletedList;
// UI layers held across a room change.
extern LayerLinkedList<CLayer> g_TransitioningUILayers;

// One step of the layer's element animation at the game's frames per second:
// backgrounds, sprite elements and tilemaps, in element order; on a room layer the
// walk ends at the first deactivated instance.
void AnimateLayerElements(CLayer* layer, double framesPerSecond);

bool ElementsHaveLoop(LayerLinkedList<CLayerElementBase>* list);
bool IsLayerListInOrder(CRoom* room);

// Particle systems across a room change: at its end room-local systems end and the
// others keep the name of their (non-dynamic) layer; at the next room's start they go
// back on a layer of that name (made at their depth when the room has none), the rest
// on a dynamic layer at their depth.
void ParticleSystem_RemoveAllFromLayers();
void ParticleSystem_AddAllToLayers();

// Stored effect-parameter type to the effect's: 0 float, 1 colour (4 floats), 2 sampler.
int32_t ConvertFileEffectParamType(int32_t fileType, int32_t* valueSize, int32_t* components);
