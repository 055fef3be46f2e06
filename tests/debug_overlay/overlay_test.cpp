// The debug overlay over a small room: the log console's commands, history and
// completion; script views, sections and controls edited through the pointer; a
// section's Copy read back by Python's json; the texture window's alpha against
// Pillow's; and a golden of the overlay's screen.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <json-c/json.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "audio/audio_load.h"
#include "audio/audio_main.h"
#include "audio/audio_sounds.h"
#include "audio/engine/qfal.h"
#include "core/code_variable.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/run_state.h"
#include "core/rvalue_convert.h"
#include "core/text_nursery.h"
#include "data/json_encode.h"
#include "debug/debug_console.h"
#include "debug/debug_controls.h"
#include "debug/debug_plot.h"
#include "debug/debug_view.h"
#include "debug/debug_view_builtins.h"
#include "debug/debug_windows.h"
#include "ui/flex/flex_layout.h"
#include "gamedata/game_data_writer.h"
#include "draw/sprite.h"
#include "gfx/graphics_frame.h"
#include "gfx/graphics_texture.h"
#include "gfx/image_writing.h"
#include "gfx/rom_disk.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "overlay_fixture.h"
#include "game/virtual_pad.h"
#include "platform/input/gamepad.h"
#include "platform/input/io_state.h"
#include "platform/os/backend.h"
#include "platform/view_input.h"
#include "runner/game_header.h"
#include "runner/option_main.h"
#include "script/script_exception.h"
#include "script/variable_access.h"
#include "script/variable_main.h"
#include "support/png_pixels.h"
#include "support/save_area.h"
#include "support/suite_paths.h"
#include "support/temp_folder.h"

namespace {

#include "../data/debug_overlay/alpha_texture.inc"

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

RValue Real(double d)
{
    RValue v{};
    v.kind = VALUE_REAL;
    v.val = d;
    return v;
}

RValue Str(const char* text)
{
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    QFSetString(&v, text);
    return v;
}

RValue Undefined()
{
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    return v;
}

// A built-in called by name on the global instance.
RValue Call(const char* name, std::vector<RValue> args)
{
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    const char* n = nullptr;
    TRoutine routine = nullptr;
    int count = 0;
    Code_Function_GET_the_function(id, &n, &routine, &count);
    RValue result = Undefined();
    CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
    try {
        routine(result, global, global, int(args.size()), args.data());
    } catch (...) {
        for (RValue& a : args) FREE_RValue(&a);
        throw;
    }
    for (RValue& a : args) FREE_RValue(&a);
    return result;
}

double GlobalReal(const char* name)
{
    RValue v = Undefined();
    Variable_GetValue_Direct(g_pGlobal, Code_Variable_FindAlloc_Slot_From_Name(g_pGlobal, name), ARRAY_INDEX_NO_INDEX,
                             &v, false, false);
    const double d = v.asReal();
    FREE_RValue(&v);
    return d;
}

void SetGlobal(const char* name, RValue value)
{
    Variable_SetValue_Direct(g_pGlobal, Code_Variable_FindAlloc_Slot_From_Name(g_pGlobal, name), ARRAY_INDEX_NO_INDEX,
                             &value);
    FREE_RValue(&value);
}

// A dbgref to a member of the global struct.
RValue GlobalRef(const char* name)
{
    RValue global{};
    global.kind = VALUE_OBJECT;
    global.pObj = g_pGlobal;
    return Call("ref_create", {global, Str(name)});
}

// The small room under the overlay: a floor, a road and a car, in window pixels.
void DrawRoom()
{
    GraphicsPerf::BeginDebugDraw();
    auto rect = [](float x0, float y0, float x1, float y1, uint32_t colour) {
        Graphics::DrawQuad(g_SolidWhiteTexturePtr, x0, y0, x1, y1, 0, 0, 1, 1, colour);
    };
    rect(0, 0, 320, 224, 0xff6a8f3a);    // grass
    rect(120, 0, 200, 224, 0xff505050);  // road
    rect(158, 0, 162, 224, 0xffffffff);  // centre line
    rect(140, 150, 156, 180, 0xff2020e0);  // the car
    Graphics::Flush();
    GraphicsPerf::EndDebugDraw();
}

// The text a window puts on screen in the open GUI frame, line by line as the GUI's
// log captures it (check boxes as "[x]" or "[ ]").
std::vector<std::string> WindowLines(TWDebugWindowBase* window)
{
    // The log goes to the clipboard hook, which takes it here for the one call.
    static std::string text;
    ImGuiIO& io = ImGui::GetIO();
    const auto hook = io.SetClipboardTextFn;
    io.SetClipboardTextFn = [](void*, const char* logged) { text = logged; };
    text.clear();
    ImGui::LogToClipboard();
    window->Render();
    ImGui::LogFinish();
    io.SetClipboardTextFn = hook;
    std::vector<std::string> lines;
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// A chunk's body and length in a game data file, null when the file has none.
const uint8_t* ChunkOf(const std::vector<uint8_t>& file, const char* tag, uint32_t* length)
{
    for (size_t at = 8; at + 8 <= file.size();) {
        uint32_t n = 0;
        std::memcpy(&n, &file[at + 4], 4);
        if (std::memcmp(&file[at], tag, 4) == 0) {
            *length = n;
            return &file[at + 8];
        }
        at += 8 + n;
    }
    return nullptr;
}

// With TW_DUMP_SCREEN set, the pixels as a PNG of that name, for a look at the screen.
void DumpScreen(const std::vector<uint8_t>& pixels, int w, int h)
{
    const char* dump = std::getenv("TW_DUMP_SCREEN");
    if (dump == nullptr) return;
    FILE* out = std::fopen(dump, "wb");
    if (out == nullptr) return;
    EncodePNG32(pixels.data(), w, h,
                [](void* f, const uint8_t* b, size_t n) { return std::fwrite(b, 1, n, static_cast<FILE*>(f)) == n; },
                out, false);
    std::fclose(out);
}

}  // namespace

// ---------------------------------------------------------------- log console

TEST_F(OverlayFrame, ConsoleCommandsPrintWhatTheBuiltinsRead)
{
    Call("show_debug_log", {Real(1)});
    Frame();                                      // the GUI and its output hook exist from here
    SetGlobal("lap_time", Real(12.5));
    RValue speed = Real(45);
    Variable_SetBuiltIn_Direct(g_pGlobal, Variable_BuiltIn_Find("room_speed"), ARRAY_INDEX_NO_INDEX, &speed);
    RValue read = Undefined();
    Variable_GetBuiltIn_Direct(g_pGlobal, Variable_BuiltIn_Find("room_speed"), 0, &read);
    ASSERT_EQ(read.asReal(), 45.0);

    struct Case {
        const char* line;
        const char* printed;                      // what follows the echo in the log
    };
    const Case cases[] = {
        {"room_speed", "45\n"},
        {"nonsense_word", "ERROR : unknown command \"nonsense_word\"\n"},
        {"show_debug_message \"hello there\"", "hello there\nundefined\n"},
        {"abs -3.5", "3.50\n"},
        {"string_length \"four\"", "4\n"},
    };
    auto* log = static_cast<TWLogWindow*>(g_pLog);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DebugConsole_ClearLog();
        log->SubmitLine(c.line);
        EXPECT_EQ(DebugConsole_LogText(), std::string(">") + c.line + "\n" + c.printed);
    }
    // A line of blanks runs nothing and is not kept.
    DebugConsole_ClearLog();
    log->SubmitLine("   ");
    EXPECT_EQ(DebugConsole_LogText(), "");

    // Up from an empty line brings back the newest, then older ones, wrapping round.
    log->m_pHistoryPos = nullptr;
    const char* const walk[] = {"string_length \"four\"", "abs -3.5", "show_debug_message \"hello there\"",
                                "nonsense_word", "room_speed", "string_length \"four\""};
    for (const char* expected : walk) EXPECT_STREQ(log->HistoryStep(true), expected);
    EXPECT_STREQ(log->HistoryStep(false), "room_speed");
}

// A command whose built-in raises prints the error's message (and its empty stack: no
// script called it); the console takes the next command as usual.
TEST_F(OverlayFrame, ConsoleReportsARaisedErrorAndGoesOn)
{
    Call("show_debug_log", {Real(1)});
    Frame();
    auto* log = static_cast<TWLogWindow*>(g_pLog);
    DebugConsole_ClearLog();
    log->SubmitLine("ds_list_size 4242");
    EXPECT_EQ(DebugConsole_LogText(),
              ">ds_list_size 4242\nERROR : ds_list_size argument 1 invalid reference to (ds_list) - requested 4242 max is 0\n\n");
    DebugConsole_ClearLog();
    log->SubmitLine("abs -3.5");
    EXPECT_EQ(DebugConsole_LogText(), ">abs -3.5\n3.50\n");
}

