// Animation curves (anim_curve.h): the three samplers, evaluation along the cached
// polyline, change tracking and the curve registry.
#include "sequence/anim_curve.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/memory_manager.h"
#include "sequence/sequence_properties.h"

// Samples a channel's control points into a polyline of x and value pairs, then answers lookups by
// binary search and linear interpolation along it. Evaluate goes through Refresh, which rebuilds
// the polyline when it is empty or a point has changed, and UpdateCachedPoints picks the sampler
// by curve type. The registry keeps curves in a table whose slot number is the curve's id, and a
// curve leaves the table before its memory goes. With the garbage collector off, a curve deletes
// its channels and a channel its points; with it on, they are left to the collector.
CAnimCurveManager g_AnimCurveManager;

// The Catmull-Rom sampler's scratch pairs: reused across channels, only grows.
static CCachedPoint* g_ScratchPoints = nullptr;
static int32_t g_MaxScratchPoints = 0;
static int32_t g_NumScratchPoints = 0;

// Grows the shared block to at least n pairs. The next channel overwrites the contents, so no
// caller may keep a pointer into it.
static void _AllocScratchPoints(int32_t n)
{
    g_NumScratchPoints = 0;
    if (g_MaxScratchPoints >= n) return;
    g_ScratchPoints = static_cast<CCachedPoint*>(
        MemoryManager::ReAlloc(g_ScratchPoints, sizeof(CCachedPoint) * size_t(n), __FILE__, __LINE__, false));
    g_MaxScratchPoints = n;
}

