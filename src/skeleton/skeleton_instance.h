// Skeleton sprites (CSkeletonSprite: the skeleton data, atlas and page textures a
// sprite shares) and skeleton instances (CSkeletonInstance: one posed skeleton with its
// animation state and bounds per instance), as instances, drawing and collision use
// them.
//
// The code lives in skeleton_sprite.cpp (building from the game data, from texts and
// from files; page textures with skeleton_atlas_host.cpp), skeleton_instance.cpp
// (animation, frames and events), skeleton_parts.cpp (slots, attachments, bones and
// lists for scripts), skeleton_draw.cpp (drawing) and skeleton_collision.cpp (bounds
// and collisions).
// Background file loads (skeleton_sprite_async.cpp) go through the texture load
// manager's sprite request, which holds the skeleton until its sprite takes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/qf_rect.h"
#include "skeleton_animation_state.h"

class CDS_List;
class CSkeletonSkin;
class CInstance;
class CSkeletonInstance;
class CSprite;
struct QFTPageEntry;
struct spAnimation;
struct spColor;
struct spAnimationState;
struct spAnimationStateData;
struct spAtlas;
struct spRegionAttachment;
struct spSkeleton;
struct spSkeletonBounds;
struct spSkeletonClipping;
struct spSkeletonData;
struct spSkeletonJson;

// Region corners and mesh vertices of a posed skeleton, each running extreme cut to a
// whole number; false when no region or mesh attachment was seen.
bool GetSkeletonBounds(spSkeleton* skeleton, tagQFRECT* box);

// The atlas page's renderer object: where its texture comes from.
struct OstrelPageTexture {
    QFTPageEntry* entry = nullptr;                // the sprite's packed-page entry, or null
    int32_t textureId = -1;                       // own texture when there is no entry; -1 none
    bool notOwned = false;                        // the texture belongs to another sprite
    int32_t TextureId() const;                    // the entry's texture when there is one
};

class CSkeletonSprite {
public:
    spSkeletonJson* m_pJson = nullptr;
    spSkeletonData* m_pSkeletonData = nullptr;    // shared by every instance of the sprite
    spAtlas* m_pAtlas = nullptr;
    spSkeletonClipping* m_pClipper = nullptr;     // made by the first draw that clips
    bool m_premultiplied = false;
    std::vector<int32_t> m_atlasTextures;         // texture id of each atlas page; -1 none

    static CInstance* ms_drawInstance;            // the instance whose skeleton is being drawn or posed

    CSkeletonSprite() = default;
    // Game data, versions 0 and 1: texts followed by one page's texture data.
    CSkeletonSprite(const uint8_t* data, int jsonLength, int atlasLength, int textureSize, int textureWidth,
                    int textureHeight);
    // Game data, versions 2 and 3: `data` is the JSON text; the page records follow the
    // atlas text and page i uses the sprite's i-th page entry.
    CSkeletonSprite(const uint8_t* data, int jsonLength, int atlasLength, int pageCount, const CSprite* sprite);
    // The file form: PATH's folder and name without extension; loaded at once for a
    // negative request id, else in the background for that sprite load request.
    CSkeletonSprite(const char* path, int requestId);
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // Reads plain (already unscrambled) texts; page images resolve in `folder`, or from
    // the loading arrays when a game-data load set them.
    bool LoadFromText(const char* json, int jsonLength, const char* atlas, int atlasLength, const char* folder);
    bool LoadFromFile(const char* name, const char* folder);
    // Starts reading the texts into the request; false when there is no such request.
    bool LoadFromFileAsync(const char* name, const char* folder, int requestId);
    // The page textures from the request's files, once it has read them; false unless
    // the request holds this skeleton and its atlas was made for it.
    bool FixupTexturesFromAsyncRequest(int requestId);
    void RecordPageTextures();                    // m_atlasTextures from the pages' records
    bool HasData() const { return m_pJson != nullptr && m_pSkeletonData != nullptr && m_pAtlas != nullptr; }
    float FirstAnimationDuration() const;         // seconds; 0 without animations
    const char* Error() const;                    // the JSON reader's message, or ""

    // Restores a scrambled text in place; Scramble is its inverse, for writers.
    static void SimpleDecode(uint8_t* text, int length);
    static void Scramble(uint8_t* text, int length);

    int GetNumAtlasTextures() const;
    // Page `index`'s texture; an index of 0 or less, or past the pages, gives the first.
    int32_t GetAtlasTextureID(int index) const;

    // ---- the data's parts for scripts (skeleton_parts.cpp); lists are appended to
    void GetAnimationList(CDS_List* list) const;
    void GetSkinList(CDS_List* list) const;
    void GetBoneList(CDS_List* list) const;
    void GetSlotList(CDS_List* list) const;
    void GetSlotData(CDS_List* list) const;       // one ds map per slot, setup attachments
    // Every attachment name any skin holds for the slot, sorted, without repeats.
    std::vector<std::string> GetAttachmentsForSlot(const char* slot) const;

