// UI layers from the "UILR" chunk, their node trees and their layout passes.
#include "ui/ui_layer_tree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "core/console.h"
#include "core/game_chunk.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/layer_elements.h"
#include "core/object_base.h"
#include "core/room.h"
#include "core/rvalue.h"
#include "core/tw_assert.h"
#include "draw/camera_manager.h"
#include "draw/gui_transform.h"
#include "draw/sprite.h"
#include "draw/text_draw.h"
#include "draw/transforms.h"
#include "layers/layer_manager.h"
#include "platform/os/display_size.h"
#include "script/code_entry.h"
#include "sequence/sequence.h"
#include "sequence/sequence_manager.h"
#include "ui/flex_panel_nodes.h"
#include "ui/ui_layers.h"

// Callbacks this code leaves to the runner: making and destroying instances, the application
// surface's size and the GUI rectangle. It starts out empty and the calls below do not test for
// that, so it must be filled before the first instance element is made or a layer in GUI space is
// laid out for a query.
UILayerRunnerHooks g_UILayerRunnerHooks = {};
// Maps an instance node's offset in the file to its creation code entry. LoadChunk adds a layer's
// pairs only once the whole layer is accepted, because the entries of a refused layer are freed
// again.
std::unordered_map<uint32_t, int32_t>& g_UILayerCreationEntries = *new std::unordered_map<uint32_t, int32_t>();
// Never destroyed: the layers' nodes must not outlive the runtime's tables at exit.
std::vector<std::unique_ptr<tw::uilayer::UILayer>>& g_UILayers = *new std::vector<std::unique_ptr<tw::uilayer::UILayer>>();

namespace tw::uilayer {

// The dispatch happens here, not in the if_ methods: they only store handlers, and the one
// matching the unit runs when the Switch goes out of scope. Whatever a handler captures by
// reference must therefore outlive the Switch. A unit without a handler does nothing, and neither
// does a unit above 3.
FlexValue::Switch::~Switch()
{
    switch (m_unit) {
    case 0: if (m_undefined) m_undefined(); break;
    case 1: if (m_point) m_point(m_number); break;
    case 2: if (m_percent) m_percent(m_number); break;
    case 3: if (m_auto) m_auto(); break;
    default: break;
    }
}

// Each handler may be set once per Switch; a second one for the same unit is reported as an
// assertion failure. Returning the Switch lets the calls be chained, and their order has no
// effect, since nothing runs before the destructor.
FlexValue::Switch& FlexValue::Switch::if_undefined(std::function<void()> handler)
{
    if (m_undefined) TWAssertFailed("!m_undefined", __FILE__, __LINE__);
    m_undefined = std::move(handler);
    return *this;
}

FlexValue::Switch& FlexValue::Switch::if_point(std::function<void(float)> handler)
{
    if (m_point) TWAssertFailed("!m_point", __FILE__, __LINE__);
    m_point = std::move(handler);
    return *this;
}

FlexValue::Switch& FlexValue::Switch::if_percent(std::function<void(float)> handler)
{
    if (m_percent) TWAssertFailed("!m_percent", __FILE__, __LINE__);
    m_percent = std::move(handler);
    return *this;
}

FlexValue::Switch& FlexValue::Switch::if_auto(std::function<void()> handler)
{
    if (m_auto) TWAssertFailed("!m_auto", __FILE__, __LINE__);
    m_auto = std::move(handler);
    return *this;
}

namespace {

// Node types as stored in the first word of a node. A layer is accepted only as a root and a panel
// only as a child; types 3 to 6 are the elements, which Container tests for by range.
constexpr uint32_t kNodeLayer = 0, kNodePanel = 1;
constexpr int kMaxDepth = 256;  // deeper trees are damaged (or loop)
constexpr uint64_t kFlexNodeCost = 512;  // a layout node with its style and cached layout

// Undefined leaves the style as it is; auto only where the field takes it.
void SetFlexValue(const FlexValue& v, void (*points)(YGNodeRef, float), void (*percent)(YGNodeRef, float),
                  void (*automatic)(YGNodeRef), YGNodeRef node)
{
    // The setters run at the closing brace, when sw is destroyed. A value of 50 with unit 2 ends
    // in percent(node, 50), while unit 0 finds no handler and calls no setter.
    FlexValue::Switch sw(v);
    sw.if_point([&](float x) { points(node, x); }).if_percent([&](float x) { percent(node, x); });
    if (automatic != nullptr) sw.if_auto([&] { automatic(node); });
}

// The same for styles that exist once per edge. Insets and padding pass null for automatic, so a
// value of unit 3 leaves that edge as it was; margins do take auto.
void SetEdgeValue(const FlexValue& v, YGEdge edge, void (*points)(YGNodeRef, YGEdge, float),
                  void (*percent)(YGNodeRef, YGEdge, float), void (*automatic)(YGNodeRef, YGEdge), YGNodeRef node)
{
    FlexValue::Switch sw(v);
    sw.if_point([&](float x) { points(node, edge, x); }).if_percent([&](float x) { percent(node, edge, x); });
    if (automatic != nullptr) sw.if_auto([&] { automatic(node, edge); });
}

// The measure callback Yoga calls during a layout. layout_prepare() installs it on nodes without
// children, and it uses the context and the container without a test, so it must not be set on a
// node that has no container.
YGSize MeasureLeaf(YGNodeConstRef node, float w, YGMeasureMode wm, float h, YGMeasureMode hm)
{
    const QFContext* ctx = static_cast<const QFContext*>(YGNodeGetContext(node));
    const UILayerContainer* container = ctx->container;
    return container->measure_node(node, w, wm, h, hm);
}

// Width and height of the box (0, 0, right, bottom) turned by -angle degrees about (ox, oy),
// counting both edges' pixels.
YGSize TurnedSize(float right, float bottom, float angle, float ox, float oy)
{
    // The edges are inclusive, hence the callers' - 1 and the + 1 here: a sprite of 64 by 32 comes
    // in as right 63 and bottom 31, and unturned it gives 64 by 32 back.
    const tagQFRECT r = RotateRectAroundOrigin(tagQFRECT{0, 0, right, bottom}, ox, oy, -angle);
    return YGSize{r.right - r.left + 1, r.bottom - r.top + 1};
}

// A UI element's room element is always of the UI element's own kind; another kind is a
// broken invariant.
void RequireKind(const CLayerElementBase* element, eLayerElementType type)
{
    // apply_to_room_element() casts the element to its derived type straight after this test, so
    // the test has to come first. The chain below only picks the assertion text for the expected
    // kind.
    if (element->Kind() == type) return;
    const char* text = type == eLayerElementType_Instance   ? "element->m_type == eLayerElementType_Instance"
                       : type == eLayerElementType_Sequence ? "element->m_type == eLayerElementType_Sequence"
                       : type == eLayerElementType_Sprite   ? "element->m_type == eLayerElementType_Sprite"
                                                            : "element->m_type == eLayerElementType_Text";
    TWAssertFailed(text, __FILE__, __LINE__);
}

// The four floats are allocated at the first clip and rewritten by later passes, so an element
// that is never clipped keeps a null pointer. The order is left, top, right, bottom, with the last
// two as edges and not as sizes.
void SetClip(CLayerElementBase* e, const tagQFRECT& clip)
{
    if (e->m_pClipRect == nullptr) e->m_pClipRect = new float[4];
    e->m_pClipRect[0] = clip.left;
    e->m_pClipRect[1] = clip.top;
    e->m_pClipRect[2] = clip.right;
    e->m_pClipRect[3] = clip.bottom;
}

}  // namespace

// ---------------------------------------------------------------- reading the chunk

struct ChunkBuilder {
    // The buffer that the offsets in the records count from. It is passed to LoadChunk separately
    // from the chunk, since a node's record, name or child may lie elsewhere in the file.
    const uint8_t* base;
    size_t size;
    // Holds the path from the layer down to the node being built: Panel adds its offset on entry
    // and takes it out once its children are done. After a failure the leftovers do not matter, as
    // the builder serves one layer only.
    std::unordered_set<uint32_t> open = {};   // nodes being built, to refuse loops
    std::unordered_set<uint32_t> built = {};  // every node taken, to refuse one shared by two parents
    std::vector<std::pair<uint32_t, int32_t>> creationEntries = {};  // instance node -> its creation code entry
    // Set by the first Fail and never cleared. LoadChunk drops the layer when it is set, even
    // though Layer may have returned an object.
    bool failed = false;

