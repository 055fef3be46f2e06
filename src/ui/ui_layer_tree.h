// UI layers as objects: each UI layer of the "UILR" chunk becomes a tree of
// containers (the layer and its flex panels), each owning a flex-panel node, with
// element records (instance, sequence, sprite, text) as the leaves. A layout pass
// lays the node tree out and places every element in its container's box: anchor,
// stretch, kept aspect, tiling and clipping.
//
// Relies on the flex-panel nodes (ui/flex_panel_nodes.h), the bounds-checked reads of
// the game data (core/game_chunk.h), the sprite table for sprite sizes, and on the
// runner above it through UILayerRunnerHooks.
// Each UI layer becomes a room layer of kind 4 (GUI space) or 2 (view space) at the
// first room start; its elements become room elements of that layer (an instance
// element makes its instance), which every pass moves, scales, sizes and clips.
// The room layers travel from room to room with the layer manager's UI layers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/qf_rect.h"
#include "core/rvalue.h"
#include "ui/flex/flex_layout.h"

class CInstance;
class CLayer;
class QFObjectBase;

namespace tw::uilayer {

struct FlexValue {
    float value = 0;
    uint32_t unit = 0;  // 0 undefined, 1 point, 2 percent, 3 auto

    // One statement over a value's unit: the handlers registered for it, and at the end
    // of the statement the one of the value's unit runs (point and percent get the
    // number). A unit without a handler does nothing.
    class Switch {
    public:
        explicit Switch(const FlexValue& v) : m_number(v.value), m_unit(v.unit) {}
        Switch(const Switch&) = delete;
        Switch& operator=(const Switch&) = delete;
        ~Switch();
        Switch& if_undefined(std::function<void()> handler);
        Switch& if_point(std::function<void(float)> handler);
        Switch& if_percent(std::function<void(float)> handler);
        Switch& if_auto(std::function<void()> handler);

    private:
        float m_number;
        uint32_t m_unit;
        std::function<void()> m_undefined, m_auto;
        std::function<void(float)> m_point, m_percent;
    };
};

struct ContainerFlexProperties {
    int32_t alignItems = 0, flexDirection = 0, flexWrap = 0, alignContent = 0;
    float rowGap = 0, columnGap = 0;
    FlexValue padding[4];  // left, right, top, bottom
    int32_t justifyContent = 0, layoutDirection = 0;

    void apply_flex_properties_to_node(YGNodeRef node) const;
};

struct InstanceFlexProperties {
    bool visible = true;
    int32_t anchor = 0;  // 0 to 8, row by row from top left
    bool stretchWidth = false, stretchHeight = false;
    bool tileH = false, tileV = false;
    bool keepAspect = false;
};

enum class ElementKind : uint32_t { Instance = 3, Sequence = 4, Sprite = 5, Text = 6 };

// Where the last layout pass put an element.
struct Placement {
    float x = 0, y = 0;          // anchor point plus offsets
    float xscale = 1, yscale = 1;
    bool clipped = false;
    tagQFRECT clip{0, 0, 0, 0};
    tagQFRECT box{0, 0, 0, 0};   // the container's box, right and bottom inclusive
    float frameWidth = 0, frameHeight = 0;  // a text's frame
};

struct ElementPoint {
    float x = 0, y = 0;
};

struct UILayerElement {
    ElementKind kind;
    int32_t creationOrder = 0;
    int32_t roomElementId = -1;
    const char* name = nullptr;  // points into the file image
    int32_t asset = -1;          // object, sequence, sprite or font index
    int32_t instanceId = -1;     // the id an instance element asks for; negative: a new one
    int32_t madeInstance = -1;   // the id of the instance it made, -1 before
    int32_t preCreateCode = -1, creationCode = -1;  // code entry numbers, -1 none
    QFObjectBase* variables = nullptr;  // an instance's variables, kept alive as a global object
    float x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;
    uint32_t colour = 0xFFFFFFFF;
    float imageSpeed = 1, imageIndex = 0, headPosition = 0;
    int32_t speedType = 0;
    std::string text;
    float originX = 0, originY = 0, charSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
    float frameWidth = 0, frameHeight = 0;
    int32_t alignment = 0, textOrigin = 0;
    bool wrap = false, wrapMode = false;
    InstanceFlexProperties flex;
    Placement placed;            // xscale and yscale start as the element's own

