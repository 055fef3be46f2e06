// What the texture loader's tests read of the image-loading events (60) queued as
// asynchronous request records.
#pragma once

#include <string>
#include <vector>

#include "core/rvalue.h"
#include "data/async_events.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"

namespace {

// The number, or the text, of an entry of an event's map.
inline double MapNumber(CDS_Map* map, const char* key)
{
    RValue k;
    SetUndefined(&k);
    QFSetString(&k, key);
    const MapStore* s = map->Find(&k);
    FREE_RValue(&k);
    return s != nullptr ? s->v.asReal() : -999.0;
}
inline std::string MapText(CDS_Map* map, const char* key)
{
    RValue k;
    SetUndefined(&k);
    QFSetString(&k, key);
    const MapStore* s = map->Find(&k);
    FREE_RValue(&k);
    return s != nullptr && s->v.kind == VALUE_STRING ? s->v.pRefString->get() : "";
}

// The maps of the queued image-loading events, oldest first.
inline std::vector<CDS_Map*> ImageEvents()
{
    std::vector<CDS_Map*> maps;
    HTTP_AutoMutex hold;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext) {
        const auto* payload = static_cast<SAsyncEventPayload*>(r->m_pUserData);
        if (payload != nullptr && payload->m_event == 60) maps.push_back(GetDsMap(payload->m_map));
    }
    return maps;
}

}  // namespace
