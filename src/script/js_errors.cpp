// Error objects, throws and the unhandled-exception handler.
//
// The handler search walks interpreter runs, innermost first, and their frames' try
// records; where none catches (and always under compiled code, which runs no
// frames), the runtime's own error structs leave as the native QFTWSException and
// anything else is reported. A handler's code is checked (vm_verify.h) against the
// stack its try hook left before the run resumes there.
#include "core/core_hooks.h"
#include "script/js_errors.h"

#include <cstring>

#include "core/exception_state.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/js_conversions.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/runtime_error.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "script/call_entry_points.h"
#include "script/js_functions.h"
#include "script/script_exception.h"
#include "script/vm_exec.h"
#include "script/vm_try.h"
#include "script/variable_access.h"
#include "script/vm_verify.h"

VMExec* g_caughtExec = nullptr;
uint8_t* g_pExceptionSP = nullptr;
int32_t g_caughtArgCount = 0;
RValue* g_caughtArg = nullptr;
int32_t g_caughtContextStackTop = 0;

RValue g_exceptionVar = [] {
    RValue value;
    SetUndefined(&value);
    return value;
}();

namespace {

constexpr int kHiddenFlags = 6;   // writable, configurable, not enumerable

void ErrorToString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    QFObjectBase* error = reinterpret_cast<QFObjectBase*>(self);
    RValue name, message;   // views: not released
    JS_GetProperty(error, &name, "name");
    JS_GetProperty(error, &message, "message");
    const char* nameText = name.Kind() == VALUE_STRING ? RValueText(name) : "Error";
    const char* messageText = message.Kind() == VALUE_STRING ? RValueText(message) : "";
    if (*messageText == '\0') {
        QFCreateString(&result, nameText);
        return;
    }
    char* text = QFTWS_AddString(nameText, ": ");
    char* whole = QFTWS_AddString(text, messageText);
    QFCreateString(&result, whole);
    QFFree(whole);
    QFFree(text);
}

// The error kinds' prototype slots would otherwise stay empty, leaving an error object
// with no toString: its text conversion would fail, and a throw nobody catches would be
// reported with no text at all where the error's name and message belong.
QFObjectBase* ErrorPrototype()
{
    if (g_pErrorPrototype == nullptr) {
        QFObjectBase* proto = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_PROTOTYPE, false);
        proto->m_pPrototype = Create_StandardBuiltInObjectPrototype();
        DeterminePotentialRoot(proto, proto->m_pPrototype);
        proto->m_class = "Error";
        SetDefaultObjectHooks(proto);
        AddGlobalObject(proto);
        g_pErrorPrototype = proto;
        proto->Add("toString", JS_SetupFunction(ErrorToString, 0, false), kHiddenFlags);
    }
    return g_pErrorPrototype;
}

bool IsObjectValue(const RValue& value) { return value.Kind() == VALUE_OBJECT && value.pObj != nullptr; }

void ErrorOfKind(const char* name, RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    NativeErrorCall(name, ErrorPrototype(), result, self, other, argc, args);
}

void ThrowBuiltError(const char* name, const char* message)
{
    QFRValue text;
    QFCreateString(&text, message);
    QFRValue error;
    NativeErrorCall(name, ErrorPrototype(), error, nullptr, nullptr, 1, &text);
    QFRValue unused;
    F_JSThrow(unused, nullptr, nullptr, 1, &error);
}

}  // namespace

// ---------------------------------------------------------------- error objects

void NativeErrorCall(const char* name, QFObjectBase* prototype, RValue& out, CInstance* self, CInstance* other,
                     int argc, RValue* args)
{
    const char* message = argc > 0 ? QFGetString(args, 0) : "";
    JS_StandardBuiltInObjectConstructor(out, self, other, 0, nullptr);
    QFObjectBase* error = out.pObj;
    error->m_pPrototype = prototype;
    DeterminePotentialRoot(error, prototype);
    error->m_class = "Error";
    error->m_flags |= OBJ_FLAG_EXTENSIBLE;
    error->Add("message", message, 0);
    error->Add("name", name, 0);
    const char* stack = CoreCallStack();
    error->Add("callstack", stack != nullptr ? stack : "", 0);

    QFObjectBase* holder = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    holder->m_pPrototype = Create_StandardBuiltInObjectPrototype();
    DeterminePotentialRoot(holder, holder->m_pPrototype);
    holder->Add("constructor", error, kHiddenFlags);
    error->Add(0, holder, kHiddenFlags);
}

