// Writes the seed inputs of every harness with the project's own writers:
//   fuzz_make_seeds OUTPUT_FOLDER     (one subfolder per harness)
// The committed seeds in fuzz/corpus/ are this program's output; regression inputs
// found by fuzzing sit beside them and are not made here.
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/instance.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "data/buffer.h"
#include "data/saved_globals.h"
#include "data/stream.h"
#include "draw/sprite.h"
#include "file_bytes.h"
#include "gamedata/game_data_writer.h"
#include "rollback/rollback_runtime.h"
#include "runner/object_main.h"
#include "script/variable_main.h"
#include "support/harness.h"
#include "support/rollback_state_world.h"
#include "support/runtime.h"
#include "support/saved_game_world.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Set once in main before the first seed is written; Save builds its paths from it, and
// Regressions reads a finished seed back through it.
fs::path g_out;

void Save(const char* harness, const char* name, const Bytes& bytes)
{
    const fs::path folder = g_out / harness;
    fs::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed when this statement ends.
    // Regressions depends on that when it opens instance_record/plain later in the same run.
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void SaveText(const char* harness, const char* name, const std::string& text)
{
    // The length comes from the string object, not from a terminator, so a zero byte inside the
    // text reaches the file.
    Save(harness, name, Bytes(text.begin(), text.end()));
}

// Copies only the used part of the buffer, since a growing buffer may have more allocated than
// written. The copy outlives the buffer, which the callers keep on their stack.
Bytes Taken(IBuffer& buffer) { return Bytes(buffer.m_pData, buffer.m_pData + buffer.m_UsedSize); }

Bytes ValueBytes(const RValue& value)
{
    IBuffer out(16, eBuffer_Format_Grow, 1);
    value.Serialise(&out);
    return Taken(out);
}

// The caller owns the string in the result and gives it back with FREE_RValue.
RValue Text(const char* text)
{
    RValue v;
    SetUndefined(&v);
    QFCreateString(&v, text);
    return v;
}

// [1.5, "ab", [int64]] and friends.
RValue NestedArray()
{
    RValue inner, outer, item;
    SetUndefined(&inner);
    SetUndefined(&outer);
    // 1099511627779, which needs more than 32 bits: a reader that took only the low word would get
    // 3.
    item.v64 = (int64_t(1) << 40) + 3;
    item.flags = 0;
    item.kind = VALUE_INT64;
    SET_RValue(&inner, &item, nullptr, 0);
    SetReal(&item, 1.5);
    SET_RValue(&outer, &item, nullptr, 0);
    RValue ab = Text("ab");
    SET_RValue(&outer, &ab, nullptr, 1);
    SET_RValue(&outer, &inner, nullptr, 2);
    // The outer array holds its own references to both values by now, so the local ones are
    // dropped before it is returned.
    FREE_RValue(&ab);
    FREE_RValue(&inner);
    return outer;
}

void SavedValues()
{
    // One RValue is reused for every seed. Strings and arrays are freed before the next value goes
    // in; the plain numbers need no freeing.
    RValue v;
    SetReal(&v, -2.25);
    Save("saved_value", "real", ValueBytes(v));
    v = Text("h\xc3\xa9llo");
    Save("saved_value", "string", ValueBytes(v));
    FREE_RValue(&v);
    v = NestedArray();
    Save("saved_value", "nested_array", ValueBytes(v));
    FREE_RValue(&v);
    // The whole 64-bit field is cleared first, so nothing of the array pointer stays beside the
    // 32-bit value.
    v.v64 = 0;
    v.v32 = -5;
    v.flags = 0;
    v.kind = VALUE_INT32;
    Save("saved_value", "int32", ValueBytes(v));
    v.v64 = 0x0100000100000007ll;
    v.kind = VALUE_REF;
    Save("saved_value", "ref", ValueBytes(v));
}

void InstanceRecords()
{
    // Two objects are added first because the instances below are made with object numbers 0 and
    // 1.
    Object_Init();
    Object_Add();
    Object_Add();
    Sprite_AddEmpty("spr_seed");
    auto record = [](CInstance* inst) {
        IBuffer out(16, eBuffer_Format_Grow, 1);
        inst->Serialise(&out);
        return Taken(out);
    };
    // This instance gets no variables, so its record ends in a variable count of 0. Regressions
    // relies on that: it cuts off those last four bytes and appends a count and a variable of its
    // own.
    auto* plain = new CInstance(320.25f, -48.5f, 100123, 0, false);
    plain->i_timer[2] = 5;
    Save("instance_record", "plain", record(plain));

    auto* path = new CInstance(-8.0f, 12.0f, 100124, 1, false);
    path->pPath = new InstancePathData();
    path->pPath->i_pathindex = 4;
    path->pPath->i_pathspeed = 2.0f;
    RValue v;
    SetReal(&v, 1.5);
    // InternalGetQFVar hands out the slot to write into, and COPY_RValue fills it, so the local
    // value can be freed or reused afterwards. The three slots cover a number, a string and a
    // nested array.
    COPY_RValue(path->InternalGetQFVar(100000), &v);
    v = Text("kept");
    COPY_RValue(path->InternalGetQFVar(100001), &v);
    FREE_RValue(&v);
    v = NestedArray();
    COPY_RValue(path->InternalGetQFVar(100002), &v);
    FREE_RValue(&v);
    Save("instance_record", "path_and_variables", record(path));
    FINALIZE_Instance_Class();
}

void SavedGlobals()
{
    g_nGlobalVariables = 3;
    fuzz::MakeGlobalRoot();
    // The scope head points at the global object just made. It is cleared again below before
    // FreeEveryObject, so it does not keep pointing at a freed object.
    g_pScopeHead = g_pGlobal;
    Variable_Global_Init();
    Variable_Global_Declare(100001);
    RValue v;
    SetReal(&v, 4.0);
    Variable_Global_SetVar(100000, ARRAY_INDEX_NO_INDEX, &v);
    v = Text("saved");
    Variable_Global_SetVar(100003, ARRAY_INDEX_NO_INDEX, &v);
    FREE_RValue(&v);
    v = NestedArray();
    Variable_Global_SetVar(100004, ARRAY_INDEX_NO_INDEX, &v);
    FREE_RValue(&v);
    IBuffer out(16, eBuffer_Format_Grow, 1);
    Variable_Global_Serialise(&out);
    // The declaration table starts thousands of bytes long; the seed keeps its head.
    Bytes bytes = Taken(out);
    // The second word of the saved form counts the declarations, and that many four-byte entries
    // follow from offset 8.
    int32_t declarations;
    std::memcpy(&declarations, bytes.data() + 4, 4);
    const int32_t kept = 4;
    // With 10 declarations this erases bytes 24 to 47 and keeps the four entries at 8 to 23. The
    // table must hold at least four entries, or the range would run backwards. The count is then
    // rewritten to match, so a reader finds the variables right after the kept entries.
    bytes.erase(bytes.begin() + 8 + 4 * kept, bytes.begin() + 8 + 4 * long(declarations));
    std::memcpy(bytes.data() + 4, &kept, 4);
    Save("saved_globals", "globals", bytes);
    g_pScopeHead = nullptr;
    fuzz::FreeEveryObject();
}

// Little-endian words and texts appended to an image; offsets are image offsets.
struct Image {
    Bytes bytes;
    uint32_t At() const { return uint32_t(bytes.size()); }
    // Returns the offset the word was written at, so a caller can store it as a pointer in a later
    // word.
    uint32_t Word(uint32_t w)
    {
        const uint32_t at = At();
        // Shifting puts the low byte first whatever the machine's byte order: 0xBEEF becomes EF BE
        // 00 00.
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
        return at;
    }
    uint32_t Text(const char* text)
    {
        const uint32_t at = At();
        // The terminator is copied too, then zeros pad to a multiple of four: "cursor" takes 7
        // bytes and fills 8.
        bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
        while (bytes.size() % 4 != 0) bytes.push_back(0);
        return at;
    }
    // Overwrites a word that must already be in the image. It fills in heads and tables whose
    // targets are only laid out after them.
    void Put(uint32_t at, uint32_t w)
    {
        for (int i = 0; i < 4; ++i) bytes[at + uint32_t(i)] = uint8_t(w >> (8 * i));
    }
};

// The head, two code entries, two scripts, the global scripts and the debug tables.
void CodeChunks(bool newFormat, bool oddDebugRecord = false)
{
    Image m;
    // Reserves the 32-byte head. Its words are offsets and lengths of tables that come later, so
    // they are filled in at the end. The first name therefore lies at 32, the second at 48 and the
    // source text at 72.
    for (int i = 0; i < 8; ++i) m.Word(0);
    const uint32_t name0 = m.Text("gml_Script_move");
    const uint32_t name1 = m.Text("gml_Object_car_Step_0");
    const uint32_t source = m.Text("x += 1;\ny = x;");
    // Entries: name, length, then (new form) locals/args, relative code offset, entry offset.
    uint32_t entries[2];
    for (int e = 0; e < 2; ++e) {
        entries[e] = m.Word(e == 0 ? name0 : name1);
        // The length in bytes of the two bytecode words that close the entry.
        m.Word(8);
        if (newFormat) {
            m.Word(0x00020001u | (e == 0 ? 0x2000u << 16 : 0));
            m.Word(8);                            // counted from this field: the bytecode follows the entry
            m.Word(0);
        }
        m.Word(0xC0DE0000u + uint32_t(e));
        m.Word(0x0000BEEFu);
    }
    // A table is a count followed by one offset per item, so two items take 12 bytes, the length
    // given in the head below.
    const uint32_t code = m.Word(2);
    m.Word(entries[0]);
    m.Word(entries[1]);
    const uint32_t script0 = m.Word(name0);
    // In the new form a script names its code by entry index, 0 or 1; in the old form this word is
    // the offset of the source text.
    m.Word(newFormat ? 0 : source);
    const uint32_t script1 = m.Word(name1);
    m.Word(newFormat ? 1 : source);
    const uint32_t scripts = m.Word(2);
    m.Word(script0);
    m.Word(script1);
    const uint32_t globals = m.Word(1);
    m.Word(0);
    // The debug table reaches the source through this word, one step more than a direct offset to
    // the text.
    const uint32_t sourceWord = m.Word(source);
    if (oddDebugRecord) m.bytes.push_back(0);    // records lie at any byte offset
    const uint32_t lines = m.Word(2);
    m.Word(0);
    m.Word(3);
    const uint32_t debug = m.Word(2);
    m.Word(sourceWord);
    m.Word(0);
    m.Word(lines);
    m.Word(0);
    // 7 for the new form and 6 for the old. Bit 1 marks the new entries and bit 2 the presence of
    // the code chunk, which the source_scripts variant below leaves out.
    m.Put(0, (newFormat ? 1u : 0u) | 2u | 4u);
    m.Put(4, code);
    m.Put(8, 12);
    m.Put(12, scripts);
    m.Put(16, 12);
    m.Put(20, globals);
    m.Put(24, 8);
    m.Put(28, debug);
    // The shifted image is saved under its own name only; going on would overwrite the old_entries
    // seed with it.
    if (oddDebugRecord) {
        Save("code_chunks", "regress_unaligned_debug_record", m.bytes);
        return;
    }
    Save("code_chunks", newFormat ? "new_entries" : "old_entries", m.bytes);
    if (!newFormat) {
        m.Put(0, 4u);                             // no code chunk: scripts carry source text
        Save("code_chunks", "source_scripts", m.bytes);
    }
}

void GameData()
{
    using namespace gamedata;
    // Parts refer to one another by name, so the object's sprite "s" and the instance's object "o"
    // must match names given here.
    Game g;
    g.sprites = {Sprite{.name = "s", .frames = {testbytes::Pattern(3, 2, 1)}}};
    g.objects = {Object{.name = "o", .sprite = "s", .events = {Event{.type = 3, .code = "step"}}}};
    Room room{.name = "r", .layers = {Layer{.name = "I"}}, .instances = {Instance{.object = "o"}}};
    g.rooms = {room};
    g.timelines = {Timeline{.name = "t", .moments = {{1, "m"}}}};
    g.languages = {{"en", "", {{"k", "v"}}}};
    Save("gamedata_dump", "small_game", WriteGameData(g));
}

// The body offset of each chunk of a game data file, by tag.
std::vector<std::pair<std::string, uint32_t>> ChunkBodies(const Bytes& file)
{
    std::vector<std::pair<std::string, uint32_t>> bodies;
    // The first 8 bytes are the file's own tag and length. Each chunk then has a four-byte tag, a
    // four-byte length and its body: a chunk at 8 with length 20 has its body at 16, and the next
    // one starts at 36.
    for (size_t at = 8; at + 8 <= file.size();) {
        uint32_t length;
        std::memcpy(&length, &file[at + 4], 4);
        bodies.emplace_back(std::string(reinterpret_cast<const char*>(&file[at]), 4), uint32_t(at + 8));
        // Widened before adding, because 8 plus a 32-bit length could wrap and send the walk
        // backwards.
        at += 8 + size_t(length);
    }
    return bodies;
}

void GameChunks()
{
    using namespace gamedata;
    Game g;
    g.objects = {Object{.name = "a", .events = {Event{.type = 0, .code = "create"}, Event{.type = 3, .code = "step"}},
                        .tags = {"red", "big"}},
                 Object{.name = "b", .parent = "a", .events = {Event{.type = 8, .code = "draw"}}, .tags = {"red"}}};
    Room room{.name = "r", .caption = "c", .creationCode = "enter", .enableViews = true, .views = {View{.visible = true}},
              .layers = {Layer{.name = "I"}},
              .instances = {Instance{.object = "a", .creationCode = "made"}, Instance{.object = "b", .x = 5}}};
    g.rooms = {room, Room{.name = "q"}};
    g.timelines = {Timeline{.name = "t", .moments = {{1, "m"}, {4, "n"}}}};
    g.languages = {{"en", "", {{"k", "v"}, {"l", "w"}}}, {"fr", "", {{"k", "x"}}}};
    const Bytes file = WriteGameData(g);
    for (const auto& [tag, body] : ChunkBodies(file)) {
        if (tag != "ROOM" && tag != "OBJT" && tag != "TMLN" && tag != "LANG" && tag != "TAGS" && tag != "OPTN") continue;
        // Each seed keeps the whole file, since offsets inside a chunk count from the file's
        // start. Only the first 8 bytes change: the tag of the chunk to load, then where its body
        // starts.
        Bytes seed = file;
        std::memcpy(&seed[0], tag.data(), 4);
        std::memcpy(&seed[4], &body, 4);
        std::string name = tag;
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        Save("game_chunks", name.c_str(), seed);
    }
}

void Streams()
{
    // Each value is preceded by the byte of the read that takes it.
    CStream s(0);
    // Writes the byte that the stream harness takes modulo 12 to pick its next read, so the codes
    // here must follow the cases of its switch.
    auto op = [&s](uint8_t code) { s.Write(&code, 1); };
    op(0);
    s.WriteInteger(-7);
    op(1);
    s.WriteInteger64(int64_t(1) << 40);
    op(2);
    s.WriteReal(2.5);
    op(3);
    s.WriteBoolean(true);
    op(4);
    s.WriteString("stream text");
    CStream inner(0);
    for (int i = 0; i < 64; ++i) inner.WriteInteger(i);
    op(5);
    // The position after writing from the start is the byte count, which ReadStream expects ahead
    // of the bytes.
    s.WriteInteger(int32_t(inner.GetPosition()));
    s.Write(inner.GetMemory(), inner.GetPosition());
    op(6);
    s.WriteCompressedStream(&inner);
    // Bit 0x10 is clear in 9, so this asks for a copy rather than a borrowed view.
    op(9);
    s.WriteInteger(8);
    op(10);
    Bytes bytes(static_cast<uint8_t*>(s.GetMemory()), static_cast<uint8_t*>(s.GetMemory()) + s.GetPosition());
    Save("stream", "every_read", bytes);

    CStream block(0);
    auto blockOp = [&block](uint8_t code) { block.Write(&code, 1); };
    blockOp(7);
    block.WriteCompressedStream(&inner);
    // 20 % 12 picks the seek case and 20 / 12 % 4 gives origin 1. The harness returns to its place
    // afterwards, so the final 6 asks for a compressed block with no bytes left.
    blockOp(8 + 12);                              // seek from the start
    block.WriteInteger(1);
    blockOp(6);
    Save("stream", "skip_and_seek",
         Bytes(static_cast<uint8_t*>(block.GetMemory()), static_cast<uint8_t*>(block.GetMemory()) + block.GetPosition()));
}

void RomDisks()
{
    Image m;
    m.Word(3);
    const uint32_t table = m.At();
    // Three entries of two words, length and offset. They end up as 32 bytes at 28, 7 bytes at 60,
    // and an empty file at 68, exactly the image's end.
    for (int i = 0; i < 6; ++i) m.Word(0);
    const uint32_t raw = m.At();
    m.bytes.insert(m.bytes.end(), {'R', 'A', 'W', ' '});
    m.Word(2);
    m.Word(2);
    m.Word(0);
    for (int i = 0; i < 16; ++i) m.bytes.push_back(0xFF);
    const uint32_t text = m.Text("cursor");
    m.Put(table, text - raw);
    m.Put(table + 4, raw);
    m.Put(table + 8, 7);
    m.Put(table + 12, text);
    m.Put(table + 16, 0);
    m.Put(table + 20, m.At());
    Save("rom_disk", "three_files", m.bytes);
}

void Texts()
{
    // The zero byte separates two texts. Before it stand UTF-8 sequences of two, three and four
    // bytes.
    SaveText("utf8", "mixed", std::string("h\xc3\xa9llo w\xe2\x82\xacrld \xf0\x9f\x98\x80") + '\0' + "\xe2\x82\xac");
    // The first text stops after two bytes of a three-byte sequence, so a decoder that trusts the
    // lead byte would step over the separator.
    SaveText("utf8", "cut_short", std::string("ab\xe2\x82") + '\0' + "b");
    SaveText("utf8", "spaces", std::string(" \t\xc2\xa0x\xe3\x80\x80y") + '\0' + "x");
    const char* numbers[][2] = {{"decimal", "  -12.5e3 "}, {"hex", "0x1F"},       {"int64", "9223372036854775807"},
                                {"bool", "true"},          {"infinity", "-Infinity"}, {"underbar", "1_000\n"}};
    for (const auto& n : numbers) SaveText("text_number", n[0], n[1]);
}

// ---------------------------------------------------------------- regressions
// Inputs that show faults found before the harnesses ran; each must now be refused
// or read within its budget.

void Append32(Bytes& b, uint32_t w)
{
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
}

// Arrays nested a thousand deep, each claiming every byte left after its head.
Bytes GreedyNestedArrays()
{
    Bytes b;
    // Each level takes 8 bytes, a kind and a count, so the heads fill 9,600 bytes and zeros the
    // other 4,400. The counts fall from 3,498 at the outermost level to 1,100 at the innermost.
    // Together they claim about 2.76 million elements out of 14,000 bytes.
    const size_t total = 14000, depth = 1200;
    for (size_t level = 0; level < depth; ++level) {
        Append32(b, VALUE_ARRAY);
        Append32(b, uint32_t((total - b.size() - 4) / 4));
    }
    b.resize(total, 0);
    return b;
}

void Regressions()
{
    const Bytes greedy = GreedyNestedArrays();
    Save("saved_value", "regress_greedy_nested_arrays", greedy);

    // The same arrays as the one variable of an instance record and of the globals.
    std::ifstream plainFile(g_out / "instance_record" / "plain", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. InstanceRecords
    // must have run already, as it writes the file read here.
    Bytes record((std::istreambuf_iterator<char>(plainFile)), std::istreambuf_iterator<char>());
    record.resize(record.size() - 4);             // the variable count
    Append32(record, 1);
    Append32(record, 100000);
    record.insert(record.end(), greedy.begin(), greedy.end());
    Save("instance_record", "regress_greedy_nested_arrays", record);
    Bytes globals;
    Append32(globals, 3);
    // No declarations, so the variable count, its id and the value follow at once.
    Append32(globals, 0);
    Append32(globals, 1);
    Append32(globals, 100000);
    globals.insert(globals.end(), greedy.begin(), greedy.end());
    Save("saved_globals", "regress_greedy_nested_arrays", globals);

    // A block of zeros that inflates over a thousand times its size.
    CStream zeros(8 << 20);
    CStream bomb(0);
    // Picks the compressed read. The seed is under about 8,400 bytes, which gives an inflate limit
    // below 50,000, far less than the 8 MiB the block holds.
    const uint8_t read = 6;
    bomb.Write(&read, 1);
    bomb.WriteCompressedStream(&zeros);
    Save("stream", "regress_inflate_bomb",
         Bytes(static_cast<uint8_t*>(bomb.GetMemory()), static_cast<uint8_t*>(bomb.GetMemory()) + bomb.GetPosition()));

    // Seeks past the end, then counted reads and copies there.
    CStream past(0);
    // The seek case from the start, then E8 03 00 00, which is 1000, in a stream only five bytes
    // long.
    for (uint8_t op : {uint8_t(8 + 12), uint8_t(0xE8), uint8_t(0x03), uint8_t(0), uint8_t(0)}) past.Write(&op, 1);
    Save("stream", "regress_reads_past_the_end",
         Bytes(static_cast<uint8_t*>(past.GetMemory()), static_cast<uint8_t*>(past.GetMemory()) + past.GetPosition()));

    // A game file whose tag table points a thousand times at one record of a thousand
    // tags, all one long text: listed in full, gigabytes.
    using namespace gamedata;
    Game g;
    g.rooms = {Room{.name = "r"}};
    Bytes file = WriteGameData(g);
    const uint32_t chunk = uint32_t(file.size());
    const uint32_t assets = 1000, tags = 1000, textLength = 5000;
    file.insert(file.end(), {'T', 'A', 'G', 'S'});
    Append32(file, 0);                            // the length, set below
    const uint32_t data = uint32_t(file.size());
    Append32(file, 1);                            // version
    Append32(file, 0);                            // no tag texts
    Append32(file, assets);
    // Past the three head words and the offset table, where the one shared record will start. This
    // and textAt are worked out ahead, so they must agree with the order of the appends below.
    const uint32_t recordAt = data + 12 + 4 * assets;
    for (uint32_t i = 0; i < assets; ++i) Append32(file, recordAt);
    const uint32_t textAt = recordAt + 8 + 4 * tags;
    Append32(file, 0);
    Append32(file, tags);
    // Listing it all would give 1,000 assets times 1,000 tags times 5,000 characters, 5 GB, from a
    // chunk of about 13 KB.
    for (uint32_t i = 0; i < tags; ++i) Append32(file, textAt);
    file.insert(file.end(), textLength, 'x');
    file.push_back(0);
    while (file.size() % 4 != 0) file.push_back(0);
    const uint32_t length = uint32_t(file.size()) - data;
    std::memcpy(&file[chunk + 4], &length, 4);
    // The file's own length word must grow too, or a reader that goes by it would stop before the
    // added chunk.
    const uint32_t form = uint32_t(file.size()) - 8;
    std::memcpy(&file[4], &form, 4);
    Save("gamedata_dump", "regress_shared_records", file);

    CodeChunks(false, true);
}

}  // namespace

// The harness's game saved whole, from another version, and cut short.
void SavedGames()
{
    // Starts from a clean state: the objects and variables of earlier seeds go first, and a new
    // global root replaces the one freed with them.
    fuzz::FreeEveryObject();
    FINALIZE_Variable_Main();
    fuzz::MakeGlobalRoot();
    fuzz::MakeSavedGameWorld();
    const Bytes game = fuzz::SavedGameBytes();
    Save("saved_game", "two_instances", game);
    Bytes older = game;
    const int32_t version = 853;
    // The version is the first word of a saved game; everything after it stays as saved.
    std::memcpy(older.data(), &version, 4);
    Save("saved_game", "version_853", older);
    Save("saved_game", "cut_short", Bytes(game.begin(), game.begin() + long(game.size() / 2)));
    fuzz::DropSavedGameWorld();
    fuzz::FreeEveryObject();
}

// The rollback harness's game state whole, cut short, and with a value of no kind.
void RollbackStates()
{
    fuzz::FreeEveryObject();
    FINALIZE_Variable_Main();
    fuzz::MakeGlobalRoot();
    // A fixed value keeps the state from depending on how many ids the earlier steps used.
    room_maxid = 100000;
    fuzz::MakeRollbackStateWorld();
    fuzz::RollbackGraphMaker(3).Make(3);
    const Bytes start = fuzz::SaveRollbackState().state;
    Save("rollback_state", "three_instances", start);
    Save("rollback_state", "cut_short", Bytes(start.begin(), start.begin() + long(start.size() / 2)));
    // The first graph's instances go before the second is made, so that the next state holds only
    // the new four.
    Run_Room->ClearAllInstances(false);
    fuzz::RollbackGraphMaker(8).Make(4);
    Save("rollback_state", "four_other_instances", fuzz::SaveRollbackState().state);
    fuzz::DropRollbackStateWorld();
    fuzz::FreeEveryObject();
}

// Players' preferences: a number, a text, and a struct holding an array and itself.
void RollbackPlayerPrefs()
{
    RValue v;
    SetReal(&v, 3.5);
    const Rollback::PlayerPref number(&v);
    Save("rollback_player_prefs", "number", Bytes(number.data, number.data + number.size));
    QFCreateString(&v, "red car");
    const Rollback::PlayerPref text(&v);
    Save("rollback_player_prefs", "text", Bytes(text.data, text.data + text.size));
    FREE_RValue(&v);
    QFObjectBase* s = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    SetObjectResult(v, s);
    RValue array;
    SetUndefined(&array);
    MakeArrayValue(&array, nullptr);
    RValue e;
    SetReal(&e, 2.0);
    // Only index 1 is written, so the array also has an element 0 that was not set here.
    SET_RValue_Array(&array, &e, nullptr, 1);
    s->Add("list", array, 0);
    // The struct now holds itself, so a writer that followed members without noting what it had
    // visited would not end.
    s->Add("me", v, 0);
    FREE_RValue(&array);
    const Rollback::PlayerPref nested(&v);
    Save("rollback_player_prefs", "struct", Bytes(nested.data, nested.data + nested.size));
    fuzz::FreeEveryObject();
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    g_out = argv[1];
    // The thread, the runtime and the global root are set up before any value is made. The steps
    // below share global state, so their order matters: Regressions needs a file from
    // InstanceRecords, and RollbackStates frees every object, so a new root is made before the
    // preferences.
    SetMainThread();
    fuzz::QuietRuntime();
    fuzz::MakeGlobalRoot();
    SavedValues();
    InstanceRecords();
    fuzz::FreeEveryObject();
    SavedGlobals();
    CodeChunks(false);
    CodeChunks(true);
    GameData();
    GameChunks();
    Streams();
    RomDisks();
    Texts();
    Regressions();
    SavedGames();
    RollbackStates();
    fuzz::MakeGlobalRoot();
    RollbackPlayerPrefs();
    return 0;
}
