// The element drawers of the layer walk.
#include "runner/layer_element_draw.h"

#include <algorithm>

#include "core/instance.h"
#include "core/layer_elements.h"
#include "core/run_state.h"
#include "draw/sprite.h"
#include "draw/text_draw.h"
#include "draw/text_item_draw.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/qf_matrix.h"
#include "gfx/shader_assets.h"
#include "gfx/vertex_batch.h"
#include "runner/event_state.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/code_error.h"
#include "script/script_exception.h"
#include "skeleton/skeleton_instance.h"
#include "world/particle_system.h"

namespace {

// Draws single layer elements: backgrounds, instances, tiles, sprites, particles and text. Sprites
// are looked up by index through Sprite_Data at draw time and skipped when there is none, except
// that a background with a negative index fills the target with its colour. Both tile drawers
// share one visibility test, and instances go through DrawInstance, which the instance command
// hooks also receive. State that a drawer changes for its own use, such as matrices, render
// states, a sprite's origin or the skeleton's current instance, is put back before it returns.
constexpr int32_t kElementEventDraw = 8;
// Visible, and not marked, deactivated or destroyed in a rollback game.
constexpr uint32_t kElementDrawableMask = INSTFLAG_VISIBLE | INSTFLAG_MARKED | INSTFLAG_DEACTIVATED | INSTFLAG_ROLLBACK_DESTROYED;
constexpr uint32_t kDrivenBySequence = 0x800000;

// The whole target in the colour, drawn in clip space whatever the view.
void FillTarget(uint32_t blend, float alpha)
{
    float world[16], view[16], projection[16];
    Graphics::GetMatrix(eMatrix_World, world);
    Graphics::GetMatrix(eMatrix_View, view);
    Graphics::GetMatrix(eMatrix_Projection, projection);
    const qfMatrix identity = qfMatrix::Identity();
    Graphics::SetMatrices(identity.m, identity.m, identity.m);
    g_States.SaveStates();
    g_States.SetRenderState(eRS_CullMode, 0);
    g_States.SetRenderState(eRS_FogEnable, 0);

    // The opacity is clamped before the cast, since a float outside the range of uint32_t has no
    // valid result there. The fraction is cut: 0.5 gives 127.5, then 127, so 0x7F lands in the top
    // byte.
    const uint32_t a = uint32_t(std::clamp(alpha * 255.0f, 0.0f, 255.0f));
    const uint32_t colour = (blend & 0xFFFFFFu) | a << 24;
    static constexpr float kCorners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    // With a user shader set, the quad carries the solid white texture and coordinates running
    // from 0 to 1 as the corners run from -1 to 1, so a shader that samples its texture reads
    // white. Otherwise position and colour are enough.
    if (g_NextActiveUserShader != nullptr && g_SolidWhiteTexturePtr != nullptr) {
        struct V24 {
            float x, y, z;
            uint32_t colour;
            float u, v;
        };
        auto* v = static_cast<V24*>(Graphics::AllocVerts(ePT_TriangleStrip, g_SolidWhiteTexturePtr, 24, 4));
        for (int i = 0; v != nullptr && i < 4; ++i)
            v[i] = {kCorners[i][0], kCorners[i][1], 1.0f, colour, (kCorners[i][0] + 1) / 2, (kCorners[i][1] + 1) / 2};
    } else {
        struct V16 {
            float x, y, z;
            uint32_t colour;
        };
        auto* v = static_cast<V16*>(Graphics::AllocVerts(ePT_TriangleStrip, nullptr, 16, 4));
        for (int i = 0; v != nullptr && i < 4; ++i) v[i] = {kCorners[i][0], kCorners[i][1], 1.0f, colour};
    }
    // The vertices must be submitted while the identity matrices and changed states are still set;
    // flushed after the restore, the quad would go through the room's view.
    Graphics::Flush();
    Graphics::SetMatrices(world, view, projection);
    g_States.RestoreStates(false);
}

// A tile drawn when its box, either way round, meets the rectangle (the layer offset
// is not part of the test).
void DrawTileIfSeen(const tagQFRECT* r, const CLayer* layer, int32_t index, float x, float y, int32_t xo, int32_t yo,
                    int32_t w, int32_t h, float xscale, float yscale, uint32_t blend, float alpha)
{
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return;
    // A negative scale puts the far corner before x: x 100, width 16 and scale -2 give x2 68, so
    // the box runs from 68 to 100. Sorting the ends lets one test serve mirrored tiles too.
    const float x2 = x + xscale * float(w), y2 = y + yscale * float(h);
    const float left = std::min(x, x2), right = std::max(x, x2);
    const float top = std::min(y, y2), bottom = std::max(y, y2);
    if (r != nullptr && (left > r->right || top > r->bottom || right < r->left || bottom < r->top)) return;
    sprite->DrawPart(0.0f, float(xo), float(yo), float(w), float(h), x + layer->m_xoffset, y + layer->m_yoffset, xscale,
                     yscale, blend, alpha);
}

}  // namespace

