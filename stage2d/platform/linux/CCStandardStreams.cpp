#include "platform/linux/CCStandardStreams.h"
#include "platform/linux/CCOutputProcess.h"
#include "platform/linux/CCOutputRing.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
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

namespace output {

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

} // namespace output

namespace {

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
        output::writeWhole(STDOUT_FILENO, from, static_cast<size_t>(to - from));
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

// ---- a regular file's refusals, counted

// C's stream into a regular file: what the file refuses (a full disk, a size
// limit) is counted, and said at the first line it takes again, whoever
// wrote it (the engine, the scripts' io library, a C module). C alone would
// drop its buffer without a word, and what came after it would read as if
// nothing was missing. Both streams into one file share its count and
// whether it ends a line, so that one's count never lands on the other's cut
// line; the file's lock is held around each call, beside the stream's own.
struct CountedFile {
    int fd = -1;
    std::mutex lock;
    unsigned long refused = 0;
    bool endsLine = true; // what the file took last ends a line
};

struct CountedStream {
    CountedFile* file = nullptr;
    bool skipping = false; // the rest of a line counted already goes too
};

CountedFile s_countedFiles[2];
CountedStream s_countedStreams[2];

ssize_t writeCounted(void* cookie, const char* data, size_t size)
{
    CountedStream& stream = *static_cast<CountedStream*>(cookie);
    CountedFile& f = *stream.file;
    std::lock_guard<std::mutex> hold(f.lock);
    const size_t asked = size;
    if (stream.skipping) {
        const char* end = static_cast<const char*>(memchr(data, '\n', size));
        if (!end) {
            return static_cast<ssize_t>(asked);
        }
        stream.skipping = false;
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
        const size_t taken = output::writeTaken(f.fd, line, n);
        if (taken > 0) {
            f.endsLine = line[taken - 1] == '\n';
        }
        said = taken == n;
        if (said) {
            f.refused = 0;
        }
    }
    const size_t taken = said ? output::writeTaken(f.fd, data, size) : 0;
    if (taken > 0) {
        f.endsLine = data[taken - 1] == '\n';
    }
    if (taken == size) {
        return static_cast<ssize_t>(asked);
    }
    // (the line cut here is counted once, and its rest goes with it)
    f.refused += output::newlinesIn(data + taken, size - taken);
    if (data[size - 1] != '\n') {
        ++f.refused;
        stream.skipping = true;
    }
    // (all of it, as said: C would give up the rest of the writer's text at
    // a shorter count, uncounted, and splice the next line onto its start)
    return static_cast<ssize_t>(asked);
}

int seekCounted(void* cookie, off64_t* offset, int whence)
{
    const off64_t at = lseek64(static_cast<CountedStream*>(cookie)->file->fd, *offset, whence);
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

// `stream` made a counted stream into `fd`, buffered as `mode`; into the
// file of `file` (1 or 2), which the other stream may share.
void countRefusals(FILE*& stream, int fd, int mode, int file)
{
    CountedFile& f = s_countedFiles[file - 1];
    f.fd = file;
    s_countedStreams[fd - 1].file = &f;
    cookie_io_functions_t calls = {};
    calls.write = writeCounted;
    calls.seek = seekCounted;
    replaceStream(stream, &s_countedStreams[fd - 1], calls, mode);
}

// Standard output into a regular file of its own is written in blocks, as C
// writes it (a system call a line costs ten times as much there); what a
// block holds goes out within this long all the same, so that a reader of
// the file (`tail -f`) sees each line and a kill loses this moment at most.
const std::chrono::milliseconds kBlockHeldAtMost(50);

// Set, under the stream's lock, once the process ends: C's own flush at the
// end takes no lock, and a flush here beside it would write the block twice.
bool s_flushedAtTheEnd = false;

void flushStandardOutputInMoments()
{
    atexit([] {
        flockfile(stdout);
        s_flushedAtTheEnd = true;
        funlockfile(stdout);
    });
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(kBlockHeldAtMost);
            // (a writer holding it writes on: its block goes at the next)
            if (ftrylockfile(stdout) == 0) {
                if (!s_flushedAtTheEnd && __fpending(stdout) > 0) {
                    fflush_unlocked(stdout);
                }
                funlockfile(stdout);
            }
        }
    }).detach();
}

// ---- the game's standard output through the ring

