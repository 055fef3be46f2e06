// The byte builder every chunk writer emits into: little-endian fields, labels for
// positions not known yet, and a string pool whose texts land in the string table.
// Every offset written through a label counts from the start of the file, and a
// missing label (kNone) writes 0, the file's "none".
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gamedata {

using Label = int;
constexpr Label kNone = -1;

class BinaryBuilder {
public:
    size_t Position() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

    void U8(uint8_t value) { m_bytes.push_back(value); }
    void U16(uint16_t value);
    void U32(uint32_t value);
    void U64(uint64_t value);
    void S16(int16_t value) { U16(static_cast<uint16_t>(value)); }
    void S32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void S64(int64_t value) { U64(static_cast<uint64_t>(value)); }
    void F32(float value);
    void Raw(const void* bytes, size_t count);
    void Zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
    void Align(size_t alignment);                 // zero bytes up to the next multiple
    void PatchU32(size_t at, uint32_t value);

    Label NewLabel();
    void Place(Label label);                      // the label names the current position
    bool IsPlaced(Label label) const;
    uint32_t Offset(Label label) const;           // position of a placed label
    // A 32-bit field resolved when Finish runs: the label's position plus addend, or 0
    // for kNone.
    void Ref(Label label, int32_t addend = 0);

    // The label of a text's position in the string table (one entry per distinct text).
    Label String(const std::string& text);
    // The pooled texts in the order they were first asked for, with their labels.
    const std::vector<std::pair<std::string, Label>>& Strings() const { return m_strings; }

    // Writes every pending reference; throws Error naming a label never placed.
    void Finish();

private:
    struct Fixup {
        size_t at;
        Label label;
        int32_t addend;
    };
    std::vector<uint8_t> m_bytes;
    std::vector<int64_t> m_labels;                // position per label, -1 while unplaced
    std::vector<Fixup> m_fixups;
    std::map<std::string, Label> m_stringIndex;
    std::vector<std::pair<std::string, Label>> m_strings;
};

}  // namespace gamedata
