// What the value and object code asks of the libraries above it: method values (the
// interpreter), the copy of an object's variables (the built-ins), a resource's name
// (the built-ins' resource table), an extension function's call (the platform) and
// the script call stack (the debugger). Each library fills its entries as the program starts, from a
// static initialiser in the file that defines the service, so every program linking
// it has them; an entry left null gives the neutral answer named beside it.
#pragma once

struct RValue;
class CInstance;
class QFObjectBase;

struct CoreHooks {
    // method(self, function) into result; null: result is left as it is.
    void (*makeMethod)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
    QFObjectBase* (*methodPrototype)();           // the method values' prototype; null: none
    // Copies src's variables into dst, containers depth levels deep; null: nothing copied.
    void (*copyAllVariables)(QFObjectBase* dst, QFObjectBase* src, int depth, RValue* (*allocate)());
    const char* (*resourceName)(int index, int assetType);   // null: no name
    // Calls extension function id into result; null: result is left as it is.
    void (*callExtension)(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result);
    const char* (*callStack)();                   // the script call stack's text; null: none
};
extern CoreHooks g_CoreHooks;

inline void CoreMakeMethod(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (g_CoreHooks.makeMethod != nullptr) g_CoreHooks.makeMethod(result, self, other, argc, args);
}
inline QFObjectBase* CoreMethodPrototype()
{
    return g_CoreHooks.methodPrototype != nullptr ? g_CoreHooks.methodPrototype() : nullptr;
}
inline void CoreCopyAllVariables(QFObjectBase* dst, QFObjectBase* src, int depth, RValue* (*allocate)())
{
    if (g_CoreHooks.copyAllVariables != nullptr) g_CoreHooks.copyAllVariables(dst, src, depth, allocate);
}
inline const char* CoreResourceName(int index, int assetType)
{
    return g_CoreHooks.resourceName != nullptr ? g_CoreHooks.resourceName(index, assetType) : nullptr;
}
inline void CoreCallExtension(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result)
{
    if (g_CoreHooks.callExtension != nullptr) g_CoreHooks.callExtension(self, other, id, argc, args, result);
}
inline const char* CoreCallStack()
{
    return g_CoreHooks.callStack != nullptr ? g_CoreHooks.callStack() : nullptr;
}
