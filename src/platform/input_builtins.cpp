#include "platform/input_builtins.h"

#include "core/rvalue.h"
#include "platform/gl_view.h"

namespace {

void SetPointerResult(RValue& result, void* pointer)
{
    FREE_RValue(&result);
    result.v64 = 0;
    result.ptr = pointer;
    result.flags = 0;
    result.kind = VALUE_PTR;
}

}  // namespace

void F_WindowHandle(RValue& result, CInstance*, CInstance*, int, RValue*) { SetPointerResult(result, GetWindow()); }

void F_WindowD3DDevice(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetPointerResult(result, GetOglContext());
}
