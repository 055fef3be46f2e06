// The sequence object model: sequences, their track trees, track tags and links,
// the fourteen kinds of track key, keyframes and keyframe stores, and the change
// counter that lets consumers skip unchanged data.
//
// Every class here but the tags is a collected script object. With the collector
// on, registries keep what they hold alive as global objects and everything else
// lives by reachability (Mark4GC); with it off, owners delete what they own.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/gc.h"
#include "core/hash_map.h"
#include "core/object_base.h"

class CAnimCurve;
struct GCContext;

// ---------------------------------------------------------------- change counter

extern int32_t g_CurrSeqObjChangeIndex;           // starts at 1, only grows
extern int32_t g_CurrTrackID;                     // next track id, starts at 0, never goes back

// The next track id, taken: every track constructor takes its id here.
int32_t GetTrackID();
inline int32_t GetCurrSeqObjChangeIndex() { return g_CurrSeqObjChangeIndex; }
inline int32_t GetNextSeqObjChangeIndex() { return g_CurrSeqObjChangeIndex++; }

enum : int32_t {
    OBJECT_KIND_SEQUENCE = 8,
    OBJECT_KIND_SEQUENCE_INSTANCE = 9,
    OBJECT_KIND_SEQUENCE_TRACK = 10,
    OBJECT_KIND_ANIMCURVE = 11,
    OBJECT_KIND_ANIMCURVE_CHANNEL = 12,
    OBJECT_KIND_ANIMCURVE_POINT = 13,
    OBJECT_KIND_SEQUENCE_KEYFRAME_STORE = 14,
    OBJECT_KIND_SEQUENCE_KEYFRAME = 15,
    OBJECT_KIND_SEQUENCE_TRACK_KEY = 16,
    OBJECT_KIND_SEQUENCE_EVAL_NODE = 18,
};

enum eSequenceTrackType : int32_t {
    eSTT_None = 0,
    eSTT_Graphic = 1,
    eSTT_Audio = 2,
    eSTT_Real = 3,
    eSTT_Color = 4,
    eSTT_Bool = 5,
    eSTT_String = 6,
    eSTT_Sequence = 7,
    eSTT_ClipMask = 8,
    eSTT_ClipMask_Mask = 9,
    eSTT_ClipMask_Subject = 10,
    eSTT_Group = 11,
    eSTT_SpriteFrames = 13,
    eSTT_Instance = 14,
    eSTT_Text = 17,
    eSTT_Particle = 18,
    eSTT_AudioEffect = 19,
};

enum : int32_t { eTT_Link = 0, eTT_Invisible = 1, eTT_Disable = 2 };

// Playback modes of a sequence.
enum : int32_t { ePlayback_Once = 0, ePlayback_Loop = 1, ePlayback_PingPong = 2 };

// ---------------------------------------------------------------- base

class CSequenceBaseClass : public QFObjectBase {
public:
    int32_t m_changeIndex;                        // counter value at the last change
    int32_t m_lastDirtyCheck;                     // counter value when dirtiness was last brought up to date

    CSequenceBaseClass();
    ~CSequenceBaseClass() override;               // gives back the object slot when still held
    CSequenceBaseClass(const CSequenceBaseClass&) = delete;
    CSequenceBaseClass& operator=(const CSequenceBaseClass&) = delete;

    virtual void UpdateDirtiness() {}
    virtual bool IsDirty(int32_t since);
    virtual void SignalChange() { m_changeIndex = GetNextSeqObjChangeIndex(); }

    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

protected:
    // Raises the change index to a part's when the part changed after since.
    void RaiseFrom(CSequenceBaseClass* part, int32_t since)
    {
        if (part != nullptr && part->IsDirty(since) && part->m_changeIndex > m_changeIndex)
            m_changeIndex = part->m_changeIndex;
    }
};

// Deletes an owned object when the collector is off (with it on the collector frees it).
void SequenceObject_Delete(QFObjectBase* obj);

