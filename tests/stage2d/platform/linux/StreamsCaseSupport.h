#ifndef STAGE2D_TESTS_STAGE2D_PLATFORM_LINUX_STREAMSCASESUPPORT_H
#define STAGE2D_TESTS_STAGE2D_PLATFORM_LINUX_STREAMSCASESUPPORT_H

// The output tests' harness: a case starts the "game", a process of its own
// whose standard output and error are the case's pipes or files, taken
// over; then reads them and checks. Each case runs in a child of the test's
// own (a death test's): what it finds wrong ends that child with status 1
// and its text.

#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/CCCommon.h"
#include "platform/linux/CCStandardStreams.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/linux/PipeToEnd.h"
#include "support/linux/PseudoTerminal.h"

USING_NS_CC;

namespace {

// Far past what a loaded machine needs to pass a few megabytes along.
const std::chrono::seconds kStreamsDeadline(50);
// Past the moment more a terminal gets after a stop of the game.
const std::chrono::milliseconds kTerminalMomentPassed(1500);

class StreamsCase {
public:
    StreamsCase() : m_report(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)), m_tmp(new TempDir()) {}

    // A file of the case's folder (removed at its end).
    std::string path(const std::string& name) const { return m_tmp->path() + name; }

    // A pipe: its reading end (the case's), its writing end (the game's).
    static void makePipe(int* reader, int* writer)
    {
        int ends[2] = { -1, -1 };
        if (pipe2(ends, O_CLOEXEC) == 0) {
            fcntl(ends[0], F_SETFL, O_NONBLOCK);
        }
        *reader = ends[0];
        *writer = ends[1];
    }

    struct Nothing {
        void operator()() const {}
    };

    // Starts `game` in a process whose standard output and error are `out`
    // and `err`, taken over (after `before`, in that process); its pid. The
    // case's copies of the writing ends are closed.
    template <typename Game, typename Before = Nothing>
    pid_t startGame(int out, int err, Game game, Before before = Before())
    {
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            before();
            ccTakeOverStandardStreams();
            game();
            ccFinishOwnOutput();
            // (as the client's exit: after a stop, its terminals' moment)
            ccAwaitTerminalsAfterAStop();
            _exit(0);
        }
        close(out);
        if (err != out) {
            close(err);
        }
        return pid;
    }

    // The game's wait status once it ended.
    int waitForGame(pid_t pid)
    {
        // (a game that waits for ever fails the case, and is ended)
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + kStreamsDeadline;
        for (pid_t ended; (ended = waitpid(pid, &status, WNOHANG)) != pid;) {
            if (ended < 0 && errno != EINTR) {
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                check(false, "the game did not end within the deadline");
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            usleep(10000);
        }
        return status;
    }

    template <typename Game, typename Before = Nothing>
    int runGame(int out, int err, Game game, Before before = Before())
    {
        return waitForGame(startGame(out, err, game, before));
    }

    // What the pipe brings until its last writer is gone.
    std::string readToEnd(int reader)
    {
        std::string text;
        check(readPipeToEnd(reader, &text, kStreamsDeadline), "the pipe was not closed within the deadline");
        return text;
    }

    void check(bool ok, const std::string& what)
    {
        if (!ok) {
            m_failed = true;
            const std::string line = what + "\n";
            if (write(m_report, line.data(), line.size()) < 0) {
                m_failed = true;
            }
        }
    }

    [[noreturn]] void end()
    {
        m_tmp.reset();
        _exit(m_failed ? 1 : 0);
    }

private:
    int m_report = -1;
    std::unique_ptr<TempDir> m_tmp;
    bool m_failed = false;
};

inline std::string tailOf(const std::string& text)
{
    return text.substr(text.size() > 300 ? text.size() - 300 : 0);
}

// The text around the first byte where `text` is not `expected`.
inline std::string whereItDiffers(const std::string& text, const std::string& expected)
{
    size_t differs = 0;
    while (differs < std::min(text.size(), expected.size()) && text[differs] == expected[differs]) {
        ++differs;
    }
    return text.substr(differs > 40 ? differs - 40 : 0, 120);
}

