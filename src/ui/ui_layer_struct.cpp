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
#include "draw/font_pages.h"
#include "draw/sprite.h"
#include "script/code_entry.h"
#include "sequence/sequence_manager.h"
#include "ui/flex_panel_nodes.h"
#include "ui/ui_layer_tree.h"

namespace tw::uilayer {

namespace {

constexpr int32_t kRefObject = 0x01000000, kRefSprite = 0x01000001, kRefFont = 0x01000006, kRefSequence = 0x01000009,
                  kRefInstance = 0x04000001;
const char* const kAnchors[10] = {"TopLeft", "TopCentre", "TopRight", "MiddleLeft", "MiddleCentre",
                                  "MiddleRight", "BottomLeft", "BottomCentre", "BottomRight", "Custom"};

struct Reader {
    QFObjectBase* obj;                            // null for an entry that is not a struct
    std::set<std::string> handled;
    bool failed = false;

    // A runtime error where it is met: it returns only when errors are suppressed, and
    // then reading goes on.
    static void Report(const std::string& text) { QFError("%s", text.c_str()); }
    const RValue* Find(const char* key)
    {
        const int slot = Code_Variable_Find_Slot_From_Name(nullptr, key);
        if (slot < 0 || obj == nullptr || obj->m_qfvarsMap == nullptr) return nullptr;
        return obj->m_qfvarsMap->Find(slot);
    }
    const RValue* Take(const char* key, bool required)
    {
        const RValue* v = Find(key);
        if (v == nullptr) {
            if (required) {
                Report(std::string("Required key '") + key + "' missing in flexpanel struct");
                failed = true;
            }
            return nullptr;
        }
        handled.insert(key);
        return v;
    }
    float Real(const char* key, float def)
    {
        const RValue* v = Take(key, false);
        return v != nullptr ? float(REAL_RValue(v)) : def;
    }
    int32_t Int(const char* key, int32_t def)
    {
        const RValue* v = Take(key, false);
        return v != nullptr ? INT32_RValue(v) : def;
    }
    bool Bool(const char* key, bool def)
    {
        const RValue* v = Take(key, false);
        return v != nullptr ? BOOL_RValue(v) : def;
    }
    // The runtime's reference getter, on the value as the first argument of the running
    // built-in: its texts.
    int32_t Asset(const char* key, int32_t type)
    {
        const RValue* v = Take(key, true);
        if (v == nullptr) return -1;
        const std::string head = std::string(ScriptRunningBuiltinName()) + " argument 1 ";
        const uint32_t kind = v->Kind();
        if ((kind == VALUE_REF && RefType(*v) != type) || kind == VALUE_UNDEFINED || kind == VALUE_OBJECT) {
            Report(head + "incorrect type (" + (kind == VALUE_REF ? RefName(RefType(*v)) : KindName(*v)) +
                   ") expecting a " + RefName(type));
            failed = true;
            return -1;
        }
        const int32_t index = kind == VALUE_REF ? RefIndex(*v) : INT32_RValue(v);
        // Sprites and sequences are checked against their tables, objects and fonts by
        // their exists tests.
        std::string bad;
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
            failed = true;
        }
        return index;
    }
    void Flex(InstanceFlexProperties& f)
    {
        f.visible = Bool("flexVisible", true);
        if (const RValue* a = Take("flexAnchor", false)) {
            const std::string name = Text(*a);
            f.anchor = -1;
            for (int i = 0; i < 10; ++i)
                if (name == kAnchors[i]) f.anchor = i;
            if (f.anchor < 0) {
                Report("Invalid enum constant '" + name + "' in flexpanel struct");
                failed = true;
                f.anchor = 0;
            }
        }
        f.stretchWidth = Bool("flexStretchWidth", false);
        f.stretchHeight = Bool("flexStretchHeight", false);
        f.tileH = Bool("flexTileHorizontal", false);
        f.tileV = Bool("flexTileVertical", false);
        f.keepAspect = Bool("flexStretchKeepAspect", false);
    }
    // The runtime's string getter, on the value as the first argument.
    static std::string Text(const RValue& v) { return QFGetString(const_cast<RValue*>(&v), 0); }
};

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

}  // namespace