// The next knot time: t plus the distance between the points raised to alpha. From (0,0) to (3,4)
// with alpha 0.5 the distance is 5, so the time advances by about 2.236.
double CatmullRomTime(double t, float x0, float y0, float x1, float y1, float alpha)
{
    float d = (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
    // Coincident points still advance the time, so that knot differences can serve as divisors.
    if (d == 0.0f) d = 0.0001f;
    return t + std::pow(std::sqrt(double(d)), double(alpha));
}

void JS_CurvePointObjectConstructor(QFObjectBase* obj) { SequenceObject_Setup(obj, eSC_Point); }
void JS_AnimCurveChannelObjectConstructor(QFObjectBase* obj) { SequenceObject_Setup(obj, eSC_Channel); }
void JS_AnimCurveObjectConstructor(QFObjectBase* obj) { SequenceObject_Setup(obj, eSC_Curve); }

// ---------------------------------------------------------------- points

CCurvePoint::CCurvePoint() { m_kind = OBJECT_KIND_ANIMCURVE_POINT; JS_CurvePointObjectConstructor(this); }

// ---------------------------------------------------------------- channels

CAnimCurveChannel::CAnimCurveChannel() { m_kind = OBJECT_KIND_ANIMCURVE_CHANNEL; JS_AnimCurveChannelObjectConstructor(this); }

CAnimCurveChannel::~CAnimCurveChannel()
{
    // With the collector on, the points are its to free, and another object may still refer to
    // them.
    if (!g_fGarbageCollection)
        for (int32_t i = 0; i < m_numPoints; ++i)
            if (!HeldEarlier(m_points, i)) delete m_points[i];   // a point a script stored twice goes once
    MemoryManager::Free(m_name);
    MemoryManager::Free(m_cachedPoints);
    MemoryManager::Free(m_points);
}

void CAnimCurveChannel::SetPointCount(int32_t count)
{
    // Asks for one slot even when count is 0, so the reallocation never has size zero.
    m_points = static_cast<CCurvePoint**>(
        MemoryManager::ReAlloc(m_points, sizeof(CCurvePoint*) * size_t(std::max(count, 1)), __FILE__, __LINE__, false));
    for (int32_t i = m_numPoints; i < count; ++i) m_points[i] = nullptr;
    m_numPoints = count;
}

// index must lie below the count given to SetPointCount; nothing checks it here. The slot's
// previous point is replaced, not deleted.
void CAnimCurveChannel::SetPoint(int32_t index, CCurvePoint* point)
{
    m_points[index] = point;
    if (point != nullptr) DeterminePotentialRoot(this, point);
}

// Capacity doubles from 1 (1, 2, 4, 8). Growing may move the block, so the returned pointer holds
// only until the next call.
CCachedPoint* CAnimCurveChannel::AllocNewCachedPoint()
{
    if (m_numCachedPoints >= m_cachedPointsCapacity) {
        m_cachedPointsCapacity = m_cachedPointsCapacity == 0 ? 1 : m_cachedPointsCapacity * 2;
        m_cachedPoints = static_cast<CCachedPoint*>(MemoryManager::ReAlloc(
            m_cachedPoints, sizeof(CCachedPoint) * size_t(m_cachedPointsCapacity), __FILE__, __LINE__, false));
    }
    CCachedPoint* p = &m_cachedPoints[m_numCachedPoints++];
    // A rebuild reuses the block, so the slot may still hold a pair from the previous polyline.
    p->x = 0.0f;
    p->value = 0.0f;
    return p;
}

static void AppendCurvePoint(CAnimCurveChannel* c, float x, float value)
{
    CCachedPoint* p = c->AllocNewCachedPoint();
    p->x = x;
    p->value = value;
}

// Adds m_iterations samples per segment plus the last point: 3 points with 4 iterations give 9
// pairs. Knot times depend on distances in x and value together, so values are scaled first and
// scaled back when stored.
void CAnimCurveChannel::ComputeCatmullRom(bool, bool clampX, bool normalise)
{
    const int32_t n = m_numPoints;
    if (n <= 1) {
        dbg_csol->Output("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required");
        return;
    }
    _AllocScratchPoints(n + 2);
    float min = 0.0f, scale = 1.0f;
    if (normalise) {
        // The running maximum starts at the smallest positive float, as the runtime
        // always has: an all-negative channel measures its range up to that number.
        float lo = FLT_MAX, hi = FLT_MIN;
        for (int32_t i = 0; i < n; ++i) {
            const float v = m_points[i] != nullptr ? m_points[i]->m_value : 0.0f;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        min = lo;
        // A range below 1 is shifted but not stretched, which also avoids dividing by zero on a
        // flat channel. Values 2 to 10 become 0 to 1, while 0.2 to 0.6 become 0 to 0.4.
        scale = std::max(hi - lo, 1.0f);
    }
    const float inverse = 1.0f / scale;
    CCachedPoint* s = g_ScratchPoints;
    for (int32_t k = 0; k < n; ++k) {
        const CCurvePoint* p = m_points[k];
        // A missing point counts as (0, 0) here, whereas the other two samplers skip it.
        s[k + 1].x = p != nullptr ? p->m_x : 0.0f;
        s[k + 1].value = ((p != nullptr ? p->m_value : 0.0f) - min) * inverse;
    }
    // Each segment needs a neighbour on both sides, so the end points are doubled. Their zero
    // distance is replaced by 0.0001 below, which makes that knot step about 0.1 instead of 0.
    s[0] = s[1];
    s[n + 1] = s[n];
    g_NumScratchPoints = n + 2;

    auto sq = [](const CCachedPoint& a, const CCachedPoint& b) {
        const float dx = b.x - a.x, dy = b.value - a.value;
        const float d = dx * dx + dy * dy;
        return d == 0.0f ? 0.0001f : d;
    };
    for (int32_t i = 0; i + 1 < n; ++i) {
        const CCachedPoint P0 = s[i], P1 = s[i + 1], P2 = s[i + 2], P3 = s[i + 3];
        // The square root of the distance, as CatmullRomTime gives with alpha 0.5, measured from a
        // time of 0 at P0.
        const double t1 = std::sqrt(std::sqrt(double(sq(P0, P1))));
        const double t2 = t1 + std::sqrt(std::sqrt(double(sq(P1, P2))));
        const double t3 = t2 + std::sqrt(std::sqrt(double(sq(P2, P3))));
        if (m_iterations < 1) continue;
        const double step = (t2 - t1) / m_iterations;
        float previousX = P1.x;
        auto mix = [](double wa, const CCachedPoint& a, double wb, const CCachedPoint& b) {
            return CCachedPoint{float(wa * a.x + wb * b.x), float(wa * a.value + wb * b.value)};
        };
        // Stops one step short of t2, because the next segment, or the closing point after the
        // loop, supplies P2.
        for (int32_t j = 0; j < m_iterations; ++j) {
            const double t = t1 + j * step;
            // Three rounds of linear blends reduce four points to one. At t = t1, A1 and A2 are
            // both P1, so B1, B2 and R are too: the curve passes through its control points.
            const CCachedPoint A1 = mix((t1 - t) / t1, P0, t / t1, P1);
            const CCachedPoint A2 = mix((t2 - t) / (t2 - t1), P1, (t - t1) / (t2 - t1), P2);
            const CCachedPoint A3 = mix((t3 - t) / (t3 - t2), P2, (t - t2) / (t3 - t2), P3);
            const CCachedPoint B1 = mix((t2 - t) / t2, A1, t / t2, A2);
            const CCachedPoint B2 = mix((t3 - t) / (t3 - t1), A2, (t - t1) / (t3 - t1), A3);
            const CCachedPoint R = mix((t2 - t) / (t2 - t1), B1, (t - t1) / (t2 - t1), B2);
            float x = R.x;
            if (clampX) {
                // Keeps x from falling behind the previous sample or passing the segment's end.
                // Provided the control points ascend in x, the polyline does too, as the binary
                // search in Evaluate requires.
                x = std::min(std::max(previousX, R.x), P2.x);
                previousX = x;
            }
            AppendCurvePoint(this, x, std::fma(R.value, scale, min));
        }
    }
    // Taken from the control point itself, not the scaled copy, so the curve ends on its exact
    // value.
    const CCurvePoint* last = m_points[n - 1];
    AppendCurvePoint(this, last != nullptr ? last->m_x : 0.0f, last != nullptr ? last->m_value : 0.0f);
}

// Adds 2 * m_iterations samples per segment and then the last point. Values are not normalised, as
// no distances are measured.
void CAnimCurveChannel::ComputeBezier()
{
    const int32_t n = m_numPoints;
    if (n <= 1) {
        dbg_csol->Output("Cannot evaluate bezier animation curve, a minimum of 2 points is required");
        return;
    }
    if (m_iterations >= 1) {
        const int32_t m = 2 * m_iterations;
        const float step = 1.0f / float(m);
        for (int32_t i = 0; i + 1 < n; ++i) {
            const CCurvePoint* P = m_points[i];
            const CCurvePoint* Q = m_points[i + 1];
            // A pair with a missing end adds no samples; Evaluate then draws a straight line
            // between whatever pairs lie on either side.
            if (P == nullptr || Q == nullptr) continue;
            // The handles are stored as offsets from their own point: the outgoing one of P and
            // the incoming one of Q.
            const float c1x = P->m_x + P->m_outX, c1y = P->m_value + P->m_outValue;
            const float c2x = Q->m_x + Q->m_inX, c2y = Q->m_value + Q->m_inValue;
            for (int32_t j = 0; j < m; ++j) {
                const float t = step * float(j);
                const float u = 1.0f - t;
                // The weights sum to 1: at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
                const float b0 = u * u * u, b1 = 3.0f * u * u * t, b2 = 3.0f * u * t * t, b3 = t * t * t;
                AppendCurvePoint(this, b0 * P->m_x + b1 * c1x + b2 * c2x + b3 * Q->m_x,
                       b0 * P->m_value + b1 * c1y + b2 * c2y + b3 * Q->m_value);
            }
        }
    }
    const CCurvePoint* last = m_points[n - 1];
    AppendCurvePoint(this, last != nullptr ? last->m_x : 0.0f, last != nullptr ? last->m_value : 0.0f);
}

void CAnimCurveChannel::UpdateCachedPoints(bool extend, bool clampX, bool normalise)
{
    // Only the count is reset; the block is kept for the new samples.
    m_numCachedPoints = 0;
    if (m_type == eAnimCurveType_CatmullRom) {
        ComputeCatmullRom(extend, clampX, normalise);
    } else if (m_type == eAnimCurveType_Bezier) {
        ComputeBezier();
    } else {
        for (int32_t i = 0; i < m_numPoints; ++i)
            if (m_points[i] != nullptr) AppendCurvePoint(this, m_points[i]->m_x, m_points[i]->m_value);
    }
    // Takes over the newest change index among the points, so later IsDirty checks are measured
    // against the state just sampled.
    for (int32_t i = 0; i < m_numPoints; ++i)
        if (m_points[i] != nullptr && m_points[i]->m_changeIndex > m_changeIndex) m_changeIndex = m_points[i]->m_changeIndex;
}

// Answers as Refresh would decide, but rebuilds nothing and leaves m_lastDirtyCheck alone.
bool CAnimCurveChannel::NeedsRegen()
{
    if (m_numCachedPoints == 0) return true;
    if (m_lastDirtyCheck >= GetCurrSeqObjChangeIndex()) return false;
    for (int32_t i = 0; i < m_numPoints; ++i)
        if (m_points[i] != nullptr && m_points[i]->IsDirty(m_changeIndex)) return true;
    return false;
}

// Scans the points at most once per value of the current change index: with m_lastDirtyCheck at 7,
// calls return at once until the index reaches 8. An empty polyline is rebuilt before that test,
// since it may never have been sampled.
void CAnimCurveChannel::Refresh()
{
    if (m_numCachedPoints == 0) {
        UpdateCachedPoints(false, true, true);
        return;
    }
    if (m_lastDirtyCheck >= GetCurrSeqObjChangeIndex()) return;
    m_lastDirtyCheck = GetCurrSeqObjChangeIndex();
    for (int32_t i = 0; i < m_numPoints; ++i)
        if (m_points[i] != nullptr && m_points[i]->IsDirty(m_changeIndex)) {
            UpdateCachedPoints(false, true, true);
            return;
        }
}

// The array stays the channel's own, and the next rebuild may move or overwrite it.
const CCachedPoint* CAnimCurveChannel::GetCachedPoints(int32_t& count)
{
    Refresh();
    count = m_numCachedPoints;
    return m_cachedPoints;
}

float CAnimCurveChannel::Evaluate(float x)
{
    Refresh();
    const int32_t count = m_numCachedPoints;
    // Fewer than two cached points leave nothing to interpolate: the one point's
    // value holds everywhere, and no point at all gives 0.
    if (count == 0) return 0.0f;
    if (count == 1) return m_cachedPoints[0].value;
    x = std::clamp(x, 0.0f, 1.0f);
    int32_t lo = 0, hi = count - 1, mid = hi >> 1;
    // Narrows to the last pair at or before x, keeping lo below hi so that lo + 1 is a valid
    // index. With x at 0, 0.25, 0.5, 0.75 and 1, looking up 0.6 moves lo to 2, then hi to 3, and
    // stops: the result lies 0.4 of the way from pair 2 to pair 3.
    while (mid != lo) {
        if (m_cachedPoints[mid].x > x) hi = mid;
        else lo = mid;
        mid = (lo + hi) >> 1;
    }
    const CCachedPoint a = m_cachedPoints[lo], b = m_cachedPoints[lo + 1];
    // Two pairs at the same x form a vertical step; the earlier value is used, avoiding a division
    // by zero.
    if (b.x == a.x) return a.value;
    return a.value + (b.value - a.value) * ((x - a.x) / (b.x - a.x));
}

// Unlike Refresh, scans without consulting m_lastDirtyCheck. The rebuild also raises m_changeIndex
// to that of the newest point.
void CAnimCurveChannel::UpdateDirtiness()
{
    for (int32_t i = 0; i < m_numPoints; ++i)
        if (m_points[i] != nullptr && m_points[i]->IsDirty(m_changeIndex)) {
            UpdateCachedPoints(false, true, true);
            return;
        }
}

bool CAnimCurveChannel::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    for (int32_t i = 0; i < m_numPoints; ++i)
        if (m_points[i] != nullptr) AddGCRefObj(m_points[i], false, this);
    return true;
}

// ---------------------------------------------------------------- curves

CAnimCurve::CAnimCurve() { m_kind = OBJECT_KIND_ANIMCURVE; JS_AnimCurveObjectConstructor(this); }

CAnimCurve::~CAnimCurve()
{
    // Unregister is true only if the curve was still in the table, so a curve already taken out by
    // Free or FreeCurve is not removed twice.
    if (g_AnimCurveManager.Unregister(this) && g_fGarbageCollection) RemoveGlobalObject(this);
    if (!g_fGarbageCollection)
        for (int32_t i = 0; i < m_numChannels; ++i)
            if (!HeldEarlier(m_channels, i)) delete m_channels[i];   // a channel a script stored twice goes once
    MemoryManager::Free(m_name);
    MemoryManager::Free(m_channels);
}

void CAnimCurve::SetChannelCount(int32_t count)
{
    m_channels = static_cast<CAnimCurveChannel**>(MemoryManager::ReAlloc(
        m_channels, sizeof(CAnimCurveChannel*) * size_t(std::max(count, 1)), __FILE__, __LINE__, false));
    for (int32_t i = m_numChannels; i < count; ++i) m_channels[i] = nullptr;
    m_numChannels = count;
}

void CAnimCurve::SetChannel(int32_t index, CAnimCurveChannel* channel)
{
    m_channels[index] = channel;
    if (channel != nullptr) DeterminePotentialRoot(this, channel);
}

void CAnimCurve::UpdateDirtiness()
{
    // Read once before the loop, so each channel is compared with the same index even if
    // m_changeIndex moves meanwhile.
    const int32_t since = m_changeIndex;
    for (int32_t i = 0; i < m_numChannels; ++i) RaiseFrom(m_channels[i], since);
}

bool CAnimCurve::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    for (int32_t i = 0; i < m_numChannels; ++i)
        if (m_channels[i] != nullptr) AddGCRefObj(m_channels[i], false, this);
    return true;
}

