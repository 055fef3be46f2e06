// Sprites built from images at run time: files, "data:" texts and image data in memory
// cut into frames, frames from platform bitmaps (surfaces), frames and alpha taken from
// other sprites, and the finishing of a background load. Relies on the image readers,
// CBitmap32, the texture table and the texture load manager.
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "data/base64.h"
#include "data/load_save.h"
#include "draw/skeleton_sprite_hooks.h"
#include "draw/sprite.h"
#include "gfx/bitmap32.h"
#include "gfx/graphics_texture.h"
#include "gfx/image_readers.h"
#include "gfx/pixel_readback.h"
#include "gfx/platform_bitmap.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "script/code_error.h"

namespace {

// A frame converted from a platform bitmap as the loaders and surfaces ask.
CBitmap32* ConvertFrame(IBitmap* bitmap, bool removeBack, bool smooth, bool keepAlpha)
{
    return keepAlpha ? new CBitmap32(bitmap, removeBack, smooth, 0) : new CBitmap32(bitmap, removeBack, smooth);
}

// The frame's pixels: the sprite's own bitmap copied, or read back from its texture.
CBitmap32* CopyOfFrame(const CSprite* sprite, int frame)
{
    if (size_t(frame) < sprite->i_bitmaps.size() && sprite->i_bitmaps[size_t(frame)] != nullptr)
        return new CBitmap32(sprite->i_bitmaps[size_t(frame)]);
    return sprite->GenerateBitmapDataForFrame(frame);
}

bool HasEveryFrameBitmap(const CSprite* sprite)
{
    if (sprite->i_bitmaps.size() != size_t(std::max(sprite->i_numb, 0))) return false;
    return std::all_of(sprite->i_bitmaps.begin(), sprite->i_bitmaps.end(), [](CBitmap32* b) { return b != nullptr; });
}

// Entries on the game data's pages are not the sprite's to change.
bool OwnsEntries(const CSprite* sprite) { return sprite->i_tpe.empty() || sprite->i_localtpe; }

void ExpandBox(tagQFRECT& box, const tagQFRECT& other)
{
    box.left = std::min(box.left, other.left);
    box.top = std::min(box.top, other.top);
    box.right = std::max(box.right, other.right);
    box.bottom = std::max(box.bottom, other.bottom);
}

}  // namespace

// ---------------------------------------------------------------- helpers

void CSprite::ClearKeepingName()
{
    const char* name = i_name;
    const int32_t index = i_index;
    Clear();
    i_name = name;
    i_index = index;
}

void CSprite::DropEntries()
{
    if (i_localtpe)
        for (QFTPageEntry* e : i_tpe) GR_Texture_DeletePageEntry(e);
    i_tpe.clear();
    i_localtpe = false;
    i_numlocaltpe = 0;
}

void CSprite::TakeSkeleton(CSkeletonSprite* skeleton, int width, int height)
{
    ClearKeepingName();
    i_kind = SPRITE_KIND_SKELETON;
    i_numb = INT32_MAX;
    i_skeleton = skeleton;
    i_ownskeleton = true;
    i_width = width;
    i_height = height;
    i_bboxmode = BBOX_FULL;
    i_colkind = COLKIND_BOX;
    ComputeBoundingBox();
}

// ---------------------------------------------------------------- files and data

bool CSprite::LoadFromFile(const char* path, int frames, bool precise, bool removeBack, bool smooth, bool,
                           int xorig, int yorig, bool keepAlpha)
{
    if (path == nullptr) return false;
    const size_t pathLength = std::strlen(path);
    if (pathLength > 4 && strcasecmp(path + pathLength - 5, ".json") == 0) {
        // A skeleton: its ".atlas" and ".json" files beside each other.
        CSkeletonSprite* skeleton = SkeletonSpriteFromFile(path, -1);
        int width = 0, height = 0;
        if (SkeletonSpriteHasData(skeleton) && SkeletonSpriteSize(skeleton, &width, &height)) {
            TakeSkeleton(skeleton, width, height);
            return true;
        }
        SkeletonSpriteDestroy(skeleton);
    }
    uint8_t* bytes = nullptr;
    int length = 0;
    if (std::strncmp(path, "data:", 5) == 0) {
        const char* comma = std::strchr(path, ',');
        if (comma == nullptr) return false;
        const int room = base64_decoded_length(comma + 1);
        if (room <= 0) return false;
        bytes = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(room) + 1, __FILE__, __LINE__, true));
        length = int(base64_decode(comma + 1, (unsigned long)room, reinterpret_cast<char*>(bytes), false));
    } else {
        bytes = LoadSave::ReadSaveOrBundleFile(path, &length);
    }
    const bool ok = bytes != nullptr &&
                    LoadFromBuffer(bytes, length, frames, precise, removeBack, smooth, xorig, yorig, keepAlpha);
    MemoryManager::Free(bytes);
    return ok;
}

