// Bytes arriving on a script's stream socket and on a raw server's client: the
// tick reads them into data events and then sees the peer close.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "data/http_requests.h"
#include "net/networking.h"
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
    static qfServer owner;
    for (const bool accepted : {false, true}) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) return 0;
        const int slot = AllocSocket();
        if (slot < 0) {
            close(ends[0]);
            close(ends[1]);
            return 0;
        }
        auto* socket = new qfSocket;
        socket->fd = ends[0];
        socket->id = slot;
        socket->raw = true;
        socket->state = 2;
        g_SocketPool[slot].socket = socket;
        if (accepted) {
            g_SocketPool[slot].owner = &owner;
            ++owner.clientCount;
        }
        size_t sent = 0;
        while (sent < size) {
            const ssize_t n = write(ends[1], data + sent, size - sent);
            if (n <= 0) break;
            sent += size_t(n);
        }
        close(ends[1]);
        if (accepted) {
            owner.listener = nullptr;  // clients only: nothing to accept
            for (int i = 0; i < 3 && g_SocketPool[slot].used; ++i) {
                // Serve the clients the way a listening server does.
                qfSocket listener;
                owner.listener = &listener;
                listener.fd = -1;
                owner.Process();
                owner.listener = nullptr;
                listener.fd = -1;
            }
        } else {
            ProcessNetworking();
        }
        FreeSocket(slot);
        DropEvents();
    }
    return 0;
}
