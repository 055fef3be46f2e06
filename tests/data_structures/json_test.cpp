// JSON: a JSONTestSuite-style corpus judged by Python's json module (accepted texts
// parse, refused ones report an error and never crash either decoder), random
// documents through json_parse and json_stringify compared with Python's reading of
// them, the printer's number and slash forms, the special forms for NaN, infinities,
// 64-bit integers and references, cycles, marks, revivers and strict mode.
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/code_variable.h"
#include "core/gc_containers.h"
#include "core/object_model.h"
#include "core/rvalue_array.h"
#include "core/threads.h"
#include "data/json_encode.h"
#include "ds_support.h"
#include "script/function_method.h"

namespace {

#include "data/json_cases.inc"

class Json : public DSTest {
protected:
    void SetUp() override
    {
        DSTest::SetUp();
        m_subFunctions = g_subFunctionsOption;
        g_subFunctionsOption |= 1;                // struct members are named by the instance names
    }
    void TearDown() override
    {
        g_subFunctionsOption = m_subFunctions;
        g_strictJsonHandling = true;
        FINALIZE_Code_Function();
        DSTest::TearDown();
    }
    std::string Stringify(const RValue& v) { return Call("json_stringify", F_JsonEncodeExt, {v}).Text(); }
    Owned Parse(const char* text) { return Call("json_parse", F_JsonDecodeExt, {Str(text).v}); }

    int32_t m_subFunctions = 0;
};

// Two json-c trees hold the same JSON value (members in any order, numbers by value;
// with boolsAsNumbers true and false equal 1 and 0, as the ds decoder stores them).
bool SameJson(json_object* a, json_object* b, bool boolsAsNumbers = false)
{
    const json_type ta = json_object_get_type(a), tb = json_object_get_type(b);
    auto numeric = [boolsAsNumbers](json_type t) {
        return t == json_type_int || t == json_type_double || (boolsAsNumbers && t == json_type_boolean);
    };
    const bool na = numeric(ta), nb = numeric(tb);
    if (na && nb) return json_object_get_double(a) == json_object_get_double(b);
    if (ta != tb) return false;
    switch (ta) {
    case json_type_null: return true;
    case json_type_boolean: return json_object_get_boolean(a) == json_object_get_boolean(b);
    case json_type_string: return std::string(json_object_get_string(a)) == json_object_get_string(b);
    case json_type_array:
        if (json_object_array_length(a) != json_object_array_length(b)) return false;
        for (size_t i = 0; i < json_object_array_length(a); ++i)
            if (!SameJson(json_object_array_get_idx(a, i), json_object_array_get_idx(b, i), boolsAsNumbers)) return false;
        return true;
    case json_type_object: {
        if (json_object_object_length(a) != json_object_object_length(b)) return false;
        json_object_object_foreach(a, key, value) {
            json_object* other = nullptr;
            if (!json_object_object_get_ex(b, key, &other) || !SameJson(value, other, boolsAsNumbers)) return false;
        }
        return true;
    }
    default: return false;
    }
}

// Everything Python's reader takes, json_parse takes too; what it refuses may pass
// json-c's laxer reader, and a refusal is reported in json-c's own words.
TEST_F(Json, CorpusAcceptedAsPythonJudgesAndRefusedInJsonCsWords)
{
    for (const JsonCorpusCase& c : kCorpus) {
        const std::string text(c.text, c.length);
        SCOPED_TRACE("text: " + text);
        std::string error = errors_.During([&] { Parse(text.c_str()); });
        if (c.accepted) {
            EXPECT_EQ(error, "");
        } else if (!error.empty()) {
            bool known = error.find("extra characters at the end of JSON") != std::string::npos;
            for (int e = json_tokener_error_depth; e <= json_tokener_error_size && !known; ++e)
                known = error.find(std::string("JSON parse error : ") + json_tokener_error_desc(json_tokener_error(e))) !=
                        std::string::npos;
            EXPECT_TRUE(known) << error;
        }
        // the ds decoder never fails: a map comes back either way
        Owned map = Call("json_decode", F_JsonDecode, {Str(text.c_str()).v});
        EXPECT_NE(themaps.Get(RefIndex(map.v)), nullptr);
    }
}

// The reader is json-c's with its default flags: its laxities parse, its errors are
// its descriptions; only json_parse in strict mode refuses text after the value.
TEST_F(Json, TheReaderIsJsonCsWithItsDefaultFlags)
{
    struct Case {
        const char* text;
        const char* parsed;                       // json_stringify of json_parse's value, or null
        const char* error;                        // the parse error, when it fails
    };
    const Case cases[] = {
        {"['a']", "[\"a\"]", nullptr},
        {"{'a':1}", "{\"a\":1.0}", nullptr},
        {"[01]", "[1.0]", nullptr},
        {"[1,]", "[1.0]", nullptr},
        {"[True]", "[true]", nullptr},
        {"[\"a\nb\"]", "[\"a\\nb\"]", nullptr},
        {"[NaN]", "[\"@@nan$$\"]", nullptr},
        {"[", nullptr, "unexpected end of data"},
        {"[tru]", nullptr, "boolean expected"},
        {"[1 2]", nullptr, "array value separator ',' expected"},
        {"{\"a\" 1}", nullptr, "object property name separator ':' expected"},
        {"[0x10]", nullptr, "number expected"},
        {"{\"a\":1} x", nullptr, "extra characters at the end of JSON"},
        {"1 x", nullptr, "extra characters at the end of JSON"},
        // The text null gives no tree, so there is nothing for the tail check to hold.
        {"null x", "null", nullptr},
        {"null ,", "null", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Owned value;
        const std::string error = errors_.During([&] { value = Parse(c.text); });
        if (c.parsed != nullptr) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(Stringify(value.v), c.parsed);
        } else {
            EXPECT_NE(error.find(std::string("JSON parse error : ") + c.error), std::string::npos) << error;
        }
    }
    // json_decode keeps to the value and leaves what follows it, strict mode or not.
    for (const char* text : {"{\"a\":1} x", "{'a':1}"}) {
        SCOPED_TRACE(text);
        Owned map = Call("json_decode", F_JsonDecode, {Str(text).v});
        const CDS_Map* m = themaps.Get(RefIndex(map.v));
        ASSERT_NE(m, nullptr);
        const MapStore* a = m->Find(Str("a").p());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->v.val, 1.0);
        EXPECT_EQ(m->Find(Str("default").p()), nullptr);
    }
}

