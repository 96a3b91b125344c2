// The end of a process that ran out of memory: an uncaught std::bad_alloc,
// from any thread, is one plain line and status 1.

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/linux/CCOutOfMemory.h"

namespace {

// Threads whose exception nobody catches (each ends the program); the
// first to end it ends it for all.
void uncaughtOnThreads(int count, void (*raise)())
{
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back(raise);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

} // namespace

TEST(OutOfMemoryDeathTest, AnUncaughtBadAllocSaysSoOnceAndEndsWithStatusOne)
{
    EXPECT_EXIT(
        {
            stage2d::ccEndPlainlyWhenOutOfMemory("client");
            uncaughtOnThreads(4, [] { throw std::bad_alloc(); });
        },
        ::testing::ExitedWithCode(1), "^client: the process ran out of memory\n$");
}

TEST(OutOfMemoryDeathTest, AnyOtherUncaughtExceptionIsTheRuntimesToReport)
{
    EXPECT_DEATH(
        {
            stage2d::ccEndPlainlyWhenOutOfMemory("client");
            uncaughtOnThreads(1, [] { throw std::runtime_error("something else"); });
        },
        "terminate called after throwing an instance of 'std::runtime_error'");
}
