// The extension package table: the EXTN chunk reader, preparation of native modules,
// the init and final functions, call routing by id, look-ups and queries.
#include "platform/extensions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/core_hooks.h"
#include "core/game_chunk.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/base64.h"
#include "platform/dynamic_libraries.h"
#include "platform/extension_package.h"
#include "platform/runner_interface.h"
#include "runner/object_main.h"
#include "runner/start_up_hooks.h"
#include "script/code_error.h"
#include "script/extension_function_hooks.h"
#include "script/script_main.h"

// Turns the EXTN chunk into a table of packages and routes calls from function ids to native
// functions. Loading builds the table, preparation loads the native modules and fills two lists
// indexed by function id, and only then can the init functions and calls find their targets; the
// final functions run over the same table. Queries read that table and answer undefined, -1 or
// null for what is not there. Static initialisers at the end put these entry points into hook
// tables, through which the core, the scripts and the runner's start-up reach them.
int Extension_Main_number = 0;

namespace {

// A slot is null where the chunk gives a record offset of 0, so walks over the table test each
// package before using it.
std::vector<std::unique_ptr<CExtensionPackage>> s_packages;   // Extension_Main_number slots
// The highest function id among the packages that take part in preparation. The two lists below
// then hold maxfunction + 1 entries, so an id can index them directly.
int maxfunction = 0;
std::vector<int32_t> calllist;                    // per function id: the native function index, or -1
std::vector<int32_t> callkind;                    // per function id: EXTENSION_CALL_*, or -1

// ---------------------------------------------------------------- the chunk reader

// Reads the chunk's records, each checked against the game data before it is used.
class ChunkReader {
public:
    // The length of the chunk sets the budget that limits how much its records may make the reader
    // read and allocate.
    ChunkReader(const uint8_t* base, uint32_t size, uint32_t length)
        : m_base(base), m_size(size), m_budget("EXTN", length)
    {
    }

    const char* Error() const { return m_error.c_str(); }

    // Fills packages from the chunk: a count, then one record offset for each package. On false
    // the vector may be partly filled, so the caller must discard it.
    bool Read(const uint8_t* chunk, uint32_t length, std::vector<std::unique_ptr<CExtensionPackage>>& packages)
    {
        // Tested first, since length - 4 in the next check would wrap round for a shorter chunk.
        if (length < 4) return Fail("it has no package count");
        const uint32_t count = ReadU32(chunk);
        // The product is taken in 64 bits: a count of 0x40000000 times 4 would be 0 in 32 bits and
        // pass.
        if (uint64_t(count) * 4 > length - 4) return Fail("its package count runs past its end");
        packages.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = ReadU32(chunk + 4 + 4 * uint64_t(i));
            // The slot stays null rather than being dropped, so later packages keep their index.
            if (at == 0) continue;
            // Charged before the allocation, so an overdrawn budget stops the load before the
            // memory is taken.
            if (!Charge(sizeof(CExtensionPackage))) return false;
            packages[i] = std::make_unique<CExtensionPackage>();
            if (!ReadPackage(at, *packages[i])) return false;
        }
        return true;
    }

private:
    bool Fail(const std::string& why)
    {
        // The first reason is kept, as it comes from closest to the damage; later failures on the
        // way out do not replace it.
        if (m_error.empty()) m_error = why;
        return false;
    }

    // Keeps the memory a chunk can make the loader hold in proportion to the chunk, so
    // records shared many times over cannot exhaust it.
    bool Charge(uint64_t bytes)
    {
        return m_budget.Make(bytes) || Fail("its records claim more memory than the file could describe");
    }

    const uint8_t* Record(uint32_t at, uint64_t bytes, const char* what)
    {
        // Offsets count from the start of the game data, not of the chunk. A null answer has two
        // causes, and Over tells a spent budget from a range outside the file.
        const uint8_t* p = m_budget.Range(m_base, m_size, at, bytes);
        if (p == nullptr)
            Fail(m_budget.Over() ? std::string("its records make its loader read more than the chunk could describe")
                                 : std::string("the ") + what + " lies outside the file");
        return p;
    }

