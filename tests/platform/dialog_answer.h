// The answer of a dialog request as its asynchronous event's map gives it, taken from
// the request list before a step delivers it.
#pragma once

#include <string>

#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "support/value_support.h"

// "status|result", or for a login "status|username|password"; "" while the request is
// not complete (or gone). The request is answered: its map is made and destroyed.
inline std::string DialogAnswer(int32_t id)
{
    HTTP_REQ_CONTEXT* record = nullptr;
    {
        HTTP_AutoMutex lock;
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext)
            if (r->m_id == id && r->m_status == HTTP_STATUS_COMPLETE) record = r;
    }
    if (record == nullptr || record->m_pUserData == nullptr) return "";
    int32_t map = -1;
    record->m_pProcess(record, record->m_pUserData, &map);
    auto entry = [map](const char* key) -> std::string {
        RValue k = Text(key);
        MapStore* s = GetDsMap(map)->Find(&k);
        FREE_RValue(&k);
        if (s == nullptr) return "?";
        if (s->v.kind == VALUE_STRING) return RValueText(s->v);
        return std::to_string(int(REAL_RValue(&s->v)));
    };
    RValue user = Text("username");
    const bool login = GetDsMap(map)->Exists(&user);
    FREE_RValue(&user);
    const std::string out = entry("status") + "|" + (login ? entry("username") + "|" + entry("password") : entry("result"));
    DestroyDsMap(map, true);
    return out;
}
