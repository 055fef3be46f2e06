// The socket table that script socket and server ids index, the socket and server
// objects, the runner's packet framing and connection handshake, and datagrams.
//
// WebSocket servers (type 6) speak the same framing inside WebSocket messages; the
// client side of a WebSocket connection is net/websocket_client.h.
#pragma once

#include <netinet/in.h>
#include <poll.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/threads.h"

constexpr int kSocketSlots = 1024;
constexpr int kEventAsyncNetworking = 68;
constexpr int kServerClientLimit = 1014;
constexpr int kScriptMessageLimit = 67108864;    // a script socket's largest packet
constexpr int kClientMessageLimit = 4194304;     // a server's client's largest packet

// The framing header and the handshake messages, all words little-endian.
constexpr uint32_t kPacketMagic = 0xDEADC0DE;
constexpr uint32_t kDebuggerMagic = 0xBE11C0DE;
constexpr int kPacketHeader = 12;
constexpr uint8_t kGreeting[18] = {'T', 'W', ':', 'V', 'a', 'r', 'd', 'l', 'e', '-', 'C', 'o', 'n', 'n', 'e', 'c', 't', 0};
constexpr uint32_t kAnswerWords[3] = {0xCAFEBABE, 0xDEADB00B, 16};       // then a reserved 0
constexpr uint32_t kAcknowledgeWords[3] = {0xDEAFBEAD, 0xF00DBEEB, 12};
constexpr uint8_t kRefusal[6] = {'T', 'W', ':', 'B', 'Y', 'E'};

enum eSocketType : int {
    eSocketType_tcp = 0,
    eSocketType_udp = 1,
    eSocketType_bluetooth = 2,
    eSocketType_ws = 6,
    eSocketType_wss = 7,
};
// The "type" key of the asynchronous networking event.
enum eNetworkingEventType : int {
    eNetworkingEventType_Connect = 1,
    eNetworkingEventType_Disconnect = 2,
    eNetworkingEventType_Data = 3,
    eNetworkingEventType_NonBlockingConnect = 4,
};

inline bool IsStreamType(int type) { return type == 0 || type == 3 || type == 6 || type == 7; }
inline bool IsDatagramType(int type) { return type == 1 || type == 4 || type == 5; }

struct qfServer;
struct qfSocket;
// Runs qfSocket::Startup the first time it is called (under the socket mutex).
void StartSocketLayer();
class RawWebSocketClient;

// The poll set: up to 1024 descriptors with the events wanted of each, handed to the
// platform's poll call. A server keeps one for its listening socket and its clients; a
// connect waits in a temporary one.
class CFD_Sets {
public:
    enum Set { Read = 0, Write = 1, Exception = 2 };
    static constexpr int kEntries = 1024;

    // False when the set already holds 1024 entries (or this socket).
    bool add(qfSocket* socket, bool read, bool write, bool exception);
    // False when the socket is not in the set; otherwise the last entry moves into its
    // place, so the order of the remaining entries changes.
    bool remove(const qfSocket* socket);
    // The platform poll's result over the entries: -1 error, 0 nothing ready, else the
    // number of ready entries.
    int poll(int timeoutMilliseconds);
    // Whether the returned events of the entry include the set's flag (read: data
    // waiting; write: writable; exception: priority data); hang-up and error flags are
    // not reported by any set.
    bool FDIsSet_by_index(int index, Set set) const;
    bool FDIsSet_by_qfSocket(const qfSocket* socket, Set set) const;
    // The entry's connection failed or was hung up (a reader must see it, though no poll set reports it).
    bool HasFailed(int index) const;
    int count() const { return m_sock_count; }
    qfSocket* GetqfSocket(int index) const { return index >= 0 && index < m_sock_count ? m_sockets[index] : nullptr; }
    int find_idx_by_qfSocket(const qfSocket* socket) const;

private:
    pollfd m_fds[kEntries] = {};
    qfSocket* m_sockets[kEntries] = {};
    int m_sock_count = 0;
};

