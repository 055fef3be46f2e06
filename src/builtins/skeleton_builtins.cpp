// Skeleton animation built-ins: tracks, frames and positions of the calling instance's
// skeleton, its skins, attachments, slots, bones and bounds; lists of a skeleton
// sprite's data; drawing any skeleton sprite; and the two blend-mode switches.
#include "builtins/skeleton_builtins.h"

#include <cmath>
#include <string>
#include <vector>

#include "builtins/sprite_resource_builtins.h"
#include "core/console.h"
#include "core/instance.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/ds_list.h"
#include "data/ds_tables.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/registration_rows.h"
#include "skeleton/skeleton_animation.h"
#include "skeleton/skeleton_animation_state.h"
#include "skeleton/skeleton_bounds.h"
#include "skeleton/skeleton_data.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_skin_object.h"

namespace {

// The calling instance's skeleton, or null (after the instance-context report when
// self is no instance).
CSkeletonInstance* Skeleton(CInstance* self)
{
    // Null covers two cases that callers treat alike: self is no instance, or the instance has no
    // skeleton. Most built-ins here store their failure value first and simply return on null.
    QFEnsureSelfInstance(self);
    if (self == nullptr || self->m_kind != OBJECT_KIND_INSTANCE) return nullptr;
    return self->SkeletonAnimation();
}

void SetText(RValue& result, const std::string& text)
{
    // Callers often store a default text first and the real one later, so the earlier string has
    // to be released before it is overwritten.
    FREE_RValue(&result);
    QFSetString(&result, text.c_str());
}

void SetRealVector(RValue& result, const std::vector<double>& values)
{
    // Releases what result held, which may be the default array from an earlier call of this
    // helper, then builds a new array by storing each number at its own index.
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    for (size_t i = 0; i < values.size(); ++i) {
        RValue v;
        SetReal(&v, values[i]);
        SET_RValue_Array(&result, &v, nullptr, int(i));
    }
}

// The skeleton of a skeleton sprite, or null.
CSkeletonSprite* SkeletonOfSprite(int32_t index)
{
    CSprite* sprite = Sprite_Data(index);
    // i_skeleton is read only for the skeleton kind. A missing sprite and a sprite of another kind
    // both come back as null, so callers need a single test.
    return sprite != nullptr && sprite->i_kind == SPRITE_KIND_SKELETON ? sprite->i_skeleton : nullptr;
}

// On track 0, an animation that does not mix in starts the instance's frames afresh.
void ResetFrames(CInstance* self, CSkeletonInstance* skeleton)
{
    // The playing position is kept in the instance's image index, its wrap total and the
    // skeleton's track 0. All three are zeroed together so that they agree on frame 0.
    self->i_imageindex = 0.0f;
    self->i_imageWrapTotal = 0.0f;
    skeleton->SetImageIndex(0, 0.0f);
}

// ---------------------------------------------------------------- animations and tracks

void F_SkeletonSetAnimation(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    // Looping is the default: a call with only the animation name loops, and a second argument can
    // turn that off.
    const bool loop = argc > 1 ? QFGetBool(args, 1) : true;
    // SelectAnimation answers true when the new animation mixes in from the old one. The frames
    // are then kept, since a reset would cut the mix short.
    if (!s->SelectAnimation(QFGetString(args, 0), loop, self)) ResetFrames(self, s);
    SetResultReal(result, 1);
}

void F_SkeletonSetAnimationExt(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    const int track = QFGetInt32(args, 1);
    const bool loop = argc > 2 ? QFGetBool(args, 2) : true;
    // The selection must stay on the left of the &&, because it has to run for every track.
    // Testing track == 0 first would skip it on the other tracks. Only track 0 drives the
    // instance's own frames, so only there are they reset.
    if (!s->SelectAnimationExt(QFGetString(args, 0), track, loop, self) && track == 0) ResetFrames(self, s);
    SetResultReal(result, 1);
}

void F_SkeletonGetAnimation(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetText(result, "");
    CSkeletonInstance* s = Skeleton(self);
    // Serves both skeleton_animation_get, which passes nothing and means track 0, and
    // skeleton_animation_get_ext, which names the track.
    if (s != nullptr) SetText(result, s->GetAnimation(argc > 0 ? QFGetInt32(args, 0) : 0));
}

void F_SkeletonAnimationMix(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    PaddedArgs<3> a(argc, args);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    // The first name is copied into a string of its own before the second is read, so it does not
    // depend on the pointer the reader returned. Other built-ins here that take a name and further
    // arguments do the same.
    const std::string from = QFGetString(a.get(), 0);
    s->SetAnimationMix(from.c_str(), QFGetString(a.get(), 1), QFGetFloat(a.get(), 2));
    SetResultReal(result, 1);
}

void F_SkeletonClearAnimation(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    // Without the optional arguments the track is cleared with no fade and a duration of 0. The
    // result stays 0 whether or not there was a skeleton.
    const bool fade = argc > 1 ? QFGetBool(args, 1) : false;
    const float duration = argc > 2 ? QFGetFloat(args, 2) : 0.0f;
    s->ClearAnimation(QFGetInt32(args, 0), fade, duration);
}

void F_SkeletonGetDuration(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0);
    if (CSkeletonInstance* s = Skeleton(self)) SetResultReal(result, s->GetDuration(QFGetString(args, 0)));
}

