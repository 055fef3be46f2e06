// The background zip forms, with and without a job manager: archives made by Python's
// zipfile (tests/data/platform/make_packages.py) unzip in the background to the bytes
// zipfile put in them, a hostile one writes nothing outside its folder, a missing one
// fails; archives built with zip_create, zip_add_file and zip_save open in zipfile with
// the sources' bytes. Each request ends with one event 72 carrying its id.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/job_manager.h"
#include "data/buffer_async.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "data/zip_archives.h"
#include "files/files_support.h"
#include "support/gc_support.h"
#include "support/suite_paths.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    double id = -2, status = -2;
};

class ZipAsync : public FileAreas, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        FileAreas::SetUp();
        MakeGlobalRoot();
        // A manager an earlier test's runner left behind is put aside, and back after.
        m_before = g_pJobMan;
        g_pJobMan = nullptr;
        if (GetParam()) {
            m_jobs = new JobManager();
            m_jobs->Init();
            g_pJobMan = m_jobs;
        }
        fs::create_directories(m_save);
        ASSERT_EQ(std::system(("/usr/bin/python3 " + std::string(TW_TEST_DATA) + "/platform/make_packages.py " + m_save).c_str()), 0);
    }
    void TearDown() override
    {
        Deliver();
        HttpFreeAllRequests();
        if (m_jobs != nullptr) {
            g_pJobMan = nullptr;
            m_jobs->Terminate();
            delete m_jobs;
        }
        g_pJobMan = m_before;
        for (RValue& r : m_results) FREE_RValue(&r);
        m_results.clear();
        FreeEveryObject();
        FileAreas::TearDown();
    }

    // Passes over the request list as the game step does until every request is
    // answered; the events in the order they were raised.
    std::vector<Outcome> Deliver()
    {
        std::vector<Outcome> events;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (g_pHttpHead != nullptr && std::chrono::steady_clock::now() < limit) {
            HTTP_REQ_CONTEXT* record = g_pHttpHead;
            if (record->m_pStep != nullptr) record->m_pStep(record);
            if (record->m_status != HTTP_STATUS_COMPLETE) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            g_pHttpHead = record->m_pNext;
            int32_t map = -1;
            EXPECT_EQ(record->m_pProcess(record, record->m_pUserData, &map), 72);
            events.push_back({Entry(map, "id"), Entry(map, "status")});
            DestroyDsMap(map, true);
            HttpDestroyRequest(record);
        }
        return events;
    }
    static double Entry(int map, const char* key)
    {
        RValue k = Text(key);
        MapStore* s = GetDsMap(map)->Find(&k);
        FREE_RValue(&k);
        return s != nullptr ? REAL_RValue(&s->v) : -99;
    }

    JobManager* m_jobs = nullptr;
    JobManager* m_before = nullptr;
};

TEST_P(ZipAsync, ArchivesUnzipInTheBackground)
{
    const struct {
        const char* archive;
        double status;
        bool gameWritten;
    } cases[] = {
        {"good.zip", 0, true},
        {"traversal.zip", 0, true},               // the climbing entry alone is skipped
        {"bad_crc.zip", 0, false},                // the damaged entry is refused, the rest goes on
        {"not_a_zip.zip", -1, false},
        {"missing.zip", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        fs::remove_all(m_save + "out");
        const double id = CallReal("zip_unzip_async", {Str(c.archive).v, Str("out").v});
        EXPECT_EQ(m_report, "");
        ASSERT_GE(id, 0);
        const std::vector<Outcome> events = Deliver();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].id, id);
        EXPECT_EQ(events[0].status, c.status);
        EXPECT_EQ(Exists(m_save + "out/assets/game.ios"), c.gameWritten);
        if (c.gameWritten) {
            EXPECT_EQ(ReadAll(m_save + "out/assets/game.ios"), ReadAll(m_save + "game.ios"));
        }
        EXPECT_FALSE(Exists(m_save + "escape.txt"));
        EXPECT_FALSE(Exists(m_root + "/data/escape.txt"));
    }
    EXPECT_EQ(ReadAll(m_save + "out/assets/game.ios"), "");   // the last case wrote nothing
}