// A copy of text in a memory-manager block, or null for null.
char* Sequence_CopyText(const char* text);

// ---------------------------------------------------------------- track keys

class CTrackKeyBase : public CSequenceBaseClass {
public:
    int32_t m_channel = -1;

    CTrackKeyBase();
    virtual void SetupObject() {}
};

class CGraphicTrackKey : public CTrackKeyBase {
public:
    int32_t m_spriteIndex = -1;
    CGraphicTrackKey() { SetupObject(); }
    void SetupObject() override;
};

class CInstanceTrackKey : public CTrackKeyBase {
public:
    int32_t m_objectIndex = -1;
    CInstanceTrackKey() { SetupObject(); }
    void SetupObject() override;
};

class CParticleTrackKey : public CTrackKeyBase {
public:
    int32_t m_particleSystemIndex = -1;
    CParticleTrackKey() { SetupObject(); }
    void SetupObject() override;
};

class CSequenceTrackKey : public CTrackKeyBase {
public:
    int32_t m_sequenceId = -1;
    CSequenceTrackKey() { SetupObject(); }
    void SetupObject() override;
    bool Mark4GC(uint32_t* map, int count) override;
};

class CAudioTrackKey : public CTrackKeyBase {
public:
    int32_t m_soundIndex = -1;
    int32_t m_emitterIndex = -1;
    int32_t m_playbackMode = 0;
    CAudioTrackKey() { SetupObject(); }
    void SetupObject() override;
};

class CTextTrackKey : public CTrackKeyBase {
public:
    char* m_text = nullptr;                       // owned copy
    bool m_wrap = false;
    int32_t m_wrapMode = 0;
    int32_t m_alignment = 0;                      // horizontal in bits 0-7, vertical in bits 8-15
    int32_t m_origin = 0;
    int32_t m_fontIndex = -1;
    CTextTrackKey() { SetupObject(); }
    ~CTextTrackKey() override;
    void SetupObject() override;
};

class CBoolTrackKey : public CTrackKeyBase {
public:
    bool m_value = false;
    CBoolTrackKey() { SetupObject(); }
    void SetupObject() override;
};

class CStringTrackKey : public CTrackKeyBase {
public:
    char* m_value = nullptr;                      // owned copy
    CStringTrackKey() { SetupObject(); }
    ~CStringTrackKey() override;
    void SetupObject() override;
};

class CSpriteFramesTrackKey : public CTrackKeyBase {
public:
    int32_t m_imageIndex = 0;
    CSpriteFramesTrackKey() { SetupObject(); }
    void SetupObject() override;
};

// The keys whose value a curve may shape (real, colour, audio effect).
class CCurveTrackKey : public CTrackKeyBase {
public:
    int32_t m_embeddedCurve = 0;                  // nonzero: m_curve, when present, is the curve
    int32_t m_curveId = -1;                       // else this curve of the curve registry
    // Embedded curve, not registered; the key never frees it, since a script may
    // still hold the curve after the key is gone.
    CAnimCurve* m_curve = nullptr;

    CAnimCurve* GetCurve() const;                 // the curve that shapes the value, or null
    void SetEmbeddedCurve(CAnimCurve* curve);
    bool Mark4GC(uint32_t* map, int count) override;
};

class CRealTrackKey : public CCurveTrackKey {
public:
    float m_value = 0.0f;
    CRealTrackKey() { SetupObject(); }
    void SetupObject() override;
};

class CColorTrackKey : public CCurveTrackKey {
public:
    uint32_t m_colour = 0xFFFFFFFFu;              // red bits 0-7, green 8-15, blue 16-23, alpha 24-31
    CColorTrackKey() { SetupObject(); }
    void SetupObject() override;
};

class CAudioEffectTrackKey : public CCurveTrackKey {
public:
    float m_value = 0.0f;
    CAudioEffectTrackKey() { SetupObject(); }
    void SetupObject() override;
};

