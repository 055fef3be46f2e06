// Stream readers: the loop section, Ogg Vorbis over memory and files through
// Tremor, MP3 over memory and files through libmpg123, the strict WAV parser and reader, metadata peeks, whole-stream decodes
// and the stream entry points' helpers (see streams.h).
//
// Relies on: Tremor's vorbisfile layer, libmpg123, the engine's file functions (host.h).
// Not done yet: nothing.
#include "audio/engine/streams.h"

#include <mpg123.h>
#include <strings.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <mutex>

// ---- loop section ----------------------------------------------------------------------

void CompressedAudioStream::SetLoopState(bool looping)
{
    m_looping = looping;
    // Turning looping on can make a stream that has ended readable again, so the state is checked
    // after the flag changes.
    CheckState();
}

// Converts the start to frames and keeps it inside the stream and before the loop end. With 1000
// frames in total and the loop end at 500, a start at frame 700 becomes 499. A negative start
// becomes 0, and so does one at or past a loop end smaller than 2.
void CompressedAudioStream::SetLoopStart(double seconds)
{
    int64_t f = FramesFromSeconds(seconds);
    if (f >= m_totalFrames) f = m_totalFrames < 2 ? 0 : m_totalFrames - 1;
    else if (f < 0) f = 0;
    else if (f >= m_loopEnd) f = m_loopEnd < 2 ? 0 : m_loopEnd - 1;
    m_loopStart = f;
    CheckState();
}

// Converts the end to frames and keeps the section non-empty. Frame 0 means the end of the stream,
// as does any frame past it. With the start at 300 in a 1000-frame stream, an end at frame 200
// becomes 301.
void CompressedAudioStream::SetLoopEnd(double seconds)
{
    int64_t f = FramesFromSeconds(seconds);
    // The test for 0 comes first: below, it would fall into the comparison with the loop start and
    // give a one-frame loop instead of the whole stream.
    if (f == 0 || f > m_totalFrames) f = m_totalFrames;
    else if (f < 0) f = 1;
    else if (m_loopStart >= f) f = std::min(m_totalFrames, m_loopStart + 1);
    m_loopEnd = f;
    CheckState();
}

// Gives the decoder and its source back before the state says closed. The readers' Release
// functions can run twice, so the destructor may follow this without harm.
void CompressedAudioStream::CloseWithSuccess()
{
    Release();
    m_state = CLOSED;
}

// The text is taken by value for a reason: WavFileStream passes its parser's own error string, and
// Release empties that string through WavFile::Close before it is stored here.
void CompressedAudioStream::CloseWithFailure(std::string text)
{
    Release();
    m_state = FAILED;
    m_error = std::move(text);
}

// Brings an ended stream back to reading when a seek or a loop change leaves it something to play:
// frames before the end, or a loop section to return to. Other states are left alone, so a failed
// or closed stream stays that way.
void CompressedAudioStream::CheckState()
{
    if (m_state != ENDED) return;
    if (m_position < m_totalFrames || (m_looping && IsInLoopSection())) m_state = READING;
}

// ---- memory callbacks ---------------------------------------------------------------------------

struct MemoryCallbacks {
    // Has fread's shape, but returns bytes; the two agree for an item size of 1, which is what
    // Mp3MemoryStream passes.
    static size_t Read(void* buffer, size_t size, size_t count, void* source)
    {
        auto* s = static_cast<CompressedAudioStream*>(source);
        int64_t remaining = s->m_memoryLength - s->m_memoryOffset;
        int64_t wanted = static_cast<int64_t>(size * count);
        // Clamps the copy to what is left: with 100 bytes of data and the offset at 90, a request
        // for 4096 copies 10, and the next one returns 0, which the decoders take as the end of
        // the data.
        int64_t n = std::max<int64_t>(0, std::min(wanted, remaining));
        if (n > 0) std::memcpy(buffer, static_cast<const uint8_t*>(s->m_data) + s->m_memoryOffset, static_cast<size_t>(n));
        s->m_memoryOffset += n;
        return static_cast<size_t>(n);
    }
    // Returns 0 or -1 as fseek does, not the new offset. A target equal to the length is accepted,
    // since decoders seek to the end to measure the data. A target outside the data fails, but
    // still moves the offset to the nearer end, so it stays between 0 and the length.
    static int Seek(void* source, ogg_int64_t offset, int whence)
    {
        auto* s = static_cast<CompressedAudioStream*>(source);
        int64_t target;
        switch (whence) {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = s->m_memoryOffset + offset; break;
        case SEEK_END: target = s->m_memoryLength + offset; break;
        default: return -1;
        }
        if (target > s->m_memoryLength) {
            s->m_memoryOffset = s->m_memoryLength;
            return -1;
        }
        if (target < 0) {
            s->m_memoryOffset = 0;
            return -1;
        }
        s->m_memoryOffset = target;
        return 0;
    }
    // Nothing to close: the bytes belong to whoever made the stream. ov_clear still calls this.
    static int Close(void*) { return 0; }
    static long Tell(void* source) { return static_cast<long>(static_cast<CompressedAudioStream*>(source)->m_memoryOffset); }
};

const ov_callbacks VorbisMemoryStream::CALLBACKS = {MemoryCallbacks::Read, MemoryCallbacks::Seek,
                                                    MemoryCallbacks::Close, MemoryCallbacks::Tell};

