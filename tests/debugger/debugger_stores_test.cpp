// The link's parts that need no connection: the encodings of reply fields, the checked
// reader of requests, the console output and tag stores the ping empties, and the
// call stack the error reporting records.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/debug_tags.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/rvalue_array.h"
#include "debug/debugger_breakpoints.h"
#include "debug/debugger_link.h"
#include "debug/debugger_packets.h"
#include "debug/debugger_session.h"
#include "debug/debugger_state.h"
#include "runner/start_up.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_stack_queue.h"
#include "data/ds_tables.h"
#include "script/code_error.h"
#include "script/debug_callstack.h"
#include "script/script_exception.h"
#include "script/stack_trace.h"
#include "script/vm_exec.h"
#include "support/output_capture.h"

namespace {

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(DebuggerFields, StringsTruncatedStringsAndBlocksAreWrittenAsTheDebuggerReadsThem)
{
    struct Case {
        const char* name;
        void (*write)(DbgWriter&);
        std::string hex;
    };
    const Case cases[] = {
        {"string", [](DbgWriter& w) { w.String("ab"); }, "03000000616200"},
        {"missing string", [](DbgWriter& w) { w.String(nullptr); }, "070000003c6e756c6c3e00"},
        {"string value without its text",
         [](DbgWriter& w) {
             RValue v{};
             v.kind = VALUE_STRING;
             v.pRefString = nullptr;
             WriteRValueToBuffer(w, &v);
         },
         "01000000 070000003c6e756c6c3e00"},
        {"empty string", [](DbgWriter& w) { w.String(""); }, "0100000000"},
        {"block padded to four", [](DbgWriter& w) { w.Data("abcde", 5); }, "05000000616263646500 0000"},
        {"mixed words", [](DbgWriter& w) { w.U16(1); w.S32(-2); w.U64(3); w.F32(1.0f); w.F64(-2.0); },
         "0100feffffff03000000000000000000803f00000000000000c0"},
    };
    for (const Case& c : cases) {
        DbgWriter w;
        c.write(w);
        std::string expected = c.hex;
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        EXPECT_EQ(Hex(w.Bytes()), expected) << c.name;
    }
    // A text of 256 bytes or more keeps its first 255, counted 256.
    DbgWriter w;
    w.StringTruncated(std::string(300, 'z').c_str());
    ASSERT_EQ(w.Size(), 4u + 256u);
    uint32_t count;
    memcpy(&count, w.Bytes().data(), 4);
    EXPECT_EQ(count, 256u);
    EXPECT_EQ(w.Bytes().back(), 0);
    EXPECT_EQ(w.Bytes()[4 + 254], 'z');
}

TEST(DebuggerFields, AReaderPastTheEndYieldsZerosAndStaysFailed)
{
    const uint8_t bytes[] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'};
    DbgReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.String(), "");                    // claims 2 GB, one byte is there
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U64(), 0u);
    EXPECT_EQ(r.Bytes(0), nullptr);

    const uint8_t text[] = {3, 0, 0, 0, 'h', 'i', 0, 9};
    DbgReader t(text, sizeof text);
    EXPECT_EQ(t.String(), "hi");
    EXPECT_FALSE(t.Failed());
    EXPECT_EQ(t.Remaining(), 1u);
}

