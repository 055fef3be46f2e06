// The debug sections' controls.
#include "debug/debug_controls.h"

#include <imgui.h>
#include <json-c/json.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory_manager.h"
#include "core/qf_str_builder.h"
#include "core/qf_value.h"
#include "core/rvalue_convert.h"
#include "core/value_compare.h"
#include "data/json_encode.h"
#include "draw/sprite.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "runner/event_stages.h"
#include "script/call_entry_points.h"

// ---------------------------------------------------------------- shared

namespace {

// The struct is zeroed first, so the fields not set here start out clear. A plain real holds
// nothing to release, which is why callers pass it straight to Set without freeing it.
RValue Real(double d)
{
    RValue v{};
    v.kind = VALUE_REAL;
    v.val = d;
    return v;
}

// The "##%p" identifier every labelled widget uses.
std::string WidgetId(const void* control)
{
    // 32 bytes are enough for a 64-bit pointer: two hashes, "0x", 16 digits and the terminator
    // come to 21. The address keeps two controls with the same label apart, and the GUI library
    // does not display what follows "##".
    char id[32];
    std::snprintf(id, sizeof id, "##%p", control);
    return id;
}

// Must be called directly after the widget, because the library reports the rectangle of the last
// item submitted. The order is left, top, right, bottom, in screen coordinates.
void KeepRect(float* rect)
{
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    rect[0] = a.x;
    rect[1] = a.y;
    rect[2] = b.x;
    rect[3] = b.y;
}

// First half of a two-column row. A Render that calls this has to finish with another NextColumn,
// even when the value is unreadable, or the rows after it land in the wrong column.
void LabelColumn(const char* label)
{
    ImGui::TextUnformatted(label);
    ImGui::NextColumn();
}

// The member is keyed by the reference's name, so a second reference of the same name replaces the
// first. The object takes ownership of the encoded value, so only the RValue is freed here. A
// failed read adds no member.
void AddMember(json_object* object, const DBGRef* ref)
{
    if (ref == nullptr) return;
    RValue v = MakeUndefined();
    if (ref->Get(&v)) json_object_object_add(object, ref->m_pName, EncodeValue(ref->m_pName, &v));
    FREE_RValue(&v);
}

// Does nothing unless the key is the reference's name. The JSON node is turned back into text and
// parsed into an RValue; that text belongs to the node and must not be freed. If parsing fails,
// the variable keeps its value.
void PasteMember(const DBGRef* ref, const char* key, json_object* value)
{
    if (ref == nullptr || std::strcmp(key, ref->m_pName) != 0) return;
    RValue v = MakeUndefined();
    if (JsonParse(&v, json_object_to_json_string_ext(value, JSON_C_TO_STRING_PLAIN))) ref->Set(v);
    FREE_RValue(&v);
}

// On failure *out is left untouched, so callers that use it regardless set it to 0 first. A null
// reference counts as a failure, so a true result also tells the caller that ref may be
// dereferenced.
bool ReadReal(const DBGRef* ref, double* out)
{
    RValue v = MakeUndefined();
    const bool ok = ref != nullptr && ref->Get(&v);
    if (ok) *out = v.Kind() == VALUE_REAL ? v.val : v.asReal();
    FREE_RValue(&v);
    return ok;
}

// The value stays in *out even when it turns out not to be callable, so the caller must free it
// whatever the result.
bool ReadCallable(const DBGRef* ref, RValue* out)
{
    if (ref == nullptr || !ref->Get(out)) return false;
    return RValue_IsCallable(out);
}

// Turns a script's reference index into the reference, or null if it is negative or not below
// g_numDbgRefs. Most add operations refuse a null; the text and separator ones take it to mean
// fixed text.
DBGRef* Needed(int32_t index) { return index >= 0 && index < g_numDbgRefs ? g_ppDbgRefs[index] : nullptr; }

DBGControl* Added(DBGControl* control)
{
    Debug_AddControl(control);
    return control;
}

}  // namespace

