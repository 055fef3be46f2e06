// QFRunnerInterface: the table of runner services handed to a native extension's
// initialiser, QFExtensionInitialise(const QFRunnerInterface*, size_t). Modules are
// built against this slot order and these signatures, so neither may change: 100
// entries of 8 bytes, 800 bytes in all. The table lives only for the initialiser's
// call; a module that needs it later keeps a copy.
//
// This header is all a module needs: it names runner types only through pointers.
#pragma once

#include <cstddef>
#include <cstdint>

struct RValue;
class CInstance;
class Mutex;
class IBuffer;
struct HTTP_REQ_CONTEXT;

typedef int (*QFHttpProcess)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapId);
typedef void (*QFHttpCleanup)(HTTP_REQ_CONTEXT* request);

struct QFRunnerInterface {
    // 0-7: output, errors, memory
    void (*QFprintf)(const char* format, ...);
    void (*ReleaseConsoleOutput)(const char* format, ...);
    void (*ShowMessage)(const char* text);
    void (*QFError)(const char* format, ...);
    void* (*QFAlloc)(int32_t size);
    void* (*QFRealloc)(void* memory, int32_t size);
    void (*QFFree)(void* memory);
    char* (*QFStrDup)(const char* text);
    // 8-16: argument readers of the built-in convention
    bool (*QFGetBool)(RValue* args, int n);
    float (*QFGetFloat)(RValue* args, int n);
    double (*QFGetReal)(RValue* args, int n);
    int32_t (*QFGetInt32)(RValue* args, int n);
    uint32_t (*QFGetUint32)(RValue* args, int n);
    int64_t (*QFGetInt64)(RValue* args, int n);
    void* (*QFGetPtr)(RValue* args, int n);
    intptr_t (*QFGetPtrOrInt)(RValue* args, int n);
    const char* (*QFGetString)(RValue* args, int n);
    // 17-29: values
    bool (*BOOL_RValue)(const RValue* value);
    double (*REAL_RValue)(const RValue* value);
    void* (*PTR_RValue)(const RValue* value);
    int64_t (*INT64_RValue)(const RValue* value);
    int32_t (*INT32_RValue)(const RValue* value);
    int32_t (*HASH_RValue)(const RValue* value);
    void (*SET_RValue)(RValue* destination, RValue* value, void* object, int index);
    bool (*GET_RValue)(RValue* result, RValue* source, void* object, int index, bool prepare, bool grow);
    void (*COPY_RValue)(RValue* destination, const RValue* source);
    int (*KIND_RValue)(const RValue* value);
    void (*RValue_Free)(RValue* value);
    void (*QFCreateString)(RValue* value, const char* text);
    void (*CreateArrayOfReals)(RValue* result, int count, const double* reals);
    // 30-32: scripts and functions
    int (*Script_Find_Id)(const char* name);
    bool (*Script_Perform)(int script, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args);
    bool (*Code_Function_Find)(const char* name, int* id);
    // 33-38: HTTP and asynchronous sprites
    void (*HTTP_Get)(const char* url, QFHttpProcess process, QFHttpCleanup cleanup, void* userData);
    void (*HTTP_Post)(const char* url, const char* body, QFHttpProcess process, QFHttpCleanup cleanup,
                      void* userData);
    void (*HTTP_Request)(const char* url, const char* method, const char* headers, const void* body,
                         QFHttpProcess process, QFHttpCleanup cleanup, void* userData, int bodyLength);
    int (*ASYNCFunc_SpriteAdd)(HTTP_REQ_CONTEXT* request, void* userData, int* out);
    void (*ASYNCFunc_SpriteCleanup)(HTTP_REQ_CONTEXT* request);
    HTTP_REQ_CONTEXT* (*CreateSpriteAsync)(int* id, int a, int b, int c, int d);
    // 39-44: time and mutexes
    int64_t (*Timing_Time)();
    void (*Timing_Sleep)(int64_t micros, bool busyWait);
    Mutex* (*Mutex_Create)(const char* name);
    void (*Mutex_Destroy)(Mutex* mutex);
    void (*Mutex_Lock)(Mutex* mutex);
    void (*Mutex_Unlock)(Mutex* mutex);
    // 45-53: asynchronous events, ds maps, buffers
    void (*CreateAsynEventWithDSMap)(int map, int event);
    void (*CreateAsynEventWithDSMapAndBuffer)(int map, int buffer, int event);
    int (*CreateDsMap)(int count, ...);
    bool (*DsMapAddDouble)(int map, const char* key, double value);
    bool (*DsMapAddString)(int map, const char* key, const char* value);
    bool (*DsMapAddInt64)(int map, const char* key, int64_t value);
    bool (*Buffer_CopyOut)(int buffer, void** data, int* length);
    int (*Buffer_CopyIn)(int buffer, int offset, const void* data, int length, bool mayGrow, bool wrap);
    int (*CreateBuffer)(int size, int format, int alignment);
    // 54-55: data
    volatile int32_t* pLiveConnection;
    int32_t* pHTTP_ID;
    // 56-60: ds lists and clearing
    int (*dsListCreate)();
    void (*dsMapAddList)(int map, const char* key, int list);
    void (*dsListAddMap)(int list, int map);
    void (*dsMapClear)(int map);
    void (*dsListClear)(int list);
    // 61-70: file areas, base64, white lists
    bool (*BundleFileExists)(const char* name);
    bool (*BundleFileName)(char* path, int size, const char* name);
    bool (*SaveFileExists)(const char* name);
    bool (*SaveFileName)(char* path, int size, const char* name);
    bool (*Base64EncodeChecked)(const void* data, size_t length, char* text, size_t capacity);
    void (*dsListAddInt64)(int list, int64_t value);
    void (*AddToLoadWhitelistDirectory)(const char* path);
    void (*AddToLoadWhitelistFile)(const char* path);
    void (*AddToSaveWhitelistDirectory)(const char* path);
    void (*AddToSaveWhitelistFile)(const char* path);
    // 71-80: kinds, ds map values, structs
    const char* (*KindName)(const RValue* value);
    bool (*AddBoolToDsMap)(int map, const char* key, bool value);
    void (*AddRValueToDsMap)(int map, const char* key, const RValue* value);
    void (*DestroyDsMap)(int map);
    void (*CreatePlainStruct)(RValue* result);
    void (*StructAddBool)(RValue* structValue, const char* name, bool value);
    void (*StructAddDouble)(RValue* structValue, const char* name, double value);
    void (*StructAddInt)(RValue* structValue, const char* name, int32_t value);
    void (*StructAddRValue)(RValue* structValue, const char* name, RValue* value);
    void (*StructAddString)(RValue* structValue, const char* name, const char* value);
    // 81-88: white lists, folders, buffers
    bool (*IsDirectoryInWhitelist)(const char* path);
    bool (*IsFilenameInWhiteList)(const char* path);
    void (*AddToWhiteList)(const char* path, bool isDirectory);
    bool (*DirectoryExists)(const char* path);
    IBuffer* (*GetIBuffer)(int buffer);
    int32_t (*Buffer_GetPosition)(IBuffer* buffer);
    uint8_t* (*Buffer_GetData)(IBuffer* buffer);
    const char* (*GetSavePrePend)();
    // 89-99: structs, arguments, extension queries
    void (*StructAddInt32)(RValue* structValue, const char* name, int32_t value);
    void (*StructAddInt64)(RValue* structValue, const char* name, int64_t value);
    RValue* (*StructFindValue)(RValue* structValue, const char* name);
    int (*StructGetMemberNames)(RValue* structValue, const char** names, int* count);
    RValue* (*GetStructArgument)(RValue* args, int n);
    void (*extOptGetRValue)(RValue& result, const char* extension, const char* option);
    const char* (*extOptGetString)(const char* extension, const char* option);
    double (*extOptGetReal)(const char* extension, const char* option);
    bool (*IsRunningFromIDE)();
    int (*ArrayGetLength)(RValue* value);
    const char* (*extGetVersion)(const char* extension);
};
static_assert(sizeof(QFRunnerInterface) == 800, "the runner interface is 100 entries of 8 bytes");

// The module initialiser's exported (decorated) name.
constexpr const char* QF_EXTENSION_INITIALISE = "_Z21QFExtensionInitialisePK17QFRunnerInterfacem";

// Fills every slot (runner side).
void FillRunnerInterface(QFRunnerInterface* table);

// The four entry points a "RegisterCallbacks" function receives, in its order.
struct RunnerCallbacks {
    void* createAsyncEvent;                       // slot 45's function
    void* createDsMap;                            // slot 47's
    void* dsMapAddReal;                           // slot 48's
    void* dsMapAddString;                         // slot 49's
};
RunnerCallbacks RunnerCallbackEntries();