class CMessageEventKey : public CTrackKeyBase {
public:
    int32_t m_numMessages = 0;
    char** m_messages = nullptr;                  // owned copies (entries may be null)
    CMessageEventKey() { SetupObject(); }
    ~CMessageEventKey() override;
    void SetupObject() override;
};

class CMomentEventKey : public CTrackKeyBase {
public:
    char* m_functionName = nullptr;               // owned; kept only until preparation binds "event"
    CMomentEventKey();
    ~CMomentEventKey() override;
};

// ---------------------------------------------------------------- keyframes and stores

// What every keyframe has, whatever its keys.
class CKeyframeBase : public CSequenceBaseClass {
public:
    float m_key = 0.0f;                           // first frame
    float m_length = 0.0f;                        // in frames
    bool m_stretch = false;                       // lasts until the next keyframe (the last: for ever)
    bool m_disabled = false;                      // not read by playback

    CKeyframeBase();
    // The key of a channel; when the keyframe has none for it, the key of its first
    // occupied channel slot (substituted set). Null when it has no key at all.
    virtual CTrackKeyBase* KeyForChannel(int channel, bool* substituted) const = 0;
    virtual CTrackKeyBase* FirstKeyBase() const = 0;   // the key of the first occupied channel slot
    virtual std::vector<CTrackKeyBase*> Keys() const = 0;   // in the channel map's slot order
    // Whether the key is of the class this keyframe's channels hold.
    virtual bool TakesKey(const CTrackKeyBase* key) const = 0;
    // Stores a key TakesKey accepts under the channel, replacing any key there.
    virtual void PutKey(int channel, CTrackKeyBase* key) = 0;
    virtual void ClearKeys() = 0;                 // empties the channel map; its capacity stays
};

template <typename T>
class Keyframe : public CKeyframeBase {
public:
    CHashMap<int, T, 0>* m_channels;              // channel -> key; the map is owned, the keys are not

    Keyframe() : m_channels(new CHashMap<int, T, 0>()) {}
    ~Keyframe() override;

    // The key of the first occupied channel slot, or null.
    T FirstKey() const;
    CTrackKeyBase* FirstKeyBase() const override { return FirstKey(); }
    std::vector<CTrackKeyBase*> Keys() const override
    {
        std::vector<CTrackKeyBase*> keys;
        for (int i = 0; i < m_channels->m_curSize; ++i)
            if (m_channels->m_elements[i].hash != 0 && m_channels->m_elements[i].v != nullptr)
                keys.push_back(m_channels->m_elements[i].v);
        return keys;
    }
    bool TakesKey(const CTrackKeyBase* key) const override
    {
        return dynamic_cast<const std::remove_pointer_t<T>*>(key) != nullptr;
    }
    void PutKey(int channel, CTrackKeyBase* key) override { m_channels->Insert(channel, static_cast<T>(key)); }
    void ClearKeys() override { m_channels->Clear(); }
    CTrackKeyBase* KeyForChannel(int channel, bool* substituted) const override
    {
        const T* key = m_channels->Find(channel);
        *substituted = key == nullptr;
        return key != nullptr ? *key : FirstKey();
    }
    void ResolveChannelLinkage();
    void UpdateDirtiness() override;
    bool Mark4GC(uint32_t* map, int count) override;
};

class IKeyframeStore : public CSequenceBaseClass {
public:
    CKeyframeBase** m_keyframes = nullptr;        // memory-manager block, ascending keys
    int32_t m_numKeyframes = 0;
    int32_t m_capacity = 0;

    IKeyframeStore();
    ~IKeyframeStore() override;                   // frees the array; deletes the keyframes with the collector off

    int32_t getKeyframeCount() const { return m_numKeyframes; }
    CKeyframeBase* GetKeyframeBase(int32_t index) const
    {
        return index >= 0 && index < m_numKeyframes ? m_keyframes[index] : nullptr;
    }

