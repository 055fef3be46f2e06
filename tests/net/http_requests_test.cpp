// HTTP requests over libcurl against a Python http.server peer on 127.0.0.1: the
// HTTP built-ins' ids and argument checks, what reaches the server byte for byte,
// the event maps of text, buffer and file replies, progress, redirects, failures,
// the time-out in whole seconds and the response-header parsing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "builtins/http.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "net/held_bytes.h"
#include "net/http_client.h"
#include "script/call_entry_points.h"
#include "script/code_function.h"
#include "support/output_capture.h"
#include "support/python_peer.h"
#include "support/save_area.h"
#include "support/suite_paths.h"

namespace {

// One finished request as the scripts see it: the event map's texts and numbers, the
// response headers (read while the record lives) and the progress passes before it.
struct Reply {
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::string> headers;
    int progressPasses = 0;
    int32_t announced = -1;                       // the content length the last progress pass saw
    double seconds = 0;
};

void ReadMap(int32_t id, std::map<std::string, double>* numbers, std::map<std::string, std::string>* texts)
{
    CDS_Map* map = GetDsMap(id);
    if (map == nullptr) return;
    map->ForEach([&](MapStore* e) {
        const std::string key = QFGetString(&e->k, 0);
        if (e->v.Kind() == VALUE_STRING) (*texts)[key] = QFGetString(&e->v, 0);
        else if (numbers != nullptr) (*numbers)[key] = QFGetReal(&e->v, 0);
    });
}

// Does what the game step's asynchronous stage does with the request list until the
// record of the id is complete (or 20 seconds pass), and takes its event.
Reply Await(int32_t id)
{
    Reply reply;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        {
            HTTP_AutoMutex lock;
            HTTP_REQ_CONTEXT* previous = nullptr;
            for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; previous = r, r = r->m_pNext) {
                if (r->m_id != id) continue;
                if (r->m_pStep != nullptr) r->m_pStep(r);
                if (r->m_status == HTTP_STATUS_IN_PROGRESS) {
                    ++reply.progressPasses;
                    reply.announced = r->m_contentLength;
                }
                if (r->m_status != HTTP_STATUS_COMPLETE) break;
                (previous != nullptr ? previous->m_pNext : g_pHttpHead) = r->m_pNext;
                int32_t map = -1;
                EXPECT_EQ(r->m_pProcess(r, r->m_pUserData, &map), 62);
                ReadMap(map, &reply.numbers, &reply.texts);
                ReadMap(r->m_responseHeaders, nullptr, &reply.headers);
                DestroyDsMap(map, true);
                HttpDestroyRequest(r);
                reply.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                return reply;
            }
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
            ADD_FAILURE() << "request " << id << " never completed";
            return reply;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

QFRValue Text(const std::string& s)
{
    QFRValue v;
    QFSetString(&v, s.c_str());
    return v;
}

QFRValue Call(const char* name, std::vector<QFRValue> args)
{
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    std::vector<QFRValue*> pointers;
    for (QFRValue& v : args) pointers.push_back(&v);
    QFRValue result;
    QFTWS_CallLegacyFunction(nullptr, nullptr, result, int(args.size()), id, pointers.data());
    return result;
}

int32_t Id(const QFRValue& v) { return int32_t(QFGetReal(const_cast<QFRValue*>(&v), 0)); }

class HttpRequestsTest : public SaveAreaTest {
protected:
    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (!registered) {
            InitHttpFunctions();
        }
        registered = true;
        s_peer = new PythonPeer(std::string(TW_TEST_DATA) + "/net/http_peer.py");
        s_report = testing::TempDir() + "http_hostile_report_" + std::to_string(getpid());
        std::remove(s_report.c_str());
        s_hostile = new PythonPeer(std::string(TW_TEST_DATA) + "/net/hostile_peer.py", {s_report});
    }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
        delete s_hostile;
        s_hostile = nullptr;
    }
    void SetUp() override
    {
        SaveAreaTest::SetUp();
        ASSERT_GT(m_peer.Port(), 0);
        ASSERT_GT(s_hostile->Port(), 0);
        g_httpConnectTimeout = 60000;
        g_httpReplyLimit = 67108864;
    }
    void TearDown() override
    {
        g_httpReplyLimit = 67108864;
        SaveAreaTest::TearDown();
    }

