// Sprites from definition structs. Relies on the sprite list for the sprite, the
// nine-slice object, and the sequence model for messages and frame timing.
#include "builtins/sprite_definitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "draw/nineslice.h"
#include "draw/sprite.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "sequence/sequence.h"

namespace {

// Builds a new sprite from a script struct. TEXGROUPADD_Init_SpriteFromStruct first visits the
// definition's members, then turns the nested frame, nine-slice, message and timing structs into
// plain records, and only then adds the sprite and attaches its page entries, masks, nine-slice
// data and sequence. Unknown keys and entries of the wrong type are reported through
// TexGroupDiagnostic and skipped, so a flawed definition still gives a sprite. This string is
// shared by all of these steps and holds only the latest report.
std::string s_lastDiagnostic;

constexpr int32_t kStaticSlot = 99999;           // a struct's static link, not a member

// A null text gives an empty pair of quotes, because a std::string must not be built from a null
// pointer.
std::string Quoted(const char* text) { return std::string("\"") + (text != nullptr ? text : "") + "\""; }

// Both tests include the pointer, so callers can follow pObj or pArray once the test passes.
bool IsStruct(const RValue& v) { return v.Kind() == VALUE_OBJECT && v.pObj != nullptr; }
bool IsArray(const RValue& v) { return v.Kind() == VALUE_ARRAY && v.pArray != nullptr; }

int32_t IntOf(const RValue& v) { return INT32_RValue(&v); }
float Float(const RValue& v) { return float(REAL_RValue(&v)); }

// The items of an array value.
std::vector<RValue*> Items(const RValue& v)
{
    // The pointers lead into the array's own storage rather than to copies, so they hold only
    // while the array is neither resized nor freed. Anything that is not an array gives an empty
    // list.
    std::vector<RValue*> out;
    if (!IsArray(v)) return out;
    for (int32_t i = 0; i < v.pArray->length; ++i) out.push_back(&v.pArray->m_Array[i]);
    return out;
}

// hasText tells a message that was never given, which BuildSequence stores as a null pointer, from
// one given as empty text.
struct MessageDef {
    float frame = 0.0f;
    std::string text;
    bool hasText = false;
};
// Keys left out of the struct stay 0, including the duration.
struct FrameInfoDef {
    float frame = 0.0f, duration = 0.0f;
    int32_t imageIndex = 0;
};

// Fills one frame's page entry from defaults first and members second. A frame that gives only x
// and y therefore takes its size, crop and original size from the sprite and its texture from the
// first of the group, or -1 when the group has none.
void TEXGROUPADD_Init_TPEFromStruct(QFTPageEntry& e, QFObjectBase* s, const STextureGroupInfo& group, int32_t width,
                                    int32_t height, const char* sprite)
{
    e = QFTPageEntry{};
    e.w = e.cropWidth = e.originalWidth = int16_t(width);
    e.h = e.cropHeight = e.originalHeight = int16_t(height);
    e.tp = int16_t(group.textureCount > 0 ? group.textures[0] : -1);
    ForEachStructMember(s, [&](const char* key, RValue& v) {
        const std::string k = key;
        // The key texture stores its number directly, while tp, handled below, is a position in
        // the group's list: with textures 7 and 9, tp 1 stores 9. If both keys are present, the
        // one visited later wins.
        int16_t* field = k == "x" ? &e.x : k == "y" ? &e.y : k == "w" ? &e.w : k == "h" ? &e.h
                       : k == "x_offset" ? &e.xOffset : k == "y_offset" ? &e.yOffset
                       : k == "crop_width" ? &e.cropWidth : k == "crop_height" ? &e.cropHeight
                       : k == "original_width" ? &e.originalWidth : k == "original_height" ? &e.originalHeight
                       : k == "texture" ? &e.tp : nullptr;
        if (field != nullptr) {
            *field = int16_t(IntOf(v));
        } else if (k == "tp") {
            const int32_t tp = IntOf(v);
            // Only the group's own textures can be picked: the index comes from script data
            // and would read past the group's texture list.
            if (tp >= 0 && tp < group.textureCount) e.tp = int16_t(group.textures[tp]);
            else TexGroupDiagnostic("tp " + std::to_string(tp) + " out of range for sprite " + Quoted(sprite));
        } else {
            TexGroupDiagnostic("unknown frame definition key " + Quoted(key) + " for sprite " + Quoted(sprite));
        }
    });
}

void TEXGROUPADD_Init_NineSliceFromStruct(CNineSliceData& settings, QFObjectBase* s, const char* sprite)
{
    const std::string quoted = Quoted(sprite);
    // The presence of the struct is what turns nine-slicing on; there is no key for it, and one
    // named enabled would be reported as unknown.
    settings.enabled = true;
    ForEachStructMember(s, [&](const char* key, RValue& v) {
        const std::string k = key;
        if (k == "left") settings.left = IntOf(v);
        else if (k == "top") settings.top = IntOf(v);
        else if (k == "right") settings.right = IntOf(v);
        else if (k == "bottom") settings.bottom = IntOf(v);
        else if (k == "tilemode_left") settings.tilemode[NINESLICE_LEFT] = IntOf(v);
        else if (k == "tilemode_top") settings.tilemode[NINESLICE_TOP] = IntOf(v);
        else if (k == "tilemode_right") settings.tilemode[NINESLICE_RIGHT] = IntOf(v);
        else if (k == "tilemode_bottom") settings.tilemode[NINESLICE_BOTTOM] = IntOf(v);
        else if (k == "tilemode_centre") settings.tilemode[NINESLICE_CENTRE] = IntOf(v);
        else TexGroupDiagnostic("unknown nineslice definition key " + Quoted(key) + " for sprite " + quoted);
    });
}

// The record is reset first, so nothing carries over from an earlier message.
void TEXGROUPADD_Init_MessagesFromStruct(MessageDef& def, QFObjectBase* s, const char* sprite)
{
    def = MessageDef{};
    ForEachStructMember(s, [&](const char* key, RValue& v) {
        if (std::strcmp(key, "frame") == 0) def.frame = Float(v);
        else if (std::strcmp(key, "message") == 0) def.text = RValueText(v), def.hasText = true;
        else TexGroupDiagnostic("unknown broadcast message definition key " + Quoted(key) + " for sprite " + Quoted(sprite));
    });
}

void TEXGROUPADD_Init_FrameInfoFromStruct(FrameInfoDef& def, QFObjectBase* s, const char* sprite)
{
    def = FrameInfoDef{};
    ForEachStructMember(s, [&](const char* key, RValue& v) {
        if (std::strcmp(key, "frame") == 0) def.frame = Float(v);
        else if (std::strcmp(key, "duration") == 0) def.duration = Float(v);
        else if (std::strcmp(key, "image_index") == 0) def.imageIndex = IntOf(v);
        else TexGroupDiagnostic("unknown frame info definition key " + Quoted(key) + " for sprite " + Quoted(sprite));
    });
}

// Builds the collision masks as rows of bits covering the sprite's bounding box. The box and the
// frame count must already be set, since they decide the size and number of masks. Kinds 0 and -1
// copy bytes from the script arrays, while 2 and 3 draw a shape into one shared mask. With neither
// a kind nor an array, the sprite is left as it was.
void SetMaskData(CSprite* sprite, const char* name, const std::vector<const RValue*>& masks, int32_t kind)
{
    if (kind < 0 && masks.empty()) return;
    const tagQFRECT& box = sprite->i_bbox;
    // The box comes from script data: one far larger than any frame gets no mask, as an
    // empty one, rather than gigabytes of mask (the sprite masks' own limit per side).
    constexpr float kMaskSpanLimit = 32768.0f;
    // The test is negated so that a NaN span, for which every comparison is false, also returns.
    // What passes is at most 4096 bytes by 32768 rows, 134217728 in all, which fits the int32 size
    // below.
    if (!(box.right - box.left + 1.0f <= kMaskSpanLimit && box.bottom - box.top + 1.0f <= kMaskSpanLimit)) return;
    // The box includes both edges, and each row is rounded up to whole bytes: left 0 and right 9
    // span 10 pixels and take 2 bytes.
    const int32_t rowBytes = (int32_t(box.right - box.left + 1) + 7) / 8;
    const int32_t rows = int32_t(box.bottom - box.top + 1);
    const int64_t size64 = int64_t(rowBytes) * int64_t(rows);
    if (size64 <= 0 || rowBytes <= 0 || rows <= 0) return;
    const int32_t size = int32_t(size64);
    // One array is shared by all frames; two or more mean one mask per frame.
    const bool perFrame = (kind == 0 || kind == -1) && masks.size() >= 2;
    // A sprite of no frames given several masks keeps none: the mask reads guard an
    // empty list.
    const int32_t count = perFrame ? sprite->i_numb : 1;
    sprite->i_sepmasks = count > 1;
    sprite->i_masks.assign(size_t(count), CMask{});
    for (CMask& m : sprite->i_masks) m.bits.assign(size_t(size), 0);
    if (kind == 0 || kind == -1) {
        // A wrong count is reported but not fatal. Four frames with three arrays get three filled
        // masks and a fourth that stays zero; surplus arrays are ignored.
        if (int32_t(masks.size()) != count)
            TexGroupDiagnostic("error unexpected number of masks for sprite " + Quoted(name) + " expected " +
                               std::to_string(count) + " got " + std::to_string(masks.size()));
        const size_t n = std::min(masks.size(), size_t(count));
        for (size_t k = 0; k < n; ++k) {
            const std::vector<RValue*> bytes = Items(*masks[k]);
            // Only an array that is too long is reported. A short one leaves the rest of the mask
            // zero.
            if (int64_t(bytes.size()) > size)
                TexGroupDiagnostic("error unexpected size of mask " + std::to_string(k) + " for sprite " + Quoted(name) +
                                   " expected " + std::to_string(size) + " got " + std::to_string(bytes.size()));
            const size_t copy = std::min(bytes.size(), size_t(size));
            for (size_t b = 0; b < copy; ++b) sprite->i_masks[k].bits[b] = uint8_t(IntOf(*bytes[b]));
        }
    } else if (kind == 2 || kind == 3) {
        // The extra 0.5 carries the radius to the outer edge of the last pixel. For left 0 and
        // right 9 the centre is 4.5 and the radius 5, so pixel 0 lies at -0.9, still inside on the
        // middle rows.
        const float cx = (box.left + box.right) / 2.0f, rx = cx - box.left + 0.5f;
        const float cy = (box.top + box.bottom) / 2.0f, ry = cy - box.top + 0.5f;
        if (rx > 0.0f && ry > 0.0f)
            for (int32_t y = int32_t(box.top); y <= int32_t(box.bottom); ++y)
                for (int32_t x = int32_t(box.left); x <= int32_t(box.right); ++x) {
                    const float dx = (float(x) - cx) / rx, dy = (float(y) - cy) / ry;
                    // Kind 2 is an ellipse and kind 3 a diamond. In a 10 by 10 box starting at 0,
                    // pixel (1,1) has both offsets at -0.7: the ellipse takes it with 0.98, the
                    // diamond rejects it with 1.4.
                    const bool inside = kind == 2 ? dx * dx + dy * dy < 1.0f : std::fabs(dx) + std::fabs(dy) < 1.0f;
                    // Bits count from the corner of the box, not of the sprite: with left at 10,
                    // pixel 10 is the first bit of its row.
                    if (inside)
                        SetColMaskBit(x - int32_t(box.left), rowBytes, y - int32_t(box.top),
                                      sprite->i_masks[0].bits.data(), size);
                }
    } else if (kind == 4) {
        // Nothing is drawn for this kind, so the mask keeps the zeros assigned above.
        TexGroupDiagnostic("error unable to set a ostrel collision for sprite " + Quoted(name));
    }
    // Records the box the masks were laid out for. The early returns above skip this, leaving
    // i_maskbbox and i_ownmasks untouched.
    sprite->i_maskbbox = box;
    sprite->i_ownmasks = true;
}

// The sequence that plays the sprite's frames with its messages and timings.
CSequence* BuildSequence(const CSprite* sprite, const std::vector<MessageDef>& messages,
                         const std::vector<FrameInfoDef>& frames)
{
    // Reads its settings from the sprite, so size, origin, speed and frame count must be set
    // before the call.
    auto* sequence = new CSequence();
    sequence->m_playbackMode = 1;
    sequence->m_playbackSpeed = sprite->i_playbackspeed;
    sequence->m_playbackSpeedType = sprite->i_playbackspeedtype;
    // Time is counted in frames: a sprite of three frames gives a length of 3.
    sequence->m_length = float(sprite->i_numb);
    sequence->m_xorigin = float(sprite->i_xorig);
    sequence->m_yorigin = float(sprite->i_yorig);
    sequence->m_volume = 1.0f;
    sequence->m_width = float(sprite->i_width);
    sequence->m_height = float(sprite->i_height);
    // Consecutive messages at one frame share a keyframe; the store keeps one per frame.
    for (size_t i = 0; i < messages.size();) {
        size_t end = i + 1;
        while (end < messages.size() && messages[end].frame == messages[i].frame) ++end;
        auto* key = new CMessageEventKey();
        key->m_numMessages = int32_t(end - i);
        // The texts are duplicated because the records they come from are locals of the caller and
        // are gone once the sprite is built.
        key->m_messages = static_cast<char**>(MemoryManager::Alloc((end - i) * sizeof(char*), __FILE__, __LINE__, true));
        for (size_t m = i; m < end; ++m)
            key->m_messages[m - i] = messages[m].hasText ? QFStrDup(messages[m].text.c_str()) : nullptr;
        auto* channels = new CHashMap<int, CMessageEventKey*, 0>();
        channels->Insert(0, key);
        // A refused keyframe leaves the key and its channel map with this function. The map is
        // deleted either way, but the key only when garbage collection is off.
        if (!sequence->m_messageEventKeyframes->AddKeyframe(messages[i].frame, 0.0f, false, false, channels)) {
            if (!g_fGarbageCollection) delete key;
            delete channels;
        }
        i = end;
    }
    auto* track = new CSequenceSpriteFramesTrack();
    // Adds one image to the track, with the same cleanup as for messages when the store refuses
    // the keyframe.
    auto addFrame = [&](float at, float length, int32_t image) {
        auto* key = new CSpriteFramesTrackKey();
        key->m_imageIndex = image;
        auto* channels = new CHashMap<int, CSpriteFramesTrackKey*, 0>();
        channels->Insert(0, key);
        if (!track->m_keyframeStore->AddKeyframe(at, length, false, false, channels)) {
            if (!g_fGarbageCollection) delete key;
            delete channels;
        }
    };
    // Without timing records each frame gets one unit, so three frames start at 0, 1 and 2 showing
    // images 0, 1 and 2. With records, only the listed entries are added.
    if (frames.empty())
        for (int32_t u = 0; u < sprite->i_numb; ++u) addFrame(float(u), 1.0f, u);
    for (const FrameInfoDef& f : frames) addFrame(f.frame, f.duration, f.imageIndex);
    sequence->AddTrack(track, true);
    if (g_fGarbageCollection) AddGlobalObject(sequence);
    return sequence;
}

}  // namespace

