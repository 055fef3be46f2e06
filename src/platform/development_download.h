// The development client of the start-up states 0 to 4: with no game file, the shell
// downloads the package "GameAssetsMac.zip" over HTTP from the host and port kept in
// the user defaults (libcurl, on a thread of its own), expands it into the save area's
// "game" folder and starts the game file of its "assets" folder. A package named at
// start is expanded the same way without a download.
//
// A package is expanded only when every entry reads whole, stays inside the folder and
// keeps within the zip limits: one hostile entry refuses the whole package, so a game
// never starts from half an archive.
//
// The download and settings panels are drawn in a window of their own by
// download_panels.h; their label and message also go to the debug console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr const char* kHostAddressKey = "host_ip_address_preference";
constexpr const char* kHostPortKey = "host_port_preference";

// One timer tick of the shell in states 0 to 4; moves the shell's state on.
void Download_Tick();
// The settings panel's OK: stores both defaults, writes them and starts over.
void Download_ChangeSettings(const char* address, const char* port);
// restartDownload: cancels a running transfer and goes back to state 0.
void Download_Restart();
// The application ends: a running transfer is cancelled and its thread joined.
void Download_Shutdown();

// The user defaults (the file "user_defaults.ini" of the save area); "" when missing.
std::string Download_GetDefault(const char* key);

// What the download panel shows, and whether the settings panel was opened.
const std::string& Download_PanelLabel();
const std::string& Download_PanelMessage();
bool Download_SettingsShown();
bool Download_PanelShown();                       // from the download's start to the game's
void Download_ShowSettings();                     // pressChangeSettings:
// The running transfer's share done, 0 to 1; -1 with none or no announced length.
double Download_Progress();

// The development client's question whether the network can be reached at all: the
// platform's reachability, an interface other than the loopback up with an address.
struct NetAvailability {
    static bool isInternetAvailable();
};

// Whether an archive held in memory may be expanded; why not in why.
bool PackageIsSound(const uint8_t* data, size_t size, std::string* why);
