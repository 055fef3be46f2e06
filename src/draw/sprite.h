// Sprites (CSprite) and the sprite list: the image asset with its frames on texture
// pages or in run-time textures, box, origin, collision masks and nine-slice settings;
// the sprite chunk of the game data; drawing in every form; boxes, masks and the
// pixel-precise collision tests.
//
// The code lives in sprite.cpp (the asset), sprite_chunk.cpp (the game data record),
// sprite_list.cpp (the list), sprite_draw.cpp (drawing), sprite_masks.cpp (boxes and
// masks), sprite_collision.cpp (precise collision), sprite_vector.cpp and
// sprite_swf.cpp (vector and SWF sprites); images become sprites in sprite_images.cpp.
//
// A sprite owns its sequence (made by the sequence layer from the record through
// g_SpriteSequenceLoad as the record is read, or by the built-ins that define sprites)
// and lets it go in Clear through g_SpriteSequenceRelease;
// a skeleton is built from the record (or a file) and owned by the sprite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/qf_rect.h"
#include "draw/nineslice.h"

class CBitmap32;
class CDS_List;
class CInstance;

// A tile's quad: corner 0 top-left, 1 along x, 2 opposite, 3 along y; in the room
// (ColVertPos) and in the tile sprite's image after the tile's flips and turn (ColVertTex).
struct ColVertPos {
    float x[4], y[4];
};
struct ColVertTex {
    float u[4], v[4];
};
class IBitmap;
class IBitmapLoader;
struct SSpriteLoadRequest;
class CSkeletonSprite;
class CSequence;
struct QFTPageEntry;
struct HTTP_REQ_CONTEXT;

enum : int32_t { SPRITE_KIND_BITMAP = 0, SPRITE_KIND_SWF = 1, SPRITE_KIND_SKELETON = 2, SPRITE_KIND_VECTOR = 3 };
// Collision kinds.
enum : int32_t { COLKIND_BOX = 0, COLKIND_PRECISE = 1, COLKIND_ROTATED_RECT = 2, COLKIND_SKELETON = 3 };
// Bounding-box modes.
enum : int32_t { BBOX_AUTOMATIC = 0, BBOX_FULL = 1, BBOX_MANUAL = 2 };
// Mask kinds of ComputeMask.
enum : int32_t { MASK_PRECISE = 0, MASK_RECTANGLE = 1, MASK_ELLIPSE = 2, MASK_DIAMOND = 3 };

// One frame's collision mask over the bounding box it was built for: rows of
// ((right - left + 1) + 7) / 8 bytes, most significant bit first.
struct CMask {
    std::vector<uint8_t> bits;
};

// The block of the game data a vector, SWF or skeleton record points at, kept for
// the builders of those kinds.
struct SpriteKeptData {
    const uint8_t* data = nullptr;                // SWF, vector or skeleton block; null none
    int32_t version = 0;                          // SWF, vector or skeleton version
    const uint8_t* sequence = nullptr;            // the attached sequence record, built or not; null none
};

struct Vector_Shape;
struct Vector_FillStyle;
// A gradient fill is a fill style of kind VECTOR_FILL_GRADIENT (draw/vector_data.h).
using Vector_GradientFillStyleData = Vector_FillStyle;
struct SWFSpriteData;
struct SWF_Bitmap;
struct SWF_TimelineObject;
struct qfMatrix;
struct Texture;
class VertexBuffer;
struct SWF_DictionaryItem;
struct VectorDrawSource;

class CSprite {
public:
    static inline bool ms_ignoreCull = false;     // orthographic 2D views draw everything

