// The sequence and animation-curve chunks (SEQN, ACRV) as the chunk walk hands them
// over, the sequence record a sprite may carry, the binding of event and moment
// functions once the scripts are known, and the lookups of the two registries.
//
// Every count and offset is checked against the loaded image: a damaged chunk is
// refused (GameData_Error) and leaves its registry as it was.
#pragma once

#include <cstdint>
#include <vector>

class CSequence;
class CSequenceBaseTrack;

bool Sequence_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool AnimCurve_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// Fills a constructed sequence from the sequence record at record (inside the loaded
// image at base); false, the sequence partly filled, when the record is damaged.
// Does nothing (true) when any of the three is null.
bool LoadSequence(CSequence* sequence, const uint8_t* record, uint8_t* base);
// Binds the sequences' event and moment functions once the scripts are known; true.
// (A sprite's own sequence is built as its record is read, by the sprite chunk.)
bool Sequence_Prepare();
// Every sprite lets go of its sequence, while the sequence registries still stand.
void Sequence_FreeSpriteSequences();

bool Sequence_Exists(int32_t id);
const char* Sequence_Name(int32_t id);            // null when the id names no sequence
int32_t Sequence_Find(const char* name);          // id of the lowest slot with exactly that name; -1
void Sequence_List(std::vector<int32_t>& ids);    // appends every live id, in slot order
bool AnimCurve_Exists(int32_t id);
const char* AnimCurve_Name(int32_t id);           // null when the id names no curve
int32_t AnimCurve_Find(const char* name);
void AnimCurve_List(std::vector<int32_t>& ids);
