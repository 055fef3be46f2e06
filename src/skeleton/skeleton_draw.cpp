// Skeleton drawing: every slot in draw order gives the world vertices of its region or
// mesh attachment, clipped when a clipping attachment is active, coloured by the draw,
// skeleton, slot and attachment colours, as triangles on its atlas page's texture in
// the vertex batch; blend states follow the page's premultiplied flag and, when asked,
// the slot's blend mode. Also the bounds lines of the collision view.
#include <cmath>
#include <cstring>

#include "core/instance.h"
#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "draw/sprite.h"
#include "draw/transforms.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/render_state.h"
#include "gfx/shader_assets.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "skeleton_animation.h"
#include "skeleton_animation_state.h"
#include "skeleton_atlas.h"
#include "skeleton_attachments.h"
#include "skeleton_bone.h"
#include "skeleton_bounds.h"
#include "skeleton_clipping.h"
#include "skeleton_data.h"
#include "skeleton_instance.h"
#include "skeleton_skeleton.h"
#include "skeleton_skin.h"

// When set, each slot's own blend mode is applied and the override below has no effect.
bool g_OstrelPerSlotBlendmodes = false;
// When set, slots on premultiplied pages get matching blend factors, but only if the caller's
// state is ordinary alpha blending.
bool g_OstrelOverrideDefaultBlendmode = true;

namespace {

constexpr float kDrawPi = 3.14159265358979f;
// Blend factors in the numbering that g_States takes for the source and destination states.
constexpr uint32_t kOne = 2, kInvSrcColour = 4, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestColour = 9;

std::vector<float> g_ostrelTransVerts;            // world vertices, reused across draws
// The shader the handle below was looked up for. It is kept across draws, so the lookup by name
// runs only when the active shader changes.
Shader* g_OstrelCurrUserShader = nullptr;
// -1 stands for no such uniform, or no user shader, and switches the tint step off.
int g_OstrelTintBlackUniform = -1;
// The last tint sent, compared with each slot's so that an unchanged value costs no flush.
float g_OstrelTintBlackCol[4] = {0, 0, 0, 0};

// Premultiplied pages already carry alpha in their colours, so normal and additive take a source
// factor of one instead of source alpha. Multiply and screen use the same pair for both kinds of
// page.
void ConvertOstrelBlend(int mode, bool premultiplied, uint32_t* source, uint32_t* destination)
{
    switch (mode) {
    case SP_BLEND_MODE_NORMAL: *source = premultiplied ? kOne : kSrcAlpha, *destination = kInvSrcAlpha; return;
    case SP_BLEND_MODE_ADDITIVE: *source = premultiplied ? kOne : kSrcAlpha, *destination = kOne; return;
    case SP_BLEND_MODE_MULTIPLY: *source = kDestColour, *destination = kInvSrcAlpha; return;
    case SP_BLEND_MODE_SCREEN: *source = kOne, *destination = kInvSrcColour; return;
    default: *source = kSrcAlpha, *destination = kInvSrcAlpha; return;
    }
}

// Colour and alpha get the same factors. DrawSkeleton saves and restores all four states because
// this overwrites all four.
void SetBlend(uint32_t source, uint32_t destination)
{
    g_States.SetRenderState(eRS_SrcBlend, source);
    g_States.SetRenderState(eRS_DestBlend, destination);
    g_States.SetRenderState(eRS_SrcBlendAlpha, source);
    g_States.SetRenderState(eRS_DestBlendAlpha, destination);
}

// A channel out of 0 to 1 (a script's alpha of 2) is held to its end: its byte would
// otherwise spill into the next channel of the packed colour.
uint32_t ColourChannel(float v)
{
    // An alpha of 2 is held to 1 and gives 255, and 0.5 gives 127 as the fraction is cut off.
    // Unclamped, 2 would give 510, which needs nine bits.
    const float c = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return uint32_t(c * 255.0f);
}

// Returns room for at least this many floats, growing to the next power of two: 100 floats make a
// buffer of 128. The pointer holds only until a later call grows the buffer, and each call hands
// out the same memory, so a slot's vertices must be used up before the next slot asks.
float* Scratch(int floats)
{
    if (int(g_ostrelTransVerts.size()) < floats) {
        size_t n = 1;
        while (n < size_t(floats)) n <<= 1;
        // The old contents are not kept; callers write their vertices afresh each time.
        g_ostrelTransVerts.assign(n, 0.0f);
    }
    return g_ostrelTransVerts.data();
}

// Follows the attachment's atlas region to its page, the page's texture record and then the
// texture table. A gap at any step gives null, and DrawSkeleton then skips the triangles of that
// slot.
Texture* PageTexture(const void* rendererObject)
{
    // The cast is unchecked, so a region or mesh attachment must have an spAtlasRegion, or null,
    // as its renderer object.
    const auto* region = static_cast<const spAtlasRegion*>(rendererObject);
    if (region == nullptr || region->page == nullptr) return nullptr;
    const auto* record = static_cast<const OstrelPageTexture*>(region->page->rendererObject);
    if (record == nullptr) return nullptr;
    const int32_t id = record->TextureId();
    if (id < 0) return nullptr;
    RTexture* t = GR_Texture_Get(id, false, false, false, true);
    return t != nullptr ? t->pTexture : nullptr;
}

// A missing region or page counts as not premultiplied, which keeps ordinary alpha blending.
bool PagePremultiplied(const void* rendererObject)
{
    const auto* region = static_cast<const spAtlasRegion*>(rendererObject);
    return region != nullptr && region->page != nullptr && region->page->pma != 0;
}

// A temporary skeleton instance of the sprite, gone with the scope.
struct TemporaryInstance {
    explicit TemporaryInstance(CSkeletonSprite* sprite) : instance(new CSkeletonInstance(sprite)) {}
    ~TemporaryInstance() { delete instance; }
    // A copy would delete the same instance a second time.
    TemporaryInstance(const TemporaryInstance&) = delete;
    TemporaryInstance& operator=(const TemporaryInstance&) = delete;
    CSkeletonInstance* instance;
};

}  // namespace

