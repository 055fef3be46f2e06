// The script-visible properties of sequences, tracks, instances, keyframes, keys and
// curves, read and written through variable access as scripts do: a matrix of
// property writes and reads, list reads and their errors, the list setters of
// curves and channels, and the evaluation nodes' values, marks, colours and matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "builtins/variables.h"
#include "core/code_variable.h"
#include "core/gc.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "script/variable_access.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_properties.h"
#include "sequence/track_eval.h"
#include "sequence_support.h"
#include "support/output_capture.h"
#include "support/value_support.h"

namespace {

// Marking the value undefined gives it a definite kind before the string is built into it. The
// string stays with the caller: most tests pass it straight to Write, which releases it, while the
// message test stores it in an array and frees it itself.
RValue Text(const char* t)
{
    RValue v;
    SetUndefined(&v);
    QFCreateString(&v, t);
    return v;
}

// The fixture goes through the same variable access calls as scripts, so a test covers the name
// lookup, the index rules and the conversion as well as the setter. Read hands its value to the
// caller to release, and Write consumes the one it is given. The helpers that need no captured
// errors are static, so lambdas without a capture can call them too, as the last test in the file
// does.
class SequenceProperties : public SequenceModel {
protected:
    static int Slot(const char* name) { return Code_Variable_FindAlloc_Slot_From_Name(nullptr, name); }
    // ARRAY_INDEX_NO_INDEX asks for the property as a whole. Other numbers count as an element
    // access, also 0 and -1: reading "length" at 0 or "matrix" at -1 is expected to raise an
    // error. The returned value is not released here, so a caller that reads strings, arrays or
    // objects should free it when done.
    static RValue Read(QFObjectBase* obj, const char* name, int index = ARRAY_INDEX_NO_INDEX)
    {
        RValue v{};
        Variable_GetValue_Direct(obj, Slot(name), index, &v, false, false);
        return v;
    }
    // An int32-kind value's integer; anything else reads as a marker.
    static int64_t ReadInt32(QFObjectBase* obj, const char* name)
    {
        RValue v = Read(obj, name);
        // The kind is part of what is tested. A property that came back as a real would give the
        // marker instead of its number, so choosing ReadInt32 or ReadReal in a test also fixes the
        // kind that scripts see. "traits" and the alignment halves are read this way; most other
        // numbers go through ReadReal.
        const int64_t i = v.Kind() == VALUE_INT32 ? v.v32 : -12345;
        FREE_RValue(&v);
        return i;
    }
    static double ReadReal(QFObjectBase* obj, const char* name)
    {
        RValue v = Read(obj, name);
        const double d = v.Kind() == VALUE_REAL ? v.val : -12345.0;
        FREE_RValue(&v);
        return d;
    }
    static std::string ReadText(QFObjectBase* obj, const char* name)
    {
        RValue v = Read(obj, name);
        // The text is copied into a std::string before the value is released, because the
        // characters belong to the value's string. The marker also serves as an expected result,
        // for a property that holds no string.
        std::string s = v.Kind() == VALUE_STRING ? v.pRefString->get() : "<not text>";
        FREE_RValue(&v);
        return s;
    }
    // Takes over the value: it is released on the way out, so a caller must not free it again or
    // go on using it. Tests build the argument in the call or hand over a local and leave it alone
    // afterwards.
    static void Write(QFObjectBase* obj, const char* name, RValue value, int index = ARRAY_INDEX_NO_INDEX)
    {
        // Released also when the setter raises its error.
        struct Release {
            RValue& v;
            ~Release() { FREE_RValue(&v); }
        } release{value};
        Variable_SetValue_Direct(obj, Slot(name), index, &value);
    }
    // The objects of a list property, in order.
    static std::vector<QFObjectBase*> Items(QFObjectBase* obj, const char* name)
    {
        // The pointers are copied out before the array value is released, so they are borrowed and
        // hold nothing alive. A property that does not read as an array gives an empty vector, the
        // same result as an empty list.
        RValue v = Read(obj, name);
        std::vector<QFObjectBase*> out;
        if (v.Kind() == VALUE_ARRAY && v.pArray != nullptr)
            for (int i = 0; i < v.pArray->length; ++i) out.push_back(v.pArray->m_Array[i].pObj);
        FREE_RValue(&v);
        return out;
    }
    // The report a raised error made. A raised error leaves the accessors' context
    // stack as it stood when it was raised: it is put back as a script's catch would.
    std::string Raised(const std::function<void()>& call)
    {
        // The depth is noted before the call, since after a raised error the top no longer tells
        // where the call began. Putting it back keeps one expected error from shifting the context
        // stack for the accesses that follow in the same test.
        const int32_t top = g_ContextStackTop;
        std::string report = m_errors.During(call);
        g_ContextStackTop = top;
        return report;
    }
    // Does not release its items, and is used here for numbers and objects; the message test
    // builds its string array by hand so that it can free each string. With no items the loop
    // stores nothing, which leaves an array without element storage, the form the list setters
    // refuse.
    static RValue array(std::vector<RValue> items)
    {
        RValue a{};
        MakeArrayValue(&a, nullptr);
        // Filled from the last index down, so the first store already reaches the final length:
        // with three items it goes to index 2, and the later ones land inside the array.
        for (int i = int(items.size()) - 1; i >= 0; --i) SET_RValue_Array(&a, &items[size_t(i)], nullptr, i);
        return a;
    }
    // An array that held an element and was resized to none, as array_resize leaves it:
    // empty, with its element storage kept (a new empty array has none).
    static RValue emptied()
    {
        // The one element is there only to make the array get its storage; its value is never
        // read.
        RValue a = array({Real(0)});
        ResizeArray(a.pArray, 0);
        return a;
    }
    static RValue obj(QFObjectBase* o) { return ObjectValue(o); }
    ErrorCapture m_errors;
};

// The rows share their objects and run in order, so a row may depend on the one before. "loopmode"
// 3 reads 2 because 2 was written just before, "playbackSpeedType" -1 still reads 1, and
// "headPosition" 120 reads 90 because the sequence's length was last set to 90.
TEST_F(SequenceProperties, ScalarsReadBackWhatIsWritten)
{
    CSequence* s = g_SequenceManager.GetNewSequence();
    auto* track = new CSequenceRealTrack();
    s->AddTrack(track, true);
    CSequenceInstance* inst = g_SequenceManager.GetNewInstance();
    // The instance needs its sequence before the rows run: the head position is limited to that
    // sequence's length, so 120 comes back as 90, and -3 comes back as 0.
    inst->m_sequence = s->m_id;
    auto* keyframe = new Keyframe<CRealTrackKey*>();
    auto* key = new CRealTrackKey();
    CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
    auto* channel = new CAnimCurveChannel();
    auto* point = new CCurvePoint();

    struct Case {
        QFObjectBase* obj;
        const char* name;
        double write, read;                        // read after the write
    };
    const Case cases[] = {
        {s, "playbackSpeed", 12.5, 12.5},      {s, "length", -4, 0},          {s, "length", 90, 90},
        {s, "volume", -1, 0},                  {s, "xorigin", 3, 3},          {s, "loopmode", 2, 2},
        {s, "loopmode", 3, 2},                 {s, "playbackSpeedType", 1, 1}, {s, "playbackSpeedType", -1, 1},
        {track, "interpolation", 1, 1}, {track, "interpolation", 2, 1},
        {track, "visible", 0, 0},              {track, "visible", 1, 1},      {track, "enabled", 0, 0},
        {inst, "headPosition", 120, 90},       {inst, "headPosition", -3, 0}, {inst, "headDirection", -8, -1},
        {inst, "headDirection", 0, -1},        {inst, "speedScale", 2, 2},    {inst, "volume", -2, 0},
        {keyframe, "frame", 7.5, 7.5},         {keyframe, "length", 4, 4},    {keyframe, "stretch", 1, 1},
        {keyframe, "disabled", 1, 1},          {key, "channel", 3, 3},        {channel, "type", 7, 7},
        {channel, "iterations", -3, -3},       {point, "posx", 0.25, 0.25},   {point, "value", 6, 6},
    };
    for (const Case& c : cases) {
        Write(c.obj, c.name, Real(c.write));
        EXPECT_EQ(ReadReal(c.obj, c.name), c.read) << c.name << " after " << c.write;
    }
    // "traits" is the one number in this test read as an int32; the values after it are reals,
    // with -1 where there is no element, event data or linked track.
    Write(track, "traits", Real(5));
    EXPECT_EQ(ReadInt32(track, "traits"), 5);
    EXPECT_EQ(ReadReal(track, "type"), double(eSTT_Real));
    EXPECT_EQ(ReadReal(inst, "paused"), 0.0);
    EXPECT_EQ(ReadReal(inst, "elementID"), -1.0);
    EXPECT_EQ(ReadReal(inst, "event_data"), -1.0);
    EXPECT_EQ(ReadReal(track, "linked"), 0.0);
    EXPECT_EQ(ReadReal(track, "linkedTrack"), -1.0);

    // Names: a track's name sets its parameter number, case aside.
    Write(s, "name", Text("seq_walk"));
    EXPECT_EQ(ReadText(s, "name"), "seq_walk");
    Write(track, "name", Text("Image_Angle"));
    EXPECT_EQ(ReadReal(track, "subType"), 8.0);
    Write(track, "name", Text("whatever"));
    // A name that matches no parameter puts the number back to 0. It does not keep the 8 left by
    // the name before it.
    EXPECT_EQ(ReadReal(track, "subType"), 0.0);
    Write(curve, "name", Text("crv"));
    EXPECT_EQ(ReadText(curve, "name"), "crv");
    EXPECT_EQ(ReadText(channel, "name"), "");
    // A key has no text under "name", so the read gives something other than a string and the
    // helper returns its marker.
    EXPECT_EQ(ReadText(key, "name"), "<not text>");
    delete keyframe->m_channels;
    keyframe->m_channels = new CHashMap<int, CRealTrackKey*, 0>();
}

TEST_F(SequenceProperties, ListsReadInOrderAndRefuseBadIndices)
{
    CSequence* s = g_SequenceManager.GetNewSequence();
    std::vector<CSequenceBaseTrack*> tracks;
    for (int i = 0; i < 3; ++i) {
        tracks.push_back(new CSequenceGraphicTrack());
        s->AddTrack(tracks.back(), false);
    }
    // Added at the front each time: [c, b, a].
    EXPECT_EQ(Items(s, "tracks"), (std::vector<QFObjectBase*>{tracks[2], tracks[1], tracks[0]}));
    RValue one = Read(s, "tracks", 1);
    EXPECT_EQ(one.pObj, tracks[1]);
    // The read is expected to raise, so the release after it in the lambda matters only if no
    // error comes. Index 3 is the first one past the three tracks, which pins the limit exactly.
    const std::string error = Raised([&] {
        RValue bad = Read(s, "tracks", 3);
        FREE_RValue(&bad);
    });
    EXPECT_NE(error.find("trying to access index 3 from an array with 3 elements"), std::string::npos) << error;
    // Even index 0 is refused on a scalar property. An index of 0 is not taken as a harmless way
    // to name the whole value.
    const std::string scalar = Raised([&] {
        RValue bad = Read(s, "length", 0);
        FREE_RValue(&bad);
    });
    EXPECT_NE(scalar.find("trying to index a property which is not an array"), std::string::npos) << scalar;

    // A keyframe's channels in ascending channel order, and one by its channel.
    auto* keyframe = new Keyframe<CGraphicTrackKey*>();
    std::vector<CGraphicTrackKey*> keys;
    // Inserted as 5, 1, 3 so that insertion order and channel order differ. The expected list
    // keys[1], keys[2], keys[0] is channels 1, 3, 5.
    for (int c : {5, 1, 3}) {
        keys.push_back(new CGraphicTrackKey());
        keys.back()->m_channel = c;
        keyframe->m_channels->Insert(c, keys.back());
    }
    EXPECT_EQ(Items(keyframe, "channels"), (std::vector<QFObjectBase*>{keys[1], keys[2], keys[0]}));
    // The index is a channel number and not a position in the list: 3 finds the key on channel 3,
    // though the list's last position is 2. Channel 4 below lies between two used channels and is
    // still an error.
    RValue three = Read(keyframe, "channels", 3);
    EXPECT_EQ(three.pObj, keys[2]);
    const std::string missing = Raised([&] {
        RValue bad = Read(keyframe, "channels", 4);
        FREE_RValue(&bad);
    });
    EXPECT_NE(missing.find("Channel with index 4 not found in keyframe"), std::string::npos) << missing;
}

// A curve channel's points and a curve's channels follow the same rules: a whole array replaces
// the list, an index below the count replaces an entry, an index equal to the count appends, and a
// refused write leaves the list as it was.
TEST_F(SequenceProperties, CurveListsAreReplacedWholeOrEntryByEntry)
{
    auto* channel = new CAnimCurveChannel();
    std::vector<CCurvePoint*> points;
    for (int i = 0; i < 3; ++i) {
        points.push_back(new CCurvePoint());
        points.back()->m_x = float(i) * 0.5f;
        points.back()->m_value = float(i);
    }
    Write(channel, "points", array({obj(points[0]), obj(points[2])}));
    EXPECT_EQ(Items(channel, "points"), (std::vector<QFObjectBase*>{points[0], points[2]}));
    // Only (0, 0) and (1, 2) are in the list here, so 0.5 lies halfway and gives 1 by
    // interpolation. The middle point, which would give the same value, is added only on the next
    // line.
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 1.0f);
    Write(channel, "points", obj(points[1]), 2);     // appended at the count
    EXPECT_EQ(channel->m_numPoints, 3);
    struct Case {
        std::function<void()> write;
        const char* message;
    };
    // With three points, index 3 would append and 4 is the first invalid one. In the second case
    // entry 0 is a valid point and entry 1 is not, so the unchanged count also shows that the
    // setter does not put in the valid part before it refuses.
    const Case cases[] = {
        {[&] { Write(channel, "points", obj(points[1]), 4); },
         "Array index 4 passed to points property is invalid"},
        {[&] { Write(channel, "points", array({obj(points[0]), Real(1)})); },
         "Entry 1 in array passed to points property is not a point"},
        {[&] { Write(channel, "points", Real(2), 0); }, "Parameter passed to points property is not a point"},
        {[&] { Write(channel, "points", array({})); }, "Invalid array passed to points property"},
    };
    for (const Case& c : cases) {
        const std::string got = Raised(c.write);
        EXPECT_NE(got.find(c.message), std::string::npos) << got;
        EXPECT_EQ(channel->m_numPoints, 3);
    }
    CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
    Write(curve, "channels", array({obj(channel)}));
    EXPECT_EQ(Items(curve, "channels"), (std::vector<QFObjectBase*>{channel}));
    const std::string refused = Raised([&] { Write(curve, "channels", array({})); });
    EXPECT_NE(refused.find("Invalid array passed to channels property"), std::string::npos) << refused;
    // The refusal is checked by contents and not only by its message: the curve still holds the
    // channel it had before.
    EXPECT_EQ(Items(curve, "channels"), (std::vector<QFObjectBase*>{channel}));
    // Emptied of its elements, an array keeps its storage and empties the lists.
    Write(channel, "points", emptied());
    EXPECT_EQ(channel->m_numPoints, 0);
    Write(curve, "channels", emptied());
    EXPECT_TRUE(Items(curve, "channels").empty());
}

