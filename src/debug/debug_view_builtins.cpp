// The debug overlay's control built-ins.
#include "debug/debug_view_builtins.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/qf_str_builder.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/with_obj_iterator.h"
#include "data/load_save.h"
#include "debug/debug_controls.h"
#include "debug/debug_gui.h"
#include "debug/debug_view.h"
#include "debug/graphics_perf.h"
#include "script/builtin_args.h"
#include "script/call_entry_points.h"
#include "script/code_error.h"
#include "script/registration_rows.h"
#include "script/variable_access.h"
#include "script/variable_main.h"

namespace {

// An argument passed as undefined counts as left out, so a script can skip one in the middle and
// still set a later one. The argc test comes first because args[i] may not exist past the end.
bool Given(int argc, RValue* args, int i) { return i < argc && args[i].Kind() != VALUE_UNDEFINED; }

// The kind is tested first, since a reference type has meaning just for a value that holds a
// reference.
bool IsDbgRef(const RValue& v) { return v.Kind() == VALUE_REF && uint32_t(RefType(v)) == kDbgRefType; }

// A reference argument as QFGetRef takes it: dbgref type, below the table's capacity.
int32_t RefArg(RValue* args, int i) { return QFGetRef(args, i, int32_t(kDbgRefType), g_capacityDbgRefs, nullptr, false, false); }

// One reference, or each element of an array of references.
std::vector<int32_t> RefList(RValue* args, int i)
{
    // Entries are not filtered here, so each result keeps the position of its array element.
    // Callers skip the negative ones themselves, and F_DebugSprite relies on the positions to pair
    // two lists. An empty array gives an empty list, and so no control.
    std::vector<int32_t> refs;
    if (args[i].Kind() == VALUE_ARRAY && args[i].pArray != nullptr) {
        // The array's storage stands in for the argument list, so RefArg can check element k just
        // as it checks a direct argument.
        for (int k = 0; k < args[i].pArray->length; ++k) refs.push_back(RefArg(args[i].pArray->m_Array, k));
    } else {
        refs.push_back(RefArg(args, i));
    }
    return refs;
}

// A null pointer means that no label was given, which differs from an empty string passed by the
// script.
const char* LabelArg(int argc, RValue* args, int i) { return Given(argc, args, i) ? QFGetString(args, i) : nullptr; }

void ControlResult(RValue& result, DBGControl* control)
{
    // When no control was made the result keeps whatever the caller put there, so a null pointer
    // is not handed to the script.
    if (control != nullptr) SetResultPointer(result, static_cast<void*>(control));
}

// Anything but a pointer value, a missing argument included, turns into nullptr, which the pointer
// built-ins below answer with false.
void* PointerArg(int argc, RValue* args)
{
    return argc >= 1 && args[0].Kind() == VALUE_PTR ? args[0].ptr : nullptr;
}

// A function value kept in a new global "@@DbgRef%d@@" and referenced through it. One
// counter numbers the globals of both button kinds: counted apart, a sprite button's
// global would take a plain button's name and replace the function it calls.
int32_t FunctionRef(const RValue& function)
{
    // The counter lives as long as the process, so the names run "@@DbgRef0@@", "@@DbgRef1@@" and
    // so on. Even an int of eleven characters gives 21 characters plus the terminator, which fits
    // the 32 bytes.
    static int counter = 0;
    char name[32];
    std::snprintf(name, sizeof name, "@@DbgRef%d@@", counter++);
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(g_pGlobal, name);
    // The local starts as undefined, so it holds no earlier value when the function is copied into
    // it. It is released after the global has been set, not before.
    RValue copy{};
    copy.kind = VALUE_UNDEFINED;
    COPY_RValue(&copy, &function);
    Variable_SetValue_Direct(g_pGlobal, slot, ARRAY_INDEX_NO_INDEX, &copy);
    FREE_RValue(&copy);
    return Debug_CreateRef(name, g_pGlobal, slot, kDbgNoIndex);
}

// The action argument of the buttons: a callable function, or a dbgref; -1 for none.
// Only what could name a function (a number, a method, a script reference) raises when
// it cannot be called; a plain struct or a string is no action and adds nothing quietly.
int32_t ActionRef(RValue* args, int i, const char* error)
{
    const RValue& a = args[i];
    // A dbgref already names its target, so its index is returned unchanged and no global is made
    // for it.
    if (IsDbgRef(a)) return RefIndex(a);
    const uint32_t kind = a.Kind();
    const bool number = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
    const bool method = kind == VALUE_OBJECT && a.pObj != nullptr && a.pObj->m_kind == OBJECT_KIND_SCRIPTREF;
    const bool scriptRef = kind == VALUE_REF && RefType(a) == REF_SCRIPT;
    if (number || method || scriptRef) {
        // A number that names no callable function ends here: the error is raised with the
        // caller's text, and the -1 tells the caller to add no button.
        if (!RValue_IsCallable(&a)) {
            QFError("%s", error);
            return -1;
        }
        return FunctionRef(a);
    }
    // References that are neither dbgref nor script reach this point, and QFGetRef judges them
    // against the dbgref type.
    if (a.Kind() == VALUE_REF) return RefArg(args, i);
    return -1;
}

}  // namespace

