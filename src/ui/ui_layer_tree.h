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
#include <set>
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

// The keys the readers of one element struct took, and whether a read failed (a missing
// required key, an anchor without a name, a reference to nothing) with errors suppressed.
struct HandledKeys {
    std::set<std::string> names;
    bool failed = false;
};

struct InstanceFlexProperties {
    bool visible = true;
    int32_t anchor = 0;  // 0 to 8, row by row from top left
    bool stretchWidth = false, stretchHeight = false;
    bool tileH = false, tileV = false;
    bool keepAspect = false;

    InstanceFlexProperties() = default;
    InstanceFlexProperties(QFObjectBase* s, HandledKeys& handled);  // the flex keys of an element struct
    void serialise(QFObjectBase* s) const;                          // adds the flex keys to s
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
    bool setXScale = false, setYScale = false;  // an instance's scales the pass set; others stay the script's
};

struct ElementPoint {
    float x = 0, y = 0;
};

// The leaves of the tree. The four kinds share their fields and their code (the kind
// says which fields are the element's); each kind is made from its own creation
// parameters.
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

    virtual ~UILayerElement() = default;
    UILayerElement(const UILayerElement&) = delete;
    UILayerElement& operator=(const UILayerElement&) = delete;

    virtual YGSize measure_item(YGNodeConstRef node, float width, float height) const = 0;
    virtual void position(const tagQFRECT& box, const tagQFRECT& clip, bool clipping) = 0;
    // Makes its room element on the layer (events run for an instance only with
    // runEvents); one it already has is moved there instead.
    virtual void create_element(CLayer* layer, bool runEvents) = 0;
    virtual void serialise(RValue* out) const = 0;  // a new struct of its struct form

    void create_instance(CLayer* layer, bool runEvents);
    void set_visibility(bool visible) const;
    void release();              // what it holds: its room element, its variables
    void apply_to_room_element();
    void position_placement(const tagQFRECT& box, const tagQFRECT& clip, bool clipping);
    YGSize calc_base_text_size(float width) const;  // measured on its room element; (0, 0) without
    int32_t get_creation_order() const { return creationOrder; }
    void set_creation_order(int32_t order) { creationOrder = order; }
    // The anchor point of rect for flex's anchor, moved by (dx, dy).
    static ElementPoint translate_element_position(const tagQFRECT& rect, float dx, float dy,
                                                   const InstanceFlexProperties& flex);
    // A natural size (w, h) measured under the constraints width x height, kept to its
    // aspect when flex stretches with keep aspect.
    static YGSize stretch_item_size(YGNodeConstRef node, float width, float height, const InstanceFlexProperties& flex,
                                    YGSize size);
    void position_text(float W, float H);
    void position_instance(float W, float H);  // the stretch of its instance's sprite

protected:
    UILayerElement(ElementKind k, int32_t order, const InstanceFlexProperties& f) : kind(k), creationOrder(order), flex(f) {}
    // The placement starts from the element's own scales and frame.
    void start_placement();
    // The fields every kind's parameters hold, and those the two graphics add.
    template <typename Parameters>
    void take_common(const Parameters& p)
    {
        x = p.x;
        y = p.y;
        xscale = p.xscale;
        yscale = p.yscale;
        colour = p.colour;
        angle = p.angle;
    }
    template <typename Parameters>
    void take_graphic(const Parameters& p)
    {
        take_common(p);
        name = p.name;
        imageSpeed = p.imageSpeed;
        speedType = p.speedType;
    }
    YGSize measure_shared(YGNodeConstRef node, float width, float height) const;
    void position_shared(const tagQFRECT& box, const tagQFRECT& clip, bool clipping);
    void create_shared(CLayer* layer, bool runEvents);
    void serialise_shared(RValue* out) const;
};

// The operations of one kind, over the shared code.
template <ElementKind K>
class UILayerElementOfKind : public UILayerElement {
public:
    YGSize measure_item(YGNodeConstRef node, float width, float height) const final
    {
        return measure_shared(node, width, height);
    }
    void position(const tagQFRECT& box, const tagQFRECT& clip, bool clipping) final { position_shared(box, clip, clipping); }
    void create_element(CLayer* layer, bool runEvents) final { create_shared(layer, runEvents); }
    void serialise(RValue* out) const final { serialise_shared(out); }

protected:
    UILayerElementOfKind(int32_t order, const InstanceFlexProperties& f) : UILayerElement(K, order, f) {}
};

