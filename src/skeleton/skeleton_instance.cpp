// Skeleton instances: one skeleton, animation state and pair of bounds per instance over
// the sprite's shared data; starting and mixing animations, turning image indices into
// animation time (forwards, backwards and across the loop point), posing, and the
// bridge from animation events to the instance's other events 58 and 59.
#include <cmath>
#include <cstdio>

#include "core/console.h"
#include "core/float_maths.h"
#include "core/instance.h"
#include "core/qf_value.h"
#include "core/run_state.h"
#include "core/timing.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "skeleton_animation.h"
#include "skeleton_animation_state.h"
#include "skeleton_attachments.h"
#include "skeleton_bone.h"
#include "skeleton_bounds.h"
#include "skeleton_data.h"
#include "skeleton_instance.h"
#include "skeleton_skeleton.h"
#include "skeleton_skin.h"
#include "skeleton_skin_object.h"
#include "skeleton_timelines.h"

namespace {

constexpr int kEventAnimationUpdate = 58;
constexpr int kEventAnimationEvent = 59;

bool g_expect_ostrel_events = false;             // only while a pose applies the state
bool g_suppress_ostrel_events = false;           // the pose repeats the last drawn frame

// The track's entry, null for an empty track (or none of that number).
spTrackEntry* TrackEntry(const spAnimationState* state, int track)
{
    if (state == nullptr || track < 0 || track >= state->tracksCount) return nullptr;
    return state->tracks[track];
}

// An empty track counts as length 0, which callers treat like an animation of no length.
float TrackDuration(const spAnimationState* state, int track)
{
    const spTrackEntry* e = TrackEntry(state, track);
    return e != nullptr && e->animation != nullptr ? e->animation->duration : 0.0f;
}

// Drops the fraction, so 59.94 gives 59. ImageIndex and SetImageIndex share this rate, which keeps
// their conversions inverse to each other; a result of 0 makes both stop before using it.
int IntegerFps()
{
    const double fps = g_GameTimer.GetFPS();
    return fps > 0.0 ? int(fps) : 0;
}

}  // namespace

// ---------------------------------------------------------------- life

CSkeletonInstance::CSkeletonInstance(CSkeletonSprite* sprite) : m_pSprite(sprite)
{
    if (sprite != nullptr && sprite->m_pSkeletonData != nullptr) SetupSkeletonData(sprite->m_pSkeletonData);
}

// Builds in order of dependence: skeleton, state data, then state. A failed step returns at once
// and leaves the later members unset, which is why other methods test these pointers before use.
void CSkeletonInstance::SetupSkeletonData(spSkeletonData* data)
{
    m_pSkeletonData = data;
    m_pSkeleton = spSkeleton_create(data);
    if (m_pSkeleton == nullptr) return;
    m_pStateData = spAnimationStateData_create(data);
    if (m_pStateData == nullptr) return;
    m_pAnimationState = spAnimationState_create(m_pStateData);
    if (m_pAnimationState == nullptr) return;
    // _spAnimationCallback casts this pointer back to the instance, so it must stay valid for as
    // long as the listener is set.
    m_pAnimationState->userData = this;
    m_pAnimationState->listener = _spAnimationCallback;
    if (data->animationsCount > 0) {
        spAnimationState_setAnimation(m_pAnimationState, 0, data->animations[0], 1);
        m_pCurrentAnimation = data->animations[0];
    }
    // The cast picks the overload taking a name, where null means the default skin.
    SelectSkin(static_cast<const char*>(nullptr));
    // One set keeps the bounds as posed, the other is turned by the instance's angle in
    // UpdateWorldTransformAndBounds.
    m_pBounds = spSkeletonBounds_create();
    m_pRotatedBounds = spSkeletonBounds_create();
}