// Lists the members of a struct that have both a value and a known name. A null object, or one
// without a member map, gives an empty list, which the sprite builder treats as no definition.
std::vector<StructMemberVisit> StructMembers(QFObjectBase* object)
{
    std::vector<StructMemberVisit> out;
    if (object == nullptr || object->m_qfvarsMap == nullptr) return out;
    object->m_qfvarsMap->ForEach([&out](int slot, RValue* value) {
        if (slot == kStaticSlot || value == nullptr || value->Kind() == VALUE_UNSET) return;
        const char* name = Code_Variable_Find_Name(0, slot);
        // An unknown slot may come back as null or as this placeholder text, so both are filtered
        // out.
        if (name == nullptr || std::strcmp(name, "<unknown variable>") == 0) return;
        out.push_back({name, value});
    });
    return out;
}

void TexGroupDiagnostic(const std::string& text)
{
    // The text goes through %s because it can contain script keys, and a percent sign in one must
    // not be read as a format.
    dbg_csol->Output("%s\n", text.c_str());
    s_lastDiagnostic = text;
}

// Returns a reference to the shared string, so a later report or clear changes what the caller
// sees; copy it to keep it.
const std::string& TexGroupLastDiagnostic() { return s_lastDiagnostic; }
void TexGroupClearDiagnostic() { s_lastDiagnostic.clear(); }

