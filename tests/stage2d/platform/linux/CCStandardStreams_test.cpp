// Whatever a process that took its standard output and error over writes
// there, by any means, reaches the reader however late it reads and however
// the process ends (an exit, a fault, an abort), and a program it started
// writes on after its end; what is dropped (past what may wait for a reader
// that does not read) is counted, the latest lines kept; a regular file gets
// every byte; both streams into one file keep their order; a write error that
// passes costs only its moment.
//
// Each case runs in a child of the test's own (a death test's): it starts
// the "game", a process of its own whose standard output and error are the
// case's pipes or files, taken over; then reads them and checks. What the
// case finds wrong ends the child with status 1 and its text.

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

std::string tailOf(const std::string& text)
{
    return text.substr(text.size() > 300 ? text.size() - 300 : 0);
}

// The text around the first byte where `text` is not `expected`.
std::string whereItDiffers(const std::string& text, const std::string& expected)
{
    size_t differs = 0;
    while (differs < std::min(text.size(), expected.size()) && text[differs] == expected[differs]) {
        ++differs;
    }
    return text.substr(differs > 40 ? differs - 40 : 0, 120);
}

// `rounds` numbered pairs of lines, `first` then `second` in each, as they
// arrive in order; whether they did (the case's check, the place it failed).
void checkPairsInOrder(StreamsCase& c, const std::string& text, int rounds, const std::string& first,
                       const std::string& second, const std::string& what)
{
    std::string expected;
    for (int i = 0; i < rounds; ++i) {
        expected += first + " " + std::to_string(i) + "\n" + second + " " + std::to_string(i) + "\n";
    }
    c.check(text == expected, what + ": out of order at " + whereItDiffers(text, expected));
}

void writeNumberedLines(const char* prefix, int count, const std::string& filler)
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
LinesArrived linesArrived(const std::string& text, const std::string& prefix, const std::string& filler)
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

// Far more than a pipe holds on each stream, nobody reading until the game
// has ended: every line arrives, in order.
void everyLineArrivesAfterTheEnd()
{
    StreamsCase c;
    int out, outWriter, err, errWriter;
    StreamsCase::makePipe(&out, &outWriter);
    StreamsCase::makePipe(&err, &errWriter);
    const std::string filler(100, '-');
    const int count = 20000;
    c.runGame(outWriter, errWriter, [&] {
        writeNumberedLines("output", count, filler);
        for (int i = 0; i < count; ++i) {
            CCLog("error %d %s", i, filler.c_str());
        }
    });
    const LinesArrived output = linesArrived(c.readToEnd(out), "output", filler);
    const LinesArrived error = linesArrived(c.readToEnd(err), "Stage2d: error", filler);
    c.check(output.problems.empty() && error.problems.empty(), output.problems + error.problems);
    c.check(output.shown == count && error.shown == count,
            "shown " + std::to_string(output.shown) + " and " + std::to_string(error.shown));
    c.end();
}

// Each means of writing goes through: C's streams (as Lua's io library
// writes), the engine's lines, the descriptors themselves, and a program
// the game starts, which inherits them. What C's stream holds comes before
// the engine's line written after it (the two are one stream).
void everyMeansGoesThrough()
{
    StreamsCase c;
    int out, outWriter, err, errWriter;
    StreamsCase::makePipe(&out, &outWriter);
    StreamsCase::makePipe(&err, &errWriter);
    c.runGame(outWriter, errWriter, [] {
        fputs("Loading... ", stdout);
        CCLuaLog("done");
        const char raw[] = "written to descriptor 1\n";
        if (write(STDOUT_FILENO, raw, sizeof(raw) - 1) < 0) {
            _exit(2);
        }
        if (system("echo a line of a program it started; echo its error line >&2") != 0) {
            _exit(3);
        }
        fputs("an error line of C's stream\n", stderr);
    });
    const std::string output = c.readToEnd(out);
    const std::string error = c.readToEnd(err);
    for (const char* line : { "Loading... done\n", "written to descriptor 1\n", "a line of a program it started\n" }) {
        c.check(output.find(line) != std::string::npos, std::string("missing on the output: ") + line + output);
    }
    c.check(error == "its error line\nan error line of C's stream\n", error);
    c.end();
}

// More than may wait for a reader that does not read: the lines past it
// are dropped and counted in one line, and the latest lines, the game's
// last among them, follow the count.
void linesPastTheBoundAreCountedTheLatestKept()
{
    StreamsCase c;
    int out, outWriter, err, errWriter;
    StreamsCase::makePipe(&out, &outWriter);
    StreamsCase::makePipe(&err, &errWriter);
    const std::string filler(100, '-');
    const int count = 80000;
    c.runGame(outWriter, errWriter, [&] {
        for (int i = 0; i < count; ++i) {
            CCLog("line %d %s", i, filler.c_str());
        }
        CCLog("the last line");
    });
    const std::string error = c.readToEnd(err);
    const LinesArrived arrived = linesArrived(error, "Stage2d: line", filler);
    c.check(arrived.problems.empty(), arrived.problems);
    c.check(arrived.counts == 1 && arrived.dropped > 0, "one count: " + std::to_string(arrived.counts));
    c.check(static_cast<unsigned long>(arrived.shown) + arrived.dropped == static_cast<unsigned long>(count),
            "every line shown or counted");
    const std::string last = "\nStage2d: line " + std::to_string(count - 1) + " " + filler + "\nStage2d: the last line\n";
    c.check(error.size() > last.size() && error.compare(error.size() - last.size(), last.size(), last) == 0,
            "the last lines last: " + tailOf(error));
    close(out);
    c.end();
}

