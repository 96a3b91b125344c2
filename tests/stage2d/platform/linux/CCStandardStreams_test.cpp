// What the engine says for itself (its log lines) never waits for the
// output: what a pipe does not take at once waits, in order, and reaches
// the reader however late it reads; only lines past what may wait are
// dropped, counted in one line where the output takes lines again; and the
// end writes what waits while the output takes it, counting the rest.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/CCCommon.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCStandardStreams.h"
#include "support/EventWait.h"

USING_NS_CC;

namespace {

// The standard error pointed at a pipe nobody reads until the test does.
class ErrorIntoAPipe {
public:
    ErrorIntoAPipe()
    {
        int ends[2];
        // (its writing end waits when full, as a pipe to a program does)
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        EXPECT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
        m_saved = dup(STDERR_FILENO);
        dup2(ends[1], STDERR_FILENO);
        close(ends[1]);
        m_reader = ends[0];
    }
    ~ErrorIntoAPipe()
    {
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        close(m_reader);
    }

    // Reads what the pipe holds now, at most `most` bytes.
    std::string take(size_t most = ~size_t(0))
    {
        std::string text;
        char buffer[4096];
        for (ssize_t n; most > 0 && (n = read(m_reader, buffer, std::min(sizeof(buffer), most))) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
            most -= static_cast<size_t>(n);
        }
        return text;
    }

    // Reads slowly until `ending` has arrived at the end of all read.
    std::string takeUntil(const std::string& ending)
    {
        std::string text;
        stage2d_test::waitUntil(
            [&] {
                text += take(16 * 1024);
                return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
            },
            stage2d_test::kEventDeadline, std::chrono::milliseconds(1));
        return text;
    }

private:
    int m_saved = -1;
    int m_reader = -1;
};

// The numbered lines the tests read back.
void logNumberedLines(int count, const std::string& filler)
{
    for (int i = 0; i < count; ++i) {
        CCLog("line %d %s", i, filler.c_str());
    }
}

struct Arrived {
    int shown = 0;
    unsigned long dropped = 0;
    unsigned long droppedAtTheEnd = 0;
    int others = 0;
};

// Whole lines in order: the numbered lines, the counts and the others.
Arrived linesArrived(const std::string& out, const std::string& filler)
{
    Arrived arrived;
    int next = 0;
    size_t at = 0;
    for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = out.substr(at, end - at);
        int n = -1;
        unsigned long d = 0;
        char why[64] = "";
        if (sscanf(line.c_str(), "Stage2d: line %d", &n) == 1) {
            EXPECT_EQ(line, "Stage2d: line " + std::to_string(n) + " " + filler);
            EXPECT_GE(n, next) << "in order";
            next = n + 1;
            ++arrived.shown;
        } else if (sscanf(line.c_str(), "Stage2d: %lu log lines were dropped%63[^:]", &d, why) >= 1) {
            if (std::string(why) == " at the end") {
                EXPECT_TRUE(line == "Stage2d: " + std::to_string(d) +
                                        " log lines were dropped at the end: the output took nothing for 0.5 s" ||
                            line == "Stage2d: " + std::to_string(d) + " log lines were dropped at the end: a second "
                                                                      "stop came")
                    << line;
                arrived.droppedAtTheEnd += d;
            } else {
                EXPECT_EQ(line, "Stage2d: " + std::to_string(d) + " log lines were dropped: the output did not take them");
                arrived.dropped += d;
            }
        } else {
            ++arrived.others;
        }
    }
    EXPECT_EQ(at, out.size()) << "a line cut short";
    return arrived;
}

} // namespace

// Far more than the pipe holds, nobody reading meanwhile: the writes return
// at once, and every line arrives, in order, as the pipe is read slowly.
TEST(CCStandardStreams, OwnLinesNeverWaitForTheOutputAndAllArrive)
{
    ErrorIntoAPipe output;
    const int count = 5000;
    const std::string filler(100, '-');
    const auto begun = std::chrono::steady_clock::now();
    logNumberedLines(count, filler);
    CCLog("the last line");
    EXPECT_LT(std::chrono::steady_clock::now() - begun, stage2d_test::kEventDeadline) << "the writes waited";
    const Arrived arrived = linesArrived(output.takeUntil("Stage2d: the last line\n"), filler);
    EXPECT_EQ(arrived.shown, count);
    EXPECT_EQ(arrived.dropped, 0ul);
    EXPECT_EQ(arrived.others, 1);
}