    // A counted list of words at offset: the count, then the words.
    const uint8_t* List(uint32_t at, uint32_t* count, const char* what)
    {
        const uint8_t* head = Record(at, 4, what);
        if (head == nullptr) return nullptr;
        *count = ReadU32(head);
        // The range is checked again from the count word on, now that the length is known. The
        // pointer returned is to the count, so entry j lies at 4 + 4 * j; a count of 3 needs 16
        // bytes.
        return Record(at, 4 + 4 * uint64_t(*count), what);
    }

    // The text at a text offset (0: none) into slot; false when it lies outside the file.
    template <class Setter>
    bool Text(const uint8_t* field, Setter set)
    {
        const uint32_t at = ReadU32(field);
        // Offset 0 means no text and still succeeds; the setter receives null and decides what
        // that means.
        if (at == 0) {
            set(nullptr);
            return true;
        }
        const char* text = m_budget.Text(m_base, m_size, at);
        if (text == nullptr)
            return Fail(m_budget.Over() ? "its records make its loader read more than the chunk could describe"
                                        : "a text runs outside the file");
        // The setters store a copy, so its length and terminator are charged before it is made.
        if (!Charge(std::strlen(text) + 1)) return false;
        set(text);
        return true;
    }

    bool ReadPackage(uint32_t at, CExtensionPackage& package)
    {
        // Six words: the folder, name, version and class name as text offsets, then the offsets of
        // the include list and the option list.
        const uint8_t* r = Record(at, 24, "package record");
        if (r == nullptr) return false;
        // A package without a folder keeps its "temp" one: preparation needs a folder,
        // and a damaged game file must not stop the program on an assertion.
        if (!Text(r + 0, [&](const char* t) { if (t != nullptr) package.SetFolder(t); }) ||
            !Text(r + 4, [&](const char* t) { package.SetName(t); }) ||
            !Text(r + 8, [&](const char* t) { package.SetVersion(t); }) ||
            !Text(r + 12, [&](const char* t) { package.SetClassName(t); }))
            return false;
        // A list offset of 0 gives an empty list.
        return ReadList(ReadU32(r + 16), "include list", sizeof(CExtensionFile),
                        [&](uint32_t n) { package.SetIncludesCount(int(n)); },
                        [&](uint32_t j, uint32_t record) { return ReadFile(record, *package.GetIncludesFile(int(j))); }) &&
               ReadList(ReadU32(r + 20), "option list", sizeof(CExtensionOption),
                        [&](uint32_t n) { package.SetOptionsCount(int(n)); },
                        [&](uint32_t j, uint32_t record) { return ReadOption(record, *package.GetOption(int(j))); });
    }

