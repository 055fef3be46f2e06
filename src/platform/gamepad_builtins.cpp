// The gamepad built-ins: slot queries through the back end's code translation, the
// threshold and dead zone, vibration, options and the mapping calls over the mapping
// database of input/gamepad_mapping.h, which registering them builds.
#include <string>

#include "core/console.h"
#include "platform/input/gamepad.h"
#include "platform/input/gamepad_mapping.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/registration_rows.h"

namespace {

// Turns script calls into calls on a TWGamePad slot. Functions that take arguments pad them to the
// number they read, look the slot up, and fall back to a neutral answer such as 0, an empty string
// or a short message when the slot is empty or out of range. Button and axis queries first pass
// the script's code through the back end's translation for that slot. The mapping functions work
// either on one pad or on the shared database list, and kGamepadRows ties each script name to its
// function for InitGamepadFunctions.
TWGamePad* PadArg(RValue* args) { return TWGamePad::Slot(QFGetInt32(args, 0)); }

void SetString(RValue& result, const char* text) { QFCreateString(&result, text); }

// The name of an option: only a string argument names one.
const char* OptionName(RValue* args, int i) { return args[i].kind == VALUE_STRING ? QFGetString(args, i) : nullptr; }

// The answer is 1 whether or not a pad is connected or a slot exists.
void F_GamepadSupported(RValue& r, CInstance*, CInstance*, int, RValue*) { SetResultReal(r, 1); }

// Counts slots, not connected pads: empty and disconnected slots are included, so a script can
// loop over the indexes and ask about each.
void F_GamepadGetDeviceCount(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(r, TWGamePad::msGamePadCount);
}

void F_GamepadConnected(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const TWGamePad* pad = PadArg(a.get());
    SetResultReal(r, pad != nullptr && pad->Connected() ? 1 : 0);
}

// Only a missing pad gives the empty string; whether the pad is connected is not asked.
void F_GamepadGetDescription(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const TWGamePad* pad = PadArg(a.get());
    SetString(r, pad != nullptr ? pad->Description() : "");
}

void F_GamepadGetButtonThreshold(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const TWGamePad* pad = PadArg(a.get());
    SetResultReal(r, pad != nullptr ? pad->m_threshold : 0.0);
}

void F_GamepadSetButtonThreshold(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    // Set before the checks so that the error path returns 0 as well.
    SetResultReal(r, 0);
    TWGamePad* pad = PadArg(a.get());
    const float value = QFGetFloat(a.get(), 1);
    // The range is tested before the slot matters, so a value such as 1.5 is reported even for an
    // empty slot. Both ends, 0 and 1, are accepted.
    if (value < 0.0f || value > 1.0f) {
        QFError("Button threshold is outside the accepted range");
        return;
    }
    if (pad != nullptr) pad->m_threshold = value;
}

void F_GamepadGetAxisDeadzone(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const TWGamePad* pad = PadArg(a.get());
    SetResultReal(r, pad != nullptr ? pad->m_deadZone : 0.0);
}

void F_GamepadSetAxisDeadzone(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    SetResultReal(r, 0);
    TWGamePad* pad = PadArg(a.get());
    const float value = QFGetFloat(a.get(), 1);
    // A dead zone of exactly 1 is allowed; TWGamePad::AxisValue handles that value without its
    // division.
    if (value < 0.0f || value > 1.0f) {
        QFError("Axis dead zone is outside the accepted range");
        return;
    }
    if (pad != nullptr) pad->m_deadZone = value;
}

// The count to read is a template argument, so one body serves buttons, axes and hats. The named
// wrappers further down give the table plain functions to point at.
template <int (TWGamePad::*Count)() const>
void F_Count(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const TWGamePad* pad = PadArg(a.get());
    SetResultReal(r, pad != nullptr ? (pad->*Count)() : 0);
}

// The shared body of the three button checks. The slot number is kept because the code translation
// needs it as well as the pad lookup.
template <bool (TWGamePad::*Query)(int) const>
void F_ButtonQuery(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    // The default for the early return below; a found pad overwrites it with 1 or 0.
    SetResultReal(r, 0);
    const int slot = QFGetInt32(a.get(), 0);
    const TWGamePad* pad = TWGamePad::Slot(slot);
    if (pad == nullptr) return;
    SetResultReal(r, (pad->*Query)(TranslateGamepadButtonM(slot, QFGetInt32(a.get(), 1))) ? 1 : 0);
}

void F_GamepadButtonCount(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { F_Count<&TWGamePad::ButtonCount>(r, s, o, c, a); }
void F_GamepadAxisCount(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { F_Count<&TWGamePad::AxisCount>(r, s, o, c, a); }
void F_GamepadHatCount(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { F_Count<&TWGamePad::HatCount>(r, s, o, c, a); }
void F_GamepadButtonCheck(RValue& r, CInstance* s, CInstance* o, int c, RValue* a)
{
    F_ButtonQuery<&TWGamePad::ButtonDown>(r, s, o, c, a);
}
void F_GamepadButtonCheckPressed(RValue& r, CInstance* s, CInstance* o, int c, RValue* a)
{
    F_ButtonQuery<&TWGamePad::ButtonPressed>(r, s, o, c, a);
}
void F_GamepadButtonCheckReleased(RValue& r, CInstance* s, CInstance* o, int c, RValue* a)
{
    F_ButtonQuery<&TWGamePad::ButtonReleased>(r, s, o, c, a);
}

// Gives the analogue reading without comparing it to the threshold, so a half-pulled trigger can
// give 0.5 while the button check still says 0.
void F_GamepadButtonValue(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    SetResultReal(r, 0);
    const int slot = QFGetInt32(a.get(), 0);
    const TWGamePad* pad = TWGamePad::Slot(slot);
    if (pad != nullptr) SetResultReal(r, pad->ButtonValue(TranslateGamepadButtonM(slot, QFGetInt32(a.get(), 1))));
}

// The value has been through the dead zone: with a dead zone of 0.2, a raw 0.6 reaches the script
// as 0.5.
void F_GamepadAxisValue(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    SetResultReal(r, 0);
    const int slot = QFGetInt32(a.get(), 0);
    const TWGamePad* pad = TWGamePad::Slot(slot);
    if (pad != nullptr) SetResultReal(r, pad->AxisValue(TranslateGamepadAxisM(slot, QFGetInt32(a.get(), 1))));
}

void F_GamepadHatValue(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const TWGamePad* pad = PadArg(a.get());
    // The hat index is used as given, with no translation; HatValue answers 0 for an index out of
    // range.
    SetResultReal(r, pad != nullptr ? pad->HatValue(QFGetInt32(a.get(), 1)) : 0);
}

// Neither this function nor the one that adds a mapping writes a result; r stays as the caller
// prepared it.
void F_GamepadRemoveMapping(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    if (TWGamePad* pad = PadArg(a.get())) pad->RemoveMapping();
}

// Scripts reach this as gamepad_test_mapping. It acts on the one pad in the slot, while the
// hardware mapping functions below go to SGamepadMapping.
void F_GamepadAddMapping(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    if (TWGamePad* pad = PadArg(a.get())) pad->AddMapping(QFGetString(a.get(), 1));
}

void F_GamepadGetMapping(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const TWGamePad* pad = PadArg(a.get());
    // The string is held in a local so that the pointer from c_str stays valid until SetString has
    // used it.
    const std::string text = pad != nullptr ? pad->GetMappingString() : std::string();
    SetString(r, pad == nullptr ? "device index out of range" : text.empty() ? "no mapping" : text.c_str());
}

void F_GamepadGetGuid(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const TWGamePad* pad = PadArg(a.get());
    // Three outcomes: a message for a missing pad, "none" for a pad without an identifier, and the
    // identifier itself. The null test keeps a null pointer from reaching SetString.
    SetString(r, pad == nullptr ? "device index out of range" : pad->GetGuid() == nullptr ? "none" : pad->GetGuid());
}

void F_GamepadSetVibration(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    SetResultReal(r, 0);
    // SetMotorSpeeds clamps each speed to 0 to 1, so 1.5 is stored as 1 and needs no error here.
    // The result is 0 whether or not a pad was found.
    if (TWGamePad* pad = PadArg(a.get())) pad->SetMotorSpeeds(QFGetFloat(a.get(), 1), QFGetFloat(a.get(), 2));
}

// The call is accepted from scripts and has no effect.
void F_GamepadEnumerate(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_GamepadAddMappingFromString(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The list is ended by a null pointer, so a single mapping is passed as one string followed by
    // nullptr.
    const char* list[] = {QFGetString(a.get(), 0), nullptr};
    SGamepadMapping::CreateFromStringArray(list);
}

void F_GamepadAddMappingFromFile(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(r, SGamepadMapping::CreateFromFile(QFGetString(a.get(), 0)));
}

void F_GamepadGetDatabase(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    std::string text;
    // Walks the linked list from its head and puts a newline after each mapping, the last
    // included. An empty database gives an empty string.
    for (const SGamepadMapping* m = SGamepadMapping::s_pGPDatabaseEntries; m != nullptr; m = m->next)
        text += m->ToString() + '\n';
    SetString(r, text.c_str());
}

void F_GamepadSetColour(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    SetResultReal(r, 0);
    const int slot = QFGetInt32(a.get(), 0);
    const int colour = QFGetInt32(a.get(), 1);
    // Keeps the low 24 bits and sets bit 24, so whatever the script put in the top byte is
    // dropped: 0xFF123456 becomes 0x1123456, and a colour of 0 becomes 0x1000000.
    if (TWGamePad::Slot(slot) != nullptr) TWGamePad::SetColour(slot, (colour & 0xffffff) | (1 << 24));
}

void F_GamepadSetOption(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    SetBoolResult(r, false);
    TWGamePad* pad = PadArg(a.get());
    if (pad == nullptr) return;   // no slot there: false, and nothing to report
    const char* name = OptionName(a.get(), 1);
    if (pad->SetOption(name, a.get()[2])) {
        SetBoolResult(r, true);
        return;
    }
    // The name is null when the script's argument was not a string; the empty string stands in
    // because %s must not be given a null pointer.
    dbg_csol->Output("Failed to set option '%s' for gamepad %d.\n", name != nullptr ? name : "", QFGetInt32(a.get(), 0));
}

void F_GamepadGetOption(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    TWGamePad* pad = PadArg(a.get());
    if (pad == nullptr) return;   // no slot there: undefined, and nothing to report
    const char* name = OptionName(a.get(), 1);
    if (const GamepadOption* option = pad->GetOption(name)) {
        // The option's value is copied into the result with its own kind, so a script gets back a
        // number or a string as it was stored. When no option is found, r is left as it was.
        COPY_RValue(&r, &option->value);
        return;
    }
    dbg_csol->Output("Could not get option '%s' for gamepad %d.\n", name != nullptr ? name : "", QFGetInt32(a.get(), 0));
}

// Each row holds the script name, the function and the argument count, and the count must agree
// with the PaddedArgs size inside that function. Both spellings of the colour call share one
// function.
constexpr BuiltinRow kGamepadRows[] = {
    {"gamepad_is_supported", F_GamepadSupported, 0},
    {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", F_GamepadConnected, 1},
    {"gamepad_get_description", F_GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2},
    {"gamepad_button_count", F_GamepadButtonCount, 1},
    {"gamepad_button_check", F_GamepadButtonCheck, 2},
    {"gamepad_button_check_pressed", F_GamepadButtonCheckPressed, 2},
    {"gamepad_button_check_released", F_GamepadButtonCheckReleased, 2},
    {"gamepad_button_value", F_GamepadButtonValue, 2},
    {"gamepad_axis_count", F_GamepadAxisCount, 1},
    {"gamepad_axis_value", F_GamepadAxisValue, 2},
    {"gamepad_hat_value", F_GamepadHatValue, 2},
    {"gamepad_hat_count", F_GamepadHatCount, 1},
    {"gamepad_remove_mapping", F_GamepadRemoveMapping, 1},
    {"gamepad_test_mapping", F_GamepadAddMapping, 2},
    {"gamepad_get_mapping", F_GamepadGetMapping, 1},
    {"gamepad_get_guid", F_GamepadGetGuid, 1},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3},
    {"gamepad_enumerate", F_GamepadEnumerate, 0},
    {"gamepad_add_hardware_mapping_from_string", F_GamepadAddMappingFromString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_GamepadAddMappingFromFile, 1},
    {"gamepad_get_hardware_mappings", F_GamepadGetDatabase, 0},
    {"gamepad_set_color", F_GamepadSetColour, 2},
    {"gamepad_set_colour", F_GamepadSetColour, 2},
    {"gamepad_set_option", F_GamepadSetOption, 3},
    {"gamepad_get_option", F_GamepadGetOption, 2},
};

}  // namespace

// The two steps belong together at start-up, as the mapping functions registered by the first read
// and extend the database built by the second.
void InitGamepadFunctions()
{
    RegisterRows(kGamepadRows);
    BuildGamepadMappingDatabase();
}
