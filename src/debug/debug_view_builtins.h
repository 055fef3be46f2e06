// The script built-ins of the debug overlay's controls: debug references (ref_create),
// views, sections and controls, the overlay's input queries and extra font glyphs.
#pragma once

class CInstance;
struct RValue;

#define TW_DEBUG_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
TW_DEBUG_BUILTIN(F_DebugRef);
TW_DEBUG_BUILTIN(F_DebugView);
TW_DEBUG_BUILTIN(F_DebugSection);
TW_DEBUG_BUILTIN(F_DebugViewDelete);
TW_DEBUG_BUILTIN(F_DebugViewExists);
TW_DEBUG_BUILTIN(F_DebugSetView);
TW_DEBUG_BUILTIN(F_DebugSectionDelete);
TW_DEBUG_BUILTIN(F_DebugSectionExists);
TW_DEBUG_BUILTIN(F_DebugSetSection);
TW_DEBUG_BUILTIN(F_DebugControlDelete);
TW_DEBUG_BUILTIN(F_DebugControlExists);
TW_DEBUG_BUILTIN(F_DebugSlider);
TW_DEBUG_BUILTIN(F_DebugSliderInt);
TW_DEBUG_BUILTIN(F_DebugDropDown);
TW_DEBUG_BUILTIN(F_DebugWatch);
TW_DEBUG_BUILTIN(F_DebugText);
TW_DEBUG_BUILTIN(F_DebugTextSeparator);
TW_DEBUG_BUILTIN(F_DebugCheckBox);
TW_DEBUG_BUILTIN(F_DebugColour);
TW_DEBUG_BUILTIN(F_DebugTextInput);
TW_DEBUG_BUILTIN(F_DebugSprite);
TW_DEBUG_BUILTIN(F_DebugAddButton);
TW_DEBUG_BUILTIN(F_DebugAddSpriteButton);
TW_DEBUG_BUILTIN(F_DebugSameLine);
TW_DEBUG_BUILTIN(F_IsMouseOverDebugOverlay);
TW_DEBUG_BUILTIN(F_IsKeyboardUsedDebugOverlay);
TW_DEBUG_BUILTIN(F_DebugGetGamepadInput);
TW_DEBUG_BUILTIN(F_DebugAddFont);
#undef TW_DEBUG_BUILTIN

// Registers the rows above in their order (part of the graphic area).
void InitDebugOverlayFunctions();
