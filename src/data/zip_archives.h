// Zip archives through libzip: zip_unzip expands an archive into a folder of the save
// area; the writer builds an archive in memory from named byte blocks.
//
// Every entry's path is checked before anything is written: a path that leaves the
// destination folder (a ".." step with either separator) is skipped. An entry is opened
// by its index, so two names that differ only in case each get their own data. An
// entry whose bytes fail their CRC, or that declares more than kZipEntryLimit bytes (or
// would take the archive past kZipTotalLimit), is refused and not written.
//
// Not built yet: the background forms (zip_unzip_async, and zip_create, zip_add_file
// and zip_save, whose sources are read and written through the asynchronous buffer
// loads and saves); their rows report that they are not available yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// "zip_unzip"
void F_ZipUnzip(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Registers zip_unzip, zip_unzip_async, zip_save, zip_create and zip_add_file in order.
void InitZipFunctions();
