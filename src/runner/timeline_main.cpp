// Time lines and their list.
#include "runner/timeline_main.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "runner/event_state.h"
#include "script/code_entry.h"
#include "runner/object_main.h"

namespace {

constexpr uint64_t kActionHeadBytes = 40;          // what an event reads of its first action

struct Slot {
    CTimeLine* line = nullptr;                    // owned
    const char* name = nullptr;
    bool ownsName = false;                        // added at run time: a QFStrDup copy
};
std::vector<Slot> s_lines;

void FreeSlot(Slot& slot)
{
    CTimeLine::Free(slot.line);
    if (slot.ownsName) QFStrFree(slot.name);
    slot = Slot{};
}

}  // namespace

// ---------------------------------------------------------------- records

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::DropEntry(uintptr_t entry)
{
    if (entry != 0 && !IsScript(entry)) delete reinterpret_cast<CEvent*>(entry);
}

void CTimeLine::Clear()
{
    for (uintptr_t entry : m_entries) DropEntry(entry);
    m_entries.clear();
    m_steps.clear();
}

bool CTimeLine::LoadFromChunk(const uint8_t* record, const uint8_t* base, uint32_t size)
{
    Clear();
    const uint64_t at = uint64_t(record - base);
    const uint8_t* head = DataRange(base, size, at, 8);
    if (head == nullptr) return false;
    int32_t moments;
    std::memcpy(&moments, head + 4, 4);
    if (moments < 0 || DataRange(base, size, at + 8, uint64_t(moments) * 8) == nullptr) return false;
    for (int32_t k = 0; k < moments; ++k) {
        int32_t step;
        std::memcpy(&step, record + 8 + 8 * size_t(k), 4);
        const uint32_t eventAt = ReadU32(record + 12 + 8 * size_t(k));
        const uint8_t* list = DataRange(base, size, eventAt, 4);
        CEvent* event = new CEvent();
        if (eventAt == 0 || list == nullptr || !event->LoadFromChunk(list, base, size)) {
            delete event;
            return false;
        }
        m_steps.push_back(step);
        m_entries.push_back(reinterpret_cast<uintptr_t>(event));
    }
    return true;
}

bool CTimeLine::Compile()
{
    Current_Event_Type = EVENT_TIMELINE_MOMENT;
    for (int32_t i = 0; i < GetCount(); ++i) {
        Current_Event_Number = m_steps[size_t(i)];
        if (CEvent* event = GetEvent(i)) event->Compile();
    }
    return true;
}

CEvent* CTimeLine::GetEvent(int32_t i, int32_t* script) const
{
    if (script != nullptr) *script = -1;
    if (i < 0 || i >= GetCount()) return nullptr;
    const uintptr_t entry = m_entries[size_t(i)];
    if (IsScript(entry)) {
        if (script != nullptr) *script = int32_t(entry >> 1);
        return nullptr;
    }
    return reinterpret_cast<CEvent*>(entry);
}

int32_t CTimeLine::GetStep(int32_t i) const { return i >= 0 && i < GetCount() ? m_steps[size_t(i)] : 0; }

int32_t CTimeLine::Find(int32_t step) const
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (m_steps[size_t(i)] == step) return i;
    return -1;
}

int32_t CTimeLine::FindLarger(double x) const
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (double(m_steps[size_t(i)]) >= x) return i;
    return GetCount();
}

int32_t CTimeLine::FindSmaller(double x) const
{
    for (int32_t i = GetCount() - 1; i >= 0; --i)
        if (double(m_steps[size_t(i)]) <= x) return i;
    return -1;
}

void CTimeLine::Insert(int32_t step, uintptr_t entry)
{
    size_t at = 0;
    for (size_t i = 0; i < m_steps.size(); ++i)
        if (m_steps[i] < step) at = i + 1;
    m_steps.insert(m_steps.begin() + std::ptrdiff_t(at), step);
    m_entries.insert(m_entries.begin() + std::ptrdiff_t(at), entry);
}

void CTimeLine::AddMoment(int32_t step)
{
    if (Find(step) < 0) Insert(step, reinterpret_cast<uintptr_t>(new CEvent()));
}

void CTimeLine::AddMomentScript(int32_t step, int32_t script)
{
    if (Find(step) < 0) Insert(step, (uintptr_t(uint32_t(script)) << 1) | 1);
}

void CTimeLine::MakeMomentScript(int32_t step, int32_t script)
{
    const int32_t i = Find(step);
    if (i < 0) return;
    DropEntry(m_entries[size_t(i)]);
    m_entries[size_t(i)] = (uintptr_t(uint32_t(script)) << 1) | 1;
}

