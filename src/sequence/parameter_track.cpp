// Parameter tracks (real, colour, audio effect): each channel sampled once into a
// row of (frame, value) points from plain and curve keys, then read by steps or
// linearly; the integral of a channel; and the frame a sprite-frames track shows.
// The audio-effect track's own read and its effect are in sequence_audio.cpp.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence.h"

namespace {

// Curve points of a colour track are scaled by this while the row is built, because plain colour
// keys are stored in the same row as 0 to 1. A curve value of 255 becomes 1.0.
constexpr float kColourScale = 1.0f / 255.0f;     // the float 0x3B808081

}  // namespace

// ---------------------------------------------------------------- rows

CSequenceParameterTrack::CSequenceParameterTrack() = default;

CSequenceParameterTrack::~CSequenceParameterTrack() { FreeCache(); }

void CSequenceParameterTrack::FreeCache()
{
    // The rows are released before the array that holds their addresses. The resets below let a
    // later EnsureRow start again from an empty cache.
    for (int32_t i = 0; i < m_numCachedRows; ++i) MemoryManager::Free(m_cachedPoints[i]);
    MemoryManager::Free(m_cachedPoints);
    MemoryManager::Free(m_cachedPointCounts);
    MemoryManager::Free(m_cachedPointCapacities);
    m_cachedPoints = nullptr;
    m_cachedPointCounts = m_cachedPointCapacities = nullptr;
    m_numCachedRows = 0;
}

// Grows the three parallel arrays together, so one index is good for all of them. A new row gets
// count -1, meaning room only, which RefreshRows tells apart from 0, a row that was built and came
// out empty. Asking for channel 3 of an empty cache makes rows 0 to 3, all at -1.
void CSequenceParameterTrack::EnsureRow(int channel)
{
    if (channel < m_numCachedRows) return;
    const int32_t rows = channel + 1;
    m_cachedPoints = static_cast<CCachedPoint**>(
        MemoryManager::ReAlloc(m_cachedPoints, sizeof(CCachedPoint*) * size_t(rows), __FILE__, __LINE__, false));
    m_cachedPointCounts = static_cast<int32_t*>(
        MemoryManager::ReAlloc(m_cachedPointCounts, sizeof(int32_t) * size_t(rows), __FILE__, __LINE__, false));
    m_cachedPointCapacities = static_cast<int32_t*>(
        MemoryManager::ReAlloc(m_cachedPointCapacities, sizeof(int32_t) * size_t(rows), __FILE__, __LINE__, false));
    for (int32_t i = m_numCachedRows; i < rows; ++i) {
        m_cachedPoints[i] = nullptr;
        m_cachedPointCounts[i] = -1;
        m_cachedPointCapacities[i] = 0;
    }
    m_numCachedRows = rows;
}

CCachedPoint* CSequenceParameterTrack::AllocNewCachedPoint(int channel)
{
    // This has to come before the two references below are taken: it can move the arrays they
    // point into.
    EnsureRow(channel);
    int32_t& count = m_cachedPointCounts[channel];
    if (count < 0) count = 0;
    int32_t& capacity = m_cachedPointCapacities[channel];
    if (count >= capacity) {
        // Capacity goes 1, 2, 4, 8 and so on. The row may move here, so a returned point is good
        // only until the next point is added to the same row.
        capacity = capacity == 0 ? 1 : capacity * 2;
        m_cachedPoints[channel] = static_cast<CCachedPoint*>(MemoryManager::ReAlloc(
            m_cachedPoints[channel], sizeof(CCachedPoint) * size_t(capacity), __FILE__, __LINE__, false));
    }
    CCachedPoint* p = &m_cachedPoints[channel][count++];
    p->x = 0.0f;
    p->value = 0.0f;
    return p;
}

static void AppendTrackKey(CSequenceParameterTrack* t, int row, float x, float value)
{
    CCachedPoint* p = t->AllocNewCachedPoint(row);
    p->x = x;
    p->value = value;
}

bool CSequenceParameterTrack::AreKeyframesDirty(int since)
{
    IKeyframeStore* store = getKeyframeStore();
    return store != nullptr && store->IsDirty(since);
}

int CSequenceParameterTrack::GetKeyframeChangeIndex()
{
    IKeyframeStore* store = getKeyframeStore();
    return store != nullptr ? store->m_changeIndex : -1;
}