TEST_F(SequenceProperties, KeyframeChannelsAreWritable)
{
    auto* keyframe = new Keyframe<CGraphicTrackKey*>();
    std::vector<CGraphicTrackKey*> keys;
    // The channel numbers are out of order and do not match the positions in the array. Each key
    // goes in under its own m_channel, so the array 3, 0, 1 reads back as 0, 1, 3.
    for (int c : {3, 0, 1}) {
        keys.push_back(new CGraphicTrackKey());
        keys.back()->m_channel = c;
    }
    Write(keyframe, "channels", array({obj(keys[0]), obj(keys[1]), obj(keys[2])}));
    EXPECT_EQ(Items(keyframe, "channels"), (std::vector<QFObjectBase*>{keys[1], keys[2], keys[0]}));
    // By index: the key moves to that channel, replacing the one there.
    Write(keyframe, "channels", obj(keys[0]), 5);
    EXPECT_EQ(keys[0]->m_channel, 5);
    RValue five = Read(keyframe, "channels", 5);
    EXPECT_EQ(five.pObj, keys[0]);
    // This key came in on channel 0; written at index 1 it takes the place of keys[2] there. The
    // index decides the channel and not the number the key carried.
    Write(keyframe, "channels", obj(keys[1]), 1);
    RValue one = Read(keyframe, "channels", 1);
    EXPECT_EQ(one.pObj, keys[1]);

    auto* foreign = new CRealTrackKey();   // a key of another track kind
    struct Case {
        std::function<void()> write;
        const char* message;
    };
    // The foreign key is a real key object, but of a kind this keyframe does not hold, and it gets
    // the same message as a plain number. The array case starts with a valid key, so it checks
    // that a bad second entry keeps the first from going in too.
    const Case cases[] = {
        {[&] { Write(keyframe, "channels", Real(2), 0); },
         "Parameter passed to channels property is not a keyframe channel"},
        {[&] { Write(keyframe, "channels", obj(foreign), 0); },
         "Parameter passed to channels property is not a keyframe channel"},
        {[&] { Write(keyframe, "channels", array({obj(keys[2]), Real(1)})); },
         "Entry 1 in array passed to channels property is not an keyframe channel"},
        {[&] { Write(keyframe, "channels", array({})); }, "Invalid array passed to channels property"},
    };
    // Taken once before the loop, so each refusal is compared with the state before all of them
    // and a change left by an earlier case would show in the later ones too.
    const std::vector<QFObjectBase*> before = Items(keyframe, "channels");
    for (const Case& c : cases) {
        const std::string got = Raised(c.write);
        EXPECT_NE(got.find(c.message), std::string::npos) << got;
        EXPECT_EQ(Items(keyframe, "channels"), before);
    }
    // An empty array with element storage empties the keyframe.
    Write(keyframe, "channels", emptied());
    EXPECT_TRUE(Items(keyframe, "channels").empty());
}

