#ifndef STAGE2D_PLATFORM_CCSTOPREQUEST_H
#define STAGE2D_PLATFORM_CCSTOPREQUEST_H

// A stop asked for from outside the frame (SIGTERM, SIGINT). The shell ends
// the game in order once the frame is over, so whatever could keep a frame
// from ending looks here and gives up early: long loops poll
// ccStopRequested(), and the script host interrupts a running script.

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Asks for the stop and calls the interrupter. Safe in a signal handler.
CC_DLL void ccRequestStop();
// Whether a stop was asked for; cheap enough for every pass of a loop.
CC_DLL bool ccStopRequested();

// The ordered shutdown has begun: scripts run again (the game's exit
// functions, saving), for `seconds` at most.
CC_DLL void ccBeginStopShutdown(double seconds);
// Whether a running script is to be interrupted now: a stop was asked for
// and the shutdown has not begun, or its time is up.
CC_DLL bool ccStopInterruptsScripts();

// The one interrupter, called by ccRequestStop and so possibly in a signal
// handler, on any thread: it may only do what is safe there. Set last wins;
// removing clears it only when it still has that data, and returns once no
// call of it is under way.
CC_DLL void ccSetStopInterrupter(void (*interrupt)(void*), void* data);
CC_DLL void ccRemoveStopInterrupter(void* data);
// Returns once no call of the interrupter is under way: what it may be
// working on can then be let go of.
CC_DLL void ccWaitForStopInterrupter();

// Forgets a stop asked for (tests, and a process that goes on).
CC_DLL void ccClearStopRequest();

NS_CC_END

#endif
