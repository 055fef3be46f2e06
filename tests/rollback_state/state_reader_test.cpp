// The state layout read by someone else: tests/data/rollback_state/read_state.py, a
// reader written from the layout alone, decompressed (Python's zlib) and read every
// field of a scene state this writer made; its listing is committed beside it. The
// scene is made again here: our state must still be the one Python read, and the
// listing must hold what the scene put in.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "state_fixture.h"
#include "support/suite_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path)
{
    // A missing file does not fail here: it comes back as an empty vector, so callers must check
    // for emptiness before they compare anything.
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Order and duplicates are lost on purpose, since the checks ask only whether a whole line is
// present. An unreadable file yields an empty set.
std::set<std::string> Lines(const std::string& path)
{
    std::ifstream f(path);
    std::set<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.insert(line);
    return lines;
}

void Set(QFObjectBase* obj, const char* name, RValue v)
{
    obj->Add(name, v, 0);
    FREE_RValue(&v);
}

// A null object is a valid argument too; the scene stores one as "empty" and expects it to be
// listed as "object null".
RValue Obj(QFObjectBase* o)
{
    RValue v;
    SetUndefined(&v);
    SetObjectResult(v, o);
    return v;
}

// The value of each listed field, by its path (the listing's first word).
std::map<std::string, std::string> Fields(const std::set<std::string>& lines)
{
    std::map<std::string, std::string> out;
    for (const std::string& line : lines) {
        const size_t space = line.find(' ');
        // Only the first space splits, so "instance[0].varMap.speed real 2.5" gives the path
        // "instance[0].varMap.speed" and the value "real 2.5". Lines without a space are left out.
        if (space != std::string::npos) out[line.substr(0, space)] = line.substr(space + 1);
    }
    return out;
}

}  // namespace

