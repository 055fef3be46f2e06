// Properties of the object model: the hook lookup rule, get-own, has, get and [[Get]],
// can-put, put, define and delete, property descriptors, accessor calls, accessor
// holders and struct literals, the shared prototypes, and a struct's text and JSON.
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <functional>
#include <string>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/js_arrays.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_str_builder.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/json_encode.h"
#include "script/js_functions.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/value_support.h"

namespace {

// What the last accessor native saw.
struct CallRecord {
    // Counts calls since the last reset. SetUp clears the records, and loops that expect one call
    // per round clear them again themselves.
    int calls = 0;
    QFObjectBase* self = nullptr;
    QFObjectBase* other = nullptr;
    // Starts at -1 so that a native that never ran can be told from one called with no arguments,
    // which leaves 0.
    int argc = -1;
    double arg = 0;
};
// The natives are plain function pointers and cannot capture anything, so they report through
// these two records: getters write the first, setters the second.
CallRecord s_getter, s_setter;

// Shared by the natives that receive both self and other. args is read only when argc is above 0,
// so a null args goes with an argc of 0.
void Record(CallRecord& record, CInstance* self, CInstance* other, int argc, RValue* args)
{
    ++record.calls;
    // The cast keeps the address, which lets a test compare the record directly with the object it
    // passed in.
    record.self = reinterpret_cast<QFObjectBase*>(self);
    record.other = reinterpret_cast<QFObjectBase*>(other);
    record.argc = argc;
    // Anything but a real first argument is recorded as 0, so tests pass nonzero reals when they
    // want to see the value arrive.
    record.arg = argc > 0 && args[0].Kind() == VALUE_REAL ? args[0].val : 0;
}

// Each getter answers with its own number, 42 here, 7 and 9 below, so the result alone tells which
// calling route was taken.
void Getter42(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Record(s_getter, self, other, argc, args);
    SetReal(&result, 42);
}

void RecordingSetter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Record(s_setter, self, other, argc, args);
    SetReal(&result, -1);   // a setter's result is dropped
}

// This signature carries no other object and no argument array, so only self and calls are
// recorded; the remaining fields keep their reset values.
void CppBuiltinGetter(QFObjectBase* self, int, RValue* out)
{
    s_getter.self = self;
    ++s_getter.calls;
    SetReal(out, 7);
}

// Reads val without looking at the kind, so the value handed to it has to be a real.
void CppBuiltinSetter(QFObjectBase* self, int, RValue* value)
{
    s_setter.self = self;
    ++s_setter.calls;
    s_setter.arg = value->val;
}

// The compiled convention passes the result by reference and returns that same reference. Its
// arguments are an array of pointers, which Record does not take, so null is recorded instead.
QFRValue& CompiledGetter(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue**)
{
    Record(s_getter, self, other, argc, nullptr);
    SetReal(&result, 9);
    return result;
}

void CustomText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Printed while quoting is off: a string comes out bare even inside an array.
    RValue word;
    QFSetString(&word, "bare");
    QFStrBuilder text;
    text << "custom " << word;
    QFCreateString(&result, text.buffer());
    // word still holds its own string reference at this point; it is dropped once the text has
    // been copied into the builder.
    FREE_RValue(&word);
}

// Has the signature that SetProperty takes for native properties: the result is a pointer in third
// place and the arguments are an array of pointers.
void GetAnswer(QFObjectBase*, QFObjectBase*, RValue* result, int, RValue**) { SetReal(result, 42); }

// Both hooks below add to this one counter, so a test that triggers a read and a define expects 2.
int s_hookCalls = 0;
QFObjectBase* s_hookObject = nullptr;

// Ignores the name and answers 5 for whatever is asked. A read of a name that nobody stored then
// proves that the hook ran. The attributes travel in the flags of the result.
void FixedGetOwn(QFObjectBase* obj, RValue* out, const char*)
{
    ++s_hookCalls;
    s_hookObject = obj;
    SetReal(out, 5);
    out->flags = PROPERTY_DEFAULT;
}

// Answers 0 and stores nothing, which tells it apart from the default define, which answers 1 and
// leaves a property behind.
int RefusingDefine(QFObjectBase* obj, const char*, RValue*, bool)
{
    ++s_hookCalls;
    s_hookObject = obj;
    return 0;
}

// Works on its by-value parameter, so the flags of the caller's value stay as they were.
RValue WithFlags(RValue value, uint32_t flags)
{
    value.flags = flags;
    return value;
}

// With the default flags of 0 the holder is neither writable, enumerable nor configurable, so a
// result that depends on a holder's functions cannot come from its attributes.
RValue Holder(QFObjectBase* holder, uint32_t flags = 0) { return WithFlags(ObjectValue(holder), flags); }

// What printing the value gives; the buffer is freed also when a report raises.
std::string TextOf(const RValue& value)
{
    // The destructor runs on each way out of TextOf, including an exception thrown by a report in
    // the middle of printing.
    struct Block {
        char* text = nullptr;
        int capacity = 0;
        ~Block() { MemoryManager::Free(text); }
    } block;
    // Buffer, cursor and capacity all start empty, which leaves the allocation to STRING_RValue;
    // the block then gives the memory back through MemoryManager.
    char* cursor = block.text;
    STRING_RValue(&cursor, &block.text, &block.capacity, &value);
    // A std::string cannot be built from null, so a buffer that was never allocated becomes the
    // empty string. The text is copied into the result before the block frees the buffer.
    return block.text != nullptr ? block.text : "";
}

// Gives each test a fresh global root and zeroed call records, and frees the objects afterwards,
// so the tests do not free objects one by one. What they do release themselves are the references
// of values they own.
class ObjectModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The whole option word is saved, not just the bit set next, so TearDown puts back the
        // other bits as well.
        m_subFunctions = g_subFunctionsOption;
        g_subFunctionsOption |= 1;   // struct members are named by the instance names
        MakeGlobalRoot();
        s_getter = CallRecord{};
        s_setter = CallRecord{};
        s_hookCalls = 0;
        s_hookObject = nullptr;
    }
    void TearDown() override
    {
        // Pointers to objects kept from a test dangle after this; the recorded ones are cleared by
        // the next SetUp before they are compared again.
        FreeEveryObject();
        g_subFunctionsOption = m_subFunctions;
    }

    static QFObjectBase* Standard()
    {
        RValue made;
        SetUndefined(&made);
        JS_StandardBuiltInObjectConstructor(made, nullptr, nullptr, 0, nullptr);
        return made.pObj;
    }
    // A standard struct whose prototype is proto.
    static QFObjectBase* Inheriting(QFObjectBase* proto)
    {
        QFObjectBase* obj = Standard();
        // Replaces the shared prototype that the constructor installed. When proto is itself a
        // standard struct, the chain runs from obj to proto to the shared prototype.
        obj->m_pPrototype = proto;
        return obj;
    }
    // Stores value (with its flags) as the property, bypassing the object model.
    static void Put(QFObjectBase* obj, const char* name, RValue value)
    {
        // Add takes its own reference to a string and the next line drops the caller's. Put(obj,
        // "name", Text("kart")) therefore hands the text over and leaves its count at 1.
        obj->Add(name, value, int(value.flags));
        FREE_RValue(&value);
    }
    // The result is a view: it holds no reference of its own, so it must not be freed and is good
    // only as long as the property keeps its value.
    static RValue Own(QFObjectBase* obj, const char* name)
    {
        RValue out;
        JS_GetOwnProperty(obj, &out, name);
        return out;
    }
    static std::string StructText(QFObjectBase* obj)
    {
        RValue result;
        SetUndefined(&result);
        // Calls the native directly with obj as self, whereas TextOf reaches it through the
        // general printing of a value.
        F_TWS_Object_prototype_toString(result, reinterpret_cast<CInstance*>(obj), nullptr, 0, nullptr);
        std::string text = RValueText(result);
        FREE_RValue(&result);
        return text;
    }
    // Takes names and values in turn and takes over their references: all arguments are freed once
    // the struct is built, so a text passed in must not be freed again by the test. An odd count
    // is passed on as it is.
    static QFObjectBase* Literal(std::initializer_list<RValue> pairs)
    {
        // The elements of an initializer list are const, while the native wants a mutable array,
        // hence the copy.
        std::vector<RValue> args(pairs);
        RValue made;
        SetUndefined(&made);
        F_JSNewObject(made, nullptr, nullptr, int(args.size()), args.data());
        for (RValue& arg : args) FREE_RValue(&arg);
        return made.pObj;
    }
    static RValue Function(JSBuiltin fn) { return ObjectValue(JS_SetupFunction(fn, 0, false)); }

    // During gives back the text of a report that breaks off the call, while Suppressed lets the
    // report return so that the code after it runs too.
    ErrorCapture m_errors;
    int32_t m_subFunctions = 0;
};

