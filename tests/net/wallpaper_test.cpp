// The live-wallpaper link against a Python asyncio companion that speaks u32-LE-length
// JSON and parses what it gets with json: the ping, the definition, the values and the
// subscriptions after "connected"; updates, live data and a reset from the companion;
// messages that are no JSON object dropped. And the definition rules on their own.
#include <gtest/gtest.h>

#include <string>

#include "core/rvalue_array.h"
#include "net/socket_events.h"
#include "support/output_capture.h"
#include "data/json_encode.h"
#include "net/sockets.h"
#include "net/wallpaper.h"
#include "core/timing.h"
#include "support/held_clock.h"
#include "runner/command_line.h"
#include "script/code_error.h"
#include "script/variable_builtin.h"
#include "core/gc.h"
#include "support/gc_support.h"

namespace {

QFRValue Json(const char* text) { return Call("json_parse", {S(text)}); }

class WallpaperLink : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitNetworkingFunctions();
        Wallpaper::InitWallpaperFunctions();
        InitJsonFunctions();
    }
    void SetUp() override { MakeGlobalRoot(); }
    void TearDown() override
    {
        FreeEveryObject();
        Wallpaper::QuitNetworkManager();
        g_bWallpaper = false;
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
    }
};

TEST_F(WallpaperLink, DefinitionRules)
{
    const int before = Wallpaper::EventCount(79);
    Call("wallpaper_set_config", {Json(R"([{"type": "slider", "name": "speed", "value": 3, "min": 1},
        {"type": "section", "name": "S", "children": [{"name": "a", "value": "x"}, {"name": "b", "value": true}]},
        {"name": "no value"}, {"value": 1}])")});
    EXPECT_EQ(Wallpaper::EventCount(79), before + 1);
    const std::string good = Wallpaper::CurrentConfigJson();
    auto check = Python("import json\nprint(json.dumps(json.loads(r'''" + good + "'''), sort_keys=True))\n");
    EXPECT_EQ(check.get(), "{\"S\": {\"a\": \"x\", \"b\": true}, \"speed\": 3.0}\n");
    // Each is refused with an error and leaves the configuration as it was.
    for (const char* bad : {R"([{"name": "list", "value": [1, 2]}])", R"([5])",
                            R"([{"type": "section", "name": "S", "children": 3}])", R"([{"type": "section", "children": []}])"}) {
        g_fSuppressErrors = true;
        Code_Error_Occured = false;
        Call("wallpaper_set_config", {Json(bad)});
        EXPECT_TRUE(Code_Error_Occured) << bad;
        EXPECT_EQ(Wallpaper::CurrentConfigJson(), good) << bad;
    }
    g_fSuppressErrors = true;
    Code_Error_Occured = false;
    Call("wallpaper_set_config", {S("not an array")});
    EXPECT_TRUE(Code_Error_Occured);
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    // Outside wallpaper mode the subscriptions are not taken: taken, they would start
    // the live data afresh, whatever an earlier link left.
    const std::string data = Wallpaper::CurrentSubscriptionDataJson();
    Call("wallpaper_set_subscriptions", {Json(R"(["cpu"])")});
    EXPECT_EQ(Wallpaper::CurrentSubscriptionDataJson(), data);
}

// Each value kind a definition may give reaches wallpaper_config as that kind and value.
TEST_F(WallpaperLink, InitialValuesKeepTheirKinds)
{
    Wallpaper::InitWallpaperVariables();
    QFRValue definition = Json(R"([{"name": "r", "value": 1.5}, {"name": "i32", "value": 0}, {"name": "i64", "value": 0},
        {"name": "b", "value": true}, {"name": "s", "value": "text"}])");
    ASSERT_EQ(definition.Kind(), VALUE_ARRAY);
    RValue i32, i64;
    i32.kind = VALUE_INT32;
    i32.flags = 0;
    i32.v64 = 0;
    i32.v32 = 7;
    i64.kind = VALUE_INT64;
    i64.flags = 0;
    i64.v64 = 10;
    definition.pArray->m_Array[1].pObj->Add("value", i32, 0);
    definition.pArray->m_Array[2].pObj->Add("value", i64, 0);
    Call("wallpaper_set_config", {definition});
    RValue config;
    SetUndefined(&config);
    ASSERT_TRUE(Variable_GetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find("wallpaper_config"), ARRAY_INDEX_NO_INDEX, &config));
    ASSERT_EQ(config.Kind(), VALUE_OBJECT);
    const struct {
        const char* name;
        unsigned kind;
        double value;
    } cases[] = {{"r", VALUE_REAL, 1.5}, {"i32", VALUE_INT32, 7}, {"i64", VALUE_INT64, 10}, {"b", VALUE_BOOL, 1}};
    for (const auto& c : cases) {
        RValue* member = config.pObj->FindValue(c.name);
        ASSERT_NE(member, nullptr) << c.name;
        EXPECT_EQ(member->Kind(), c.kind) << c.name;
        EXPECT_EQ(QFGetReal(member, 0), c.value) << c.name;
    }
    RValue* text = config.pObj->FindValue("s");
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->Kind(), VALUE_STRING);
    EXPECT_STREQ(QFGetString(text, 0), "text");
    FREE_RValue(&config);
}