    // Checks a record's whole range before anything is read from it. Offset 0 counts as missing
    // and fails like a range outside the file, so callers for whom 0 is legal, such as the child
    // loop and Name, test for it first.
    const uint8_t* At(uint32_t offset, uint32_t length)
    {
        const uint8_t* p = offset != 0 ? DataRange(base, size, offset, length) : nullptr;
        if (p == nullptr) Fail("a record at %u of %u bytes lies outside the file", offset, length);
        return p;
    }
    void Fail(const char* format, uint32_t a, uint32_t b)
    {
        // Only the first failure is reported; what follows from it on the way out stays silent.
        // The format has to use exactly two unsigned values, and a message longer than the buffer
        // is cut off.
        if (!failed) {
            char text[160];
            std::snprintf(text, sizeof text, format, a, b);
            GameData_Error("chunk \"UILR\": %s", text);
        }
        failed = true;
    }
    // What each node built costs, charged to the chunk's budget; false (and the chunk
    // refused) once the chunk would cost more than its size allows.
    bool Charge(uint64_t bytes, uint32_t offset)
    {
        // Without a current budget nothing is limited. Otherwise the cost is charged before the
        // element is made or the panel's node is created, so a chunk with too many nodes stops
        // early instead of after the memory is taken.
        ChunkBudget* budget = ChunkBudget::Current();
        if (budget == nullptr || budget->Make(bytes)) return true;
        Fail("node %u would take the chunk past its memory budget (%u bytes a node)", offset, uint32_t(bytes));
        return false;
    }
    // A stored value takes 8 bytes, the number and then its unit. A unit above 3 is read as 0,
    // undefined, so damaged data leaves the style at its default. The copy by memcpy avoids
    // reading a float through a pointer that may not be aligned for it.
    FlexValue Value(const uint8_t* p)
    {
        FlexValue v;
        std::memcpy(&v.value, p, 4);
        v.unit = ReadU32(p + 4);
        if (v.unit > 3) v.unit = 0;
        return v;
    }
    float Float(const uint8_t* p)
    {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    // Reads 64 bytes: four words, two gaps, four values of 8 bytes and two more words. Both
    // callers rely on that size: a layer record is 12 + 64 = 76 bytes and a panel record 136 + 64
    // = 200. The padding comes in the order left, right, top, bottom.
    ContainerFlexProperties Properties(const uint8_t* p)
    {
        ContainerFlexProperties c;
        c.alignItems = int32_t(ReadU32(p));
        c.flexDirection = int32_t(ReadU32(p + 4));
        c.flexWrap = int32_t(ReadU32(p + 8));
        c.alignContent = int32_t(ReadU32(p + 12));
        c.rowGap = Float(p + 16);
        c.columnGap = Float(p + 20);
        for (int i = 0; i < 4; ++i) c.padding[i] = Value(p + 24 + 8 * i);
        c.justifyContent = int32_t(ReadU32(p + 56));
        c.layoutDirection = int32_t(ReadU32(p + 60));
        return c;
    }
    // Null for offset 0 as well as for a name that cannot be read. A caller to whom the difference
    // matters looks at the offset first, as Panel does: it accepts an unnamed panel but refuses a
    // bad name offset.
    const char* Name(uint32_t offset) { return offset != 0 ? DataString(base, size, offset) : nullptr; }

    // What a sequence record and a sprite record share.
    template <typename Parameters>
    void Graphic(Parameters& p, const uint8_t* r, int32_t order, const InstanceFlexProperties& flex)
    {
        // The words at r + 4 and r + 36 are left to the caller, because their meaning depends on
        // the kind: the asset's index, and then the head position of a sequence or the image index
        // of a sprite. Positions are stored as signed whole numbers, scales as floats.
        p.creationOrder = order;
        p.name = Name(ReadU32(r));
        p.x = float(int32_t(ReadU32(r + 8)));
        p.y = float(int32_t(ReadU32(r + 12)));
        p.xscale = Float(r + 16);
        p.yscale = Float(r + 20);
        p.colour = ReadU32(r + 24);
        p.imageSpeed = Float(r + 28);
        p.speedType = int32_t(ReadU32(r + 32));
        p.angle = Float(r + 40);
        p.flex = flex;
    }

    bool Element(UILayerContainer& owner, uint32_t type, uint32_t offset)
    {
        // Full record sizes by node type; Container lets only 3 to 6 through, so the first three
        // entries are never used. Each record is a 12-byte head, the kind's own fields and 28
        // bytes of flex settings at the end. For an instance that is 12 + 48 + 28 = 88, which is
        // why f is found by counting back from the end.
        static const uint32_t kSizes[7] = {0, 0, 0, 88, 84, 84, 120};
        if (!Charge(sizeof(UILayerElement), offset)) return false;
        const uint8_t* node = At(offset, kSizes[type]);
        if (node == nullptr) return false;
        const uint8_t* r = node + 12;
        const uint8_t* f = node + kSizes[type] - 28;
        // Elements are numbered in steps of 10 in the order they are read, so the contents of a
        // panel come before the elements listed after that panel. LoadChunk sets the counter back
        // after a layer, which makes the numbers comparable within one layer only.
        const int32_t order = g_next_element_creation_order;
        g_next_element_creation_order += 10;
        InstanceFlexProperties flex;
        flex.visible = ReadU32(f) != 0;
        flex.anchor = int32_t(ReadU32(f + 4));
        flex.stretchWidth = ReadU32(f + 8) != 0;
        flex.stretchHeight = ReadU32(f + 12) != 0;
        flex.tileH = ReadU32(f + 16) != 0;
        flex.tileV = ReadU32(f + 20) != 0;
        flex.keepAspect = ReadU32(f + 24) != 0;
        std::unique_ptr<UILayerElement> e;
        switch (ElementKind(type)) {
        case ElementKind::Instance: {
            UILayerInstance::CreationParameters p;
            p.creationOrder = order;
            p.x = float(int32_t(ReadU32(r)));
            p.y = float(int32_t(ReadU32(r + 4)));
            p.objectIndex = int32_t(ReadU32(r + 8));
            p.instanceId = int32_t(ReadU32(r + 12));
            p.xscale = Float(r + 20);
            p.yscale = Float(r + 24);
            p.imageSpeed = Float(r + 28);
            p.imageIndex = float(int32_t(ReadU32(r + 32)));
            p.colour = ReadU32(r + 36);
            p.angle = Float(r + 40);
            // Both calls may add code entries that belong to this layer. LoadChunk takes a mark
            // before building the layer and frees what came after it if the layer is refused, so
            // entries must not be made before that mark.
            p.creationCode = Code_CreateEntry(ReadU32(r + 16), false);
            p.preCreateCode = Code_CreateEntry(ReadU32(r + 44), false);
            p.flex = flex;
            creationEntries.emplace_back(offset, p.creationCode);
            e = std::make_unique<UILayerInstance>(p);
            break;
        }
        case ElementKind::Sequence: {
            UILayerSequenceGraphic::CreationParameters p;
            Graphic(p, r, order, flex);
            p.sequenceIndex = int32_t(ReadU32(r + 4));
            p.headPosition = Float(r + 36);
            e = std::make_unique<UILayerSequenceGraphic>(p);
            break;
        }
        case ElementKind::Sprite: {
            UILayerSpriteGraphic::CreationParameters p;
            Graphic(p, r, order, flex);
            p.spriteIndex = int32_t(ReadU32(r + 4));
            p.imageIndex = Float(r + 36);
            e = std::make_unique<UILayerSpriteGraphic>(p);
            break;
        }
        case ElementKind::Text: {
            UILayerTextItem::CreationParameters p;
            p.creationOrder = order;
            p.name = Name(ReadU32(r));
            p.x = float(int32_t(ReadU32(r + 4)));
            p.y = float(int32_t(ReadU32(r + 8)));
            p.fontIndex = int32_t(ReadU32(r + 12));
            p.xscale = Float(r + 16);
            p.yscale = Float(r + 20);
            p.angle = Float(r + 24);
            p.colour = ReadU32(r + 28);
            p.originX = Float(r + 32);
            p.originY = Float(r + 36);
            // A text offset of 0 (the tools never write one) is an empty text.
            const char* text = Name(ReadU32(r + 40));
            p.text = text != nullptr ? text : "";
            p.alignment = int32_t(ReadU32(r + 44));
            p.charSpacing = Float(r + 48);
            p.lineSpacing = Float(r + 52);
            p.paragraphSpacing = Float(r + 56);
            p.frameWidth = Float(r + 60);
            p.frameHeight = Float(r + 64);
            p.wrap = ReadU32(r + 68) != 0;
            p.wrapMode = ReadU32(r + 72) != 0;
            p.textOrigin = int32_t(ReadU32(r + 76));
            p.flex = flex;
            e = std::make_unique<UILayerTextItem>(p);
            break;
        }
        }
        owner.m_elements.push_back(std::move(e));
        return true;
    }

    // The container part: a node under the parent's, then the children.
    bool Container(UILayerContainer& c, UILayerContainer* parent, uint32_t offset, const uint8_t* node, int depth)
    {
        // The container is handed over as the node's context, which is how children(), the measure
        // callback and the insertion code get from a node back to its container.
        c.m_node = FLEXPANEL_Create_Node(&c);
        if (c.m_node == nullptr) return false;
        // Appending keeps the flex order equal to the order in the file. Elements get no node of
        // their own: they sit in m_elements and are all placed in the box of this container's
        // node.
        if (parent != nullptr) YGNodeInsertChild(parent->m_node, c.m_node, YGNodeGetChildCount(parent->m_node));
        const uint32_t count = ReadU32(node + 8);
        // The length is worked out in 64 bits. A damaged count of 0x40000000 would wrap to 0 in 32
        // bits and pass as an empty list; here it is checked as 0xFFFFFFFF bytes.
        const uint8_t* list = At(offset + 12, uint32_t(std::min<uint64_t>(uint64_t(count) * 4, 0xFFFFFFFFu)));
        if (list == nullptr) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t child = ReadU32(list + 4 * i);
            if (child == 0) continue;
            const uint8_t* head = At(child, 4);
            if (head == nullptr) return false;
            const uint32_t type = ReadU32(head);
            if (type == kNodePanel) {
                auto panel = std::make_unique<UILayerFlexPanel>();
                UILayerFlexPanel* p = panel.get();
                // The container takes ownership before the panel is filled, so a failure halfway
                // leaves nothing loose: the panel goes when the layer is destroyed. The raw
                // pointer stays valid, as moving the unique_ptr does not move the panel.
                c.m_panels.push_back(std::move(panel));
                if (!Panel(*p, c, child, depth + 1)) return false;
            } else if (type >= 3 && type <= 6) {
                if (!Element(c, type, child)) return false;
            } else {
                // An unknown type is reported and skipped, and the rest of the list is still read.
                // This differs from a damaged record, which refuses the whole layer.
                dbg_csol->Output("Unexpected node type %d in UILR chunk\n", int(type));
            }
        }
        return true;
    }

