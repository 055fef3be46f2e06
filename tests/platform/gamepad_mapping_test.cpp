// Controller mappings: the text form read and written back, SDL2 reading its own
// database strings into the same bindings as ours, element values from raw values,
// the database's sources in their order, a slot's mapping and options, and the
// built-ins over them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "platform/input/gamepad.h"
#include "platform/input/gamepad_mapping.h"
#include "script/code_function.h"
#include "support/output_capture.h"
#include "support/save_area.h"

// A virtual controller SDL can map (gamepad_test.cpp); the device, or -1.
int AttachMappedPad(const char* name, bool sticks, SDL_Joystick** joystick);
std::vector<std::pair<std::string, int>> TakePadEvents();   // (event_type, pad_index), taken off the list

namespace {

// Reads a mapping and writes it back; nullopt when the text gives none. CreateFromString hands
// over a mapping the caller must delete, so the text is taken out first.
std::optional<std::string> TextForm(const std::string& text)
{
    SGamepadMapping* m = SGamepadMapping::CreateFromString(text);
    if (m == nullptr) return std::nullopt;
    std::string form = m->ToString();
    delete m;
    return form;
}

// Two hex digits make a byte, so a 32-digit GUID gives 16. The condition i + 1 < size drops an odd
// last digit and copes with empty text, and capitals read the same as small letters.
std::vector<uint8_t> GuidBytes(const std::string& digits)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) bytes.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(GamepadMapping, TheTextFormReadsBackTheSame)
{
    struct Case {
        const char* text;
        const char* form;                         // null: no mapping
    };
    // The form has an order of its own: GUID, name, platform, then the bindings in a fixed
    // sequence, whatever order they came in. No platform reads as linux, an unrecognised one as
    // Windows. A second comma is what makes a mapping, so "g,pad," is one and "g,pad" is not. Of
    // eleven nines in a button number nine are kept, which still fits an int.
    const Case cases[] = {
        {"030000008f0e00000300000009010000,2 In 1 Joystick,a:b2,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
         "dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b11,"
         "righttrigger:b7,rightx:a2,righty:a3,start:b9,x:b3,y:b0,platform:Mac OS X",
         "030000008f0e00000300000009010000,2 In 1 Joystick,platform:Mac OS X,a:b2,b:b1,x:b3,y:b0,leftshoulder:b4,"
         "rightshoulder:b5,lefttrigger:b6,righttrigger:b7,start:b9,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,"
         "dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,back:b8,"},
        // "~" after an axis number of any length.
        {"g,Backbone One,lefty:a1~,righty:a13~,platform:Linux", "g,Backbone One,platform:linux,lefty:a1~,righty:a13~,"},
        {"g,pad,dpdown:+a1,dpup:-a1,", "g,pad,platform:linux,dpup:-a1,dpdown:+a1,"},
        {"g,pad,", "g,pad,platform:linux,"},
        {"g,pad", nullptr},
        {"", nullptr},
        // Unknown names, empty values and unknown kinds are skipped; the last of a name holds.
        {"g,pad,foo:b1,a:b3,A:b4,b:z2,x:,platform:windows", "g,pad,platform:Windows,a:b4,"},
        {"g,pad,platform:something", "g,pad,platform:Windows,"},
        // A field without ":" ends the bindings.
        {"g,pad,a:b1,broken,b:b2", "g,pad,platform:linux,a:b1,"},
        {"g,pad,platform:ANDROID,+leftx:h2.4,-leftx:+b3,touchpad:b12,misc6:a7~",
         "g,pad,platform:android,+leftx:h2.4,-leftx:+b3,touchpad:b12,misc6:a7~,"},
        {"g,pad,crc:3e80,hint:SDL_GAMECONTROLLER_USE_BUTTON_LABELS:=1,guide:b99999999999",
         "g,pad,platform:linux,guide:b999999999,"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> form = TextForm(c.text);
        // Stops the test when only one side has a mapping, so c.form is not null once form has a
        // value.
        ASSERT_EQ(form.has_value(), c.form != nullptr) << c.text;
        if (!form) continue;
        EXPECT_EQ(*form, c.form) << c.text;
        // The written form must be a fixed point: reading it and writing it again changes nothing.
        EXPECT_EQ(TextForm(*form), *form) << c.text;
    }
}

TEST(GamepadMapping, BindingFlags)
{
    struct Case {
        const char* value;
        SGamepadEntry entry;
    };
    // An entry lists its type, index, hat mask and flags, with -1 as the mask of anything but a
    // hat. A leading sign picks half of the axis, and "~" inverts only directly after the digits:
    // in "a1x~" the x ends the reading, so no flag is set.
    const Case cases[] = {
        {"a1~", {SGamepadEntry::TYPE_AXIS, 1, -1, SGamepadEntry::FLAG_INVERT}},
        {"a12~", {SGamepadEntry::TYPE_AXIS, 12, -1, SGamepadEntry::FLAG_INVERT}},
        {"+a10~", {SGamepadEntry::TYPE_AXIS, 10, -1, SGamepadEntry::FLAG_POSITIVE | SGamepadEntry::FLAG_INVERT}},
        {"a1x~", {SGamepadEntry::TYPE_AXIS, 1, -1, 0}},
        {"-a3~", {SGamepadEntry::TYPE_AXIS, 3, -1, SGamepadEntry::FLAG_NEGATIVE | SGamepadEntry::FLAG_INVERT}},
        {"+a1", {SGamepadEntry::TYPE_AXIS, 1, -1, SGamepadEntry::FLAG_POSITIVE}},
        {"-a0", {SGamepadEntry::TYPE_AXIS, 0, -1, SGamepadEntry::FLAG_NEGATIVE}},
        {"h0.1", {SGamepadEntry::TYPE_HAT, 0, 1, 0}},
        {"b", {SGamepadEntry::TYPE_BUTTON, 0, -1, 0}},
    };
    for (const Case& c : cases) {
        SGamepadEntry e;
        EXPECT_TRUE(e.FromString(c.value)) << c.value;
        EXPECT_EQ(e, c.entry) << c.value;
    }
    // An unknown kind letter keeps the binding's kind, but its sign was read first.
    const struct {
        const char* value;
        int32_t flags;
    } unknown[] = {{"+q3", SGamepadEntry::FLAG_POSITIVE}, {"-q3", SGamepadEntry::FLAG_NEGATIVE}, {"q3", 0}};
    for (const auto& c : unknown) {
        // Starts out inverted to show that the old flags are dropped even though the reading
        // fails: "q3" has no sign and leaves 0, while type and index 4 stay.
        SGamepadEntry kept{SGamepadEntry::TYPE_AXIS, 4, -1, SGamepadEntry::FLAG_INVERT};
        EXPECT_FALSE(kept.FromString(c.value));
        EXPECT_EQ(kept, (SGamepadEntry{SGamepadEntry::TYPE_AXIS, 4, -1, c.flags})) << c.value;
    }
    // A mapping reports the value it cannot read and keeps the rest; a name given again
    // with such a value keeps its axis, now with the later value's sign.
    OutputCapture output;
    // Traced through: a:q3 fails and leaves a unset, b:b1 is read, leftx:a0 binds axis 0, then
    // leftx:+z fails but puts its plus on that binding. Hence "leftx:+a0" and no "a:" in the form
    // below.
    SGamepadMapping* m = SGamepadMapping::CreateFromString("03000000000000000000000000000000,Pad,a:q3,b:b1,leftx:a0,leftx:+z,");
    ASSERT_NE(m, nullptr);
    // The messages carry no line end, so the two run together.
    EXPECT_EQ(OutputCapture::Text(), "Unable to parse gamepad mapping value - q3Unable to parse gamepad mapping value - +z");
    EXPECT_EQ(m->ToString(), "03000000000000000000000000000000,Pad,platform:linux,b:b1,leftx:+a0,");
    delete m;
}

// SDL2 reads each string of its own database into the same raw bindings as we do (it
// does not say which half of an axis or whether it is inverted).
TEST(GamepadMapping, SdlReadsItsOwnStringsAsWeDo)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // Copied out before the loop below, because that loop adds mappings to the very table being
    // listed. SDL hands over each text, which must go back through SDL_free.
    std::vector<std::string> strings;
    for (int i = 0; i < SDL_GameControllerNumMappings(); ++i)
        if (char* text = SDL_GameControllerMappingForIndex(i)) {
            strings.emplace_back(text);
            SDL_free(text);
        }
    // Without this an empty table would let the test pass having compared nothing.
    ASSERT_GT(strings.size(), 100u);
    for (const std::string& text : strings) {
        // The device exists only so that SDL has something to open with the mapping. No input is
        // ever sent to it; just the bindings are compared.
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = 8;
        desc.nbuttons = 32;
        desc.nhats = 1;
        desc.name = "Mapping Check";
        desc.vendor_id = 0x1234;
        desc.product_id = 0x5678;
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        char guid[33];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);
        std::fill(guid + 4, guid + 8, '0');       // SDL's database GUIDs leave the name's CRC out
        // The same bindings under the virtual device's GUID, without SDL's conditions.
        std::string body = text.substr(text.find(',', text.find(',') + 1));
        // Removes from the comma before the field up to the next comma, which stays as the
        // separator of what follows. With no later comma the length runs past the end, and erase
        // stops at the end of the text.
        for (const char* field : {",hint:", ",sdk>=:", ",sdk<=:"})
            if (const size_t at = body.find(field); at != std::string::npos) body.erase(at, body.find(',', at + 1) - at);
        // The body starts at the second comma of the original string, so it brings its own
        // separator after the name.
        const std::string mapping = std::string(guid) + ",Mapping Check" + body;
        // SDL returns 1 for a new mapping, 0 for one that replaced a mapping with the same GUID,
        // and -1 on failure. The virtual device is described alike each time, so a replacement is
        // as good as an addition.
        ASSERT_GE(SDL_GameControllerAddMapping(mapping.c_str()), 0) << mapping;
        // Opened only after the mapping was added, since the controller takes its bindings from
        // the mapping found at opening.
        SDL_GameController* controller = SDL_GameControllerOpen(device);
        ASSERT_NE(controller, nullptr) << mapping;
        SGamepadMapping* ours = SGamepadMapping::CreateFromString(text);
        ASSERT_NE(ours, nullptr) << text;
        // Compares one named element. ASSERT inside a lambda leaves only the lambda, so the checks
        // of the other names and the clean-up after them still run.
        auto check = [&](const char* name, SDL_GameControllerButtonBind bind) {
            int id = -1;
            for (const GPName2Id& row : g_GPName2Id)
                if (row.name != nullptr && std::string(row.name) == name) id = row.id;
            ASSERT_GE(id, 0) << name;
            // SDL keeps the first of a name given twice, we keep the last.
            size_t uses = 0;
            // The comma and colon around the name keep "x" from being counted inside "leftx:". A
            // signed name such as "+leftx" is not counted either, as the sign stands between comma
            // and name.
            for (size_t at = text.find(std::string(",") + name + ":"); at != std::string::npos;
                 at = text.find(std::string(",") + name + ":", at + 1))
                ++uses;
            if (uses > 1) return;
            const SGamepadEntry& e = ours->bindings[id];
            // Anything SDL does not bind becomes TYPE_UNSET, so a name missing from the string has
            // to be unset on our side as well.
            const int type = bind.bindType == SDL_CONTROLLER_BINDTYPE_BUTTON ? SGamepadEntry::TYPE_BUTTON
                             : bind.bindType == SDL_CONTROLLER_BINDTYPE_AXIS ? SGamepadEntry::TYPE_AXIS
                             : bind.bindType == SDL_CONTROLLER_BINDTYPE_HAT  ? SGamepadEntry::TYPE_HAT
                                                                             : SGamepadEntry::TYPE_UNSET;
            EXPECT_EQ(e.type, type) << name << " in " << text;
            if (type == SGamepadEntry::TYPE_BUTTON) {
                EXPECT_EQ(e.index, bind.value.button) << name << " in " << text;
            } else if (type == SGamepadEntry::TYPE_AXIS) {
                EXPECT_EQ(e.index, bind.value.axis) << name << " in " << text;
            } else if (type == SGamepadEntry::TYPE_HAT) {
                EXPECT_EQ(e.index, bind.value.hat.hat) << name << " in " << text;
                EXPECT_EQ(e.hatMask, bind.value.hat.hat_mask) << name << " in " << text;
            }
        };
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
            check(SDL_GameControllerGetStringForButton(SDL_GameControllerButton(b)),
                  SDL_GameControllerGetBindForButton(controller, SDL_GameControllerButton(b)));
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
            check(SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(a)),
                  SDL_GameControllerGetBindForAxis(controller, SDL_GameControllerAxis(a)));
        // The controller is closed before its device is detached, and both go before the next
        // string attaches a new one.
        delete ours;
        SDL_GameControllerClose(controller);
        SDL_JoystickDetachVirtual(device);
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

