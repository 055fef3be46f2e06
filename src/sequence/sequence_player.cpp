// Playing sequence elements: the head's advance and the playback modes, the walk of
// the track tree that evaluates every track into its node, merges it with its
// parent's values and builds its matrix, and the handlers of every track kind.
#include <cmath>

#include "core/float_maths.h"
#include "core/gc.h"
#include "core/instance.h"
#include "core/layer_elements.h"
#include "core/room.h"
#include "core/run_state.h"
#include "core/timing.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/text_draw.h"
#include "sequence/sequence.h"
#include "sequence/sequence_audio.h"
#include "sequence/sequence_events.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_particles.h"
#include "sequence/sequence_manager.h"
#include "sequence/track_eval.h"

// Playing runs from UpdateInstancesForRoom through EvaluateLayerSequenceElement, which moves the
// head and builds the root matrix, into HandleUpdateTracks, which recurses through sub-tracks and
// nested sequences. Each visited track has a node holding its evaluated values; a handler for its
// kind then acts on sprites, texts, instances, voices or particle systems. The path of the walk is
// kept on g_SeqStack, and an instance's records are looked up while it stands there, so pushes and
// pops must stay balanced. The world matrix is one variable passed by reference and restored after
// each track.
SequenceParticleCalls g_SequenceParticles = {};   // filled by room layers as the program starts

namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// Tracks of these types are passed over by the walk: they get no node, no matrix and no handler of
// their own.
bool IsParameterTrack(int32_t type)
{
    return type == eSTT_Real || type == eSTT_Color || type == eSTT_Bool || type == eSTT_String ||
           type == eSTT_AudioEffect;
}

// The keyframe active at head in the store at the end of the track's link chain.
CKeyframeBase* ActiveKeyframe(CSequenceBaseTrack* track, float head, float length, int* index = nullptr)
{
    IKeyframeStore* store = track->getKeyframes();
    if (store == nullptr) return nullptr;
    const int at = store->GetKeyframeIndexAtFrame(head, length);
    if (index != nullptr) *index = at;
    return store->GetKeyframeBase(at);
}

// The cast is unchecked, so the caller must name the key type that belongs to the track's type. A
// null keyframe gives a null key, which lets callers test once for both.
template <typename K>
K* FirstKeyOf(CKeyframeBase* keyframe)
{
    return keyframe != nullptr ? static_cast<K*>(keyframe->FirstKeyBase()) : nullptr;
}

// Parameters a node takes from its parent: the parent's value, or both combined.
void MergeWithParent(TrackEval& own, const TrackEval& parent)
{
    // Both masks are taken before own.evaluatedMask is widened on the next lines; afterwards a
    // value held only by the parent could not be told from one held by both. Results are written
    // in place, so a record may be merged only once per evaluation: own gain 0.5 under a parent's
    // 0.5 gives 0.25, and a second merge would give 0.125.
    const uint64_t onlyParent = parent.evaluatedMask & ~own.evaluatedMask;
    const uint64_t both = parent.evaluatedMask & own.evaluatedMask;
    own.evaluatedMask |= parent.evaluatedMask;
    auto has = [](uint64_t mask, int bit) { return (mask >> bit) & 1; };
    for (int i = 0; i < 4; ++i) {
        if (has(onlyParent, eT_BlendMultiply)) own.colourMultiply[i] = parent.colourMultiply[i];
        else if (has(both, eT_BlendMultiply)) own.colourMultiply[i] *= parent.colourMultiply[i];
        if (has(onlyParent, eT_BlendAdd)) own.colourAdd[i] = parent.colourAdd[i];
        else if (has(both, eT_BlendAdd)) own.colourAdd[i] += parent.colourAdd[i];
    }
    auto merge = [&](int bit, float& mine, float theirs, bool sum) {
        if (has(onlyParent, bit)) mine = theirs;
        else if (has(both, bit)) mine = sum ? mine + theirs : mine * theirs;
    };
    merge(eT_Gain, own.gain, parent.gain, false);
    merge(eT_Pitch, own.pitch, parent.pitch, false);
    merge(eT_Falloff, own.falloffRef, parent.falloffRef, false);
    merge(eT_Falloff, own.falloffMax, parent.falloffMax, false);
    merge(eT_Falloff, own.falloffFactor, parent.falloffFactor, false);
    merge(eT_ImageSpeed, own.imageSpeed, parent.imageSpeed, false);
    // The image index is the one value here that adds besides the added colour: a parent at 2 and
    // a child at 3 show index 5, where the other parameters multiply.
    merge(eT_ImageIndex, own.imageIndex, parent.imageIndex, true);
}

