#include "script/variable_main.h"

QFObjectBase* g_pGlobal = nullptr;
