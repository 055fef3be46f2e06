// Asynchronous buffer saves and loads: files land where the group says, loads fill
// their buffers, the save/load event's map, groups and their refusals. Each case runs
// with a job manager and without one: either way the next pass does the file work.
#include <vector>

#include "core/job_manager.h"
#include "data/buffer_async.h"
#include "data/buffer_manager.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "files/files_support.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

namespace {

// What one event's map held. The -2 defaults differ from the 0 and 1 the cases expect and from the
// -99 that Entry gives for a missing key, so an unfilled field can't pass for an answer.
struct Outcome {
    double id = -2, status = -2, error = -2;
};

// The bool parameter decides whether SetUp installs a job manager. Cases start requests through
// the built-ins, then call Deliver to have them carried out and to collect their events.
class BufferAsync : public FileAreas, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        FileAreas::SetUp();
        if (GetParam()) {
            // The manager is initialised before the global points at it, so nobody finds it half
            // set up.
            m_jobs = new JobManager();
            m_jobs->Init();
            g_pJobMan = m_jobs;
        }
    }
    void TearDown() override
    {
        // Requests go before buffers, since a case that stopped early can leave a load still
        // holding one. The job manager outlives both.
        HttpFreeAllRequests();
        FreeAllBuffers();
        if (m_jobs != nullptr) {
            // The global is cleared first, so nothing can reach the manager while it is terminated
            // and deleted.
            g_pJobMan = nullptr;
            m_jobs->Terminate();
            delete m_jobs;
        }
        FileAreas::TearDown();
    }

    // Writes the bytes one by one from the start, so a buffer of 8 given "abcdef" has six written
    // bytes and two spare. The load cases rely on format 1 growing to take a longer file and on
    // format 0 keeping its size.
    RValue Buffer(int size, int format, const std::string& bytes = "")
    {
        RValue b = Call("buffer_create", {Real(size), Real(format), Real(1)});
        // Unsigned, so that a byte above 127 is passed as a positive number.
        for (unsigned char c : bytes) Call("buffer_write", {b, Real(eBuffer_U8), Real(c)});
        return b;
    }

    // One pass over the request list as the game step does: every request is answered
    // in it, even with a job manager at hand; the events' maps in the order raised.
    std::vector<Outcome> Deliver()
    {
        std::vector<Outcome> events;
        while (g_pHttpHead != nullptr) {
            HTTP_REQ_CONTEXT* record = g_pHttpHead;
            // A request may have no step function; its status must then be complete already.
            if (record->m_pStep != nullptr) record->m_pStep(record);
            EXPECT_EQ(record->m_status, HTTP_STATUS_COMPLETE) << "the pass after the call does the file work";
            // An unfinished request stays at the head of the list, so going on would loop for
            // ever.
            if (record->m_status != HTTP_STATUS_COMPLETE) break;
            // The record is unlinked before it is processed and destroyed, so the list never
            // points at freed memory.
            g_pHttpHead = record->m_pNext;
            int32_t map = -1;
            // The process function hands back the map's id through its last argument and must
            // answer 72. The map is then this loop's to destroy, after its entries have been read.
            EXPECT_EQ(record->m_pProcess(record, record->m_pUserData, &map), 72);
            Outcome o;
            o.id = Entry(map, "id");
            o.status = Entry(map, "status");
            o.error = Entry(map, "error");
            events.push_back(o);
            DestroyDsMap(map, true);
            HttpDestroyRequest(record);
        }
        return events;
    }

    static double Entry(int map, const char* key)
    {
        RValue k = Text(key);
        MapStore* s = GetDsMap(map)->Find(&k);
        // The key serves only the lookup. The entry found belongs to the map and stays readable
        // until the map is destroyed.
        FREE_RValue(&k);
        return s != nullptr ? REAL_RValue(&s->v) : -99;
    }

    static int IndexOfBuffer(const RValue& handle) { return RefIndex(handle); }

    // Stays null in the runs without a job manager, which is how TearDown knows there is nothing
    // to take down.
    JobManager* m_jobs = nullptr;
};

TEST_P(BufferAsync, ASaveLandsInTheDefaultFolderAndItsEventCarriesItsId)
{
    RValue b = Buffer(8, 1, "abcdef");
    // Offset 1 and size -1 save from the second byte to the last one written: "bcdef", five bytes,
    // and not the seven left in the buffer of 8. Had the save read the buffer later, the poke
    // below would make it "Zcdef".
    const double id = CallReal("buffer_save_async", {b, Str("x.sav"), Real(1), Real(-1)});
    Call("buffer_poke", {b, Real(1), Real(eBuffer_U8), Real('Z')});  // the save took a copy
    const std::vector<Outcome> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, id);
    EXPECT_EQ(events[0].status, 1);
    EXPECT_EQ(events[0].error, 0);
    EXPECT_EQ(ReadAll(m_save + "default/x.sav"), "bcdef");
}