    bool Panel(UILayerFlexPanel& p, UILayerContainer& parent, uint32_t offset, int depth)
    {
        // Tested before the set of built nodes, as an ancestor is in both sets: a loop is then
        // reported as a loop and not as a second parent. The depth limit also bounds the recursion
        // between Panel and Container.
        if (depth > kMaxDepth || !open.insert(offset).second) {
            Fail("node %u is its own ancestor (or nests deeper than %u)", offset, kMaxDepth);
            return false;
        }
        // A tree never shares a node; a shared one would be built once per parent, so a
        // small chunk could make a huge tree.
        if (!built.insert(offset).second) {
            Fail("node %u has two parents (at depth %u)", offset, uint32_t(depth));
            return false;
        }
        if (!Charge(sizeof(UILayerFlexPanel) + kFlexNodeCost, offset)) return false;
        // The head shared by the nodes: the type, the offset of the record with the settings, and
        // the number of children. The list of child offsets follows directly at offset + 12.
        const uint8_t* node = At(offset, 12);
        if (node == nullptr || !Container(p, &parent, offset, node, depth)) return false;
        open.erase(offset);
        // A panel without its record is damage in the file: refused like a layer's.
        const uint8_t* d = At(ReadU32(node + 4), 200);
        if (d == nullptr) return false;
        const YGNodeRef n = p.m_node;
        Properties(d + 136).apply_flex_properties_to_node(n);
        // A panel may go without a name, and offset 0 says so. Only an offset that leads nowhere
        // refuses the layer.
        if (const uint32_t name = ReadU32(d); name != 0) {
            const char* text = Name(name);
            if (text == nullptr) {
                Fail("the name of panel %u at %u lies outside the file", offset, name);
                return false;
            }
            FLEXPANEL_Set_Name(n, text);
        }
        SetFlexValue(Value(d + 4), YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto, n);
        SetFlexValue(Value(d + 12), YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto, n);
        SetFlexValue(Value(d + 20), YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, nullptr, n);
        SetFlexValue(Value(d + 28), YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr, n);
        SetFlexValue(Value(d + 36), YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr, n);
        SetFlexValue(Value(d + 44), YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr, n);
        // The file stores edges as left, right, top, bottom, while Yoga numbers them left, top,
        // right, bottom. The table translates, so the loop index must not be used as a YGEdge.
        // Margins use the same table.
        const YGEdge insets[4] = {YGEdgeLeft, YGEdgeRight, YGEdgeTop, YGEdgeBottom};
        for (int i = 0; i < 4; ++i)
            SetEdgeValue(Value(d + 52 + 8 * i), insets[i], YGNodeStyleSetPosition, YGNodeStyleSetPositionPercent, nullptr, n);
        p.m_clip = ReadU32(d + 84) != 0;
        YGNodeStyleSetPositionType(n, YGPositionType(ReadU32(d + 88)));
        YGNodeStyleSetAlignSelf(n, YGAlign(ReadU32(d + 92)));
        for (int i = 0; i < 4; ++i)
            SetEdgeValue(Value(d + 96 + 8 * i), insets[i], YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent, YGNodeStyleSetMarginAuto, n);
        YGNodeStyleSetFlexGrow(n, Float(d + 128));
        YGNodeStyleSetFlexShrink(n, Float(d + 132));
        return true;
    }

    // Null is returned when the root itself is unusable. A layer refused later on still comes
    // back, partly built and with failed set, so the caller has to test both.
    std::unique_ptr<UILayer> Layer(uint32_t offset)
    {
        const uint8_t* node = At(offset, 12);
        if (node == nullptr) return nullptr;
        if (ReadU32(node) != kNodeLayer) {
            Fail("root node %u has type %u, not a UI layer", offset, ReadU32(node));
            return nullptr;
        }
        if (!built.insert(offset).second) {
            Fail("UI layer %u is listed twice (%u)", offset, offset);
            return nullptr;
        }
        auto layer = std::make_unique<UILayer>();
        open.insert(offset);
        if (!Container(*layer, nullptr, offset, node, 0)) return layer;
        // A missing record, a missing name and an unknown draw space are damage in the
        // file, not faults of ours: the layer is refused with a game-data error rather
        // than stopping the program, as a stopped load would end every restart too.
        const uint8_t* d = At(ReadU32(node + 4), 76);
        if (d == nullptr) return layer;
        // The layer keeps its own copy besides the node's style, since layout() passes
        // layoutDirection to Yoga on each pass. The cast limits the assignment to that base part
        // and leaves the rest of the layer alone. Panels only write these settings to their node.
        static_cast<ContainerFlexProperties&>(*layer) = Properties(d + 12);
        layer->apply_flex_properties_to_node(layer->m_node);
        const char* name = Name(ReadU32(d));
        const uint32_t space = ReadU32(d + 4);
        if (name == nullptr) {
            Fail("UI layer %u has no name (offset %u)", offset, ReadU32(d));
            return layer;
        }
        // 1 is GUI space and 2 is view space. create_layer() and layout_for_query() treat any
        // value but 1 as view space, so others have to be stopped here.
        if (space != 1 && space != 2) {
            Fail("UI layer %u has draw space %u", offset, space);
            return layer;
        }
        layer->m_name = name;
        layer->m_drawSpace = int32_t(space);
        layer->m_visible = ReadU32(d + 8) != 0;
        FLEXPANEL_Set_Name(layer->m_node, name);
        return layer;
    }
};

void LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* base, size_t size)
{
    if (length < 4) return;
    const uint32_t count = ReadU32(chunk);
    // Computed in 64 bits so that a huge count cannot wrap round and pass. Three layers need 4 + 3
    // * 4 = 16 bytes.
    if (uint64_t(count) * 4 + 4 > length) {
        GameData_Error("chunk \"UILR\": %u UI layers do not fit in %u bytes", count, length);
        return;
    }
    std::unordered_set<uint32_t> built;   // nodes taken by earlier layers
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(chunk + 4 + 4 * i);
        if (offset == 0) continue;
        // A new builder per layer, so that a damaged layer does not refuse the ones after it. Only
        // the set of nodes taken is carried along, swapped in here and back out after the build.
        // Nodes of a refused layer stay in it, so a later layer that shares one of them is refused
        // too.
        ChunkBuilder b{base, size};
        b.built.swap(built);
        const CodeMark mark = Code_Mark();  // the instance elements' code entries
        std::unique_ptr<UILayer> layer = b.Layer(offset);
        b.built.swap(built);
        if (layer != nullptr && !b.failed) {
            g_UILayers.push_back(std::move(layer));
            for (const auto& [node, entry] : b.creationEntries) g_UILayerCreationEntries[node] = entry;
        } else {
            // The elements hold the numbers of their code entries, so the layer is destroyed
            // before those entries are freed.
            layer.reset();
            Code_FreeSince(mark);
        }
        g_next_element_creation_order = 10;
    }
}

// ---------------------------------------------------------------- containers

void ContainerFlexProperties::apply_flex_properties_to_node(YGNodeRef n) const
{
    // Gaps are plain points, whereas padding may also be a percentage. Padding has no auto in
    // Yoga, so a value of unit 3 is ignored here, just like an undefined one.
    YGNodeStyleSetAlignItems(n, YGAlign(alignItems));
    YGNodeStyleSetFlexDirection(n, YGFlexDirection(flexDirection));
    YGNodeStyleSetFlexWrap(n, YGWrap(flexWrap));
    YGNodeStyleSetAlignContent(n, YGAlign(alignContent));
    YGNodeStyleSetGap(n, YGGutterRow, rowGap);
    YGNodeStyleSetGap(n, YGGutterColumn, columnGap);
    const YGEdge edges[4] = {YGEdgeLeft, YGEdgeRight, YGEdgeTop, YGEdgeBottom};
    for (int i = 0; i < 4; ++i) SetEdgeValue(padding[i], edges[i], YGNodeStyleSetPadding, YGNodeStyleSetPaddingPercent, nullptr, n);
    YGNodeStyleSetJustifyContent(n, YGJustify(justifyContent));
    YGNodeStyleSetDirection(n, YGDirection(layoutDirection));
}

