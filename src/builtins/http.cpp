// The HTTP built-ins and their event maps.
#include "builtins/http.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

#include "core/console.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "data/load_save.h"
#include "net/http_client.h"
#include "script/code_function.h"

namespace {

using Args = RValue*;

constexpr int kHttpEvent = 62;

// What an empty buffer that receives a reply carries as user data.
struct BufferTarget {
    int32_t index;
};

// What http_get_file carries: the name as given (the write maps it again) and the
// mapped path the event reports.
struct FileTarget {
    std::string name;
    std::string path;
};

// The URL of argument i when it is text starting with "http://" or "https://".
const char* UrlArgument(Args args, int i)
{
    if (args[i].Kind() != VALUE_STRING) return nullptr;
    const char* url = QFGetString(args, i);
    if (url == nullptr) return nullptr;
    if (std::strncmp(url, "http://", 7) != 0 && std::strncmp(url, "https://", 8) != 0) return nullptr;
    return url;
}

int32_t LengthOf(const HTTP_REQ_CONTEXT* record)
{
    return record->m_pData != nullptr && record->m_received > 0 ? record->m_received : 0;
}

std::string ReplyText(const HTTP_REQ_CONTEXT* record)
{
    const char* bytes = reinterpret_cast<const char*>(record->m_pData);
    const int32_t length = LengthOf(record);
    return std::string(bytes != nullptr ? bytes : "", strnlen(bytes != nullptr ? bytes : "", size_t(length)));
}

void F_HttpGet(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    const char* url = UrlArgument(args, 0);
    if (url == nullptr) return;
    HTTP_AutoMutex lock;
    const int32_t id = HttpNextRequestId();
    LoadSave::HTTP_Get(url, HttpRequestCallback, nullptr, nullptr, g_httpConnectTimeout);
    SetReal(&result, double(id));
}

void F_HttpPostString(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    const char* url = UrlArgument(args, 0);
    if (url == nullptr) return;
    const std::string body = QFGetString(args, 1);
    HTTP_AutoMutex lock;
    const int32_t id = HttpNextRequestId();
    LoadSave::HTTP_Post(url, body.c_str(), HttpRequestCallback, nullptr, nullptr, g_httpConnectTimeout);
    SetReal(&result, double(id));
}

// A record freed before its reply (its process never ran) would otherwise leak the
// file target it owns.
void FileTargetCleanup(HTTP_REQ_CONTEXT* record)
{
    delete static_cast<FileTarget*>(record->m_pUserData);
    record->m_pUserData = nullptr;
}

void F_HttpGetFile(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    const char* url = UrlArgument(args, 0);
    if (url == nullptr) return;
    auto* target = new FileTarget{QFGetString(args, 1), std::string()};
    char path[2048];
    LoadSave::_GetSaveFileName(path, sizeof path, target->name.c_str());
    target->path = path;
    if (!target->path.empty()) EnsureDirectoryIsCreated(target->path.c_str());
    HTTP_AutoMutex lock;
    const int32_t id = HttpNextRequestId();
    LoadSave::HTTP_Get(url, HttpGetFileCallback, FileTargetCleanup, target, g_httpConnectTimeout);
    SetReal(&result, double(id));
}

// A record freed before its reply gives back the hold on its buffer (which its process
// would have given back): left raised, buffer_delete would refuse the buffer for good.
void BufferTargetCleanup(HTTP_REQ_CONTEXT* record)
{
    auto* target = static_cast<BufferTarget*>(record->m_pUserData);
    if (target == nullptr) return;
    if (IBuffer* buffer = GetIBuffer(target->index)) --buffer->m_UseCount;
    delete target;
    record->m_pUserData = nullptr;
}

bool SameIgnoringCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The header lines of a header map, adjusting the body length by a Content-Length entry;
// a buffer body holds data of *bodyLength bytes.
std::string HeaderText(int32_t mapId, int32_t* bodyLength, bool bufferBody)
{
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(mapId);
    if (map == nullptr) return std::string();
    map->ForEach([&](MapStore* entry) {
        if (entry->k.Kind() != VALUE_STRING || !SameIgnoringCase(QFGetString(&entry->k, 0), "Content-Length")) return;
        const int32_t announced = int32_t(std::strtol(QFGetString(&entry->v, 0), nullptr, 10));
        // A buffer's bytes go with their own length when the header announces a negative
        // one: that length would have the layer take the binary data as a terminated text
        // and read past the buffer.
        if (bufferBody && announced < 0) return;
        *bodyLength = *bodyLength == -1 ? announced : (announced < *bodyLength ? announced : *bodyLength);
    });
    std::string text;
    map->ForEach([&](MapStore* entry) {
        const std::string key = QFGetString(&entry->k, 0);
        if (entry->k.Kind() == VALUE_STRING && SameIgnoringCase(key.c_str(), "Content-Length"))
            text += key + ": " + std::to_string(*bodyLength) + "\r\n";
        else text += key + ": " + QFGetString(&entry->v, 0) + "\r\n";
    });
    return text;
}

void F_HttpRequest(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    const bool textBody = args[3].Kind() == VALUE_STRING;
    IBuffer* buffer = nullptr;
    int32_t bufferIndex = -1;
    int32_t bodyLength = -1;
    if (!textBody) {
        bufferIndex = QFGetRef(args, 3, REF_BUFFER, 0, nullptr, true, true);
        buffer = GetIBuffer(bufferIndex);
        if (buffer != nullptr && buffer->m_UsedSize > 0) bodyLength = buffer->m_UsedSize;
    }
    const int32_t mapId = args[2].Kind() == VALUE_STRING ? -1 : QFGetRef(args, 2, REF_DS_MAP_TYPE, 0, nullptr, true, true);
    const std::string headers = HeaderText(mapId, &bodyLength, bodyLength > 0);
    const char* url = UrlArgument(args, 0);
    if (url == nullptr) return;
    const std::string method = QFGetString(args, 1);
    HTTP_AutoMutex lock;
    const int32_t id = HttpNextRequestId();
    if (textBody) {
        const std::string body = QFGetString(args, 3);
        LoadSave::HTTP_Request(url, method.c_str(), headers.c_str(), body.c_str(), HttpRequestCallback, nullptr,
                               nullptr, g_httpConnectTimeout, -1, false);
    } else if (buffer != nullptr && buffer->m_UsedSize > 0) {
        // Never past the buffer's data, whatever the header announced.
        const int32_t length = bodyLength > buffer->m_UsedSize ? buffer->m_UsedSize : bodyLength;
        LoadSave::HTTP_Request(url, method.c_str(), headers.c_str(), buffer->m_pData, HttpRequestCallback, nullptr,
                               nullptr, g_httpConnectTimeout, length, false);
    } else if (buffer != nullptr) {
        ++buffer->m_UseCount;
        LoadSave::HTTP_Request(url, method.c_str(), headers.c_str(), nullptr, HttpBufferRequestCallback,
                               BufferTargetCleanup, new BufferTarget{bufferIndex}, g_httpConnectTimeout, -1, false);
    } else {
        LoadSave::HTTP_Request(url, method.c_str(), headers.c_str(), nullptr, HttpRequestCallback, nullptr, nullptr,
                               g_httpConnectTimeout, -1, false);
    }
    SetReal(&result, double(id));
}

void F_HttpGetRequestCrossorigin(RValue& result, CInstance*, CInstance*, int, Args)
{
    QFCreateString(&result, "");
}

void F_HttpSetRequestCrossorigin(RValue&, CInstance*, CInstance*, int, Args) {}

void F_HttpGetConnectTimeout(RValue& result, CInstance*, CInstance*, int, Args)
{
    FREE_RValue(&result);
    result.v64 = 0;
    result.v32 = g_httpConnectTimeout;
    result.flags = 0;
    result.kind = VALUE_INT32;
}

void F_HttpSetConnectTimeout(RValue&, CInstance*, CInstance*, int, Args args)
{
    const int32_t ms = QFGetInt32(args, 0);
    g_httpConnectTimeout = ms > 600000 ? 600000 : (ms <= 1 ? 1 : ms);
}

int BuildMap(HTTP_REQ_CONTEXT* record, const char* resultText, double resultNumber, double status, bool sizes)
{
    const char* url = record->m_pURL != nullptr ? record->m_pURL : "";
    const double length = LengthOf(record);
    const DsMapEntry entries[] = {{"id", double(record->m_id), nullptr},
                                  {"url", 0.0, url},
                                  {"result", resultNumber, resultText},
                                  {"http_status", double(record->m_httpStatus), nullptr},
                                  {"response_headers", double(record->m_responseHeaders), nullptr},
                                  {"contentLength", length, nullptr},
                                  {"sizeDownloaded", length, nullptr},
                                  {"status", status, nullptr}};
    if (!sizes) {
        const DsMapEntry plain[] = {entries[0], entries[1], entries[2], entries[3], entries[4], entries[7]};
        return CreateDsMap(6, plain);
    }
    return CreateDsMap(8, entries);
}

}  // namespace