qfMatrix Translation(float x, float y)
{
    qfMatrix m = qfMatrix::Identity();
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

// Frames a second of a sequence's own clock.
double FramesPerSecond(const CSequence* s)
{
    // With a speed type other than 0 the speed counts frames per game frame, so 0.5 at 60 FPS is
    // 30 frames a second. With type 0 it is already per second.
    return s->m_playbackSpeedType != 0 ? double(s->m_playbackSpeed) * g_GameTimer.GetFPS() : double(s->m_playbackSpeed);
}

// A time in a sequence's frames under its playback mode; a ping-pong pass going back
// turns direction.
float InSequence(const CSequence* s, float t, float& direction)
{
    const float L = s->m_length;
    switch (s->m_playbackMode) {
    case ePlayback_Once: return std::fmin(std::fmax(t, 0.0f), L);
    case ePlayback_Loop: return L > 0.0f ? fwrap(t, L) : t;
    case ePlayback_PingPong: {
        // A length that is not above 0 returns here as well, which keeps the division below from
        // dividing by zero.
        if (!(L > 0.0f) || (t >= 0.0f && t < L)) return t;
        const float r = fwrap(std::fabs(t), L);
        // Whole passes are counted to tell forward from backward. With L = 10, t = 23 has 2 full
        // passes, an even number, and gives 3 going forward; t = 13 has 1, so it gives 10 - 3 = 7
        // and the caller's direction is turned round.
        if (std::fmod(std::trunc(std::fabs(t) / L), 2.0f) == 0.0f) return r;
        direction = -direction;
        return L - r;
    }
    default: return t;
    }
}

// The messages of the sprite's own sequence S that the graphic track's keyframe passed
// since its last evaluation. Both positions are taken into S's frames: the time since
// the keyframe began (or, with an image speed, the frames it advanced) in the outer
// sequence's frames, converted through both sequences' clocks.
void HandleSpriteSequenceMessageEvents(TrackEval& eval, CSequenceInstance* instance, CSequence* outer,
                                       CSequenceBaseTrack* track, const CSprite* sprite, float head, float lastHead,
                                       float direction, float length)
{
    CSequence* S = sprite->i_sequence;
    const int previous = eval.spriteKeyframe;
    // The stored keyframe is read and then cleared at once, so each early return below leaves -1
    // behind. The next visit then works out its starting position from lastHead instead of
    // trusting an old spriteTime.
    eval.spriteKeyframe = -1;
    if (S == nullptr || outer == nullptr || (eval.valueFlags & eTEF_ImageIndexSet) || sprite->i_numb < 2) return;
    IKeyframeStore* store = track->getKeyframes();
    int index = -1;
    CKeyframeBase* K = ActiveKeyframe(track, head, length, &index);
    if (K == nullptr) return;
    float span = K->m_length;
    // A stretched keyframe lasts until the next key, or to the end of the sequence when it is the
    // last. Keys at 10 and 20 give a span of 9, so the time measured below runs from 0 to 9.
    if (K->m_stretch) {
        CKeyframeBase* next = store->GetKeyframeBase(index + 1);
        span = (next != nullptr ? next->m_key : length) - K->m_key - 1.0f;
    }
    // The head is held inside the keyframe before the key is subtracted, so a last head from
    // before the keyframe counts as its start: with the key at 10, a last head of 8 gives 0. A
    // negative span is taken as 0.
    auto since = [&](float h) { return std::fmin(std::fmax(h, K->m_key), K->m_key + std::fmax(span, 0.0f)) - K->m_key; };
    float t = since(head);
    if ((eval.valueFlags & eTEF_ImageSpeedSet) && eval.animDistance >= 0.0f) t = eval.animDistance;
    // Within the same keyframe the stored time is used, so the new stretch begins exactly where
    // the last one ended even when the time came from the animation distance. For another keyframe
    // it has to be derived from the last head.
    const float last = previous == index ? eval.spriteTime : since(lastHead);
    // Position and keyframe are stored before the rate and the frames track are checked, so they
    // stay up to date even when no messages can be handled this time.
    eval.spriteKeyframe = index;
    eval.spriteTime = t;
    CSequenceBaseTrack* frames = S->m_tracks;
    const float ratio = CSequenceManager::SpriteSequenceRate(S, outer);
    if (ratio == 0.0f || frames == nullptr || frames->m_type != eSTT_SpriteFrames) return;
    // InSequence may turn the direction it is given, so each call gets its own copy. The direction
    // at the new position goes with the events; the one at the old position is dropped.
    float d = direction, ignored = direction;
    const float to = InSequence(S, t * ratio, d);
    const float from = InSequence(S, last * ratio, ignored);
    float scale = instance->m_speedScale;
    if (eval.valueFlags & eTEF_ImageSpeedSet) scale *= eval.imageSpeed;
    HandleSpriteMessageEvents(S, instance->m_id, double(Fps), scale, d, from, to);
}

}  // namespace

void CSequenceManager::HandleSpriteTrackUpdate(TrackEval& eval, CSequenceInstance* instance, CSequence* sequence,
                                               CSequenceBaseTrack* track, float head, float lastHead,
                                               float direction, float length, bool evaluated)
{
    // Cleared on every visit, so a head between keyframes or a sprite that no longer exists leaves
    // -1 and not the sprite of an earlier visit.
    eval.spriteIndex = -1;
    auto* key = FirstKeyOf<CGraphicTrackKey>(ActiveKeyframe(track, head, length));
    if (key == nullptr || !Sprite_Exists(key->m_spriteIndex)) {
        eval.spriteKeyframe = -1;
        return;
    }
    eval.spriteIndex = key->m_spriteIndex;
    const CSprite* sprite = Sprite_Data(key->m_spriteIndex);
    // Each axis is judged alone: an origin a script has set on x keeps its value while y still
    // takes the sprite's own origin.
    if (evaluated && !(eval.valueFlags & eTEF_XOriginByScript)) eval.xOrigin += float(sprite->i_xorig);
    if (evaluated && !(eval.valueFlags & eTEF_YOriginByScript)) eval.yOrigin += float(sprite->i_yorig);
    HandleSpriteSequenceMessageEvents(eval, instance, sequence, track, sprite, head, lastHead, direction, length);
}

