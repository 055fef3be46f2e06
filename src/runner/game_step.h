// One game step: input, movement and animation, every event stage in its fixed
// order (each followed by the refresh of the instance lists and a stop when a room
// change is pending), the draw stage and the collection; and, after the frame, the
// pending room change. The step as a whole can be replaced (rollback sessions) by a
// function that runs the default stages itself.
//
// Also here: the deferred-change lists that instances fill during a step, and the
// per-instance animation of the image index.
//
// Relies on the event stages (event_stages.h, input_events.h, collision_events.h),
// the room lifecycle (run_main.h) and the neighbours' per-step services.
#pragma once

#include <cstdint>
#include <vector>

#include "core/room.h"

class CInstance;


// The default stages, for a replacement step function.
class DefaultSteps {
public:
    void Begin();
    void CheckLoadGame();
    void HandleIO();
    void Update();
    void Draw();
    void End();
    bool CheckRoomChange();
};
typedef void (*StepFunction)(DefaultSteps& steps);

DefaultSteps& GetDefaultSteps();
void SetStepFunction(StepFunction function);      // null: the default step again

void DoAStep();
void DoAStep_Begin();
void DoAStep_IO();
void DoAStep_Update();
void DoAStep_Draw();
void DoAstep_End();
// Acts on the pending room change; true when the game ended.
bool DoAStep_CheckRoomChange();

void Run_ResizeEvent(int width, int height);      // the next step sends the resize draw event
void Instance_Animate(CInstance* instance);
// For an instance whose sprite's frames come from the sprite's sequence: moves it to a
// position of that sequence (wrapped by its playback mode) and shows the frame there;
// jump: a script set the frame, not the animation. The position that shows an image
// index (the index itself for other sprites).
void SetNewSequencePosition(CInstance* instance, float position, bool jump);
float ConvertImageIndexToSequencePos(CInstance* instance, float index);

void ChangeInstanceTypes();
void ChangeInstanceDepths();
void ChangeParticleDepths();
void ProcessLayerElementDeletedList();
// Takes a dying instance out of the pending activation set and the pending object
// change and depth change lists (the remaining entries keep their order).
void RemoveFromActiveLists(CInstance* instance);

void INITIALIZE_Main();
void FINALIZE_Run_Main();

void SetCurrentRollbackFrame(int64_t frame);
int64_t GetCurrentRollbackFrame();
void SetConfirmedRollbackFrame(int64_t frame);
int64_t GetConfirmedRollbackFrame();
void SetInRollbackMultiplayer(bool on);
bool GetInRollbackMultiplayer();

// Moves the running room's instances one step by their speeds and paths; true when
// the room's physics world moved them instead (flag goes to the world's update).
bool HandleInstanceMovement(bool flag);
