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
// The sprite-sequence messages of the step; then their list is emptied.
void ProcessSpriteMessageEvents();
void ResetSpriteMessageEvents();
