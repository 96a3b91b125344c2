#ifndef STAGE2D_TESTS_SUPPORT_LINUX_ALLOCATIONREFUSAL_H
#define STAGE2D_TESTS_SUPPORT_LINUX_ALLOCATIONREFUSAL_H

#include <dlfcn.h>

#include <functional>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "support/linux/ChildProcess.h"
#include "support/linux/Shortage.h"

// The refusal of one allocation of the calling thread, as FailingAllocation.c
// offers it when preloaded: every allocation counted, the throwing operator
// new's included, so that a sweep refuses each allocation of a piece of work
// in turn, from the first to past the last. Without the preload it does
// nothing (preloaded() says so): a case that finds none runs itself in a
// process of its own that has it (runThisCasePreloaded()) and returns.
class AllocationRefusal {
public:
    using Refuse = void (*)(unsigned long);
    using Pending = unsigned long (*)();
    using Narrow = void (*)(int);
    // stage2d_test_count_new
    using CountNew = void (*)(int);
    // stage2d_test_refuse_allocation_from
    using RefuseFrom = void (*)(size_t, unsigned long);

    // One of the preload's functions by name; null without the preload.
    template <typename Function>
    static Function preloadFunction(const char* name)
    {
        return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
    }

    // (newCounted false: the throwing operator new is counted only where it
    // allocates through malloc, as without the sanitizers)
    explicit AllocationRefusal(bool newCounted = true)
        : m_refuse(reinterpret_cast<Refuse>(dlsym(RTLD_DEFAULT, newCounted ? "stage2d_test_refuse_any_allocation"
                                                                           : "stage2d_test_refuse_allocation")))
        , m_pending(reinterpret_cast<Pending>(dlsym(RTLD_DEFAULT, "stage2d_test_allocations_before_refusal")))
        , m_ownOnly(reinterpret_cast<Narrow>(dlsym(RTLD_DEFAULT, "stage2d_test_count_own_only")))
    {
    }

    bool preloaded() const { return m_refuse && m_pending && m_ownOnly; }

    // Whether the calling thread's refusals count only the allocations of
    // the program's own code (and of the C++ runtime on its behalf), not a
    // library's: the engine's part of a making that leans on a library the
    // system failed being tried again only a while later. (The GL driver's
    // own allocations are never counted.)
    void countOwnOnly(bool own) const { m_ownOnly(own ? 1 : 0); }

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

    // The same: whether work threw std::bad_alloc.
    bool threwAt(unsigned long nth, const std::function<void()>& work) const
    {
        bool threw = false;
        run(nth, work, &threw);
        return threw;
    }

    // Refuses each allocation of a piece of work in turn, from the first to
    // past the last: each(nth, met) runs it with its nth allocation refused
    // (under a trace naming it) and says whether the refusal was met, until
    // a run no longer meets it or fails fatally. Answers that last nth: the
    // allocations refused in turn, plus one.
    static unsigned long sweep(const std::function<void(unsigned long nth, bool& met)>& each)
    {
        unsigned long nth = 1;
        for (;; ++nth) {
            bool met = false;
            {
                SCOPED_TRACE("allocation " + std::to_string(nth) + " refused");
                each(nth, met);
            }
            if (!met || ::testing::Test::HasFatalFailure()) {
                return nth;
            }
        }
    }

    // Runs the case running now in a process of this test program's own
    // with FailingAllocation.c preloaded; it passes there, once. (A making
    // std::bad_alloc unwinds through may leave what it had made so far: the
    // leak check is not what that run checks.)
    static void runThisCasePreloaded()
    {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "the sweeps run in the AddressSanitizer build";
#endif
        Shortage::runInAProcessOfItsOwn(withPreload(STAGE2D_TEST_FAILING_ALLOCATION), Shortage::thisCase(), 1,
                                        "verify_asan_link_order=0:detect_leaks=0");
    }

private:
    Refuse m_refuse;
    Pending m_pending;
    Narrow m_ownOnly;
};

#endif
