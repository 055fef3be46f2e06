// A native module for the extension tests. It links nothing of the runner: what it
// needs of it comes through the runner interface table its initialiser receives, and
// RValue's layout from the header (only inline helpers are used).
//
// Results encode their arguments so that a test sees each argument arrived, in
// order and with its type: sums weighted by position, texts joined with "|".
#include <cstdio>
#include <cstring>
#include <string>

#include "core/rvalue.h"
#include "platform/runner_interface.h"

namespace {

QFRunnerInterface g_runner{};                     // a copy: the table lives only for the initialiser's call
size_t g_runnerSize = 0;
int g_initialised = 0;
int g_inits = 0, g_finals = 0;
void* g_callbacks[4] = {};
std::string g_text;                               // the last text result, owned here
std::string g_preGraphics = "<none>";

const char* Keep(const std::string& text)
{
    g_text = text;
    return g_text.c_str();
}

std::string Number(double d)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", d);
    return text;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- plain call forms

double ext_zero() { return 42.0; }
double ext_neg(double a) { return -a; }
double ext_add2(double a, double b) { return a + 10.0 * b; }
double ext_strlen(const char* s) { return s != nullptr ? double(std::strlen(s)) : -1.0; }
const char* ext_concat(const char* a, double n, const char* b)
{
    return Keep(std::string(a != nullptr ? a : "<null>") + "|" + Number(n) + "|" + (b != nullptr ? b : "<null>"));
}
double ext_mix4(double a, const char* b, double c, const char* d)
{
    return a + 10.0 * double(b != nullptr ? std::strlen(b) : 99) + 100.0 * c +
           1000.0 * double(d != nullptr ? std::strlen(d) : 9);
}
const char* ext_null_text() { return nullptr; }
const char* ext_upper(const char* s)
{
    std::string t = s != nullptr ? s : "";
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return Keep(t);
}

// Weighted sums: argument i counts i + 1 times.
double ext_sum5(double a, double b, double c, double d, double e) { return a + 2 * b + 3 * c + 4 * d + 5 * e; }
double ext_sum16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9,
                 double a10, double a11, double a12, double a13, double a14, double a15, double a16)
{
    const double a[16] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16};
    double sum = 0;
    for (int i = 0; i < 16; ++i) sum += (i + 1) * a[i];
    return sum;
}
const char* ext_text6(double a, double b, double c, double d, double e, double f)
{
    return Keep(Number(a) + "," + Number(b) + "," + Number(c) + "," + Number(d) + "," + Number(e) + "," + Number(f));
}

// ---------------------------------------------------------------- life cycle and hooks

double ext_init()
{
    ++g_inits;
    return 0;
}
double ext_final()
{
    ++g_finals;
    return 0;
}
double ext_init_one(double) { return ++g_inits; }
double ext_counts() { return g_inits + 100.0 * g_finals; }

void ext_RegisterCallbacks(void* a, void* b, void* c, void* d)
{
    g_callbacks[0] = a;
    g_callbacks[1] = b;
    g_callbacks[2] = c;
    g_callbacks[3] = d;
}
// Makes a map through the registered callbacks: {"k": 5, "t": "text"}; its id, -1 when
// they were never registered.
double ext_callback_map()
{
    if (g_callbacks[1] == nullptr) return -1;
    const int map = reinterpret_cast<int (*)(int, ...)>(g_callbacks[1])(1, "k", 5.0, static_cast<const char*>(nullptr));
    reinterpret_cast<bool (*)(int, const char*, const char*)>(g_callbacks[3])(map, "t", "text");
    return map;
}

void PreGraphicsInitialisation(const char* argument) { g_preGraphics = argument != nullptr ? argument : "<null>"; }
const char* ext_pregraphics() { return Keep(g_preGraphics); }

// ---------------------------------------------------------------- the runner interface

double ext_interface_size() { return double(g_runnerSize); }
double ext_initialised() { return g_initialised; }
const char* ext_version_of(const char* name) { return Keep(g_runner.extGetVersion != nullptr ? g_runner.extGetVersion(name) : "<no table>"); }
double ext_option_real(const char* extension, const char* option)
{
    return g_runner.extOptGetReal != nullptr ? g_runner.extOptGetReal(extension, option) : -1;
}
double ext_print(const char* text)
{
    if (g_runner.QFprintf == nullptr) return -1;
    g_runner.QFprintf("sample says %s\n", text);
    return 1;
}
double ext_base64_fits(double length, double capacity)
{
    char data[64] = "abcdefghijklmnopqrstuvwxyz0123456789";
    char text[64];
    return g_runner.Base64EncodeChecked(data, size_t(length), text, size_t(capacity)) ? 1 : 0;
}

// Through the buffer entries: a new buffer copied out empty, then with three bytes
// copied in. Each step answers a digit: exists, no data, length; -1 when a step fails.
double ext_buffer_probe()
{
    const int buffer = g_runner.CreateBuffer(16, 1, 1);
    void* data = &g_runner;
    int length = -1;
    if (!g_runner.Buffer_CopyOut(buffer, &data, &length) || data != nullptr || length != 0) return -1;
    if (g_runner.Buffer_CopyIn(buffer, 0, "xyz", 3, true, false) < 0) return -2;
    if (!g_runner.Buffer_CopyOut(buffer, &data, &length) || data == nullptr || length != 3) return -3;
    const bool same = std::memcmp(data, "xyz", 3) == 0;
    g_runner.QFFree(data);
    if (!same) return -4;
    return g_runner.Buffer_CopyOut(1 << 20, &data, &length) ? -5 : buffer;
}

}  // extern "C"

// The built-in convention: found by its decorated name, given the script values as they are.
void ext_builtin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double sum = 0;
    for (int i = 0; i < argc; ++i)
        if (args[i].Kind() == VALUE_REAL) sum += args[i].val;
    SetReal(&result, 1000.0 * argc + sum);
}

void QFExtensionInitialise(const QFRunnerInterface* runner, size_t size)
{
    ++g_initialised;
    g_runnerSize = size;
    if (runner != nullptr && size >= sizeof g_runner) std::memcpy(&g_runner, runner, sizeof g_runner);
}