// Reads the variable anew on every call, so a control that calls this from Render follows the
// current value. The text is copied out of the builder before the builder is destroyed.
std::string Debug_RefText(const DBGRef* ref)
{
    RValue v = MakeUndefined();
    if (ref == nullptr || !ref->Get(&v)) return "Unable to evaluate";
    QFStrBuilder text;
    text << v;
    std::string s = text.buffer();
    FREE_RValue(&v);
    return s;
}

// The label falls back to the reference's name, then to an empty text, so m_pLabel is not built
// from a null pointer. It is a private copy that the destructor frees, so a derived class
// replacing it must free the old one and store another copy.
DBGLabelled::DBGLabelled(const char* label, DBGRef* ref)
    : m_pLabel(QFStrDup(label != nullptr ? label : ref != nullptr ? ref->m_pName : "")), m_pRef(ref)
{
}

DBGLabelled::~DBGLabelled() { MemoryManager::Free(m_pLabel); }

void DBGLabelled::CopyToClipboard(json_object* object)
{
    if (m_clipboard) AddMember(object, m_pRef);
}

void DBGLabelled::CopyFromClipboard(const char* key, json_object* value)
{
    if (m_clipboard) PasteMember(m_pRef, key, value);
}

// ---------------------------------------------------------------- sliders

bool DBGSlider::SliderFloat(const char* id, float* value, double lo, double hi, double step)
{
    // A negative step selects the continuous slider. From here on the widget edits a whole-number
    // position instead of the value itself.
    if (step < 0) return ImGui::SliderFloat(id, value, float(lo), float(hi), "%.3f");
    // A step of 0 would divide by zero: such a slider has one position.
    const int last = step > 0 ? int((hi - lo) / step) : 0;
    // With lo 0, hi 1 and step 0.25, last is 4 and a value of 0.5 sits at position 2; dragging to
    // 3 gives 0.75. If the range is not a multiple of the step, the top is the last whole step: 0
    // to 10 by 3 ends at 9.
    int position = step > 0 ? int((double(*value) - lo) / step) : 0;
    char shown[64];
    // This text is passed as the slider's format, so the user sees the value and not the position.
    // It contains no percent sign, so nothing in it is expanded. The largest float needs 39
    // digits, a sign, a point and three decimals, which fits in 64.
    std::snprintf(shown, sizeof shown, "%.3f", double(*value));
    if (!ImGui::SliderInt(id, &position, 0, last, shown)) return false;
    *value = float(position * step + lo);
    return true;
}

// Same position scheme in whole numbers: with lo 10, hi 30 and step 5, last is 4, and 20 is
// position 2; moving to 3 gives 25. *value changes only when true is returned.
bool DBGSliderInt::SliderInt(const char* id, int* value, double lo, double hi, double step)
{
    if (step < 0) return ImGui::SliderInt(id, value, int(lo), int(hi), "%d");
    // As for the real slider, a step of 0 gives one position.
    const int last = step > 0 ? int((hi - lo) / step) : 0;
    int position = step > 0 ? int((double(*value) - lo) / step) : 0;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%d", *value);
    if (!ImGui::SliderInt(id, &position, 0, last, shown)) return false;
    *value = int(lo) + int(step * position);
    return true;
}

void DBGSlider::Render()
{
    LabelColumn(m_pLabel);
    double d = 0.0;
    const bool readable = ReadReal(m_pRef, &d);
    // The disabled state is opened and closed in every frame, also when the control is enabled, so
    // the two calls stay paired on every path.
    ImGui::BeginDisabled(!readable);
    float value = readable ? float(d) : 0.0f;
    ImGui::SetNextItemWidth(-1);
    // The variable is written only in frames where the user moved the slider. The value passes
    // through a float, so writing it back unasked would round a double that nobody had edited. The
    // readable test also guards against a null m_pRef.
    if (SliderFloat(WidgetId(this).c_str(), &value, m_min, m_max, m_step) && readable) m_pRef->Set(Real(value));
    KeepRect(m_widgetRect);
    ImGui::EndDisabled();
    ImGui::NextColumn();
}

