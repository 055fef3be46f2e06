// Reading requests, building replies, and the dispatch of one debugger packet.
#include "debug/debugger_packets.h"

#include <cstring>

#include "core/console.h"
#include "runner/room_main.h"
#include "debug/debugger_breakpoints.h"
#include "debug/debugger_link.h"
#include "debug/debugger_session.h"
#include "debug/debugger_state.h"
#include "debug/debugger_structure.h"

// ---------------------------------------------------------------- writer

void DbgWriter::Raw(const void* data, size_t length)
{
    // The typed writers that pass a value's address here copy it in the host's byte order, so the
    // little-endian format relies on a little-endian machine.
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + length);
}

void DbgWriter::String(const char* text)
{
    // Null becomes visible text rather than an empty field: "<null>" is 6 characters, so the count
    // is 7 and the field takes 11 bytes in all.
    if (text == nullptr) text = "<null>";
    const size_t length = strlen(text);
    U32(uint32_t(length + 1));
    Raw(text, length + 1);
}

void DbgWriter::StringTruncated(const char* text)
{
    if (text == nullptr) text = "<null>";
    size_t length = strlen(text);
    // The count can reach 256 at most. A text of 300 bytes gives length 255, a count of 256, 255
    // bytes of text and a zero.
    if (length >= 256) length = 255;
    U32(uint32_t(length + 1));
    Raw(text, length);
    // The zero is written separately, since in a cut text the byte after the last one copied is
    // more text, not the terminator.
    U8(0);
}

void DbgWriter::Data(const void* data, uint32_t length)
{
    // The length excludes the padding, which is measured on the whole reply and not on this field.
    // With 12 bytes already written, 5 bytes of data bring the reply to 21, and three zeros take
    // it to 24.
    U32(length);
    Raw(data, length);
    while (m_bytes.size() % 4 != 0) U8(0);
}

void DbgWriter::Patch32(size_t offset, uint32_t v)
{
    // An offset whose word would run past the end is ignored, so patching never grows the reply.
    if (offset + 4 <= m_bytes.size()) memcpy(m_bytes.data() + offset, &v, 4);
}

// ---------------------------------------------------------------- reader

const uint8_t* DbgReader::Bytes(size_t length)
{
    // m_pos never exceeds m_length, so the subtraction cannot wrap, whereas m_pos + length could
    // for a huge count. In a 24-byte packet at position 20, asking for 8 finds 4 left and fails.
    // Failure is sticky: even a later read that would have fitted returns null.
    if (m_failed || length > m_length - m_pos) {
        m_failed = true;
        m_pos = m_length;
        return nullptr;
    }
    const uint8_t* at = m_data + m_pos;
    m_pos += length;
    return at;
}

uint8_t DbgReader::U8()
{
    const uint8_t* at = Bytes(1);
    return at != nullptr ? *at : 0;
}

uint32_t DbgReader::U32()
{
    uint32_t v = 0;
    // Fields follow strings of any length and so may be unaligned; memcpy reads them without
    // needing alignment.
    if (const uint8_t* at = Bytes(4)) memcpy(&v, at, 4);
    return v;
}

uint64_t DbgReader::U64()
{
    uint64_t v = 0;
    if (const uint8_t* at = Bytes(8)) memcpy(&v, at, 8);
    return v;
}

double DbgReader::F64()
{
    double v = 0;
    if (const uint8_t* at = Bytes(8)) memcpy(&v, at, 8);
    return v;
}

std::string DbgReader::String()
{
    // The count comes from the packet and is checked by Bytes before anything is allocated for the
    // text.
    const uint32_t count = U32();
    const uint8_t* at = Bytes(count);
    if (at == nullptr) return std::string();
    size_t length = count;
    // The sender counts the terminator; the text ends at the first zero.
    const void* zero = memchr(at, 0, count);
    // Only the returned text is shortened; the position has already moved past all count bytes. A
    // count of 6 over "ab", a zero and three more bytes gives "ab", and the next field starts
    // after the sixth byte.
    if (zero != nullptr) length = size_t(static_cast<const uint8_t*>(zero) - at);
    return std::string(reinterpret_cast<const char*>(at), length);
}

// ---------------------------------------------------------------- replies

void StartReply(DbgWriter& reply, uint32_t command)
{
    // A reply header is three words, 12 bytes, against the request's four. The length must stay
    // the second word, because SendReply patches offset 4.
    reply.U32(kDbgMagic);
    reply.U32(0);
    reply.U32(command);
}

void SendReply(DbgSocket* connection, DbgWriter& reply)
{
    // The length covers the header too, so it can be filled in only once every field is written: a
    // reply with a single u32 field says 16.
    reply.Patch32(4, uint32_t(reply.Size()));
    if (connection != nullptr) connection->Write(reply.Bytes().data(), unsigned(reply.Size()));
}

// ---------------------------------------------------------------- commands

namespace {

void Ping(DbgWriter& reply, DbgReader& request)
{
    const uint32_t echo = request.U32();
    const int32_t flags = request.S32();
    // Both fields are read before anything is written or applied, so a ping cut short leaves the
    // session's flags as they were and takes nothing from the buffered output.
    if (request.Failed()) return;
    reply.U32(Debug_IsPaused() ? 1 : 0);
    reply.U32(echo);
    Debug_WriteFpsSamples(reply);
    reply.S32(Fps);
    Debug_WriteHeapFigures(reply);
    Debug_WriteTags(reply);
    Debug_WriteOutput(reply);
    Debug_ApplyPingFlags(flags);
    Debug_WriteProfileData(reply);
}

}  // namespace

