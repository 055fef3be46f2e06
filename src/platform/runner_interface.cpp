// The runner side of QFRunnerInterface: each slot's runner operation, with the small
// adapters that give an operation the slot's fixed signature.
#include "platform/runner_interface.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/file_paths.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/threads.h"
#include "core/timing.h"
#include "core/tw_assert.h"
#include "data/async_events.h"
#include "data/base64.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/ds_extension_calls.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "data/load_save.h"
#include "draw/sprite.h"
#include "net/http_client.h"
#include "platform/extensions.h"
#include "platform/file_dialogs.h"
#include "platform/os/message_box.h"
#include "platform/os/system_paths.h"
#include "runner/game_header.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/script_main.h"

namespace {

// ---------------------------------------------------------------- output and memory

void DebugPrintf(const char* format, ...)
{
    // Output longer than 1023 characters is cut, since vsnprintf stops at the array's size and
    // always terminates. ReleasePrintf measures first and has no such limit.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s" because Output takes a format itself: a message that
    // came out as "100%" would otherwise have its percent sign parsed a second time.
    dbg_csol->Output("%s", text);
}

void ReleasePrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The text is formatted twice, first to measure and then to write. A va_list can't be reused
    // once vsnprintf has walked it, so the second pass needs its own copy, taken before the first.
    va_list again;
    va_copy(again, args);
    const int len = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // vsnprintf answers a negative number on an encoding error; a length of -1 would make the
    // vector below empty, without even room for the terminator. For "abc" the length is 3 and the
    // vector holds 4.
    TW_ASSERT(len >= 0);
    std::vector<char> text(size_t(len) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    rel_csol->Output("%s", text.data());
}

void ErrorPrintf(const char* format, ...)
{
    // As in DebugPrintf, an error text is cut at 1023 characters before it is raised.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    QFErrorC(text);
}

// The slots take a signed 32-bit size. A negative one becomes 0 here; converted directly, -1 would
// turn into the largest size_t.
void* Alloc32(int32_t size) { return QFAlloc(size > 0 ? size_t(size) : 0); }
void* Realloc32(void* memory, int32_t size) { return QFRealloc(memory, size > 0 ? size_t(size) : 0); }

// ---------------------------------------------------------------- values

double RealOf(const RValue* value) { return REAL_RValue(value); }
intptr_t PtrOrInt(RValue* args, int n) { return intptr_t(QFGetPtrOrInt(args, n)); }
void SetValue(RValue* destination, RValue* value, void* object, int index)
{
    // The slot passes the object as void* so that modules need no runner class. The cast back
    // checks nothing, so the pointer must have been a QFObjectBase* when it was given to the
    // module; the same holds for GetValue.
    SET_RValue(destination, value, static_cast<QFObjectBase*>(object), index);
}
bool GetValue(RValue* result, RValue* source, void* object, int index, bool prepare, bool grow)
{
    return GET_RValue(result, source, static_cast<QFObjectBase*>(object), index, prepare, grow);
}
// The mask drops the bits of the kind field that aren't part of the kind itself. StructOf,
// GetStructArgument and ArrayLength mask the same way before they compare.
int KindOf(const RValue* value) { return int(value->kind & MASK_KIND_RVALUE); }
void FreeValue(RValue* value)
{
    // Resetting to undefined after the release means that a module which reads the value again, or
    // frees it twice, meets an undefined value and not a stale pointer.
    FREE_RValue(value);
    SetUndefined(value);
}
void CreateString(RValue* value, const char* text) { QFCreateString(value, text != nullptr ? text : ""); }
void CreateArrayOfReals(RValue* result, int count, const double* reals)
{
    // The result's old content is released first, as the new array would otherwise overwrite the
    // only reference to it. A count of zero or less skips the loop and leaves the array as
    // MakeArrayValue made it.
    FREE_RValue(result);
    SetUndefined(result);
    MakeArrayValue(result, nullptr);
    for (int i = 0; i < count; ++i) {
        RValue item;
        SetReal(&item, reals[i]);
        SET_RValue_Array(result, &item, nullptr, i);
    }
}
bool PerformScript(int script, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args)
{
    return Script_Perform(script, self, other, argc, result, args);
}
const char* NameOfKind(const RValue* value) { return KindName(*value); }

// ---------------------------------------------------------------- HTTP, with the runner's time-out

void HttpGetWrap(const char* url, QFHttpProcess process, QFHttpCleanup cleanup, void* userData)
{
    // The slot's signature has no time-out, so the three HTTP adapters add the runner's. It is
    // read at each call, and a later change of the setting applies to the requests that follow.
    LoadSave::HTTP_Get(url, process, cleanup, userData, g_httpConnectTimeout);
}
void HttpPostWrap(const char* url, const char* body, QFHttpProcess process, QFHttpCleanup cleanup, void* userData)
{
    LoadSave::HTTP_Post(url, body, process, cleanup, userData, g_httpConnectTimeout);
}
void HttpRequestWrap(const char* url, const char* method, const char* headers, const void* body, QFHttpProcess process,
                     QFHttpCleanup cleanup, void* userData, int bodyLength)
{
    LoadSave::HTTP_Request(url, method, headers, body, process, cleanup, userData, g_httpConnectTimeout, bodyLength,
                           false);
}

// ---------------------------------------------------------------- sprites for extensions

// The extension gets a request record around the new sprite's record; it puts the
// image's bytes and status in it and completes it, as a transfer would.
HTTP_REQ_CONTEXT* CreateSpriteAsyncEntry(int* id, int xorig, int yorig, int frames, int flags)
{
    SpriteAddInfo* info = QFCreateSpriteAsync(id, xorig, yorig, frames, flags);
    // The sprite record travels as the request's user data, with the same two callbacks that slots
    // 36 and 37 expose, so completing the request leads back to this sprite.
    return HttpCreateRequest(nullptr, ASYNCFunc_SpriteAdd, ASYNCFunc_SpriteCleanup, info, true);
}

// ---------------------------------------------------------------- time and mutexes

Mutex* MutexCreate(const char* name) { return new Mutex(name); }
// Creation and deletion both happen in the runner, so a module holds only an opaque pointer and
// never needs the size of Mutex or a matching allocator. Destroy only what MutexCreate returned.
void MutexDestroy(Mutex* mutex) { delete mutex; }
void MutexLock(Mutex* mutex) { mutex->Lock(); }
void MutexUnlock(Mutex* mutex) { mutex->Unlock(); }

// ---------------------------------------------------------------- asynchronous events and ds maps

void AsyncEventWithMap(int map, int event) { CreateAsynEventWithDSMap(map, event); }
void AsyncEventWithMapAndBuffer(int map, int buffer, int event) { CreateAsynEventWithDSMapAndBuffer(map, buffer, event); }

int CreateDsMapVariadic(int count, ...)
{
    // A negative count is taken as 0, so no arguments are read for it.
    std::vector<DsMapEntry> entries(size_t(count > 0 ? count : 0));
    va_list args;
    va_start(args, count);
    // Each entry is a triple of key, double and text, and all three must be passed even if one has
    // no use, as in (1, "id", 5.0, text). Variadic arguments aren't converted: a plain 5 would be
    // read as a double and also put the following arguments out of step.
    for (DsMapEntry& e : entries) {
        e.key = va_arg(args, const char*);
        e.number = va_arg(args, double);
        e.text = va_arg(args, const char*);
    }
    va_end(args);
    return CreateDsMap(int(entries.size()), entries.data());
}

// The map-filling calls answer whether the key was added.
bool MapAddReal(int map, const char* key, double value) { return F_DsMapAdd_Internal(map, key, value); }
bool MapAddText(int map, const char* key, const char* value) { return F_DsMapAdd_Internal(map, key, value); }

// Adds a value under a new string key, under the data-structure lock.
bool MapAddValue(int map, const char* key, const RValue* value)
{
    // A null key is turned away before the lock is taken. The map is then looked up and filled
    // under one lock, so another thread that respects the lock can't destroy it in between.
    if (key == nullptr) return false;
    DS_AutoMutex lock;
    CDS_Map* target = GetDsMap(map);
    if (target == nullptr) return false;
    RValue k;
    SetUndefined(&k);
    QFSetString(&k, key);
    target->Add(&k, value);
    // The key was built only for this call, and its string is released here.
    FREE_RValue(&k);
    return true;
}
bool MapAddInt64(int map, const char* key, int64_t value)
{
    // On 64-bit Linux int64_t is long, a type distinct from long long, so the cast names the
    // overload explicitly. StructAddInt64 does the same.
    return F_DsMapAdd_Internal(map, key, static_cast<long long>(value), false);
}
void MapAddRValue(int map, const char* key, const RValue* value) { MapAddValue(map, key, value); }
bool MapAddBool(int map, const char* key, bool value) { return AddBoolToDsMap(map, key, value); }
void MapDestroy(int map)
{
    DS_AutoMutex lock;
    DestroyDsMap(map, true);
}
void MapClear(int map)
{
    DS_AutoMutex lock;
    // An id with no map behind it is ignored.
    if (CDS_Map* target = GetDsMap(map)) target->Clear();
}

// ---------------------------------------------------------------- buffers

bool BufferCopyOut(int buffer, void** data, int* length)
{
    // The lock covers lookup, size and copy together, so the buffer can't be resized or freed
    // halfway. The caller owns the copy and must release it with the table's QFFree.
    Buffer_AutoMutex lock;
    IBuffer* b = GetIBuffer(buffer);
    if (b != nullptr) {
        const int used = b->m_UsedSize;
        void* copy = nullptr;
        if (used > 0) {
            copy = QFAlloc(size_t(used));
            std::memcpy(copy, b->m_pData, size_t(used));
        }
        // An existing but empty buffer gives null data, length 0 and true. If there is no such
        // buffer, both outputs stay untouched and the answer is false. Either output may be null;
        // a copy nobody receives is freed at once.
        if (data != nullptr) *data = copy;
        else QFFree(copy);
        if (length != nullptr) *length = used;
    }
    return b != nullptr;
}

int BufferCopyIn(int buffer, int offset, const void* data, int length, bool mayGrow, bool wrap)
{
    Buffer_AutoMutex lock;
    IBuffer* b = GetIBuffer(buffer);
    // -1 means that no buffer has this id; otherwise the answer is CopyMemoryToBuffer's own. The
    // source is read from its start, and offset applies to the destination.
    return b == nullptr ? -1
                        : CopyMemoryToBuffer(b, static_cast<const uint8_t*>(data), length, 0, length, offset, mayGrow,
                                             wrap, false);
}

// The format arrives as a plain int and is cast without a range check, so it must be a valid
// eBuffer_Format value.
int MakeBuffer(int size, int format, int alignment) { return CreateBuffer(size, eBuffer_Format(format), alignment); }
int32_t BufferPosition(IBuffer* buffer) { return buffer != nullptr ? buffer->m_Tell : 0; }
uint8_t* BufferData(IBuffer* buffer) { return buffer != nullptr ? buffer->m_pData : nullptr; }
// This hands out the runner's own object and not a copy. The pointer, and the one BufferData takes
// from it, hold only while the buffer exists and its storage stays in place.
IBuffer* BufferOf(int buffer) { return GetIBuffer(buffer); }

// Slot 54 gives out this variable's address, which modules may keep, so it needs static storage.
volatile int32_t g_LiveConnection = 0;            // no live connection in this system

// ---------------------------------------------------------------- file areas

bool BundleFileName(char* path, int size, const char* name) { return LoadSave::_GetBundleFileName(path, size, name) == 0; }
bool SaveFileName(char* path, int size, const char* name) { return LoadSave::_GetSaveFileName(path, size, name) == 0; }

bool Base64EncodeChecked(const void* data, size_t length, char* text, size_t capacity)
{
    // Base64 makes four characters from every three bytes begun, and one more group of four is
    // required for the terminator. Ten bytes make 4 groups, so the capacity must be at least 20:
    // 20 / 4 - 1 = 4. The test for less than 4 comes first because the unsigned subtraction would
    // wrap below zero.
    if (capacity < 4 || capacity / 4 - 1 < (length + 2) / 3) return false;
    base64_encode(static_cast<const char*>(data), unsigned(length), text, capacity);
    return true;
}

void LoadDirectory(const char* path)
{
    // Checking first keeps repeated calls from adding the same entry again. The list is passed by
    // address when adding, so that AddToWhiteList can change the global pointer itself.
    if (!IsDirectoryInWhitelist(g_pLoadWhitelist, path)) AddToWhiteList(&g_pLoadWhitelist, path, true);
}
void LoadFile(const char* path)
{
    if (!IsFilenameInWhiteList(g_pLoadWhitelist, path)) AddToWhiteList(&g_pLoadWhitelist, path, false);
}
void SaveDirectory(const char* path)
{
    if (!IsDirectoryInWhitelist(g_pSaveWhitelist, path)) AddToWhiteList(&g_pSaveWhitelist, path, true);
}
void SaveFile(const char* path)
{
    if (!IsFilenameInWhiteList(g_pSaveWhitelist, path)) AddToWhiteList(&g_pSaveWhitelist, path, false);
}
// The two query slots look at different lists: IsDirectoryInWhitelist asks the load list,
// IsFilenameInWhiteList the save list.
bool LoadListHasDirectory(const char* path) { return IsDirectoryInWhitelist(g_pLoadWhitelist, path); }
bool SaveListHasFile(const char* path) { return IsFilenameInWhiteList(g_pSaveWhitelist, path); }
// Unlike LoadDirectory and LoadFile, this adds without looking for an existing entry.
void LoadListAdd(const char* path, bool isDirectory) { AddToWhiteList(&g_pLoadWhitelist, path, isDirectory); }

// ---------------------------------------------------------------- structs

QFObjectBase* StructOf(RValue* value)
{
    // The StructAdd functions and the two struct readers all pass through here, so a null or
    // non-object value makes an add do nothing and a lookup find nothing. Any engine object
    // passes; GetStructArgument is stricter.
    if (value == nullptr || (value->kind & MASK_KIND_RVALUE) != VALUE_OBJECT) return nullptr;
    return value->pObj;
}

void CreatePlainStruct(RValue* result)
{
    FREE_RValue(result);
    QFSetInstance(result);
    JS_GenericObjectConstructor(*result, nullptr, nullptr, 0, nullptr);
}
void StructAddBool(RValue* s, const char* name, bool value)
{
    if (QFObjectBase* o = StructOf(s)) o->Add(name, value, 0);
}
void StructAddDouble(RValue* s, const char* name, double value)
{
    if (QFObjectBase* o = StructOf(s)) o->Add(name, value, 0);
}
void StructAddInt(RValue* s, const char* name, int32_t value)
{
    if (QFObjectBase* o = StructOf(s)) o->Add(name, int(value), 0);
}
void StructAddInt64(RValue* s, const char* name, int64_t value)
{
    if (QFObjectBase* o = StructOf(s)) o->Add(name, static_cast<long long>(value), 0);
}
void StructAddRValue(RValue* s, const char* name, RValue* value)
{
    if (QFObjectBase* o = StructOf(s); o != nullptr && value != nullptr) o->Add(name, *value, 0);
}
void StructAddString(RValue* s, const char* name, const char* value)
{
    if (QFObjectBase* o = StructOf(s)) o->Add(name, value != nullptr ? value : "", 0);
}
RValue* StructFindValue(RValue* s, const char* name)
{
    QFObjectBase* o = StructOf(s);
    return o != nullptr ? o->FindValue(name) : nullptr;
}

int StructGetMemberNames(RValue* s, const char** names, int* count)
{
    QFObjectBase* o = StructOf(s);
    const StructVarsMap* map = o != nullptr ? o->m_qfvarsMap : nullptr;
    // On entry *count is the room in names, on return the number written; the result is the full
    // member count. With five members and room for three, three names are written, *count becomes
    // 3 and the answer is 5. A null names array writes nothing but still counts, which lets a
    // caller size its array first.
    const int room = count != nullptr ? *count : 0;
    int members = 0;
    int written = 0;
    if (map != nullptr) {
        for (int32_t i = 0; i < map->m_curSize; ++i) {
            const StructVarsMap::Element& e = map->m_elements[i];
            // The table is walked slot by slot, and a hash of 0 marks a slot without a member.
            if (e.hash == 0) continue;
            if (written < room && names != nullptr) names[written++] = Code_Variable_Find_Name(0, e.k);
            ++members;
        }
    }
    if (count != nullptr) *count = written;
    return members;
}

RValue* GetStructArgument(RValue* args, int n)
{
    // No argument count is passed, so the caller must already know that args[n] exists.
    RValue* value = &args[n];
    // Structs and methods only: an instance or another engine object is no struct.
    if ((value->kind & MASK_KIND_RVALUE) == VALUE_OBJECT && value->pObj != nullptr &&
        (value->pObj->m_kind == OBJECT_KIND_STRUCT || value->pObj->m_kind == OBJECT_KIND_SCRIPTREF))
        return value;
    // The message counts arguments from 1, so n = 0 is reported as argument 1. The function's name
    // comes from g_pFunction, the runner's current function.
    QFError("%s argument %d incorrect type (%s) expecting a struct (object)", GetFunctionName(g_pFunction), n + 1,
            KindName(*value));
    return nullptr;
}

bool RunningFromIDE() { return g_IsRunningFromIDE; }

int ArrayLength(RValue* value)
{
    // -1 sets a value that is no array apart from an empty array, whose length is 0.
    if (value == nullptr || (value->kind & MASK_KIND_RVALUE) != VALUE_ARRAY || value->pArray == nullptr) return -1;
    return value->pArray->length;
}

}  // namespace