void CAnimCurve::Evaluate(CSequenceParameterTrack* track, int curveChannel, int row, float start, float length,
                          float scale)
{
    if (curveChannel < 0 || curveChannel >= m_numChannels || m_channels[curveChannel] == nullptr) return;
    int32_t n = 0;
    const CCachedPoint* points = m_channels[curveChannel]->GetCachedPoints(n);
    // A point's x is a fraction of the span: with start 10 and length 20, x 0.5 lands on frame 20.
    for (int32_t i = 0; i < n; ++i) AppendTrackKey(track, row, std::fma(points[i].x, length, start), points[i].value * scale);
}

void CSequenceParameterTrack::UpdateCachedPoints(int c, float length)
{
    EnsureRow(c);
    const bool colour = m_type == eSTT_Color;
    const float end = length + 1.0f;
    // The row is refilled from the start in its old block. Points are appended in keyframe order,
    // and the binary search in getCachedChannelVal needs them with rising frames.
    m_cachedPointCounts[c] = 0;
    IKeyframeStore* store = getKeyframes();
    const int32_t n = store != nullptr ? store->getKeyframeCount() : 0;
    for (int32_t i = 0; i < n; ++i) {
        const CKeyframeBase* K = store->GetKeyframeBase(i);
        const CKeyframeBase* next = i + 1 < n ? store->GetKeyframeBase(i + 1) : nullptr;
        bool substituted = false;
        auto* key = static_cast<CCurveTrackKey*>(K->KeyForChannel(c, &substituted));
        if (key == nullptr) continue;
        const bool curved = key->m_curveId != -1 || key->m_curve != nullptr;
        if (curved) {
            // Frames the curve is stretched over. A stretched keyframe runs to the next key, or to
            // one frame past the sequence if it is the last: key 10 with the next at 25 gives 15,
            // and key 50 in a length of 60 gives 61 - 50 = 11.
            int32_t span = int32_t(K->m_length);
            if (K->m_stretch) {
                if (next == nullptr) {
                    if (end <= 0.0f) continue;
                    span = int32_t(end - K->m_key);
                } else if (next->m_key > K->m_key) {
                    span = int32_t(next->m_key - K->m_key);
                }
            }
            CAnimCurve* curve = key->m_embeddedCurve != 0 ? key->m_curve : g_AnimCurveManager.GetCurveFromID(key->m_curveId);
            if (curve == nullptr) {
                dbg_csol->Output("Could not find anim curve.\n");
                continue;
            }
            if (curve->m_numChannels == 0) continue;
            // A curve with fewer channels than the track lends its last one to the rest: channel 3
            // of the track reads channel 0 of a one-channel curve.
            const int channel = curve->m_numChannels > c ? c : curve->m_numChannels - 1;
            curve->Evaluate(this, channel, c, K->m_key, float(span), colour ? kColourScale : 1.0f);
            continue;
        }
        float v;
        if (colour) {
            const uint32_t word = static_cast<CColorTrackKey*>(key)->m_colour;
            // Channel 0 is the top byte, and channels 1, 2 and 3 are the low three bytes from the
            // bottom up. For the word 0x80FF0000 channel 0 gives 128 / 255 and channel 3 gives
            // 1.0. The colour getValue packs in the same order, so the two must change together.
            const int shift = c == 0 ? 24 : c == 1 ? 0 : c == 2 ? 8 : c == 3 ? 16 : -1;
            v = shift < 0 ? 0.0f : float((word >> shift) & 0xFF) / 255.0f;
        } else {
            // A colour word holds all four channels, so a substituted key still serves there. A
            // real or audio-effect key has one value, and a substituted one adds no point to this
            // row.
            if (substituted) continue;
            v = m_type == eSTT_AudioEffect ? static_cast<CAudioEffectTrackKey*>(key)->m_value
                                           : static_cast<CRealTrackKey*>(key)->m_value;
        }
        AppendTrackKey(this, c, K->m_key, v);
        // A held value gets a second point at its end. For colours that point sits one frame
        // before the next key, so keys at 0 and 10 give points at 0 and 9. For the other types it
        // sits on the next key's own frame, giving two points at frame 10.
        const float shorten = colour ? 1.0f : 0.0f;
        if (K->m_stretch) {
            if (next == nullptr) {
                if (end - K->m_key > 1.0f) AppendTrackKey(this, c, end, v);
            } else if (next->m_key > K->m_key + 1.0f) {
                AppendTrackKey(this, c, next->m_key - shorten, v);
            }
        } else if (K->m_length > 1.0f) {
            AppendTrackKey(this, c, K->m_key + K->m_length - shorten, v);
        }
    }
}

