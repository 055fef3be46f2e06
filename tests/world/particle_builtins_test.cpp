// The particle built-ins called through the built-in table: their registration, the
// argument refusals and their messages, the values they give back, and resources
// described by structs (particle_add, particle_get_info) in both directions.
#include <string>

#include "core/object_base.h"
#include "particle_fixture.h"

namespace {

using ParticleBuiltins = ParticleTest;

// A plain struct value with the given members.
QFRValue StructOf(const std::vector<std::pair<const char*, QFRValue>>& members)
{
    // The kind is set to undefined first, so the value holds something well defined before it is
    // turned into an object and the constructor fills it in.
    QFRValue value;
    SetUndefined(&value);
    QFSetInstance(&value);
    JS_GenericObjectConstructor(value, nullptr, nullptr, 0, nullptr);
    // The members go in one by one in the order listed. Nested structs and arrays work because
    // each member is itself a finished value, built before this call.
    for (const auto& [key, member] : members) value.pObj->Add(key, const_cast<QFRValue&>(member), 0);
    return value;
}

// A 32-bit integer value, which R does not give: particle_add tells int32 apart from a number and
// refuses it for xorigin, so the kind has to be set by hand.
QFRValue Int32(int32_t i)
{
    QFRValue v;
    // The wide field is cleared before the narrow one is written, so no stale bits remain beside
    // the 32-bit number.
    v.v64 = 0;
    v.v32 = i;
    v.flags = 0;
    v.kind = VALUE_INT32;
    return v;
}

// A bool keeps its state as 1.0 or 0.0 in val, and only the kind differs from a number. The
// constructor sets up a number, so the kind must be changed after it. Code that reads val, such as
// a trace message, works for both.
QFRValue Bool(bool b)
{
    QFRValue v(b ? 1.0 : 0.0);
    v.kind = VALUE_BOOL;
    return v;
}

// Gives null for a value that is no struct instead of reading pObj from it. Where a test goes on
// to use a nested list or type, it checks the pointer first.
const RValue* Member(const RValue& s, const char* key) { return s.Kind() == VALUE_OBJECT ? s.pObj->FindValue(key) : nullptr; }

// Takes a dozen names spread over the table and asks that each has a higher id than the one before
// it. The ids follow the order of registration, so a moved group of rows shows up here.
TEST_F(ParticleBuiltins, EveryRowIsRegisteredInItsOrder)
{
    const char* order[] = {"part_type_create", "part_type_blend",     "particle_add",       "particle_get_info",
                           "part_system_create", "part_system_get_info", "part_particles_create",
                           "part_particles_count", "part_emitter_create", "part_emitter_relative",
                           "effect_create_below", "effect_clear"};
    // Starting at -1 lets the first name have id 0 and still count as rising.
    int last = -1;
    for (const char* name : order) {
        const int id = BuiltinId(name);
        EXPECT_GT(id, last) << name;
        last = id;
    }
    // The distance between the two ends also covers the rows not named above: 79 steps means 80
    // ids from first to last, so a row added or dropped in between changes it even when the
    // sampled names still rise.
    EXPECT_EQ(BuiltinId("effect_clear") - BuiltinId("part_type_create"), 79);
}

// Runs a table of calls that should be refused and looks for each message in the report, then
// shows that a wrong time unit is reported without stopping the call.
TEST_F(ParticleBuiltins, ArgumentRefusalsAndTheirMessages)
{
    // Three types fix the bound quoted by the first case: with indices 0 to 2 in use, the message
    // for 12345 must end in "max is 3". In the same way the single emitter made below gives "max
    // is 1".
    for (int i = 0; i < 3; ++i) Call("part_type_create", {});
    const QFRValue ps = Call("part_system_create", {});
    const QFRValue em = Call("part_emitter_create", {ps});
    // One call and a piece of text its report must contain. The text is searched for, not compared
    // whole, so the report may carry more around it.
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        std::string message;                      // empty: none
    };
    // The part_ functions count arguments from 1 in their messages, while particle_add counts from
    // 0. A reference of the wrong kind is refused for its type even if its index would fit, as
    // when ps is given for a particle type. The exists query takes a struct without any report.
    const std::vector<Case> cases = {
        {"part_type_destroy", {R(12345)},
         "part_type_destroy argument 1 invalid reference to (particle_type) - requested 12345 max is 3"},
        {"part_type_shape", {ps, R(2)}, "part_type_shape argument 1 incorrect type (particle_system_instance) expecting a particle_type"},
        {"part_type_exists", {StructOf({})}, ""},
        {"part_system_update", {R(42)}, "part_system_update argument 1 invalid reference to (particle_system_instance) - requested 42"},
        {"part_emitter_clear", {ps, R(5)},
         "part_emitter_clear argument 2 invalid reference to (particle_emitter) - requested 5 max is 1"},
        {"part_emitter_delay", {ps, em, R(1), R(5), R(3)}, "part_emitter_delay invalid argument 5 expecting a time source unit"},
        {"part_system_create_layer", {S("Nowhere")}, "part_system_create_layer invalid argument 1 layer name (Nowhere) does not exist"},
        {"part_system_layer", {ps, R(999)}, "part_system_layer invalid argument 2 layer ID (999) does not exist"},
        {"particle_add", {}, "particle_add: Illegal argument count expected 1 got 0"},
        {"particle_add", {R(1)}, "particle_add argument 0 invalid type (number) needs to be a struct"},
    };
    // A case without a message needs its own branch: searching for an empty text succeeds in any
    // report, so the else branch would accept an unwanted error.
    for (const Case& c : cases) {
        const std::string report = errors.During([&] { Call(c.name, c.args); });
        if (c.message.empty()) EXPECT_EQ(report, "") << c.name;
        else EXPECT_NE(report.find(c.message), std::string::npos) << c.name << ": " << report;
    }
    // The unit error does not stop the call: the range is stored, also where the report
    // is raised to the script.
    const QFRValue em2 = Call("part_emitter_create", {ps});
    // em2 is a fresh emitter, so the 7 and the 4 read back below can only come from this call and
    // not from the delay case in the table.
    EXPECT_NE(errors.During([&] { Call("part_emitter_interval", {ps, em2, R(7), R(9), R(4)}); }), "");
    EXPECT_DOUBLE_EQ(Emitter(Id(ps), Id(em2)).intervalMin, 7.0);
    // The refused unit is stored as it was given, not replaced by a valid one.
    EXPECT_EQ(Emitter(Id(ps), Id(em2)).intervalUnit, 4);
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { Call("part_emitter_delay", {ps, em, R(1), R(5), R(3)}); }));
    EXPECT_DOUBLE_EQ(Emitter(Id(ps), Id(em)).delayMin, 1.0);
    EXPECT_EQ(Emitter(Id(ps), Id(em)).delayUnit, 3);
}

