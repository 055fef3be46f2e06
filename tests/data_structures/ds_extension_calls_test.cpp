// The plain data-structure calls of native code: what they add to maps and lists, the
// kinds they store, and ids that name nothing refused as for scripts.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/ds_extension_calls.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/json_encode.h"
#include "script/code_function.h"
#include "support/output_capture.h"

namespace {

class DsExtensionCalls : public ::testing::Test {
protected:
    // The suite's other tests fill the built-in table themselves: it is emptied again.
    void SetUp() override
    {
        int id = -1;
        m_registered = !Code_Function_Find("ds_map_create", &id);
        if (m_registered) InitDataStructuresFunctions();
    }
    void TearDown() override
    {
        if (m_registered) FINALIZE_Code_Function();
    }
    bool m_registered = false;
    static std::string Json(int map)
    {
        char* text = nullptr;
        DSMapToJSON(map, &text);
        std::string out = text != nullptr ? text : "<none>";
        QFFree(text);
        return out;
    }
    ErrorCapture errors;
};

TEST_F(DsExtensionCalls, MapsAndListsFilledFromNativeCode)
{
    const int map = dsMapCreate();
    const int list = dsListCreate();
    const int inner = dsMapCreate();
    ASSERT_GE(map, 0);
    ASSERT_GE(list, 0);
    dsMapAddInt(inner, "n", 3);
    dsListAddInt(list, 7);
    dsListAddDouble(list, 2.5);
    dsListAddString(list, "text");
    dsListAddInt64(list, int64_t(1) << 40);
    dsListAddMap(list, inner);
    dsMapAddString(map, "name", "Vexra");
    dsMapAddDouble(map, "d", 0.5);
    dsMapAddInt64(map, "big", 5);
    dsMapAddList(map, "list", list);
    dsMapAddString(map, "name", "second");           // an existing key keeps its value
    EXPECT_EQ(dsListGetSize(list), 5);
    EXPECT_EQ(std::string(dsListGetValueString(list, 2)), "text");
    EXPECT_EQ(dsListGetValueString(list, 0), nullptr);
    EXPECT_EQ(dsListGetValueString(list, 99), nullptr);
    EXPECT_EQ(dsListGetValueDouble(list, 1), 2.5);
    EXPECT_EQ(dsListGetValueDouble(list, 99), 0.0);
    // The nested list and map are marked: the JSON text holds them as structures.
    const std::string json = Json(map);
    for (const char* part : {"\"list\": [ 7.0, 2.5, \"text\", 1099511627776", "{ \"n\": 3.0 } ]", "\"name\": \"Vexra\"",
                             "\"d\": 0.5", "\"big\": 5"})
        EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
    dsListClear(list);
    EXPECT_EQ(dsListGetSize(list), 0);
    dsMapClear(map);
    EXPECT_EQ(Json(map), "{ }");
    DestroyDsMap(map, true);
    DestroyDsMap(inner, true);
}

// The map-filling calls add a key only once, with the kind of value each form says.
TEST_F(DsExtensionCalls, MapFillingCallsAddAbsentKeysOnly)
{
    const int map = dsMapCreate();
    RValue text;
    SetUndefined(&text);
    QFSetString(&text, "copied");
    char word[] = "word";
    EXPECT_TRUE(F_DsMapAdd_Internal(map, "r", 1.5));
    EXPECT_FALSE(F_DsMapAdd_Internal(map, "r", 2.5)) << "the key is present";
    EXPECT_TRUE(F_DsMapAdd_Internal(map, "i", 1099511627776LL, false));
    EXPECT_TRUE(F_DsMapAdd_Internal(map, "v", &text));
    EXPECT_TRUE(F_DsMapAdd_Internal(map, "s", "text"));
    EXPECT_TRUE(F_DsMapAdd_Internal(map, 7.0, 0.25));
    EXPECT_FALSE(F_DsMapAdd_Internal(map, 7.0, word));
    EXPECT_TRUE(F_DsMapAdd_Internal(map, 8.0, word));
    FREE_RValue(&text);
    EXPECT_FALSE(F_DsMapAdd_Internal(9999, "r", 1.0)) << "no such map";
    const std::string json = Json(map);
    for (const char* part : {"\"r\": 1.5", "\"i\": 1099511627776", "\"v\": \"copied\"", "\"s\": \"text\"",
                             "\"7\": 0.25", "\"8\": \"word\""})
        EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
    CDS_Map* m = GetDsMap(map);
    RValue key;
    SetReal(&key, 0);
    QFSetString(&key, "i");
    MapStore* stored = m->Find(&key);
    FREE_RValue(&key);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->v.Kind(), VALUE_INT64);
    DestroyDsMap(map, true);
}

