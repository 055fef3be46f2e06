// The saved-game stream: the game-wide state, the global variables, the cameras, the
// running rooms and the virtual keys; saving at once, loading queued for the next step.
//
// A load reads the whole stream twice: once to check it without changing anything,
// then to apply it. So a stream that ends early, holds a damaged record or belongs to
// another game is refused whole and the running game goes on untouched.
#include "runner/saved_game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/debug_tags.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/load_save.h"
#include "data/saved_globals.h"
#include "draw/camera_manager.h"
#include "layers/layer_manager.h"
#include "platform/input/virtual_keys.h"
#include "runner/collision_tree.h"
#include "runner/game_header.h"
#include "runner/input_events.h"
#include "runner/room_draw.h"
#include "runner/room_main.h"
#include "runner/run_main.h"
#include "runner/saved_stream.h"
#include "script/code_error.h"
#include "script/variable_main.h"

char* Load_GameName = nullptr;

namespace {

int32_t s_pendingBuffer = -1;                     // the buffer a queued load reads; -1 none
uint64_t s_pendingSerial = 0;                     // and that buffer's serial, should the slot be reused
int32_t s_fileBuffer = -1;                        // the buffer holding a file's saved game, freed after its load
int32_t s_version = SAVED_GAME_VERSION;

// Items 1 to 18 of the stream.
struct GlobalState {
    int32_t version = 0;
    bool versionRead = false;
    int32_t gameId = 0, currentRoom = 0, newRoom = 0, transitionKind = 0, score = 0;
    bool showScore = false, showScoreSet = false;
    char* scoreCaption = nullptr;                 // owned
    int32_t lives = 0;
    bool showLives = false;
    char* livesCaption = nullptr;
    double health = 0.0;
    bool showHealth = false;
    char* healthCaption = nullptr;
    int32_t cursorSprite = 0, cursorSubimage = 0;
    bool drawAutomatic = false;

