// Whatever the game writes, by any means (the scripts' io.write, the
// engine's log lines, a script's error, a program it starts), never holds
// the game or its stop, wherever its output goes: into a pipe nobody reads
// (`client GAME | less` before the pager scrolls), a terminal paused with
// Ctrl-S, one the client has no right to open again (run as another user),
// or one read slowly. The standard error never waits behind the standard
// output. Nothing waits at the end: the output's own process writes what
// waits after the client, as its reader takes it, the lines it dropped
// counted. In each the exit function saves, and the client ends with
// status 0.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Game/ClientRun.h"
#include "support/TempDir.h"
#include "support/linux/PipeToEnd.h"
#include "support/linux/PrivateXServer.h"
#include "support/linux/PseudoTerminal.h"
#include "support/linux/XWindowDriver.h"

namespace {

const std::string kOutputGame = std::string(STAGE2D_CLIENT_FIXTURES) + "/output";

// How long a client may take to end after its stop before the case calls it
// held: far past a save on a busy machine, and short enough that a held
// client fails its case within a minute. Its start is an event like any
// other (eight clients, some with windows, start at once on a machine that
// may be loaded).
const std::chrono::seconds kEndAfterTheStop(30);
const std::chrono::seconds kStartingAtMost = stage2d_test::kEventDeadline;

// Where the game's output goes, and who reads it.
enum class Holder {
    kUnreadPipe,            // both streams into a pipe nobody reads
    kPausedTerminal,        // both into a terminal paused with Ctrl-S
    kUnreadPipeNotReopened, // a pipe nobody reads, which the client has no right to open again
    kOutputUnreadErrorFile, // the standard output into a pipe nobody reads, the error into a file
    kPipeReadSlowly,        // both into a pipe read at 20 KB/s
};

// How the game is stopped: SIGTERM; its window closed; SIGTERM, and
// another once the exit function runs, a second or more later.
enum class EndBy { kSigterm, kWindowClosed, kTwoSigterms };

struct HeldOutputRow {
    std::string game;
    Holder holder;
    EndBy end;
    // lines the error's file holds
    std::vector<std::string> errorLines = {};
    // the game hangs in a frame once its output is held, and the stop
    // comes then: the watchdog ends it (status 1, no exit function)
    bool hangs = false;

    std::string name() const
    {
        const char* const holders[] = { "into a pipe nobody reads", "into a terminal paused with Ctrl-S",
                                        "into a pipe nobody reads that it may not open again",
                                        "its output into a pipe nobody reads, its error into a file",
                                        "into a pipe read at 20 KB/s" };
        const char* const ends[] = { "SIGTERM", "the window closed", "two SIGTERMs" };
        return game + ", " + holders[static_cast<int>(holder)] + ", by " + ends[static_cast<int>(end)] +
               (hangs ? ", hung" : "");
    }
};

struct HeldOutputRun {
    std::unique_ptr<TempDir> tmp;
    std::unique_ptr<PrivateXServer> server;
    std::unique_ptr<ChildProcess> client;
    int reader = -1;   // the pipe's reading end, or the terminal's master
    int terminal = -1; // the paused terminal, held open by the test
    std::string read;  // what the reader took
    // when the game said it started; what the pipe held when last looked
    // at, and since when
    std::chrono::steady_clock::time_point startedAt;
    int pipeHeld = -1;
    std::chrono::steady_clock::time_point heldSince;
    bool stopped = false;
    bool secondSent = false;
    bool ended = false;
    bool held = false;
    std::chrono::steady_clock::time_point stoppedAt;
    ChildRun run;

