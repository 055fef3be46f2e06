// Script exceptions: the error struct a runtime error travels as, the catcher of last
// resort that ends the game, and the static structs and constructor bookkeeping of
// compiled code.
//
// Relies on the object base and the collector for the error struct, the error
// reporter to show an uncaught report, the JSON writer for "-jsonErrors" (through
// script/error_json_hooks.h), the call entry points for the script's
// unhandled-exception handler, and the start-up's end of the game through
// GameQuitHooks.
// Whether a throw would be caught lives with the handler search (core/js_errors.cpp).
#include "script/script_exception.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/hook_missing.h"
#include "core/exception_state.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/js_conversions.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/tw_assert.h"
#include "script/call_entry_points.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/debug_callstack.h"
#include "script/error_json_hooks.h"
#include "script/js_functions.h"
#include "script/script_main.h"
#include "script/variable_main.h"
#include "script/vm_exec.h"

// ---------------------------------------------------------------- state

constinit int32_t g_QFCConstructorCalledFromNew = 0;
constinit CHashMap<int32_t, QFObjectBase*, 3>* g_pHashStaticObjs = nullptr;
constinit GameQuitHooks g_GameQuitHooks = {nullptr};

void GameQuitHookMissing(const char* entry) { HookMissing("GameQuitHooks", entry, "the start-up"); }

