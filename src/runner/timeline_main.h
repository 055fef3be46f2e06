// Time lines: sorted moments of code to run at given steps, the TMLN chunk, the list of
// time lines and the editing of moments at run time.
//
// Relies on events (event_state.h) for the moments' code.
#pragma once

#include <cstdint>
#include <vector>

class CEvent;

class CTimeLine {
public:
    CTimeLine() = default;
    ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;
    static void Free(CTimeLine* line) { delete line; }

    void Clear();
    // Reads a record (name offset, M, M × (step, event record offset)); false when it
    // does not fit in the file.
    bool LoadFromChunk(const uint8_t* record, const uint8_t* base, uint32_t size);
    bool Compile();

    int32_t GetCount() const { return int32_t(m_steps.size()); }
    // The moment's event, or null; a script entry gives null with its index in script.
    CEvent* GetEvent(int32_t i, int32_t* script = nullptr) const;
    int32_t GetStep(int32_t i) const;
    int32_t Find(int32_t step) const;
    int32_t FindLarger(double x) const;           // first moment with step >= x; the count when none
    int32_t FindSmaller(double x) const;          // last moment with step <= x; -1 when none
    void AddMoment(int32_t step);
    void AddMomentScript(int32_t step, int32_t script);
    void MakeMomentScript(int32_t step, int32_t script);
    void DeleteMoment(int32_t step);

private:
    // An entry is an event pointer, or a script index shifted left by one with bit 0 set.
    std::vector<uintptr_t> m_entries;
    std::vector<int32_t> m_steps;                 // ascending, no step twice

    static bool IsScript(uintptr_t entry) { return (entry & 1) != 0; }
    void Insert(int32_t step, uintptr_t entry);
    void DropEntry(uintptr_t entry);
};

void TimeLine_Init();
// The TMLN chunk; false (reported, naming the chunk and the time line) when damaged,
// with the list left empty.
bool TimeLine_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool TimeLine_Prepare();
int32_t TimeLine_Number();
bool TimeLine_Exists(int32_t index);
int32_t CountTimelines();
// "<undefined>" when no such time line; null for one whose record has no name.
const char* TimeLine_Name(int32_t index);
int32_t TimeLine_Find(const char* name);
void TimeLine_List(std::vector<int32_t>& indices);
CTimeLine* TimeLine_Data(int32_t index);
int32_t TimeLine_Add();
bool TimeLine_Delete(int32_t index);
void TimeLine_Quit();
void FINALIZE_Timeline_Main();
