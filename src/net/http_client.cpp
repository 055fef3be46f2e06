// HTTP over libcurl: the file layer's requests on one worker thread with a multi
// handle, and plain GETs on job-manager workers.
#include "net/http_client.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/job_manager.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"

namespace {

// Both request paths call this before their first libcurl handle. The once_flag lets them race
// from different threads while the global set-up still runs a single time.
void EnsureCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owned by the queued job: RunGet or CancelGet deletes it after its callback, and HttpGetAsync
// deletes it when the queue refuses it. The url is a copy, so the caller's string may go away at
// once.
struct SHttpGetJob {
    std::string url;
    HttpGetCallback callback;
    void* value;
};

// The largest body size seen since HttpTakePeakHeld last reset it, over both the plain GETs and
// the file layer's transfers.
std::atomic<int64_t> g_peakHeld{0};

// Raises the peak without a lock. A failed exchange reloads seen, so the loop ends as soon as
// another thread has stored a value at least as large: with 500 to note and 800 just stored,
// nothing is written.
void NoteHeld(size_t bytes)
{
    int64_t seen = g_peakHeld.load();
    while (int64_t(bytes) > seen && !g_peakHeld.compare_exchange_weak(seen, int64_t(bytes))) {
    }
}

size_t Collect(char* bytes, size_t size, size_t count, void* value)
{
    auto* c = static_cast<HttpReplyCollector*>(value);
    // The -1 means no announced length; RunGet has libcurl compare the announced size with the
    // limit through CURLOPT_MAXFILESIZE_LARGE. Returning a count other than the one offered makes
    // libcurl abort with a write error.
    if (!c->AddBody(bytes, size * count, -1)) return 0;  // ends the transfer
    NoteHeld(c->body.size());
    return size * count;
}

// Runs on a job-manager worker and blocks it for the whole transfer. The callback is called on
// that thread, also when no handle could be made, and gets status 0 unless the transfer completed.
void RunGet(int64_t argument)
{
    auto* job = reinterpret_cast<SHttpGetJob*>(argument);
    HttpReplyCollector collected(g_httpReplyLimit);
    std::string& body = collected.body;
    long status = 0;
    if (CURL* curl = curl_easy_init()) {
        curl_easy_setopt(curl, CURLOPT_URL, job->url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collected);
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(collected.limit));
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        // Keeps libcurl from using signals for its time-outs, which would not suit a process with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
    }
    if (collected.tooLarge) {
        dbg_csol->Output("HTTP reply of %s is larger than the limit of %lld bytes\n", job->url.c_str(), (long long)collected.limit);
        body.clear();
    }
    // The callback gets the buffer and nothing here frees it afterwards, so it must be released by
    // the receiver through the memory manager. An empty body, or one whose size doesn't fit the
    // int32_t length, arrives as null with length 0.
    uint8_t* data = nullptr;
    if (!body.empty() && body.size() < size_t(INT32_MAX)) {
        data = static_cast<uint8_t*>(MemoryManager::Alloc(body.size(), __FILE__, __LINE__, false));
        std::memcpy(data, body.data(), body.size());
    }
    job->callback(data, data != nullptr ? int32_t(body.size()) : 0, int32_t(status), job->value);
    delete job;
}

// A transfer dropped before it ran still answers, as a failure.
void CancelGet(int64_t argument)
{
    auto* job = reinterpret_cast<SHttpGetJob*>(argument);
    job->callback(nullptr, 0, 0, job->value);
    delete job;
}

}  // namespace

