// Track evaluation (track_eval.h).
#include "sequence/track_eval.h"

#include <cmath>

#include "core/gc.h"
#include "sequence/sequence_audio.h"
#include "sequence/sequence_properties.h"

// ---------------------------------------------------------------- nodes

TrackEvalNode::TrackEvalNode()
{
    m_kind = OBJECT_KIND_SEQUENCE_EVAL_NODE;
    SequenceObject_Setup(this, eSC_EvalNode);
}

bool TrackEvalNode::Mark4GC(uint32_t* map, int count)
{
    // A false from the base ends the work before any reference is passed on.
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    if (m_track != nullptr) AddGCRefObj(m_track, false, this);
    // nestedSequence has meaning only when the track is a sequence track. The null test on m_track
    // comes first because the type is read through it.
    if (m_track != nullptr && m_track->m_type == eSTT_Sequence && m_eval.nestedSequence != nullptr)
        AddGCRefObj(m_eval.nestedSequence, false, this);
    if (m_next != nullptr) AddGCRefObj(m_next, false, this);
    if (m_parent != nullptr) AddGCRefObj(m_parent, false, this);
    if (m_firstChild != nullptr) AddGCRefObj(m_firstChild, false, this);
    return true;
}

// ---------------------------------------------------------------- evaluation

namespace {

// The float parameters and where their channels go.
bool FloatTargets(TrackEval& e, int32_t n, float*& a, float*& b, float*& c)
{
    // Cleared first so that the caller can tell from a null which channels a parameter lacks:
    // position fills a and b, falloff all three, gain only a.
    a = b = c = nullptr;
    switch (n) {
    case eT_Gain: a = &e.gain; return true;
    case eT_Pitch: a = &e.pitch; return true;
    case eT_Falloff: a = &e.falloffRef, b = &e.falloffMax, c = &e.falloffFactor; return true;
    case eT_Rotation: a = &e.rotation; return true;
    case eT_Position: a = &e.x, b = &e.y; return true;
    case eT_Scale: a = &e.xScale, b = &e.yScale; return true;
    case eT_Origin: a = &e.xOrigin, b = &e.yOrigin; return true;
    case eT_ImageSpeed: a = &e.imageSpeed; return true;
    case eT_ImageIndex: a = &e.imageIndex; return true;
    case eT_FrameSize: a = &e.frameWidth, b = &e.frameHeight; return true;
    case eT_CharacterSpacing: a = &e.characterSpacing; return true;
    case eT_LineSpacing: a = &e.lineSpacing; return true;
    case eT_ParagraphSpacing: a = &e.paragraphSpacing; return true;
    // textEffects needs no null test, since every TrackEval allocates it in its constructor.
    case eT_TextEffect_Thickness: a = &e.textEffects->thickness; return true;
    case eT_TextEffect_GlowStart: a = &e.textEffects->glowStart; return true;
    case eT_TextEffect_GlowEnd: a = &e.textEffects->glowEnd; return true;
    case eT_TextEffect_OutlineDist: a = &e.textEffects->outlineDist; return true;
    case eT_TextEffect_ShadowSoftness: a = &e.textEffects->shadowSoftness; return true;
    case eT_TextEffect_ShadowOffset: a = &e.textEffects->shadowOffsetX, b = &e.textEffects->shadowOffsetY; return true;
    default: return false;
    }
}

// The text-effect colours: the word and its alpha.
bool ColourTargets(TrackEval& e, int32_t n, uint32_t*& word, float*& alpha)
{
    // Each colour has a packed word and a separate float alpha; EvaluateTrack fills the word and
    // then derives the alpha from it.
    TrackEvalTextEffects* t = e.textEffects;
    switch (n) {
    case eT_TextEffect_CoreColour: word = &t->coreColour, alpha = &t->coreAlpha; return true;
    case eT_TextEffect_GlowColour: word = &t->glowColour, alpha = &t->glowAlpha; return true;
    case eT_TextEffect_OutlineColour: word = &t->outlineColour, alpha = &t->outlineAlpha; return true;
    case eT_TextEffect_ShadowColour: word = &t->shadowColour, alpha = &t->shadowAlpha; return true;
    default: return false;
    }
}

// Bool and string tracks pass although EvaluateTrack stores no value from them; their bit still
// takes part in its held bookkeeping.
bool IsParameterKind(int32_t type)
{
    return type == eSTT_Real || type == eSTT_Color || type == eSTT_Bool || type == eSTT_String ||
           type == eSTT_AudioEffect;
}

// Reads channel k of the end of c's link chain into out; false (out untouched) when
// the chain does not end in a parameter track.
bool Read(CSequenceBaseTrack* c, int k, float head, float length, void* out)
{
    // Only the value comes from the end of the link chain. The name, the enabled state and the
    // creation flag are taken from c itself by the caller.
    CSequenceBaseTrack* v = c->getLastLinkedTrack();
    if (v->m_type != eSTT_Real && v->m_type != eSTT_Color && v->m_type != eSTT_AudioEffect) return false;
    // out is untyped, so the caller has to pass a float for a real track and a 32-bit word for a
    // colour track.
    return static_cast<CSequenceParameterTrack*>(v)->getValue(k, head, length, out);
}

void Unpack(uint32_t word, float* rgba)
{
    // Red is the lowest byte and alpha the highest: 0xFF000080 gives red 128 / 255, about 0.502,
    // green and blue 0, alpha 1.
    for (int i = 0; i < 4; ++i) rgba[i] = float(double((word >> (8 * i)) & 0xFF) / 255.0);
}

}  // namespace