    // The setup pose's box over its region and mesh attachments, trying the default
    // skin and then every skin in order; false when none shows any.
    bool GetSkeletonSpriteBounds(tagQFRECT* box) const;
    bool GetSkeletonSpriteSize(int* width, int* height) const;

    // ---- drawing (skeleton_draw.cpp)
    // The sprite draw: poses ms_drawInstance's skeleton at the frame, or draws the
    // first animation and default skin when there is no draw instance.
    void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
              CSprite* sprite);
    // With an animation and skin by name (null: the first and the default); the
    // instance's own skeleton when given, else a temporary one.
    void Draw(const char* animation, const char* skin, float frame, float x, float y, float xscale, float yscale,
              float angle, uint32_t colour, float alpha, CInstance* instance, CSprite* sprite);
    // A temporary skeleton at `time` seconds into the animation.
    void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha);
    // The collision bounds of a temporary skeleton, in the current draw colour.
    void DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale, float angle,
                       uint32_t colour, CSprite* sprite);
    void DrawSkeleton(spSkeleton* skeleton, float x, float y, uint32_t colour, float alpha, float angle);
    static void DrawCollisionBounds(const spSkeletonBounds* bounds, float x, float y);
    // A copy of another instance's skeleton with the animation and skin given, showing
    // the attachments the source's slots show.
    void DrawFrame(const CSkeletonInstance* source, const char* animation, const char* skin, float frame, float x,
                   float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    // Fills the list with the names of the slots whose attachments hold the point
    // (relative to the instance), the last in slot order first. The instance's own
    // skeleton is posed, after starting the animation and showing the skin when they
    // are given; without one a temporary skeleton of the sprite with the animation and
    // skin given (the first and the default when null).
    void GetSlotsAtSpritePos(CInstance* instance, const char* animation, const char* skin, float frame, float xscale,
                             float yscale, float angle, float px, float py, CDS_List* list);
};

class CSkeletonInstance {
public:
    float m_frame = 0.0f;                         // frame of the last pose, wrapped into [0, frames)
    int32_t m_direction = 0;                      // +1, -1 or 0: the last frame change
    float m_lastDrawFrame = -1.0f;                // frame of the last pose made while drawing
    bool m_drawCollision = false;
    bool m_dirty = false;                         // forces the next pose
    float m_angle = 0.0f;                         // of the last pose
    spSkeleton* m_pSkeleton = nullptr;
    spSkeletonBounds* m_pBounds = nullptr;        // skeleton space
    spSkeletonBounds* m_pRotatedBounds = nullptr; // turned by -angle: what collisions test
    spAnimation* m_pCurrentAnimation = nullptr;   // last started on track 0
    spAnimationState* m_pAnimationState = nullptr;
    spAnimationStateData* m_pStateData = nullptr;
    spSkeletonData* m_pSkeletonData = nullptr;    // the sprite's; not owned
    CSkeletonSkin* m_pSkinObject = nullptr;       // a script's skin object being shown, or null
    std::vector<spRegionAttachment*> m_createdAttachments;   // made by scripts, in creation order
    std::vector<spAtlas*> m_createdAtlases;       // the one-page atlas of each

    explicit CSkeletonInstance(CSkeletonSprite* sprite);
    CSkeletonInstance(const CSkeletonInstance& source);
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;
    ~CSkeletonInstance();

    CSkeletonSprite* GetSkeletonData() const { return m_pSprite; }

    // ---- animation and frames
    bool SelectAnimation(const char* name, bool loop, CInstance* instance);
    // True when the new animation mixes in from the previous one.
    bool SelectAnimationExt(const char* name, int track, bool loop, CInstance* instance);
    void SetAnimationMix(const char* from, const char* to, float duration);
    void ClearAnimation(int track, bool fade, float duration);
    std::string GetAnimation(int track) const;
    int FrameCount(CSprite* sprite, int track) const;
    float FrameDuration(CSprite* sprite) const;
    float ImageIndex(int track) const;
    void SetImageIndex(int track, float frame);
    bool Looping(int track) const;
    bool Finished(int track) const;
    float GetDuration(const char* name) const;
    int GetFrames(const char* name) const;
    // Frames at which the event fires in the animation; empty with a console warning.
    std::vector<float> GetAnimationEventFrames(const char* animation, const char* event) const;
    void SelectSkin(const char* name);            // null: the default skin
    void SelectSkin(CSkeletonSkin* skin);         // held while shown
    // A new skin object combining the named skins of the data, in order.
    CSkeletonSkin* CreateSkinFromSkins(const char* name, const std::vector<std::string>& names) const;
    std::string GetSkin() const;

