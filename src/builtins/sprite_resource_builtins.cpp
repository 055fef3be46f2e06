// Sprite resource built-ins. A sprite argument is a sprite reference or a number,
// taken strict (type and range), range-free (type only) or quiet (no report, -1).
// Sprites made from files, web addresses and surfaces, merged, and saved as PNG files.
#include "builtins/sprite_resource_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/console.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "draw/sprite.h"
#include "draw/surfaces.h"
#include "gfx/bitmap32.h"
#include "gfx/image_writing.h"
#include "gfx/platform_bitmap.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "layers/tileset.h"
#include "runner/collision_tree.h"
#include "runner/room_main.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "sequence/sequence.h"
#include "skeleton/skeleton_animation.h"
#include "skeleton/skeleton_data.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_skin.h"

// Answers script calls that query, change, create, merge, save and describe sprites. An argument
// is first turned into an index by one of the small readers, which differ in what they report, and
// the index is then looked up with Sprite_Data, whose null must be handled before use. The sprite
// table and its sprites are the shared state; changes to an origin, box or mask end by marking the
// sprite's instances dirty. Surface and file built-ins pass pixels through platform bitmaps that
// they delete themselves. sprite_get_info assembles nested structs and arrays from the helpers
// above it.
int32_t StrictSprite(RValue* args, int i)
{
    return QFGetRef(args, i, REF_SPRITE, g_NumberOfSprites, reinterpret_cast<void* const*>(g_SpriteItems.items),
                    false, false);
}

namespace {

// The count of 0 and the null table leave the index unchecked against the sprite list, so callers
// depend on the lookup that follows to catch a bad one.
int32_t RangeFreeSprite(RValue* args, int i) { return QFGetRef(args, i, REF_SPRITE, 0, nullptr, true, false); }

void SetSpriteResult(RValue& result, int32_t index)
{
    // The old result is released before it is overwritten. An index of -1 becomes a sprite
    // reference holding -1, not the plain number -1.
    FREE_RValue(&result);
    result = MakeRef(REF_SPRITE, index);
}

// A query of one number of the sprite; `missing` when there is none.
template <class Read>
void SpriteQuery(RValue& result, RValue* args, bool strict, double missing, Read read)
{
    const int32_t index = strict ? StrictSprite(args, 0) : RangeFreeSprite(args, 0);
    const CSprite* sprite = Sprite_Data(index);
    // The reader runs only on a sprite that was found, so it may use its argument freely. Its
    // integer or float answer becomes a double, the number type of scripts.
    SetResultReal(result, sprite != nullptr ? double(read(*sprite)) : missing);
}

// The sprite of a change, strict; null when there is none.
CSprite* ChangedSprite(RValue* args) { return Sprite_Data(StrictSprite(args, 0)); }

// The messages of the checks sprite_assign and sprite_merge make.
struct SpritePairTexts {
    // Both tables below fill these fields by position, so a new or moved field must change in both
    // at the same place.
    const char* missing;
    const char* vectorDestination;
    const char* vectorSource;
    const char* skeletonDestination;
    const char* skeletonSource;
};
constexpr SpritePairTexts kAssignTexts = {
    "Cannot assign to or from non-existing sprite",
    "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite",
    "sprite_assign: not supported for vector sprites - source sprite is a vector sprite",
    "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
    "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite",
};
constexpr SpritePairTexts kMergeTexts = {
    "Cannot merge to or from non-existing sprite",
    "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite",
    "sprite_merge: not supported for vector sprites - source sprite is a vector sprite",
    "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
    "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite",
};

// The checks of sprite_assign and sprite_merge, in their order; false (after the
// error) when the pair may not be used.
bool CheckSpritePair(const CSprite* destination, const CSprite* source, const SpritePairTexts& texts)
{
    // Must come first, because the kind tests below read through both pointers.
    if (destination == nullptr || source == nullptr) {
        QFError("%s", texts.missing);
        return false;
    }
    auto vector = [](const CSprite* s) { return s->i_kind == SPRITE_KIND_SWF || s->i_kind == SPRITE_KIND_VECTOR; };
    // The first match wins: vector before skeleton, and destination before source. A skeleton
    // destination with a vector source is therefore reported as a vector source.
    const char* problem = vector(destination)                          ? texts.vectorDestination
                          : vector(source)                             ? texts.vectorSource
                          : destination->i_kind == SPRITE_KIND_SKELETON ? texts.skeletonDestination
                          : source->i_kind == SPRITE_KIND_SKELETON      ? texts.skeletonSource
                                                                       : nullptr;
    if (problem != nullptr) QFError("%s", problem);
    return problem == nullptr;
}

}  // namespace

int32_t QuietResourceIndex(const RValue& value, int32_t type)
{
    switch (value.Kind()) {
    // A reference to another type of resource gives -1 and not its index, which could by chance be
    // the number of an existing sprite.
    case VALUE_REF: return RefType(value) == type ? RefIndex(value) : -1;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
        // The value is const while the converter takes an argument array it may write to, so it
        // gets a local copy as an array of one.
        RValue copy = value;
        return QFGetInt32(&copy, 0);
    }
    default: return -1;
    }
}

void F_SpriteExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The quiet reader is used because asking about something that is no sprite is a fair
    // question: a string or an undefined value answers 0 without an error.
    SetResultReal(result, Sprite_Exists(QuietResourceIndex(a.get()[0], REF_SPRITE)) ? 1.0 : 0.0);
}

void F_SpriteGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const char* name = Sprite_Name(RangeFreeSprite(a.get(), 0));
    FREE_RValue(&result);
    QFSetString(&result, name);
}

