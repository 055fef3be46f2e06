// Texture records and the texture table without a GL context: slots and their reuse,
// sizes from image headers, the CPU-side pixels, the re-creation rule of the mip
// setting, the size queries, the alpha-mask textures, and the stop when a record freed
// is missing from the list of all textures.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/console.h"
#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "draw/draw_state.h"
#include "draw/texture_draw.h"
#include "gfx/bitmap32.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_texture.h"
#include "gfx/image_readers.h"
#include "gfx/pixel_readback.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "support/output_capture.h"
#include "support/suite_paths.h"

namespace {

std::vector<uint8_t> ReadImage(const std::string& name)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/images/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A raw image: "RAW ", width, height, kind, then pixels.
std::vector<uint8_t> RawImage(uint32_t w, uint32_t h, uint32_t kind)
{
    std::vector<uint8_t> bytes(16 + size_t(w) * h * (kind == 1 ? 2 : 4), 0x7F);
    std::memcpy(bytes.data(), "RAW ", 4);
    for (int i = 0; i < 3; ++i) {
        const uint32_t v = i == 0 ? w : i == 1 ? h : kind;
        std::memcpy(&bytes[4 + 4 * i], &v, 4);
    }
    return bytes;
}

// A copy in a block of the memory manager, which a record frees with itself.
uint8_t* OwnedCopy(const std::vector<uint8_t>& bytes)
{
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(bytes.size(), __FILE__, __LINE__, false));
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

class TextureTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_GraphicsInitialised = false;
        GR_Texture_Init();
        g_TextureTableServices = {};
    }
    void TearDown() override
    {
        GR_Texture_Free_All();
        g_TextureTableServices = {};
    }
};

TEST_F(TextureTable, FreedRunTimeSlotsAreReusedAndTheTableGrowsByOne)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(GR_Texture_Create_Empty(4, 4, false, false, 6));
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    GR_Texture_Free(3);
    EXPECT_EQ(GR_Texture_Get_NoLoad(3), nullptr);
    EXPECT_EQ(GR_Texture_Create_Empty(2, 2, false, false, 6), 3);
    EXPECT_EQ(GR_Texture_Count(), 5);
    EXPECT_EQ(GR_Texture_Create_Empty(2, 2, false, false, 6), 5);
    EXPECT_EQ(GR_Texture_Count(), 6);

    // A page of the game data keeps its slot when freed, and is loaded again on use.
    RTexture* page = GR_Texture_Get_NoLoad(1);
    page->dataIndex = 0;
    GR_Texture_Free(1);
    EXPECT_EQ(GR_Texture_Get_NoLoad(1), page);
    EXPECT_EQ(page->pTexture, nullptr);
    EXPECT_EQ(GR_Texture_Create_Empty(2, 2, false, false, 6), 6);
}

// A record missing from the list of all textures is an internal error: the assertion
// handler stops the program with its text, so the list is never written through.
TEST_F(TextureTable, FreeingARecordMissingFromTheListStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Texture* lost = Graphics::CreateTexture(4, 4, 1, eTextureFlags_None, eTextureFormat_RGBA8);
    Texture* kept = Graphics::CreateTexture(4, 4, 1, eTextureFlags_None, eTextureFormat_RGBA8);
    Texture** link = &Texture::ms_pFirst;
    while (*link != lost) link = &(*link)->next;
    *link = lost->next;
    EXPECT_DEATH(
        {
            // The debug console writes to the standard output; the test reads the error stream.
            SetConsoleOutputHook(nullptr);
            g_fInhibitDefaultOutput = false;
            fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            Graphics::FreeTexture(lost);
        },
        "Assertion failed: \\(pCurr != NULL\\) && \"Should have found the texture in this list\" "
        "\\(Files/Graphics_API/Texture:338\\)");
    lost->next = Texture::ms_pFirst;
    Texture::ms_pFirst = lost;
    Graphics::FreeTexture(lost);
    Graphics::FreeTexture(kept);
}

