// The overlay's log window and its command line.
#include "debug/debug_console.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "builtins/script_resource_builtins.h"
#include "core/code_variable.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/qf_str_builder.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/threads.h"
#include "platform/os/console_output.h"
#include "runner/game_file.h"
#include "runner/object_main.h"
#include "script/code_constant.h"
#include "script/code_function.h"
#include "script/script_exception.h"
#include "script/script_main.h"
#include "script/variable_access.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"

// ---------------------------------------------------------------- the log text

namespace {

// The mutex is built on the first call, so a print made while other static objects are still being
// constructed already finds it.
Mutex& TextMutex()
{
    static Mutex mutex("g_ImGuiTextMutex");
    return mutex;
}
std::string g_ImGuiTextBuff;                      // under TextMutex
// Holds the hook that was in place before ours. ImGui_OutputFunc reads it after releasing
// TextMutex, so the atomic is what guards it.
std::atomic<ConsoleOutputHook> s_previousHook{nullptr};

// The start of the first line that begins beyond position e, or npos. "\r\n" and
// "\n\r" count as one break.
size_t FirstLineStartBeyond(const std::string& text, size_t e)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') continue;
        // Only a differing second character joins the break: "\r\n" is stepped over as one, while
        // "\n\n" stays two breaks with an empty line between.
        if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r') && text[i + 1] != c) ++i;
        // The comparison is strict, so a line starting exactly at e does not count. In
        // "ab\ncd\nef", e = 1 gives 3, and e = 3 gives 6.
        if (i + 1 > e) return i + 1;
    }
    return std::string::npos;
}

}  // namespace

// Appends the text under the lock, trims whole lines from the front, then passes the same text on.
// The forwarding comes after the unlock, so the previous hook may take as long as it needs without
// blocking Render or other printing threads.
void ImGui_OutputFunc(const char* text)
{
    if (text == nullptr) return;
    TextMutex().Lock();
    g_ImGuiTextBuff += text;
    // Kept signed so that a text below the limit gives a negative excess instead of a huge one.
    // With a limit of 1000 and 1200 bytes held, the excess is 200 and the cut falls at the first
    // line starting after offset 200.
    const int64_t excess = int64_t(g_ImGuiTextBuff.size()) - g_ImGuiTextBuffLimit;
    if (excess > 0) {
        const size_t start = FirstLineStartBeyond(g_ImGuiTextBuff, size_t(excess));
        // Without a line break beyond the excess nothing is cut, and the text stays over its limit
        // until a later print brings one. The log therefore never begins in the middle of a line
        // because of trimming.
        if (start != std::string::npos) g_ImGuiTextBuff.erase(0, start);
    }
    TextMutex().Unlock();
    if (ConsoleOutputHook previous = s_previousHook.load()) previous(text);
}

void DebugConsole_InstallOutputHook()
{
    const ConsoleOutputHook current = g_pOutputFunc.load();
    // Installing twice must do nothing: otherwise ImGui_OutputFunc would be saved as its own
    // previous hook and call itself without end.
    if (current == ImGui_OutputFunc) return;
    // Saved before the new hook goes live, so the first text to arrive through it is already
    // forwarded.
    s_previousHook = current;
    SetConsoleOutputHook(ImGui_OutputFunc);
}

// Returns a copy taken under the lock, which the caller can read while other threads go on
// printing.
std::string DebugConsole_LogText()
{
    TextMutex().Lock();
    std::string copy = g_ImGuiTextBuff;
    TextMutex().Unlock();
    return copy;
}

void DebugConsole_ClearLog()
{
    TextMutex().Lock();
    g_ImGuiTextBuff.clear();
    // clear() alone normally keeps the capacity; this asks for the memory to be given back as
    // well.
    g_ImGuiTextBuff.shrink_to_fit();
    TextMutex().Unlock();
}

// ---------------------------------------------------------------- history entries

LogText::LogText(const char* text) : m_pText(QFStrDup(text)) {}

// Frees the copy the constructor made; the string passed to the constructor stays the caller's.
LogText::~LogText() { MemoryManager::Free(m_pText); }

// ---------------------------------------------------------------- commands

const char* TWLogWindow::ms_pPrefix = "";
int TWLogWindow::ms_nLenPrefix = 0;