UILayerFlexPanel* UILayerFlexPanel::FromStructs(YGNodeRef node, const RValue* elements, bool clip)
{
    const bool isArray = elements != nullptr && elements->Kind() == VALUE_ARRAY;
    return new UILayerFlexPanel(node, isArray ? elements->pArray : nullptr, clip);
}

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
        for (size_t i = m_elements.size(); i-- > 0;) m_elements[i].release();
        throw;
    }
}

void UILayerContainer::read_element_structs(const RefDynamicArrayOfRValue* a)
{
    for (int i = 0; i < a->length; ++i) {
        const RValue& entry = a->m_Array[i];
        // An entry that is not a struct has no variables to read: its "type" is missing.
        QFObjectBase* fields = entry.Kind() == VALUE_OBJECT ? entry.pObj : nullptr;
        Reader r{fields, {}};
        const RValue* typeValue = r.Take("type", true);
        const std::string type = typeValue != nullptr ? Reader::Text(*typeValue) : "";
        // The variables copied for an instance go with a failed element.
        QFObjectBase* copied = nullptr;
        struct ReleaseUnlessKept {
            QFObjectBase*& variables;
            ~ReleaseUnlessKept()
            {
                if (variables != nullptr) RemoveGlobalObject(variables);
            }
        } guard{copied};
        ElementKind kind = ElementKind::Instance;
        if (type == "Instance") kind = ElementKind::Instance;
        else if (type == "Sequence") kind = ElementKind::Sequence;
        else if (type == "Sprite") kind = ElementKind::Sprite;
        else if (type == "Text") kind = ElementKind::Text;
        else {
            if (typeValue != nullptr) r.Report("Unknown layer element type '" + type + "' in flexpanel element data");
            r.failed = true;
        }
        std::unique_ptr<UILayerElement> e;
        if (!r.failed) {
            InstanceFlexProperties flex;
            r.Flex(flex);
            const int32_t order = r.Int("elementOrder", 0);
            r.Take("elementId", false);
            switch (kind) {
            case ElementKind::Instance: {
                UILayerInstance::CreationParameters p;
                p.creationOrder = order;
                p.flex = flex;
                p.objectIndex = r.Asset("instanceObjectIndex", kRefObject);
                r.Take("instanceId", false);
                if (const RValue* vars = r.Take("instanceVariables", false);
                    vars != nullptr && vars->Kind() == VALUE_OBJECT && vars->pObj != nullptr) {
                    // A copy of its own, which the instance takes when it is made.
                    RValue copy;
                    copied = NewStruct(copy);
                    g_UILayerRunnerHooks.copyVariables(copied, vars->pObj);
                    AddGlobalObject(copied);
                }
                p.x = r.Real("instanceOffsetX", 0);
                p.y = r.Real("instanceOffsetY", 0);
                p.xscale = r.Real("instanceScaleX", 1);
                p.yscale = r.Real("instanceScaleY", 1);
                p.imageSpeed = r.Real("instanceImageSpeed", 1);
                p.imageIndex = r.Real("instanceImageIndex", 1);
                p.colour = uint32_t(r.Int("instanceColour", 0));
                p.angle = r.Real("instanceAngle", 0);
                p.variables = copied;
                e = std::make_unique<UILayerInstance>(p);
                break;
            }
            case ElementKind::Sequence: {
                UILayerSequenceGraphic::CreationParameters p;
                p.creationOrder = order;
                p.flex = flex;
                p.sequenceIndex = r.Asset("sequenceIndex", kRefSequence);
                p.x = r.Real("sequenceOffsetX", 0);
                p.y = r.Real("sequenceOffsetY", 0);
                p.xscale = r.Real("sequenceScaleX", 1);
                p.yscale = r.Real("sequenceScaleY", 1);
                p.colour = uint32_t(r.Int("sequenceColour", 0));
                p.imageSpeed = r.Real("sequenceImageSpeed", 1);
                p.speedType = r.Int("sequenceSpeedType", 0);
                p.headPosition = r.Real("sequenceHeadPosition", 0);
                p.angle = r.Real("sequenceAngle", 0);
                e = std::make_unique<UILayerSequenceGraphic>(p);
                break;
            }
            case ElementKind::Sprite: {
                UILayerSpriteGraphic::CreationParameters p;
                p.creationOrder = order;
                p.flex = flex;
                p.spriteIndex = r.Asset("spriteIndex", kRefSprite);
                p.x = r.Real("spriteOffsetX", 0);
                p.y = r.Real("spriteOffsetY", 0);
                p.xscale = r.Real("spriteScaleX", 1);
                p.yscale = r.Real("spriteScaleY", 1);
                p.colour = uint32_t(r.Int("spriteColour", -1));
                p.imageSpeed = r.Real("spriteImageSpeed", 1);
                p.speedType = r.Int("spriteSpeedType", 0);
                p.imageIndex = r.Real("spriteImageIndex", 0);
                p.angle = r.Real("spriteAngle", 0);
                e = std::make_unique<UILayerSpriteGraphic>(p);
                break;
            }
            case ElementKind::Text: {
                UILayerTextItem::CreationParameters p;
                p.creationOrder = order;
                p.flex = flex;
                p.fontIndex = r.Asset("textFontIndex", kRefFont);
                p.x = r.Real("textOffsetX", 0);
                p.y = r.Real("textOffsetY", 0);
                p.xscale = r.Real("textScaleX", 1);
                p.yscale = r.Real("textScaleY", 1);
                p.angle = r.Real("textAngle", 0);
                p.colour = uint32_t(r.Int("textColour", 0));
                p.originX = r.Real("textOriginX", 0);
                p.originY = r.Real("textOriginY", 0);
                p.textOrigin = r.Int("textOrigin", 0);
                const RValue* text = r.Take("textText", true);
                if (text != nullptr) p.text = Reader::Text(*text);
                p.alignment = r.Int("textAlignment", 0);
                p.charSpacing = r.Real("textCharacterSpacing", 0);
                p.lineSpacing = r.Real("textLineSpacing", 0);
                p.paragraphSpacing = r.Real("textParagraphSpacing", 0);
                p.frameWidth = r.Real("textFrameWidth", 0);
                p.frameHeight = r.Real("textFrameHeight", 0);
                p.wrap = r.Bool("textWrap", false);
                p.wrapMode = r.Int("textWrapMode", 0) != 0;
                e = std::make_unique<UILayerTextItem>(p);
                break;
            }
            }
        }
        if (!r.failed) {
            m_elements.push_back(std::move(e));
            copied = nullptr;  // the element holds them now
        }
        if (fields != nullptr && fields->m_qfvarsMap != nullptr) {
            fields->m_qfvarsMap->ForEach([&](int slot, RValue*) {
                const char* name = Code_Variable_Find_Name(0, slot);
                if (r.handled.count(name) == 0 && std::strcmp(name, "type") != 0)
                    r.Report(std::string("Unknown property '") + name + "' in flexpanel element data");
            });
        }
    }
}