TEST_F(TextureTable, EncodedImagesTakeTheirSizeFromTheHeader)
{
    const std::vector<uint8_t> png = ReadImage("png_rgba.png");
    ASSERT_FALSE(png.empty());
    std::vector<uint8_t> qoiBackwards = RawImage(3, 2, 0);
    std::memcpy(qoiBackwards.data(), "qoif", 4);  // the format's usual magic is not ours
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int width, height, format;
    } cases[] = {
        {"PNG", png, 0, 0, 6},                    // size checked against the reader below
        {"RAW RGBA", RawImage(5, 3, 0), 5, 3, 6},
        {"RAW 4-bit", RawImage(4, 2, 1), 4, 2, 11},
        {"qoif is unknown", qoiBackwards, 0, 0, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* bytes = static_cast<uint8_t*>(MemoryManager::Alloc(c.bytes.size(), __FILE__, __LINE__, false));
        std::memcpy(bytes, c.bytes.data(), c.bytes.size());
        const int32_t id = GR_Texture_Create_From_File(bytes, uint32_t(c.bytes.size()));
        const RTexture* e = GR_Texture_Get_NoLoad(id);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->pTexture, nullptr);
        int w = c.width, h = c.height;
        if (std::string(c.name) == "PNG") {
            ASSERT_TRUE(ReadPNGFileHeader(bytes, int(c.bytes.size()), &w, &h));
        }
        EXPECT_EQ(e->width, w);
        EXPECT_EQ(e->height, h);
        EXPECT_EQ(e->pTexture->format, c.format);
        EXPECT_EQ(e->pTexture->id, id);
        EXPECT_FLOAT_EQ(e->texelW, w != 0 ? 1.0f / float(w) : 1.0f);
        EXPECT_EQ(e->pTexture->glTexture, -1);    // made on first bind, not now
        EXPECT_EQ(e->pTexture->flags & kTextureResident, 0u);
    }
}

// A PNG whose header cannot be read is reported by the texture's own header read.
TEST_F(TextureTable, ADamagedPngHeaderIsReportedByTheTexturesHeaderRead)
{
    std::vector<uint8_t> png = ReadImage("png_rgba.png");
    ASSERT_GT(png.size(), 33u);
    png.resize(20);                               // the signature, then the header cut short
    auto* bytes = static_cast<uint8_t*>(MemoryManager::Alloc(png.size(), __FILE__, __LINE__, false));
    std::memcpy(bytes, png.data(), png.size());
    OutputCapture output;
    const int32_t id = GR_Texture_Create_From_File(bytes, uint32_t(png.size()));
    EXPECT_NE(output.Text().find("getTextureInfo :: a PNG error occured\n"), std::string::npos) << output.Text();
    EXPECT_EQ(output.Text().find("ReadPNG ::"), std::string::npos) << output.Text();
    const RTexture* e = GR_Texture_Get_NoLoad(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->width, 0);
}

