// The sequence object model (sequence.h): change tracking, keys, keyframe stores and
// their searches, tracks with tags, links and lists, and the sequence.
#include "sequence/sequence.h"

#include <cfloat>
#include <cstring>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_properties.h"

// Clock shared by all sequence objects. m_changeIndex records the clock value of an object's last
// change, and m_lastDirtyCheck the value at which it last looked for changes below it.
int32_t g_CurrSeqObjChangeIndex = 1;
// Next track id. GetTrackID hands out the current value and then adds one, so the first track gets
// 0.
int32_t g_CurrTrackID = 0;

// ---------------------------------------------------------------- base

CSequenceBaseClass::CSequenceBaseClass() : QFObjectBase(0, VALUE_UNSET)
{
    TakeSlot();
    // A new object counts as just changed, so a holder that compares with an older index sees it
    // as dirty. The check stamp gets the same value: there is nothing to look for until the clock
    // moves on.
    m_changeIndex = GetNextSeqObjChangeIndex();
    m_lastDirtyCheck = m_changeIndex;
}

CSequenceBaseClass::~CSequenceBaseClass()
{
    // The collector gives the slot back itself before it frees an object.
    if (m_slot >= 0 && m_slot < g_slotObjects.m_capacity && g_slotObjects.m_slots[m_slot] == this)
        g_slotObjects.freeSlot(m_slot);
    m_slot = -1;
}

bool CSequenceBaseClass::IsDirty(int32_t since)
{
    // UpdateDirtiness lets the objects below raise m_changeIndex, so it has to run before the
    // comparison. The stamp limits that walk to once per clock value, however many holders ask.
    // The comparison is strict: with m_changeIndex 8, since 7 is dirty and since 8 is not.
    if (m_lastDirtyCheck < GetCurrSeqObjChangeIndex()) {
        UpdateDirtiness();
        m_lastDirtyCheck = GetCurrSeqObjChangeIndex();
    }
    return since < m_changeIndex;
}

void CSequenceBaseClass::Free(bool keepMap)
{
    // The variables go first, while the object is still whole. The object deletes itself, so the
    // caller must not touch it after this call.
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CSequenceBaseClass::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

void SequenceObject_Delete(QFObjectBase* obj)
{
    // With the collector on this does nothing: the object is left for the collector to free, since
    // others may still refer to it.
    if (obj != nullptr && !g_fGarbageCollection) delete obj;
}

// The caller owns the copy and gives it back with MemoryManager::Free, as the key and track
// destructors here do. Null text gives null, and so does a failed allocation.
char* Sequence_CopyText(const char* text)
{
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}


// ---------------------------------------------------------------- keys

CTrackKeyBase::CTrackKeyBase() { m_kind = OBJECT_KIND_SEQUENCE_TRACK_KEY; JS_SequenceKeyframeDataConstructor(this); }

void CGraphicTrackKey::SetupObject() { SequenceObject_Setup(this, eSC_GraphicKey); }
void CInstanceTrackKey::SetupObject() { SequenceObject_Setup(this, eSC_InstanceKey); }
void CParticleTrackKey::SetupObject() { SequenceObject_Setup(this, eSC_ParticleKey); }
void CSequenceTrackKey::SetupObject() { SequenceObject_Setup(this, eSC_SequenceKey); }
void CAudioTrackKey::SetupObject() { SequenceObject_Setup(this, eSC_AudioKey); }
void CTextTrackKey::SetupObject() { SequenceObject_Setup(this, eSC_TextKey); }
void CBoolTrackKey::SetupObject() { SequenceObject_Setup(this, eSC_BoolKey); }
void CStringTrackKey::SetupObject() { SequenceObject_Setup(this, eSC_StringKey); }
void CSpriteFramesTrackKey::SetupObject() { SequenceObject_Setup(this, eSC_SpriteFramesKey); }
void CRealTrackKey::SetupObject() { SequenceObject_Setup(this, eSC_RealKey); }
void CColorTrackKey::SetupObject() { SequenceObject_Setup(this, eSC_ColourKey); }
void CAudioEffectTrackKey::SetupObject() { SequenceObject_Setup(this, eSC_AudioEffectKey); }
void CMessageEventKey::SetupObject() { SequenceObject_Setup(this, eSC_MessageKey); }

CTextTrackKey::~CTextTrackKey() { MemoryManager::Free(m_text); }
CStringTrackKey::~CStringTrackKey() { MemoryManager::Free(m_value); }

CMessageEventKey::~CMessageEventKey()
{
    // The key owns each message string as well as the array, so the strings go before the array
    // that lists them.
    for (int32_t i = 0; i < m_numMessages; ++i) MemoryManager::Free(m_messages[i]);
    MemoryManager::Free(m_messages);
}

CMomentEventKey::CMomentEventKey()
{
    // Without the instance variable table there is nowhere to put a variable, so a key made that
    // early has no "event".
    if (Code_Variable_InstanceTableExists()) Add("event", -1.0, 0);
}

CMomentEventKey::~CMomentEventKey() { MemoryManager::Free(m_functionName); }

bool CSequenceTrackKey::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    // The key holds just a number, which the collector cannot follow. Looking the sequence up here
    // keeps it alive for as long as a key names it.
    if (CSequence* s = g_SequenceManager.GetSequenceFromID(m_sequenceId)) AddGCRefObj(s, false, this);
    return true;
}

