// The order in which the engine's threads take its locks: every pair of locks one path
// takes nested must never be taken the other way round by another path, or the render
// thread and the host can deadlock. The mutex hooks record each nesting as it happens,
// so the check needs no second thread and no timing.
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "audio_test_support.h"

#include "audio/engine/buffer_queue.h"
#include "audio/engine/engine.h"

using namespace audiotest;

namespace {

// The handles are the default hook's own recursive mutexes, so locks made before or
// after the recorder is installed can be destroyed by either set of hooks.
struct LockRecorder {
    std::mutex guard;
    std::map<void*, int> ids;                     // live mutex -> the number it was given
    int next = 0;
    std::set<std::pair<int, int>> nestings;       // (held, then taken)

    int IdOf(void* h)
    {
        auto it = ids.find(h);
        if (it != ids.end()) return it->second;
        return ids[h] = ++next;
    }
    bool HasCycle() const
    {
        std::map<int, std::vector<int>> after;
        for (const auto& [held, taken] : nestings) after[held].push_back(taken);
        std::map<int, int> mark;                  // 1 on the path, 2 done
        std::function<bool(int)> visit = [&](int n) {
            if (mark[n] == 1) return true;
            if (mark[n] == 2) return false;
            mark[n] = 1;
            for (int m : after[n])
                if (visit(m)) return true;
            mark[n] = 2;
            return false;
        };
        for (const auto& entry : after)
            if (visit(entry.first)) return true;
        return false;
    }
};

LockRecorder g_recorder;
thread_local std::vector<void*> t_held;

void* RecordedCreate()
{
    auto* m = new std::recursive_mutex();
    std::lock_guard<std::mutex> guard(g_recorder.guard);
    g_recorder.ids[m] = ++g_recorder.next;
    return m;
}

void RecordedDestroy(void* h)
{
    {
        std::lock_guard<std::mutex> guard(g_recorder.guard);
        g_recorder.ids.erase(h);
    }
    delete static_cast<std::recursive_mutex*>(h);
}

void RecordedLock(void* h)
{
    static_cast<std::recursive_mutex*>(h)->lock();
    {
        std::lock_guard<std::mutex> guard(g_recorder.guard);
        const int taken = g_recorder.IdOf(h);
        for (void* held : t_held)
            if (held != h) g_recorder.nestings.insert({g_recorder.IdOf(held), taken});
    }
    t_held.push_back(h);
}

void RecordedUnlock(void* h)
{
    for (auto it = t_held.rbegin(); it != t_held.rend(); ++it) {
        if (*it != h) continue;
        t_held.erase(std::next(it).base());
        break;
    }
    static_cast<std::recursive_mutex*>(h)->unlock();
}

class LockOrderTest : public EngineTest {
protected:
    void SetUp() override
    {
        const qfal_mutex_fns_t fns = {RecordedCreate, RecordedDestroy, RecordedLock, RecordedUnlock};
        QFAL_SetMutexFunctions(&fns);
        {
            std::lock_guard<std::mutex> guard(g_recorder.guard);
            g_recorder.nestings.clear();
        }
        EngineTest::SetUp();
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        QFAL_SetMutexFunctions(nullptr);
    }
};

TEST_F(LockOrderTest, ShrinkingTheQueuePoolKeepsTheRenderThreadsOrder)
{
    // A streamed source whose decoder is done hands its queue back to the pool as it
    // stops, inside the context's lock: the order the render thread uses at a stream's end.
    BufferQueue* queue = Engine::Get()->GetBufferQueue();
    ASSERT_NE(queue, nullptr);
    const uint32_t source = g_pAudioSources[0];
    qfalSourcei(source, AL_SOURCE_TYPE, AL_STREAMING);
    qfalSourcePtr(source, AL_SOURCE_BUFFER_QUEUE, queue);
    queue->SetFlag(BufferQueue::FLAG_DECODER_DONE);
    qfalSourcePlay(source);
    qfalSourceStop(source);
    const size_t before = Engine::Get()->GetBufferQueuePool()->FreeCount();

    // Fewer voices, fewer queues: the pool deletes the rest, and each takes its core buffers along.
    ASSERT_EQ(QFAL_EngineSetNumVoices(8), QFAL_SUCCESS);
    EXPECT_LT(Engine::Get()->GetBufferQueuePool()->Count(), before);

    std::lock_guard<std::mutex> guard(g_recorder.guard);
    EXPECT_FALSE(g_recorder.nestings.empty());
    EXPECT_FALSE(g_recorder.HasCycle()) << "two locks are taken in both orders";
}

} // namespace
