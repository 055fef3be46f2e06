// Sequence events: the broadcast messages and moments the play head passes, collected
// while the step's sequence update evaluates the elements and run after it, and the
// sequences' own event functions (event_step and the rest) run with their instances
// as self.
#pragma once

class CSequence;
class CSequenceInstance;
template <typename T>
class Keyframe;
class CMessageEventKey;
class CMomentEventKey;
class CSequenceBaseTrack;

// Appends the broadcast-message and moment keyframes the instance's head passed in
// its latest evaluation; id names the layer element.
void HandleMessageEvents(CSequenceInstance* instance, CSequence* sequence, int id, double fps);
void HandleMomentEvents(CSequenceInstance* instance, CSequence* sequence, int id, double fps);
void ProcessMessageEvents();
void ProcessMomentEvents();
void ResetMessageEvents();
void ResetMomentEvents();

// Appends the broadcast-message keyframes of a sprite's sequence passed from lastHead
// to head (id: the layer element that shows the sprite).
void HandleSpriteMessageEvents(CSequence* sequence, int id, double fps, float speedScale, float direction,
                               float lastHead, float head);
// One entry of each list.
void AddMessageEvent(Keyframe<CMessageEventKey*>* keyframe, int id);
void AddSpriteMessageEvent(Keyframe<CMessageEventKey*>* keyframe, int id);
void AddMomentEvent(Keyframe<CMomentEventKey*>* keyframe, CSequenceInstance* instance);

// The key ranges of the track's (last linked) store between lastHead and head, at the
// sequence's speed times speedScale: up to two index ranges in starts and ends (-1 for
// none). False for a null track or sequence, or a track without a store.
bool GetTrackKeyRanges(float head, float lastHead, float direction, float speedScale, CSequenceBaseTrack* track,
                       CSequence* sequence, int starts[2], int ends[2]);

// The sprite-sequence messages of the step; then their list is emptied.
void ProcessSpriteMessageEvents();
void ResetSpriteMessageEvents();