UILayerContainer::~UILayerContainer()
{
    // Room elements (and instances) go with their elements, last first; a layer whose room layer
    // went first has none left to find.
    for (size_t i = m_elements.size(); i-- > 0;) m_elements[i].release();
    // The layer's nodes go with it, so that no script handle reaches a container
    // that is gone; the panels below delete their own nodes first.
    m_panels.clear();
    // A container that does not own its node must not delete it. For one that does, the delete
    // need not be recursive, as clearing m_panels has already dealt with the panels' nodes.
    if (m_node != nullptr && m_ownsNode) {
        // The node must not come back to a container that is going.
        FLEXPANEL_Get_Context(m_node)->container = nullptr;
        FLEXPANEL_Delete_Node(m_node, false);
    }
}

// Searches the whole subtree for a panel whose node has already been deleted, and returns false
// when it is not there. Panels found in a lower container are removed there, by the recursive
// call.
bool UILayerContainer::drop_panel(const UILayerContainer* panel)
{
    for (auto it = m_panels.begin(); it != m_panels.end(); ++it) {
        if (it->get() != panel) {
            if ((*it)->drop_panel(panel)) return true;
            continue;
        }
        // The panel is moved out before the erase, which would otherwise destroy it together with
        // the panels below it. The erase and the push_back calls invalidate the iterator, so the
        // function has to return without going on with the loop. The panel dies at that return,
        // releasing its elements but not touching the freed node.
        std::unique_ptr<UILayerFlexPanel> gone = std::move(*it);
        m_panels.erase(it);
        // A delete that was not recursive left the nodes below as roots: their panels
        // are still the layer's, and go with it.
        UILayerContainer& base = *gone;
        for (auto& p : base.m_panels) m_panels.push_back(std::move(p));
        base.m_panels.clear();
        base.m_node = nullptr;  // freed already
        return true;
    }
    return false;
}

// Follows the Yoga tree and not m_panels, so the result matches the present parents and order even
// after nodes were moved. Nodes without a container are left out, and so are the nodes below them.
// The cast is sound because a container that is not a UI layer is a panel. The list is a copy, so
// the tree may change while a caller walks it.
std::vector<UILayerFlexPanel*> UILayerContainer::children() const
{
    std::vector<UILayerFlexPanel*> out;
    for (uint32_t i = 0; i < YGNodeGetChildCount(m_node); ++i) {
        const YGNodeRef child = YGNodeGetChild(m_node, i);
        if (child == nullptr) TWAssertFailed("child_node != NULL", __FILE__, __LINE__);
        const QFContext* ctx = static_cast<const QFContext*>(YGNodeGetContext(child));
        if (ctx != nullptr && ctx->container != nullptr && !ctx->container->is_ui_layer())
            out.push_back(static_cast<UILayerFlexPanel*>(ctx->container));
    }
    return out;
}

// Goes depth first: the panels below, then the elements here. Hiding comes last because
// set_visibility() works on room elements, which have to exist by then.
void UILayerContainer::create_elements(CLayer* layer, bool runEvents)
{
    for (UILayerFlexPanel* p : children()) p->create_elements(layer, runEvents);
    for (UILayerElement& e : m_elements) e.create_element(layer, runEvents);
    if (YGNodeStyleGetDisplay(m_node) == YGDisplayNone) set_visibility(false);
}

// A node with display none turns the request into hidden before it is passed down. Showing a layer
// therefore leaves the contents of such a panel hidden, however deep they are.
void UILayerContainer::set_visibility(bool visible)
{
    if (YGNodeStyleGetDisplay(m_node) == YGDisplayNone) visible = false;
    for (UILayerFlexPanel* p : children()) p->set_visibility(visible);
    for (const UILayerElement& e : m_elements) e.set_visibility(visible);
}

// Yoga does not accept a measure function on a node with children, so it is taken off as soon as
// there are any. A leaf is marked dirty on each pass, since Yoga cannot know that a text or sprite
// has changed and would reuse its cached size. The function must be set before that, as Yoga
// allows marking only for measured leaves.
void UILayerContainer::layout_prepare()
{
    for (UILayerFlexPanel* p : children()) p->layout_prepare();
    if (YGNodeGetChildCount(m_node) > 0) {
        YGNodeSetMeasureFunc(m_node, nullptr);
    } else {
        YGNodeSetMeasureFunc(m_node, MeasureLeaf);
        YGNodeMarkDirty(m_node);
    }
}

YGSize UILayerContainer::measure_node(YGNodeConstRef node, float width, YGMeasureMode wm, float height, YGMeasureMode hm) const
{
    // A measure function set on the node goes first, and its answer takes the place of the offered
    // width and height in everything below.
    if (FLEXPANEL_NodeHasMeasureFunc(const_cast<YGNodeRef>(node))) {
        const YGSize s = FLEXPANEL_NodeMeasureFunc(node, width, wm, height, hm);
        width = s.width;
        height = s.height;
    }
    // Without a limit the elements are offered FLT_MAX. calc_base_text_size() relies on its own
    // clamp to turn that into a usable wrap width.
    const float cw = wm == YGMeasureModeUndefined ? FLT_MAX : width;
    const float ch = hm == YGMeasureModeUndefined ? FLT_MAX : height;
    float mw = 0, mh = 0;
    for (const UILayerElement& e : m_elements) {
        const YGSize s = e.measure_item(node, cw, ch);
        mw = std::max(mw, s.width);
        mh = std::max(mh, s.height);
    }
    // The container takes its largest element in each direction, not their sum, because they
    // overlap in one box. With elements 120 and 200 wide and 300 offered, Exactly gives 300,
    // AtMost gives 200 and Undefined gives 200. Without elements the size is 0 unless it is given
    // exactly.
    auto pick = [](YGMeasureMode m, float given, float largest) {
        return m == YGMeasureModeExactly ? given : m == YGMeasureModeAtMost ? std::min(given, largest) : largest;
    };
    return YGSize{pick(wm, width, mw), pick(hm, height, mh)};
}

void UILayerContainer::position(const tagQFRECT& rect, const tagQFRECT& clipIn, bool clipping)
{
    const float l = YGNodeLayoutGetLeft(m_node), t = YGNodeLayoutGetTop(m_node);
    const float w = YGNodeLayoutGetWidth(m_node), h = YGNodeLayoutGetHeight(m_node);
    // Yoga's positions are relative to the parent, so the parent's corner is added. The box ends
    // on its last pixel: a parent at 100, an offset of 10 and a width of 50 give 110 to 159. The
    // code that receives it adds the 1 back to get the width.
    const tagQFRECT box{rect.left + l, rect.top + t, rect.left + l + w - 1, rect.top + t + h - 1};
    tagQFRECT clip = clipIn;
    if (m_clip) {
        // Nested clips can only shrink, as each is cut with the one from above: 0 to 99 and 50 to
        // 149 leave 50 to 99. Boxes that do not meet leave a right edge smaller than the left one.
        // Once clipping is on, it stays on for everything below.
        clip = tagQFRECT{std::max(clip.left, box.left), std::max(clip.top, box.top), std::min(clip.right, box.right),
                         std::min(clip.bottom, box.bottom)};
        clipping = true;
    }
    for (UILayerFlexPanel* p : children()) p->position(box, clip, clipping);
    for (UILayerElement& e : m_elements) e.position(box, clip, clipping);
}

// ---------------------------------------------------------------- layers

void UILayer::create_layer(int depth)
{
    // Does nothing without a running room or when the layer already has its room layer, so it may
    // be called again. The kind chosen here decides which passes layout() accepts later, and
    // m_visible is copied only at this moment.
    if (Run_Room == nullptr || m_roomLayer != nullptr) return;
    const int32_t kind = m_drawSpace == 1 ? LAYER_TYPE_UI_FLEX : LAYER_TYPE_UI;
    m_roomLayer = CLayerManager::AddLayer(Run_Room, depth, m_name.c_str(), kind);
    if (m_roomLayer == nullptr) return;
    m_roomLayer->m_visible = m_visible;
    create_elements(m_roomLayer, false);
}

void UILayer::destroy_layer()
{
    // Only while the running room still holds it; a room that ended took it along.
    if (m_roomLayer != nullptr && Run_Room != nullptr && CLayerManager::GetLayerFromID(Run_Room, m_roomLayer->m_id) == m_roomLayer)
        CLayerManager::RemoveLayer(Run_Room, m_roomLayer->m_id);
    m_roomLayer = nullptr;
}

