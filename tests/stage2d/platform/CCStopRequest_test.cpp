// The stop as the main thread decides it: a request made on any thread is
// acted on by the main one, the cut comes once the main thread has used the
// grace of processor time since the stop (or at once on a second stop), the
// shutdown lifts a cut that ended nothing and gives the exit functions
// their room, and the threads the engine starts leave the signals to the
// main thread.

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>

#include "platform/CCAtomicWrite.h"
#include "platform/CCStopRequest.h"
#include "support/TempDir.h"

USING_NS_CC;

namespace {

double mainProcessorTime()
{
    timespec used;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

// Works on the calling thread until `done` holds or it used `most` seconds
// of processor time; the time it used.
template <typename Done>
double workUntil(Done done, double most)
{
    const double from = mainProcessorTime();
    volatile unsigned long sink = 0;
    while (!done() && mainProcessorTime() - from < most) {
        for (int i = 0; i < 10000; ++i) {
            sink = sink + static_cast<unsigned long>(i);
        }
    }
    return mainProcessorTime() - from;
}

struct Heard {
    std::atomic<int> calls{0};
    std::atomic<bool> onMain{false};
    pthread_t main = pthread_self();
};

// The listener or the cutter: counts its calls, and says where it ran.
void hear(void* data)
{
    Heard* heard = static_cast<Heard*>(data);
    heard->calls.fetch_add(1);
    heard->onMain.store(pthread_equal(pthread_self(), heard->main) != 0);
}

// The stop is the whole process's: no test after one sees it.
struct StopScope {
    explicit StopScope(double grace) { ccInstallStopHandling(grace); }
    ~StopScope()
    {
        ccClearStopRequest();
        // (no timer rings for a later test)
        ccInstallStopHandling(5);
    }
};

} // namespace

TEST(CCStopRequest, ARequestFromAnotherThreadIsActedOnByTheMainOne)
{
    StopScope scope(5);
    Heard heard;
    ccSetStopListener(hear, &heard);
    const unsigned long progress = ccStopProgressCount();
    std::thread([] { ccRequestStop(); }).join();
    // (handed over by a signal, which the main thread takes at its next
    // return from the kernel)
    workUntil([] { return ccStopRequested(); }, 60);
    EXPECT_TRUE(ccStopRequested());
    EXPECT_EQ(heard.calls.load(), 1);
    EXPECT_TRUE(heard.onMain.load());
    EXPECT_FALSE(ccStopCut()) << "the grace is not used up";
    EXPECT_EQ(ccStopProgressCount(), progress) << "a look at the stop is no progress";
    ccStopProgress();
    EXPECT_EQ(ccStopProgressCount(), progress + 1);

    ccRequestStop();
    EXPECT_EQ(heard.calls.load(), 1) << "told of the first request only";
    ccRemoveStopListener(&heard);
}

// The cut comes once the main thread used the grace of processor time since
// the stop: not before, however long it waits.
TEST(CCStopRequest, TheCutComesWithTheGracesProcessorTime)
{
    StopScope scope(0.05);
    Heard cut;
    ccSetStopCutter(hear, &cut);
    ccRequestStop();
    EXPECT_FALSE(ccStopCut());
    const double beforeGrace = workUntil([] { return ccStopCut(); }, 0.04);
    EXPECT_FALSE(ccStopCut()) << "cut after " << beforeGrace << " s of processor time";
    const double used = beforeGrace + workUntil([] { return ccStopCut(); }, 60);
    EXPECT_TRUE(ccStopCut());
    EXPECT_GE(used, 0.05);
    EXPECT_EQ(cut.calls.load(), 1);
    EXPECT_TRUE(cut.onMain.load());
    EXPECT_EQ(ccStopCutCount() > 0, true);
    EXPECT_FALSE(ccStopCutShort()) << "nothing was cut yet";
    EXPECT_STREQ(ccStopCutWhat(), "");

    // a cut that ended nothing is lifted for the exit functions, which get
    // their own room
    ccBeginStopShutdown(0.05);
    EXPECT_FALSE(ccStopCut());
    workUntil([] { return ccStopCut(); }, 60);
    EXPECT_TRUE(ccStopCut());
    EXPECT_EQ(cut.calls.load(), 2);

    // one that ended something stays: no script runs any more
    ccStopNoteCut("Application.lua:12");
    ccStopNoteCut("a time line's step");
    EXPECT_STREQ(ccStopCutWhat(), "Application.lua:12");
    EXPECT_TRUE(ccStopCutShort());
    ccBeginStopShutdown(60);
    EXPECT_TRUE(ccStopCut());
    ccRemoveStopCutter(&cut);
}

// A second stop cuts at once, on the main thread, whichever thread asks.
TEST(CCStopRequest, ASecondStopCutsAtOnce)
{
    StopScope scope(60);
    Heard cut;
    ccSetStopCutter(hear, &cut);
    ccRequestStop();
    std::thread([] { ccRequestStopNow(); }).join();
    workUntil([] { return ccStopCut(); }, 60);
    EXPECT_TRUE(ccStopCut());
    EXPECT_TRUE(ccStopNowAsked());
    EXPECT_TRUE(ccStopCutShort());
    EXPECT_TRUE(cut.onMain.load());
    ccRemoveStopCutter(&cut);
}

// A stop that comes once the exit functions' room is used up cuts at once.
TEST(CCStopRequest, AStopAfterTheRoomIsUsedCutsAtOnce)
{
    StopScope scope(60);
    ccBeginStopShutdown(0.02);
    // (the system looks at a thread's processor timer as its clock ticks,
    // and a loaded machine may give the thread a tick late)
    workUntil([] { return false; }, 0.5);
    EXPECT_FALSE(ccStopCut()) << "no stop came";
    ccRequestStop();
    EXPECT_TRUE(ccStopCut());
}

// The threads started under it take none of the process's signals; the
// starting thread's own mask is as before.
TEST(CCStopRequest, ThreadsStartedForTheMainThreadTakeNoSignals)
{
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    bool blocked[3] = { false, false, false };
    {
        CCSignalsToMainThread signalsToMain;
        std::thread([&blocked] {
            sigset_t mask;
            pthread_sigmask(SIG_SETMASK, nullptr, &mask);
            blocked[0] = sigismember(&mask, SIGTERM);
            blocked[1] = sigismember(&mask, SIGINT) && sigismember(&mask, SIGUSR1) && sigismember(&mask, SIGVTALRM);
            blocked[2] = sigismember(&mask, SIGSEGV);
        }).join();
    }
    EXPECT_TRUE(blocked[0]);
    EXPECT_TRUE(blocked[1]);
    EXPECT_FALSE(blocked[2]) << "a fault is the faulting thread's";
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGTERM), sigismember(&before, SIGTERM));
}