    // ---- slots, attachments and bones (skeleton_parts.cpp)
    void SetSlotColour(const char* slot, uint32_t colour);
    void SetSlotAlpha(const char* slot, float alpha);
    int64_t GetSlotColour(const char* slot) const;   // packed 0xAABBGGRR; -1 for an unknown slot
    float GetSlotAlpha(const char* slot) const;      // 1 for an unknown slot
    void GetSlotData(CDS_List* list) const;          // the slots' current attachments
    void SetAttachment(const char* slot, const char* attachment, bool createdOnly);
    // A region attachment showing a sprite frame (its page texture is the sprite's);
    // with replace, the created attachment of that name gives way to it everywhere.
    void CreateAttachment(const char* name, const CSprite* sprite, int image, uint32_t colour, bool replace,
                          float xorigin, float yorigin, float xscale, float yscale, float rotation, float alpha);
    // The same over a region (u, v)-(u2, v2) of any texture, the page named pageName.
    void CreateAttachment(const char* name, const char* pageName, int32_t texture, int width, int height, bool replace,
                          float u, float v, float u2, float v2, float x, float y, float scaleX, float scaleY,
                          float rotation, const spColor& colour);
    bool DestroyAttachment(const char* name);
    spRegionAttachment* FindCreatedAttachment(const char* name) const;
    const char* FindAttachment(const char* slot, const char* attachment, bool createdOnly) const;
    std::string GetAttachment(const char* slot) const;
    bool GetBoneData(const char* bone, int map) const;
    bool SetBoneData(const char* bone, int map);
    bool GetBoneState(CInstance* instance, const char* bone, int map) const;
    bool SetBoneState(CInstance* instance, const char* bone, int map);

    // Poses the skeleton for the frame, scales and angle; true when it was re-posed.
    bool SetAnimationTransform(float frame, float xscale, float yscale, float angle, CInstance* instance,
                               CSprite* sprite);
    // Poses at the frame of time seconds into the current animation, at the game's rate.
    void SetAnimationTransformTime(float time, float xscale, float yscale, float angle);
    void SetAnimationTransformInstance(CInstance* instance);
    void UpdateWorldTransformAndBounds();

    // ---- bounds (skeleton_collision.cpp)
    // Poses and writes the rotated bounds' box placed at (x, y); false when the
    // skeleton has no bounding polygons.
    bool ComputeBoundingBox(tagQFRECT& box, float frame, float x, float y, float xscale, float yscale,
                            float angle);
    bool GetBoundingBox(float* minX, float* minY, float* maxX, float* maxY);
    int GetNumBoundingBoxAttachments();
    bool GetBoundingBoxAttachment(int index, std::string* name, int* count, std::vector<float>* points);
    static void RotateSkeletonBounds(spSkeletonBounds* bounds, float angle, float x, float y);

    // ---- collision tests of the posed bounding polygons at (x, y)
    bool PointCollision(float frame, float x, float y, float xscale, float yscale, float angle, float px,
                        float py);
    bool RectangleCollision(float frame, float x, float y, float xscale, float yscale, float angle, float x1,
                            float y1, float x2, float y2);
    // The ellipse inscribed in the rectangle.
    bool EllipseCollision(float frame, float x, float y, float xscale, float yscale, float angle, float x1,
                          float y1, float x2, float y2);
    bool LineCollision(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                       float x2, float y2);
    // Edges of the other's polygons crossing this one's; containment alone is no contact.
    bool SkeletonCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                           CSkeletonInstance* other, float otherFrame, float otherX, float otherY,
                           float otherXscale, float otherYscale, float otherAngle);
    // Against a sprite's mask placed with its own box, position, scales and angle.
    bool SpriteCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                         const CSprite* sprite, int spriteFrame, const tagQFRECT& spriteBox, float spriteX,
                         float spriteY, float spriteXscale, float spriteYscale, float spriteAngle);

    // The animation state's listener turns user events into other event 59.
    void EventCallback(int track, int type, void* event);

private:
    void SetupSkeletonData(spSkeletonData* data);
    void DisposeCreatedAttachments();
    void ReleaseSkinObject();
    void CopyCreatedAttachments(const CSkeletonInstance& source);
    void SetOnlySkinSlots();
    float Fps(CSprite* sprite) const;
    CSkeletonSprite* m_pSprite = nullptr;
};

extern bool g_OstrelPerSlotBlendmodes;           // slots draw with their own blend modes
extern bool g_OstrelOverrideDefaultBlendmode;    // premultiplied pages switch ordinary blending

// The listener of every skeleton instance's animation state: hands the entry's track,
// the type and the event to the instance (the state's user data).
void _spAnimationCallback(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event);
