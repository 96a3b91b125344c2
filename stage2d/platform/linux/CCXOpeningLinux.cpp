// Opening the engine's X connections: a busy server asked again, a refusal
// given with the server's reason, a name or host that cannot be had said at
// once, a loss while opening survived; and the connection the display's
// check made, kept for the window made next.

#include "platform/linux/CCXConnectionLinux.h"

#include <X11/Xlibint.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xge.h>
#include <X11/extensions/scrnsaver.h>
#include <fcntl.h>
#include <netdb.h>
#include <sched.h>
#include <setjmp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/xcb.h>

// (Xlibint.h's)
#undef min
#undef max

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/CCStopRequest.h"
#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/CCLeakCheck.h"
#include "platform/linux/CCStandardStreams.h"

NS_CC_BEGIN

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

// A jump out of an extension's lookup leaves libXext's records of the
// connection (made before the answer that never came, not yet linked where
// its close would free them) out of anyone's reach, for good: the leak
// check of a sanitizer build takes what the lookups make for no leak. It
// sees every other record of libXext's.
static thread_local bool t_lookupLeaksIgnored = false;

static void ignoreLookupLeaks(bool ignored)
{
    if (ignored == t_lookupLeaksIgnored) {
        return;
    }
    t_lookupLeaksIgnored = ignored;
    ccPauseLeakCheck(ignored);
}

// XOpenDisplay, or null; *lost is the display whose connection was lost
// while it was being opened.
static Display* openXConnection(const char* name, Display** lost)
{
    jmp_buf jump;
    *lost = nullptr;
    if (setjmp(jump) != 0) {
        t_openingDisplay = nullptr;
        ignoreLookupLeaks(false);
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
        ignoreLookupLeaks(true);
        XGEQueryVersion(xdpy, &major, &minor);
        XShmQueryExtension(xdpy);
        XScreenSaverQueryExtension(xdpy, &event, &error);
        XRRQueryVersion(xdpy, &major, &minor);
        ignoreLookupLeaks(false);
    }
    t_openingDisplay = nullptr;
    return xdpy;
}

// What one opening gave.
struct XOpening {
    Display* xdpy = nullptr;
    bool lost = false;
    int error = 0;
    // What Xlib and XCB wrote on the standard error while it went on.
    std::string written;
};

static void passOn(const std::string& text)
{
    ccWriteOwnOutput(STDERR_FILENO, text.data(), text.size());
}

// One opening on this thread. A connection lost while it was being opened is
// closed here.
static void openOnThisThread(const char* name, XOpening& opening)
{
    XSigpipeGuard noSigpipe;
    errno = 0;
    Display* lost = nullptr;
    opening.xdpy = openXConnection(name, &lost);
    opening.error = errno;
    if (lost) {
        // XCloseDisplay frees the screens' GCs, which XOpenDisplay may not
        // have made yet (nor anything after them to close).
        for (int i = 0; i < ScreenCount(lost); ++i) {
            if (!ScreenOfDisplay(lost, i)->default_gc) {
                lost->flags |= XlibDisplayClosing;
            }
        }
        watchXConnection(lost, nullptr);
        closeXConnection(lost, true);
        opening.lost = true;
    }
}

// One byte carrying one descriptor over a Unix socket.
struct DescriptorMessage {
    DescriptorMessage()
    {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;

    char byte = 0;
    struct iovec data = { &byte, 1 };
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    struct msghdr message = {};
};

static bool sendDescriptor(int channel, int fd)
{
    DescriptorMessage sent;
    struct cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(header), &fd, sizeof(int));
    return sendmsg(channel, &sent.message, MSG_NOSIGNAL) == 1;
}

// -1 with errno EMFILE when the process had no descriptor free for it (the
// kernel then closes the one sent).
static int receiveDescriptor(int channel)
{
    DescriptorMessage received;
    if (recvmsg(channel, &received.message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT) != 1) {
        return -1;
    }
    if (received.message.msg_flags & MSG_CTRUNC) {
        errno = EMFILE;
        return -1;
    }
    struct cmsghdr* header = CMSG_FIRSTHDR(&received.message);
    if (!header || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) {
        return -1;
    }
    int fd = -1;
    memcpy(&fd, CMSG_DATA(header), sizeof(int));
    return fd;
}

