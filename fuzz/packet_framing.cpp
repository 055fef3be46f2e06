// The runner's framed streams and datagrams: the packet cutter over reads split where
// the input says, the datagram unwrapper, and a framed server's client that sends the
// rest of the input as its handshake answer and packets.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "data/http_requests.h"
#include "net/sockets.h"
#include "support/harness.h"

namespace {

void DropEvents()
{
    HTTP_REQ_CONTEXT* record = g_pHttpHead;
    g_pHttpHead = nullptr;
    while (record != nullptr) {
        HTTP_REQ_CONTEXT* next = record->m_pNext;
        record->m_pNext = nullptr;
        HttpDestroyRequest(record);
        record = next;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRuntime();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    // The first byte sets the packet limit, the second the read size.
    const int limit = 16 << (data[0] % 20);
    const size_t step = 1 + data[1] % 64;
    data += 2;
    size -= 2;
    for (const int type : {int(eSocketType_tcp), int(eSocketType_udp)}) {
        qfSocket socket(type, limit);
        size_t delivered = 0;
        for (size_t at = 0; at < size; at += step) {
            const int n = int(std::min(step, size - at));
            socket.UnpackTWR(data + at, n, [&](const uint8_t* p, int length) {
                for (int i = 0; i < length; ++i) delivered += p[i];  // every byte handed out is readable
                return true;
            });
        }
        const uint8_t* payload = nullptr;
        int length = 0;
        if (socket.UnpackDatagram(data, int(size), &payload, &length) && length > 0) delivered += payload[length - 1];
        (void)delivered;
    }

    // A framed server's client: the handshake answer, then framed packets.
    static qfServer owner(false);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) return 0;
    const int slot = AllocSocket();
    if (slot < 0) {
        close(ends[0]);
        close(ends[1]);
        return 0;
    }
    auto* client = new qfSocket(eSocketType_tcp, limit);
    client->fd = ends[0];
    client->id = slot;
    client->state = 1;
    client->server = &owner;
    g_SocketPool[slot].socket = client;
    g_SocketPool[slot].owner = &owner;
    ++owner.clientCount;
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = write(ends[1], data + sent, size - sent);
        if (n <= 0) break;
        sent += size_t(n);
    }
    close(ends[1]);
    for (int i = 0; i < 3 && g_SocketPool[slot].used; ++i) {
        // Serve the clients the way a listening server does, with nothing to accept.
        qfSocket listener;
        owner.listener = &listener;
        owner.Process();
        owner.listener = nullptr;
    }
    FreeSocket(slot);
    DropEvents();
    return 0;
}
