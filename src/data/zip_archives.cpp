// Zip archives through libzip (see zip_archives.h).
#include "data/zip_archives.h"

#include <strings.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>

#include "core/console.h"
#include "core/gc_containers.h"
#include "core/job_manager.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/buffer_async.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "data/load_save.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/registration_rows.h"

namespace {

// ---------------------------------------------------------------- reading

// The entry's external attributes, 0 when the archive keeps none for it.
uint32_t ExternalAttributes(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return 0;
    return attributes;
}

// Reads entry index whole into out; false (reported) when it is refused.
bool ReadEntry(zip_t* archive, zip_uint64_t index, const char* name, uint64_t* total, std::vector<uint8_t>* out)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
        dbg_csol->Output("UNZIP: Unable to read entry %s\n", name);
        return false;
    }
    if (st.size > kZipEntryLimit || *total + st.size > kZipTotalLimit) {
        dbg_csol->Output("UNZIP: Entry %s is too large (%llu bytes) and will be ignored\n", name,
                         static_cast<unsigned long long>(st.size));
        return false;
    }
    out->clear();
    if (st.size == 0) return true;
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (file == nullptr) {
        dbg_csol->Output("UNZIP: Unable to open entry %s: %s\n", name, zip_strerror(archive));
        return false;
    }
    // Grown as the bytes arrive, so that a size the data does not back costs nothing.
    constexpr size_t kBlock = 1 << 16;
    size_t got = 0;
    bool failed = false;
    while (got < st.size) {
        const size_t want = size_t(std::min<zip_uint64_t>(kBlock, st.size - got));
        out->resize(got + want);
        const zip_int64_t n = zip_fread(file, out->data() + got, want);
        if (n < 0) {
            failed = true;
            break;
        }
        got += size_t(n);
        if (n == 0) break;
    }
    out->resize(got);
    // A short or damaged entry (its CRC is checked as its end is read) is not written.
    if (!failed && got < st.size) dbg_csol->Output("read underflow detected\n");
    if (failed || got < st.size) {
        dbg_csol->Output("UNZIP: Entry %s is damaged and will be ignored: %s\n", name, zip_file_strerror(file));
        zip_fclose(file);
        return false;
    }
    // Asking for one more byte runs the CRC check when the size was exact.
    uint8_t extra;
    const zip_int64_t more = zip_fread(file, &extra, 1);
    const bool crcBad = more < 0;
    if (crcBad) dbg_csol->Output("UNZIP: Entry %s is damaged and will be ignored: %s\n", name, zip_file_strerror(file));
    zip_fclose(file);
    if (crcBad || more > 0) return false;
    *total += st.size;
    return true;
}

int WalkArchive(zip_t* archive, const std::function<void(zip_uint64_t, const ZipEntryData&, bool)>& onEntry)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        ZipEntryData entry;
        const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        entry.name = name != nullptr ? name : "";
        entry.attributes = ExternalAttributes(archive, zip_uint64_t(i));
        const bool read = ReadEntry(archive, zip_uint64_t(i), entry.name.c_str(), &total, &entry.bytes);
        onEntry(zip_uint64_t(i), entry, read);
    }
    return int(count);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool ExtractEntry(const char* folder, const ZipEntryData& entry)
{
    const std::string joined = std::string(folder) + "/" + entry.name;
    if (!isValidPath(folder, joined.c_str())) {
        dbg_csol->Output("UNZIP: Suspicious zip entry file will be ignored: %s\n", joined.c_str());
        return true;
    }
    if (entry.bytes.empty()) return true;
    if (!LoadSave::WriteFile(joined.c_str(), entry.bytes.data(), int(entry.bytes.size()))) {
        dbg_csol->Output("UNZIP: Failed to write compressed file entry :o\n");
        return false;
    }
    const mode_t mode = (entry.attributes >> 16) & 0777;
    if (mode != 0) {
        char path[1024];
        LoadSave::_GetSaveFileName(path, sizeof path, joined.c_str());
        chmod(path, mode);
    }
    return true;
}

