// Gamepad slots: the threshold, dead zone and axis-as-button readings of the model, its
// connect and disconnect events, and both back ends (the helper library and the built-in
// SDL2 support) following a virtual controller (SDL_JoystickAttachVirtualEx, with a
// mapping of its own) as it is plugged, pressed, moved and unplugged.
#include <SDL.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/async_events.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "net/held_bytes.h"
#include "platform/input/gamepad.h"
#include "platform/input/gamepad_mapping.h"

// The gamepad events queued since the last call, as (event_type, pad_index), taken off
// the request list.
std::vector<std::pair<std::string, int>> TakePadEvents()
{
    std::vector<std::pair<std::string, int>> events;
    HTTP_REQ_CONTEXT* head = g_pHttpHead;
    g_pHttpHead = nullptr;
    for (HTTP_REQ_CONTEXT* record = head; record != nullptr;) {
        HTTP_REQ_CONTEXT* next = record->m_pNext;
        auto* payload = static_cast<SAsyncEventPayload*>(record->m_pUserData);
        if (CDS_Map* map = payload != nullptr ? GetDsMap(payload->m_map) : nullptr) {
            RValue typeKey, indexKey;
            QFSetString(&typeKey, "event_type");
            QFSetString(&indexKey, "pad_index");
            MapStore* type = map->Find(&typeKey);
            MapStore* index = map->Find(&indexKey);
            FREE_RValue(&typeKey);
            FREE_RValue(&indexKey);
            if (type != nullptr && index != nullptr)
                events.emplace_back(QFGetString(&type->v, 0), int(QFGetReal(&index->v, 0)));
        }
        record->m_pNext = nullptr;
        HttpDestroyRequest(record);
        record = next;
    }
    return events;
}

namespace {

using Events = std::vector<std::pair<std::string, int>>;

TEST(Gamepad, ButtonsAndAxesThroughThresholdAndDeadZone)
{
    TWGamePad pad(2, 2);
    const float buttons[] = {0.5f, 0.49f};
    const float axes[] = {0.25f, -0.8f};
    pad.Update(buttons, axes);
    EXPECT_TRUE(pad.ButtonDown(0));               // at the threshold is down
    EXPECT_TRUE(pad.ButtonPressed(0));
    EXPECT_FALSE(pad.ButtonDown(1));
    EXPECT_FALSE(pad.ButtonDown(2));
    EXPECT_FALSE(pad.ButtonDown(-1));
    pad.m_deadZone = 0.2f;
    EXPECT_FLOAT_EQ(pad.AxisValue(0), 0.0625f);
    EXPECT_FLOAT_EQ(pad.AxisValue(0 | GAMEPAD_AXIS_INVERT), -0.0625f);
    pad.m_deadZone = 0.0f;
    // Axis 1 read as the negative half of a button.
    EXPECT_TRUE(pad.ButtonDown(0x3001));
    EXPECT_FLOAT_EQ(pad.ButtonValue(0x3001), 0.8f);
    EXPECT_FALSE(pad.ButtonDown(0x7001));         // both halves name no reading
    pad.m_deadZone = 1.0f;
    EXPECT_FLOAT_EQ(pad.AxisValue(1), 0.0f);
    // Inside the dead zone an axis reads 0; a dead zone of 1 leaves only the ends, whole.
    const struct {
        float axis, deadZone, read;
    } zones[] = {{-0.1f, 0.2f, 0.0f}, {0.2f, 0.2f, 0.0f}, {1.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, -1.0f}, {0.99f, 1.0f, 0.0f}};
    for (const auto& z : zones) {
        TWGamePad one(0, 1);
        const float axis[] = {z.axis};
        one.Update(nullptr, axis);
        one.m_deadZone = z.deadZone;
        EXPECT_FLOAT_EQ(one.AxisValue(0), z.read) << z.axis << " in " << z.deadZone;
    }
    pad.Update(buttons, axes);
    EXPECT_FALSE(pad.ButtonPressed(0));           // held, not pressed again
    const float released[] = {0.0f, 0.0f};
    pad.Update(released, nullptr);
    EXPECT_TRUE(pad.ButtonReleased(0));
    pad.SetMotorSpeeds(-1, 2);
    EXPECT_EQ(pad.m_motor[0], 0.0f);
    EXPECT_EQ(pad.m_motor[1], 1.0f);
}

// Vibration speeds are stored between 0 and 1 whatever a script passes: the back end
// turns them into motor strengths.
TEST(Gamepad, MotorSpeedsAreStoredBetween0And1)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float left, right, storedLeft, storedRight;
    };
    const Case cases[] = {
        {-1.0f, 2.0f, 0.0f, 1.0f},
        {0.25f, 0.75f, 0.25f, 0.75f},
        {kNaN, 0.5f, 0.0f, 0.5f},
        {0.5f, -kNaN, 0.5f, 0.0f},
        {kInf, -kInf, 1.0f, 0.0f},
    };
    TWGamePad pad(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.right);
        pad.SetMotorSpeeds(c.left, c.right);
        EXPECT_EQ(pad.m_motor[0], c.storedLeft);
        EXPECT_EQ(pad.m_motor[1], c.storedRight);
    }
}

