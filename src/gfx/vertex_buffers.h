// Script vertex buffers: the buffers scripts fill and submit, frozen ones with a GPU
// buffer of their own.
// Not done yet: the buffers themselves and their built-ins; until they come there is
// no frozen buffer to invalidate.
#pragma once

// Deletes the GPU buffer of every frozen buffer (after the device was lost); each gets
// a new one at its next submit.
void InvalidateFrozenVBs();
