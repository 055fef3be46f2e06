// Decoding tasks, workers and their pool (see decoding.h).
//
// Relies on: streams (streams.h), buffer queues, sounds and voices (sounds.h),
// the core's source calls, the engine singleton.
#include "audio/engine/decoding.h"

#include <chrono>

#include "audio/engine/al_core.h"
#include "audio/engine/buffer_queue.h"
#include "audio/engine/engine.h"
#include "audio/engine/sounds.h"
#include "audio/engine/streams.h"

// ---- DecodingTask --------------------------------------------------------------------------

DecodingTask::DecodingTask(cAudio_Sound* asset, CNoise* voice) : m_id(static_cast<int32_t>(voice->voiceId))
{
    // Without an engine the task starts out failed, with no stream and no queue. State 4 counts as
    // finished, so a worker's tick moves it straight to the completed list without touching either
    // pointer.
    Engine* engine = Engine::Get();
    if (!engine) {
        m_state = 4;
        return;
    }
    m_queue = engine->GetBufferQueue();
    m_queue->SetName(asset->name.c_str());
    // An asset that isn't streamed is read as Vorbis from memory, whatever its format flags say.
    // The flags matter only for files, where mp3 is tested before vorbis and WAV is the fallback.
    if (!asset->streamed) m_stream = std::make_unique<VorbisMemoryStream>(asset->compressedData, asset->compressedSize);
    else if (asset->mp3) m_stream = std::make_unique<Mp3FileStream>(asset->filePath.c_str());
    else if (asset->vorbis) m_stream = std::make_unique<VorbisFileStream>(asset->filePath.c_str());
    else m_stream = std::make_unique<WavFileStream>(asset->filePath.c_str());
    qfalSourcePtr(voice->Source(), AL_SOURCE_BUFFER_QUEUE, m_queue);

    // These wait in the task's own list until the stream is open. They are applied in the order
    // pushed, so the loop settings are in place before any seek.
    PushMessage({0, voice->loop, 0.0});
    PushMessage({1, false, voice->loopStart});
    PushMessage({2, false, voice->loopEnd});
    // An offset of exactly -1 selects the asset's start position. With a start position of 2.5,
    // offset -1 seeks to 2.5, offset 4 seeks to 4, and offset 0 sends no seek at all.
    if (voice->offset == -1.0f && asset->startPosition > 0.0f) PushMessage({3, false, asset->startPosition});
    else if (voice->offset > 0.0f) PushMessage({3, false, voice->offset});
}

DecodingTask::DecodingTask(DecodingTask&& other) noexcept
    : m_stream(std::move(other.m_stream)), m_queue(other.m_queue), m_state(other.m_state),
      m_messages(std::move(other.m_messages)), m_id(other.m_id)
{
    other.m_queue = nullptr;
}

DecodingTask::~DecodingTask() = default;

void DecodingTask::Setup()
{
    // Opening only begins here; CheckSetup reads the outcome from the stream's state.
    m_state = 1;
    m_stream->Open();
}

void DecodingTask::CheckSetup()
{
    // Any other stream state leaves the task in state 1, to be asked again on the next tick.
    if (m_stream->GetState() == CompressedAudioStream::READING) {
        m_state = 2;
    } else if (m_stream->GetState() == CompressedAudioStream::FAILED) {
        if (m_queue) m_queue->SetFlag(BufferQueue::FLAG_DECODER_DONE);
        m_state = 4;
    }
}

void DecodingTask::ProcessMessages()
{
    // The stream is tested again before each message, so once it no longer reports open the rest
    // stay queued.
    while (!m_messages.empty() && m_stream->IsOpen()) {
        Message m = m_messages.front();
        m_messages.pop_front();
        switch (m.type) {
        case 0: m_stream->SetLoopState(m.flag); break;
        case 1: m_stream->SetLoopStart(m.value); break;
        case 2: m_stream->SetLoopEnd(m.value); break;
        case 3: m_stream->TimeSeek(m.value); break;
        case 4: m_stream->CloseWithSuccess(); break;
        default: break;
        }
    }
}

void DecodingTask::CheckQueueFlags()
{
    if (m_stream->IsOpen() && (m_queue->GetFlags() & BufferQueue::FLAG_SOURCE_RELEASED)) m_stream->CloseWithSuccess();
}

