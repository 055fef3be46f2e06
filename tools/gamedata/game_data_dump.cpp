// The dump: a bounds-checked reader over the file image and one printer per chunk.
#include "gamedata/game_data_dump.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "gamedata/error.h"
#include "gamedata/game_data.h"

namespace gamedata {

namespace {

// ---------------------------------------------------------------- reading

// Lines are cut at about a kilobyte: longer texts and lists are cut before that.
constexpr size_t kShownText = 960;

// Every read goes through Need first, so a bad offset in the file ends in an Error and not in a
// read past the vector. Offsets count from the start of the file and are checked against its size,
// not against the chunk being listed. The view keeps a reference, so the vector must outlive it
// and keep its size.
class FileView {
public:
    explicit FileView(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    size_t Size() const { return m_bytes.size(); }
    void Need(size_t at, size_t count) const
    {
        // The first test makes the subtraction in the second unable to wrap, while a test of at +
        // count could overflow. In a file of 100 bytes, 8 bytes at 96 fail because 8 is more than
        // the 4 left; 0 bytes at 100 pass.
        if (at > m_bytes.size() || count > m_bytes.size() - at) {
            throw Error("dump: " + std::to_string(count) + " bytes at offset " + std::to_string(at) +
                        " lie outside the file of " + std::to_string(m_bytes.size()) + " bytes");
        }
    }
    uint8_t U8(size_t at) const
    {
        Need(at, 1);
        return m_bytes[at];
    }
    uint16_t U16(size_t at) const
    {
        Need(at, 2);
        // Values are stored low byte first whatever the host's order: the bytes 34 12 read as
        // 0x1234.
        return static_cast<uint16_t>(m_bytes[at] | m_bytes[at + 1] << 8);
    }
    int16_t S16(size_t at) const { return static_cast<int16_t>(U16(at)); }
    uint32_t U32(size_t at) const
    {
        Need(at, 4);
        // The top byte is widened to unsigned before its shift, because a byte of 0x80 or more
        // moved up 24 bits does not fit a signed int.
        return m_bytes[at] | m_bytes[at + 1] << 8 | m_bytes[at + 2] << 16 | uint32_t(m_bytes[at + 3]) << 24;
    }
    int32_t S32(size_t at) const { return static_cast<int32_t>(U32(at)); }
    uint64_t U64(size_t at) const { return U32(at) | uint64_t(U32(at + 4)) << 32; }
    float F32(size_t at) const
    {
        const uint32_t bits = U32(at);
        float value;
        // Copying the bits gives the float without reading a uint32_t through a float pointer,
        // which the aliasing rules forbid.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A count of records of `size` bytes each starting at `at`, checked to fit the file.
    uint32_t Count(size_t at, size_t size) const
    {
        const uint32_t count = U32(at);
        // The records start after the count's own four bytes. The product is taken in size_t: with
        // 64 bits there, 0x40000000 records of 4 bytes come to 4 GiB and are refused, where 32-bit
        // arithmetic would wrap to 0 and pass.
        Need(at + 4, static_cast<size_t>(count) * size);
        return count;
    }
    // Bytes of the text at a string offset before its NUL; 0 for offset 0.
    size_t TextLength(uint32_t offset) const
    {
        if (offset == 0) {
            return 0;
        }
        // Proves that one byte exists at the offset, so the address taken below is valid and the
        // search length is at least 1.
        Need(offset, 1);
        // The search is bounded by the end of the file, so a text without a NUL is reported and
        // not read past.
        const void* end = std::memchr(&m_bytes[offset], 0, m_bytes.size() - offset);
        if (end == nullptr) {
            throw Error("dump: the text at offset " + std::to_string(offset) + " has no terminating NUL");
        }
        return static_cast<size_t>(static_cast<const uint8_t*>(end) - &m_bytes[offset]);
    }
    // The text at a string offset, quoted; "none" for offset 0. A listing line holds
    // about a kilobyte, so a longer text is cut and its length given.
    std::string Text(uint32_t offset) const
    {
        if (offset == 0) {
            return "none";
        }
        // This call also validates the offset and the NUL, so the append below can read the bytes
        // directly.
        const size_t length = TextLength(offset);
        std::string quoted = "\"";
        quoted.append(reinterpret_cast<const char*>(&m_bytes[offset]), std::min(length, kShownText));
        quoted += '"';
        if (length > kShownText) {
            quoted += "... (" + std::to_string(length) + " bytes)";
        }
        return quoted;
    }

private:
    const std::vector<uint8_t>& m_bytes;
};

// Many table entries may point at one record, list or text, and each is listed in
// full: a small file could make an endless listing. A listing is therefore held to a
// few times the file's size, far above what a file of distinct records needs.
class Printer {
public:
    // A file of 1,000,000 bytes may give a listing of 8,000,000 + 262,144 bytes. The fixed part
    // leaves room for tiny files, whose labels outweigh their data.
    explicit Printer(size_t fileSize) : m_limit(kListingFactor * fileSize + kListingAllowance) {}

    // The attribute lets the compiler check arguments against the format. It counts the hidden
    // this as parameter 1, hence 2 and 3.
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        // vsnprintf writes at most 1023 characters and a NUL, so a line built from several long
        // texts loses its end and cannot overrun the buffer.
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        Append(buffer);
    }
    // The reference is not const so that the finished listing can be moved out. Text added through
    // it would bypass the limit that Append keeps.
    std::string& Text() { return m_text; }
    // Counts a step that prints nothing against the same limit, so loops over shared
    // tables end too.
    void Step()
    {
        // Steps have their own counter, separate from the bytes written, though both are held to
        // the same number.
        if (++m_steps > m_limit) {
            throw Error("dump: the listing takes more than " + std::to_string(m_limit) +
                        " steps; the file's tables point at the same records over and over");
        }
    }

private:
    static constexpr size_t kListingFactor = 8;
    static constexpr size_t kListingAllowance = 256 * 1024;

    void Append(const char* line)
    {
        // The extra 1 is the newline added below.
        const size_t length = std::strlen(line) + 1;
        // m_text never grows past m_limit, since this is checked before each addition, so the
        // subtraction cannot wrap.
        if (length > m_limit - m_text.size()) {
            throw Error("dump: the listing passes " + std::to_string(m_limit) +
                        " bytes; the file's tables point at the same records over and over");
        }
        m_text += line;
        m_text += '\n';
    }

    size_t m_limit;
    size_t m_steps = 0;
    std::string m_text;
};

// One entry of the container: a four-character tag, then the length of the data, then the data.
// The offset kept here is past that 8-byte head.
struct Chunk {
    std::string tag;
    size_t at = 0;                                // of the data
    uint32_t length = 0;
};

// Formats consecutive 32-bit words with a space between them, and "(none)" for a count of 0. The
// unsigned form keeps values from 0x80000000 up from printing as negative.
std::string List(const FileView& file, size_t at, uint32_t count, bool isSigned = true)
{
    std::string text;
    // The length is tested before each number, so the result can pass kShownText by one number at
    // most, and a huge count costs no more than a few hundred reads.
    for (uint32_t i = 0; i < count && text.size() < kShownText; i++) {
        if (i != 0) {
            text += ' ';
        }
        text += isSigned ? std::to_string(file.S32(at + 4 * i)) : std::to_string(file.U32(at + 4 * i));
    }
    return text.empty() ? "(none)" : text;
}

// ---------------------------------------------------------------- chunk printers

void DumpHeader(const FileView& f, const Chunk& c, Printer& p)
{
    // The fields up to the room list sit at fixed distances from the chunk's start; what follows
    // the list moves with the number of rooms.
    const size_t h = c.at;
    p.Line("  debug %u, format version %u, configuration %s, project %s", f.U8(h), f.U8(h + 1),
           f.Text(f.U32(h + 8)).c_str(), f.Text(f.U32(h + 40)).c_str());
    p.Line("  highest instance id %d, highest tile id %d, game id %d", f.S32(h + 12), f.S32(h + 16), f.S32(h + 20));
    std::string guid;
    for (int i = 0; i < 16; i++) {
        // Two digits and the NUL. The 16 bytes are printed in file order, as 32 digits without
        // separators.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", f.U8(h + 24 + i));
        guid += hex;
    }
    p.Line("  guid %s, window %dx%d flags 0x%08x, crc 0x%08x, build time %" PRId64, guid.c_str(), f.S32(h + 60),
           f.S32(h + 64), f.U32(h + 68), f.U32(h + 72), static_cast<int64_t>(f.U64(h + 92)));
    p.Line("  display name %s, function classification 0x%016" PRIx64 ", store id %u, debugger port %u",
           f.Text(f.U32(h + 100)).c_str(), f.U64(h + 112), f.U32(h + 120), f.U32(h + 124));
    const uint32_t rooms = f.Count(h + 128, 4);
    p.Line("  room order: %s", List(f, h + 132, rooms).c_str());
    // Four bytes per room lie between the fixed part and this field: with 3 rooms it is at h +
    // 184, which is 40 bytes past the end of the list at h + 144.
    p.Line("  frame rate %g", static_cast<double>(f.F32(h + 172 + 4 * rooms)));
}

void DumpOptions(const FileView& f, const Chunk& c, Printer& p)
{
    const size_t o = c.at;
    p.Line("  marker %d, version %d, flags 0x%016" PRIx64 ", window colour 0x%08x", f.S32(o), f.S32(o + 4),
           f.U64(o + 8), f.U32(o + 20));
    // The count is followed by pairs of string offsets, name then value, 8 bytes a pair. Pair 2
    // has its name at o + 80 and its value at o + 84.
    const uint32_t count = f.Count(o + 60, 8);
    for (uint32_t i = 0; i < count; i++) {
        p.Line("  constant %s = %s", f.Text(f.U32(o + 64 + 8 * i)).c_str(), f.Text(f.U32(o + 68 + 8 * i)).c_str());
    }
}

void DumpLanguages(const FileView& f, const Chunk& c, Printer& p)
{
    const int32_t languages = f.S32(c.at + 4), strings = f.S32(c.at + 8);
    p.Line("  %d languages, %d string ids", languages, strings);
    // Both counts are signed in the file. Leaving here for zero and negative values keeps the
    // casts to size_t below from turning them into huge sizes.
    if (languages < 1 || strings < 1) {
        return;
    }
    // The table of string ids comes first, then for each language two offsets (name and region)
    // and one offset per string. For 2 languages and 3 strings that is 12 + 2 * (8 + 12) = 52
    // bytes, the same as 3 * 4 * 3 + 16 here.
    f.Need(c.at + 12, static_cast<size_t>(strings) * 4 * (1 + static_cast<size_t>(languages)) + 8 * static_cast<size_t>(languages));
    size_t at = c.at + 12 + 4 * static_cast<size_t>(strings);
    for (int32_t l = 0; l < languages; l++) {
        p.Line("  language %d %s region %s", l, f.Text(f.U32(at)).c_str(), f.Text(f.U32(at + 4)).c_str());
        for (int32_t s = 0; s < strings; s++) {
            // The id comes from the shared table at the front, the translation from the same
            // position in this language's block.
            p.Line("    %s = %s", f.Text(f.U32(c.at + 12 + 4 * static_cast<size_t>(s))).c_str(),
                   f.Text(f.U32(at + 8 + 4 * static_cast<size_t>(s))).c_str());
        }
        at += 8 + 4 * static_cast<size_t>(strings);
    }
}

// Calls `each(index, record offset)` for every slot of an offset table that holds a
// record. A record that an earlier slot already listed is referred to, not listed again.
template <typename Each>
void ForRecords(const FileView& f, size_t at, Printer& p, const char* kind, Each each)
{
    // Count proves that the whole table lies in the file. The records it points at are not checked
    // here; the callback's own reads do that.
    const uint32_t count = f.Count(at, 4);
    p.Line("  %u %s", count, kind);
    // Maps a record's offset to the first slot that held it. It lives for one call, so records are
    // compared within one table, and by starting offset alone.
    std::map<uint32_t, uint32_t> listed;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t record = f.U32(at + 4 + 4 * i);
        if (record == 0) {
            p.Line("  %u: empty", i);
            continue;
        }
        // emplace leaves an existing entry as it is, so later slots all name the first one. With
        // slots 100, 200, 100 the last line reads "2: the record of 0".
        const auto [first, added] = listed.emplace(record, i);
        if (!added) {
            p.Line("  %u: the record of %u", i, first->second);
            continue;
        }
        each(i, record);
    }
}

void DumpSounds(const FileView& f, const Chunk& c, Printer& p)
{
    ForRecords(f, c.at, p, "sounds", [&](uint32_t i, uint32_t r) {
        p.Line("  sound %u %s: kind %d, gain %g, group %d, data block %d, duration %g s", i, f.Text(f.U32(r)).c_str(),
               f.S32(r + 4), static_cast<double>(f.F32(r + 20)), f.S32(r + 28), f.S32(r + 32),
               static_cast<double>(f.F32(r + 36)));
    });
}

void DumpAudioGroups(const FileView& f, const Chunk& c, Printer& p)
{
    ForRecords(f, c.at, p, "audio groups", [&](uint32_t i, uint32_t r) {
        p.Line("  audio group %u %s, data file %s", i, f.Text(f.U32(r)).c_str(), f.Text(f.U32(r + 4)).c_str());
    });
}

void DumpAudioData(const FileView& f, const Chunk& c, Printer& p)
{
    ForRecords(f, c.at, p, "data blocks", [&](uint32_t i, uint32_t r) {
        const uint32_t length = f.U32(r);
        // The data is not listed, but a block whose stated length runs past the end of the file
        // still stops the dump.
        f.Need(r + 4, length);
        p.Line("  block %u at %u: %u bytes", i, r, length);
    });
}

void DumpSprites(const FileView& f, const Chunk& c, Printer& p)
{
    ForRecords(f, c.at, p, "sprites", [&](uint32_t i, uint32_t r) {
        p.Line("  sprite %u %s: %ux%u, origin %d,%d, bbox %d,%d,%d,%d mode %d, collision %d", i,
               f.Text(f.U32(r)).c_str(), f.U32(r + 4), f.U32(r + 8), f.S32(r + 48), f.S32(r + 52), f.S32(r + 12),
               f.S32(r + 24), f.S32(r + 16), f.S32(r + 20), f.S32(r + 40), f.S32(r + 44));
        // A -1 in this word marks the longer form, which alone has the version and frame list read
        // below. In the other form these offsets would hold something else, so the callback
        // returns first.
        if (f.S32(r + 56) != -1) {
            p.Line("    plain record form");
            return;
        }
        const int32_t version = f.S32(r + 60);
        // Versions 2 and 3 each put 4 more bytes ahead of the frame list, which in version 1
        // follows the type at r + 72 directly. Versions above 3 are read like 3.
        const size_t frames = r + (version >= 3 ? 84 : version == 2 ? 80 : 76);
        const uint32_t count = f.Count(frames, 4);
        // The mask count follows the last frame. In version 3 with 2 frames, the frame count is at
        // r + 84, the entries at r + 88 and r + 92, and the mask count at r + 96.
        p.Line("    version %d, kind %d, speed %g type %d, %u frames, page entries %s, masks %u", version, f.S32(r + 64),
               static_cast<double>(f.F32(r + 68)), f.S32(r + 72), count, List(f, frames + 4, count, false).c_str(),
               f.U32(frames + 4 + 4 * count));
    });
}

void DumpTilesets(const FileView& f, const Chunk& c, Printer& p)
{
    ForRecords(f, c.at, p, "backgrounds", [&](uint32_t i, uint32_t r) {
        p.Line("  background %u %s: page entry %u, version %d, tiles %dx%d, separation %d,%d, border %d,%d", i,
               f.Text(f.U32(r)).c_str(), f.U32(r + 16), f.S32(r + 20), f.S32(r + 24), f.S32(r + 28), f.S32(r + 32),
               f.S32(r + 36), f.S32(r + 40), f.S32(r + 44));
        p.Line("    %d columns, %d tiles, %d frames per tile, frame length %" PRId64 " us", f.S32(r + 48), f.S32(r + 56),
               f.S32(r + 52), static_cast<int64_t>(f.U64(r + 64)));
    });
}

void DumpScripts(const FileView& f, const Chunk& c, Printer& p)
{
    ForRecords(f, c.at, p, "scripts", [&](uint32_t i, uint32_t r) {
        const uint32_t code = f.U32(r + 4);
        // The top bit is a flag and the other 31 are the code index: 0x80000005 prints as "code 5
        // (constructor)".
        p.Line("  script %u %s: code %u%s", i, f.Text(f.U32(r)).c_str(), code & 0x7FFFFFFFu,
               (code & 0x80000000u) != 0 ? " (constructor)" : "");
    });
}

// Serves two chunks, GLOB and TWEN, which are both a plain counted list of numbers. The values
// stand in the chunk itself, so there are no records to follow.
void DumpCodeIds(const FileView& f, const Chunk& c, Printer& p)
{
    const uint32_t count = f.Count(c.at, 4);
    p.Line("  code ids: %s", List(f, c.at + 4, count).c_str());
}

void DumpShaders(const FileView& f, const Chunk& c, Printer& p)
{
    ForRecords(f, c.at, p, "shaders", [&](uint32_t i, uint32_t r) {
        const int32_t attributes = f.S32(r + 40);
        std::string names;
        // A negative count gives no names, as 0 does. The other two limits end the loop early for
        // a huge count, as the line could not show more.
        for (int32_t a = 0; a < attributes && a < 1024 && names.size() < kShownText; a++) {
            names += a != 0 ? ", " : "";
            names += f.Text(f.U32(r + 44 + 4 * static_cast<size_t>(a)));
        }
        // The sources can be long, so their lengths are given in place of the texts. Asking for a
        // length still checks that the source ends with a NUL.
        p.Line("  shader %u %s: kind %u, vertex source %zu bytes, pixel source %zu bytes, attributes %s", i,
               f.Text(f.U32(r)).c_str(), f.U32(r + 4) & 0x7FFFFFFFu, f.TextLength(f.U32(r + 16)),
               f.TextLength(f.U32(r + 20)), names.empty() ? "(none)" : names.c_str());
    });
}

void DumpFonts(const FileView& f, const Chunk& c, Printer& p)
{
    ForRecords(f, c.at, p, "fonts", [&](uint32_t i, uint32_t r) {
        const uint32_t glyphs = f.Count(r + 56, 4);
        // Only the low 16 bits of the word at r + 20 are the first character: 0x00010020 prints as
        // 32.
        p.Line("  font %u %s: face %s, size %g, bold %u, italic %u, characters %u..%u, page entry %u", i,
               f.Text(f.U32(r)).c_str(), f.Text(f.U32(r + 4)).c_str(), static_cast<double>(f.F32(r + 8)), f.U32(r + 12),
               f.U32(r + 16), f.U32(r + 20) & 0xFFFFu, f.U32(r + 24), f.U32(r + 28));
        p.Line("    line height %d, ascender %d, ascender offset %d, %u glyphs", f.S32(r + 52), f.S32(r + 44),
               f.S32(r + 40), glyphs);
    });
}

// Names the code behind a list of actions by its first entry; further actions are not shown. An
// empty list and a zero action offset both give "no code". The index is signed, so a stored -1 is
// printed as "code -1".
std::string ActionCode(const FileView& f, size_t list)
{
    const uint32_t actions = f.U32(list);
    if (actions == 0) {
        return "no code";
    }
    const uint32_t action = f.U32(list + 4);
    return action == 0 ? "no code" : "code " + std::to_string(f.S32(action + 32));
}

void DumpTimelines(const FileView& f, const Chunk& c, Printer& p)
{
    ForRecords(f, c.at, p, "time lines", [&](uint32_t i, uint32_t r) {
        // A moment is a step number and the offset of an action list, 8 bytes together. Moment 2
        // has its step at r + 24 and its list at r + 28.
        const uint32_t moments = f.Count(r + 4, 8);
        p.Line("  time line %u %s: %u moments", i, f.Text(f.U32(r)).c_str(), moments);
        for (uint32_t k = 0; k < moments; k++) {
            p.Line("    step %d: %s", f.S32(r + 8 + 8 * k), ActionCode(f, f.U32(r + 12 + 8 * k)).c_str());
        }
    });
}

void DumpObjects(const FileView& f, const Chunk& c, Printer& p)
{
    ForRecords(f, c.at, p, "objects", [&](uint32_t i, uint32_t r) {
        p.Line("  object %u %s: sprite %d, mask %d, parent %d, depth %d, visible %d, solid %d, persistent %d", i,
               f.Text(f.U32(r)).c_str(), f.S32(r + 4), f.S32(r + 32), f.S32(r + 28), f.S32(r + 20), f.S32(r + 8),
               f.S32(r + 16), f.S32(r + 24));
        const int32_t points = f.S32(r + 68);
        // Must come before the cast below, which would turn a negative count into an enormous
        // size.
        if (points < 0) {
            throw Error("dump: object " + std::to_string(i) + " has a negative point count");
        }
        f.Need(r + 84, 8 * static_cast<size_t>(points));
        // The event table follows the points, so its place depends on their count: with 4 points
        // of 8 bytes it starts at r + 116.
        const size_t table = r + 84 + 8 * static_cast<size_t>(points);
        const uint32_t types = f.Count(table, 4);
        for (uint32_t t = 0; t < types; t++) {
            const uint32_t list = f.U32(table + 4 + 4 * t);
            // The position in the table is the event type, and a zero offset means that the object
            // has no events of that type.
            const uint32_t events = list == 0 ? 0 : f.Count(list, 4);
            for (uint32_t e = 0; e < events; e++) {
                const uint32_t event = f.U32(list + 4 + 4 * e);
                // An event record starts with its number within the type; the action list begins
                // right after it, in place and not behind another offset.
                p.Line("    event %s %d: %s", EventTypeWord(static_cast<int>(t)), f.S32(event),
                       ActionCode(f, event + 4).c_str());
            }
        }
    });
}

void DumpExtensions(const FileView& f, const Chunk& c, Printer& p)
{
    // Nothing but the count is listed, yet Count still checks that the table of offsets fits the
    // file.
    p.Line("  %u extension packages", f.Count(c.at, 4));
}

void DumpFeatures(const FileView& f, const Chunk& c, Printer& p)
{
    const uint32_t count = f.Count(c.at, 4);
    p.Line("  %u features", count);
    for (uint32_t i = 0; i < count; i++) {
        p.Line("  feature %s", f.Text(f.U32(c.at + 4 + 4 * i)).c_str());
    }
}

void DumpTags(const FileView& f, const Chunk& c, Printer& p)
{
    const uint32_t texts = f.Count(c.at + 4, 4);
    p.Line("  version %u, %u tags", f.U32(c.at), texts);
    // The asset table has no offset of its own; it starts where the list of tag texts ends. With 5
    // texts that is c.at + 28.
    const size_t assets = c.at + 8 + 4 * static_cast<size_t>(texts);
    ForRecords(f, assets, p, "tagged assets", [&](uint32_t, uint32_t r) {
        const uint32_t key = f.U32(r);
        const uint32_t count = f.Count(r + 4, 4);
        std::string tags;
        for (uint32_t k = 0; k < count && tags.size() < kShownText; k++) {
            tags += k != 0 ? ", " : "";
            tags += f.Text(f.U32(r + 8 + 4 * k));
        }
        // The key packs two numbers, the type in the top byte and the index in the low 24 bits:
        // 0x03000011 is type 3, index 17.
        p.Line("  asset type %u index %u: %s", key >> 24, key & 0xFFFFFFu, tags.c_str());
    });
}

// Uses the same numbers that choose the branches in DumpLayers, so a new kind has to be added in
// both places. Kind 6 has a name here but no detail line there.
const char* LayerKindName(int32_t kind)
{
    switch (kind) {
    case 1: return "background";
    case 2: return "instances";
    case 3: return "assets";
    case 4: return "tilemap";
    case 6: return "effect";
    default: return "unknown";
    }
}

void DumpLayers(const FileView& f, uint32_t block, Printer& p)
{
    if (block == 0) {
        return;
    }
    const uint32_t layers = f.Count(block, 4);
    for (uint32_t l = 0; l < layers; l++) {
        const uint32_t r = f.U32(block + 4 + 4 * l);
        const int32_t kind = f.S32(r + 8);
        // A layer's common part is 48 bytes and ends with a count of 12-byte records. The data of
        // its kind comes after those: with 2 records it starts at r + 72.
        const size_t data = r + 48 + 12 * static_cast<size_t>(f.Count(r + 44, 12));
        p.Line("    layer %d %s: %s, depth %d, offset %g,%g, visible %d", f.S32(r + 4), f.Text(f.U32(r)).c_str(),
               LayerKindName(kind), f.S32(r + 12), static_cast<double>(f.F32(r + 16)),
               static_cast<double>(f.F32(r + 20)), f.S32(r + 32));
        if (kind == 1) {
            p.Line("      sprite %d, colour 0x%08x, tiled %d,%d, stretch %d, foreground %d", f.S32(data + 8),
                   f.U32(data + 24), f.S32(data + 12), f.S32(data + 16), f.S32(data + 20), f.S32(data + 4));
        } else if (kind == 2) {
            const uint32_t count = f.Count(data, 4);
            p.Line("      instances: %s", List(f, data + 4, count).c_str());
        } else if (kind == 3) {
            // An asset layer's data holds offsets of further tables, unlike the instance layer
            // above, whose counted list stands in the data itself.
            const uint32_t sprites = f.U32(data + 4);
            const uint32_t count = f.Count(sprites, 4);
            for (uint32_t s = 0; s < count; s++) {
                const uint32_t e = f.U32(sprites + 4 + 4 * s);
                p.Line("      sprite element %s: sprite %d at %d,%d, scale %g,%g", f.Text(f.U32(e)).c_str(),
                       f.S32(e + 4), f.S32(e + 8), f.S32(e + 12), static_cast<double>(f.F32(e + 16)),
                       static_cast<double>(f.F32(e + 20)));
            }
            const uint32_t texts = f.U32(data + 16);
            const uint32_t textCount = f.Count(texts, 4);
            for (uint32_t t = 0; t < textCount; t++) {
                const uint32_t e = f.U32(texts + 4 + 4 * t);
                // The text is printed last, so when a long one makes the line too long, the
                // numbers before it are kept.
                p.Line("      text element %s: font %d at %d,%d, frame %gx%g, wrap %d: %s", f.Text(f.U32(e)).c_str(),
                       f.S32(e + 12), f.S32(e + 4), f.S32(e + 8), static_cast<double>(f.F32(e + 60)),
                       static_cast<double>(f.F32(e + 64)), f.S32(e + 68), f.Text(f.U32(e + 40)).c_str());
            }
        } else if (kind == 4) {
            p.Line("      tileset %d, %dx%d cells", f.S32(data), f.S32(data + 4), f.S32(data + 8));
        }
    }
}

void DumpRooms(const FileView& f, const Chunk& c, Printer& p)
{
    ForRecords(f, c.at, p, "rooms", [&](uint32_t i, uint32_t r) {
        const int32_t flags = f.S32(r + 36);
        p.Line("  room %u %s: caption %s, %dx%d, speed %d, persistent %d, creation code %d, views %s", i,
               f.Text(f.U32(r)).c_str(), f.Text(f.U32(r + 4)).c_str(), f.S32(r + 8), f.S32(r + 12), f.S32(r + 16),
               f.S32(r + 20), f.S32(r + 32), (flags & 1) ? "on" : "off");
        // One word holds several settings. The high 16 bits are the record version, and bit 2 is
        // inverted: set means the display is not cleared. So 0x00020003 prints as version 2, views
        // on, clear view background 1, clear display 1.
        p.Line("    record version %d, clear view background %d, clear display %d", flags >> 16, (flags >> 1) & 1,
               (flags & 4) ? 0 : 1);
        const uint32_t views = f.U32(r + 44);
        const uint32_t viewCount = f.Count(views, 4);
        for (uint32_t v = 0; v < viewCount; v++) {
            // Views that are off print nothing, and many rooms may share one view table, so the
            // pass is counted here to keep the loops under the limit.
            p.Step();
            const uint32_t w = f.U32(views + 4 + 4 * v);
            if (f.S32(w) != 0) {
                p.Line("    view %u: %d,%d %dx%d, port %d,%d %dx%d, follow %d", v, f.S32(w + 4), f.S32(w + 8),
                       f.S32(w + 12), f.S32(w + 16), f.S32(w + 20), f.S32(w + 24), f.S32(w + 28), f.S32(w + 32),
                       f.S32(w + 52));
            }
        }
        // The offset may be 0, which DumpLayers takes as a room without layers.
        DumpLayers(f, f.U32(r + 92), p);
        const uint32_t instances = f.U32(r + 48);
        const uint32_t count = instances == 0 ? 0 : f.Count(instances, 4);
        for (uint32_t k = 0; k < count; k++) {
            const uint32_t s = f.U32(instances + 4 + 4 * k);
            p.Line("    instance %d: object %d at %d,%d, scale %g,%g, creation code %d, pre-create code %d",
                   f.S32(s + 12), f.S32(s + 8), f.S32(s), f.S32(s + 4), static_cast<double>(f.F32(s + 20)),
                   static_cast<double>(f.F32(s + 24)), f.S32(s + 16), f.S32(s + 44));
        }
        const uint32_t order = f.U32(r + 56);
        // Without this test an offset of 0 would be followed to the start of the file, and the
        // container's head would be read as a list.
        if (order != 0) {
            p.Line("    creation order: %s", List(f, order + 4, f.Count(order, 4)).c_str());
        }
    });
}

void DumpEmbeddedImages(const FileView& f, const Chunk& c, Printer& p)
{
    const uint32_t count = f.Count(c.at + 4, 8);
    p.Line("  version %u, %u images", f.U32(c.at), count);
    for (uint32_t i = 0; i < count; i++) {
        p.Line("  image %s: page entry %u", f.Text(f.U32(c.at + 8 + 8 * i)).c_str(), f.U32(c.at + 12 + 8 * i));
    }
}

void DumpPageEntries(const FileView& f, const Chunk& c, Printer& p)
{
    ForRecords(f, c.at, p, "page entries", [&](uint32_t i, uint32_t e) {
        p.Line("  entry %u at %u: %d,%d %dx%d, offset %d,%d, cropped %dx%d, original %dx%d, texture %d", i, e,
               f.S16(e), f.S16(e + 2), f.S16(e + 4), f.S16(e + 6), f.S16(e + 8), f.S16(e + 10), f.S16(e + 12),
               f.S16(e + 14), f.S16(e + 16), f.S16(e + 18), f.S16(e + 20));
    });
}

void DumpTextureGroups(const FileView& f, const Chunk& c, Printer& p)
{
    p.Line("  version %u", f.U32(c.at));
    // The version word comes before the table here, so the table of offsets starts 4 bytes into
    // the chunk.
    ForRecords(f, c.at + 4, p, "texture groups", [&](uint32_t i, uint32_t r) {
        // The argument is the distance of a field within the group record. That field holds the
        // offset of a counted list, and 0 there reads as an empty list.
        auto list = [&](size_t field) {
            const uint32_t at = f.U32(r + field);
            return at == 0 ? std::string("(none)") : List(f, at + 4, f.Count(at, 4));
        };
        p.Line("  group %u %s: load type %d, textures %s, sprites %s, fonts %s, tilesets %s", i,
               f.Text(f.U32(r)).c_str(), f.S32(r + 12), list(16).c_str(), list(20).c_str(), list(24).c_str(),
               list(28).c_str());
    });
}

void DumpTextures(const FileView& f, const Chunk& c, Printer& p)
{
    ForRecords(f, c.at, p, "textures", [&](uint32_t i, uint32_t r) {
        const uint32_t length = f.U32(r + 8), data = f.U32(r + 24);
        // An offset of 0 means that there is no image data in the file to check; the length is
        // still printed as stored.
        if (data != 0) {
            f.Need(data, length);
        }
        p.Line("  texture %u: %dx%d, flags %u, mips %u, index in group %d, image %u bytes at %u", i, f.S16(r + 12),
               f.S16(r + 16), f.U32(r), f.U32(r + 4), f.S32(r + 20), length, data);
    });
}

void DumpCode(const FileView& f, const Chunk& c, Printer& p)
{
    ForRecords(f, c.at, p, "code entries", [&](uint32_t i, uint32_t e) {
        p.Line("  code %u %s: bytecode %u bytes", i, f.Text(f.U32(e)).c_str(), f.U32(e + 4));
    });
}

void DumpFunctions(const FileView& f, const Chunk& c, Printer& p)
{
    p.Line("  %u function references", f.Count(c.at, 12));
}

void DumpStrings(const FileView& f, const Chunk& c, Printer& p)
{
    const uint32_t count = f.Count(c.at, 4);
    p.Line("  %u strings", count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t record = f.U32(c.at + 4 + 4 * i);
        // A string record is its length and then the text with a NUL, so the text begins 4 bytes
        // in. The distance to the first NUL must equal the stored length, which also refuses a
        // string with a NUL inside it.
        if (f.TextLength(record + 4) != f.U32(record)) {
            throw Error("dump: string " + std::to_string(i) + " at " + std::to_string(record) +
                        " is stored with the wrong length");
        }
    }
}

using ChunkPrinter = void (*)(const FileView&, const Chunk&, Printer&);

// Ties each tag to its printer; the table is built on the first call and shared after that. A
// chunk whose tag is absent here gets its head line and nothing more.
const std::map<std::string, ChunkPrinter>& Printers()
{
    static const std::map<std::string, ChunkPrinter> printers = {
        {"GEN8", DumpHeader},        {"OPTN", DumpOptions},       {"LANG", DumpLanguages},
        {"EXTN", DumpExtensions},      {"SOND", DumpSounds},        {"AGRP", DumpAudioGroups},
        {"AUDO", DumpAudioData},     {"SPRT", DumpSprites},       {"BGND", DumpTilesets},
        {"SCPT", DumpScripts},       {"GLOB", DumpCodeIds},       {"TWEN", DumpCodeIds},
        {"SHDR", DumpShaders},       {"FONT", DumpFonts},         {"TMLN", DumpTimelines},
        {"OBJT", DumpObjects},       {"FEAT", DumpFeatures},      {"TAGS", DumpTags},
        {"ROOM", DumpRooms},         {"EMBI", DumpEmbeddedImages}, {"TPAG", DumpPageEntries},
        {"TGIN", DumpTextureGroups}, {"TXTR", DumpTextures},      {"CODE", DumpCode},
        {"FUNC", DumpFunctions},     {"STRG", DumpStrings},
    };
    return printers;
}

}  // namespace

// Works in three passes: cut the file into chunks, find the format version, then print. No chunk
// is printed before the whole chain has been checked. Throws Error for malformed input, in which
// case no partial listing is returned.
std::string DumpGameData(const std::vector<uint8_t>& bytes)
{
    const FileView f(bytes);
    Printer p(bytes.size());
    if (bytes.size() < 8) {
        throw Error("dump: a game data file of " + std::to_string(bytes.size()) + " bytes has no container head");
    }
    // The precision of 4 is needed because the bytes of the tag are not followed by a NUL.
    p.Line("game data: %zu bytes, head \"%.4s\" %u", bytes.size(), reinterpret_cast<const char*>(bytes.data()), f.U32(4));
    std::vector<Chunk> chunks;
    for (size_t at = 8; at < bytes.size();) {
        if (at % 4 != 0 || bytes.size() - at < 8) {
            throw Error("dump: a chunk at offset " + std::to_string(at) + " is not aligned or has no room for its head");
        }
        Chunk chunk{std::string(reinterpret_cast<const char*>(&bytes[at]), 4), at + 8, f.U32(at + 4)};
        // Checked before the position moves on, so it never passes the end of the file and the
        // subtraction above cannot wrap. A chunk at 8 with 12 bytes of data has them at 16, and
        // the next chunk starts at 28.
        f.Need(chunk.at, chunk.length);
        chunks.push_back(chunk);
        at = chunk.at + chunk.length;
    }
    // The version is found before anything is printed because the GEN8 chunk may stand anywhere.
    // The value is one byte, so -1 can only mean that there was no such chunk with at least two
    // bytes.
    int version = -1;
    for (const Chunk& chunk : chunks) {
        if (chunk.tag == "GEN8" && chunk.length >= 2) {
            version = f.U8(chunk.at + 1);
        }
    }
    for (const Chunk& chunk : chunks) {
        p.Line("chunk %s at %zu: %u bytes", chunk.tag.c_str(), chunk.at - 8, chunk.length);
        auto printer = Printers().find(chunk.tag);
        // Tested before the version, so the note below appears only for chunks that would
        // otherwise have been listed.
        if (chunk.length == 0 || printer == Printers().end()) {
            continue;
        }
        // The printers have the record offsets of one format version written into them and would
        // misread the records of another.
        if (version != kFormatVersion) {
            p.Line("  (records of format version %d are not listed)", version);
            continue;
        }
        printer->second(f, chunk, p);
    }
    // Text returns a reference, so without the move the whole listing would be copied.
    return std::move(p.Text());
}

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are; text mode changes line ends on some platforms and
    // would shift the offsets.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw Error("cannot open \"" + path + "\"");
    }
    // The extra parentheses around the first argument keep the line from being parsed as a
    // function declaration. An empty file gives an empty vector, which DumpGameData refuses as too
    // short.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        throw Error("cannot read \"" + path + "\"");
    }
    return bytes;
}

}  // namespace gamedata