void F_JSSyntaxErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    ErrorOfKind("SyntaxError", result, self, other, argc, args);
}

void F_JSRangeErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    ErrorOfKind("RangeError", result, self, other, argc, args);
}

void F_JSReferenceErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    ErrorOfKind("ReferenceError", result, self, other, argc, args);
}

void F_JSTypeErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    ErrorOfKind("TypeError", result, self, other, argc, args);
}

void F_JSURIErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    ErrorOfKind("URIError", result, self, other, argc, args);
}

void JSThrowSyntaxError(const char* message) { ThrowBuiltError("SyntaxError", message); }
void JSThrowRangeError(const char* message) { ThrowBuiltError("RangeError", message); }
void JSThrowReferenceError(const char* message) { ThrowBuiltError("ReferenceError", message); }
void JSThrowTypeError(const char* message) { QFError("%s", message); }

void JS_Global_unimplemented(RValue&, CInstance*, CInstance*, int, RValue*)
{
    JSThrowReferenceError("unimplemented function");
}

// ---------------------------------------------------------------- throwing

void F_JSTryHook(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    VMExec* exec = g_pCurrentExec;
    if (exec == nullptr || exec->pBP == nullptr || exec->pStack == nullptr)
        return;
    uint8_t* top = exec->pStack + exec->stackSize;
    auto* past = reinterpret_cast<uint8_t*>(args + 2);
    // The hook's arguments lie on the run's stack when bytecode calls it.
    if (args == nullptr || reinterpret_cast<uint8_t*>(args) < exec->pStack || past > top)
        return;
    auto* record = new SVMTryRecord();
    record->pSelf = exec->pSelf;
    record->pOther = exec->pOther;
    record->stackDistance = int32_t(top - past);
    record->catchOffs = argc > 0 ? INT32_RValue(&args[0]) : -1;
    record->finallyOffs = argc > 1 ? INT32_RValue(&args[1]) : -1;
    record->argCount = exec->argCount;
    record->argDistance = int32_t(top - reinterpret_cast<uint8_t*>(exec->pArgs));
    record->contextDepth = g_ContextStackTop - 1;
    const VMVerifyInfo* at = VMVerifyInfoAt(*exec, exec->prevoffs);
    record->shape = at != nullptr ? at->argsHash : 0;
    auto* header = reinterpret_cast<VMFrameHeader*>(exec->pBP);
    record->pNext = header->pTry;
    header->pTry = record;
}

void F_JSTryUnHook(RValue&, CInstance*, CInstance*, int, RValue*)
{
    VMExec* exec = g_pCurrentExec;
    if (exec == nullptr || exec->pBP == nullptr)
        return;
    auto* header = reinterpret_cast<VMFrameHeader*>(exec->pBP);
    SVMTryRecord* record = header->pTry;
    if (record == nullptr)
        return;
    exec->pSelf = record->pSelf;
    exec->pOther = record->pOther;
    header->pTry = record->pNext;
    delete record;
}

void F_JSThrow(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue undefined;
    SetUndefined(&undefined);
    const RValue* value = argc > 0 ? &args[0] : &undefined;
    if (value != &g_exceptionVar)
        COPY_RValue(&g_exceptionVar, value);
    g_fExceptionThrown = true;
    UnwindExceptionStack();
}

void QFThrow(RValue* value)
{
    // The interpreter's throw: a failed read's flags must not be reported against the
    // code that catches it.
    ClearReadFlags();
    F_JSThrow(*value, nullptr, nullptr, 1, value);
}

