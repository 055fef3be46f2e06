// The list of asynchronous request records that the game step's asynchronous stage
// walks: each record is made by a request source (on any thread), completed by it,
// and handed to the scripts by the stage. A transfer's progress is counted in its
// record as its bytes arrive.
//
// Relies on the core's mutex and the ds map table (a transfer's response headers).
// Event records and other sources carry no data block and no header map.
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
    int32_t m_received = 0;                       // bytes so far, then the data length
    int32_t m_contentLength = -1;                 // -1 unknown
    uint8_t* m_pData = nullptr;                   // transfers: the reply (MemoryManager block), owned
    int32_t m_capacity = 0;                       // bytes of m_pData
    uint8_t m_succeeded = 0;                      // 1 once a transfer finished normally
    int32_t m_httpStatus = 200;                   // the reply's status code at completion
    int32_t m_responseHeaders = -1;               // ds map id of the reply's headers; -1 none

    HTTP_REQ_CONTEXT() = default;
    // A record linked into the request list (at its tail when append is true and the list
    // is not empty, else at its head), with its header map and, for size > 0, a data
    // block of that many 0xFF bytes. Takes the request lock, then the DS lock.
    HTTP_REQ_CONTEXT(const char* url, int32_t size, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup,
                     void* userData, bool append);
    void SetResponseHeaders(const char* text);    // HttpSetResponseHeaders of this record
};

extern HTTP_REQ_CONTEXT* g_pHttpHead;             // guarded by the mutex below
extern int32_t g_HTTP_ID;                         // the id the next record takes; under the mutex
Mutex* HttpMutex();                               // "HttpMutex", made on first use

// Holds "HttpMutex" for its scope; the mutex is recursive, so a holder may make records.
struct HTTP_AutoMutex {
    HTTP_AutoMutex();
    ~HTTP_AutoMutex();
    HTTP_AutoMutex(const HTTP_AutoMutex&) = delete;
    HTTP_AutoMutex& operator=(const HTTP_AutoMutex&) = delete;
};

// Makes a record (under the mutex, then the DS lock) with an empty response-header
// map, and links it at the head of the list, or at its tail when asked.
HTTP_REQ_CONTEXT* HttpCreateRequest(const char* url, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup,
                                    void* userData, bool atTail = false);
// A transfer record (HTTP): the same, linked at the head, with a data block of size
// bytes set to 0xFF.
HTTP_REQ_CONTEXT* HttpCreateTransferRequest(const char* url, int32_t size, PFN_HTTP_PROCESS process,
                                            PFN_HTTP_CLEANUP cleanup, void* userData);
// Fills the record's header map from raw header text: one header per line (lines
// split at runs of CR and LF), name and value split at the first ": "; a line without
// ": " is skipped and a repeated name keeps its first value. Nothing for null text.
void HttpSetResponseHeaders(HTTP_REQ_CONTEXT* record, const char* text);
// Stores a reply in the data block, growing it to exactly length bytes when it does
// not fit; capacity and length then both equal length.
void HttpSetData(HTTP_REQ_CONTEXT* record, const uint8_t* data, int32_t length);
// A transfer's end, finished or failed: the record with the id (tag) in the list goes to
// status 7 with the succeeded flag, the HTTP status and the header map filled from the
// header text; a final URL, when given, becomes its URL; data, when given, replaces its
// data block as HttpSetData does. Nothing when no record has the id. Takes the mutex.
void HttpRequestComplete(const uint8_t* data, int32_t length, bool succeeded, int32_t status, const char* headers,
                         int32_t tag, const char* finalUrl);
// Runs an unlinked record's cleanup callback, then frees the record with its data
// block and header map (under the mutex).
void HttpDestroyRequest(HTTP_REQ_CONTEXT* record);
// Sets a record's status under the mutex, as a source thread completes it.
void HttpSetStatus(HTTP_REQ_CONTEXT* record, int32_t status);
// Unlinks and frees every record (the game ends).
void HttpFreeAllRequests();
// The id the next record will take.
int32_t HttpNextRequestId();

// request:didReceiveBytes: progress of the runtime's own HTTP requests (the package
// download does not use it). The active record with the request's id goes from status
// 1 to 3 and counts the bytes; an announced length (-1 when the reply has no
// Content-Length) becomes its expected length, and its data block grows to that length
// when smaller, keeping the bytes so far. A block is grown ahead of the bytes to at most
// kProgressLargestBlock: a larger announcement is only reported (the block then grows as
// the reply arrives), so that a header alone never makes a huge allocation.
constexpr int64_t kProgressLargestBlock = int64_t(64) << 20;
void Download_RequestDidReceiveBytes(int32_t id, int32_t count, int64_t announcedLength);
