#include "platform/CCStopRequest.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstdint>

NS_CC_BEGIN

namespace {

std::atomic<bool> s_requested{false};
// CLOCK_MONOTONIC nanoseconds after which scripts are interrupted again; 0
// while the shutdown has not begun.
std::atomic<int64_t> s_shutdownDeadline{0};
std::atomic<void (*)(void*)> s_interrupt{nullptr};
std::atomic<void*> s_interruptData{nullptr};
// calls of the interrupter under way
std::atomic<int> s_interrupting{0};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "read and written in signal handlers");

int64_t monotonicNanos()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

void ccRequestStop()
{
    s_requested.store(true);
    s_interrupting.fetch_add(1);
    if (void (*interrupt)(void*) = s_interrupt.load()) {
        interrupt(s_interruptData.load());
    }
    s_interrupting.fetch_sub(1);
}

bool ccStopRequested()
{
    return s_requested.load(std::memory_order_relaxed);
}

void ccBeginStopShutdown(double seconds)
{
    const int64_t span = seconds > 0 ? static_cast<int64_t>(seconds * 1e9) : 0;
    s_shutdownDeadline.store(monotonicNanos() + span + 1);
}

bool ccStopInterruptsScripts()
{
    if (!s_requested.load()) {
        return false;
    }
    const int64_t deadline = s_shutdownDeadline.load();
    return deadline == 0 || monotonicNanos() >= deadline;
}

void ccSetStopInterrupter(void (*interrupt)(void*), void* data)
{
    // the data is in place before a handler can see the function
    s_interrupt.store(nullptr);
    s_interruptData.store(data);
    s_interrupt.store(interrupt);
}

void ccRemoveStopInterrupter(void* data)
{
    if (s_interruptData.load() == data) {
        s_interrupt.store(nullptr);
    }
    ccWaitForStopInterrupter();
}

void ccWaitForStopInterrupter()
{
    // a call under way runs on another thread (a handler on this one has
    // returned before this runs), and is short
    while (s_interrupting.load() != 0) {
        sched_yield();
    }
}

void ccClearStopRequest()
{
    s_requested.store(false);
    s_shutdownDeadline.store(0);
}

NS_CC_END
