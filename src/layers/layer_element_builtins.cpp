// The built-ins of background elements (a sprite across a whole layer) and sprite
// elements (one sprite image on a layer): create, find, destroy, set and get.
//
// "layer_sprite_x" and "layer_sprite_y" on a sprite a UI layer made move its UI
// element's offset (through UILayerHooks); the layout places the sprite.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/float_maths.h"
#include "core/room.h"
#include "core/rvalue_convert.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "layers/layer_builtin_args.h"
#include "layers/layer_builtins.h"
#include "layers/ui_layer_hooks.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "sequence/sequence.h"

namespace {

// The room these built-ins act on: the running room while no target is set, else the target room
// as GetTargetRoomObj resolves it. Layer and element ids from a script are looked up there.
CRoom* ElementTargetRoom() { return CLayerManager::GetTargetRoomObj(); }

// A setter's element: the preset, the count test, then the element of that kind.
template <class E>
E* SetterElement(const char* name, RValue& result, double preset, int argc, RValue* args, int32_t kind)
{
    // Set before the count test, so the result holds an answer on every early return. A setter
    // adds nothing on success either: the script gets the preset whether or not the element was
    // found.
    SetResultReal(result, preset);
    if (!LayerArgCount(name, argc, 2)) return nullptr;
    // The cast relies on kind naming the very type E is; the wrappers below choose the two
    // together, and new ones must do the same.
    return static_cast<E*>(ElementArg(ElementTargetRoom(), args, 0, kind));
}

// A getter's element: -1 until the count is right, then the absent value.
template <class E>
E* GetterElement(const char* name, RValue& result, double absent, int argc, RValue* args, int32_t kind)
{
    // Two stages of default: layer_background_get_alpha called with the wrong number of arguments
    // leaves -1, while a right count with no such background element leaves its absent value, 0.
    SetResultReal(result, -1.0);
    if (!LayerArgCount(name, argc, 1)) return nullptr;
    SetResultReal(result, absent);
    return static_cast<E*>(ElementArg(ElementTargetRoom(), args, 0, kind));
}

// Passes null through, so callers make one test for both a missing element and an element without
// settings.
CBackTW2* Settings(CLayerBackgroundElement* e) { return e != nullptr ? e->m_pBackground : nullptr; }

CBackTW2* BackgroundSetter(const char* name, RValue& result, int argc, RValue* args)
{
    return Settings(SetterElement<CLayerBackgroundElement>(name, result, -1.0, argc, args, eLayerElementType_Background));
}
CBackTW2* BackgroundGetter(const char* name, RValue& result, double absent, int argc, RValue* args)
{
    return Settings(GetterElement<CLayerBackgroundElement>(name, result, absent, argc, args, eLayerElementType_Background));
}
// The preset is -1 unless a caller gives another; layer_sprite_index gives 0.
CLayerSpriteElement* SpriteSetter(const char* name, RValue& result, int argc, RValue* args, double preset = -1.0)
{
    return SetterElement<CLayerSpriteElement>(name, result, preset, argc, args, eLayerElementType_Sprite);
}
CLayerSpriteElement* SpriteGetter(const char* name, RValue& result, double absent, int argc, RValue* args)
{
    return GetterElement<CLayerSpriteElement>(name, result, absent, argc, args, eLayerElementType_Sprite);
}

// The first element from the head whose id is args[1]: 1 when it is of the kind.
void ElementExists(const char* name, RValue& result, int argc, RValue* args, int32_t kind)
{
    // The answer is 0 for a wrong count, an unknown layer, an unknown id and an id of another kind
    // alike; none of these is told apart for the script.
    SetResultReal(result, 0.0);
    if (!LayerArgCount(name, argc, 2)) return;
    CLayer* layer = LayerArg(ElementTargetRoom(), args, 0);
    if (layer == nullptr) return;
    const int32_t id = QFGetInt32(args, 1);
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_id == id) {
            // The id decides the match and the kind only the answer: if element 12 is a tilemap,
            // asking whether sprite 12 exists ends here with 0. An element marked for removal
            // carries an extra bit in m_type, so it no longer equals its kind and counts as
            // absent.
            if (e->m_type == kind) SetResultReal(result, 1.0);
            return;
        }
}

void DestroyElement(const char* name, RValue& result, int argc, RValue* args)
{
    // The result stays -1 whether or not something was destroyed.
    SetResultReal(result, -1.0);
    if (!LayerArgCount(name, argc, 1)) return;
    CRoom* room = ElementTargetRoom();
    if (room == nullptr) return;
    const int32_t id = QFGetInt32(args, 0);
    // Looked up first, so an id that is not in the room does nothing.
    if (CLayerManager::GetElementFromID(room, id) != nullptr) DestroyScriptElement(room, id);
}

}  // namespace

