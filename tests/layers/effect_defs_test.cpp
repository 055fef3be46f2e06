// Effect descriptions from their JSON and from the effect definitions chunk.
#include <gtest/gtest.h>

#include <string>

#include "core/code_variable.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "draw/effect_defs.h"
#include "draw/effects_manager.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

namespace {

// A single description covers the parameter types and the ways defaults can be given. The type
// numbers checked are 1 for float and 4 for sampler, and m_pDefaults is an untyped block that must
// be cast to match.
TEST(EffectDefs, DescriptionsFromJson)
{
    EffectInfo wobble;
    wobble.SetupFromJson(R"({"name":"wobble","type":"filter","parameters":[
        {"name":"amount","type":"float","elements":1,"default":2.5},
        {"name":"tint","type":"float","elements":4,"defaults":[1,2]},
        {"name":"many","type":"int","elements":4,"defaults":[1,2,3,4,5],"min":[0,0,0,0]},
        {"name":"pair","type":"float","elements":2,"default":3},
        {"name":"noise","type":"sampler","elements":1,"default":"spr_noise","options":"repeat|filter"},
        {"name":"flag","type":"bool","elements":1,"default":true,"options":"repeat"},
        7,
        {"name":"flags","type":"bool","elements":3,"defaults":[0.3,0.6,1]}]})");
    EXPECT_EQ(wobble.m_kind, 1);
    EXPECT_STREQ(wobble.m_pImplementationName, "wobble_shader");
    // Eight entries are given and the bare 7 is dropped, so the ones after it move up: "flags" is
    // found at index 6. The ASSERT keeps the indexing below within the array.
    ASSERT_EQ(wobble.m_numParams, 7);   // the malformed entry is skipped
    const EffectParameterInfo* p = wobble.m_pParams;
    EXPECT_EQ(p[0].m_type, 1);
    ASSERT_NE(p[0].m_pDefaults, nullptr);
    EXPECT_EQ(static_cast<float*>(p[0].m_pDefaults)[0], 2.5f);
    const float* tint = static_cast<float*>(p[1].m_pDefaults);
    ASSERT_NE(tint, nullptr);
    // Two defaults for four elements: the rest of the block is filled with zeros.
    EXPECT_EQ((std::vector<float>{tint[0], tint[1], tint[2], tint[3]}), (std::vector<float>{1, 2, 0, 0}));
    const int32_t* many = static_cast<int32_t*>(p[2].m_pDefaults);
    // Five defaults for four elements: the fifth is dropped, so the declared count sets the size
    // of the block.
    EXPECT_EQ((std::vector<int32_t>{many[0], many[1], many[2], many[3]}), (std::vector<int32_t>{1, 2, 3, 4}));
    // Bounds exist only when the description gives them: "many" has a "min" but no "max", which
    // leaves m_pMax null.
    EXPECT_NE(p[2].m_pMin, nullptr);
    EXPECT_EQ(p[2].m_pMax, nullptr);
    EXPECT_EQ(p[3].m_pDefaults, nullptr);   // two elements, a single default: none
    EXPECT_EQ(p[4].m_type, 4);
    // A sampler's default is the name of a resource, so its block holds string pointers instead of
    // numbers.
    EXPECT_STREQ(static_cast<char**>(p[4].m_pDefaults)[0], "spr_noise");
    EXPECT_TRUE(p[4].m_repeat && p[4].m_filter);
    EXPECT_FALSE(p[5].m_repeat);   // options only for samplers
    EXPECT_EQ(static_cast<uint8_t*>(p[5].m_pDefaults)[0], 1);
    const uint8_t* flags = static_cast<uint8_t*>(p[6].m_pDefaults);   // numbers true above 0.5
    ASSERT_NE(flags, nullptr);
    // 0.3 reads as false, while 0.6 and 1 read as true.
    EXPECT_EQ((std::vector<int>{flags[0], flags[1], flags[2]}), (std::vector<int>{0, 1, 1}));

    EffectInfo script;
    // A "scriptname" is used as it stands, with no "_shader" added as there is for the filter
    // above.
    script.SetupFromJson(R"({"name":"glow","type":"effect","scriptname":"glow_make"})");
    EXPECT_EQ(script.m_kind, 2);
    EXPECT_STREQ(script.m_pImplementationName, "glow_make");

    OutputCapture out;
    EffectInfo broken;
    // Text that is not JSON must raise an error and leave the description as constructed, with
    // kind 0 and no parameters.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { broken.SetupFromJson("{not json"); }));
    EXPECT_EQ(broken.m_kind, 0);
    EXPECT_EQ(broken.m_numParams, 0);
}