namespace {

size_t FileRead(void* buffer, size_t size, size_t count, void* file) { return qfal::fread(buffer, size, count, file); }
int FileSeek(void* file, ogg_int64_t offset, int whence) { return qfal::fseek(file, offset, whence); }
// ov_clear reaches this through the callback table, so clearing a decoder opened on a file also
// closes the file.
int FileClose(void* file) { return qfal::fclose(file); }
long FileTell(void* file) { return static_cast<long>(qfal::ftell(file)); }

const ov_callbacks kFileCallbacks = {FileRead, FileSeek, FileClose, FileTell};

} // namespace

// ---- Vorbis ------------------------------------------------------------------------------------

const char* VorbisStream::TranslateCode(int code)
{
    // The cases are the OV_ codes of the vorbisfile interface written as numbers, such as -3 for
    // OV_HOLE and -128 for OV_EREAD. The texts end in a newline because they are logged as they
    // are, and they are literals, so the pointers stay valid.
    switch (code) {
    case -1: return "The call returned a 'false' status.\n";
    case -2: return "Reached end of file.\n";
    case -3:
        return "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
               "recapture, or a corrupt page)\n";
    case -128: return "A read from media returned an error.\n";
    case -129: return "Internal logic fault; indicates a bug or heap/stack corruption.\n";
    case -130: return "The bitstream makes use of a feature not implemented in this library version.\n";
    case -131: return "Invalid argument value.\n";
    case -132: return "Bitstream/page/packet is not Vorbis data.\n";
    case -133: return "Invalid Vorbis bitstream header.\n";
    case -134: return "Vorbis version mismatch.\n";
    case -135: return "Packet data submitted to vorbis_synthesis is not audio data.\n";
    case -136: return "Invalid packet submitted to vorbis_synthesis.\n";
    case -137:
        return "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.\n";
    case -138: return "Bitstream is not seekable.\n";
    default: return "Unknown error code.\n";
    }
}

// Reads rate, channels and lengths from an open decoder, stopping at the first bad value. With a
// reader, a failure closes that reader and success also sets its lengths and loop end; without
// one, a failure is logged. The metadata may be partly written when this returns false.
bool VorbisStream::ReadMetadata(OggVorbis_File* decoder, AssetMetadata& metadata, CompressedAudioStream* reader)
{
    const char* failure = nullptr;
    // A link of -1 means the current section for ov_info, and the whole stream for the two length
    // calls below.
    vorbis_info* info = ov_info(decoder, -1);
    ogg_int64_t encoded = 0, frames = 0;
    if (!info) failure = "Failed to retrieve vorbis info\n";
    else if ((metadata.sampleRate = static_cast<int32_t>(info->rate)) < 1) failure = "Sample rate was invalid\n";
    else if ((metadata.channels = info->channels) < 1) failure = "Number of channels was invalid\n";
    else if ((encoded = ov_raw_total(decoder, -1)) == OV_EINVAL) failure = "Failed to read the length of the encoded stream\n";
    else if (encoded < 1) failure = "Encoded stream contained no data\n";
    else if ((frames = ov_pcm_total(decoder, -1)) == OV_EINVAL) failure = "Failed to read the length of the decoded stream\n";
    else if (frames < 1) failure = "Decoded stream contained no data\n";
    if (failure) {
        if (reader) reader->CloseWithFailure(failure);
        else qfal::log::_prelog(2, "%s", failure);
        return false;
    }
    // 441000 frames at 44100 Hz give 10 seconds. The checks above have already ruled out a rate of
    // 0.
    metadata.duration = static_cast<double>(frames) / metadata.sampleRate;
    if (reader) {
        reader->m_encodedLength = encoded;
        reader->m_totalFrames = frames;
        // The loop section ends at the end of the stream until SetLoopEnd says otherwise.
        reader->m_loopEnd = frames;
    }
    return true;
}

VorbisStream::~VorbisStream() { Release(); }

void VorbisStream::Release()
{
    // The flag is set only after a successful open, so a decoder that never opened, or was already
    // cleared, is not cleared here.
    if (m_decoderOpen) {
        ov_clear(&m_decoder);
        m_decoderOpen = false;
    }
}