TEST_F(ParticleBuiltins, ValuesComeBackAsTheirReferencesAndNumbers)
{
    const QFRValue t = Call("part_type_create", {});
    EXPECT_EQ(t.Kind(), VALUE_REF);
    EXPECT_EQ(RefType(t), REF_PARTICLE_TYPE);
    // The first type made in a test gets index 0, so the type table must be empty when the test
    // starts.
    EXPECT_EQ(Id(t), 0);
    EXPECT_EQ(Call("part_type_exists", {t}).val, 1.0);
    const QFRValue ps = Call("part_system_create", {});
    EXPECT_EQ(RefType(ps), REF_PARTICLE_SYSTEM);
    EXPECT_EQ(Call("part_system_exists", {ps}).val, 1.0);
    // A plain number is accepted in place of a reference, and one that names no system gives 0.
    EXPECT_EQ(Call("part_system_exists", {R(-1)}).val, 0.0);
    const QFRValue em = Call("part_emitter_create", {ps});
    EXPECT_EQ(RefType(em), REF_PARTICLE_EMITTER);
    // Equal bounds make the lifetime exactly 1000, far more than the single update below, so no
    // particle dies before it is counted.
    Call("part_type_life", {t, R(1000), R(1000)});
    // The stream emits during an update, not at this call. A rate of 2.9 gives 2 particles for one
    // update: the fraction is dropped, not rounded up to 3.
    Call("part_emitter_stream", {ps, em, t, R(2.9)});
    Call("part_system_update", {ps});
    EXPECT_EQ(Call("part_particles_count", {ps}).val, 2.0);
    // Created particles count at once, without an update: 2 from the stream and 5 here make 7.
    Call("part_particles_create", {ps, R(10), R(10), t, R(5)});
    EXPECT_EQ(Call("part_particles_count", {ps}).val, 7.0);
    Call("part_particles_clear", {ps});
    EXPECT_EQ(Call("part_particles_count", {ps}).val, 0.0);

    // No layer: a dynamic layer at depth 0 of the room.
    const double layer = Call("part_system_get_layer", {ps}).val;
    // The built-in gives the layer as a plain number, so it is looked up in the room to see what
    // kind of layer it is.
    CLayer* l = CLayerManager::GetLayerFromID(m_room, int32_t(layer));
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->m_dynamic);
    EXPECT_EQ(l->m_depth, 0);

    const QFRValue onLayer = Call("part_system_create_layer", {S("Effects")});
    EXPECT_EQ(Call("part_system_get_layer", {onLayer}).val, double(m_layer->m_id));
    EXPECT_TRUE(System(Id(onLayer)).roomLocal);

    // An unknown resource is reported and an empty system made (errors suppressed).
    QFRValue made;
    // made is assigned only if the call returns, so the two checks after this also show that the
    // report did not cut the call short.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { made = Call("part_system_create", {R(-1)}); }));
    EXPECT_TRUE(ParticleSystem_Exists(Id(made)));
    EXPECT_EQ(ParticleSystem_EmitterCount(Id(made)), 0);

    // The emitter goes before its system, so the query that follows still has a living system to
    // search and its 0 is about the emitter alone.
    Call("part_emitter_destroy", {ps, em});
    EXPECT_EQ(Call("part_emitter_exists", {ps, em}).val, 0.0);
    Call("part_system_destroy", {ps});
    EXPECT_EQ(Call("part_system_exists", {ps}).val, 0.0);
}

