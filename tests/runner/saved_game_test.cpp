// Saved games: a running game with two rooms (one kept), instances with variables, a
// deactivated instance, layers, cameras, global variables and virtual keys is saved,
// changed and loaded on the next step, and every owner's state is compared; damaged
// and foreign saves are refused whole, with a message, and change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/runtime_error.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "draw/camera_manager.h"
#include "layers/layer_manager.h"
#include "platform/input/virtual_keys.h"
#include "runner/event_state.h"
#include "runner/game_step.h"
#include "runner/input_events.h"
#include "runner/loaded_objects.h"
#include "runner/room_main.h"
#include "runner/run_main.h"
#include "runner/saved_game.h"
#include "runner/saved_stream.h"
#include "script/variable_main.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/save_area.h"
#include "world/physics_world.h"

namespace {

using Bytes = std::vector<uint8_t>;

int g_cleanUps = 0;
std::vector<std::string>* s_reports = nullptr;   // what a returning error report was given
std::function<void(CInstance*)> s_onCleanUp;     // what a test looks at as a clean-up event runs
void CleanUp(CInstance* self, CInstance*)
{
    ++g_cleanUps;
    if (s_onCleanUp) s_onCleanUp(self);
}

class SavedGame : public ::testing::Test {
protected:
    enum { Ctrl, Thing };
    CodeStateScope code;
    CompiledTable table{{CodeEntry("tws_Object_any_Event", CleanUp)}};
    LoadedObjects objects{{{"ctrl", -1, {}, true, true}, {"thing", -1, {{EVENT_CLEAN_UP, 0, 0}}}}};
    OutputCapture capture;
    int32_t order[2] = {0, 1};
    int32_t savedMaxId = room_maxid;
    CCameraManager* savedCM = g_CM;
    int globals = g_nGlobalVariables;
    int scoreSlot = -1;

    void SetUp() override
    {
        ASSERT_TRUE(objects.Loaded());
        MakeGlobalRoot(64);
        g_pScopeHead = g_pGlobal;
        Variable_Global_Init();
        scoreSlot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "high");
        Code_Variable_Set_Slot_Name(scoreSlot, "high");
        g_CM = new CCameraManager;
        VirtualKeys_Create();
        room_maxid = 100000;
        g_DoneFirstRoomCreation = false;
        g_pRoomOrder = order;
        g_RoomOrderCount = 2;
        New_Room = ROOM_NONE;
        g_cleanUps = 0;
        s_onCleanUp = nullptr;
        for (int i = 0; i < 2; ++i) ASSERT_EQ(Room_Add(), i);
        Room_Data(1)->m_persistent = true;
    }
    void TearDown() override
    {
        Check_LoadGameState();                    // nothing left queued for the next test
        if (Run_Room != nullptr) Run_EndGame();
        for (CInstance* i : persinst)
            if (i != nullptr) RemoveGlobalObject(i);
        persinst.clear();
        persinstlayernames.clear();
        persnumb = 0;
        Room_Free();
        g_pRoomOrder = nullptr;
        g_RoomOrderCount = 0;
        room_maxid = savedMaxId;
        New_Room = ROOM_NONE;
        Current_Room = -1;
        VirtualKeys_Free();
        delete g_CM;
        g_CM = savedCM;
        g_pScopeHead = nullptr;
        FreeEveryObject();
        FINALIZE_Variable_Main();
        g_nGlobalVariables = globals;
    }