// The table is cleared first, so a slot without an assignment below would stay null. Functions are
// assigned directly where their type matches the slot exactly, and through an adapter where it
// doesn't; the compiler checks each one.
void FillRunnerInterface(QFRunnerInterface* t)
{
    *t = QFRunnerInterface{};
    t->QFprintf = DebugPrintf;
    t->ReleaseConsoleOutput = ReleasePrintf;
    t->ShowMessage = ::ShowMessage;
    t->QFError = ErrorPrintf;
    t->QFAlloc = Alloc32;
    t->QFRealloc = Realloc32;
    t->QFFree = ::QFFree;
    t->QFStrDup = ::QFStrDup;
    t->QFGetBool = ::QFGetBool;
    t->QFGetFloat = ::QFGetFloat;
    t->QFGetReal = ::QFGetReal;
    t->QFGetInt32 = ::QFGetInt32;
    t->QFGetUint32 = ::QFGetUint32;
    t->QFGetInt64 = ::QFGetInt64;
    t->QFGetPtr = ::QFGetPtr;
    t->QFGetPtrOrInt = PtrOrInt;
    t->QFGetString = ::QFGetString;
    t->BOOL_RValue = ::BOOL_RValue;
    t->REAL_RValue = RealOf;
    t->PTR_RValue = ::PTR_RValue;
    t->INT64_RValue = ::INT64_RValue;
    t->INT32_RValue = ::INT32_RValue;
    t->HASH_RValue = ::HASH_RValue;
    t->SET_RValue = SetValue;
    t->GET_RValue = GetValue;
    t->COPY_RValue = ::COPY_RValue;
    t->KIND_RValue = KindOf;
    t->RValue_Free = FreeValue;
    t->QFCreateString = CreateString;
    t->CreateArrayOfReals = CreateArrayOfReals;
    t->Script_Find_Id = ::Script_Find_Id;
    t->Script_Perform = PerformScript;
    t->Code_Function_Find = ::Code_Function_Find;
    t->HTTP_Get = HttpGetWrap;
    t->HTTP_Post = HttpPostWrap;
    t->HTTP_Request = HttpRequestWrap;
    t->ASYNCFunc_SpriteAdd = ::ASYNCFunc_SpriteAdd;
    t->ASYNCFunc_SpriteCleanup = ::ASYNCFunc_SpriteCleanup;
    t->CreateSpriteAsync = CreateSpriteAsyncEntry;
    t->Timing_Time = ::Timing_Time;
    t->Timing_Sleep = ::Timing_Sleep;
    t->Mutex_Create = MutexCreate;
    t->Mutex_Destroy = MutexDestroy;
    t->Mutex_Lock = MutexLock;
    t->Mutex_Unlock = MutexUnlock;
    t->CreateAsynEventWithDSMap = AsyncEventWithMap;
    t->CreateAsynEventWithDSMapAndBuffer = AsyncEventWithMapAndBuffer;
    t->CreateDsMap = CreateDsMapVariadic;
    t->DsMapAddDouble = MapAddReal;
    t->DsMapAddString = MapAddText;
    t->DsMapAddInt64 = MapAddInt64;
    t->Buffer_CopyOut = BufferCopyOut;
    t->Buffer_CopyIn = BufferCopyIn;
    t->CreateBuffer = MakeBuffer;
    // This slot and the next hold addresses of variables, not functions, so a module that reads
    // through them sees the runner's current values.
    t->pLiveConnection = &g_LiveConnection;
    t->pHTTP_ID = &g_HTTP_ID;
    t->dsListCreate = dsListCreate;
    t->dsMapAddList = dsMapAddList;
    t->dsListAddMap = dsListAddMap;
    t->dsMapClear = MapClear;
    t->dsListClear = dsListClear;
    t->BundleFileExists = LoadSave::BundleFileExists;
    t->BundleFileName = BundleFileName;
    t->SaveFileExists = LoadSave::SaveFileExistsForExtension;
    t->SaveFileName = SaveFileName;
    t->Base64EncodeChecked = Base64EncodeChecked;
    t->dsListAddInt64 = dsListAddInt64;
    t->AddToLoadWhitelistDirectory = LoadDirectory;
    t->AddToLoadWhitelistFile = LoadFile;
    t->AddToSaveWhitelistDirectory = SaveDirectory;
    t->AddToSaveWhitelistFile = SaveFile;
    t->KindName = NameOfKind;
    t->AddBoolToDsMap = MapAddBool;
    t->AddRValueToDsMap = MapAddRValue;
    t->DestroyDsMap = MapDestroy;
    t->CreatePlainStruct = CreatePlainStruct;
    t->StructAddBool = StructAddBool;
    t->StructAddDouble = StructAddDouble;
    t->StructAddInt = StructAddInt;
    t->StructAddRValue = StructAddRValue;
    t->StructAddString = StructAddString;
    t->IsDirectoryInWhitelist = LoadListHasDirectory;
    t->IsFilenameInWhiteList = SaveListHasFile;
    t->AddToWhiteList = LoadListAdd;
    t->DirectoryExists = ::DirectoryExists;
    t->GetIBuffer = BufferOf;
    t->Buffer_GetPosition = BufferPosition;
    t->Buffer_GetData = BufferData;
    t->GetSavePrePend = ::GetSavePrePend;
    // StructAddInt and StructAddInt32 are separate slots served by one function.
    t->StructAddInt32 = StructAddInt;
    t->StructAddInt64 = StructAddInt64;
    t->StructFindValue = StructFindValue;
    t->StructGetMemberNames = StructGetMemberNames;
    t->GetStructArgument = GetStructArgument;
    t->extOptGetRValue = ::extOptGetRValue;
    t->extOptGetString = ::extOptGetString;
    t->extOptGetReal = ::extOptGetReal;
    t->IsRunningFromIDE = RunningFromIDE;
    t->ArrayGetLength = ArrayLength;
    t->extGetVersion = ::extGetVersion;
}

RunnerCallbacks RunnerCallbackEntries()
{
    // The order must match the fields of RunnerCallbacks. All four are void*, so the compiler
    // can't notice a swap, and the receiver must cast each back to its exact signature, including
    // the variadic one of the map creator.
    return {reinterpret_cast<void*>(AsyncEventWithMap), reinterpret_cast<void*>(CreateDsMapVariadic),
            reinterpret_cast<void*>(MapAddReal), reinterpret_cast<void*>(MapAddText)};
}
