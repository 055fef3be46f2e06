// A reply's header text as the HTTP layer stores it in a request record's header map:
// every input becomes the header text of one transfer record. Whatever the bytes, each
// stored name and value is free of line breaks and each name is free of ": ", and the
// record (map and data block) goes without a trace. Then the same bytes as a reply the
// client collects: the lines up to the first empty one as header lines, the rest as the
// body in pieces of 100 bytes (header lines kept as name and bare value), under a limit the first byte picks (64 times it): the
// header text never passes its bound nor the body its limit, and the reply is too large
// exactly when the one or the other would have.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/main_thread.h"
#include "core/rvalue_convert.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "net/http_client.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRuntime();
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

    if (size == 0) return 0;
    HttpReplyCollector reply(int64_t(data[0]) * 64);
    size_t at = 0, headerBytes = 0, bodyBytes = 0;
    bool headerPast = false;
    while (at < size) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? size : end + 1;
        const std::string line = text.substr(at, end - at);
        at = end;
        // What the collector keeps of a response's header lines, the last response's only:
        // a line with a name before its colon, as name, ": ", the value without blanks
        // or line ends around it, and CR LF.
        if (line.rfind("HTTP/", 0) == 0) {
            headerBytes = 0;
        } else if (const size_t colon = line.find(':'); colon != std::string::npos && colon > 0) {
            const size_t from = line.find_first_not_of(" \t\r\n", colon + 1);
            const size_t to = line.find_last_not_of(" \t\r\n");
            headerBytes += colon + 4 + (from == std::string::npos || to < from ? 0 : to - from + 1);
        }
        headerPast = headerPast || headerBytes > kHttpHeaderLimit;
        reply.AddHeaderLine(line.data(), line.size());
        if (reply.headers.size() > kHttpHeaderLimit) fuzz::Fail("the header text passed its bound");
        if (line == "\r\n" || line == "\n") break;
    }
    for (; at < size; at += 100) {
        const size_t n = std::min<size_t>(100, size - at);
        bodyBytes += n;
        reply.AddBody(text.data() + at, n, -1);
        if (int64_t(reply.body.size()) > reply.limit) fuzz::Fail("the body passed its limit");
    }
    if (reply.tooLarge != (headerPast || int64_t(bodyBytes) > reply.limit)) fuzz::Fail("too large exactly when past a bound");
    return 0;
}
