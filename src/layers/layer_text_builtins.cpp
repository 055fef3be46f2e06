// The built-ins of text elements (one string in one of the game's fonts on a layer).
//
// Position and scale of a text a UI layer made go to its UI text item (through UILayerHooks);
// the layout places and scales the text.
#include <strings.h>

#include "core/room.h"
#include "core/rvalue_convert.h"
#include "draw/font_pages.h"
#include "layers/layer_builtin_args.h"
#include "layers/layer_builtins.h"
#include "layers/ui_layer_hooks.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// Creates, finds, changes and reads text elements for scripts. Most functions follow one path: a
// preset answer is written, the argument count is checked, the element is looked up in the layer
// manager's target room, and only then is the field read or written. Because the preset comes
// first, each early return already leaves a defined result. Position and scale take another path,
// which skips the count check and offers the value to the UI layer hooks before storing it. The
// text string is a private copy of the element, unless LayerDataHolds claims it.
constexpr int32_t REF_FONT = 0x01000006;

// The room is asked for on each call and not cached, so a built-in follows the manager's current
// target. F_LayerTextDestroy tests the answer for null before it uses the room.
CRoom* TextTargetRoom() { return CLayerManager::GetTargetRoomObj(); }

// The cast itself checks nothing. It relies on the element type handed to ElementArg, so the type
// constant and the cast must be changed together. Callers take null to mean that there is no
// element to work on.
CLayerTextElement* TextElement(RValue* args) { return static_cast<CLayerTextElement*>(ElementArg(TextTargetRoom(), args, 0, eLayerElementType_Text)); }

// The setters do not write result again after this, so the preset is the answer for a wrong count,
// for a missing element and for a successful change alike. A script cannot tell from it whether
// the change took place: layer_text_angle answers -1 in all three cases.
CLayerTextElement* TextSetter(const char* name, RValue& result, double preset, int argc, RValue* args)
{
    SetResultReal(result, preset);
    if (!LayerArgCount(name, argc, 2)) return nullptr;
    return TextElement(args);
}

// Gives a getter three possible answers: -1 for a wrong count, absent when no element is found,
// and otherwise the value the caller writes over it. For layer_text_get_xscale, two arguments give
// -1 and an unknown element gives 1.
CLayerTextElement* TextGetter(const char* name, RValue& result, double absent, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount(name, argc, 1)) return nullptr;
    SetResultReal(result, absent);
    return TextElement(args);
}

// Create and the font setter both read their font here, so both pass the same reference kind and
// the same limit, the current number of fonts.
int32_t FontArg(RValue* args, int i) { return QFGetRef(args, i, REF_FONT, Font_Number(), nullptr, false, false); }

// The member is a template argument, so each use compiles to a store into one fixed field. The
// value is converted only once the element is found; with a missing element, argument 1 is not
// looked at.
template <float CLayerTextElement::*Field>
void SetTextFloat(const char* name, RValue& result, int argc, RValue* args)
{
    if (CLayerTextElement* t = TextSetter(name, result, -1.0, argc, args)) t->*Field = QFGetFloat(args, 1);
}
// The field is a float and the answer a double, so a script that stored 0.1 reads back about
// 0.1000000015 and should not compare for equality.
template <float CLayerTextElement::*Field>
void GetTextFloat(const char* name, RValue& result, double absent, int argc, RValue* args)
{
    if (CLayerTextElement* t = TextGetter(name, result, absent, argc, args)) SetResultReal(result, double(t->*Field));
}
// Position and scale: no count test, preset 0.
template <float CLayerTextElement::*Field>
void PlaceText(RValue& result, int argc, RValue* args)
{
    // This 0 is also the answer after a successful change.
    SetResultReal(result, 0.0);
    // Indexes 0 and 1 are read below whatever argc says, so they go through the padded arguments
    // and not through args directly.
    PaddedArgs<2> a(argc, args);
    CLayerTextElement* t = TextElement(a.get());
    if (t == nullptr) return;
    const float value = QFGetFloat(a.get(), 1);
    // Field is fixed for each instantiation, so both flags are constants. They sort the four
    // members by axis and kind: m_x gives false and false, m_yscale gives true and true.
    const bool y = Field == &CLayerTextElement::m_y || Field == &CLayerTextElement::m_yscale;
    const bool scale = Field == &CLayerTextElement::m_xscale || Field == &CLayerTextElement::m_yscale;
    // A hook that returns true has dealt with the value, and the element's own field is then left
    // alone. On false the value is stored here. For m_yscale this asks UILayerScaleText with y
    // true; for m_x it asks UILayerMoveElement with y false.
    if (!(scale ? UILayerScaleText(t, y, value) : UILayerMoveElement(t, y, value))) t->*Field = value;
}
// Reads the element's own field and does not ask the UI hooks that PlaceText uses. Like PlaceText
// it has no count test, so the one index it needs is read through padded arguments, and 0 stands
// for a missing element.
template <float CLayerTextElement::*Field>
void TextPosition(RValue& result, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    PaddedArgs<1> a(argc, args);
    if (CLayerTextElement* t = TextElement(a.get())) SetResultReal(result, double(t->*Field));
}

