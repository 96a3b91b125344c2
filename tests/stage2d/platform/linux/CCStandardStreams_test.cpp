// Whatever a process that took its standard output and error over writes
// there, by any means, reaches the reader however late or slowly it reads;
// what is dropped (past what may wait for a reader that does not read) is
// counted, the latest lines kept; a regular file gets every byte, each line
// in moments; both streams into one file, and the process's lines and its
// programs', keep their order; a write error that passes costs only its
// moment. (How the process's end and its stops meet its readers:
// CCStandardStreamsEnds_test.cpp.)

#include "StreamsCaseSupport.h"

#include <atomic>

#include "platform/linux/CCOutputKeeper.h"

namespace {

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

// A reader that keeps up (as a file's does) gets every line of far more
// than may wait for it, written in one go. The output waits a moment for a
// reader that leaves its pipe full before it drops lines: a reader that
// may have left it full for half that moment or more (from the call of one
// read to the return of the next that found the pipe full, by its own
// clock, so that a machine that kept it from running counts) did not keep
// up, and may only have lost lines that are counted. Such a case is run
// again until its reader keeps up, for a while far past what a crowded
// machine needs.
void aReaderThatKeepsUpGetsEveryByte()
{
    using Clock = std::chrono::steady_clock;
    StreamsCase c;
    const Clock::duration kUnreadAtMost = std::chrono::milliseconds(100);
    const std::string filler(88, 'x');
    const int lines = 256 * 1024;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
    for (int attempt = 1;; ++attempt) {
        int out, outWriter;
        StreamsCase::makePipe(&out, &outWriter);
        Clock::time_point called = Clock::now();
        const pid_t game = c.startGame(outWriter, open("/dev/null", O_WRONLY | O_CLOEXEC),
                                       [&] { writeNumberedLines("line", lines, filler); });
        // (as a file's reader: each read at once, all the pipe holds, nothing
        // kept; a pipe of whole pages is full only past its last page's room)
        fcntl(out, F_SETFL, 0);
        const long pipeSize = fcntl(out, F_GETPIPE_SZ);
        std::vector<char> buffer(static_cast<size_t>(std::max(pipeSize, 65536L)));
        const ssize_t full = static_cast<ssize_t>(buffer.size()) - 4096;
        std::string text;
        text.reserve(static_cast<size_t>(lines) * 100);
        Clock::duration unread = Clock::duration::zero();
        for (;;) {
            const ssize_t n = read(out, buffer.data(), buffer.size());
            if (n > full) {
                unread = std::max(unread, Clock::now() - called);
            }
            if (n == 0 || (n < 0 && errno != EINTR)) {
                break;
            }
            if (n > 0) {
                text.append(buffer.data(), static_cast<size_t>(n));
            }
            called = Clock::now();
        }
        c.waitForGame(game);
        close(out);
        const LinesArrived arrived = linesArrived(text, "line", filler);
        const std::string attemptSaid =
            "attempt " + std::to_string(attempt) + ", unread for up to " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(unread).count()) + " ms: ";
        c.check(arrived.problems.empty() && arrived.others == 0,
                attemptSaid + arrived.problems + std::to_string(arrived.others) + " other lines");
        c.check(static_cast<unsigned long>(arrived.shown) + arrived.dropped == static_cast<unsigned long>(lines),
                attemptSaid + std::to_string(arrived.shown) + " lines shown, " + std::to_string(arrived.dropped) +
                    " counted");
        const bool every = arrived.shown == lines;
        const bool keptUp = unread < kUnreadAtMost;
        if (every || keptUp || Clock::now() > deadline) {
            c.check(keptUp || every, attemptSaid + "the reader never kept up");
            c.check(every, attemptSaid + std::to_string(lines - arrived.shown) + " lines lost");
            break;
        }
    }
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

const StreamsCaseRow kStreamsCases[] = {
    { "EveryLineArrivesAfterTheEnd", everyLineArrivesAfterTheEnd },
    { "EveryMeansGoesThrough", everyMeansGoesThrough },
    { "LinesPastTheBoundAreCountedTheLatestKept", linesPastTheBoundAreCountedTheLatestKept },
    { "AFileGetsEveryByte", aFileGetsEveryByte },
    { "OneFileKeepsTheirOrder", oneFileKeepsTheirOrder },
    { "AWriteErrorCostsItsMoment", aWriteErrorCostsItsMoment },
    { "ALineIsWrittenAtItsEnd", aLineIsWrittenAtItsEnd },
    { "TheGamesOwnLinesHaveAWayOfTheirOwn", theGamesOwnLinesHaveAWayOfTheirOwn },
    { "TheErrorSaysWhatTheOutputDropped", theErrorSaysWhatTheOutputDropped },
    { "TheGamesAndItsProgramsLinesKeepTheirOrder", theGamesAndItsProgramsLinesKeepTheirOrder },
    { "AProgramHoldsOnlyTheStreamItKeeps", aProgramHoldsOnlyTheStreamItKeeps },
    { "AReaderThatKeepsUpGetsEveryByte", aReaderThatKeepsUpGetsEveryByte },
    { "TheErrorSaysWhatAClosedReaderLost", theErrorSaysWhatAClosedReaderLost },
    { "AFileOfItsOwnGetsEachLineInMoments", aFileOfItsOwnGetsEachLineInMoments },
    { "ACountNeverLandsOnACutLine", aCountNeverLandsOnACutLine },
};

} // namespace

STREAMS_CASES(CCStandardStreams, kStreamsCases);

// What the output keeps while its writer waits in vain for room: a writer
// that a busy machine has not run since its output made room is waited for,
// however long, rather than lines dropped as if the output took nothing.
TEST(CCOutputKeeper, AWriterNotRunSinceItsOutputMadeRoomIsWaitedFor)
{
    int ends[2] = { -1, -1 };
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    output::Keeper k;
    output::Destination& d = k.to[0];
    d.fd = ends[1];
    d.pipe = true;
    // more than may wait; the writer last took bytes long ago, and waits for
    // room the (empty) pipe has
    d.kept.assign(8 * 1024 * 1024, '-');
    d.kept.back() = '\n';
    d.awaitingOutput = true;
    d.awaitingRoom = true;
    d.tookLast = output::Clock::now() - std::chrono::seconds(10);
    std::atomic<bool> returned{ false };
    std::thread taker([&] {
        std::unique_lock<std::mutex> hold(k.lock);
        output::keep(k, d, hold, "a line\n", 7);
        returned = true;
    });
    // (far past the output's own wait)
    std::this_thread::sleep_for(std::chrono::seconds(1));
    {
        std::lock_guard<std::mutex> hold(k.lock);
        EXPECT_FALSE(returned.load()) << "the line was not waited for";
        // the writer runs at last, and its output takes all that waited
        d.awaitingOutput = false;
        d.awaitingRoom = false;
        d.at = d.kept.size();
        k.changed.notify_all();
    }
    taker.join();
    EXPECT_FALSE(d.dropping);
    EXPECT_EQ(d.dropped, 0u);
    EXPECT_EQ(d.kept.substr(d.at), "a line\n");
    close(ends[0]);
    close(ends[1]);
}