    std::vector<CMask> i_masks;                   // built at run time, one per frame
    std::vector<CBitmap32*> i_bitmaps;            // owned frame copies (run-time sprites)
    std::vector<int32_t> i_textures;              // run-time textures per frame; -1 freed
    std::vector<QFTPageEntry*> i_tpe;             // per frame: into the game data, or owned (i_localtpe)
    CSkeletonSprite* i_skeleton = nullptr;        // skeleton data; owned when i_ownskeleton
    const uint8_t* i_maskdata = nullptr;          // mask bits in the game data, or null
    const char* i_name = nullptr;                 // the sprite list's text
    CSequence* i_sequence = nullptr;              // the sprite's own sequence; owned, let go in Clear
    // ---- nine-slice settings
    CNineSliceData* i_nineslice = nullptr;        // null when none; the collector's, or owned with collection off
    Sprite_GCProxy* i_gcproxy = nullptr;          // keeps i_nineslice alive under collection
    // ----
    SpriteKeptData i_kept;                        // record data kept for their builders
    std::vector<Vector_Shape> i_vectorshapes;     // a vector sprite's shapes (draw/vector_data.h); empty: none
    std::vector<int32_t> i_vectorframes;          // a vector sprite's shape index per frame
    SWFSpriteData* i_swf = nullptr;               // owned dictionary and timeline of an SWF sprite; null none
    int32_t i_bboxmode = BBOX_AUTOMATIC;
    tagQFRECT i_bbox = {0.0f, 0.0f, 0.0f, 0.0f};  // frame pixels, right and bottom inclusive
    int32_t i_numb = 0;                           // frames (2147483647 for skeleton sprites)
    int32_t i_width = 1, i_height = 1;            // frame size in pixels
    int32_t i_xorig = 0, i_yorig = 0;
    int32_t i_cullradius = 0;                     // origin to the farthest frame corner, rounded up
    int32_t i_numlocaltpe = 0;
    int32_t i_index = 0;
    int32_t i_numdatamasks = 0;
    size_t i_datamasksize = 0;                    // bytes of one game-data mask, for the record's box
    tagQFRECT i_databbox = {0.0f, 0.0f, 0.0f, 0.0f};   // the box the game-data masks were laid out for
    tagQFRECT i_maskbbox = {0.0f, 0.0f, 0.0f, 0.0f};   // the box i_masks were built for
    float i_playbackspeed = 30.0f;
    int32_t i_playbackspeedtype = 0;              // 0 per second, 1 per game frame
    int32_t i_kind = SPRITE_KIND_BITMAP;
    bool i_fromdata = false;
    int32_t i_colkind = COLKIND_PRECISE;
    bool i_ownmasks = false;
    bool i_transparent = true, i_smooth = false, i_preload = true;
    int32_t i_texformat = 0;                      // format of textures made from raw frame data
    bool i_sepmasks = true;                       // one mask per frame rather than one shared
    bool i_localtpe = false;                      // i_tpe holds entries this sprite allocated
    bool i_ownskeleton = false;                   // i_skeleton was built by this sprite

    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;
    static void Free(CSprite* sprite) { delete sprite; }

