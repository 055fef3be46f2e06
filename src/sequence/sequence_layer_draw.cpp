// Drawing sequence elements (sequence_layer_draw.h).
#include "sequence/sequence_layer_draw.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/instance.h"
#include "core/layer_elements.h"
#include "core/run_state.h"
#include "core/timing.h"
#include "draw/font.h"
#include "draw/nineslice.h"
#include "draw/sprite.h"
#include "draw/text_item_draw.h"
#include "gfx/gl_device.h"
#include "gfx/qf_matrix.h"
#include "gfx/render_state.h"
#include "sequence/sequence.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_particles.h"
#include "sequence/track_eval.h"

namespace {

// Draws a layer's sequence element by walking the sequence's tracks side by side with the tree of
// evaluated nodes. DrawLayerSequenceElement evaluates the element, puts its placement into the
// world matrix and hands the root tracks on; DrawTrackList then picks a handler by track type, and
// the handlers for nested sequences and clip masks call back into it. The world matrix and
// g_SeqStack are shared by the whole walk, so whatever a step changes or pushes it must put back
// before its sibling runs. The stack's content is also the key by which instance and particle
// records are found. DrawContext carries the layer, which may be null, and the element.
struct DrawContext {
    CLayer* layer;
    CLayerSequenceElement* element;
};

// Declared ahead because the recursion is mutual: the handlers for nested sequences and clip masks
// call it, and it calls them.
void DrawTrackList(DrawContext& c, TrackEvalNode* node, CSequenceBaseTrack* track, CSequence* sequence, float head,
                   float lastHead, float direction);

// Returns a copy by value, so a caller can hold it across nested draws and hand it back to
// SetWorld; the C++ call stack serves as the matrix stack.
qfMatrix World()
{
    qfMatrix m;
    Graphics::GetMatrix(eMatrix_World, m.m);
    return m;
}

void SetWorld(const qfMatrix& m) { Graphics::SetMatrix(eMatrix_World, m.m); }

// Saves the world matrix into saved and sets world = node matrix x world.
void PushTrackMatrix(qfMatrix& saved, TrackEvalNode* node)
{
    // The old world is kept before it is overwritten; DrawTrackList sets it back once the track
    // and its children are drawn, so siblings don't inherit each other's matrices.
    saved = World();
    SetWorld(qfMatrix::Multiply(node->m_eval.matrix, saved));
}

// The node's colour under the element's blend (0xBBGGRR) and alpha.
void NodeColour(const DrawContext& c, const TrackEval& e, uint32_t& colour, float& alpha, bool clampAlphaBelow)
{
    colour = 0;
    for (int i = 0; i < 3; ++i) {
        // Multiply and add are summed before the blend channel scales them, so the add is tinted
        // too: multiply 0.5, add 0.25 and channel 200 give 150. The clamp keeps a channel from
        // spilling into the next byte.
        const float channel = float((c.element->m_imageBlend >> (8 * i)) & 0xFF);
        const float v = std::clamp((e.colourMultiply[i] + e.colourAdd[i]) * channel, 0.0f, 255.0f);
        colour |= uint32_t(v) << (8 * i);
    }
    alpha = (e.colourMultiply[3] + e.colourAdd[3]) * c.element->m_imageAlpha;
    // Alpha is capped at 1 in both cases, but only graphics ask for the floor at 0; for text and
    // particles a negative alpha is passed on as it is.
    alpha = clampAlphaBelow ? std::clamp(alpha, 0.0f, 1.0f) : std::min(alpha, 1.0f);
}

// The end of a keyframe's span: stretched ones run to the next key or the sequence's end.
float SpanEnd(IKeyframeStore* store, int index, float length)
{
    // index must name an existing keyframe, since k is not tested; the callers have already found
    // a key in it. A key at 10 with length 5 ends at 15, while a stretched one followed by a key
    // at 25 ends at 25.
    const CKeyframeBase* k = store->GetKeyframeBase(index);
    if (!k->m_stretch) return k->m_key + k->m_length;
    const CKeyframeBase* next = store->GetKeyframeBase(index + 1);
    return next != nullptr ? next->m_key : length;
}

// The frame a sprite's own sequence S shows position frames into it, under S's
// playback mode: the first key of S's frames-track keyframe there, -1 when none holds
// it, 0 when S leads with no frames track.
float SpriteSequenceFrame(CSequence* S, float position, float direction)
{
    bool reachedEnd = false, wrapped = false;
    // position and direction are this function's own copies, so wrapping them leaves the caller's
    // values alone. It has to come before the lookup, which uses the wrapped position.
    CSequenceManager::HandleSequenceWrapping(S, position, direction, reachedEnd, wrapped);
    // Only the first track is considered; a frames track further down the list is not looked for.
    CSequenceBaseTrack* frames = S->m_tracks;
    IKeyframeStore* store = frames != nullptr && frames->m_type == eSTT_SpriteFrames ? frames->getKeyframes() : nullptr;
    if (store == nullptr) return 0.0f;
    const CKeyframeBase* keyframe = store->GetKeyframeBase(store->GetKeyframeIndexAtFrame(position, S->m_length));
    const auto* key = keyframe != nullptr ? static_cast<const CSpriteFramesTrackKey*>(keyframe->FirstKeyBase()) : nullptr;
    return key != nullptr ? float(key->m_imageIndex) : -1.0f;
}

void HandleSequenceGraphic(DrawContext& c, TrackEvalNode* node, CSequenceBaseTrack* track, CSequence* sequence, float head,
                 float lastHead)
{
    IKeyframeStore* store = track->getKeyframes();
    if (store == nullptr) return;
    // The same index serves the lookup here and SpanEnd below, which needs it to reach the
    // following keyframe.
    const int index = store->GetKeyframeIndexAtFrame(head, sequence->m_length);
    CKeyframeBase* keyframe = store->GetKeyframeBase(index);
    auto* key = keyframe != nullptr ? static_cast<CGraphicTrackKey*>(keyframe->FirstKeyBase()) : nullptr;
    CSprite* sprite = key != nullptr ? Sprite_Data(key->m_spriteIndex) : nullptr;
    if (sprite == nullptr) return;
    const TrackEval& e = node->m_eval;
    float frame = 0.0f;
    // A sprite with a single image skips all the timing and stays at frame 0.
    if (sprite->i_numb >= 2) {
        const float key0 = keyframe->m_key;
        // A stretched key stops one frame short of the next key: with keys at 10 and 20, a head of
        // 19.5 counts as 19, so elapsed is 9. The inner max in the clamp below keeps its upper
        // bound from falling under key0 when keys lie less than a frame apart, as std::clamp
        // requires.
        const float end = keyframe->m_stretch ? SpanEnd(store, index, sequence->m_length) - 1.0f : key0 + keyframe->m_length;
        const float elapsed = std::clamp(head, key0, std::max(key0, end)) - key0;
        const float outer = sequence->m_playbackSpeed;
        // Sprite frames per frame of the outer sequence. An own sequence at speed 15 with type 0
        // inside an outer speed of 60 gives 0.25; with another type, speed 0.5 at 60 FPS inside an
        // outer speed of 30 gives 1.
        float rate;
        if (const CSequence* own = sprite->i_sequence; own != nullptr) {
            // The outer speed as it stands, whatever its type. An outer speed of 0 takes
            // the sequence's own speed, as a sprite without one takes its speed: the
            // division gave an infinite rate and no frame to show.
            if (outer == 0.0f) rate = own->m_playbackSpeed;
            else if (own->m_playbackSpeedType != 0) rate = float(own->m_playbackSpeed * (g_GameTimer.GetFPS() / outer));
            else rate = own->m_playbackSpeed / outer;
        } else if (sprite->i_playbackspeedtype != 0) rate = sprite->i_playbackspeed;
        else rate = outer != 0.0f ? sprite->i_playbackspeed / outer : sprite->i_playbackspeed;
        const float position = rate * elapsed;
        // An image index set by the track wins over any timing. It is cut to a whole number and
        // held within the sprite's images: 7.9 on a sprite of 4 shows frame 3.
        if (e.valueFlags & eTEF_ImageIndexSet) {
            frame = std::clamp(std::trunc(e.imageIndex), 0.0f, float(sprite->i_numb - 1));
        } else if (sprite->i_sequence != nullptr) {
            // With an image speed the frames the keyframe advanced time the sprite, as
            // they time its messages.
            const bool paced = (e.valueFlags & eTEF_ImageSpeedSet) && e.animDistance >= 0.0f;
            // The direction comes from comparing the two heads, not from the instance's head
            // direction; equal heads count as forward.
            frame = SpriteSequenceFrame(sprite->i_sequence, paced ? rate * e.animDistance : position,
                                        head < lastHead ? -1.0f : 1.0f);
        } else {
            const float n = float(sprite->i_numb);
            // fmod keeps the sign of its first operand, so a negative rate needs the extra n:
            // position -1.5 with 4 images truncates to -1 and becomes 3.
            frame = std::trunc(position);
            frame = std::fmod(frame, n);
            if (frame < 0.0f) frame += n;
        }
    }
    uint32_t colour;
    float alpha;
    NodeColour(c, e, colour, alpha, true);
    const float lx = c.layer != nullptr ? c.layer->m_xoffset : 0.0f, ly = c.layer != nullptr ? c.layer->m_yoffset : 0.0f;
    const float* m = node->m_eval.matrix.m;
    // The lengths of the node matrix's first two rows are the track's scale whatever its rotation.
    // A length has no sign, so a mirrored axis keeps its flip in the matrix when the scale is
    // divided out below.
    const float sx = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float sy = std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]);
    const bool nineSlice = sprite->i_nineslice != nullptr && sprite->i_nineslice->enabled;
    if (nineSlice && (std::fabs(sx - 1.0f) > 0.001f || std::fabs(sy - 1.0f) > 0.001f)) {
        // The track's scale sizes the grid instead of scaling it: the slices stretch and
        // the corners keep their pixels. A collapsed axis (0 or NaN) shows nothing:
        // unscaling the world by it would divide by zero.
        if (!(sx > 0.0f) || !(sy > 0.0f)) return;
        // The world already holds the node's matrix, pushed by DrawTrackList. Dividing its first
        // two rows by sx and sy takes out this track's scale alone; scale from parents and from
        // the element stays.
        const qfMatrix saved = World();
        qfMatrix unscaled = saved;
        for (int i = 0; i < 4; ++i) {
            unscaled.m[i] /= sx;
            unscaled.m[4 + i] /= sy;
        }
        SetWorld(unscaled);
        // With the scale gone from the matrix, the origin has to be scaled here: an x origin of 16
        // at scale 2 is drawn at 32. The layer offset is added unscaled.
        sprite->Draw(frame, sx * float(sprite->i_xorig) + lx, sy * float(sprite->i_yorig) + ly, sx, sy, 0.0f, colour,
                     alpha);
        SetWorld(saved);
        return;
    }
    sprite->Draw(frame, lx + float(sprite->i_xorig), ly + float(sprite->i_yorig), 1.0f, 1.0f, 0.0f, colour, alpha);
}