// part_system_clear empties a system and puts it at depth 0: one whose layer lies at
// depth 0 keeps its element there, one on any other layer moves to a layer of depth 0.
TEST_F(ParticleBuiltins, ClearKeepsALayerOfDepthZeroAndMovesOffAnyOther)
{
    // A named layer that lies at depth 0 from the start, to set against the dynamic layer a system
    // gets when none is named and against "Effects", which is at another depth.
    CLayer* floor = CLayerManager::AddLayer(m_room, 0, "Floor");
    ASSERT_NE(floor, nullptr);
    const struct {
        const char* what;
        const char* layer;                        // by name; nullptr: none
        bool kept;
    } cases[] = {
        {"the dynamic layer of no layer", nullptr, true},
        {"a room layer at depth 0", "Floor", true},
        {"a room layer at depth 100", "Effects", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QFRValue ps = c.layer == nullptr ? Call("part_system_create", {}) : Call("part_system_create_layer", {S(c.layer)});
        // Without an emitter the count of 0 after the clear would hold even if nothing had been
        // emptied.
        Call("part_emitter_create", {ps});
        // The element and the layer are both noted before the clear, because a move to another
        // layer also gives the system a new element id.
        const int32_t element = System(Id(ps)).element;
        const double before = Call("part_system_get_layer", {ps}).val;
        Call("part_system_clear", {ps});
        EXPECT_EQ(ParticleSystem_EmitterCount(Id(ps)), 0);
        const double after = Call("part_system_get_layer", {ps}).val;
        // Layer and element must agree: both stay the same in the first two cases and both change
        // in the third.
        EXPECT_EQ(after == before, c.kept);
        EXPECT_EQ(System(Id(ps)).element == element, c.kept);
        CLayer* now = CLayerManager::GetLayerFromID(m_room, int32_t(after));
        ASSERT_NE(now, nullptr);
        // Depth 0 is required in every case, whether the system stayed or moved.
        EXPECT_EQ(now->m_depth, 0);
        Call("part_system_destroy", {ps});
    }
}

// Describes a resource by structs, reads it back, starts a system from it and deletes it. The
// three emitters are named e1 to e3 in the order given, so their names show the order in which
// they come back.
TEST_F(ParticleBuiltins, ParticleAddAndGetInfoRoundTripWithEmittersReversed)
{
    std::vector<QFRValue> emitters;
    for (int i = 1; i <= 3; ++i)
        emitters.push_back(StructOf({{"name", S("e" + std::to_string(i))},
                                     {"mode", R(0)},
                                     {"number", R(i)},
                                     {"xmin", R(10 * i)},
                                     {"xmax", R(10 * i + 5)},
                                     {"enabled", Bool(true)},
                                     {"parttype", StructOf({{"shape", R(4)}, {"color1", R(255)}, {"life_max", R(50)}})}}));
    // oldtonew is given as a bool and read back below through val, where false is 0.0.
    const QFRValue add = StructOf({{"xorigin", R(7)}, {"oldtonew", Bool(false)}, {"emitters", ArrayOf(emitters)}});
    const QFRValue asset = Call("particle_add", {add});
    ASSERT_EQ(RefType(asset), REF_PARTICLE_RESOURCE);
    EXPECT_TRUE(Call("particle_exists", {asset}).val != 0.0);

    const QFRValue info = Call("particle_get_info", {asset});
    EXPECT_EQ(Member(info, "xorigin")->val, 7.0);
    EXPECT_EQ(Member(info, "oldtonew")->val, 0.0);
    const RValue* list = Member(info, "emitters");
    ASSERT_NE(list, nullptr);
    // The length is asserted before the entries are indexed, so a short list ends the test instead
    // of being read past its end.
    ASSERT_EQ(list->pArray->length, 3);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) names.push_back(TextOf(*Member(list->pArray->m_Array[i], "name")));
    EXPECT_EQ(names, (std::vector<std::string>{"e3", "e2", "e1"}));
    // Entry 0 is e3 after the reversal, but all three emitters were given the same type members,
    // so the checks on the type do not depend on the order.
    const RValue* type = Member(list->pArray->m_Array[0], "parttype");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(Member(*type, "shape")->val, 4.0);
    // The description names no color_mode: giving color1 alone leads to 2.
    EXPECT_EQ(Member(*type, "color_mode")->val, 2.0);
    EXPECT_EQ(Member(*type, "color1")->val, 255.0);
    EXPECT_EQ(Member(*type, "color2")->val, double(0xFFFFFF));   // only color1 given
    EXPECT_EQ(Member(*type, "life_max")->val, 50.0);

    // The running system lists its emitters in the same order.
    const QFRValue ps = Call("part_system_create", {asset});
    const QFRValue running = Call("part_system_get_info", {ps});
    const RValue* runList = Member(running, "emitters");
    ASSERT_EQ(runList->pArray->length, 3);
    EXPECT_EQ(TextOf(*Member(runList->pArray->m_Array[0], "name")), "e3");
    // The running system's own indices are reversed as well, not just the list in the info struct:
    // e1 was described first and sits at index 2.
    EXPECT_EQ(Emitter(Id(ps), 2).name, "e1");

    // Deleting the resource frees its own types: the running particles stop drawing.
    const int32_t inlineType = Emitter(Id(ps), 0).type;
    Call("particle_delete", {asset});
    EXPECT_FALSE(ParticleType_Exists(inlineType));
    EXPECT_TRUE(Call("particle_exists", {asset}).val == 0.0);
    // The system outlives the resource it was made from; only the types that belonged to the
    // resource are gone.
    EXPECT_TRUE(ParticleSystem_Exists(Id(ps)));
}