    // Room 1 (kept) with a thing, then room 0 with ctrl, two things (one deactivated),
    // variables, layers, a camera, globals and a virtual key.
    void StartTheGame()
    {
        Room_Data(0)->AddInstanceToStorage(10, 20, Ctrl);
        Room_Data(0)->AddInstanceToStorage(30, 40, Thing);
        Room_Data(0)->AddInstanceToStorage(50, 60, Thing);
        // Only the first room's stored instances join a creation order by themselves.
        Room_Data(1)->AddInstanceToStorage(70, 80, Thing);
        StartGame(false);
        SwitchRoom(1);
        SwitchRoom(0);
        ASSERT_NE(Run_Room_List[1], nullptr);
        CInstance* thing = CInstance::Find(100002);
        ASSERT_NE(thing, nullptr);
        thing->SetPosition(31.5f, 41.25f);
        thing->i_timer[2] = 9;
        RValue v;
        SetReal(&v, 2.5);
        COPY_RValue(thing->InternalGetQFVar(100000), &v);
        QFCreateString(&v, "kept");
        COPY_RValue(thing->InternalGetQFVar(100001), &v);
        FREE_RValue(&v);
        CInstance::Find(100003)->Deactivate();
        UpdateActiveLists();
        CLayer* back = CLayerManager::AddLayer(Run_Room, 100, "back");
        back->m_xoffset = 3.0f;
        CLayerManager::AddLayer(Run_Room, -100, "front")->m_visible = false;
        CCamera* camera = g_CM->CreateCamera();
        camera->SetViewX(12.0f);
        Run_Room->m_Views[0].m_cameraId = camera->GetID();
        Run_Room->m_Views[0].m_portW = 320;
        Run_Room->m_enableViews = true;
        Run_Room->SetCaption("The track");
        Score = 1234;
        Lives = 3;
        Health = 62.5;
        SetGlobal(77.0);
        SVirtualKeyDef* key = AllocateVirtualKey();
        key->flags = 1;
        key->key = 65;
        key->right = 40;
        g_NumSoftwareKeys = 1;
    }

    void SetGlobal(double d)
    {
        RValue v;
        SetReal(&v, d);
        Variable_Global_SetVar(scoreSlot, ARRAY_INDEX_NO_INDEX, &v);
    }
    double Global()
    {
        RValue v;
        SetUndefined(&v);
        Variable_Global_GetVar(scoreSlot, ARRAY_INDEX_NO_INDEX, &v, false, false);
        return v.val;
    }

    // The whole game as a saved stream, through the command game_save_buffer calls:
    // two equal streams mean equal state of every owner.
    static Bytes Saved()
    {
        const int32_t slot = CreateBuffer(1024, eBuffer_Format_Grow, 1);
        EXPECT_TRUE(Command_SaveGame(slot));
        IBuffer* b = GetIBuffer(slot);
        Bytes out(b->m_pData, b->m_pData + b->m_UsedSize);
        FreeIBuffer(slot);
        return out;
    }
    // Queues a load of the bytes through a script buffer; its id.
    // The one instance of the room with that id (null, and a failure, for none or more).
    static CInstance* TheOneRunning(int32_t id)
    {
        int32_t holders = 0;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) holders += i->i_id == id;
        EXPECT_EQ(holders, 1);
        return holders == 1 ? CInstance::Find(id) : nullptr;
    }
    static int32_t Queue(const Bytes& bytes)
    {
        const int32_t slot = CreateBuffer(int(bytes.size() > 0 ? bytes.size() : 1), eBuffer_Format_Fixed, 1);
        IBuffer* b = GetIBuffer(slot);
        if (!bytes.empty()) std::memcpy(b->m_pData, bytes.data(), bytes.size());
        b->m_Size = uint32_t(bytes.size());
        b->m_UsedSize = int32_t(bytes.size());
        EXPECT_TRUE(Command_LoadGame(slot));
        return slot;
    }
};