TEST(EffectDefs, AMalformedParameterIsNamedOnTheConsoleAndSkipped)
{
    OutputCapture out;
    EffectInfo info;
    // The first entry is a bare string and has no name to report, so the console line names the
    // effect instead. The valid entry after it must still be read and becomes index 0.
    info.SetupFromJson(R"({"name":"ripple","type":"filter","parameters":["x",{"name":"a","type":"int","elements":1}]})");
    EXPECT_NE(OutputCapture::Text().find("Malformed parameter in filter/effect ripple\n"), std::string::npos)
        << OutputCapture::Text();
    ASSERT_EQ(info.m_numParams, 1);
    EXPECT_STREQ(info.m_pParams[0].m_pName, "a");
}

// A declared value converts as a built-in's argument of its type would: numeric text
// reads as its number, whole numbers past 32 bits wrap, and a value of the wrong type
// raises the getter's type error.
TEST(EffectDefs, DefaultsConvertAsArgumentsDo)
{
    MakeGlobalRoot();
    // 4294967297 is 2^32 + 1 and wraps to 1, and -7.9 is cut toward zero to -7. For the sampler
    // row the expected number is not used: the value 12 is compared as the text "12".
    const struct {
        const char* type;
        const char* value;
        double expected;                          // when no error
        const char* error;
    } cases[] = {
        {"float", "2.5", 2.5, ""},
        {"float", "\"2.5\"", 2.5, ""},
        {"float", "\"soft\"", 0, "Number (QFGF)"},
        {"int", "4294967297", 1, ""},
        {"int", "-7.9", -7, ""},
        {"bool", "true", 1, ""},
        {"bool", "0.6", 1, ""},
        {"bool", "\"false\"", 0, "Boolean (QFGB)"},
        {"sampler", "12", 0, ""},
    };
    for (const auto& c : cases) {
        // The value is pasted into the JSON as it stands, so a row with escaped quotes becomes a
        // JSON string and one without them a number or a literal.
        const std::string json = std::string(R"({"name":"e","type":"filter","parameters":[{"name":"p","type":")") + c.type +
                                 R"(","elements":1,"default":)" + c.value + "}]}";
        SCOPED_TRACE(json);
        EffectInfo info;
        ErrorCapture errors;
        const std::string report = errors.During([&] { info.SetupFromJson(json.c_str()); });
        // For rows with an error only the report is checked. What the description holds after a
        // failed conversion is left open, so the loop moves on.
        if (*c.error != '\0') {
            EXPECT_NE(report.find(c.error), std::string::npos) << report;
            continue;
        }
        EXPECT_EQ(report, "");
        ASSERT_EQ(info.m_numParams, 1);
        const void* d = info.m_pParams[0].m_pDefaults;
        ASSERT_NE(d, nullptr);
        // The type read from the description picks the cast, because the block itself does not
        // tell what it holds. A type outside 1 to 4 fails the test instead of passing unchecked.
        switch (info.m_pParams[0].m_type) {
        case 1: EXPECT_EQ(static_cast<const float*>(d)[0], float(c.expected)); break;
        case 2: EXPECT_EQ(static_cast<const int32_t*>(d)[0], int32_t(c.expected)); break;
        case 3: EXPECT_EQ(static_cast<const uint8_t*>(d)[0], uint8_t(c.expected)); break;
        case 4: EXPECT_STREQ(static_cast<char* const*>(d)[0], "12"); break;
        default: ADD_FAILURE();
        }
    }
}

