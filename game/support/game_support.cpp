// The game's support layer over the compiled-code interface; see game_support.h.
#include "support/game_support.h"

#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/js_arrays.h"
#include "script/code_error.h"
#include "script/js_functions.h"
#include "script/script_exception.h"
#include "script/variable_access.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"

namespace {

GameFunc f_new_array{"@@NewTWSArray@@"};

constexpr int kMaxArgs = 24;                      // more than any of the game's calls passes

// Pointers to the values, as the call entry points take them, on the stack: a call
// allocates nothing of its own.
class ArgPointers {
public:
    ArgPointers(const QFRValue* first, std::initializer_list<QFRValue> values)
    {
        if (first != nullptr) Add(first);
        for (const QFRValue& value : values) Add(&value);
    }
    ArgPointers(const QFRValue* first, const QFRValue* const* values, int count)
    {
        Add(first);
        for (int i = 0; i < count; ++i) Add(values[i]);
    }
    QFRValue** data() { return m_pointers; }
    int count() const { return m_count; }

private:
    void Add(const QFRValue* value)
    {
        if (m_count == kMaxArgs) {
            QFError("too many arguments in a call of the game's code");
            return;
        }
        m_pointers[m_count++] = const_cast<QFRValue*>(value);
    }
    QFRValue* m_pointers[kMaxArgs];
    int m_count = 0;
};

}  // namespace

namespace direct_builtins {
GameFunc f_abs{"abs"}, f_sign{"sign"}, f_floor{"floor"}, f_round{"round"}, f_clamp{"clamp"}, f_lerp{"lerp"},
    f_min{"min"}, f_max{"max"}, f_array_length{"array_length"}, f_array_push{"array_push"},
    f_array_delete{"array_delete"};

uint32_t g_pureMathsHeldAt = 0;

namespace {
// The last answer, held or not, and the count it was given at.
struct HeldAnswer {
    uint32_t at = 0;
    bool held = false;
} s_pureMathsAnswer;
}  // namespace

bool RecheckPureMaths()
{
    if (s_pureMathsAnswer.at == g_functionTableEdits) return s_pureMathsAnswer.held;
    const struct {
        const GameFunc& func;
        TRoutine routine;
    } kPureMaths[] = {{f_abs, F_Abs},     {f_sign, F_Sign}, {f_floor, F_Floor}, {f_round, F_Round},
                      {f_clamp, F_Clamp}, {f_lerp, F_Lerp}, {f_min, F_Min},     {f_max, F_Max}};
    bool held = true, linked = true;
    for (const auto& maths : kPureMaths) {
        held = held && TableHolds(maths.func, maths.routine);
        linked = linked && maths.func.id() >= 0;
    }
    // Names the game file has not linked yet answer no, and are asked again.
    if (linked) {
        s_pureMathsAnswer = {g_functionTableEdits, held};
        g_pureMathsHeldAt = held ? g_functionTableEdits : 0;
    }
    return held;
}
}  // namespace direct_builtins

namespace direct_builtins {
namespace {
// A call's result as contents the caller adopts: the value is left a real 0, with
// nothing for its destructor to release.
RValue HandedOver(QFRValue& value)
{
    RValue contents;
    contents.v64 = value.v64;
    SetTag(contents, TagOf(value));
    value.v64 = 0;
    SetTag(value, Tag(VALUE_REAL));
    return contents;
}
const QFRValue& AsValue(const RValue& contents) { return static_cast<const QFRValue&>(contents); }
}  // namespace

RValue ThroughTable(CInstance* self, CInstance* other, const GameFunc& func, RValue x)
{
    QFRValue result = Call(self, other, func, AsValue(x));
    return HandedOver(result);
}
RValue ThroughTable(CInstance* self, CInstance* other, const GameFunc& func, RValue a, RValue b)
{
    QFRValue result = Call(self, other, func, AsValue(a), AsValue(b));
    return HandedOver(result);
}
RValue ThroughTable(CInstance* self, CInstance* other, const GameFunc& func, RValue a, RValue b, RValue c)
{
    QFRValue result = Call(self, other, func, AsValue(a), AsValue(b), AsValue(c));
    return HandedOver(result);
}
}  // namespace direct_builtins

QFRValue& GlobalSlow(const GameVar& var)
{
    QFRValue* value = g_pGlobal->GetQFVarRef(var.slot());
    // Kept for the next read when it is the struct's own variable holding a plain
    // value: a property's value is the getter's, made anew on every read.
    StructVarsMap* map = g_pGlobal->m_qfvarsMap;
    if (map != nullptr && var.slot() >= 0 && map->Find(var.slot()) == value && !IsPropertyValue(*value))
        var.KeepGlobal(map->Token(), value);
    return *value;
}

