// The animation curve and sequence built-ins: what each gives for the argument forms,
// the refusals with their messages, and the objects the constructors make.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_builtins.h"
#include "sequence/sequence_manager.h"
#include "sequence_support.h"
#include "support/output_capture.h"
#include "support/gc_support.h"

namespace {

using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// A report ends with the built-in's message, after the heading saying where it happened.
bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size test has to come first: with a tail longer than the text the unsigned subtraction
    // would wrap, and compare throws when its start lies past the end.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Each test starts with one two-channel curve and one named sequence, both made by the global
// managers, so a built-in can find them by id or be handed the object itself.
class SequenceBuiltins : public SequenceModel {
protected:
    void SetUp() override
    {
        SequenceModel::SetUp();
        m_curve = g_AnimCurveManager.GetNewCurve();
        m_curve->m_name = Sequence_CopyText("crv");
        m_curve->SetChannelCount(2);
        // Both channels have points at 0 and 1 and start from value 0. Channel 0, "x", ends at 1 *
        // 1 * 10 = 10 and channel 1, "y", at 1 * 2 * 10 = 20, so a result shows which channel was
        // read.
        for (int i = 0; i < 2; ++i) {
            auto* c = new CAnimCurveChannel();
            c->m_name = Sequence_CopyText(i == 0 ? "x" : "y");
            c->SetPointCount(2);
            for (int p = 0; p < 2; ++p) {
                auto* point = new CCurvePoint();
                point->m_x = float(p);
                point->m_value = float(p * (i + 1) * 10);
                c->SetPoint(p, point);
            }
            m_curve->SetChannel(i, c);
        }
        m_sequence = g_SequenceManager.GetNewSequence();
        m_sequence->m_name = Sequence_CopyText("seq_a");
    }
    static RValue Real(double v)
    {
        RValue r;
        SetReal(&r, v);
        return r;
    }
    static RValue Text(const char* text)
    {
        RValue r;
        SetUndefined(&r);
        QFCreateString(&r, text);
        return r;
    }
    static RValue Object(QFObjectBase* obj) { return ObjectValue(obj); }
    // The result: a real, or the object it holds.
    struct Result {
        // Only one of real and object is filled in. A built-in that answers a number leaves object
        // null, and one that answers an object leaves real at 0.
        double real = 0;
        QFObjectBase* object = nullptr;
        std::string error;
    };
    // Runs a built-in with null for both instances and collects its answer together with the error
    // text reported meanwhile. The argument values are freed here after the call, so a test can
    // build them inline and forget them.
    Result Call(Builtin f, std::vector<RValue> args)
    {
        Result out;
        RValue result;
        // Starting from undefined gives the result a known kind even if the built-in writes
        // nothing to it.
        SetUndefined(&result);
        out.error = m_errors.During([&] { f(result, nullptr, nullptr, int(args.size()), args.data()); });
        for (RValue& a : args) FREE_RValue(&a);
        // The kind decides which field is valid. Whatever is not an object is read through val, so
        // a test may trust real only where the built-in answers a number, such as the -1 of a
        // failed lookup.
        if (result.Kind() == VALUE_OBJECT) out.object = result.pObj;
        else out.real = result.val;
        return out;
    }