void F_SkeletonGetFrames(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0);
    if (CSkeletonInstance* s = Skeleton(self)) SetResultReal(result, s->GetFrames(QFGetString(args, 0)));
}

void F_SkeletonAnimationGetFrame(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    const int track = QFGetInt32(args, 0);
    // The skeleton is given the instance before it is asked for the frame. Finished and the
    // position getter follow the same order, so keep this call ahead of the read.
    s->SetAnimationTransformInstance(self);
    SetResultReal(result, s->ImageIndex(track));
}

void F_SkeletonAnimationSetFrame(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0);
    PaddedArgs<2> a(argc, args);
    if (CSkeletonInstance* s = Skeleton(self)) s->SetImageIndex(QFGetInt32(a.get(), 0), QFGetFloat(a.get(), 1));
}

void F_SkeletonAnimationIsLooping(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetBoolResult(result, false);
    if (CSkeletonInstance* s = Skeleton(self)) SetBoolResult(result, s->Looping(QFGetInt32(args, 0)));
}

void F_SkeletonAnimationIsFinished(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetBoolResult(result, false);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    const int track = QFGetInt32(args, 0);
    // Must come before Finished, as in F_SkeletonAnimationGetFrame.
    s->SetAnimationTransformInstance(self);
    SetBoolResult(result, s->Finished(track));
}

void F_SkeletonAnimationGetPosition(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    const int track = QFGetInt32(args, 0);
    const int frames = s->FrameCount(Sprite_Data(self->i_spriteindex), track);
    // An animation without frames has no position, so the result stays -1; this also keeps the
    // division below from dividing by zero.
    if (frames == 0) return;
    s->SetAnimationTransformInstance(self);
    // The fraction of the frame is dropped first, so the position moves in whole-frame steps:
    // frame 7.6 of 20 gives 7 / 20 = 0.35. The next line holds it between 0 and 1.
    const double position = std::trunc(s->m_frame) / double(frames);
    SetResultReal(result, position < 0 ? 0 : (position > 1 ? 1 : position));
}

void F_SkeletonAnimationSetPosition(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0);
    PaddedArgs<2> a(argc, args);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    const int track = QFGetInt32(a.get(), 0);
    const float position = QFGetFloat(a.get(), 1);
    const int frames = s->FrameCount(Sprite_Data(self->i_spriteindex), track);
    // With no frames there is nothing to seek to, and the clamp below would produce frame -1.
    if (frames == 0) return;
    // Only the fractional part counts, so positions wrap: 1.25 becomes 0.25, and -0.25 becomes
    // 0.75 after the 1 is added. A position of exactly 1 therefore means the start, not the end.
    float f = position - std::trunc(position);
    if (f < 0) f += 1.0f;
    int frame = int(f * float(frames));
    // With 20 frames, 0.75 gives frame 15. The upper clamp is needed because of rounding: a tiny
    // negative position such as -1e-9 plus 1 becomes exactly 1.0 as a float, which would give
    // frame 20, one past the last.
    frame = frame < 0 ? 0 : (frame > frames - 1 ? frames - 1 : frame);
    s->SetImageIndex(track, float(frame));
}

void F_SkeletonAnimationGetEventFrames(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The answer is an array in every case. A single -1 stands for no skeleton as well as for no
    // matching event, so scripts must check for it before using the values as frames.
    SetRealVector(result, {-1});
    PaddedArgs<2> a(argc, args);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    const std::string animation = QFGetString(a.get(), 0);
    const std::vector<float> frames = s->GetAnimationEventFrames(animation.c_str(), QFGetString(a.get(), 1));
    if (frames.empty()) return;
    // The skeleton keeps frames as floats; script numbers are doubles, so the list is widened on
    // the way out.
    SetRealVector(result, std::vector<double>(frames.begin(), frames.end()));
}

