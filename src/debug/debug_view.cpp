// Debug references, views and sections.
#include "debug/debug_view.h"

#include <imgui.h>
#include <json-c/json.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "builtins/validate_handle.h"
#include "core/gc_containers.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "debug/graphics_perf.h"
#include "platform/os/backend.h"
#include "script/script_exception.h"
#include "script/variable_access.h"

// ---------------------------------------------------------------- references

DBGRef** g_ppDbgRefs = nullptr;
// Slots handed out so far, counting any that have since become null. The Debug_CreateRef functions
// return positions in this table, and their base and indexRef arguments are such positions too.
int32_t g_numDbgRefs = 0;
int32_t g_capacityDbgRefs = 0;

namespace {

// handle_parse and the JSON reader check a debug reference against the slots.
const bool g_dbgRefCapacityFilled = (g_dbgRefCapacity = [] { return g_capacityDbgRefs; }, true);

// Includes 0x100, the bit TWDebugViewControl passes to its base class, so that the window shows as
// open.
constexpr uint32_t kOpenDebugView = 0x40000100;

// Stores the reference in the first null slot, or at the end when there is none, and returns its
// position. A position can therefore be given out again after its slot was cleared.
int32_t AddRef(DBGRef* ref)
{
    for (int32_t i = 0; i < g_numDbgRefs; ++i)
        if (g_ppDbgRefs[i] == nullptr) {
            g_ppDbgRefs[i] = ref;
            return i;
        }
    if (g_numDbgRefs >= g_capacityDbgRefs) {
        // Grows by half, counting from at least 10: the first table has 15 slots, the next 22.
        const int32_t n = g_numDbgRefs > 10 ? g_numDbgRefs : 10;
        const int32_t capacity = n + n / 2;
        g_ppDbgRefs = static_cast<DBGRef**>(
            MemoryManager::ReAlloc(g_ppDbgRefs, size_t(capacity) * sizeof(DBGRef*), __FILE__, __LINE__, true));
        // g_dbgRefCapacity reports the capacity, not the count, so slots not yet handed out must
        // read as null.
        for (int32_t i = g_capacityDbgRefs; i < capacity; ++i) g_ppDbgRefs[i] = nullptr;
        g_capacityDbgRefs = capacity;
    }
    g_ppDbgRefs[g_numDbgRefs] = ref;
    return g_numDbgRefs++;
}

// Builds the label of a reference: "hp" with 3 gives "hp@3", and a negative n adds no suffix.
std::string IndexedName(const char* name, int32_t n)
{
    std::string s = name != nullptr ? name : "";
    if (n >= 0) s += "@" + std::to_string(n);
    return s;
}

// Links both ways: the weak reference points at the object and the object lists the weak
// reference. A null object gives null, which Read and Write take as having no target.
CWeakRef* WeakTo(QFObjectBase* object)
{
    if (object == nullptr) return nullptr;
    auto* weak = new CWeakRef();
    weak->SetReference(object);
    object->AddWeakReference(weak);
    AddGlobalObject(weak);
    return weak;
}

// The script's own element read: out of range it is false and only sets the flags a
// script's report would use; at no index it yields the array itself.
bool ElementOf(RValue& array, int32_t index, RValue* out)
{
    return GET_RValue(out, &array, nullptr, index, false, false);
}

bool IsStructLike(const RValue& v) { return v.Kind() == VALUE_OBJECT && v.pObj != nullptr; }

// Reads the index afresh from its own reference, so a changed index variable moves the path. On
// failure *index keeps the caller's value, which the root branches of Read and Write rely on.
bool ReadIndex(const DBGRef* ref, int32_t* index)
{
    RValue v = MakeUndefined();
    if (!ref->Get(&v)) return false;
    *index = int32_t(v.asInt64());
    FREE_RValue(&v);
    return true;
}

}  // namespace

// Null also for a slot that has been cleared, so callers test the result even for a position in
// range.
DBGRef* Debug_GetRef(int32_t index) { return index >= 0 && index < g_numDbgRefs ? g_ppDbgRefs[index] : nullptr; }