void UILayerElement::serialise_shared(RValue* out) const
{
    RValue value;
    QFObjectBase* s = NewStruct(value);
    auto num = [&](const char* key, double v) { s->Add(key, v, 0); };
    auto flexKeys = [&] {
        s->Add("flexVisible", flex.visible, 0);
        // An anchor the table has no name for (only a damaged chunk gives one) is left out.
        if (flex.anchor >= 0 && flex.anchor <= 9) PutText(s, "flexAnchor", kAnchors[flex.anchor]);
        s->Add("flexStretchWidth", flex.stretchWidth, 0);
        s->Add("flexStretchHeight", flex.stretchHeight, 0);
        s->Add("flexTileHorizontal", flex.tileH, 0);
        s->Add("flexTileVertical", flex.tileV, 0);
        s->Add("flexStretchKeepAspect", flex.keepAspect, 0);
    };
    const double colourValue = double(int32_t(colour));
    switch (kind) {
    case ElementKind::Instance: {
        PutText(s, "type", "Instance");
        flexKeys();
        num("elementOrder", creationOrder);
        PutRef(s, "instanceObjectIndex", kRefObject, asset);
        // The variables it was given; a chunk's instance has the designer's values in
        // its pre-create code instead, run here on the new struct to collect them.
        RValue vars;
        QFObjectBase* copy = NewStruct(vars);
        if (variables != nullptr) {
            g_UILayerRunnerHooks.copyVariables(copy, variables);
        } else if (CCode* code = Code_GetEntry(preCreateCode)) {
            // Held while the code runs, which may step the collector or throw.
            struct Held {
                QFObjectBase* obj;
                ~Held() { RemoveGlobalObject(obj); }
            } held{copy};
            AddGlobalObject(copy);
            CInstance* self = reinterpret_cast<CInstance*>(copy);
            RValue result;
            SetUndefined(&result);
            Code_Execute(self, self, code, &result, 0);
            FREE_RValue(&result);
        }
        s->Add("instanceVariables", vars, 0);
        FREE_RValue(&vars);
        num("instanceOffsetX", x);
        num("instanceOffsetY", y);
        num("instanceScaleX", xscale);
        num("instanceScaleY", yscale);
        num("instanceImageSpeed", imageSpeed);
        num("instanceImageIndex", imageIndex);
        num("instanceColour", colourValue);
        num("instanceAngle", angle);
        PutRef(s, "instanceId", kRefInstance, madeInstance);
        num("elementId", roomElementId);
        break;
    }
    case ElementKind::Sequence:
        PutText(s, "type", "Sequence");
        num("elementId", roomElementId);
        flexKeys();
        num("elementOrder", creationOrder);
        PutRef(s, "sequenceIndex", kRefSequence, asset);
        num("sequenceOffsetX", x);
        num("sequenceOffsetY", y);
        num("sequenceScaleX", xscale);
        num("sequenceScaleY", yscale);
        num("sequenceColour", colourValue);
        num("sequenceImageSpeed", imageSpeed);
        num("sequenceSpeedType", speedType);
        num("sequenceHeadPosition", headPosition);
        num("sequenceAngle", angle);
        break;
    case ElementKind::Sprite:
        PutText(s, "type", "Sprite");
        flexKeys();
        num("elementOrder", creationOrder);
        PutRef(s, "spriteIndex", kRefSprite, asset);
        num("spriteOffsetX", x);
        num("spriteOffsetY", y);
        num("spriteScaleX", xscale);
        num("spriteScaleY", yscale);
        num("spriteColour", colourValue);
        num("spriteImageSpeed", imageSpeed);
        num("spriteSpeedType", speedType);
        num("spriteImageIndex", imageIndex);
        num("spriteAngle", angle);
        num("elementId", roomElementId);
        break;
    case ElementKind::Text:
        PutText(s, "type", "Text");
        num("elementId", roomElementId);
        num("elementOrder", creationOrder);
        flexKeys();
        PutRef(s, "textFontIndex", kRefFont, asset);
        num("textOffsetX", x);
        num("textOffsetY", y);
        num("textScaleX", xscale);
        num("textScaleY", yscale);
        num("textAngle", angle);
        num("textColour", colourValue);
        num("textOriginX", originX);
        num("textOriginY", originY);
        num("textOrigin", textOrigin);
        PutText(s, "textText", text);
        num("textAlignment", alignment);
        num("textCharacterSpacing", charSpacing);
        num("textLineSpacing", lineSpacing);
        num("textParagraphSpacing", paragraphSpacing);
        num("textFrameWidth", frameWidth);
        num("textFrameHeight", frameHeight);
        s->Add("textWrap", wrap, 0);
        s->Add("textWrapMode", wrapMode, 0);
        break;
    }
    FREE_RValue(out);
    *out = value;
}

void UILayerContainer::serialise_elements(RValue* out) const
{
    RValue list;
    SetUndefined(&list);
    MakeArrayValue(&list, nullptr);
    for (size_t i = 0; i < m_elements.size(); ++i) {
        RValue e;
        SetUndefined(&e);
        m_elements[i].serialise(&e);
        SET_RValue_Array(&list, &e, nullptr, int(i));
        FREE_RValue(&e);
    }
    FREE_RValue(out);
    *out = list;
}

}  // namespace tw::uilayer
