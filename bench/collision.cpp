// Instance collision tests: a point and another instance against instances whose
// sprites collide as their box, as a rotated rectangle and by a 32x32 mask (rotated
// by 30 degrees), against a plain axis-aligned box overlap of the same boxes; and a
// built-in variable read through the table (x) against reading the field.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "../tests/support/gc_support.h"
#include "core/instance.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "draw/sprite.h"
#include "runner/global_variables.h"
#include "script/variable_access.h"
#include "script/variable_builtin.h"

namespace {

const bool s_started = (SetMainThread(), MemoryManager::Init(), true);

constexpr int kInstances = 1'000;

// A 32x32 sprite with its origin in the middle; a mask sprite has a filled disc.
int MakeSprite(int colkind)
{
    const int index = Sprite_AddEmpty(nullptr);
    CSprite* sprite = Sprite_Data(index);
    sprite->i_numb = 1;
    sprite->i_width = 32;
    sprite->i_height = 32;
    sprite->i_bbox = {0.0f, 0.0f, 31.0f, 31.0f};
    sprite->i_xorig = 16;
    sprite->i_yorig = 16;
    sprite->i_colkind = colkind;
    if (colkind == COLKIND_PRECISE) {
        CMask mask;
        mask.bits.assign(4 * 32, 0);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if ((x - 16) * (x - 16) + (y - 16) * (y - 16) < 256) mask.bits[size_t(y * 4 + x / 8)] |= uint8_t(0x80 >> (x % 8));
        sprite->i_masks.push_back(std::move(mask));
        sprite->i_maskbbox = sprite->i_bbox;
        sprite->i_ownmasks = true;
    }
    return index;
}

// Instances scattered over a 640x480 room, all with one sprite, turned by 30 degrees,
// and for each a point within 20 pixels of it, so that most tests pass the box stage.
struct Scene {
    std::vector<CInstance*> all;
    std::vector<std::pair<float, float>> points;

    explicit Scene(int colkind)
    {
        MakeGlobalRoot();
        const int sprite = MakeSprite(colkind);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> x(0.0f, 640.0f), y(0.0f, 480.0f), near(-20.0f, 20.0f);
        for (int i = 0; i < kInstances; ++i) {
            CInstance* inst = CInstance::Alloc(x(random), y(random), 100000 + i, -1, false);
            AddGlobalObject(inst);
            inst->SetSpriteIndex(sprite);
            inst->SetImageAngle(30.0f);
            inst->m_Instflags |= INSTFLAG_PRECISE;
            inst->Compute_BoundingBox(false);
            all.push_back(inst);
            points.emplace_back(inst->i_x + near(random), inst->i_y + near(random));
        }
    }
    ~Scene()
    {
        FINALIZE_Instance_Class();
        FreeEveryObject();
        FINALIZE_Sprite_Main();
    }
};

// Arg: the sprite's collision kind (0 box, 1 mask, 2 rotated rectangle).
void PointAgainstInstance(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    int64_t hits = 0;
    for (auto _ : state)
        for (size_t i = 0; i < scene.all.size(); ++i)
            hits += scene.all[i]->Collision_Point(scene.points[i].first, scene.points[i].second, true);
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}
BENCHMARK(PointAgainstInstance)->Arg(COLKIND_BOX)->Arg(COLKIND_PRECISE)->Arg(COLKIND_ROTATED_RECT);

// Each instance against its neighbour in the list, boxes kept as they are.
void InstanceAgainstInstance(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    int64_t hits = 0;
    for (auto _ : state)
        for (size_t i = 1; i < scene.all.size(); ++i) hits += scene.all[i]->Collision_Instance(scene.all[i - 1], false);
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * (kInstances - 1));
}
BENCHMARK(InstanceAgainstInstance)->Arg(COLKIND_BOX)->Arg(COLKIND_PRECISE)->Arg(COLKIND_ROTATED_RECT);

// Peer: the same pairs as plain box overlaps.
void InstanceAgainstInstance_BoxOverlap(benchmark::State& state)
{
    Scene scene(COLKIND_BOX);
    int64_t hits = 0;
    for (auto _ : state) {
        for (size_t i = 1; i < scene.all.size(); ++i) {
            const tagQFRECT& a = scene.all[i]->i_bbox;
            const tagQFRECT& b = scene.all[i - 1]->i_bbox;
            hits += a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * (kInstances - 1));
}
BENCHMARK(InstanceAgainstInstance_BoxOverlap);

// ---------------------------------------------------------------- built-in variables

void ReadBuiltInX_Table(benchmark::State& state)
{
    Scene scene(COLKIND_BOX);
    INITIALIZE_Variable_BuiltIn();
    const int row = Variable_BuiltIn_Find("x");
    RValue value{};
    for (auto _ : state) {
        for (CInstance* inst : scene.all) {
            benchmark::DoNotOptimize(Variable_GetValue_Direct(inst, row, ARRAY_INDEX_NO_INDEX, &value, false, false));
            benchmark::DoNotOptimize(value.val);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
    Variable_BuiltIn_ClearRows();
}
BENCHMARK(ReadBuiltInX_Table);

void ReadBuiltInX_Field(benchmark::State& state)
{
    Scene scene(COLKIND_BOX);
    for (auto _ : state)
        for (CInstance* inst : scene.all) benchmark::DoNotOptimize(double(inst->i_x));
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}
BENCHMARK(ReadBuiltInX_Field);

}  // namespace
