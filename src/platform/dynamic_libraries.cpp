// The native function table: module loading with the name patterns, symbol look-up
// (plain, then the built-in convention's decorated name), definitions, the call forms
// that marshal script values into reals and texts, freeing, and the pre-graphics
// initialisers the options file names.
#include "platform/dynamic_libraries.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/load_save.h"
#include "platform/os/system_paths.h"
#include "platform/runner_interface.h"
#include "runner/command_line.h"
#include "runner/start_up_hooks.h"

namespace {

// Index = native function index; never shrinks. Made once and never destroyed: it
// lives as long as the process, which may call into modules until its very end.
std::vector<DLL_RFunction*>& function_loaded = *new std::vector<DLL_RFunction*>();

const char* const kModulePatterns[] = {"%s.so", "lib%s.so"};

using BuiltinRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
using TextInit = void (*)(const char* argument);
using RegisterCallbacksRoutine = void (*)(void*, void*, void*, void*);

void CopyPath(const std::string& from, char* path, size_t size)
{
    if (size == 0) return;
    std::snprintf(path, size, "%s", from.c_str());
}

// The module already open for a path, or null.
void* LoadedModule(const char* path)
{
    for (const DLL_RFunction* f : function_loaded)
        if (f->module != nullptr && std::strcmp(f->path, path) == 0) return f->module;
    return nullptr;
}

void* OpenResolved(const char* name, char* path, size_t size)
{
    DLL_GetFullPath(name, path, size);
    if (void* module = LoadedModule(path)) return module;
    return DLL_Load(path);
}

// The names a module is looked for under: the name as given, then each pattern applied
// to the name cut at its last "." (none when it has no "."). Stops at the first name
// visit answers true for.
template <typename Visit>
bool ForEachCandidate(const char* name, const char* const* patterns, int patternCount, Visit visit)
{
    if (visit(name)) return true;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return false;
    const std::string stem(name, size_t(dot - name));
    for (int i = 0; i < patternCount; ++i) {
        char candidate[1024];
        std::snprintf(candidate, sizeof candidate, patterns[i], stem.c_str());
        if (visit(candidate)) return true;
    }
    return false;
}

void* CommonLoadModule(const char* name, const char* const* patterns, int patternCount, char* path, size_t size)
{
    // The path given back is always the unchanged name's, also when a pattern found it.
    void* module = nullptr;
    std::vector<char> other(size > 0 ? size : 1);
    ForEachCandidate(name, patterns, patternCount, [&](const char* candidate) {
        if (candidate == name) return (module = OpenResolved(name, path, size)) != nullptr;
        // The module found is kept under the unchanged name's path: it takes a reference
        // of its own even when another path has it open, or freeing this name would close
        // the module under the other path's functions.
        DLL_GetFullPath(candidate, other.data(), other.size());
        return (module = DLL_Load(other.data())) != nullptr;
    });
    return module;
}

std::string TypesList(int count, const int32_t* types)
{
    std::string list;
    for (int i = 0; i < count; ++i) {
        if (i > 0) list += ", ";
        list += std::to_string(types[i]);
    }
    return list;
}

DLL_RFunction* Entry(int index)
{
    if (index < 0 || size_t(index) >= function_loaded.size()) return nullptr;
    return function_loaded[size_t(index)];
}

// ---------------------------------------------------------------- call forms

// Up to four arguments of any mix: the argument types pick the signature, built one
// argument at a time (62 forms with the two result types).
template <typename R, typename... A>
R Call_Normal(void* address, int count, const int32_t* types, const double* reals, const char* const* texts,
              A... done)
{
    constexpr int k = int(sizeof...(A));
    if constexpr (k < DLL_MAX_TEXT_ARGUMENTS) {
        if (k < count) {
            if (types[k] == DLL_TYPE_STRING)
                return Call_Normal<R>(address, count, types, reals, texts, done..., texts[k]);
            return Call_Normal<R>(address, count, types, reals, texts, done..., reals[k]);
        }
    }
    return reinterpret_cast<R (*)(A...)>(address)(done...);
}

template <size_t>
using Real = double;

template <typename R, size_t... I>
R CallRealsOf(void* address, const double* reals, std::index_sequence<I...>)
{
    return reinterpret_cast<R (*)(Real<I>...)>(address)(reals[I]...);
}

// Five to sixteen arguments, all reals: the count picks the signature.
template <typename R>
R Call_Real(void* address, int count, const double* reals)
{
    switch (count) {
    case 5: return CallRealsOf<R>(address, reals, std::make_index_sequence<5>());
    case 6: return CallRealsOf<R>(address, reals, std::make_index_sequence<6>());
    case 7: return CallRealsOf<R>(address, reals, std::make_index_sequence<7>());
    case 8: return CallRealsOf<R>(address, reals, std::make_index_sequence<8>());
    case 9: return CallRealsOf<R>(address, reals, std::make_index_sequence<9>());
    case 10: return CallRealsOf<R>(address, reals, std::make_index_sequence<10>());
    case 11: return CallRealsOf<R>(address, reals, std::make_index_sequence<11>());
    case 12: return CallRealsOf<R>(address, reals, std::make_index_sequence<12>());
    case 13: return CallRealsOf<R>(address, reals, std::make_index_sequence<13>());
    case 14: return CallRealsOf<R>(address, reals, std::make_index_sequence<14>());
    case 15: return CallRealsOf<R>(address, reals, std::make_index_sequence<15>());
    default: return CallRealsOf<R>(address, reals, std::make_index_sequence<16>());
    }
}

// Call types 0 and 1 call alike here, so one form of each serves both.
template <typename R>
R CallForm(void* address, int count, const int32_t* types, const double* reals, const char* const* texts)
{
    if (count <= DLL_MAX_TEXT_ARGUMENTS) return Call_Normal<R>(address, count, types, reals, texts);
    return Call_Real<R>(address, count, reals);
}

bool NumberKind(uint32_t kind)
{
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
           kind == VALUE_REF;
}

}  // namespace

