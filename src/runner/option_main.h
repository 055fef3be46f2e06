// The options chunk ("OPTN"): the game's option flags, its window colour and its
// named constants.
//
// Relies on the command line ("-inawindow", "-wallpaper") and on the owners of the
// switches it sets (error display, conversions, arrays, audio, drawing).
#pragma once

#include <cstdint>

#include "data/load_save.h"                      // option_disablesandbox: bit 28, never in live-wallpaper mode

extern bool option_fullscreen;                    // bit 0; never with "-inawindow"
extern bool option_interpolate;                   // bit 1
extern bool option_noborder;                      // bit 3
extern bool option_showcursor;                    // bit 4
extern bool option_sizeable;                      // bit 5
extern bool option_screenkey;                     // bit 9
extern bool option_freeze;                        // bit 15
extern bool option_writeerrors;                   // bit 20
extern bool option_variableerrors;                // bit 22
extern bool g_Allow_Instance_Change;               // bit 34: instances may change object type
extern bool g_fLegacyPrimitiveDrawing;            // bit 35
extern bool g_fRawMouseInput;                     // bit 36
extern uint32_t g_OptionWindowColour;             // handed to the window layer
extern int32_t g_GameVersionMajor, g_GameVersionMinor, g_GameVersionBuild, g_GameVersionRevision;

// The named constants: names and value texts, in file order (pointers into the file).
extern int32_t g_OptionConstantCount;
extern const char** g_ppOptionConstantNames;
extern const char** g_ppOptionConstantValues;

void Option_Init();                               // defaults; no named constants
// False when the chunk is of the current form but not version 2 (the defaults stay).
// A damaged chunk is reported to the walk.
bool Option_Load(uint8_t* chunk, uint32_t length);
void Option_Quit();                               // forgets the named constants
