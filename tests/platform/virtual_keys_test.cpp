// Virtual keys: the touch test of each input step through the view's pointer record,
// the keys and buttons they press, the saved form and the overlay's boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "data/buffer.h"
#include "gfx/gl_device.h"
#include "gfx/vertex_batch.h"
#include "platform/input/io_state.h"
#include "platform/input/virtual_keys.h"
#include "platform/os/display_size.h"
#include "platform/view_input.h"
#include "platform/virtual_keys_overlay.h"
#include "runner/room_draw.h"

namespace {

// Drives the on-screen keys from pointer input to key state, to saved bytes and to drawn vertices.
// The fixture starts each test from an empty input state with an identity GUI transform; slots are
// then added, the pointer is moved and input steps are run, and the key and button edges are read
// after each step. Other tests skip the pointer and write a touch record directly, send the slot
// table through a buffer, or compare the overlay's triangles with what reaches the vertex batch.
// Slots, pointer, transform and device size are globals, so the order of the calls within a test
// matters.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class VirtualKeys : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        Reset();
        IO_Quit();
    }
    // Runs before and after each test, since the state lives in globals that outlast the fixture
    // object.
    static void Reset()
    {
        ClearKeys();
        g_DoMouseButton = 0;
        g_MouseX = g_MouseY = 0;
        // Window pixels are GUI units here, whatever GUI transform an earlier frame left.
        std::copy_n(kIdentity, 16, g_ScreenToGUITransform);
        IO_Init();
        // An edge such as pressed or released lasts one step, so the second step lets one raised
        // by the first lapse before a test looks.
        IO_Start_Step();
        IO_Start_Step();
    }
    // A slot made as the creating built-in makes it: active, hidden.
    static int32_t Add(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key, int32_t button = 0)
    {
        // Slots are handed out from the lowest free index, which the tests rely on when they name
        // slots by number. With no slot to be had the result is -1.
        SVirtualKeyDef* s = AllocateVirtualKey();
        if (s == nullptr) return -1;
        s->left = x;
        s->top = y;
        s->width = w;
        s->height = h;
        // Right and bottom are exclusive: x 10 with width 40 gives right 50, and 49 is the last
        // column inside.
        s->right = x + w;
        s->bottom = y + h;
        s->reserved[0] = s->reserved[1] = 0;
        s->key = key;
        s->button = button;
        s->flags = VIRTUAL_KEY_ACTIVE;
        return s->index;
    }
    // One step with the left button held at (x, y), or released when x is negative.
    static void Step(int32_t x, int32_t y)
    {
        if (x >= 0) {
            g_MouseX = x;
            g_MouseY = y;
            // The press is sent only when no button is down, so consecutive calls with a position
            // drag one held touch instead of starting new ones. The position is set first, so that
            // the press happens at the new place.
            if (g_DoMouseButton == 0) ViewMouseDown(0, 0);
        } else if (g_DoMouseButton != 0) {
            ViewMouseUp(0, 0);
        }
        IO_Start_Step();
    }
    // The defaulted comparison lets one expectation check all three flags together, in the order
    // down, pressed, released.
    struct KeyState {
        bool down, pressed, released;
        bool operator==(const KeyState&) const = default;
    };
    static KeyState Key(int32_t k) { return {IO_Key_Down(k), IO_Key_Pressed(k), IO_Key_Released(k)}; }
    static KeyState Button(int32_t b) { return {IO_Button_Down(b, 0), IO_Button_Pressed(b, 0), IO_Button_Released(b, 0)}; }
};

TEST_F(VirtualKeys, TouchEdgesAreInclusiveAtTheTopLeftOnly)
{
    Add(10, 20, 40, 40, 65);                      // covers x 10..49, y 20..59
    struct Case {
        int32_t x, y;
        bool inside;
    };
    const Case cases[] = {{10, 20, true}, {49, 59, true}, {50, 30, false}, {30, 60, false}, {9, 30, false}, {30, 19, false}};
    for (const Case& c : cases) {
        Step(c.x, c.y);
        EXPECT_EQ(Key(65), (KeyState{c.inside, c.inside, false})) << c.x << "," << c.y;
        Step(-1, -1);
        // A release edge is due only if the touch had pressed the key; a touch that missed leaves
        // all three flags false.
        EXPECT_EQ(Key(65), (KeyState{false, false, c.inside})) << c.x << "," << c.y;
        Step(-1, -1);
    }
}