// A sequence instance's "sequence" takes a sequence or its id and says so on the
// console; what it cannot use is only reported.
TEST_F(SequenceProperties, AnInstancesSequenceIsWritable)
{
    // The expected console texts spell out ids 0 and 1, so these two must be the first sequences
    // the manager hands out in this test, in this order.
    CSequence* first = g_SequenceManager.GetNewSequence();
    CSequence* second = g_SequenceManager.GetNewSequence();
    CSequenceInstance* inst = g_SequenceManager.GetNewInstance();
    inst->m_sequence = first->m_id;
    auto* track = new CSequenceRealTrack();
    struct Case {
        RValue value;
        const char* says;
        int32_t id;                                // the instance's sequence after it
    };
    // The second row puts the instance back on the first sequence, and the two failing rows after
    // it expect that id to stay. Moving the rows changes what they should expect. A missing id and
    // an object of the wrong class have messages of their own.
    const Case cases[] = {
        {obj(second), "setting sequence ID 1!!!\n", second->m_id},
        {Real(first->m_id), "setting sequence ID 0!!!\n", first->m_id},
        {Real(9999), "sequence property - specified sequence does not exist\n", first->m_id},
        {obj(track), "sequence property - specified object is not a sequence\n", first->m_id},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so that the text compared is only what this one write printed.
        OutputCapture console;
        Write(inst, "sequence", c.value);
        EXPECT_EQ(console.Text(), c.says);
        EXPECT_EQ(inst->m_sequence, c.id);
    }
    ASSERT_EQ(second->m_id, 1);
    // An index is treated more strictly than a bad value: it raises an error, where an unknown id
    // only prints a line.
    const std::string indexed = Raised([&] { Write(inst, "sequence", Real(1), 0); });
    EXPECT_NE(indexed.find("trying to index a property which is not an array"), std::string::npos) << indexed;
}

TEST_F(SequenceProperties, KeysShowTheirValues)
{
    auto* text = new CTextTrackKey();
    auto* colour = new CColorTrackKey();
    auto* real = new CRealTrackKey();
    auto* seqKey = new CSequenceTrackKey();
    auto* frames = new CSpriteFramesTrackKey();
    CSequence* s = g_SequenceManager.GetNewSequence();
    CAnimCurve* registered = g_AnimCurveManager.GetNewCurve();
    EXPECT_STREQ(text->m_class, "SequenceTextKeyframeData");

    struct Case {
        QFObjectBase* key;
        const char* name;
        RValue write;
        double read;
    };
    std::vector<Case> cases;
    // 5 reads back as 1: the wrap mode is kept as a yes or no and not as the number written.
    cases.push_back({text, "wrapMode", Real(5), 1});
    cases.push_back({text, "fontIndex", Real(4), 4});
    cases.push_back({frames, "imageIndex", Real(9), 9});
    cases.push_back({real, "value", Real(2.5), 2.5});
    for (Case& c : cases) {
        Write(c.key, c.name, c.write);
        EXPECT_EQ(ReadReal(c.key, c.name), c.read) << c.name;
    }
    // Both alignment halves in one word, horizontal in bits 0-7 and vertical in 8-15,
    // each read back as an int32 value; the vertical half is the word shifted with its sign.
    const struct {
        const char* name;
        double write;
        int32_t word;
        int64_t h, v;
    } alignments[] = {
        {"alignmentH", 0x0301, 0x0001, 1, 0},
        {"alignmentV", 2, 0x0201, 1, 2},
        {"alignmentH", 2, 0x0202, 2, 2},
        {"alignmentV", 0x1FF, 0xFF02, 2, 0xFF},
    };
    // The rows work on one word in turn. 0x0301 written to the horizontal half keeps only its low
    // byte, 0x01; vertical 2 gives 0x0201; horizontal 2 gives 0x0202; vertical 0x1FF keeps 0xFF
    // and gives 0xFF02. Each write must leave the other half alone.
    for (const auto& a : alignments) {
        Write(text, a.name, Real(a.write));
        EXPECT_EQ(text->m_alignment, a.word) << a.name << " " << a.write;
        EXPECT_EQ(ReadInt32(text, "alignmentH"), a.h) << a.name << " " << a.write;
        EXPECT_EQ(ReadInt32(text, "alignmentV"), a.v) << a.name << " " << a.write;
    }
    // Set directly, since a write through the property cannot reach the bits above 15. The read
    // shifts the signed word and does not cut it to eight bits, so 0x80000102 gives -8388607 and
    // not 1.
    text->m_alignment = int32_t(0x80000102u);
    EXPECT_EQ(ReadInt32(text, "alignmentV"), int32_t(0x80000102u) >> 8);
    Write(text, "text", Text("hello"));
    EXPECT_EQ(ReadText(text, "text"), "hello");

    // Colour: alpha, red, green, blue from the word; a whole array sets it back.
    colour->m_colour = 0x80FF0000u;
    // The word holds alpha, blue, green and red from the top byte down, while the script's order
    // is alpha, red, green, blue. So 0x80FF0000 reads as 128/255, 0, 0, 1: the 0xFF is blue, at
    // index 3.
    std::vector<double> comps;
    for (int i = 0; i < 4; ++i) {
        RValue c = Read(colour, "colour", i);
        comps.push_back(c.val);
    }
    EXPECT_EQ(comps, (std::vector<double>{128.0 / 255.0, 0.0, 0.0, 1.0}));
    Write(colour, "color", Real(1.0), 1);          // red to 255
    EXPECT_EQ(colour->m_colour, 0x80FF00FFu);
    // A single component is limited, so 300 gives 255. Setting the whole array works differently:
    // there the low byte of the product is kept, as the later test of array components shows.
    Write(colour, "colour", Real(300), 2);         // green: far above 1, limited to 255
    EXPECT_EQ((colour->m_colour >> 8) & 0xFF, 0xFFu);

    // Curves: an unregistered curve is embedded, a registered one named by id.
    auto* loose = new CAnimCurve();
    // Made with new and not through the curve manager, so it has no registered id by which the key
    // could name it. The key has to hold the object itself.
    RValue looseValue;
    SetUndefined(&looseValue);
    SetObjectResult(looseValue, loose);
    Write(real, "curve", looseValue);
    EXPECT_EQ(real->m_embeddedCurve, 1);
    EXPECT_EQ(real->GetCurve(), loose);
    Write(real, "curve", Real(registered->m_id));
    EXPECT_EQ(real->m_embeddedCurve, 0);
    EXPECT_EQ(real->m_curveId, registered->m_id);
    Write(real, "value", Real(1));
    // Writing a plain value lets go of the curve, so a key does not keep a curve id beside a value
    // set after it.
    EXPECT_EQ(real->m_curveId, -1);

    // A sequence key names a live sequence or refuses.
    Write(seqKey, "sequence", Real(s->m_id));
    EXPECT_EQ(seqKey->m_sequenceId, s->m_id);
    const std::string refused = Raised([&] { Write(seqKey, "sequence", Real(77)); });
    EXPECT_NE(refused.find("Invalid sequence passed to sequence property of keyframe channel"), std::string::npos);
    // The failed write leaves the earlier id in place; the key is not reset to no sequence.
    EXPECT_EQ(seqKey->m_sequenceId, s->m_id);
    const std::string curveRefused = Raised([&] { Write(real, "curve", Real(55)); });
    EXPECT_NE(curveRefused.find("Invalid curve passed to curve property of keyframe channel"), std::string::npos);
}