TEST_F(SavedGame, SaveChangeAndLoadOnTheNextStepRestoresEveryOwner)
{
    StartTheGame();
    const Bytes saved = Saved();
    int32_t head;
    std::memcpy(&head, saved.data(), 4);
    EXPECT_EQ(head, 854);

    // Change what every owner keeps.
    CInstance* thing = CInstance::Find(100002);
    thing->SetPosition(0, 0);
    RValue v;
    SetReal(&v, -1.0);
    COPY_RValue(thing->InternalGetQFVar(100000), &v);
    Run_Room->AddInstance(5, 5, Thing);
    CLayerManager::RemoveLayer(Run_Room, CLayerManager::GetLayerFromName(Run_Room, "back")->m_id);
    g_CM->GetCamera(Run_Room->m_Views[0].m_cameraId)->SetViewX(99.0f);
    Run_Room->m_Views[0].m_portW = 640;
    Run_Room->SetCaption(nullptr);
    Run_Room_List[1]->m_Active.m_pFirst->i_x = 1.0f;
    Score = 1;
    Lives = 0;
    Health = 1.0;
    SetGlobal(-5.0);
    g_pVirtualKeys[0].key = 66;
    ASSERT_NE(Saved(), saved);

    const int32_t slot = Queue(saved);
    EXPECT_EQ(Score, 1) << "a load waits for the next step";
    g_cleanUps = 0;
    ASSERT_TRUE(Check_LoadGameState());
    FreeIBuffer(slot);
    EXPECT_EQ(Saved(), saved);
    // The kept room's thing went with its room: its clean-up ran; the running room's
    // instances are replaced without events.
    EXPECT_EQ(g_cleanUps, 1);

    thing = CInstance::Find(100002);
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->i_x, 31.5f);
    EXPECT_EQ(thing->i_y, 41.25f);
    EXPECT_EQ(thing->i_timer[2], 9);
    EXPECT_EQ(thing->InternalGetQFVar(100000)->val, 2.5);
    EXPECT_STREQ(RValueText(*thing->InternalGetQFVar(100001)), "kept");
    EXPECT_TRUE(objects.Object(Thing)->m_Instances.Contains(thing));
    EXPECT_EQ(Run_Room->m_Active.m_Count, 2);
    EXPECT_EQ(Run_Room->m_Deactive.m_Count, 1);
    ASSERT_NE(CInstance::Find(100003), nullptr);
    EXPECT_EQ(Run_Room->m_Deactive.m_pFirst, CInstance::Find(100003));
    EXPECT_FALSE(objects.Object(Thing)->m_Instances.Contains(CInstance::Find(100003)));
    EXPECT_EQ(CInstance::Find(100005), nullptr) << "made after the save";
    EXPECT_EQ(Run_Room_List[1]->m_Active.m_pFirst->i_x, 70.0f);
    CLayer* back = CLayerManager::GetLayerFromName(Run_Room, "back");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_xoffset, 3.0f);
    EXPECT_EQ(g_CM->GetCamera(Run_Room->m_Views[0].m_cameraId)->GetViewX(), 12.0f);
    EXPECT_EQ(Run_Room->m_Views[0].m_portW, 320);
    EXPECT_STREQ(Run_Room->m_caption, "The track");
    EXPECT_EQ(Score, 1234);
    EXPECT_EQ(Lives, 3);
    EXPECT_EQ(Health, 62.5);
    EXPECT_EQ(Global(), 77.0);
    EXPECT_EQ(g_pVirtualKeys[0].key, 65);
    EXPECT_EQ(Get_SaveGameVersion(), 854);

    // The game goes on: leaving to the kept room and back.
    SwitchRoom(1);
    EXPECT_EQ(Run_Room->m_Active.m_Count, 2) << "its thing and the travelling ctrl";
    SwitchRoom(0);
    EXPECT_NE(CInstance::Find(100001), nullptr);
}

TEST_F(SavedGame, CaptionsCodeNamesAndPendingRoomComeBack)
{
    StartTheGame();
    Run_Room->SetCaption(nullptr);
    Run_Room->SetCreationCodeName("gml_RoomCC_rm_track_Create");
    Run_Room_List[1]->SetCreationCodeName(nullptr);
    New_Room = 1;
    const Bytes saved = Saved();
    const uint8_t absent[] = {0x04, 0x00};
    EXPECT_NE(std::search(saved.begin(), saved.end(), absent, absent + 2), saved.end()) << "still written as \\x04";
    New_Room = ROOM_NONE;
    Run_Room->SetCaption("changed");
    for (CRoom* room : {Run_Room, Run_Room_List[1]}) room->SetCreationCodeName("changed");
    const int32_t slot = Queue(saved);
    ASSERT_TRUE(Check_LoadGameState());
    FreeIBuffer(slot);
    EXPECT_EQ(Run_Room->m_caption, nullptr) << "an absent caption, written as the one-byte text \\x04, comes back absent";
    EXPECT_STREQ(Run_Room->m_creationCodeName, "gml_RoomCC_rm_track_Create");
    EXPECT_EQ(Run_Room_List[1]->m_creationCodeName, nullptr) << "an absent name, written as that text too";
    EXPECT_EQ(New_Room, 1) << "the room change requested before the save is still to come";
    New_Room = ROOM_NONE;
}