// ---------------------------------------------------------------- reads

int32_t CSequenceParameterTrack::RefreshRows(int c, float length)
{
    bool rebuild = true;
    if (c < m_numCachedRows && m_cachedPointCounts[c] != 0) {
        rebuild = false;
        // The keyframes are asked once for each value of the global change counter; further reads
        // at the same value go straight to the cached row.
        if (m_lastDirtyCheck < g_CurrSeqObjChangeIndex) {
            rebuild = AreKeyframesDirty(m_changeIndex);
            m_lastDirtyCheck = g_CurrSeqObjChangeIndex;
        }
    }
    if (rebuild) {
        const int32_t rows = std::max(m_numCachedRows, c + 1);
        // All built rows are redone together, because they share one change index and one check
        // stamp: refreshing just row c would hide the change from the others. Rows missing up to c
        // are built as well.
        for (int32_t i = 0; i < rows; ++i)
            if (i >= m_numCachedRows || m_cachedPointCounts[i] != -1) UpdateCachedPoints(i, length);
        m_changeIndex = std::max(m_changeIndex, GetKeyframeChangeIndex());
    }
    // A row made only as room has never been built: it has no value to give.
    return m_cachedPointCounts[c];
}

bool CSequenceParameterTrack::getCachedChannelVal(int c, float head, float length, float* out)
{
    if (out == nullptr || c < 0) return false;
    const int32_t n = RefreshRows(c, length);
    if (n <= 0) return false;
    const CCachedPoint* p = m_cachedPoints[c];
    float value;
    if (head < p[0].x) {
        value = p[0].value;
    } else if (head > p[n - 1].x) {
        value = p[n - 1].value;
    } else {
        // Finds the last point whose frame is not past head. With points at 0, 10, 10 and 20 and
        // head 10 it stops on the second 10, so a new key wins over the held end of the one
        // before.
        int32_t lo = 0, hi = n, mid = n / 2;
        while (mid != lo) {
            if (p[mid].x > head) hi = mid;
            else lo = mid;
            mid = (lo + hi) / 2;
        }
        if (lo == n - 1 || m_interpolation == 0) {
            value = p[lo].value;
        } else {
            const CCachedPoint a = p[lo], b = p[lo + 1];
            // The test keeps two points on one frame from dividing by zero. Head 12.5 between
            // frames 10 and 20 gives t 0.25, so values 4 and 8 read as 5.
            const float t = b.x - a.x > 0.0f ? (head - a.x) / (b.x - a.x) : 0.0f;
            value = std::fma(b.value, t, (1.0f - t) * a.value);
        }
    }
    *out = value;
    return true;
}

bool CSequenceParameterTrack::Readable()
{
    IKeyframeStore* store = getKeyframeStore();
    return enabled() && store != nullptr && store->getKeyframeCount() > 0;
}

bool CSequenceParameterTrack::getValue(int channel, float head, float length, void* out)
{
    if (!Readable()) return false;
    return getCachedChannelVal(channel, head, length, static_cast<float*>(out));
}

