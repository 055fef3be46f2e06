// Event records for maps the caller built.
#include "data/async_events.h"

#include "data/buffer_manager.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"

HTTP_REQ_CONTEXT* CreateAsynEventWithDSMapAndBuffer(int32_t map, int32_t buffer, int32_t event)
{
    const IBuffer* held = buffer != -1 ? GetIBuffer(buffer) : nullptr;
    auto* payload = new SAsyncEventPayload{map, event, buffer, false, held != nullptr ? held->m_Serial : 0};
    // Held across both calls, so a stage on another thread never sees the record half made.
    HTTP_AutoMutex lock;
    HTTP_REQ_CONTEXT* record = HttpCreateRequest(nullptr, PB_DSMap, PB_DSMapCleanup, payload, true);
    HttpSetStatus(record, HTTP_STATUS_COMPLETE);
    return record;
}

HTTP_REQ_CONTEXT* CreateAsynEventWithDSMap(int32_t map, int32_t event)
{
    return CreateAsynEventWithDSMapAndBuffer(map, -1, event);
}

int PB_DSMap(HTTP_REQ_CONTEXT*, void* payload, int32_t* mapId)
{
    auto* p = static_cast<SAsyncEventPayload*>(payload);
    *mapId = p->m_map;
    p->m_delivered = true;
    return p->m_event;
}

void PB_DSMapCleanup(HTTP_REQ_CONTEXT* record)
{
    auto* payload = static_cast<SAsyncEventPayload*>(record->m_pUserData);
    if (payload == nullptr) return;
    // A record freed before its event ran (the list freed at the end) still owns its map.
    if (!payload->m_delivered && payload->m_map >= 0) DestroyDsMap(payload->m_map, true);
    // The script may have deleted the buffer during the event, and a new buffer may have
    // taken its slot: only the buffer queued with the event is freed.
    const IBuffer* held = payload->m_buffer != -1 ? GetIBuffer(payload->m_buffer) : nullptr;
    if (held != nullptr && held->m_Serial == payload->m_bufferSerial) FreeIBuffer(payload->m_buffer);
    delete payload;
    record->m_pUserData = nullptr;
}
