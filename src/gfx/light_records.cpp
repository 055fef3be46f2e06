// The script light records. They live with the back end so that the shader uniform
// fill can read them without reaching up into the built-ins that write them.
#include "gfx/light_records.h"

float g_Light_Direction[kLightCount][4] = {};
float g_Light_Point[kLightCount][4] = {};
float g_Light_Colours[kLightCount][4] = {};
float g_Light_Enable[kLightCount] = {};
int32_t g_Light_Type[kLightCount] = {};
uint32_t g_AmbientColour = 0xFF000000u;           // opaque black
bool g_LightingEnabled = false;
