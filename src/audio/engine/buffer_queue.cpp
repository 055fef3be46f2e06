// Decoding buffers, buffer queues and their pool (see buffer_queue.h).
//
// Relies on: host services for memory and locks, the core's buffer calls.
// Not done yet: nothing.
#include "audio/engine/buffer_queue.h"

#include <algorithm>

#include "audio/engine/al_core.h"

// Circulates decoded audio between a decoding task and a streaming source, two fixed blocks to a
// queue. The decoder takes a free block, fills it and hands it in as filled; the source takes
// filled blocks in order and gives them back once played. Each side sets its own flag when it has
// finished, and the second of the two sends the queue back to the pool. A queue calls its own
// locking methods while it holds its lock, so qfal::mutex must let the same thread lock it again.
// Where both locks are held, the queue's is taken before the pool's.
int32_t DecodingBufferFormat(int channels, int bytes)
{
    static const int32_t formats[9][4] = {
        {-1, -1, -1, -1},
        {AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_MONO_FLOAT32, AL_FORMAT_MONO_DOUBLE_EXT},
        {AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_STEREO_DOUBLE_EXT},
        {-1, -1, -1, -1},
        {AL_FORMAT_QUAD8, AL_FORMAT_QUAD16, AL_FORMAT_QUAD32, -1},
        {-1, -1, -1, -1},
        {AL_FORMAT_51CHN8, AL_FORMAT_51CHN16, AL_FORMAT_51CHN32, -1},
        {AL_FORMAT_61CHN8, AL_FORMAT_61CHN16, AL_FORMAT_61CHN32, -1},
        {AL_FORMAT_71CHN8, AL_FORMAT_71CHN16, AL_FORMAT_71CHN32, -1},
    };
    // Rows are channel counts 0 to 8, columns are widths of 1, 2, 4 and 8 bytes. Six channels of 2
    // bytes pick row 6, column 1, AL_FORMAT_51CHN16; 3-byte samples or three channels give -1.
    int column = bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : bytes == 8 ? 3 : -1;
    if (channels < 0 || channels > 8 || column < 0) return -1;
    return formats[channels][column];
}

// An unsupported layout is logged and leaves -1 as the format, while the sample rate is stored all
// the same.
void DecodingBuffer::SetAttributes(int32_t sampleRate, int channels, int bytesPerSample)
{
    m_sampleRate = sampleRate;
    m_format = DecodingBufferFormat(channels, bytesPerSample);
    if (m_format == -1) qfal::log::_prelog(2, "Error: Failed to set buffer format\n");
}

// ---- BufferQueue -------------------------------------------------------------------------

BufferQueue::BufferQueue(BufferQueuePool* pool) : m_pool(pool)
{
    // One allocation of 2 * 16384 = 32768 bytes serves both blocks, the second starting at byte
    // 16384. The blocks do not own it, so the destructor frees it once.
    m_data = static_cast<uint8_t*>(qfal::malloc(2 * BUFFER_SIZE));
    uint32_t ids[2] = {0, 0};
    qfalGenBuffers(2, ids);
    CHECK_AL("Generating buffers", "QFAL/src/BufferQueue", "BufferQueue");
    m_blocks[0] = std::make_unique<DecodingBuffer>(m_data, BUFFER_SIZE, ids[0]);
    m_blocks[1] = std::make_unique<DecodingBuffer>(m_data + BUFFER_SIZE, BUFFER_SIZE, ids[1]);
    m_free.push_back(m_blocks[0].get());
    m_free.push_back(m_blocks[1].get());
}

BufferQueue::~BufferQueue()
{
    uint32_t ids[2] = {m_blocks[0]->GetId(), m_blocks[1]->GetId()};
    qfalDeleteBuffers(2, ids);
    CHECK_AL("Deleting buffers", "QFAL/src/BufferQueue", "~BufferQueue");
    qfal::free(m_data);
}

// Null means either that no block is free at the moment or that the queue is dropped; Dropped
// tells the two apart. A block taken here is on neither list until the caller returns it.
DecodingBuffer* BufferQueue::GetFreeBuffer()
{
    qfal::lock_guard guard(m_lock);
    if (Dropped() || m_free.empty()) return nullptr;
    DecodingBuffer* block = m_free.front();
    m_free.pop_front();
    return block;
}

void BufferQueue::ReturnFreeBuffer(DecodingBuffer* block)
{
    qfal::lock_guard guard(m_lock);
    // Reset before listing, so the next taker writes from byte 0 and finds no old waypoints.
    block->Reset();
    m_free.push_back(block);
}

// For callers that know a block by its core buffer id alone. An id that belongs to neither block
// is ignored.
void BufferQueue::ReturnFreeBuffer(uint32_t id)
{
    qfal::lock_guard guard(m_lock);
    for (auto& block : m_blocks) {
        if (block->GetId() != id) continue;
        // A block already back on a list must not be listed twice.
        if (std::find(m_free.begin(), m_free.end(), block.get()) != m_free.end()) return;
        block->Reset();
        m_free.push_back(block.get());
        return;
    }
}

DecodingBuffer* BufferQueue::GetFilledBuffer()
{
    qfal::lock_guard guard(m_lock);
    if (m_filled.empty()) return nullptr;
    // Oldest first, which keeps the stream in the order it was decoded.
    DecodingBuffer* block = m_filled.front();
    m_filled.pop_front();
    return block;
}