TEST_F(Json, StringifiedDocumentsReadBackAsPythonReadsThem)
{
    for (const char* doc : kDocs) {
        SCOPED_TRACE(doc);
        Owned value = Parse(doc);
        const std::string out = Stringify(value.v);
        json_object* expected = json_tokener_parse(doc);
        json_object* got = json_tokener_parse(out.c_str());
        if (expected == nullptr) {
            EXPECT_EQ(out, "null");
        }
        else EXPECT_TRUE(got != nullptr && SameJson(expected, got)) << out;
        json_object_put(expected);
        json_object_put(got);
        // and the ds decoder with json_encode gives the same value
        Owned map = Call("json_decode", F_JsonDecode, {Str(doc).v});
        const std::string encoded = Call("json_encode", F_JsonEncode, {map.v}).Text();
        json_object* e2 = json_tokener_parse(doc);
        json_object* g2 = json_tokener_parse(encoded.c_str());
        if (json_object_get_type(e2) == json_type_object) {
            EXPECT_TRUE(SameJson(e2, g2, true)) << encoded;
        }
        json_object_put(e2);
        json_object_put(g2);
    }
}

TEST_F(Json, PrintedForms)
{
    Owned m = Call("ds_map_create", F_DsMapCreate, {});
    Call("ds_map_add", F_DsMapAdd, {m.v, Str("a").v, Real(3)});
    EXPECT_EQ(Call("json_encode", F_JsonEncode, {m.v}).Text(), "{\"a\":3.0}");
    struct Case {
        RValue v;
        const char* text;
    };
    Owned slash = Str("a/b");
    const Case cases[] = {
        {Real(0.1), "0.10000000000000001"},
        {slash.v, "\"a\\/b\""},
        {Int64(2147483647), "2147483647.0"},
        {Int64(2147483646), "2147483646"},
        {Int64(1LL << 40), "1099511627776.0"},
        {Int64(INT64_MAX), "\"@i64@7fffffffffffffff$i64$\""},
        {Int64(INT64_MIN), "-9.2233720368547758e+18"},
        {Real(std::nan("")), "\"@@nan$$\""},
        {Real(INFINITY), "\"@@infinity$$\""},
        {Real(-INFINITY), "\"@@-infinity$$\""},
        {Int32(-5), "-5"},
        {Bool(true), "true"},
        {Undefined(), "null"},
        {MakeRef(REF_DS_MAP_TYPE, 3), "\"@ref ds_map(3)\""},
        {MakeRef(0x1000001, 0), "\"@ref sprite(-1)\""},
        // Kinds JSON cannot carry are null, and no error.
        {OfKind(VALUE_VEC3), "null"},
        {OfKind(VALUE_VEC4), "null"},
        {OfKind(VALUE_VEC44), "null"},
        {OfKind(VALUE_ACCESSOR), "null"},
        {OfKind(VALUE_ITERATOR), "null"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(errors_.During([&] { text = Stringify(c.v); }), "") << c.text;
        EXPECT_EQ(text, c.text);
    }
    EXPECT_NE(ErrorOf("json_stringify", F_JsonEncodeExt, {}).find("json_stringify expects a parameter"), std::string::npos);
    EXPECT_EQ(Call("json_encode", F_JsonEncode, {Real(99)}).Text(), "");
}

TEST_F(Json, SpecialFormsReadBack)
{
    Owned big = Parse("\"@i64@7fffffffffffffff$i64$\"");
    EXPECT_EQ(big->kind, VALUE_INT64);
    EXPECT_EQ(big->v64, INT64_MAX);
    Owned specials = Parse("[\"@@nan$$\",\"@@infinity$$\",\"@@-infinity$$\",\"@i64@12\",\"@other\"]");
    RValue* items = specials->pArray->m_Array;
    EXPECT_TRUE(std::isnan(items[0].val));
    EXPECT_EQ(items[1].val, INFINITY);
    EXPECT_EQ(items[2].val, -INFINITY);
    EXPECT_EQ(RValueText(items[3]), std::string("@i64@12"));   // too short: a string
    EXPECT_EQ(RValueText(items[4]), std::string("@other"));
    Owned kept = Call("json_parse", F_JsonDecodeExt, {Str("\"@@nan$$\"").v, Undefined(), Bool(true)});
    EXPECT_EQ(kept.Text(), "@@nan$$");
    // references: a live map, a dead instance, an unknown sprite, an unknown type
    Owned m = Call("ds_map_create", F_DsMapCreate, {});
    Owned refs = Parse("[\"@ref ds_map(0)\",\"@ref instance(123)\",\"@ref sprite(x)\",\"@ref nothing(1)\",\"@ref ds_map(7)\"]");
    items = refs->pArray->m_Array;
    EXPECT_EQ(items[0].v64, MakeRef(REF_DS_MAP_TYPE, 0).v64);
    EXPECT_EQ(items[1].v64, MakeRef(0x4000001, -4).v64);
    EXPECT_EQ(items[2].v64, MakeRef(0x1000001, -1).v64);
    EXPECT_EQ(items[3].Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(RefIndex(items[4]), -1);
    // the text null is undefined without an error; not a string is refused
    EXPECT_EQ(errors_.During([&] { EXPECT_EQ(Parse("null")->Kind(), VALUE_UNDEFINED); }), "");
    EXPECT_NE(ErrorOf("json_parse", F_JsonDecodeExt, {Real(1)}).find("json_parse : expects a string argument"), std::string::npos);
    // bools: json_decode stores reals, json_parse bools
    Owned map = Call("json_decode", F_JsonDecode, {Str("{\"a\":true}").v});
    Owned a = Call("ds_map_find_value", F_DsMapFindValue, {map.v, Str("a").v});
    EXPECT_EQ(a->kind, VALUE_REAL);
    EXPECT_EQ(Parse("{\"a\":true}")->pObj->FindValue("a")->kind, VALUE_BOOL);
}

TEST_F(Json, DecodeIntoDataStructures)
{
    Owned list = Call("json_decode", F_JsonDecode, {Str("[1,2]").v});
    EXPECT_EQ(RefType(list.v), REF_DS_MAP_TYPE);
    EXPECT_EQ(Call("ds_map_is_list", F_DsMapIsList, {list.v, Str("default").v}).Real(), 1);
    Owned id = Call("ds_map_find_value", F_DsMapFindValue, {list.v, Str("default").v});
    EXPECT_EQ(Call("ds_list_size", F_DsListSize, {id.v}).Real(), 2);
    for (const char* text : {"null", "hello"}) {
        Owned m = Call("json_decode", F_JsonDecode, {Str(text).v});
        EXPECT_EQ(Call("ds_map_find_value", F_DsMapFindValue, {m.v, Str("default").v}).Text(), text);
    }
    Owned number = Call("json_decode", F_JsonDecode, {Real(4.5)});
    EXPECT_EQ(Call("ds_map_find_value", F_DsMapFindValue, {number.v, Str("default").v}).Real(), 4.5);
    // destroying the top map destroys what it holds
    Owned nested = Call("json_decode", F_JsonDecode, {Str("{\"m\":{\"l\":[[1],{}]}}").v});
    int highest, lists, maps;
    EXPECT_EQ(CountDsMapEntries(&highest, &maps), 7);
    Call("ds_map_destroy", F_DsMapDestroy, {nested.v});
    EXPECT_EQ(CountDsMapEntries(&highest, &maps), 4);
    EXPECT_EQ(CountDsListEntries(&highest, &lists), 1);
    // nesting deeper than 128 is an error for json_parse and plain text for json_decode
    std::string deep(200, '[');
    deep += std::string(200, ']');
    EXPECT_NE(ErrorOf("json_parse", F_JsonDecodeExt, {Str(deep.c_str()).v}).find("JSON parse error"), std::string::npos);
    Owned text = Call("json_decode", F_JsonDecode, {Str(deep.c_str()).v});
    EXPECT_EQ(Call("ds_map_find_value", F_DsMapFindValue, {text.v, Str("default").v}).Text(), deep);
}

TEST_F(Json, CyclesEndInNull)
{
    QFObjectBase* s = NewStruct();
    g_pGlobal->Add("keep", s, 0);
    RValue self = ObjectValue(s);
    s->Add("me", self, 0);
    s->Add("n", 1.0, 0);
    json_object* got = json_tokener_parse(Stringify(self).c_str());
    json_object* me = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(got, "me", &me));
    EXPECT_EQ(me, nullptr);
    json_object_put(got);
    // a map holding itself is written once more, nested, before the cycle is cut
    Owned m = Call("ds_map_create", F_DsMapCreate, {});
    Call("ds_map_add_map", F_DsMapAddMap, {m.v, Str("me").v, m.v});
    EXPECT_EQ(Call("json_encode", F_JsonEncode, {m.v}).Text(), "{\"me\":{\"me\":null}}");
    Call("ds_map_replace", F_DsMapReplace, {m.v, Str("me").v, Real(0)});
}

std::vector<std::string> g_revived;

void Reviver(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0) g_revived.push_back(RValueText(args[0]));
    if (argc > 1) COPY_RValue(&result, &args[1]);
}