TEST_F(OverlayFrame, ConsoleArgumentsBecomeValues)
{
    char line[] = "draw_text  12 \"a b\"   true";
    int count = 0;
    char** args = nullptr;
    TWLogWindow::CreateArgumentArray(line, int(sizeof line), &count, &args);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(args[0], "draw_text");
    EXPECT_STREQ(args[1], "12");
    EXPECT_STREQ(args[2], "\"a b\"");
    EXPECT_STREQ(args[3], "true");
    MemoryManager::Free(args);

    struct Case {
        const char* text;
        uint32_t kind;
        double number;
        const char* string;
    };
    const Case cases[] = {
        {"3.5", VALUE_REAL, 3.5, nullptr},  {"true", VALUE_BOOL, 1, nullptr},   {"false", VALUE_BOOL, 0, nullptr},
        {"0b101", VALUE_REAL, 5, nullptr},  {"0x1f", VALUE_REAL, 31, nullptr}, // the runtime's own number forms
        {"\"quoted text\"", VALUE_STRING, 0, "quoted text"}, {"plain", VALUE_STRING, 0, "plain"},
        {"global", VALUE_OBJECT, 0, nullptr}, {nullptr, VALUE_UNDEFINED, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(none)");
        RValue v = Undefined();
        TWLogWindow::ConvertToRValue(v, c.text);
        EXPECT_EQ(v.Kind(), c.kind);
        if (c.kind == VALUE_REAL || c.kind == VALUE_BOOL) {
            EXPECT_EQ(v.val, c.number);
        } else if (c.kind == VALUE_STRING) {
            EXPECT_STREQ(RValueText(v), c.string);
        } else if (c.kind == VALUE_OBJECT) {
            EXPECT_EQ(v.pObj, g_pGlobal);
        }
        FREE_RValue(&v);
    }
}

TEST_F(OverlayFrame, CompletionListsPrefixesFirstShorterFirst)
{
    std::vector<const char*> candidates;
    TWLogWindow::PopulateCandidates(candidates, "string_le");
    ASSERT_GE(candidates.size(), 1u);
    EXPECT_STREQ(candidates[0], "string_length");
    TWLogWindow::PopulateCandidates(candidates, "in");
    ASSERT_GE(candidates.size(), 3u);
    size_t firstContaining = candidates.size();
    for (size_t i = 0; i < candidates.size(); ++i) {
        const bool prefixed = std::strncmp(candidates[i], "in", 2) == 0;
        if (!prefixed && firstContaining == candidates.size()) firstContaining = i;
        if (prefixed) {
            EXPECT_LT(i, firstContaining) << candidates[i] << " after a name that only contains the pattern";
        }
        if (i > 0 && prefixed == (std::strncmp(candidates[i - 1], "in", 2) == 0)) {
            EXPECT_LE(std::strlen(candidates[i - 1]), std::strlen(candidates[i]));
        }
    }
}

TEST_F(OverlayFrame, LogKeepsWholeLinesPastItsLimit)
{
    Frame();
    DebugConsole_ClearLog();
    std::string line(99, 'x');
    line += '\n';
    for (int i = 0; i < 150; ++i) ImGui_OutputFunc(line.c_str());
    const std::string log = DebugConsole_LogText();
    EXPECT_LE(log.size(), size_t(g_ImGuiTextBuffLimit));
    EXPECT_EQ(log.size() % 100, 0u);              // whole lines only
    EXPECT_EQ(log.front(), 'x');
}

// ---------------------------------------------------------------- views, sections, controls

TEST_F(OverlayFrame, ControlsBeforeAnyViewGoToDefault)
{
    SetGlobal("hp", Real(3));
    RValue ref = GlobalRef("hp");
    ASSERT_EQ(ref.Kind(), VALUE_REF);
    RValue slider = Call("dbg_slider", {ref, Real(0), Real(10)});
    ASSERT_EQ(slider.Kind(), VALUE_PTR);
    ASSERT_NE(g_pDebugView->m_pCurrent, nullptr);
    EXPECT_STREQ(g_pDebugView->m_pCurrent->m_pName, "Default");
    EXPECT_EQ(g_pDebugView->m_pCurrent->m_width, 500);
    EXPECT_STREQ(g_pDebugView->m_pCurrent->m_pCurrent->m_pName, "Default");
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags & 0x40000100u, 0x40000100u);
    EXPECT_TRUE(Call("dbg_control_exists", {slider}).asBool());
    EXPECT_TRUE(Call("dbg_control_delete", {slider}).asBool());
    EXPECT_FALSE(Call("dbg_control_exists", {slider}).asBool());
    EXPECT_TRUE(Debug_DeleteView(g_pDebugView->m_pCurrent));
}

TEST_F(OverlayFrame, DeletingTheCurrentSectionMakesTheNextCurrent)
{
    RValue view = Call("dbg_view", {Str("Tree"), Real(1)});
    RValue a = Call("dbg_section", {Str("A")});
    RValue b = Call("dbg_section", {Str("B")});
    RValue c = Call("dbg_section", {Str("C")});
    EXPECT_TRUE(Call("dbg_set_section", {b}).asBool());
    EXPECT_TRUE(Call("dbg_section_delete", {b}).asBool());
    EXPECT_EQ(g_pDebugView->m_pCurrent->m_pCurrent, c.ptr);
    EXPECT_TRUE(Call("dbg_section_delete", {c}).asBool());
    EXPECT_EQ(g_pDebugView->m_pCurrent->m_pCurrent, a.ptr);
    EXPECT_FALSE(Call("dbg_section_exists", {c}).asBool());
    EXPECT_FALSE(Call("dbg_set_section", {Real(3)}).asBool());
    EXPECT_TRUE(Call("dbg_view_delete", {view}).asBool());
    EXPECT_FALSE(Call("dbg_view_exists", {view}).asBool());
}

// Deleting the current view makes the next current, or the one before when it was last.
TEST_F(OverlayFrame, DeletingTheCurrentViewMakesTheNextCurrent)
{
    RValue a = Call("dbg_view", {Str("A"), Real(1)});
    RValue b = Call("dbg_view", {Str("B"), Real(1)});
    RValue c = Call("dbg_view", {Str("C"), Real(1)});
    EXPECT_EQ(g_pDebugView->m_pCurrent, c.ptr);
    EXPECT_TRUE(Call("dbg_set_view", {b}).asBool());
    EXPECT_TRUE(Call("dbg_view_delete", {b}).asBool());
    EXPECT_EQ(g_pDebugView->m_pCurrent, c.ptr) << "the next";
    EXPECT_TRUE(Call("dbg_view_delete", {c}).asBool());
    EXPECT_EQ(g_pDebugView->m_pCurrent, a.ptr) << "the last: the one before";
    EXPECT_TRUE(Call("dbg_view_delete", {a}).asBool());
    EXPECT_EQ(g_pDebugView->m_pCurrent, nullptr);
    EXPECT_FALSE(Call("dbg_view_exists", {b}).asBool());
}

TEST_F(OverlayFrame, ReferencesReachElementsAndMembers)
{
    RValue list = Undefined();
    MakeArrayValue(&list, g_pGlobal);
    for (int i = 0; i < 4; ++i) {
        RValue e = Real(10 * i);
        SET_RValue_Array(&list, &e, nullptr, i);
    }
    SetGlobal("list", list);
    RValue r = GlobalRef("list");
    RValue element = Call("ref_create", {r, Real(2)});
    RValue alsoElement = Call("ref_create", {r, Real(5), Real(2)});
    for (const RValue& ref : {element, alsoElement}) {
        DBGRef* d = Debug_GetRef(RefIndex(ref));
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->m_pName, "list@2");
        RValue v = Undefined();
        ASSERT_TRUE(d->Get(&v));
        EXPECT_EQ(v.asReal(), 20.0);
        FREE_RValue(&v);
    }
    Debug_GetRef(RefIndex(element))->Set(Real(7));
    RValue v = Undefined();
    Debug_GetRef(RefIndex(alsoElement))->Get(&v);
    EXPECT_EQ(v.asReal(), 7.0);
    FREE_RValue(&v);
    // Without an element, or with a negative one, the reference is the array as a whole.
    RValue whole = Call("ref_create", {r});
    RValue alsoWhole = Call("ref_create", {r, Real(5), Real(-1)});
    for (const RValue& ref : {whole, alsoWhole}) {
        DBGRef* d = Debug_GetRef(RefIndex(ref));
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->m_pName, "list");
        RValue all = Undefined();
        ASSERT_TRUE(d->Get(&all));
        ASSERT_EQ(all.Kind(), VALUE_ARRAY);
        EXPECT_EQ(all.pArray, list.pArray);
        FREE_RValue(&all);
    }
    RValue held = Undefined();
    ASSERT_TRUE(Debug_GetRef(RefIndex(whole))->Get(&held));
    ASSERT_TRUE(Debug_GetRef(RefIndex(whole))->Set(Real(3)));
    RValue now = Undefined();
    ASSERT_TRUE(Debug_GetRef(RefIndex(r))->Get(&now));
    EXPECT_EQ(now.Kind(), VALUE_REAL);
    EXPECT_EQ(now.asReal(), 3.0);
    FREE_RValue(&held);
    DoFullGC();                                   // the array dropped is the collector's
}

// A reference holds its struct weakly: once the struct is collected the reference reads
// and writes nothing, where it would reach the freed struct.
TEST_F(OverlayFrame, AReferenceToACollectedStructFailsToReadAndWrite)
{
    RValue holder = Undefined();
    ASSERT_TRUE(JsonParse(&holder, R"({"hp":3})"));
    const RValue ref = Call("ref_create", {holder, Str("hp")});
    DBGRef* d = Debug_GetRef(RefIndex(ref));
    ASSERT_NE(d, nullptr);
    RValue v = Undefined();
    ASSERT_TRUE(d->Get(&v));
    EXPECT_EQ(v.asReal(), 3.0);
    FREE_RValue(&v);
    FREE_RValue(&holder);
    DoFullGC();
    EXPECT_FALSE(d->Get(&v));
    EXPECT_FALSE(d->Set(Real(4)));
}

// An element picked by another reference is the script's element read, with its result.
TEST_F(OverlayFrame, ReferenceIndexedByReferenceReadsLikeAScript)
{
    RValue list = Undefined();
    MakeArrayValue(&list, g_pGlobal);
    for (int i = 0; i < 3; ++i) {
        RValue e = Real(10 * i + 1);
        SET_RValue_Array(&list, &e, nullptr, i);
    }
    SetGlobal("list", list);
    SetGlobal("at", Real(0));
    RValue r = GlobalRef("list");
    RValue element = Call("ref_create", {r, GlobalRef("at")});
    DBGRef* d = Debug_GetRef(RefIndex(element));
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->m_pName, "list@at");
    struct Case {
        double at;
        bool reads;
        double value;   // -1: the array itself
    };
    const Case cases[] = {{1, true, 11}, {2.9, true, 21}, {3, false, 0}, {-1, false, 0},
                          {-2147483648.0, true, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        SetGlobal("at", Real(c.at));
        RValue v = Undefined();
        ASSERT_EQ(d->Get(&v), c.reads);
        if (c.reads && c.value < 0) {
            ASSERT_EQ(v.Kind(), VALUE_ARRAY);
            EXPECT_EQ(v.pArray, list.pArray);
        } else if (c.reads) {
            EXPECT_EQ(v.asReal(), c.value);
        }
        FREE_RValue(&v);
    }
}

TEST_F(OverlayFrame, StepSliderArithmetic)
{
    // Minimum 0, maximum 10, step 2: the value 5 sits at position 2; position 3 is 6.
    struct Case {
        double lo, hi, step, value;
        int position, positions;
    };
    const Case cases[] = {{0, 10, 2, 5, 2, 5}, {1, 2, 0.25, 1.6, 2, 4}, {-5, 5, 1, -5, 0, 10}};
    for (const Case& c : cases) {
        EXPECT_EQ(int((c.value - c.lo) / c.step), c.position);
        EXPECT_EQ(int((c.hi - c.lo) / c.step), c.positions);
    }
    std::vector<std::string> labels;
    std::vector<int64_t> values;
    DBGDropDown::ParseElements("Off,Low:5,High", &labels, &values);
    EXPECT_EQ(labels, (std::vector<std::string>{"Off", "Low", "High"}));
    EXPECT_EQ(values, (std::vector<int64_t>{0, 5, 6}));
    const float rgb[3] = {1.0f, 0.0f, 0.5f};
    EXPECT_EQ(DBGColour::Packed(rgb, 0x80FF0000u), int64_t(0x807F00FF));
}

