// Screen capture and pixel reads. The window is read back top row first in the
// current target's format; only 8-bit RGBA targets can be written as PNG files.
#include "builtins/screen_capture.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/memory_manager.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "draw/surfaces.h"
#include "draw/window_views.h"
#include "gfx/graphics_frame.h"
#include "gfx/image_writing.h"
#include "gfx/pixel_readback.h"
#include "runner/room_main.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/registration_rows.h"

namespace {

// Two paths run through this code. Saving clips or looks up a window rectangle, grabs its pixels,
// makes them opaque and writes a PNG. Reading a pixel maps a world position to the window, grabs a
// 1 by 1 rectangle, converts it by texture format into a number or an array, and then cuts off
// alpha if the caller asked for that. On both paths the grabbed buffer belongs to the code that
// asked for it and must go back through MemoryManager::Free on each way out. The array helpers
// also serve callers elsewhere.
constexpr int kCaptureFormatRGBA8 = 6;

uint16_t Word16(const unsigned char* p)
{
    // Copying the bytes avoids a cast to uint16_t*, which would need p to be aligned.
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

float Float32(const unsigned char* p, int i)
{
    float v;
    // i counts floats, not bytes: i = 2 reads bytes 8 to 11.
    std::memcpy(&v, p + i * 4, 4);
    return v;
}

float Half(const unsigned char* p, int i) { return half_to_float(Word16(p + i * 2)); }

// Reads the rectangle of the window and writes it as an opaque PNG; the message
// (with the format's name) when the target cannot be saved.
void SaveWindowRect(const char* fileName, int x, int y, int w, int h, const char* unsupported)
{
    eTextureFormat format = eTextureFormat(kCaptureFormatRGBA8);
    // Size and format are passed by address, so the code below has to use them as they stand after
    // the call, not as they were requested.
    unsigned char* pixels = Graphics::GrabScreenRect(0, 0, x, y, &w, &h, &format);
    if (pixels == nullptr) return;
    if (int(format) == kCaptureFormatRGBA8) {
        SetImageALPHA(pixels, w, h);
        WritePNG32(fileName, pixels, w, h, -1);
    } else {
        // Released before the error is raised, so the buffer is not lost if QFError does not
        // return here.
        MemoryManager::Free(pixels);
        // unsupported is used as the format string, so it must hold exactly one %s, for the
        // format's name.
        QFError(unsupported, GetSurfaceFormatName(int(format)));
        return;
    }
    MemoryManager::Free(pixels);
}

void GetPixel(RValue& result, RValue* args, bool withAlpha)
{
    const float x = QFGetFloat(args, 0), y = QFGetFloat(args, 1);
    int wx = 0, wy = 0;
    GR_Window_View_Convert_World(Current_View, x, y, &wx, &wy);
    // The old value is released first because the conversion may build an array over result
    // without releasing what it held.
    FREE_RValue(&result);
    if (!GR_D3D_GetPixel(wx, wy, &result)) SetReal(&result, 0.0);
    if (!withAlpha) DropPixelAlpha(&result);
}

// The number in each row equals the PaddedArgs size its function uses; change the two together.
const BuiltinRow kScreenCaptureRows[] = {
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
    {"draw_getpixel", F_DrawGetPixel, 2},
    {"draw_getpixel_ext", F_DrawGetPixelExt, 2},
};

}  // namespace

void InitScreenCaptureFunctions() { RegisterRows(kScreenCaptureRows); }

int ConvertSurfColToRValue(RValue* result, const unsigned char* pixel, int format)
{
    // Set first so that a null pixel, formats 7 and 8 and an unknown format all leave a plain 0
    // behind.
    SetReal(result, 0.0);
    if (pixel == nullptr) return 0;
    switch (format) {
    case 6: {
        uint32_t word;
        std::memcpy(&word, pixel, 4);
        SetReal(result, double(word));
        return 1;
    }
    case 7:
    // Reported as converted although the value stays 0.
    case 8: return 1;
    // One channel is read, and the array is filled up to four entries with zeros so that it has
    // the same shape as formats 14 and 15.
    case 9: CreateArray(result, 4, double(Half(pixel, 0)), 0.0, 0.0, 0.0); return 1;
    case 10: CreateArray(result, 4, double(Float32(pixel, 0)), 0.0, 0.0, 0.0); return 1;
    case 11: {
        const uint32_t p = Word16(pixel);
        // Multiplying by 17 stretches 4 bits over a whole byte: 0 stays 0, 8 becomes 136 and 15
        // becomes 255.
        const auto nibble = [p](int shift) { return ((p >> shift) & 0xFu) * 17u; };
        // The nibbles are reordered while being widened. For p = 0xF840 the parts are 0x88, 0x44
        // shifted by 8, 0 shifted by 16 and 0xFF shifted by 24, giving 0xFF004488.
        SetReal(result, double(nibble(8) | nibble(4) << 8 | nibble(0) << 16 | nibble(12) << 24));
        return 1;
    }
    case 12: SetReal(result, double(pixel[0])); return 1;
    case 13: SetReal(result, double(Word16(pixel))); return 1;
    case 14:
        CreateArray(result, 4, double(Half(pixel, 0)), double(Half(pixel, 1)), double(Half(pixel, 2)),
                    double(Half(pixel, 3)));
        return 1;
    case 15:
        CreateArray(result, 4, double(Float32(pixel, 0)), double(Float32(pixel, 1)), double(Float32(pixel, 2)),
                    double(Float32(pixel, 3)));
        return 1;
    default: return -1;
    }
}

bool GR_D3D_GetPixel(int x, int y, RValue* result)
{
    int w = 1, h = 1;
    eTextureFormat format = eTextureFormat_RGBA8;
    unsigned char* pixel = Graphics::GrabScreenRect(region_width, region_height, x, y, &w, &h, &format);
    if (pixel == nullptr) {
        SetReal(result, 0.0);
        return false;
    }
    // The return code is not used: a format without a conversion gives 0 and this function still
    // returns true, since a pixel was read.
    ConvertSurfColToRValue(result, pixel, int(format));
    if (result->kind == VALUE_REAL) SetReal(result, double(uint32_t(result->val)));
    MemoryManager::Free(pixel);
    return true;
}

void CreateArray(RValue* result, int count, ...)
{
    // Overwrites the old value without releasing it, so callers have to free it beforehand.
    SetUndefined(result);
    MakeArrayValue(result, nullptr);
    va_list values;
    va_start(values, count);
    // Filled from the end so that the array is sized once.
    double reals[16];
    // At most 16 values are taken; further ones are dropped.
    const int n = std::min(count, 16);
    // A va_list can only be walked forwards, so the values are gathered here before the backward
    // fill. Each must be passed as a double (0.0, not 0), because va_arg does not convert.
    for (int i = 0; i < n; ++i) reals[i] = va_arg(values, double);
    va_end(values);
    for (int i = n - 1; i >= 0; --i) {
        RValue item;
        SetReal(&item, reals[i]);
        SET_RValue_Array(result, &item, nullptr, i);
    }
}

void CreateArrayValOrString(RValue* result, int count, ...)
{
    SetUndefined(result);
    MakeArrayValue(result, nullptr);
    va_list values;
    va_start(values, count);
    for (int i = 0; i < count; ++i) {
        const double real = va_arg(values, double);
        // Both halves of the pair are read even when one goes unused, or the next pair would start
        // in the wrong place. A missing text has to be passed as a null const char*, not as a bare
        // 0.
        const char* text = va_arg(values, const char*);
        RValue item;
        if (text != nullptr) QFSetString(&item, text);
        else SetReal(&item, real);
        AddRValueToArray(result, &item);
        // The array took its own copy, so this string is released here on each round.
        FREE_RValue(&item);
    }
    va_end(values);
}

void AddRValueToArray(RefDynamicArrayOfRValue* array, const RValue* value)
{
    if (array == nullptr || value == nullptr) return;
    const int length = array->length + 1;
    if (length > array->m_capacity) SetArrayCapacity(array, length);
    array->length = length;
    RValue& slot = array->m_Array[length - 1];
    // A slot beyond the old length may still hold a value, so it is released and reset before the
    // copy goes in.
    FREE_RValue(&slot);
    SetUndefined(&slot);
    // The collector sees the array's holder as the owner of what is stored.
    const ContextOwner owner(array->m_pOwner);
    COPY_RValue(&slot, value);
}

void AddRValueToArray(RValue* arrayValue, const RValue* value)
{
    if (arrayValue == nullptr || value == nullptr || arrayValue->Kind() != VALUE_ARRAY) return;
    // An array value whose pArray is null is caught by the null check in the other overload.
    AddRValueToArray(arrayValue->pArray, value);
}

int ArrayGetLength(const RValue* value)
{
    if (value == nullptr || value->Kind() != VALUE_ARRAY || value->pArray == nullptr) return -1;
    return value->pArray->length;
}

void SetImageALPHA(unsigned char* pixels, int width, int height)
{
    // Negative sizes count as 0, and multiplying as size_t keeps large images from overflowing
    // int: 50000 by 50000 is 2500000000 pixels.
    const size_t count = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    for (size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 255;
}

void ImageBGRAtoRGBA(unsigned char* pixels, int width, int height)
{
    const size_t count = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    // Swaps bytes 0 and 2 of each 4-byte pixel, so a second call restores the first order.
    for (size_t i = 0; i < count; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}

void DropPixelAlpha(RValue* value)
{
    if (value->Kind() == VALUE_ARRAY) {
        RefDynamicArrayOfRValue* array = value->pArray;
        if (array != nullptr && array->length > 3) {
            // Entries past the third are released before the length shrinks, because afterwards
            // they lie outside the array's counted part.
            for (int i = 3; i < array->length; ++i) FREE_RValue(&array->m_Array[i]);
            array->length = 3;
        }
        return;
    }
    // 0xFF004488 becomes 0x004488, which is 17544. Values that already fit in 24 bits keep their
    // number.
    SetReal(value, double(uint32_t(RealToInt64(REAL_RValue(value))) & 0xFFFFFFu));
}

// ---------------------------------------------------------------- built-ins

void F_ScreenSave(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> padded(argc, args);
    const char* fileName = QFGetString(padded.get(), 0);
    int left, top, right, bottom;
    Get_FullScreenOffset(&left, &top, &right, &bottom);
    // The lookup yields edges, so width and height are their differences.
    SaveWindowRect(fileName, left, top, right - left, bottom - top,
                   "screen_save() trying to save screen from surface with unsupported format %s");
}

void F_ScreenSavePart(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> padded(argc, args);
    RValue* a = padded.get();
    const char* fileName = QFGetString(a, 0);
    int64_t x = QFGetInt32(a, 1), y = QFGetInt32(a, 2), w = QFGetInt32(a, 3), h = QFGetInt32(a, 4);
    // Wide sums: the rectangle comes from scripts.
    if (x < 0) { w += x; x = 0; }
    if (y < 0) { h += y; y = 0; }
    // Needs the corrected x. In a window 640 wide, x = 600 with w = 100 is cut to 40.
    w = std::min<int64_t>(w, GR_Window_Get_Width() - x);
    h = std::min<int64_t>(h, GR_Window_Get_Height() - y);
    // A rectangle wholly outside the window ends here, with no file and no message.
    if (w < 1 || h < 1) return;
    SaveWindowRect(fileName, int(x), int(y), int(w), int(h),
                   "screen_save_part() trying to save screen from surface with unsupported format %s");
}

void F_DrawGetPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> padded(argc, args);
    GetPixel(result, padded.get(), false);
}

void F_DrawGetPixelExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> padded(argc, args);
    GetPixel(result, padded.get(), true);
}
