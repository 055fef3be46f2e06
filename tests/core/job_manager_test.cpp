// The job manager: pool sizes, main-thread jobs, ring growth, task tokens and
// dependencies, removal, HasJobFinished, idle threads ending and restarting, draining at
// Terminate, a stress run with dependencies and removals from several threads, and
// bursts that meet threads both busy and asleep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/job_manager.h"
#include "core/timing.h"
#include "runner/main_loop.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Jobs carry one int64_t, so a pointer travels to the job as a number and From turns it back.
// Nothing is copied or owned on the way: the object behind the pointer has to live until its job
// has run or been cancelled. That is why the tests below declare their counters and gates before
// the manager.
template <typename T>
int64_t Arg(T* p)
{
    return int64_t(reinterpret_cast<intptr_t>(p));
}

template <typename T>
T* From(int64_t argument)
{
    return reinterpret_cast<T*>(intptr_t(argument));
}

// Atomic because jobs on worker threads write the counts while the test's thread reads them
// without a lock.
struct Counter {
    std::atomic<int> runs{0};
    std::atomic<int> cancels{0};
};

void CountRun(int64_t a) { From<Counter>(a)->runs++; }
void CountCancel(int64_t a) { From<Counter>(a)->cancels++; }

// Calls the manager's Process (for main-thread jobs) until the condition holds; false
// after five seconds.
bool Pump(JobManager& manager, const std::function<bool()>& done)
{
    // Five seconds is shorter than the ten seconds an idle thread sleeps, so a job that a missed
    // wake-up leaves behind shows as a failure here and is not rescued by the sleep running out.
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (Clock::now() > until)
            return false;
        // Main-thread jobs run inside Process, so a condition that depends on one would never come
        // true without this call. The small budget brings the loop back quickly to check its
        // condition and the deadline.
        manager.Process(200);
        std::this_thread::yield();
    }
    return true;
}

// A job that holds until it is let go.
struct Gate {
    // The job sets entered and then spins until the test sets open, so a test that has seen
    // entered knows that the worker is inside this job. The gate has to be opened before the
    // manager goes away, because the job does not end until then.
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
    static void Run(int64_t a)
    {
        auto* g = From<Gate>(a);
        g->entered = true;
        while (!g->open)
            std::this_thread::yield();
    }
};

// A job that takes a moment and then records that it has run.
struct Probe {
    // Written with release and read with acquire, so a test that sees true also sees what the job
    // did before it.
    std::atomic<bool> ran{false};
    static void Run(int64_t a)
    {
        // The loop stretches the time between the worker taking the job and the flag being set.
        // fetch_add returns the old value, so the count goes on for 0 to 499 and stops at 500.
        // Without this delay a job reported finished too early would nearly always have finished
        // anyway by the time the test looked.
        std::atomic<int> spin{0};
        while (spin.fetch_add(1, std::memory_order_relaxed) < 500) {
        }
        // The job's last touch of the probe: once a test sees the flag, it may let the probe go.
        From<Probe>(a)->ran.store(true, std::memory_order_release);
    }
};

}  // namespace

TEST(JobManager, PoolSizeFollowsTheHardwareThreads)
{
    // Pairs of hardware threads and expected workers: two fewer than the hardware threads, but at
    // least one. So 3 gives 1, 4 gives 2 and 16 gives 14.
    const int cases[][2] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 6}, {16, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << " hardware threads");
        JobManager manager;
        manager.Init(c[0]);
        ASSERT_EQ(manager.m_numWorkers, c[1]);
        for (int i = 0; i < manager.m_numWorkers; ++i) {
            const JobWorker* w = manager.m_ppWorkers[i];
            EXPECT_EQ(w->m_threaded, 1);
            EXPECT_EQ(w->m_index, i);
            EXPECT_EQ(w->GetState(), JobWorker::eState_NoThread) << "threads start with the first job";
            EXPECT_EQ(w->m_pThread, nullptr);
        }
        // The worker for main-thread jobs stands outside the array of pool workers: it has no
        // thread of its own and bears the index -1, which no pool worker has.
        EXPECT_EQ(manager.m_pMainWorker->m_threaded, 0);
        EXPECT_EQ(manager.m_pMainWorker->m_index, -1);
    }
}

TEST(JobManager, MainThreadJobsRunOnlyInsideProcess)
{
    struct Seen {
        std::atomic<int> count{0};
        std::atomic<int> elsewhere{0};
        // Set when the struct is built, so it names the test's own thread, the one that later
        // calls Process.
        std::thread::id main = std::this_thread::get_id();
        static void Run(int64_t a)
        {
            auto* s = From<Seen>(a);
            // A run on a wrong thread is counted here and checked later on the test's thread,
            // which keeps the assertions out of the job.
            if (std::this_thread::get_id() != s->main)
                s->elsewhere++;
            s->count++;
        }
    } seen;
    JobManager manager;
    manager.Init(4);
    for (int i = 0; i < 20; ++i)
        ASSERT_GE(manager.AddNewJob(Seen::Run, nullptr, Arg(&seen), -1, nullptr, 0, true), 0);
    // Time for a worker to take one of the jobs by mistake. Without the pause the zero below could
    // just mean that no worker had got round to it yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(seen.count, 0) << "no worker thread touches them";
    EXPECT_EQ(manager.GetNumTasks(), 20);

    // The budget is far more than twenty tiny jobs need, so Process runs out of jobs before it
    // runs out of time. It hands back what is left, which must be above zero and no more than it
    // was given.
    const int64_t left = manager.Process(10'000'000);
    EXPECT_EQ(seen.count, 20);
    EXPECT_EQ(seen.elsewhere, 0);
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 10'000'000);
    EXPECT_GE(manager.Process(1000), 0);
}

