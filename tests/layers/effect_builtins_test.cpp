// Effect instances and the fx and layer-effect built-ins without drawing: made-up
// descriptions, parameters as members of the effect object, the single-layer flag,
// effects on layers, each effect stepped once per step, and the time modulation of
// float parameters.
#include <cmath>
#include <string>
#include <vector>

#include "builtins/effect_builtins.h"
#include "core/gc.h"
#include "builtins/resources.h"
#include "draw/effect_defs.h"
#include "draw/effect_instance.h"
#include "draw/effects_manager.h"
#include "gfx/gfx_chunks.h"
#include "gfx/shader_assets.h"
#include "layer_builtin_fixture.h"

namespace {

// Most tests here build on this description: one float, one int pair and one bool, with "default"
// for a single value and "defaults" for a list. ParametersStartWithTheirDefaultsAndKeepWhatIsSet
// reads back 2.5, {3, 4} and true, so the numbers must change in both places together.
constexpr const char* kWave =
    "{\"name\": \"wave\", \"type\": \"filter\", \"parameters\": ["
    "{\"name\": \"g_Speed\", \"type\": \"float\", \"elements\": 1, \"default\": 2.5},"
    "{\"name\": \"g_Size\", \"type\": \"int\", \"elements\": 2, \"defaults\": [3, 4]},"
    "{\"name\": \"g_On\", \"type\": \"bool\", \"elements\": 1, \"default\": true}]}";

// A method of a script effect that puts effects on sixteen more layers of the room
// (ids no layer has yet) while the room's effects are being walked.
int g_callsThatAddLayers = 0;
// Growing the room's list can move a std::vector's storage, so a walk that held an iterator or
// reference into it would be left dangling. Calling this method from inside the walk exercises
// just that.
QFRValue& AddEffectLayers(CInstance*, CInstance*, QFRValue& result, int, QFRValue**)
{
    // The call counter also picks the ids: the first call adds 1000 to 1015, the second 1016 to
    // 1031, the third 1032 to 1047. No id repeats between calls, which matters because an id
    // already listed would not lengthen the list.
    const int32_t first = 1000 + 16 * g_callsThatAddLayers++;
    for (int32_t id = first; id < first + 16; ++id) Run_Room->AddEffectLayerID(id);
    return result;
}

// room_start methods of three script effects that count their calls; the first one's
// also takes the effect off a layer of the room while the room's effects are walked.
int g_roomStartCalls[3] = {};
// Below zero means no layer is to be cleared. The test sets it just before the walk and puts it
// back to -1 right after.
int32_t g_layerToClear = -1;
// A plain function pointer carries no state, so the template parameter gives each effect its own
// function and its own counter. N must stay below 3, the size of g_roomStartCalls.
template <int N>
QFRValue& CountRoomStart(CInstance*, CInstance*, QFRValue& result, int, QFRValue**)
{
    // The call is counted before the layer is cleared, so an effect that takes itself off its own
    // layer still shows its one call.
    ++g_roomStartCalls[N];
    if (N == 0 && g_layerToClear >= 0) {
        // The built-in is called directly with a layer reference as its single argument, so the
        // list shrinks in the middle of the walk that called this method.
        RValue cleared, layer = MakeRef(REF_LAYER, g_layerToClear);
        SetUndefined(&cleared);
        F_LayerClearFX(cleared, nullptr, nullptr, 1, &layer);
    }
    return result;
}

// Each test starts with a shader and a description for "wave", and TearDown drops every
// description and shader. A test may therefore register more of them, as
// LayersNamedAsEffectsGetOneAtSetUp does, without cleaning up itself.
class EffectBuiltins : public LayerBuiltins {
protected:
    static void SetUpTestSuite()
    {
        LayerBuiltins::SetUpTestSuite();
        int id = -1;
        // The functions are registered only when fx_create is not known yet, so a suite that runs
        // after another one in the same process does not register them again.
        if (!Code_Function_Find("fx_create", &id)) InitResourceFunctions();
    }
    void SetUp() override
    {
        LayerBuiltins::SetUp();
        const char* sources[8] = {nullptr, nullptr, "void main() {}", "void main() {}"};
        // The shader's name has to be "wave_shader": a filter description that names no
        // implementation gets its own name plus "_shader", and fx_create answers -1 when nothing
        // stands behind that name.
        AddShader("wave_shader", 1, sources, nullptr, nullptr, 0, nullptr, 0);
        g_EffectsManager.AddEffectInfo("wave", kWave);
    }
    void TearDown() override
    {
        // The order is the reverse of SetUp: descriptions, then shaders, then what the base
        // fixture made. Descriptions left behind would be found by the next test's lookups.
        EffectInfo_Clear();
        Shader_FreeAll();
        LayerBuiltins::TearDown();
    }
    QFRValue Fx() { return Call("fx_create", {S("wave")}); }
};

TEST_F(EffectBuiltins, DescriptionsAreMadeUpFromTheirNames)
{
    // The names that begin with "effect_" or "_effect_" become kind 2 and keep their name as the
    // implementation. The other made-up ones become kind 1 with "_shader" appended, so "blur"
    // gives "blur_shader". Only "wave" has a real description, from SetUp.
    const struct {
        const char* name;
        int kind;
        const char* implementation;
    } cases[] = {{"blur", 1, "blur_shader"}, {"effect_glow", 2, "effect_glow"}, {"_effect_x", 2, "_effect_x"},
                 {"_filter_sepia", 1, "_filter_sepia_shader"}, {"wave", 1, "wave_shader"}};
    for (const auto& c : cases) {
        const EffectInfo* info = g_EffectsManager.GetEffectInfo(c.name);
        EXPECT_EQ(info->m_kind, c.kind) << c.name;
        EXPECT_STREQ(info->m_pImplementationName, c.implementation);
        EXPECT_EQ(g_EffectsManager.GetEffectInfo(c.name), info);   // kept
    }
    // No shader or constructor behind them: no instance.
    EXPECT_EQ(Call("fx_create", {S("blur")}).val, -1.0);
    EXPECT_EQ(Call("fx_create", {S("effect_glow")}).val, -1.0);
}

TEST_F(EffectBuiltins, ParametersStartWithTheirDefaultsAndKeepWhatIsSet)
{
    QFRValue fx = Fx();
    // This is an ASSERT because everything below passes fx on as an effect object.
    ASSERT_TRUE(g_EffectsManager.IsRValueAnEffect(&fx));
    EXPECT_EQ(TextOf(Call("fx_get_name", {fx})), "wave");
    EXPECT_EQ(TextsOf(Call("fx_get_parameter_names", {fx})), (std::vector<std::string>{"g_Speed", "g_Size", "g_On"}));
    EXPECT_EQ(Call("fx_get_parameter", {fx, S("g_Speed")}).val, 2.5);
    EXPECT_EQ(Reals(Call("fx_get_parameter", {fx, S("g_Size")})), (std::vector<double>{3, 4}));
    QFRValue on = Call("fx_get_parameter", {fx, S("g_On")});
    // A bool parameter comes back as a 32-bit integer, so its value is read from v32 and not from
    // val as for the reals around it.
    EXPECT_EQ(on.Kind(), VALUE_INT32);
    EXPECT_EQ(on.v32, 1);
    EXPECT_EQ(Call("fx_get_parameter", {fx, S("twAffectsSingleLayerOnly")}).val, -1.0);   // not declared
    EXPECT_EQ(Call("fx_get_single_layer", {fx}).val, 0.0);
    Call("fx_set_single_layer", {fx, R(1)});
    EXPECT_EQ(Call("fx_get_single_layer", {fx}).val, 1.0);

    // Three values go to a parameter declared with two elements. All three are kept: the declared
    // count does not cut down what a script sets.
    Call("fx_set_parameter", {fx, S("g_Size"), R(7), R(8), R(9)});
    EXPECT_EQ(Reals(Call("fx_get_parameter", {fx, S("g_Size")})), (std::vector<double>{7, 8, 9}));
    // The value set here equals the answer for an unknown parameter. The look at the g_Speed
    // member of the parameter struct further down shows that it was really stored.
    Call("fx_set_parameter", {fx, S("g_Speed"), R(-1)});
    EXPECT_EQ(Call("fx_get_parameter", {fx, S("g_Speed")}).val, -1.0);
    Call("fx_set_parameter", {fx, S("g_Unknown"), R(5)});   // ignored
    EXPECT_EQ(Call("fx_get_parameter", {fx, S("g_Unknown")}).val, -1.0);

    QFRValue params = Call("fx_get_parameters", {fx});
    ASSERT_EQ(params.Kind(), VALUE_OBJECT);
    EXPECT_STREQ(params.pObj->m_class, "EffectParameterObject");
    // The parameter struct has a prototype of its own that ends the chain, since that prototype's
    // own prototype is null. The toString found there therefore belongs to it and is not inherited
    // from a general object.
    const QFObjectBase* proto = params.pObj->m_pPrototype;
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto->m_kind, OBJECT_KIND_PROTOTYPE);
    EXPECT_STREQ(proto->m_class, "[[EffectParameterObject]]");
    EXPECT_EQ(proto->m_pPrototype, nullptr);
    const RValue* text = const_cast<QFObjectBase*>(proto)->FindValue("toString");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Kind(), VALUE_OBJECT);
    EXPECT_EQ(params.pObj->FindValue("g_Speed")->val, -1.0);
    // The member is changed directly and the struct handed back, so reading 0.25 through
    // fx_get_parameter proves the whole round trip from struct to effect.
    params.pObj->FindValue("g_Speed")->val = 0.25;
    Call("fx_set_parameters", {fx, params});
    EXPECT_EQ(Call("fx_get_parameter", {fx, S("g_Speed")}).val, 0.25);
}