// Each use defines one whole built-in that answers -1 for a missing sprite. The expression is
// pasted into a lambda whose parameter is named s, so it has to use that name.
#define TW_SPRITE_QUERY(Function, strict, expression)                                              \
    void Function(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                  \
    {                                                                                              \
        PaddedArgs<1> a(argc, args);                                                               \
        SpriteQuery(result, a.get(), strict, -1.0, [](const CSprite& s) { return expression; });         \
    }
// The frame count and the width use the range-free reader and the rest the strict one, so the same
// bad index can be reported by sprite_get_height and pass unreported through sprite_get_width.
TW_SPRITE_QUERY(F_SpriteGetNumber, false, s.i_numb)
TW_SPRITE_QUERY(F_SpriteGetWidth, false, s.i_width)
TW_SPRITE_QUERY(F_SpriteGetHeight, true, s.i_height)
TW_SPRITE_QUERY(F_SpriteGetXoffset, true, s.i_xorig)
TW_SPRITE_QUERY(F_SpriteGetYoffset, true, s.i_yorig)
TW_SPRITE_QUERY(F_SpriteGetBboxMode, true, s.i_bboxmode)
TW_SPRITE_QUERY(F_SpriteGetBboxLeft, true, s.i_bbox.left)
TW_SPRITE_QUERY(F_SpriteGetBboxRight, true, s.i_bbox.right)
TW_SPRITE_QUERY(F_SpriteGetBboxTop, true, s.i_bbox.top)
TW_SPRITE_QUERY(F_SpriteGetBboxBottom, true, s.i_bbox.bottom)
#undef TW_SPRITE_QUERY

void F_SpriteGetSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t index = StrictSprite(a.get(), 0);
    const CSprite* sprite = Sprite_Data(index);
    // A missing sprite is only a line on the console here, and the script goes on with -1.
    if (sprite == nullptr) dbg_csol->Output("Sprite id %d not found\n", index);
    if (sprite == nullptr) return SetResultReal(result, -1.0);
    // The sequence plays the sprite's frames when it has one, so its speed is the one in use.
    SetResultReal(result, double(sprite->i_sequence != nullptr ? sprite->i_sequence->m_playbackSpeed
                                                                : sprite->i_playbackspeed));
}

void F_SpriteGetSpeedType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t index = StrictSprite(a.get(), 0);
    const CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) dbg_csol->Output("Sprite id %d not found\n", index);
    if (sprite == nullptr) return SetResultReal(result, -1.0);
    // Chosen by the same test as in F_SpriteGetSpeed, so a script that asks for both gets a speed
    // and a type from the same holder.
    SetResultReal(result, double(sprite->i_sequence != nullptr ? sprite->i_sequence->m_playbackSpeedType
                                                                : sprite->i_playbackspeedtype));
}

void F_SpriteSetOffset(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    CSprite* sprite = ChangedSprite(a.get());
    const int32_t x = QFGetInt32(a.get(), 1), y = QFGetInt32(a.get(), 2);
    if (sprite == nullptr) return;
    sprite->i_xorig = x;
    sprite->i_yorig = y;
    // Comes after both origin values are stored, so the radius is not worked out from a
    // half-changed origin.
    sprite->ComputeCullRadius();
    // Last, so that instances are marked only once the sprite is in its final state.
    MarkInstancesAsDirty(sprite->i_index);
}

void F_SpriteSetBboxMode(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    CSprite* sprite = ChangedSprite(a.get());
    const int32_t mode = QFGetInt32(a.get(), 1);
    if (sprite == nullptr) return;
    // Refused before anything is stored: the sprite keeps its mode and no instance is marked.
    if (mode == BBOX_AUTOMATIC && sprite->i_kind == SPRITE_KIND_SKELETON)
        return QFError("sprite_set_bbox_mode: bboxmode_automatic cannot be set on Ostrel sprites (except via the IDE)");
    sprite->SetBoundingBoxMode(mode);
    MarkInstancesAsDirty(sprite->i_index);
}

void F_SpriteSetBbox(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> a(argc, args);
    CSprite* sprite = ChangedSprite(a.get());
    // The four values are left, top, right and bottom, in the script's argument order.
    const tagQFRECT box = {QFGetFloat(a.get(), 1), QFGetFloat(a.get(), 2), QFGetFloat(a.get(), 3),
                           QFGetFloat(a.get(), 4)};
    if (sprite == nullptr) return;
    sprite->SetBoundingBox(box);
    MarkInstancesAsDirty(sprite->i_index);
}

