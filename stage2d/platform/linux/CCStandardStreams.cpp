#include "platform/linux/CCStandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include "platform/CCStopRequest.h"

NS_CC_BEGIN

void ccOpenClosedStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // the lowest free number: this one, as those below are open
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

namespace {

// What waits for a slow output, at most; a line past it is dropped and
// counted.
const size_t kQueuedBytes = 4 * 1024 * 1024;

// How one of the two outputs is written without waiting. O_NONBLOCK cannot
// be set on the descriptor itself: its open file is shared with the shell
// and the other programs of the pipe or terminal. A pipe or a terminal is
// opened anew (through /proc) with a file of its own that does not wait; a
// socket is sent to without waiting; a file on disk is written as it is
// (it takes what it is given, and a fresh opening would lose its offset).
struct OwnOutput {
    // which file the descriptor was when looked at
    std::atomic<dev_t> device{0};
    std::atomic<ino_t> inode{0};
    std::atomic<bool> looked{false};
    // the descriptor that does not wait, or the descriptor itself
    std::atomic<int> writer{-1};
    std::atomic<bool> socket{false};
    std::atomic<bool> pipe{false};
};

OwnOutput s_outputs[2];

// A line (or the rest of one) that waits for its output; or the line
// counting lines dropped before it.
struct Waiting {
    int fd;
    std::string text;
    size_t at;              // written so far
    unsigned long counting; // the lines the count stands for; 0: a line
};

// The lines that wait, in the order they were written to either output,
// and the thread that writes them as the outputs take them. Made once and
// never freed: the thread and the exit's writing use it to the end.
struct Queue {
    std::mutex lock;
    std::condition_variable waiting;
    std::deque<Waiting> lines;
    size_t bytes = 0;
    unsigned long dropped = 0;
    unsigned long long taken = 0; // bytes the outputs took of what waited
    bool writing = false;         // the thread started
};

Queue& queue()
{
    static Queue* const s_queue = new Queue();
    return *s_queue;
}

OwnOutput* outputOf(int fd)
{
    return fd == STDOUT_FILENO ? &s_outputs[0] : fd == STDERR_FILENO ? &s_outputs[1] : nullptr;
}

// Looks at the descriptor again when it is another file than it was (a
// program may point it elsewhere). No memory of the heap.
void lookAt(int fd, OwnOutput& out)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return;
    }
    if (out.looked.load() && out.device.load() == st.st_dev && out.inode.load() == st.st_ino) {
        return;
    }
    int writer = fd;
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        char path[32];
        snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
        const int opened = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (opened >= 0) {
            writer = opened;
        }
    }
    const int before = out.writer.exchange(writer);
    if (before >= 0 && before != fd && before != writer) {
        close(before);
    }
    out.socket.store(S_ISSOCK(st.st_mode));
    out.pipe.store(S_ISFIFO(st.st_mode));
    out.device.store(st.st_dev);
    out.inode.store(st.st_ino);
    out.looked.store(true);
}

int writerOf(int fd, const OwnOutput& out)
{
    const int writer = out.writer.load();
    return writer < 0 ? fd : writer;
}

// Writes what the output takes at once; how much that was. `broken` says
// whether it refused for good (its reader gone, a full disk) rather than
// for now.
size_t writeAtOnce(int fd, const OwnOutput& out, const char* data, size_t size, bool* broken = nullptr)
{
    const int writer = writerOf(fd, out);
    const bool socket = out.socket.load();
    size_t at = 0;
    while (at < size) {
        const ssize_t n = socket ? send(writer, data + at, size - at, MSG_DONTWAIT | MSG_NOSIGNAL)
                                 : write(writer, data + at, size - at);
        if (n > 0) {
            at += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (broken) {
                *broken = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            }
            break;
        }
    }
    return at;
}

unsigned long linesIn(const Waiting& line)
{
    if (line.counting > 0) {
        return line.counting;
    }
    const unsigned long ends = static_cast<unsigned long>(
        std::count(line.text.begin() + static_cast<std::ptrdiff_t>(line.at), line.text.end(), '\n'));
    return ends > 0 ? ends : 1;
}

std::string countLine(unsigned long dropped, const char* why)
{
    char text[160];
    const int length = snprintf(text, sizeof(text), "Stage2d: %lu log lines were dropped%s\n", dropped, why);
    return std::string(text, length > 0 ? std::min(static_cast<size_t>(length), sizeof(text) - 1) : 0);
}

// Writes what waits while the outputs take it (the queue's lock held).
// Whether anything was taken; `blocked` is the output the first line that
// still waits is for.
bool writeWaiting(Queue& q, int* blocked)
{
    bool took = false;
    *blocked = -1;
    while (!q.lines.empty()) {
        Waiting& line = q.lines.front();
        OwnOutput& out = *outputOf(line.fd);
        lookAt(line.fd, out);
        bool broken = false;
        const size_t n = writeAtOnce(line.fd, out, line.text.data() + line.at, line.text.size() - line.at, &broken);
        took = took || n > 0;
        q.taken += n;
        line.at += n;
        if (line.at < line.text.size() && !broken) {
            *blocked = line.fd;
            break;
        }
        // (an output that refuses for good gets nothing more of it)
        q.bytes -= line.counting > 0 ? 0 : line.text.size();
        q.lines.pop_front();
    }
    return took;
}

