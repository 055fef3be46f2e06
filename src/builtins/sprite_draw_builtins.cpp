// Sprite drawing built-ins. Each reads the sprite (a reference or an index, checked
// against the sprite table), the subimage, then its other arguments, and hands the
// frame to the sprite's draw operations.
#include "builtins/sprite_draw_builtins.h"

#include "builtins/instances.h"
#include "core/instance.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "runner/room_main.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/registration_rows.h"
#include "skeleton/skeleton_instance.h"

namespace {

// Blend colour for the forms that take no colour argument: the low 24 bits are set and the top
// byte is zero. draw_sprite_pos does not use it and passes all 32 bits set.
constexpr uint32_t kWhite = 0xFFFFFFu;

// Argument 0 as a sprite index; reported when of the wrong type or out of range, but
// the index is what comes back either way.
int32_t SpriteArg(RValue* args)
{
    // The index that comes back is no proof that a sprite exists, so callers look it up again
    // through Sprite_Data and test for null before drawing.
    return QFGetRef(args, 0, REF_SPRITE, g_SpriteItems.length, reinterpret_cast<void* const*>(g_SpriteItems.items),
                    false, false);
}

// A negative subimage of a table form means the caller's frame when called by an instance.
float SubimageArg(CInstance* self, RValue* args)
{
    const float subimage = ArgFloat(args, 1);
    // With -1 from an instance whose GetImageIndex() is 2.5 the draw gets 2.5. With -1 from a
    // caller that is not an instance, -1 goes on to the draw unreported, unlike in DirectSubimage.
    if (subimage < 0.0f && IsInstance(self)) return self->GetImageIndex();
    return subimage;
}

// The sprite, or null after "Unable to render sprite %d\n".
CSprite* RenderableSprite(int32_t index)
{
    CSprite* sprite = Sprite_Data(index);
    // Callers must still test for null, since the draw after an error report would use the
    // pointer.
    if (sprite == nullptr) QFError("Unable to render sprite %d\n", index);
    return sprite;
}

// Kind checks. A vector refusal always stops the draw; a skeleton one stops it only
// for the forms that cannot draw skeletons at all.
bool RefusesVector(const char* name, const CSprite* sprite)
{
    // Both vector kinds count here. The name is only the script function's name for the message,
    // so callers pass it without parentheses.
    if (sprite->i_kind != SPRITE_KIND_SWF && sprite->i_kind != SPRITE_KIND_VECTOR) return false;
    QFError("%s: not supported for vector sprites", name);
    return true;
}

bool RefusesSkeleton(const char* name, const CSprite* sprite)
{
    // The answer leaves the decision to the caller: PartSprite and draw_sprite_pos give up the
    // draw on true, WarnedSprite ignores it.
    if (sprite->i_kind != SPRITE_KIND_SKELETON) return false;
    QFError("%s: not supported for skeleton based sprites", name);
    return true;
}

// Records the instance whose skeleton the draw poses, restoring the previous one after.
class SkeletonDrawInstance {
public:
    // The old pointer is saved before the body overwrites the static, so nested draws each put
    // back what they found.
    explicit SkeletonDrawInstance(CInstance* instance) : m_saved(CSkeletonSprite::ms_drawInstance)
    {
        CSkeletonSprite::ms_drawInstance = instance;
    }
    // Being a destructor, this also runs when the draw is left by an exception, so the static does
    // not keep pointing at an instance whose draw has ended.
    ~SkeletonDrawInstance() { CSkeletonSprite::ms_drawInstance = m_saved; }
    // A copy would restore the old pointer a second time when it is destroyed, perhaps over a
    // newer one, so copying is ruled out.
    SkeletonDrawInstance(const SkeletonDrawInstance&) = delete;
    SkeletonDrawInstance& operator=(const SkeletonDrawInstance&) = delete;

private:
    CInstance* m_saved;
};

// Shared end of draw_sprite_ext for script and compiled calls. It needs the index as well as the
// sprite, because the ownership test compares indexes.
void DrawExt(CInstance* self, int32_t index, CSprite* sprite, float subimage, float x, float y, float xscale,
             float yscale, float rotation, uint32_t colour, float alpha)
{
    // Only the instance's current sprite is posed by that instance. An instance with sprite 7 that
    // draws sprite 9 records null, so sprite 9 is not drawn with the skeleton state of sprite 7's
    // owner.
    const bool own = IsInstance(self) && self->i_spriteindex == index;
    SkeletonDrawInstance recorded(own ? self : nullptr);
    sprite->Draw(subimage, x, y, xscale, yscale, rotation, colour, alpha);
}

void DrawSelf(CInstance* self)
{
    if (!IsInstance(self)) {
        QFError("draw_self() can only be called from an instance\n");
        return;
    }
    CSprite* sprite = Sprite_Data(self->i_spriteindex);
    // An instance without a sprite is an ordinary case, so nothing is reported, where draw_sprite
    // would give an error.
    if (sprite == nullptr) return;
    // The wrap total is used up by one draw: with an image index of 0.5 and a total of 4 this draw
    // gets 4.5, and a second draw before the total changes again gets 0.5.
    const float subimage = self->GetImageIndex() + self->i_imageWrapTotal;
    self->i_imageWrapTotal = 0.0f;
    // No ownership test is needed as in DrawExt, because the sprite was looked up from this
    // instance's own sprite index.
    CSkeletonSprite::ms_drawInstance = self;
    sprite->Draw(subimage, self->i_x, self->i_y, self->i_imagescalex, self->i_imagescaley, self->i_imageangle,
                 self->i_imageblend, self->i_imagealpha);
    CSkeletonSprite::ms_drawInstance = nullptr;
}

void F_DrawSelf(RValue&, CInstance* self, CInstance*, int, RValue*) { DrawSelf(self); }

void F_DrawSprite(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The template size is the argument count of the function's row in kSpriteDrawRows. A form
    // that reads one more argument needs both raised.
    PaddedArgs<4> a(argc, args);
    const int32_t index = SpriteArg(a.get());
    const float subimage = SubimageArg(self, a.get());
    // The coordinates are read before the lookup, so their conversion takes place even when there
    // is no sprite. The part and stretched forms look the sprite up first.
    const float x = ArgFloat(a.get(), 2), y = ArgFloat(a.get(), 3);
    if (CSprite* sprite = RenderableSprite(index)) sprite->DrawSimple(subimage, x, y);
}

void F_DrawSpriteExt(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<9> a(argc, args);
    const int32_t index = SpriteArg(a.get());
    const float subimage = SubimageArg(self, a.get());
    float f[5];
    // Arguments 2 to 6 are x, y, the two scales and the rotation; the colour follows at 7 and the
    // alpha at 8.
    for (int i = 0; i < 5; ++i) f[i] = ArgFloat(a.get(), 2 + i);
    const uint32_t colour = uint32_t(ArgInt32(a.get(), 7));
    const float alpha = ArgFloat(a.get(), 8);
    CSprite* sprite = RenderableSprite(index);
    if (sprite == nullptr) return;
    DrawExt(self, index, sprite, subimage, f[0], f[1], f[2], f[3], f[4], colour, alpha);
}

void F_DrawSpritePos(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<11> a(argc, args);
    const int32_t index = SpriteArg(a.get());
    const float subimage = SubimageArg(self, a.get());
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) {
        QFError("Trying to draw non-existing sprite.");
        return;
    }
    // The vector test comes first and the || stops at the first refusal, so a sprite gets one
    // message at most.
    if (RefusesVector("draw_sprite_pos", sprite) || RefusesSkeleton("draw_sprite_pos", sprite)) return;
    float f[8];
    for (int i = 0; i < 8; ++i) f[i] = ArgFloat(a.get(), 2 + i);
    // Arguments 2 to 9 are the four points as x, y pairs and 10 is the alpha. There is no colour
    // argument, hence the fixed one.
    sprite->DrawPos(subimage, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], 0xFFFFFFFFu, ArgFloat(a.get(), 10));
}

