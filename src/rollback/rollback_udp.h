// The network under the rollback protocols: a non-blocking UDP socket, the Udp
// object that counts traffic and sorts each datagram into a peer message or a relay
// message, the poll loop that drives every protocol object once per backend poll,
// IPv4 address parsing, and player tokens (UUID text) as 16 bytes.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Rollback {

struct UdpMsg;
struct UdpRelayMsg;


class IPollSink {
public:
    virtual ~IPollSink() = default;
    virtual bool OnLoopPoll() = 0;
};

class Poll {
public:
    void RegisterLoop(IPollSink* sink) { _sinks.push_back(sink); }
    void Unregister(IPollSink* sink);
    // OnLoopPoll on every sink in order; true when any answered false.
    bool Pump();

private:
    std::vector<IPollSink*> _sinks;  // not owned
};

class UdpSocket {
public:
    explicit UdpSocket(unsigned short port);
    virtual ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    virtual void Send(const char* data, int length, int flags, const sockaddr* to, int to_length);
    // The datagram's length, or -1 when none is waiting (or on failure).
    virtual int Receive(unsigned char* buffer, sockaddr_in& from, int size);
    int Descriptor() const { return _socket; }
    unsigned short BoundPort() const { return _bound_port; }

private:
    int _socket = -1;
    unsigned short _bound_port = 0;
};

class Udp : public IPollSink {
public:
    class Callbacks {
    public:
        virtual ~Callbacks() = default;
        virtual void OnMsg(sockaddr_in& from, UdpMsg* msg, int length) = 0;
        virtual void OnRelayMsg(sockaddr_in&, UdpRelayMsg*, int) {}
    };

    ~Udp() override;
    void InitSocket(unsigned short port, Poll* poll, Callbacks* callbacks);
    void Init(Poll* poll, Callbacks* callbacks);
    void SendTo(const char* data, int length, int flags, const sockaddr* to, int to_length);
    bool OnLoopPoll() override;
    // One datagram as it arrived: a relay message, a peer message, or dropped.
    void Dispatch(const unsigned char* data, int length, sockaddr_in& from);

    unsigned short BoundPort() const { return _socket ? _socket->BoundPort() : 0; }
    uint32_t packets_sent = 0;
    uint32_t packets_received = 0;
    uint32_t bytes_sent = 0;
    uint32_t bytes_received = 0;

private:
    UdpSocket* _socket = nullptr;     // owned
    Callbacks* _callbacks = nullptr;  // not owned
};

int CreateSocket(unsigned short port);
int GetSocketError();
// "host:port" (a dotted IPv4 address or a name without colons); ip in network order.
bool ParseAddress(const std::string& text, uint32_t& ip, uint16_t& port);
bool ParseAddress(const std::string& text, uint32_t& ip);
bool GetAddress(const std::string& host, uint32_t& ip);
std::string AddressText(const sockaddr_in& address);

std::optional<std::array<uint8_t, 16>> string_to_uuid_bytes(const std::string& text);
uint8_t ascii_to_nibble(char c);  // 255 for a character that is not a hex digit

}  // namespace Rollback