// The last line the game writes before it dies of a fault, an abort or
// an error a sanitizer finds reaches the file (its standard output a file
// of its own, which C writes in blocks) and the pipe, and so does a line a
// C module writes to the standard error before it aborts.
void theLastLinesBeforeAFaultArrive()
{
    StreamsCase c;
#if defined(__SANITIZE_ADDRESS__)
    const int ends[] = { SIGSEGV, SIGABRT, 0 };
#else
    const int ends[] = { SIGSEGV, SIGABRT };
#endif
    for (const int signal : ends) {
        for (const bool toFile : { true, false }) {
            const std::string what = std::string(toFile ? "a file" : "a pipe") + ", signal " + std::to_string(signal);
            int out = -1, outWriter = -1, err, errWriter;
            const std::string path = c.path("out" + std::to_string(signal) + ".txt");
            if (toFile) {
                outWriter = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            } else {
                StreamsCase::makePipe(&out, &outWriter);
            }
            StreamsCase::makePipe(&err, &errWriter);
            const int status = c.runGame(outWriter, errWriter, [signal] {
                for (int i = 0; i < 100; ++i) {
                    printf("a line before it %d\n", i);
                }
                CCLuaLog("the last line before it");
                const char line[] = "a C module's line\n";
                if (write(STDERR_FILENO, line, sizeof(line) - 1) < 0) {
                    _exit(2);
                }
                if (signal == SIGABRT) {
                    abort();
                }
                if (signal == 0) {
                    // (an error the sanitizer finds, where it checks the heap)
                    volatile char* past = static_cast<char*>(malloc(16));
                    past[16] = 1;
                    _exit(2);
                }
                raise(signal);
            });
            // (a sanitizer reports the fault and exits with its own status)
            c.check(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0), what + ": no end by it");
            const std::string output = toFile ? TempDir::read(path) : c.readToEnd(out);
            const std::string error = c.readToEnd(err);
            c.check(output.find("a line before it 99\nthe last line before it\n") != std::string::npos,
                    what + ", output: " + tailOf(output));
            c.check(error.compare(0, 18, "a C module's line\n") == 0, what + ", error: " + error.substr(0, 300));
        }
    }
    c.end();
}