// True means the callback will be answered by RunGet or CancelGet. False means it won't be called
// from here, so the caller still has to deal with value itself.
bool HttpGetAsync(const char* url, HttpGetCallback callback, void* value)
{
    if (url == nullptr || callback == nullptr || g_pJobMan == nullptr) return false;
    EnsureCurl();
    auto* job = new SHttpGetJob{url, callback, value};
    if (g_pJobMan->AddNewJob(RunGet, CancelGet, reinterpret_cast<int64_t>(job), -1, nullptr, 0, false) < 0) {
        delete job;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the file layer's requests

namespace {

// One request, shared by the worker (which runs it) and the record's per-pass callback
// (which reads its results); the fields below the line are guarded by the client's mutex.
struct Transfer {
    int32_t id = 0;
    std::string url;
    std::string method;                           // "GET", "POST" or any other
    std::string body;
    bool hasBody = false;
    bool progress = false;                        // GETs report bytes as they come
    std::vector<std::string> headers;             // "Name: value"
    long timeoutSeconds = 0;
    CURL* easy = nullptr;                         // the worker's
    curl_slist* headerList = nullptr;             // the worker's
    char errorText[CURL_ERROR_SIZE] = {};         // the worker's
    // ----
    HttpReplyCollector reply{0};                  // body and header text within their bounds
    int64_t announced = -1;                       // the length the server announced
    int32_t reported = 0;                         // bytes already moved into the record
    bool done = false;
    bool succeeded = false;
    int32_t status = 0;
    std::string finalUrl;
    std::string error;
};

// Requests enter through Start, are driven by one worker thread in Run, and leave through Apply.
// m_mutex guards the two containers, m_stop and the results in each Transfer. The libcurl
// callbacks take it too, and it isn't recursive, so it must not be held around curl_multi_perform.
class Client {
public:
    ~Client()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            if (m_multi != nullptr) curl_multi_wakeup(m_multi);
        }
        // Joined with the mutex released, because the worker needs it to see m_stop. The multi
        // handle goes last: the worker uses it until it ends, and ReleaseEasy takes easy handles
        // out of it.
        if (m_worker.joinable()) m_worker.join();
        for (auto& [id, t] : m_transfers) ReleaseEasy(*t);
        if (m_multi != nullptr) curl_multi_cleanup(m_multi);
    }

    void Start(std::shared_ptr<Transfer> t)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The multi handle and the worker are made with the first request, so a program that sends
        // none has no thread. The new thread waits at its first lock until Start lets go of the
        // mutex.
        if (m_multi == nullptr) {
            EnsureCurl();
            m_multi = curl_multi_init();
            m_worker = std::thread([this] { Run(); });
        }
        // The map entry lets Apply find the transfer by id; the queue entry hands it to the
        // worker. The copy comes before the move, which empties t.
        m_transfers[t->id] = t;
        m_incoming.push_back(std::move(t));
        // Ends the worker's poll early. A wake-up sent while it isn't polling makes its next poll
        // return at once, so the request doesn't wait out the full second.
        curl_multi_wakeup(m_multi);
    }

    // On the main thread: what the worker has for the record since the last pass.
    void Apply(HTTP_REQ_CONTEXT* record)
    {
        std::shared_ptr<Transfer> t;
        std::string data, headers, finalUrl, error;
        bool done, succeeded;
        int32_t status, fresh;
        int64_t announced;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto found = m_transfers.find(record->m_id);
            if (found == m_transfers.end()) return;
            t = found->second;
            done = t->done;
            announced = t->announced;
            // Counts only what came since the last pass: with 1000 bytes reported and 1500
            // collected, fresh is 500. Without progress it stays 0, and Apply then does nothing
            // until the transfer is done.
            fresh = t->progress ? int32_t(t->reply.body.size()) - t->reported : 0;
            t->reported += fresh;
            if (!done) {
                if (fresh <= 0) return;
            } else {
                // Taking the transfer out of the map makes the completion happen once; a later
                // pass finds no entry and returns. The strings are swapped out so a large body
                // isn't copied under the lock.
                m_transfers.erase(found);
                data.swap(t->reply.body);
                headers.swap(t->reply.headers);
                finalUrl.swap(t->finalUrl);
                error.swap(t->error);
                succeeded = t->succeeded;
                status = t->status;
            }
        }
        // From here on the mutex is free. Reporting while holding it would deadlock if the
        // receiver started another request, since Start locks it as well.
        if (!done) {
            Download_RequestDidReceiveBytes(record->m_id, fresh, announced);
            return;
        }
        if (!error.empty()) dbg_csol->Output("Download Error : %s\n", error.c_str());
        // A failure's data is its description with the terminating zero byte. A reply
        // without a body leaves a length of 0, not the filler of earlier progress.
        if (succeeded && data.size() >= size_t(INT32_MAX)) {
            succeeded = false;
            error = "reply too long";
        }
        const std::string& bytes = succeeded ? data : error;
        // An error text "timeout" is passed with length 8, its zero byte counted; a successful
        // body is passed with its exact size.
        const int32_t length = int32_t(bytes.size()) + (succeeded ? 0 : 1);
        HttpRequestComplete(reinterpret_cast<const uint8_t*>(bytes.c_str()), length, succeeded, status, headers.c_str(),
                            record->m_id, finalUrl.empty() ? nullptr : finalUrl.c_str());
    }

