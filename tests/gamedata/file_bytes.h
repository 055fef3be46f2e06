// Test-side tools, independent of the writer's own builder: a little-endian emitter for
// the bytes a chunk should hold, a chunk finder over a written file, the file offset of a
// text in its string table, and small fixtures (PNG through libpng, WAV by hand, Ogg
// pages by hand).
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gamedata/image.h"

namespace testbytes {

// Emits little-endian fields; Hole/Fill leave and later fill a 32-bit field.
class Emitter {
public:
    explicit Emitter(uint32_t base) : m_base(base) {}

    uint32_t Here() const { return m_base + static_cast<uint32_t>(m_bytes.size()); }
    void U8(uint32_t v) { m_bytes.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v)
    {
        U8(v & 0xFF);
        U8(v >> 8 & 0xFF);
    }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; i++) {
            U8(v >> (8 * i) & 0xFF);
        }
    }
    void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v)
    {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void F32(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }
    void Bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
    }
    void Zeros(size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    void Pad4()
    {
        while (m_bytes.size() % 4 != 0) {
            U8(0);
        }
    }
    size_t Hole()
    {
        U32(0);
        return m_bytes.size() - 4;
    }
    void Fill(size_t hole)  // the hole gets the current position
    {
        const uint32_t v = Here();
        for (int i = 0; i < 4; i++) {
            m_bytes[hole + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    uint32_t m_base;
    std::vector<uint8_t> m_bytes;
};

inline uint32_t Le32(const std::vector<uint8_t>& f, size_t at)
{
    return f.at(at) | f.at(at + 1) << 8 | f.at(at + 2) << 16 | uint32_t(f.at(at + 3)) << 24;
}

inline int16_t Le16s(const std::vector<uint8_t>& f, size_t at) { return static_cast<int16_t>(f.at(at) | f.at(at + 1) << 8); }

struct ChunkAt {
    uint32_t data = 0;                            // file offset of the chunk's data
    uint32_t length = 0;
};

// The chunk with that tag, walking the container from offset 8; length 0 and data 0
// when it is missing.
inline ChunkAt FindChunk(const std::vector<uint8_t>& file, const char* tag)
{
    for (size_t at = 8; at + 8 <= file.size(); at += 8 + Le32(file, at + 4)) {
        if (std::memcmp(&file[at], tag, 4) == 0) {
            return {static_cast<uint32_t>(at + 8), Le32(file, at + 4)};
        }
    }
    return {};
}

inline std::vector<uint8_t> ChunkBytes(const std::vector<uint8_t>& file, const char* tag)
{
    const ChunkAt c = FindChunk(file, tag);
    return std::vector<uint8_t>(file.begin() + c.data, file.begin() + c.data + c.length);
}

// Offset of a text in the string table (the byte after its length word); 0 when absent.
inline uint32_t Text(const std::vector<uint8_t>& file, const std::string& text)
{
    const ChunkAt strg = FindChunk(file, "STRG");
    const uint32_t count = Le32(file, strg.data);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t record = Le32(file, strg.data + 4 + 4 * i);
        if (Le32(file, record) == text.size() && std::memcmp(&file[record + 4], text.data(), text.size()) == 0 &&
            file[record + 4 + text.size()] == 0) {
            return record + 4;
        }
    }
    return 0;
}

// Offset of page entry i, from the page list.
inline uint32_t PageEntry(const std::vector<uint8_t>& file, uint32_t i)
{
    return Le32(file, FindChunk(file, "TPAG").data + 4 + 4 * i);
}

// An image whose pixel (x, y) is (seed + x, seed + 16 y, seed ^ 0x5A, alpha).
inline gamedata::Image Pattern(int w, int h, int seed, uint8_t alpha = 255)
{
    gamedata::Image image(w, h);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            uint8_t* p = image.Pixel(x, y);
            p[0] = static_cast<uint8_t>(seed + x);
            p[1] = static_cast<uint8_t>(seed + 16 * y);
            p[2] = static_cast<uint8_t>(seed ^ 0x5A);
            p[3] = alpha;
        }
    }
    return image;
}

// RGBA pixels of a PNG decoded by libpng itself.
inline bool DecodeWithLibpng(const uint8_t* bytes, size_t size, gamedata::Image& out)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes, size) == 0) {
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    out = gamedata::Image(static_cast<int>(png.width), static_cast<int>(png.height));
    return png_image_finish_read(&png, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

inline bool WritePngFile(const std::string& path, const gamedata::Image& image)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) != 0;
}

// A PCM WAV file image: a "fmt " chunk of 16 bytes, an optional odd-sized "LIST" chunk
// (with its pad byte) and `samples` bytes of data.
inline std::vector<uint8_t> Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes,
                                bool oddChunk = false, bool dataFirst = false)
{
    Emitter e(0);
    e.Bytes("RIFF", 4);
    const size_t riff = e.Hole();
    e.Bytes("WAVE", 4);
    auto data = [&] {
        e.Bytes("data", 4);
        e.U32(dataBytes);
        for (uint32_t i = 0; i < dataBytes; i++) {
            e.U8(i * 7);
        }
        if (dataBytes & 1) {
            e.U8(0);
        }
    };
    if (dataFirst) {
        data();
    }
    e.Bytes("fmt ", 4);
    e.U32(16);
    e.U16(format);
    e.U16(channels);
    e.U32(rate);
    e.U32(rate * channels * bits / 8);
    e.U16(channels * bits / 8);
    e.U16(bits);
    if (oddChunk) {
        e.Bytes("LIST", 4);
        e.U32(3);
        e.Bytes("abc", 3);
        e.U8(0);
    }
    if (!dataFirst) {
        data();
    }
    std::vector<uint8_t> bytes = e.Bytes();
    const uint32_t size = static_cast<uint32_t>(bytes.size() - 8);
    std::memcpy(&bytes[riff], &size, 4);
    return bytes;
}

// Two Ogg pages: a Vorbis identification header at `rate`, then a page whose granule
// position is `samples`. Not decodable audio; enough for the writer's probe.
inline std::vector<uint8_t> Ogg(uint32_t rate, uint64_t samples)
{
    Emitter e(0);
    auto page = [&](uint64_t granule, const std::vector<uint8_t>& body) {
        e.Bytes("OggS", 4);
        e.U8(0);
        e.U8(0);
        e.U64(granule);
        e.U32(0x1234);  // serial
        e.U32(0);       // sequence
        e.U32(0);       // CRC, not checked by the probe
        e.U8(1);
        e.U8(static_cast<uint32_t>(body.size()));
        e.Bytes(body.data(), body.size());
    };
    std::vector<uint8_t> id = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 2};
    for (int i = 0; i < 4; i++) {
        id.push_back(static_cast<uint8_t>(rate >> (8 * i)));
    }
    id.resize(30, 0);
    page(0, id);
    page(samples, {0x11, 0x22, 0x33});
    return e.Bytes();
}

}  // namespace testbytes
