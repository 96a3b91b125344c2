#ifndef STAGE2D_TESTS_SUPPORT_EVENTWAIT_H
#define STAGE2D_TESTS_SUPPORT_EVENTWAIT_H

#include <chrono>
#include <functional>
#include <thread>

namespace stage2d_test {

// How long a test waits for something it expects before it calls it
// missing. A test decides by what happened, never by how long that took:
// this bound only ends a wait for an event that is not coming, so it lies
// far past what any machine that still works needs (a sanitizer build
// sharing its cores with fifty busy processes), and every wait ends as soon
// as its event is there.
constexpr std::chrono::seconds kEventDeadline {300};

// Polls done() every `poll` until it holds; false when the deadline passed
// first.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds deadline = kEventDeadline,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(1))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(poll);
    }
    return true;
}

} // namespace stage2d_test

#endif
