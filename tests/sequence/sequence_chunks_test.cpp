// The ACRV and SEQN readers on an image written with Python's struct from the record
// layouts (tests/data/sequence/make_sequence_chunks.py): what each record becomes,
// the registries afterwards, damaged chunks refused, and the registry rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/game_chunk.h"
#include "core/gc_containers.h"
#include "core/layer_elements.h"
#include "draw/draw_chunks.h"
#include "draw/sprite.h"
#include "script/code_function.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence.h"
#include "sequence/sequence_chunks.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"
#include "sequence/time_source.h"
#include "sequence_support.h"
#include "support/output_capture.h"
#include "support/suite_paths.h"

namespace {

std::vector<uint8_t> ReadFixture()
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/sequence/sequence_chunks.bin", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class SequenceChunks : public SequenceModel, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        SequenceModel::SetUp();
        g_fGarbageCollection = GetParam() ? 1 : 0;
        m_image = ReadFixture();
        ASSERT_GT(m_image.size(), 16u);
        // The link names the track made second by the chunk: ids are handed out as
        // tracks are made, from wherever the counter stands.
        const uint32_t linkAt = ReadU32(&m_image[8]);
        const int32_t id = g_CurrTrackID + int32_t(ReadU32(&m_image[12]));
        std::memcpy(&m_image[linkAt], &id, 4);
        m_firstTrackId = g_CurrTrackID;
        g_pWADBaseAddress = m_image.data();
        g_nWADSize = uint32_t(m_image.size());
    }
    void TearDown() override
    {
        g_pWADBaseAddress = nullptr;
        g_nWADSize = 0;
        GameData_ClearError();
        SequenceModel::TearDown();
    }
    bool LoadBoth()
    {
        uint8_t* base = m_image.data();
        return AnimCurve_Load(base + ReadU32(&m_image[0]), 0, base) &&
               Sequence_Load(base + ReadU32(&m_image[4]), 0, base);
    }
    static std::vector<CSequenceBaseTrack*> List(CSequenceBaseTrack* first)
    {
        std::vector<CSequenceBaseTrack*> out;
        for (CSequenceBaseTrack* t = first; t != nullptr; t = t->m_next) out.push_back(t);
        return out;
    }
    static std::string Name(const char* text) { return text != nullptr ? text : "<none>"; }
    uint32_t Append(std::initializer_list<uint32_t> words)
    {
        const uint32_t at = uint32_t(m_image.size());
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i) m_image.push_back(uint8_t(w >> (8 * i)));
        return at;
    }
    // A 10 x 10 bitmap sprite record of no frames, origin (3, 4), carrying the sequence
    // record at sequence (0: none; the block starts with a word before the record).
    uint32_t SpriteRecord(uint32_t sequence)
    {
        return Append({0, 10, 10, 0, 9, 9, 0, 1, 0, 1, 0, 1, 3, 4, uint32_t(-1), 2, 0, 0x41F00000u, 0,
                       sequence != 0 ? sequence - 4 : 0, 0, 0});
    }
    // The "SPRT" chunk of the records, read as the chunk walk would.
    bool LoadSprites(std::initializer_list<uint32_t> records)
    {
        const uint32_t chunk = Append({uint32_t(records.size())});
        for (uint32_t r : records) Append({r});
        g_pWADBaseAddress = m_image.data();
        g_nWADSize = uint32_t(m_image.size());
        return Sprite_Load(m_image.data() + chunk, uint32_t(m_image.size() - chunk), m_image.data());
    }

    std::vector<uint8_t> m_image;
    int32_t m_firstTrackId = 0;
    ErrorCapture m_errors;
};