// Bases and indices are read through Get too, so a script error deep in a path turns into false at
// that level, and the outer Read carries on to release what it holds.
bool DBGRef::Get(RValue* out) const
{
    try {
        return Read(out);
    } catch (const QFTWSException&) {
        return false;   // a script error while the overlay reads is an unreadable value
    }
}

bool DBGRef::Read(RValue* out) const
{
    // A reference with a base first reads that base, recursively up to the root, and then picks an
    // element or member from the result. With base "inv" and an index reference whose value is 2,
    // this reads element 2 of inv.
    if (m_pBase != nullptr) {
        RValue base = MakeUndefined();
        if (!m_pBase->Get(&base)) return false;
        bool ok = false;
        // An index reference works on an array base only. If either read fails, ok stays false and
        // no other element is substituted.
        if (m_pIndex != nullptr) {
            int32_t index = 0;
            if (base.Kind() == VALUE_ARRAY && ReadIndex(m_pIndex, &index))
                ok = ElementOf(base, index, out);
        } else if (base.Kind() == VALUE_ARRAY) {
            ok = ElementOf(base, m_index, out);   // no index: the array as a whole
        } else if (IsStructLike(base)) {
            ok = Variable_GetValue_Direct(base.pObj, m_slot, m_index, out, false, false);
        }
        FREE_RValue(&base);
        return ok;
    }
    int32_t index = m_index;
    // At the root a failed index read falls back to m_index, which Debug_CreateRefDBIndex leaves
    // at kDbgNoIndex, the whole variable.
    if (m_pIndex != nullptr) ReadIndex(m_pIndex, &index);
    // The first test covers a reference made without an object, the second a weak reference that
    // no longer has one.
    if (m_pTarget == nullptr || m_pTarget->m_pTarget == nullptr) return false;
    return Variable_GetValue_Direct(m_pTarget->m_pTarget, m_slot, index, out, false, false);
}

bool DBGRef::Set(const RValue& value) const
{
    try {
        return Write(value);
    } catch (const QFTWSException&) {
        return false;
    }
}

bool DBGRef::Write(const RValue& value) const
{
    // The write functions get this copy, so the caller's value is not passed to them.
    RValue copy = MakeUndefined();
    COPY_RValue(&copy, &value);
    bool ok = false;
    if (m_pBase != nullptr) {
        RValue base = MakeUndefined();
        if (m_pBase->Get(&base)) {
            if (m_pIndex != nullptr) {
                int32_t index = 0;
                // An unreadable index drops the write instead of letting it land in element 0.
                if (base.Kind() == VALUE_ARRAY && ReadIndex(m_pIndex, &index)) {
                    SET_RValue_Array(&base, &copy, nullptr, index);
                    ok = true;
                }
            } else if (base.Kind() == VALUE_ARRAY && m_index == kDbgNoIndex) {
                // The whole array is replaced where the base keeps it: stored into the
                // copy read here, the value would be dropped while the write said true.
                ok = m_pBase->Set(copy);
            } else if (base.Kind() == VALUE_ARRAY) {
                // The whole-array case was taken above, so m_index is a real index here.
                SET_RValue_Array(&base, &copy, nullptr, m_index);
                ok = true;
            } else if (IsStructLike(base)) {
                ok = Variable_SetValue_Direct(base.pObj, m_slot, m_index, &copy);
            }
        }
        FREE_RValue(&base);
    } else if (m_pTarget != nullptr && m_pTarget->m_pTarget != nullptr) {
        int32_t index = m_index;
        if (m_pIndex != nullptr) ReadIndex(m_pIndex, &index);
        ok = Variable_SetValue_Direct(m_pTarget->m_pTarget, m_slot, index, &copy);
    }
    FREE_RValue(&copy);
    return ok;
}

// Makes a root reference, one that starts at a struct or instance. It holds the object weakly, so
// each read has to check that it is still there.
int32_t Debug_CreateRef(const char* name, QFObjectBase* object, int32_t slot, int32_t index)
{
    auto* ref = new DBGRef();
    ref->m_pTarget = WeakTo(object);
    ref->m_slot = slot;
    ref->m_index = index;
    ref->m_pName = QFStrDup(IndexedName(name, index == kDbgNoIndex ? -1 : index).c_str());
    return AddRef(ref);
}

