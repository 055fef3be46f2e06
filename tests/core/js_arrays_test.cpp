// Array literals, argument objects and array objects: element storage, index names,
// keys of every kind, length changes, and the collector's view of the storages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/gc.h"
#include "core/js_arrays.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "script/js_functions.h"
#include "support/gc_support.h"
#include "support/value_support.h"

namespace {

// Looks at the kind first, because the text pointer of a value that is no string would be some
// other member of the value read as a pointer. The marker makes a failed comparison easy to read.
std::string TextOf(const RValue& value) { return value.Kind() == VALUE_STRING ? RValueText(value) : "<not a string>"; }

// The elements of arrays and argument objects live in a second object, kept in raw slot 1 of the
// first. The answer is null when that slot is missing or holds no object, so callers that use it
// directly must know that there is a storage.
QFObjectBase* StorageOf(QFObjectBase* owner)
{
    const RValue* slot = owner->InternalReadQFVar(1);
    return slot != nullptr && slot->Kind() == VALUE_OBJECT ? slot->pObj : nullptr;
}

// Serves as the body of the callees below, which are never called: just their declared length
// matters.
void Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

class JSArraysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Gives the collector a root to start from. Objects that have to live through a collection
        // are hung on it by the tests.
        MakeGlobalRoot();
        // The array literal test changes both of these globals, so they are put back afterwards to
        // keep one test from affecting the next.
        savedCopyOnWrite_ = g_fCopyOnWriteEnabled;
        savedArrayOwner_ = g_CurrentArrayOwner;
    }
    void TearDown() override
    {
        FreeEveryObject();
        g_fCopyOnWriteEnabled = savedCopyOnWrite_;
        g_CurrentArrayOwner = savedArrayOwner_;
    }

    // An array object made the way the object model expects one (it has no
    // constructor of its own): class "Array", the array hooks, a storage in raw slot 1.
    static QFObjectBase* NewArrayObject(int gen = 0)
    {
        QFObjectBase* array = NewStruct(gen);
        array->m_class = "Array";
        // Without these hooks an index name would be treated like an ordinary property and never
        // reach the storage.
        array->m_getOwnProperty = &JS_Array_GetOwnProperty;
        array->m_defineOwnProperty = &JS_Array_DefineOwnProperty;
        array->m_deleteProperty = &JS_DeleteProperty;
        // A new object takes its generation from this global, so it is set around the allocation.
        // The storage then has the same generation as the array, and the old value comes back for
        // later objects.
        const int32_t saved = g_NewObjGCgen;
        g_NewObjGCgen = gen;
        QFObjectBase* storage = QFObjectBase::Alloc(0, VALUE_UNDEFINED, OBJECT_KIND_STRUCT, false);
        g_NewObjGCgen = saved;
        array->Add(1, storage, 0);
        return array;
    }

    static QFObjectBase* ArrayOf(std::initializer_list<double> elements)
    {
        QFObjectBase* array = NewArrayObject();
        int i = 0;
        for (double d : elements) {
            RValue v = Real(d);
            // Written straight into the storage, past the hooks, so that tests of the hooks and of
            // keyed access do not depend on those for their starting state.
            SetArrayEntry(StorageOf(array), i++, &v);
        }
        return array;
    }

    static double Length(QFObjectBase* array)
    {
        RValue result = Undefined();
        // The built-in takes the array as its self argument, which is why the object is passed as
        // an instance here.
        F_JS_Array_getLength(result, reinterpret_cast<CInstance*>(array), nullptr, 0, nullptr);
        EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
        return result.val;
    }

    static void SetLength(QFObjectBase* array, RValue length)
    {
        RValue result = Real(42);
        F_JS_Array_setLength(result, reinterpret_cast<CInstance*>(array), nullptr, 1, &length);
        EXPECT_EQ(result.val, 42) << "the result is left untouched";
    }

    // Element read through the get-own hook of the object.
    static RValue Own(QFObjectBase* obj, const char* name)
    {
        // A value no test stores, so a hook that leaves its output alone can be told from one that
        // answers undefined or unset. The returned value takes no reference and must not be freed
        // by the caller.
        RValue out = Real(-99);
        obj->m_getOwnProperty(obj, &out, name);
        return out;
    }

    bool savedCopyOnWrite_ = false;
    int64_t savedArrayOwner_ = 0;
};

// ---------------------------------------------------------------- array literals

