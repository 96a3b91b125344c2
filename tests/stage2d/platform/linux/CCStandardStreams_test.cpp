// What the engine says for itself (its log lines) never waits for the
// output: a pipe nobody reads takes what it holds, the next 64 KiB wait for
// a later line, and the rest is dropped and counted once the output takes
// lines again.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/CCCommon.h"

USING_NS_CC;

namespace {

// Reads what the pipe holds now.
std::string drainPipe(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

} // namespace

TEST(CCStandardStreams, OwnLinesNeverWaitForTheOutput)
{
    int ends[2];
    // (its writing end waits when full, as a pipe to a program does)
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    const int saved = dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    // far more than the pipe holds, and nobody reads it meanwhile
    const int count = 5000;
    const std::string filler(100, '-');
    for (int i = 0; i < count; ++i) {
        CCLog("line %d %s", i, filler.c_str());
    }
    // once it is read, later lines bring what waited, then the count
    std::string out = drainPipe(ends[0]);
    const std::string lastLine = "Stage2d: the last line\n";
    int lastCalls = 0;
    while (lastCalls < 20 && (out.find("were dropped") == std::string::npos || out.size() < lastLine.size() ||
                              out.compare(out.size() - lastLine.size(), lastLine.size(), lastLine) != 0)) {
        CCLog("the last line");
        ++lastCalls;
        out += drainPipe(ends[0]);
    }
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(ends[0]);

    // whole lines in order, every one either shown or counted
    int shown = 0;
    int next = 0;
    unsigned long dropped = 0;
    int lastShown = 0;
    size_t at = 0;
    for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = out.substr(at, end - at);
        int n = -1;
        unsigned long d = 0;
        if (sscanf(line.c_str(), "Stage2d: line %d", &n) == 1) {
            EXPECT_EQ(line, "Stage2d: line " + std::to_string(n) + " " + filler);
            EXPECT_GE(n, next) << "in order";
            next = n + 1;
            ++shown;
        } else if (sscanf(line.c_str(), "Stage2d: %lu log lines were dropped", &d) == 1) {
            EXPECT_EQ(line, "Stage2d: " + std::to_string(d) + " log lines were dropped: the output did not take them");
            dropped += d;
        } else {
            EXPECT_EQ(line, "Stage2d: the last line");
            ++lastShown;
        }
    }
    EXPECT_EQ(at, out.size()) << "a line cut short";
    EXPECT_GT(lastShown, 0);
    EXPECT_GT(dropped, 0ul);
    EXPECT_EQ(static_cast<unsigned long>(shown + lastShown) + dropped, static_cast<unsigned long>(count + lastCalls));
}
