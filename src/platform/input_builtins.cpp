#include "platform/input_builtins.h"

#include "builtins/builtin_args.h"
#include "core/rvalue.h"
#include "platform/gl_view.h"

void F_WindowHandle(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultPointer(result, GetWindow()); }

void F_WindowD3DDevice(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultPointer(result, GetOglContext());
}
