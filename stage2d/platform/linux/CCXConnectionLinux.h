#ifndef STAGE2D_PLATFORM_LINUX_CCXCONNECTIONLINUX_H
#define STAGE2D_PLATFORM_LINUX_CCXCONNECTIONLINUX_H

#include <X11/Xlib.h>
#include <signal.h>

#include <atomic>
#include <string>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// The engine's X connections (CCGLContextLinux::openDisplay makes them),
// for the GL context's own files.
//
// Xlib's own handlers end the process: on a failed request (one on a window
// another client has just destroyed, before its event has come) and on a
// lost connection, from whichever thread met it (within XOpenDisplay too);
// the present thread's exit would tear the process down under the main
// thread. On the engine's connections a failed request is recorded on the
// thread that made it, for the code that needs its result to report, and a
// lost connection sets its context's flag; Xlib then returns from every
// later call on that connection at once, and the main thread ends the game.
// After a loss only the thread that met it may call Xlib on that connection
// (Xlib keeps it locked for that thread), so each connection has one thread,
// but for readings beside it (readBesideOwner).

// The loss of the connection sets `lost` (null: it only ends Xlib's calls).
void watchXConnection(Display* xdpy, std::atomic<bool>* lost);

// Another connection to a display the engine has open, for a thread of its
// own, watched (`lost`): a loss while it opens gives null, never the
// process's end (Xlib's own exit handler would end it from that thread).
Display* openFurtherXConnection(const char* name, std::atomic<bool>* lost);

// How often this thread has met the loss of a watched connection.
unsigned xConnectionLossesMet();

// Runs `read` (of events) on a watched connection under XLockDisplay from a
// thread beside the one that owns the connection. A loss met there is left
// to the owner: a hold of the lock Xlib keeps for the thread that met it is
// given back (an unlock beyond the thread's own holds does nothing), or the
// owner would wait for the lock for ever once this thread has gone.
template <typename Read>
void readBesideOwner(Display* xdpy, Read read)
{
    const unsigned met = xConnectionLossesMet();
    XLockDisplay(xdpy);
    read();
    for (unsigned n = xConnectionLossesMet(); n != met; --n) {
        XUnlockDisplay(xdpy);
    }
    XUnlockDisplay(xdpy);
}

// The requests that failed on this thread since the count was last reset,
// and the first of them: "X error 3 (BadWindow (invalid Window parameter)) on
// request 8 (X_MapWindow)" (empty when none failed).
void resetFailedXRequests();
int failedXRequests();
std::string firstFailedXRequest(Display* xdpy);
// Xlib's error handler for them (the opening sets it, once for all).
int recordFailedXRequest(Display* xdpy, XErrorEvent* error);

// The server has gone, or closed this connection: the socket says so at
// once, events still unread or not, before Xlib or XCB has read it.
bool xConnectionHungUp(Display* xdpy);

// The connection the last canOpenDisplay made, still unused, when DISPLAY
// still names its display (null: none); the caller owns it. *lost: that
// connection was lost meanwhile (and is gone).
Display* takeCheckedXConnection(bool* lost);
// Kept as that connection (one kept before goes) for the window made next,
// or, `lost`, closed and remembered as lost.
void keepCheckedXConnection(Display* xdpy, bool lost);

// XCloseDisplay, quiet on a lost connection.
void closeXConnection(Display* xdpy, bool lost);

// While it lives, a write of this thread's to a connection whose server has
// gone fails (and the connection is lost) instead of raising SIGPIPE, whose
// default ends the process: XCB writes with plain writev. A SIGPIPE raised
// meanwhile is taken when it goes. Scopes nest.
class XSigpipeGuard {
public:
    XSigpipeGuard();
    ~XSigpipeGuard();
    XSigpipeGuard(const XSigpipeGuard&) = delete;
    XSigpipeGuard& operator=(const XSigpipeGuard&) = delete;

private:
    sigset_t m_old;
    bool m_bBlocked = false;
};

NS_CC_END

#endif
