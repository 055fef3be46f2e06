// The OS queries a game asks of the system: the user's language and region, the
// configuration name, the OS information map, the screen's dots per inch, whether the
// network is reachable and a device id that stays the same from run to run.
//
// On Linux the language and region come from the locale variables, the dots per inch
// from the display through the back end, reachability from the interfaces that are up
// (getifaddrs) and the hardware address of the device id from /sys/class/net.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// The texts GetLanguageString and GetRegionString made on first use; null before.
extern const char* g_pCurrentLanguageName;
extern const char* g_pCurrentRegionName;

// The first two characters of the user's first preferred language ("de" from de_AT),
// worked out on first use and kept for the run. On Linux the preference is the first
// of LANGUAGE (its first colon-separated entry), LC_ALL, LC_MESSAGES and LANG that is
// set and not empty; "C" and "POSIX" name no language. Empty when none is known.
const char* GetLanguageString();
// The same rule on given variable values, for the tests: the two-character language.
std::string LanguageFromLocale(const char* language, const char* lcAll, const char* lcMessages, const char* lang);
// The country of the user's locale ("AT" from de_AT.UTF-8), kept for the run: the first
// of LC_ALL, LC_MESSAGES and LANG that names one (LANGUAGE entries may carry one too,
// but it lists languages, not a place). Empty when none names a country.
const char* GetRegionString();
std::string RegionFromLocale(const char* lcAll, const char* lcMessages, const char* lang);

// The screen of the window; 0 without a window or when the display cannot tell.
float GetDPIX();
float GetDPIY();

// The running kernel's version packed as major * 16777216 + minor * 4096 + patch (the
// minor and patch 12 bits each); PackOSVersion reads it from a release text ("6.1.0-18").
// 0 when it cannot be read.
double GetVersionM();
double PackOSVersion(const char* release);
// The platform number this system reports as os_type (also the profiler's and the
// debugger's), and the device kind os_device reads: none.
double Quenfor_GetPlatform_DoWork();
double GetDeviceM();

// True when an interface other than the loopback is up with an address.
bool GetIsNetworkConnected(bool ignored);

// The device id: the 40 lower-case hexadecimal digits of the SHA-1 of the hardware
// address text (HardwareAddressText of /sys/class/net), or "NOT YET SUPPORTED" when
// there is none. The text is recomputed each call.
std::string GetUDID();
// The unsalted id GetUDID gives; UDIDWithSalt hashes the address followed by the salt.
std::string UDID();
// GetUDID's text, duplicated with QFStrDup into *out.
void QFUDID(char** out);
std::string UDIDWithSalt(const std::string& salt);
// The hardware address of the named interface ("en0" when null) of the folder (a
// /sys/class/net layout) as "%02X:%02X:%02X:%02X:%02X:%02X"; empty when it has none.
std::string macAddressForInterface(const char* name, const char* netFolder = "/sys/class/net");
// The device's hardware address text: "en0"'s when there is one, else the first card
// (an interface with a device behind it) by name, else the first interface by name that
// is not a virtual link (bridge, tunnel, veth, VLAN); empty when none has an address.
std::string HardwareAddressText(const char* netFolder);
// SHA-1 of the text as 40 lower-case hexadecimal digits.
std::string sha1(const std::string& text);
constexpr const char* kNoDeviceId = "NOT YET SUPPORTED";

// A growable text for formatted appends: data is always zero-terminated (null while
// nothing was ever appended), owned by its user and freed with free.
struct QFStrBuilderQF {
    char* data = nullptr;
    uint32_t capacity = 0;                        // bytes allocated
    uint32_t length = 0;                          // bytes used, the zero not counted
    // Each appends the formatted text, growing first as needed; the bytes appended.
    int AddFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int AddVarArgs(const char* format, va_list args);
};

// The screens: their count, then for each "(bits per sample, dpi x, dpi y, width,
// height)", as heap text (free with free).
char* GetMonitorInfo();
