// Skeleton sprites: building the skeleton data and atlas from a sprite record of the
// game data (its scrambled texts and page records), from plain texts, or from an
// ".atlas" and ".json" pair of files; the page textures; tearing down; and the table
// through which the sprites below reach them (draw/skeleton_sprite_hooks.h).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "data/load_save.h"
#include "draw/skeleton_sprite_hooks.h"
#include "draw/sprite.h"
#include "gfx/image_readers.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "skeleton_atlas.h"
#include "skeleton_bone.h"
#include "skeleton_clipping.h"
#include "skeleton_data.h"
#include "skeleton_instance.h"
#include "skeleton_json_loader.h"
#include "skeletal_hooks.h"
#include "skeleton_skin.h"
#include "skeleton_sprite_loading.h"

std::vector<OstrelPageSlot> g_OstrelPages;
int32_t g_NumOstrelTextures = 0;
int32_t g_CurrOstrelTexture = 0;
bool g_bFreeingOstrelSprite = false;
CInstance* CSkeletonSprite::ms_drawInstance = nullptr;

namespace {

// The game-data writer and the runner agree on this key seed for both texts.
constexpr uint8_t kScrambleSeed = 0x9B;

}  // namespace

int32_t OstrelPageTexture::TextureId() const
{
    if (entry == nullptr) return textureId;
    int16_t tp;
    std::memcpy(&tp, reinterpret_cast<const uint8_t*>(entry) + offsetof(QFTPageEntry, tp), 2);
    return tp;
}

// ---------------------------------------------------------------- scrambling

void CSkeletonSprite::SimpleDecode(uint8_t* text, int length)
{
    uint8_t k = kScrambleSeed;
    for (int i = 0; i < length; ++i) {
        text[i] = uint8_t(text[i] - k);
        k = uint8_t(k + k * k);
    }
}

void CSkeletonSprite::Scramble(uint8_t* text, int length)
{
    uint8_t k = kScrambleSeed;
    for (int i = 0; i < length; ++i) {
        text[i] = uint8_t(text[i] + k);
        k = uint8_t(k + k * k);
    }
}

// ---------------------------------------------------------------- building

CSkeletonSprite::CSkeletonSprite(const uint8_t* data, int jsonLength, int atlasLength, int textureSize, int textureWidth,
                                 int textureHeight)
{
    if (g_OstrelPages.empty()) g_OstrelPages.resize(1);
    g_OstrelPages[0] = {nullptr, textureWidth, textureHeight, textureSize, data + jsonLength + atlasLength};
    g_NumOstrelTextures = 1;
    g_CurrOstrelTexture = 0;
    // The texts are copied before they are restored: the game data image stays as read.
    std::string json(reinterpret_cast<const char*>(data), size_t(jsonLength));
    std::string atlas(reinterpret_cast<const char*>(data) + jsonLength, size_t(atlasLength));
    SimpleDecode(reinterpret_cast<uint8_t*>(json.data()), jsonLength);
    SimpleDecode(reinterpret_cast<uint8_t*>(atlas.data()), atlasLength);
    LoadFromText(json.c_str(), jsonLength, atlas.c_str(), atlasLength, "");
    g_NumOstrelTextures = 0;
}

CSkeletonSprite::CSkeletonSprite(const uint8_t* data, int jsonLength, int atlasLength, int pageCount, const CSprite* sprite)
{
    // No page records: the pages read their image files, as a skeleton added from files
    // does. The count is read unsigned, so one past the int range counts as none.
    if (pageCount < 0) pageCount = 0;
    const int records = pageCount;
    if (int(g_OstrelPages.size()) < pageCount) g_OstrelPages.resize(size_t(pageCount));
    const uint8_t* pages = data + jsonLength + atlasLength;
    for (int i = 0; i < pageCount; ++i) {
        OstrelPageSlot& slot = g_OstrelPages[size_t(i)];
        slot = {};
        if (sprite != nullptr && size_t(i) < sprite->i_tpe.size()) slot.entry = sprite->i_tpe[size_t(i)];
        if (i < records) {
            slot.width = int32_t(ReadU32(pages + 12 * i));
            slot.height = int32_t(ReadU32(pages + 12 * i + 4));
            slot.size = int32_t(ReadU32(pages + 12 * i + 8));
        }
    }
    g_NumOstrelTextures = pageCount;
    g_CurrOstrelTexture = 0;
    std::string json(reinterpret_cast<const char*>(data), size_t(jsonLength));
    std::string atlas(reinterpret_cast<const char*>(data) + jsonLength, size_t(atlasLength));
    SimpleDecode(reinterpret_cast<uint8_t*>(json.data()), jsonLength);
    SimpleDecode(reinterpret_cast<uint8_t*>(atlas.data()), atlasLength);
    LoadFromText(json.c_str(), jsonLength, atlas.c_str(), atlasLength, "");
    g_NumOstrelTextures = 0;
}