    // Up to two ranges of keyframes passed by the play head (first/last: two entries each).
    bool GetKeyframeIndexRanges(int mode, float rate, float length, float from, float to, float direction,
                                int* first, int* last, bool inclusive, bool wrapped) const;
    bool GetKeyframeIndexRange(float from, float to, int& first, int& last, float direction, bool inclusive,
                               float endPosition) const;
    int GetKeyframeIndexAtFrame(float frame, float sequenceLength) const;

    void UpdateDirtiness() override;
    bool Mark4GC(uint32_t* map, int count) override;

protected:
    // Makes room at the insertion point of key; -1 when a keyframe has that key.
    int32_t InsertionIndex(float key);
    void Place(int32_t index, CKeyframeBase* keyframe);
};

template <typename T>
class CKeyFrameStore : public IKeyframeStore {
public:
    Keyframe<T>* Get(int32_t index) const { return static_cast<Keyframe<T>*>(GetKeyframeBase(index)); }
    Keyframe<T>* GetKeyframeAtFrame(float frame, float sequenceLength) const
    {
        return Get(GetKeyframeIndexAtFrame(frame, sequenceLength));
    }

    // Inserts a keyframe in key order, taking over channels; false (channels stay the
    // caller's) when a keyframe with an equal key exists.
    bool AddKeyframeCommon(float key, float length, bool stretch, bool disabled, CHashMap<int, T, 0>* channels);
    bool AddKeyframe(float key, float length, bool stretch, bool disabled, CHashMap<int, T, 0>* channels);
};

// ---------------------------------------------------------------- tracks

class CSequence;
class CSequenceBaseTrack;
struct TrackEval;

class TrackTag {
public:
    int32_t m_type;
    explicit TrackTag(int32_t type) : m_type(type) {}
    virtual ~TrackTag() = default;
};

class TagLink : public TrackTag {
public:
    int32_t m_trackId;                            // the linked track's id
    CSequenceBaseTrack* m_track = nullptr;        // resolved lazily
    explicit TagLink(int32_t id) : TrackTag(eTT_Link), m_trackId(id) {}
};

class TagInvisible : public TrackTag {
public:
    TagInvisible() : TrackTag(eTT_Invisible) {}
};

class TagDisable : public TrackTag {
public:
    TagDisable() : TrackTag(eTT_Disable) {}
};

class CSequenceBaseTrack : public CSequenceBaseClass {
public:
    int32_t m_trackId;
    int32_t m_type = eSTT_None;
    char* m_name = nullptr;                       // owned copy
    int32_t m_builtinName = 0;                    // eBuiltinTrack: the parameter the track drives
    int32_t m_traits = 0;
    bool m_isCreationTrack = false;               // the evaluation flag of the game data
    int32_t m_numCurves = 0;
    int32_t m_curvesCapacity = 0;
    CAnimCurve** m_curves = nullptr;              // memory-manager block
    CSequenceBaseClass* m_parent = nullptr;       // a sequence or a track
    CSequenceBaseTrack* m_subTracks = nullptr;    // first sub-track
    CSequenceBaseTrack* m_lastSubTrack = nullptr;
    CHashMap<int, TrackTag*, 3>* m_tags = nullptr;
    CSequenceBaseTrack* m_next = nullptr;
    CSequenceBaseTrack* m_prev = nullptr;

    CSequenceBaseTrack();
    ~CSequenceBaseTrack() override;

    virtual void SetupObject();
    virtual IKeyframeStore** getKeyframeStoreRef() { return nullptr; }
    virtual IKeyframeStore* getKeyframeStore() const { return nullptr; }