// XCB writes the reason of a server that refuses a connection straight to
// the standard error, whoever asked. The process's standard error is never
// taken for that (other threads write there, and a crash report must reach
// it): the display is opened on a thread with a descriptor table of its own,
// whose standard error is a file of its own. The connection's socket then
// comes over to the process's table under the number Xlib knows it by, which
// the caller holds meanwhile (a placeholder the opening thread lets go of in
// its table, so that the socket takes it), through a descriptor kept free
// for it until then. The thread's table is a copy: dropping it closes only
// copies (record locks would go with them; the engine's are flock()s, which
// stay). With too few descriptors free for that, nothing is opened and
// opening.error says so.
static void openInTableOfItsOwn(const char* name, XOpening& opening)
{
    int channel[2] = { -1, -1 };
    const int placeholder = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const bool paired = placeholder >= 0 && socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, channel) == 0;
    const int room = paired ? fcntl(placeholder, F_DUPFD_CLOEXEC, 0) : -1;
    if (room < 0) {
        const int error = errno;
        for (int fd : { placeholder, channel[0], channel[1] }) {
            if (fd >= 0) {
                close(fd);
            }
        }
        if (error == EMFILE || error == ENFILE) {
            opening.error = error;
            return;
        }
        openOnThisThread(name, opening);
        return;
    }
    bool moved = false;
    bool stranded = false;
    std::thread opener;
    {
        CCSignalsToMainThread signalsToMain;
        opener = std::thread([&] {
            if (unshare(CLONE_FILES) != 0) {
                openOnThisThread(name, opening);
                return;
            }
            // (the thread's copies, room for its standard error and Xlib's files)
            close(room);
            close(channel[0]);
            const int written = memfd_create("stage2d-x-open", MFD_CLOEXEC);
            if (written >= 0) {
                dup2(written, STDERR_FILENO);
                close(written);
            }
            close(placeholder);
            openOnThisThread(name, opening);
            if (written >= 0) {
                char buffer[1024];
                ssize_t got = 0;
                for (off_t at = 0; (got = pread(STDERR_FILENO, buffer, sizeof(buffer), at)) > 0; at += got) {
                    opening.written.append(buffer, static_cast<size_t>(got));
                }
            }
            if (opening.xdpy) {
                moved = ConnectionNumber(opening.xdpy) == placeholder && sendDescriptor(channel[1], placeholder);
                if (!moved) {
                    closeXConnection(opening.xdpy, false);
                    opening.xdpy = nullptr;
                    stranded = true;
                }
            }
        });
    }
    {
        CCStopAwaitThreads awaiting({ ccThreadId(opener) });
        opener.join();
    }
    close(room);
    if (moved) {
        const int socket = receiveDescriptor(channel[0]);
        if (socket < 0 || dup3(socket, placeholder, O_CLOEXEC) < 0) {
            const int error = errno;
            // Xlib's connection is the placeholder now, which it closes; a
            // write there fails, so closing it sends nothing.
            watchXConnection(opening.xdpy, nullptr);
            closeXConnection(opening.xdpy, true);
            opening.xdpy = nullptr;
            opening.error = error;
        }
        if (socket >= 0) {
            close(socket);
        }
    } else {
        close(placeholder);
    }
    close(channel[0]);
    close(channel[1]);
    if (stranded) {
        // the server took the connection, but its socket did not get the
        // placeholder's number (a descriptor of the process's below it was
        // closed meanwhile): opened here instead, the server known to accept
        opening = XOpening();
        openOnThisThread(name, opening);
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

std::string CCGLContextLinux::displayNameInLine(const char* name)
{
    if (!name) {
        name = getenv("DISPLAY");
    }
    std::string shown = name ? name : "";
    // (a display's name is a few dozen characters at most)
    const size_t kLongest = 64;
    if (shown.size() > kLongest) {
        shown = shown.substr(0, kLongest - 16) + "... (" + std::to_string(shown.size()) + " characters)";
    }
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return shown;
}

// Whether Xlib can read the name: [protocol/]host:number[.screen], the
// numbers decimal and not negative (Xlib itself gives up on one it cannot
// read without saying why). *host: the host part ("" or "unix": this
// machine's socket); *screen: the screen asked for (0 when none is).
static bool readDisplayName(const char* name, std::string* host, int* screen)
{
    char* hostPart = nullptr;
    int number = -1;
    *screen = -1;
    const bool parsed = xcb_parse_display(name, &hostPart, &number, screen) != 0;
    *host = hostPart ? hostPart : "";
    free(hostPart);
    if (!parsed || number < 0 || *screen < 0) {
        return false;
    }
    // (xcb reads a number too large for an int as some other number)
    const char* numbers = strrchr(name ? name : getenv("DISPLAY"), ':') + 1;
    return strspn(numbers, "0123456789") <= 9 && strlen(numbers) - strcspn(numbers, ".") <= 10;
}

// Xlib turns down a screen number the server does not have after the server
// has taken the connection, without a word, leaving the connection's errno
// (EAGAIN, from its reads) as if the server had been too busy to take it: a
// name with a screen beyond the first is opened without it, and the screen
// taken once the server has said how many it has. The name without its
// screen, or empty when it asks for the first.
static std::string nameWithoutScreen(const char* name, int screen)
{
    if (screen == 0) {
        return std::string();
    }
    std::string bare = name ? name : getenv("DISPLAY");
    const size_t colon = bare.rfind(':');
    const size_t dot = bare.find('.', colon);
    return dot == std::string::npos ? std::string() : bare.substr(0, dot);
}

// The opened connection on the screen asked for: the default screen and the
// name the connection goes by are those of the name with its screen (as if
// Xlib had opened that name). False, with the reason, when the server has
// no such screen.
static bool takeScreen(Display* xdpy, const char* name, int screen, std::string* reason)
{
    if (screen >= ScreenCount(xdpy)) {
        const int count = ScreenCount(xdpy);
        *reason = "the X server has no screen " + std::to_string(screen) + " (it has " + std::to_string(count) +
                  (count == 1 ? " screen, 0)" : " screens, 0 to " + std::to_string(count - 1) + ")");
        return false;
    }
    char* full = strdup(name ? name : getenv("DISPLAY"));
    if (!full) {
        *reason = "no memory for the display's name";
        return false;
    }
    free(xdpy->display_name);
    xdpy->display_name = full;
    xdpy->default_screen = screen;
    return true;
}

// A host that cannot be looked up stays so however often it is asked (a
// resolver that does not answer takes seconds each time): empty when it
// can, else why not.
static std::string lookUpHost(const std::string& host)
{
    if (host.empty() || host == "unix") {
        return std::string();
    }
    // ("[::1]", as a display's name writes an IPv6 address)
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') {
        bare = bare.substr(1, bare.size() - 2);
    }
    struct addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    const int error = getaddrinfo(bare.c_str(), nullptr, &hints, &found);
    if (found) {
        freeaddrinfo(found);
    }
    if (error == 0) {
        return std::string();
    }
    const std::string reason = error == EAI_SYSTEM ? strerror(errno) : gai_strerror(error);
    return "the display's host '" + CCGLContextLinux::displayNameInLine(host.c_str()) + "' cannot be looked up: " +
           reason;
}