// ---------------------------------------------------------------- references

void F_DebugRef(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 1) return;
    // The value stays at -1 until one of the branches below creates a reference, and the script's
    // result is replaced just when it has become zero or more.
    int32_t made = -1;
    // Two forms share this built-in. With a dbgref first, the new reference hangs below that
    // parent, and the kind of argument 1 picks how: a string names a variable, another dbgref is
    // joined by its index, and other values are read as numbers. Otherwise argument 0 names the
    // struct or instance that owns the variable.
    if (IsDbgRef(args[0])) {
        const int32_t parent = RefIndex(args[0]);
        if (argc == 1) {
            made = Debug_CreateRef(parent, -1);
        } else if (args[1].Kind() == VALUE_STRING) {
            // No owner object is at hand when the parent is itself a reference, so the slot is
            // looked up by name alone.
            const int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, QFGetString(args, 1));
            made = Debug_CreateRef(parent, slot, argc >= 3 ? QFGetInt32(args, 2) : kDbgNoIndex);
        } else if (args[1].Kind() == VALUE_REF) {
            if (!IsDbgRef(args[1])) {
                QFError("argument 1 invalid handle, expecting dbgref got %s", RefName(RefType(args[1])));
                return;
            }
            made = Debug_CreateRef2(parent, RefIndex(args[1]));
        } else if (argc == 2) {
            made = Debug_CreateRef(parent, QFGetInt32(args, 1));
        } else {
            made = Debug_CreateRef(parent, QFGetInt32(args, 2));
        }
    } else {
        // Object and instance references name a target and go on to the iterator below, while
        // other reference types raise an error.
        if (args[0].Kind() == VALUE_REF && RefType(args[0]) != REF_OBJECT && RefType(args[0]) != REF_INSTANCE)
            QFError("argument 0 invalid handle, expecting dbgref got %s", RefName(RefType(args[0])));
        QFObjectBase* target = nullptr;
        if (args[0].Kind() == VALUE_OBJECT && args[0].pObj != nullptr) {
            target = args[0].pObj;
        } else {
            // The iterator is read once and not advanced, so an object with several instances is
            // represented by the first one it yields. Passing self and other lets it resolve ids
            // that depend on the calling scope.
            WithObjIterator it(QFGetInt32(args, 0), self, other);
            target = reinterpret_cast<QFObjectBase*>(*it);
        }
        if (argc < 2) return;
        int slot = -1;
        // Debug_CreateRef wants both the name and the slot, so each form of argument 1 supplies
        // one and derives the other: a string is looked up to find its slot, and a slot number is
        // turned back into its name.
        std::string name;
        if (args[1].Kind() == VALUE_STRING) {
            name = QFGetString(args, 1);
            slot = Code_Variable_FindAlloc_Slot_From_Name(target, name.c_str());
        } else {
            slot = QFGetInt32(args, 1);
            const char* found = Variable_GetName(slot);
            // A std::string must not be built from a null pointer, so a slot without a name gets
            // an empty one.
            name = found != nullptr ? found : "";
        }
        if (argc >= 3) {
            // A dbgref as the index is passed on as a reference, by its own call, while any other
            // value is read now as a fixed number.
            if (IsDbgRef(args[2])) made = Debug_CreateRefDBIndex(name.c_str(), target, slot, RefIndex(args[2]));
            else made = Debug_CreateRef(name.c_str(), target, slot, QFGetInt32(args, 2));
        } else if (target != nullptr) {
            made = Debug_CreateRef(name.c_str(), target, slot, kDbgNoIndex);
        } else {
            QFError("Unable to create a ref");
            return;
        }
    }
    if (made >= 0) {
        // The old result is released before it is overwritten, since the assignment replaces it
        // whole.
        FREE_RValue(&result);
        result = MakeRef(int32_t(kDbgRefType), made);
    }
}