TEST(GamepadMapping, ElementValuesFromRawValues)
{
    struct Case {
        const char* bindings;
        int element;
        float axis;                               // axis 0 and 1 both hold it
        float button;                             // button 0
        uint32_t hat;                             // hat 0
        float expected;
    };
    // A whole axis on a trigger is moved from -1..1 to 0..1, so -1 gives 0 and 0 gives 0.5; on a
    // stick it passes through, negated by "~". A half axis gives its distance from the centre:
    // "-a1" at -0.5 is 0.5. A signed output puts the sign back: "-leftx:-a0" at -0.3 is 0.3, then
    // -0.3. A hat counts as 1 when its mask bit is set.
    const Case cases[] = {
        // A d-pad on half an axis rests at 0 and is fully down at the end of that half.
        {"dpdown:+a1", GP_DPDOWN, 0.0f, 0, 0, 0.0f},
        {"dpdown:+a1", GP_DPDOWN, 1.0f, 0, 0, 1.0f},
        {"dpdown:+a1", GP_DPDOWN, -1.0f, 0, 0, 0.0f},
        {"dpup:-a1", GP_DPUP, -0.5f, 0, 0, 0.5f},
        {"leftx:a0", GP_LEFTX, -0.4f, 0, 0, -0.4f},
        {"lefty:a1~", GP_LEFTY, 0.25f, 0, 0, -0.25f},
        {"lefttrigger:a0", GP_LEFTTRIGGER, -1.0f, 0, 0, 0.0f},
        {"lefttrigger:a0", GP_LEFTTRIGGER, 0.0f, 0, 0, 0.5f},
        {"lefttrigger:+a0", GP_LEFTTRIGGER, 0.6f, 0, 0, 0.6f},
        {"dpup:h0.1", GP_DPUP, 0, 0, 1, 1.0f},
        {"dpup:h0.1", GP_DPUP, 0, 0, 4, 0.0f},
        {"-leftx:h0.8,+leftx:h0.2", GP_LEFTX, 0, 0, 8, -1.0f},
        {"-leftx:h0.8,+leftx:h0.2", GP_LEFTX, 0, 0, 2, 1.0f},
        {"-leftx:h0.8,+leftx:h0.2", GP_LEFTX, 0, 0, 0, 0.0f},
        {"-leftx:-a0", GP_LEFTX, -0.3f, 0, 0, -0.3f},
        {"a:b0", GP_A, 0, 1.0f, 0, 1.0f},
        {"a:b5", GP_A, 0, 1.0f, 0, 0.0f},         // beyond the device's buttons
        {"a:b0", GP_ELEMENT_COUNT, 0, 1.0f, 0, 0.0f},
        {"b:b0", GP_A, 0, 1.0f, 0, 0.0f},         // unset
    };
    for (const Case& c : cases) {
        SGamepadMapping* m = SGamepadMapping::CreateFromString(std::string("g,pad,") + c.bindings);
        ASSERT_NE(m, nullptr);
        // The counts given with the arrays are their real lengths, 2 axes, 1 button and 1 hat,
        // which is why b5 must read as 0 and not past the end.
        const float axes[] = {c.axis, c.axis};
        const float buttons[] = {c.button};
        const uint32_t hats[] = {c.hat};
        EXPECT_FLOAT_EQ(m->GetMappedPadValue(c.element, axes, 2, buttons, 1, hats, 1), c.expected)
            << c.bindings << " at " << c.axis << "/" << c.button << "/" << c.hat;
        delete m;
    }
    SGamepadMapping* m = SGamepadMapping::CreateFromString("g,pad,a:b1,b:b40,x:a2,dpup:-a2,y:h0.1");
    // Filled with 9 so that an entry the call leaves unwritten would show.
    uint8_t flags[4] = {9, 9, 9, 9};
    // Marks the raw buttons in use: b1 sets flags[1], while b40 lies beyond the 4 entries and is
    // dropped.
    m->GetMappedButtons(flags, 4);
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 4), (std::vector<uint8_t>{0, 1, 0, 0}));
    // Marks the raw axes the same way. x:a2 and dpup:-a2 both mean axis 2, and the hat binding
    // marks neither list. Only 3 entries are handed over, so the last 0 is left from the call
    // before.
    m->GetMappedAxes(flags, 3);
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 4), (std::vector<uint8_t>{0, 0, 1, 0}));
    delete m;
}