void F_SpriteCollisionMask(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<9> a(argc, args);
    RValue* v = a.get();
    const int32_t index = StrictSprite(v, 0);
    const int32_t separate = QFGetInt32(v, 1), mode = QFGetInt32(v, 2);
    float left = QFGetFloat(v, 3), top = QFGetFloat(v, 4), right = QFGetFloat(v, 5), bottom = QFGetFloat(v, 6);
    const int32_t kind = QFGetInt32(v, 7), tolerance = QFGetInt32(v, 8);
    // Puts the edges in order before the box is built: left 20 and right 5 become left 5 and right
    // 20.
    if (top > bottom) std::swap(top, bottom);
    if (left > right) std::swap(left, right);
    CSprite* sprite = Sprite_Data(index);
    // A sprite without frames has nothing to take a mask from, so it is left alone without a
    // message.
    if (sprite == nullptr || sprite->i_numb < 1) return;
    const tagQFRECT box = {left, top, right, bottom};
    if (sprite->i_kind == SPRITE_KIND_SKELETON) {
        // This test and the one on the kind both come before the first change, so a refused call
        // leaves the skeleton sprite as it was.
        if (mode != BBOX_FULL && mode != BBOX_MANUAL)
            return QFError("sprite_collision_mask: bboxmode must be bboxmode_fullimage or bboxmode_manual for Ostrel sprites");
        if (kind != 1 && kind != 4)
            return QFError("sprite_collision_mask: kind must be bboxkind_rectangular or bboxkind_ostrel for Ostrel sprites");
        sprite->SetBoundingBoxMode(mode);
        sprite->SetBoundingBox(box);
        // Follows the two setters, so that the box is computed from the new mode and the new
        // edges.
        sprite->ComputeBoundingBox();
        // The test above lets only 1 and 4 through, so the other branch stands for kind 1.
        sprite->i_colkind = kind == 4 ? COLKIND_SKELETON : COLKIND_BOX;
    } else if (sprite->i_kind == SPRITE_KIND_BITMAP) {
        if (kind == 4) QFError("sprite_collision_mask: kind cannot be bboxkind_ostrel for bitmap sprites");
        // Kind 1 gives a box and every other number a precise mask. The mask builder below still
        // receives the script's own kind, so 2 and 3 share a collision kind here but reach it as
        // different numbers.
        sprite->i_colkind = kind == 1 ? COLKIND_BOX : COLKIND_PRECISE;
        // The mask builder takes the script's tolerance and moves it into the alpha byte itself.
        sprite->ComputeMask(separate > 0, mode, box, kind, tolerance);
    } else {
        return QFError("sprite_collision_mask: not supported for this sprite type");
    }
    // Reached only when the sprite was changed, as each refusal returns earlier.
    MarkInstancesAsDirty(index);
}

void F_SpriteSetSpeed(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const int32_t index = StrictSprite(a.get(), 0);
    const float speed = QFGetFloat(a.get(), 1);
    const int32_t type = QFGetInt32(a.get(), 2);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return dbg_csol->Output("Sprite id %d not found\n", index);
    // The sprite's own fields are set even when a sequence holds the speed in use, which keeps
    // both in step for code that reads either one.
    sprite->i_playbackspeed = speed;
    sprite->i_playbackspeedtype = type;
    if (sprite->i_sequence != nullptr) {
        sprite->i_sequence->m_playbackSpeed = speed;
        sprite->i_sequence->m_playbackSpeedType = type;
    }
}

void F_SpriteDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Stored first, so a delete that is refused or fails answers -1, and only one that worked
    // answers 1.
    SetResultReal(result, -1.0);
    const int32_t index = StrictSprite(a.get(), 0);
    // Sprites of the game data stay whatever a script asks.
    if (index < g_OriginalNumberOfSprites || !Sprite_Exists(index)) return;
    if (Sprite_Delete(index)) SetResultReal(result, 1.0);
}

void F_SpriteDuplicate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t index = StrictSprite(a.get(), 0);
    const CSprite* sprite = Sprite_Data(index);
    // A missing sprite answers a reference holding -1, while the refusals by kind below leave the
    // result untouched.
    if (sprite == nullptr) return SetSpriteResult(result, -1);
    if (sprite->i_kind == SPRITE_KIND_SWF || sprite->i_kind == SPRITE_KIND_VECTOR)
        return QFError("sprite_duplicate: not supported for vector sprites");
    if (sprite->i_kind == SPRITE_KIND_SKELETON)
        return QFError("sprite_duplicate: not supported for skeleton based sprites");
    SetSpriteResult(result, Sprite_Duplicate(index));
}

void F_SpriteAssign(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const int32_t to = StrictSprite(a.get(), 0), from = StrictSprite(a.get(), 1);
    // Both indexes are resolved before the check, so a problem with either argument comes up
    // before the pair is judged.
    if (!CheckSpritePair(Sprite_Data(to), Sprite_Data(from), kAssignTexts)) return;
    if (!Sprite_Assign(to, from)) QFError("Error assigning a sprite.");
}

// The cache size calls do nothing: they read no argument, change no sprite and answer 0, so
// scripts that call them keep running.
void F_SpriteSetCacheSize(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, 0.0); }
void F_SpriteSetCacheSizeExt(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, 0.0); }

void F_SpriteGetTPE(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    // Called only for its report on a wrong type or range; the index is dropped and the answer is
    // 0 whatever the sprite.
    StrictSprite(a.get(), 0);
    SetResultReal(result, 0.0);
    // Tests for the real kind alone, so an integer value is reported as well, although it is a
    // number.
    if (a.get()[1].kind != VALUE_REAL) QFError("%s argument %d should be a Real!", "sprite_get_tpe", 1);
}

void QFTWS_sprite_set_cache_size(int32_t, int32_t) {}

// ---------------------------------------------------------------- sprites from images and surfaces

namespace {

// Tests for anything that is not a bitmap, so a kind added later is refused too until its pixels
// can be handled.
bool IsVectorOrSkeleton(const CSprite* s) { return s->i_kind != SPRITE_KIND_BITMAP; }

int32_t SurfaceArgument(RValue* args, int i) { return QFGetRef(args, i, REF_SURFACE, nullptr, false, false); }

// The rectangle of the surface as a platform bitmap the caller deletes; null when none.
IBitmap* SurfaceRectangle(RValue* args, int first)
{
    // Reads five arguments in a row from first: surface, x, y, width and height.
    // sprite_create_from_surface starts at 0, and sprite_add_from_surface at 1 because its
    // argument 0 is the sprite.
    const int32_t surface = SurfaceArgument(args, first);
    const int32_t x = QFGetInt32(args, first + 1), y = QFGetInt32(args, first + 2);
    const int32_t w = QFGetInt32(args, first + 3), h = QFGetInt32(args, first + 4);
    return GR_Surface_Screenshot_Part(surface, x, y, w, h);
}

}  // namespace