TEST(JobManager, ProcessSpendsItsBudgetOnWaitingJobsAndNeverReturnsLessThanZero)
{
    Counter counter;
    JobManager manager;
    manager.Init(2);
    // A new token starts with one reference, held by the caller. While it lasts, a job that names
    // the token as a dependency stays in its queue.
    const int32_t token = manager.GenTaskToken();
    manager.AddNewJob(CountRun, nullptr, Arg(&counter), -1, &token, 1, true);
    // The one queued job cannot run, so Process goes on waiting for it until the budget of 2000 is
    // used up. The answer is then exactly 0, even if the last wait overran the budget.
    EXPECT_EQ(manager.Process(2000), 0);
    EXPECT_EQ(counter.runs, 0);
    // Drops the only reference, so the token disappears and the next Process finds the job ready
    // to run.
    manager.ReleaseTaskToken(token);
    manager.Process(1000);
    EXPECT_EQ(counter.runs, 1);
}

// A job that appends its number to a shared log when it runs.
struct NumberedJob {
    // A plain vector without a lock will do, because the tests queue these jobs as main-thread
    // jobs: they run one after another on the thread that calls Process.
    std::vector<int>* order;
    int number;
    static void Run(int64_t a) { From<NumberedJob>(a)->order->push_back(From<NumberedJob>(a)->number); }
};

// The callers take the addresses of the returned elements as job arguments, so the vector must not
// grow or be moved from its place once jobs have been queued.
std::vector<NumberedJob> NumberedJobs(int count, std::vector<int>* order)
{
    std::vector<NumberedJob> jobs;
    for (int i = 0; i < count; ++i)
        jobs.push_back(NumberedJob{order, i});
    return jobs;
}

TEST(JobManager, TheRingGrowsWithoutLosingOrder)
{
    std::vector<int> order;
    std::vector<NumberedJob> jobs = NumberedJobs(17, &order);

    JobManager manager;
    manager.Init(2);
    JobWorker* w = manager.m_pMainWorker;
    // Five jobs go in and come out again before the real filling starts. This moves the head to
    // slot 5, so that later jobs pass the end of the ring.
    for (int i = 0; i < 5; ++i)
        manager.AddNewJob(NumberedJob::Run, nullptr, Arg(&jobs[size_t(i)]), -1, nullptr, 0, true);
    manager.Process(1'000'000);
    ASSERT_EQ(w->m_head, 5) << "the queue now wraps round the ring's end";
    for (int i = 5; i < 12; ++i)
        manager.AddNewJob(NumberedJob::Run, nullptr, Arg(&jobs[size_t(i)]), -1, nullptr, 0, true);
    // Seven jobs now wait in slots 5, 6, 7, 0, 1, 2 and 3. They still fit into the ring of 8, but
    // the queue lies in two pieces.
    EXPECT_EQ(w->m_capacity, 8);
    // Five more make twelve waiting jobs, which 8 slots cannot hold, so the ring has to double
    // while it is wrapped. Copying the slots as they lie would put jobs 8 to 11 ahead of 5 to 7;
    // the order check at the end catches that.
    for (int i = 12; i < 17; ++i)
        manager.AddNewJob(NumberedJob::Run, nullptr, Arg(&jobs[size_t(i)]), -1, nullptr, 0, true);
    EXPECT_EQ(w->m_capacity, 16);
    // The highest number waiting at one time is 7 + 5 = 12, not 17, since the first five had
    // already run.
    EXPECT_EQ(w->m_maxPending, 12);
    manager.Process(1'000'000);
    std::vector<int> expected;
    for (int i = 0; i < 17; ++i)
        expected.push_back(i);
    EXPECT_EQ(order, expected);
}

TEST(JobManager, TaskTokensCountReferences)
{
    JobManager manager;
    manager.Init(2);
    const int32_t a = manager.GenTaskToken();
    const int32_t b = manager.GenTaskToken();
    EXPECT_NE(a, b);
    EXPECT_TRUE(manager.CheckTaskTokenExists(a));
    // The token now has two references. The first release leaves one, and the second takes the
    // token out of the table.
    manager.AcquireTaskToken(a);
    manager.ReleaseTaskToken(a);
    EXPECT_TRUE(manager.CheckTaskTokenExists(a)) << "one reference left";
    manager.ReleaseTaskToken(a);
    EXPECT_FALSE(manager.CheckTaskTokenExists(a));

    const int32_t both[] = {a, b};
    // Token a is gone and b is still there. A count of 2 finds b; a count of 1 looks at a alone
    // and finds nothing. No entries, or no array at all, means that there is nothing to wait for.
    EXPECT_TRUE(manager.CheckTaskTokensExist(both, 2)) << "any of them";
    EXPECT_FALSE(manager.CheckTaskTokensExist(both, 1));
    EXPECT_FALSE(manager.CheckTaskTokensExist(both, 0));
    EXPECT_FALSE(manager.CheckTaskTokensExist(nullptr, 2));
    manager.ReleaseTaskToken(b);

    // After the counter goes round, a number still in use is passed over.
    const int32_t held = manager.GenTaskToken();
    // The test sets the counter by hand to reach its last value at once, since getting there by
    // handing out tokens would take over two thousand million calls.
    manager.m_nextTaskToken = INT_MAX;
    EXPECT_EQ(manager.GenTaskToken(), INT_MAX);
    // Puts the counter on a number that is still held, as would happen after it has gone round.
    // Handing that number out again would make two unrelated groups of jobs share one token.
    manager.m_nextTaskToken = held;
    const int32_t fresh = manager.GenTaskToken();
    EXPECT_NE(fresh, held);
    EXPECT_TRUE(manager.CheckTaskTokenExists(held));
}

