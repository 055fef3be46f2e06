// A reply's header text as the HTTP layer stores it in a request record's header map:
// every input becomes the header text of one transfer record. Whatever the bytes, each
// stored name and value is free of line breaks and each name is free of ": ", and the
// record (map and data block) goes without a trace.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/rvalue_convert.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "runner/main_thread.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    HTTP_REQ_CONTEXT* record = HttpCreateTransferRequest(nullptr, 64, nullptr, nullptr, nullptr);
    {
        HTTP_AutoMutex lock;
        g_pHttpHead = record->m_pNext;
        record->m_pNext = nullptr;
    }
    HttpSetResponseHeaders(record, text.c_str());
    const CDS_Map* map = GetDsMap(record->m_responseHeaders);
    if (map == nullptr) fuzz::Fail("the record has its header map");
    map->ForEach([](MapStore* entry) {
        const std::string name = QFGetString(&entry->k, 0), value = QFGetString(&entry->v, 0);
        if (name.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            fuzz::Fail("a header holds a line break");
        if (name.find(": ") != std::string::npos) fuzz::Fail("a header name holds the separator");
    });
    const int32_t id = record->m_responseHeaders;
    HttpDestroyRequest(record);
    if (GetDsMap(id) != nullptr) fuzz::Fail("the header map goes with its record");
    return 0;
}