void CTimeLine::DeleteMoment(int32_t step)
{
    const int32_t i = Find(step);
    if (i < 0) return;
    DropEntry(m_entries[size_t(i)]);
    m_entries.erase(m_entries.begin() + i);
    m_steps.erase(m_steps.begin() + i);
}

// ---------------------------------------------------------------- the list

void TimeLine_Init() { TimeLine_Quit(); }

bool TimeLine_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    TimeLine_Quit();
    const CodeMark made = Code_Mark();
    auto refuse = [&](const char* format, int64_t value) {
        GameData_Error(format, (long long)value);
        TimeLine_Quit();
        Code_FreeSince(made);                     // the moments' entries
        return false;
    };
    if (length < 4) return refuse("chunk \"TMLN\" has no time-line count (%lld bytes)", length);
    int32_t count;
    std::memcpy(&count, chunk, 4);
    if (count < 0 || uint64_t(count) * 4 > uint64_t(length) - 4)
        return refuse("chunk \"TMLN\" is shorter than its count of %lld time lines says", count);
    // Slots may share a record (each builds its own line); the budget bounds what that costs.
    ChunkBudget budget("TMLN", length);
    s_lines.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * size_t(i));
        if (at == 0) continue;
        const uint8_t* record = DataRange(base, g_nWADSize, at, 8);
        // The line, and per moment its step, its event and the event's code entry.
        const uint64_t moments = record != nullptr ? ReadU32(record + 4) : 0;
        if (!budget.Make(sizeof(CTimeLine) + moments * (4 + sizeof(uintptr_t) + sizeof(CEvent) + sizeof(CCode))) ||
            !budget.Read(8 + moments * (8 + 4 + kActionHeadBytes)))
            return refuse("chunk \"TMLN\": time line %lld is over the chunk's budget", i);
        Slot& slot = s_lines[size_t(i)];
        slot.line = new CTimeLine();
        if (record == nullptr || !slot.line->LoadFromChunk(record, base, g_nWADSize))
            return refuse("chunk \"TMLN\": time line %lld lies outside the file", i);
        const uint32_t nameAt = ReadU32(record);
        if (nameAt != 0) {
            slot.name = budget.Text(base, g_nWADSize, nameAt);
            if (slot.name == nullptr)
                return refuse(budget.Over() ? "chunk \"TMLN\": time line %lld is over the chunk's budget"
                                            : "chunk \"TMLN\": time line %lld's name lies outside the file",
                              i);
        }
    }
    return true;
}

bool TimeLine_Prepare()
{
    for (size_t i = 0; i < s_lines.size(); ++i) {
        if (s_lines[i].line == nullptr) continue;
        Current_Object = int32_t(i);
        if (!s_lines[i].line->Compile()) return false;
    }
    return true;
}

int32_t TimeLine_Number() { return int32_t(s_lines.size()); }

bool TimeLine_Exists(int32_t index) { return TimeLine_Data(index) != nullptr; }

int32_t CountTimelines()
{
    int32_t n = 0;
    for (const Slot& slot : s_lines) n += slot.line != nullptr;
    return n;
}

const char* TimeLine_Name(int32_t index)
{
    if (!TimeLine_Exists(index)) return "<undefined>";
    return s_lines[size_t(index)].name;           // none for a record stored without a name
}

int32_t TimeLine_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < s_lines.size(); ++i)
        if (s_lines[i].line != nullptr && s_lines[i].name != nullptr && std::strcmp(s_lines[i].name, name) == 0)
            return int32_t(i);
    return -1;
}

void TimeLine_List(std::vector<int32_t>& indices)
{
    indices.clear();
    for (size_t i = 0; i < s_lines.size(); ++i)
        if (s_lines[i].line != nullptr) indices.push_back(int32_t(i));
}

CTimeLine* TimeLine_Data(int32_t index)
{
    if (index < 0 || size_t(index) >= s_lines.size()) return nullptr;
    return s_lines[size_t(index)].line;
}

int32_t TimeLine_Add()
{
    const int32_t index = int32_t(s_lines.size());
    char name[40];
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    s_lines.push_back(Slot{new CTimeLine(), QFStrDup(name), true});
    return index;
}

bool TimeLine_Delete(int32_t index)
{
    if (!TimeLine_Exists(index)) return false;
    FreeSlot(s_lines[size_t(index)]);
    return true;
}

void TimeLine_Quit()
{
    for (Slot& slot : s_lines) FreeSlot(slot);
    s_lines.clear();
}

void FINALIZE_Timeline_Main() { TimeLine_Quit(); }