void UILayer::layout(const tagQFRECT& rect, int mode, bool force)
{
    // A measure function that moves or shows a layer runs inside a layout pass: laying a
    // tree out again there would walk the nodes the pass is walking (for its own layer,
    // without end). What it changed is laid out at the layer's next pass.
    if (FLEXPANEL_Measuring()) return;
    // Once it has a room layer, a layer takes the passes of its kind, and a hidden one
    // only its first.
    if (m_roomLayer != nullptr && !force) {
        if (!m_roomLayer->m_visible && m_laidOutOnce) return;
        if (m_roomLayer->m_type != mode) return;
    }
    // Stored after the tests above, so a skipped pass does not replace the rectangle and mode of
    // the last real one.
    m_lastRect = rect;
    m_lastMode = mode;
    layout_prepare();
    // The rectangle passed in ends one past its last pixel, unlike the boxes position() hands
    // down: {0, 0, 1280, 720} lays out 1280 by 720. The sizes come from rect itself, before any
    // offset, so the offsets below move the finished layout without resizing it.
    YGNodeCalculateLayout(m_node, rect.right - rect.left, rect.bottom - rect.top, YGDirection(layoutDirection));
    // The GUI offsets of the maximise mode move every layer, in view space too.
    tagQFRECT p = rect;
    if (g_GUI_Xoffset != kGUIOffsetUnset) {
        p.left += g_GUI_Xoffset;
        p.right += g_GUI_Xoffset;
    }
    if (g_GUI_Yoffset != kGUIOffsetUnset) {
        p.top += g_GUI_Yoffset;
        p.bottom += g_GUI_Yoffset;
    }
    p.left += m_xoffset;
    p.right += m_xoffset;
    p.top += m_yoffset;
    p.bottom += m_yoffset;
    // The first clip is the layer's own rectangle with clipping off, so it cuts nothing yet. It
    // still matters to a sprite tiled in one direction, which takes the other two clip edges from
    // it.
    position(p, p, false);
    m_laidOutOnce = true;
}

void UILayer::layout_for_query()
{
    // GUI space over the active camera's view (the application surface without one),
    // view space over the display; in the pass of its own kind, as the GUI's mode (1)
    // is no room layer's kind and would skip the pass. A hidden layer laid out once is
    // skipped, as by every pass.
    float w = 0, h = 0;
    if (m_drawSpace == 1) {
        if (const CCamera* camera = g_CM != nullptr ? g_CM->GetActiveCamera() : nullptr) {
            w = camera->GetViewWidth();
            h = camera->GetViewHeight();
        } else {
            int32_t width = 0, height = 0;
            // Without a camera manager or an active camera, the size comes from the runner.
            g_UILayerRunnerHooks.applicationSize(&width, &height);
            w = float(width);
            h = float(height);
        }
    } else {
        w = float(g_DeviceWidth);
        h = float(g_DeviceHeight);
    }
    layout(tagQFRECT{0, 0, std::max(w, 0.0f), std::max(h, 0.0f)}, m_drawSpace == 1 ? LAYER_TYPE_UI_FLEX : LAYER_TYPE_UI, false);
}

// ---------------------------------------------------------------- elements

YGSize UILayerElement::calc_base_text_size(float width) const
{
    // The text is measured only while its room element exists. Before that, and after the element
    // has gone, it counts as 0 by 0 and takes no room in the layout.
    if (roomElementId < 0 || Run_Room == nullptr) return YGSize{0, 0};
    const CLayerElementBase* base = CLayerManager::GetElementFromID(Run_Room, roomElementId);
    if (base == nullptr) return YGSize{0, 0};
    RequireKind(base, eLayerElementType_Text);
    float w = 0, h = 0;
    if (wrap) {
        // The wrap width is in unscaled units, as the scale is applied to the result at the end.
        // With 400 available and a scale of 2 the text wraps at 200, and the lines then cover up
        // to 400. A text that does not stretch wraps at its own frame width instead.
        float wrapWidth = flex.stretchWidth ? (xscale != 0 ? width / xscale : width) : frameWidth;
        // An unlimited layout offers FLT_MAX, which does not fit the conversion to int32_t below;
        // NaN and infinity do not either. All of them become 1e9, wide enough to count as no
        // limit.
        if (!std::isfinite(wrapWidth) || wrapWidth > 1e9f) wrapWidth = 1e9f;
        // A huge negative width (a tiny scale, a stored frame) is a narrow one as well: its
        // integer form would overflow.
        if (wrapWidth < -1e9f) wrapWidth = -1e9f;
        GR_Text_Measure_IDEStyleW(text.c_str(), asset, float(int32_t(wrapWidth)), true, wrapMode ? 1 : 0, charSpacing,
                                  lineSpacing, paragraphSpacing, w, h);
    } else {
        GR_Text_Measure_IDEStyle(text.c_str(), asset, charSpacing, lineSpacing, paragraphSpacing, w, h);
    }
    return YGSize{w * xscale, h * yscale};
}

void UILayerElement::position_text(float W, float H)
{
    const YGSize b = calc_base_text_size(W);
    const float bw = b.width, bh = b.height;
    // Starts from the element's own scales on each pass, so the result of an earlier stretch does
    // not build up in the next. A wrapped text keeps these scales: it stretches through its frame,
    // set at the end.
    placed.xscale = xscale;
    placed.yscale = yscale;
    const bool stretching = flex.stretchWidth || flex.stretchHeight;
    // A text of no size (empty, or scaled to 0) has nothing to stretch from: divided by
    // its size, its scales would become infinite or NaN. It keeps its own.
    if (!wrap && stretching && bw > 0 && bh > 0) {
        float tw = flex.stretchWidth ? W : bw, th = flex.stretchHeight ? H : bh;
        if (flex.keepAspect) {
            const float a = bw / bh;
            if (flex.stretchWidth && flex.stretchHeight) {
                if (a * th < tw) placed.xscale = a * th / bw;
                else {
                    placed.xscale = tw / bw;
                    th = tw / a;
                }
            } else if (flex.stretchWidth) {
                placed.xscale = W / bw;
                th = W / a;
            } else {
                placed.xscale = a * H / bw;
            }
        } else if (flex.stretchWidth) {
            placed.xscale = W / bw;
        }
        if (flex.stretchHeight || flex.keepAspect) placed.yscale = th * yscale / bh;
    }
    // The frame is measured before scaling, so the box is divided by the scale: a width of 300 at
    // a scale of 1.5 makes a frame of 200. With a scale of 0 the stored frame is kept, as the
    // division would not be finite.
    placed.frameWidth = flex.stretchWidth && placed.xscale != 0 ? W / placed.xscale : frameWidth;
    placed.frameHeight = flex.stretchHeight && placed.yscale != 0 ? H / placed.yscale : frameHeight;
}

YGSize UILayerElement::measure_shared(YGNodeConstRef node, float W, float H) const
{
    float w = 0, h = 0;
    if (kind == ElementKind::Text) {
        const YGSize b = calc_base_text_size(W);
        // A plain text reports its measured size directly. The aspect correction below is only for
        // an unwrapped text that stretches and keeps its aspect.
        if (wrap || !flex.keepAspect || !(flex.stretchWidth || flex.stretchHeight)) return b;
        w = b.width;
        h = b.height;
    }
    if (kind == ElementKind::Sprite || kind == ElementKind::Instance) {
        const CInstance* made = kind == ElementKind::Instance && madeInstance >= 0 ? CInstance::Find(madeInstance) : nullptr;
        // An instance is measured by the sprite it has now, not by the one its object started
        // with. Without a sprite, or before the instance is made, the size stays 0 by 0.
        const int32_t sprite = kind == ElementKind::Sprite ? asset : made != nullptr ? made->i_spriteindex : -1;
        if (const CSprite* s = Sprite_Data(sprite)) {
            // A mirrored sprite takes as much room as an unmirrored one: 64 pixels at a scale of
            // -2 count as 128. The origin is scaled the same way, so the box turns about the right
            // point.
            const float sx = std::fabs(xscale), sy = std::fabs(yscale);
            const YGSize b = TurnedSize(sx * float(s->i_width) - 1, sy * float(s->i_height) - 1, angle,
                                        float(s->i_xorig) * sx, float(s->i_yorig) * sy);
            w = b.width;
            h = b.height;
        }
    }
    if (kind == ElementKind::Sequence) {
        if (const CSequence* q = g_SequenceManager.GetSequenceFromID(asset)) {
            w = q->m_width;
            h = q->m_height;
        }
    }
    return stretch_item_size(node, W, H, flex, YGSize{w, h});
}

YGSize UILayerElement::stretch_item_size(YGNodeConstRef node, float W, float H, const InstanceFlexProperties& flex,
                                         YGSize size)
{
    const float w = size.width, h = size.height;
    // No width or no height: no aspect to keep (the ratio would be 0, infinite or NaN).
    if (!(flex.keepAspect && (flex.stretchWidth || flex.stretchHeight)) || h == 0 || w == 0) return YGSize{w, h};
    const float r = w / h, mw = std::min(w, W);
    const bool widthAuto = YGNodeStyleGetWidth(node).unit == YGUnitAuto;
    const bool heightAuto = YGNodeStyleGetHeight(node).unit == YGUnitAuto;
    if (widthAuto && heightAuto) {
        const float mh = std::min(h, H);
        // Fits the item's aspect into the space offered. An item of 200 by 100 in 100 by 100 has r
        // = 2 and mw / mh = 1, so the width is the limit and the result is 200 by 50. The full
        // width is returned on purpose of the caller's limit: measure_node() cuts it to 100 in
        // AtMost mode.
        return r > mw / mh ? YGSize{w, std::fabs(mw / r)} : YGSize{std::fabs(r * mh), h};
    }
    if (widthAuto) return YGSize{std::fabs(r * H), std::fabs(mw / r)};
    return YGSize{w, std::fabs(W / r)};
}

