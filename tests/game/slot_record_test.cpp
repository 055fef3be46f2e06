// A record read through the value slots its names hold (SlotRecord) keeps them while
// the struct's map keeps its token. Each change a script or the runtime can make to
// the struct between two openings is followed by reads through the record, which must
// give what Member gives: a value written, a field removed (and its slot handed to
// another name), a property's getter, a map grown far past its size, another struct
// read through the same site, and a value that is no struct.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/object_base.h"
#include "core/rvalue_convert.h"
#include "game_fixture.h"
#include "script/script_exception.h"

namespace {

GameVar v_first{"slot_record_test_first"}, v_second{"slot_record_test_second"},
    v_other{"slot_record_test_other"};
const GameVar* const kFields[] = {&v_first, &v_second};

class SlotRecordReads : public GameFixture {
protected:
    static double Num(const QFRValue& value) { return QFGetReal(const_cast<QFRValue*>(&value), 0); }
    // A struct with both fields and a name its constructor did not give it, as a
    // palette given its water: its map keeps no shape.
    static QFRValue Record(double first, double second)
    {
        QFRValue s = NewEmptyStruct(Self(), Self());
        SetMember(s, v_first, first);
        SetMember(s, v_second, second);
        SetMember(s, v_other, -1);
        return s;
    }
    // What a read gives: its number, "undefined", or "error" for the runtime's error
    // (a name the struct lacks).
    static std::string Outcome(const std::function<QFRValue()>& read)
    {
        try {
            const QFRValue value = read();
            return IsUndefined(value) ? "undefined" : std::to_string(Num(value));
        } catch (const QFTWSException&) {
            return "error";
        }
    }
    static void Grow(const QFRValue& s)
    {
        StructVarsMap* map = s.pObj->m_qfvarsMap;
        const int32_t size = map->m_curSize;
        for (int i = 0; i < 1000 && s.pObj->m_qfvarsMap->m_curSize == size; ++i) {
            const std::string name = "slot_record_test_grown_" + std::to_string(i);
            ContextOwner owner(s.pObj);
            *s.pObj->GetQFVarRefL(Code_Variable_FindAlloc_Slot_From_Name(nullptr, name.c_str())) = QFRValue(i);
        }
        EXPECT_GT(s.pObj->m_qfvarsMap->m_curSize, size);
    }
};

void SlotRecordGetterOf42(QFObjectBase*, QFObjectBase*, RValue* result, int, RValue**)
{
    result->kind = VALUE_REAL;
    result->val = 42;
}

TEST_F(SlotRecordReads, EachReadGivesWhatMemberGivesWhateverChangedTheStruct)
{
    static SlotSite<2> site;
    const struct {
        const char* what;
        std::function<void(QFRValue&)> change;
    } cases[] = {
        {"nothing", [](QFRValue&) {}},
        {"written", [](QFRValue& s) { SetMember(s, v_first, 7); }},
        {"removed", [](QFRValue& s) { s.pObj->DeleteVar(v_first.slot()); }},
        {"removed, and its value slot given to another name",
         [](QFRValue& s) {
             s.pObj->DeleteVar(v_first.slot());
             SetMember(s, v_other, 77);
         }},
        {"removed, another name made, and written again",
         [](QFRValue& s) {
             s.pObj->DeleteVar(v_first.slot());
             SetMember(s, v_other, 77);
             SetMember(s, v_first, 9);
         }},
        {"made a property",
         [](QFRValue& s) { s.pObj->SetProperty("slot_record_test_first", false, SlotRecordGetterOf42, nullptr, 0); }},
        {"grown and rehashed", [](QFRValue& s) { Grow(s); }},
        {"another struct of its names", [](QFRValue& s) { s = Record(3, 4); }},
        {"a struct without the names", [](QFRValue& s) { s = NewEmptyStruct(Self(), Self()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFRValue s = Record(5, 6);
        {
            SlotRecord<2> record(site, kFields);
            record.Open(s);
            ASSERT_EQ(Num(record[0]), 5);
            ASSERT_EQ(Num(record[1]), 6);
        }
        c.change(s);
        for (int opening = 0; opening < 2; ++opening) {
            SlotRecord<2> record(site, kFields);
            record.Open(s);
            for (size_t k = 0; k < 2; ++k)
                EXPECT_EQ(Outcome([&] { return record[k]; }), Outcome([&] { return Member(s, *kFields[k]); })) << k;
        }
        // Written after the reads, the next opening reads the write.
        if (s.pObj->m_qfvarsMap != nullptr && s.pObj->m_qfvarsMap->Find(v_second.slot()) != nullptr) {
            SetMember(s, v_second, 11);
            SlotRecord<2> record(site, kFields);
            record.Open(s);
            EXPECT_EQ(Num(record[1]), 11);
        }
    }
}

// Two structs read in turn through one site: each opening reads its own struct.
TEST_F(SlotRecordReads, StructsReadInTurnEachGiveTheirOwn)
{
    static SlotSite<2> site;
    const QFRValue a = Record(1, 2), b = Record(3, 4);
    for (int round = 0; round < 3; ++round) {
        for (const auto& [s, first] : {std::pair{&a, 1.0}, std::pair{&b, 3.0}}) {
            SlotRecord<2> record(site, kFields);
            record.Open(*s);
            EXPECT_EQ(Num(record[0]), first);
            EXPECT_EQ(Num(record[1]), first + 1);
        }
    }
}

}  // namespace