bool CSprite::LoadFromBuffer(const uint8_t* data, int length, int frames, bool precise, bool removeBack, bool smooth,
                             int xorig, int yorig, bool keepAlpha)
{
    switch (ImageKindOf(data, length)) {
    case eImageKind_GIF: return LoadFromGIFData(data, length, frames, precise, removeBack, smooth, xorig, yorig, keepAlpha);
    case eImageKind_PNG: return LoadFromPNGData(data, length, frames, precise, removeBack, smooth, xorig, yorig, keepAlpha);
    case eImageKind_JPEG:
        return LoadFromJPEGData(data, length, frames, precise, removeBack, smooth, xorig, yorig, keepAlpha);
    case eImageKind_DDS: return LoadFromDDSData(data, length, 0, precise, removeBack, smooth, xorig, yorig, keepAlpha);
    case eImageKind_ASTC: return LoadFromASTCData(data, length, 0, precise, removeBack, smooth, xorig, yorig, keepAlpha);
    default: return false;
    }
}

bool CSprite::LoadFromDDSData(const uint8_t* data, int length, int, bool precise, bool, bool, int xorig, int yorig, bool)
{
    return LoadFromCompressedTexture(data, length, eImageKind_DDS, precise, xorig, yorig);
}

bool CSprite::LoadFromASTCData(const uint8_t* data, int length, int, bool precise, bool, bool, int xorig, int yorig,
                               bool)
{
    return LoadFromCompressedTexture(data, length, eImageKind_ASTC, precise, xorig, yorig);
}

bool CSprite::LoadFromCompressedTexture(const uint8_t* data, int length, int kind, bool precise, int xorig, int yorig)
{
    ImageSourceInfo info;
    // A header too short or naming no size is refused: its size bytes would be read
    // past the data, and the sprite would report a load that made no frame.
    if (data == nullptr || !ReadImageSourceInfo(data, length, &info) || info.kind != kind || info.width <= 0 ||
        info.height <= 0 || info.width > 0x7FFF || info.height > 0x7FFF)
        return false;
    if (kind == eImageKind_DDS) {
        // The header may promise more than the file holds: the reader checks the levels.
        int w = 0, h = 0;
        unsigned char* levels = ReadDDSFile(data, length, &w, &h);
        if (levels == nullptr) return false;
        FreeDDSFile(levels);
        // Block-compressed: 16 bytes per 4 x 4 block of the first level after the header
        // (128 bytes, 148 with its extension).
        const uint64_t header = info.format == 16 ? 148 : 128;
        const uint64_t first = uint64_t((info.width + 3) / 4) * uint64_t((info.height + 3) / 4) * 16;
        if (uint64_t(length) < header + first) return false;
    }
    // The texture owns its source, as a page's texture does.
    auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(length), __FILE__, __LINE__, false));
    std::memcpy(copy, data, size_t(length));
    const int32_t texture = GR_Texture_Create_From_File(copy, uint32_t(length));
    if (texture < 0) {
        MemoryManager::Free(copy);
        return false;
    }
    const int32_t index = i_index;
    const char* name = i_name;
    Clear();
    i_index = index;
    i_name = name;
    const int16_t w = int16_t(info.width), h = int16_t(info.height);
    i_numb = 1;
    i_width = w;
    i_height = h;
    i_textures = {texture};
    i_tpe = {GR_Texture_NewPageEntry({0, 0, w, h, 0, 0, w, h, w, h, int16_t(texture)})};
    i_localtpe = true;
    i_numlocaltpe = 1;
    i_bboxmode = BBOX_AUTOMATIC;
    i_preload = true;
    i_colkind = precise ? COLKIND_PRECISE : COLKIND_BOX;
    i_xorig = xorig;
    i_yorig = yorig;
    i_bbox = {0.0f, 0.0f, float(w - 1), float(h - 1)};
    ComputeCullRadius();
    // No mask is made: the compressed blocks are no pixels the CPU can read, and a mask
    // with none of them set would let a precise sprite collide with nothing. Without a
    // mask the whole box collides.
    GR_Texture_Preload(texture);
    return true;
}