// The element of the kind that bears the layer's name, else the layer's last one of
// the kind; null when there is none.
CLayerElementBase* NamedOrLastElement(CLayer* layer, int32_t kind)
{
    // A layer without a name skips straight to the search from the tail.
    if (layer->m_pName != nullptr) {
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            if (e->m_pName != nullptr && strcasecmp(e->m_pName, layer->m_pName) == 0) {
                // The first element bearing the name settles this search. On a layer "Sky" holding
                // an instance element "sky", then backgrounds 4 and 5, the name meets the instance
                // element first, the kind differs, and the tail search below returns 5.
                if (e->m_type == kind) return e;
                break;
            }
    }
    // Backwards, so that among several elements of the kind the one nearest the tail wins.
    for (CLayerElementBase* e = layer->m_elements.m_pLast; e != nullptr; e = e->m_pPrev)
        if (e->m_type == kind) return e;
    return nullptr;
}

// ---------------------------------------------------------------- background elements

void F_LayerBackgroundGetID(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_background_get_id", argc, 1)) return;
    CLayer* layer = LayerArg(ElementTargetRoom(), args, 0);
    if (layer == nullptr) return;
    // Element ids start at 0, so -1 is free to mean that the layer has no background.
    if (CLayerElementBase* e = NamedOrLastElement(layer, eLayerElementType_Background)) SetResultReal(result, e->m_id);
}

void F_LayerBackgroundExists(RValue& r, CInstance*, CInstance*, int n, RValue* a)
{
    ElementExists("layer_background_exists", r, n, a, eLayerElementType_Background);
}

void F_LayerBackgroundCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_background_create", argc, 2)) return;
    CRoom* room = ElementTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        QFErrorC("layer_background_create() - could not find specified layer in current room");
        return;
    }
    // Read before the element leaves its pool: a reported error may leave by an exception.
    const int32_t sprite = QFGetInt32(args, 1);
    CLayerBackgroundElement* element = CLayerManager::GetNewBackgroundElement();
    // Filled in completely and hung on the element before AddScriptElement, so the element is not
    // on a layer without its settings. The fields not set here keep what the construction of
    // CBackTW2 gives them.
    CBackTW2* b = new CBackTW2();
    b->visible = true;
    b->index = sprite;
    b->xscale = b->yscale = 1.0f;
    b->blend = 0xFFFFFFFF;
    b->alpha = 1.0f;
    b->imageSpeed = 1.0f;
    element->m_pBackground = b;
    // The new element's id is the script's handle for all the other background built-ins.
    SetResultReal(result, AddScriptElement(room, layer, element));
}

void F_LayerBackgroundDestroy(RValue& r, CInstance*, CInstance*, int n, RValue* a)
{
    DestroyElement("layer_background_destroy", r, n, a);
}

namespace {

// The field is a template argument, so one body serves each flag and the built-ins below differ in
// the field, the reported name and, for getters, the absent value.
template <bool CBackTW2::*Field>
void SetBackgroundBool(const char* name, RValue& result, int argc, RValue* args)
{
    // The value is read after the element has been found: a call on a missing element does not
    // look at args[1] at all.
    if (CBackTW2* b = BackgroundSetter(name, result, argc, args)) b->*Field = QFGetBool(args, 1);
}
template <float CBackTW2::*Field>
void SetBackgroundFloat(const char* name, RValue& result, int argc, RValue* args)
{
    if (CBackTW2* b = BackgroundSetter(name, result, argc, args)) b->*Field = QFGetFloat(args, 1);
}
template <bool CBackTW2::*Field>
void GetBackgroundBool(const char* name, RValue& result, double absent, int argc, RValue* args)
{
    // A flag goes back to the script as the real 1 or 0.
    if (CBackTW2* b = BackgroundGetter(name, result, absent, argc, args)) SetResultReal(result, b->*Field ? 1.0 : 0.0);
}
template <float CBackTW2::*Field>
void GetBackgroundFloat(const char* name, RValue& result, double absent, int argc, RValue* args)
{
    // Widened from float, so a script reads back the nearest float: 0.1 set as alpha returns as
    // about 0.100000001.
    if (CBackTW2* b = BackgroundGetter(name, result, absent, argc, args)) SetResultReal(result, double(b->*Field));
}

}  // namespace