void DecodingTask::Run()
{
    // Messages and the released-source flag come before the switch, so a seek or close is already
    // reflected in the stream state that this pass acts on.
    ProcessMessages();
    CheckQueueFlags();
    switch (m_stream->GetState()) {
    case CompressedAudioStream::CLOSED:
        m_queue->SetFlag(BufferQueue::FLAG_DECODER_DONE);
        m_state = 3;
        break;
    case CompressedAudioStream::READING:
        m_queue->SourceResumed();
        for (;;) {
            // The loop decodes until the queue has no free block; the task then stays in state 2
            // and continues on a later tick. Each block taken goes back on every path, either
            // filled or free.
            DecodingBuffer* block = m_queue->GetFreeBuffer();
            if (!block) return;
            m_stream->Read(block);
            int state = m_stream->GetState();
            if (state == CompressedAudioStream::READING) {
                m_queue->SourceResumed();
                m_queue->ReturnFilledBuffer(block);
                continue;
            }
            if (state == CompressedAudioStream::ENDED) {
                // The last block is often partly full: even one byte is queued for playing, while
                // an empty block returns to the free ones.
                if (block->GetUsedSize() >= 1) m_queue->ReturnFilledBuffer(block);
                else m_queue->ReturnFreeBuffer(block);
                // Reaching the end doesn't finish the task. It stays in state 2 and keeps taking
                // messages, so a later seek or close still reaches the stream.
                m_queue->SetFlag(BufferQueue::FLAG_END_OF_STREAM);
                return;
            }
            m_queue->ReturnFreeBuffer(block);
            m_queue->SetFlag(BufferQueue::FLAG_DECODER_DONE);
            m_state = 4;
            return;
        }
    case CompressedAudioStream::ENDED: m_queue->SetFlag(BufferQueue::FLAG_END_OF_STREAM); break;
    case CompressedAudioStream::FAILED:
        m_queue->SetFlag(BufferQueue::FLAG_DECODER_DONE);
        m_state = 4;
        break;
    default: break;
    }
}

const char* DecodingTask::GetError() const
{
    return m_stream ? m_stream->GetError().c_str() : "Stream was not created\n";
}

// ---- DecodingThread -----------------------------------------------------------------------------

DecodingThread::DecodingThread(DecodingThreadPool* pool) : m_pool(pool)
{
    if (pool->GetMode() == THREAD_MODE_THREADED) m_thread.start(ThreadFn, this);
}

DecodingThread::~DecodingThread()
{
    {
        // The worker may be waiting on the pool's condition: wake it so that it sees the stop.
        qfal::lock_guard guard(m_pool->m_lock);
        // Set under the pool's lock, so the change can't fall between a worker's test of its wait
        // condition and its going to sleep, which would lose the wake-up. The lock is released
        // before the join because the worker needs it to leave the wait.
        m_quit.store(true);
    }
    m_pool->m_condition.notify_all();
    m_thread.join();
}

void DecodingThread::QueueTask(std::unique_ptr<DecodingTask> task)
{
    qfal::lock_guard guard(m_lock);
    // New tasks go to a separate list because Tick walks the active one without holding this lock.
    m_new.push_back(std::move(task));
}

size_t DecodingThread::GetNumTasks()
{
    qfal::lock_guard guard(m_lock);
    return m_active.size() + m_new.size();
}

int DecodingThread::PushMessage(int32_t id, const DecodingTask::Message& message)
{
    qfal::lock_guard guard(m_lock);
    for (auto* list : {&m_active, &m_new})
        for (auto& task : *list)
            if (task->GetId() == id) {
                // The message is parked here instead of being given to the task, whose own message
                // list the worker may be using at this moment without the lock.
                m_pending.emplace_back(id, message);
                return 1;
            }
    for (auto& task : m_completed)
        if (task->GetId() == id) return 2;
    return 0;
}

void DecodingThread::GetCompletedTasks(std::vector<std::unique_ptr<DecodingTask>>& out)
{
    qfal::lock_guard guard(m_lock);
    for (auto& task : m_completed) out.push_back(std::move(task));
    m_completed.clear();
}

void DecodingThread::AddBufferedData()
{
    qfal::lock_guard guard(m_lock);
    // New tasks join the active list before messages are handed out, so a message sent right after
    // its task was queued finds it. A message whose task has completed in the meantime matches
    // nothing and is dropped.
    m_active.splice(m_active.end(), m_new);
    while (!m_pending.empty()) {
        auto [id, message] = m_pending.front();
        m_pending.pop_front();
        for (auto& task : m_active)
            if (task->GetId() == id) {
                task->PushMessage(message);
                break;
            }
    }
}

void DecodingThread::Tick()
{
    AddBufferedData();
    for (auto it = m_active.begin(); it != m_active.end();) {
        // Checked before each task, so a suspend request waits for at most the task in progress,
        // not the whole list.
        if (m_pool->GetMode() == THREAD_MODE_THREADED) CheckSuspend();
        DecodingTask& task = **it;
        // The state is read afresh at each step, so a stream that opens at once can go from 0 to 2
        // and fill its first blocks in a single tick.
        if (task.GetState() == 0) task.Setup();
        if (task.GetState() == 1) task.CheckSetup();
        if (task.GetState() == 2) task.Run();
        if (task.Finished()) {
            qfal::lock_guard guard(m_lock);
            m_completed.push_back(std::move(*it));
            it = m_active.erase(it);
        } else {
            ++it;
        }
    }
}