void HandleSequenceSequence(DrawContext& c, TrackEvalNode* node, CSequenceBaseTrack* track, CSequence* sequence, float head,
                float lastHead)
{
    IKeyframeStore* store = track->getKeyframes();
    if (store == nullptr) return;
    const int index = store->GetKeyframeIndexAtFrame(head, sequence->m_length);
    CKeyframeBase* keyframe = store->GetKeyframeBase(index);
    auto* key = keyframe != nullptr ? static_cast<CSequenceTrackKey*>(keyframe->FirstKeyBase()) : nullptr;
    CSequence* inner = key != nullptr ? g_SequenceManager.GetSequenceFromID(key->m_sequenceId) : nullptr;
    if (inner == nullptr) return;
    // These three follow the track that DrawTrackList pushed, so records below are looked up by
    // the path track, keyframe, key, inner sequence. There is no return between here and the three
    // pops, which also run when the head is outside the span.
    g_SeqStack.Push(keyframe);
    g_SeqStack.Push(key);
    g_SeqStack.Push(inner);
    const float k = keyframe->m_key;
    const float end = SpanEnd(store, index, sequence->m_length);
    // The whole frame is tested against a span that excludes its end: with an end of 20, a head of
    // 19.7 is drawn and a head of 20 is not.
    const float whole = std::trunc(head);
    if (k <= whole && whole < end) {
        // An outer speed of 0 leaves the rate at 1, which also avoids the division. Otherwise an
        // inner speed of 30 in an outer sequence of speed 60 and type 0 runs at 0.5.
        float rate = 1.0f;
        if (sequence->m_playbackSpeed != 0.0f) {
            rate = inner->m_playbackSpeed;
            if (sequence->m_playbackSpeedType == 0) rate /= sequence->m_playbackSpeed;
        }
        if (node->m_eval.valueFlags & eTEF_ImageSpeedSet) rate *= node->m_eval.imageSpeed;
        float direction = head < lastHead ? -1.0f : 1.0f;
        // The inner head is worked out afresh from the keyframe's start at each draw, not
        // accumulated. With k 10, end 20 and rate 0.5, a head of 19.5 is held at 19 and gives 4.5.
        float innerHead = (std::clamp(head, k, std::max(k, end - 1.0f)) - k) * rate;
        bool reachedEnd = false, wrapped = false;
        CSequenceManager::HandleSequenceWrapping(inner, innerHead, direction, reachedEnd, wrapped);
        const float innerLast = (std::clamp(lastHead, k, std::max(k, end - 1.0f)) - k) * rate;
        // The nested sequence's evaluated nodes hang under this track's node, so its first child
        // pairs with the first of the inner tracks.
        DrawTrackList(c, node->m_firstChild, inner->m_tracks, inner, innerHead, innerLast, direction);
    }
    g_SeqStack.Pop();
    g_SeqStack.Pop();
    g_SeqStack.Pop();
}

