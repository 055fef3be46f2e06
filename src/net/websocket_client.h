// The client side of a WebSocket connection: the opening handshake, masked frames out,
// whole messages in, over a plain or a TLS byte stream on a socket. The socket drives
// it: ProcessConnection every step until the connection is open, then ReceiveMessage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/websocket_frames.h"

struct qfSocket;

// A WebSocket client as the socket sees it.
class WebSocketClient {
public:
    static const char* const DEFAULT_USER_AGENT;  // the upgrade request's User-Agent

    virtual ~WebSocketClient() = default;
    virtual int ProcessConnection() = 0;         // 0 connecting, 1 open, 2 failed
    virtual int BlockUntilConnectionCompletes(int milliseconds) = 0;
    virtual int SendWSPacket(const uint8_t* data, int size, bool text) = 0;
    virtual int ReceiveMessage(const uint8_t** data, int* length, bool* text) = 0;
    virtual bool ConnectionClosed() = 0;
};

// The only client: the opening handshake and the frames over a byte stream.
class RawWebSocketClient : public WebSocketClient {
public:
    // A byte stream over the socket: plain, or TLS over a memory BIO pair.
    class Stream {
    public:
        virtual ~Stream() = default;
        virtual int ProcessConnection() = 0;     // 0 still connecting, 1 ready, 2 failed
        // Bytes; -2 when nothing can be read yet though the stream goes on (no bytes, or
        // only part of a TLS record); else 0 or less when the stream has ended.
        virtual int Read(uint8_t* buffer, int size) = 0;
        virtual bool ReadWaiting() = 0;          // bytes, or the end of the stream, are there to read
        virtual int Write(const uint8_t* data, int size) = 0;  // bytes taken, or negative when the stream failed
    };

    RawWebSocketClient(int socketId, const WebSocketURL& url, Stream* stream, const std::string& subProtocol);
    ~RawWebSocketClient() override;
    RawWebSocketClient(const RawWebSocketClient&) = delete;
    RawWebSocketClient& operator=(const RawWebSocketClient&) = delete;

    // The most bytes of an upgrade answer (status line, headers and a refusal's body)
    // that are kept; an answer still without its blank line past it fails the connection.
    static constexpr int kAnswerLimit = 8192;
    // The most bytes one step reads from the stream, so a flood waits for later steps.
    static constexpr int kReadPerStep = 1048576;

    int ProcessConnection() override;            // 0 connecting, 1 open, 2 failed
    int BlockUntilConnectionCompletes(int milliseconds) override;
    // Queues one masked message and writes what the stream takes; 0 when the stream failed.
    int SendWSPacket(const uint8_t* data, int size, bool text) override;
    // 1 with a whole message, valid until the next call; else 0.
    int ReceiveMessage(const uint8_t** data, int* length, bool* text) override;
    bool ConnectionClosed() override { return m_closed; }
    // The largest message taken, all its frames together; one past it closes the
    // connection with status 1009 (the socket's message size limit).
    void SetMessageLimit(int bytes) { m_messageLimit = bytes; }
    // A new step: the stream may be read again up to kReadPerStep bytes.
    void NewStep() { m_readThisStep = 0; }
    // For tests: the most bytes the received and message buffers held at once.
    size_t PeakHeld() const { return m_peakHeld; }

private:
    bool Unpack();                               // true when a whole message is ready
    void Fail(uint16_t status, const char* why, uint64_t bytes);  // sends a close frame and closes
    void NoteHeld();
    void Queue(uint8_t opcodeByte, const uint8_t* payload, int size);
    bool FlushQueue();

    int m_socketId;
    WebSocketURL m_url;
    Stream* m_stream;                            // owned
    std::string m_subProtocol;
    bool m_streamReady = false;
    bool m_requestSent = false;
    bool m_open = false;
    bool m_closed = false;
    bool m_streamEnded = false;                  // a read got nothing while the answer was awaited
    std::vector<uint8_t> m_received;             // bytes read and not yet used
    std::vector<uint8_t> m_message;              // the message being assembled
    bool m_messageText = false;
    bool m_messageComplete = false;
    std::vector<uint8_t> m_sendQueue;            // encoded frames the stream has not taken yet
    int m_messageLimit = 67108864;
    int m_readThisStep = 0;
    size_t m_peakHeld = 0;
};

// The streams a socket's client runs over (RawWebSocketClientPlaintextStream straight on
// the socket, RawWebSocketClientSSLStream for TLS); null when a TLS stream cannot be set up.
RawWebSocketClient::Stream* MakePlaintextStream(qfSocket* socket);
RawWebSocketClient::Stream* MakeSSLStream(qfSocket* socket, const std::string& host);
