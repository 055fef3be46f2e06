// The struct form of UI-layer elements: panels that scripts build carry element
// structs under "layerElements", read here into elements, and describe them back.
// A missing colour is 0 (alpha 0) for instances, sequences and texts, and opaque
// white only for sprites.
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "core/code_variable.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/runtime_error.h"
#include "core/gc_containers.h"
#include "core/script_hooks.h"
#include "core/tw_assert.h"
#include "draw/font_pages.h"
#include "draw/sprite.h"
#include "script/code_entry.h"
#include "sequence/sequence_manager.h"
#include "ui/flex_panel_nodes.h"
#include "ui/ui_layer_tree.h"

namespace tw::uilayer {

namespace {

// These codes go into the references written by PutRef and are compared with RefType when an asset
// key is read. kRefInstance is only written, since the reader takes no value from "instanceId".
constexpr int32_t kRefObject = 0x01000000, kRefSprite = 0x01000001, kRefFont = 0x01000006, kRefSequence = 0x01000009,
                  kRefInstance = 0x04000001;
// One row of a name-to-number table. Names are plain literals, so the tables need no set-up or
// release.
struct EnumConstant {
    const char* name;
    int32_t value;
};

// The Origin names: reading takes the entry whose name matches exactly, writing the
// first entry with the value.
const EnumConstant kAnchors[] = {{"TopLeft", 0},     {"TopCentre", 1},    {"TopRight", 2},
                                 {"MiddleLeft", 3},  {"MiddleCentre", 4}, {"MiddleRight", 5},
                                 {"BottomLeft", 6},  {"BottomCentre", 7}, {"BottomRight", 8},
                                 {"Custom", 9}};
// Taken from the array itself, so a new anchor row is counted without another edit: the ten rows
// above give 10.
constexpr int kAnchorCount = int(sizeof kAnchors / sizeof kAnchors[0]);

// The value of the entry named exactly name; false when none is.
bool QFGetEnumFunc(const std::string& name, const EnumConstant* table, int count, int32_t* value)
{
    // The comparison is case-sensitive: "TopLeft" gives 0, "topleft" matches nothing. On failure
    // *value is left untouched, so the caller has to choose a fallback itself.
    for (int i = 0; i < count; ++i) {
        if (name == table[i].name) {
            *value = table[i].value;
            return true;
        }
    }
    return false;
}

// The name of the first entry with value; null when none has it.
const char* EnumConstantName(int32_t value, const EnumConstant* table, int count)
{
    // A null result is a normal answer here, and the caller must test it before it builds text
    // from the name.
    for (int i = 0; i < count; ++i)
        if (table[i].value == value) return table[i].name;
    return nullptr;
}

// Typed access to the keys of one element struct. Several Readers may work on the same struct, one
// for the flex keys and one for the keys of the kind, and they share one HandledKeys. That shared
// record is what lets read_element_structs tell afterwards which properties nobody asked for and
// whether the element may be made.
struct Reader {
    QFObjectBase* obj;                            // null for an entry that is not a struct
    HandledKeys& keys;

