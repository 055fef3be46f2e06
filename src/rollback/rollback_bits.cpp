// Bit streams and the input coder.
#include "rollback/rollback_bits.h"

#include <bit>
#include <cstring>

#include "rollback/rollback_platform.h"

namespace Rollback {

// Packs values of up to 8 bits into a byte buffer, least significant bit first, and codes an input
// as its difference from the previous one. EncodeGameInput writes one bit for whether it changed,
// then a two-bit mode and the form its cost estimate favours; DecodeGameInput reads them back in
// the same order. Both sides must hold the same previous input and input size, as neither is in
// the stream. A reader that runs out of bits stays failed, and the decoders return false for it.
void BitVectorWriter::Write(unsigned char val, unsigned char number_of_bits)
{
    ROLLBACK_ASSERT(number_of_bits <= 8);
    ROLLBACK_ASSERT(val < (1 << number_of_bits));
    ROLLBACK_ASSERT((_offset + number_of_bits) <= _size);
    // Writing 5 in 3 bits at offset 6 sets bit 6 of the first byte, clears bit 7 and sets bit 0 of
    // the next. Zero bits are cleared explicitly, so the buffer needs no zeroing beforehand.
    for (unsigned i = 0; i < number_of_bits; ++i, ++_offset) {
        const uint8_t mask = uint8_t(1u << (_offset % 8));
        if ((val >> i) & 1)
            _data[_offset / 8] |= mask;
        else
            _data[_offset / 8] &= uint8_t(~mask);
    }
}

unsigned char BitVectorReader::Read(unsigned char number_of_bits)
{
    ROLLBACK_ASSERT(number_of_bits <= 8);
    // A stream from the network that ends early fails the reader and its message is
    // dropped, rather than stop the program at "(_offset + number_of_bits) <= _total_number_of_bits".
    if (_failed || _offset + number_of_bits > _total_number_of_bits) {
        // Failure is permanent, and the 0 returned from then on ends the decoders' loops over
        // entries.
        _failed = true;
        return 0;
    }
    unsigned value = 0;
    for (unsigned i = 0; i < number_of_bits; ++i, ++_offset)
        value |= unsigned((_data[_offset / 8] >> (_offset % 8)) & 1) << i;
    return uint8_t(value);
}

namespace GameInputCompressor {

void WriteIndex(BitVectorWriter& writer, int index, int width) { writer.Write(uint8_t(index), uint8_t(width)); }
int ReadIndex(BitVectorReader& reader, int width) { return reader.Read(uint8_t(width)); }

namespace {

// Sent as the two-bit tag, so the numbers are part of the stream format.
enum Mode { kBits = 0, kBytes = 1, kFull = 2 };

// Each changed bit goes out as a 1, its index and its new value; a lone 0 ends the list.
void EncodeGameInputAsBits(const GameInput& input, const GameInput& previous, BitVectorWriter& writer)
{
    const int width = BitIndexWidth(input.size);
    for (int i = 0; i < input.size * 8; ++i) {
        const int now = (input.bits[i / 8] >> (i % 8)) & 1;
        const int before = (previous.bits[i / 8] >> (i % 8)) & 1;
        if (now == before) continue;
        writer.Write(1, 1);
        WriteIndex(writer, i, width);
        writer.Write(uint8_t(now), 1);
    }
    writer.Write(0, 1);
}

void EncodeGameInputAsBytes(const GameInput& input, const GameInput& previous, BitVectorWriter& writer)
{
    const int width = ByteIndexWidth(input.size);
    for (int i = 0; i < input.size; ++i) {
        if (input.bits[i] == previous.bits[i]) continue;
        writer.Write(1, 1);
        WriteIndex(writer, i, width);
        writer.Write(input.bits[i], 8);
    }
    writer.Write(0, 1);
}

void EncodeGameInputAsFull(const GameInput& input, BitVectorWriter& writer)
{
    for (int i = 0; i < input.size; ++i) writer.Write(input.bits[i], 8);
}

// Indexes past the input's bytes are read (and the message later dropped as
// failed) but never written: an 8-bit byte index reaches far past the input's
// buffer, and the bytes past the size stay zero.
bool DecodeGameInputAsBits(GameInput& input, BitVectorReader& reader, bool apply)
{
    const int width = BitIndexWidth(input.size);
    while (reader.Read(1)) {
        const int index = ReadIndex(reader, width);
        const int value = reader.Read(1);
        if (reader.Failed() || index >= input.size * 8) return false;
        // Without apply the entries are still read, so the reader stands at the right place for
        // whatever follows.
        if (!apply) continue;
        if (value)
            input.bits[index / 8] |= uint8_t(1u << (index % 8));
        else
            input.bits[index / 8] &= uint8_t(~(1u << (index % 8)));
    }
    return !reader.Failed();
}

bool DecodeGameInputAsBytes(GameInput& input, BitVectorReader& reader, bool apply)
{
    const int width = ByteIndexWidth(input.size);
    while (reader.Read(1)) {
        const int index = ReadIndex(reader, width);
        const uint8_t value = reader.Read(8);
        if (reader.Failed() || index >= input.size) return false;
        if (apply) input.bits[index] = value;
    }
    return !reader.Failed();
}

bool DecodeGameInputAsFull(GameInput& input, BitVectorReader& reader, bool apply)
{
    // Once the reader fails, the remaining bytes come out as 0; DecodeGameInput then discards the
    // copy that holds them.
    for (int i = 0; i < input.size; ++i) {
        const uint8_t value = reader.Read(8);
        if (apply) input.bits[i] = value;
    }
    return !reader.Failed();
}

}  // namespace

// Two bytes have bits 0 to 15, which 4 bits can number. Encoder and decoder both take the width
// from here, so a change alters the stream for both.
int BitIndexWidth(int size) { return size <= 2 ? 4 : 8; }
int ByteIndexWidth(int size) { return size <= 16 ? 4 : 8; }

void CalculateChanges(const GameInput& input, const GameInput& previous, int& changed_bits, int& changed_bytes)
{
    changed_bits = 0;
    changed_bytes = 0;
    for (int i = 0; i < input.size; ++i) {
        // For 0x0F against 0x09 the difference is 0x06: two changed bits, one changed byte.
        const uint8_t diff = input.bits[i] ^ previous.bits[i];
        changed_bits += std::popcount(diff);
        changed_bytes += diff != 0;
    }
}

void EncodeGameInput(const GameInput& input, const GameInput& previous, BitVectorWriter& writer)
{
    if (memcmp(input.bits, previous.bits, size_t(input.size)) == 0) {
        writer.Write(0, 1);
        return;
    }
    writer.Write(1, 1);
    int changed_bits = 0, changed_bytes = 0;
    CalculateChanges(input, previous, changed_bits, changed_bytes);
    // For a 4-byte input, one changed bit costs 9 as bits, 12 as bytes and 32 in full, so bits
    // win; two in the same byte cost 18 against 12, so bytes win. Four bits over three bytes cost
    // 36 either way, more than 32, and the input goes in full.
    const int bits_cost = changed_bits * (BitIndexWidth(input.size) + 1);
    const int bytes_cost = changed_bytes * (ByteIndexWidth(input.size) + 8);
    const int full_cost = input.size * 8;
    if (bits_cost < full_cost && bits_cost < bytes_cost) {
        writer.Write(kBits, 2);
        EncodeGameInputAsBits(input, previous, writer);
    } else if (full_cost <= bytes_cost) {
        writer.Write(kFull, 2);
        EncodeGameInputAsFull(input, writer);
    } else {
        writer.Write(kBytes, 2);
        EncodeGameInputAsBytes(input, previous, writer);
    }
}

bool DecodeGameInput(GameInput& input, BitVectorReader& reader, bool apply)
{
    // Read also returns 0 on failure, so Failed tells an unchanged input from a stream that ended
    // early.
    if (!reader.Read(1)) return !reader.Failed();
    // Decoded into a copy: the next input is coded against this one, so a message that
    // fails part-way must leave it whole, not with the entries read before the failure.
    GameInput decoded = input;
    bool ok;
    switch (reader.Read(2)) {
        case kBits: ok = DecodeGameInputAsBits(decoded, reader, apply); break;
        case kBytes: ok = DecodeGameInputAsBytes(decoded, reader, apply); break;
        case kFull: ok = DecodeGameInputAsFull(decoded, reader, apply); break;
        default: ok = !reader.Failed(); break;
    }
    if (ok && apply) input = decoded;
    return ok;
}

}  // namespace GameInputCompressor

}  // namespace Rollback
