// A room's layers from the layer block of its record in the game data: layer records
// with their effect descriptions and the elements of each layer type; and the
// "Sequence" layer of a room's legacy sequence list.
//
// Every offset, count and string of the block is checked against the data before it
// is used; a damaged block adds nothing to the room and says what was wrong.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/game_chunk.h"
#include "core/js_conversions.h"
#include "core/room.h"
#include "core/runtime_error.h"
#include "core/rvalue_convert.h"
#include "core/script_hooks.h"
#include "layers/layer_manager.h"
#include "sequence/sequence_manager.h"

namespace {

// Covers the fields at 0x00 to 0x2C; the effect parameter records start right behind it and the
// layer's own data behind those, so a change here moves both.
constexpr uint32_t kLayerHeader = 0x30;
constexpr uint32_t kEffectParamRecord = 12;
constexpr uint32_t kBackgroundData = 40;
// Serves sprite and sequence elements alike, whose records share one layout; the last field read
// is at +40, which makes 44 bytes.
constexpr uint32_t kSpriteRecord = 44;
constexpr uint32_t kParticleRecord = 36;
constexpr uint32_t kTextRecord = 80;
constexpr uint32_t kTileRecord = 48;

// A type number not listed here reaches the default of the switch in BuildRoomLayers and gives a
// layer without elements.
enum : int32_t { kLayerBackground = 1, kLayerInstances = 2, kLayerAssets = 3, kLayerTilemap = 4, kLayerEffect = 6 };

// Reads of the game data that remember the first thing out of bounds.
struct BlockReader {
    // Offsets in the block count from here, not from the layer block's own start.
    const uint8_t* base;
    uint32_t size;
    ChunkBudget* budget;                          // the loading chunk's; null: not charged
    const char* why = nullptr;