// A program the game started and left running writes on after the game
// has ended: it is not killed by its first write, and every line arrives.
void aProgramOutlivesTheGame()
{
    StreamsCase c;
    int out, outWriter, err, errWriter;
    StreamsCase::makePipe(&out, &outWriter);
    StreamsCase::makePipe(&err, &errWriter);
    const std::string ended = c.path("ended");
    c.runGame(outWriter, errWriter, [&] {
        const std::string helper = "(while [ ! -e '" + ended + "' ]; do sleep 0.01; done; " +
                                   "for i in 1 2 3 4 5 6 7 8 9 10; do echo helper line $i; done; " +
                                   "echo helper done >&2) &";
        if (system(helper.c_str()) != 0) {
            _exit(2);
        }
        CCLuaLog("the game's last line");
    });
    close(open(ended.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    const std::string output = c.readToEnd(out);
    const std::string error = c.readToEnd(err);
    std::string expected = "the game's last line\n";
    for (int i = 1; i <= 10; ++i) {
        expected += "helper line " + std::to_string(i) + "\n";
    }
    c.check(output == expected, "output: " + output);
    c.check(error == "helper done\n", "error: " + error);
    c.end();
}

// 100 MiB of lines written in one go into a regular file: every byte, none
// dropped.
void aFileGetsEveryByte()
{
    StreamsCase c;
    int err, errWriter;
    StreamsCase::makePipe(&err, &errWriter);
    const std::string path = c.path("out.txt");
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string line = std::string(99, 'x') + "\n";
    const long lines = 1024L * 1024;
    c.runGame(file, errWriter, [&] {
        for (long i = 0; i < lines; ++i) {
            fputs(line.c_str(), stdout);
        }
    });
    struct stat st;
    c.check(stat(path.c_str(), &st) == 0 && st.st_size == static_cast<off_t>(lines * 100),
            "the file's size: " + std::to_string(st.st_size));
    c.check(c.readToEnd(err).empty(), "a line on the error");
    c.end();
}

// Both streams into one pipe or one file, lines written in turn on each:
// they arrive in the turn they were written.
void oneFileKeepsTheirOrder()
{
    StreamsCase c;
    for (const bool toFile : { false, true }) {
        int reader = -1, writer = -1;
        const std::string path = c.path("both.txt");
        if (toFile) {
            writer = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        } else {
            StreamsCase::makePipe(&reader, &writer);
        }
        const int turns = 3000;
        c.runGame(writer, writer, [] {
            for (int i = 0; i < turns; ++i) {
                printf("output %d\n", i);
                CCLog("error %d", i);
            }
        });
        const std::string text = toFile ? TempDir::read(path) : c.readToEnd(reader);
        checkPairsInOrder(c, text, turns, "output", "Stage2d: error", toFile ? "file" : "pipe");
    }
    c.end();
}

// A file that refuses lines for a while (here past the size the process may
// write, as a full disk would): the lines after it arrive, the ones refused
// counted, whoever wrote them: the engine's log (standard error), C's
// buffered standard output (the scripts' `io.write`), both into one file.
void aWriteErrorCostsItsMoment()
{
    StreamsCase c;
    enum Shape { kEngineLog, kBufferedOutput, kOneFile };
    for (const Shape shape : { kEngineLog, kBufferedOutput, kOneFile }) {
        const std::string path = c.path("refusing" + std::to_string(shape) + ".txt");
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int other, otherWriter;
        StreamsCase::makePipe(&other, &otherWriter);
        const int out = shape == kEngineLog ? otherWriter : file;
        const int err = shape == kBufferedOutput ? otherWriter : file;
        if (shape == kOneFile) {
            close(otherWriter);
        }
        c.runGame(out, err, [shape] {
            const int refusing = shape == kEngineLog ? STDERR_FILENO : STDOUT_FILENO;
            // (a line in pieces, as `io.write(text, "\n")` writes it: a
            // piece C says it did not write ends the line)
            const auto say = [shape](const std::string& text) {
                if (shape == kEngineLog) {
                    CCLog("%s", text.c_str());
                } else if (fwrite(text.data(), 1, text.size(), stdout) == text.size()) {
                    fputs("\n", stdout);
                }
            };
            say("before");
            fflush(stdout);
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit);
            const rlimit full = { static_cast<rlim_t>(lseek(refusing, 0, SEEK_CUR)), limit.rlim_max };
            setrlimit(RLIMIT_FSIZE, &full);
            // (lines enough for C's buffer to be refused many times over)
            for (int i = 0; i < 500; ++i) {
                say("refused " + std::to_string(i) + " " + std::string(100, '-'));
            }
            // (what a full buffer does)
            fflush(stdout);
            setrlimit(RLIMIT_FSIZE, &limit);
            say("after 1");
            if (shape == kOneFile) {
                CCLog("the engine after");
            }
            say("after 2");
        });
        const std::string prefix = shape == kEngineLog ? "Stage2d: " : "";
        const std::string expected = prefix + "before\nStage2d: 500 log lines were lost: the output refused them\n" +
                                     prefix + "after 1\n" + (shape == kOneFile ? "Stage2d: the engine after\n" : "") +
                                     prefix + "after 2\n";
        const std::string text = TempDir::read(path);
        c.check(text == expected, "shape " + std::to_string(shape) + ": " + text);
        c.check(c.readToEnd(other).empty(), "shape " + std::to_string(shape) + ": a line on the other stream");
    }
    c.end();
}

// Into the output's process, standard output is written at each line's end:
// what the game wrote arrives however it ends, even where nothing of it runs
// at the end (a kill, an `_exit` of a C module).
void aLineIsWrittenAtItsEnd()
{
    StreamsCase c;
    for (const bool killed : { true, false }) {
        int out, outWriter;
        StreamsCase::makePipe(&out, &outWriter);
        c.runGame(outWriter, open("/dev/null", O_WRONLY | O_CLOEXEC), [killed] {
            printf("first\n");
            fputs("second\nthird", stdout);
            if (killed) {
                raise(SIGKILL);
            }
            _exit(3);
        });
        const std::string text = c.readToEnd(out);
        // (C may write a line begun along with the ones before it)
        c.check(text.compare(0, 13, "first\nsecond\n") == 0, std::string(killed ? "killed: " : "_exit: ") + text);
    }
    c.end();
}

// The process that writes the game's standard output (the output's own):
// the one of that name that holds the file `fd` (1: the game's own pipe).
pid_t outputProcess(int fd = STDOUT_FILENO)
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

// The game's own lines of a standard output of its own reach the output's
// process through memory they share: a process forked from the game writes
// through the pipe beside it (its lines among the game's as the output's
// process reads them), and a game whose output's process is gone
// writes on (its lines go with it) rather than wait for it.
void theGamesOwnLinesHaveAWayOfTheirOwn()
{
    StreamsCase c;
    int out, outWriter;
    StreamsCase::makePipe(&out, &outWriter);
    c.runGame(outWriter, open("/dev/null", O_WRONLY | O_CLOEXEC), [] {
        printf("the game's line\n");
        const pid_t child = fork();
        if (child == 0) {
            printf("a fork's line\n");
            fflush(stdout);
            _exit(0);
        }
        waitpid(child, nullptr, 0);
        printf("the game's line after it\n");
    });
    // (the fork's line among the game's as the output's process read them)
    std::string text = c.readToEnd(out);
    const size_t forks = text.find("a fork's line\n");
    c.check(forks != std::string::npos, "forked: " + text);
    text.erase(forks == std::string::npos ? text.size() : forks, 14);
    c.check(text == "the game's line\nthe game's line after it\n", "forked: " + text);

    StreamsCase::makePipe(&out, &outWriter);
    const auto begun = std::chrono::steady_clock::now();
    const int status = c.runGame(outWriter, open("/dev/null", O_WRONLY | O_CLOEXEC), [] {
        printf("before\n");
        // (the take-over returns once the output's process is made, before
        // it has its name)
        pid_t output = -1;
        stage2d_test::waitUntil([&] { return (output = outputProcess()) > 0; }, kStreamsDeadline,
                                std::chrono::milliseconds(1));
        if (output <= 0 || kill(output, SIGKILL) != 0) {
            _exit(2);
        }
        // (past all the ring and the pipe hold)
        writeNumberedLines("after", 100000, std::string(100, '-'));
    });
    c.check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "gone: status " + std::to_string(status));
    c.check(std::chrono::steady_clock::now() - begun < kStreamsDeadline, "gone: the game waited");
    c.readToEnd(out);
    c.end();
}