// `rounds` numbered pairs of lines, `first` then `second` in each, as they
// arrive in order; whether they did (the case's check, the place it failed).
inline void checkPairsInOrder(StreamsCase& c, const std::string& text, int rounds, const std::string& first,
                       const std::string& second, const std::string& what)
{
    std::string expected;
    for (int i = 0; i < rounds; ++i) {
        expected += first + " " + std::to_string(i) + "\n" + second + " " + std::to_string(i) + "\n";
    }
    c.check(text == expected, what + ": out of order at " + whereItDiffers(text, expected));
}

inline void writeNumberedLines(const char* prefix, int count, const std::string& filler)
{
    for (int i = 0; i < count; ++i) {
        printf("%s %d %s\n", prefix, i, filler.c_str());
    }
}

struct LinesArrived {
    int shown = 0;
    unsigned long dropped = 0;
    int counts = 0;
    int others = 0;
    std::string problems;
};

// The numbered lines of `prefix` in order, each whole, and the counts.
inline LinesArrived linesArrived(const std::string& text, const std::string& prefix, const std::string& filler)
{
    LinesArrived arrived;
    int next = 0;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        int n = -1;
        unsigned long d = 0;
        if (sscanf(line.c_str(), (prefix + " %d").c_str(), &n) == 1) {
            if (line != prefix + " " + std::to_string(n) + " " + filler || n < next) {
                arrived.problems += "out of order or cut: " + line.substr(0, 60) + "\n";
            }
            next = n + 1;
            ++arrived.shown;
        } else if (sscanf(line.c_str(), "Stage2d: %lu log lines were dropped: the output did not take them", &d) == 1) {
            arrived.dropped += d;
            ++arrived.counts;
        } else {
            ++arrived.others;
        }
    }
    if (at != text.size()) {
        arrived.problems += "a line cut short at the end: " + text.substr(at, 60) + "\n";
    }
    return arrived;
}

// ---- the cases, each in a child of its own

// The process that writes the game's standard output (the output's own):
// the one of that name that holds the file `fd` (1: the game's own pipe).
inline pid_t outputProcess(int fd = STDOUT_FILENO)
{
    char link[64] = {};
    if (readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof(link) - 1) <= 0) {
        return -1;
    }
    DIR* processes = opendir("/proc");
    pid_t found = -1;
    while (dirent* entry = processes ? readdir(processes) : nullptr) {
        const pid_t pid = atoi(entry->d_name);
        if (pid <= 0 || pid == getpid() || TempDir::read("/proc/" + std::to_string(pid) + "/comm") != "stage2d-output\n") {
            continue;
        }
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
        DIR* open = opendir(fds.c_str());
        while (dirent* fd = open ? readdir(open) : nullptr) {
            char other[64] = {};
            if (readlink((fds + fd->d_name).c_str(), other, sizeof(other) - 1) > 0 && strcmp(other, link) == 0) {
                found = pid;
            }
        }
        if (open) {
            closedir(open);
        }
    }
    if (processes) {
        closedir(processes);
    }
    return found;
}

// A case of a table, run by its own name.
struct StreamsCaseRow {
    const char* name;
    void (*run)();
};

inline void PrintTo(const StreamsCaseRow& row, std::ostream* out)
{
    *out << row.name;
}

inline std::string streamsCaseName(const ::testing::TestParamInfo<StreamsCaseRow>& row)
{
    return std::string(row.param.name);
}

} // namespace

// A table's cases as the test `Suite`, each in a child of its own, each run
// by its own name.
#define STREAMS_CASES(Suite, table)                                                                                \
    class Suite : public ::testing::TestWithParam<StreamsCaseRow> {};                                             \
    TEST_P(Suite, WhatIsWrittenArrivesWhateverEndsTheProcess)                                                     \
    {                                                                                                              \
        EXPECT_EXIT(GetParam().run(), ::testing::ExitedWithCode(0), "");                                           \
    }                                                                                                              \
    INSTANTIATE_TEST_SUITE_P(Each, Suite, ::testing::ValuesIn(table), streamsCaseName)

#endif