CSkeletonInstance::CSkeletonInstance(const CSkeletonInstance& source) : m_pSprite(source.m_pSprite)
{
    if (source.m_pSkeletonData == nullptr) return;
    // The copy shares the skeleton data but gets a skeleton, state and bounds of its own. Its
    // tracks start from their beginning, and the pose at the end of the constructor moves them to
    // the source's frame.
    SetupSkeletonData(source.m_pSkeletonData);
    if (m_pAnimationState == nullptr || source.m_pAnimationState == nullptr) return;
    const spAnimationState* from = source.m_pAnimationState;
    for (int t = 0; t < from->tracksCount; ++t) {
        const spTrackEntry* e = from->tracks[t];
        if (e != nullptr && e->animation != nullptr) {
            spAnimationState_setAnimation(m_pAnimationState, t, e->animation, 1);
            if (t == 0) m_pCurrentAnimation = e->animation;
        } else {
            // Starting the empty name would find nothing and leave the copy playing the
            // first animation where the source plays none: the copy's track is cleared.
            spAnimationState_clearTrack(m_pAnimationState, t);
        }
    }
    // A skin object is shared and takes another reference; any other skin is found again by name.
    // This must come before the slots are copied, because selecting a skin resets them.
    if (source.m_pSkinObject != nullptr) SelectSkin(source.m_pSkinObject);
    else if (source.m_pSkeleton->skin != nullptr) SelectSkin(source.m_pSkeleton->skin->name);
    // Needed before the slot loop, which looks for the created attachments in this instance's own
    // list.
    CopyCreatedAttachments(source);
    for (int s = 0; s < m_pSkeleton->slotsCount && s < source.m_pSkeleton->slotsCount; ++s) {
        // Attachments are matched by name instead of copying the pointer, since a created one
        // belongs to the source and goes when the source does. A slot that shows nothing, or whose
        // name is not found, ends up empty.
        const spAttachment* shown = source.m_pSkeleton->slots[s]->attachment;
        spAttachment* same = shown != nullptr ? spSkeleton_getAttachmentForSlotIndex(m_pSkeleton, s, shown->name)
                                              : nullptr;
        if (same == nullptr && shown != nullptr)
            if (spRegionAttachment* created = FindCreatedAttachment(shown->name)) same = &created->super;
        spSlot_setAttachment(m_pSkeleton->slots[s], same);
    }
    // Mix durations: every pair the source's state data knows.
    for (int i = 0; i < m_pSkeletonData->animationsCount; ++i)
        for (int j = 0; j < m_pSkeletonData->animationsCount; ++j) {
            spAnimation* a = m_pSkeletonData->animations[i];
            spAnimation* b = m_pSkeletonData->animations[j];
            const float mix = spAnimationStateData_getMix(source.m_pStateData, a, b);
            // Stores just the pairs that differ from the source's default, so the table does not
            // grow by an entry for each of the n * n pairs asked about.
            if (mix != source.m_pStateData->defaultMix) spAnimationStateData_setMix(m_pStateData, a, b, mix);
        }
    m_drawCollision = source.m_drawCollision;
    const spBone* root = source.m_pSkeleton->root;
    SetAnimationTransform(source.m_frame, root != nullptr ? root->scaleX : 1.0f, root != nullptr ? root->scaleY : 1.0f,
                          source.m_angle, nullptr, nullptr);
    // Without a remembered direction the copy's next move is taken as a plain difference, not as a
    // step across the loop point.
    m_direction = 0;
    m_dirty = false;
}

CSkeletonInstance::~CSkeletonInstance()
{
    // The skin goes first, while there is still a skeleton to detach it from. Created attachments
    // go last, after the skeleton whose slots may point at them. The skeleton data is shared with
    // the sprite and is left alone.
    ReleaseSkinObject();
    if (m_pAnimationState != nullptr) {
        m_pAnimationState->listener = nullptr;   // disposing reports nothing to a dying instance
        spAnimationState_dispose(m_pAnimationState);
    }
    if (m_pStateData != nullptr) spAnimationStateData_dispose(m_pStateData);
    if (m_pBounds != nullptr) spSkeletonBounds_dispose(m_pBounds);
    if (m_pRotatedBounds != nullptr) spSkeletonBounds_dispose(m_pRotatedBounds);
    if (m_pSkeleton != nullptr) spSkeleton_dispose(m_pSkeleton);
    DisposeCreatedAttachments();
}

// ---------------------------------------------------------------- skins

void CSkeletonInstance::ReleaseSkinObject()
{
    if (m_pSkinObject == nullptr) return;
    // The skeleton lets go of the skin before the reference is dropped, so it does not keep a
    // pointer to a skin that may go with it.
    if (m_pSkeleton != nullptr) spSkeleton_setSkin(m_pSkeleton, nullptr);
    m_pSkinObject->RemoveGlobalRef();
    m_pSkinObject = nullptr;
}

