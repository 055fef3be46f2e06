// Tilemap drawing on Mesa against Tiled: a map authored as TMX and rendered by Tiled's
// tmxrasterizer (tests/data/tilemap/make_tmx_reference.py) must come out pixel for
// pixel from the batched path over a bordered texture page, from a run-time texture
// and from the general path of a trimmed page, with point sampling. Also: the visible
// cell range, the vertices the batched path emits (none for cells outside), the
// global mask, and values and frames outside the tables.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "core/game_chunk.h"
#include "core/instance.h"
#include "core/layer_elements.h"
#include "core/memory_manager.h"
#include "draw/camera.h"
#include "draw/camera_cache.h"
#include "draw/camera_manager.h"
#include "draw/draw_state.h"
#include "draw/window_views.h"
#include "gfx/graphics_frame.h"
#include "gfx/texture_page.h"
#include "layers/layer_manager.h"
#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/image.h"
#include "runner/loaded_game.h"
#include "runner/room_main.h"
#include "draw/sprite.h"
#include "draw/transforms.h"
#include "gfx/batch_gl_context.h"
#include "support/png_pixels.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_table.h"
#include "layers/tilemap.h"
#include "layers/tileset.h"
#include "support/gc_support.h"
#include "support/suite_paths.h"

namespace {

#include "data/tilemap/tmx_map.inc"

constexpr int kW = kMapWidth * kTileWidth, kH = kMapHeight * kTileHeight;

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The RGBA pixels of a PNG of tests/data/tilemap, top row first.
std::vector<uint8_t> ReadPng(const char* name, int* w, int* h)
{
    return PngPixels(ReadFile(std::string(TW_TEST_DATA) + "/tilemap/" + name), w, h);
}

// Puts tilesets in the tileset table for as long as it lives (the test owns them).
class TilesetTable {
public:
    explicit TilesetTable(std::vector<CTileset*> tilesets) : m_tilesets(std::move(tilesets))
    {
        Tileset_Main::tilesets = m_tilesets.data();
        Tileset_Main::number = int32_t(m_tilesets.size());
    }
    ~TilesetTable()
    {
        Tileset_Main::tilesets = nullptr;
        Tileset_Main::number = 0;
    }
    TilesetTable(const TilesetTable&) = delete;
    TilesetTable& operator=(const TilesetTable&) = delete;

private:
    std::vector<CTileset*> m_tilesets;
};

// A texture-table entry made from a PNG of tests/data/tilemap.
int32_t PngTexture(const char* name)
{
    const std::vector<uint8_t> file = ReadFile(std::string(TW_TEST_DATA) + "/tilemap/" + name);
    return TextureFromPng(file);
}

std::vector<uint32_t> Identity(int n)
{
    std::vector<uint32_t> table(static_cast<size_t>(n));
    std::iota(table.begin(), table.end(), 0u);
    return table;
}

class TilemapDraw : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        GetOpenGLInfo();
        StartTextures();
        glGenTextures(1, &m_target);
        glBindTexture(GL_TEXTURE_2D, m_target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &m_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_target, 0);
        SetLastTextureDirty();
        glViewport(0, 0, kW, kH);
        g_States.SetSamplerState(0, eSS_MagFilter, 0);
        g_States.SetSamplerState(0, eSS_MinFilter, 0);
        g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
        GR_3D_Projection_Ortho(0, 0, float(kW), float(kH), 0);
        m_pageId = PngTexture("page.png");
        m_sheetId = PngTexture("tileset.png");
        m_reference = ReadPng("reference.png", &m_refW, &m_refH);