// ---------------------------------------------------------------- skins and attachments

void F_SkeletonSetSkin(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    const RValue& value = args[0];
    // The object's own kind is checked before the cast, since many kinds of object can arrive as
    // VALUE_OBJECT. Anything that is not a skin object is read as a skin name further down.
    if ((value.kind & MASK_KIND_RVALUE) == VALUE_OBJECT && value.pObj != nullptr &&
        value.pObj->m_kind == OBJECT_KIND_SKELETON_SKIN) {
        s->SelectSkin(static_cast<CSkeletonSkin*>(value.pObj));   // the result stays -1
        return;
    }
    s->SelectSkin(QFGetString(args, 0));
    SetResultReal(result, 1);
}

void F_SkeletonCreateSkinFromSkins(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    FREE_RValue(&result);
    SetUndefined(&result);
    PaddedArgs<2> a(argc, args);
    CSkeletonInstance* s = Skeleton(self);
    // A bad self and a missing skeleton are kept apart here. A bad self ends the call at once,
    // while an instance without a skeleton still has its array argument checked and reported
    // before the call returns undefined.
    if (self == nullptr || self->m_kind != OBJECT_KIND_INSTANCE) return;   // reported: nothing more
    const RValue& list = a.get()[1];
    if ((list.kind & MASK_KIND_RVALUE) != VALUE_ARRAY || list.pArray == nullptr) {
        QFError("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", KindName(list));
        return;
    }
    std::vector<std::string> names;
    for (int i = 0; i < list.pArray->length; ++i) {
        const RValue& element = list.pArray->m_Array[i];
        if ((element.kind & MASK_KIND_RVALUE) != VALUE_STRING) {
            // One wrong element does not reject the whole list. It is reported and left out, so
            // ["a", 5, "b"] goes on with "a" and "b".
            QFError("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", i,
                    KindName(element));
            continue;
        }
        names.emplace_back(RValueText(element));
    }
    if (s == nullptr) return;
    const std::string name = QFGetString(a.get(), 0);
    CSkeletonSkin* skin = s->CreateSkinFromSkins(name.c_str(), names);
    // If no skin could be made, the result stays undefined, as set at the start.
    if (skin == nullptr) return;
    SetObjectResult(result, skin);
}

void F_SkeletonGetSkin(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    SetText(result, "");
    if (CSkeletonInstance* s = Skeleton(self)) SetText(result, s->GetSkin());
}

void F_SkeletonSetAttachment(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    PaddedArgs<2> a(argc, args);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    const std::string slot = QFGetString(a.get(), 0);
    const RValue& value = a.get()[1];
    const int kind = value.kind & MASK_KIND_RVALUE;
    // The number -1 takes the attachment off the slot. The kind is tested first so that QFGetReal
    // runs only on plain numbers; a string or a reference never reaches it.
    if ((kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) && QFGetReal(a.get(), 1) == -1.0) {
        s->SetAttachment(slot.c_str(), nullptr, false);
    } else if (kind == VALUE_STRING) {
        // A string names an attachment directly, with no sprite lookup.
        s->SetAttachment(slot.c_str(), QFGetString(a.get(), 1), false);
    } else {
        // Whatever is neither -1 nor a string has to be a sprite. If it does not exist or has no
        // name, the slot is left alone and the result stays -1, because the sprite's name is what
        // the attachment is found by.
        const int32_t index = StrictSprite(a.get(), 1);
        const CSprite* sprite = Sprite_Data(index);
        if (sprite == nullptr || sprite->i_name == nullptr) return;
        // A sprite shows as an attachment named after it, made from its first frame once.
        if (s->FindAttachment(slot.c_str(), sprite->i_name, false) == nullptr)
            s->CreateAttachment(sprite->i_name, sprite, 0, 0xFFFFFFFFu, false, float(sprite->i_xorig),
                                float(sprite->i_yorig), 1, 1, 0, 1);
        // By now the attachment exists, either found above or just made, so all three branches end
        // with the same kind of call by name.
        s->SetAttachment(slot.c_str(), sprite->i_name, false);
    }
    // Reached from each of the branches; 1 means the request was passed on, since what
    // SetAttachment returns is not looked at.
    SetResultReal(result, 1);
}

void F_SkeletonGetAttachment(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetText(result, "");
    if (CSkeletonInstance* s = Skeleton(self)) SetText(result, s->GetAttachment(QFGetString(args, 0)));
}

