// Array literals, argument objects and array objects.
#include "core/js_arrays.h"

#include "core/object_base.h"
#include "core/qf_value.h"
#include "core/rvalue.h"

bool JS_IsIndexName(const char* name, int64_t* index)
{
    int64_t value = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value < (INT64_MAX - 9) / 10 ? value * 10 + (*p - '0') : INT64_MAX;   // saturates
    }
    if (index != nullptr)
        *index = value;
    return true;
}

// ---------------------------------------------------------------- TODO: not built yet

void F_NewTWSArray(RValue&, CInstance*, CInstance*, int, RValue*) {}
void QFTWS_CreateConstantArray(QFRValue&, CInstance*, int, ...) {}
void CreateArgumentsObject(RValue* out, QFObjectBase*, int, RValue*, bool) { SetUndefined(out); }
void JS_Argument_Get(QFObjectBase*, RValue* out, const char*) { SetUndefined(out); }
void JS_Argument_Put(QFObjectBase*, RValue*, const char*) {}
void JS_Array_GetOwnProperty(QFObjectBase*, RValue* out, const char*) { SetUndefined(out); }
int JS_Array_DefineOwnProperty(QFObjectBase*, const char*, RValue*, bool) { return 0; }
int JS_Array_Put(QFObjectBase*, RValue*, const char*) { return 0; }
int JSArrayGet(RValue*, RValue*, RValue*) { return 0; }
int JSArrayPut(RValue*, RValue*, RValue*) { return 0; }
void SetArrayEntry(QFObjectBase*, int, RValue*) {}
void F_JS_Array_isArray(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JS_Array_getLength(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_JS_Array_setLength(RValue&, CInstance*, CInstance*, int, RValue*) {}
