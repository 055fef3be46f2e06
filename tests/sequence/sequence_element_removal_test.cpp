// A sequence element destroyed in the current room waits for the frame's removal pass:
// the built-ins that test the element's kind treat it as gone at once, while
// sequence_instance_exists, which tests no kind, counts it until the pass.
#include <gtest/gtest.h>

#include <vector>

#include "core/layer_elements.h"
#include "core/rvalue.h"
#include "layers/layer_manager.h"
#include "layers/layer_sequence_builtins.h"
#include "runner/room_main.h"
#include "sequence/sequence_manager.h"
#include "sequence_support.h"
#include "support/output_capture.h"

namespace {

using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

class SequenceElementRemoval : public SequenceModel {
protected:
    void SetUp() override
    {
        SequenceModel::SetUp();
        CLayerManager::Init();
        m_room = new CRoom();
        Run_Room = m_room;
        m_layer = CLayerManager::AddLayer(m_room, 0, "Seqs");
        m_sequence = g_SequenceManager.GetNewSequence();
        m_sequence->m_name = Sequence_CopyText("seq_walk");
        m_sequence->m_length = 40.0f;
    }
    void TearDown() override
    {
        Run_Room = nullptr;
        delete m_room;
        g_LayerElementDeletedList.clear();
        SequenceModel::TearDown();
    }
    static double Call(Builtin f, std::vector<double> args)
    {
        std::vector<RValue> values(args.size());
        for (size_t i = 0; i < args.size(); ++i) SetReal(&values[i], args[i]);
        RValue result;
        SetUndefined(&result);
        f(result, nullptr, nullptr, int(values.size()), values.data());
        return result.val;
    }

    CRoom* m_room = nullptr;
    CLayer* m_layer = nullptr;
    CSequence* m_sequence = nullptr;
    ErrorCapture m_errors;
};

TEST_F(SequenceElementRemoval, AQueuedElementStillCountsAsAPlayingSequence)
{
    const double id = Call(F_LayerSequenceCreate, {double(m_layer->m_id), 0, 0, double(m_sequence->m_id)});
    ASSERT_GE(id, 0);
    Call(F_LayerSequenceDestroy, {id});
    EXPECT_EQ(Call(F_LayerSequenceExists, {double(m_layer->m_id), id}), 0.0);
    EXPECT_EQ(Call(F_SequenceInstanceExists, {double(m_sequence->m_id)}), 1.0);
    // The removal pass takes it away for good.
    while (!g_LayerElementDeletedList.empty()) {
        CLayerElementBase* e = g_LayerElementDeletedList.back();
        g_LayerElementDeletedList.pop_back();
        e->m_type &= ~LAYER_ELEMENT_REMOVAL_BIT;
        CLayerManager::RemoveElement(m_room, e, true, false, false);
    }
    EXPECT_EQ(Call(F_SequenceInstanceExists, {double(m_sequence->m_id)}), 0.0);
}

}  // namespace
