// The in-memory model of room layers: a layer (CLayer) with its ordered list of elements
// of nine kinds, the background settings (CBackTW2), the legacy tile slabs, the effect
// description a layer carries from the room data, and the collected proxy that keeps a
// layer's script values alive. Every layer and element comes from a pool of its kind
// (layers/layer_manager.h); each class's default member values are its pool values.
// The model is the core's, beside the rooms that hold it, so that every library that
// reads a room's layers (sequences, drawing, the runner) sees their elements.
//
// The operations that link these together are CLayerManager's (layers/layer_manager.h),
// and so are a layer's view bracket and its saved-game record (SetView, RestoreView,
// Serialize).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/gc_proxy.h"
#include "core/layer_list.h"
#include "core/object_base.h"
#include "core/rvalue.h"

class CInstance;
class CLayer;
class CRoom;
class IBuffer;

// CLayer::m_type: a room layer, a UI layer drawn in the room pass through its own
// view, a UI layer drawn in the GUI pass.
enum : int32_t { LAYER_TYPE_ROOM = 1, LAYER_TYPE_UI = 2, LAYER_TYPE_UI_FLEX = 4 };
// Pass masks of the room drawer: the room pass draws kinds 1 and 2, the GUI pass kind 4.
enum : int32_t { LAYER_PASS_ROOM = 3, LAYER_PASS_GUI = 4 };

// Element kinds, the low 16 bits of an element's type word.
enum eLayerElementType : int32_t {
    eLayerElementType_Undefined = 0,
    eLayerElementType_Background = 1,
    eLayerElementType_Instance = 2,
    eLayerElementType_OldTilemap = 3,
    eLayerElementType_Sprite = 4,
    eLayerElementType_Tilemap = 5,
    eLayerElementType_ParticleSystem = 6,
    eLayerElementType_Tile = 7,
    eLayerElementType_Sequence = 8,
    eLayerElementType_Text = 9,
};
constexpr int32_t LAYER_ELEMENT_REMOVAL_BIT = 0x10000;   // queued for removal
constexpr int32_t LAYER_ELEMENT_KIND_MASK = 0xFFFF;

// Names, texts and tilemap cells may point into the game data a room was built from;
// such memory is never freed. The layer builder registers each block it reads, so
// the test holds even after the game data's globals have moved on.
void LayerData_Register(const uint8_t* base, size_t size);
bool LayerDataHolds(const void* pointer);

// The room's layer of that id, from its lookup table; null when none (or no room).
CLayer* Room_LayerFromID(CRoom* room, int32_t id);
// Called when the rooms built from the registered blocks are gone: the heap may then
// hand out their memory, which must not pass for game data (its cells "decoded").
void LayerData_ForgetAll();

// ---------------------------------------------------------------- elements

class CLayerElementBase {
public:
    int32_t m_type;                               // kind in the low 16 bits, LAYER_ELEMENT_REMOVAL_BIT
    int32_t m_id = -1;
    bool m_bVisible = true;                       // drawn only while set; UI layers switch it
    bool m_bRuntimeDataInitialised = false;
    int32_t m_order = 0;                          // UI layers' creation order; 0 for room elements
    char* m_pName = nullptr;                      // owned copy, or in the game data (never freed)
    CLayer* m_pLayer = nullptr;                   // set while linked into a layer
    void* m_pUIElement = nullptr;                 // the UI layer element that made it, none for room elements
    float* m_pClipRect = nullptr;                 // owned: left, top, right, bottom in view pixels; none
    CLayerElementBase* m_pNext = nullptr;
    CLayerElementBase* m_pPrev = nullptr;

    explicit CLayerElementBase(int32_t type) : m_type(type) {}
    virtual ~CLayerElementBase();
    CLayerElementBase(const CLayerElementBase&) = delete;
    CLayerElementBase& operator=(const CLayerElementBase&) = delete;

    int32_t Kind() const { return m_type & LAYER_ELEMENT_KIND_MASK; }
};

