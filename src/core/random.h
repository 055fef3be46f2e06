// The random generator (WELL512a) behind every random built-in and the runner's own
// random choices. Its draws must be exact: game code and saved rollback states rely
// on the sequence. One global state, used from the main thread only.
#pragma once

#include <cstdint>

struct RndState {
    uint32_t state[16];                           // the WELL512 words
    uint32_t index;                               // current word, 0 to 15
    int32_t seed;                                 // seed last given to InitRandom or InitRandomExt
};

// While 1 the seed is read-only: the seeding built-ins refuse to reseed. Rollback
// multiplayer sets it while a rollback game runs or a saved frame state is in.
extern uint8_t g_randomSeedGuard;

void InitRandom(int32_t seed);                    // words below 65,536
void InitRandomExt(int32_t seed);                 // 31-bit words
void GetRndState(RndState& out);
void SetRndState(const RndState& state);          // the index is taken modulo 16

uint32_t QFRandom();                              // next raw output
int32_t iQFRandom();                              // next output, top bit cleared
double fQFRandom(double limit);                   // from 0 up to, not including, limit
uint32_t QFRandom(int32_t n);                     // next output modulo |n|; raw when n is 0
