// Whatever the process writes to its standard output and error, by any
// means, never waits for the reader once the output is taken over: what a
// pipe does not take at once waits, in order, and reaches the reader however
// late it reads; only lines past what may wait are dropped, counted in one
// line where the output takes lines again; a line of one stream never waits
// behind the other, nor is spliced into it where both go to one file; and the
// end waits for the reader no longer than it is given, counting the rest.
//
// The output is taken over in a child process of the test's own (a death
// test's), whose standard output and error are pipes the case reads; what
// the case finds wrong ends the child with status 1 and its text. A child
// whose writes wait for a reader that does not read ends after 45 s.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/CCCommon.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCStandardStreams.h"
#include "support/EventWait.h"

USING_NS_CC;

namespace {

// The child's standard output and error, pipes nobody reads until the case
// does (one pipe for both where they go to one file), taken over.
class TakenOverOutput {
public:
    explicit TakenOverOutput(bool oneFile = false)
    {
        // (the death test's standard error takes what the case finds)
        m_report = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        alarm(45);
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || (!oneFile && pipe2(err, O_CLOEXEC) != 0)) {
            check(false, "no pipes");
            end();
        }
        if (oneFile) {
            err[0] = out[0];
            err[1] = out[1];
        }
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[1]);
        if (!oneFile) {
            close(err[1]);
        }
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        fcntl(err[0], F_SETFL, O_NONBLOCK);
        output = out[0];
        error = err[0];
        ccTakeOverStandardStreams();
    }

    // The reading ends of the standard output's and error's files.
    int output = -1;
    int error = -1;

    // What the file holds now, at most `most` bytes.
    static std::string take(int reader, size_t most = ~size_t(0))
    {
        std::string text;
        char buffer[4096];
        for (ssize_t n; most > 0 && (n = read(reader, buffer, std::min(sizeof(buffer), most))) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
            most -= static_cast<size_t>(n);
        }
        return text;
    }

    // Reads 16 KiB a millisecond until `ending` has arrived at the end of
    // all read; what was read.
    static std::string takeUntil(int reader, const std::string& ending)
    {
        std::string text;
        stage2d_test::waitUntil(
            [&] {
                text += take(reader, 16 * 1024);
                return text.size() >= ending.size() &&
                       text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
            },
            std::chrono::seconds(50), std::chrono::milliseconds(1));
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

    [[noreturn]] void end() { _exit(m_failed ? 1 : 0); }

private:
    int m_report = -1;
    bool m_failed = false;
};

void logNumberedLines(int count, const std::string& filler)
{
    for (int i = 0; i < count; ++i) {
        CCLog("line %d %s", i, filler.c_str());
    }
}

struct LinesArrived {
    int shown = 0;
    unsigned long dropped = 0;
    unsigned long droppedAtTheEnd = 0;
    std::string endReason;
    int others = 0;
    bool countLast = false;
    std::string problems;
};

// Whole lines in order: the numbered lines, the counts and the others.
LinesArrived linesArrived(const std::string& out, const std::string& filler)
{
    LinesArrived arrived;
    int next = 0;
    size_t at = 0;
    for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = out.substr(at, end - at);
        int n = -1;
        unsigned long d = 0;
        char why[96] = "";
        arrived.countLast = false;
        if (sscanf(line.c_str(), "Stage2d: line %d", &n) == 1) {
            if (line != "Stage2d: line " + std::to_string(n) + " " + filler || n < next) {
                arrived.problems += "out of order or cut: " + line.substr(0, 40) + "\n";
            }
            next = n + 1;
            ++arrived.shown;
        } else if (sscanf(line.c_str(), "Stage2d: %lu log lines were dropped at the end: %95[^\n]", &d, why) == 2) {
            arrived.droppedAtTheEnd += d;
            arrived.endReason = why;
            arrived.countLast = true;
        } else if (sscanf(line.c_str(), "Stage2d: %lu log lines were dropped: %95[^\n]", &d, why) == 2) {
            if (std::string(why) != "the output did not take them") {
                arrived.problems += "count: " + line + "\n";
            }
            arrived.dropped += d;
        } else {
            ++arrived.others;
        }
    }
    if (at != out.size()) {
        arrived.problems += "a line cut short at the end: " + out.substr(at, 40) + "\n";
    }
    return arrived;
}