void CSequenceBaseTrack::EvaluateTrack(float head, float length, TrackEval& eval, uint32_t flags)
{
    CSequenceBaseTrack* const track = this;
    // The origin starts from zero in every evaluation, while the other parameters keep their
    // former value when no sub-track supplies one.
    eval.xOrigin = eval.yOrigin = 0.0f;
    eval.evaluatedMask = 0;
    eval.valueFlags = 0;
    // The origin can never be held: it was just reset, so a flagged origin track has to apply
    // again each time.
    const uint64_t F = uint64_t(flags & ~(1u << eT_Origin));
    uint64_t held = eval.heldMask & F;
    eval.heldMask = held;
    for (CSequenceBaseTrack* c = track->m_subTracks; c != nullptr; c = c->m_next) {
        if (!IsParameterKind(c->m_type) || !c->enabled()) continue;
        const int32_t n = c->m_builtinName;
        // The number is range-checked only further down, so the mask keeps the shift below 64,
        // where it is defined.
        const uint64_t bit = uint64_t(1) << (uint32_t(n) & 63);
        const bool flagged = c->m_isCreationTrack;
        // A flagged track applies once and is then held. With a flagged position track (bit 14),
        // the first evaluation sets x, y and the bit; the next one finds the bit and skips the
        // track, leaving x and y as they stand. If an earlier sub-track already gave the value,
        // the bit is not set.
        if (flagged) {
            if (held & bit) continue;
            if (!(eval.evaluatedMask & bit)) held |= bit;
        } else {
            // An unflagged track applies every time and releases the hold on its parameter.
            held &= ~bit;
        }
        // These numbers have no value to store. The test stands after the bookkeeping above, so
        // their bits can still change in held.
        if (n < eT_Gain || n > eT_AudioEffect_Last || n == 11 || n == eT_Mask || n == eT_Subject || n == 19) continue;
        if (n >= eT_AudioEffect_Bus) {
            // Bus and effect parameters go straight to the audio objects, not to eval.
            Sequence_PushAudioEffectParams(c, head, length, flagged, eval.evaluatedMask);
            continue;
        }
        // A flagged track yields to a value given earlier in the list, whereas a later unflagged
        // track overwrites it.
        if (flagged && (eval.evaluatedMask & bit)) continue;
        // Each parameter takes the kind of value it holds: numbers from real tracks,
        // colour words from colour tracks; other pairings are skipped rather than
        // stored as the wrong kind of bits.
        float *a, *b, *cc;
        uint32_t* word;
        float* alpha;
        if (FloatTargets(eval, n, a, b, cc)) {
            if (c->m_type != eSTT_Real) continue;
            Read(c, 0, head, length, a);
            if (b != nullptr) Read(c, 1, head, length, b);
            if (cc != nullptr) Read(c, 2, head, length, cc);
            eval.evaluatedMask |= bit;
            if (n == eT_ImageSpeed) {
                eval.valueFlags |= eTEF_ImageSpeedSet;
                // Stays -1 unless the track has a keyframe at the playhead.
                eval.animDistance = -1.0f;
                if (track->m_type == eSTT_Graphic || track->m_type == eSTT_Instance) {
                    // These are the keyframes of the evaluated track itself, not of the speed
                    // sub-track. The distance runs from the start of the keyframe under the
                    // playhead to the playhead.
                    IKeyframeStore* store = track->getKeyframes();
                    const int index = store != nullptr ? store->GetKeyframeIndexAtFrame(head, length) : -1;
                    if (index >= 0)
                        static_cast<CSequenceParameterTrack*>(c)->calculateAnimDistance(
                            0, store->GetKeyframeBase(index)->m_key, head, 0.0f, &eval.animDistance);
                }
            } else if (n == eT_ImageIndex) {
                eval.valueFlags |= eTEF_ImageIndexSet;
            }
        } else if (n == eT_BlendAdd || n == eT_BlendMultiply) {
            if (c->m_type != eSTT_Color) continue;
            // Starts from the colour that changes nothing, black for adding and white for
            // multiplying, so a failed read that leaves it untouched has no visible effect.
            uint32_t value = n == eT_BlendAdd ? 0u : 0xFFFFFFFFu;
            Read(c, 0, head, length, &value);
            Unpack(value, n == eT_BlendAdd ? eval.colourAdd : eval.colourMultiply);
            eval.evaluatedMask |= bit;
        } else if (ColourTargets(eval, n, word, alpha)) {
            if (c->m_type != eSTT_Color) continue;
            // The word is written in place, then its top byte becomes the alpha: 0x80FFFFFF gives
            // 128 / 255, about 0.502.
            Read(c, 0, head, length, word);
            *alpha = float((*word >> 24) & 0xFF) / 255.0f;
            eval.evaluatedMask |= bit;
        }
    }
    // Carried to the next evaluation, limited to the parameters the caller allows to be held.
    eval.heldMask = held & F;
}

