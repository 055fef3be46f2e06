// Colour helpers: packing, HSV conversion, blending and multiplying of the runtime's
// colours. Relies on nothing but the C library.
//
// Three forms of one colour:
//   colour word  0x00BBGGRR, red in the low byte (every colour value scripts see)
//   RGB word     0x00RRGGBB
//   TRGB         three bytes in memory order blue, green, red (an RGB word stored
//                little-endian, without its top byte)
// THSV holds hue, saturation and value on a 0 to 255 scale each; hue 255 is a full turn.
#pragma once

#include <cstdint>

struct TRGB {
    uint8_t b;
    uint8_t g;
    uint8_t r;
};

struct THSV {
    float h;                                      // hue, 0..255 for 0..360 degrees
    float s;                                      // saturation, 0..255
    float v;                                      // value, 0..255
};

unsigned int Color_RGB(int r, int g, int b);      // RGB word r << 16 | g << 8 | b (components 0..255)
unsigned int Color_RGBToColor(TRGB& rgb);         // colour word of the same colour
unsigned int Color_ColorToRGB(unsigned int& colour);  // red and blue exchanged, top byte clear

THSV Color_HSV(float h, float s, float v);        // each component clamped to 0..255
THSV Color_ColorToHSV(unsigned int colour);
THSV Color_RGBtoHSV(TRGB rgb);
unsigned int Color_HSVToColor(THSV& hsv);
unsigned int Color_HSVToRGB(THSV& hsv);

// Per channel the nearest integer (ties to even) to a × (1 − t) + b × t in single
// precision, kept to its low 8 bits; t is not clamped. The top byte is clear.
unsigned int Color_Merge(unsigned int a, unsigned int b, float t);
unsigned int Color_MergeRGB(TRGB a, TRGB b, float t);  // the same on RGB words

unsigned int Color_Multiply(unsigned int a, unsigned int b);  // per channel a × b / 255, truncated
