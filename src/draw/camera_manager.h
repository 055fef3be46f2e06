// The camera manager.
//
// Not done yet: cameras; only the script instance that camera scripts run as.
#pragma once

class CInstance;

class CCameraManager {
public:
    void* m_cameras = nullptr;
    CInstance* m_pScriptInstance = nullptr;   // self of camera scripts; null when none

    // Registers the camera built-ins. Not done yet: cameras; none are registered.
    static void SetupTWSFunctions();
};

extern CCameraManager* g_CM;   // null until the first room starts