// Both alignments share this code, with the field passed as an ordinary argument. The cast to
// uint8_t keeps the low eight bits, so 256 is stored as 0 and -1 as 255.
void SetAlign(const char* name, RValue& result, int argc, RValue* args, uint8_t CLayerTextElement::*field)
{
    if (CLayerTextElement* t = TextSetter(name, result, 0.0, argc, args)) t->*field = uint8_t(QFGetInt32(args, 1));
}
// Does not use TextGetter, because a wrong count must answer 0 here and not -1. A value that is
// found is returned as an int32, while the preset is a real.
void GetAlign(const char* name, RValue& result, int argc, RValue* args, uint8_t CLayerTextElement::*field)
{
    SetResultReal(result, 0.0);
    if (!LayerArgCount(name, argc, 1)) return;
    if (CLayerTextElement* t = TextElement(args)) SetResultInt32(result, t->*field);
}

}  // namespace

void F_LayerTextCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stays the answer on both early returns; only a finished element replaces it.
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_text_create", argc, 5, "layer_textitem_create() - wrong number of arguments")) return;
    CRoom* room = TextTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    // Tested before the other arguments are read and before an element is taken, so this return
    // has nothing to give back.
    if (layer == nullptr) {
        QFErrorC("layer_textitem_create() - could not find specified layer in current room\n");
        return;
    }
    // Every argument is read before the element leaves its pool: a reported error
    // may leave by an exception.
    const int32_t font = FontArg(args, 3);
    const float x = QFGetFloat(args, 1);
    const float y = QFGetFloat(args, 2);
    const char* string = QFGetString(args, 4);
    // No argument is read from here on. Fields not assigned below keep what GetNewTextElement
    // supplied.
    CLayerTextElement* text = CLayerManager::GetNewTextElement();
    text->m_fontIndex = font;
    text->m_x = x;
    text->m_y = y;
    // The element gets its own copy, which F_LayerTextText later frees when it replaces the text.
    // A null string is stored as null, so code that reads m_pText must allow for it.
    text->m_pText = string != nullptr ? QFStrDup(string) : nullptr;
    // The return value of AddScriptElement is what the script receives in place of -1.
    SetResultReal(result, AddScriptElement(room, layer, text));
}

void F_LayerTextDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_text_destroy", argc, 1)) return;
    CRoom* room = TextTargetRoom();
    if (room == nullptr) return;
    const int32_t id = QFGetInt32(args, 0);
    // In the running room the id must first be found, so an unknown id does nothing. For another
    // target room that lookup is skipped and DestroyScriptElement gets the id as it is. The result
    // stays -1 even after a destroy.
    if (room != Run_Room || CLayerManager::GetElementFromID(room, id) != nullptr) DestroyScriptElement(room, id);
}

// Looks in the one given layer, not in the whole room, so a text that lies on another layer
// answers 0.
void F_LayerTextExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    if (!LayerArgCount("layer_text_exists", argc, 2)) return;
    CLayer* layer = LayerArg(TextTargetRoom(), args, 0);
    if (layer == nullptr) return;
    const int32_t id = QFGetInt32(args, 1);
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_id == id) {
            // The first element with this id settles the question. If it is of another type, the
            // answer stays 0 and the walk ends.
            if (e->m_type == eLayerElementType_Text) SetResultReal(result, 1.0);
            return;
        }
}

void F_LayerTextGetID(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_text_get_id", argc, 2)) return;
    CLayer* layer = LayerArg(TextTargetRoom(), args, 0);
    if (layer == nullptr) return;
    const char* name = QFGetString(args, 1);
    if (name == nullptr) return;
    // Names compare without regard to case, and elements without a name are skipped. The first
    // match decides even if it is not a text: with a sprite named Title ahead of a text named
    // title, the answer is -1.
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_pName != nullptr && strcasecmp(e->m_pName, name) == 0) {
            if (e->m_type == eLayerElementType_Text) SetResultReal(result, e->m_id);
            return;
        }
}