// A slot keeps whatever key number a script gave it; one outside the key arrays
// presses nothing when touched, and the slot of a real key beside it still works.
TEST_F(VirtualKeys, AKeyNumberOutsideTheKeyArraysPressesNothing)
{
    for (const int32_t outside : {IO_KEY_COUNT, IO_KEY_COUNT + 1000, -1, -1000}) {
        SCOPED_TRACE(outside);
        Reset();
        // The unusable slot is added first and covers the same area, so the real key has to work
        // with it in front.
        Add(0, 0, 100, 100, outside);
        Add(0, 0, 100, 100, 65);
        // Touch and release are both checked: 30 expects down and pressed for key 65, -1 expects
        // only released.
        for (const int32_t x : {30, -1}) {
            Step(x, x);
            for (int32_t k = 0; k < IO_KEY_COUNT; ++k) {
                if (k == 65) continue;
                EXPECT_EQ(Key(k), (KeyState{false, false, false})) << k;
            }
            EXPECT_EQ(Key(65), (KeyState{x >= 0, x >= 0, x < 0}));
        }
    }
}

TEST_F(VirtualKeys, PressedOnceHeldWhileTouchedReleasedOnce)
{
    Add(0, 0, 100, 100, 90);
    // The pointer moves from 5 to 7 inside the slot, and the moves must not raise pressed again.
    const KeyState expected[] = {{true, true, false}, {true, false, false}, {true, false, false},
                                 {false, false, true}, {false, false, false}};
    const int32_t pointer[] = {5, 6, 7, -1, -1};
    for (int i = 0; i < 5; ++i) {
        Step(pointer[i], pointer[i]);
        EXPECT_EQ(Key(90), expected[i]) << "step " << i;
    }
}

TEST_F(VirtualKeys, OverlapButtonsAndUntouchableSlots)
{
    Add(0, 0, 50, 50, 65);
    Add(25, 25, 50, 50, 66);                      // overlaps the first at (30, 30)
    Add(0, 0, 100, 100, 0, 2);                    // the right mouse button
    Add(0, 0, 100, 100, 0, 0);                    // a button slot with no button: nothing
    // Fills slots 4 to 31, away from the touch point, so that the next one gets index 32, the
    // first that the touch test leaves out.
    for (int k = 4; k < 32; ++k) Add(500, 500, 1, 1, 0);
    const int32_t slot32 = Add(0, 0, 100, 100, 67);
    ASSERT_EQ(slot32, 32);
    g_pVirtualKeys[slot32].flags |= VIRTUAL_KEY_VISIBLE;

    // The slots cover 0..49 and 25..74 on both axes, so (30, 30) presses both keys.
    Step(30, 30);
    EXPECT_EQ(Key(65), (KeyState{true, true, false}));
    EXPECT_EQ(Key(66), (KeyState{true, true, false}));
    EXPECT_EQ(Button(2), (KeyState{false, true, false})) << "a button goes down as pressed only";
    EXPECT_EQ(Key(67), (KeyState{false, false, false})) << "slot 32 is drawn but never touched";
    EXPECT_FALSE(IO_Button_Down(1, 0) && IO_Button_Pressed(3, 0));
    Step(31, 31);
    EXPECT_EQ(Button(2), (KeyState{true, false, false}));
    Step(-1, -1);
    EXPECT_EQ(Button(2), (KeyState{false, false, true}));
    // Only slot 32 carries the visible flag, so the overlay holds a single box of two triangles.
    EXPECT_EQ(VirtualKeys_OverlayVertices(0, 0, -1, -1, 100, 100).size(), 6u);
}

TEST_F(VirtualKeys, ReleasingATouchOverridesTheKeyboardForOneStep)
{
    Add(0, 0, 10, 10, 65);
    // The key is held from the keyboard before the touch begins, so two sources hold it when the
    // touch ends.
    FakeKeyDown(65);
    Step(1, 1);
    Step(-1, -1);
    EXPECT_EQ(Key(65), (KeyState{false, false, true})) << "the touch's release wins this step";
    Step(-1, -1);
    EXPECT_EQ(Key(65), (KeyState{true, false, false})) << "the keyboard holds it again";
    FakeKeyUp(65);
}

TEST_F(VirtualKeys, RecordsAreConsumedAndKeysOutOfRangeIgnored)
{
    Add(0, 0, 10, 10, 300);                       // not a key number: nothing written
    Add(0, 0, 10, 10, -4);
    // Writes a touch at (2, 2) straight into a record, without the view's mouse calls.
    g_InputEvents[7] = {-1, 2, 2, 0, 0};
    IO_Start_Step();
    EXPECT_EQ(g_InputEvents[7].state, 0);
    // A mask with one bit per touched slot: slots 0 and 1 give binary 11. The touch is noted even
    // though neither key number can be written.
    EXPECT_EQ(g_LastVirtualKeys, 3u);
    DeleteAllVirtualKeys();
    g_InputEvents[9] = {-1, 2, 2, 0, 0};
    IO_Start_Step();
    EXPECT_EQ(g_InputEvents[9].state, 0) << "consumed with no active slot";
}

