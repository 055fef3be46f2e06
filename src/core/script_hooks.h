// What the values and objects ask of the script tables above them: the script of a
// compiled function (script/script_main.h), the running built-in and whether a value
// names a function (the built-in table, script/code_function.h and
// script/call_entry_points.h), and the interpreter's read of a variable
// (script/variable_access.h). The script library fills the entries as the program
// starts, from a static initialiser in the file that defines each; an entry left
// null gives the answer named beside it, which is the one of a program without
// scripts or built-ins.
#pragma once

struct RValue;
class CScriptRef;
class QFObjectBase;

struct ScriptTableHooks {
    // Links a method of a compiled function (its m_callCompiled set) to the function's
    // script: the constructor flag and the script's static struct, made on first use.
    // Null: nothing, as for a function of no script.
    void (*linkCompiledMethod)(CScriptRef* method);
    const char* (*runningBuiltinName)();          // the running built-in's name; null: "Unknown Function"
    // Whether the value can be called: a function object, or a number or script
    // reference naming a built-in. Null: no.
    bool (*isCallable)(const RValue* value);
    // Variable_GetValue_Direct: reads obj's variable by slot as the interpreter does.
    // Null: false, nothing read.
    bool (*readVariable)(QFObjectBase* obj, int slot, int index, RValue* value, bool prepare, bool grow);
};
extern ScriptTableHooks g_ScriptTableHooks;

inline void ScriptLinkCompiledMethod(CScriptRef* method)
{
    if (g_ScriptTableHooks.linkCompiledMethod != nullptr) g_ScriptTableHooks.linkCompiledMethod(method);
}
inline const char* ScriptRunningBuiltinName()
{
    return g_ScriptTableHooks.runningBuiltinName != nullptr ? g_ScriptTableHooks.runningBuiltinName()
                                                            : "Unknown Function";
}
inline bool ScriptIsCallable(const RValue* value)
{
    return g_ScriptTableHooks.isCallable != nullptr && g_ScriptTableHooks.isCallable(value);
}
inline bool ScriptReadVariable(QFObjectBase* obj, int slot, int index, RValue* value, bool prepare, bool grow)
{
    return g_ScriptTableHooks.readVariable != nullptr &&
           g_ScriptTableHooks.readVariable(obj, slot, index, value, prepare, grow);
}