void CSkeletonInstance::SelectSkin(CSkeletonSkin* skin)
{
    if (m_pSkeleton == nullptr || skin == nullptr || skin->m_pSkin == nullptr) return;
    // Choosing the skin already worn changes nothing, so slot attachments set since then survive.
    if (m_pSkeleton->skin == skin->m_pSkin) return;
    ReleaseSkinObject();
    // This reference is given back by ReleaseSkinObject, on the next change of skin or in the
    // destructor.
    skin->AddGlobalRef();
    m_pSkinObject = skin;
    spSkeleton_setSkin(m_pSkeleton, skin->m_pSkin);
    SetOnlySkinSlots();
    m_dirty = true;
}

CSkeletonSkin* CSkeletonInstance::CreateSkinFromSkins(const char* name, const std::vector<std::string>& names) const
{
    // Collects the attachments of the named skins in a new skin and leaves this instance's own
    // skin as it is. An unknown name is reported and skipped, so the result can hold fewer skins
    // than asked for, or none.
    if (m_pSkeletonData == nullptr) return nullptr;
    spSkin* skin = spSkin_create(name != nullptr ? name : "");
    for (const std::string& n : names) {
        const spSkin* from = spSkeletonData_findSkin(m_pSkeletonData, n.c_str());
        if (from == nullptr) dbg_csol->Output("Skin %s not found in skeleton\n", n.c_str());
        else spSkin_copySkin(skin, from);
    }
    return new CSkeletonSkin(skin, true);
}

void CSkeletonInstance::SelectSkin(const char* name)
{
    if (m_pSkeleton == nullptr) return;
    // Done before the names are compared: a skin object that happens to share its name with a skin
    // in the data would otherwise count as already selected. It is also dropped when there is no
    // default skin to fall back on.
    ReleaseSkinObject();
    if (name == nullptr) {
        if (m_pSkeletonData->defaultSkin == nullptr) return;
        name = m_pSkeletonData->defaultSkin->name;
    }
    if (m_pSkeleton->skin != nullptr && std::strcmp(m_pSkeleton->skin->name, name) == 0) return;
    spSkeleton_setSkinByName(m_pSkeleton, name);
    SetOnlySkinSlots();
    m_dirty = true;
}

// Puts draw order, colours and attachments back to their setup values and leaves the bones alone.
// It must run after the skin is set, because attachment names are resolved through the current
// skin; without it, attachments of the previous skin could stay visible.
void CSkeletonInstance::SetOnlySkinSlots()
{
    spSkeleton* s = m_pSkeleton;
    for (int i = 0; i < s->slotsCount; ++i) {
        s->drawOrder[i] = s->slots[i];
        spSlot* slot = s->slots[i];
        const spSlotData* data = slot->data;
        slot->color = data->color;
        if (slot->darkColor != nullptr && data->darkColor != nullptr) *slot->darkColor = *data->darkColor;
        spSlot_setAttachment(slot, data->attachmentName != nullptr
                                       ? spSkeleton_getAttachmentForSlotIndex(s, data->index, data->attachmentName)
                                       : nullptr);
    }
}

std::string CSkeletonInstance::GetSkin() const
{
    return m_pSkeleton != nullptr && m_pSkeleton->skin != nullptr ? m_pSkeleton->skin->name : "";
}

// ---------------------------------------------------------------- animations

bool CSkeletonInstance::SelectAnimation(const char* name, bool loop, CInstance* instance)
{
    return SelectAnimationExt(name, 0, loop, instance);
}