// Type 1 is float, and the count decides the shape: 3 makes an array, 1 a plain real. The second
// call also shows that a single value replaces an array stored earlier, rather than writing into
// its first element.
TEST_F(EffectBuiltins, SetParamMakesSingleValuesAndArrays)
{
    QFRValue fx = Fx();
    auto* effect = static_cast<EffectInstance*>(fx.pObj);
    const float floats[3] = {1, 2, 3};
    effect->SetParam("g_Speed", 1, 3, floats);
    EXPECT_EQ(Reals(Call("fx_get_parameter", {fx, S("g_Speed")})), (std::vector<double>{1, 2, 3}));
    effect->SetParam("g_Speed", 1, 1, floats);
    EXPECT_EQ(Call("fx_get_parameter", {fx, S("g_Speed")}).val, 1.0);
    EXPECT_EQ(Call("fx_get_parameter", {fx, S("g_Speed")}).Kind(), VALUE_REAL);
}

TEST_F(EffectBuiltins, Messages)
{
    QFRValue fx = Fx();
    // The layer_set_fx row names a layer that does not exist and also passes a number as the
    // effect. The message expected is the one about the effect, so that argument's error must win
    // over the missing layer.
    const struct {
        const char* name;
        std::vector<QFRValue> args;
        std::string message;
    } cases[] = {
        {"fx_create", {}, "fx_create() - wrong number of arguments"},
        {"fx_get_name", {R(3)}, "fx_get_name() - parameter should be an FX object"},
        {"fx_get_parameter", {R(3), S("a")}, "fx_get_parameter() - first parameter should be an FX object"},
        {"fx_get_parameters", {fx, fx}, "fx_get_parameters() - wrong number of arguments"},
        {"fx_set_parameter", {fx, S("g_Speed")}, "fx_set_parameter() - wrong number of arguments"},
        {"fx_set_parameter", {R(1), S("g_Speed"), R(1)}, "fx_set_parameter() - first parameter should be an FX object"},
        {"fx_set_parameters", {fx, R(1)}, "fx_set_parameters() - second parameter should be a parameter struct"},
        {"layer_set_fx", {S("no layer"), R(1)}, "layer_set_fx() - second parameter should be an FX object"},
        {"layer_fx_is_enabled", {}, "layer_fx_is_enabled() - wrong number of arguments"},
    };
    // Only the end of each message is compared, which leaves the text in front of it free. The
    // second Message call after << runs only when the check fails.
    for (const auto& c : cases) EXPECT_TRUE(EndsWith(Message(c.name, c.args), c.message)) << c.name << ": " << Message(c.name, c.args);
}

