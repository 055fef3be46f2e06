// Reliable datagrams over the socket table's UDP sockets.
#include "net/reliable_udp.h"

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "core/checksums.h"
#include "core/console.h"
#include "core/timing.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "net/socket_helpers.h"
#include "net/sockets.h"

namespace {

constexpr double kResendTime = 3.0;              // seconds
constexpr double kAckInterval = 1.0;             // seconds
constexpr int kRing = 255;

enum : uint8_t { kUnreliable = 0, kReliable = 1, kAcknowledge = 2 };

}  // namespace

// One peer: the last ids received from it, those from first up to nextFree pending.
struct SRelyAck {
    std::string address;
    int port = 0;
    int socket = -1;                             // slot of the receiving socket
    const qfSocket* owner = nullptr;             // that socket, to forget the record with it
    uint32_t ids[kRing] = {};
    uint8_t first = 0;
    uint8_t nextFree = 0;
    int64_t lastAck = 0;                         // microseconds
};

namespace {

// One sent reliable packet (data or acknowledgement) waiting for acknowledgement.
struct SRelyEntry {
    uint32_t id = 0;
    uint8_t type = kReliable;
    int buffer = -1;                             // script buffer holding the datagram, header included
    // That buffer's serial, to know it from a later one in its slot: a later buffer may
    // also be made at the freed one's address.
    uint64_t serial = 0;
    std::string address;
    int port = 0;
    int socket = -1;
    const qfSocket* owner = nullptr;
    int64_t time = 0;                            // microseconds when queued or last sent
};

std::list<SRelyAck> g_peers;
std::list<SRelyEntry> g_resend;
uint32_t g_nextId = 1;

double Seconds(int64_t micros) { return double(micros) / 1e6; }

int Pending(const SRelyAck& peer) { return peer.nextFree >= peer.first ? peer.nextFree - peer.first : peer.nextFree + kRing - peer.first; }

uint8_t Next(uint8_t index) { return index == kRing - 1 ? 0 : uint8_t(index + 1); }

const qfSocket* PoolSocket(int socket) { return socket >= 0 && socket < kSocketSlots ? g_SocketPool[socket].socket : nullptr; }

// A new buffer of the buffer table (format 3, alignment 1) with the header (a zero check
// value first), the body, then the check value over offsets 4 on; -1 when none is made.
int Datagram(uint8_t type, uint32_t id, const uint8_t* body, int size)
{
    const int length = kRelyHeader + size;
    const int buffer = CreateBuffer(length, eBuffer_Format_Fast, 1);
    IBuffer* b = GetIBuffer(buffer);
    if (b == nullptr) return -1;
    uint8_t* datagram = b->m_pData;
    std::memset(datagram, 0, size_t(kRelyHeader));
    datagram[4] = type;
    WriteU32(datagram + 8, id);
    if (size > 0) std::memcpy(datagram + kRelyHeader, body, size_t(size));
    WriteU32(datagram, RelyCheckValue(datagram, length));
    b->m_UsedSize = length;
    return buffer;
}

// The entry's buffer while it is still the one the entry made: a script may have deleted
// it, and another buffer may have taken its slot since.
IBuffer* HeldBuffer(const SRelyEntry& entry)
{
    IBuffer* b = GetIBuffer(entry.buffer);
    return b != nullptr && b->m_Serial == entry.serial ? b : nullptr;
}

void FreeEntry(const SRelyEntry& entry)
{
    if (HeldBuffer(entry) != nullptr) FreeIBuffer(entry.buffer);
}

// Sends a whole datagram, unframed, from the socket of a slot (network_send_udp_raw's
// path): the datagram's length, or a negative result.
int SendRaw(int socket, const std::string& address, int port, const IBuffer* b)
{
    if (b == nullptr) return -1;
    if (socket < 0 || socket >= kSocketSlots || !g_SocketPool[socket].used) return -1;
    qfSocket* s = g_SocketPool[socket].socket;
    if (s == nullptr || !IsDatagramType(s->type) || s->fd < 0) return -1;
    return s->SendUDPPacket(address.c_str(), port, b->m_pData, b->m_UsedSize, false);
}

// Sends a new reliable packet and queues it, whatever the send's outcome.
int SendQueued(int socket, const char* address, int port, uint8_t type, const uint8_t* body, int size)
{
    SRelyEntry entry;
    entry.id = g_nextId++;
    entry.type = type;
    entry.buffer = Datagram(type, entry.id, body, size);
    const IBuffer* made = GetIBuffer(entry.buffer);
    if (made != nullptr) entry.serial = made->m_Serial;
    entry.address = address;
    entry.port = port;
    entry.socket = socket;
    entry.owner = PoolSocket(socket);
    entry.time = Timing_Time();
    const int sent = SendRaw(socket, entry.address, port, made);
    g_resend.push_back(std::move(entry));
    return sent;
}

// Builds, sends and frees the acknowledgement of what a peer has pending.
void AcknowledgeNow(SRelyAck& peer)
{
    const int list = RelyAckBuildPacket(peer);
    if (list < 0) return;
    RelySendAckPacket(peer.socket, peer.address.c_str(), peer.port, list);
    FreeIBuffer(list);
    peer.first = peer.nextFree;
    peer.lastAck = Timing_Time();
}

SRelyAck* FindPeer(int socket, const char* address, int port)
{
    for (SRelyAck& peer : g_peers)
        if (peer.socket == socket && peer.port == port && peer.address == address) return &peer;
    return nullptr;
}

void Store(SRelyAck& peer, uint32_t id)
{
    peer.ids[peer.nextFree] = id;
    peer.nextFree = Next(peer.nextFree);
    if (Pending(peer) >= kRing - 1) AcknowledgeNow(peer);
}

}  // namespace

