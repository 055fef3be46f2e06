// Asynchronous buffer saves and loads.
#include "data/buffer_async.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "data/buffer_manager.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "data/load_save.h"
#include "script/code_error.h"

namespace {

constexpr int kSaveLoadEvent = 72;

// Runs once per request, from CleanupRequest. The caller's userData is not freed here, because its
// type is unknown at this point; the drop function registered for the process callback deals with
// it beforehand.
void Release(ASYNC_SAVE_LOAD_REQ_CONTEXT* request)
{
    FreeAsyncBufferChain(request->records);
    QFStrFree(request->groupName);
    delete request;
}

// Guarded by the request lock, as the clean-ups that read it.
std::vector<std::pair<PFN_HTTP_PROCESS, PFN_ASYNC_UNANSWERED>> g_unanswered;

// Doubles as the "group open" flag: non-null from BufferAsyncGroupBegin until the group's end or
// the reset. It is an owned copy, so each place that clears it frees it first.
char* g_pAsyncGroup = nullptr;
// Records collected for the open group. MixingWith keeps the save and load chains from being
// filled together. Ownership passes to the request in KickAsyncBuffer, which is why the heads are
// cleared there and not freed.
SAsyncBuffer* g_pAsyncSaveBuffers = nullptr;
SAsyncBuffer* g_pAsyncLoadBuffers = nullptr;
SAsyncBuffer* g_pAsyncDeleteBuffers = nullptr;   // accepted by a group's end; nothing fills it

// Group options: kept for console save systems; only "temprloc" acts here.
std::string g_SaveSubTitle, g_SaveSlotTitle, g_PS4_TitleId, g_PS4_Fingerprint, g_PS5_TitleId, g_PS5_Fingerprint;
int32_t g_PSNOutofspaceMessage = 0, g_PS_Create_Backup = 0, g_AccountId = -1, g_PadSaveIndex = -1,
        g_SaveSlotSize = -1;
bool g_ShowDialog = false, g_PS5NoSpaceDialog = false, g_PS5RetrySave = false;

// Group "slot1" with file "a.sav" gives "slot1/a.sav"; an empty group name gives plain "a.sav".
std::string RecordPath(const ASYNC_SAVE_LOAD_REQ_CONTEXT& request, const char* fileName)
{
    if (request.noFolder || request.groupName == nullptr || request.groupName[0] == '\0') return fileName;
    return std::string(request.groupName) + "/" + fileName;
}

// The save area wins over the bundle, so a saved file hides a bundled one of the same name. The
// block returned becomes the caller's to free; null means neither place has the file or the read
// gave nothing.
uint8_t* ReadEither(const char* name, int* size)
{
    if (LoadSave::SaveFileExists(name)) return LoadSave::ReadSaveFile(name, size);
    if (LoadSave::BundleFileExists(name)) return LoadSave::ReadBundleFile(name, size);
    return nullptr;
}

// The file work: writes, or reads into each record's own block.
void DoFileWork(ASYNC_SAVE_LOAD_REQ_CONTEXT* request)
{
    for (SAsyncBuffer* record = request->records; record != nullptr; record = record->next) {
        const std::string path = RecordPath(*request, record->fileName);
        if (request->save) {
            // A failure marks the whole request but does not stop the loop, so the remaining files
            // are still written or read.
            if (!LoadSave::WriteFile(path.c_str(), record->data, record->size)) request->status = 0;
            continue;
        }
        // A record passed over keeps loaded at null, so Process copies nothing for it, and the
        // request's status is not lowered.
        if (record->skip != 0) continue;
        int size = 0;
        uint8_t* bytes = ReadEither(path.c_str(), &size);
        // Second try under the bare name, for files that lie outside the group's folder:
        // "default/a.sav" missing leads to "a.sav". The comparison avoids repeating the same
        // lookup when no folder was added.
        if (bytes == nullptr && path != record->fileName) bytes = ReadEither(record->fileName, &size);
        if (bytes == nullptr) {
            request->status = 0;
            continue;
        }
        // The record owns the block from here. Process frees it after the copy, and
        // FreeAsyncBufferChain frees it if the request goes before that.
        record->loaded = bytes;
        record->loadedSize = size;
    }
}

}  // namespace