// Decodes into the block until it is full, the stream ends or decoding fails, wrapping at the loop
// end on the way. A stream that is not in the reading state leaves the block untouched.
void VorbisStream::Read(DecodingBuffer* block)
{
    if (m_state != READING) return;
    int channels = m_metadata.channels;
    // Tremor's ov_read delivers 16-bit samples, hence 2 bytes per sample.
    block->SetAttributes(m_metadata.sampleRate, channels, 2);
    int64_t frameSize = static_cast<int64_t>(channels) * 2;
    // A waypoint pairs a frame index in the block with the stream frame that plays there. In
    // stereo a frame takes 4 bytes, so a block already holding 400 bytes gets its waypoint at
    // index 100.
    block->PushWaypoint(block->GetUsedSize() / frameSize, m_position);
    while (block->GetUnusedSize() > 0) {
        int64_t request = block->GetUnusedSize();
        // Stops the request at the loop end so that no sample after it gets into the block. At
        // frame 900 with the loop end at 1000, a stereo request shrinks to 100 frames, or 400
        // bytes.
        if (m_looping && IsInLoopSection())
            request = std::min(block->GetUnusedSize() / frameSize, m_loopEnd - m_position) * frameSize;
        // Room for less than one frame rounds down to 0 inside the loop section. Leaving here
        // keeps a zero-byte read from being mistaken for the end of the stream.
        if (request <= 0) return;
        int bitstream = 0;
        // ov_read often returns less than was asked, which is why this sits in a loop. The cap
        // keeps the 64-bit request within its int parameter.
        long got = ov_read(&m_decoder, reinterpret_cast<char*>(block->GetWritePtr()),
                           static_cast<int>(std::min<int64_t>(request, 1 << 30)), &bitstream);
        if (got == 0) {
            m_state = ENDED;
            return;
        }
        // Every negative code ends the stream, including OV_HOLE, which reports a gap in the data.
        if (got < 0) {
            CloseWithFailure(TranslateCode(static_cast<int>(got)));
            return;
        }
        block->WroteBytes(got);
        int64_t previous = m_position;
        m_position = ov_pcm_tell(&m_decoder);
        // Wraps only when this read crossed the loop end. A stream positioned past the loop
        // section therefore plays on to its real end, even with looping on.
        if (m_looping && previous < m_loopEnd && m_position >= m_loopEnd) {
            int code = ov_pcm_seek(&m_decoder, m_loopStart);
            if (code != 0) {
                CloseWithFailure(TranslateCode(code));
                return;
            }
            m_position = ov_pcm_tell(&m_decoder);
            // The frames that follow the seek do not continue from those before it, so the block
            // needs a second waypoint to map them back to stream positions.
            block->PushWaypoint(block->GetUsedSize() / frameSize, m_position);
        }
    }
}

// Moves the decoder to the given time. Seeking to the current frame skips the decoder, a refused
// seek closes the stream as failed, and a successful one can revive a stream that had ended.
void VorbisStream::TimeSeek(double seconds)
{
    if (!IsOpen()) return;
    int64_t target = SeekFrameFromSeconds(seconds);
    if (target == m_position) return;
    int code = ov_pcm_seek(&m_decoder, target);
    if (code != 0) {
        CloseWithFailure(TranslateCode(code));
        return;
    }
    // The position is taken from the decoder rather than from the target, so it states where
    // decoding really resumes.
    m_position = ov_pcm_tell(&m_decoder);
    CheckState();
}

VorbisMemoryStream::VorbisMemoryStream(const void* data, uint32_t length)
{
    // The bytes are referenced, not copied: they must stay in place for as long as the stream may
    // read them.
    m_data = data;
    m_encodedLength = length;
    // The callbacks keep the data's own length: the decoder's encoded length, which replaces
    // m_encodedLength once open, falls short of the data, and reads and seeks bounded by it
    // lose the stream's last pages and fail seeks into them.
    m_memoryLength = length;
    // No data has no bytes, whatever length came with it: the reads would copy through a
    // null pointer. The decoder then refuses it as it refuses any empty data.
    if (!data) m_memoryLength = 0;
}

void VorbisMemoryStream::Open()
{
    m_state = OPENING;
    // The open parses from the first byte, so the read offset goes back to the start.
    m_memoryOffset = 0;
    int code = ov_open_callbacks(this, &m_decoder, nullptr, 0, CALLBACKS);
    if (code != 0) {
        CloseWithFailure(TranslateCode(code));
        return;
    }
    m_decoderOpen = true;
    // Set before the metadata is read, because ReadMetadata may close the stream as failed; the
    // other way round, this line would hide that failure.
    m_state = READING;
    ReadMetadata(&m_decoder, m_metadata, this);
}

// Opens a temporary reader on the data just for its metadata. On failure the reason is logged and
// the caller's metadata stays as it was.
void VorbisMemoryStream::PeekMetadata(const void* data, uint32_t length, AssetMetadata& metadata)
{
    VorbisMemoryStream reader(data, length);
    reader.Open();
    if (reader.GetState() == READING) {
        metadata = reader.GetMetadata();
        reader.CloseWithSuccess();
    } else {
        qfal::log::_prelog(2, "%s", reader.GetError().c_str());
    }
}