// ---------------------------------------------------------------- path check

bool isValidPath(const char* folder, const char* path)
{
    const size_t n = std::strlen(folder);
    if (std::strlen(path) <= n || !IsSeparator(path[n]) || strncasecmp(path, folder, n) != 0) return false;
    // Every step of the rest, whichever separator bounds it, must not climb.
    const char* step = path + n;
    while (*step != '\0') {
        while (IsSeparator(*step)) ++step;
        const char* end = step;
        while (*end != '\0' && !IsSeparator(*end)) ++end;
        if (end - step == 2 && step[0] == '.' && step[1] == '.') return false;
        step = end;
    }
    return true;
}

// ---------------------------------------------------------------- archives

int ZipReadEntries(const uint8_t* data, size_t size, const std::function<void(const ZipEntryData&)>& onEntry)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return -1;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        zip_source_free(source);
        return -1;
    }
    const int count = WalkArchive(archive, [&](zip_uint64_t, const ZipEntryData& entry, bool read) {
        if (read) onEntry(entry);
    });
    zip_discard(archive);
    return count;
}

int Command_Unzip(const char* archivePath, const char* folder, int nameCount, int stride, char* names)
{
    int error = 0;
    zip_t* archive = zip_open(archivePath, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        dbg_csol->Output("Unable to open %s for decompression\n", archivePath);
        return 0;
    }
    const int count = WalkArchive(archive, [&](zip_uint64_t index, const ZipEntryData& entry, bool read) {
        const std::string joined = std::string(folder) + "/" + entry.name;
        if (isValidPath(folder, joined.c_str()) && int(index) < nameCount && names != nullptr && stride > 0)
            std::snprintf(names + size_t(index) * size_t(stride), size_t(stride), "%s", joined.c_str());
        if (read) ExtractEntry(folder, entry);
    });
    zip_discard(archive);
    return count;
}