// Sets one bit, with the leftmost pixel in the highest bit of its byte. With 2 bytes per row, x 10
// and y 3 give byte 3 * 2 + 1 = 7 and bit 0x80 >> 2 = 0x20. The offset is computed in 64 bits, and
// one outside the mask is ignored.
void SetColMaskBit(int32_t x, int32_t rowBytes, int32_t y, uint8_t* mask, int32_t maskSize)
{
    const int64_t at = int64_t(y) * rowBytes + (x >> 3);
    if (at < 0 || at >= maskSize) return;
    mask[at] |= uint8_t(0x80u >> (x & 7));
}

// Returns the new sprite's index, or -1 without adding anything when the definition has no
// readable member. The group supplies the textures that the frames refer to.
int32_t TEXGROUPADD_Init_SpriteFromStruct(const STextureGroupInfo& group, const char* name, QFObjectBase* definition)
{
    if (StructMembers(definition).empty()) return -1;
    int32_t width = -1, height = -1, xoffset = 0, yoffset = 0, frameType = 0, bboxKind = -1;
    float frameSpeed = 30.0f;
    bool rotated = false;
    // The flags tell a side given as 0 from one left out, which falls back to the edge of the
    // sprite.
    bool hasBox[4] = {false, false, false, false};
    float box[4] = {0, 0, 0, 0};                  // left, top, right, bottom
    // Nested values are only remembered during the visit and read after it: the frames need width
    // and height as defaults, and those members may be visited later.
    const RValue* frames = nullptr;
    QFObjectBase* nineslice = nullptr;
    const RValue* messageList = nullptr;
    const RValue* frameInfoList = nullptr;
    std::vector<const RValue*> masks;
    const std::string quoted = Quoted(name);
    ForEachStructMember(definition, [&](const char* key, RValue& v) {
        const std::string k = key;
        if (k == "width") width = IntOf(v);
        else if (k == "height") height = IntOf(v);
        else if (k == "xoffset") xoffset = IntOf(v);
        else if (k == "yoffset") yoffset = IntOf(v);
        else if (k == "bbox_left") hasBox[0] = true, box[0] = Float(v);
        else if (k == "bbox_top") hasBox[1] = true, box[1] = Float(v);
        else if (k == "bbox_right") hasBox[2] = true, box[2] = Float(v);
        else if (k == "bbox_bottom") hasBox[3] = true, box[3] = Float(v);
        else if (k == "frame_speed") frameSpeed = Float(v);
        else if (k == "frame_type") frameType = IntOf(v);
        else if (k == "rotated_bounds") rotated = BOOL_RValue(&v);
        else if (k == "bbox_kind") bboxKind = IntOf(v);
        else if (k == "frames") {
            if (IsArray(v)) frames = &v;
            else TexGroupDiagnostic("sprite " + quoted + " frames entry should be an array");
        } else if (k == "nineslice") {
            if (IsStruct(v)) nineslice = v.pObj;
            else TexGroupDiagnostic("sprite " + quoted + " nineslice entry should be a struct");
        } else if (k == "messages") {
            if (IsArray(v)) messageList = &v;
            else TexGroupDiagnostic("sprite " + quoted + " messages entry should be an array");
        } else if (k == "frame_info") {
            if (IsArray(v)) frameInfoList = &v;
            else TexGroupDiagnostic("sprite " + quoted + " frame_info entry should be an array");
        } else if (k == "collision_mask") {
            if (IsArray(v)) masks.assign(1, &v);
            else TexGroupDiagnostic("sprite " + quoted + " collision_mask entry should be an array");
        } else if (k == "collision_masks") {
            if (IsArray(v)) {
                // This replaces whatever collision_mask stored, and the reverse holds too, so the
                // key visited last decides. Items that are not arrays are dropped, which moves
                // later masks up to earlier frames.
                masks.clear();
                for (RValue* item : Items(v))
                    if (IsArray(*item)) masks.push_back(item);
            } else {
                TexGroupDiagnostic("sprite " + quoted + " collision_masks entry should be an array");
            }
        } else {
            TexGroupDiagnostic("unknown sprite definition key " + Quoted(key) + " for sprite " + quoted);
        }
    });

    std::vector<QFTPageEntry> entries;
    // Items that are not structs are skipped without a report and do not count as frames: three
    // items with one plain number among them make a sprite of two frames.
    if (frames != nullptr)
        for (RValue* f : Items(*frames))
            if (IsStruct(*f)) {
                QFTPageEntry entry;
                TEXGROUPADD_Init_TPEFromStruct(entry, f->pObj, group, width, height, name);
                entries.push_back(entry);
            }
    // Read here, attached once the masks are built: its diagnostics come before theirs.
    std::unique_ptr<CNineSliceData> nineSlice;
    if (nineslice != nullptr) {
        nineSlice = std::make_unique<CNineSliceData>();
        TEXGROUPADD_Init_NineSliceFromStruct(*nineSlice, nineslice, name);
    }

    std::vector<MessageDef> messages;
    if (messageList != nullptr)
        for (RValue* m : Items(*messageList)) {
            // As with frames, anything but a struct is passed over.
            if (!IsStruct(*m)) continue;
            MessageDef def;
            TEXGROUPADD_Init_MessagesFromStruct(def, m->pObj, name);
            messages.push_back(def);
        }
    std::vector<FrameInfoDef> frameInfos;
    if (frameInfoList != nullptr)
        for (RValue* f : Items(*frameInfoList)) {
            if (!IsStruct(*f)) continue;
            FrameInfoDef def;
            TEXGROUPADD_Init_FrameInfoFromStruct(def, f->pObj, name);
            frameInfos.push_back(def);
        }

    // The sprite joins the list only after all nested structs have been read.
    const int32_t index = Sprite_AddEmpty(name);
    CSprite* sprite = Sprite_Data(index);
    sprite->i_width = width;
    sprite->i_height = height;
    sprite->i_xorig = xoffset;
    sprite->i_yorig = yoffset;
    // The count must be in place before SetMaskData and BuildSequence, which both read it.
    sprite->i_numb = int32_t(entries.size());
    sprite->i_playbackspeed = frameSpeed;
    sprite->i_playbackspeedtype = frameType;
    sprite->i_colkind = rotated ? COLKIND_ROTATED_RECT : COLKIND_BOX;
    // Missing sides cover the full sprite: a width of 32 gives left 0 and right 31, as the right
    // side is inclusive.
    const float left = hasBox[0] ? box[0] : 0.0f, top = hasBox[1] ? box[1] : 0.0f;
    const float right = hasBox[2] ? box[2] : float(width - 1), bottom = hasBox[3] ? box[3] : float(height - 1);
    // Swapped sides are put in order, so left 20 and right 5 become 5 to 20 and the mask size
    // cannot turn negative.
    sprite->i_bbox = {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    sprite->i_localtpe = true;
    // Each frame gets its own page entry, in frame order, so the local count below equals i_numb.
    for (const QFTPageEntry& e : entries) sprite->i_tpe.push_back(GR_Texture_NewPageEntry(e));
    sprite->i_numlocaltpe = int32_t(entries.size());
    SetMaskData(sprite, name, masks, bboxKind);

    // release hands the object over to the sprite, or passes null when the definition had no
    // nine-slice struct.
    sprite->Set_NineSliceData(nineSlice.release());
    // A sequence is built only when there are messages or timings, and last, because it copies the
    // sprite's fields.
    if (!messages.empty() || !frameInfos.empty()) sprite->i_sequence = BuildSequence(sprite, messages, frameInfos);
    return index;
}
