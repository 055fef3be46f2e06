// The script built-ins over cameras (camera_*) and over the current room's views
// (view_*); CCameraManager::SetupTWSFunctions registers them at start-up.
#pragma once

#include "core/rvalue.h"

class CInstance;

void F_CameraCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraCreateView(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