class UILayerInstance final : public UILayerElementOfKind<ElementKind::Instance> {
public:
    struct CreationParameters {
        int32_t creationOrder = 0;
        int32_t objectIndex = -1;
        int32_t instanceId = -1;
        QFObjectBase* variables = nullptr;  // taken over by the element
        int32_t preCreateCode = -1, creationCode = -1;
        float x = 0, y = 0;
        float xscale = 1, yscale = 1, imageSpeed = 1, imageIndex = 0;
        uint32_t colour = 0xFFFFFFFF;
        float angle = 0;
        InstanceFlexProperties flex;
        CreationParameters() = default;
        // From an element struct: the flex keys, "elementOrder", then the kind's keys.
        CreationParameters(QFObjectBase* s, HandledKeys& handled);
        // Adds the keys these parameters give to a description, in its order.
        void serialise(QFObjectBase* s) const;
    };
    explicit UILayerInstance(const CreationParameters& p);
};

class UILayerSequenceGraphic final : public UILayerElementOfKind<ElementKind::Sequence> {
public:
    struct CreationParameters {
        int32_t creationOrder = 0;
        const char* name = nullptr;
        int32_t sequenceIndex = -1;
        float x = 0, y = 0;
        float xscale = 1, yscale = 1;
        uint32_t colour = 0xFFFFFFFF;
        float imageSpeed = 1;
        int32_t speedType = 0;
        float headPosition = 0;
        float angle = 0;
        InstanceFlexProperties flex;
        CreationParameters() = default;
        // From an element struct: the flex keys, "elementOrder", then the kind's keys.
        CreationParameters(QFObjectBase* s, HandledKeys& handled);
        // Adds the keys these parameters give to a description, in its order.
        void serialise(QFObjectBase* s) const;
    };
    explicit UILayerSequenceGraphic(const CreationParameters& p);
};

class UILayerSpriteGraphic final : public UILayerElementOfKind<ElementKind::Sprite> {
public:
    struct CreationParameters {
        int32_t creationOrder = 0;
        const char* name = nullptr;
        int32_t spriteIndex = -1;
        float x = 0, y = 0;
        float xscale = 1, yscale = 1;
        uint32_t colour = 0xFFFFFFFF;
        float imageSpeed = 1;
        int32_t speedType = 0;
        float imageIndex = 0;
        float angle = 0;
        InstanceFlexProperties flex;
        CreationParameters() = default;
        // From an element struct: the flex keys, "elementOrder", then the kind's keys.
        CreationParameters(QFObjectBase* s, HandledKeys& handled);
        // Adds the keys these parameters give to a description, in its order.
        void serialise(QFObjectBase* s) const;
    };
    explicit UILayerSpriteGraphic(const CreationParameters& p);
};

class UILayerTextItem final : public UILayerElementOfKind<ElementKind::Text> {
public:
    struct CreationParameters {
        int32_t creationOrder = 0;
        const char* name = nullptr;
        float x = 0, y = 0;
        int32_t fontIndex = -1;
        float xscale = 1, yscale = 1;
        float angle = 0;
        uint32_t colour = 0xFFFFFFFF;
        float originX = 0, originY = 0;
        int32_t textOrigin = 0;
        std::string text;
        int32_t alignment = 0;
        float charSpacing = 0, lineSpacing = 0, paragraphSpacing = 0, frameWidth = 0, frameHeight = 0;
        bool wrap = false, wrapMode = false;
        InstanceFlexProperties flex;
        CreationParameters() = default;
        // From an element struct: the flex keys, "elementOrder", then the kind's keys.
        CreationParameters(QFObjectBase* s, HandledKeys& handled);
        // Adds the keys these parameters give to a description, in its order.
        void serialise(QFObjectBase* s) const;
    };
    explicit UILayerTextItem(const CreationParameters& p);
    const std::string& get_text() const { return text; }
};