bool CSprite::LoadFromPNGData(const uint8_t* data, int length, int frames, bool precise, bool removeBack, bool smooth,
                              int xorig, int yorig, bool keepAlpha)
{
    int w = 0, h = 0;
    // The reader keeps its last image until freed: free first so this one is decoded.
    FreePNGFile();
    const auto* pixels = reinterpret_cast<const uint32_t*>(ReadPNGFile(data, length, &w, &h, false));
    const bool ok = pixels != nullptr &&
                    LoadFromData(pixels, w, h, frames, precise, removeBack, smooth, xorig, yorig, keepAlpha);
    FreePNGFile();
    return ok;
}

bool CSprite::LoadFromJPEGData(const uint8_t* data, int length, int frames, bool precise, bool removeBack,
                               bool smooth, int xorig, int yorig, bool keepAlpha)
{
    int w = 0, h = 0;
    unsigned char* pixels = ReadJPEGFile(data, length, &w, &h);
    const bool ok = pixels != nullptr && LoadFromData(reinterpret_cast<const uint32_t*>(pixels), w, h, frames,
                                                      precise, removeBack, smooth, xorig, yorig, keepAlpha);
    FreeJPEGFile(pixels);
    return ok;
}

bool CSprite::LoadFromGIFData(const uint8_t* data, int length, int frames, bool precise, bool removeBack, bool smooth,
                              int xorig, int yorig, bool keepAlpha)
{
    int w = 0, h = 0;
    unsigned char* pixels = ReadGIFFile(data, length, &w, &h, false, false);
    const bool ok = pixels != nullptr && LoadFromData(reinterpret_cast<const uint32_t*>(pixels), w, h, frames,
                                                      precise, removeBack, smooth, xorig, yorig, keepAlpha);
    FreeGIFFile(pixels);
    return ok;
}

bool CSprite::LoadFromData(const uint32_t* pixels, int width, int height, int frames, bool precise, bool removeBack,
                           bool smooth, int xorig, int yorig, bool keepAlpha)
{
    // An image narrower than its frame count is still cut: its frames have no width.
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    IBitmapLoader* loader = IBitmapLoader::Create(pixels, width, height);
    const bool ok = loader->Animated() ? LoadFromAnimation(loader, removeBack, smooth)
                                       : LoadStrip(loader, removeBack, smooth, frames, keepAlpha);
    delete loader;
    if (!ok) return false;
    i_bboxmode = BBOX_AUTOMATIC;
    i_preload = true;
    i_colkind = precise ? COLKIND_PRECISE : COLKIND_BOX;
    i_xorig = xorig;
    i_yorig = yorig;
    InitTexture(false, false);
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
    return true;
}

// Installs the frames (all valid) as the sprite's, dropping what it held.
void CSprite::TakeFrames(std::vector<CBitmap32*>& frames, bool removeBack, bool smooth)
{
    ClearKeepingName();
    i_transparent = removeBack;
    i_smooth = smooth;
    i_bitmaps.swap(frames);
    i_numb = int32_t(i_bitmaps.size());
    i_width = i_bitmaps[0]->width;
    i_height = i_bitmaps[0]->height;
}

// The frames are made before the sprite drops anything, so a strip that cannot be cut
// leaves the sprite as it was.
bool CSprite::LoadStrip(IBitmapLoader* loader, bool removeBack, bool smooth, int frames, bool keepAlpha)
{
    IBitmap* image = loader->GetFrameCount() > 0 ? loader->Create(0) : nullptr;
    if (image == nullptr) {
        dbg_csol->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return false;
    }
    frames = std::max(frames, 1);
    const int frameWidth = image->GetWidth() / frames, height = image->GetHeight();
    CBitmap32* whole = keepAlpha ? new CBitmap32(image, false, false, true) : new CBitmap32(image, removeBack, smooth);
    delete image;
    std::vector<CBitmap32*> cut;
    for (int i = 0; whole->valid && i < frames; ++i) {
        cut.push_back(new CBitmap32(whole, i * frameWidth, 0, frameWidth, height));
        if (!cut.back()->valid) break;
    }
    delete whole;
    const bool ok = cut.size() == size_t(frames) && cut.back()->valid;
    if (ok) TakeFrames(cut, removeBack, smooth);
    for (CBitmap32* b : cut) delete b;
    return ok;
}

