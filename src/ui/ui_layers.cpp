// The UI layers' entry points: the "UILR" chunk is kept for reloads and read into
// the list of UI layers (ui/ui_layer_tree.h), which every layout pass lays out.
#include "ui/ui_layers.h"

#include <algorithm>

#include "core/layer_elements.h"
#include "core/room.h"
#include "data/buffer.h"
#include "draw/camera.h"
#include "draw/camera_manager.h"
#include "draw/surfaces.h"
#include "platform/os/display_size.h"
#include "layers/ui_layer_hooks.h"
#include "script/code_entry.h"
#include "script/vm_buffer.h"
#include "ui/ui_layer_tree.h"

GameDataChunk g_UILayerChunk;
int32_t g_next_element_creation_order = 10;
int32_t g_UILayerCount = 0;

namespace {
bool s_created = false;

void ReadLayers(const uint8_t* chunk, uint32_t length)
{
    tw::uilayer::LoadChunk(chunk, length, g_pWADBaseAddress, g_nWADSize);
    g_UILayerCount = int32_t(g_UILayers.size());
}
}  // namespace

bool UILayers_Load(uint8_t* chunk, uint32_t length, uint8_t*)
{
    g_UILayerChunk.Record(chunk, length);
    ReadLayers(chunk, length);
    return true;
}

void UILayers_Reload()
{
    // A game whose file has no UILR chunk has no UI layers to reload: treating that as
    // a broken invariant would stop every restart of such a game.
    if (g_UILayerChunk.data == nullptr) return;
    ReadLayers(g_UILayerChunk.data, g_UILayerChunk.length);
}

void UILayers_Create()
{
    if (s_created) return;
    int depth = 1;
    // Their first pass: view space over the first visible view, GUI space over the GUI
    // rectangle. Before the display has a size the GUI transform divides by a zero
    // scale, so the room stands in until the first GUI pass.
    const tagQFRECT view = UILayers_Calculate_Initial_View_Rect();
    tagQFRECT gui{0, 0, 0, 0};
    if (g_DeviceWidth > 0 && g_DeviceHeight > 0 && g_UILayerRunnerHooks.guiRect != nullptr)
        gui = g_UILayerRunnerHooks.guiRect();
    else if (Run_Room != nullptr)
        gui = tagQFRECT{0, 0, float(Run_Room->m_width), float(Run_Room->m_height)};
    for (auto& layer : g_UILayers) {
        layer->create_layer(depth++);
        if (layer->draw_space() == 1) layer->layout(gui, LAYER_TYPE_UI_FLEX);
        else layer->layout(view, LAYER_TYPE_UI);
    }
    s_created = true;
}

tagQFRECT UILayers_Calculate_Initial_View_Rect()
{
    if (Run_Room == nullptr) return tagQFRECT{0, 0, 0, 0};
    if (Run_Room->m_enableViews) {
        for (const CViewTW& v : Run_Room->m_Views) {
            if (!v.m_visible) continue;
            if (const CCamera* camera = g_CM != nullptr && v.m_cameraId != -1 ? g_CM->GetCamera(v.m_cameraId) : nullptr)
                return tagQFRECT{0, 0, camera->GetViewWidth(), camera->GetViewHeight()};
            if (v.m_surfaceId != -1 && GR_Surface_Exists(v.m_surfaceId))
                return tagQFRECT{0, 0, float(GR_Surface_Get_Width(v.m_surfaceId)), float(GR_Surface_Get_Height(v.m_surfaceId))};
            return tagQFRECT{0, 0, float(v.m_portW), float(v.m_portH)};
        }
    }
    return tagQFRECT{0, 0, float(Run_Room->m_width), float(Run_Room->m_height)};
}

void UILayers_Destroy()
{
    for (auto& layer : g_UILayers) layer->destroy_layer();
    while (!g_UILayers.empty()) g_UILayers.pop_back();
    g_UILayerCreationEntries.clear();
    g_UILayerCount = 0;
    g_next_element_creation_order = 10;
    s_created = false;
}

void UILayers_Layout(const tagQFRECT& rect, int mode)
{
    for (auto& layer : g_UILayers) layer->layout(rect, mode);
}

bool UILayers_IsLayer(const CUILayerContainer* container)
{
    return container != nullptr && container->is_ui_layer();
}

bool UILayers_OwnsNode(const CUILayerContainer* container)
{
    return container != nullptr && container->owns_node();
}