// A container's elements, owned, in order; read and walked as elements.
class UILayerElementList {
public:
    template <typename E, typename It>
    class Iterator {
    public:
        explicit Iterator(It at) : m_at(at) {}
        E& operator*() const { return **m_at; }
        E* operator->() const { return m_at->get(); }
        Iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }
        bool operator!=(const Iterator& other) const { return m_at != other.m_at; }

    private:
        It m_at;
    };
    using Owned = std::vector<std::unique_ptr<UILayerElement>>;

    size_t size() const { return m_owned.size(); }
    bool empty() const { return m_owned.empty(); }
    UILayerElement& operator[](size_t i) { return *m_owned[i]; }
    const UILayerElement& operator[](size_t i) const { return *m_owned[i]; }
    UILayerElement& back() { return *m_owned.back(); }
    const UILayerElement& back() const { return *m_owned.back(); }
    void push_back(std::unique_ptr<UILayerElement> element) { m_owned.push_back(std::move(element)); }
    Iterator<UILayerElement, Owned::iterator> begin() { return Iterator<UILayerElement, Owned::iterator>(m_owned.begin()); }
    Iterator<UILayerElement, Owned::iterator> end() { return Iterator<UILayerElement, Owned::iterator>(m_owned.end()); }
    Iterator<const UILayerElement, Owned::const_iterator> begin() const
    {
        return Iterator<const UILayerElement, Owned::const_iterator>(m_owned.begin());
    }
    Iterator<const UILayerElement, Owned::const_iterator> end() const
    {
        return Iterator<const UILayerElement, Owned::const_iterator>(m_owned.end());
    }

private:
    Owned m_owned;
};

class UILayerFlexPanel;

class UILayerBase {
public:
    virtual ~UILayerBase() = default;
};

// A UI layer as the room sees it: a room layer made, removed and laid out.
class UILayerRoot : public UILayerBase {
public:
    virtual void create_layer(int depth) = 0;  // in the running room
    virtual void destroy_layer() = 0;
    virtual void layout(const tagQFRECT& rect, int mode) = 0;
    virtual bool is_ui_layer() const = 0;
};

// A panel below a layer or another panel.
class UILayerChild : public UILayerBase {
public:
    virtual bool is_ui_layer() const = 0;
};

class UILayerContainer : public UILayerBase {
public:
    UILayerContainer() = default;
    // Over a script's node: the elements read from an array of element structs (null or
    // empty: none); each error is raised where it is met (reading goes on when errors
    // are suppressed).
    UILayerContainer(YGNodeRef node, const RefDynamicArrayOfRValue* elements);
    ~UILayerContainer() override;
    virtual bool is_ui_layer() const = 0;

    YGNodeRef get_flexnode() const { return m_node; }
    bool get_clip_content() const { return m_clip; }
    const UILayerElementList& elements() const { return m_elements; }
    UILayerElementList& elements() { return m_elements; }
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
    UILayerElementList m_elements;
    std::vector<std::unique_ptr<UILayerFlexPanel>> m_panels;  // owned; linked by their nodes
    friend struct ChunkBuilder;

private:
    void read_element_structs(const RefDynamicArrayOfRValue* elements);
};

class UILayerFlexPanel : public UILayerChild, public UILayerContainer {
public:
    UILayerFlexPanel() = default;
    UILayerFlexPanel(YGNodeRef node, const RefDynamicArrayOfRValue* elements, bool clip);
    bool is_ui_layer() const override { return false; }
    // A panel over a script's node from an array value of element structs (null or not an
    // array: none).
    static UILayerFlexPanel* FromStructs(YGNodeRef node, const RValue* elements, bool clip);
};

class UILayer : public UILayerRoot, public UILayerContainer, public ContainerFlexProperties {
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
    const ContainerFlexProperties& properties() const { return *this; }

    void create_layer(int depth) override;
    void destroy_layer() override;
    CLayer* get_layer() const { return m_roomLayer; }
    void layout(const tagQFRECT& rect, int mode) override { layout(rect, mode, false); }
    // One pass; force lays out even where the pass's kind or a hidden layer would skip it.
    void layout(const tagQFRECT& rect, int mode, bool force);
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