bool CSprite::LoadFromAnimation(IBitmapLoader* loader, bool removeBack, bool smooth)
{
    std::vector<CBitmap32*> frames;
    const int count = loader->GetFrameCount();
    for (int i = 0; i < count; ++i) {
        IBitmap* image = loader->Create(i);
        frames.push_back(new CBitmap32(image, removeBack, smooth));
        delete image;
        if (!frames.back()->valid) break;
    }
    const bool ok = count > 0 && frames.size() == size_t(count) && frames.back()->valid;
    if (ok) {
        // Frames of another size than the first are made to fit it.
        for (CBitmap32* b : frames) b->Stretch(frames[0]->width, frames[0]->height);
        TakeFrames(frames, removeBack, smooth);
    }
    for (CBitmap32* b : frames) delete b;
    return ok;
}

// ---------------------------------------------------------------- background loads

namespace {

void SpriteAddAsyncLoadFunc(uint8_t* data, int length, void* requestId)
{
    SpriteLoadRequestDataFunc(int32_t(reinterpret_cast<intptr_t>(requestId)), data, length, 200);
}

}  // namespace

bool CSprite::LoadFromFileAsync(const char* name, int frames, int xorig, int yorig, bool prefetch, bool fromBundle)
{
    if (g_pTexLoadMan == nullptr || name == nullptr) return false;
    SSpriteLoadRequest* r = g_pTexLoadMan->AddSpriteLoadRequest(i_index, name, frames, xorig, yorig, prefetch);
    if (r == nullptr) return false;
    const size_t nameLength = std::strlen(name);
    if (nameLength > 4 && strcasecmp(name + nameLength - 5, ".json") == 0) {
        // A skeleton reads its texts and pages into the request; the sprite takes it at the end.
        TextureLoadManager::LockHelper lock(g_pTexLoadMan);
        r->skeleton = SkeletonSpriteFromFile(name, r->id);
        return true;
    }
    // Once the request is registered the load has started: a file that cannot be read
    // is reported through the request, not by this answer.
    void* id = reinterpret_cast<void*>(intptr_t(r->id));
    if (fromBundle) {
        LoadSave::ReadBundleFileAsync(name, SpriteAddAsyncLoadFunc, id);
    } else {
        int length = 0;
        uint8_t* data = LoadSave::ReadSaveFile(name, &length);
        SpriteAddAsyncLoadFunc(data, length, id);
    }
    return true;
}

bool CSprite::SetupFromRequest(SSpriteLoadRequest* r)
{
    if (CSkeletonSprite* skeleton = r->skeleton) {
        int width = 0, height = 0;
        if (!SkeletonSpriteFixupTextures(skeleton, r->id) || !SkeletonSpriteHasData(skeleton) ||
            !SkeletonSpriteSize(skeleton, &width, &height))
            return false;
        r->skeleton = nullptr;
        TakeSkeleton(skeleton, width, height);
        MarkInstancesAsDirty(i_index);
        return true;
    }
    // A request that counted no frames (a negative count) still holds the one frame of
    // the whole width its decoder cut: a sprite of no frames and no width would hold and
    // draw that frame while it answered that it has none.
    const int32_t frames = std::max(r->imageCount, 1);
    const int32_t width = r->width.load(), height = r->height.load();
    if (r->entries.load() == nullptr || r->frameCount != frames || r->data.load() == nullptr)
        return false;
    ClearKeepingName();
    i_transparent = false;
    i_smooth = false;
    i_numb = frames;
    i_width = width / frames;
    i_height = height;
    i_bboxmode = BBOX_AUTOMATIC;
    i_preload = true;
    i_colkind = COLKIND_BOX;
    i_xorig = r->xOrigin;
    i_yorig = r->yOrigin;
    // The texture takes the encoded bytes and decodes them when first used.
    uint8_t* data = r->data.exchange(nullptr);
    const int32_t texture = GR_Texture_Create_From_File(data, uint32_t(r->dataLength.load()));
    i_textures.assign(1, texture);
    if (uint8_t* pixels = r->pixels.exchange(nullptr)) {
        if (RTexture* e = GR_Texture_Get_NoLoad(texture); e != nullptr && e->pTexture != nullptr)
            Graphics::PrefetchTextureWithData(e->pTexture, reinterpret_cast<const char*>(pixels), width, height);
        MemoryManager::Free(pixels);
    }
    DropEntries();
    QFTPageEntry** entries = r->entries.exchange(nullptr);
    for (int32_t i = 0; i < frames; ++i) {
        entries[i]->tp = int16_t(texture);
        i_tpe.push_back(entries[i]);
    }
    MemoryManager::Free(entries);
    i_localtpe = true;
    i_numlocaltpe = frames;
    ComputeCullRadius();
    i_bbox = {r->left.load(), r->top.load(), r->right.load(), r->bottom.load()};
    MarkInstancesAsDirty(i_index);
    return true;
}