// Decodes the whole stream into one block. Returns null when the data does not open, is too long,
// cannot be given memory or fails to decode.
std::unique_ptr<DecodingBuffer> VorbisMemoryStream::DecodeStream(const void* data, uint32_t length)
{
    VorbisMemoryStream reader(data, length);
    reader.Open();
    if (reader.GetState() != READING) {
        qfal::log::_prelog(2, "%s", reader.GetError().c_str());
        return nullptr;
    }
    const int64_t frameBytes = static_cast<int64_t>(reader.GetMetadata().channels) * 2;
    // The length is whatever the last page's granule position claims, so a small file can ask
    // for any size, past 64 bits too; a core buffer takes at most 2 GiB.
    if (reader.GetTotalFrames() > 0x7FFFFFFF / frameBytes) {
        qfal::log::_prelog(2, "Error: Decoded stream is too long to hold in memory\n");
        return nullptr;
    }
    const int64_t size = reader.GetTotalFrames() * frameBytes;
    auto* memory = static_cast<uint8_t*>(qfal::malloc(static_cast<size_t>(size)));
    if (!memory) return nullptr;
    auto block = std::make_unique<DecodingBuffer>(memory, size, 0xFFFFFFFFu);
    // The block has room for the exact decoded size, so a single Read can take the stream to its
    // end.
    reader.Read(block.get());
    if (reader.GetState() == FAILED) {
        qfal::log::_prelog(2, "%s", reader.GetError().c_str());
        // The samples were allocated separately from the block object, and a failed decode frees
        // them here.
        qfal::free(memory);
        return nullptr;
    }
    // The state cannot tell whether decoding was complete: Read stops as soon as the block is
    // full, before it meets the end of the stream. Hence the check of room and position. A short
    // decode is still returned, with a warning.
    if (block->GetUnusedSize() != 0 || reader.GetPosition() != reader.GetTotalFrames())
        qfal::log::_prelog(3, "Warning: Memory stream did not finish where expected\n");
    reader.CloseWithSuccess();
    return block;
}

void VorbisFileStream::OnLoad(void* file, void* arg)
{
    auto* self = static_cast<VorbisFileStream*>(arg);
    int code = ov_open_callbacks(file, &self->m_decoder, nullptr, 0, kFileCallbacks);
    if (code != 0) {
        // A failed ov_open_callbacks leaves its data source open, so the file is closed here. The
        // decoder flag is still false, so Release does not touch the decoder.
        qfal::fclose(file);
        self->CloseWithFailure(TranslateCode(code));
        return;
    }
    self->m_decoderOpen = true;
    self->m_data = file;
    // As in the memory reader, the state comes before the metadata so that a failure in
    // ReadMetadata is kept.
    self->m_state = READING;
    ReadMetadata(&self->m_decoder, self->m_metadata, self);
}

void VorbisFileStream::OnError(void* arg)
{
    static_cast<VorbisFileStream*>(arg)->CloseWithFailure("Failed to open file stream\n");
}

void VorbisFileStream::Open()
{
    m_state = OPENING;
    // One of the two callbacks settles the state: OnLoad takes the file over and starts reading,
    // or OnError marks the stream failed. The stream itself is their argument, so it must still
    // exist when they run.
    qfal::fopen(m_path.c_str(), this, OnLoad, OnError);
}

namespace {

void PeekVorbisLoaded(void* file, void* arg)
{
    auto* metadata = static_cast<AssetMetadata*>(arg);
    OggVorbis_File decoder{};
    int code = ov_open_callbacks(file, &decoder, nullptr, 0, kFileCallbacks);
    if (code != 0) {
        qfal::fclose(file);
        qfal::log::_prelog(2, "Error: Failed to open file stream: %s\n", VorbisStream::TranslateCode(code));
        return;
    }
    // Works on a copy because ReadMetadata may fill in some fields before it fails; the caller's
    // record changes as a whole or not at all.
    AssetMetadata read = *metadata;
    if (VorbisStream::ReadMetadata(&decoder, read, nullptr)) *metadata = read;
    // Also closes the file, through FileClose.
    ov_clear(&decoder);
}

void PeekFailed(void*) { qfal::log::_prelog(2, "Error: Failed to open file stream\n"); }

} // namespace

void VorbisFileStream::PeekMetadata(const char* path, AssetMetadata& metadata)
{
    // The address of the caller's metadata goes to the callback, so the record must outlive the
    // open.
    qfal::fopen(path, &metadata, PeekVorbisLoaded, PeekFailed);
}

// ---- WAV parser ----------------------------------------------------------------------------------

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Little-endian, as RIFF stores its numbers: bytes 44 AC 00 00 (hex) give 44100. The top byte is
// widened to unsigned first, because shifting it as an int could reach the sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

} // namespace

// Records the reason and lets go of the file without closing it, so after a failed Open the file
// is still the caller's to close. Returns false so that checks can return its result directly.
bool WavFile::Fail(const char* text)
{
    m_error = text;
    m_file = nullptr;
    return false;
}

// The item size is 1, so the result is a byte count. It is 0 without a file or for an empty
// request.
int64_t WavFile::Read(void* buffer, int64_t bytes)
{
    if (!m_file || bytes <= 0) return 0;
    return static_cast<int64_t>(qfal::fread(buffer, 1, static_cast<size_t>(bytes), m_file));
}

int WavFile::Seek(int64_t offset, int whence) { return m_file ? qfal::fseek(m_file, offset, whence) : -1; }
int64_t WavFile::Tell() { return m_file ? qfal::ftell(m_file) : -1; }

bool WavFile::ValidateRiff()
{
    uint8_t header[12];
    if (Read(header, 12) < 12) return Fail("Failed to read RIFF header\n");
    if (std::memcmp(header, "RIFF", 4) != 0) return Fail("File is not of RIFF format\n");
    // The RIFF size counts everything after itself, including the 4-byte WAVE tag, so it cannot be
    // below 4.
    if (U32(header + 4) < 4) return Fail("RIFF chunk size is invalid\n");
    if (std::memcmp(header + 8, "WAVE", 4) != 0) return Fail("File is not of WAV format\n");
    return true;
}

