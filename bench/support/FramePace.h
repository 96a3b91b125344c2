#ifndef STAGE2D_BENCH_SUPPORT_FRAMEPACE_H
#define STAGE2D_BENCH_SUPPORT_FRAMEPACE_H

#include <chrono>
#include <thread>

namespace bench {

// A driver's frames: back to back, or each at its tick of a fixed period
// (a late frame is not made up for, as a frame clock drops it).
class FramePace {
public:
    using Clock = std::chrono::steady_clock;

    explicit FramePace(std::chrono::microseconds period)
        : m_period(period)
        , m_next(Clock::now())
    {
    }

    bool paced() const { return m_period.count() > 0; }

    // Waits for the next frame; the frame's time step in seconds.
    float next()
    {
        if (!paced()) {
            // lets the I/O thread run: a loop that never lets go would
            // compete with the thread it waits for
            std::this_thread::yield();
            return 0;
        }
        m_next += m_period;
        const Clock::time_point now = Clock::now();
        if (m_next < now) {
            m_next = now;
        }
        std::this_thread::sleep_until(m_next);
        return std::chrono::duration<float>(m_period).count();
    }

private:
    const std::chrono::microseconds m_period;
    Clock::time_point m_next;
};

} // namespace bench

#endif
