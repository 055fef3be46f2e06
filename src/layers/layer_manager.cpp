#include "layers/layer_manager.h"

CInstance* CLayerManager::m_pScriptInstance = nullptr;
