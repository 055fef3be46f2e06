// Kind tests (the whole kind word against the low 24 bits), is_nan and is_infinity
// without error traces, the conversions, handle_parse of reference texts, typeof,
// instanceof, weak references and the method built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "builtins/methods.h"
#include "builtins/types.h"
#include "core/instance.h"
#include "core/object_model.h"
#include "core/rvalue_convert.h"
#include "debug/debug_view.h"
#include "draw/surfaces.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_format.h"
#include "runner/room_main.h"
#include "script/function_method.h"

namespace {

using TypeBuiltins = BuiltinTest;

RValue WithTopBits(RValue v)
{
    v.kind |= 0x01000000;                         // a kind word carrying a flag above the kind
    return v;
}

TEST_F(TypeBuiltins, KindTests)
{
    const QFRValue method = MethodOf("typeof", F_Typeof, 1);
    const QFRValue structValue = QFRValue(NewStruct());
    struct Case {
        const char* name;
        QFRValue value;
        bool expected;
    };
    const Case cases[] = {
        {"is_real", R(1), true},           {"is_real", V(Int32(1)), false},     {"is_real", V(WithTopBits(Real(1))), false},
        {"is_numeric", V(Int32(1)), true},  {"is_numeric", V(MakeRef(REF_SPRITE, 0)), true}, {"is_numeric", S("1"), false},
        {"is_numeric", V(WithTopBits(Real(1))), true},
        {"is_string", S(""), true},         {"is_array", ArrayOf({}), true},    {"is_undefined", V(Undefined()), true},
        {"is_int64", V(Int64(2)), true},    {"is_bool", QFRValue(true), true},  {"is_ptr", V(OfKind(VALUE_PTR)), true},
        {"is_struct", structValue, true},   {"is_struct", method, true},        {"is_method", structValue, false},
        {"is_method", method, true},        {"is_struct", V(OfKind(VALUE_OBJECT)), false},
        {"is_method", V(OfKind(VALUE_OBJECT)), false},
        {"is_callable", R(0), true},        {"is_callable", structValue, false}, {"is_callable", R(99999), false},
        {"is_handle", V(MakeRef(REF_INSTANCE, -4)), true}, {"is_handle", R(3), false},
        {"is_nan", V(Undefined()), true},   {"is_nan", ArrayOf({}), true},      {"is_nan", structValue, true},
        {"is_nan", S("1.5"), false},        {"is_nan", S("abc"), true},         {"is_nan", S("nan"), false},
        {"is_nan", V(Int64(5)), false},     {"is_nan", R(std::nan("")), true},
        {"is_infinity", S("abc"), false},   {"is_infinity", R(-1.0 / 0.0), true}, {"is_infinity", R(1e308), false},
    };
    for (const Case& c : cases) {
        bool reported = true;
        QFRValue got;
        reported = ErrorCapture::Suppressed([&] { got = Call(c.name, {c.value}); });
        EXPECT_FALSE(reported) << c.name << " case " << (&c - cases);
        EXPECT_EQ(got.Kind(), VALUE_BOOL) << c.name;
        EXPECT_EQ(got.val, c.expected ? 1.0 : 0.0) << c.name << " case " << (&c - cases);
    }
}

// A read that fails inside leaves the error state as the caller had it: neither the
// mark of the failed read nor a caller's earlier mark lost, and suppression as it was.
TEST_F(TypeBuiltins, ReadingWithoutErrorsLeavesTheErrorStateAsItWas)
{
    const QFRValue unreadable = QFRValue(NewStruct());
    const struct {
        bool suppressed, occurred;
    } states[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto& state : states) {
        g_fSuppressErrors = state.suppressed;
        Code_Error_Occured = state.occurred;
        RValue copy = unreadable;
        const double read = QFGetRealNoErr(&copy, 0);
        const bool suppressed = g_fSuppressErrors, occurred = Code_Error_Occured;
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
        EXPECT_EQ(read, 0.0);
        EXPECT_EQ(suppressed, state.suppressed) << state.suppressed << state.occurred;
        EXPECT_EQ(occurred, state.occurred) << state.suppressed << state.occurred;
    }
}

TEST_F(TypeBuiltins, ConversionsAndHandles)
{
    FreeAllVertexBuffers();   // the handle rows below start with no vertex buffer table
    EXPECT_EQ(Call("real", {S("12")}).val, 12);
    EXPECT_EQ(Call("bool", {R(0.4)}).val, 0);
    EXPECT_EQ(Call("bool", {R(0.6)}).Kind(), VALUE_BOOL);
    const QFRValue big = Call("int64", {S("9007199254740993")});
    EXPECT_EQ(big.Kind(), VALUE_INT64);
    EXPECT_EQ(big.v64, 9007199254740993LL);
    EXPECT_EQ(Call("ptr", {R(0)}).Kind(), VALUE_PTR);

    // handle_parse(string(ref)) gives the reference back when its table holds it (an
    // instance id once handed out counts, live or not), else -4 for instances and -1.
    struct RoundTrip {
        RValue ref;
        int32_t index;                            // read back
    };
    const RoundTrip trips[] = {
        {MakeRef(REF_INSTANCE, -4), -4},
        {MakeRef(REF_INSTANCE, room_maxid), room_maxid},
        {MakeRef(REF_INSTANCE, room_maxid + 1), -4},
        {MakeRef(REF_INSTANCE, 99999), -4},
        {MakeRef(REF_LAYER, 12), 12},
        {MakeRef(0x08000003, 2), 2},              // below the next vertex format id
        {MakeRef(0x08000003, 50), 50},            // ids carry bit 0x1000000, so 50 is below too
        {MakeRef(0x08000003, VertexFormatNextId()), -1},      // not handed out yet
        {MakeRef(0x08000003, VertexFormatNextId() + 40), -1},
        {MakeRef(REF_SURFACE, g_currSurfID), -1},   // not made yet
        {MakeRef(REF_SURFACE, -3), -3},           // the signed test lets it through
        {MakeRef(0x08000002, 0), -1},             // no vertex buffer table yet
        {MakeRef(0x04000002, 5), -1},             // no debug reference
        {MakeRef(0x04000004, 0), -1},             // no particle system
        {MakeRef(0x04000010, 0), -1},             // no particle type
        {MakeRef(0x04000008, 9), 9},              // emitters are not checked
    };
    for (const RoundTrip& t : trips) {
        const QFRValue text = Call("string", {V(t.ref)});
        const QFRValue back = Call("handle_parse", {text});
        ASSERT_EQ(back.Kind(), VALUE_REF) << TextOf(text);
        EXPECT_EQ(RefType(back), RefType(t.ref)) << TextOf(text);
        EXPECT_EQ(RefIndex(back), t.index) << TextOf(text);
    }
    // Debug references count below the debug views' slots.
    const int32_t savedSlots = g_capacityDbgRefs;
    g_capacityDbgRefs = 15;
    for (const RoundTrip& t : {RoundTrip{MakeRef(0x04000002, 0), 0}, RoundTrip{MakeRef(0x04000002, 14), 14},
                               RoundTrip{MakeRef(0x04000002, 15), -1}}) {
        const QFRValue back = Call("handle_parse", {Call("string", {V(t.ref)})});
        ASSERT_EQ(back.Kind(), VALUE_REF);
        EXPECT_EQ(RefIndex(back), t.index) << RefIndex(t.ref);
    }
    g_capacityDbgRefs = savedSlots;
    // Once the vertex buffer table exists, any slot of it counts, used or not.
    const int made = AllocBufferVertex(16);
    const int32_t slots = g_VertexBufferCount;
    const RoundTrip vertexBuffers[] = {
        {MakeRef(0x08000002, made), made},
        {MakeRef(0x08000002, slots - 1), slots - 1},
        {MakeRef(0x08000002, slots), -1},
    };
    for (const RoundTrip& t : vertexBuffers) {
        const QFRValue back = Call("handle_parse", {Call("string", {V(t.ref)})});
        ASSERT_EQ(back.Kind(), VALUE_REF);
        EXPECT_EQ(RefIndex(back), t.index) << RefIndex(t.ref);
    }
    FreeAllVertexBuffers();
    struct Case {
        const char* text;
        int kind;
        int64_t payload;
    };
    const Case cases[] = {
        {"ref instance 7", VALUE_REF, int64_t(uint64_t(uint32_t(REF_INSTANCE)) << 32 | uint32_t(-4))},
        {"ref sprite 0", VALUE_REF, int64_t(uint64_t(uint32_t(REF_SPRITE)) << 32 | uint32_t(-1))},   // no sprite 0 here
        {"ref sprite spr_car", VALUE_REF, int64_t(uint64_t(uint32_t(REF_SPRITE)) << 32 | uint32_t(-1))},
        {"ref ds_map 3", VALUE_REF, int64_t(uint64_t(uint32_t(REF_DS_MAP)) << 32 | uint32_t(-1))},   // no such map
        {"ref banana 3", VALUE_UNDEFINED, 0},
        {"sprite 3", VALUE_UNDEFINED, 0},
        {"ref sprite", VALUE_UNDEFINED, 0},
    };
    for (const Case& c : cases) {
        const QFRValue got = Call("handle_parse", {S(c.text)});
        EXPECT_EQ(int(got.Kind()), c.kind) << c.text;
        if (c.kind == VALUE_REF) {
            EXPECT_EQ(got.v64, c.payload) << c.text;
        }
    }
}

TEST_F(TypeBuiltins, TypeofInstanceofAndWeakReferences)
{
    struct Case {
        QFRValue value;
        const char* expected;
    };
    const Case cases[] = {{V(Undefined()), "undefined"}, {R(1), "number"},  {S("a"), "string"}, {ArrayOf({}), "array"},
                          {V(Int64(1)), "int64"},        {QFRValue(true), "bool"}, {V(MakeRef(REF_ROOM, 1)), "ref"},
                          {QFRValue(NewStruct()), "struct"}, {MethodOf("typeof", F_Typeof, 1), "method"}};
    for (const Case& c : cases) EXPECT_EQ(TextOf(Call("typeof", {c.value})), c.expected);
    // An instance held as an object value reads as a struct to typeof, though is_struct
    // says it is none.
    const QFRValue instance(static_cast<QFObjectBase*>(new CInstance(0.0f, 0.0f, 100321, -1, false)));
    EXPECT_EQ(TextOf(Call("typeof", {instance})), "struct");
    EXPECT_EQ(Call("is_struct", {instance}).val, 0);
    const std::string unset = errors.During([] { Call("typeof", {}); });
    EXPECT_NE(unset.find("typeof : argument is unset"), std::string::npos) << unset;

    EXPECT_EQ(Call("instanceof", {R(5)}).Kind(), VALUE_UNDEFINED);
    QFObjectBase* plain = NewStruct();
    EXPECT_EQ(TextOf(Call("instanceof", {QFRValue(plain)})), "<unknown>");
    QFObjectBase* proto = NewStruct();
    proto->m_class = "tws_Script_Car";
    QFObjectBase* car = NewStruct();
    car->m_pPrototype = proto;
    EXPECT_EQ(TextOf(Call("instanceof", {QFRValue(car)})), "Car");
    EXPECT_EQ(TextOf(Call("instanceof", {MethodOf("typeof", F_Typeof, 1)})), "function");
    const std::string many = errors.During([] { Call("instanceof", {R(1), R(2)}); });
    EXPECT_NE(many.find("too many arguments to instanceof"), std::string::npos);

    QFObjectBase* target = NewStruct();
    const QFRValue weak = Call("weak_ref_create", {QFRValue(target)});
    EXPECT_EQ(Call("weak_ref_alive", {weak}).val, 1);
    EXPECT_EQ(Call("weak_ref_alive", {R(5)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("weak_ref_any_alive", {ArrayOf({weak})}).val, 1);
    EXPECT_EQ(Call("weak_ref_any_alive", {ArrayOf({weak, R(5)})}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("weak_ref_any_alive", {ArrayOf({weak}), R(3)}).Kind(), VALUE_UNDEFINED);
    const std::string invalid = errors.During([] { Call("weak_ref_any_alive", {ArrayOf({})}); });
    EXPECT_NE(invalid.find("array passed to weak_ref_any_alive is invalid"), std::string::npos) << invalid;
    const std::string noTarget = errors.During([] { Call("weak_ref_create", {R(-4)}); });
    EXPECT_NE(noTarget.find("invalid argument passed to weak_ref_create"), std::string::npos) << noTarget;
}

// Records its arguments.
std::vector<double> g_called;
void Record(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    g_called.clear();
    for (int i = 0; i < argc; ++i) g_called.push_back(args[i].val);
    SetReal(&result, argc);
}

TEST_F(TypeBuiltins, MethodIndexSelfAndCalls)
{
    const QFRValue record = MethodOf("test_record", Record, -1);
    const QFRValue index = Call("method_get_index", {record});
    ASSERT_EQ(index.Kind(), VALUE_REF);
    EXPECT_EQ(RefType(index), REF_SCRIPT);
    EXPECT_EQ(RefIndex(index), BuiltinId("test_record"));
    EXPECT_EQ(Call("method_get_index", {R(3)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("method_get_self", {record}).Kind(), VALUE_UNDEFINED);
    QFObjectBase* self = NewStruct();
    const QFRValue bound = Call("method", {QFRValue(self), R(BuiltinId("test_record"))});
    const QFRValue got = Call("method_get_self", {bound});
    EXPECT_EQ(got.pObj, self);

    const QFRValue a = ArrayOf({R(10), R(11), R(12), R(13), R(14)});
    struct Case {
        std::vector<QFRValue> extra;
        std::vector<double> expected;
    };
    const Case cases[] = {{{R(1), R(2)}, {11, 12}}, {{R(-1), R(-3)}, {14, 13, 12}}, {{R(4), R(9)}, {14}}, {{R(9)}, {}}, {{}, {10, 11, 12, 13, 14}}};
    for (const Case& c : cases) {
        std::vector<QFRValue> args{record, a};
        for (const QFRValue& e : c.extra) args.push_back(e);
        const QFRValue n = Call("method_call", args);
        EXPECT_EQ(g_called, c.expected) << "case " << (&c - cases);
        EXPECT_EQ(n.val, double(c.expected.size()));
    }
    const std::string none = errors.During([] { Call("method_call", {}); });
    EXPECT_NE(none.find("method_call : wrong number of arguments"), std::string::npos);
    const std::string notArray = errors.During([&] { Call("method_call", {record, R(3)}); });
    EXPECT_NE(notArray.find("method_call : argument 1 must be an array"), std::string::npos);
}

// A compiled callee that writes its arguments writes its own copies, not the array
// method_call chose them from.
QFRValue& OverwriteArguments(CInstance*, CInstance*, QFRValue& result, int argc, QFRValue** args)
{
    for (int i = 0; i < argc; ++i) *args[i] = 99.0;
    return result;
}

TEST_F(TypeBuiltins, MethodCallHandsACompiledCalleeCopiesOfTheElements)
{
    CScriptRef* compiled = new CScriptRef(0, VALUE_UNSET);
    compiled->m_callCompiled = OverwriteArguments;
    AddGlobalObject(compiled);
    const QFRValue method{static_cast<QFObjectBase*>(compiled)};
    const QFRValue a = ArrayOf({R(10), R(11), R(12)});
    Call("method_call", {method, a, R(1), R(2)});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Call("array_get", {a, R(i)}).val, 10 + i) << i;
    RemoveGlobalObject(compiled);
}

// The compiled-code entry of method gives back the very target it was handed, whatever
// it is, and makes no method of the function.
TEST_F(TypeBuiltins, CompiledMethodEntryGivesBackItsTarget)
{
    const QFRValue function = R(BuiltinId("test_record"));
    const QFRValue targets[] = {QFRValue(NewStruct()), QFRValue(), R(-1), R(100005)};
    for (const QFRValue& target : targets) {
        SCOPED_TRACE(KindName(target));
        const QFRValue& got = QFTWS_method(nullptr, target, function);
        EXPECT_EQ(&got, &target);
        EXPECT_EQ(got.Kind(), target.Kind());
        EXPECT_EQ(got.v64, target.v64);
    }
}

// The unbound method of a built-in's id is shared while the objects live; once every
// object is freed (a game's end) the next request makes a live method again, rather
// than hand out the freed one's address.
TEST_F(TypeBuiltins, AnUnboundMethodIsSharedUntilEveryObjectIsFreed)
{
    const QFObjectBase* first = MethodOf("test_record", Record, -1).pObj;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(MethodOf("test_record", Record, -1).pObj, first);

    FreeEveryObject();
    MakeGlobalRoot();
    const QFRValue again = MethodOf("test_record", Record, -1);
    ASSERT_EQ(again.Kind(), VALUE_OBJECT);
    ASSERT_NE(again.pObj, nullptr);
    EXPECT_TRUE(IsGlobalObject(again.pObj));
    EXPECT_EQ(MethodOf("test_record", Record, -1).pObj, again.pObj);
    Call("method_call", {again, ArrayOf({R(7)})});
    EXPECT_EQ(g_called, std::vector<double>{7});
}

TEST_F(TypeBuiltins, MethodPrototypeAnswersForItsToString)
{
    const QFRValue method = MethodOf("test_record", Record, -1);
    ASSERT_EQ(method.Kind(), VALUE_OBJECT);
    EXPECT_TRUE(JS_HasProperty(method.pObj, "toString"));
    EXPECT_FALSE(JS_HasProperty(method.pObj, "no_such_member"));
    RValue own;
    JS_GetOwnProperty(GetMethodPrototype(), &own, "toString");
    ASSERT_EQ(own.Kind(), VALUE_OBJECT);
    EXPECT_EQ(own.pObj->m_kind, OBJECT_KIND_SCRIPTREF);
}

}  // namespace