    YGSize measure_item(YGNodeConstRef node, float width, float height) const;
    void position(const tagQFRECT& box, const tagQFRECT& clip, bool clipping);
    // Makes its room element on the layer (events run for an instance only with
    // runEvents); one it already has is moved there instead.
    void create_element(CLayer* layer, bool runEvents);
    void create_instance(CLayer* layer, bool runEvents);
    void set_visibility(bool visible) const;
    void release();              // what it holds: its room element, its variables
    void apply_to_room_element();
    void serialise(RValue* out) const;  // a new struct of its struct form
    void position_placement(const tagQFRECT& box, const tagQFRECT& clip, bool clipping);
    YGSize calc_base_text_size(float width) const;  // measured on its room element; (0, 0) without
    int32_t get_creation_order() const { return creationOrder; }
    void set_creation_order(int32_t order) { creationOrder = order; }
    const std::string& get_text() const { return text; }   // a text element's text
    // The anchor point of rect for flex's anchor, moved by (dx, dy).
    static ElementPoint translate_element_position(const tagQFRECT& rect, float dx, float dy,
                                                   const InstanceFlexProperties& flex);
    // A natural size (w, h) measured under the constraints width x height, kept to its
    // aspect when flex stretches with keep aspect.
    static YGSize stretch_item_size(YGNodeConstRef node, float width, float height, const InstanceFlexProperties& flex,
                                    YGSize size);
    void position_text(float W, float H);
    void position_instance(float W, float H);  // the stretch of its instance's sprite
};

class UILayerFlexPanel;

class UILayerContainer {
public:
    virtual ~UILayerContainer();
    virtual bool is_ui_layer() const = 0;

    YGNodeRef get_flexnode() const { return m_node; }
    bool get_clip_content() const { return m_clip; }
    const std::vector<UILayerElement>& elements() const { return m_elements; }
    std::vector<UILayerElement>& elements() { return m_elements; }
    // The panels of the node's children, in child order.
    std::vector<UILayerFlexPanel*> children() const;
    void visit_children(const std::function<void(UILayerFlexPanel*)>& visit);
    void visit_children(const std::function<void(const UILayerFlexPanel*)>& visit) const;
    // Child panels first, then the own elements: every creation order moves by delta.
    void offset_creation_order(int delta);
    // The largest creation order of the own elements (child panels not counted); 0 without.
    int get_max_creation_order() const;

    void create_elements(CLayer* layer, bool runEvents);
    // Shows or hides the room elements below; a container with display none stays hidden.
    void set_visibility(bool visible);
    void layout_prepare();
    void position(const tagQFRECT& rect, const tagQFRECT& clip, bool clipping);
    YGSize measure_node(YGNodeConstRef node, float width, YGMeasureMode wm, float height, YGMeasureMode hm) const;