// A background element's settings; all zero when allocated. Owned by the element.
struct CBackTW2 {
    bool visible = false;
    bool foreground = false;
    int32_t index = 0;                            // sprite
    bool htiled = false;
    bool vtiled = false;
    float xscale = 0.0f;
    float yscale = 0.0f;
    bool stretch = false;
    uint32_t blend = 0;                           // 0xBBGGRR
    float alpha = 0.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 0.0f;
    int32_t speedType = 0;                        // 1 frames per step, otherwise frames per second

    void Serialise(IBuffer* buffer) const;
    void DeSerialise(IBuffer* buffer);
};

class CLayerBackgroundElement : public CLayerElementBase {
public:
    CBackTW2* m_pBackground = nullptr;
    CLayerBackgroundElement() : CLayerElementBase(eLayerElementType_Background) {}
    ~CLayerBackgroundElement() override;
};

class CLayerInstanceElement : public CLayerElementBase {
public:
    int32_t m_instanceID = -1;
    CInstance* m_pInstance = nullptr;             // found from the id when run-time data is built
    CLayerInstanceElement() : CLayerElementBase(eLayerElementType_Instance) {}
};

// A legacy tile record of the game data (48 bytes), as the tile table keeps it.
struct CLegacyTileRecord {
    int32_t x, y;
    int32_t index;                                // background (sprite)
    int32_t xo, yo;                               // source left, top
    int32_t w, h;
    int32_t depth;
    int32_t id;
    float xscale, yscale;
    uint32_t blend;                               // alpha in the top byte
};
static_assert(sizeof(CLegacyTileRecord) == 48, "legacy tile record layout");

// A run-time legacy tile.
struct CTile {
    float x = 0.0f, y = 0.0f;
    int32_t index = 0;
    int32_t xo = 0, yo = 0, w = 0, h = 0;
    int32_t depth = 0;
    int32_t id = 0;
    float xscale = 0.0f, yscale = 0.0f;
    uint32_t blend = 0;                           // low 24 bits
    float alpha = 0.0f;
    int32_t visible = 0;
};

constexpr int32_t TILES_PER_SLAB = 32;
struct CTileSlab {
    CTile m_tiles[TILES_PER_SLAB];
    int32_t m_count = 0;
    CTileSlab* m_pNext = nullptr;
    CTileSlab* m_pPrev = nullptr;
};

// The tile table block: a count, that many record pointers into the block, the records.
struct CLegacyTileTable {
    int32_t count;
    CLegacyTileRecord** records() { return reinterpret_cast<CLegacyTileRecord**>(this + 1); }
};

class CLayerOldTilemapElement : public CLayerElementBase {
public:
    CLegacyTileTable* m_pTiles = nullptr;         // owned block (operator new)
    int32_t m_numTiles = 0;
    LayerLinkedList<CTileSlab> m_tiles{eDelete_Delete};   // run-time tiles
    CLayerOldTilemapElement() : CLayerElementBase(eLayerElementType_OldTilemap) {}
    ~CLayerOldTilemapElement() override;
};

class CLayerSpriteElement : public CLayerElementBase {
public:
    int32_t m_spriteIndex = -1;
    float m_sequencePos = 0.0f;
    float m_sequenceDir = 1.0f;
    float m_imageIndex = 0.0f;
    float m_imageSpeed = 1.0f;
    int32_t m_playbackspeedtype = 0;
    float m_imageScaleX = 1.0f, m_imageScaleY = 1.0f;
    float m_imageAngle = 0.0f;
    uint32_t m_imageBlend = 0xFFFFFFFF;
    float m_imageAlpha = 1.0f;
    float m_x = 0.0f, m_y = 0.0f;
    uint8_t m_uiFlags[2] = {0, 0};                // horizontal, vertical tiling; set only by UI layers
    float m_tileArea[4] = {0, 0, 0, 0};           // left, top, width, height the tiles fill
    CLayerSpriteElement() : CLayerElementBase(eLayerElementType_Sprite) {}
};