// The node's font effect block as the text drawer takes it: a track's text is drawn with
// its own effects (off until the track sets them), not its font's.
FontEffectParams NodeTextEffects(const TrackEvalTextEffects& t)
{
    FontEffectParams p;
    p.enabled = t.enabled;
    p.thickness = t.thickness;
    p.coreColour = t.coreColour;
    p.coreAlpha = t.coreAlpha;
    p.glowEnable = t.glowEnabled;
    p.glowStart = t.glowStart;
    p.glowEnd = t.glowEnd;
    p.glowColour = t.glowColour;
    p.glowAlpha = t.glowAlpha;
    p.outlineEnable = t.outlineEnabled;
    p.outlineDistance = t.outlineDist;
    p.outlineColour = t.outlineColour;
    p.outlineAlpha = t.outlineAlpha;
    p.dropShadowEnable = t.dropShadowEnabled;
    p.dropShadowSoftness = t.shadowSoftness;
    p.dropShadowOffsetX = t.shadowOffsetX;
    p.dropShadowOffsetY = t.shadowOffsetY;
    p.dropShadowColour = t.shadowColour;
    p.dropShadowAlpha = t.shadowAlpha;
    return p;
}

void HandleSequenceText(DrawContext& c, TrackEvalNode* node, CSequenceBaseTrack* track, CSequence* sequence, float head)
{
    IKeyframeStore* store = track->getKeyframes();
    CKeyframeBase* keyframe = store != nullptr ? store->GetKeyframeBase(store->GetKeyframeIndexAtFrame(head, sequence->m_length)) : nullptr;
    auto* key = keyframe != nullptr ? static_cast<CTextTrackKey*>(keyframe->FirstKeyBase()) : nullptr;
    if (key == nullptr || key->m_text == nullptr) return;
    const TrackEval& e = node->m_eval;
    // One bit per track parameter, set when it was evaluated. An unevaluated frame size is passed
    // as -1 for both width and height, and unevaluated spacings as 0.
    const uint64_t m = e.evaluatedMask;
    const bool sized = (m >> eT_FrameSize) & 1;
    uint32_t colour;
    float alpha;
    NodeColour(c, e, colour, alpha, false);
    // Without an effect block a default-constructed one is used, so the drawer gets a valid
    // pointer either way.
    FontEffectParams effects = e.textEffects != nullptr ? NodeTextEffects(*e.textEffects) : FontEffectParams{};
    DrawTextItem(key->m_text, key->m_fontIndex, colour, alpha, sized ? std::trunc(e.frameWidth) : -1.0f,
                 sized ? std::trunc(e.frameHeight) : -1.0f, key->m_alignment, key->m_wrap, key->m_wrapMode,
                 ((m >> eT_CharacterSpacing) & 1) ? e.characterSpacing : 0.0f,
                 ((m >> eT_LineSpacing) & 1) ? e.lineSpacing : 0.0f,
                 ((m >> eT_ParagraphSpacing) & 1) ? e.paragraphSpacing : 0.0f, &effects, false);
}