void DBGSliderInt::Render()
{
    LabelColumn(m_pLabel);
    double d = 0.0;
    const bool readable = ReadReal(m_pRef, &d);
    ImGui::BeginDisabled(!readable);
    // The fraction is dropped for display: 2.9 shows as 2, while the variable keeps 2.9 until the
    // slider is moved. What is then stored is a real, not an integer kind.
    int value = readable ? int(d) : 0;
    ImGui::SetNextItemWidth(-1);
    if (SliderInt(WidgetId(this).c_str(), &value, m_min, m_max, m_step) && readable) m_pRef->Set(Real(value));
    KeepRect(m_widgetRect);
    ImGui::EndDisabled();
    ImGui::NextColumn();
}

// ---------------------------------------------------------------- drop-downs

void DBGDropDown::ParseElements(const char* text, std::vector<std::string>* labels, std::vector<int64_t>* values)
{
    labels->clear();
    values->clear();
    int64_t next = 0;
    const std::string all = text != nullptr ? text : "";
    size_t start = 0;
    while (true) {
        const size_t comma = all.find(',', start);
        const std::string piece = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t colon = piece.find(':');
        int64_t value = next;
        // Text after the colon that does not start with a number reads as 0, and counting goes on
        // from there.
        if (colon != std::string::npos) value = std::atoi(piece.c_str() + colon + 1);
        // Without a colon the length is npos, which takes the whole piece. Spaces around a label
        // are kept.
        labels->push_back(piece.substr(0, colon));
        values->push_back(value);
        next = value + 1;
        // The end is tested after the entry has been stored, so null text still yields one entry,
        // and a trailing comma adds one with an empty label.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

DBGDropDown::DBGDropDown(const char* label, DBGRef* ref, const char* choices) : DBGLabelled(label, ref)
{
    ParseElements(choices, &m_labels, &m_numbers);
}

DBGDropDown::DBGDropDown(const char* label, DBGRef* ref, int count, const char* const* labels, const RValue* values)
    : DBGLabelled(label, ref), m_arrayForm(true)
{
    for (int i = 0; i < count; ++i) {
        // A missing label becomes an empty one instead of being skipped, so m_labels and m_values
        // keep the same indices. Render relies on this when it stores the chosen value.
        m_labels.emplace_back(labels != nullptr && labels[i] != nullptr ? labels[i] : "");
        RValue copy = MakeUndefined();
        COPY_RValue(&copy, &values[i]);
        // The copy is not freed here: the list now holds it, and the destructor frees it.
        m_values.push_back(copy);
    }
}

DBGDropDown::~DBGDropDown()
{
    for (RValue& v : m_values) FREE_RValue(&v);
}

// Returns the index of the first matching choice, so with duplicate values the earlier one is
// shown. An unreadable variable and a value that is not in the list both give 0; the first entry
// is then displayed, but nothing is written until the user picks one.
int DBGDropDown::Selected() const
{
    RValue v = MakeUndefined();
    int selected = 0;
    if (m_pRef != nullptr && m_pRef->Get(&v)) {
        if (m_arrayForm) {
            for (size_t i = 0; i < m_values.size(); ++i)
                if (QFCompareVal(&m_values[i], &v, g_TWSMathEpsilon, false) == 0) {
                    selected = int(i);
                    break;
                }
        } else {
            const double d = v.Kind() == VALUE_REAL ? v.val : v.asReal();
            for (size_t i = 0; i < m_numbers.size(); ++i)
                if (double(m_numbers[i]) == d) {
                    selected = int(i);
                    break;
                }
        }
    }
    FREE_RValue(&v);
    return selected;
}

void DBGDropDown::Render()
{
    LabelColumn(m_pLabel);
    // Selected cannot report a failed read, since 0 is also a valid index, so readability is
    // probed separately.
    RValue probe = MakeUndefined();
    const bool readable = m_pRef != nullptr && m_pRef->Get(&probe);
    FREE_RValue(&probe);
    int selected = Selected();
    // The pointers refer to the strings in m_labels and are used only during this call, so the
    // list is rebuilt for every frame.
    std::vector<const char*> items;
    for (const std::string& s : m_labels) items.push_back(s.c_str());
    ImGui::BeginDisabled(!readable);
    ImGui::SetNextItemWidth(-1);
    // The last argument limits the open list to four visible rows; longer lists scroll.
    if (ImGui::Combo(WidgetId(this).c_str(), &selected, items.data(), int(items.size()), 4) && readable) {
        if (m_arrayForm) m_pRef->Set(m_values[size_t(selected)]);
        else m_pRef->Set(Real(double(m_numbers[size_t(selected)])));
    }
    ImGui::EndDisabled();
    ImGui::NextColumn();
}

// ---------------------------------------------------------------- watches, texts, same line

void DBGWatch::Render()
{
    LabelColumn(m_pLabel);
    // The value is printed unformatted, so a percent sign in a script's string is not read as a
    // format.
    ImGui::TextUnformatted(Debug_RefText(m_pRef).c_str());
    ImGui::NextColumn();
}

// Keeps the next control on the current line; a spacing of -1 means the style's own. It takes no
// column.
void DBGSameLine::Render() { ImGui::SameLine(0.0f, -1.0f); }

// Without a reference the label itself is the text; with one, only the variable's value is shown.
void DBGText::Render()
{
    if (m_pRef == nullptr) ImGui::TextUnformatted(m_pLabel);
    else ImGui::TextUnformatted(Debug_RefText(m_pRef).c_str());
}

void DBGTextSeparator::Render()
{
    // The GUI library has no titled separator yet: the title is placed by the alignment
    // between two rules.
    const std::string title = m_pRef == nullptr ? std::string(m_pLabel) : Debug_RefText(m_pRef);
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 size = ImGui::CalcTextSize(title.c_str());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // m_align shares out the free width: 0 is left, 0.5 centred, 1 right. In a width of 200 a
    // title of 60 at 0.5 starts 70 from the left edge.
    const float x = at.x + (width - size.x) * m_align;
    const float y = at.y + size.y * 0.5f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const uint32_t colour = ImGui::GetColorU32(ImGuiCol_Separator);
    // Four pixels are left clear between rule and title. A side without room gets no rule, so a
    // left-aligned title has one only on its right.
    if (x - 4.0f > at.x) draw->AddLine(ImVec2(at.x, y), ImVec2(x - 4.0f, y), colour);
    if (x + size.x + 4.0f < at.x + width) draw->AddLine(ImVec2(x + size.x + 4.0f, y), ImVec2(at.x + width, y), colour);
    draw->AddText(ImVec2(x, at.y), ImGui::GetColorU32(ImGuiCol_Text), title.c_str());
    // Drawing through the draw list does not move the layout, so this empty item reserves the
    // space. Without it the next control would be drawn over the title.
    ImGui::Dummy(ImVec2(width, size.y));
}

// ---------------------------------------------------------------- buttons

void DBGButton::Render()
{
    RValue method = MakeUndefined();
    const bool callable = ReadCallable(m_pRef, &method);
    ImGui::BeginDisabled(!callable);
    // Without a valid callable the button stays visible but disabled, and the second test keeps a
    // value that is not callable from being passed on.
    if (ImGui::Button(m_pLabel, ImVec2(float(m_w), float(m_h))) && callable) AddAsyncMethod(&method, nullptr);
    ImGui::EndDisabled();
    FREE_RValue(&method);
}

// ---------------------------------------------------------------- sprites

namespace {

// Result of FindFrame. The pointers are borrowed, and the fields may be used only if it returned
// true, since it can fail after filling some of them.
struct FrameImage {
    CSprite* sprite = nullptr;
    int frame = 0;
    QFTPageEntry* tpe = nullptr;
    RTexture* texture = nullptr;
};

bool FindFrame(int spriteIndex, int frameValue, FrameImage* out)
{
    CSprite* sprite = Sprite_Data(spriteIndex);
    // The test for a positive frame count also protects the modulo below from dividing by zero.
    if (sprite == nullptr || sprite->i_numb <= 0 || sprite->i_tpe.empty()) return false;
    // Frame numbers wrap round: with 5 frames, 7 becomes 2. For -1 the remainder is -1, and adding
    // 5 gives 4.
    int frame = frameValue % sprite->i_numb;
    if (frame < 0) frame += sprite->i_numb;   // negative frames count back from the last
    // The page-entry list is checked on its own, because it may be shorter than i_numb or hold
    // empty slots.
    if (size_t(frame) >= sprite->i_tpe.size() || sprite->i_tpe[size_t(frame)] == nullptr) return false;
    out->sprite = sprite;
    out->frame = frame;
    out->tpe = sprite->i_tpe[size_t(frame)];
    out->texture = GR_Texture_Get(out->tpe->tp, false, false, false, false);
    return out->texture != nullptr && out->texture->pTexture != nullptr;
}

// Gives 0 with ok false when the variable cannot be read, so check ok before using the result: 0
// is also a valid sprite or frame. Fractions are cut off, so 2.7 becomes 2.
int32_t ReadInt(const DBGRef* ref, bool* ok)
{
    double d = 0.0;
    *ok = ReadReal(ref, &d);
    return int32_t(d);
}

}  // namespace

// Writes two members, the sprite and the frame, each under its own reference's name. Unlike the
// base class, this does not consult m_clipboard.
void DBGSprite::CopyToClipboard(json_object* object)
{
    AddMember(object, m_pRef);
    AddMember(object, m_pFrameRef);
}

void DBGSprite::CopyFromClipboard(const char* key, json_object* value)
{
    PasteMember(m_pRef, key, value);
    PasteMember(m_pFrameRef, key, value);
}

void DBGSprite::Render()
{
    LabelColumn(m_pLabel);
    bool spriteOk = false, frameOk = false;
    const int32_t spriteIndex = ReadInt(m_pRef, &spriteOk);
    const int32_t frameValue = ReadInt(m_pFrameRef, &frameOk);
    ImGui::BeginDisabled(!spriteOk || !frameOk);
    FrameImage f;
    // If the frame cannot be found, caption and image are left out, but the code below still
    // closes the disabled state and the column.
    if (spriteOk && frameOk && FindFrame(spriteIndex, frameValue, &f)) {
        ImGui::Text("%s - frame %d/%d", f.sprite->i_name != nullptr ? f.sprite->i_name : "", f.frame, f.sprite->i_numb);
        const QFTPageEntry& t = *f.tpe;
        const int w = m_w > 0 ? m_w : t.cropWidth;
        // A missing width falls back to the cropped width, and a missing height follows the width
        // in proportion: a 64 by 32 crop with m_w 128 gets 128 by 64. A height given alone does
        // not change the width. The inner test avoids dividing by a zero crop width.
        const int h = m_h > 0 ? m_h : (t.cropWidth > 0 ? w * t.cropHeight / t.cropWidth : 0);
        const ImVec2 start = ImGui::GetCursorPos();
        ImGui::SetCursorPos(ImVec2(start.x + t.xOffset, start.y + t.yOffset));
        // The corners are page pixels multiplied by the texel size, which gives the coordinates
        // the library expects. They span the cropped area only, not the whole page.
        ImGui::Image(static_cast<ImTextureID>(f.texture->pTexture), ImVec2(float(w), float(h)),
                     ImVec2(t.x * f.texture->texelW, t.y * f.texture->texelH),
                     ImVec2((t.x + t.cropWidth) * f.texture->texelW, (t.y + t.cropHeight) * f.texture->texelH));
        // The end position is worked out from the saved start, so the crop's offset does not carry
        // over into what follows.
        ImGui::SetCursorPos(ImVec2(start.x + float(w), start.y + float(h)));
    }
    ImGui::EndDisabled();
    ImGui::NextColumn();
}

DBGSpriteButton::DBGSpriteButton(DBGRef* method, DBGRef* sprite, DBGRef* frame, int32_t w, int32_t h, int32_t rx,
                                 int32_t ry, int32_t rw, int32_t rh, uint32_t background, uint32_t tint)
    : DBGSprite(nullptr, sprite, frame, w, h), m_pMethodRef(method), m_rx(rx), m_ry(ry), m_rw(rw), m_rh(rh),
      m_background(background), m_tint(tint)
{
    char label[32];
    // A sprite button shows no label, so its address serves as identifier. The base constructor
    // was given a null label and has already stored a copy of the sprite reference's name, which
    // must be freed before it is replaced.
    std::snprintf(label, sizeof label, "#%p", static_cast<void*>(this));
    MemoryManager::Free(m_pLabel);
    m_pLabel = QFStrDup(label);
}

void DBGSpriteButton::Render()
{
    // There is no label or column change here, so the button occupies just the spot where the
    // cursor stands. Method, sprite and frame must all be readable for it to appear.
    RValue method = MakeUndefined();
    const bool callable = ReadCallable(m_pMethodRef, &method);
    bool spriteOk = false, frameOk = false;
    const int32_t spriteIndex = ReadInt(m_pRef, &spriteOk);
    const int32_t frameValue = ReadInt(m_pFrameRef, &frameOk);
    ImGui::BeginDisabled(!callable || !spriteOk || !frameOk);
    FrameImage f;
    if (callable && spriteOk && frameOk && FindFrame(spriteIndex, frameValue, &f)) {
        const QFTPageEntry& t = *f.tpe;
        const int w = m_w > 0 ? m_w : t.cropWidth;
        const int h = m_h > 0 ? m_h : (t.cropWidth > 0 ? w * t.cropHeight / t.cropWidth : 0);
        // Only the cursor's move is held inside the frame; the region's uv is as given.
        const int moveX = m_rx > t.cropWidth ? 0 : m_rx, moveY = m_ry > t.cropHeight ? 0 : m_ry;
        // The region is limited to what is left of the crop beyond its origin: with a crop width
        // of 64, m_rx 16 and no m_rw, min(64, 48) gives 48. The button keeps its size w by h, so
        // the region is stretched to fill it.
        const int rw = std::min(m_rw > 0 ? m_rw : t.cropWidth, t.cropWidth - m_rx);
        const int rh = std::min(m_rh > 0 ? m_rh : t.cropHeight, t.cropHeight - m_ry);
        const ImVec2 start = ImGui::GetCursorPos();
        ImGui::SetCursorPos(ImVec2(start.x + float(moveX + t.xOffset), start.y + float(moveY + t.yOffset)));
        // The image button takes its own identifier from the texture, and sprites on one page
        // share that texture. Pushing the address-based label keeps their clicks apart.
        ImGui::PushID(m_pLabel);
        if (ImGui::ImageButton(static_cast<ImTextureID>(f.texture->pTexture), ImVec2(float(w), float(h)),
                               ImVec2((t.x + m_rx) * f.texture->texelW, (t.y + m_ry) * f.texture->texelH),
                               ImVec2((t.x + m_rx + rw) * f.texture->texelW, (t.y + m_ry + rh) * f.texture->texelH), -1,
                               ImGui::ColorConvertU32ToFloat4(m_background), ImGui::ColorConvertU32ToFloat4(m_tint)))
            AddAsyncMethod(&method, nullptr);
        ImGui::PopID();
        ImGui::SetCursorPos(ImVec2(start.x + float(w), start.y + float(h)));
    }
    ImGui::EndDisabled();
    FREE_RValue(&method);
}

// ---------------------------------------------------------------- text input, check box, colour

DBGTextInput::DBGTextInput(const char* label, DBGRef* ref, const char* type)
    : DBGLabelled(label, ref), m_pBuffer(static_cast<char*>(MemoryManager::Alloc(1024, __FILE__, __LINE__, true)))
{
    // Only the first letter counts, in lower case: "int" and "d" give type 2 (64-bit integer),
    // "real" and "f" type 3 (real). Anything else, or null, gives type 1 (text).
    const char c = type != nullptr ? type[0] : 's';
    m_type = (c == 'd' || c == 'i') ? 2 : (c == 'f' || c == 'g' || c == 'r') ? 3 : 1;
}

DBGTextInput::~DBGTextInput() { MemoryManager::Free(m_pBuffer); }

// Turns the typed text into a value of the control's type. out must already be a valid RValue,
// because its old content is released before the kind is overwritten.
void DBGTextInput::ValueOfText(const char* text, RValue* out) const
{
    FREE_RValue(out);
    bool failed = false;
    if (m_type == 2) {
        out->kind = VALUE_INT64;
        out->v64 = ConvertStringToInt64(text, false, &failed);
    } else if (m_type == 3) {
        out->kind = VALUE_REAL;
        out->val = ConvertStringToDouble(text, false, &failed);
    } else {
        QFSetString(out, text);
    }
}

void DBGTextInput::Render()
{
    LabelColumn(m_pLabel);
    RValue v = MakeUndefined();
    const bool readable = m_pRef != nullptr && m_pRef->Get(&v);
    std::string text = "unset";
    if (readable && v.Kind() != VALUE_UNSET) {
        QFStrBuilder b;
        b << v;
        text = b.buffer();
    }
    FREE_RValue(&v);
    // The buffer is refilled from the variable in every frame. Typing survives this because the
    // library keeps its own copy of the text while the field is active. Longer text is cut to fit;
    // m_bufferSize must not exceed the 1024 bytes the constructor allocates.
    std::snprintf(m_pBuffer, size_t(m_bufferSize), "%s", text.c_str());
    ImGui::BeginDisabled(!readable);
    ImGui::SetNextItemWidth(-1);
    // True after every edit and not just on Enter, so the variable is set while the user is still
    // typing.
    if (ImGui::InputText(WidgetId(this).c_str(), m_pBuffer, size_t(m_bufferSize)) && readable) {
        RValue value = MakeUndefined();
        ValueOfText(m_pBuffer, &value);
        m_pRef->Set(value);
        FREE_RValue(&value);
    }
    ImGui::EndDisabled();
    ImGui::NextColumn();
}

void DBGCheckBox::Render()
{
    LabelColumn(m_pLabel);
    RValue v = MakeUndefined();
    const bool readable = m_pRef != nullptr && m_pRef->Get(&v);
    // Taken from the variable in every frame, so the box follows changes made by the script; an
    // unreadable variable shows as unchecked.
    m_value = readable && v.asBool();
    FREE_RValue(&v);
    ImGui::BeginDisabled(!readable);
    if (ImGui::Checkbox(WidgetId(this).c_str(), &m_value) && readable) {
        RValue b{};
        b.kind = VALUE_BOOL;
        // A boolean RValue keeps its state in the real field, as 1.0 or 0.0.
        b.val = m_value ? 1.0 : 0.0;
        m_pRef->Set(b);
    }
    ImGui::EndDisabled();
    ImGui::NextColumn();
}

// Red goes in the lowest byte, then green, then blue; the top byte is kept from old, since the
// editor changes only three channels. (1, 0.5, 0) with old 0xff000000 gives 255, 127 and 0, packed
// as 0xff007fff. In 64 bits a high top byte does not turn the result negative.
int64_t DBGColour::Packed(const float rgb[3], uint32_t old)
{
    const int64_t r = int64_t(rgb[0] * 255.0f) & 0xff, g = int64_t(rgb[1] * 255.0f) & 0xff;
    const int64_t b = int64_t(rgb[2] * 255.0f) & 0xff, a = int64_t(old >> 24);
    return r | (g << 8) | (b << 16) | (a << 24);
}

void DBGColour::Render()
{
    LabelColumn(m_pLabel);
    double d = 0.0;
    const bool readable = ReadReal(m_pRef, &d);
    // The detour through int64 matters for negative values: -1 becomes 0xffffffff, whereas
    // converting a negative double directly to unsigned is undefined. An unreadable variable shows
    // as white.
    const uint32_t colour = readable ? uint32_t(int64_t(d)) : 0xffffffffu;
    float rgb[3] = {float(colour & 0xff) / 255.0f, float((colour >> 8) & 0xff) / 255.0f,
                    float((colour >> 16) & 0xff) / 255.0f};
    ImGui::BeginDisabled(!readable);
    if (ImGui::ColorEdit3(WidgetId(this).c_str(), rgb) && readable) {
        RValue v{};
        v.kind = VALUE_INT64;
        v.v64 = Packed(rgb, colour);
        m_pRef->Set(v);
    }
    ImGui::EndDisabled();
    ImGui::NextColumn();
}

// ---------------------------------------------------------------- add operations

DBGControl* Debug_AddSlider(const char* label, int32_t ref, double lo, double hi, double step)
{
    DBGRef* r = Needed(ref);
    return r != nullptr ? Added(new DBGSlider(label, r, lo, hi, step)) : nullptr;
}

DBGControl* Debug_AddSliderInt(const char* label, int32_t ref, int32_t lo, int32_t hi, int32_t step)
{
    DBGRef* r = Needed(ref);
    return r != nullptr ? Added(new DBGSliderInt(label, r, lo, hi, step)) : nullptr;
}

DBGControl* Debug_AddDropDown(const char* label, int32_t ref, const char* choices)
{
    DBGRef* r = Needed(ref);
    return r != nullptr ? Added(new DBGDropDown(label, r, choices)) : nullptr;
}

DBGControl* Debug_AddDropDown(const char* label, int32_t ref, int count, const char* const* labels, const RValue* values)
{
    DBGRef* r = Needed(ref);
    return r != nullptr ? Added(new DBGDropDown(label, r, count, labels, values)) : nullptr;
}

DBGControl* Debug_AddWatch(const char* label, int32_t ref)
{
    DBGRef* r = Needed(ref);
    return r != nullptr ? Added(new DBGWatch(label, r)) : nullptr;
}

DBGControl* Debug_AddSameLine() { return Added(new DBGSameLine()); }

DBGControl* Debug_AddButton(const char* label, int32_t ref, int32_t w, int32_t h)
{
    DBGRef* r = Needed(ref);
    return r != nullptr ? Added(new DBGButton(label, r, w, h)) : nullptr;
}

DBGControl* Debug_AddSprite(const char* label, int32_t sprite, int32_t frame, int32_t w, int32_t h)
{
    DBGRef* s = Needed(sprite);
    DBGRef* f = Needed(frame);
    return s != nullptr && f != nullptr ? Added(new DBGSprite(label, s, f, w, h)) : nullptr;
}

// The label parameter is unnamed because it is not used: the button identifies itself by its
// address. All three references must exist, or nothing is added.
DBGControl* Debug_AddSpriteButton(const char*, int32_t method, int32_t sprite, int32_t frame, int32_t w, int32_t h,
                                  int32_t rx, int32_t ry, int32_t rw, int32_t rh, uint32_t background, uint32_t tint)
{
    DBGRef* m = Needed(method);
    DBGRef* s = Needed(sprite);
    DBGRef* f = Needed(frame);
    if (m == nullptr || s == nullptr || f == nullptr) return nullptr;
    return Added(new DBGSpriteButton(m, s, f, w, h, rx, ry, rw, rh, background, tint));
}

DBGControl* Debug_AddTextInput(const char* label, int32_t ref, const char* type)
{
    DBGRef* r = Needed(ref);
    return r != nullptr ? Added(new DBGTextInput(label, r, type)) : nullptr;
}

DBGControl* Debug_AddCheckBox(const char* label, int32_t ref)
{
    DBGRef* r = Needed(ref);
    return r != nullptr ? Added(new DBGCheckBox(label, r)) : nullptr;
}

DBGControl* Debug_AddColour(const char* label, int32_t ref)
{
    DBGRef* r = Needed(ref);
    return r != nullptr ? Added(new DBGColour(label, r)) : nullptr;
}

// A bad index is accepted here: the control is still added and shows its label as fixed text.
DBGControl* Debug_AddText(const char* label, int32_t ref) { return Added(new DBGText(label, Needed(ref))); }

DBGControl* Debug_AddTextSeparator(const char* title, int32_t ref, int32_t alignment)
{
    // 1 centres the title and 2 puts it on the right; any other number means left.
    const float align = alignment == 1 ? 0.5f : alignment == 2 ? 1.0f : 0.0f;
    return Added(new DBGTextSeparator(title, Needed(ref), align));
}