// The setters that follow leave -1 as their result in every case.
void F_LayerBackgroundVisible(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetBackgroundBool<&CBackTW2::visible>("layer_background_visible", r, n, a); }
void F_LayerBackgroundHtiled(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetBackgroundBool<&CBackTW2::htiled>("layer_background_htiled", r, n, a); }
void F_LayerBackgroundVtiled(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetBackgroundBool<&CBackTW2::vtiled>("layer_background_vtiled", r, n, a); }
void F_LayerBackgroundStretch(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetBackgroundBool<&CBackTW2::stretch>("layer_background_stretch", r, n, a); }
void F_LayerBackgroundXscale(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetBackgroundFloat<&CBackTW2::xscale>("layer_background_xscale", r, n, a); }
void F_LayerBackgroundYscale(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetBackgroundFloat<&CBackTW2::yscale>("layer_background_yscale", r, n, a); }
void F_LayerBackgroundAlpha(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetBackgroundFloat<&CBackTW2::alpha>("layer_background_alpha", r, n, a); }
void F_LayerBackgroundSpeed(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetBackgroundFloat<&CBackTW2::imageSpeed>("layer_background_speed", r, n, a); }

void F_LayerBackgroundBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Read as a signed integer and stored as unsigned bits: -1 is kept as 0xFFFFFFFF.
    if (CBackTW2* b = BackgroundSetter("layer_background_blend", result, argc, args)) b->blend = uint32_t(QFGetInt32(args, 1));
}

void F_LayerBackgroundIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CBackTW2* b = BackgroundSetter("layer_background_index", result, argc, args);
    if (b == nullptr) return;
    // Wrapped by the frame count of the sprite set at this moment: with 4 frames, 5 is stored as
    // 1. A script that changes both should therefore set the sprite first, then the index.
    b->imageIndex = fwrap(QFGetFloat(args, 1), float(_GetSpriteFrames(b->index)));
}

void F_LayerBackgroundSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CBackTW2* b = BackgroundSetter("layer_background_sprite", result, argc, args);
    if (b == nullptr) return;
    // The null is cast to a function pointer type because a bare nullptr would not say which kind
    // of argument is meant. The image index is left as it was.
    b->index = QFGetRef(args, 1, REF_SPRITE, static_cast<bool (*)(int32_t)>(nullptr), true, false);
}

// The absent values read like an untouched background, such as visible 1, scale 1 and not tiled,
// so a script cannot tell them from a real element's values. It has to ask layer_background_exists
// for that.
void F_LayerBackgroundGetVisible(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetBackgroundBool<&CBackTW2::visible>("layer_background_get_visible", r, 1.0, n, a); }
void F_LayerBackgroundGetHtiled(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetBackgroundBool<&CBackTW2::htiled>("layer_background_get_htiled", r, 0.0, n, a); }
void F_LayerBackgroundGetVtiled(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetBackgroundBool<&CBackTW2::vtiled>("layer_background_get_vtiled", r, 0.0, n, a); }
void F_LayerBackgroundGetStretch(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetBackgroundBool<&CBackTW2::stretch>("layer_background_get_stretch", r, 0.0, n, a); }
void F_LayerBackgroundGetXscale(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetBackgroundFloat<&CBackTW2::xscale>("layer_background_get_xscale", r, 1.0, n, a); }
void F_LayerBackgroundGetYscale(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetBackgroundFloat<&CBackTW2::yscale>("layer_background_get_yscale", r, 1.0, n, a); }
void F_LayerBackgroundGetAlpha(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetBackgroundFloat<&CBackTW2::alpha>("layer_background_get_alpha", r, 0.0, n, a); }
// Absent is -1 here, since 0 would be a real frame.
void F_LayerBackgroundGetIndex(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetBackgroundFloat<&CBackTW2::imageIndex>("layer_background_get_index", r, -1.0, n, a); }
void F_LayerBackgroundGetSpeed(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetBackgroundFloat<&CBackTW2::imageSpeed>("layer_background_get_speed", r, 0.0, n, a); }

void F_LayerBackgroundGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The stored bits are unsigned, so 0xFFFFFFFF returns as 4294967295 and not as -1.
    if (CBackTW2* b = BackgroundGetter("layer_background_get_blend", result, 0.0, argc, args)) SetResultReal(result, double(b->blend));
}

void F_LayerBackgroundGetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Not built on BackgroundGetter, which presets plain reals: this getter answers with a sprite
    // reference in every case, and -1 inside the reference stands for a wrong count, a missing
    // element or missing settings.
    SetResultRef(result, REF_SPRITE, -1);
    if (!LayerArgCount("layer_background_get_sprite", argc, 1)) return;
    auto* e = static_cast<CLayerBackgroundElement*>(ElementArg(ElementTargetRoom(), args, 0, eLayerElementType_Background));
    if (CBackTW2* b = Settings(e)) SetResultRef(result, REF_SPRITE, b->index);
}

