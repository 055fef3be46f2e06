// The asynchronous request records.
#include "data/http_requests.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/threads.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"

// Keeps a linked list of asynchronous requests and carries each record from creation, through
// progress and completion, to release. Creation links the record and gives it the next id;
// progress and completion reports carry that id and find their record by walking the list, so a
// report for an id not in the list changes nothing. One recursive mutex guards the list, the id
// counter and the changes the reports make. Where the data-structure lock is needed as well it is
// taken second, and new code must keep that order or two threads can deadlock.
HTTP_REQ_CONTEXT* g_pHttpHead = nullptr;
int32_t g_HTTP_ID = 0;

Mutex* HttpMutex()
{
    static Mutex* mutex = nullptr;
    static std::once_flag once;
    // Threads that race on the first call wait here until one of them has made the mutex, so all
    // of them lock the same one.
    std::call_once(once, [] { mutex = new Mutex("HttpMutex"); });
    return mutex;
}

HTTP_AutoMutex::HTTP_AutoMutex() { HttpMutex()->Lock(); }
HTTP_AutoMutex::~HTTP_AutoMutex() { HttpMutex()->Unlock(); }

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t size, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup,
                                   void* userData, bool append)
{
    HTTP_AutoMutex lock;
    DS_AutoMutex dsLock;
    if (size > 0) {
        m_pData = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(size), __FILE__, __LINE__, false));
        std::memset(m_pData, 0xFF, size_t(size));
        m_capacity = size;
    }
    // The record joins the list before its callbacks, URL and id are filled in. That works because
    // the request lock is held to the end of the constructor, so no other holder of the lock meets
    // a half-made record.
    if (!append || g_pHttpHead == nullptr) {
        m_pNext = g_pHttpHead;
        g_pHttpHead = this;
    } else {
        HTTP_REQ_CONTEXT* last = g_pHttpHead;
        while (last->m_pNext != nullptr) last = last->m_pNext;
        last->m_pNext = this;
    }
    m_pProcess = process;
    m_pCleanup = cleanup;
    m_pUserData = userData;
    m_pURL = url != nullptr ? QFStrDup(url) : nullptr;
    // The record takes the counter's old value: with the counter at 5 it gets id 5 and the next
    // record gets 6.
    m_id = g_HTTP_ID++;
    // Every record, event records too, holds a map for the reply's headers.
    m_responseHeaders = CreateDsMap(0, nullptr);
}

HTTP_REQ_CONTEXT* HttpCreateRequest(const char* url, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup,
                                    void* userData, bool atTail)
{
    return new HTTP_REQ_CONTEXT(url, 0, process, cleanup, userData, atTail);
}

HTTP_REQ_CONTEXT* HttpCreateTransferRequest(const char* url, int32_t size, PFN_HTTP_PROCESS process,
                                            PFN_HTTP_CLEANUP cleanup, void* userData)
{
    return new HTTP_REQ_CONTEXT(url, size, process, cleanup, userData, false);
}

void HttpSetResponseHeaders(HTTP_REQ_CONTEXT* record, const char* text)
{
    if (record == nullptr || text == nullptr) return;
    DS_AutoMutex dsLock;
    if (GetDsMap(record->m_responseHeaders) == nullptr) {
        dbg_csol->Output("Unable to find ResponseHeaders map\n");
        return;
    }
    const char* at = text;
    while (*at != 0) {
        while (*at == '\r' || *at == '\n') ++at;
        const char* end = at;
        while (*end != 0 && *end != '\r' && *end != '\n') ++end;
        const std::string line(at, end);
        // Moving on before the colon test lets a skipped line still advance the scan; otherwise
        // the loop would not end.
        at = end;
        // "Content-Type: text/html" splits at 12, and the value starts at 14, past the colon and
        // the space. Later separators stay in the value: "A: b: c" gives "b: c".
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        AddToDsMap(record->m_responseHeaders, line.substr(0, colon).c_str(), line.substr(colon + 2).c_str());
    }
}

void HTTP_REQ_CONTEXT::SetResponseHeaders(const char* text) { HttpSetResponseHeaders(this, text); }

void HttpSetData(HTTP_REQ_CONTEXT* record, const uint8_t* data, int32_t length)
{
    if (record == nullptr || data == nullptr || length < 0) return;
    if (length > record->m_capacity) {
        // The old bytes need no copy because the reply replaces them whole. The data passed in
        // must not lie in this block, which is gone before the copy below.
        MemoryManager::Free(record->m_pData);
        record->m_pData = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(length), __FILE__, __LINE__, false));
    }
    if (length > 0) std::memcpy(record->m_pData, data, size_t(length));
    // A block that is already large enough keeps its size: 3 bytes put in a 10-byte block leave
    // capacity 10 and received 3, so readers must go by the received count.
    record->m_capacity = record->m_capacity > length ? record->m_capacity : length;
    record->m_received = length;
}