// The four create and replace forms: name, sprite, frame, origin, scales, angle
// [, colour, alpha].
void CreateAttachment(RValue& result, CInstance* self, int argc, RValue* args, bool coloured, bool replace)
{
    SetResultReal(result, -1);
    // Ten places cover the longest form. Arguments 3 and 4 are the origin, 5 and 6 the scales, 7
    // the angle; 8 and 9 are read only by the coloured forms.
    PaddedArgs<10> a(argc, args);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    const std::string name = QFGetString(a.get(), 0);
    const CSprite* sprite = Sprite_Data(StrictSprite(a.get(), 1));
    const int frame = QFGetInt32(a.get(), 2);
    // Silent failure with -1 for a missing sprite or a negative frame; only a sprite of the wrong
    // kind gets a message.
    if (sprite == nullptr || frame < 0) return;
    // Only bitmap sprites can become attachments. The message goes to the console rather than
    // through QFError, and the result stays -1.
    if (sprite->i_kind != SPRITE_KIND_BITMAP) {
        dbg_csol->Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                         sprite->i_name != nullptr ? sprite->i_name : "");
        return;
    }
    // The plain forms do not take a tint, so they pass a colour with all bits set and full alpha.
    const uint32_t colour = coloured ? uint32_t(QFGetInt32(a.get(), 8)) : 0xFFFFFFFFu;
    const float alpha = coloured ? QFGetFloat(a.get(), 9) : 1.0f;
    s->CreateAttachment(name.c_str(), sprite, frame, colour, replace, QFGetFloat(a.get(), 3), QFGetFloat(a.get(), 4),
                        QFGetFloat(a.get(), 5), QFGetFloat(a.get(), 6), QFGetFloat(a.get(), 7), alpha);
    SetResultReal(result, 1);
}

void F_SkeletonCreateAttachment(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The two flags are coloured and replace. The four handlers differ in nothing else, so a
    // change to the argument handling belongs in CreateAttachment.
    CreateAttachment(result, self, argc, args, false, false);
}

void F_SkeletonCreateAttachmentCol(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    CreateAttachment(result, self, argc, args, true, false);
}

void F_SkeletonReplaceAttachment(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    CreateAttachment(result, self, argc, args, false, true);
}

void F_SkeletonReplaceAttachmentCol(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    CreateAttachment(result, self, argc, args, true, true);
}

void F_SkeletonDestroyAttachment(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    const std::string name = QFGetString(args, 0);
    // A name that is not found only produces a console message; the script carries on.
    if (!s->DestroyAttachment(name.c_str()))
        dbg_csol->Output("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n",
                         name.c_str());
}

void F_SkeletonAttachmentExists(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    // No slot is named, so the question is about the attachment name alone.
    // F_SkeletonSetAttachment, in contrast, searches with a slot.
    SetBoolResult(result, s->FindAttachment(nullptr, QFGetString(args, 0), true) != nullptr);
}

// ---------------------------------------------------------------- bones, slots and bounds

template <bool (CSkeletonInstance::*Op)(const char*, int)>
void BoneMap(RValue& result, CInstance* self, int argc, RValue* args)
{
    SetResultReal(result, -1);
    PaddedArgs<2> a(argc, args);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    const std::string bone = QFGetString(a.get(), 0);
    // Three answers are possible: -1 when there is no skeleton, 0 when the operation refused, 1
    // when it worked. The second argument is the id of the map that carries the bone's values.
    SetResultReal(result, (s->*Op)(bone.c_str(), QFGetInt32(a.get(), 1)) ? 1 : 0);
}

void F_SkeletonSetBoneData(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    BoneMap<&CSkeletonInstance::SetBoneData>(result, self, argc, args);
}

void F_SkeletonGetBoneData(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    PaddedArgs<2> a(argc, args);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    const std::string bone = QFGetString(a.get(), 0);
    SetResultReal(result, s->GetBoneData(bone.c_str(), QFGetInt32(a.get(), 1)) ? 1 : 0);
}

void F_SkeletonGetBoneState(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    PaddedArgs<2> a(argc, args);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    const std::string bone = QFGetString(a.get(), 0);
    // Unlike the bone data calls, the state calls also pass the instance, because a bone's state
    // depends on the instance it belongs to and not just on the skeleton.
    SetResultReal(result, s->GetBoneState(self, bone.c_str(), QFGetInt32(a.get(), 1)) ? 1 : 0);
}

