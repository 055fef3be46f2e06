// The runner's packet framing on a socket: the cutter and the datagram unwrapper, the
// stream and datagram readers, the framed senders, the connection handshake as the
// client runs it, and the drivers of a client's connect.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/console.h"
#include "core/timing.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "net/reliable_udp.h"
#include "net/socket_helpers.h"
#include "net/sockets.h"
#include "net/websocket_client.h"
#include "net/websocket_frames.h"

// ---------------------------------------------------------------- framing

void qfSocket::UnpackTWR(const uint8_t* data, int size, const std::function<bool(const uint8_t*, int)>& deliver)
{
    // These bytes are the rest of an oversized message whose start was dropped earlier. With 300
    // still to skip and 120 arriving, all 120 go and 180 remain for the next read; with 500
    // arriving, the last 200 are cut as usual.
    if (framing.skip > 0) {
        const int dropped = std::min(framing.skip, size);
        data += dropped;
        size -= dropped;
        framing.skip -= dropped;
    }
    std::vector<uint8_t> joined;
    const uint8_t* b = data;
    int64_t left = size;
    // The tail kept from the last read goes in front of the new bytes, so a packet split over
    // reads is seen whole. The swap also empties held, which means that a return from inside the
    // loop keeps nothing. Held bytes and a pending skip do not occur together.
    if (!framing.held.empty()) {
        joined.swap(framing.held);
        joined.insert(joined.end(), data, data + size);
        b = joined.data();
        left = int64_t(joined.size());
    }
    const bool accepted = server != nullptr;
    for (;;) {
        // The state is looked at again on every round because delivering a packet can change it.
        // Framed packets that arrive in the same read as the handshake answer are then cut
        // properly.
        if (accepted && state == 1) {
            // The handshake answer, before any framing.
            if (left < 16) break;
            b += 16;
            left -= 16;
            // False from deliver means the server has freed this socket, so the return must not
            // touch any member, not even to store the leftover bytes.
            if (!deliver(b - 16, 16)) return;
            continue;
        }
        // Without framing the bytes are delivered as the read brought them: half of what the peer
        // wrote, or several writes in one. Nothing is kept for later, and an empty read delivers
        // nothing.
        if ((accepted && state == 4) || (raw && IsStreamType(type))) {
            if (left >= 1 && !deliver(b, int(left))) return;
            return;
        }
        // Leaving the loop by break keeps the incomplete header for the next read, whereas a
        // return would drop it.
        if (left < kPacketHeader) break;
        const uint32_t magic = ReadU32(b), header = ReadU32(b + 4);
        // Read as signed, so a declared size of 2147483648 or more turns negative and is refused
        // as malformed.
        const int32_t n = int32_t(ReadU32(b + 8));
        const bool debugger = magic == kDebuggerMagic && header == 44;
        // A debugger packet's size counts its header; one shorter than that is no packet.
        if ((!debugger && (magic != kPacketMagic || header != uint32_t(kPacketHeader))) || n < 0 || (debugger && n < kPacketHeader)) {
            dbg_csol->Output("WARNING: Discarding malformed data on socket %d - are you mixing raw/non-raw network APIs?\n", id);
            // All that is left goes, since nothing in the stream marks where the next packet would
            // begin. Cutting starts afresh with the next read.
            return;
        }
        // Worked out in 64 bits because a size close to 2147483647 plus the header would overflow
        // an int. For a debugger packet the size already includes the header, so nothing is added.
        const int64_t total = debugger ? int64_t(n) : int64_t(n) + kPacketHeader;
        // Judged on the header alone, before the body has arrived, so an oversized message is not
        // gathered in memory first.
        if (n > messageLimit) {
            dbg_csol->Output("WARNING: Discarding %d byte message on socket %d - use network_set_config() to increase message size limit\n", n, id);
            if (left >= total) {
                b += total;
                left -= total;
                continue;
            }
            // A debugger packet of 5000 bytes over the limit, with 1400 of them here, leaves 3600
            // to be dropped from later reads. The connection stays usable, and the packet after it
            // is cut normally.
            framing.skip = int(total - left);
            return;
        }
        if (left < total) break;
        // A debugger packet is delivered with its header, and n covers both; for the ordinary kind
        // the payload starts after the header.
        const uint8_t* payload = debugger ? b : b + kPacketHeader;
        b += total;
        left -= total;
        if (!deliver(payload, n)) return;
    }
    // Nothing cut from the joined bytes: keep them as they are, without a copy.
    if (!joined.empty() && b == joined.data()) framing.held.swap(joined);
    else framing.held.assign(b, b + left);
}