    void Clear();
    // Lets go of the sequence (to the collector, or deleted with collection off) and
    // forgets it; nothing when there is none.
    void FreeSequence();
    // Fills the sprite from the record at offset of the game data [base, base + size).
    // Every offset and count is checked first: a damaged record fills nothing and
    // answers false with the reason in error. A damaged sequence record refuses the
    // file (GameData_Error, naming the sprite by its slot, index) and leaves the sprite
    // without a sequence.
    bool LoadFromChunk(const uint8_t* base, size_t size, uint32_t offset, char* error, size_t errorSize,
                       int32_t index = 0);
    // The shapes of a vector sprite from its block of `size` bytes; false (the sprite
    // unchanged) with the reason in *why when the block is damaged.
    bool BuildVectorData(const uint8_t* data, size_t size, int xorig, int yorig, int version, std::string* why);
    // The dictionary and timeline of an SWF sprite from its stream of `size` bytes, with
    // textures for its bitmaps and gradients; false (the sprite unchanged) with the
    // reason in *why when the stream is damaged.
    bool BuildSWFData(const uint8_t* data, size_t size, int xorig, int yorig, std::string* why);
    // The skeleton of a checked skeleton block; a skeleton that cannot be read is reported.
    void BuildSkeletonData(const uint8_t* block, int32_t version, const char* name);
    // An SWF sprite from a ".qfs" file of the save area or, failing that, the bundle.
    bool LoadFromQFSFile(const char* path, int xorig, int yorig);
    void ClearSWFData();                          // with the textures it made
    void ClearVectorData();
    // A stored SWF bitmap of the given type decoded into the bitmap's texture (JPEG, the
    // JPEG tables first for type 0, with a zlib alpha plane in data2 for type 2; PNG;
    // GIF; palette rows with data3 the palette; raw pixels). A block of length 0 or less
    // is none; a decoder failure leaves the bitmap without a texture.
    static void SetupBitmapTexture(SWF_Bitmap* bitmap, int type, int width, int height, int len1, int len2, int len3,
                                   unsigned char* data1, unsigned char* data2, unsigned char* data3,
                                   unsigned char* tables, unsigned int tablesLength);
    // The gradient's own texture: 256 x 1 for a linear one, 64 x 64 for a radial one.
    static void SetupGradientTexture(Vector_GradientFillStyleData* gradient);
    // The gradient's colour at t in 0..255 (0 without stops).
    static uint32_t SampleGradient(const Vector_GradientFillStyleData* gradient, int t);
    // Fills the shape's two vertex counts and its textured flag; false for no shape.
    static bool CalculateVectorShapeNumVerts(Vector_Shape* shape);
    // Console texture data is not read on this platform: always false.
    bool LoadSpriteFromGNF(const uint8_t*, int) { return false; }
    // Whether the point lies in a fill triangle of the SWF dictionary shape with the
    // character id, placed at (x, y) with the scales and angle (degrees).
    bool Collision(int id, float x, float y, float angle, float xscale, float yscale, float px, float py) const;
    // One SWF dictionary shape by character id, with masking kept across calls: id -1
    // saves the stencil and write states, id -2 takes every mask back down and puts
    // them back; colourAdd is 0xAABBGGRR.
    void DrawShape(int id, int depth, int clipDepth, float x, float y, float xscale, float yscale, float angle,
                   uint32_t colour, uint32_t colourAdd, float alpha);
    void DrawShapeString(int, const char*, float, float, float, float, float, uint32_t, uint32_t, float) {}
    // One timeline object of the current SWF frame under the frame matrix: its shape,
    // with its own matrix and colour transform; an object naming no shape draws nothing.
    // Shapes keep their own gradient space, so gradientMatrix may be null.
    void DrawSWFObject(const SWF_TimelineObject* object, const qfMatrix* frameMatrix, const qfMatrix* gradientMatrix,
                       uint32_t colour, bool antialias);
    // The shape drawer (draw/vector_draw.h) under this sprite's page entries and SWF
    // dictionary. Shapes keep their own gradient space, so gradientMatrix may be null.
    void DrawVectorShape(const Vector_Shape* shape, qfMatrix matrix, float pixelSize, bool antialias, bool withUV,
                         const qfMatrix* gradientMatrix, uint32_t colour, const int32_t* colourMultiply,
                         const int32_t* colourAdd, Texture* pageTexture, float u, float v);
    // A vector sprite's shape: the fringe sized on screen with g_SVG_AA_extrascale, the
    // identity colour transform, and for a user shader the first page entry's texture
    // (the solid white one without entries).
    void DrawVectorShape(const Vector_Shape* shape, const qfMatrix* matrix, const qfMatrix* gradientMatrix,
                         uint32_t colour, bool antialias);
    // A shape's vertex buffer for the shape cache (see draw/vector_draw.h) into *out, null
    // when it has no vertices; *vertexCount gets its vertices. The colour transform
    // defaults to the identity; shapes keep their own gradient space. Always 1.
    int ConstructVectorShapeVB(VertexBuffer** out, int32_t* vertexCount, const Vector_Shape* shape, float pixelSize,
                               bool antialias, bool withUV, const qfMatrix* gradientMatrix,
                               const int32_t* colourMultiply, const int32_t* colourAdd, Texture* pageTexture, float u,
                               float v);
    // A dictionary item that is a shape, through the shape drawer; anything else draws nothing.
    void DrawDictionaryItem(const SWF_DictionaryItem* item, qfMatrix matrix, float pixelSize, bool antialias,
                            bool withUV, const qfMatrix* gradientMatrix, uint32_t colour, const int32_t* colourMultiply,
                            const int32_t* colourAdd, Texture* pageTexture, float u, float v);
    // Frame f (wrapped here) of an SWF sprite, masks clipping through the stencil.
    void DrawSWF(int frame, float xorig, float yorig, float x, float y, float xscale, float yscale, float angle,
                 uint32_t colour, float alpha);
    // The page texture a user shader reads and what textured fills read; without page
    // entries the solid white texture when asked for.
    VectorDrawSource ShapeSource(bool whiteWithoutEntries) const;
    // Frame f (already wrapped) of a vector sprite.
    void DrawVector(int frame, float xorig, float yorig, float x, float y, float xscale, float yscale, float angle,
                    uint32_t colour, float alpha);
    void Assign(const CSprite* source);           // a copy of a bitmap sprite; others: nothing
    void InitTexture(bool raw, bool extra);
    void InitLocalTPE();
    void FreeTexture();
    // The frame's page entry address, or its texture id without entries, as a number; -1.
    int64_t GetTexture(int frame) const;
    QFTPageEntry* PageEntry(int frame) const;     // the wrapped frame's entry, or null
    void GetBoundingBoxImg(tagQFRECT* rect, int frame) const;
    // Attaches, replaces or (null) removes the settings; under collection the proxy
    // keeps them alive, otherwise the sprite owns them.
    void Set_NineSliceData(CNineSliceData* data);
    CNineSliceData* Get_NineSliceData() const { return i_nineslice; }
    void ComputeCullRadius();