int HttpRequestCallback(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId)
{
    const std::string text = ReplyText(record);
    *mapId = BuildMap(record, text.c_str(), 0.0, record->m_succeeded ? 0.0 : -1.0, false);
    return kHttpEvent;
}

int HttpBufferRequestCallback(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId)
{
    auto* target = static_cast<BufferTarget*>(userData);
    IBuffer* buffer = target != nullptr ? GetIBuffer(target->index) : nullptr;
    double position = 0.0;
    if (buffer != nullptr) {
        const int32_t length = LengthOf(record);
        const int end = CopyMemoryToBuffer(buffer, record->m_pData, length, 0, length, buffer->m_Tell, true, false, false);
        buffer->Seek(eBuffer_Start, end);   // a copy of nothing gives -1: back to 0
        position = buffer->m_Tell;
        buffer->ReleaseUse();
    }
    *mapId = BuildMap(record, nullptr, position, record->m_succeeded ? 0.0 : -1.0, true);
    delete target;
    record->m_pUserData = nullptr;
    return kHttpEvent;
}

int HttpGetFileCallback(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId)
{
    auto* target = static_cast<FileTarget*>(userData);
    bool written = false;
    std::string path;
    // A transfer that failed writes nothing and reports -1: its data is the layer's error
    // text, which would replace the file the name held and be reported as written.
    if (target != nullptr) {
        written = record->m_succeeded && !target->path.empty() &&
                  LoadSave::WriteFile(target->name.c_str(), record->m_pData, LengthOf(record));
        path = target->path;
    }
    *mapId = BuildMap(record, path.c_str(), 0.0, written ? 0.0 : -1.0, false);
    delete target;
    record->m_pUserData = nullptr;
    return kHttpEvent;
}

void InitHttpFunctions()
{
    Function_Add("http_get", F_HttpGet, 1, false);
    Function_Add("http_post_string", F_HttpPostString, 2, false);
    Function_Add("http_get_file", F_HttpGetFile, 2, false);
    Function_Add("http_request", F_HttpRequest, 4, false);
    Function_Add("http_get_request_crossorigin", F_HttpGetRequestCrossorigin, 0, false);
    Function_Add("http_set_request_crossorigin", F_HttpSetRequestCrossorigin, 1, false);
    Function_Add("http_get_connect_timeout", F_HttpGetConnectTimeout, 0, false);
    Function_Add("http_set_connect_timeout", F_HttpSetConnectTimeout, 1, false);
}