TEST(JobManager, UnknownTokensAreReported)
{
    JobManager manager;
    manager.Init(2);
    ErrorCapture errors;
    // Neither number was ever handed out by this manager. Both calls must report the number they
    // were given and return, leaving the table as it is.
    std::string acquire = errors.During([&] { manager.AcquireTaskToken(987654); });
    std::string release = errors.During([&] { manager.ReleaseTaskToken(987655); });
    EXPECT_NE(acquire.find("JobManager::AcquireTaskToken() - token 987654 doesn't exist"), std::string::npos) << acquire;
    EXPECT_NE(release.find("JobManager::ReleaseTaskToken() - token 987655 doesn't exist"), std::string::npos) << release;
    FreeEveryObject();                            // the structs of raised reports
}

TEST(JobManager, ACompletionJobRunsAfterEveryJobHoldingItsToken)
{
    struct Load {
        std::atomic<int> decoded{0};
        // Starts at -1 so that the wait below can tell a completion that has not run from one that
        // ran too early and saw 0.
        std::atomic<int> seenAtCompletion{-1};
        static void Decode(int64_t a)
        {
            // Makes the decoding jobs last long enough that some are still queued or running when
            // the completion job is added.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            From<Load>(a)->decoded++;
        }
        static void Complete(int64_t a)
        {
            auto* l = From<Load>(a);
            l->seenAtCompletion = l->decoded.load();
        }
    } load;
    JobManager manager;
    // Six hardware threads give four workers, so several decoding jobs run side by side and finish
    // in no fixed order.
    manager.Init(6);
    const int32_t token = manager.GenTaskToken();
    for (int i = 0; i < 16; ++i)
        manager.AddNewJob(Load::Decode, nullptr, Arg(&load), token, nullptr, 0, false);
    // Each decoding job took a reference of its own when it was added. Giving up the caller's
    // reference leaves the token to those jobs, and it goes when the last of them is done. If the
    // caller kept its reference, the completion job would wait for ever.
    manager.ReleaseTaskToken(token);
    const int64_t completion = manager.AddNewJob(Load::Complete, nullptr, Arg(&load), -1, &token, 1, false);
    ASSERT_TRUE(Pump(manager, [&] { return load.seenAtCompletion >= 0; }));
    EXPECT_EQ(load.seenAtCompletion, 16);
    EXPECT_FALSE(manager.CheckTaskTokenExists(token));
    // The count becomes visible from inside the job, a moment before the worker has put the job
    // away, so the finished state is waited for and not checked once.
    EXPECT_TRUE(Pump(manager, [&] { return manager.HasJobFinished(completion); }));
}

TEST(JobManager, AWaitingJobDoesNotHoldUpTheJobsBehindIt)
{
    Counter waiting, behind;
    JobManager manager;
    manager.Init(2);                              // one thread worker: both jobs share its queue
    const int32_t token = manager.GenTaskToken();
    const int64_t first = manager.AddNewJob(CountRun, nullptr, Arg(&waiting), -1, &token, 1, false);
    manager.AddNewJob(CountRun, nullptr, Arg(&behind), -1, nullptr, 0, false);
    // The first job in the queue is held by its token, so the second can run only if the worker
    // looks past the front of its queue.
    ASSERT_TRUE(Pump(manager, [&] { return behind.runs == 1; }));
    EXPECT_EQ(waiting.runs, 0);
    // A job held back by a token counts as unfinished, just like one that is running or waiting
    // its turn.
    EXPECT_FALSE(manager.HasJobFinished(first));
    manager.ReleaseTaskToken(token);
    ASSERT_TRUE(Pump(manager, [&] { return waiting.runs == 1; }));
}

