// The engine's X connections: opened (a busy server asked again), failed
// requests counted, a lost connection noticed and closed quietly.

#include "platform/linux/CCXConnectionLinux.h"

#include <X11/Xlibint.h>
#include <poll.h>

// (Xlibint.h's)
#undef min
#undef max

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/linux/CCGLContextLinux.h"

NS_CC_BEGIN

static thread_local int t_failedXRequests = 0;

void resetFailedXRequests()
{
    t_failedXRequests = 0;
}

int failedXRequests()
{
    return t_failedXRequests;
}

static int countFailedXRequest(Display*, XErrorEvent*)
{
    ++t_failedXRequests;
    return 0;
}

// Xlib's message would be one more line: the program says what ended it.
static int quietXIOError(Display*)
{
    return 0;
}

static void markConnectionLost(Display*, void* flag)
{
    if (flag) {
        static_cast<std::atomic<bool>*>(flag)->store(true);
    }
}

void watchXConnection(Display* xdpy, std::atomic<bool>* lost)
{
    XSetIOErrorExitHandler(xdpy, markConnectionLost, lost);
}

bool xConnectionHungUp(Display* xdpy)
{
    struct pollfd socket = { ConnectionNumber(xdpy), POLLIN | POLLRDHUP, 0 };
    return poll(&socket, 1, 0) > 0 && (socket.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL));
}

// Xlib lends its connection's socket to Mesa's window surface while that
// draws and takes it back at its next request; once the server is gone it
// cannot, and each request XCloseDisplay makes (freeing the screens' GCs, a
// sync) would print a warning. Room in Xlib's own buffer (never shorter
// than 2 KB) keeps the close quiet: the requests wait there, and sending
// them meets the loss, which Xlib then knows.
void closeXConnection(Display* xdpy, bool lost)
{
    if (lost && xdpy->bufmax == xdpy->buffer) {
        xdpy->bufmax = xdpy->buffer + 256;
    }
    XCloseDisplay(xdpy);
}

static sigset_t sigpipeSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

XSigpipeGuard::XSigpipeGuard()
{
    const sigset_t pipe = sigpipeSet();
    pthread_sigmask(SIG_BLOCK, &pipe, &m_old);
    m_bBlocked = !sigismember(&m_old, SIGPIPE);
}

XSigpipeGuard::~XSigpipeGuard()
{
    if (!m_bBlocked) {
        return;
    }
    const sigset_t pipe = sigpipeSet();
    const struct timespec now = { 0, 0 };
    sigset_t pending;
    while (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) && sigtimedwait(&pipe, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
}

// A server that is slow to accept (busy, or closing many connections) turns
// connections away with EAGAIN, for a tenth of a second at times, and one
// that resets itself after its last client left drops new ones: asked again
// within a second, it takes them.
void* CCGLContextLinux::openDisplay(const char* name)
{
    static std::once_flag s_handlersSet;
    std::call_once(s_handlersSet, [] {
        XSetErrorHandler(countFailedXRequest);
        XSetIOErrorHandler(quietXIOError);
    });
    for (int attempt = 0;; ++attempt) {
        errno = 0;
        Display* xdpy = XOpenDisplay(name);
        if (xdpy) {
            watchXConnection(xdpy, nullptr);
        }
        if (xdpy || (errno != EAGAIN && errno != ECONNRESET) || attempt == 100) {
            return xdpy;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool CCGLContextLinux::canOpenDisplay()
{
    Display* xdpy = static_cast<Display*>(openDisplay(nullptr));
    if (!xdpy) {
        return false;
    }
    XCloseDisplay(xdpy);
    return true;
}

NS_CC_END