// Unlike the stream cutter this keeps nothing between calls, as a datagram arrives whole or not at
// all. True hands back a payload inside data, without copying; false is kept for a message over
// the limit.
bool qfSocket::UnpackDatagram(const uint8_t* data, int size, const uint8_t** payload, int* length) const
{
    *payload = data;
    *length = size;
    if (size < kPacketHeader) return true;
    const uint32_t magic = ReadU32(data), header = ReadU32(data + 4);
    const int32_t n = int32_t(ReadU32(data + 8));
    const bool framed = magic == kPacketMagic && header == uint32_t(kPacketHeader) && n >= 0;
    const bool debugger = magic == kDebuggerMagic && header == 44 && n >= kPacketHeader;
    // Anything that does not carry a proper header passes through whole, so datagrams from senders
    // without framing reach the scripts as well.
    if (!framed && !debugger) return true;
    if (n > messageLimit) {
        // Only this datagram goes: nothing of it can be in the next one.
        dbg_csol->Output("WARNING: Discarding %d byte message on socket %d - use network_set_config() to increase message size limit\n", n, id);
        return false;
    }
    // A packet longer than its datagram is no packet: the datagram goes as it came.
    if (n > (framed ? size - kPacketHeader : size)) return true;
    // Bytes after the declared size are left out: a header with size 8 followed by 20 bytes
    // delivers 8.
    if (framed) *payload = data + kPacketHeader;
    *length = n;
    return true;
}

// Answers 1 when something was read, 0 when nothing was, and -1 when the server has freed the
// socket or refused its login; after -1 the caller must not use this socket. A null owner means a
// client socket, whose packets go to the scripts.
int qfSocket::ReadAndProcessDataStream(qfServer* owner)
{
    bool freed = false;
    // Each packet to the server's handler, or to the scripts.
    const auto deliver = [&](int messageType) {
        // messageType is captured by value because it is a parameter of the outer lambda and gone
        // once the inner one is returned. The rest are locals of the whole method and outlive
        // both.
        return [&, messageType](const uint8_t* payload, int size) {
            if (owner != nullptr) {
                freed = !owner->ProcessDataPacket(this, payload, size, messageType);
                return !freed;
            }
            SendDataToEvent(payload, size, messageType);
            return true;
        };
    };
    const bool webSocket = type == eSocketType_ws || type == eSocketType_wss;
    if (webSocket && owner == nullptr) {
        // The client side: whole messages from the WebSocket client.
        if (wsClient == nullptr) return 0;
        // Handed over on every call, so that a limit changed through network_set_config reaches
        // the client.
        wsClient->SetMessageLimit(messageLimit);
        wsClient->NewStep();
        const uint8_t* message = nullptr;
        int length = 0;
        bool text = false;
        bool received = false;
        // Every packet a message holds is handed out at once: one a message would leave
        // the others waiting for a message that may never come.
        while (wsClient->ReceiveMessage(&message, &length, &text) == 1) {
            received = true;
            int handedOut = 0;
            const auto hand = deliver(text ? 2 : 1);
            UnpackTWR(message, length, [&](const uint8_t* payload, int size) {
                ++handedOut;
                return hand(payload, size);
            });
            if (handedOut == 0) dbg_csol->Output("Got a WebSocket message, but UnpackTWR() didn't like it, dropping!\n");
        }
        return received ? 1 : 0;
    }
    std::vector<uint8_t> data;
    ReadStream(this, data);                       // a peer that has gone leaves nothing read
    if (!data.empty() && webSocket) {
        const uint8_t* bytes = data.data();
        int size = int(data.size());
        // Declared outside the login block because bytes may point into it, and it has to live
        // until UnpackWS is done.
        std::string rest;
        if (state == 4) {
            // The upgrade request may come over several reads: TCP keeps no write apart, and
            // judging the first part alone would refuse a standard client at random.
            wsLogin.append(data.begin(), data.end());
            const size_t end = wsLogin.find("\r\n\r\n");
            // Fewer than three bytes are too few to judge, so the test waits for them. Anything
            // else that does not begin with GET goes to the login at once instead of being
            // gathered.
            const bool notHttp = wsLogin.size() >= 3 && wsLogin.compare(0, 3, "GET") != 0;
            // Waiting ends with the blank line, with a start other than GET, or past 16384 bytes,
            // so a peer that never finishes its request cannot make the text grow without end. In
            // the last two cases all the gathered text is judged as the request.
            if (end == std::string::npos && !notHttp && wsLogin.size() <= 16384) return 1;
            const std::string request = end == std::string::npos ? wsLogin : wsLogin.substr(0, end + 4);
            // A client may send its first frames right behind the request; they are kept here and
            // go to UnpackWS below.
            rest = end == std::string::npos ? std::string() : wsLogin.substr(end + 4);
            wsLogin.clear();
            // The owner is not null here, because a WebSocket without one has left through the
            // client branch above.
            if (!owner->ProcessWSLogin(this, request)) return -1;
            bytes = reinterpret_cast<const uint8_t*>(rest.data());
            size = int(rest.size());
        }
        UnpackWS(bytes, size, [&](const uint8_t* message, int length, bool text) {
            UnpackTWR(message, length, deliver(text ? 2 : 1));
            return !freed;
        });
    } else if (!data.empty()) {
        UnpackTWR(data.data(), int(data.size()), deliver(0));
    }
    // From here on only locals are read, since the socket itself may be gone.
    if (freed) return -1;
    return data.empty() ? 0 : 1;
}

