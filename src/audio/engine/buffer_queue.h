// Decoded blocks and the queues that hand them from a decoding task to a
// streaming source: two 16 KiB blocks per queue circulating between a free and a
// filled list, three flags for what each side has done, and the pool of queues.
//
// Relies on: host services (host.h) for memory and locks, the core's buffers.
// Not done yet: nothing.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "audio/engine/host.h"

class BufferQueuePool;

class DecodingBuffer {
public:
    struct Waypoint {
        int64_t frame;                            // within this block
        int64_t position;                         // within the whole stream
    };

    DecodingBuffer(uint8_t* data, int64_t capacity, uint32_t id) : m_data(data), m_capacity(capacity), m_id(id) {}
    DecodingBuffer(DecodingBuffer&& other) noexcept = default;

    void Reset()
    {
        m_used = 0;
        m_waypoints.clear();
    }
    uint8_t* GetData() const { return m_data; }
    uint8_t* GetWritePtr() const { return m_data + m_used; }
    int64_t GetUsedSize() const { return m_used; }
    int64_t GetUnusedSize() const { return m_capacity - m_used; }
    void WroteBytes(int64_t n) { m_used += n; }
    void PushWaypoint(int64_t frame, int64_t position) { m_waypoints.push_back({frame, position}); }
    std::vector<Waypoint>& GetWaypoints() { return m_waypoints; }
    uint32_t GetId() const { return m_id; }
    int32_t GetSampleRate() const { return m_sampleRate; }
    int32_t GetFormat() const { return m_format; }
    void SetAttributes(int32_t sampleRate, int channels, int bytesPerSample);

private:
    uint8_t* m_data;                              // not owned
    int64_t m_capacity;
    int64_t m_used = 0;
    std::vector<Waypoint> m_waypoints;
    uint32_t m_id;
    int32_t m_sampleRate = 0;
    int32_t m_format = -1;
};

// The AL format of a channel count and sample width, -1 when there is none.
int32_t DecodingBufferFormat(int channels, int bytesPerSample);

class BufferQueue {
public:
    enum Flag : uint32_t {
        FLAG_END_OF_STREAM = 1,                   // nothing more for now
        FLAG_DECODER_DONE = 2,                    // the task will not touch the queue again
        FLAG_SOURCE_RELEASED = 4,                 // the source no longer uses the queue
    };
    static constexpr int BUFFER_SIZE = 16384;

    explicit BufferQueue(BufferQueuePool* pool);
    ~BufferQueue();
    BufferQueue(const BufferQueue&) = delete;
    BufferQueue& operator=(const BufferQueue&) = delete;

    DecodingBuffer* GetFreeBuffer();
    void ReturnFreeBuffer(DecodingBuffer* block);
    void ReturnFreeBuffer(uint32_t id);
    DecodingBuffer* GetFilledBuffer();
    void ReturnFilledBuffer(DecodingBuffer* block);
    void ReclaimFilledBuffers();
    uint32_t GetFlags();
    bool Dropped();
    void SetFlag(uint32_t flag);
    void SourceResumed();
    void Reset();
    void SetName(const char* name);
    size_t FreeCount();                           // blocks on the free list

private:
    BufferQueuePool* m_pool;
    uint8_t* m_data;                              // both blocks, engine memory
    std::deque<DecodingBuffer*> m_free;
    std::deque<DecodingBuffer*> m_filled;
    std::unique_ptr<DecodingBuffer> m_blocks[2];
    qfal::mutex m_lock;
    uint32_t m_flags = 0;
};

class BufferQueuePool {
public:
    BufferQueuePool();
    ~BufferQueuePool();

    BufferQueue* GetQueue();
    void ReturnQueue(BufferQueue* queue);
    void Resize(size_t count);
    size_t Count();
    size_t FreeCount();

private:
    std::deque<BufferQueue*> m_free;
    std::vector<std::unique_ptr<BufferQueue>> m_all;
    qfal::mutex m_lock;
};
