#ifndef STAGE2D_TESTS_SUPPORT_LINUX_CHILDPROCESS_H
#define STAGE2D_TESTS_SUPPORT_LINUX_CHILDPROCESS_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/EventWait.h"
#include "support/TempDir.h"

extern char** environ;

// How a program run ended.
struct ChildRun {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// `env` with the entries that preload `library` into a child's process.
// LD_PRELOAD splits its list at spaces and has no quoting, so the library is
// named alone and found through LD_LIBRARY_PATH, which only colons split: a
// checkout's path may hold spaces.
inline std::vector<std::string> withPreload(const std::string& library, std::vector<std::string> env = {})
{
    const size_t slash = library.rfind('/');
    const char* path = getenv("LD_LIBRARY_PATH");
    env.push_back("LD_PRELOAD=" + library.substr(slash + 1));
    env.push_back("LD_LIBRARY_PATH=" + library.substr(0, slash == std::string::npos ? 0 : slash) +
                  (path && *path ? std::string(":") + path : std::string()));
    return env;
}

// A program run as a process of its own (a child of the thread that makes
// the object), its standard output and error written to `outputs` +
// "out.txt" and + "err.txt". Entries "NAME=value" of `env` change its
// environment (an entry "NAME=" removes NAME); it has no other descriptors
// of the test's than those three, and every signal's disposition is the
// default. A descriptor of the test's may be its standard input, or its
// output in place of the file (a pipe's end). A process still running when
// the object goes is killed.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& outputs,
                 const std::vector<std::string>& env = {}, int input = -1, int output = -1)
        : m_outPath(outputs + "out.txt"), m_errPath(outputs + "err.txt")
    {
        std::vector<std::string> argv = { program };
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> envp;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const std::string& change : env) {
                replaced = replaced || change.substr(0, change.find('=')) == name;
            }
            if (!replaced) {
                envp.push_back(entry);
            }
        }
        for (const std::string& change : env) {
            if (change.back() != '=') {
                envp.push_back(change);
            }
        }
        std::vector<char*> a, e;
        for (std::string& s : argv) {
            a.push_back(&s[0]);
        }
        a.push_back(nullptr);
        for (std::string& s : envp) {
            e.push_back(&s[0]);
        }
        e.push_back(nullptr);
        // Spawned, not forked: a fork copies the page tables of a test
        // process that the sanitizer made hundreds of megabytes large, and
        // each page the test writes after it faults once more. The program
        // starts with the descriptors a shell would give it (nothing else of
        // the test's, or of what runs the tests) and with no signal ignored
        // or held: a runner started under nohup or in the background ignores
        // SIGHUP or SIGINT, which the program would keep and honour.
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        if (input >= 0) {
            posix_spawn_file_actions_adddup2(&files, input, 0);
        }
        if (output >= 0) {
            posix_spawn_file_actions_adddup2(&files, output, 1);
        } else {
            posix_spawn_file_actions_addopen(&files, 1, m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        posix_spawn_file_actions_addopen(&files, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addclosefrom_np(&files, 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        if (posix_spawn(&m_pid, a[0], &files, &attributes, a.data(), e.data()) != 0) {
            // (a program that cannot be started ends at once with 127, as
            // from a shell)
            m_pid = fork();
            if (m_pid == 0) {
                _exit(127);
            }
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
    }

    ~ChildProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }

    // Still running (an ended process stays to be waited for).
    bool running() const
    {
        siginfo_t info = {};
        return m_pid > 0 && waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }

    // Its resident memory now, in kilobytes (0 once it has ended).
    unsigned long residentKilobytes() const
    {
        const std::string status = TempDir::read("/proc/" + std::to_string(m_pid) + "/status");
        const size_t at = status.find("\nVmRSS:");
        return at == std::string::npos ? 0 : std::stoul(status.substr(at + 7));
    }

    // What it has written so far.
    std::string out() const { return TempDir::read(m_outPath); }
    std::string err() const { return TempDir::read(m_errPath); }

    // Waits until its standard output holds `text` (false when the time ran
    // out or the process ended first).
    bool waitForOutput(const std::string& text,
                       int seconds = static_cast<int>(stage2d_test::kEventDeadline.count())) const
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (out().find(text) != std::string::npos) {
                return true;
            }
            if (!running()) {
                return out().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Waits for the end (at most `seconds`; killed after that).
    ChildRun wait(int seconds = static_cast<int>(stage2d_test::kEventDeadline.count()))
    {
        ChildRun run;
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        pid_t done = 0;
        while ((done = waitpid(m_pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (done == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            ADD_FAILURE() << "the process did not end within " << seconds << " s";
        }
        m_pid = -1;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = out();
        run.err = err();
        return run;
    }

private:
    std::string m_outPath;
    std::string m_errPath;
    pid_t m_pid = -1;
};

#endif