    // The script array of the elements' struct forms (a new array in out).
    void serialise_elements(RValue* out) const;
    bool owns_node() const { return m_ownsNode; }
    // Takes a panel whose node was deleted out of this tree and destroys it; the panels
    // below it stay this tree's. False when the panel is not in this tree.
    bool drop_panel(const UILayerContainer* panel);

protected:
    YGNodeRef m_node = nullptr;
    bool m_clip = false;
    bool m_ownsNode = true;  // false for panels made over a script's node, which owns them
    std::vector<UILayerElement> m_elements;
    std::vector<std::unique_ptr<UILayerFlexPanel>> m_panels;  // owned; linked by their nodes
    friend struct ChunkBuilder;
};

class UILayerFlexPanel : public UILayerContainer {
public:
    bool is_ui_layer() const override { return false; }
    // A panel over a script's node from an array of element structs (null: none); the
    // first error met is returned in error (the rest of the array is still read).
    static UILayerFlexPanel* FromStructs(YGNodeRef node, const RValue* elements, bool clip, std::string& error);
};

class UILayer : public UILayerContainer {
public:
    bool is_ui_layer() const override { return true; }
    const std::string& get_name() const { return m_name; }
    int32_t draw_space() const { return m_drawSpace; }  // 1 GUI, 2 view
    bool visible() const { return m_visible; }
    float get_xoffset() const { return m_xoffset; }
    float get_yoffset() const { return m_yoffset; }
    void set_xoffset(float v) { m_xoffset = v; }
    void set_yoffset(float v) { m_yoffset = v; }
    YGNodeRef get_flexpanel_node() const { return m_node; }
    const ContainerFlexProperties& properties() const { return m_properties; }

    void create_layer(int depth);  // in the running room
    void destroy_layer();
    CLayer* get_layer() const { return m_roomLayer; }
    // One pass; force lays out even where the pass's kind or a hidden layer would skip it.
    void layout(const tagQFRECT& rect, int mode, bool force = false);
    void relayout() { layout(m_lastRect, m_lastMode); }  // the last pass again
    bool laid_out_once() const { return m_laidOutOnce; }
    // Lays the layer out now, for a query on a node never laid out: over the
    // rectangle of its draw space.
    void layout_for_query();

private:
    std::string m_name;
    int32_t m_drawSpace = 1;
    bool m_visible = true;
    bool m_laidOutOnce = false;
    tagQFRECT m_lastRect{0, 0, 0, 0};
    int m_lastMode = 0;
    float m_xoffset = 0, m_yoffset = 0;
    CLayer* m_roomLayer = nullptr;
    ContainerFlexProperties m_properties;
    friend struct ChunkBuilder;
};

// Reads the chunk (offsets from base, the file image of size bytes) and appends
// its UI layers to the list. A damaged record (an offset outside the file, a wrong
// node type, a loop of nodes, a missing name or an unknown draw space) refuses the
// file, naming the chunk; its layer is left out.
void LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* base, size_t size);

}  // namespace tw::uilayer

extern std::vector<std::unique_ptr<tw::uilayer::UILayer>>& g_UILayers;  // in chunk order
// The creation code entry made for each instance node of the loaded layers, by the
// node's file offset (the chunk's records keep the code ids).
extern std::unordered_map<uint32_t, int32_t>& g_UILayerCreationEntries;

// What UI layers ask of the runner, which sits above them and fills it as the program
// starts (runner/ui_layer_instances.cpp).
struct UILayerRunnerHooks {
    // The room instance of an instance element, on its room layer (see create_element).
    void (*makeInstance)(tw::uilayer::UILayerElement& element, CLayer* layer, bool runEvents);
    bool (*objectExists)(int32_t object);
    void (*copyVariables)(QFObjectBase* to, QFObjectBase* from);   // shallow
    void (*destroyInstance)(CInstance* instance);                   // as instance_destroy does
    tagQFRECT (*guiRect)();                       // the GUI's extents, its matrices set
    void (*applicationSize)(int32_t* width, int32_t* height);       // the application surface's
    const char* (*debugInstanceName)(int32_t k);  // entry k of the debug file's instance names, or null
};
extern UILayerRunnerHooks g_UILayerRunnerHooks;

tw::uilayer::UILayer* UILayers_Get_By_Name(const std::string& name);
tw::uilayer::UILayer* UILayers_Get_By_Layer(const CLayer* layer);  // the owner of a room layer, or null
void UILayer_UpdateLayout(tw::uilayer::UILayer* layer);
// A child went under parent: when a UI layer is above it, its subtree's panels make
// their room elements on the layer's room layer and the layer is laid out again.
void UILayers_ChildInserted(YGNodeRef parent, YGNodeRef child);
