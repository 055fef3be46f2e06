// Struct fields by slot, as compiled code reaches them, against its peers. Every
// iteration reads 8 number fields of one struct, adds to each and writes it back
// (v = field; v = v + step; field = v), the arithmetic being QFRValue's on every
// side so that only the access differs:
// - QFTWS: QFTWS_Variable_GetValue / QFTWS_Variable_SetValue on the struct's value,
//   as the game's Member and SetMember do;
// - Direct: Variable_GetValue_Direct / Variable_SetValue_Direct on the object;
// - VarRef: the variable's own slot through GetQFVarRefL, as an instance's own
//   variables are reached (Own, SetOwn);
// - plain_struct: the same 8 values as fields of a C++ struct;
// - unordered_map: the same 8 values in an std::unordered_map<int, RValue>.
// Ratios to read: each of ours / plain_struct and / unordered_map.
#include <benchmark/benchmark.h>
#include "peer_ratio.h"

#include <array>
#include <string>
#include <unordered_map>

#include "../tests/support/gc_support.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "script/variable_access.h"

namespace {

const bool s_started = (SetMainThread(), MemoryManager::Init(), true);

constexpr int kFields = 8;
const char* const kNames[kFields] = {"x", "y", "z", "speed", "lane", "offset", "curve", "hill"};

// The struct the game would make: 8 numbers, held by the global struct so that it is
// reachable as any live game data is.
class Holder {
public:
    Holder()
    {
        MakeGlobalRoot();
        for (int k = 0; k < kFields; ++k) slots_[size_t(k)] = Code_Variable_FindAlloc_Slot_From_Name(nullptr, kNames[k]);
        object_ = QFObjectBase::Alloc(kFields, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        for (int k = 0; k < kFields; ++k) object_->Add(slots_[size_t(k)], double(k), 0);
        RValue held = ObjectValue(object_);
        g_pGlobal->Add(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "held"), held, 0);
        value_ = QFRValue(object_);
    }
    ~Holder()
    {
        value_ = QFRValue(0.0);
        FreeEveryObject();
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    QFObjectBase* object() const { return object_; }
    const QFRValue& value() const { return value_; }
    int slot(int k) const { return slots_[size_t(k)]; }

private:
    QFObjectBase* object_ = nullptr;
    QFRValue value_;
    std::array<int, kFields> slots_{};
};

// One iteration's work on any side: read(k) gives field k's value, write(k, v) stores it.
template <typename Read, typename Write>
void Pass(const QFRValue& step, Read&& read, Write&& write)
{
    for (int k = 0; k < kFields; ++k) {
        QFRValue v = read(k);
        v = v + step;
        write(k, v);
    }
}

void QFTWS(benchmark::State& state)
{
    Holder holder;
    const QFRValue step(1.0);
    for (auto _ : state) {
        Pass(
            step,
            [&](int k) {
                QFRValue v;
                QFTWS_Variable_GetValue(holder.value(), holder.slot(k), ARRAY_INDEX_NO_INDEX, &v, false, false);
                return v;
            },
            [&](int k, QFRValue& v) { QFTWS_Variable_SetValue(holder.value(), holder.slot(k), ARRAY_INDEX_NO_INDEX, &v); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

void Direct(benchmark::State& state)
{
    Holder holder;
    const QFRValue step(1.0);
    QFObjectBase* object = holder.object();
    for (auto _ : state) {
        Pass(
            step,
            [&](int k) {
                QFRValue v;
                Variable_GetValue_Direct(object, holder.slot(k), ARRAY_INDEX_NO_INDEX, &v, false, false);
                return v;
            },
            [&](int k, QFRValue& v) { Variable_SetValue_Direct(object, holder.slot(k), ARRAY_INDEX_NO_INDEX, &v); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

void VarRef(benchmark::State& state)
{
    Holder holder;
    const QFRValue step(1.0);
    QFObjectBase* object = holder.object();
    for (auto _ : state) {
        Pass(
            step, [&](int k) { return *object->GetQFVarRefL(holder.slot(k)); },
            [&](int k, QFRValue& v) { *object->GetQFVarRefL(holder.slot(k)) = v; });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

// ---------------------------------------------------------------- the peers

struct PlainFields {
    QFRValue x, y, z, speed, lane, offset, curve, hill;
};

void PlainStruct(benchmark::State& state)
{
    PlainFields s{0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};
    QFRValue PlainFields::* const fields[kFields] = {&PlainFields::x,    &PlainFields::y,      &PlainFields::z,
                                                     &PlainFields::speed, &PlainFields::lane,  &PlainFields::offset,
                                                     &PlainFields::curve, &PlainFields::hill};
    const QFRValue step(1.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(&s);
        Pass(
            step, [&](int k) { return s.*fields[k]; }, [&](int k, QFRValue& v) { s.*fields[k] = v; });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

void UnorderedMap(benchmark::State& state)
{
    std::unordered_map<int, RValue> map;
    std::array<int, kFields> slots{};
    for (int k = 0; k < kFields; ++k) {
        slots[size_t(k)] = USER_SLOT_BASE + k * 3;
        RValue value;
        SetReal(&value, double(k));
        map.emplace(slots[size_t(k)], value);
    }
    const QFRValue step(1.0);
    for (auto _ : state) {
        Pass(
            step, [&](int k) { return static_cast<const QFRValue&>(map.find(slots[size_t(k)])->second); },
            [&](int k, QFRValue& v) { static_cast<QFRValue&>(map.find(slots[size_t(k)])->second) = v; });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

BENCHMARK(QFTWS)->Name("StructAccess/QFTWS");
BENCHMARK(Direct)->Name("StructAccess/Direct");
BENCHMARK(VarRef)->Name("StructAccess/VarRef");
BENCHMARK(PlainStruct)->Name("StructAccess/plain_struct");
BENCHMARK(UnorderedMap)->Name("StructAccess/unordered_map");

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/QFTWS", "/plain_struct"}, PeerRule{"/QFTWS", "/unordered_map"},
                             PeerRule{"/Direct", "/plain_struct"}, PeerRule{"/Direct", "/unordered_map"},
                             PeerRule{"/VarRef", "/plain_struct"}, PeerRule{"/VarRef", "/unordered_map"});