// Tracks of these types carry values and draw nothing themselves. Both loops that pair tracks with
// nodes skip them without advancing the node, so this list has to agree with the tracks the
// evaluator gives no node.
bool IsDrawnParameterTrack(int32_t type)
{
    return type == eSTT_Real || type == eSTT_Color || type == eSTT_Bool || type == eSTT_String ||
           type == eSTT_AudioEffect;
}

// Stencil passes of clip masks in progress.
int g_SeqClippingMaskDepth = 0;

// Render-state numbers: comparison functions and stencil operations.
constexpr uint32_t kCmpEqual = 3, kCmpGreater = 5;
constexpr uint32_t kOpKeep = 1, kOpIncrement = 7, kOpDecrement = 8;

// The children of a clip mask's mask or subject track, under its node's matrix.
void DrawClipPart(DrawContext& c, TrackEvalNode* node, CSequenceBaseTrack* part, CSequence* sequence, float head,
                  float lastHead, float direction)
{
    // Returning before the push keeps the stack balanced. A missing mask or subject therefore
    // simply draws nothing.
    if (part == nullptr || node == nullptr || part->m_subTracks == nullptr) return;
    // DrawTrackList passes over mask and subject tracks, so this is where they join the path;
    // without the push, records of tracks beneath them would be looked up under the wrong key.
    g_SeqStack.Push(part);
    const qfMatrix saved = World();
    SetWorld(qfMatrix::Multiply(node->m_eval.matrix, saved));
    DrawTrackList(c, node->m_firstChild, part->m_subTracks, sequence, head, lastHead, direction);
    SetWorld(saved);
    g_SeqStack.Pop();
}