TEST_F(EffectBuiltins, EffectsOnLayersAreSteppedOncePerStep)
{
    const int32_t a = NewLayer(0, "a");
    const int32_t b = NewLayer(1, "b");
    EXPECT_EQ(Call("layer_get_fx", {L(a)}).val, -1.0);
    EXPECT_EQ(Call("layer_fx_is_enabled", {S("nothing")}).val, 1.0);
    QFRValue fx = Fx();
    Call("layer_set_fx", {L(a), fx});
    Call("layer_set_fx", {S("b"), fx});           // one instance on two layers
    EXPECT_EQ(Call("layer_get_fx", {L(a)}).pObj, fx.pObj);
    EXPECT_EQ(m_room->m_effectLayerIDs, (std::vector<int32_t>{a, b}));
    m_room->AddEffectLayerID(a);                  // listed already: nothing changes
    EXPECT_EQ(m_room->m_effectLayerIDs, (std::vector<int32_t>{a, b}));
    // For an effect of kind 1 the object behind the instance is a FilterHost, which is what makes
    // the second cast valid.
    auto* effect = static_cast<EffectInstance*>(fx.pObj);
    auto* host = static_cast<FilterHost*>(effect->m_pEffectObj);
    EXPECT_EQ(host->m_startTime, -1);
    g_EffectsManager.StepEffectsForRoom(m_room);
    EXPECT_NE(host->m_startTime, -1);             // the clock starts at the first step
    // The step stamps the effect with the counter's value and the counter then moves on by one.
    // The stamp is how an effect found on a second layer can be recognised as already stepped.
    EXPECT_EQ(effect->m_lastStepped, g_EffectsManager.FrameCounter() - 1);

    // A disabled or invisible layer is not stepped; the requested flag still applies.
    Call("layer_enable_fx", {L(a), R(0)});
    // Both layers hold the same effect, so both must drop out, one disabled and one hidden. If
    // either stayed active, the effect would still be stepped and the stamp would change.
    Call("layer_set_visible", {L(b), R(0)});
    const int32_t before = effect->m_lastStepped;
    g_EffectsManager.StepEffectsForRoom(m_room);
    EXPECT_EQ(effect->m_lastStepped, before);
    EXPECT_FALSE(CLayerManager::GetLayerFromID(m_room, a)->m_effectEnabled);
    EXPECT_EQ(Call("layer_fx_is_enabled", {L(a)}).val, 0.0);

    // Clearing lets the collector know the effect may have become garbage.
    const int32_t hint = g_GenToCollectHint;
    // With the hint preset to -1, a match with the effect's generation can only come from the
    // clear. The hint is global, so its old value is put back for later tests.
    g_GenToCollectHint = -1;
    Call("layer_clear_fx", {L(a)});
    EXPECT_EQ(g_GenToCollectHint, effect->m_gcgen);
    g_GenToCollectHint = hint;
    EXPECT_EQ(Call("layer_get_fx", {L(a)}).val, -1.0);
    // Only a leaves the list. The same effect is still on b, so b must stay listed.
    EXPECT_EQ(m_room->m_effectLayerIDs, (std::vector<int32_t>{b}));
}