// Returns null when the format is accepted, otherwise the reason. The fields are stored before
// they are checked, so they mean something only after success.
const char* WavFile::ValidateFormat(const uint8_t* body, size_t got)
{
    if (got < 16) return "Failed to read 'fmt' subchunk\n";
    m_format = U16(body);
    m_channels = U16(body + 2);
    m_sampleRate = U32(body + 4);
    m_byteRate = U32(body + 8);
    m_blockAlign = U16(body + 12);
    m_bits = U16(body + 14);
    if (m_format != 1) return "Invalid 'fmt' subchunk: Format is not uncompressed PCM\n";
    if (m_channels == 0 || m_channels > 2) return "Invalid 'fmt' subchunk: Number of channels is not supported\n";
    static const uint32_t rates[] = {5512, 11025, 22050, 32000, 44100, 48000};
    if (std::find(std::begin(rates), std::end(rates), m_sampleRate) == std::end(rates))
        return "Invalid 'fmt' subchunk: Sample rate is not supported\n";
    if (m_bits != 8 && m_bits != 16) return "Invalid 'fmt' subchunk: Bit depth is not supported\n";
    // The derived fields must agree with the basic ones: 16-bit stereo at 44100 Hz needs a byte
    // rate of 176400 and a block align of 4.
    if (m_byteRate != m_channels * m_sampleRate * (m_bits / 8u)) return "Invalid 'fmt' subchunk: Byte rate is invalid\n";
    if (m_blockAlign != m_channels * (m_bits / 8u)) return "Invalid 'fmt' subchunk: Block align is invalid\n";
    return nullptr;
}

// Walks the chunks until both the format and the samples are found, in either order. On success
// the parser holds the file, positioned at the first sample; on failure it has let the file go.
bool WavFile::Open(void* file)
{
    m_file = file;
    m_error.clear();
    if (!ValidateRiff()) return false;
    bool haveFormat = false, haveData = false;
    // A chunk of odd size is followed by a pad byte (RIFF's word alignment), skipped with it:
    // without that, a valid file with an odd-sized chunk reads its next id one byte off and is refused.
    for (;;) {
        uint8_t head[8];
        if (Read(head, 8) < 8) break;
        uint32_t size = U32(head + 4);
        // Three letters are compared, so the fourth character of the id is not checked.
        if (std::memcmp(head, "fmt", 3) == 0) {
            uint8_t body[16];
            const char* failure = ValidateFormat(body, static_cast<size_t>(Read(body, 16)));
            if (failure) return Fail(failure);
            // The first 16 bytes are already read; this skips any extension and its pad byte. A
            // size of 18 skips 2 more bytes, and 17 also skips 2, one of them padding.
            if (size > 16) Seek(size - 16 + (size & 1), SEEK_CUR);
            haveFormat = true;
            if (haveData) {
                // The samples came first: go back to them now that their format is known.
                Seek(m_dataOffset, SEEK_SET);
                return true;
            }
        } else if (std::memcmp(head, "data", 4) == 0) {
            m_dataSize = size;
            int64_t at = Tell();
            // Positions in the samples are computed from this offset later, by the reader's
            // position and seek code.
            m_dataOffset = static_cast<uint32_t>(at < 0 ? 0 : at);
            haveData = true;
            // The file already stands at the first sample here, so no seek is needed.
            if (haveFormat) return true;
            if (Seek(static_cast<int64_t>(size) + (size & 1), SEEK_CUR) != 0) break;
        } else {
            if (Seek(static_cast<int64_t>(size) + (size & 1), SEEK_CUR) != 0) break;
        }
    }
    // When both chunks are missing, the format is the one reported.
    if (!haveFormat) return Fail("Failed to find 'fmt' subchunk\n");
    return Fail("Failed to find 'data' subchunk\n");
}

// Hands the file to the caller: once the pointer is cleared, Close no longer closes it.
void* WavFile::ReleaseFile()
{
    void* file = m_file;
    m_file = nullptr;
    return file;
}

// Closes the file if one is held and resets the fields. A second call finds no file, which lets
// both Release and the destructor call this.
void WavFile::Close()
{
    if (m_file) qfal::fclose(m_file);
    m_file = nullptr;
    m_format = m_channels = m_blockAlign = m_bits = 0;
    m_sampleRate = m_byteRate = m_dataSize = m_dataOffset = 0;
    m_error.clear();
}

// ---- WAV reader ------------------------------------------------------------------------------------

WavFileStream::~WavFileStream() { m_wav.Close(); }

// Needs a parser whose Open succeeded: the format checks are what keep the rate and the frame size
// from being 0 in these divisions.
void WavFileStream::ReadMetadata(const WavFile& parser, AssetMetadata& metadata, WavFileStream* reader)
{
    metadata.sampleRate = static_cast<int32_t>(parser.GetSampleRate());
    metadata.channels = parser.GetChannels();
    // 1764000 bytes of 16-bit stereo at 44100 Hz make 10 seconds.
    metadata.duration =
        static_cast<double>(parser.GetDataSize()) / (static_cast<double>(parser.GetSampleRate()) * parser.GetFrameSize());
    // The integer division drops an incomplete frame at the end of the samples.
    if (reader)
        reader->m_totalFrames = reader->m_encodedLength = reader->m_loopEnd = parser.GetDataSize() / parser.GetFrameSize();
}

