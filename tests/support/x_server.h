// A private X server for tests that need a real window: Xvfb on a display number it
// picks itself, with an optional window manager (matchbox) for the window-manager states.
// Start sets DISPLAY for the process and its children; Stop ends what Start started.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
        m_server = Spawn({xvfb, "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp"});
        close(ready[1]);
        std::string number;
        char c;
        while (m_server > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (!number.empty() && Accepts("/tmp/.X11-unix/X" + number)) {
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
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return m_wm > 0;
    }

    void Stop()
    {
        End(m_wm);
        End(m_server);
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
    // Whether the server's socket takes a connection within five seconds: a runner started
    // on a loaded machine right after the server said its number once found no display.
    static bool Accepts(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0) return false;
            const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(fd);
            if (connected) return true;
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

    static void End(pid_t& pid)
    {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    pid_t m_server = -1;
    pid_t m_wm = -1;
};
