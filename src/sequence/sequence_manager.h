// The sequence manager: the sequence registry (ids are slots), the track id map, and
// the entry points the game step and the runner's shut-down call.
//
// Each step every sequence element of the room plays its sequence instance: the head
// advances and wraps by the playback mode, and the track tree is evaluated into the
// instance's node tree (sequence_player.cpp), which the layer drawing then draws.
#pragma once

#include <cstdint>

#include "core/hash_map.h"

class CLayerSequenceElement;
class CRoom;
class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class QFObjectBase;
struct qfMatrix;
struct TrackEval;
class TrackEvalNode;

// A room's legacy sequence list in the game data: count little-endian 32-bit sequence
// ids, checked to lie inside the data by whoever made the view.
struct QFRoomSequences {
    uint32_t count = 0;
    const uint8_t* ids = nullptr;
};

class CSequenceManager {
public:
    CSequence** m_sequences = nullptr;            // memory-manager block; null for a free slot
    int32_t m_numSequences = 0;                   // live count (a loaded chunk counts its empty slots)
    int32_t m_maxSequences = 0;                   // slot count
    CSequenceInstance** m_instances = nullptr;    // memory-manager block; null for a free slot
    int32_t m_numInstances = 0;
    int32_t m_maxInstances = 0;
    CHashMap<int, CSequenceBaseTrack*, 3> m_trackIdMap;   // every live track by id

    CSequence* GetNewSequence();                  // in the lowest free slot; null when none is found
    void FreeSequence(CSequence* sequence);
    CSequence* GetSequenceFromID(int32_t id) const;
    CSequence* GetSequenceFromName(const char* name) const;
    bool IsLiveSequence(const CSequence* sequence) const;
    void Reset(int32_t n);                        // n empty slots, live count n (the chunk loader)
    void Clean();                                 // releases every sequence and instance, empties the slots

    CSequenceInstance* GetNewInstance();          // in the lowest free slot; null when none is found
    void FreeInstance(CSequenceInstance* instance);
    CSequenceInstance* GetInstanceFromID(int32_t id) const;

    // Plays one element for a step (drawOnly false), or brings an element a script
    // changed up to date for drawing (drawOnly true).
    static void EvaluateLayerSequenceElement(CLayerSequenceElement* element, bool drawOnly);
    // Walks track and its following siblings, evaluating each into the node in *slot.
    static void HandleUpdateTracks(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                                   TrackEvalNode** slot, QFObjectBase* parent, qfMatrix& matrix,
                                   CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* track, float head,
                                   float lastHead, float direction, bool force);
    // The node *slot holds (made under parent when there is none); *slot moves on to
    // the node's next link.
    static TrackEvalNode* GetOrEmplaceTrackEvalNode(QFObjectBase* parent, TrackEvalNode*** slot);
    // The handlers of the track kinds, given a track's evaluation on every visit (sprite,
    // text; they add origins only when it was evaluated on this visit) or its world matrix
    // (instance, audio, particle); a sequence track is handled before (afterMatrix false)
    // and after (true) its matrix is built.
    static void HandleSpriteTrackUpdate(TrackEval& eval, CSequenceInstance* instance, CSequence* sequence,
                                        CSequenceBaseTrack* track, float head, float lastHead, float direction,
                                        float length, bool evaluated);
    static void HandleTextTrackUpdate(TrackEval& eval, CSequenceBaseTrack* track, float head, float length,
                                      bool evaluated);
    static void HandleSequenceTrackUpdate(CLayerSequenceElement* element, CSequence* sequence,
                                          CSequenceInstance* instance, TrackEvalNode* node, qfMatrix& matrix,
                                          CSequenceBaseTrack* track, float head, float lastHead, float direction,
                                          bool afterMatrix, bool evaluated);
    static void HandleInstanceTrackUpdate(CLayerSequenceElement* element, CSequence* sequence,
                                          CSequenceInstance* instance, TrackEval& eval, const qfMatrix& m,
                                          CSequenceBaseTrack* track, float head);
    static void HandleAudioTrackUpdate(CSequence* sequence, CSequenceInstance* instance, TrackEval& eval,
                                       const qfMatrix& m, CSequenceBaseTrack* track, float head, float lastHead,
                                       float direction);
    static void HandleParticleTrackUpdate(CSequence* sequence, CSequenceInstance* instance, TrackEval& eval,
                                          const qfMatrix& m, CSequenceBaseTrack* track, float head);
    // Adds a room's legacy sequence list as elements of a new layer; built with the
    // room's layers (layers/layer_build.cpp), which this library sits below.
    static void BuildRoomSequences(CRoom* room, QFRoomSequences* list);
    // The playback mode's rule for a head that left 0..length.
    static void HandleSequenceWrapping(CSequence* sequence, float& head, float& direction, bool& reachedEnd,
                                       bool& wrapped);
    // Frames of a sprite's own sequence that pass in one frame of the outer sequence
    // showing the sprite, both clocks taken to seconds; 0 when the outer one stands still.
    static float SpriteSequenceRate(const CSequence* sprite, const CSequence* outer);

    // Runs the sequences' event functions of the event (type, number) for the room's
    // sequence elements: type 3 number 1 begin step, 0 step, 2 end step; type 7 the
    // asynchronous events.
    static void PerformInstanceEvents(CRoom* room, int type, int number);
    // Runs one instance's event function of the event: 0 create, 1 destroy, 12 clean-up,
    // or a step event; paused and finished instances too.
    static void HandleInstanceEvent(CSequenceInstance* instance, int type, int number);
    // Advances and evaluates every sequence element of the room and drives its
    // instances, sounds and particle systems.
    static void UpdateInstancesForRoom(CRoom* room);
};

extern CSequenceManager g_SequenceManager;

void FINALIZE_Sequence_Main();                    // empties the registries at shut-down