TEST(JobManager, HasJobFinished)
{
    Gate gate;
    Counter counter;
    JobManager manager;
    manager.Init(2);
    // The manager answers from the jobs it has queued or running, so an id it does not know counts
    // as finished. The id lies 1000 past the last one issued, and no job added here can have it.
    EXPECT_TRUE(manager.HasJobFinished(g_CurrJobID.load() + 1000)) << "an id never issued";

    const int64_t running = manager.AddNewJob(Gate::Run, nullptr, Arg(&gate), -1, nullptr, 0, false);
    // The checks below are about a running job, so the test first waits until the worker is inside
    // it.
    while (!gate.entered)
        std::this_thread::yield();
    EXPECT_FALSE(manager.HasJobFinished(running)) << "running";
    EXPECT_FALSE(manager.RemoveJob(running)) << "a running job cannot be removed";

    const int32_t token = manager.GenTaskToken();
    // The token keeps this main-thread job queued through the next Pump, which calls Process and
    // would otherwise run it before the test has released it.
    const int64_t queued = manager.AddNewJob(CountRun, nullptr, Arg(&counter), -1, &token, 1, true);
    EXPECT_FALSE(manager.HasJobFinished(queued)) << "queued";

    gate.open = true;
    ASSERT_TRUE(Pump(manager, [&] { return manager.HasJobFinished(running); }));
    manager.ReleaseTaskToken(token);
    ASSERT_TRUE(Pump(manager, [&] { return manager.HasJobFinished(queued); }));
    EXPECT_EQ(counter.runs, 1);
}

TEST(JobManager, HasJobFinishedNeverAnswersBeforeTheJobHasRun)
{
    // Each job is asked about without pause from the moment it is queued, so that some
    // questions meet the worker just as it takes the job out of its queue.
    JobManager manager;
    manager.Init(2);
    int early = 0;
    for (int i = 0; i < 500; ++i) {
        Probe probe;
        const int64_t id = manager.AddNewJob(Probe::Run, nullptr, Arg(&probe), -1, nullptr, 0, false);
        ASSERT_GE(id, 0);
        // There is no yield in this loop on purpose. Questions asked in a tight row are more
        // likely to fall into the short gap where the job has left the queue and is not yet marked
        // as running.
        while (!manager.HasJobFinished(id)) {
        }
        if (!probe.ran.load(std::memory_order_acquire))
            ++early;
        // The probe lives on this round's stack. Even after an early answer the round must not end
        // before the job has written its flag, or the job would write into storage that is gone.
        while (!probe.ran.load(std::memory_order_acquire))
            std::this_thread::yield();
        // A running id of -1 means that the worker has nothing in hand. Waiting for that and for
        // an empty queue lets the next round begin from the same quiet state.
        while (manager.GetNumTasks() > 0 || manager.m_ppWorkers[0]->m_runningJobId != -1)
            std::this_thread::yield();
    }
    EXPECT_EQ(early, 0) << "jobs reported finished before they had run";
}

TEST(JobManager, AJobQueuedBehindARunningOneWaitsForItsOwnWorker)
{
    // Two thread workers. The gate holds worker 0 and the probe queues behind it (worker
    // 1 has no thread yet, and a tie goes to the first probed); starter jobs follow until
    // one lands on worker 1 and starts its thread, which then has nothing of its own. A
    // worker runs only its own queue: the probe waits for the gate, whatever it is.
    struct Case {
        const char* name;
        bool onMainThread;
        bool waitsForToken;
    };
    const Case cases[] = {
        {"a plain job", false, false},
        {"a job waiting for a token", false, true},
        {"a main-thread job", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        Counter probe, starters;
        JobManager manager;
        // Four hardware threads give two workers: one for the gate to hold and one to stay free.
        manager.Init(4);
        ASSERT_EQ(manager.m_numWorkers, 2);
        // Opens the gate when an assertion leaves the round early. It is declared after the
        // manager and so destroyed before it, which matters because the manager cannot wind up its
        // threads while a worker still spins in the gate.
        struct OpenAtEnd {
            Gate& gate;
            ~OpenAtEnd() { gate.open = true; }
        } openAtEnd{gate};
        // Made in every case and released in every case, though only the second case hands it to
        // its job. This keeps the steps the same for all three.
        const int32_t token = manager.GenTaskToken();
        manager.AddNewJob(Gate::Run, nullptr, Arg(&gate), -1, nullptr, 0, false);
        while (!gate.entered)
            std::this_thread::yield();
        const int64_t id = manager.AddNewJob(CountRun, nullptr, Arg(&probe), -1, c.waitsForToken ? &token : nullptr,
                                             c.waitsForToken ? 1 : 0, c.onMainThread);
        int started = 0;
        // A thread starts with the first job its worker gets, so the worker losing its no-thread
        // state shows that a starter has landed there. Four tries are the limit, in case jobs keep
        // going elsewhere.
        while (manager.m_ppWorkers[1]->GetState() == JobWorker::eState_NoThread && started < 4) {
            manager.AddNewJob(CountRun, nullptr, Arg(&starters), -1, nullptr, 0, false);
            ++started;
        }
        // Worker 1 empties its queue; a starter that went behind the gate waits too.
        JobWorker* other = manager.m_ppWorkers[1];
        const auto until = Clock::now() + std::chrono::seconds(5);
        // The worker has to be idle with an empty queue before the check means anything: it is
        // then free to take the probe if it were ever to look at another worker's queue.
        while ((other->GetNumTasks() > 0 || other->GetState() != JobWorker::eState_Idle) && Clock::now() < until)
            std::this_thread::yield();
        ASSERT_EQ(other->GetNumTasks(), 0);
        // Nothing signals that a job was not taken, so the test leaves time for a wrong worker to
        // show itself. Process is not called during this wait, which also keeps the main-thread
        // probe from running.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(probe.runs, 0);
        // Starters that have run are those added minus those stuck behind the gate. Worker 0's
        // count includes the probe unless that is a main-thread job, so one is added back. With
        // one starter and the probe alone behind the gate this is 1 - 1 + 1 = 1; with two
        // starters, one of them behind the gate and the probe on the main thread, it is 2 - 1 + 0
        // = 1.
        EXPECT_EQ(starters.runs, started - manager.m_ppWorkers[0]->GetNumTasks() + (c.onMainThread ? 0 : 1));
        EXPECT_FALSE(manager.HasJobFinished(id));

        gate.open = true;
        manager.ReleaseTaskToken(token);
        ASSERT_TRUE(Pump(manager, [&] { return probe.runs == 1 && starters.runs == started; }));
        EXPECT_TRUE(manager.HasJobFinished(id));
    }
}

TEST(JobManager, HasJobFinishedNeverAnswersBeforeABurstsJobHasRun)
{
    // Bursts over six workers, each job asked about until it is reported finished, from
    // the last queued to the first: none may pass for finished before it has run.
    JobManager manager;
    // Eight hardware threads give six workers, so a burst of 32 jobs leaves several waiting in
    // each queue on average.
    manager.Init(8);
    int early = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<Probe> probes(32);
        std::vector<int64_t> ids;
        for (Probe& p : probes)
            ids.push_back(manager.AddNewJob(Probe::Run, nullptr, Arg(&p), -1, nullptr, 0, false));
        // Testing before stepping down lets the unsigned index run from 31 to 0 without passing
        // below zero. Starting with the last job queued makes the early questions meet jobs that
        // are still waiting.
        for (size_t i = probes.size(); i-- > 0;) {
            while (!manager.HasJobFinished(ids[i])) {
            }
            if (!probes[i].ran.load(std::memory_order_acquire))
                ++early;
        }
        // As in the test with a single worker, the probes must have been written before the vector
        // holding them goes, whatever the manager has answered.
        for (Probe& p : probes)
            while (!p.ran.load(std::memory_order_acquire))
                std::this_thread::yield();
        for (int64_t id : ids)
            while (!manager.HasJobFinished(id))
                std::this_thread::yield();
    }
    EXPECT_EQ(early, 0) << "jobs reported finished before they had run";
}

