// Zip archives through libzip (see zip_archives.h).
#include "data/zip_archives.h"

#include <strings.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "builtins/builtin_args.h"
#include "builtins/registration_rows.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/load_save.h"
#include "script/code_function.h"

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
        if (!isValidPath(folder, joined.c_str())) {
            dbg_csol->Output("UNZIP: Suspicious zip entry file will be ignored: %s\n", joined.c_str());
            return;
        }
        if (int(index) < nameCount && names != nullptr && stride > 0)
            std::snprintf(names + size_t(index) * size_t(stride), size_t(stride), "%s", joined.c_str());
        if (!read || entry.bytes.empty()) return;
        if (!LoadSave::WriteFile(joined.c_str(), entry.bytes.data(), int(entry.bytes.size()))) {
            dbg_csol->Output("UNZIP: Failed to write compressed file entry :o\n");
            return;
        }
        const mode_t mode = (entry.attributes >> 16) & 0777;
        if (mode != 0) {
            char path[1024];
            LoadSave::_GetSaveFileName(path, sizeof path, joined.c_str());
            chmod(path, mode);
        }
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

void InitZipFunctions()
{
    static constexpr BuiltinRow kRows[] = {
        {"zip_unzip", F_ZipUnzip, 2}, {"zip_unzip_async", nullptr, 2}, {"zip_save", nullptr, 2},
        {"zip_create", nullptr, -1},  {"zip_add_file", nullptr, 3},
    };
    RegisterRows(kRows);
}
