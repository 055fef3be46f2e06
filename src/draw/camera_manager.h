// The camera manager.
//
// Not done yet: cameras; only the script instance that camera scripts run as.
#pragma once

class CInstance;

class CCameraManager {
public:
    void* m_cameras = nullptr;
    CInstance* m_pScriptInstance = nullptr;   // self of camera scripts; null when none
};

extern CCameraManager* g_CM;   // null until the first room starts