TEST_F(VirtualKeys, AllocationPassesOverShownSlots)
{
    // The two declarators are evaluated left to right, so a takes slot 0 and b slot 1.
    const int32_t a = Add(0, 0, 1, 1, 65), b = Add(0, 0, 1, 1, 66);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    g_pVirtualKeys[a].flags |= VIRTUAL_KEY_VISIBLE;
    FreeVirtualKey(a);
    // Indices just outside the table at both ends must be harmless: the slots checked below stay
    // as they were.
    FreeVirtualKey(-1);
    FreeVirtualKey(VIRTUAL_KEY_SLOTS);
    g_pVirtualKeys[a].flags = VIRTUAL_KEY_VISIBLE;   // shown again after its deletion
    // Slot 0 is only visible and slot 1 is active, so the search goes on to 2. Once the flags of
    // slot 0 are zero it is handed out again.
    EXPECT_EQ(Add(0, 0, 1, 1, 67), 2) << "a shown slot is not free";
    Step(0, 0);
    EXPECT_FALSE(IO_Key_Down(65)) << "shown but deleted: never pressed";
    g_pVirtualKeys[a].flags = 0;
    EXPECT_EQ(Add(0, 0, 1, 1, 68), 0);
}

TEST_F(VirtualKeys, SavedFormRoundTripAndRefusals)
{
    Add(1, 2, 3, 4, 65);
    Add(5, 6, 7, 8, 0, 3);
    g_pVirtualKeys[1].flags |= VIRTUAL_KEY_VISIBLE;
    // Starts at 64 bytes and has to grow: the tag and count take 8 and the 128 slots 44 each, 5640
    // in all.
    Buffer_Standard saved(64, eBuffer_Format_Grow, 1);
    VirtualKeys_Serialise(&saved);
    const int32_t slotBytes = 2 * 2 + 10 * 4;
    ASSERT_EQ(saved.m_UsedSize, 8 + VIRTUAL_KEY_SLOTS * slotBytes);
    // After the 16-bit flags and index come left 1, top 2, right 1 + 3 = 4 and bottom 2 + 4 = 6.
    const uint8_t head[] = {0x56, 0x03, 0, 0, 128, 0, 0, 0,          // 854, 128
                            1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 6, 0, 0, 0};   // slot 0
    EXPECT_EQ(std::memcmp(saved.m_pData, head, sizeof head), 0);
    const uint8_t* slot1 = saved.m_pData + 8 + slotBytes;
    EXPECT_EQ(slot1[0], 3);                       // active and visible
    EXPECT_EQ(slot1[2], 1);                       // its index

    std::vector<SVirtualKeyDef> before(g_pVirtualKeys, g_pVirtualKeys + VIRTUAL_KEY_SLOTS);
    DeleteAllVirtualKeys();
    // Writing left the position at the end, so it goes back to the tag before reading.
    saved.Seek(eBuffer_Start, 0);
    ASSERT_TRUE(VirtualKeys_DeSerialise(&saved));
    EXPECT_EQ(std::memcmp(before.data(), g_pVirtualKeys, sizeof(SVirtualKeyDef) * VIRTUAL_KEY_SLOTS), 0);

    struct Case {
        const char* what;
        int32_t tag, count, bytes;                // bytes: how much of the saved slots follows
    };
    // The last case promises two slots but supplies 54 bytes, one whole slot of 44 and 10 bytes of
    // the next.
    const Case refused[] = {
        {"wrong tag", 853, 1, slotBytes},
        {"more slots than the table", VIRTUAL_KEYS_TAG, VIRTUAL_KEY_SLOTS + 1, slotBytes},
        {"negative count", VIRTUAL_KEYS_TAG, -1, 0},
        {"stream ends inside a slot", VIRTUAL_KEYS_TAG, 2, slotBytes + 10},
    };
    for (const Case& c : refused) {
        Buffer_Standard bad(64, eBuffer_Format_Grow, 1);
        bad.Write(&c.tag, 4, 1);
        bad.Write(&c.count, 4, 1);
        // Skips the 8 bytes of the saved tag and count, which the case's own values replace.
        bad.Write(saved.m_pData + 8, 1, size_t(c.bytes));
        bad.Seek(eBuffer_Start, 0);
        const int32_t countBefore = g_NumSoftwareKeys;
        EXPECT_FALSE(VirtualKeys_DeSerialise(&bad)) << c.what;
        EXPECT_EQ(g_NumSoftwareKeys, countBefore) << c.what;
        EXPECT_EQ(std::memcmp(before.data(), g_pVirtualKeys, sizeof(SVirtualKeyDef) * VIRTUAL_KEY_SLOTS), 0) << c.what;
    }
}