// What new keys read before anything is written to them.
TEST_F(SequenceProperties, NewKeysReadTheirDefaults)
{
    auto* graphic = new CGraphicTrackKey();
    auto* frames = new CSpriteFramesTrackKey();
    auto* colour = new CColorTrackKey();
    // -1 stands for nothing chosen yet in the channel, the sprite and the curve, while the image
    // index starts at 0 as a usable frame.
    const struct {
        QFObjectBase* key;
        const char* name;
        double value;
    } cases[] = {{graphic, "channel", -1}, {graphic, "spriteIndex", -1}, {frames, "imageIndex", 0}, {colour, "curve", -1}};
    for (const auto& c : cases) EXPECT_EQ(ReadReal(c.key, c.name), c.value) << c.name;
    // A new colour key starts with its four components at full, which is opaque white.
    for (int i = 0; i < 4; ++i) {
        RValue component = Read(colour, "colour", i);
        EXPECT_EQ(component.val, 1.0) << i;
    }
}

// The lists of tracks and keyframes have links beside them, such as the parent, the last child and
// the store's count, and these must follow a rewrite. The steps build on each other: later
// expectations name the lists left by earlier writes.
TEST_F(SequenceProperties, ListSettersRebuildTracksAndKeyframes)
{
    CSequence* s = g_SequenceManager.GetNewSequence();
    auto* group = new CSequenceGroupTrack();
    std::vector<CSequenceBaseTrack*> t;
    for (int i = 0; i < 3; ++i) t.push_back(new CSequenceGraphicTrack());

    // A track's list ends in array order, a sequence's in reverse array order.
    Write(group, "tracks", array({obj(t[0]), obj(t[1]), obj(t[2])}));
    EXPECT_EQ(Items(group, "tracks"), (std::vector<QFObjectBase*>{t[0], t[1], t[2]}));
    Write(s, "tracks", array({obj(group), obj(t[1])}));
    // The array was group, t[1], so the sequence lists t[1] first. A script that reads a
    // sequence's tracks and writes the same array back would turn the order round.
    EXPECT_EQ(Items(s, "tracks"), (std::vector<QFObjectBase*>{t[1], group}));
    EXPECT_EQ(Items(group, "tracks"), (std::vector<QFObjectBase*>{t[0], t[2]}));   // t[1] moved out
    // One entry: replace index 0, append at the count.
    auto* extra = new CSequenceGraphicTrack();
    Write(group, "tracks", obj(extra), 0);
    EXPECT_EQ(Items(group, "tracks"), (std::vector<QFObjectBase*>{extra, t[2]}));
    // A track that is replaced loses its parent link, which leaves it free to be added again two
    // lines below.
    EXPECT_EQ(t[0]->m_parent, nullptr);
    Write(group, "tracks", obj(t[0]), 2);
    EXPECT_EQ(Items(group, "tracks"), (std::vector<QFObjectBase*>{extra, t[2], t[0]}));
    // The append must move the group's last-child pointer as well; if it kept t[2], a later append
    // would hang on the wrong track.
    EXPECT_EQ(group->m_lastSubTrack, t[0]);
    const std::string bad = Raised([&] { Write(group, "tracks", obj(t[0]), 9); });
    EXPECT_NE(bad.find("Array index 9 passed to tracks property is invalid"), std::string::npos) << bad;
    // t[1] belongs to the sequence at this point. The refusal caused by the number after it must
    // come before any track is moved, and the unchanged list below confirms that t[1] was not
    // taken in.
    const std::string notTrack = Raised([&] { Write(group, "tracks", array({obj(t[1]), Real(3)})); });
    EXPECT_NE(notTrack.find("Entry 1 in array passed to tracks property is not a track"), std::string::npos);
    const std::string noStorage = Raised([&] { Write(group, "tracks", array({})); });
    EXPECT_NE(noStorage.find("Invalid array passed to tracks property"), std::string::npos) << noStorage;
    EXPECT_EQ(Items(group, "tracks"), (std::vector<QFObjectBase*>{extra, t[2], t[0]}));

    // Keyframes go in the script's order, unsorted.
    auto* graphic = static_cast<CSequenceGraphicTrack*>(t[2]);
    auto* late = new Keyframe<CGraphicTrackKey*>();
    late->m_key = 9.0f;
    auto* early = new Keyframe<CGraphicTrackKey*>();
    early->m_key = 1.0f;
    Write(graphic, "keyframes", array({obj(late), obj(early)}));
    EXPECT_EQ(Items(graphic, "keyframes"), (std::vector<QFObjectBase*>{late, early}));
    auto* third = new Keyframe<CGraphicTrackKey*>();
    Write(graphic, "keyframes", obj(third), 2);
    EXPECT_EQ(graphic->m_keyframeStore->getKeyframeCount(), 3);
    // The capacity is separate from the count: adding the third keyframe by index leaves room for
    // four.
    EXPECT_EQ(graphic->m_keyframeStore->m_capacity, 4);
    const std::string moment = Raised([&] { Write(s, "momentKeyframes", Real(1), 0); });
    EXPECT_NE(moment.find("Parameter passed to momentKeyframes property is not a keyframe"), std::string::npos);

    // The store object itself shows the same keyframes and is replaced only whole.
    IKeyframeStore* store = graphic->m_keyframeStore;
    EXPECT_EQ(Items(store, "keyframes"), (std::vector<QFObjectBase*>{late, early, third}));
    Write(store, "keyframes", array({obj(early)}));
    EXPECT_EQ(store->getKeyframeCount(), 1);
    // The same write by index is accepted through the track's "keyframes", as above with the third
    // keyframe, but refused on the store object. Only the whole array works there.
    const std::string single = Raised([&] { Write(store, "keyframes", obj(late), 0); });
    EXPECT_NE(single.find("Can't currently set an individual element of the keyframes property"), std::string::npos);
}

// Every keyframe store, whoever made it, is a plain script object under its own class
// name: it finds what any plain object finds through the Object prototype, and its
// "keyframes" still reads and writes.
TEST_F(SequenceProperties, KeyframeStoresArePlainObjectsOfTheirOwnClass)
{
    RValue plain{};
    NewParsedStruct(&plain);
    // Taken from an ordinary struct and not named directly, so the test compares the stores with
    // what a script's own object really gets. The pointer is borrowed, so the struct is kept until
    // the end.
    const QFObjectBase* objectPrototype = plain.pObj->m_pPrototype;
    ASSERT_NE(objectPrototype, nullptr);

    CSequence* s = g_SequenceManager.GetNewSequence();
    auto* track = new CSequenceRealTrack();
    auto* bare = new CKeyFrameStore<CBoolTrackKey*>();
    const struct {
        const char* made;
        IKeyframeStore* store;
    } cases[] = {
        {"track", track->m_keyframeStore},
        {"sequence messages", s->m_messageEventKeyframes},
        {"sequence moments", s->m_momentKeyframes},
        {"bare", bare},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        EXPECT_STREQ(c.store->m_class, "SequenceKeyframeStore");
        RValue args[1] = {ObjectValue(c.store)};
        RValue got{};
        // Asks for the store's prototype as a script would, so the check covers the lookup as well
        // as the field.
        F_StaticGet(got, nullptr, nullptr, 1, args);
        EXPECT_EQ(got.Kind(), VALUE_OBJECT);
        EXPECT_EQ(got.pObj, objectPrototype);
        FREE_RValue(&got);
        RValue method = Read(c.store, "toString");
        EXPECT_EQ(method.Kind(), VALUE_OBJECT) << "toString is the Object prototype's";
        FREE_RValue(&method);
        // The keyframe holds real keys, yet it is expected to go into the message, moment and bool
        // stores too: these list writes do not go by the key type.
        auto* keyframe = new Keyframe<CRealTrackKey*>();
        Write(c.store, "keyframes", array({obj(keyframe)}));
        EXPECT_EQ(Items(c.store, "keyframes"), (std::vector<QFObjectBase*>{keyframe}));
    }
    FREE_RValue(&plain);
}

