// Reliable datagrams over the socket table's UDP sockets.
#include "net/reliable_udp.h"

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "core/checksums.h"
#include "core/console.h"
#include "core/timing.h"
#include "net/sockets.h"

namespace {

constexpr double kResendTime = 3.0;              // seconds
constexpr double kAckInterval = 1.0;             // seconds
constexpr int kRing = 255;

enum : uint8_t { kUnreliable = 0, kReliable = 1, kAcknowledge = 2 };

struct SRelyAck {
    std::string address;
    int port = 0;
    int socket = -1;                             // slot of the receiving socket
    const qfSocket* owner = nullptr;             // that socket, to forget the record with it
    uint32_t ids[kRing] = {};                    // the last ids received; first..nextFree are pending
    uint8_t first = 0;
    uint8_t nextFree = 0;
    int64_t lastAck = 0;                         // microseconds
    int64_t lastHeard = 0;                       // microseconds
};

struct SRelyEntry {
    uint32_t id = 0;
    std::vector<uint8_t> datagram;               // header included
    std::string address;
    int port = 0;
    int socket = -1;
    const qfSocket* owner = nullptr;
    int64_t time = 0;                            // microseconds when queued or last sent
    int resends = 0;
};

std::list<SRelyAck> g_peers;
std::list<SRelyEntry> g_resend;
uint32_t g_nextId = 1;

uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

double Seconds(int64_t micros) { return double(micros) / 1e6; }

int Pending(const SRelyAck& peer) { return peer.nextFree >= peer.first ? peer.nextFree - peer.first : peer.nextFree + kRing - peer.first; }

uint8_t Next(uint8_t index) { return index == kRing - 1 ? 0 : uint8_t(index + 1); }

std::vector<uint8_t> Datagram(uint8_t type, uint32_t id, const uint8_t* body, int size)
{
    std::vector<uint8_t> datagram(size_t(kRelyHeader) + size_t(size));
    datagram[4] = type;
    WriteU32(datagram.data() + 8, id);
    if (size > 0) std::memcpy(datagram.data() + kRelyHeader, body, size_t(size));
    WriteU32(datagram.data(), RelyCheckValue(datagram.data(), int(datagram.size())));
    return datagram;
}

// Sends a whole datagram, unframed, from the socket of a slot.
int SendRaw(int socket, const std::string& address, int port, const std::vector<uint8_t>& datagram)
{
    if (socket < 0 || socket >= kSocketSlots || !g_SocketPool[socket].used) return -1;
    qfSocket* s = g_SocketPool[socket].socket;
    if (s == nullptr || !IsDatagramType(s->type) || s->fd < 0) return -1;
    return s->SendUDPPacket(address.c_str(), port, datagram.data(), int(datagram.size()), false);
}

// Acknowledgements are not themselves acknowledged: a lost one is made good when the
// sender resends and the duplicate is acknowledged again.
void SendAck(SRelyAck& peer)
{
    std::vector<uint8_t> list;
    for (uint8_t i = peer.first; i != peer.nextFree; i = Next(i)) {
        uint8_t word[4];
        WriteU32(word, peer.ids[i]);
        list.insert(list.end(), word, word + 4);
    }
    SendRaw(peer.socket, peer.address, peer.port, Datagram(kAcknowledge, g_nextId++, list.data(), int(list.size())));
    peer.first = peer.nextFree;
    peer.lastAck = Timing_Time();
}

SRelyAck& Peer(int socket, const char* address, int port)
{
    for (SRelyAck& peer : g_peers)
        if (peer.socket == socket && peer.port == port && peer.address == address) return peer;
    SRelyAck& peer = g_peers.emplace_back();
    peer.address = address;
    peer.port = port;
    peer.socket = socket;
    peer.owner = socket >= 0 && socket < kSocketSlots ? g_SocketPool[socket].socket : nullptr;
    peer.lastAck = Timing_Time();
    return peer;
}

// Records an id as pending acknowledgement; false when it had arrived before.
bool RelyAckAdd(int socket, const char* address, int port, uint32_t id)
{
    SRelyAck& peer = Peer(socket, address, port);
    peer.lastHeard = Timing_Time();
    bool seen = false;
    for (const uint32_t known : peer.ids) seen = seen || (known == id && id != 0);
    if (seen) dbg_csol->Output("Already received packet %u from %s:%d\n", id, address, port);
    // A duplicate means the sender missed the acknowledgement: acknowledge it again.
    bool pending = false;
    for (uint8_t i = peer.first; i != peer.nextFree; i = Next(i)) pending = pending || peer.ids[i] == id;
    if (!pending) {
        peer.ids[peer.nextFree] = id;
        peer.nextFree = Next(peer.nextFree);
        if (Pending(peer) >= kRing - 1) SendAck(peer);
    }
    return !seen;
}

}  // namespace