CSkeletonSprite::CSkeletonSprite(const char* path, int requestId)
{
    const std::string p = path != nullptr ? path : "";
    const size_t sep = p.find_last_of("/\\");
    const std::string folder = sep == std::string::npos ? "" : p.substr(0, sep + 1);
    std::string name = sep == std::string::npos ? p : p.substr(sep + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    g_NumOstrelTextures = 0;
    if (requestId < 0) LoadFromFile(name.c_str(), folder.c_str());
    else LoadFromFileAsync(name.c_str(), folder.c_str(), requestId);
}

bool CSkeletonSprite::LoadFromText(const char* json, int, const char* atlas, int atlasLength, const char* folder)
{
    spBone_setYDown(1);   // the runner's skeletons are posed in room space, y pointing down
    m_pAtlas = spAtlas_create(atlas, atlasLength, folder != nullptr ? folder : "", nullptr);
    if (m_pAtlas == nullptr) return false;
    m_pJson = spSkeletonJson_create(m_pAtlas);
    m_pSkeletonData = spSkeletonJson_readSkeletonData(m_pJson, json);
    RecordPageTextures();
    if (m_pSkeletonData == nullptr) g_pLastOstrelError = Error();
    return m_pSkeletonData != nullptr;
}

void CSkeletonSprite::RecordPageTextures()
{
    m_atlasTextures.clear();
    if (m_pAtlas == nullptr) return;
    for (spAtlasPage* page = m_pAtlas->pages; page != nullptr; page = page->next) {
        const auto* record = static_cast<const OstrelPageTexture*>(page->rendererObject);
        m_atlasTextures.push_back(record != nullptr ? record->TextureId() : -1);
    }
}

bool CSkeletonSprite::LoadFromFile(const char* name, const char* folder)
{
    const std::string base = std::string(folder) + name;
    int atlasLength = 0, jsonLength = 0;
    uint8_t* atlas = LoadSave::ReadSaveOrBundleFile((base + ".atlas").c_str(), &atlasLength);
    uint8_t* json = LoadSave::ReadSaveOrBundleFile((base + ".json").c_str(), &jsonLength);
    bool ok = false;
    if (atlas != nullptr && json != nullptr) {
        LoadFromText(reinterpret_cast<const char*>(json), jsonLength, reinterpret_cast<const char*>(atlas),
                     atlasLength, folder);
        if (m_pAtlas != nullptr && m_pAtlas->regions != nullptr)
            dbg_csol->Output("First region name: %s, x: %d, y: %d\n", m_pAtlas->regions->name, m_pAtlas->regions->x,
                             m_pAtlas->regions->y);
        if (m_pAtlas != nullptr && m_pAtlas->pages != nullptr)
            dbg_csol->Output("First page name: %s, size: %d, %d\n", m_pAtlas->pages->name, m_pAtlas->pages->width,
                             m_pAtlas->pages->height);
        if (m_pSkeletonData != nullptr)
            dbg_csol->Output("Default skin name: %s\n",
                             m_pSkeletonData->defaultSkin != nullptr ? m_pSkeletonData->defaultSkin->name : "");
        else
            dbg_csol->Output("Error: %s\n", Error());
        ok = m_pSkeletonData != nullptr;
    }
    if (atlas != nullptr) MemoryManager::Free(atlas);
    if (json != nullptr) MemoryManager::Free(json);
    return ok;
}

const char* CSkeletonSprite::Error() const
{
    return m_pJson != nullptr && m_pJson->error != nullptr ? m_pJson->error : "";
}

CSkeletonSprite::~CSkeletonSprite()
{
    if (m_pSkeletonData != nullptr) spSkeletonData_dispose(m_pSkeletonData);
    if (m_pJson != nullptr) spSkeletonJson_dispose(m_pJson);
    if (m_pClipper != nullptr) spSkeletonClipping_dispose(m_pClipper);
    g_bFreeingOstrelSprite = true;
    if (m_pAtlas != nullptr) spAtlas_dispose(m_pAtlas);
    g_bFreeingOstrelSprite = false;
}

// ---------------------------------------------------------------- pages

int32_t OstrelTextureFromInline(const OstrelPageSlot& slot, spAtlasPage* page)
{
    if (slot.data == nullptr || slot.size <= 0) return -1;
    if (slot.width > 0 && slot.height > 0 && uint64_t(slot.width) * uint64_t(slot.height) * 4 == uint64_t(slot.size)) {
        const int32_t id = GR_Texture_Create_And_Fill(slot.width, slot.height, slot.data, uint32_t(slot.size), 6,
                                                      eTextureFlags(0));
        if (id < 0) return -1;
        auto* record = new OstrelPageTexture;
        record->textureId = id;
        page->rendererObject = record;
        return id;
    }
    auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(slot.size), __FILE__, __LINE__, false));
    std::memcpy(copy, slot.data, size_t(slot.size));
    return OstrelTextureFromFile(copy, slot.size, page);
}