// With the collector off a keyframe a script put into a store twice is freed once,
// whether a script replaces the keyframes or the track goes.
TEST_F(SequenceProperties, WithoutTheCollectorAKeyframeHeldTwiceIsFreedOnce)
{
    // With the collector off, replacing or deleting must free the objects itself, so a list that
    // names one object twice has to be walked with care. No expectation counts the frees; a second
    // free of the same keyframe would show up as a crash or in a memory checker.
    g_fGarbageCollection = 0;
    for (bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "keyframes replaced" : "track deleted");
        auto* track = new CSequenceGraphicTrack();
        auto* twice = new Keyframe<CGraphicTrackKey*>();
        auto* once = new Keyframe<CGraphicTrackKey*>();
        Write(track, "keyframes", array({obj(twice), obj(once), obj(twice)}));
        // Both mentions stay in the list: the store does not drop duplicates when it is written,
        // so the freeing code has to deal with them.
        ASSERT_EQ(track->m_keyframeStore->getKeyframeCount(), 3);
        if (replaced) {
            // The new list keeps a keyframe that is also in the old one. It must outlive the
            // release of the old entries, while the other keyframe, listed twice, is freed just
            // once. In the other round the repeated entry is still there when the track is
            // deleted.
            Write(track, "keyframes", array({obj(once)}));
            EXPECT_EQ(Items(track, "keyframes"), (std::vector<QFObjectBase*>{once}));
        }
        SequenceObject_Delete(track);
    }
}

// Likewise a key a keyframe holds on two channels, when a script replaces its channels.
TEST_F(SequenceProperties, WithoutTheCollectorAKeyOnTwoChannelsIsFreedOnce)
{
    g_fGarbageCollection = 0;
    auto* keyframe = new Keyframe<CGraphicTrackKey*>();
    auto* key = new CGraphicTrackKey();
    Write(keyframe, "channels", obj(key), 0);
    Write(keyframe, "channels", obj(key), 1);
    // One key object under two channel numbers counts as two entries, so going through the map and
    // freeing each entry would free it twice.
    ASSERT_EQ(keyframe->Keys().size(), 2u);
    auto* other = new CGraphicTrackKey();
    Write(keyframe, "channels", array({obj(other)}));
    EXPECT_EQ(Items(keyframe, "channels"), (std::vector<QFObjectBase*>{other}));
    SequenceObject_Delete(keyframe);
}

// Likewise a curve's point or channel held twice in one list.
TEST_F(SequenceProperties, WithoutTheCollectorACurvesEntryHeldTwiceIsFreedOnce)
{
    g_fGarbageCollection = 0;
    for (bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "lists replaced" : "curve deleted");
        auto* curve = new CAnimCurve();
        auto* channel = new CAnimCurveChannel();
        auto* twice = new CCurvePoint();
        auto* once = new CCurvePoint();
        Write(channel, "points", array({obj(twice), obj(once), obj(twice)}));
        // The doubling is on two levels: the curve lists one channel twice, and that channel lists
        // one point twice. Freeing the channel twice would also go through its points a second
        // time.
        Write(curve, "channels", array({obj(channel), obj(channel)}));
        if (replaced) {
            Write(channel, "points", array({obj(once)}));
            EXPECT_EQ(Items(channel, "points"), (std::vector<QFObjectBase*>{once}));
            auto* other = new CAnimCurveChannel();
            // This drops the first channel from the curve, and with the collector off that ends
            // its life, so it is not used after this line. The new list repeats its entry as well,
            // which the deletion of the curve must handle.
            Write(curve, "channels", array({obj(other), obj(other)}));
        }
        SequenceObject_Delete(curve);
    }
}

// A colour key's whole-array set: each component times 255, truncated, its low 8 bits
// kept (expected bytes from Python's int(v * 255) % 256); a component with no unsigned
// integer to truncate to (below 0, infinite, NaN) gives 0. The word is alpha, then blue,
// green and red from the top byte down.
TEST_F(SequenceProperties, AColourKeysArrayComponentsKeepTheirTruncatedLowByte)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // Examples: 2 gives 510, or 0x1FE, and keeps 254. 16843009 gives exactly 0xFFFFFFFF and keeps
    // 255; the next whole number gives 0x1000000FE and keeps 254, so a product beyond 32 bits is
    // still truncated and not limited. The negative rows give 0 and do not wrap round.
    const struct {
        double value;
        uint32_t byte;
    } cases[] = {{0, 0},           {0.5, 127},        {1, 255},   {2, 254}, {123456789.0, 235}, {16843009.0, 255},
                 {16843010.0, 254}, {1e300, 0},        {-0.5, 0},  {-3, 0},  {-inf, 0},          {inf, 0},
                 {nan, 0}};
    auto* colour = new CColorTrackKey();
    for (const auto& c : cases)
        for (int component = 0; component < 4; ++component) {
            SCOPED_TRACE(testing::Message() << c.value << " as component " << component);
            // The other three components are zero, so the whole word must equal one shifted byte,
            // and a spill into a neighbouring component would fail the check.
            std::vector<RValue> items{Real(0), Real(0), Real(0), Real(0)};
            items[size_t(component)] = Real(c.value);
            Write(colour, "colour", array(items));
            // Alpha, component 0, goes to bit 24. Red, green and blue, components 1 to 3, go to
            // bits 0, 8 and 16.
            const int shift = (component == 0 ? 24 : 8 * (component - 1));
            EXPECT_EQ(colour->m_colour, c.byte << shift);
        }
}

TEST_F(SequenceProperties, MessageKeysListTheirEvents)
{
    auto* key = new CMessageEventKey();
    RValue a{};
    MakeArrayValue(&a, nullptr);
    for (int i = 1; i >= 0; --i) {
        RValue t = Text(i == 0 ? "go" : "stop");
        SET_RValue_Array(&a, &t, nullptr, i);
        FREE_RValue(&t);
    }
    Write(key, "events", a);
    ASSERT_EQ(key->m_numMessages, 2);
    // Index 2 equals the count, so the name is appended and the count becomes 3. Index 7 below
    // lies past that point and is refused.
    Write(key, "events", Text("again"), 2);
    RValue last = Read(key, "events", 2);
    EXPECT_EQ(std::string(last.pRefString->get()), "again");
    FREE_RValue(&last);
    const std::string bad = Raised([&] { Write(key, "events", Real(1), 0); });
    EXPECT_NE(bad.find("Parameter passed to events property is not a string"), std::string::npos);
    const std::string past = Raised([&] { Write(key, "events", Text("x"), 7); });
    EXPECT_NE(past.find("Array index 7 passed to events property is invalid"), std::string::npos);
    EXPECT_EQ(key->m_numMessages, 3);
    // A new empty array has no element storage and is refused; one emptied of its
    // elements keeps its storage and leaves the key with no names.
    const std::string refused = Raised([&] { Write(key, "events", array({})); });
    EXPECT_NE(refused.find("Invalid array passed to events property"), std::string::npos) << refused;
    EXPECT_EQ(key->m_numMessages, 3);
    Write(key, "events", emptied());
    EXPECT_EQ(key->m_numMessages, 0);
    // With no names left the property still reads as an array, one of length 0, and not as
    // undefined, so a script can go on asking for its length.
    RValue none = Read(key, "events");
    ASSERT_EQ(none.Kind(), VALUE_ARRAY);
    EXPECT_EQ(none.pArray->length, 0);
    FREE_RValue(&none);
}

TEST_F(SequenceProperties, ClipMasksTakeOneMaskAndOneSubject)
{
    auto* clip = new CSequenceClipMaskTrack();
    auto* other = new CSequenceGraphicTrack();
    clip->AddTrack(other, true);
    // Without a mask the property reads as the real -1, though the track already has a child: a
    // plain graphic track does not count as the mask.
    EXPECT_EQ(ReadReal(clip, "mask"), -1.0);
    auto* mask = new CSequenceClipMask_MaskTrack();
    Write(clip, "mask", obj(mask));
    // The mask goes in at the front, ahead of the child that was there first.
    EXPECT_EQ(Items(clip, "tracks"), (std::vector<QFObjectBase*>{mask, other}));
    // A second mask takes the first one's place.
    auto* second = new CSequenceClipMask_MaskTrack();
    Write(clip, "mask", obj(second));
    EXPECT_EQ(Items(clip, "tracks"), (std::vector<QFObjectBase*>{second, other}));
    // As with replaced tracks elsewhere, the mask that gave way must not keep a link to its old
    // parent.
    EXPECT_EQ(mask->m_parent, nullptr);
    RValue got = Read(clip, "mask");
    EXPECT_EQ(got.pObj, second);
    // Being a child of the clip track is not enough to be its subject: the graphic track is
    // refused for its kind.
    const std::string bad = Raised([&] { Write(clip, "subject", obj(other)); });
    EXPECT_NE(bad.find("Attempting to set subject track to an invalid value"), std::string::npos) << bad;
}