// The game id goes with the save and comes back with the load, whatever game id is
// running then: a save is not refused for carrying another one.
TEST_F(SavedGame, TheGameIdIsWrittenAfterTheVersionAndRestoredByTheLoad)
{
    struct Case {
        int32_t saved, running;
    };
    for (const Case& c : {Case{4242, 4242}, Case{4242, 7}, Case{-1, 0}}) {
        SCOPED_TRACE(c.saved);
        Game_Id = c.saved;
        if (Run_Room == nullptr) StartTheGame();
        const Bytes saved = Saved();
        int32_t id;
        std::memcpy(&id, saved.data() + 4, 4);
        EXPECT_EQ(id, c.saved);
        Game_Id = c.running;
        const int32_t slot = Queue(saved);
        ASSERT_TRUE(Check_LoadGameState());
        FreeIBuffer(slot);
        EXPECT_EQ(Game_Id, c.saved);
    }
    Game_Id = 0;
}

// An instance on a UI layer is not the room's: it is left out of the save, and the
// running one stays on its layer through a load, as it is then.
TEST_F(SavedGame, InstancesOnUILayersAreLeftOutAndKeptAsTheyRun)
{
    StartTheGame();
    const Bytes without = Saved();
    CInstance* gui = Run_Room->AddInstance(5, 5, Thing);
    gui->m_Instflags |= INSTFLAG_UI_SPACE_1;
    const int32_t id = gui->i_id;
    const Bytes saved = Saved();
    EXPECT_EQ(saved.size(), without.size()) << "the UI layer's instance is not written";
    gui->i_x = 7.0f;

    const int32_t slot = Queue(saved);
    ASSERT_TRUE(Check_LoadGameState());
    FreeIBuffer(slot);
    CInstance* kept = TheOneRunning(id);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(OnUILayer(kept)) << "still on its UI layer";
    EXPECT_EQ(kept->i_x, 7.0f) << "as it ran, not as it was saved";
    EXPECT_EQ(Run_Room->m_Active.m_Count, 3);
}

// A stream that still holds an instance on a UI layer (made by hand here: its flags
// word patched) has it skipped by the load: the running one keeps its layer and state.
TEST_F(SavedGame, AnInstanceOnAUILayerInTheStreamIsSkippedByTheLoad)
{
    StartTheGame();
    CInstance* gui = Run_Room->AddInstance(5, 5, Thing);
    const int32_t id = gui->i_id;
    // Two saves told apart by one harmless flag find the instance's flags word.
    gui->m_Instflags &= ~uint32_t(INSTFLAG_OUTSIDE_ROOM);
    const Bytes plain = Saved();
    gui->m_Instflags |= INSTFLAG_OUTSIDE_ROOM;
    Bytes stream = Saved();
    ASSERT_EQ(plain.size(), stream.size());
    const size_t at = size_t(std::mismatch(plain.begin(), plain.end(), stream.begin()).first - plain.begin());
    ASSERT_LT(at, plain.size());
    ASSERT_EQ(plain[at] ^ stream[at], INSTFLAG_OUTSIDE_ROOM >> 8);   // the word's second byte
    stream[at + 2] |= uint8_t(INSTFLAG_UI_SPACE_1 >> 24);

    gui->m_Instflags = (gui->m_Instflags & ~uint32_t(INSTFLAG_OUTSIDE_ROOM)) | INSTFLAG_UI_SPACE_1;
    gui->i_x = 7.0f;
    const int32_t slot = Queue(stream);
    ASSERT_TRUE(Check_LoadGameState());
    FreeIBuffer(slot);
    CInstance* kept = TheOneRunning(id);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(OnUILayer(kept));
    EXPECT_EQ(kept->i_x, 7.0f) << "the saved copy took the running one over";
}