void F_SpriteSetAlphaFromSprite(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    CSprite* target = Sprite_Data(StrictSprite(a.get(), 0));
    const CSprite* source = Sprite_Data(StrictSprite(a.get(), 1));
    if (target == nullptr || source == nullptr) return;
    if (IsVectorOrSkeleton(target))
        return QFError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    if (IsVectorOrSkeleton(source))
        return QFError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite");
    target->SetAlphaFromSprite(source);
}

void F_SpriteAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> a(argc, args);
    RValue* v = a.get();
    const char* name = QFGetString(v, 0);
    const int32_t count = QFGetInt32(v, 1);
    // A flag is on only above 0, so -1 counts as off, unlike in a plain test for non-zero.
    const bool removeBack = QFGetInt32(v, 2) > 0, smooth = QFGetInt32(v, 3) > 0;
    const int32_t x = QFGetInt32(v, 4), y = QFGetInt32(v, 5);
    // An index that stands for failure is wrapped as well, so the script gets a sprite reference
    // in either case.
    SetSpriteResult(result, Sprite_Add(name, count, false, removeBack, smooth, false, x, y));
}

void F_SpriteAddExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> a(argc, args);
    RValue* v = a.get();
    const char* name = QFGetString(v, 0);
    const int32_t count = QFGetInt32(v, 1), x = QFGetInt32(v, 2), y = QFGetInt32(v, 3);
    const bool prefetch = QFGetBool(v, 4);
    // The load is asynchronous, so the reference may name a sprite whose frames are not in memory
    // yet. sprite_add_from_surface refuses such a sprite.
    SetSpriteResult(result, Sprite_Add_Async(name, count, x, y, prefetch));
}

void F_SpriteCreateFromSurface(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<9> a(argc, args);
    RValue* v = a.get();
    SetSpriteResult(result, -1);
    // Arguments 3 and 4 are the width and height. An empty or negative rectangle answers -1 before
    // the surface is touched or a sprite is added.
    if (QFGetInt32(v, 3) <= 0 || QFGetInt32(v, 4) <= 0) return;
    const bool removeBack = QFGetInt32(v, 5) > 0, smooth = QFGetInt32(v, 6) > 0;
    const int32_t xorig = QFGetInt32(v, 7), yorig = QFGetInt32(v, 8);
    // The rectangle is read first: a grab that gives nothing makes no sprite and answers
    // -1, rather than leaving an empty sprite behind as if it had worked.
    IBitmap* bitmap = SurfaceRectangle(v, 0);
    if (bitmap == nullptr) return;
    const int32_t index = Sprite_AddEmpty(nullptr);
    // Set before the frame is built, so the script already has the reference to the sprite that
    // now takes up a slot in the table.
    SetSpriteResult(result, index);
    Sprite_Data(index)->CreateFromBitmap(bitmap, true, removeBack, smooth, false, xorig, yorig, !removeBack);
    // SurfaceRectangle passes ownership to its caller, so the bitmap is released here once the
    // sprite has been made from it.
    delete bitmap;
}

void F_SpriteAddFromSurface(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<8> a(argc, args);
    RValue* v = a.get();
    CSprite* sprite = ChangedSprite(v);
    const bool removeBack = QFGetInt32(v, 6) > 0, smooth = QFGetInt32(v, 7) > 0;
    if (sprite == nullptr) return;
    if (IsVectorOrSkeleton(sprite)) return QFError("sprite_add_from_surface: not supported with vector sprites");
    // The frames must be in memory: a sprite without them (from the game data, or one
    // still loading) cannot take another. One with only some of them is refused too:
    // frame i would no longer be bitmap i, and its frame count and bitmaps would disagree.
    if (sprite->i_bitmaps.empty() || sprite->i_bitmaps.size() != size_t(sprite->i_numb))
        return QFError("sprite_add_from_surface() requires the destination sprite to have been duplicated");
    IBitmap* bitmap = SurfaceRectangle(v, 1);
    if (bitmap == nullptr) return;
    sprite->AddFromBitmap(bitmap, removeBack, smooth, !removeBack);
    delete bitmap;
}

void F_SpriteReplace(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<7> a(argc, args);
    RValue* v = a.get();
    const int32_t index = StrictSprite(v, 0);
    const char* name = QFGetString(v, 1);
    const int32_t count = QFGetInt32(v, 2);
    const bool removeBack = QFGetInt32(v, 3) > 0, smooth = QFGetInt32(v, 4) > 0;
    const int32_t x = QFGetInt32(v, 5), y = QFGetInt32(v, 6);
    // Only this case gives -1, so a script can tell a missing sprite (-1) from an image that did
    // not load (0).
    if (!Sprite_Exists(index)) return SetSpriteResult(result, -1);
    // Whether the image was loaded, as a sprite reference of index 1 or 0, whatever sprite
    // was replaced.
    SetSpriteResult(result, Sprite_Replace(index, name, count, true, removeBack, smooth, true, x, y) ? 1 : 0);
}

void F_SpriteMerge(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const int32_t to = StrictSprite(a.get(), 0), from = StrictSprite(a.get(), 1);
    if (!CheckSpritePair(Sprite_Data(to), Sprite_Data(from), kMergeTexts)) return;
    // The check above has shown both sprites to be non-null, so these lookups are used directly.
    Sprite_Data(to)->AddFromSprite(Sprite_Data(from));
}

// Writes a platform bitmap's pixels as a PNG of its own size.
static void SaveBitmap(IBitmap* bitmap, const char* file)
{
    void* row = nullptr;
    int rowSize = 0;
    // LockBits fills row with what UnlockBits must get back. The unlock is made even when no
    // pixels came; in that case no file is written.
    const void* pixels = bitmap->LockBits(0, &row, &rowSize);
    if (pixels != nullptr) WritePNG32(file, static_cast<const uint8_t*>(pixels), bitmap->GetWidth(), bitmap->GetHeight(), -1);
    bitmap->UnlockBits(row);
}