TEST_F(DsExtensionCalls, IdsThatNameNothing)
{
    EXPECT_TRUE(ErrorCapture::Suppressed([] { EXPECT_EQ(dsListGetSize(9999), 0); }));
    EXPECT_TRUE(ErrorCapture::Suppressed([] { dsListAddInt(9999, 1); }));
    int size = -1;
    EXPECT_FALSE(bufferGetContents(-1, nullptr, &size));
    EXPECT_FALSE(bufferGetContents(1 << 20, nullptr, &size));
    EXPECT_EQ(size, -1);
    EXPECT_FALSE(bufferResize(-1, 10));
}

// Only a grow buffer is resized; the others answer false and keep their size.
TEST_F(DsExtensionCalls, BufferResizeChangesOnlyAGrowBuffer)
{
    struct Case {
        eBuffer_Format format;
        bool resized;
    };
    for (const Case c : {Case{eBuffer_Format_Grow, true}, Case{eBuffer_Format_Fixed, false},
                         Case{eBuffer_Format_Wrap, false}, Case{eBuffer_Format_Fast, false}}) {
        const int buffer = CreateBuffer(16, c.format, 1);
        ASSERT_GE(buffer, 0);
        EXPECT_EQ(bufferResize(buffer, 1024), c.resized) << c.format;
        int size = -1;
        EXPECT_TRUE(bufferGetContents(buffer, nullptr, &size));
        EXPECT_EQ(size, c.resized ? 1024 : 16) << c.format;
        FreeIBuffer(buffer);
    }
}

// An extension library binds these by their plain names, which the executable exports.
TEST_F(DsExtensionCalls, CallsAreFoundByTheirPlainNames)
{
    struct Case {
        const char* name;
        void* call;
    };
    const Case cases[] = {
        {"dsMapCreate", reinterpret_cast<void*>(&dsMapCreate)},
        {"dsMapClear", reinterpret_cast<void*>(&dsMapClear)},
        {"dsMapAddInt", reinterpret_cast<void*>(&dsMapAddInt)},
        {"dsMapAddDouble", reinterpret_cast<void*>(&dsMapAddDouble)},
        {"dsMapAddInt64", reinterpret_cast<void*>(&dsMapAddInt64)},
        {"dsMapAddString", reinterpret_cast<void*>(&dsMapAddString)},
        {"dsMapAddPtr", reinterpret_cast<void*>(&dsMapAddPtr)},
        {"dsMapAddList", reinterpret_cast<void*>(&dsMapAddList)},
        {"dsMapAddRValue", reinterpret_cast<void*>(&dsMapAddRValue)},
        {"dsListCreate", reinterpret_cast<void*>(&dsListCreate)},
        {"dsListClear", reinterpret_cast<void*>(&dsListClear)},
        {"dsListAddInt", reinterpret_cast<void*>(&dsListAddInt)},
        {"dsListAddInt64", reinterpret_cast<void*>(&dsListAddInt64)},
        {"dsListAddDouble", reinterpret_cast<void*>(&dsListAddDouble)},
        {"dsListAddString", reinterpret_cast<void*>(&dsListAddString)},
        {"dsListAddMap", reinterpret_cast<void*>(&dsListAddMap)},
        {"dsListGetValueString", reinterpret_cast<void*>(&dsListGetValueString)},
        {"dsListGetValueDouble", reinterpret_cast<void*>(&dsListGetValueDouble)},
        {"dsListGetSize", reinterpret_cast<void*>(&dsListGetSize)},
        {"bufferGetContents", reinterpret_cast<void*>(&bufferGetContents)},
        {"bufferResize", reinterpret_cast<void*>(&bufferResize)},
    };
    for (const Case& c : cases) EXPECT_EQ(dlsym(RTLD_DEFAULT, c.name), c.call) << c.name;
    using Create = int (*)();
    const auto create = reinterpret_cast<Create>(dlsym(RTLD_DEFAULT, "dsMapCreate"));
    ASSERT_NE(create, nullptr);
    const int map = create();
    reinterpret_cast<void (*)(int, const char*, const char*)>(dlsym(RTLD_DEFAULT, "dsMapAddString"))(map, "k", "v");
    EXPECT_EQ(Json(map), R"({ "k": "v" })");
    DestroyDsMap(map, true);
}

}  // namespace