// ---- the cases, each in a child of its own

// Far more than the pipe holds, nobody reading meanwhile: the writes
// return, and every line arrives, in order, as the pipe is read slowly.
void ownLinesArrive()
{
    TakenOverOutput o;
    const int count = 5000;
    const std::string filler(100, '-');
    logNumberedLines(count, filler);
    CCLog("the last line");
    const LinesArrived arrived = linesArrived(o.takeUntil(o.error, "Stage2d: the last line\n"), filler);
    o.check(arrived.problems.empty(), arrived.problems);
    o.check(arrived.shown == count, "lines shown: " + std::to_string(arrived.shown));
    o.check(arrived.dropped == 0 && arrived.others == 1, "dropped or others");
    o.end();
}

// Once the pipe is full, each means of writing to the standard output and
// error goes through all the same: C's streams (as Lua's io library
// writes), the engine's lines, the descriptors themselves, and a program
// the process starts, which inherits them. Within a stream, what C's
// stream holds comes before the engine's line written after it.
void everyMeansGoesThrough()
{
    TakenOverOutput o;
    const std::string filler(100, '=');
    for (int i = 0; i < 10000; ++i) {
        CCLuaLog(("filler " + filler).c_str());
    }
    fputs("Loading... ", stdout);
    CCLuaLog("done");
    fflush(stdout);
    const char raw[] = "written to descriptor 1\n";
    o.check(write(STDOUT_FILENO, raw, sizeof(raw) - 1) == static_cast<ssize_t>(sizeof(raw) - 1), "write(1)");
    o.check(system("echo a line of a program it started; echo its error line >&2") == 0, "the program");
    fputs("an error line of C's stream\n", stderr);
    CCLuaLog("the last line");
    fflush(stdout);
    const std::string out = o.takeUntil(o.output, "the last line\n");
    for (const char* line :
         { "\nLoading... done\n", "\nwritten to descriptor 1\n", "\na line of a program it started\n" }) {
        o.check(out.find(line) != std::string::npos, std::string("missing on the output: ") + line);
    }
    const std::string err = o.takeUntil(o.error, "an error line of C's stream\n");
    o.check(err.find("its error line\n") != std::string::npos, "missing on the error: the program's line");
    o.end();
}