namespace {

constexpr uint32_t OBJ_FLAG_CONSTRUCTOR_NAMED = 0x8;  // the class name is the constructor's; set once
constexpr int kPropertyFlags = 7;                     // writable, enumerable, configurable
constexpr int kPrototypeMethodFlags = 6;              // writable, configurable
constexpr const char* kErrorClass = "QFTWSException";
constexpr size_t kRuleLength = 92;
constexpr size_t kStreamPiece = 16000;                // below the text stream's cut of one Output

QFObjectBase* NewErrorPrototype()
{
    QFObjectBase* proto = QFObjectBase::Alloc(unsigned(g_nInstanceVariables > 0 ? g_nInstanceVariables : 0),
                                              VALUE_UNSET, OBJECT_KIND_PROTOTYPE, false);
    proto->m_pPrototype = nullptr;
    proto->m_class = "[[QFTWSException]]";
    proto->m_flags |= OBJ_FLAG_EXTENSIBLE;
    proto->m_getOwnProperty = &JS_DefaultGetOwnProperty;
    proto->Add("toString", JS_SetupFunction(F_TWS_Object_prototype_toString, 0, false), kPrototypeMethodFlags);
    return proto;
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

bool IsErrorStruct(const RValue& value)
{
    return value.Kind() == VALUE_OBJECT && value.pObj != nullptr && value.pObj->m_class != nullptr &&
           strcmp(value.pObj->m_class, kErrorClass) == 0;
}

// Appends text whole: one Output of the stream keeps at most 16 KB.
void AppendWhole(TErrStreamConsole& stream, const char* text)
{
    size_t length = strlen(text);
    for (size_t at = 0; at < length; at += kStreamPiece)
        stream.Output("%.*s", int(length - at < kStreamPiece ? length - at : kStreamPiece), text + at);
}

std::string BuildReport(const RValue& value)
{
    TErrStreamConsole stream;
    if (IsErrorStruct(value)) {
        const std::string rule(kRuleLength, '#');
        QFObjectBase* error = value.pObj;
        RValue* longMessage = error->FindValue("longMessage");
        stream.Output("%s\n", rule.c_str());
        if (longMessage != nullptr && longMessage->Kind() == VALUE_STRING)
            AppendWhole(stream, RValueText(*longMessage));
        stream.Output("%s\n", rule.c_str());
        RValue* trace = error->FindValue("stacktrace");
        if (trace != nullptr && trace->Kind() == VALUE_ARRAY && trace->pArray != nullptr) {
            for (int i = 0; i < Array_GetLength(trace->pArray); ++i) {
                RValue* entry = Array_GetEntry(trace->pArray, i);
                if (entry != nullptr && entry->Kind() == VALUE_STRING)
                    AppendWhole(stream, RValueText(*entry));
                stream.Output("\n");
            }
        }
    } else {
        // The object model's text (1.5 -> "1.5", true -> "true"); a conversion that
        // fails or reports leaves no text, since nothing may leave the catcher.
        {
            QuietErrors quiet;
            RValue text;
            SetUndefined(&text);
            if (F_JS_ToString(&text, &value) == 0 && text.Kind() == VALUE_STRING)
                AppendWhole(stream, RValueText(text));
            FREE_RValue(&text);
        }
        stream.Output("\n");
    }
    return stream.Text() != nullptr ? stream.Text() : "";
}

// The unhandled-exception handler's verdict: its result as the exit status.
int CallUnhandledHandler(const QFTWSException& e)
{
    g_fExceptionThrown = false;
    QFRValue handler;
    handler = *static_cast<const QFRValue*>(&g_ExceptionUnhandledHandler);
    QFRValue argument;
    argument = *static_cast<const QFRValue*>(&e.m_value);
    QFRValue* args[1] = {&argument};
    QFRValue result;
    CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
    QFTWS_CallMethod(global, global, result, 1, handler, args);
    g_fSuppressErrors = true;
    return INT32_RValue(&result);
}

// The JSON text with "-jsonErrors", else the report shown as the game's last error.
void ReportUncaught(const QFTWSException& e)
{
    if (g_fJsonErrors) {
        RValue args[2];
        args[0] = e.m_value;                      // a view: json_stringify takes no reference
        args[1].val = 1.0;
        args[1].flags = 0;
        args[1].kind = VALUE_BOOL;
        RValue json;
        SetUndefined(&json);
        ErrorJsonStringify(json, nullptr, nullptr, 2, args);
        fprintf(stderr, "FATAL ERROR:\n%s\n", RValueText(json));
        fflush(stderr);
        FREE_RValue(&json);
        return;
    }
    std::string report = BuildReport(e.m_value);
    Error_Show(report.c_str(), true);
}

}  // namespace

// ---------------------------------------------------------------- the exception

QFTWSException::QFTWSException(const QFRValue& value)
{
    SetUndefined(&m_value);
    COPY_RValue(&m_value, &value);
}

QFTWSException::QFTWSException(CInstance* self, CInstance* other, const char* message, const char* longMessage,
                               const char* script, int line, char** frames, int frameCount)
{
    RValue made;
    SetUndefined(&made);
    JS_StandardBuiltInObjectConstructor(made, self, other, 0, nullptr);
    QFObjectBase* error = made.pObj;
    QFObjectBase* proto = NewErrorPrototype();
    error->m_pPrototype = proto;
    error->m_class = kErrorClass;
    DeterminePotentialRoot(error, proto);

    error->Add("message", OrEmpty(message), kPropertyFlags);
    error->Add("longMessage", OrEmpty(longMessage), kPropertyFlags);
    error->Add("script", OrEmpty(script), kPropertyFlags);
    error->Add("line", double(line), kPropertyFlags);

    RValue trace;
    SetUndefined(&trace);
    MakeArrayValue(&trace, error);
    PushContextStack(error);
    for (int i = frameCount - 1; i >= 0; --i) {
        RValue text;
        QFSetString(&text, frames != nullptr ? OrEmpty(frames[i]) : "");
        SET_RValue_Array(&trace, &text, error, i);
        FREE_RValue(&text);
        if (frames != nullptr) {
            QFStrFree(frames[i]);
            frames[i] = nullptr;
        }
    }
    PopContextStack();
    error->Add("stacktrace", trace, kPropertyFlags);
    FREE_RValue(&trace);

    m_value.pObj = error;
    m_value.flags = 0;
    m_value.kind = VALUE_OBJECT;
}

[[noreturn]] void QFCatchTWSException(const QFTWSException& e)
{
    int status = 1;
    if (RValue_IsCallable(&g_ExceptionUnhandledHandler)) {
        try {
            status = CallUnhandledHandler(e);
        } catch (const QFTWSException& failed) {
            // A handler that fails cannot be asked again: its own error is reported
            // like any uncaught one, and the game ends with status 1.
            ReportUncaught(failed);
        }
    } else {
        ReportUncaught(e);
    }

    try {
        GameQuit(status);
    } catch (...) {
        // The game is over already: nothing Quit reports can change that.
    }
    fflush(stdout);
    exit(status);
}

[[noreturn]] void QFCatchUnhandledCPUException()
{
    rel_csol->Output("Unhandled C++ exception\nTWS Callstack is :-\n%s\n", OrEmpty(vmGetCallStack()));
    throw;
}

// ---------------------------------------------------------------- statics and constructors

StaticFrontEntry g_staticFront[kStaticFront];

namespace {

// QFTWS_GetStaticObject past the front: the map's answer, made when new.
[[gnu::noinline]] QFObjectBase* StaticObjectFromMap(int32_t index, StaticFrontEntry& front)
{
    if (g_pHashStaticObjs == nullptr)
        g_pHashStaticObjs = new CHashMap<int32_t, QFObjectBase*, 3>();
    if (QFObjectBase** cached = g_pHashStaticObjs->Find(index)) {
        front = StaticFrontEntry{g_pHashStaticObjs, index, *cached};
        return *cached;
    }

    QFObjectBase** field = nullptr;
    if (CScript* script = Script_Data(index))
        field = &script->s_pStaticObject;
    else if (CCode* code = Code_FindByIndex(index))
        field = &code->m_pStaticObject;
    QFObjectBase* result = nullptr;
    if (field != nullptr) {
        if (*field == nullptr)
            *field = Code_CreateStatic();
        result = *field;
    }
    g_pHashStaticObjs->Insert(index, result);
    front = StaticFrontEntry{g_pHashStaticObjs, index, result};
    return result;
}

}  // namespace

QFObjectBase* QFTWS_GetStaticObject(int id)
{
    if (id < SCRIPT_ID_BASE)
        return nullptr;
    const int32_t index = id - SCRIPT_ID_BASE;
    if (const StaticFrontEntry* front = StaticFrontHit(index)) return front->statics;
    return StaticObjectFromMap(index, g_staticFront[index & (kStaticFront - 1)]);
}

QFObjectBase* QFTWS_GetStaticObject(CInstance* obj)
{
    return obj != nullptr ? reinterpret_cast<QFObjectBase*>(obj)->m_pPrototype : nullptr;
}

void QFTWS_SetStaticObject(CInstance* obj, CInstance* staticStruct)
{
    if (g_QFCConstructorCalledFromNew-- <= 0)
        QFError("calling a constructor directly - constructors should only be called using new\n");
    if (obj == nullptr)
        return;
    // Either may be a struct passed as an instance: use the object base alone.
    QFObjectBase* object = reinterpret_cast<QFObjectBase*>(obj);
    QFObjectBase* prototype = reinterpret_cast<QFObjectBase*>(staticStruct);
    // new has most often linked them already: the barrier ran when it did.
    if (object->m_pPrototype == prototype) return;
    object->m_pPrototype = prototype;
    DeterminePotentialRoot(object, prototype);
}

void QFTWS_PrepareInheritanceCall()
{
    ++g_QFCConstructorCalledFromNew;
}

void QFTWS_SetObjectConstructorName(CInstance* obj, const char* name)
{
    QFObjectBase* object = reinterpret_cast<QFObjectBase*>(obj);
    if (object == nullptr || (object->m_flags & OBJ_FLAG_CONSTRUCTOR_NAMED) != 0)
        return;
    object->m_class = name;
    object->m_flags |= OBJ_FLAG_CONSTRUCTOR_NAMED;
}

void CheckAllVMCallStackFrames()
{
    for (const VMExec* run = g_pCurrentExec; run != nullptr; run = run->pCaller) {
        if (run->pStack == nullptr)
            continue;
        const uint8_t* top = run->pStack + run->stackSize;
        for (const uint8_t* bp = run->pBP; bp != nullptr;) {
            const auto* header = reinterpret_cast<const VMFrameHeader*>(bp);
            TW_ASSERT(header->marker == VM_FRAME_MARKER);
            bp = header->bpDistance < 0 ? nullptr : top - header->bpDistance;
        }
    }
}

void FINALIZE_Script_Exception()
{
    delete g_pHashStaticObjs;
    g_pHashStaticObjs = nullptr;
    for (StaticFrontEntry& entry : g_staticFront) entry = StaticFrontEntry{};
}