CAnimCurve* CCurveTrackKey::GetCurve() const
{
    // An embedded curve wins over the id. If the flag is set but there is no curve object, the
    // registry is asked instead.
    if (m_embeddedCurve != 0 && m_curve != nullptr) return m_curve;
    return g_AnimCurveManager.GetCurveFromID(m_curveId);
}

void CCurveTrackKey::SetEmbeddedCurve(CAnimCurve* curve)
{
    // Sets the pointer and tells the collector about the new reference. m_embeddedCurve is left as
    // it is, and GetCurve uses the pointer only while that flag is nonzero.
    m_curve = curve;
    if (curve != nullptr) DeterminePotentialRoot(this, curve);
}

bool CCurveTrackKey::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    // A key can refer to a curve by id and by pointer at once, and both are reported. The id alone
    // would not keep a curve alive.
    if (CAnimCurve* c = g_AnimCurveManager.GetCurveFromID(m_curveId)) AddGCRefObj(c, false, this);
    if (m_curve != nullptr) AddGCRefObj(m_curve, false, this);
    return true;
}

void CurveKey_RaiseFromCurve(CSequenceBaseClass* keyframe, CCurveTrackKey* key, int32_t since)
{
    CAnimCurve* curve = g_AnimCurveManager.GetCurveFromID(key->m_curveId);
    // IsDirty is called before the indexes are compared because it may itself raise the curve's
    // index. The keyframe's index only goes up here. Its store then picks the change up from the
    // keyframe, and a parameter track's cached rows are rebuilt from there.
    if (curve != nullptr && curve->IsDirty(since) && curve->m_changeIndex > keyframe->m_changeIndex)
        keyframe->m_changeIndex = curve->m_changeIndex;
}

// ---------------------------------------------------------------- keyframes and stores

CKeyframeBase::CKeyframeBase() { m_kind = OBJECT_KIND_SEQUENCE_KEYFRAME; JS_SequenceKeyframeObjectConstructor(this); }

void Keyframe_Barrier(QFObjectBase* keyframe, QFObjectBase* key)
{
    if (key != nullptr) DeterminePotentialRoot(keyframe, key);
}

bool Keyframe_MarkKey(QFObjectBase* keyframe, QFObjectBase* key)
{
    if (key != nullptr) AddGCRefObj(key, false, keyframe);
    return true;
}

void RealStore_BarrierToCurve(IKeyframeStore* store, CCurveTrackKey* key)
{
    if (key == nullptr) return;
    if (CAnimCurve* c = g_AnimCurveManager.GetCurveFromID(key->m_curveId)) DeterminePotentialRoot(store, c);
}

IKeyframeStore::IKeyframeStore()
{
    m_kind = OBJECT_KIND_SEQUENCE_KEYFRAME_STORE;
    JS_SequenceKeyframeStoreObjectConstructor(this);
}

IKeyframeStore::~IKeyframeStore()
{
    // With the collector on, keyframes are collected objects and may still be held elsewhere, so
    // they are left alone. With it off the store is what frees them.
    if (!g_fGarbageCollection) {
        for (int32_t i = 0; i < m_numKeyframes; ++i)
            if (!HeldEarlier(m_keyframes, i)) delete m_keyframes[i];   // a keyframe a script stored twice goes once
        // The "keyframes" property object is the store's alone: it goes with it.
        RValue* property = Code_Variable_InstanceTableExists() ? FindValue("keyframes") : nullptr;
        // The kind is checked because the variable may hold some other object by now. It is set to
        // undefined after the free so that later clean-up of the store's variables does not meet a
        // dead pointer.
        if (property != nullptr && property->Kind() == VALUE_OBJECT && property->pObj != nullptr &&
            property->pObj->m_kind == OBJECT_KIND_PROPERTY) {
            QFObjectBase::Free(property->pObj, false);
            SetUndefined(property);
        }
    }
    MemoryManager::Free(m_keyframes);
}

// Gives the place that keeps the keyframes sorted, or -1 when one already sits on exactly that
// frame. With keys 0, 10 and 20, frame 15 gives 2, frame 25 gives 3 and frame 10 gives -1.
int32_t IKeyframeStore::InsertionIndex(float key)
{
    for (int32_t i = 0; i < m_numKeyframes; ++i)
        if (m_keyframes[i]->m_key == key) return -1;
    int32_t at = m_numKeyframes;
    for (int32_t i = 0; i < m_numKeyframes; ++i)
        if (m_keyframes[i]->m_key > key) { at = i; break; }
    return at;
}

// Puts a keyframe at index, from 0 to m_numKeyframes, and moves the later ones up. Neither the
// order nor a duplicate is checked here: the index has to come from a search such as
// InsertionIndex, whose -1 must not be passed on. The searches in this file rely on keyframes
// sorted by frame.
void IKeyframeStore::Place(int32_t index, CKeyframeBase* keyframe)
{
    if (m_numKeyframes >= m_capacity) {
        m_capacity = m_capacity == 0 ? 1 : m_capacity * 2;
        m_keyframes = static_cast<CKeyframeBase**>(
            MemoryManager::ReAlloc(m_keyframes, sizeof(CKeyframeBase*) * size_t(m_capacity), __FILE__, __LINE__, false));
    }
    // Source and target overlap, so this has to be memmove. At the end of the array it moves 0
    // bytes.
    std::memmove(m_keyframes + index + 1, m_keyframes + index, sizeof(CKeyframeBase*) * size_t(m_numKeyframes - index));
    ++m_numKeyframes;
    m_keyframes[index] = keyframe;
    DeterminePotentialRoot(this, keyframe);
}