ElementPoint UILayerElement::translate_element_position(const tagQFRECT& rect, float dx, float dy,
                                                        const InstanceFlexProperties& flex)
{
    const float W = rect.right - rect.left + 1, H = rect.bottom - rect.top + 1;
    // The anchor counts 0 to 8 row by row from the top left. Anchor 5 is column 2, row 1, the
    // middle of the right edge: in a box from (100, 50) to (199, 149) that is x = 199 and y = 50 +
    // 50 = 100. The element's stored position is then added as an offset.
    const int column = flex.anchor % 3, row = flex.anchor / 3;
    const float ax = column == 0 ? rect.left : column == 1 ? rect.left + W * 0.5f : rect.right;
    const float ay = row == 0 ? rect.top : row == 1 ? rect.top + H * 0.5f : rect.bottom;
    return ElementPoint{ax + dx, ay + dy};
}

void UILayerContainer::visit_children(const std::function<void(UILayerFlexPanel*)>& visit)
{
    // Walks the list made by children(), so the callback may insert or move panels without
    // disturbing the loop. A panel deleted by the callback would still be visited if its turn had
    // not come.
    for (UILayerFlexPanel* p : children()) visit(p);
}

void UILayerContainer::visit_children(const std::function<void(const UILayerFlexPanel*)>& visit) const
{
    for (const UILayerFlexPanel* p : children()) visit(p);
}

void UILayerContainer::offset_creation_order(int delta)
{
    // Adds the same amount throughout the subtree, so the order among its elements does not
    // change.
    visit_children([delta](UILayerFlexPanel* p) { p->offset_creation_order(delta); });
    for (UILayerElement& e : m_elements) e.set_creation_order(e.get_creation_order() + delta);
}

int UILayerContainer::get_max_creation_order() const
{
    // Looks at this container's own elements, not at the panels below. The first element sets the
    // maximum instead of being compared with 0, so a container with only negative orders reports a
    // negative one; 0 is the answer when it is empty.
    int m = 0;
    bool any = false;
    for (const UILayerElement& e : m_elements) {
        m = any ? std::max(m, int(e.get_creation_order())) : int(e.get_creation_order());
        any = true;
    }
    return m;
}

void UILayerElement::position_instance(float W, float H)
{
    // The instance's own sprite, unscaled, turned by the element's angle.
    const CInstance* made = madeInstance >= 0 ? CInstance::Find(madeInstance) : nullptr;
    const CSprite* s = made != nullptr ? Sprite_Data(made->i_spriteindex) : nullptr;
    // Cleared on each pass, so a pass that returns early leaves the instance's present scales
    // alone. apply_to_room_element() writes a scale only when its flag is set.
    placed.setXScale = placed.setYScale = false;
    if (s == nullptr || !(flex.stretchWidth || flex.stretchHeight)) return;
    const YGSize b = TurnedSize(float(s->i_width) - 1, float(s->i_height) - 1, angle, float(s->i_xorig), float(s->i_yorig));
    const float w = b.width, h = b.height;
    // Bounds of no width or height have nothing to stretch from: divided by them, the
    // scales would become infinite or NaN. The instance keeps its own.
    if (w <= 0 || h <= 0) return;
    if (flex.stretchWidth && flex.stretchHeight) {
        float gw = W, gh = H;
        if (flex.keepAspect) {
            const float a = w / h;
            // The larger box of the right aspect that still fits. Bounds of 200 by 100 in a box of
            // 300 by 300 have a = 2; 2 * 300 is not below 300, so the width decides and gives 300
            // by 150. The position then moves down by (150 - 300) * -0.5 = 75, and both scales are
            // 1.5.
            if (a * H < W) gw = a * H, gh = H;
            else gw = W, gh = W / a;
            // The kept-aspect box is centred in the container's.
            placed.x += (gw - W) * -0.5f;
            placed.y += (gh - H) * -0.5f;
        }
        placed.xscale = gw / w;
        placed.yscale = gh / h;
    } else if (flex.stretchWidth) {
        placed.xscale = W / w;
        if (flex.keepAspect) {
            placed.yscale = placed.xscale;
            // Only one direction is stretched, so the other follows by the aspect and may come out
            // larger or smaller than the box. It is centred either way; when it is larger, the
            // shift is negative.
            placed.y += (h * placed.yscale - H) * -0.5f;
        }
    } else {
        placed.yscale = H / h;
        if (flex.keepAspect) {
            placed.xscale = placed.yscale;
            placed.x += (w * placed.xscale - W) * -0.5f;
        }
    }
    // A direction that is neither stretched nor tied to the other by the aspect is not written, so
    // a scale set by a script survives there.
    placed.setXScale = flex.stretchWidth || flex.keepAspect;
    placed.setYScale = flex.stretchHeight || flex.keepAspect;
}

// Two steps: the first works out the result in placed, the second copies it to the room element.
// The result is also kept when the room element is missing, in which case the second step does
// nothing.
void UILayerElement::position_shared(const tagQFRECT& box, const tagQFRECT& clip, bool clipping)
{
    position_placement(box, clip, clipping);
    apply_to_room_element();
}

void UILayerElement::create_shared(CLayer* layer, bool runEvents)
{
    if (Run_Room == nullptr || layer == nullptr) return;
    if (roomElementId >= 0) {
        // Made before: moved to this layer when it is on another one. It leaves the old
        // layer's list first: linked into two lists, either layer's walk would run into
        // the other's elements, and freeing one layer would leave the other pointing at
        // freed elements.
        CLayerElementBase* made = CLayerManager::GetElementFromID(Run_Room, roomElementId);
        if (made != nullptr && made->m_pLayer != layer) {
            if (made->m_pLayer != nullptr) made->m_pLayer->m_elements.Remove(made);
            CLayerManager::AddElementToLayer(Run_Room, layer, made, false);
        }
        return;
    }
    // Instances are made by the runner. The other kinds are filled in here, added to the room
    // layer and remembered by id, and that id makes the next call take the branch above.
    if (kind == ElementKind::Instance) {
        create_instance(layer, runEvents);
        return;
    }
    if (kind == ElementKind::Text) {
        CLayerTextElement* t = CLayerManager::GetNewTextElement();
        t->m_x = x;
        t->m_y = y;
        t->m_fontIndex = asset;
        t->m_xscale = xscale;
        t->m_yscale = yscale;
        t->m_angle = angle;
        // The colour carries its alpha in the top byte: 0x80FFFFFF becomes the blend 0xFFFFFF and
        // an alpha of 128 / 255, about 0.5.
        t->m_blend = colour & 0xFFFFFF;
        t->m_alpha = float(colour >> 24) / 255.0f;
        t->m_xorigin = originX;
        t->m_yorigin = originY;
        t->m_origin = textOrigin;
        t->m_pText = QFStrDup(text.c_str());
        // The lowest byte holds the horizontal alignment and the next one the vertical: 0x0201
        // gives 1 and 2.
        t->m_halign = uint8_t(alignment & 0xFF);
        t->m_valign = uint8_t((alignment >> 8) & 0xFF);
        t->m_charSpacing = charSpacing;
        t->m_lineSpacing = lineSpacing;
        t->m_paragraphSpacing = paragraphSpacing;
        t->m_frameW = frameWidth;
        t->m_frameH = frameHeight;
        t->m_wrap = wrap;
        t->m_wrapMode = wrapMode ? 1 : 0;
        t->m_order = creationOrder;
        t->m_pUIElement = this;
        if (name != nullptr) t->m_pName = QFStrDup(name);
        roomElementId = CLayerManager::AddNewElement(Run_Room, layer, t, true);
        return;
    }
    if (kind == ElementKind::Sequence) {
        CLayerSequenceElement* q = CLayerManager::GetNewSequenceElement();
        q->m_sequenceIndex = asset;
        q->m_headPosition = headPosition;
        q->m_playbackspeedtype = speedType;
        q->m_imageScaleX = xscale;
        q->m_imageScaleY = yscale;
        // A stretched sequence or sprite is drawn unturned, as its scales are computed from the
        // upright size and would not fill the box otherwise.
        q->m_imageAngle = flex.stretchWidth || flex.stretchHeight ? 0.0f : angle;
        q->m_imageBlend = colour & 0xFFFFFF;
        q->m_imageAlpha = float(colour >> 24) / 255.0f;
        q->m_x = x;
        q->m_y = y;
        q->m_sequenceSpeed = imageSpeed;
        q->m_order = creationOrder;
        q->m_pUIElement = this;
        if (name != nullptr) q->m_pName = QFStrDup(name);
        roomElementId = CLayerManager::AddNewElement(Run_Room, layer, q, true);
        return;
    }
    CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
    e->m_spriteIndex = asset;
    e->m_x = x;
    e->m_y = y;
    e->m_imageScaleX = xscale;
    e->m_imageScaleY = yscale;
    e->m_imageAngle = flex.stretchWidth || flex.stretchHeight ? 0.0f : angle;
    e->m_uiFlags[0] = flex.tileH;
    e->m_uiFlags[1] = flex.tileV;
    e->m_imageBlend = colour & 0xFFFFFF;
    e->m_imageAlpha = float(colour >> 24) / 255.0f;
    // A sprite that plays a sequence starts it at the same frame.
    e->m_imageIndex = e->m_sequencePos = imageIndex;
    e->m_imageSpeed = imageSpeed;
    e->m_playbackspeedtype = speedType;
    e->m_order = creationOrder;
    e->m_pUIElement = this;
    if (name != nullptr) e->m_pName = QFStrDup(name);
    // A failed add leaves the id at -1, which counts as not made, so a later call tries again.
    roomElementId = CLayerManager::AddNewElement(Run_Room, layer, e, true);
    if (roomElementId == -1) dbg_csol->Output("Attempting to add a sprite element with an index of -1\n");
}