TEST_F(RollbackStateTest, SceneStateIsReadFieldByFieldByAnIndependentReader)
{
    CLayer* layer = CLayerManager::GetLayerFromName(Run_Room, "main");
    // The two managed instances are made in the order the state lists them: a is instance[0] and b
    // is instance[1]. The plain one is not counted in "instances 2". The coordinates are exact in
    // binary, so they survive the trip through text.
    CInstance* a = Run_Room->AddInstance(12.5f, -3.25f, layer, fuzz::g_rbManaged);
    CInstance* b = Run_Room->AddInstance(40.0f, 8.0f, layer, fuzz::g_rbManaged);
    CInstance* plain = Run_Room->AddInstance(1.0f, 1.0f, layer, fuzz::g_rbPlain);
    a->i_imageangle = 90.0f;
    a->i_imageblend = 0x00FF8040;
    b->i_timer[2] = 7;
    // This gives b a path while a stays without one, so both values of the path marker appear in
    // the listing.
    b->SetPathPosition(0.5f);
    b->m_nMouseOver = 1;

    RValue v;
    SetReal(&v, 2.5);
    Set(a, "speed", v);
    QFCreateString(&v, "kart");
    Set(a, "label", v);
    // From here the payload is written first and the kind after it, directly into v; nothing is
    // freed because Set has already released the string.
    v.v32 = 3;
    v.kind = VALUE_INT32;
    Set(a, "lap", v);
    // 1 << 40 is 1099511627776, too large for 32 bits, so a reader that took only half of the
    // field would be caught.
    v.v64 = int64_t(1) << 40;
    v.kind = VALUE_INT64;
    Set(a, "big", v);
    v.val = 1.0;
    v.kind = VALUE_BOOL;
    Set(a, "flag", v);
    v.kind = VALUE_NULL;
    Set(a, "none", v);
    // A reference to a saved instance is listed by its position, here "instance 1" for b, not by
    // its id. The next one points at the plain instance, which is not in the state, and so reads
    // back as undefined.
    Set(a, "rival", MakeRef(REF_INSTANCE, b->i_id));
    Set(a, "gone", MakeRef(REF_INSTANCE, plain->i_id));
    Set(a, "sprite", MakeRef(REF_SPRITE, 12));
    RValue list;
    SetUndefined(&list);
    MakeArrayValue(&list, a);
    RValue one;
    SetReal(&one, 1.0);
    SET_RValue_Array(&list, &one, a, 0);
    QFCreateString(&one, "x");
    SET_RValue_Array(&list, &one, a, 1);
    FREE_RValue(&one);
    // One array goes under two names, so the state has to write its contents once and a
    // back-reference for the other name.
    a->Add("list", list, 0);
    a->Add("alias", list, 0);
    FREE_RValue(&list);
    QFObjectBase* node = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    // The struct holds itself, a cycle that a writer without back-references would follow for
    // ever.
    RValue self = Obj(node);
    node->Add("self", self, 0);
    node->Add("n", 4.0, 0);
    Set(a, "node", Obj(node));
    // The method value is built from the struct and the function index, so the struct is reachable
    // both as "node" and through "call".
    RValue args[2] = {Obj(node), {}};
    SetReal(&args[1], double(fuzz::g_rbFunction));
    RValue method;
    SetUndefined(&method);
    F_Method(method, nullptr, nullptr, 2, args);
    Set(a, "call", method);
    auto* curve = new CAnimCurve();
    curve->m_name = QFStrDup("ease");
    curve->SetChannelCount(1);
    auto* channel = new CAnimCurveChannel();
    channel->m_name = QFStrDup("x");
    channel->m_type = 2;
    channel->SetPointCount(2);
    // Point 1 gets x = 1.0, value = 0.25 * 2 = 0.5 and outX = -0.5, which is the line "1.0 0.5 0.0
    // 0.0 -0.5 0.0" expected below; the fields not set here must be zero.
    for (int p = 0; p < 2; ++p) {
        auto* point = new CCurvePoint();
        point->m_x = float(p);
        point->m_value = 0.25f * float(p + 1);
        point->m_outX = -0.5f;
        channel->SetPoint(p, point);
    }
    curve->SetChannel(0, channel);
    Set(a, "curve", Obj(curve));
    // An instance held by its own variable is listed with id -1, whereas b, held as "peer", is
    // listed with its real id.
    Set(a, "me", Obj(a));
    Set(a, "peer", Obj(b));
    Set(a, "empty", Obj(nullptr));
    // Frame, seed and input are global to the game, not part of an instance, and must be set
    // before the save. The input bytes count up from 0x10, giving "10111213".
    Rollback::current_frame = 42;
    InitRandom(77);
    for (int i = 0; i < Rollback::GetInputState().GetSize(); ++i) Rollback::GetInputState().GetBuffer()[i] = uint8_t(0x10 + i);

    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    unsigned char* packed = nullptr;
    unsigned packedSize = 0;
    ASSERT_TRUE(Rollback::twSessionListener.compress_game_state(saved.state.data(), unsigned(saved.state.size()), packed,
                                                                packedSize));
    // The bytes are copied out first, because the buffer belongs to the listener and goes back to
    // it on the next line.
    const Bytes compressed(packed, packed + packedSize);
    Rollback::twSessionListener.free_buffer(packed);
    // Setting this variable to a path writes the compressed scene there, ahead of the comparisons,
    // so it is available even when they fail. After a layout change both committed files have to
    // be renewed together, the listing from the new state.
    if (const char* out = std::getenv("ROLLBACK_STATE_SCENE_OUT")) {
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(compressed.data()), long(compressed.size()));
    }

    // The committed state is the one this writer makes now.
    Bytes committed = ReadFile(std::string(TW_TEST_DATA) + "/rollback_state/scene_state.z");
    ASSERT_FALSE(committed.empty());
    unsigned char* unpacked = nullptr;
    unsigned unpackedSize = 0;
    ASSERT_TRUE(Rollback::twSessionListener.decompress_game_state(committed.data(), unsigned(committed.size()), unpacked,
                                                                  unpackedSize));
    // The unpacked bytes are compared, not the compressed ones, so a different but equivalent
    // compression does not fail the test.
    EXPECT_EQ(Bytes(unpacked, unpacked + unpackedSize), saved.state);
    Rollback::twSessionListener.free_buffer(unpacked);

    const std::set<std::string> lines = Lines(std::string(TW_TEST_DATA) + "/rollback_state/scene_fields.txt");
    ASSERT_FALSE(lines.empty());
    std::map<std::string, std::string> fields = Fields(lines);
    const std::string m = std::to_string(fuzz::g_rbManaged);
    std::vector<std::string> expected = {
        "frame 42", "room 0", "instances 2", "random.seed 77",
        "input 10111213",
        "instance[0].i_objectindex " + m,
        "instance[0].i_imageblend " + std::to_string(0x00FF8040),
        "instance[0].path 0", "instance[1].path 1", "instance[1].pPath->i_pathposition 0.5",
        "instance[1].m_nMouseOver 1", "instance[1].varMap.count 0",
        "instance[0].varMap.speed real 2.5", "instance[0].varMap.label string 'kart'",
        "instance[0].varMap.lap int32 3", "instance[0].varMap.big int64 1099511627776",
        "instance[0].varMap.flag bool 1.0", "instance[0].varMap.none null",
        "instance[0].varMap.rival instance 1", "instance[0].varMap.gone undefined",
        "instance[0].varMap.sprite reference " + std::to_string(REF_SPRITE) + " 12",
        "instance[0].varMap.list array", "instance[0].varMap.list.length 2", "instance[0].varMap.list[0] real 1.0",
        "instance[0].varMap.list[1] string 'x'", "instance[0].varMap.node object kind 0",
        "instance[0].varMap.node.varMap.n real 4.0", "instance[0].varMap.node.varMap.self object kind 0",
        "instance[0].varMap.call object kind 3",
        "instance[0].varMap.call.function " + std::to_string(fuzz::g_rbFunction),
        "instance[0].varMap.curve object kind 11", "instance[0].varMap.curve.name 'ease'",
        "instance[0].varMap.curve.channels 1", "instance[0].varMap.curve.asset 0",
        "instance[0].varMap.curve.channels[0].name 'x'", "instance[0].varMap.curve.channels[0].type 2",
        "instance[0].varMap.curve.channels[0].points 2",
        "instance[0].varMap.curve.channels[0].points[1] 1.0 0.5 0.0 0.0 -0.5 0.0",
        "instance[0].varMap.me object instance -1 of " + m,
        "instance[0].varMap.peer object instance " + std::to_string(b->i_id) + " of " + m,
        "instance[0].varMap.empty object null",
    };
    // Every fixed field of both instances, as this runtime holds it.
    int k = 0;
    // The order must match the saved order, because k turns into the index in the path.
    for (CInstance* inst : {a, b}) {
        const std::string p = "instance[" + std::to_string(k++) + "].";
        const std::pair<const char*, double> floats[] = {
            {"i_imageindex", inst->i_imageindex}, {"i_imageangle", inst->i_imageangle}, {"i_depth", inst->i_depth},
            {"i_x", inst->i_x}, {"i_y", inst->i_y}, {"i_xstart", inst->i_xstart}, {"i_gravitydir", inst->i_gravitydir},
            {"i_bbox.right", inst->i_bbox.right}, {"i_lastImageNumber", inst->i_lastImageNumber}};
        for (const auto& [name, value] : floats) {
            // The count is asserted first because operator[] would insert an empty string for a
            // missing path, and strtod reads that as 0, which would pass for any field that is
            // zero.
            ASSERT_EQ(fields.count(p + name), 1u) << p + name;
            EXPECT_EQ(std::strtod(fields[p + name].c_str(), nullptr), value) << p + name;
        }
        for (int t = 0; t < 12; ++t) expected.push_back(p + "timer[" + std::to_string(t) + "] " + std::to_string(inst->i_timer[t]));
    }
    for (const std::string& line : expected) EXPECT_TRUE(lines.count(line) != 0) << "read_state.py did not list: " << line;
    // Either name may be the one written second; it must refer back to number 0.
    EXPECT_TRUE(lines.count("instance[0].varMap.alias.ref seen 0") != 0 || lines.count("instance[0].varMap.list.ref seen 0") != 0);
}