void F_SkeletonSetBoneState(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    PaddedArgs<2> a(argc, args);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    const std::string bone = QFGetString(a.get(), 0);
    SetResultReal(result, s->SetBoneState(self, bone.c_str(), QFGetInt32(a.get(), 1)) ? 1 : 0);
}

void F_SkeletonSlotColourSet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    PaddedArgs<3> a(argc, args);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    const std::string slot = QFGetString(a.get(), 0);
    // Colour and alpha are stored by separate calls, so both must be made for the built-in to have
    // its full effect. The result is 1 whenever there is a skeleton, with no check that the slot
    // was found.
    s->SetSlotColour(slot.c_str(), uint32_t(QFGetInt32(a.get(), 1)));
    s->SetSlotAlpha(slot.c_str(), QFGetFloat(a.get(), 2));
    SetResultReal(result, 1);
}

void F_SkeletonSlotColourGet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    // Going through uint32_t keeps colours with the top bit set positive: 0xFF0000FF reads as
    // 4278190335 and not as -16776961. It also keeps 0xFFFFFFFF distinct from the failure value
    // -1.
    if (CSkeletonInstance* s = Skeleton(self))
        SetResultReal(result, double(uint32_t(s->GetSlotColour(QFGetString(args, 0)))));
}

void F_SkeletonSlotAlphaGet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    if (CSkeletonInstance* s = Skeleton(self)) SetResultReal(result, s->GetSlotAlpha(QFGetString(args, 0)));
}

void F_SkeletonSlotDataInstance(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    // The list must already exist; the script creates it and passes its id. An unknown id leaves
    // the result at -1 and asks nothing of the skeleton.
    CDS_List* list = F_DsListGetCDS(QFGetInt32(args, 0));
    if (list == nullptr) return;
    s->GetSlotData(list);
    SetResultReal(result, 1);
}

void F_SkeletonSetDrawCollision(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    // The switch is stored on this instance's skeleton, so it affects no other instance.
    s->m_drawCollision = QFGetBool(args, 0);
    SetResultReal(result, 1);
}

void F_SkeletonGetMinmax(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    // Four zeros are the answer when there is no skeleton or no bounding box.
    SetRealVector(result, {0, 0, 0, 0});
    CSkeletonInstance* s = Skeleton(self);
    float l, t, r, b;
    // The four floats have no value until GetBoundingBox succeeds, so nothing may read them before
    // this test has passed.
    if (s == nullptr || !s->GetBoundingBox(&l, &t, &r, &b)) return;
    // The box comes back relative to the instance and is moved to its position: a left edge of -10
    // on an instance at x 100 is reported as 90. The order is left, top, right, bottom.
    SetRealVector(result, {self->i_x + l, self->i_y + t, self->i_x + r, self->i_y + b});
}

void F_SkeletonGetNumBounds(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    SetResultReal(result, 0);
    if (CSkeletonInstance* s = Skeleton(self)) SetResultReal(result, s->GetNumBoundingBoxAttachments());
}

void F_SkeletonGetBounds(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    // The array is filled with a count of 0 and a placeholder name before anything can fail, so a
    // script can read elements 0 and 1 whatever happens.
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    RValue v;
    SetReal(&v, 0);
    SET_RValue_Array(&result, &v, nullptr, 0);
    QFSetString(&v, "");
    SET_RValue_Array(&result, &v, nullptr, 1);
    // v holds a string at this point, so it is released before it is reused for the real count.
    FREE_RValue(&v);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    std::string name;
    int count = 0;
    std::vector<float> points;
    // If there is no attachment with this index, the placeholder array is returned as it is.
    if (!s->GetBoundingBoxAttachment(QFGetInt32(args, 0), &name, &count, &points)) return;
    SetReal(&v, count);
    SET_RValue_Array(&result, &v, nullptr, 0);
    QFSetString(&v, name.c_str());
    SET_RValue_Array(&result, &v, nullptr, 1);
    FREE_RValue(&v);
    // The points follow the two header elements as x, y pairs, moved to the instance's position.
    // Point 0 goes to elements 2 and 3, point 1 to 4 and 5, so four points make an array of 10
    // elements.
    for (int i = 0; i < count; ++i) {
        SetReal(&v, points[size_t(2 * i)] + self->i_x);
        SET_RValue_Array(&result, &v, nullptr, 2 + 2 * i);
        SetReal(&v, points[size_t(2 * i + 1)] + self->i_y);
        SET_RValue_Array(&result, &v, nullptr, 3 + 2 * i);
    }
}

