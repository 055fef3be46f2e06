// The booted game with its LAN link: frames from the committed table (made with Python's
// struct from the frame layouts), deliveries handed to the link's receiver as the
// networking event hands them, a socket pair standing in for the peer's connection, and
// Python peers on loopback speaking the protocol. Each test leaves the link closed, the
// title room running and the globals a link changes as they were.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <thread>

#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "net/net.h"
#include "net/sockets.h"
#include "race/race.h"
#include "screens_fixture.h"
#include "track/track.h"
#include "support/suite_paths.h"

class LanFixture : public ScreenFixture {
protected:
    void SetUp() override
    {
        // The game's port is one for the whole machine: the LAN tests of another build
        // (a sanitizer and a release suite side by side) and a soak's game wait for it.
        m_portLock = open("/tmp/pelmont-lan-port.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_portLock >= 0) flock(m_portLock, LOCK_EX);
        ScreenFixture::SetUp();
        Script(tws_Script_net_close);
        m_cup = Global(s_cup);
        m_name = Text(Global(s_profile_name));
        m_vehicle = Num(Global(s_vehicle));
        SetGlobal(s_net_host, false);
        SetGlobal(s_net_msg, Str(""));
        SetGlobal(s_net_result, 0);
        SetGlobal(s_net_quiet, 0);
        SetGlobal(s_net_send_t, 0);
    }
    void TearDown() override
    {
        Script(tws_Script_net_close);
        if (m_pair >= 0) close(m_pair);
        SetGlobal(s_mode, 0);
        ScreenFixture::TearDown();
        Script(tws_Script_track_use_cup, m_cup);
        SetGlobal(s_cup, m_cup);
        SetGlobal(s_profile_name, Owned(m_name));
        Script(tws_Script_vehicle_set, m_vehicle);
        if (m_portLock >= 0) close(m_portLock);
    }

    // A text value of its own (a test's texts are not constants).
    static QFRValue Owned(const std::string& text)
    {
        QFRValue value;
        SetUndefined(&value);
        QFSetString(&value, text.c_str());
        return value;
    }

    // The committed frames by name, as bytes.
    static std::string Frame(const std::string& name)
    {
        static std::map<std::string, std::string> frames = [] {
            std::map<std::string, std::string> all;
            std::ifstream in(std::string(TW_TEST_DATA) + "/game/lan/lan_frames.txt");
            std::string key, hex;
            while (in >> key >> hex) {
                std::string bytes;
                for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
                all[key] = bytes;
            }
            return all;
        }();
        EXPECT_TRUE(frames.count(name)) << name;
        return frames[name];
    }
    static std::string Hex(const std::string& bytes)
    {
        std::string hex;
        char two[3];
        for (unsigned char c : bytes) {
            std::snprintf(two, sizeof two, "%02x", c);
            hex += two;
        }
        return hex;
    }

    // One delivery into the link's receiver, in a buffer of its own as the event has it.
    static void Deliver(const std::string& bytes)
    {
        const int buffer = CreateBuffer(int(bytes.size()) + 1, eBuffer_Format_Fast, 0);
        IBuffer* b = GetIBuffer(buffer);
        std::memcpy(b->m_pData, bytes.data(), bytes.size());
        b->m_UsedSize = int(bytes.size());
        Script(tws_Script_net_receive, double(buffer), double(bytes.size()));
        FreeIBuffer(buffer);
    }

    // A raw socket in the link's table whose other end this test reads: the link's peer.
    void PairAsPeer()
    {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
        const int slot = AllocSocket();
        ASSERT_GE(slot, 0);
        auto* socket = new qfSocket;
        socket->fd = ends[0];
        socket->id = slot;
        socket->raw = true;
        socket->state = 2;
        g_SocketPool[slot].socket = socket;
        if (m_pair >= 0) close(m_pair);   // a test may pair more than once
        m_pair = ends[1];
        SetGlobal(s_net_peer, slot);
    }
    // What the link has sent to the paired peer so far.
    std::string PeerReads() const
    {
        std::string got;
        char chunk[4096];
        ssize_t n;
        while ((n = recv(m_pair, chunk, sizeof chunk, 0)) > 0) got.append(chunk, size_t(n));
        return got;
    }

    // Whether the link has closed its end of the pair (with nothing left unread).
    bool PeerClosed() const
    {
        char byte;
        return recv(m_pair, &byte, 1, 0) == 0;
    }

    // Runs a Python program in the background; its standard output is the future's value.
    static std::future<std::string> Python(const std::string& program)
    {
        return std::async(std::launch::async, [program] {
            const std::string path = SaveArea() + "/peer_" + std::to_string(std::rand()) + ".py";
            std::ofstream(path) << program;
            std::string out;
            if (FILE* p = popen(("/usr/bin/python3 " + path + " 2>&1").c_str(), "r")) {
                char chunk[4096];
                size_t n;
                while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
                pclose(p);
            }
            std::remove(path.c_str());
            return out;
        });
    }
    // The frame helpers every Python peer starts with.
    static std::string PeerPrelude()
    {
        return R"(
import socket, struct, sys, time, os
def frame(kind, payload=b''):
    return struct.pack('<HB', 1 + len(payload), kind) + payload
def hello(version, cup, stage, vehicle, seed, name):
    raw = name.encode('utf-8')
    return frame(1, struct.pack('<BBBBIB', version, cup, stage, vehicle, seed, len(raw)) + raw)
def recvn(s, n):
    data = b''
    while len(data) < n:
        part = s.recv(n - len(data))
        if not part:
            raise EOFError
        data += part
    return data
def read_frame(s):
    length = struct.unpack('<H', recvn(s, 2))[0]
    body = recvn(s, length)
    return body[0], body[1:]
)";
    }