namespace {

VMFrameHeader* CallerHeader(const VMExec* run, const VMFrameHeader* header)
{
    if (header->bpDistance < 0)
        return nullptr;
    return reinterpret_cast<VMFrameHeader*>(run->pStack + run->stackSize - header->bpDistance);
}

// The run's innermost frame that has a try record (its depth in frames above the
// current one in *depth, its bytecode in *buffer), or null.
VMFrameHeader* FrameWithTry(const VMExec* run, int* depth, VMBuffer** buffer = nullptr)
{
    if (run->pBP == nullptr || run->pStack == nullptr)
        return nullptr;
    int d = 0;
    VMBuffer* code = run->pBuffer;
    for (VMFrameHeader* h = reinterpret_cast<VMFrameHeader*>(run->pBP); h != nullptr; h = CallerHeader(run, h), ++d) {
        if (h->pTry != nullptr) {
            if (depth != nullptr)
                *depth = d;
            if (buffer != nullptr)
                *buffer = code;
            return h;
        }
        if (h->pBuffer == nullptr)
            break;   // the outermost frame
        code = h->pBuffer;   // the caller's code runs the frame below
    }
    return nullptr;
}

// Whether the checked code may resume at target with the stack of the hook (shape)
// and the thrown value on top: checks the paths from there on first use.
bool HandlerFits(VMExec* run, VMBuffer* code, int32_t target, uint32_t shape)
{
    const char* why = "a handler outside the code";
    int32_t at = target;
    if (code != nullptr && code->m_pVerify != nullptr && target >= 0 && target < code->m_size && (target & 3) == 0 &&
        code->m_pJumpBuffer[target >> 2] >= 0) {
        const uint32_t reached = code->m_pVerify[code->m_pJumpBuffer[target >> 2]].entryHash;
        if (shape == 0)
            why = "a handler whose try hook the check never met";
        else if (reached == 0 ? VMVerifyFrom(code, target, shape, true, &why, &at) : reached == VMVerifyPushValue(shape))
            return true;
        else if (reached != 0)
            why = "a handler that expects another stack";
    }
    VMError(run, "Damaged bytecode in %s at offset %d: %s", run->pName != nullptr ? run->pName : "", at, why);
    return false;
}

int32_t SelectedOffset(const SVMTryRecord* record)
{
    if (record->catchOffs != -1)
        return record->catchOffs;
    return record->finallyOffs;
}

}  // namespace

void VMDeleteTryRecords(SVMTryRecord* record)
{
    while (record != nullptr) {
        SVMTryRecord* next = record->pNext;
        delete record;
        record = next;
    }
}

bool HasTWSExceptionHandler()
{
    for (const VMExec* run = g_pCurrentExec; run != nullptr; run = run->pCaller) {
        if (VMFrameHeader* h = FrameWithTry(run, nullptr))
            if (h->pTry->catchOffs != -1 || h->pTry->finallyOffs != -1)
                return true;
    }
    return false;
}