// A running system's emitter that emits nothing (number 0) reports no particle type; the
// resource it came from still reports the one it names.
TEST_F(ParticleBuiltins, ARunningEmitterOfNumberZeroReportsNoType)
{
    std::vector<QFRValue> emitters;
    // The emitter of number 2 is the control: it must report its type both times, so a missing
    // type can only be due to the number 0.
    for (int number : {0, 2})
        emitters.push_back(StructOf({{"name", S("e" + std::to_string(number))},
                                     {"number", R(number)},
                                     {"parttype", StructOf({{"shape", R(4)}})}}));
    const QFRValue asset = Call("particle_add", {StructOf({{"emitters", ArrayOf(emitters)}})});
    ASSERT_EQ(RefType(asset), REF_PARTICLE_RESOURCE);
    const QFRValue ps = Call("part_system_create", {asset});
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "the running system" : "the resource");
        const QFRValue info = running ? Call("part_system_get_info", {ps}) : Call("particle_get_info", {asset});
        const RValue* list = Member(info, "emitters");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->pArray->length, 2);
        for (int i = 0; i < 2; ++i) {
            const RValue& e = list->pArray->m_Array[i];
            // The emitter is recognised by its name, because the lists do not keep the order of
            // the description.
            const bool zero = TextOf(*Member(e, "name")) == "e0";
            const RValue* type = Member(e, "parttype");
            ASSERT_NE(type, nullptr);
            // The parttype member is present in all four combinations. Only e0 in the running
            // system has it undefined; e2 there, and both emitters in the resource, hold a struct.
            // Checking both kinds leaves no room for a third.
            EXPECT_EQ(type->Kind() == VALUE_OBJECT, !zero || !running) << TextOf(*Member(e, "name"));
            EXPECT_EQ(type->Kind() == VALUE_UNDEFINED, zero && running) << TextOf(*Member(e, "name"));
        }
    }
    Call("part_system_destroy", {ps});
    Call("particle_delete", {asset});
}