bool ZipWriteToMemory(const std::vector<ZipSourceEntry>& entries, std::vector<uint8_t>* out)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target == nullptr) {
        zip_error_fini(&error);
        return false;
    }
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        zip_source_free(target);
        return false;
    }
    zip_source_keep(target);                      // read back after the archive is closed
    bool ok = true;
    for (const ZipSourceEntry& e : entries) {
        zip_source_t* s = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
        if (s == nullptr || zip_file_add(archive, e.name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (s != nullptr) zip_source_free(s);
            ok = false;
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        ok = false;
    }
    out->clear();
    if (ok && zip_source_open(target) == 0) {
        zip_source_seek(target, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(target);
        zip_source_seek(target, 0, SEEK_SET);
        if (size > 0) {
            out->resize(size_t(size));
            ok = zip_source_read(target, out->data(), zip_uint64_t(size)) == size;
        }
        zip_source_close(target);
    } else {
        ok = false;
    }
    zip_source_free(target);
    return ok;
}

// ---------------------------------------------------------------- built-ins

void F_ZipUnzip(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    PaddedArgs<2> p(argc, args);
    const char* name = QFGetString(p.get(), 0);
    const std::string archive = name != nullptr ? name : "";
    const char* target = QFGetString(p.get(), 1);
    const std::string folderName = target != nullptr ? target : "";
    char archivePath[1024] = "", folder[1024] = "";
    if (!LoadSave::SaveFileExists(archive.c_str()) && LoadSave::BundleFileExists(archive.c_str()))
        LoadSave::_GetBundleFileName(archivePath, sizeof archivePath, archive.c_str());
    else
        LoadSave::_GetSaveFileName(archivePath, sizeof archivePath, archive.c_str());
    LoadSave::_GetSaveFileName(folder, sizeof folder, folderName.c_str());
    // A folder outside the save area maps to nothing: nothing may be written there.
    if (folder[0] == '\0') return;
    size_t n = std::strlen(folder);
    while (n > 1 && IsSeparator(folder[n - 1])) folder[--n] = '\0';
    SetResultReal(result, double(Command_Unzip(archivePath, folder, 0, 0, nullptr)));
}

// ---------------------------------------------------------------- background forms

namespace {

constexpr int32_t kZipEvent = 72;

// One background unzip or save: a record on the request list (its id is the request
// id scripts get) and the work, run on the background worker (or by the step itself
// without a job manager). Each ends with exactly one event 72 {"id", "status"}.
struct ZipBackgroundWork {
    std::function<int32_t()> work;                // off the main thread: 0, or -1 on failure
    std::function<void()> finished;               // on the main thread, once
    std::atomic<bool> done{false};
    std::atomic<int32_t> refs{1};                 // the record's, and the queue's while queued
    int32_t status = 0;
    bool queued = false;                          // false: the step runs it
};

// The background worker's queue: requests run one at a time in the order they were
// made, by one job that takes them until the queue is empty, so a later request never
// overtakes an earlier one and its event comes after the earlier one's.
std::mutex s_queueLock;
std::deque<ZipBackgroundWork*> s_queue;           // guarded by s_queueLock
bool s_queueRunning = false;                      // a job is taking from the queue; guarded

ZipBackgroundWork* NextQueued()
{
    std::lock_guard<std::mutex> lock(s_queueLock);
    if (s_queue.empty()) {
        s_queueRunning = false;
        return nullptr;
    }
    ZipBackgroundWork* w = s_queue.front();
    s_queue.pop_front();
    return w;
}

void ReleaseWork(ZipBackgroundWork* w)
{
    if (w->refs.fetch_sub(1) == 1) delete w;
}

void RunQueue(int64_t)
{
    while (ZipBackgroundWork* w = NextQueued()) {
        w->status = w->work();
        w->done.store(true, std::memory_order_release);
        ReleaseWork(w);
    }
}

// The job manager ends before the queue ran: what waits fails.
void CancelQueue(int64_t)
{
    while (ZipBackgroundWork* w = NextQueued()) {
        w->status = -1;
        w->done.store(true, std::memory_order_release);
        ReleaseWork(w);
    }
}

void Enqueue(ZipBackgroundWork* w)
{
    w->queued = true;
    w->refs.fetch_add(1);
    bool start;
    {
        std::lock_guard<std::mutex> lock(s_queueLock);
        s_queue.push_back(w);
        start = !s_queueRunning;
        s_queueRunning = true;
    }
    if (start && g_pJobMan->AddNewJob(RunQueue, CancelQueue, 0, -1, nullptr, 0, false) < 0) CancelQueue(0);
}

void Finish(ZipBackgroundWork* w)
{
    if (!w->finished) return;
    const std::function<void()> finished = std::move(w->finished);
    w->finished = nullptr;
    finished();
}

void StepWork(HTTP_REQ_CONTEXT* record)
{
    auto* w = static_cast<ZipBackgroundWork*>(record->m_pUserData);
    if (w == nullptr || record->m_status == HTTP_STATUS_COMPLETE) return;
    if (!w->queued && !w->done.load(std::memory_order_acquire)) {
        w->status = w->work();
        w->done.store(true, std::memory_order_release);
    }
    if (w->done.load(std::memory_order_acquire)) record->m_status = HTTP_STATUS_COMPLETE;
}

int ProcessWork(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId)
{
    auto* w = static_cast<ZipBackgroundWork*>(record->m_pUserData);
    const DsMapEntry entries[] = {{"id", double(record->m_id), nullptr}, {"status", double(w->status), nullptr}};
    *mapId = CreateDsMap(2, entries);
    Finish(w);
    return kZipEvent;
}

void CleanupWork(HTTP_REQ_CONTEXT* record)
{
    auto* w = static_cast<ZipBackgroundWork*>(record->m_pUserData);
    if (w == nullptr) return;
    Finish(w);                                    // the game ended before the event
    record->m_pUserData = nullptr;
    ReleaseWork(w);
}

int32_t StartWork(std::function<int32_t()> work, std::function<void()> finished)
{
    auto* w = new ZipBackgroundWork;
    w->work = std::move(work);
    w->finished = std::move(finished);
    HTTP_AutoMutex lock;
    HTTP_REQ_CONTEXT* record = HttpCreateRequest(nullptr, ProcessWork, CleanupWork, w, true);
    record->m_pStep = StepWork;
    if (g_pJobMan != nullptr) Enqueue(w);
    return record->m_id;
}

// The archive's path (save area, else the game files, else the save area) and the
// folder mapped into the save area, as zip_unzip takes them; false when the folder
// maps to nothing.
bool UnzipPaths(int argc, RValue* args, std::string* archivePath, std::string* folderPath)
{
    PaddedArgs<2> p(argc, args);
    const char* name = QFGetString(p.get(), 0);
    const std::string archive = name != nullptr ? name : "";
    const char* target = QFGetString(p.get(), 1);
    const std::string folderName = target != nullptr ? target : "";
    char path[1024] = "", folder[1024] = "";
    if (!LoadSave::SaveFileExists(archive.c_str()) && LoadSave::BundleFileExists(archive.c_str()))
        LoadSave::_GetBundleFileName(path, sizeof path, archive.c_str());
    else
        LoadSave::_GetSaveFileName(path, sizeof path, archive.c_str());
    LoadSave::_GetSaveFileName(folder, sizeof folder, folderName.c_str());
    // A folder outside the save area maps to nothing: nothing may be written there.
    if (folder[0] == '\0') return false;
    size_t n = std::strlen(folder);
    while (n > 1 && IsSeparator(folder[n - 1])) folder[--n] = '\0';
    *archivePath = path;
    *folderPath = folder;
    return true;
}

// The background extraction: the archive read whole, then every entry as zip_unzip
// writes it.
int32_t UnzipInBackground(const std::string& archivePath, const std::string& folder)
{
    std::ifstream in(archivePath, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
        dbg_csol->Output("Couldn't load zip file: %s\n", archivePath.c_str());
        return -1;
    }
    if (bytes.empty()) {
        dbg_csol->Output("Couldn't load zip file: %s\n", archivePath.c_str());
        return -1;
    }
    int32_t status = 0;
    const int count = ZipReadEntries(bytes.data(), bytes.size(), [&](const ZipEntryData& entry) {
        if (!ExtractEntry(folder.c_str(), entry)) status = -1;
    });
    if (count < 0) {
        dbg_csol->Output("Unable to open %s for decompression\n", archivePath.c_str());
        return -1;
    }
    return status;
}

QFZipFile* ZipArgument(int argc, RValue* args)
{
    if (argc < 1 || args[0].Kind() != VALUE_OBJECT || args[0].pObj == nullptr ||
        args[0].pObj->m_kind != OBJECT_KIND_ZIPFILE)
        return nullptr;
    return static_cast<QFZipFile*>(args[0].pObj);
}

}  // namespace

QFZipFile::QFZipFile() : QFObjectBase(0, 0xFFFFFF)
{
    TakeSlot();
    m_kind = OBJECT_KIND_ZIPFILE;
    m_class = "ZipFile";
}

void QFZipFile::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void QFZipFile::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

void QFZipFile::AddFile(const char* name, const char* source, int) { m_entries.push_back({name, source}); }

int32_t Command_Unzip_Async(const char* archivePath, const char* folder)
{
    if (IsInBufferGroupOperation()) {
        QFError("zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return -1;
    }
    const std::string archive = archivePath, target = folder;
    return StartWork([archive, target] { return UnzipInBackground(archive, target); }, nullptr);
}

void F_ZipUnzipAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    std::string archive, folder;
    if (!UnzipPaths(argc, args, &archive, &folder)) return;
    SetResultReal(result, double(Command_Unzip_Async(archive.c_str(), folder.c_str())));
}

void F_ZipCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc >= 1) {
        const int level = QFGetInt32(args, 0);
        if (level < 0 || level > 9)
            dbg_csol->Output("zip_create() - compression level must be between 0 and 9 but specified value was %d - "
                             "reverting to default\n",
                             level);
    }
    SetObjectResult(result, new QFZipFile());
}