    // A counted list of record offsets: sizes the parent's array, then reads each
    // record with a non-zero offset into its element.
    template <class Size, class ReadOne>
    bool ReadList(uint32_t at, const char* what, uint64_t elementBytes, Size size, ReadOne readOne)
    {
        if (at == 0) return true;
        uint32_t count = 0;
        const uint8_t* list = List(at, &count, what);
        // The whole array is charged at once, before size creates count elements, because a short
        // list of repeated or zero offsets still costs a full object for each entry.
        if (list == nullptr || !Charge(uint64_t(count) * elementBytes)) return false;
        size(count);
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t record = ReadU32(list + 4 + 4 * uint64_t(j));
            // An element whose offset is 0 stays blank but present, so loops over the parent's
            // array need no null test.
            if (record != 0 && !readOne(j, record)) return false;
        }
        return true;
    }

    bool ReadFile(uint32_t at, CExtensionFile& file)
    {
        const uint8_t* r = Record(at, 20, "include record");
        if (r == nullptr) return false;
        // The final function's name comes before the init function's.
        if (!Text(r + 0, [&](const char* t) { file.SetFileName(t); }) ||
            !Text(r + 4, [&](const char* t) { file.SetFunction_Final(t); }) ||
            !Text(r + 8, [&](const char* t) { file.SetFunction_Init(t); }))
            return false;
        file.SetKind(int32_t(ReadU32(r + 12)));
        const uint32_t count = ReadU32(r + 16);
        // Unlike the lists of a package, the function offsets follow the record itself. The range
        // covers both, so a count of 3 needs 20 + 12 = 32 bytes and entry k lies at 20 + 4 * k.
        const uint8_t* list = Record(at, 20 + 4 * uint64_t(count), "include record's function list");
        if (list == nullptr || !Charge(uint64_t(count) * sizeof(CExtensionFunction))) return false;
        file.SetFunctionsCount(int(count));
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t function = ReadU32(list + 20 + 4 * uint64_t(k));
            if (function != 0 && !ReadFunction(function, *file.GetFunctionsData(int(k)))) return false;
        }
        return true;
    }

    bool ReadFunction(uint32_t at, CExtensionFunction& f)
    {
        const uint8_t* r = Record(at, 24, "function record");
        if (r == nullptr) return false;
        // The external name sits at 16, behind the id, kind and return type; the argument count
        // and types come after it.
        if (!Text(r + 0, [&](const char* t) { f.SetName(t); }) ||
            !Text(r + 16, [&](const char* t) { f.SetExternalName(t); }))
            return false;
        // The id indexes the call tables, which are sized by the highest one.
        const int32_t id = int32_t(ReadU32(r + 4));
        // The upper limit also bounds the memory for the call tables: a single function with a
        // huge id would otherwise make both lists that long.
        if (id < 0 || id > EXTENSION_MAX_FUNCTION_ID)
            return Fail("function id " + std::to_string(id) + " is outside 0 to " +
                        std::to_string(EXTENSION_MAX_FUNCTION_ID));
        f.SetId(id);
        f.SetKind(int32_t(ReadU32(r + 8)));
        f.SetReturnType(int32_t(ReadU32(r + 12)));
        const uint32_t count = ReadU32(r + 20);
        // A larger count would turn negative in the signed field; 0xFFFFFFFF would read back as
        // -1, the value of a function with no count set.
        if (count > uint32_t(INT32_MAX)) return Fail("a function's argument count is out of range");
        // The full declared list must lie in the file, even the types beyond those kept. Two
        // arguments need 24 + 8 = 32 bytes.
        const uint8_t* types = Record(at, 24 + 4 * uint64_t(count), "function record's argument list");
        if (types == nullptr) return false;
        f.SetArgCount(int32_t(count));
        // Only the first 16 types are kept; the count stays as declared.
        for (uint32_t a = 0; a < count && a < uint32_t(EXTENSION_ARG_TYPES); ++a)
            f.SetArgType(int(a), int32_t(ReadU32(types + 24 + 4 * a)));
        return true;
    }

    bool ReadOption(uint32_t at, CExtensionOption& option)
    {
        const uint8_t* r = Record(at, 12, "option record");
        if (r == nullptr) return false;
        if (!Text(r + 0, [&](const char* t) { option.SetName(t); }) ||
            !Text(r + 4, [&](const char* t) { option.SetValue(t); }))
            return false;
        // The kind is stored unchecked; DecodeOption answers undefined for one outside 0 to 2.
        option.SetKind(int32_t(ReadU32(r + 8)));
        return true;
    }

    const uint8_t* m_base;
    uint32_t m_size;
    ChunkBudget m_budget;
    std::string m_error;
};

// ---------------------------------------------------------------- walking the table