bool CSkeletonInstance::SelectAnimationExt(const char* name, int track, bool loop, CInstance* instance)
{
    // True means that track 0 is now mixing from its previous animation. False covers a failure, a
    // start without a mix and any start on another track, so it does not by itself tell that
    // nothing was started.
    if (m_pSkeletonData == nullptr || m_pAnimationState == nullptr || track < 0) return false;
    spAnimation* animation = nullptr;
    if (name == nullptr && track == 0) {
        if (m_pSkeletonData->animationsCount == 0) return false;
        animation = m_pSkeletonData->animations[0];
    } else {
        animation = spSkeletonData_findAnimation(m_pSkeletonData, name != nullptr ? name : "");
    }
    if (animation == nullptr) return false;
    const spTrackEntry* current = spAnimationState_getCurrent(m_pAnimationState, track);
    if (current != nullptr && current->animation != nullptr &&
        spAnimationStateData_getMix(m_pStateData, current->animation, animation) == 0.0f) {
        spAnimationState_setEmptyAnimation(m_pAnimationState, track, 0.0f);
        if (instance != nullptr && instance->i_imagespeed == 0.0f) spAnimationState_update(m_pAnimationState, 0.001f);
    }
    spTrackEntry* entry = spAnimationState_setAnimation(m_pAnimationState, track, animation, loop ? 1 : 0);
    // The frame, the current animation and the result describe track 0 alone.
    if (track != 0) return false;
    const bool mixes = entry != nullptr && entry->mixDuration != 0.0f;
    // Without a mix the new animation begins at frame 0, and the dirty flag forces a pose even if
    // the frame was 0 already. During a mix the frame runs on.
    if (!mixes) {
        m_frame = 0.0f;
        m_dirty = true;
    }
    m_pCurrentAnimation = animation;
    return mixes;
}

void CSkeletonInstance::SetAnimationMix(const char* from, const char* to, float duration)
{
    if (m_pStateData == nullptr || from == nullptr || to == nullptr) return;
    spAnimationStateData_setMixByName(m_pStateData, from, to, duration);
}

void CSkeletonInstance::ClearAnimation(int track, bool fade, float duration)
{
    if (m_pAnimationState == nullptr || track < 0 || track >= m_pAnimationState->tracksCount) return;
    // Fading mixes the track out over the given seconds; clearing drops it at once and ignores the
    // duration.
    if (fade) spAnimationState_setEmptyAnimation(m_pAnimationState, track, duration);
    else spAnimationState_clearTrack(m_pAnimationState, track);
}

std::string CSkeletonInstance::GetAnimation(int track) const
{
    if (m_pAnimationState == nullptr || track < 0 || track >= m_pAnimationState->tracksCount) return "";
    const spTrackEntry* e = m_pAnimationState->tracks[track];
    return e != nullptr && e->animation != nullptr ? e->animation->name : "";
}

float CSkeletonInstance::Fps(CSprite* sprite) const
{
    // Speed type 0 takes the sprite's own speed as frames per second. With another type, or
    // without a sprite, the game's speed is used.
    if (sprite != nullptr && sprite->i_playbackspeedtype == 0) return sprite->i_playbackspeed;
    return float(g_GameTimer.GetFPS());
}

int CSkeletonInstance::FrameCount(CSprite* sprite, int track) const
{
    // The fraction is cut off: 0.99 seconds at 30 frames per second is 29.7, giving 29, where
    // GetFrames rounds to 30.
    return int(TrackDuration(m_pAnimationState, track) * Fps(sprite));
}

float CSkeletonInstance::FrameDuration(CSprite* sprite) const
{
    const float fps = Fps(sprite);
    return fps != 0.0f ? 1.0f / fps : 0.0f;
}

// An animation of no length keeps the time as it is (fwrap keeps a value for a length of 0).
float CSkeletonInstance::ImageIndex(int track) const
{
    const int n = IntegerFps();
    const spTrackEntry* e = TrackEntry(m_pAnimationState, track);
    if (n <= 0 || e == nullptr) return 0.0f;
    // A looping track's time runs on past the duration, hence the wrap: 2.5 seconds into a 1
    // second animation at 60 frames per second is 150, which wraps to 30.
    return fwrap(e->trackTime * float(n), TrackDuration(m_pAnimationState, track) * float(n));
}

void CSkeletonInstance::SetImageIndex(int track, float frame)
{
    const int n = IntegerFps();
    spTrackEntry* e = TrackEntry(m_pAnimationState, track);
    if (n < 1 || e == nullptr) return;   // an empty track has no time to set
    // The reverse of ImageIndex: frame 75 of a 1 second animation at 60 wraps to 15, so the time
    // becomes 0.25. The dirty flag makes the next pose apply it although m_frame has not changed.
    e->trackTime = fwrap(frame, TrackDuration(m_pAnimationState, track) * float(n)) / float(n);
    m_dirty = true;
}

bool CSkeletonInstance::Looping(int track) const
{
    if (m_pAnimationState == nullptr || track < 0 || track >= m_pAnimationState->tracksCount) return false;
    const spTrackEntry* e = m_pAnimationState->tracks[track];
    return e != nullptr && e->loop != 0;
}