TEST(JobManager, RemoveJobCancelsAQueuedJobOnce)
{
    Counter counter;
    JobManager manager;
    manager.Init(2);
    // The caller keeps this token until after the removal, so the job is certain to be still
    // queued when RemoveJob looks for it.
    const int32_t token = manager.GenTaskToken();
    const int64_t id = manager.AddNewJob(CountRun, CountCancel, Arg(&counter), -1, &token, 1, false);
    // The first call takes the job out and calls its cancel function. The second finds no such job
    // and must not cancel it again.
    EXPECT_TRUE(manager.RemoveJob(id));
    EXPECT_FALSE(manager.RemoveJob(id));
    EXPECT_TRUE(manager.HasJobFinished(id));
    // With the token gone nothing would hold the job back any more, so a leftover entry in the
    // queue would now be free to run and be counted.
    manager.ReleaseTaskToken(token);
    manager.Process(1000);
    EXPECT_EQ(counter.cancels, 1);
    EXPECT_EQ(counter.runs, 0);
}

TEST(JobManager, RemovingAJobKeepsTheOrderOfTheRest)
{
    std::vector<int> order;
    std::vector<NumberedJob> jobs = NumberedJobs(6, &order);
    JobManager manager;
    manager.Init(2);
    std::vector<int64_t> ids;
    for (NumberedJob& j : jobs)
        ids.push_back(manager.AddNewJob(NumberedJob::Run, nullptr, Arg(&j), -1, nullptr, 0, true));
    // Process has not been called, so all six main-thread jobs are still queued and this one comes
    // out of the middle. The gap must be closed without swapping its neighbours: the jobs left run
    // as 0, 1, 3, 4, 5.
    EXPECT_TRUE(manager.RemoveJob(ids[2]));
    manager.Process(1'000'000);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 4, 5}));
}

TEST(JobManager, ARemovedJobGivesBackItsToken)
{
    Counter member, completion;
    JobManager manager;
    manager.Init(4);
    const int32_t held = manager.GenTaskToken();
    const int32_t never = manager.GenTaskToken();
    // This job holds one token and waits for another. The second stays held until the end of the
    // test, so the job can leave the queue only by being removed.
    const int64_t id = manager.AddNewJob(CountRun, CountCancel, Arg(&member), held, &never, 1, false);
    // From here the queued job alone keeps this token alive, so the completion job below depends
    // entirely on the removal giving the reference back.
    manager.ReleaseTaskToken(held);
    manager.AddNewJob(CountRun, nullptr, Arg(&completion), -1, &held, 1, false);
    ASSERT_TRUE(manager.RemoveJob(id));
    EXPECT_FALSE(manager.CheckTaskTokenExists(held));
    ASSERT_TRUE(Pump(manager, [&] { return completion.runs == 1; })) << "the completion job does not wait for ever";
    EXPECT_EQ(member.cancels, 1);
    manager.ReleaseTaskToken(never);
}