void IKeyframeStore::UpdateDirtiness()
{
    // Copied before the loop so that all keyframes are measured against the same index, even if
    // m_changeIndex rises on the way.
    const int32_t since = m_changeIndex;
    for (int32_t i = 0; i < m_numKeyframes; ++i) RaiseFrom(m_keyframes[i], since);
}

bool IKeyframeStore::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    for (int32_t i = 0; i < m_numKeyframes; ++i)
        if (m_keyframes[i] != nullptr) AddGCRefObj(m_keyframes[i], false, this);
    return true;
}

bool IKeyframeStore::GetKeyframeIndexRange(float from, float to, int& first, int& last, float direction,
                                           bool inclusive, float endPosition) const
{
    // Finds the keyframes the head touches on its way between two frames. The result is in travel
    // order, so first is the larger index when moving back. With keys 0, 10 and 20, each 10 long,
    // going from 5 to 15 gives 0 and 1, and going from 15 to 5 gives 1 and 0.
    const int32_t n = m_numKeyframes;
    if (n == 0) return false;
    const float lo = from < to ? from : to;
    const float hi = from < to ? to : from;
    const bool forward = direction > 0.0f;
    // Whether a keyframe has begun by the upper frame. Moving forward, a key exactly on that frame
    // is left for the next step, which starts there. At the end of the sequence no such step
    // follows, so an inclusive call takes it at once.
    auto starts = [&](int32_t k) {
        const float key = m_keyframes[k]->m_key;
        if (forward) return (inclusive && hi == endPosition) ? key <= hi : key < hi;
        return key <= hi;
    };
    // Whether a keyframe has not ended before the lower frame. Moving back, one that ends exactly
    // there is left out, except at frame 0 in an inclusive call.
    auto running = [&](int32_t k) {
        const float end = m_keyframes[k]->m_key + m_keyframes[k]->m_length;
        if (forward) return end >= lo;
        return (inclusive && lo == 0.0f) ? end >= lo : end > lo;
    };
    if (!starts(0)) return false;
    if (!m_keyframes[n - 1]->m_stretch && !running(n - 1)) return false;

    // Binary search for the last keyframe whose key is not past the lower frame, or 0 when all of
    // them are past it.
    int32_t L = 0, H = n, M = n / 2;
    while (M != L) {
        if (m_keyframes[M]->m_key > lo) H = M;
        else L = M;
        M = (L + H) / 2;
    }
    int32_t a = L;
    if (!running(a)) ++a;

    // Second search, for the last keyframe that has begun. It can halve the range because, with
    // sorted keys, once one has not begun none after it has.
    L = 0, H = n, M = n / 2;
    while (M != L) {
        if (starts(M)) L = M;
        else H = M;
        M = (L + H) / 2;
    }
    const int32_t b = L;
    // The range fell into a gap. With keyframes of length 2 at 0 and 10, going from 4 to 6 gives a
    // = 1 and b = 0.
    if (b < a) return false;
    if (from > to) {
        first = b;
        last = a;
    } else {
        first = a;
        last = b;
    }
    return true;
}

bool IKeyframeStore::GetKeyframeIndexRanges(int mode, float rate, float length, float from, float to,
                                            float direction, int* first, int* last, bool inclusive,
                                            bool wrapped) const
{
    // A step that passes an end of the sequence covers two stretches, so there is room for two
    // ranges, in travel order. An entry left at -1 means that stretch touched nothing.
    first[0] = first[1] = last[0] = last[1] = -1;
    auto R = [&](float x, float y, int k, float d, bool inc, float end) {
        return GetKeyframeIndexRange(x, y, first[k], last[k], d, inc, end);
    };
    switch (mode) {
    case ePlayback_Once:
        return R(from, to, 0, direction, inclusive, length);
    case ePlayback_Loop: {
        bool r0 = false, r1;
        if (direction > 0.0f) {
            // A step that did not pass the end is one plain range. Otherwise it is split: from 55
            // to 5 in a length of 60 becomes 55 to 60 and then 0 to 5. The wrapped flag covers a
            // head that came round so far that to is not below from.
            if (to >= from && !wrapped) return R(from, to, 0, direction, inclusive, length);
            // A head already on the last frame has had its keyframes from the inclusive end of the
            // step before; taking them again would report them twice.
            if (!(from == length && inclusive)) r0 = R(from, length, 0, direction, inclusive, length);
            r1 = R(0.0f, to, 1, direction, inclusive, length);
        } else {
            if (to <= from && !wrapped) return R(from, to, 0, direction, inclusive, length);
            if (!(from == 0.0f && inclusive)) r0 = R(from, 0.0f, 0, direction, inclusive, length);
            r1 = R(length, to, 1, direction, inclusive, length);
        }
        return r0 || r1;
    }
    case ePlayback_PingPong: {
        // Just under 1 / rate, about 0.0165 for a rate of 60. A smaller advance in the current
        // direction is taken as a sign that the head turned at an end during this step.
        const float t = rate > 0.0f ? 0.99f * (1.0f / rate) : 0.0f;
        bool r0 = false, r1;
        if (direction > 0.0f) {
            if (to >= from && to - from >= t && !wrapped) return R(from, to, 0, direction, false, -1.0f);
            // direction is the one after the turn, so the first stretch runs against it. Now
            // moving forward with from 3 and to 2, the head went 3 to 0 and then 0 to 2.
            if (from > 0.0f || !inclusive) r0 = R(from, 0.0f, 0, -direction, false, -1.0f);
            r1 = R(0.0f, to, 1, direction, inclusive, length);
        } else {
            if (to <= from && from - to >= t && !wrapped) return R(from, to, 0, direction, false, -1.0f);
            if (from < length || !inclusive) r0 = R(from, length, 0, -direction, false, -1.0f);
            r1 = R(length, to, 1, direction, inclusive, length);
        }
        return r0 || r1;
    }
    default:
        return false;
    }
}

