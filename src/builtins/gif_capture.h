// GIF capture: scripts open a GIF of a given size, add surfaces to it as frames and
// save it to a file or hand it over in a buffer. Frames take the fixed 3-3-2 palette
// or a NeuQuant palette of their own. giflib builds the file and writes it through
// WriteGif into a grow buffer of the buffer table.
//
// Relies on the surface table and pixel read-back, the buffer table and giflib.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;
struct GifFileType;

extern int g_GifCount;                            // slots in the GIF table; a null slot is free
extern int giferror;                              // giflib's last error code

#define TW_GIF_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

TW_GIF_BUILTIN(F_GifOpen);
TW_GIF_BUILTIN(F_GifAddSurface);
TW_GIF_BUILTIN(F_GifSave);
TW_GIF_BUILTIN(F_GifSaveBuffer);

#undef TW_GIF_BUILTIN

// giflib's output: appends the bytes to the GIF's buffer; the length.
int WriteGif(GifFileType* gif, const unsigned char* bytes, int length);
// The first free slot of the GIF table, growing it (to 1, then doubling) when full.
int AllocGif();
// Index of the colour in the fixed 3-3-2 palette.
constexpr int GifPaletteIndex(int red, int green, int blue) { return (red >> 5) * 32 + (green >> 5) * 4 + (blue >> 6); }
// Releases every GIF still open, with its buffer (tests; the end of the program).
void FreeAllGifs();