// ---------------------------------------------------------------- hooks and reads

TEST_F(ObjectModelTest, TheNearestHookOnTheChainIsAppliedToTheObjectItself)
{
    QFObjectBase* proto = Standard();
    proto->m_getOwnProperty = FixedGetOwn;
    proto->m_defineOwnProperty = RefusingDefine;
    QFObjectBase* child = Inheriting(proto);
    // A standard struct comes with its own hooks. They are cleared so that the search has to move
    // on to the prototype's.
    child->m_getOwnProperty = nullptr;
    child->m_defineOwnProperty = nullptr;

    EXPECT_EQ(Own(child, "anything").val, 5.0);
    // The hook was found on proto but is handed child, the object the read started from.
    EXPECT_EQ(s_hookObject, child);

    RValue value = Real(1);
    EXPECT_EQ(JS_DefineOwnProperty(child, "x", &value, false), 0);
    EXPECT_EQ(s_hookObject, child);
    // One call from the read and one from the define: the hooks share the counter.
    EXPECT_EQ(s_hookCalls, 2);
    // The refusal is final: the default define did not run after the hook answered 0.
    EXPECT_EQ(child->FindValue("x"), nullptr);

    // No object with a get-own hook: nothing is visible, not even a variable it holds;
    // no define hook: the default define stores.
    QFObjectBase* bare = NewStruct();
    bare->m_getOwnProperty = nullptr;
    bare->m_deleteProperty = nullptr;
    bare->m_defineOwnProperty = nullptr;
    // Add goes straight to the variables and needs no hook, so the value is really there while the
    // reads below do not see it.
    bare->Add("held", 3.0, PROPERTY_DEFAULT);
    EXPECT_EQ(Own(bare, "held").Kind(), uint32_t(VALUE_UNSET));
    EXPECT_FALSE(JS_HasProperty(bare, "held"));
    EXPECT_EQ(JS_DefineOwnProperty(bare, "x", &value, false), 1);
    EXPECT_EQ(bare->FindValue("x")->val, 1.0);
}

TEST_F(ObjectModelTest, AnOwnReadIsAViewWithTheAttributesAndNamesANewName)
{
    QFObjectBase* obj = Standard();
    Put(obj, "name", WithFlags(Text("kart"), PROPERTY_ENUMERABLE));
    const RValue* stored = obj->FindValue("name");
    // Taken before the read, since the test is about whether reading changes the count.
    const int refs = stored->pRefString->m_refCount;

    RValue read = Own(obj, "name");
    // The same string object, not a copy with equal text.
    EXPECT_EQ(read.pRefString, stored->pRefString);
    EXPECT_EQ(read.flags, uint32_t(PROPERTY_ENUMERABLE));
    EXPECT_EQ(stored->pRefString->m_refCount, refs);   // no reference taken

    // Must come before the read below, which gives the name a slot. The name must also stay unique
    // to this test, because an earlier use would already have created the slot and this would no
    // longer be -1.
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "neverNamedBefore"), -1);
    EXPECT_EQ(Own(obj, "neverNamedBefore").Kind(), uint32_t(VALUE_UNSET));
    // The property was absent, yet asking for it has registered the name, so the lookup now finds
    // a slot number of 0 or above.
    EXPECT_GE(Code_Variable_Find_Slot_From_Name(nullptr, "neverNamedBefore"), 0);
}

TEST_F(ObjectModelTest, LookupsWalkTheChainAndGetCallsAGetterWithTheStartingObject)
{
    QFObjectBase* proto = Standard();
    Put(proto, "shared", Real(1));
    Put(proto, "shadowed", Real(2));
    Put(proto, "computed", Holder(JS_SetupProperty(Getter42, nullptr)));
    Put(proto, "writeOnly", Holder(JS_SetupProperty(nullptr, RecordingSetter)));
    QFObjectBase* child = Inheriting(proto);
    // Hides the 2 on the prototype: the walk stops at the first object that has the name, so 3 is
    // expected.
    Put(child, "shadowed", Real(3));

    struct Case {
        const char* name;
        bool has;
        uint32_t kind;       // of [[Get]]
        double value;
    };
    // A property with a setter but no getter exists and reads as undefined, while a name found
    // nowhere on the chain reads as unset. Callers can tell the two apart by kind.
    const Case cases[] = {
        {"shared", true, VALUE_REAL, 1},
        {"shadowed", true, VALUE_REAL, 3},
        {"computed", true, VALUE_REAL, 42},
        {"writeOnly", true, VALUE_UNDEFINED, 0},
        {"missing", false, VALUE_UNSET, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JS_HasProperty(child, c.name), c.has);
        RValue got;
        F_JS_Object_Get(child, &got, c.name);
        EXPECT_EQ(got.Kind(), c.kind);
        // For the other kinds the value column is just a filler, so val is compared for reals
        // alone.
        if (c.kind == VALUE_REAL) {
            EXPECT_EQ(got.val, c.value);
        }
    }
    // Five names were read and just one of them has a getter. JS_HasProperty looked at the same
    // name without calling it, or the count would be 2.
    EXPECT_EQ(s_getter.calls, 1);
    // The holder sits on the prototype, but the getter receives the object the lookup began with,
    // both as self and as other.
    EXPECT_EQ(s_getter.self, child);
    EXPECT_EQ(s_getter.other, child);
    EXPECT_EQ(s_getter.argc, 0);

    // The plain read gives the holder itself and calls nothing.
    RValue raw;
    JS_GetProperty(child, &raw, "computed");
    EXPECT_TRUE(JS_IsAccessorDescriptor(&raw));
    EXPECT_EQ(s_getter.calls, 1);
}

// ---------------------------------------------------------------- can-put and put