// ---------------------------------------------------------------- setters

void F_LayerTextX(RValue& r, CInstance*, CInstance*, int n, RValue* a) { PlaceText<&CLayerTextElement::m_x>(r, n, a); }
// The placing setters pass no function name, because PlaceText tests no count and so has no
// message to put it in.
void F_LayerTextY(RValue& r, CInstance*, CInstance*, int n, RValue* a) { PlaceText<&CLayerTextElement::m_y>(r, n, a); }
void F_LayerTextXscale(RValue& r, CInstance*, CInstance*, int n, RValue* a) { PlaceText<&CLayerTextElement::m_xscale>(r, n, a); }
void F_LayerTextYscale(RValue& r, CInstance*, CInstance*, int n, RValue* a) { PlaceText<&CLayerTextElement::m_yscale>(r, n, a); }

void F_LayerTextFont(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The font is resolved only after the element is found, so a bad font argument goes unnoticed
    // when the element is missing.
    if (CLayerTextElement* t = TextSetter("layer_text_font", result, 0.0, argc, args)) t->m_fontIndex = FontArg(args, 1);
}

void F_LayerTextText(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerTextElement* t = TextSetter("layer_text_text", result, 0.0, argc, args);
    if (t == nullptr) return;
    const char* string = QFGetString(args, 1);
    // The new string is copied before the old one is freed. An error raised while reading the
    // argument then leaves the old text in place, and the copy is still good if the argument
    // points into the old text.
    char* copy = string != nullptr ? QFStrDup(string) : nullptr;
    // Text that LayerDataHolds claims was not allocated for this element alone and must not be
    // freed here; the pointer is simply replaced.
    if (t->m_pText != nullptr && !LayerDataHolds(t->m_pText)) QFStrFree(t->m_pText);
    t->m_pText = copy;
}

void F_LayerTextHalign(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetAlign("layer_text_halign", r, n, a, &CLayerTextElement::m_halign); }
void F_LayerTextValign(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetAlign("layer_text_valign", r, n, a, &CLayerTextElement::m_valign); }

void F_LayerTextBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The value is read as a signed integer and its bits are kept, so -1 becomes 4294967295, which
    // is also what layer_text_get_blend then returns.
    if (CLayerTextElement* t = TextSetter("layer_text_blend", result, -1.0, argc, args)) t->m_blend = uint32_t(QFGetInt32(args, 1));
}
void F_LayerTextOrigin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTextElement* t = TextSetter("layer_text_origin", result, -1.0, argc, args)) t->m_origin = QFGetInt32(args, 1);
}
void F_LayerTextWrap(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTextElement* t = TextSetter("layer_text_wrap", result, -1.0, argc, args)) t->m_wrap = QFGetBool(args, 1);
}
void F_LayerTextWrapMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTextElement* t = TextSetter("layer_text_wrapmode", result, -1.0, argc, args)) t->m_wrapMode = QFGetInt32(args, 1);
}
// For this and the float setters below, the string serves the argument count check alone; the
// template argument decides which field changes. The two must be kept in step by hand.
void F_LayerTextAngle(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTextFloat<&CLayerTextElement::m_angle>("layer_text_angle", r, n, a); }
void F_LayerTextAlpha(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTextFloat<&CLayerTextElement::m_alpha>("layer_text_alpha", r, n, a); }
void F_LayerTextXorigin(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTextFloat<&CLayerTextElement::m_xorigin>("layer_text_xorigin", r, n, a); }
void F_LayerTextYorigin(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTextFloat<&CLayerTextElement::m_yorigin>("layer_text_yorigin", r, n, a); }
void F_LayerTextCharspacing(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTextFloat<&CLayerTextElement::m_charSpacing>("layer_text_charspacing", r, n, a); }
void F_LayerTextLinespacing(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTextFloat<&CLayerTextElement::m_lineSpacing>("layer_text_linespacing", r, n, a); }
void F_LayerTextParagraphspacing(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTextFloat<&CLayerTextElement::m_paragraphSpacing>("layer_text_paragraphspacing", r, n, a); }
void F_LayerTextFramew(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTextFloat<&CLayerTextElement::m_frameW>("layer_text_framew", r, n, a); }
void F_LayerTextFrameh(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetTextFloat<&CLayerTextElement::m_frameH>("layer_text_frameh", r, n, a); }

