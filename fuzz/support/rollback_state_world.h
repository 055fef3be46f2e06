// A small running rollback game for the state loader's harness, its seeds and the
// rollback state tests: a managed and a plain object, two rooms, the running one with
// a layer, two players' input buffers, and a generator of managed instances whose
// variables form random graphs of every kind of value (shared and cyclic arrays and
// structs, methods, animation curves, references to instances and assets).
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/random.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "layers/layer_manager.h"
#include "rollback/rollback_inputs.h"
#include "rollback/rollback_saved.h"
#include "rollback/rollback_variables.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/run_main.h"
#include "script/code_function.h"
#include "script/function_method.h"
#include "sequence/anim_curve.h"

namespace fuzz {

inline int32_t g_rbManaged = -1;                 // object of the managed instances
inline int32_t g_rbPlain = -1;                   // an object whose instances are not managed
inline int32_t g_rbFunction = -1;                // a built-in that methods name

inline void RollbackProbeBuiltin(RValue&, CInstance*, CInstance*, int, RValue*) {}

inline void MakeRollbackStateWorld()
{
    g_nGlobalVariables = 0;
    Object_Init();
    g_rbManaged = Object_Add();
    g_rbPlain = Object_Add();
    g_DummyObjectIndex = Object_Add();
    g_ObjectHash->FindObject(g_rbManaged)->m_Flags |= OBJECT_FLAG_MANAGED;
    Room_Add();
    Room_Add();
    Run_Room_List.assign(2, nullptr);
    CRoom* room = new CRoom();
    Run_Room_List[0] = room;
    Run_Room = room;
    Current_Room = 0;
    New_Room = ROOM_NONE;
    CLayerManager::AddLayer(room, 0, "main");
    CLayerManager::AddLayer(room, 10, "back");
    if (g_rbFunction < 0) {
        g_rbFunction = the_numb;
        Function_Add("rollback_state_probe", RollbackProbeBuiltin, 0, true);
    }
    Rollback::ClearInputDefinition();
    Rollback::MakeDefaultInputDefinition();
    Rollback::InitInputBuffers(2);
    Rollback::current_frame = 0;
}

inline void DropRollbackStateWorld()
{
    for (CRoom*& room : Run_Room_List) {
        if (room == nullptr) continue;
        room->ClearAllInstances(false);
        delete room;
        room = nullptr;
    }
    Run_Room_List.clear();
    Run_Room = nullptr;
    Current_Room = -1;
    Room_Free();
    Rollback::ClearInputDefinition();
}

// ---------------------------------------------------------------- random graphs

class RollbackGraphMaker {
public:
    explicit RollbackGraphMaker(uint32_t seed) : m_rng(seed) {}

    // Managed instances (and one plain one) with random fields and variables.
    void Make(int managed)
    {
        CLayer* layer = CLayerManager::GetLayerFromName(Run_Room, "main");
        for (int i = 0; i < managed; ++i) m_instances.push_back(Run_Room->AddInstance(Real(), Real(), layer, g_rbManaged));
        m_plain = Run_Room->AddInstance(1.0f, 2.0f, layer, g_rbPlain);
        for (CInstance* inst : m_instances) {
            inst->i_imageindex = Real();
            inst->i_speed = Real();
            inst->i_timer[Pick(12)] = int32_t(Pick(100));
            inst->m_nMouseOver = uint16_t(Pick(3));
            if (Pick(2) == 0) inst->SetPathPosition(float(Pick(100)) / 100.0f);
            const int vars = int(Pick(7));
            for (int v = 0; v < vars; ++v) {
                RValue value = Value(inst, 0);
                inst->Add(("v" + std::to_string(Pick(9))).c_str(), value, 0);
                FREE_RValue(&value);
            }
        }
        // Random numbers and the input of the frame are part of the state too.
        InitRandom(int32_t(Pick(1000)));
        for (int i = 0; i < Rollback::GetInputState().GetSize(); ++i)
            Rollback::GetInputState().GetBuffer()[i] = uint8_t(Pick(256));
        Rollback::current_frame = int64_t(Pick(1000));
    }

    const std::vector<CInstance*>& Instances() const { return m_instances; }

private:
    uint32_t Pick(uint32_t n) { return uint32_t(m_rng() % n); }
    float Real() { return float(int(Pick(2000)) - 1000) / 8.0f; }

