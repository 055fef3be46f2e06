// Destruction of layers and elements, the effect description's deep copy, the layer's
// collector proxy and its script values, and a room's layer by id.
#include "core/layer_elements.h"

#include <cstring>
#include <initializer_list>

#include "core/game_chunk.h"
#include "core/gc.h"
#include "core/room.h"
#include "core/runtime_error.h"
#include "core/rvalue_convert.h"

namespace {

// Frees what layers, elements and effect descriptions own, sparing names, texts and tile cells
// that lie in game data. LayerDataHolds makes that distinction from MemoryInWad and a ring of
// registered blocks, so a block must be registered before anything pointing into it is destroyed,
// and forgotten only afterwards. Script values enter a layer through StoreValue, which makes the
// collector proxy for the first object; the proxy marks the layer's three values, and whichever of
// the two goes first cuts the link.
struct DataBlock {
    const uint8_t* base;
    size_t size;
};
// The latest data blocks rooms were built from; a fixed ring, so registering never
// takes memory.
constexpr size_t kDataBlocks = 8;
DataBlock s_layerData[kDataBlocks] = {};
size_t s_nextDataBlock = 0;

// The caller's pointer is nulled whether or not the text was freed, so a second call does nothing.
void FreeUnlessInWad(char*& text)
{
    if (text != nullptr && !LayerDataHolds(text)) QFStrFree(text);
    text = nullptr;
}

void FreeParamValues(CLayerEffectParam& p)
{
    // Type 4 holds separately owned strings, which must go before the array that lists them; the
    // other types are flat bytes.
    if (p.m_type == 4 && p.m_pValues != nullptr) {
        char** strings = static_cast<char**>(p.m_pValues);
        for (int32_t i = 0; i < p.m_count; ++i) QFStrFree(strings[i]);
    }
    ::operator delete(p.m_pValues);
    p.m_pValues = nullptr;
}

}  // namespace

void LayerData_Register(const uint8_t* base, size_t size)
{
    for (const DataBlock& r : s_layerData)
        if (r.base == base && r.size == size) return;
    // Slots are reused in turn: after seven more blocks the index is (7 + 1) % 8 = 0, so a ninth
    // distinct block replaces the first.
    s_layerData[s_nextDataBlock] = {base, size};
    s_nextDataBlock = (s_nextDataBlock + 1) % kDataBlocks;
}

void LayerData_ForgetAll()
{
    for (DataBlock& r : s_layerData) r = {};
    s_nextDataBlock = 0;
}

CLayer* Room_LayerFromID(CRoom* room, int32_t id)
{
    if (room == nullptr) return nullptr;
    CLayer** found = room->m_LayerLookup.Find(id);
    return found != nullptr ? *found : nullptr;
}

bool LayerDataHolds(const void* pointer)
{
    if (MemoryInWad(pointer)) return true;
    const auto* p = static_cast<const uint8_t*>(pointer);
    // The end is exclusive, because an unrelated allocation may start right there: with base
    // 0x1000 and size 0x100, 0x10FF is held and 0x1100 is not. Empty slots have a null base and
    // are passed over.
    for (const DataBlock& r : s_layerData)
        if (r.base != nullptr && p >= r.base && p < r.base + r.size) return true;
    return false;
}

// ---------------------------------------------------------------- elements

CLayerElementBase::~CLayerElementBase()
{
    FreeUnlessInWad(m_pName);
    delete[] m_pClipRect;
    m_pClipRect = nullptr;
}

CLayerBackgroundElement::~CLayerBackgroundElement()
{
    delete m_pBackground;
    m_pBackground = nullptr;
}

// The record pointers lead into the same block as the table, so one delete releases the table and
// its records together.
CLayerOldTilemapElement::~CLayerOldTilemapElement()
{
    ::operator delete(m_pTiles);
    m_pTiles = nullptr;
    m_tiles.Clear();
}

CLayerTilemapElement::~CLayerTilemapElement()
{
    // Cells still in run-length form belong to the game data; only an array made with new[] is
    // deleted here.
    if (m_pTiles != nullptr && !LayerDataHolds(m_pTiles)) delete[] m_pTiles;
    m_pTiles = nullptr;
}

CLayerTextElement::~CLayerTextElement() { FreeUnlessInWad(m_pText); }

// ---------------------------------------------------------------- effect description

size_t EffectParamValueSize(int32_t type)
{
    switch (type) {
    case 1:
    case 2: return 4;
    case 3: return 1;
    case 4: return sizeof(char*);
    default: return 0;
    }
}