void qfSocket::ProcessUDP()
{
    // Datagrams are read whole into the receive buffer: a script's holds 65536 bytes.
    if (receiveBuffer.empty()) AllocateBuffer(65536);
    // The datagram is parsed where it was read, so the payload pointers below hold until the next
    // ReadFrom overwrites them.
    uint8_t* datagram = receiveBuffer.data();
    // What a fast sender keeps sending waits for the next step.
    for (int taken = 0; taken < 1024; ++taken) {
        const char* from = nullptr;
        int fromPort = 0;
        const int n = ReadFrom(datagram, int(receiveBuffer.size()), MSG_DONTWAIT, &from, &fromPort);
        if (n < 0) {
            // An interrupted call is tried again and uses up one of the 1024 rounds. Any other
            // error, including the one for an empty queue, ends the work for this step.
            if (errno == EINTR) continue;
            return;
        }
        // The sender is recorded on the socket before the packet is handled, and the string takes
        // its own copy of the address. It changes with each datagram.
        ip = from;
        port = fromPort;
        // An empty datagram carries nothing to deliver; it is read all the same, or it
        // would stay at the head of the queue with every datagram behind it.
        if (n == 0) continue;
        const uint8_t* data = datagram;
        int size = int(n);
        if (reliable) {
            // Null means there is nothing for the scripts in this datagram. Otherwise the payload
            // lies inside the datagram, and its distance from the start is what the layer put in
            // front: a payload 16 bytes into 116 leaves 100.
            const uint8_t* payload = RelyFilterIncomingPacket(id, datagram, size, ip.c_str(), port);
            if (payload == nullptr) continue;
            size -= int(payload - datagram);
            data = payload;
        }
        const uint8_t* payload = nullptr;
        int payloadSize = 0;
        if (UnpackDatagram(data, size, &payload, &payloadSize)) SendDataToEvent(payload, payloadSize);
        else dbg_csol->Output("Got a UDP packet, but UnpackTWR() didn't like it, dropping!\n");
    }
}

// Prints 16 bytes to a row: offset, hex values, then the characters, with a dot for whatever is
// not a letter or digit. 20 bytes give a full row and one of 4; a length of 0 prints nothing.
void debug_display_buffer(tagIConsole* console, const uint8_t* data, int length)
{
    for (int line = 0; line < length; line += 16) {
        std::string text;
        char one[16];
        // The offset takes 8 digits and the separator 4 characters, 13 with the terminator, so 16
        // bytes are enough for this and for each hex pair.
        std::snprintf(one, sizeof one, "%08x :: ", line);
        text += one;
        const int end = std::min(length, line + 16);
        for (int i = line; i < end; ++i) std::snprintf(one, sizeof one, " %02x", data[i]), text += one;
        text += "\t";
        for (int i = line; i < end; ++i) text += std::string(" ") + (std::isalnum(data[i]) ? char(data[i]) : '.');
        console->Output("%s\n", text.c_str());
    }
}

