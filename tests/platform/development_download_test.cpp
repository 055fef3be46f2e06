// The development client against Python's http.server on 127.0.0.1, with packages made
// by Python's zipfile (tests/data/platform/make_packages.py): the defaults written on
// the first tick, a download that expands and names the game file, packages that are
// refused whole (an entry climbing out, a bad CRC, no archive) or hold no game file, a
// host that does not answer, a missing package, and a package named at start. The
// reachability answer is checked against iproute2's view of the interfaces.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/development_download.h"
#include "platform/os/system_paths.h"
#include "platform/shell.h"
#include "support/http_server.h"
#include "support/save_area.h"
#include "support/suite_paths.h"

namespace {

namespace fs = std::filesystem;

class DevelopmentDownload : public SaveAreaTest {
protected:
    void SetUp() override
    {
        SaveAreaTest::SetUp();
        m_packages = m_root + "/packages";
        m_served = m_root + "/served";
        fs::create_directories(m_packages);
        fs::create_directories(m_served);
        ASSERT_EQ(std::system(("/usr/bin/python3 " + std::string(TW_TEST_DATA) + "/platform/make_packages.py " + m_packages).c_str()), 0);
        enterState(kStateDownloadSetUp);
    }
    void TearDown() override
    {
        Download_Restart();                       // no transfer outlives the test
        SaveAreaTest::TearDown();
    }

    void Serve(const std::string& package)
    {
        fs::remove(m_served + "/GameAssetsMac.zip");
        if (!package.empty())
            fs::copy_file(m_packages + "/" + package, m_served + "/GameAssetsMac.zip", fs::copy_options::overwrite_existing);
    }

    // Ticks until the shell leaves the state (or ten seconds pass); the state reached.
    static int32_t TickOutOf(int32_t state)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Shell_EngineState() == state && std::chrono::steady_clock::now() < end) {
            Download_Tick();
            if (Shell_EngineState() == state) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Shell_EngineState();
    }

    std::string m_packages, m_served;
};

TEST_F(DevelopmentDownload, FirstTickWritesTheDefaultsAndOpensTheSettings)
{
    Download_Tick();
    EXPECT_EQ(Shell_EngineState(), kStateDownloadSetUp);
    EXPECT_TRUE(Download_SettingsShown());
    EXPECT_EQ(Download_GetDefault(kHostAddressKey), "127.0.0.1");
    EXPECT_EQ(Download_GetDefault(kHostPortKey), "51268");
    EXPECT_TRUE(fs::exists(m_save + "user_defaults.ini"));
}