TEST_F(Json, ReviverSeesChildrenFirstAndStrictModeDecides)
{
    Function_Add("test_reviver", Reviver, 2, true);
    int index = -1;
    ASSERT_TRUE(Code_Function_Find("test_reviver", &index));
    RValue args[2] = {Undefined(), Real(index)};
    Owned method;
    F_Method(method.v, nullptr, nullptr, 2, args);
    AddGlobalObject(method->pObj);
    g_revived.clear();
    Owned parsed = Call("json_parse", F_JsonDecodeExt, {Str("[1,2,3]").v, method.v});
    EXPECT_EQ(g_revived, std::vector<std::string>({"2", "1", "0", ""}));
    EXPECT_EQ(parsed->pArray->length, 3);
    g_revived.clear();
    Call("json_stringify", F_JsonEncodeExt, {parsed.v, Bool(false), method.v});
    EXPECT_EQ(g_revived, std::vector<std::string>({"", "0", "1", "2"}));

    EXPECT_NE(ErrorOf("json_parse", F_JsonDecodeExt, {Str("{\"a\":1} x").v}).find("extra characters at the end of JSON"),
              std::string::npos);
    EXPECT_EQ(ErrorOf("json_parse", F_JsonDecodeExt, {Str("{\"a\":1} \t\n").v}), "");
    g_strictJsonHandling = false;
    EXPECT_EQ(ErrorOf("json_parse", F_JsonDecodeExt, {Str("{\"a\":1} x").v}), "");
}

