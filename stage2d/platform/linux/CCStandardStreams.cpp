#include "platform/linux/CCStandardStreams.h"
#include "platform/linux/CCOutputRing.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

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

// What may wait for one output in memory; past it, lines are dropped until
// half of it was written.
const size_t kKeptBytes = 4 * 1024 * 1024;
// The latest lines kept while others are dropped: a crash's last lines and
// the end's come even after a burst the output did not take.
const size_t kLastBytes = 64 * 1024;
// The most one read or write moves.
const size_t kChunkBytes = 64 * 1024;
// A pipe's page.
const size_t kPipePage = 4096;
// How long a write error that passes (a full device, no buffers) keeps the
// output waiting before it tries again.
const std::chrono::milliseconds kRetryAfter(50);

unsigned long newlinesIn(const char* data, size_t size)
{
    unsigned long lines = 0;
    for (const char* end = data + size; (data = static_cast<const char*>(memchr(data, '\n', end - data))); ++data) {
        ++lines;
    }
    return lines;
}

// How much of `data` the descriptor took before it refused.
size_t writeTaken(int fd, const char* data, size_t size)
{
    size_t taken = 0;
    while (taken < size) {
        const ssize_t n = write(fd, data + taken, size - taken);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        taken += static_cast<size_t>(n);
    }
    return taken;
}

bool writeWhole(int fd, const char* data, size_t size)
{
    return writeTaken(fd, data, size) == size;
}

// ---- the output's own process

// One original file (a stream's, or both's where they were one), with what
// waits for it.
struct Destination {
    int fd = -1;     // the original
    int reader = -1; // the pipe that feeds it; -1: the stream writes to it itself
    // a pipe: what its last page holds of its writes
    bool pipe = false;
    size_t pageFill = 0;
    const char* name = "";
    std::string kept; // what waits, from `at` on
    size_t at = 0;
    bool endsLine = true; // whether what was kept last ends a line
    // dropping: the latest lines are in `last`, those before them counted
    bool dropping = false;
    std::string last;
    unsigned long dropped = 0;
    bool skipping = false; // the rest of a line counted already goes too
    bool broken = false;   // the output refused for good (its reader gone)
    bool open = false;     // its pipe may still bring something
    // the game's own standard output comes through shared memory beside
    // its pipe (which the programs it starts write to)
    CCOutputRing* ring = nullptr;
};

struct Keeper {
    std::mutex lock;
    std::condition_variable changed;
    Destination to[2];
    int count = 0;
    bool ended = false; // no writer is left
};

void append(Destination& d, const char* data, size_t size)
{
    if (size > 0) {
        d.kept.append(data, size);
        d.endsLine = data[size - 1] == '\n';
    }
}

// Past kLastBytes, the oldest of the latest lines go, counted.
void trimLast(Destination& d)
{
    if (d.last.size() <= kLastBytes) {
        return;
    }
    const size_t end = d.last.find('\n', d.last.size() - kLastBytes - 1);
    if (end == std::string::npos) {
        // (one line longer than all that is kept: it goes, and its rest)
        ++d.dropped;
        d.last.clear();
        d.skipping = true;
        return;
    }
    d.dropped += newlinesIn(d.last.data(), end + 1);
    d.last.erase(0, end + 1);
}

// Text read from the destination's pipe (the lock held).
void keep(Destination& d, const char* data, size_t size)
{
    if (d.broken) {
        return;
    }
    if (d.skipping) {
        const char* end = static_cast<const char*>(memchr(data, '\n', size));
        if (!end) {
            return;
        }
        d.skipping = false;
        size -= static_cast<size_t>(end + 1 - data);
        data = end + 1;
    }
    if (!d.dropping) {
        const size_t waiting = d.kept.size() - d.at;
        const size_t room = kKeptBytes - std::min(kKeptBytes, waiting);
        if (size <= room) {
            append(d, data, size);
            return;
        }
        // the whole lines that fit; the rest is among the latest
        size_t fits = room;
        while (fits > 0 && data[fits - 1] != '\n') {
            --fits;
        }
        if (fits == 0 && !d.endsLine && waiting < 2 * kKeptBytes) {
            // (a line begun is ended first, past the bound if it must)
            const char* end = static_cast<const char*>(memchr(data, '\n', size));
            fits = end ? static_cast<size_t>(end + 1 - data) : size;
        }
        append(d, data, fits);
        data += fits;
        size -= fits;
        if (size == 0) {
            return;
        }
        d.dropping = true;
    }
    d.last.append(data, size);
    trimLast(d);
}