void BufferQueue::ReturnFilledBuffer(DecodingBuffer* block)
{
    qfal::lock_guard guard(m_lock);
    // Once either side has set its finishing flag, the block is emptied and freed rather than
    // queued for playing.
    if (Dropped()) {
        block->Reset();
        m_free.push_back(block);
    } else {
        m_filled.push_back(block);
    }
}

// Discards decoded audio that has not been taken yet; blocks held outside the two lists are not
// touched.
void BufferQueue::ReclaimFilledBuffers()
{
    qfal::lock_guard guard(m_lock);
    while (!m_filled.empty()) {
        DecodingBuffer* block = m_filled.front();
        m_filled.pop_front();
        block->Reset();
        m_free.push_back(block);
    }
}

uint32_t BufferQueue::GetFlags()
{
    qfal::lock_guard guard(m_lock);
    return m_flags;
}

bool BufferQueue::Dropped()
{
    qfal::lock_guard guard(m_lock);
    return (m_flags & (FLAG_DECODER_DONE | FLAG_SOURCE_RELEASED)) != 0;
}

void BufferQueue::SetFlag(uint32_t flag)
{
    qfal::lock_guard guard(m_lock);
    uint32_t before = m_flags;
    m_flags |= flag;
    const uint32_t both = FLAG_DECODER_DONE | FLAG_SOURCE_RELEASED;
    // Comparing with the earlier flags keeps the queue from being listed twice in the pool: 2
    // followed by 4 goes from 2 to 6 and returns it, while setting 4 on flags that are already 6
    // would not. The caller must let go of the queue after its own flag, as GetQueue may soon hand
    // it to someone else.
    if ((m_flags & both) == both && (before & both) != both && m_pool) m_pool->ReturnQueue(this);
}

// Clears the end-of-stream bit alone, so flags of 3 become 2.
void BufferQueue::SourceResumed()
{
    qfal::lock_guard guard(m_lock);
    m_flags &= ~static_cast<uint32_t>(FLAG_END_OF_STREAM);
}

// Puts both blocks on the free list wherever they were, so no decoder or source may still be
// holding one.
void BufferQueue::Reset()
{
    qfal::lock_guard guard(m_lock);
    m_blocks[0]->Reset();
    m_blocks[1]->Reset();
    m_free.clear();
    m_filled.clear();
    m_free.push_back(m_blocks[0].get());
    m_free.push_back(m_blocks[1].get());
    m_flags = 0;
}

void BufferQueue::SetName(const char* name)
{
    qfalBufferDebugName(m_blocks[0]->GetId(), name);
    qfalBufferDebugName(m_blocks[1]->GetId(), name);
}

size_t BufferQueue::FreeCount()
{
    qfal::lock_guard guard(m_lock);
    return m_free.size();
}

// ---- BufferQueuePool -------------------------------------------------------------------------

BufferQueuePool::BufferQueuePool()
{
    // 64 queues of 32 KiB each take 2 MiB of sample memory up front.
    for (int i = 0; i < 64; ++i) {
        m_all.push_back(std::make_unique<BufferQueue>(this));
        m_free.push_back(m_all.back().get());
    }
}

BufferQueuePool::~BufferQueuePool() = default;

BufferQueue* BufferQueuePool::GetQueue()
{
    {
        qfal::lock_guard guard(m_lock);
        if (!m_free.empty()) {
            BufferQueue* queue = m_free.front();
            m_free.pop_front();
            return queue;
        }
    }
    // With none free, the pool grows instead of failing. The queue is built without the pool's
    // lock, since its constructor creates core buffers, and goes to the caller without passing
    // through m_free.
    auto queue = std::make_unique<BufferQueue>(this);
    BufferQueue* result = queue.get();
    qfal::lock_guard guard(m_lock);
    m_all.push_back(std::move(queue));
    return result;
}

void BufferQueuePool::ReturnQueue(BufferQueue* queue)
{
    // The reset must come before the listing: once the queue is in m_free, another thread can take
    // it.
    queue->Reset();
    qfal::lock_guard guard(m_lock);
    m_free.push_back(queue);
}

// Takes back queues in use as well as free ones, so it must run while no decoding task or source
// holds a queue. Going from 64 to 40 destroys the last 24; going from 64 to 100 builds 36.
void BufferQueuePool::Resize(size_t count)
{
    std::vector<BufferQueue*> queues;
    std::vector<std::unique_ptr<BufferQueue>> surplus;
    {
        qfal::lock_guard guard(m_lock);
        // Emptied first, because it may point to queues that are about to be destroyed.
        m_free.clear();
        while (m_all.size() > count) {
            surplus.push_back(std::move(m_all.back()));
            m_all.pop_back();
        }
        for (auto& queue : m_all) queues.push_back(queue.get());
    }
    // Deleted outside the pool's lock: a queue's destructor deletes its core buffers under
    // the context's lock, which the render thread holds while it takes this one.
    surplus.clear();
    while (queues.size() < count) {
        auto queue = std::make_unique<BufferQueue>(this);
        queues.push_back(queue.get());
        qfal::lock_guard guard(m_lock);
        m_all.push_back(std::move(queue));
    }
    // Queues go back reset: one left dropped by a voice stopped with the workers would
    // hand its next task nothing. A queue's lock is never taken inside the pool's.
    for (BufferQueue* queue : queues) queue->Reset();
    qfal::lock_guard guard(m_lock);
    for (BufferQueue* queue : queues) m_free.push_back(queue);
}

size_t BufferQueuePool::Count()
{
    qfal::lock_guard guard(m_lock);
    return m_all.size();
}

size_t BufferQueuePool::FreeCount()
{
    qfal::lock_guard guard(m_lock);
    return m_free.size();
}