TEST(JobManager, TerminateCancelsOrRunsEveryQueuedJobOnce)
{
    struct Requeue {
        JobManager* manager;
        Counter* counter;
        static void Run(int64_t a)
        {
            auto* r = From<Requeue>(a);
            r->counter->runs++;
            // Adds a job while the manager is draining its queues, so Terminate cannot simply work
            // through the list it found at the start: it has to go on until nothing is left.
            r->manager->AddNewJob(CountRun, nullptr, Arg(r->counter), -1, nullptr, 0, false);
        }
    };
    Counter withCancel, withoutCancel, mainWithCancel, mainWithout, requeued, after;
    {
        JobManager manager;
        manager.Init(4);
        // Held until after Terminate, so the jobs that depend on it cannot run in the ordinary
        // way. Draining has to deal with them although their token still exists.
        const int32_t never = manager.GenTaskToken();
        for (int i = 0; i < 10; ++i) {
            // A queued job with a cancel function is cancelled by Terminate, and one without is
            // run instead. Either way its argument is dealt with once, so the pairs here lead to
            // 10 cancels and 10 runs.
            manager.AddNewJob(CountRun, CountCancel, Arg(&withCancel), -1, &never, 1, false);
            manager.AddNewJob(CountRun, nullptr, Arg(&withoutCancel), -1, &never, 1, false);
        }
        // These need no token: nothing calls Process before Terminate, so they are still queued
        // when it starts.
        for (int i = 0; i < 5; ++i) {
            manager.AddNewJob(CountRun, CountCancel, Arg(&mainWithCancel), -1, nullptr, 0, true);
            manager.AddNewJob(CountRun, nullptr, Arg(&mainWithout), -1, nullptr, 0, true);
        }
        Requeue requeue{&manager, &requeued};      // drained before the block ends
        manager.AddNewJob(Requeue::Run, nullptr, Arg(&requeue), -1, &never, 1, false);

        manager.Terminate();
        EXPECT_EQ(manager.GetNumTasks(), 0);
        for (int i = 0; i < manager.m_numWorkers; ++i)
            EXPECT_EQ(manager.m_ppWorkers[i]->GetState(), JobWorker::eState_NoThread);

        // The workers come back to life for new jobs.
        manager.AddNewJob(CountRun, nullptr, Arg(&after), -1, nullptr, 0, false);
        EXPECT_TRUE(Pump(manager, [&] { return after.runs == 1; }));
        manager.ReleaseTaskToken(never);
    }
    EXPECT_EQ(withCancel.cancels, 10);
    EXPECT_EQ(withCancel.runs, 0);
    EXPECT_EQ(withoutCancel.runs, 10);
    EXPECT_EQ(mainWithCancel.cancels, 5);
    EXPECT_EQ(mainWithCancel.runs, 0);
    EXPECT_EQ(mainWithout.runs, 5);
    // One count comes from the draining job itself and one from the job it added.
    EXPECT_EQ(requeued.runs, 2) << "the job it queued while draining was drained too";
}

TEST(JobManager, AnIdleThreadEndsAndTheNextJobStartsANewOne)
{
    Counter counter;
    JobManager manager;
    manager.Init(2);
    JobWorker* w = manager.m_ppWorkers[0];

    // Waits without Process, whose clean-up would join the thread under the test's eyes.
    auto waitUntil = [](const std::function<bool()>& done) {
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (!done() && Clock::now() < until)
            std::this_thread::yield();
        return done();
    };
    // Makes the worker's thread go idle, then look as if it had been idle for 11 seconds.
    auto idleTooLong = [&] {
        // The worker must be idle and its thread really asleep before the clock is changed.
        // Otherwise the thread could set the start of its idle time afresh afterwards and the
        // change would be lost.
        ASSERT_TRUE(waitUntil([&] {
            return w->GetState() == JobWorker::eState_Idle && w->m_pThread->m_waiting.load();
        }));
        // The thread reads and writes the start of its idle time too, so the change is made under
        // the worker's lock.
        w->m_mutex.Lock();
        w->m_idleSince -= 11'000'000;
        w->m_mutex.Unlock();
        // The thread would look at its idle time again only after its sleep. Waking it makes it
        // see 11 seconds at once and end.
        w->m_pThread->WakeUp();
        ASSERT_TRUE(waitUntil([&] { return w->GetState() == JobWorker::eState_ThreadFinished; }));
        // A result of 0 means that there is a thread still to be joined, and joining makes it
        // nonzero. A thread that has ended by itself therefore keeps 0 until the manager or the
        // next job joins it.
        EXPECT_EQ(w->m_pThread->m_createResult, 0) << "ended, not joined yet";
    };

    manager.AddNewJob(CountRun, nullptr, Arg(&counter), -1, nullptr, 0, false);
    ASSERT_TRUE(Pump(manager, [&] { return counter.runs == 1; }));
    idleTooLong();

    // The frame's clean-up joins it...
    g_GlobalGameFrame = 0;
    // No budget is given, as there is no job to run: the call is made for the clean-up that
    // Process does besides running jobs.
    manager.Process(0);
    EXPECT_EQ(w->GetState(), JobWorker::eState_NoThread);
    EXPECT_NE(w->m_pThread->m_createResult, 0) << "joined";
    // The worker has no thread at this point, so the count reaching 2 shows that a new one was
    // started.
    manager.AddNewJob(CountRun, nullptr, Arg(&counter), -1, nullptr, 0, false);
    ASSERT_TRUE(Pump(manager, [&] { return counter.runs == 2; }));

    // ...or, before that, the next job does.
    idleTooLong();
    manager.AddNewJob(CountRun, nullptr, Arg(&counter), -1, nullptr, 0, false);
    ASSERT_TRUE(Pump(manager, [&] { return counter.runs == 3; }));
}