    CSequenceBaseTrack* getLinkedTrack();
    CSequenceBaseTrack* getLastLinkedTrack();     // the end of the link chain (this without a link)
    IKeyframeStore* getKeyframes();               // the store of the end of the link chain
    int32_t getKeyframeCount() { IKeyframeStore* s = getKeyframes(); return s != nullptr ? s->getKeyframeCount() : 0; }
    bool visible() const { return m_tags == nullptr || m_tags->Find(eTT_Invisible) == nullptr; }
    bool enabled() const { return m_tags == nullptr || m_tags->Find(eTT_Disable) == nullptr; }
    void setVisible(bool visible);                // false adds an invisible tag, true removes it
    void setEnabled(bool enabled);                // the same with a disable tag
    void AssignBuiltinTrackName();                // the parameter number m_name gives

    void AddTag(TrackTag* tag);                   // replaces a tag of the same type
    void AddCurve(CAnimCurve* curve);
    void AddTrack(CSequenceBaseTrack* track, bool append);
    // Puts track in the place of sub-track index, which leaves the list; nothing for a
    // null track, a negative index or an index past the list.
    void ReplaceTrack(CSequenceBaseTrack* track, int index);
    int32_t GetNumTracks() const;                 // sub-tracks
    // Takes a sub-track of this one out of the list; nothing for another's.
    void RemoveTrack(CSequenceBaseTrack* track);
    CAnimCurve* GetCurve(int id) const;           // the first of the track's curves with that id
    // The first sub-track driving the parameter; the integer is not touched.
    CSequenceBaseTrack* GetRemappedParameter(int32_t builtin, int& index) const;
    void GetTrackRemap(int32_t&, int&) const {}  // remaps nothing
    // This track's parameter sub-tracks at the head into eval (track_eval.cpp).
    void EvaluateTrack(float head, float length, TrackEval& eval, uint32_t flags);

    bool Mark4GC(uint32_t* map, int count) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;
    void PreFree() override;

private:
    void LeaveRegistries();                       // curves out of the curve registry, this out of the id map
};

// A point of a sampled polyline: a curve channel's (position, value) or a parameter
// track's (frame, value).
struct CCachedPoint {
    float x;
    float value;
};

// A track whose keyframes give numbers: each channel is sampled once into a row of
// (frame, value) points, read by steps or linearly until the keyframes change.
class CSequenceParameterTrack : public CSequenceBaseTrack {
public:
    int32_t m_interpolation = 0;                  // 0 steps, 1 linear
    int32_t m_numCachedRows = 0;
    int32_t* m_cachedPointCounts = nullptr;       // per row; -1 for a row made only as room
    int32_t* m_cachedPointCapacities = nullptr;   // per row
    CCachedPoint** m_cachedPoints = nullptr;      // per row, memory-manager blocks

    CSequenceParameterTrack();
    ~CSequenceParameterTrack() override;
    void FreeCache();

    virtual bool getCachedChannelVal(int channel, float head, float length, float* out);
    // One float (a colour track: one colour word); false, out untouched, for a disabled
    // track, one without keyframes, or a channel without points.
    virtual bool getValue(int channel, float head, float length, void* out);
    virtual void UpdateCachedPoints(int channel, float length);
    virtual bool AreKeyframesDirty(int since);
    virtual int GetKeyframeChangeIndex();
    // The integral of the channel over frames from..to, at least 0.
    bool calculateAnimDistance(int channel, float from, float to, float unused, float* out);
    // Follows the link chain and reads the last track's value.
    bool evaluate(int channel, float head, float length, void* out);
    CCachedPoint* AllocNewCachedPoint(int channel);

protected:
    // Rebuilds the rows when stale (the channel's own first of all); the channel's point count.
    int32_t RefreshRows(int channel, float length);
    bool Readable();                              // enabled, with keyframes
    void EnsureRow(int channel);
};

// A track class that keeps its keyframes in a store of key class Key.
template <class Base, class Key, int32_t Type>
class CSequenceKeyedTrack : public Base {
public:
    using Store = CKeyFrameStore<Key*>;
    Store* m_keyframeStore;