TEST_F(ObjectModelTest, CanPutFollowsOwnAttributesThenTheChain)
{
    struct Case {
        const char* what;
        // Receives both objects whether or not they are linked, so one signature serves own and
        // inherited properties.
        std::function<void(QFObjectBase* obj, QFObjectBase* proto)> setUp;
        bool withPrototype;
        bool extensible;
        bool expected;
    };
    // The value is captured by copy and stored when the row runs. Put frees its argument, so a row
    // must not be run twice with a counted value; the rows here use numbers and undefined.
    auto own = [](RValue value) { return [value](QFObjectBase* obj, QFObjectBase*) { Put(obj, "p", value); }; };
    auto inherited = [](RValue value) { return [value](QFObjectBase*, QFObjectBase* proto) { Put(proto, "p", value); }; };
    // The holder is created when a row calls this, and has no attributes. Its rows are thus
    // decided by the presence of a setter, not by the writable flag.
    auto holder = [](JSBuiltin setter) { return Holder(JS_SetupProperty(Getter42, setter)); };
    // An own property decides by itself, even on a closed object. An inherited data property
    // decides by its writable flag, so a writable one allows the put on a closed object. An
    // inherited accessor without a setter does not block the put here, although an own one does.
    // Undefined values are passed over, which leaves the decision to the extensible flag.
    const Case cases[] = {
        {"own writable", own(WithFlags(Real(1), PROPERTY_WRITABLE)), false, false, true},
        {"own read-only", own(WithFlags(Real(1), PROPERTY_DEFAULT & ~PROPERTY_WRITABLE)), false, true, false},
        {"own accessor with a setter", [&](QFObjectBase* o, QFObjectBase*) { Put(o, "p", holder(RecordingSetter)); }, false, false, true},
        {"own accessor without a setter", [&](QFObjectBase* o, QFObjectBase*) { Put(o, "p", holder(nullptr)); }, false, true, false},
        {"own undefined counts as absent", own(WithFlags(Undefined(), PROPERTY_WRITABLE)), false, false, false},
        {"absent, extensible", [](QFObjectBase*, QFObjectBase*) {}, false, true, true},
        {"absent, not extensible", [](QFObjectBase*, QFObjectBase*) {}, false, false, false},
        {"inherited read-only", inherited(Real(1)), true, true, false},
        {"inherited writable on a closed object", inherited(WithFlags(Real(1), PROPERTY_WRITABLE)), true, false, true},
        {"inherited accessor without a setter", [&](QFObjectBase*, QFObjectBase* p) { Put(p, "p", holder(nullptr)); }, true, true, true},
        {"inherited undefined", inherited(Undefined()), true, false, false},
        {"nothing on the chain", [](QFObjectBase*, QFObjectBase*) {}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFObjectBase* proto = Standard();
        QFObjectBase* obj = Standard();
        // Null removes the shared standard prototype as well, so the rows without a prototype test
        // the object alone.
        obj->m_pPrototype = c.withPrototype ? proto : nullptr;
        c.setUp(obj, proto);
        // Done after setUp, so the object is closed with its property already in place.
        if (!c.extensible) obj->m_flags &= ~OBJ_FLAG_EXTENSIBLE;
        EXPECT_EQ(JS_CanPut(obj, "p"), c.expected);
    }
}

TEST_F(ObjectModelTest, PutCreatesWithDefaultAttributesAndKeepsThoseOfAnExistingProperty)
{
    QFObjectBase* proto = Standard();
    // Has to be writable: an inherited read-only property would refuse the put instead of letting
    // obj get its own.
    Put(proto, "inherited", WithFlags(Real(1), PROPERTY_WRITABLE));
    QFObjectBase* obj = Inheriting(proto);
    Put(obj, "kept", WithFlags(Real(1), PROPERTY_WRITABLE));

    RValue two = WithFlags(Real(2), PROPERTY_ENUMERABLE);   // a value's own flags do not travel
    EXPECT_EQ(JS_Object_Put(obj, &two, "fresh", true), 1);
    EXPECT_EQ(JS_Object_Put(obj, &two, "kept", true), 1);
    EXPECT_EQ(JS_Object_Put(obj, &two, "inherited", true), 1);
    struct Case {
        const char* name;
        uint32_t flags;
    };
    // The value was stored with the enumerable flag alone, and that flag shows up nowhere as such:
    // new properties get the default set and the existing one keeps just writable.
    for (const Case& c : {Case{"fresh", PROPERTY_DEFAULT}, Case{"kept", PROPERTY_WRITABLE}, Case{"inherited", PROPERTY_DEFAULT}}) {
        SCOPED_TRACE(c.name);
        RValue own = Own(obj, c.name);
        EXPECT_EQ(own.val, 2.0);
        EXPECT_EQ(own.flags, c.flags);
    }
    // The put made a property on obj that hides this one; the prototype's own value is not
    // written.
    EXPECT_EQ(proto->FindValue("inherited")->val, 1.0);

    // Putting the property's own value back is safe: the new reference comes first.
    Put(obj, "name", WithFlags(Text("kart"), PROPERTY_DEFAULT));
    // The view shares the stored string, whose count is 1. Dropping the old value before taking
    // the new reference would free the text that is about to be stored.
    RValue view = Own(obj, "name");
    EXPECT_EQ(JS_Object_Put(obj, &view, "name", false), 1);
    EXPECT_EQ(RValueText(*obj->FindValue("name")), std::string("kart"));
    // One reference was taken and one dropped, so the count is back where it began.
    EXPECT_EQ(obj->FindValue("name")->pRefString->m_refCount, 1);
}

// Adding a variable's own value to it keeps the value: its text, held only there, is
// neither freed nor counted twice.
TEST_F(ObjectModelTest, AddingAVariablesOwnValueKeepsIt)
{
    QFObjectBase* obj = Standard();
    obj->Add("name", "only here", 0);
    RValue* held = obj->FindValue("name");
    ASSERT_NE(held, nullptr);
    // With a count of 1 the variable is the sole owner, so releasing the old value too early would
    // destroy the text. A higher count would hide that.
    ASSERT_EQ(held->pRefString->m_refCount, 1);
    // The argument refers to the very variable that is being written, so source and target are
    // one.
    obj->Add("name", *held, PROPERTY_WRITABLE);
    // Looked up again so that the test does not rely on the earlier pointer staying good across
    // Add.
    held = obj->FindValue("name");
    EXPECT_EQ(RValueText(*held), std::string("only here"));
    EXPECT_EQ(held->pRefString->m_refCount, 1);
}

TEST_F(ObjectModelTest, PutThroughAnAccessorCallsItsSetterWithTheObjectAndCreatesNothing)
{
    QFObjectBase* proto = Standard();
    Put(proto, "p", Holder(JS_SetupProperty(nullptr, RecordingSetter)));
    QFObjectBase* obj = Inheriting(proto);
    QFObjectBase* withOwn = Standard();
    Put(withOwn, "p", Holder(JS_SetupProperty(nullptr, RecordingSetter)));

    // One target inherits the accessor and the other owns it; both must behave alike and pass
    // themselves, not the holder's owner, to the setter.
    for (QFObjectBase* target : {obj, withOwn}) {
        // Cleared for each target, so that one call is expected both times.
        s_setter = CallRecord{};
        RValue value = Real(8);
        JS_Object_Put(target, &value, "p", true);
        EXPECT_EQ(s_setter.calls, 1);
        EXPECT_EQ(s_setter.self, target);
        EXPECT_EQ(s_setter.other, target);
        EXPECT_EQ(s_setter.argc, 1);
        EXPECT_EQ(s_setter.arg, 8.0);
    }
    // An inherited setter takes the value and no own property appears beside it to hide the
    // accessor.
    EXPECT_EQ(obj->FindValue("p"), nullptr);
    // The holder is still in place; had the put replaced it, the property would now be the number
    // 8.
    EXPECT_TRUE(JS_IsAccessorDescriptor(withOwn->FindValue("p")));
}

TEST_F(ObjectModelTest, ARefusedPutChangesNothingAndReportsWhenAskedToThrow)
{
    QFObjectBase* obj = Standard();
    // Real gives no attributes, so the property is not writable and the put is refused.
    Put(obj, "fixed", Real(1));
    RValue two = Real(2);
    EXPECT_EQ(JS_Object_Put(obj, &two, "fixed", false), 0);
    // A refusal with the last argument true raises a report. The quiet call above returns 0 and
    // does nothing else.
    EXPECT_EQ(m_errors.During([&] { JS_Object_Put(obj, &two, "fixed", true); }).find("NoMessage") != std::string::npos, true);
    EXPECT_EQ(obj->FindValue("fixed")->val, 1.0);

    // Starts at a value that the put does not give, so the 0 below must have been returned after
    // the suppressed report.
    int result = -1;
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { result = JS_Object_Put(obj, &two, "fixed", true); }));
    EXPECT_EQ(result, 0);
}

TEST_F(ObjectModelTest, PutToAnArgumentsElementWritesTheElement)
{
    RValue args[2] = {Real(1), Real(2)};
    RValue made;
    SetUndefined(&made);
    CreateArgumentsObject(&made, nullptr, 2, args, true);
    RValue value = Real(5);
    // The name "1" is taken as the index of the second element, which held 2. The read below goes
    // by the same name and finds 5.
    JS_Object_Put(made.pObj, &value, "1", true);
    EXPECT_EQ(Own(made.pObj, "1").val, 5.0);
    EXPECT_EQ(made.pObj->FindValue("1"), nullptr);   // no named property beside the element
}

// ---------------------------------------------------------------- define