int32_t Debug_CreateRefDBIndex(const char* name, QFObjectBase* object, int32_t slot, int32_t indexRef)
{
    auto* ref = new DBGRef();
    ref->m_pTarget = WeakTo(object);
    ref->m_slot = slot;
    // The position is resolved to a pointer now, not at each read. An unknown position leaves
    // null, and the reference then stands for the whole variable.
    ref->m_pIndex = Debug_GetRef(indexRef);
    std::string full = name != nullptr ? name : "";
    full += "@";
    if (ref->m_pIndex != nullptr) full += ref->m_pIndex->m_pName;
    ref->m_pName = QFStrDup(full.c_str());
    return AddRef(ref);
}

// Without a slot this form suits array bases: n picks the element, and a negative n stands for the
// base array as a whole.
int32_t Debug_CreateRef(int32_t base, int32_t n)
{
    auto* ref = new DBGRef();
    // With an unknown base the reference has neither base nor target, so every Get and Set on it
    // returns false.
    ref->m_pBase = Debug_GetRef(base);
    ref->m_index = n < 0 ? kDbgNoIndex : n;
    ref->m_pName = QFStrDup(IndexedName(ref->m_pBase != nullptr ? ref->m_pBase->m_pName : "", n).c_str());
    return AddRef(ref);
}

// The slot counts only when the base turns out to be a struct. Read and Write test for an array
// first and then use n alone.
int32_t Debug_CreateRef(int32_t base, int32_t slot, int32_t n)
{
    auto* ref = new DBGRef();
    ref->m_pBase = Debug_GetRef(base);
    ref->m_slot = slot;
    ref->m_index = n < 0 ? kDbgNoIndex : n;
    ref->m_pName = QFStrDup(IndexedName(ref->m_pBase != nullptr ? ref->m_pBase->m_pName : "", n).c_str());
    return AddRef(ref);
}

// Both the base and the index are followed at each access, so the path tracks changes in either.
int32_t Debug_CreateRef2(int32_t base, int32_t indexRef)
{
    auto* ref = new DBGRef();
    ref->m_pBase = Debug_GetRef(base);
    ref->m_pIndex = Debug_GetRef(indexRef);
    std::string full = ref->m_pBase != nullptr ? ref->m_pBase->m_pName : "";
    full += "@";
    if (ref->m_pIndex != nullptr) full += ref->m_pIndex->m_pName;
    ref->m_pName = QFStrDup(full.c_str());
    return AddRef(ref);
}

// ---------------------------------------------------------------- controls, sections, views

uint32_t DBGControl::ms_globalID = 0;

// Views and sections derive from DBGControl and draw from the same counter, so their ids differ
// from those of controls. The Render methods push section and control ids on ImGui's ID stack,
// which keeps equal labels apart.
DBGControl::DBGControl() : m_id(ms_globalID++) {}

DBGSection::DBGSection(const char* name, bool open) : m_pName(QFStrDup(name != nullptr ? name : "")), m_open(open) {}

DBGSection::~DBGSection()
{
    for (DBGControl* c = m_pFirst; c != nullptr;) {
        // The link has to be read before the delete destroys it.
        DBGControl* next = c->m_pNext;
        delete c;
        c = next;
    }
    MemoryManager::Free(m_pName);
}

// The section takes ownership and its destructor deletes the control, so a control must not be in
// two sections.
void DBGSection::Append(DBGControl* control)
{
    control->m_pPrev = m_pLast;
    control->m_pNext = nullptr;
    if (m_pLast != nullptr) m_pLast->m_pNext = control;
    else m_pFirst = control;
    m_pLast = control;
}

