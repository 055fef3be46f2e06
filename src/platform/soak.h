// The soak driver: long play with input nobody planned, to find leaks, stale handles
// and slow growth. Off unless TW_SOAK_SECONDS is set in the environment; then the
// runner plays itself for that many seconds of its clock and closes as its window's
// close button closes it.
//
// Input goes through the runner's real paths: key and mouse events pushed onto SDL's
// queue (read by the shell's event loop like a player's), and a virtual SDL gamepad
// whose buttons and axes the gamepad back end polls like a plugged-in pad. Presses come
// in bursts from a seeded generator, weighted by the room the game is in (steering with
// the throttle held in a race, moving and choosing in menus, now and then pause, back or
// a random key).
//
// Every TW_SOAK_INTERVAL seconds (60 by default) one CSV row of the runtime's own
// figures goes to TW_SOAK_CSV: resident memory, the memory manager's tracked bytes, the
// collector's objects and the size of its slot table, instances, textures, surfaces, sounds, voices, buffers, data
// structures, and the steps' mean and worst time. The file's last line says how the
// run ended: "# completed", or "# error: <text>" when an error reached the error window.
// TW_SOAK_SEED seeds the input (1 by default). TW_SOAK_RACES_FROM holds back every
// choice that could start a race (in the stage, chase and LAN menus) until that many
// seconds into the run, so that the first race, its results and the way back to the
// title come late in a long run. In sanitizer builds, TW_SOAK_HEAP_PROFILE
// also prints the live heap by allocation stack to standard error beside every row.
//
// A quit chosen in a menu is ignored, so the run stays one process (the game never
// restarts itself, and a restart would replay its one-time start-up); an opened URL is
// only counted, so no browser starts.
#pragma once

#include <cstdint>

bool Soak_Begin();                                // at launch: true when the driver is on
void Soak_Step(int64_t stepMicros);               // after each running step, with its time
void Soak_End();                                  // as the game ends: the last row and the outcome
