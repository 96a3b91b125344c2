#ifndef STAGE2D_TESTS_SUPPORT_SCHEDULERUPDATE_H
#define STAGE2D_TESTS_SUPPORT_SCHEDULERUPDATE_H

#include <climits>
#include <functional>

#include "CCDirector.h"
#include "CCScheduler.h"
#include "cocoa/CCObject.h"

namespace stage2d {
namespace test {

// Runs `work` inside one tick of the director's scheduler, first of its
// updates, as a frame handler, a timer or a time line runs: while it runs
// the scheduler's lists only mark what is unscheduled, and let it go when
// the tick ends (after `work`, the other updates of the tick run too).
inline void insideSchedulerUpdate(const std::function<void()>& work, float dt = 1.0f / 60)
{
    class Runner : public CCObject {
    public:
        explicit Runner(const std::function<void()>& w) : m_work(w) {}
        void update(float) override
        {
            if (!m_done) {
                m_done = true;
                m_work();
            }
        }

    private:
        std::function<void()> m_work;
        bool m_done = false;
    };
    CCScheduler* scheduler = CCDirector::sharedDirector()->getScheduler();
    Runner* runner = new Runner(work);
    scheduler->scheduleUpdateForTarget(runner, INT_MIN, false);
    scheduler->update(dt);
    scheduler->unscheduleUpdateForTarget(runner);
    runner->release();
}

} // namespace test
} // namespace stage2d

#endif