TEST_P(BufferAsync, AGroupOfSavesIsOneRequestInTheGroupsFolder)
{
    RValue b = Buffer(4, 1, "1234");
    Call("buffer_async_group_begin", {Str("slot1")});
    // Inside a group a save answers -1 instead of an id; the one id for all three comes from the
    // group's end. Size 2 takes just "12" of "1234".
    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(CallReal("buffer_save_async", {b, Str(name), Real(0), Real(2)}), -1);
    const double id = CallReal("buffer_async_group_end", {});
    EXPECT_GE(id, 0);
    const std::vector<Outcome> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, id);
    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(ReadAll(m_save + "slot1/" + name), "12");
}

TEST_P(BufferAsync, LoadsGrowOrFillTheirBuffersAndHoldThemUntilAnswered)
{
    WriteAll(m_save + "default/grow.bin", "0123456789");
    WriteAll(m_save + "plain.bin", "PLAIN");  // found under its own name, not in the folder
    RValue grow = Buffer(1, 1), fixed = Buffer(4, 0), plain = Buffer(8, 0);
    CallReal("buffer_load_async", {grow, Str("grow.bin"), Real(0), Real(-1)});
    CallReal("buffer_load_async", {fixed, Str("grow.bin"), Real(1), Real(-1)});
    CallReal("buffer_load_async", {plain, Str("plain.bin"), Real(0), Real(-1)});
    // The pending load holds the buffer, so this delete is refused and the buffer is still there
    // to be filled.
    Call("buffer_delete", {grow});
    EXPECT_NE(m_report.find("Cannot delete buffer, it's in use by 1 others"), std::string::npos);
    const std::vector<Outcome> events = Deliver();
    ASSERT_EQ(events.size(), 3u);
    for (const Outcome& o : events) EXPECT_EQ(o.status, 1);
    EXPECT_EQ(CallReal("buffer_get_size", {grow}), 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(GetIBuffer(IndexOfBuffer(grow))->m_pData), 10), "0123456789");
    // Loaded at offset 1, the file has room for three bytes, "012", and byte 0 stays zero. The
    // literal is split because "\0012" would read as the octal escape \001 and a 2; the length is
    // given because the text starts with a null.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(GetIBuffer(IndexOfBuffer(fixed))->m_pData), 4), std::string("\0" "012", 4));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(GetIBuffer(IndexOfBuffer(plain))->m_pData), 5), "PLAIN");
    // The answered load has given its hold back, so the same delete now works.
    Call("buffer_delete", {grow});
    EXPECT_EQ(GetIBuffer(IndexOfBuffer(grow)), nullptr);
}

// A load whose buffer's hold was given back already leaves the count at 0: below it,
// the next holder's raise would leave 0 and "buffer_delete" would free a held buffer.
TEST_P(BufferAsync, AHoldGivenBackTwiceLeavesTheCountAtZero)
{
    WriteAll(m_save + "default/one.bin", "1");
    RValue b = Buffer(1, 1);
    CallReal("buffer_load_async", {b, Str("one.bin"), Real(0), Real(-1)});
    IBuffer* buffer = GetIBuffer(IndexOfBuffer(b));
    ASSERT_EQ(buffer->m_UseCount, 1);
    // Gives the load's hold back early, which makes the release during Deliver the second one.
    buffer->m_UseCount = 0;
    OutputCapture out;
    ASSERT_EQ(Deliver().size(), 1u);
    EXPECT_EQ(buffer->m_UseCount, 0);
    EXPECT_NE(OutputCapture::Text().find("Decrementing buffer ref count to less than zero\n"), std::string::npos);
}

TEST_P(BufferAsync, AMissingFileAnswersWithStatusZero)
{
    RValue b = Buffer(4, 1);
    CallReal("buffer_load_async", {b, Str("nothing.bin"), Real(0), Real(-1)});
    const std::vector<Outcome> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    // A failed load still raises its event. The failure shows in the status alone, as the error
    // stays 0.
    EXPECT_EQ(events[0].status, 0);
    EXPECT_EQ(events[0].error, 0);
}

TEST_P(BufferAsync, GroupRefusals)
{
    RValue b = Buffer(4, 1, "abcd");
    Call("buffer_async_group_begin", {Str("a/b")});
    EXPECT_NE(m_report.find("Group name should not contain whitespace or slash characters."), std::string::npos);
    // The refused name opened no group, so there is none to end.
    EXPECT_EQ(CallReal("buffer_async_group_end", {}), -1);
    EXPECT_NE(m_report.find("no matching buffer_group_begin"), std::string::npos);

    Call("buffer_async_group_begin", {Str("g")});
    // Ending an empty group fails but leaves it open: the next begin is refused, and the save
    // below lands in folder "g".
    EXPECT_EQ(CallReal("buffer_async_group_end", {}), -1);
    EXPECT_NE(m_report.find("no content in group to save"), std::string::npos);
    Call("buffer_async_group_begin", {Str("h")});
    EXPECT_NE(m_report.find("only one buffer group at a time"), std::string::npos);

    CallReal("buffer_save_async", {b, Str("s"), Real(0), Real(-1)});
    // The refused load doesn't spoil the group, which still ends with its one save.
    EXPECT_EQ(CallReal("buffer_load_async", {b, Str("s"), Real(0), Real(-1)}), -1);
    EXPECT_NE(m_report.find("mixing async save and loads in the same group"), std::string::npos);
    EXPECT_GE(CallReal("buffer_async_group_end", {}), 0);
    EXPECT_EQ(Deliver().size(), 1u);
    EXPECT_EQ(ReadAll(m_save + "g/s"), "abcd");

    EXPECT_EQ(CallReal("buffer_load_async", {Real(20), Str("s"), Real(0), Real(-1)}), -1);
    EXPECT_NE(m_report.find("Illegal Buffer Index 20"), std::string::npos);
}