// The pointer is only compared until it matches a listed control, so an unknown one gives false
// without being dereferenced.
bool DBGSection::Remove(DBGControl* control)
{
    for (DBGControl* c = m_pFirst; c != nullptr; c = c->m_pNext) {
        if (c != control) continue;
        if (c->m_pPrev != nullptr) c->m_pPrev->m_pNext = c->m_pNext;
        else m_pFirst = c->m_pNext;
        if (c->m_pNext != nullptr) c->m_pNext->m_pPrev = c->m_pPrev;
        else m_pLast = c->m_pPrev;
        delete c;
        return true;
    }
    return false;
}

// Every control adds its own entries to one shared JSON object. The caller releases the text with
// MemoryManager::Free, as Render does.
char* DBGSection::CopyText()
{
    json_object* object = json_object_new_object();
    for (DBGControl* c = m_pFirst; c != nullptr; c = c->m_pNext) c->CopyToClipboard(object);
    // json-c's string belongs to the object, so it must be duplicated before json_object_put
    // releases both.
    char* text = QFStrDup(json_object_to_json_string_ext(object, JSON_C_TO_STRING_PRETTY));
    json_object_put(object);
    return text;
}

void DBGSection::PasteText(const char* text)
{
    json_object* parsed = json_tokener_parse(text);
    if (parsed == nullptr) return;
    // The loop macro works on JSON objects only; valid JSON of another type, such as an array,
    // changes nothing.
    if (json_object_is_type(parsed, json_type_object)) {
        json_object_object_foreach(parsed, key, value) {
            // Each key is offered to every control, and the control decides whether it applies.
            for (DBGControl* c = m_pFirst; c != nullptr; c = c->m_pNext) c->CopyFromClipboard(key, value);
        }
    }
    // This releases the parsed values too, so a control may not keep the pointer it was given
    // without taking its own reference.
    json_object_put(parsed);
}

void DBGSection::Render()
{
    // The header spans the whole row, and AllowItemOverlap lets the two buttons on it take clicks.
    // m_open sets only the initial state; afterwards ImGui remembers it.
    const bool open = ImGui::CollapsingHeader(
        m_pName, ImGuiTreeNodeFlags_AllowItemOverlap | (m_open ? ImGuiTreeNodeFlags_DefaultOpen : 0));
    const float right = ImGui::GetWindowContentRegionMax().x;
    // Two 60 pixel buttons with a 2 pixel gap make 122.
    ImGui::SameLine(right - 122.0f);
    if (ImGui::Button("Copy##foo", ImVec2(60, 20))) {
        char* text = CopyText();
        Backend::SetClipboardText(text);
        MemoryManager::Free(text);
    }
    ImGui::SameLine(right - 60.0f);
    if (ImGui::Button("Paste##foo", ImVec2(60, 20))) {
        std::string text;
        if (Backend::GetClipboardText(&text)) PasteText(text.c_str());
    }
    // Returning only here keeps Copy and Paste usable while the section is closed.
    if (!open) return;
    // A section starts in one column, which counts as a whole row.
    bool wholeRow = true;
    for (DBGControl* c = m_pFirst; c != nullptr; c = c->m_pNext) {
        ImGui::PushID(int(c->m_id));
        const bool row = (c->m_layoutFlags & 1) != 0;
        if (row != wholeRow) {
            // The layout changes only when the kind of row does: controls with flags 1, 0, 0, 1
            // switch to two columns before the second and back before the fourth. The two in the
            // middle share one column set.
            ImGui::Columns(row ? 1 : 2, nullptr, true);
            wholeRow = row;
        }
        c->Render();
        ImGui::PopID();
    }
    // Restores one column so that the next section's header gets the full width.
    ImGui::Columns(1);
}

DBGView::DBGView(const char* name, bool visible, int32_t x, int32_t y, int32_t w, int32_t h)
    : m_pName(QFStrDup(name != nullptr ? name : "")), m_visible(visible), m_x(x), m_y(y), m_width(w), m_height(h)
{
}

DBGView::~DBGView()
{
    for (DBGSection* s = m_pFirst; s != nullptr;) {
        auto* next = static_cast<DBGSection*>(s->m_pNext);
        delete s;
        s = next;
    }
    MemoryManager::Free(m_pName);
}