// Stencil writes without colour or depth, where the mask's alpha is above 0.
void MaskPass(uint32_t operation)
{
    // The alpha test drops pixels whose alpha is 0, so a mask sprite's transparent areas leave the
    // stencil untouched rather than masking as a full rectangle.
    g_States.SetRenderState(eRS_AlphaTestEnable, 1);
    g_States.SetRenderState(eRS_AlphaRef, 0);
    g_States.SetRenderState(eRS_AlphaFunc, kCmpGreater);
    g_States.SetRenderState(eRS_ColorWriteEnable, 0);
    g_States.SetRenderState(eRS_ZWriteEnable, 0);
    g_States.SetRenderState(eRS_StencilPass, operation);
}

// The subject shows only where the mask drew: the mask's pixels raise the stencil
// for the subject's pass and are taken back afterwards, so masks nest.
void HandleSequenceClipMask(DrawContext& c, TrackEvalNode* node, CSequenceBaseTrack* track, CSequence* sequence, float head,
                  float lastHead, float direction)
{
    CSequenceBaseTrack *mask = nullptr, *subject = nullptr;
    TrackEvalNode *maskNode = nullptr, *subjectNode = nullptr;
    TrackEvalNode* n = node->m_firstChild;
    for (CSequenceBaseTrack* t = track->m_subTracks; t != nullptr && (mask == nullptr || subject == nullptr);
         t = t->m_next) {
        // Skipped tracks must not advance n, the same pairing rule as in DrawTrackList; otherwise
        // the mask or subject would be drawn with a sibling's matrix.
        if (IsDrawnParameterTrack(t->m_type) || !t->enabled()) continue;
        if (t->m_type == eSTT_ClipMask_Mask && mask == nullptr) {
            mask = t;
            maskNode = n;
        } else if (t->m_type == eSTT_ClipMask_Subject && subject == nullptr) {
            subject = t;
            subjectNode = n;
        }
        if (n != nullptr) n = n->m_next;
    }
    // The states are saved before the first change and only by the outermost mask pass; the
    // restore at the end is tied to the same depth of 0.
    if (g_SeqClippingMaskDepth == 0) g_States.SaveStates();
    MaskPass(kOpIncrement);
    g_States.SetRenderState(eRS_StencilEnable, 1);
    g_States.SetRenderState(eRS_StencilFunc, kCmpEqual);
    // For an outermost mask the reference is 0: pixels whose stencil is 0 pass and are raised to
    // 1. The test for equality also means overlapping mask sprites raise a pixel only once.
    g_States.SetRenderState(eRS_StencilRef, uint32_t(g_SeqClippingMaskDepth));
    ++g_SeqClippingMaskDepth;
    DrawClipPart(c, maskNode, mask, sequence, head, lastHead, direction);

    // Colour, depth and alpha-test settings return to their saved values so that the subject is
    // visible. At a depth above 0 this clip mask is itself part of an outer mask, and its writes
    // must stay off.
    if (--g_SeqClippingMaskDepth == 0)
        for (eRenderState s : {eRS_ColorWriteEnable, eRS_ZWriteEnable, eRS_AlphaTestEnable, eRS_AlphaRef, eRS_AlphaFunc})
            g_States.SetRenderState(s, g_States.PeekPrevState(s));
    // The outermost subject is tested against 1, the value the mask left, and keeps the stencil as
    // it is. If there was no mask to draw, pixels still at 0 fail the test and the subject does
    // not show there.
    g_States.SetRenderState(eRS_StencilRef, uint32_t(g_SeqClippingMaskDepth + 1));
    g_States.SetRenderState(eRS_StencilPass, kOpKeep);
    DrawClipPart(c, subjectNode, subject, sequence, head, lastHead, direction);

    // The mask is drawn a second time with the reference still one above the depth, so the pixels
    // it raised to 1 pass and drop back to 0, ready for the next clip mask.
    MaskPass(kOpDecrement);
    ++g_SeqClippingMaskDepth;
    DrawClipPart(c, maskNode, mask, sequence, head, lastHead, direction);
    if (--g_SeqClippingMaskDepth == 0) g_States.RestoreStates(false);
}