TWLogWindow::TWLogWindow() : TWDebugWindowBase("Log", 0x4) {}

// Splits the line in place. The pointers lead into line itself, so line must outlive them, and the
// caller frees the array but not the strings. Quotes stay in the argument for ConvertToRValue to
// see: show "a b" 3 gives show, "a b" with its quotes, and 3.
void TWLogWindow::CreateArgumentArray(char* line, int size, int* count, char*** arguments)
{
    std::vector<char*> found;
    int i = 0;
    while (i < size && line[i] != '\0') {
        while (i < size && line[i] != '\0' && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // Blanks at the end of the line stop here and add no empty argument.
        if (i >= size || line[i] == '\0') break;
        found.push_back(line + i);
        bool quoted = false;
        while (i < size && line[i] != '\0' && (quoted || !std::isspace(static_cast<unsigned char>(line[i])))) {
            // A quote switches the state wherever it stands in a word, so whitespace inside quotes
            // does not split. An unclosed quote runs to the end of the line.
            if (line[i] == '"') quoted = !quoted;
            ++i;
        }
        // The separator becomes the argument's terminator. At the end of the line there is none to
        // overwrite, as the terminator is already there.
        if (i < size && line[i] != '\0') line[i++] = '\0';
    }
    *count = int(found.size());
    *arguments = static_cast<char**>(MemoryManager::Alloc((found.size() + 1) * sizeof(char*), __FILE__, __LINE__, true));
    for (size_t k = 0; k < found.size(); ++k) (*arguments)[k] = found[k];
}

// Tries the readings in a fixed order: quoted text, global, a named constant, true or false, a
// number, and last the word itself as a string. So 12 becomes a real, while "12" in quotes becomes
// a string.
void TWLogWindow::ConvertToRValue(RValue& value, const char* text)
{
    value.flags = 0;
    if (text == nullptr) {
        value.kind = VALUE_UNDEFINED;
        value.v64 = 0;
        return;
    }
    if (text[0] == '"') {
        const size_t n = std::strlen(text);
        // Drops the first and last characters: "ab" with its quotes has n = 4 and yields the 2
        // characters from offset 1. A lone quote has n = 1, where n - 2 would wrap around, so it
        // gives an empty string.
        const std::string inner = n >= 2 ? std::string(text + 1, n - 2) : std::string();
        QFSetString(&value, inner.c_str());
        return;
    }
    if (std::strcmp(text, "global") == 0) {
        value.kind = VALUE_OBJECT;
        value.pObj = g_pGlobal;
        return;
    }
    // Only a name can be an asset's: numbers are not looked up.
    if (CheckConstName(text) && Code_Constant_Find(text, &value)) return;
    if (std::strcmp(text, "true") == 0 || std::strcmp(text, "false") == 0) {
        value.kind = VALUE_BOOL;
        value.val = text[0] == 't' ? 1.0 : 0.0;
        return;
    }
    bool failed = false;
    const double number = ConvertStringToDouble(text, false, &failed);
    if (!failed) {
        value.kind = VALUE_REAL;
        value.val = number;
        return;
    }
    // A word that fits nothing else is passed as text, so quotes are needed only for text with
    // whitespace or text that would read as something else.
    QFSetString(&value, text);
}

namespace {

// A member of a struct by name, or null when it has none.
bool StructMember(QFObjectBase* object, const char* name, RValue* out)
{
    const int slot = Code_Variable_Find_Slot_From_Name(object, name);
    return slot >= 0 && Variable_GetValue_Direct(object, slot, ARRAY_INDEX_NO_INDEX, out, false, false);
}

// Writes the heading, then a struct's message and its stack trace, one frame a line. Any other
// thrown value gives only the heading and a line end.
void AppendException(QFStrBuilder& text, const RValue& error)
{
    text << "ERROR : ";
    if (error.Kind() == VALUE_OBJECT && error.pObj != nullptr) {
        // Starts as undefined, so that when the member is missing both the kind test and the
        // release below still work on a defined value.
        RValue message{};
        message.kind = VALUE_UNDEFINED;
        if (StructMember(error.pObj, "message", &message) && message.Kind() == VALUE_STRING) text << message;
        text << "\n";
        RValue trace{};
        trace.kind = VALUE_UNDEFINED;
        if (StructMember(error.pObj, "stacktrace", &trace) && trace.Kind() == VALUE_ARRAY && trace.pArray != nullptr) {
            for (int i = 0; i < trace.pArray->length; ++i) {
                const RValue& frame = trace.pArray->m_Array[i];
                if (frame.Kind() == VALUE_STRING) text << frame;
                text << "\n";
            }
        }
        // The reads took references: without their release every error the console
        // reported kept its message text after the error itself was collected.
        FREE_RValue(&message);
        FREE_RValue(&trace);
    } else {
        text << "\n";
    }
}

}  // namespace

// Looks the name up as a built-in function, then as a script, then as a built-in variable. A
// variable is only printed, and further arguments are ignored. quiet holds back values and script
// errors, but not the message for an unknown command.
void TWLogWindow::Execute(int count, char** arguments, bool quiet)
{
    if (count < 1) return;
    int id = -1;
    if (!Code_Function_Find(arguments[0], &id)) id = Script_Find_Id(arguments[0]);
    CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
    if (id < 0) {
        const int variable = Variable_BuiltIn_Find(arguments[0]);
        if (variable < 0) {
            dbg_csol->Output("ERROR : unknown command \"%s\"\n", arguments[0]);
            return;
        }
        RValue value{};
        value.kind = VALUE_UNDEFINED;
        Variable_GetBuiltIn_Direct(g_pGlobal, variable, 0, &value);
        QFStrBuilder text;
        text << value;
        if (!quiet) dbg_csol->Output("%s\n", text.buffer());
        FREE_RValue(&value);
        return;
    }
    std::vector<RValue> values(static_cast<size_t>(count));
    // F_ScriptExecute gets what to call as its first argument, so the id takes the slot of the
    // command's name: foo 1 2 becomes id, 1, 2 with a count of 3.
    values[0].flags = 0;
    values[0].kind = VALUE_REAL;
    values[0].val = double(id);
    for (int i = 1; i < count; ++i) ConvertToRValue(values[size_t(i)], arguments[i]);
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    QFStrBuilder text;
    // Script errors have to stop here. Passing up through Render, they would skip its ImGui::End
    // and leave the window stack unbalanced.
    try {
        F_ScriptExecute(result, global, global, count, values.data());
        text << result;
    } catch (const QFTWSException& e) {
        AppendException(text, e.m_value);
    } catch (...) {
        text << "ERROR : unhandled exception";
    }
    if (!quiet) dbg_csol->Output("%s\n", text.buffer());
    // The result has been turned into text by now, so it can be released, as can the argument
    // values, including strings made by ConvertToRValue.
    FREE_RValue(&result);
    for (RValue& v : values) FREE_RValue(&v);
}

// ---------------------------------------------------------------- completion

bool TWLogWindow::CandidateCompareFunc(const char* a, const char* b)
{
    // Names that begin with the prefix come first, then shorter ones, then byte order. For "draw"
    // the order is draw_self, draw_text, redraw, although redraw is the shortest.
    const bool pa = std::strncmp(a, ms_pPrefix, size_t(ms_nLenPrefix)) == 0;
    const bool pb = std::strncmp(b, ms_pPrefix, size_t(ms_nLenPrefix)) == 0;
    if (pa != pb) return pa;
    const size_t la = std::strlen(a), lb = std::strlen(b);
    if (la != lb) return la < lb;
    // Only identical names compare as equal, which keeps the strict ordering that std::sort
    // requires.
    return std::strcmp(a, b) < 0;
}

// Collects every name containing pattern, case sensitive, from functions, variables, objects and
// the game's strings. The list holds pointers, not copies, so it is valid only as long as those
// names are.
void TWLogWindow::PopulateCandidates(std::vector<const char*>& candidates, const char* pattern)
{
    candidates.clear();
    for (int i = 0; i < the_numb; ++i) {
        const char* name = the_functions[i].f_name;
        // Leaves out names with "@" in first or second place. The test of name[0] keeps an empty
        // name from being read past its terminator.
        if (name == nullptr || name[0] == '@' || (name[0] != '\0' && name[1] == '@')) continue;
        if (std::strstr(name, pattern) != nullptr) candidates.push_back(name);
    }
    for (int i = 0; i < builtin_numb; ++i) {
        const char* name = builtin_variables[i].f_name;
        if (name != nullptr && std::strstr(name, pattern) != nullptr) candidates.push_back(name);
    }
    for (int i = 0; i < g_ObjectNumber; ++i) {
        if (!Object_Exists(i)) continue;
        const char* name = Object_Name(i);
        if (std::strstr(name, pattern) != nullptr) candidates.push_back(name);
    }
    for (int i = 0;; ++i) {
        const char* s = GameData_String(i);
        if (s == nullptr) break;
        // Strings with a space, a line break or "@" are passed over, since a candidate replaces a
        // single word of the line.
        if (std::strpbrk(s, " \r\n@") != nullptr || std::strstr(s, pattern) == nullptr) continue;
        // Compares the text rather than the pointer, so a string that repeats a name already
        // collected is not listed twice.
        if (std::none_of(candidates.begin(), candidates.end(), [&](const char* c) { return std::strcmp(c, s) == 0; }))
            candidates.push_back(s);
    }
    // std::sort takes a plain function here, so the prefix reaches it through statics. They borrow
    // pattern, which belongs to the caller, and the pointer is therefore reset right after the
    // sort.
    ms_pPrefix = pattern;
    ms_nLenPrefix = int(std::strlen(pattern));
    std::sort(candidates.begin(), candidates.end(), CandidateCompareFunc);
    ms_pPrefix = "";
}

namespace {

// The span before the cursor: from the first whitespace found scanning back (or the
// line's start) to the cursor.
int SpanStart(const char* buffer, int cursor)
{
    // The result may be the whitespace itself: in "foo ba" with the cursor at 6 it is 3, and
    // callers step past it to 4. Without whitespace it is 0.
    int i = cursor;
    while (i > 0 && !std::isspace(static_cast<unsigned char>(buffer[i]))) --i;
    return i;
}

}  // namespace

void TWLogWindow::CheckAndPopulateCandidates(ImGuiInputTextCallbackData* data)
{
    const int start = SpanStart(data->Buf, data->CursorPos);
    const int span = data->CursorPos - start;
    // The span counts the leading whitespace, so a first word needs two letters but a later one
    // only one: "foo b" gives 5 - 3 = 2. An unchanged length skips the rebuild, as this runs on
    // every frame while the popup is open.
    if (span < 2 || span == m_lastSpanLength) return;
    m_lastSpanLength = span;
    const int wordStart = std::isspace(static_cast<unsigned char>(data->Buf[start])) ? start + 1 : start;
    const std::string word(data->Buf + wordStart, size_t(data->CursorPos - wordStart));
    PopulateCandidates(m_candidates, word.c_str());
    if (!m_candidates.empty()) {
        m_popupShown = true;
        m_highlighted = 0;
        m_reclaimFocus = true;
    }
}

// Runs inside ImGui::InputText, with the window passed as user data. The line being edited is
// ImGui's to change, so edits go through DeleteChars and InsertChars rather than m_input.
int TWLogWindow::MyCallback(ImGuiInputTextCallbackData* data)
{
    auto* self = static_cast<TWLogWindow*>(data->UserData);
    switch (data->EventFlag) {
    case ImGuiInputTextFlags_CallbackAlways:
        if (!self->m_popupShown) break;
        // A choice made by Enter or a click is only noted in m_chosen; this is where it enters the
        // line.
        if (self->m_chosen >= 0) {
            if (self->m_chosen < int(self->m_candidates.size())) {
                const int start = SpanStart(data->Buf, data->CursorPos);
                const int wordStart = std::isspace(static_cast<unsigned char>(data->Buf[start])) ? start + 1 : start;
                // Replaces the typed part only. In "foo dra" with the cursor at 7, three
                // characters go from offset 4, the cursor moves back to 4, and the candidate is
                // inserted there.
                data->DeleteChars(wordStart, data->CursorPos - wordStart);
                data->InsertChars(data->CursorPos, self->m_candidates[size_t(self->m_chosen)]);
            }
            self->m_popupShown = false;
            self->m_chosen = self->m_highlighted = -1;
        } else {
            self->CheckAndPopulateCandidates(data);
        }
        break;
    case ImGuiInputTextFlags_CallbackCompletion: self->CheckAndPopulateCandidates(data); break;
    case ImGuiInputTextFlags_CallbackHistory: {
        const bool up = data->EventKey == ImGuiKey_UpArrow;
        if (self->m_popupShown) {
            const int n = int(self->m_candidates.size());
            // An empty list has nothing to highlight, and the remainder below would divide by
            // zero.
            if (n == 0) break;
            // Both directions wrap: with three candidates, up from 0 goes to 2 and down from 2
            // goes to 0.
            if (up) self->m_highlighted = self->m_highlighted <= 0 ? n - 1 : self->m_highlighted - 1;
            else self->m_highlighted = (self->m_highlighted + 1) % n;
            self->m_scrollToHighlighted = true;
            break;
        }
        if (const char* text = self->HistoryStep(up)) {
            data->DeleteChars(0, data->BufTextLen);
            data->InsertChars(0, text);
        }
        break;
    }
    default: break;
    }
    return 0;
}

// The first step in either direction gives the newest line, because SubmitLine clears the
// position. After that, up from the oldest wraps to the newest and down from the newest wraps to
// the oldest.
const char* TWLogWindow::HistoryStep(bool up)
{
    if (m_pHistoryLast == nullptr) return nullptr;
    if (m_pHistoryPos == nullptr) m_pHistoryPos = m_pHistoryLast;
    else if (up) m_pHistoryPos = m_pHistoryPos->m_pPrev != nullptr ? static_cast<LogText*>(m_pHistoryPos->m_pPrev) : m_pHistoryLast;
    else m_pHistoryPos = m_pHistoryPos->m_pNext != nullptr ? static_cast<LogText*>(m_pHistoryPos->m_pNext) : m_pHistoryFirst;
    return m_pHistoryPos->m_pText;
}

void TWLogWindow::SubmitLine(const char* line)
{
    m_scrollToBottom = true;
    auto* entry = new LogText(line);
    // Splitting writes terminators into the text, so it works on a copy, and line stays whole for
    // the echo. The copy must live until Execute returns, since the arguments point into it.
    std::string work = line;
    int count = 0;
    char** arguments = nullptr;
    CreateArgumentArray(work.data(), int(work.size()), &count, &arguments);
    if (count == 0) {
        delete entry;
    } else {
        entry->m_pPrev = m_pHistoryLast;
        if (m_pHistoryLast != nullptr) m_pHistoryLast->m_pNext = entry;
        else m_pHistoryFirst = entry;
        m_pHistoryLast = entry;
        // Echoed before the command runs, so that its output follows it in the log.
        dbg_csol->Output(">%s\n", line);
        Execute(count, arguments, false);
    }
    m_reclaimFocus = true;
    m_input[0] = '\0';
    m_pHistoryPos = nullptr;
    MemoryManager::Free(arguments);
    m_popupShown = false;
    m_highlighted = -1;
}

void TWLogWindow::DrawAutoComplete(float x, float y, float w, float h, bool* focused)
{
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::SetNextWindowPos(ImVec2(x, y));
    ImGui::SetNextWindowSize(ImVec2(w, h));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_HorizontalScrollbar |
                                   ImGuiWindowFlags_NoNav;
    ImGui::Begin("input_popup", nullptr, flags);
    ImGui::PushAllowKeyboardFocus(false);
    for (int i = 0; i < int(m_candidates.size()); ++i) {
        // The same name can occur twice, and ImGui derives a row's identity from its label; the
        // index keeps the rows apart.
        ImGui::PushID(i);
        const bool highlighted = i == m_highlighted;
        if (highlighted) ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(1, 0, 0, 1));
        if (ImGui::Selectable(m_candidates[size_t(i)], highlighted)) m_chosen = i;
        if (highlighted) {
            ImGui::PopStyleColor();
            // Scrolls once for each arrow key press, leaving the user free to scroll the list at
            // other times.
            if (m_scrollToHighlighted) {
                ImGui::SetScrollHereY(0.5f);
                m_scrollToHighlighted = false;
            }
        }
        ImGui::PopID();
    }
    ImGui::PopAllowKeyboardFocus();
    *focused = ImGui::IsWindowFocused();
    ImGui::End();
    ImGui::PopStyleVar();
}

