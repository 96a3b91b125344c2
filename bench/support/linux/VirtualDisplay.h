#ifndef STAGE2D_BENCH_SUPPORT_VIRTUALDISPLAY_H
#define STAGE2D_BENCH_SUPPORT_VIRTUALDISPLAY_H

// The X display a benchmark's windows open on: $DISPLAY when it is set,
// otherwise a virtual X server (Xvfb) of the benchmark's own, started on
// the first request on a display number the server picks itself
// (-displayfd), and ended when the program exits. Programs compared with
// each other open their windows on the same server. The server does not
// reset when its last client leaves (-noreset), as a desktop's server,
// which always has clients, never does: a bare Xvfb resets after every
// process, and the next process's first connection waits for it (a third
// of a second on a loaded machine), which no player's desktop costs.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace bench {

class VirtualDisplay {
public:
    // The display, set in DISPLAY for the processes started after it; empty
    // when there is none and Xvfb could not start.
    static const std::string& display()
    {
        static VirtualDisplay shared;
        return shared.m_display;
    }

    ~VirtualDisplay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    VirtualDisplay()
    {
        const char* set = getenv("DISPLAY");
        if (set && *set) {
            m_display = set;
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                dup2(quiet, 1);
                dup2(quiet, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
                   "1280x1024x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // the server writes its display number once it accepts connections
        std::string number;
        char c;
        while (m_pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            if (m_pid > 0) {
                kill(m_pid, SIGTERM);
                waitpid(m_pid, nullptr, 0);
            }
            m_pid = -1;
            return;
        }
        m_display = ":" + number;
        setenv("DISPLAY", m_display.c_str(), 1);
    }

    std::string m_display;
    pid_t m_pid = -1;
};

} // namespace bench

#endif
