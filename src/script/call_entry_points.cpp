#include "script/call_entry_points.h"

#include "core/js_conversions.h"
#include "core/rvalue.h"

bool RValue_IsCallable(const RValue* value)
{
    return (value->kind & MASK_KIND_RVALUE) == VALUE_OBJECT && JS_IsCallable_Object(value->pObj);
}
