// The road's fog table of the booted game against Python's math (fog_table.inc, made by
// make_fog_table.py): 240 amounts, the same after a second build.
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "road/road.h"

namespace {

GameFunc f_array_length{"array_length"};
GameVar v_fog_lut{"fog_lut"};

const double kFog[] = {
#include "data/game/fog_table.inc"
};

class Fog : public GameFixture {};

TEST_F(Fog, TheTableHoldsTheFogOfEveryDistance)
{
    ASSERT_EQ(std::size(kFog), 240u);
    const QFRValue booted = Global(v_fog_lut);
    for (int build = 0; build < 2; ++build) {
        SCOPED_TRACE(build == 0 ? "at boot" : "built again");
        const QFRValue table = Global(v_fog_lut);
        ASSERT_EQ(Call(Self(), Self(), f_array_length, table).val, 240);
        for (int n = 0; n < 240; ++n) {
            const QFRValue amount = Index(table, n);
            ASSERT_EQ(amount.kind, VALUE_REAL) << n;
            EXPECT_DOUBLE_EQ(amount.val, kFog[n]) << n;
        }
        Script(tws_Script_fog_init);
    }
    EXPECT_NE(Global(v_fog_lut).pArray, booted.pArray) << "a new table replaces the old one";
}

}  // namespace