    // Keeps the first reason and ignores later ones. The result is always false, so a bool reader
    // can fail and return in one statement.
    bool Fail(const char* reason)
    {
        if (why == nullptr) why = reason;
        return false;
    }
    // Offset 0 is a failure here, while String takes it as "no string". A successful read is
    // charged to the budget for its whole length; when that fails, the comma expression drops
    // Fail's false and hands back null.
    const uint8_t* At(uint64_t offset, uint64_t length, const char* what)
    {
        const uint8_t* p = offset != 0 ? DataRange(base, size, offset, length) : nullptr;
        if (p == nullptr) Fail(what);
        else if (budget != nullptr && !budget->Read(length)) return Fail("it costs more than its chunk's budget"), nullptr;
        return p;
    }
    // A string at the offset; none for offset 0, a failure when it leaves the data.
    bool String(uint32_t offset, const char** out, const char* what)
    {
        *out = nullptr;
        // Succeeds with a null result, so names and texts taken from here can be null.
        if (offset == 0) return true;
        *out = budget != nullptr ? budget->Text(base, size, offset) : DataString(base, size, offset);
        // A null with a budget present has two possible causes, a bad offset or a spent budget;
        // Over() decides which one is reported.
        return *out != nullptr || Fail(budget != nullptr && budget->Over() ? "it costs more than its chunk's budget" : what);
    }
    // A list: a count, then that many u32 offsets.
    const uint8_t* List(uint32_t offset, uint32_t* count, const char* what)
    {
        // The count has to be read before the length of the list is known, hence two checks. The
        // result points at the first offset, past the count, and *count is left unset when the
        // count itself is out of bounds.
        const uint8_t* head = At(offset, 4, what);
        if (head == nullptr) return nullptr;
        *count = ReadU32(head);
        // The product is taken in 64 bits: a count of 0x40000001 times 4 would wrap to 4 in 32
        // bits and pass the check.
        return At(uint64_t(offset) + 4, uint64_t(*count) * 4, what) != nullptr ? head + 4 : nullptr;
    }
};

int32_t S32(const uint8_t* p) { return int32_t(ReadU32(p)); }
// Copies the bits rather than casting the pointer, since p need not be aligned for a float.
float F32(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Bytes of run-length tile data at p (avail of them) that produce exactly count
// values; -1 when the data ends first or the packets overshoot the grid.
int64_t RunLengthSize(const uint8_t* p, uint64_t avail, int64_t count)
{
    // A header byte with the top bit set repeats one 4-byte value (b & 0x7F) + 1 times; otherwise
    // b literal values follow. For count 6, the byte 0x83 with 4 bytes gives 4 cells and 0x02 with
    // 8 bytes gives 2 more: 14 bytes used. With count 5 the same data overshoots to 6 and gives
    // -1. A header of 0 produces nothing but still consumes its byte, so the loop ends on any
    // input. A count of 0 gives 0.
    uint64_t used = 0;
    int64_t produced = 0;
    while (produced < count) {
        if (used + 1 > avail) return -1;
        const uint8_t b = p[used++];
        uint64_t bytes;
        if ((b & 0x80) != 0) {
            bytes = 4;
            produced += (b & 0x7F) + 1;
        } else {
            bytes = uint64_t(b) * 4;
            produced += b;
        }
        if (used + bytes > avail) return -1;
        used += bytes;
    }
    return produced == count ? int64_t(used) : -1;
}

// A text as a number the way a script string converts: a leading digit, or "-" and
// a digit, read by the object model's number conversion (so "12abc" is NaN); anything
// else is reported as that conversion reports a wrong type, and is 0.
float TextAsFloat(const char* text)
{
    // "5" and "-5" pass, while ".5", "+5" and " 5" take the report below and become 0. The casts
    // matter because isdigit is undefined for a negative char.
    const bool numeric = std::isdigit(uint8_t(text[0])) || (text[0] == '-' && std::isdigit(uint8_t(text[1])));
    if (numeric) {
        RValue value;
        QFSetString(&value, text);
        RValue number;
        F_JS_ToNumber(number, value, false);
        FREE_RValue(&value);
        return float(REAL_RValue(&number));
    }
    char message[256];
    std::snprintf(message, sizeof message, "%s argument %d incorrect type (%s) expecting a %s",
                  ScriptRunningBuiltinName(), 1, "string", "Number (QFGF)");
    // Shown, not raised: while the game file is read no script can catch a script
    // error, and one thrown here would leave the reader with its layers half built.
    ErrorShowAction(message, false, true);
    return 0.0f;
}

// One effect parameter gathered from neighbouring records. ReadEffectInfo creates an entry only
// when it has a value to put in it, so one of the two vectors is filled and the other stays empty.
struct ParamBuild {
    const char* name;                             // in the data; compared as an offset
    uint32_t nameOffset;
    // The converted type, 1 for floats or 4 for strings, not the number stored in the file.
    int32_t type;
    std::vector<float> floats;
    std::vector<const char*> strings;             // in the data; copied once the whole block has been read
};

// The layer's effect description; false when a parameter record leaves the data.
bool ReadEffectInfo(BlockReader& r, const uint8_t* rec, uint32_t recOffset, CLayerEffectInfo** out)
{
    *out = nullptr;
    // Works in two passes: the records are gathered into params, which just point into the data,
    // and the description is allocated after the last place that can fail, so a refused block
    // leaves nothing to free here. True with *out null means that the layer names no effect.
    const char* effectName;
    if (!r.String(ReadU32(rec + 0x28), &effectName, "a layer's effect name lies outside the file")) return false;
    const int32_t n = S32(rec + 0x2C);
    // BuildRoomLayers relies on this check as well: it multiplies the same count, as unsigned, to
    // find where the layer's data begins.
    if (n < 0) return r.Fail("a layer's effect parameter count is negative");
    if (r.At(uint64_t(recOffset) + kLayerHeader, uint64_t(n) * kEffectParamRecord,
             "a layer's effect parameters lie outside the file") == nullptr)
        return false;
    // Comes after the range check on purpose, because the caller steps over the parameter records
    // even when no effect is named.
    if (effectName == nullptr) return true;
    std::vector<ParamBuild> params;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = rec + kLayerHeader + size_t(i) * kEffectParamRecord;
        const int32_t stored = S32(p);
        const uint32_t nameAt = ReadU32(p + 4);
        const char* name;
        const char* value;
        if (!r.String(nameAt, &name, "an effect parameter's name lies outside the file")) return false;
        if (!r.String(ReadU32(p + 8), &value, "an effect parameter's value lies outside the file")) return false;
        // Values that mention an image file are left out. A record skipped here does not end a
        // run: the records of the same name on either side of it still join into one parameter.
        if (value == nullptr || std::strstr(value, ".png") != nullptr || std::strstr(value, ".jpg") != nullptr) continue;
        if (stored < 0 || stored > 2) continue;   // outside the format
        const int32_t type = ConvertFileEffectParamType(stored, nullptr, nullptr);
        // Neighbouring records with the same name offset form one array: three number records "1",
        // "2" and "3" become one parameter with 3 floats. The same name coming back after a
        // different one starts a second entry.
        if (params.empty() || params.back().nameOffset != nameAt) params.push_back({name, nameAt, type, {}, {}});
        ParamBuild& entry = params.back();
        // Numbers and colours both convert to type 1 and may share an entry; what is dropped here
        // is a string among floats or the reverse.
        if (entry.type != type) continue;         // mixed kinds under one name: outside the format
        if (stored == 0) {
            entry.floats.push_back(TextAsFloat(value));
        } else if (stored == 1) {
            // A colour adds four floats whatever its text; without a leading '#' they stay 0.
            float c[4] = {0, 0, 0, 0};
            if (value[0] == '#') {
                char hex[16];
                std::snprintf(hex, sizeof hex, "0x%s", value + 1);
                RValue text;
                QFSetString(&text, hex);
                const uint32_t v = QFGetUint32(&text, 0);   // the script conversion of a number's text
                FREE_RValue(&text);
                // The lowest byte comes first: 0x80FF0040 gives 0x40, 0x00, 0xFF and 0x80, which
                // is about 0.25, 0, 1 and 0.5.
                for (int k = 0; k < 4; ++k) c[k] = float((v >> (8 * k)) & 0xFF) / 255.0f;
            }
            entry.floats.insert(entry.floats.end(), c, c + 4);
        } else {
            entry.strings.push_back(value);
        }
    }
    auto* info = new CLayerEffectInfo();
    info->m_pEffectName = QFStrDup(effectName);
    info->m_numParams = int32_t(params.size());
    info->m_pParams = params.empty() ? nullptr : new CLayerEffectParam[params.size()];
    for (size_t i = 0; i < params.size(); ++i) {
        CLayerEffectParam& e = info->m_pParams[i];
        e.m_pName = QFStrDup(params[i].name);
        e.m_type = params[i].type;
        if (e.m_type == 4) {
            e.m_count = int32_t(params[i].strings.size());
            // Raw storage from ::operator new, as for the floats below, so it has to be released
            // with ::operator delete and not delete[]. Each string in it is a separate copy.
            auto** values = static_cast<char**>(::operator new(sizeof(char*) * params[i].strings.size()));
            for (size_t k = 0; k < params[i].strings.size(); ++k) values[k] = QFStrDup(params[i].strings[k]);
            e.m_pValues = values;
        } else {
            // Counts single floats, not records: two colours under one name give 8.
            e.m_count = int32_t(params[i].floats.size());
            e.m_pValues = ::operator new(sizeof(float) * params[i].floats.size());
            std::memcpy(e.m_pValues, params[i].floats.data(), sizeof(float) * params[i].floats.size());
        }
    }
    *out = info;
    return true;
}

// The top byte is the alpha and the low 24 bits the colour: 0x80FF0000 gives colour 0xFF0000 and
// alpha 128 / 255, about 0.5.
void SetColour(uint32_t word, uint32_t* colour, float* alpha)
{
    *colour = word & 0xFFFFFF;
    *alpha = float(word >> 24) / 255.0f;
}

}  // namespace