void CSequenceManager::HandleTextTrackUpdate(TrackEval& eval, CSequenceBaseTrack* track, float head, float length,
                                             bool evaluated)
{
    auto* key = FirstKeyOf<CTextTrackKey>(ActiveKeyframe(track, head, length));
    // The origin is a cell of a 3 by 3 grid counted along the rows, and cell 0, the top left,
    // needs no shift. Cell 5 on a text 100 wide and 40 high has column 2 and row 1, so it adds 100
    // to the x origin and 20 to the y origin.
    if (evaluated && key != nullptr && key->m_origin != 0) {
        float w = eval.frameWidth, h = eval.frameHeight;
        // Wrapped text is aligned by its frame. Without wrapping the frame says nothing about the
        // size of the text, so the measured width and height replace w and h.
        if (!key->m_wrap)
            GR_Text_Measure_IDEStyle(key->m_text != nullptr ? key->m_text : "", key->m_fontIndex, eval.characterSpacing,
                                     eval.lineSpacing, eval.paragraphSpacing, w, h);
        if (!(eval.valueFlags & eTEF_XOriginByScript)) eval.xOrigin += w * float(key->m_origin % 3) * 0.5f;
        if (!(eval.valueFlags & eTEF_YOriginByScript)) eval.yOrigin += h * float(key->m_origin / 3) * 0.5f;
    }
    TrackEvalTextEffects& fx = *eval.textEffects;
    fx.enabled = false;
    const uint64_t mask = eval.evaluatedMask;
    // The shift is done before the mask, so this looks at the ten bits from
    // eT_TextEffect_Thickness upwards. When none is set, enabled stays false from the line above
    // and the separate effect switches are not worked out again.
    if ((mask >> eT_TextEffect_Thickness & 0x3FF) == 0) return;
    // Any effect track this frame: every effect is judged by its current value.
    fx.glowEnabled = fx.glowStart != 0.0f || fx.glowEnd != 0.0f;
    fx.outlineEnabled = fx.outlineDist != 0.0f;
    fx.dropShadowEnabled = fx.shadowSoftness != 0.0f || fx.shadowOffsetX != 0.0f || fx.shadowOffsetY != 0.0f;
    fx.enabled = fx.thickness != 0.0f || fx.coreColour != 0xFFFFFFFFu || fx.glowEnabled || fx.outlineEnabled ||
                 fx.dropShadowEnabled;
}

namespace {

// An instance whose sprite plays its own sequence S shows the frame of S that the
// track's animation distance (in the outer sequence's frames) reaches.
void ShowSpriteSequenceFrame(CInstance* target, CSequence* sequence, float distance)
{
    const CSprite* sprite = Sprite_Data(target->i_spriteindex);
    // Nothing changes for a sprite without its own sequence, nor for a negative distance.
    CSequence* S = sprite != nullptr ? sprite->i_sequence : nullptr;
    // An outer sequence at speed 0 leaves the frame as it was: the ratio divides by it.
    if (S == nullptr || distance < 0.0f || sequence->m_playbackSpeed == 0.0f) return;
    // Converts outer frames to frames of S. When S runs at 15 and the outer sequence at 60 frames
    // a second the ratio is 0.25, so a distance of 40 lands on frame 10 of S. When S counts per
    // game frame, its speed is first multiplied by the game's FPS.
    const float ratio = S->m_playbackSpeedType != 0
                            ? float(g_GameTimer.GetFPS() / double(sequence->m_playbackSpeed)) * S->m_playbackSpeed
                            : S->m_playbackSpeed / sequence->m_playbackSpeed;
    float direction = 1.0f;
    const float L = S->m_length;
    const float t = InSequence(S, distance * ratio, direction);
    CSequenceBaseTrack* frames = S->m_tracks;
    IKeyframeStore* store = frames != nullptr && frames->m_type == eSTT_SpriteFrames ? frames->getKeyframes() : nullptr;
    if (store == nullptr) return;
    auto* key = FirstKeyOf<CSpriteFramesTrackKey>(store->GetKeyframeBase(store->GetKeyframeIndexAtFrame(t, L)));
    target->i_imageindex = key != nullptr ? float(key->m_imageIndex) : -1.0f;
}

}  // namespace