void DrawLayerBackgroundElement(tagQFRECT* r, CLayer* layer, CLayerBackgroundElement* element)
{
    const CBackTW2* back = element->m_pBackground;
    if (back == nullptr || !back->visible) return;
    CSprite* sprite = Sprite_Data(back->index);
    if (sprite == nullptr) {
        // An index of zero or more with no sprite behind it draws nothing; just a negative one
        // asks for the colour fill.
        if (back->index < 0) FillTarget(back->blend, back->alpha);
        return;
    }
    float xscale = back->xscale, yscale = back->yscale;
    if (back->stretch && Run_Room != nullptr) {
        xscale = float(Run_Room->m_width) / float(sprite->i_width);
        yscale = float(Run_Room->m_height) / float(sprite->i_height);
    }
    // The room's walk draws backgrounds outside any script, where a raised error would
    // end the game: the nine-slice report, and the tiler's own refusal of such a
    // sprite, are shown and the drawing goes on.
    if (sprite->i_nineslice != nullptr && sprite->i_nineslice->enabled)
        ErrorShowAction("Background can't draw sprites that have nine-slice drawing enabled\n", false, true);
    // Tiles start at the layer's offset, not at the sprite's origin.
    const int32_t xorig = sprite->i_xorig, yorig = sprite->i_yorig;
    // The origin is a field of the sprite itself, not of this background, so it is zeroed for this
    // one call and put back below, also after a caught script exception.
    sprite->i_xorig = sprite->i_yorig = 0;
    const tagQFRECT area = r != nullptr ? *r : tagQFRECT{0, 0, 0, 0};
    try {
        sprite->DrawTiled(float(int32_t(back->imageIndex)), layer->m_xoffset, layer->m_yoffset, xscale, yscale,
                          back->htiled, back->vtiled, area.left, area.top, area.right - area.left,
                          area.bottom - area.top, back->blend, back->alpha);
    } catch (const QFTWSException& e) {
        // A script can throw a value of another kind than an object: the text comes from an
        // object's "message" when that is a string, and otherwise an empty text is reported.
        const RValue* message = e.m_value.Kind() == VALUE_OBJECT && e.m_value.pObj != nullptr
                                    ? e.m_value.pObj->FindValue("message")
                                    : nullptr;
        ErrorShowAction(message != nullptr && message->Kind() == VALUE_STRING ? RValueText(*message) : "",
                        false, true);
    }
    sprite->i_xorig = xorig;
    sprite->i_yorig = yorig;
}