uint32_t RelyCheckValue(const uint8_t* datagram, int size) { return CalcCRC(datagram + 4, size - 4); }

int RelyAckAdd(int socket, const char* address, int port, uint32_t id)
{
    SRelyAck* found = FindPeer(socket, address, port);
    const int64_t now = Timing_Time();
    if (found == nullptr) {
        SRelyAck& peer = g_peers.emplace_back();
        peer.address = address;
        peer.port = port;
        peer.socket = socket;
        peer.owner = PoolSocket(socket);
        peer.lastAck = now;
        peer.ids[0] = id;
        peer.first = 0;
        peer.nextFree = 1;
        return 1;
    }
    SRelyAck& peer = *found;
    bool seen = false;
    for (const uint32_t known : peer.ids) seen = seen || known == id;
    if (seen) {
        dbg_csol->Output("Already received packet %d from %s:%d\n", int(id), address, port);
        return 0;
    }
    Store(peer, id);
    return 1;
}

int RelyAckBuildPacket(const SRelyAck& record)
{
    const int pending = Pending(record);
    if (pending == 0) return -1;
    const int buffer = CreateBuffer(4 * pending, eBuffer_Format_Fast, 1);
    IBuffer* b = GetIBuffer(buffer);
    if (b == nullptr) return -1;
    int at = 0;
    for (uint8_t i = record.first; i != record.nextFree; i = Next(i), at += 4) WriteU32(b->m_pData + at, record.ids[i]);
    b->m_UsedSize = at;
    return buffer;
}

int RelySendAckPacket(int socket, const char* address, int port, int idsBuffer)
{
    IBuffer* list = GetIBuffer(idsBuffer);
    if (list == nullptr) return -1;
    return SendQueued(socket, address, port, kAcknowledge, list->m_pData, list->m_UsedSize);
}

int RelySendReliable(int socket, const char* address, int port, const uint8_t* data, int size)
{
    const int sent = SendQueued(socket, address, port, kReliable, data, size);
    return uint32_t(sent) > uint32_t(kRelyHeader) ? sent - kRelyHeader : -4;
}

const uint8_t* RelyFilterIncomingPacket(int socket, const uint8_t* data, int size, const char* address, int port)
{
    if (size < 8 || (data[4] != kUnreliable && size < kRelyHeader)) {
        dbg_csol->Output("RELY: short packet of %d bytes from %s:%d, discarding!\n", size, address, port);
        return nullptr;
    }
    if (RelyCheckValue(data, size) != ReadU32(data)) {
        dbg_csol->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
        return nullptr;
    }
    // Only the reliable types carry an id: an unreliable packet may end at its 8 bytes.
    switch (data[4]) {
    case kUnreliable: return data + 8;
    case kReliable: return RelyAckAdd(socket, address, port, ReadU32(data + 8)) == 1 ? data + kRelyHeader : nullptr;
    case kAcknowledge:
        // The acknowledgement is itself acknowledged later; a duplicate's list was read
        // the first time.
        if (RelyAckAdd(socket, address, port, ReadU32(data + 8)) == 0) return nullptr;
        for (int at = kRelyHeader; at + 4 <= size; at += 4) {
            const uint32_t acked = ReadU32(data + at);
            for (auto it = g_resend.begin(); it != g_resend.end(); ++it) {
                if (it->id == acked) {
                    FreeEntry(*it);
                    g_resend.erase(it);
                    break;
                }
            }
        }
        return nullptr;
    default:
        dbg_csol->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
        return nullptr;
    }
}

void RelyTick()
{
    for (SRelyAck& peer : g_peers)
        if (Seconds(Timing_Time() - peer.lastAck) > kAckInterval && Pending(peer) > 0) AcknowledgeNow(peer);
    const int64_t now = Timing_Time();
    for (auto it = g_resend.begin(); it != g_resend.end();) {
        if (Seconds(now - it->time) <= kResendTime) return;
        auto entry = it++;
        // A buffer a script has deleted, or a send that fails, drops the packet for good.
        if (SendRaw(entry->socket, entry->address, entry->port, HeldBuffer(*entry)) < 0) {
            FreeEntry(*entry);
            g_resend.erase(entry);
            continue;
        }
        entry->time = now;
        g_resend.splice(g_resend.end(), g_resend, entry);
        return;
    }
}

// A destroyed socket's packets and peer records go with it: left behind, they would be
// sent from, and counted against, whatever socket takes its slot next.
void RelyForgetSocket(const qfSocket* socket)
{
    g_resend.remove_if([socket](const SRelyEntry& e) {
        if (e.owner != socket) return false;
        FreeEntry(e);
        return true;
    });
    g_peers.remove_if([socket](const SRelyAck& p) { return p.owner == socket; });
}

uint32_t RelyNextId() { return g_nextId; }
int RelyPendingCount() { return int(g_resend.size()); }
int RelyPendingDataCount()
{
    int n = 0;
    for (const SRelyEntry& e : g_resend) n += e.type == kReliable;
    return n;
}
int RelyPeerCount() { return int(g_peers.size()); }
uint32_t RelyOldestPendingId()
{
    uint32_t oldest = g_nextId;
    for (const SRelyEntry& e : g_resend) oldest = e.id < oldest ? e.id : oldest;
    return oldest;
}
const SRelyAck* RelyFindPeer(int socket, const char* address, int port) { return FindPeer(socket, address, port); }
