/*
 * Runs one step of the start again and again while it reports refused memory, sleeping between
 * tries, and returns any other result at once. The log lines mark changes of state, not single
 * tries.
 */
#include "support/CCStartShortage.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/CCCommon.h"
#include "platform/CCStopRequest.h"
#include "support/CCFailedContent.h"

NS_CC_BEGIN

const double kCCStartShortageSeconds = 60.0;

CCStartStep ccMakeAtStart(const char* what, const char* withoutIt, const std::function<CCStartStep()>& step)
{
    const auto began = std::chrono::steady_clock::now();
    bool waited = false;
    for (;;) {
        // The step runs before any limit is looked at, so it gets at least one try even when a
        // stop is already requested.
        const CCStartStep made = step();
        if (made == CCStartStep::kMade) {
            if (waited) {
                CCLog("%s: memory is back", what);
            }
            return made;
        }
        if (made != CCStartStep::kRefusedMemory) {
            return made;
        }
        const double waiting = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (waiting >= kCCStartShortageSeconds || ccStopRequested()) {
            CCLog("%s: %s was not made%s; %s", CCFailedContent::systemReason(ENOMEM).c_str(), what,
                  waiting >= kCCStartShortageSeconds ? " in the start's time" : " before the stop", withoutIt);
            return made;
        }
        // Logged on the first refusal only; the flag also lets a later success report that memory
        // is back.
        if (!waited) {
            waited = true;
            CCLog("%s: %s was not made; the start waits for memory", CCFailedContent::systemReason(ENOMEM).c_str(),
                  what);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

NS_CC_END
