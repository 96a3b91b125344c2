// What a stop asked for tells the client's watchdog: its listener hears the
// request, and the main thread's looks at the stop count as progress, while
// another thread's (the window's watcher, say) do not.

#include <gtest/gtest.h>

#include <thread>

#include "platform/CCStopRequest.h"

USING_NS_CC;

namespace {

void countStopHeard(void* calls)
{
    ++*static_cast<int*>(calls);
}

} // namespace

TEST(CCStopRequest, TheMainThreadsLooksAfterAStopAreItsProgress)
{
    int heard = 0;
    ccSetStopListener(countStopHeard, &heard);
    const unsigned long before = ccStopProgressCount();
    EXPECT_FALSE(ccStopRequested());
    EXPECT_FALSE(ccStopInterruptsScripts());
    EXPECT_EQ(ccStopProgressCount(), before) << "no stop yet: a look is no progress";

    ccRequestStop();
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(ccStopRequested());
    EXPECT_TRUE(ccStopInterruptsScripts());
    EXPECT_EQ(ccStopProgressCount(), before + 2);

    std::thread other([] {
        for (int i = 0; i < 100; ++i) {
            EXPECT_TRUE(ccStopRequested());
        }
    });
    other.join();
    EXPECT_EQ(ccStopProgressCount(), before + 2) << "another thread's looks";

    ccStopProgress();
    EXPECT_EQ(ccStopProgressCount(), before + 3);

    ccRemoveStopListener(&heard);
    ccRequestStop();
    EXPECT_EQ(heard, 1) << "removed";
    ccClearStopRequest();
}