TEST_P(ZipAsync, BuiltArchivesOpenInPythonsZipfile)
{
    WriteAll(m_save + "a.txt", "first file\n");
    WriteAll(m_save + "sub/b.bin", std::string(5000, 'b'));
    RValue zip = Call("zip_create", {Real(12)});      // a level out of range only warns
    EXPECT_NE(m_console.find("compression level must be between 0 and 9"), std::string::npos);
    ASSERT_EQ(zip.Kind(), VALUE_OBJECT);
    EXPECT_EQ(CallReal("zip_add_file", {zip, Str("docs/a.txt").v, Str("a.txt").v}), 0);
    EXPECT_EQ(CallReal("zip_add_file", {zip, Str("b.bin").v, Str("sub/b.bin").v, Real(3)}), 0);
    const double id = CallReal("zip_save", {zip, Str("built.zip").v});
    ASSERT_GE(id, 0);
    // While it saves, it takes no entries and no second save.
    EXPECT_EQ(CallReal("zip_add_file", {zip, Str("c").v, Str("a.txt").v}), -1);
    EXPECT_NE(m_report.find("currently being saved"), std::string::npos) << m_report;
    EXPECT_EQ(CallReal("zip_save", {zip, Str("other.zip").v}), -1);
    EXPECT_NE(m_report.find("currently in progress"), std::string::npos) << m_report;
    const std::vector<Outcome> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, id);
    EXPECT_EQ(events[0].status, 0);
    const std::string check = "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                              "assert z.testzip() is None; "
                              "assert z.read('docs/a.txt') == b'first file\\n'; "
                              "assert z.read('b.bin') == b'b' * 5000; "
                              "assert sorted(z.namelist()) == ['b.bin', 'docs/a.txt']\" " +
                              m_save + "built.zip";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;

    // A source that is missing fails the save, and each one missing is reported; the
    // archive takes entries again after it.
    EXPECT_EQ(CallReal("zip_add_file", {zip, Str("gone").v, Str("no_such_file").v}), 0);
    EXPECT_EQ(CallReal("zip_add_file", {zip, Str("lost").v, Str("no_other_file").v}), 0);
    const double failed = CallReal("zip_save", {zip, Str("failed.zip").v});
    OutputCapture::Clear();
    const std::vector<Outcome> second = Deliver();
    const std::string reported = OutputCapture::Text();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].id, failed);
    EXPECT_EQ(second[0].status, -1);
    EXPECT_FALSE(Exists(m_save + "failed.zip"));
    for (const char* source : {"no_such_file", "no_other_file"})
        EXPECT_NE(reported.find(std::string("Couldn't load file: ") + source + " to add to zip: failed.zip"),
                  std::string::npos)
            << reported;
}

TEST_P(ZipAsync, ArgumentsAreChecked)
{
    RValue empty = Call("zip_create", {});
    EXPECT_EQ(CallReal("zip_save", {empty, Str("nothing.zip").v}), -1);   // no entries: no save, no event
    EXPECT_EQ(m_report, "");
    const Str x("x"), y("y");
    const struct {
        std::vector<RValue> args;
        const char* report;
    } adds[] = {
        {{empty, x.v}, "wrong number of arguments"},
        {{Real(1), x.v, y.v}, "first argument should be zip file object"},
        {{empty, Real(1), y.v}, "second argument should be path"},
        {{empty, x.v, Real(2)}, "third argument should be path to source file"},
    };
    for (const auto& c : adds) {
        SCOPED_TRACE(c.report);
        RValue result = Undefined();
        int id = -1;
        ASSERT_TRUE(Code_Function_Find("zip_add_file", &id));
        std::vector<RValue> args = c.args;
        const std::string report = m_errors.During(
            [&] { the_functions[id].f_routine(result, nullptr, nullptr, int(args.size()), args.data()); });
        EXPECT_NE(report.find(c.report), std::string::npos) << report;
        EXPECT_EQ(REAL_RValue(&result), -1);
    }
    EXPECT_TRUE(Deliver().empty());
}

// Requests queue on the background worker: a small unzip asked for after a large one,
// and a save after both, finish after it and in that order, each with its own result.
TEST_P(ZipAsync, RequestsRunInTheOrderTheyWereMade)
{
    const std::string make = "/usr/bin/python3 -c \"import random, sys, zipfile; r = random.Random(7); "
                             "data = r.randbytes(2 << 20); "
                             "open(sys.argv[1] + 'large.bin', 'wb').write(data); "
                             "z = zipfile.ZipFile(sys.argv[1] + 'large.zip', 'w', zipfile.ZIP_DEFLATED); "
                             "[z.writestr('part%d.bin' % i, data) for i in range(4)]; z.close()\" " +
                             m_save;
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    WriteAll(m_save + "note.txt", "a small file\n");
    RValue zip = Call("zip_create", {});
    EXPECT_EQ(CallReal("zip_add_file", {zip, Str("note.txt").v, Str("note.txt").v}), 0);

    const double large = CallReal("zip_unzip_async", {Str("large.zip").v, Str("large").v});
    const double small = CallReal("zip_unzip_async", {Str("good.zip").v, Str("small").v});
    const double save = CallReal("zip_save", {zip, Str("note.zip").v});
    ASSERT_GE(large, 0);
    ASSERT_GE(small, 0);
    ASSERT_GE(save, 0);

    // The order in which the records are seen finished, stepping every one each pass.
    std::vector<double> finished;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (finished.size() < 3 && std::chrono::steady_clock::now() < limit) {
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext) {
            if (r->m_status == HTTP_STATUS_COMPLETE) continue;
            if (r->m_pStep != nullptr) r->m_pStep(r);
            if (r->m_status == HTTP_STATUS_COMPLETE) finished.push_back(r->m_id);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(finished, (std::vector<double>{large, small, save}));
    const std::vector<Outcome> events = Deliver();
    ASSERT_EQ(events.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].id, finished.size() == 3 ? finished[i] : -1);
        EXPECT_EQ(events[i].status, 0);
    }
    const std::string part = ReadAll(m_save + "large.bin");
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ReadAll(m_save + "large/part" + std::to_string(i) + ".bin") == part) << i;
    EXPECT_EQ(ReadAll(m_save + "small/assets/game.ios"), ReadAll(m_save + "game.ios"));
    const std::string check = "/usr/bin/python3 -c \"import sys, zipfile; "
                              "assert zipfile.ZipFile(sys.argv[1]).read('note.txt') == b'a small file\\n'\" " +
                              m_save + "note.zip";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
}

INSTANTIATE_TEST_SUITE_P(JobManager, ZipAsync, ::testing::Bool());

}  // namespace
