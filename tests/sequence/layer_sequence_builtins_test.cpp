// The sequence element built-ins on a room of their own: creation by layer name or id
// and sequence name, index or object; the setters with their change bits and
// warnings; the play head, direction, pause and play; the getters' presets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/layer_elements.h"
#include "core/rvalue.h"
#include "layers/layer_manager.h"
#include "layers/layer_sequence_builtins.h"
#include "runner/room_main.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"
#include "sequence_support.h"
#include "support/output_capture.h"

namespace {

using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Each test gets a fresh room with one layer and one sequence of 40 frames, and reaches the
// built-ins through Call, which packs the arguments and turns the result into a plain number. The
// length matters to the checks on the play head: 99 is cut to 40, and a rewind while playing
// backward lands on 39.
class LayerSequenceBuiltins : public SequenceModel {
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
    // Run_Room is cleared before the room is deleted, so the global does not point at a freed
    // room. The base class is torn down last, the reverse of SetUp.
    void TearDown() override
    {
        Run_Room = nullptr;
        delete m_room;
        g_LayerElementDeletedList.clear();
        SequenceModel::TearDown();
    }
    static RValue Real(double v)
    {
        RValue r;
        SetReal(&r, v);
        return r;
    }
    // The value is made undefined first, so QFCreateString is handed an initialised RValue. Call
    // releases it together with the other arguments.
    static RValue Text(const char* text)
    {
        RValue r;
        SetUndefined(&r);
        QFCreateString(&r, text);
        return r;
    }
    static double Call(Builtin f, std::vector<RValue> args)
    {
        // The arguments are released also when the built-in raises its error.
        struct Release {
            // A reference is enough here: args is a parameter of Call and outlives the local
            // guard, whose destructor runs on a normal return and during unwinding alike.
            std::vector<RValue>& args;
            ~Release()
            {
                for (RValue& a : args) FREE_RValue(&a);
            }
        } release{args};
        RValue result;
        SetUndefined(&result);
        f(result, nullptr, nullptr, int(args.size()), args.data());
        // An object has no number to compare, so it is returned as -100, a value that the numeric
        // checks in this file do not use.
        return result.Kind() == VALUE_OBJECT ? -100.0 : result.val;
    }
    int Create(double x, double y)
    {
        return int(Call(F_LayerSequenceCreate, {Real(m_layer->m_id), Real(x), Real(y), Real(m_sequence->m_id)}));
    }

    CRoom* m_room = nullptr;
    CLayer* m_layer = nullptr;
    CSequence* m_sequence = nullptr;
    ErrorCapture m_errors;
};

TEST_F(LayerSequenceBuiltins, CreatePlaceAndRead)
{
    const int id = Create(12.5, -3);
    ASSERT_GE(id, 0);
    // The cast is unchecked. It holds because the id came from the sequence creation built-in.
    CLayerSequenceElement* e = static_cast<CLayerSequenceElement*>(CLayerManager::GetElementFromID(m_room, id));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_sequenceIndex, m_sequence->m_id);
    CSequenceInstance* i = g_SequenceManager.GetInstanceFromID(e->m_instanceIndex);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(Call(F_LayerSequenceExists, {Real(m_layer->m_id), Real(id)}), 1.0);
    EXPECT_EQ(Call(F_LayerSequenceExists, {Real(m_layer->m_id), Real(id + 1)}), 0.0);
    // This built-in is given the id of the sequence, not the m_instanceIndex of the element.
    EXPECT_EQ(Call(F_SequenceInstanceExists, {Real(m_sequence->m_id)}), 1.0);
    EXPECT_EQ(Call(F_SequenceInstanceExists, {Real(m_sequence->m_id + 1)}), 0.0);