// Shows the instance of the key under the head and makes it follow the track's world
// matrix m; the instances of the other keys are hidden.
void CSequenceManager::HandleInstanceTrackUpdate(CLayerSequenceElement* element, CSequence* sequence,
                                                 CSequenceInstance* instance, TrackEval& eval, const qfMatrix& m,
                                                 CSequenceBaseTrack* track, float head)
{
    // The id stays -4 unless the keyframe under the head has a usable instance.
    eval.instanceId = -4;
    IKeyframeStore* store = track->getKeyframes();
    if (store == nullptr || store->getKeyframeCount() == 0 || sequence == nullptr) return;
    float angle, xScale, yScale;
    DecomposeTrackMatrix(m, eval.rotation, angle, xScale, yScale);
    const int active = store->GetKeyframeIndexAtFrame(head, sequence->m_length);
    // A parameter is written to the instance when the track drives it or when the element's own
    // change flags ask for it. Other properties are left alone, so the instance's own code can
    // still set them. The mask already includes what was merged from the parent nodes.
    const uint64_t mask = eval.evaluatedMask, changed = element->m_dirtyflags;
    auto has = [&](int bit) { return ((mask >> bit) & 1) != 0; };
    const CLayer* layer = element->m_pLayer;
    const bool layerOffset = layer != nullptr && (layer->m_xoffset != 0.0f || layer->m_yoffset != 0.0f);
    const uint32_t blend = element->m_imageBlend & 0xFFFFFFu;
    const float alpha = element->m_imageAlpha;
    for (int k = 0; k < store->getKeyframeCount(); ++k) {
        CKeyframeBase* keyframe = store->GetKeyframeBase(k);
        // The record is found by the path on the stack, so keyframe and key must both be on it for
        // the lookup. The key is popped before the test that may continue the loop, which keeps
        // the stack balanced on that way out too.
        g_SeqStack.Push(keyframe);
        for (CTrackKeyBase* key : keyframe->Keys()) {
            g_SeqStack.Push(key);
            CSeqTrackInstanceInfo* record = instance->FindInstanceRecord();
            CInstance* target = record != nullptr && record->instanceId >= 0 ? CInstance::Find(record->instanceId) : nullptr;
            g_SeqStack.Pop();
            if (target == nullptr || (target->m_Instflags & INSTFLAG_MARKED)) continue;
            // Instances of all keys are tied to the sequence, the hidden ones too; only after that
            // are those of inactive keyframes hidden and left.
            target->m_Instflags |= INSTFLAG_IN_SEQUENCE;
            target->m_pSequenceInstance = instance;
            DeterminePotentialRoot(target, instance);
            if (k != active) {
                target->m_Instflags &= ~uint32_t(INSTFLAG_VISIBLE);
                continue;
            }
            eval.instanceId = target->i_id;
            target->m_Instflags |= INSTFLAG_VISIBLE;
            if (OnUILayer(target) || has(eT_Position) || (changed & 0x4000) || layerOffset)
                target->SetPosition(m.m[12], m.m[13]);
            if (has(eT_Rotation) || (changed & 0x100)) target->SetImageAngle(angle);
            if (has(eT_Scale) || (changed & 0x8000)) {
                target->SetImageScaleX(xScale);
                target->SetImageScaleY(yScale);
            }
            // A blend or alpha on the element is enough to write the colour, even when no track
            // animates it. Both are then set together, so the instance's previous blend and alpha
            // are replaced.
            if (has(eT_BlendMultiply) || blend != 0xFFFFFFu || alpha != 1.0f) {
                uint32_t colour = 0;
                for (int c = 0; c < 3; ++c) {
                    float v = eval.colourMultiply[c] * 255.0f;
                    // Byte c of the blend goes with component c of the multiplier, and the product
                    // is truncated, not rounded: a multiplier of 0.5 under a white blend is 127.5
                    // and is stored as 127.
                    if (blend != 0xFFFFFFu) v = (float((blend >> (8 * c)) & 0xFF) / 255.0f) * eval.colourMultiply[c] * 255.0f;
                    colour |= (uint32_t(int32_t(v)) & 0xFFu) << (8 * c);
                }
                target->i_imageblend = colour;
                target->i_imagealpha = eval.colourMultiply[3] * alpha;
                target->UpdateUntransformed();
            }
            if (has(eT_ImageSpeed)) {
                target->i_imagespeed = eval.imageSpeed;
                // An animated image index takes precedence over the frame reached by speed, so the
                // frame of the sprite's sequence is only worked out when no index track drives it.
                if (!has(eT_ImageIndex)) ShowSpriteSequenceFrame(target, sequence, eval.animDistance);
            }
            if (has(eT_ImageIndex)) target->i_imageindex = eval.imageIndex;
        }
        g_SeqStack.Pop();
    }
}

// Starts the voice of the keyframe under the head at the matching offset, keeps it
// while the head moves the way it started, and stops the others.
void CSequenceManager::HandleAudioTrackUpdate(CSequence* sequence, CSequenceInstance* instance, TrackEval& eval,
                                              const qfMatrix& m, CSequenceBaseTrack* track, float head, float lastHead,
                                              float direction)
{
    eval.emitterIndex = eval.soundIndex = -1;
    IKeyframeStore* store = track->getKeyframes();
    if (store == nullptr || sequence == nullptr) return;
    int active = store->GetKeyframeIndexAtFrame(head, sequence->m_length);
    const float x = m.m[12], y = m.m[13];
    const float gain = eval.gain * instance->m_volume * sequence->m_volume;
    // With active at -1 no keyframe matches in the loop below, so pausing, finishing or hiding the
    // track stops every voice it has running.
    if (instance->m_finished || instance->m_paused || !track->visible()) active = -1;
    SequenceAudioCalls& audio = g_SequenceAudio;
    auto* owner = static_cast<CSequenceAudioTrack*>(track);
    // A stopped voice gives its emitter back to the main bus.
    auto stop = [&](CSeqTrackAudioInfo* r) {
        audio.soundStop(r->voice);
        r->voice = -1;
        if (owner->m_bus != nullptr) audio.busClearEmitters(owner->m_bus);
    };
    for (int k = 0; k < store->getKeyframeCount(); ++k) {
        CKeyframeBase* keyframe = store->GetKeyframeBase(k);
        g_SeqStack.Push(keyframe);
        for (CTrackKeyBase* base : keyframe->Keys()) {
            g_SeqStack.Push(base);
            CSeqTrackAudioInfo* r = instance->FindAudioRecord();
            g_SeqStack.Pop();
            if (r == nullptr) continue;
            // Keyframes away from the head only lose their voice; the record and its emitter stay
            // for the next time the head arrives.
            if (k != active) {
                if (r->voice != -1) stop(r);
                continue;
            }
            // A voice is kept only while both the direction and the head's movement agree with the
            // way it started. A voice started forward is stopped when the head loops from 59 back
            // to 2, because the movement is -57, and the test below starts it again in the same
            // visit at the offset for frame 2.
            if (r->voice != -1 &&
                !(float(r->playingDirection) * direction >= 0.0f && (head - lastHead) * float(r->playingDirection) >= 0.0f))
                stop(r);
            if (r->voice == -1) {
                auto* key = static_cast<CAudioTrackKey*>(base);
                r->playingDirection = int32_t(direction);
                if (owner->m_bus != nullptr) audio.emitterSetBus(r->emitter, owner->m_bus);
                // Counts the frames already passed in the keyframe. Going forward, key 10 and head
                // 25 give 15. Going backward it is counted from the last frame: with length 20
                // that is 29, so head 25 gives 4.
                float frames = r->playingDirection >= 1 ? head - keyframe->m_key
                                                        : keyframe->m_key + (keyframe->m_length - 1.0f) - head;
                frames = std::fmax(frames, 0.0f);
                const float rate = sequence->m_playbackSpeed * instance->m_speedScale;
                QFAL_PlaybackProperties request = audio.playbackPropsCreate();
                request.kind = 2;
                request.sound = key->m_soundIndex;
                request.priority = 1.0;
                request.loop = key->m_playbackMode == 1;
                request.emitter = r->emitter;
                // Frames become seconds through the playback rate: 30 frames at a rate of 60 start
                // the sound 0.5 seconds in. A rate of 0 or less cannot be divided by, so the frame
                // count is passed as it is.
                request.offset = rate > 0.0f ? double(frames / rate) : double(frames);
                // The emitter is placed before the sound starts, so the voice does not begin at
                // the emitter's previous position.
                audio.emitterSetPosition(r->emitter, x, y, 0.0f);
                r->voice = audio.soundPlay(request);
            }
            if (r->voice != -1 && audio.emitterExists(r->emitter)) {
                audio.emitterSetGain(r->emitter, gain, 0);
                audio.emitterSetPitch(r->emitter, eval.pitch);
                audio.emitterSetFalloff(r->emitter, eval.falloffRef, eval.falloffMax, eval.falloffFactor);
                audio.emitterSetPosition(r->emitter, x, y, 0.0f);
                // The layout is refreshed before the bus is compared, and the emitter is
                // reassigned only when it is on another bus, which also covers a bus that appeared
                // after the voice began.
                owner->UpdateBusLayout();
                if (owner->m_bus != nullptr && audio.emitterGetBus(r->emitter) != owner->m_bus)
                    audio.emitterSetBus(r->emitter, owner->m_bus);
            }
            // The evaluation has room for one emitter and one voice, so with several keys in the
            // active keyframe those of the last key with a record remain.
            eval.emitterIndex = r->emitter;
            eval.soundIndex = r->voice;
        }
        g_SeqStack.Pop();
    }
}

