// The HTTP client. Requests of the file layer (LoadSave::HTTP_Get, HTTP_Post and
// HTTP_Request) run over libcurl on one worker thread; each makes a transfer record
// (data/http_requests.h) whose per-pass callback, on the main thread, moves the
// worker's progress and outcome into the record, so the asynchronous stage raises
// the progress and final events. Also a plain GET whose callback runs on a
// job-manager worker (sprite and texture loads).
//
// Relies on libcurl, the request records and the job manager. Not done yet: a cache
// (requests never answer from one, as asked) and cookies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/http_requests.h"

// Called on the worker with the body (a memory-manager block the callback owns; null
// when nothing arrived), its length and the HTTP status (0 when no answer came).
typedef void (*HttpGetCallback)(uint8_t* data, int32_t length, int32_t httpStatus, void* value);

// False (the callback never called) for a null URL or callback, or when no job could
// be queued.
bool HttpGetAsync(const char* url, HttpGetCallback callback, void* value);

// The client's time-out for one in milliseconds: whole seconds, rounded up (0 stays 0,
// which means none).
int32_t HttpTimeoutSeconds(int32_t milliseconds);

// The time-out every request of the scripts and extensions is given, in milliseconds
// (1 to 600000; 60000 at start).
extern int32_t g_httpConnectTimeout;

// The largest reply body a request keeps, in bytes (1 to 2147483646; 67108864 at
// start). A reply that announces or sends more ends as failed:
// its status, an error text as the data, nothing of the body. A request keeps the limit
// that held when it started.
extern int64_t g_httpReplyLimit;
constexpr int64_t kHttpReplyLimitMax = 2147483646;
// The most bytes of response header text a request keeps; more fails it the same way.
constexpr size_t kHttpHeaderLimit = 65536;

// For tests: the most reply bytes any request has held at once since the last call.
int64_t HttpTakePeakHeld();

// What one reply brings, held within its bounds: the header text of its last response
// (at most kHttpHeaderLimit bytes) and its body (at most the limit). Past either, the
// reply is too large: nothing more is taken and the transfer is to end as failed.
struct HttpReplyCollector {
    explicit HttpReplyCollector(int64_t limit) : limit(limit) {}
    int64_t limit;
    std::string body;
    std::string headers;                          // "Name: value\r\n" lines
    bool tooLarge = false;
    // One header line as the client hands it; a status line starts a new response (a
    // redirect's). False when the reply is too large.
    bool AddHeaderLine(const char* bytes, size_t n);
    // Body bytes; announced is the length the response announced, -1 when none.
    bool AddBody(const char* bytes, size_t n, int64_t announced);
};

// Bytes of a new transfer record's data block.
constexpr int32_t kHttpInitialCapacity = 131072;

namespace LoadSave {

// Each makes a transfer record at the head of the request list (it takes the next
// request id) and starts the request; the outcome arrives through the record. The
// time-out is in milliseconds. A null URL makes a record that fails at the next pass.
void HTTP_Get(const char* url, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup, void* userData,
              int32_t timeoutMs);
// A POST of the text as a form ("application/x-www-form-urlencoded").
void HTTP_Post(const char* url, const char* body, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup,
               void* userData, int32_t timeoutMs);
// Any method; headers are "Name: value" lines joined by CR LF (a line that does not
// split at ": " into exactly two parts is not sent); the body, when given, has
// bodyLength bytes, or its text length when bodyLength is negative. The flag is unused.
void HTTP_Request(const char* url, const char* method, const char* headers, const void* body,
                  PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup, void* userData, int32_t timeoutMs,
                  int32_t bodyLength, bool flag);

}  // namespace LoadSave