void F_SpriteSave(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    RValue* v = a.get();
    const CSprite* sprite = Sprite_Data(StrictSprite(v, 0));
    const int32_t frame = QFGetInt32(v, 1);
    const char* file = QFGetString(v, 2);
    if (sprite == nullptr) return;
    if (IsVectorOrSkeleton(sprite)) return QFError("sprite_save: not supported for vector sprites");
    IBitmap* bitmap = sprite->GetBitmap32(frame);
    if (bitmap == nullptr) return dbg_csol->Output("sprite_save() failed - no bitmap data available\n");
    // The frame's own size, which is the sprite's for every frame a sprite holds.
    SaveBitmap(bitmap, file);
    // The bitmap from GetBitmap32 is this function's own to delete, and must live until the PNG
    // has been written.
    delete bitmap;
}

void F_SpriteSaveStrip(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    RValue* v = a.get();
    const CSprite* sprite = Sprite_Data(StrictSprite(v, 0));
    const char* file = QFGetString(v, 1);
    // A missing sprite or file name ends the call silently; the console line below is kept for
    // missing pixels.
    if (sprite == nullptr || file == nullptr) return;
    if (IsVectorOrSkeleton(sprite)) return QFError("sprite_save_strip: not supported for vector sprites");
    if (sprite->i_numb < 1) return;
    const int w = sprite->i_width, h = sprite->i_height;
    // The frames stand side by side in one row: 4 frames of 32 by 16 make a strip of 128 by 16.
    CBitmap32 strip(int(int64_t(sprite->i_numb) * w), h, 0xFF000000u);
    // The copy below places frame i at column i * w, so a strip that is not exactly that wide is
    // given up before a pixel is written.
    if (!strip.valid || strip.width != sprite->i_numb * w) return;
    for (int i = 0; i < sprite->i_numb; ++i) {
        // The bitmap list can be shorter than the frame count, so the index is tested before it is
        // used. One missing frame gives up the whole strip, and no file is written.
        const CBitmap32* frame = size_t(i) < sprite->i_bitmaps.size() ? sprite->i_bitmaps[size_t(i)] : nullptr;
        if (frame == nullptr || !frame->valid)
            return dbg_csol->Output("sprite_save_strip() failed - Missing bitmap data\n");
        // Rows and columns both have: a frame is never read or written past its size.
        const int cols = std::min(w, frame->width), rows = std::min(h, frame->height);
        // Copies row by row because the strip's rows are longer than the frame's. With w 32 and a
        // strip 128 wide, row 3 of frame 2 starts at pixel 3 * 128 + 2 * 32 = 448; each pixel is 4
        // bytes.
        for (int y = 0; y < rows; ++y)
            std::memcpy(strip.pixels + size_t(y) * size_t(strip.width) + size_t(i) * size_t(w),
                        frame->pixels + size_t(y) * size_t(frame->width), size_t(cols) * 4);
    }
    IBitmap* bitmap = strip.CreateBitmap32();
    if (bitmap == nullptr) return;
    SaveBitmap(bitmap, file);
    delete bitmap;
}

// ---------------------------------------------------------------- textures and texture coordinates

namespace {

// Sprites by number against the list's count; a deleted slot reaches the built-in.
int32_t CountedSprite(RValue* args, int i) { return QFGetRef(args, i, REF_SPRITE, g_NumberOfSprites, nullptr, false, false); }

// Why a sprite of this kind has no frame textures to give; null when it has them.
const char* TexturelessKind(const CSprite* sprite)
{
    if (sprite->i_kind == SPRITE_KIND_SWF || sprite->i_kind == SPRITE_KIND_VECTOR)
        return "sprite_get_texture: not supported for vector sprites";
    if (sprite->i_kind == SPRITE_KIND_SKELETON) return "sprite_get_texture: not supported for skeleton based sprites";
    return nullptr;
}

int32_t WrappedFrame(int32_t frame, int32_t count)
{
    // The remainder takes the sign of the frame in C++, hence the correction: with 4 frames, 9
    // gives 1, and -1 gives -1 and then 3. The count must not be 0, which the caller makes sure
    // of.
    const int32_t f = frame % count;
    return f < 0 ? f + count : f;
}

}  // namespace

void F_SpriteGetTexture(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const CSprite* sprite = Sprite_Data(CountedSprite(a.get(), 0));
    // The conversion drops the fraction towards zero: 2.9 gives frame 2 and -0.5 gives frame 0.
    const int32_t frame = int32_t(QFGetFloat(a.get(), 1));
    if (sprite == nullptr) {
        QFError("Trying to get texture from non-existing sprite.");
        return;
    }
    if (const char* refused = TexturelessKind(sprite)) {
        // The pointer value -1 is stored before the error is raised, so it is in place even if the
        // error leaves the function.
        SetResultPointer(result, int64_t(-1));
        QFError("%s", refused);
        return;
    }
    SetResultPointer(result, sprite->GetTexture(frame));
}

void QFTWS_sprite_get_texture(RValue& result, int32_t sprite, float subimage)
{
    const CSprite* data = Sprite_Data(sprite);
    if (data == nullptr) {
        QFError("Trying to get texture from non-existing sprite.");
        return;
    }
    // Compiled code keeps the frame's value even where the kind is refused: stored
    // before the message, which may unwind.
    SetResultPointer(result, data->GetTexture(int32_t(subimage)));
    if (const char* refused = TexturelessKind(data)) QFError("%s", refused);
}