// Bytes of an incomplete packet, kept for the next read.
struct qfSocketAcc {
    std::vector<uint8_t> held;
    int skip = 0;                    // bytes of a dropped oversize packet still to come
};

struct qfSocket {
    int fd = -1;
    int id = -1;                     // slot in the socket table, -1 for none
    int type = eSocketType_tcp;
    int state = 0;                   // 0 idle, 1 handshake answer awaited, 2 connected, 3 closed
    bool raw = false;                // bare bytes: no framing, no handshake
    bool reliable = false;           // datagrams go through the reliable layer
    bool multicast = false;
    bool broadcastEnabled = false;
    bool connecting = false;         // background connect not yet finished
    bool handshakeWanted = false;
    bool handshakePending = false;   // connected, the client handshake still to run
    int handshakeStep = 0;           // 0, 1 (greeting awaited), 3 (acknowledgement awaited)
    int64_t handshakeStart = 0;      // microseconds
    int64_t connectStart = 0;        // microseconds
    int messageLimit = kScriptMessageLimit;
    int readTimeout = 120;           // milliseconds
    int writeTimeout = 120;          // milliseconds
    std::string ip;                  // peer address text
    int port = 0;                    // recorded port (the listening port for accepted clients)
    int otherPort = 0;               // the peer's own port
    qfSocketAcc framing;
    std::set<unsigned> joinedScopes; // interfaces on which the all-nodes group is joined
    std::string wsProtocol;          // WebSocket sub-protocol a client asks for
    std::string wsURL;               // the address a WebSocket client connects to
    RawWebSocketClient* wsClient = nullptr;  // owned: the client side of a WebSocket connection
    bool wsConnecting = false;       // the WebSocket client is opening its connection
    std::string wsLogin;             // an upgrade request not yet complete
    qfSocketAcc wsFrames;            // bytes of an incomplete WebSocket frame
    std::vector<uint8_t> wsMessage;  // a fragmented message being assembled
    bool wsMessageText = false;
    bool wsCloseSent = false;        // a close frame has been answered
    bool debuggerConnection = false; // carries the debugger's packets; has no slot
    qfServer* server = nullptr;      // the server that accepted this socket
    std::vector<uint8_t> receiveBuffer;  // where datagrams are read to; empty until allocated

    // The first socket made (a script's, a server's or the debugger link's) starts the layer.
    explicit qfSocket(int type = eSocketType_tcp, int limit = kScriptMessageLimit) : type(type), messageLimit(limit)
    {
        m_LastError = 0;
        StartSocketLayer();
    }
    // Around a descriptor already open (a server's accepted client); buffer: with a
    // 4096-byte receive buffer.
    qfSocket(int descriptor, eSocketType type, int limit, bool buffer);
    ~qfSocket();
    qfSocket(const qfSocket&) = delete;
    qfSocket& operator=(const qfSocket&) = delete;

    void SetWSProtocol(const char* protocol) { wsProtocol = protocol != nullptr ? protocol : ""; }
    int Init() { return 0; }
    void AllocateBuffer(int size);   // once, on a socket that has none
    int CreateSocket();              // an IPv6 dual-stack non-blocking descriptor; 0 or negative
    int Bind(int port);              // to the any-address
    int Listen(int backlog);         // 0 or negative
    void Close();
    // A waiting client's new descriptor, or -1 (reported); its address is not kept: ResolveIP.
    int Accept();
    // Bytes received, 0 at the end of the stream, -1 on error.
    int Read(void* buffer, int size, int flags);
    // Bytes received, or the negative error. On success *address is the sender's text
    // (one process-wide 256-byte buffer, overwritten by the next call: copy it) and
    // *fromPort its port, 0 unless the sender is IPv4 or IPv6.
    int ReadFrom(void* buffer, int size, int flags, const char** address, int* fromPort);
    // The connected peer's numeric host text into ip and its port into otherPort; the
    // lookup's result (0 on success).
    int ResolveIP();
    // One send call: the bytes the kernel took (a short send is not retried), or -1.
    int Write(const uint8_t* data, int size);
    int Peek() const;                // bytes waiting
    int SetTimeout(int read, int write);
    int AvoidTimeWait();