// The instances of the keyframe under the head, at their own room positions.
void HandleSequenceInstance(DrawContext& c, CSequenceBaseTrack* track, CSequence* sequence, float head)
{
    IKeyframeStore* store = track->getKeyframes();
    CKeyframeBase* keyframe =
        store != nullptr ? store->GetKeyframeBase(store->GetKeyframeIndexAtFrame(head, sequence->m_length)) : nullptr;
    if (keyframe == nullptr) return;
    // Instance records are stored under the path down to the key, so the keyframe goes on here and
    // each key in the loop.
    g_SeqStack.Push(keyframe);
    if (CSequenceInstance* owner = g_SequenceManager.GetInstanceFromID(c.element->m_instanceIndex)) {
        const qfMatrix saved = World();
        // Instances draw at room coordinates, so the matrices of the element and its tracks must
        // not apply to them; the saved world returns after the loop.
        SetWorld(qfMatrix::Identity());
        for (CTrackKeyBase* key : keyframe->Keys()) {
            // The key is on the stack only for the lookup and is popped before any continue can
            // skip the rest. Unlike the other handlers, this one goes through all keys of the
            // keyframe, not just the first.
            g_SeqStack.Push(key);
            CSeqTrackInstanceInfo* record = owner->FindInstanceRecord();
            g_SeqStack.Pop();
            CInstance* i = record != nullptr && record->instanceId >= 0 ? CInstance::Find(record->instanceId) : nullptr;
            if (i == nullptr || !(i->m_Instflags & INSTFLAG_DRAWN_BY_SEQUENCE)) continue;
            // Of the bits in this mask only the visible one may be set; any other one present
            // keeps the instance from being drawn.
            if ((i->m_Instflags & 0x100013u) != INSTFLAG_VISIBLE) continue;
            InstanceDraw(i);
        }
        SetWorld(saved);
    }
    g_SeqStack.Pop();
}