void CAnimCurve::Free(bool keepMap)
{
    if (g_AnimCurveManager.Unregister(this)) RemoveGlobalObject(this);
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CAnimCurve::PreFree()
{
    if (g_AnimCurveManager.Unregister(this)) RemoveGlobalObject(this);
    QFObjectBase::PreFree();
}

// ---------------------------------------------------------------- registry

void CAnimCurveManager::Reset(int32_t n)
{
    // Starting afresh would free (collector off) or drop (collector on) the curves that
    // the tracks of a "SEQN" chunk read first registered, while the tracks still hold
    // them: only the curves of an earlier chunk go.
    std::vector<CAnimCurve*> kept;
    // Takes the curves to keep out of the table, so that Clean passes over them and releases the
    // rest.
    for (int32_t i = 0; i < m_maxCurves; ++i) {
        CAnimCurve* c = m_curves[i];
        if (c == nullptr || c->m_createdInIDE) continue;
        kept.push_back(c);
        m_curves[i] = nullptr;
    }
    Clean();
    if (n < 0) n = 0;
    const int32_t total = n + int32_t(kept.size());
    m_curves = static_cast<CAnimCurve**>(
        MemoryManager::Alloc(sizeof(CAnimCurve*) * size_t(std::max(total, 1)), __FILE__, __LINE__, true));
    // The first n slots stay empty and the kept curves follow. With n = 3 and two kept, slots 3
    // and 4 hold them and their ids change to match.
    for (int32_t i = 0; i < total; ++i) m_curves[i] = i < n ? nullptr : kept[size_t(i - n)];
    for (int32_t i = n; i < total; ++i) m_curves[i]->m_id = i;
    m_numCurves = m_maxCurves = total;
}

CAnimCurve* CAnimCurveManager::GetNewCurve()
{
    auto* curve = new CAnimCurve();
    // Growing before the search ensures an empty slot. The lowest one is taken, so ids of released
    // curves are used again.
    if (m_numCurves >= m_maxCurves) {
        const int32_t grown = m_maxCurves == 0 ? 1 : m_maxCurves * 2;
        m_curves = static_cast<CAnimCurve**>(
            MemoryManager::ReAlloc(m_curves, sizeof(CAnimCurve*) * size_t(grown), __FILE__, __LINE__, false));
        for (int32_t i = m_maxCurves; i < grown; ++i) m_curves[i] = nullptr;
        m_maxCurves = grown;
    }
    for (int32_t i = 0; i < m_maxCurves; ++i) {
        if (m_curves[i] != nullptr) continue;
        m_curves[i] = curve;
        curve->m_id = i;
        ++m_numCurves;
        if (g_fGarbageCollection) AddGlobalObject(curve);
        return curve;
    }
    delete curve;
    return nullptr;
}

// Leaves a hole instead of closing the gap, so the other curves keep their ids. A second call for
// the same curve returns false, which callers use to release it just once.
bool CAnimCurveManager::Unregister(CAnimCurve* curve)
{
    if (curve == nullptr) return false;
    for (int32_t i = 0; i < m_maxCurves; ++i) {
        if (m_curves[i] != curve) continue;
        m_curves[i] = nullptr;
        --m_numCurves;
        curve->m_id = -1;
        return true;
    }
    return false;
}

void CAnimCurveManager::FreeCurve(CAnimCurve* curve)
{
    if (!Unregister(curve)) return;
    // With the collector on, the curve only stops being a global object, and remaining references
    // can keep it alive.
    if (g_fGarbageCollection) RemoveGlobalObject(curve);
    else delete curve;
}

CAnimCurve* CAnimCurveManager::GetCurveFromID(int32_t id) const
{
    return id >= 0 && id < m_maxCurves ? m_curves[id] : nullptr;
}

// When names repeat, the curve with the lowest id wins; unnamed curves are passed over.
CAnimCurve* CAnimCurveManager::GetCurveFromName(const char* name) const
{
    if (name == nullptr) return nullptr;
    for (int32_t i = 0; i < m_maxCurves; ++i)
        if (m_curves[i] != nullptr && m_curves[i]->m_name != nullptr && std::strcmp(m_curves[i]->m_name, name) == 0)
            return m_curves[i];
    return nullptr;
}

// Compares addresses without reading through the pointer, so it can be asked about a curve that is
// already deleted. Null is excluded because empty slots would match it.
bool CAnimCurveManager::IsLiveCurve(const CAnimCurve* curve) const
{
    for (int32_t i = 0; i < m_maxCurves; ++i)
        if (m_curves[i] == curve && curve != nullptr) return true;
    return false;
}

void CAnimCurveManager::Clean()
{
    for (int32_t i = 0; i < m_maxCurves; ++i) {
        CAnimCurve* c = m_curves[i];
        if (c == nullptr) continue;
        // Cleared before the delete, because the destructor searches the table through Unregister.
        // For the same reason the table itself is freed only after the loop.
        m_curves[i] = nullptr;
        c->m_id = -1;
        if (g_fGarbageCollection) RemoveGlobalObject(c);
        else delete c;
    }
    MemoryManager::Free(m_curves);
    m_curves = nullptr;
    m_numCurves = m_maxCurves = 0;
}