void WavFileStream::OnLoad(void* file, void* arg)
{
    auto* self = static_cast<WavFileStream*>(arg);
    if (!self->m_wav.Open(file)) {
        // A failed Open has dropped the file without closing it, so this is its one close.
        qfal::fclose(file);
        self->CloseWithFailure(self->m_wav.GetError());
        return;
    }
    self->m_state = READING;
    self->m_data = file;
    ReadMetadata(self->m_wav, self->m_metadata, self);
}

void WavFileStream::OnError(void* arg)
{
    static_cast<WavFileStream*>(arg)->CloseWithFailure("Failed to open file stream\n");
}

void WavFileStream::Open()
{
    m_state = OPENING;
    qfal::fopen(m_path.c_str(), this, OnLoad, OnError);
}

void WavFileStream::Release() { m_wav.Close(); }

// Derives the position from where the file really stands: with samples starting at byte 44 and
// 4-byte frames, offset 4044 is frame 1000. Falls back to the last known position when the file
// cannot tell.
int64_t WavFileStream::FilePositionFrames()
{
    int64_t at = m_wav.Tell();
    int frameSize = m_wav.GetFrameSize();
    if (at < 0 || frameSize <= 0) return m_position;
    return (at - static_cast<int64_t>(m_wav.GetDataOffset())) / frameSize;
}

// Copies samples straight from the file, with the same loop and waypoint scheme as the Vorbis
// reader. The end comes from the data size in the header or from the file running out, whichever
// is first.
void WavFileStream::Read(DecodingBuffer* block)
{
    if (m_state != READING) return;
    int frameSize = m_wav.GetFrameSize();
    block->SetAttributes(static_cast<int32_t>(m_wav.GetSampleRate()), m_wav.GetChannels(), m_wav.GetBitDepth() / 8);
    block->PushWaypoint(block->GetUsedSize() / frameSize, m_position);
    while (block->GetUnusedSize() > 0) {
        int64_t request = block->GetUnusedSize() / frameSize * frameSize;
        if (m_looping && IsInLoopSection())
            request = std::min<int64_t>(block->GetUnusedSize() / frameSize, m_loopEnd - m_position) * frameSize;
        // Reading stops at the end of the samples: chunks after them are not sound.
        int64_t remaining = (m_totalFrames - m_position) * frameSize;
        request = std::min(request, remaining);
        if (request <= 0) {
            m_state = ENDED;
            return;
        }
        int64_t got = m_wav.Read(block->GetWritePtr(), request);
        if (got == 0) {
            m_state = ENDED;
            return;
        }
        if (got < 0) {
            // A failed reader is closed with its reason, as every other failure is: the file
            // goes back at once and the task's report names the fault (OV_EREAD's text).
            CloseWithFailure(VorbisStream::TranslateCode(OV_EREAD));
            return;
        }
        // A file cut off in the middle of a frame gives a partial one; only whole frames are
        // counted into the block.
        got -= got % frameSize;
        block->WroteBytes(got);
        int64_t previous = m_position;
        m_position = FilePositionFrames();
        if (m_looping && previous < m_loopEnd && m_position >= m_loopEnd) {
            // Frames become a byte offset from the first sample, so the header is never read as
            // sound.
            m_wav.Seek(static_cast<int64_t>(m_wav.GetDataOffset()) + m_loopStart * frameSize, SEEK_SET);
            m_position = FilePositionFrames();
            block->PushWaypoint(block->GetUsedSize() / frameSize, m_position);
        }
        // Less than one frame was read, so nothing was added; ending here avoids repeating a read
        // that makes no progress.
        if (got == 0) {
            m_state = ENDED;
            return;
        }
    }
}

void WavFileStream::TimeSeek(double seconds)
{
    if (!IsOpen()) return;
    int64_t target = SeekFrameFromSeconds(seconds);
    // A WAV's sizes are 32-bit: past the frame its last byte could be no file holds
    // data, and a seek of the file any further may be refused by its file system.
    const int64_t frameSize = m_wav.GetFrameSize();
    // For 4-byte frames the cap is frame 1073741825. A target past the samples but under the cap
    // is allowed; the next Read then finds nothing remaining and ends the stream.
    if (frameSize > 0) target = std::min<int64_t>(target, (int64_t(1) << 32) / frameSize + 1);
    if (target == m_position) return;
    m_wav.Seek(static_cast<int64_t>(m_wav.GetDataOffset()) + target * m_wav.GetFrameSize(), SEEK_SET);
    m_position = FilePositionFrames();
    CheckState();
}

namespace {

void PeekWavLoaded(void* file, void* arg)
{
    auto* metadata = static_cast<AssetMetadata*>(arg);
    WavFile wav;
    if (!wav.Open(file)) {
        qfal::fclose(file);
        qfal::log::_prelog(2, "Error: Failed to open file stream: %s\n", wav.GetError().c_str());
        return;
    }
    // The metadata must be taken before Close, which zeroes the parser's fields.
    WavFileStream::ReadMetadata(wav, *metadata, nullptr);
    wav.Close();
}

} // namespace

void WavFileStream::PeekMetadata(const char* path, AssetMetadata& metadata)
{
    qfal::fopen(path, &metadata, PeekWavLoaded, PeekFailed);
}