bool SameName(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

// Visits functions in table order until visit returns true. Blank functions are visited too, with
// id 0 and null names, so a visitor must allow for them.
template <class Visit>
void ForEachFunction(Visit visit)
{
    for (const auto& package : s_packages) {
        if (package == nullptr) continue;
        for (int i = 0; i < package->GetIncludesCount(); ++i) {
            CExtensionFile* file = package->GetIncludesFile(i);
            for (int k = 0; k < file->GetFunctionsCount(); ++k)
                if (visit(*package, *file, *file->GetFunctionsData(k))) return;
        }
    }
}

bool TakesPart(const CExtensionPackage* package)
{
    // A null folder counts as taking part. Only preparation asks this: a package left out still
    // answers queries and look-ups, but its functions get no native target.
    return package != nullptr && !SameName(package->GetFolder(), "QuenforGames");
}

// A native module: a name with a last "." whose extension does not begin with "tws".
bool IsNativeFile(const char* name)
{
    if (name == nullptr) return false;
    const char* dot = std::strrchr(name, '.');
    // So "lib.dll" is native, while "code.tws", "code.tws2" and "readme" are not. The comparison
    // is case-sensitive, and only the text after the last dot counts.
    return dot != nullptr && std::strncmp(dot + 1, "tws", 3) != 0;
}

bool ValidPackage(int index) { return index >= 0 && index < Extension_Main_number && s_packages[size_t(index)] != nullptr; }

// ---------------------------------------------------------------- option values

// The option's value, decoded and read by its kind: 2 a string, 1 a single-precision
// real, 0 a bool true only for "True"; undefined otherwise.
void DecodeOption(const CExtensionOption& option, RValue* result)
{
    // The old value is released and replaced first, so the early return below leaves a clean
    // undefined.
    FREE_RValue(result);
    SetUndefined(result);
    const int32_t kind = option.GetKind();
    if (kind < 0 || kind > 2) return;
    const char* stored = option.GetValue() != nullptr ? option.GetValue() : "";
    // Four base64 characters give three bytes, and the 4 extra cover rounding and the terminator.
    // For 8 characters the buffer has 10 bytes and the decoder is offered 9, so the last zero
    // still ends the text.
    std::vector<char> text(std::strlen(stored) * 3 / 4 + 4, '\0');
    base64_decode(stored, text.size() - 1, text.data(), true);
    switch (kind) {
    case 2: QFCreateString(result, text.data()); break;
    // Parsing in single precision shows in the result: "0.1" becomes about 0.100000001. Text that
    // does not start with a number gives 0.
    case 1: SetReal(result, double(std::strtof(text.data(), nullptr))); break;
    default:
        SetReal(result, std::strcmp(text.data(), "True") == 0 ? 1.0 : 0.0);
        // Only the kind changes; the number stays in val as a double, which is where extOptGetReal
        // reads it for a bool.
        result->kind = VALUE_BOOL;
        break;
    }
}

// ---------------------------------------------------------------- init and final functions

// The temporary instance an init or final function runs on, and its result; both go
// when the function ends, also when its error is raised as a script exception.
class TemporaryCall {
public:
    // The instance is registered as a global object for as long as this object lives, and the
    // result and arguments start as undefined so that they hold valid values before the call.
    explicit TemporaryCall(int objectIndex) : m_instance(CInstance::Alloc(0, 0, 0, objectIndex, false))
    {
        AddGlobalObject(m_instance);
        SetUndefined(&result);
        for (RValue& a : args) SetUndefined(&a);
    }
    ~TemporaryCall()
    {
        FREE_RValue(&result);
        RemoveGlobalObject(m_instance);
    }
    // A copy would release the result and unregister the instance a second time.
    TemporaryCall(const TemporaryCall&) = delete;
    TemporaryCall& operator=(const TemporaryCall&) = delete;

    CInstance* Instance() const { return m_instance; }

    RValue result;
    RValue args[16];                              // none passed; room as a script call has

private:
    CInstance* m_instance;
};

// Runs the init or the final function of each include file in table order. The first script that
// fails or name that cannot be found ends the walk with false, so later files are not run.
bool RunEach(bool init)
{
    for (const auto& package : s_packages) {
        if (package == nullptr) continue;
        for (int i = 0; i < package->GetIncludesCount(); ++i) {
            const CExtensionFile* file = package->GetIncludesFile(i);
            const char* name = init ? file->GetFunction_Init() : file->GetFunction_Final();
            if (name == nullptr || name[0] == '\0') continue;
            // Each file gets a fresh instance, which serves as both self and other in the call
            // below.
            TemporaryCall call(init ? g_DummyObjectIndex : 0);
            CInstance* self = call.Instance();
            // A script with the prefixed name is preferred; an extension function of the same name
            // is tried only when there is none.
            const int script = Script_Find((std::string("tws_Script_") + name).c_str());
            if (script >= 0) {
                // Script_Perform is given numbers from 100000 up, so a plain index such as 7 is
                // passed as 100007, while one already in that range is left as it is.
                if (!Script_Perform(script < 100000 ? script + 100000 : script, self, self, 0, &call.result, call.args)) {
                    const char* error = RValueText(Code_Error_String);
                    QFError("%s", error != nullptr ? error : "");
                    return false;
                }
            } else if (const CExtensionFunction* f = package->FunctionFindName(name)) {
                const int id = f->GetId();
                // The id may lie above maxfunction when its package was left out of preparation. A
                // function that is found but has no native target is passed over and does not
                // count as an error.
                if (id >= 0 && id <= maxfunction && callkind[size_t(id)] == EXTENSION_CALL_NATIVE)
                    DLL_Call(self, self, calllist[size_t(id)], 0, call.args, &call.result);
            } else {
                char message[1024];
                std::snprintf(message, sizeof message,
                              init ? "Could not locate initialization function %s" : "Could not locate finalization function %s",
                              name);
                QFErrorC(message);
                return false;
            }
        }
    }
    return true;
}

// One slot serves both functions, so a module must copy a text before it asks for the next one.
RValue s_nativeText;                              // what extOptGetString and extGetVersion last gave

const char* KeepText(RValue* value)
{
    FREE_RValue(&s_nativeText);
    // A plain structure copy shares the string's reference instead of adding one. Setting value to
    // undefined afterwards leaves this slot as the single owner, so the string is not released
    // twice.
    s_nativeText = *value;                        // takes over what value held
    SetUndefined(value);
    return QFGetString(&s_nativeText, 0);
}

}  // namespace