void UILayers_PanelNodeDeleted(CUILayerContainer* container)
{
    for (auto& layer : g_UILayers)
        if (layer->drop_panel(container)) return;
}

RValue UILayers_FlexpanelNodeByName(const char* name)
{
    RValue handle;
    SetUndefined(&handle);
    if (tw::uilayer::UILayer* layer = name != nullptr ? UILayers_Get_By_Name(name) : nullptr)
        handle = FLEXPANEL_Handle(layer->get_flexpanel_node());
    return handle;
}

namespace {
tw::uilayer::UILayer* OwnerOf(const CLayer* layer)
{
    for (auto& l : g_UILayers)
        if (l->get_layer() == layer) return l.get();
    return nullptr;
}
}  // namespace

tw::uilayer::UILayer* UILayers_Get_By_Layer(const CLayer* layer) { return layer != nullptr ? OwnerOf(layer) : nullptr; }

bool UILayers_GetOffset(const CLayer* layer, bool y, float* out)
{
    tw::uilayer::UILayer* ui = UILayers_Get_By_Layer(layer);
    if (ui == nullptr) return false;
    *out = y ? ui->get_yoffset() : ui->get_xoffset();
    return true;
}

bool UILayers_SetOffset(const CLayer* layer, bool y, float value)
{
    tw::uilayer::UILayer* ui = UILayers_Get_By_Layer(layer);
    if (ui == nullptr) return false;
    if (y) ui->set_yoffset(value);
    else ui->set_xoffset(value);
    UILayer_UpdateLayout(ui);
    return true;
}

namespace {
// The UI element that made a room element of a UI layer, or null.
tw::uilayer::UILayerElement* MadeBy(const CLayerElementBase* element)
{
    if (element == nullptr || element->m_pUIElement == nullptr || element->m_pLayer == nullptr ||
        element->m_pLayer->m_type == LAYER_TYPE_ROOM)
        return nullptr;
    return static_cast<tw::uilayer::UILayerElement*>(element->m_pUIElement);
}
}  // namespace

bool UILayers_MoveElement(CLayerElementBase* element, bool y, float value)
{
    tw::uilayer::UILayerElement* ui = MadeBy(element);
    if (ui == nullptr) return false;
    UILayer_UpdateLayout(UILayers_Get_By_Layer(element->m_pLayer));
    float now = 0;
    if (element->Kind() == eLayerElementType_Sprite) {
        const auto* e = static_cast<const CLayerSpriteElement*>(element);
        now = y ? e->m_y : e->m_x;
    } else if (element->Kind() == eLayerElementType_Text) {
        const auto* t = static_cast<const CLayerTextElement*>(element);
        now = y ? t->m_y : t->m_x;
    } else {
        return false;
    }
    (y ? ui->y : ui->x) += value - now;
    return true;
}

bool UILayers_ScaleText(CLayerElementBase* element, bool y, float value)
{
    tw::uilayer::UILayerElement* ui = MadeBy(element);
    if (ui == nullptr || element->Kind() != eLayerElementType_Text) return false;
    (y ? ui->yscale : ui->xscale) = value;
    return true;
}

void UILayers_LayerShown(const CLayer* layer)
{
    // The UI layer of the room layer's name and of its kind's space, laid out over that
    // space's rectangle; none (a layer "layer_create" made) is not laid out.
    if (layer == nullptr || layer->m_pName == nullptr) return;
    const int32_t space = layer->m_type == LAYER_TYPE_UI_FLEX ? 1 : 2;
    tw::uilayer::UILayer* ui = nullptr;
    for (auto& l : g_UILayers)
        if (l->get_name() == layer->m_pName && l->draw_space() == space) {
            ui = l.get();
            break;
        }
    if (ui == nullptr) return;
    if (space == 2) ui->layout(UILayers_Calculate_Initial_View_Rect(), LAYER_TYPE_UI);
    else if (g_DeviceWidth > 0 && g_DeviceHeight > 0 && g_UILayerRunnerHooks.guiRect != nullptr)
        ui->layout(g_UILayerRunnerHooks.guiRect(), LAYER_TYPE_UI_FLEX);
    else UILayer_UpdateLayout(ui);              // the GUI rectangle needs the display's size
}

namespace {
const bool g_uiLayerHooksFilled =
    (g_UILayerHooks = {UILayers_GetOffset, UILayers_SetOffset, UILayers_LayerShown, UILayers_FlexpanelNodeByName,
                       UILayers_MoveElement, UILayers_ScaleText},
     true);
}

