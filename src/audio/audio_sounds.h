// The sound queries of the runner's audio layer, as the resource lookup uses them:
// by name, by index and the list of every sound id. Each forwards to the engine.
//
// Not done yet: the layer's running guard and its check policy (engine failures are
// not reported here yet); the rest of the layer's sound and voice entries.
#pragma once

#include <cstdint>
#include <vector>

bool Audio_SoundExists(int32_t id);
const char* Audio_SoundGetName(int32_t id);       // "<undefined>" when the engine gives no name
int32_t Audio_Find(const char* name);             // asset index; -1, quietly, for an unknown name
// Every sound id the engine knows (assets, buffer sounds, queues, streams), written
// from the front of the vector, which grows to hold them and is never shrunk.
void Audio_SoundList(std::vector<int32_t>& ids);