    // Steps the game until the predicate holds: at most the given steps, but never
    // giving up before kPeerPatience has passed, since a Python peer started on a
    // loaded machine can take seconds before its first byte.
    static constexpr std::chrono::seconds kPeerPatience{30};
    template <class Pred>
    static bool StepUntil(Pred done, int limit = 600)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < limit || std::chrono::steady_clock::now() - start < kPeerPatience; ++i) {
            if (done()) return true;
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // Any number the runtime holds, whatever its kind (the buffer reads give integers).
    static double Num(const QFRValue& value) { return QFGetReal(const_cast<QFRValue*>(&value), 0); }

    static QFRValue Rival(const GameVar& field) { return Member(Global(s_rival), field); }

    static inline GameVar s_net_state{"net_state"}, s_net_host{"net_host"}, s_net_sock{"net_sock"},
        s_net_peer{"net_peer"}, s_net_msg{"net_msg"}, s_net_name{"net_name"}, s_net_seed{"net_seed"},
        s_net_stage{"net_stage"}, s_net_quiet{"net_quiet"}, s_net_result{"net_result"}, s_net_rx_len{"net_rx_len"},
        s_net_send_t{"net_send_t"}, s_net_ip{"net_ip"}, s_rival{"rival"}, s_cup{"cup"}, s_mode{"mode"},
        s_profile_name{"profile_name"}, s_vehicle{"vehicle"}, s_pos{"pos"}, s_x{"x"}, s_kmh{"kmh"}, s_frm{"frm"},
        s_flags{"flags"}, s_active{"active"}, s_finished{"finished"}, s_time_ms{"time_ms"}, s_score{"score"},
        s_name{"name"}, s_veh{"veh"}, s_pl{"pl"}, s_speed{"speed"}, s_k_brake{"k_brake"}, s_siren_on{"siren_on"},
        s_turbo{"turbo"}, s_spin{"spin"}, s_net_tx{"net_tx"};

private:
    QFRValue m_cup;
    std::string m_name;
    double m_vehicle = 0;
    int m_pair = -1;
    int m_portLock = -1;
};
