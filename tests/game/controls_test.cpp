// The game's controls in the booted game: the bindings in "pelmont.ini" as Python's
// configparser reads and writes them (tests/data/game/keys_ini.py), the key and pad
// button names, and the per-step poll driven by injected keys and an SDL virtual
// gamepad with a mapping of its own, step by step.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "controls/controls.h"
#include "foundation/foundation.h"
#include "game_fixture.h"
#include "settings_file.h"
#include "virtual_pad.h"
#include "persist/persist.h"
#include "script/code_function.h"
#include "support/save_area.h"
#include "support/suite_paths.h"

namespace {

// Both act on the runner's own keyboard state, so an injected key passes through the same poll as
// the rest of a step.
GameFunc f_keyboard_key_press{"keyboard_key_press"}, f_keyboard_key_release{"keyboard_key_release"};

GameVar v_bind_key{"bind_key"}, v_bind_pad{"bind_pad"}, v_input_lock{"input_lock"},
    v_pad_ok{"pad_ok"}, v_pad_slot{"pad_slot"}, v_k_left{"k_left"}, v_k_right{"k_right"}, v_k_gas{"k_gas"},
    v_k_brake{"k_brake"}, v_k_start_pressed{"k_start_pressed"}, v_k_back_pressed{"k_back_pressed"},
    v_k_up{"k_up"}, v_k_down{"k_down"}, v_k_left_pressed{"k_left_pressed"}, v_touch_dbg{"touch_dbg"};

// The index in these three tables is the action number the game uses: entry 2 is gas, key 90 (Z),
// pad button 32769 (A). A new or moved action has to change in all three at once.
const double kDefaultKeys[9] = {37, 39, 90, 88, 32, 82, 72, 13, 27};
const double kDefaultPads[9] = {32783, 32784, 32769, 32771, 32774, 32777, 32773, 32778, 32772};
const char* const kIds[9] = {"left", "right", "gas", "brake", "drift", "reset", "horn", "start", "back"};

// Building a std::string from a null pointer is undefined, so a value without text becomes a
// marker that makes the comparison fail readably.
std::string AsText(const QFRValue& value)
{
    const char* text = value;
    return text != nullptr ? text : "<not a string>";
}

std::string KeysIni() { return std::string(TW_TEST_DATA) + "/game/keys_ini.py"; }

// Every test here may rewrite the real settings file and the globals loaded from it, so the
// fixture keeps a copy of the file and reloads from it afterwards.
class Controls : public GameFixture {
protected:
    // The settings file as the other tests left it (there may be none yet).
    void SetUp() override
    {
        m_hadIni = std::filesystem::exists(Ini());
        // A run that was cut short can leave its backup behind; without overwrite_existing the
        // copy would then throw.
        if (m_hadIni) std::filesystem::copy_file(Ini(), Backup(), std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override
    {
        // The rename restores the file and uses up the backup in one go. Where no file existed
        // before, the one a test made is deleted; removing a missing file is no error.
        if (m_hadIni) std::filesystem::rename(Backup(), Ini());
        else std::filesystem::remove(Ini());
        // The load must follow the file's return, or the bindings the test stored would come back
        // into the globals.
        Script(tws_Script_save_load);
        Script(tws_Script_lang_apply, 1);
        SetGlobal(v_input_lock, false);
    }
    static std::string Ini() { return SaveArea() + "/pelmont.ini"; }
    // The backup lies in the same folder because a rename cannot move a file across file systems.
    static std::string Backup() { return SaveArea() + "/pelmont.ini.controls"; }
    bool m_hadIni = false;

    // The parameters are references to arrays of exactly nine, so a table of another length does
    // not compile.
    static void ExpectBindings(const double (&keys)[9], const double (&pads)[9])
    {
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(double(Index(Global(v_bind_key), i).val), keys[i]) << kIds[i];
            EXPECT_EQ(double(Index(Global(v_bind_pad), i).val), pads[i]) << kIds[i];
        }
    }

    // Runs one step of the game, as the runner's timer does.
    static void Step()
    {
        // Waiting events are handled before the timer runs, so what they change is there for this
        // step.
        Shell_HandleEvents();
        timerFunc();
    }
    static bool Flag(const GameVar& flag) { return bool(Global(flag)); }
    // Only the key's state changes here; the game's flags follow with the next Step(), and the key
    // stays down until it is released by a second call.
    static void Key(bool down, int key) { Call(Self(), Self(), down ? f_keyboard_key_press : f_keyboard_key_release, key); }
};

TEST_F(Controls, TheBindingsAreStoredAsConfigparserReadsThem)
{
    // The defaults are set first so that the stored file does not depend on bindings an earlier
    // test left in memory.
    Script(tws_Script_input_defaults);
    Script(tws_Script_save_store);
    std::map<std::string, std::string> entries;
    std::istringstream lines(Shell("/usr/bin/python3 " + KeysIni() + " read " + Ini()));
    // The split is at the first '='. For a line without one, npos + 1 wraps to 0 and the whole
    // line becomes both name and value, so a stray message shows up in the count below.
    for (std::string line; std::getline(lines, line);) entries[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    // Nine k_ and nine p_ entries. The stop here matters because looking up a missing name with []
    // below would insert an empty one.
    ASSERT_EQ(entries.size(), 18u);
    char text[32];
    for (int i = 0; i < 9; ++i) {
        std::snprintf(text, sizeof text, "%f", kDefaultKeys[i]);
        EXPECT_EQ(entries["k_" + std::string(kIds[i])], text);
        std::snprintf(text, sizeof text, "%f", kDefaultPads[i]);
        EXPECT_EQ(entries["p_" + std::string(kIds[i])], text);
    }
    // Written out by hand, these two pin the six decimals of the format without going through
    // snprintf.
    EXPECT_EQ(entries["k_left"], "37.000000");
    EXPECT_EQ(entries["p_left"], "32783.000000");
    // Loading what was stored gives back the defaults.
    SetIndex(Global(v_bind_key), 0, 5);
    // Left was just set to 5 in memory, so a load that did nothing would be noticed.
    Script(tws_Script_save_load);
    ExpectBindings(kDefaultKeys, kDefaultPads);
}

TEST_F(Controls, AFileWrittenByConfigparserOverlaysOnlyItsEntries)
{
    struct Case {
        const char* entries;
        int action;
        // The other eight keys and all pad buttons are expected at their defaults.
        double key;                               // the action's key after loading
    };
    // A value that is no number loads as 0, not as the default: k_brake=abc gives 0 instead of 88.
    for (const Case& c : {Case{"", 0, 37}, Case{"k_gas=65", 2, 65}, Case{"k_brake=abc", 3, 0},
                          Case{"k_horn=72.0", 6, 72}}) {
        // Each row expects the previous row's entry to be gone: after k_gas=65 the k_brake row
        // wants gas back at 90.
        Shell("/usr/bin/python3 " + KeysIni() + " write " + Ini() + " " + c.entries);
        Script(tws_Script_save_load);
        double keys[9];
        std::copy(std::begin(kDefaultKeys), std::end(kDefaultKeys), keys);
        keys[c.action] = c.key;
        ExpectBindings(keys, kDefaultPads);
    }
}

TEST_F(Controls, KeysAndButtonsHaveTheirNames)
{
    struct Case {
        int language;
        double code;
        const char* key;                          // key_name
        const char* pad;                          // pad_name
    };
    // The rows sit on the edges of the named ranges: 112 and 123 for F1 and F12, 96 and 105 for
    // the number pad. A key code without a name shows as # and its number, code 0 as a dash; a pad
    // code past D-RIGHT (32784) gives a dash too.
    for (const Case& c : {Case{1, 112, "F1", "-"}, Case{1, 123, "F12", "-"}, Case{1, 96, "NUM0", "-"},
                          Case{1, 105, "NUM9", "-"}, Case{1, 186, "#186", "-"}, Case{1, 0, "-", "-"},
                          Case{1, 17, "CTRL", "-"}, Case{0, 17, "STRG", "-"}, Case{1, 90, "Z", "-"},
                          Case{1, 48, "0", "-"}, Case{1, 32, "SPACE", "-"}, Case{1, 13, "ENTER", "-"},
                          Case{1, 32769, "#32769", "A"}, Case{1, 32778, "#32778", "START"},
                          Case{1, 32781, "#32781", "D-UP"}, Case{1, 32784, "#32784", "D-RIGHT"},
                          Case{1, 32785, "#32785", "-"}}) {
        // The language comes before the lookups because names depend on it: code 17 is CTRL under
        // 1 and STRG under 0.
        Script(tws_Script_lang_apply, c.language);
        EXPECT_EQ(AsText(Script(tws_Script_key_name, c.code)), c.key) << c.code;
        EXPECT_EQ(AsText(Script(tws_Script_pad_name, c.code)), c.pad) << c.code;
    }
    Script(tws_Script_lang_apply, 0);
    EXPECT_EQ(AsText(Index(Script(tws_Script_action_names), 0)), "LINKS LENKEN");
    Script(tws_Script_lang_apply, 1);
    // The label shown need not match the entry name in the file: action 4 is stored as "drift" and
    // action 7 as "start".
    EXPECT_EQ(AsText(Index(Script(tws_Script_action_names), 4)), "TURBO");
    EXPECT_EQ(AsText(Index(Script(tws_Script_action_names), 7)), "CONFIRM");
}

TEST_F(Controls, KeysMakeTheFlagsStepByStep)
{
    Script(tws_Script_input_defaults);
    struct Case {
        bool lock;
        int key;
        const GameVar* flag;
        bool first, second;                       // the flag in the step of the press and the next
    };
    // Up, down and the _pressed flags last one step per press, while k_left and k_gas stay true as
    // long as the key is held. The lock keeps each of the flags tried under it false in both
    // steps.
    for (const Case& c : {Case{false, 38, &v_k_up, true, false}, Case{false, 87, &v_k_up, true, false},
                          Case{true, 87, &v_k_up, false, false}, Case{true, 83, &v_k_down, false, false},
                          Case{false, 83, &v_k_down, true, false}, Case{false, 13, &v_k_start_pressed, true, false},
                          Case{true, 13, &v_k_start_pressed, false, false},
                          Case{true, 27, &v_k_back_pressed, false, false},
                          Case{true, 37, &v_k_left_pressed, false, false},
                          Case{false, 37, &v_k_left_pressed, true, false}, Case{false, 37, &v_k_left, true, true},
                          Case{false, 90, &v_k_gas, true, true}, Case{true, 90, &v_k_gas, false, false}}) {
        // The lock is set before the press, so it already holds in the step that sees the key go
        // down.
        SetGlobal(v_input_lock, c.lock);
        Key(true, c.key);
        Step();
        EXPECT_EQ(Flag(*c.flag), c.first) << c.key << " lock " << c.lock;
        Step();
        EXPECT_EQ(Flag(*c.flag), c.second) << c.key << " lock " << c.lock;
        Key(false, c.key);
        // This step lets the game see the release. Neighbouring rows reuse a key, such as 87, and
        // a key still held would not count as newly pressed.
        Step();
    }
    // The last row leaves the lock on, which would silence the checks that follow.
    SetGlobal(v_input_lock, false);
    // Rebinding left to A: the arrow still navigates but no longer steers.
    SetIndex(Global(v_bind_key), 0, 65);
    Key(true, 37);
    Step();
    EXPECT_TRUE(Flag(v_k_left_pressed));
    EXPECT_FALSE(Flag(v_k_left));
    Key(false, 37);
    Key(true, 65);
    Step();
    EXPECT_TRUE(Flag(v_k_left));
    Key(false, 65);
    Step();
    // F7 twice in two steps leaves the overlay's switch as it was.
    const bool before = Flag(v_touch_dbg);
    // The switch keeps its value between steps, so the expectation is relative to what was found.
    // Reading it after the release step also shows that one press flips it once and the release
    // does not flip it back.
    for (bool expected : {!before, before}) {
        Key(true, 118);
        Step();
        Key(false, 118);
        Step();
        EXPECT_EQ(Flag(v_touch_dbg), expected);
    }
}

TEST_F(Controls, TheScanReportsTheKeyThatWentDown)
{
    Step();
    EXPECT_EQ(double(Script(tws_Script_key_scan).val), -1);
    // One letter and one arrow: the scan answers with the plain key code.
    for (int key : {90, 37}) {
        Key(true, key);
        Step();
        EXPECT_EQ(double(Script(tws_Script_key_scan).val), key);
        Step();
        // Held, but it went down in an earlier step.
        EXPECT_EQ(double(Script(tws_Script_key_scan).val), -1);
        Key(false, key);
        Step();
    }
    EXPECT_EQ(double(Script(tws_Script_pad_scan).val), -1);
}

TEST_F(Controls, AVirtualPadMakesTheFlagsStepByStep)
{
    Script(tws_Script_input_defaults);
    Step();
    // This needs a machine with no gamepad connected.
    EXPECT_FALSE(Flag(v_pad_ok));
    EXPECT_EQ(double(Global(v_pad_slot).val), -1);
    {
        // The pad lives only for this block, so the step after the closing brace sees it
        // unplugged.
        VirtualPad pad;
        ASSERT_TRUE(pad.ok()) << SDL_GetError();
        Step();
        ASSERT_TRUE(Flag(v_pad_ok));
        EXPECT_EQ(double(Global(v_pad_slot).val), 0);
        EXPECT_EQ(AsText(Script(tws_Script_pad_device_name)), "TEST PAD 2");

        struct Case {
            // In SDL's numbering 0 is A, 11 is d-pad up and 13 is d-pad left; the game's own codes
            // for them start at 32769.
            int button;                           // SDL's, -1: none
            double stick;
            bool k_left, k_left_pressed, k_gas, k_up;
        };
        // Each row is one step: A down and held, the stick at -0.2 and -0.3, the d-pad.
        for (const Case& c : {Case{0, 0, false, false, true, false}, Case{0, 0, false, false, true, false},
                              Case{-1, -0.2, false, false, false, false}, Case{-1, -0.3, true, false, false, false},
                              Case{-1, -0.3, true, false, false, false}, Case{-1, -0.25, false, false, false, false},
                              Case{13, 0, true, true, false, false}, Case{13, 0, true, false, false, false},
                              Case{11, 0, false, false, false, true}, Case{11, 0, false, false, false, false}}) {
            // All fifteen buttons are written on each row, which releases the one the previous row
            // held; -1 matches none and releases them all.
            for (int b = 0; b < 15; ++b) pad.Button(b, b == c.button);
            pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, c.stick);
            Step();
            EXPECT_EQ(Flag(v_k_left), c.k_left) << c.button << " " << c.stick;
            EXPECT_EQ(Flag(v_k_left_pressed), c.k_left_pressed) << c.button << " " << c.stick;
            EXPECT_EQ(Flag(v_k_gas), c.k_gas) << c.button << " " << c.stick;
            EXPECT_EQ(Flag(v_k_up), c.k_up) << c.button << " " << c.stick;
        }
        // The lock silences the bound buttons but not the stick.
        SetGlobal(v_input_lock, true);
        pad.Button(0, true);
        pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -0.3);
        Step();
        EXPECT_FALSE(Flag(v_k_gas));
        EXPECT_TRUE(Flag(v_k_left));
        SetGlobal(v_input_lock, false);
        pad.Button(0, false);
        pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
        // A step with A up and the stick centred, so that the press of A below is a new one.
        Step();
        // Two buttons at once: the scan answers the lowest code.
        pad.Button(1, true);
        // A goes down after button 1 and is still the answer, so the order of the codes decides,
        // not the order of the presses.
        pad.Button(0, true);
        Step();
        EXPECT_EQ(double(Script(tws_Script_pad_scan).val), 32769);
    }
    Step();
    EXPECT_FALSE(Flag(v_pad_ok));
    EXPECT_EQ(double(Global(v_pad_slot).val), -1);
}

GameVar v_pads_dev_mode{"dev_mode"}, v_pads_dev_file{"dev_file"};

// The gamepad layer's four slots, as a test sets them: while one lives, the slot count,
// the connection test and the description answer from it.
class PadSlotsAnswer {
public:
    PadSlotsAnswer()
    {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            int id = -1;
            if (!Code_Function_Find(kNames[i], &id)) continue;
            const char* found = nullptr;
            int arguments = 0;
            Code_Function_GET_the_function(id, &found, &m_saved[i], &arguments);
        }
        // The indices follow the order of kNames, and m_saved uses the same order.
        Function_Replace(kNames[0], &Count);
        Function_Replace(kNames[1], &Connected);
        Function_Replace(kNames[2], &Description);
    }
    ~PadSlotsAnswer()
    {
        for (size_t i = 0; i < std::size(kNames); ++i)
            if (m_saved[i] != nullptr) Function_Replace(kNames[i], m_saved[i]);
    }
    // A copy would restore the routines when it died, while the first object was still in use.
    PadSlotsAnswer(const PadSlotsAnswer&) = delete;
    PadSlotsAnswer& operator=(const PadSlotsAnswer&) = delete;
    // Static because the replacements are plain functions without an object to ask. "02" means
    // pads in slots 0 and 2; it is set before each refresh.
    static inline std::string s_connected;        // the slots holding a pad, as digits

private:
    static constexpr const char* kNames[] = {"gamepad_get_device_count", "gamepad_is_connected",
                                             "gamepad_get_description"};
    static void Count(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, 4); }
    static void Connected(RValue& result, CInstance*, CInstance*, int, RValue* args)
    {
        // The slot number becomes its digit: slot 2 is looked up as '2', found in "02" and
        // answered with 1.
        SetReal(&result, s_connected.find(char('0' + int(args[0].val))) != std::string::npos ? 1 : 0);
    }
    static void Description(RValue& result, CInstance*, CInstance*, int, RValue* args)
    {
        static std::string text;
        text = "Pad " + std::to_string(int(args[0].val));
        QFCreateString(&result, text.c_str());
    }
    TRoutine m_saved[3] = {nullptr, nullptr, nullptr};
};