// The standard output into a pipe nobody reads, the error into a file: the
// error says how many of the output's lines were dropped, once the game has
// ended, while the output still waits for its reader.
void theErrorSaysWhatTheOutputDropped()
{
    StreamsCase c;
    const std::string path = c.path("err.txt");
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int out, outWriter;
    StreamsCase::makePipe(&out, &outWriter);
    const std::string filler(100, '-');
    c.runGame(outWriter, file, [&] {
        writeNumberedLines("output", 80000, filler);
        CCLog("an error line");
    });
    std::string error;
    stage2d_test::waitUntil(
        [&] {
            error = TempDir::read(path);
            return error.find("of the standard output were dropped") != std::string::npos;
        },
        kStreamsDeadline, std::chrono::milliseconds(10));
    unsigned long dropped = 0;
    c.check(sscanf(error.c_str(),
                   "Stage2d: an error line\nStage2d: %lu log lines of the standard output were dropped: it did not "
                   "take them\n",
                   &dropped) == 1 &&
                dropped > 0,
            "error: " + error);
    const LinesArrived arrived = linesArrived(c.readToEnd(out), "output", filler);
    c.check(arrived.problems.empty() && arrived.counts == 1 &&
                static_cast<unsigned long>(arrived.shown) + arrived.dropped == 80000,
            "output: " + arrived.problems);
    c.end();
}

// The line that ends the process at once (the watchdog's) follows what C's
// streams held, last.
void theLastLineComesAtOnce()
{
    StreamsCase c;
    int reader, writer;
    StreamsCase::makePipe(&reader, &writer);
    c.runGame(writer, writer, [] {
        writeNumberedLines("output", 3, "");
        const char line[] = "client: the line that ends the process\n";
        ccWriteOwnOutputAtOnce(STDERR_FILENO, line, sizeof(line) - 1);
        _exit(1);
    });
    const std::string text = c.readToEnd(reader);
    c.check(text == "output 0 \noutput 1 \noutput 2 \nclient: the line that ends the process\n", text);
    c.end();
}

// The threads of the account's processes, as its process limit counts them.
int threadsOf(uid_t account)
{
    int tasks = 0;
    DIR* processes = opendir("/proc");
    while (dirent* entry = processes ? readdir(processes) : nullptr) {
        struct stat st;
        const int pid = atoi(entry->d_name);
        const std::string folder = std::string("/proc/") + entry->d_name + "/task";
        if (pid <= 0 || stat(folder.c_str(), &st) != 0 || st.st_uid != account) {
            continue;
        }
        DIR* each = opendir(folder.c_str());
        while (dirent* task = each ? readdir(each) : nullptr) {
            tasks += task->d_name[0] != '.' ? 1 : 0;
        }
        if (each) {
            closedir(each);
        }
    }
    if (processes) {
        closedir(processes);
    }
    return tasks;
}

// From now on this process may start `forks` processes at most (a
// sanitizer's thread in them counting as one more): the next is refused, as
// on a machine at its process limit. Root is not held by the limit: it
// becomes an account nobody uses. False where the limit could not be set.
bool limitForks(int forks)
{
    if (geteuid() == 0) {
        const uid_t unused = 61000 + static_cast<uid_t>(getpid() % 1000);
        if (setgroups(0, nullptr) != 0 || setresgid(unused, unused, unused) != 0 ||
            setresuid(unused, unused, unused) != 0) {
            return false;
        }
    }
    // (each thread of the account counts)
    rlimit limit;
    getrlimit(RLIMIT_NPROC, &limit);
    limit.rlim_cur = std::min(static_cast<rlim_t>(threadsOf(getuid()) + forks), limit.rlim_max);
    return setrlimit(RLIMIT_NPROC, &limit) == 0;
}