// ---------------------------------------------------------------- views and sections

void F_DebugView(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The first two arguments are read through the padded copy, so they may be absent. The
    // position and size are tested against the real argc instead: name, true, undefined, 60 gives
    // x -1, y 60, width 500 and height 400.
    PaddedArgs<2> a(argc, args);
    RValue* v = a.get();
    const int32_t x = Given(argc, args, 2) ? QFGetInt32(args, 2) : -1;
    const int32_t y = Given(argc, args, 3) ? QFGetInt32(args, 3) : -1;
    const int32_t w = Given(argc, args, 4) ? QFGetInt32(args, 4) : 500;
    const int32_t h = Given(argc, args, 5) ? QFGetInt32(args, 5) : 400;
    SetResultPointer(result, static_cast<void*>(Debug_AddView(QFGetString(v, 0), QFGetBool(v, 1), x, y, w, h)));
}

// The name may be missing, thanks to the padding, and a section starts open unless the script
// passes a false second argument.
void F_DebugSection(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const bool open = Given(argc, args, 1) ? QFGetBool(args, 1) : true;
    SetResultPointer(result, static_cast<void*>(Debug_AddSection(QFGetString(a.get(), 0), open)));
}

// Each expansion is a full built-in that answers true or false. The null test short-circuits, so
// op is never called without a pointer and a wrong argument simply yields false.
#define TW_POINTER_BUILTIN(fn, op)                                                     \
    void fn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)            \
    {                                                                                  \
        void* p = PointerArg(argc, args);                                              \
        SetBoolResult(result, p != nullptr && op(p));                                  \
    }
TW_POINTER_BUILTIN(F_DebugViewDelete, Debug_DeleteView)
TW_POINTER_BUILTIN(F_DebugViewExists, Debug_ViewExists)
TW_POINTER_BUILTIN(F_DebugSetView, Debug_SetView)
TW_POINTER_BUILTIN(F_DebugSectionDelete, Debug_DeleteSection)
TW_POINTER_BUILTIN(F_DebugSectionExists, Debug_SectionExists)
TW_POINTER_BUILTIN(F_DebugSetSection, Debug_SetSection)
TW_POINTER_BUILTIN(F_DebugControlDelete, Debug_DeleteControl)
TW_POINTER_BUILTIN(F_DebugControlExists, Debug_ControlExists)
#undef TW_POINTER_BUILTIN

// ---------------------------------------------------------------- controls

void F_DebugSlider(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    const double lo = Given(argc, args, 1) ? QFGetReal(args, 1) : 2.2250738585072014e-308;
    const double hi = Given(argc, args, 2) ? QFGetReal(args, 2) : 1.7976931348623157e308;
    const char* label = LabelArg(argc, args, 3);
    const double step = Given(argc, args, 4) ? QFGetReal(args, 4) : -1.0;
    DBGControl* last = nullptr;
    // One slider is made for each usable reference, all with the same label and range. The
    // two-operand ?: keeps the earlier control when a call returns null, so the script receives
    // the last one that was really made. If none was, the result stays untouched.
    for (int32_t r : RefList(args, 0))
        if (r >= 0) last = Debug_AddSlider(label, r, lo, hi, step) ?: last;
    ControlResult(result, last);
}

