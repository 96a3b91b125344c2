// However the process that took its standard output and error over ends (an
// exit, a fault, an abort, a kill of its group, a stop), what it wrote
// reaches the reader, and a program it started writes on after its end; a
// stop ends a terminal's lines after a moment, with a count, and an output
// that takes nothing ends its process; a start that cannot be made leaves
// the streams as they were.

#include "StreamsCaseSupport.h"

namespace {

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

// An output that takes nothing, held past the game's end by a program it
// started (which holds none of the error): the error's reader gets the
// count of what the game wrote there before its end, which no end of the
// output's pipe says while the program lives.
void theCountComesWhileAProgramHoldsTheOutput()
{
    StreamsCase c;
    int err, errWriter;
    StreamsCase::makePipe(&err, &errWriter);
    const std::string program = c.path("program");
    c.runGame(open("/dev/full", O_WRONLY | O_CLOEXEC), errWriter, [&] {
        writeNumberedLines("output", 100, "");
        fflush(stdout);
        if (system(("sleep 1000 2>/dev/null & echo $! > '" + program + "'").c_str()) != 0) {
            _exit(2);
        }
        CCLog("the game's last line");
    });
    const std::string error = c.readToEnd(err);
    const pid_t running = static_cast<pid_t>(atoi(TempDir::read(program).c_str()));
    c.check(running > 0 && kill(running, SIGKILL) == 0, "no program");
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
// is not written to for a minute after its person stopped the game. The
// latest lines the game wrote after the stop (its end's) follow the count.
// A pipe still gets every line, also beside a terminal that is cut; a second
// stop ends its delivery too. Where the error is not the terminal, it is a
// file.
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
            fprintf(row.terminal == Terminal::kError ? stderr : stdout, "the game's end line\n");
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
            const std::string endLine = "\nthe game's end line\n";
            const bool endsWithIt = text.size() > endLine.size() &&
                                    text.compare(text.size() - endLine.size(), endLine.size(), endLine) == 0;
            c.check(endsWithIt && text.rfind(endLine) > last, what + "no end line after the count: " + tailOf(text));
        }
        // a pipe a first stop leaves gets every line
        if (row.terminal != Terminal::kOutput && !row.again) {
            const LinesArrived arrived = linesArrived(piped, "output", filler);
            // (the end line too, where the error is no terminal)
            const int others = row.terminal == Terminal::kNone ? 1 : 0;
            c.check(arrived.shown == count && arrived.problems.empty() && arrived.others == others,
                    what + "piped " + std::to_string(arrived.shown) + " " + arrived.problems + tailOf(piped));
        }
    }
    c.end();
}

const StreamsCaseRow kEndCases[] = {
    { "TheLastLinesBeforeAFaultArrive", theLastLinesBeforeAFaultArrive },
    { "AProgramOutlivesTheGame", aProgramOutlivesTheGame },
    { "TheLastLineComesAtOnce", theLastLineComesAtOnce },
    { "ARefusedStartLeavesTheStreams", aRefusedStartLeavesTheStreams },
    { "AKillOfTheGamesGroupLeavesItsLines", aKillOfTheGamesGroupLeavesItsLines },
    { "AnOutputThatTakesNothingEnds", anOutputThatTakesNothingEnds },
    { "TheCountComesWhileAProgramHoldsTheOutput", theCountComesWhileAProgramHoldsTheOutput },
    { "AStopAfterTheGameEndsTheDelivery", aStopAfterTheGameEndsTheDelivery },
    { "AStopOfTheGameEndsATerminalsDelivery", aStopOfTheGameEndsATerminalsDelivery },
};

} // namespace

STREAMS_CASES(CCStandardStreamsEnds, kEndCases);