uint32_t RelyCheckValue(const uint8_t* datagram, int size) { return CalcCRC(datagram + 4, size - 4); }

int RelySendReliable(int socket, const char* address, int port, const uint8_t* data, int size)
{
    SRelyEntry entry;
    entry.id = g_nextId++;
    entry.datagram = Datagram(kReliable, entry.id, data, size);
    entry.address = address;
    entry.port = port;
    entry.socket = socket;
    entry.owner = socket >= 0 && socket < kSocketSlots ? g_SocketPool[socket].socket : nullptr;
    entry.time = Timing_Time();
    const int sent = SendRaw(socket, entry.address, port, entry.datagram);
    // A failed first send still queues the packet: the resend may get through.
    g_resend.push_back(std::move(entry));
    return sent >= kRelyHeader ? sent - kRelyHeader : (sent < 0 ? sent : -1);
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
    const uint32_t id = ReadU32(data + 8);
    switch (data[4]) {
    case kUnreliable: return data + 8;
    case kReliable: return RelyAckAdd(socket, address, port, id) ? data + kRelyHeader : nullptr;
    case kAcknowledge:
        for (int at = kRelyHeader; at + 4 <= size; at += 4) {
            const uint32_t acked = ReadU32(data + at);
            for (auto it = g_resend.begin(); it != g_resend.end(); ++it) {
                if (it->id == acked && it->socket == socket) {
                    g_resend.erase(it);
                    break;
                }
            }
        }
        Peer(socket, address, port).lastHeard = Timing_Time();
        return nullptr;
    default:
        dbg_csol->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
        return nullptr;
    }
}

void RelyTick()
{
    const int64_t now = Timing_Time();
    for (auto it = g_peers.begin(); it != g_peers.end();) {
        if (Pending(*it) > 0 && Seconds(now - it->lastAck) > kAckInterval) SendAck(*it);
        // A peer that went quiet is forgotten, so one that restarts starts afresh.
        if (Pending(*it) == 0 && now - it->lastHeard > kRelyPeerIdle) it = g_peers.erase(it);
        else ++it;
    }
    for (auto it = g_resend.begin(); it != g_resend.end();) {
        if (Seconds(now - it->time) <= kResendTime) return;
        auto entry = it++;
        if (entry->resends >= kRelyMaxResends) {
            dbg_csol->Output("RELY: packet %u to %s:%d never acknowledged, giving up\n", entry->id, entry->address.c_str(), entry->port);
            g_resend.erase(entry);
            continue;
        }
        if (SendRaw(entry->socket, entry->address, entry->port, entry->datagram) < 0) {
            g_resend.erase(entry);
            continue;
        }
        ++entry->resends;
        entry->time = now;
        g_resend.splice(g_resend.end(), g_resend, entry);
        return;
    }
}

void RelyForgetSocket(const qfSocket* socket)
{
    g_resend.remove_if([socket](const SRelyEntry& e) { return e.owner == socket; });
    g_peers.remove_if([socket](const SRelyAck& p) { return p.owner == socket; });
}

uint32_t RelyNextId() { return g_nextId; }
int RelyPendingCount() { return int(g_resend.size()); }
int RelyPeerCount() { return int(g_peers.size()); }