    // ---- boxes and masks
    void SetBoundingBoxMode(int mode);
    void SetBoundingBox(const tagQFRECT& rect);
    void ComputeBoundingBox();
    void UpdateAutomaticBoundingBoxForNewFrame();
    // The box relative to the origin under a scale, nine-slice aware; right and
    // bottom inclusive in collision compatibility mode, exclusive otherwise.
    tagQFRECT GetScaledBoundingBox(float xscale, float yscale) const;
    void CreateMask();
    // tolerance is the script's value; only its low byte counts, as in the alpha byte.
    void ComputeMask(bool separate, int bboxmode, const tagQFRECT& rect, int kind, int tolerance);
    // Fills one mask laid out for the current box from a frame bitmap (kind 0, pixels
    // whose alpha is above tolerance) or a shape (kinds 2 and 3), with the previous
    // mask, when given, OR-ed in.
    void TMaskCreate(const CMask* previous, CMask& mask, const CBitmap32* bitmap, int kind, int tolerance) const;
    // Sets pixel (x, y) of a mask of rowBytes bytes a row; a bit past length is left.
    static void SetColMaskBit(int x, int y, int rowBytes, uint8_t* bits, size_t length);
    // Run-time masks of an SWF or vector sprite from one run-length stream per mask,
    // laid out for the current box; only for precise collision.
    void SetupSWFCollisionMasks(unsigned char** data, int* lengths, int count);
    // The mask a frame collides with, its byte length and the box it was laid out for
    // (which the current box may have left since); null when the box collides whole.
    const uint8_t* GetMaskData(int frame, size_t* length = nullptr, tagQFRECT* layout = nullptr) const;
    void FreeMask();
    bool GenerateBitmapData();
    CBitmap32* GenerateBitmapDataForFrame(int frame) const;
    void FreeBitmapData();