    // A runtime error where it is met: it returns only when errors are suppressed, and
    // then reading goes on.
    static void Report(const std::string& text) { QFError("%s", text.c_str()); }
    const RValue* Find(const char* key)
    {
        // Keys are looked up by variable slot, not by text. A name without a slot, an entry that
        // is not a struct and a struct without a variable map all count as a missing key, so
        // callers need no null check of their own.
        const int slot = Code_Variable_Find_Slot_From_Name(nullptr, key);
        if (slot < 0 || obj == nullptr || obj->m_qfvarsMap == nullptr) return nullptr;
        return obj->m_qfvarsMap->Find(slot);
    }
    // Finds a key and records it as handled. An absent optional key gives null and nothing more;
    // an absent required key is also reported and marks the whole element as failed. Only keys
    // that were found enter the set of names.
    const RValue* get_struct_value(const char* key, bool required)
    {
        // Each reader takes its key once: a second read would hide a key the struct lacks.
        if (keys.names.count(key) != 0)
            TWAssertFailed("handled_keys->find(key) == handled_keys->end()", __FILE__, __LINE__);
        const RValue* v = Find(key);
        if (v == nullptr) {
            if (required) {
                Report(std::string("Required key '") + key + "' missing in flexpanel struct");
                // Reached only when errors are suppressed. The flag is then the one thing that
                // keeps an element from being made out of incomplete parameters, while the
                // remaining keys are still read and can report their own errors.
                keys.failed = true;
            }
            return nullptr;
        }
        keys.names.insert(key);
        return v;
    }
    // Numbers and bools go through the runtime's argument getters, on the value as the
    // first argument of the running built-in: their conversions and their texts.
    float Real(const char* key, float def)
    {
        // The default applies only when the key is absent. A key that is present with an
        // unsuitable value goes to the getter, which deals with it in its own way.
        const RValue* v = get_struct_value(key, false);
        return v != nullptr ? float(QFGetReal(const_cast<RValue*>(v), 0)) : def;
    }
    int32_t Int(const char* key, int32_t def)
    {
        const RValue* v = get_struct_value(key, false);
        return v != nullptr ? QFGetInt32(const_cast<RValue*>(v), 0) : def;
    }
    bool Bool(const char* key, bool def)
    {
        const RValue* v = get_struct_value(key, false);
        return v != nullptr ? QFGetBool(const_cast<RValue*>(v), 0) : def;
    }
    // The runtime's reference getter, on the value as the first argument of the running
    // built-in: its texts.
    int32_t Asset(const char* key, int32_t type)
    {
        // Asset keys are required, so a missing one has already been reported and has set the
        // failed flag before -1 is returned.
        const RValue* v = get_struct_value(key, true);
        if (v == nullptr) return -1;
        const std::string head = std::string(ScriptRunningBuiltinName()) + " argument 1 ";
        const uint32_t kind = v->Kind();
        // A reference must carry exactly the expected type, and undefined values and structs are
        // refused. Other kinds pass on to the conversion below, so a plain number such as 5 is
        // accepted as index 5 of the expected type.
        if ((kind == VALUE_REF && RefType(*v) != type) || kind == VALUE_UNDEFINED || kind == VALUE_OBJECT) {
            Report(head + "incorrect type (" + (kind == VALUE_REF ? RefName(RefType(*v)) : KindName(*v)) +
                   ") expecting a " + RefName(type));
            keys.failed = true;
            return -1;
        }
        const int32_t index = kind == VALUE_REF ? RefIndex(*v) : INT32_RValue(v);
        // Sprites and sequences are checked against their tables, objects and fonts by
        // their exists tests.
        std::string bad;
        // For a sprite index of 7 with g_NumberOfSprites at 5 the text ends in "requested 7 max is
        // 5". An index within the range fails too when its table entry is empty. Object and font
        // errors name no maximum. The last test is for fonts, so another asset type would need a
        // branch of its own.
        if (type == kRefSprite || type == kRefSequence) {
            const int32_t max = type == kRefSprite ? g_NumberOfSprites : g_SequenceManager.m_maxSequences;
            const bool held = type == kRefSprite ? Sprite_Data(index) != nullptr
                                                 : g_SequenceManager.GetSequenceFromID(index) != nullptr;
            if (index < 0 || index >= max || !held)
                bad = " - requested " + std::to_string(index) + " max is " + std::to_string(max);
        } else if (!(type == kRefObject ? g_UILayerRunnerHooks.objectExists(index) : Font_Exists(index))) {
            bad = " - requested " + std::to_string(index);
        }
        if (!bad.empty()) {
            Report(head + "invalid reference to (" + RefName(type) + ")" + bad);
            keys.failed = true;
        }
        // A bad index is still returned. Callers rely on the failed flag, not on this value, to
        // decide whether the element is made.
        return index;
    }
    // The runtime's string getter, likewise.
    static std::string Text(const RValue& v) { return QFGetString(const_cast<RValue*>(&v), 0); }
};

// Makes value an empty script struct and returns the object inside it for adding keys. Earlier
// contents of value are not kept, so callers hand in a fresh local.
QFObjectBase* NewStruct(RValue& value)
{
    SetUndefined(&value);
    QFSetInstance(&value);
    JS_GenericObjectConstructor(value, nullptr, nullptr, 0, nullptr);
    return value.pObj;
}

void PutText(QFObjectBase* s, const char* key, const std::string& text)
{
    RValue v;
    SetUndefined(&v);
    QFSetString(&v, text.c_str());
    s->Add(key, v, 0);
    FREE_RValue(&v);
}

void PutRef(QFObjectBase* s, const char* key, int32_t type, int32_t index)
{
    RValue v = MakeRef(type, index);
    s->Add(key, v, 0);
}

// Colours go to scripts as signed 32-bit numbers, matching Int on the way back. Opaque white
// 0xFFFFFFFF becomes -1, and 0xFF0000FF becomes -16776961; casting the number read back to
// uint32_t restores the same bits. A direct conversion from unsigned would give 4294967295
// instead, which lies outside the signed range.
double ColourValue(uint32_t colour) { return double(int32_t(colour)); }

// The fields every kind's parameters share, from an element.
template <typename Parameters>
void Fill(Parameters& p, const UILayerElement& e)
{
    p.creationOrder = e.creationOrder;
    p.flex = e.flex;
    p.x = e.x;
    p.y = e.y;
    p.xscale = e.xscale;
    p.yscale = e.yscale;
    p.colour = e.colour;
    p.angle = e.angle;
}

}  // namespace

// Uses the same HandledKeys as the constructor of the element kind that calls it, so the flex keys
// count as known when unhandled properties are looked for. Without any flex key the element is
// visible and neither stretched nor tiled.
InstanceFlexProperties::InstanceFlexProperties(QFObjectBase* s, HandledKeys& handled)
{
    Reader r{s, handled};
    visible = r.Bool("flexVisible", true);
    if (const RValue* a = r.get_struct_value("flexAnchor", false)) {
        const std::string name = Reader::Text(*a);
        if (!QFGetEnumFunc(name, kAnchors, kAnchorCount, &anchor)) {
            Reader::Report("Invalid enum constant '" + name + "' in flexpanel struct");
            handled.failed = true;
            // With errors suppressed the anchor falls back to 0, "TopLeft", so the field holds a
            // valid value although the element itself is not going to be made.
            anchor = 0;
        }
    }
    stretchWidth = r.Bool("flexStretchWidth", false);
    stretchHeight = r.Bool("flexStretchHeight", false);
    tileH = r.Bool("flexTileHorizontal", false);
    tileV = r.Bool("flexTileVertical", false);
    keepAspect = r.Bool("flexStretchKeepAspect", false);
}

// Writes the anchor as its name, not its number, because the constructor looks it up by name.
void InstanceFlexProperties::serialise(QFObjectBase* s) const
{
    s->Add("flexVisible", visible, 0);
    // An anchor the table has no name for (only a damaged chunk gives one) is left out.
    if (const char* name = EnumConstantName(anchor, kAnchors, kAnchorCount)) PutText(s, "flexAnchor", name);
    s->Add("flexStretchWidth", stretchWidth, 0);
    s->Add("flexStretchHeight", stretchHeight, 0);
    s->Add("flexTileHorizontal", tileH, 0);
    s->Add("flexTileVertical", tileV, 0);
    s->Add("flexStretchKeepAspect", keepAspect, 0);
}

UILayerInstance::CreationParameters::CreationParameters(QFObjectBase* s, HandledKeys& handled)
{
    Reader r{s, handled};
    flex = InstanceFlexProperties(s, handled);
    creationOrder = r.Int("elementOrder", 0);
    // The value is dropped on purpose. The describing side writes "elementId" and "instanceId",
    // and asking for them here marks them as handled; otherwise a struct that was written out and
    // passed back in would be reported for unknown properties. The new element does not take over
    // the old ids.
    r.get_struct_value("elementId", false);
    objectIndex = r.Asset("instanceObjectIndex", kRefObject);
    r.get_struct_value("instanceId", false);
    // Only the pointer is kept at this point. The variables are copied at the end of the
    // constructor.
    const RValue* vars = r.get_struct_value("instanceVariables", false);
    x = r.Real("instanceOffsetX", 0);
    y = r.Real("instanceOffsetY", 0);
    xscale = r.Real("instanceScaleX", 1);
    yscale = r.Real("instanceScaleY", 1);
    imageSpeed = r.Real("instanceImageSpeed", 1);
    imageIndex = r.Real("instanceImageIndex", 1);
    colour = uint32_t(r.Int("instanceColour", 0));
    angle = r.Real("instanceAngle", 0);
    // A copy of its own, which the instance takes when it is made; copied once every key
    // has read, so an error raised on a later key leaves nothing to release.
    if (!handled.failed && vars != nullptr && vars->Kind() == VALUE_OBJECT && vars->pObj != nullptr) {
        RValue copy;
        variables = NewStruct(copy);
        g_UILayerRunnerHooks.copyVariables(variables, vars->pObj);
        // Only a C++ pointer refers to the copy from here on, so it is registered as a global
        // object to keep the collector from taking it.
        AddGlobalObject(variables);
    }
}

// The keys written here and the keys the constructor reads must stay in step. A key added only
// here would be reported as an unknown property when the struct is read again, and a key added
// only to the constructor would come back as its default.
void UILayerInstance::CreationParameters::serialise(QFObjectBase* s) const
{
    flex.serialise(s);
    s->Add("elementOrder", double(creationOrder), 0);
    PutRef(s, "instanceObjectIndex", kRefObject, objectIndex);
    // The variables it was given; a chunk's instance has the designer's values in its
    // pre-create code instead, run here on the new struct to collect them.
    RValue vars;
    QFObjectBase* copy = NewStruct(vars);
    // The given variables win: the pre-create code runs only when there are none. With neither,
    // "instanceVariables" is still written, as an empty struct.
    if (variables != nullptr) {
        g_UILayerRunnerHooks.copyVariables(copy, variables);
    } else if (CCode* code = Code_GetEntry(preCreateCode)) {
        // Held while the code runs, which may step the collector or throw.
        struct Held {
            QFObjectBase* obj;
            ~Held() { RemoveGlobalObject(obj); }
        } held{copy};
        AddGlobalObject(copy);
        // The struct stands in as both self and other, so plain assignments in the code end up as
        // its keys.
        CInstance* self = reinterpret_cast<CInstance*>(copy);
        RValue result;
        SetUndefined(&result);
        Code_Execute(self, self, code, &result, 0);
        FREE_RValue(&result);
    }
    s->Add("instanceVariables", vars, 0);
    FREE_RValue(&vars);
    s->Add("instanceOffsetX", double(x), 0);
    s->Add("instanceOffsetY", double(y), 0);
    s->Add("instanceScaleX", double(xscale), 0);
    s->Add("instanceScaleY", double(yscale), 0);
    s->Add("instanceImageSpeed", double(imageSpeed), 0);
    s->Add("instanceImageIndex", double(imageIndex), 0);
    s->Add("instanceColour", ColourValue(colour), 0);
    s->Add("instanceAngle", double(angle), 0);
}

// "sequenceIndex" is the one required key. Scales and image speed default to 1, which leaves size
// and pace unchanged, while offsets, head position and angle default to 0.
UILayerSequenceGraphic::CreationParameters::CreationParameters(QFObjectBase* s, HandledKeys& handled)
{
    Reader r{s, handled};
    flex = InstanceFlexProperties(s, handled);
    creationOrder = r.Int("elementOrder", 0);
    r.get_struct_value("elementId", false);
    sequenceIndex = r.Asset("sequenceIndex", kRefSequence);
    x = r.Real("sequenceOffsetX", 0);
    y = r.Real("sequenceOffsetY", 0);
    xscale = r.Real("sequenceScaleX", 1);
    yscale = r.Real("sequenceScaleY", 1);
    // A missing colour is opaque white, as a sprite's: 0 would put alpha 0 in the top
    // byte, and a sequence made from a struct without one would never show.
    colour = uint32_t(r.Int("sequenceColour", -1));
    imageSpeed = r.Real("sequenceImageSpeed", 1);
    speedType = r.Int("sequenceSpeedType", 0);
    headPosition = r.Real("sequenceHeadPosition", 0);
    angle = r.Real("sequenceAngle", 0);
}

// The inverse of the constructor above: the asset goes out as a typed reference, which Asset
// accepts back after checking the type, and the colour goes out as a signed number.
void UILayerSequenceGraphic::CreationParameters::serialise(QFObjectBase* s) const
{
    flex.serialise(s);
    s->Add("elementOrder", double(creationOrder), 0);
    PutRef(s, "sequenceIndex", kRefSequence, sequenceIndex);
    s->Add("sequenceOffsetX", double(x), 0);
    s->Add("sequenceOffsetY", double(y), 0);
    s->Add("sequenceScaleX", double(xscale), 0);
    s->Add("sequenceScaleY", double(yscale), 0);
    s->Add("sequenceColour", ColourValue(colour), 0);
    s->Add("sequenceImageSpeed", double(imageSpeed), 0);
    s->Add("sequenceSpeedType", double(speedType), 0);
    s->Add("sequenceHeadPosition", double(headPosition), 0);
    s->Add("sequenceAngle", double(angle), 0);
}

UILayerSpriteGraphic::CreationParameters::CreationParameters(QFObjectBase* s, HandledKeys& handled)
{
    Reader r{s, handled};
    flex = InstanceFlexProperties(s, handled);
    creationOrder = r.Int("elementOrder", 0);
    r.get_struct_value("elementId", false);
    spriteIndex = r.Asset("spriteIndex", kRefSprite);
    x = r.Real("spriteOffsetX", 0);
    y = r.Real("spriteOffsetY", 0);
    xscale = r.Real("spriteScaleX", 1);
    yscale = r.Real("spriteScaleY", 1);
    // The default -1 turns into 0xFFFFFFFF when cast to unsigned, which is white with full alpha.
    colour = uint32_t(r.Int("spriteColour", -1));
    imageSpeed = r.Real("spriteImageSpeed", 1);
    speedType = r.Int("spriteSpeedType", 0);
    imageIndex = r.Real("spriteImageIndex", 0);
    angle = r.Real("spriteAngle", 0);
}

// "elementId" and "type" are not written here because the parameters do not hold them;
// serialise_shared adds both around this call.
void UILayerSpriteGraphic::CreationParameters::serialise(QFObjectBase* s) const
{
    flex.serialise(s);
    s->Add("elementOrder", double(creationOrder), 0);
    PutRef(s, "spriteIndex", kRefSprite, spriteIndex);
    s->Add("spriteOffsetX", double(x), 0);
    s->Add("spriteOffsetY", double(y), 0);
    s->Add("spriteScaleX", double(xscale), 0);
    s->Add("spriteScaleY", double(yscale), 0);
    s->Add("spriteColour", ColourValue(colour), 0);
    s->Add("spriteImageSpeed", double(imageSpeed), 0);
    s->Add("spriteSpeedType", double(speedType), 0);
    s->Add("spriteImageIndex", double(imageIndex), 0);
    s->Add("spriteAngle", double(angle), 0);
}

// Text elements have two required keys, the font and "textText". All others have defaults.
UILayerTextItem::CreationParameters::CreationParameters(QFObjectBase* s, HandledKeys& handled)
{
    Reader r{s, handled};
    flex = InstanceFlexProperties(s, handled);
    creationOrder = r.Int("elementOrder", 0);
    r.get_struct_value("elementId", false);
    fontIndex = r.Asset("textFontIndex", kRefFont);
    x = r.Real("textOffsetX", 0);
    y = r.Real("textOffsetY", 0);
    xscale = r.Real("textScaleX", 1);
    yscale = r.Real("textScaleY", 1);
    angle = r.Real("textAngle", 0);
    // Opaque white when missing, as a sprite's: with 0 the text would be drawn at alpha 0.
    colour = uint32_t(r.Int("textColour", -1));
    originX = r.Real("textOriginX", 0);
    originY = r.Real("textOriginY", 0);
    textOrigin = r.Int("textOrigin", 0);
    // A missing key fails the element, but a present empty string is accepted and gives an empty
    // text.
    if (const RValue* t = r.get_struct_value("textText", true)) text = Reader::Text(*t);
    alignment = r.Int("textAlignment", 0);
    charSpacing = r.Real("textCharacterSpacing", 0);
    lineSpacing = r.Real("textLineSpacing", 0);
    paragraphSpacing = r.Real("textParagraphSpacing", 0);
    frameWidth = r.Real("textFrameWidth", 0);
    frameHeight = r.Real("textFrameHeight", 0);
    wrap = r.Bool("textWrap", false);
    // Read as a number and reduced to a flag: 0 gives false, and 1, 2 or -1 all give true.
    wrapMode = r.Int("textWrapMode", 0) != 0;
}

void UILayerTextItem::CreationParameters::serialise(QFObjectBase* s) const
{
    s->Add("elementOrder", double(creationOrder), 0);
    flex.serialise(s);
    PutRef(s, "textFontIndex", kRefFont, fontIndex);
    s->Add("textOffsetX", double(x), 0);
    s->Add("textOffsetY", double(y), 0);
    s->Add("textScaleX", double(xscale), 0);
    s->Add("textScaleY", double(yscale), 0);
    s->Add("textAngle", double(angle), 0);
    s->Add("textColour", ColourValue(colour), 0);
    s->Add("textOriginX", double(originX), 0);
    s->Add("textOriginY", double(originY), 0);
    s->Add("textOrigin", double(textOrigin), 0);
    PutText(s, "textText", text);
    s->Add("textAlignment", double(alignment), 0);
    s->Add("textCharacterSpacing", double(charSpacing), 0);
    s->Add("textLineSpacing", double(lineSpacing), 0);
    s->Add("textParagraphSpacing", double(paragraphSpacing), 0);
    s->Add("textFrameWidth", double(frameWidth), 0);
    s->Add("textFrameHeight", double(frameHeight), 0);
    s->Add("textWrap", wrap, 0);
    // Goes out as a bool, so a struct that was read with 2 describes itself with true. Reading
    // that again gives the same flag.
    s->Add("textWrapMode", wrapMode, 0);
}

// Anything but an array, including null and undefined, gives a panel without elements and no
// error. The panel is allocated here and passes to the caller.
UILayerFlexPanel* UILayerFlexPanel::FromStructs(YGNodeRef node, const RValue* elements, bool clip)
{
    const bool isArray = elements != nullptr && elements->Kind() == VALUE_ARRAY;
    return new UILayerFlexPanel(node, isArray ? elements->pArray : nullptr, clip);
}

// The base constructor reads all element structs before this body runs, so an error in them leaves
// the panel unmade and these two fields unset. The flag records that the node is not the panel's
// own.
UILayerFlexPanel::UILayerFlexPanel(YGNodeRef node, const RefDynamicArrayOfRValue* elements, bool clip)
    : UILayerContainer(node, elements)
{
    m_clip = clip;
    m_ownsNode = false;
}

UILayerContainer::UILayerContainer(YGNodeRef node, const RefDynamicArrayOfRValue* elements)
{
    m_node = node;
    if (elements == nullptr) return;
    // An error raised mid-walk (a text where a number belongs, a missing key): the
    // elements read so far, and the one being read, go with it rather than leak.
    try {
        read_element_structs(elements);
    } catch (...) {
        // A constructor that throws gets no destructor call for its object, so the clean-up has to
        // happen here. Counting down this way visits 2, 1, 0 for three elements and does nothing
        // when none were read.
        for (size_t i = m_elements.size(); i-- > 0;) m_elements[i].release();
        throw;
    }
}

// Turns each array entry into an element in three steps: read "type", let the parameters of that
// kind take their keys, then compare the struct's own keys with those taken. A failed entry is
// skipped and the walk goes on, provided errors are suppressed.
void UILayerContainer::read_element_structs(const RefDynamicArrayOfRValue* a)
{
    for (int i = 0; i < a->length; ++i) {
        const RValue& entry = a->m_Array[i];
        // An entry that is not a struct has no variables to read: its "type" is missing.
        QFObjectBase* fields = entry.Kind() == VALUE_OBJECT ? entry.pObj : nullptr;
        // A fresh record for each entry, so a failure in one entry does not reach the next, and
        // the same key in two entries is not taken for a second read.
        HandledKeys handled;
        Reader r{fields, handled};
        const RValue* typeValue = r.get_struct_value("type", true);
        const std::string type = typeValue != nullptr ? Reader::Text(*typeValue) : "";
        std::unique_ptr<UILayerElement> e;
        if (type == "Instance") {
            UILayerInstance::CreationParameters p(fields, handled);
            if (!handled.failed) e = std::make_unique<UILayerInstance>(p);
        } else if (type == "Sequence") {
            UILayerSequenceGraphic::CreationParameters p(fields, handled);
            if (!handled.failed) e = std::make_unique<UILayerSequenceGraphic>(p);
        } else if (type == "Sprite") {
            UILayerSpriteGraphic::CreationParameters p(fields, handled);
            if (!handled.failed) e = std::make_unique<UILayerSpriteGraphic>(p);
        } else if (type == "Text") {
            UILayerTextItem::CreationParameters p(fields, handled);
            if (!handled.failed) e = std::make_unique<UILayerTextItem>(p);
        } else if (typeValue != nullptr) {
            // No parameters were read in this case, so with errors suppressed the loop below also
            // reports every key except "type".
            r.Report("Unknown layer element type '" + type + "' in flexpanel element data");
        }
        // Elements keep the order of the array, but skipped entries leave no gap: a good, a bad
        // and a good entry give two elements, at positions 0 and 1.
        if (e != nullptr) m_elements.push_back(std::move(e));
        if (fields != nullptr && fields->m_qfvarsMap != nullptr) {
            // Runs after the parameters have taken their keys, since before that every key would
            // look unknown. Such a property is reported without setting the failed flag, so with
            // errors suppressed the element already added stays.
            fields->m_qfvarsMap->ForEach([&](int slot, RValue*) {
                const char* name = Code_Variable_Find_Name(0, slot);
                if (handled.names.count(name) == 0 && std::strcmp(name, "type") != 0)
                    r.Report(std::string("Unknown property '") + name + "' in flexpanel element data");
            });
        }
    }
}

// Describes one element by refilling the creation parameters of its kind and letting them write
// themselves. This keeps the key names in one place per kind, and this method adds only the type
// and the ids, which the parameters lack.
void UILayerElement::serialise_shared(RValue* out) const
{
    RValue value;
    QFObjectBase* s = NewStruct(value);
    auto num = [&](const char* key, double v) { s->Add(key, v, 0); };
    // The element's current creation parameters, not its room element's state.
    switch (kind) {
    case ElementKind::Instance: {
        PutText(s, "type", "Instance");
        UILayerInstance::CreationParameters p;
        Fill(p, *this);
        // The element holds one asset field for all kinds; the kind decides whether it is an
        // object, sequence, sprite or font index.
        p.objectIndex = asset;
        p.variables = variables;
        p.preCreateCode = preCreateCode;
        p.imageSpeed = imageSpeed;
        p.imageIndex = imageIndex;
        p.serialise(s);
        // Names the instance made for this element. It is information for the script only, as
        // reading the struct back ignores it.
        PutRef(s, "instanceId", kRefInstance, madeInstance);
        num("elementId", roomElementId);
        break;
    }
    case ElementKind::Sequence: {
        PutText(s, "type", "Sequence");
        num("elementId", roomElementId);
        UILayerSequenceGraphic::CreationParameters p;
        Fill(p, *this);
        p.sequenceIndex = asset;
        p.imageSpeed = imageSpeed;
        p.speedType = speedType;
        p.headPosition = headPosition;
        p.serialise(s);
        break;
    }
    case ElementKind::Sprite: {
        PutText(s, "type", "Sprite");
        UILayerSpriteGraphic::CreationParameters p;
        Fill(p, *this);
        p.spriteIndex = asset;
        p.imageSpeed = imageSpeed;
        p.speedType = speedType;
        p.imageIndex = imageIndex;
        p.serialise(s);
        num("elementId", roomElementId);
        break;
    }
    case ElementKind::Text: {
        PutText(s, "type", "Text");
        num("elementId", roomElementId);
        UILayerTextItem::CreationParameters p;
        Fill(p, *this);
        p.fontIndex = asset;
        p.originX = originX;
        p.originY = originY;
        p.textOrigin = textOrigin;
        p.text = text;
        p.alignment = alignment;
        p.charSpacing = charSpacing;
        p.lineSpacing = lineSpacing;
        p.paragraphSpacing = paragraphSpacing;
        p.frameWidth = frameWidth;
        p.frameHeight = frameHeight;
        p.wrap = wrap;
        p.wrapMode = wrapMode;
        p.serialise(s);
        break;
    }
    }
    // The old value of out is released first, so out must hold a valid value on entry, undefined
    // at least. The struct then moves into out, and the local is not released because out now
    // holds it.
    FREE_RValue(out);
    *out = value;
}

// Gives the script an array with one struct per element, in element order. A container without
// elements gives an empty array, not undefined.
void UILayerContainer::serialise_elements(RValue* out) const
{
    RValue list;
    SetUndefined(&list);
    MakeArrayValue(&list, nullptr);
    for (size_t i = 0; i < m_elements.size(); ++i) {
        RValue e;
        // serialise releases whatever its target holds before writing, so a value left
        // uninitialised here would have garbage released.
        SetUndefined(&e);
        m_elements[i].serialise(&e);
        SET_RValue_Array(&list, &e, nullptr, int(i));
        FREE_RValue(&e);
    }
    // As with a single element, the list is handed over, not released: out becomes its holder.
    FREE_RValue(out);
    *out = list;
}

}  // namespace tw::uilayer