TEST(Gamepad, ConnectingPostsOneEventAndDisconnectingClears)
{
    TakePadEvents();
    TWGamePad::SetGamePadCount(2);
    TWGamePad pad(1, 0);
    TWGamePad::ms_ppGamePads[1] = &pad;
    pad.SetConnected(true);
    pad.SetConnected(true);
    const float down[] = {1.0f};
    pad.Update(down, nullptr);
    EXPECT_EQ(TakePadEvents(), (Events{{"gamepad discovered", 1}}));
    pad.SetConnected(false);
    pad.SetConnected(false);
    EXPECT_EQ(TakePadEvents(), (Events{{"gamepad lost", 1}}));
    EXPECT_EQ(pad.ButtonValue(0), 0.0f);
    EXPECT_EQ(pad.ButtonCount(), 0);
    TWGamePad::ms_ppGamePads[1] = nullptr;
    TWGamePad::SetGamePadCount(0);
}

// The helper library beside the test's executable, or a path where none is.
struct BackEnd {
    bool library;
    int hats;                                     // hats a slot shows
};

class GamepadBackEnd : public ::testing::TestWithParam<BackEnd> {
protected:
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (GetParam().library) GamepadInitM();
        else Gamepad_InitFrom("/nonexistent/libQuenforGamepad.so");
        ASSERT_EQ(Gamepad_LibraryLoaded(), GetParam().library);
    }
    void TearDown() override { GamepadQuitM(); }
};

INSTANTIATE_TEST_SUITE_P(Both, GamepadBackEnd, ::testing::Values(BackEnd{true, 1}, BackEnd{false, 0}),
                         [](const auto& info) { return std::string(info.param.library ? "Library" : "BuiltIn"); });

