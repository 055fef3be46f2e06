// What the socket suites share: the networking events taken from the queue with their
// maps and buffers read, built-in calls by name, Python peers run in the background,
// and stepping the network until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/async_events.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "net/networking.h"
#include "net/sockets.h"
#include "script/call_entry_points.h"
#include "script/code_function.h"

struct Event {
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
    std::string bytes;  // the data event's buffer, read before the event is dropped
    int bufferFormat = -1;  // that buffer's format
    int bufferKind = -1;    // the value kind of the map's "buffer" entry
};

inline std::vector<Event> TakeEvents()
{
    std::vector<Event> events;
    HTTP_REQ_CONTEXT* head = g_pHttpHead;
    g_pHttpHead = nullptr;
    for (HTTP_REQ_CONTEXT* record = head; record != nullptr;) {
        HTTP_REQ_CONTEXT* next = record->m_pNext;
        auto* payload = static_cast<SAsyncEventPayload*>(record->m_pUserData);
        Event e;
        if (CDS_Map* map = payload != nullptr ? GetDsMap(payload->m_map) : nullptr) {
            for (const char* key : {"type", "id", "socket", "port", "other_port", "size", "server", "buffer", "succeeded", "ip", "message_type"}) {
                RValue k;
                QFSetString(&k, key);
                if (MapStore* found = map->Find(&k)) {
                    if (std::strcmp(key, "buffer") == 0) e.bufferKind = int(found->v.Kind());
                    if (found->v.Kind() == VALUE_STRING) e.texts[key] = QFGetString(&found->v, 0);
                    else e.numbers[key] = QFGetReal(&found->v, 0);
                }
                FREE_RValue(&k);
            }
            if (payload->m_buffer >= 0)
                if (IBuffer* b = GetIBuffer(payload->m_buffer)) {
                    e.bytes.assign(reinterpret_cast<const char*>(b->m_pData), size_t(b->m_UsedSize));
                    e.bufferFormat = b->m_Type;
                }
        }
        events.push_back(e);
        record->m_pNext = nullptr;
        HttpDestroyRequest(record);
        record = next;
    }
    return events;
}

inline QFRValue Call(const char* name, std::vector<QFRValue> args)
{
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    std::vector<QFRValue*> pointers;
    for (QFRValue& v : args) pointers.push_back(&v);
    QFRValue result;
    QFTWS_CallLegacyFunction(nullptr, nullptr, result, int(args.size()), id, pointers.data());
    return result;
}

inline QFRValue S(const std::string& text)
{
    QFRValue v;
    SetUndefined(&v);
    QFSetString(&v, text.c_str());
    return v;
}

// A buffer holding the bytes, at least one byte long.
inline int Buffer(const std::string& bytes)
{
    const int buffer = CreateBuffer(int(std::max<size_t>(bytes.size(), 1)), eBuffer_Format_Fast, 0);
    std::memcpy(GetIBuffer(buffer)->m_pData, bytes.data(), bytes.size());
    return buffer;
}

// Runs a Python program in the background; its standard output is the future's value.
inline std::future<std::string> Python(const std::string& program)
{
    return std::async(std::launch::async, [program] {
        const std::string path = testing::TempDir() + "peer_" + std::to_string(std::rand()) + ".py";
        if (FILE* f = std::fopen(path.c_str(), "w")) {
            std::fputs(program.c_str(), f);
            std::fclose(f);
        }
        std::string out;
        // -P: the program's folder (the shared temporary one) does not go before the
        // standard library, where a stray "bisect.py" would hide the real one.
        if (FILE* p = popen(("/usr/bin/python3 -P " + path).c_str(), "r")) {
            char chunk[4096];
            size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
            pclose(p);
        }
        std::remove(path.c_str());
        return out;
    });
}

// Steps the network until the predicate holds over the events so far (10 s at most).
template <typename Pred>
std::vector<Event> StepUntil(Pred done, std::vector<Event> events = {})
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done(events) && std::chrono::steady_clock::now() < end) {
        ProcessNetworking();
        for (Event& e : TakeEvents()) events.push_back(e);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return events;
}

// Steps the network until the peer program has ended, and 40 steps more, so that whatever
// its going raises is among the events.
inline std::vector<Event> StepPastTheEnd(std::future<std::string>& peer, std::vector<Event> events = {})
{
    events = StepUntil([&](const std::vector<Event>&) { return peer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                       std::move(events));
    int more = 0;
    return StepUntil([&](const std::vector<Event>&) { return ++more > 40; }, std::move(events));
}

inline int CountType(const std::vector<Event>& events, int type)
{
    int n = 0;
    for (const Event& e : events) n += e.numbers.count("type") && e.numbers.at("type") == type;
    return n;
}

// A port no socket holds now, for TCP and for UDP: the kernel's pick for a bind to port 0.
// Suites running side by side (shards, two builds) never share a fixed sequence, and a
// port is handed out once in a process, as callers take two in a row.
inline int FreePort()
{
    static std::set<int> given;
    auto takes = [](int type, int port) {
        const int fd = socket(AF_INET, type, 0);
        if (fd < 0) return -1;
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_ANY);
        at.sin_port = htons(uint16_t(port));
        socklen_t length = sizeof at;
        const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
                           getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0;
        close(fd);
        return bound ? int(ntohs(at.sin_port)) : -1;
    };
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int port = takes(SOCK_STREAM, 0);
        if (port > 0 && !given.count(port) && takes(SOCK_DGRAM, port) == port) {
            given.insert(port);
            return port;
        }
    }
    ADD_FAILURE() << "no free port: " << std::strerror(errno);
    return -1;
}

// The port a Python peer wrote to `path` once it listened (it writes a temporary file and
// renames it); -1 when none came within ten seconds.
inline int ReadyPort(const std::string& path)
{
    for (int i = 0; i < 1000; ++i) {
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            char text[16] = {};
            const bool got = std::fgets(text, sizeof text, f) != nullptr;
            std::fclose(f);
            if (got) return std::atoi(text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// A socket suite's fixture: networking up for the suite; after each test the sockets
// closed, the events left taken and the connect settings back at their defaults.
class SocketSuite : public testing::Test {
protected:
    static void SetUpTestSuite() { InitNetworkingFunctions(); }
    void TearDown() override
    {
        QuitNetworkingFunctions();
        TakeEvents();
        g_network_connect_timeout = 50000;
        g_network_async_connect = false;
    }
};
