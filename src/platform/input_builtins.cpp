/*
 * Both built-ins ignore their arguments and wrap whatever GetWindow or GetOglContext returns at
 * that moment as a pointer result.
 */
#include "platform/input_builtins.h"

#include "core/rvalue.h"
#include "platform/gl_view.h"
#include "script/builtin_args.h"

void F_WindowHandle(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultPointer(result, GetWindow()); }

void F_WindowD3DDevice(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultPointer(result, GetOglContext());
}