TEST_F(ObjectModelTest, DefineFollowsTheAttributesOfTheCurrentProperty)
{
    // Unset stands for no property at all in both the before and the after column, since a read of
    // an absent property gives unset too.
    const RValue kAbsent = Unset();
    struct Case {
        const char* what;
        RValue current;          // unset: absent
        bool extensible;
        RValue descriptor;
        bool done;
        RValue after;            // the property afterwards (value and flags)
    };
    // In the flags 1 is enumerable, 2 configurable and 4 writable. Without 2 a property cannot
    // gain 2 or 1, and without 4 it cannot change its value, but it can lose 1: flags 1 with an
    // equal value and descriptor flags 0 end as 0. NaN over NaN is refused because the two do not
    // compare equal, and Int32(1) does not count as Real(1).
    const Case cases[] = {
        {"absent on a closed object", kAbsent, false, WithFlags(Real(1), 7), false, kAbsent},
        {"absent", kAbsent, true, WithFlags(Real(1), 5), true, WithFlags(Real(1), 5)},
        {"undefined, frozen, is replaced as new", Undefined(), true, WithFlags(Real(2), 1), true, WithFlags(Real(2), 1)},
        {"undefined on a closed object", Undefined(), false, WithFlags(Real(2), 1), false, Undefined()},
        {"generic descriptor", Real(1), true, Unset(), true, Real(1)},
        {"the same value and attributes", Real(1), true, Real(1), true, Real(1)},
        {"the same text", Text("a"), true, Text("a"), true, Text("a")},
        {"configurable: anything goes", WithFlags(Real(1), 2), true, WithFlags(Text("b"), 5), true, WithFlags(Text("b"), 5)},
        {"non-configurable made configurable", WithFlags(Real(1), 4), true, WithFlags(Real(1), 6), false, WithFlags(Real(1), 4)},
        {"non-configurable made enumerable", WithFlags(Real(1), 4), true, WithFlags(Real(1), 5), false, WithFlags(Real(1), 4)},
        {"non-configurable but writable: new value", WithFlags(Real(1), 4), true, WithFlags(Real(2), 4), true, WithFlags(Real(2), 4)},
        {"read-only: new value", Real(1), true, Real(2), false, Real(1)},
        {"read-only made writable", Real(1), true, WithFlags(Real(1), 4), false, Real(1)},
        {"read-only: another kind of the same number", Real(1), true, Int32(1), false, Real(1)},
        {"read-only: NaN over NaN", Real(NAN), true, Real(NAN), false, Real(NAN)},
        {"read-only, enumerable dropped, same value", WithFlags(Real(1), 1), true, Real(1), true, Real(1)},
    };
    for (const Case& c : cases) {
        // Each row runs in both modes on a new object. The outcome must be the same; only the
        // return value of a refusal differs.
        for (bool throwOnFail : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (throwOnFail ? ", throwing" : ""));
            QFObjectBase* obj = Standard();
            if (c.current.Kind() != VALUE_UNSET) {
                RValue current;
                SetUndefined(&current);
                // The row is used twice and Put frees what it is given, so the property gets a
                // copy with its own reference. The flags come along, as Put reads the attributes
                // from them.
                COPY_RValue(&current, &c.current);
                Put(obj, "p", current);
            }
            if (!c.extensible) obj->m_flags &= ~OBJ_FLAG_EXTENSIBLE;
            RValue descriptor = c.descriptor;
            // 1 means done, 0 refused and 2 refused with throwing asked for. The refusal is told
            // by the return value alone, with no report to capture, unlike a refused
            // JS_Object_Put.
            EXPECT_EQ(JS_DefineOwnProperty(obj, "p", &descriptor, throwOnFail), c.done ? 1 : throwOnFail ? 2 : 0);
            RValue after = Own(obj, "p");
            // Stops the test on a wrong kind, because the comparisons below read the value
            // according to it.
            ASSERT_EQ(after.Kind(), c.after.Kind());
            EXPECT_EQ(after.flags, c.after.flags);
            if (after.Kind() == VALUE_REAL) {
                // NaN equals nothing, itself included, so it is mapped to 0 on both sides before
                // comparing.
                EXPECT_EQ(std::isnan(after.val) ? 0.0 : after.val, std::isnan(c.after.val) ? 0.0 : c.after.val);
            }
            if (after.Kind() == VALUE_STRING) {
                EXPECT_STREQ(RValueText(after), RValueText(c.after));
            }
        }
    }
    // Freed after the last use of the table. The rows are const, so the references are dropped
    // through copies; current, descriptor and after each hold a text of their own.
    for (const Case& c : cases) {
        RValue a = c.current, d = c.descriptor, b = c.after;
        FREE_RValue(&a);
        FREE_RValue(&d);
        FREE_RValue(&b);
    }
}