// The next pass over the request list does the file work on the main thread, puts
// the loaded bytes into their buffers and completes the request, so that the same
// pass delivers its event.
void ASYNC_SAVE_LOAD_REQ_CONTEXT::Process(HTTP_REQ_CONTEXT* record)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record->m_pUserData);
    // A completed record must not do its file work twice, and a record already cleaned up has null
    // user data.
    if (record->m_status == HTTP_STATUS_COMPLETE || request == nullptr) return;
    DoFileWork(request);
    for (SAsyncBuffer* r = request->records; r != nullptr; r = r->next) {
        if (r->loaded == nullptr) continue;
        // The buffer is looked up by index again because the record keeps no pointer. A negative
        // size takes all that was read: size -1 with 300 bytes loaded copies 300 bytes to
        // r->offset, and the buffer may grow to hold them.
        if (IBuffer* buffer = GetIBuffer(r->bufferIndex))
            CopyMemoryToBuffer(buffer, r->loaded, r->loadedSize, 0, r->size < 0 ? r->loadedSize : r->size, r->offset,
                               true, false, false);
        MemoryManager::Free(r->loaded);
        // Cleared because FreeAsyncBufferChain also frees loaded when the request is released; a
        // stale pointer would be freed twice.
        r->loaded = nullptr;
    }
    // Complete means finished, not successful: failures travel in request->status, which the event
    // map reports.
    record->m_status = HTTP_STATUS_COMPLETE;
}

namespace {

void CleanupRequest(HTTP_REQ_CONTEXT* record)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record->m_pUserData);
    if (request == nullptr) return;
    // Detached before anything is freed, so a second clean-up of the same record returns at the
    // check above and does not release the request again.
    record->m_pUserData = nullptr;
    // Unanswered, the caller's user data would be lost with the request.
    if (request->userData != nullptr)
        for (const auto& [process, drop] : g_unanswered)
            if (process == record->m_pProcess) drop(request);
    // A load that ends with the game unanswered still gives back its buffers.
    Release(request);
}

}  // namespace

void AsyncBufferOnUnanswered(PFN_HTTP_PROCESS process, PFN_ASYNC_UNANSWERED drop)
{
    HTTP_AutoMutex lock;
    // One entry per process callback: registering again replaces the drop function. CleanupRequest
    // depends on this, since it calls drop for every matching entry and a duplicate would let the
    // same user data go twice.
    for (auto& entry : g_unanswered)
        if (entry.first == process) {
            entry.second = drop;
            return;
        }
    g_unanswered.emplace_back(process, drop);
}

void AsyncBufferReleaseUse(int32_t index)
{
    // The table bounds are checked before the lookup so that a bad index and an empty slot get
    // separate console lines.
    if (index < 0 || index >= g_BufferCount) {
        dbg_csol->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", index);
        return;
    }
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) {
        dbg_csol->Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", index);
        return;
    }
    buffer->ReleaseUse();
}

ASYNC_SAVE_LOAD_REQ_CONTEXT* AsyncSaveLoadRequestOf(HTTP_REQ_CONTEXT* record)
{
    return record != nullptr ? static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record->m_pUserData) : nullptr;
}

namespace {

void Prepend(SAsyncBuffer** chain, SAsyncBuffer* record)
{
    record->next = *chain;
    *chain = record;
}

SAsyncBuffer* NewRecord(int32_t index, const char* fileName, int32_t offset, int32_t size, int64_t userValue)
{
    auto* record = new SAsyncBuffer();
    record->bufferIndex = index;
    // The name is copied because the request outlives the call. Null becomes an empty text, so
    // RecordPath can build a std::string from it without a check.
    record->fileName = QFStrDup(fileName != nullptr ? fileName : "");
    record->size = size;
    record->offset = offset;
    record->userValue = userValue;
    return record;
}

// Takes the chain of the opposite kind: a save passes the load chain, a load the save chain. True
// means the error was reported and the caller must add nothing.
bool MixingWith(const SAsyncBuffer* other)
{
    if (other == nullptr && g_pAsyncDeleteBuffers == nullptr) return false;
    QFError("mixing async save and loads in the same group");
    return true;
}

}  // namespace

