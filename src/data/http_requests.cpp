// The asynchronous request records.
#include "data/http_requests.h"

#include <atomic>
#include <mutex>

#include "core/rvalue.h"
#include "core/threads.h"

HTTP_REQ_CONTEXT* g_pHttpHead = nullptr;

namespace {
std::atomic<int32_t> s_nextId{0};

}  // namespace

Mutex* HttpMutex()
{
    static Mutex* mutex = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { mutex = new Mutex("HttpMutex"); });
    return mutex;
}

HTTP_AutoMutex::HTTP_AutoMutex() { HttpMutex()->Lock(); }
HTTP_AutoMutex::~HTTP_AutoMutex() { HttpMutex()->Unlock(); }

HTTP_REQ_CONTEXT* HttpCreateRequest(const char* url, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup,
                                    void* userData, bool atTail)
{
    HTTP_AutoMutex lock;
    auto* record = new HTTP_REQ_CONTEXT();
    record->m_pURL = url != nullptr ? QFStrDup(url) : nullptr;
    record->m_pProcess = process;
    record->m_pCleanup = cleanup;
    record->m_pUserData = userData;
    record->m_id = s_nextId.fetch_add(1);
    if (!atTail || g_pHttpHead == nullptr) {
        record->m_pNext = g_pHttpHead;
        g_pHttpHead = record;
    } else {
        HTTP_REQ_CONTEXT* last = g_pHttpHead;
        while (last->m_pNext != nullptr) last = last->m_pNext;
        last->m_pNext = record;
    }
    return record;
}

void HttpDestroyRequest(HTTP_REQ_CONTEXT* record)
{
    if (record == nullptr) return;
    HTTP_AutoMutex lock;
    if (record->m_pCleanup != nullptr) record->m_pCleanup(record);
    QFStrFree(record->m_pURL);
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
        g_pHttpHead = record->m_pNext;
        HttpDestroyRequest(record);
    }
}

int32_t HttpNextRequestId() { return s_nextId.load(); }