// ---------------------------------------------------------------- sprite elements

void F_LayerSpriteGetID(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Unlike layer_background_get_id this takes the element's name and has no fallback to another
    // element.
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_sprite_get_id", argc, 2)) return;
    CLayer* layer = LayerArg(ElementTargetRoom(), args, 0);
    if (layer == nullptr) return;
    const char* name = QFGetString(args, 1);
    if (name == nullptr) return;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_pName != nullptr && strcasecmp(e->m_pName, name) == 0) {
            // The first element with the name, compared without regard to case, ends the search.
            // If it is not a sprite the result stays -1, even when a later sprite has the same
            // name.
            if (e->m_type == eLayerElementType_Sprite) SetResultReal(result, e->m_id);
            return;
        }
}

void F_LayerSpriteExists(RValue& r, CInstance*, CInstance*, int n, RValue* a)
{
    ElementExists("layer_sprite_exists", r, n, a, eLayerElementType_Sprite);
}

void F_LayerSpriteCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stays -1 when the count is wrong or the layer is not found; the latter is also reported as
    // an error.
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_sprite_create", argc, 4)) return;
    CRoom* room = ElementTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        QFErrorC("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    // Read before the element leaves its pool: a reported error may leave by an exception.
    const int32_t sprite = QFGetInt32(args, 3);
    const float x = QFGetFloat(args, 1), y = QFGetFloat(args, 2);
    // Position and sprite go in before the element is linked to the layer; the other fields keep
    // what the pool hands out.
    CLayerSpriteElement* element = CLayerManager::GetNewSpriteElement();
    element->m_spriteIndex = sprite;
    element->m_x = x;
    element->m_y = y;
    SetResultReal(result, AddScriptElement(room, layer, element));
}

void F_LayerSpriteDestroy(RValue& r, CInstance*, CInstance*, int n, RValue* a) { DestroyElement("layer_sprite_destroy", r, n, a); }

void _SetLayerSpriteImageIndex(CLayerSpriteElement* element, float index)
{
    // Null for an index that names no sprite; the index is then stored as given, without wrapping.
    const CSprite* sprite = Sprite_Data(element->m_spriteIndex);
    CSequenceBaseTrack* track =
        sprite != nullptr && sprite->i_sequence != nullptr ? sprite->i_sequence->m_tracks : nullptr;
    // The position in the sequence can be worked out only for a sprite whose first track holds its
    // frames, one keyframe to a frame, and has at least one of them. A count of zero would also
    // leave nothing to wrap by.
    if (track != nullptr && track->m_type == eSTT_SpriteFrames && track->getKeyframeCount() > 0) {
        // The wrapped value is what ends up in m_imageIndex too, so an index past the last frame
        // starts again from the first.
        index = fwrap(index, float(track->getKeyframeCount()));
        const float whole = std::floor(index);
        // Whole part picks the keyframe, fraction the place inside it. With 4 keyframes, index 5.5
        // wraps to 1.5; if keyframe 1 starts at 10 and lasts 10, the position is 0.5 * 10 + 10 =
        // 15. Without a keyframe the position is left alone.
        if (const CKeyframeBase* key = track->getKeyframes()->GetKeyframeBase(int32_t(whole)))
            element->m_sequencePos = std::fmaf(index - whole, key->m_length, key->m_key);
    }
    element->m_imageIndex = index;
}

void F_LayerSpriteIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Goes through the shared routine so that the sequence position follows the index; writing
    // m_imageIndex alone would leave the two apart.
    if (CLayerSpriteElement* e = SpriteSetter("layer_sprite_index", result, argc, args, 0.0))
        _SetLayerSpriteImageIndex(e, QFGetFloat(args, 1));
}

namespace {

template <float CLayerSpriteElement::*Field>
void SetSpriteFloat(const char* name, RValue& result, int argc, RValue* args)
{
    // As with backgrounds, the value is read once the element is known to exist.
    if (CLayerSpriteElement* e = SpriteSetter(name, result, argc, args)) e->*Field = QFGetFloat(args, 1);
}
template <float CLayerSpriteElement::*Field>
void GetSpriteFloat(const char* name, RValue& result, double absent, int argc, RValue* args)
{
    if (CLayerSpriteElement* e = SpriteGetter(name, result, absent, argc, args)) SetResultReal(result, double(e->*Field));
}

// layer_sprite_x / layer_sprite_y: no count test.
template <float CLayerSpriteElement::*Field>
void MoveSprite(RValue& result, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    // Stands in for the missing count test: the reads of arguments 0 and 1 below stay inside the
    // padded pair even when the script passes fewer.
    PaddedArgs<2> a(argc, args);
    auto* e = static_cast<CLayerSpriteElement*>(ElementArg(ElementTargetRoom(), a.get(), 0, eLayerElementType_Sprite));
    if (e == nullptr) return;
    const float value = QFGetFloat(a.get(), 1);
    // The comparison of member pointers tells the hook which axis moves: true for m_y, false for
    // m_x. When the hook takes the move, the field is not written, because the layout works out
    // the sprite's place; otherwise the value goes straight into the element.
    if (!UILayerMoveElement(e, Field == &CLayerSpriteElement::m_y, value)) e->*Field = value;
}

}  // namespace

