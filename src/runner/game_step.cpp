// The game step, its stages and the deferred-change lists.
#include "runner/game_step.h"

#include <algorithm>
#include <cmath>

#include "core/debug_tags.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/profiler_hooks.h"
#include "core/qf_value.h"
#include "core/shell_hooks.h"
#include "core/timing.h"
#include "draw/effects_manager.h"
#include "draw/sprite.h"
#include "gfx/frame_timing.h"
#include "gfx/render_state.h"
#include "gfx/texture_load_manager.h"
#include "layers/layer_manager.h"
#include "net/networking.h"
#include "net/wallpaper.h"
#include "platform/input/gamepad.h"
#include "platform/input/io_state.h"
#include "runner/collision_events.h"
#include "runner/command_line.h"
#include "runner/debug_hooks.h"
#include "runner/event_stages.h"
#include "runner/event_state.h"
#include "runner/game_header.h"
#include "runner/input_events.h"
#include "runner/main_loop.h"
#include "runner/room_draw.h"
#include "runner/room_main.h"
#include "runner/run_main.h"
#include "runner/saved_game.h"
#include "sequence/sequence.h"
#include "sequence/sequence_events.h"
#include "sequence/sequence_manager.h"
#include "world/particle_system.h"
#include "world/particle_type.h"
#include "world/physics_world.h"