// More than may wait: the lines past it are dropped, counted in one line
// where the output takes lines again; every line is shown or counted.
TEST(CCStandardStreams, LinesPastWhatMayWaitAreCounted)
{
    ErrorIntoAPipe output;
    const int count = 60000;
    const std::string filler(100, '-');
    logNumberedLines(count, filler);
    // (read while later lines come, until the count of those dropped has
    // come with one; then one more line, which ends what arrives)
    std::string out;
    int lastCalls = 0;
    while (lastCalls < 100000 && out.find("were dropped") == std::string::npos) {
        out += output.take(64 * 1024);
        CCLog("a later line");
        ++lastCalls;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    CCLog("the end");
    out += output.takeUntil("Stage2d: the end\n");
    const Arrived arrived = linesArrived(out, filler);
    EXPECT_GT(arrived.shown, 0);
    EXPECT_GT(arrived.dropped, 0ul);
    // (the later lines that arrived are the others but the end)
    EXPECT_EQ(static_cast<unsigned long>(arrived.shown + arrived.others - 1) + arrived.dropped,
              static_cast<unsigned long>(count + lastCalls));
}

// The end writes what waits while the output takes it, and waits no longer
// than the output takes nothing: the rest is counted in one last line, in
// room the full pipe is given for it. A reader that reads meanwhile gets
// every line.
TEST(CCStandardStreams, TheEndCountsWhatTheOutputDidNotTake)
{
    ErrorIntoAPipe output;
    const int count = 3000;
    const std::string filler(100, '-');
    logNumberedLines(count, filler);
    const auto begun = std::chrono::steady_clock::now();
    ccFinishOwnOutput(0.5);
    const auto took = std::chrono::steady_clock::now() - begun;
    EXPECT_GE(took, std::chrono::milliseconds(500));
    EXPECT_LT(took, stage2d_test::kEventDeadline);
    const std::string out = output.take();
    const Arrived arrived = linesArrived(out, filler);
    EXPECT_GT(arrived.shown, 0);
    EXPECT_EQ(static_cast<unsigned long>(arrived.shown) + arrived.droppedAtTheEnd, static_cast<unsigned long>(count));
    const std::string ending = "the output took nothing for 0.5 s\n";
    ASSERT_GE(out.size(), ending.size());
    EXPECT_EQ(out.substr(out.size() - ending.size()), ending) << "the count is the last line";

    logNumberedLines(count, filler);
    std::string later;
    std::thread reading([&] {
        const std::string last = "Stage2d: line " + std::to_string(count - 1) + " " + filler + "\n";
        stage2d_test::waitUntil(
            [&] {
                later += output.take(16 * 1024);
                return later.find(last) != std::string::npos;
            },
            stage2d_test::kEventDeadline, std::chrono::milliseconds(1));
    });
    ccFinishOwnOutput(2.0);
    reading.join();
    later += output.take();
    const Arrived all = linesArrived(later, filler);
    EXPECT_EQ(all.shown, count);
    EXPECT_EQ(all.droppedAtTheEnd, 0ul);
}

// After a second stop the end waits for nothing: what waits is counted at
// once.
TEST(CCStandardStreams, TheEndWaitsForNothingAfterASecondStop)
{
    ErrorIntoAPipe output;
    const int count = 3000;
    const std::string filler(100, '-');
    logNumberedLines(count, filler);
    ccInstallStopHandling(60);
    ccRequestStop();
    ccRequestStopNow();
    ASSERT_TRUE(ccStopNowAsked());
    ccFinishOwnOutput(5.0);
    ccClearStopRequest();
    // (no timer rings for a later test)
    ccInstallStopHandling(5);
    const std::string out = output.take();
    const Arrived arrived = linesArrived(out, filler);
    EXPECT_EQ(static_cast<unsigned long>(arrived.shown) + arrived.droppedAtTheEnd, static_cast<unsigned long>(count));
    const std::string ending = " log lines were dropped at the end: a second stop came\n";
    ASSERT_GE(out.size(), ending.size());
    EXPECT_EQ(out.substr(out.size() - ending.size()), ending) << "the count is the last line";
}
