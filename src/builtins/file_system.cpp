// File searches, file and folder operations, file-name helpers, the command line
// and the environment.
#include <cstdio>
#include <cstring>
#include <glob.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <utf8proc.h>

#include "builtins/files.h"
#include "core/console.h"
#include "core/file_paths.h"
#include "core/memory_manager.h"
#include "core/rvalue_convert.h"
#include "data/load_save.h"
#include "platform/os/system_paths.h"
#include "runner/start_up.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/code_function.h"

namespace {

using Args = RValue*;

struct qfFindData {
    int32_t index = 0;
    std::vector<std::string> names;
};

qfFindData g_findData;
bool g_findInUse = false;

std::string SavePath(const char* name)
{
    char path[2048];
    LoadSave::_GetSaveFileName(path, sizeof path, name);
    return path;
}

std::string BundlePath(const char* name)
{
    char path[2048];
    LoadSave::_GetBundleFileName(path, sizeof path, name);
    return path;
}

// Null for a missing argument (undefined or unset), else its text.
const char* TextArg(Args args, int i)
{
    const uint32_t kind = args[i].kind & MASK_KIND_RVALUE;
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) return nullptr;
    return QFGetString(args, i);
}

// The Mac file system stores names decomposed, except characters of these ranges, which
// it keeps whole.
bool KeptWhole(int32_t c)
{
    return (c >= 0x2000 && c <= 0x2FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FAFF);
}

// The primary composite of a starter and a following character, or -1.
int32_t Composite(int32_t starter, int32_t next)
{
    utf8proc_int32_t pair[2] = {starter, next};
    if (utf8proc_normalize_utf32(pair, 2, utf8proc_option_t(UTF8PROC_COMPOSE | UTF8PROC_STABLE)) != 1) return -1;
    return pair[0];
}

// A found name as the search gives it: decomposed sequences composed, nothing taken
// apart. Unlike NFC, characters that composing alone leaves stay as stored (singletons
// such as U+212B, precomposed letters, the ranges above, composites that would fall in
// them), so a name found here still names the file on a file system that does not
// normalise. A name part is at most 255 bytes here and composing never lengthens UTF-8,
// so the result always fits the 8192-byte block the conversion writes into. A name that
// is not valid UTF-8 stays as stored.
std::string Composed(const std::string& name)
{
    std::vector<int32_t> out;
    out.reserve(name.size());
    ptrdiff_t starter = -1;
    int lastClass = -1;   // highest class kept since the starter; -1: nothing since
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
    for (utf8proc_ssize_t at = 0, n = utf8proc_ssize_t(name.size()); at < n;) {
        utf8proc_int32_t c;
        const utf8proc_ssize_t used = utf8proc_iterate(p + at, n - at, &c);
        if (used <= 0) return name;
        at += used;
        const int cls = utf8proc_get_property(c)->combining_class;
        if (starter >= 0 && lastClass < cls && !KeptWhole(out[size_t(starter)])) {
            const int32_t joined = Composite(out[size_t(starter)], c);
            if (joined >= 0 && !KeptWhole(joined)) {
                out[size_t(starter)] = joined;
                continue;
            }
        }
        out.push_back(c);
        if (cls == 0) {
            starter = ptrdiff_t(out.size() - 1);
            lastClass = -1;
        } else if (cls > lastClass) {
            lastClass = cls;
        }
    }
    std::string text;
    text.reserve(name.size());
    for (int32_t c : out) {
        utf8proc_uint8_t bytes[4];
        text.append(reinterpret_cast<const char*>(bytes), size_t(utf8proc_encode_char(c, bytes)));
    }
    return text;
}

void AddMatches(const std::string& pattern)
{
    if (pattern.empty()) return;
    glob_t g{};
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            std::string path = g.gl_pathv[i];
            const size_t slash = path.rfind('/');
            std::string name = Composed(slash == std::string::npos ? path : path.substr(slash + 1));
            if (name == "." || name == "..") continue;
            bool seen = false;
            for (const std::string& n : g_findData.names) seen = seen || n == name;
            if (!seen) g_findData.names.push_back(std::move(name));
        }
    }
    globfree(&g);
}

// ---------------------------------------------------------------- searches

void F_FileFindFirst(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetTextResult(result, "");
    g_findInUse = false;
    const char* mask = QFGetString(args, 0);
    QFGetInt32(args, 1);
    g_findData = qfFindData{};
    if (mask == nullptr) return;
    const std::string copy = mask;
    AddMatches(SavePath(copy.c_str()));
    AddMatches(BundlePath(copy.c_str()));
    if (!g_findData.names.empty()) {
        g_findInUse = true;
        SetTextResult(result, g_findData.names[0]);
    }
}