CLayerEffectInfo::CLayerEffectInfo(const CLayerEffectInfo& other)
    : m_pEffectName(QFStrDup(other.m_pEffectName)), m_numParams(other.m_numParams),
      m_bAffectsSingleLayerOnly(other.m_bAffectsSingleLayerOnly)
{
    if (m_numParams <= 0) return;
    m_pParams = new CLayerEffectParam[size_t(m_numParams)];
    for (int32_t i = 0; i < m_numParams; ++i) {
        const CLayerEffectParam& from = other.m_pParams[i];
        CLayerEffectParam& to = m_pParams[i];
        to.m_pName = QFStrDup(from.m_pName);
        to.m_type = from.m_type;
        to.m_count = from.m_count;
        // Three floats give 4 * 3 = 12 bytes. An unknown type gives 0, so the copy keeps its type
        // and count but has null values.
        const size_t bytes = EffectParamValueSize(from.m_type) * size_t(from.m_count);
        if (from.m_pValues == nullptr || bytes == 0) continue;
        to.m_pValues = ::operator new(bytes);
        // Copying the string pointers alone would leave two descriptions freeing the same strings,
        // so each string is duplicated.
        if (from.m_type == 4) {
            for (int32_t v = 0; v < from.m_count; ++v)
                static_cast<char**>(to.m_pValues)[v] = QFStrDup(static_cast<char**>(from.m_pValues)[v]);
        } else {
            std::memcpy(to.m_pValues, from.m_pValues, bytes);
        }
    }
}

CLayerEffectInfo::~CLayerEffectInfo()
{
    QFStrFree(m_pEffectName);
    for (int32_t i = 0; i < m_numParams && m_pParams != nullptr; ++i) {
        QFStrFree(m_pParams[i].m_pName);
        FreeParamValues(m_pParams[i]);
    }
    delete[] m_pParams;
}

// ---------------------------------------------------------------- collector proxy

bool Layer_GCProxy::Mark4GC(uint32_t* map, int count)
{
    // The layer's values are added only after the base marking returns true.
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    if (m_pOwner != nullptr) {
        AddGCRefRValue(&m_pOwner->m_beginScript, this);
        AddGCRefRValue(&m_pOwner->m_endScript, this);
        AddGCRefRValue(&m_pOwner->m_effect, this);
    }
    return true;
}

void Layer_GCProxy::ReleaseOwner(CLayer* layer)
{
    // Cleared so that ~CLayer does not later call Detach on a proxy that is gone. Only object
    // values are reset, scripts to the default -1 and the effect to undefined; numbers stay as
    // they are.
    layer->m_pProxy = nullptr;
    for (RValue* script : {&layer->m_beginScript, &layer->m_endScript})
        if (script->Kind() == VALUE_OBJECT) SetReal(script, -1.0);
    if (layer->m_effect.Kind() == VALUE_OBJECT) SetUndefined(&layer->m_effect);
}

// ---------------------------------------------------------------- layers

CLayer::~CLayer()
{
    FreeUnlessInWad(m_pName);
    delete m_pInitialEffectInfo;
    m_pInitialEffectInfo = nullptr;
    if (m_pProxy != nullptr) m_pProxy->Detach();
    m_pProxy = nullptr;
    FREE_RValue(&m_beginScript);
    FREE_RValue(&m_endScript);
    FREE_RValue(&m_effect);
    m_elements.Clear();
}

void CLayer::StoreValue(RValue& slot, RValue* value)
{
    if (value == &slot) return;                   // storing a slot into itself keeps it
    // Made before the copy, so the first object is already stored under its proxy. A layer that
    // only ever receives numbers gets none.
    if (value->Kind() == VALUE_OBJECT && m_pProxy == nullptr) m_pProxy = new Layer_GCProxy(this);
    // The copy releases the old value itself, so that an object overwritten by undefined
    // gives the collector its hint.
    if (m_pProxy != nullptr) {
        // The proxy stands in as context owner because CLayer is not itself a collector object.
        // This also covers a number replacing an object.
        ContextOwner owner(m_pProxy);
        COPY_RValue(&slot, value);
    } else {
        COPY_RValue(&slot, value);
    }
}

namespace {

bool IsValidScriptValue(const RValue& value)
{
    // Numbers pass by kind alone, so -1 for no script is accepted and an index is not looked up.
    // An object must be a function reference.
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return true;
    case VALUE_OBJECT: return value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_SCRIPTREF;
    case VALUE_REF: return RefType(value) == REF_SCRIPT;
    default: return false;
    }
}

}  // namespace

void CLayer::SetBeginScript(RValue* value)
{
    if (value == nullptr) return;
    // Reported, and stored all the same: running it then reports its own type.
    if (!IsValidScriptValue(*value)) QFError("%s :: invalid script reference", "layer_script_begin");
    StoreValue(m_beginScript, value);
}

void CLayer::SetEndScript(RValue* value)
{
    if (value == nullptr) return;
    // Reported, and stored all the same: running it then reports its own type.
    if (!IsValidScriptValue(*value)) QFError("%s :: invalid script reference", "layer_script_end");
    StoreValue(m_endScript, value);
}

void CLayer::SetEffect(RValue* value)
{
    if (value == nullptr) return;
    // Unlike the two scripts, the effect is stored without a check of its kind; null leaves the
    // slot unchanged.
    StoreValue(m_effect, value);
}