        // The page's tiles: cells of (8 + 2) x (8 + 4) pixels at (kPageX, kPageY).
        const int16_t pw = int16_t(kColumns * (kTileWidth + 2 * kBorderX));
        const int16_t ph = int16_t(kTileCount / kColumns * (kTileHeight + 2 * kBorderY));
        m_page = QFTPageEntry{kPageX, kPageY, pw, ph, 0, 0, pw, ph, pw, ph, int16_t(m_pageId)};
        m_frames = Identity(kTileCount);
        m_tileset.m_pTPE = &m_page;
        m_tileset.m_width = pw;
        m_tileset.m_height = ph;
        m_tileset.m_tileWidth = kTileWidth;
        m_tileset.m_tileHeight = kTileHeight;
        m_tileset.m_outputBorderX = kBorderX;
        m_tileset.m_outputBorderY = kBorderY;
        m_tileset.m_columns = kColumns;
        m_tileset.m_tileCount = kTileCount;
        m_tileset.m_framesPerTile = 1;
        m_tileset.m_pFrames = reinterpret_cast<const uint8_t*>(m_frames.data());
        CSprite::ms_ignoreCull = false;
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        m_tileset.m_pTPE = nullptr;               // the test's own entry
        Graphics::Flush();
        CSprite::ms_ignoreCull = false;
        GR_Texture_Free_All();
        FreeTextureResources();
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glDeleteFramebuffers(1, &m_fbo);
        glDeleteTextures(1, &m_target);
        GLBatch::TearDown();
    }

    std::vector<uint8_t> Draw(CTileset* tileset, const uint32_t* cells, uint32_t mask = 0x7FFFFFFF)
    {
        return Drawn([&](tagQFRECT* visible) {
            DrawTilemapCells(visible, tileset, cells, kMapWidth, kMapHeight, mask, 0.0f, 0.0f, 0.0f, 0.0f);
        });
    }
    // The target after `draw` drew onto a cleared target with the whole target visible.
    template <typename F>
    std::vector<uint8_t> Drawn(F draw)
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        tagQFRECT visible{0, 0, float(kW), float(kH)};
        draw(&visible);
        Graphics::Flush();
        std::vector<uint8_t> got(size_t(kW) * kH * 4);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        return got;
    }
    // Pixels that differ from Tiled's rendering.
    int Mismatches(const std::vector<uint8_t>& got) const
    {
        int n = 0;
        for (size_t p = 0; p + 3 < got.size() && p + 3 < m_reference.size(); p += 4)
            n += std::memcmp(&got[p], &m_reference[p], 4) != 0;
        return n;
    }
    int VerticesOf(const tagQFRECT& visible, const uint32_t* cells, int w, int h, float x, float y)
    {
        Graphics::Flush();
        const int before = g_CurrentVertexCount;
        DrawTilemapCells(&visible, &m_tileset, cells, w, h, 0x7FFFFFFF, 0.0f, x, y, 0.0f);
        return g_CurrentVertexCount - before;
    }

    GLuint m_target = 0, m_fbo = 0;
    int32_t m_pageId = -1, m_sheetId = -1;
    std::vector<uint8_t> m_reference;
    int m_refW = 0, m_refH = 0;
    QFTPageEntry m_page{};
    std::vector<uint32_t> m_frames;
    CTileset m_tileset;
};

TEST_F(TilemapDraw, TiledsRenderingFromEveryPath)
{
    ASSERT_EQ(m_refW, kW);
    ASSERT_EQ(m_refH, kH);
    ASSERT_GE(m_pageId, 0);
    // The batched path over the bordered page.
    EXPECT_EQ(Mismatches(Draw(&m_tileset, kMapValues)), 0) << "batched over the page";

    // A run-time texture: the tile sheet itself, no borders, addressed by id.
    CTileset sheet;
    sheet.m_textureId = m_sheetId;
    sheet.m_width = kColumns * kTileWidth;
    sheet.m_height = kTileCount / kColumns * kTileHeight;
    sheet.m_tileWidth = kTileWidth;
    sheet.m_tileHeight = kTileHeight;
    sheet.m_columns = kColumns;
    sheet.m_tileCount = kTileCount;           // no frame table: each tile shows itself
    EXPECT_EQ(Mismatches(Draw(&sheet, kMapValues)), 0) << "batched from a run-time texture";
    sheet.m_textureId = -1;                   // freed with the table

    // The general path: the page entry trimmed of an empty margin right and below.
    QFTPageEntry trimmed = m_page;
    trimmed.originalWidth = int16_t(m_page.w + 3);
    trimmed.originalHeight = int16_t(m_page.h + 2);
    m_tileset.m_pTPE = &trimmed;
    EXPECT_EQ(Mismatches(Draw(&m_tileset, kMapValues)), 0) << "general path over a trimmed page";
}