    GlobalState() = default;
    ~GlobalState()
    {
        QFStrFree(scoreCaption);
        QFStrFree(livesCaption);
        QFStrFree(healthCaption);
    }
    GlobalState(const GlobalState&) = delete;
    GlobalState& operator=(const GlobalState&) = delete;
};

// Reads the version, and the rest only when it is this runner's.
bool ReadGlobalState(SavedStreamReader& in, GlobalState* s)
{
    s->version = in.S32("the version");
    s->versionRead = in.Ok();
    if (!in.Ok() || s->version != SAVED_GAME_VERSION) return false;
    s->gameId = in.S32("the game id");
    s->currentRoom = in.S32("the current room");
    s->newRoom = in.S32("the pending room");
    s->transitionKind = in.S32("the transition");
    s->score = in.S32("the score");
    s->showScore = in.S32("the score flag") != 0;
    s->showScoreSet = in.S32("the score flag") != 0;
    s->scoreCaption = in.Text("the score caption");
    s->lives = in.S32("the lives");
    s->showLives = in.S32("the lives flag") != 0;
    s->livesCaption = in.Text("the lives caption");
    s->health = in.F64("the health");
    s->showHealth = in.S32("the health flag") != 0;
    s->healthCaption = in.Text("the health caption");
    s->cursorSprite = in.S32("the cursor sprite");
    s->cursorSubimage = in.S32("the cursor image");
    s->drawAutomatic = in.S32("the automatic draw flag") != 0;
    return in.Ok();
}

// The empty text stands for no caption, as the save writes it.
void SetSavedCaption(RefString*& caption, const char* text, bool emptyIsNone)
{
    if (caption != nullptr) RefString::remove(caption);
    caption = text != nullptr && !(emptyIsNone && text[0] == '\0') ? new RefString(text) : nullptr;
}

const char* CaptionText(const RefString* caption)
{
    return caption != nullptr && caption->get() != nullptr ? caption->get() : "";
}

void WriteSavedGame(IBuffer* b)
{
    // Raised for each such room before anything is written: an error that ends the save
    // leaves no half a stream behind. When the game goes on, the rooms are saved without
    // physics.
    for (const CRoom* room : Run_Room_List)
        if (room != nullptr && room->m_pPhysicsWorld != nullptr) QFError("ERROR: game_save unavailable for rooms using physics");
    SavedS32(b, SAVED_GAME_VERSION);
    SavedS32(b, Game_Id);
    SavedS32(b, Current_Room);
    SavedS32(b, New_Room);
    SavedS32(b, Transition_Kind);
    SavedS32(b, Score);
    SavedS32(b, Score_ShowCaption ? 1 : 0);
    SavedS32(b, Score_ShowCaptionSet ? 1 : 0);
    SavedText(b, CaptionText(Score_Caption));
    SavedS32(b, Lives);
    SavedS32(b, Lives_ShowCaption ? 1 : 0);
    SavedText(b, CaptionText(Lives_Caption));
    SavedF64(b, Health);
    SavedS32(b, Health_ShowCaption ? 1 : 0);
    SavedText(b, CaptionText(Health_Caption));
    SavedS32(b, Cursor_Sprite);
    SavedS32(b, Cursor_Subimage);
    SavedS32(b, Draw_Automatic ? 1 : 0);
    Variable_Global_Serialise(b);
    if (g_CM != nullptr) g_CM->Serialize(b);
    else CCameraManager().Serialize(b);
    SavedS32(b, int32_t(Run_Room_List.size()));
    SavedS32(b, room_maxid);
    SavedS32(b, room_maxtileid);
    for (CRoom* room : Run_Room_List) {
        SavedS32(b, room != nullptr ? 1 : 0);
        if (room != nullptr) room->Serialise(b);
    }
    VirtualKeys_Serialise(b);
}

// The virtual-key block read into a table of its own.
bool CheckVirtualKeys(IBuffer* b)
{
    SVirtualKeyDef scratch[VIRTUAL_KEY_SLOTS] = {};
    SVirtualKeyDef* keys = g_pVirtualKeys;
    const int32_t count = g_NumSoftwareKeys;
    g_pVirtualKeys = scratch;
    const bool ok = VirtualKeys_DeSerialise(b);
    g_pVirtualKeys = keys;
    g_NumSoftwareKeys = count;
    return ok;
}

// Checked by its serial too: a buffer the script made since under the deleted one's id
// would hand the load its bytes.
IBuffer* PendingBuffer()
{
    IBuffer* b = s_pendingBuffer >= 0 ? GetIBuffer(s_pendingBuffer) : nullptr;
    return b != nullptr && b->m_Serial == s_pendingSerial ? b : nullptr;
}

void Queue(int32_t buffer, IBuffer* b)
{
    s_pendingBuffer = buffer;
    s_pendingSerial = b->m_Serial;
    if (!g_DebugBuild) Debug_AddTag(2, "Load game");
}

void FreeFileBuffer()
{
    if (s_fileBuffer >= 0) FreeIBuffer(s_fileBuffer);
    s_fileBuffer = -1;
}

// The running room's instances go without events (a load replaces them); those on UI
// layers stay, the load's travellers.
void ClearRunningRoom()
{
    if (Run_Room == nullptr) return;
    CLayerManager::CleanRoomLayerRuntimeData(Run_Room);
    Run_Room->ClearInstances(true);
    Run_Room->ClearDeactiveInstances(true);
}

// A room of the running game leaves its slot. The instances of a kept room get their
// clean-up events as it goes; the running room's were cleared before.
void DestroySlotRoom(CRoom*& slot, CRoom*& running)
{
    CRoom* room = slot;
    if (room == nullptr) return;
    // The cameras are the saved game's now.
    for (CViewTW& view : room->m_Views) view.m_cameraId = -1;
    if (room != running) {
        Run_Room = room;
        room->ClearAllInstances(true);
        Run_Room = nullptr;
    } else {
        running = nullptr;
    }
    delete room;
    slot = nullptr;
}

// Items 21 to 24: each slot's old room goes just before the slot is read, so a kept
// room's clean-up events run after the rooms of the slots before it were read.
bool ReadRunningRooms(IBuffer* b, CRoom* running)
{
    SavedStreamReader in(b);
    const int32_t slots = in.S32("the room count");
    room_maxid = in.S32("the last instance id");
    room_maxtileid = in.S32("the last tile id");
    if (!in.Ok()) return false;
    const size_t count = size_t(std::max(slots, 0));
    // The rooms of slots the saved game does not have are destroyed as the list
    // shrinks, like the replaced ones: only dropped from the list, they and their
    // instances would never be freed.
    for (size_t i = count; i < Run_Room_List.size(); ++i) DestroySlotRoom(Run_Room_List[i], running);
    Run_Room_List.resize(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
        DestroySlotRoom(Run_Room_List[i], running);
        const int32_t present = in.S32("a room flag");
        if (!in.Ok()) return false;
        if (present == 0) continue;
        CRoom* room = new CRoom();
        Run_Room_List[i] = room;
        if (!room->DeSerialise(b, int32_t(i) == Current_Room)) return false;
    }
    return true;
}

bool ApplySavedGame(IBuffer* b, bool fromScript)
{
    if (!GlobalState_DeSerialise(b)) return false;
    if (!Variable_Global_DeSerialise(b, fromScript)) return false;
    if (g_CM != nullptr ? !g_CM->DeSerialize(b) : !CCameraManager().DeSerialize(b)) return false;
    if (Run_Room != nullptr) GeneratePersistentLists(false);
    ClearRunningRoom();
    // No room runs until the saved one is in place: the old one is destroyed with its slot.
    CRoom* running = Run_Room;
    Run_Room = nullptr;
    const bool read = ReadRunningRooms(b, running);
    CleanCollisions();
    if (!read) return false;
    Run_Room = Current_Room >= 0 && size_t(Current_Room) < Run_Room_List.size() ? Run_Room_List[size_t(Current_Room)]
                                                                                 : nullptr;
    if (Run_Room == nullptr) return false;
    Draw_Room_SetSize();
    CLayerManager::RestoreUILayers(Run_Room);
    RestorePersistentInstances();
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
        if (CInstance::Find(i->i_id) == nullptr) {
            CInstance::ms_ID2Instance.Insert(i->i_id, i);
            CLayerManager::AddInstance(Run_Room, i);
        }
    RebuildTree(true);
    if (g_CM != nullptr) g_CM->BuildRoomCameraList();
    CLayerManager::BuildRoomLayerRuntimeData(Run_Room);
    return g_pVirtualKeys != nullptr ? VirtualKeys_DeSerialise(b) : CheckVirtualKeys(b);
}

}  // namespace