void FreeAsyncBufferChain(SAsyncBuffer* chain)
{
    while (chain != nullptr) {
        // The next link is read before the record holding it is deleted. Only the records' own
        // memory goes here; the use counts that BufferLoadAsync raised are not touched.
        SAsyncBuffer* next = chain->next;
        QFStrFree(chain->fileName);
        MemoryManager::Free(chain->data);
        MemoryManager::Free(chain->loaded);
        delete chain;
        chain = next;
    }
}

bool IsInBufferGroupOperation() { return g_pAsyncGroup != nullptr; }

int32_t BufferSaveAsync(int32_t index, const char* fileName, int32_t offset, int32_t size, PFN_HTTP_PROCESS process,
                        int64_t userValue, void* userData, bool collect, const char* groupName, bool)
{
    if (collect && MixingWith(g_pAsyncLoadBuffers)) return -1;
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) {
        QFError("Illegal Buffer Index %d", index);
        return -1;
    }
    const int32_t used = buffer->m_UsedSize;
    offset = offset < 0 ? 0 : (offset > used ? used : offset);
    // With 100 bytes used, offset 30 and size -1 or 90 both give 70, while size 50 stays 50.
    // Offset 120 was pulled back to 100 above, which leaves size 0. The subtraction cannot go
    // negative because offset is already within the used range.
    if (size < 0 || size > used - offset) size = used - offset;
    SAsyncBuffer* record = NewRecord(index, fileName, offset, size, userValue);
    // The bytes are copied now, though the file is written on a later pass: the script may change
    // or delete the buffer meanwhile, and the save needs no use count for that reason. An empty
    // range still allocates one byte.
    record->data = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(size > 0 ? size : 1), __FILE__, __LINE__, false));
    if (size > 0) std::memcpy(record->data, buffer->m_pData + offset, size_t(size));
    // Without collect the record goes out as its own request even while a group is open, and
    // clearCollected stays false so that the group's records are left alone.
    if (!collect) return KickAsyncBuffer(true, record, groupName, false, false, process, userData, false, false);
    Prepend(&g_pAsyncSaveBuffers, record);
    // Inside a group the record only waits for BufferAsyncGroupEnd, so -1 here is no failure. The
    // process callback, userData and groupName of this call are not kept; the group's end supplies
    // its own.
    if (IsInBufferGroupOperation()) return -1;
    return KickAsyncBuffer(true, g_pAsyncSaveBuffers, groupName, false, false, process, userData, true, false);
}

int32_t BufferLoadAsync(int32_t index, const char* fileName, int32_t offset, int32_t size, PFN_HTTP_PROCESS process,
                        int64_t userValue, void* userData, bool collect, const char* groupName, bool)
{
    if (collect && MixingWith(g_pAsyncSaveBuffers)) return -1;
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) {
        QFError("Illegal Buffer Index %d", index);
        return -1;
    }
    // Keeps the buffer from being deleted before its bytes arrive. The default process callback
    // lowers it again, as does a refused group's end; any other process callback has to call
    // AsyncBufferReleaseUse itself.
    ++buffer->m_UseCount;
    // Offset and size are stored as given, since the file's length is not known until Process
    // reads it.
    SAsyncBuffer* record = NewRecord(index, fileName, offset, size, userValue);
    if (!collect) return KickAsyncBuffer(false, record, groupName, false, false, process, userData, false, false);
    Prepend(&g_pAsyncLoadBuffers, record);
    if (IsInBufferGroupOperation()) return -1;
    return KickAsyncBuffer(false, g_pAsyncLoadBuffers, groupName, false, false, process, userData, true, false);
}