// The draw order and the space are switched by any number but 0, not by the bool
// conversion's "above 0.5".
TEST_F(ParticleBuiltins, ParticleAddSwitchesOrderAndSpaceByAnyNumberButZero)
{
    // 0.3 and -1 are the telling cases: a test for "above 0.5" would turn both off, while here
    // both switch on. The remaining values come out the same under either rule.
    const struct {
        QFRValue given;
        bool on;
    } cases[] = {{R(0), false}, {R(0.3), true}, {R(-1), true}, {R(2), true}, {Bool(false), false}, {Bool(true), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.val);
        // Both members get the same value in one description, so each case checks the two switches
        // together.
        const QFRValue asset = Call("particle_add", {StructOf({{"oldtonew", c.given}, {"global_space", c.given}})});
        ASSERT_EQ(RefType(asset), REF_PARTICLE_RESOURCE);
        const QFRValue info = Call("particle_get_info", {asset});
        // Compared with 0 and not with the given value, since only on or off matters here.
        EXPECT_EQ(Member(info, "oldtonew")->val != 0.0, c.on);
        EXPECT_EQ(Member(info, "global_space")->val != 0.0, c.on);
        Call("particle_delete", {asset});
    }
}

// Gives particle_add descriptions it must refuse, and checks after each one both the message and
// what is left in the asset and type tables.
TEST_F(ParticleBuiltins, ParticleAddRefusesTheFirstBadMemberAndKeepsNothing)
{
    struct Case {
        QFRValue description;
        std::string message;
    };
    // Wraps the members of a single emitter into a whole description, which is why the messages
    // below name emitters[0].
    auto one = [](std::vector<std::pair<const char*, QFRValue>> emitter) {
        return StructOf({{"emitters", ArrayOf({StructOf(std::move(emitter))})}});
    };
    // Types are matched strictly: an int32 or a bool does not pass for a number. In the last five
    // cases the member written second is the one reported, so the checks follow a fixed order of
    // their own and not the order in which the struct was filled: mode comes before number, and
    // life_max before speed_min.
    const std::vector<Case> cases = {
        {StructOf({{"xorigin", Int32(3)}}), "particle_add xorigin invalid type (int32) needs to be a number"},
        {StructOf({{"global_space", S("yes")}}), "particle_add global_space invalid type (string) needs to be a bool"},
        {StructOf({{"emitters", R(3)}}), "particle_add emitters invalid type (number) needs to be an array"},
        {StructOf({{"emitters", ArrayOf({R(1)})}}), "particle_add emitters[0] invalid type (number) needs to be a struct"},
        {one({{"name", R(1)}}), "particle_add emitters[0].name invalid type (number) needs to be a string"},
        {one({{"mode", R(4)}}), "particle_add emitters[0].mode invalid value (4) needs to be a valid particle emitter mode constant"},
        {one({{"delay_unit", R(2)}}),
         "particle_add emitters[0].delay_unit invalid value (2) needs to be a valid time source unit constant"},
        {one({{"shape", R(9)}}), "particle_add emitters[0].shape invalid value (9) needs to be a valid particle emitter shape constant"},
        {one({{"parttype", S("x")}}),
         "particle_add emitters[0].parttype invalid type (string) needs to be a particle type ref or a struct"},
        {one({{"parttype", V(MakeRef(REF_SPRITE, 0))}}),
         "particle_add emitters[0].parttype invalid type (ref) needs to be a particle type ref"},
        {one({{"parttype", StructOf({{"shape", R(14)}})}}),
         "particle_add emitters[0].parttype.shape invalid value (14) needs to be a valid particle shape constant"},
        {one({{"parttype", StructOf({{"speed_min", Bool(true)}})}}),
         "particle_add emitters[0].parttype.speed_min invalid type (bool) needs to be a number"},
        {one({{"parttype", StructOf({{"death_type", R(0)}})}}),
         "particle_add emitters[0].parttype.death_type invalid type (number) needs to be a particle type ref"},
        // Two bad members: the one earlier in the description is reported.
        {one({{"number", S("x")}, {"mode", R(4)}}),
         "particle_add emitters[0].mode invalid value (4) needs to be a valid particle emitter mode constant"},
        {one({{"delay_min", S("y")}, {"relative", S("x")}}),
         "particle_add emitters[0].relative invalid type (string) needs to be a bool"},
        {one({{"xmin", S("x")}, {"interval_unit", R(3)}}),
         "particle_add emitters[0].interval_unit invalid value (3) needs to be a valid time source unit constant"},
        {one({{"parttype", StructOf({{"death_type", R(0)}, {"shape", R(14)}})}}),
         "particle_add emitters[0].parttype.shape invalid value (14) needs to be a valid particle shape constant"},
        {one({{"parttype", StructOf({{"speed_min", S("x")}, {"life_max", S("y")}})}}),
         "particle_add emitters[0].parttype.life_max invalid type (string) needs to be a number"},
    };
    for (const Case& c : cases) {
        // Both counts are taken anew for each case, because every refusal leaves one more asset
        // index taken and the totals grow through the loop.
        const int32_t types = ParticleType_Number();
        const int32_t assets = CParticleSystem::Number();
        const std::string report = errors.During([&] { Call("particle_add", {c.description}); });
        EXPECT_NE(report.find(c.message), std::string::npos) << c.message << "\n got: " << report;
        // The refused asset's index stays taken, its entry empty.
        EXPECT_EQ(CParticleSystem::Number(), assets + 1) << c.message;
        EXPECT_EQ(CParticleSystem::Get(assets), nullptr) << c.message;
        int32_t highest = -1;
        // No live type may remain, including one begun for an inline parttype whose members were
        // then refused.
        EXPECT_EQ(CountParticleTypes(&highest, nullptr), 0) << c.message;
        // The type table may still be longer by one index, as the inline type of the refused
        // emitter can have used one. Descriptions that never reach a parttype need none.
        EXPECT_LE(ParticleType_Number(), types + 1);
    }
}

}  // namespace