int32_t OstrelTextureFromFile(uint8_t* data, int length, spAtlasPage* page)
{
    // A raw image must hold the pixels its header promises, and compressed forms the
    // texture reader cannot decode are refused: the page then simply has no texture.
    switch (ImageKindOf(data, length)) {
    case eImageKind_Raw: {
        const uint64_t width = length >= 16 ? ReadU32(data + 4) : 0, height = length >= 16 ? ReadU32(data + 8) : 0;
        const uint64_t bytes = length >= 16 && ReadU32(data + 12) == 1 ? 2 : 4;
        if (width == 0 || height == 0 || 16 + width * height * bytes > uint64_t(length)) {
            MemoryManager::Free(data);
            return -1;
        }
        break;
    }
    case eImageKind_GIF:
    case eImageKind_PNG:
    case eImageKind_QOI:
    case eImageKind_JPEG: break;
    default: MemoryManager::Free(data); return -1;
    }
    // The texture keeps the encoded file and decodes it when first drawn.
    const int32_t id = GR_Texture_Create_From_File(data, uint32_t(length));
    if (id < 0) return -1;
    auto* record = new OstrelPageTexture;
    record->textureId = id;
    page->rendererObject = record;
    return id;
}

int32_t OstrelTextureFromPageFile(uint8_t* data, int length, spAtlasPage* page)
{
    struct Decoded {
        unsigned char* pixels = nullptr;              // the reader's block, or into the file
        int width = 0, height = 0;
        size_t available = 0;                         // bytes of pixels at hand
        void (*release)(void*) = nullptr;
    } image;
    const auto u24 = [data](int at) { return int(data[at]) | int(data[at + 1]) << 8 | int(data[at + 2]) << 16; };
    switch (ImageKindOf(data, length)) {
    case eImageKind_Raw:                              // raw pixels after a 16-byte header
        if (length >= 16) image = {data + 16, int(ReadU32(data + 4)), int(ReadU32(data + 8)), size_t(length) - 16, nullptr};
        break;
    case eImageKind_ASTC:                             // sizes in the header, pixels read from the start
        if (length >= 13) image = {data, u24(7), u24(10), size_t(length), nullptr};
        break;
    case eImageKind_GIF:
        image.pixels = ReadGIFFile(data, length, &image.width, &image.height, false, false);
        image.release = FreeGIFFile;
        break;
    case eImageKind_PNG:
        FreePNGFile();                                // the reader hands back its last image until freed
        image.pixels = ReadPNGFile(data, length, &image.width, &image.height, false);
        image.release = [](void*) { FreePNGFile(); };
        break;
    case eImageKind_QOI:
        image.pixels = ReadQOIFFile(data, length, &image.width, &image.height);
        image.release = FreeQOIFFile;
        break;
    case eImageKind_JPEG:
        image.pixels = ReadJPEGFile(data, length, &image.width, &image.height);
        image.release = FreeJPEGFile;
        break;
    default: break;
    }
    if (image.release != nullptr && image.pixels != nullptr && image.width > 0 && image.height > 0)
        image.available = size_t(image.width) * size_t(image.height) * 4;
    const auto allowed = [](int64_t w, int64_t h) {
        return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= g_MaxImagePixels;
    };
    int32_t id = -1;
    if (image.pixels != nullptr && allowed(image.width, image.height) &&
        (page->width <= 0 || page->height <= 0 || allowed(page->width, page->height))) {
        // The texture has the size the atlas declares, filled from the image's pixels in
        // order. An atlas without a size takes the image's; where the image holds fewer
        // bytes than that size needs, the rest stays clear instead of being read past it.
        const int width = page->width > 0 && page->height > 0 ? page->width : image.width;
        const int height = page->width > 0 && page->height > 0 ? page->height : image.height;
        const size_t bytes = size_t(width) * size_t(height) * 4;
        std::vector<uint8_t> fill(bytes, 0);
        std::memcpy(fill.data(), image.pixels, std::min(bytes, image.available));
        id = GR_Texture_Create_And_Fill(width, height, fill.data(), uint32_t(bytes), 6, eTextureFlags(0));
        if (id >= 0) {
            auto* record = new OstrelPageTexture;
            record->textureId = id;
            page->rendererObject = record;
            page->width = image.width;
            page->height = image.height;
        }
    }
    if (image.release != nullptr && image.pixels != nullptr) image.release(image.pixels);
    MemoryManager::Free(data);
    return id;
}