void DBGView::Render()
{
    // Only -1 for both coordinates leaves the placement to ImGui. ImGuiCond_Once applies the
    // position a single time, so the user can move the window afterwards.
    if (m_x != -1 || m_y != -1) ImGui::SetNextWindowPos(ImVec2(float(m_x), float(m_y)), ImGuiCond_Once, ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(float(m_width), float(m_height)), ImGuiCond_Once);
    // The collapsed state is imposed every frame and read back after Begin, so a click on the
    // title bar carries over to the next one.
    ImGui::SetNextWindowCollapsed(m_collapsed, ImGuiCond_Always);
    if (!m_visible) return;
    char title[256];
    // The address after ## is not displayed but enters the window's ID, so views with equal names
    // stay separate windows. Cutting the name at 200 characters leaves room for it.
    std::snprintf(title, sizeof title, "%.200s##%p", m_pName, static_cast<void*>(this));
    // The window's close button clears m_visible through this pointer, and the view is then
    // skipped from the next frame on.
    if (ImGui::Begin(title, &m_visible)) {
        ImGui::BeginChild("##Sections");
        for (DBGSection* s = m_pFirst; s != nullptr; s = static_cast<DBGSection*>(s->m_pNext)) {
            ImGui::PushID(int(s->m_id));
            s->Render();
            ImGui::PopID();
        }
        ImGui::EndChild();
    }
    // IsWindowCollapsed refers to the current window, so it must come before End. End itself is
    // required even when Begin returned false.
    m_collapsed = ImGui::IsWindowCollapsed();
    ImGui::End();
}

// The links are typed as DBGControl, but this list holds nothing except views, which is what makes
// the cast valid.
void TWDebugViewControl::Render()
{
    for (DBGView* v = m_pFirst; v != nullptr; v = static_cast<DBGView*>(v->m_pNext)) v->Render();
}

// ---------------------------------------------------------------- the tree's operations

TWDebugViewControl* g_pDebugView = nullptr;

namespace {

// Made on first use. The lookups below come through here as well, so even an existence test
// creates the tree.
TWDebugViewControl* Tree()
{
    if (g_pDebugView == nullptr) g_pDebugView = new TWDebugViewControl();
    return g_pDebugView;
}

void OpenDebugView() { GraphicsPerf::ms_DisplayFlags |= kOpenDebugView; }

// Works on the list ends by reference, so removing the first or last item updates the owner's
// pointers. The item's own links stay as they were; both callers delete it straight afterwards.
template <class T>
void Unlink(T*& first, T*& last, T* item)
{
    if (item->m_pPrev != nullptr) item->m_pPrev->m_pNext = item->m_pNext;
    else first = static_cast<T*>(item->m_pNext);
    if (item->m_pNext != nullptr) item->m_pNext->m_pPrev = item->m_pPrev;
    else last = static_cast<T*>(item->m_pPrev);
}

template <class T>
void Link(T*& first, T*& last, T* item)
{
    item->m_pPrev = last;
    item->m_pNext = nullptr;
    if (last != nullptr) last->m_pNext = item;
    else first = item;
    last = item;
}

// Handles are matched by address against the tree and not dereferenced, so a pointer that is not
// in it simply gives null.
DBGView* FindView(const void* view)
{
    for (DBGView* v = Tree()->m_pFirst; v != nullptr; v = static_cast<DBGView*>(v->m_pNext))
        if (v == view) return v;
    return nullptr;
}

DBGSection* FindSection(const void* section)
{
    for (DBGView* v = Tree()->m_pFirst; v != nullptr; v = static_cast<DBGView*>(v->m_pNext))
        for (DBGSection* s = v->m_pFirst; s != nullptr; s = static_cast<DBGSection*>(s->m_pNext))
            if (s == section) return s;
    return nullptr;
}

// Returns the section holding the control, not the control, because removal has to go through that
// section's list.
DBGSection* FindOwner(const void* control)
{
    for (DBGView* v = Tree()->m_pFirst; v != nullptr; v = static_cast<DBGView*>(v->m_pNext))
        for (DBGSection* s = v->m_pFirst; s != nullptr; s = static_cast<DBGSection*>(s->m_pNext))
            for (DBGControl* c = s->m_pFirst; c != nullptr; c = c->m_pNext)
                if (c == control) return s;
    return nullptr;
}

}  // namespace

