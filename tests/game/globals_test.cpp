// A global read by the game's code (Global) keeps where it last found the variable. Each
// change a script or the runtime can make to the global struct is followed by reads,
// through that handle and through another of the same name, which must give what the
// struct holds: a value written, a variable removed (and its slot handed to another
// struct), a property's getter, a map grown far past its size, collections, and
// another struct standing as the global one.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/rvalue_convert.h"
#include "core/code_variable.h"
#include "core/gc.h"
#include "core/object_base.h"
#include "game_fixture.h"

namespace {

GameVar v_probe{"globals_test_probe"}, v_probe_again{"globals_test_probe"}, v_field{"globals_test_field"},
    v_by_name{"globals_test_by_name"};
GameFunc f_gc_collect{"gc_collect"}, f_variable_global_set{"variable_global_set"},
    f_variable_global_get{"variable_global_get"}, f_variable_global_exists{"variable_global_exists"};

class Globals : public GameFixture {
protected:
    static double Num(const QFRValue& value) { return QFGetReal(const_cast<QFRValue*>(&value), 0); }
    // A global written by its name through the runtime's own variable access.
    static void SetByName(const std::string& name, double x)
    {
        ContextOwner owner(g_pGlobal);
        *g_pGlobal->GetQFVarRefL(Code_Variable_FindAlloc_Slot_From_Name(nullptr, name.c_str())) = QFRValue(x);
    }
    // New globals until the global struct's map has doubled (and rehashed every name);
    // RemoveGrown takes them away again, so later tests meet the globals the game made.
    static void GrowGlobals(const std::string& prefix)
    {
        const int32_t size = g_pGlobal->m_qfvarsMap->m_curSize;
        for (int i = 0; i < 100000 && g_pGlobal->m_qfvarsMap->m_curSize == size; ++i) {
            const std::string name = prefix + std::to_string(i);
            SetByName(name, i);
            s_grown.push_back(Code_Variable_Find_Slot_From_Name(nullptr, name.c_str()));
        }
        EXPECT_GT(g_pGlobal->m_qfvarsMap->m_curSize, size);
    }
    static void RemoveGrown()
    {
        for (int slot : s_grown) g_pGlobal->DeleteVar(slot);
        s_grown.clear();
    }
    static inline std::vector<int> s_grown;
    // The probe removed from the global struct, as struct_remove removes a member.
    static void RemoveProbe() { g_pGlobal->DeleteVar(v_probe.slot()); }
    static void CollectAll()
    {
        for (int i = 0; i < 3; ++i) {
            Call(Self(), Self(), f_gc_collect);
            DoGenerationalGC(-1);
        }
    }
};

void GetterOf42(QFObjectBase*, QFObjectBase*, RValue* result, int, RValue**)
{
    result->kind = VALUE_REAL;
    result->val = 42;
}

TEST_F(Globals, AReadGivesWhatTheGlobalStructHoldsWhateverChangedIt)
{
    const struct {
        const char* what;
        std::function<void()> change;
        double expected;                          // NaN for undefined
    } cases[] = {
        {"written by name", [] { SetByName("globals_test_probe", 7); }, 7},
        {"written through the other handle", [] { SetGlobal(v_probe_again, 8); }, 8},
        {"removed", [] { RemoveProbe(); }, NAN},
        {"removed, and its value slot given to another global",
         [] {
             RemoveProbe();
             SetByName("globals_test_other", 77);
         },
         NAN},
        {"removed, another global made, and written again",
         [] {
             RemoveProbe();
             SetByName("globals_test_other", 77);
             SetByName("globals_test_probe", 9);
         },
         9},
        {"made a property", [] { g_pGlobal->SetProperty("globals_test_probe", false, GetterOf42, nullptr, 0); }, 42},
        {"the map grown and rehashed", [] { GrowGlobals("globals_test_grown_"); }, 5},
        {"collected", [] { CollectAll(); }, 5},
    };
    ASSERT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "globals_test_probe"), v_probe.slot());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetGlobal(v_probe, 5);
        ASSERT_EQ(Num(Global(v_probe)), 5);
        ASSERT_EQ(Num(Global(v_probe_again)), 5);
        c.change();
        for (const GameVar* var : {&v_probe, &v_probe_again}) {
            const QFRValue& value = Global(*var);
            if (std::isnan(c.expected)) EXPECT_TRUE(IsUndefined(value)) << Num(value);
            else EXPECT_EQ(Num(value), c.expected);
        }
        // Written again, each handle reads the other's write.
        if (!IsPropertyValue(*g_pGlobal->m_qfvarsMap->Find(v_probe.slot()))) {
            SetGlobal(v_probe, 11);
            EXPECT_EQ(Num(Global(v_probe_again)), 11);
            SetGlobal(v_probe_again, 12);
            EXPECT_EQ(Num(Global(v_probe)), 12);
        }
        RemoveProbe();
        RemoveGrown();
        g_pGlobal->DeleteVar(Code_Variable_Find_Slot_From_Name(nullptr, "globals_test_other"));
    }
}

// A struct held only by a global is seen by the collector through it, and read after
// the collections and the map's growth as the same struct.
TEST_F(Globals, AStructHeldByAGlobalOutlivesCollectionsAndGrowth)
{
    {
        const QFRValue made = NewEmptyStruct(Self(), Self());
        SetMember(made, v_field, 31);
        SetGlobal(v_probe, made);
    }
    ASSERT_EQ(Num(Member(Global(v_probe), v_field)), 31);
    CollectAll();
    GrowGlobals("globals_test_held_");
    CollectAll();
    EXPECT_EQ(Num(Member(Global(v_probe), v_field)), 31);
    EXPECT_EQ(Num(Member(Global(v_probe_again), v_field)), 31);
    RemoveProbe();
    RemoveGrown();
}

// Another struct made the global one (as a restart or another game makes a new one):
// reads give its variables, and the first struct's again once it is back.
TEST_F(Globals, AnotherGlobalStructIsReadAsSoonAsItStands)
{
    SetGlobal(v_probe, 5);
    ASSERT_EQ(Num(Global(v_probe)), 5);
    QFObjectBase* const own = g_pGlobal;
    QFObjectBase* standIn = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    *standIn->GetQFVarRefL(v_probe.slot()) = QFRValue(6.0);
    g_pGlobal = standIn;
    EXPECT_EQ(Num(Global(v_probe)), 6);
    EXPECT_EQ(Num(Global(v_probe_again)), 6);
    g_pGlobal = own;
    EXPECT_EQ(Num(Global(v_probe)), 5);
    EXPECT_EQ(Num(Global(v_probe_again)), 5);
    RemoveProbe();
}

// The booted game's global struct takes a script's variable_global_set, which
// variable_global_get and the game's own reads then give back.
TEST_F(Globals, AGlobalSetByNameIsReadByNameAndByTheGame)
{
    CInstance* self = Self();
    const QFRValue name("globals_test_by_name", true);
    EXPECT_FALSE(bool(Call(self, self, f_variable_global_exists, name)));
    Call(self, self, f_variable_global_set, name, 7.5);
    EXPECT_TRUE(bool(Call(self, self, f_variable_global_exists, name)));
    EXPECT_EQ(Num(Call(self, self, f_variable_global_get, name)), 7.5);
    EXPECT_EQ(Num(Global(v_by_name)), 7.5);
    g_pGlobal->DeleteVar(v_by_name.slot());
}

}  // namespace