int32_t Get_SaveGameVersion() { return s_version; }

bool GlobalState_DeSerialise(IBuffer* buffer)
{
    SavedStreamReader in(buffer);
    GlobalState s;
    const bool ok = ReadGlobalState(in, &s);
    if (s.versionRead) s_version = s.version;
    if (!ok) return false;
    Game_Id = s.gameId;
    Current_Room = s.currentRoom;
    New_Room = s.newRoom;
    Transition_Kind = s.transitionKind;
    Score = s.score;
    Score_ShowCaption = s.showScore;
    Score_ShowCaptionSet = s.showScoreSet;
    SetSavedCaption(Score_Caption, s.scoreCaption, true);
    Lives = s.lives;
    Lives_ShowCaption = s.showLives;
    SetSavedCaption(Lives_Caption, s.livesCaption, true);
    Health = s.health;
    Health_ShowCaption = s.showHealth;
    SetSavedCaption(Health_Caption, s.healthCaption, false);
    Cursor_Sprite = s.cursorSprite;
    Cursor_Subimage = s.cursorSubimage;
    Draw_Automatic = s.drawAutomatic;
    return true;
}

bool SavedGame_Check(IBuffer* b, char* why, size_t whySize, int32_t* globalsAt)
{
    if (globalsAt != nullptr) *globalsAt = -1;
    SavedStreamReader in(b);
    {
        GlobalState s;
        if (!ReadGlobalState(in, &s)) {
            if (in.Ok()) std::snprintf(why, whySize, "it is of version %d, not %d", s.version, SAVED_GAME_VERSION);
            else std::snprintf(why, whySize, "it ends in %s", in.Missing());
            return false;
        }
        if (s.currentRoom < 0) {
            std::snprintf(why, whySize, "it names no running room (%d)", s.currentRoom);
            return false;
        }
        if (s.newRoom >= 0 && !Room_Exists(s.newRoom)) {
            std::snprintf(why, whySize, "its pending room %d is not one of the game's", s.newRoom);
            return false;
        }
        char reason[160];
        const int32_t globals = b->m_Tell;
        if (!Variable_Global_CheckSerialised(b, reason, sizeof reason)) {
            if (globalsAt != nullptr) *globalsAt = globals;
            std::snprintf(why, whySize, "its global variables do not fit this game: %s", reason);
            return false;
        }
        if (!CCameraManager().DeSerialize(b)) {
            std::snprintf(why, whySize, "its cameras are damaged");
            return false;
        }
        // Each slot takes at least its flag.
        const int32_t slots = in.Count("the room count", 4);
        in.S32("the last instance id");
        in.S32("the last tile id");
        if (!in.Ok()) {
            std::snprintf(why, whySize, "it ends in %s", in.Missing());
            return false;
        }
        std::vector<int32_t> ids;
        bool running = false;
        for (int32_t i = 0; i < slots; ++i) {
            const int32_t present = in.S32("a room flag");
            if (!in.Ok()) {
                std::snprintf(why, whySize, "it ends before room slot %d", i);
                return false;
            }
            if (present == 0) continue;
            running |= i == s.currentRoom;
            if (!CRoom::CheckSerialised(b, &ids, reason, sizeof reason)) {
                std::snprintf(why, whySize, "room %d: %s", i, reason);
                return false;
            }
        }
        if (!running) {
            std::snprintf(why, whySize, "it holds no record of its running room %d", s.currentRoom);
            return false;
        }
        std::sort(ids.begin(), ids.end());
        const auto twice = std::adjacent_find(ids.begin(), ids.end());
        if (twice != ids.end()) {
            std::snprintf(why, whySize, "instance id %d is held twice", *twice);
            return false;
        }
    }
    if (!CheckVirtualKeys(b)) {
        std::snprintf(why, whySize, "its virtual keys are damaged");
        return false;
    }
    return true;
}