DBGView* Debug_AddView(const char* name, bool visible, int32_t x, int32_t y, int32_t w, int32_t h)
{
    TWDebugViewControl* tree = Tree();
    auto* view = new DBGView(name, visible, x, y, w, h);
    Link(tree->m_pFirst, tree->m_pLast, view);
    // Sections added next go into this view. It has no current section yet, so a control added
    // first gets a "Default" one.
    tree->m_pCurrent = view;
    OpenDebugView();
    return view;
}

DBGSection* Debug_AddSection(const char* name, bool open)
{
    TWDebugViewControl* tree = Tree();
    if (tree->m_pCurrent == nullptr) Debug_AddView("Default", true, -1, -1, 500, 400);
    // Read after the check above, because Debug_AddView has just made the "Default" view current.
    DBGView* view = tree->m_pCurrent;
    auto* section = new DBGSection(name, open);
    section->m_pView = view;
    Link(view->m_pFirst, view->m_pLast, section);
    view->m_pCurrent = section;
    OpenDebugView();
    return section;
}

void Debug_AddControl(DBGControl* control)
{
    TWDebugViewControl* tree = Tree();
    if (tree->m_pCurrent == nullptr) Debug_AddView("Default", true, -1, -1, 500, 400);
    // The view check must come first, since this line dereferences the current view.
    // Debug_AddSection makes its section current, so the append below has a target.
    if (tree->m_pCurrent->m_pCurrent == nullptr) Debug_AddSection("Default", true);
    tree->m_pCurrent->m_pCurrent->Append(control);
    OpenDebugView();
}

bool Debug_ViewExists(const void* view) { return FindView(view) != nullptr; }
bool Debug_SectionExists(const void* section) { return FindSection(section) != nullptr; }
bool Debug_ControlExists(const void* control) { return FindOwner(control) != nullptr; }

bool Debug_SetView(void* view)
{
    DBGView* v = FindView(view);
    if (v == nullptr) return false;
    Tree()->m_pCurrent = v;
    return true;
}

bool Debug_SetSection(void* section)
{
    DBGSection* s = FindSection(section);
    if (s == nullptr) return false;
    // The section's view becomes current as well; otherwise new controls would still go to the
    // previously current view.
    Tree()->m_pCurrent = s->m_pView;
    s->m_pView->m_pCurrent = s;
    return true;
}

bool Debug_DeleteView(void* view)
{
    DBGView* v = FindView(view);
    if (v == nullptr) return false;
    TWDebugViewControl* tree = Tree();
    // The current view passes to the next one, else to the previous: of A, B and C, deleting a
    // current B selects C, and then deleting C selects A. Once none is left it is null, and the
    // next section or control makes a "Default" view.
    if (tree->m_pCurrent == v)
        tree->m_pCurrent = static_cast<DBGView*>(v->m_pNext != nullptr ? v->m_pNext : v->m_pPrev);
    Unlink(tree->m_pFirst, tree->m_pLast, v);
    delete v;
    return true;
}

bool Debug_DeleteSection(void* section)
{
    DBGSection* s = FindSection(section);
    if (s == nullptr) return false;
    DBGView* view = s->m_pView;
    // Same choice of neighbour as for views, but within the section's own view; the tree's current
    // view is unchanged.
    if (view->m_pCurrent == s)
        view->m_pCurrent = static_cast<DBGSection*>(s->m_pNext != nullptr ? s->m_pNext : s->m_pPrev);
    Unlink(view->m_pFirst, view->m_pLast, s);
    delete s;
    return true;
}

bool Debug_DeleteControl(void* control)
{
    DBGSection* owner = FindOwner(control);
    // The cast is valid because FindOwner found this very address among the section's controls. A
    // section left empty stays in its view.
    return owner != nullptr && owner->Remove(static_cast<DBGControl*>(control));
}
