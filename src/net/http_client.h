// The HTTP client: a GET whose transfer runs on a job-manager worker.
//
// Relies on libcurl and the job manager. Not done yet: the other methods, headers,
// progress and the request records of the HTTP built-ins come with networking.
#pragma once

#include <cstdint>

// Called on the worker with the body (a memory-manager block the callback owns; null
// when nothing arrived), its length and the HTTP status (0 when no answer came).
typedef void (*HttpGetCallback)(uint8_t* data, int32_t length, int32_t httpStatus, void* value);

// False (the callback never called) for a null URL or callback, or when no job could
// be queued.
bool HttpGetAsync(const char* url, HttpGetCallback callback, void* value);