// ---- MP3 ---------------------------------------------------------------------------------------

namespace {

// The decoder reads through the stream object, whatever holds its bytes.
ssize_t Mp3Read(void* stream, void* buffer, size_t bytes)
{
    return static_cast<ssize_t>(static_cast<Mp3Stream*>(stream)->SourceRead(buffer, bytes));
}

// Follows lseek: the result is the new offset or -1, unlike the Vorbis callback, which returns 0
// on success.
off_t Mp3Seek(void* stream, off_t offset, int whence)
{
    return static_cast<off_t>(static_cast<Mp3Stream*>(stream)->SourceSeek(offset, whence));
}

std::string Mp3Error(const char* what, int code)
{
    return std::string(what) + ": " + mpg123_plain_strerror(code) + "\n";
}

}  // namespace

bool IsMp3Path(const std::string& path)
{
    // The length test comes first because the comparison starts 4 characters before the end. Case
    // does not matter, so "A.MP3" matches.
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".mp3") == 0;
}

Mp3Stream::~Mp3Stream() { Release(); }

// The decoder goes before the source it reads from. Both steps clear their pointers, so the
// function can run again from a destructor.
void Mp3Stream::Release()
{
    if (m_decoder) {
        mpg123_close(m_decoder);
        mpg123_delete(m_decoder);
        m_decoder = nullptr;
    }
    ReleaseSource();
}

