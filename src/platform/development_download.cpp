// The development client (see development_download.h).
#include "platform/development_download.h"

#include <curl/curl.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "data/http_requests.h"
#include "data/ini_file.h"
#include "data/load_save.h"
#include "data/zip_archives.h"
#include "platform/gl_view.h"
#include "platform/os/os_queries.h"
#include "platform/os/system_paths.h"
#include "platform/shell.h"

namespace {

// Read and written by name through IniFile each time, with no copy kept in memory, so a change is
// seen by the next Download_GetDefault.
constexpr const char* kDefaultsFile = "user_defaults.ini";
constexpr const char* kDefaultsSection = "defaults";
constexpr const char* kPackageName = "GameAssetsMac.zip";

// One transfer on its own thread; the main thread reads it once done is set.
struct Transfer {
    // Has to be joined before the Transfer is destroyed: destroying a std::thread that is still
    // joinable ends the program.
    std::thread worker;
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::atomic<int64_t> now{0}, total{0};        // bytes so far and announced (0 unknown)
    bool failed = false;                          // no answer (connection, cancel, disk)
    std::string error;                            // the failure, or the answer's HTTP error
};

// Touched by the main thread only; the worker gets the bare pointer, so the object must stay in
// place until the worker is joined. Null means that no transfer is running.
std::unique_ptr<Transfer> currentRequest;
std::string s_label, s_message;
bool s_settingsShown = false;
bool s_panelShown = false;
// A package named at start is expanded once: one that fails would otherwise be tried
// again at every pass, and the download it sends the player to never used.
std::string s_triedPackage;

void ShowPanelLabel(const std::string& text)
{
    s_label = text;
    dbg_csol->Output("Download panel: %s\n", text.c_str());
}

void ShowPanelMessage(const std::string& text)
{
    s_message = text;
    dbg_csol->Output("Download panel: %s\n", text.c_str());
}

std::string SaveFolder(const char* name) { return std::string(sysGetSavePrePend()) + name; }

bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void MakeFolders(const std::string& path)
{
    // Makes each parent in turn: "/a/b" gives "/a" at i = 2 and "/a/b" at i = 4. Starting at 1
    // skips the leading slash. The result of mkdir is not looked at, so folders that exist already
    // are passed over.
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
}

void SetDefaults(const char* address, const char* port)
{
    IniFile defaults(kDefaultsFile, true, false);
    defaults.SetKey(kDefaultsSection, kHostAddressKey, address);
    defaults.SetKey(kDefaultsSection, kHostPortKey, port);
    defaults.WriteIniFile();                      // synchronize
}

size_t WriteToFile(char* bytes, size_t size, size_t count, void* file)
{
    // fwrite counts items while libcurl expects bytes, hence the product. A count below what was
    // handed in, as on a full disk, makes libcurl end the transfer with a write error.
    return std::fwrite(bytes, size, count, static_cast<FILE*>(file)) * size;
}

// The progress indicator's feed, and the way a cancel reaches the transfer.
int Progress(void* transfer, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(transfer);
    t->now = int64_t(now);
    t->total = int64_t(total);
    // Any value but 0 makes libcurl abort, so curl_easy_perform returns an error and RunTransfer
    // takes its failure path.
    return t->cancel.load() ? 1 : 0;
}

// The transfer: the body goes to a file beside the target, which replaces the target
// once the whole answer arrived, whatever its status: an error page then fails the
// expansion, as the package it stands in for would. A transfer cut short leaves the
// target as it was.
void RunTransfer(Transfer* t, std::string url, std::string target)
{
    const std::string part = target + ".part";
    FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr) {
        t->failed = true;
        t->error = "cannot write " + part;
        t->done = true;
        return;
    }
    CURL* curl = curl_easy_init();
    // Zeroed because libcurl may fail without writing a text; the first byte then tells whether
    // there is one to show.
    char error[CURL_ERROR_SIZE] = {};
    long status = 0;
    CURLcode code = CURLE_FAILED_INIT;
    if (curl != nullptr) {
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        // Keeps libcurl from using signals for its timeouts, which would not do on a thread beside
        // the main one.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Progress is called only with this switched off; without it neither the byte counts nor a
        // cancel would get through.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, t);
        // Limits the connecting alone to 10 seconds. The body has no time limit, so a large
        // package may take as long as it needs.
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
        code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
    }
    // Buffered bytes may reach the disk only here, so a failing close counts as a failed transfer
    // even when libcurl reported success.
    const bool written = std::fclose(file) == 0;
    if (code != CURLE_OK || !written) {
        t->failed = true;
        t->error = code != CURLE_OK ? (error[0] != '\0' ? error : curl_easy_strerror(code)) : "cannot write " + part;
    } else {
        // Sets the error text but not failed: a 404 shows "HTTP status 404", its body still
        // becomes the target and the state moves on to downloaded.
        if (status >= 400) t->error = "HTTP status " + std::to_string(status);
        if (std::rename(part.c_str(), target.c_str()) != 0) {
            t->failed = true;
            t->error = "cannot write " + target;
        }
    }
    // After a successful rename there is nothing left under this name and the call does nothing;
    // otherwise it clears the partial file away.
    std::remove(part.c_str());
    // Must stay the last store: failed and error are plain fields, and the main thread reads them
    // only after it has seen done.
    t->done = true;
}