// This follows the same path as F_DebugSlider, but the limits and the step are read as reals and
// then cut toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
void F_DebugSliderInt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    const int32_t lo = Given(argc, args, 1) ? int32_t(QFGetReal(args, 1)) : 0;
    const int32_t hi = Given(argc, args, 2) ? int32_t(QFGetReal(args, 2)) : 0;
    const char* label = LabelArg(argc, args, 3);
    const int32_t step = Given(argc, args, 4) ? int32_t(QFGetReal(args, 4)) : -1;
    DBGControl* last = nullptr;
    for (int32_t r : RefList(args, 0))
        if (r >= 0) last = Debug_AddSliderInt(label, r, lo, hi, step) ?: last;
    ControlResult(result, last);
}

// The choices come either from an array of values, with an optional array of labels beside it, or
// from one string that is passed on whole. The form decides which argument holds the control's own
// label.
void F_DebugDropDown(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) return;
    const bool valueArray = args[1].Kind() == VALUE_ARRAY && args[1].pArray != nullptr;
    const RefDynamicArrayOfRValue* labelArray = nullptr;
    const char* label = nullptr;
    if (argc >= 3) {
        // An array in argument 2 holds the choice labels and moves the control's label to argument
        // 3. Without it the label is argument 2 itself.
        if (args[2].Kind() == VALUE_ARRAY) {
            if (!valueArray) {
                QFError("dbg_drop_down :: when value array is not provided, label array is not supported.");
                return;
            }
            labelArray = args[2].pArray;
            label = LabelArg(argc, args, 3);
        } else {
            label = LabelArg(argc, args, 2);
        }
    }
    DBGControl* last = nullptr;
    if (valueArray) {
        const RefDynamicArrayOfRValue* values = args[1].pArray;
        std::vector<std::string> texts;
        for (int i = 0; i < values->length; ++i) {
            // Each value gets exactly one text, so the count passed below matches both arrays.
            // Without a label array the value's own text is used. Three values with the labels "A"
            // and "B" give "A", "B" and an empty text, and surplus labels are ignored.
            QFStrBuilder b;
            if (labelArray == nullptr) b << values->m_Array[i];
            else if (i < labelArray->length) b << labelArray->m_Array[i];
            texts.emplace_back(b.buffer());
        }
        // Pointers are taken after the list of texts is complete, because a growing vector moves
        // its strings and would leave earlier pointers dangling. They last until this block ends,
        // so Debug_AddDropDown must take what it needs during the call.
        std::vector<const char*> labels;
        for (const std::string& t : texts) labels.push_back(t.c_str());
        for (int32_t r : RefList(args, 0))
            if (r >= 0) last = Debug_AddDropDown(label, r, values->length, labels.data(), values->m_Array) ?: last;
    } else {
        const std::string choices = QFGetString(args, 1);
        for (int32_t r : RefList(args, 0))
            if (r >= 0) last = Debug_AddDropDown(label, r, choices.c_str()) ?: last;
    }
    ControlResult(result, last);
}

namespace {

// The function that makes the control is a template argument, so the watch, check box and colour
// built-ins share one body and differ just in the call inside the loop.
template <DBGControl* (*Add)(const char*, int32_t)>
void LabelledControls(RValue& result, int argc, RValue* args)
{
    if (argc < 1) return;
    const char* label = LabelArg(argc, args, 1);
    DBGControl* last = nullptr;
    for (int32_t r : RefList(args, 0))
        if (r >= 0) last = Add(label, r) ?: last;
    ControlResult(result, last);
}

}  // namespace

void F_DebugWatch(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LabelledControls<Debug_AddWatch>(result, argc, args);
}

void F_DebugCheckBox(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LabelledControls<Debug_AddCheckBox>(result, argc, args);
}

void F_DebugColour(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LabelledControls<Debug_AddColour>(result, argc, args);
}

// The type text is copied into a string of its own, with "s" when none is given, and then serves
// each reference in turn.
void F_DebugTextInput(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    const char* label = LabelArg(argc, args, 1);
    const std::string type = Given(argc, args, 2) ? QFGetString(args, 2) : "s";
    DBGControl* last = nullptr;
    for (int32_t r : RefList(args, 0))
        if (r >= 0) last = Debug_AddTextInput(label, r, type.c_str()) ?: last;
    ControlResult(result, last);
}