void waitForOutput(int fd, int milliseconds)
{
    OwnOutput* out = outputOf(fd);
    pollfd ready = { out ? writerOf(fd, *out) : fd, POLLOUT, 0 };
    poll(&ready, 1, milliseconds);
}

// The thread that writes what waits: it waits for the output as long as it
// takes (a slow terminal, a pager), so the game never does.
void* writeWhatWaits(void*)
{
    // (a reader gone is seen as a failed write here, not as a signal)
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    Queue& q = queue();
    std::unique_lock<std::mutex> held(q.lock);
    for (;;) {
        q.waiting.wait(held, [&q] { return !q.lines.empty(); });
        int blocked = -1;
        writeWaiting(q, &blocked);
        if (blocked >= 0) {
            held.unlock();
            // (now and then it looks again: the program may point the
            // descriptor elsewhere meanwhile)
            waitForOutput(blocked, 500);
            held.lock();
        }
    }
    return nullptr;
}

void finishAtExit()
{
    ccFinishOwnOutput(2.0);
}

} // namespace

void ccWriteOwnOutput(int fd, const char* data, size_t size)
{
    OwnOutput* out = outputOf(fd);
    if (!out) {
        return;
    }
    Queue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    lookAt(fd, *out);
    size_t written = 0;
    if (!q.lines.empty()) {
        int blocked;
        writeWaiting(q, &blocked);
    }
    if (q.lines.empty() && q.dropped == 0) {
        bool broken = false;
        written = writeAtOnce(fd, *out, data, size, &broken);
        if (written == size || broken) {
            return;
        }
    }
    // (a line begun is finished, so that the next does not run into it)
    if (written == 0 && q.bytes + size > kQueuedBytes) {
        ++q.dropped;
        return;
    }
    if (q.dropped > 0) {
        q.lines.push_back({ STDERR_FILENO, countLine(q.dropped, ": the output did not take them"), 0, q.dropped });
        q.dropped = 0;
    }
    q.lines.push_back({ fd, std::string(data + written, size - written), 0, 0 });
    q.bytes += q.lines.back().text.size();
    if (!q.writing) {
        // The stop signals stay the main thread's.
        CCSignalsToMainThread toMainThread;
        pthread_t thread;
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        q.writing = pthread_create(&thread, &attributes, writeWhatWaits, nullptr) == 0;
        pthread_attr_destroy(&attributes);
        if (q.writing) {
            atexit(finishAtExit);
        }
    }
    q.waiting.notify_one();
}

void ccFinishOwnOutput(double seconds)
{
    Queue& q = queue();
    std::unique_lock<std::mutex> held(q.lock);
    auto lastTaken = std::chrono::steady_clock::now();
    unsigned long long taken = q.taken;
    bool nowAsked = false;
    for (;;) {
        int blocked = -1;
        writeWaiting(q, &blocked);
        const auto now = std::chrono::steady_clock::now();
        if (q.taken != taken) {
            // (the end is moving)
            taken = q.taken;
            lastTaken = now;
            ccStopProgress();
        }
        if (q.lines.empty()) {
            break;
        }
        nowAsked = ccStopNowAsked();
        if (nowAsked || now - lastTaken >= std::chrono::duration<double>(seconds)) {
            break;
        }
        held.unlock();
        waitForOutput(blocked, 50);
        held.lock();
    }
    unsigned long dropped = q.dropped;
    for (const Waiting& line : q.lines) {
        dropped += linesIn(line);
    }
    // (a line begun on the same file is ended first)
    const bool midLine = !q.lines.empty() && q.lines.front().at > 0 &&
                         (q.lines.front().fd == STDERR_FILENO ||
                          (s_outputs[0].device.load() == s_outputs[1].device.load() &&
                           s_outputs[0].inode.load() == s_outputs[1].inode.load()));
    q.lines.clear();
    q.bytes = 0;
    q.dropped = 0;
    if (dropped == 0) {
        return;
    }
    char why[96];
    if (nowAsked) {
        snprintf(why, sizeof(why), " at the end: a second stop came");
    } else {
        snprintf(why, sizeof(why), " at the end: the output took nothing for %g s", seconds);
    }
    const std::string note = (midLine ? "\n" : "") + countLine(dropped, why);
    OwnOutput& out = s_outputs[1];
    lookAt(STDERR_FILENO, out);
    size_t written = writeAtOnce(STDERR_FILENO, out, note.data(), note.size());
    // A full pipe is made a little larger for the count (never a
    // terminal's buffer: that is the terminal's).
    if (written < note.size() && out.pipe.load()) {
        const int writer = writerOf(STDERR_FILENO, out);
        const int size = fcntl(writer, F_GETPIPE_SZ);
        if (size > 0 && fcntl(writer, F_SETPIPE_SZ, size * 2) > 0) {
            writeAtOnce(STDERR_FILENO, out, note.data() + written, note.size() - written);
        }
    }
}

void ccWriteOwnOutputAtOnce(int fd, const char* data, size_t size)
{
    if (OwnOutput* out = outputOf(fd)) {
        // (looked at once before: the lock's holder may change it)
        if (!out->looked.load()) {
            lookAt(fd, *out);
        }
        writeAtOnce(fd, *out, data, size);
    }
}

NS_CC_END
