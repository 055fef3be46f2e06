// Stream readers that turn encoded sound into blocks of PCM for the decoding
// tasks: Ogg Vorbis from memory and from a file (through Tremor's vorbisfile
// layer), MP3 from memory and from a file (through libmpg123) and WAV from a file, with the voice's loop section, waypoints that say
// where each block's samples sit in the stream, metadata peeks and the
// whole-stream decode of in-memory Ogg assets.
//
// Relies on: Tremor (libvorbisidec), libmpg123, buffer queues' DecodingBuffer, the engine's
// file functions (host.h) for the file readers.
// Not done yet: nothing.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include <tremor/ivorbisfile.h>

#include "audio/engine/buffer_queue.h"
#include "audio/engine/sounds.h"

struct mpg123_handle_struct;

class CompressedAudioStream {
public:
    enum State { CLOSED = 0, OPENING = 1, READING = 2, ENDED = 3, FAILED = 4 };

    virtual ~CompressedAudioStream() = default;
    virtual void Open() = 0;
    // Both release what the reader holds (Release) and leave it CLOSED or FAILED.
    void CloseWithSuccess();
    void CloseWithFailure(std::string text);
    virtual void Read(DecodingBuffer* block) = 0;
    virtual void TimeSeek(double seconds) = 0;

    void SetLoopState(bool looping);
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    bool IsInLoopSection() const { return m_loopStart <= m_position && m_position < m_loopEnd; }
    void CheckState();
    bool IsOpen() const { return m_state == READING || m_state == ENDED; }
    int32_t GetState() const { return m_state; }
    const std::string& GetError() const { return m_error; }
    int64_t GetPosition() const { return m_position; }
    int64_t GetTotalFrames() const { return m_totalFrames; }
    int64_t GetLoopStartFrame() const { return m_loopStart; }
    int64_t GetLoopEndFrame() const { return m_loopEnd; }
    const AssetMetadata& GetMetadata() const { return m_metadata; }

protected:
    virtual void Release() {}
    // Beyond any stream's end (years of sound at any rate), and small enough that a
    // frame times a WAV block align plus its data offset stays within 64 bits.
    static constexpr int64_t kFurthestFrame = int64_t(1) << 46;
    // Truncated toward zero. A script's seek or loop time may be NaN or too large for a
    // frame count, whose plain conversion is undefined (on x86 the lowest int64, which
    // WAV seeks then wrap to frame 0): NaN counts as 0 and the rest hold to the furthest
    // frame either way, so a huge time lands past the end.
    int64_t FramesFromSeconds(double seconds) const
    {
        const double frames = static_cast<double>(m_metadata.sampleRate) * seconds;
        if (std::isnan(frames)) return 0;
        if (frames >= static_cast<double>(kFurthestFrame)) return kFurthestFrame;
        if (frames <= -static_cast<double>(kFurthestFrame)) return -kFurthestFrame;
        return static_cast<int64_t>(frames);
    }
    // A seek's frame: the engine sends no negative time, and one that comes (-inf or
    // past the lowest frame, from a direct caller) starts from the beginning.
    int64_t SeekFrameFromSeconds(double seconds) const { return std::max<int64_t>(0, FramesFromSeconds(seconds)); }

    const void* m_data = nullptr;                 // memory: encoded bytes; files: the file handle
    int64_t m_encodedLength = 0;
    int64_t m_totalFrames = 0;
    int64_t m_memoryOffset = 0;
    int64_t m_memoryLength = 0;                   // bytes the memory callbacks may read
    int64_t m_position = 0;                       // frames
    int64_t m_loopStart = 0;
    int64_t m_loopEnd = 0;
    bool m_looping = false;
    AssetMetadata m_metadata;
    int32_t m_state = CLOSED;
    std::string m_error;

    friend class VorbisStream;
    friend struct MemoryCallbacks;
};

class VorbisStream : public CompressedAudioStream {
public:
    ~VorbisStream() override;
    void Read(DecodingBuffer* block) override;
    void TimeSeek(double seconds) override;

    static const char* TranslateCode(int code);
    // False (after failing the reader, or logging without one) when the stream is unusable.
    static bool ReadMetadata(OggVorbis_File* decoder, AssetMetadata& metadata, CompressedAudioStream* reader);

protected:
    void Release() override;
    OggVorbis_File m_decoder{};
    bool m_decoderOpen = false;
};

class VorbisMemoryStream : public VorbisStream {
public:
    VorbisMemoryStream(const void* data, uint32_t length);
    void Open() override;