namespace {

// A reference, an array of references, or any other value as a fixed text.
template <class Add>
void TextControls(RValue& result, int argc, RValue* args, Add add)
{
    if (argc < 1) return;
    DBGControl* last = nullptr;
    // An array takes the reference path even when it is empty, and then adds nothing.
    const bool refs = IsDbgRef(args[0]) || (args[0].Kind() == VALUE_ARRAY && args[0].pArray != nullptr);
    if (refs) {
        for (int32_t r : RefList(args, 0))
            if (r >= 0) last = add(nullptr, r);
    } else {
        // The two parameters of add exclude each other: a fixed text travels with reference -1,
        // and a reference travels with a null text.
        const std::string text = QFGetString(args, 0);
        last = add(text.c_str(), -1);
    }
    ControlResult(result, last);
}

}  // namespace

void F_DebugText(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TextControls(result, argc, args, [](const char* t, int32_t r) { return Debug_AddText(t, r); });
}

// The alignment is read once and captured by reference, which holds because TextControls calls the
// lambda before it returns.
void F_DebugTextSeparator(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t alignment = Given(argc, args, 1) ? QFGetInt32(args, 1) : 0;
    TextControls(result, argc, args, [&](const char* t, int32_t r) { return Debug_AddTextSeparator(t, r, alignment); });
}

// Sprite and frame references are paired by position, up to the shorter list: three sprites with
// two frames give two controls. A pair with a negative member is skipped without shifting the
// pairs after it.
void F_DebugSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) return;
    const char* label = LabelArg(argc, args, 2);
    const int32_t w = Given(argc, args, 3) ? QFGetInt32(args, 3) : -1;
    const int32_t h = Given(argc, args, 4) ? QFGetInt32(args, 4) : -1;
    const std::vector<int32_t> sprites = RefList(args, 0), frames = RefList(args, 1);
    DBGControl* last = nullptr;
    for (size_t i = 0; i < sprites.size() && i < frames.size(); ++i)
        if (sprites[i] >= 0 && frames[i] >= 0) last = Debug_AddSprite(label, sprites[i], frames[i], w, h) ?: last;
    ControlResult(result, last);
}

void F_DebugAddButton(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) return;
    const std::string label = QFGetString(args, 0);
    const int32_t w = Given(argc, args, 2) ? QFGetInt32(args, 2) : 150;
    const int32_t h = Given(argc, args, 3) ? QFGetInt32(args, 3) : 25;
    if (argc >= 5) QFGetInt32(args, 4);
    // A function argument takes a new global on each call, so two buttons built from the same
    // function still have separate references.
    const int32_t ref = ActionRef(args, 1, "argument 1 needs to be function");
    if (ref >= 0) ControlResult(result, Debug_AddButton(label.c_str(), ref, w, h));
}

void F_DebugAddSpriteButton(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 3) return;
    // Optional numbers share this helper, which goes through Given, so an undefined in the middle
    // of the list falls back to its own default.
    auto intArg = [&](int i, int32_t fallback) { return Given(argc, args, i) ? QFGetInt32(args, i) : fallback; };
    const int32_t sprite = RefArg(args, 1), frame = RefArg(args, 2);
    const int32_t w = intArg(3, 0), h = intArg(4, 0), rx = intArg(5, 0), ry = intArg(6, 0), rw = intArg(7, 0),
                  rh = intArg(8, 0);
    // The colour makes a round trip through int32_t because the helper returns signed values. The
    // bits survive: 0xff000000 becomes -16777216 and is turned back into 0xff000000.
    const uint32_t background = uint32_t(intArg(9, int32_t(0xff000000u)));
    const uint32_t tint = uint32_t(intArg(10, int32_t(0xffffffffu)));
    const int32_t method = ActionRef(args, 0, "argument 0 needs to be function");
    // The action, the sprite and the frame are all required, and if one of them is unusable no
    // button is added and the result stays as it was.
    if (method < 0 || sprite < 0 || frame < 0) return;
    ControlResult(result, Debug_AddSpriteButton(nullptr, method, sprite, frame, w, h, rx, ry, rw, rh, background, tint));
}