    CSequenceKeyedTrack();
    ~CSequenceKeyedTrack() override { SequenceObject_Delete(m_keyframeStore); }
    IKeyframeStore** getKeyframeStoreRef() override { return reinterpret_cast<IKeyframeStore**>(&m_keyframeStore); }
    IKeyframeStore* getKeyframeStore() const override { return m_keyframeStore; }
    // The store that receives this track's keyframes: that of the end of its link chain.
    Store* LinkedStore() { return static_cast<Store*>(this->getKeyframes()); }
};

class CSequenceGraphicTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CGraphicTrackKey, eSTT_Graphic> {};
class CSequenceBoolTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CBoolTrackKey, eSTT_Bool> {};
class CSequenceStringTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CStringTrackKey, eSTT_String> {};
class CSequenceSequenceTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CSequenceTrackKey, eSTT_Sequence> {};
class CSequenceSpriteFramesTrack
    : public CSequenceKeyedTrack<CSequenceBaseTrack, CSpriteFramesTrackKey, eSTT_SpriteFrames> {
public:
    // The (fractional) frame index shown at head; -1 when none.
    float getValue(float head);
};
class CSequenceInstanceTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CInstanceTrackKey, eSTT_Instance> {};
class CSequenceTextTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CTextTrackKey, eSTT_Text> {};
class CSequenceParticleTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CParticleTrackKey, eSTT_Particle> {};
class AudioBusStruct;
class AudioEffectStruct;

// An audio track plays its keys' sounds through emitters linked to its own bus, whose
// eight effect slots hold the effects of its audio-effect sub-tracks.
class CSequenceAudioTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CAudioTrackKey, eSTT_Audio> {
public:
    AudioBusStruct* m_bus = nullptr;              // made when first needed; null while audio is off

    ~CSequenceAudioTrack() override;
    void InstantiateBus();
    // Puts an effect into the highest free slot of the bus.
    void PushEffectStruct(AudioEffectStruct* effect);
    // Lays the effects of the audio-effect sub-tracks onto the slots from 7 down.
    void UpdateBusLayout();
    bool Mark4GC(uint32_t* map, int count) override;
};

class CSequenceRealTrack : public CSequenceKeyedTrack<CSequenceParameterTrack, CRealTrackKey, eSTT_Real> {
public:
    CSequenceRealTrack() { SetupObject(); }
    void SetupObject() override;
};
class CSequenceColorTrack : public CSequenceKeyedTrack<CSequenceParameterTrack, CColorTrackKey, eSTT_Color> {
public:
    CSequenceColorTrack() { SetupObject(); }
    void SetupObject() override;
    // The colour word of channels 0 alpha, 1 red, 2 green, 3 blue.
    bool getValue(int channel, float head, float length, void* out) override;
};
// A track whose channels are the parameters of one effect (or, named
// "audioEffect_bus", of its parent audio track's bus); channel 0 is "bypass".
class CSequenceAudioEffectTrack
    : public CSequenceKeyedTrack<CSequenceParameterTrack, CAudioEffectTrackKey, eSTT_AudioEffect> {
public:
    AudioEffectStruct* m_effect = nullptr;        // made at the first evaluation

    CSequenceAudioEffectTrack() { SetupObject(); }
    ~CSequenceAudioEffectTrack() override;
    void SetupObject() override;
    // Before the first point a channel starts from its parameter's default; bypass
    // steps, whole-number parameters are floored.
    bool getCachedChannelVal(int channel, float head, float length, float* out) override;
    // Makes the track's effect and hands it to the parent audio track's bus.
    void InstantiateEffect();
    bool Mark4GC(uint32_t* map, int count) override;
};

// The effect type of a track's parameter number 35-45 (eBuiltinTrack); -1, reported,
// for any other number.
int32_t AudioEffectTypeFromTrackName(int32_t builtinName);