// The result tells of deactivation, not of whether something was drawn. DrawElement ends the walk
// of a room layer on true, so an instance that is merely hidden or missing gives false, or the
// elements after it would not be drawn.
bool DrawLayerInstanceElement(tagQFRECT*, CLayer*, CLayerInstanceElement* element)
{
    CInstance* instance = element->m_pInstance;
    if (instance == nullptr) return false;
    const uint32_t flags = instance->m_Instflags;
    // The masked flags must equal the visible bit alone, so a visible instance that is also marked
    // is skipped like a hidden one.
    if ((flags & kElementDrawableMask) != INSTFLAG_VISIBLE) return (flags & INSTFLAG_DEACTIVATED) != 0;
    // Its sequence draws it.
    if ((flags & kDrivenBySequence) != 0 && (flags & INSTFLAG_DRAWN_BY_SEQUENCE) != 0) return false;
    DrawInstance(instance);
    return false;
}

void DrawInstance(CInstance* instance)
{
    CObjectTW* object = instance->m_pObject;
    // The Draw event replaces the default drawing: the sprite below is not drawn in addition.
    if (object != nullptr && object->HasEventRecursive(kElementEventDraw, 0)) {
        // The former value is kept and put back, not cleared, so that an instance drawn from
        // within another's Draw event leaves the outer one current again.
        CInstance* previous = CSkeletonSprite::ms_drawInstance;
        CSkeletonSprite::ms_drawInstance = instance;
        Perform_Event(instance, instance, kElementEventDraw, 0);
        CSkeletonSprite::ms_drawInstance = previous;
        return;
    }
    CSprite* sprite = Sprite_Data(instance->i_spriteindex);
    if (sprite == nullptr) return;
    if ((instance->m_Instflags & INSTFLAG_UNTRANSFORMED) != 0) sprite->DrawSimple(instance);
    else sprite->Draw(instance);
}

namespace {
const bool g_instanceDrawHookFilled = (g_InstanceCommandHooks.draw = DrawInstance, true);
}

void DrawLayerOldTilemapElement(tagQFRECT* r, CLayer* layer, CLayerOldTilemapElement* element)
{
    for (CTileSlab* slab = element->m_tiles.m_pFirst; slab != nullptr; slab = slab->m_pNext) {
        // The count is held to the slab's fixed size, so a stored count below zero or above
        // TILES_PER_SLAB cannot lead the loop outside m_tiles.
        const int32_t count = std::clamp(slab->m_count, 0, TILES_PER_SLAB);
        for (int32_t i = 0; i < count; ++i) {
            const CTile& t = slab->m_tiles[i];
            if (t.visible == 0) continue;
            DrawTileIfSeen(r, layer, t.index, t.x, t.y, t.xo, t.yo, t.w, t.h, t.xscale, t.yscale, t.blend, t.alpha);
        }
    }
}

void DrawLayerTileElement(tagQFRECT* r, CLayer* layer, CLayerTileElement* e)
{
    if (!e->m_visible) return;
    DrawTileIfSeen(r, layer, e->m_index, e->m_x, e->m_y, e->m_xo, e->m_yo, e->m_w, e->m_h, e->m_xscale, e->m_yscale,
                   e->m_blend, e->m_alpha);
}

void DrawLayerSpriteElement(tagQFRECT*, CLayer* layer, CLayerSpriteElement* e)
{
    CSprite* sprite = Sprite_Data(e->m_spriteIndex);
    if (sprite == nullptr) return;
    const float x = e->m_x + layer->m_xoffset, y = e->m_y + layer->m_yoffset;
    const bool htiled = e->m_uiFlags[0] != 0, vtiled = e->m_uiFlags[1] != 0;
    if (!htiled && !vtiled) {
        sprite->Draw(e->m_imageIndex, x, y, e->m_imageScaleX, e->m_imageScaleY, e->m_imageAngle, e->m_imageBlend,
                     e->m_imageAlpha);
        return;
    }
    // Tiled sprites fill their tiling rectangle.
    const float* area = e->m_tileArea;
    // No angle is passed here, so m_imageAngle has no effect once either tiling flag is set.
    sprite->DrawTiled(e->m_imageIndex, x, y, e->m_imageScaleX, e->m_imageScaleY, htiled, vtiled, area[0], area[1],
                      area[2], area[3], e->m_imageBlend, e->m_imageAlpha);
}