void F_SpriteGetBaseUV(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const int32_t index = CountedSprite(a.get(), 0);
    // Cut to a whole number before the test for negative, so -0.5 becomes frame 0 and does not ask
    // for the instance's frame.
    int32_t frame = int32_t(QFGetFloat(a.get(), 1));
    if (frame < 0) {
        const QFObjectBase* selfObject = reinterpret_cast<const QFObjectBase*>(self);
        // A caller can be another kind of script object, so the tag is checked before i_imageindex
        // is read from it as an instance.
        if (selfObject == nullptr || selfObject->m_kind != OBJECT_KIND_INSTANCE) {
            QFError("sprite_get_uvs() can only be called with a negative index from an instance\n");
            return;
        }
        // Rounds down, so an image index of 2.7 gives frame 2 and -0.5 gives -1, which is wrapped
        // to the last frame below.
        frame = int32_t(std::floor(self->i_imageindex));
    }
    const CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) {
        QFError("Trying to get texture from non-existing sprite.");
        return;
    }
    if (sprite->i_kind != SPRITE_KIND_BITMAP) {
        QFError("sprite_get_uvs: not supported for non-bitmap sprites");
        return;
    }
    const QFTPageEntry* entry = nullptr;
    // WrappedFrame divides by the frame count, so a count of 0 must be kept out here. The entry
    // stays null for such a sprite, and also when the list ends before the frame.
    if (!sprite->i_tpe.empty() && sprite->i_numb > 0) {
        const size_t f = size_t(WrappedFrame(frame, sprite->i_numb));
        if (f < sprite->i_tpe.size()) entry = sprite->i_tpe[f];
    }
    double uv[8];
    // A null entry is passed on as it is, so the script gets an array of eight numbers in this
    // case too.
    PageEntryUVs(entry, uv);
    SetArrayResult(result, uv, 8);
}

// ---------------------------------------------------------------- sprite_get_info

