// The SEQN and ACRV readers, LoadSequence, Sequence_Prepare and the registry lookups.
//
// A chunk is read into objects of its own first and put into the registry only when
// every record read; a damaged one is refused and what it made is released.
#include "sequence/sequence_chunks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/code_variable.h"
#include "core/core_hooks.h"
#include "core/game_chunk.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/memory_manager.h"
#include "draw/sprite.h"
#include "core/rvalue.h"
#include "script/code_function.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence.h"
#include "sequence/sequence_manager.h"

namespace {

// The limit covers embedded curves as well as sub-tracks, since both raise the same counter in
// Reader. A track directly in a sequence starts at depth 0 and raises it to 1, so 64 nested tracks
// pass and the 65th, raising it to 65, fails the read even if it has no children.
constexpr int kMaxTrackDepth = 64;                // nesting of sub-tracks a chunk may use

// A bounds-checked cursor over the loaded image. Every read is charged to the
// chunk's account when one is open; the first failure sticks.
struct Reader {
    const uint8_t* base;
    uint64_t size;
    // An offset from base, not from the record being read, so text offsets and alignment are
    // measured from the start of the image.
    uint64_t pos;
    // Once false it stays false, and later reads return zero or null without moving pos. A run of
    // fields can therefore be read straight through and ok tested once at the end.
    bool ok = true;
    // Raised and lowered in pairs around each nested read, so it is back at the caller's level
    // when a sub-track or an embedded curve has been read.
    int depth = 0;