void SetGlobal(const GameVar& var, const QFRValue& value)
{
    ContextOwner owner(g_pGlobal);
    // Finding the global may add it to the global struct, and the values its map moves
    // could hold the one given (another global's, as in SetGlobal(a, Global(b))): the
    // store takes a copy first.
    const QFRValue held = value;
    Global(var) = held;
}

RValue MemberSlow(const QFRValue& holder, const GameVar& var)
{
    QFRValue value;
    QFTWS_Variable_GetValue(holder, var.slot(), ARRAY_INDEX_NO_INDEX, &value, false, false);
    // The caller takes over what the value holds.
    RValue contents;
    contents.v64 = value.v64;
    SetTag(contents, TagOf(value));
    SetTag(value, Tag(VALUE_UNSET));
    return contents;
}

void SetMemberSlow(const QFRValue& holder, const GameVar& var, const QFRValue& value)
{
    QFRValue copy(value);
    if (holder.kind == VALUE_OBJECT) {
        ContextOwner owner(holder.pObj);
        QFTWS_Variable_SetValue(holder, var.slot(), ARRAY_INDEX_NO_INDEX, &copy);
    } else {
        QFTWS_Variable_SetValue(holder, var.slot(), ARRAY_INDEX_NO_INDEX, &copy);
    }
}

namespace {

// An object's own variable, made when missing: GetQFVarRefL's lookup without its
// virtual step (the object's override is final). A constructor writes every field of
// every struct it makes this way.
QFRValue* OwnVariable(CInstance* self, const GameVar& var)
{
    return static_cast<QFRValue*>(static_cast<QFObjectBase*>(self)->InternalGetQFVar(var.slot()));
}

}  // namespace

QFRValue& Own(CInstance* self, const GameVar& var) { return *OwnVariable(self, var); }

void SetOwn(CInstance* self, const GameVar& var, const QFRValue& value)
{
    // Only a value that holds a reference runs the collector's barrier against the
    // owner; a plain one needs none named.
    if (!KIND_NEEDS_REF(value.kind)) [[likely]] {
        *OwnVariable(self, var) = value;
        return;
    }
    ContextOwner owner(self);
    *OwnVariable(self, var) = value;
}

QFRValue BuiltinValue(CInstance* self, const BuiltinVar& var)
{
    QFRValue value;
    Variable_GetBuiltIn_Direct(self, var.id(), ARRAY_INDEX_NO_INDEX, &value);
    return value;
}

void SetBuiltinValue(CInstance* self, const BuiltinVar& var, const QFRValue& value)
{
    QFRValue copy(value);
    Variable_SetBuiltIn_Direct(self, var.id(), ARRAY_INDEX_NO_INDEX, &copy);
}

QFRValue IndexSlow(const QFRValue& array, int i)
{
    QFRValue copy(array);
    return *copy[i];
}

void SetIndex(QFRValue& array, const QFRValue& i, const QFRValue& value)
{
    QFRValue* element = array(int(i));            // pushes the array's holder as the store's owner
    *element = value;
    PopContextStack();
}

QFRValue NewEmptyStruct(CInstance* self, CInstance* other)
{
    QFRValue result;
    QFTWS_CallLegacyFunction(self, other, result, 0, f_new_object.id(), nullptr);
    return result;
}

QFRValue NewArray(CInstance* self, CInstance* other, std::initializer_list<QFRValue> items)
{
    QFRValue result;
    if (items.size() == 0) {
        QFTWS_CreateConstantArray(result, self, 0);
        return result;
    }
    ArgPointers pointers(nullptr, items);
    QFTWS_CallLegacyFunction(self, other, result, pointers.count(), f_new_array.id(), pointers.data());
    return result;
}

void LinkStaticSlow(CInstance* self, GameScriptId script)
{
    QFTWS_SetStaticObject(self, reinterpret_cast<CInstance*>(QFTWS_GetStaticObject(script.id())));
}

void LiteralConstructor::Make() const
{
    // The last one belongs to a game that is gone, with its objects: it is dropped, not released.
    m_method = RValue{};
    QFSetScriptRef(&m_method, m_function, nullptr);
    // Without the container (no game loaded) nothing would keep it: it is made again next time.
    if (g_pGCObjectContainer == nullptr) {
        m_linkedAt = kNone;
        return;
    }
    AddGlobalObject(m_method.pObj);
    m_linkedAt = g_gameLinkCount;
    m_world = g_GCObjectWorld;
}

void BindGlobal(const GameVar& name, PFUNC_TWS_SCRIPT function) { SetGlobal(name, QFRValue(function, nullptr)); }