    ~HeldOutputRun()
    {
        for (int fd : { reader, terminal }) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    std::string home() const { return tmp->path() + "home/stage2d/"; }
    bool recorded(const std::string& line) const
    {
        return TempDir::read(home() + "record.txt").find(line + "\n") != std::string::npos;
    }
    void take(size_t most)
    {
        char taken[4096];
        for (ssize_t n; most > 0 && (n = ::read(reader, taken, std::min(sizeof(taken), most))) > 0;) {
            read.append(taken, static_cast<size_t>(n));
            most -= static_cast<size_t>(n);
        }
    }
};

void startHeldOutputRow(const HeldOutputRow& row, HeldOutputRun* run)
{
    run->tmp.reset(new TempDir());
    run->tmp->mkdir("home/stage2d");
    std::vector<std::string> env = { "OUTPUT_CASE=" + row.game, "XDG_DATA_HOME=" + run->tmp->path() + "home",
                                     std::string("TEST_CMODULE=") + STAGE2D_TEST_CMODULE };
    std::vector<std::string> args;
    std::string script = "exec \"$@\" >\"$OUTPUT\" 2>&1";
    std::string output;
    if (row.holder == Holder::kPausedTerminal) {
        run->reader = openPseudoTerminal(&output);
        ASSERT_GE(run->reader, 0);
        run->terminal = open(output.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(run->terminal, 0);
        // (as Ctrl-S does)
        ASSERT_EQ(tcflow(run->terminal, TCOOFF), 0);
    } else {
        output = run->tmp->path() + "output";
        ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
        run->reader = open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(run->reader, 0);
    }
    if (row.holder == Holder::kOutputUnreadErrorFile) {
        script = "exec \"$@\" >\"$OUTPUT\" 2>\"$OUTPUT_ERRORS\"";
        env.push_back("OUTPUT_ERRORS=" + run->tmp->path() + "errors.txt");
    }
    if (row.holder == Holder::kUnreadPipeNotReopened) {
        // The pipe as another user's: opened, then its permissions taken
        // away, and the client without the power to pass over them.
        script = "exec 3>\"$OUTPUT\" && chmod 0 \"$OUTPUT\" && exec \"$@\" >&3 2>&3 3>&-";
        if (geteuid() == 0) {
            args.insert(args.end(), { "/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search" });
        }
    }
    if (row.end == EndBy::kWindowClosed) {
        run->server.reset(new PrivateXServer());
        env.push_back("DISPLAY=" + run->server->display());
    }
    if (row.end == EndBy::kTwoSigterms) {
        env.push_back("OUTPUT_EXIT_AWAITS=second");
    }
    env.push_back("OUTPUT=" + output);
    args.insert(args.begin(), { "-c", script, "sh" });
    args.push_back(STAGE2D_CLIENT_PROGRAM);
    if (row.end == EndBy::kWindowClosed) {
        args.push_back("--window");
    }
    args.push_back(kOutputGame);
    run->client.reset(new ChildProcess("/bin/sh", args, run->tmp->path(), env));
}

// Whether the game's output is held now, once it has started: an unread
// pipe that holds something, unchanged for a while (the game writes every
// frame, so the pipe is full); a paused terminal a second after the start.
// One read slowly at once.
bool outputHeld(const HeldOutputRow& row, HeldOutputRun* run, std::chrono::steady_clock::time_point now)
{
    if (row.holder == Holder::kPipeReadSlowly) {
        return true;
    }
    if (row.holder == Holder::kPausedTerminal) {
        return now >= run->startedAt + std::chrono::seconds(1);
    }
    int held = 0;
    if (ioctl(run->reader, FIONREAD, &held) == 0 && held != run->pipeHeld) {
        run->pipeHeld = held;
        run->heldSince = now;
    }
    return run->pipeHeld >= 16 * 1024 && now >= run->heldSince + std::chrono::milliseconds(500);
}

void stopHeldOutputRow(const HeldOutputRow& row, HeldOutputRun* run)
{
    if (row.end == EndBy::kWindowClosed) {
        Display* display = XOpenDisplay(run->server->display().c_str());
        ASSERT_NE(display, nullptr);
        const Window window = waitForShownWindow(display);
        ASSERT_NE(window, 0u);
        closeWindowAsTheWindowManagerDoes(display, window);
        XSync(display, False);
        XCloseDisplay(display);
    } else {
        kill(run->client->pid(), SIGTERM);
    }
}

// Runs the rows' clients at once: each is stopped once it has started, and
// must end within kEndAfterTheStop; then each end is checked.
void runHeldOutputRows(const std::vector<HeldOutputRow>& rows)
{
    std::vector<HeldOutputRun> runs(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        startHeldOutputRow(rows[i], &runs[i]);
    }
    const auto begun = std::chrono::steady_clock::now();
    const auto deadline = std::chrono::steady_clock::now() + stage2d_test::kEventDeadline;
    for (size_t left = rows.size(); left > 0 && std::chrono::steady_clock::now() < deadline;) {
        const auto now = std::chrono::steady_clock::now();
        for (size_t i = 0; i < rows.size(); ++i) {
            const HeldOutputRow& row = rows[i];
            HeldOutputRun& run = runs[i];
            if (run.ended) {
                continue;
            }
            if (row.holder == Holder::kPipeReadSlowly) {
                // (400 bytes every 20 ms)
                run.take(400);
            }
            if (run.startedAt == std::chrono::steady_clock::time_point() && run.recorded("started")) {
                run.startedAt = now;
            }
            // (a game that cannot get that far, its output holding it, is
            // stopped all the same after a while)
            const bool started = run.startedAt != std::chrono::steady_clock::time_point();
            const bool late = started && now >= run.startedAt + kEndAfterTheStop;
            const bool held = !run.stopped && started && (outputHeld(row, &run, now) || late);
            if (held && row.hangs && !run.recorded("hanging") && !late) {
                run.tmp->write("home/stage2d/hang", "");
            } else if (held) {
                stopHeldOutputRow(row, &run);
                run.stopped = true;
                run.stoppedAt = now;
            }
            // (the exit function waits for the second, which comes a
            // second or more after the first)
            if (row.end == EndBy::kTwoSigterms && run.stopped && !run.secondSent &&
                now >= run.stoppedAt + std::chrono::milliseconds(1100)) {
                kill(run.client->pid(), SIGTERM);
                run.tmp->write("home/stage2d/second", "");
                run.secondSent = true;
            }
            if (run.stopped && !run.client->running()) {
                run.run = run.client->wait();
                run.ended = true;
                --left;
            } else if ((run.stopped && now >= run.stoppedAt + kEndAfterTheStop) ||
                       (!run.stopped && !started && now >= begun + kStartingAtMost)) {
                run.held = true;
                kill(run.client->pid(), SIGKILL);
                run.run = run.client->wait();
                run.ended = true;
                --left;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const HeldOutputRow& row = rows[i];
        SCOPED_TRACE(row.name());
        HeldOutputRun& run = runs[i];
        ASSERT_TRUE(run.ended) << "the game did not start";
        EXPECT_TRUE(run.stopped) << "the game did not start within " << kStartingAtMost.count() << " s";
        // (what the output's process holds comes after the client's end)
        if (row.holder != Holder::kPausedTerminal) {
            EXPECT_TRUE(readPipeToEnd(run.reader, &run.read, kEndAfterTheStop)) << "the output never ended";
        }
        const std::string tail = run.read.substr(run.read.size() > 2000 ? run.read.size() - 2000 : 0);
        EXPECT_FALSE(run.held && run.stopped) << "still running " << kEndAfterTheStop.count() << " s after the stop\n"
                                              << tail;
        const std::string errors = TempDir::read(run.tmp->path() + "errors.txt");
        for (const char* never : { "AddressSanitizer", "runtime error" }) {
            EXPECT_EQ(run.read.find(never), std::string::npos) << never;
            EXPECT_EQ(errors.find(never), std::string::npos) << never;
        }
        const std::string record = TempDir::read(run.home() + "record.txt");
        if (row.hangs) {
            // the watchdog's line last, a line of its own
            static const std::regex end("\nclient: [^\n]*; ending at once\n$");
            EXPECT_TRUE(std::regex_search(run.read, end)) << tail;
            EXPECT_EQ(run.run.status, 1) << tail;
            EXPECT_EQ(lines(record), (std::vector<std::string>{ "launch", "started", "hanging" }));
            continue;
        }
        EXPECT_EQ(run.read.find("nothing moved"), std::string::npos);
        EXPECT_EQ(run.run.status, 0) << tail;
        EXPECT_EQ(lines(record), (std::vector<std::string>{ "launch", "started", "destroyed" }));
        EXPECT_NE(TempDir::read(run.home() + "Preferences.plist").find("<key>exitSave</key>"), std::string::npos)
            << "the exit function's save";
        for (const std::string& line : row.errorLines) {
            EXPECT_NE(errors.find(line), std::string::npos) << line << "\n" << errors;
        }
    }
}

} // namespace

// The game's io.write each frame, the engine's lines each frame where the
// client may not open its output again, script errors beside an unread
// standard output, a burst read slowly, a second SIGTERM: each stop ends
// within seconds, the exit function saving, and what the game wrote reaches
// the reader once it reads. A frame that hangs is ended by the watchdog,
// whose line comes last.
TEST(ClientOutput, WhatTheGameWritesNeverHoldsItsStop)
{
    runHeldOutputRows({
        { "io.write each frame", Holder::kUnreadPipe, EndBy::kSigterm },
        { "io.write each frame", Holder::kUnreadPipe, EndBy::kWindowClosed },
        { "io.write each frame", Holder::kPausedTerminal, EndBy::kSigterm },
        { "log lines each frame", Holder::kUnreadPipeNotReopened, EndBy::kSigterm },
        { "an error each frame", Holder::kOutputUnreadErrorFile, EndBy::kSigterm,
          { "a line of io.stderr\n", "a line of a program the game started\n", "[LUA ERROR] ",
            ": the error of frame 1\n", ": the error of frame 5\n", "Stage2d: client: ending on signal 15\n" } },
        { "burst", Holder::kPipeReadSlowly, EndBy::kSigterm },
        { "burst", Holder::kUnreadPipe, EndBy::kTwoSigterms },
        { "log lines, then a frame that hangs", Holder::kUnreadPipe, EndBy::kSigterm, {}, true },
    });
}

// A million empty lines into a pipe nobody reads cost what the output's
// bound allows, not a record each: the client's peak memory, beside that of
// the same game writing them to /dev/null.
TEST(ClientOutput, ManyEmptyLinesCostTheirBytes)
{
    auto peakAfterTheLines = [](bool unread) {
        TempDir tmp;
        const std::string output = tmp.path() + "output";
        int reader = -1;
        if (unread) {
            EXPECT_EQ(mkfifo(output.c_str(), 0600), 0);
            reader = open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
        ChildProcess client("/bin/sh",
                            { "-c", "exec \"$@\" >\"$OUTPUT\" 2>&1", "sh", STAGE2D_CLIENT_PROGRAM, kOutputGame },
                            tmp.path(),
                            { "OUTPUT_CASE=empty lines", "XDG_DATA_HOME=" + tmp.path() + "home",
                              "OUTPUT=" + (unread ? output : std::string("/dev/null")) });
        long peak = -1;
        if (!waitForRecord(tmp.path() + "home/stage2d/record.txt", "started", static_cast<int>(kStartingAtMost.count()))
                 .empty()) {
            // (a moment for the last lines to reach the queue)
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const std::string status = TempDir::read("/proc/" + std::to_string(client.pid()) + "/status");
            const size_t at = status.find("VmHWM:");
            peak = at == std::string::npos ? -1 : std::stol(status.substr(at + 6)) / 1024;
        }
        kill(client.pid(), SIGTERM);
        const ChildRun run = client.wait(static_cast<int>(kEndAfterTheStop.count()));
        std::string read;
        if (reader >= 0) {
            char taken[4096];
            for (ssize_t n; (n = ::read(reader, taken, sizeof(taken))) > 0;) {
                read.append(taken, static_cast<size_t>(n));
            }
            close(reader);
        }
        EXPECT_EQ(run.status, 0) << run.err << read.substr(read.size() > 2000 ? read.size() - 2000 : 0);
        return peak;
    };
    const long unread = peakAfterTheLines(true);
    const long discarded = peakAfterTheLines(false);
    ASSERT_GT(unread, 0);
    ASSERT_GT(discarded, 0);
    EXPECT_LT(unread - discarded, 32) << "MiB: " << unread << " into an unread pipe, " << discarded
                                      << " into /dev/null";
}

// A Ctrl-C with the client's output on a terminal slower than its burst (a
// remote session, 100 KB/s): the client ends with its save, and the terminal
// gets a moment more of what waits, then a count of the rest and the end's
// lines (the stop's among them), not a minute of lines a person asked to
// end. Meanwhile the client is still the terminal's foreground process (its
// shell's prompt comes after its lines), so that a second Ctrl-C reaches it,
// and ends the lines at once: the terminal gets little more than the count
// and the end's lines after it. (The second comes within the terminal's
// moment, a product's clock: a run whose client ended in order before the
// test, kept from running by a busy machine, could send it is run again,
// for a while far past what such a machine needs.)
TEST(ClientOutput, AStopOnASlowTerminalEndsItsLines)
{
    const auto runAgainUntil = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int round = 0; round < 2;) {
        const bool again = round > 0;
        SCOPED_TRACE(again ? "Ctrl-C, then again after the game's end" : "one Ctrl-C");
        TempDir tmp;
        tmp.mkdir("home/stage2d");
        std::string terminal;
        const int reader = openPseudoTerminal(&terminal);
        ASSERT_GE(reader, 0);
        fcntl(reader, F_SETFL, O_NONBLOCK);
        // (held open until the client has its own, raw: lines as written)
        int held = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        termios raw;
        ASSERT_EQ(tcgetattr(held, &raw), 0);
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(held, TCSANOW, &raw), 0);
        // (the exit function waits for the test's word: the second Ctrl-C
        // comes a second after the first, as a person's, and after the end)
        ChildProcess client("/bin/sh", { "-c", "exec \"$@\" >\"$OUTPUT\" 2>&1", "sh", STAGE2D_CLIENT_PROGRAM, kOutputGame },
                            tmp.path(),
                            { "OUTPUT_CASE=burst", "XDG_DATA_HOME=" + tmp.path() + "home", "OUTPUT=" + terminal,
                              "OUTPUT_EXIT_AWAITS=go" });
        const std::string home = tmp.path() + "home/stage2d/";
        using Clock = std::chrono::steady_clock;
        std::string read;
        Clock::time_point stopped, destroyed, second;
        size_t readAtTheSecond = 0;
        bool closed = false;
        bool runningAtTheSecond = false;
        ChildRun run;
        bool ended = false;
        const auto deadline = Clock::now() + stage2d_test::kEventDeadline;
        while (!closed && Clock::now() < deadline) {
            // (1 KB every 10 ms)
            char taken[1024];
            const ssize_t n = ::read(reader, taken, sizeof(taken));
            if (n > 0) {
                read.append(taken, static_cast<size_t>(n));
            }
            closed = n == 0 || (n < 0 && errno == EIO);
            const auto now = Clock::now();
            const std::string record = TempDir::read(home + "record.txt");
            if (held >= 0 && record.find("started\n") != std::string::npos) {
                close(held);
                held = -1;
                kill(client.pid(), SIGINT);
                stopped = now;
            }
            if (held < 0 && now - stopped > std::chrono::milliseconds(900) && access((home + "go").c_str(), F_OK) != 0) {
                tmp.write("home/stage2d/go", "");
            }
            if (destroyed == Clock::time_point() && record.find("destroyed\n") != std::string::npos) {
                destroyed = now;
            }
            if (again && second == Clock::time_point() && destroyed != Clock::time_point() &&
                now - destroyed > std::chrono::milliseconds(200) && now - stopped > std::chrono::milliseconds(1100)) {
                runningAtTheSecond = !ended && client.running();
                if (runningAtTheSecond) {
                    kill(client.pid(), SIGINT);
                }
                second = now;
                readAtTheSecond = read.size();
            }
            if (held < 0 && !ended && !client.running()) {
                run = client.wait();
                ended = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (held >= 0) {
            close(held);
        }
        close(reader);
        // (its end comes with its terminal's last line, or a moment after,
        // however late a busy machine runs it)
        for (const auto until = Clock::now() + stage2d_test::kEventDeadline;
             !ended && client.running() && Clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            if (client.running()) {
                kill(client.pid(), SIGKILL);
            }
            run = client.wait();
        }
        const std::string tail = read.substr(read.size() > 2000 ? read.size() - 2000 : 0);
        if (again && !runningAtTheSecond && run.status == 0 &&
            read.find("log lines were dropped: the output was stopped\n") != std::string::npos &&
            Clock::now() < runAgainUntil) {
            continue;
        }
        ASSERT_LT(held, 0) << "the game did not start";
        EXPECT_TRUE(closed) << "the terminal was written to for " << stage2d_test::kEventDeadline.count() << " s\n"
                            << tail;
        EXPECT_EQ(run.status, 0) << tail;
        EXPECT_NE(TempDir::read(home + "Preferences.plist").find("<key>exitSave</key>"), std::string::npos)
            << "the exit function's save";
        // (the whole burst would take ten seconds at that pace; the end's
        // lines, the burst's none, follow the one count)
        static const std::regex count("\nStage2d: [1-9][0-9]* log lines were dropped: the output was "
                                      "stopped\n((?!burst line|Stage2d: [0-9]+ log lines)[^\n]*\n)*$");
        EXPECT_TRUE(std::regex_search(read, count)) << tail;
        const size_t counted = read.rfind("log lines were dropped: the output was stopped\n");
        EXPECT_NE(read.find("Stage2d: client: ending on signal 2\n", counted == std::string::npos ? 0 : counted),
                  std::string::npos)
            << tail;
        EXPECT_EQ(read.find("burst line 10000 "), std::string::npos) << tail;
        if (again) {
            ASSERT_NE(second, Clock::time_point()) << "the game did not end";
            EXPECT_TRUE(runningAtTheSecond) << "the client had ended while its terminal was written to: a second "
                                               "Ctrl-C would have reached the shell";
            // (the write under way, the count and the end's lines: not the
            // moment more a first stop leaves, 100 KB at that pace)
            EXPECT_LT(read.size() - readAtTheSecond, 48u * 1024) << tail;
        }
        ++round;
    }
}