bool CSkeletonInstance::Finished(int track) const
{
    if (m_pAnimationState == nullptr || track < 0 || track >= m_pAnimationState->tracksCount) return false;
    const spTrackEntry* e = m_pAnimationState->tracks[track];
    // A looping track never counts as finished, and neither does an empty one.
    return e != nullptr && e->loop == 0 && e->animation != nullptr && e->trackTime >= e->animation->duration;
}

float CSkeletonSprite::FirstAnimationDuration() const
{
    if (m_pSkeletonData == nullptr || m_pSkeletonData->animationsCount < 1) return 0.0f;
    return m_pSkeletonData->animations[0]->duration;
}

float CSkeletonInstance::GetDuration(const char* name) const
{
    spAnimation* a = m_pSkeletonData != nullptr ? spSkeletonData_findAnimation(m_pSkeletonData, name) : nullptr;
    if (a == nullptr) {
        dbg_csol->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
        return 0.0f;
    }
    return a->duration;
}

int CSkeletonInstance::GetFrames(const char* name) const
{
    spAnimation* a = m_pSkeletonData != nullptr ? spSkeletonData_findAnimation(m_pSkeletonData, name) : nullptr;
    if (a == nullptr) {
        dbg_csol->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
        return 0;
    }
    // Rounds to the nearest frame at the game's whole-number speed; the sprite's own speed plays
    // no part.
    return int(float(IntegerFps()) * a->duration + 0.5f);
}

std::vector<float> CSkeletonInstance::GetAnimationEventFrames(const char* animation, const char* event) const
{
    spAnimation* a = m_pSkeletonData != nullptr ? spSkeletonData_findAnimation(m_pSkeletonData, animation) : nullptr;
    if (a == nullptr) {
        dbg_csol->Output("WARNING: Could not find animation \"%s\"\n", animation != nullptr ? animation : "");
        return {};
    }
    if (a->timelines == nullptr || a->timelines->size == 0) {
        dbg_csol->Output("WARNING: Animation \"%s\" has no timelines\n", animation);
        return {};
    }
    const spEventTimeline* events = nullptr;
    // Stops at the first event timeline; the cast relies on the type check just before it.
    for (int i = 0; i < a->timelines->size && events == nullptr; ++i)
        if (a->timelines->items[i]->type == SP_TIMELINE_EVENT)
            events = reinterpret_cast<const spEventTimeline*>(a->timelines->items[i]);
    if (events == nullptr) {
        dbg_csol->Output("WARNING: Could not find any events in animation \"%s\"\n", animation);
        return {};
    }
    std::vector<float> frames;
    // Uses the unrounded game speed and keeps fractions, so an event at 0.25 seconds at 30 frames
    // per second is reported as 7.5.
    const float fps = float(g_GameTimer.GetFPS());
    for (int k = 0; k < events->super.frameCount; ++k) {
        const spEvent* e = events->events[k];
        if (e != nullptr && e->data != nullptr && event != nullptr && std::strcmp(e->data->name, event) == 0)
            frames.push_back(e->time * fps);
    }
    if (frames.empty())
        dbg_csol->Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n",
                         event != nullptr ? event : "", animation);
    return frames;
}

// ---------------------------------------------------------------- posing