    // Moves pos only when the whole range was granted; a refused range leaves the cursor where it
    // was and clears ok.
    const uint8_t* Bytes(uint64_t n)
    {
        if (!ok) return nullptr;
        ChunkBudget* budget = ChunkBudget::Current();
        const uint8_t* p = budget != nullptr ? budget->Range(base, size, pos, n) : DataRange(base, size, pos, n);
        if (p == nullptr) {
            ok = false;
            return nullptr;
        }
        pos += n;
        return p;
    }
    uint32_t U32()
    {
        const uint8_t* p = Bytes(4);
        return p != nullptr ? ReadU32(p) : 0;
    }
    int32_t S32() { return int32_t(U32()); }
    float F32()
    {
        // The bits are copied rather than read through a cast pointer, which the language's
        // aliasing rules do not allow.
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // A text at a file offset; null for offset 0. A bad offset fails the read.
    const char* Text(uint32_t at)
    {
        // Offset 0 means "no text" and is not a failure, so callers have to expect null while ok
        // is still true.
        if (at == 0 || !ok) return nullptr;
        ChunkBudget* budget = ChunkBudget::Current();
        const char* t = budget != nullptr ? budget->Text(base, size, at) : DataString(base, size, at);
        if (t == nullptr) ok = false;
        return t;
    }
    // A count of records of at least minBytes each that the rest of the image can hold.
    int32_t Count(uint64_t minBytes)
    {
        // Checked before anything is allocated from the count. With 40 bytes left and records of
        // 16, a count of 2 needs 32 and passes, while 3 needs 48 and fails. A negative count is
        // turned away first, because the cast to unsigned would make it huge. On failure the
        // result is 0, so loops driven by it do not run.
        const int32_t n = S32();
        if (!ok) return 0;
        if (n < 0 || uint64_t(n) * minBytes > size - pos) {
            ok = false;
            return 0;
        }
        return n;
    }
    // Charges memory about to be allocated, so it has to come before the allocation. It returns ok
    // rather than the budget's answer alone: an earlier failed read also gives false, and with no
    // budget open it is only a test of ok.
    bool Make(uint64_t bytes)
    {
        ChunkBudget* budget = ChunkBudget::Current();
        if (budget != nullptr && !budget->Make(bytes)) ok = false;
        return ok;
    }
    // Rounds up to a multiple of four from the image's start: 13 becomes 16, and 16 stays. It
    // makes no bounds check itself; the next read does that.
    void Align4() { pos = (pos + 3) & ~uint64_t(3); }
};

// Releases what a refused chunk made: with the collector on, the objects are left
// to it once the registered curves among them are out of the registry.
void ReleaseCurvesOf(CSequenceBaseTrack* track)
{
    // Walks the given track and its following siblings, and goes down into the children of each.
    // The curve count is set to zero so that a track no longer lists curves already handed back to
    // the registry.
    for (CSequenceBaseTrack* t = track; t != nullptr; t = t->m_next) {
        for (int32_t i = 0; i < t->m_numCurves; ++i) g_AnimCurveManager.FreeCurve(t->m_curves[i]);
        t->m_numCurves = 0;
        ReleaseCurvesOf(t->m_subTracks);
    }
}

// Releases one track with everything below it. With the collector on, the track's own curves are
// freed here instead of through ReleaseCurvesOf, which would also walk on to its siblings.
void ReleaseTrack(CSequenceBaseTrack* track)
{
    if (track == nullptr) return;
    if (g_fGarbageCollection) {
        for (int32_t i = 0; i < track->m_numCurves; ++i) g_AnimCurveManager.FreeCurve(track->m_curves[i]);
        track->m_numCurves = 0;
        ReleaseCurvesOf(track->m_subTracks);
    } else {
        delete track;
    }
}

// Accepts null, because the chunk loader calls it for every slot, including those with no record
// and those not reached before the failure.
void ReleaseSequence(CSequence* sequence)
{
    if (sequence == nullptr) return;
    if (g_fGarbageCollection) ReleaseCurvesOf(sequence->m_tracks);
    else delete sequence;
}

// For a channel map that no store has taken. A hash of 0 marks an empty slot. With the collector
// on, the keys are left to it and only the map is deleted.
template <typename T>
void ReleaseChannels(CHashMap<int, T, 0>* map)
{
    if (!g_fGarbageCollection)
        for (int i = 0; i < map->m_curSize; ++i)
            if (map->m_elements[i].hash != 0) delete map->m_elements[i].v;
    delete map;
}

// ---------------------------------------------------------------- curves

// Channels of a curve record, after its channel count.
bool ReadChannels(Reader& r, CAnimCurve* curve)
{
    // 16 bytes is a channel without points: name, type, iterations and point count, four bytes
    // each.
    const int32_t channels = r.Count(16);
    if (!r.Make(uint64_t(channels) * (sizeof(void*) + sizeof(CAnimCurveChannel)))) return false;
    curve->SetChannelCount(channels);
    curve->SignalChange();
    for (int32_t c = 0; c < channels && r.ok; ++c) {
        auto* channel = new CAnimCurveChannel();
        // Attached to the curve before its fields are read, so a failure halfway leaves the
        // channel reachable from the curve, and whoever releases the curve releases it too.
        curve->SetChannel(c, channel);
        channel->m_name = Sequence_CopyText(r.Text(r.U32()));
        channel->m_type = r.S32();
        channel->m_iterations = r.S32();
        // A point takes 24 bytes, six floats.
        const int32_t points = r.Count(24);
        // The samples the channel will cache count too: an iteration count is a
        // promise of memory that a few bytes of the file can make.
        const uint64_t samples = uint64_t(points > 1 ? points - 1 : 0) * uint64_t(std::max(channel->m_iterations, 0)) * 2 + 1;
        // With 5 points and 10 iterations, samples is 4 * 10 * 2 + 1 = 81. With fewer than two
        // points, or an iteration count of zero or less, it is 1.
        if (!r.Make(uint64_t(points) * (sizeof(void*) + sizeof(CCurvePoint)) + samples * sizeof(CCachedPoint)))
            return false;
        channel->SetPointCount(points);
        channel->SignalChange();
        for (int32_t p = 0; p < points && r.ok; ++p) {
            auto* point = new CCurvePoint();
            point->m_x = r.F32();
            point->m_value = r.F32();
            point->m_inX = r.F32();
            point->m_inValue = r.F32();
            point->m_outX = r.F32();
            point->m_outValue = r.F32();
            point->SignalChange();
            // Stored even when one of its reads failed, so the point always has an owner; the loop
            // then ends because ok is false.
            channel->SetPoint(p, point);
        }
    }
    return r.ok;
}

// An embedded curve record: registered (a track's) or owned by its key.
CAnimCurve* SequenceRealCurve_Load(Reader& r, bool registerCurve)
{
    // A registered curve comes from the registry and has to go back through FreeCurve, while the
    // other kind is a plain object for a key to own. The release below makes the same distinction.
    // The registry may have no curve to give, which counts as a failed read.
    CAnimCurve* curve = registerCurve ? g_AnimCurveManager.GetNewCurve() : new CAnimCurve();
    if (curve == nullptr) {
        r.ok = false;
        return nullptr;
    }
    // One word is read and dropped. Embedded records have no name read from them, unlike those in
    // the ACRV chunk.
    r.U32();
    if (!ReadChannels(r, curve)) {
        if (registerCurve) g_AnimCurveManager.FreeCurve(curve);
        else SequenceObject_Delete(curve);
        return nullptr;
    }
    return curve;
}

// ---------------------------------------------------------------- keyframes

struct KeyframeHeader {
    float key;
    float length;
    bool stretch;
    bool disabled;
    int32_t channels;
};

// Reads five words, 20 bytes, which is the minimum size callers pass when they count keyframes.
// minChannelBytes is the smallest channel record of the kind being read and bounds the channel
// count.
KeyframeHeader ReadKeyframeHeader(Reader& r, uint64_t minChannelBytes)
{
    KeyframeHeader h;
    h.key = r.F32();
    h.length = r.F32();
    h.stretch = r.U32() != 0;
    h.disabled = r.U32() != 0;
    h.channels = r.Count(minChannelBytes);
    // A key that is not a number has no place in the key order every search relies on.
    if (std::isnan(h.key)) r.ok = false;
    return h;
}

// Fills a key of each kind from its channel record (after the channel).

void ReadKey(Reader& r, CGraphicTrackKey* k) { k->m_spriteIndex = r.S32(); }
void ReadKey(Reader& r, CInstanceTrackKey* k) { k->m_objectIndex = r.S32(); }
void ReadKey(Reader& r, CParticleTrackKey* k) { k->m_particleSystemIndex = r.S32(); }
void ReadKey(Reader& r, CSequenceTrackKey* k) { k->m_sequenceId = r.S32(); }
void ReadKey(Reader& r, CSpriteFramesTrackKey* k) { k->m_imageIndex = r.S32(); }
// Only the low byte of the word decides: 0x100 reads as false, 0x101 as true.
void ReadKey(Reader& r, CBoolTrackKey* k) { k->m_value = (r.U32() & 0xFF) != 0; }
void ReadKey(Reader& r, CStringTrackKey* k) { k->m_value = Sequence_CopyText(r.Text(r.U32())); }
void ReadKey(Reader& r, CAudioTrackKey* k)
{
    k->m_soundIndex = r.S32();
    k->m_emitterIndex = r.S32();
    k->m_playbackMode = r.S32();
}
void ReadKey(Reader& r, CTextTrackKey* k)
{
    k->m_text = Sequence_CopyText(r.Text(r.U32()));
    // Only the value 1 turns wrapping on; other non-zero values leave it off.
    k->m_wrap = r.S32() == 1;
    k->m_alignment = r.S32();
    k->m_fontIndex = r.S32();
    k->m_wrapMode = r.S32();
    k->m_origin = r.S32();
}
// The flag and the curve id are always in the record. A non-zero flag means a whole curve record
// follows in place, which has to be read here or the next field would start in the wrong spot.
// That curve is not registered: the key owns it, and it gets null if the record could not be read.
void ReadCurveFields(Reader& r, CCurveTrackKey* k)
{
    k->m_embeddedCurve = r.S32();
    k->m_curveId = r.S32();
    if (k->m_embeddedCurve != 0 && r.ok) {
        if (++r.depth > kMaxTrackDepth) r.ok = false;
        else k->SetEmbeddedCurve(SequenceRealCurve_Load(r, false));
        --r.depth;
    }
}
void ReadKey(Reader& r, CRealTrackKey* k)
{
    k->m_value = r.F32();
    ReadCurveFields(r, k);
}
void ReadKey(Reader& r, CAudioEffectTrackKey* k)
{
    k->m_value = r.F32();
    ReadCurveFields(r, k);
}
void ReadKey(Reader& r, CColorTrackKey* k)
{
    k->m_colour = r.U32();
    ReadCurveFields(r, k);
}

// The bytes a channel record of each key kind takes at least.
template <typename K>
constexpr uint64_t kRecordBytes = 8;
// Channel plus three words. These sizes must match what the ReadKey overloads consume at least:
// one set too high would refuse good records near the end of the image. The default of 8 is the
// channel and a single word.
template <> constexpr uint64_t kRecordBytes<CAudioTrackKey> = 16;
// Channel plus six words: text offset, wrap, alignment, font, wrap mode and origin.
template <> constexpr uint64_t kRecordBytes<CTextTrackKey> = 28;
// Channel, value, embedded flag and curve id. An embedded curve record comes on top of this
// minimum. The audio effect and colour keys have the same shape.
template <> constexpr uint64_t kRecordBytes<CRealTrackKey> = 16;
template <> constexpr uint64_t kRecordBytes<CAudioEffectTrackKey> = 16;
template <> constexpr uint64_t kRecordBytes<CColorTrackKey> = 16;

template <typename K>
bool ReadKeyframes(Reader& r, CKeyFrameStore<K*>* store, int32_t count)
{
    // Stops at the first failed read. Keyframes already added stay in the store and go when the
    // track is released.
    for (int32_t i = 0; i < count && r.ok; ++i) {
        const KeyframeHeader h = ReadKeyframeHeader(r, kRecordBytes<K>);
        if (!r.Make(sizeof(Keyframe<K*>) + uint64_t(h.channels) * (sizeof(K) + 32))) break;
        auto* channels = new CHashMap<int, K*, 0>();
        for (int32_t c = 0; c < h.channels && r.ok; ++c) {
            auto* key = new K();
            key->m_channel = r.S32();
            ReadKey(r, key);
            // When a channel number repeats within one keyframe, the later record wins; the
            // earlier key is deleted first, since the insert would leave nothing pointing to it.
            if (K** old = channels->Find(key->m_channel)) SequenceObject_Delete(*old);
            // Inserted even if ReadKey failed, so that ReleaseChannels below finds the key.
            channels->Insert(key->m_channel, key);
        }
        // Stays false when a read failed, so the map is released on that path as well as when the
        // store refuses it. A refusal by the store does not clear ok, and the chunk goes on
        // loading.
        bool added = false;
        if (r.ok) {
            if constexpr (std::is_base_of_v<CCurveTrackKey, K>)
                added = store->AddKeyframe(h.key, h.length, h.stretch, h.disabled, channels);
            else
                added = store->AddKeyframeCommon(h.key, h.length, h.stretch, h.disabled, channels);
        }
        // A keyframe refused for its repeated key hands its map back: it is not kept.
        if (!added) ReleaseChannels(channels);
    }
    return r.ok;
}

template <typename Track>
bool ReadKeyframeSection(Reader& r, CSequenceBaseTrack* track, bool interpolation)
{
    r.Align4();
    // Stored on this track even when its keyframes go into a linked track's store. The cast holds
    // only because the flag is true for the real, colour and audio effect tracks alone.
    if (interpolation) static_cast<CSequenceParameterTrack*>(track)->m_interpolation = r.S32();
    const int32_t count = r.Count(20);
    using Key = typename Track::Store;
    // A link to a track of another kind keeps the keyframes in this track's own store.
    CSequenceBaseTrack* holder = track->getLastLinkedTrack();
    // The cast to this track's store type is valid only when both tracks have the same type, which
    // is why the types are compared first.
    auto* store = holder->m_type == track->m_type ? static_cast<Key*>(holder->getKeyframeStore())
                                                  : static_cast<Key*>(track->getKeyframeStore());
    return ReadKeyframes(r, store, count);
}

// The keyframe-section reader of each track class, named after it: the parameter
// tracks' sections open with their interpolation.
#define KEYFRAME_SECTION_READER(Class, interpolation)                                                      \
    bool Sequence##Class##_Load(CSequence##Class* track, Reader& r)                                         \
    {                                                                                                      \
        return ReadKeyframeSection<CSequence##Class>(r, track, interpolation);                             \
    }
KEYFRAME_SECTION_READER(GraphicTrack, false)
KEYFRAME_SECTION_READER(InstanceTrack, false)
KEYFRAME_SECTION_READER(ParticleTrack, false)
KEYFRAME_SECTION_READER(SequenceTrack, false)
KEYFRAME_SECTION_READER(AudioTrack, false)
KEYFRAME_SECTION_READER(TextTrack, false)
KEYFRAME_SECTION_READER(BoolTrack, false)
KEYFRAME_SECTION_READER(StringTrack, false)
KEYFRAME_SECTION_READER(SpriteFramesTrack, false)
KEYFRAME_SECTION_READER(RealTrack, true)
KEYFRAME_SECTION_READER(ColorTrack, true)
KEYFRAME_SECTION_READER(AudioEffectTrack, true)
#undef KEYFRAME_SECTION_READER

bool ReadTrackKeyframes(Reader& r, CSequenceBaseTrack* t)
{
#define READ_AS(Class) Sequence##Class##_Load(static_cast<CSequence##Class*>(t), r)
    // The type picks the class to cast to, so it has to agree with the object Sequence_NewTrack
    // made for it.
    switch (t->m_type) {
    case eSTT_Graphic: return READ_AS(GraphicTrack);
    case eSTT_Audio: return READ_AS(AudioTrack);
    case eSTT_Real: return READ_AS(RealTrack);
    case eSTT_Color: return READ_AS(ColorTrack);
    case eSTT_Bool: return READ_AS(BoolTrack);
    case eSTT_String: return READ_AS(StringTrack);
    case eSTT_Sequence: return READ_AS(SequenceTrack);
    case eSTT_SpriteFrames: return READ_AS(SpriteFramesTrack);
    case eSTT_Instance: return READ_AS(InstanceTrack);
    case eSTT_Text: return READ_AS(TextTrack);
    case eSTT_Particle: return READ_AS(ParticleTrack);
    case eSTT_AudioEffect: return READ_AS(AudioEffectTrack);
    // Group and clip mask tracks end up here: no keyframe section is read for them, and the cursor
    // stays where the sub-tracks ended.
    default: return r.ok;
    }
#undef READ_AS
}

// ---------------------------------------------------------------- tracks

struct ModelName {
    // The model name without its first two characters.
    const char* text;
    int32_t type;
};

// Compared from the model name's third character on, in this order.
constexpr ModelName kModelNames[] = {
    {"RealTrack", eSTT_Real},
    {"GraphicTrack", eSTT_Graphic},
    {"InstanceTrack", eSTT_Instance},
    {"ParticleTrack", eSTT_Particle},
    {"ColourTrack", eSTT_Color},
    {"SpriteFramesTrack", eSTT_SpriteFrames},
    {"SequenceTrack", eSTT_Sequence},
    {"AudioTrack", eSTT_Audio},
    {"TextTrack", eSTT_Text},
    {"GroupTrack", eSTT_Group},
    {"ClipMaskTrack", eSTT_ClipMask},
    {"ClipMask_Mask", eSTT_ClipMask_Mask},
    {"ClipMask_Subject", eSTT_ClipMask_Subject},
    {"StringTrack", eSTT_String},
    {"BoolTrack", eSTT_Bool},
    {"AudioEffectTrack", eSTT_AudioEffect},
};

// The first two characters are skipped without being compared, so "TWRealTrack" is matched as
// "RealTrack" and gives eSTT_Real. Both are tested for the terminator first, so that model + 2
// cannot point past the end of a shorter text. Null, short and unknown names give -1.
int32_t TrackTypeOfModel(const char* model)
{
    if (model == nullptr || model[0] == '\0' || model[1] == '\0') return -1;
    for (const ModelName& m : kModelNames)
        if (std::strcmp(model + 2, m.text) == 0) return m.type;
    return -1;
}

// Reads one track record and, by recursion, its children. The order is fixed: eight header words,
// tags, curves, sub-tracks, keyframes. It returns a complete track, or null with ok cleared and
// everything it made released.
CSequenceBaseTrack* SequenceBaseTrack_Load(Reader& r)
{
    const char* model = r.Text(r.U32());
    const char* name = r.Text(r.U32());
    const int32_t builtin = r.S32();
    const int32_t traits = r.S32();
    const bool evaluate = r.U32() != 0;
    const int32_t tags = r.Count(4);
    const int32_t curves = r.Count(4);
    // 32 bytes is the fixed header of a track, eight words from the model to this count.
    const int32_t subTracks = r.Count(32);
    const int32_t type = TrackTypeOfModel(model);
    // A model no class has leaves the rest of the record unreadable.
    if (!r.ok || type < 0 || !r.Make(512)) {
        r.ok = false;
        return nullptr;
    }
    CSequenceBaseTrack* track = Sequence_NewTrack(type);
    track->m_name = Sequence_CopyText(name);
    track->m_builtinName = builtin;
    track->m_traits = traits;
    track->m_isCreationTrack = evaluate;
    // Only a link tag is followed by a second word, its track id. A tag of another kind is passed
    // over after its own word.
    for (int32_t i = 0; i < tags && r.ok; ++i) {
        const int32_t tag = r.S32();
        if (tag == eTT_Link) {
            const int32_t id = r.S32();
            if (r.ok) track->AddTag(new TagLink(id));
        } else if (tag == eTT_Invisible) {
            track->AddTag(new TagInvisible());
        } else if (tag == eTT_Disable) {
            track->AddTag(new TagDisable());
        }
    }
    for (int32_t i = 0; i < curves && r.ok; ++i) {
        const char* curveModel = r.Text(r.U32());
        // An entry with another model, or with none, uses up only its one word and adds nothing to
        // the track.
        if (curveModel == nullptr || std::strcmp(curveModel, "TWAnimCurve") != 0) continue;
        // Registered curves are attached to the track at once, so ReleaseTrack can take them out
        // of the registry if a later part of the record fails.
        if (CAnimCurve* curve = SequenceRealCurve_Load(r, true)) track->AddCurve(curve);
    }
    // Tested before the children are read, which bounds the recursion of this function whatever
    // the data says.
    if (++r.depth > kMaxTrackDepth) r.ok = false;
    for (int32_t i = 0; i < subTracks && r.ok; ++i)
        if (CSequenceBaseTrack* sub = SequenceBaseTrack_Load(r)) track->AddTrack(sub, false);
    --r.depth;
    // Comes after the tags, so a link is already on the track when the section reader chooses
    // whose store receives the keyframes.
    if (r.ok) ReadTrackKeyframes(r, track);
    // The one exit for failures after the track was made. The loops above stop when ok turns false
    // and fall through to here, where the track goes together with the children and curves it
    // already has.
    if (!r.ok) {
        ReleaseTrack(track);
        return nullptr;
    }
    return track;
}

// ---------------------------------------------------------------- sequences

// Keys that land just short of the sequence's end are at its end.
float EventKey(float key, float length)
{
    // With a length of 60, a key at 59.9999 becomes 60, while 59.99 stays as it is. Keys at or
    // beyond the length are not changed.
    return (key > length - 0.0002f && key < length) ? length : key;
}

void ReadMessageKeyframes(Reader& r, CSequence* s, int32_t count)
{
    for (int32_t i = 0; i < count && r.ok; ++i) {
        // The smallest channel record is its number and a message count, 8 bytes. The length in
        // the header is read but not used: these keyframes are stored with length 0.
        const KeyframeHeader h = ReadKeyframeHeader(r, 8);
        if (!r.Make(sizeof(Keyframe<CMessageEventKey*>) + uint64_t(h.channels) * 96)) break;
        auto* channels = new CHashMap<int, CMessageEventKey*, 0>();
        for (int32_t c = 0; c < h.channels && r.ok; ++c) {
            auto* key = new CMessageEventKey();
            key->m_channel = r.S32();
            const int32_t n = r.Count(4);
            if (r.ok && n > 0 && r.Make(uint64_t(n) * sizeof(char*))) {
                key->m_messages = static_cast<char**>(
                    MemoryManager::Alloc(sizeof(char*) * size_t(n), __FILE__, __LINE__, true));
                for (int32_t m = 0; m < n && r.ok; ++m) {
                    key->m_messages[m] = Sequence_CopyText(r.Text(r.U32()));
                    // Raised one text at a time, so a key released after a failed read lists only
                    // the entries that were filled in.
                    key->m_numMessages = m + 1;
                }
            }
            if (CMessageEventKey** old = channels->Find(key->m_channel)) SequenceObject_Delete(*old);
            channels->Insert(key->m_channel, key);
        }
        // A failed read short-circuits the test, so the store is not offered a half-read map. In
        // both cases the map was not taken and is released here.
        if (!r.ok || !s->m_messageEventKeyframes->AddKeyframeCommon(EventKey(h.key, s->m_length), 0.0f, h.stretch,
                                                                   h.disabled, channels))
            ReleaseChannels(channels);
    }
}

void ReadMomentKeyframes(Reader& r, CSequence* s, int32_t count)
{
    for (int32_t i = 0; i < count && r.ok; ++i) {
        const KeyframeHeader h = ReadKeyframeHeader(r, 8);
        // The loop ends with ok already cleared by the refused charge, so ReadSequence reports the
        // failure.
        if (!r.Make(sizeof(Keyframe<CMomentEventKey*>) + uint64_t(h.channels) * 96)) break;
        auto* channels = new CHashMap<int, CMomentEventKey*, 0>();
        for (int32_t c = 0; c < h.channels && r.ok; ++c) {
            auto* key = new CMomentEventKey();
            key->m_channel = r.S32();
            // One function name however large the count: the record is 8 or 12 bytes.
            if (r.S32() >= 1) key->m_functionName = Sequence_CopyText(r.Text(r.U32()));
            // The same rule as for message keys: the last record for a channel number is the one
            // kept.
            if (CMomentEventKey** old = channels->Find(key->m_channel)) SequenceObject_Delete(*old);
            channels->Insert(key->m_channel, key);
        }
        if (!r.ok || !s->m_momentKeyframes->AddKeyframeCommon(EventKey(h.key, s->m_length), 0.0f, h.stretch,
                                                             h.disabled, channels))
            ReleaseChannels(channels);
    }
}

// Fills the sequence in the order of the record. On failure it leaves the sequence partly filled
// and does not release it; that is up to the caller that made it.
bool ReadSequence(Reader& r, CSequence* s)
{
    s->m_name = Sequence_CopyText(r.Text(r.U32()));
    s->m_playbackMode = r.S32();
    s->m_playbackSpeed = r.F32();
    s->m_playbackSpeedType = r.S32();
    // Has to be set before the message and moment keyframes are read, because EventKey compares
    // their keys with it.
    s->m_length = r.F32();
    s->m_xorigin = float(r.S32());
    s->m_yorigin = float(r.S32());
    s->m_volume = r.F32();
    s->m_width = r.F32();
    s->m_height = r.F32();
    // The count is read before the call starts. If it fails it is 0, so the function does nothing
    // and the cleared ok carries on to the end.
    ReadMessageKeyframes(r, s, r.Count(20));
    const int32_t tracks = r.Count(32);
    for (int32_t i = 0; i < tracks && r.ok; ++i)
        if (CSequenceBaseTrack* t = SequenceBaseTrack_Load(r)) s->AddTrack(t, false);
    const int32_t functions = r.Count(8);
    for (int32_t i = 0; i < functions && r.ok; ++i) {
        CSequenceEvent e;
        e.m_event = r.S32();
        e.m_functionName = r.Text(r.U32());
        s->AddEventToFunctionPair(e);
    }
    ReadMomentKeyframes(r, s, r.Count(20));
    return r.ok;
}

// Turns a pointer into the image into a reader positioned there. A pointer before the base or
// beyond the image gives a reader that has already failed, so callers need only test ok.
Reader ImageReader(const uint8_t* at, const uint8_t* base)
{
    Reader r{base, g_nWADSize, 0};
    if (base == nullptr || at < base || uint64_t(at - base) > g_nWADSize) r.ok = false;
    else r.pos = uint64_t(at - base);
    return r;
}

}  // namespace

// ---------------------------------------------------------------- loaders

bool LoadSequence(CSequence* sequence, const uint8_t* record, uint8_t* base)
{
    // With any null argument nothing is read and the result is still true; false is kept for a
    // record that could not be read.
    if (sequence == nullptr || record == nullptr || base == nullptr) return true;
    Reader r = ImageReader(record, base);
    return ReadSequence(r, sequence);
}

bool Sequence_Load(uint8_t* chunk, uint32_t, uint8_t* base)
{
    Reader head = ImageReader(chunk, base);
    // The first word of the chunk is skipped; the count and then one offset per sequence follow.
    head.U32();
    const int32_t n = head.Count(4);
    if (!head.ok) {
        GameData_Error("chunk \"SEQN\" is shorter than its count of sequences says");
        return false;
    }
    if (!head.Make(uint64_t(n) * (sizeof(CSequence*) + sizeof(CSequence)))) return false;
    // At least one slot is asked for, so an empty chunk does not request zero bytes. The slots
    // have to start out null, because the loops below tell records from gaps by that.
    auto** made = static_cast<CSequence**>(MemoryManager::Alloc(sizeof(CSequence*) * size_t(n > 0 ? n : 1), __FILE__,
                                                               __LINE__, true));
    bool ok = true;
    int32_t failed = -1;
    for (int32_t i = 0; i < n && ok; ++i) {
        const uint32_t at = head.U32();
        // An offset of 0 is a gap. The slot stays null but still uses up its id: with three
        // offsets of which the middle one is 0, the sequences get ids 0 and 2.
        if (at == 0) continue;
        made[i] = new CSequence();
        // Each sequence gets a reader of its own, with a fresh ok and depth, while head keeps its
        // place in the offset table. The offset counts from the start of the image, not of the
        // chunk.
        Reader r{base, g_nWADSize, at};
        ok = ReadSequence(r, made[i]);
        if (!ok) failed = i;
    }
    if (!ok) {
        GameData_Error("chunk \"SEQN\": sequence %d is damaged (a count, an offset or a track lies outside the file)",
                       failed);
        // Includes the sequence that failed, since it was put in its slot before being read.
        // Curves its tracks registered on the way are taken out of the curve registry here.
        for (int32_t i = 0; i < n; ++i) ReleaseSequence(made[i]);
        MemoryManager::Free(made);
        return false;
    }
    // Up to this point the sequence registry has not been touched, so a refused chunk leaves its
    // contents as they were.
    g_SequenceManager.Reset(n);
    for (int32_t i = 0; i < n; ++i) {
        CSequence* s = made[i];
        if (s == nullptr) continue;
        g_SequenceManager.m_sequences[i] = s;
        s->m_id = i;
        s->m_loaded = true;
        // Holds the sequence as a global object, so the collector does not take it while the
        // registry refers to it.
        if (g_fGarbageCollection) AddGlobalObject(s);
    }
    MemoryManager::Free(made);
    return true;
}

bool AnimCurve_Load(uint8_t* chunk, uint32_t, uint8_t* base)
{
    Reader head = ImageReader(chunk, base);
    head.U32();
    const int32_t n = head.Count(4);
    if (!head.ok) {
        GameData_Error("chunk \"ACRV\" is shorter than its count of curves says");
        return false;
    }
    if (!head.Make(uint64_t(n) * (sizeof(CAnimCurve*) + sizeof(CAnimCurve)))) return false;
    auto** made = static_cast<CAnimCurve**>(MemoryManager::Alloc(sizeof(CAnimCurve*) * size_t(n > 0 ? n : 1), __FILE__,
                                                                __LINE__, true));
    bool ok = true;
    int32_t failed = -1;
    for (int32_t i = 0; i < n && ok; ++i) {
        const uint32_t at = head.U32();
        if (at == 0) continue;
        made[i] = new CAnimCurve();
        Reader r{base, g_nWADSize, at};
        made[i]->m_name = Sequence_CopyText(r.Text(r.U32()));
        r.U32();
        // Also catches a bad name offset: that clears ok, and ReadChannels then returns false
        // before making any channel.
        ok = ReadChannels(r, made[i]);
        if (!ok) failed = i;
    }
    if (!ok) {
        GameData_Error("chunk \"ACRV\": curve %d is damaged (a count or an offset lies outside the file)", failed);
        // These curves were made directly and never entered the registry, so they are deleted as
        // plain objects rather than through FreeCurve.
        for (int32_t i = 0; i < n; ++i) SequenceObject_Delete(made[i]);
        MemoryManager::Free(made);
        return false;
    }
    g_AnimCurveManager.Reset(n);
    for (int32_t i = 0; i < n; ++i) {
        CAnimCurve* c = made[i];
        if (c == nullptr) continue;
        g_AnimCurveManager.m_curves[i] = c;
        // The id is the position in the chunk's offset table, gaps included, as for sequences.
        c->m_id = i;
        c->m_createdInIDE = true;
        if (g_fGarbageCollection) AddGlobalObject(c);
    }
    MemoryManager::Free(made);
    return true;
}

// ---------------------------------------------------------------- preparation

static const char* const kEventNames[] = {
    "event_create", "event_destroy", "event_clean_up", "event_step", "event_step_begin", "event_step_end",
    "event_async_system",
};

// The value of method(undefined, function id).
static bool MethodOfFunction(int id, RValue& result)
{
    RValue args[2];
    SetUndefined(&args[0]);
    SetReal(&args[1], double(id));
    SetUndefined(&result);
    CoreMakeMethod(result, nullptr, nullptr, 2, args);
    // Success is judged by what came back: anything but an object counts as no method. The caller
    // has to free result in either case.
    return (result.kind & MASK_KIND_RVALUE) == VALUE_OBJECT;
}

// The sequences sprites carry, built as the sprite chunk reads their records. The
// sprite owns its sequence and lets it go in Clear (deleted, replaced, assigned onto,
// game end) through the release filled in here.
namespace {

bool LoadSpriteSequence(CSprite* sprite, const uint8_t* record, const uint8_t* base)
{
    auto* sequence = new CSequence();
    // On failure the sprite has not been changed yet, and the new sequence is released here
    // because nothing else refers to it.
    if (!LoadSequence(sequence, record, const_cast<uint8_t*>(base))) {
        ReleaseSequence(sequence);
        return false;
    }
    if (g_fGarbageCollection) AddGlobalObject(sequence);
    sprite->i_sequence = sequence;
    // The sequence places the sprite: its origin (whole pixels in the record) wins.
    // The cull radius stays the one the record's own origin gave.
    sprite->i_xorig = int32_t(std::trunc(sequence->m_xorigin));
    sprite->i_yorig = int32_t(std::trunc(sequence->m_yorigin));
    return true;
}

// The counterpart of LoadSpriteSequence: with the collector on, the sequence stops being a global
// object and is left to be collected.
void ReleaseSpriteSequence(CSequence* sequence)
{
    if (g_fGarbageCollection) RemoveGlobalObject(sequence);
    else delete sequence;
}

// The comma expression assigns both hooks during static initialisation and then yields true. The
// constant exists to make that happen, so removing it as unused would leave the hooks unfilled.
const bool g_spriteSequenceHooksFilled =
    (g_SpriteSequenceLoad = LoadSpriteSequence, g_SpriteSequenceRelease = ReleaseSpriteSequence, true);

}  // namespace

void Sequence_FreeSpriteSequences()
{
    // Before the curve and track registries go: a deleted track asks the curve registry
    // which of its curves are still its own.
    for (int32_t i = 0; i < Sprite_Number(); ++i)
        if (CSprite* sprite = Sprite_Data(i)) sprite->FreeSequence();
}

// Turns the function ids and names the loader stored into method values on the sequences and
// moment keys. It needs the sequence registry to be filled first, and does nothing when there is
// no instance table.
bool Sequence_Prepare()
{
    if (!Code_Variable_InstanceTableExists()) return true;
    // Walks the whole capacity, not the live count, because gaps in the ids may leave sequences
    // above that count.
    for (int32_t i = 0; i < g_SequenceManager.m_maxSequences; ++i) {
        CSequence* s = g_SequenceManager.m_sequences[i];
        if (s == nullptr) continue;
        CHashMap<int, int, 3>* events = s->m_eventFunctions;
        for (int e = 0; e < events->m_curSize; ++e) {
            if (events->m_elements[e].hash == 0) continue;
            // The key doubles as the index into kEventNames: 0 is "event_create" and 6 is
            // "event_async_system".
            const int event = events->m_elements[e].k;
            // Only the seven events with variables of their own can be bound.
            if (event < 0 || event > 6) continue;
            RValue method;
            if (MethodOfFunction(events->m_elements[e].v, method)) s->Add(kEventNames[event], method, 0);
            // Freed whether or not a method was made.
            FREE_RValue(&method);
        }
        CKeyFrameStore<CMomentEventKey*>* moments = s->m_momentKeyframes;
        for (int32_t k = 0; k < moments->m_numKeyframes; ++k) {
            // Only the first key of each moment keyframe is bound; names on its other channels are
            // left as they are.
            CMomentEventKey* key = moments->Get(k)->FirstKey();
            if (key == nullptr || key->m_functionName == nullptr) continue;
            int id = -1;
            if (Code_Function_Find(key->m_functionName, &id)) {
                // Gives the key an "event" value of -1 first, so the variable exists even if no
                // method can be made. A name that matches no function gets no "event" at all.
                key->Add("event", -1.0, 0);
                RValue method;
                if (MethodOfFunction(id, method)) key->Add("event", method, 0);
                FREE_RValue(&method);
            }
            MemoryManager::Free(key->m_functionName);
            // The name is dropped whether or not it was found. Setting it to null keeps it from
            // being freed twice and makes a second run skip this key.
            key->m_functionName = nullptr;
        }
    }
    return true;
}

// ---------------------------------------------------------------- lookups

bool Sequence_Exists(int32_t id) { return g_SequenceManager.GetSequenceFromID(id) != nullptr; }

// Hands out the sequence's own text, not a copy: it must not be freed or kept beyond the
// sequence's life.
const char* Sequence_Name(int32_t id)
{
    CSequence* s = g_SequenceManager.GetSequenceFromID(id);
    return s != nullptr ? s->m_name : nullptr;
}

int32_t Sequence_Find(const char* name)
{
    CSequence* s = g_SequenceManager.GetSequenceFromName(name);
    return s != nullptr ? s->m_id : -1;
}

// The live count bounds the walk, not the capacity: after a low slot is freed the
// highest entry is found by id but not listed.
void Sequence_List(std::vector<int32_t>& ids)
{
    // If slots 0 to 2 are filled and slot 0 is freed, the live count is 2, so slots 0 and 1 are
    // visited and only id 1 is listed. Ids are appended to whatever the vector already holds.
    const int32_t n = std::min(g_SequenceManager.m_numSequences, g_SequenceManager.m_maxSequences);
    for (int32_t i = 0; i < n; ++i)
        if (g_SequenceManager.m_sequences[i] != nullptr) ids.push_back(i);
}

bool AnimCurve_Exists(int32_t id) { return g_AnimCurveManager.GetCurveFromID(id) != nullptr; }

// The text belongs to the curve; null means either that no such curve exists or that it has no
// name.
const char* AnimCurve_Name(int32_t id)
{
    CAnimCurve* c = g_AnimCurveManager.GetCurveFromID(id);
    return c != nullptr ? c->m_name : nullptr;
}

// Gives -1 when no curve has the name, which is never a valid slot.
int32_t AnimCurve_Find(const char* name)
{
    CAnimCurve* c = g_AnimCurveManager.GetCurveFromName(name);
    return c != nullptr ? c->m_id : -1;
}

// Bounded by the live count, as the sequence list is.
void AnimCurve_List(std::vector<int32_t>& ids)
{
    // Taking the smaller of the two also keeps the index within the array if the live count were
    // ever above the capacity.
    const int32_t n = std::min(g_AnimCurveManager.m_numCurves, g_AnimCurveManager.m_maxCurves);
    for (int32_t i = 0; i < n; ++i)
        if (g_AnimCurveManager.m_curves[i] != nullptr) ids.push_back(i);
}
