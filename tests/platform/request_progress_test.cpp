// Progress of the runtime's HTTP requests (request:didReceiveBytes:): the records a
// transfer moves to "receiving" with the bytes counted, the announced length taken and
// the data block grown to it. Against a Python peer on 127.0.0.1 that sends its replies
// in pieces, each after the test has seen the one before (tests/data/platform/
// chunked_peer.py), and on records made by hand.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "data/http_requests.h"
#include "net/http_client.h"
#include "support/python_peer.h"
#include "support/suite_paths.h"

namespace {

struct Seen {
    int32_t status, received, contentLength, capacity;
    bool operator==(const Seen&) const = default;
};

int NoEvent(HTTP_REQ_CONTEXT*, void*, int32_t*) { return -1; }

// Takes the record off the request list and frees it.
void Drop(HTTP_REQ_CONTEXT* record)
{
    HTTP_AutoMutex lock;
    for (HTTP_REQ_CONTEXT** at = &g_pHttpHead; *at != nullptr; at = &(*at)->m_pNext) {
        if (*at != record) continue;
        *at = record->m_pNext;
        record->m_pNext = nullptr;
        HttpDestroyRequest(record);
        return;
    }
}

class RequestProgress : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_peer = new PythonPeer(std::string(TW_TEST_DATA) + "/platform/chunked_peer.py"); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    void SetUp() override { ASSERT_GT(s_peer->Port(), 0); }

    // Runs a GET to its end, stepping its record as the asynchronous pass does; every
    // state seen while it was receiving, and the last one.
    static std::vector<Seen> Fetch(const std::string& path, Seen* last, std::vector<uint8_t>* data)
    {
        LoadSave::HTTP_Get(s_peer->Url(path).c_str(), NoEvent, nullptr, nullptr, 10000);
        HTTP_REQ_CONTEXT* record = g_pHttpHead;
        std::vector<Seen> seen;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (record->m_status != HTTP_STATUS_COMPLETE && std::chrono::steady_clock::now() < end) {
            {
                HTTP_AutoMutex lock;
                record->m_pStep(record);
            }
            const Seen now{record->m_status, record->m_received, record->m_contentLength, record->m_capacity};
            if (now.status != HTTP_STATUS_COMPLETE && (seen.empty() || !(seen.back() == now))) {
                // Bytes seen: the peer may send its next piece.
                if (now.received > 0 && (seen.empty() || seen.back().received != now.received)) LetThePeerGoOn();
                seen.push_back(now);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        *last = {record->m_status, record->m_received, record->m_contentLength, record->m_capacity};
        data->assign(record->m_pData, record->m_pData + std::max(record->m_received, 0));
        Drop(record);
        return seen;
    }

    // GET /next on a connection of its own, answered before the peer's next piece goes.
    static void LetThePeerGoOn()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(uint16_t(s_peer->Port()));
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
            const char request[] = "GET /next HTTP/1.0\r\n\r\n";
            EXPECT_EQ(send(fd, request, sizeof request - 1, 0), ssize_t(sizeof request - 1));
            char reply[256];
            while (recv(fd, reply, sizeof reply, 0) > 0) {
            }
        } else {
            ADD_FAILURE() << "the peer took no connection";
        }
        close(fd);
    }

    static inline PythonPeer* s_peer = nullptr;
};

std::vector<uint8_t> Body(int n)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) bytes[size_t(i)] = uint8_t(i % 251);
    return bytes;
}

