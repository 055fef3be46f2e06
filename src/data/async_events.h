// Asynchronous events whose map is already built: a complete request record that the
// game step's asynchronous stage turns into the event at its next pass, with
// async_load set to the map, which the stage then destroys.
//
// Relies on the request list (data/http_requests.h) and the buffer table.
#pragma once

#include <cstdint>

struct HTTP_REQ_CONTEXT;

// The system event: gamepads found and lost, input recordings ended, the audio engine's status.
constexpr int32_t EVENT_ASYNC_SYSTEM = 75;

// What an event record carries (its user data).
struct SAsyncEventPayload {
    int32_t m_map;                                // ds map id handed to async_load
    int32_t m_event;                              // asynchronous event number (60..80)
    int32_t m_buffer;                             // freed once the event has run; -1 none
    bool m_delivered;                             // the stage took the map (and destroys it)
    uint64_t m_bufferSerial;                      // IBuffer::m_Serial of m_buffer when queued
};

// Queues event 'event' with async_load = map; the record, already complete, is appended
// at the tail of the request list. The map belongs to the event from now on: destroyed
// after delivery, or with the record when the game ends first. Safe from any thread.
HTTP_REQ_CONTEXT* CreateAsynEventWithDSMap(int32_t map, int32_t event);
// The same, freeing the buffer after the event has run.
HTTP_REQ_CONTEXT* CreateAsynEventWithDSMapAndBuffer(int32_t map, int32_t buffer, int32_t event);

// The record's callbacks: the map and event number, and the payload's release.
int PB_DSMap(HTTP_REQ_CONTEXT* record, void* payload, int32_t* mapId);
void PB_DSMapCleanup(HTTP_REQ_CONTEXT* record);