void F_SkeletonFindSlot(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // No value: the found slots go into the list, which is what a caller reads.
    FREE_RValue(&result);
    SetUndefined(&result);
    PaddedArgs<3> a(argc, args);
    CSkeletonInstance* s = Skeleton(self);
    if (s == nullptr) return;
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1);
    CDS_List* list = F_DsListGetCDS(QFGetInt32(a.get(), 2));
    // The search is done by the instance's current sprite, not by the skeleton fetched above,
    // which serves only to stop instances that have none.
    CSprite* sprite = Sprite_Data(self->i_spriteindex);
    if (sprite != nullptr) sprite->GetSkeletonSlotsAtPoint(self, x, y, list);
}

// ---------------------------------------------------------------- the sprite's lists

template <void (CSkeletonSprite::*List)(CDS_List*) const>
bool SpriteList(RValue& result, int argc, RValue* args, const char* message)
{
    // Shared body of the sprite list built-ins, which need no calling instance. It returns true
    // only once the list has been filled and leaves the result at -1 in each case, so a caller
    // that wants to signal success must set the result itself.
    SetResultReal(result, -1);
    PaddedArgs<2> a(argc, args);
    CSkeletonSprite* skeleton = SkeletonOfSprite(StrictSprite(a.get(), 0));
    // A sprite that is not a skeleton is a script error, worded by the caller; a list id that is
    // not known only ends the call quietly.
    if (skeleton == nullptr) {
        QFError("%s", message);
        return false;
    }
    CDS_List* list = F_DsListGetCDS(QFGetInt32(a.get(), 1));
    if (list == nullptr) return false;
    (skeleton->*List)(list);
    return true;
}

void F_SkeletonAnimationList(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SpriteList<&CSkeletonSprite::GetAnimationList>(result, argc, args, "skeleton_animation_list: Sprite is not a Skeleton");
}

void F_SkeletonSkinList(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SpriteList<&CSkeletonSprite::GetSkinList>(result, argc, args, "skeleton_skin_list: Sprite is not a Skeleton");
}

void F_SkeletonBoneList(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SpriteList<&CSkeletonSprite::GetBoneList>(result, argc, args, "skeleton_skin_list: Sprite is not a Skeleton");
}

void F_SkeletonSlotList(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SpriteList<&CSkeletonSprite::GetSlotList>(result, argc, args, "skeleton_skin_list: Sprite is not a Skeleton");
}

void F_SkeletonSlotData(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The one list built-in that uses the returned flag: 1 when the list was filled, -1 otherwise.
    if (SpriteList<&CSkeletonSprite::GetSlotData>(result, argc, args, "skeleton_slot_map: Sprite is not a Skeleton"))
        SetResultReal(result, 1);
}

// ---------------------------------------------------------------- drawing

struct DrawArgs {
    // Empty strings here are turned into null by OrNull at the moment of drawing. The strings own
    // their text, so the pointers stay good for as long as the DrawArgs does.
    std::string animation, skin;
    // frame is handed on as it was read: F_SkeletonDrawTime passes it to DrawTime in the same
    // place where the others pass a frame.
    float frame, x, y, xscale, yscale, angle;
    uint32_t colour;
    float alpha;
};