// Sets up the decoder, fixes the output format and measures the stream, with the source already in
// place. Each failure after the decoder is made goes through CloseWithFailure, which releases
// decoder and source together.
bool Mp3Stream::OpenDecoder()
{
    // Once per process; later calls only report success (libmpg123 before 1.27 needs it).
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int code = MPG123_OK;
    m_decoder = mpg123_new(nullptr, &code);
    if (!m_decoder) {
        CloseWithFailure(Mp3Error("Failed to make an MP3 decoder", code));
        return false;
    }
    mpg123_param(m_decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // 16-bit samples at the stream's own rate and channel count: nothing resampled.
    mpg123_format_none(m_decoder);
    // The list of accepted formats is now empty; this loop allows every rate the library supports,
    // in mono and stereo, as 16-bit samples.
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(m_decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    // The reader functions must be installed before the open, which passes this object to them as
    // the handle. The null cleanup function means mpg123_close does not close the source;
    // ReleaseSource does.
    if ((code = mpg123_replace_reader_handle(m_decoder, Mp3Read, Mp3Seek, nullptr)) != MPG123_OK ||
        (code = mpg123_open_handle(m_decoder, this)) != MPG123_OK) {
        CloseWithFailure(Mp3Error("Failed to open MP3 stream", code));
        return false;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    // Makes the decoder find the first frame, so data without one is refused here.
    if ((code = mpg123_getformat(m_decoder, &rate, &channels, &encoding)) != MPG123_OK) {
        CloseWithFailure(Mp3Error("Not an MP3 stream", code));
        return false;
    }
    // The first frame's format holds for the whole stream; a frame in another one is
    // converted rather than changing the blocks' layout midway.
    mpg123_format_none(m_decoder);
    mpg123_format(m_decoder, rate, channels, MPG123_ENC_SIGNED_16);
    // Goes through all frames, which makes the length below exact rather than an estimate. The
    // price is that opening takes longer for longer streams.
    if ((code = mpg123_scan(m_decoder)) != MPG123_OK) {
        CloseWithFailure(Mp3Error("Failed to read the length of the MP3 stream", code));
        return false;
    }
    const off_t frames = mpg123_length(m_decoder);
    if (rate < 1 || channels < 1 || channels > 2 || frames < 1) {
        CloseWithFailure("Decoded stream contained no data\n");
        return false;
    }
    m_metadata.sampleRate = static_cast<int32_t>(rate);
    m_metadata.channels = channels;
    m_metadata.duration = static_cast<double>(frames) / static_cast<double>(rate);
    m_encodedLength = m_memoryLength;
    m_totalFrames = m_loopEnd = frames;
    m_position = 0;
    // Set last, so a stream is readable only with its format, length and loop end in place.
    m_state = READING;
    return true;
}

void Mp3Stream::Read(DecodingBuffer* block)
{
    if (m_state != READING) return;
    const int channels = m_metadata.channels;
    block->SetAttributes(m_metadata.sampleRate, channels, 2);
    const int64_t frameSize = static_cast<int64_t>(channels) * 2;
    block->PushWaypoint(block->GetUsedSize() / frameSize, m_position);
    // Less room than one frame ends the call, so the request starts from at least one whole frame.
    while (block->GetUnusedSize() >= frameSize) {
        int64_t request = block->GetUnusedSize() / frameSize;
        if (m_looping && IsInLoopSection()) request = std::min(request, m_loopEnd - m_position);
        // The measured length is the stream's end: a damaged file can decode to more
        // than its frames said, and the loop section and the duration go by the length.
        request = std::min(request, m_totalFrames - m_position);
        if (request <= 0) {
            if (m_position >= m_totalFrames) m_state = ENDED;
            return;
        }
        size_t done = 0;
        const int code = mpg123_read(m_decoder, block->GetWritePtr(), static_cast<size_t>(request * frameSize), &done);
        // A format notice and the end of the stream are not errors, and both may come with decoded
        // bytes, which are counted below.
        if (code != MPG123_OK && code != MPG123_DONE && code != MPG123_NEW_FORMAT) {
            CloseWithFailure(Mp3Error("MP3 stream could not be decoded", code));
            return;
        }
        done -= done % static_cast<size_t>(frameSize);
        block->WroteBytes(static_cast<int64_t>(done));
        const int64_t previous = m_position;
        // The position is counted from the bytes delivered; only a seek takes it from the decoder.
        m_position += static_cast<int64_t>(done) / frameSize;
        if (m_looping && previous < m_loopEnd && m_position >= m_loopEnd) {
            const off_t at = mpg123_seek(m_decoder, static_cast<off_t>(m_loopStart), SEEK_SET);
            if (at < 0) {
                CloseWithFailure(Mp3Error("MP3 stream could not seek", static_cast<int>(at)));
                return;
            }
            m_position = at;
            block->PushWaypoint(block->GetUsedSize() / frameSize, m_position);
            // Skips the end test below. When the loop end is the end of the stream, the decoder
            // may report being done in the same read that wrapped, and the stream would stop
            // instead of looping.
            continue;
        }
        // The end, or a decoder that gives nothing more: a broken tail ends the stream
        // rather than spinning here.
        if (code == MPG123_DONE || (done == 0 && code == MPG123_OK)) {
            m_state = ENDED;
            return;
        }
    }
}

void Mp3Stream::TimeSeek(double seconds)
{
    if (!IsOpen()) return;
    // Capped at the measured length, so a later time lands on the end and the next Read ends the
    // stream.
    const int64_t target = std::min(SeekFrameFromSeconds(seconds), m_totalFrames);
    if (target == m_position) return;
    const off_t at = mpg123_seek(m_decoder, static_cast<off_t>(target), SEEK_SET);
    if (at < 0) {
        CloseWithFailure(Mp3Error("MP3 stream could not seek", static_cast<int>(at)));
        return;
    }
    m_position = at;
    CheckState();
}

Mp3MemoryStream::Mp3MemoryStream(const void* data, uint32_t length)
{
    // The bytes are referenced, not copied, and must outlive the stream.
    m_data = data;
    m_memoryLength = length;
}

void Mp3MemoryStream::Open()
{
    m_state = OPENING;
    m_memoryOffset = 0;
    if (!m_data) {
        CloseWithFailure("MP3 stream has no data\n");
        return;
    }
    OpenDecoder();
}

int64_t Mp3MemoryStream::SourceRead(void* buffer, size_t bytes)
{
    // An item size of 1 makes the result the byte count the decoder expects.
    return static_cast<int64_t>(MemoryCallbacks::Read(buffer, 1, bytes, this));
}

int64_t Mp3MemoryStream::SourceSeek(int64_t offset, int whence)
{
    // Turns the callback's success or failure into the resulting offset.
    return MemoryCallbacks::Seek(this, offset, whence) == 0 ? m_memoryOffset : -1;
}

// Releases here rather than leaving it to the base destructor: by then this part of the object is
// gone, and its ReleaseSource can no longer be reached to close the file.
Mp3FileStream::~Mp3FileStream() { Release(); }

void Mp3FileStream::ReleaseSource()
{
    // The base keeps its source as a const pointer, which here is the file handle, so the const is
    // cast away.
    if (m_data) qfal::fclose(const_cast<void*>(m_data));
    m_data = nullptr;
}

int64_t Mp3FileStream::SourceRead(void* buffer, size_t bytes)
{
    return static_cast<int64_t>(qfal::fread(buffer, 1, bytes, const_cast<void*>(m_data)));
}

int64_t Mp3FileStream::SourceSeek(int64_t offset, int whence)
{
    void* file = const_cast<void*>(m_data);
    return qfal::fseek(file, offset, whence) == 0 ? qfal::ftell(file) : -1;
}

void Mp3FileStream::OnLoad(void* file, void* arg)
{
    auto* self = static_cast<Mp3FileStream*>(arg);
    // The file must be in place before OpenDecoder, which reads through SourceRead. From here on
    // the stream owns it: a failed open closes it through Release, so there is no separate close
    // as in the Vorbis and WAV loaders.
    self->m_data = file;
    self->OpenDecoder();
}

void Mp3FileStream::OnError(void* arg)
{
    static_cast<Mp3FileStream*>(arg)->CloseWithFailure("Failed to open file stream\n");
}

void Mp3FileStream::Open()
{
    m_state = OPENING;
    qfal::fopen(m_path.c_str(), this, OnLoad, OnError);
}

// Opens a full reader, so the peek costs a scan of the whole file. The metadata is replaced only
// on success.
void Mp3FileStream::PeekMetadata(const char* path, AssetMetadata& metadata)
{
    Mp3FileStream reader(path);
    reader.Open();
    // The state is read right after Open, so this depends on the open callback having run by the
    // time Open returns.
    if (reader.GetState() == READING) {
        metadata = reader.GetMetadata();
        reader.CloseWithSuccess();
    } else {
        qfal::log::_prelog(2, "Error: Failed to open file stream: %s", reader.GetError().c_str());
    }
}