void F_FileFindNext(RValue& result, CInstance*, CInstance*, int, Args)
{
    SetTextResult(result, "");
    if (!g_findInUse) return;
    ++g_findData.index;
    if (g_findData.index < int32_t(g_findData.names.size())) SetTextResult(result, g_findData.names[size_t(g_findData.index)]);
}

void F_FileFindClose(RValue&, CInstance*, CInstance*, int, Args)
{
    if (g_findInUse) g_findData = qfFindData{};
    g_findInUse = false;
}

void F_FileAttributes(RValue& result, CInstance*, CInstance*, int, Args)
{
    SetReal(&result, 0.0);
}

// ---------------------------------------------------------------- files and folders

void F_FileExists(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const char* name = QFGetString(args, 0);
    SetReal(&result, LoadSave::BundleFileExists(name) || LoadSave::SaveFileExists(name) ? 1.0 : 0.0);
}

void F_FileDelete(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetBoolResult(result, false);
    const char* name = QFGetString(args, 0);
    if (!LoadSave::SaveFileExists(name)) return;
    const std::string path = SavePath(name);
    SetBoolResult(result, !path.empty() && ::remove(path.c_str()) == 0);
}

void F_FileRename(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetBoolResult(result, false);
    const std::string from = QFGetString(args, 0);
    const std::string to = QFGetString(args, 1);
    if (!LoadSave::SaveFileExists(from.c_str())) return;
    const std::string a = SavePath(from.c_str());
    const std::string b = SavePath(to.c_str());
    SetBoolResult(result, !a.empty() && !b.empty() && ::rename(a.c_str(), b.c_str()) == 0);
}

// The source is read whole and the destination written whole and atomically, like every
// other saved file: a plain write into the opened destination would lose its old bytes
// when the copy fails, and empty a file copied onto itself before reading it.
void F_FileCopy(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    const std::string source = QFGetString(args, 0);
    const std::string destination = QFGetString(args, 1);
    const std::string path = SavePath(destination.c_str());
    if (!path.empty()) EnsureDirectoryIsCreated(path.c_str());
    int size = 0;
    uint8_t* data = LoadSave::ReadSaveOrBundleFile(source.c_str(), &size);
    if (data == nullptr) {
        dbg_csol->Output("Unable to open source file %s\n", source.c_str());
        return;
    }
    if (path.empty() || !LoadSave::WriteFile(path.c_str(), data, size)) dbg_csol->Output("Unable to open destination file %s\n", destination.c_str());
    else result.val = 0.0;
    MemoryManager::Free(data);
}

void F_DirectoryExists(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const char* name = QFGetString(args, 0);
    const bool found = DirectoryExists(SavePath(name).c_str()) || DirectoryExists(BundlePath(name).c_str());
    SetReal(&result, found ? 1.0 : 0.0);
}

void F_DirectoryCreate(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetBoolResult(result, false);
    const std::string path = SavePath(QFGetString(args, 0));
    if (!path.empty()) SetBoolResult(result, ForceDirectories(path.c_str()));
}

// Never the save area itself: a name that maps onto it would take every save with it.
void F_DirectoryDestroy(RValue&, CInstance*, CInstance*, int, Args args)
{
    const char* name = TextArg(args, 0);
    if (name == nullptr) return;
    std::string path = SavePath(name);
    std::string root = sysGetSavePrePend();
    if (!root.empty() && root.back() == '/') root.pop_back();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty() || path == root) return;
    iDeleteDirectory(path.c_str());
}

// ---------------------------------------------------------------- file names

size_t LastSeparator(const std::string& text)
{
    return text.find_last_of("/\\");
}

// The folder of a bare name's mapped path (save area first), with its separator; empty
// when the name is in neither area.
std::string FolderOfFound(const char* name)
{
    char path[2048];
    std::string found;
    if (LoadSave::_TryGetSaveFilePath(name, path, sizeof path)) found = path;
    else if (LoadSave::_TryGetBundleFilePath(name, path, sizeof path)) found = path;
    const size_t cut = LastSeparator(found);
    return cut == std::string::npos ? std::string() : found.substr(0, cut + 1);
}

void F_FilenameName(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const char* t = TextArg(args, 0);
    const std::string text = t != nullptr ? t : "";
    const size_t cut = LastSeparator(text);
    SetTextResult(result, cut == std::string::npos ? text : text.substr(cut + 1));
}