// ---------------------------------------------------------------- the package table

void Extension_Clear()
{
    // Destroys the packages with their files, functions and options; pointers and names handed out
    // earlier by the look-ups are invalid from here on.
    s_packages.clear();
    Extension_Main_number = 0;
    maxfunction = 0;
    calllist.clear();
    callkind.clear();
}

bool Extension_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    Extension_Clear();
    if (chunk == nullptr || base == nullptr) return false;
    // The extent is known only for the game data currently loaded; with another base the reader is
    // given a size of 0.
    ChunkReader reader(base, base == g_pWADBaseAddress ? g_nWADSize : 0, length);
    std::vector<std::unique_ptr<CExtensionPackage>> packages;
    // Reading goes into a local table that is moved into place only when complete, so a damaged
    // chunk leaves no packages rather than some of them.
    if (!reader.Read(chunk, length, packages)) {
        dbg_csol->Output("chunk \"EXTN\" is damaged: %s\n", reader.Error());
        return false;
    }
    s_packages = std::move(packages);
    Extension_Main_number = int(s_packages.size());
    return true;
}

CExtensionPackage* Extension_Package(int index) { return ValidPackage(index) ? s_packages[size_t(index)].get() : nullptr; }

int Extension_MaxFunction() { return maxfunction; }

void Extension_PrePrepare()
{
    // The first pass only finds the highest id, because the lists must have their full size before
    // the second pass writes to them by id. With ids 3 and 7 they get 8 entries, and the unused
    // ones stay -1.
    maxfunction = 0;
    for (const auto& package : s_packages) {
        if (!TakesPart(package.get())) continue;
        for (int i = 0; i < package->GetIncludesCount(); ++i) {
            const CExtensionFile* file = package->GetIncludesFile(i);
            for (int k = 0; k < file->GetFunctionsCount(); ++k)
                if (file->GetFunctionsData(k)->GetId() > maxfunction) maxfunction = file->GetFunctionsData(k)->GetId();
        }
    }
    calllist.assign(size_t(maxfunction) + 1, -1);
    callkind.assign(size_t(maxfunction) + 1, -1);
    for (const auto& package : s_packages) {
        if (!TakesPart(package.get())) continue;
        for (int i = 0; i < package->GetIncludesCount(); ++i) {
            CExtensionFile* file = package->GetIncludesFile(i);
            // An include without a name (a damaged game file) is passed over rather than
            // stopped on.
            if (!IsNativeFile(file->GetFileName())) continue;
            char path[1024];
            // Writes the path into the buffer, which the definitions below use together with the
            // module handle.
            void* module = DLL_TryLoadModule(file->GetFileName(), path, sizeof path);
            for (int k = 0; k < file->GetFunctionsCount(); ++k) {
                CExtensionFunction* f = file->GetFunctionsData(k);
                f->SetPackage(package.get());
                int32_t types[DLL_MAX_ARGUMENTS + 1];
                // The bound is inclusive to fill the array's extra slot. Indexes beyond the kept
                // argument types read as real, and so does a type that is not a string.
                for (int a = 0; a <= DLL_MAX_ARGUMENTS; ++a)
                    types[a] = f->GetArgType(a) == EXTENSION_TYPE_STRING ? DLL_TYPE_STRING : DLL_TYPE_REAL;
                const int32_t resultType = f->GetReturnType() == EXTENSION_TYPE_STRING ? DLL_TYPE_STRING : DLL_TYPE_REAL;
                const int32_t callType = f->GetKind() == EXTENSION_FUNCTION_PLAIN ? DLL_CALL_PLAIN : DLL_CALL_STD;
                const size_t id = size_t(f->GetId());
                // The id is in range because the first pass covered the same packages. If two
                // native functions share an id, the one defined last takes the entry.
                calllist[id] = DLL_Define(module, path, f->GetExternalName(), callType, f->GetArgCount(), types, resultType);
                // Functions of an uncalled file are still defined and get a number, but their kind
                // keeps Extension_Call_DLL_Function from calling them.
                callkind[id] = file->GetKind() == EXTENSION_FILE_UNCALLED ? EXTENSION_CALL_UNCALLED : EXTENSION_CALL_NATIVE;
            }
            const int initialiser = DLL_Define(module, path, QF_EXTENSION_INITIALISE, DLL_CALL_PLAIN, 0, nullptr, DLL_TYPE_REAL);
            // The entry is called once for each include whose module yields one, after that file's
            // functions are defined and before the walk moves on to the next file.
            if (const DLL_RFunction* entry = DLL_GetFunc(initialiser)) {
                QFRunnerInterface table;
                FillRunnerInterface(&table);
                // The table is a local, so the pointer is good only during this call; a module
                // that wants it later must copy it. The size goes along as the second argument.
                reinterpret_cast<void (*)(const QFRunnerInterface*, size_t)>(entry->function)(&table, sizeof table);
            }
        }
    }
}

