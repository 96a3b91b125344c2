#ifndef STAGE2D_PLATFORM_LINUX_CCOUTPUTRING_H
#define STAGE2D_PLATFORM_LINUX_CCOUTPUTRING_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// A word in memory shared between processes: waits up to `most` while it
// holds `seen` (a wake or a signal may end it sooner), or wakes one waiter.
// Safe in a signal handler.
void futexWait(std::atomic<uint32_t>* word, uint32_t seen, std::chrono::milliseconds most);
void futexWake(std::atomic<uint32_t>* word);

// Memory the game's process and the output's process share, through which
// the game's standard output reaches the output's process: a line is there
// the moment it is written, at the cost of a copy (a pipe costs a system
// call a line), and stays there whatever ends the writer. One writer (the
// process that made it, not its forks) and one taker at a time.
class CCOutputRing {
public:
    // Shared with the processes forked after it; nullptr where no memory is
    // given.
    static CCOutputRing* make(size_t bytes);

    // Writer: copies `data` in, waiting while it is full and its taker
    // lives. `takerLives` says whether the taker is still there (it is
    // asked while the writer waits). False once the taker is gone: the
    // rest is not written, now or later.
    bool write(const char* data, size_t size, bool (*takerLives)());

    // Writer: whether the taker asked that the lines go through the pipe
    // beside the ring from now on (others write to it: the order is the
    // pipe's).
    bool piped() const;

    // Taker: waits up to `most` for something to take (at once where
    // something is there).
    void await(std::chrono::milliseconds most);
    // The bytes ever written (for take()'s bound), and taken.
    uint64_t written() const;
    uint64_t taken() const;
    // Taker: copies out up to `size` bytes of what waits, none written past
    // the `upTo`th; their count.
    size_t take(char* into, size_t size, uint64_t upTo = UINT64_MAX);
    // Taker: the writer's lines go through the pipe from now on.
    void pipeFromNowOn();

private:
    CCOutputRing() = default;
    struct Shared;
    Shared* m_shared = nullptr;
    char* m_data = nullptr;
    size_t m_size = 0;
    bool m_takerGone = false;
};

NS_CC_END

#endif