// ---------------------------------------------------------------- entry points

void CSkeletonSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                           float alpha, CSprite* sprite)
{
    // Draws the skeleton of the instance being drawn now, with the animation and skin it already
    // has. Without one, the other overload poses a temporary instance with a null animation and
    // skin.
    CInstance* draw = ms_drawInstance;
    CSkeletonInstance* skeleton = draw != nullptr ? draw->SkeletonAnimation() : nullptr;
    if (skeleton == nullptr) {
        Draw(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr, sprite);
        return;
    }
    // The y direction is set before the pose is worked out, here and in the other entry points,
    // since the bone transforms depend on it.
    spBone_setYDown(1);
    if (skeleton->m_pSkeleton == nullptr) return;
    // The pose has to be brought up to date first: DrawSkeleton reads the bones as they stand, and
    // the bounds lines below use the rotated bounds.
    skeleton->SetAnimationTransform(frame, xscale, yscale, angle, draw, sprite);
    DrawSkeleton(skeleton->m_pSkeleton, x, y, colour, alpha, angle);
    if (skeleton->m_drawCollision) DrawCollisionBounds(skeleton->m_pRotatedBounds, x, y);
}

void CSkeletonSprite::Draw(const char* animation, const char* skin, float frame, float x, float y, float xscale,
                           float yscale, float angle, uint32_t colour, float alpha, CInstance* instance,
                           CSprite* sprite)
{
    if (m_pSkeletonData == nullptr) return;
    spBone_setYDown(1);
    // An instance with a skeleton of its own is changed in place, so the animation and skin chosen
    // here stay with it after the draw. Otherwise the temporary one takes the changes and is
    // deleted on every way out.
    CSkeletonInstance* own = instance != nullptr ? instance->SkeletonAnimation() : nullptr;
    TemporaryInstance temporary(own == nullptr ? this : nullptr);
    CSkeletonInstance* skeleton = own != nullptr ? own : temporary.instance;
    if (skeleton->m_pSkeleton == nullptr) return;
    // Kept to compare after the selections: m_dirty is raised only when the current animation has
    // really become another one, and is otherwise left as it was.
    const spAnimation* before = skeleton->m_pCurrentAnimation;
    if (animation != nullptr) {
        if (skeleton->GetAnimation(0) != animation) skeleton->SelectAnimation(animation, true, nullptr);
    } else {
        skeleton->SelectAnimation(nullptr, true, nullptr);
    }
    skeleton->SelectSkin(skin);
    if (skeleton->m_pCurrentAnimation != before) skeleton->m_dirty = true;
    skeleton->SetAnimationTransform(frame, xscale, yscale, angle, nullptr, sprite);
    DrawSkeleton(skeleton->m_pSkeleton, x, y, colour, alpha, angle);
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                               float yscale, float angle, uint32_t colour, float alpha)
{
    if (m_pSkeletonData == nullptr) return;
    spBone_setYDown(1);
    // Posing a temporary instance keeps this draw from moving the animation of any live instance
    // that uses the sprite.
    TemporaryInstance temporary(this);
    CSkeletonInstance* skeleton = temporary.instance;
    if (skeleton->m_pSkeleton == nullptr) return;
    skeleton->SelectAnimation(animation, true, nullptr);
    skeleton->SelectSkin(skin);
    // Takes a time where the other entry points take a frame; the rest of the path is the same.
    skeleton->SetAnimationTransformTime(time, xscale, yscale, angle);
    DrawSkeleton(skeleton->m_pSkeleton, x, y, colour, alpha, angle);
}