int Extension_Function_CallKind(int id)
{
    // The bound is the list's own size, not maxfunction, so the answer is -1 even before
    // preparation, when the list is empty and maxfunction is 0.
    return id >= 0 && size_t(id) < callkind.size() ? callkind[size_t(id)] : -1;
}

int Extension_Function_CallNumber(int id)
{
    return id >= 0 && size_t(id) < calllist.size() ? calllist[size_t(id)] : -1;
}

// ---------------------------------------------------------------- life cycle

bool Extension_Initialize() { return RunEach(true); }

bool Extension_Finalize() { return RunEach(false); }

// ---------------------------------------------------------------- calls and look-ups

bool Extension_Call_DLL_Function(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result)
{
    // On false nothing was called and result is untouched, so the caller must have given it a
    // valid value beforehand.
    if (Extension_Function_CallKind(id) != EXTENSION_CALL_NATIVE) return false;
    DLL_Call(self, other, calllist[size_t(id)], argc, args, result);
    return true;
}

void Ext_Call(CInstance* self, CInstance* other, int visibleId, int argc, RValue* args, RValue* result)
{
    // Scripts see ids raised by EXTENSION_ID_OFFSET. The subtraction is done in 64 bits so that it
    // cannot overflow an int.
    Extension_Call_DLL_Function(self, other, int(int64_t(visibleId) - EXTENSION_ID_OFFSET), argc, args, result);
}