TEST_P(GamepadBackEnd, FollowsAVirtualController)
{
    TakePadEvents();
    ASSERT_EQ(TWGamePad::msGamePadCount, 4);
    GamepadUpdateM();
    EXPECT_FALSE(TWGamePad::Slot(0)->Connected());

    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = 15;
    desc.nhats = 1;
    desc.name = "Virtual Test Pad";
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);
    const std::string mapping = std::string(guid) +
                                ",Virtual Test Pad,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,"
                                "rightstick:b8,leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,"
                                "dpright:b14,leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,";
    ASSERT_GE(SDL_GameControllerAddMapping(mapping.c_str()), 0) << SDL_GetError();
    SDL_Joystick* joystick = SDL_JoystickOpen(device);
    ASSERT_NE(joystick, nullptr);

    GamepadUpdateM();
    TWGamePad* slot = TWGamePad::Slot(0);
    ASSERT_TRUE(slot->Connected());
    EXPECT_EQ(TakePadEvents(), (Events{{"gamepad discovered", 0}}));
    EXPECT_STREQ(slot->Description(), "Virtual Test Pad");
    // The library keeps the device's GUID and mapping on the slot; the built-in support
    // reads through SDL's controller calls and keeps neither.
    if (GetParam().library) EXPECT_STREQ(slot->GetGuid(), guid);
    else EXPECT_EQ(slot->GetGuid(), nullptr);

    struct Case {
        int sdlButton;
        int32_t code;                             // the standard code that reads it
    };
    for (const Case& c : {Case{0, 32769}, Case{1, 32770}, Case{2, 32771}, Case{3, 32772}, Case{9, 32773},
                          Case{10, 32774}, Case{4, 32777}, Case{6, 32778}, Case{7, 32779}, Case{8, 32780},
                          Case{11, 32781}, Case{12, 32782}, Case{13, 32783}, Case{14, 32784}}) {
        SDL_JoystickSetVirtualButton(joystick, c.sdlButton, 1);
        GamepadUpdateM();
        EXPECT_TRUE(slot->ButtonPressed(TranslateGamepadButtonM(0, c.code))) << c.code;
        GamepadUpdateM();
        EXPECT_TRUE(slot->ButtonDown(TranslateGamepadButtonM(0, c.code))) << c.code;
        EXPECT_FALSE(slot->ButtonPressed(TranslateGamepadButtonM(0, c.code))) << c.code;
        SDL_JoystickSetVirtualButton(joystick, c.sdlButton, 0);
        GamepadUpdateM();
        EXPECT_TRUE(slot->ButtonReleased(TranslateGamepadButtonM(0, c.code))) << c.code;
    }
    // The triggers are buttons at the threshold of their travel.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, Sint16(-0.3 * 32767));
    GamepadUpdateM();
    EXPECT_TRUE(slot->ButtonDown(TranslateGamepadButtonM(0, 32776)));
    EXPECT_FALSE(slot->ButtonDown(TranslateGamepadButtonM(0, 32775)));
    EXPECT_NEAR(slot->AxisValue(TranslateGamepadAxisM(0, 32785)), -0.3, 1e-4);
    EXPECT_EQ(TranslateGamepadButtonM(1, 32769), -1);   // an empty slot reads nothing
    EXPECT_EQ(TranslateGamepadButtonM(0, 3), 3);        // raw indices pass
    EXPECT_EQ(TranslateGamepadAxisM(0, 32789), -1);
    SDL_JoystickSetVirtualHat(joystick, 0, SDL_HAT_LEFT);
    GamepadUpdateM();
    EXPECT_EQ(slot->HatCount(), GetParam().hats);
    EXPECT_EQ(slot->HatValue(0), GetParam().hats > 0 ? uint32_t(SDL_HAT_LEFT) : 0u);
    if (GetParam().library) EXPECT_NE(slot->GetMappingString().find(",leftx:a0,"), std::string::npos) << slot->GetMappingString();
    else EXPECT_EQ(slot->GetMappingString(), "");

    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(device);
    GamepadUpdateM();
    EXPECT_FALSE(slot->Connected());
    EXPECT_EQ(TakePadEvents(), (Events{{"gamepad lost", 0}}));
    EXPECT_EQ(slot->AxisValue(0), 0.0f);
    GamepadQuitM();
    EXPECT_EQ(TWGamePad::msGamePadCount, 0);
}

// Without the library the built-in support announces itself with exactly these lines.
std::string g_consoleSeen;
void SeeConsole(const char* text) { g_consoleSeen += text; }

TEST(GamepadBuiltIn, StartsAndStopsWithItsConsoleLines)
{
    g_consoleSeen.clear();
    SetConsoleOutputHook(SeeConsole);
    Gamepad_InitFrom("/nonexistent/libQuenforGamepad.so");
    GamepadQuitM();
    SetConsoleOutputHook(nullptr);
    EXPECT_NE(g_consoleSeen.find("Attempting to set gamepadcount to 4\nGamepadInitM"), std::string::npos)
        << g_consoleSeen;
    EXPECT_EQ(g_consoleSeen.find("GamepadInitM\n"), std::string::npos) << g_consoleSeen;
    EXPECT_NE(g_consoleSeen.find("GamepadQuitM\n"), std::string::npos) << g_consoleSeen;
    EXPECT_TRUE(GamepadSupportedM());
}