private:
    // Called by libcurl on the worker inside curl_multi_perform. The announced length is read
    // before locking, as the easy handle is the worker's alone; it is -1 when the server gave
    // none, which AddBody accepts.
    static size_t Body(char* bytes, size_t size, size_t count, void* value)
    {
        auto* t = static_cast<Transfer*>(value);
        Client& c = Instance();
        curl_off_t length = -1;
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        std::lock_guard<std::mutex> lock(c.m_mutex);
        // A reply that announces or brings more than the limit ends here, as failed.
        if (!t->reply.AddBody(bytes, size * count, int64_t(length))) return 0;
        t->announced = length;
        NoteHeld(t->reply.body.size());
        return size * count;
    }

    static size_t Header(char* bytes, size_t size, size_t count, void* value)
    {
        auto* t = static_cast<Transfer*>(value);
        std::lock_guard<std::mutex> lock(Instance().m_mutex);
        return t->reply.AddHeaderLine(bytes, size * count) ? size * count : 0;
    }

    // Sets up the easy handle on the worker. libcurl keeps pointers into t for the error buffer,
    // the header list and the post body instead of copying them, so the Transfer must outlive the
    // handle; Run's list of running transfers sees to that.
    void Begin(Transfer& t)
    {
        CURL* e = curl_easy_init();
        t.easy = e;
        curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, Header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        // The time-out is an idle limit: no connection, or no byte, for that long.
        if (t.timeoutSeconds > 0) {
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, t.timeoutSeconds);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, t.timeoutSeconds);
        }
        // No "Expect: 100-continue" round trip before a body.
        t.headerList = curl_slist_append(t.headerList, "Expect:");
        for (const std::string& h : t.headers) t.headerList = curl_slist_append(t.headerList, h.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
        // A body would turn the request into a POST, so a GET with one names its method
        // explicitly. A GET without one needs nothing, being libcurl's default.
        if (t.method == "HEAD") curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        else if (t.method != "GET" || t.hasBody) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.method.c_str());
        if (t.hasBody) {
            // The explicit size lets a body contain zero bytes, which libcurl would otherwise take
            // as its end.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.body.data());
        }
        curl_multi_add_handle(m_multi, e);
    }

    // Must run before ReleaseEasy: the effective URL belongs to the easy handle. The results are
    // written under one lock together with done, so Apply can't see a finished transfer with half
    // of them.
    void Finish(Transfer& t, CURLcode code)
    {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        char* effective = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
        std::lock_guard<std::mutex> lock(m_mutex);
        t.done = true;
        t.succeeded = code == CURLE_OK;
        t.status = int32_t(status);
        if (effective != nullptr) t.finalUrl = effective;
        if (t.reply.tooLarge) {
            // Nothing of the body goes on as if it were the reply.
            t.succeeded = false;
            t.error = "HTTP reply larger than the limit of " + std::to_string(t.reply.limit) + " bytes";
            std::string().swap(t.reply.body);
        }
        if (!t.succeeded) {
            // The limit message set above is kept; otherwise libcurl's detailed text is preferred
            // and the general one for the code is used when that is empty.
            if (t.error.empty()) t.error = t.errorText[0] != 0 ? t.errorText : curl_easy_strerror(code);
            // A connection that breaks in mid-body has already delivered its 200. Passing that on
            // would look like success to a receiver that checks only the status, so it becomes
            // 500.
            if (t.status == 200) {
                dbg_csol->Output("http request failed yet has success response code\n");
                t.status = 500;
            }
        }
    }

    // Can be called again for the same transfer, since both pointers are cleared. The handle
    // leaves the multi handle before its clean-up, and the header list is freed last because the
    // handle refers to it.
    void ReleaseEasy(Transfer& t)
    {
        if (t.easy != nullptr) {
            if (m_multi != nullptr) curl_multi_remove_handle(m_multi, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        curl_slist_free_all(t.headerList);
        t.headerList = nullptr;
    }

    void Run()
    {
        std::vector<std::shared_ptr<Transfer>> running;
        for (;;) {
            // New requests are taken over in one swap and begun after the lock ends, so Start
            // never waits for the set-up of a handle.
            std::vector<std::shared_ptr<Transfer>> fresh;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stop) break;
                fresh.swap(m_incoming);
            }
            for (auto& t : fresh) {
                Begin(*t);
                running.push_back(std::move(t));
            }
            int active = 0;
            curl_multi_perform(m_multi, &active);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                for (size_t i = 0; i < running.size(); ++i) {
                    if (running[i]->easy != message->easy_handle) continue;
                    // This reference keeps the transfer alive: it leaves running on the next line,
                    // and once Finish has set done, Apply may drop the map's reference from the
                    // main thread before ReleaseEasy is through.
                    std::shared_ptr<Transfer> t = running[i];
                    running.erase(running.begin() + long(i));
                    Finish(*t, message->data.result);
                    ReleaseEasy(*t);
                    break;
                }
            }
            // Sleeps until a socket is ready, a wake-up arrives or a second has passed, then goes
            // round to look at m_stop and m_incoming again.
            curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        }
        for (auto& t : running) ReleaseEasy(*t);
    }