    CAnimCurve* m_curve = nullptr;
    CSequence* m_sequence = nullptr;
    ErrorCapture m_errors;
};

TEST_F(SequenceBuiltins, CurvesAndTheirChannels)
{
    // The id and the object must lead to the very same curve, so pointers are compared, not
    // contents.
    EXPECT_EQ(Call(F_AnimcurveGet, {Real(m_curve->m_id)}).object, m_curve);
    EXPECT_EQ(Call(F_AnimcurveGet, {Object(m_curve)}).object, m_curve);
    EXPECT_EQ(Call(F_AnimcurveGetChannel, {Object(m_curve), Text("y")}).object, m_curve->m_channels[1]);
    EXPECT_EQ(Call(F_AnimcurveGetChannel, {Real(m_curve->m_id), Real(0)}).object, m_curve->m_channels[0]);
    // A channel name that is not found is an ordinary answer: -1 and no report. A numeric index
    // out of range is different and does report, as RefusalsNameTheBuiltin checks.
    const Result none = Call(F_AnimcurveGetChannel, {Object(m_curve), Text("z")});
    EXPECT_EQ(none.real, -1.0);
    EXPECT_EQ(none.error, "");
    // An id that no curve has is passed over silently too, while an object of the wrong kind in
    // the same place is an error.
    EXPECT_EQ(Call(F_AnimcurveGetChannel, {Real(77), Real(0)}).error, "");
    EXPECT_EQ(Call(F_AnimcurveGetChannelIndex, {Object(m_curve), Text("y")}).real, 1.0);
    EXPECT_EQ(Call(F_AnimcurveGetChannelIndex, {Object(m_curve), Text("q")}).real, -1.0);
    // Channel "y" climbs from 0 to 20 between 0 and 1, so a quarter of the way gives 0.25 * 20 =
    // 5. The comparison is in float because the points store floats.
    EXPECT_FLOAT_EQ(float(Call(F_AnimcurveChannelEvaluate, {Object(m_curve->m_channels[1]), Real(0.25)}).real), 5.0f);
    EXPECT_EQ(Call(F_AnimcurveExists, {Object(m_curve)}).real, 1.0);
    EXPECT_EQ(Call(F_AnimcurveExists, {Real(40)}).real, 0.0);

    const Result made = Call(F_AnimcurveCreate, {});
    ASSERT_NE(made.object, nullptr);
    EXPECT_EQ(made.object->m_kind, OBJECT_KIND_ANIMCURVE);
    Call(F_AnimcurveDestroy, {Object(made.object)});
    EXPECT_EQ(Call(F_AnimcurveExists, {Object(made.object)}).real, 0.0);
    // Setting the flag by hand gives this curve the mark that curves read from the game data
    // carry. The destroy call must then report the refusal and also leave the curve registered.
    m_curve->m_createdInIDE = true;
    EXPECT_TRUE(EndsWith(Call(F_AnimcurveDestroy, {Object(m_curve)}).error,
                         "animcurve_destroy() - can't delete a curve created in the IDE"));
    EXPECT_TRUE(g_AnimCurveManager.IsLiveCurve(m_curve));
    EXPECT_EQ(Call(F_AnimcurveChannelNew, {}).object->m_kind, OBJECT_KIND_ANIMCURVE_CHANNEL);
    EXPECT_EQ(Call(F_AnimcurvePointNew, {}).object->m_kind, OBJECT_KIND_ANIMCURVE_POINT);
}

TEST_F(SequenceBuiltins, SequencesAndTheirParts)
{
    EXPECT_EQ(Call(F_SequenceGet, {Text("seq_a")}).object, m_sequence);
    EXPECT_EQ(Call(F_SequenceGet, {Real(m_sequence->m_id)}).object, m_sequence);
    // sequence_exists takes ids and objects, not names; a text is read as the id it spells.
    EXPECT_EQ(Call(F_SequenceExists, {Real(m_sequence->m_id)}).real, 1.0);
    EXPECT_EQ(Call(F_SequenceExists, {Object(m_sequence)}).real, 1.0);
    // The string needs a name of its own because the table below keeps only a pointer to its
    // characters, which must stay valid through the whole loop.
    const std::string id = std::to_string(m_sequence->m_id);
    struct Exists {
        const char* text;
        double answer;
    };
    // "seq_a" is the name of a live sequence and still answers 0, whereas the digits of its id
    // answer 1. None of these texts may raise an error.
    for (const Exists& e : {Exists{"seq_a", 0.0}, Exists{id.c_str(), 1.0}, Exists{"40", 0.0}, Exists{"", 0.0}}) {
        SCOPED_TRACE(e.text);
        const Result r = Call(F_SequenceExists, {Text(e.text)});
        EXPECT_EQ(r.real, e.answer);
        EXPECT_EQ(r.error, "");
    }
    const Result made = Call(F_SequenceCreate, {});
    ASSERT_NE(made.object, nullptr);
    Call(F_SequenceDestroy, {Object(made.object)});
    EXPECT_EQ(Call(F_SequenceExists, {Object(made.object)}).real, 0.0);

    // One row per constructor call. A kind of -1 expects a refusal, and a trackType of 0 means
    // that the track type is not compared.
    struct Case {
        Builtin f;
        int type;
        int kind;                                 // object kind made; -1 for a refusal
        int trackType;
    };
    // The constructors do not accept the same type numbers, so a number is tried with several of
    // them: 19 makes a track but no keyframe, key data or store, and 15 makes a store but no
    // track.
    const Case cases[] = {
        {F_SequenceTrackNew, 1, OBJECT_KIND_SEQUENCE_TRACK, eSTT_Graphic},
        {F_SequenceTrackNew, 11, OBJECT_KIND_SEQUENCE_TRACK, eSTT_Group},
        {F_SequenceTrackNew, 12, -1, 0},
        {F_SequenceTrackNew, 15, -1, 0},
        {F_SequenceTrackNew, 19, OBJECT_KIND_SEQUENCE_TRACK, eSTT_AudioEffect},
        {F_SequenceKeyframeNew, 19, -1, 0},
        {F_SequenceKeyframeNew, 3, OBJECT_KIND_SEQUENCE_KEYFRAME, 0},
        {F_SequenceKeyframeNew, 16, OBJECT_KIND_SEQUENCE_KEYFRAME, 0},
        {F_SequenceKeyframeNew, 8, -1, 0},
        {F_SequenceKeyframedataNew, 17, OBJECT_KIND_SEQUENCE_TRACK_KEY, 0},
        {F_SequenceKeyframedataNew, 19, -1, 0},
        {F_SequenceKeyframestoreNew, 1, OBJECT_KIND_SEQUENCE_KEYFRAME_STORE, 0},
        {F_SequenceKeyframestoreNew, 15, OBJECT_KIND_SEQUENCE_KEYFRAME_STORE, 0},
        {F_SequenceKeyframestoreNew, 18, OBJECT_KIND_SEQUENCE_KEYFRAME_STORE, 0},
        {F_SequenceKeyframestoreNew, 8, -1, 0},
        {F_SequenceKeyframestoreNew, 19, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const Result r = Call(c.f, {Real(c.type)});
        // A refusal has two parts, the answer -1 and a report. There is no object to look at
        // afterwards, so the row ends here.
        if (c.kind < 0) {
            EXPECT_EQ(r.real, -1.0);
            EXPECT_NE(r.error.find("Unsupported"), std::string::npos) << r.error;
            continue;
        }
        // The assertion leaves the test at once, because the next check reads through the pointer.
        ASSERT_NE(r.object, nullptr);
        EXPECT_EQ(r.object->m_kind, c.kind);
        if (c.trackType != 0) {
            // The cast is valid because only rows that call F_SequenceTrackNew give a track type.
            EXPECT_EQ(static_cast<CSequenceBaseTrack*>(r.object)->m_type, c.trackType);
        }
    }
}

TEST_F(SequenceBuiltins, TrackFromAnObjectOrItsId)
{
    const Result made = Call(F_SequenceTrackNew, {Real(eSTT_Real)});
    ASSERT_NE(made.object, nullptr);
    auto* track = static_cast<CSequenceBaseTrack*>(made.object);
    struct Case {
        const char* what;
        RValue value;
        CSequenceBaseTrack* track;
    };
    // Track ids are handed out from a running counter, so one 1000 further on belongs to no track
    // yet. The last row passes an object that is a sequence: it must give null rather than be cast
    // to a track.
    Case cases[] = {
        {"object", Object(track), track},
        {"id", Real(track->m_trackId), track},
        {"id spelt as text", Text(std::to_string(track->m_trackId).c_str()), track},
        {"unknown id", Real(track->m_trackId + 1000), nullptr},
        {"object of another kind", Object(m_sequence), nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GetSequenceTrackFromRValue(&c.value, 0), c.track);
        FREE_RValue(&c.value);
    }
}

TEST_F(SequenceBuiltins, ObjectsOfASequenceOnceEachInOrder)
{
    // Instance tracks naming objects 4, 2, 4 and, through a nested sequence, 7 and 2.
    auto instances = [](CSequence* s, std::vector<int> objects) {
        // Builds one instance track with a keyframe per entry, each one long and starting where
        // the one before ends: {4, 2, 4} gives keyframes at 0, 1 and 2. A repeated object gets a
        // key of its own, which leaves the removal of duplicates to the built-in.
        auto* t = new CSequenceInstanceTrack();
        float at = 0.0f;
        for (int o : objects) {
            auto* k = new CInstanceTrackKey();
            k->m_objectIndex = o;
            auto* channels = new CHashMap<int, CInstanceTrackKey*, 0>();
            channels->Insert(0, k);
            t->m_keyframeStore->AddKeyframeCommon(at, 1.0f, false, false, channels);
            at += 1.0f;
        }
        s->AddTrack(t, true);
    };
    CSequence* inner = g_SequenceManager.GetNewSequence();
    instances(inner, {7, 2});
    instances(m_sequence, {4, 2, 4});
    auto* nested = new CSequenceSequenceTrack();
    auto* key = new CSequenceTrackKey();
    // The nested sequence is referred to by id, not by pointer, so it has to be one the manager
    // made.
    key->m_sequenceId = inner->m_id;
    auto* channels = new CHashMap<int, CSequenceTrackKey*, 0>();
    channels->Insert(0, key);
    nested->m_keyframeStore->AddKeyframeCommon(0.0f, 5.0f, false, false, channels);
    m_sequence->AddTrack(nested, true);
    RValue result;
    SetUndefined(&result);
    RValue arg = Real(m_sequence->m_id);
    // Called directly, since the answer is an array and Result can hold only a number or an
    // object.
    F_SequenceGetObjects(result, nullptr, nullptr, 1, &arg);
    ASSERT_EQ(result.Kind(), VALUE_ARRAY);
    std::vector<int64_t> got;
    for (int i = 0; i < result.pArray->length; ++i) got.push_back(result.pArray->m_Array[i].v64);
    // The entries are compared as raw 64-bit values, which checks the mark in the upper half along
    // with the object index in the lower half. The second 4 and the nested 2 add nothing, so 4, 2,
    // 7 remain.
    const int64_t object = int64_t(0x1000000) << 32;
    EXPECT_EQ(got, (std::vector<int64_t>{object | 4, object | 2, object | 7}));
    FREE_RValue(&result);
}

TEST_F(SequenceBuiltins, RefusalsNameTheBuiltin)
{
    struct Case {
        Builtin f;
        std::vector<RValue> args;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({F_AnimcurveGet, {}, "animcurve_get() - requires a curve ID"});
    cases.push_back({F_AnimcurveGetChannel, {Object(m_sequence), Real(0)},
                     "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)"});
    // The curve has channels 0 and 1, so 99 is out of range.
    cases.push_back({F_AnimcurveGetChannel, {Object(m_curve), Real(99)},
                     "animcurve_get_channel() - specified channel index out of range"});
    cases.push_back({F_AnimcurveGetChannelIndex, {Object(m_curve), Real(1)},
                     "animcurve_get_channel() - second parameter must be channel name"});
    // The curve itself is not accepted in place of one of its channels.
    cases.push_back({F_AnimcurveChannelEvaluate, {Object(m_curve), Real(1)},
                     "animcurve_channel_evaluate() - first parameter is not valid animation curve channel"});
    // Getting a sequence by an unknown name is an error, while asking whether it exists just
    // answers 0.
    cases.push_back({F_SequenceGet, {Text("nope")}, "sequence_get() - specified sequence not valid"});
    cases.push_back({F_SequenceExists, {}, "sequence_exists() - requires a sequence ID or struct"});
    for (Case& c : cases) {
        const Result r = Call(c.f, c.args);
        EXPECT_TRUE(EndsWith(r.error, c.message)) << r.error;
    }
}

// With errors suppressed, a count error lets the call go on with argument 0; called with
// no argument at all, it reports and answers -1 without reading one.
TEST_F(SequenceBuiltins, CountErrorsWithErrorsSuppressed)
{
    struct Case {
        const char* name;
        Builtin f;
    };
    const Case cases[] = {
        {"animcurve_destroy", F_AnimcurveDestroy},
        {"sequence_destroy", F_SequenceDestroy},
        {"sequence_get", F_SequenceGet},
        {"sequence_track_new", F_SequenceTrackNew},
        {"sequence_keyframe_new", F_SequenceKeyframeNew},
        {"sequence_keyframedata_new", F_SequenceKeyframedataNew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RValue result;
        // Since the result starts as undefined, finding a real afterwards proves that the built-in
        // wrote the -1 itself.
        SetUndefined(&result);
        // The argument pointer is null as well as the count being 0, so a built-in that went on to
        // read argument 0 would fail here.
        EXPECT_TRUE(ErrorCapture::Suppressed([&] { c.f(result, nullptr, nullptr, 0, nullptr); }));
        EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
        EXPECT_EQ(result.val, -1);
    }
    // Two arguments: the first is used.
    RValue args[2] = {Object(m_sequence), Real(5)};
    RValue result;
    SetUndefined(&result);
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { F_SequenceGet(result, nullptr, nullptr, 2, args); }));
    // The kind must be settled before pObj is read, because another kind would leave no object
    // there.
    ASSERT_EQ(result.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(result.pObj, m_sequence);
    // Nothing here goes through Call, so the result and both arguments are freed by hand.
    FREE_RValue(&result);
    for (RValue& a : args) FREE_RValue(&a);
}

}  // namespace