// The output's process refused at its start, at the fork that starts it or
// at the one that makes it no child of the game's: the streams stay as they
// were, and every line arrives.
void aRefusedStartLeavesTheStreams()
{
    StreamsCase c;
    for (const int forks : { 0, 1 }) {
        const std::string what = forks == 0 ? "the first fork refused: " : "the second fork refused: ";
        int out, outWriter, err, errWriter;
        StreamsCase::makePipe(&out, &outWriter);
        StreamsCase::makePipe(&err, &errWriter);
        const int status = c.runGame(
            outWriter, errWriter,
            [] {
                writeNumberedLines("output", 7, "");
                for (int i = 0; i < 7; ++i) {
                    CCLog("error %d ", i);
                }
            },
            [forks] {
                if (!limitForks(forks)) {
                    _exit(4);
                }
            });
        c.check(WIFEXITED(status) && WEXITSTATUS(status) == 0, what + "status " + std::to_string(status));
        const LinesArrived output = linesArrived(c.readToEnd(out), "output", "");
        const LinesArrived error = linesArrived(c.readToEnd(err), "Stage2d: error", "");
        c.check(output.shown == 7 && error.shown == 7 && (output.problems + error.problems).empty(),
                what + std::to_string(output.shown) + " and " + std::to_string(error.shown) + " lines " +
                    output.problems + error.problems);
    }
    c.end();
}


// The game's own lines and those of the programs it runs, in turn on a
// standard output of its own (a pipe, a terminal): they arrive in the turn
// they were written.
void theGamesAndItsProgramsLinesKeepTheirOrder()
{
    StreamsCase c;
    for (const bool terminal : { false, true }) {
        int out = -1, outWriter = -1;
        if (terminal) {
            std::string path;
            out = openPseudoTerminal(&path);
            outWriter = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            termios raw;
            if (tcgetattr(outWriter, &raw) == 0) {
                cfmakeraw(&raw);
                tcsetattr(outWriter, TCSANOW, &raw);
            }
            fcntl(out, F_SETFL, O_NONBLOCK);
        } else {
            StreamsCase::makePipe(&out, &outWriter);
        }
        const int rounds = 100;
        c.runGame(outWriter, open("/dev/null", O_WRONLY | O_CLOEXEC), [] {
            for (int i = 0; i < rounds; ++i) {
                printf("game %d\n", i);
                if (system(("echo program " + std::to_string(i)).c_str()) != 0) {
                    _exit(2);
                }
            }
        });
        const std::string text = c.readToEnd(out);
        close(out);
        checkPairsInOrder(c, text, rounds, "game", "program", terminal ? "terminal" : "pipe");
    }
    c.end();
}

