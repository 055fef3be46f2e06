// The sprite asset: construction, clearing and copying, frame textures and their
// page entries, the cull radius and nine-slice settings. Relies on the texture table
// for run-time textures and on CBitmap32 for frame copies.
#include "draw/sprite.h"

#include <cmath>
#include <cstring>

#include "core/hook_missing.h"
#include "core/memory_manager.h"
#include "draw/skeleton_sprite_hooks.h"
#include "draw/vector_data.h"
#include "gfx/bitmap32.h"
#include "gfx/pixel_readback.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

// ---------------------------------------------------------------- life

CSprite::CSprite() { Clear(); }

CSprite::~CSprite() { Clear(); }

// Runs from the constructor and destructor and at the start of Assign. It reads the ownership
// flags and pointers before it resets them, so they need valid values even before the
// constructor's body starts.
void CSprite::Clear()
{
    // A skeleton that is not owned is only forgotten; destroying it is left to its owner.
    if (i_ownskeleton && i_skeleton != nullptr) SkeletonSpriteDestroy(i_skeleton);
    i_skeleton = nullptr;
    i_ownskeleton = false;
    // Must be tested before i_localtpe is reset. Entries that are not local belong to the game
    // data's pages and may also sit in other sprites' lists, since Assign copies those pointers as
    // they are.
    if (i_localtpe)
        for (QFTPageEntry* e : i_tpe) GR_Texture_DeletePageEntry(e);
    i_tpe.clear();
    i_localtpe = false;
    i_numlocaltpe = 0;
    for (CBitmap32* b : i_bitmaps) delete b;
    i_bitmaps.clear();
    FreeSequence();
    Set_NineSliceData(nullptr);                   // deleted with collection off, else left to the collector
    // Has to come before the list is cleared, as the ids in it are the only handles this sprite
    // has on its textures.
    FreeTexture();
    i_textures.clear();
    i_numb = 0;
    i_bbox = {0.0f, 0.0f, 0.0f, 0.0f};
    i_width = i_height = 1;
    i_transparent = true;
    i_smooth = false;
    i_preload = true;
    i_texformat = 0;
    i_bboxmode = BBOX_AUTOMATIC;
    i_colkind = COLKIND_PRECISE;
    i_xorig = i_yorig = 0;
    i_cullradius = 0;
    FreeMask();
    i_maskdata = nullptr;
    i_numdatamasks = 0;
    i_datamasksize = 0;
    i_kept = {};
    ClearVectorData();
    ClearSWFData();
    i_name = nullptr;
    i_index = 0;
    i_kind = SPRITE_KIND_BITMAP;
}

// Null until something registers a release function. That matters only once a sprite holding a
// sequence is cleared; sprites without one never reach the check.
void (*g_SpriteSequenceRelease)(CSequence* sequence) = nullptr;

void CSprite::FreeSequence()
{
    CSequence* sequence = i_sequence;
    if (sequence == nullptr) return;
    // The field is emptied before the callback runs, so a callback that comes back to this sprite
    // finds nothing left to release.
    i_sequence = nullptr;
    if (g_SpriteSequenceRelease == nullptr) HookMissing("g_SpriteSequenceRelease", "release", "the sequence layer");
    g_SpriteSequenceRelease(sequence);
}

// ---------------------------------------------------------------- textures

void CSprite::FreeTexture()
{
    // Freed slots become -1 and the list keeps its length, so a repeated call frees nothing twice.
    for (int32_t& id : i_textures)
        if (id >= 0) {
            GR_Texture_Free(id);
            id = -1;
        }
}

// Rebuilds the textures from i_bitmaps. With raw set, the pixel bytes are uploaded in i_texformat;
// otherwise the bitmap itself is handed to the texture table, and extra has no effect.
void CSprite::InitTexture(bool raw, bool extra)
{
    FreeTexture();
    // Frames on the game data's pages need no textures of their own.
    if (!i_tpe.empty() && !i_localtpe) return;
    // One slot per frame, -1 where no texture gets made: i_numb 3 with two bitmaps gives two ids
    // and then -1. A negative i_numb counts as 0.
    i_textures.assign(size_t(std::max(i_numb, 0)), -1);
    for (size_t i = 0; i < i_textures.size() && i < i_bitmaps.size(); ++i) {
        CBitmap32* b = i_bitmaps[i];
        if (b == nullptr) continue;
        if (raw) {
            const uint32_t flags = 0x80u | (extra ? 0x100u : 0u);
            i_textures[i] = GR_Texture_Create_And_Fill(b->width, b->height, reinterpret_cast<uint8_t*>(b->pixels),
                                                       uint32_t(b->length), i_texformat, eTextureFlags(flags));
        } else {
            i_textures[i] = GR_Texture_Create_Direct(b);
        }
        if (i_preload && i_textures[i] >= 0) GR_Texture_Preload(i_textures[i]);
    }
}