public:
    static Client& Instance()
    {
        static Client client;
        return client;
    }

private:
    std::mutex m_mutex;
    CURLM* m_multi = nullptr;
    std::thread m_worker;
    bool m_stop = false;
    std::vector<std::shared_ptr<Transfer>> m_incoming;
    std::map<int32_t, std::shared_ptr<Transfer>> m_transfers;  // by request id, until applied
};

void TransferStep(HTTP_REQ_CONTEXT* record)
{
    if (record->m_status != HTTP_STATUS_COMPLETE) Client::Instance().Apply(record);
}

void Launch(const char* url, std::shared_ptr<Transfer> t, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup,
            void* userData, int32_t timeoutMs)
{
    // Held until Start has the transfer, so code under the same lock can't meet the record without
    // its step function or its transfer. The client's mutex is taken inside this one.
    HTTP_AutoMutex lock;
    HTTP_REQ_CONTEXT* record = HttpCreateTransferRequest(url, kHttpInitialCapacity, process, cleanup, userData);
    record->m_pStep = TransferStep;
    t->id = record->m_id;
    t->url = url != nullptr ? url : "";
    t->timeoutSeconds = HttpTimeoutSeconds(timeoutMs);
    // The limit is read at launch: changing g_httpReplyLimit affects later requests, not those
    // already under way.
    t->reply = HttpReplyCollector(g_httpReplyLimit);
    Client::Instance().Start(std::move(t));
}

}  // namespace

int32_t g_httpConnectTimeout = 60000;
int64_t g_httpReplyLimit = 67108864;

// Reads and resets in one step, so a peak noted by a worker in between isn't lost.
int64_t HttpTakePeakHeld() { return g_peakHeld.exchange(0); }