// The save area gives the tests a folder of their own, m_save, where the database file can be put.
class GamepadDatabase : public SaveAreaTest {};

// SDL_GAMECONTROLLERCONFIG first, then "gamecontrollerdb.txt" from its last line, then
// SDL's built-in strings from the last; a GUID in the file and in SDL's table finds
// the file's entry.
TEST_F(GamepadDatabase, LaterSourcesComeFirst)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0);
    ASSERT_GT(SDL_GameControllerNumMappings(), 0);
    char* first = SDL_GameControllerMappingForIndex(0);
    const std::string builtin = first;
    SDL_free(first);
    // The GUID is taken from SDL's own first entry, so the file's entry is sure to clash with a
    // built-in one whichever SDL is linked.
    const std::string guid = builtin.substr(0, builtin.find(','));
    // The file also has a comment line, an empty line, CR LF line ends and a last line with no end
    // at all; the two entries must come through all of that.
    WriteAll(m_save + "gamecontrollerdb.txt", "# a comment\r\n\r\n" + guid +
                                                   ",Replaced,a:b9,platform:Linux\r\n"
                                                   "0300000000000000000000000000abcd,Other,b:b2,platform:Windows");
    // The variable belongs to the whole process, so it is set just for the build and taken away
    // right after it.
    setenv("SDL_GAMECONTROLLERCONFIG", "0300000000000000000000000000beef,Env Pad,a:b1,platform:Linux", 1);
    std::vector<std::string> builtins;
    for (int i = 0; i < SDL_GameControllerNumMappings(); ++i) {
        char* text = SDL_GameControllerMappingForIndex(i);
        // A built-in string we could not read becomes "?", which no mapping writes, so the
        // comparison below would fail instead of passing over it.
        builtins.push_back(TextForm(text).value_or("?"));
        SDL_free(text);
    }
    // SDL's strings are part of the database, so this runs while the controller subsystem is still
    // up.
    BuildGamepadMappingDatabase();
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);

    std::vector<std::string> expected = {"0300000000000000000000000000beef,Env Pad,platform:linux,a:b1,",
                                         "0300000000000000000000000000abcd,Other,platform:Windows,b:b2,",
                                         guid + ",Replaced,platform:linux,a:b9,"};
    expected.insert(expected.end(), builtins.rbegin(), builtins.rend());
    std::vector<std::string> head;
    // The list is shared by the whole process and other tests add to it. Only as many entries as
    // expected are read from the head, so leftovers further down do no harm.
    for (const SGamepadMapping* m = SGamepadMapping::s_pGPDatabaseEntries; m != nullptr && head.size() < expected.size();
         m = m->next) {
        EXPECT_TRUE(m->inDatabase);
        head.push_back(m->ToString());
    }
    EXPECT_EQ(head, expected);

    const std::vector<uint8_t> bytes = GuidBytes(guid);
    // Both entries with this GUID are in the list; the search meets the file's first because it
    // stands nearer the head.
    const SGamepadMapping* found = SGamepadMapping::FindFromGUID(bytes.data());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->description, "Replaced");
    // Other platforms' entries are not for this one.
    EXPECT_EQ(SGamepadMapping::FindFromGUID("0300000000000000000000000000ABCD"), nullptr);
    // Found although the digits are given in capitals and the entry was written in small letters.
    EXPECT_NE(SGamepadMapping::FindFromGUID("0300000000000000000000000000BEEF"), nullptr);
    // A file that cannot be found counts as no mappings and is not an error.
    EXPECT_EQ(SGamepadMapping::CreateFromFile("missing.txt"), 0);
}

