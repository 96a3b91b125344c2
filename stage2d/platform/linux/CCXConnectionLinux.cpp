// The engine's X connections: opened (a busy server asked again, a refusal
// given with the server's reason), failed requests recorded, a lost
// connection noticed and closed quietly.

#include "platform/linux/CCXConnectionLinux.h"

#include <X11/Xlibint.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xge.h>
#include <X11/extensions/scrnsaver.h>
#include <fcntl.h>
#include <poll.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <unistd.h>

// (Xlibint.h's)
#undef min
#undef max

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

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

static int recordFailedXRequest(Display*, XErrorEvent* error)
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

// Until openDisplay has set a display's exit handler (XOpenDisplay's own
// requests, the lookups after it), it is Xlib's, which ends the process on a
// lost connection: this thread jumps back out of the opening instead (Xlib
// has let go of the display's lock by then).
static thread_local jmp_buf* t_openingDisplay = nullptr;
static thread_local Display* t_lostWhileOpening = nullptr;

static int quietXIOError(Display* xdpy)
{
    if (t_openingDisplay) {
        t_lostWhileOpening = xdpy;
        longjmp(*t_openingDisplay, 1);
    }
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

// XOpenDisplay, or null; *lost is the display whose connection was lost
// while it was being opened.
static Display* openXConnection(const char* name, Display** lost)
{
    jmp_buf jump;
    *lost = nullptr;
    if (setjmp(jump) != 0) {
        t_openingDisplay = nullptr;
        *lost = t_lostWhileOpening;
        return nullptr;
    }
    t_openingDisplay = &jump;
    Display* xdpy = XOpenDisplay(name);
    // The extensions the engine uses are looked up here, where a loss jumps
    // out, never later: Xlib takes a lookup whose answer never came (the
    // connection closed) for whatever was on the stack, an extension present
    // with nonsense codes or missing (and says so on the standard error), and
    // libXext, when the version of the server's generic events (asked once a
    // connection, with the first extension) does not come, frees its record
    // of the connection while it still lists it, so that closing the
    // connection frees it again.
    if (xdpy) {
        int major = 0, minor = 0, event = 0, error = 0;
        XGEQueryVersion(xdpy, &major, &minor);
        XShmQueryExtension(xdpy);
        XScreenSaverQueryExtension(xdpy, &event, &error);
    }
    t_openingDisplay = nullptr;
    return xdpy;
}

// XCB writes the reason of a server that refuses a connection straight to
// the standard error, as a line of its own, whoever asked: while a display
// is opened the standard error goes to a file, and what was written there is
// the refusal's reason, or other threads' lines to pass on.
class StandardErrorCatch {
public:
    StandardErrorCatch()
    {
        fflush(stderr);
        m_file = memfd_create("stage2d-x-open", MFD_CLOEXEC);
        m_saved = m_file >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
        if (m_saved >= 0) {
            dup2(m_file, STDERR_FILENO);
        }
    }
    ~StandardErrorCatch() { end(); }
    StandardErrorCatch(const StandardErrorCatch&) = delete;
    StandardErrorCatch& operator=(const StandardErrorCatch&) = delete;

    // The standard error is back; what was written meanwhile.
    std::string end()
    {
        std::string text;
        if (m_saved >= 0) {
            fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
            char buffer[1024];
            ssize_t got = 0;
            for (off_t at = 0; (got = pread(m_file, buffer, sizeof(buffer), at)) > 0; at += got) {
                text.append(buffer, static_cast<size_t>(got));
            }
        }
        if (m_file >= 0) {
            close(m_file);
            m_file = -1;
        }
        return text;
    }

private:
    int m_file = -1;
    int m_saved = -1;
};

static void passOn(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        const ssize_t written = write(STDERR_FILENO, text.data() + at, text.size() - at);
        if (written <= 0) {
            return;
        }
        at += static_cast<size_t>(written);
    }
}

// The lines as one, without the blank ones.
static std::string oneLine(const std::string& text)
{
    std::string line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string part = text.substr(start, end - start);
        while (!part.empty() && (part.back() == '\r' || part.back() == ' ' || part.back() == '\t')) {
            part.pop_back();
        }
        if (!part.empty()) {
            line += (line.empty() ? "" : " ") + part;
        }
        start = end + 1;
    }
    return line;
}

// A server that is slow to accept (busy, or closing many connections) turns
// connections away with EAGAIN, for a tenth of a second at times, and one
// that resets itself after its last client left drops new ones: asked again
// within a second, it takes them. A server that refuses the connection
// (no authorisation) is not asked again: its reason is the error.
void* CCGLContextLinux::openDisplay(const char* name)
{
    static std::once_flag s_handlersSet;
    std::call_once(s_handlersSet, [] {
        XSetErrorHandler(recordFailedXRequest);
        XSetIOErrorHandler(quietXIOError);
    });
    XSigpipeGuard noSigpipe;
    for (int attempt = 0;; ++attempt) {
        // (one opening at a time: the standard error is the process's)
        static std::mutex s_openingMutex;
        std::unique_lock<std::mutex> opening(s_openingMutex);
        StandardErrorCatch written;
        errno = 0;
        Display* lost = nullptr;
        Display* xdpy = openXConnection(name, &lost);
        const int error = errno;
        const std::string text = written.end();
        opening.unlock();
        if (xdpy || lost) {
            passOn(text);
        }
        if (xdpy) {
            watchXConnection(xdpy, nullptr);
            return xdpy;
        }
        if (lost) {
            // XCloseDisplay frees the screens' GCs, which XOpenDisplay may
            // not have made yet (nor anything after them to close).
            for (int i = 0; i < ScreenCount(lost); ++i) {
                if (!ScreenOfDisplay(lost, i)->default_gc) {
                    lost->flags |= XlibDisplayClosing;
                }
            }
            watchXConnection(lost, nullptr);
            closeXConnection(lost, true);
            sm_bDisplayLostWhileOpening = true;
            refuseLostDisplay();
            return nullptr;
        }
        const std::string reason = oneLine(text);
        if (!reason.empty()) {
            sm_strLastError = "the X server refused the connection: " + reason;
            return nullptr;
        }
        if ((error != EAGAIN && error != ECONNRESET) || attempt == 100) {
            sm_strLastError = "no X server accepts a connection there";
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The connection canOpenDisplay made stays open for the window made next on
// that display: a server that goes away after that is a lost connection,
// never a display that takes none.
static std::mutex s_checkedMutex;
static Display* s_checkedConnection = nullptr;
static std::string s_checkedName;

static std::string displayName()
{
    const char* name = getenv("DISPLAY");
    return name ? name : "";
}

Display* takeCheckedXConnection()
{
    std::lock_guard<std::mutex> lock(s_checkedMutex);
    Display* xdpy = s_checkedConnection;
    s_checkedConnection = nullptr;
    if (xdpy && s_checkedName != displayName()) {
        closeXConnection(xdpy, false);
        xdpy = nullptr;
    }
    return xdpy;
}

bool CCGLContextLinux::canOpenDisplay()
{
    sm_bDisplayLostWhileOpening = false;
    Display* xdpy = static_cast<Display*>(openDisplay(nullptr));
    if (!xdpy) {
        return false;
    }
    std::lock_guard<std::mutex> lock(s_checkedMutex);
    if (s_checkedConnection) {
        closeXConnection(s_checkedConnection, false);
    }
    s_checkedConnection = xdpy;
    s_checkedName = displayName();
    return true;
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