void DrawLayerParticleElement(tagQFRECT*, CLayer*, CLayerParticleElement* e)
{
    ParticleSystem_DrawElement(e->m_systemID, e->m_imageBlend, e->m_imageAlpha);
}

void DrawLayerTextElement(tagQFRECT*, CLayer*, CLayerTextElement* e)
{
    if (e->m_pText == nullptr) return;
    float ox = e->m_xorigin, oy = e->m_yorigin;
    // Anchors 1..8 add a share of the block; "Custom" (9) is the stored origin alone:
    // the share rule would put it one and a half blocks down.
    if (e->m_origin > 0 && e->m_origin < 9) {
        float w = 0.0f, h = 0.0f;
        // Wrapped text is anchored by its frame, cut to whole units. Unwrapped text is measured
        // with the font and spacings it is drawn with, or the anchor would not fit the visible
        // block.
        if (e->m_wrap) {
            w = float(int32_t(e->m_frameW));
            h = float(int32_t(e->m_frameH));
        } else {
            GR_Text_Measure_IDEStyle(e->m_pText, e->m_fontIndex, e->m_charSpacing, e->m_lineSpacing,
                                     e->m_paragraphSpacing, w, h);
        }
        // The remainder picks the column and the quotient the row, in halves of the block. Origin
        // 5 on a 200 by 40 block gives 5 % 3 = 2 and 5 / 3 = 1, so ox grows by 200 and oy by 20:
        // the middle of the right edge.
        ox += w * float(e->m_origin % 3) * 0.5f;
        oy += h * float(e->m_origin / 3) * 0.5f;
    }
    // Up to four steps in a fixed order: origin to zero, scale, turn, place. Scaling and turning
    // thus work about the origin, which they would not if the shift came later. Steps that change
    // nothing are left out.
    qfMatrix parts[4];
    int count = 0;
    if (ox != 0.0f || oy != 0.0f) {
        parts[count] = qfMatrix::Identity();
        parts[count].m[12] = -ox;
        parts[count++].m[13] = -oy;
    }
    if (e->m_xscale != 1.0f || e->m_yscale != 1.0f) {
        parts[count] = qfMatrix::Identity();
        parts[count].m[0] = e->m_xscale;
        parts[count++].m[5] = e->m_yscale;
    }
    if (e->m_angle != 0.0f) qfMatrix::SetZRotation(parts[count++], e->m_angle * 3.14159265358979f / 180.0f);
    if (e->m_x != 0.0f || e->m_y != 0.0f) {
        parts[count] = qfMatrix::Identity();
        parts[count].m[12] = e->m_x;
        parts[count++].m[13] = e->m_y;
    }
    const int32_t alignment = int32_t(e->m_halign) | int32_t(e->m_valign) << 8;
    auto draw = [&] {
        DrawTextItem(e->m_pText, e->m_fontIndex, e->m_blend, e->m_alpha, e->m_frameW, e->m_frameH, alignment, e->m_wrap,
                     e->m_wrapMode, e->m_charSpacing, e->m_lineSpacing, e->m_paragraphSpacing, nullptr, false);
    };
    // With no step to apply, parts[0] was not filled and must not be read; the world matrix
    // already in force is the right one.
    if (count == 0) {
        draw();
        return;
    }
    qfMatrix m = parts[0];
    for (int i = 1; i < count; ++i) m = qfMatrix::Multiply(m, parts[i]);
    qfMatrix world;
    Graphics::GetMatrix(eMatrix_World, world.m);
    const qfMatrix combined = qfMatrix::Multiply(m, world);
    Graphics::SetMatrix(eMatrix_World, combined.m);
    draw();
    Graphics::SetMatrix(eMatrix_World, world.m);
}