TEST_P(BufferAsync, AGroupOfLoadsFromBothAreasIsRefusedAndLetsItsBuffersGo)
{
    WriteAll(m_game + "in_game.bin", "G");
    WriteAll(m_save + "in_save.bin", "S");
    WriteAll(m_save + "also_save.bin", "T");
    RValue b = Buffer(4, 1);
    Call("buffer_async_group_begin", {Str("")});
    CallReal("buffer_load_async", {b, Str("in_game.bin"), Real(0), Real(-1)});
    CallReal("buffer_load_async", {b, Str("in_save.bin"), Real(0), Real(-1)});
    EXPECT_EQ(CallReal("buffer_async_group_end", {}), -1);
    EXPECT_NE(m_report.find("Do not mix buffer loads from bundle and savedata in one group."), std::string::npos);
    // Both loads had raised the count of the same buffer, so the refusal has to give back two
    // holds.
    EXPECT_EQ(GetIBuffer(IndexOfBuffer(b))->m_UseCount, 0);

    // The same group shape with both files in the save area is accepted: one event, with "S" at
    // offset 0 and "T" at offset 1.
    Call("buffer_async_group_begin", {Str("")});
    CallReal("buffer_load_async", {b, Str("in_save.bin"), Real(0), Real(-1)});
    CallReal("buffer_load_async", {b, Str("also_save.bin"), Real(1), Real(-1)});
    EXPECT_GE(CallReal("buffer_async_group_end", {}), 0);
    const std::vector<Outcome> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(GetIBuffer(IndexOfBuffer(b))->m_pData), 2), "ST");
}

// With the variable tables made, a report is raised to the script (a try/catch takes
// it); the refused group must still end and give its records and buffers back.
TEST_P(BufferAsync, ARaisedGroupRefusalStillEndsTheGroup)
{
    WriteAll(m_game + "in_game.bin", "G");
    WriteAll(m_save + "in_save.bin", "S");
    MakeGlobalRoot();
    RValue b = Buffer(4, 1);
    Call("buffer_async_group_begin", {Str("")});
    CallReal("buffer_load_async", {b, Str("in_game.bin"), Real(0), Real(-1)});
    CallReal("buffer_load_async", {b, Str("in_save.bin"), Real(0), Real(-1)});
    const RValue end = Call("buffer_async_group_end", {});
    EXPECT_EQ(end.Kind(), VALUE_UNDEFINED) << "the report was raised, not shown";
    EXPECT_NE(m_report.find("Do not mix buffer loads from bundle and savedata in one group."), std::string::npos);
    EXPECT_EQ(GetIBuffer(IndexOfBuffer(b))->m_UseCount, 0);
    EXPECT_FALSE(IsInBufferGroupOperation());
    // A begin without a report shows that the old group is gone, and the save after it that a new
    // one works.
    Call("buffer_async_group_begin", {Str("next")});
    EXPECT_EQ(m_report, "");
    CallReal("buffer_save_async", {b, Str("s"), Real(0), Real(-1)});
    EXPECT_GE(CallReal("buffer_async_group_end", {}), 0);
    EXPECT_EQ(Deliver().size(), 1u);
    FreeEveryObject();
}

TEST_P(BufferAsync, GroupOptionResults)
{
    // A null text means the option is passed the number instead.
    struct Case { const char* option; const char* text; double number, result; };
    const Case cases[] = {
        {"subtitle", "t", 0, 1}, {"slottitle", "t", 0, 1}, {"ps4_titleid", "x", 0, 1},
        {"showdialog", nullptr, 1, 1}, {"savepadindex", nullptr, 2, 0}, {"temprloc", "/tmp/x/", 0, 0},
        {"no_such_option", nullptr, 1, 0},
    };
    for (const Case& c : cases) {
        const Str option(c.option);
        if (c.text != nullptr) EXPECT_EQ(CallReal("buffer_async_group_option", {option, Str(c.text)}), c.result) << c.option;
        else EXPECT_EQ(CallReal("buffer_async_group_option", {option, Real(c.number)}), c.result) << c.option;
    }
    // A result of 0 doesn't single out an unknown option, since "savepadindex" and "temprloc" give
    // it too; the console message does.
    EXPECT_NE(m_console.find("unknown option no_such_option passed to F_BUFFER_Async_Group_Option"), std::string::npos);
}

// The parameter becomes the end of the test's name, as in
// Workers/BufferAsync.GroupRefusals/OnAWorker for true.
INSTANTIATE_TEST_SUITE_P(Workers, BufferAsync, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "OnAWorker" : "InTheStep"; });

}  // namespace
