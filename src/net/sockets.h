// The socket table that script socket and server ids index, and the raw TCP
// paths the network built-ins use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kSocketSlots = 1024;
constexpr int kEventAsyncNetworking = 68;
constexpr int kServerClientLimit = 1014;

struct qfServer;

struct qfSocket {
    int fd = -1;
    int id = -1;
    int type = 0;
    bool raw = false;
    int state = 0;                   // 2 connected, 3 closed
    bool connecting = false;         // background connect not yet finished
    std::string ip;                  // peer address text
    int port = 0;                    // recorded port (the listening port for accepted clients)
    int otherPort = 0;               // the peer's own port
    std::vector<uint8_t> pending;    // bytes a short send left over, sent on the next tick
    qfServer* server = nullptr;

    ~qfSocket();
    void Close();
    // Queues what the kernel does not take now, so a stream is never cut short.
    int Write(const uint8_t* data, int size);
    void Flush();
};

struct qfServer {
    qfSocket* listener = nullptr;
    int id = -1;
    bool raw = true;
    int clientLimit = kServerClientLimit;
    int clientCount = 0;
    ~qfServer();
    int Init(int port, int clientLimit);
    void Process();
};

struct SocketSlot {
    bool used = false;
    qfSocket* socket = nullptr;
    qfServer* server = nullptr;
    qfServer* owner = nullptr;
};

extern SocketSlot g_SocketPool[kSocketSlots];
extern int g_network_connect_timeout;
extern bool g_network_async_connect;

void SocketMutexLock();
void SocketMutexUnlock();
struct SOCKET_AutoMutex {
    SOCKET_AutoMutex() { SocketMutexLock(); }
    ~SOCKET_AutoMutex() { SocketMutexUnlock(); }
};

int AllocSocket();
void FreeSocket(int index);
int FreeSocket(qfSocket* socket);

// Resolves and connects a stream socket; in the background when async is set.
int ConnectSocket(qfSocket* socket, const char* address, int port, bool async);

void ThrowConnectingSocketNetworkEvent(int server, int socket, int port, int otherPort, const char* ip, bool connected);
void ThrowNonBlockingConnectSocketNetworkEvent(int socket, bool succeeded);
void ThrowNetworkEvent(int socket, const uint8_t* data, int size);

void InitNetworkingFunctions();