class CSequenceClipMaskTrack : public CSequenceBaseTrack {
public:
    CSequenceClipMaskTrack() { m_type = eSTT_ClipMask; SetupObject(); }
    void SetupObject() override;
    // Puts track in the place of the first sub-track of the kind (mask or subject), or
    // appends it when there is none; a null track just takes the found one out. It hides
    // the base's ReplaceTrack by index, which a clip mask's list reaches as a track's.
    void ReplaceTrack(CSequenceBaseTrack* track, int kind);
    CSequenceBaseTrack* GetMaskTrack() const;     // the first sub-track of type 9, or null
    CSequenceBaseTrack* GetSubjectTrack() const;  // the first of type 10, or null
};
class CSequenceClipMask_MaskTrack : public CSequenceBaseTrack {
public:
    CSequenceClipMask_MaskTrack() { m_type = eSTT_ClipMask_Mask; }
};
class CSequenceClipMask_SubjectTrack : public CSequenceBaseTrack {
public:
    CSequenceClipMask_SubjectTrack() { m_type = eSTT_ClipMask_Subject; }
};
class CSequenceGroupTrack : public CSequenceBaseTrack {
public:
    CSequenceGroupTrack() { m_type = eSTT_Group; }
};

// A new track of a type (eSequenceTrackType), or null for a type no class has.
CSequenceBaseTrack* Sequence_NewTrack(int32_t type);

// ---------------------------------------------------------------- sequence

// An entry of a sequence's event table: an event number (0-6, -1 for none) and the
// name of the function it calls.
struct CSequenceEvent {
    int32_t m_event = -1;
    const char* m_functionName = nullptr;         // not owned; null or empty for none
};

class CSequence : public CSequenceBaseClass {
public:
    int32_t m_id = 0;                             // registry slot
    char* m_name = nullptr;                       // owned copy
    int32_t m_playbackMode = ePlayback_Once;
    float m_playbackSpeed = 30.0f;
    int32_t m_playbackSpeedType = 0;
    float m_length = 0.0f;
    float m_xorigin = 0.0f;
    float m_yorigin = 0.0f;
    float m_volume = 1.0f;
    float m_width = 0.0f;
    float m_height = 0.0f;
    bool m_loaded = false;                        // from the game data: scripts cannot destroy it
    CKeyFrameStore<CMessageEventKey*>* m_messageEventKeyframes;
    CKeyFrameStore<CMomentEventKey*>* m_momentKeyframes;
    CSequenceBaseTrack* m_tracks = nullptr;       // first top-level track
    CSequenceBaseTrack* m_lastTrack = nullptr;
    CHashMap<int, int, 3>* m_eventFunctions;      // event number (0-6) -> function id

    CSequence();
    // Deletes the stores and, with the collector off, the top-level tracks too (a
    // sequence owns its tracks as a track owns its sub-tracks).
    ~CSequence() override;

    void AddTrack(CSequenceBaseTrack* track, bool append);
    // Puts track in the place of top-level entry index, as a track does with its own.
    void ReplaceTrack(CSequenceBaseTrack* track, int index);
    int32_t GetNumTracks() const;                 // top-level tracks
    void RemoveTrack(CSequenceBaseTrack* track);  // a top-level track of this sequence out of the list
    // Enters event number -> function id when the number is not -1 and the name names a
    // function; nothing otherwise.
    void AddEventToFunctionPair(const CSequenceEvent& event);
    // The object indices of the instance tracks, each once in the order met; count
    // receives their number. The array is the caller's (memory manager); null for none.
    int32_t* GetObjectIDs(int32_t& count);
    bool Mark4GC(uint32_t* map, int count) override;
};

void GetObjectIDsFromTrack(CSequenceBaseTrack* track, int32_t*& ids, int32_t& count);

// ---------------------------------------------------------------- template members