// The part forms: null (and nothing reported) for a missing sprite, null after the
// message for a kind they cannot draw.
CSprite* PartSprite(const char* name, int32_t index)
{
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return nullptr;
    if (RefusesVector(name, sprite) || RefusesSkeleton(name, sprite)) return nullptr;
    return sprite;
}

void F_DrawSpritePart(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<8> a(argc, args);
    const int32_t index = SpriteArg(a.get());
    const float subimage = SubimageArg(self, a.get());
    CSprite* sprite = PartSprite("draw_sprite_part", index);
    if (sprite == nullptr) return;
    float f[6];
    for (int i = 0; i < 6; ++i) f[i] = ArgFloat(a.get(), 2 + i);
    // Arguments 2 to 7 are left, top, width, height, x and y. This form has no scale, colour or
    // alpha of its own, so it uses scale 1, white and the alpha of the current draw state.
    sprite->DrawPart(subimage, f[0], f[1], f[2], f[3], f[4], f[5], 1.0f, 1.0f, kWhite, GR_Draw_Get_Alpha());
}

}  // namespace

// Declared in the header, so it stays outside the unnamed namespaces around it.
// DrawSpritePartExtOfFigures makes the same draw from arguments already read, and a change here
// belongs there too.
void F_DrawSpritePartExt(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<12> a(argc, args);
    const int32_t index = SpriteArg(a.get());
    const float subimage = SubimageArg(self, a.get());
    CSprite* sprite = PartSprite("draw_sprite_part_ext", index);
    if (sprite == nullptr) return;
    float f[8];
    for (int i = 0; i < 8; ++i) f[i] = ArgFloat(a.get(), 2 + i);
    const uint32_t colour = uint32_t(ArgInt32(a.get(), 10));
    sprite->DrawPart(subimage, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], colour, ArgFloat(a.get(), 11));
}

