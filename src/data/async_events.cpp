// Asynchronous map events as completed request records.
#include "data/async_events.h"

#include "data/buffer_manager.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"

namespace {

struct MapEvent {
    int32_t map;
    int32_t buffer;                               // -1: none
    int32_t event;
    bool delivered = false;                       // the stage took the map
};

int Deliver(HTTP_REQ_CONTEXT*, void* userData, int32_t* mapId)
{
    auto* event = static_cast<MapEvent*>(userData);
    *mapId = event->map;
    event->delivered = true;
    return event->event;
}

void Cleanup(HTTP_REQ_CONTEXT* record)
{
    auto* event = static_cast<MapEvent*>(record->m_pUserData);
    if (!event->delivered && event->map >= 0) DestroyDsMap(event->map, true);
    if (event->buffer >= 0 && GetIBuffer(event->buffer) != nullptr) FreeIBuffer(event->buffer);
    delete event;
    record->m_pUserData = nullptr;
}

}  // namespace

void CreateAsynEventWithDSMapAndBuffer(int32_t map, int32_t buffer, int32_t event)
{
    HTTP_REQ_CONTEXT* record = HttpCreateRequest(nullptr, Deliver, Cleanup, new MapEvent{map, buffer, event}, true);
    HttpSetStatus(record, HTTP_STATUS_COMPLETE);
}

void CreateAsynEventWithDSMap(int32_t map, int32_t event) { CreateAsynEventWithDSMapAndBuffer(map, -1, event); }