void CSkeletonSprite::DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale,
                                    float angle, uint32_t, CSprite* sprite)
{
    if (m_pSkeletonData == nullptr) return;
    spBone_setYDown(1);
    TemporaryInstance temporary(this);
    CSkeletonInstance* skeleton = temporary.instance;
    if (skeleton->m_pSkeleton == nullptr) return;
    skeleton->SelectAnimation(animation, true, nullptr);
    skeleton->SetAnimationTransform(frame, xscale, yscale, angle, nullptr, sprite);
    // The bounds are used after the transform call, which has put this frame's pose and angle into
    // them, so only the position is left to add.
    DrawCollisionBounds(skeleton->m_pRotatedBounds, x, y);
}

// Draws another frame or animation of a live skeleton without disturbing it: a copy is posed, then
// given the attachments that the source shows now.
void CSkeletonSprite::DrawFrame(const CSkeletonInstance* source, const char* animation, const char* skin, float frame,
                                float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    if (source == nullptr || source->m_pSkeleton == nullptr) return;
    spBone_setYDown(1);
    CSkeletonInstance copy(*source);
    if (copy.m_pSkeleton == nullptr) return;
    copy.SelectAnimation(animation, true, nullptr);
    copy.SelectSkin(skin);
    copy.SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    // Runs after posing, so that these attachments have the last word over those chosen by the
    // skin or the animation. Slots are matched by index, up to the shorter of the two lists.
    for (int i = 0; i < source->m_pSkeleton->slotsCount && i < copy.m_pSkeleton->slotsCount; ++i) {
        const spAttachment* shown = source->m_pSkeleton->slots[i]->attachment;
        // An empty slot in the source is emptied in the copy too. A shown attachment is swapped in
        // only if the copy finds a created one of that name; otherwise the slot keeps what its own
        // skin and animation gave it.
        if (shown == nullptr) spSlot_setAttachment(copy.m_pSkeleton->slots[i], nullptr);
        else if (spRegionAttachment* created = copy.FindCreatedAttachment(shown->name))
            spSlot_setAttachment(copy.m_pSkeleton->slots[i], &created->super);
    }
    DrawSkeleton(copy.m_pSkeleton, x, y, colour, alpha, angle);
}

// ---------------------------------------------------------------- geometry