// Gives each bitmap a page entry covering its whole texture. The entry's tp is taken from
// i_textures, so InitTexture must have run first. A null bitmap still gets an entry, 0 by 0, which
// keeps entry indices equal to frame indices.
void CSprite::InitLocalTPE()
{
    if (!i_tpe.empty() && !i_localtpe) return;
    if (i_localtpe)
        for (QFTPageEntry* e : i_tpe) GR_Texture_DeletePageEntry(e);
    i_tpe.clear();
    for (size_t i = 0; i < i_bitmaps.size(); ++i) {
        const CBitmap32* b = i_bitmaps[i];
        const int16_t w = int16_t(b != nullptr ? b->width : 0), h = int16_t(b != nullptr ? b->height : 0);
        const int16_t tp = int16_t(i < i_textures.size() ? i_textures[i] : -1);
        i_tpe.push_back(GR_Texture_NewPageEntry({0, 0, w, h, 0, 0, w, h, w, h, tp}));
    }
    i_localtpe = true;
    i_numlocaltpe = int32_t(i_tpe.size());
}

// The index of a frame wrapped into the frame count.
static int WrapFrame(int frame, int count)
{
    // The remainder takes the sign of frame, so negatives need the count added: with 4 frames, -1
    // becomes 3 and 9 becomes 1. A count of 0 would divide by zero, so callers rule it out first.
    int f = frame % count;
    return f < 0 ? f + count : f;
}

QFTPageEntry* CSprite::PageEntry(int frame) const
{
    if (i_numb <= 0 || i_tpe.empty()) return nullptr;
    const size_t f = size_t(WrapFrame(frame, i_numb));
    return f < i_tpe.size() ? i_tpe[f] : nullptr;
}

// The result has two forms: the address of a page entry when the sprite has entries, else a
// texture table id. -1 means neither.
int64_t CSprite::GetTexture(int frame) const
{
    if (i_kind == SPRITE_KIND_SWF || i_kind == SPRITE_KIND_VECTOR || i_numb <= 0) return -1;
    const size_t f = size_t(WrapFrame(frame, i_numb));
    // A skeleton sprite counts 2147483647 frames over its few atlas entries: a frame past
    // the list has no entry rather than one read past the array.
    if (!i_tpe.empty()) return f < i_tpe.size() ? int64_t(reinterpret_cast<intptr_t>(i_tpe[f])) : -1;
    return f < i_textures.size() ? i_textures[f] : -1;
}

void CSprite::GetBoundingBoxImg(tagQFRECT* rect, int frame) const
{
    *rect = {0.0f, 0.0f, 0.0f, 0.0f};
    // Unlike PageEntry and GetTexture, a frame out of range is not wrapped but leaves the
    // rectangle all zero.
    if (frame < 0 || frame >= i_numb) return;
    // Shape and timeline-frame bounds are kept as min x, max x, min y, max y.
    if (i_kind == SPRITE_KIND_VECTOR) {
        if (i_vectorshapes.empty() || size_t(frame) >= i_vectorframes.size()) return;
        // Frames name their shape by index, so several frames can show the same one.
        const int32_t shape = i_vectorframes[size_t(frame)];
        if (shape < 0 || size_t(shape) >= i_vectorshapes.size()) return;
        const Vector_Shape& v = i_vectorshapes[size_t(shape)];
        *rect = {v.minX, v.minY, v.maxX, v.maxY};
        return;
    }
    if (i_kind == SPRITE_KIND_SWF) {
        if (i_swf == nullptr || size_t(frame) >= i_swf->frames.size()) return;
        // Stored bounds of 2, 10, 3, 20 come out as the rectangle 2, 3, 10, 20.
        const float* b = i_swf->frames[size_t(frame)].bounds;
        *rect = {b[0], b[2], b[1], b[3]};
        return;
    }
    if (!i_tpe.empty()) {
        // Below i_numb is not inside the list for a skeleton sprite (2147483647 frames).
        const QFTPageEntry* e = size_t(frame) < i_tpe.size() ? i_tpe[size_t(frame)] : nullptr;
        if (e == nullptr) return;
        QFTPageEntry p;
        std::memcpy(&p, e, sizeof p);
        *rect = {float(p.xOffset), float(p.yOffset), float(p.xOffset + p.w), float(p.yOffset + p.h)};
    } else if (size_t(frame) < i_bitmaps.size() && i_bitmaps[size_t(frame)] != nullptr) {
        i_bitmaps[size_t(frame)]->BoundingBox(rect);
    }
}

// ---------------------------------------------------------------- settings