void UnwindExceptionStack()
{
    // Frames are left only in the run that catches; runs inside it finish on their own
    // as the unwinding reaches them, and nothing changes when no run catches.
    for (VMExec* run = g_pCurrentExec; run != nullptr; run = run->pCaller) {
        int depth = 0;
        VMBuffer* code = nullptr;
        VMFrameHeader* h = FrameWithTry(run, &depth, &code);
        if (h == nullptr)
            continue;
        SVMTryRecord* record = h->pTry;
        const int32_t target = SelectedOffset(record);
        if (target == -1)
            continue;
        if (!HandlerFits(run, code, target, record->shape))
            return;
        g_fDoExceptionUnwind = true;
        for (int i = 0; i < depth; ++i)
            PerformReturn(nullptr, run);
        if (!VMJumpTo(run, target)) {
            g_fDoExceptionUnwind = false;
            return;
        }
        uint8_t* top = run->pStack + run->stackSize;
        g_caughtExec = run;
        g_pExceptionSP = top - record->stackDistance;
        g_caughtArgCount = record->argCount;
        g_caughtArg = reinterpret_cast<RValue*>(top - record->argDistance);
        g_caughtContextStackTop = record->contextDepth;
        // The stack goes back to the try's position, dropping any with-block record
        // above it, so the self and other that block set go too: the handler runs
        // with the try's, not with those of a with-block that no longer exists.
        run->pSelf = record->pSelf;
        run->pOther = record->pOther;
        return;
    }

    g_fDoExceptionUnwind = false;
    const RValue& value = g_exceptionVar;
    if (IsObjectValue(value) && value.pObj->m_class != nullptr && strcmp(value.pObj->m_class, "QFTWSException") == 0)
        throw QFTWSException(*static_cast<const QFRValue*>(&value));

    QFRValue text;
    F_JS_ToString(&text, const_cast<RValue*>(&value));
    const char* shown = text.Kind() == VALUE_STRING ? RValueText(text) : "";
    if (IsObjectValue(value)) {
        RValue callstack;
        JS_GetProperty(value.pObj, &callstack, "callstack");   // a view: not released
        if (callstack.Kind() == VALUE_STRING) {
            QFError("Unable to find a handler for exception %s\n%s\n", shown, RValueText(callstack));
            return;
        }
    }
    QFError("Unable to find a handler for exception %s\n", shown);
}

void F_JSFinishCatch(RValue&, CInstance*, CInstance*, int, RValue*)
{
    g_fExceptionThrown = false;
    g_caughtExec = nullptr;
}

void F_JSFinishFinally(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (!g_fExceptionThrown)
        return;
    UnwindExceptionStack();
    COPY_RValue(&result, &g_exceptionVar);
}

// ---------------------------------------------------------------- the unhandled-exception handler

void F_ExceptionUnhandledHandler(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    QFRValue handler;
    if (argc > 0)
        handler = *static_cast<QFRValue*>(&args[0]);
    else
        SetUndefined(&handler);

    // The checks only choose the report: the value is installed first in every case,
    // since a report raises on the main thread and would leave nothing installed.
    enum class Fault { None, NotCallable, InvalidIndex, UnknownKind } fault = Fault::None;
    const int kind = int(handler.Kind());
    int64_t index = 0;
    bool number = false;                          // designates the instance with that id
    switch (handler.Kind()) {
    case VALUE_UNDEFINED:
        break;
    case VALUE_OBJECT:
        if (handler.pObj == nullptr || handler.pObj->m_kind != OBJECT_KIND_SCRIPTREF)
            fault = Fault::NotCallable;
        break;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        index = INT64_RValue(&handler);
        if (Function_IsValidId(index)) {
            RValue method[2];
            SetUndefined(&method[0]);
            SetReal(&method[1], double(index));
            QFRValue made;
            CoreMakeMethod(made, nullptr, nullptr, 2, method);
            handler = made;
        } else {
            fault = Fault::InvalidIndex;
            number = true;
        }
        break;
    case VALUE_STRING:
    case VALUE_NULL:
    case VALUE_UNSET:
        fault = Fault::NotCallable;
        break;
    default:
        fault = Fault::UnknownKind;
        break;
    }

    RValue& installed = g_ExceptionUnhandledHandler;
    if (IsObjectValue(installed))
        RemoveGlobalObject(installed.pObj);
    if (IsObjectValue(handler)) {
        AddGlobalObject(handler.pObj);
    } else if (number) {
        if (CInstance* instance = CInstance::Find(INT32_RValue(&handler)))
            AddGlobalObject(reinterpret_cast<QFObjectBase*>(instance));
    }
    COPY_RValue(&result, &installed);
    COPY_RValue(&installed, &handler);

    switch (fault) {
    case Fault::None:
        break;
    case Fault::InvalidIndex:
        QFError("attempting to call invalid function with script index %d", int(index));
        break;
    case Fault::UnknownKind:
        QFError("unhandled type for JS_IsCallable %d", kind);
        [[fallthrough]];
    case Fault::NotCallable:
        QFError("argument needs to be callable");
        break;
    }
}