// What a replacer does besides answering: told each key, and whether another thread
// could take the data-structure lock while it ran.
std::function<void(const std::string&)> g_replacerAction;
bool g_replacerUnderLock = false;

void Replacer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (g_DsMutex != nullptr) {
        bool taken = false;
        std::thread([&taken] {
            taken = g_DsMutex->TryLock();
            if (taken) g_DsMutex->Unlock();
        }).join();
        if (!taken) g_replacerUnderLock = true;
    }
    if (argc > 0 && g_replacerAction) g_replacerAction(RValueText(args[0]));
    if (argc > 1) COPY_RValue(&result, &args[1]);
}

// A replacer is a script: it runs without the data-structure lock (held, another thread
// taking the request lock and then this one would deadlock against it), and what it does
// to the map, list or struct being walked never breaks the walk. A map walked from inside
// a replacer (json_encode there) leaves out the entries it removed and ends where the map
// went; a struct keeps the members it had when its walk began.
TEST_F(Json, AReplacerRunsWithoutTheLockAndItsChangesLeaveTheWalkWhole)
{
    Function_Add("test_replacer", Replacer, 2, true);
    int index = -1;
    ASSERT_TRUE(Code_Function_Find("test_replacer", &index));
    RValue margs[2] = {Undefined(), Real(index)};
    Owned method;
    F_Method(method.v, nullptr, nullptr, 2, margs);
    AddGlobalObject(method->pObj);

    Owned map, list;
    QFObjectBase* walked = nullptr;
    std::string encoded;                          // json_encode's text, from inside the replacer
    bool once = false;
    auto first = [&once] { return !std::exchange(once, true); };
    struct Case {
        const char* what;
        bool throughMap;                          // json_encode of the map, else json_stringify of the struct
        std::function<void(const std::string&)> action;
        std::vector<std::string> members;         // of the text made, in any order
    };
    const Case cases[] = {
        {"makes and frees a map at every key", true,
         [&](const std::string&) {
             Owned other = Call("ds_map_create", F_DsMapCreate, {});
             Call("ds_map_destroy", F_DsMapDestroy, {other.v});
         },
         {"a", "b", "c", "l"}},
        {"deletes the other entries", true,
         [&](const std::string& key) {
             if (!first()) return;
             for (const char* k : {"a", "b", "c", "l"})
                 if (key != k) Call("ds_map_delete", F_DsMapDelete, {map.v, Str(k).v});
         },
         {"*"}},
        {"destroys the map", true,
         [&](const std::string&) {
             if (first()) Call("ds_map_destroy", F_DsMapDestroy, {map.v});
         },
         {"*"}},
        {"adds three hundred entries", true,
         [&](const std::string&) {
             if (!first()) return;
             for (int i = 0; i < 300; ++i)
                 Call("ds_map_add", F_DsMapAdd, {map.v, Str(("n" + std::to_string(i)).c_str()).v, Real(i)});
         },
         {"a", "b", "c", "l"}},
        {"destroys the list", true,
         [&](const std::string& key) {
             if (key == "0") Call("ds_list_destroy", F_DsListDestroy, {list.v});
         },
         {"a", "b", "c", "l"}},
        {"adds a hundred members to the struct", false,
         [&](const std::string& key) {
             if (key.empty() || !first()) return;   // the struct itself is told first
             for (int i = 0; i < 100; ++i) walked->Add(("m" + std::to_string(i)).c_str(), double(i), 0);
         },
         {"a", "b", "c", "inner"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map = Call("ds_map_create", F_DsMapCreate, {});
        for (const char* k : {"a", "b", "c"}) Call("ds_map_add", F_DsMapAdd, {map.v, Str(k).v, Real(1)});
        list = Call("ds_list_create", F_DsListCreate, {});
        for (double d : {1.0, 2.0, 3.0}) Call("ds_list_add", F_DsListAdd, {list.v, Real(d)});
        Call("ds_map_add_list", F_DsMapAddList, {map.v, Str("l").v, list.v});
        walked = NewStruct();
        g_pGlobal->Add("walked", walked, 0);
        for (const char* k : {"a", "b", "c"}) walked->Add(k, 1.0, 0);
        QFObjectBase* inner = NewStruct();
        inner->Add("x", 2.0, 0);
        walked->Add("inner", inner, 0);

        once = false;
        encoded.clear();
        g_replacerUnderLock = false;
        g_replacerAction = [&](const std::string& key) {
            if (c.throughMap && key.empty()) {
                encoded = Call("json_encode", F_JsonEncode, {map.v}).Text();
                return;
            }
            c.action(key);
        };
        const std::string text = Call("json_stringify", F_JsonEncodeExt, {c.throughMap ? Real(0) : ObjectValue(walked),
                                                                          Bool(false), method.v}).Text();
        g_replacerAction = nullptr;
        EXPECT_FALSE(g_replacerUnderLock);

        json_object* got = json_tokener_parse((c.throughMap ? encoded : text).c_str());
        ASSERT_NE(got, nullptr) << (c.throughMap ? encoded : text);
        std::vector<std::string> members;
        json_object_object_foreach(got, key, value) {
            (void)value;
            members.push_back(key);
        }
        json_object_put(got);
        if (c.members == std::vector<std::string>{"*"}) {
            EXPECT_EQ(members.size(), 1u) << (c.throughMap ? encoded : text);
        } else {
            std::sort(members.begin(), members.end());
            EXPECT_EQ(members, c.members) << (c.throughMap ? encoded : text);
        }
        if (c.throughMap && std::string(c.what) == "destroys the list") {
            EXPECT_NE(encoded.find("\"l\":[1.0]"), std::string::npos) << encoded;
        }
        if (themaps.Get(RefIndex(map.v)) != nullptr) Call("ds_map_destroy", F_DsMapDestroy, {map.v});
        g_pGlobal->Add("walked", 0.0, 0);
    }
}

} // namespace

namespace {

// The text form that secure map saves use, both ways.
TEST_F(Json, MapToJsonAndBack)
{
    Owned m = Call("ds_map_create", F_DsMapCreate, {});
    Call("ds_map_add", F_DsMapAdd, {m.v, Str("score").v, Real(12)});
    char* text = nullptr;
    DSMapToJSON(RefIndex(m.v), &text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "{ \"score\": 12.0 }");
    const int copy = JSONToDSMap(text, -1);
    ASSERT_NE(themaps.Get(copy), nullptr);
    EXPECT_EQ(themaps.Get(copy)->Find(Str("score").p())->v.val, 12.0);
    EXPECT_EQ(JSONToDSMap("{\"more\":1}", copy), -1);
    EXPECT_EQ(themaps.Get(copy)->Size(), 2);
    EXPECT_EQ(JSONToDSMap("[1]", -1), -1);
    EXPECT_EQ(JSONToDSMap("not json", -1), -1);
    DSMapToJSON(99, &text);                       // no such map: the text stays
    EXPECT_EQ(std::string(text), "{ \"score\": 12.0 }");
    QFFree(text);
}

} // namespace
