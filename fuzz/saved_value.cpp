// Script values read back from a buffer (RValue::DeSerialise), as saved games and
// buffers hold them. A refused input leaves the value undefined and reports; an
// accepted one writes back to bytes that read back to the same bytes again.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/gc.h"
#include "core/main_thread.h"
#include "core/rvalue.h"
#include "data/buffer.h"
#include "support/harness.h"
#include "support/runtime.h"

namespace {

std::vector<uint8_t> Written(const RValue& value)
{
    IBuffer out(16, eBuffer_Format_Grow, 1);
    value.Serialise(&out);
    return std::vector<uint8_t>(out.m_pData, out.m_pData + out.m_UsedSize);
}

// Reads one value from bytes; false when refused (the value is then undefined).
bool ReadValue(std::vector<uint8_t>& bytes, RValue* value)
{
    uint8_t none = 0;
    IBuffer in(bytes.empty() ? &none : bytes.data(), int(bytes.size()), eBuffer_Format_Fixed, 1, false);
    SetUndefined(value);
    return value->DeSerialise(&in);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    fuzz::QuietRuntime();
    fuzz::MakeGlobalRoot();
    return 0;
}

// Arrays belong to the collector: each input's go before the next.
void ReadAndCheck(const uint8_t* data, size_t size);

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24)) return 0;
    ReadAndCheck(data, size);
    DoFullGC();
    return 0;
}

void ReadAndCheck(const uint8_t* data, size_t size)
{
    fuzz::MemoryBudget budget(size);
    std::vector<uint8_t> bytes(data, data + size);
    RValue value;
    fuzz::ErrorMark mark;
    if (!ReadValue(bytes, &value)) {
        fuzz::Check(value.Kind() == VALUE_UNDEFINED, "a refused value is left undefined");
        fuzz::Check(mark.Reported(), "a refused value is reported");
        return;
    }
    std::vector<uint8_t> first = Written(value);
    FREE_RValue(&value);
    RValue again;
    fuzz::Check(ReadValue(first, &again), "a value written back reads back");
    const std::vector<uint8_t> second = Written(again);
    FREE_RValue(&again);
    fuzz::Check(first == second, "a value written back reads back to the same bytes");
}
