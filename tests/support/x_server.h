// A private X server for tests that need a real window: Xvfb on a free display
// number, with an optional window manager (matchbox) for the window-manager states.
// Start sets DISPLAY for the process and its children; Stop ends what Start started.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

class XServer {
public:
    ~XServer() { Stop(); }

    // False with the reason when there is no Xvfb or it did not come up.
    bool Start(std::string* why)
    {
        const char* xvfb = "/usr/bin/Xvfb";
        if (access(xvfb, X_OK) != 0) {
            *why = "no Xvfb (install xvfb)";
            return false;
        }
        for (int display = 90; display < 190; ++display) {
            const std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
            if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0) continue;
            const std::string name = ":" + std::to_string(display);
            m_server = Spawn({xvfb, name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
            if (m_server <= 0) break;
            for (int i = 0; i < 100; ++i) {
                if (access(socket.c_str(), F_OK) == 0) {
                    setenv("DISPLAY", name.c_str(), 1);
                    return true;
                }
                int status;
                if (waitpid(m_server, &status, WNOHANG) == m_server) break;   // taken meanwhile: next number
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            Stop();
        }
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