// A program the game leaves running that keeps one of its streams (the
// other redirected) holds only that one: the other's reader has its end
// when the game ends.
void aProgramHoldsOnlyTheStreamItKeeps()
{
    StreamsCase c;
    for (const bool keepsError : { true, false }) {
        const std::string what = keepsError ? "keeps the error: " : "keeps the output: ";
        int out, outWriter, err, errWriter;
        StreamsCase::makePipe(&out, &outWriter);
        StreamsCase::makePipe(&err, &errWriter);
        const std::string ended = c.path(keepsError ? "ended-error" : "ended-output");
        c.runGame(outWriter, errWriter, [&] {
            const std::string helper = "(while [ ! -e '" + ended + "' ]; do sleep 0.01; done; echo helper done" +
                                       (keepsError ? " >&2) > /dev/null &" : ") 2> /dev/null &");
            if (system(helper.c_str()) != 0) {
                _exit(2);
            }
            printf("the game's line\n");
            CCLog("the game's error line");
        });
        std::string free, held;
        c.check(readPipeToEnd(keepsError ? out : err, &free, kStreamsDeadline), what + "the other was held");
        close(open(ended.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        c.check(readPipeToEnd(keepsError ? err : out, &held, kStreamsDeadline), what + "not ended");
        const std::string output = keepsError ? free : held;
        const std::string error = keepsError ? held : free;
        c.check(output == (keepsError ? "the game's line\n" : "the game's line\nhelper done\n"), what + output);
        const std::string errorLine = "Stage2d: the game's error line\n";
        c.check(error == (keepsError ? errorLine + "helper done\n" : errorLine), what + error);
        close(out);
        close(err);
    }
    c.end();
}

// A reader that keeps up (as a file's does) gets every byte of far more than
// may wait for it, written in one go.
void aReaderThatKeepsUpGetsEveryByte()
{
    StreamsCase c;
    int out, outWriter;
    StreamsCase::makePipe(&out, &outWriter);
    const std::string line = std::string(99, 'x') + "\n";
    const long lines = 256L * 1024;
    const pid_t game = c.startGame(outWriter, open("/dev/null", O_WRONLY | O_CLOEXEC), [&] {
        for (long i = 0; i < lines; ++i) {
            fputs(line.c_str(), stdout);
        }
    });
    // (as a file's reader: each read at once, nothing kept)
    fcntl(out, F_SETFL, 0);
    size_t bytes = 0;
    std::string other;
    char buffer[65536];
    for (ssize_t n; (n = read(out, buffer, sizeof(buffer))) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        bytes += static_cast<size_t>(n);
        for (ssize_t i = 0; i < n && other.size() < 200; ++i) {
            if (buffer[i] != 'x' && buffer[i] != '\n') {
                other.assign(buffer + i, static_cast<size_t>(std::min<ssize_t>(n - i, 200)));
            }
        }
    }
    c.waitForGame(game);
    c.check(bytes == static_cast<size_t>(lines) * line.size(), "bytes: " + std::to_string(bytes) + ", " + other);
    close(out);
    c.end();
}

// The standard output's reader closes after taking a part of it, the error
// a file: the error says how many lines of the output were lost, on a line
// of its own.
void theErrorSaysWhatAClosedReaderLost()
{
    StreamsCase c;
    const std::string path = c.path("err.txt");
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int out, outWriter;
    StreamsCase::makePipe(&out, &outWriter);
    const std::string closed = c.path("closed");
    const pid_t game = c.startGame(outWriter, file, [&] {
        writeNumberedLines("output", 20000, std::string(100, '-'));
        // (the rest once its reader is gone)
        while (access(closed.c_str(), F_OK) != 0) {
            usleep(1000);
        }
        writeNumberedLines("after", 100, "");
        CCLog("the game's last line");
    });
    std::string text;
    char buffer[4096];
    while (text.size() < 64 * 1024) {
        const ssize_t n = read(out, buffer, sizeof(buffer));
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EAGAIN) {
            break;
        } else {
            pollfd ready = { out, POLLIN, 0 };
            poll(&ready, 1, 100);
        }
    }
    close(out);
    close(open(closed.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    c.waitForGame(game);
    std::string error;
    stage2d_test::waitUntil(
        [&] {
            error = TempDir::read(path);
            return error.find("were lost") != std::string::npos;
        },
        kStreamsDeadline, std::chrono::milliseconds(10));
    unsigned long lost = 0;
    c.check(sscanf(error.c_str(),
                   "Stage2d: the game's last line\nStage2d: %lu log lines of the standard output were lost: it took "
                   "no more\n",
                   &lost) == 1 &&
                lost >= 100,
            "error: " + error);
    c.end();
}

// A kill of the game's whole process group (the job's) ends the game, and
// what it wrote still reaches its reader, however late it reads.
void aKillOfTheGamesGroupLeavesItsLines()
{
    StreamsCase c;
    int out, outWriter;
    StreamsCase::makePipe(&out, &outWriter);
    const std::string filler(100, '-');
    const int status = c.runGame(
        outWriter, open("/dev/null", O_WRONLY | O_CLOEXEC),
        [&] {
            writeNumberedLines("output", 20000, filler);
            kill(0, SIGKILL);
        },
        [] { setpgid(0, 0); });
    c.check(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "status " + std::to_string(status));
    const LinesArrived arrived = linesArrived(c.readToEnd(out), "output", filler);
    c.check(arrived.problems.empty() && arrived.shown == 20000,
            "shown " + std::to_string(arrived.shown) + " " + arrived.problems);
    close(out);
    c.end();
}

// Standard output into a regular file of its own, written in blocks: a line
// is there within moments of its end, with nothing more written after it.
void aFileOfItsOwnGetsEachLineInMoments()
{
    StreamsCase c;
    const std::string path = c.path("out.txt");
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int status = c.runGame(file, open("/dev/null", O_WRONLY | O_CLOEXEC), [&] {
        printf("a line\n");
        CCLuaLog("a log line");
        if (!stage2d_test::waitUntil([&] { return TempDir::read(path) == "a line\na log line\n"; },
                                     kStreamsDeadline, std::chrono::milliseconds(5))) {
            _exit(2);
        }
        raise(SIGKILL);
    });
    c.check(WIFSIGNALED(status), "the lines did not come: " + TempDir::read(path));
    c.end();
}

// Both streams into one file that refuses a while, a line of the output cut
// by it: the count of what was refused comes on a line of its own.
void aCountNeverLandsOnACutLine()
{
    StreamsCase c;
    const std::string path = c.path("both.txt");
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    c.runGame(file, file, [] {
        printf("before\n");
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit full = { static_cast<rlim_t>(lseek(STDOUT_FILENO, 0, SEEK_CUR)) + 4, limit.rlim_max };
        setrlimit(RLIMIT_FSIZE, &full);
        printf("cut by the full file\n");
        for (int i = 0; i < 10; ++i) {
            CCLog("refused %d", i);
        }
        setrlimit(RLIMIT_FSIZE, &limit);
        CCLog("after");
    });
    const std::string text = TempDir::read(path);
    c.check(text == "before\ncut \nStage2d: 11 log lines were lost: the output refused them\nStage2d: after\n", text);
    c.end();
}

// An output that never takes a byte (/dev/full): its lines are counted on
// the other stream, and the output's process ends with the game.
void anOutputThatTakesNothingEnds()
{
    StreamsCase c;
    int err, errWriter;
    StreamsCase::makePipe(&err, &errWriter);
    c.runGame(open("/dev/full", O_WRONLY | O_CLOEXEC), errWriter, [] {
        writeNumberedLines("output", 100, "");
        fflush(stdout);
        CCLog("the game's last line");
    });
    // (the count comes when the output's pipe ends, before or after the
    // error's last line)
    const std::string error = c.readToEnd(err);
    const std::string last = "Stage2d: the game's last line\n";
    const std::string count = "Stage2d: 100 log lines of the standard output were lost: it took no more\n";
    c.check(error == last + count || error == count + last, "error: " + error);
    c.end();
}

// A stop of the output's process once the game has ended (SIGTERM) ends the
// delivery at once, what was not written counted last.
void aStopAfterTheGameEndsTheDelivery()
{
    StreamsCase c;
    int out, outWriter;
    StreamsCase::makePipe(&out, &outWriter);
    const std::string filler(100, '-');
    const int count = 20000;
    c.runGame(outWriter, open("/dev/null", O_WRONLY | O_CLOEXEC), [&] { writeNumberedLines("output", count, filler); });
    pid_t output = -1;
    stage2d_test::waitUntil([&] { return (output = outputProcess(out)) > 0; }, kStreamsDeadline,
                            std::chrono::milliseconds(1));
    c.check(output > 0 && kill(output, SIGTERM) == 0, "no output process");
    const std::string text = c.readToEnd(out);
    const LinesArrived arrived = linesArrived(text, "output", filler);
    const size_t last = text.rfind("Stage2d: ");
    unsigned long dropped = 0;
    c.check(last != std::string::npos && (last == 0 || text[last - 1] == '\n') &&
                sscanf(text.c_str() + last, "Stage2d: %lu log lines were dropped: the output was stopped\n",
                       &dropped) == 1 &&
                dropped > 0 && arrived.shown < count,
            "shown " + std::to_string(arrived.shown) + ": " + tailOf(text));
    close(out);
    c.end();
}

// What a terminal as slow as a remote session (about 100 KB/s) shows until
// it is closed (false where it was not within the deadline).
bool readSlowTerminalToEnd(int reader, std::string* text)
{
    const auto end = std::chrono::steady_clock::now() + kStreamsDeadline;
    char buffer[1024];
    while (std::chrono::steady_clock::now() < end) {
        pollfd ready = { reader, POLLIN, 0 };
        poll(&ready, 1, 100);
        const ssize_t n = read(reader, buffer, sizeof(buffer));
        if (n > 0) {
            text->append(buffer, static_cast<size_t>(n));
            usleep(10000);
        } else if (n == 0 || errno == EIO) {
            return true;
        } else if (errno != EAGAIN && errno != EINTR) {
            return false;
        }
    }
    return false;
}

// A stop of the game (its stop signal) leaves a terminal a moment more of
// what waits once the game has ended, then the rest is counted: a slow one
// is not written to for a minute after its person stopped the game. A pipe
// still gets every line, also beside a terminal that is cut; a second stop
// ends its delivery too. Where the error is not the terminal, it is a file.
void aStopOfTheGameEndsATerminalsDelivery()
{
    StreamsCase c;
    const std::string filler(100, '-');
    const int count = 20000;
    enum class Terminal { kNone, kOutput, kError };
    struct Row {
        Terminal terminal;
        bool again;
    };
    for (const Row row : { Row{ Terminal::kOutput, false }, Row{ Terminal::kNone, false },
                           Row{ Terminal::kNone, true }, Row{ Terminal::kError, false } }) {
        const char* const kinds[] = { "a pipe", "a terminal", "a pipe, the error a terminal" };
        const std::string what =
            std::string(kinds[static_cast<int>(row.terminal)]) + (row.again ? ", stopped twice: " : ": ");
        // (the terminal's reading end, and the game's)
        int terminal = -1, terminalWriter = -1;
        if (row.terminal != Terminal::kNone) {
            std::string path;
            terminal = openPseudoTerminal(&path);
            terminalWriter = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            termios raw;
            if (tcgetattr(terminalWriter, &raw) == 0) {
                cfmakeraw(&raw);
                tcsetattr(terminalWriter, TCSANOW, &raw);
            }
            fcntl(terminal, F_SETFL, O_NONBLOCK);
        }
        int out = terminal, outWriter = terminalWriter;
        if (row.terminal != Terminal::kOutput) {
            StreamsCase::makePipe(&out, &outWriter);
        }
        const std::string name = std::to_string(static_cast<int>(row.terminal)) + (row.again ? "2" : "");
        const int errWriter = row.terminal == Terminal::kError
                                  ? terminalWriter
                                  : open(c.path("errors" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        c.runGame(outWriter, errWriter, [&] {
            for (int i = 0; i < count; ++i) {
                if (i == count / 2) {
                    ccOutputGameStopped(false);
                    if (row.again) {
                        ccOutputGameStopped(true);
                    }
                }
                printf("output %d %s\n", i, filler.c_str());
                if (row.terminal == Terminal::kError) {
                    fprintf(stderr, "error %d %s\n", i, filler.c_str());
                }
            }
        });
        std::string shown;
        if (terminal >= 0) {
            c.check(readSlowTerminalToEnd(terminal, &shown), what + "the terminal not closed within the deadline");
        }
        std::string piped;
        if (row.terminal != Terminal::kOutput) {
            // (a reader that comes late, past the terminal's moment)
            std::this_thread::sleep_for(kTerminalMomentPassed);
            piped = c.readToEnd(out);
            close(out);
        }
        if (terminal >= 0) {
            close(terminal);
        }
        // the terminal's lines, or the pipe's where it was stopped twice,
        // end in the stop's count: the whole would take 20 s and more at a
        // terminal's pace
        if (row.terminal != Terminal::kNone || row.again) {
            const std::string& text = row.terminal != Terminal::kNone ? shown : piped;
            const LinesArrived arrived =
                linesArrived(text, row.terminal == Terminal::kError ? "error" : "output", filler);
            const size_t last = text.rfind("Stage2d: ");
            unsigned long dropped = 0;
            const bool counted = last != std::string::npos && (last == 0 || text[last - 1] == '\n') &&
                                 sscanf(text.c_str() + last,
                                        "Stage2d: %lu log lines were dropped: the output was stopped\n", &dropped) == 1 &&
                                 dropped > 0;
            c.check(counted && arrived.shown < count,
                    what + "shown " + std::to_string(arrived.shown) + ": " + tailOf(text));
        }
        // a pipe a first stop leaves gets every line
        if (row.terminal != Terminal::kOutput && !row.again) {
            const LinesArrived arrived = linesArrived(piped, "output", filler);
            c.check(arrived.shown == count && arrived.problems.empty() && arrived.others == 0,
                    what + "piped " + std::to_string(arrived.shown) + " " + arrived.problems + tailOf(piped));
        }
    }
    c.end();
}

} // namespace

namespace {

struct StreamsCaseRow {
    const char* name;
    void (*run)();
};

const StreamsCaseRow kStreamsCases[] = {
    { "EveryLineArrivesAfterTheEnd", everyLineArrivesAfterTheEnd },
    { "EveryMeansGoesThrough", everyMeansGoesThrough },
    { "LinesPastTheBoundAreCountedTheLatestKept", linesPastTheBoundAreCountedTheLatestKept },
    { "TheLastLinesBeforeAFaultArrive", theLastLinesBeforeAFaultArrive },
    { "AProgramOutlivesTheGame", aProgramOutlivesTheGame },
    { "AFileGetsEveryByte", aFileGetsEveryByte },
    { "OneFileKeepsTheirOrder", oneFileKeepsTheirOrder },
    { "AWriteErrorCostsItsMoment", aWriteErrorCostsItsMoment },
    { "ALineIsWrittenAtItsEnd", aLineIsWrittenAtItsEnd },
    { "TheGamesOwnLinesHaveAWayOfTheirOwn", theGamesOwnLinesHaveAWayOfTheirOwn },
    { "TheErrorSaysWhatTheOutputDropped", theErrorSaysWhatTheOutputDropped },
    { "TheLastLineComesAtOnce", theLastLineComesAtOnce },
    { "ARefusedStartLeavesTheStreams", aRefusedStartLeavesTheStreams },
    { "TheGamesAndItsProgramsLinesKeepTheirOrder", theGamesAndItsProgramsLinesKeepTheirOrder },
    { "AProgramHoldsOnlyTheStreamItKeeps", aProgramHoldsOnlyTheStreamItKeeps },
    { "AReaderThatKeepsUpGetsEveryByte", aReaderThatKeepsUpGetsEveryByte },
    { "TheErrorSaysWhatAClosedReaderLost", theErrorSaysWhatAClosedReaderLost },
    { "AKillOfTheGamesGroupLeavesItsLines", aKillOfTheGamesGroupLeavesItsLines },
    { "AFileOfItsOwnGetsEachLineInMoments", aFileOfItsOwnGetsEachLineInMoments },
    { "ACountNeverLandsOnACutLine", aCountNeverLandsOnACutLine },
    { "AnOutputThatTakesNothingEnds", anOutputThatTakesNothingEnds },
    { "AStopAfterTheGameEndsTheDelivery", aStopAfterTheGameEndsTheDelivery },
    { "AStopOfTheGameEndsATerminalsDelivery", aStopOfTheGameEndsATerminalsDelivery },
};

void PrintTo(const StreamsCaseRow& row, std::ostream* out)
{
    *out << row.name;
}

class CCStandardStreams : public ::testing::TestWithParam<StreamsCaseRow> {};

} // namespace

// Each case in a child of its own, each run by its own name.
TEST_P(CCStandardStreams, WhatIsWrittenArrivesWhateverEndsTheProcess)
{
    EXPECT_EXIT(GetParam().run(), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Each, CCStandardStreams, ::testing::ValuesIn(kStreamsCases),
                         [](const ::testing::TestParamInfo<StreamsCaseRow>& row) { return std::string(row.param.name); });