int CSkeletonSprite::GetNumAtlasTextures() const { return int(m_atlasTextures.size()); }

int32_t CSkeletonSprite::GetAtlasTextureID(int index) const
{
    if (m_atlasTextures.empty()) return -1;
    if (index <= 0 || index >= int(m_atlasTextures.size())) index = 0;
    return m_atlasTextures[size_t(index)];
}

// ---------------------------------------------------------------- the sprites' table

namespace {

CSkeletonSprite* FromChunk(const uint8_t* block, int32_t version, const CSprite* sprite)
{
    const auto u32 = [block](size_t at) {
        uint32_t v;
        std::memcpy(&v, block + at, 4);
        return int(v);
    };
    if (version == 0 || version == 1)
        return new CSkeletonSprite(block + 28, u32(8), u32(12), u32(16), u32(20), u32(24));
    if (version == 2 || version == 3) return new CSkeletonSprite(block + 20, u32(8), u32(12), u32(16), sprite);
    return nullptr;
}

bool Bounds(const CSkeletonSprite* skeleton, tagQFRECT* box)
{
    if (!skeleton->GetSkeletonSpriteBounds(box)) return false;
    // With y up the extents are turned over, so the negated bottom is the new top: each
    // negated in its place, the box had its top below its bottom and met nothing.
    if (!spBone_isYDown()) {
        const float top = box->top;
        box->top = -box->bottom;
        box->bottom = -top;
    }
    return true;
}

void DrawPosed(CSkeletonSprite* skeleton, CInstance* instance, float frame, float x, float y, float xscale,
               float yscale, float angle, uint32_t colour, float alpha, CSprite* sprite)
{
    if (instance == nullptr) {
        skeleton->Draw(frame, x, y, xscale, yscale, angle, colour, alpha, sprite);
        return;
    }
    CSkeletonSprite::ms_drawInstance = instance;
    skeleton->Draw(frame, x, y, xscale, yscale, angle, colour, alpha, sprite);
    CSkeletonSprite::ms_drawInstance = nullptr;
}

// Filled as the program starts, so that every program linking the skeletons has the
// sprites load, measure and draw them.
const bool g_spriteHooksFilled =
    (g_SkeletonSpriteHooks = SkeletonSpriteHooks{
         FromChunk,
         [](const char* path, int32_t requestId) { return new CSkeletonSprite(path, requestId); },
         [](CSkeletonSprite* skeleton) { delete skeleton; },
         [](const CSkeletonSprite* skeleton) { return skeleton->HasData(); },
         [](const CSkeletonSprite* skeleton) { return skeleton->Error(); },
         [](const CSkeletonSprite* skeleton, int* width, int* height) {
             return skeleton->GetSkeletonSpriteSize(width, height);
         },
         Bounds,
         [](CSkeletonSprite* skeleton, int32_t requestId) { return skeleton->FixupTexturesFromAsyncRequest(requestId); },
         DrawPosed,
         Skeleton_InstallMemoryHooks,
         [](CSkeletonSprite* skeleton, CSprite* sprite) { return CSkeletonInstance(skeleton).FrameCount(sprite, 0); },
     },
     true);

}  // namespace