// Runs the particle system of the key under the head: made when the key becomes
// active, replaced with it, gone when no key is; it re-fires its bursts on a wrap.
void CSequenceManager::HandleParticleTrackUpdate(CSequence* sequence, CSequenceInstance* instance, TrackEval& eval,
                                                 const qfMatrix& m, CSequenceBaseTrack* track, float head)
{
    eval.particleSystemId = -1;
    IKeyframeStore* store = track->getKeyframes();
    CKeyframeBase* keyframe =
        store != nullptr && sequence != nullptr
            ? store->GetKeyframeBase(store->GetKeyframeIndexAtFrame(head, sequence->m_length))
            : nullptr;
    auto* k = keyframe != nullptr ? static_cast<CParticleTrackKey*>(keyframe->FirstKeyBase()) : nullptr;
    SequenceParticleCalls& ps = g_SequenceParticles;
    // The walk has pushed the track: the stack names it.
    CSeqTrackParticleInfo* r = instance->FindParticleRecord(false);
    // This covers a change of key and the loss of the key alike, since k is null when no keyframe
    // is active. The record itself stays with system -1 and is used again for the next key.
    if (r != nullptr && r->system != -1 && r->key != k) {
        ps.destroy(r->system);
        r->system = -1;
    }
    if (k == nullptr || k->m_particleSystemIndex == -1) return;
    // A record is created only here, once a system is really wanted, so a track whose head has not
    // yet reached a key does not take one up.
    if (r == nullptr) r = instance->FindParticleRecord(true);
    if (r == nullptr) return;                     // no room for the record
    if (r->system == -1) {
        const int32_t system = ps.makeInstance(k->m_particleSystemIndex);
        if (system == -1) return;
        // The sequence advances the system itself at the end of this method; with automatic
        // updates left on it would move twice in a step. Its drawing is likewise left to the
        // drawing of the track.
        ps.automaticDraw(system, false);
        ps.automaticUpdate(system, false);
        r->system = system;
    }
    // The key is remembered so that the next visit can see whether the system still belongs to it.
    r->key = k;
    eval.particleSystemId = r->system;
    ps.setMatrix(r->system, m.m);
    if (instance->m_wrapped)
        for (int32_t e = 0; e < ps.emitterCount(r->system); ++e)
            if (ps.emitterRedrawDelay(r->system, e)) ps.emitterBurst(r->system, e);
    // The advance recomputes the system's matrix from its own placement, and that one
    // stays: the drawing of the track places the particles under the track's matrix.
    ps.update(r->system);
}

namespace {

// A nested sequence's local head: the mode of the nested sequence applied to it.
float NestedHead(CSequence* nested, float local, float& direction, bool& reflected)
{
    const float L = nested->m_length;
    reflected = false;
    switch (nested->m_playbackMode) {
    case ePlayback_Once: return std::fmin(std::fmax(local, 0.0f), L);
    case ePlayback_Loop: return (local < 0.0f || local >= L) ? fwrap(local, L) : local;
    case ePlayback_PingPong:
        // With L = 10, a local head of 13 has passed once through, so it becomes 7 with direction
        // -1, and 23 becomes 3 with direction 1. Inside 0..L the direction chosen by the caller is
        // left as it is.
        if (local < 0.0f || local >= L) {
            const float a = std::fabs(local);
            const float n = std::trunc(a / L), r = fwrap(a, L);
            reflected = true;
            const bool even = std::fmod(n, 2.0f) == 0.0f;
            direction = even ? 1.0f : -1.0f;
            return even ? r : L - r;
        }
        return local;
    default: return local;
    }
}

}  // namespace