// An evaluation node of a fresh track of class T, as playback makes them.
template <typename T>
TrackEvalNode* NodeOf(T* track)
{
    // The node hangs on no instance and no evaluation has run on it, so its mask of evaluated
    // parameters starts empty. The exact mask comparisons in the tests below rely on that.
    auto* n = new TrackEvalNode();
    n->m_track = track;
    return n;
}

// The node constructor gives any object a value holds the nodes' class and prototype;
// a value without an object stays as it was.
TEST_F(SequenceProperties, TheNodeConstructorGivesAnObjectTheNodesPrototype)
{
    TrackEvalNode* node = NodeOf(new CSequenceGraphicTrack());
    RValue value;
    SetUndefined(&value);
    QFObjectBase* plain = NewParsedStruct(&value);
    ASSERT_NE(plain, nullptr);
    // Checked before the call, since a struct that already had the nodes' prototype would let the
    // later comparison pass without the constructor doing anything.
    ASSERT_NE(plain->m_pPrototype, node->m_pPrototype);
    JS_SequenceEvalNodeObjectConstructor(value);
    EXPECT_STREQ(plain->m_class, "SequenceEvalNode");
    EXPECT_EQ(plain->m_pPrototype, node->m_pPrototype);
    FREE_RValue(&value);
    // A real has no object to change; both its kind and its number must come through untouched.
    RValue number = Real(3);
    JS_SequenceEvalNodeObjectConstructor(number);
    EXPECT_EQ(number.Kind(), VALUE_REAL);
    EXPECT_EQ(number.val, 3);
}

