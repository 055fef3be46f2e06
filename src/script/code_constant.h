// Asset constants: an asset's name turned into its reference value, for the built-in
// that looks an asset up by name and the debug overlay's value entry.
// Relies on the asset name lookup and the platform's constant registration.
#pragma once

struct RValue;

// True for a valid constant name: an ASCII letter or underscore, then ASCII letters,
// digits and underscores.
bool CheckConstName(const char* text);
// The reference value of the asset with that name (asset index in the low 32 bits,
// 0x01000000 | asset type in the high 32 bits). False when no asset has the name, the
// value then being the real -1. The value is an output: what it held is not released.
bool Code_Constant_Find(const char* name, RValue* value);
bool Code_Constant_Prepare();                     // nothing to prepare: true

void INITIALIZE_Code_Constant();                  // registers the platform's constants
void FINALIZE_Code_Constant();