TEST_F(SavedGame, DamagedOrForeignSavesAreRefusedWholeAndChangeNothing)
{
    StartTheGame();
    const Bytes saved = Saved();
    Score = 1;
    CInstance::Find(100002)->SetPosition(0, 0);
    const Bytes running = Saved();

    auto with = [&](size_t at, int32_t value) {
        Bytes b = saved;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    // The first instance record of the running room, ctrl's: its id, its flags, its
    // object, then its sprite (none).
    size_t firstInstance = 0;
    for (size_t at = 0; at + 16 <= saved.size() && firstInstance == 0; ++at) {
        int32_t id, object, sprite;
        std::memcpy(&id, saved.data() + at, 4);
        std::memcpy(&object, saved.data() + at + 8, 4);
        std::memcpy(&sprite, saved.data() + at + 12, 4);
        if (id == 100001 && object == Ctrl && sprite == -1) firstInstance = at;
    }
    ASSERT_NE(firstInstance, 0u);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty", Bytes(), "it ends in the version"},
        {"version 853", with(0, 853), "it is of version 853, not 854"},
        {"cut in the captions", Bytes(saved.begin(), saved.begin() + 32), "it ends in the score caption"},
        {"no running room", with(8, -1), "it names no running room (-1)"},
        {"a running room the save does not hold", with(8, 5), "it holds no record of its running room 5"},
        {"an instance of an unknown object", with(firstInstance + 8, 9), "instance 100001 is of object 9"},
        {"cut in the running room's instances", Bytes(saved.begin(), saved.begin() + long(firstInstance) + 30),
         "room 0: its active instance count does not fit the data"},
        {"an instance with more variables than bytes", with(firstInstance + 184, 100000),
         "room 0: active instance 0 is damaged: 100000 variables in"},
        {"cut in the virtual keys", Bytes(saved.begin(), saved.end() - 3), "its virtual keys are damaged"},
    };
    ErrorCapture errors;
    {
        // A game with another number of global variables: the variable reader says so.
        ++g_nGlobalVariables;
        const int32_t slot = Queue(saved);
        EXPECT_NE(errors.During([] { Check_LoadGameState(); }).find("Save game format has changed"), std::string::npos);
        FreeIBuffer(slot);
        // Where the report returns, the load is refused with its warning.
        const int32_t again = Queue(saved);
        OutputCapture::Clear();
        bool loaded = true;
        EXPECT_TRUE(ErrorCapture::Suppressed([&] { loaded = Check_LoadGameState(); }));
        EXPECT_FALSE(loaded);
        FreeIBuffer(again);
        --g_nGlobalVariables;
        EXPECT_NE(OutputCapture::Text().find("its global variables do not fit this game"), std::string::npos);
        EXPECT_EQ(Saved(), running);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t slot = Queue(c.bytes);
        bool loaded = true;
        std::string text;
        EXPECT_EQ(errors.During([&] {
            OutputCapture::Clear();
            loaded = Check_LoadGameState();
            text = OutputCapture::Text();
        }),
                  "")
            << "a refusal raises no error";
        EXPECT_FALSE(loaded);
        FreeIBuffer(slot);
        EXPECT_NE(text.find("WARNING: Game load failed, the saved game is refused: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_EQ(Saved(), running);
    }
    // Every cut short of the whole stream is refused and changes nothing (a cut in the
    // global variables is reported too).
    for (size_t cut = 0; cut < saved.size(); cut += 11) {
        SCOPED_TRACE(cut);
        const int32_t slot = Queue(Bytes(saved.begin(), saved.begin() + long(cut)));
        bool loaded = true;
        ErrorCapture::Suppressed([&] { loaded = Check_LoadGameState(); });
        EXPECT_FALSE(loaded);
        FreeIBuffer(slot);
        ASSERT_EQ(Saved(), running);
    }
    // A save of another version is refused, and that version is then the one read.
    const int32_t other = Queue(with(0, 853));
    Check_LoadGameState();
    FreeIBuffer(other);
    EXPECT_EQ(Get_SaveGameVersion(), 853);
    EXPECT_EQ(Saved(), running);
}

TEST_F(SavedGame, QueuedLoadsFollowTheirRequests)
{
    StartTheGame();
    const Bytes first = Saved();
    Score = 2;
    const Bytes second = Saved();
    Score = 3;
    ErrorCapture errors;

    // Two buffer loads in one step: the second is loaded.
    const int32_t a = Queue(first), b = Queue(second);
    ASSERT_TRUE(Check_LoadGameState());
    EXPECT_EQ(Score, 2);
    EXPECT_FALSE(Check_LoadGameState()) << "nothing is queued any more";

    // A buffer deleted before the next step loads nothing, also when a new buffer
    // holding another saved game has taken its id.
    for (const bool reused : {false, true}) {
        SCOPED_TRACE(reused);
        const int32_t c = Queue(first);
        FreeIBuffer(c);
        int32_t other = -1;
        if (reused) {
            other = CreateBuffer(int(second.size()), eBuffer_Format_Fixed, 1);
            ASSERT_EQ(other, c) << "the freed id is taken again";
            IBuffer* b = GetIBuffer(other);
            std::memcpy(b->m_pData, second.data(), second.size());
            b->m_UsedSize = int32_t(second.size());
        }
        OutputCapture::Clear();
        EXPECT_FALSE(Check_LoadGameState());
        EXPECT_NE(OutputCapture::Text().find("WARNING: Game load failed, its buffer was deleted\n"), std::string::npos)
            << OutputCapture::Text();
        EXPECT_EQ(Score, 2);
        if (other >= 0) FreeIBuffer(other);
    }
    FreeIBuffer(a);
    FreeIBuffer(b);

    OutputCapture::Clear();
    EXPECT_FALSE(Command_LoadGame(12345));
    EXPECT_NE(OutputCapture::Text().find("WARNING: No buffer available for 12345"), std::string::npos);
    EXPECT_FALSE(Command_SaveGame(12345));
    Command_LoadGame(static_cast<const char*>(nullptr));
    EXPECT_NE(OutputCapture::Text().find("WARNING: Game load failed, null filename passed"), std::string::npos);
    // Neither area has the file: it is looked for at no path.
    Command_LoadGame("no such saved game");
    EXPECT_NE(OutputCapture::Text().find("WARNING: Game load failed,  not found\n"), std::string::npos)
        << OutputCapture::Text();
    EXPECT_FALSE(Check_LoadGameState());
}

TEST_F(SavedGame, ARoomWithPhysicsIsReportedBeforeAnythingIsWritten)
{
    StartTheGame();
    Run_Room->m_pPhysicsWorld = new CPhysicsWorld(0.1f, 60);
    const int32_t slot = CreateBuffer(1024, eBuffer_Format_Grow, 1);
    ErrorCapture errors;
    EXPECT_NE(errors.During([&] { Command_SaveGame(slot); }).find("ERROR: game_save unavailable for rooms using physics"),
              std::string::npos);
    // Nothing, or (when the game goes on after the report) the whole stream.
    IBuffer* b = GetIBuffer(slot);
    if (b->m_UsedSize > 0) {
        char why[256] = "";
        b->Seek(eBuffer_Start, 0);
        EXPECT_TRUE(SavedGame_Check(b, why, sizeof why)) << why;
    }
    FreeIBuffer(slot);

    // A report that returns: one for each room with physics, then the whole stream.
    Run_Room_List[1]->m_pPhysicsWorld = new CPhysicsWorld(0.1f, 60);
    std::vector<std::string> reports;
    s_reports = &reports;
    const ErrorHooks savedHooks = g_ErrorHooks;
    g_ErrorHooks.showAction = [](const char* message, bool, bool) { s_reports->push_back(message); };
    const int32_t whole = CreateBuffer(1024, eBuffer_Format_Grow, 1);
    EXPECT_TRUE(Command_SaveGame(whole));
    g_ErrorHooks = savedHooks;
    s_reports = nullptr;
    EXPECT_EQ(reports, std::vector<std::string>(2, "ERROR: game_save unavailable for rooms using physics"));
    IBuffer* w = GetIBuffer(whole);
    char why[256] = "";
    w->Seek(eBuffer_Start, 0);
    EXPECT_TRUE(SavedGame_Check(w, why, sizeof why)) << why;
    FreeIBuffer(whole);
}

// The same game with its save area and game folder in a temporary folder.
class SavedGameFiles : public SavedGame, protected TempFileAreas {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Make());
        SavedGame::SetUp();
    }
    void TearDown() override
    {
        SavedGame::TearDown();
        Remove();
    }
};