    // The last connect or resolve result (the resolver's code, made positive).
    static int m_LastError;
    // An IPv6 address for a host name, IPv4-only answers mapped to ::ffff:a.b.c.d ("localhost"
    // is 127.0.0.1); false when it does not resolve, m_LastError then the resolver's code.
    static bool Resolve(const char* name, sockaddr_in6* out);
    // The text of the first address a name resolves to (dotted for IPv4), at most 63
    // characters; null when the name does not resolve or cannot be shown.
    static std::unique_ptr<char[]> ResolveToString(const char* name);
    // Text of an IPv4 or IPv6 address (IPv4-mapped ones dotted, link-local ones with
    // "%" and their scope); false, with the text empty, for any other or a failure.
    static bool SockaddrGetIP(const sockaddr* address, char* text, int size);
    // 2 when the platform reports the network reachable, else 0; none asks for a connection.
    static int GetNetworkConnectionState();
    static int RequestNetworkConnection(bool ask);
    static int RequestNetworkConnectionSync();
    static void CheckNetworkConnectionState() {}
    // 0 connected or started in the background (g_network_async_connect), the
    // resolver's code, -1 failed, -5 timed out, -6 the wait failed.
    int Connect(const char* host, int port);
    int ProcessBackgroundConnect();  // 1 connected, 0 still in progress, -1 failed
    int SendTo(const char* host, int port, const uint8_t* data, int size);
    int Broadcast(int port, const uint8_t* data, int size);

    // The interfaces that can carry IPv6 multicast, probed by Startup and again by the
    // tick's CheckMulticastScopes at most every 5 seconds; read under the socket mutex.
    static std::set<unsigned> multicast_scopes;
    static time_t next_multicast_refresh;         // wall-clock seconds of the next probe
    // The socket layer's start, run once by the first creator (g_SocketInitDone): 0.
    static int Startup();
    static std::set<unsigned> ProbeMulticastScopes();
    // Re-probes when due; true when it did.
    static bool CheckMulticastScopes();
    static const std::set<unsigned>& GetMulticastScopes() { return multicast_scopes; }
    void SetMulticast(bool on);
    void UpdateMulticastGroups(const std::set<unsigned>& target);

    // Cuts a received stream into payloads. deliver returns false when it freed the
    // socket, which ends the cutting at once.
    void UnpackTWR(const uint8_t* data, int size, const std::function<bool(const uint8_t*, int)>& deliver);
    // The payload of one datagram: a framed datagram without its header, any other whole.
    bool UnpackDatagram(const uint8_t* data, int size, const uint8_t** payload, int* length) const;
    // Reads what is waiting and delivers it: 1 something was read, 0 nothing could be
    // (for a server's client, which is read when it is ready: the connection has gone),
    // -1 the socket was freed by the server's packet handler.
    int ReadAndProcessDataStream(qfServer* owner);
    void ProcessUDP();
    // Cuts WebSocket frames into whole messages, answering pings and close frames.
    void UnpackWS(const uint8_t* data, int size, const std::function<bool(const uint8_t*, int, bool)>& deliver);
    // One WebSocket message, with the framing header when framed; length, or -1.
    int SendWSPacket(const uint8_t* data, int size, bool framed, bool text);
    void StartWSConnection();
    // messageType: 0 none, 1 binary WebSocket message, 2 text WebSocket message.
    void SendDataToEvent(const uint8_t* payload, int size, int messageType = 0);
    int SendPacket(const uint8_t* data, int size);
    int SendUDPPacket(const char* host, int port, const uint8_t* data, int size, bool framed);