// The library reads a device through the database's mapping for its GUID before SDL's.
TEST(GamepadLibrary, TheDatabaseMappingWinsOverSdls)
{
    GamepadInitM();
    ASSERT_TRUE(Gamepad_LibraryLoaded());
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = 15;
    desc.name = "Swapped Pad";
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);
    const std::string swapped = std::string(guid) + ",Swapped Pad,a:b1,b:b0,dpdown:+a1,platform:Linux";
    const char* list[] = {swapped.c_str(), nullptr};
    ASSERT_EQ(SGamepadMapping::CreateFromStringArray(list), 1);
    SDL_Joystick* joystick = SDL_JoystickOpen(device);
    GamepadUpdateM();
    TWGamePad* slot = TWGamePad::Slot(0);
    ASSERT_TRUE(slot->Connected());
    SDL_JoystickSetVirtualButton(joystick, 0, 1);
    GamepadUpdateM();
    EXPECT_TRUE(slot->ButtonDown(TranslateGamepadButtonM(0, 32770)));
    EXPECT_FALSE(slot->ButtonDown(TranslateGamepadButtonM(0, 32769)));
    // The d-pad on half the stick's axis rests up and goes down with the stick.
    EXPECT_FALSE(slot->ButtonDown(TranslateGamepadButtonM(0, 32782)));
    SDL_JoystickSetVirtualAxis(joystick, 1, 32767);
    GamepadUpdateM();
    EXPECT_TRUE(slot->ButtonPressed(TranslateGamepadButtonM(0, 32782)));
    EXPECT_EQ(slot->GetMappingString().rfind(std::string(guid) + ",Swapped Pad,", 0), 0u);
    // A slot's own mapping replaces it for as long as the device stays.
    slot->AddMapping((std::string(guid) + ",Own,a:b0").c_str());
    GamepadUpdateM();
    EXPECT_TRUE(slot->ButtonDown(TranslateGamepadButtonM(0, 32769)));
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(device);
    GamepadUpdateM();
    EXPECT_FALSE(slot->Connected());
    GamepadQuitM();
    // The connection events it raised are not left for the tests after it.
    TakePadEvents();
}

}  // namespace

// A virtual controller with the buttons of the test pad's mapping (a to dpright), and
// its sticks and triggers when sticks is set; the device, or -1.
int AttachMappedPad(const char* name, bool sticks, SDL_Joystick** joystick)
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = sticks ? SDL_CONTROLLER_AXIS_MAX : 0;
    desc.nbuttons = 15;
    desc.name = name;
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    if (device < 0) return -1;
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);
    std::string mapping = std::string(guid) + "," + name +
                          ",a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,rightstick:b8,"
                          "leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,";
    if (sticks) mapping += "leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,";
    if (SDL_GameControllerAddMapping(mapping.c_str()) < 0) return -1;
    *joystick = SDL_JoystickOpen(device);
    return *joystick != nullptr ? device : -1;
}

