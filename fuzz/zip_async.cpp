// The background zip forms over outside bytes, through their whole chains of loads,
// jobs and saves, with a job manager running as the game's does. The first byte
// picks the form:
//   0: the rest is an archive file that zip_unzip_async extracts into "out" (its load,
//      the decompression job, the job that writes the files, their saves);
//   1: the rest, cut at each 0xFF byte, is up to eight source files that zip_create,
//      zip_add_file and zip_save make an archive of (the sources' loads, the
//      compression job, the file's save), at a level taken from the next byte.
// Whatever the bytes, each request ends with exactly one event 72 that carries its
// id, within a few seconds; nothing is written outside the save area's target
// folder; and a saved archive reads back, entry by entry, to its sources' bytes.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "builtins/files.h"
#include "core/file_paths.h"
#include "core/job_manager.h"
#include "core/main_thread.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "data/load_save.h"
#include "data/zip_archives.h"
#include "platform/os/console_output.h"
#include "platform/os/system_paths.h"
#include "platform/shell.h"
#include "runner/global_variables.h"
#include "script/code_function.h"
#include "support/harness.h"
#include "support/runtime.h"

namespace {

namespace fs = std::filesystem;

std::string g_save;                               // the save area, with its closing '/'
JobManager* g_jobs = nullptr;

struct Event {
    double id = -2, status = -2;
};

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A built-in called by name, as a script calls it; the result is the caller's to free.
RValue CallBuiltIn(const char* name, std::initializer_list<RValue> list)
{
    int id = -1;
    if (!Code_Function_Find(name, &id)) fuzz::Fail(name);
    std::vector<RValue> args(list);
    RValue result;
    SetUndefined(&result);
    RFunction* before = g_pFunction;
    g_pFunction = &the_functions[id];
    the_functions[id].f_routine(result, nullptr, nullptr, int(args.size()), args.data());
    g_pFunction = before;
    return result;
}

RValue Text(const std::string& text)
{
    RValue v;
    SetUndefined(&v);
    QFSetString(&v, text.c_str());
    return v;
}

RValue Real(double x)
{
    RValue v;
    SetUndefined(&v);
    v.val = x;
    v.kind = VALUE_REAL;
    return v;
}

double MapNumber(int map, const char* key)
{
    RValue k = Text(key);
    MapStore* entry = GetDsMap(map) != nullptr ? GetDsMap(map)->Find(&k) : nullptr;
    FREE_RValue(&k);
    return entry != nullptr ? REAL_RValue(&entry->v) : -99;
}

// The game's step for the background forms: the main-thread jobs, then one pass over
// the request list that answers every complete record. Runs until the request's event
// came and nothing waits (a job that runs is not waiting, so the event is awaited).
std::vector<Event> Deliver()
{
    std::vector<Event> events;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    for (;;) {
        g_jobs->Process(1000);
        for (HTTP_REQ_CONTEXT* record = g_pHttpHead; record != nullptr;) {
            if (record->m_pStep != nullptr) record->m_pStep(record);
            if (record->m_status != HTTP_STATUS_COMPLETE) {
                record = record->m_pNext;
                continue;
            }
            {
                HTTP_AutoMutex lock;
                HTTP_REQ_CONTEXT** link = &g_pHttpHead;
                while (*link != record) link = &(*link)->m_pNext;
                *link = record->m_pNext;
            }
            int32_t map = -1;
            const int number = record->m_pProcess(record, record->m_pUserData, &map);
            if (number >= 0) {
                fuzz::Check(number == 72, "a zip request answers with event 72");
                events.push_back({MapNumber(map, "id"), MapNumber(map, "status")});
            }
            if (map >= 0) DestroyDsMap(map, true);
            HttpDestroyRequest(record);
            record = g_pHttpHead;
        }
        if (!events.empty() && g_pHttpHead == nullptr && g_jobs->GetNumTasks() == 0) return events;
        if (std::chrono::steady_clock::now() > limit) fuzz::Fail("a zip request never ended");
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

const Event& TheOneEvent(const std::vector<Event>& events, double id)
{
    fuzz::Check(events.size() == 1, "one request, one event");
    fuzz::Check(events[0].id == id, "the event carries the request's id");
    return events[0];
}

// Every file under the area, as paths relative to it.
std::vector<std::string> FilesUnder(const std::string& root)
{
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (error) break;
        if (!it->is_directory()) files.push_back(fs::relative(it->path(), root).string());
    }
    return files;
}

void Unzip(const uint8_t* data, size_t size)
{
    WriteFile(g_save + "in.zip", data, size);
    RValue archive = Text("in.zip"), folder = Text("out");
    RValue id = CallBuiltIn("zip_unzip_async", {archive, folder});
    FREE_RValue(&archive);
    FREE_RValue(&folder);
    const double request = REAL_RValue(&id);
    fuzz::Check(request >= 0, "an extraction is always started");
    TheOneEvent(Deliver(), request);
    for (const std::string& file : FilesUnder(g_save))
        fuzz::Check(file == "in.zip" || file.rfind("out/", 0) == 0, "nothing is written outside the target folder");
}

void Zip(const uint8_t* data, size_t size)
{
    const int level = size > 0 ? data[0] % 10 : 6;
    if (size > 0) ++data, --size;
    std::vector<std::string> sources(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != 0xFF) sources.back() += char(data[i]);
        else if (sources.size() < 8) sources.emplace_back();
    }
    fs::create_directories(g_save + "src");
    RValue zip = CallBuiltIn("zip_create", {Real(level)});
    fuzz::Check(zip.kind == VALUE_OBJECT, "zip_create makes an archive object");
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string source = "src/" + std::to_string(i);
        WriteFile(g_save + source, reinterpret_cast<const uint8_t*>(sources[i].data()), sources[i].size());
        RValue entry = Text("entry" + std::to_string(i)), from = Text(source);
        RValue added = CallBuiltIn("zip_add_file", {zip, entry, from});
        fuzz::Check(REAL_RValue(&added) == 0, "a source that exists is added");
        FREE_RValue(&entry);
        FREE_RValue(&from);
    }
    RValue path = Text("made.zip");
    RValue id = CallBuiltIn("zip_save", {zip, path});
    FREE_RValue(&path);
    const double request = REAL_RValue(&id);
    fuzz::Check(request >= 0, "a save with entries is always started");
    fuzz::Check(TheOneEvent(Deliver(), request).status == 0, "an archive of existing sources is saved");
    FREE_RValue(&zip);

