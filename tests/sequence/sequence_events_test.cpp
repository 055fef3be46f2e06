// Sequence events in a room's step: the broadcast messages and moments the head
// passes (in head order, across a wrap and backwards), each message with its own data
// map and heard by the sequences before the objects, and the sequences' step and create
// functions run with their instances as self; sprites timed by their own sequence send
// its messages from graphic tracks and from sprite layer elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/layer_elements.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "core/timing.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "draw/sprite.h"
#include "layers/layer_manager.h"
#include "runner/event_state.h"
#include "runner/loaded_objects.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "sequence/sequence_events.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"
#include "sequence_support.h"
#include "support/borrowed_sequence.h"
#include "support/game_image.h"

namespace {

// What the test functions saw: "<function>:<message or self id>".
std::vector<std::string> g_seen;
const char* g_tag = "";

std::string EntryOfEventMap(const char* name)
{
    CDS_Map* map = GetDsMap(g_EventDataMap);
    if (map == nullptr) return "<no map>";
    RValue key;
    SetUndefined(&key);
    QFCreateString(&key, name);
    MapStore* entry = map->Find(&key);
    FREE_RValue(&key);
    if (entry == nullptr || entry->v.Kind() != VALUE_STRING) return "<no message>";
    return entry->v.pRefString->get();
}
std::string MessageOfEventMap() { return EntryOfEventMap("message"); }

QFRValue& SpriteBroadcast(CInstance*, CInstance*, QFRValue& result, int, QFRValue**)
{
    g_seen.push_back(EntryOfEventMap("event_type") + ":" + MessageOfEventMap());
    return result;
}

// The same with the id the message came from.
QFRValue& SpriteBroadcastFrom(CInstance*, CInstance*, QFRValue& result, int, QFRValue**)
{
    CDS_Map* map = GetDsMap(g_EventDataMap);
    RValue key;
    SetUndefined(&key);
    QFCreateString(&key, "element_id");
    MapStore* entry = map != nullptr ? map->Find(&key) : nullptr;
    FREE_RValue(&key);
    const int id = entry != nullptr ? int(entry->v.val) : -99;
    g_seen.push_back(EntryOfEventMap("event_type") + ":" + MessageOfEventMap() + "@" + std::to_string(id));
    return result;
}

QFRValue& Broadcast(CInstance*, CInstance*, QFRValue& result, int, QFRValue**)
{
    g_seen.push_back("broadcast:" + MessageOfEventMap());
    return result;
}

// An object's broadcast event and a sequence's broadcast function that each make one
// instance of the listening object (object 0) the first time they run.
bool g_objectMade = false, g_sequenceMade = false;

void ListenerHeard(CInstance* self, CInstance*)
{
    g_seen.push_back("object:" + std::to_string(self->i_id));
    if (g_objectMade) return;
    g_objectMade = true;
    g_seen.push_back("made:" + std::to_string(Run_Room->AddInstance(0, 0, 0)->i_id));
}

QFRValue& BroadcastAndMake(CInstance*, CInstance*, QFRValue& result, int, QFRValue**)
{
    g_seen.push_back("broadcast:" + MessageOfEventMap());
    if (!g_sequenceMade) {
        g_sequenceMade = true;
        g_seen.push_back("made:" + std::to_string(Run_Room->AddInstance(0, 0, 0)->i_id));
    }
    return result;
}

QFRValue& Tagged(CInstance* self, CInstance*, QFRValue& result, int, QFRValue**)
{
    auto* instance = reinterpret_cast<CSequenceInstance*>(self);
    g_seen.push_back(std::string(g_tag) + ":" + std::to_string(instance->m_id));
    return result;
}

RValue Method(CScriptRef::PFUNC_COMPILED f)
{
    RValue v;
    SetUndefined(&v);
    QFSetScriptRef(&v, f, nullptr);
    return v;
}

class SequenceEvents : public SequenceModel {
protected:
    void SetUp() override
    {
        SequenceModel::SetUp();
        g_seen.clear();
        g_GameTimer.SetFrameRate(60.0);
        CLayerManager::Init();
        m_room = new CRoom();
        Run_Room = m_room;
        m_layer = CLayerManager::AddLayer(m_room, 0, "Seqs");
    }
    void TearDown() override
    {
        Run_Room = nullptr;
        delete m_room;
        SequenceModel::TearDown();
    }
    // A sequence of mode and length stepping one frame a step, with messages at keys.
    CSequence* Sequence(int mode, float length, const std::vector<std::pair<float, std::vector<const char*>>>& keys)
    {
        CSequence* s = g_SequenceManager.GetNewSequence();
        s->m_playbackMode = mode;
        s->m_length = length;
        s->m_playbackSpeed = 1.0f;
        s->m_playbackSpeedType = 1;
        for (const auto& [at, texts] : keys) {
            auto* k = new CMessageEventKey();
            k->m_channel = 0;
            k->m_numMessages = int32_t(texts.size());
            k->m_messages = static_cast<char**>(MemoryManager::Alloc(sizeof(char*) * texts.size(), __FILE__, __LINE__, true));
            for (size_t i = 0; i < texts.size(); ++i) k->m_messages[i] = Sequence_CopyText(texts[i]);
            auto* channels = new CHashMap<int, CMessageEventKey*, 0>();
            channels->Insert(0, k);
            s->m_messageEventKeyframes->AddKeyframeCommon(at, 0.0f, false, false, channels);
        }
        RValue m = Method(Broadcast);
        s->Add("event_broadcast_message", m, 0);
        return s;
    }
    CSequenceInstance* Place(CSequence* s, float head, float direction = 1.0f)
    {
        CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
        e->m_sequenceIndex = s->m_id;
        e->m_headPosition = head;
        e->m_id = CLayerManager::m_CurrentElementID++;
        CLayerManager::AddElementToLayer(m_room, m_layer, e, true);
        CLayerManager::BuildElementRuntimeData(m_room, m_layer, e);
        CSequenceInstance* i = g_SequenceManager.GetInstanceFromID(e->m_instanceIndex);
        i->m_headDirection = direction;
        return i;
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i) CSequenceManager::UpdateInstancesForRoom(m_room);
    }