// Once half of what may wait is written, dropping ends: the count, then the
// latest lines (the lock held).
void settle(Destination& d)
{
    if (!d.dropping || d.kept.size() - d.at > kKeptBytes / 2) {
        return;
    }
    if (d.dropped > 0) {
        char line[128];
        const int length = snprintf(line, sizeof(line), "%sStage2d: %lu log lines were dropped: the output did not take them\n",
                                    d.endsLine ? "" : "\n", d.dropped);
        append(d, line, std::min(static_cast<size_t>(std::max(length, 0)), sizeof(line) - 1));
    }
    append(d, d.last.data(), d.last.size());
    d.last.clear();
    d.last.shrink_to_fit();
    d.dropped = 0;
    d.dropping = false;
}

// What one write takes of `size` bytes waiting. A pipe keeps a write that
// does not fit in its last page's room apart from it, in pages of its own,
// and holds only so many pages: the page begun is filled first, then whole
// pages, so that a pipe read later holds all it can.
size_t pieceFor(const Destination& d, size_t size)
{
    size = std::min(size, kChunkBytes);
    if (!d.pipe) {
        return size;
    }
    if (d.pageFill > 0) {
        return std::min(size, kPipePage - d.pageFill);
    }
    return size >= kPipePage ? size - size % kPipePage : size;
}

bool passing(int error)
{
    return error == EINTR || error == EAGAIN || error == ENOSPC || error == ENOBUFS || error == ENOMEM ||
           error == EDQUOT;
}

// Writes what waits for the destination as its file takes it; a write may
// wait there as long as the reader takes (a pager, a paused terminal), as
// the pipes are read by another thread meanwhile.
void writeDestination(Keeper& k, Destination& d)
{
    std::string chunk;
    std::unique_lock<std::mutex> hold(k.lock);
    for (;;) {
        k.changed.wait(hold, [&] { return d.broken || d.at < d.kept.size() || k.ended; });
        if (d.broken || (d.at >= d.kept.size() && k.ended)) {
            // (its reader has the end now, whatever the other output does)
            close(d.fd);
            return;
        }
        chunk.assign(d.kept, d.at, pieceFor(d, d.kept.size() - d.at));
        hold.unlock();
        const ssize_t n = write(d.fd, chunk.data(), chunk.size());
        const int error = errno;
        hold.lock();
        if (n > 0) {
            d.pageFill = static_cast<size_t>(n) <= kPipePage - d.pageFill ? d.pageFill + static_cast<size_t>(n)
                                                                           : static_cast<size_t>(n) % kPipePage;
            d.pageFill %= kPipePage;
            d.at += static_cast<size_t>(n);
            if (d.at == d.kept.size()) {
                d.kept.clear();
                d.at = 0;
            } else if (d.at >= kKeptBytes / 4) {
                d.kept.erase(0, d.at);
                d.at = 0;
            }
            settle(d);
        } else if (n < 0 && passing(error)) {
            // (it costs its moment: what waits goes once it takes again)
            if (error != EINTR) {
                k.changed.wait_for(hold, kRetryAfter);
            }
        } else {
            d.broken = true;
            d.kept.clear();
            d.at = 0;
            d.last.clear();
            d.dropping = false;
            k.changed.notify_all();
        }
    }
}

// What the destination's ring holds, kept (the lock held). Before what its
// pipe brings: the game wrote it first.
void takeRing(Destination& d, std::string& buffer)
{
    if (!d.ring) {
        return;
    }
    while (const size_t n = d.ring->take(&buffer[0], buffer.size())) {
        keep(d, buffer.data(), n);
        settle(d);
    }
}

// Where one destination still drops lines when no writer is left, the other
// says so: its own count may never come (nobody reads it).
void sayWhatTheOtherDropped(Keeper& k)
{
    for (int i = 0; i < k.count && k.count == 2; ++i) {
        Destination& d = k.to[i];
        Destination& other = k.to[1 - i];
        if (!d.dropping || d.dropped == 0 || other.broken) {
            continue;
        }
        char line[160];
        const int length = snprintf(line, sizeof(line), "%sStage2d: %lu log lines of the %s were dropped: it did not take them\n",
                                    other.endsLine ? "" : "\n", d.dropped, d.name);
        append(other, line, std::min(static_cast<size_t>(std::max(length, 0)), sizeof(line) - 1));
    }
}