// The memory the game shares with the output's process for its stop, where
// that process runs, and its word.
output::SharedStop* s_shared = nullptr;
std::atomic<uint32_t>* s_stopMark = nullptr;
// Each target's pipe (by the output's process's index), where it has one.
int s_targetFd[2] = { -1, -1 };
// Whether a terminal is among the outputs that process writes.
bool s_terminalCarried = false;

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

// Set when a program the game started has ended: what it wrote may still
// wait in the pipe, and the game's next lines go after it.
std::atomic<bool> s_programEnded(false);

void onProgramEnded(int)
{
    s_programEnded.store(true, std::memory_order_relaxed);
}

// Whether the game's own line goes through the pipe rather than the ring:
// in a fork of the game; once the output's process found others writing
// there (the pipe's order is then theirs and the game's); and while what a
// program that ended wrote has not been read (a system call a line, only
// then).
bool throughThePipe()
{
    if (!s_ringHere || s_ring->piped()) {
        return true;
    }
    if (!s_programEnded.exchange(false, std::memory_order_relaxed)) {
        return false;
    }
    int waiting = 0;
    if (ioctl(STDOUT_FILENO, FIONREAD, &waiting) == 0 && waiting > 0) {
        s_programEnded.store(true, std::memory_order_relaxed);
        return true;
    }
    return false;
}

ssize_t writeToRing(void*, const char* data, size_t size)
{
    if (!throughThePipe()) {
        // (where the output's process is gone, so are its lines, as a pipe
        // without a reader would take them)
        s_ring->write(data, size, outputTakerLives);
    } else {
        output::writeWhole(STDOUT_FILENO, data, size);
    }
    return static_cast<ssize_t>(size);
}

// The streams carried to the output's process, where any is: their pipes
// made the descriptors once it started.
void carryToTheOutputsProcess(const Kind* kinds, const struct stat* seen, bool oneFile)
{
    if (kinds[0] != Kind::kCarried && kinds[1] != Kind::kCarried) {
        return;
    }
    // one target a stream, or one for both
    output::OutputTarget targets[2];
    int count = 0;
    int streamOf[2] = { -1, -1 };
    const char* const names[2] = { "standard output", "standard error" };
    for (int fd = STDOUT_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (kinds[fd - 1] == Kind::kNone || (fd == STDERR_FILENO && oneFile)) {
            continue;
        }
        output::OutputTarget& t = targets[count];
        streamOf[count++] = fd;
        t.fd = fd;
        t.isPipe = S_ISFIFO(seen[fd - 1].st_mode);
        t.name = oneFile ? "output" : names[fd - 1];
        if (kinds[fd - 1] == Kind::kCarried) {
            if (pipe2(t.pipe, O_CLOEXEC) != 0) {
                t.pipe[0] = t.pipe[1] = -1;
                continue;
            }
            fcntl(t.pipe[1], F_SETPIPE_SZ, largePipeSize());
            // (the game's own lines of a standard output of its own: a copy
            // each, not a system call; mixed with the other stream's, they
            // keep their order through one pipe)
            if (fd == STDOUT_FILENO && !oneFile) {
                t.ring = CCOutputRing::make(static_cast<size_t>(largePipeSize()));
            }
        }
    }
    bool carried = false;
    for (int i = 0; i < count; ++i) {
        carried = carried || targets[i].pipe[0] >= 0;
    }
    void* mark = carried ? mmap(nullptr, sizeof(output::SharedStop), PROT_READ | PROT_WRITE,
                                MAP_SHARED | MAP_ANONYMOUS, -1, 0)
                         : MAP_FAILED;
    output::SharedStop* shared = mark != MAP_FAILED ? new (mark) output::SharedStop() : nullptr;
    const bool started = carried && output::startOutputProcess(targets, count, shared);
    s_shared = started ? shared : nullptr;
    s_stopMark = started && shared ? &shared->word : nullptr;
    for (int i = 0; started && i < count; ++i) {
        s_terminalCarried = s_terminalCarried || (targets[i].pipe[0] >= 0 && isatty(targets[i].fd));
        s_targetFd[i] = targets[i].pipe[0] >= 0 ? streamOf[i] : -1;
    }
    if (!started && shared) {
        munmap(mark, sizeof(output::SharedStop));
    }
    for (int i = 0; i < count; ++i) {
        if (targets[i].pipe[0] < 0) {
            continue;
        }
        if (started) {
            // (inheritable: the programs the game starts write through it too)
            dup2(targets[i].pipe[1], streamOf[i]);
            if (streamOf[i] == STDOUT_FILENO && oneFile) {
                dup2(targets[i].pipe[1], STDERR_FILENO);
            }
        }
        close(targets[i].pipe[0]);
        close(targets[i].pipe[1]);
    }
    s_ring = started && kinds[0] == Kind::kCarried ? targets[0].ring : nullptr;
    if (s_ring) {
        pthread_atfork(nullptr, nullptr, [] { s_ringHere = false; });
        // (a program's end is seen where nothing else watches for it; one
        // that the game watches for itself may come before its lines)
        struct sigaction before;
        if (sigaction(SIGCHLD, nullptr, &before) == 0 && before.sa_handler == SIG_DFL &&
            (before.sa_flags & SA_SIGINFO) == 0) {
            struct sigaction ended;
            memset(&ended, 0, sizeof(ended));
            sigemptyset(&ended.sa_mask);
            ended.sa_handler = onProgramEnded;
            ended.sa_flags = SA_RESTART | SA_NOCLDSTOP;
            sigaction(SIGCHLD, &ended, nullptr);
        }
        cookie_io_functions_t calls = {};
        calls.write = writeToRing;
        replaceStream(stdout, nullptr, calls, _IOLBF);
    } else if (kinds[0] == Kind::kCarried && !oneFile) {
        setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    }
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
    // cost ten times as much there), each within moments; a fault or an
    // abort still writes them.
    // (a standard output of its own carried to the output's process is
    // made further on)
    if (kinds[0] == Kind::kFile) {
        countRefusals(stdout, STDOUT_FILENO, oneFile ? _IOLBF : _IOFBF, STDOUT_FILENO);
    } else if (oneFile) {
        setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    }
    if (kinds[1] == Kind::kFile) {
        countRefusals(stderr, STDERR_FILENO, _IONBF, oneFile ? STDOUT_FILENO : STDERR_FILENO);
    }
    flushStandardOutputAtFaults();
    carryToTheOutputsProcess(kinds, seen, oneFile);
    // (a thread once the output's process is made: a fork copies none)
    if (kinds[0] == Kind::kFile && !oneFile) {
        flushStandardOutputInMoments();
    }
}

