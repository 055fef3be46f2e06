// variable_clone: depth, shared references and cycles, methods rebound to copies,
// objects that are only shared, and the copy of all variables that instance copying
// makes.
#include <gtest/gtest.h>

#include "builtin_call.h"
#include "core/gc_thread.h"
#include "core/object_base.h"
#include "core/runtime_error.h"
#include "script/function_method.h"

namespace {

using CloneBuiltins = BuiltinTest;

const RValue& Member(const RValue& s, const char* name) { return *s.pObj->FindValue(name); }

TEST_F(CloneBuiltins, CyclesAndSharedContainersKeepTheirShape)
{
    QFRValue a = ArrayOf({R(1)});
    Call("array_push", {a, a});                   // a[1] is a itself
    const QFRValue copy = Call("variable_clone", {a});
    ASSERT_EQ(copy.Kind(), VALUE_ARRAY);
    EXPECT_NE(copy.pArray, a.pArray);
    EXPECT_EQ(copy.pArray->m_Array[1].pArray, copy.pArray);
    a.pArray->length = 1;
    copy.pArray->length = 1;

    QFObjectBase* inner = NewStruct();
    Call("struct_set", {QFRValue(inner), S("v"), R(7)});
    QFObjectBase* outer = NewStruct();
    Call("struct_set", {QFRValue(outer), S("p"), QFRValue(inner)});
    Call("struct_set", {QFRValue(outer), S("q"), QFRValue(inner)});
    const QFRValue deep = Call("variable_clone", {QFRValue(outer)});
    EXPECT_NE(deep.pObj, outer);
    EXPECT_NE(Member(deep, "p").pObj, inner);
    EXPECT_EQ(Member(deep, "p").pObj, Member(deep, "q").pObj);
    EXPECT_EQ(Member(Member(deep, "p"), "v").val, 7);

    const QFRValue shallow = Call("variable_clone", {QFRValue(outer), R(0)});
    EXPECT_NE(shallow.pObj, outer);
    EXPECT_EQ(Member(shallow, "p").pObj, inner);
    for (const QFRValue& plain : {R(5), S("text")}) {
        const QFRValue same = Call("variable_clone", {plain});
        EXPECT_EQ(same.Kind(), plain.Kind());
    }
}



TEST_F(CloneBuiltins, MethodsBoundToCopiedObjectsAreRebound)
{
    QFObjectBase* s = NewStruct();
    QFObjectBase* elsewhere = NewStruct();
    const int id = BuiltinId("array_length");
    Call("struct_set", {QFRValue(s), S("f"), Call("method", {QFRValue(s), R(id)})});
    Call("struct_set", {QFRValue(s), S("g"), Call("method", {QFRValue(elsewhere), R(id)})});
    const QFRValue copy = Call("variable_clone", {QFRValue(s)});
    const auto* f = static_cast<const CScriptRef*>(Member(copy, "f").pObj);
    const auto* g = static_cast<const CScriptRef*>(Member(copy, "g").pObj);
    EXPECT_NE(f, static_cast<const CScriptRef*>(Member(QFRValue(s), "f").pObj));
    EXPECT_EQ(f->m_boundThis.pObj, copy.pObj);
    EXPECT_EQ(g->m_boundThis.pObj, elsewhere);

}

TEST_F(CloneBuiltins, StaticStructsAreRefusedAndOtherObjectsShared)
{
    QFObjectBase* staticStruct = NewStruct();
    staticStruct->m_kind = OBJECT_KIND_PROTOTYPE;
    const std::string report = errors.During([&] { Call("variable_clone", {QFRValue(staticStruct)}); });
    EXPECT_NE(report.find("variable_clone(): Unable to clone a static structure"), std::string::npos) << report;
    staticStruct->m_kind = OBJECT_KIND_STRUCT;
    const QFRValue weak = Call("weak_ref_create", {QFRValue(NewStruct())});
    OutputCapture::Clear();
    EXPECT_EQ(Call("variable_clone", {weak}).pObj, weak.pObj);
    EXPECT_NE(OutputCapture::Text().find("object will only be shallow copied"), std::string::npos);
    // The value's hash reports the unset value before the clone itself does.
    const std::string unset = errors.During([] { Call("variable_clone", {V(Unset())}); });
    EXPECT_NE(unset.find("HASH argument is unset"), std::string::npos) << unset;
}

std::vector<std::string>* s_cloneReports = nullptr;
void RecordCloneReport(const char* message, bool, bool) { s_cloneReports->push_back(message); }

// The value's hash reports an unset value wherever it is met; the clone's own report
// comes only within the depth limit, past it the value is just copied. The reports
// are recorded and let return, as a shown error does, so the copy goes on.
TEST_F(CloneBuiltins, UnsetValuesAreReportedOnlyWithinTheDepth)
{
    const std::vector<std::string> both = {"HASH argument is unset", "variable_clone :: argument is unset"};
    const std::vector<std::string> hashOnly = {"HASH argument is unset"};
    const struct {
        const char* what;
        bool inArray;
        int depth;                                // -1: the default depth
        std::vector<std::string> reports;
    } cases[] = {
        {"unset value, default depth", false, -1, both},
        {"unset value, depth 0", false, 0, both},
        {"unset element, depth 1", true, 1, both},
        {"unset element, default depth", true, -1, both},
        {"unset element, depth 0", true, 0, hashOnly},
    };
    const ErrorHooks saved = g_ErrorHooks;
    g_ErrorHooks.showAction = RecordCloneReport;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFRValue source = V(Unset());
        if (c.inArray) {
            source = ArrayOf({R(1), R(2)});
            source.pArray->m_Array[0].kind = VALUE_UNSET;
        }
        std::vector<QFRValue> args = {source};
        if (c.depth >= 0) args.push_back(R(c.depth));
        std::vector<std::string> reports;
        s_cloneReports = &reports;
        const QFRValue copy = Call("variable_clone", args);
        EXPECT_EQ(reports, c.reports);
        if (!c.inArray) continue;
        ASSERT_EQ(copy.Kind(), VALUE_ARRAY);
        ASSERT_EQ(copy.pArray->length, 2);
        EXPECT_NE(copy.pArray, source.pArray);
        EXPECT_EQ(copy.pArray->m_Array[0].Kind(), VALUE_UNSET);
        EXPECT_EQ(copy.pArray->m_Array[1].val, 2);
    }
    g_ErrorHooks = saved;
    s_cloneReports = nullptr;
}