// ---------------------------------------------------------------- the window

void TWLogWindow::Render()
{
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    bool collapsed = true;
    float popupX = 0, popupY = 0, popupW = 0, popupH = 0;
    if (ImGui::Begin("console", &m_open)) {
        collapsed = false;
        // Held while the window is drawn, because the text is read in place and an append from
        // another thread could move its memory.
        TextMutex().Lock();
        const ImGuiStyle& style = ImGui::GetStyle();
        // The negative height passed to BeginChild leaves this much room under the log for the
        // separator and input line.
        const float footer = style.ItemSpacing.y + ImGui::GetFrameHeightWithSpacing();
        ImGui::BeginChild("scrolling", ImVec2(0, -footer), false, ImGuiWindowFlags_HorizontalScrollbar);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 1));
        ImGui::TextUnformatted(g_ImGuiTextBuff.data(), g_ImGuiTextBuff.data() + g_ImGuiTextBuff.size());
        if (m_scrollToBottom) ImGui::SetScrollHereY(1.0f);
        ImGui::PopStyleVar();
        ImGui::EndChild();
        ImGui::Separator();
        if (ImGui::IsWindowAppearing() || m_reclaimFocus) {
            ImGui::SetKeyboardFocusHere();
            m_reclaimFocus = false;
        }
        ImGui::PushItemWidth(-12.0f * style.ItemSpacing.x);
        ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCompletion |
                                    ImGuiInputTextFlags_CallbackHistory | ImGuiInputTextFlags_CallbackAlways;
        if (m_popupShown) flags |= ImGuiInputTextFlags_AlwaysOverwrite;
        const bool entered = ImGui::InputText("##Console", m_input, sizeof m_input, flags, MyCallback, this);
        ImGui::PopItemWidth();
        const ImVec2 lineMin = ImGui::GetItemRectMin(), lineMax = ImGui::GetItemRectMax();
        if (entered) {
            // With the popup open, Enter picks the highlighted candidate instead of running the
            // line.
            if (m_popupShown) {
                m_chosen = m_highlighted;
            } else {
                // The command runs script code that may wait on another thread which
                // prints (the collector, a loader): held here, that print would never return.
                TextMutex().Unlock();
                const std::string line = m_input;
                SubmitLine(line.c_str());
                TextMutex().Lock();
            }
        }
        // MyCallback runs only while the input is active, and Enter ends that, so the focus goes
        // back to it for the choice to be inserted.
        if (m_chosen >= 0) ImGui::SetKeyboardFocusHere(-1);
        // Gives the keyboard back to the input when nothing else in the window uses it. Frames
        // with a click are left out so that the click can reach its target.
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ImGui::IsAnyItemActive() &&
            !ImGui::IsMouseClicked(0)) {
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
                m_popupShown = false;
                m_chosen = m_highlighted = -1;
                m_input[0] = '\0';
            }
            ImGui::SetKeyboardFocusHere(-1);
        }
        popupX = lineMin.x;
        popupY = lineMax.y;
        popupW = (lineMax.x - lineMin.x) - 60.0f;
        popupH = 4.0f * ImGui::GetFrameHeightWithSpacing();
        ImGui::SameLine();
        if (ImGui::Button("Clear")) {
            // Cleared directly, since DebugConsole_ClearLog would lock TextMutex, which is already
            // held here.
            g_ImGuiTextBuff.clear();
            g_ImGuiTextBuff.shrink_to_fit();
        }
        ImGui::SameLine();
        if (ImGui::Button("Copy")) ImGui::LogToClipboard(-1);
        TextMutex().Unlock();
    }
    UpdateWindowState();
    // Asked before End, because it refers to the window currently being built.
    const bool windowFocused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootWindow);
    // ImGui requires End even when Begin returned false for a collapsed window.
    ImGui::End();
    if (m_popupShown && !collapsed) {
        bool popupFocused = false;
        DrawAutoComplete(popupX, popupY, popupW, popupH, &popupFocused);
        // The popup closes once the focus is in neither window, for instance after a click
        // elsewhere.
        if (!windowFocused && !popupFocused) m_popupShown = false;
    }
}
