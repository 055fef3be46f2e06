// Inputs on the wire: a bit stream of fields up to 8 bits wide (stream bit p is bit
// p mod 8 of byte p / 8, fields least significant bit first), and the coding of
// each input against the one before it by the cheapest of changed bits, changed
// bytes or the whole input.
#pragma once

#include <cstdint>

#include "rollback/rollback_game_input.h"

namespace Rollback {

class BitVectorWriter {
public:
    BitVectorWriter(uint8_t* data, unsigned size_bits) : _data(data), _size(size_bits) {}
    void Write(unsigned char value, unsigned char number_of_bits);
    unsigned GetOffset() const { return _offset; }

private:
    uint8_t* _data;        // not owned
    unsigned _size;        // capacity in bits
    unsigned _offset = 0;  // next bit to write
};

// Reads bits that came from a peer: reading past the end answers 0 and marks the
// reader failed, so the caller drops the message.
class BitVectorReader {
public:
    BitVectorReader(const uint8_t* data, unsigned total_bits) : _data(data), _total_number_of_bits(total_bits) {}
    unsigned char Read(unsigned char number_of_bits);
    unsigned GetOffset() const { return _offset; }
    bool HasMore() const { return _offset < _total_number_of_bits; }
    bool Failed() const { return _failed; }

private:
    const uint8_t* _data;
    unsigned _total_number_of_bits;
    unsigned _offset = 0;
    bool _failed = false;
};

namespace GameInputCompressor {

void EncodeGameInput(const GameInput& input, const GameInput& previous, BitVectorWriter& writer);
// `input` holds the previous input and becomes the decoded one (with apply false the
// fields are only skipped). False when the stream ended early.
bool DecodeGameInput(GameInput& input, BitVectorReader& reader, bool apply);

void CalculateChanges(const GameInput& input, const GameInput& previous, int& changed_bits, int& changed_bytes);
int BitIndexWidth(int size);
int ByteIndexWidth(int size);
// A bit or byte index of an entry, in the width the input's size gives.
void WriteIndex(BitVectorWriter& writer, int index, int width);
int ReadIndex(BitVectorReader& reader, int width);

}  // namespace GameInputCompressor

}  // namespace Rollback