// Stored 0 gives type 1 with one 4-byte value, 1 gives type 1 with four of them, and 2 gives type
// 4 with one 8-byte value. Any other number is treated as 0, so callers have to reject unknown
// types themselves, as ReadEffectInfo does.
int32_t ConvertFileEffectParamType(int32_t fileType, int32_t* valueSize, int32_t* components)
{
    int32_t type = 1, size = 4, count = 1;
    if (fileType == 1) {
        count = 4;
    } else if (fileType == 2) {
        type = 4;
        size = 8;
    }
    // The two outputs are written together or not at all; passing just one pointer leaves it
    // untouched.
    if (valueSize != nullptr && components != nullptr) {
        *valueSize = size;
        *components = count;
    }
    return type;
}

// Reads the whole block first, with new layers held in built and new elements in pending, and
// touches the room's lists only in the two loops at the end. Any failure before them goes through
// refuse. A missing room, data or block offset counts as nothing to build and returns true.
bool CLayerManager::BuildRoomLayers(CRoom* room, const uint8_t* base, uint32_t size, uint32_t offset,
                                    const char** why)
{
    if (why != nullptr) *why = nullptr;
    if (room == nullptr || base == nullptr || offset == 0) return true;
    if (!m_bInitialised) Init();
    // Done before the first pointer into the data is stored in a layer or element.
    LayerData_Register(base, size);
    BlockReader r{base, size, ChunkBudget::Current()};
    std::vector<CLayer*> built;
    // Elements wait here until the whole block has been read, then are linked in order.
    std::vector<std::pair<CLayer*, CLayerElementBase*>> pending;
    // Takes back everything built so far; the room is left as it was.
    auto refuse = [&]() {
        // The pending elements are not yet in their layers' lists, so they have to be freed
        // separately from the layers.
        for (auto& [layer, e] : pending) FreeElement(e);
        for (CLayer* layer : built) FreeLayer(layer);
        if (why != nullptr) *why = r.why;
        return false;
    };
    // From here on refuse can find the element; one that has not been linked must be given back by
    // hand. Ids follow reading order, and refuse does not rewind the counter.
    auto link = [&](CLayer* layer, CLayerElementBase* e) {
        e->m_id = m_CurrentElementID++;
        pending.emplace_back(layer, e);
    };

    uint32_t count;
    const uint8_t* offsets = r.List(offset, &count, "its layer list lies outside the file");
    if (offsets == nullptr) return refuse();
    for (uint32_t li = 0; li < count; ++li) {
        const uint32_t at = ReadU32(offsets + 4 * li);
        const uint8_t* rec = r.At(at, kLayerHeader, "a layer record lies outside the file");
        if (rec == nullptr) return refuse();
        const char* name;
        if (!r.String(ReadU32(rec), &name, "a layer's name lies outside the file")) return refuse();
        CLayer* layer = m_LayerPool.GetFromPool();
        // Recorded at once, before any further read can fail, so that refuse takes this layer back
        // too.
        built.push_back(layer);
        // Points into the game data, as do the element names, the texts and the tile cells below.
        // None of them is copied here, and a name is null when its offset is 0.
        layer->m_pName = const_cast<char*>(name);
        layer->m_id = S32(rec + 0x04);
        const int32_t type = S32(rec + 0x08);
        layer->m_depth = S32(rec + 0x0C);
        layer->m_xoffset = F32(rec + 0x10);
        layer->m_yoffset = F32(rec + 0x14);
        layer->m_hspeed = F32(rec + 0x18);
        layer->m_vspeed = F32(rec + 0x1C);
        layer->m_visible = S32(rec + 0x20) != 0;
        layer->m_effectEnabled = layer->m_effectToBeEnabled = S32(rec + 0x24) != 0;
        if (!ReadEffectInfo(r, rec, at, &layer->m_pInitialEffectInfo)) return refuse();
        // The type's data follows the parameter records: a layer at 0x1000 with 2 parameters has
        // it at 0x1000 + 0x30 + 2 * 12 = 0x1048. The count is known not to be negative, since
        // ReadEffectInfo has refused that case.
        const uint64_t dataAt = uint64_t(at) + kLayerHeader + uint64_t(S32(rec + 0x2C)) * kEffectParamRecord;

        switch (type) {
        case kLayerBackground: {
            const uint8_t* d = r.At(dataAt, kBackgroundData, "a background layer's data lies outside the file");
            if (d == nullptr) return refuse();
            CLayerBackgroundElement* e = GetNewBackgroundElement();
            e->m_pName = layer->m_pName;
            CBackTW2* b = e->m_pBackground = new CBackTW2();
            b->visible = S32(d) != 0;
            b->foreground = S32(d + 4) != 0;
            b->index = S32(d + 8);
            b->htiled = S32(d + 12) != 0;
            b->vtiled = S32(d + 16) != 0;
            b->stretch = S32(d + 20) != 0;
            SetColour(ReadU32(d + 24), &b->blend, &b->alpha);
            b->imageIndex = F32(d + 28);
            b->imageSpeed = F32(d + 32);
            b->speedType = S32(d + 36);
            // The record carries no scale, so the background starts at its natural size.
            b->xscale = b->yscale = 1.0f;
            link(layer, e);
            break;
        }
        case kLayerInstances: {
            const uint8_t* head = r.At(dataAt, 4, "an instance layer's list lies outside the file");
            if (head == nullptr) return refuse();
            const uint32_t n = ReadU32(head);
            const uint8_t* ids = r.At(dataAt + 4, uint64_t(n) * 4, "an instance layer's list lies outside the file");
            // An empty list is accepted even when no range can be had for its zero bytes, as at
            // the very end of the data.
            if (ids == nullptr && n != 0) return refuse();
            for (uint32_t i = 0; i < n; ++i) {
                CLayerInstanceElement* e = GetNewInstanceElement();
                // The element gets just the instance's id here; no instance is looked up while the
                // block is read.
                e->m_instanceID = S32(ids + 4 * i);
                link(layer, e);
            }
            break;
        }
        case kLayerAssets: {
            // Five list offsets of 4 bytes each: tiles, sprites, sequences, particles and texts.
            const uint8_t* lists = r.At(dataAt, 20, "an asset layer's lists lie outside the file");
            if (lists == nullptr) return refuse();
            struct AssetList {
                const uint8_t* offsets;
                uint32_t count;
            } al[5];
            // Has to stay in the order of the lists; a wrong size here would let the loops below
            // read past a checked record.
            static constexpr uint32_t kSizes[5] = {kTileRecord, kSpriteRecord, kSpriteRecord, kParticleRecord,
                                                   kTextRecord};
            // Every record of the five lists is checked before the first element is made, which is
            // why record() can take addresses without a check or a second charge to the budget.
            for (int k = 0; k < 5; ++k) {
                // An empty list still needs a valid offset to a count of 0, because an offset of 0
                // fails and refuses the block.
                al[k].offsets = r.List(ReadU32(lists + 4 * k), &al[k].count, "an asset list lies outside the file");
                if (al[k].offsets == nullptr) return refuse();
                for (uint32_t i = 0; i < al[k].count; ++i)
                    if (r.At(ReadU32(al[k].offsets + 4 * i), kSizes[k], "an asset record lies outside the file") ==
                        nullptr)
                        return refuse();
            }
            auto record = [&](int k, uint32_t i) { return base + ReadU32(al[k].offsets + 4 * i); };
            for (uint32_t i = 0; i < al[0].count; ++i) {
                const uint8_t* d = record(0, i);
                CLayerTileElement* e = GetNewTileElement();
                e->m_visible = true;
                e->m_x = float(S32(d));
                e->m_y = float(S32(d + 4));
                e->m_index = S32(d + 8);
                e->m_xo = S32(d + 12);
                e->m_yo = S32(d + 16);
                e->m_w = S32(d + 20);
                e->m_h = S32(d + 24);
                // The 8 bytes at +28 to +35 are not read.
                e->m_xscale = F32(d + 36);
                e->m_yscale = F32(d + 40);
                SetColour(ReadU32(d + 44), &e->m_blend, &e->m_alpha);
                link(layer, e);
            }
            for (uint32_t i = 0; i < al[1].count; ++i) {
                const uint8_t* d = record(1, i);
                CLayerSpriteElement* e = GetNewSpriteElement();
                const char* elementName;
                if (!r.String(ReadU32(d), &elementName, "a sprite element's name lies outside the file")) {
                    // Not linked yet, so refuse would not find this element; the sequence,
                    // particle and text loops do the same with their own pools.
                    m_SpriteElementPool.ReturnToPool(e);
                    return refuse();
                }
                e->m_pName = const_cast<char*>(elementName);
                e->m_spriteIndex = S32(d + 4);
                e->m_x = float(S32(d + 8));
                e->m_y = float(S32(d + 12));
                e->m_imageScaleX = F32(d + 16);
                e->m_imageScaleY = F32(d + 20);
                SetColour(ReadU32(d + 24), &e->m_imageBlend, &e->m_imageAlpha);
                e->m_imageSpeed = F32(d + 28);
                e->m_playbackspeedtype = S32(d + 32);
                // One stored value starts both: AnimateLayerElements advances m_sequencePos for a
                // sprite timed by its own sequence and m_imageIndex for the others.
                e->m_imageIndex = e->m_sequencePos = F32(d + 36);
                e->m_imageAngle = F32(d + 40);
                link(layer, e);
            }
            // The sprite record's layout again, but the speed at +28 goes to the sequence's speed
            // and the value at +36 sets its head position.
            for (uint32_t i = 0; i < al[2].count; ++i) {
                const uint8_t* d = record(2, i);
                CLayerSequenceElement* e = GetNewSequenceElement();
                const char* elementName;
                if (!r.String(ReadU32(d), &elementName, "a sequence element's name lies outside the file")) {
                    m_SequenceElementPool.ReturnToPool(e);
                    return refuse();
                }
                e->m_pName = const_cast<char*>(elementName);
                e->m_sequenceIndex = S32(d + 4);
                e->m_x = float(S32(d + 8));
                e->m_y = float(S32(d + 12));
                e->m_imageScaleX = F32(d + 16);
                e->m_imageScaleY = F32(d + 20);
                SetColour(ReadU32(d + 24), &e->m_imageBlend, &e->m_imageAlpha);
                e->m_sequenceSpeed = F32(d + 28);
                e->m_playbackspeedtype = S32(d + 32);
                e->m_headPosition = F32(d + 36);
                e->m_imageAngle = F32(d + 40);
                link(layer, e);
            }
            for (uint32_t i = 0; i < al[3].count; ++i) {
                const uint8_t* d = record(3, i);
                CLayerParticleElement* e = GetNewParticleElement();
                const char* elementName;
                if (!r.String(ReadU32(d), &elementName, "a particle element's name lies outside the file")) {
                    m_ParticleElementPool.ReturnToPool(e);
                    return refuse();
                }
                e->m_pName = const_cast<char*>(elementName);
                // Two ids come before the position here, so each later field sits 4 bytes further
                // on than in a sprite record.
                e->m_systemID = S32(d + 4);
                e->m_psIndex = S32(d + 8);
                e->m_x = float(S32(d + 12));
                e->m_y = float(S32(d + 16));
                e->m_imageScaleX = F32(d + 20);
                e->m_imageScaleY = F32(d + 24);
                SetColour(ReadU32(d + 28), &e->m_imageBlend, &e->m_imageAlpha);
                e->m_imageAngle = F32(d + 32);
                link(layer, e);
            }
            for (uint32_t i = 0; i < al[4].count; ++i) {
                const uint8_t* d = record(4, i);
                CLayerTextElement* e = GetNewTextElement();
                const char* elementName;
                const char* text;
                // Both strings are resolved before any field is set, so a single return to the
                // pool covers either failure.
                if (!r.String(ReadU32(d), &elementName, "a text element's name lies outside the file") ||
                    !r.String(ReadU32(d + 40), &text, "a text element's text lies outside the file")) {
                    m_TextElementPool.ReturnToPool(e);
                    return refuse();
                }
                e->m_pName = const_cast<char*>(elementName);
                e->m_x = float(S32(d + 4));
                e->m_y = float(S32(d + 8));
                e->m_fontIndex = S32(d + 12);
                e->m_xscale = F32(d + 16);
                e->m_yscale = F32(d + 20);
                e->m_angle = F32(d + 24);
                SetColour(ReadU32(d + 28), &e->m_blend, &e->m_alpha);
                e->m_xorigin = F32(d + 32);
                e->m_yorigin = F32(d + 36);
                e->m_pText = const_cast<char*>(text);
                // Two alignments packed in one word: 0x0201 gives m_halign 1 and m_valign 2.
                const uint32_t align = ReadU32(d + 44);
                e->m_halign = uint8_t(align & 0xFF);
                e->m_valign = uint8_t((align >> 8) & 0xFF);
                e->m_charSpacing = F32(d + 48);
                e->m_lineSpacing = F32(d + 52);
                e->m_paragraphSpacing = F32(d + 56);
                e->m_frameW = F32(d + 60);
                e->m_frameH = F32(d + 64);
                e->m_wrap = S32(d + 68) != 0;
                e->m_wrapMode = S32(d + 72);
                e->m_origin = S32(d + 76);
                link(layer, e);
            }
            break;
        }
        case kLayerTilemap: {
            const uint8_t* d = r.At(dataAt, 12, "a tilemap layer's data lies outside the file");
            if (d == nullptr) return refuse();
            const int32_t tileset = S32(d), w = S32(d + 4), h = S32(d + 8);
            // Without a tileset the layer is kept but gets no tilemap, and the size and cells are
            // not looked at.
            if (tileset < 0) break;
            if (w < 0 || h < 0) {
                r.Fail("a tilemap's size is negative");
                return refuse();
            }
            const uint64_t cellsAt = dataAt + 12;
            // The comparison with size comes first because size - cellsAt is unsigned and would
            // wrap. The cell count is taken in 64 bits, as 65536 by 65536 does not fit in 32.
            const int64_t used = cellsAt < size ? RunLengthSize(base + cellsAt, size - cellsAt, int64_t(w) * h) : -1;
            // A grid with no cells is accepted even if its data would begin at or past the end.
            if (used < 0 && int64_t(w) * h > 0) {
                r.Fail("a tilemap's cells run outside the file or past its size");
                return refuse();
            }
            CLayerTilemapElement* e = GetNewTilemapElement();
            e->m_pName = layer->m_pName;
            e->m_backgroundIndex = tileset;
            e->m_mapWidth = w;
            e->m_mapHeight = h;
            // Despite the pointer type these are still the run-length packets, not one word per
            // cell, and they need not be aligned. An empty grid has null.
            e->m_pTiles = int64_t(w) * h > 0 ? reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(base + cellsAt)) : nullptr;
            link(layer, e);
            break;
        }
        case kLayerEffect:
            // A layer of this type without an effect name has no description to mark.
            if (layer->m_pInitialEffectInfo != nullptr) layer->m_pInitialEffectInfo->m_bAffectsSingleLayerOnly = false;
            break;
        default: break;
        }
    }

    // Nothing from here on refuses the block. Elements join their layers in file order, before the
    // layers themselves enter the room's active list.
    for (auto& [layer, e] : pending) AddElementToLayer(room, layer, e, false);
    for (CLayer* layer : built) {
        InsertLayerIntoActiveList(room, layer);
        // Keeps the highest id seen: layers 3, 9 and 5 with a watermark of 4 leave it at 9.
        if (layer->m_id > m_LayerIDWatermark) m_LayerIDWatermark = layer->m_id;
    }
    return true;
}