bool Command_SaveGame(int32_t buffer)
{
    IBuffer* b = GetIBuffer(buffer);
    if (b == nullptr) return false;
    WriteSavedGame(b);
    if (!g_DebugBuild) Debug_AddTag(2, "Save game");
    return true;
}

void Command_SaveGame(const char* name)
{
    if (name == nullptr) return;
    IBuffer b(131072, eBuffer_Format_Grow, 1);
    WriteSavedGame(&b);
    if (!g_DebugBuild) Debug_AddTag(2, "Save game");
    // Reported, or the player's save would be lost without a word.
    if (!LoadSave::WriteFile(name, b.m_pData, b.m_UsedSize))
        dbg_csol->Output("WARNING: Game save failed, %s could not be written\n", name);
}

bool Command_LoadGame(int32_t buffer)
{
    if (s_fileBuffer >= 0) {
        dbg_csol->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    IBuffer* b = GetIBuffer(buffer);
    if (b == nullptr) {
        dbg_csol->Output("WARNING: No buffer available for %d\n", buffer);
        return false;
    }
    Queue(buffer, b);
    return true;
}

void Command_LoadGame(const char* name)
{
    if (name == nullptr) {
        dbg_csol->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    int size = 0;
    uint8_t* bytes = LoadSave::ReadSaveOrBundleFile(name, &size);
    if (bytes == nullptr) {
        // The path it was looked for at: none when neither area has the file.
        char path[1024] = "";
        if (LoadSave::SaveFileExists(name)) LoadSave::_GetSaveFileName(path, int(sizeof path), name);
        else if (LoadSave::BundleFileExists(name)) LoadSave::_GetBundleFileName(path, int(sizeof path), name);
        dbg_csol->Output("WARNING: Game load failed, %s not found\n", path);
        return;
    }
    if (s_fileBuffer >= 0) {
        dbg_csol->Output("WARNING: Load game being ignored due to load game already queued\n");
        MemoryManager::Free(bytes);
        return;
    }
    const int32_t id = CreateBuffer(std::max(size, 1), eBuffer_Format_Grow, 1);
    IBuffer* b = GetIBuffer(id);
    if (b == nullptr) {
        dbg_csol->Output("WARNING: No buffer available for %d\n", id);
        MemoryManager::Free(bytes);
        return;
    }
    if (size > 0) std::memcpy(b->m_pData, bytes, size_t(size));
    b->m_UsedSize = size;
    b->m_Size = uint32_t(size);
    MemoryManager::Free(bytes);
    Queue(id, b);
    s_fileBuffer = id;
}

bool Check_LoadGameState()
{
    if (s_pendingBuffer < 0) return false;
    IBuffer* b = PendingBuffer();
    const bool fromScript = s_pendingBuffer != s_fileBuffer;
    s_pendingBuffer = -1;
    if (b == nullptr) {
        dbg_csol->Output("WARNING: Game load failed, its buffer was deleted\n");
        FreeFileBuffer();
        return false;
    }
    // A file's buffer goes however the load ends, the error of a refused variable
    // block included.
    struct FileBufferGoes {
        ~FileBufferGoes() { FreeFileBuffer(); }
    } fileBufferGoes;
    char why[256];
    int32_t globalsAt = -1;
    b->Seek(eBuffer_Start, 0);
    // The stream is checked whole before any of it is applied: applied as it is read,
    // a record found damaged past the cameras would come after the running rooms were
    // cleared, leaving the game with no room to run, and a block refused early would
    // leave the current room of the stream over the rooms of the running game. So a
    // refused stream changes nothing, the game-wide state at its head included.
    bool ok = SavedGame_Check(b, why, sizeof why, &globalsAt);
    b->Seek(eBuffer_Start, 0);
    SavedStreamReader head(b);
    const int32_t version = head.S32("the version");
    if (head.Ok()) s_version = version;
    if (!ok) {
        dbg_csol->Output("WARNING: Game load failed, the saved game is refused: %s\n", why);
        // The variable reader still reports a variable block that does not fit
        // ("Save game format has changed"); refused, the block changes nothing.
        if (globalsAt >= 0) {
            b->Seek(eBuffer_Start, globalsAt);
            Variable_Global_DeSerialise(b, fromScript);
        }
    } else {
        b->Seek(eBuffer_Start, 0);
        ok = ApplySavedGame(b, fromScript);
        // Checked above: only a fault of the runner's own gets here.
        if (!ok) dbg_csol->Output("WARNING: Game load failed part of the way through\n");
    }
    return ok;
}