void HttpRequestComplete(const uint8_t* data, int32_t length, bool succeeded, int32_t status, const char* headers,
                         int32_t tag, const char* finalUrl)
{
    // Under the lock though it runs on the main thread: a job worker may be linking
    // an event record at the list's tail while this walks it.
    HTTP_AutoMutex lock;
    for (HTTP_REQ_CONTEXT* record = g_pHttpHead; record != nullptr; record = record->m_pNext) {
        if (record->m_id != tag) continue;
        // The status changes before the reply is stored, so a reader must hold the mutex to see a
        // complete record with its data in place.
        record->m_status = HTTP_STATUS_COMPLETE;
        record->m_succeeded = succeeded ? 1 : 0;
        record->m_httpStatus = status;
        HttpSetResponseHeaders(record, headers);
        if (finalUrl != nullptr) {
            QFStrFree(record->m_pURL);
            record->m_pURL = QFStrDup(finalUrl);
        }
        if (data != nullptr) HttpSetData(record, data, length);
    }
}

void HttpDestroyRequest(HTTP_REQ_CONTEXT* record)
{
    if (record == nullptr) return;
    HTTP_AutoMutex lock;
    // The callback runs first, while the URL, data block and header map still exist for it to use.
    // The list is not touched here, so a record that is still linked would leave a dangling
    // pointer behind.
    if (record->m_pCleanup != nullptr) record->m_pCleanup(record);
    QFStrFree(record->m_pURL);
    MemoryManager::Free(record->m_pData);
    if (record->m_responseHeaders >= 0) {
        DS_AutoMutex dsLock;
        DestroyDsMap(record->m_responseHeaders, true);
        record->m_responseHeaders = -1;
    }
    delete record;
}

void HttpSetStatus(HTTP_REQ_CONTEXT* record, int32_t status)
{
    HTTP_AutoMutex lock;
    record->m_status = status;
}

void HttpFreeAllRequests()
{
    HTTP_AutoMutex lock;
    while (g_pHttpHead != nullptr) {
        HTTP_REQ_CONTEXT* record = g_pHttpHead;
        // The head moves on before the record is freed, since its next pointer goes with it. The
        // destroy call locks the mutex again, which relies on it being recursive.
        g_pHttpHead = record->m_pNext;
        HttpDestroyRequest(record);
    }
}

int32_t HttpNextRequestId()
{
    HTTP_AutoMutex lock;
    return g_HTTP_ID;
}

void Download_RequestDidReceiveBytes(int32_t id, int32_t count, int64_t announcedLength)
{
    HTTP_AutoMutex lock;                          // as for HttpRequestComplete
    for (HTTP_REQ_CONTEXT* record = g_pHttpHead; record != nullptr; record = record->m_pNext) {
        if (record->m_active != 1 || record->m_id != id) continue;
        // Only a newly made record moves to in progress, so a late report cannot take a completed
        // one back from 7 to 3.
        if (record->m_status == HTTP_STATUS_MADE) record->m_status = HTTP_STATUS_IN_PROGRESS;
        record->m_received += count;
        // An announced length past 2^31 - 1 is not cut to its low 32 bits: they would
        // give a negative length, or a wrapped one far below what is coming (5 GB
        // announced as 705 MB). The length stays unknown, -1, instead.
        if (announcedLength < 0 || announcedLength > INT32_MAX) continue;
        record->m_contentLength = int32_t(announcedLength);
        if (record->m_capacity >= record->m_contentLength || announcedLength > kProgressLargestBlock) continue;
        auto* grown = static_cast<uint8_t*>(
            MemoryManager::Alloc(size_t(record->m_contentLength), __FILE__, __LINE__, false));
        // The count may exceed what the block holds, so the copy stops at the old capacity. With
        // 600 bytes received, capacity 1,000 and 5,000 announced, 600 bytes move into a 5,000-byte
        // block.
        const int32_t kept = std::min(record->m_received, record->m_capacity);
        if (record->m_pData != nullptr && kept > 0) std::memcpy(grown, record->m_pData, size_t(kept));
        MemoryManager::Free(record->m_pData);
        record->m_pData = grown;
        record->m_capacity = record->m_contentLength;
    }
}