// A drop-down shows the entry whose number the value holds, and the first when none does.
TEST_F(OverlayFrame, ADropDownShowsTheEntryOfItsValueOrTheFirst)
{
    SetGlobal("quality", Real(11));
    DBGDropDown choice("q", Debug_GetRef(RefIndex(GlobalRef("quality"))), "Low,Mid:10,High");
    EXPECT_EQ(choice.Selected(), 2);
    SetGlobal("quality", Real(3));
    EXPECT_EQ(choice.Selected(), 0);
    SetGlobal("quality", Real(10));
    EXPECT_EQ(choice.Selected(), 1);
}

// A text input reads numbers the way the runtime converts text, and stays disabled while
// its reference cannot be read.
TEST_F(OverlayFrame, TextInputConvertsLikeTheRuntimeAndDisablesWhenUnreadable)
{
    struct Case {
        const char* type;
        const char* text;
        int kind;
        double value;
    };
    const Case cases[] = {{"i", "0x1F", VALUE_INT64, 31}, {"i", "1_000", VALUE_INT64, 1000},
                          {"d", "42", VALUE_INT64, 42},    {"r", "0b101", VALUE_REAL, 5},
                          {"f", "2.5", VALUE_REAL, 2.5},   {"s", "0x1F", VALUE_STRING, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        DBGTextInput input("t", nullptr, c.type);
        RValue v = Undefined();
        input.ValueOfText(c.text, &v);
        ASSERT_EQ(int(v.Kind()), c.kind);
        if (c.kind == VALUE_INT64) {
            EXPECT_EQ(v.v64, int64_t(c.value));
        } else if (c.kind == VALUE_REAL) {
            EXPECT_EQ(v.val, c.value);
        }
        FREE_RValue(&v);
    }

    SetGlobal("hp", Real(3));
    RValue hp = GlobalRef("hp");
    RValue element = Call("ref_create", {hp, Real(2)});   // an element of a number: unreadable
    struct Probe {
        RValue ref;
        bool disabled;
    };
    for (const Probe& p : {Probe{hp, false}, Probe{element, true}}) {
        DBGTextInput input(nullptr, Debug_GetRef(RefIndex(p.ref)), "i");
        bool disabled = !p.disabled;
        GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen;
        Frame([&] {
            ImGui::Begin("probe");
            ImGui::Columns(2, nullptr, true);
            input.Render();
            disabled = (GImGui->LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0;
            ImGui::Columns(1);
            ImGui::End();
        });
        EXPECT_EQ(disabled, p.disabled) << input.m_pLabel;
    }
}

// The text field holds up to 1,023 bytes: typing into one holding 1,022 adds one more,
// and nothing past that.
TEST_F(OverlayFrame, TextInputHoldsUpTo1023Bytes)
{
    SetGlobal("note", Str(std::string(1022, 'a').c_str()));
    DBGTextInput input("note", Debug_GetRef(RefIndex(GlobalRef("note"))), "s");
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen;
    ImRect field;
    auto frame = [&] {
        Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 100));
            ImGui::Begin("typing");
            ImGui::Columns(2, nullptr, true);
            input.Render();
            field = GImGui->LastItemData.Rect;
            ImGui::Columns(1);
            ImGui::End();
        });
    };
    Pointer(0, 0, false);
    frame();
    frame();
    const int x = int((field.Min.x + field.Max.x) / 2), y = int((field.Min.y + field.Max.y) / 2);
    Pointer(x, y, false);
    frame();
    Pointer(x, y, true);                          // a click takes the keyboard
    frame();
    Pointer(x, y, false);
    frame();
    ImGuiInputTextState* state = ImGui::GetInputTextState(GImGui->ActiveId);
    ASSERT_NE(state, nullptr) << "the field has the keyboard";
    EXPECT_EQ(state->CurLenA, 1022);
    state->Stb.cursor = state->CurLenW;           // type after the text
    state->ClearSelection();
    auto text = [] {
        RValue v = Undefined();
        Variable_GetValue_Direct(g_pGlobal, Code_Variable_FindAlloc_Slot_From_Name(g_pGlobal, "note"),
                                 ARRAY_INDEX_NO_INDEX, &v, false, false);
        std::string out = v.Kind() == VALUE_STRING ? std::string(QFGetString(&v, 0)) : std::string();
        FREE_RValue(&v);
        return out;
    };
    for (const char* typed : {"b", "c"}) {
        ImGui::GetIO().AddInputCharactersUTF8(typed);
        frame();
    }
    EXPECT_EQ(text(), std::string(1022, 'a') + "b");
}

// The sprite image and sprite button draw their frame only with both references read:
// an unreadable frame leaves a disabled block with nothing in it. The button's region
// moves the cursor only while it lies inside the frame, but its uv is the region as
// given.
TEST_F(OverlayFrame, SpriteControlsDrawTheFrameTheReferencesName)
{
    std::vector<uint32_t> pixels(8 * 4, 0xff3060c0u);   // two opaque 4 x 4 frames
    const int32_t sprite = Sprite_Add_BIN(pixels.data(), 8, 4, 2, false, false, 0, 0);
    ASSERT_GE(sprite, 0);
    const QFTPageEntry& t = *Sprite_Data(sprite)->i_tpe[1];
    ASSERT_EQ(t.cropWidth, 4);
    const RTexture* texture = GR_Texture_Get(t.tp);
    ASSERT_NE(texture, nullptr);
    std::set<ImTextureID> frames;                 // each frame's page, which may be its own
    for (const QFTPageEntry* e : Sprite_Data(sprite)->i_tpe) frames.insert(GR_Texture_Get(e->tp)->pTexture);
    SetGlobal("spr", Real(sprite));
    SetGlobal("frm", Real(1));
    int abs = -1;
    ASSERT_TRUE(Code_Function_Find("abs", &abs));
    SetGlobal("press", Call("method", {Undefined(), Real(abs)}));
    RValue frame = GlobalRef("frm");
    RValue unreadable = Call("ref_create", {frame, Real(2)});   // an element of a number
    DBGRef* spr = Debug_GetRef(RefIndex(GlobalRef("spr")));
    DBGRef* press = Debug_GetRef(RefIndex(GlobalRef("press")));
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen;
    Frame([] {
        ImGui::SetNextWindowSize(ImVec2(200, 100));
        ImGui::Begin("probe");                    // a window's first frame lays nothing out
        ImGui::Columns(2, nullptr, true);
        ImGui::Columns(1);
        ImGui::End();
    });

    struct Case {
        const char* name;
        bool button;
        bool frameReads;
        int rx;
        bool drawn;
        float u0, u1;                             // in texels from the page's left
    };
    const Case cases[] = {
        {"sprite", false, true, 0, true, 0, 4},
        {"sprite, frame unreadable", false, false, 0, false, 0, 0},
        {"button, region inside", true, true, 1, true, 1, 4},
        {"button, region past the frame", true, true, 6, true, 6, 4},
        {"button, frame unreadable", true, false, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DBGRef* frm = Debug_GetRef(RefIndex(c.frameReads ? frame : unreadable));
        std::unique_ptr<DBGSprite> control;
        if (c.button) control = std::make_unique<DBGSpriteButton>(press, spr, frm, 0, 0, c.rx, 0, 0, 0, 0xff000000u, 0xffffffffu);
        else control = std::make_unique<DBGSprite>("s", spr, frm, 0, 0);
        bool drawn = false;
        float u0 = 1e9f, u1 = -1e9f;
        GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen;
        Frame([&] {
            ImGui::Begin("probe");
            ImGui::Columns(2, nullptr, true);
            control->Render();
            ImGui::Columns(1);                    // each column draws apart until here
            const ImDrawList* list = ImGui::GetWindowDrawList();
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                if (cmd.ElemCount > 0 && frames.count(cmd.TextureId) != 0) drawn = true;
                if (cmd.TextureId != static_cast<ImTextureID>(texture->pTexture)) continue;
                for (unsigned k = 0; k < cmd.ElemCount; ++k) {
                    const float u = list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + k)])].uv.x;
                    u0 = std::min(u0, u);
                    u1 = std::max(u1, u);
                }
            }
            ImGui::End();
        });
        EXPECT_EQ(drawn, c.drawn);
        if (c.drawn) {
            // The image's uv corners, which the button draws possibly flipped.
            const float a = (float(t.x) + c.u0) * texture->texelW, b = (float(t.x) + c.u1) * texture->texelW;
            EXPECT_FLOAT_EQ(u0, std::min(a, b));
            EXPECT_FLOAT_EQ(u1, std::max(a, b));
        }
    }
    Sprite_Delete(sprite);
}

TEST_F(OverlayFrame, ClickingASliderMovesTheVariable)
{
    SetGlobal("speed", Real(0));
    RValue view = Call("dbg_view", {Str("Tuning"), Real(1), Real(10), Real(30), Real(300), Real(150)});
    Call("dbg_section", {Str("Car")});
    RValue slider = Call("dbg_slider", {GlobalRef("speed"), Real(0), Real(10), Str("speed")});
    ASSERT_EQ(slider.Kind(), VALUE_PTR);
    auto* s = static_cast<DBGSlider*>(slider.ptr);
    Pointer(0, 0, false);
    Frame();
    Frame();
    ASSERT_GT(s->m_widgetRect[2], s->m_widgetRect[0]) << "the slider was not drawn";
    // Three quarters along the slider's track, then the button goes down there.
    const float grab = 10.0f;                     // the style's grab width, half each side
    const int x = int(s->m_widgetRect[0] + grab / 2 + 0.75f * (s->m_widgetRect[2] - s->m_widgetRect[0] - grab));
    const int y = int((s->m_widgetRect[1] + s->m_widgetRect[3]) / 2);
    ClickAt(x, y);
    EXPECT_NEAR(GlobalReal("speed"), 7.5, 0.2);
    Call("dbg_view_delete", {view});
}

// A step of 0 would divide by zero: such a slider has one position, and a click along
// its track leaves the variable as it was.
TEST_F(OverlayFrame, ASliderWithAStepOfZeroHasOnePosition)
{
    for (const char* builtin : {"dbg_slider", "dbg_slider_int"}) {
        SCOPED_TRACE(builtin);
        SetGlobal("gear", Real(3));
        RValue view = Call("dbg_view", {Str("Zero step"), Real(1), Real(10), Real(30), Real(300), Real(150)});
        Call("dbg_section", {Str("Car")});
        RValue slider = Call(builtin, {GlobalRef("gear"), Real(2), Real(10), Str("gear"), Real(0)});
        ASSERT_EQ(slider.Kind(), VALUE_PTR);
        auto* s = static_cast<DBGSlider*>(slider.ptr);
        Pointer(0, 0, false);
        Frame();
        Frame();
        ASSERT_GT(s->m_widgetRect[2], s->m_widgetRect[0]) << "the slider was not drawn";
        const int x = int(s->m_widgetRect[0] + 0.75f * (s->m_widgetRect[2] - s->m_widgetRect[0]));
        const int y = int((s->m_widgetRect[1] + s->m_widgetRect[3]) / 2);
        ClickAt(x, y);
        EXPECT_EQ(GlobalReal("gear"), 3.0);
        Call("dbg_view_delete", {view});
    }
}

