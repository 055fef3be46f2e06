// The buffer built-ins: creating, reading and writing, copying, filling, files,
// compression, Base64 and digests of the buffers in the buffer table.
// Relies on data/buffer_manager.h and the value getters.
#pragma once

// Creates the buffer mutexes and registers the buffer built-ins.
void InitBufferFunctions();