namespace {

constexpr int32_t kEndGame = -100;
constexpr int32_t kRestartGame = -200;
constexpr int32_t kLoadGame = -300;
constexpr int32_t EVENT_OTHER_ANIMATION_END = 7;
constexpr int32_t EVENT_OTHER_END_OF_PATH = 8;
constexpr int32_t EVENT_DRAW_RESIZE = 65;
constexpr uint32_t kColourGC = 0xFFFF0000, kColourIO = 0xFF00FF00, kColourUpdate = 0xFF0000FF,
                   kColourDraw = 0xFF00FFFF;

StepFunction s_stepFunction = nullptr;
DefaultSteps s_defaultSteps;
bool s_resized = false;
int64_t s_rollbackFrame = 0;
int64_t s_confirmedRollbackFrame = -1;            // -1: no rollback session confirmed a frame
bool s_inRollback = false;

// The refresh after a stage, and whether the stage must stop there.
bool RefreshAndStop()
{
    UpdateActiveLists();
    return New_Room != ROOM_NONE;
}

void Animate(CInstance* i, float count)
{
    if (count == 0.0f) {
        Perform_Event(i, i, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
        return;
    }
    const float old = i->i_imageindex;
    if (old >= count) {
        i->i_imageindex = std::fmod(old, count);
    } else if (old < 0.0f) {
        float wrapped = std::fmod(old, count);
        if (wrapped < 0.0f) wrapped += count;
        i->i_imageindex = wrapped;
    } else {
        return;
    }
    i->i_imageWrapTotal += old - i->i_imageindex;
    Perform_Event(i, i, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
}

}  // namespace

// ---------------------------------------------------------------- the step function

DefaultSteps& GetDefaultSteps() { return s_defaultSteps; }
void SetStepFunction(StepFunction function) { s_stepFunction = function; }

void DefaultSteps::Begin() { DoAStep_Begin(); }
void DefaultSteps::CheckLoadGame() { Check_LoadGameState(); }
void DefaultSteps::HandleIO() { DoAStep_IO(); }
void DefaultSteps::Update() { DoAStep_Update(); }
void DefaultSteps::Draw() { DoAStep_Draw(); }
void DefaultSteps::End() { DoAstep_End(); }
bool DefaultSteps::CheckRoomChange() { return DoAStep_CheckRoomChange(); }

void DoAStep()
{
    if (s_stepFunction != nullptr) {
        s_stepFunction(s_defaultSteps);
        return;
    }
    DoAStep_Begin();
    Check_LoadGameState();
    DoAStep_IO();
    DoAStep_Update();
    DoAStep_Draw();
    DoAstep_End();
}

void DoAStep_Begin()
{
    GraphicsPerf::Push(kColourGC, "Garbage Collector");
    GraphicsPerf::Pop();
    g_States.Force();
}

void DoAStep_IO()
{
    GraphicsPerf::ScopedMark mark(kColourIO, "IO&Quenfor");
    IO_Start_Step();
    ShellUpdateBuiltins();
}

void DoAstep_End()
{
    if (New_Room != ROOM_NONE) return;
    GraphicsPerf::ScopedMark mark(kColourGC, "Garbage Collector");
    DoGenerationalGC(-1);
}

// ---------------------------------------------------------------- update

namespace {

void SequenceEvents(int kind)
{
    CSequenceManager::PerformInstanceEvents(Run_Room, EVENT_STEP, kind);
}

}  // namespace

void DoAStep_Update()
{
    GraphicsPerf::ScopedMark mark(kColourUpdate, "Update");
    CRoom* room = Run_Room;
    if (room == nullptr) return;

    if (s_resized) {
        s_resized = false;
        room->RemoveMarked(false);
        Perform_Event_All(EVENT_DRAW, EVENT_DRAW_RESIZE);
        RefreshAndStop();
        if (Run_Room != nullptr) Run_Room->RemoveMarked(false);
    }

    bool anyPath = false, anyTimeLine = false;
    for (CInstance* i = room->m_Active.m_pFirst; i != nullptr;) {
        CInstance* next = i->m_pNext;
        i->i_xprevious = i->i_x;
        i->i_yprevious = i->i_y;
        if (i->pPath != nullptr) {
            i->pPath->i_pathpositionprevious = i->pPath->i_pathposition;
            anyPath = anyPath || i->pPath->i_pathindex >= 0;
        }
        Instance_Animate(i);
        anyTimeLine = anyTimeLine || (i->m_Instflags & INSTFLAG_TIMELINE_RUNNING) != 0;
        i = next;
    }
    room->UpdateLayers();

    SequenceEvents(1);
    HandleStep(1);
    if (RefreshAndStop()) return;
    ProcessNetworking();
    if (RefreshAndStop()) return;
    if (anyTimeLine) HandleTimeLine();
    if (RefreshAndStop()) return;
    HandleTimeSources();
    if (RefreshAndStop()) return;
    HandleAlarm();
    if (RefreshAndStop()) return;
    HandleKeyboard();
    if (RefreshAndStop()) return;
    HandleJoystick();
    if (RefreshAndStop()) return;
    HandleMouse();
    if (RefreshAndStop()) return;
    g_EffectsManager.StepEffectsForRoom(Run_Room);
    CSequenceManager::UpdateInstancesForRoom(Run_Room);
    CSequenceManager::PerformInstanceEvents(Run_Room, EVENT_STEP, 0);
    HandleStep(0);
    if (RefreshAndStop()) return;
    ProcessSpriteMessageEvents();
    ResetSpriteMessageEvents();
    const bool physicsMoved = HandleInstanceMovement(anyPath);
    if (RefreshAndStop()) return;
    HandleOther();
    if (RefreshAndStop()) return;
    HandleAsyncEvents();
    if (RefreshAndStop()) return;
    if (!physicsMoved) {
        ProfilerScope block(PROFILE_ENGINE_HANDLE_COLLISION);
        HandleCollision();
    }
    if (RefreshAndStop()) return;
    SequenceEvents(2);
    HandleStep(2);
    if (RefreshAndStop()) return;
    {
        ProfilerScope block(PROFILE_ENGINE_PARTICLES);
        ParticleSystem_UpdateAll();
    }
    if (g_bWallpaper) Wallpaper::Wallpaper_ProcessNetworking();
}

// ---------------------------------------------------------------- draw and room change

void DoAStep_Draw()
{
    if (New_Room != ROOM_NONE) return;
    {
        GraphicsPerf::ScopedMark mark(kColourDraw, "Draw");
        if (g_pTexLoadMan != nullptr) g_pTexLoadMan->Process();
        if (Run_Room != nullptr) Run_Room->RemoveMarked(false);
        if (Draw_Automatic) {
            Draw_Room();
            UpdateActiveLists();
        }
    }
    UpdateActiveLists();
    ++Cursor_Subimage;
}

bool DoAStep_CheckRoomChange()
{
    const int32_t pending = New_Room;
    switch (pending) {
    case ROOM_NONE:
        return false;
    case kEndGame:
    case ROOM_ABORT:
        Run_Running = false;
        return true;
    case kRestartGame:
        Run_EndGame();
        Gamepad_Restart();
        DebuggerRestartedTarget();
        StartGame(true);
        return false;
    case kLoadGame:
        LoadGame();
        return false;
    default:
        SwitchRoom(pending);
        return false;
    }
}

void Run_ResizeEvent(int, int) { s_resized = true; }

// ---------------------------------------------------------------- animation

// ---------------------------------------------------------------- sprites timed by a sequence

namespace {

// The frames track that leads the sprite's sequence, with at least one keyframe.
CSequenceSpriteFramesTrack* FramesTrackOf(const CSprite* sprite)
{
    CSequenceBaseTrack* t = sprite != nullptr && sprite->i_sequence != nullptr ? sprite->i_sequence->m_tracks : nullptr;
    if (t == nullptr || t->m_type != eSTT_SpriteFrames || t->getKeyframeCount() < 1) return nullptr;
    return static_cast<CSequenceSpriteFramesTrack*>(t);
}

}  // namespace

void SetNewSequencePosition(CInstance* i, float position, bool jump)
{
    i->i_lastSequencePos = i->i_sequencePos;
    i->i_sequencePos = position;
    CSprite* sprite = Sprite_Data(i->i_spriteindex);
    CSequence* sequence = sprite != nullptr ? sprite->i_sequence : nullptr;
    if (sequence == nullptr) return;
    bool reachedEnd = false, wrapped = false;
    CSequenceManager::HandleSequenceWrapping(sequence, i->i_sequencePos, i->i_sequenceDir, reachedEnd, wrapped);
    CSequenceBaseTrack* main = sequence->m_tracks;
    if (main != nullptr && main->m_type == eSTT_SpriteFrames)
        i->i_imageindex = static_cast<CSequenceSpriteFramesTrack*>(main)->getValue(i->i_sequencePos);
    IKeyframeStore* messages = sequence->m_messageEventKeyframes;
    if (!jump && sequence->m_playbackSpeed != 0.0f && messages != nullptr && messages->getKeyframeCount() > 0 &&
        Run_Room != nullptr) {
        CLayerInstanceElement** element = Run_Room->m_InstanceElementLookup.Find(i->i_id);
        if (element != nullptr && *element != nullptr)
            HandleSpriteMessageEvents(sequence, (*element)->m_id, g_GameTimer.GetFPS(), i->i_imagespeed,
                                      i->i_sequenceDir, i->i_lastSequencePos, i->i_sequencePos);
    }
    // Only a once-only sequence ends: a loop or ping-pong wrap plays on without the event.
    if (reachedEnd) Perform_Event(i, i, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
}

float ConvertImageIndexToSequencePos(CInstance* i, float index)
{
    CSequenceSpriteFramesTrack* track = FramesTrackOf(Sprite_Data(i->i_spriteindex));
    const float count = std::trunc(i->GetImageNumber());
    // A sprite without frames would divide by a count of 0 and give a NaN position (and
    // an undefined key index): its index stays as it is, as for a sprite without a sequence.
    if (track == nullptr || !(count > 0.0f)) return index;
    IKeyframeStore* store = track->getKeyframes();
    const int32_t keys = store->getKeyframeCount();
    float f = index / count;
    f -= std::trunc(f);
    if (f < 0.0f) f += 1.0f;
    const float t = f * float(keys);
    int32_t d = int32_t(std::trunc(t));
    float r = t - float(d);
    if (r + float(g_TWSMathEpsilon) >= 1.0f) {
        ++d;
        r = 0.0f;
    }
    d = std::clamp(d, 0, keys - 1);
    const CKeyframeBase* key = store->GetKeyframeBase(d);
    return key->m_key + r * key->m_length;
}

void Instance_Animate(CInstance* i)
{
    CSprite* sprite = Sprite_Data(i->i_spriteindex);
    if (sprite != nullptr && sprite->i_sequence != nullptr) {
        CSequence* sequence = sprite->i_sequence;
        // An image index that is not the frame shown at the position was set by a script.
        if (CSequenceSpriteFramesTrack* track = FramesTrackOf(sprite))
            if (std::fabs(double(i->i_imageindex) - double(track->getValue(i->i_sequencePos))) > g_TWSMathEpsilon)
                SetNewSequencePosition(i, ConvertImageIndexToSequencePos(i, i->i_imageindex), true);
        float speed = sequence->m_playbackSpeed;
        if (sequence->m_playbackSpeedType == 0) speed = float(double(speed) / g_GameTimer.GetFPS());
        SetNewSequencePosition(i, i->i_sequencePos + i->i_sequenceDir * i->i_imagespeed * speed, false);
        return;
    }
    if (sprite == nullptr) {
        i->i_imageindex += i->i_imagespeed;
    } else if (sprite->i_playbackspeedtype == 1) {
        i->i_imageindex += i->i_imagespeed * sprite->i_playbackspeed;
    } else {
        const double fps = g_GameTimer.GetFPS();
        if (fps != 0.0) i->i_imageindex += float(double(sprite->i_playbackspeed) / fps) * i->i_imagespeed;
    }
    Animate(i, i->GetImageNumber());
}

// ---------------------------------------------------------------- deferred changes

void ChangeInstanceTypes()
{
    CInstanceChangeArray& changes = g_InstanceChangeArray;
    for (int32_t i = 0; i < changes.m_Count; ++i) {
        CInstance* instance = changes.m_pArray[i];
        instance->RelinkObjectTypes();
        instance->m_Instflags &= ~INSTFLAG_OBJECT_CHANGED;
    }
    changes.m_Count = 0;
}

void ChangeInstanceDepths()
{
    CInstanceChangeDepth& changes = g_InstanceChangeDepth;
    for (int32_t i = 0; i < changes.m_Count; ++i)
        if (Run_Room != nullptr) CLayerManager::ChangeInstanceDepth(Run_Room, changes.m_pArray[i]);
    changes.m_Count = 0;
}

void ChangeParticleDepths()
{
    for (int32_t id : g_ParticleDepthChanges) ParticleSystem_ChangeDepth(id);
    g_ParticleDepthChanges.clear();
}

void ProcessLayerElementDeletedList()
{
    // Taken off the queue before removal: removing one element drops any it takes with it.
    auto& queue = g_LayerElementDeletedList;
    while (!queue.empty()) {
        CLayerElementBase* element = queue.back();
        queue.pop_back();
        element->m_type &= ~LAYER_ELEMENT_REMOVAL_BIT;
        if (Run_Room != nullptr) CLayerManager::RemoveElement(Run_Room, element, true, false, false);
    }
}

void RemoveFromActiveLists(CInstance* instance)
{
    // While activation changes wait, UpdateActive walks the room's lists: an instance
    // that goes now must not be left in them.
    if (g_InstanceActivateDeactive.m_numUsed > 0) {
        g_InstanceActivateDeactive.DeleteCheckKey(instance);
        if (Run_Room != nullptr) Run_Room->RemoveDeadInstance(instance);
    }
    const auto drop = [instance](CInstance** items, int32_t& count) {
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i)
            if (items[i] != instance) items[kept++] = items[i];
        count = kept;
    };
    drop(g_InstanceChangeDepth.m_pArray, g_InstanceChangeDepth.m_Count);
    drop(g_InstanceChangeArray.m_pArray, g_InstanceChangeArray.m_Count);
}

void INITIALIZE_Main()
{
    g_InstanceChangeArray.m_Count = 0;
    g_InstanceChangeDepth.m_Count = 0;
}

void FINALIZE_Run_Main()
{
    // Without the collector nothing else frees the instances carried out of the last room.
    if (g_fGarbageCollection == 0)
        for (CInstance* instance : persinst) {
            if (instance == nullptr || instance->m_slot < 0) continue;
            RemoveGlobalObject(instance);
            if ((instance->m_flags & (OBJ_FLAG_GC_ROOT | OBJ_FLAG_GC_CONTAINER_ROOT)) != 0) RemoveGCRoot(instance);
            delete instance;
        }
    for (char* name : persinstlayernames) QFStrFree(name);
    persinst.clear();
    persinst.shrink_to_fit();
    persinstlayernames.clear();
    persinstlayernames.shrink_to_fit();
    persnumb = 0;
}

void SetCurrentRollbackFrame(int64_t frame) { s_rollbackFrame = frame; }
int64_t GetCurrentRollbackFrame() { return s_rollbackFrame; }
void SetConfirmedRollbackFrame(int64_t frame) { s_confirmedRollbackFrame = frame; }
int64_t GetConfirmedRollbackFrame() { return s_confirmedRollbackFrame; }
void SetInRollbackMultiplayer(bool on) { s_inRollback = on; }
bool GetInRollbackMultiplayer() { return s_inRollback; }

// ---------------------------------------------------------------- movement and layers

bool HandleInstanceMovement(bool flag)
{
    ProfilerScope block(PROFILE_ENGINE_MOVEMENT);
    CRoom* room = Run_Room;
    if (room == nullptr) return false;
    if (room->m_pPhysicsWorld != nullptr) {
        ProfilerScope physics(PROFILE_ENGINE_PHYSICS);
        room->m_pPhysicsWorld->Update(int(g_GameTimer.GetFPS()), flag);
        return true;
    }
    const int64_t stamp = TakeCreateCounter();
    for (CInstance* i = room->m_Active.m_pFirst; i != nullptr;) {
        CInstance* next = i->m_pNext;
        i->Adapt_Speed();
        if (i->Adapt_Path() && i->m_CreateCounter <= stamp) Perform_Event(i, i, EVENT_OTHER, EVENT_OTHER_END_OF_PATH);
        i->SetPosition(i->i_x + i->i_hspeed, i->i_y + i->i_vspeed);
        i = next;
    }
    return false;
}