TEST_F(TilemapDraw, ATilesetOfTheGameDataWriterDrawsLikeTiled)
{
    // The writer lays the tiles out on its own page, with its borders; the loader reads
    // them back from the BGND, TPAG and TXTR chunks.
    gamedata::Game source;
    gamedata::Background tiles;
    tiles.name = "ts_tmx";
    tiles.image = gamedata::ReadPng(std::string(TW_TEST_DATA) + "/tilemap/tileset.png");
    tiles.tileWidth = kTileWidth;
    tiles.tileHeight = kTileHeight;
    source.backgrounds = {tiles};
    source.rooms.push_back(gamedata::Room{});
    source.rooms.back().name = "rm_only";
    source.roomOrder = {"rm_only"};
    GameSpeedScope speed;
    LoadedGame game(gamedata::WriteGameData(source));
    ASSERT_TRUE(game.Loaded()) << game.Error();
    CTileset* loaded = Tileset_Data(Tileset_Find("ts_tmx"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_tileCount, kTileCount);
    EXPECT_EQ(loaded->m_columns, kColumns);
    EXPECT_EQ(Mismatches(Draw(loaded, kMapValues)), 0);
}

TEST_F(TilemapDraw, TheMaskDropsFlagsAndTheFlagsMatter)
{
    std::vector<uint32_t> plain(std::begin(kMapValues), std::end(kMapValues));
    for (uint32_t& v : plain) v &= TILE_INDEX_MASK;
    const std::vector<uint8_t> unflagged = Draw(&m_tileset, plain.data());
    EXPECT_EQ(Draw(&m_tileset, kMapValues, 0x7FFFF), unflagged);
    EXPECT_GT(Mismatches(unflagged), kW * kH / 10);   // the reference does need the flags
}

TEST_F(TilemapDraw, VisibleCellRange)
{
    const struct {
        const char* what;
        tagQFRECT visible;
        float ox, oy;
        int tw, th, w, h;
        TileCellRange range;
    } cases[] = {
        {"origin left of the area", {0, 0, 100, 16}, -35, 0, 16, 16, 10, 1, {2, 0, 9, 1}},
        {"a fractional origin truncates", {0, 0, 100, 16}, -35.9f, 0, 16, 16, 10, 1, {2, 0, 9, 1}},
        {"area inside the grid", {40, 20, 60, 30}, 0, 0, 8, 8, 20, 20, {5, 2, 8, 4}},
        {"area past the grid", {-50, -50, 1000, 1000}, 10, 10, 8, 8, 4, 3, {0, 0, 4, 3}},
        {"area right of the grid", {500, 0, 600, 10}, 0, 0, 8, 8, 4, 3, {0, 0, 0, 0}},
        {"a negative size", {0, 0, 100, 100}, 0, 0, 8, 8, -4, -3, {0, 0, 0, 0}},
        {"zero-sized tiles", {0, 0, 100, 100}, 0, 0, 0, 8, 4, 3, {0, 0, 0, 0}},
        {"an area far past the int range", {-3e30f, -3e30f, 3e30f, 3e30f}, 0, 0, 8, 8, 4, 3, {0, 0, 4, 3}},
    };
    for (const auto& c : cases) {
        const TileCellRange r = VisibleTileCells(c.visible, c.ox, c.oy, c.tw, c.th, c.w, c.h);
        EXPECT_EQ(std::vector<int>({r.firstCol, r.firstRow, r.endCol, r.endRow}),
                  std::vector<int>({c.range.firstCol, c.range.firstRow, c.range.endCol, c.range.endRow}))
            << c.what;
    }
}

TEST_F(TilemapDraw, CellsOutsideTheAreaEmitNoVertices)
{
    m_tileset.m_tileWidth = m_tileset.m_tileHeight = 16;
    const uint32_t row[10] = {1, 2, 3, 4, 5, 6, 7, 1, 2, 3};
    const tagQFRECT area{0, 0, 100, 16};
    EXPECT_EQ(VerticesOf(area, row, 10, 1, -35, 0), 7 * 6);     // columns 2 to 8
    const uint32_t holes[10] = {1, 2, 0, 4, 0x70000000, 6, 7, 1, 2, 3};
    EXPECT_EQ(VerticesOf(area, holes, 10, 1, -35, 0), 5 * 6);   // index 0 draws nothing
    CSprite::ms_ignoreCull = true;
    EXPECT_EQ(VerticesOf(area, row, 10, 1, -35, 0), 10 * 6);
    for (int w : {-10, 0}) EXPECT_EQ(VerticesOf(area, row, w, 1, -35, 0), 0);   // a negative size draws nothing
    EXPECT_EQ(VerticesOf(area, row, 10, -1, -35, 0), 0);
    Graphics::Flush();
}

TEST_F(TilemapDraw, LargeMapsSpanSeveralAllocationsAndGiveBackTheRest)
{
    // More tiles than one allocation holds, and holes, so the last allocation has a tail.
    std::vector<uint32_t> cells(100 * 100, 3);
    for (size_t i = 0; i < cells.size(); i += 7) cells[i] = 0;
    const int64_t drawn = std::count_if(cells.begin(), cells.end(), [](uint32_t v) { return v != 0; });
    DrawRecorder recorder;
    CSprite::ms_ignoreCull = true;
    Graphics::Flush();
    DrawTilemapCells(nullptr, &m_tileset, cells.data(), 100, 100, 0x7FFFFFFF, 0.0f, 0.0f, 0.0f, 0.0f);
    Graphics::Flush();
    int64_t vertices = 0;
    for (const auto& d : recorder.Draws()) vertices += d.count;
    EXPECT_EQ(vertices, drawn * 6);
    EXPECT_GT(recorder.Draws().size(), 1u);
}

TEST_F(TilemapDraw, ValuesAndFramesOutsideTheTablesDrawNothing)
{
    // A frame table in a block of exactly its size, so a read past it is caught.
    const int frames = 2;
    std::unique_ptr<uint32_t[]> table(new uint32_t[size_t(kTileCount) * frames]);
    for (int i = 0; i < kTileCount * frames; ++i) table[size_t(i)] = uint32_t(i / frames);
    table[size_t(3 * frames + 1)] = 0;            // tile 3 hides at frame 1
    m_tileset.m_framesPerTile = frames;
    m_tileset.m_pFrames = reinterpret_cast<const uint8_t*>(table.get());
    const uint32_t cells[] = {kTileCount, 0x7FFFF, 0x1007FFFF, 3, 2};
    const tagQFRECT area{0, 0, 1000, 1000};
    for (float frame : {0.0f, 1.0f, 2.9f, -1.0f, -3.5f, 1e30f, -1e30f}) {
        Graphics::Flush();
        const int before = g_CurrentVertexCount;
        DrawTilemapCells(&area, &m_tileset, cells, 5, 1, 0x7FFFFFFF, frame, 0, 0, 0);
        // The remainder keeps the frame's sign: -1 shows tile 2, not tile 3's frame 1.
        const int hidden = std::fmod(std::trunc(double(frame)), double(frames)) == 1.0 ? 1 : 0;
        EXPECT_EQ(g_CurrentVertexCount - before, (2 - hidden) * 6) << frame;
    }
    m_tileset.m_framesPerTile = 0;                // no table at all
    m_tileset.m_pFrames = nullptr;
    EXPECT_EQ(VerticesOf(area, cells, 5, 1, 0, 0), 2 * 6);
    m_tileset.m_pFrames = reinterpret_cast<const uint8_t*>(m_frames.data());
    Graphics::Flush();
}

TEST_F(TilemapDraw, SingleTilesCellByCellEqualTiled)
{
    QFTWS_draw_set_colour(0xFFFFFF);
    QFTWS_draw_set_alpha(1.0f);
    auto cellByCell = [&](tagQFRECT* visible) {
        for (int row = 0; row < kMapHeight; ++row)
            for (int col = 0; col < kMapWidth; ++col)
                DrawTile(visible, &m_tileset, kMapValues[row * kMapWidth + col], 0, float(col * kTileWidth),
                         float(row * kTileHeight), 0.0f);
    };
    EXPECT_EQ(Mismatches(Drawn(cellByCell)), 0) << "batched";
    QFTPageEntry trimmed = m_page;
    trimmed.originalWidth = int16_t(m_page.w + 5);
    m_tileset.m_pTPE = &trimmed;
    EXPECT_EQ(Mismatches(Drawn(cellByCell)), 0) << "general";
    m_tileset.m_pTPE = &m_page;

    // The global mask drops the flags; the element mask does not apply to single tiles.
    std::vector<uint32_t> plain(std::begin(kMapValues), std::end(kMapValues));
    for (uint32_t& v : plain) v &= TILE_INDEX_MASK;
    const std::vector<uint8_t> unflagged = Draw(&m_tileset, plain.data());
    const uint32_t mask = CLayerManager::m_TiledataMask;
    CLayerManager::m_TiledataMask = 0x7FFFF;
    EXPECT_EQ(Drawn(cellByCell), unflagged);
    CLayerManager::m_TiledataMask = mask;

    // Nothing without an area or a tileset.
    Graphics::Flush();
    const int before = g_CurrentVertexCount;
    const tagQFRECT area{0, 0, 10, 10};
    DrawTile(nullptr, &m_tileset, 1, 0, 0, 0, 0);
    DrawTile(const_cast<tagQFRECT*>(&area), nullptr, 1, 0, 0, 0, 0);
    EXPECT_EQ(g_CurrentVertexCount, before);
}

TEST_F(TilemapDraw, SingleTileFramesWrapAndStayInsideTheTable)
{
    // Frames per tile 4: tile 3 shows tile 7 at frame 2 and nothing at frame 1; the
    // table is a block of exactly its size, so a read past it is caught. A negative
    // frame keeps its sign and shows one of the tile before's frames.
    const int frames = 4;
    std::unique_ptr<uint32_t[]> table(new uint32_t[size_t(kTileCount) * frames]);
    for (int i = 0; i < kTileCount * frames; ++i) table[size_t(i)] = uint32_t(i / frames);
    table[3 * frames + 2] = 7;
    table[3 * frames + 1] = 0;
    m_tileset.m_framesPerTile = frames;
    m_tileset.m_pFrames = reinterpret_cast<const uint8_t*>(table.get());
    QFTWS_draw_set_colour(0xFFFFFF);
    QFTWS_draw_set_alpha(1.0f);
    const std::vector<uint8_t> seven = Drawn([&](tagQFRECT* v) { DrawTile(v, &m_tileset, 7, 0, 8, 8, 0); });
    const struct {
        uint32_t value;
        int frame;
        bool showsSeven, drawn;
    } cases[] = {{3, 2, true, true},      {3, 6, true, true},    {4, -2, true, true},  {4, -6, true, true},
                 {3, 1, false, false},    {4, -3, false, false}, {3, 0, false, true},  {3, INT32_MIN, false, true},
                 {3, -2, false, true},    {3, -3, false, true},  {0, -1, false, false},
                 {kTileCount, 0, false, false}, {0x7FFFF, -1, false, false}, {0x40000000, 2, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " @" << c.frame);
        const std::vector<uint8_t> got = Drawn([&](tagQFRECT* v) { DrawTile(v, &m_tileset, c.value, c.frame, 8, 8, 0); });
        EXPECT_EQ(got == seven, c.showsSeven);
        EXPECT_EQ(std::any_of(got.begin(), got.end(), [](uint8_t b) { return b != 0; }), c.drawn);
    }

    // An element at frame 2.9 shows frame 2.
    CLayerTilemapElement element;
    uint32_t cell = 3;
    element.m_backgroundIndex = 0;
    element.m_x = element.m_y = 8;
    element.m_mapWidth = element.m_mapHeight = 1;
    element.m_pTiles = &cell;
    element.m_animationFrame = 2.9f;
    TilesetTable registered({&m_tileset});
    EXPECT_EQ(Drawn([&](tagQFRECT* v) { DrawLayerTilemapElement(v, nullptr, &element, 8, 8, 0); }), seven);
    element.m_pTiles = nullptr;
}

TEST_F(TilemapDraw, ElementsDrawAtTheLayersOffsetWithBothMasks)
{
    std::vector<uint32_t> cells(std::begin(kMapValues), std::end(kMapValues));
    CLayerTilemapElement element;
    element.m_backgroundIndex = 1;
    element.m_x = 20;
    element.m_y = -4;
    element.m_mapWidth = kMapWidth;
    element.m_mapHeight = kMapHeight;
    element.m_pTiles = cells.data();
    CLayer layer;
    layer.m_xoffset = -20;
    layer.m_yoffset = 4;
    TilesetTable registered({nullptr, &m_tileset});
    auto drawElement = [&](tagQFRECT* v) { DrawLayerTilemapElement(v, &layer, &element, 99, 99, 0); };
    EXPECT_EQ(Mismatches(Drawn(drawElement)), 0);

    std::vector<uint32_t> plain = cells;
    for (uint32_t& v : plain) v &= TILE_INDEX_MASK;
    const std::vector<uint8_t> unflagged = Draw(&m_tileset, plain.data());
    element.m_tiledataMask = 0x7FFFF;
    EXPECT_EQ(Drawn(drawElement), unflagged);
    element.m_tiledataMask = 0x7FFFFFFF;
    const uint32_t mask = CLayerManager::m_TiledataMask;
    CLayerManager::m_TiledataMask = 0x7FFFF;
    EXPECT_EQ(Drawn(drawElement), unflagged);
    CLayerManager::m_TiledataMask = mask;

    // Without a layer the position given is the origin; a missing tileset draws nothing.
    EXPECT_EQ(Mismatches(Drawn([&](tagQFRECT* v) { DrawLayerTilemapElement(v, nullptr, &element, 0, 0, 0); })), 0);
    element.m_backgroundIndex = 0;
    const std::vector<uint8_t> none = Drawn(drawElement);
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](uint8_t b) { return b == 0; }));
    element.m_pTiles = nullptr;
}