// A slot may hold a mapping made for it or borrow an entry of the database. Each way of letting go
// (a new mapping, removal, the slot's end) is tried on a borrowed entry, which must still be in
// the list afterwards.
TEST(GamepadSlot, OwnsItsMappingButNeverADatabaseEntry)
{
    const char* entry = "0300000000000000000000000000f00d,Database Pad,a:b3,platform:Linux";
    // The null marks the end of the list; the result is the number of mappings made from it.
    const char* list[] = {entry, nullptr};
    ASSERT_EQ(SGamepadMapping::CreateFromStringArray(list), 1);
    const std::vector<uint8_t> bytes = GuidBytes("0300000000000000000000000000F00D");
    {
        TWGamePad pad(1, 1);
        pad.FindMappingFromGUID(bytes.data());
        EXPECT_STREQ(pad.GetGuid(), "0300000000000000000000000000f00d");
        EXPECT_EQ(pad.GetMappingString(), "0300000000000000000000000000f00d,Database Pad,platform:linux,a:b3,");
        // Replaces the borrowed entry by a mapping of the slot's own.
        pad.AddMapping("g,Own Pad,b:b1");
        EXPECT_EQ(pad.GetMappingString(), "g,Own Pad,platform:linux,b:b1,");
        // Text that gives no mapping still drops the old one: the slot ends up with none and does
        // not keep "Own Pad".
        pad.AddMapping("no mapping here");
        EXPECT_EQ(pad.GetMappingString(), "");
        pad.FindMappingFromGUID(bytes.data());
        pad.RemoveMapping();
        EXPECT_EQ(pad.Mapping(), nullptr);
        // The temporary vector lives to the end of the full expression, so its data is good for
        // the length of the call.
        pad.FindMappingFromGUID(GuidBytes("00000000000000000000000000000001").data());
        EXPECT_EQ(pad.Mapping(), nullptr);
        // Leaves the slot holding the borrowed entry, so that the closing brace tests the
        // destructor.
        pad.FindMappingFromGUID(bytes.data());
    }
    const SGamepadMapping* still = SGamepadMapping::FindFromGUID(bytes.data());
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->ToString(), "0300000000000000000000000000f00d,Database Pad,platform:linux,a:b3,");
}