TEST_P(SequenceChunks, TheRecordsBecomeTheModel)
{
    ASSERT_TRUE(LoadBoth()) << GameData_LastError();

    // Curves: slots {ease, empty, wave}; the live count counts the empty slot, so the
    // track curve registered afterwards doubles the slots and takes the empty one.
    EXPECT_TRUE(AnimCurve_Exists(0));
    EXPECT_EQ(g_AnimCurveManager.m_maxCurves, 6);
    EXPECT_EQ(Name(AnimCurve_Name(2)), "crv_wave");
    EXPECT_EQ(AnimCurve_Find("crv_wave"), 2);
    CAnimCurve* wave = g_AnimCurveManager.GetCurveFromID(2);
    ASSERT_EQ(wave->m_numChannels, 2);
    EXPECT_TRUE(wave->m_createdInIDE);
    EXPECT_EQ(Name(wave->m_channels[1]->m_name), "wave_b");
    EXPECT_EQ(wave->m_channels[1]->m_type, 2);
    EXPECT_EQ(wave->m_channels[1]->m_points[0]->m_outX, 0.25f);
    EXPECT_FLOAT_EQ(g_AnimCurveManager.GetCurveFromID(0)->m_channels[0]->Evaluate(0.25f), 2.5f);

    // Sequences: slots {intro, empty, other}.
    std::vector<int32_t> ids;
    Sequence_List(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 2}));
    EXPECT_FALSE(Sequence_Exists(1));
    EXPECT_EQ(Sequence_Name(1), nullptr);
    EXPECT_EQ(Sequence_Find("seq_other"), 2);
    CSequence* s = g_SequenceManager.GetSequenceFromID(0);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->m_loaded);
    EXPECT_EQ(s->m_id, 0);
    EXPECT_EQ(s->m_playbackMode, 1);
    EXPECT_EQ(s->m_playbackSpeed, 60.0f);
    EXPECT_EQ(s->m_playbackSpeedType, 1);
    EXPECT_EQ(s->m_xorigin, 12.0f);
    EXPECT_EQ(s->m_yorigin, -7.0f);
    EXPECT_EQ(s->m_volume, 0.5f);
    EXPECT_EQ(s->m_width, 320.0f);
    EXPECT_EQ(s->m_height, 224.0f);

    // Messages: 59.9999 lands on the length 60, 59.9997 keeps its key; lengths are 0.
    auto* messages = s->m_messageEventKeyframes;
    ASSERT_EQ(messages->getKeyframeCount(), 2);
    EXPECT_EQ(messages->Get(0)->m_key, 59.9997f);
    EXPECT_EQ(messages->Get(1)->m_key, 60.0f);
    EXPECT_EQ(messages->Get(0)->m_length, 0.0f);
    EXPECT_EQ(messages->Get(1)->m_length, 0.0f);
    EXPECT_TRUE(messages->Get(0)->m_stretch);
    EXPECT_TRUE(messages->Get(0)->m_disabled) << "the record's disabled flag";
    EXPECT_FALSE(messages->Get(1)->m_disabled);
    CMessageEventKey* go = messages->Get(1)->FirstKey();
    ASSERT_EQ(go->m_numMessages, 2);
    EXPECT_EQ(Name(go->m_messages[1]), "again");

    // Moments: the count-3 record is 12 bytes and gives one name; the next is 8 bytes.
    auto* moments = s->m_momentKeyframes;
    ASSERT_EQ(moments->getKeyframeCount(), 2);
    EXPECT_EQ(moments->Get(0)->m_key, 30.0f);
    EXPECT_EQ(moments->Get(0)->FirstKey()->m_channel, 2);
    EXPECT_EQ(moments->Get(0)->FirstKey()->m_functionName, nullptr);
    EXPECT_EQ(moments->Get(1)->m_key, 60.0f);
    EXPECT_EQ(Name(moments->Get(1)->FirstKey()->m_functionName), "mom_fn");
    EXPECT_EQ(s->m_eventFunctions->m_numUsed, 0);

    // Tracks stand in reverse record order, sub-tracks too; ids follow record order.
    const std::vector<CSequenceBaseTrack*> top = List(s->m_tracks);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(Name(top[0]->m_name), "x_again");
    EXPECT_EQ(Name(top[1]->m_name), "caption");
    EXPECT_EQ(Name(top[2]->m_name), "spr");
    EXPECT_EQ(s->m_lastTrack, top[2]);
    CSequenceBaseTrack* spr = top[2];
    EXPECT_EQ(spr->m_trackId, m_firstTrackId);
    EXPECT_EQ(spr->m_type, eSTT_Graphic);
    EXPECT_EQ(spr->m_traits, 2);
    EXPECT_TRUE(spr->m_isCreationTrack);
    EXPECT_FALSE(spr->visible());
    EXPECT_TRUE(spr->enabled());
    const std::vector<CSequenceBaseTrack*> subs = List(spr->m_subTracks);
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(Name(subs[0]->m_name), "flag");
    EXPECT_EQ(Name(subs[1]->m_name), "tint");
    EXPECT_EQ(Name(subs[2]->m_name), "x");
    EXPECT_EQ(subs[2]->m_parent, spr);
    EXPECT_EQ(subs[2]->m_trackId, m_firstTrackId + 1);
    auto* graphic = static_cast<CSequenceGraphicTrack*>(spr)->m_keyframeStore;
    ASSERT_EQ(graphic->getKeyframeCount(), 1);
    EXPECT_EQ(graphic->Get(0)->m_length, 5.0f);
    EXPECT_EQ(graphic->Get(0)->FirstKey()->m_spriteIndex, 7);

    // The real track: disabled, its embedded track curve registered, the other entry skipped.
    auto* x = static_cast<CSequenceRealTrack*>(subs[2]);
    EXPECT_TRUE(x->visible());
    EXPECT_FALSE(x->enabled());
    EXPECT_EQ(x->m_builtinName, 5);
    EXPECT_EQ(x->m_interpolation, 1);
    ASSERT_EQ(x->m_numCurves, 1);
    EXPECT_EQ(x->m_curves[0]->m_id, 1);
    EXPECT_EQ(AnimCurve_Name(1), nullptr);
    EXPECT_FALSE(x->m_curves[0]->m_createdInIDE);
    EXPECT_EQ(Name(x->m_curves[0]->m_channels[0]->m_name), "track_curve");
    // Its store also holds the keyframe of the track linked to it.
    auto* xs = x->m_keyframeStore;
    ASSERT_EQ(xs->getKeyframeCount(), 3);
    CRealTrackKey* k0 = xs->Get(0)->FirstKey();
    EXPECT_EQ(k0->m_value, 2.5f);
    ASSERT_NE(k0->m_curve, nullptr);
    EXPECT_EQ(k0->m_curve->m_id, -1);
    EXPECT_EQ(k0->GetCurve(), k0->m_curve);
    EXPECT_EQ(k0->m_curve->m_channels[0]->m_type, 2);
    EXPECT_EQ(xs->Get(1)->FirstKey()->GetCurve(), g_AnimCurveManager.GetCurveFromID(0));
    EXPECT_EQ(xs->Get(2)->m_key, 30.0f);
    EXPECT_EQ(xs->Get(2)->FirstKey()->m_value, 9.0f);
    auto* again = static_cast<CSequenceRealTrack*>(top[0]);
    EXPECT_EQ(again->getLinkedTrack(), x);
    EXPECT_EQ(again->getKeyframes(), xs);
    EXPECT_EQ(again->m_keyframeStore->getKeyframeCount(), 0);
    EXPECT_EQ(again->m_interpolation, 0);

    // Colour 0x80FF0000 as read; bools take the low byte.
    auto* tint = static_cast<CSequenceColorTrack*>(subs[1])->m_keyframeStore;
    EXPECT_EQ(tint->Get(0)->FirstKey()->m_colour, 0x80FF0000u);
    EXPECT_EQ(tint->Get(0)->FirstKey()->m_curveId, 2);
    auto* flag = static_cast<CSequenceBoolTrack*>(subs[0])->m_keyframeStore;
    ASSERT_EQ(flag->getKeyframeCount(), 3);
    EXPECT_FALSE(flag->Get(0)->FirstKey()->m_value);
    EXPECT_TRUE(flag->Get(1)->FirstKey()->m_value);
    EXPECT_TRUE(flag->Get(2)->FirstKey()->m_value);

    // Text: wrap 2 is no wrap; the fields in record order.
    CTextTrackKey* text = static_cast<CSequenceTextTrack*>(top[1])->m_keyframeStore->Get(0)->FirstKey();
    EXPECT_EQ(Name(text->m_text), "hello world");
    EXPECT_FALSE(text->m_wrap);
    EXPECT_EQ(text->m_alignment, 0x0102);
    EXPECT_EQ(text->m_fontIndex, 4);
    EXPECT_EQ(text->m_wrapMode, 1);
    EXPECT_EQ(text->m_origin, 9);

    // The other sequence: its instance track's objects, each once in the order met.
    int32_t count = 0;
    int32_t* objects = g_SequenceManager.GetSequenceFromID(2)->GetObjectIDs(count);
    EXPECT_EQ(std::vector<int32_t>(objects, objects + count), (std::vector<int32_t>{3, 5}));
    MemoryManager::Free(objects);
}

