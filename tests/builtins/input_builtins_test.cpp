// The keyboard and mouse built-ins over the input state of a step.
#include "builtins/builtin_call.h"
#include "builtins/interaction.h"
#include "platform/input/io_state.h"
#include "platform/view_input.h"

namespace {

class InputBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Reset();
    }
    void TearDown() override
    {
        // Cleared again on the way out because the key, button and step state is global and would
        // be seen by later tests.
        Reset();
        BuiltinTest::TearDown();
    }
    static void Reset()
    {
        ClearKeys();
        g_DoMouseButton = 0;
        IO_Init();
        // Input is latched by IO_Start_Step, and a press or release shows in the step that latches
        // it. The second latch leaves a step with no change of its own.
        IO_Start_Step();
        IO_Start_Step();
    }
    static double Check(const char* name, double arg) { return Call(name, {R(arg)}).val; }
};

TEST_F(InputBuiltins, KeyChecksWithNoKeyAndAnyKey)
{
    struct Case {
        const char* name;
        double key;
        double none, held;                        // with no key, with A just pressed and held
    };
    // Key 0 asks for no key and key 1 for any key, so they give opposite answers in the check and
    // pressed rows. Codes outside the table, 256 and -1, give 0. Released with key 0 is 1 in both
    // columns because nothing was released in either step.
    const Case cases[] = {
        {"keyboard_check", 0, 1, 0},          {"keyboard_check", 1, 0, 1},
        {"keyboard_check", 65, 0, 1},         {"keyboard_check", 66, 0, 0},
        {"keyboard_check", 256, 0, 0},        {"keyboard_check", -1, 0, 0},
        {"keyboard_check_direct", 0, 1, 0},   {"keyboard_check_direct", 65, 0, 1},
        {"keyboard_check_pressed", 0, 1, 0},  {"keyboard_check_pressed", 1, 0, 1},
        {"keyboard_check_pressed", 65, 0, 1}, {"keyboard_check_released", 1, 0, 0},
        {"keyboard_check_released", 0, 1, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Check(c.name, c.key), c.none) << c.name << " " << c.key;
    Call("keyboard_key_press", {R(65)});
    EXPECT_EQ(Check("keyboard_check", 65), 0.0) << "seen at the next latch";
    IO_Start_Step();
    for (const Case& c : cases) EXPECT_EQ(Check(c.name, c.key), c.held) << c.name << " " << c.key;
    EXPECT_EQ(QFTWS_keyboard_check(65), 1);
    EXPECT_TRUE(QFTWS_keyboard_check_direct(65));
    // The release also waits for the latch: the next step reports 65 as released, and the any-key
    // check falls back to 0.
    Call("keyboard_key_release", {R(65)});
    IO_Start_Step();
    EXPECT_EQ(Check("keyboard_check_released", 65), 1.0);
    EXPECT_EQ(Check("keyboard_check", 1), 0.0);
}

TEST_F(InputBuiltins, KeyMapAndClear)
{
    // With 37 mapped to 65, a press of 37 is seen as 65 after the latch. Code 300 lies outside the
    // map and is returned as it is.
    Call("keyboard_set_map", {R(37), R(65)});
    EXPECT_EQ(Check("keyboard_get_map", 37), 65.0);
    EXPECT_EQ(Check("keyboard_get_map", 300), 300.0);
    Call("keyboard_key_press", {R(37)});
    IO_Start_Step();
    EXPECT_EQ(Check("keyboard_check", 65), 1.0);
    Call("keyboard_unset_map", {});
    EXPECT_EQ(Check("keyboard_get_map", 37), 37.0);
    // Clearing acts at once; no new step is needed before the check reads 0.
    Call("keyboard_clear", {R(65)});
    EXPECT_EQ(Check("keyboard_check", 65), 0.0);
}

TEST_F(InputBuiltins, MouseChecks)
{
    EXPECT_EQ(Check("mouse_check_button", 0), 1.0);
    EXPECT_EQ(Check("mouse_check_button", -1), 0.0);
    // Button 1 of the view call is button 2 in the script's numbering, as the first two rows below
    // show.
    ViewMouseDown(1, 0);
    IO_Start_Step();
    struct Case {
        const char* name;
        double button, expected;
    };
    // As with keys, 0 asks for none and -1 for any. 6 and -2 are outside the range and give 0.
    // Released with button 0 is 1 because no button was released in this step.
    const Case cases[] = {
        {"mouse_check_button", 2, 1},         {"mouse_check_button", 1, 0},
        {"mouse_check_button", -1, 1},        {"mouse_check_button", 0, 0},
        {"mouse_check_button", 6, 0},         {"mouse_check_button", -2, 0},
        {"mouse_check_button_pressed", 2, 1}, {"mouse_check_button_released", -1, 0},
        {"mouse_check_button_released", 0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Check(c.name, c.button), c.expected) << c.name << " " << c.button;
    Call("mouse_clear", {R(-1)});
    EXPECT_EQ(Check("mouse_check_button", -1), 0.0);

    // A negative vertical delta counts as scrolling down, and like the buttons it is seen only
    // after the latch.
    ViewScrollWheel(0.0f, -1.0f);
    IO_Start_Step();
    // Check results are reals for scripts (typeof, comparisons with numbers), never bools.
    const struct {
        const char* name;
        double expected;
    } wheels[] = {{"mouse_wheel_down", 1.0}, {"mouse_wheel_up", 0.0}};
    for (const auto& w : wheels) {
        const QFRValue answer = Call(w.name, {});
        EXPECT_EQ(answer.Kind(), VALUE_REAL) << w.name;
        EXPECT_EQ(answer.val, w.expected) << w.name;
    }
    EXPECT_EQ(Call("mouse_check_button", {R(2)}).Kind(), VALUE_REAL);
    Call("io_clear", {});
    EXPECT_EQ(Call("mouse_wheel_down", {}).val, 0.0);
    EXPECT_EQ(Check("mouse_check_button", 2), 0.0);
}

TEST_F(InputBuiltins, MouseChecksOfADeviceOutsideTheTenAreZero)
{
    // "None held" is an answer about a device; a device that does not exist has none.
    using Body = void (*)(RValue&, CInstance*, CInstance*, int32_t, int32_t);
    const struct {
        const char* name;
        Body body;
    } bodies[] = {{"held", F_CheckMouseButton_Common},
                  {"pressed", F_CheckMouseButtonPressed_Common},
                  {"released", F_CheckMouseButtonReleased_Common}};
    // The values just below and just above the valid range, and one far beyond it. Button 0
    // matters most: for an existing idle device it answers 1.
    const int32_t devices[] = {-1, MAX_MOUSE_DEVICES, 1000};
    const int32_t buttons[] = {0, -1, 1};
    for (const auto& b : bodies)
        for (const int32_t device : devices)
            for (const int32_t button : buttons) {
                RValue result;
                // Starts from a value no check returns, so the 0 below proves that the body wrote
                // its result even for a bad device.
                SetReal(&result, -7.0);
                b.body(result, nullptr, nullptr, button, device);
                EXPECT_EQ(result.val, 0.0) << b.name << " device " << device << " button " << button;
            }
    RValue inside;
    // The last valid device, with nothing held, answers 1 for button 0, which fixes the limit at
    // exactly MAX_MOUSE_DEVICES.
    F_CheckMouseButton_Common(inside, nullptr, nullptr, 0, MAX_MOUSE_DEVICES - 1);
    EXPECT_EQ(inside.val, 1.0);
}

}  // namespace