// Called twice for each visit of a sequence track. The first call adds the nested origin, which
// the track's matrix must already contain; the second walks the nested tracks, which need the
// finished matrix.
void CSequenceManager::HandleSequenceTrackUpdate(CLayerSequenceElement* element, CSequence* sequence,
                                                 CSequenceInstance* instance, TrackEvalNode* node, qfMatrix& matrix,
                                                 CSequenceBaseTrack* track, float head, float lastHead, float direction,
                                                 bool afterMatrix, bool evaluated)
{
    TrackEval& eval = node->m_eval;
    eval.sequenceId = -1;
    eval.nestedSequence = nullptr;
    IKeyframeStore* store = track->getKeyframes();
    int first[2], last[2];
    // Up to two key ranges come back, and one with a negative start is empty. Either may run
    // downwards, hence the step of 1 or -1 below.
    if (!GetTrackKeyRanges(head, lastHead, direction, 1.0f, track, sequence, first, last)) return;
    for (int r = 0; r < 2; ++r) {
        if (first[r] < 0) continue;
        const int step = last[r] >= first[r] ? 1 : -1;
        for (int i = first[r];; i += step) {
            CKeyframeBase* keyframe = store->GetKeyframeBase(i);
            auto* key = FirstKeyOf<CSequenceTrackKey>(keyframe);
            CSequence* nested = key != nullptr ? g_SequenceManager.GetSequenceFromID(key->m_sequenceId) : nullptr;
            if (nested != nullptr) {
                g_SeqStack.Push(keyframe);
                g_SeqStack.Push(key);
                g_SeqStack.Push(nested);
                const float k = keyframe->m_key;
                float len = keyframe->m_length;
                if (keyframe->m_stretch) {
                    CKeyframeBase* next = store->GetKeyframeBase(i + 1);
                    len = next != nullptr ? next->m_key - k : sequence->m_length - k;
                }
                // The keyframe is judged by the whole frame of the head, so one with key 10 and
                // length 5 still plays at 14.7 and stops at 15. Keyframes that were only passed
                // over since the last step lie in the ranges but fail this test.
                const float whole = std::trunc(head);
                if (k <= whole && whole < k + len) {
                    if (!afterMatrix) {
                        if (evaluated && !(eval.valueFlags & eTEF_XOriginByScript)) eval.xOrigin += nested->m_xorigin;
                        if (evaluated && !(eval.valueFlags & eTEF_YOriginByScript)) eval.yOrigin += nested->m_yorigin;
                    } else {
                        eval.sequenceId = nested->m_id;
                        eval.nestedSequence = nested;
                        DeterminePotentialRoot(node, nested);
                        // Both heads are held to the keyframe, so a last head from before it
                        // counts as its start. With key 10, head 20, and speeds of 30 nested and
                        // 60 outer, the ratio is 0.5 and the local head is 5.
                        const float ch = std::fmin(std::fmax(head, k), k + len);
                        const float cl = std::fmin(std::fmax(lastHead, k), k + len);
                        float ratio = 1.0f;
                        // An outer speed of 0 would be divided by, so the ratio then stays 1.
                        if (sequence->m_playbackSpeed != 0.0f)
                            ratio = sequence->m_playbackSpeedType == 0 ? nested->m_playbackSpeed / sequence->m_playbackSpeed
                                                                       : nested->m_playbackSpeed;
                        float nestedDirection = lastHead > head ? -1.0f : 1.0f;
                        bool reflected;
                        const float local = NestedHead(nested, (ch - k) * ratio, nestedDirection, reflected);
                        const float localLast = (cl - k) * ratio;
                        // The nested tracks hang under this node, with this track as their parent.
                        // Passing evaluated as force makes them follow whenever this node's values
                        // are new, even if their own local head did not move.
                        CSequenceManager::HandleUpdateTracks(element, nested, instance, &node->m_firstChild, node,
                                                             matrix, track, nested->m_tracks, local, localLast,
                                                             nestedDirection, evaluated);
                    }
                }
                g_SeqStack.Pop();
                g_SeqStack.Pop();
                g_SeqStack.Pop();
            }
            // The end is tested after the body, so the last key is handled too, and a range of a
            // single key runs once in either direction.
            if (i == last[r]) break;
        }
    }
}

float CSequenceManager::SpriteSequenceRate(const CSequence* sprite, const CSequence* outer)
{
    const double outerRate = FramesPerSecond(outer);
    // A sprite at 15 frames a second in a sequence at 60 gives 0.25, so 8 outer frames are 2 of
    // the sprite's.
    return outerRate != 0.0 ? float(FramesPerSecond(sprite) / outerRate) : 0.0f;
}

void CSequenceManager::HandleSequenceWrapping(CSequence* sequence, float& head, float& direction, bool& reachedEnd,
                                              bool& wrapped)
{
    if (sequence == nullptr) return;
    // Only reachedEnd is cleared here; wrapped is set but not reset, so the caller must start it
    // at false.
    reachedEnd = false;
    const float L = sequence->m_length;
    switch (sequence->m_playbackMode) {
    case ePlayback_Once:
        // Standing on an end counts as finishing only when the direction leads out of it: a head
        // at 0 that plays forward has just begun, while the same head playing backward is done.
        if (head <= 0.0f) {
            head = 0.0f;
            if (direction < 0.0f) reachedEnd = wrapped = true;
        } else if (head >= L) {
            head = L;
            if (direction > 0.0f) reachedEnd = wrapped = true;
        }
        break;
    case ePlayback_Loop:
        if (head < 0.0f || head >= L) {
            head = fwrap(head, L);
            wrapped = true;
        }
        break;
    case ePlayback_PingPong:
        if (head < 0.0f || head >= L) {
            // The number of whole lengths decides the way. With L = 10, a head of 10.5 becomes 9.5
            // going backward, and -0.5 becomes 0.5 going forward. A head of exactly 10 stays at 10
            // but turns, so the next step leads back inside.
            const float a = std::fabs(head);
            const float n = std::trunc(a / L), r = fwrap(a, L);
            if (std::fmod(n, 2.0f) == 0.0f) {
                head = r;
                direction = 1.0f;
            } else {
                head = L - r;
                direction = -1.0f;
            }
            wrapped = true;
        }
        break;
    default: break;
    }
}