void qfSocket::SendDataToEvent(const uint8_t* payload, int size, int messageType)
{
    // "-networkdebug" dumps every payload delivered and every framed packet sent.
    if (g_DebugNetworkOutput) {
        dbg_csol->Output("RCV : ");
        debug_display_buffer(dbg_csol, payload, size);
    }
    // A buffer of at least one byte, so that an empty packet still has a handle.
    const int buffer = CreateBuffer(std::max(size, 1), eBuffer_Format_Fixed, 1);
    // The payload is copied, so the caller's storage may be reused at once. The used size is set
    // to the true size, so an empty packet shows 0 although its buffer holds one byte.
    if (IBuffer* b = GetIBuffer(buffer)) {
        if (size > 0) std::memcpy(b->m_pData, payload, size_t(size));
        b->m_UsedSize = size;
    }
    ThrowNetworkEvent(id, buffer, size, messageType);
}

// Writes three words, the magic, the header length and the payload size, and then the payload: the
// layout UnpackTWR checks. The size word leaves out the header, but the count Write returns is for
// the whole packet.
int qfSocket::SendPacket(const uint8_t* data, int size)
{
    if (g_DebugNetworkOutput) {
        dbg_csol->Output("WRI : ");
        debug_display_buffer(dbg_csol, data, size);
    }
    std::vector<uint8_t> packet(size_t(size) + kPacketHeader);
    WriteU32(packet.data(), kPacketMagic);
    WriteU32(packet.data() + 4, kPacketHeader);
    WriteU32(packet.data() + 8, uint32_t(size));
    if (size > 0) std::memcpy(packet.data() + kPacketHeader, data, size_t(size));
    // Header and payload go in one Write, so nothing else sent on this socket can come between
    // them.
    return Write(packet.data(), int(packet.size()));
}

int qfSocket::SendUDPPacket(const char* host, int toPort, const uint8_t* data, int size, bool framed)
{
    std::vector<uint8_t> datagram;
    if (framed) {
        datagram.resize(kPacketHeader);
        WriteU32(datagram.data(), kPacketMagic);
        WriteU32(datagram.data() + 4, kPacketHeader);
        WriteU32(datagram.data() + 8, uint32_t(size));
    }
    // Both parts are joined because every send makes a datagram of its own, and a header sent
    // separately would arrive as a packet without its payload.
    datagram.insert(datagram.end(), data, data + size);
    const int result = SendTo(host, toPort, datagram.data(), int(datagram.size()));
    if (result < 0) return result;
    // SendTo answers 0 when the datagram went out. A positive code becomes -1 so that a script
    // cannot take it for a byte count.
    return result > 0 ? -1 : int(datagram.size());
}

// ---------------------------------------------------------------- the handshake

