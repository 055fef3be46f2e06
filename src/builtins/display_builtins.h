// Display built-ins: the display's size, refresh rate and mouse, the frame timing
// settings, the automatic drawing switch, and the vector-sprite anti-aliasing and
// cache settings. Several exist only for scripts and give fixed values here.
#pragma once

#include "core/rvalue.h"

class CInstance;

void InitDisplayFunctions();

void F_DisplayGetWidth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DisplayGetHeight(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DisplaySetTimingMethod(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DisplayGetTimingMethod(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The display's current orientation: 0 (landscape) on a desktop.
int GetOrientation();