TrackEvalNode* CSequenceManager::GetOrEmplaceTrackEvalNode(QFObjectBase* parent, TrackEvalNode*** slot)
{
    // slot is the caller's cursor over the links of a node list, and a new node is written
    // straight into the link it stands on, whether a list head or some node's m_next. Nodes are
    // thus paired with tracks by their order in the walk.
    TrackEvalNode* node = **slot;
    if (node == nullptr) {
        node = new TrackEvalNode();
        // The parent of a top-level node is the sequence instance, not a node, so the kind is
        // checked before the cast and m_parent stays null there.
        node->m_parent = parent != nullptr && parent->m_kind == OBJECT_KIND_SEQUENCE_EVAL_NODE
                             ? static_cast<TrackEvalNode*>(parent)
                             : nullptr;
        DeterminePotentialRoot(parent, node);
        **slot = node;
    }
    *slot = &node->m_next;
    return node;
}

void CSequenceManager::HandleUpdateTracks(CLayerSequenceElement* element, CSequence* sequence,
                                          CSequenceInstance* instance, TrackEvalNode** slot, QFObjectBase* parent,
                                          qfMatrix& matrix, CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* track,
                                          float head, float lastHead, float direction, bool force)
{
    const float length = sequence != nullptr ? sequence->m_length : 0.0f;
    auto* parentNode = parent != nullptr && parent->m_kind == OBJECT_KIND_SEQUENCE_EVAL_NODE
                           ? static_cast<TrackEvalNode*>(parent)
                           : nullptr;
    for (CSequenceBaseTrack* t = track; t != nullptr; t = t->m_next) {
        // The skip comes before a node is fetched, so parameter tracks and disabled tracks take no
        // place in the node list.
        if (IsParameterTrack(t->m_type) || !t->enabled()) continue;
        g_SeqStack.Push(t);
        TrackEvalNode* node = GetOrEmplaceTrackEvalNode(parent, &slot);
        node->m_track = t;
        DeterminePotentialRoot(node, t);
        TrackEval& eval = node->m_eval;
        bool evaluated = false;
        // Values are kept while the head stands still. A node whose parent was evaluated again is
        // forced, because its record contains values merged from that parent.
        if (force || eval.lastHead != head) {
            // A top-level track passes all bits. Below a node, the bits passed are those the
            // parent holds and those it did not evaluate.
            const uint32_t flags = parentNode != nullptr
                                       ? uint32_t(parentNode->m_eval.heldMask | ~parentNode->m_eval.evaluatedMask)
                                       : 0xFFFFFFFFu;
            t->EvaluateTrack(head, length, eval, flags);
            eval.lastHead = head;
            evaluated = true;
        }
        // The first pass runs on every visit; its handlers add origins to a freshly
        // evaluated record only: evaluation resets the origin, and the matrix is rebuilt
        // only then.
        switch (t->m_type) {
        case eSTT_Text: HandleTextTrackUpdate(eval, t, head, length, evaluated); break;
        case eSTT_Sequence:
            HandleSequenceTrackUpdate(element, sequence, instance, node, matrix, t, head, lastHead, direction, false,
                                      evaluated);
            break;
        case eSTT_Graphic:
            HandleSpriteTrackUpdate(eval, instance, sequence, t, head, lastHead, direction, length, evaluated);
            break;
        default: break;
        }
        if (evaluated) {
            eval.matrix = qfMatrix::Identity();
            MultiplyTrackMatrix(eval.matrix, eval.x, eval.y, eval.xScale, eval.yScale, eval.rotation, eval.xOrigin,
                                eval.yOrigin);
            if (parentNode != nullptr) {
                // The child is shifted by the parent's origin before the parent's matrix applies,
                // unless the lowest trait bit of the parent track says otherwise.
                if (parentTrack == nullptr || !(parentTrack->m_traits & 1))
                    eval.matrix = qfMatrix::Multiply(
                        eval.matrix, Translation(parentNode->m_eval.xOrigin, parentNode->m_eval.yOrigin));
                MergeWithParent(eval, parentNode->m_eval);
            }
        }
        const qfMatrix saved = matrix;
        // The track's own matrix is applied first, then everything above it. This is done on every
        // visit, so moving the element carries its tracks along even when their kept values are
        // not evaluated again.
        matrix = qfMatrix::Multiply(eval.matrix, saved);
        if (t->m_type == eSTT_Sequence)
            HandleSequenceTrackUpdate(element, sequence, instance, node, matrix, t, head, lastHead, direction, true,
                                      evaluated);
        if (t->m_type == eSTT_Instance) HandleInstanceTrackUpdate(element, sequence, instance, eval, matrix, t, head);
        if (t->m_type == eSTT_Audio)
            HandleAudioTrackUpdate(sequence, instance, eval, matrix, t, head, lastHead, direction);
        if (t->m_type == eSTT_Particle) HandleParticleTrackUpdate(sequence, instance, eval, matrix, t, head);
        // Sub-tracks come last because they merge from this node's finished values and start from
        // its world matrix, which is why the matrix is put back only after them.
        if (t->m_subTracks != nullptr)
            HandleUpdateTracks(element, sequence, instance, &node->m_firstChild, node, matrix, t, t->m_subTracks, head,
                               lastHead, direction, evaluated);
        matrix = saved;
        g_SeqStack.Pop();
    }
}