TEST_F(DevelopmentDownload, PackagesFromTheServer)
{
    HttpServer server(m_served);
    ASSERT_GT(server.Port(), 0);
    Download_ChangeSettings("127.0.0.1", std::to_string(server.Port()).c_str());
    const std::string game = m_save + "game/assets/game.ios";
    const struct {
        const char* package;
        int32_t reached;                          // after the expansion
        const char* message;
    } cases[] = {
        {"no_game.zip", kStateDownloadSetUp, "Not an iOS package, will retry..."},
        {"traversal.zip", kStateDownloadSetUp, "Error on Expand, will retry..."},
        {"bad_crc.zip", kStateDownloadSetUp, "Error on Expand, will retry..."},
        {"not_a_zip.zip", kStateDownloadSetUp, "Error on Expand, will retry..."},
        {"good.zip", kStateFirstPass, "Downloaded: Expanding..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        Serve(c.package);
        fs::remove_all(m_save + "game");
        enterState(kStateDownloadSetUp);
        Download_Tick();
        ASSERT_EQ(Shell_EngineState(), kStateDownloading);
        EXPECT_EQ(Download_PanelLabel(), "127.0.0.1 port " + std::to_string(server.Port()));
        EXPECT_EQ(TickOutOf(kStateDownloading), kStateDownloaded);
        Download_Tick();
        EXPECT_EQ(Shell_EngineState(), kStateExpanding);
        Download_Tick();
        EXPECT_EQ(Shell_EngineState(), c.reached);
        EXPECT_EQ(Download_PanelMessage(), c.message);
        // A refused package writes nothing, inside the folder or out of it.
        EXPECT_EQ(fs::exists(game), c.reached == kStateFirstPass);
        EXPECT_FALSE(fs::exists(m_save + "escape.txt"));
        EXPECT_FALSE(fs::exists(m_root + "/data/escape.txt"));
    }
    EXPECT_EQ(std::string(g_pGameName), game);
    EXPECT_EQ(std::string(g_requestedExecutableFile), game);
    EXPECT_EQ(ReadAll(game), ReadAll(m_packages + "/game.ios"));
    EXPECT_EQ(ReadAll(m_save + "game/assets/options.ini"), "[o]\r\n");
}

TEST_F(DevelopmentDownload, MissingPackageAndSilentHost)
{
    {
        HttpServer server(m_served);
        Serve("");
        Download_ChangeSettings("127.0.0.1", std::to_string(server.Port()).c_str());
        Download_Tick();
        // The answer is an error page: it is reported and not taken for a package.
        EXPECT_EQ(TickOutOf(kStateDownloading), kStateDownloaded);
        EXPECT_EQ(Download_PanelMessage(), "HTTP status 404");
        Download_Tick();
        Download_Tick();
        EXPECT_EQ(Shell_EngineState(), kStateDownloadSetUp);
        EXPECT_EQ(Download_PanelMessage(), "Error on Expand, will retry...");
        // An error page after a good package replaces it: the old package is not
        // expanded and started again.
        Serve("good.zip");
        Download_Tick();
        EXPECT_EQ(TickOutOf(kStateDownloading), kStateDownloaded);
        EXPECT_EQ(ReadAll(m_save + "game/GameAssetsMac.zip"), ReadAll(m_packages + "/good.zip"));
        Serve("");
        fs::remove_all(m_save + "game/assets");
        enterState(kStateDownloadSetUp);
        Download_Tick();
        EXPECT_EQ(TickOutOf(kStateDownloading), kStateDownloaded);
        Download_Tick();
        Download_Tick();
        EXPECT_EQ(Shell_EngineState(), kStateDownloadSetUp);
        EXPECT_EQ(Download_PanelMessage(), "Error on Expand, will retry...");
    }
    // A port nobody listens on: a socket bound and closed again.
    int port = 0;
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    close(s);
    Download_ChangeSettings("127.0.0.1", std::to_string(port).c_str());
    Download_Tick();
    EXPECT_EQ(TickOutOf(kStateDownloading), kStateDownloadFailed);
    EXPECT_FALSE(Download_PanelMessage().empty());
    Download_Tick();
    EXPECT_EQ(Shell_EngineState(), kStateDownloadSetUp);
}

TEST_F(DevelopmentDownload, PackageNamedAtStartNeedsNoDownload)
{
    QFStrFree(g_pGameName);
    g_pGameName = QFStrDup((m_packages + "/good.zip").c_str());
    enterState(kStateExpanding);
    Download_Tick();
    EXPECT_EQ(Shell_EngineState(), kStateFirstPass);
    EXPECT_EQ(std::string(g_pGameName), m_save + "game/assets/game.ios");
}

// A package named at start that does not expand is tried once: the next pass expands
// the downloaded package, where trying the named one again would fail for ever.
TEST_F(DevelopmentDownload, APackageNamedAtStartThatFailsGivesWayToTheDownload)
{
    QFStrFree(g_pGameName);
    g_pGameName = QFStrDup((m_packages + "/not_a_zip.zip").c_str());
    enterState(kStateExpanding);
    Download_Tick();
    EXPECT_EQ(Shell_EngineState(), kStateDownloadSetUp);
    EXPECT_EQ(Download_PanelMessage(), "Error on Expand, will retry...");

    HttpServer server(m_served);
    Serve("good.zip");
    Download_ChangeSettings("127.0.0.1", std::to_string(server.Port()).c_str());
    Download_Tick();
    EXPECT_EQ(TickOutOf(kStateDownloading), kStateDownloaded);
    for (int i = 0; i < 4 && Shell_EngineState() != kStateFirstPass; ++i) Download_Tick();
    EXPECT_EQ(Shell_EngineState(), kStateFirstPass);
    EXPECT_EQ(std::string(g_pGameName), m_save + "game/assets/game.ios");
}

// Reachable when an interface other than the loopback is up with an IPv4 or IPv6
// address, as "ip -j addr" lists them.
TEST(NetAvailability, AgreesWithTheInterfacesIpReports)
{
    std::string ip;
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip"})
        if (ip.empty() && fs::exists(path)) ip = path;
    if (ip.empty()) GTEST_SKIP() << "no ip";
    const std::string command = "/usr/bin/python3 -c \"import json,subprocess;"
                                "d=json.loads(subprocess.check_output(['" + ip + "','-j','addr','show']));"
                                "print(int(any('UP' in i['flags'] and 'LOOPBACK' not in i['flags'] and "
                                "any(a['family'] in ('inet','inet6') for a in i.get('addr_info',[])) for i in d)))\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[8] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_TRUE(read);
    EXPECT_EQ(NetAvailability::isInternetAvailable(), line[0] == '1');
}

}  // namespace