void F_DebugSameLine(RValue& result, CInstance*, CInstance*, int, RValue*) { ControlResult(result, Debug_AddSameLine()); }

// ---------------------------------------------------------------- overlay state and fonts

void F_IsMouseOverDebugOverlay(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBoolResult(result, GraphicsPerf::IsMouseOverDebugOverlay());
}

void F_IsKeyboardUsedDebugOverlay(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBoolResult(result, GraphicsPerf::IsKeyboardDebugOverlay());
}

// The answer has three cases: -1 while the gamepad option is off, -3 when it is on but no index is
// set, and otherwise the index itself, so gamepad 0 gives 0.
void F_DebugGetGamepadInput(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    double answer = -1.0;
    if (GraphicsPerf::ms_debugGamepadEnable)
        answer = GraphicsPerf::ms_debugGamepadIndex == -1 ? -3.0 : double(GraphicsPerf::ms_debugGamepadIndex);
    SetResultReal(result, answer);
}

void F_DebugAddFont(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const std::string name = QFGetString(a.get(), 0);
    const int32_t size = Given(argc, args, 1) ? QFGetInt32(args, 1) : 8;
    const int32_t range = Given(argc, args, 2) ? QFGetInt32(args, 2) : -1;
    int length = 0;
    uint8_t* data = LoadSave::ReadSaveOrBundleFile(name.c_str(), &length);
    // A file that cannot be read adds no font and raises nothing here. Otherwise the buffer is
    // handed to Debug_AddFont and is not freed in this function.
    if (data == nullptr) return;
    Debug_AddFont(data, uint32_t(length), size, range);
}

// ---------------------------------------------------------------- registration

namespace {

// Both spellings, dbg_colour and dbg_color, lead to the same function. The functions that take
// optional arguments test argc themselves before they read them.
constexpr BuiltinRow kRows[] = {
    {"ref_create", F_DebugRef, -1},
    {"dbg_view", F_DebugView, -1},
    {"dbg_section", F_DebugSection, -1},
    {"dbg_view_delete", F_DebugViewDelete, 1},
    {"dbg_view_exists", F_DebugViewExists, 1},
    {"dbg_set_view", F_DebugSetView, 1},
    {"dbg_section_delete", F_DebugSectionDelete, 1},
    {"dbg_section_exists", F_DebugSectionExists, 1},
    {"dbg_set_section", F_DebugSetSection, 1},
    {"dbg_control_delete", F_DebugControlDelete, 1},
    {"dbg_control_exists", F_DebugControlExists, 1},
    {"dbg_slider", F_DebugSlider, -1},
    {"dbg_slider_int", F_DebugSliderInt, -1},
    {"dbg_drop_down", F_DebugDropDown, -1},
    {"dbg_watch", F_DebugWatch, -1},
    {"dbg_text", F_DebugText, 1},
    {"dbg_text_separator", F_DebugTextSeparator, -1},
    {"dbg_checkbox", F_DebugCheckBox, -1},
    {"dbg_colour", F_DebugColour, -1},
    {"dbg_color", F_DebugColour, -1},
    {"dbg_text_input", F_DebugTextInput, -1},
    {"dbg_sprite", F_DebugSprite, -1},
    {"dbg_button", F_DebugAddButton, -1},
    {"dbg_sprite_button", F_DebugAddSpriteButton, -1},
    {"dbg_same_line", F_DebugSameLine, 0},
    {"is_mouse_over_debug_overlay", F_IsMouseOverDebugOverlay, -1},
    {"is_keyboard_used_debug_overlay", F_IsKeyboardUsedDebugOverlay, -1},
    {"dbg_get_gamepad_input", F_DebugGetGamepadInput, 0},
    {"dbg_add_font_glyphs", F_DebugAddFont, -1},
};

}  // namespace

void InitDebugOverlayFunctions() { RegisterRows(kRows); }