// Copies the element's own scales and frame into the placement, so the constructors call it last,
// once those fields are filled. Elements that never stretch keep these scales.
void UILayerElement::start_placement()
{
    placed.xscale = xscale;
    placed.yscale = yscale;
    placed.frameWidth = frameWidth;
    placed.frameHeight = frameHeight;
}

UILayerInstance::UILayerInstance(const CreationParameters& p) : UILayerElementOfKind(p.creationOrder, p.flex)
{
    take_common(p);
    // The field asset holds whatever index the kind works with: here an object, in the other
    // constructors a sequence, a sprite or a font. It has to be read together with kind.
    asset = p.objectIndex;
    instanceId = p.instanceId;
    variables = p.variables;
    preCreateCode = p.preCreateCode;
    creationCode = p.creationCode;
    imageSpeed = p.imageSpeed;
    imageIndex = p.imageIndex;
    start_placement();
}

UILayerSequenceGraphic::UILayerSequenceGraphic(const CreationParameters& p) : UILayerElementOfKind(p.creationOrder, p.flex)
{
    take_graphic(p);
    asset = p.sequenceIndex;
    headPosition = p.headPosition;
    start_placement();
}

UILayerSpriteGraphic::UILayerSpriteGraphic(const CreationParameters& p) : UILayerElementOfKind(p.creationOrder, p.flex)
{
    take_graphic(p);
    asset = p.spriteIndex;
    imageIndex = p.imageIndex;
    start_placement();
}

UILayerTextItem::UILayerTextItem(const CreationParameters& p) : UILayerElementOfKind(p.creationOrder, p.flex)
{
    take_common(p);
    name = p.name;
    asset = p.fontIndex;
    originX = p.originX;
    originY = p.originY;
    textOrigin = p.textOrigin;
    text = p.text;
    alignment = p.alignment;
    charSpacing = p.charSpacing;
    lineSpacing = p.lineSpacing;
    paragraphSpacing = p.paragraphSpacing;
    frameWidth = p.frameWidth;
    frameHeight = p.frameHeight;
    wrap = p.wrap;
    wrapMode = p.wrapMode;
    start_placement();
}

void UILayerElement::create_instance(CLayer* layer, bool runEvents)
{
    // The element itself is passed along, since this method sets neither madeInstance nor
    // roomElementId, which the layout and release() use to find the instance.
    g_UILayerRunnerHooks.makeInstance(*this, layer, runEvents);
}

void UILayerElement::set_visibility(bool visible) const
{
    if (roomElementId < 0 || Run_Room == nullptr) return;
    if (CLayerElementBase* e = CLayerManager::GetElementFromID(Run_Room, roomElementId)) e->m_bVisible = visible;
}

// May be called more than once: the ids and the pointer are reset, so a second call finds nothing
// to do. The room element is looked up before its removal, because the room may have dropped it
// already.
void UILayerElement::release()
{
    if (roomElementId >= 0 && Run_Room != nullptr && CLayerManager::GetElementFromID(Run_Room, roomElementId) != nullptr)
        CLayerManager::RemoveElement(Run_Room, roomElementId, false, true, true);
    roomElementId = -1;
    // Its instance goes with it, also when its room layer went first (the layer
    // manager only unlinks the instances of the elements it removes).
    if (kind == ElementKind::Instance && madeInstance >= 0 && Run_Room != nullptr) {
        CInstance* instance = CInstance::Find(madeInstance);
        // An instance that is marked or whose destruction has begun is already on its way out, so
        // it is not destroyed a second time.
        if (instance != nullptr && (instance->m_Instflags & (INSTFLAG_MARKED | INSTFLAG_DESTROY_BEGUN)) == 0)
            g_UILayerRunnerHooks.destroyInstance(instance);
    }
    madeInstance = -1;
    // The variables are taken off the list of global objects before the pointer is dropped;
    // afterwards nothing here could name them any more.
    if (variables != nullptr) RemoveGlobalObject(variables);
    variables = nullptr;
}

void UILayerElement::apply_to_room_element()
{
    if (roomElementId < 0 || Run_Room == nullptr) return;
    CLayerElementBase* base = CLayerManager::GetElementFromID(Run_Room, roomElementId);
    if (kind == ElementKind::Instance) {
        // A room change gives the instance's element a new id: found again by the instance.
        if (base == nullptr) {
            // Looks the instance up in the present room and takes over the new id, so the next
            // pass finds the element directly. The back pointer has to be set again too, as this
            // is a different room element from the one first linked.
            CLayerInstanceElement** held = Run_Room->m_InstanceElementLookup.Find(madeInstance);
            if (held == nullptr || *held == nullptr) return;
            base = *held;
            roomElementId = base->m_id;
            base->m_pUIElement = this;
        }
        RequireKind(base, eLayerElementType_Instance);
        CInstance* instance = static_cast<CLayerInstanceElement*>(base)->m_pInstance;
        if (instance == nullptr) TWAssertFailed("instance != NULL", __FILE__, __LINE__);
        if (placed.setXScale) instance->SetImageScaleX(placed.xscale);
        if (placed.setYScale) instance->SetImageScaleY(placed.yscale);
        instance->SetPosition(placed.x, placed.y);
        if (placed.clipped) SetClip(base, placed.clip);
        return;
    }
    if (base == nullptr) return;  // gone: skipped
    if (kind == ElementKind::Sequence) {
        RequireKind(base, eLayerElementType_Sequence);
        auto* q = static_cast<CLayerSequenceElement*>(base);
        q->m_x = placed.x;
        q->m_y = placed.y;
        // Scales are written only when stretching, so an unstretched sequence keeps the scale a
        // script gave it. The position is written on each pass regardless.
        if (flex.stretchWidth || flex.stretchHeight) {
            q->m_imageScaleX = placed.xscale;
            q->m_imageScaleY = placed.yscale;
        }
        if (placed.clipped) SetClip(base, placed.clip);
        return;
    }
    if (kind == ElementKind::Text) {
        RequireKind(base, eLayerElementType_Text);
        auto* t = static_cast<CLayerTextElement*>(base);
        t->m_x = placed.x;
        t->m_y = placed.y;
        // Unlike sprites and sequences, a text has its scales and frame written on each pass,
        // stretched or not. A change made directly to the room element lasts until the next
        // layout.
        t->m_xscale = placed.xscale;
        t->m_yscale = placed.yscale;
        t->m_frameW = placed.frameWidth;
        t->m_frameH = placed.frameHeight;
        if (placed.clipped) SetClip(t, placed.clip);
        return;
    }
    RequireKind(base, eLayerElementType_Sprite);
    auto* e = static_cast<CLayerSpriteElement*>(base);
    e->m_x = placed.x;
    e->m_y = placed.y;
    // Only a stretched sprite is rescaled: a script's scale of another one stays.
    if (flex.stretchWidth || flex.stretchHeight) {
        e->m_imageScaleX = placed.xscale;
        e->m_imageScaleY = placed.yscale;
    }
    const tagQFRECT& b = placed.box;
    // The tile area is a corner and a size, not four edges: a box from 10 to 109 gives a width of
    // 100.
    e->m_tileArea[0] = b.left;
    e->m_tileArea[1] = b.top;
    e->m_tileArea[2] = b.right - b.left + 1;
    e->m_tileArea[3] = b.bottom - b.top + 1;
    if (placed.clipped) SetClip(e, placed.clip);
}