int IKeyframeStore::GetKeyframeIndexAtFrame(float frame, float sequenceLength) const
{
    const int32_t n = m_numKeyframes;
    if (n == 0) return -1;
    // A stretched keyframe lasts until the next key, or practically without end when it is the
    // last. Others last for their length, which can leave gaps between them.
    auto end = [&](int32_t k) {
        const CKeyframeBase* f = m_keyframes[k];
        if (!f->m_stretch) return f->m_key + f->m_length;
        return k + 1 < n ? m_keyframes[k + 1]->m_key : f->m_key + FLT_MAX;
    };
    // The end is exclusive, so where two keyframes meet, the frame belongs to the later one.
    auto inside = [&](int32_t k) { return frame >= m_keyframes[k]->m_key && frame < end(k); };
    int32_t L = 0;
    if (n >= 2) {
        int32_t H = n, M = n / 2;
        while (M != L) {
            if (inside(M)) return M;
            if (m_keyframes[M]->m_key > frame) H = M;
            else L = M;
            M = (L + H) / 2;
        }
    }
    if (inside(L)) return L;
    // The frame at the very end lies outside the half-open range of the last keyframe. If that
    // keyframe ends exactly there it still counts: with one from 50 to 60 in a length of 60, frame
    // 60 finds it.
    if (L == n - 1 && frame == sequenceLength && end(L) == sequenceLength) return L;
    return -1;
}

// ---------------------------------------------------------------- tracks

int32_t GetTrackID() { return g_CurrTrackID++; }

CSequenceBaseTrack::CSequenceBaseTrack() : m_trackId(GetTrackID())
{
    m_kind = OBJECT_KIND_SEQUENCE_TRACK;
    // The map holds a plain pointer, which is how links find a track by its id. LeaveRegistries
    // has to take it out before the track is gone.
    g_SequenceManager.m_trackIdMap.Insert(m_trackId, this);
    // During this constructor the call reaches the version of this class, even when a derived
    // track is being made.
    SetupObject();
}

void CSequenceBaseTrack::SetupObject() { JS_SequenceTrackObjectConstructor(this); }

// Takes the track out of the id map and its curves out of the curve registry. It may run more than
// once for one track, from PreFree or Free and again from the destructor: the later runs find
// nothing left to remove.
void CSequenceBaseTrack::LeaveRegistries()
{
    for (int32_t i = 0; i < m_numCurves; ++i)
        if (m_curves[i] != nullptr && g_AnimCurveManager.Unregister(m_curves[i]) && g_fGarbageCollection)
            RemoveGlobalObject(m_curves[i]);
    CSequenceBaseTrack** mapped = g_SequenceManager.m_trackIdMap.Find(m_trackId);
    // The id may belong to another track by now, so the entry is removed only if it still points
    // here.
    if (mapped != nullptr && *mapped == this) g_SequenceManager.m_trackIdMap.DeleteCheckKey(m_trackId);
}

CSequenceBaseTrack::~CSequenceBaseTrack()
{
    if (!g_fGarbageCollection) {
        // Unregister returns true just once for a curve, so one listed twice is deleted once. The
        // count is then set to 0 because LeaveRegistries below walks the same array and would read
        // deleted curves.
        for (int32_t i = 0; i < m_numCurves; ++i)
            if (g_AnimCurveManager.Unregister(m_curves[i])) delete m_curves[i];
        m_numCurves = 0;
        for (CSequenceBaseTrack* t = m_subTracks; t != nullptr;) {
            // Read before the delete, which takes m_next away with the track.
            CSequenceBaseTrack* next = t->m_next;
            delete t;
            t = next;
        }
    }
    // On the collector's thread PreFree has left the registries already, on the main
    // thread: the main thread may be changing them while this thread reads them. With
    // the collector off there is no such thread.
    if (!g_fGarbageCollection || IsMainThread()) LeaveRegistries();
    MemoryManager::Free(m_curves);
    MemoryManager::Free(m_name);
    if (m_tags != nullptr) {
        for (int i = 0; i < m_tags->m_curSize; ++i)
            if (m_tags->m_elements[i].hash != 0) delete m_tags->m_elements[i].v;
        delete m_tags;
    }
}