TEST_F(OverlayFrame, SectionCopyIsJsonOfTheReferencedValues)
{
    SetGlobal("speed", Real(2.5));
    RValue yes{};
    yes.kind = VALUE_BOOL;
    yes.val = 1;
    SetGlobal("debug", yes);
    SetGlobal("driver", Str("Ayla \"Ace\" Marr"));
    RValue view = Call("dbg_view", {Str("Copy"), Real(1)});
    RValue section = Call("dbg_section", {Str("Values")});
    Call("dbg_slider", {GlobalRef("speed"), Real(0), Real(5)});
    Call("dbg_checkbox", {GlobalRef("debug")});
    Call("dbg_text_input", {GlobalRef("driver")});
    Call("dbg_watch", {GlobalRef("speed")});     // watches take no part
    char* text = static_cast<DBGSection*>(section.ptr)->CopyText();
    const std::string path = ProcessTempFolder("dbgoverlay") + "/copy.json";
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    MemoryManager::Free(text);
    const std::string command = "/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                                "print(sorted(d), repr(d[\"speed\"]), d[\"debug\"], d[\"driver\"])' " + path;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[512] = {};
    const size_t n = fread(buffer, 1, sizeof buffer - 1, p);
    pclose(p);
    EXPECT_EQ(std::string(buffer, n), "['debug', 'driver', 'speed'] 2.5 True Ayla \"Ace\" Marr\n");

    // Pasting into another section sets only the members its controls name.
    RValue other = Call("dbg_section", {Str("Other")});
    Call("dbg_slider", {GlobalRef("speed"), Real(0), Real(5)});
    SetGlobal("speed", Real(0));
    SetGlobal("debug", Real(0));
    static_cast<DBGSection*>(other.ptr)->PasteText("{\"speed\": 2.5, \"debug\": true}");
    EXPECT_EQ(GlobalReal("speed"), 2.5);
    EXPECT_EQ(GlobalReal("debug"), 0.0);
    static_cast<DBGSection*>(other.ptr)->PasteText("{\"speed\": ");   // broken text changes nothing
    EXPECT_EQ(GlobalReal("speed"), 2.5);
    Call("dbg_view_delete", {view});
}

// ---------------------------------------------------------------- windows

TEST_F(OverlayFrame, TextureWindowDrawsAlphaAsPillowReadsIt)
{
    Resize(800, 640);
    const std::string png = ReadFile(std::string(TW_TEST_DATA) + "/debug_overlay/alpha_texture.png");
    const int32_t id = TextureFromPng(std::vector<uint8_t>(png.begin(), png.end()));
    ASSERT_GE(id, 0);
    g_pTextureView->m_textureId = id;
    g_pTextureView->m_drawAlpha = true;
    g_pTextureView->m_grid = true;
    g_pTextureView->m_tooltipZoom = false;
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen | 0x400;
    Pointer(639, 479, false);
    // Room for the whole image inside the window.
    for (int i = 0; i < 3; ++i)
        Frame([] {
            ImGui::SetWindowPos("Textures", ImVec2(0, 20));
            ImGui::SetWindowSize("Textures", ImVec2(500, 560));
        });
    const float* r = g_pTextureView->m_imageRect;
    const float cell = (r[2] - r[0]) / kAlphaSize;
    ASSERT_GE(cell, 4.0f) << "the image area is too small to sample";
    ASSERT_TRUE(r[0] >= 0 && r[1] >= 0 && r[2] <= m_w && r[3] <= m_h)
        << "image area " << r[0] << "," << r[1] << " to " << r[2] << "," << r[3];
    const std::vector<uint8_t> pixels = Pixels();
    DumpScreen(pixels, m_w, m_h);
    int worst = 0;
    for (int y = 0; y < kAlphaSize; ++y)
        for (int x = 0; x < kAlphaSize; ++x) {
            const int px = int(r[0] + (x + 0.5f) * cell), py = int(r[1] + (y + 0.5f) * cell);
            const uint8_t* p = &pixels[(size_t(py) * m_w + px) * 4];
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(p[c]) - int(kAlpha[y * kAlphaSize + x]));
                if (d > worst) {
                    worst = d;
                    ADD_FAILURE() << "texel " << x << "," << y << " at " << px << "," << py << ": " << int(p[c]);
                }
            }
        }
    EXPECT_LE(worst, 2);
    g_pTextureView->m_drawAlpha = false;
}

TEST_F(OverlayFrame, TextureImageAreaIsHalfThePowerOfTwoAboveTheWidth)
{
    struct Case {
        int cw, w, h, k, l;
    };
    const Case cases[] = {{600, 1024, 512, 512, 256}, {512, 64, 64, 256, 256}, {300, 16, 32, 256, 512}};
    for (const Case& c : cases) {
        int k = 0, l = 0;
        TextureView_ImageSize(c.cw, c.w, c.h, &k, &l);
        EXPECT_EQ(k, c.k);
        EXPECT_EQ(l, c.l);
    }
}

TEST_F(OverlayFrame, OverlayOverASmallRoomMatchesItsGolden)
{
    // The FPS, log and a script view, each in its own place.
    RValue view = Call("dbg_view", {Str("Car"), Real(1), Real(104), Real(100), Real(210), Real(116)});
    Call("dbg_section", {Str("Engine")});
    SetGlobal("gear", Real(3));
    Call("dbg_slider_int", {GlobalRef("gear"), Real(1), Real(6)});
    Call("dbg_checkbox", {GlobalRef("debug")});
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen | 0x100;
    Pointer(0, 223, false);
    for (int i = 0; i < 3; ++i) Frame(DrawRoom);
    const std::vector<uint8_t> pixels = Pixels();
    const std::string golden = std::string(TW_TEST_DATA) + "/../debug_overlay/overlay_room.png";
    if (std::getenv("TW_WRITE_GOLDEN") != nullptr) {
        FILE* out = std::fopen(golden.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        EncodePNG32(pixels.data(), m_w, m_h,
                    [](void* f, const uint8_t* b, size_t n) { return std::fwrite(b, 1, n, static_cast<FILE*>(f)) == n; },
                    out, false);
        std::fclose(out);
    }
    int w = 0, h = 0;
    const std::vector<uint8_t> expected = PngPixels(ReadFile(golden), &w, &h);
    ASSERT_EQ(w, m_w);
    ASSERT_EQ(h, m_h);
    long far = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(pixels[i + c]) - int(expected[i + c])) > 24) {
                ++far;
                break;
            }
    EXPECT_LT(far, 40) << "pixels that differ from the golden";
    Call("dbg_view_delete", {view});
}

// ---------------------------------------------------------------- debug drawing

// The device-pixel bracket, and a frame's end that passes through it, put back the
// view and projection but leave the world at the identity they set, and mark the
// projection orthographic.
TEST_F(OverlayFrame, DebugDrawLeavesTheWorldAtTheIdentity)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float world[16], view[16], projection[16];
    for (int k = 0; k < 16; ++k) {
        world[k] = identity[k];
        view[k] = identity[k];
        projection[k] = identity[k];
    }
    world[12] = 30.0f;
    view[13] = -7.0f;
    projection[0] = 0.5f;
    const std::vector<float> v(view, view + 16), p(projection, projection + 16), id(identity, identity + 16);
    struct Case {
        const char* what;
        void (*run)();
    };
    const Case cases[] = {
        {"a bracket", [] {
             GraphicsPerf::BeginDebugDraw();
             GraphicsPerf::EndDebugDraw();
         }},
        {"a frame's end", [] {
             GraphicsPerf::BeginFrame();
             GraphicsPerf::EndFrame();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graphics::SetMatrices(world, view, projection);
        g_ProjIsOrtho = 0;
        g_ProjNear = 5.0f;
        g_ProjFar = 50.0f;
        c.run();
        float got[16];
        Graphics::GetMatrix(eMatrix_World, got);
        EXPECT_EQ(std::vector<float>(got, got + 16), id);
        Graphics::GetMatrix(eMatrix_View, got);
        EXPECT_EQ(std::vector<float>(got, got + 16), v);
        Graphics::GetMatrix(eMatrix_Projection, got);
        EXPECT_EQ(std::vector<float>(got, got + 16), p);
        EXPECT_EQ(g_ProjIsOrtho, 1);
        EXPECT_EQ(g_ProjNear, 1.0f);
        EXPECT_EQ(g_ProjFar, 32000.0f);
    }
}

// The bracket's font against the resource disk's image: a 256 x 128 quad drawn 1:1
// with whatever the default stage holds, white vertices blended over black, so each
// pixel reads as the texel's alpha. After the bracket the stage holds the blank
// (white) texture again, inside it and after a frame's pass-through alike.
TEST_F(OverlayFrame, DebugDrawBracketBindsTheDebugFont)
{
    ASSERT_TRUE(RomDisk::Init(g_RomDisk, g_RomDiskBytes));
    GraphicsPerf::Init();
    ASSERT_NE(g_pDebugFont, nullptr);
    const unsigned char* image = RomDisk::Load(15);
    ASSERT_EQ(std::memcmp(image, "RAW ", 4), 0);
    int32_t fw = 0, fh = 0;
    std::memcpy(&fw, image + 4, 4);
    std::memcpy(&fh, image + 8, 4);
    ASSERT_EQ(fw, 256);
    ASSERT_EQ(fh, 128);
    const unsigned char* font = image + 16;

    // Two triangles over the font's size, drawn without the batch so that nothing
    // but the stage's own texture is sampled.
    auto drawQuad = [&] {
        const float w = float(fw), h = float(fh);
        const TexturedVertex quad[6] = {{0, 0, 0, 0xffffffffu, 0, 0}, {w, 0, 0, 0xffffffffu, 1, 0},
                                        {w, h, 0, 0xffffffffu, 1, 1}, {w, h, 0, 0xffffffffu, 1, 1},
                                        {0, h, 0, 0xffffffffu, 0, 1}, {0, 0, 0, 0xffffffffu, 0, 0}};
        Graphics::Flush();
        Graphics::DrawArrayEx(ePT_TriangleList, 6, quad, 24);
    };
    struct Case {
        const char* what;
        std::function<void()> draw;
        bool font;                                // the font's alpha expected, else plain white
    };
    const Case cases[] = {
        {"inside a bracket",
         [&] {
             GraphicsPerf::BeginDebugDraw();
             drawQuad();
             GraphicsPerf::EndDebugDraw();
         },
         true},
        {"after a bracket",
         [&] {
             GraphicsPerf::BeginDebugDraw();
             GraphicsPerf::EndDebugDraw();
             DebugGui_SetupDeviceState();
             drawQuad();
             DebugGui_RestoreDeviceState();
         },
         false},
        {"after a frame's end",
         [&] {
             Graphics::SetTexture(g_DefaultTextureStage, g_pDebugFont);
             GraphicsPerf::BeginFrame();
             GraphicsPerf::EndFrame();
             DebugGui_SetupDeviceState();
             drawQuad();
             DebugGui_RestoreDeviceState();
         },
         false},
    };
    for (const Case& c : cases) {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        c.draw();
        Graphics::Flush();
        EXPECT_EQ(g_DebugDrawDepth, 0) << c.what;
        const std::vector<uint8_t> pixels = Pixels();
        if (c.font) DumpScreen(pixels, m_w, m_h);
        int worst = 0, wx = 0, wy = 0;
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x) {
                const int expected = c.font ? font[(size_t(y) * fw + x) * 4 + 3] : 255;
                for (int k = 0; k < 3; ++k) {
                    const int d = std::abs(int(pixels[(size_t(y) * m_w + x) * 4 + k]) - expected);
                    if (d > worst) worst = d, wx = x, wy = y;
                }
            }
        EXPECT_LE(worst, 2) << c.what << ": pixel " << wx << "," << wy;
        EXPECT_EQ(pixels[(size_t(fh + 4) * m_w + 4) * 4], 0) << c.what << ": drawn outside the quad";
    }
}