// The track's particle system under the world matrix, in the node's colour.
void HandleSequenceParticle(DrawContext& c, TrackEvalNode* node, CSequenceBaseTrack*)
{
    CSequenceInstance* owner = g_SequenceManager.GetInstanceFromID(c.element->m_instanceIndex);
    if (owner == nullptr) return;
    // The stack ends at the track here, with no keyframe or key, so a track has one particle
    // record. Passing false means drawing never adds a record.
    CSeqTrackParticleInfo* r = owner->FindParticleRecord(false);
    if (r == nullptr || r->system == -1) return;
    uint32_t colour;
    float alpha;
    NodeColour(c, node->m_eval, colour, alpha, false);
    g_SequenceParticles.draw(r->system, colour, alpha);
}

void DrawTrackList(DrawContext& c, TrackEvalNode* node, CSequenceBaseTrack* track, CSequence* sequence, float head,
                   float lastHead, float direction)
{
    for (CSequenceBaseTrack* t = track; t != nullptr; t = t->m_next) {
        const int32_t type = t->m_type;
        // Parameter tracks and disabled tracks have no node, so the loop moves on without
        // advancing node. For a Real track, an invisible graphic and a text with nodes A and B,
        // the graphic takes A and the text B.
        if (IsDrawnParameterTrack(type)) continue;
        if (!t->enabled()) continue;
        if (t->visible()) {
            g_SeqStack.Push(t);
            // Mask and subject tracks are left to HandleSequenceClipMask. Without this test the
            // child walk below would draw them again, unmasked, when it reaches the clip mask's
            // children.
            if (type != eSTT_ClipMask_Mask && type != eSTT_ClipMask_Subject && node != nullptr) {
                qfMatrix saved;
                PushTrackMatrix(saved, node);
                switch (type) {
                case eSTT_Graphic: HandleSequenceGraphic(c, node, t, sequence, head, lastHead); break;
                case eSTT_Sequence: HandleSequenceSequence(c, node, t, sequence, head, lastHead); break;
                case eSTT_Text: HandleSequenceText(c, node, t, sequence, head); break;
                case eSTT_ClipMask: HandleSequenceClipMask(c, node, t, sequence, head, lastHead, direction); break;
                case eSTT_Instance: HandleSequenceInstance(c, t, sequence, head); break;
                case eSTT_Particle: HandleSequenceParticle(c, node, t); break;
                default: break;
                }
                // Children are drawn after their parent, thus over it, and before the world is
                // restored, so they inherit its matrix. An invisible track never gets here, which
                // hides its children as well.
                if (t->m_subTracks != nullptr)
                    DrawTrackList(c, node->m_firstChild, t->m_subTracks, sequence, head, lastHead, direction);
                SetWorld(saved);
            }
            g_SeqStack.Pop();
        }
        // An invisible track still has a node, so this step stands outside the visibility test;
        // inside it, all later siblings would take the wrong node.
        if (node != nullptr) node = node->m_next;
    }
}