    const std::string made = ReadFile(g_save + "made.zip");
    std::vector<std::string> read(sources.size());
    std::vector<bool> seen(sources.size(), false);
    ZipReadEntries(reinterpret_cast<const uint8_t*>(made.data()), made.size(), [&](const ZipEntryData& entry) {
        const size_t n = entry.name.rfind("entry", 0) == 0 ? size_t(std::atoi(entry.name.c_str() + 5)) : sources.size();
        fuzz::Check(n < sources.size() && !seen[n], "the archive holds each entry once, by its name");
        seen[n] = true;
        read[n].assign(entry.bytes.begin(), entry.bytes.end());
    });
    for (size_t i = 0; i < sources.size(); ++i)
        fuzz::Check(seen[i] && read[i] == sources[i], "each entry reads back to its source's bytes");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRuntime();
    g_fInhibitDefaultOutput = true;
    SetMainThread();
    fuzz::MakeGlobalRoot();
    fuzz::g_collectAfterEachInput = true;
    // The two file areas in memory where the machine has it, gone at exit.
    const char* base = fs::is_directory("/dev/shm") ? "/dev/shm/fuzz_zip_async_XXXXXX" : "/tmp/fuzz_zip_async_XXXXXX";
    static std::string root = base;
    if (mkdtemp(root.data()) == nullptr) fuzz::Fail("a folder for the file areas");
    const std::string game = root + "/game/";
    fs::create_directories(game);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    g_pGameName = QFStrDup((game + "game.ios").c_str());
    g_pWorkingDirectory = QFStrDup(game.c_str());
    g_InitFilePathBuffer = false;
    g_save = root + "/data/pelmont/";
    fs::create_directories(g_save);
    option_disablesandbox = false;
    int id = -1;
    if (!Code_Function_Find("zip_unzip_async", &id)) InitFileFunctions();
    g_jobs = new JobManager();
    g_jobs->Init();
    g_pJobMan = g_jobs;
    std::atexit([] { fs::remove_all(root); });
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    if (data[0] == 0) Unzip(data + 1, size - 1);
    else if (data[0] == 1) Zip(data + 1, size - 1);
    else return 0;
    fs::remove_all(g_save);
    fs::create_directories(g_save);
    return 0;
}
