// Zip archives through libzip: zip_unzip expands an archive into a folder of the save
// area; the writer builds an archive in memory from named byte blocks.
//
// Every entry's path is checked before anything is written: a path that leaves the
// destination folder (a ".." step with either separator) is skipped. An entry is opened
// by its index, so two names that differ only in case each get their own data. An
// entry whose bytes fail their CRC, or that declares more than kZipEntryLimit bytes (or
// would take the archive past kZipTotalLimit), is refused and not written.
//
// The background forms run as a chain of stages. zip_unzip_async loads the archive
// into a buffer through the asynchronous buffer loads (UnzipAsyncBuffLoadCallback),
// reads its entries into buffers on a background worker (UnzipDecompressJob), and
// saves them through the asynchronous buffer saves from the main thread
// (UnzipSaveFilesJob, UnzipAsyncBuffSaveCallback). zip_save loads every source into a
// buffer (ZipSaveLoadCallback), builds the archive on a background worker
// (ZipCompressJob) and saves it from the main thread (ZipCompressSaveFileJob,
// ZipCompressBuffSaveCallback). Each ends with one asynchronous event 72 {"id",
// "status"}; requests run side by side, so their events come in the order they end.
// The loads and saves take their names as they are, in no group folder: the archive's
// and the files' paths are full ones, the sources and the output path the script's.
// An entry refused in the background (damaged, too large, or no buffer for it) is
// not written and the extraction ends with status -1.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/object_base.h"

class CInstance;
struct RValue;

constexpr uint64_t kZipEntryLimit = uint64_t(512) << 20;   // bytes of one entry
constexpr uint64_t kZipTotalLimit = uint64_t(2) << 30;     // bytes of one archive's entries

// True when path lies inside folder: longer than it, starting with it (ASCII case
// ignored) followed by "/" or "\", and no step of the rest is "..".
bool isValidPath(const char* folder, const char* path);

// One entry read from an archive: its name, its bytes and its external attributes
// (Unix permission bits in bits 16 to 24 when the archive carries them).
struct ZipEntryData {
    std::string name;
    std::vector<uint8_t> bytes;
    uint32_t attributes = 0;
};

// Reads every entry of an archive held in memory, handing each that reads whole to the
// callback (folders and empty files included, with no bytes). Returns the number of
// entries, or -1 when the bytes are not an archive. Refused entries are reported on
// the debug console and not handed on.
int ZipReadEntries(const uint8_t* data, size_t size, const std::function<void(const ZipEntryData&)>& onEntry);

// Writes one entry read from an archive into folder (a full path), as zip_unzip does:
// paths that leave the folder are skipped (reported), empty entries write nothing, the
// permission bits are set from the attributes. False when the file could not be written.
bool ExtractEntry(const char* folder, const ZipEntryData& entry);

// Expands the archive at archivePath into folder (both full paths): returns the number
// of entries, skipped ones included, or 0 when it cannot be opened. The joined paths
// of the first nameCount entries go to names, stride bytes apart, each cut to stride - 1.
int Command_Unzip(const char* archivePath, const char* folder, int nameCount, int stride, char* names);

// An archive of the entries, in order, compressed with libzip's defaults; false when
// libzip refused it.
struct ZipSourceEntry {
    std::string name;
    std::vector<uint8_t> bytes;
};
bool ZipWriteToMemory(const std::vector<ZipSourceEntry>& entries, std::vector<uint8_t>* out);

// One background extraction, from the archive's load to its event.
struct UnzipAsyncPayload {
    struct File {
        std::string path;                         // where the entry goes (a full path)
        int32_t buffer = -1;                      // its bytes; -1 when none could be had
        uint32_t attributes = 0;                  // external attributes
    };
    int32_t m_id = -1;                            // the request id, once the archive is loaded
    std::string m_archive;                        // full path
    std::string m_folder;                         // full path
    int32_t m_archiveBuffer = -1;
    std::atomic<int32_t> m_pending{0};            // saves not yet answered
    int32_t m_fileCount = 0;
    int32_t m_status = 0;                         // 0, or -1 once something failed
    void* m_group = nullptr;                      // none: the saves take no group folder
    std::vector<File> m_files;

    ~UnzipAsyncPayload();                         // deletes every file's buffer
};

// An archive being built by scripts (zip_create), an object of its own kind.
constexpr int32_t OBJECT_KIND_ZIPFILE = 28;
class QFZipFile : public QFObjectBase {
public:
    struct Entry {
        std::string name;                         // in the archive
        std::string source;                       // file loaded when the archive is saved
        int32_t buffer = -1;                      // the source's bytes during and after a save
    };
    int32_t m_saveId = -1;                        // the current or last save's request id
    std::atomic<int32_t> m_pending{0};            // source loads not yet answered
    std::atomic<bool> m_saving{false};            // from zip_save until its save has ended
    std::string m_output;                         // the save's path
    int32_t m_outputBuffer = -1;                  // the finished archive
    int32_t m_scratchBuffer = -1;
    int32_t m_status = 0;                         // 0, or -1 once something failed in the save
    void* m_group = nullptr;                      // none: the loads take no group folder
    std::vector<Entry> m_entries;                 // the entry count is its size

    QFZipFile();
    ~QFZipFile() override;                        // deletes the entries', output and scratch buffers
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;
    // The level changes nothing: every entry gets libzip's default compression.
    void AddFile(const char* name, const char* source, int level);
};

struct HTTP_REQ_CONTEXT;
// The stages, in the order a request passes them. The callbacks end a buffer load or
// save (they return -1: the load or save itself raises no event); the jobs run on the
// job manager's workers, the argument being the payload or the archive object.
int UnzipAsyncBuffLoadCallback(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
void UnzipDecompressJob(int64_t payload);
void UnzipSaveFilesJob(int64_t payload);
int UnzipAsyncBuffSaveCallback(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
int ZipSaveLoadCallback(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
void ZipCompressJob(int64_t zip);
void ZipCompressSaveFileJob(int64_t zip);
int ZipCompressBuffSaveCallback(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);

// Starts a background extraction of the archive (a full path) into folder (a full
// path); the request id, or -1 inside a buffer group.
int32_t Command_Unzip_Async(const char* archivePath, const char* folder);

// "zip_unzip" and the background forms.
void F_ZipUnzip(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ZipUnzipAsync(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ZipCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ZipAddFile(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ZipSave(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Registers zip_unzip, zip_unzip_async, zip_save, zip_create and zip_add_file in order.
void InitZipFunctions();