void Extension_Function_Call(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result)
{
    // Ids outside the lists have kind -1 and fall to the default, which leaves result as it was.
    switch (Extension_Function_CallKind(id)) {
    case EXTENSION_CALL_NATIVE:
        DLL_Call(self, other, Extension_Function_CallNumber(id), argc, args, result);
        break;
    case EXTENSION_CALL_SCRIPT:                   // Ext_Call takes the id scripts see
        Ext_Call(self, other, int(int64_t(id) + EXTENSION_ID_OFFSET), argc, args, result);
        break;
    default:
        break;
    }
}

int Extension_Function_GetId(const char* name)
{
    int id = -1;
    if (name == nullptr) return id;
    for (const auto& package : s_packages) {
        if (package == nullptr) continue;
        // The name may be the script name or the external one, and the first package with a match
        // wins. Packages left out of preparation are searched too, so an id found here need not be
        // callable.
        if (const CExtensionFunction* f = package->FunctionFindName(name)) return f->GetId();
    }
    return id;
}

int Extension_Function_GetArguments(int id)
{
    // Stays -100 when no function has the id, which differs from the -1 of a function whose count
    // was not set.
    int count = -100;
    ForEachFunction([&](const CExtensionPackage&, const CExtensionFile&, const CExtensionFunction& f) {
        if (f.GetId() != id) return false;
        count = f.GetArgCount();
        // A negative count is noted but the walk goes on, so a later function with the same id and
        // a real count is preferred.
        return count >= 0;
    });
    return count;
}

const char* Extension_Function_GetName(int id)
{
    const char* name = nullptr;
    ForEachFunction([&](const CExtensionPackage&, const CExtensionFile&, const CExtensionFunction& f) {
        // A nameless match is skipped and the search continues. This matters most for id 0, which
        // blank functions also carry. The name returned belongs to the table.
        if (f.GetId() != id || f.GetName() == nullptr || f.GetName()[0] == '\0') return false;
        name = f.GetName();
        return true;
    });
    return name;
}

// ---------------------------------------------------------------- package queries

int Extension_FindName(const char* name)
{
    // With duplicate names the lowest index wins. Null slots are stepped over but still counted,
    // so the index fits the other queries.
    for (int i = 0; i < Extension_Main_number; ++i)
        if (s_packages[size_t(i)] != nullptr && SameName(s_packages[size_t(i)]->GetName(), name)) return i;
    return -1;
}

void Extension_GetVersion(int index, RValue* result)
{
    FREE_RValue(result);
    SetUndefined(result);
    if (!ValidPackage(index)) return;
    const char* version = s_packages[size_t(index)]->GetVersion();
    // A package without a version gives an empty string, which a caller can tell from the
    // undefined of a bad index.
    QFCreateString(result, version != nullptr ? version : "");
}

void Extension_Option_GetCount(int index, RValue* result)
{
    FREE_RValue(result);
    SetUndefined(result);
    if (ValidPackage(index)) SetReal(result, double(s_packages[size_t(index)]->GetOptionsCount()));
}

void Extension_Option_GetNames(int index, RValue* result)
{
    FREE_RValue(result);
    SetUndefined(result);
    if (!ValidPackage(index)) return;
    const CExtensionPackage& package = *s_packages[size_t(index)];
    MakeArrayValue(result, nullptr);
    RValue name;
    SetUndefined(&name);
    for (int i = 0; i < package.GetOptionsCount(); ++i) {
        const char* text = package.GetOption(i)->GetName();
        // An option without a name still takes its place as an empty string, so position i in the
        // array is option i of the package.
        QFCreateString(&name, text != nullptr ? text : "");
        SET_RValue_Array(result, &name, nullptr, i);
    }
    FREE_RValue(&name);
}

void Extension_Option_GetValue(int index, const char* option, RValue* result)
{
    FREE_RValue(result);
    SetUndefined(result);
    if (!ValidPackage(index)) return;
    // An unknown or null option name leaves the undefined set above. With duplicate names the
    // first option answers.
    if (const CExtensionOption* found = s_packages[size_t(index)]->OptionFindName(option)) DecodeOption(*found, result);
}

