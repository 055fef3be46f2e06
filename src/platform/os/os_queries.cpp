// The OS queries (see os_queries.h).
#include "platform/os/os_queries.h"

#include <dirent.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/rvalue.h"
#include "core/sha1.h"
#include "platform/os/backend.h"

namespace {

bool Names(const char* value) { return value != nullptr && value[0] != '\0'; }

bool NamesNoLocale(const std::string& locale)
{
    return locale == "C" || locale.rfind("C.", 0) == 0 || locale == "POSIX";
}

// "de_AT.UTF-8@euro" -> "AT"; "" when the locale carries no country.
std::string CountryOf(const std::string& locale)
{
    const size_t underscore = locale.find('_');
    if (underscore == std::string::npos) return "";
    const size_t end = locale.find_first_of(".@", underscore + 1);
    return locale.substr(underscore + 1, end == std::string::npos ? std::string::npos : end - underscore - 1);
}

float DPI(bool horizontal)
{
    if (!Backend::HasWindow()) return 0.0f;
    float h = 0.0f, v = 0.0f;
    if (!Backend::DisplayDPI(Backend::WindowDisplay(), &h, &v)) return 0.0f;
    return horizontal ? h : v;
}

}  // namespace

// ---------------------------------------------------------------- locale

std::string LanguageFromLocale(const char* language, const char* lcAll, const char* lcMessages, const char* lang)
{
    const char* chosen = nullptr;
    for (const char* candidate : {language, lcAll, lcMessages, lang}) {
        if (Names(candidate)) {
            chosen = candidate;
            break;
        }
    }
    if (chosen == nullptr) return "";
    // LANGUAGE lists preferences separated by colons; the locales carry a region,
    // an encoding and a modifier after the language.
    std::string first(chosen, std::strcspn(chosen, ":"));
    if (NamesNoLocale(first)) return "";
    return first.substr(0, 2);
}

const char* g_pCurrentLanguageName = nullptr;
const char* g_pCurrentRegionName = nullptr;

const char* GetLanguageString()
{
    if (g_pCurrentLanguageName == nullptr)
        g_pCurrentLanguageName = QFStrDup(LanguageFromLocale(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                                             std::getenv("LC_MESSAGES"), std::getenv("LANG"))
                                              .c_str());
    return g_pCurrentLanguageName;
}

std::string RegionFromLocale(const char* lcAll, const char* lcMessages, const char* lang)
{
    for (const char* candidate : {lcAll, lcMessages, lang}) {
        if (!Names(candidate)) continue;
        // The first locale that is set decides, as it decides the language.
        const std::string locale(candidate);
        return NamesNoLocale(locale) ? "" : CountryOf(locale);
    }
    return "";
}

const char* GetRegionString()
{
    if (g_pCurrentRegionName == nullptr)
        g_pCurrentRegionName =
            QFStrDup(RegionFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")).c_str());
    return g_pCurrentRegionName;
}

// ---------------------------------------------------------------- display and network

float GetDPIX() { return DPI(true); }
float GetDPIY() { return DPI(false); }

double PackOSVersion(const char* release)
{
    unsigned major = 0, minor = 0, patch = 0;
    if (release == nullptr || std::sscanf(release, "%u.%u.%u", &major, &minor, &patch) < 1) return 0.0;
    return double(major) * 16777216.0 + double(minor & 0xFFF) * 4096.0 + double(patch & 0xFFF);
}

double GetVersionM()
{
    utsname name;
    return uname(&name) == 0 ? PackOSVersion(name.release) : 0.0;
}

double Quenfor_GetPlatform_DoWork() { return 1.0; }
double GetDeviceM() { return -1.0; }

bool GetIsNetworkConnected(bool)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (const ifaddrs* a = list; a != nullptr && !connected; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || (a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const int family = a->ifa_addr->sa_family;
        connected = family == AF_INET || family == AF_INET6;
    }
    freeifaddrs(list);
    return connected;
}

// ---------------------------------------------------------------- device id

std::string sha1(const std::string& text)
{
    SHA1Context ctx;
    SHA1Reset(&ctx);
    SHA1Input(&ctx, reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.size()));
    if (!SHA1Result(&ctx)) return "";
    char hex[41];
    for (int i = 0; i < 5; ++i) std::snprintf(hex + i * 8, 9, "%08x", ctx.Message_Digest[i]);
    return std::string(hex, 40);
}

namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// Interfaces that come and go with the software on the machine rather than with its
// hardware: bridges (docker0, br-*), tunnels, and links paired with or stacked on
// another (a container's veth, VLANs, macvlans), whose link index is not their own.
bool IsVirtualLink(const std::string& folder)
{
    if (Exists(folder + "/bridge") || Exists(folder + "/tun_flags")) return true;
    const std::string index = FirstLine(folder + "/ifindex"), link = FirstLine(folder + "/iflink");
    return !index.empty() && !link.empty() && index != link;
}

}  // namespace