TEST_F(SavedGameFiles, FilesOfTheSaveAreaOrTheGameFolder)
{
    StartTheGame();
    const Bytes saved = Saved();
    Command_SaveGame("slot.sav");
    const std::string file = ReadAll(m_save + "slot.sav");
    EXPECT_EQ(Bytes(file.begin(), file.end()), saved);

    // A second file load while one waits is ignored; the first is loaded.
    Score = 1;
    Command_SaveGame("other.sav");
    Score = 2;
    OutputCapture::Clear();
    Command_LoadGame("slot.sav");
    Command_LoadGame("other.sav");
    EXPECT_NE(OutputCapture::Text().find("WARNING: Load game being ignored due to load game already queued"),
              std::string::npos);
    const int32_t buffer = CreateBuffer(16, eBuffer_Format_Grow, 1);
    EXPECT_FALSE(Command_LoadGame(buffer)) << "nor does a buffer's";
    FreeIBuffer(buffer);
    ASSERT_TRUE(Check_LoadGameState());
    EXPECT_EQ(Saved(), saved);

    // The game folder's file when the save area has none; a damaged one is refused.
    WriteAll(m_game + "shipped.sav", std::string(file.begin(), file.end() - 1));
    Score = 3;
    Command_LoadGame("shipped.sav");
    EXPECT_FALSE(Check_LoadGameState());
    EXPECT_EQ(Score, 3);
    WriteAll(m_game + "shipped.sav", file);
    Command_LoadGame("shipped.sav");
    EXPECT_TRUE(Check_LoadGameState());
    EXPECT_EQ(Score, 1234);

    // A file that cannot be written is said to be lost, not passed over in silence.
    WriteAll(m_save + "blocker", "a file, not a folder");
    OutputCapture::Clear();
    Command_SaveGame("blocker/slot.sav");
    EXPECT_NE(OutputCapture::Text().find("WARNING: Game save failed, blocker/slot.sav could not be written\n"),
              std::string::npos)
        << OutputCapture::Text();
}

}  // namespace