TEST_F(EffectBuiltins, LayersNamedAsEffectsGetOneAtSetUp)
{
    const char* sources[8] = {nullptr, nullptr, "void main() {}", "void main() {}"};
    // The layer name "filter_sepia" leads to the effect "_filter_sepia", whose made-up description
    // asks for "_filter_sepia_shader". Without this shader the layer would end up like
    // "filter_none", with no effect.
    AddShader("_filter_sepia_shader", 1, sources, nullptr, nullptr, 0, nullptr, 1);
    const int32_t sepia = NewLayer(0, "filter_sepia");
    const int32_t other = NewLayer(0, "filter_none");   // no shader of that name
    const int32_t plain = NewLayer(0, "plain");
    g_EffectsManager.SetupRoomEffects(m_room);
    QFRValue fx = Call("layer_get_fx", {L(sepia)});
    ASSERT_TRUE(g_EffectsManager.IsRValueAnEffect(&fx));
    EXPECT_EQ(TextOf(Call("fx_get_name", {fx})), "_filter_sepia");
    EXPECT_EQ(Call("fx_get_single_layer", {fx}).val, 0.0);
    EXPECT_EQ(Call("layer_get_fx", {L(other)}).val, -1.0);
    EXPECT_EQ(Call("layer_get_fx", {L(plain)}).val, -1.0);
    EXPECT_EQ(m_room->m_effectLayerIDs, (std::vector<int32_t>{sepia}));
}

