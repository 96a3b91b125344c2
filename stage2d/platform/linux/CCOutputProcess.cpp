#include "platform/linux/CCOutputProcess.h"
#include "platform/linux/CCOutputRing.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

// The output's own process: it reads the streams' pipes at once into memory
// and writes them to the originals as these take them.

NS_CC_BEGIN

namespace output {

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

} // namespace

bool startOutputProcess(const OutputTarget* targets, int count)
{
    const pid_t between = fork();
    if (between < 0) {
        return false;
    }
    if (between == 0) {
        // (its own fork refused, the start failed as well)
        const pid_t keeper = fork();
        if (keeper != 0) {
            _exit(keeper > 0 ? 0 : 1);
        }
        Keeper& k = *new Keeper();
        k.count = count;
        int reading[2];
        int readers = 0;
        for (int i = 0; i < count; ++i) {
            Destination& d = k.to[i];
            d.fd = targets[i].fd;
            d.pipe = targets[i].isPipe;
            d.name = targets[i].name;
            d.ring = targets[i].ring;
            if (targets[i].pipe[0] >= 0) {
                close(targets[i].pipe[1]);
                d.reader = reading[readers++] = targets[i].pipe[0];
                d.open = true;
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

} // namespace output

NS_CC_END