int qfSocket::ReadTWRHandshakeData(uint8_t* destination, int size)
{
    // Answers 2 when exactly size bytes were taken, 1 when they are not there yet and 0 when what
    // came cannot be right. It does not wait for data, so the caller repeats the call and watches
    // the time.
    if (type == eSocketType_ws || type == eSocketType_wss) {
        const uint8_t* message = nullptr;
        int length = 0;
        bool text = false;
        if (wsClient == nullptr) return 1;
        wsClient->SetMessageLimit(messageLimit);
        wsClient->NewStep();
        if (wsClient->ReceiveMessage(&message, &length, &text) != 1) return 1;
        // A WebSocket message has clear ends, so one of another length is a mismatch and not a
        // part to be completed later.
        if (length != size) return 0;
        std::memcpy(destination, message, size_t(size));
        return 2;
    }
    // Nothing is taken until all the bytes are waiting, because a partial piece would have nowhere
    // to stay between calls. With 5 of 12 bytes there the answer is 1 and the 5 remain in the
    // socket.
    if (Peek() < size) return 1;
    int got = 0;
    while (got < size) {
        const ssize_t n = recv(fd, destination + got, size_t(size - got), 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        got += int(n);
    }
    return got == size ? 2 : 0;
}

// Moves the handshake on by at most one step per call and answers 1 while it runs, 2 when it is
// done and 0 when it failed. The steps go 0, 1, 3, and whoever starts a handshake must set
// handshakeStep to 0 first.
int qfSocket::ProcessTWRHandshake()
{
    const long long now = Timing_Time();
    if (handshakeStep == 0) {
        handshakeStart = now;
        dbg_csol->Output("Starting TWR handshake for socket(%d) at t=%lld\n", id, now);
        handshakeStep = 1;
        return 1;
    }
    if (handshakeStep == 1) {
        uint8_t greeting[sizeof kGreeting];
        const int r = ReadTWRHandshakeData(greeting, int(sizeof greeting));
        // The greeting is compared when it was read in full; with r at 1 the array is not filled
        // yet and must not be looked at.
        if (r == 0 || (r == 2 && std::memcmp(greeting, kGreeting, sizeof kGreeting) != 0)) {
            dbg_csol->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", id);
            return 0;
        }
        if (r == 2) {
            // Three words and a zero fourth make 16 bytes, which is what UnpackTWR on the
            // accepting side cuts off before any framing. That is also why the answer is sent
            // without a packet header.
            uint8_t answer[16] = {};
            for (int i = 0; i < 3; ++i) WriteU32(answer + 4 * i, kAnswerWords[i]);
            if (type == eSocketType_ws || type == eSocketType_wss) SendWSPacket(answer, int(sizeof answer), false, false);
            else Write(answer, int(sizeof answer));
            dbg_csol->Output("Socket(%d): Handshake step 1 completed.\n", id);
            // The clock starts again, so the acknowledgement gets the full time-out however long
            // the greeting took.
            handshakeStart = now;
            handshakeStep = 3;
        }
        if (Expired(handshakeStart, now)) {
            dbg_csol->Output("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", id, (long long)handshakeStart, now);
            return 0;
        }
        return 1;
    }
    uint8_t ack[12];
    const int r = ReadTWRHandshakeData(ack, int(sizeof ack));
    if (r == 2) {
        const int32_t w0 = int32_t(ReadU32(ack)), w1 = int32_t(ReadU32(ack + 4)), w2 = int32_t(ReadU32(ack + 8));
        if (uint32_t(w0) == kAcknowledgeWords[0] && uint32_t(w1) == kAcknowledgeWords[1] && uint32_t(w2) == kAcknowledgeWords[2]) {
            dbg_csol->Output("ProcessTWRHandshakeData2 returning true %d\n", id);
            dbg_csol->Output("Socket(%d): Handshake completed.\n", id);
            return 2;
        }
        dbg_csol->Output("ProcessTWRHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", w0, w1, w2);
    }
    // Wrong words land here too: r is then 2, and everything other than still waiting is a
    // failure.
    if (r != 1) {
        dbg_csol->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", id);
        return 0;
    }
    if (Expired(handshakeStart, now)) {
        dbg_csol->Output("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", id, (long long)handshakeStart, now);
        return 0;
    }
    return 1;
}

// Connects and, unless the background mode is on, waits until the WebSocket upgrade and the
// handshake are finished as well. 0 means connected, or just begun in background mode; any failure
// is negative.
int qfSocket::ConnectWrap(const char* address, int toPort, bool handshake)
{
    const bool webSocket = type == eSocketType_ws || type == eSocketType_wss;
    std::string host = address;
    if (webSocket) {
        WebSocketURL url;
        try {
            url = WebSocketURL(address, type == eSocketType_wss ? WebSocketURL::Secure : WebSocketURL::Plain);
        } catch (const std::exception&) {
            dbg_csol->Output("Unable to parse WebSocket URL '%s'\n", address);
            return -1;
        }
        if (type == eSocketType_wss && url.protocol == WebSocketURL::Plain) {
            dbg_csol->Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", address);
            url.protocol = WebSocketURL::Secure;
            if (url.port == 80) url.port = 443;
        }
        // A port argument other than 0 wins over the one in the URL. It comes after the upgrade,
        // so an explicit 80 remains 80.
        if (toPort != 0) url.port = uint16_t(toPort);
        // A client from an earlier connect goes first, and the flag with it, so that ProcessWrap
        // does not carry on with a connection that has been replaced.
        delete wsClient;
        wsClient = nullptr;
        wsConnecting = false;
        // The URL is put together again from the settled protocol and port. The host is stored
        // without brackets, so they are added back where the address had them; otherwise its
        // colons would run into the port.
        wsURL = std::string(url.protocol == WebSocketURL::Secure ? "wss://" : "ws://") + (url.bracketed ? "[" + url.host + "]" : url.host) +
                ":" + std::to_string(url.port) + url.path;
        host = url.host;
        toPort = url.port;
    }
    // Datagram sockets never run the handshake: a connect only fixes their peer.
    if (!IsStreamType(type)) handshake = false;
    // Stored and not just used here, because in background mode ProcessWrap decides later whether
    // a handshake follows.
    handshakeWanted = handshake;
    // This one start time covers both the socket connect and the WebSocket upgrade, so the two
    // share a single time-out.
    connectStart = Timing_Time();
    const int c = Connect(host.c_str(), toPort);
    if (c != 0) {
        dbg_csol->Output("Socket ConnectWrap failed error:%d\n", c);
        // A positive resolver code becomes -1 here, whereas the waiting raw connect passes it to
        // the script.
        return c < 0 ? c : -1;
    }
    // The rest is left to ProcessWrap, which reports the outcome as an event.
    if (g_network_async_connect) {
        dbg_csol->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n", int(handshake), id);
        return 0;
    }
    const auto fail = [&] {
        delete wsClient;
        wsClient = nullptr;
        wsConnecting = false;
        Close();
        return -1;
    };
    if (webSocket) {
        StartWSConnection();
        dbg_csol->Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", id, host.c_str());
        int r = 0;
        while (r == 0 && wsClient != nullptr) {
            // Breaking off leaves r at 0, so the test after the loop treats a time-out like a
            // refusal.
            if (Expired(connectStart, Timing_Time())) break;
            r = wsClient->BlockUntilConnectionCompletes(50);
            // The server being connected to may live in this same process, and it could not answer
            // while this loop waits unless it is polled here.
            PollServersOnly();
        }
        // Cleared on success too, or ProcessWrap would take up the finished connection and raise
        // an event for a connect whose result the script already has.
        wsConnecting = false;
        if (r != 1) return fail();
    }
    if (handshake) {
        handshakeStep = 0;
        // The loop needs no limit of its own, as ProcessTWRHandshake answers 0 once its time is
        // up.
        for (;;) {
            const int h = ProcessTWRHandshake();
            if (h == 2) break;
            if (h == 0) return fail();
            PollServersOnly();
            // A short yield: the peer is most often this same process's server.
            usleep(200);
        }
    }
    dbg_csol->Output("Socket(%d): Synchronous connection completed\n", fd);
    return 0;
}

// Carries a background connect through its stages: the socket, the WebSocket upgrade, the
// handshake. A stage that is still waiting returns; one that finishes falls through to the next in
// the same call, and the connect event is raised when the last wanted stage ends or one fails.
void qfSocket::ProcessWrap()
{
    const int64_t now = Timing_Time();
    if (connecting) {
        int r = ProcessBackgroundConnect();
        if (r == 0 && Expired(connectStart, now)) {
            dbg_csol->Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", id, (long long)connectStart, (long long)now);
            r = -1;
        }
        if (r == 0) return;
        // Cleared before any event, so that the outcome is reported once and this stage is not
        // entered again on the next step.
        connecting = false;
        if (r < 0) {
            Close();
            ThrowNonBlockingConnectSocketNetworkEvent(id, false);
            return;
        }
        state = 2;
        if (type == eSocketType_ws || type == eSocketType_wss) {
            StartWSConnection();
        } else if (handshakeWanted) {
            handshakeStep = 0;
            handshakePending = true;
        } else {
            ThrowNonBlockingConnectSocketNetworkEvent(id, true);
        }
    }
    if (wsConnecting) {
        // The codes differ from the stage above: here 1 is success and any other non-zero value a
        // failure. A missing client counts as 2, so the script still gets its event instead of
        // waiting for the time-out.
        int r = wsClient != nullptr ? wsClient->ProcessConnection() : 2;
        if (r == 0 && Expired(connectStart, now)) {
            dbg_csol->Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", id, (long long)connectStart, (long long)now);
            r = 2;
        }
        if (r == 0) return;
        wsConnecting = false;
        if (r != 1) {
            delete wsClient;
            wsClient = nullptr;
            ThrowNonBlockingConnectSocketNetworkEvent(id, false);
            return;
        }
        // With a handshake wanted the success event is held back, since the peer may still turn
        // out not to speak the protocol.
        if (handshakeWanted) {
            handshakeStep = 0;
            handshakePending = true;
        } else {
            ThrowNonBlockingConnectSocketNetworkEvent(id, true);
        }
    }
    if (handshakePending) {
        const int h = ProcessTWRHandshake();
        if (h == 1) return;
        handshakePending = false;
        if (h == 0) {
            delete wsClient;
            wsClient = nullptr;
            // A failed handshake closes the connection before the event, so the script is not told
            // of failure while the socket is still open.
            Close();
        }
        ThrowNonBlockingConnectSocketNetworkEvent(id, h == 2);
    }
}