namespace {

void F_DrawSpriteGeneral(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<16> a(argc, args);
    const int32_t index = SpriteArg(a.get());
    const float subimage = SubimageArg(self, a.get());
    CSprite* sprite = PartSprite("draw_sprite_general", index);
    if (sprite == nullptr) return;
    float f[9];
    for (int i = 0; i < 9; ++i) f[i] = ArgFloat(a.get(), 2 + i);
    uint32_t c[4];
    for (int i = 0; i < 4; ++i) c[i] = uint32_t(ArgInt32(a.get(), 11 + i));
    // The 16 arguments are the sprite, the subimage, nine floats at 2 to 10, four colours at 11 to
    // 14 and the alpha at 15.
    sprite->DrawGeneral(subimage, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], c[0], c[1], c[2], c[3],
                        ArgFloat(a.get(), 15));
}

// The stretched and tiled forms warn about skeleton sprites but still draw them.
CSprite* WarnedSprite(const char* name, int32_t index)
{
    CSprite* sprite = RenderableSprite(index);
    // The answer is dropped on purpose: the call is made for its message, and the sprite is
    // returned whatever its kind.
    if (sprite != nullptr) RefusesSkeleton(name, sprite);
    return sprite;
}

void F_DrawSpriteStretched(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> a(argc, args);
    const int32_t index = SpriteArg(a.get());
    const float subimage = SubimageArg(self, a.get());
    CSprite* sprite = WarnedSprite("draw_sprite_stretched", index);
    if (sprite == nullptr) return;
    float f[4];
    for (int i = 0; i < 4; ++i) f[i] = ArgFloat(a.get(), 2 + i);
    sprite->DrawStretched(subimage, f[0], f[1], f[2], f[3], kWhite, GR_Draw_Get_Alpha());
}

void F_DrawSpriteStretchedExt(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<8> a(argc, args);
    const int32_t index = SpriteArg(a.get());
    const float subimage = SubimageArg(self, a.get());
    CSprite* sprite = WarnedSprite("draw_sprite_stretched_ext", index);
    if (sprite == nullptr) return;
    float f[4];
    for (int i = 0; i < 4; ++i) f[i] = ArgFloat(a.get(), 2 + i);
    const uint32_t colour = uint32_t(ArgInt32(a.get(), 6));
    sprite->DrawStretched(subimage, f[0], f[1], f[2], f[3], colour, ArgFloat(a.get(), 7));
}

void F_DrawSpriteTiled(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The room's size bounds the tiling, so without a room nothing is drawn, and the arguments are
    // not even read or checked.
    if (Run_Room == nullptr) return;
    PaddedArgs<4> a(argc, args);
    const int32_t index = SpriteArg(a.get());
    const float subimage = SubimageArg(self, a.get());
    CSprite* sprite = WarnedSprite("draw_sprite_tiled", index);
    if (sprite == nullptr) return;
    const float x = ArgFloat(a.get(), 2), y = ArgFloat(a.get(), 3);
    // The area to fill starts at 0, 0 and takes the room's width and height; x and y only shift
    // the pattern.
    sprite->DrawTiled(subimage, x, y, 1.0f, 1.0f, true, true, 0.0f, 0.0f, float(Run_Room->m_width),
                      float(Run_Room->m_height), kWhite, GR_Draw_Get_Alpha());
}