// The current values are one struct that the runtime keeps: two reads give the same
// struct, a script's write into it stays, and a collection leaves it be; an update
// from the host puts a new struct in its place.
TEST_F(WallpaperLink, ReadsGiveTheKeptStruct)
{
    Wallpaper::InitWallpaperVariables();
    auto read = [](const char* name) {
        RValue v;
        SetUndefined(&v);
        EXPECT_TRUE(Variable_GetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &v)) << name;
        return v;
    };
    Call("wallpaper_set_config", {Json(R"([{"name": "speed", "value": 3}])")});
    g_bWallpaper = true;
    Call("wallpaper_set_subscriptions", {Json(R"(["cpu"])")});
    g_bWallpaper = false;
    for (const char* name : {"wallpaper_config", "wallpaper_subscription_data"}) {
        RValue first = read(name), second = read(name);
        ASSERT_EQ(first.Kind(), VALUE_OBJECT) << name;
        EXPECT_EQ(first.pObj, second.pObj) << name;
        first.pObj->Add("written", 9.0, 0);
        FREE_RValue(&first);
        FREE_RValue(&second);
        DoFullGC();
        RValue again = read(name);
        ASSERT_EQ(again.Kind(), VALUE_OBJECT) << name;
        const RValue* written = again.pObj->FindValue("written");
        ASSERT_NE(written, nullptr) << name;
        EXPECT_EQ(written->val, 9.0) << name;
        FREE_RValue(&again);
    }
    EXPECT_NE(Wallpaper::CurrentConfigJson().find("\"written\":9.0"), std::string::npos) << "what is sent holds the write";
    RValue before = read("wallpaper_config");
    ASSERT_TRUE(Wallpaper::WallpaperUpdateConfig(R"({"speed": 7})"));
    RValue after = read("wallpaper_config");
    EXPECT_NE(before.pObj, after.pObj);
    EXPECT_EQ(after.pObj->FindValue("written"), nullptr) << "an update replaces the whole set";
    FREE_RValue(&before);
    FREE_RValue(&after);
}

// The value forms of the updates store the struct they are given as the current values;
// anything else is refused with the update's error, and nothing happens while nothing
// is held. The text forms parse and go the same way.
TEST_F(WallpaperLink, ValueUpdatesStoreTheGivenStruct)
{
    Wallpaper::InitWallpaperVariables();
    ErrorCapture errors;
    auto read = [](const char* name, RValue* v) {
        SetUndefined(v);
        return Variable_GetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, v);
    };
    QFRValue given = Json(R"({"speed": 7})");
    ASSERT_EQ(given.Kind(), VALUE_OBJECT);
    const struct {
        const char* variable;
        int event;
        bool (*update)(const RValue&);
        bool (*updateText)(const char*);
        const char* parseError;
    } cases[] = {
        {"wallpaper_config", 79, Wallpaper::WallpaperUpdateConfig, Wallpaper::WallpaperUpdateConfig,
         "JSON parse error of LiveWallpaper config update."},
        {"wallpaper_subscription_data", 81, Wallpaper::WallpaperUpdateSubscriptionData,
         Wallpaper::WallpaperUpdateSubscriptionData, "JSON parse error of LiveWallpaper update subscription data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        RValue current;
        // Nothing held yet (a fresh world): no value, no event.
        const int before = Wallpaper::EventCount(c.event);
        EXPECT_TRUE(c.update(given));
        EXPECT_EQ(Wallpaper::EventCount(c.event), before);
        EXPECT_FALSE(read(c.variable, &current));
    }
    Call("wallpaper_set_config", {Json(R"([{"name": "speed", "value": 3}])")});
    g_bWallpaper = true;
    Call("wallpaper_set_subscriptions", {Json(R"(["cpu"])")});
    g_bWallpaper = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        const int before = Wallpaper::EventCount(c.event);
        for (const QFRValue& bad : {QFRValue(5.0), Json("[1, 2]"), S("{}")}) {
            std::string report = errors.During([&] { EXPECT_FALSE(c.update(bad)); });
            EXPECT_NE(report.find("Error in LiveWallpaper config update. Expected object as argument."), std::string::npos)
                << report;
        }
        EXPECT_EQ(Wallpaper::EventCount(c.event), before);
        EXPECT_TRUE(c.update(given));
        EXPECT_EQ(Wallpaper::EventCount(c.event), before + 1);
        RValue current;
        ASSERT_TRUE(read(c.variable, &current));
        EXPECT_EQ(current.pObj, given.pObj);                 // the struct itself, not a copy
        FREE_RValue(&current);
        // The text forms: parsed, then applied the same way.
        EXPECT_TRUE(c.updateText(R"({"speed": 9})"));
        EXPECT_EQ(Wallpaper::EventCount(c.event), before + 2);
        ASSERT_TRUE(read(c.variable, &current));
        EXPECT_NE(current.pObj, given.pObj);
        FREE_RValue(&current);
        EXPECT_NE(errors.During([&] { EXPECT_FALSE(c.updateText("{speed")); }).find(c.parseError), std::string::npos);
        EXPECT_EQ(Wallpaper::EventCount(c.event), before + 2);
    }
}

