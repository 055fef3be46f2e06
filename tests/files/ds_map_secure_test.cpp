// Secure map saves: a map with nested lists and maps round-trips through a file and a
// buffer on the same device; a damaged save, another device's save, a short file and a
// missing one load nothing. The saved bytes are the key, then the base64 of the JSON
// text and its zero byte (checked against Python's base64 module).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "data/ds_builtins.h"
#include "data/ds_map.h"
#include "data/ds_map_secure.h"
#include "data/ds_tables.h"
#include "data/json_encode.h"
#include "files_support.h"
#include "platform/os/os_queries.h"

namespace {

class SecureMaps : public FileAreas {
protected:
    void SetUp() override
    {
        FileAreas::SetUp();
        int id = -1;
        if (!Code_Function_Find("ds_map_create", &id)) InitDataStructuresFunctions();
    }
    static int IdOf(const RValue& handle) { return int32_t(handle.v64 & 0xFFFFFFFF); }
    std::string Json(const RValue& map)
    {
        char* text = nullptr;
        DSMapToJSON(IdOf(map), &text);
        std::string out = text != nullptr ? text : "<none>";
        QFFree(text);
        return out;
    }
    std::string SavedFile(const char* name)
    {
        std::ifstream in(m_save + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    RValue MakeMap()
    {
        RValue map = Call("ds_map_create", {});
        RValue list = Call("ds_list_create", {});
        Call("ds_list_add", {list, Real(1), Str("two")});
        RValue inner = Call("ds_map_create", {});
        Call("ds_map_add", {inner, Str("deep"), Real(2.5)});
        Call("ds_map_add", {map, Str("name"), Str("Vexra \"cup\" é")});
        Call("ds_map_add", {map, Str("score"), Real(12345)});
        Call("ds_map_add_list", {map, Str("list"), list});
        Call("ds_map_add_map", {map, Str("inner"), inner});
        return map;
    }
};

// The device key depends only on the device id; digests of the salted id and the salt.
TEST(SecureMapKey, TenGroupsOfHexFromTheDeviceId)
{
    for (const char* id : {"d8c5c1d1e2b5bfbf03fa5eb72f8bde0b30ea27d6", "NOT YET SUPPORTED", "x", ""}) {
        const std::string key = DsMapSecureKeyFor(id);
        ASSERT_EQ(key.size(), 80u) << id;
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        EXPECT_EQ(DsMapSecureKeyFor(id), key) << id;
    }
    EXPECT_NE(DsMapSecureKeyFor("a"), DsMapSecureKeyFor("b"));
    EXPECT_EQ(DsMapSecureKey(), DsMapSecureKeyFor(GetUDID()));
    // base64.b64encode(b'{ }\0') and b'{ "a": 1 }\0'
    EXPECT_EQ(DsMapSecureEncode("K", "{ }"), "KeyB9AA==");
    EXPECT_EQ(DsMapSecureEncode("", "{ \"a\": 1 }"), "eyAiYSI6IDEgfQA=");
}

TEST_F(SecureMaps, FileRoundTripAndRefusals)
{
    const RValue map = MakeMap();
    const std::string json = Json(map);
    EXPECT_EQ(CallReal("ds_map_secure_save", {map, Str("secure.dat")}), 0);
    const std::string saved = SavedFile("secure.dat");
    ASSERT_GT(saved.size(), 80u);
    EXPECT_EQ(saved.substr(0, 80), DsMapSecureKey());
    EXPECT_EQ(saved.substr(80), DsMapSecureEncode("", json));

    const RValue loaded = Call("ds_map_secure_load", {Str("secure.dat")});
    EXPECT_EQ(int32_t(loaded.v64 >> 32), REF_DS_MAP_TYPE);
    EXPECT_NE(IdOf(loaded), IdOf(map));
    EXPECT_EQ(Json(loaded), json);
    EXPECT_EQ(Json(map), json);

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string otherDevice = DsMapSecureEncode(DsMapSecureKeyFor(GetUDID() + "-elsewhere"), json);
    std::string firstAltered = saved;
    firstAltered[0] = firstAltered[0] == 'a' ? 'b' : 'a';
    std::string bodyDamaged = saved;
    bodyDamaged[85] = '*';
    const Case cases[] = {
        {"another device", otherDevice},
        {"first character altered", firstAltered},
        {"body damaged", bodyDamaged},
        {"shorter than the key", saved.substr(0, 40)},
        {"key only", saved.substr(0, 80)},
        {"not JSON", DsMapSecureEncode(DsMapSecureKey(), "[1, 2]")},
    };
    for (const Case& c : cases) {
        std::ofstream(m_save + "bad.dat", std::ios::binary) << c.bytes;
        EXPECT_EQ(IdOf(Call("ds_map_secure_load", {Str("bad.dat")})), -1) << c.what;
    }
    const RValue missing = Call("ds_map_secure_load", {Str("missing.dat")});
    EXPECT_EQ(IdOf(missing), -1);
    EXPECT_EQ(CallReal("ds_exists", {missing, Real(1)}), 0);

    // An empty map saves its JSON text too.
    const RValue empty = Call("ds_map_create", {});
    Call("ds_map_secure_save", {empty, Str("empty.dat")});
    EXPECT_EQ(SavedFile("empty.dat").substr(80), DsMapSecureEncode("", Json(empty)));
    EXPECT_EQ(Json(Call("ds_map_secure_load", {Str("empty.dat")})), Json(empty));
}

TEST_F(SecureMaps, BufferRoundTrip)
{
    const RValue map = MakeMap();
    const RValue buffer = Call("buffer_create", {Real(16), Real(1), Real(1)});   // grow, alignment 1
    EXPECT_EQ(CallReal("ds_map_secure_save_buffer", {map, buffer}), 0);
    Call("buffer_seek", {buffer, Real(0), Real(0)});
    const RValue loaded = Call("ds_map_secure_load_buffer", {buffer});
    EXPECT_NE(IdOf(loaded), -1);
    EXPECT_EQ(Json(loaded), Json(map));
    Call("buffer_seek", {buffer, Real(0), Real(0)});
    Call("buffer_write", {buffer, Real(11), Str("0000")});        // the key no longer matches
    Call("buffer_seek", {buffer, Real(0), Real(0)});
    EXPECT_EQ(IdOf(Call("ds_map_secure_load_buffer", {buffer})), -1);
    Call("buffer_delete", {buffer});

    // A wrapping buffer the save fills to its last byte: the load asks for one byte more
    // than the text, which comes round from the buffer's start, and still loads the map.
    const double size = double(DsMapSecureEncode(DsMapSecureKey(), Json(map)).size());
    const RValue wrap = Call("buffer_create", {Real(size), Real(2), Real(1)});
    EXPECT_EQ(CallReal("ds_map_secure_save_buffer", {map, wrap}), 0);
    EXPECT_EQ(CallReal("buffer_tell", {wrap}), 0) << "the save wrapped to the start";
    const RValue fromWrap = Call("ds_map_secure_load_buffer", {wrap});
    EXPECT_NE(IdOf(fromWrap), -1);
    EXPECT_EQ(Json(fromWrap), Json(map));
    Call("buffer_delete", {wrap});
}

}  // namespace