// Reads the pipes until no writer is left (the process that started it, and
// every program that inherited them), then waits until what was kept is
// written, or its output refused it for good.
[[noreturn]] void runKeeper(Keeper& k)
{
    std::thread writers[2];
    for (int i = 0; i < k.count; ++i) {
        writers[i] = std::thread(writeDestination, std::ref(k), std::ref(k.to[i]));
    }
    std::string buffer(kChunkBytes, '\0');
    std::atomic<bool> piped(false);
    std::thread ringTaker;
    std::string ringBuffer;
    for (int i = 0; i < k.count; ++i) {
        if (Destination* d = k.to[i].ring ? &k.to[i] : nullptr) {
            ringBuffer.assign(kChunkBytes, '\0');
            ringTaker = std::thread([&k, d, &piped] {
                std::string taken(kChunkBytes, '\0');
                while (!piped.load()) {
                    d->ring->await(std::chrono::milliseconds(50));
                    std::lock_guard<std::mutex> hold(k.lock);
                    takeRing(*d, taken);
                    k.changed.notify_all();
                }
            });
        }
    }
    for (;;) {
        pollfd ready[2];
        Destination* of[2];
        int watched = 0;
        for (int i = 0; i < k.count; ++i) {
            if (k.to[i].open) {
                ready[watched] = { k.to[i].reader, POLLIN, 0 };
                of[watched++] = &k.to[i];
            }
        }
        if (watched == 0) {
            break;
        }
        if (poll(ready, static_cast<nfds_t>(watched), -1) < 0) {
            continue;
        }
        for (int i = 0; i < watched; ++i) {
            if (ready[i].revents == 0) {
                continue;
            }
            const ssize_t n = read(ready[i].fd, &buffer[0], buffer.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            std::lock_guard<std::mutex> hold(k.lock);
            if (n > 0) {
                takeRing(*of[i], ringBuffer);
                keep(*of[i], buffer.data(), static_cast<size_t>(n));
                settle(*of[i]);
            } else {
                of[i]->open = false;
            }
            k.changed.notify_all();
        }
    }
    // (no writer is left: what the ring holds is all it will hold)
    piped.store(true);
    if (ringTaker.joinable()) {
        ringTaker.join();
    }
    {
        std::lock_guard<std::mutex> hold(k.lock);
        for (int i = 0; i < k.count; ++i) {
            takeRing(k.to[i], buffer);
        }
        sayWhatTheOtherDropped(k);
        k.ended = true;
        k.changed.notify_all();
    }
    for (int i = 0; i < k.count; ++i) {
        writers[i].join();
    }
    _exit(0);
}

// In the output's process: its signals, its name, and no descriptor but the
// originals and the pipes, so that a reader of anything else the starting
// process had open (a parent's pipe) is not held by it.
void becomeKeeper(const int* reading, int readers)
{
    for (int signal : { SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTTOU, SIGUSR1, SIGUSR2, SIGALRM }) {
        ::signal(signal, SIG_IGN);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_NAME, "stage2d-output", 0, 0, 0);
    // (holding no folder in use while it outlives the process; where it
    // cannot, it holds the one it has)
    if (chdir("/") != 0) {
        errno = 0;
    }
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
    }
    unsigned int from = STDERR_FILENO + 1;
    int kept[2] = { reading[0], readers > 1 ? reading[1] : reading[0] };
    std::sort(kept, kept + 2);
    for (int fd : kept) {
        if (static_cast<unsigned int>(fd) >= from) {
            if (static_cast<unsigned int>(fd) > from) {
                close_range(from, static_cast<unsigned int>(fd) - 1, 0);
            }
            from = static_cast<unsigned int>(fd) + 1;
        }
    }
    close_range(from, ~0U, 0);
}

// ---- what standard output holds, at a fault

const int kFaults[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS };
struct sigaction s_beforeFault[sizeof(kFaults) / sizeof(kFaults[0])];