std::string macAddressForInterface(const char* name, const char* netFolder)
{
    // The interface's folder stands in for its index, its address file for the kernel's
    // interface list.
    const std::string folder = std::string(netFolder) + "/" + (name != nullptr ? name : "en0");
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fputs("Error: if_nametoindex error\n", stdout);
        return "";
    }
    if (access((folder + "/address").c_str(), R_OK) != 0) {
        std::fputs("Error: sysctl, take 1\n", stdout);
        return "";
    }
    const std::string text = FirstLine(folder + "/address");
    unsigned b[6];
    char tail = 0;
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6) {
        std::fputs("Error: sysctl, take 2", stdout);
        return "";
    }
    if ((b[0] | b[1] | b[2] | b[3] | b[4] | b[5]) == 0) return "";   // the loopback's
    char out[18];
    std::snprintf(out, sizeof out, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
    return out;
}

std::string HardwareAddressText(const char* netFolder)
{
    // The interface the id is named after, when the machine has one.
    std::string address = macAddressForInterface(nullptr, netFolder);
    if (!address.empty()) return address;
    // Linux names its cards otherwise: the first card with a device behind it, by name,
    // then any other interface that is not a virtual link. Never the first interface as
    // such: a bridge or a container's link appearing would change the id, and with it
    // the key of every secure save made on the machine.
    std::vector<std::string> cards, others;
    if (DIR* dir = opendir(netFolder)) {
        while (const dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            const std::string folder = std::string(netFolder) + "/" + e->d_name;
            if (Exists(folder + "/device")) cards.push_back(e->d_name);
            else if (!IsVirtualLink(folder)) others.push_back(e->d_name);
        }
        closedir(dir);
    }
    std::sort(cards.begin(), cards.end());
    std::sort(others.begin(), others.end());
    for (const std::vector<std::string>* names : {&cards, &others})
        for (const std::string& name : *names) {
            address = macAddressForInterface(name.c_str(), netFolder);
            if (!address.empty()) return address;
        }
    return "";
}

std::string UDID()
{
    const std::string address = HardwareAddressText("/sys/class/net");
    return address.empty() ? kNoDeviceId : sha1(address);
}

std::string GetUDID() { return UDID(); }

void QFUDID(char** out) { *out = QFStrDup(GetUDID().c_str()); }

std::string UDIDWithSalt(const std::string& salt)
{
    const std::string address = HardwareAddressText("/sys/class/net");
    return address.empty() ? kNoDeviceId : sha1(address + salt);
}

// ---------------------------------------------------------------- descriptions

namespace {

// Grows the block to capacity, keeping the text.
void Grow(QFStrBuilderQF& b, uint32_t capacity)
{
    char* block = static_cast<char*>(std::malloc(capacity));
    if (block == nullptr) std::abort();
    if (b.data != nullptr) std::memcpy(block, b.data, b.length + 1);
    else block[0] = '\0';
    std::free(b.data);
    b.data = block;
    b.capacity = capacity;
}

}  // namespace

int QFStrBuilderQF::AddVarArgs(const char* format, va_list args)
{
    const uint32_t n = uint32_t(std::strlen(format));
    const uint32_t least = std::max<uint32_t>(16, n);
    if (capacity == 0 || capacity - length - 1 < least) {
        const uint32_t base = capacity != 0 ? capacity : least;
        Grow(*this, std::max(base * 3 / 2, (length + least) * 3 / 2));
    }
    for (;;) {
        data[length] = '\0';
        const uint32_t room = capacity - length - 1;
        va_list copy;
        va_copy(copy, args);
        // The room plus the byte kept for the zero: a text of exactly room bytes fits.
        const int written = std::vsnprintf(data + length, size_t(room) + 1, format, copy);
        va_end(copy);
        if (written >= 0 && uint32_t(written) <= room) {
            length += uint32_t(written);
            data[length] = '\0';
            return written;
        }
        const uint32_t m = std::max<uint32_t>(32, n), a = m * 3 / 2;
        const uint32_t base = capacity != 0 ? capacity : a;
        Grow(*this, std::max(base * 3 / 2, (capacity + length + a) * 3 / 2));
    }
}

int QFStrBuilderQF::AddFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = AddVarArgs(format, args);
    va_end(args);
    return n;
}

char* GetMonitorInfo()
{
    QFStrBuilderQF b;
    const int count = Backend::DisplayCount();
    b.AddFormat("%lu", static_cast<unsigned long>(count));
    for (int i = 0; i < count; ++i) {
        Backend::Rect r{};
        if (!Backend::DisplayBounds(i, &r)) continue;
        float dx = 0, dy = 0;
        Backend::DisplayDPI(i, &dx, &dy);
        // The displays SDL reports are screens; their samples are 8-bit.
        b.AddFormat(",(%d, %d, %d, %d, %d)", 8, int(dx), int(dy), int(r.w), int(r.h));
    }
    char* text = strdup(b.data != nullptr ? b.data : "");
    std::free(b.data);
    return text;
}