// A member given an object where a value belongs reads as undefined, converted as a
// built-in's argument would be; no struct is made of it, so its member names take no
// variable slot while the game loads.
TEST(EffectDefs, AnObjectForAValueReadsAsUndefinedAndTakesNoSlot)
{
    MakeGlobalRoot();
    EffectInfo info;
    ErrorCapture errors;
    const std::string report = errors.During([&] {
        info.SetupFromJson(
            R"({"name":"e","type":"filter","parameters":[{"name":"p","type":"float","elements":1,"default":{"zz_effect_member":2}}]})");
    });
    // The float conversion is given undefined, and its error says so. That shows the object was
    // not turned into a struct first.
    EXPECT_NE(report.find("undefined"), std::string::npos) << report;
    // The lookup answers -1 for a name without a slot. The member name is an unusual one, so other
    // code is unlikely to have registered it before.
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "zz_effect_member"), -1);
    FreeEveryObject();
}

// Negative counts are absent, and a parameter of more than 1,048,576 values gets no
// value blocks: a script's description would otherwise size them.
TEST(EffectDefs, ParameterCountsPastTheirBoundsGetNoValues)
{
    // The limit itself is allowed: 1 << 20 elements get values, one more gets none and the element
    // count is set to 0. With an array the product counts: 1024 * 1025 is 1,049,600, over the
    // limit, though the array size stays readable. A negative array size becomes 0 and the
    // elements are used alone.
    const struct {
        int64_t elements, arraySize;
        int32_t keptElements, keptArraySize;
        bool values;
    } cases[] = {
        {4, 0, 4, 0, true},
        {-3, 0, 0, 0, false},
        {2, -5, 2, 0, true},
        {1 << 20, 0, 1 << 20, 0, true},
        {(1 << 20) + 1, 0, 0, 0, false},
        {1024, 1025, 0, 1025, false},
    };
    for (const auto& c : cases) {
        const std::string json = R"({"name":"e","type":"filter","parameters":[{"name":"p","type":"float","elements":)" +
                                 std::to_string(c.elements) + R"(,"arraysize":)" + std::to_string(c.arraySize) +
                                 R"(,"defaults":[1,2]}]})";
        SCOPED_TRACE(json);
        EffectInfo info;
        info.SetupFromJson(json.c_str());
        ASSERT_EQ(info.m_numParams, 1);
        const EffectParameterInfo& p = info.m_pParams[0];
        EXPECT_EQ(p.m_elements, c.keptElements);
        EXPECT_EQ(p.m_arraySize, c.keptArraySize);
        EXPECT_EQ(p.m_pDefaults != nullptr, c.values);
        if (c.values) {
            // Index 1 exists in each row that has values, since the smallest of them has two
            // elements. Finding 2 there shows the block was filled and not just allocated.
            EXPECT_EQ(static_cast<const float*>(p.m_pDefaults)[1], 2.0f);
        }
    }
}

TEST(EffectDefs, ChunkEntriesGoIntoTheTableByName)
{
    ImageWriter w;
    const uint32_t n1 = w.Text("blur"), j1 = w.Text(R"({"name":"blur","type":"filter"})");
    const uint32_t n2 = w.Text("blur"), j2 = w.Text(R"({"name":"blur","type":"effect","scriptname":"b"})");
    // The entry's own name files the description, whatever its text calls itself.
    const uint32_t n3 = w.Text("soft"), j3 = w.Text(R"({"name":"blurry","type":"filter"})");
    // An entry is two offsets, first the name and then the JSON text, so e2 + 4 below is the
    // second entry's text offset.
    const uint32_t e1 = w.U32(n1);
    w.U32(j1);
    const uint32_t e2 = w.U32(n2);
    w.U32(j2);
    const uint32_t e3 = w.U32(n3);
    w.U32(j3);
    // The chunk starts with a word of 0, then the count at chunk + 4, then one offset per entry.
    // The position of the second offset is kept so that it can be damaged later.
    const uint32_t chunk = w.U32(0);
    w.U32(3);
    w.U32(e1);
    const uint32_t secondEntry = w.U32(e2);
    w.U32(e3);
    WadScope wad(w);
    EffectInfo_Clear();
    ASSERT_TRUE(EffectDefs_Load(w.At(chunk), w.Size() - chunk, w.Data()));
    ASSERT_NE(EffectInfo_Find("blur"), nullptr);
    EXPECT_EQ(EffectInfo_Find("blur")->m_kind, 2);   // the later entry replaced the earlier
    ASSERT_NE(EffectInfo_Find("soft"), nullptr);
    EXPECT_STREQ(EffectInfo_Find("soft")->m_pImplementationName, "blurry_shader");
    EXPECT_EQ(EffectInfo_Find("blurry"), nullptr);

    // Damage refuses the chunk and leaves the table as it was.
    const struct {
        // Each row overwrites one word: a count far above the three offsets written, an entry
        // offset beyond the image, an offset of zero, and a text offset beyond the image.
        const char* name;
        uint32_t at, value;
    } cases[] = {{"count", chunk + 4, 1000}, {"entry offset", secondEntry, 0xFFFFFF00u}, {"entry zero", secondEntry, 0},
                 {"json text", e2 + 4, 0xFFFFFF00u}};
    for (const auto& c : cases) {
        // Each case patches a fresh copy, so only one kind of damage is present at a time.
        ImageWriter copy = w;
        copy.Patch(c.at, c.value);
        WadScope inner(copy);
        EXPECT_FALSE(EffectDefs_Load(copy.At(chunk), copy.Size() - chunk, copy.Data())) << c.name;
        // "blur" must still be the kind 2 description from the first load, so a refused chunk may
        // neither clear the table nor replace entries in it.
        EXPECT_EQ(EffectInfo_Find("blur")->m_kind, 2) << c.name;
    }
    // The table is global, so it is emptied for the tests that follow.
    EffectInfo_Clear();
}