// C's buffer as it stands: the lines written before the fault (no lock:
// the thread that holds it may be the one that faulted).
void writeWhatStandardOutputHolds()
{
    const char* from = stdout->_IO_write_base;
    const char* to = stdout->_IO_write_ptr;
    if (from && to > from) {
        writeWhole(STDOUT_FILENO, from, static_cast<size_t>(to - from));
        stdout->_IO_write_ptr = stdout->_IO_write_base;
    }
}

void onFault(int signal, siginfo_t* info, void* context)
{
    writeWhatStandardOutputHolds();
    for (size_t i = 0; i < sizeof(kFaults) / sizeof(kFaults[0]); ++i) {
        if (kFaults[i] != signal) {
            continue;
        }
        const struct sigaction& before = s_beforeFault[i];
        // (a sanitizer's handler reports it)
        if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction) {
            before.sa_sigaction(signal, info, context);
            return;
        }
        if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
            before.sa_handler(signal);
            return;
        }
        sigaction(signal, &before, nullptr);
        // (a fault comes again as the instruction runs again; a sent one
        // comes once more as it is let through)
        if (info->si_code <= 0) {
            raise(signal);
        }
        return;
    }
}

} // namespace

// A sanitizer's, where the process has one: called as it ends the process
// after its report (an error it found is no signal).
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