namespace {

// Where what the game writes from now on begins in each stream, marked once
// (in a signal handler): past what the output's process has read and what
// waits in the pipe, and past what the ring holds.
void markTheStop()
{
    output::SharedStop& shared = *s_shared;
    for (int i = 0; i < 2; ++i) {
        if (s_targetFd[i] < 0 || shared.pipeStopAt[i].load() != output::kNoStop) {
            continue;
        }
        // (the count read first: a read meanwhile makes the mark early, not late)
        const uint64_t taken = shared.pipeTaken[i].load();
        int waiting = 0;
        if (ioctl(s_targetFd[i], FIONREAD, &waiting) != 0 || waiting < 0) {
            waiting = 0;
        }
        shared.pipeStopAt[i].store(taken + static_cast<uint64_t>(waiting));
    }
    if (s_ring && shared.ringStopAt.load() == output::kNoStop) {
        shared.ringStopAt.store(s_ring->written());
    }
}

} // namespace

void ccOutputGameStopped(bool again)
{
    if (s_stopMark) {
        markTheStop();
        s_stopMark->fetch_or(again ? output::kGameStopped | output::kStopNow : output::kGameStopped);
        futexWake(s_stopMark);
    }
}

void ccAwaitTerminalsAfterAStop()
{
    if (!s_stopMark || !s_terminalCarried || (s_stopMark->load() & output::kGameStopped) == 0) {
        return;
    }
    ccFinishOwnOutput();
    s_stopMark->fetch_or(output::kGameEnded);
    futexWake(s_stopMark);
    // (past its moment and the write under way, the output's process is not
    // waited for: it may be gone)
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        const uint32_t seen = s_stopMark->load();
        const auto now = std::chrono::steady_clock::now();
        if ((seen & output::kTerminalsDone) != 0 || now >= until) {
            return;
        }
        futexWait(s_stopMark, seen, std::chrono::duration_cast<std::chrono::milliseconds>(until - now));
    }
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
    output::writeWhole(fd, data, size);
}

NS_CC_END