// A server that is slow to accept (busy, or closing many connections) turns
// connections away with EAGAIN, for a tenth of a second at times, and one
// that resets itself after its last client left drops new ones: asked again
// within a second, it takes them. A server that refuses the connection
// (no authorisation) is not asked again: its reason is the error.
static void setXHandlersOnce()
{
    static std::once_flag s_handlersSet;
    std::call_once(s_handlersSet, [] {
        XSetErrorHandler(recordFailedXRequest);
        XSetIOErrorHandler(quietXIOError);
    });
}

void* CCGLContextLinux::openDisplay(const char* name)
{
    setXHandlersOnce();
    std::string host;
    int screen = 0;
    if (!readDisplayName(name, &host, &screen)) {
        sm_strLastError = "the display name cannot be read";
        return nullptr;
    }
    const std::string unknownHost = lookUpHost(host);
    if (!unknownHost.empty()) {
        sm_strLastError = unknownHost;
        return nullptr;
    }
    const std::string bare = nameWithoutScreen(name, screen);
    for (int attempt = 0;; ++attempt) {
        XOpening opening;
        openInTableOfItsOwn(bare.empty() ? name : bare.c_str(), opening);
        if (opening.xdpy || opening.lost) {
            passOn(opening.written);
        }
        if (opening.xdpy) {
            watchXConnection(opening.xdpy, nullptr);
            if (!bare.empty() && !takeScreen(opening.xdpy, name, screen, &sm_strLastError)) {
                closeXConnection(opening.xdpy, false);
                return nullptr;
            }
            return opening.xdpy;
        }
        if (opening.lost) {
            sm_bDisplayLostWhileOpening = true;
            refuseLostDisplay();
            return nullptr;
        }
        if (opening.error == EMFILE || opening.error == ENFILE) {
            struct rlimit limit = {};
            getrlimit(RLIMIT_NOFILE, &limit);
            sm_strLastError = std::string("too few file descriptors are free to connect to the X server (") +
                              strerror(opening.error) +
                              (opening.error == EMFILE && limit.rlim_cur != RLIM_INFINITY
                                   ? "; the process may have " + std::to_string(limit.rlim_cur) + " open)"
                                   : ")");
            return nullptr;
        }
        const std::string reason = oneLine(opening.written);
        if (!reason.empty()) {
            sm_strLastError = "the X server refused the connection: " + reason;
            return nullptr;
        }
        // (asked again: a server too busy to take the connection, or one
        // resetting itself; anything else is said at once)
        if ((opening.error != EAGAIN && opening.error != ECONNRESET) || attempt == 100) {
            sm_strLastError = "no X server accepts a connection there";
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Display* openFurtherXConnection(const char* name, std::atomic<bool>* lost)
{
    setXHandlersOnce();
    XOpening opening;
    openOnThisThread(name, opening);
    if (opening.xdpy) {
        watchXConnection(opening.xdpy, lost);
    }
    return opening.xdpy;
}

// The connection canOpenDisplay made stays open for the window made next on
// that display: a server that goes away after that is a lost connection,
// never a display that takes none.
static std::mutex s_checkedMutex;
static Display* s_checkedConnection = nullptr;
static bool s_checkedLost = false;
static std::string s_checkedName;

static std::string displayName()
{
    const char* name = getenv("DISPLAY");
    return name ? name : "";
}

Display* takeCheckedXConnection(bool* lost)
{
    std::lock_guard<std::mutex> lock(s_checkedMutex);
    Display* xdpy = s_checkedConnection;
    const bool sameDisplay = s_checkedName == displayName();
    *lost = s_checkedLost && sameDisplay;
    s_checkedConnection = nullptr;
    s_checkedLost = false;
    if (xdpy && !sameDisplay) {
        closeXConnection(xdpy, false);
        xdpy = nullptr;
    }
    return xdpy;
}

void keepCheckedXConnection(Display* xdpy, bool lost)
{
    std::lock_guard<std::mutex> lock(s_checkedMutex);
    if (s_checkedConnection && s_checkedConnection != xdpy) {
        closeXConnection(s_checkedConnection, false);
    }
    if (lost && xdpy) {
        closeXConnection(xdpy, true);
        xdpy = nullptr;
    }
    s_checkedConnection = xdpy;
    s_checkedLost = lost;
    s_checkedName = displayName();
}

bool CCGLContextLinux::canOpenDisplay()
{
    sm_bDisplayLostWhileOpening = false;
    Display* xdpy = static_cast<Display*>(openDisplay(nullptr));
    if (!xdpy) {
        return false;
    }
    keepCheckedXConnection(xdpy, false);
    return true;
}

NS_CC_END