void DecodingThread::CheckSuspend()
{
    qfal::lock_guard guard(m_pool->m_lock);
    if (!m_pool->m_suspendRequested.load()) return;
    // Remembered so that a resume followed at once by another suspend still releases this worker.
    // If the count was 5 and is now 6, it leaves the wait even though a request is set again, then
    // counts itself anew at its next check. Otherwise the second SuspendAll, whose count restarted
    // at 0, would wait forever.
    uint64_t resumes = m_pool->m_resumes.load();
    if (++m_pool->m_suspended == DecodingThreadPool::WORKERS) m_pool->m_condition.notify_all();
    m_pool->m_condition.wait(m_pool->m_lock, [this, resumes] {
        return !m_pool->m_suspendRequested.load() || m_pool->m_resumes.load() != resumes || m_quit.load();
    });
}

void DecodingThread::ThreadFn(void* arg)
{
    auto* self = static_cast<DecodingThread*>(arg);
    DecodingThreadPool* pool = self->m_pool;
    while (!self->ShouldQuit()) {
        self->CheckSuspend();
        // The deadline is taken before the work, so the 16 ms include it: a 10 ms tick leaves
        // about 6 ms of waiting, and a 20 ms tick leaves none.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DecodingThreadPool::THREAD_PERIOD);
        self->Tick();
        qfal::lock_guard guard(pool->m_lock);
        pool->m_condition.wait_until(pool->m_lock, deadline, [&] {
            return pool->m_suspendRequested.load() || self->ShouldQuit();
        });
    }
}

// ---- DecodingThreadPool ---------------------------------------------------------------------------

DecodingThreadPool::DecodingThreadPool(ThreadMode mode) : m_mode(mode)
{
    m_workers.reserve(WORKERS);
    // Workers start their threads as they are built and use the pool's lock and condition, so they
    // are created in the body, once all the pool's members exist.
    Init();
}

DecodingThreadPool::~DecodingThreadPool() { Quit(); }

void DecodingThreadPool::Init()
{
    while (m_workers.size() < WORKERS) m_workers.push_back(std::make_unique<DecodingThread>(this));
}

void DecodingThreadPool::Quit()
{
    while (!m_workers.empty()) m_workers.pop_back();
}

size_t DecodingThreadPool::WorkerTasks(size_t worker)
{
    return worker < m_workers.size() ? m_workers[worker]->GetNumTasks() : 0;
}

void DecodingThreadPool::DelegateTask(DecodingTask&& task)
{
    // With no workers the task isn't moved from and stays with the caller.
    if (m_workers.empty()) return;
    size_t best = 0;
    size_t fewest = m_workers[0]->GetNumTasks();
    for (size_t i = 1; i < m_workers.size(); ++i) {
        size_t n = m_workers[i]->GetNumTasks();
        // Ties go to the lowest index: with 2, 1, 1 and 3 tasks, worker 1 gets the new one.
        if (n < fewest) {
            fewest = n;
            best = i;
        }
    }
    m_workers[best]->QueueTask(std::make_unique<DecodingTask>(std::move(task)));
}

void DecodingThreadPool::PushMessage(int32_t id, const DecodingTask::Message& message)
{
    for (auto& worker : m_workers) {
        int answer = worker->PushMessage(id, message);
        if (answer == 1) return;
        if (answer == 2) {
            qfal::log::_prelog(3, "Warning: Message for sound with id %d was rejected as it has finished and is waiting to deinitialise\n", id);
            return;
        }
    }
    qfal::log::_prelog(2, "Error: Could not find decoding task for sound with id %d\n", id);
}

std::vector<std::unique_ptr<DecodingTask>> DecodingThreadPool::GetCompletedTasks()
{
    std::vector<std::unique_ptr<DecodingTask>> out;
    for (auto& worker : m_workers) worker->GetCompletedTasks(out);
    return out;
}

void DecodingThreadPool::TickAll()
{
    // In threaded mode the workers tick themselves; a second caller would walk the same active
    // list at the same time.
    if (m_mode != THREAD_MODE_TICKED) return;
    for (auto& worker : m_workers) worker->Tick();
}

void DecodingThreadPool::SuspendAll()
{
    // Without worker threads nobody would answer; the caller ticks the workers itself then.
    if (m_mode != THREAD_MODE_THREADED || m_workers.empty()) return;
    qfal::lock_guard guard(m_lock);
    m_suspendRequested.store(true);
    // Wakes workers sleeping out their period, so that they reach CheckSuspend now. The wait below
    // releases the lock, which they need to count themselves.
    m_condition.notify_all();
    m_condition.wait(m_lock, [this] { return m_suspended.load() >= static_cast<int64_t>(m_workers.size()); });
}

void DecodingThreadPool::ResumeAll()
{
    qfal::lock_guard guard(m_lock);
    // The count is cleared together with the request under one lock, so the next SuspendAll counts
    // only workers that stopped for it.
    m_suspended.store(0);
    m_suspendRequested.store(false);
    m_resumes.fetch_add(1);
    m_condition.notify_all();
}