TEST_F(RequestProgress, PiecesAreCountedAndTheBlockGrowsToTheAnnouncedLength)
{
    const struct {
        const char* path;
        int32_t announced;                        // the expected length while receiving
        int32_t capacity;                         // the block's size while receiving
        int32_t arrived;                          // bytes at the end
        bool whole;                               // the reply is complete
    } cases[] = {
        {"/sized/300000/5", 300000, 300000, 300000, true},
        {"/sized/1000/4", 1000, kHttpInitialCapacity, 1000, true},
        {"/unsized/200000/4", -1, kHttpInitialCapacity, 200000, true},
        // An announcement beyond the largest block grown ahead is only reported (under a
        // reply limit raised past it: above the limit the request would fail at once).
        {"/lying/100000000/150000", 100000000, kHttpInitialCapacity, 150000, false},
    };
    struct RaisedLimit {
        int64_t before = g_httpReplyLimit;
        RaisedLimit() { g_httpReplyLimit = kHttpReplyLimitMax; }
        ~RaisedLimit() { g_httpReplyLimit = before; }
    } raised;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Seen last{};
        std::vector<uint8_t> data;
        const std::vector<Seen> seen = Fetch(c.path, &last, &data);
        ASSERT_FALSE(seen.empty());
        int32_t before = 0;
        bool partway = false;
        for (const Seen& s : seen) {
            if (s.status == HTTP_STATUS_MADE) continue;   // nothing arrived yet
            EXPECT_EQ(s.status, HTTP_STATUS_IN_PROGRESS);
            EXPECT_GE(s.received, before);
            EXPECT_EQ(s.contentLength, c.announced);
            EXPECT_EQ(s.capacity, c.capacity);
            partway = partway || (s.received > 0 && s.received < c.arrived);
            before = s.received;
        }
        EXPECT_TRUE(partway) << "no state seen between the first and the last piece";
        EXPECT_EQ(last.status, HTTP_STATUS_COMPLETE);
        if (c.whole) {
            EXPECT_EQ(last.received, c.arrived);
            EXPECT_EQ(data, Body(c.arrived));
        }
    }
}

// The records the progress reaches: the active one with the request's id only, status 1
// becoming 3 and no other status changed, the bytes so far kept when the block grows.
TEST_F(RequestProgress, OnlyTheActiveRecordWithTheIdMoves)
{
    const struct {
        uint8_t active;
        int32_t status;
        bool sameId;
        int32_t capacity;
        int64_t announced;
        Seen after;
    } cases[] = {
        {1, HTTP_STATUS_MADE, true, 8, 20, {HTTP_STATUS_IN_PROGRESS, 6, 20, 20}},
        {1, HTTP_STATUS_IN_PROGRESS, true, 8, 4, {HTTP_STATUS_IN_PROGRESS, 6, 4, 8}},
        {1, HTTP_STATUS_COMPLETE, true, 8, -1, {HTTP_STATUS_COMPLETE, 6, -1, 8}},
        // Past 2^31 - 1 the length is unknown: not negative (3 GiB), nor wrapped to
        // 705032704 (5e9) or to 0 (2^40).
        {1, HTTP_STATUS_MADE, true, 8, int64_t(1) << 40, {HTTP_STATUS_IN_PROGRESS, 6, -1, 8}},
        {1, HTTP_STATUS_MADE, true, 8, int64_t(3) << 30, {HTTP_STATUS_IN_PROGRESS, 6, -1, 8}},
        {1, HTTP_STATUS_MADE, true, 8, int64_t(5000000000), {HTTP_STATUS_IN_PROGRESS, 6, -1, 8}},
        // Grown ahead up to the largest block, and past it only the length recorded.
        {1, HTTP_STATUS_MADE, true, 8, kProgressLargestBlock,
         {HTTP_STATUS_IN_PROGRESS, 6, int32_t(kProgressLargestBlock), int32_t(kProgressLargestBlock)}},
        {1, HTTP_STATUS_MADE, true, 8, kProgressLargestBlock + 1,
         {HTTP_STATUS_IN_PROGRESS, 6, int32_t(kProgressLargestBlock + 1), 8}},
        {0, HTTP_STATUS_MADE, true, 8, 20, {HTTP_STATUS_MADE, 0, -1, 8}},
        {1, HTTP_STATUS_MADE, false, 8, 20, {HTTP_STATUS_MADE, 0, -1, 8}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        HTTP_REQ_CONTEXT* record = HttpCreateTransferRequest("http://127.0.0.1/", c.capacity, NoEvent, nullptr, nullptr);
        record->m_active = c.active;
        record->m_status = c.status;
        std::memcpy(record->m_pData, "abcdefgh", 8);
        Download_RequestDidReceiveBytes(c.sameId ? record->m_id : record->m_id + 1000, 6, c.announced);
        EXPECT_EQ((Seen{record->m_status, record->m_received, record->m_contentLength, record->m_capacity}), c.after);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(record->m_pData), 6), "abcdef");
        Drop(record);
    }
}

}  // namespace