int32_t KickAsyncBuffer(bool save, SAsyncBuffer* chain, const char* groupName, bool fromGroup, bool,
                        PFN_HTTP_PROCESS process, void* userData, bool clearCollected, bool)
{
    // Cleared before the bundle check can refuse, so that on a refusal the caller's chain pointer
    // is the sole one left and the caller can free the records without leaving the globals
    // dangling.
    if (clearCollected) g_pAsyncSaveBuffers = g_pAsyncLoadBuffers = g_pAsyncDeleteBuffers = nullptr;
    if (groupName == nullptr) groupName = "default";
    // A single load cannot mix sources, so only chains of two or more are checked. The check uses
    // the bare file names, without the group's folder.
    if (!save && chain != nullptr && chain->next != nullptr) {
        int files = 0, inBundle = 0;
        for (const SAsyncBuffer* r = chain; r != nullptr; r = r->next) {
            dbg_csol->Output("LOAD: checking file %s\n", r->fileName);
            ++files;
            if (LoadSave::BundleFileExists(r->fileName)) ++inBundle;
        }
        dbg_csol->Output("LOAD: numFiles %d, numBundleFiles %d\n", files, inBundle);
        // All or none may be in the bundle: of three files, a count of 0 or 3 passes, and 1 or 2
        // is refused.
        if (inBundle != 0 && inBundle != files) {
            QFError("Do not mix buffer loads from bundle and savedata in one group.");
            return -1;
        }
    }
    auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT();
    request->records = chain;
    // A copy is needed because BufferAsyncGroupEnd passes g_pAsyncGroup and frees it right after
    // this call.
    request->groupName = QFStrDup(groupName);
    request->save = save;
    request->fromGroup = fromGroup;
    request->noFolder = groupName[0] == '\0';
    request->userData = userData;
    HTTP_REQ_CONTEXT* record;
    {
        // The lock stays held until m_pStep is set, so no other holder of it sees a record that
        // lacks its file work. BufferAsyncReset also recognises these requests by that pointer.
        HTTP_AutoMutex lock;
        record = HttpCreateRequest(nullptr, process != nullptr ? process : AsyncSaveLoadCreateUpdateMap, CleanupRequest,
                                   request);
        record->m_pStep = ASYNC_SAVE_LOAD_REQ_CONTEXT::Process;
    }
    return record->m_id;
}

int AsyncSaveLoadCreateUpdateMap(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record->m_pUserData);
    // Only loads raised the counts, so a save must not lower them. Process has already copied the
    // bytes by now, so the buffers may be deleted from here on.
    if (!request->save)
        for (const SAsyncBuffer* r = request->records; r != nullptr; r = r->next) AsyncBufferReleaseUse(r->bufferIndex);
    // One status covers the whole request: if one of two loads finds no file, status is 0 although
    // the other buffer was filled.
    const DsMapEntry entries[] = {
        {"id", double(record->m_id), nullptr},
        {"status", double(request->status), nullptr},
        {"error", double(request->error), nullptr},
    };
    *mapId = CreateDsMap(3, entries);
    return kSaveLoadEvent;
}

void BufferAsyncGroupBegin(const char* name)
{
    if (IsInBufferGroupOperation()) {
        QFError("only one buffer group at a time");
        return;
    }
    // The name becomes a folder in RecordPath, hence no slashes of either kind. An empty name
    // passes this test and makes KickAsyncBuffer set noFolder.
    if (name == nullptr || std::strpbrk(name, " \t\r\n\\/") != nullptr) {
        QFError("Group name should not contain whitespace or slash characters.");
        return;
    }
    g_pAsyncGroup = QFStrDup(name);
}

int32_t BufferAsyncGroupEnd()
{
    if (!IsInBufferGroupOperation()) {
        QFError("no matching buffer_group_begin");
        return -1;
    }
    bool save = false;
    // At most one of the two chains holds records, so the order of these tests only decides which
    // one is found, and save follows from it.
    SAsyncBuffer* chain = g_pAsyncLoadBuffers;
    if (chain == nullptr && g_pAsyncSaveBuffers != nullptr) {
        chain = g_pAsyncSaveBuffers;
        save = true;
    }
    if (chain == nullptr) chain = g_pAsyncDeleteBuffers;
    if (chain == nullptr) {
        QFError("no content in group to save");
        return -1;
    }
    // The group ends however the kick leaves: the mixing refusal's report is thrown
    // when a script catches it, and the end must not be skipped then.
    struct EndOfGroup {
        SAsyncBuffer* chain;
        bool save;
        // Starts false so that an error thrown out of KickAsyncBuffer counts as a refusal and the
        // destructor gives everything back.
        bool taken = false;                       // the request owns the chain
        ~EndOfGroup()
        {
            if (!taken) {
                // A refused group holds its records and their buffers' use counts for
                // nothing: give both back, so the buffers can be deleted.
                if (!save)
                    for (const SAsyncBuffer* r = chain; r != nullptr; r = r->next)
                        if (IBuffer* buffer = GetIBuffer(r->bufferIndex)) --buffer->m_UseCount;
                FreeAsyncBufferChain(chain);
            }
            // The account index lasts for one group only; the other options stay set until
            // changed.
            g_AccountId = -1;
            QFStrFree(g_pAsyncGroup);
            g_pAsyncGroup = nullptr;
        }
    } end{chain, save};
    const int32_t id = KickAsyncBuffer(save, chain, g_pAsyncGroup, true, false, nullptr, nullptr, true, false);
    // KickAsyncBuffer returns -1 only before it creates the request, so a negative id means the
    // chain still belongs here. After a success the request frees it, and the destructor must not.
    end.taken = id >= 0;
    return id;
}

