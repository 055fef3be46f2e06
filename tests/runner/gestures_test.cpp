// Touch gestures from the pointer states of devices 0 to 9 (device 0 from the window's
// records, the others played back as recorded input), step by step on a clock the test
// sets: which events each press, hold, move and release raises, and what their maps
// say. The display cannot tell its resolution here, so an inch is 96 pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "platform/input/io_state.h"
#include "runner/event_state.h"
#include "runner/gestures.h"
#include "runner/object_main.h"
#include "support/device_playback.h"
#include "support/sprite_support.h"
#include "support/gc_support.h"
#include "support/game_image.h"
#include "runner/room_main.h"
#include "runner/loaded_objects.h"
#include "runner/input_events.h"
#include "platform/os/display_size.h"
#include "core/instance.h"

namespace {

int64_t s_now = 0;
int64_t Clock() { return s_now; }

// One step: the time (ms) and, for each touching device, its position.
struct Touch {
    int device;
    int x, y;
};
struct Step {
    int ms;
    std::vector<Touch> down;                      // devices not listed are up
};

class Gestures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A global tap event somewhere in the game: the stage runs; no object, no targets.
        m_savedCount = obj_numb_event[EVENT_GESTURE][64];
        m_savedList = obj_has_event[EVENT_GESTURE][64];
        obj_numb_event[EVENT_GESTURE][64] = 1;
        obj_has_event[EVENT_GESTURE][64] = {1, s_noObject};
        CleanGestures();
        g_pGestureClock = Clock;
        IO_Init();
        Release();
    }
    void TearDown() override
    {
        Release();
        CleanGestures();
        g_pGestureClock = nullptr;
        g_GestureUseTapCount = true;
        obj_numb_event[EVENT_GESTURE][64] = m_savedCount;
        obj_has_event[EVENT_GESTURE][64] = m_savedList;
        IO_Quit();
    }
    void Release()
    {
        g_DoMouseButton = 0;
        m_devices.LiftAll();
        m_devices.Stage();
        IO_Start_Step();
        IO_Start_Step();
    }
    // Runs the steps; the kinds of every event raised, in order, step by step joined by "|".
    std::string Run(const std::vector<Step>& steps)
    {
        std::string out;
        for (const Step& s : steps) {
            g_DoMouseButton = 0;
            m_devices.LiftAll();
            for (const Touch& t : s.down) {
                if (t.device == 0) {
                    g_DoMouseButton = 1;
                    g_MouseX = t.x;
                    g_MouseY = t.y;
                } else {
                    m_devices.Hold(t.device, t.x, t.y);
                }
            }
            m_devices.Stage();
            IO_Start_Step();
            s_now = int64_t(s.ms) * 1000;
            HandleGestures();
            std::string kinds;
            for (const GestureEventRecord& e : LastGestureEvents()) {
                kinds += kinds.empty() ? "" : ",";
                kinds += Names[e.kind];
                m_maps.push_back(e.map);
            }
            if (&s != &steps.front()) out += "|";
            out += kinds;
        }
        return out;
    }
    // A value of the last event's map of the kind.
    double Value(int kind, const char* key)
    {
        for (auto it = LastGestureEvents().rbegin(); it != LastGestureEvents().rend(); ++it) {
            if (it->kind != kind) continue;
            CDS_Map* m = GetDsMap(it->map);
            if (m == nullptr) return -999;
            RValue k;
            SetUndefined(&k);
            QFSetString(&k, key);
            const MapStore* s = m->Find(&k);
            FREE_RValue(&k);
            return s != nullptr ? s->v.val : -999;
        }
        return -999;
    }
    static inline const char* Names[13] = {"tap",      "doubletap",  "dragstart", "dragging", "dragend",
                                           "flick",    "pinchstart", "pinchin",   "pinchout", "pinchend",
                                           "rotstart", "rotating",   "rotend"};
    DevicePlayback m_devices;                     // devices 1 to 9
    std::vector<int32_t> m_maps;
    int32_t m_savedCount = 0;
    SObjectEventList m_savedList{};
    static inline int32_t s_noObject[1] = {-1};   // an object index that names no object
};