bool CSequenceColorTrack::getValue(int, float head, float length, void* out)
{
    if (!Readable()) return false;
    float v[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // All four channels must have a value; if one has none the call fails and out is left
    // untouched.
    for (int c = 0; c < 4; ++c)
        if (!getCachedChannelVal(c, head, length, &v[c])) return false;
    auto byte = [](float x) -> uint32_t {
        // The result is cut, not rounded, and limited to 255: 0.5 gives 127 and 2.0 gives 255. The
        // upper bound is tested first because converting a float too large for the integer type is
        // undefined.
        const float scaled = x * 255.0f;
        // Negative values and NaN give 0: the conversion is to an unsigned integer.
        const uint32_t b = scaled >= 1.0f ? (scaled >= 4294967296.0f ? 0xFFFFFFFFu : uint32_t(scaled)) : 0u;
        return std::min(b, 255u);
    };
    *static_cast<uint32_t*>(out) = byte(v[1]) | byte(v[2]) << 8 | byte(v[3]) << 16 | byte(v[0]) << 24;
    return true;
}

bool CSequenceParameterTrack::evaluate(int channel, float head, float length, void* out)
{
    CSequenceBaseTrack* last = getLastLinkedTrack();
    // A link can lead to a track of another type, so the type is checked before the cast. The
    // values come from the track at the end of the chain.
    if (last->m_type != eSTT_Real && last->m_type != eSTT_Color && last->m_type != eSTT_AudioEffect) return false;
    return static_cast<CSequenceParameterTrack*>(last)->getValue(channel, head, length, out);
}

bool CSequenceParameterTrack::calculateAnimDistance(int c, float a, float b, float, float* out)
{
    IKeyframeStore* store = getKeyframeStore();
    if (out == nullptr || !enabled() || store == nullptr || store->getKeyframeCount() == 0) return false;
    // Works on the row as it is cached and does not build it: until the channel has been read
    // once, the call returns false.
    if (c < 0 || c >= m_numCachedRows || m_cachedPointCounts[c] <= 0) return false;
    const int32_t n = m_cachedPointCounts[c];
    const CCachedPoint* p = m_cachedPoints[c];
    if (b - a <= 0.0f) {
        *out = 0.0f;
        return true;
    }
    if (n == 1) {
        *out = std::max((b - a) * p[0].value, 0.0f);
        return true;
    }
    float acc = 0.0f;
    // Before the first point its value is held, as in a read.
    const float lead = std::min(p[0].x, b) - a;
    if (lead > 0.0f) acc = lead * p[0].value;
    bool ran = true;
    for (int32_t k = 1; k < n; ++k) {
        const CCachedPoint prev = p[k - 1], cur = p[k];
        if (prev.x >= b) {
            ran = false;
            break;
        }
        if (cur.x <= a) continue;
        const float w = std::min(cur.x, b) - prev.x;
        // A segment of no width, from two points on one frame, is left out; the slope below would
        // divide by zero.
        if (w <= 0.0f) continue;
        const float s = a - prev.x;
        if (m_interpolation == 1) {
            const float slope = (cur.value - prev.value) / (cur.x - prev.x);
            // Area of a trapezium: start value times width, plus half the slope times the width
            // squared. For points (0, 2) and (10, 4) from 5 to 10, the slope is 0.2, the start
            // value 3 and the width 5, giving 15 + 2.5 = 17.5.
            const float w2 = w - std::max(s, 0.0f);
            const float u = s > 0.0f ? slope * s + prev.value : prev.value;
            acc += u * w2 + w2 * (w2 * (slope * 0.5f));
        } else {
            acc += (w - std::max(s, 0.0f)) * prev.value;
        }
    }
    if (ran && b - p[n - 1].x > 0.0f) acc += (b - p[n - 1].x) * p[n - 1].value;
    *out = std::max(acc, 0.0f);
    return true;
}

// ---------------------------------------------------------------- sprite frames

float CSequenceSpriteFramesTrack::getValue(float head)
{
    // Gives an image index with a fraction, or -1 when no keyframe covers head or no key is found.
    // NaN is passed as the sequence length because it equals nothing, which turns off the
    // inclusive-end case of the lookup.
    IKeyframeStore* store = getKeyframes();
    const int32_t n = store != nullptr ? store->getKeyframeCount() : 0;
    if (n == 0) return -1.0f;
    // The frame lookup without the inclusive end of the sequence's last frame.
    const int index = store->GetKeyframeIndexAtFrame(head, NAN);
    if (index < 0) return -1.0f;
    auto* s = static_cast<CKeyFrameStore<CSpriteFramesTrackKey*>*>(store);
    const Keyframe<CSpriteFramesTrackKey*>* K = s->Get(index);
    const Keyframe<CSpriteFramesTrackKey*>* next = s->Get(index + 1);
    const CSpriteFramesTrackKey* k0 = K->FirstKey();
    const CSpriteFramesTrackKey* k1 = next != nullptr ? next->FirstKey() : nullptr;
    if (k0 == nullptr) return k1 != nullptr ? float(k1->m_imageIndex) : -1.0f;
    const float f0 = float(k0->m_imageIndex);
    // Moves evenly from this key's image to the next one's: image 2 at frame 10 and image 6 at
    // frame 20 give 4 at frame 15.
    if (k1 != nullptr) return f0 + (head - K->m_key) / (next->m_key - K->m_key) * (float(k1->m_imageIndex) - f0);
    // With no next key the result climbs by one image over the keyframe's length: key 30 with
    // length 5 adds 0.4 at frame 32. A length of 0 counts as one frame, which avoids dividing by
    // zero.
    const float e = K->m_length != 0.0f ? K->m_key + K->m_length : K->m_key + 1.0f;
    return f0 + (head - K->m_key) / (e - K->m_key);
}