// Only the main thread's save is one the watchdog waits for.
TEST(CCStopRequest, APatientWriteIsTheMainThreads)
{
    EXPECT_FALSE(ccStopInPatientWrite());
    {
        CCStopPatientWrite writing;
        EXPECT_TRUE(ccStopInPatientWrite());
        bool seen = false;
        std::thread([&seen] {
            CCStopPatientWrite other;
            seen = true;
        }).join();
        EXPECT_TRUE(seen);
        EXPECT_TRUE(ccStopInPatientWrite());
    }
    EXPECT_FALSE(ccStopInPatientWrite());
    std::thread([] {
        CCStopPatientWrite other;
        EXPECT_FALSE(ccStopInPatientWrite());
    }).join();
}

// A second stop ends only a write it came in: one that came before the
// write began cut what it cut, and the write after it (a screenshot after
// the cut) is no write the storage holds up.
TEST(CCStopRequest, ASecondStopEndsOnlyTheWriteItCameIn)
{
    StopScope scope(60);
    ccRequestStop();
    ccRequestStopNow();
    {
        CCStopPatientWrite writing;
        EXPECT_TRUE(ccStopInPatientWrite());
        EXPECT_FALSE(ccStopNowInPatientWrite()) << "the second stop came before the write";
        ccRequestStopNow();
        EXPECT_TRUE(ccStopNowInPatientWrite());
        {
            CCStopPatientWrite nested;
            EXPECT_TRUE(ccStopNowInPatientWrite()) << "the outer write is the one";
        }
    }
    EXPECT_FALSE(ccStopNowInPatientWrite());
    {
        CCStopPatientWrite next;
        EXPECT_FALSE(ccStopNowInPatientWrite());
        std::thread([] { ccRequestStopNow(); }).join();
        // (a request from another thread is acted on by the main one)
        ccStopSleepUntil(0);
        EXPECT_TRUE(ccStopNowInPatientWrite());
    }
}

// A wait for the next frame ends as the stop is asked for, from any thread,
// however far off its end is; once one was asked for it does not wait.
TEST(CCStopRequest, ASleepEndsAtTheStop)
{
    StopScope scope(60);
    EXPECT_EQ(ccStopAskedAt(), 0.0);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double from = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    std::thread asking([] { ccRequestStop(); });
    ccStopSleepUntil(from + 300);
    asking.join();
    EXPECT_TRUE(ccStopRequested());
    EXPECT_GE(ccStopAskedAt(), from);
    ccStopSleepUntil(from + 300);
}

// A second stop ends the main thread's save the storage holds up: its
// temporary is removed, so that the rename finds nothing and the file keeps
// what it held; the file's name is told.
TEST(CCStopRequest, EndingAPatientWriteKeepsTheFileAsItWas)
{
    char target[PATH_MAX];
    EXPECT_EQ(ccStopEndPatientWrite(target, sizeof(target)), kCCStopNoWrite);
    EXPECT_STREQ(target, "");

    TempDir tmp;
    const std::string file = tmp.write("save.plist", "old");
    static CCStopWriteEnd s_end;
    static char s_target[PATH_MAX];
    // (the hook runs on the main thread once the temporary is synced, as a
    // second stop would come while its storage is slow)
    ccSetAtomicWriteHook([](const std::string&) {
        std::thread([] { s_end = ccStopEndPatientWrite(s_target, sizeof(s_target)); }).join();
        return true;
    });
    std::string failure;
    EXPECT_FALSE(ccWriteFileAtomically(file, "new", 3, &failure));
    ccSetAtomicWriteHook(nullptr);
    EXPECT_EQ(s_end, kCCStopTemporaryRemoved);
    EXPECT_EQ(std::string(s_target), file);
    EXPECT_EQ(TempDir::read(file), "old");
    EXPECT_FALSE(ccStopInPatientWrite());

    // a write whose temporary was put in place, or not made yet
    {
        CCStopPatientWrite writing;
        EXPECT_EQ(ccStopEndPatientWrite(target, sizeof(target)), kCCStopNothingRemoved);
        writing.setFiles(file.c_str(), (file + ".gone").c_str());
        EXPECT_EQ(ccStopEndPatientWrite(target, sizeof(target)), kCCStopNothingRemoved);
        EXPECT_EQ(std::string(target), file);
    }
    EXPECT_EQ(TempDir::read(file), "old");
}