void F_LayerSpriteChange(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Swaps the sprite alone: image index and sequence position stay as they were until
    // layer_sprite_index sets them.
    if (CLayerSpriteElement* e = SpriteSetter("layer_sprite_change", result, argc, args)) e->m_spriteIndex = QFGetInt32(args, 1);
}
void F_LayerSpriteBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Same conversion as layer_background_blend, so a negative value keeps its 32 bits.
    if (CLayerSpriteElement* e = SpriteSetter("layer_sprite_blend", result, argc, args)) e->m_imageBlend = uint32_t(QFGetInt32(args, 1));
}
void F_LayerSpriteSpeed(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetSpriteFloat<&CLayerSpriteElement::m_imageSpeed>("layer_sprite_speed", r, n, a); }
void F_LayerSpriteXScale(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetSpriteFloat<&CLayerSpriteElement::m_imageScaleX>("layer_sprite_xscale", r, n, a); }
void F_LayerSpriteYScale(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetSpriteFloat<&CLayerSpriteElement::m_imageScaleY>("layer_sprite_yscale", r, n, a); }
void F_LayerSpriteAngle(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetSpriteFloat<&CLayerSpriteElement::m_imageAngle>("layer_sprite_angle", r, n, a); }
void F_LayerSpriteAlpha(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetSpriteFloat<&CLayerSpriteElement::m_imageAlpha>("layer_sprite_alpha", r, n, a); }
// No built-in name is passed on for x and y, as there is no count error to report under it.
void F_LayerSpriteX(RValue& r, CInstance*, CInstance*, int n, RValue* a) { MoveSprite<&CLayerSpriteElement::m_x>(r, n, a); }
void F_LayerSpriteY(RValue& r, CInstance*, CInstance*, int n, RValue* a) { MoveSprite<&CLayerSpriteElement::m_y>(r, n, a); }

void F_LayerSpriteGetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerSpriteElement* e = SpriteGetter("layer_sprite_get_sprite", result, -1.0, argc, args)) SetResultReal(result, e->m_spriteIndex);
}
void F_LayerSpriteGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerSpriteElement* e = SpriteGetter("layer_sprite_get_blend", result, 0.0, argc, args)) SetResultReal(result, double(e->m_imageBlend));
}
// The getters from here on answer -1 to a wrong count and their absent value to a missing element:
// -1 for the index, 1 for the scales, 0 for the rest.
void F_LayerSpriteGetIndex(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetSpriteFloat<&CLayerSpriteElement::m_imageIndex>("layer_sprite_get_index", r, -1.0, n, a); }
void F_LayerSpriteGetSpeed(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetSpriteFloat<&CLayerSpriteElement::m_imageSpeed>("layer_sprite_get_speed", r, 0.0, n, a); }
void F_LayerSpriteGetXScale(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetSpriteFloat<&CLayerSpriteElement::m_imageScaleX>("layer_sprite_get_xscale", r, 1.0, n, a); }
void F_LayerSpriteGetYScale(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetSpriteFloat<&CLayerSpriteElement::m_imageScaleY>("layer_sprite_get_yscale", r, 1.0, n, a); }
void F_LayerSpriteGetAngle(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetSpriteFloat<&CLayerSpriteElement::m_imageAngle>("layer_sprite_get_angle", r, 0.0, n, a); }
void F_LayerSpriteGetAlpha(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetSpriteFloat<&CLayerSpriteElement::m_imageAlpha>("layer_sprite_get_alpha", r, 0.0, n, a); }
// Reads the element's own position. For a sprite on a UI layer that is the place the layout gave
// it, not the offset last passed to layer_sprite_x.
void F_LayerSpriteGetX(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetSpriteFloat<&CLayerSpriteElement::m_x>("layer_sprite_get_x", r, 0.0, n, a); }
void F_LayerSpriteGetY(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetSpriteFloat<&CLayerSpriteElement::m_y>("layer_sprite_get_y", r, 0.0, n, a); }