TEST_F(TilemapDraw, CellsStillInTheGameDataAreDecodedOnce)
{
    // The map as the game data holds it: literal blocks, after 8 bytes of other data.
    std::vector<uint8_t> wad(8, 0);
    for (size_t at = 0; at < std::size(kMapValues); at += 100) {
        const size_t n = std::min<size_t>(100, std::size(kMapValues) - at);
        wad.push_back(uint8_t(n));
        const auto* bytes = reinterpret_cast<const uint8_t*>(&kMapValues[at]);
        wad.insert(wad.end(), bytes, bytes + n * 4);
    }
    wad.insert(wad.end(), {0x85, 1, 0, 0, 0});    // a run of six 1s for the too-large map
    g_pWADBaseAddress = wad.data();
    g_nWADSize = uint32_t(wad.size());
    CLayerTilemapElement element;
    element.m_backgroundIndex = 0;
    element.m_mapWidth = kMapWidth;
    element.m_mapHeight = kMapHeight;
    element.m_pTiles = reinterpret_cast<uint32_t*>(wad.data() + 8);
    TilesetTable registered({&m_tileset});
    auto drawElement = [&](tagQFRECT* v) { DrawLayerTilemapElement(v, nullptr, &element, 0, 0, 0); };
    EXPECT_EQ(Mismatches(Drawn(drawElement)), 0);
    EXPECT_FALSE(MemoryInWad(element.m_pTiles));  // owned from now on
    EXPECT_EQ(Mismatches(Drawn(drawElement)), 0);

    // A size the data left could never hold is not decoded (nor allocated).
    CLayerTilemapElement huge;
    huge.m_backgroundIndex = 0;
    huge.m_mapWidth = huge.m_mapHeight = 60000;
    huge.m_pTiles = reinterpret_cast<uint32_t*>(wad.data() + wad.size() - 5);
    EXPECT_EQ(TilemapElementCells(&huge), nullptr);
    EXPECT_TRUE(MemoryInWad(huge.m_pTiles));
    huge.m_pTiles = nullptr;                      // the game data's, not the element's
    g_pWADBaseAddress = nullptr;
    g_nWADSize = 0;
}