    // ---- precise collision (room positions, scales, angles in degrees; box is the
    // placement's bounding box in the room)
    bool PreciseCollision(int frame, const tagQFRECT& box, float x, float y, float xscale, float yscale, float angle,
                          const CSprite* other, int otherFrame, const tagQFRECT& otherBox, float otherX,
                          float otherY, float otherXscale, float otherYscale, float otherAngle) const;
    // Takes the positions as they are: it rounds them itself only for unscaled, unturned
    // sprites, and maps scaled or turned ones from the exact positions.
    bool OrigPreciseCollision(int frame, const tagQFRECT& box, float x, float y, float xscale, float yscale,
                              float angle, const CSprite* other, int otherFrame, const tagQFRECT& otherBox,
                              float otherX, float otherY, float otherXscale, float otherYscale,
                              float otherAngle) const;
    bool PreciseCollisionPoint(int frame, const tagQFRECT& box, int x, int y, float xscale, float yscale,
                               float angle, float px, float py) const;
    bool OrigPreciseCollisionPoint(int frame, const tagQFRECT& box, int x, int y, float xscale, float yscale,
                                   float angle, int px, int py) const;
    bool PreciseCollisionRectangle(int frame, const tagQFRECT& box, float x, float y, float xscale, float yscale,
                                   float angle, const tagQFRECT& rect) const;
    bool OrigPreciseCollisionRectangle(int frame, const tagQFRECT& box, int x, int y, float xscale, float yscale,
                                       float angle, const tagQFRECT& rect) const;
    bool PreciseCollisionEllipse(int frame, const tagQFRECT& box, int x, int y, float xscale, float yscale,
                                 float angle, const tagQFRECT& rect) const;
    bool PreciseCollisionLine(int frame, const tagQFRECT& box, float x, float y, float xscale, float yscale,
                              float angle, float x1, float y1, float x2, float y2) const;
    bool OrigPreciseCollisionLine(int frame, const tagQFRECT& box, int x, int y, float xscale, float yscale,
                                  float angle, int x1, int y1, int x2, int y2) const;
    // Tiles, whose quads come as ColVertPos (room) and ColVertTex (this tile sprite's
    // image). The instance's mask (this sprite's) against a tile's pixels: tileMask is
    // the tile sprite's frame-0 mask, null for a tile without one.
    bool PreciseCollisionTilemap(int frame, const tagQFRECT& box, float x, float y, float xscale, float yscale,
                                 float angle, const ColVertPos& pos, const ColVertTex& tex, const uint8_t* tileMask,
                                 const CSprite* tileSprite) const;
    // A rectangle, the ellipse in a rectangle, a segment against the pixels of a tile of
    // this (tile) sprite; mask is its frame-0 mask. The first two sample pixel centres;
    // a segment's whole steps each read the tile pixel that holds them as shown.
    bool PreciseCollisionTilemapRect(const uint8_t* mask, const ColVertPos& pos, const ColVertTex& tex, float x1,
                                     float y1, float x2, float y2) const;
    bool PreciseCollisionTilemapEllipse(const uint8_t* mask, const ColVertPos& pos, const ColVertTex& tex, float x1,
                                        float y1, float x2, float y2) const;
    bool PreciseCollisionTilemapLine(const uint8_t* mask, const ColVertPos& pos, const ColVertTex& tex, float x1,
                                     float y1, float x2, float y2) const;
    // The ellipse in a rectangle, a segment (x1 <= x2) against a tile's whole quad.
    static bool CollisionTilemapEllipse(const ColVertPos& pos, float x1, float y1, float x2, float y2);
    static bool CollisionTilemapLine(const ColVertPos& pos, float x1, float y1, float x2, float y2);
    // The slots of a skeleton sprite's instance under the room point, into the list
    // (skeleton/skeleton_collision.cpp): the instance's image index wrapped into its
    // animation's frames on track 0, its scale and angle. False for other kinds, or
    // without an instance or a list.
    bool GetSkeletonSlotsAtPoint(CInstance* instance, float x, float y, CDS_List* list);
    // One mask sample at frame coordinates (u, v); floor rounds down instead of truncating.
    // The mask is read with the layout of the box it was built for, never past length.
    bool ColMaskSet(float u, float v, const uint8_t* mask, size_t length, const tagQFRECT& layout, float xscale,
                    float yscale, bool floor) const;