// Sequences read before the curves: the track curves they registered stay theirs and
// stay registered, past the slots of the curve chunk, which keep the chunk's ids.
// An event-table entry binds its event number to the function its name finds; an
// entry without a number, without a name or naming nothing binds nothing.
TEST_P(SequenceChunks, EventTableEntriesBindTheFunctionsTheyName)
{
    int known = -1;
    if (!Code_Function_Find("time_source_create", &known)) InitTimeFunctions();
    ASSERT_TRUE(Code_Function_Find("time_source_create", &known));
    const struct {
        int32_t event;
        const char* name;
        bool bound;
    } rows[] = {
        {3, "time_source_create", true}, {-1, "time_source_create", false}, {4, nullptr, false},
        {5, "", false},                  {6, "no_such_function", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event);
        CSequence* s = g_SequenceManager.GetNewSequence();
        CSequenceEvent e;
        e.m_event = row.event;
        e.m_functionName = row.name;
        s->AddEventToFunctionPair(e);
        const int* id = s->m_eventFunctions->Find(row.event);
        EXPECT_EQ(id != nullptr ? *id : -1, row.bound ? known : -1);
        EXPECT_EQ(s->m_eventFunctions->m_numUsed, row.bound ? 1 : 0);
    }
}

TEST_P(SequenceChunks, SequencesBeforeCurvesKeepTheirTrackCurves)
{
    uint8_t* base = m_image.data();
    ASSERT_TRUE(Sequence_Load(base + ReadU32(&m_image[4]), 0, base)) << GameData_LastError();
    std::vector<CAnimCurve*> trackCurves;
    for (int32_t i = 0; i < g_AnimCurveManager.m_maxCurves; ++i)
        if (g_AnimCurveManager.m_curves[i] != nullptr) trackCurves.push_back(g_AnimCurveManager.m_curves[i]);
    ASSERT_FALSE(trackCurves.empty());
    ASSERT_TRUE(AnimCurve_Load(base + ReadU32(&m_image[0]), 0, base)) << GameData_LastError();
    EXPECT_EQ(Name(AnimCurve_Name(2)), "crv_wave");
    EXPECT_TRUE(AnimCurve_Exists(0));
    EXPECT_FALSE(AnimCurve_Exists(1));
    for (CAnimCurve* c : trackCurves) {
        ASSERT_TRUE(g_AnimCurveManager.IsLiveCurve(c));
        EXPECT_GE(c->m_id, 3);
        EXPECT_EQ(g_AnimCurveManager.GetCurveFromID(c->m_id), c);
        EXPECT_EQ(Name(c->m_channels[0]->m_name), "track_curve");
    }
}