void MultiplyTrackMatrix(qfMatrix& m, float x, float y, float xScale, float yScale, float rotation, float xOrigin,
                         float yOrigin)
{
    qfMatrix A = qfMatrix::Identity();
    // With a zero origin the translation would be the identity, so it is left out.
    if (xOrigin != 0.0f || yOrigin != 0.0f) {
        A.m[12] = -xOrigin;
        A.m[13] = -yOrigin;
    }
    qfMatrix part = qfMatrix::Identity();
    part.m[0] = xScale;
    part.m[5] = yScale;
    A = qfMatrix::Multiply(A, part);
    qfMatrix::SetZRotation(part, rotation * 3.14159265358979f / 180.0f);
    A = qfMatrix::Multiply(A, part);
    // part still holds the rotation and must be reset, or that rotation would be multiplied in a
    // second time along with the position.
    part = qfMatrix::Identity();
    part.m[12] = x;
    part.m[13] = y;
    A = qfMatrix::Multiply(A, part);
    // m is input as well as output, so the caller has to start it from a valid matrix.
    m = qfMatrix::Multiply(m, A);
}

void DecomposeTrackMatrix(const qfMatrix& m, float rotation, float& angle, float& xScale, float& yScale)
{
    // Converts radians to degrees with the sign turned: m[0] = 0 and m[1] = 1 give about -90.
    angle = std::atan2(m.m[1], m.m[0]) * -57.2957764f;
    // Both scales are lengths and so never negative; any mirroring has to be recovered from the
    // determinant below.
    xScale = std::sqrt(m.m[0] * m.m[0] + m.m[1] * m.m[1]);
    yScale = std::sqrt(m.m[4] * m.m[4] + m.m[5] * m.m[5]);
    // A negative determinant means that one axis is mirrored, but not which. With rotation 0,
    // diagonal 2 and -1 gives angle 0, which matches, so yScale becomes -1. Diagonal -2 and 1
    // gives about -180, which does not match, so the angle becomes about -360 and xScale -2. Two
    // mirrored axes leave the determinant positive and come out as a half turn.
    if (m.m[0] * m.m[5] - m.m[1] * m.m[4] < 0.0f) {
        if (std::fabs(angle - rotation) <= 0.0001f) {
            yScale = -yScale;
        } else {
            angle -= 180.0f;
            xScale = -xScale;
        }
    }
}