void CSequenceBaseTrack::Free(bool keepMap)
{
    LeaveRegistries();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CSequenceBaseTrack::ThreadFree(bool keepMap, GCContext* ctx)
{
    // Unlike Free, this leaves the registries alone: PreFree has already done that part on the
    // main thread.
    FreeVars(this, keepMap, ctx);
    delete this;
}

void CSequenceBaseTrack::PreFree()
{
    LeaveRegistries();
    QFObjectBase::PreFree();
}

CSequenceBaseTrack* CSequenceBaseTrack::getLinkedTrack()
{
    if (m_tags == nullptr) return nullptr;
    TrackTag** tag = m_tags->Find(eTT_Link);
    if (tag == nullptr) return nullptr;
    auto* link = static_cast<TagLink*>(*tag);
    // The target is looked up by id the first time and kept after that. A failed lookup is not
    // remembered, so a link to a track that is loaded later starts working once that track is in
    // the map.
    if (link->m_track != nullptr) return link->m_track;
    CSequenceBaseTrack** found = g_SequenceManager.m_trackIdMap.Find(link->m_trackId);
    if (found == nullptr) return nullptr;
    link->m_track = *found;
    // The kept pointer is a new reference between collected objects, so the collector has to hear
    // of it.
    DeterminePotentialRoot(this, *found);
    return *found;
}

CSequenceBaseTrack* CSequenceBaseTrack::getLastLinkedTrack()
{
    // A chain that comes back to a track already passed would never end: stop there.
    CSequenceBaseTrack* t = this;
    // A chain without a repeat cannot be longer than the number of tracks in the map, which makes
    // that count a sufficient limit.
    for (int steps = 0; steps <= g_SequenceManager.m_trackIdMap.m_numUsed; ++steps) {
        CSequenceBaseTrack* next = t->getLinkedTrack();
        if (next == nullptr) return t;
        t = next;
    }
    return t;
}

// The keyframes that count for this track: those of the last track in its link chain, or its own
// when it has no link. getKeyframeStore gives a track's own store and ignores links.
IKeyframeStore* CSequenceBaseTrack::getKeyframes() { return getLastLinkedTrack()->getKeyframeStore(); }

// The track takes over the tag and deletes it in its destructor. There is one tag for each type,
// so an old one is deleted before its entry is overwritten.
void CSequenceBaseTrack::AddTag(TrackTag* tag)
{
    if (m_tags == nullptr) m_tags = new CHashMap<int, TrackTag*, 3>();
    if (TrackTag** old = m_tags->Find(tag->m_type)) delete *old;
    m_tags->Insert(tag->m_type, tag);
}

// Adds a tag of a flag type (invisible, disable) when present and there is none, or
// removes the one there when not.
static void SetFlagTag(CSequenceBaseTrack* track, int32_t type, bool present)
{
    // Calls that change nothing end here without effect: a tag is made only when none is there,
    // and removed only when one is.
    TrackTag** tag = track->m_tags != nullptr ? track->m_tags->Find(type) : nullptr;
    if (!present && tag != nullptr) {
        delete *tag;
        track->m_tags->DeleteCheckKey(type);
    } else if (present && tag == nullptr) {
        track->AddTag(type == eTT_Invisible ? static_cast<TrackTag*>(new TagInvisible()) : new TagDisable());
    }
}

// The tag stands for the negative state, hence the negation: a track without tags needs no storage
// to be visible and enabled.
void CSequenceBaseTrack::setVisible(bool visible) { SetFlagTag(this, eTT_Invisible, !visible); }
void CSequenceBaseTrack::setEnabled(bool enabled) { SetFlagTag(this, eTT_Disable, !enabled); }
// GetRemappedParameter compares this number and not the text, so it has to be set again whenever
// m_name changes.
void CSequenceBaseTrack::AssignBuiltinTrackName() { m_builtinName = BuiltinTrackNumber(m_name); }

void CSequenceBaseTrack::AddCurve(CAnimCurve* curve)
{
    if (m_numCurves >= m_curvesCapacity) {
        m_curvesCapacity = m_curvesCapacity == 0 ? 1 : m_curvesCapacity * 2;
        m_curves = static_cast<CAnimCurve**>(
            MemoryManager::ReAlloc(m_curves, sizeof(CAnimCurve*) * size_t(m_curvesCapacity), __FILE__, __LINE__, false));
    }
    // Nothing checks for a curve that is listed already, and a null entry is stored too. The loops
    // over this array therefore test for null or leave that to the call they make.
    m_curves[m_numCurves++] = curve;
    if (curve != nullptr) DeterminePotentialRoot(this, curve);
}

// Takes a track out of its parent's list, whatever the parent.
static void Detach(CSequenceBaseTrack* track)
{
    // The parent may be a sequence or another track, which keep their list ends in different
    // fields. Taking the addresses of those fields lets one piece of code unlink from either.
    if (CSequenceBaseClass* parent = track->m_parent) {
        CSequenceBaseTrack** oldHead = nullptr;
        CSequenceBaseTrack** oldTail = nullptr;
        if (parent->m_kind == OBJECT_KIND_SEQUENCE) {
            oldHead = &static_cast<CSequence*>(parent)->m_tracks;
            oldTail = &static_cast<CSequence*>(parent)->m_lastTrack;
        } else if (parent->m_kind == OBJECT_KIND_SEQUENCE_TRACK) {
            oldHead = &static_cast<CSequenceBaseTrack*>(parent)->m_subTracks;
            oldTail = &static_cast<CSequenceBaseTrack*>(parent)->m_lastSubTrack;
        } else {
            QFError("Sequence track has invalid parent");
        }
        if (oldHead != nullptr) {
            // The ends are moved first, using the track's own links, which must stay intact until
            // the neighbours have been joined to each other.
            if (*oldHead == track) *oldHead = track->m_next;
            if (*oldTail == track) *oldTail = track->m_prev;
            if (track->m_prev != nullptr) track->m_prev->m_next = track->m_next;
            if (track->m_next != nullptr) track->m_next->m_prev = track->m_prev;
        }
        track->m_next = track->m_prev = nullptr;
    }
    track->m_parent = nullptr;
}

// The barriers of a track just linked into an owner's list: to and from its owner and
// its neighbours.
static void LinkBarriers(CSequenceBaseClass* owner, CSequenceBaseTrack* track)
{
    // A track reports its parent and the siblings after it when marked, and an owner reports its
    // tracks, so each of these new references needs its barrier.
    DeterminePotentialRoot(track, owner);
    if (track->m_next != nullptr) {
        DeterminePotentialRoot(track, track->m_next);
        DeterminePotentialRoot(track->m_next, track);
    }
    if (track->m_prev != nullptr) {
        DeterminePotentialRoot(track, track->m_prev);
        DeterminePotentialRoot(track->m_prev, track);
    }
    DeterminePotentialRoot(owner, track);
}

// The list of an owner (a sequence or a track): its first and last entries.
static void AddToList(CSequenceBaseClass* owner, CSequenceBaseTrack*& head, CSequenceBaseTrack*& tail,
                      CSequenceBaseTrack* track, bool append)
{
    if (track == nullptr) return;
    // Must come before head and tail are used. They are references to the owner's own fields, so a
    // track that is already in this list moves correctly: appending A to A, B, C gives B, C, A.
    Detach(track);
    track->m_parent = owner;
    // In an empty list adding at the front is the same as appending, and this branch sets both
    // ends. The other branch needs an existing head.
    if (append || head == nullptr) {
        track->m_prev = tail;
        if (tail != nullptr) tail->m_next = track;
        else head = track;
        tail = track;
    } else {
        track->m_next = head;
        head->m_prev = track;
        head = track;
    }
    LinkBarriers(owner, track);
}

// Puts track in the place of entry index of an owner's list; the entry leaves it.
static void ReplaceInList(CSequenceBaseClass* owner, CSequenceBaseTrack*& head, CSequenceBaseTrack*& tail,
                          CSequenceBaseTrack* track, int index)
{
    if (track == nullptr || index < 0) return;
    CSequenceBaseTrack* old = head;
    // An index past the end leaves old null, and the call then changes nothing.
    for (int i = 0; old != nullptr && i < index; ++i) old = old->m_next;
    // A track already in that place stays: taken out of the list first, it would have no
    // place to go back to and the list would lose it.
    if (old == nullptr || old == track) return;
    Detach(track);                                // may move old's neighbours, read after
    track->m_parent = owner;
    // Taken from old after the detach, as the new track may have been its neighbour. Putting C in
    // place 0 of A, B, C first leaves A, B and then gives C, B.
    track->m_prev = old->m_prev;
    track->m_next = old->m_next;
    if (old->m_prev != nullptr) old->m_prev->m_next = track;
    else head = track;
    if (old->m_next != nullptr) old->m_next->m_prev = track;
    else tail = track;
    // The old entry is unlinked but not deleted; with the collector off, whoever still holds it
    // has to free it.
    old->m_parent = nullptr;
    old->m_next = old->m_prev = nullptr;
    LinkBarriers(owner, track);
}

static int32_t CountList(const CSequenceBaseTrack* head)
{
    int32_t n = 0;
    for (const CSequenceBaseTrack* t = head; t != nullptr; t = t->m_next) ++n;
    return n;
}

void CSequenceBaseTrack::AddTrack(CSequenceBaseTrack* track, bool append)
{
    AddToList(this, m_subTracks, m_lastSubTrack, track, append);
}

void CSequenceBaseTrack::ReplaceTrack(CSequenceBaseTrack* track, int index)
{
    ReplaceInList(this, m_subTracks, m_lastSubTrack, track, index);
}

int32_t CSequenceBaseTrack::GetNumTracks() const { return CountList(m_subTracks); }

static void RemoveFromList(const CSequenceBaseClass* owner, CSequenceBaseTrack*& head, CSequenceBaseTrack*& tail,
                           CSequenceBaseTrack* track)
{
    // A track that belongs to another owner is left alone: unlinking it here would damage that
    // list while its head and tail kept pointing at it.
    if (track == nullptr || track->m_parent != owner) return;
    if (head == track) head = track->m_next;
    if (tail == track) tail = track->m_prev;
    if (track->m_prev != nullptr) track->m_prev->m_next = track->m_next;
    if (track->m_next != nullptr) track->m_next->m_prev = track->m_prev;
    track->m_parent = nullptr;
    track->m_next = track->m_prev = nullptr;
}

void CSequenceBaseTrack::RemoveTrack(CSequenceBaseTrack* track) { RemoveFromList(this, m_subTracks, m_lastSubTrack, track); }

CAnimCurve* CSequenceBaseTrack::GetCurve(int id) const
{
    for (int32_t i = 0; i < m_numCurves; ++i)
        if (m_curves[i] != nullptr && m_curves[i]->m_id == id) return m_curves[i];
    return nullptr;
}

CSequenceBaseTrack* CSequenceBaseTrack::GetRemappedParameter(int32_t builtin, int&) const
{
    // The first sub-track with this number wins. The second argument is left as it was.
    for (CSequenceBaseTrack* t = m_subTracks; t != nullptr; t = t->m_next)
        if (t->m_builtinName == builtin) return t;
    return nullptr;
}

static CSequenceBaseTrack* FirstOfType(CSequenceBaseTrack* head, int32_t type)
{
    while (head != nullptr && head->m_type != type) head = head->m_next;
    return head;
}

CSequenceBaseTrack* CSequenceClipMaskTrack::GetMaskTrack() const { return FirstOfType(m_subTracks, eSTT_ClipMask_Mask); }
CSequenceBaseTrack* CSequenceClipMaskTrack::GetSubjectTrack() const
{
    return FirstOfType(m_subTracks, eSTT_ClipMask_Subject);
}

void CSequenceClipMaskTrack::ReplaceTrack(CSequenceBaseTrack* track, int kind)
{
    // The second argument is a track type here, not a position as in the base class: it chooses
    // which of the mask and subject tracks gives way. If there is none of that type the new track
    // is appended, and a null track just removes the one found.
    CSequenceBaseTrack* found = FirstOfType(m_subTracks, kind);
    if (found == nullptr) {
        if (track != nullptr) AddTrack(track, true);
        return;
    }
    if (found == track) return;
    if (track != nullptr) Detach(track);
    // Read after the detach, since the new track may itself have been next to the one found.
    CSequenceBaseTrack* prev = found->m_prev;
    CSequenceBaseTrack* next = found->m_next;
    found->m_parent = nullptr;
    found->m_next = found->m_prev = nullptr;
    // The list's ends and the parents follow too: left as they were, the list would end
    // on a track that left it, and the new track would belong to nothing.
    if (track != nullptr) {
        track->m_prev = prev;
        track->m_next = next;
        track->m_parent = this;
    }
    // What the neighbours should point to: the new track, or each other when nothing takes the
    // place.
    CSequenceBaseTrack* after = track != nullptr ? track : next;
    CSequenceBaseTrack* before = track != nullptr ? track : prev;
    if (prev != nullptr) prev->m_next = after;
    else m_subTracks = after;
    if (next != nullptr) next->m_prev = before;
    else m_lastSubTrack = before;
    if (track != nullptr) DeterminePotentialRoot(this, track);
}

bool CSequenceBaseTrack::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    for (int32_t i = 0; i < m_numCurves; ++i)
        if (m_curves[i] != nullptr) AddGCRefObj(m_curves[i], false, this);
    // Reporting the parent means that a script holding only a sub-track keeps the tracks above it,
    // and the sequence, alive.
    if (m_parent != nullptr) AddGCRefObj(m_parent, false, this);
    for (CSequenceBaseTrack* t = m_subTracks; t != nullptr; t = t->m_next) AddGCRefObj(t, false, this);
    for (CSequenceBaseTrack* t = m_next; t != nullptr; t = t->m_next) AddGCRefObj(t, false, this);
    CSequenceBaseTrack* linked = getLinkedTrack();
    if (linked != nullptr) AddGCRefObj(linked, false, this);
    if (IKeyframeStore* store = getKeyframes()) AddGCRefObj(store, false, this);
    return true;
}