class CLayerTilemapElement : public CLayerElementBase {
public:
    int32_t m_backgroundIndex = -1;               // tileset
    int32_t m_collisionMaskSprite = -1;           // -1: the tileset's own
    float m_x = 0.0f, m_y = 0.0f;
    int32_t m_mapWidth = 0, m_mapHeight = 0;      // cells
    float m_animationFrame = 0.0f;
    uint32_t* m_pTiles = nullptr;                 // width x height values row by row; owned, or the
                                                  // run-length form in the game data until decoded
    uint32_t m_tiledataMask = 0x7FFFFFFF;
    CLayerTilemapElement() : CLayerElementBase(eLayerElementType_Tilemap) {}
    // A new size (each below 1 made 1): the top-left block of cells is kept, new cells
    // are empty; nothing happens when both equal the current ones.
    void Resize(int32_t width, int32_t height);
    ~CLayerTilemapElement() override;
};

class CLayerParticleElement : public CLayerElementBase {
public:
    int32_t m_systemID = -1;                      // particle system instance
    int32_t m_psIndex = -1;                       // particle system asset
    float m_imageScaleX = 1.0f, m_imageScaleY = 1.0f;
    float m_imageAngle = 0.0f;
    uint32_t m_imageBlend = 0xFFFFFF;
    float m_imageAlpha = 1.0f;
    float m_x = 0.0f, m_y = 0.0f;
    CLayerParticleElement() : CLayerElementBase(eLayerElementType_ParticleSystem) {}
};

class CLayerTileElement : public CLayerElementBase {
public:
    bool m_visible = false;                       // true for tiles from the room data
    int32_t m_index = -1;                         // sprite
    float m_x = 0.0f, m_y = 0.0f;
    int32_t m_w = 0, m_h = 0;                     // region size
    float m_xscale = 1.0f, m_yscale = 1.0f;
    float m_imageIndex = 0.0f;                    // kept and saved; drawing uses the first image
    uint32_t m_blend = 0xFFFFFFFF;
    float m_alpha = 1.0f;
    int32_t m_xo = 0, m_yo = 0;                   // region left, top
    CLayerTileElement() : CLayerElementBase(eLayerElementType_Tile) {}
};

class CLayerSequenceElement : public CLayerElementBase {
public:
    int32_t m_sequenceIndex = -1;
    int32_t m_instanceIndex = -1;                 // sequence instance
    float m_sequenceSpeed = 1.0f;
    int32_t m_playbackspeedtype = 0;
    float m_imageScaleX = 1.0f, m_imageScaleY = 1.0f;
    float m_imageAngle = 0.0f;
    uint32_t m_imageBlend = 0xFFFFFFFF;
    float m_imageAlpha = 1.0f;
    float m_x = 0.0f, m_y = 0.0f;
    float m_headPosition = 0.0f;
    uint64_t m_dirtyflags = 0;                    // properties changed by the element built-ins
    CLayerSequenceElement() : CLayerElementBase(eLayerElementType_Sequence) {}
};

class CLayerTextElement : public CLayerElementBase {
public:
    float m_x = 0.0f, m_y = 0.0f;
    int32_t m_fontIndex = -1;
    float m_xscale = 1.0f, m_yscale = 1.0f;
    float m_angle = 0.0f;
    uint32_t m_blend = 0xFFFFFF;
    float m_alpha = 1.0f;
    float m_xorigin = 0.0f, m_yorigin = 0.0f;
    int32_t m_origin = 0;
    char* m_pText = nullptr;                      // owned copy, or in the game data
    uint8_t m_halign = 0, m_valign = 0;
    float m_charSpacing = 0.0f, m_lineSpacing = 0.0f, m_paragraphSpacing = 0.0f;
    float m_frameW = -1.0f, m_frameH = -1.0f;
    bool m_wrap = false;
    int32_t m_wrapMode = 0;
    CLayerTextElement() : CLayerElementBase(eLayerElementType_Text) {}
    ~CLayerTextElement() override;
};

// ---------------------------------------------------------------- layers