TEST(GamepadSlot, OptionsByNameUntilCleared)
{
    // The third argument gives the slot room for 2 options, so the third name below finds no place
    // and is dropped.
    TWGamePad pad(0, 0, 2);
    RValue text{};
    QFCreateString(&text, "on");
    EXPECT_FALSE(pad.SetOption("rumble", text));  // no entry has the name yet
    // The Init calls claim an entry and name it, which SetOption does not do. Names are matched
    // without regard to case.
    pad.InitOptionInt32("Rumble", 3);
    pad.InitOptionDouble("Sensitivity", 0.5);
    pad.InitOptionBool("Full", true);             // no free entry left
    ASSERT_NE(pad.GetOption("RUMBLE"), nullptr);
    EXPECT_EQ(pad.GetOption("RUMBLE")->value.v32, 3);
    EXPECT_EQ(pad.GetOption("full"), nullptr);
    EXPECT_EQ(pad.GetOption(nullptr), nullptr);
    EXPECT_TRUE(pad.SetOption("rumble", text));
    // Setting replaces the whole value, kind included: the option began as an int32 and is now a
    // string.
    EXPECT_EQ(pad.GetOption("rumble")->value.Kind(), uint32_t(VALUE_STRING));
    // Our own text is freed before the option is read, which shows that the option does not depend
    // on it.
    FREE_RValue(&text);
    EXPECT_STREQ(QFGetString(&pad.GetOption("rumble")->value, 0), "on");
    EXPECT_DOUBLE_EQ(pad.GetOption("sensitivity")->value.val, 0.5);
    pad.SetConnected(false);                      // disconnecting clears the options
    EXPECT_EQ(pad.GetOption("rumble"), nullptr);
    // Clearing also gives the entries back, so a new name fits in again.
    pad.InitOptionString("Name", "pad");
    EXPECT_STREQ(QFGetString(&pad.GetOption("name")->value, 0), "pad");
}