// From the last '.' of the whole text, folders included: "a.b/c" gives ".b/c".
void F_FilenameExt(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const char* t = TextArg(args, 0);
    char* ext = ExtractFileExt(t != nullptr ? t : "");
    SetTextResult(result, ext != nullptr ? ext : "");
    MemoryManager::Free(ext);
}

void F_FilenameDrive(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const char* t = TextArg(args, 0);
    SetTextResult(result, t != nullptr ? t : "");
}

void F_FilenamePath(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const char* t = TextArg(args, 0);
    if (t == nullptr) {
        QFError("null string passed to filename_path");
        return;
    }
    const std::string text = t;
    std::string out;
    if (text.empty()) {
        SetTextResult(result, "");
        return;
    }
    const size_t cut = LastSeparator(text);
    out = cut != std::string::npos ? text.substr(0, cut + 1) : FolderOfFound(text.c_str());
    if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
    SetTextResult(result, out);
}

void F_FilenameDir(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const char* t = TextArg(args, 0);
    if (t == nullptr) {
        QFError("null string passed to filename_dir");
        return;
    }
    const std::string text = t;
    const size_t cut = LastSeparator(text);
    std::string out = cut != std::string::npos ? text.substr(0, cut) : std::string();
    if (out.empty()) out = FolderOfFound(text.c_str());
    if (out.size() > 1 && (out.back() == '/' || out.back() == '\\')) out.pop_back();
    SetTextResult(result, out);
}

void F_FilenameChangeExt(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const char* t = TextArg(args, 0);
    if (t == nullptr) {
        SetTextResult(result, "");
        return;
    }
    const std::string text = t;
    const char* e = TextArg(args, 1);
    const std::string ext = e != nullptr ? e : "";
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos) SetTextResult(result, text.substr(0, dot) + ext);
    else if (!ext.empty() && ext[0] != '.') SetTextResult(result, text + "." + ext);
    else SetTextResult(result, text + ext);
}

// ---------------------------------------------------------------- command line and environment

void F_ParameterCount(RValue& result, CInstance*, CInstance*, int, Args)
{
    SetReal(&result, ParamCount());
}

void F_ParameterString(RValue& result, CInstance*, CInstance*, int, Args args)
{
    char* text = ParamStr(QFGetInt32(args, 0));
    SetTextResult(result, text != nullptr ? text : "");
    QFFree(text);
}

void F_EnvironmentGetVariable(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const char* name = TextArg(args, 0);
    char* value = name != nullptr ? EnvironmentGetVariable(name) : nullptr;
    SetTextResult(result, value != nullptr ? value : "");
    MemoryManager::Free(value);
}

}  // namespace

int ParamCount()
{
    return g_nArgC;
}

char* ParamStr(int index)
{
    if (index < 0 || index >= g_nArgC || g_pArgV == nullptr || g_pArgV[index] == nullptr) return nullptr;
    return QFStrDup(g_pArgV[index]);
}

void InitFileSystemFunctions()
{
    Function_Add("file_exists", F_FileExists, 1, false);
    Function_Add("file_delete", F_FileDelete, 1, false);
    Function_Add("file_rename", F_FileRename, 2, false);
    Function_Add("file_copy", F_FileCopy, 2, false);
    Function_Add("directory_exists", F_DirectoryExists, 1, false);
    Function_Add("directory_create", F_DirectoryCreate, 1, false);
    Function_Add("directory_destroy", F_DirectoryDestroy, 1, false);
    Function_Add("file_find_first", F_FileFindFirst, 2, false);
    Function_Add("file_find_next", F_FileFindNext, 0, false);
    Function_Add("file_find_close", F_FileFindClose, 0, false);
    Function_Add("file_attributes", F_FileAttributes, 2, false);
    Function_Add("filename_name", F_FilenameName, 1, false);
    Function_Add("filename_path", F_FilenamePath, 1, false);
    Function_Add("filename_dir", F_FilenameDir, 1, false);
    Function_Add("filename_drive", F_FilenameDrive, 1, false);
    Function_Add("filename_ext", F_FilenameExt, 1, false);
    Function_Add("filename_change_ext", F_FilenameChangeExt, 2, false);
    Function_Add("parameter_count", F_ParameterCount, 0, false);
    Function_Add("parameter_string", F_ParameterString, 1, false);
    Function_Add("environment_get_variable", F_EnvironmentGetVariable, 1, false);
}

void FINALIZE_FileSystemFunctions()
{
    g_findData = qfFindData{};
    g_findInUse = false;
}