// Without the library the slots have the built-in layout: raw codes below 32768 read
// its buttons (4 the left shoulder, 6 the menu, 11 A's pressed state, 21 the left
// trigger's travel), a controller without sticks is a standard one (21 buttons, no axes,
// no triggers, the menu a pause mark for one step), and a joystick SDL cannot map is
// connected as "Unrecognised Controller" that reads nothing.
TEST(GamepadBuiltIn, SlotsHaveTheBuiltInLayout)
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    Gamepad_InitFrom("/nonexistent/libQuenforGamepad.so");
    TakePadEvents();
    SDL_Joystick* extended = nullptr;
    const int extendedDevice = AttachMappedPad("Layout Pad", true, &extended);
    ASSERT_GE(extendedDevice, 0) << SDL_GetError();
    GamepadUpdateM();
    TWGamePad* slot = TWGamePad::Slot(0);
    ASSERT_TRUE(slot->Connected());
    EXPECT_EQ(slot->ButtonCount(), 26);
    EXPECT_EQ(slot->AxisCount(), 4);
    SDL_JoystickSetVirtualButton(extended, 9, 1);             // left shoulder
    SDL_JoystickSetVirtualButton(extended, 6, 1);             // start: the menu
    SDL_JoystickSetVirtualButton(extended, 0, 1);             // A
    SDL_JoystickSetVirtualAxis(extended, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);   // SDL: half the travel
    SDL_JoystickSetVirtualAxis(extended, SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    GamepadUpdateM();
    const struct {
        int32_t raw;
        float value;
    } raws[] = {{0, 1}, {4, 1}, {5, 0}, {6, 1}, {11, 1}, {12, 0}, {15, 1}, {23, 0}, {24, 0}, {25, 0}};
    for (const auto& r : raws) EXPECT_EQ(slot->ButtonValue(TranslateGamepadButtonM(0, r.raw)), r.value) << r.raw;
    EXPECT_NEAR(slot->ButtonValue(TranslateGamepadButtonM(0, 21)), 0.5, 1e-4);
    EXPECT_EQ(TranslateGamepadButtonM(0, 32775), 21);
    EXPECT_EQ(TranslateGamepadButtonM(0, 32778), 6);
    EXPECT_EQ(TranslateGamepadButtonM(0, 32777), 25);
    EXPECT_NEAR(slot->AxisValue(TranslateGamepadAxisM(0, 32788)), 1.0, 1e-4);   // right stick y, down

    SDL_Joystick* standard = nullptr;
    const int standardDevice = AttachMappedPad("Flat Pad", false, &standard);
    ASSERT_GE(standardDevice, 0) << SDL_GetError();
    GamepadUpdateM();
    TWGamePad* second = TWGamePad::Slot(1);
    ASSERT_TRUE(second->Connected());
    EXPECT_EQ(second->ButtonCount(), 21);
    EXPECT_EQ(second->AxisCount(), 0);
    EXPECT_EQ(TranslateGamepadButtonM(1, 32775), -1) << "no triggers on a standard controller";
    EXPECT_FALSE(second->ButtonDown(TranslateGamepadButtonM(1, 32775)));
    EXPECT_EQ(TranslateGamepadAxisM(1, 32785), -1);
    SDL_JoystickSetVirtualButton(standard, 6, 1);
    GamepadUpdateM();
    EXPECT_TRUE(second->ButtonDown(TranslateGamepadButtonM(1, 32778))) << "the pause mark";
    GamepadUpdateM();
    EXPECT_FALSE(second->ButtonDown(TranslateGamepadButtonM(1, 32778))) << "held: marked once";

    const int odd = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 1, 3, 0);
    ASSERT_GE(odd, 0) << SDL_GetError();
    SDL_Joystick* oddJoystick = SDL_JoystickOpen(odd);
    ASSERT_FALSE(SDL_IsGameController(odd));
    SDL_JoystickSetVirtualButton(oddJoystick, 0, 1);
    GamepadUpdateM();
    TWGamePad* third = TWGamePad::Slot(2);
    ASSERT_TRUE(third->Connected());
    EXPECT_STREQ(third->Description(), "Unrecognised Controller");
    EXPECT_EQ(TranslateGamepadButtonM(2, 32769), -1);
    EXPECT_EQ(third->ButtonValue(TranslateGamepadButtonM(2, 0)), 0.0f);
    EXPECT_EQ(TakePadEvents(), (Events{{"gamepad discovered", 0}, {"gamepad discovered", 1}, {"gamepad discovered", 2}}));

    for (SDL_Joystick* j : {extended, standard, oddJoystick}) SDL_JoystickClose(j);
    for (int d : {odd, standardDevice, extendedDevice}) SDL_JoystickDetachVirtual(d);
    GamepadUpdateM();
    EXPECT_FALSE(third->Connected());
    GamepadQuitM();
    TakePadEvents();
}