// ---------------------------------------------------------------- texture groups

// A game with two texture groups of its own and one of the runner's: the window lists
// the two, each with the status the runtime gives it and the button that status offers,
// shows the load manager's settings, and follows the runtime as the groups load and
// unload.
TEST_F(OverlayFrame, TextureGroupWindowListsTheGamesGroupsWithTheirStatus)
{
    Resize(800, 640);
    gamedata::Game game;
    game.name = "Groups";
    game.textureGroups = {{"Menus", "", "", 0}, {"Track", "tex", ".qftex", 1}, {"__qf__Skins", "", "", 1}};
    gamedata::Room room;
    room.name = "rm_only";
    game.rooms.push_back(room);
    const std::vector<uint8_t> file = gamedata::WriteGameData(game);
    uint32_t length = 0;
    const uint8_t* chunk = ChunkOf(file, "TGIN", &length);
    ASSERT_NE(chunk, nullptr);
    ASSERT_TRUE(TextureGroupInfo_LoadChunk(chunk, length, file.data(), file.size()));
    ASSERT_EQ(g_NumTextureGroupInfo, 3);
    TextureLoadManager manager;
    TextureLoadManager* saved = g_pTexLoadMan;
    g_pTexLoadMan = &manager;
    manager.m_async = false;
    manager.m_placeholderSprite = 7;
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen;
    TWTextureGroupView view;

    auto shown = [&] {
        std::vector<std::string> lines;
        Frame([&] { view.Render(); });           // its place and size settle first
        Frame([&] { lines = WindowLines(&view); });
        return lines;
    };
    // What the runtime says of each group the window lists, as the window's row.
    auto runtime = [&] {
        static constexpr const char* kStatus[] = {"Unloaded", "Loading", "Loaded", "Fetched"};
        std::vector<std::string> rows;
        for (int32_t i = 0; i < g_NumTextureGroupInfo; ++i) {
            const STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(i);
            if (g == nullptr || strncasecmp(g->name, "__QF__", 6) == 0) continue;   // the runner's own, any case
            const int32_t status = TextureGroupInfo_GetStatus(i);
            const char* button = status >= 2 ? " [ Unload ] |" : status == 0 ? " [ Load ] |" : " |";
            rows.push_back(std::string("| ") + g->name + " | " + kStatus[status] + " | [x] prefetch |" + button);
        }
        return rows;
    };
    std::vector<std::string> lines = shown();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "TextureGroup");
    EXPECT_EQ(lines[1], "[x] Autoload textures");
    EXPECT_EQ(lines[2], "[ ] Async textures");
    EXPECT_EQ(lines[3], "Default Sprite : 7");
    EXPECT_EQ(lines[4], "| Name   | Status | | |");
    std::vector<std::string> rows(lines.begin() + 5, lines.end());
    EXPECT_EQ(rows, runtime());
    EXPECT_EQ(rows, (std::vector<std::string>{"| Menus | Loaded | [x] prefetch | [ Unload ] |",
                                              "| Track | Unloaded | [x] prefetch | [ Load ] |"}));

    // The runtime loads the dynamic group and the runner's own group: the window
    // follows the first and still leaves out the second.
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* track;                        // the Track row
    };
    const Step steps[] = {
        {"track loaded", [&] { manager.LoadGroup(1, true, false); }, "| Track | Fetched | [x] prefetch | [ Unload ] |"},
        {"skins loaded", [&] { manager.LoadGroup(2, true, false); }, "| Track | Fetched | [x] prefetch | [ Unload ] |"},
    };
    for (const Step& step : steps) {
        step.act();
        lines = shown();
        ASSERT_GE(lines.size(), 5u) << step.what;
        rows.assign(lines.begin() + 5, lines.end());
        EXPECT_EQ(rows, runtime()) << step.what;
        ASSERT_EQ(rows.size(), 2u) << step.what;
        EXPECT_EQ(rows[1], step.track) << step.what;
    }
    TextureGroupInfo_Clear();
    g_pTexLoadMan = saved;
}

// ---------------------------------------------------------------- audio

namespace {

// The cells of a table row as the log gives it ("| a | b |"), trimmed.
std::vector<std::string> Cells(const std::string& row)
{
    std::vector<std::string> cells;
    size_t at = row.find('|');
    while (at != std::string::npos) {
        const size_t next = row.find('|', at + 1);
        if (next == std::string::npos) break;
        std::string cell = row.substr(at + 1, next - at - 1);
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells.push_back(cell);
        at = next;
    }
    return cells;
}

// Vertices of the last drawn GUI frame in the colour.
int VerticesOfColour(uint32_t colour)
{
    int n = 0;
    if (ImDrawData* data = ImGui::GetDrawData())
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) n += v.col == colour;
    return n;
}

// The game's folder for the test's life, where an audio group's file is read from.
struct GameFolder : TempFileAreas {
    bool Make() { return TempFileAreas::Make(); }
    void Remove() { TempFileAreas::Remove(); }
    const std::string& Path() const { return m_game; }
};

}  // namespace