    struct Case {
        Builtin set, get;
        double value, read;
        uint64_t bit;
    };
    // Position rows share one bit and scale rows another, while the speed scale sets none. The
    // head rows depend on their order: they land on 10, 0 and 40, each a move from the one before,
    // because an unchanged head would leave the flags at 0.
    const Case cases[] = {
        {F_LayerSequenceX, F_LayerSequenceGetX, 7.25, 7.25, 0x4000},
        {F_LayerSequenceY, F_LayerSequenceGetY, -9, -9, 0x4000},
        {F_LayerSequenceAngle, F_LayerSequenceGetAngle, 45, 45, 0x100},
        {F_LayerSequenceXscale, F_LayerSequenceGetXscale, 2, 2, 0x8000},
        {F_LayerSequenceYscale, F_LayerSequenceGetYscale, 0.5, 0.5, 0x8000},
        {F_LayerSequenceHeadpos, F_LayerSequenceGetHeadpos, 10, 10, uint64_t(1) << 48},
        {F_LayerSequenceHeadpos, F_LayerSequenceGetHeadpos, -5, 0, uint64_t(1) << 48},
        {F_LayerSequenceHeadpos, F_LayerSequenceGetHeadpos, 99, 40, uint64_t(1) << 48},
        {F_LayerSequenceSpeedScale, F_LayerSequenceGetSpeedScale, 3, 3, 0},
    };
    for (const Case& c : cases) {
        // The flags are compared for equality, so bits left by the previous row must be cleared
        // first.
        e->m_dirtyflags = 0;
        EXPECT_EQ(Call(c.set, {Real(id), Real(c.value)}), -1.0);
        EXPECT_EQ(Call(c.get, {Real(id)}), c.read) << c.value;
        EXPECT_EQ(e->m_dirtyflags, c.bit) << c.value;
    }
    // The same head again changes nothing.
    e->m_dirtyflags = 0;
    // The last head row left the head at 40, so this call asks for the place it already has.
    Call(F_LayerSequenceHeadpos, {Real(id), Real(40)});
    EXPECT_EQ(e->m_dirtyflags, 0u);
    EXPECT_EQ(Call(F_LayerSequenceGetLength, {Real(id)}), 40.0);
    EXPECT_EQ(Call(F_LayerSequenceGetSequence, {Real(id)}), -100.0);
    EXPECT_EQ(Call(F_LayerSequenceGetInstance, {Real(id)}), -100.0);

    // Direction: sign only, 0 leaves it; a missing element reads 1.
    Call(F_LayerSequenceHeaddir, {Real(id), Real(-7)});
    EXPECT_EQ(Call(F_LayerSequenceGetHeaddir, {Real(id)}), -1.0);
    Call(F_LayerSequenceHeaddir, {Real(id), Real(0)});
    EXPECT_EQ(Call(F_LayerSequenceGetHeaddir, {Real(id)}), -1.0);
    EXPECT_EQ(Call(F_LayerSequenceGetHeaddir, {Real(id + 50)}), 1.0);
    EXPECT_EQ(Call(F_LayerSequenceGetX, {Real(id + 50)}), -1.0);

    // Pause and play; a finished instance playing backward rewinds to length - 1.
    Call(F_LayerSequencePause, {Real(id)});
    EXPECT_EQ(Call(F_LayerSequenceIsPaused, {Real(id)}), 1.0);
    // The flag is set by hand instead of playing to the end. The direction is still -1 from the
    // calls above, so play moves the head from 40 to 40 - 1 = 39.
    i->m_finished = true;
    Call(F_LayerSequencePlay, {Real(id)});
    EXPECT_EQ(Call(F_LayerSequenceIsPaused, {Real(id)}), 0.0);
    EXPECT_EQ(Call(F_LayerSequenceIsFinished, {Real(id)}), 0.0);
    EXPECT_EQ(i->m_headPosition, 39.0f);
}

TEST_F(LayerSequenceBuiltins, MisuseIsReported)
{
    const int id = Create(0, 0);
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    // The lambdas capture id and the fixture by reference, which holds because they run inside
    // this test.
    const Case cases[] = {
        {"count", [&] { Call(F_LayerSequenceGetInstance, {}); }, "layer_sequence_get_sequence() - wrong number of arguments"},
        {"setter count", [&] { Call(F_LayerSequenceX, {Real(id)}); }, "layer_sequence_x() - wrong number of arguments"},
        {"bad element", [&] { Call(F_LayerSequenceBlend, {Real(id + 9), Real(1)}); },
         "layer_sequence_blend() - invalid sequence element specified"},
        {"no layer", [&] { Call(F_LayerSequenceCreate, {Real(-77), Real(0), Real(0), Real(m_sequence->m_id)}); },
         "layer_sequence_create() - could not find specified layer in current room"},
        {"no sequence", [&] { Call(F_LayerSequenceCreate, {Real(m_layer->m_id), Real(0), Real(0), Text("seq_none")}); },
         "layer_sequence_create() - couldn't find specified sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Errors are reported; warnings go to the console.
        std::string console;
        // During returns the reported errors, while Take collects console text inside the call. If
        // the built-in raises, Take is not reached and console stays empty, so both texts are
        // joined before the search.
        std::string got = m_errors.During([&] {
            c.call();
            console = m_errors.Take();
        });
        got += console;
        EXPECT_NE(got.find(c.message), std::string::npos) << got;
    }
}

}  // namespace