    CRoom* m_room = nullptr;
    CLayer* m_layer = nullptr;
};

TEST_F(SequenceEvents, MessagesArriveInHeadOrder)
{
    struct Case {
        const char* what;
        int mode;
        float head, direction;
        int steps;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {"three messages of one key, in order", 0, 9.5f, 1, 1,
         {"broadcast:a", "broadcast:b", "broadcast:c"}},
        {"a wrap: before the end, then after the start", 1, 18.5f, 1, 1, {"broadcast:end", "broadcast:start"}},
        {"backwards: 20 before 10", 0, 21.5f, -1, 12, {"broadcast:twenty", "broadcast:ten"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_seen.clear();
        std::vector<std::pair<float, std::vector<const char*>>> keys;
        if (c.mode == 1) keys = {{0.0f, {"start"}}, {19.0f, {"end"}}};
        else if (c.direction < 0) keys = {{10.0f, {"ten"}}, {20.0f, {"twenty"}}};
        else keys = {{10.0f, {"a", "b", "c"}}};
        CSequence* s = Sequence(c.mode, c.mode == 1 ? 19.0f : 30.0f, keys);
        CSequenceInstance* i = Place(s, c.head, c.direction);
        Steps(c.steps);
        EXPECT_EQ(g_seen, c.seen);
        // The map lives only while its message is broadcast.
        EXPECT_EQ(g_EventDataMap, -1);
        i->m_paused = true;                       // leave the next cases alone
    }
}

// The sequences hear a message before the objects do: an instance a sequence makes for
// it hears it too, one an object's broadcast event makes does not.
TEST_F(SequenceEvents, OnlyInstancesMadeBeforeTheObjectsTurnHearTheMessage)
{
    CodeStateScope code;
    CompiledTable table({CodeEntry("tws_Object_listener_Other_76", ListenerHeard)});
    LoadedObjects objects({{"listener", -1, {{EVENT_OTHER, 76, 0}}}});
    ASSERT_TRUE(objects.Loaded());
    Create_Object_Lists();
    g_objectMade = g_sequenceMade = false;
    const int32_t first = m_room->AddInstance(0, 0, 0)->i_id;
    CSequence* s = Sequence(0, 30.0f, {{10.0f, {"go"}}});
    RValue make = Method(BroadcastAndMake);
    s->Add("event_broadcast_message", make, 0);
    CSequenceInstance* i = Place(s, 9.5f);
    Steps(1);
    // The message, the sequence's instance, then the objects' turn: the first listener
    // hears it and makes one, the sequence's instance hears it.
    ASSERT_EQ(g_seen.size(), 5u) << ::testing::PrintToString(g_seen);
    const std::string bySequence = g_seen[1].substr(5), byObject = g_seen[3].substr(5);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"broadcast:go", "made:" + bySequence, "object:" + std::to_string(first),
                                                "made:" + byObject, "object:" + bySequence}));
    i->m_paused = true;
    m_room->ClearAllInstances(false);
}