// A kept room's instances are on its layers when it is entered after a load. Entering
// it again places only the instances of the id table, and a kept room's deactivated
// ones are not registered by the load: left off its layers by the load too, such an
// instance would be on no layer when activated, and never drawn.
TEST_F(SavedGame, AKeptRoomEnteredAfterALoadHasItsInstancesOnItsLayers)
{
    for (const bool deactivated : {false, true}) {
        SCOPED_TRACE(deactivated ? "deactivated" : "active");
        StartTheGame();
        CInstance* before = Run_Room_List[1]->m_Active.m_pFirst;
        ASSERT_NE(before, nullptr);
        const int32_t id = before->i_id;
        const int32_t layer = before->m_nLayerID;
        ASSERT_NE(layer, -1);
        if (deactivated) {
            SwitchRoom(1);
            before->Deactivate();
            UpdateActiveLists();
            SwitchRoom(0);
        }
        const Bytes saved = Saved();
        const int32_t slot = Queue(saved);
        ASSERT_TRUE(Check_LoadGameState());
        FreeIBuffer(slot);

        SwitchRoom(1);
        CInstance* thing = (deactivated ? Run_Room->m_Deactive : Run_Room->m_Active).m_pFirst;
        while (thing != nullptr && thing->i_id != id) thing = thing->m_pNext;
        ASSERT_NE(thing, nullptr);
        if (deactivated) {
            thing->Activate();
            UpdateActiveLists();
        }
        EXPECT_NE(thing->m_Instflags & INSTFLAG_ON_LAYER, 0u);
        EXPECT_EQ(thing->m_nLayerID, layer);
        CLayerInstanceElement** held = Run_Room->m_InstanceElementLookup.Find(id);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ((*held)->m_pInstance, thing);
        ASSERT_NE((*held)->m_pLayer, nullptr);
        EXPECT_EQ((*held)->m_pLayer->m_id, layer);
        int32_t onLayer = 0;
        for (CLayerElementBase* e = (*held)->m_pLayer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            onLayer += e == *held;
        EXPECT_EQ(onLayer, 1);
        TearDown();
        SetUp();
    }
}

// Whether the running room read from the stream holds the instance registered under id.
bool ReadRoomHolds(int32_t id)
{
    CInstance* registered = CInstance::Find(id);
    if (Run_Room_List.empty() || Run_Room_List[0] == nullptr || registered == nullptr) return false;
    for (CInstance* i = Run_Room_List[0]->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
        if (i == registered) return true;
    return false;
}

// Each slot's room goes just before the slot is read: the kept room of slot 1 gets its
// clean-up events once slot 0's running room was read and its instances registered.
TEST_F(SavedGame, AKeptRoomGoesAfterTheSlotsBeforeItWereRead)
{
    StartTheGame();
    CRoom* kept = Run_Room_List[1];
    const int32_t keptId = kept->m_Active.m_pFirst->i_id;
    const Bytes saved = Saved();
    std::vector<int32_t> cleaned;
    bool afterRead = false, inItsRoom = false, stillInItsSlot = false;
    s_onCleanUp = [&](CInstance* self) {
        cleaned.push_back(self->i_id);
        afterRead = ReadRoomHolds(100002);
        inItsRoom = Run_Room == kept;
        stillInItsSlot = Run_Room_List.size() == 2 && Run_Room_List[1] == kept;
    };
    const int32_t slot = Queue(saved);
    ASSERT_TRUE(Check_LoadGameState());
    FreeIBuffer(slot);
    s_onCleanUp = nullptr;
    EXPECT_EQ(cleaned, std::vector<int32_t>{keptId});
    EXPECT_TRUE(afterRead) << "slot 0 was read before slot 1's room went";
    EXPECT_TRUE(inItsRoom);
    EXPECT_TRUE(stillInItsSlot);
    EXPECT_EQ(Saved(), saved);
}

// A saved game of fewer slots than the running one: the rooms of the slots it lacks are
// destroyed as the list shrinks, before any slot is read; a kept room's instances get
// their clean-up events, the running room's were cleared without.
TEST_F(SavedGame, RoomsOfSlotsTheSaveLacksGoBeforeAnySlotIsRead)
{
    for (const bool runningInTheLostSlot : {false, true}) {
        SCOPED_TRACE(runningInTheLostSlot ? "running room in slot 1" : "kept room in slot 1");
        StartTheGame();
        CRoom* second = Run_Room_List[1];
        Run_Room_List.resize(1);
        const Bytes one = Saved();
        Run_Room_List.push_back(second);
        if (runningInTheLostSlot) SwitchRoom(1);
        const int32_t keptId = Run_Room_List[1]->m_Active.m_pFirst->i_id;
        std::vector<int32_t> cleaned;
        bool beforeRead = false;
        s_onCleanUp = [&](CInstance* self) {
            cleaned.push_back(self->i_id);
            beforeRead = CInstance::Find(100002) == nullptr;
        };
        g_cleanUps = 0;
        const int32_t slot = Queue(one);
        ASSERT_TRUE(Check_LoadGameState());
        FreeIBuffer(slot);
        s_onCleanUp = nullptr;
        EXPECT_EQ(cleaned, runningInTheLostSlot ? std::vector<int32_t>{} : std::vector<int32_t>{keptId});
        EXPECT_TRUE(runningInTheLostSlot || beforeRead);
        ASSERT_EQ(Run_Room_List.size(), 1u);
        EXPECT_EQ(Run_Room, Run_Room_List[0]);
        EXPECT_TRUE(ReadRoomHolds(100002));
        EXPECT_EQ(Saved(), one);
        // The lost room starts afresh from its resource.
        SwitchRoom(1);
        ASSERT_NE(Run_Room, nullptr);
        EXPECT_EQ(Run_Room->m_Active.m_Count, 2) << "its thing and the travelling ctrl";
        TearDown();
        SetUp();
    }
}