void CSkeletonSprite::DrawSkeleton(spSkeleton* skeleton, float x, float y, uint32_t colour, float alpha, float angle)
{
    if (skeleton == nullptr) return;
    // Blend set-up: per-slot modes restore afterwards; the override only replaces
    // ordinary alpha blending.
    uint32_t saved[4] = {g_States.GetRenderState(eRS_SrcBlend), g_States.GetRenderState(eRS_DestBlend),
                         g_States.GetRenderState(eRS_SrcBlendAlpha), g_States.GetRenderState(eRS_DestBlendAlpha)};
    const bool perSlot = g_OstrelPerSlotBlendmodes;
    // All four saved states must be ordinary alpha blending. If the caller has set up anything
    // else, such as additive, that choice stands and vertex colours are not multiplied by alpha.
    const bool override = !perSlot && g_OstrelOverrideDefaultBlendmode && saved[0] == kSrcAlpha &&
                          saved[1] == kInvSrcAlpha && saved[2] == kSrcAlpha && saved[3] == kInvSrcAlpha;
    // Tracks which blend is set now, so states change only where the page kind does. Pages in the
    // order premultiplied, premultiplied, straight, premultiplied cause three changes, not four.
    bool overridePremultiplied = false;

    Shader* shader = g_NextActiveUserShader;
    bool tintSent = true;                         // false: the shader has not had the value yet
    // A handle belongs to one shader, so a change of shader looks it up again. Clearing tintSent
    // makes the first slot send its tint even if it equals the remembered one, which went to a
    // different shader.
    if (shader != g_OstrelCurrUserShader) {
        g_OstrelCurrUserShader = shader;
        g_OstrelTintBlackUniform = shader != nullptr ? Shader_Get_Uniform_Handle(shader, "tw_OstrelTintBlackColour") : -1;
        tintSent = false;
    }

    // Red is in the lowest byte: 0xFF8000 gives red 0, green 128/255 or about 0.5, and blue 1.
    const float red = float(colour & 0xFF) / 255.0f, green = float((colour >> 8) & 0xFF) / 255.0f,
                blue = float((colour >> 16) & 0xFF) / 255.0f;
    // The sign is turned because y grows downward, so a positive angle turns counterclockwise on
    // screen. At 90 degrees c is 0 and s is -1, and the point (1, 0) lands at (x, y - 1), above
    // the origin.
    const float theta = -angle * kDrawPi / 180.0f, c = std::cos(theta), s = std::sin(theta);
    // Two triangles over the four corners of a region, sharing the edge between corners 0 and 2.
    static const unsigned short kQuad[6] = {0, 1, 2, 2, 3, 0};

    for (int i = 0; i < skeleton->slotsCount; ++i) {
        // Taken from drawOrder, not slots, because animations can reorder drawing. Clipping
        // depends on this order as well: a clip covers the slots drawn from its start to its end
        // slot.
        spSlot* slot = skeleton->drawOrder[i];
        spAttachment* attachment = slot->attachment;
        if (attachment == nullptr) {
            // An empty slot may still be the end slot of the active clip. Skipping this call would
            // let the clip run on over later slots.
            if (m_pClipper != nullptr) spSkeletonClipping_clipEnd(m_pClipper, slot);
            continue;
        }
        // White and a null region remain for other attachment types, which then get no texture and
        // draw nothing.
        spColor ac = {1, 1, 1, 1};
        bool premultiplied = false;
        const void* region = nullptr;
        if (attachment->type == SP_ATTACHMENT_REGION) {
            auto* r = reinterpret_cast<spRegionAttachment*>(attachment);
            ac = r->color;
            region = r->rendererObject;
            premultiplied = PagePremultiplied(region);
        } else if (attachment->type == SP_ATTACHMENT_MESH) {
            auto* m = reinterpret_cast<spMeshAttachment*>(attachment);
            ac = m->color;
            region = m->rendererObject;
            premultiplied = PagePremultiplied(region);
        }
        float vr = red * ac.r * skeleton->color.r * slot->color.r;
        float vg = green * ac.g * skeleton->color.g * slot->color.g;
        float vb = blue * ac.b * skeleton->color.b * slot->color.b;
        // The draw's alpha enters here alone. The colours stay straight until a branch below
        // multiplies them by va for a premultiplied page.
        const float va = ac.a * skeleton->color.a * slot->color.a * alpha;
        if (perSlot) {
            uint32_t src, dst;
            ConvertOstrelBlend(slot->data->blendMode, premultiplied, &src, &dst);
            SetBlend(src, dst);
            // With a source factor of one the blend no longer applies alpha, so the vertex colour
            // has to: a red of 1 at va 0.5 becomes 0.5. Without this, faded slots would stay at
            // full brightness.
            if (premultiplied) vr *= va, vg *= va, vb *= va;
        } else if (override) {
            if (premultiplied) {
                if (!overridePremultiplied) SetBlend(kOne, kInvSrcAlpha);
                overridePremultiplied = true;
                vr *= va, vg *= va, vb *= va;
            } else {
                // Goes back to ordinary blending after a premultiplied slot; the straight colours
                // then need no multiplying.
                if (overridePremultiplied) SetBlend(kSrcAlpha, kInvSrcAlpha);
                overridePremultiplied = false;
            }
        }
        if (shader != nullptr && g_OstrelTintBlackUniform >= 0) {
            // A slot without a dark colour sends zeros, so it does not inherit the tint of the
            // slot before it.
            const spColor dark = slot->darkColor != nullptr ? *slot->darkColor : spColor{0, 0, 0, 0};
            const float tint[4] = {red * dark.r, green * dark.g, blue * dark.b, alpha};
            if (!tintSent || std::memcmp(tint, g_OstrelTintBlackCol, sizeof tint) != 0) {
                tintSent = true;
                // Vertices already batched were meant for the old tint, so they are drawn before
                // the uniform changes. The comparison above keeps runs of equally tinted slots in
                // one batch.
                Graphics::Flush();
                std::memcpy(g_OstrelTintBlackCol, tint, sizeof tint);
                Shader_Set_Uniform_F(g_OstrelTintBlackUniform, 4, tint[0], tint[1], tint[2], tint[3]);
            }
        }

        const float* vertices = nullptr;
        const float* uvs = nullptr;
        const unsigned short* indices = nullptr;
        int vertexFloats = 0, indexCount = 0;
        if (attachment->type == SP_ATTACHMENT_CLIPPING) {
            // Made at the first clipping attachment and kept in the sprite for later draws, so
            // skeletons that never clip leave it null.
            if (m_pClipper == nullptr) m_pClipper = spSkeletonClipping_create();
            // The slot step goes on to its end, so that a clip whose end slot is its own
            // slot ends at once.
            spSkeletonClipping_clipStart(m_pClipper, slot, reinterpret_cast<spClippingAttachment*>(attachment));
        } else if (attachment->type == SP_ATTACHMENT_MESH) {
            auto* m = reinterpret_cast<spMeshAttachment*>(attachment);
            // A count of floats, two for each vertex: a mesh of 10 vertices needs 20.
            vertexFloats = m->super.worldVerticesLength;
            float* world = Scratch(vertexFloats);
            spVertexAttachment_computeWorldVertices(&m->super, slot, 0, vertexFloats, world, 0, 2);
            vertices = world;
            uvs = m->uvs;
            indices = m->triangles;
            indexCount = m->trianglesCount;
        } else if (attachment->type == SP_ATTACHMENT_REGION) {
            auto* r = reinterpret_cast<spRegionAttachment*>(attachment);
            float* world = Scratch(8);
            spRegionAttachment_computeWorldVertices(r, slot->bone, world, 0, 2);
            vertices = world;
            vertexFloats = 8;
            uvs = r->uvs;
            indices = kQuad;
            indexCount = 6;
        }
        Texture* texture = PageTexture(region);
        // A clipping attachment has no vertices of its own and passes by here; the slots after it
        // are the ones cut.
        if (m_pClipper != nullptr && spSkeletonClipping_isClipping(m_pClipper) && vertices != nullptr) {
            spSkeletonClipping_clipTriangles(m_pClipper, vertices, vertexFloats, indices, indexCount, uvs, 2);
            // Vertices, coordinates, indices and both counts are replaced together, since the new
            // indices refer to the clipped vertices. The lists belong to the clipper and are read
            // before its next use.
            vertices = m_pClipper->clippedVertices->items;
            vertexFloats = m_pClipper->clippedVertices->size;
            uvs = m_pClipper->clippedUVs->items;
            indices = m_pClipper->clippedTriangles->items;
            indexCount = m_pClipper->clippedTriangles->size;
        }
        // A slot that was clipped away entirely has an index count of 0 and takes no room in the
        // batch.
        if (vertices != nullptr && indexCount > 0 && texture != nullptr) {
            const uint32_t packed = ColourChannel(vr) | ColourChannel(vg) << 8 | ColourChannel(vb) << 16 | ColourChannel(va) << 24;
            // The batch takes plain triangle lists, so every index becomes a full vertex: a quad's
            // 4 corners are written as 6. The 24 is the vertex size in bytes, for position, packed
            // colour and texture coordinates.
            auto* out = static_cast<TexturedVertex*>(Graphics::AllocVerts(ePT_TriangleList, texture, 24, indexCount));
            const float z = GR_Depth;
            for (int k = 0; k < indexCount; ++k) {
                const int n = indices[k];
                // Index n reads floats 2n and 2n + 1. With 8 floats, index 3 reads 6 and 7 and
                // passes, while 4 would need 8 and 9.
                if (2 * n + 1 >= vertexFloats) {
                    out[k] = {x, y, z, packed, 0.0f, 0.0f};   // a damaged mesh index draws a degenerate point
                    continue;
                }
                const float vx = vertices[2 * n], vy = vertices[2 * n + 1];
                out[k] = {vx * c - vy * s + x, vx * s + vy * c + y, z, packed, uvs[2 * n], uvs[2 * n + 1]};
            }
        }
        // Comes after the triangles are out, so the end slot itself is still clipped.
        if (m_pClipper != nullptr) spSkeletonClipping_clipEnd(m_pClipper, slot);
    }
    // Closes a clip whose end slot never came up, so it cannot carry over into the next skeleton
    // drawn with this clipper.
    if (m_pClipper != nullptr) spSkeletonClipping_clipEnd2(m_pClipper);
    // Per-slot mode may have left any blend behind, so it always restores. The override needs it
    // only when the last slot it handled was premultiplied; after a straight one the state already
    // equals the saved one.
    if (perSlot || (override && overridePremultiplied)) {
        g_States.SetRenderState(eRS_SrcBlend, saved[0]);
        g_States.SetRenderState(eRS_DestBlend, saved[1]);
        g_States.SetRenderState(eRS_SrcBlendAlpha, saved[2]);
        g_States.SetRenderState(eRS_DestBlendAlpha, saved[3]);
    }
}