    // ---- drawing (angles in degrees, colours 0xBBGGRR, alpha 0..1)
    void Draw(float subimg, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    void Draw(CInstance* instance);
    void DrawSimple(float subimg, float x, float y);
    void DrawSimple(CInstance* instance);
    void DrawStretched(float subimg, float x, float y, float width, float height, uint32_t colour, float alpha);
    void DrawPart(float subimg, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha);
    void DrawGeneral(float subimg, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                     float alpha);
    void DrawPos(float subimg, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);
    void DrawTiled(float subimg, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                   float rleft, float rtop, float rwidth, float rheight, uint32_t colour, float alpha);

    // ---- building from images (sprite_images.cpp). The loaders answer false and leave
    // the sprite as it was when the data cannot be read or decoded. keepAlpha copies a
    // 32-bit image's own alpha and then ignores removeBack and smooth.
    // A "data:" text (base64 after the first comma), else a file of the save area or,
    // failing that, of the bundle.
    bool LoadFromFile(const char* path, int frames, bool precise, bool removeBack, bool smooth, bool preload,
                      int xorig, int yorig, bool keepAlpha);
    // A PNG, JPEG or GIF image in memory, told by its first bytes.
    bool LoadFromBuffer(const uint8_t* data, int length, int frames, bool precise, bool removeBack, bool smooth,
                        int xorig, int yorig, bool keepAlpha);
    bool LoadFromPNGData(const uint8_t* data, int length, int frames, bool precise, bool removeBack, bool smooth,
                         int xorig, int yorig, bool keepAlpha);
    bool LoadFromJPEGData(const uint8_t* data, int length, int frames, bool precise, bool removeBack, bool smooth,
                          int xorig, int yorig, bool keepAlpha);
    bool LoadFromGIFData(const uint8_t* data, int length, int frames, bool precise, bool removeBack, bool smooth,
                         int xorig, int yorig, bool keepAlpha);
    // A compressed GPU texture as the one frame, its texture made from the data as a
    // texture page is (DDS: DXT5 uploaded as it is; ASTC: kept, never uploaded). The
    // data gives no pixels: the box is the whole image and collisions use the box.
    bool LoadFromDDSData(const uint8_t* data, int length, int frames, bool precise, bool removeBack, bool smooth,
                         int xorig, int yorig, bool keepAlpha);
    bool LoadFromASTCData(const uint8_t* data, int length, int frames, bool precise, bool removeBack, bool smooth,
                          int xorig, int yorig, bool keepAlpha);
    // 32-bit pixels cut into frames of width / frames pixels (frames below 1 count as 1).
    bool LoadFromData(const uint32_t* pixels, int width, int height, int frames, bool precise, bool removeBack,
                      bool smooth, int xorig, int yorig, bool keepAlpha);
    // Starts a background load of the file (a request of the texture load manager).
    bool LoadFromFileAsync(const char* name, int frames, int xorig, int yorig, bool prefetch, bool fromBundle);
    // Builds the sprite from a finished request, taking its data and entries.
    bool SetupFromRequest(SSpriteLoadRequest* request);
    // The bitmap as the only frame.
    void CreateFromBitmap(IBitmap* bitmap, bool precise, bool removeBack, bool smooth, bool preload, int xorig,
                          int yorig, bool keepAlpha);
    // The bitmap stretched to the sprite's size as one more frame.
    void AddFromBitmap(IBitmap* bitmap, bool removeBack, bool smooth, bool keepAlpha);
    void AppendTexture(bool raw);                 // the last frame's texture
    void AddFromSprite(const CSprite* other);     // sprite_merge
    void SetAlphaFromSprite(const CSprite* other);
    IBitmap* GetBitmap32(int frame) const;        // a copy of the frame the caller owns; null without one

    // A copy of a run-time texture through a read-back; -1 when it cannot be read.
    static int32_t CopyTexture(int32_t id);
    // A copy of the entry pointing at the copy of its texture (-1 when it has none).
    static QFTPageEntry* CopyEntry(const QFTPageEntry* source, const std::vector<int32_t>& sourceTextures,
                                   const std::vector<int32_t>& copies);

private:
    // The masks of a vector or SWF block from its run-length streams, laid over the
    // current box (the block's own, set first); the bytes are charged to the chunk being
    // loaded. False, with why and no masks, over the chunk's budget.
    bool MasksFromRuns(const std::vector<std::vector<uint8_t>>& streams, std::string* why);
    // An instance's skeleton at its position, posed by its own animation at its index
    // plus the frames wrapped away since the last draw (which it then forgets).
    void DrawSkeletonOf(CInstance* inst, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    // A frame of a vector or SWF sprite through its drawer; false for other kinds.
    bool DrawShapes(int frame, float xorig, float yorig, float x, float y, float xscale, float yscale, float angle,
                    uint32_t colour, float alpha);
    // Tiles of such a frame over the region, rows outside and columns inside.
    // The SWF and vector branches of DrawTiled.
    void DrawSWFTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                      float top, float width, float height, uint32_t colour, float alpha);
    void DrawVectorTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                         float top, float width, float height, uint32_t colour, float alpha);
    void DrawShapesTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                         float left, float top, float width, float height, uint32_t colour, float alpha);
    static int TruncatedIndex(float subimg);      // toward zero; 0 when not finite
    bool LoadStrip(IBitmapLoader* loader, bool removeBack, bool smooth, int frames, bool keepAlpha);
    bool LoadFromAnimation(IBitmapLoader* loader, bool removeBack, bool smooth);
    bool LoadFromCompressedTexture(const uint8_t* data, int length, int kind, bool precise, int xorig, int yorig);
    void ClearKeepingName();
    void TakeFrames(std::vector<CBitmap32*>& frames, bool removeBack, bool smooth);
    void DropEntries();
    void TakeSkeleton(CSkeletonSprite* skeleton, int width, int height);  // becomes the skeleton sprite, owning it
    bool AddFramesByTexture(const CSprite* other);
};