TEST_F(JSArraysTest, ArrayLiteralsHoldTheirValuesInOrderSizedOnceAndUnowned)
{
    struct Case {
        const char* what;
        bool copyOnWrite;
        bool builtIn;            // F_NewTWSArray, else QFTWS_CreateConstantArray
        uint32_t refCount;       // the built-in's result holds one reference more
    };
    // With copy-on-write a new array starts with one reference and the built-in adds another, so
    // the counts are 2 and 1. Without it neither route counts references and both stay at 0.
    const Case cases[] = {
        {"built-in, copy-on-write", true, true, 2},
        {"compiled, copy-on-write", true, false, 1},
        {"built-in, no copy-on-write", false, true, 0},
        {"compiled, no copy-on-write", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_fCopyOnWriteEnabled = c.copyOnWrite;
        // Any value other than 0 would do. It shows that the owner is cleared while the literal is
        // made and put back afterwards.
        g_CurrentArrayOwner = 77;
        QFObjectBase* self = NewStruct();
        QFObjectBase* member = NewStruct();
        QFRValue a(1.5);
        QFRValue b("bee", true);
        QFRValue c3(member);
        QFRValue out;
        if (c.builtIn) {
            // Plain copies of the three values, which take no references: a, b and c3 go on owning
            // what they hold, and the new array has to take its own.
            RValue args[3] = {a, b, c3};
            F_NewTWSArray(out, reinterpret_cast<CInstance*>(self), nullptr, 3, args);
        } else {
            // The compiled form gets pointers to its values after a count, where the built-in gets
            // one array of values.
            QFTWS_CreateConstantArray(out, reinterpret_cast<CInstance*>(self), 3, &a, &b, &c3);
        }
        EXPECT_EQ(g_CurrentArrayOwner, 77) << "the array owner is restored";
        ASSERT_EQ(out.Kind(), uint32_t(VALUE_ARRAY));
        const RefDynamicArrayOfRValue* array = out.pArray;
        ASSERT_EQ(array->length, 3);
        EXPECT_EQ(array->m_capacity, 3) << "sized once";
        EXPECT_TRUE(array->m_pOwner->HoldsItems(array->m_Array)) << "three items fit in the holder's block";
        EXPECT_EQ(array->m_Owner, 0) << "made while no array owner was current";
        EXPECT_EQ(array->m_refCount, c.refCount);
        EXPECT_EQ(array->m_Array[0].val, 1.5);
        EXPECT_EQ(TextOf(array->m_Array[1]), "bee");
        EXPECT_EQ(array->m_Array[2].pObj, member);
        if (c.builtIn && c.copyOnWrite) --out.pArray->m_refCount;   // the extra reference is the caller's to drop
    }
}

TEST_F(JSArraysTest, ArrayLiteralsWithoutValuesAndOfTheirOwnTarget)
{
    QFRValue empty;
    // With a count of 0 the argument pointer may be null, and the result is still an array and not
    // undefined.
    F_NewTWSArray(empty, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(empty.Kind(), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(empty.pArray->length, 0);

    // [a] assigned to a: the element is a's old value, not the new array.
    QFRValue a;
    // Assigning through the base type copies the bits without raising the count, so the text has
    // exactly one reference, owned by a.
    static_cast<RValue&>(a) = Text("old");   // a takes over the one reference
    RefString* record = a.pRefString;
    // The target is also the only element, so its old value has to be secured before the result is
    // written. Writing first would free the text or leave an array that contains itself.
    QFTWS_CreateConstantArray(a, nullptr, 1, &a);
    ASSERT_EQ(a.Kind(), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(a.pArray->length, 1);
    // The same record, not a copy of its text: the element took a reference and a gave up its own,
    // which brings the count back to 1.
    EXPECT_EQ(a.pArray->m_Array[0].pRefString, record);
    EXPECT_EQ(TextOf(a.pArray->m_Array[0]), "old");
    EXPECT_EQ(record->m_refCount, 1) << "the element holds the one reference left";
}

// ---------------------------------------------------------------- argument objects

TEST_F(JSArraysTest, AnArgumentObjectSpansTheCalleesDeclaredLength)
{
    // Three parameters are declared and two arguments are passed, so the storage spans max(2, 3) =
    // 3 elements while the length property stays at 2.
    QFObjectBase* callee = JS_SetupFunction(Nothing, 3, false);
    RValue args[2] = {Text("first"), Real(2)};
    RValue out = Undefined();
    CreateArgumentsObject(&out, callee, 2, args, false);
    ASSERT_EQ(out.Kind(), uint32_t(VALUE_OBJECT));
    QFObjectBase* obj = out.pObj;
    // Leaves the element as the one holder of the text, so the reads below also show that the
    // object took a reference of its own.
    FREE_RValue(&args[0]);   // the element keeps its own reference

    EXPECT_STREQ(obj->m_class, "Arguments");
    EXPECT_TRUE(obj->IsExtensible());
    EXPECT_EQ(obj->m_getOwnProperty, &JS_Argument_Get);
    EXPECT_EQ(obj->m_pPrototype, g_pStandardObjectPrototype);

    const RValue* length = obj->FindValue("length");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->val, 2);
    EXPECT_EQ(length->flags, 6u);
    const RValue* calleeValue = obj->FindValue("callee");
    ASSERT_NE(calleeValue, nullptr);
    EXPECT_EQ(calleeValue->pObj, callee);
    EXPECT_EQ(calleeValue->flags, 6u);
    EXPECT_EQ(StorageOf(obj)->m_nvars, 3u);

    RValue e0 = Own(obj, "0");
    EXPECT_EQ(TextOf(e0), "first");
    EXPECT_EQ(e0.flags, 7u);
    EXPECT_EQ(TextOf(Own(obj, "")), "first") << "the empty name is index 0";
    EXPECT_EQ(Own(obj, "1").val, 2);
    // Index 2 lies inside the storage length of 3 but was never passed, so it exists and is
    // undefined. Index 3 lies outside and reads as unset, which is how a missing property is told
    // from an undefined one.
    EXPECT_EQ(Own(obj, "2").Kind(), uint32_t(VALUE_UNDEFINED)) << "inside the callee's length";
    EXPECT_EQ(Own(obj, "3").Kind(), uint32_t(VALUE_UNSET)) << "beyond it: absent";
    EXPECT_EQ(Own(obj, "length").val, 2) << "other names read as the default hook reads them";
    // Reads are views, as from every get-own hook: no reference is taken.
    EXPECT_EQ(e0.pRefString->m_refCount, 1);

    // A put to an element goes to the argument path, which answers nothing: the put
    // answers 0.
    RValue put = Real(9);
    // The 0 does not mean that the write failed: the next line reads the new value back.
    EXPECT_EQ(JS_Object_Put(obj, &put, "1", false), 0);
    EXPECT_EQ(Own(obj, "1").val, 9);
}

TEST_F(JSArraysTest, TheStorageLengthIsTheLargerOfCountAndTheCalleesLength)
{
    // Properties are read through hooks: objects without any have none to read.
    auto withHooks = [](QFObjectBase* obj) {
        SetDefaultObjectHooks(obj);
        return obj;
    };
    // Adding the property takes a reference of its own to a text length, so the one passed in is
    // freed here.
    auto withLength = [&](RValue length) {
        QFObjectBase* callee = withHooks(NewStruct());
        callee->Add("length", length, 0);
        FREE_RValue(&length);
        return callee;
    };
    // Has no length of its own and finds 4 on its prototype, so the lookup must follow the
    // prototype chain.
    QFObjectBase* inherits = withHooks(NewStruct());
    inherits->m_pPrototype = withLength(Real(4));
    struct Case {
        const char* what;
        QFObjectBase* callee;
        int count;
        uint32_t storageLength;
    };
    // The storage length is the larger of the argument count and the callee's length cut to a
    // whole number: 2.7 gives 2, and 1 against 3 arguments gives 3. A negative, NaN or text length
    // leaves the count to decide, and 1e12 is held at 0x7FFFFFFF.
    const Case cases[] = {
        {"more arguments than declared", withLength(Real(1)), 3, 3},
        {"no length", withHooks(NewStruct()), 2, 2},
        {"no callee", nullptr, 2, 2},
        {"length on the prototype", inherits, 1, 4},
        {"fractional length", withLength(Real(2.7)), 0, 2},
        {"negative length", withLength(Real(-5)), 2, 2},
        {"NaN length", withLength(Real(std::nan(""))), 2, 2},
        {"length that is not a number", withLength(Text("9")), 1, 1},
        {"huge length, held to the largest index", withLength(Real(1e12)), 1, 0x7FFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empty when the count is 0, so data() may then be null; the function must not read it.
        std::vector<RValue> args(size_t(c.count), Real(8));
        RValue out = Undefined();
        CreateArgumentsObject(&out, c.callee, c.count, args.data(), false);
        QFObjectBase* obj = out.pObj;
        EXPECT_EQ(StorageOf(obj)->m_nvars, c.storageLength);
        EXPECT_EQ(obj->FindValue("length")->val, c.count);
        EXPECT_EQ(obj->FindValue("callee") != nullptr, c.callee != nullptr);
        // Index 1000 lies inside the storage in the huge case alone, where it reads as undefined.
        // That storage spans over two thousand million elements, so it can only be a length and
        // not memory filled in for each of them.
        EXPECT_EQ(Own(obj, "1000").Kind(), uint32_t(c.storageLength > 1000 ? VALUE_UNDEFINED : VALUE_UNSET));
    }
}

TEST_F(JSArraysTest, AStrictArgumentObjectHasNoCallee)
{
    QFObjectBase* callee = JS_SetupFunction(Nothing, 0, false);
    RValue arg = Real(1);
    RValue out = Undefined();
    CreateArgumentsObject(&out, callee, 1, &arg, true);
    const RValue* calleeValue = out.pObj->FindValue("callee");
    // Either form is accepted, a property that is not there or one whose value is unset, because a
    // reader sees no callee in both cases.
    EXPECT_TRUE(calleeValue == nullptr || calleeValue->Kind() == VALUE_UNSET);
    EXPECT_EQ(Own(out.pObj, "0").val, 1);
}

TEST_F(JSArraysTest, PuttingToAnArgumentObjectKeepsItsLength)
{
    RValue args[2] = {Real(1), Real(2)};
    RValue out = Undefined();
    // Without a callee the storage length is simply the argument count, 2.
    CreateArgumentsObject(&out, nullptr, 2, args, false);
    QFObjectBase* obj = out.pObj;

    RValue text = Text("replaced");
    text.flags = 5;
    JS_Argument_Put(obj, &text, "1");
    RValue element = Own(obj, "1");
    EXPECT_EQ(TextOf(element), "replaced");
    EXPECT_EQ(element.flags, 5u) << "the value's flags come along";

    RValue beyond = Real(9);
    // Array writes raise the length, but a put to an argument object does not. Index 5 lies beyond
    // the length of 2, so it still reads as unset.
    JS_Argument_Put(obj, &beyond, "5");
    EXPECT_EQ(Own(obj, "5").Kind(), uint32_t(VALUE_UNSET)) << "written beyond the length: not reachable";
    EXPECT_EQ(StorageOf(obj)->m_nvars, 2u);

    RValue huge = Real(3);
    // The number is far too large for an integer. It must not wrap round to a small index and
    // overwrite one of the two elements.
    JS_Argument_Put(obj, &huge, "99999999999999999999999");   // no slot can hold it: ignored
    EXPECT_EQ(StorageOf(obj)->m_nvars, 2u);

    RValue named = Real(4);
    named.flags = 7;
    // A name that is no index goes to the object's own properties and leaves the storage alone.
    JS_Argument_Put(obj, &named, "extra");
    ASSERT_NE(obj->FindValue("extra"), nullptr);
    EXPECT_EQ(obj->FindValue("extra")->val, 4);
    FREE_RValue(&text);
}

// ---------------------------------------------------------------- array objects

TEST_F(JSArraysTest, ArrayElementReadsByKeyOfEveryKind)
{
    QFObjectBase* array = ArrayOf({10, 20, 30});
    RValue object = ObjectValue(array);
    struct Case {
        const char* what;
        RValue key;
        double element;          // NaN: undefined
    };
    // Stands for an undefined result in the table. NaN is not equal to itself, so the loop has to
    // test it with isnan before comparing.
    const double none = std::nan("");
    // A real key is cut towards zero when reading, so 1.9 gives element 1 and -0.5 gives element
    // 0. What lies outside 0 to 2 after that is undefined, and no key may wrap: the low 32 bits of
    // 2^32 are 0, which would wrongly read 10.
    const Case cases[] = {
        {"real", Real(1), 20},
        {"fraction truncated", Real(1.9), 20},
        {"small negative fraction truncated to 0", Real(-0.5), 10},
        {"last", Real(2), 30},
        {"at the length", Real(3), none},
        {"negative", Real(-1), none},
        {"NaN", Real(std::nan("")), none},
        {"infinity", Real(INFINITY), none},
        {"2^31", Real(2147483648.0), none},
        {"huge", Real(1e300), none},
        {"int32", Int32(2), 30},
        {"int32 negative", Int32(-2), none},
        {"int64", Int64(1), 20},
        {"int64 past 32 bits does not wrap to 0", Int64(int64_t(1) << 32), none},
        {"bool", Bool(true), 20},
        {"index text", Text("1"), 20},
        {"empty text", Text(""), 10},
        {"huge index text", Text("99999999999999999999999"), none},
        {"undefined", Undefined(), none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RValue key = c.key;
        RValue out = Text("previous");
        RefString* previous = out.pRefString;
        // The second reference keeps the record alive after out has been overwritten, so that its
        // count can still be read. It is dropped again two lines below.
        previous->inc();
        // The answer is 1 even where the element is undefined: for an array it says that the key
        // was handled, not that an element was found.
        EXPECT_EQ(JSArrayGet(&object, &key, &out), 1);
        EXPECT_EQ(previous->m_refCount, 1) << "out's old value is released";
        previous->dec();
        if (std::isnan(c.element)) {
            EXPECT_EQ(out.Kind(), uint32_t(VALUE_UNDEFINED));
        } else {
            EXPECT_EQ(out.Kind(), uint32_t(VALUE_REAL));
            EXPECT_EQ(out.val, c.element);
        }
        // The loop's key is a plain copy of the one in the table and shares its single reference,
        // so freeing it here releases each text once.
        FREE_RValue(&key);
    }
}

TEST_F(JSArraysTest, ArrayElementWritesTakeOnlyWholeIndicesASlotCanHold)
{
    struct Case {
        const char* what;
        RValue key;
        int result;
        double length;           // afterwards; 3 to start with
    };
    // Writes are stricter than reads: a fraction, a bool or a text key is no index here. The
    // largest index is 2147483646, as it makes the length 2147483647, the highest a signed 32-bit
    // integer can hold. Negative zero counts as 0.
    const Case cases[] = {
        {"next index", Real(3), 1, 4},
        {"inside", Real(0), 1, 3},
        {"gap", Real(9), 1, 10},
        {"largest index a slot can hold", Real(2147483646.0), 1, 2147483647.0},
        {"INT32_MAX", Real(2147483647.0), 0, 3},
        {"2^31", Real(2147483648.0), 0, 3},
        {"fraction", Real(1.5), 0, 3},
        {"negative", Real(-1), 0, 3},
        {"negative zero", Real(-0.0), 1, 3},
        {"NaN", Real(std::nan("")), 0, 3},
        {"infinity", Real(INFINITY), 0, 3},
        {"int32", Int32(4), 1, 5},
        {"int32 negative", Int32(-4), 0, 3},
        {"int64 past 32 bits", Int64(int64_t(1) << 32), 0, 3},
        {"index text is a name", Text("5"), 0, 3},
        {"huge index text", Text("99999999999"), 0, 3},
        {"bool", Bool(true), 0, 3},
        {"undefined", Undefined(), 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new array for each case, because an accepted write changes the length that the next
        // case would start from.
        QFObjectBase* array = ArrayOf({10, 20, 30});
        RValue object = ObjectValue(array);
        RValue key = c.key;
        RValue value = Text("put");
        EXPECT_EQ(JSArrayPut(&object, &key, &value), c.result);
        EXPECT_EQ(Length(array), c.length);
        if (c.result == 1) {
            RValue out = Undefined();
            // Unlike a read through the get-own hook, JSArrayGet takes a reference for its output.
            // That accounts for the third one and is why out is freed.
            JSArrayGet(&object, &key, &out);
            EXPECT_EQ(TextOf(out), "put");
            EXPECT_EQ(value.pRefString->m_refCount, 3) << "value, element and out";
            FREE_RValue(&out);
        }
        // A far element leaves the storage as small as before: nothing is filled in.
        EXPECT_LE(StorageOf(array)->m_qfvarsMap->m_numUsed, 4);
        FREE_RValue(&value);
        FREE_RValue(&key);
    }
}

// Reading and writing differ here: JSArrayGet takes the text "1" as index 1, while JSArrayPut
// stores it as a property of that name beside the elements.
TEST_F(JSArraysTest, ANamedKeyOnAnArrayIsAPropertyOfTheArrayAndLeavesTheElementsAlone)
{
    // Any text key is a name, index text too.
    for (const char* name : {"name", "1", "5"}) {
        SCOPED_TRACE(name);
        QFObjectBase* array = ArrayOf({10, 20, 30});
        RValue object = ObjectValue(array);
        RValue key = Text(name);
        RValue value = Real(5);
        // The answer 0 says that no element was written. The property is stored all the same, as
        // the next check shows.
        EXPECT_EQ(JSArrayPut(&object, &key, &value), 0);
        ASSERT_NE(array->FindValue(name), nullptr);
        EXPECT_EQ(array->FindValue(name)->val, 5);

        // Its slot id in the storage would be an element: none of them changed.
        const int slot = Code_Variable_Find_Slot_From_Name(nullptr, name);
        // Names are turned into slot ids, and the storage uses plain slot numbers as indices.
        // Putting the name into the storage by mistake would therefore create an element at that
        // number and raise the length with it.
        EXPECT_EQ(StorageOf(array)->InternalReadQFVar(slot), nullptr);
        EXPECT_EQ(Length(array), 3);
        EXPECT_EQ(StorageOf(array)->InternalReadQFVar(1)->val, 20);
        FREE_RValue(&key);
    }
}

TEST_F(JSArraysTest, KeyedAccessToOtherObjectsTakesTextKeysOnly)
{
    QFObjectBase* obj = NewStruct();
    obj->Add("x", 4.0, 7);
    RValue object = ObjectValue(obj);
    RValue x = Text("x");
    RValue missing = Text("missing");
    RValue realKey = Real(0);
    RValue out = Undefined();

    // For an object that is no array the answer tells whether the property was found: 1 for x and
    // 0 for the missing name or for a key that is not text.
    EXPECT_EQ(JSArrayGet(&object, &x, &out), 1);
    EXPECT_EQ(out.val, 4);
    EXPECT_EQ(JSArrayGet(&object, &missing, &out), 0);
    EXPECT_EQ(JSArrayGet(&object, &realKey, &out), 0);

    RValue value = Real(6);
    RValue y = Text("y");
    // As with a named key on an array, the put answers 0 although the property is now there.
    EXPECT_EQ(JSArrayPut(&object, &y, &value), 0);
    ASSERT_NE(obj->FindValue("y"), nullptr);
    EXPECT_EQ(obj->FindValue("y")->val, 6);
    EXPECT_EQ(obj->FindValue("y")->flags, 0u);
    EXPECT_EQ(JSArrayPut(&object, &realKey, &value), 0);

    // No object to work on: nothing happens.
    RValue nullObject = ObjectValue(nullptr);
    for (RValue target : {Undefined(), Real(1), nullObject}) {
        // A marker that must still be there afterwards: without an object the read answers 0 and
        // leaves its output alone.
        RValue before = Real(-1);
        EXPECT_EQ(JSArrayGet(&target, &x, &before), 0);
        EXPECT_EQ(before.val, -1);
        EXPECT_EQ(JSArrayPut(&target, &x, &value), 0);
    }
    for (RValue* v : {&x, &missing, &y}) FREE_RValue(v);
}

TEST_F(JSArraysTest, ArrayHooksSendIndexNamesToTheElements)
{
    QFObjectBase* array = ArrayOf({10, 20});

    EXPECT_EQ(Own(array, "1").val, 20);
    EXPECT_EQ(Own(array, "").val, 10);
    // Past the end of an array an index reads as undefined, while an unknown name reads as unset.
    // An argument object differs and answers unset for an index beyond its length.
    EXPECT_EQ(Own(array, "2").Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Own(array, "name").Kind(), uint32_t(VALUE_UNSET));

    RValue value = Real(5);
    // Defining index 3 on an array of two elements raises the length to 4 and leaves index 2 as a
    // gap.
    EXPECT_EQ(JS_Array_DefineOwnProperty(array, "3", &value, false), 1);
    EXPECT_EQ(Own(array, "3").val, 5);
    EXPECT_EQ(Length(array), 4);
    EXPECT_EQ(JS_Array_DefineOwnProperty(array, "name", &value, false), 1);
    EXPECT_EQ(Own(array, "name").val, 5);

    // An index no slot can hold is refused, not reported as done.
    EXPECT_EQ(JS_Array_DefineOwnProperty(array, "99999999999", &value, false), 0);
    EXPECT_EQ(JS_Array_DefineOwnProperty(array, "99999999999", &value, true), 2);
    EXPECT_EQ(Length(array), 4);

    RValue other = Real(6);
    EXPECT_EQ(JS_Array_Put(array, &other, "0"), 1);
    EXPECT_EQ(Own(array, "0").val, 6);
    EXPECT_EQ(JS_Array_Put(array, &other, "other"), 1);
    EXPECT_EQ(Own(array, "other").val, 6);

    // An object that inherits the hooks from an array has no elements of its own: an
    // index name reads through to the array's element.
    QFObjectBase* child = NewStruct();
    child->m_class = "struct";
    // With its own hooks cleared, the object gets them from its prototype. The array's hook then
    // runs with an object that is not of class "Array" and has to notice that.
    child->m_getOwnProperty = nullptr;
    child->m_defineOwnProperty = nullptr;
    child->m_pPrototype = array;
    child->Add(1, NewStruct(), 0);   // a raw slot 1 does not make it a storage
    RValue own;
    // The own lookup stops at the object and finds nothing. The full lookup after it goes on to
    // the prototype and finds the array's element 1, which is 20.
    JS_GetOwnProperty(child, &own, "1");
    EXPECT_EQ(own.Kind(), uint32_t(VALUE_UNSET));
    RValue inherited;
    JS_GetProperty(child, &inherited, "1");
    EXPECT_EQ(inherited.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(inherited.val, 20);
}

// Defining an index name answers 1 whatever the put kept, except for an index no slot
// can hold, which is refused (0, or 2 when the caller throws).
TEST_F(JSArraysTest, DefiningAnIndexNameAnswersOneUnlessNoSlotCanHoldIt)
{
    QFObjectBase* withStorage = ArrayOf({10, 20});
    // Has the class and the hooks of an array but no slot 1, so an index put has nowhere to go. It
    // must be dropped quietly, without following a missing storage.
    QFObjectBase* noStorage = NewStruct();
    noStorage->m_class = "Array";
    noStorage->m_getOwnProperty = &JS_Array_GetOwnProperty;
    noStorage->m_defineOwnProperty = &JS_Array_DefineOwnProperty;
    QFObjectBase* inheritor = NewStruct();
    inheritor->m_class = "struct";
    inheritor->m_getOwnProperty = nullptr;
    inheritor->m_defineOwnProperty = nullptr;
    inheritor->m_pPrototype = withStorage;
    struct Case {
        const char* what;
        QFObjectBase* obj;
        const char* name;
        bool throwOnFail;
        int result;
    };
    // The answer depends on the index alone. Up to 2147483646 it is 1, even if the object has no
    // storage to keep the value; from 2147483647 on it is 0 or 2, whatever the object.
    const Case cases[] = {
        {"element of an array", withStorage, "3", false, 1},
        {"element of an array, throwing", withStorage, "4", true, 1},
        {"empty name is index 0", withStorage, "", true, 1},
        {"array object without its storage", noStorage, "0", false, 1},
        {"array object without its storage, throwing", noStorage, "0", true, 1},
        {"other class inheriting the hook", inheritor, "1", false, 1},
        {"other class inheriting the hook, throwing", inheritor, "1", true, 1},
        {"first index no slot holds", withStorage, "2147483647", false, 0},
        {"first index no slot holds, throwing", withStorage, "2147483647", true, 2},
        {"huge index, throwing", noStorage, "99999999999", true, 2},
        {"huge index on the inheritor, throwing", inheritor, "99999999999", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RValue value = Real(7);
        EXPECT_EQ(JS_DefineOwnProperty(c.obj, c.name, &value, c.throwOnFail), c.result);
    }
    EXPECT_EQ(Own(withStorage, "3").val, 7);
    EXPECT_EQ(Own(withStorage, "4").val, 7);
    EXPECT_EQ(Own(withStorage, "0").val, 7);
    // The highest element written was index 4, so the length is 5. The refused index left no
    // trace, although it would have made the length larger.
    EXPECT_EQ(Length(withStorage), 5);
    // The inheritor keeps no element of its own: the array's element shows through.
    RValue inherited;
    // Still 20 and not 7: defining index 1 on the inheritor neither stored a value there nor wrote
    // through to the array it inherits from.
    JS_GetProperty(inheritor, &inherited, "1");
    EXPECT_EQ(inherited.val, 20);
}

// ---------------------------------------------------------------- length

TEST_F(JSArraysTest, IsArrayAnswersForArrayObjectsOnly)
{
    RValue array = ObjectValue(NewArrayObject());
    RValue plain = ObjectValue(NewStruct());
    // The kind says object but the pointer is null, so the check has to test the pointer before it
    // reads the class.
    RValue nullObject = ObjectValue(nullptr);
    struct Case {
        const char* what;
        int argc;
        RValue arg;
        bool answer;
    };
    const Case cases[] = {
        {"array object", 1, array, true},
        {"struct", 1, plain, false},
        {"null object", 1, nullObject, false},
        {"real", 1, Real(1), false},
        {"no argument", 0, Real(0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RValue arg = c.arg;
        RValue result = Undefined();
        // With a count of 0 the argument must not be looked at, and the answer is still a bool:
        // false.
        F_JS_Array_isArray(result, nullptr, nullptr, c.argc, &arg);
        EXPECT_EQ(result.Kind(), uint32_t(VALUE_BOOL));
        // A bool keeps its value in the same real member that a number uses, as 1.0 or 0.0.
        EXPECT_EQ(result.val, c.answer ? 1.0 : 0.0);
    }
}

// Both the class and the storage are needed for a length. One object here has the class without
// the storage, the other has a slot 1 without the class, and setting a length has no effect on
// either.
TEST_F(JSArraysTest, TheLengthOfWhatIsNoArrayObjectIsZero)
{
    QFObjectBase* noStorage = NewStruct();
    noStorage->m_class = "Array";
    QFObjectBase* plain = NewStruct();
    plain->Add(1, NewStruct(), 0);   // a storage-like slot does not make an array
    EXPECT_EQ(Length(ArrayOf({1, 2, 3})), 3);
    EXPECT_EQ(Length(noStorage), 0);
    EXPECT_EQ(Length(plain), 0);

    SetLength(noStorage, Real(5));
    SetLength(plain, Real(5));
    EXPECT_EQ(Length(noStorage), 0);
    // Checked on the inner object directly, since the length read above is 0 for a plain struct
    // whatever happened to its slot.
    EXPECT_EQ(StorageOf(plain)->m_nvars, 0u);
}

TEST_F(JSArraysTest, ShrinkingReleasesTheDroppedElementsAndGrowingBringsBackUndefined)
{
    QFObjectBase* array = NewArrayObject();
    // Hangs the array on the global object, so the full collection below keeps it and frees just
    // what the array has let go.
    g_pGlobal->Add("array", array, 0);
    QFObjectBase* member = NewStruct();
    RValue text = Text("element");
    RValue values[3] = {Real(1), text, ObjectValue(member)};
    for (int i = 0; i < 3; ++i) SetArrayEntry(StorageOf(array), i, &values[i]);
    // One reference belongs to the local text and one to the element. The copy in the values array
    // took none.
    ASSERT_EQ(text.pRefString->m_refCount, 2);

    // Shortening has to clear the dropped slots and not just lower the length. Otherwise the text
    // and the struct would stay alive, and growing again would bring the old values back.
    SetLength(array, Real(1));
    EXPECT_EQ(Length(array), 1);
    EXPECT_EQ(text.pRefString->m_refCount, 1) << "the dropped element let go of its text";
    EXPECT_EQ(Own(array, "0").val, 1);
    // The dropped element was the one thing that held the struct, so its being freed shows that
    // the storage no longer refers to it.
    DoFullGC();
    EXPECT_FALSE(IsLive(member)) << "the dropped element let go of its struct";

    SetLength(array, Real(3));
    EXPECT_EQ(Length(array), 3);
    for (const char* name : {"1", "2"}) EXPECT_EQ(Own(array, name).Kind(), uint32_t(VALUE_UNDEFINED)) << name;

    SetLength(array, Real(0));
    EXPECT_EQ(Length(array), 0);
    EXPECT_EQ(Own(array, "0").Kind(), uint32_t(VALUE_UNDEFINED));
    FREE_RValue(&text);
}

TEST_F(JSArraysTest, LengthsBeyondTheLargestIndexAreHeldThereWithoutFillingTheStorage)
{
    QFObjectBase* array = ArrayOf({1, 2});
    // Read as an unsigned 32-bit number, -1 becomes 4294967295. That is more than the largest
    // length, so it is held at 2147483647.
    SetLength(array, Real(-1));   // 4294967295 as an unsigned 32-bit integer
    EXPECT_EQ(Length(array), 2147483647.0);
    // The last index below that length. It is inside the array but was never written, so it reads
    // as undefined and adds no entry to the storage.
    EXPECT_EQ(Own(array, "2147483646").Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Own(array, "1").val, 2);
    EXPECT_LE(StorageOf(array)->m_qfvarsMap->m_numUsed, 2);

    RValue object = ObjectValue(array);
    // This index equals the length, one past the last element, and must not turn into a negative
    // number on its way to a slot.
    RValue key = Real(2147483647.0);
    RValue out = Real(0);
    EXPECT_EQ(JSArrayGet(&object, &key, &out), 1);
    EXPECT_EQ(out.Kind(), uint32_t(VALUE_UNDEFINED));

    SetLength(array, Real(1));
    EXPECT_EQ(Length(array), 1);

    RValue result = Real(42);
    // Called directly because the SetLength helper always passes one argument.
    F_JS_Array_setLength(result, reinterpret_cast<CInstance*>(array), nullptr, 0, nullptr);
    EXPECT_EQ(Length(array), 1) << "no argument, no change";
}

// ---------------------------------------------------------------- collector

TEST_F(JSArraysTest, ElementsHeldOnlyThroughTheStorageSurviveCollections)
{
    QFObjectBase* callee = JS_SetupFunction(Nothing, 0, false);
    QFObjectBase* argument = NewStruct();
    RValue text = Text("kept");
    RValue args[2] = {ObjectValue(argument), text};
    RValue out = Undefined();
    CreateArgumentsObject(&out, callee, 2, args, false);
    // The element now holds the only reference to the text, so reading it after the collections
    // shows that the storage kept it.
    FREE_RValue(&text);
    QFObjectBase* arguments = out.pObj;
    g_pGlobal->Add("arguments", arguments, 0);

    QFObjectBase* array = NewArrayObject();
    g_pGlobal->Add("array", array, 0);
    QFObjectBase* element = NewStruct();
    RValue elementValue = ObjectValue(element);
    // Leaves a gap from 0 to 3, so the collector also has to find an element that does not follow
    // on from others.
    RValue key = Real(4);
    RValue object = ObjectValue(array);
    JSArrayPut(&object, &key, &elementValue);

    QFObjectBase* argumentStorage = StorageOf(arguments);
    QFObjectBase* arrayStorage = StorageOf(array);
    // One ordinary collection and then a full one, since they need not walk the same objects: the
    // elements have to be reached through the storages in both.
    CollectOnce();
    DoFullGC();
    for (QFObjectBase* obj : {argumentStorage, argument, callee, arrayStorage, element}) EXPECT_TRUE(IsLive(obj));
    EXPECT_EQ(TextOf(Own(arguments, "1")), "kept");
    EXPECT_EQ(GCVerifyHeap(), 0);

    // Overwriting the two properties cuts both objects off from the root. The storages and their
    // elements must then go along with their owners, or the survival above would prove nothing.
    g_pGlobal->Add("arguments", 0.0, 0);
    g_pGlobal->Add("array", 0.0, 0);
    DoFullGC();
    for (QFObjectBase* obj : {arguments, argumentStorage, argument, array, arrayStorage, element})
        EXPECT_FALSE(IsLive(obj));
}

TEST_F(JSArraysTest, AYoungElementStoredIntoAnOldStorageSurvivesACollectionOfTheYoung)
{
    // The array and its storage start in generation 4, older than the one collected at the end.
    QFObjectBase* array = NewArrayObject(4);
    g_pGlobal->Add("array", array, 0);
    // The argument object is allocated inside the function and takes its generation from this
    // global, so it is set for the one call and put back to 0 before the young structs are made.
    g_NewObjGCgen = 4;
    RValue none = Real(0);
    RValue out = Undefined();
    CreateArgumentsObject(&out, nullptr, 1, &none, false);
    g_NewObjGCgen = 0;
    QFObjectBase* arguments = out.pObj;
    g_pGlobal->Add("arguments", arguments, 0);
    ASSERT_EQ(StorageOf(arguments)->m_gcgen, 4);

    QFObjectBase* inArray = NewStruct(0);
    QFObjectBase* inArguments = NewStruct(0);
    RValue toArray = ObjectValue(inArray);
    RValue toArguments = ObjectValue(inArguments);
    RValue key = Real(0);
    RValue object = ObjectValue(array);
    // Makes an old object point to a young one. A collection of the young does not walk the older
    // generations, so the write has to tell the collector about the link, or the struct would be
    // freed while the array still points to it.
    ASSERT_EQ(JSArrayPut(&object, &key, &toArray), 1);
    // The same rule on the second write path, which puts its element into the argument object's
    // storage.
    JS_Argument_Put(arguments, &toArguments, "0");

    // Checked before collecting, so a link that the collector was not told about shows here, while
    // both structs still exist.
    EXPECT_EQ(GCVerifyHeap(), 0);
    DoGenerationalGC(0);
    EXPECT_TRUE(IsLive(inArray));
    EXPECT_TRUE(IsLive(inArguments));
}

}  // namespace