TEST(JobManager, StressWithDependenciesAndRemovals)
{
    constexpr int kGroups = 120;
    constexpr int kMembers = 6;
    struct Group;
    struct Member {
        Group* group;
        std::atomic<int> runs{0};
        std::atomic<int> cancels{0};
        // Needs no atomic: the producer that adds the job stores the id, and the same producer
        // later reads it for the removal.
        int64_t id = -1;
    };
    struct Group {
        JobManager* manager;
        Member members[kMembers];
        std::atomic<int> done{0};                 // members that ran or were cancelled
        std::atomic<int> completions{0};
        std::atomic<int> doneAtCompletion{-1};
        Counter followUp;
    };
    auto memberRun = [](int64_t a) {
        auto* m = From<Member>(a);
        m->runs++;
        // Raised in the body of the job, so the token must not be released until the body has
        // returned. The cancel function below asks the same of a removal: it has to finish before
        // the member's token goes.
        m->group->done++;
    };
    auto memberCancel = [](int64_t a) {
        auto* m = From<Member>(a);
        m->cancels++;
        m->group->done++;
    };
    auto complete = [](int64_t a) {
        auto* g = From<Group>(a);
        // Taken first, as a snapshot of how many members were done when the completion began. Read
        // later by the test, the number could have caught up and would hide a completion that ran
        // too early.
        g->doneAtCompletion = g->done.load();
        g->completions++;
        // Adds a job from inside a job, on whichever thread runs the completion, so adding must
        // not need a lock that its worker holds while running.
        g->manager->AddNewJob(CountRun, nullptr, Arg(&g->followUp), -1, nullptr, 0, false);
    };

    std::vector<Group> groups(kGroups);          // outlives the manager, which drains into it
    JobManager manager;
    manager.Init(6);
    for (Group& g : groups) {
        g.manager = &manager;
        for (Member& m : g.members)
            m.group = &g;
    }

    // The producers share out the groups by stride: with a step of 3, starting at 0, 1 and 2, each
    // gets 40 of the 120 and no two touch the same group. Fixed seeds repeat the choices, though
    // not the timing.
    auto produce = [&](int first, int step, unsigned seed) {
        std::mt19937 rng(seed);
        for (int gi = first; gi < kGroups; gi += step) {
            Group& g = groups[size_t(gi)];
            const int32_t token = manager.GenTaskToken();
            for (Member& m : g.members) {
                const bool onMain = rng() % 5 == 0;
                m.id = manager.AddNewJob(memberRun, memberCancel, Arg(&m), token, nullptr, 0, onMain);
            }
            // After this the members' own references decide when the token goes. It may be gone
            // before the completion job is added, in which case that job has nothing to wait for.
            manager.ReleaseTaskToken(token);
            manager.AddNewJob(complete, nullptr, Arg(&g), -1, &token, 1, rng() % 4 == 0);
            for (Member& m : g.members)
                if (rng() % 3 == 0)
                    manager.RemoveJob(m.id);
        }
    };
    std::thread a(produce, 0, 3, 1u), b(produce, 1, 3, 2u);
    // The test's own thread is the third producer, so no main-thread job can run until it reaches
    // Pump. Groups with such members stay incomplete until then.
    produce(2, 3, 3u);
    a.join();
    b.join();

    ASSERT_TRUE(Pump(manager, [&] {
        for (const Group& g : groups)
            if (g.completions == 0 || g.followUp.runs == 0)
                return false;
        return true;
    }));
    int removed = 0;
    for (const Group& g : groups) {
        EXPECT_EQ(g.completions, 1);
        EXPECT_EQ(g.doneAtCompletion, kMembers) << "completion ran before every member was done";
        for (const Member& m : g.members) {
            EXPECT_EQ(m.runs + m.cancels, 1) << "each member runs or is cancelled, once";
            removed += m.cancels;
        }
    }
    EXPECT_EQ(manager.GetNumTasks(), 0);
    EXPECT_EQ(manager.m_tokens.m_numUsed, 0) << "every token is gone";
    // Recorded and not checked, since how many removals come in time depends on how the threads
    // were scheduled.
    RecordProperty("removed", removed);
}

