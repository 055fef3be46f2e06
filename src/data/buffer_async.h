// Asynchronous buffer saves and loads, singly or in named groups: a request on the
// asynchronous request list whose file work the next pass over the list does on the
// main thread; that pass copies loaded bytes into their buffers and raises the
// save/load event (72) with "id", "status" and "error".
//
// Relies on the request list, the buffer table and the save-area file layer.
#pragma once

#include <cstdint>

struct HTTP_REQ_CONTEXT;
typedef int (*PFN_HTTP_PROCESS)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);

// One file of a request.
struct SAsyncBuffer {
    SAsyncBuffer* next = nullptr;                 // the most recently added first
    int32_t bufferIndex = -1;
    char* fileName = nullptr;                     // owned
    uint8_t* data = nullptr;                      // owned copy of the bytes to save; null for loads
    int32_t size = 0;                             // bytes; negative loads the whole file
    int32_t offset = 0;                           // where the bytes came from or go to
    int64_t userValue = 0;
    uint8_t skip = 0;                             // a load passed over
    uint8_t* loaded = nullptr;                    // the file's bytes, read by the worker
    int32_t loadedSize = 0;
};

void FreeAsyncBufferChain(SAsyncBuffer* chain);

// A request's own part, the user data of its record: what a process callback given to
// BufferSaveAsync or BufferLoadAsync reads of the request it ends.
struct ASYNC_SAVE_LOAD_REQ_CONTEXT {
    SAsyncBuffer* records = nullptr;              // owned
    char* groupName = nullptr;                    // owned
    bool save = false;
    int32_t status = 1;                           // 0 once any file failed
    int32_t error = 0;
    bool fromGroup = false;
    bool noFolder = false;                        // file names are used as they are
    void* userData = nullptr;                     // the caller's, passed through

    // The per-pass callback of the request's record: the file work, then complete.
    static void Process(HTTP_REQ_CONTEXT* record);
};
ASYNC_SAVE_LOAD_REQ_CONTEXT* AsyncSaveLoadRequestOf(HTTP_REQ_CONTEXT* record);

// What becomes of the caller's user data when a request is destroyed unanswered (the
// game ends first). A process callback that answers a request takes its user data
// (sets it to null); a request of that callback destroyed while it still holds user
// data hands the request to drop, which lets the user data go.
typedef void (*PFN_ASYNC_UNANSWERED)(ASYNC_SAVE_LOAD_REQ_CONTEXT* request);
void AsyncBufferOnUnanswered(PFN_HTTP_PROCESS process, PFN_ASYNC_UNANSWERED drop);

// Lowers a buffer's use count as a load's end does, reporting an index outside the
// table, an empty slot and a count already at 0 or less on the debug console.
void AsyncBufferReleaseUse(int32_t index);

// The request id, or -1 while a group is being built or on failure.
int32_t BufferSaveAsync(int32_t buffer, const char* fileName, int32_t offset, int32_t size,
                        PFN_HTTP_PROCESS process, int64_t userValue, void* userData, bool collect,
                        const char* groupName, bool);
int32_t BufferLoadAsync(int32_t buffer, const char* fileName, int32_t offset, int32_t size,
                        PFN_HTTP_PROCESS process, int64_t userValue, void* userData, bool collect,
                        const char* groupName, bool);
int32_t KickAsyncBuffer(bool save, SAsyncBuffer* chain, const char* groupName, bool fromGroup, bool,
                        PFN_HTTP_PROCESS process, void* userData, bool clearCollected, bool);
bool IsInBufferGroupOperation();
// The default process callback: the use counts of a load's buffers go down, the event
// map is made; the result is 72.
int AsyncSaveLoadCreateUpdateMap(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);

// The group built-ins' work; each reports its own script errors.
void BufferAsyncGroupBegin(const char* name);
int32_t BufferAsyncGroupEnd();
int32_t BufferAsyncGroupOption(const char* option, const char* text, double number);
// Forgets the group being built and its collected records, and destroys the saves
// and loads not yet answered (the game ends).
void BufferAsyncReset();
