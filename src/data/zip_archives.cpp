// Zip archives through libzip (see zip_archives.h).
#include "data/zip_archives.h"

#include <strings.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/console.h"
#include "core/gc_containers.h"
#include "core/job_manager.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/async_events.h"
#include "data/buffer_async.h"
#include "data/buffer_manager.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "data/load_save.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/registration_rows.h"

namespace {

// ---------------------------------------------------------------- reading

// The entry record of index, or none.
std::optional<zip_stat_t> zipGetDirent(zip_t* archive, zip_uint64_t index, zip_flags_t flags)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, flags, &st) != 0) return std::nullopt;
    return st;
}

// The entry's 32-bit external attributes in out, result 0; -1 when the archive has no
// entry record for the index.
int zipEntryGetExternalAttr(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_uint32_t* out)
{
    zip_uint8_t opsys = 0;
    if (!zipGetDirent(archive, index, flags) || zip_file_get_external_attributes(archive, index, flags, &opsys, out) != 0)
        return -1;
    return 0;
}

// The entry's external attributes, 0 when the archive keeps none for it.
uint32_t ExternalAttributes(zip_t* archive, zip_uint64_t index)
{
    zip_uint32_t attributes = 0;
    return zipEntryGetExternalAttr(archive, index, 0, &attributes) == 0 ? attributes : 0;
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
    // By index, not by name ignoring case: two names that differ only in case would
    // otherwise both get the first one's bytes.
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
    if (!failed && got < st.size) dbg_csol->Output("read underflow detected");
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

// Hands each entry to onEntry, read whole unless refused; an entry that wanted turns
// down (by its name) is not read at all.
int WalkArchive(zip_t* archive, const std::function<bool(zip_uint64_t, const std::string&)>& wanted,
                const std::function<void(zip_uint64_t, const ZipEntryData&, bool)>& onEntry)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        ZipEntryData entry;
        const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        entry.name = name != nullptr ? name : "";
        if (!wanted(zip_uint64_t(i), entry.name)) continue;
        entry.attributes = ExternalAttributes(archive, zip_uint64_t(i));
        const bool read = ReadEntry(archive, zip_uint64_t(i), entry.name.c_str(), &total, &entry.bytes);
        onEntry(zip_uint64_t(i), entry, read);
    }
    return int(count);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// An entry's path in the folder, "%s/%s".
std::string EntryPath(const char* folder, const std::string& name)
{
    return std::string(folder) + "/" + name;
}

// Whether joined stays inside folder; a path that leaves it is reported and its entry
// is neither read nor written. So is a path past 1,023 bytes: cut to fit, as the
// joined paths were, it named another file, which got the entry's bytes.
bool InsideOrReported(const char* folder, const std::string& joined)
{
    if (joined.size() <= 1023 && isValidPath(folder, joined.c_str())) return true;
    dbg_csol->Output("UNZIP: Suspicious zip entry file will be ignored: %s\n", joined.c_str());
    return false;
}

}  // namespace