// Each option reads either text or number and ignores the other. Flags are on above 0.5, and
// integer options drop the fraction, so 2.9 becomes 2. The result is 1 for the four id and
// fingerprint texts, "subtitle", "slottitle" and "showdialog", and 0 for the rest, known or not.
int32_t BufferAsyncGroupOption(const char* option, const char* text, double number)
{
    const std::string name = option != nullptr ? option : "";
    const std::string value = text != nullptr ? text : "";
    std::string* texts[] = {&g_PS4_TitleId, &g_PS4_Fingerprint, &g_PS5_TitleId, &g_PS5_Fingerprint};
    const char* textNames[] = {"ps4_titleid", "ps4_fingerprint", "ps5_titleid", "ps5_fingerprint"};
    for (int i = 0; i < 4; ++i)
        if (name == textNames[i]) {
            *texts[i] = value;
            return 1;
        }
    if (name == "subtitle") g_SaveSubTitle = value;
    else if (name == "slottitle") g_SaveSlotTitle = value;
    else if (name == "showdialog") g_ShowDialog = number > 0.5;
    else if (name == "temprloc") {
        // An empty path is not added to the save whitelist; the result is 0 either way.
        if (!value.empty()) AddToWhiteList(&g_pSaveWhitelist, value.c_str(), true);
        return 0;
    } else if (name == "savepadindex") g_PadSaveIndex = int32_t(number);
    else if (name == "saveslotsize") g_SaveSlotSize = int32_t(number);
    else if (name == "vita_outofspace_msg") g_PSNOutofspaceMessage = int32_t(number);
    else if (name == "accountindex") g_AccountId = int32_t(number);
    else if (name == "ps_create_backup") g_PS_Create_Backup = int32_t(number);
    else if (name == "ps5_nospace_dialog") g_PS5NoSpaceDialog = number > 0.5;
    else if (name == "ps5_retrysavewhennospace") g_PS5RetrySave = number > 0.5;
    else {
        dbg_csol->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", name.c_str());
        return 0;
    }
    return name == "subtitle" || name == "slottitle" || name == "showdialog" ? 1 : 0;
}

void BufferAsyncReset()
{
    // These chains hold only records not yet handed to a request, so nothing freed here is freed
    // again by the loop below.
    FreeAsyncBufferChain(g_pAsyncSaveBuffers);
    FreeAsyncBufferChain(g_pAsyncLoadBuffers);
    FreeAsyncBufferChain(g_pAsyncDeleteBuffers);
    g_pAsyncSaveBuffers = g_pAsyncLoadBuffers = g_pAsyncDeleteBuffers = nullptr;
    QFStrFree(g_pAsyncGroup);
    g_pAsyncGroup = nullptr;
    // Left on the list, they would be answered in a later game naming buffers that are
    // gone, or lost with their copies and the callers' data when the list is dropped.
    HTTP_AutoMutex lock;
    // Walks by the address of the link, so the head and inner records are unlinked alike. After a
    // removal link stays where it is, as it already points at the following record.
    for (HTTP_REQ_CONTEXT** link = &g_pHttpHead; *link != nullptr;) {
        HTTP_REQ_CONTEXT* record = *link;
        // Other kinds of request share this list and are stepped over; the step callback tells
        // them apart.
        if (record->m_pStep != ASYNC_SAVE_LOAD_REQ_CONTEXT::Process) {
            link = &record->m_pNext;
            continue;
        }
        *link = record->m_pNext;
        // Destroyed only after it is unlinked, so the list never leads to a freed record. The lock
        // is still held, as CleanupRequest needs for reading g_unanswered.
        HttpDestroyRequest(record);
    }
}