// A game with sounds in two audio groups, some playing under the audio window: its
// sources table lists one row per voice the runtime has going, under the sound's name
// (the engine's idle sources left out) with its gain, a paused voice in yellow and
// playing ones in white; the window switches the engine's debug copy on without touching which
// overlay windows are open.
TEST_F(OverlayFrame, AudioWindowListsTheVoicesOfBothGroups)
{
    Resize(800, 640);
    GameFolder folder;
    ASSERT_TRUE(folder.Make());
    const std::string wav = ReadFile(std::string(TW_TEST_DATA) + "/game/wav/mono_22050.wav");
    ASSERT_FALSE(wav.empty());
    gamedata::Game game;
    game.name = "Sounds";
    game.audioGroups = {"audiogroup_crowd"};
    for (auto [name, group] : {std::pair{"snd_engine", 0}, std::pair{"snd_horn", 0}, std::pair{"snd_crowd", 1}}) {
        gamedata::Sound sound;
        sound.name = name;
        sound.data.assign(wav.begin(), wav.end());
        sound.group = group;
        game.sounds.push_back(sound);
    }
    gamedata::Room room;
    room.name = "rm_only";
    game.rooms.push_back(room);
    const std::vector<uint8_t> file = gamedata::WriteGameData(game);
    const std::vector<uint8_t> groupFile = gamedata::WriteAudioGroupFile(game, 1);
    std::ofstream(folder.Path() + gamedata::AudioGroupFileName(1), std::ios::binary)
        .write(reinterpret_cast<const char*>(groupFile.data()), std::streamsize(groupFile.size()));

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    g_fNoAudio = false;
    g_AudioState = 0;
    const uint32_t size = uint32_t(file.size());
    for (const char* tag : {"SOND", "AGRP", "AUDO"}) {
        uint32_t length = 0;
        const uint8_t* chunk = ChunkOf(file, tag, &length);
        ASSERT_NE(chunk, nullptr) << tag;
        const bool loaded = std::strcmp(tag, "SOND") == 0   ? Audio_WADLoadAssets(chunk, length, file.data(), size)
                            : std::strcmp(tag, "AGRP") == 0 ? Audio_WADLoadGroups(chunk, length, file.data(), size)
                                : Audio_WADLoadAudioDataForGroup(chunk, length, file.data(), size, 0);
        ASSERT_TRUE(loaded) << tag;
    }
    // As the runner starts: the game file's sounds first, then the engine.
    Audio_Init();
    ASSERT_EQ(g_AudioState, 1);
    ASSERT_TRUE(Audio_GroupLoad(1));
    // The engine takes the group's file on its own thread.
    for (int i = 0; i < 5000 && !Audio_GroupIsLoaded(1); ++i) {   // ten seconds at most
        QFAL_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(Audio_GroupIsLoaded(1));

    const double engine = Call("audio_play_sound", {Real(0), Real(1), Real(1)}).val;
    const double crowd = Call("audio_play_sound", {Real(2), Real(1), Real(1)}).val;
    Call("audio_pause_sound", {Real(crowd)});
    Call("audio_sound_gain", {Real(crowd), Real(0.5), Real(0)});
    auto nameOf = [](double sound) {
        RValue name = Call("audio_get_name", {Real(sound)});
        const std::string text = RValueText(name);
        FREE_RValue(&name);
        return text;
    };
    const std::set<std::string> names = {nameOf(0), nameOf(2)};
    EXPECT_EQ(names, (std::set<std::string>{"snd_engine", "snd_crowd"}));

    const uint32_t flags = GraphicsPerf::kOverlayOpen | 0x4;   // the log open too
    GraphicsPerf::ms_DisplayFlags = flags;
    TWAudioWindow window;
    auto rows = [&] {
        std::vector<std::string> lines;
        Frame([&] { window.Render(); });         // its place and size settle first
        Frame([&] { lines = WindowLines(&window); });
        std::vector<std::string> out;
        bool table = false;
        for (const std::string& line : lines) {
            if (table) out.push_back(line);
            if (line.rfind("| source", 0) == 0) table = true;
        }
        return out;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool paused;                              // what the runtime says of the crowd's voice
    };
    const Step steps[] = {
        {"one paused", [] {}, true},
        {"both playing", [&] { Call("audio_resume_sound", {Real(crowd)}); }, false},
    };
    // The engine's thread applies a pause, a resume and a playing voice's gain in its own
    // time: wait until the crowd's source says what the runtime says (3 paused, 2 playing
    // at the sound's gain).
    auto crowdSourceSettled = [&](int32_t wanted) {
        int32_t count = 0;
        QFAL_SourceDebugInfo* records = Audio_EngineGetDebugInfo(count);
        bool settled = false;
        const int32_t gain = int32_t(float(Call("audio_sound_get_gain", {Real(crowd)}).val) * 65535.0f);
        for (int32_t i = 0; i < count && records != nullptr; ++i)
            if (records[i].name != nullptr && std::string(records[i].name) == "snd_crowd")
                settled = records[i].state == wanted && (wanted != 2 || records[i].gain == gain);
        if (records != nullptr) MemoryManager::Free(records);
        return settled;
    };
    for (const Step& step : steps) {
        step.act();
        const int32_t wanted = step.paused ? 3 : 2;
        for (int i = 0; i < 5000 && !crowdSourceSettled(wanted); ++i) {   // ten seconds at most
            QFAL_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const std::vector<std::string> shown = rows();
        EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, flags) << step.what;
        EXPECT_EQ(Call("audio_is_paused", {Real(crowd)}).val != 0, step.paused) << step.what;
        EXPECT_EQ(Call("audio_is_paused", {Real(engine)}).val, 0.0) << step.what;
        std::set<std::string> listed;
        for (const std::string& row : shown) {
            const std::vector<std::string> cells = Cells(row);
            ASSERT_GE(cells.size(), 7u) << step.what << ": " << row;
            listed.insert(cells[5]);
            // The gain column is a playing voice's gain in 65535ths (a paused one is not
            // mixed, so its source keeps the gain it last played at).
            const double voice = cells[5] == "snd_crowd" ? crowd : engine;
            const double gain = Call("audio_sound_get_gain", {Real(voice)}).val;
            if (Call("audio_is_paused", {Real(voice)}).val == 0) {
                EXPECT_EQ(cells[4], std::to_string(int32_t(float(gain) * 65535.0f))) << step.what << ": " << row;
            }
        }
        EXPECT_EQ(shown.size(), 2u) << step.what;
        EXPECT_EQ(listed, names) << step.what;
        EXPECT_EQ(VerticesOfColour(0xff00ffffu) > 0, step.paused) << step.what << ": the paused voice's yellow";
    }
    Call("audio_stop_all", {});
    Audio_Quit();
    g_AudioState = 0;
    const void* block = nullptr;
    EXPECT_EQ(QFAL_GroupPopUnloadQueue(&block), QFAL_EMPTY) << "the quit freed the group's file";
    QFAL_SetAllocatorFunctions(nullptr);
    QFAL_SetFilesystemFunctions(nullptr);
    QFAL_SetLogFunctions(nullptr);
    QFAL_SetMutexFunctions(nullptr);
    QFAL_SetThreadFunctions(nullptr);
    GraphicsPerf::ms_DisplayFlags = 0;
    folder.Remove();
}

// ---------------------------------------------------------------- frame and FPS window

TEST_F(OverlayFrame, ClosedOverlayTakesNoInputAndStillMeasures)
{
    GraphicsPerf::ms_DisplayFlags = 0;
    g_curRoomFPS = 0;
    Pointer(100, 100, true);
    // A frame the microsecond clock can measure: an empty one can take none of it.
    Frame([] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    Pointer(100, 100, false);
    EXPECT_FALSE(GraphicsPerf::IsMouseOverDebugOverlay());
    EXPECT_FALSE(GraphicsPerf::IsKeyboardDebugOverlay());
    EXPECT_GT(g_curRoomFPS, 0.0f);
}

// The menu bar names the runtime's version, and once a game is loaded the game's own
// version and name after it.
TEST_F(OverlayFrame, TheMenuBarNamesTheRuntimeAndTheGamesVersion)
{
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen;
    Resize(800, 640);
    const int32_t header = g_wadVersion;
    const char* name = g_pGameDisplayName;
    const int32_t version[4] = {g_GameVersionMajor, g_GameVersionMinor, g_GameVersionRevision, g_GameVersionBuild};
    g_wadVersion = 17;
    g_pGameDisplayName = "Menu Game";
    g_GameVersionMajor = 1;
    g_GameVersionMinor = 2;
    g_GameVersionRevision = 3;
    g_GameVersionBuild = 4;
    // The log the room's frame starts ends with the menu bar's window.
    Frame();
    static std::string text;
    ImGuiIO& io = ImGui::GetIO();
    const auto hook = io.SetClipboardTextFn;
    io.SetClipboardTextFn = [](void*, const char* logged) { text += logged; };
    text.clear();
    Frame([] { ImGui::LogToClipboard(); });
    io.SetClipboardTextFn = hook;
    EXPECT_NE(text.find(" - v1.2.3.4 Menu Game"), std::string::npos) << text;
    EXPECT_NE(text.find("Tarnwick v"), std::string::npos) << text;
    g_wadVersion = header;
    g_pGameDisplayName = name;
    g_GameVersionMajor = version[0];
    g_GameVersionMinor = version[1];
    g_GameVersionRevision = version[2];
    g_GameVersionBuild = version[3];
}

// A pad's buttons and sticks reach the GUI as its navigation inputs, read through the
// pad's own layout: start, select and the stick presses too, and the right stick
// scrolls as the left one does.
TEST_F(OverlayFrame, APadsButtonsAndSticksReachTheGui)
{
    GamepadInitM();
    VirtualPad pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    GamepadUpdateM();
    const bool enabled = GraphicsPerf::ms_debugGamepadEnable;
    const int index = GraphicsPerf::ms_debugGamepadIndex;
    GraphicsPerf::ms_debugGamepadEnable = true;
    GraphicsPerf::ms_debugGamepadIndex = -1;
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen;
    Frame();
    const struct {
        const char* name;
        int button;                                   // SDL's in the virtual pad's layout; -1: none
        int axis;                                     // SDL's; -1: none
        double value;
        ImGuiNavInput input;
    } cases[] = {
        {"A", 0, -1, 0, ImGuiNavInput_Activate},         {"start", 6, -1, 0, ImGuiNavInput_Menu},
        {"select", 4, -1, 0, ImGuiNavInput_Cancel},      {"left stick press", 7, -1, 0, ImGuiNavInput_TweakSlow},
        {"right stick press", 8, -1, 0, ImGuiNavInput_TweakFast},
        {"right stick left", -1, SDL_CONTROLLER_AXIS_RIGHTX, -0.8, ImGuiNavInput_LStickLeft},
        {"right stick down", -1, SDL_CONTROLLER_AXIS_RIGHTY, 0.8, ImGuiNavInput_LStickDown},
    };
    for (const auto& c : cases) {
        if (c.button >= 0) pad.Button(c.button, true);
        if (c.axis >= 0) pad.Axis(c.axis, c.value);
        GamepadUpdateM();
        float seen = 0;
        Frame([&] { seen = ImGui::GetIO().NavInputs[c.input]; });
        EXPECT_EQ(seen, 1.0f) << c.name;
        if (c.button >= 0) pad.Button(c.button, false);
        if (c.axis >= 0) pad.Axis(c.axis, 0);
        GamepadUpdateM();
    }
    // A stick within 0.1 of the centre sends neither direction; just past it, the one
    // it leans to.
    const struct {
        double value;
        float left, right;
    } leans[] = {{0.1, 0, 0}, {-0.1, 0, 0}, {0.11, 0, 1}, {-0.11, 1, 0}};
    for (const auto& l : leans) {
        pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, l.value);
        GamepadUpdateM();
        float left = -1, right = -1;
        Frame([&] {
            left = ImGui::GetIO().NavInputs[ImGuiNavInput_LStickLeft];
            right = ImGui::GetIO().NavInputs[ImGuiNavInput_LStickRight];
        });
        EXPECT_EQ(left, l.left) << l.value;
        EXPECT_EQ(right, l.right) << l.value;
    }
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);
    GamepadUpdateM();
    // Named to an empty slot, the GUI hears no pad and is told it has none.
    GraphicsPerf::ms_debugGamepadIndex = 7;
    pad.Button(0, true);
    GamepadUpdateM();
    float activate = -1;
    bool present = true;
    Frame([&] {
        activate = ImGui::GetIO().NavInputs[ImGuiNavInput_Activate];
        present = (ImGui::GetIO().BackendFlags & ImGuiBackendFlags_HasGamepad) != 0;
    });
    EXPECT_EQ(activate, 0.0f);
    EXPECT_FALSE(present);
    pad.Button(0, false);
    GamepadUpdateM();
    GraphicsPerf::ms_debugGamepadEnable = enabled;
    GraphicsPerf::ms_debugGamepadIndex = index;
    GamepadQuitM();
}

TEST_F(OverlayFrame, BackEndsAndSettingsFileAsTheLibraryKeepsThem)
{
    Frame();
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_STREQ(io.BackendPlatformName, "imgui_impl_TW");
    EXPECT_STREQ(io.BackendRendererName, "imgui_impl_tw_gfx");
    ASSERT_NE(io.IniFilename, nullptr);
    EXPECT_STREQ(io.IniFilename, "imgui.ini");   // the library's default, left as it is
}

// Glyphs added to an atlas that holds no font yet merge into the default font, put
// there first: the GUI library stops on a merge with no font to join.
// A merged font makes the GUI's font texture anew; the texture it replaces is freed,
// not left among the runner's textures for the rest of the run.
TEST_F(OverlayFrame, AMergedFontFreesTheTextureItReplaces)
{
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen;
    Frame();
    const auto textures = [] {
        int n = 0;
        for (const Texture* t = Texture::ms_pFirst; t != nullptr; t = t->next) ++n;
        return n;
    };
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(data.empty());
    ASSERT_TRUE(ImGui_ImplTWGFX_HasFontsTexture());
    const int before = textures();
    for (const int size : {13, 15}) {
        Debug_AddFont(data.data(), uint32_t(data.size()), size, 0);
        Frame();                                  // merges it as the frame begins
        ASSERT_EQ(g_pFontInfo, nullptr);
        EXPECT_EQ(textures(), before) << "after merging the font of size " << size;
    }
    // The other tests' atlas: the default font alone, before the font data goes.
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    atlas->AddFontDefault();
    atlas->Build();
    ImGui_ImplTWGFX_DestroyFontsTexture();
    ImGui_ImplTWGFX_CreateFontsTexture();
}