void StopTransfer()
{
    if (currentRequest == nullptr) return;
    // The join waits until the worker has noticed the flag at its next Progress call, so the
    // caller can be held up for a moment.
    currentRequest->cancel = true;
    if (currentRequest->worker.joinable()) currentRequest->worker.join();
    currentRequest.reset();
}

// State 0.
void SetUpDownload()
{
    const std::string address = Download_GetDefault(kHostAddressKey), port = Download_GetDefault(kHostPortKey);
    // An earlier worker has to be gone first: both would write the same ".part" file, and
    // replacing currentRequest destroys the old Transfer.
    StopTransfer();
    if (address.empty() || port.empty()) {
        // With either value missing both are replaced and the settings panel is opened. The state
        // stays 0, so the next tick looks at the defaults again and can start the transfer.
        SetDefaults("127.0.0.1", "51268");
        s_settingsShown = true;
        dbg_csol->Output("Download settings: host %s port %s (%s%s)\n", "127.0.0.1", "51268", sysGetSavePrePend(),
                         kDefaultsFile);
        return;
    }
    s_panelShown = true;
    const std::string folder = SaveFolder("game");
    MakeFolders(folder);
    const std::string target = folder + "/" + kPackageName;
    const std::string url = "http://" + address + ":" + port + "/" + kPackageName;
    ShowPanelLabel(address + " port " + port);
    ShowPanelMessage("Connecting...");
    currentRequest = std::make_unique<Transfer>();
    // The thread gets its own copies of url and target, as the locals here end with this call.
    currentRequest->worker = std::thread(RunTransfer, currentRequest.get(), url, target);
    enterState(kStateDownloading);
}

// State 1: the transfer's end, as the finished and failed callbacks.
void PollDownload()
{
    if (currentRequest == nullptr) {
        enterState(kStateDownloadSetUp);
        return;
    }
    if (!currentRequest->done) return;
    currentRequest->worker.join();
    // Taken out of currentRequest, so Download_Progress answers -1 from here on and the Transfer
    // is freed when this function ends.
    const std::unique_ptr<Transfer> request = std::move(currentRequest);
    if (!request->error.empty()) {
        dbg_csol->Output("Download Error : %s\n", request->error.c_str());
        ShowPanelMessage(request->error);
    }
    // Only failed picks the state. An HTTP error has a text as well but goes on to the expansion.
    enterState(request->failed ? kStateDownloadFailed : kStateDownloaded);
}

bool EndsWithZip(const char* path)
{
    const size_t n = std::strlen(path);
    // More than four characters are asked for, so ".zip" alone is no package; "Game.ZIP" is one,
    // as case is ignored.
    return n > 4 && strcasecmp(path + n - 4, ".zip") == 0;
}

// Expands the package when it is sound; the number of entries, or 0.
int ExpandPackage(const std::string& package, const std::string& folder)
{
    std::ifstream in(package, std::ios::binary);
    // The whole package is held in memory for the check. A file that cannot be opened gives no
    // bytes and leaves the decision to PackageIsSound.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string why;
    if (!PackageIsSound(bytes.data(), bytes.size(), &why)) {
        dbg_csol->Output("Package %s refused: %s\n", package.c_str(), why.c_str());
        return 0;
    }
    return LoadSave::_ExpandCompressedFile(folder.c_str(), package.c_str(), nullptr, 0, 0);
}