    static inline PythonPeer* s_peer = nullptr;   // one server for the suite
    static inline PythonPeer* s_hostile = nullptr;  // the hostile one (net/hostile_peer.py)
    static inline std::string s_report;
    const PythonPeer& m_peer = *s_peer;
};

TEST_F(HttpRequestsTest, RequestsStartOnlyForHttpAddressesAndTakeTheNextId)
{
    struct Case {
        const char* what;
        QFRValue url;
    } refused[] = {{"ftp address", Text("ftp://127.0.0.1/x")},
                   {"capital scheme", Text("HTTP://127.0.0.1/x")},
                   {"no scheme", Text("127.0.0.1/x")},
                   {"a number", QFRValue(5.0)},
                   {"undefined", QFRValue()}};
    for (Case& c : refused) {
        const int32_t before = HttpNextRequestId();
        EXPECT_EQ(Id(Call("http_get", {c.url})), -1) << c.what;
        EXPECT_EQ(Id(Call("http_post_string", {c.url, Text("a=1")})), -1) << c.what;
        EXPECT_EQ(Id(Call("http_get_file", {c.url, Text("f.txt")})), -1) << c.what;
        EXPECT_EQ(Id(Call("http_request", {c.url, Text("GET"), QFRValue(-1.0), Text("")})), -1) << c.what;
        EXPECT_EQ(HttpNextRequestId(), before) << c.what << ": no record was made";
    }
    const int32_t next = HttpNextRequestId();
    const int32_t first = Id(Call("http_get", {Text(m_peer.Url("/echo"))}));
    const int32_t second = Id(Call("http_get", {Text(m_peer.Url("/echo"))}));
    EXPECT_EQ(first, next);
    EXPECT_EQ(second, next + 1);
    Await(first);
    Await(second);
}

// A record links itself in as it is made: appended ones at the tail, the others at the
// head; each takes the next id, a header map and, when sized, a block of 0xFF bytes.
TEST(HttpRequestRecords, AreLinkedNumberedAndFilledAsTheyAreMade)
{
    HTTP_REQ_CONTEXT* saved = g_pHttpHead;
    g_pHttpHead = nullptr;
    auto* a = new HTTP_REQ_CONTEXT("http://a", 4, nullptr, nullptr, nullptr, true);
    auto* b = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, true);
    auto* c = new HTTP_REQ_CONTEXT("http://c", 0, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(g_pHttpHead, c);
    EXPECT_EQ(c->m_pNext, a);
    EXPECT_EQ(a->m_pNext, b);
    EXPECT_EQ(b->m_pNext, nullptr);
    EXPECT_EQ(b->m_id, a->m_id + 1);
    EXPECT_EQ(c->m_id, b->m_id + 1);
    ASSERT_NE(a->m_pData, nullptr);
    EXPECT_EQ(a->m_capacity, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a->m_pData[i], 0xFF) << i;
    EXPECT_EQ(b->m_pData, nullptr);
    EXPECT_STREQ(a->m_pURL, "http://a");
    EXPECT_EQ(b->m_pURL, nullptr);
    EXPECT_EQ(a->m_status, int32_t(HTTP_STATUS_MADE));
    EXPECT_EQ(a->m_contentLength, -1);
    EXPECT_EQ(a->m_httpStatus, 200);
    EXPECT_NE(GetDsMap(a->m_responseHeaders), nullptr);
    a->SetResponseHeaders("A: 1\r\nB: x: y\r\n\r\nnone\r\nA: 2\r\n");
    EXPECT_EQ(GetDsMap(a->m_responseHeaders)->Size(), 2);
    g_pHttpHead = nullptr;
    for (HTTP_REQ_CONTEXT* r : {a, b, c}) HttpDestroyRequest(r);
    g_pHttpHead = saved;
}

