// The HTTP built-ins: http_get, http_post_string, http_get_file and http_request start
// a request through the file layer's HTTP functions (net/http_client.h) and return its
// id; the reply arrives as asynchronous event 62, whose map the process callbacks
// below build. Also the connect time-out's getter and setter.
//
// Relies on the request records (data/http_requests.h), ds maps, buffers and the save
// area. Registered with the file family (InitFileFunctions).
#pragma once

#include <cstdint>

struct HTTP_REQ_CONTEXT;

void InitHttpFunctions();

// Process callbacks: each builds the event map and answers 62.
int HttpRequestCallback(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
int HttpBufferRequestCallback(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
int HttpGetFileCallback(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
