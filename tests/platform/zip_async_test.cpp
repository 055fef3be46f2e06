// The background zip forms, with and without a job manager: archives made by Python's
// zipfile (tests/data/platform/make_packages.py) unzip in the background to the bytes
// zipfile put in them, a hostile one writes nothing outside its folder, a missing one
// fails; archives built with zip_create, zip_add_file and zip_save open in zipfile with
// the sources' bytes; a stage that fails (an unwritable file, a buffer gone) is
// reported. Each request ends with one event 72 carrying its id. Without a job manager
// no stage after the loads can be queued, and every request fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/job_manager.h"
#include "data/buffer_async.h"
#include "data/buffer_manager.h"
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

    // Steps as the game does (the main-thread jobs, then a pass over the request list)
    // until `expected` events have been raised and nothing waits any more; the events in
    // the order they were raised.
    std::vector<Outcome> Deliver(size_t expected = 0)
    {
        std::vector<Outcome> events;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            if (m_jobs != nullptr) m_jobs->Process(1000);
            Pass(&events);
            const bool idle = g_pHttpHead == nullptr && (m_jobs == nullptr || m_jobs->GetNumTasks() == 0);
            if (events.size() >= expected && idle) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return events;
    }
    // Steps until the one request answers: its event is checked for the id and status,
    // and what the stages wrote to the debug console meanwhile comes back.
    std::string DeliverOne(double id, double status)
    {
        OutputCapture::Clear();
        const std::vector<Outcome> events = Deliver(1);
        EXPECT_EQ(events.size(), 1u);
        EXPECT_EQ(events.empty() ? -3 : events[0].id, id);
        EXPECT_EQ(events.empty() ? -3 : events[0].status, status);
        return OutputCapture::Text();
    }
    // Runs the main-thread jobs, answering no request, until a request waits.
    bool UntilARequestWaits()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (g_pHttpHead == nullptr && std::chrono::steady_clock::now() < limit) {
            m_jobs->Process(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return g_pHttpHead != nullptr;
    }
    // One pass over the request list: each record stepped, the complete ones answered.
    static void Pass(std::vector<Outcome>* events)
    {
        for (HTTP_REQ_CONTEXT* record = g_pHttpHead; record != nullptr;) {
            if (record->m_pStep != nullptr) record->m_pStep(record);
            if (record->m_status != HTTP_STATUS_COMPLETE) {
                record = record->m_pNext;
                continue;
            }
            Unlink(record);
            int32_t map = -1;
            const int number = record->m_pProcess(record, record->m_pUserData, &map);
            if (number >= 0) {
                EXPECT_EQ(number, 72);
                events->push_back({Entry(map, "id"), Entry(map, "status")});
            }
            if (map >= 0) DestroyDsMap(map, true);
            HttpDestroyRequest(record);
            record = g_pHttpHead;
        }
    }
    static void Unlink(HTTP_REQ_CONTEXT* record)
    {
        HTTP_AutoMutex lock;
        HTTP_REQ_CONTEXT** link = &g_pHttpHead;
        while (*link != record) link = &(*link)->m_pNext;
        *link = record->m_pNext;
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
    // Without a job manager no stage after the load can be queued: every extraction fails.
    const bool jobs = GetParam();
    const struct {
        const char* archive;
        double status;
        bool gameWritten;
        const char* reported;                     // on the debug console, with a job manager
    } cases[] = {
        {"good.zip", 0, true, ""},
        {"traversal.zip", 0, true, "UNZIP: Suspicious zip entry file will be ignored: "},
        // The damaged entry is refused and not written, so the extraction did not succeed.
        {"bad_crc.zip", -1, false, "UNZIP: Entry assets/game.ios is damaged and will be ignored"},
        {"not_a_zip.zip", -1, false, "for decompression\n"},
        {"missing.zip", -1, false, "Couldn't load zip file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        fs::remove_all(m_save + "out");
        int highest = 0, capacity = 0;
        const int before = CountBuffers(highest, capacity);
        const double id = CallReal("zip_unzip_async", {Str(c.archive).v, Str("out").v});
        EXPECT_EQ(m_report, "");
        ASSERT_GE(id, 0);
        const std::string reported = DeliverOne(id, jobs ? c.status : -1);
        EXPECT_EQ(Exists(m_save + "out/assets/game.ios"), jobs && c.gameWritten);
        if (jobs && c.gameWritten) {
            EXPECT_EQ(ReadAll(m_save + "out/assets/game.ios"), ReadAll(m_save + "game.ios"));
        }
        if (jobs) {
            EXPECT_NE(reported.find(c.reported), std::string::npos) << reported;
        }
        EXPECT_FALSE(Exists(m_save + "escape.txt"));
        EXPECT_FALSE(Exists(m_root + "/data/escape.txt"));
        // Every buffer the extraction made is gone with its event.
        EXPECT_EQ(CountBuffers(highest, capacity), before);
    }
    EXPECT_EQ(ReadAll(m_save + "out/assets/game.ios"), "");   // the last case wrote nothing
}

TEST_P(ZipAsync, AFolderOutsideTheSaveAreaGetsNoFile)
{
    const std::string outside = m_root + "/elsewhere";
    const double id = CallReal("zip_unzip_async", {Str("good.zip").v, Str(outside.c_str()).v});
    ASSERT_GE(id, 0) << "the archive is still loaded";
    const std::string reported = DeliverOne(id, -1);
    if (GetParam()) {
        EXPECT_NE(reported.find("Couldn't write file: /assets/game.ios\n"), std::string::npos) << reported;
    }
    EXPECT_FALSE(Exists(outside));
    EXPECT_FALSE(Exists(m_save + "assets/game.ios"));
}

// The bytes and permission bits of Python's archives, as zip_unzip writes them; an
// archive of folders alone writes nothing and succeeds.
TEST_P(ZipAsync, EntriesKeepTheirBytesAndPermissionBits)
{
    if (!GetParam()) GTEST_SKIP() << "nothing is written without a job manager";
    WriteAll(m_save + "plain.zip", ReadAll(std::string(TW_TEST_DATA) + "/zip/plain.zip"));
    const std::string folders = "/usr/bin/python3 -c \"import sys, zipfile; "
                                "z = zipfile.ZipFile(sys.argv[1], 'w'); z.writestr('a/', b''); "
                                "z.writestr('a/b/', b''); z.close()\" " +
                                m_save + "folders.zip";
    ASSERT_EQ(std::system(folders.c_str()), 0) << folders;
    const double plain = CallReal("zip_unzip_async", {Str("plain.zip").v, Str("plain").v});
    const double empty = CallReal("zip_unzip_async", {Str("folders.zip").v, Str("folders").v});
    const std::vector<Outcome> events = Deliver(2);
    ASSERT_EQ(events.size(), 2u);
    for (const Outcome& e : events) {
        EXPECT_TRUE(e.id == plain || e.id == empty) << e.id;
        EXPECT_EQ(e.status, 0);
    }
    EXPECT_NE(events[0].id, events[1].id);
    EXPECT_FALSE(Exists(m_save + "folders/a"));
    struct stat st;
    ASSERT_EQ(stat((m_save + "plain/folder/run.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode_t(0755));
    EXPECT_EQ(ReadAll(m_save + "plain/folder/run.sh"), "#!/bin/sh\necho hi\n");
    EXPECT_EQ(ReadAll(m_save + "plain/Case.txt"), "upper\n");
    EXPECT_EQ(ReadAll(m_save + "plain/case.txt"), "lower\n");
}

TEST_P(ZipAsync, BuiltArchivesOpenInPythonsZipfile)
{
    const bool jobs = GetParam();
    WriteAll(m_save + "a.txt", "first file\n");
    WriteAll(m_save + "sub/b.bin", std::string(5000, 'b'));
    RValue zip = Call("zip_create", {Real(12)});      // a level out of range only warns
    EXPECT_NE(m_console.find("compression level must be between 0 and 9"), std::string::npos);
    ASSERT_EQ(zip.Kind(), VALUE_OBJECT);

    int highest = 0, capacity = 0;
    const int before = CountBuffers(highest, capacity);
    // A source that is missing fails the save, and each one missing is reported.
    EXPECT_EQ(CallReal("zip_add_file", {zip, Str("docs/a.txt").v, Str("a.txt").v}), 0);
    EXPECT_EQ(CallReal("zip_add_file", {zip, Str("b.bin").v, Str("sub/b.bin").v, Real(3)}), 0);
    EXPECT_EQ(CallReal("zip_add_file", {zip, Str("gone").v, Str("no_such_file").v}), 0);
    EXPECT_EQ(CallReal("zip_add_file", {zip, Str("lost").v, Str("no_other_file").v}), 0);
    const double failed = CallReal("zip_save", {zip, Str("failed.zip").v});
    ASSERT_GE(failed, 0);
    const std::string reported = DeliverOne(failed, -1);
    EXPECT_FALSE(Exists(m_save + "failed.zip"));
    for (const char* source : {"no_such_file", "no_other_file"})
        EXPECT_NE(reported.find(std::string("Couldn't load file: ") + source + " to add to zip: failed.zip"),
                  std::string::npos)
            << reported;

    // Once its sources exist, the same archive saves with status 0.
    WriteAll(m_save + "no_such_file", "");
    WriteAll(m_save + "no_other_file", "found\n");
    auto* archive = static_cast<QFZipFile*>(zip.pObj);
    const double id = CallReal("zip_save", {zip, Str("built.zip").v});
    ASSERT_GE(id, 0);
    // While it saves, it takes no entries and no second save.
    EXPECT_EQ(CallReal("zip_add_file", {zip, Str("c").v, Str("a.txt").v}), -1);
    EXPECT_NE(m_report.find("currently being saved"), std::string::npos) << m_report;
    EXPECT_EQ(CallReal("zip_save", {zip, Str("other.zip").v}), -1);
    EXPECT_NE(m_report.find("currently in progress"), std::string::npos) << m_report;
    DeliverOne(id, jobs ? 0 : -1);
    EXPECT_FALSE(archive->m_saving.load());
    if (!jobs) return;
    const std::string check = "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                              "assert z.testzip() is None; "
                              "assert z.read('docs/a.txt') == b'first file\\n'; "
                              "assert z.read('b.bin') == b'b' * 5000; "
                              "assert z.read('gone') == b'' and z.read('lost') == b'found\\n'; "
                              "assert sorted(z.namelist()) == ['b.bin', 'docs/a.txt', 'gone', 'lost']\" " +
                              m_save + "built.zip";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
    // A save keeps its output, scratch and entry buffers until the next one: no more.
    EXPECT_EQ(CountBuffers(highest, capacity), before + 6);
}

// Failures after the loads: a file that cannot be written, an output path that cannot
// be written, a source buffer gone before its load is answered. Each is reported and
// ends its request with status -1.
TEST_P(ZipAsync, LaterStagesReportTheirFailures)
{
    if (!GetParam()) GTEST_SKIP() << "no stage after the load runs without a job manager";
    // A plain file where the extraction needs a folder.
    fs::remove_all(m_save + "blocked");
    WriteAll(m_save + "blocked/assets", "a file, not a folder");
    const double unzip = CallReal("zip_unzip_async", {Str("good.zip").v, Str("blocked").v});
    std::string reported = DeliverOne(unzip, -1);
    EXPECT_NE(reported.find("Couldn't write file: " + m_save + "blocked/assets/game.ios\n"), std::string::npos)
        << reported;

    WriteAll(m_save + "a.txt", "first file\n");
    RValue zip = Call("zip_create", {});
    EXPECT_EQ(CallReal("zip_add_file", {zip, Str("a.txt").v, Str("a.txt").v}), 0);
    const double unwritable = CallReal("zip_save", {zip, Str("a.txt/inside.zip").v});
    reported = DeliverOne(unwritable, -1);
    EXPECT_NE(reported.find("Couldn't write file: a.txt/inside.zip\n"), std::string::npos) << reported;

    // The source's buffer deleted while its load waits.
    auto* archive = static_cast<QFZipFile*>(zip.pObj);
    const double lost = CallReal("zip_save", {zip, Str("lost.zip").v});
    const int buffer = archive->m_entries[0].buffer;
    FreeIBuffer(buffer);
    reported = DeliverOne(lost, -1);
    EXPECT_NE(reported.find("Couldn't load file: a.txt, as buffer " + std::to_string(buffer) + " no longer exists\n"),
              std::string::npos)
        << reported;
    EXPECT_FALSE(Exists(m_save + "lost.zip"));
    EXPECT_FALSE(archive->m_saving.load());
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

// Requests run side by side: a small unzip asked for after a large one, and a save
// after both, each end with one event of their own id and result, whatever their order.
TEST_P(ZipAsync, RequestsRunSideBySide)
{
    if (!GetParam()) GTEST_SKIP() << "nothing runs without a job manager";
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
    std::vector<Outcome> events = Deliver(3);
    ASSERT_EQ(events.size(), 3u);
    std::vector<double> ids;
    for (const Outcome& e : events) {
        ids.push_back(e.id);
        EXPECT_EQ(e.status, 0);
    }
    std::sort(ids.begin(), ids.end());
    std::vector<double> asked = {large, small, save};
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(ids, asked);
    const std::string part = ReadAll(m_save + "large.bin");
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ReadAll(m_save + "large/part" + std::to_string(i) + ".bin") == part) << i;
    EXPECT_EQ(ReadAll(m_save + "small/assets/game.ios"), ReadAll(m_save + "game.ios"));
    const std::string check = "/usr/bin/python3 -c \"import sys, zipfile; "
                              "assert zipfile.ZipFile(sys.argv[1]).read('note.txt') == b'a small file\\n'\" " +
                              m_save + "note.zip";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
}

// An extraction the game ends before its load or its saves are answered ends with the
// game: no answer comes later, and its payload, buffers and requests are freed (the
// sanitizer build's leak check sees a payload lost with its request).
TEST_P(ZipAsync, AnExtractionEndsWithTheGame)
{
    const struct {
        const char* stage;
        bool atSaves;                             // else while the archive loads
        bool gameEnds;                            // else the request list alone is dropped
    } cases[] = {
        {"load, game end", false, true},
        {"load, list dropped", false, false},
        {"saves, game end", true, true},
        {"saves, list dropped", true, false},
    };
    for (const auto& c : cases) {
        if (c.atSaves && !GetParam()) continue;   // no saves start without a job manager
        SCOPED_TRACE(c.stage);
        fs::remove_all(m_save + "out");
        const double id = CallReal("zip_unzip_async", {Str("good.zip").v, Str("out").v});
        ASSERT_GE(id, 0);
        if (c.atSaves) {
            std::vector<Outcome> none;
            Pass(&none);                          // the load is answered; decompressing follows
            ASSERT_TRUE(none.empty());
            ASSERT_TRUE(UntilARequestWaits()) << "the saves never started";
        }
        ASSERT_NE(g_pHttpHead, nullptr);
        if (c.gameEnds) FreeAllBuffers();
        else HttpFreeAllRequests();
        EXPECT_EQ(g_pHttpHead, nullptr);
        EXPECT_TRUE(Deliver().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(JobManager, ZipAsync, ::testing::Bool());

}  // namespace