TEST(JobManager, BurstsOverBusyAndSleepingWorkersRunEveryJobOnce)
{
    // Bursts of tiny jobs with pauses between them from none to some tens of
    // microseconds, so a burst finds some threads busy, some going to sleep and some
    // asleep. A job
    // left with a sleeping thread that nobody wakes would wait out the ten-second sleep;
    // some jobs queue a follow-up from the worker that runs them.
    constexpr int kRounds = 1500;
    constexpr int kMaxBurst = 64;
    struct Slot {
        JobManager* manager;
        std::atomic<int> runs{0};
        Counter followUp;
    };
    auto run = [](int64_t a) {
        // The slot may go as soon as its count shows: nothing of it is read after that.
        auto* s = From<Slot>(a);
        // Both are copied before the count goes up. The test may see the new count at once, finish
        // the round and free the slots while this function is still running.
        JobManager* manager = s->manager;
        Counter* followUp = &s->followUp;
        if (s->runs++ == 0 && manager != nullptr)
            manager->AddNewJob(CountRun, nullptr, Arg(followUp), -1, nullptr, 0, false);
    };
    JobManager manager;
    manager.Init(8);
    std::mt19937 rng(7);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // Even rounds queue 1 to 4 jobs, so some threads stay asleep. Odd rounds queue 1 to 64,
        // enough to keep all six workers busy.
        std::vector<Slot> slots(1 + (round % 2 == 0 ? rng() % 4 : rng() % kMaxBurst));
        for (size_t i = 0; i < slots.size(); ++i) {
            // Slots 0, 8, 16 and so on queue a follow-up. The others have no manager, so they end
            // with their own count; a full burst of 64 adds 8 follow-ups.
            slots[i].manager = i % 8 == 0 ? &manager : nullptr;
            ASSERT_GE(manager.AddNewJob(run, nullptr, Arg(&slots[i]), -1, nullptr, 0, false), 0);
        }
        ASSERT_TRUE(Pump(manager, [&] {
            for (const Slot& s : slots)
                if (s.runs == 0 || (s.manager != nullptr && s.followUp.runs == 0))
                    return false;
            // The follow-ups point into the slots as well, so the round may not end while a job is
            // still queued.
            return manager.GetNumTasks() == 0;
        })) << "a queued job was left waiting";
        for (const Slot& s : slots) {
            EXPECT_EQ(s.runs, 1);
            EXPECT_EQ(s.followUp.runs, s.manager != nullptr ? 1 : 0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 60));
    }
}

TEST(JobManager, OneQueueKeepsEachAddersOrderWhileItGrowsAndLosesJobs)
{
    // Adders fill one thread worker's queue while its thread empties it: the ring grows
    // (wrapped, too) under the thread's feet and jobs are removed from its middle. Each
    // job must run or be cancelled once, and one adder's jobs run in the order added.
    constexpr int kAdders = 3;
    constexpr int kJobs = 3000;
    struct Job {
        int adder = 0;
        int number = 0;
        std::atomic<int> runs{0};
        std::atomic<int> cancels{0};
    };
    struct Log {
        int last[kAdders];                        // the thread's own: the last number run per adder
        int outOfOrder = 0;
    };
    // Static because a lambda that captures nothing, as a job function must be, cannot reach a
    // local variable otherwise. The loop below sets it back, so a repeated run in the same process
    // does not start with old numbers.
    static Log log;
    for (int& last : log.last)
        last = -1;
    log.outOfOrder = 0;
    auto run = [](int64_t a) {
        auto* job = From<Job>(a);
        // Numbers of one adder must rise, but gaps are fine, as removed jobs leave them. After 4,
        // job 6 is in order; if 5 then came, it would be counted as out of order. Starting from -1
        // lets job 0 pass.
        if (job->number <= log.last[job->adder])
            ++log.outOfOrder;
        log.last[job->adder] = job->number;
        job->runs++;
    };
    auto cancel = [](int64_t a) { From<Job>(a)->cancels++; };

    std::vector<std::vector<Job>> jobs(kAdders);
    for (int a = 0; a < kAdders; ++a) {
        // The atomics make a job impossible to copy or move, so the list is built at its full size
        // and the whole vector is moved in. The jobs stay where they are, and their addresses can
        // serve as arguments.
        jobs[size_t(a)] = std::vector<Job>(kJobs);
        for (int i = 0; i < kJobs; ++i) {
            jobs[size_t(a)][size_t(i)].adder = a;
            jobs[size_t(a)][size_t(i)].number = i;
        }
    }
    std::atomic<int> removed{0};
    JobManager manager;
    manager.Init(2);
    auto add = [&](int a) {
        std::mt19937 rng(unsigned(a) + 11u);
        for (int i = 0; i < kJobs; ++i) {
            const int64_t id = manager.AddNewJob(run, cancel, Arg(&jobs[size_t(a)][size_t(i)]), -1, nullptr, 0, false);
            ASSERT_GE(id, 0);
            // Roughly one job in seven is asked to be removed straight after being added. Only a
            // removal that came in time is counted, so the total can be compared with the cancels
            // later.
            if (rng() % 7 == 0 && manager.RemoveJob(id))
                removed++;
            if (rng() % 64 == 0)
                std::this_thread::yield();
        }
    };
    std::vector<std::thread> adders;
    for (int a = 0; a < kAdders; ++a)
        adders.emplace_back(add, a);
    for (std::thread& t : adders)
        t.join();

    ASSERT_TRUE(Pump(manager, [&] { return manager.GetNumTasks() == 0; }));
    // An empty queue does not mean that the last job has ended. Terminate waits for the thread,
    // and after that the log, which is written without a lock, can be read here.
    manager.Terminate();
    int cancelled = 0;
    for (const std::vector<Job>& list : jobs)
        for (const Job& job : list) {
            EXPECT_EQ(job.runs + job.cancels, 1) << "adder " << job.adder << ", job " << job.number;
            cancelled += job.cancels;
        }
    // With the queue already empty Terminate had nothing to cancel, so each cancel must come from
    // a removal that answered true.
    EXPECT_EQ(cancelled, removed.load());
    EXPECT_EQ(log.outOfOrder, 0);
}