TEST_F(ObjectModelTest, DefineSwitchesBetweenDataAndAccessorOnlyWhenConfigurable)
{
    struct Case {
        const char* what;
        bool currentAccessor;
        uint32_t currentFlags;
        uint32_t descriptorFlags;
        bool done;
        // In the first row 3 and 6 share bit 2, and bit 4 comes from the descriptor, which gives
        // 6. In the second 2 and 3 share bit 2 and the descriptor has no 4, so 2 remains. A
        // refused row keeps its current flags.
        uint32_t flagsAfter;
    };
    // Enumerable and configurable become the logical and of both sides; writable is the descriptor's.
    const Case cases[] = {
        {"data to accessor", false, 3, 6, true, 6},
        {"data to accessor, enumerable kept off", false, 2, 3, true, 2},
        {"non-configurable data to accessor", false, 1, 1, false, 1},
        {"accessor to data", true, 2, 7, true, 6},
        {"non-configurable accessor to data", true, 0, 4, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFObjectBase* obj = Standard();
        QFObjectBase* holder = JS_SetupProperty(Getter42, nullptr);
        Put(obj, "p", c.currentAccessor ? Holder(holder, c.currentFlags) : WithFlags(Real(1), c.currentFlags));
        // The descriptor is of the opposite sort to the current property, so each row that
        // succeeds is a switch.
        RValue descriptor = c.currentAccessor ? WithFlags(Real(5), c.descriptorFlags)
                                              : Holder(JS_SetupProperty(Getter42, nullptr), c.descriptorFlags);
        EXPECT_EQ(JS_DefineOwnProperty(obj, "p", &descriptor, false), c.done ? 1 : 0);
        RValue after = Own(obj, "p");
        EXPECT_EQ(after.flags, c.flagsAfter);
        // An accessor is found afterwards in two cases: it was one and the switch was refused, or
        // it was data and the switch was done. That is when the two flags differ.
        EXPECT_EQ(JS_IsAccessorDescriptor(&after), c.currentAccessor != c.done);
        if (c.done && c.currentAccessor) {
            EXPECT_EQ(after.val, 5.0);
        }
        if (c.done && !c.currentAccessor) {
            // The property now refers to the descriptor's holder itself, not to a new one with the
            // same functions.
            EXPECT_EQ(after.pObj, descriptor.pObj);
        }
    }
}

TEST_F(ObjectModelTest, AnAccessorOverAnAccessorIsReportedAndStored)
{
    QFObjectBase* first = JS_SetupProperty(Getter42, nullptr);
    RValue second = Holder(JS_SetupProperty(nullptr, RecordingSetter), PROPERTY_CONFIGURABLE | PROPERTY_ENUMERABLE);
    {
        QFObjectBase* obj = Standard();
        Put(obj, "p", Holder(first, PROPERTY_CONFIGURABLE));
        // The report comes even though throwing was not asked for, so it does not depend on the
        // last argument.
        EXPECT_NE(m_errors.During([&] { JS_DefineOwnProperty(obj, "p", &second, false); }).find("these are both accessors i guess??"),
                  std::string::npos);
    }
    // When the report returns, the define goes on to store the new accessor with its flags.
    for (bool throwOnFail : {false, true}) {
        SCOPED_TRACE(throwOnFail);
        QFObjectBase* obj = Standard();
        Put(obj, "p", Holder(first, PROPERTY_CONFIGURABLE));
        int result = -1;
        EXPECT_TRUE(ErrorCapture::Suppressed([&] { result = JS_DefineOwnProperty(obj, "p", &second, throwOnFail); }));
        EXPECT_EQ(result, 1);
        RValue after = Own(obj, "p");
        // The two holders are not merged: the property ends up with the second one, which has a
        // setter and no getter.
        EXPECT_EQ(after.pObj, second.pObj);
        EXPECT_EQ(after.flags, uint32_t(PROPERTY_CONFIGURABLE | PROPERTY_ENUMERABLE));

        // The same holder again is no change at all.
        RValue same = Holder(second.pObj, PROPERTY_CONFIGURABLE | PROPERTY_ENUMERABLE);
        // An equal descriptor is recognised before the accessor check, so defining the same holder
        // again succeeds with no report.
        EXPECT_EQ(m_errors.During([&] { EXPECT_EQ(JS_DefineOwnProperty(obj, "p", &same, false), 1); }), "");
    }
}

TEST_F(ObjectModelTest, DefineTakesAReferenceAndNamesComeAsStringValuesToo)
{
    QFObjectBase* obj = Standard();
    RValue text = WithFlags(Text("shared"), PROPERTY_DEFAULT);
    RValue name = Text("label");
    EXPECT_EQ(JS_DefineOwnPropertyRV(obj, &name, &text, false), 1);
    EXPECT_EQ(obj->FindValue("label")->pRefString, text.pRefString);
    // One reference belongs to the test and one to the property, which shares the string instead
    // of copying it.
    EXPECT_EQ(text.pRefString->m_refCount, 2);
    FREE_RValue(&text);
    FREE_RValue(&name);
    // The test has given up its references, so the text is still there because the property
    // counted its own.
    EXPECT_STREQ(RValueText(*obj->FindValue("label")), "shared");
}

// ---------------------------------------------------------------- delete

TEST_F(ObjectModelTest, DeleteRemovesConfigurablePropertiesAndElements)
{
    struct Case {
        const char* what;
        const char* className;
        const char* name;
        bool strict;
        bool deleted;
        bool reported;
        bool element;            // kindAfter is that of element 1, else of the property
        // A deleted element stays in its storage as undefined, while a deleted property is gone,
        // which the comparison below treats as unset.
        uint32_t kindAfter;
    };
    // Deleting something absent succeeds. Refusal comes in two forms: a non-configurable property,
    // which is reported in strict mode, and an index past the end, here 2 with two elements. On a
    // plain struct "1" is an ordinary name that does not exist, so the answer is true and element
    // 1 keeps its number.
    const Case cases[] = {
        {"absent", "struct", "missing", true, true, false, false, VALUE_UNSET},
        {"unset", "struct", "unset", true, true, false, false, VALUE_UNSET},
        {"configurable", "struct", "loose", true, true, false, false, VALUE_UNSET},
        {"non-configurable", "struct", "fixed", false, false, false, false, VALUE_REAL},
        {"non-configurable, strict", "struct", "fixed", true, false, true, false, VALUE_REAL},
        {"an element", "Arguments", "1", false, true, false, true, VALUE_UNDEFINED},
        {"an array element", "Array", "1", false, true, false, true, VALUE_UNDEFINED},
        {"beyond the elements", "Array", "2", false, false, false, true, VALUE_REAL},
        {"digits on a struct", "struct", "1", false, true, false, true, VALUE_REAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFObjectBase* obj = Standard();
        // The class name decides whether digits are an element index. The objects are otherwise
        // the same in each row.
        obj->m_class = c.className;
        Put(obj, "unset", Unset());
        Put(obj, "loose", WithFlags(Real(1), PROPERTY_CONFIGURABLE));
        Put(obj, "fixed", WithFlags(Real(1), PROPERTY_DEFAULT & ~PROPERTY_CONFIGURABLE));
        // Two variables, so the indexes 0 and 1 exist. Element 1 is set to a number so that its
        // removal can be seen.
        QFObjectBase* storage = QFObjectBase::Alloc(2, VALUE_UNDEFINED, OBJECT_KIND_STRUCT, false);
        SetReal(storage->InternalGetQFVar(1), 3);
        obj->Add(1, storage, 0);   // raw slot 1: the element storage

        RValue out;
        // Starts as undefined, so the boolean checked below must have been written by the delete.
        SetUndefined(&out);
        const std::string report = m_errors.During([&] { JS_DeleteProperty(obj, &out, c.name, c.strict); });
        EXPECT_EQ(report.find("Trying to delete a non-configurable variable in a strict mode script.") != std::string::npos,
                  c.reported);
        // Answered also when the report raised.
        EXPECT_EQ(out.Kind(), uint32_t(VALUE_BOOL));
        EXPECT_EQ(out.val, c.deleted ? 1.0 : 0.0);
        const RValue* after = c.element ? storage->InternalReadQFVar(1) : obj->FindValue(c.name);
        // FindValue gives null for a missing name, which is counted as unset so that one column
        // covers both.
        EXPECT_EQ(after != nullptr ? after->Kind() : uint32_t(VALUE_UNSET), c.kindAfter);
    }
    QFObjectBase* obj = Standard();
    Put(obj, "fixed", Real(1));
    // Starts as true so that the false expected below shows that the answer was written after the
    // report returned.
    bool answer = true;
    EXPECT_TRUE(ErrorCapture::Suppressed([&] {
        RValue out;
        JS_DeleteProperty(obj, &out, "fixed", true);
        answer = out.val != 0;
    }));
    EXPECT_FALSE(answer);
}

// ---------------------------------------------------------------- descriptors

TEST_F(ObjectModelTest, DescriptorKindsFollowTheValue)
{
    struct Case {
        const char* what;
        RValue value;
        bool data, accessor, generic;
    };
    // Undefined still counts as data; unset is what makes a descriptor generic. An object is an
    // accessor by its kind, so an ordinary struct is a data value.
    const Case cases[] = {
        {"unset", Unset(), false, false, true},
        {"undefined", Undefined(), true, false, false},
        {"a number", Real(3), true, false, false},
        {"a struct", ObjectValue(Standard()), true, false, false},
        {"an accessor holder", ObjectValue(JS_SetupProperty(Getter42, nullptr)), false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(JS_IsDataDescriptor(&c.value), c.data);
        EXPECT_EQ(JS_IsAccessorDescriptor(&c.value), c.accessor);
        EXPECT_EQ(JS_IsGenericDescriptor(&c.value), c.generic);
    }
}

TEST_F(ObjectModelTest, ToPropertyDescriptorReadsTheFieldsAlongTheChain)
{
    RValue getter = Function(Getter42);
    RValue setter = Function(RecordingSetter);
    QFObjectBase* inheritedEnumerable = Literal({Text("enumerable"), Bool(true)});
    QFObjectBase* withValue = Literal({Text("value"), Real(3), Text("writable"), Bool(true), Text("configurable"), Bool(false)});
    // Puts the struct with enumerable between withValue and the shared prototype, so that this
    // field can be found only by walking the chain.
    withValue->m_pPrototype = inheritedEnumerable;

    struct Case {
        const char* what;
        RValue source;
        int result;
        uint32_t kind;
        uint32_t flags;
    };
    // The first row gives writable 4 plus the inherited enumerable 1, that is 5. A result of 1
    // marks a refused source: a getter that is no function, or an accessor field beside value or
    // writable. The presence of writable is enough for that, even when it is false. An undefined
    // getter is accepted and yields no holder, and a source that is no object is passed over with
    // 0.
    const Case cases[] = {
        {"value, writable and an inherited enumerable", ObjectValue(withValue), 0, VALUE_REAL, 5},
        {"attributes only", ObjectValue(Literal({Text("configurable"), Real(1)})), 0, VALUE_UNDEFINED, 2},
        {"a getter", ObjectValue(Literal({Text("get"), getter, Text("enumerable"), Bool(true)})), 0, VALUE_OBJECT, 1},
        {"both functions", ObjectValue(Literal({Text("get"), getter, Text("set"), setter})), 0, VALUE_OBJECT, 0},
        {"an undefined getter", ObjectValue(Literal({Text("get"), Undefined()})), 0, VALUE_UNDEFINED, 0},
        {"a getter that is a number", ObjectValue(Literal({Text("get"), Real(3)})), 1, VALUE_UNDEFINED, 0},
        {"a setter beside a value", ObjectValue(Literal({Text("set"), setter, Text("value"), Real(1)})), 1, VALUE_UNDEFINED, 0},
        {"a getter beside writable", ObjectValue(Literal({Text("get"), getter, Text("writable"), Bool(false)})), 1, VALUE_UNDEFINED, 0},
        {"not an object", Real(1), 0, VALUE_UNDEFINED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RValue out;
        SetUndefined(&out);
        RValue source = c.source;
        EXPECT_EQ(F_JS_ToPropertyDescriptor(&out, &source), c.result);
        EXPECT_EQ(out.Kind(), c.kind);
        EXPECT_EQ(out.flags, c.flags);
        if (out.Kind() == VALUE_REAL) {
            EXPECT_EQ(out.val, 3.0);
        }
        if (out.Kind() == VALUE_OBJECT) {
            ASSERT_TRUE(JS_IsAccessorDescriptor(&out));
            const RValue* get = out.pObj->InternalReadQFVar(0);
            ASSERT_NE(get, nullptr);
            // The struct held the function as an ordinary object value; in the holder it is marked
            // as an accessor value, with the getter in slot 0.
            EXPECT_EQ(get->Kind(), uint32_t(VALUE_ACCESSOR));
            EXPECT_EQ(get->pObj, getter.pObj);
            const RValue* set = out.pObj->InternalReadQFVar(1);
            // A holder without a setter may have nothing in slot 1, so null is tested first. The
            // comparison expects a setter in exactly the row that supplies both functions.
            EXPECT_EQ(set != nullptr && set->Kind() == VALUE_ACCESSOR && set->pObj == setter.pObj,
                      std::string(c.what) == "both functions");
        }
        FREE_RValue(&out);
    }
}

TEST_F(ObjectModelTest, FromPropertyDescriptorDescribesDataAndAccessors)
{
    // Turns a missing field into unset, which lets the checks below tell a field that is absent
    // from one that is present but undefined.
    auto field = [](QFObjectBase* obj, const char* name) {
        const RValue* value = obj->FindValue(name);
        return value != nullptr ? *value : Unset();
    };
    for (RValue nothing : {Unset(), WithFlags(Undefined(), PROPERTY_DEFAULT)}) {
        // Starts as a number to show that the result is overwritten with undefined, not left
        // alone.
        RValue out = Real(1);
        F_JS_FromPropertyDescriptor(&out, &nothing);
        EXPECT_EQ(out.Kind(), uint32_t(VALUE_UNDEFINED));
    }

    RValue data = WithFlags(Real(3), PROPERTY_WRITABLE | PROPERTY_ENUMERABLE);
    RValue out;
    SetUndefined(&out);
    F_JS_FromPropertyDescriptor(&out, &data);
    ASSERT_EQ(out.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(out.pObj->m_pPrototype, g_pStandardObjectPrototype);
    EXPECT_EQ(field(out.pObj, "value").val, 3.0);
    // The fields of the description get the default attributes, whatever the attributes of the
    // property they describe: this one is not configurable.
    EXPECT_EQ(field(out.pObj, "value").flags, uint32_t(PROPERTY_DEFAULT));
    struct Flag {
        const char* name;
        double value;
    };
    for (const Flag& f : {Flag{"writable", 1}, Flag{"enumerable", 1}, Flag{"configurable", 0}}) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(field(out.pObj, f.name).Kind(), uint32_t(VALUE_BOOL));
        EXPECT_EQ(field(out.pObj, f.name).val, f.value);
    }

    QFObjectBase* holder = JS_SetupProperty(Getter42, nullptr);
    RValue accessor = Holder(holder, PROPERTY_CONFIGURABLE);
    F_JS_FromPropertyDescriptor(&accessor, &accessor);   // out may be the descriptor itself
    ASSERT_EQ(accessor.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(field(accessor.pObj, "get").Kind(), uint32_t(VALUE_OBJECT));
    // The description names the same function object that the holder keeps in slot 0.
    EXPECT_EQ(field(accessor.pObj, "get").pObj, holder->InternalReadQFVar(0)->pObj);
    // A missing setter is still listed, as undefined, while value and writable are not listed at
    // all for an accessor.
    EXPECT_EQ(field(accessor.pObj, "set").Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(field(accessor.pObj, "configurable").val, 1.0);
    EXPECT_EQ(field(accessor.pObj, "value").Kind(), uint32_t(VALUE_UNSET));
    EXPECT_EQ(field(accessor.pObj, "writable").Kind(), uint32_t(VALUE_UNSET));

    // Back again: the same attributes and getter.
    RValue again;
    SetUndefined(&again);
    // The undefined "set" field does not spoil the way back: it counts as no setter, so the
    // description is accepted.
    EXPECT_EQ(F_JS_ToPropertyDescriptor(&again, &accessor), 0);
    EXPECT_EQ(again.flags, uint32_t(PROPERTY_CONFIGURABLE));
    ASSERT_TRUE(JS_IsAccessorDescriptor(&again));
    EXPECT_EQ(again.pObj->InternalReadQFVar(0)->pObj, holder->InternalReadQFVar(0)->pObj);
}

// ---------------------------------------------------------------- accessor calls

TEST_F(ObjectModelTest, AccessorCallsReachEveryKindOfFunction)
{
    QFObjectBase* self = Standard();
    auto holderOf = [](QFObjectBase* getter, QFObjectBase* setter) {
        // The setter goes first, as F_JSNewProperty expects, and a missing function is passed as
        // undefined to keep the positions.
        RValue args[2] = {setter != nullptr ? ObjectValue(setter) : Undefined(), getter != nullptr ? ObjectValue(getter) : Undefined()};
        RValue made;
        SetUndefined(&made);
        F_JSNewProperty(made, nullptr, nullptr, 2, args);
        return made;
    };
    auto pointerFunction = [](void* fn) {
        // Created without a native, so the pointer stored under the special name is the only way
        // to call this function.
        QFObjectBase* function = JS_SetupFunction(nullptr, 0, false);
        function->Add("[[Call_Cpp_Builtin]]", fn, 0);
        return function;
    };
    // The cast relies on JS_SetupFunction making a script reference, the kind that has the field
    // for a compiled function.
    CScriptRef* compiled = static_cast<CScriptRef*>(JS_SetupFunction(nullptr, 0, false));
    compiled->m_callCompiled = CompiledGetter;

    struct Case {
        const char* what;
        RValue holder;
        double got;          // 0: undefined
    };
    const Case cases[] = {
        {"native", holderOf(JS_SetupFunction(Getter42, 0, false), JS_SetupFunction(RecordingSetter, 0, false)), 42},
        {"[[Call_Cpp_Builtin]]", holderOf(pointerFunction(reinterpret_cast<void*>(CppBuiltinGetter)),
                                          pointerFunction(reinterpret_cast<void*>(CppBuiltinSetter))), 7},
        {"compiled", holderOf(compiled, nullptr), 9},
        {"no getter", holderOf(nullptr, nullptr), 0},
        {"a getter that is no function", holderOf(Standard(), nullptr), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_getter = CallRecord{};
        s_setter = CallRecord{};
        RValue holder = c.holder;
        // Starts as a number so that a missing or uncallable getter can be seen to write
        // undefined.
        RValue out = Real(-5);
        Call_Accessor_Get(self, &out, &holder);
        EXPECT_EQ(out.Kind(), c.got != 0 ? uint32_t(VALUE_REAL) : uint32_t(VALUE_UNDEFINED));
        if (c.got != 0) {
            EXPECT_EQ(out.val, c.got);
            EXPECT_EQ(s_getter.self, self);
        }
        RValue value = Real(6);
        // Made for each row, also for those without a setter, where it must do nothing.
        Call_Accessor_Set(self, &value, &holder);
        if (s_setter.calls > 0) {
            EXPECT_EQ(s_setter.self, self);
            EXPECT_EQ(s_setter.arg, 6.0);
        }
        // Demands the call in the two rows that supply a setter, since the block above checks
        // nothing when no call was made.
        EXPECT_EQ(s_setter.calls, std::string(c.what) == "native" || std::string(c.what) == "[[Call_Cpp_Builtin]]" ? 1 : 0);
    }

    // Anything but a holder is left alone.
    RValue notHolder = ObjectValue(Standard());
    RValue out = Real(-5);
    Call_Accessor_Get(self, &out, &notHolder);
    // A value that is no holder leaves the output untouched, whereas a holder without a getter
    // sets it to undefined.
    EXPECT_EQ(out.val, -5.0);
}

TEST_F(ObjectModelTest, AccessorHoldersKeepFunctionsAsAccessorValues)
{
    QFObjectBase* holder = JS_SetupProperty(Getter42, RecordingSetter);
    EXPECT_EQ(holder->m_kind, OBJECT_KIND_ACCESSOR);
    struct Slot {
        int slot;
        JSBuiltin fn;
    };
    for (const Slot& s : {Slot{0, Getter42}, Slot{1, RecordingSetter}}) {
        const RValue* value = holder->InternalReadQFVar(s.slot);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->Kind(), uint32_t(VALUE_ACCESSOR));
        // Must hold before the cast below, so a failure ends the test here.
        ASSERT_EQ(value->pObj->m_kind, OBJECT_KIND_SCRIPTREF);
        EXPECT_EQ(static_cast<CScriptRef*>(value->pObj)->m_callCpp, s.fn);
        EXPECT_STREQ(value->pObj->m_class, "Function");
    }
    // A setter passed as null leaves slot 1 without a variable, so readers have to expect null and
    // not an undefined value.
    EXPECT_EQ(JS_SetupProperty(Getter42, nullptr)->InternalReadQFVar(1), nullptr);

    // "@@NewProperty@@" takes the setter first; the holder survives a collection
    // through the struct that holds it, and so do its functions.
    RValue getter = Function(Getter42), setter = Function(RecordingSetter);
    RValue args[2] = {setter, getter};
    RValue made;
    SetUndefined(&made);
    F_JSNewProperty(made, nullptr, nullptr, 2, args);
    ASSERT_TRUE(JS_IsAccessorDescriptor(&made));
    // The arguments came as setter, getter; the slots are the other way round, getter in 0 and
    // setter in 1.
    EXPECT_EQ(made.pObj->InternalReadQFVar(0)->pObj, getter.pObj);
    EXPECT_EQ(made.pObj->InternalReadQFVar(1)->pObj, setter.pObj);
    QFObjectBase* owner = Standard();
    // Makes the owner a root, which has to happen before the collection. The holder is reached
    // through the owner's property, and the functions through the holder.
    AddGlobalObject(owner);
    owner->Add("p", made, PROPERTY_DEFAULT);
    DoFullGC();
    EXPECT_TRUE(IsLive(made.pObj));
    EXPECT_TRUE(IsLive(getter.pObj));
    EXPECT_TRUE(IsLive(setter.pObj));
}

// ---------------------------------------------------------------- set-ups

TEST_F(ObjectModelTest, StructLiteralsAreStandardStructsOfDefaultProperties)
{
    RValue text = Text("kart");
    // Five arguments make two pairs and a name without a value, and that last name creates no
    // property. The text is handed over with flags 0 to show that the default attributes are
    // applied regardless.
    QFObjectBase* obj = Literal({Text("name"), WithFlags(text, 0), Text("speed"), Real(12), Text("lone")});
    EXPECT_STREQ(obj->m_class, "struct");
    EXPECT_EQ(obj->m_pPrototype, Create_StandardBuiltInObjectPrototype());
    EXPECT_TRUE(obj->IsExtensible());
    // These are the hooks that other tests clear or replace on standard structs.
    EXPECT_EQ(obj->m_getOwnProperty, &JS_DefaultGetOwnProperty);
    EXPECT_EQ(obj->m_deleteProperty, &JS_DeleteProperty);
    EXPECT_EQ(obj->m_defineOwnProperty, &JS_DefineOwnProperty_Internal);
    EXPECT_EQ(obj->FindValue("name")->flags, uint32_t(PROPERTY_DEFAULT));
    EXPECT_STREQ(RValueText(*obj->FindValue("name")), "kart");
    EXPECT_EQ(obj->FindValue("speed")->val, 12.0);
    EXPECT_EQ(obj->FindValue("lone"), nullptr);
}

TEST_F(ObjectModelTest, TheStandardPrototypeIsSharedAndCarriesTheStructText)
{
    QFObjectBase* proto = Create_StandardBuiltInObjectPrototype();
    // Asking again gives the same object, which is what lets all standard structs share it.
    EXPECT_EQ(Create_StandardBuiltInObjectPrototype(), proto);
    EXPECT_EQ(proto->m_kind, OBJECT_KIND_PROTOTYPE);
    EXPECT_EQ(proto->m_pPrototype, nullptr);
    EXPECT_STREQ(proto->m_class, "struct");
    EXPECT_TRUE(IsGlobalObject(proto));
    // Creating the prototype leaves these slot numbers in globals; they must agree with a fresh
    // lookup by name.
    EXPECT_EQ(g_toStringSlotID, Code_Variable_Find_Slot_From_Name(nullptr, "toString"));
    EXPECT_EQ(g_lengthSlotID, Code_Variable_Find_Slot_From_Name(nullptr, "length"));
    const RValue* toString = proto->FindValue("toString");
    ASSERT_NE(toString, nullptr);
    // Not enumerable, unlike the properties of a literal.
    EXPECT_EQ(toString->flags, uint32_t(PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE));
    ASSERT_EQ(toString->pObj->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(static_cast<CScriptRef*>(toString->pObj)->m_callCpp, &F_TWS_Object_prototype_toString);

    DoFullGC();
    EXPECT_TRUE(IsLive(proto));
    // The function has no root of its own in this test; it survives because the prototype refers
    // to it.
    EXPECT_TRUE(IsLive(toString->pObj));
}

TEST_F(ObjectModelTest, GenericStructsShareTheStructPrototypeOfEachGame)
{
    auto generic = [] {
        RValue made;
        // The instance is put into the value before the constructor runs, unlike in Standard,
        // which starts from undefined.
        QFSetInstance(&made);
        JS_GenericObjectConstructor(made, nullptr, nullptr, 0, nullptr);
        return made.pObj;
    };
    QFObjectBase* first = generic();
    QFObjectBase* second = generic();
    EXPECT_STREQ(first->m_class, "Object");
    EXPECT_TRUE(first->IsExtensible());
    EXPECT_EQ(first->m_defineOwnProperty, &JS_DefineOwnProperty_Internal);
    QFObjectBase* proto = first->m_pPrototype;
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(second->m_pPrototype, proto);
    EXPECT_EQ(proto, g_pGenericObjectPrototype);
    EXPECT_STREQ(proto->m_class, "___struct___");
    EXPECT_EQ(proto->m_kind, OBJECT_KIND_PROTOTYPE);
    EXPECT_EQ(proto->m_pPrototype, nullptr);
    EXPECT_EQ(proto->m_getOwnProperty, &JS_DefaultGetOwnProperty);
    // The prototype can be read through its hook but brings no delete or define hook of its own.
    EXPECT_EQ(proto->m_deleteProperty, nullptr);
    EXPECT_EQ(proto->m_defineOwnProperty, nullptr);
    EXPECT_TRUE(IsGlobalObject(proto));
    const RValue* toString = proto->FindValue("toString");
    ASSERT_NE(toString, nullptr);
    EXPECT_EQ(static_cast<CScriptRef*>(toString->pObj)->m_callCpp, &F_TWS_Object_prototype_toString);
    first->Add("lap", 3.0, PROPERTY_DEFAULT);
    EXPECT_EQ(TextOf(ObjectValue(first)), "{ lap : 3 }");

    // A new game makes its own: the old one went with the old global container.
    FreeEveryObject();
    MakeGlobalRoot();
    QFObjectBase* later = generic();
    // Checks membership in the new container instead of comparing with the old pointer, because a
    // freed address may be handed out again.
    EXPECT_TRUE(IsGlobalObject(later->m_pPrototype));
    EXPECT_EQ(later->m_pPrototype, g_pGenericObjectPrototype);
}

// ---------------------------------------------------------------- struct text

TEST_F(ObjectModelTest, StructTextListsOwnPropertiesAndInheritedNativeOnes)
{
    const int savedStatic = g_staticSlotIndex;
    struct Case {
        const char* what;
        std::function<QFObjectBase*()> make;
        std::string text;
    };
    // Builds the object when the row runs. Put then takes over the captured value's reference, so
    // each of these makers is to be run once.
    auto with = [](const char* name, RValue value) {
        return [=] {
            QFObjectBase* obj = Standard();
            Put(obj, name, value);
            return obj;
        };
    };
    // Strings are quoted and a fraction prints with two decimals, 12.5 as 12.50. Inherited
    // properties are listed if they are native, so "answer" appears with its getter's 42 while
    // "plain" does not.
    const Case cases[] = {
        {"empty", [] { return Standard(); }, "{  }"},
        {"a number", with("speed", Real(12.5)), "{ speed : 12.50 }"},
        {"a string is quoted", with("name", Text("kart")), "{ name : \"kart\" }"},
        {"undefined", with("u", Undefined()), "{ u : undefined }"},
        {"unset is left out", with("gone", Unset()), "{  }"},
        {"internal names are left out", with("@@hidden", Real(1)), "{  }"},
        {"the static mark is left out",
         [] {
             QFObjectBase* obj = Standard();
             obj->Add("initialised", 1.0, 0);
             // Add comes first because it gives the name its slot; this lookup does not create
             // one.
             g_staticSlotIndex = Code_Variable_Find_Slot_From_Name(nullptr, "initialised");
             return obj;
         },
         "{  }"},
        {"a nested struct with a nested string",
         [] { return Literal({Text("inner"), ObjectValue(Literal({Text("s"), Text("x")}))}); }, "{ inner : { s : \"x\" } }"},
        {"a native property of the prototype, read through its getter",
         [] {
             QFObjectBase* proto = Standard();
             proto->SetProperty("answer", true, GetAnswer, nullptr, 0);
             proto->Add("plain", 1.0, 0);   // inherited, not native: left out
             return Inheriting(proto);
         },
         "{ answer : 42 }"},
        {"an own native property", [] {
             QFObjectBase* obj = Standard();
             obj->SetProperty("answer", true, GetAnswer, nullptr, 0);
             return obj;
         }, "{ answer : 42 }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFObjectBase* obj = c.make();
        EXPECT_EQ(StructText(obj), c.text);
        EXPECT_EQ(TextOf(ObjectValue(obj)), c.text);   // what printing a value gives
        // One maker changes the global index, so it is put back after each row before the next
        // object is printed.
        g_staticSlotIndex = savedStatic;
    }

    // Arrays inside keep quoting their strings.
    QFObjectBase* obj = Standard();
    RValue list;
    SetUndefined(&list);
    MakeArrayValue(&list, obj);
    RValue a = Text("a");
    RValue one = Real(1);
    SET_RValue_Array(&list, &one, obj, 0);
    SET_RValue_Array(&list, &a, obj, 1);
    Put(obj, "list", list);
    // The array holds its own reference to the text, so the test can drop this one before
    // printing.
    FREE_RValue(&a);
    // Elements are separated by a bare comma, unlike the entries of a struct.
    EXPECT_EQ(StructText(obj), "{ list : [ 1,\"a\" ] }");

    // Two entries, in map order, are separated by ", ".
    QFObjectBase* two = Literal({Text("a"), Real(1), Text("b"), Real(2)});
    const std::string text = StructText(two);
    EXPECT_TRUE(text == "{ a : 1, b : 2 }" || text == "{ b : 2, a : 1 }") << text;
}

TEST_F(ObjectModelTest, PrintingAStructCallsItsToStringAndMarksRecursion)
{
    QFObjectBase* self = Standard();
    // The struct refers to itself, so printing it meets the same object again one level down; a
    // warning text takes the place of endless recursion.
    Put(self, "me", ObjectValue(self));
    EXPECT_EQ(TextOf(ObjectValue(self)), "{ me : \"Warning: recursive struct found\" }");

    QFObjectBase* custom = Standard();
    Put(custom, "toString", Function(CustomText));
    QFObjectBase* notCallable = Standard();
    Put(notCallable, "toString", Real(3));
    QFObjectBase* holder = Standard();
    Put(holder, "c", ObjectValue(custom));

    EXPECT_EQ(TextOf(ObjectValue(custom)), "custom bare");
    // An own toString hides the inherited one even when it is no function, and then nothing is
    // printed.
    EXPECT_EQ(TextOf(ObjectValue(notCallable)), "");
    // The holder prints with quoting on, yet the text from the custom function is inserted without
    // quotes, and the word it printed stays bare as well.
    EXPECT_EQ(TextOf(ObjectValue(holder)), "{ c : custom bare }");
    // Both counters must be back at 0 after nested printing, or later texts would be quoted
    // wrongly or taken for recursion.
    EXPECT_EQ(g_incQuotesSTRING_RValue, 0);
    EXPECT_EQ(g_stringVisitedCurrent, 0);
}

TEST_F(ObjectModelTest, PrintingStaysBalancedWhenAValueReports)
{
    QFObjectBase* obj = Standard();
    RValue list;
    SetUndefined(&list);
    MakeArrayValue(&list, obj);
    RValue unset = Unset();
    // The unset element makes the printer report from deep inside, with a struct and an array
    // still open.
    SET_RValue_Array(&list, &unset, obj, 0);
    Put(obj, "bad", list);
    EXPECT_NE(m_errors.During([&] { TextOf(ObjectValue(obj)); }).find("STRING argument is unset"), std::string::npos);
    // The report left the printer by an exception, so these counters and the context stack show
    // that each level was undone on the way out.
    EXPECT_EQ(g_incQuotesSTRING_RValue, 0);
    EXPECT_EQ(g_stringVisitedCurrent, 0);
    EXPECT_EQ(GetContextStackTop(), nullptr);
}

// ---------------------------------------------------------------- JSON

TEST_F(ObjectModelTest, EncodeObjectPrefersOwnMembersAndStopsAfterPlainStructs)
{
    const int savedStatic = g_staticSlotIndex;
    QFObjectBase* proto = Standard();
    Put(proto, "a", Real(2));
    Put(proto, "b", Real(3));
    auto make = [&](int kind) {
        QFObjectBase* obj = QFObjectBase::Alloc(0, VALUE_UNSET, kind, false);
        // Alloc is used so that the kind can be chosen; the constructor is bypassed and the hooks
        // have to be set by hand.
        SetDefaultObjectHooks(obj);
        obj->m_pPrototype = proto;
        Put(obj, "a", Real(1));
        Put(obj, "gone", Unset());
        Put(obj, "mark", Real(1));
        return obj;
    };
    // Creates the slot if needed, because the name has not been stored yet when this runs; the
    // objects are made later, in the loop.
    g_staticSlotIndex = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "mark");
    struct Case {
        const char* what;
        int kind;
        const char* json;
    };
    // Both leave out the unset member and the one with the static index. The plain struct stops at
    // its own members, while the other kind goes on to the prototype and adds b; a is already
    // there, so the own 1 wins over the inherited 2.
    const Case cases[] = {
        {"plain struct", OBJECT_KIND_STRUCT, "{\"a\":1.0}"},
        {"a kind beyond instances", OBJECT_KIND_PROTOTYPE, "{\"a\":1.0,\"b\":3.0}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json_object* json = EncodeObject(make(c.kind));
        EXPECT_STREQ(json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN), c.json);
        // Releases the JSON tree after the comparison, since the text returned by json-c belongs
        // to the object.
        json_object_put(json);
    }
    g_staticSlotIndex = savedStatic;

    // A struct that holds itself ends in null where it meets itself again.
    QFObjectBase* self = Standard();
    Put(self, "me", ObjectValue(self));
    json_object* json = EncodeObject(self);
    // The inner meeting with the same struct is written as null, where the text form prints a
    // warning instead.
    EXPECT_STREQ(json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN), "{\"me\":null}");
    json_object_put(json);
}

}  // namespace