// The manager connects as it starts and pings first when the ping interval has passed
// since the clock's start: nothing reaches the host in the first ten seconds.
TEST_F(WallpaperLink, TheFirstPingComesTenSecondsIn)
{
    const int port = FreePort();
    const int host = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(uint16_t(port));
    ASSERT_EQ(bind(host, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(host, 1), 0);
    const int64_t timingStart = g_TimingStart;
    HoldClock();
    Timing_Init();
    {
        Wallpaper::NetworkManager link(port);
        link.InitSocket();
        const int peer = accept(host, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        char bytes[64];
        const struct {
            int64_t ms;                                 // clock moved before the step
            bool ping;
        } steps[] = {{0, false}, {5000, false}, {4990, false}, {20, true}, {5000, false}};
        for (const auto& step : steps) {
            AdvanceClock(std::chrono::milliseconds(step.ms));
            link.Process();
            const ssize_t n = recv(peer, bytes, sizeof bytes, MSG_DONTWAIT);
            EXPECT_EQ(n > 0, step.ping) << step.ms;
            if (n > 0) {
                EXPECT_EQ(std::string(bytes + 4, size_t(n) - 4), "{\"type\": \"ping\"}");
            }
        }
        close(peer);
    }
    ReleaseClock();
    g_TimingStart = timingStart;
    close(host);
}

// With no host listening, the link learns of it from the ping it cannot send, and
// connects anew at the ping after that.
TEST_F(WallpaperLink, ALinkWithoutHostIsDroppedByItsPingAndRemadeAtTheNext)
{
    const int port = FreePort();
    const int64_t timingStart = g_TimingStart;
    HoldClock();
    Timing_Init();
    {
        OutputCapture output;
        Wallpaper::NetworkManager link(port);
        link.InitSocket();
        const std::string connecting = "Connecting to localhost:" + std::to_string(port) + "...\n";
        EXPECT_EQ(OutputCapture::Text(), connecting);
        const struct {
            int64_t ms;                                 // clock moved before the step
            const char* printed;
        } steps[] = {{0, ""}, {10010, "Error sending packet. Error code: -1!\n"}, {10010, "connect"}};
        for (const auto& step : steps) {
            OutputCapture::Clear();
            AdvanceClock(std::chrono::milliseconds(step.ms));
            link.Process();
            const std::string expected = std::string(step.printed) == "connect" ? connecting : step.printed;
            EXPECT_EQ(OutputCapture::Text().substr(0, expected.size()), expected) << step.ms;
            if (std::string(step.printed).empty()) {
                EXPECT_EQ(OutputCapture::Text(), "") << step.ms;
            }
        }
    }
    ReleaseClock();
    g_TimingStart = timingStart;
}

TEST_F(WallpaperLink, CompanionExchange)
{
    const int port = FreePort();
    const std::string ready = testing::TempDir() + "companion_" + std::to_string(port);
    std::remove(ready.c_str());
    auto companion = Python(R"(
import asyncio, json, struct
async def read(reader):
    n = struct.unpack('<I', await reader.readexactly(4))[0]
    return (await reader.readexactly(n)).decode()
def frame(text):
    data = text.encode() if isinstance(text, str) else text
    return struct.pack('<I', len(data)) + data
async def handle(reader, writer):
    out = []
    out.append(await read(reader))  # the ping
    writer.write(frame(json.dumps({'type': 'connected'})))
    for _ in range(3):
        m = json.loads(await read(reader))
        out.append(m['type'] + ' ' + json.dumps(m['value'], sort_keys=True))
    writer.write(frame(json.dumps({'type': 'config_update', 'value': {'speed': 7}})))
    writer.write(frame(json.dumps({'type': 'subscription_data', 'value': {'cpu': 0.5}})))
    writer.write(frame(b'not json') + frame(json.dumps({'type': 'config_update', 'value': 5})))
    # one message split over two writes
    whole = frame(json.dumps({'type': 'config_reset'}))
    writer.write(whole[:6]); await writer.drain(); await asyncio.sleep(0.2); writer.write(whole[6:])
    m = json.loads(await read(reader))
    out.append(m['type'] + ' ' + json.dumps(m['value'], sort_keys=True))
    print('\n'.join(out))
    writer.close()
    done.set_result(True)
async def main():
    global done
    done = asyncio.get_running_loop().create_future()
    server = await asyncio.start_server(handle, '127.0.0.1', )" + std::to_string(port) + R"()
    open(')" + ready + R"(', 'w').close()
    await asyncio.wait_for(done, 10)
asyncio.run(main())
)");
    for (int i = 0; i < 500; ++i) {
        if (FILE* f = std::fopen(ready.c_str(), "r")) {
            std::fclose(f);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Set before the link exists: what was lost is sent again once the host says "connected".
    g_bWallpaper = true;
    Call("wallpaper_set_config", {Json(R"([{"type": "slider", "name": "speed", "value": 3}])")});
    Call("wallpaper_set_subscriptions", {Json(R"(["cpu", "ram"])")});
    Wallpaper::InitNetworkManager(port);
    const int configEvents = Wallpaper::EventCount(79), dataEvents = Wallpaper::EventCount(81);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool sawUpdate = false;
    std::string printed;
    {
        OutputCapture output;
        while (companion.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && std::chrono::steady_clock::now() < end) {
            Wallpaper::Wallpaper_ProcessNetworking();
            sawUpdate = sawUpdate || Wallpaper::CurrentConfigJson().find('7') != std::string::npos;
        }
        printed = OutputCapture::Text();
    }
    // The message that is no JSON is reported in the link's words and dropped.
    EXPECT_NE(printed.find("JSON parse error of packet.\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Error in LiveWallpaper config update. Expected object as argument.\n"), std::string::npos)
        << printed;
    EXPECT_EQ(companion.get(), "{\"type\": \"ping\"}\n"
                               "config_definition [{\"name\": \"speed\", \"type\": \"slider\", \"value\": 3.0}]\n"
                               "config {\"speed\": 3.0}\n"
                               "subscriptions {\"subscriber\": \"win_runner\", \"subscriptions\": [\"cpu\", \"ram\"]}\n"
                               "config {\"speed\": 3.0}\n");
    EXPECT_TRUE(sawUpdate);
    EXPECT_EQ(Wallpaper::EventCount(79), configEvents + 2);  // the update and the reset
    EXPECT_EQ(Wallpaper::EventCount(81), dataEvents + 1);
    EXPECT_EQ(Wallpaper::CurrentSubscriptionDataJson(), "{\"cpu\":0.5}");
    EXPECT_FALSE(Code_Error_Occured);
}

// A length past the message limit is no message the host sends: the link is dropped at
// once rather than wait for, and hold, that many bytes.
TEST_F(WallpaperLink, ALengthPastTheMessageLimitDropsTheLink)
{
    struct Case {
        const char* what;
        uint32_t length;
        bool kept;
    } cases[] = {
        {"at the limit, still arriving", uint32_t(Wallpaper::kMessageLimit), true},
        {"one byte past the limit", uint32_t(Wallpaper::kMessageLimit) + 1, false},
        {"the largest length", 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Wallpaper::NetworkManager link(FreePort());
        const uint8_t head[4] = {uint8_t(c.length), uint8_t(c.length >> 8), uint8_t(c.length >> 16),
                                 uint8_t(c.length >> 24)};
        OutputCapture output;
        EXPECT_EQ(link.Receive(head, sizeof head), c.kept);
        EXPECT_EQ(OutputCapture::Text().find("bytes refused, reconnecting.") != std::string::npos, !c.kept);
    }
}

}  // namespace