// Slot i follows the controller at position i: with two plugged in and the first
// unplugged, the second slot is lost and the first, still connected, reads the pad that
// moved up; plugged in again, the pad takes the second slot.
TEST(GamepadBuiltIn, SlotIFollowsTheControllerAtPositionI)
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    Gamepad_InitFrom("/nonexistent/libQuenforGamepad.so");
    TakePadEvents();
    SDL_Joystick *first = nullptr, *second = nullptr;
    const int firstDevice = AttachMappedPad("First Pad", true, &first);
    ASSERT_GE(firstDevice, 0) << SDL_GetError();
    GamepadUpdateM();
    ASSERT_GE(AttachMappedPad("Second Pad", false, &second), 0) << SDL_GetError();
    GamepadUpdateM();
    EXPECT_EQ(TakePadEvents(), (Events{{"gamepad discovered", 0}, {"gamepad discovered", 1}}));
    EXPECT_EQ(TWGamePad::Slot(0)->ButtonCount(), 26);
    EXPECT_EQ(TWGamePad::Slot(1)->ButtonCount(), 21);

    SDL_JoystickClose(first);
    SDL_JoystickDetachVirtual(firstDevice);
    SDL_JoystickSetVirtualButton(second, 0, 1);               // A on the pad left
    GamepadUpdateM();
    EXPECT_EQ(TakePadEvents(), (Events{{"gamepad lost", 1}}));
    ASSERT_TRUE(TWGamePad::Slot(0)->Connected());
    EXPECT_FALSE(TWGamePad::Slot(1)->Connected());
    EXPECT_EQ(TWGamePad::Slot(0)->ButtonCount(), 21) << "the standard pad's layout";
    EXPECT_STREQ(TWGamePad::Slot(0)->Description(), "First Pad") << "named when it connected";
    EXPECT_EQ(TWGamePad::Slot(0)->ButtonValue(TranslateGamepadButtonM(0, 32769)), 1.0f);

    SDL_Joystick* again = nullptr;
    ASSERT_GE(AttachMappedPad("First Pad", true, &again), 0) << SDL_GetError();
    GamepadUpdateM();
    EXPECT_EQ(TakePadEvents(), (Events{{"gamepad discovered", 1}}));
    EXPECT_EQ(TWGamePad::Slot(1)->ButtonCount(), 26);

    // Device numbers are positions: both pads are at 0 in turn.
    for (SDL_Joystick* j : {second, again}) SDL_JoystickClose(j);
    for (int i = 0; i < 2; ++i) SDL_JoystickDetachVirtual(0);
    GamepadUpdateM();
    EXPECT_EQ(TakePadEvents(), (Events{{"gamepad lost", 0}, {"gamepad lost", 1}}));
    GamepadQuitM();
    TakePadEvents();
}

// Polled every step for an hour, a plugged controller must cost nothing new: SDL keeps a
// record each time it is asked whether a virtual device is a controller, so the built-in
// back end asks once per device (7 MB here before it did).
TEST(GamepadBuiltIn, PollingAPluggedControllerHoldsNoNewMemory)
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    Gamepad_InitFrom("/nonexistent/libQuenforGamepad.so");
    const int device =
        SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* joystick = SDL_JoystickOpen(device);
    ASSERT_NE(joystick, nullptr);
    for (int step = 0; step < 100; ++step) GamepadUpdateM();
    ASSERT_TRUE(TWGamePad::Slot(0)->Connected());

    HeldWatch held;
    for (int step = 0; step < 20000; ++step) {
        SDL_JoystickSetVirtualButton(joystick, step % 15, (step / 7) % 2);
        GamepadUpdateM();
        // The pad's events, taken as the main loop would; without pumping the window
        // system, which an earlier test in this process may have closed.
        SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
        if (step % 1000 == 0) held.Sample();
    }
    held.Sample();
    EXPECT_LT(held.Growth(), 1 << 20);
    EXPECT_TRUE(TWGamePad::Slot(0)->Connected());

    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(device);
    GamepadQuitM();
    TakePadEvents();
}