template <typename T>
Keyframe<T>::~Keyframe()
{
    // Only the map: its keys may be shared with another keyframe (the script channel
    // setters put one key into several), so they are never deleted here.
    delete m_channels;
}

template <typename T>
T Keyframe<T>::FirstKey() const
{
    for (int i = 0; i < m_channels->m_curSize; ++i)
        if (m_channels->m_elements[i].hash != 0) return m_channels->m_elements[i].v;
    return nullptr;
}

void Keyframe_Barrier(QFObjectBase* keyframe, QFObjectBase* key);
bool Keyframe_MarkKey(QFObjectBase* keyframe, QFObjectBase* key);

template <typename T>
void Keyframe<T>::ResolveChannelLinkage()
{
    for (int i = 0; i < m_channels->m_curSize; ++i)
        if (m_channels->m_elements[i].hash != 0) Keyframe_Barrier(this, m_channels->m_elements[i].v);
}

void CurveKey_RaiseFromCurve(CSequenceBaseClass* keyframe, CCurveTrackKey* key, int32_t since);

template <typename T>
void Keyframe<T>::UpdateDirtiness()
{
    const int32_t since = m_changeIndex;
    for (int i = 0; i < m_channels->m_curSize; ++i) {
        if (m_channels->m_elements[i].hash == 0 || m_channels->m_elements[i].v == nullptr) continue;
        auto* key = m_channels->m_elements[i].v;
        // Real and audio-effect keyframes change with their keys' curves too. A key a
        // script edited has changed as well: the rows a parameter track caches from it
        // would otherwise keep the value from before the edit.
        if constexpr (std::is_same_v<T, CRealTrackKey*> || std::is_same_v<T, CAudioEffectTrackKey*>)
            CurveKey_RaiseFromCurve(this, key, since);
        RaiseFrom(key, since);
    }
}

template <typename T>
bool Keyframe<T>::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    for (int i = 0; i < m_channels->m_curSize; ++i)
        if (m_channels->m_elements[i].hash != 0) Keyframe_MarkKey(this, m_channels->m_elements[i].v);
    return true;
}

template <typename T>
bool CKeyFrameStore<T>::AddKeyframeCommon(float key, float length, bool stretch, bool disabled,
                                          CHashMap<int, T, 0>* channels)
{
    const int32_t index = InsertionIndex(key);
    if (index < 0) return false;
    auto* keyframe = new Keyframe<T>();
    keyframe->m_key = key;
    keyframe->m_length = length;
    keyframe->m_stretch = stretch;
    // The data's flag is kept: dropped, every loaded keyframe read as not disabled.
    keyframe->m_disabled = disabled;
    delete keyframe->m_channels;
    keyframe->m_channels = channels;
    keyframe->ResolveChannelLinkage();
    Place(index, keyframe);
    keyframe->SignalChange();
    SignalChange();
    return true;
}

void RealStore_BarrierToCurve(IKeyframeStore* store, CCurveTrackKey* key);

template <typename T>
bool CKeyFrameStore<T>::AddKeyframe(float key, float length, bool stretch, bool disabled,
                                    CHashMap<int, T, 0>* channels)
{
    if (!AddKeyframeCommon(key, length, stretch, disabled, channels)) return false;
    if constexpr (std::is_base_of_v<CCurveTrackKey, std::remove_pointer_t<T>>) {
        for (int i = 0; i < channels->m_curSize; ++i)
            if (channels->m_elements[i].hash != 0) RealStore_BarrierToCurve(this, channels->m_elements[i].v);
    }
    return true;
}

void Track_AttachStore(CSequenceBaseTrack* track, IKeyframeStore* store);

template <class Base, class Key, int32_t Type>
CSequenceKeyedTrack<Base, Key, Type>::CSequenceKeyedTrack()
{
    this->m_type = Type;
    m_keyframeStore = new Store();
    Track_AttachStore(this, m_keyframeStore);
}
