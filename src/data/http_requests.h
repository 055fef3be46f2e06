// The list of asynchronous request records that the game step's asynchronous stage
// walks: each record is made by a request source (on any thread), completed by it,
// and handed to the scripts by the stage.
//
// Relies on the core's mutex. Not done yet: the HTTP client and the other request
// sources come with networking; records are made here for them.
#pragma once

#include <cstdint>

class Mutex;
struct HTTP_REQ_CONTEXT;

// (record, user data, map id out) → the asynchronous event number to raise.
typedef int (*PFN_HTTP_PROCESS)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
typedef void (*PFN_HTTP_CLEANUP)(HTTP_REQ_CONTEXT* record);
typedef void (*PFN_HTTP_STEP)(HTTP_REQ_CONTEXT* record);

enum : int32_t { HTTP_STATUS_MADE = 1, HTTP_STATUS_IN_PROGRESS = 3, HTTP_STATUS_COMPLETE = 7 };

struct HTTP_REQ_CONTEXT {
    HTTP_REQ_CONTEXT* m_pNext = nullptr;
    void* m_pUserData = nullptr;                  // the source's; its cleanup callback frees it
    char* m_pURL = nullptr;                       // owned (QFStrDup), or null
    PFN_HTTP_PROCESS m_pProcess = nullptr;
    PFN_HTTP_CLEANUP m_pCleanup = nullptr;
    PFN_HTTP_STEP m_pStep = nullptr;              // called every step while active
    uint8_t m_active = 1;
    int32_t m_status = HTTP_STATUS_MADE;          // written by the source under the mutex
    int32_t m_id;                                 // from a running counter
    int32_t m_received = 0;                       // bytes so far
    int32_t m_contentLength = -1;                 // -1 unknown
};

extern HTTP_REQ_CONTEXT* g_pHttpHead;             // guarded by the mutex below
Mutex* HttpMutex();                               // "HttpMutex", made on first use

// Holds "HttpMutex" for its scope; the mutex is recursive, so a holder may make records.
struct HTTP_AutoMutex {
    HTTP_AutoMutex();
    ~HTTP_AutoMutex();
    HTTP_AutoMutex(const HTTP_AutoMutex&) = delete;
    HTTP_AutoMutex& operator=(const HTTP_AutoMutex&) = delete;
};

// Makes a record (under the mutex) and links it at the head of the list, or at its
// tail when asked.
HTTP_REQ_CONTEXT* HttpCreateRequest(const char* url, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup,
                                    void* userData, bool atTail = false);
// Runs an unlinked record's cleanup callback, then frees the record (under the mutex).
void HttpDestroyRequest(HTTP_REQ_CONTEXT* record);
// Sets a record's status under the mutex, as a source thread completes it.
void HttpSetStatus(HTTP_REQ_CONTEXT* record, int32_t status);
// Unlinks and frees every record (the game ends).
void HttpFreeAllRequests();
// The id the next record will take.
int32_t HttpNextRequestId();