void F_DrawSpriteTiledExt(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (Run_Room == nullptr) return;
    PaddedArgs<8> a(argc, args);
    const int32_t index = SpriteArg(a.get());
    const float subimage = SubimageArg(self, a.get());
    CSprite* sprite = WarnedSprite("draw_sprite_tiled_ext", index);
    if (sprite == nullptr) return;
    float f[4];
    for (int i = 0; i < 4; ++i) f[i] = ArgFloat(a.get(), 2 + i);
    const uint32_t colour = uint32_t(ArgInt32(a.get(), 6));
    sprite->DrawTiled(subimage, f[0], f[1], f[2], f[3], true, true, 0.0f, 0.0f, float(Run_Room->m_width),
                      float(Run_Room->m_height), colour, ArgFloat(a.get(), 7));
}

// The direct entries' negative subimage: the instance's frame, or false after the message.
bool DirectSubimage(CInstance* self, float& subimage, const char* message)
{
    // Writes through the reference, so the caller draws with the replaced value: -1 becomes the
    // instance's image index, while 0 and above stay as they are.
    if (subimage >= 0.0f) return true;
    if (IsInstance(self)) {
        subimage = self->GetImageIndex();
        return true;
    }
    // Passed as data through "%s", so that a percent sign in a message would not be read as a
    // format.
    QFError("%s", message);
    return false;
}

// The last column is the argument count each routine reads through PaddedArgs, so the two numbers
// must agree row by row.
constexpr BuiltinRow kSpriteDrawRows[] = {
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
};

}  // namespace

void InitSpriteDrawFunctions() { RegisterRows(kSpriteDrawRows); }

void QFTWS_draw_self(CInstance* self) { DrawSelf(self); }

void QFTWS_draw_sprite(CInstance* self, int32_t sprite, float subimage, float x, float y)
{
    if (!DirectSubimage(self, subimage, "draw_sprite() can only be called with a negative index from an instance\n"))
        return;
    // The sprite number comes straight from compiled code without SpriteArg, so the null test of
    // the lookup is the check it gets here.
    if (CSprite* data = RenderableSprite(sprite)) data->DrawSimple(subimage, x, y);
}

void QFTWS_draw_sprite_ext(CInstance* self, int32_t sprite, float subimage, float x, float y, float xscale,
                           float yscale, float rotation, uint32_t colour, float alpha)
{
    if (!DirectSubimage(self, subimage,
                        "draw_sprite_ext() can only be called with a negative index from an instance\n"))
        return;
    CSprite* data = RenderableSprite(sprite);
    if (data == nullptr) return;
    // Keeps the low 24 bits of the colour: 0xFF336699 is drawn as 0x336699. The script form passes
    // its colour on unmasked.
    DrawExt(self, sprite, data, subimage, x, y, xscale, yscale, rotation, colour & 0xFFFFFFu, alpha);
}

void QFTWS_draw_sprite_part(CInstance* self, int32_t sprite, float subimage, float left, float top, float width,
                            float height, float x, float y)
{
    if (!DirectSubimage(self, subimage,
                        "draw_sprite_part() can only be called with a negative index from an instance\n"))
        return;
    CSprite* data = RenderableSprite(sprite);
    if (data == nullptr) return;
    // The sprite comes from RenderableSprite and not PartSprite, so a missing one is reported
    // here, where the script form stays silent.
    data->DrawPart(subimage, left, top, width, height, x, y, 1.0f, 1.0f, kWhite, GR_Draw_Get_Alpha());
}

void DrawSpritePartExtOfFigures(CInstance* self, int32_t sprite, float subimage, float left, float top, float width,
                                float height, float x, float y, float xscale, float yscale, uint32_t colour,
                                float alpha)
{
    if (subimage < 0.0f && IsInstance(self)) subimage = self->GetImageIndex();
    // Uses the script function's name, so a refused sprite gives the same text whichever way the
    // draw was reached.
    CSprite* data = PartSprite("draw_sprite_part_ext", sprite);
    if (data == nullptr) return;
    data->DrawPart(subimage, left, top, width, height, x, y, xscale, yscale, colour, alpha);
}