std::vector<std::string> g_cameraScriptsRun;
void F_TilemapCameraBegin(RValue&, CInstance*, CInstance*, int, RValue*) { g_cameraScriptsRun.push_back("begin"); }
void F_TilemapCameraEnd(RValue&, CInstance*, CInstance*, int, RValue*) { g_cameraScriptsRun.push_back("end"); }

TEST_F(TilemapDraw, UILayersDrawInViewSpaceAndPutTheViewBack)
{
    CCamera* camera = g_CM->CreateCamera();
    // The camera's begin and end scripts run around the layer, as around any view.
    MakeGlobalRoot();
    g_cameraScriptsRun.clear();
    {
        const QFRValue begin = MethodOf("tilemap_camera_begin", F_TilemapCameraBegin);
        const QFRValue end = MethodOf("tilemap_camera_end", F_TilemapCameraEnd);
        ASSERT_TRUE(camera->SetBeginScript(&begin));
        ASSERT_TRUE(camera->SetEndScript(&end));
    }
    CInstance* const wasScriptSelf = g_CM->m_pScriptInstance;
    g_CM->m_pScriptInstance = new CInstance(0.0f, 0.0f, 0, -1, false);   // the collector's to free
    CCamera* wasActive = g_CM->GetActiveCamera();
    g_CM->SetActiveCamera(camera);
    UpdateCamera(5, 6, 64, 48, 0, camera);
    CRoom room;
    room.m_enableViews = true;
    room.m_Views[1].m_portX = 10;
    room.m_Views[1].m_portY = 20;
    room.m_Views[1].m_portW = 36;
    room.m_Views[1].m_portH = 28;
    CRoom* wasRoom = Run_Room;
    Run_Room = &room;
    const int32_t wasView = Current_View;
    Current_View = 1;
    const float sx = g_DisplayScaleX, sy = g_DisplayScaleY;
    g_DisplayScaleX = 2.0f;
    g_DisplayScaleY = 1.5f;
    GR_D3D_Set_View_Port(1, 2, 30, 40);
    auto viewport = [] { return std::vector<int>{g_ViewPortX, g_ViewPortY, g_ViewPortW, g_ViewPortH}; };
    auto view = [&] {
        return std::vector<float>{camera->GetViewX(), camera->GetViewY(), camera->GetViewWidth(),
                                  camera->GetViewHeight()};
    };

    CLayer roomLayer;                             // kind 1: untouched
    roomLayer.SetView();
    EXPECT_EQ(viewport(), (std::vector<int>{1, 2, 30, 40}));
    EXPECT_EQ(view(), (std::vector<float>{5, 6, 64, 48}));
    EXPECT_TRUE(g_cameraScriptsRun.empty());

    CLayer ui;
    ui.m_type = LAYER_TYPE_UI;
    ui.SetView();
    EXPECT_EQ(viewport(), (std::vector<int>{20, 30, 72, 42}));
    EXPECT_EQ(view(), (std::vector<float>{0, 0, 64, 48}));
    EXPECT_EQ(g_cameraScriptsRun, (std::vector<std::string>{"begin"}));
    ui.RestoreView();
    EXPECT_EQ(viewport(), (std::vector<int>{1, 2, 30, 40}));
    EXPECT_EQ(view(), (std::vector<float>{5, 6, 64, 48}));
    EXPECT_EQ(g_cameraScriptsRun, (std::vector<std::string>{"begin", "end"}));

    // Without views the viewport stays; without a camera the port's size is used.
    room.m_enableViews = false;
    ui.SetView();
    EXPECT_EQ(viewport(), (std::vector<int>{1, 2, 30, 40}));
    ui.RestoreView();
    EXPECT_EQ(view(), (std::vector<float>{5, 6, 64, 48}));

    g_DisplayScaleX = sx;
    g_DisplayScaleY = sy;
    Current_View = wasView;
    Run_Room = wasRoom;
    g_CM->SetActiveCamera(wasActive);
    g_CM->m_pScriptInstance = wasScriptSelf;
    g_CM->DestroyCamera(camera->GetID());
    FreeEveryObject();
}

TEST(TilemapAnimation, FramesStepByTheFrameLengthAndWrap)
{
    CTileset animated;
    animated.m_framesPerTile = 4;
    animated.m_frameLength = 100000;              // ten frames a second
    CTileset still;
    still.m_frameLength = 100000;
    CTileset instant;
    instant.m_framesPerTile = 4;
    const struct {
        const CTileset* tileset;
        float frame;
        double fps;
        float next;
    } cases[] = {{&animated, 0.0f, 10.0, 1.0f},  {&animated, 3.5f, 10.0, 0.5f}, {&animated, 1.0f, 40.0, 1.25f},
                 {&animated, 2.0f, 0.0, 2.0f},   {&still, 2.0f, 10.0, 2.0f},    {&instant, 2.0f, 10.0, 2.0f},
                 {nullptr, 1.5f, 10.0, 1.5f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(AdvanceTilemapFrame(c.frame, c.tileset, c.fps), c.next);
}

}  // namespace
