// Fuzzes the CSV loader: rows are counted, cut in place and split into fields over any
// bytes (unclosed quotes, lone CRs, zero bytes), and the grid made from them.
#include <cstdint>
#include <vector>

#include "data/csv_grid.h"
#include "data/ds_grid.h"
#include "data/ds_tables.h"
#include "platform/os/console_output.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_fInhibitDefaultOutput = true;
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    const int id = LoadCSVFromBytes(text.data(), text.size());
    if (id >= 0) {
        DS_AutoMutex lock;
        delete Function_Data_Structures::thegrids.m_slots[id];
        Function_Data_Structures::thegrids.m_slots[id] = nullptr;
    }
    return 0;
}
