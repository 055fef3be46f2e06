#include "draw/camera_manager.h"

CCameraManager* g_CM = nullptr;

void CCameraManager::SetupTWSFunctions() {}