TEST(EffectTime, FloatParametersRunFromZeroTowardsOneOncePerPeriod)
{
    const struct {
        double value;
        float modulus;
        double seconds, sent;
    } cases[] = {
        {0.5, 1, 0, 0},    {0.5, 1, 0.5, 0.25}, {0.5, 1, 1, 0.5},  {0.5, 1, 2, 0},    {0.5, 1, 2.5, 0.25},
        {-0.5, 1, 0.5, -0.25}, {0.5, 0, 0.5, 0.5}, {0, 1, 3, 0},   {2, 4, 1, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(TimeModulated(c.value, c.modulus, c.seconds), c.sent, 1e-12) << c.value << " " << c.modulus << " " << c.seconds;
    // NaN must come out as NaN. It compares unequal even to itself, so it needs isnan and cannot
    // be a row of the table.
    EXPECT_TRUE(std::isnan(TimeModulated(NAN, 1, 1)));
}

TEST_F(EffectBuiltins, MethodsThatPutEffectsOnMoreLayersWalkTheLayersTheyBeganWith)
{
    const int32_t a = NewLayer(0, "a");
    const int32_t b = NewLayer(1, "b");
    QFObjectBase* script = NewStruct();
    // Both methods are the same function, so one counter covers the step and the room call.
    for (const char* method : {"step", "room_start"}) {
        RValue value;
        SetUndefined(&value);
        script->Add(method, QFSetScriptRef(&value, AddEffectLayers, nullptr), 0);
    }
    // The instance is built around the script object directly instead of through fx_create, so its
    // methods are the ones called. The "wave" description serves only as the information an
    // instance needs.
    auto* effect = new EffectInstance(script, g_EffectsManager.GetEffectInfo("wave"));
    Call("layer_set_fx", {L(a), V(ObjectValue(effect))});
    Call("layer_set_fx", {L(b), V(ObjectValue(effect))});
    ASSERT_EQ(m_room->m_effectLayerIDs, (std::vector<int32_t>{a, b}));
    // The counter is global and also picks the ids, so it is reset for the counts below to hold.
    g_callsThatAddLayers = 0;
    g_EffectsManager.StepEffectsForRoom(m_room);
    EXPECT_EQ(g_callsThatAddLayers, 1) << "one effect on two layers is stepped once";
    EXPECT_EQ(m_room->m_effectLayerIDs.size(), 2u + 16u) << "the layers it added stay listed";
    // The room calls go to every layer's effect: a's and b's, not those added meanwhile.
    g_EffectsManager.ExecuteEffectEventsForRoom("room_start", m_room, false);
    // One call came from the step and two from this walk, since room calls go by layer and not by
    // effect. The list already held 18 ids here, but 16 of them name no layer and bring no call.
    EXPECT_EQ(g_callsThatAddLayers, 3);
    // Three calls of sixteen ids each make 48, on top of a and b.
    EXPECT_EQ(m_room->m_effectLayerIDs.size(), 2u + 48u);
}

// Taking an effect off a layer drops the layer from the room's list, the last entry
// taking its place: a walk of the list itself would come to the moved layer twice and
// call its effect again.
TEST_F(EffectBuiltins, AMethodThatTakesAnEffectOffALayerLeavesTheOthersOneCallEach)
{
    // Clearing index 1 of {0, 1, 2} leaves {0, 2}: layer 1 has lost its effect before its turn and
    // gets no call, while layer 2 gets one. Clearing index 0 gives {2, 1}, and both must still be
    // called once.
    const struct {
        const char* what;
        int cleared;                              // of the three layers; 0 is the caller's own
        std::vector<int> calls;
    } cases[] = {
        {"a layer behind it, not the last", 1, {1, 0, 1}},
        {"its own layer", 0, {1, 1, 1}},
        {"the last layer", 2, {1, 1, 0}},
    };
    const CScriptRef::PFUNC_COMPILED methods[3] = {CountRoomStart<0>, CountRoomStart<1>, CountRoomStart<2>};
    // The depth runs on across the cases because they share one room, so each of the nine layers
    // gets a depth of its own.
    int depth = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t layers[3];
        for (int i = 0; i < 3; ++i) {
            layers[i] = NewLayer(depth++);
            QFObjectBase* script = NewStruct();
            RValue value;
            SetUndefined(&value);
            script->Add("room_start", QFSetScriptRef(&value, methods[i], nullptr), 0);
            // Unlike in the test above, each layer gets its own effect, so a missed or doubled
            // call shows up in that layer's counter.
            auto* effect = new EffectInstance(script, g_EffectsManager.GetEffectInfo("wave"));
            Call("layer_set_fx", {L(layers[i]), V(ObjectValue(effect))});
        }
        ASSERT_EQ(m_room->m_effectLayerIDs, (std::vector<int32_t>{layers[0], layers[1], layers[2]}));
        for (int& n : g_roomStartCalls) n = 0;
        g_layerToClear = layers[c.cleared];
        g_EffectsManager.ExecuteEffectEventsForRoom("room_start", m_room, false);
        g_layerToClear = -1;
        EXPECT_EQ(std::vector<int>(std::begin(g_roomStartCalls), std::end(g_roomStartCalls)), c.calls);
        // The two effects still in place are taken off so that the next case begins with an empty
        // list. Its ASSERT expects exactly the three new layers.
        for (int i = 0; i < 3; ++i) {
            if (i != c.cleared) Call("layer_clear_fx", {L(layers[i])});
        }
        EXPECT_TRUE(m_room->m_effectLayerIDs.empty());
    }
}

}  // namespace