// ---------------------------------------------------------------- the debugger's table

namespace {

void PutU32(IBuffer* buffer, uint32_t v)
{
    RValue value;
    SetReal(&value, double(v));
    buffer->Write(eBuffer_U32, &value);
}

// The instance elements of a layer's or panel's children, panels visited in turn; a
// damaged chunk (read before it was refused) is walked only where its records lie in
// the file and no deeper than a tree may nest.
void VisitCreationCode(IBuffer* buffer, const uint8_t* base, size_t size, uint32_t node, int depth, int32_t first,
                       uint32_t& count)
{
    const uint8_t* head = DataRange(base, size, node, 12);
    if (head == nullptr || depth > 256) return;
    const uint32_t children = ReadU32(head + 8);
    const uint8_t* list = DataRange(base, size, uint64_t(node) + 12, uint64_t(children) * 4);
    if (list == nullptr) return;
    for (uint32_t i = 0; i < children; ++i) {
        const uint32_t child = ReadU32(list + 4 * i);
        const uint8_t* c = child != 0 ? DataRange(base, size, child, 4) : nullptr;
        if (c == nullptr) continue;
        const uint32_t type = ReadU32(c);
        if (type == 1) {
            VisitCreationCode(buffer, base, size, child, depth + 1, first, count);
            continue;
        }
        const uint8_t* record = type == 3 ? DataRange(base, size, uint64_t(child) + 12, 48) : nullptr;
        if (record == nullptr) continue;
        const int32_t object = int32_t(ReadU32(record + 8));
        // The entry the loader made for the record's code id. The field holds a code id,
        // not an entry number (a room's records are rewritten to entry numbers, these are
        // not): the entry of that number belongs to some other instance's code, and the
        // debugger would map this instance's creation code to that code's lines.
        const auto made = g_UILayerCreationEntries.find(child);
        const CCode* code = made != g_UILayerCreationEntries.end() ? Code_GetEntry(made->second) : nullptr;
        if (object < 0 || code == nullptr || code->i_CodeIndex == -1) continue;
        PutU32(buffer, uint32_t(code->i_CodeIndex));
        // The debugger knows code by its bytecode buffer, as the game structure reports it.
        RValue address;
        address.v64 = code->i_pVM != nullptr ? int64_t(reinterpret_cast<uintptr_t>(code->i_pVM->m_pBuffer)) : 0;
        address.flags = 0;
        address.kind = VALUE_INT64;
        buffer->Write(eBuffer_U64, &address);
        const char* name = g_UILayerRunnerHooks.debugInstanceName != nullptr
                               ? g_UILayerRunnerHooks.debugInstanceName(first + int32_t(count))
                               : nullptr;
        if (name == nullptr) name = "<null>";
        const uint32_t length = uint32_t(std::strlen(name)) + 1;
        PutU32(buffer, length);
        buffer->Write(name, 1, length);
        PutU32(buffer, uint32_t(object));
        ++count;
    }
}

}  // namespace

void UILayers_WriteInstCreationCodeDebugData(IBuffer* buffer, int32_t firstName)
{
    if (buffer == nullptr) return;
    const uint8_t* chunk = g_UILayerChunk.data;
    if (chunk == nullptr || g_UILayerChunk.length < 4 || g_pWADBaseAddress == nullptr) {
        PutU32(buffer, 0);
        return;
    }
    const int at = buffer->m_Tell;
    PutU32(buffer, 0);
    uint32_t count = 0;
    const uint32_t roots = std::min<uint32_t>(ReadU32(chunk), (g_UILayerChunk.length - 4) / 4);
    for (uint32_t i = 0; i < roots; ++i) {
        const uint32_t root = ReadU32(chunk + 4 + 4 * i);
        const uint8_t* head = root != 0 ? DataRange(g_pWADBaseAddress, g_nWADSize, root, 4) : nullptr;
        // A root that is not a layer is left out, not a stop of the whole runner: the
        // debugger asks for this table of whatever file is loaded.
        if (head == nullptr || ReadU32(head) != 0) continue;
        VisitCreationCode(buffer, g_pWADBaseAddress, g_nWADSize, root, 0, firstName, count);
    }
    const int end = buffer->m_Tell;
    buffer->Seek(eBuffer_Start, at);
    PutU32(buffer, count);
    buffer->Seek(eBuffer_Start, end);
}