    RValue Value(CInstance* owner, int depth)
    {
        RValue v;
        SetUndefined(&v);
        const uint32_t kind = depth > 3 ? Pick(9) : Pick(16);
        switch (kind) {
        case 0: SetReal(&v, double(Real())); break;
        case 1: QFCreateString(&v, ("text " + std::to_string(Pick(50))).c_str()); break;
        case 2: v.v32 = int32_t(m_rng()); v.kind = VALUE_INT32; break;
        case 3: v.v64 = int64_t(m_rng()) << 20; v.kind = VALUE_INT64; break;
        case 4: v.val = double(Pick(2)); v.kind = VALUE_BOOL; break;
        case 5: v.kind = VALUE_NULL; break;
        case 6: v = MakeRef(REF_INSTANCE, Pick(3) == 0 ? m_plain->i_id : m_instances[Pick(uint32_t(m_instances.size()))]->i_id); break;
        case 7: v = MakeRef(REF_SPRITE, int32_t(Pick(40))); break;
        case 8: break;                            // undefined
        case 9:
        case 10: {                                // an array, sometimes one seen before
            if (!m_arrays.empty() && Pick(2) == 0) {
                COPY_RValue(&v, &m_arrays[Pick(uint32_t(m_arrays.size()))]);
                break;
            }
            MakeArrayValue(&v, owner);
            m_arrays.push_back(v);
            const int n = int(Pick(4));
            for (int i = 0; i < n; ++i) {
                RValue e = Value(owner, depth + 1);
                SET_RValue_Array(&v, &e, owner, i);
                FREE_RValue(&e);
            }
            break;
        }
        case 11:
        case 12: {                                // a struct, sometimes one seen before, maybe holding itself
            if (!m_structs.empty() && Pick(2) == 0) {
                SetObjectResult(v, m_structs[Pick(uint32_t(m_structs.size()))]);
                break;
            }
            QFObjectBase* s = NewStruct();
            m_structs.push_back(s);
            SetObjectResult(v, s);
            const int n = int(Pick(4));
            for (int i = 0; i < n; ++i) {
                RValue e = Pick(5) == 0 ? v : Value(owner, depth + 1);
                s->Add(("m" + std::to_string(Pick(6))).c_str(), e, 0);
                if (e.pObj != s) FREE_RValue(&e);
            }
            break;
        }
        case 13: {                                // a method bound to a struct or to the owner
            RValue args[2];
            args[0].pObj = Pick(2) == 0 ? static_cast<QFObjectBase*>(owner) : NewStruct();
            args[0].flags = 0;
            args[0].kind = VALUE_OBJECT;
            SetReal(&args[1], double(g_rbFunction));
            F_Method(v, nullptr, nullptr, 2, args);
            break;
        }
        case 14: {                                // an animation curve
            auto* curve = new CAnimCurve();
            curve->m_name = QFStrDup(("curve" + std::to_string(Pick(9))).c_str());
            curve->SetChannelCount(int32_t(Pick(3)));
            for (int32_t c = 0; c < curve->m_numChannels; ++c) {
                auto* channel = new CAnimCurveChannel();
                channel->m_name = QFStrDup("ch");
                channel->m_type = int32_t(Pick(3));
                channel->SetPointCount(int32_t(Pick(3)));
                for (int32_t p = 0; p < channel->m_numPoints; ++p) {
                    auto* point = new CCurvePoint();
                    point->m_x = Real();
                    point->m_value = Real();
                    point->m_outValue = Real();
                    channel->SetPoint(p, point);
                }
                curve->SetChannel(c, channel);
            }
            SetObjectResult(v, curve);
            break;
        }
        default:                                  // an instance as an object: the owner or another
            SetObjectResult(v, Pick(2) == 0 ? static_cast<QFObjectBase*>(owner)
                                             : m_instances[Pick(uint32_t(m_instances.size()))]);
            break;
        }
        return v;
    }

    static QFObjectBase* NewStruct()
    {
        RValue v;
        SetUndefined(&v);
        QFObjectBase* s = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        s->m_class = "___struct___";
        return s;
    }

    std::mt19937 m_rng;
    std::vector<CInstance*> m_instances;
    CInstance* m_plain = nullptr;
    std::vector<RValue> m_arrays;                 // plain copies: the variables hold the references
    std::vector<QFObjectBase*> m_structs;
};

// The running game's state as the session would save it: the state and the id list.
struct SavedRollbackState {
    std::vector<uint8_t> state, ids;
};

inline SavedRollbackState SaveRollbackState()
{
    unsigned char *state = nullptr, *ids = nullptr;
    int stateSize = 0, idsSize = 0;
    SavedRollbackState out;
    if (!Rollback::twSessionListener.save_game_state(state, stateSize, ids, idsSize)) return out;
    out.state.assign(state, state + stateSize);
    out.ids.assign(ids, ids + idsSize);
    Rollback::twSessionListener.free_buffer(state);
    Rollback::twSessionListener.free_buffer(ids);
    return out;
}

// Loads a state as the session would, with its id list or (null) without one; an empty
// list is a list of no bytes, not a missing one.
inline bool LoadRollbackState(std::vector<uint8_t> state, std::vector<uint8_t>* ids)
{
    static unsigned char noBytes = 0;
    unsigned char* list = ids == nullptr ? nullptr : ids->empty() ? &noBytes : ids->data();
    return Rollback::twSessionListener.load_game_state(state.empty() ? nullptr : state.data(), int(state.size()),
                                                       list, ids == nullptr ? 0 : int(ids->size()));
}

}  // namespace fuzz
