// Asynchronous "other" events carrying a ds_map as async_load: queued now, delivered to
// the instances' asynchronous event of that number in a following step's asynchronous
// stage, in the order they were queued.
//
// Relies on the request records (data/http_requests.h), which the stage walks.
#pragma once

#include <cstdint>

// The map belongs to the event from now on (destroyed after delivery or when the game
// ends first).
void CreateAsynEventWithDSMap(int32_t map, int32_t event);
// As above; the buffer is freed too once the event has been delivered.
void CreateAsynEventWithDSMapAndBuffer(int32_t map, int32_t buffer, int32_t event);
