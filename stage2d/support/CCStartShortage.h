#ifndef STAGE2D_SUPPORT_CCSTARTSHORTAGE_H
#define STAGE2D_SUPPORT_CCSTARTSHORTAGE_H

#include <functional>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// What a step of the start came to.
enum class CCStartStep {
    kMade,
    // the system refused it memory: made again once memory is back
    kRefusedMemory,
    // failed for a reason of its own
    kFailed,
};

// How long a start refused memory by the system waits for it, at most.
extern CC_DLL const double kCCStartShortageSeconds;

// Runs a step of the start until it is made or fails for a reason of its
// own. One the system refused memory is made again once memory is back: the
// start waits for it (kCCStartShortageSeconds at most, or until a stop
// comes), said once as it begins to wait ("<reason>: <what> was not made;
// the start waits for memory"), once when memory is back ("<what>: memory
// is back"), and once when it gives up ("<reason>: <what> was not made in
// the start's time; <withoutIt>", or "before the stop"). What the step came
// to the last time.
CCStartStep CC_DLL ccMakeAtStart(const char* what, const char* withoutIt, const std::function<CCStartStep()>& step);

NS_CC_END

#endif