// State 3.
void ExpandAndStart()
{
    const std::string folder = SaveFolder("game");
    // On the first pass with "demo.zip" named, that file is used. If it fails, s_triedPackage
    // equals the name, so the next pass takes the downloaded package from the save area.
    const bool named = g_pGameName != nullptr && EndsWithZip(g_pGameName) && s_triedPackage != g_pGameName;
    if (named) s_triedPackage = g_pGameName;
    const std::string package = named ? std::string(g_pGameName) : folder + "/" + kPackageName;
    const std::string assets = folder + "/assets";
    MakeFolders(assets);
    dbg_csol->Output("game name - %s\n", package.c_str());
    dbg_csol->Output("game dir name - %s\n", folder.c_str());
    dbg_csol->Output("assets dir name - %s\n", assets.c_str());
    if (ExpandPackage(package, folder) < 1) {
        ShowPanelMessage("Error on Expand, will retry...");
        // Back to state 0, which starts a download by itself on the next tick; this holds for a
        // failed named package too.
        enterState(kStateDownloadSetUp);
        return;
    }
    const std::string game = assets + "/game.ios";
    if (!IsFile(game)) {
        ShowPanelMessage("Not an iOS package, will retry...");
        enterState(kStateDownloadSetUp);
        return;
    }
    std::snprintf(g_requestedExecutableFile, sizeof g_requestedExecutableFile, "%s", game.c_str());
    // The new name is copied before the old one is freed, and g_pGameName never points at freed
    // memory after this block.
    char* name = QFStrDup(game.c_str());
    QFStrFree(g_pGameName);
    g_pGameName = name;
    g_InitFilePathBuffer = false;
    const std::string splash = assets + "/splash.png";
    if (IsFile(splash)) GLView_SetSplashFile(splash.c_str());
    s_panelShown = false;
    enterState(kStateFirstPass);
}

}  // namespace

std::string Download_GetDefault(const char* key)
{
    IniFile defaults(kDefaultsFile, true, false);
    return defaults.ReadString(kDefaultsSection, key, "");
}

const std::string& Download_PanelLabel() { return s_label; }
const std::string& Download_PanelMessage() { return s_message; }
bool Download_SettingsShown() { return s_settingsShown; }
bool Download_PanelShown() { return s_panelShown; }
void Download_ShowSettings() { s_settingsShown = true; }

double Download_Progress()
{
    // A total of 0 means the length is not known yet, so this also keeps the division below from
    // dividing by zero.
    if (currentRequest == nullptr || currentRequest->total.load() <= 0) return -1.0;
    // The worker may store new counts between the two loads, so they need not belong together; the
    // cap keeps the share at 1 or below.
    return std::min(1.0, double(currentRequest->now.load()) / double(currentRequest->total.load()));
}

bool NetAvailability::isInternetAvailable() { return GetIsNetworkConnected(false); }

// Reads the archive without writing anything. The reason is the first test that applies, and why
// is left alone when the answer is true, so it must not be null.
bool PackageIsSound(const uint8_t* data, size_t size, std::string* why)
{
    const std::string folder = "/package";
    int whole = 0;
    bool inside = true;
    // The callback counts the entries it is handed; comparing that with the returned count shows
    // whether some were left out. With 10 returned and 9 handed over, the package is refused.
    const int count = ZipReadEntries(data, size, [&](const ZipEntryData& entry) {
        ++whole;
        if (!isValidPath(folder.c_str(), (folder + "/" + entry.name).c_str()) || entry.name.empty()) inside = false;
    });
    if (count < 0) *why = "not a zip archive";
    else if (count == 0) *why = "an empty archive";
    else if (!inside) *why = "an entry leaves the folder";
    else if (whole != count) *why = "an entry is damaged or too large";
    else return true;
    return false;
}

// Handles one state a call. The downloaded state only sets the message and moves on, which leaves
// a tick between the message and the expansion, as that blocks the main thread. A failed download
// goes back to state 0 and is tried again.
void Download_Tick()
{
    switch (Shell_EngineState()) {
    case kStateDownloadSetUp:
        SetUpDownload();
        break;
    case kStateDownloading:
        PollDownload();
        break;
    case kStateDownloaded:
        ShowPanelMessage("Downloaded: Expanding...");
        enterState(kStateExpanding);
        break;
    case kStateExpanding:
        ExpandAndStart();
        break;
    case kStateDownloadFailed:
        enterState(kStateDownloadSetUp);
        break;
    default:
        break;
    }
}

// Needed before the statics are destroyed: currentRequest would otherwise take a joinable thread
// down with it and end the program abnormally.
void Download_Shutdown() { StopTransfer(); }

void Download_Restart()
{
    StopTransfer();
    enterState(kStateDownloadSetUp);
}

void Download_ChangeSettings(const char* address, const char* port)
{
    // Null is stored as an empty text. State 0 then finds a value missing, puts its own pair back
    // and opens the settings again.
    SetDefaults(address != nullptr ? address : "", port != nullptr ? port : "");
    s_settingsShown = false;
    Download_Restart();
}