// The allocator's one zone is the default: every mode reads it, and a zone given by
// address (mode 4, or the zone calls) is no zone of this platform.
// Requests cut short of their fields get no reply and a console line; whole ones answer.
TEST(DebuggerStores, ACutRequestIsNotAnsweredAndACutStepIsDropped)
{
    class Recorder : public DbgSocket {
    public:
        int Write(const void* data, unsigned length) override
        {
            const auto* bytes = static_cast<const uint8_t*>(data);
            sent.insert(sent.end(), bytes, bytes + length);
            return int(length);
        }
        std::vector<uint8_t> sent;
    };
    struct Case {
        const char* name;
        uint32_t command;
        std::vector<uint32_t> fields;
        size_t replyBytes;
        const char* console;
    };
    const Case cases[] = {
        {"step without its type", eDbg_Step, {}, 0, "ProcessDebugPacket: a step without its type; dropped\n"},
        {"poke without its value", eDbg_PokeDataStructure, {0, 0, 0, 0, 0}, 0,
         "Debugger packet 17 is shorter than its fields; not answered\n"},
        {"instances short of their ids", eDbg_Instances, {1000}, 0,
         "Debugger packet 7 is shorter than its fields; not answered\n"},
        {"several, none", eDbg_Several, {0}, 16, ""},
        // Without a debug-information file: the magic, the length 12 and a 0.
        {"debug information, none loaded", eDbg_DebugInformation, {}, 12, "Debug_SendQFDebug: packet size 12\n"},
    };
    uint8_t* const debugFile = g_pDebugFile;
    g_pDebugFile = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the packet's bytes on the heap: a read past them is caught.
        std::vector<uint8_t> packet(16 + 4 * c.fields.size());
        const uint32_t header[4] = {kDbgMagic, kDbgRequestHeader, uint32_t(packet.size()), c.command};
        memcpy(packet.data(), header, sizeof header);
        if (!c.fields.empty()) memcpy(packet.data() + 16, c.fields.data(), 4 * c.fields.size());
        tagIConsole* const before = dbg_csol;
        TErrStreamConsole log;
        dbg_csol = &log;
        Recorder link;
        const int32_t stepBefore = g_DebugStepType;
        ProcessDebugPacket(&link, packet.data(), int(packet.size()));
        dbg_csol = before;
        EXPECT_EQ(link.sent.size(), c.replyBytes);
        EXPECT_STREQ(log.Text(), c.console);
        EXPECT_EQ(g_DebugStepType, stepBefore);
        if (c.command == eDbg_DebugInformation && link.sent.size() == 12) {
            uint32_t words[3];
            memcpy(words, link.sent.data(), sizeof words);
            EXPECT_EQ(words[0], kDbgMagic);
            EXPECT_EQ(words[1], 12u);
            EXPECT_EQ(words[2], 0u);
        }
    }
    g_pDebugFile = debugFile;
}

// A breakpoint address comes from the network: one on no instruction of any code is
// ignored with a console line, and arming the breakpoints leaves that word alone.
TEST(DebuggerStores, ABreakpointOnNoCodeIsIgnored)
{
    static uint32_t words[2] = {0x12345678u, 0x9abcdef0u};
    tagIConsole* const before = dbg_csol;
    TErrStreamConsole log;
    dbg_csol = &log;
    Debug_SetBreakPoint(&words[0], true, 0, nullptr);
    VM::WriteBreakpointsToMemory();
    const uint32_t armed = words[0];
    VM::ClearBreakpointsFromMemory();
    Debug_SetBreakPoint(&words[0], false, 0, nullptr);
    dbg_csol = before;
    EXPECT_EQ(armed, 0x12345678u);
    EXPECT_EQ(words[1], 0x9abcdef0u);
    EXPECT_NE(std::string(log.Text()).find("is not on an instruction of any code; ignored"), std::string::npos)
        << log.Text();
}