// An empty or missing list adds no layer at all. Once the list has entries the layer is made
// first, so it exists even when every id in it is skipped.
void CLayerManager::BuildRoomSequences(CRoom* room, const QFRoomSequences* list)
{
    if (room == nullptr || list == nullptr || list->count == 0 || list->ids == nullptr) return;
    CLayer* layer = AddLayer(room, 0, "Sequence", LAYER_TYPE_ROOM);
    if (layer == nullptr) return;
    // The watermark is only ever raised here, never lowered to this layer's id.
    if (m_LayerIDWatermark < layer->m_id) SetLayerIndexWatermark(layer->m_id);
    for (uint32_t i = 0; i < list->count; ++i) {
        int32_t id;
        // Copied byte by byte because the list need not be aligned for a 32-bit read.
        std::memcpy(&id, list->ids + 4 * size_t(i), 4);
        // An id outside the table, or one whose slot holds no sequence, is passed over and the
        // rest still load: with 5 sequences present, the list 2, -1, 7 adds just number 2.
        if (id < 0 || id >= g_SequenceManager.m_numSequences || g_SequenceManager.GetSequenceFromID(id) == nullptr)
            continue;
        CLayerSequenceElement* element = GetNewSequenceElement();
        element->m_sequenceIndex = id;
        element->m_instanceIndex = -1;
        element->m_x = element->m_y = 0.0f;
        AddNewElement(room, layer, element, false);
    }
}

// Forwards to the layer manager, which does the work; the sequence manager's own state is not
// touched here.
void CSequenceManager::BuildRoomSequences(CRoom* room, QFRoomSequences* list)
{
    CLayerManager::BuildRoomSequences(room, list);
}
