// The nine-slice settings object: construction with its shared prototype, the six
// script properties, the sprite's collector proxy and attaching settings to a sprite.
// Drawing is nineslice_draw.cpp.
#include "draw/nineslice.h"

#include <iterator>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "draw/sprite.h"
#include "script/code_error.h"

namespace {

QFObjectBase* s_prototype = nullptr;              // "NineSlicePrototype", kept by the global container

// Each row ties a script name to its getter and setter. The constructor passes the row count
// through std::size, so a new row is picked up without another change to that call.
const PropListEntry kProperties[] = {
    {"left", NineSlice_prop_GetLeft, NineSlice_prop_SetLeft},
    {"top", NineSlice_prop_GetTop, NineSlice_prop_SetTop},
    {"right", NineSlice_prop_GetRight, NineSlice_prop_SetRight},
    {"bottom", NineSlice_prop_GetBottom, NineSlice_prop_SetBottom},
    {"enabled", NineSlice_prop_GetEnabled, NineSlice_prop_SetEnabled},
    {"tilemode", NineSlice_prop_GetTilemode, NineSlice_prop_SetTilemode},
};

// Accessors receive a generic object, so the kind is checked before the cast. Null or an object of
// another kind gives null, and the caller then returns without touching the result or a setting.
CNineSliceData* Settings(QFObjectBase* self)
{
    return self != nullptr && self->m_kind == OBJECT_KIND_NINESLICE ? static_cast<CNineSliceData*>(self) : nullptr;
}

// The array index the accessor was called with; ARRAY_INDEX_NO_INDEX for none.
int32_t IndexOf(const RValue* index)
{
    if (index == nullptr) return ARRAY_INDEX_NO_INDEX;
    return index->Kind() == VALUE_INT64 ? int32_t(index->v64) : QFGetInt32(const_cast<RValue*>(index), 0);
}

// Only "tilemode" is an array; the other properties refuse an index.
bool RefuseIndex(const RValue* index)
{
    if (IndexOf(index) == ARRAY_INDEX_NO_INDEX) return false;
    QFError("trying to index a property which is not an array");
    return true;
}

// The four margin getters differ just in the member pointer they pass. In a getter args[0] is the
// index; in a setter args[0] is the new value and args[1] the index.
void GetMargin(QFObjectBase* self, RValue* result, int argc, RValue** args, int32_t CNineSliceData::*margin)
{
    if (argc >= 1 && RefuseIndex(args[0])) return;
    if (CNineSliceData* n = Settings(self)) SetReal(result, double(n->*margin));
}

void SetMargin(QFObjectBase* self, int argc, RValue** args, int32_t CNineSliceData::*margin)
{
    if (argc < 1 || args[0] == nullptr || RefuseIndex(args[1])) return;
    CNineSliceData* n = Settings(self);
    if (n == nullptr) return;
    n->*margin = QFGetInt32(args[0], 0);
    // The margins are not part of the key DrawComplex compares, so without this flag a redraw at
    // the same size would keep showing the old grid.
    n->cache.dirty = 1;
}

// The five modes from an array value; false (modes unchanged) when it is refused.
bool ReadModes(const RValue& value, int32_t modes[kNineSliceModes])
{
    // The kind is not looked at here; NineSlice_prop_SetTilemode checks for VALUE_ARRAY before it
    // calls.
    RefDynamicArrayOfRValue* array = value.pArray;
    // An empty array without storage passes this test and is reported as too small by the next
    // one.
    if (array == nullptr || (array->length > 0 && array->m_Array == nullptr)) {
        QFError("Invalid array passed to tilemode property");
        return false;
    }
    if (array->length < kNineSliceModes) {
        QFError("Array passed to tilemode property is too small - should have %d elements", kNineSliceModes);
        return false;
    }
    for (int i = 0; i < kNineSliceModes; ++i) {
        int32_t mode = QFGetInt32(array->m_Array, i);
        // One bad mode does not refuse the array: {0, 9, 2, 1, 4} is read as {0, 0, 2, 1, 4}, with
        // one console line.
        if (mode < NINESLICE_STRETCH || mode > NINESLICE_HIDDEN) {
            dbg_csol->Output("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                             mode);
            mode = NINESLICE_STRETCH;
        }
        modes[i] = mode;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- the cache

void CNineSliceCacheData::Reset(float w, float h, int32_t sprite, int32_t f)
{
    width = w;
    height = h;
    spriteId = sprite;
    frame = f;
    // clear keeps the vectors' capacity, so rebuilding a grid of the same size needs no new
    // memory. The dirty flag, the source and the origin are left for the caller to set.
    positions.clear();
    uvs.clear();
}

// Both vectors grow by two floats per vertex, so one index serves both and Count can go by
// positions alone: a quad's 6 vertices add 12 floats to each.
void CNineSliceCacheData::AddVert(float x, float y, float u, float v)
{
    positions.push_back(x);
    positions.push_back(y);
    uvs.push_back(u);
    uvs.push_back(v);
}

// ---------------------------------------------------------------- the object

CNineSliceData::CNineSliceData() : QFObjectBase(0, 0xFFFFFF)
{
    TakeSlot();
    // Settings() tests this kind; without it the property accessors would treat the object as
    // foreign.
    m_kind = OBJECT_KIND_NINESLICE;
    // Property names need the variable tables; a game builds them before its sprites.
    if (Code_Variable_InstanceTableExists())
        JS_SharedPrototypeObjectConstructor(this, &s_prototype, "NineSlice", "NineSlicePrototype", kProperties,
                                            int(std::size(kProperties)));
    else
        m_class = "NineSlice";
}

CNineSliceData::~CNineSliceData() = default;

void CNineSliceData::Free(bool keepMap)
{
    // The variables go first, while the object still exists; after the delete no member may be
    // touched.
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CNineSliceData::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

// The copy constructor is deleted, so a new object is built, with a slot of its own, and given the
// settings one by one. A setting added to the class has to be added here too. The cache is not
// copied: it starts dirty, so the first cached draw builds the grid.
CNineSliceData* CNineSliceData::Copy() const
{
    auto* copy = new CNineSliceData;
    copy->left = left;
    copy->top = top;
    copy->right = right;
    copy->bottom = bottom;
    copy->enabled = enabled;
    for (int i = 0; i < kNineSliceModes; ++i) copy->tilemode[i] = tilemode[i];
    return copy;
}

// ---------------------------------------------------------------- properties

void NineSlice_prop_GetLeft(QFObjectBase* self, QFObjectBase*, RValue* result, int argc, RValue** args)
{
    GetMargin(self, result, argc, args, &CNineSliceData::left);
}
void NineSlice_prop_GetTop(QFObjectBase* self, QFObjectBase*, RValue* result, int argc, RValue** args)
{
    GetMargin(self, result, argc, args, &CNineSliceData::top);
}
void NineSlice_prop_GetRight(QFObjectBase* self, QFObjectBase*, RValue* result, int argc, RValue** args)
{
    GetMargin(self, result, argc, args, &CNineSliceData::right);
}
void NineSlice_prop_GetBottom(QFObjectBase* self, QFObjectBase*, RValue* result, int argc, RValue** args)
{
    GetMargin(self, result, argc, args, &CNineSliceData::bottom);
}
void NineSlice_prop_SetLeft(QFObjectBase* self, QFObjectBase*, RValue*, int argc, RValue** args)
{
    SetMargin(self, argc, args, &CNineSliceData::left);
}
void NineSlice_prop_SetTop(QFObjectBase* self, QFObjectBase*, RValue*, int argc, RValue** args)
{
    SetMargin(self, argc, args, &CNineSliceData::top);
}
void NineSlice_prop_SetRight(QFObjectBase* self, QFObjectBase*, RValue*, int argc, RValue** args)
{
    SetMargin(self, argc, args, &CNineSliceData::right);
}
void NineSlice_prop_SetBottom(QFObjectBase* self, QFObjectBase*, RValue*, int argc, RValue** args)
{
    SetMargin(self, argc, args, &CNineSliceData::bottom);
}

void NineSlice_prop_GetEnabled(QFObjectBase* self, QFObjectBase*, RValue* result, int argc, RValue** args)
{
    if (argc >= 1 && RefuseIndex(args[0])) return;
    CNineSliceData* n = Settings(self);
    if (n == nullptr) return;
    result->val = n->enabled ? 1.0 : 0.0;
    result->flags = 0;
    result->kind = VALUE_BOOL;
}

void NineSlice_prop_SetEnabled(QFObjectBase* self, QFObjectBase*, RValue*, int argc, RValue** args)
{
    if (argc < 1 || args[0] == nullptr || RefuseIndex(args[1])) return;
    // The cache is not marked dirty, because the grid is built from the margins and modes and does
    // not read this flag.
    if (CNineSliceData* n = Settings(self)) n->enabled = QFGetBool(args[0], 0);
}

void NineSlice_prop_GetTilemode(QFObjectBase* self, QFObjectBase*, RValue* result, int argc, RValue** args)
{
    CNineSliceData* n = Settings(self);
    if (n == nullptr) return;
    const int32_t index = argc >= 1 ? IndexOf(args[0]) : ARRAY_INDEX_NO_INDEX;
    // Without an index the script gets an array of numbers made from the stored modes. Editing
    // that array does not change the settings until it is assigned back.
    if (index == ARRAY_INDEX_NO_INDEX) {
        MakeArrayValue(result, nullptr);
        // Filled from the end so that the array is sized once.
        for (int i = kNineSliceModes - 1; i >= 0; --i) {
            RValue mode;
            SetReal(&mode, double(n->tilemode[i]));
            SET_RValue_Array(result, &mode, nullptr, i);
        }
        return;
    }
    // The no-index case has been dealt with above, so whatever else lies outside 0 to 4 is an
    // error, and the result is left as it came.
    if (index < 0 || index >= kNineSliceModes) {
        QFError("trying to access index %d from an array with %d elements", index, kNineSliceModes);
        return;
    }
    SetReal(result, double(n->tilemode[index]));
}

void NineSlice_prop_SetTilemode(QFObjectBase* self, QFObjectBase*, RValue*, int argc, RValue** args)
{
    CNineSliceData* n = Settings(self);
    if (n == nullptr || argc < 1 || args[0] == nullptr) return;
    const int32_t index = IndexOf(args[1]);
    if (index == ARRAY_INDEX_NO_INDEX) {
        // A value that is not an array, assigned to the whole property, is ignored without an
        // error.
        if (args[0]->Kind() != VALUE_ARRAY) return;
        int32_t modes[kNineSliceModes];
        // The modes are read into a local array first, so a refused array leaves the stored modes
        // and the cache as they were.
        if (!ReadModes(*args[0], modes)) return;
        for (int i = 0; i < kNineSliceModes; ++i) n->tilemode[i] = modes[i];
        n->cache.dirty = 1;
        return;
    }
    if (index < 0 || index >= kNineSliceModes) {
        QFError("trying to access index %d from an array with %d elements", index, kNineSliceModes);
        return;
    }
    // A single mode is stored as given; drawing treats an unknown mode as hidden.
    n->tilemode[index] = QFGetInt32(args[0], 0);
    // Like the margins, the modes are not in the cache's key, so a change has to be flagged.
    n->cache.dirty = 1;
}

// ---------------------------------------------------------------- the sprite's proxy

bool Sprite_GCProxy::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    // Reporting the reference keeps the settings alive for as long as the proxy is marked; a proxy
    // without an owner has nothing to report.
    if (m_pOwner != nullptr && m_pOwner->i_nineslice != nullptr) AddGCRefObj(m_pOwner->i_nineslice, false, this);
    return true;
}

// Clears the sprite's two pointers and deletes nothing itself. With i_gcproxy null, a later
// Set_NineSliceData makes a new proxy.
void Sprite_GCProxy::ReleaseOwner(CSprite* sprite)
{
    sprite->i_gcproxy = nullptr;
    sprite->i_nineslice = nullptr;
}

// ---------------------------------------------------------------- attaching

void CSprite::Set_NineSliceData(CNineSliceData* data)
{
    if (!g_fGarbageCollection) {
        // The sprite owns its settings; the slot goes with them, or the table would
        // keep pointing at freed memory. The same settings attached again are kept:
        // deleting them would leave the sprite holding what it just freed.
        if (i_nineslice != nullptr && i_nineslice != data) {
            if (i_nineslice->m_slot >= 0) g_slotObjects.freeSlot(i_nineslice->m_slot);
            delete i_nineslice;
        }
        i_nineslice = data;
        return;
    }
    // Under collection nothing is deleted here: settings that were attached before are left to the
    // collector.
    i_nineslice = data;
    if (data != nullptr) {
        // The proxy is made on the first attach and kept while one set of settings replaces
        // another; attaching null drops it.
        if (i_gcproxy == nullptr) i_gcproxy = new Sprite_GCProxy(this);
        DeterminePotentialRoot(i_gcproxy, data);
    } else if (i_gcproxy != nullptr) {
        // Detach comes before the pointer is cleared, since the sprite has no other way to reach
        // the proxy.
        i_gcproxy->Detach();
        i_gcproxy = nullptr;
    }
}