// ---------------------------------------------------------------- getters

void F_LayerTextGetX(RValue& r, CInstance*, CInstance*, int n, RValue* a) { TextPosition<&CLayerTextElement::m_x>(r, n, a); }
void F_LayerTextGetY(RValue& r, CInstance*, CInstance*, int n, RValue* a) { TextPosition<&CLayerTextElement::m_y>(r, n, a); }
// The scale getters test the count, although the scale setters do not. A missing element answers
// 1, a neutral scale, so a script that multiplies by it changes nothing.
void F_LayerTextGetXscale(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTextFloat<&CLayerTextElement::m_xscale>("layer_text_get_xscale", r, 1.0, n, a); }
void F_LayerTextGetYscale(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTextFloat<&CLayerTextElement::m_yscale>("layer_text_get_yscale", r, 1.0, n, a); }
void F_LayerTextGetAngle(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTextFloat<&CLayerTextElement::m_angle>("layer_text_get_angle", r, 0.0, n, a); }
void F_LayerTextGetAlpha(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTextFloat<&CLayerTextElement::m_alpha>("layer_text_get_alpha", r, 1.0, n, a); }
void F_LayerTextGetXorigin(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTextFloat<&CLayerTextElement::m_xorigin>("layer_text_get_xorigin", r, 0.0, n, a); }
void F_LayerTextGetYorigin(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTextFloat<&CLayerTextElement::m_yorigin>("layer_text_get_yorigin", r, 0.0, n, a); }
void F_LayerTextGetCharspacing(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTextFloat<&CLayerTextElement::m_charSpacing>("layer_text_get_charspacing", r, 0.0, n, a); }
void F_LayerTextGetLinespacing(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTextFloat<&CLayerTextElement::m_lineSpacing>("layer_text_get_linespacing", r, 0.0, n, a); }
void F_LayerTextGetParagraphspacing(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTextFloat<&CLayerTextElement::m_paragraphSpacing>("layer_text_get_paragraphspacing", r, 0.0, n, a); }
// The frame getters use -1 for a missing element, which is also the answer for a wrong count, so
// the result alone does not tell the two apart.
void F_LayerTextGetFramew(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTextFloat<&CLayerTextElement::m_frameW>("layer_text_get_framew", r, -1.0, n, a); }
void F_LayerTextGetFrameh(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetTextFloat<&CLayerTextElement::m_frameH>("layer_text_get_frameh", r, -1.0, n, a); }

void F_LayerTextGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The preset 16777215 is 0xFFFFFF, the low 24 bits all set. A double holds every uint32_t
    // exactly, so the conversion loses nothing.
    if (CLayerTextElement* t = TextGetter("layer_text_get_blend", result, 16777215.0, argc, args)) SetResultReal(result, double(t->m_blend));
}
void F_LayerTextGetorigin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTextElement* t = TextGetter("layer_text_get_origin", result, 0.0, argc, args)) SetResultReal(result, t->m_origin);
}
void F_LayerTextGetWrap(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The flag is returned as a real 1 or 0, not as a boolean value.
    if (CLayerTextElement* t = TextGetter("layer_text_get_wrap", result, 0.0, argc, args)) SetResultReal(result, t->m_wrap ? 1.0 : 0.0);
}
void F_LayerTextGetWrapMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTextElement* t = TextGetter("layer_text_get_wrapmode", result, 0.0, argc, args)) SetResultReal(result, t->m_wrapMode);
}

void F_LayerTextGetFont(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    if (!LayerArgCount("layer_text_get_font", argc, 1)) return;
    // A found font is returned as a reference, which F_LayerTextFont can take back through
    // FontArg. On failure the answer is the plain number 0 instead.
    if (CLayerTextElement* t = TextElement(args)) SetResultRef(result, REF_FONT, t->m_fontIndex);
}

void F_LayerTextGetText(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    if (!LayerArgCount("layer_text_get_text", argc, 1)) return;
    // m_pText may be null here, since both create and the text setter can store null;
    // SetTextResult is given the pointer as it is.
    if (CLayerTextElement* t = TextElement(args)) SetTextResult(result, t->m_pText);
}

void F_LayerTextGetHalign(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetAlign("layer_text_get_halign", r, n, a, &CLayerTextElement::m_halign); }
void F_LayerTextGetValign(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetAlign("layer_text_get_valign", r, n, a, &CLayerTextElement::m_valign); }