namespace {

QFObjectBase* NewInfoStruct(RValue& value, CInstance* self, CInstance* other)
{
    // The value is given a defined state before it is turned into an object, as a fresh local may
    // hold anything.
    SetUndefined(&value);
    QFSetInstance(&value);
    JS_GenericObjectConstructor(value, self, other, 0, nullptr);
    // The struct belongs to the value passed in; the pointer is a shortcut for adding members and
    // must not be used once that value has been freed, unless an array or owner holds the struct
    // by then.
    return value.pObj;
}

// Hands the value to the member and lets the local go.
void PutValue(QFObjectBase* owner, const char* key, RValue& value)
{
    owner->Add(key, value, 0);
    FREE_RValue(&value);
}

void PutUndefined(QFObjectBase* owner, const char* key)
{
    RValue none;
    SetUndefined(&none);
    // An undefined value holds nothing to release, so there is no free after it as in PutValue.
    owner->Add(key, none, 0);
}

// An array with no elements is given as the real 0.
void PutList(QFObjectBase* owner, const char* key, RValue& list)
{
    if (list.pArray == nullptr || list.pArray->length == 0) {
        // This path does not reach PutValue, so the unused array has to be released here.
        FREE_RValue(&list);
        owner->Add(key, 0.0, 0);
        return;
    }
    PutValue(owner, key, list);
}

void AddFrames(QFObjectBase* info, const CSprite& sprite, int32_t count, CInstance* self, CInstance* other)
{
    RValue frames;
    SetUndefined(&frames);
    MakeArrayValue(&frames, info);
    // Stops at the smaller of the two counts, because the entry list may be shorter than the
    // number of frames asked for.
    for (int32_t f = 0; f < count && size_t(f) < sprite.i_tpe.size(); ++f) {
        // Starts as all zeros, so a frame without a page entry is still listed, with zeros, and
        // the array index stays equal to the frame number.
        QFTPageEntry e{};
        if (sprite.i_tpe[size_t(f)] != nullptr) std::memcpy(&e, sprite.i_tpe[size_t(f)], sizeof e);
        RValue item;
        QFObjectBase* s = NewInfoStruct(item, self, other);
        s->Add("x", double(e.x), 0);
        s->Add("y", double(e.y), 0);
        s->Add("w", double(e.w), 0);
        s->Add("h", double(e.h), 0);
        s->Add("x_offset", double(e.xOffset), 0);
        s->Add("y_offset", double(e.yOffset), 0);
        s->Add("crop_width", double(e.cropWidth), 0);
        s->Add("crop_height", double(e.cropHeight), 0);
        s->Add("original_width", double(e.originalWidth), 0);
        s->Add("original_height", double(e.originalHeight), 0);
        s->Add("texture", double(e.tp), 0);
        SET_RValue_Array(&frames, &item, info, f);
        // The local is released in each round, once the array holds the struct; without it, every
        // frame would leave a reference behind.
        FREE_RValue(&item);
    }
    PutList(info, "frames", frames);
}

void AddMessages(QFObjectBase* info, const CSequence& sequence, CInstance* self, CInstance* other)
{
    const CKeyFrameStore<CMessageEventKey*>* store = sequence.m_messageEventKeyframes;
    // A script sees three cases: undefined when the sequence has no message store, the number 0
    // when the store holds no messages, and otherwise an array.
    if (store == nullptr) {
        PutUndefined(info, "messages");
        return;
    }
    RValue list;
    SetUndefined(&list);
    MakeArrayValue(&list, info);
    for (int32_t k = 0; k < store->getKeyframeCount(); ++k) {
        const Keyframe<CMessageEventKey*>* keyframe = store->Get(k);
        const CMessageEventKey* key = keyframe != nullptr ? keyframe->FirstKey() : nullptr;
        if (key == nullptr) continue;
        for (int32_t m = 0; m < key->m_numMessages; ++m) {
            RValue item;
            QFObjectBase* s = NewInfoStruct(item, self, other);
            s->Add("frame", double(keyframe->m_key), 0);
            // A null text is given as an empty string, so the member is a string in each item.
            s->Add("message", key->m_messages[m] != nullptr ? key->m_messages[m] : "", 0);
            // Added at the current end, because neither loop counter is the position: a keyframe
            // with two messages followed by one with a single message fills 0, 1 and 2.
            SET_RValue_Array(&list, &item, info, list.pArray->length);
            FREE_RValue(&item);
        }
    }
    PutList(info, "messages", list);
}

void AddFrameInfo(QFObjectBase* info, const CSequence& sequence, CInstance* self, CInstance* other)
{
    const CSequenceSpriteFramesTrack* track = nullptr;
    // Takes the first sprite frames track in the list and stops there. The type tag is what makes
    // the cast valid.
    for (CSequenceBaseTrack* t = sequence.m_tracks; t != nullptr && track == nullptr; t = t->m_next)
        if (t->m_type == eSTT_SpriteFrames) track = static_cast<const CSequenceSpriteFramesTrack*>(t);
    if (track == nullptr || track->m_keyframeStore == nullptr) {
        PutUndefined(info, "frame_info");
        return;
    }
    RValue list;
    SetUndefined(&list);
    MakeArrayValue(&list, info);
    const auto* store = track->m_keyframeStore;
    for (int32_t k = 0; k < store->getKeyframeCount(); ++k) {
        const Keyframe<CSpriteFramesTrackKey*>* keyframe = store->Get(k);
        if (keyframe == nullptr) continue;
        const CSpriteFramesTrackKey* key = keyframe->FirstKey();
        RValue item;
        QFObjectBase* s = NewInfoStruct(item, self, other);
        s->Add("frame", double(keyframe->m_key), 0);
        s->Add("duration", double(keyframe->m_length), 0);
        // A keyframe without a key is still listed with its time and duration, and shows image 0.
        s->Add("image_index", double(key != nullptr ? key->m_imageIndex : 0), 0);
        // Null keyframes were skipped, so storing at k would leave holes; the array's length gives
        // the next free place.
        SET_RValue_Array(&list, &item, info, list.pArray->length);
        FREE_RValue(&item);
    }
    PutList(info, "frame_info", list);
}


// Strings in order as a script array, given as the real 0 when empty.
void PutNames(QFObjectBase* info, const char* key, const std::vector<const char*>& names)
{
    RValue list;
    SetUndefined(&list);
    MakeArrayValue(&list, info);
    for (size_t i = 0; i < names.size(); ++i) {
        RValue v;
        // A null name becomes an empty string instead of being skipped, so each position still
        // matches the entry in the source list.
        QFSetString(&v, names[i] != nullptr ? names[i] : "");
        SET_RValue_Array(&list, &v, info, int(i));
        FREE_RValue(&v);
    }
    PutList(info, key, list);
}

void AddSkeletonInfo(QFObjectBase* info, const CSkeletonSprite& skeleton, CInstance* self, CInstance* other)
{
    // Read without a test, so the caller must call this only for a skeleton whose data is loaded,
    // as F_SpriteGetInfo does.
    const spSkeletonData* data = skeleton.m_pSkeletonData;
    std::vector<const char*> names;
    for (int i = 0; i < data->animationsCount; ++i) names.push_back(data->animations[i]->name);
    PutNames(info, "animation_names", names);
    // The vector is reused for the skins, so the animation names must be cleared first or they
    // would be listed as skins as well.
    names.clear();
    for (int i = 0; i < data->skinsCount; ++i) names.push_back(data->skins[i]->name);
    PutNames(info, "skin_names", names);

    RValue bones;
    SetUndefined(&bones);
    MakeArrayValue(&bones, info);
    for (int i = 0; i < data->bonesCount; ++i) {
        const spBoneData* b = data->bones[i];
        RValue item;
        QFObjectBase* s = NewInfoStruct(item, self, other);
        // The parent is given by name, not by index. A bone without one, such as the root, gets
        // the member as undefined, so scripts can read it on every bone.
        if (b->parent != nullptr) s->Add("parent", b->parent->name, 0);
        else PutUndefined(s, "parent");
        s->Add("name", b->name, 0);
        s->Add("index", double(b->index), 0);
        s->Add("length", double(b->length), 0);
        s->Add("x", double(b->x), 0);
        s->Add("y", double(b->y), 0);
        s->Add("rotation", double(b->rotation), 0);
        s->Add("scale_x", double(b->scaleX), 0);
        s->Add("scale_y", double(b->scaleY), 0);
        s->Add("shear_x", double(b->shearX), 0);
        s->Add("shear_y", double(b->shearY), 0);
        s->Add("transform_mode", double(b->transformMode), 0);
        SET_RValue_Array(&bones, &item, info, i);
        FREE_RValue(&item);
    }
    PutList(info, "bones", bones);

    RValue slots;
    SetUndefined(&slots);
    MakeArrayValue(&slots, info);
    for (int i = 0; i < data->slotsCount; ++i) {
        const spSlotData* d = data->slots[i];
        RValue item;
        QFObjectBase* s = NewInfoStruct(item, self, other);
        s->Add("name", d->name, 0);
        s->Add("index", double(d->index), 0);
        // A slot without a bone shows the text "(none)", while one without an attachment shows an
        // empty string just below.
        s->Add("bone", d->boneData != nullptr ? d->boneData->name : "(none)", 0);
        s->Add("attachment", d->attachmentName != nullptr ? d->attachmentName : "", 0);
        s->Add("red", double(d->color.r), 0);
        s->Add("green", double(d->color.g), 0);
        s->Add("blue", double(d->color.b), 0);
        s->Add("alpha", double(d->color.a), 0);
        s->Add("blend_mode", double(d->blendMode), 0);
        // The dark members exist only on slots that have a dark colour, so a script has to check
        // for them before reading.
        if (d->darkColor != nullptr) {
            s->Add("dark_red", double(d->darkColor->r), 0);
            s->Add("dark_green", double(d->darkColor->g), 0);
            s->Add("dark_blue", double(d->darkColor->b), 0);
            s->Add("dark_alpha", double(d->darkColor->a), 0);
        }
        // A slot its document left without a name is asked for by no name, which is a
        // fatal error of the lookup; no skin can fill it either (skins name the slots
        // they fill), so it lists none.
        const std::vector<std::string> attachments =
            d->name != nullptr ? skeleton.GetAttachmentsForSlot(d->name) : std::vector<std::string>{};
        // These pointers refer to the strings in attachments, which therefore has to stay alive
        // and unchanged until PutNames has made script strings of them.
        std::vector<const char*> texts;
        for (const std::string& a : attachments) texts.push_back(a.c_str());
        PutNames(s, "attachments", texts);
        SET_RValue_Array(&slots, &item, info, i);
        FREE_RValue(&item);
    }
    PutList(info, "slots", slots);
}

}  // namespace