bool CSkeletonInstance::SetAnimationTransform(float frame, float xscale, float yscale, float angle,
                                              CInstance* instance, CSprite* sprite)
{
    // Moves the animation state from m_frame to the wanted frame, applies it to the skeleton and
    // then computes world transforms and bounds. The result is true when the state was applied
    // again, false when the earlier pose still held.
    if (m_pSkeleton == nullptr || m_pAnimationState == nullptr) return false;
    const float epsilon = float(g_TWSMathEpsilon);
    const bool changed = m_dirty || std::fabs(m_frame - frame) > epsilon || m_pSkeleton->scaleX != xscale ||
                         m_pSkeleton->scaleY != yscale || m_angle != angle;
    bool result = false;
    if (changed) {
        if (instance != nullptr && sprite == nullptr) sprite = Sprite_Data(instance->i_spriteindex);
        const float fps = Fps(sprite);
        const float frames = TrackDuration(m_pAnimationState, 0) * fps;
        const float old = m_frame;
        bool dirty = m_dirty;
        g_suppress_ostrel_events = false;
        // Drawing the same frame again, say at another scale, applies the state a second time but
        // must not perform its events twice. Poses made outside drawing leave m_lastDrawFrame
        // alone, and a dirty instance lets its events through.
        if (CSkeletonSprite::ms_drawInstance != nullptr) {
            if (!m_dirty && m_lastDrawFrame == frame) g_suppress_ostrel_events = true;
            else m_lastDrawFrame = frame;
        }
        // An animation of no length has no frames to step through, so the state moves on by a
        // whole second instead, and just when something has changed.
        if (dirty && frames == 0.0f) {
            spAnimationState_update(m_pAnimationState, 1.0f);
        } else if (std::fabs(old - frame) > epsilon && old != frame) {
            // A change of less than half the animation gives the direction kept for the next call;
            // a larger one stores 0.
            int direction = 0;
            if (old < frame && frame - old < frames / 2) direction = 1;
            else if (old > frame && old - frame < frames / 2) direction = -1;
            float move = frame - old;
            // A smaller frame after moving forwards means the loop point was passed. With 30
            // frames, 28 to 2 is a move of 30 + 2 - 28 = 4; after moving backwards, 2 to 28 is 28
            // - (30 + 2) = -4.
            if (m_direction > 0 && old > frame) move = frames + frame - old;
            else if (m_direction < 0 && old < frame) move = frame - (frames + old);
            const float seconds = fps != 0.0f ? move / fps : 0.0f;
            if (seconds >= 0.0f) {
                spAnimationState_update(m_pAnimationState, seconds);
            } else {
                // Going backwards is done by hand on each track. Mix times still grow by the size
                // of the step, so a transition finishes in either direction.
                for (int t = 0; t < m_pAnimationState->tracksCount; ++t) {
                    spTrackEntry* e = m_pAnimationState->tracks[t];
                    if (e == nullptr) continue;
                    if (e->next != nullptr || e->delay != 0.0f) {
                        // A queued entry cannot be wound back through; leave the track as it is.
                        dbg_csol->Output("Skeleton: track %d has a queued animation and is not wound back\n", t);
                        continue;
                    }
                    e->trackTime += seconds;
                    // A mix's time is held by the entry mixing in, one level above the one mixing out.
                    for (spTrackEntry* to = e; to->mixingFrom != nullptr; to = to->mixingFrom) {
                        spTrackEntry* from = to->mixingFrom;
                        from->trackTime = std::max(0.0f, from->trackTime + seconds * from->timeScale);
                        to->mixTime += std::fabs(seconds);
                    }
                    // Before the start, a looping entry comes in from its end, so -0.25 in a 1
                    // second animation becomes 0.75; one that does not loop stops at 0.
                    if (e->trackTime < 0.0f) {
                        const float duration = e->animation != nullptr ? e->animation->duration : 0.0f;
                        e->trackTime = e->loop != 0 && duration > 0.0f
                                           ? duration - std::fmod(-e->trackTime, duration)
                                           : 0.0f;
                    }
                }
                spAnimationState_update(m_pAnimationState, 0.0f);
            }
            // The wanted frame may lie beyond the end, as 32 of 30 does, so it is wrapped before
            // the next call compares against it.
            m_frame = fwrap(frame, frames);
            m_direction = direction;
        } else if (old == frame && dirty) {
            spAnimationState_update(m_pAnimationState, 0.0f);
        }
        // The flag surrounds the apply alone, so EventCallback ignores whatever the updates above
        // report.
        g_expect_ostrel_events = true;
        spAnimationState_apply(m_pAnimationState, m_pSkeleton);
        g_expect_ostrel_events = false;
        g_suppress_ostrel_events = false;
        // The skeleton is posed at the origin and without the angle, which is kept in m_angle and
        // used for the rotated bounds.
        m_pSkeleton->x = 0.0f;
        m_pSkeleton->y = 0.0f;
        m_pSkeleton->scaleX = xscale;
        m_pSkeleton->scaleY = yscale;
        m_angle = angle;
        m_dirty = false;
        result = true;
    } else if (instance == nullptr) {
        return false;
    }
    // Runs after the animation is applied but before the world transforms are computed, so bone
    // changes made in the event show in this pose.
    if (instance != nullptr && instance->m_kind == OBJECT_KIND_INSTANCE)
        EventPerform(instance, instance, EVENT_OTHER, kEventAnimationUpdate);
    UpdateWorldTransformAndBounds();
    return result;
}