// The frame drawn for image index i of n frames: floor(i) modulo n, a negative
// remainder taking n more; the floored index itself when n is 0.
int GetIndexFromImageIndex(float index, int count);

// ---------------------------------------------------------------- the list

// The sprite slots; an empty slot holds null. Its length is always g_NumberOfSprites.
struct SpriteArray {
    int32_t length = 0;
    CSprite** items = nullptr;                    // memory-manager block
};
extern SpriteArray g_SpriteItems;
extern int32_t g_NumberOfSprites;                 // slots in use
extern int32_t g_OriginalNumberOfSprites;         // as the game data made them
extern char** g_SpriteNames;                      // one owned text per slot; null for an empty slot

CSprite* Sprite_Data(int index);                  // null out of range or for an empty slot
int _GetSpriteFrames(int sprite);                 // the frame count of a sprite: 0 when it does not exist
bool Sprite_Exists(int index);
int32_t Sprite_Number();
const char* Sprite_Name(int index);               // "<undefined>" for a bad index or empty slot
int32_t Sprite_Find(const char* name);            // -1 when none
void Sprite_List(std::vector<int32_t>& indices);  // appends every existing index, in order
int32_t CountSprites();
// The bounding boxes of every instance whose collision sprite is the sprite are marked
// to be recomputed (active instances of the current room, then deactivated ones).
void MarkInstancesAsDirty(int sprite);
extern CSprite** g_pOriginalSprites;              // the game data's sprites by index (g_OriginalNumberOfSprites)

// What a web fetch (or a native extension's fetch) builds a sprite with when the reply
// comes: the handler's user data.
struct SpriteAddInfo {
    int32_t index;
    int32_t frames;
    int32_t xorig, yorig;
    int32_t flags;                                // bit 0 precise, 1 remove background, 2 smooth, 3 preload
};

// New sprites from a file (save area, then bundle; ".qfs" files are SWF sprites), a
// "data:" text or a web address ("http://", "https://": the index at once, filled when
// the reply comes, reported by event 60; with placeholder a failed fetch leaves the
// placeholder image). -1, and the list as it was, when the file is missing or cannot
// be loaded.
int32_t Sprite_Add(const char* name, int frames, bool precise, bool removeBack, bool smooth, bool preload, int xorig,
                   int yorig, bool placeholder = false);