char DLL_LastDiagText[1024] = "";

// ---------------------------------------------------------------- modules

char* DLL_GetFullPath(const char* name, char* path, size_t size)
{
    const int room = int(size > 4096 ? 4096 : size);
    if (LoadSave::_TryGetSaveFilePath(name, path, room)) return path;
    if (LoadSave::_TryGetBundleFilePath(name, path, room)) return path;
    std::string beside = GetExeName();
    const size_t slash = beside.rfind('/');
    beside = (slash == std::string::npos ? std::string() : beside.substr(0, slash + 1)) + name;
    CopyPath(beside, path, size);
    return path;
}

void* DLL_Load(const char* path)
{
    void* module = dlopen(path, RTLD_LAZY);
    if (module == nullptr) {
        const char* error = dlerror();
        std::snprintf(DLL_LastDiagText, sizeof DLL_LastDiagText, "%s", error != nullptr ? error : "");
    }
    return module;
}

void DLL_Unload(void* module)
{
    if (module != nullptr) dlclose(module);
}

void* DLL_TryLoadModule(const char* name, char* path, size_t size)
{
    void* module = CommonLoadModule(name, kModulePatterns, 2, path, size);
    if (module == nullptr) rel_csol->Output("dlopen(%s) failed with error: \"%s\"\n", path, DLL_LastDiagText);
    return module;
}

void* DLL_GetFunctionAddress(void* module, const char* name, int32_t* callType)
{
    if (module == nullptr || name == nullptr) return nullptr;
    if (void* address = dlsym(module, name)) return address;
    const size_t length = strnlen(name, 512);
    char decorated[600];
    std::snprintf(decorated, sizeof decorated, "_Z%zu%.*sR6RValueP9CInstanceS2_iPS_", length, int(length), name);
    void* address = dlsym(module, decorated);
    if (address != nullptr && callType != nullptr) *callType = DLL_CALL_BUILTIN;
    return address;
}

// ---------------------------------------------------------------- definitions

void ExtensionFunctionNotFoundWarning(const char* name, const char* path, const char* types)
{
    rel_csol->Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", name, path, types);
}