void F_ZipAddFile(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc < 3) {
        QFError("zip_add_file() - wrong number of arguments passed to function");
        return;
    }
    QFZipFile* zip = ZipArgument(argc, args);
    if (zip == nullptr) {
        QFError("zip_add_file() - first argument should be zip file object");
        return;
    }
    if (args[1].Kind() != VALUE_STRING) {
        QFError("zip_add_file() - second argument should be path to destination location in zip file");
        return;
    }
    if (args[2].Kind() != VALUE_STRING) {
        QFError("zip_add_file() - third argument should be path to source file");
        return;
    }
    if (zip->m_saving.load()) {
        QFError("zip_add_file() - can't add new file as specified zip file is currently being saved");
        return;
    }
    zip->AddFile(QFGetString(args, 1), QFGetString(args, 2), argc >= 4 ? QFGetInt32(args, 3) : -1);
    SetResultReal(result, 0.0);
}

void F_ZipSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (IsInBufferGroupOperation()) {
        QFError("zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return;
    }
    if (argc != 2) {
        QFError("zip_save() - wrong number of arguments passed to function");
        return;
    }
    QFZipFile* zip = ZipArgument(argc, args);
    if (zip == nullptr) {
        QFError("zip_save() - first argument should be zip file object");
        return;
    }
    if (args[1].Kind() != VALUE_STRING) {
        QFError("zip_save() - second argument should be output path");
        return;
    }
    if (zip->m_saving.load()) {
        QFError("zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
        return;
    }
    // Nothing to load: no save starts and no event follows.
    if (zip->m_entries.empty()) return;
    const std::string output = QFGetString(args, 1);
    zip->m_output = output;
    zip->m_saving = true;
    AddGlobalObject(zip);                         // lives until its save has ended
    const std::vector<QFZipFile::Entry> entries = zip->m_entries;
    auto work = [entries, output]() -> int32_t {
        std::vector<ZipSourceEntry> sources;
        bool loaded = true;                       // every source is tried and each failure reported
        for (const QFZipFile::Entry& e : entries) {
            int size = 0;
            uint8_t* bytes = LoadSave::ReadSaveOrBundleFile(e.source.c_str(), &size);
            if (bytes == nullptr) {
                dbg_csol->Output("Couldn't load file: %s to add to zip: %s\n", e.source.c_str(), output.c_str());
                loaded = false;
                continue;
            }
            sources.push_back({e.name, std::vector<uint8_t>(bytes, bytes + size)});
            MemoryManager::Free(bytes);
        }
        if (!loaded) return -1;
        std::vector<uint8_t> archive;
        if (!ZipWriteToMemory(sources, &archive)) {
            dbg_csol->Output("Couldn't finish creation of zip: %s\n", output.c_str());
            return -1;
        }
        if (!LoadSave::WriteFile(output.c_str(), archive.data(), int(archive.size()))) {
            dbg_csol->Output("Couldn't write file: %s\n", output.c_str());
            return -1;
        }
        return 0;
    };
    auto finished = [zip] {
        zip->m_saving = false;
        RemoveGlobalObject(zip);
    };
    zip->m_saveId = StartWork(work, finished);
    SetResultReal(result, double(zip->m_saveId));
}

void InitZipFunctions()
{
    static constexpr BuiltinRow kZipRows[] = {
        {"zip_unzip", F_ZipUnzip, 2}, {"zip_unzip_async", F_ZipUnzipAsync, 2}, {"zip_save", F_ZipSave, 2},
        {"zip_create", F_ZipCreate, -1},  {"zip_add_file", F_ZipAddFile, 3},
    };
    RegisterRows(kZipRows);
}