TEST_F(CloneBuiltins, CopyingAllVariablesGoesOneLevelDownAndRebindsToTheDestination)
{
    QFObjectBase* from = NewStruct();
    QFRValue nested = ArrayOf({ArrayOf({R(1)})});
    Call("struct_set", {QFRValue(from), S("grid"), nested});
    Call("struct_set", {QFRValue(from), S("f"), Call("method", {QFRValue(from), R(BuiltinId("array_length"))})});
    QFObjectBase* to = NewStruct();
    to->AssignVars(from, false);
    const RValue& grid = *to->FindValue("grid");
    EXPECT_NE(grid.pArray, nested.pArray);
    EXPECT_NE(grid.pArray->m_Array[0].pArray, nested.pArray->m_Array[0].pArray);   // depth 1: two levels
    EXPECT_EQ(static_cast<const CScriptRef*>(to->FindValue("f")->pObj)->m_boundThis.pObj, to);
}

// A member the source holds unset is copied as unset without a report (cloning it
// would raise two errors and end the copy); a variable the destination already has is
// replaced in its own cell, its old value let go.
TEST_F(CloneBuiltins, CopyingAllVariablesKeepsUnsetMembersAndReplacesExistingOnes)
{
    QFObjectBase* from = NewStruct();
    Call("struct_set", {QFRValue(from), S("n"), R(5)});
    Call("struct_set", {QFRValue(from), S("u"), R(1)});
    from->FindValue("u")->kind = VALUE_UNSET;
    QFObjectBase* to = NewStruct();
    QFRValue old = S("replaced");
    Call("struct_set", {QFRValue(to), S("n"), old});
    ASSERT_EQ(old.pRefString->m_refCount, 2);
    const RValue* cell = to->FindValue("n");
    EXPECT_EQ(errors.During([&] { to->AssignVars(from, true); }), "");
    EXPECT_EQ(to->FindValue("n"), cell);
    EXPECT_EQ(to->FindValue("n")->Kind(), VALUE_REAL);
    EXPECT_EQ(to->FindValue("n")->val, 5);
    EXPECT_EQ(old.pRefString->m_refCount, 1);
    ASSERT_NE(to->FindValue("u"), nullptr);
    EXPECT_EQ(to->FindValue("u")->Kind(), VALUE_UNSET);
}

}  // namespace