void Track_AttachStore(CSequenceBaseTrack* track, IKeyframeStore* store)
{
    KeyframeStore_AddProperty(store);
    DeterminePotentialRoot(track, store);
}

void CSequenceRealTrack::SetupObject() { SequenceObject_Setup(this, eSC_RealTrack); }
void CSequenceColorTrack::SetupObject() { SequenceObject_Setup(this, eSC_ColourTrack); }
void CSequenceAudioEffectTrack::SetupObject() { SequenceObject_Setup(this, eSC_AudioEffectTrack); }
void CSequenceClipMaskTrack::SetupObject() { SequenceObject_Setup(this, eSC_ClipMaskTrack); }

CSequenceBaseTrack* Sequence_NewTrack(int32_t type)
{
    switch (type) {
    case eSTT_Graphic: return new CSequenceGraphicTrack();
    case eSTT_Audio: return new CSequenceAudioTrack();
    case eSTT_Real: return new CSequenceRealTrack();
    case eSTT_Color: return new CSequenceColorTrack();
    case eSTT_Bool: return new CSequenceBoolTrack();
    case eSTT_String: return new CSequenceStringTrack();
    case eSTT_Sequence: return new CSequenceSequenceTrack();
    case eSTT_ClipMask: return new CSequenceClipMaskTrack();
    case eSTT_ClipMask_Mask: return new CSequenceClipMask_MaskTrack();
    case eSTT_ClipMask_Subject: return new CSequenceClipMask_SubjectTrack();
    case eSTT_Group: return new CSequenceGroupTrack();
    case eSTT_SpriteFrames: return new CSequenceSpriteFramesTrack();
    case eSTT_Instance: return new CSequenceInstanceTrack();
    case eSTT_Text: return new CSequenceTextTrack();
    case eSTT_Particle: return new CSequenceParticleTrack();
    case eSTT_AudioEffect: return new CSequenceAudioEffectTrack();
    default: return nullptr;
    }
}

