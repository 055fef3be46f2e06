// A private X server for tests that need a real window: Xvfb on a display number it
// picks itself, with an optional window manager (matchbox) for the window-manager states.
// Start sets DISPLAY for the process and its children; Stop ends what Start started.
// The server never resets: see Start.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

class XServer {
public:
    ~XServer() { Stop(); }

    // False with the reason when there is no Xvfb or it did not come up. screen is
    // Xvfb's "WxHxDepth".
    bool Start(std::string* why, const char* screen = "1024x768x24")
    {
        const char* xvfb = "/usr/bin/Xvfb";
        if (access(xvfb, X_OK) != 0) {
            *why = "no Xvfb (install xvfb)";
            return false;
        }
        // Xvfb picks a free display itself and writes its number to the pipe, so two
        // test runs on one machine can never share (and later kill) one server.
        int ready[2];
        if (pipe(ready) != 0) {
            *why = "no pipe for Xvfb";
            return false;
        }
        const std::string fd = std::to_string(ready[1]);
        // -noreset: an X server resets when its last client leaves, and the reset closes
        // the connections it has taken but not yet set up. A runner opening its display
        // just as an xdotool or import run ended lost its connection that way and found
        // "x11 not available"; on a loaded machine that happened in one full run of three.
        m_server = Spawn({xvfb, "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
        close(ready[1]);
        std::string number;
        char c;
        while (m_server > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (!number.empty() && Accepts(number)) {
            m_number = number;
            setenv("DISPLAY", (":" + number).c_str(), 1);
            return true;
        }
        Stop();
        *why = "Xvfb did not start";
        return false;
    }

    bool StartWindowManager()
    {
        const char* wm = "/usr/bin/matchbox-window-manager";
        if (m_server <= 0 || access(wm, X_OK) != 0) return false;
        m_wm = Spawn({wm, "-use_titlebar", "no"});
        if (m_wm <= 0) return false;
        // It manages windows once it names itself on the root window; a request sent
        // before that reaches no one, and a loaded machine may take seconds to get there.
        for (int i = 0; i < 300; ++i) {
            if (Run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;                              // running, if slow: what it failed to do shows in the tests
    }

    void Stop()
    {
        End(m_wm);
        End(m_server);
        m_number.clear();
    }

    // The display number of the running server ("" when none runs).
    const std::string& Number() const { return m_number; }

    // A connection to the server on display number, where X clients connect: libxcb tries
    // the abstract name first and the socket file only when there is no such name. -1 when
    // neither takes it.
    static int Connect(const std::string& number)
    {
        const std::string path = "/tmp/.X11-unix/X" + number;
        for (const bool abstract : {true, false}) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (path.size() + 1 >= sizeof address.sun_path) return -1;
            // An abstract name starts with a zero byte and ends where the address does.
            std::memcpy(address.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
            const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return -1;
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
            close(fd);
        }
        return -1;
    }

    // Runs a command and returns its standard output.
    static std::string Run(const std::string& command)
    {
        std::string out;
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        if (!pipe) return out;
        char block[4096];
        size_t n;
        while ((n = fread(block, 1, sizeof block, pipe)) > 0) out.append(block, n);
        pclose(pipe);
        return out;
    }

private:
    // Whether the server takes a connection within five seconds where its clients connect.
    // Its socket file is no witness: a server ending on the same number closes its
    // listeners before it removes its file, so a server that took the number in between
    // can lose its file while its clients still reach it by the abstract name.
    static bool Accepts(const std::string& number)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int fd = Connect(number);
            if (fd >= 0) {
                close(fd);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    static pid_t Spawn(std::initializer_list<const char*> args)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (const char* a : args) argv.push_back(const_cast<char*>(a));
            argv.push_back(nullptr);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    // Xvfb can miss a SIGTERM that lands just before it waits for its clients: its
    // handler only marks the request, and an idle server sleeps on. One such stop held a
    // suite for nine minutes. So the signal goes again every 100 ms until the process
    // ends, and after ten seconds it is killed. usleep, not the program's nanosleep:
    // a test may hold the clock (support/held_clock.h), and its sleeps pass at once.
    static void End(pid_t& pid)
    {
        if (pid <= 0) return;
        for (int tick = 0; waitpid(pid, nullptr, WNOHANG) == 0; ++tick) {
            if (tick % 10 == 0) kill(pid, tick < 1000 ? SIGTERM : SIGKILL);
            usleep(10000);
        }
        pid = -1;
    }

    pid_t m_server = -1;
    pid_t m_wm = -1;
    std::string m_number;                         // the display number Xvfb picked
};
