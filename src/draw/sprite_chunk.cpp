// The sprite record of the game data: plain and extended layouts, bitmap frame lists
// with their masks, and the SWF, vector, skeleton, sequence and nine-slice blocks,
// which are checked and kept for their builders. The record is outside input: every
// offset and count is checked against the data before the sprite takes anything.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/game_chunk.h"
#include "draw/skeleton_sprite_hooks.h"
#include "draw/sprite.h"
#include "gfx/texture_page.h"

namespace {

// Bounded little-endian reads of [base, base + size); the first failure keeps its reason.
class RecordReader {
public:
    RecordReader(const uint8_t* base, size_t size, char* error, size_t errorSize)
        : m_base(base), m_size(size), m_error(error), m_errorSize(errorSize)
    {
    }

    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (m_failed) return false;
        m_failed = true;
        if (m_error != nullptr && m_errorSize > 0) {
            va_list args;
            va_start(args, format);
            std::vsnprintf(m_error, m_errorSize, format, args);
            va_end(args);
        }
        return false;
    }
    bool Has(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }
    bool Need(uint64_t offset, uint64_t length, const char* what)
    {
        if (Has(offset, length)) return true;
        return Fail("%s at %" PRIu64 " (%" PRIu64 " bytes) runs past the end of the data", what, offset, length);
    }
    uint32_t U32(uint64_t offset) const
    {
        uint32_t v;
        std::memcpy(&v, m_base + offset, 4);
        return v;
    }
    int32_t S32(uint64_t offset) const { return int32_t(U32(offset)); }
    const uint8_t* At(uint64_t offset) const { return m_base + offset; }
    size_t Size() const { return m_size; }
    bool Failed() const { return m_failed; }

    // A count word and that many entry offsets at `at`; each offset 0 or a whole page
    // entry inside the data. Moves `at` past the list.
    bool EntryList(uint64_t& at, std::vector<QFTPageEntry*>* entries)
    {
        if (!Need(at, 4, "the entry count")) return false;
        const uint32_t count = U32(at);
        at += 4;
        if (!Need(at, uint64_t(count) * 4, "the entry list")) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t e = U32(at + 4 * uint64_t(i));
            if (e != 0 && !Has(e, sizeof(QFTPageEntry)))
                return Fail("page entry %u at %u lies outside the data", i, e);
            if (entries != nullptr)
                entries->push_back(e == 0 ? nullptr : reinterpret_cast<QFTPageEntry*>(const_cast<uint8_t*>(At(e))));
        }
        at += uint64_t(count) * 4;
        return true;
    }

private:
    const uint8_t* m_base;
    size_t m_size;
    char* m_error;
    size_t m_errorSize;
    bool m_failed = false;
};

// Bytes of one mask laid out for a box; 0 when the box is empty or reversed.
uint64_t MaskBytes(const tagQFRECT& box)
{
    if (!(box.right >= box.left) || !(box.bottom >= box.top)) return 0;
    const uint64_t w = uint64_t(int64_t(box.right) - int64_t(box.left) + 1);
    const uint64_t h = uint64_t(int64_t(box.bottom) - int64_t(box.top) + 1);
    return (w + 7) / 8 * h;
}

// The skeleton block after the atlas entries: its header, texts and textures.
bool CheckSkeletonBlock(RecordReader& r, uint64_t at, int32_t* version)
{
    if (!r.Need(at, 16, "the skeleton header")) return false;
    *version = r.S32(at);
    const uint64_t json = r.U32(at + 8), atlas = r.U32(at + 12);
    at += 16;
    if (*version == 0 || *version == 1) {
        if (!r.Need(at, 12, "the skeleton texture header")) return false;
        const uint64_t texture = r.U32(at);
        return r.Need(at + 12, json + atlas + texture, "the skeleton texts and texture");
    }
    if (*version == 2 || *version == 3) {
        if (!r.Need(at, 4, "the skeleton page count")) return false;
        const uint64_t pages = r.U32(at);
        at += 4;
        if (!r.Need(at, json + atlas, "the skeleton texts")) return false;
        at += json + atlas;
        if (!r.Need(at, pages * 12, "the skeleton pages")) return false;
        uint64_t bytes = 0;
        for (uint64_t p = 0; p < pages; ++p) bytes += r.U32(at + 12 * p + 8);
        return r.Need(at + pages * 12, bytes, "the skeleton page data");
    }
    return true;   // later versions build no skeleton
}

}  // namespace

