// The room layer manager.
//
// Not done yet: layers; only the script instance that layer scripts run as.
#pragma once

class CInstance;

class CLayerManager {
public:
    static CInstance* m_pScriptInstance;   // self of layer scripts; null when none
};
