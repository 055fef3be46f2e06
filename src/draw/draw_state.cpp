#include "draw/draw_state.h"

float GR_Depth = 0.0f;