namespace {

// A malformed value fails the load with its text: a reference to an id read before
// where none was (or one of another kind), a reference header of no kind, a value kind
// of none.
TEST(RollbackStateReader, AMalformedValueFailsWithItsText)
{
    // The kind word, the fields before the reference header, the header, the id.
    auto bytes = [](int32_t kind, std::vector<int32_t> before, uint8_t header, int32_t id) {
        Bytes out;
        auto put = [&](int32_t v) {
            // Words are laid out low byte first: 42 becomes 2A 00 00 00.
            for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        };
        put(kind);
        for (int32_t v : before) put(v);
        out.push_back(header);
        put(id);
        return out;
    };
    struct Case {
        const char* what;
        Bytes data;
        const char* why;
    };
    // The last case holds only a kind word, 0x33, since the load must fail before anything after
    // it is read.
    const Case cases[] = {
        {"an array seen before", bytes(2, {}, Rollback::kRefSeen, 42), "RefID 42 has no object (malformed input?)."},
        {"a struct seen before", bytes(6, {0, 6}, Rollback::kRefSeen, 42), "RefID 42 has no object (malformed input?)."},
        {"an array header of no kind", bytes(2, {}, 9, 42), "Invalid ReferenceKind 9 (malformed input?)."},
        {"a struct header of no kind", bytes(6, {0, 6}, 9, 42), "Invalid ReferenceKind 9 (malformed input?)."},
        {"a value of no kind", Bytes{0x33, 0, 0, 0}, "Invalid RValue in deserialisation."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new context for each case knows no earlier ids, which is what makes RefID 42 unknown.
        Rollback::InstanceDeserializingContext context({}, true);
        Rollback::StateReader in(c.data.data(), c.data.size());
        RValue out;
        SetUndefined(&out);
        EXPECT_FALSE(context.DeserializeRValue(in, nullptr, nullptr, &out));
        // The text is kept by the reader, not the context, so it is asked for after the failed
        // call.
        EXPECT_EQ(in.Why(), c.why);
    }
}

}  // namespace