void flushStandardOutputAtFaults()
{
    if (__sanitizer_set_death_callback) {
        __sanitizer_set_death_callback(writeWhatStandardOutputHolds);
    }
    for (size_t i = 0; i < sizeof(kFaults) / sizeof(kFaults[0]); ++i) {
        struct sigaction before;
        if (sigaction(kFaults[i], nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
            continue;
        }
        s_beforeFault[i] = before;
        struct sigaction handler;
        memset(&handler, 0, sizeof(handler));
        sigemptyset(&handler.sa_mask);
        handler.sa_sigaction = onFault;
        handler.sa_flags = SA_SIGINFO | (before.sa_flags & SA_ONSTACK);
        sigaction(kFaults[i], &handler, nullptr);
    }
}

enum class Kind { kNone, kFile, kCarried };

Kind kindOf(int fd, struct stat* st)
{
    if (fstat(fd, st) != 0 || (S_ISCHR(st->st_mode) && st->st_rdev == makedev(1, 3))) {
        return Kind::kNone;
    }
    return S_ISREG(st->st_mode) ? Kind::kFile : Kind::kCarried;
}

// The largest pipe an unprivileged process may make, up to 1 MiB: a burst
// waits there while the output's process is not running.
int largePipeSize()
{
    int most = 1024 * 1024;
    if (FILE* limit = fopen("/proc/sys/fs/pipe-max-size", "re")) {
        int value = 0;
        if (fscanf(limit, "%d", &value) == 1 && value > 0) {
            most = std::min(most, value);
        }
        fclose(limit);
    }
    return most;
}

// Starts the output's process, not a child of this one (nothing that waits
// for this one's children meets it), reading `pipes`' reading ends; false
// when no process can be made.
bool startKeeper(Keeper& k, int (*pipes)[2])
{
    const pid_t between = fork();
    if (between < 0) {
        return false;
    }
    if (between == 0) {
        if (fork() != 0) {
            _exit(0);
        }
        int reading[2];
        int readers = 0;
        for (int i = 0; i < k.count; ++i) {
            if (pipes[i][0] >= 0) {
                close(pipes[i][1]);
                k.to[i].reader = reading[readers++] = pipes[i][0];
                k.to[i].open = true;
            }
        }
        becomeKeeper(reading, readers);
        runKeeper(k);
    }
    int status = 0;
    while (waitpid(between, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- a regular file's refusals, counted

// C's stream into a regular file: what the file refuses (a full disk, a size
// limit) is counted, and said at the first line it takes again, whoever
// wrote it (the engine, the scripts' io library, a C module). C alone would
// drop its buffer without a word, and what came after it would read as if
// nothing was missing. The stream's own lock is held around each call.
struct CountedFile {
    int fd = -1;
    unsigned long refused = 0;
    bool endsLine = true; // what the file took last ends a line
    bool skipping = false; // the rest of a line counted already goes too
};

CountedFile s_counted[2];

ssize_t writeCounted(void* cookie, const char* data, size_t size)
{
    CountedFile& f = *static_cast<CountedFile*>(cookie);
    const size_t asked = size;
    if (f.skipping) {
        const char* end = static_cast<const char*>(memchr(data, '\n', size));
        if (!end) {
            return static_cast<ssize_t>(asked);
        }
        f.skipping = false;
        size -= static_cast<size_t>(end + 1 - data);
        data = end + 1;
    }
    if (size == 0) {
        return static_cast<ssize_t>(asked);
    }
    bool said = true;
    if (f.refused > 0) {
        char line[128];
        const int length = snprintf(line, sizeof(line), "%sStage2d: %lu log lines were lost: the output refused them\n",
                                    f.endsLine ? "" : "\n", f.refused);
        const size_t n = std::min(static_cast<size_t>(std::max(length, 0)), sizeof(line) - 1);
        const size_t taken = writeTaken(f.fd, line, n);
        if (taken > 0) {
            f.endsLine = line[taken - 1] == '\n';
        }
        said = taken == n;
        if (said) {
            f.refused = 0;
        }
    }
    const size_t taken = said ? writeTaken(f.fd, data, size) : 0;
    if (taken > 0) {
        f.endsLine = data[taken - 1] == '\n';
    }
    if (taken == size) {
        return static_cast<ssize_t>(asked);
    }
    // (the line cut here is counted once, and its rest goes with it)
    f.refused += newlinesIn(data + taken, size - taken);
    if (data[size - 1] != '\n') {
        ++f.refused;
        f.skipping = true;
    }
    // (all of it, as said: C would give up the rest of the writer's text at
    // a shorter count, uncounted, and splice the next line onto its start)
    return static_cast<ssize_t>(asked);
}

int seekCounted(void* cookie, off64_t* offset, int whence)
{
    const off64_t at = lseek64(static_cast<CountedFile*>(cookie)->fd, *offset, whence);
    if (at < 0) {
        return -1;
    }
    *offset = at;
    return 0;
}

// `stream` (stdout or stderr) made one of our own writing through `calls`,
// buffered as `mode`; the stream C had stays, unbuffered, for whatever kept
// it. Where none can be made, the stream is C's, buffered as `mode`.
void replaceStream(FILE*& stream, void* cookie, cookie_io_functions_t calls, int mode)
{
    FILE* own = fopencookie(cookie, "w", calls);
    if (!own) {
        setvbuf(stream, nullptr, mode, BUFSIZ);
        return;
    }
    fflush(stream);
    setvbuf(stream, nullptr, _IONBF, 0);
    setvbuf(own, nullptr, mode, mode == _IONBF ? 0 : BUFSIZ);
    stream = own;
}

// `stream` made a counted stream into `fd`, buffered as `mode`.
void countRefusals(FILE*& stream, int fd, int mode)
{
    CountedFile& f = s_counted[fd - 1];
    f.fd = fd;
    cookie_io_functions_t calls = {};
    calls.write = writeCounted;
    calls.seek = seekCounted;
    replaceStream(stream, &f, calls, mode);
}

// ---- the game's standard output through the ring

// Its ring, where the output's process takes the standard output of its own.
CCOutputRing* s_ring = nullptr;
// False in a process forked from the game's: its lines go through the pipe
// (a ring has one writer).
bool s_ringHere = true;

// Whether the output's process still reads the standard output's pipe.
bool outputTakerLives()
{
    pollfd out = { STDOUT_FILENO, POLLOUT, 0 };
    return poll(&out, 1, 0) >= 0 && (out.revents & POLLERR) == 0;
}

ssize_t writeToRing(void*, const char* data, size_t size)
{
    if (s_ringHere) {
        // (where the output's process is gone, so are its lines, as a pipe
        // without a reader would take them)
        s_ring->write(data, size, outputTakerLives);
    } else {
        writeWhole(STDOUT_FILENO, data, size);
    }
    return static_cast<ssize_t>(size);
}

} // namespace

void ccTakeOverStandardStreams()
{
    static bool s_taken = false;
    if (s_taken) {
        return;
    }
    s_taken = true;
    struct stat seen[2];
    const Kind kinds[2] = { kindOf(STDOUT_FILENO, &seen[0]), kindOf(STDERR_FILENO, &seen[1]) };
    const bool oneFile = kinds[0] != Kind::kNone && kinds[1] != Kind::kNone && seen[0].st_dev == seen[1].st_dev &&
                         seen[0].st_ino == seen[1].st_ino;
    // Lines as they end where they meet the other stream's (their order is
    // kept), and into the output's process, which outlives this one: what
    // was written then arrives however this process ends. A regular file of
    // its own takes blocks, as C writes them (a system call a line would
    // cost ten times as much there); a fault or an abort still writes them.
    // (a standard output of its own carried to the output's process is
    // made further on)
    if (kinds[0] == Kind::kFile) {
        countRefusals(stdout, STDOUT_FILENO, oneFile ? _IOLBF : _IOFBF);
    } else if (oneFile) {
        setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    }
    if (kinds[1] == Kind::kFile) {
        countRefusals(stderr, STDERR_FILENO, _IONBF);
    }
    flushStandardOutputAtFaults();
    if (kinds[0] != Kind::kCarried && kinds[1] != Kind::kCarried) {
        return;
    }

    // The output's process: one destination a stream, or one for both.
    Keeper* k = new Keeper();
    int pipes[2][2] = { { -1, -1 }, { -1, -1 } };
    int streamOf[2] = { -1, -1 };
    const char* const names[2] = { "standard output", "standard error" };
    for (int fd = STDOUT_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (kinds[fd - 1] == Kind::kNone || (fd == STDERR_FILENO && oneFile)) {
            continue;
        }
        const int i = k->count++;
        streamOf[i] = fd;
        k->to[i].fd = fd;
        k->to[i].pipe = S_ISFIFO(seen[fd - 1].st_mode);
        k->to[i].name = oneFile ? "output" : names[fd - 1];
        if (kinds[fd - 1] == Kind::kCarried) {
            if (pipe2(pipes[i], O_CLOEXEC) != 0) {
                pipes[i][0] = pipes[i][1] = -1;
                continue;
            }
            fcntl(pipes[i][1], F_SETPIPE_SZ, largePipeSize());
            // (the game's own lines of a standard output of its own: a copy
            // each, not a system call; mixed with the other stream's, they
            // keep their order through one pipe)
            if (fd == STDOUT_FILENO && !oneFile) {
                k->to[i].ring = CCOutputRing::make(static_cast<size_t>(largePipeSize()));
            }
        }
    }
    bool carried = false;
    for (int i = 0; i < k->count; ++i) {
        carried = carried || pipes[i][0] >= 0;
    }
    const bool started = carried && startKeeper(*k, pipes);
    for (int i = 0; i < k->count; ++i) {
        if (pipes[i][0] < 0) {
            continue;
        }
        if (started) {
            // (inheritable: the programs the game starts write through it too)
            dup2(pipes[i][1], streamOf[i]);
            if (streamOf[i] == STDOUT_FILENO && oneFile) {
                dup2(pipes[i][1], STDERR_FILENO);
            }
        }
        close(pipes[i][0]);
        close(pipes[i][1]);
    }
    s_ring = started && kinds[0] == Kind::kCarried ? k->to[0].ring : nullptr;
    if (s_ring) {
        pthread_atfork(nullptr, nullptr, [] { s_ringHere = false; });
        cookie_io_functions_t calls = {};
        calls.write = writeToRing;
        replaceStream(stdout, nullptr, calls, _IOLBF);
    } else if (kinds[0] == Kind::kCarried && !oneFile) {
        setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    }
    delete k;
}

void ccWriteOwnOutput(int fd, const char* data, size_t size)
{
    FILE* stream = fd == STDOUT_FILENO ? stdout : fd == STDERR_FILENO ? stderr : nullptr;
    if (!stream || size == 0) {
        return;
    }
    if (fwrite(data, 1, size, stream) != size) {
        // (a file's refusal is counted where it is written; the next line
        // tries again)
        clearerr(stream);
    }
}

void ccFinishOwnOutput()
{
    fflush(stdout);
    fflush(stderr);
}

void ccWriteOwnOutputAtOnce(int fd, const char* data, size_t size)
{
    if (size == 0 || (fd != STDOUT_FILENO && fd != STDERR_FILENO)) {
        return;
    }
    // (unless another thread holds C's stream: its text goes with that
    // thread's next flush, or not at all)
    for (FILE* stream : { stdout, stderr }) {
        if (ftrylockfile(stream) == 0) {
            if (__fpending(stream) > 0) {
                fflush_unlocked(stream);
            }
            funlockfile(stream);
        }
    }
    writeWhole(fd, data, size);
}

NS_CC_END