TEST_F(VirtualKeys, OverlayBoxesScaleFromGuiToDevice)
{
    const int32_t hidden = Add(0, 0, 5, 5, 65);
    const int32_t shown = Add(10, 5, 20, 10, 66);
    g_pVirtualKeys[shown].flags |= VIRTUAL_KEY_VISIBLE;
    (void)hidden;
    struct Case {
        float ox, oy;
        int32_t gw, gh;
        float x0, y0, x1, y1;
    };
    // The drawn surface is the device less the offset on both sides, divided by the GUI size. In
    // the third case (200 - 2 x 10) / 90 = 2, so x 10 lands on 10 + 10 x 2 = 30 and x 30 on 70.
    const Case cases[] = {
        {0, 0, 100, 50, 20, 10, 60, 30},          // GUI 100 x 50 on a 200 x 100 device
        {0, 0, -1, -1, 10, 5, 30, 15},            // no GUI size: the device's
        {10, 0, 90, 50, 30, 10, 70, 30},          // drawn surface from x 10 to 190
    };
    for (const Case& c : cases) {
        const std::vector<TexturedVertex> v = VirtualKeys_OverlayVertices(c.ox, c.oy, c.gw, c.gh, 200, 100);
        ASSERT_EQ(v.size(), 6u);
        // Two triangles sharing the diagonal: top left, top right, bottom right, then bottom
        // right, bottom left, top left.
        const float expected[6][2] = {{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x1, c.y1}, {c.x0, c.y1}, {c.x0, c.y0}};
        for (int i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
            EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
            EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
            EXPECT_FLOAT_EQ(v[i].z, 0.5f);
        }
    }
}

TEST_F(VirtualKeys, OverlayGoesToTheBatchAsOneUntexturedTriangleList)
{
    // Empties whatever was queued earlier, as the counts below are totals of the pending batch.
    Graphics::Flush();
    IO_Render();                                  // nothing shown: nothing queued
    EXPECT_EQ(g_CurrentVertexCount, 0);
    const int32_t shown = Add(10, 5, 20, 10, 66);
    g_pVirtualKeys[shown].flags |= VIRTUAL_KEY_VISIBLE;
    const int32_t device[2] = {g_DeviceWidth, g_DeviceHeight};
    g_DeviceWidth = 200;
    g_DeviceHeight = 100;
    IO_Render();
    ASSERT_EQ(g_CurrentVertexCount, 6);
    EXPECT_EQ(g_LastPrimType, int32_t(ePT_TriangleList));
    EXPECT_EQ(g_pLastTexture, nullptr);
    const std::vector<TexturedVertex> expected =
        VirtualKeys_OverlayVertices(0, 0, g_GUI_Width, g_GUI_Height, g_DeviceWidth, g_DeviceHeight);
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(std::memcmp(SrcVerts, expected.data(), 6 * sizeof(TexturedVertex)), 0);
    // Sends the box on so that its six vertices do not stay queued for a later test.
    Graphics::Flush();
    g_DeviceWidth = device[0];
    g_DeviceHeight = device[1];
}

TEST_F(VirtualKeys, TouchGoesThroughTheScreenToGuiTransform)
{
    Add(100, 100, 10, 10, 65);
    float saved[16];
    std::memcpy(saved, g_ScreenToGUITransform, sizeof saved);
    // Elements 0 and 5 scale x and y, while 12 and 13 hold the translation.
    g_ScreenToGUITransform[0] = g_ScreenToGUITransform[5] = 2.0f;   // GUI = 2 x window + 0.9
    g_ScreenToGUITransform[12] = g_ScreenToGUITransform[13] = 0.9f;
    Step(50, 50);                                 // 100.9 truncates to 100: inside
    EXPECT_TRUE(IO_Key_Pressed(65));
    Step(-1, -1);
    Step(54, 54);                                 // 108.9: inside; 55 would give 110.9, outside
    EXPECT_TRUE(IO_Key_Pressed(65));
    Step(-1, -1);
    // Only x leaves the slot: 110.9 truncates to 110, the exclusive right edge, while y is still
    // 100.
    Step(55, 50);
    EXPECT_FALSE(IO_Key_Down(65));
    std::memcpy(g_ScreenToGUITransform, saved, sizeof saved);
}

}  // namespace