TEST_F(TextureTable, NewPixelsAreClearedAndPartialCopiesZeroTheRest)
{
    // The blocks come from the allocator dirty; a texture must not show old memory.
    for (int round = 0; round < 4; ++round) {
        void* dirty = MemoryManager::Alloc(16 * 16 * 4, __FILE__, __LINE__, false);
        std::memset(dirty, 0xAB, 16 * 16 * 4);
        MemoryManager::Free(dirty);
        Texture* t = Graphics::CreateTexture(16, 16, 1, eTextureFlags_None, eTextureFormat_RGBA8);
        ASSERT_NE(t->pixels, nullptr);
        for (int i = 0; i < 16 * 16 * 4; ++i) ASSERT_EQ(t->pixels[i], 0) << i;
        Graphics::FreeTexture(t);
    }

    Texture* t = Graphics::CreateTexture(16, 16, 1, eTextureFlags_None, eTextureFormat_RGBA8);
    std::memset(t->pixels, 0x55, 16 * 16 * 4);
    std::vector<uint8_t> block(10 * 10 * 4, 0xFF);
    ASSERT_TRUE(Graphics::CopySurface(t, 0, 10, 10, block.data(), int(block.size()), eTextureFormat_RGBA8));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(t->pixels[(y * 16 + x) * 4], x < 10 && y < 10 ? 0xFF : 0x00) << x << "," << y;

    // Sizes that would copy a negative count or read through a null block are refused as
    // a buffer too short for them, and the record keeps its pixels.
    const struct {
        const char* name;
        int width, height, length, format;
        bool nullPixels;
        const char* message;
    } refusals[] = {
        {"another format", 10, 10, 400, 11, false, "does not match format"},
        {"a short buffer", 10, 10, 399, 6, false, "does not have enough data"},
        {"a negative width", -10, 10, 400, 6, false, "does not have enough data"},
        {"a negative height", 10, -10, 400, 6, false, "does not have enough data"},
        {"both sides negative", -10, -10, 400, 6, false, "does not have enough data"},
        {"no source pixels", 10, 10, 400, 6, true, "does not have enough data"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        OutputCapture capture;
        EXPECT_FALSE(Graphics::CopySurface(t, 0, r.width, r.height, r.nullPixels ? nullptr : block.data(), r.length,
                                           eTextureFormat(r.format)));
        EXPECT_NE(capture.Text().find(r.message), std::string::npos) << capture.Text();
        EXPECT_EQ(t->pixels[0], 0xFF);
        EXPECT_EQ(t->pixels[(15 * 16 + 15) * 4], 0x00);
    }
    Graphics::FreeTexture(t);

    // Records without CPU-side pixels have nowhere to copy to: the copy fails.
    const std::vector<uint8_t> raw = RawImage(10, 10, 0);
    Texture* fromFile = Graphics::CreateTextureFromFile(OwnedCopy(raw), unsigned(raw.size()), nullptr,
                                                        eTextureFormat_RGBA8, true);
    Texture* unstored = Graphics::CreateTexture(10, 10, 1, eTextureFlags_NoStorage, eTextureFormat_RGBA8);
    for (Texture* bare : {fromFile, unstored}) {
        ASSERT_EQ(bare->pixels, nullptr);
        EXPECT_FALSE(Graphics::CopySurface(bare, 0, 10, 10, block.data(), int(block.size()), eTextureFormat_RGBA8));
        Graphics::FreeTexture(bare);
    }

    Texture* empty = Graphics::CreateTexture(0, 8, 1, eTextureFlags_None, eTextureFormat_RGBA8);
    EXPECT_EQ(empty->pixels, nullptr);
    EXPECT_EQ(empty->glTexture, 0);
    EXPECT_EQ(empty->stencilRenderbuffer, -1);
    EXPECT_EQ(Texture::ms_pFirst, empty);
    Graphics::FreeTexture(empty);
}

// Readers of a texture's main-memory pixels walk them by the record's size, so what is
// handed out holds exactly that many pixels or is nothing.
TEST_F(TextureTable, CpuSidePixelsHoldTheRecordsSizeOrAreNone)
{
    const std::vector<uint8_t> png = ReadImage("png_rgba.png");
    ASSERT_FALSE(png.empty());
    Texture* t = Graphics::CreateTextureFromFile(OwnedCopy(png), unsigned(png.size()), nullptr, eTextureFormat_RGBA8,
                                                 true);
    ASSERT_EQ(t->width, 13);
    ASSERT_EQ(t->height, 7);
    bool isPng, isQoi, isGif, isJpeg;
    unsigned char* pixels = _GetCPUSideTextureData(t, isPng, isQoi, isGif, isJpeg);
    ASSERT_NE(pixels, nullptr);
    EXPECT_TRUE(isPng);
    EXPECT_FALSE(isQoi || isGif || isJpeg);
    // Pillow's decode of the same file (tests/data/images/images_expected.inc).
    EXPECT_EQ(uint32_t(crc32(0, pixels, 13 * 7 * 4)), 0x9B4E5391u);
    FreePNGFile();

    // An upload at another texture scale leaves the record at the scaled size; the
    // full-size decode no longer fits it.
    for (const auto& size : {std::pair{6, 3}, std::pair{26, 14}, std::pair{13, 6}}) {
        t->width = size.first;
        t->height = size.second;
        pixels = _GetCPUSideTextureData(t, isPng, isQoi, isGif, isJpeg);
        EXPECT_EQ(pixels, nullptr) << size.first << "x" << size.second;
        EXPECT_FALSE(isPng || isQoi || isGif || isJpeg);
    }
    Graphics::FreeTexture(t);

    // The header read already refuses a RAW file short of its pixels; a record whose
    // bytes end early all the same (its size set another way) hands out nothing.
    const struct {
        const char* name;
        uint32_t kind, cut;
        bool pixels;
    } raws[] = {
        {"RGBA pixels", 0, 0, true},
        {"4-bit pixels", 1, 0, false},
        {"RGBA pixels short of a byte", 0, 1, false},
    };
    for (const auto& r : raws) {
        SCOPED_TRACE(r.name);
        const std::vector<uint8_t> bytes = RawImage(4, 4, r.kind);
        Texture* raw = Graphics::CreateTextureFromFile(OwnedCopy(bytes), unsigned(bytes.size()), nullptr,
                                                       eTextureFormat_RGBA8, true);
        ASSERT_EQ(raw->width, 4);
        raw->sourceLength -= r.cut;
        pixels = _GetCPUSideTextureData(raw, isPng, isQoi, isGif, isJpeg);
        EXPECT_EQ(pixels, r.pixels ? raw->source + 16 : nullptr);
        EXPECT_FALSE(isPng || isQoi || isGif || isJpeg);
        Graphics::FreeTexture(raw);
    }
}

TEST_F(TextureTable, MipSettingDecidesWhenATextureIsMadeAgain)
{
    const uint32_t gen = kTextureMipsGenerated, can = kTextureCanMip, wants = kTextureWantsMips, own = kTextureOwnMips;
    const struct {
        const char* name;
        int glTexture;
        uint32_t flags;
        int mip;
        bool recreate;
    } cases[] = {
        {"no GL texture", -1, 0, -1, true},
        {"no decision", 5, gen, -1, false},
        {"off drops generated mips", 5, can | gen, 0, true},
        {"off without mips", 5, can, 0, false},
        {"on adds missing mips", 5, can, 1, true},
        {"on cannot mip other pixels", 5, 0, 1, false},
        {"on with mips", 5, can | gen, 1, false},
        {"marked page without mips", 5, can | wants, 2, true},
        {"marked page with mips", 5, can | wants | gen, 2, false},
        {"unmarked page with mips", 5, can | gen, 2, true},
        {"unmarked page with its own mips", 5, can | gen | own, 2, false},
        {"unmarked page without mips", 5, can, 2, false},
    };
    for (const auto& c : cases) {
        Texture t;
        t.glTexture = c.glTexture;
        t.flags = c.flags;
        EXPECT_EQ(TextureNeedsCreate(&t, c.mip), c.recreate) << c.name;
    }
}

TEST_F(TextureTable, SizeQueriesTakeIdsAndPageEntryAddresses)
{
    const int32_t id = GR_Texture_Create_Empty(16, 8, false, false, 6);
    RTexture* e = GR_Texture_Get_NoLoad(id);
    e->width = 12;                                 // an image smaller than its texture
    e->height = 6;
    // A page list of one entry, as the game data holds it: count, offset, entry.
    alignas(4) uint8_t data[8 + sizeof(QFTPageEntry)] = {1, 0, 0, 0, 8, 0, 0, 0};
    QFTPageEntry page{};
    page.tp = int16_t(id);
    std::memcpy(data + 8, &page, sizeof page);
    uint8_t* const savedChunk = g_pTexturePageChunk;
    uint8_t* const savedBase = g_pWADBaseAddress;
    g_pTexturePageChunk = data;
    g_pWADBaseAddress = data;
    // Entries made while running count while they live, and not after.
    QFTPageEntry* made = GR_Texture_NewPageEntry(page);
    QFTPageEntry* gone = GR_Texture_NewPageEntry(page);
    const int64_t goneValue = int64_t(reinterpret_cast<intptr_t>(gone));
    GR_Texture_DeletePageEntry(gone);
    const struct {
        const char* name;
        int64_t value;
        float width, height;
    } cases[] = {
        {"none", -1, 1, 1},
        {"an id", id, 12.0f / 16, 6.0f / 8},
        {"a free slot below the count", 5, 1, 1},
        {"a page entry", int64_t(reinterpret_cast<intptr_t>(data + 8)), 12.0f / 16, 6.0f / 8},
        {"an address that is no page entry", int64_t(reinterpret_cast<intptr_t>(&page)), 1, 1},
        {"an entry made while running", int64_t(reinterpret_cast<intptr_t>(made)), 12.0f / 16, 6.0f / 8},
        {"an entry made while running and deleted", goneValue, 1, 1},
    };
    GR_Texture_Create_Empty(1, 1, false, false, 6);
    GR_Texture_Create_Empty(1, 1, false, false, 6);
    for (int i = 0; i < 4; ++i) GR_Texture_Create_Empty(1, 1, false, false, 6);
    GR_Texture_Free(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(GR_Texture_Get_Width(c.value), c.width);
        EXPECT_FLOAT_EQ(GR_Texture_Get_Height(c.value), c.height);
    }
    GR_Texture_DeletePageEntry(made);
    g_pTexturePageChunk = savedChunk;
    g_pWADBaseAddress = savedBase;
}

TEST_F(TextureTable, AlphaMaskTexturesAreWhiteWithTheBytesAsAlpha)
{
    const uint8_t bytes[] = {0, 255, 128, 7};
    const int32_t id = GR_Texture_Create_Bytes(2, 2, bytes);
    const RTexture* e = GR_Texture_Get_NoLoad(id);
    ASSERT_NE(e, nullptr);
    const auto* pixels = reinterpret_cast<const uint32_t*>(e->pTexture->pixels);
    EXPECT_EQ(pixels[0], 0x00FFFFFFu);
    EXPECT_EQ(pixels[1], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[2], 0x80FFFFFFu);
    EXPECT_EQ(pixels[3], 0x07FFFFFFu);
}

TEST_F(TextureTable, BitmapTexturesCopyThePixelsAndRefuseNone)
{
    CBitmap32 bitmap(3, 2, 0x80102030u);
    const int32_t id = GR_Texture_Create_Direct(&bitmap);
    const RTexture* e = GR_Texture_Get_NoLoad(id);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->pTexture, nullptr);
    EXPECT_EQ(e->pTexture->width, 3);
    EXPECT_EQ(e->pTexture->height, 2);
    int length = 0;
    const uint8_t* source = bitmap.GetData(&length);
    ASSERT_EQ(length, 3 * 2 * 4);
    EXPECT_EQ(std::memcmp(e->pTexture->pixels, source, size_t(length)), 0);
    EXPECT_NE(static_cast<const void*>(e->pTexture->pixels), static_cast<const void*>(source));
    CBitmap32 invalid;
    EXPECT_EQ(GR_Texture_Create_Direct(&invalid), -1);
    EXPECT_EQ(GR_Texture_Create_Direct(nullptr), -1);
    EXPECT_EQ(GR_Texture_Create_Bitmap(nullptr, false, false), -1);
    GR_Texture_Free(id);
}