TEST_P(SequenceChunks, NewSequencesTakeTheLowestFreeSlot)
{
    ASSERT_TRUE(LoadBoth());
    CSequence* fresh = g_SequenceManager.GetNewSequence();
    EXPECT_EQ(fresh->m_id, 1);
    EXPECT_EQ(g_SequenceManager.m_maxSequences, 6);
    // A name two sequences share finds the lower id.
    fresh->m_name = Sequence_CopyText("seq_other");
    EXPECT_EQ(Sequence_Find("seq_other"), 1);
    // Freeing slot 0 lowers the live count to 3: slots 0 to 2 are listed.
    g_SequenceManager.FreeSequence(g_SequenceManager.GetSequenceFromID(0));
    std::vector<int32_t> ids;
    Sequence_List(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(Sequence_Exists(2));
    EXPECT_FALSE(g_SequenceManager.IsLiveSequence(nullptr));
    // Freeing a sequence no slot holds leaves the live count, so the list keeps slot 2.
    auto* loose = new CSequence();
    if (g_fGarbageCollection) AddGlobalObject(loose);
    g_SequenceManager.FreeSequence(loose);
    EXPECT_EQ(g_SequenceManager.m_numSequences, 3);
    ids.clear();
    Sequence_List(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
}

// The lists walk the slots below the live count: with three entries in slots 0 to 2,
// freeing slot 0 leaves a count of 2, so the entry in slot 2 is found but not listed.
TEST_P(SequenceChunks, ListsWalkTheSlotsBelowTheLiveCount)
{
    struct Registry {
        const char* what;
        std::function<int32_t()> make;  // a new entry's id
        std::function<void(int32_t)> free;
        std::function<bool(int32_t)> exists;
        std::function<void(std::vector<int32_t>&)> list;
    } registries[] = {
        {"sequences", [] { return g_SequenceManager.GetNewSequence()->m_id; },
         [](int32_t id) { g_SequenceManager.FreeSequence(g_SequenceManager.GetSequenceFromID(id)); }, Sequence_Exists,
         Sequence_List},
        {"curves", [] { return g_AnimCurveManager.GetNewCurve()->m_id; },
         [](int32_t id) { g_AnimCurveManager.FreeCurve(g_AnimCurveManager.GetCurveFromID(id)); }, AnimCurve_Exists,
         AnimCurve_List},
    };
    for (const Registry& r : registries) {
        SCOPED_TRACE(r.what);
        for (int32_t want = 0; want < 3; ++want) ASSERT_EQ(r.make(), want);
        r.free(0);
        std::vector<int32_t> ids;
        r.list(ids);
        EXPECT_EQ(ids, (std::vector<int32_t>{1}));
        EXPECT_TRUE(r.exists(2));
    }
}

TEST_P(SequenceChunks, DamagedChunksAreRefusedAndChangeNothing)
{
    ASSERT_TRUE(LoadBoth());
    const uint32_t seqnAt = ReadU32(&m_image[4]);
    const uint32_t acrvAt = ReadU32(&m_image[0]);
    const std::vector<uint8_t> good = m_image;
    struct Case {
        const char* what;
        uint32_t at;                              // word to overwrite
        uint32_t value;
        bool seqn;
    };
    const Case cases[] = {
        {"slot count past the end", seqnAt + 4, 0x10000000, true},
        {"negative slot count", seqnAt + 4, 0xFFFFFFFF, true},
        {"record past the end", seqnAt + 8, 0x7FFFFFF0, true},
        {"curve slot past the end", acrvAt + 8, uint32_t(good.size()), false},
        {"curve count past the end", acrvAt + 4, 0x40000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_image = good;
        g_pWADBaseAddress = m_image.data();
        std::memcpy(&m_image[c.at], &c.value, 4);
        GameData_ClearError();
        uint8_t* base = m_image.data();
        const bool loaded = c.seqn ? Sequence_Load(base + seqnAt, 0, base) : AnimCurve_Load(base + acrvAt, 0, base);
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(GameData_Refused());
        EXPECT_NE(std::string(GameData_LastError()).find(c.seqn ? "SEQN" : "ACRV"), std::string::npos);
        EXPECT_EQ(Sequence_Find("seq_intro"), 0);
        EXPECT_EQ(AnimCurve_Find("crv_wave"), 2);
    }
    m_image = good;
    g_pWADBaseAddress = m_image.data();
}

TEST_P(SequenceChunks, AKeyframeWhoseKeyIsNotANumberIsDamage)
{
    // The message keyframe at 59.9997 is the only one with that key; a NaN there fits
    // no key order, so the chunk is refused rather than loaded unsearchable.
    const float old = 59.9997f;
    const uint8_t* const found = std::search(m_image.data(), m_image.data() + m_image.size(),
                                             reinterpret_cast<const uint8_t*>(&old),
                                             reinterpret_cast<const uint8_t*>(&old) + 4);
    ASSERT_NE(found, m_image.data() + m_image.size());
    const float nan = std::nanf("");
    std::memcpy(&m_image[size_t(found - m_image.data())], &nan, 4);
    uint8_t* base = m_image.data();
    ASSERT_TRUE(AnimCurve_Load(base + ReadU32(&m_image[0]), 0, base));
    EXPECT_FALSE(Sequence_Load(base + ReadU32(&m_image[4]), 0, base));
    EXPECT_TRUE(GameData_Refused());
    EXPECT_EQ(Sequence_Find("seq_intro"), -1);
}

// Group tracks nested inside each other: 64 levels load, one more is refused rather
// than let a small chunk recurse as deep as its bytes allow.
TEST_P(SequenceChunks, SubTracksNestAtMost64Deep)
{
    auto textAt = [&](const char* text) {
        const std::string s(text, std::strlen(text) + 1);
        const auto found = std::search(m_image.begin(), m_image.end(), s.begin(), s.end());
        EXPECT_NE(found, m_image.end()) << text;
        return uint32_t(found - m_image.begin());
    };
    const uint32_t model = textAt("GMGroupTrack"), name = textAt("inst");
    for (const int depth : {65, 64}) {
        SCOPED_TRACE(depth);
        const uint32_t record = Append({name, 0, 0x3F800000u, 0, 0x41200000u, 0, 0, 0x3F800000u, 0, 0, 0, 1});
        for (int level = 1; level <= depth; ++level) Append({model, name, 0, 0, 0, 0, 0, level < depth ? 1u : 0u});
        Append({0, 0});                           // no functions, no moments
        const uint32_t chunk = Append({0, 1, record});
        g_pWADBaseAddress = m_image.data();
        g_nWADSize = uint32_t(m_image.size());
        GameData_ClearError();
        EXPECT_EQ(Sequence_Load(m_image.data() + chunk, 0, m_image.data()), depth <= 64);
        EXPECT_EQ(GameData_Refused(), depth > 64);
    }
}

TEST_P(SequenceChunks, EveryTruncationIsRefusedOrReadInFull)
{
    // Each cut of the image ends the file early somewhere inside a record.
    const std::vector<uint8_t> good = m_image;
    for (size_t cut = 16; cut < good.size(); cut += 12) {
        SCOPED_TRACE(cut);
        GameData_ClearError();
        g_nWADSize = uint32_t(cut);
        uint8_t* base = m_image.data();
        const uint32_t acrvAt = ReadU32(&m_image[0]), seqnAt = ReadU32(&m_image[4]);
        if (acrvAt < cut) AnimCurve_Load(base + acrvAt, 0, base);
        if (seqnAt < cut) {
            EXPECT_FALSE(Sequence_Load(base + seqnAt, 0, base));
        }
    }
    g_nWADSize = uint32_t(good.size());
}

TEST_P(SequenceChunks, LoadPlayAndQuitLeaveNothingBehind)
{
    // The suite runs under LeakSanitizer: with the collector off the finaliser must
    // free every sequence, track, store, keyframe, key, curve, instance and node.
    ASSERT_TRUE(LoadBoth());
    std::vector<CLayerSequenceElement*> elements;
    for (int id : {0, 2}) {
        auto* e = new CLayerSequenceElement();
        CSequenceInstance* i = g_SequenceManager.GetNewInstance();
        i->m_sequence = id;
        e->m_instanceIndex = i->m_id;
        elements.push_back(e);
    }
    for (int step = 0; step < 90; ++step)
        for (CLayerSequenceElement* e : elements) CSequenceManager::EvaluateLayerSequenceElement(e, false);
    CSequenceInstance* intro = g_SequenceManager.GetInstanceFromID(elements[0]->m_instanceIndex);
    ASSERT_NE(intro->m_activeTracks, nullptr);
    EXPECT_FALSE(intro->m_finished);                // it loops
    for (CLayerSequenceElement* e : elements) delete e;
    FINALIZE_Sequence_Main();
    // Deleted tracks leave the id map at once; collected ones when the collector frees them.
    if (!g_fGarbageCollection) {
        EXPECT_EQ(g_SequenceManager.m_trackIdMap.m_numUsed, 0);
    }
}

TEST_P(SequenceChunks, SpritesGetTheSequencesTheirRecordsCarry)
{
    const uint32_t seqnAt = ReadU32(&m_image[4]);
    const uint32_t otherAt = ReadU32(&m_image[seqnAt + 16]);   // slot 2 of the chunk
    const uint32_t introAt = ReadU32(&m_image[seqnAt + 8]);    // slot 0: origin (12, -7)
    // The intro sequence first: its link then names a track of its own copy.
    const uint32_t placed = SpriteRecord(introAt);
    const uint32_t good = SpriteRecord(otherAt);
    const uint32_t plain = SpriteRecord(0);
    const uint32_t bad = SpriteRecord(uint32_t(m_image.size()) + 22 * 4 + 4);
    // Right after it: a sequence whose track count runs off the end of the file.
    Append({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000000});
    EXPECT_TRUE(LoadSprites({placed, good, plain, bad}));
    EXPECT_TRUE(GameData_Refused()) << "a damaged sequence record refuses the file";
    EXPECT_NE(std::string(GameData_LastError()).find("chunk \"SPRT\": the sequence of sprite 3 is damaged"),
              std::string::npos)
        << GameData_LastError();
    CSequence* s = Sprite_Data(1)->i_sequence;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Name(s->m_name), "seq_other");
    EXPECT_EQ(List(s->m_tracks).size(), 2u);
    EXPECT_FALSE(s->m_loaded) << "not a sequence of the registry";
    EXPECT_EQ(Sprite_Data(2)->i_sequence, nullptr);
    EXPECT_EQ(Sprite_Data(3)->i_sequence, nullptr);
    // A sprite takes the origin of the sequence it carries; one without, or whose
    // sequence is refused, keeps the record's.
    const struct {
        int sprite, x, y;
    } origins[] = {{0, 12, -7}, {1, 0, 0}, {2, 3, 4}, {3, 3, 4}};
    for (const auto& o : origins) {
        EXPECT_EQ(Sprite_Data(o.sprite)->i_xorig, o.x) << o.sprite;
        EXPECT_EQ(Sprite_Data(o.sprite)->i_yorig, o.y) << o.sprite;
        EXPECT_EQ(Sprite_Data(o.sprite)->i_cullradius, 10) << "measured from the record's origin: " << o.sprite;
    }
    FINALIZE_Sequence_Main();
    EXPECT_EQ(Sprite_Data(1)->i_sequence, nullptr);
    FINALIZE_Sprite_Main();
}

// The file's link tags number tracks in file order: a sprite's sequence in "SPRT" takes
// its track ids before the tracks of a later "SEQN".
TEST_P(SequenceChunks, ASpriteSequenceNumbersItsTracksAheadOfALaterSequenceChunk)
{
    const uint32_t seqnAt = ReadU32(&m_image[4]);
    const uint32_t otherAt = ReadU32(&m_image[seqnAt + 16]);
    const int32_t spriteTracks = 2;               // seq_other: an instance and a group track
    // The link names the track the chunk makes second, counted past the sprite's.
    const uint32_t linkAt = ReadU32(&m_image[8]);
    const int32_t id = g_CurrTrackID + spriteTracks + int32_t(ReadU32(&m_image[12]));
    std::memcpy(&m_image[linkAt], &id, 4);

    const uint32_t sprite = SpriteRecord(otherAt);
    ASSERT_TRUE(LoadSprites({sprite})) << GameData_LastError();
    ASSERT_TRUE(LoadBoth()) << GameData_LastError();
    CSequence* intro = g_SequenceManager.GetSequenceFromID(0);
    ASSERT_NE(intro, nullptr);
    const std::vector<CSequenceBaseTrack*> top = List(intro->m_tracks);
    ASSERT_EQ(top.size(), 3u);
    const std::vector<CSequenceBaseTrack*> subs = List(top[2]->m_subTracks);
    ASSERT_EQ(subs.size(), 3u);
    auto* x = static_cast<CSequenceRealTrack*>(subs[2]);
    auto* again = static_cast<CSequenceRealTrack*>(top[0]);
    EXPECT_EQ(x->m_trackId, id);
    EXPECT_EQ(again->getLinkedTrack(), x);
    EXPECT_EQ(again->getKeyframes(), x->m_keyframeStore);
    for (CSequenceBaseTrack* t : List(Sprite_Data(0)->i_sequence->m_tracks)) EXPECT_LT(t->m_trackId, x->m_trackId);
    FINALIZE_Sequence_Main();
    FINALIZE_Sprite_Main();
}

// A sprite's sequence read before "ACRV" keeps the curves its tracks registered.
TEST_P(SequenceChunks, ASpriteSequenceReadBeforeTheCurveChunkKeepsItsCurves)
{
    const uint32_t seqnAt = ReadU32(&m_image[4]);
    const uint32_t introAt = ReadU32(&m_image[seqnAt + 8]);   // its sub-track x registers a curve
    const uint32_t sprite = SpriteRecord(introAt);
    ASSERT_TRUE(LoadSprites({sprite})) << GameData_LastError();
    uint8_t* base = m_image.data();
    ASSERT_TRUE(AnimCurve_Load(base + ReadU32(&m_image[0]), 0, base)) << GameData_LastError();

    CSequence* s = Sprite_Data(0)->i_sequence;
    ASSERT_NE(s, nullptr);
    const std::vector<CSequenceBaseTrack*> subs = List(List(s->m_tracks)[2]->m_subTracks);
    ASSERT_EQ(subs.size(), 3u);
    auto* x = static_cast<CSequenceRealTrack*>(subs[2]);
    ASSERT_EQ(x->m_numCurves, 1);
    CAnimCurve* curve = x->m_curves[0];
    EXPECT_TRUE(g_AnimCurveManager.IsLiveCurve(curve));
    EXPECT_EQ(g_AnimCurveManager.GetCurveFromID(curve->m_id), curve);
    EXPECT_EQ(Name(curve->m_channels[0]->m_name), "track_curve");
    // The chunk's own curves keep their slots.
    EXPECT_EQ(AnimCurve_Find("crv_wave"), 2);
    EXPECT_EQ(Name(AnimCurve_Name(0)), "crv_ease");
    FINALIZE_Sequence_Main();
    FINALIZE_Sprite_Main();
}

INSTANTIATE_TEST_SUITE_P(Collector, SequenceChunks, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

}  // namespace