bool (*g_SpriteSequenceLoad)(CSprite* sprite, const uint8_t* record, const uint8_t* base) = nullptr;

bool CSprite::LoadFromChunk(const uint8_t* base, size_t size, uint32_t offset, char* error, size_t errorSize,
                            int32_t index)
{
    RecordReader r(base, size, error, errorSize);
    const uint64_t rec = offset;
    if (!r.Need(rec, 60, "the sprite record")) return false;
    const uint32_t nameAt = r.U32(rec);
    if (nameAt != 0 && (!r.Has(nameAt, 1) || std::memchr(r.At(nameAt), 0, r.Size() - nameAt) == nullptr))
        return r.Fail("the name at %u lies outside the data", nameAt);
    const int32_t width = r.S32(rec + 4), height = r.S32(rec + 8);
    if (width < 0 || height < 0) return r.Fail("size %d x %d is negative", width, height);
    const tagQFRECT box = {float(r.S32(rec + 12)), float(r.S32(rec + 24)), float(r.S32(rec + 16)),
                           float(r.S32(rec + 20))};
    const int32_t word56 = r.S32(rec + 56);
    // Clear below empties i_name and the list names the sprite only after this returns,
    // so the console lines that name it take the record's own text.
    const char* name = nameAt != 0 ? reinterpret_cast<const char*>(r.At(nameAt)) : "";

    // Everything is checked before the sprite changes.
    int32_t version = 0, kind = SPRITE_KIND_BITMAP, keptVersion = 0;
    uint32_t sequenceAt = 0, nineAt = 0;
    uint64_t at = rec + 60;
    if (word56 == -1) {
        if (!r.Need(rec + 60, 16, "the extended header")) return false;
        version = r.S32(rec + 60);
        kind = r.S32(rec + 64);
        at = rec + 76;
        if (version >= 2) {
            if (!r.Need(at, 4, "the sequence offset")) return false;
            sequenceAt = r.U32(at);
            at += 4;
            if (sequenceAt != 0 && !r.Need(uint64_t(sequenceAt), 8, "the sequence")) return false;
        }
        if (version >= 3) {
            if (!r.Need(at, 4, "the nine-slice offset")) return false;
            nineAt = r.U32(at);
            at += 4;
            // Tile modes are kept as given: drawing leaves a slice of a mode it does not know empty.
            if (nineAt != 0 && !r.Need(nineAt, 40, "the nine-slice record")) return false;
        }
    } else if (word56 < 0) {
        return r.Fail("frame count %d is negative", word56);
    } else if (word56 != 0) {
        at = rec + 56;   // the count word itself starts the frame list
    }

    std::vector<QFTPageEntry*> entries;
    uint32_t maskCount = 0;
    uint64_t maskBytes = 0;
    const uint8_t* maskData = nullptr;
    const uint8_t* keptData = nullptr;
    size_t keptSize = 0;                          // bytes from the kept block to the end of the data
    if (kind == SPRITE_KIND_BITMAP) {
        if (!r.EntryList(at, &entries)) return false;
        if (entries.size() > uint64_t(INT32_MAX)) return r.Fail("too many frames");
        if (!r.Need(at, 4, "the mask count")) return false;
        maskCount = r.U32(at);
        at += 4;
        if (maskCount > 0) {
            maskBytes = MaskBytes(box);
            if (maskBytes == 0) return r.Fail("masks given for an empty bounding box");
            if (maskBytes > r.Size() || maskCount > r.Size() / maskBytes)
                return r.Fail("%u masks of %" PRIu64 " bytes run past the end of the data", maskCount, maskBytes);
            if (!r.Need(at, uint64_t(maskCount) * maskBytes, "the masks")) return false;
            maskData = r.At(at);
        }
    } else if (kind == SPRITE_KIND_SWF || kind == SPRITE_KIND_VECTOR) {
        if (!r.Need(at, 4, "the shape version")) return false;
        keptVersion = r.S32(at);
        at += 4;
        if (keptVersion >= (kind == SPRITE_KIND_SWF ? 8 : 1) && !r.EntryList(at, &entries)) return false;
        keptData = r.At(at);
        keptSize = size_t(r.Size() - at);
    } else if (kind == SPRITE_KIND_SKELETON) {
        if (!r.EntryList(at, &entries)) return false;
        if (!CheckSkeletonBlock(r, at, &keptVersion)) return false;
        keptData = r.At(at);
    }

    Clear();
    i_width = width;
    i_height = height;
    i_bbox = box;
    i_transparent = r.U32(rec + 28) != 0;
    i_smooth = r.U32(rec + 32) != 0;
    i_preload = r.U32(rec + 36) != 0;
    i_bboxmode = r.S32(rec + 40);
    i_colkind = r.S32(rec + 44);
    i_xorig = r.S32(rec + 48);
    i_yorig = r.S32(rec + 52);
    i_fromdata = true;
    i_kind = kind;
    i_tpe = std::move(entries);
    if (word56 == -1) {
        std::memcpy(&i_playbackspeed, r.At(rec + 68), 4);
        i_playbackspeedtype = r.S32(rec + 72);
    }
    switch (kind) {
    case SPRITE_KIND_BITMAP:
        i_numb = int32_t(i_tpe.size());
        i_numdatamasks = int32_t(std::min<uint32_t>(maskCount, INT32_MAX));
        if (maskCount > 0) {
            i_sepmasks = maskCount == uint32_t(i_numb);
            i_maskdata = maskData;
            i_datamasksize = size_t(maskBytes);
            i_databbox = box;
        }
        ComputeCullRadius();
        break;
    case SPRITE_KIND_SKELETON:
        i_numb = INT32_MAX;
        [[fallthrough]];
    case SPRITE_KIND_SWF:
    case SPRITE_KIND_VECTOR:
        i_kept.data = keptData;
        i_kept.version = keptVersion;
        if (kind == SPRITE_KIND_VECTOR) {
            // A damaged block leaves the sprite without shapes: it draws nothing.
            std::string why;
            if (!BuildVectorData(keptData, keptSize, i_xorig, i_yorig, keptVersion, &why))
                dbg_csol->Output("Sprite %s: vector data refused, %s\n", name, why.c_str());
        } else if (kind == SPRITE_KIND_SWF) {
            std::string why;
            if (!BuildSWFData(keptData, keptSize, i_xorig, i_yorig, &why))
                dbg_csol->Output("Sprite %s: SWF data refused, %s\n", name, why.c_str());
        } else {
            BuildSkeletonData(keptData, keptVersion, name);
        }
        break;
    default:
        break;
    }
    if (sequenceAt != 0) {
        i_kept.sequence = r.At(uint64_t(sequenceAt) + 4);
        // Built here, not later: its tracks number ahead of those of the chunks that
        // follow, whose links name tracks by those numbers.
        if (g_SpriteSequenceLoad != nullptr && !g_SpriteSequenceLoad(this, i_kept.sequence, base))
            GameData_Error("chunk \"SPRT\": the sequence of sprite %d is damaged", index);
    }
    if (nineAt != 0) {
        CNineSliceData* n = new CNineSliceData;
        n->left = r.S32(nineAt);
        n->top = r.S32(uint64_t(nineAt) + 4);
        n->right = r.S32(uint64_t(nineAt) + 8);
        n->bottom = r.S32(uint64_t(nineAt) + 12);
        n->enabled = r.S32(uint64_t(nineAt) + 16) != 0;
        for (int i = 0; i < 5; ++i) n->tilemode[i] = r.S32(uint64_t(nineAt) + 20 + 4 * uint64_t(i));
        Set_NineSliceData(n);
    }
    return true;
}

// The block was checked by CheckSkeletonBlock: its texts and page records lie inside the data.
void CSprite::BuildSkeletonData(const uint8_t* block, int32_t version, const char* name)
{
    CSkeletonSprite* skeleton = SkeletonSpriteFromChunk(block, version, this);
    if (skeleton == nullptr) return;
    if (!SkeletonSpriteHasData(skeleton)) {
        static char report[1024];
        std::snprintf(report, sizeof report, "Ostrel Error Detected: %s - %s\n", name, SkeletonSpriteError(skeleton));
        g_pLastOstrelError = report;
        const std::string bangs(77, '!');
        dbg_csol->Output("%s\n%s\n%s%s\n%s\n", bangs.c_str(), bangs.c_str(), report, bangs.c_str(), bangs.c_str());
    }
    i_skeleton = skeleton;
    i_ownskeleton = true;
}