// From a file whose own alpha is kept (no background removal, no smoothing).
int32_t Sprite_Add_Alpha(const char* name, int frames, bool precise, bool preload, int xorig, int yorig);
bool Sprite_Replace_Alpha(int index, const char* name, int frames, bool precise, bool preload, int xorig, int yorig);
// From 32-bit pixels in memory, their alpha kept.
int32_t Sprite_Add_BIN(const uint32_t* pixels, int width, int height, int frames, bool precise, bool smooth, int xorig,
                       int yorig);
// Fills the slot's sprite with a 64 x 64 disc in the drawing colour; the index, or -1
// when no surface could be drawn into.
int32_t Sprite_CreatePlaceholder(int index);
// A native extension's sprite: a new empty one (its index through `index`) and the
// record it completes with ASYNCFunc_SpriteAdd; the record goes with the request.
SpriteAddInfo* QFCreateSpriteAsync(int* index, int xorig, int yorig, int frames, int flags);
// The reply of a sprite fetch (user data a SpriteAddInfo): event 60's map, the sprite
// built from the data when the status is 200.
int ASYNCFunc_SpriteAdd(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
// The same, but a status other than 200 leaves the placeholder image and no map.
int ASYNCFunc_SpriteAddOrCreatePlaceholder(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
void ASYNCFunc_SpriteCleanup(HTTP_REQ_CONTEXT* record);
// The reply of sprite_add_ext's fetch (user data a block holding the sprite load
// request's id): hands the data to the request, which decodes it; no event of its own
// (the request reports by event 60), so -1.
int ASYNCFunc_SpriteAddAsync(HTTP_REQ_CONTEXT* record, void* requestId, int32_t* mapId);
// Frees that block.
void ASYNCFunc_SpriteAddAsyncCleanup(HTTP_REQ_CONTEXT* record);
// Loaded in the background; the outcome always arrives as event 60.
int32_t Sprite_Add_Async(const char* name, int frames, int xorig, int yorig, bool prefetch);
// Reloads a slot; false when it was not loaded (a web address answers later, by event 60).
bool Sprite_Replace(int index, const char* name, int frames, bool precise, bool removeBack, bool smooth,
                    bool preload, int xorig, int yorig);
int32_t Sprite_AddEmpty(const char* name);        // a new empty sprite's index; "__newsprite<n>" when name is null
int32_t Sprite_Duplicate(int index);              // a copy with its own frames, or -1
bool Sprite_Assign(int destination, int source);
bool Sprite_Delete(int index);                    // false for a bad index or empty slot; the slot stays, empty
void Sprite_InitTextures();
void Sprite_FreeTextures();
void Sprite_Free();
void FINALIZE_Sprite_Main();                      // deletes every sprite and name, empties the list

// How a sprite lets go of its sequence: the sequence layer, above this one, fills it as
// the program starts (out of the collector's global roots with collection on, deleted
// with it off). Empty with a sequence to release stops the program, naming it.
extern void (*g_SpriteSequenceRelease)(CSequence* sequence);
// How a sprite record's sequence is built, as the record is read (the tracks take
// their ids then, ahead of the chunks that follow): the sequence layer fills it as the
// program starts. It attaches the sequence read from record to the sprite and moves
// the sprite's origin to the sequence's; false, nothing attached, when the record is
// damaged. Empty, the sprite keeps the record only (i_kept.sequence) and no sequence.
extern bool (*g_SpriteSequenceLoad)(CSprite* sprite, const uint8_t* record, const uint8_t* base);

// The vector shape cache's per-frame trim (draw/vector_cache.h).
void PruneVectorShapeLRUCache();
// The vector-sprite settings scripts set; nothing reads them until vector sprites draw.
extern bool g_SWF_AA, g_SVG_AA;                   // the fringe of SWF and vector sprites on
extern float g_SWF_AA_extrascale, g_SVG_AA_extrascale;   // the fringe's width factor, 0..1
void FINALIZE_Sprite_Class();