// Effect-parameter types: 1 float, 2 int, 3 bool, 4 sampler.
struct CLayerEffectParam {
    char* m_pName = nullptr;                      // owned
    int32_t m_type = 0;
    int32_t m_count = 0;                          // values
    void* m_pValues = nullptr;                    // owned: floats, int32s, bytes, or owned strings
};
// The bytes one value of an effect parameter type takes: 1 float and 2 int 4, 3 bool 1,
// 4 sampler a string pointer; 0 for an unknown type.
size_t EffectParamValueSize(int32_t type);

// A layer's effect description from the room data.
class CLayerEffectInfo {
public:
    char* m_pEffectName = nullptr;                // owned
    int32_t m_numParams = 0;
    CLayerEffectParam* m_pParams = nullptr;       // owned
    bool m_bAffectsSingleLayerOnly = true;        // false on an effect layer

    CLayerEffectInfo() = default;
    CLayerEffectInfo(const CLayerEffectInfo& other);   // deep
    CLayerEffectInfo& operator=(const CLayerEffectInfo&) = delete;
    ~CLayerEffectInfo();
};

// Stands for a layer before the collector: marks its script and effect values.
class Layer_GCProxy : public GCProxy<CLayer> {
public:
    explicit Layer_GCProxy(CLayer* layer) : GCProxy(layer) {}
    bool Mark4GC(uint32_t* map, int count) override;

protected:
    void ReleaseOwner(CLayer* layer) override;    // the layer's methods and effect went with it
};

class CLayer {
public:
    int32_t m_id = -1;
    int32_t m_depth = 0;                          // larger is further back
    float m_xoffset = 0.0f, m_yoffset = 0.0f;     // added to every element's position when drawn
    float m_hspeed = 0.0f, m_vspeed = 0.0f;       // added to the offsets once a step
    bool m_visible = true;
    uint8_t m_flags = 0;                          // bit 0: scripts no longer see the layer
    bool m_deleting = false;                      // RemoveLayer is emptying it
    int32_t m_viewportX = 0, m_viewportY = 0, m_viewportW = 0, m_viewportH = 0;   // saved by SetView
    float m_viewX = 0.0f, m_viewY = 0.0f, m_viewW = 0.0f, m_viewH = 0.0f;       // saved camera view
    bool m_dynamic = false;                       // made on demand for an instance or element
    int32_t m_type = LAYER_TYPE_ROOM;
    char* m_pName = nullptr;                      // owned copy, or in the game data (never freed)
    RValue m_beginScript{{-1.0}, 0, VALUE_REAL};
    RValue m_endScript{{-1.0}, 0, VALUE_REAL};
    bool m_effectEnabled = true;                  // applied
    bool m_effectToBeEnabled = true;              // requested; applied at the next effects step
    RValue m_effect{{0.0}, 0, VALUE_UNDEFINED};
    CLayerEffectInfo* m_pInitialEffectInfo = nullptr;   // owned
    int32_t m_shaderId = -1;
    int32_t m_effectPS = -1;                      // particle system of the simple effects
    LayerLinkedList<CLayerElementBase> m_elements{eDelete_Delete};
    CLayer* m_pNext = nullptr;                    // the room's layer list
    CLayer* m_pPrev = nullptr;
    Layer_GCProxy* m_pProxy = nullptr;            // made when an object value is first stored

    CLayer() = default;
    ~CLayer();                                    // frees the name, effect info, proxy link, elements
    CLayer(const CLayer&) = delete;
    CLayer& operator=(const CLayer&) = delete;

    bool IsGuiLayer() const { return m_type != LAYER_TYPE_ROOM; }
    bool IsUILayer() const { return IsGuiLayer(); }

    // Validate and store a script value ("layer_script_begin" / "layer_script_end").
    void SetBeginScript(RValue* value);
    void SetEndScript(RValue* value);
    void SetEffect(RValue* value);
    // Around each layer's drawing: a kind-2 layer draws through its own view.
    void SetView();
    void RestoreView();
    // Writes the layer's saved-game record.
    void Serialize(IBuffer* buffer);

private:
    void StoreValue(RValue& slot, RValue* value);
};