// ---------------------------------------------------------------- sequence

CSequence::CSequence()
    : m_messageEventKeyframes(new CKeyFrameStore<CMessageEventKey*>()),
      m_momentKeyframes(new CKeyFrameStore<CMomentEventKey*>()),
      m_eventFunctions(new CHashMap<int, int, 3>())
{
    m_kind = OBJECT_KIND_SEQUENCE;
    JS_SequenceObjectConstructor(this);
    // Both stores are made together with the sequence and stay for its whole life, so the
    // destructor and Mark4GC use them without a test for null.
    KeyframeStore_AddProperty(m_messageEventKeyframes);
    KeyframeStore_AddProperty(m_momentKeyframes);
    DeterminePotentialRoot(this, m_messageEventKeyframes);
    DeterminePotentialRoot(this, m_momentKeyframes);
}

CSequence::~CSequence()
{
    // With the collector off the sequence frees its stores and top-level tracks, and each track's
    // destructor frees the tracks below it. With it on, they are collected objects and may outlive
    // the sequence.
    if (!g_fGarbageCollection) {
        delete m_messageEventKeyframes;
        delete m_momentKeyframes;
        for (CSequenceBaseTrack* t = m_tracks; t != nullptr;) {
            CSequenceBaseTrack* next = t->m_next;
            delete t;
            t = next;
        }
    }
    MemoryManager::Free(m_name);
    // The event map is not a collected object, so it is deleted in both cases.
    delete m_eventFunctions;
}

