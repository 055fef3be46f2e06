// Reading the screen back: screen_save and screen_save_part write PNG files of the
// window's pixels, draw_getpixel and draw_getpixel_ext read one pixel of the current
// target. Also the helpers that turn read-back pixels and lists of numbers into
// script values, which the surface and other built-ins share.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class CInstance;

void InitScreenCaptureFunctions();

// Sets the result to real 0, then converts the pixel by the target's texture format:
// 1 when converted, -1 for a format without a conversion (the result stays 0), 0 for
// a null pixel.
int ConvertSurfColToRValue(RValue* result, const unsigned char* pixel, int format);
// Makes the result a new array of count reals (the values that follow). The result
// must hold nothing that needs releasing.
void CreateArray(RValue* result, int count, ...);
// Makes the result a new array of count elements from count (real, text) pairs: a
// string copy of the text when it is not null, else the real.
void CreateArrayValOrString(RValue* result, int count, ...);
struct RefDynamicArrayOfRValue;
// Appends a copy of the value; the capacity grows to exactly the new length when full.
void AddRValueToArray(RefDynamicArrayOfRValue* array, const RValue* value);
// The same for an array value; nothing unless both exist and the first holds an array.
void AddRValueToArray(RValue* arrayValue, const RValue* value);
// The array's length; -1 for a value that is not an array.
int ArrayGetLength(const RValue* value);
void SetImageALPHA(unsigned char* pixels, int width, int height);   // alpha byte of every pixel to 255
void ImageBGRAtoRGBA(unsigned char* pixels, int width, int height);
// Cuts a pixel value to its colour: arrays to their first three entries, numbers to
// their low 24 bits.
void DropPixelAlpha(RValue* value);
// One pixel of the current target at (x, y) into result (0 and false when none could be read).
bool GR_D3D_GetPixel(int x, int y, RValue* result);

void F_ScreenSave(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ScreenSavePart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawGetPixel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawGetPixelExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
