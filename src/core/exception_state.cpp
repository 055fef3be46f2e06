// The program's script-exception state.
#include "core/exception_state.h"

// VALUE_UNSET, rather than the 0.0 beside it, says no handler is set.
constinit RValue g_ExceptionUnhandledHandler{{0.0}, 0, VALUE_UNSET};
constinit bool g_fExceptionThrown = false;
constinit bool g_fDoExceptionUnwind = false;