void CSequence::AddTrack(CSequenceBaseTrack* track, bool append) { AddToList(this, m_tracks, m_lastTrack, track, append); }
void CSequence::ReplaceTrack(CSequenceBaseTrack* track, int index) { ReplaceInList(this, m_tracks, m_lastTrack, track, index); }
int32_t CSequence::GetNumTracks() const { return CountList(m_tracks); }

void CSequence::AddEventToFunctionPair(const CSequenceEvent& event)
{
    const char* name = event.m_functionName;
    int id = -1;
    // An event without a number, without a function name or with a name that is not found adds
    // nothing. The null test has to come before the first character is read.
    if (event.m_event != -1 && name != nullptr && name[0] != '\0' && Code_Function_Find(name, &id))
        m_eventFunctions->Insert(event.m_event, id);
}
void CSequence::RemoveTrack(CSequenceBaseTrack* track) { RemoveFromList(this, m_tracks, m_lastTrack, track); }

bool CSequence::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    AddGCRefObj(m_messageEventKeyframes, false, this);
    AddGCRefObj(m_momentKeyframes, false, this);
    for (CSequenceBaseTrack* t = m_tracks; t != nullptr; t = t->m_next) AddGCRefObj(t, false, this);
    return true;
}

void GetObjectIDsFromTrack(CSequenceBaseTrack* track, int32_t*& ids, int32_t& count)
{
    // Nested sequences may name each other (or themselves): stop descending past 64 levels.
    static int depth = 0;
    // Sub-tracks use up a level just as nested sequences do. Leaving before the increment keeps
    // the counter balanced, so it is back at 0 when the outermost call ends.
    if (depth > 64) return;
    ++depth;
    for (CSequenceBaseTrack* t = track; t != nullptr; t = t->m_next) {
        // Follows links, so a linked track contributes the objects named by the keyframes of its
        // target.
        IKeyframeStore* store = t->getKeyframes();
        if (t->m_type == eSTT_Sequence && store != nullptr) {
            auto* s = static_cast<CKeyFrameStore<CSequenceTrackKey*>*>(store);
            for (int32_t i = 0; i < s->m_numKeyframes; ++i) {
                auto* map = s->Get(i)->m_channels;
                for (int j = 0; j < map->m_curSize; ++j) {
                    // A hash of 0 is an empty place in the channel map, and a used place may still
                    // hold no key.
                    if (map->m_elements[j].hash == 0 || map->m_elements[j].v == nullptr) continue;
                    if (CSequence* nested = g_SequenceManager.GetSequenceFromID(map->m_elements[j].v->m_sequenceId))
                        GetObjectIDsFromTrack(nested->m_tracks, ids, count);
                }
            }
        } else if (t->m_type == eSTT_Instance && store != nullptr) {
            auto* s = static_cast<CKeyFrameStore<CInstanceTrackKey*>*>(store);
            for (int32_t i = 0; i < s->m_numKeyframes; ++i) {
                auto* map = s->Get(i)->m_channels;
                for (int j = 0; j < map->m_curSize; ++j) {
                    if (map->m_elements[j].hash == 0 || map->m_elements[j].v == nullptr) continue;
                    const int32_t object = map->m_elements[j].v->m_objectIndex;
                    if (object == -1) continue;
                    bool seen = false;
                    // Compared with everything gathered so far, including ids from other tracks
                    // and nested sequences, so an object used in several places is listed once,
                    // where it was first met.
                    for (int32_t k = 0; k < count && !seen; ++k) seen = ids[k] == object;
                    if (seen) continue;
                    // Grows by one entry at a time. The block may move, which is why ids is passed
                    // by reference through the whole recursion.
                    ids = static_cast<int32_t*>(
                        MemoryManager::ReAlloc(ids, sizeof(int32_t) * size_t(count + 1), __FILE__, __LINE__, false));
                    ids[count++] = object;
                }
            }
        }
        GetObjectIDsFromTrack(t->m_subTracks, ids, count);
    }
    --depth;
}

int32_t* CSequence::GetObjectIDs(int32_t& count)
{
    int32_t* ids = nullptr;
    count = 0;
    GetObjectIDsFromTrack(m_tracks, ids, count);
    // The caller owns the block and frees it with MemoryManager::Free. When no instance track
    // names an object the result is null and count is 0.
    return ids;
}