void CSkeletonInstance::SetAnimationTransformTime(float time, float xscale, float yscale, float angle)
{
    float frame = 0.0f;
    if (m_pCurrentAnimation != nullptr && m_pCurrentAnimation->duration > 0.0f) {
        const float frames = TrackDuration(m_pAnimationState, 0) * float(g_GameTimer.GetFPS());
        // Rounds to the nearest whole frame: 0.25 seconds of a 1 second animation at 30 frames per
        // second is 7.5, giving frame 8.
        frame = std::floor(frames * time / m_pCurrentAnimation->duration + 0.5f);
    }
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
}

void CSkeletonInstance::SetAnimationTransformInstance(CInstance* instance)
{
    if (instance == nullptr) return;
    // Adding the wrap total lets a loop passed since the last pose count as movement: index 2 with
    // a total of 30 gives 32, which is 4 on from 28. It is cleared at once so that the same loop
    // is not counted again.
    const float frame = instance->GetImageIndex() + instance->i_imageWrapTotal;
    instance->i_imageWrapTotal = 0.0f;
    // The draw instance is where EventCallback sends its events. The previous one is put back
    // afterwards, so a pose made inside another pose does not lose the outer target.
    CInstance* const previous = CSkeletonSprite::ms_drawInstance;
    CSkeletonSprite::ms_drawInstance = instance;
    // The null instance means that event 58 is not performed here and that an unchanged pose
    // returns early.
    SetAnimationTransform(frame, instance->i_imagescalex, instance->i_imagescaley, instance->i_imageangle, nullptr,
                          Sprite_Data(instance->i_spriteindex));
    CSkeletonSprite::ms_drawInstance = previous;
}

void CSkeletonInstance::UpdateWorldTransformAndBounds()
{
    if (m_pSkeleton == nullptr) return;
    // Comes first, because the bounds are computed from the bones' world transforms.
    spSkeleton_updateWorldTransform(m_pSkeleton);
    if (m_pBounds != nullptr) spSkeletonBounds_update(m_pBounds, m_pSkeleton, 1);
    if (m_pRotatedBounds != nullptr) {
        // Rebuilt from the skeleton before turning, since turning the previous result again would
        // add up the angles.
        spSkeletonBounds_update(m_pRotatedBounds, m_pSkeleton, 1);
        RotateSkeletonBounds(m_pRotatedBounds, -m_angle, 0.0f, 0.0f);
    }
}

// ---------------------------------------------------------------- events

void _spAnimationCallback(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event)
{
    auto* self = static_cast<CSkeletonInstance*>(state->userData);
    if (self != nullptr) self->EventCallback(entry != nullptr ? entry->trackIndex : 0, int(type), event);
}

void CSkeletonInstance::EventCallback(int track, int type, void* eventPointer)
{
    // Start, end and the other state notices are dropped; events keyed in the animation go on.
    if (type != SP_ANIMATION_EVENT) return;
    // Events outside a pose (a track cleared or replaced) reach no instance: none is
    // being drawn for them, and stopping the game over one would lose the run.
    if (!g_expect_ostrel_events || g_suppress_ostrel_events) return;
    const auto* event = static_cast<const spEvent*>(eventPointer);
    CInstance* target = CSkeletonSprite::ms_drawInstance;
    if (event == nullptr || event->data == nullptr || target == nullptr) return;
    // The string set on the event itself wins over the default in its data, and with neither the
    // text is empty.
    const char* text = event->stringValue != nullptr   ? event->stringValue
                       : event->data->stringValue != nullptr ? event->data->stringValue
                                                             : "";
    const DsMapEntry entries[5] = {
        {"name", 0.0, event->data->name != nullptr ? event->data->name : ""},
        {"track", double(track), nullptr},
        {"integer", double(event->intValue), nullptr},
        {"float", double(event->floatValue), nullptr},
        {"string", 0.0, text},
    };
    // The map exists just while the event runs: g_EventDataMap names it for that time, then it is
    // destroyed and the global goes back to -1. Values needed later must be copied out during the
    // event.
    const int map = CreateDsMap(5, entries);
    g_EventDataMap = map;
    EventPerform(target, target, EVENT_OTHER, kEventAnimationEvent);
    DestroyDsMap(map, true);
    g_EventDataMap = -1;
}