namespace {

// Adds the layer_particle functions to the particle fixture. They are registered by the layer
// manager, apart from the part_ functions.
class ParticleElementBuiltins : public ParticleTest {
protected:
    // This static function hides the one of the base class, so the base setup has to be called by
    // name, and before the table is searched.
    static void SetUpTestSuite()
    {
        ParticleTest::SetUpTestSuite();
        int id = -1;
        // The built-in table is shared by the suites of one process, so the functions are
        // registered only if an earlier suite has not done so.
        if (!Code_Function_Find("layer_particle_x", &id)) CLayerManager::InitLayerFunctions();
    }
};

TEST_F(ParticleElementBuiltins, PlacementValuesIdsAndTheSystemBehindAnElement)
{
    const QFRValue ps = Call("part_system_create_layer", {S("Effects")});
    // The layer functions take the element's id and not the system's, so it is read from the
    // system's record.
    const int32_t element = System(Id(ps)).element;
    ASSERT_GE(element, 0);
    CLayerElementBase* e = CLayerManager::GetElementFromID(m_room, element);
    // The element gets a copy of the name in its own storage, not a pointer to the literal. The
    // capital S matters for the search by name further down.
    e->m_pName = QFStrDup("Sparks");
    // value is what the setter is given and back what the getter must return; they differ only for
    // the blend colour.
    struct Case {
        const char* setter;
        const char* getter;
        double value, back;
    };
    // A blend of -1 comes back as 4294967295, which is 2^32 - 1: the colour is read as 32 bits
    // without a sign. The scale and the position keep their negative values.
    const std::vector<Case> cases = {
        {"layer_particle_xscale", "layer_particle_get_xscale", 2.5, 2.5},
        {"layer_particle_yscale", "layer_particle_get_yscale", -1, -1},
        {"layer_particle_angle", "layer_particle_get_angle", 45, 45},
        {"layer_particle_blend", "layer_particle_get_blend", -1, 4294967295.0},
        {"layer_particle_alpha", "layer_particle_get_alpha", 0.25, 0.25},
        {"layer_particle_x", "layer_particle_get_x", 12, 12},
        {"layer_particle_y", "layer_particle_get_y", -7, -7},
    };
    for (const Case& c : cases) {
        // The setters return -1 even when they succeed, so only the getter shows that the value
        // arrived.
        EXPECT_EQ(Call(c.setter, {R(element), R(c.value)}).val, -1.0) << c.setter;
        EXPECT_EQ(Call(c.getter, {R(element)}).val, c.back) << c.getter;
    }
    // Nothing found: 1 for the scales, 0 for the rest; -1 for a wrong count.
    EXPECT_EQ(Call("layer_particle_get_xscale", {R(9999)}).val, 1.0);
    EXPECT_EQ(Call("layer_particle_get_alpha", {R(9999)}).val, 0.0);
    EXPECT_NE(errors.During([&] { Call("layer_particle_get_x", {}); }).find("layer_particle_get_x() - wrong number of arguments"),
              std::string::npos);

    // The name is found without regard to case: "sparks" matches the element called "Sparks".
    EXPECT_EQ(Call("layer_particle_get_id", {S("Effects"), S("sparks")}).val, double(element));
    EXPECT_EQ(Call("layer_particle_get_id", {S("Effects"), S("smoke")}).val, -1.0);
    // The instance is the running system on the layer, while layer_particle_get_system below names
    // the resource it was made from.
    const QFRValue instance = Call("layer_particle_get_instance", {R(element)});
    EXPECT_EQ(RefType(instance), REF_PARTICLE_SYSTEM);
    EXPECT_EQ(Id(instance), Id(ps));
    const QFRValue system = Call("layer_particle_get_system", {R(element)});
    // The reference keeps the resource type even with index -1, so a caller has to look at the
    // index to see that there is no resource.
    EXPECT_EQ(RefType(system), REF_PARTICLE_RESOURCE);
    EXPECT_EQ(Id(system), -1);                    // made without a resource
}

}  // namespace