void CSkeletonSprite::DrawCollisionBounds(const spSkeletonBounds* bounds, float x, float y)
{
    if (bounds == nullptr) return;
    // Under a user shader a line carries texture coordinates, as the shader's vertex
    // format expects: two textured vertices on the solid white texture, not nudged.
    const bool shaded = g_NextActiveUserShader != nullptr;
    // The textured lines need this texture, so without it nothing is drawn under a user shader.
    if (shaded && g_SolidWhiteTexturePtr == nullptr) return;
    // Colour from the low 24 bits of the current draw colour, with the current draw alpha in the
    // top byte.
    const uint32_t colour = (Draw_Color & 0xFFFFFFu) | Draw_Alpha << 24;
    const auto line = [&](float x1, float y1, float x2, float y2) {
        if (!shaded) {
            GR_Draw_Line(x1, y1, x2, y2);
            return;
        }
        auto* v = static_cast<TexturedVertex*>(Graphics::AllocVerts(ePT_LineList, g_SolidWhiteTexturePtr, 24, 2));
        if (v == nullptr) return;
        v[0] = {x1, y1, GR_Depth, colour, 0.0f, 0.0f};
        v[1] = {x2, y2, GR_Depth, colour, 0.0f, 0.0f};
    };
    // The bounds are relative to the skeleton's origin and already rotated, so they are only
    // shifted. The four lines run round the box and close it.
    const float l = bounds->minX + x, t = bounds->minY + y, r = bounds->maxX + x, b = bounds->maxY + y;
    line(l, t, l, b);
    line(l, b, r, b);
    line(r, b, r, t);
    line(r, t, l, t);
    for (int p = 0; p < bounds->count; ++p) {
        const spPolygon* poly = bounds->polygons[p];
        // Vertices are a flat list of x and y pairs and count is the number of floats, hence the
        // steps of two.
        for (int i = 0; i + 1 < poly->count; i += 2) {
            // The last point joins back to the first: with 8 floats, i runs 0, 2, 4, 6 and k is 2,
            // 4, 6, 0.
            const int k = i + 2 < poly->count ? i + 2 : 0;
            line(poly->vertices[i] + x, poly->vertices[i + 1] + y, poly->vertices[k] + x, poly->vertices[k + 1] + y);
        }
    }
}
