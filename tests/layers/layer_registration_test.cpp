// The layer built-ins' rows in the built-in table: consecutive ids in the fixed order,
// the registered argument counts, one function behind two names, and which rows still
// wait for their subsystems (particle systems).
#include <map>
#include <string>

#include "builtins/builtin_call.h"
#include "script/registration_rows.h"
#include "layers/layer_manager.h"

namespace {

TEST(LayerRegistration, RowsKeepTheirOrderCountsAndFunctions)
{
    int id = -1;
    if (!Code_Function_Find("layer_get_id", &id)) CLayerManager::InitLayerFunctions();
    ASSERT_TRUE(Code_Function_Find("layer_get_id", &id));
    // The first and last rows and the registered counts of the rows that stand out.
    int last = -1;
    ASSERT_TRUE(Code_Function_Find("layer_text_get_wrapmode", &last));
    EXPECT_EQ(last - id + 1, 253);
    const std::map<std::string, int> counts = {
        {"layer_text_create", 5},      {"layer_tile_create", 8},       {"layer_tilemap_create", 6},
        {"layer_get_target_room", 0},  {"layer_reset_target_room", 0}, {"layer_get_all", 0},
        {"layer_is_draw_depth_forced", 0}, {"layer_get_forced_depth", 0}, {"tilemap_get_global_mask", 0},
        {"tilemap_set_width", 1},      {"draw_tile", 5},               {"layer_sprite_create", 4},
    };
    for (const auto& [name, count] : counts) {
        int row = -1;
        ASSERT_TRUE(Code_Function_Find(name.c_str(), &row)) << name;
        EXPECT_EQ(Function_GetArguments(row), count) << name;
    }
    std::map<int, int> histogram;
    for (int row = id; row <= last; ++row) {
        const char* name = nullptr;
        TRoutine routine = nullptr;
        int argnumb = 0;
        Code_Function_GET_the_function(row, &name, &routine, &argnumb);
        ++histogram[argnumb];
        EXPECT_NE(routine, F_NotAvailableYet) << name;
    }
    EXPECT_EQ(histogram, (std::map<int, int>{{0, 6}, {1, 131}, {2, 102}, {3, 5}, {4, 4}, {5, 3}, {6, 1}, {8, 1}}));
    int sprite = -1, change = -1;
    ASSERT_TRUE(Code_Function_Find("layer_background_sprite", &sprite));
    ASSERT_TRUE(Code_Function_Find("layer_background_change", &change));
    const char* name = nullptr;
    TRoutine a = nullptr, b = nullptr;
    int argnumb = 0;
    Code_Function_GET_the_function(sprite, &name, &a, &argnumb);
    Code_Function_GET_the_function(change, &name, &b, &argnumb);
    EXPECT_EQ(a, b);
}

}  // namespace
