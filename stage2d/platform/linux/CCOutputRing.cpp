#include "platform/linux/CCOutputRing.h"

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>

NS_CC_BEGIN

namespace {

// A waiting writer looks this often whether its taker is still there.
const std::chrono::milliseconds kWriterLooks(50);
// Once empty, the taker lets lines gather this long before it sleeps and
// asks to be woken: a writer then wakes nobody, line after line.
const std::chrono::milliseconds kGather(1);

static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
              "shared between processes");

} // namespace

// (shared between processes: no private futexes)
void futexWait(std::atomic<uint32_t>* word, uint32_t seen, std::chrono::milliseconds most)
{
    timespec timeout;
    timeout.tv_sec = static_cast<time_t>(most.count() / 1000);
    timeout.tv_nsec = static_cast<long>(most.count() % 1000) * 1000000L;
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, seen, &timeout, nullptr, 0);
}

void futexWake(std::atomic<uint32_t>* word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

struct CCOutputRing::Shared {
    // the writer's side: bytes ever written; bumped at each write, for the
    // taker's sleep; whether the taker sleeps
    alignas(64) std::atomic<uint64_t> written{ 0 };
    std::atomic<uint32_t> writes{ 0 };
    std::atomic<uint32_t> takerAsleep{ 0 };
    // the taker's side: bytes ever taken; bumped at each take, for a full
    // ring's writer; whether the writer waits
    alignas(64) std::atomic<uint64_t> taken{ 0 };
    std::atomic<uint32_t> takes{ 0 };
    std::atomic<uint32_t> writerWaits{ 0 };
    // set once by the taker: the writer's lines go through the pipe
    std::atomic<uint32_t> piped{ 0 };
};

CCOutputRing* CCOutputRing::make(size_t bytes)
{
    const size_t head = (sizeof(Shared) + 4095) / 4096 * 4096;
    void* memory = mmap(nullptr, head + bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    CCOutputRing* ring = new (std::nothrow) CCOutputRing();
    if (!ring) {
        munmap(memory, head + bytes);
        return nullptr;
    }
    ring->m_shared = new (memory) Shared();
    ring->m_data = static_cast<char*>(memory) + head;
    ring->m_size = bytes;
    return ring;
}

bool CCOutputRing::write(const char* data, size_t size, bool (*takerLives)())
{
    Shared& s = *m_shared;
    while (size > 0 && !m_takerGone) {
        const uint64_t written = s.written.load(std::memory_order_relaxed);
        const uint64_t room = m_size - (written - s.taken.load(std::memory_order_acquire));
        if (room == 0) {
            // full: the taker is woken, and waited for while it lives
            s.writerWaits.store(1);
            const uint32_t takes = s.takes.load();
            if (s.taken.load() == written - m_size) {
                s.writes.fetch_add(1);
                futexWake(&s.writes);
                futexWait(&s.takes, takes, kWriterLooks);
                if (s.taken.load() == written - m_size && !takerLives()) {
                    m_takerGone = true;
                }
            }
            s.writerWaits.store(0);
            continue;
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(room, size));
        const size_t at = static_cast<size_t>(written % m_size);
        const size_t first = std::min(n, m_size - at);
        memcpy(m_data + at, data, first);
        memcpy(m_data, data + first, n - first);
        s.written.store(written + n);
        s.writes.fetch_add(1);
        // (once: the lines written until the taker runs wake it no more)
        if (s.takerAsleep.exchange(0)) {
            futexWake(&s.writes);
        }
        data += n;
        size -= n;
    }
    return !m_takerGone;
}

void CCOutputRing::await(std::chrono::milliseconds most)
{
    Shared& s = *m_shared;
    const uint64_t taken = s.taken.load(std::memory_order_relaxed);
    if (s.written.load() != taken) {
        return;
    }
    std::this_thread::sleep_for(std::min(most, kGather));
    if (most <= kGather) {
        return;
    }
    const uint32_t writes = s.writes.load();
    s.takerAsleep.store(1);
    if (s.written.load() == taken) {
        futexWait(&s.writes, writes, most - kGather);
    }
    s.takerAsleep.store(0);
}

bool CCOutputRing::piped() const
{
    return m_shared->piped.load(std::memory_order_relaxed) != 0;
}

uint64_t CCOutputRing::written() const
{
    return m_shared->written.load(std::memory_order_acquire);
}

uint64_t CCOutputRing::taken() const
{
    return m_shared->taken.load(std::memory_order_acquire);
}

void CCOutputRing::pipeFromNowOn()
{
    m_shared->piped.store(1);
}

size_t CCOutputRing::take(char* into, size_t size, uint64_t upTo)
{
    Shared& s = *m_shared;
    const uint64_t taken = s.taken.load(std::memory_order_relaxed);
    const uint64_t waiting = std::min(s.written.load(std::memory_order_acquire), std::max(upTo, taken)) - taken;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(waiting, size));
    if (n == 0) {
        return 0;
    }
    const size_t at = static_cast<size_t>(taken % m_size);
    const size_t first = std::min(n, m_size - at);
    memcpy(into, m_data + at, first);
    memcpy(into + first, m_data, n - first);
    s.taken.store(taken + n);
    s.takes.fetch_add(1);
    if (s.writerWaits.exchange(0)) {
        futexWake(&s.takes);
    }
    return n;
}

NS_CC_END