// The mapping and option built-ins on two slots of our own.
class GamepadBuiltins : public SaveAreaTest {
protected:
    // Puts two slots of the fixture into the global table, which the built-ins look in. The count
    // is set first, so that there are entries to fill.
    void SetUp() override
    {
        SaveAreaTest::SetUp();
        // Registered for this test alone when the table is empty, so that a later
        // registration of every built-in finds no name taken.
        int id = -1;
        // Noted before anything is registered, so that TearDown empties the function table only if
        // it was empty when the test began.
        m_ownTable = the_numb == 0;
        if (!Code_Function_Find("gamepad_is_supported", &id)) InitGamepadFunctions();
        TWGamePad::SetGamePadCount(2);
        TWGamePad::ms_ppGamePads[0] = &m_pads[0];
        TWGamePad::ms_ppGamePads[1] = &m_pads[1];
    }
    void TearDown() override
    {
        for (RValue& r : m_values) FREE_RValue(&r);
        // The entries point at members of the fixture, so they are cleared before the table
        // shrinks and the pads go.
        TWGamePad::ms_ppGamePads[0] = TWGamePad::ms_ppGamePads[1] = nullptr;
        TWGamePad::SetGamePadCount(0);
        if (m_ownTable) FINALIZE_Code_Function();
        SaveAreaTest::TearDown();
    }
    RValue Number(double d)
    {
        RValue v{};
        SetReal(&v, d);
        return v;
    }
    // The string is noted in m_values and freed at tear-down, so a test must not free what it gets
    // from here. Number needs none of this, as a real holds no memory.
    RValue Text(const char* text)
    {
        RValue v{};
        QFCreateString(&v, text);
        m_values.push_back(v);
        return v;
    }
    // The built-in's result; the fixture frees it.
    RValue Call(const char* name, std::vector<RValue> args)
    {
        // EXPECT does not stop the test, so an unknown name leaves id at -1 and the check below
        // keeps it from indexing the table.
        int id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        RValue r{};
        // Starts as undefined, so a built-in that writes no result reads back as undefined.
        SetUndefined(&r);
        if (id >= 0) the_functions[id].f_routine(r, nullptr, nullptr, int(args.size()), args.data());
        m_values.push_back(r);
        return r;
    }
    // A result of another kind becomes a text no test expects, so it shows up as a plain mismatch.
    std::string CallText(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        return r.Kind() == VALUE_STRING ? QFGetString(&r, 0) : "(not a string)";
    }

    TWGamePad m_pads[2];
    // What Text and Call made, freed together in TearDown; the copies they return must not be
    // freed again.
    std::vector<RValue> m_values;
    bool m_ownTable = false;
};