// The sequence's tracks, its origin taken off unless skipOrigin is set.
void DrawSequence(DrawContext& c, TrackEvalNode* node, CSequence* sequence, bool skipOrigin, float head, float lastHead,
                  float direction)
{
    // Only the root sequence comes through here; nested ones go straight to DrawTrackList.
    if (skipOrigin || (sequence->m_xorigin == 0.0f && sequence->m_yorigin == 0.0f)) {
        DrawTrackList(c, node, sequence->m_tracks, sequence, head, lastHead, direction);
        return;
    }
    const qfMatrix before = World();
    qfMatrix t = qfMatrix::Identity();
    t.m[12] = -sequence->m_xorigin;
    t.m[13] = -sequence->m_yorigin;
    // The shift stands on the left, so it applies before the element's scale and rotation, and
    // both turn about the origin. With an origin of (16, 8), that point of the sequence lands on
    // the element's position.
    SetWorld(qfMatrix::Multiply(t, before));
    DrawTrackList(c, node, sequence->m_tracks, sequence, head, lastHead, direction);
    SetWorld(before);
}

}  // namespace

void DrawLayerSequenceElement(tagQFRECT*, CLayer* layer, CLayerSequenceElement* element)
{
    if (element == nullptr) return;
    // Evaluation comes first because the instance index, node tree and head positions read below
    // are its results. The returns that follow all happen before the world matrix or the stack is
    // touched.
    CSequenceManager::EvaluateLayerSequenceElement(element, true);
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
    if (instance == nullptr || instance->m_activeTracks == nullptr) return;
    CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequence);
    if (sequence == nullptr) return;
    const qfMatrix saved = World();
    // An element at the origin with no rotation and a scale of 1 would give an identity matrix, so
    // both the multiplication and the restore are skipped.
    const bool placed = element->m_x != 0.0f || element->m_y != 0.0f || element->m_imageAngle != 0.0f ||
                        element->m_imageScaleX != 1.0f || element->m_imageScaleY != 1.0f;
    if (placed) {
        qfMatrix rotation;
        qfMatrix::SetZRotation(rotation, element->m_imageAngle * 3.14159265358979f / 180.0f);
        qfMatrix scale = qfMatrix::Identity();
        scale.m[0] = element->m_imageScaleX;
        scale.m[5] = element->m_imageScaleY;
        // Scale is applied before rotation, so the element stretches along its own axes. Neither
        // matrix moves anything, which lets the position be written straight into the translation
        // cells.
        qfMatrix local = qfMatrix::Multiply(scale, rotation);
        local.m[12] = element->m_x;
        local.m[13] = element->m_y;
        SetWorld(qfMatrix::Multiply(local, saved));
    }
    DrawContext c{layer, element};
    // Every record's path starts with the root sequence, so it must be on the stack before the
    // walk begins or no instance or particle record would match.
    g_SeqStack.Push(sequence);
    DrawSequence(c, instance->m_activeTracks, sequence, false, instance->m_headPosition, instance->m_lastHeadPosition,
                 instance->m_headDirection);
    g_SeqStack.Pop();
    if (placed) SetWorld(saved);
}