// More than may wait: the lines past it are dropped, counted in one line
// where the output takes lines again; every line is shown or counted.
void linesPastTheBoundAreCounted()
{
    TakenOverOutput o;
    const int count = 60000;
    const std::string filler(100, '-');
    logNumberedLines(count, filler);
    // (read while later lines come, until the count of those dropped has
    // come with one; then one more line, which ends what arrives)
    std::string out;
    int lastCalls = 0;
    while (lastCalls < 100000 && out.find("were dropped") == std::string::npos) {
        out += o.take(o.error, 64 * 1024);
        CCLog("a later line");
        ++lastCalls;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    CCLog("the end");
    out += o.takeUntil(o.error, "Stage2d: the end\n");
    const LinesArrived arrived = linesArrived(out, filler);
    o.check(arrived.problems.empty(), arrived.problems);
    o.check(arrived.shown > 0 && arrived.dropped > 0, "shown and dropped");
    // (the later lines that arrived are the others but the end)
    o.check(static_cast<unsigned long>(arrived.shown + arrived.others - 1) + arrived.dropped ==
                static_cast<unsigned long>(count + lastCalls),
            "every line shown or counted");
    o.end();
}

// The end gives what waits no more than its time in all, however slowly the
// reader takes it: unread, or read at 20 KB/s, the rest is counted in one
// last line. A reader that reads at once gets every line.
void theEndIsBounded()
{
    TakenOverOutput o;
    const std::string filler(100, '-');
    const int count = 10000;
    for (const int bytesPerSecond : { 0, 20000 }) {
        logNumberedLines(count, filler);
        std::string out;
        std::atomic<bool> ended{false};
        std::thread reading([&] {
            while (!ended.load()) {
                out += o.take(o.error, static_cast<size_t>(bytesPerSecond / 50));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const auto begun = std::chrono::steady_clock::now();
        ccFinishOwnOutput(0.5);
        const auto took = std::chrono::steady_clock::now() - begun;
        ended.store(true);
        reading.join();
        out += o.take(o.error);
        // (a wide margin: the machine may be busy)
        o.check(took < std::chrono::seconds(10), "the end took " +
                                                     std::to_string(std::chrono::duration<double>(took).count()) +
                                                     " s at " + std::to_string(bytesPerSecond) + " B/s");
        const LinesArrived arrived = linesArrived(out, filler);
        o.check(arrived.problems.empty(), arrived.problems);
        o.check(arrived.countLast && arrived.endReason == "the output did not take them within 0.5 s",
                "the count is the last line: " + out.substr(out.size() > 200 ? out.size() - 200 : 0));
        o.check(static_cast<unsigned long>(arrived.shown) + arrived.droppedAtTheEnd ==
                    static_cast<unsigned long>(count),
                "every line shown or counted");
    }
    logNumberedLines(count, filler);
    std::string later;
    std::thread reading([&] {
        const std::string last = "Stage2d: line " + std::to_string(count - 1) + " " + filler + "\n";
        stage2d_test::waitUntil(
            [&] {
                later += o.take(o.error);
                return later.find(last) != std::string::npos;
            },
            std::chrono::seconds(50), std::chrono::milliseconds(1));
    });
    ccFinishOwnOutput(20.0);
    reading.join();
    later += o.take(o.error);
    const LinesArrived all = linesArrived(later, filler);
    o.check(all.shown == count && all.droppedAtTheEnd == 0, "a reader that reads gets every line");
    o.end();
}

// After a second stop the end waits for nothing, and one that comes while it
// waits ends the wait: what waits is counted at once.
void theEndWaitsForNoSecondStop()
{
    TakenOverOutput o;
    const int count = 3000;
    const std::string filler(100, '-');
    for (const bool during : { false, true }) {
        logNumberedLines(count, filler);
        ccInstallStopHandling(60);
        ccRequestStop();
        std::thread hurrying;
        if (during) {
            hurrying = std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ccHurryOwnOutput();
            });
        } else {
            ccRequestStopNow();
        }
        const auto begun = std::chrono::steady_clock::now();
        ccFinishOwnOutput(30.0);
        const auto took = std::chrono::steady_clock::now() - begun;
        if (hurrying.joinable()) {
            hurrying.join();
        }
        ccClearStopRequest();
        // (no timer rings later)
        ccInstallStopHandling(5);
        o.check(took < std::chrono::seconds(15), "the end waited on");
        const std::string out = o.take(o.error);
        const LinesArrived arrived = linesArrived(out, filler);
        o.check(arrived.problems.empty(), arrived.problems);
        o.check(arrived.countLast && arrived.endReason == "a second stop came", "the count is the last line");
        o.check(static_cast<unsigned long>(arrived.shown) + arrived.droppedAtTheEnd ==
                    static_cast<unsigned long>(count),
                "every line shown or counted");
    }
    o.end();
}

// The standard output held (a pager not yet scrolled) holds nothing of the
// standard error: its lines reach their reader at once, and the end counts
// the output's lines on the output.
void theErrorNeverWaitsBehindTheOutput()
{
    TakenOverOutput o;
    const std::string filler(100, '-');
    for (int i = 0; i < 20000; ++i) {
        CCLuaLog(("output line " + filler).c_str());
    }
    logNumberedLines(1000, filler);
    CCLog("the last error line");
    const LinesArrived arrived = linesArrived(o.takeUntil(o.error, "Stage2d: the last error line\n"), filler);
    o.check(arrived.problems.empty(), arrived.problems);
    o.check(arrived.shown == 1000 && arrived.dropped == 0, "every error line");
    ccFinishOwnOutput(0.5);
    const std::string out = o.take(o.output);
    const std::string ending = " log lines were dropped at the end: the output did not take them within 0.5 s\n";
    o.check(out.size() > ending.size() && out.compare(out.size() - ending.size(), ending.size(), ending) == 0,
            "the output's count ends the output");
    o.check(o.take(o.error).empty(), "nothing more on the error");
    o.end();
}

// Both streams into one file (`2>&1`) read slowly, from two threads at
// once, with a prompt written without its line end: every line arrives
// whole, never spliced into one of the other stream.
void oneFileKeepsLinesWhole()
{
    TakenOverOutput o(true);
    const std::string filler(100, '-');
    const int count = 3000;
    std::thread errors([&] { logNumberedLines(count, filler); });
    fputs("Loading... ", stdout);
    fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CCLuaLog("done");
    for (int i = 0; i < count; ++i) {
        CCLuaLog(("output line " + std::to_string(i) + " " + filler).c_str());
    }
    errors.join();
    CCLog("the last line");
    fflush(stdout);
    std::string out;
    stage2d_test::waitUntil(
        [&] {
            out += o.take(o.output, 2048);
            return out.find("Stage2d: the last line\n") != std::string::npos &&
                   out.find("output line " + std::to_string(count - 1) + " ") != std::string::npos;
        },
        std::chrono::seconds(50), std::chrono::milliseconds(2));
    int outputLines = 0;
    size_t at = 0;
    for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = out.substr(at, end - at);
        int n = -1;
        if (sscanf(line.c_str(), "output line %d", &n) == 1) {
            o.check(line == "output line " + std::to_string(n) + " " + filler, "spliced: " + line.substr(0, 60));
            ++outputLines;
        }
    }
    o.check(outputLines == count, "output lines " + std::to_string(outputLines));
    o.check(out.find("\nLoading... done\n") != std::string::npos || out.compare(0, 16, "Loading... done\n") == 0,
            "the prompt and its line end");
    const LinesArrived arrived = linesArrived(out, filler);
    o.check(arrived.shown == count && arrived.problems.empty(), "error lines " + std::to_string(arrived.shown));
    o.end();
}

// The line that ends the process (the watchdog's) does not wait for what
// waits: that is counted, and the line follows the count, each at the start
// of a line of the file both streams go to.
void theLastLineComesAtOnce()
{
    TakenOverOutput o(true);
    const std::string filler(100, '-');
    logNumberedLines(5000, filler);
    fputs("a line begun", stdout);
    fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const char line[] = "client: the line that ends the process\n";
    const auto begun = std::chrono::steady_clock::now();
    ccWriteOwnOutputAtOnce(STDERR_FILENO, line, sizeof(line) - 1);
    o.check(std::chrono::steady_clock::now() - begun < std::chrono::seconds(10), "the line waited");
    const std::string out = o.take(o.output);
    const std::string ending = " log lines were dropped at the end: the client ended at once\n" + std::string(line);
    o.check(out.size() > ending.size() && out.compare(out.size() - ending.size(), ending.size(), ending) == 0,
            "the count, then the line, last: " + out.substr(out.size() > 300 ? out.size() - 300 : 0));
    const LinesArrived arrived = linesArrived(out, filler);
    o.check(arrived.problems.empty(), arrived.problems);
    // (the numbered lines, and the one begun, shown or counted)
    o.check(static_cast<unsigned long>(arrived.shown) + arrived.droppedAtTheEnd == 5001, "every line shown or counted");
    o.end();
}

} // namespace

// Each case in a child of its own.
TEST(CCStandardStreams, WhatIsWrittenNeverWaitsForTheReaderAndTheEndIsBounded)
{
    const struct {
        const char* name;
        void (*run)();
    } cases[] = {
        { "own lines never wait for the output, and all arrive", ownLinesArrive },
        { "every means of writing goes through", everyMeansGoesThrough },
        { "lines past what may wait are counted", linesPastTheBoundAreCounted },
        { "the end is bounded however slowly the output takes", theEndIsBounded },
        { "the end waits for nothing after a second stop", theEndWaitsForNoSecondStop },
        { "the error stream never waits behind the output", theErrorNeverWaitsBehindTheOutput },
        { "both streams into one file keep their lines whole", oneFileKeepsLinesWhole },
        { "the line that ends the process comes at once after the count", theLastLineComesAtOnce },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(0), "");
    }
}