bool Debug_ReadCommand(uint32_t command, DbgWriter& reply, DbgReader& request)
{
    // Each handler must consume exactly its own request fields, because in a batch the next
    // command's id is read from where the last handler stopped. eDbg_Several has no case here, so
    // batches do not nest.
    switch (command) {
    case eDbg_Ping: Ping(reply, request); return true;
    case eDbg_Instances: Debug_CmdInstances(reply, request); return true;
    case eDbg_StructInstances: Debug_CmdStructInstances(reply, request); return true;
    // This handler takes the request first and the reply second, unlike its neighbours.
    case eDbg_Watches: Debug_GetWatches(request, reply); return true;
    case eDbg_Update: Debug_CmdUpdate(reply, request); return true;
    case eDbg_Arrays: Debug_CmdArrays(reply, request); return true;
    case eDbg_DataStructures: Debug_CmdDataStructures(reply, request); return true;
    case eDbg_SelectedInstance: reply.U32(0xFFFFFFFFu); return true;
    // Buffers are read over the whole request, which names its own bytes.
    case eDbg_Buffers: Debug_CmdBuffers(reply, request, request.Data()); return true;
    case eDbg_PokeDataStructure: Debug_CmdPoke(reply, request); return true;
    case eDbg_Textures: Debug_CmdTextures(reply, request); return true;
    case eDbg_FlexNodes: Debug_CmdFlexNodes(reply, request); return true;
    default:
        dbg_csol->Output("Debug_ReadCommand: unknown command %d\n", int(command));
        return false;
    }
}

void Debug_GetData(uint32_t command, DbgSocket* connection, const uint8_t* packet, int length)
{
    DbgWriter reply;
    StartReply(reply, command);
    DbgReader request(packet, size_t(length));
    // The reader starts at the packet's first byte and steps over the four header words, so that
    // request.Data() still points at the whole request, as the buffers command needs.
    request.Skip(16);
    if (command == eDbg_Several) {
        // A batch is a count, then each command's id followed by its fields; the reply repeats the
        // count and puts each id before its answer. A zero or negative count runs nothing.
        const int32_t n = request.S32();
        reply.U32(uint32_t(n));
        for (int32_t i = 0; i < n && !request.Failed(); ++i) {
            const uint32_t sub = request.U32();
            if (request.Failed()) break;
            reply.U32(sub);
            Debug_ReadCommand(sub, reply, request);
        }
    } else {
        Debug_ReadCommand(command, reply, request);
    }
    // Read on, the missing fields would be end-of-data values the debugger never sent:
    // a poke cut before its value would store one into the structure it names, and a
    // cut count would head a reply the debugger then misreads.
    if (request.Failed()) {
        dbg_csol->Output("Debugger packet %d is shorter than its fields; not answered\n", int(command));
        return;
    }
    SendReply(connection, reply);
}

void ProcessDebugPacket(DbgSocket* connection, const uint8_t* packet, int length)
{
    // The length is signed, so this also turns away negative values, which Debug_GetData would
    // convert to an enormous size_t.
    if (packet == nullptr || length < 16) return;
    uint32_t header[4];
    memcpy(header, packet, sizeof header);
    // The packet must be exactly one request: a ping with its two fields is 24 bytes, and its
    // third word must say 24.
    if (header[0] != kDbgMagic || header[1] != kDbgRequestHeader || header[2] != uint32_t(length)) {
        dbg_csol->Output("ProcessDebugPacket: a packet of %d bytes says it has %u; dropped\n", length, header[2]);
        return;
    }
    const uint32_t command = header[3];
    // Data requests share Debug_GetData, which builds and sends their reply. Pause, resume, step,
    // breakpoints, restart and quit are not given the connection, so they send no answer on it.
    switch (command) {
    case eDbg_Ping:
    case eDbg_Instances:
    case eDbg_StructInstances:
    case eDbg_Watches:
    case eDbg_Update:
    case eDbg_Arrays:
    case eDbg_DataStructures:
    case eDbg_Buffers:
    case eDbg_PokeDataStructure:
    case eDbg_Textures:
    case eDbg_Several: Debug_GetData(command, connection, packet, length); break;
    case eDbg_GameStructure: Debug_SendGameStructure(connection); break;
    case eDbg_DebugInformation: Debug_SendQFDebug(connection); break;
    case eDbg_Pause: Debug_StartStopTarget(true); break;
    case eDbg_Resume: Debug_StartStopTarget(false); break;
    case eDbg_Step: {
        // The type sits past a bare header: read, it would be bytes after the packet,
        // a step of whatever kind they happen to name.
        if (length < 20) {
            dbg_csol->Output("ProcessDebugPacket: a step without its type; dropped\n");
            break;
        }
        int32_t type;
        // The type takes bytes 16 to 19, the first word after the header, hence the minimum of 20
        // above.
        memcpy(&type, packet + 16, 4);
        Debug_DoSingleStep(type);
        break;
    }
    case eDbg_Breakpoints: Debug_SetBreakpoints(packet, length); break;
    case eDbg_Restart: Debug_RestartTarget(); break;
    case eDbg_SelectedInstance: {
        DbgWriter reply;
        StartReply(reply, command);
        // The same fixed answer as in Debug_ReadCommand, which serves this command when it comes
        // inside a batch.
        reply.U32(0xFFFFFFFFu);
        SendReply(connection, reply);
        break;
    }
    case eDbg_Quit: Debug_QuitDebugger(); break;
    default: dbg_csol->Output("ProcessDebugPacket called with unknown command %d\n", int(command)); break;
    }
}