// ---------------------------------------------------------------- platform bitmaps

void CSprite::CreateFromBitmap(IBitmap* bitmap, bool precise, bool removeBack, bool smooth, bool preload, int xorig,
                               int yorig, bool keepAlpha)
{
    ClearKeepingName();
    i_numb = 1;
    i_width = bitmap != nullptr ? bitmap->GetWidth() : 1;
    i_height = bitmap != nullptr ? bitmap->GetHeight() : 1;
    i_bboxmode = BBOX_AUTOMATIC;
    i_transparent = removeBack;
    i_smooth = smooth;
    i_preload = preload;
    i_xorig = xorig;
    i_yorig = yorig;
    i_colkind = precise ? COLKIND_PRECISE : COLKIND_BOX;
    i_bitmaps.push_back(ConvertFrame(bitmap, removeBack, smooth, keepAlpha));
    InitTexture(false, false);
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
}

void CSprite::AddFromBitmap(IBitmap* bitmap, bool removeBack, bool smooth, bool keepAlpha)
{
    if (i_numb > 0 && (!HasEveryFrameBitmap(this) || !OwnsEntries(this))) return;
    CBitmap32* frame = ConvertFrame(bitmap, removeBack, smooth, keepAlpha);
    if (!frame->valid) {
        delete frame;
        return;
    }
    if (i_numb <= 0) {
        i_numb = 0;
        i_width = frame->width;
        i_height = frame->height;
    }
    DropEntries();
    frame->Stretch(i_width, i_height);
    i_bitmaps.push_back(frame);
    ++i_numb;
    AppendTexture(false);
    InitLocalTPE();
    // The first frame of a sprite that had none takes its box whole: widening the empty
    // sprite's 0, 0, 0, 0 would put pixel 0, 0 in the box whatever the frame shows.
    if (i_bboxmode == BBOX_AUTOMATIC && i_numb > 1) UpdateAutomaticBoundingBoxForNewFrame();
    else ComputeBoundingBox();
    CreateMask();
}

void CSprite::AppendTexture(bool raw)
{
    if (!OwnsEntries(this) || i_numb <= 0 || i_bitmaps.size() < size_t(i_numb)) return;
    i_textures.resize(size_t(i_numb), -1);
    CBitmap32* b = i_bitmaps[size_t(i_numb) - 1];
    int32_t& id = i_textures[size_t(i_numb) - 1];
    if (raw)
        id = GR_Texture_Create_And_Fill(i_width, i_height, reinterpret_cast<const uint8_t*>(b->pixels),
                                        uint32_t(i_width) * uint32_t(i_height) * 4, 6, eTextureFlags(0x80));
    else
        id = GR_Texture_Create_Direct(b);
    if (i_preload && id >= 0) GR_Texture_Preload(id);
}

IBitmap* CSprite::GetBitmap32(int frame) const
{
    if (frame < 0 || frame >= i_numb || i_kind != SPRITE_KIND_BITMAP || size_t(frame) >= i_bitmaps.size() ||
        i_bitmaps[size_t(frame)] == nullptr)
        return nullptr;
    return i_bitmaps[size_t(frame)]->CreateBitmap32();
}

// ---------------------------------------------------------------- other sprites