TEST_F(GamepadBuiltins, MappingsOfSlotsAndOfTheDatabase)
{
    // With two slots, -1 and 2 lie just outside either end of the range, and that answer differs
    // from the one for a slot without a mapping.
    EXPECT_EQ(CallText("gamepad_get_mapping", {Number(-1)}), "device index out of range");
    EXPECT_EQ(CallText("gamepad_get_mapping", {Number(0)}), "no mapping");
    EXPECT_EQ(CallText("gamepad_get_guid", {Number(2)}), "device index out of range");
    EXPECT_EQ(CallText("gamepad_get_guid", {Number(0)}), "none");
    EXPECT_EQ(Call("gamepad_test_mapping", {Number(0), Text("g,Pad,a:b1")}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(CallText("gamepad_get_mapping", {Number(0)}), "g,Pad,platform:linux,a:b1,");
    EXPECT_EQ(CallText("gamepad_get_mapping", {Number(1)}), "no mapping");
    Call("gamepad_remove_mapping", {Number(0)});
    EXPECT_EQ(CallText("gamepad_get_mapping", {Number(0)}), "no mapping");

    Call("gamepad_add_hardware_mapping_from_string", {Text("0300000000000000000000000000cafe,Added,b:b2,platform:Linux")});
    // With a single comma this is no mapping and adds nothing, so the entry before it is still at
    // the head.
    Call("gamepad_add_hardware_mapping_from_string", {Text("only,")});
    // rfind from position 0 is a prefix test. The database outlives a test, so only the head of
    // the listing is known.
    EXPECT_EQ(CallText("gamepad_get_hardware_mappings", {}).rfind("0300000000000000000000000000cafe,Added,platform:linux,b:b2,\n", 0), 0u);
    WriteAll(m_save + "pads.txt", "g1,One,a:b1\ng2,Two,a:b2\nnot a mapping\n");
    // The result counts the mappings made: the third line is none, so 2. Each one goes in at the
    // head, which puts g2 before g1 and both before the entry added earlier.
    EXPECT_EQ(Call("gamepad_add_hardware_mapping_from_file", {Text("pads.txt")}).val, 2.0);
    EXPECT_EQ(CallText("gamepad_get_hardware_mappings", {}).rfind("g2,Two,platform:linux,a:b2,\ng1,One,platform:linux,a:b1,\n0300", 0), 0u);
    EXPECT_EQ(Call("gamepad_add_hardware_mapping_from_file", {Text("missing.txt")}).val, 0.0);
}

// The built-in support's slots read their controller through SDL's own calls and keep
// no GUID or mapping of it: a script sees "none" and "no mapping" for a plugged pad, and
// a mapping the script gave a slot stays through the pad's coming and going.
TEST_F(GamepadBuiltins, BuiltInSlotsKeepNoGuidOrMappingOfTheirController)
{
    TWGamePad::ms_ppGamePads[0] = TWGamePad::ms_ppGamePads[1] = nullptr;   // the built-in slots instead
    // SDL otherwise holds back joystick events while no window of the program has the focus, as is
    // the case in a test.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // A path that cannot be loaded brings in the built-in support, which the next line makes sure
    // of.
    Gamepad_InitFrom("/nonexistent/libQuenforGamepad.so");
    ASSERT_FALSE(Gamepad_LibraryLoaded());
    // Given before any pad is plugged in, so the mapping has to last through both the arrival and
    // the departure.
    Call("gamepad_test_mapping", {Number(1), Text("g,Script Pad,a:b1")});
    SDL_Joystick *first = nullptr, *second = nullptr;
    const int firstDevice = AttachMappedPad("Guid Pad", true, &first);
    ASSERT_GE(firstDevice, 0) << SDL_GetError();
    const int secondDevice = AttachMappedPad("Other Pad", false, &second);
    ASSERT_GE(secondDevice, 0) << SDL_GetError();
    // The description row is the contrast: it follows the controller, "Guid Pad" while plugged in
    // and empty afterwards, so the constant answers in the other rows do not come from a slot that
    // was never updated.
    const struct {
        const char* name;
        double slot;
        const char* plugged;                      // with both pads in
        const char* unplugged;                    // after both went
    } cases[] = {
        {"gamepad_get_guid", 0, "none", "none"},
        {"gamepad_get_mapping", 0, "no mapping", "no mapping"},
        {"gamepad_get_guid", 1, "none", "none"},
        {"gamepad_get_mapping", 1, "g,Script Pad,platform:linux,a:b1,", "g,Script Pad,platform:linux,a:b1,"},
        {"gamepad_get_description", 0, "Guid Pad", ""},
    };
    // The slots change only in this update, so each attach or detach needs one before the results
    // are read.
    GamepadUpdateM();
    ASSERT_TRUE(TWGamePad::Slot(0)->Connected());
    ASSERT_TRUE(TWGamePad::Slot(1)->Connected());
    for (const auto& c : cases) EXPECT_EQ(CallText(c.name, {Number(c.slot)}), c.plugged) << c.name << " " << c.slot;
    for (SDL_Joystick* j : {first, second}) SDL_JoystickClose(j);
    // Detached from the higher device number down, because removing a device moves the numbers of
    // those after it.
    for (int d : {secondDevice, firstDevice}) SDL_JoystickDetachVirtual(d);
    GamepadUpdateM();
    ASSERT_FALSE(TWGamePad::Slot(0)->Connected());
    for (const auto& c : cases) EXPECT_EQ(CallText(c.name, {Number(c.slot)}), c.unplugged) << c.name << " " << c.slot;
    GamepadQuitM();
    // Takes the events of these pads off the list, so that a later test does not find them.
    TakePadEvents();
    TWGamePad::SetGamePadCount(2);                // the fixture's slots again, for its tear-down
    TWGamePad::ms_ppGamePads[0] = &m_pads[0];
    TWGamePad::ms_ppGamePads[1] = &m_pads[1];
}

TEST_F(GamepadBuiltins, OptionsOnlyWhereTheSlotHasThem)
{
    // Without an entry of that name, setting gives false and reading gives undefined; the set does
    // not create the option.
    RValue set = Call("gamepad_set_option", {Number(0), Text("rumble"), Number(1)});
    EXPECT_EQ(set.Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(set.val, 0.0);
    EXPECT_EQ(Call("gamepad_get_option", {Number(0), Text("rumble")}).Kind(), uint32_t(VALUE_UNDEFINED));
    // Makes room for one option on slot 0 only, so slot 1 still answers undefined at the end.
    m_pads[0].UpdateOptionCount(1);
    m_pads[0].InitOptionInt32("Rumble", 0);
    EXPECT_EQ(Call("gamepad_set_option", {Number(0), Number(5), Number(1)}).val, 0.0);   // only a string names one
    // The option was set up as an int32, yet 0.75 comes back whole: the new value takes over with
    // its own kind.
    EXPECT_EQ(Call("gamepad_set_option", {Number(0), Text("rumble"), Number(0.75)}).val, 1.0);
    EXPECT_EQ(Call("gamepad_get_option", {Number(0), Text("RUMBLE")}).val, 0.75);
    EXPECT_EQ(Call("gamepad_get_option", {Number(1), Text("rumble")}).Kind(), uint32_t(VALUE_UNDEFINED));
}

// A real slot that refuses or lacks the option says so on the debug console; a slot
// number with no pad behind it gives the default result without a word.
TEST_F(GamepadBuiltins, OnlyARealSlotReportsAMissingOption)
{
    TWGamePad::ms_ppGamePads[1] = nullptr;   // a table entry that holds no slot
    struct Case {
        const char* call;
        double slot;
        const char* report;
    };
    // Slot 0 is real and has no options, slot 1 is an entry with no pad, and -1, 2 and 7 lie
    // outside the table. Only the first reports.
    const Case cases[] = {
        {"gamepad_set_option", 0, "Failed to set option 'rumble' for gamepad 0.\n"},
        {"gamepad_get_option", 0, "Could not get option 'rumble' for gamepad 0.\n"},
        {"gamepad_set_option", -1, ""},
        {"gamepad_get_option", -1, ""},
        {"gamepad_set_option", 1, ""},
        {"gamepad_get_option", 1, ""},
        {"gamepad_set_option", 2, ""},
        {"gamepad_get_option", 7, ""},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a report cannot be taken for that of the next call.
        OutputCapture output;
        // Both calls get the setter's three arguments; the getter's results are the same with the
        // extra one.
        const RValue r = Call(c.call, {Number(c.slot), Text("rumble"), Number(1)});
        const bool setter = std::string(c.call) == "gamepad_set_option";
        EXPECT_EQ(r.Kind(), uint32_t(setter ? VALUE_BOOL : VALUE_UNDEFINED)) << c.call << " " << c.slot;
        if (setter) {
            EXPECT_EQ(r.val, 0.0) << c.slot;
        }
        EXPECT_EQ(OutputCapture::Text(), c.report) << c.call << " " << c.slot;
    }
}

// The colour call has no effect here, but reads its slot and colour as integers.
TEST_F(GamepadBuiltins, TheColourIsReadThoughItChangesNothing)
{
    EXPECT_EQ(Call("gamepad_set_colour", {Number(0), Number(0xFF00FF)}).val, 0.0);
    ErrorCapture errors;
    // Arguments are counted from 1 in the report, so the colour is argument 2. The text "red" is
    // no number, and the error shows that the argument is read.
    const std::string report = errors.During([&] { Call("gamepad_set_colour", {Number(0), Text("red")}); });
    EXPECT_NE(report.find("argument 2 incorrect type"), std::string::npos) << report;
}

// The button threshold takes 0 to 1, both ends included; outside that it is refused
// and stays as it was.
TEST_F(GamepadBuiltins, TheButtonThresholdAndAxisDeadZoneTakeZeroToOne)
{
    ErrorCapture errors;
    const struct {
        const char *set, *get, *refusal;
    } settings[] = {
        {"gamepad_set_button_threshold", "gamepad_get_button_threshold", "Button threshold is outside the accepted range"},
        {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", "Axis dead zone is outside the accepted range"},
    };
    // The order matters, since each case starts from the value the one before left: 1.01 is
    // refused and leaves the 1.0 just set, and -0.01 leaves the 0.0.
    const struct {
        double value;
        bool refused;
        double after;
    } cases[] = {{1.0, false, 1.0}, {1.01, true, 1.0}, {0.0, false, 0.0}, {-0.01, true, 0.0}, {0.25, false, 0.25}};
    for (const auto& s : settings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(s.set) + " " + std::to_string(c.value));
            const std::string report = errors.During([&] { Call(s.set, {Number(0), Number(c.value)}); });
            // Checks both ways: the refusal must be there for a value out of range and must be
            // absent for an accepted one.
            EXPECT_EQ(report.find(s.refusal) != std::string::npos, c.refused) << report;
            EXPECT_FLOAT_EQ(float(Call(s.get, {Number(0)}).val), float(c.after));
        }
    }
}

}  // namespace
