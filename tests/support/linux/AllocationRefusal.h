#ifndef STAGE2D_TESTS_SUPPORT_LINUX_ALLOCATIONREFUSAL_H
#define STAGE2D_TESTS_SUPPORT_LINUX_ALLOCATIONREFUSAL_H

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/linux/ChildProcess.h"

// The refusal of one allocation of the calling thread, as FailingAllocation.c
// offers it when preloaded: every allocation counted, the throwing operator
// new's included, so that a sweep refuses each allocation of a piece of work
// in turn, from the first to past the last. Without the preload it does
// nothing (preloaded() says so).
class AllocationRefusal {
public:
    using Refuse = void (*)(unsigned long);
    using Pending = unsigned long (*)();

    AllocationRefusal()
        : m_refuse(reinterpret_cast<Refuse>(dlsym(RTLD_DEFAULT, "stage2d_test_refuse_any_allocation")))
        , m_pending(reinterpret_cast<Pending>(dlsym(RTLD_DEFAULT, "stage2d_test_allocations_before_refusal")))
    {
    }

    bool preloaded() const { return m_refuse && m_pending; }

    // The calling thread's nth allocation from now is refused (0: none).
    void arm(unsigned long nth) const { m_refuse(nth); }
    // The calling thread's allocations still to come before the armed
    // refusal, 0 once it was met (or when none is armed).
    unsigned long remaining() const { return m_pending(); }
    // Whether the armed refusal was met; disarms it.
    bool met() const
    {
        const bool was = m_pending() == 0;
        m_refuse(0);
        return was;
    }

    // Runs work with the calling thread's nth allocation refused: whether
    // the refusal was met, and (in *threw) whether work threw
    // std::bad_alloc.
    bool run(unsigned long nth, const std::function<void()>& work, bool* threw = nullptr) const
    {
        bool caught = false;
        arm(nth);
        try {
            work();
        } catch (const std::bad_alloc&) {
            caught = true;
        }
        const bool was = met();
        if (threw) {
            *threw = caught;
        }
        return was;
    }

private:
    Refuse m_refuse;
    Pending m_pending;
};

// Runs the test program itself with FailingAllocation.c preloaded, for the
// tests the filter names (which skip without the preload): it ends with
// status 0 and says that `passed` tests passed. A leak left where
// std::bad_alloc unwound through a maker is not what such a run checks.
inline void runPreloadedWithAllocationRefusal(const std::string& library, const std::string& filter, int passed)
{
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const char* asan = getenv("ASAN_OPTIONS");
    TempDir outputs;
    ChildProcess child(self, { "--gtest_filter=" + filter }, outputs.path(),
                       withPreload(library, { std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                                              "verify_asan_link_order=0:detect_leaks=0" }));
    const ChildRun run = child.wait(900);
    EXPECT_EQ(0, run.status) << run.out << run.err;
    EXPECT_NE(std::string::npos, run.out.find("[  PASSED  ] " + std::to_string(passed) + " test"))
        << run.out << run.err;
}

#endif
