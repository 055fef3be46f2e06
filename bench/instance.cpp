// Instances: finding one by id in the id table (512 chained buckets) against
// std::unordered_map; reading a variable of an instance by slot (a built-in row,
// a user variable, and a user variable by instance id as compiled code does)
// against a field read through std::unordered_map; recomputing bounding boxes,
// axis-aligned and rotated; one movement step of friction and gravity.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include "../tests/support/gc_support.h"
#include "core/instance.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "draw/sprite.h"
#include "script/variable_access.h"
#include "script/variable_builtin.h"

namespace {

// The comma expression runs both set-up calls while the program's globals are being initialised,
// before main starts a benchmark; the flag itself is never read.
const bool s_started = (SetMainThread(), MemoryManager::Init(), true);

constexpr int kFirstId = 100000;

// A room's worth of instances entered in the id table, and kept alive by the
// global container; Release gives them back.
struct Instances {
    std::vector<CInstance*> all;

    explicit Instances(int n)
    {
        // The container has to exist before the loop below hands instances to it.
        MakeGlobalRoot();
        for (int i = 0; i < n; ++i) {
            // Places go row by row on a grid 640 wide: i = 1,000 gives x = 360, y = 1. Ids run on
            // from kFirstId without gaps.
            CInstance* inst = CInstance::Alloc(float(i % 640), float(i / 640), kFirstId + i, -1, false);
            CInstance::ms_ID2Instance.Insert(inst->i_id, inst);
            AddGlobalObject(inst);
            all.push_back(inst);
        }
    }
    ~Instances()
    {
        // Each benchmark builds its own room from the same first id, so this room's instances must
        // be gone before the next one is made.
        FINALIZE_Instance_Class();
        FreeEveryObject();
    }
    std::vector<int> ShuffledIds() const
    {
        std::vector<int> ids;
        for (const CInstance* inst : all) ids.push_back(inst->i_id);
        // The seed is the number of ids, so two rooms of equal size are visited in the same order
        // and both sides of a comparison do the same walk.
        std::shuffle(ids.begin(), ids.end(), std::mt19937{uint32_t(ids.size())});
        return ids;
    }
};

// ---------------------------------------------------------------- id lookup

void FindById_Runtime(benchmark::State& state)
{
    Instances room(int(state.range(0)));
    const std::vector<int> ids = room.ShuffledIds();
    for (auto _ : state)
        for (int id : ids) benchmark::DoNotOptimize(CInstance::Find(id));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
}
// With 512 buckets the average chain holds about 2 instances at 1,000 and about 20 at 10,000, so
// the two sizes show what chain length costs.
BENCHMARK(FindById_Runtime)->Arg(1'000)->Arg(10'000);

void FindById_UnorderedMap(benchmark::State& state)
{
    Instances room(int(state.range(0)));
    std::unordered_map<int, CInstance*> map;
    // Every id looked up below is entered here, which is why the timed loop can dereference find()
    // without comparing it with end().
    for (CInstance* inst : room.all) map.emplace(inst->i_id, inst);
    const std::vector<int> ids = room.ShuffledIds();
    for (auto _ : state)
        for (int id : ids) benchmark::DoNotOptimize(map.find(id)->second);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
}
BENCHMARK(FindById_UnorderedMap)->Arg(1'000)->Arg(10'000);

// ---------------------------------------------------------------- variable reads

bool GetX(CInstance* inst, int, RValue* value)
{
    SetReal(value, inst->i_x);
    return true;
}

// Arg 0: the built-in row "x"; 1: a user variable; 2: the user variable by id.
void ReadVariable_Runtime(benchmark::State& state)
{
    const int mode = int(state.range(0));
    Instances room(1'000);
    // Read before the add, so it is the index the new row will take.
    const int row = builtin_numb;
    Variable_BuiltIn_Add("bench_x", GetX, nullptr, false);
    // Read after the add, so the count includes the new row; it is set before the user variable
    // asks for its slot.
    g_nStartGlobalVariables = builtin_numb;
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "bench_hp");
    for (CInstance* inst : room.all) inst->Add(slot, double(inst->i_id), 0);
    const std::vector<int> ids = room.ShuffledIds();

    RValue value{};
    for (auto _ : state) {
        for (int id : ids) {
            // Modes 0 and 1 pay for CInstance::Find and then read from the pointer; mode 2 passes
            // the bare id and leaves the lookup to the callee.
            bool ok = false;
            if (mode == 0) ok = Variable_GetValue_Direct(CInstance::Find(id), row, ARRAY_INDEX_NO_INDEX, &value, false, false);
            else if (mode == 1) ok = Variable_GetValue_Direct(CInstance::Find(id), slot, ARRAY_INDEX_NO_INDEX, &value, false, false);
            else ok = QFTWS_Variable_GetValue(id, slot, ARRAY_INDEX_NO_INDEX, &value, false, false);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(value.val);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
    // The library may call this function several times while it settles on an iteration count, so
    // the global row table and start index are put back for the next call.
    Variable_BuiltIn_ClearRows();
    g_nStartGlobalVariables = 0;
}
BENCHMARK(ReadVariable_Runtime)->Arg(0)->Arg(1)->Arg(2);

void ReadVariable_UnorderedMap(benchmark::State& state)
{
    std::unordered_map<int, double> hp;
    std::vector<int> ids;
    for (int i = 0; i < 1'000; ++i) {
        hp.emplace(kFirstId + i, double(i));
        ids.push_back(kFirstId + i);
    }
    // The same seed and starting order as ShuffledIds gives for 1,000 instances, so both
    // benchmarks visit the ids in the same sequence.
    std::shuffle(ids.begin(), ids.end(), std::mt19937{1000u});
    for (auto _ : state)
        for (int id : ids) benchmark::DoNotOptimize(hp.find(id)->second);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
}
BENCHMARK(ReadVariable_UnorderedMap);

// ---------------------------------------------------------------- boxes and motion

// Arg 0: axis-aligned; 1: rotated. Every box is out of date at each pass.
void ComputeBoxes(benchmark::State& state)
{
    const bool rotated = state.range(0) != 0;
    Instances room(10'000);
    CSprite* sprite = Sprite_Data(Sprite_AddEmpty(nullptr));
    sprite->i_numb = 1;
    sprite->i_bbox = {0.0f, 0.0f, 31.0f, 15.0f};
    sprite->i_xorig = 16;
    sprite->i_yorig = 8;
    for (CInstance* inst : room.all) {
        inst->SetSpriteIndex(sprite->i_index);
        // Consecutive ids cover every whole angle from 0 to 359; the first, 100000, gets 280.
        if (rotated) inst->SetImageAngle(float(inst->i_id % 360));
    }
    for (auto _ : state) {
        for (CInstance* inst : room.all) {
            inst->m_Instflags |= INSTFLAG_BBOX_DIRTY;
            benchmark::DoNotOptimize(inst->Compute_BoundingBox(true));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(room.all.size()));
    // The instances keep the sprite's index until room is destroyed at the end of the scope, so no
    // box may be computed after this.
    FINALIZE_Sprite_Main();
}
BENCHMARK(ComputeBoxes)->Arg(0)->Arg(1);

void MovementStep(benchmark::State& state)
{
    Instances room(10'000);
    for (CInstance* inst : room.all) {
        inst->SetDirection(float(inst->i_id % 360));
        inst->SetSpeed(4.0f);
        inst->i_friction = 0.01f;
        inst->i_gravity = 0.2f;
    }
    for (auto _ : state) {
        for (CInstance* inst : room.all) {
            // Runs before the move because SetPosition below adds the speeds it has just updated.
            // Nothing is reset between passes, so speeds and positions carry on from one iteration
            // to the next.
            inst->Adapt_Speed();
            inst->SetPosition(inst->i_x + inst->i_hspeed, inst->i_y + inst->i_vspeed);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(room.all.size()));
}
BENCHMARK(MovementStep);

}  // namespace