void Extension_Option_GetOptions(int index, RValue* result)
{
    FREE_RValue(result);
    SetUndefined(result);
    if (!ValidPackage(index)) return;
    const CExtensionPackage& package = *s_packages[size_t(index)];
    // Builds a script object with one member for each named option, holding the decoded value.
    QFSetInstance(result);
    JS_GenericObjectConstructor(*result, nullptr, nullptr, 0, nullptr);
    RValue value;
    SetUndefined(&value);
    for (int i = 0; i < package.GetOptionsCount(); ++i) {
        const CExtensionOption* option = package.GetOption(i);
        // A member needs a name, so nameless options are left out here, although the list of names
        // shows them as empty strings.
        if (option->GetName() == nullptr) continue;
        DecodeOption(*option, &value);
        result->pObj->Add(option->GetName(), value, 0);
        FREE_RValue(&value);
        // Gives the next DecodeOption, which frees its target first, a valid undefined instead of
        // an already released value.
        SetUndefined(&value);
    }
}

// ---------------------------------------------------------------- for native modules

namespace {

// A text argument as the built-ins see it: wrapped in a string value and read back.
std::string AsArgument(const char* text)
{
    RValue value;
    SetUndefined(&value);
    QFCreateString(&value, text != nullptr ? text : "");
    std::string read = QFGetString(&value, 0);
    FREE_RValue(&value);
    return read;
}

}  // namespace

void extOptGetRValue(RValue& result, const char* extension, const char* option)
{
    const std::string name = AsArgument(extension);
    const std::string key = AsArgument(option);
    // An unknown extension gives index -1, which the query treats as a bad index, so result ends
    // as undefined. It must hold a valid value on entry, since the query frees it.
    Extension_Option_GetValue(Extension_FindName(name.c_str()), key.c_str(), &result);
}

const char* extOptGetString(const char* extension, const char* option)
{
    RValue value;
    // Needed before the call, because the query releases the value it is given.
    SetUndefined(&value);
    extOptGetRValue(value, extension, option);
    return KeepText(&value);
}

double extOptGetReal(const char* extension, const char* option)
{
    RValue value;
    SetUndefined(&value);
    extOptGetRValue(value, extension, option);
    // The mask drops flag bits stored beside the kind, which would make the comparisons below
    // fail.
    const uint32_t kind = value.kind & MASK_KIND_RVALUE;
    // Strings are not parsed: a string option holding "12" gives 0, just as a missing option does.
    const double number = kind == VALUE_REAL || kind == VALUE_BOOL ? value.val : 0.0;
    FREE_RValue(&value);
    return number;
}

const char* extGetVersion(const char* extension)
{
    RValue value;
    SetUndefined(&value);
    Extension_GetVersion(Extension_FindName(AsArgument(extension).c_str()), &value);
    // The text lives in the shared slot, so the next extOptGetString or extGetVersion replaces it.
    return KeepText(&value);
}

namespace {

void CallExtension(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result)
{
    // The answer whether a native function ran is dropped here; for an id without one, result
    // simply stays as the caller set it.
    Extension_Call_DLL_Function(self, other, id, argc, args, result);
}

// Filled as the program starts, so that every program linking this file has the
// core's calls of extension functions and the method values' look-ups of them.
const bool g_coreHooksFilled = (g_CoreHooks.callExtension = CallExtension, true);
// The braces fill the table by position, so the order must follow the fields of the hook
// structure. The comma expression performs the assignment and then gives the constant its value.
const bool g_extensionFunctionHooksFilled =
    (g_ExtensionFunctionHooks = {Extension_Function_GetName, Extension_Function_GetId, Extension_Function_GetArguments,
                                 Extension_Call_DLL_Function, Extension_Function_Call},
     true);

}  // namespace

namespace {
// Filled as the program starts, so that the runner's start-up reads, prepares,
// initialises and finalises the game's extension packages.
const bool g_extensionStartUpHooksFilled =
    (g_StartUpHooks.loadExtensions = Extension_Load, g_StartUpHooks.prepareExtensions = Extension_PrePrepare,
     g_StartUpHooks.initialiseExtensions = Extension_Initialize, g_StartUpHooks.finaliseExtensions = Extension_Finalize,
     true);
}  // namespace