void CSequenceManager::EvaluateLayerSequenceElement(CLayerSequenceElement* element, bool drawOnly)
{
    if (element == nullptr) return;
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
    if (instance == nullptr) return;
    // An error raised inside the walk leaves by exception: the stack of the walk's path
    // must not keep its entries, or every later path would be wrong.
    struct StackMark {
        int32_t count = g_SeqStack.m_count;
        ~StackMark() { g_SeqStack.m_count = count; }
    } mark;
    // With no change flags set, a visit for drawing, a finished instance or a paused one that is
    // already set up has nothing to do. A paused instance not yet set up is let through once, so
    // that its instances and emitters get made.
    if (element->m_dirtyflags == 0 && (drawOnly || (instance->m_paused && instance->m_setUp) || instance->m_finished))
        return;
    const double fps = g_GameTimer.GetFPS();
    instance->m_wrapped = false;
    CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequence);
    if (!instance->m_setUp && sequence != nullptr) {
        // Set-up runs with the sequence on the stack, just as the walk below does, so paths in
        // both begin with the sequence.
        g_SeqStack.Push(sequence);
        instance->SetupInstances(sequence->m_tracks, -1, -1, element->m_pLayer != nullptr ? element->m_pLayer->m_id : -1);
        instance->SetupAudioEmitters(sequence->m_tracks);
        g_SeqStack.Pop();
    }
    instance->m_setUp = true;
    if (sequence == nullptr) return;
    g_SeqStack.Push(sequence);
    // Taken before the advance, so the handlers can see the stretch covered in this step. When the
    // head does not move, both positions are the same.
    instance->m_lastHeadPosition = instance->m_headPosition;
    const bool playing = !drawOnly && !instance->m_paused && !instance->m_finished;
    if (playing) {
        // A speed of 30 frames a second at 60 FPS is a step of 0.5; with a speed scale of 2 and
        // direction -1 the head moves by -1. With a speed type other than 0 the speed is already
        // the step.
        const float step = sequence->m_playbackSpeedType != 0 ? sequence->m_playbackSpeed
                                                               : float(double(sequence->m_playbackSpeed) / fps);
        instance->m_headPosition += instance->m_headDirection * instance->m_speedScale * step;
    }
    bool reachedEnd = false, wrapped = false;
    HandleSequenceWrapping(sequence, instance->m_headPosition, instance->m_headDirection, reachedEnd, wrapped);
    // Set before the walk, because the particle handler reads it there to fire its bursts again.
    instance->m_wrapped = wrapped;

    const CLayer* layer = element->m_pLayer;
    const float lx = layer != nullptr ? layer->m_xoffset : 0.0f, ly = layer != nullptr ? layer->m_yoffset : 0.0f;
    qfMatrix root = qfMatrix::Identity();
    // The matrix stays the identity when the element has no placement at all; otherwise the
    // product below is needed.
    if (sequence->m_xorigin != 0.0f || sequence->m_yorigin != 0.0f || element->m_x != 0.0f || element->m_y != 0.0f ||
        element->m_imageAngle != 0.0f || element->m_imageScaleX != 1.0f || element->m_imageScaleY != 1.0f ||
        lx != 0.0f || ly != 0.0f) {
        qfMatrix scale = qfMatrix::Identity();
        scale.m[0] = element->m_imageScaleX;
        scale.m[5] = element->m_imageScaleY;
        qfMatrix rotation;
        qfMatrix::SetZRotation(rotation, element->m_imageAngle * kDegreesToRadians);
        // The order matters: the origin goes to zero first, so scaling and turning happen around
        // it, and the position with the layer's offset comes last. With origin 16, scale 2, no
        // angle and x = 100, the point 20 lands at (20 - 16) * 2 + 100 = 108.
        root = qfMatrix::Multiply(Translation(-sequence->m_xorigin, -sequence->m_yorigin), scale);
        root = qfMatrix::Multiply(root, rotation);
        root = qfMatrix::Multiply(root, Translation(element->m_x + lx, element->m_y + ly));
    }
    HandleUpdateTracks(element, sequence, instance, &instance->m_activeTracks, instance, root, nullptr,
                       sequence->m_tracks, instance->m_headPosition, instance->m_lastHeadPosition,
                       instance->m_headDirection, false);
    // Events belong to playing steps only, so bringing an element up to date for drawing does not
    // raise them a second time.
    if (playing) {
        HandleMessageEvents(instance, sequence, element->m_id, fps);
        HandleMomentEvents(instance, sequence, element->m_id, fps);
    }
    // This follows the walk, so the final frame is still evaluated and shown before the instances
    // are released from the sequence and the sounds end.
    if (reachedEnd) {
        instance->SetInstanceInSequenceStatus(false);
        instance->StopAllSoundsAndKeepEmitters();
    }
    // Assigned in both directions: a finished instance whose head was moved back from its end, and
    // whose element carries a change flag, becomes unfinished here and plays on at the next step.
    instance->m_finished = reachedEnd;
    // Cleared only after the walk, since the instance handler reads these flags to decide which
    // properties to write.
    element->m_dirtyflags = 0;
    g_SeqStack.Pop();
}

void CSequenceManager::UpdateInstancesForRoom(CRoom* room)
{
    if (room == nullptr) return;
    // Events are reset once before the elements and processed once after the last of them, so
    // processing takes place when no walk is in progress and every element has its new head.
    ResetMessageEvents();
    ResetMomentEvents();
    // A copy: an element's evaluation may not change the list, but ids may go stale.
    const std::vector<int32_t> ids = room->m_seqInstances;
    for (int32_t id : ids) {
        CLayerElementBase** e = room->m_LayerElementLookup.Find(id);
        // An id that no longer names an element, or names one of another kind, is passed over; the
        // kind check is what makes the cast below valid.
        if (e == nullptr || *e == nullptr || (*e)->Kind() != eLayerElementType_Sequence) continue;
        EvaluateLayerSequenceElement(static_cast<CLayerSequenceElement*>(*e), false);
    }
    ProcessMessageEvents();
    ProcessMomentEvents();
}