TEST_F(SequenceEvents, EventFunctionsAndMomentsRunWithTheirInstances)
{
    CSequence* s = Sequence(1, 100.0f, {});
    RValue step = Method(Tagged);
    s->Add("event_step", step, 0);
    RValue create = Method(Tagged);
    s->Add("event_create", create, 0);
    auto* moment = new CMomentEventKey();
    moment->m_channel = 0;
    RValue fn = Method(Tagged);
    moment->Add("event", fn, 0);
    auto* channels = new CHashMap<int, CMomentEventKey*, 0>();
    channels->Insert(0, moment);
    s->m_momentKeyframes->AddKeyframeCommon(3.0f, 0.0f, false, false, channels);

    g_tag = "create";
    CSequenceInstance* i = Place(s, 0.0f);
    EXPECT_EQ(g_seen, std::vector<std::string>{"create:" + std::to_string(i->m_id)});
    g_seen.clear();
    g_tag = "moment";
    Steps(4);                                     // the head passes 3 on the third step
    EXPECT_EQ(g_seen, std::vector<std::string>{"moment:" + std::to_string(i->m_id)});
    g_seen.clear();
    g_tag = "step";
    CSequenceManager::PerformInstanceEvents(m_room, EVENT_STEP, 0);
    EXPECT_EQ(g_seen, std::vector<std::string>{"step:" + std::to_string(i->m_id)});
    // A paused instance runs no step function and collects nothing.
    g_seen.clear();
    i->m_paused = true;
    CSequenceManager::PerformInstanceEvents(m_room, EVENT_STEP, 0);
    Steps(200);
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(SequenceEvents, SpriteMessagesArriveAsSpriteEvents)
{
    // The sprite's sequence is not on a layer: a playing one hears its messages.
    CSequence* listener = Sequence(1, 100.0f, {});
    RValue hear = Method(SpriteBroadcast);
    listener->Add("event_broadcast_message", hear, 0);
    CSequenceInstance* i = Place(listener, 0.0f);
    CSequence* sprite = Sequence(1, 8.0f, {{2.0f, {"two"}}, {5.0f, {"five"}}, {7.0f, {"seven"}}});
    struct Case {
        const char* what;
        float lastHead, head, direction;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {"forwards over two keys", 1.0f, 6.0f, 1.0f, {"sprite event:two", "sprite event:five"}},
        {"backwards", 6.0f, 1.0f, -1.0f, {"sprite event:five", "sprite event:two"}},
        {"nothing passed", 2.5f, 4.5f, 1.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_seen.clear();
        HandleSpriteMessageEvents(sprite, 7, 60.0, 1.0f, c.direction, c.lastHead, c.head);
        ProcessSpriteMessageEvents();
        ResetSpriteMessageEvents();
        EXPECT_EQ(g_seen, c.seen);
        EXPECT_EQ(g_EventDataMap, -1);
    }
    // Emptied lists send nothing more.
    g_seen.clear();
    ProcessSpriteMessageEvents();
    EXPECT_TRUE(g_seen.empty());
    i->m_paused = true;
}

TEST_F(SequenceEvents, SpritesTimedByTheirSequenceSendItsMessagesFromTracksAndLayers)
{
    // The sprite's own sequence: 8 frames a loop at one frame a step, messages at 2 and 5,
    // its frames track leading.
    CSequence* own = Sequence(1, 8.0f, {{2.0f, {"two"}}, {5.0f, {"five"}}});
    auto* frames = new CSequenceSpriteFramesTrack();
    for (int f = 0; f < 4; ++f) {
        auto* k = new CSpriteFramesTrackKey();
        k->m_imageIndex = f;
        ASSERT_TRUE(AddKeyframe(frames->m_keyframeStore, 2.0f * float(f), 2.0f, false, k));
    }
    own->AddTrack(frames, true);
    const int sprite = Sprite_AddEmpty("spr_timed");
    Sprite_Data(sprite)->i_numb = 4;
    BorrowedSequence borrowed(sprite, own);

    struct Case {
        const char* what;
        float speed;         // the outer sequence's frames a step (per step)
        float keyAt;         // where the graphic keyframe starts
        int steps;
        std::vector<const char*> seen;
    };
    // A key at frame k is passed by the step that moves the head from k on.
    const Case cases[] = {
        {"the keyframe's time is the sprite's: two, five, then two after the wrap", 1.0f, 0.0f, 11,
         {"two", "five", "two"}},
        {"an outer sequence twice as fast: the sprite's keeps its own pace", 2.0f, 0.0f, 6, {"two", "five"}},
        {"the sprite's time starts with its keyframe", 1.0f, 4.0f, 10, {"two", "five"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSequence* outer = Sequence(0, 60.0f, {});
        outer->m_playbackSpeed = c.speed;
        RValue hear = Method(SpriteBroadcastFrom);
        outer->Add("event_broadcast_message", hear, 0);
        auto* graphic = new CSequenceGraphicTrack();
        auto* key = new CGraphicTrackKey();
        key->m_spriteIndex = sprite;
        ASSERT_TRUE(AddKeyframe(graphic->m_keyframeStore, c.keyAt, 60.0f - c.keyAt, false, key));
        outer->AddTrack(graphic, true);
        CSequenceInstance* i = Place(outer, 0.0f);
        g_seen.clear();
        for (int n = 0; n < c.steps; ++n) {
            Steps(1);
            ProcessSpriteMessageEvents();
            ResetSpriteMessageEvents();
        }
        std::vector<std::string> want;
        for (const char* m : c.seen) want.push_back(std::string("sprite event:") + m + "@" + std::to_string(i->m_id));
        EXPECT_EQ(g_seen, want);
        i->m_paused = true;
    }

    // A sprite element on a layer: the messages its head passes, with the element's id.
    CSequence* listener = Sequence(1, 100.0f, {});
    RValue hear = Method(SpriteBroadcastFrom);
    listener->Add("event_broadcast_message", hear, 0);
    Place(listener, 0.0f);
    Sprite_Data(sprite)->i_playbackspeed = 1.0f;
    Sprite_Data(sprite)->i_playbackspeedtype = 1;
    CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
    e->m_spriteIndex = sprite;
    CLayerManager::AddNewElement(m_room, m_layer, e, false);
    g_seen.clear();
    for (int n = 0; n < 11; ++n) {
        AnimateLayerElements(m_layer, 60.0);
        ProcessSpriteMessageEvents();
        ResetSpriteMessageEvents();
    }
    const std::string from = "@" + std::to_string(e->m_id);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"sprite event:two" + from, "sprite event:five" + from,
                                                "sprite event:two" + from}));
    EXPECT_FLOAT_EQ(e->m_imageIndex, 1.5f) << "head 3 after the wrap: halfway from the second key to the third";
    borrowed.GiveBack();
    FINALIZE_Sprite_Main();
}

}  // namespace