// The one completion of both ends of a transfer: the record of the tag takes the
// outcome; a missing final URL or data leaves the record's own, while data of no bytes
// (a reply without a body) leaves a length of 0.
TEST(HttpRequestRecords, CompletionFillsTheRecordOfTheTagOnly)
{
    struct Case {
        const char* what;
        const char* data;        // null: none given
        int32_t length;
        bool succeeded;
        int32_t status;
        const char* finalUrl;    // null: none given
        const char* url;         // afterwards
        int32_t received;
        int32_t capacity;
    };
    const Case cases[] = {
        {"finished, fits", "abc", 3, true, 200, "http://final", "http://final", 3, 8},
        {"finished, grows to exactly the length", "0123456789", 10, true, 201, nullptr, "http://a", 10, 10},
        {"failed, text with its zero byte", "refused", 8, false, 500, "http://b", "http://b", 8, 8},
        {"no data: buffer and length stay", nullptr, 0, true, 204, nullptr, "http://a", 2, 8},
        // Bytes counted so far are no reply: the filler behind them would be read as one.
        {"finished without a body: length 0", "", 0, true, 200, nullptr, "http://a", 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HTTP_REQ_CONTEXT* saved = g_pHttpHead;
        g_pHttpHead = nullptr;
        auto* other = new HTTP_REQ_CONTEXT("http://other", 8, nullptr, nullptr, nullptr, true);
        auto* record = new HTTP_REQ_CONTEXT("http://a", 8, nullptr, nullptr, nullptr, true);
        record->m_received = 2;
        HttpRequestComplete(reinterpret_cast<const uint8_t*>(c.data), c.length, c.succeeded, c.status,
                            "Name: value\r\n", record->m_id, c.finalUrl);
        EXPECT_EQ(record->m_status, int32_t(HTTP_STATUS_COMPLETE));
        EXPECT_EQ(record->m_succeeded, c.succeeded ? 1 : 0);
        EXPECT_EQ(record->m_httpStatus, c.status);
        EXPECT_EQ(GetDsMap(record->m_responseHeaders)->Size(), 1);
        EXPECT_STREQ(record->m_pURL, c.url);
        EXPECT_EQ(record->m_received, c.received);
        EXPECT_EQ(record->m_capacity, c.capacity);
        if (c.data != nullptr) EXPECT_EQ(std::memcmp(record->m_pData, c.data, size_t(c.length)), 0);
        else EXPECT_EQ(record->m_pData[0], 0xFF);
        // Another id is left alone.
        EXPECT_EQ(other->m_status, int32_t(HTTP_STATUS_MADE));
        EXPECT_STREQ(other->m_pURL, "http://other");
        EXPECT_EQ(GetDsMap(other->m_responseHeaders)->Size(), 0);
        g_pHttpHead = nullptr;
        for (HTTP_REQ_CONTEXT* r : {other, record}) HttpDestroyRequest(r);
        g_pHttpHead = saved;
    }
    // No record of the tag: nothing happens.
    HTTP_REQ_CONTEXT* saved = g_pHttpHead;
    g_pHttpHead = nullptr;
    HttpRequestComplete(nullptr, 0, true, 200, "", HttpNextRequestId() + 5, "http://x");
    EXPECT_EQ(g_pHttpHead, nullptr);
    g_pHttpHead = saved;
}

TEST_F(HttpRequestsTest, ConnectTimeoutIsKeptBetweenOneMillisecondAndTenMinutes)
{
    const struct {
        double set;
        double got;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {2500, 2500}, {600000, 600000}, {10000000, 600000}};
    for (const auto& c : cases) {
        Call("http_set_connect_timeout", {QFRValue(c.set)});
        QFRValue got = Call("http_get_connect_timeout", {});
        EXPECT_EQ(QFGetReal(&got, 0), c.got) << c.set;
        EXPECT_EQ(got.kind & MASK_KIND_RVALUE, uint32_t(VALUE_INT32)) << "an integer value, not a real";
    }
    QFRValue origin = Call("http_get_request_crossorigin", {});
    EXPECT_EQ(std::string(QFGetString(&origin, 0)), "");
}

TEST_F(HttpRequestsTest, TimeOutsAreWholeSecondsRoundedUp)
{
    const struct {
        int32_t ms, seconds;
    } cases[] = {{0, 0}, {1, 1}, {999, 1}, {1000, 1}, {1001, 2}, {5000, 5}, {5001, 6}, {60000, 60}, {600000, 600}};
    for (const auto& c : cases) EXPECT_EQ(HttpTimeoutSeconds(c.ms), c.seconds) << c.ms;
}

// The silent server answers after six seconds; the request ends before that, by its
// time-out of one whole second, as the transfer's own clock says in its description.
TEST_F(HttpRequestsTest, OneMillisecondTimeOutEndsASilentRequestAfterAboutASecond)
{
    Call("http_set_connect_timeout", {QFRValue(1.0)});
    const Reply r = Await(Id(Call("http_get", {Text(m_peer.Url("/slow/6"))})));
    EXPECT_EQ(r.numbers.at("status"), -1);
    EXPECT_NE(r.numbers.at("http_status"), 200);
    EXPECT_NE(r.texts.at("result").find("the last 1 seconds"), std::string::npos) << r.texts.at("result");
    EXPECT_GE(r.seconds, 0.9);
}

TEST_F(HttpRequestsTest, TextRepliesGiveTheSixKeysWithStatusAndUrl)
{
    const struct {
        const char* path;
        double status, httpStatus;
        const char* url;                          // the final address's path
        const char* resultStart;
    } cases[] = {
        {"/echo/plain", 0, 200, "/echo/plain", "GET /echo/plain\n"},
        {"/status/404", 0, 404, "/status/404", "status 404"},
        {"/status/500", 0, 500, "/status/500", "status 500"},
        {"/redirect", 0, 200, "/echo/after", "GET /echo/after\n"},
        {"/zero", 0, 200, "/zero", "ab"},
    };
    for (const auto& c : cases) {
        const Reply r = Await(Id(Call("http_get", {Text(m_peer.Url(c.path))})));
        EXPECT_EQ(r.numbers.size() + r.texts.size(), 6u) << c.path;
        EXPECT_EQ(r.numbers.at("status"), c.status) << c.path;
        EXPECT_EQ(r.numbers.at("http_status"), c.httpStatus) << c.path;
        EXPECT_EQ(r.texts.at("url"), m_peer.Url(c.url)) << c.path;
        EXPECT_EQ(r.texts.at("result").rfind(c.resultStart, 0), 0u) << c.path << ": " << r.texts.at("result");
        EXPECT_GE(r.numbers.at("response_headers"), 0) << c.path;
    }
    EXPECT_EQ(Await(Id(Call("http_get", {Text(m_peer.Url("/zero"))}))).texts.at("result"), "ab")
        << "a zero byte ends the text";
}

TEST_F(HttpRequestsTest, AResetConnectionFailsWithItsDescriptionAndNoSuccessStatus)
{
    const Reply r = Await(Id(Call("http_get", {Text(m_peer.Url("/reset"))})));
    EXPECT_EQ(r.numbers.at("status"), -1);
    EXPECT_NE(r.numbers.at("http_status"), 200);
    EXPECT_FALSE(r.texts.at("result").empty());
    const Reply refused = Await(Id(Call("http_get", {Text("http://127.0.0.1:1/nothing")})));
    EXPECT_EQ(refused.numbers.at("status"), -1);
}

TEST_F(HttpRequestsTest, ResponseHeadersArriveInTheRecordsMapFirstValueKept)
{
    const Reply r = Await(Id(Call("http_get", {Text(m_peer.Url("/headers"))})));
    EXPECT_EQ(r.headers.at("A"), "1");
    EXPECT_EQ(r.headers.at("B"), "x: y");
    EXPECT_EQ(r.headers.at("Content-Length"), "1");
}

// However the server spaces a header line, the map holds its name and its bare value.
TEST_F(HttpRequestsTest, ResponseHeadersAreNamesAndValuesWhateverTheirSpacing)
{
    const Reply r = Await(Id(Call("http_get", {Text(m_peer.Url("/tight"))})));
    ASSERT_EQ(r.headers.count("X-Tight"), 1u) << r.texts.at("result");
    EXPECT_EQ(r.headers.at("X-Tight"), "tight");
    ASSERT_EQ(r.headers.count("X-Padded"), 1u);
    EXPECT_EQ(r.headers.at("X-Padded"), "padded");
}

TEST_F(HttpRequestsTest, HeaderTextParsesLineByLine)
{
    HTTP_REQ_CONTEXT* record = HttpCreateTransferRequest(nullptr, 16, nullptr, nullptr, nullptr);
    {
        HTTP_AutoMutex lock;
        g_pHttpHead = record->m_pNext;
        record->m_pNext = nullptr;
    }
    for (int i = 0; i < 16; ++i) EXPECT_EQ(record->m_pData[i], 0xFF);
    HttpSetResponseHeaders(record, "A: 1\r\nB: has: colon\r\n\r\nno colon here\r\nA: 2\r\n");
    std::map<std::string, std::string> headers;
    ReadMap(record->m_responseHeaders, nullptr, &headers);
    const std::map<std::string, std::string> expected{{"A", "1"}, {"B", "has: colon"}};
    EXPECT_EQ(headers, expected);
    HttpDestroyRequest(record);
}

TEST_F(HttpRequestsTest, PostsSendTheBodyAsAForm)
{
    const Reply r = Await(Id(Call("http_post_string", {Text(m_peer.Url("/echo/form")), Text("a=1&b=two words")})));
    const std::string& echo = r.texts.at("result");
    EXPECT_EQ(echo.rfind("POST /echo/form\n", 0), 0u) << echo;
    EXPECT_NE(echo.find("\nH Content-Type: application/x-www-form-urlencoded\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("\nB 613d3126623d74776f20776f726473"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("Expect"), std::string::npos) << echo;
    EXPECT_EQ(r.progressPasses, 0) << "only GETs report progress";
}

TEST_F(HttpRequestsTest, GeneralRequestsSendTheirMethodHeadersAndBody)
{
    const int32_t map = CreateDsMap(0, nullptr);
    AddToDsMap(map, "X-One", "1");
    AddToDsMap(map, "X-Two", "a: b");             // a value holding ": " is not sent
    const Reply r = Await(Id(Call("http_request", {Text(m_peer.Url("/echo/put")), Text("PUT"), QFRValue(double(map)),
                                                   Text("body text")})));
    const std::string& echo = r.texts.at("result");
    EXPECT_EQ(echo.rfind("PUT /echo/put\n", 0), 0u) << echo;
    EXPECT_NE(echo.find("\nH X-One: 1\n"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("X-Two"), std::string::npos) << echo;
    EXPECT_NE(echo.find("\nB 626f64792074657874"), std::string::npos) << echo;
    DestroyDsMap(map, true);
}

// A header line whose value is empty (or only blanks) still names a header: it goes out
// with an empty value, beside the others, rather than being dropped.
TEST_F(HttpRequestsTest, GeneralRequestsSendHeadersWithEmptyValues)
{
    const int32_t map = CreateDsMap(0, nullptr);
    AddToDsMap(map, "X-Empty", "");
    AddToDsMap(map, "X-Blank", "  ");
    AddToDsMap(map, "X-Full", "v");
    const Reply r = Await(Id(Call("http_request", {Text(m_peer.Url("/echo/empty")), Text("GET"), QFRValue(double(map)),
                                                   Text("")})));
    const std::string& echo = r.texts.at("result");
    for (const char* name : {"X-Empty", "X-Blank"})
        EXPECT_NE(echo.find(std::string("\nH ") + name + ": \n"), std::string::npos) << name << "\n" << echo;
    EXPECT_NE(echo.find("\nH X-Full: v\n"), std::string::npos) << echo;
    DestroyDsMap(map, true);
}

TEST_F(HttpRequestsTest, ContentLengthHeaderBoundsABufferBody)
{
    const struct {
        const char* announced;
        size_t sent;
    } cases[] = {{"40", 40}, {"500", 100}, {"-5", 100}};
    for (const auto& c : cases) {
        const int buffer = CreateBuffer(100, eBuffer_Format_Grow, 1);
        std::vector<unsigned char> bytes(100);
        for (int i = 0; i < 100; ++i) bytes[size_t(i)] = static_cast<unsigned char>('a' + i % 26);
        Buffer_Write_Array(buffer, bytes.data(), 100);
        const int32_t map = CreateDsMap(0, nullptr);
        AddToDsMap(map, "content-length", c.announced);
        const Reply r = Await(Id(Call("http_request", {Text(m_peer.Url("/echo/buf")), Text("POST"),
                                                       QFRValue(double(map)), QFRValue(double(buffer))})));
        const std::string& echo = r.texts.at("result");
        EXPECT_NE(echo.find("\nH content-length: " + std::to_string(c.sent) + "\n"), std::string::npos) << echo;
        const std::string hex = echo.substr(echo.find("\nB ") + 3);
        EXPECT_EQ(hex.size(), c.sent * 2) << c.announced;
        DestroyDsMap(map, true);
        FreeIBuffer(buffer);
    }
}

TEST_F(HttpRequestsTest, AnEmptyBufferReceivesTheReplyAndIsHeldUntilThen)
{
    const int buffer = CreateBuffer(1, eBuffer_Format_Grow, 1);
    const int32_t id = Id(Call("http_request", {Text(m_peer.Url("/zero")), Text("GET"), QFRValue(-1.0), QFRValue(double(buffer))}));
    EXPECT_EQ(GetIBuffer(buffer)->m_UseCount, 1);
    const Reply r = Await(id);
    EXPECT_EQ(r.numbers.size() + r.texts.size(), 8u);
    EXPECT_EQ(r.numbers.at("result"), 5);
    EXPECT_EQ(r.numbers.at("contentLength"), 5);
    EXPECT_EQ(r.numbers.at("sizeDownloaded"), 5);
    IBuffer* b = GetIBuffer(buffer);
    EXPECT_EQ(b->m_UseCount, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->m_pData), 5), std::string("ab\0cd", 5));
    FreeIBuffer(buffer);
}

// The reply goes in at the buffer's position, which then moves to the copy's end; a copy
// that writes nothing (an empty reply) has no end, and the position goes back to 0.
TEST_F(HttpRequestsTest, AReplyIntoABufferMovesItsPositionToTheCopysEnd)
{
    const struct {
        const char* method;
        const char* path;
        double position;
    } cases[] = {{"GET", "/zero", 8}, {"HEAD", "/zero", 0}};
    for (const auto& c : cases) {
        const int buffer = CreateBuffer(1, eBuffer_Format_Grow, 1);
        GetIBuffer(buffer)->Seek(eBuffer_Start, 3);
        const Reply r = Await(Id(Call("http_request", {Text(m_peer.Url(c.path)), Text(c.method), QFRValue(-1.0),
                                                       QFRValue(double(buffer))})));
        EXPECT_EQ(r.numbers.at("result"), c.position) << c.method;
        EXPECT_EQ(GetIBuffer(buffer)->m_Tell, int32_t(c.position)) << c.method;
        FreeIBuffer(buffer);
    }
}

// A reply for a buffer whose hold was already given back says so and leaves the count
// at 0: below 0, the next holder's raise would count 0 and the buffer could be deleted
// under its reply.
TEST_F(HttpRequestsTest, AReplyIntoABufferNoLongerHeldLeavesItsCountAtZero)
{
    OutputCapture capture;
    const int buffer = CreateBuffer(1, eBuffer_Format_Grow, 1);
    const int32_t id =
        Id(Call("http_request", {Text(m_peer.Url("/zero")), Text("GET"), QFRValue(-1.0), QFRValue(double(buffer))}));
    GetIBuffer(buffer)->m_UseCount = 0;
    Await(id);
    EXPECT_EQ(GetIBuffer(buffer)->m_UseCount, 0);
    EXPECT_NE(capture.Text().find("Decrementing buffer ref count to less than zero\n"), std::string::npos);
    FreeIBuffer(buffer);
}

// A request record freed without its reply (the list emptied while a transfer runs)
// gives back what its request holds: the receiving buffer's hold, so that it can be
// deleted, and the file target (the sanitizer build sees it leak otherwise).
TEST_F(HttpRequestsTest, ARecordFreedWithoutItsReplyGivesBackWhatItHeld)
{
    const auto drop = [](int32_t id) {
        HTTP_AutoMutex lock;
        for (HTTP_REQ_CONTEXT** link = &g_pHttpHead; *link != nullptr; link = &(*link)->m_pNext) {
            if ((*link)->m_id != id) continue;
            HTTP_REQ_CONTEXT* record = *link;
            *link = record->m_pNext;
            HttpDestroyRequest(record);
            return true;
        }
        return false;
    };
    const int buffer = CreateBuffer(1, eBuffer_Format_Grow, 1);
    const int32_t intoBuffer =
        Id(Call("http_request", {Text(m_peer.Url("/zero")), Text("GET"), QFRValue(-1.0), QFRValue(double(buffer))}));
    EXPECT_EQ(GetIBuffer(buffer)->m_UseCount, 1);
    EXPECT_TRUE(drop(intoBuffer));
    EXPECT_EQ(GetIBuffer(buffer)->m_UseCount, 0);
    FreeIBuffer(buffer);

    const int32_t intoFile = Id(Call("http_get_file", {Text(m_peer.Url("/zero")), Text("dropped.txt")}));
    EXPECT_TRUE(drop(intoFile));
}

TEST_F(HttpRequestsTest, FilesAreWrittenIntoTheSaveArea)
{
    const struct {
        const char* path;
        const char* name;
        std::string bytes;
        double httpStatus;
    } cases[] = {{"/zero", "downloads/zero.bin", std::string("ab\0cd", 5), 200},
                 {"/status/404", "missing.txt", "status 404", 404}};
    for (const auto& c : cases) {
        const Reply r = Await(Id(Call("http_get_file", {Text(m_peer.Url(c.path)), Text(c.name)})));
        EXPECT_EQ(r.numbers.at("status"), 0) << c.name;
        EXPECT_EQ(r.numbers.at("http_status"), c.httpStatus) << c.name;
        EXPECT_EQ(r.texts.at("result"), m_save + c.name);
        EXPECT_EQ(ReadAll(m_save + c.name), c.bytes) << c.name;
    }
    // A transfer that fails reports -1 and leaves the file the name held.
    WriteAll(m_save + "reset.txt", "kept");
    const Reply failed = Await(Id(Call("http_get_file", {Text(m_peer.Url("/reset")), Text("reset.txt")})));
    EXPECT_EQ(failed.numbers.at("status"), -1);
    EXPECT_EQ(ReadAll(m_save + "reset.txt"), "kept") << "the error text is not written over it";
}

TEST_F(HttpRequestsTest, ALargeGetReportsProgressAndGrowsItsBlock)
{
    const int32_t size = 1048576;
    const Reply r = Await(Id(Call("http_get", {Text(m_peer.Url("/big/" + std::to_string(size)))})));
    EXPECT_GT(r.progressPasses, 0);
    EXPECT_EQ(r.announced, size);
    EXPECT_EQ(r.texts.at("result").size(), size_t(size));
    EXPECT_EQ(r.numbers.at("status"), 0);
}

// ---------------------------------------------------------------- hostile servers

// The words the hostile peer reported for a path (waits up to 10 s for its line).
std::string HostileReported(const std::string& report, const std::string& path)
{
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(report);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(path + " ", 0) == 0) return line.substr(path.size() + 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

// Await, sampling the memory the process holds while the request runs.
Reply AwaitWatched(int32_t id, HeldWatch& watch)
{
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            watch.Sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    Reply r = Await(id);
    done = true;
    sampler.join();
    return r;
}

// Raised, a large reply comes whole; lowered below it, the same reply fails.
TEST_F(HttpRequestsTest, TheReplyLimitDecidesWhetherALargeReplyComes)
{
    g_httpReplyLimit = 2097152;
    EXPECT_EQ(Await(Id(Call("http_get", {Text(m_peer.Url("/big/1048576"))}))).numbers.at("status"), 0);
    g_httpReplyLimit = 524288;
    EXPECT_EQ(Await(Id(Call("http_get", {Text(m_peer.Url("/big/1048576"))}))).numbers.at("status"), -1);
}

// Replies past the limit (1 MiB here): one that announces 64 MiB and sends it, and one
// that sends without end and no length. Each request ends as failed with its status
// (500 in place of 200, as every failure) and the error text, no part of the body; the
// memory held stays near the limit; the peer finds its reader gone long before 64 MiB;
// the next request is served.
TEST_F(HttpRequestsTest, RepliesPastTheLimitFailWithoutTheirBody)
{
    const std::string base = "http://127.0.0.1:" + std::to_string(s_hostile->Port());
    for (const char* path : {"/http/claims", "/http/endless"}) {
        g_httpReplyLimit = 1048576;
        HttpTakePeakHeld();
        HeldWatch watch;
        const Reply r = AwaitWatched(Id(Call("http_get", {Text(base + path)})), watch);
        EXPECT_EQ(r.numbers.at("status"), -1) << path;
        EXPECT_EQ(r.numbers.at("http_status"), 500) << path;
        EXPECT_NE(r.texts.at("result").find("limit of 1048576 bytes"), std::string::npos) << path << ": " << r.texts.at("result");
        EXPECT_LE(HttpTakePeakHeld(), 1048576) << path;
        EXPECT_LT(watch.Growth(), 24 * 1048576) << path << ": held " << watch.Growth() << " bytes";
        const std::string sent = HostileReported(s_report, path);
        ASSERT_EQ(sent.rfind("sent ", 0), 0u) << path << ": " << sent;
        EXPECT_GT(std::atoll(sent.c_str() + 5), 0) << path;
        EXPECT_LT(std::atoll(sent.c_str() + 5), 64 << 20) << path;
        const Reply after = Await(Id(Call("http_get", {Text(base + "/http/small")})));
        EXPECT_EQ(after.numbers.at("status"), 0);
        EXPECT_EQ(after.texts.at("result"), "ok");
    }
}

// A reply that drips a byte a second for half a minute; with a small limit (2 bytes)
// it fails at the third byte, two seconds in, and the peer, counting on its
// own clock, finds its reader gone long before the drip's thirty bytes.
TEST_F(HttpRequestsTest, ADrippingReplyFailsAtASmallLimit)
{
    g_httpReplyLimit = 2;
    const Reply r = Await(Id(Call("http_get", {Text("http://127.0.0.1:" + std::to_string(s_hostile->Port()) + "/http/drip")})));
    EXPECT_EQ(r.numbers.at("status"), -1);
    EXPECT_NE(r.texts.at("result").find("limit of 2 bytes"), std::string::npos) << r.texts.at("result");
    EXPECT_GT(r.seconds, 1.5);
    const std::string sent = HostileReported(s_report, "/http/drip");
    ASSERT_EQ(sent.rfind("sent ", 0), 0u) << sent;
    EXPECT_GE(std::atoi(sent.c_str() + 5), 3);
    EXPECT_LT(std::atoi(sent.c_str() + 5), 30);
}

// Header lines without end: the request fails once the header text passes its bound,
// and the peer finds its reader gone long before 64 MiB of them.
TEST_F(HttpRequestsTest, EndlessHeadersFail)
{
    HeldWatch watch;
    const Reply r = AwaitWatched(Id(Call("http_get", {Text("http://127.0.0.1:" + std::to_string(s_hostile->Port()) + "/http/headers")})), watch);
    EXPECT_EQ(r.numbers.at("status"), -1);
    EXPECT_NE(r.numbers.at("http_status"), 200);
    EXPECT_LT(watch.Growth(), 24 * 1048576) << "held " << watch.Growth() << " bytes";
    const std::string sent = HostileReported(s_report, "/http/headers");
    ASSERT_EQ(sent.rfind("sent ", 0), 0u) << sent;
    EXPECT_LT(std::atoll(sent.c_str() + 5), 64 << 20);
}

}  // namespace
