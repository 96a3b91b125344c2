/*
 * Records touch callbacks as plain values for later checks. The four delegate methods differ only
 * in the phase they pass to record(), which copies the set's touches, sorts them by id and appends
 * one Call. Tests read the calls list directly or use ids() to compare just the identifiers.
 */
#ifndef STAGE2D_TESTS_SUPPORT_TOUCHRECORDER_H
#define STAGE2D_TESTS_SUPPORT_TOUCHRECORDER_H

#include <algorithm>
#include <vector>

#include "cocoa/CCSet.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchDelegateProtocol.h"

namespace stage2d {
namespace test {

// A touch delegate that keeps a copy of every touch it is handed.
class TouchRecorder : public EGLTouchDelegate {
public:
    enum Phase { kBegan, kMoved, kEnded, kCancelled };

    struct Touch {
        int id;
        CCPoint point;
        CCPoint previous;
        CCPoint start;
    };
    struct Call {
        Phase phase;
        // Only whether the event was null is kept, not the event pointer.
        bool nullEvent;
        // ordered by id
        std::vector<Touch> touches;
    };

    std::vector<Call> calls;

    void touchesBegan(CCSet* touches, CCEvent* pEvent) override { record(kBegan, touches, pEvent); }
    void touchesMoved(CCSet* touches, CCEvent* pEvent) override { record(kMoved, touches, pEvent); }
    void touchesEnded(CCSet* touches, CCEvent* pEvent) override { record(kEnded, touches, pEvent); }
    void touchesCancelled(CCSet* touches, CCEvent* pEvent) override { record(kCancelled, touches, pEvent); }

    // Ids come out ascending; an index past the last call throws std::out_of_range.
    std::vector<int> ids(size_t call) const
    {
        std::vector<int> out;
        for (const Touch& t : calls.at(call).touches) {
            out.push_back(t.id);
        }
        return out;
    }

private:
    void record(Phase phase, CCSet* touches, CCEvent* pEvent)
    {
        Call call{ phase, pEvent == nullptr, {} };
        for (CCObject* pObject : *touches) {
            // The cast is unchecked, so the set must hold only CCTouch objects.
            CCTouch* pTouch = static_cast<CCTouch*>(pObject);
            call.touches.push_back(Touch{ pTouch->getID(), pTouch->getLocationInView(),
                                          pTouch->getPreviousLocationInView(), pTouch->getStartLocationInView() });
        }
        // Makes the result independent of the set's iteration order: touches met as 2, 0, 1 are
        // stored as 0, 1, 2.
        std::sort(call.touches.begin(), call.touches.end(),
                  [](const Touch& a, const Touch& b) { return a.id < b.id; });
        calls.push_back(call);
    }
};

} // namespace test
} // namespace stage2d

#endif