// An empty name asks for the first animation or the default skin.
const char* OrNull(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

// Argument 0, the sprite or instance, is left to the caller. With a skin the order is animation 1,
// skin 2, frame 3, x 4, y 5, scales 6 and 7, angle 8, colour 9, alpha 10: 11 arguments. Without
// one everything after the animation moves down by one, colour lands on 8 and alpha is fixed at 1,
// which makes 9.
DrawArgs ReadDrawArgs(RValue* a, bool withSkin)
{
    DrawArgs d;
    d.animation = QFGetString(a, 1);
    int i = 2;
    // Each read is a statement of its own because i advances with it; swapping two of these lines
    // would swap the script's arguments.
    if (withSkin) d.skin = QFGetString(a, i++);
    d.frame = QFGetFloat(a, i++);
    d.x = QFGetFloat(a, i++);
    d.y = QFGetFloat(a, i++);
    d.xscale = QFGetFloat(a, i++);
    d.yscale = QFGetFloat(a, i++);
    d.angle = QFGetFloat(a, i++);
    d.colour = uint32_t(QFGetInt32(a, i++));
    d.alpha = withSkin ? QFGetFloat(a, i) : 1.0f;
    return d;
}

void F_SkeletonDraw(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    PaddedArgs<11> a(argc, args);
    const int32_t index = StrictSprite(a.get(), 0);
    CSkeletonSprite* skeleton = SkeletonOfSprite(index);
    if (skeleton == nullptr) return;
    const DrawArgs d = ReadDrawArgs(a.get(), true);
    // The instance is passed along only when it draws the very sprite it is assigned. For any
    // other sprite, or outside an instance, Draw gets null, so that a foreign sprite is not tied
    // to this instance's skeleton.
    CInstance* own = self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE && self->i_spriteindex == index ? self
                                                                                                          : nullptr;
    skeleton->Draw(OrNull(d.animation), OrNull(d.skin), d.frame, d.x, d.y, d.xscale, d.yscale, d.angle, d.colour,
                   d.alpha, own, Sprite_Data(index));
}

void F_SkeletonDrawTime(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    PaddedArgs<11> a(argc, args);
    const int32_t index = StrictSprite(a.get(), 0);
    CSkeletonSprite* skeleton = SkeletonOfSprite(index);
    if (skeleton == nullptr) return;
    const DrawArgs d = ReadDrawArgs(a.get(), true);
    // No instance or sprite is passed here, unlike in F_SkeletonDraw: the pose comes from the
    // arguments alone.
    skeleton->DrawTime(OrNull(d.animation), OrNull(d.skin), d.frame, d.x, d.y, d.xscale, d.yscale, d.angle, d.colour,
                       d.alpha);
}

void F_SkeletonDrawInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    PaddedArgs<11> a(argc, args);
    const int32_t id = QFGetInt32(a.get(), 0);
    // Negative ids are turned away before the lookup and end in the same console message as an
    // instance that was not found.
    CInstance* source = id >= 0 ? CInstance::Find(id) : nullptr;
    if (source == nullptr) {
        dbg_csol->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    CSkeletonInstance* skeleton = source->SkeletonAnimation();
    // An instance without a skeleton is told apart from a missing one by its own message. Neither
    // case is a script error, so the script goes on.
    if (skeleton == nullptr) {
        dbg_csol->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    // Two things are needed: the skeleton of the instance, which is posed, and the skeleton sprite
    // it is currently assigned, which does the drawing. If the current sprite is not a skeleton,
    // nothing is drawn and no message appears.
    CSkeletonSprite* sprite = SkeletonOfSprite(source->i_spriteindex);
    if (sprite == nullptr) return;
    const DrawArgs d = ReadDrawArgs(a.get(), true);
    sprite->DrawFrame(skeleton, OrNull(d.animation), OrNull(d.skin), d.frame, d.x, d.y, d.xscale, d.yscale, d.angle,
                      d.colour, d.alpha);
}

void F_SkeletonDrawCollision(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    PaddedArgs<9> a(argc, args);
    const int32_t index = StrictSprite(a.get(), 0);
    CSkeletonSprite* skeleton = SkeletonOfSprite(index);
    if (skeleton == nullptr) return;
    // The collision form has neither skin nor alpha, which is why nine places are enough and
    // ReadDrawArgs is told to skip them.
    const DrawArgs d = ReadDrawArgs(a.get(), false);
    skeleton->DrawCollision(OrNull(d.animation), d.frame, d.x, d.y, d.xscale, d.yscale, d.angle, d.colour,
                            Sprite_Data(index));
}

void F_DrawEnableSkeletonBlendmodes(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // A global switch, not one per instance: it holds for later skeleton drawing until a script
    // changes it again.
    g_OstrelPerSlotBlendmodes = QFGetBool(args, 0);
}

void F_DrawGetEnableSkeletonBlendmodes(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBoolResult(result, g_OstrelPerSlotBlendmodes);
}

void F_DrawEnableSkeletonBlendOverride(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Independent of the per-slot switch above; setting one leaves the other as it was.
    g_OstrelOverrideDefaultBlendmode = QFGetBool(args, 0);
}

void F_DrawGetEnableSkeletonBlendOverride(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBoolResult(result, g_OstrelOverrideDefaultBlendmode);
}

// Several names share a handler: the colour and color spellings, and the two animation getters,
// which differ only in the argument count. Where a handler takes optional arguments, the number
// covers just the required ones, and the handler looks at argc for the rest.
constexpr BuiltinRow kSkeletonRows[] = {
    {"skeleton_animation_set", F_SkeletonSetAnimation, 1},
    {"skeleton_animation_set_ext", F_SkeletonSetAnimationExt, 2},
    {"skeleton_animation_get", F_SkeletonGetAnimation, 0},
    {"skeleton_animation_get_ext", F_SkeletonGetAnimation, 1},
    {"skeleton_animation_mix", F_SkeletonAnimationMix, 3},
    {"skeleton_animation_clear", F_SkeletonClearAnimation, 1},
    {"skeleton_animation_get_duration", F_SkeletonGetDuration, 1},
    {"skeleton_animation_get_frames", F_SkeletonGetFrames, 1},
    {"skeleton_animation_get_frame", F_SkeletonAnimationGetFrame, 1},
    {"skeleton_animation_set_frame", F_SkeletonAnimationSetFrame, 2},
    {"skeleton_animation_is_looping", F_SkeletonAnimationIsLooping, 1},
    {"skeleton_animation_is_finished", F_SkeletonAnimationIsFinished, 1},
    {"skeleton_animation_get_position", F_SkeletonAnimationGetPosition, 1},
    {"skeleton_animation_set_position", F_SkeletonAnimationSetPosition, 2},
    {"skeleton_animation_get_event_frames", F_SkeletonAnimationGetEventFrames, 2},
    {"skeleton_skin_set", F_SkeletonSetSkin, 2},
    {"skeleton_skin_get", F_SkeletonGetSkin, 2},
    {"skeleton_skin_create", F_SkeletonCreateSkinFromSkins, 2},
    {"skeleton_attachment_set", F_SkeletonSetAttachment, 2},
    {"skeleton_attachment_get", F_SkeletonGetAttachment, 2},
    {"skeleton_attachment_create", F_SkeletonCreateAttachment, 8},
    {"skeleton_attachment_create_colour", F_SkeletonCreateAttachmentCol, 10},
    {"skeleton_attachment_create_color", F_SkeletonCreateAttachmentCol, 10},
    {"skeleton_attachment_replace", F_SkeletonReplaceAttachment, 8},
    {"skeleton_attachment_replace_colour", F_SkeletonReplaceAttachmentCol, 10},
    {"skeleton_attachment_replace_color", F_SkeletonReplaceAttachmentCol, 10},
    {"skeleton_attachment_destroy", F_SkeletonDestroyAttachment, 1},
    {"skeleton_attachment_exists", F_SkeletonAttachmentExists, 1},
    {"skeleton_bone_data_get", F_SkeletonGetBoneData, 2},
    {"skeleton_bone_data_set", F_SkeletonSetBoneData, 2},
    {"skeleton_bone_state_get", F_SkeletonGetBoneState, 2},
    {"skeleton_bone_state_set", F_SkeletonSetBoneState, 2},
    {"skeleton_slot_colour_set", F_SkeletonSlotColourSet, 3},
    {"skeleton_slot_color_set", F_SkeletonSlotColourSet, 3},
    {"skeleton_slot_colour_get", F_SkeletonSlotColourGet, 1},
    {"skeleton_slot_color_get", F_SkeletonSlotColourGet, 1},
    {"skeleton_slot_alpha_get", F_SkeletonSlotAlphaGet, 1},
    {"skeleton_slot_data_instance", F_SkeletonSlotDataInstance, 1},
    {"skeleton_collision_draw_set", F_SkeletonSetDrawCollision, 1},
    {"skeleton_get_minmax", F_SkeletonGetMinmax, 0},
    {"skeleton_get_num_bounds", F_SkeletonGetNumBounds, 0},
    {"skeleton_get_bounds", F_SkeletonGetBounds, 1},
    {"skeleton_find_slot", F_SkeletonFindSlot, 3},
    {"skeleton_animation_list", F_SkeletonAnimationList, 2},
    {"skeleton_skin_list", F_SkeletonSkinList, 2},
    {"skeleton_bone_list", F_SkeletonBoneList, 2},
    {"skeleton_slot_list", F_SkeletonSlotList, 2},
    {"skeleton_slot_data", F_SkeletonSlotData, 2},
    {"draw_skeleton", F_SkeletonDraw, 11},
    {"draw_skeleton_time", F_SkeletonDrawTime, 11},
    {"draw_skeleton_instance", F_SkeletonDrawInstance, 11},
    {"draw_skeleton_collision", F_SkeletonDrawCollision, 9},
    {"draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendmodes, 1},
    {"draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendmodes, 0},
    {"draw_enable_skeleton_blend_override", F_DrawEnableSkeletonBlendOverride, 1},
    {"draw_get_enable_skeleton_blend_override", F_DrawGetEnableSkeletonBlendOverride, 0},
};

}  // namespace

// The handlers are local to this source, so scripts can reach them only through the names
// registered here.
void InitSkeletonFunctions() { RegisterRows(kSkeletonRows); }
