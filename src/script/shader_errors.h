// The shader whose compilation failed, for the error report of a shader compile.
// The shader compiler sets both before it reports.
#pragma once

#include <cstdint>

inline const char* g_ShaderErrorName = nullptr;   // the failing shader's name; null: none yet
inline int32_t g_ShaderVorP = 0;                  // non-zero: the fragment stage failed, 0: the vertex stage