void CSprite::ComputeCullRadius()
{
    // Differences and squares in 32-bit integers (wrapping), the squares taken as
    // unsigned into single precision.
    const uint32_t dxs[2] = {uint32_t(i_xorig), uint32_t(i_width) - uint32_t(i_xorig)};
    const uint32_t dys[2] = {uint32_t(i_yorig), uint32_t(i_height) - uint32_t(i_yorig)};
    int32_t radius = 0;
    // Takes the distance from the origin to the farthest of the four corners, rounded up. A 64 by
    // 48 sprite with origin 32, 24 gives sqrt(1024 + 576) = 40; with origin 0, 0 it gives 80.
    for (uint32_t dx : dxs)
        for (uint32_t dy : dys) {
            // An origin outside the sprite makes a difference wrap, yet its square is still right:
            // -3 is held as 4294967293, whose square wraps to 9.
            const float sx = float(dx * dx), sy = float(dy * dy);
            const float r = std::ceil(std::sqrt(sx + sy));
            radius = std::max(radius, r < 2147483647.0f ? int32_t(r) : INT32_MAX);
        }
    i_cullradius = radius;
}

// Duplicates a texture by reading its pixels back and uploading them again in the same format.
// Returns -1 for a negative id, a borrowed texture, one with no pTexture, or a failed read.
int32_t CSprite::CopyTexture(int32_t id)
{
    RTexture* e = id >= 0 ? GR_Texture_Get(id) : nullptr;
    if (e == nullptr || e->borrowed || e->pTexture == nullptr) return -1;
    const int w = e->width, h = e->height;
    unsigned char* pixels = Graphics::Texture_GrabRect(e->pTexture, 0, 0, w, h);
    if (pixels == nullptr) return -1;
    const int format = e->pTexture->format;
    const int32_t copy = GR_Texture_Create_And_Fill(w, h, pixels, uint32_t(w * h * TextureFormatBytes(format)), format,
                                                    eTextureFlags_None);
    MemoryManager::Free(pixels);
    return copy;
}

// Copies an entry and points it at the copied texture in the same list position: with source ids
// 7, 9 and copies 12, 15, a tp of 9 becomes 15. An id not in the list leaves tp at -1.
QFTPageEntry* CSprite::CopyEntry(const QFTPageEntry* source, const std::vector<int32_t>& sourceTextures,
                                 const std::vector<int32_t>& copies)
{
    QFTPageEntry value;
    std::memcpy(&value, source, sizeof value);
    QFTPageEntry* copy = GR_Texture_NewPageEntry(value);
    copy->tp = -1;
    for (size_t i = 0; i < sourceTextures.size() && i < copies.size(); ++i)
        if (sourceTextures[i] == source->tp) {
            copy->tp = int16_t(copies[i]);
            break;
        }
    return copy;
}

void CSprite::Assign(const CSprite* source)
{
    // Onto itself the copy would read the frames its own Clear has just dropped.
    if (source == nullptr || source == this || source->i_kind != SPRITE_KIND_BITMAP) return;
    // Reached only after the source is accepted, so a refused source leaves this sprite as it was.
    Clear();
    i_width = source->i_width;
    i_height = source->i_height;
    i_bbox = source->i_bbox;
    i_transparent = source->i_transparent;
    i_smooth = source->i_smooth;
    i_preload = source->i_preload;
    i_bboxmode = source->i_bboxmode;
    i_colkind = source->i_colkind;
    i_xorig = source->i_xorig;
    i_yorig = source->i_yorig;
    i_numb = source->i_numb;
    i_cullradius = source->i_cullradius;
    // With no bitmaps to rebuild from, the pixels exist only in the textures. These are copied
    // first because CopyEntry looks up the new ids in i_textures.
    if (source->i_localtpe && source->i_bitmaps.empty()) {
        for (int32_t id : source->i_textures) i_textures.push_back(CopyTexture(id));
        for (const QFTPageEntry* e : source->i_tpe) i_tpe.push_back(CopyEntry(e, source->i_textures, i_textures));
        i_localtpe = true;
        i_numlocaltpe = int32_t(i_tpe.size());
    } else {
        // The entries are shared, not copied. i_localtpe stays false from Clear, which keeps this
        // sprite from deleting them later. They must be in place before InitTexture, which then
        // makes no textures.
        if (!source->i_tpe.empty() && !source->i_localtpe) i_tpe = source->i_tpe;
        for (CBitmap32* b : source->i_bitmaps) i_bitmaps.push_back(b != nullptr ? new CBitmap32(b) : nullptr);
        InitTexture(false, false);
        if (source->i_tpe.empty() || source->i_localtpe) InitLocalTPE();
    }
    CreateMask();
    // The nine-slice settings are duplicated, so the two sprites do not share one object.
    if (source->i_nineslice != nullptr) Set_NineSliceData(source->i_nineslice->Copy());
}

// ---------------------------------------------------------------- vector anti-aliasing


bool g_SWF_AA = false, g_SVG_AA = false;
float g_SWF_AA_extrascale = 1.0f, g_SVG_AA_extrascale = 1.0f;
// Does nothing: each sprite releases what it holds through Clear in its destructor.
void FINALIZE_Sprite_Class() {}