// Readiness asks the load manager only when automatic loading allows it, and lends the
// placeholder to entries not loaded yet.
struct FakeLoader {
    static inline bool autoLoad = true;
    static inline std::vector<int32_t> loads;
    static inline int32_t placeholder = -1;
};

TEST_F(TextureTable, EntriesNotLoadedBorrowThePlaceholderAndStartLoading)
{
    const int32_t ready = GR_Texture_Create_Empty(4, 4, false, false, 6);
    const int32_t external = GR_Texture_Create(nullptr, 0, false, true);
    GR_Texture_Get_NoLoad(external)->dataIndex = 3;
    FakeLoader::loads.clear();
    FakeLoader::placeholder = ready;
    g_TextureTableServices.autoLoad = [] { return FakeLoader::autoLoad; };
    g_TextureTableServices.loadTexture = [](int32_t id, bool) { FakeLoader::loads.push_back(id); };
    g_TextureTableServices.placeholderTexture = [] { return FakeLoader::placeholder; };

    const struct {
        const char* name;
        bool autoLoad;
        bool internalGroup;
        size_t loads;
    } cases[] = {
        {"automatic loading", true, false, 1},
        {"explicit loading", false, false, 0},
        {"explicit loading of an internal group", false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLoader::autoLoad = c.autoLoad;
        FakeLoader::loads.clear();
        RTexture* e = GR_Texture_Get_NoLoad(external);
        e->pTexture = nullptr;
        e->borrowed = 0;
        e->internalGroup = c.internalGroup;
        EXPECT_FALSE(GR_Texture_Exists(external, false, false, false, true));
        EXPECT_EQ(FakeLoader::loads.size(), c.loads);
        RTexture* got = GR_Texture_Get(external, false, false, false, true);
        ASSERT_EQ(got, e);
        EXPECT_EQ(got->pTexture, GR_Texture_Get_NoLoad(ready)->pTexture);
        EXPECT_TRUE(got->borrowed);
    }
    // A lent texture is never freed through the borrower.
    GR_Texture_Free(external);
    EXPECT_NE(GR_Texture_Get_NoLoad(ready)->pTexture, nullptr);
    EXPECT_EQ(GR_Texture_Get_Surface(external), nullptr);
}

TEST_F(TextureTable, SurfaceFormatsFollowTheContextsFeatures)
{
    // A 2.1 context with float colour buffers and textures but no half floats.
    g_SupportFloatSurfs = g_SupportSubFourChannelFloatSurfs = true;
    g_SupportHalfFloatSurfs = g_SupportSubFourChannelHalfFloatSurfs = false;
    g_SupportSubFourChannelIntSurfs = false;
    const struct { int format; bool supported; } cases[] = {
        {6, true}, {11, true}, {10, true}, {15, true}, {9, false}, {14, false}, {12, false}, {13, false}, {8, false}, {0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Graphics::IsTextureFormatSupported(eTextureFormat(c.format)), c.supported) << c.format;
    g_SupportFloatSurfs = g_SupportSubFourChannelFloatSurfs = false;
}

}  // namespace

namespace {

struct DrawnVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The vertices the last draw wrote into the open batch (nothing is drawn without a context).
std::vector<DrawnVertex> Written()
{
    const auto* v = reinterpret_cast<const DrawnVertex*>(SrcVerts);
    std::vector<DrawnVertex> out(v, v + g_CurrentVertexCount);
    Graphics::Flush();
    return out;
}

TEST_F(TextureTable, DrawsWriteCornersColoursAndTexelsAsTheyShould)
{
    const int32_t id = GR_Texture_Create_Empty(16, 8, false, false, 6);
    QFTPageEntry page{2, 1, 8, 4, 1, 2, 8, 4, 12, 8, int16_t(id)};
    Graphics::Flush();

    // Just under the model's rotation threshold: drawn square.
    ASSERT_TRUE(GR_Texture_Draw(&page, 0, 0, 10, 20, 1, 1, 0.0009f, 0x0000FF, 0.5f));
    std::vector<DrawnVertex> v = Written();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 11);                  // x + x offset
    EXPECT_FLOAT_EQ(v[0].y, 22);
    EXPECT_FLOAT_EQ(v[2].x, 19);
    EXPECT_FLOAT_EQ(v[2].y, 26);
    EXPECT_FLOAT_EQ(v[0].u, 2.0f / 16);
    EXPECT_FLOAT_EQ(v[2].v, 5.0f / 8);
    EXPECT_EQ(v[0].colour, 0x7F0000FFu);          // alpha byte truncated
    // The part-colour member's threshold is ten times smaller: the same angle turns it.
    ASSERT_TRUE(GR_Texture_Draw_Part_Color(id, 0, 0, 4, 4, 0, 0, 1, 1, 0.0009f, 1, 2, 3, 4, 0.5f));
    v = Written();
    EXPECT_NE(v[1].y, 0.0f);
    EXPECT_EQ(v[0].colour, 0x7F000001u);
    EXPECT_EQ(v[2].colour, 0x7F000003u);
    EXPECT_EQ(v[4].colour, 0x7F000004u);
    // Page-entry part colours round the alpha byte, and marked vertices carry their corner.
    g_MarkVerts = 1;
    ASSERT_TRUE(GR_Texture_Draw_Part_Color(&page, 1, 2, 8, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0.5f));
    v = Written();
    g_MarkVerts = 0;
    EXPECT_EQ(v[0].colour, 0x80FEFFFEu);          // top-left: both bits clear
    EXPECT_EQ(v[1].colour, 0x80FEFFFFu);          // top-right: red's bit
    EXPECT_EQ(v[2].colour, 0x80FFFFFEu);          // bottom-right: blue's bit
    EXPECT_EQ(v[4].colour, 0x80FFFFFFu);          // bottom-left: both
    // Stretched: one colour word everywhere; the whole image.
    ASSERT_TRUE(GR_Texture_Draw_Stretched(id, 0, 0, 32, 32, 0x112233, 2.0f));
    v = Written();
    for (const DrawnVertex& d : v) EXPECT_EQ(d.colour, 0xFF112233u);
    EXPECT_FLOAT_EQ(v[2].u, 1.0f);
    // An id that is not in use draws nothing.
    EXPECT_FALSE(GR_Texture_Draw_Simple(42, 0, 0));
    EXPECT_EQ(g_CurrentVertexCount, 0);
}

}  // namespace