bool ExtractEntry(const char* folder, const ZipEntryData& entry)
{
    const std::string joined = EntryPath(folder, entry.name);
    if (!InsideOrReported(folder, joined)) return true;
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
    // Every step of the rest, whichever separator bounds it, must not climb: testing
    // only for "/../" and "\..\" let "..\" after a "/" (or a ".." at the very end)
    // reach the folder above the destination.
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
    const int count = WalkArchive(
        archive, [](zip_uint64_t, const std::string&) { return true; },
        [&](zip_uint64_t, const ZipEntryData& entry, bool read) {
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
    const auto wanted = [&](zip_uint64_t index, const std::string& name) {
        const std::string joined = EntryPath(folder, name);
        if (!InsideOrReported(folder, joined)) return false;
        if (int(index) < nameCount && names != nullptr && stride > 0)
            std::snprintf(names + size_t(index) * size_t(stride), size_t(stride), "%s", joined.c_str());
        return true;
    };
    const int count = WalkArchive(archive, wanted, [&](zip_uint64_t, const ZipEntryData& entry, bool read) {
        if (read) ExtractEntry(folder, entry);
    });
    zip_discard(archive);
    return count;
}

namespace {

// Where libzip's written archive goes: a block of the size asked for, or null.
using ArchivePlace = std::function<uint8_t*(size_t size)>;

struct ZipSourceView {
    const char* name;
    const uint8_t* data;
    size_t size;
};

enum class ArchiveWrite { kWritten, kNotStarted, kNotFinished };

// Builds an archive of the sources, in order, and hands it to place: not started when
// libzip could not open a new archive, not finished when it refused to write it or
// place gave no room.
ArchiveWrite WriteArchive(const std::vector<ZipSourceView>& sources, const ArchivePlace& place)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target == nullptr) {
        zip_error_fini(&error);
        return ArchiveWrite::kNotStarted;
    }
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        zip_source_free(target);
        return ArchiveWrite::kNotStarted;
    }
    zip_source_keep(target);                      // read back after the archive is closed
    bool ok = true;
    for (const ZipSourceView& e : sources) {
        zip_source_t* s = zip_source_buffer(archive, e.data, e.size, 0);
        if (s == nullptr || zip_file_add(archive, e.name, s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (s != nullptr) zip_source_free(s);
            ok = false;
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        ok = false;
    }
    if (ok && zip_source_open(target) == 0) {
        zip_source_seek(target, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(target);
        zip_source_seek(target, 0, SEEK_SET);
        ok = size >= 0;
        if (size > 0) {
            uint8_t* out = place(size_t(size));
            ok = out != nullptr && zip_source_read(target, out, zip_uint64_t(size)) == size;
        }
        zip_source_close(target);
    } else {
        ok = false;
    }
    zip_source_free(target);
    return ok ? ArchiveWrite::kWritten : ArchiveWrite::kNotFinished;
}

}  // namespace

bool ZipWriteToMemory(const std::vector<ZipSourceEntry>& entries, std::vector<uint8_t>* out)
{
    std::vector<ZipSourceView> sources;
    for (const ZipSourceEntry& e : entries) sources.push_back({e.name.c_str(), e.bytes.data(), e.bytes.size()});
    out->clear();
    return WriteArchive(sources, [out](size_t size) {
               out->resize(size);
               return out->data();
           }) == ArchiveWrite::kWritten;
}

// ---------------------------------------------------------------- built-ins

namespace {

// The archive's path (save area, else the game files, else the save area) and the
// folder mapped into the save area, as both unzip forms take them. A folder outside
// the save area maps to the empty text; its entries' paths then lie outside the file
// areas too, so each of their writes fails.
void UnzipPaths(int argc, RValue* args, std::string* archivePath, std::string* folderPath)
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
    size_t n = std::strlen(folder);
    while (n > 1 && IsSeparator(folder[n - 1])) folder[--n] = '\0';
    *archivePath = path;
    *folderPath = folder;
}

}  // namespace

void F_ZipUnzip(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string archive, folder;
    UnzipPaths(argc, args, &archive, &folder);
    SetResultReal(result, double(Command_Unzip(archive.c_str(), folder.c_str(), 0, 0, nullptr)));
}

// ---------------------------------------------------------------- background stages

namespace {

constexpr int32_t kZipEvent = 72;

void PostZipEvent(int32_t id, int32_t status)
{
    const DsMapEntry entries[] = {{"id", double(id), nullptr}, {"status", double(status), nullptr}};
    CreateAsynEventWithDSMap(CreateDsMap(2, entries), kZipEvent);
}

// A job on a background worker, or on the main-thread worker; false when none could
// be queued (no job manager, or its queue could not grow).
bool QueueJob(JobFunction run, JobFunction cancel, void* argument, bool onMainThread)
{
    return g_pJobMan != nullptr &&
           g_pJobMan->AddNewJob(run, cancel, reinterpret_cast<int64_t>(argument), -1, nullptr, 0, onMainThread) >= 0;
}

void LowerUse(int32_t index)
{
    if (index >= 0) AsyncBufferReleaseUse(index);
}

void DeleteBuffer(int32_t* index)
{
    if (*index >= 0) FreeIBuffer(*index);
    *index = -1;
}

// The permission bits an archive carried for a written file, when it carried any.
void SetPermissions(const std::string& path, uint32_t attributes)
{
    const mode_t mode = (attributes >> 16) & 0777;
    if (mode == 0) return;
    char full[1024];
    LoadSave::_GetSaveFileName(full, sizeof full, path.c_str());
    chmod(full, mode);
}

// ---------------------------------------------------------------- unzip

void FailUnzip(UnzipAsyncPayload* payload)
{
    PostZipEvent(payload->m_id, -1);
    delete payload;
}

// Every save has been answered: the permission bits, then the one event.
void FinishUnzip(UnzipAsyncPayload* payload)
{
    for (const UnzipAsyncPayload::File& f : payload->m_files)
        if (f.buffer >= 0) SetPermissions(f.path, f.attributes);
    PostZipEvent(payload->m_id, payload->m_status);
    delete payload;
}

// The job manager ends before the stage ran.
void CancelUnzipStage(int64_t argument)
{
    auto* payload = reinterpret_cast<UnzipAsyncPayload*>(argument);
    LowerUse(payload->m_archiveBuffer);
    DeleteBuffer(&payload->m_archiveBuffer);
    FailUnzip(payload);
}

// One save answered; the extraction ends with the last.
void UnzipFileDone(UnzipAsyncPayload* payload, bool failed)
{
    if (failed) payload->m_status = -1;
    if (payload->m_pending.fetch_sub(1) == 1) FinishUnzip(payload);
}

// A load the game ended before it was answered: its archive buffer and the payload go.
void DropUnzipLoad(ASYNC_SAVE_LOAD_REQ_CONTEXT* request)
{
    const int32_t index = request->records != nullptr ? request->records->bufferIndex : -1;
    if (GetIBuffer(index) != nullptr) {
        LowerUse(index);
        FreeIBuffer(index);
    }
    delete static_cast<UnzipAsyncPayload*>(request->userData);
}

// A save the game ended before it was answered: the last of the payload's saves to go
// takes the payload with it, without an event.
void DropUnzipSave(ASYNC_SAVE_LOAD_REQ_CONTEXT* request)
{
    auto* payload = static_cast<UnzipAsyncPayload*>(request->userData);
    if (payload->m_pending.fetch_sub(1) == 1) delete payload;
}

}  // namespace

UnzipAsyncPayload::~UnzipAsyncPayload()
{
    for (File& f : m_files) DeleteBuffer(&f.buffer);
}

int UnzipAsyncBuffLoadCallback(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId)
{
    *mapId = -1;
    ASYNC_SAVE_LOAD_REQ_CONTEXT* request = AsyncSaveLoadRequestOf(record);
    auto* payload = static_cast<UnzipAsyncPayload*>(request->userData);
    request->userData = nullptr;                  // answered: the payload goes on from here
    const int32_t index = request->records != nullptr ? request->records->bufferIndex : -1;
    const bool exists = GetIBuffer(index) != nullptr;
    const bool loaded = request->status == 1;
    if (loaded && exists) {
        payload->m_id = record->m_id;
        payload->m_archiveBuffer = index;
        payload->m_pending = 0;
        if (QueueJob(UnzipDecompressJob, CancelUnzipStage, payload, false)) return -1;
    } else {
        if (!loaded) dbg_csol->Output("Couldn't load zip file: %s\n", payload->m_archive.c_str());
        if (!exists)
            dbg_csol->Output("Couldn't load zip file: %s, as buffer %d no longer exists\n", payload->m_archive.c_str(),
                             index);
    }
    PostZipEvent(record->m_id, -1);
    if (exists) {
        LowerUse(index);
        FreeIBuffer(index);
    }
    payload->m_archiveBuffer = -1;
    delete payload;
    return -1;
}

void UnzipDecompressJob(int64_t argument)
{
    auto* payload = reinterpret_cast<UnzipAsyncPayload*>(argument);
    IBuffer* archiveBuffer = GetIBuffer(payload->m_archiveBuffer);
    if (archiveBuffer == nullptr) {
        payload->m_archiveBuffer = -1;
        FailUnzip(payload);
        return;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archiveBuffer->m_pData, archiveBuffer->m_UsedSize, 0, &error);
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (archive == nullptr) {
        if (source != nullptr) zip_source_free(source);
        LowerUse(payload->m_archiveBuffer);
        DeleteBuffer(&payload->m_archiveBuffer);
        dbg_csol->Output("Unable to open %s for decompression\n", payload->m_archive.c_str());
        FailUnzip(payload);
        return;
    }
    const char* folder = payload->m_folder.c_str();
    const auto wanted = [&](zip_uint64_t, const std::string& name) {
        return InsideOrReported(folder, payload->m_folder + "/" + name);
    };
    WalkArchive(archive, wanted, [&](zip_uint64_t, const ZipEntryData& entry, bool read) {
        if (read && entry.bytes.empty()) return;
        UnzipAsyncPayload::File file{payload->m_folder + "/" + entry.name, -1, entry.attributes};
        // A refused entry (damaged, or too large) is recorded without bytes, so the
        // extraction reports that not everything was written.
        if (read) {
            const int size = int(entry.bytes.size());
            void* block = MemoryManager::_Alloc(size_t(size), __FILE__, __LINE__, false);
            if (block != nullptr) {
                std::memcpy(block, entry.bytes.data(), size_t(size));
                file.buffer = AllocateIBuffer(block, size, true, eBuffer_Format_Fixed, 1);
                if (file.buffer < 0) MemoryManager::Free(block);
            }
            if (IBuffer* b = GetIBuffer(file.buffer)) ++b->m_UseCount;
            else
                dbg_csol->Output("Couldn't allocate buffer for file %s in zip %s\n", entry.name.c_str(),
                                 payload->m_archive.c_str());
        }
        payload->m_files.push_back(std::move(file));
    });
    payload->m_fileCount = int32_t(payload->m_files.size());
    zip_discard(archive);
    LowerUse(payload->m_archiveBuffer);
    DeleteBuffer(&payload->m_archiveBuffer);
    if (!QueueJob(UnzipSaveFilesJob, CancelUnzipStage, payload, true)) {
        dbg_csol->Output("Unable to start job to write files from zip %s\n", payload->m_archive.c_str());
        FailUnzip(payload);
    }
}

void UnzipSaveFilesJob(int64_t argument)
{
    auto* payload = reinterpret_cast<UnzipAsyncPayload*>(argument);
    if (payload->m_fileCount == 0) {
        FinishUnzip(payload);
        return;
    }
    // One more than the files, so no answer ends the extraction before all have started.
    payload->m_pending = payload->m_fileCount + 1;
    for (UnzipAsyncPayload::File& f : payload->m_files) {
        // A file without bytes fails at once: its save could never be answered.
        const bool started = GetIBuffer(f.buffer) != nullptr &&
                             BufferSaveAsync(f.buffer, f.path.c_str(), 0, -1, UnzipAsyncBuffSaveCallback, 0, payload,
                                             false, "", false) >= 0;
        if (!started) UnzipFileDone(payload, true);
    }
    UnzipFileDone(payload, false);
}

int UnzipAsyncBuffSaveCallback(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId)
{
    *mapId = -1;
    ASYNC_SAVE_LOAD_REQ_CONTEXT* request = AsyncSaveLoadRequestOf(record);
    auto* payload = static_cast<UnzipAsyncPayload*>(request->userData);
    request->userData = nullptr;                  // answered: counted below
    const int32_t index = request->records->bufferIndex;
    const char* path = request->records->fileName;
    const bool exists = GetIBuffer(index) != nullptr;
    bool failed = false;
    if (request->status == 1) {
        if (exists) {
            LowerUse(index);
        } else {
            dbg_csol->Output("File %s written, but buffer %d no longer exists\n", path, index);
            failed = true;
        }
    } else {
        dbg_csol->Output("Couldn't write file: %s\n", path);
        if (exists) LowerUse(index);
        else dbg_csol->Output("Couldn't write file: %s - buffer %d no longer exists\n", path, index);
        failed = true;
    }
    UnzipFileDone(payload, failed);
    return -1;
}

int32_t Command_Unzip_Async(const char* archivePath, const char* folder)
{
    if (IsInBufferGroupOperation()) {
        QFError("zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return -1;
    }
    static const bool dropsKnown = (AsyncBufferOnUnanswered(UnzipAsyncBuffLoadCallback, DropUnzipLoad),
                                    AsyncBufferOnUnanswered(UnzipAsyncBuffSaveCallback, DropUnzipSave), true);
    (void)dropsKnown;
    auto* payload = new UnzipAsyncPayload;
    payload->m_archive = archivePath;
    payload->m_folder = folder;
    const int32_t buffer = CreateBuffer(0, eBuffer_Format_Grow, 1);
    const int32_t id = buffer >= 0 ? BufferLoadAsync(buffer, archivePath, 0, -1, UnzipAsyncBuffLoadCallback, 0,
                                                     payload, false, "", false)
                                   : -1;
    if (id < 0) {
        if (buffer >= 0) FreeIBuffer(buffer);
        delete payload;
    }
    return id;
}

void F_ZipUnzipAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string archive, folder;
    UnzipPaths(argc, args, &archive, &folder);
    SetResultReal(result, double(Command_Unzip_Async(archive.c_str(), folder.c_str())));
}

// ---------------------------------------------------------------- zip_save

namespace {

QFZipFile* ZipArgument(int argc, RValue* args)
{
    if (argc < 1 || args[0].Kind() != VALUE_OBJECT || args[0].pObj == nullptr ||
        args[0].pObj->m_kind != OBJECT_KIND_ZIPFILE)
        return nullptr;
    return static_cast<QFZipFile*>(args[0].pObj);
}

// The save is over: the archive takes entries again and may be collected.
void EndSave(QFZipFile* zip)
{
    zip->m_saving = false;
    RemoveGlobalObject(zip);
}

// A failed save's end, on the main thread: the collector's roots are that thread's.
void FailSave(QFZipFile* zip)
{
    PostZipEvent(zip->m_saveId, -1);
    for (QFZipFile::Entry& e : zip->m_entries) LowerUse(e.buffer);
    LowerUse(zip->m_outputBuffer);
    LowerUse(zip->m_scratchBuffer);
    EndSave(zip);
}

void CancelZipStage(int64_t argument)
{
    FailSave(reinterpret_cast<QFZipFile*>(argument));
}

}  // namespace

QFZipFile::QFZipFile() : QFObjectBase(0, 0xFFFFFF)
{
    TakeSlot();
    m_kind = OBJECT_KIND_ZIPFILE;
    m_class = "ZipFile";
}

QFZipFile::~QFZipFile()
{
    for (Entry& e : m_entries) DeleteBuffer(&e.buffer);
    DeleteBuffer(&m_outputBuffer);
    DeleteBuffer(&m_scratchBuffer);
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

void QFZipFile::AddFile(const char* name, const char* source, int) { m_entries.push_back({name, source, -1}); }

int ZipSaveLoadCallback(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId)
{
    *mapId = -1;
    ASYNC_SAVE_LOAD_REQ_CONTEXT* request = AsyncSaveLoadRequestOf(record);
    auto* zip = static_cast<QFZipFile*>(request->userData);
    const int32_t index = request->records->bufferIndex;
    const char* source = request->records->fileName;
    const QFZipFile::Entry* entry = nullptr;
    for (const QFZipFile::Entry& e : zip->m_entries)
        if (e.buffer == index) entry = &e;
    if (request->status != 1) {
        if (entry == nullptr) dbg_csol->Output("Couldn't load file <unknown> to add to zip\n");
        else if (zip->m_output.empty()) dbg_csol->Output("Couldn't load file: %s to add to zip\n", source);
        else dbg_csol->Output("Couldn't load file: %s to add to zip: %s\n", source, zip->m_output.c_str());
        zip->m_status = -1;
    }
    if (GetIBuffer(index) == nullptr) {
        dbg_csol->Output("Couldn't load file: %s, as buffer %d no longer exists\n", source, index);
        zip->m_status = -1;
    }
    if (zip->m_pending.fetch_sub(1) != 1) return -1;
    if (zip->m_status == 0 && QueueJob(ZipCompressJob, CancelZipStage, zip, false)) return -1;
    FailSave(zip);
    return -1;
}

void ZipCompressJob(int64_t argument)
{
    auto* zip = reinterpret_cast<QFZipFile*>(argument);
    IBuffer* output = GetIBuffer(zip->m_outputBuffer);
    if (output == nullptr || GetIBuffer(zip->m_scratchBuffer) == nullptr) {
        dbg_csol->Output("Couldn't save buffers for zip: %s\n", zip->m_output.c_str());
        zip->m_status = -1;
    }
    if (zip->m_status == 0) {
        std::vector<ZipSourceView> sources;
        for (const QFZipFile::Entry& e : zip->m_entries)
            if (IBuffer* b = GetIBuffer(e.buffer)) sources.push_back({e.name.c_str(), b->m_pData, b->m_Size});
        // libzip's in-memory source writes the archive into a block of its own, which does
        // the scratch buffer's work; the finished archive is then put in the output buffer.
        const ArchiveWrite written = WriteArchive(sources, [output](size_t size) -> uint8_t* {
            if (size > size_t(INT32_MAX)) return nullptr;
            output->Resize(int(size));
            if (output->m_Size != size) return nullptr;
            output->m_UsedSize = int32_t(size);
            return output->m_pData;
        });
        if (written == ArchiveWrite::kNotStarted)
            dbg_csol->Output("Couldn't start creation of zip: %s\n", zip->m_output.c_str());
        else if (written == ArchiveWrite::kNotFinished)
            dbg_csol->Output("Couldn't finish creation of zip: %s\n", zip->m_output.c_str());
        if (written != ArchiveWrite::kWritten) zip->m_status = -1;
    }
    // Both ends of the save go to the main thread: the write, and a failure's end, which
    // drops the archive's root.
    if (!QueueJob(ZipCompressSaveFileJob, CancelZipStage, zip, true)) {
        dbg_csol->Output("Unable to start job to write zip file %s\n", zip->m_output.c_str());
        zip->m_status = -1;
        PostZipEvent(zip->m_saveId, -1);
        for (QFZipFile::Entry& e : zip->m_entries) LowerUse(e.buffer);
        LowerUse(zip->m_outputBuffer);
        LowerUse(zip->m_scratchBuffer);
        // Off the main thread the root stays: the archive lives on, its save ended.
        zip->m_saving = false;
    }
}

void ZipCompressSaveFileJob(int64_t argument)
{
    auto* zip = reinterpret_cast<QFZipFile*>(argument);
    if (zip->m_status != 0) {
        FailSave(zip);
        return;
    }
    for (QFZipFile::Entry& e : zip->m_entries) LowerUse(e.buffer);
    LowerUse(zip->m_scratchBuffer);
    const bool started = GetIBuffer(zip->m_outputBuffer) != nullptr &&
                         BufferSaveAsync(zip->m_outputBuffer, zip->m_output.c_str(), 0, -1,
                                         ZipCompressBuffSaveCallback, 0, zip, false, "", false) >= 0;
    if (started) return;
    PostZipEvent(zip->m_saveId, -1);
    LowerUse(zip->m_outputBuffer);
    EndSave(zip);
}

int ZipCompressBuffSaveCallback(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId)
{
    *mapId = -1;
    ASYNC_SAVE_LOAD_REQ_CONTEXT* request = AsyncSaveLoadRequestOf(record);
    auto* zip = static_cast<QFZipFile*>(request->userData);
    const int32_t index = request->records->bufferIndex;
    const char* path = zip->m_output.c_str();
    const bool exists = GetIBuffer(index) != nullptr;
    if (request->status == 1) {
        if (exists) {
            LowerUse(index);
        } else {
            dbg_csol->Output("File %s written, but buffer %d no longer exists\n", path, index);
            zip->m_status = -1;
        }
    } else {
        dbg_csol->Output("Couldn't write file: %s\n", path);
        // The count is given back here too: the output buffer stays deletable.
        if (exists) LowerUse(index);
        else dbg_csol->Output("Couldn't write file: %s - buffer %d no longer exists\n", path, index);
        zip->m_status = -1;
    }
    PostZipEvent(zip->m_saveId, zip->m_status);
    EndSave(zip);
    return -1;
}

void F_ZipCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc >= 1) {
        const int level = QFGetInt32(args, 0);
        if (level < 0 || level > 9)
            dbg_csol->Output(
                "zip_create() - compression level must be between 0 and 9 but specified value was %d - reverting to default\n",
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
    zip->m_status = 0;
    zip->m_group = nullptr;
    AddGlobalObject(zip);                         // lives until its save has ended
    zip->m_output = QFGetString(args, 1);
    zip->m_saving = true;
    // The last save's output and scratch buffers go first: each save would otherwise
    // leave two more buffers in the table.
    DeleteBuffer(&zip->m_outputBuffer);
    DeleteBuffer(&zip->m_scratchBuffer);
    zip->m_outputBuffer = CreateBuffer(0, eBuffer_Format_Grow, 1);
    zip->m_scratchBuffer = CreateBuffer(0, eBuffer_Format_Grow, 1);
    if (zip->m_outputBuffer < 0 || zip->m_scratchBuffer < 0) {
        DeleteBuffer(&zip->m_outputBuffer);
        DeleteBuffer(&zip->m_scratchBuffer);
        EndSave(zip);
        QFError("zip_save() - couldn't create buffer for output zip");
        return;
    }
    for (QFZipFile::Entry& e : zip->m_entries) DeleteBuffer(&e.buffer);
    ++GetIBuffer(zip->m_outputBuffer)->m_UseCount;
    ++GetIBuffer(zip->m_scratchBuffer)->m_UseCount;
    zip->m_pending = int32_t(zip->m_entries.size());
    bool started = false;
    for (QFZipFile::Entry& e : zip->m_entries) {
        e.buffer = CreateBuffer(0, eBuffer_Format_Grow, 1);
        const int32_t id = e.buffer >= 0 ? BufferLoadAsync(e.buffer, e.source.c_str(), 0, -1, ZipSaveLoadCallback, 0,
                                                           zip, false, "", false)
                                         : -1;
        if (id < 0) {
            DeleteBuffer(&e.buffer);
            --zip->m_pending;
            continue;
        }
        // The first load that starts names the save, so its event never carries a stale id.
        if (!started) zip->m_saveId = id;
        started = true;
    }
    if (!started) {
        zip->m_saving = false;
        LowerUse(zip->m_outputBuffer);
        LowerUse(zip->m_scratchBuffer);
        RemoveGlobalObject(zip);
        return;
    }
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