// The real, colour and audio-effect track constructors give an object a value holds
// the prototype those tracks get; a value without an object stays as it was.
TEST_F(SequenceProperties, TrackConstructorsGiveAnObjectTheirTracksPrototype)
{
    const struct {
        QFObjectBase* track;
        void (*construct)(RValue&);
        const char* className;
    } cases[] = {
        {new CSequenceRealTrack(), JS_SequenceRealTrackObjectConstructor, "SequenceRealTrack"},
        {new CSequenceColorTrack(), JS_SequenceColourTrackObjectConstructor, "SequenceColourTrack"},
        {new CSequenceAudioEffectTrack(), JS_SequenceAudioEffectTrackObjectConstructor, "SequenceAudioEffectTrack"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        // Rules out a comparison of two null prototypes, which would pass further down without
        // showing anything.
        ASSERT_NE(c.track->m_pPrototype, nullptr);
        RValue value;
        SetUndefined(&value);
        QFObjectBase* plain = NewParsedStruct(&value);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(plain->m_pPrototype, c.track->m_pPrototype);
        c.construct(value);
        EXPECT_STREQ(plain->m_class, c.className);
        EXPECT_EQ(plain->m_pPrototype, c.track->m_pPrototype);
        FREE_RValue(&value);
        RValue number = Real(3);
        c.construct(number);
        EXPECT_EQ(number.Kind(), VALUE_REAL);
        EXPECT_EQ(number.val, 3);
    }
}

// The curve classes' set-ups give an existing object what a new point, channel or curve gets.
TEST_F(SequenceProperties, CurveConstructorsGiveAnObjectTheirClassesPrototype)
{
    // These set-ups take the object itself and not a value, so there is no case of a value without
    // an object here. The expected class name comes from an object made with new and is not
    // written out.
    const struct {
        QFObjectBase* made;
        void (*construct)(QFObjectBase*);
    } cases[] = {
        {new CCurvePoint(), JS_CurvePointObjectConstructor},
        {new CAnimCurveChannel(), JS_AnimCurveChannelObjectConstructor},
        {new CAnimCurve(), JS_AnimCurveObjectConstructor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made->m_class);
        ASSERT_NE(c.made->m_pPrototype, nullptr);
        RValue value;
        SetUndefined(&value);
        QFObjectBase* plain = NewParsedStruct(&value);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(plain->m_pPrototype, c.made->m_pPrototype);
        c.construct(plain);
        EXPECT_STREQ(plain->m_class, c.made->m_class);
        EXPECT_EQ(plain->m_pPrototype, c.made->m_pPrototype);
        FREE_RValue(&value);
    }
}

TEST_F(SequenceProperties, NodeScalarsMarkWhatTheyWrite)
{
    struct Case {
        const char* name;
        double value;
        int mark;          // the parameter bit the write sets; -1 none
        int flags;         // value flags the write adds
    };
    // The origins set no parameter bit, only a value flag (1 for x, 2 for y), while the image
    // index and speed set a bit and a flag. The values are ones a float holds exactly, so the
    // reads can be compared without a tolerance.
    const Case cases[] = {
        {"posx", 10, eT_Position, 0},        {"posy", -4, eT_Position, 0},      {"rotation", 30, eT_Rotation, 0},
        {"scalex", 2, eT_Scale, 0},          {"scaley", 0.5, eT_Scale, 0},      {"xorigin", 3, -1, 1},
        {"yorigin", 6, -1, 2},               {"gain", 0.25, eT_Gain, 0},        {"pitch", 1.5, eT_Pitch, 0},
        {"falloffRef", 50, eT_Falloff, 0},   {"falloffMax", 900, eT_Falloff, 0}, {"falloffFactor", 2, eT_Falloff, 0},
        {"imageindex", 4, eT_ImageIndex, 8}, {"imagespeed", 0.5, eT_ImageSpeed, 4},
    };
    for (const Case& c : cases) {
        // A fresh node for each row: the mask and the flags are compared whole, so a bit left by
        // an earlier property would make the next row fail.
        TrackEvalNode* n = NodeOf(new CSequenceGraphicTrack());
        Write(n, c.name, Real(c.value));
        EXPECT_EQ(ReadReal(n, c.name), c.value) << c.name;
        EXPECT_EQ(n->m_eval.evaluatedMask, c.mark < 0 ? 0u : uint64_t(1) << c.mark) << c.name;
        EXPECT_EQ(n->m_eval.valueFlags, c.flags) << c.name;
        const std::string error = Raised([&] {
            RValue bad = Read(n, c.name, 0);
            FREE_RValue(&bad);
        });
        EXPECT_NE(error.find("trying to index a property which is not an array"), std::string::npos) << c.name;
    }
}

TEST_F(SequenceProperties, NodeTransformWritesRebuildTheMatrix)
{
    // (position, scale, rotation, origin) written one by one; the matrix's expected
    // elements 0, 1, 4, 5, 12, 13 after each.
    TrackEvalNode* n = NodeOf(new CSequenceGraphicTrack());
    struct Case {
        const char* name;
        double value;
        float m0, m1, m4, m5, m12, m13;
    };
    // The rows add up on one node. Setting x origin 1 with x scale 2 moves the translation from 10
    // to 8, and y origin 1 with y scale 3 moves it from 20 to 17. After the quarter turn the
    // scaled origin lies at (3, -2), so position minus origin gives 7 and 22.
    const Case cases[] = {
        {"posx", 10, 1, 0, 0, 1, 10, 0},   {"posy", 20, 1, 0, 0, 1, 10, 20}, {"scalex", 2, 2, 0, 0, 1, 10, 20},
        {"scaley", 3, 2, 0, 0, 3, 10, 20}, {"xorigin", 1, 2, 0, 0, 3, 8, 20}, {"yorigin", 1, 2, 0, 0, 3, 8, 17},
        // A quarter turn: x's axis goes up the room (y down), origin (1, 1) scaled to (2, 3).
        {"rotation", 90, 0, -2, 3, 0, 7, 22},
    };
    for (const Case& c : cases) {
        Write(n, c.name, Real(c.value));
        const float* m = n->m_eval.matrix.m;
        // Compared with a tolerance, because the cosine of a quarter turn in floating point comes
        // out near zero and not exactly zero.
        EXPECT_NEAR(m[0], c.m0, 1e-6) << c.name;
        EXPECT_NEAR(m[1], c.m1, 1e-6) << c.name;
        EXPECT_NEAR(m[4], c.m4, 1e-6) << c.name;
        EXPECT_NEAR(m[5], c.m5, 1e-6) << c.name;
        EXPECT_NEAR(m[12], c.m12, 1e-5) << c.name;
        EXPECT_NEAR(m[13], c.m13, 1e-5) << c.name;
    }
    RValue twelve = Read(n, "matrix", 12);
    EXPECT_NEAR(twelve.val, 7.0, 1e-5);
}

TEST_F(SequenceProperties, NodeMatrixAndColoursTakeArraysNumbersAndEntries)
{
    // Hides the fixture's helper of the same name inside this test: it takes plain numbers and
    // wraps each one as a real.
    auto array = [](std::vector<double> items) {
        RValue v;
        SetUndefined(&v);
        MakeArrayValue(&v, nullptr);
        for (int i = int(items.size()) - 1; i >= 0; --i) {
            RValue e = Real(items[size_t(i)]);
            SET_RValue_Array(&v, &e, nullptr, i);
        }
        return v;
    };
    auto reals = [&](QFObjectBase* obj, const char* name) {
        RValue v = Read(obj, name);
        std::vector<double> out;
        if (v.Kind() == VALUE_ARRAY && v.pArray != nullptr)
            for (int i = 0; i < v.pArray->length; ++i) out.push_back(v.pArray->m_Array[i].val);
        FREE_RValue(&v);
        return out;
    };
    TrackEvalNode* n = NodeOf(new CSequenceGraphicTrack());
    // A matrix write cannot tell which part of the transform it changes, so it is expected to mark
    // rotation, position and scale together.
    const uint64_t transform = uint64_t(1) << eT_Rotation | uint64_t(1) << eT_Position | uint64_t(1) << eT_Scale;

    // The matrix: whole, by entry, and refused (left as it was).
    std::vector<double> sixteen;
    // The sixteen numbers all differ and are exact in a float, so a swapped row and column or a
    // lost entry would show in the comparison.
    for (int i = 0; i < 16; ++i) sixteen.push_back(i * 0.5);
    Write(n, "matrix", array(sixteen));
    EXPECT_EQ(reals(n, "matrix"), sixteen);
    EXPECT_EQ(n->m_eval.evaluatedMask, transform);
    EXPECT_EQ(n->m_eval.x, 0.0f);                  // the fields stay
    // Cleared so that the bits found after the next write must come from the write of a single
    // entry and not from the whole matrix before it.
    n->m_eval.evaluatedMask = 0;
    Write(n, "matrix", Real(-3), 5);
    sixteen[5] = -3;
    EXPECT_EQ(reals(n, "matrix"), sixteen);
    EXPECT_EQ(n->m_eval.evaluatedMask, transform);
    struct Refusal {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // A wrong length is refused in either direction: 15 entries for the matrix, 3 for one colour
    // and 5 for the other. The search is case-sensitive, and the index message begins with a
    // capital for writes and a small letter for reads. The name in the message is the same
    // whichever spelling the script used.
    const Refusal refusals[] = {
        {"short matrix", [&] { Write(n, "matrix", array(std::vector<double>(15, 1.0))); },
         "Invalid array passed to matrix property"},
        {"matrix[16]", [&] { Write(n, "matrix", Real(1), 16); }, "Trying to access index 16 from an array with 16 elements"},
        {"read matrix[-1]", [&] { RValue v = Read(n, "matrix", -1); FREE_RValue(&v); },
         "trying to access index -1 from an array with 16 elements"},
        {"short multiply", [&] { Write(n, "colourmultiply", array({1, 1, 1})); },
         "Invalid array passed to colorMultiply property"},
        {"short add", [&] { Write(n, "coloradd", array({1, 1, 1, 1, 1})); }, "Invalid array passed to colorAdd property"},
        {"add[4]", [&] { Write(n, "colouradd", Real(1), 4); }, "Trying to access index 4 from an array with 4 elements"},
        {"read multiply[4]", [&] { RValue v = Read(n, "colormultiply", 4); FREE_RValue(&v); },
         "trying to access index 4 from an array with 4 elements"},
    };
    for (const Refusal& r : refusals) {
        const std::string error = Raised(r.call);
        EXPECT_NE(error.find(r.message), std::string::npos) << r.name << ": " << error;
    }
    EXPECT_EQ(reals(n, "matrix"), sixteen);

    // Colours read alpha, red, green, blue; numbers are 0xAARRGGBB.
    n->m_eval.evaluatedMask = 0;
    // Here the number has red above blue, so 0x80FF0000 is red. The same bits in a colour key's
    // own word, as set in the key test, are blue. Alpha is compared after rounding to float, since
    // that is how the node stores it.
    Write(n, "colourmultiply", Real(double(0x80FF0000u)));
    EXPECT_EQ(reals(n, "colormultiply"), (std::vector<double>{float(128 / 255.0), 1, 0, 0}));
    EXPECT_EQ(n->m_eval.evaluatedMask, uint64_t(1) << eT_BlendMultiply);
    n->m_eval.evaluatedMask = 0;
    Write(n, "colormultiply", Real(0.5), 0);
    EXPECT_EQ(reals(n, "colourmultiply"), (std::vector<double>{0.5, 1, 0, 0}));
    // Unlike a matrix entry, a single colour component changes the value without marking the
    // parameter; only a write of the whole colour sets the bit.
    EXPECT_EQ(n->m_eval.evaluatedMask, 0u);
    Write(n, "colouradd", array({0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(n->m_eval.colourAdd[0], 0.5f);        // stored red, green, blue, alpha
    EXPECT_EQ(n->m_eval.colourAdd[3], 0.25f);
    EXPECT_EQ(n->m_eval.evaluatedMask, uint64_t(1) << eT_BlendAdd);
}

TEST_F(SequenceProperties, NodeTextValuesOnlyOnTextTracks)
{
    auto reals = [&](QFObjectBase* obj, const char* name) {
        RValue v = Read(obj, name);
        std::vector<double> out;
        if (v.Kind() == VALUE_ARRAY && v.pArray != nullptr)
            for (int i = 0; i < v.pArray->length; ++i) out.push_back(v.pArray->m_Array[i].val);
        FREE_RValue(&v);
        return out;
    };
    TrackEvalNode* text = NodeOf(new CSequenceTextTrack());
    TrackEvalNode* sprite = NodeOf(new CSequenceGraphicTrack());
    // A reference to the record the node points at, so the checks see the stored words and alphas
    // directly, next to what the properties report.
    TrackEvalTextEffects& fx = *text->m_eval.textEffects;

    Write(text, "glowEnd", Real(40));
    EXPECT_EQ(ReadReal(text, "glowEnd"), 40.0);
    EXPECT_EQ(ReadReal(text, "glowStart"), 0.0);
    EXPECT_EQ(text->m_eval.evaluatedMask, uint64_t(1) << eT_TextEffect_GlowEnd);

    RValue core;
    SetUndefined(&core);
    MakeArrayValue(&core, nullptr);
    const double parts[4] = {0.5, 1, 0, 0};
    for (int i = 3; i >= 0; --i) {
        RValue e = Real(parts[i]);
        SET_RValue_Array(&core, &e, nullptr, i);
    }
    Write(text, "coreColour", core);
    // The script's order is alpha, red, green, blue. Red 1 lands in the low byte and gives
    // 0x0000FF, while alpha 0.5 is kept in a field of its own and does not show in the word.
    EXPECT_EQ(fx.coreColour, 0x0000FFu);
    EXPECT_EQ(fx.coreAlpha, 0.5f);
    RValue red = Read(text, "coreColor", 1);
    EXPECT_EQ(red.val, 1.0);

    // 0xAARRGGBB into the word with red in its low byte, alpha apart.
    Write(text, "shadowColour", Real(double(0x80112233u)));
    EXPECT_EQ(fx.shadowColour, 0x332211u);
    EXPECT_EQ(reals(text, "shadowColor"),
              (std::vector<double>{float(128 / 255.0), 0x11 / 255.0, 0x22 / 255.0, 0x33 / 255.0}));
    Write(text, "outlineColour", Real(0.5), 2);   // green: int(127.5)
    EXPECT_EQ((fx.outlineColour >> 8) & 0xFF, 127u);
    // Index 0 is alpha, so this goes to the separate alpha field and not into the colour word.
    Write(text, "glowColour", Real(0.25), 0);
    EXPECT_EQ(fx.glowAlpha, 0.25f);
    const std::string error = Raised([&] { Write(text, "glowColour", Real(1), 4); });
    EXPECT_NE(error.find("Trying to access index 4 from an array with 4 elements"), std::string::npos) << error;

    Write(text, "effectsEnabled", Real(1));
    Write(text, "dropShadowEnabled", Real(1));
    EXPECT_EQ(ReadReal(text, "effectsEnabled"), 1.0);
    EXPECT_EQ(ReadReal(text, "dropShadowEnabled"), 1.0);
    // The switches are separate: turning on the effects as a whole and the shadow leaves the glow
    // off.
    EXPECT_EQ(ReadReal(text, "glowEnabled"), 0.0);
    Write(text, "frameSizeX", Real(120));
    EXPECT_EQ(ReadReal(text, "frameSizeX"), 120.0);
    // Only the one bit is tested, because the earlier writes on this node have marked parameters
    // of their own.
    EXPECT_TRUE(text->m_eval.evaluatedMask & uint64_t(1) << eT_FrameSize);

    // On another kind of track the text values neither read nor write.
    const char* names[] = {"frameSizeX", "characterSpacing", "thickness", "shadowOffsetY", "effectsEnabled"};
    // The writes are dropped without an error. The reads give fixed answers by property, -1 for
    // the frame size and character spacing and 0 for the others, and the untouched mask and frame
    // width below show that the 9 was not stored unseen.
    for (const char* name : names) {
        Write(sprite, name, Real(9));
        EXPECT_EQ(ReadReal(sprite, name), std::string(name).find("Size") != std::string::npos ||
                                                  std::string(name).find("Spacing") != std::string::npos
                                              ? -1.0
                                              : 0.0)
            << name;
    }
    EXPECT_EQ(reals(sprite, "coreColour"), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(sprite->m_eval.evaluatedMask, 0u);
    EXPECT_EQ(sprite->m_eval.frameWidth, 0.0f);
}

TEST_F(SequenceProperties, NodeKindValuesAndTree)
{
    struct Case {
        CSequenceBaseTrack* track;
        double sprite, emitter, sound, particles, sequence;
        int32_t instance;
    };
    // A row is what one track kind shows when the node has all the ids filled in. The audio track
    // shows two of them, the emitter and the sound; a group of five tracks covers the other kinds
    // with one each.
    const Case cases[] = {
        {new CSequenceGraphicTrack(), 3, -1, -1, -1, -1, -4},
        {new CSequenceAudioTrack(), -1, 4, 5, -1, -1, -4},
        {new CSequenceInstanceTrack(), -1, -1, -1, -1, -1, 100007},
        {new CSequenceParticleTrack(), -1, -1, -1, 6, -1, -4},
        {new CSequenceSequenceTrack(), -1, -1, -1, -1, 2, -4},
    };
    for (const Case& c : cases) {
        TrackEvalNode* n = NodeOf(c.track);
        // All the ids are set whatever the track, so a -1 in the reads shows that the property
        // checks the track's kind and not that the field was empty.
        n->m_eval.spriteIndex = 3;
        n->m_eval.emitterIndex = 4;
        n->m_eval.soundIndex = 5;
        n->m_eval.particleSystemId = 6;
        n->m_eval.sequenceId = 2;
        n->m_eval.instanceId = 100007;
        SCOPED_TRACE(c.track->m_type);
        EXPECT_EQ(ReadReal(n, "spriteIndex"), c.sprite);
        EXPECT_EQ(ReadReal(n, "emitterIndex"), c.emitter);
        EXPECT_EQ(ReadReal(n, "soundIndex"), c.sound);
        EXPECT_EQ(ReadReal(n, "particleSystemID"), c.particles);
        EXPECT_EQ(ReadReal(n, "sequenceID"), c.sequence);
        RValue id = Read(n, "instanceID");
        // The instance id comes back as a typed reference for every kind of track here, also where
        // its index is -4, so scripts do not get a bare number from it.
        EXPECT_EQ(id.Kind(), VALUE_REF);
        EXPECT_EQ(RefType(id), REF_INSTANCE);
        EXPECT_EQ(RefIndex(id), c.instance);
        // This test makes no sequence with id 2, so even the sequence track's node has no object
        // to give, although its "sequenceID" still reports the number.
        EXPECT_EQ(ReadReal(n, "sequence"), -1.0);
        RValue track = Read(n, "track");
        EXPECT_EQ(track.pObj, c.track);
    }

    TrackEvalNode* parent = NodeOf(new CSequenceGroupTrack());
    TrackEvalNode* a = NodeOf(new CSequenceGraphicTrack());
    TrackEvalNode* b = NodeOf(new CSequenceGraphicTrack());
    // Linked by hand: the children form a chain through m_next that starts at the parent's
    // m_firstChild, and each points back through m_parent. "activeTracks" follows that chain in
    // order.
    parent->m_firstChild = a;
    a->m_next = b;
    a->m_parent = b->m_parent = parent;
    EXPECT_EQ(Items(parent, "activeTracks"), (std::vector<QFObjectBase*>{a, b}));
    RValue second = Read(parent, "activeTracks", 1);
    EXPECT_EQ(second.pObj, b);
    RValue up = Read(b, "parent");
    EXPECT_EQ(up.pObj, parent);
    EXPECT_EQ(ReadReal(parent, "parent"), -1.0);
    const std::string error = Raised([&] {
        RValue v = Read(parent, "activeTracks", 2);
        FREE_RValue(&v);
    });
    EXPECT_NE(error.find("trying to access index 2 from an array with 2 elements"), std::string::npos) << error;
    // The nodes are the collector's (or the test's, with it off).
    if (!g_fGarbageCollection) {
        delete parent;
        delete a;
        delete b;
    }
}

}  // namespace

// A script's edit of a real track's keys, keyframes or keyframe list after the track
// has cached its rows: the next read gives the edited values. Two keyframes, value 1
// at frame 0 (length 1) and 3 at frame 10, linear: frame 5 reads 2 before each edit.
TEST_F(SequenceProperties, EditsOfKeysAndKeyframesReachATracksCachedValues)
{
    struct Made {
        CSequenceRealTrack* track;
        CKeyframeBase* first;
        CKeyframeBase* second;
        CRealTrackKey* firstKey;
    };
    const auto make = [] {
        auto* track = new CSequenceRealTrack();
        // Linear: halfway between value 1 at frame 0 and value 3 at frame 10 gives 1 + 2 * 5 / 10
        // = 2.
        track->m_interpolation = 1;
        CRealTrackKey* keys[2] = {};
        const float frames[2] = {0.0f, 10.0f}, values[2] = {1.0f, 3.0f};
        for (int i = 0; i < 2; ++i) {
            keys[i] = new CRealTrackKey();
            keys[i]->m_channel = 0;
            keys[i]->m_value = values[i];
            auto* channels = new CHashMap<int, CRealTrackKey*, 0>();
            channels->Insert(0, keys[i]);
            EXPECT_TRUE(track->m_keyframeStore->AddKeyframe(frames[i], 1.0f, false, false, channels));
        }
        IKeyframeStore* store = track->m_keyframeStore;
        return Made{track, store->GetKeyframeBase(0), store->GetKeyframeBase(1), keys[0]};
    };
    struct Case {
        const char* what;
        std::function<void(const Made&)> edit;
        float want;
    };
    // Key value 5 gives 5 - 2 * 5 / 10 = 4, moving the second keyframe to frame 20 gives 1 + 2 * 5
    // / 20 = 1.5, and a first key of 7 gives 7 - 4 * 5 / 10 = 5. With length 5 or with stretch on,
    // frame 5 reads the first key's own value, 1. With only the second keyframe left it reads 3,
    // though that one starts at frame 10.
    const Case cases[] = {
        {"key value", [](const Made& m) { Write(m.firstKey, "value", Real(5)); }, 4.0f},
        {"keyframe frame", [](const Made& m) { Write(m.second, "frame", Real(20)); }, 1.5f},
        {"keyframe length", [](const Made& m) { Write(m.first, "length", Real(5)); }, 1.0f},
        {"keyframe stretch", [](const Made& m) { Write(m.first, "stretch", Real(1)); }, 1.0f},
        {"keyframe list", [](const Made& m) { Write(m.track->m_keyframeStore, "keyframes", array({obj(m.second)})); },
         3.0f},
        {"keyframe channels",
         [](const Made& m) {
             auto* key = new CRealTrackKey();
             key->m_channel = 0;
             key->m_value = 7.0f;
             Write(m.first, "channels", array({obj(key)}));
         },
         5.0f},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so that the edits do not add up and the starting value is 2
        // each time.
        const Made m = make();
        float v = 0.0f;
        // This read is part of the set-up: it makes the track cache its rows. Without it the edit
        // would find nothing cached, and the second read would prove nothing about renewing stale
        // values.
        ASSERT_TRUE(m.track->getValue(0, 5.0f, 30.0f, &v)) << c.what;
        ASSERT_FLOAT_EQ(v, 2.0f) << c.what;
        c.edit(m);
        ASSERT_TRUE(m.track->getValue(0, 5.0f, 30.0f, &v)) << c.what;
        EXPECT_FLOAT_EQ(v, c.want) << c.what;
    }
}