TEST_F(OverlayFrame, GlyphsMergedIntoAnEmptyAtlasJoinTheDefaultFont)
{
    // An open overlay's frame ends the GUI's: the atlas is free until the next one.
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen;
    Frame();
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(data.empty());
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();                               // as before the overlay's first frame
    Debug_AddFont(data.data(), uint32_t(data.size()), 13, 0);   // Greek
    Frame();                                      // merges it as the frame begins
    EXPECT_EQ(g_pFontInfo, nullptr);
    ASSERT_EQ(atlas->Fonts.Size, 1) << "merged, not a font of its own";
    const ImFont* font = atlas->Fonts[0];
    EXPECT_EQ(font->ConfigDataCount, 2);
    EXPECT_NE(font->FindGlyphNoFallback(ImWchar('A')), nullptr) << "the default font's glyphs";
    EXPECT_NE(font->FindGlyphNoFallback(ImWchar(0x03B1)), nullptr) << "the merged Greek alpha";
    // The other tests' atlas: the default font alone, before the font data goes.
    atlas->Clear();
    atlas->AddFontDefault();
    atlas->Build();
    ImGui_ImplTWGFX_DestroyFontsTexture();
    ImGui_ImplTWGFX_CreateFontsTexture();
}

// The GUI's clipboard is the platform's: what the log's Copy puts there other programs
// and a section's Paste read, and what the platform holds the GUI's text fields paste.
TEST_F(OverlayFrame, TheGuisClipboardIsThePlatforms)
{
    Frame();   // makes the GUI
    ImGuiIO& io = ImGui::GetIO();
    ASSERT_NE(io.SetClipboardTextFn, nullptr);
    ASSERT_NE(io.GetClipboardTextFn, nullptr);
    io.SetClipboardTextFn(io.ClipboardUserData, "from the log");
    std::string held;
    ASSERT_TRUE(Backend::GetClipboardText(&held));
    EXPECT_EQ(held, "from the log");
    ASSERT_TRUE(Backend::SetClipboardText("for a field"));
    EXPECT_STREQ(io.GetClipboardTextFn(io.ClipboardUserData), "for a field");
}

TEST_F(OverlayFrame, AFrameOfNoTimeReachesTheGuiAsASixtieth)
{
    Frame();   // makes the GUI
    const double kept = g_TWS_DeltaTime;
    for (const auto& [micros, seconds] : {std::pair{0.0, 1.0f / 60.0f}, std::pair{20000.0, 0.02f}}) {
        g_TWS_DeltaTime = micros;
        ImGui_ImplTW_NewFrame();
        EXPECT_FLOAT_EQ(ImGui::GetIO().DeltaTime, seconds) << micros;
    }
    g_TWS_DeltaTime = 0;
    Frame();   // the library would stop on a zero time step
    g_TWS_DeltaTime = kept;
}

// The GUI's modifiers follow the keys in every frame: a Ctrl let go while no other key
// is down must not stay held for the GUI's next click or key.
TEST_F(OverlayFrame, AModifierLetGoAloneIsNoLongerHeldForTheGui)
{
    Frame();   // makes the GUI
    ImGuiIO& io = ImGui::GetIO();
    for (const auto& [flags, ctrl, shift] : {std::tuple{uint32_t(kModControl), true, false},
                                             std::tuple{uint32_t(kModControl | kModShift), true, true},
                                             std::tuple{0u, false, false}}) {
        ViewFlagsChanged(59, flags);
        IO_Start_Step();
        ImGui_ImplTW_NewFrame();
        EXPECT_EQ(io.KeyCtrl, ctrl) << flags;
        EXPECT_EQ(io.KeyShift, shift) << flags;
    }
    IO_Start_Step();
}

TEST_F(OverlayFrame, AResetOfTheRenderStateLeavesTheGamesMatricesAfterTheGui)
{
    Frame();
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, projection[16];
    std::memcpy(projection, view, sizeof view);
    view[12] = -40.0f;
    projection[5] = 0.25f;
    Graphics::SetMatrix(eMatrix_View, view);
    Graphics::SetMatrix(eMatrix_Projection, projection);
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushClipRectFullScreen();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    list.AddRectFilled(ImVec2(0, 0), ImVec2(10, 10), IM_COL32_WHITE);
    list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    list.AddRectFilled(ImVec2(20, 0), ImVec2(30, 10), IM_COL32_WHITE);
    ImDrawList* lists[] = {&list};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.DisplaySize = ImVec2(float(kW), float(kH));
    data.FramebufferScale = ImVec2(1, 1);
    ImGui_ImplTWGFX_RenderDrawData(&data);
    float got[16];
    Graphics::GetMatrix(eMatrix_View, got);
    EXPECT_EQ(std::vector<float>(got, got + 16), std::vector<float>(view, view + 16));
    Graphics::GetMatrix(eMatrix_Projection, got);
    EXPECT_EQ(std::vector<float>(got, got + 16), std::vector<float>(projection, projection + 16));
    data.CmdLists = nullptr;   // not the data's to free
    data.CmdListsCount = 0;
}

TEST_F(OverlayFrame, ScaleTwoHalvesTheGuiDisplay)
{
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen;
    GraphicsPerf::ms_frameScale = 2.0f;
    Frame();
    Frame();
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, kW / 2.0f);
    EXPECT_EQ(ImGui::GetIO().DisplaySize.y, kH / 2.0f);
    EXPECT_EQ(ImGui::GetIO().DisplayFramebufferScale.x, 2.0f);
    GraphicsPerf::ms_frameScale = 1.0f;
}

TEST_F(OverlayFrame, WindowStatesLiveInTheFlagWords)
{
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen | 0x4;
    g_pLog->BeginRender();
    EXPECT_TRUE(g_pLog->m_open);
    g_pLog->m_open = false;                       // as its close button does
    g_pLog->EndRender();
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, GraphicsPerf::kOverlayOpen);
    g_pLog->m_open = true;
    g_pLog->EndRender();
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, GraphicsPerf::kOverlayOpen | 0x4);
    GraphicsPerf::ms_DisplayFlags = 0;
}

TEST_F(OverlayFrame, FpsWindowWaitsFiveFramesThenScalesToTheStages)
{
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen;
    TWFPSWindow fps;
    // Blocks 1 to 4 of the frame, lasting `ms` together.
    auto stages = [&](double ms) {
        int64_t t = GraphicsPerf::TimingData[0].start;
        for (int i = 1; i <= 4; ++i) {
            GraphicsPerf::TimingData[i] = {t, t + int64_t(ms * 250.0), 0xff00ff00u, "Stage"};
            t += int64_t(ms * 250.0);
        }
        g_PerfCurrentBlock = 5;
    };
    for (int i = 0; i < 5; ++i)
        Frame([&] {
            stages(12.0);
            fps.Render();
        });
    EXPECT_TRUE(fps.m_buffers.empty()) << "drawn before its sixth frame";
    // Its first width is 0.8 of the device's, whatever scale the GUI is drawn at.
    ImGui::ClearIniSettings();
    GraphicsPerf::ms_frameScale = 2.0f;
    Frame([&] {
        stages(12.0);
        fps.Render();
    });
    GraphicsPerf::ms_frameScale = 1.0f;
    const ImGuiWindow* window = ImGui::FindWindowByName("###FPS");
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->SizeFull.x, 0.8f * float(kW));
    ASSERT_EQ(fps.m_buffers.size(), 5u);
    EXPECT_DOUBLE_EQ(fps.m_yMax, 0.1);
    Frame([&] {
        stages(40.0);
        fps.Render();
    });
    EXPECT_DOUBLE_EQ(fps.m_yMax, 0.1);
    EXPECT_EQ(fps.m_colormap.size(), 6u);
}

// The memory window's plots fit their y axis to the lines' values and name both axes.
TEST_F(OverlayFrame, PlotsFitTheirValuesAndLabelTheirAxes)
{
    struct Case {
        std::vector<std::vector<float>> ys;
        double lo, hi;
    };
    const Case cases[] = {{{{3, 7, 5}, {4, 9}}, 3, 9}, {{{2, 2}}, 1.5, 2.5}, {{{}, {}}, 0, 1}, {{{-4, 1}}, -4, 1}};
    for (const Case& c : cases) {
        std::vector<DebugPlotLine> lines;
        for (const auto& ys : c.ys) lines.push_back({"l", std::vector<float>(ys.size(), 0.0f), ys, 0});
        double lo = -99, hi = -99;
        DebugPlotFitY(lines, &lo, &hi);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
    }
    // Each label's glyphs are four more vertices on the window's draw list.
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen;
    auto vertices = [&](const char* x, const char* y) {
        int count = 0;
        Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 160));
            ImGui::Begin("plot probe");
            const int before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
            DebugPlot("p", -1, 100, 0, 10, 0, 1, {}, 0.8f, 0.5f, x, y);
            count = ImGui::GetWindowDrawList()->VtxBuffer.Size - before;
            ImGui::End();
        });
        return count;
    };
    EXPECT_EQ(vertices("frames", "MB") - vertices(nullptr, nullptr), 4 * 8);
}

TEST_F(OverlayFrame, FlexPanelWindowLaysOutItsBuiltInLayout)
{
    TWFlexPanelView view;
    EXPECT_FALSE(view.ConvertJSONToFLEXPANEL()) << view.m_pError;
    std::strcpy(view.m_pBuffer, "{ \"width\": 250, \"height\": ");
    EXPECT_TRUE(view.ConvertJSONToFLEXPANEL());
    EXPECT_NE(view.m_pError, nullptr);
    DoFullGC();                                   // the parsed layouts are the collector's
}