int DLL_Define(void* module, const char* path, const char* name, int32_t callType, int argCount,
               const int32_t* argTypes, int32_t resultType)
{
    if (module == nullptr || path == nullptr || name == nullptr) return -1;
    int index = -1;
    for (size_t i = 0; i < function_loaded.size(); ++i) {
        const DLL_RFunction* f = function_loaded[i];
        if (std::strcmp(f->path, path) == 0 && std::strcmp(f->name, name) == 0) {
            index = int(i);
            break;
        }
    }
    if (index >= 0) {
        DLL_RFunction* f = function_loaded[size_t(index)];
        // A redefinition keeps its entry; once the module was freed its old address
        // points nowhere, so it takes the module just loaded and looks the symbol up again.
        if (f->module == nullptr) {
            int32_t again = f->callType == DLL_CALL_BUILTIN ? DLL_CALL_STD : f->callType;
            void* address = DLL_GetFunctionAddress(module, name, &again);
            if (address == nullptr) return -1;
            f->module = module;
            f->function = address;
            f->callType = again;
        }
        // Nor may it bring an argument list no call could pass.
        if (f->callType != DLL_CALL_BUILTIN && argCount > DLL_MAX_ARGUMENTS) {
            dbg_csol->Output("ERROR :: Extension function %s has too many parameters (limit 16) - has %d\n", name,
                             argCount);
            return -1;
        }
    }
    if (index < 0) {
        // Only a symbol found by its decorated name has the built-in signature; calling
        // any other one that way would hand it values where it expects reals and texts.
        if (callType == DLL_CALL_BUILTIN) callType = DLL_CALL_STD;
        void* address = DLL_GetFunctionAddress(module, name, &callType);
        if (callType != DLL_CALL_BUILTIN) {
            if (argCount > DLL_MAX_ARGUMENTS) {
                dbg_csol->Output("ERROR :: Extension function %s has too many parameters (limit 16) - has %d\n",
                                 name, argCount);
                return -1;
            }
            if (argCount > DLL_MAX_TEXT_ARGUMENTS && argTypes != nullptr) {
                for (int i = 0; i < argCount; ++i) {
                    if (argTypes[i] != DLL_TYPE_REAL) {
                        dbg_csol->Output(
                            "ERROR :: Extension function %s has more than 4 parameters and they are not all numbers\n",
                            name);
                        return -1;
                    }
                }
            }
        }
        if (address == nullptr) {
            if (argTypes == nullptr) return -1;
            ExtensionFunctionNotFoundWarning(
                name, path, TypesList(argCount > DLL_MAX_ARGUMENTS ? DLL_MAX_ARGUMENTS + 1 : argCount, argTypes).c_str());
            return -1;
        }
        DLL_RFunction* f = new DLL_RFunction{};
        f->path = QFStrDup(path);
        f->name = QFStrDup(name);
        f->module = module;
        f->function = address;
        f->callType = callType;
        if (function_loaded.size() == function_loaded.capacity()) function_loaded.reserve(function_loaded.size() + 5);
        function_loaded.push_back(f);
        index = int(function_loaded.size() - 1);
    }
    DLL_RFunction* f = function_loaded[size_t(index)];
    // The entry holds 17 types; a built-in-convention function may declare more, and
    // those are not kept (its calls pass the script values unconverted).
    f->argCount = argCount;
    const int kept = argCount < 0 ? 0 : (argCount > DLL_MAX_ARGUMENTS + 1 ? DLL_MAX_ARGUMENTS + 1 : argCount);
    for (int i = 0; i < DLL_MAX_ARGUMENTS + 1; ++i)
        f->argTypes[i] = (i < kept && argTypes != nullptr) ? argTypes[i] : DLL_TYPE_REAL;
    f->resultType = resultType;
    if (std::strstr(name, "RegisterCallbacks") != nullptr) {
        RunnerCallbacks callbacks = RunnerCallbackEntries();
        reinterpret_cast<RegisterCallbacksRoutine>(f->function)(callbacks.createAsyncEvent, callbacks.createDsMap,
                                                                callbacks.dsMapAddReal, callbacks.dsMapAddString);
    }
    return index;
}

int DLL_Define(const char* library, const char* name, int32_t callType, int argCount, const int32_t* argTypes,
               int32_t resultType)
{
    char path[1024];
    void* module = DLL_TryLoadModule(library, path, sizeof path);
    return DLL_Define(module, path, name, callType, argCount, argTypes, resultType);
}

DLL_RFunction* DLL_GetFunc(int index) { return Entry(index); }

int DLL_FunctionCount() { return int(function_loaded.size()); }

// ---------------------------------------------------------------- calls

