// The engine's X connections once open: failed requests recorded, a lost
// connection noticed and closed quietly, writes to a gone server kept from
// raising SIGPIPE. Opening one is CCXOpeningLinux.cpp's.

#include "platform/linux/CCXConnectionLinux.h"

#include <X11/Xlibint.h>
#include <poll.h>
#include <signal.h>

// (Xlibint.h's)
#undef min
#undef max

#include <string>

#include "platform/linux/CCGLContextLinux.h"

NS_CC_BEGIN

// The requests that failed on this thread, and the first one's codes.
struct FailedXRequests {
    int count = 0;
    int errorCode = 0;
    int requestCode = 0;
    int minorCode = 0;
};
static thread_local FailedXRequests t_failedXRequests;

void resetFailedXRequests()
{
    t_failedXRequests = FailedXRequests();
}

int failedXRequests()
{
    return t_failedXRequests.count;
}

int recordFailedXRequest(Display*, XErrorEvent* error)
{
    FailedXRequests& failed = t_failedXRequests;
    if (failed.count++ == 0) {
        failed.errorCode = error->error_code;
        failed.requestCode = error->request_code;
        failed.minorCode = error->minor_code;
    }
    return 0;
}

std::string firstFailedXRequest(Display* xdpy)
{
    const FailedXRequests& failed = t_failedXRequests;
    if (failed.count == 0) {
        return std::string();
    }
    char error[160] = "";
    XGetErrorText(xdpy, failed.errorCode, error, sizeof(error));
    // Xlib's error database names core requests by their code, an
    // extension's by the extension's name and its minor code.
    std::string key = std::to_string(failed.requestCode);
    std::string code = key;
    if (failed.requestCode >= 128) {
        code += "." + std::to_string(failed.minorCode);
        for (_XExtension* ext = xdpy->ext_procs; ext; ext = ext->next) {
            if (ext->codes.major_opcode == failed.requestCode && ext->name) {
                key = std::string(ext->name) + "." + std::to_string(failed.minorCode);
            }
        }
    }
    char request[80] = "";
    XGetErrorDatabaseText(xdpy, "XRequest", key.c_str(), "", request, sizeof(request));
    std::string text = "X error " + std::to_string(failed.errorCode) + " (" + error + ") on request " + code;
    if (request[0]) {
        text += std::string(" (") + request + ")";
    }
    return text;
}

// The losses of watched connections this thread has met.
static thread_local unsigned t_lossesMet = 0;

unsigned xConnectionLossesMet()
{
    return t_lossesMet;
}

static void markConnectionLost(Display*, void* flag)
{
    ++t_lossesMet;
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
    XSigpipeGuard noSigpipe;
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

bool CCGLContextLinux::checkXRequests(void* connection, const std::atomic<bool>& lost, const char* what)
{
    Display* xdpy = static_cast<Display*>(connection);
    // (a flush takes the connection back from Mesa's XCB requests, or meets
    // its loss, without a request of its own)
    XFlush(xdpy);
    if (!lost) {
        XSync(xdpy, False);
    }
    if (lost) {
        return refuseLostDisplay();
    }
    if (failedXRequests() > 0) {
        sm_strLastError = std::string("the X server refused ") + what + ": " + firstFailedXRequest(xdpy);
        return false;
    }
    return true;
}

NS_CC_END
