// Text layout and drawing in the current font, colour and alignment.
//
// Not done yet: fonts are not drawn until the vertex batch and the font pages meet;
// drawing does nothing and every text measures 0.
#pragma once

// Draws the block at (x, y); separation < 0: the font's height; wrapWidth < 0: no wrapping.
void GR_Text_Draw(float x, float y, const char* text, int separation, int wrapWidth);
// The widest line of the block; separation is not used.
int GR_Text_Width(const char* text, int separation, int wrapWidth, float spacing);