TEST_F(Gestures, SingleFingerSequences)
{
    struct Case {
        const char* what;
        bool tapCount;
        std::vector<Step> steps;
        const char* events;
    };
    const Case cases[] = {
        {"a tap", true, {{0, {{0, 100, 100}}}, {50, {}}, {300, {}}}, "|tap|"},
        {"a double tap", true,
         {{0, {{0, 100, 100}}}, {30, {}}, {60, {{0, 102, 101}}}, {90, {}}, {400, {}}},
         "|tap||tap,doubletap|"},
        {"a press held still becomes a drag", true,
         {{0, {{0, 50, 50}}}, {100, {{0, 50, 50}}}, {200, {{0, 50, 50}}}, {216, {{0, 60, 50}}},
          {232, {{0, 60, 50}}}, {248, {}}},
         "||dragstart|dragging||dragend"},
        {"a fast drag ends in a flick", true,
         {{0, {{0, 10, 10}}}, {16, {{0, 40, 10}}}, {32, {{0, 70, 10}}}, {48, {{0, 100, 10}}}, {64, {}}},
         "|dragstart|dragging|dragging|dragend,flick"},
        {"tap count off: the tap comes when the wait is over", false,
         {{0, {{0, 100, 100}}}, {30, {}}, {60, {}}, {200, {}}},
         "|||tap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CleanGestures();
        g_GestureUseTapCount = c.tapCount;
        EXPECT_EQ(Run(c.steps), c.events);
    }
}

TEST_F(Gestures, MapsOfTapsAndDrags)
{
    Run({{0, {{0, 100, 100}}}, {50, {}}});
    EXPECT_EQ(Value(0, "tapcount"), 1);
    CleanGestures();
    Run({{0, {{0, 100, 100}}}, {30, {}}, {60, {{0, 102, 101}}}, {90, {}}});
    EXPECT_EQ(Value(0, "tapcount"), 2);
    EXPECT_EQ(Value(0, "rawposX"), 102);
    EXPECT_EQ(Value(0, "touch"), 0);
    CleanGestures();
    Run({{1000, {{0, 10, 10}}}, {1016, {{0, 40, 10}}}, {1032, {{0, 70, 10}}}, {1048, {{0, 100, 10}}}, {1064, {}}});
    // 30 pixels in 16 ms: 1875 pixels a second, 19.5 inches a second at 96 dots per inch.
    EXPECT_EQ(Value(4, "isflick"), 1);
    EXPECT_EQ(Value(4, "rawstartposX"), 10);
    EXPECT_EQ(Value(4, "rawdiffX"), 30);
}

// Without a gesture event in the game the stage does nothing: a tap raises no event.
TEST_F(Gestures, AGameWithoutGestureEventsRaisesNone)
{
    obj_numb_event[EVENT_GESTURE][64] = 0;
    CleanGestures();
    EXPECT_EQ(Run({{0, {{0, 100, 100}}}, {50, {}}, {300, {}}}), "||");
}

TEST_F(Gestures, TwoFingersPinchAndRotate)
{
    // Two touches moving apart along the line between them.
    const std::string pinch = Run({
        {0, {{0, 100, 100}, {1, 200, 100}}},
        {16, {{0, 90, 100}, {1, 210, 100}}},
        {32, {{0, 60, 100}, {1, 240, 100}}},
        {48, {{0, 40, 100}, {1, 260, 100}}},
        {64, {}},
    });
    EXPECT_NE(pinch.find("pinchstart"), std::string::npos) << pinch;
    EXPECT_NE(pinch.find("pinchout"), std::string::npos) << pinch;
    EXPECT_EQ(pinch.find("pinchin"), std::string::npos) << pinch;
    EXPECT_NE(pinch.find("pinchend"), std::string::npos) << pinch;
    Release();
    CleanGestures();
    // Both lifted in the step after the pinch was seen: it still starts with their last
    // records, and ends in the step after, when the touches are gone.
    const std::string lifted = Run({
        {0, {{0, 100, 100}, {1, 200, 100}}},
        {16, {{0, 90, 100}, {1, 210, 100}}},
        {32, {}},
        {48, {}},
    });
    const size_t third = lifted.find('|', lifted.find('|') + 1);
    const std::string steps3And4 = lifted.substr(third);
    EXPECT_NE(steps3And4.find("pinchstart"), std::string::npos) << lifted;
    EXPECT_NE(steps3And4.find("pinchend"), std::string::npos) << lifted;
    Release();
    CleanGestures();
    // The second touch circling the first by 9 degrees a step. With 20 ms steps a record
    // falls exactly on the start of the rotate window; at 60 or 59 frames a second none
    // does, and the walk back past the window's start still starts the rotation.
    for (const double stepMs : {20.0, 16.667, 17.0}) {
        SCOPED_TRACE(stepMs);
        Release();
        CleanGestures();
        std::vector<Step> circle;
        for (int i = 0; i <= 12; ++i) {
            const double a = 0.15708 * i;
            circle.push_back({2000 + int(std::lround(stepMs * i)),
                              {{0, 200, 200}, {1, 200 + int(100 * std::cos(a)), 200 + int(100 * std::sin(a))}}});
        }
        circle.push_back({2300, {}});
        const std::string rotate = Run(circle);
        EXPECT_NE(rotate.find("rotstart"), std::string::npos) << rotate;
        EXPECT_NE(rotate.find("rotating"), std::string::npos) << rotate;
        EXPECT_NE(rotate.find("rotend"), std::string::npos) << rotate;
    }
    // Across the line where the angle wraps from 2 pi to 0, either way round: a turn of
    // 9.5 degrees in the last step is 9.5 degrees, not 350.5.
    for (const double turn : {9.5, -9.5}) {
        SCOPED_TRACE(turn);
        Release();
        CleanGestures();
        std::vector<Step> across;
        for (int i = 0; i <= 10; ++i) {
            const double a = (-turn * 10 + turn * (i + 0.5)) * 3.14159265 / 180;
            across.push_back({4000 + 20 * i, {{0, 200, 200}, {1, 200 + int(std::lround(100 * std::sin(a))), 200 + int(std::lround(100 * std::cos(a)))}}});
        }
        const std::string crossing = Run(across);
        ASSERT_NE(crossing.find("rotstart"), std::string::npos) << crossing;
        const double last = Value(11, "relativeangle");
        EXPECT_LT(std::fabs(last), 20.0) << crossing;
    }
}

void GestureHandler(CInstance*, CInstance*) {}

// An instance on a GUI-space layer is tested at the pointer place the mouse stage read
// at its last run: the gesture stage runs before this step's reading.
TEST(GestureTargets, AGuiLayerInstanceIsTestedWhereTheMouseStageLastReadThePointer)
{
    CodeStateScope code;
    CompiledTable table{{CodeEntry("tws_Object_button_Gesture_0", GestureHandler)}};
    LoadedObjects objects{{{"button", -1, {{EVENT_GESTURE, 0, 0}}}}};
    ASSERT_TRUE(objects.Loaded());
    MakeGlobalRoot();
    Create_Object_Lists();
    objects.Object(0)->m_SpriteIndex = AddSprite(0, 0, 15, 15);
    const int32_t savedMaxId = room_maxid;
    room_maxid = 100000;
    CRoom* room = new CRoom();
    Run_Room = room;
    CInstance* button = room->AddInstance(0, 0, 0);
    button->m_Instflags |= INSTFLAG_UI_SPACE_2;
    const bool visible = g_WindowVisible;
    g_WindowVisible = true;
    CleanGestures();
    g_pGestureClock = Clock;
    IO_Init();
    DevicePlayback devices;
    // Step 1: the pointer rests over the button while a touch goes down elsewhere.
    g_DoMouseButton = 0;
    g_MouseX = 5;
    g_MouseY = 5;
    devices.Hold(1, 300, 300);
    devices.Stage();
    IO_Start_Step();
    s_now = 0;
    HandleMouse();
    // Step 2: the pointer has left the button and the touch lifts: a tap.
    g_MouseX = 200;
    g_MouseY = 200;
    devices.Lift(1);
    devices.Stage();
    IO_Start_Step();
    s_now = 50000;
    HandleMouse();
    std::vector<int32_t> tapTargets;
    bool tapped = false;
    for (const GestureEventRecord& e : LastGestureEvents())
        if (e.kind == 0) {
            tapped = true;
            tapTargets = e.targets;
        }
    EXPECT_TRUE(tapped);
    EXPECT_EQ(tapTargets, std::vector<int32_t>{button->i_id});

    CleanGestures();
    g_pGestureClock = nullptr;
    IO_Quit();
    g_WindowVisible = visible;
    room->ClearAllInstances(false);
    delete room;
    Run_Room = nullptr;
    room_maxid = savedMaxId;
    FINALIZE_Object_Lists();
    FreeEveryObject();
    FINALIZE_Sprite_Main();
}

std::vector<int32_t> s_dragEnded, s_flicked;   // ids of the instances whose event ran
void DragEndHandler(CInstance* self, CInstance*) { s_dragEnded.push_back(self->i_id); }
void FlickHandler(CInstance* self, CInstance*) { s_flicked.push_back(self->i_id); }

// A flick adds the instances at the release point to the drag's targets; the drag end
// raised just before it still goes only to the instances the drag started on.
TEST(GestureTargets, AFlickAddsItsTargetsAfterTheDragEndIsRaised)
{
    CodeStateScope code;
    CompiledTable table{{CodeEntry("tws_Object_pad_Gesture_4", DragEndHandler),
                         CodeEntry("tws_Object_pad_Gesture_5", FlickHandler)}};
    LoadedObjects objects{{{"pad", -1, {{EVENT_GESTURE, 4, 0}, {EVENT_GESTURE, 5, 1}}}}};
    ASSERT_TRUE(objects.Loaded());
    MakeGlobalRoot();
    Create_Object_Lists();
    objects.Object(0)->m_SpriteIndex = AddSprite(0, 0, 15, 15);
    const int32_t savedMaxId = room_maxid;
    room_maxid = 100000;
    CRoom* room = new CRoom();
    Run_Room = room;
    CInstance* start = room->AddInstance(0, 0, 0);
    CInstance* end = room->AddInstance(200, 0, 0);
    CleanGestures();
    g_pGestureClock = Clock;
    IO_Init();
    s_dragEnded.clear();
    s_flicked.clear();
    // From the first pad to the second, 50 pixels every 16 ms, then lifted.
    for (int i = 0; i <= 5; ++i) {
        g_DoMouseButton = i < 5 ? 1 : 0;
        g_MouseX = 5 + 50 * std::min(i, 4);
        g_MouseY = 5;
        IO_Start_Step();
        s_now = int64_t(i) * 16000;
        HandleGestures();
    }
    EXPECT_EQ(s_dragEnded, std::vector<int32_t>{start->i_id});
    EXPECT_EQ(s_flicked, (std::vector<int32_t>{start->i_id, end->i_id}));

    CleanGestures();
    g_pGestureClock = nullptr;
    IO_Quit();
    room->ClearAllInstances(false);
    delete room;
    Run_Room = nullptr;
    room_maxid = savedMaxId;
    FINALIZE_Object_Lists();
    FreeEveryObject();
    FINALIZE_Sprite_Main();
}

TEST(GestureEvents, NumbersOfKinds)
{
    struct Case {
        int kind;
        bool global;
        int number;
    };
    const Case cases[] = {{0, false, 0}, {0, true, 64}, {12, true, 76}, {12, false, 12}, {13, true, -1}, {-1, false, -1}};
    for (const Case& c : cases) EXPECT_EQ(ConvertGestureEventToTWEvent(c.kind, c.global), c.number) << c.kind;
}

}  // namespace