TEST(EffectDefs, EffectObjectMembersWithTheirDefaults)
{
    MakeGlobalRoot();
    RValue made;
    SetUndefined(&made);
    JS_StandardBuiltInObjectConstructor(made, nullptr, nullptr, 0, nullptr);
    QFObjectBase* obj = made.pObj;
    ASSERT_NE(obj, nullptr);
    RValue number, text, list;
    // 7.75 has an exact float representation, so the float getter can be compared for equality,
    // while the int getter cuts it to 7.
    SetReal(&number, 7.75);
    obj->Add("size", number, 0);
    QFSetString(&text, "hello");
    obj->Add("word", text, 0);
    // The local value is released after Add, and the member must still read "hello" below, so the
    // object cannot depend on this local.
    FREE_RValue(&text);
    MakeArrayValue(&list, nullptr);
    SET_RValue_Array(&list, &number, nullptr, 0);
    obj->Add("list", list, 0);
    FREE_RValue(&list);

    bool found = false;
    EXPECT_EQ(GetObjectInt(obj, "size", -3, &found), 7);
    EXPECT_TRUE(found);
    EXPECT_EQ(GetObjectFloat(obj, "size", -3.0f, &found), 7.75f);
    EXPECT_EQ(GetObjectInt(obj, "missing", -3, &found), -3);
    EXPECT_FALSE(found);
    // A null object counts as one without the member: the fallback comes back and found is set to
    // false.
    EXPECT_EQ(GetObjectFloat(nullptr, "size", 1.5f, &found), 1.5f);
    EXPECT_FALSE(found);
    EXPECT_STREQ(GetObjectString(obj, "word", "none", nullptr), "hello");
    // The string getter differs from the number getters here: a missing member gives null and not
    // the fallback passed in.
    EXPECT_EQ(GetObjectString(obj, "missing", "none", &found), nullptr);
    ASSERT_NE(GetObjectArray(obj, "list", &found), nullptr);
    EXPECT_EQ(GetObjectArray(obj, "list", nullptr)->length, 1);
    // "size" exists but is no array, so the result is null while found is true. A caller needs the
    // flag to tell a wrong type from a missing member.
    EXPECT_EQ(GetObjectArray(obj, "size", &found), nullptr);
    EXPECT_TRUE(found);
    EXPECT_NE(GetObjectVar(obj, "word", &found), nullptr);
    RValue out;
    // The target starts as 1.0, so reading 7.75 proves it was overwritten. The missing member then
    // has to reset it to undefined instead of leaving 7.75 in place.
    SetReal(&out, 1.0);
    GetObjectVar(out, obj, "size");
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.val, 7.75);
    GetObjectVar(out, obj, "missing");
    EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
    FREE_RValue(&made);
    FreeEveryObject();
}

}  // namespace