void DLL_Call(CInstance* self, CInstance* other, int index, int argc, RValue* args, RValue* result)
{
    FREE_RValue(result);
    SetReal(result, 0.0);
    const DLL_RFunction* f = Entry(index);
    if (f == nullptr || f->module == nullptr) return;
    if (f->callType == DLL_CALL_BUILTIN) {
        reinterpret_cast<BuiltinRoutine>(f->function)(*result, self, other, argc, args);
        return;
    }
    if (f->callType > DLL_CALL_BUILTIN || argc != f->argCount) return;
    // Definitions with more arguments than a call can pass never reach here; refuse
    // them anyway rather than read past the arrays.
    if (argc < 0 || argc > DLL_MAX_ARGUMENTS) return;
    if (!g_bExtensionsEnabled) return;
    double reals[DLL_MAX_ARGUMENTS] = {};
    const char* texts[DLL_MAX_ARGUMENTS] = {};
    for (int i = 0; i < argc; ++i) {
        const uint32_t kind = args[i].kind & MASK_KIND_RVALUE;
        if (NumberKind(kind)) reals[i] = QFGetReal(args, i);
        else if (kind == VALUE_STRING) texts[i] = RValueText(args[i]);
        else if (kind == VALUE_PTR) texts[i] = static_cast<const char*>(args[i].ptr);
    }
    if (argc > DLL_MAX_TEXT_ARGUMENTS) {
        // Texts cannot be passed past the fourth argument: a definition with such a
        // type was refused, and a redefinition must not make one slip through.
        for (int i = 0; i < argc; ++i)
            if (f->argTypes[i] != DLL_TYPE_REAL) return;
    }
    if (f->resultType == DLL_TYPE_STRING) {
        const char* text = CallForm<const char*>(f->function, argc, f->argTypes, reals, texts);
        QFCreateString(result, text != nullptr ? text : "");
    } else {
        const double value = CallForm<double>(f->function, argc, f->argTypes, reals, texts);
        SetReal(result, value);
    }
}

// ---------------------------------------------------------------- freeing

namespace {

void FreePath(const char* path)
{
    void* closed = nullptr;
    for (DLL_RFunction* f : function_loaded) {
        if (f->module == nullptr || std::strcmp(f->path, path) != 0) continue;
        if (closed == nullptr) {
            closed = f->module;
            DLL_Unload(closed);
        }
        f->module = nullptr;
    }
}

}  // namespace

void DLL_Free(const char* library)
{
    if (library == nullptr) return;
    char path[1024];
    DLL_GetFullPath(library, path, sizeof path);
    FreePath(path);
}

void DLL_Free_All()
{
    for (DLL_RFunction* f : function_loaded)
        if (f->module != nullptr) FreePath(std::string(f->path).c_str());
}

void FINALIZATION_Support_DLL() { DLL_Free_All(); }

// ---------------------------------------------------------------- pre-graphics initialisers

int DLL_CallInitFunction(const char* file, const char* function, const char* argument)
{
    char path[1024];
    void* module = CommonLoadModule(file, kModulePatterns, 2, path, sizeof path);
    if (module == nullptr) {
        rel_csol->Output("dlopen(%s) failed with error: \"%s\"\n", path, DLL_LastDiagText);
        return -1;
    }
    int32_t callType = DLL_CALL_PLAIN;
    void* address = DLL_GetFunctionAddress(module, function, &callType);
    if (address == nullptr) {
        ExtensionFunctionNotFoundWarning(function, path, "1");
        return -1;
    }
    reinterpret_cast<TextInit>(address)(argument);
    return 0;
}

void DLL_CallInitFunctionMulti(const char* files, const char* function, const char* argument)
{
    if (files == nullptr) return;
    const std::string list = files;
    size_t start = 0;
    while (start <= list.size()) {
        size_t bar = list.find('|', start);
        if (bar == std::string::npos) bar = list.size();
        const std::string piece = list.substr(start, bar - start);
        start = bar + 1;
        if (piece.empty()) continue;
        if (LoadSave::SaveFileExists(piece.c_str()) || LoadSave::BundleFileExists(piece.c_str())) {
            DLL_CallInitFunction(piece.c_str(), function, argument != nullptr ? argument : "");
            return;
        }
    }
    dbg_csol->Output("Failed to initialized extension, tried files: %s.\n", files);
}

namespace {
// Filled as the program starts, so that the runner's options call the native
// libraries' functions that run before the graphics.
const bool g_nativeStartUpHooksFilled = (g_StartUpHooks.callInitFunctions = DLL_CallInitFunctionMulti, true);
}  // namespace
