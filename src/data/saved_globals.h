// The saved-globals record of a saved game: the global count, the declarations table,
// then the global struct's variables. Reading refuses a record of another global count
// with "Save game format has changed" and checks every count against the data; nothing
// changes until the whole record has been read.
#pragma once

#include <cstddef>

class IBuffer;

void Variable_Global_Serialise(IBuffer* buffer);
bool Variable_Global_DeSerialise(IBuffer* buffer, bool restoreObjects);
// Reads a saved-globals record past and changes nothing; false, with the reason in
// why, when Variable_Global_DeSerialise would refuse it. Nothing is reported.
bool Variable_Global_CheckSerialised(IBuffer* buffer, char* why, size_t whySize);