    static const ov_callbacks CALLBACKS;
    static void PeekMetadata(const void* data, uint32_t length, AssetMetadata& metadata);
    // A stand-alone block holding the whole decoded stream (its memory is the caller's), or null.
    static std::unique_ptr<DecodingBuffer> DecodeStream(const void* data, uint32_t length);
};

class VorbisFileStream : public VorbisStream {
public:
    explicit VorbisFileStream(const char* path) : m_path(path ? path : "") {}
    void Open() override;
    static void PeekMetadata(const char* path, AssetMetadata& metadata);

private:
    static void OnLoad(void* file, void* self);
    static void OnError(void* self);
    std::string m_path;
};

// MP3 (MPEG-1, 2 and 2.5 layer III, and layers I and II) decoded to 16-bit samples at
// the stream's own rate and channel count; its length is counted from the frames when
// it opens, and the encoder's delay and padding are left out where the file says them.
class Mp3Stream : public CompressedAudioStream {
public:
    ~Mp3Stream() override;
    void Read(DecodingBuffer* block) override;
    void TimeSeek(double seconds) override;

    // The source's bytes as the decoder asks for them: bytes read (-1 on an error), and
    // the new offset of a seek (-1 when refused).
    virtual int64_t SourceRead(void* buffer, size_t bytes) = 0;
    virtual int64_t SourceSeek(int64_t offset, int whence) = 0;

protected:
    // Opens the decoder over the source; false after failing the stream.
    bool OpenDecoder();
    virtual void ReleaseSource() {}
    void Release() override;
    mpg123_handle_struct* m_decoder = nullptr;
};

class Mp3MemoryStream : public Mp3Stream {
public:
    Mp3MemoryStream(const void* data, uint32_t length);
    void Open() override;
    int64_t SourceRead(void* buffer, size_t bytes) override;
    int64_t SourceSeek(int64_t offset, int whence) override;
};

class Mp3FileStream : public Mp3Stream {
public:
    explicit Mp3FileStream(const char* path) : m_path(path ? path : "") {}
    ~Mp3FileStream() override;
    void Open() override;
    // The metadata of the file, or a log line when it does not open as MP3 (the
    // metadata then stays as it was).
    static void PeekMetadata(const char* path, AssetMetadata& metadata);
    int64_t SourceRead(void* buffer, size_t bytes) override;
    int64_t SourceSeek(int64_t offset, int whence) override;

private:
    void ReleaseSource() override;
    static void OnLoad(void* file, void* self);
    static void OnError(void* self);
    std::string m_path;
};

// Whether a streamed file is MP3, by its name's extension (any case).
bool IsMp3Path(const std::string& path);

// The strict WAV parser of streamed files.
class WavFile {
public:
    bool Open(void* file);                        // false with the reason in GetError()
    void Close();
    bool ValidateRiff();
    int GetChannels() const { return m_channels; }
    uint32_t GetSampleRate() const { return m_sampleRate; }
    int GetBitDepth() const { return m_bits; }
    int GetFrameSize() const { return m_blockAlign; }
    uint32_t GetDataSize() const { return m_dataSize; }
    uint32_t GetDataOffset() const { return m_dataOffset; }
    const std::string& GetError() const { return m_error; }
    bool IsOpen() const { return m_file != nullptr; }
    bool Failed() const { return !m_error.empty(); }
    int64_t Read(void* buffer, int64_t bytes);
    int Seek(int64_t offset, int whence);
    int64_t Tell();
    void* ReleaseFile();                          // hands the file back without closing it

private:
    bool Fail(const char* text);
    const char* ValidateFormat(const uint8_t* body, size_t got);

    uint16_t m_format = 0;
    uint16_t m_channels = 0;
    uint32_t m_sampleRate = 0;
    uint32_t m_byteRate = 0;
    uint16_t m_blockAlign = 0;
    uint16_t m_bits = 0;
    uint32_t m_dataSize = 0;
    uint32_t m_dataOffset = 0;
    void* m_file = nullptr;
    std::string m_error;
};

class WavFileStream : public CompressedAudioStream {
public:
    explicit WavFileStream(const char* path) : m_path(path ? path : "") {}
    ~WavFileStream() override;
    void Open() override;
    void Read(DecodingBuffer* block) override;
    void TimeSeek(double seconds) override;
    static void PeekMetadata(const char* path, AssetMetadata& metadata);
    // Rate, channels and duration of an opened parser; with a reader also its lengths and loop end.
    static void ReadMetadata(const WavFile& parser, AssetMetadata& metadata, WavFileStream* reader);

private:
    void Release() override;
    static void OnLoad(void* file, void* self);
    static void OnError(void* self);
    int64_t FilePositionFrames();
    std::string m_path;
    WavFile m_wav;
};