void F_SpriteGetInfo(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const CSprite* sprite = Sprite_Data(CountedSprite(a.get(), 0));
    // Leaves before the result is touched, so a missing sprite adds no struct and no message here.
    if (sprite == nullptr) return;
    FREE_RValue(&result);
    // The struct is built in the result itself, so each helper below adds to what the script will
    // receive, and nothing has to be handed over at the end.
    QFObjectBase* info = NewInfoStruct(result, self, other);
    info->Add("width", double(sprite->i_width), 0);
    info->Add("height", double(sprite->i_height), 0);
    info->Add("xoffset", double(sprite->i_xorig), 0);
    info->Add("yoffset", double(sprite->i_yorig), 0);
    info->Add("transparent", sprite->i_transparent, 0);
    info->Add("smooth", sprite->i_smooth, 0);
    info->Add("preload", sprite->i_preload, 0);
    info->Add("type", double(sprite->i_kind), 0);
    info->Add("bbox_left", double(sprite->i_bbox.left), 0);
    info->Add("bbox_top", double(sprite->i_bbox.top), 0);
    info->Add("bbox_right", double(sprite->i_bbox.right), 0);
    info->Add("bbox_bottom", double(sprite->i_bbox.bottom), 0);
    info->Add("name", sprite->i_name != nullptr ? sprite->i_name : "", 0);
    const bool bitmap = sprite->i_kind == SPRITE_KIND_BITMAP;
    int32_t subimages = sprite->i_numb;
    // A bitmap sprite whose first frame has no page entry reports no subimages: with i_numb 4 and
    // a null first entry, num_subimages is 0 and frames, built from the same count, is the number
    // 0.
    if (bitmap && (sprite->i_tpe.empty() || sprite->i_tpe[0] == nullptr)) subimages = 0;
    info->Add("num_subimages", double(subimages), 0);
    const CSequence* sequence = sprite->i_sequence;
    // Prefers the sequence in the same way as sprite_get_speed, so both give a script the same
    // number.
    info->Add("frame_speed", double(sequence != nullptr ? sequence->m_playbackSpeed : sprite->i_playbackspeed), 0);
    info->Add("frame_type",
              double(sequence != nullptr ? sequence->m_playbackSpeedType : sprite->i_playbackspeedtype), 0);
    // This flag and the next come from one field, so at most one of them is true; a box or
    // skeleton collision gives false for both.
    info->Add("use_mask", sprite->i_colkind == COLKIND_PRECISE, 0);
    info->Add("rotated_bounds", sprite->i_colkind == COLKIND_ROTATED_RECT, 0);
    // The mask list counts when it has entries; otherwise the number kept in i_numdatamasks is
    // given.
    info->Add("num_masks", double(!sprite->i_masks.empty() ? int32_t(sprite->i_masks.size()) : sprite->i_numdatamasks), 0);
    // Other kinds of sprite get no frames member at all, not even an empty one.
    if (bitmap) AddFrames(info, *sprite, subimages, self, other);
    if (sprite->i_kind == SPRITE_KIND_SKELETON && sprite->i_skeleton != nullptr) {
        const CSkeletonSprite& skeleton = *sprite->i_skeleton;
        const int pages = skeleton.GetNumAtlasTextures();
        info->Add("num_atlas", double(pages), 0);
        RValue textures;
        SetUndefined(&textures);
        MakeArrayValue(&textures, info);
        for (int t = 0; t < pages; ++t) {
            RValue v;
            SetReal(&v, double(skeleton.GetAtlasTextureID(t)));
            // The element is a plain number that owns nothing, so it needs no free, unlike the
            // structs and strings stored elsewhere.
            SET_RValue_Array(&textures, &v, info, t);
        }
        PutList(info, "atlas_textures", textures);
        info->Add("premultiplied", skeleton.m_premultiplied, 0);
        // A skeleton without loaded data still lists its atlas members, but has no animation,
        // skin, bone or slot members.
        if (skeleton.m_pSkeletonData != nullptr) AddSkeletonInfo(info, skeleton, self, other);
    }
    // Does not create settings as sprite_get_nineslice does: asking for the info leaves a sprite
    // without any as it was, and the member is undefined.
    if (sprite->i_nineslice != nullptr) info->Add("nineslice", static_cast<QFObjectBase*>(sprite->i_nineslice), 0);
    else PutUndefined(info, "nineslice");
    if (sequence != nullptr) {
        AddMessages(info, *sequence, self, other);
        AddFrameInfo(info, *sequence, self, other);
    } else {
        // Both members are added even without a sequence, so a script can read them on every
        // sprite and test for undefined.
        PutUndefined(info, "frame_info");
        PutUndefined(info, "messages");
    }
}
