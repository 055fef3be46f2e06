// The debugger's packets: the little-endian writer replies are built in, the checked
// reader requests are read through, and the dispatch of one request packet.
//
// Every read is checked against the packet's end: a request shorter than its fields
// leaves the reader failed, and its reply is dropped with a console line instead of
// carrying values the debugger never sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DbgSocket;

constexpr uint32_t kDbgMagic = 0xBE11C0DEu;       // first word of every request and reply
constexpr uint32_t kDbgRequestHeader = 44;        // second word of a request
constexpr size_t kDbgReplyCapacity = 128 * 1024;  // a reply's first reservation

enum eNetworkCommand : uint32_t {
    eDbg_Ping = 1,
    eDbg_GameStructure = 2,
    eDbg_Pause = 3,
    eDbg_Resume = 4,
    eDbg_Step = 6,
    eDbg_Instances = 7,
    eDbg_StructInstances = 8,
    eDbg_Breakpoints = 9,
    eDbg_Watches = 10,
    eDbg_Update = 11,
    eDbg_Arrays = 12,
    eDbg_DataStructures = 13,
    eDbg_Restart = 14,
    eDbg_SelectedInstance = 15,
    eDbg_Buffers = 16,
    eDbg_PokeDataStructure = 17,
    eDbg_Textures = 18,
    eDbg_Several = 19,
    eDbg_Quit = 20,
    eDbg_DebugInformation = 21,
    eDbg_FlexNodes = 22,
};

// A reply under construction: fields appended little-endian with no padding.
class DbgWriter {
public:
    DbgWriter() { m_bytes.reserve(kDbgReplyCapacity); }
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void S32(int32_t v) { Raw(&v, 4); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void F32(float v) { Raw(&v, 4); }
    void F64(double v) { Raw(&v, 8); }
    // u32 count with the terminator, the bytes, the zero; null is written "<null>".
    void String(const char* text);
    // As String, a text of 256 bytes or more cut to its first 255.
    void StringTruncated(const char* text);
    // u32 length, the bytes, zeros up to a multiple of four.
    void Data(const void* data, uint32_t length);
    void Raw(const void* data, size_t length);
    // The three fields by the names the packet formats give them.
    void WriteString(const char* text) { String(text); }
    void WriteStringTruncated(const char* text) { StringTruncated(text); }
    void WriteData(const void* data, uint32_t length) { Data(data, length); }
    size_t Size() const { return m_bytes.size(); }
    // Writes v over the word at offset (a count or length written first as 0).
    void Patch32(size_t offset, uint32_t v);
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// A request's fields, read in order. Reading past the end yields zeros and marks the
// reader failed; loops over counts stop there.
class DbgReader {
public:
    DbgReader(const uint8_t* data, size_t length) : m_data(data), m_length(length) {}
    uint8_t U8();
    uint32_t U32();
    int32_t S32() { return int32_t(U32()); }
    uint64_t U64();
    double F64();
    // A string field: u32 count, then that many bytes (their terminator, if any, dropped).
    std::string String();
    std::string ReadString() { return String(); }
    // length bytes at the current position, or null (and failed) when fewer remain.
    const uint8_t* Bytes(size_t length);
    void Skip(size_t length) { Bytes(length); }
    bool Failed() const { return m_failed; }
    size_t Position() const { return m_pos; }
    const uint8_t* Data() const { return m_data; }  // the bytes read, from their start
    size_t Remaining() const { return m_length - m_pos; }

private:
    const uint8_t* m_data;
    size_t m_length;
    size_t m_pos = 0;
    bool m_failed = false;
};

// Starts a reply: magic, length 0 (filled in by FinishReply), command.
void StartReply(DbgWriter& reply, uint32_t command);
// Fills in the length word and sends the reply in one write.
void SendReply(DbgSocket* connection, DbgWriter& reply);

// Answers a data request; the request's header words included.
void Debug_GetData(uint32_t command, DbgSocket* connection, const uint8_t* packet, int length);
// One command's request fields from request, its reply fields onto reply; false for a
// command it does not know.
bool Debug_ReadCommand(uint32_t command, DbgWriter& reply, DbgReader& request);
