// Little-endian emitters, labels with deferred fix-ups, and the string pool.
#include "gamedata/binary_builder.h"

#include <cstring>

#include "gamedata/error.h"

namespace gamedata {

void BinaryBuilder::U16(uint16_t value)
{
    // Low byte first, so 0x1234 is stored as 34 12.
    U8(static_cast<uint8_t>(value));
    U8(static_cast<uint8_t>(value >> 8));
}

void BinaryBuilder::U32(uint32_t value)
{
    for (int i = 0; i < 4; i++) {
        U8(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void BinaryBuilder::U64(uint64_t value)
{
    U32(static_cast<uint32_t>(value));
    U32(static_cast<uint32_t>(value >> 32));
}

void BinaryBuilder::F32(float value)
{
    // The float's bit pattern is copied unchanged; a cast to uint32_t would convert the value and
    // drop its fraction.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    U32(bits);
}

void BinaryBuilder::Raw(const void* bytes, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    m_bytes.insert(m_bytes.end(), p, p + count);
}

void BinaryBuilder::Align(size_t alignment)
{
    // The alignment must not be zero. At size 13 an alignment of 4 adds three bytes; at 16 it adds
    // none.
    while (m_bytes.size() % alignment != 0) {
        U8(0);
    }
}

void BinaryBuilder::PatchU32(size_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++) {
        // Overwrites bytes already emitted and never grows the buffer; at() throws if the field
        // runs past the end.
        m_bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    }
}

Label BinaryBuilder::NewLabel()
{
    m_labels.push_back(-1);
    return static_cast<Label>(m_labels.size() - 1);
}

void BinaryBuilder::Place(Label label)
{
    // Placing a label again moves it, and pending references follow, since positions are looked up
    // only in Finish.
    m_labels.at(static_cast<size_t>(label)) = static_cast<int64_t>(m_bytes.size());
}

bool BinaryBuilder::IsPlaced(Label label) const
{
    return label >= 0 && static_cast<size_t>(label) < m_labels.size() && m_labels[static_cast<size_t>(label)] >= 0;
}

uint32_t BinaryBuilder::Offset(Label label) const
{
    if (!IsPlaced(label)) {
        throw Error("internal: label " + std::to_string(label) + " was never placed");
    }
    return static_cast<uint32_t>(m_labels[static_cast<size_t>(label)]);
}

void BinaryBuilder::Ref(Label label, int32_t addend)
{
    // The field's position must be recorded before the placeholder below is appended. A kNone
    // reference gets no fix-up, so its zero stays.
    if (label != kNone) {
        m_fixups.push_back({m_bytes.size(), label, addend});
    }
    U32(0);
}

Label BinaryBuilder::String(const std::string& text)
{
    auto found = m_stringIndex.find(text);
    if (found != m_stringIndex.end()) {
        return found->second;
    }
    // The new label is still unplaced: it must be placed where the text is written before Finish
    // runs, or Offset throws.
    const Label label = NewLabel();
    m_stringIndex.emplace(text, label);
    m_strings.emplace_back(text, label);
    return label;
}

void BinaryBuilder::Finish()
{
    // Checked before patching, because offsets are narrowed to 32 bits.
    if (m_bytes.size() > UINT32_MAX) {
        throw Error("the game data would be larger than 4 GiB");
    }
    for (const Fixup& fixup : m_fixups) {
        // Summed in 64 bits so that a negative addend subtracts from the offset.
        PatchU32(fixup.at, static_cast<uint32_t>(static_cast<int64_t>(Offset(fixup.label)) + fixup.addend));
    }
    // A later Finish then patches only references made since this one.
    m_fixups.clear();
}

}  // namespace gamedata
