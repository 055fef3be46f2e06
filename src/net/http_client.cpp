// HTTP GET through libcurl on a job-manager worker.
#include "net/http_client.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>
#include <string>

#include "core/job_manager.h"
#include "core/memory_manager.h"

namespace {

struct SHttpGetJob {
    std::string url;
    HttpGetCallback callback;
    void* value;
};

size_t Collect(char* bytes, size_t size, size_t count, void* body)
{
    static_cast<std::string*>(body)->append(bytes, size * count);
    return size * count;
}

void RunGet(int64_t argument)
{
    auto* job = reinterpret_cast<SHttpGetJob*>(argument);
    std::string body;
    long status = 0;
    if (CURL* curl = curl_easy_init()) {
        curl_easy_setopt(curl, CURLOPT_URL, job->url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
    }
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

bool HttpGetAsync(const char* url, HttpGetCallback callback, void* value)
{
    if (url == nullptr || callback == nullptr || g_pJobMan == nullptr) return false;
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    auto* job = new SHttpGetJob{url, callback, value};
    if (g_pJobMan->AddNewJob(RunGet, CancelGet, reinterpret_cast<int64_t>(job), -1, nullptr, 0, false) < 0) {
        delete job;
        return false;
    }
    return true;
}