// One view converting in turn: each conversion shows its own error, never one left
// by the conversion before, and still shows it frames later; a broken text shows
// json-c's own description of it.
TEST_F(OverlayFrame, FlexPanelConversionsShowTheirOwnErrors)
{
    const char* broken = "{ \"width\": 250, \"height\": ";
    enum json_tokener_error parsed = json_tokener_success;
    json_object* tree = json_tokener_parse_verbose(broken, &parsed);
    json_object_put(tree);
    ASSERT_NE(parsed, json_tokener_success);
    struct Case {
        const char* json;
        const char* error;                        // null: "ok"
    };
    const Case cases[] = {
        {"{ \"widht\": 5 }", "unknown flexpanel style key widht"},
        {"{ \"data\": 5 }", "flexpanel data must be a struct"},
        {"{ \"width\": 250 }", nullptr},
        {"{ \"nodes\": 3 }", "'nodes' property in flexpanel data must be an array"},
        {broken, json_tokener_error_desc(parsed)},
        {"null", nullptr},
    };
    // What the frames after a conversion do to the texts the conversion met: the tick
    // resets the nursery, and a script's parse error replaces the last one.
    const auto laterFrames = [] {
        NurseryReset();
        for (int i = 0; i < 8; ++i) NurseryStrDup("################################################################", 64);
        RValue other{};
        other.kind = VALUE_UNDEFINED;
        EXPECT_FALSE(JsonParse(&other, "[1, }"));
        FREE_RValue(&other);
    };
    TWFlexPanelView view;
    for (const Case& c : cases) {
        std::strcpy(view.m_pBuffer, c.json);
        EXPECT_EQ(view.ConvertJSONToFLEXPANEL(), c.error != nullptr) << c.json;
        laterFrames();
        EXPECT_EQ(std::string(view.m_pError != nullptr ? view.m_pError : "ok"), c.error != nullptr ? c.error : "ok")
            << c.json;
    }
    DoFullGC();
}

TEST_F(OverlayFrame, FlexPanelExtentsAndMixSamplesComeFromTheirOwnSteps)
{
    // The built-in layout at 1920 x 1080: the root (250 x 475, padding 10) is not counted,
    // its content reaches 240 x 465.
    TWFlexPanelView view;
    ASSERT_FALSE(view.ConvertJSONToFLEXPANEL()) << view.m_pError;
    YGNodeCalculateLayout(view.m_pRoot, 1920.0f, 1080.0f, YGDirectionLTR);
    int mx = -1, my = -1;
    TWFlexPanelView::GetFlexPanelChildMaxContentXY(view.m_pRoot, 0, 0, &mx, &my, true);
    EXPECT_EQ(mx, 240);
    EXPECT_EQ(my, 465);
    DoFullGC();

    // Stereo samples: channel 1 of point 2 is the sixth sample; the range only widens.
    const float samples[] = {0.1f, -0.2f, 0.3f, 0.4f, -0.5f, 0.6f};
    TWAudioWindow::SampleState state;
    state.samples = samples;
    state.count = 3;
    state.channels = 2;
    state.channel = 1;
    const TWAudioWindow::PlotPoint p = TWAudioWindow::SampleGetter(2, &state);
    EXPECT_EQ(p.x, 2);
    EXPECT_FLOAT_EQ(float(p.y), 0.6f);
    EXPECT_FLOAT_EQ(float(state.minimum), 0.6f);
    EXPECT_FLOAT_EQ(float(state.maximum), 0.6f);
    TWAudioWindow::SampleGetter(0, &state);
    EXPECT_FLOAT_EQ(float(state.minimum), -0.2f);
    EXPECT_FLOAT_EQ(float(state.maximum), 0.6f);
    // The plot spans the range with half its width above and below (0.5 when flat); a
    // window open before any sample gets a unit range, never a reversed or empty one.
    struct Limits {
        double minimum, maximum;
        int32_t count;
        double xMax, yMin, yMax;
    };
    for (const Limits& c : {Limits{-0.2, 0.6, 3, 3, -0.6, 1.0}, Limits{0.25, 0.25, 8, 8, -0.25, 0.75},
                            Limits{TWAudioWindow::SampleState{}.minimum, TWAudioWindow::SampleState{}.maximum, 0,
                                   1, -0.5, 0.5}}) {
        const TWAudioWindow::PlotLimits got = TWAudioWindow::MixPlotLimits(c.minimum, c.maximum, c.count);
        EXPECT_DOUBLE_EQ(got.xMax, c.xMax) << c.minimum << ".." << c.maximum;
        EXPECT_DOUBLE_EQ(got.yMin, c.yMin) << c.minimum << ".." << c.maximum;
        EXPECT_DOUBLE_EQ(got.yMax, c.yMax) << c.minimum << ".." << c.maximum;
    }
}

TEST_F(OverlayFrame, ControlBuiltinsTakeArraysDefaultsAndRefuseWhatCannotBeCalled)
{
    RValue view = Call("dbg_view", {Str("Builtins"), Real(1)});
    Call("dbg_section", {Str("Rows")});
    SetGlobal("a", Real(1));
    SetGlobal("b", Real(2));
    RValue refs = Undefined();
    MakeArrayValue(&refs, g_pGlobal);
    RValue ra = GlobalRef("a"), rb = GlobalRef("b");
    SET_RValue_Array(&refs, &ra, nullptr, 0);
    SET_RValue_Array(&refs, &rb, nullptr, 1);
    const uint32_t before = DBGControl::ms_globalID;
    RValue last = Call("dbg_slider", {refs});
    ASSERT_EQ(last.Kind(), VALUE_PTR);
    EXPECT_EQ(DBGControl::ms_globalID, before + 2);
    auto* slider = static_cast<DBGSlider*>(last.ptr);
    EXPECT_STREQ(slider->m_pLabel, "b");
    EXPECT_EQ(slider->m_min, 2.2250738585072014e-308);
    EXPECT_EQ(slider->m_max, 1.7976931348623157e308);
    EXPECT_EQ(slider->m_step, -1.0);

    // Low, Mid:10, High: 11 selects High, 3 matches nothing and selects Low.
    SetGlobal("level", Real(11));
    RValue drop = Call("dbg_drop_down", {GlobalRef("level"), Str("Low,Mid:10,High")});
    EXPECT_EQ(static_cast<DBGDropDown*>(drop.ptr)->Selected(), 2);
    SetGlobal("level", Real(3));
    EXPECT_EQ(static_cast<DBGDropDown*>(drop.ptr)->Selected(), 0);

    bool raised = false;
    try {
        Call("dbg_button", {Str("Go"), Real(1e9)});   // names no built-in or script
    } catch (const QFTWSException&) {
        raised = true;
    }
    EXPECT_TRUE(raised) << "a number is no function";
    RValue text = Call("dbg_text", {Str("fixed line")});
    EXPECT_STREQ(static_cast<DBGText*>(text.ptr)->m_pLabel, "fixed line");
    // The text lines take a reference at the table's count (below its capacity) as none:
    // the line is still made, where the other controls make nothing.
    ASSERT_LT(g_numDbgRefs, g_capacityDbgRefs);
    RValue past = GlobalRef("a");
    past.v64 = (past.v64 & ~uint64_t(0xFFFFFFFF)) | uint32_t(g_numDbgRefs);
    EXPECT_EQ(Call("dbg_watch", {past}).Kind(), VALUE_UNDEFINED);
    for (const char* name : {"dbg_text", "dbg_text_separator"}) {
        const uint32_t made = DBGControl::ms_globalID;
        EXPECT_EQ(Call(name, {past}).Kind(), VALUE_PTR) << name;
        EXPECT_EQ(DBGControl::ms_globalID, made + 1) << name;
    }
    EXPECT_EQ(Debug_RefText(nullptr), "Unable to evaluate");
    FREE_RValue(&refs);
    Call("dbg_view_delete", {view});
    DoFullGC();                                   // the array of references is the collector's
}

// Each button keeps the function it was given in a global of its own: a plain button
// and sprite buttons made after it must not share that global, or the first would call
// the later one's function.
TEST_F(OverlayFrame, EveryButtonKeepsTheFunctionItWasGiven)
{
    RValue view = Call("dbg_view", {Str("Own actions"), Real(1)});
    SetGlobal("spr", Real(0));
    SetGlobal("frame", Real(0));
    int abs = -1, floor = -1;
    ASSERT_TRUE(Code_Function_Find("abs", &abs));
    ASSERT_TRUE(Code_Function_Find("floor", &floor));
    RValue plain = Call("dbg_button", {Str("Go"), Real(abs)});
    ASSERT_EQ(plain.Kind(), VALUE_PTR);
    std::vector<DBGSpriteButton*> sprites;
    for (int i = 0; i < 3; ++i) {
        RValue made = Call("dbg_sprite_button", {Real(floor), GlobalRef("spr"), GlobalRef("frame")});
        ASSERT_EQ(made.Kind(), VALUE_PTR);
        sprites.push_back(static_cast<DBGSpriteButton*>(made.ptr));
    }
    RValue held = Undefined();
    ASSERT_TRUE(static_cast<DBGButton*>(plain.ptr)->m_pRef->Get(&held));
    EXPECT_EQ(held.Kind(), VALUE_REAL);
    EXPECT_EQ(held.val, double(abs)) << "the plain button's function was replaced";
    for (DBGSpriteButton* b : sprites) {
        RValue method = Undefined();
        ASSERT_TRUE(b->m_pMethodRef->Get(&method));
        EXPECT_EQ(method.val, double(floor));
    }
    Call("dbg_view_delete", {view});
    DoFullGC();
}

TEST_F(OverlayFrame, ButtonActionsRaiseOnlyForWhatCouldNameAFunction)
{
    RValue view = Call("dbg_view", {Str("Actions"), Real(1)});
    SetGlobal("spr", Real(0));
    SetGlobal("frame", Real(0));
    int abs = -1;
    ASSERT_TRUE(Code_Function_Find("abs", &abs));
    struct Case {
        const char* what;
        std::function<RValue()> action;   // made afresh for each call, which frees its arguments
        bool raises, adds;
    };
    const Case cases[] = {
        {"a built-in's number", [&] { return Real(abs); }, false, true},
        {"a number naming nothing", [] { return Real(1e9); }, true, false},
        {"an int64 naming nothing",
         [] {
             RValue v{};
             v.kind = VALUE_INT64;
             v.v64 = 1000000000;
             return v;
         },
         true, false},
        {"a script reference naming nothing", [] { return MakeRef(REF_SCRIPT, 1000000000); }, true, false},
        {"a plain struct",
         [] {
             RValue v{};
             v.kind = VALUE_OBJECT;
             v.pObj = g_pGlobal;
             return v;
         },
         false, false},
        {"a string", [] { return Str("not a function"); }, false, false},
    };
    for (const Case& c : cases) {
        for (const bool sprite : {false, true}) {
            bool raised = false;
            RValue result = Undefined();
            try {
                result = sprite ? Call("dbg_sprite_button", {c.action(), GlobalRef("spr"), GlobalRef("frame")})
                                : Call("dbg_button", {Str("Go"), c.action()});
            } catch (const QFTWSException&) {
                raised = true;
            }
            EXPECT_EQ(raised, c.raises) << c.what << (sprite ? " (sprite button)" : "");
            EXPECT_EQ(result.Kind() == VALUE_PTR, c.adds) << c.what << (sprite ? " (sprite button)" : "");
        }
    }
    Call("dbg_view_delete", {view});
    DoFullGC();
}