    int ProcessTWRHandshake();       // 0 failed, 1 in progress, 2 completed
    int ReadTWRHandshakeData(uint8_t* destination, int size);  // 0 wrong, 1 not yet, 2 read
    int ConnectWrap(const char* address, int port, bool handshake);
    void ProcessWrap();              // a background connect and a pending handshake, each step
};

struct qfServer {
    qfSocket* listener = nullptr;
    int id = -1;
    bool raw = true;
    int type = eSocketType_tcp;
    int clientLimit = kServerClientLimit;
    int clientCount = 0;
    CFD_Sets* pollSet = nullptr;             // owned: the listening socket and every client, to read
    bool debugger = false;                   // the debugger link's server
    std::vector<qfSocket*> debuggerClients;  // its connections, which hold no slot
    explicit qfServer(bool raw = true) : raw(raw) {}
    ~qfServer();
    // debugger: the debugger link's server, whose clients carry debugger packets.
    int Init(int type, int port, int clientLimit, bool debugger = false);
    void SetSocketID(int id);
    // Under the socket lock: ProcessTCP for the stream types, ProcessUDP otherwise.
    void Process();
    void ProcessTCP();                       // new clients and every ready client's bytes
    void ProcessUDP();                       // the datagrams waiting on the listening socket
    // Takes a client out of the poll set; when it was there, lowers the client count.
    bool DeleteSocket(qfSocket* socket);
    void Accept();                           // one client waiting on the listening socket
    // A debugger connection out of the poll set and the count, closed and destroyed.
    void DestroyDebuggerClient(qfSocket* client);
    // One packet of a client (or one datagram); false when it freed the client.
    bool ProcessDataPacket(qfSocket* socket, const uint8_t* data, int size, int messageType = 0);
    // A WebSocket client's upgrade request; false when it failed and freed the client.
    bool ProcessWSLogin(qfSocket* socket, const std::string& request);
};

struct SocketSlot {
    bool used = false;
    qfSocket* socket = nullptr;
    qfServer* server = nullptr;
    qfServer* owner = nullptr;
};

extern SocketSlot g_SocketPool[kSocketSlots];
extern int g_network_connect_timeout;            // milliseconds
extern bool g_network_async_connect;
extern bool g_DebugNetworkOutput;                // "-networkdebug": sockets log every payload read and packet sent

// The lock of the whole socket layer: recursive, made by its first locker.
extern Mutex* g_SocketMutex;
extern bool g_SocketInitDone;                     // qfSocket::Startup has run

void SocketMutexLock();
void SocketMutexUnlock();
struct SOCKET_AutoMutex {
    SOCKET_AutoMutex() { SocketMutexLock(); }
    ~SOCKET_AutoMutex() { SocketMutexUnlock(); }
};

int AllocSocket();
void FreeSocket(int index);
int FreeSocket(qfSocket* socket);
void PollServersOnly();

// Resolves and connects a stream socket; in the background when async is set. 0 when
// connected or started, the resolver's code (positive) when the host does not resolve,
// -1 failed, -5 timed out, -6 the wait failed.
int ConnectSocket(qfSocket* socket, const char* address, int port, bool async);
struct tagIConsole;
// One line per 16 bytes: the offset, the bytes in hex, then letters and digits.
void debug_display_buffer(tagIConsole* console, const uint8_t* data, int length);

void ThrowConnectingSocketNetworkEvent(int server, int socket, int port, int otherPort, const char* ip, bool connected);
void ThrowNonBlockingConnectSocketNetworkEvent(int socket, bool succeeded);
// messageType: 0 none, 1 binary WebSocket message, 2 text; the event queue destroys
// the buffer after the event has run.
void ThrowNetworkEvent(int socket, int buffer, int size, int messageType = 0);

void InitNetworkingFunctions();
