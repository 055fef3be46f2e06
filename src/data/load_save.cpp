#include "data/load_save.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "core/console.h"
#include "core/memory_manager.h"
#include "platform/system_paths.h"

QFWhitelistFilename* g_pLoadWhitelist = nullptr;
QFWhitelistFilename* g_pSaveWhitelist = nullptr;

void AddToWhiteList(QFWhitelistFilename** list, const char* path, bool isDirectory)
{
    if (list == nullptr || path == nullptr)
        return;
    auto* entry = static_cast<QFWhitelistFilename*>(
        MemoryManager::Alloc(sizeof(QFWhitelistFilename), __FILE__, __LINE__, true));
    if (entry == nullptr)
        return;
    entry->m_pFilename = qf_strdup(path);
    entry->m_bIsDirectory = isDirectory ? 1 : 0;
    entry->m_pNext = *list;
    *list = entry;
}

namespace LoadSave {

// The save area's folder with a trailing "/".
static std::string SavePrefix()
{
    const char* base = getenv("XDG_DATA_HOME");
    if (base != nullptr && base[0] == '/')
        return std::string(base) + "/pelmont/";
    const char* home = getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share/pelmont/";
}

static std::string SavePath(const char* name)
{
    return name[0] == '/' ? std::string(name) : SavePrefix() + name;
}

static std::string BundlePath(const char* name)
{
    return name[0] == '/' ? std::string(name) : std::string(sysGetFilePrePend()) + name;
}

static bool PathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static uint8_t* _ReadFile(const std::string& path, int* size)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        perror(("_ReadFile : " + path + " ").c_str());
        dbg_csol->Output("filename is %s\n", path.c_str());
        return nullptr;
    }
    long length = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        length = ftell(f);
    if (length < 0 || length > 0x7FFFFFFE || fseek(f, 0, SEEK_SET) != 0) {
        dbg_csol->Output("_ReadFile : cannot size %s\n", path.c_str());
        fclose(f);
        return nullptr;
    }
    auto* data = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(length) + 1, __FILE__, __LINE__, false));
    if (data == nullptr) {
        fclose(f);
        return nullptr;
    }
    size_t done = 0;
    while (done < size_t(length)) {
        const size_t got = fread(data + done, 1, size_t(length) - done, f);
        if (got < size_t(length) - done)
            dbg_csol->Output("read underflow detected\n");
        if (got == 0)
            break;
        done += got;
    }
    fclose(f);
    data[done] = 0;
    if (size != nullptr)
        *size = int(done);
    return data;
}

bool SaveFileExists(const char* name, void*)
{
    return name != nullptr && PathExists(SavePath(name));
}

bool BundleFileExists(const char* name)
{
    return name != nullptr && PathExists(BundlePath(name));
}

uint8_t* ReadSaveFile(const char* name, int* size, void*)
{
    return name != nullptr ? _ReadFile(SavePath(name), size) : nullptr;
}

uint8_t* ReadBundleFile(const char* name, int* size)
{
    if (name == nullptr)
        return nullptr;
    return _ReadFile(PathExists(name) ? std::string(name) : BundlePath(name), size);
}

}  // namespace LoadSave
