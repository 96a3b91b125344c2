#ifndef STAGE2D_TESTS_SUPPORT_LINUX_PRIVATEXSERVER_H
#define STAGE2D_TESTS_SUPPORT_LINUX_PRIVATEXSERVER_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/EventWait.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

extern char** environ;

// A virtual X server (Xvfb) of one test's own, for what would harm a shared
// one: killing it, changing its screen saver, another screen depth, no
// shared memory. The server picks a free display itself (-displayfd), so
// tests running side by side never meet. available() is false when Xvfb is
// not installed or did not start.
class PrivateXServer {
public:
    // Extra arguments for Xvfb, e.g. { "-screen", "0", "320x240x16" } or
    // { "-extension", "MIT-SHM" }.
    explicit PrivateXServer(const std::vector<std::string>& args = {})
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        // The server keeps a copy of the write end that survives its start.
        // (Spawned, not forked: a fork copies the page tables of a test
        // process that the sanitizer made hundreds of megabytes large.)
        const int writeFd = fcntl(fds[1], F_DUPFD, 3);
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        std::vector<std::string> argv = { "Xvfb", "-displayfd", std::to_string(writeFd), "-nolisten", "tcp",
                                          "-noreset" };
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> a;
        for (std::string& s : argv) {
            a.push_back(&s[0]);
        }
        a.push_back(nullptr);
        if (writeFd >= 0 && null >= 0) {
            posix_spawn_file_actions_t files;
            posix_spawn_file_actions_init(&files);
            for (int fd = 0; fd <= 2; ++fd) {
                posix_spawn_file_actions_adddup2(&files, null, fd);
            }
            if (posix_spawnp(&m_pid, "Xvfb", &files, nullptr, a.data(), environ) != 0) {
                m_pid = -1; // not installed: no server
            }
            posix_spawn_file_actions_destroy(&files);
        }
        close(fds[1]);
        if (writeFd >= 0) {
            close(writeFd);
        }
        if (null >= 0) {
            close(null);
        }
        m_readFd = fds[0];
    }

    ~PrivateXServer()
    {
        if (m_readFd >= 0) {
            close(m_readFd);
        }
        kill();
    }

    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Whether it takes connections; waits until it does (servers made one
    // after the other start side by side).
    bool available() { return !display().empty(); }
    // ":N"; empty when it did not start
    const std::string& display()
    {
        if (m_readFd >= 0) {
            // the display number and a newline, once the server is ready
            // (servers started side by side on a busy machine can take many
            // seconds)
            std::string number;
            struct pollfd p = { m_readFd, POLLIN, 0 };
            char c = 0;
            const int deadline = static_cast<int>(std::chrono::milliseconds(stage2d_test::kEventDeadline).count());
            while (m_pid > 0 && poll(&p, 1, deadline) > 0 && read(m_readFd, &c, 1) == 1 && c != '\n') {
                number += c;
            }
            close(m_readFd);
            m_readFd = -1;
            if (!number.empty() && c == '\n') {
                m_display = ":" + number;
            }
        }
        return m_display;
    }

    // The server stops answering (it is stopped, SIGSTOP), as a hung one
    // does; its connections stay open. kill() still ends it.
    void stopAnswering()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGSTOP);
        }
    }

    // Ends the server at once (SIGKILL), as a crash would.
    void kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_readFd = -1;
    std::string m_display;
};

// Xvfb's arguments for a server with shared memory (MIT-SHM, its default) or
// without, and with a screen of that WxHxD when one is given.
inline std::vector<std::string> sharedMemoryArgs(bool sharedMemory, const std::string& screen = std::string())
{
    std::vector<std::string> args;
    if (!screen.empty()) {
        args = { "-screen", "0", screen };
    }
    if (!sharedMemory) {
        args.insert(args.end(), { "-extension", "MIT-SHM" });
    }
    return args;
}

// DISPLAY names the display for one scope.
class ScopedDisplay : public ScopedEnv {
public:
    explicit ScopedDisplay(const std::string& display)
        : ScopedEnv("DISPLAY", display.c_str())
    {
    }
};

// An X authority file of one MIT-MAGIC-COOKIE-1 entry for any display.
inline std::string writeXAuthority(const TempDir& tmp, const std::string& name, unsigned char cookieByte)
{
    std::string entry;
    auto counted = [&entry](const std::string& field) {
        entry += static_cast<char>(field.size() >> 8);
        entry += static_cast<char>(field.size() & 0xff);
        entry += field;
    };
    // FamilyWild, then an empty address and display number
    entry += "\xff\xff";
    counted("");
    counted("");
    counted("MIT-MAGIC-COOKIE-1");
    counted(std::string(16, static_cast<char>(cookieByte)));
    return tmp.write(name, entry);
}

#endif