void CSprite::AddFromSprite(const CSprite* other)
{
    if (other == nullptr) return;
    if (i_numb <= 0) {
        i_numb = 0;
        i_width = other->i_width;
        i_height = other->i_height;
    }
    if (i_fromdata)
        return QFError("sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically");
    if (i_numb == 0 || HasEveryFrameBitmap(this)) {
        // Every frame of the other is had before any is added, so a failed read-back
        // leaves this sprite as it was, and a sprite merged into itself appends copies of
        // the frames it had.
        std::vector<CBitmap32*> added;
        for (int f = 0; f < other->i_numb; ++f) {
            CBitmap32* b = CopyOfFrame(other, f);
            if (b == nullptr || !b->valid) {
                delete b;
                for (CBitmap32* a : added) delete a;
                dbg_csol->Output("sprite_merge() - the frames of sprite %d could not be read\n", other->i_index);
                return;
            }
            b->Stretch(i_width, i_height);
            added.push_back(b);
        }
        i_bitmaps.insert(i_bitmaps.end(), added.begin(), added.end());
        i_numb += int32_t(added.size());
        DropEntries();
        InitTexture(false, false);
        InitLocalTPE();
        ComputeBoundingBox();
    } else if (!AddFramesByTexture(other)) {
        return;
    }
    CreateMask();
}

// The other's frames as texture copies with entries scaled to this sprite's size, for
// a sprite that has textures and entries but no frame bitmaps.
bool CSprite::AddFramesByTexture(const CSprite* other)
{
    if (!OwnsEntries(this)) return false;
    const float sx = float(i_width) / float(std::max(other->i_width, 1));
    const float sy = float(i_height) / float(std::max(other->i_height, 1));
    std::vector<QFTPageEntry*> entries;
    std::vector<int32_t> textures;
    if (other->i_localtpe && other->i_numlocaltpe > 0) {
        // Copies of the other's textures, each read back; -1 where that cannot be done.
        for (int32_t id : other->i_textures) textures.push_back(CopyTexture(id));
        for (const QFTPageEntry* source : other->i_tpe) {
            QFTPageEntry* e = CopyEntry(source, other->i_textures, textures);
            e->xOffset = int16_t(float(e->xOffset) * sx);
            e->yOffset = int16_t(float(e->yOffset) * sy);
            e->cropWidth = int16_t(float(e->cropWidth) * sx);
            e->cropHeight = int16_t(float(e->cropHeight) * sy);
            entries.push_back(e);
        }
    } else {
        // Frames on the game data's pages: read back whole, one texture each.
        for (int f = 0; f < other->i_numb; ++f) {
            CBitmap32* b = CopyOfFrame(other, f);
            if (b == nullptr || !b->valid) {
                delete b;
                for (QFTPageEntry* e : entries) GR_Texture_DeletePageEntry(e);
                for (int32_t id : textures) GR_Texture_Free(id);
                dbg_csol->Output("sprite_merge() - the frames of sprite %d could not be read\n", other->i_index);
                return false;
            }
            b->Stretch(i_width, i_height);
            const int32_t id = GR_Texture_Create_Direct(b);
            delete b;
            const auto w = int16_t(i_width), h = int16_t(i_height);
            textures.push_back(id);
            entries.push_back(GR_Texture_NewPageEntry({0, 0, w, h, 0, 0, w, h, w, h, int16_t(id)}));
        }
    }
    i_textures.insert(i_textures.end(), textures.begin(), textures.end());
    i_tpe.insert(i_tpe.end(), entries.begin(), entries.end());
    i_localtpe = true;
    i_numlocaltpe = int32_t(i_tpe.size());
    i_numb += other->i_numb;
    ExpandBox(i_bbox, {other->i_bbox.left * sx, other->i_bbox.top * sy, other->i_bbox.right * sx,
                       other->i_bbox.bottom * sy});
    return true;
}

void CSprite::SetAlphaFromSprite(const CSprite* other)
{
    if (other == nullptr || other->i_numb <= 0) return;
    if (!OwnsEntries(this))
        return QFError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    if (!OwnsEntries(other))
        return QFError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    // A sprite loaded in the background holds its frames only in its texture.
    if (!HasEveryFrameBitmap(this) && !GenerateBitmapData()) {
        FreeBitmapData();
        return;
    }
    for (int i = 0; i < i_numb; ++i) {
        CBitmap32* source = CopyOfFrame(other, i % other->i_numb);
        i_bitmaps[size_t(i)]->SetAlphaFromBitmap(source);
        delete source;
    }
    InitTexture(false, false);
    InitLocalTPE();
}