bool HttpReplyCollector::AddHeaderLine(const char* bytes, size_t n)
{
    if (tooLarge) return false;
    const std::string line(bytes, n);
    // Each response of a redirect chain starts with its status line: keep the last.
    if (line.rfind("HTTP/", 0) == 0) {
        headers.clear();
    } else if (const size_t colon = line.find(':'); colon != std::string::npos && colon > 0) {
        // The header map has each header as name and value: a server's "Name:value" or
        // padded value reaches the text as "Name: value", as the split at ": " expects.
        size_t from = colon + 1, to = line.size();
        while (to > from && (line[to - 1] == '\r' || line[to - 1] == '\n' || line[to - 1] == ' ' || line[to - 1] == '\t')) --to;
        while (from < to && (line[from] == ' ' || line[from] == '\t')) ++from;
        // "Content-Type:text/html \r\n" is stored as "Content-Type: text/html\r\n". Lines without
        // a colon, such as the blank one that ends the headers, add nothing.
        headers += line.substr(0, colon) + ": " + line.substr(from, to - from) + "\r\n";
    }
    if (headers.size() > kHttpHeaderLimit) {
        tooLarge = true;
        std::string().swap(headers);
        return false;
    }
    return true;
}

bool HttpReplyCollector::AddBody(const char* bytes, size_t n, int64_t announced)
{
    if (tooLarge) return false;
    // With a limit of 100 and 90 bytes held, 10 more fit and 11 are refused whole. Once tooLarge
    // is set, every later call fails too.
    if (announced > limit || int64_t(body.size() + n) > limit) {
        tooLarge = true;
        return false;
    }
    body.append(bytes, n);
    return true;
}

int32_t HttpTimeoutSeconds(int32_t milliseconds)
{
    // Rounds up, so 1 ms gives 1 second and 1001 ms gives 2; rounding down would turn 500 ms into
    // 0, which Begin takes as no limit of its own. The sum is done in 64 bits so that the largest
    // int32_t doesn't overflow.
    return int32_t((int64_t(milliseconds) + 999) / 1000);
}

namespace LoadSave {

void HTTP_Get(const char* url, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup, void* userData, int32_t timeoutMs)
{
    auto t = std::make_shared<Transfer>();
    t->method = "GET";
    // Only this entry point asks for progress. A GET sent through HTTP_Request reports nothing
    // until it completes.
    t->progress = true;
    Launch(url, std::move(t), process, cleanup, userData, timeoutMs);
}

void HTTP_Post(const char* url, const char* body, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup, void* userData,
               int32_t timeoutMs)
{
    auto t = std::make_shared<Transfer>();
    t->method = "POST";
    // Set even for a null body, which is sent as an empty form. The text is copied up to its first
    // zero byte.
    t->hasBody = true;
    t->body = body != nullptr ? body : "";
    t->headers.push_back("Content-Type: application/x-www-form-urlencoded");
    Launch(url, std::move(t), process, cleanup, userData, timeoutMs);
}

void HTTP_Request(const char* url, const char* method, const char* headers, const void* body, PFN_HTTP_PROCESS process,
                  PFN_HTTP_CLEANUP cleanup, void* userData, int32_t timeoutMs, int32_t bodyLength, bool)
{
    auto t = std::make_shared<Transfer>();
    t->method = method != nullptr && method[0] != 0 ? method : "GET";
    if (body != nullptr) {
        const char* bytes = static_cast<const char*>(body);
        t->hasBody = true;
        // A negative length means zero-terminated text; any other length is taken as it is, so
        // binary bodies may contain zero bytes. A non-null body of length 0 still counts as a
        // body.
        t->body.assign(bytes, bodyLength < 0 ? std::strlen(bytes) : size_t(bodyLength));
    }
    const std::string text = headers != nullptr ? headers : "";
    // For "A: 1\r\nB: 2" the lines start at 0 and 6, and the next start, 12, lies past the 10
    // characters and ends the loop. A trailing line break only yields an empty line, which is
    // skipped.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        const size_t colon = line.find(": ");
        // A line needs exactly one ": " to be sent: "X: a: b" is left out, and so is "X:a".
        if (colon == std::string::npos || line.find(": ", colon + 2) != std::string::npos) continue;
        // libcurl drops a "Name:" line with nothing but blanks after the colon; "Name;" is
        // its way to send the header with an empty value.
        if (line.find_first_not_of(" \t", colon + 2) == std::string::npos) {
            t->headers.push_back(line.substr(0, colon) + ";");
            continue;
        }
        t->headers.push_back(line);
    }
    Launch(url, std::move(t), process, cleanup, userData, timeoutMs);
}

}  // namespace LoadSave