// A grid's column is asked for by the debugger's number: the last one sends its cells,
// one past the width sends no column rather than cells read beside the grid.
TEST(DebuggerStores, AGridColumnPastTheWidthSendsNoColumn)
{
    using Function_Data_Structures::thegrids;
    const int id = thegrids.FindFree();
    thegrids.m_slots[id] = new CDS_Grid(3, 2);
    const struct {
        int32_t start;
        uint32_t columns;
    } cases[] = {{2, 1}, {3, 0}, {1000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const int32_t fields[] = {1, 5, id, c.start};
        DbgReader request(reinterpret_cast<const uint8_t*>(fields), sizeof fields);
        DbgWriter reply;
        Debug_CmdDataStructures(reply, request);
        // count, kind, id, start, width, height, columns, then the cells
        ASSERT_GE(reply.Size(), 28u);
        uint32_t head[7];
        memcpy(head, reply.Bytes().data(), sizeof head);
        EXPECT_EQ(head[4], 3u);
        EXPECT_EQ(head[5], 2u);
        EXPECT_EQ(head[6], c.columns);
        if (c.columns == 0) {
            EXPECT_EQ(reply.Size(), 28u);
        }
    }
    delete thegrids.m_slots[id];
    thegrids.m_slots[id] = nullptr;
}

// A structure is sent in pieces of at most 50 items: without a start only one that fits
// whole, from a start the items from there on; a stack from its top; a grid whole only
// up to 400 cells.
TEST(DebuggerStores, StructuresAreSentInBoundedPieces)
{
    using Function_Data_Structures::thegrids;
    using Function_Data_Structures::thestacks;
    const int list = thelists.FindFree();
    thelists.m_slots[list] = new CDS_List();
    for (int i = 0; i < 60; ++i) {
        RValue v;
        SetReal(&v, i);
        thelists.m_slots[list]->Add(&v);
    }
    const int stack = thestacks.FindFree();
    thestacks.m_slots[stack] = new CDS_Stack();
    for (double v : {1.0, 2.0, 3.0}) {
        RValue r;
        SetReal(&r, v);
        thestacks.m_slots[stack]->Push(&r);
    }
    const int big = thegrids.FindFree();
    thegrids.m_slots[big] = new CDS_Grid(30, 20);
    const struct {
        const char* what;
        uint32_t kind;
        int id;
        int32_t start;
        uint32_t size, count;   // for a grid: width and columns
        double first;           // the first item sent, when any
    } cases[] = {
        {"list, no start", 0, list, -1, 60, 0, 0},   {"list from 20", 0, list, 20, 60, 40, 20},
        {"list from 0", 0, list, 0, 60, 50, 0},      {"stack from its top", 2, stack, 0, 3, 3, 3},
        {"grid of 600 cells", 5, big, -1, 30, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t fields[] = {1, int32_t(c.kind), c.id, c.start};
        DbgReader request(reinterpret_cast<const uint8_t*>(fields), sizeof fields);
        DbgWriter reply;
        Debug_CmdDataStructures(reply, request);
        const std::vector<uint8_t>& b = reply.Bytes();
        const size_t head = c.kind == 5 ? 28 : 24;   // count, kind, id, start, then size and count (grid: w, h, c)
        ASSERT_GE(b.size(), head);
        uint32_t words[7] = {};
        memcpy(words, b.data(), head);
        EXPECT_EQ(words[4], c.size);
        EXPECT_EQ(words[head / 4 - 1], c.count);
        if (c.kind == 5) continue;
        ASSERT_EQ(b.size(), head + 12 * size_t(c.count));   // a real: its kind and 8 bytes
        if (c.count > 0) {
            double first = 0;
            memcpy(&first, b.data() + head + 4, 8);
            EXPECT_EQ(first, c.first);
        }
    }
    delete thelists.m_slots[list];
    thelists.m_slots[list] = nullptr;
    delete thestacks.m_slots[stack];
    thestacks.m_slots[stack] = nullptr;
    delete thegrids.m_slots[big];
    thegrids.m_slots[big] = nullptr;
}

void RaisingGetter(QFObjectBase*, QFObjectBase*, RValue*, int, RValue**) { throw QFTWSException(QFRValue(7.0)); }
void AnsweringGetter(QFObjectBase*, QFObjectBase*, RValue* result, int, RValue**) { SetReal(result, 42); }

// A struct's properties are listed as a script reads them. A getter that raises (a
// script's throw) must not take the reply, or the thread serving the debugger, down
// with it: that property shows what is stored, and the rest are still listed.
TEST(DebuggerStores, AStructWhoseGetterRaisesIsListedWhole)
{
    const int32_t savedNames = g_subFunctionsOption;
    g_subFunctionsOption |= 1;                    // members named by the instance names
    RaisedErrors names;
    RValue holder;
    SetUndefined(&holder);
    QFObjectBase* object = NewParsedStruct(&holder);
    QFObjectBase* raising = CreateProperty(object, RaisingGetter, nullptr);
    object->Add("raises", raising, 0);
    object->Add("answers", CreateProperty(object, AnsweringGetter, nullptr), 0);
    object->Add("plain", 3.0, 0);

    DbgWriter reply;
    ASSERT_NO_THROW(GetObjectBaseVariables(reply, object, true));
    const std::vector<uint8_t> bytes = reply.Bytes();
    DbgReader in(bytes.data(), bytes.size());
    const uint32_t count = in.U32();
    struct Seen {
        uint32_t kind = VALUE_UNSET;
        double real = 0;
        uint64_t handle = 0;
    };
    std::map<std::string, Seen> seen;
    for (uint32_t i = 0; i < count && !in.Failed(); ++i) {
        const std::string name = in.String();
        Seen s;
        s.kind = in.U32() & 0x00FFFFFFu;
        if (s.kind == VALUE_REAL || s.kind == VALUE_BOOL) s.real = in.F64();
        else if (s.kind == VALUE_STRING) in.String();
        else if (s.kind == VALUE_ARRAY || s.kind == VALUE_PTR || s.kind == VALUE_INT64 || s.kind == VALUE_REF) s.handle = in.U64();
        else if (s.kind == VALUE_OBJECT) s.handle = in.U64(), in.S32();
        else if (s.kind == VALUE_INT32) in.S32();
        seen.emplace(name, s);
    }
    ASSERT_FALSE(in.Failed());
    ASSERT_EQ(seen.count("raises"), 1u);
    EXPECT_EQ(seen["raises"].kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(seen["raises"].handle, uint64_t(uintptr_t(raising))) << "what is stored: the accessor";
    ASSERT_EQ(seen.count("answers"), 1u);
    EXPECT_EQ(seen["answers"].kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(seen["answers"].real, 42.0);
    ASSERT_EQ(seen.count("plain"), 1u);
    EXPECT_EQ(seen["plain"].real, 3.0);
    FREE_RValue(&holder);
    g_subFunctionsOption = savedNames;
}

TEST(DebuggerStores, MemoryQueriesAnswerForTheDefaultZoneOnly)
{
    std::vector<char> keep(1 << 16, 1);
    DarwinMemoryInUse info{};
    for (int mode : {0, 1, 2, 3}) {
        info = DarwinMemoryInUse{};
        ASSERT_TRUE(darwinQuerySystemMemoryInUse(mode, &info, nullptr)) << mode;
        EXPECT_EQ(info.sizeInUse, MemoryManager::m_Total) << mode;
        EXPECT_GE(info.maxSizeInUse, info.sizeInUse) << mode;
    }
    ASSERT_TRUE(darwinQuerySystemMemoryInUseDefault(&info));
    const int other = 0;
    DarwinZoneStatistics statistics{};
    EXPECT_FALSE(darwinQuerySystemMemoryInUse(4, &info, &other));
    EXPECT_FALSE(darwinQuerySystemMemoryInUse(5, &info, nullptr));
    EXPECT_FALSE(darwinQueryZoneStatistics(&other, &statistics));
    EXPECT_FALSE(darwinReleaseZonePendingMemory(&other));
    EXPECT_TRUE(darwinReleaseZonePendingMemory(nullptr));
    ASSERT_TRUE(darwinQueryZoneStatistics(nullptr, &statistics));
    EXPECT_GE(statistics.max_size_in_use, statistics.size_in_use);
}

TEST(DebuggerStores, OutputPastTheBoundIsDroppedWholeAndTheReplyEmptiesIt)
{
    Debug_TakeBufferedOutput();
    Debug_BufferOutput(std::string(30000, 'a').c_str());
    Debug_BufferOutput(std::string(3000, 'b').c_str());   // 33,000 would pass 32,766
    Debug_BufferOutput(std::string(2000, 'c').c_str());
    DbgWriter w;
    Debug_WriteOutput(w);
    ASSERT_EQ(w.Size(), 4u + 32001u);
    uint32_t count;
    memcpy(&count, w.Bytes().data(), 4);
    EXPECT_EQ(count, 32001u);
    EXPECT_EQ(w.Bytes()[4 + 29999], 'a');
    EXPECT_EQ(w.Bytes()[4 + 30000], 'c');
    DbgWriter again;
    Debug_WriteOutput(again);
    EXPECT_EQ(Hex(again.Bytes()), "0100000000");
}

TEST(DebuggerStores, TheTagPastTheLimitIsDroppedAndThePingSendsTheRestInOrder)
{
    Debug_ClearTags();
    for (int i = 0; i < kMaxDebugTags + 1; ++i) Debug_AddTag(1 + i % 2, "tag %d", i);
    DbgWriter w;
    Debug_WriteTags(w);
    DbgReader r(w.Bytes().data(), w.Size());
    uint16_t count;
    memcpy(&count, r.Bytes(2), 2);
    ASSERT_EQ(count, kMaxDebugTags);
    for (int i = 0; i < kMaxDebugTags; ++i) {
        uint16_t kind;
        memcpy(&kind, r.Bytes(2), 2);
        ASSERT_EQ(kind, 1 + i % 2);
        ASSERT_EQ(r.String(), "tag " + std::to_string(i));
    }
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(Debug_TagCount(), 0);
}

// A tag is cut to 511 bytes, and back to the last whole UTF-8 character when the cut
// would split one; a text that fits is kept whole, whatever its bytes.
TEST(DebuggerStores, ACutTagEndsOnAWholeCharacter)
{
    auto repeat = [](const std::string& piece, size_t times, const std::string& head = "") {
        std::string out = head;
        for (size_t i = 0; i < times; ++i) out += piece;
        return out;
    };
    const struct {
        const char* what;
        std::string text;
        size_t kept;                              // bytes of the text's start kept
    } cases[] = {
        {"ASCII", std::string(600, 't'), 511},
        {"two-byte letters", repeat("\xC3\xA9", 300), 510},
        {"two-byte letters after one ASCII", repeat("\xC3\xA9", 300, "a"), 511},
        {"three-byte signs", repeat("\xE2\x82\xAC", 200), 510},
        {"four-byte signs", repeat("\xF0\x9F\x98\x80", 150), 508},
        {"four-byte signs after three ASCII", repeat("\xF0\x9F\x98\x80", 150, "abc"), 511},
        {"a whole text that fits", repeat("\xE2\x82\xAC", 170, "a"), 511},
        {"stray continuation bytes", std::string(600, '\x80'), 511},
    };
    Debug_ClearTags();
    for (const auto& c : cases) Debug_AddTag(1, "%s", c.text.c_str());
    ASSERT_EQ(Debug_TagCount(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(std::string(Debug_GetTag(int(i), nullptr)), cases[i].text.substr(0, cases[i].kept));
    }
    Debug_ClearTags();
}

TEST(DebuggerStores, AnErrorReportRecordsTheCallStackThatVmGetCallStackReturns)
{
    SQFStackTrace outer("gml_Script_outer", 4);
    SQFStackTrace inner("gml_Script_inner", -1);
    ErrorReport report;
    Error_Build_Report("a test error", &report);
    EXPECT_STREQ(vmGetCallStack(), "gml_Script_inner\ngml_Script_outer (line 4)\n");
}

}  // namespace