void UILayerElement::position_placement(const tagQFRECT& box, const tagQFRECT& clip, bool clipping)
{
    // The box is inclusive, so 110 to 159 is 50 wide. The kinds below all stretch to this size.
    const float W = box.right - box.left + 1, H = box.bottom - box.top + 1;
    const ElementPoint at = translate_element_position(box, x, y, flex);
    placed.x = at.x;
    placed.y = at.y;
    placed.box = box;
    if (clipping) {
        placed.clipped = true;
        placed.clip = clip;
    }
    if (kind == ElementKind::Text) {
        position_text(W, H);
        return;
    }
    if (kind == ElementKind::Instance) {
        position_instance(W, H);
        return;
    }
    if (kind == ElementKind::Sequence) {
        // The sequence's own size, unscaled; without a sequence, or one of no width or
        // height (a division by it would make the scales infinite or NaN), the scales stay.
        const CSequence* q = g_SequenceManager.GetSequenceFromID(asset);
        if (q != nullptr && q->m_width > 0 && q->m_height > 0 && (flex.stretchWidth || flex.stretchHeight)) {
            const float w = q->m_width, h = q->m_height;
            // A direction that does not stretch keeps the sequence's own size. With the aspect
            // kept and both stretched, a sequence of 100 by 50 in a box of 300 by 100 has a = 2; 2
            // * 100 is below 300, so the width becomes 200 and both scales 2. The position is not
            // changed, so the result is not centred as an instance's is.
            float gw = flex.stretchWidth ? W : w, gh = flex.stretchHeight ? H : h;
            if (flex.keepAspect) {
                const float a = w / h;
                if (flex.stretchWidth && flex.stretchHeight) {
                    if (a * gh < gw) gw = a * gh;
                    else gh = gw / a;
                } else if (flex.stretchWidth) {
                    gh = W / a;
                } else {
                    gw = a * H;
                }
            }
            placed.xscale = gw / w;
            placed.yscale = gh / h;
        }
        return;
    }
    if (kind != ElementKind::Sprite) return;
    // Stretched to the room element's sprite, which a script may have changed.
    int32_t sprite = asset;
    if (roomElementId >= 0 && Run_Room != nullptr)
        if (const CLayerElementBase* b = CLayerManager::GetElementFromID(Run_Room, roomElementId);
            b != nullptr && b->Kind() == eLayerElementType_Sprite)
            sprite = static_cast<const CLayerSpriteElement*>(b)->m_spriteIndex;
    const CSprite* s = Sprite_Data(sprite);
    // A sprite of no width or height has nothing to stretch from, and one scaled to no
    // size no aspect to keep: divided by that size, the scales would become infinite or
    // NaN. It keeps its own.
    const float sw = s != nullptr ? float(s->i_width) : 0.0f, sh = s != nullptr ? float(s->i_height) : 0.0f;
    if (sw > 0 && sh > 0 && (flex.stretchWidth || flex.stretchHeight)) {
        // Starts from the scaled size, so a direction that does not stretch keeps its scale: a
        // height of 32 at a scale of 2 gives 64, and 64 / 32 is 2 again. The aspect that is kept
        // is also the scaled one.
        const float nw = xscale * sw, nh = yscale * sh;
        float gw = flex.stretchWidth ? W : nw, gh = flex.stretchHeight ? H : nh;
        if (flex.keepAspect && nw != 0 && nh != 0) {
            const float a = nw / nh;
            if (flex.stretchWidth && flex.stretchHeight) {
                if (a * gh < gw) gw = a * gh;
                else gh = gw / a;
            } else if (flex.stretchWidth) {
                gh = W / a;
            } else {
                gw = a * H;
            }
        }
        placed.xscale = gw / sw;
        placed.yscale = gh / sh;
    }
    // Tiles stay inside the box.
    if (clipping) {
        // The clip from above is already in placed.clip, so only the tiled directions are narrowed
        // to the box; the others keep the inherited edges.
        if (flex.tileH) {
            placed.clip.left = std::max(clip.left, box.left);
            placed.clip.right = std::min(box.right, clip.right);
        }
        if (flex.tileV) {
            placed.clip.top = std::max(clip.top, box.top);
            placed.clip.bottom = std::min(box.bottom, clip.bottom);
        }
    } else if (flex.tileH || flex.tileV) {
        // No clip is in force, but a tiled sprite needs one. With tiling across only, left and
        // right come from the box, while top and bottom come from the rectangle passed down, which
        // is the whole layer's when nothing clips.
        placed.clipped = true;
        placed.clip.left = flex.tileH ? box.left : clip.left;
        placed.clip.right = flex.tileH ? box.right : clip.right;
        placed.clip.top = flex.tileV ? box.top : clip.top;
        placed.clip.bottom = flex.tileV ? box.bottom : clip.bottom;
    }
}

}  // namespace tw::uilayer

namespace {
// Null for a node without a context or without a container. A node can be in that state until
// UILayers_ChildInserted() gives it a panel, so callers have to test the result.
tw::uilayer::UILayerContainer* ContainerOf(YGNodeRef node)
{
    const QFContext* ctx = static_cast<const QFContext*>(YGNodeGetContext(node));
    return ctx != nullptr ? ctx->container : nullptr;
}

// The highest creation order in a node's subtree (a node without a container counts 0).
int32_t MaxOrder(YGNodeRef node)
{
    // Starts at 0, so a subtree with only negative orders also counts as 0.
    // UILayers_ChildInserted() computes its shift from this value.
    int32_t m = 0;
    if (auto* c = ContainerOf(node))
        for (const auto& e : c->elements()) m = std::max(m, e.creationOrder);
    for (uint32_t i = 0; i < YGNodeGetChildCount(node); ++i) m = std::max(m, MaxOrder(YGNodeGetChild(node, i)));
    return m;
}

// Walks the nodes themselves, so it also reaches containers below a node that has none.
// offset_creation_order() goes through children() and would stop there.
void OffsetOrders(YGNodeRef node, int32_t delta)
{
    if (auto* c = ContainerOf(node))
        for (auto& e : c->elements()) e.creationOrder += delta;
    for (uint32_t i = 0; i < YGNodeGetChildCount(node); ++i) OffsetOrders(YGNodeGetChild(node, i), delta);
}
}  // namespace

void UILayers_ChildInserted(YGNodeRef parent, YGNodeRef child)
{
    using tw::uilayer::UILayer;
    using tw::uilayer::UILayerFlexPanel;
    // The subtree's orders move to just below those of the nearest container above
    // that has elements, so that its elements draw behind that container's.
    if (ContainerOf(child) != nullptr) {
        // Takes the nearest ancestor whose highest order is above 0. If that is 30 and the
        // subtree's highest is 20, the shift is 30 - 20 - 1 = 9 and the subtree ends at 29. If no
        // ancestor qualifies, the orders stay as they are.
        for (YGNodeRef up = parent; up != nullptr; up = YGNodeGetParent(up)) {
            auto* c = ContainerOf(up);
            int32_t a = 0;
            if (c != nullptr)
                for (const auto& e : c->elements()) a = std::max(a, e.creationOrder);
            if (a != 0) {
                OffsetOrders(child, a - MaxOrder(child) - 1);
                break;
            }
        }
    }
    // The topmost UI layer above the new child.
    UILayer* layer = nullptr;
    // Goes on to the root without stopping at the first match, so the last layer found is the
    // topmost. A tree that belongs to no layer is finished after this, with its orders already
    // moved.
    for (YGNodeRef up = parent; up != nullptr; up = YGNodeGetParent(up)) {
        const QFContext* ctx = static_cast<const QFContext*>(YGNodeGetContext(up));
        if (ctx != nullptr && ctx->container != nullptr && ctx->container->is_ui_layer()) layer = static_cast<UILayer*>(ctx->container);
    }
    if (layer == nullptr) return;
    // Every node of the subtree lays out as a panel; an empty one where it has none.
    std::vector<YGNodeRef> stack{child};
    // Uses a stack of its own instead of recursion. Panels have to exist before the steps below,
    // because children() passes over nodes without a container, and their contents would be
    // neither created nor placed.
    while (!stack.empty()) {
        YGNodeRef n = stack.back();
        stack.pop_back();
        QFContext* ctx = static_cast<QFContext*>(YGNodeGetContext(n));
        if (ctx != nullptr && ctx->container == nullptr) {
            ctx->container = UILayerFlexPanel::FromStructs(n, nullptr, false);
        }
        for (uint32_t i = YGNodeGetChildCount(n); i-- > 0;) stack.push_back(YGNodeGetChild(n, i));
    }
    // The parent may have been a measured leaf until now. This takes its measure function off and
    // gives the new leaves theirs, even if the layout below is skipped because the layer is
    // hidden.
    if (auto* parentPanel = ContainerOf(parent)) parentPanel->layout_prepare();
    const QFContext* ctx = static_cast<const QFContext*>(YGNodeGetContext(child));
    // Elements are created at once only if the layer is already in a room; otherwise
    // create_layer() makes them later with the rest. Events are run here, whereas create_layer()
    // asks for none.
    if (layer->get_layer() != nullptr) ctx->container->create_elements(layer->get_layer(), true);
    // Laid out again as its draw space requires; the GUI extents only once the display
    // has a size (before that, its last pass again).
    if (layer->draw_space() == 2) layer->layout(UILayers_Calculate_Initial_View_Rect(), LAYER_TYPE_UI);
    else if (g_DeviceWidth > 0 && g_DeviceHeight > 0) layer->layout(g_UILayerRunnerHooks.guiRect(), LAYER_TYPE_UI_FLEX);
    else UILayer_UpdateLayout(layer);
}

// The comparison is exact, and with two layers of the same name the one loaded first is found. The
// layer still belongs to g_UILayers, so the caller must not delete it.
tw::uilayer::UILayer* UILayers_Get_By_Name(const std::string& name)
{
    for (auto& l : g_UILayers)
        if (l->get_name() == name) return l.get();
    return nullptr;
}

void UILayer_UpdateLayout(tw::uilayer::UILayer* layer)
{
    // Null is accepted, so the result of a failed lookup by name may be passed straight in.
    if (layer != nullptr) layer->relayout();
}