// The refresh keeps a pad that stays, takes the lowest connected slot when its own pad
// goes, and writes a line to the developer log only when the slot changes.
TEST_F(Controls, TheRefreshFollowsThePadFromSlotToSlot)
{
    // Declared first, so the real routines return when the test ends, however it ends.
    PadSlotsAnswer slots;
    SetGlobal(v_pads_dev_mode, true);
    SetGlobal(v_pads_dev_file, Str(""));
    SetGlobal(v_pad_slot, -1);
    Script(tws_Script_dev_log, "pads");
    // The file's name is read from dev_file only after the log call above.
    const std::string log = SaveArea() + "/" + AsText(Global(v_pads_dev_file));
    // The rows build on each other, since each refresh starts from the slot the last one left.
    // With "1" the pad moves from 0 to 1, and the following "01" stays on 1 although 0 is
    // connected again.
    const struct {
        const char* connected;
        double slot;                              // the answer, and pad_slot after the refresh
        const char* line;                         // the line written, or none
    } steps[] = {
        {"", -1, nullptr},
        {"", -1, nullptr},
        {"2", 2, "Gamepad gefunden: Platz 2 - Pad 2"},
        {"02", 2, nullptr},                        // a pad in a lower slot changes nothing
        {"0", 0, "Gamepad gefunden: Platz 0 - Pad 0"},
        {"1", 1, "Gamepad gefunden: Platz 1 - Pad 1"},
        {"01", 1, nullptr},
        {"1", 1, nullptr},
        {"01", 1, nullptr},
        {"0", 0, "Gamepad gefunden: Platz 0 - Pad 0"},
        {"", -1, "Gamepad weg (war Platz 0)"},
        {"", -1, nullptr},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string("connected \"") + s.connected + "\"");
        PadSlotsAnswer::s_connected = s.connected;
        // The log only grows, so what lies past this size afterwards is what this one refresh
        // wrote.
        const size_t before = ReadAll(log).size();
        EXPECT_EQ(double(Script(tws_Script_pad_refresh).val), s.slot);
        EXPECT_EQ(double(Global(v_pad_slot).val), s.slot);
        const std::string written = ReadAll(log).substr(before);
        if (s.line == nullptr) {
            EXPECT_EQ(written, "");
        } else {
            // One line: the stamp, two blanks and the text.
            const std::string tail = std::string("  ") + s.line + "\r\n";
            // Longer than the tail means there is a stamp in front, and the first line feed being
            // the last character means there is exactly one line.
            EXPECT_TRUE(written.size() > tail.size() && written.ends_with(tail) && written.find('\n') == written.size() - 1)
                << written;
        }
    }
    // Logging goes off again and the slot back to none, so later tests do not inherit a pad that
    // only this test had.
    SetGlobal(v_pads_dev_mode, false);
    SetGlobal(v_pads_dev_file, Str(""));
    SetGlobal(v_pad_slot, -1);
}

}  // namespace
