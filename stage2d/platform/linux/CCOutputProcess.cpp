#include "platform/linux/CCOutputProcess.h"
#include "platform/linux/CCOutputKeeper.h"
#include "platform/linux/CCOutputRing.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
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
// A pipe's page.
const size_t kPipePage = 4096;
// The most one write to a terminal moves: it returns once the terminal took
// it all, and a stop's cut waits for the write under way.
const size_t kTerminalPiece = 4096;
// How long a write error that passes (no buffers, a full disk under a
// regular file) keeps the output waiting before it tries again.
const std::chrono::milliseconds kRetryAfter(50);
// How long a full memory waits for an output that still takes bytes before
// lines are dropped: the game's writes wait with it (its pipe and its ring
// fill), this long at most at a time, so that a reader as fast as a file
// gets every byte and a frame is never held longer.
const std::chrono::milliseconds kWaitForTheOutput(200);
// How often that wait looks whether the output has room the writer has not
// yet been run to fill.
const std::chrono::milliseconds kRoomLookedAtEvery(10);

// Taking chunk after chunk: the lock goes to a writer that waits for it (a
// mutex gives it to whoever asks again first).
void letTheWritersIn(Keeper& k, std::unique_lock<std::mutex>& hold)
{
    while (k.writersWaiting.load() > 0) {
        hold.unlock();
        std::this_thread::yield();
        hold.lock();
    }
}

} // namespace

void append(Destination& d, const char* data, size_t size)
{
    if (size > 0) {
        d.kept.append(data, size);
        d.endsLine = data[size - 1] == '\n';
    }
}

namespace {

// Whether what waits for the destination waits for its writer, which a busy
// machine has not run yet, rather than for its output: neither has the
// output no room, nor is a write under way that may wait for its reader (a
// pipe's never does) (the lock held).
bool writerBehind(const Destination& d)
{
    return d.at < d.kept.size() && !d.awaitingOutput && (d.writing == 0 || d.pipe);
}

// The same, also where the writer waits for room its output has now: the
// room came while a busy machine had not run it (the lock held).
bool writerBehindNow(const Destination& d)
{
    if (writerBehind(d)) {
        return true;
    }
    if (!d.awaitingRoom || d.closed || d.at >= d.kept.size()) {
        return false;
    }
    pollfd room = { d.fd, POLLOUT, 0 };
    return poll(&room, 1, 0) > 0 && (room.revents & POLLOUT) != 0;
}

// The output's own count of lines, on a line of its own: "N log lines" and
// `what` befell them.
void say(Destination& d, unsigned long count, const std::string& what)
{
    char line[192];
    const int length = snprintf(line, sizeof(line), "%sStage2d: %lu log lines %s\n", d.endsLine ? "" : "\n", count,
                                what.c_str());
    append(d, line, std::min(static_cast<size_t>(std::max(length, 0)), sizeof(line) - 1));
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

} // namespace

// Text read from the destination's pipe or ring (the lock held by `hold`).
// Where it does not fit while the output still takes bytes, it waits for
// room a moment first.
void keep(Keeper& k, Destination& d, std::unique_lock<std::mutex>& hold, const char* data, size_t size)
{
    const auto fits = [&] { return d.kept.size() - d.at + size <= kKeptBytes; };
    if (!d.dropping && !d.broken && !fits() &&
        (writerBehindNow(d) || Clock::now() - d.tookLast < kWaitForTheOutput)) {
        // (the writer is woken for what was kept before)
        k.changed.notify_all();
        // Only the time the output takes nothing counts: a writer that a
        // busy machine has not run yet is waited for, also one that has
        // not been run since its output made room.
        Clock::duration left = kWaitForTheOutput;
        // (a stop of the delivery parks the writer: nothing is waited for)
        while (!d.broken && !k.stopped && !fits()) {
            if (writerBehind(d)) {
                k.changed.wait(hold, [&] { return d.broken || k.stopped || fits() || !writerBehind(d); });
                continue;
            }
            if (left <= Clock::duration::zero()) {
                break;
            }
            const Clock::time_point from = Clock::now();
            const Clock::duration look = std::min<Clock::duration>(left, kRoomLookedAtEvery);
            if (k.changed.wait_until(hold, from + look,
                                     [&] { return d.broken || k.stopped || fits() || writerBehind(d); })) {
                continue;
            }
            if (!writerBehindNow(d)) {
                left -= Clock::now() - from;
            }
        }
    }
    if (d.broken) {
        d.lost += newlinesIn(data, size);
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

namespace {

// Once half of what may wait is written, dropping ends: the count, then the
// latest lines (the lock held).
void settle(Destination& d)
{
    if (!d.dropping || d.kept.size() - d.at > kKeptBytes / 2) {
        return;
    }
    if (d.dropped > 0) {
        say(d, d.dropped, "were dropped: the output did not take them");
    }
    append(d, d.last.data(), d.last.size());
    d.last.clear();
    d.last.shrink_to_fit();
    d.dropped = 0;
    d.dropping = false;
}

// What the game wrote after its stop begins here: the dropping of what came
// before it ends (its count and latest lines kept before it), and a stop's
// cut keeps what follows (the lock held).
void beginTheEnd(Destination& d)
{
    if (d.dropping) {
        if (d.dropped > 0) {
            say(d, d.dropped, "were dropped: the output did not take them");
        }
        append(d, d.last.data(), d.last.size());
        d.last.clear();
        d.dropped = 0;
        d.dropping = false;
    }
    d.ending = true;
    d.endFrom = d.kept.size();
}

// Text taken from the `offset`th byte of its pipe or ring, where what the
// game wrote after its stop begins at the `stopAt`th (the lock held by
// `hold`).
void keepMarked(Keeper& k, Destination& d, std::unique_lock<std::mutex>& hold, const char* data, size_t size,
                uint64_t offset, uint64_t stopAt)
{
    if (!d.ending && !d.broken && stopAt != kNoStop && offset + size > stopAt) {
        const size_t before = offset >= stopAt ? 0 : static_cast<size_t>(stopAt - offset);
        keep(k, d, hold, data, before);
        beginTheEnd(d);
        data += before;
        size -= before;
    }
    keep(k, d, hold, data, size);
}

// What one write takes of `size` bytes waiting. A pipe keeps a write that
// does not fit in its last page's room apart from it, in pages of its own,
// and holds only so many pages: the page begun is filled first, then whole
// pages, so that a pipe read later holds all it can.
size_t pieceFor(const Destination& d, size_t size)
{
    size = std::min(size, d.terminal ? kTerminalPiece : kChunkBytes);
    if (!d.pipe) {
        return size;
    }
    if (d.pageFill > 0) {
        return std::min(size, kPipePage - d.pageFill);
    }
    // (one page: a pipe that has room for one takes it without waiting)
    return std::min(size, kPipePage);
}

// Whether a write's error passes. A full device is a regular file's full
// disk; anything else that says so (/dev/full) never takes a byte.
bool passing(const Destination& d, int error)
{
    return error == EINTR || error == EAGAIN || error == ENOBUFS || error == ENOMEM ||
           (d.reader < 0 && (error == ENOSPC || error == EDQUOT));
}

// The other destination, where there are two.
Destination* otherOf(Keeper& k, Destination& d)
{
    return k.count == 2 ? &k.to[&d == &k.to[0] ? 1 : 0] : nullptr;
}

// What the destination did not write, said once on the other stream, as its
// own count may never come (its reader is gone, or does not read): lines
// lost where its output took no more, or still dropped when nothing more
// comes for it (the lock held).
void sayOnTheOther(Keeper& k, Destination& d)
{
    Destination* other = otherOf(k, d);
    if (!other || other->closed || other->broken || d.said) {
        return;
    }
    if (d.broken && d.lost > 0) {
        say(*other, d.lost, std::string("of the ") + d.name + " were lost: it took no more");
        d.said = true;
    } else if (d.dropping && d.dropped > 0) {
        say(*other, d.dropped, std::string("of the ") + d.name + " were dropped: it did not take them");
        d.said = true;
    }
    k.changed.notify_all();
}

// Whether the destination can say nothing more of what it did not write
// (the lock held): it carries nothing of its own, is closed or said it; or
// all the game wrote there is taken, and was refused for good (and said) or
// is written; or its output has no room now (its reader may wait for the
// other stream's end before it reads this one).
bool saysNoMore(const Destination& d)
{
    if (d.reader < 0 || d.closed || d.said || d.awaitingOutput) {
        return true;
    }
    return (d.ended || d.drained) && (d.broken || (d.at >= d.kept.size() && !d.dropping));
}

// Once every stream carried here has ended and is written, the regular
// files (which only take what is said of the others) end too.
void endTheFilesOnceCarriedEnded(Keeper& k)
{
    for (int i = 0; i < k.count; ++i) {
        if (k.to[i].reader >= 0 && !(k.to[i].ended && k.to[i].closed)) {
            return;
        }
    }
    for (int i = 0; i < k.count; ++i) {
        k.to[i].ended = true;
    }
    k.changed.notify_all();
}

// Nothing more comes for the destination (the lock held).
void endDestination(Keeper& k, Destination& d)
{
    d.ended = true;
    sayOnTheOther(k, d);
    endTheFilesOnceCarriedEnded(k);
    k.changed.notify_all();
}

// Writes what waits for the destination as its file takes it; a write may
// wait there as long as the reader takes (a pager, a paused terminal), as
// the pipes are read by another thread meanwhile. Once nothing more comes
// for it and all is written, its original is closed as soon as the other
// stream can say no more of its own refusals here (a process's end closes
// its descriptors one after another, and either stream's writer may run
// late): its reader has its end, and the other stream's count in it.
void writeDestination(Keeper& k, Destination& d)
{
    std::string chunk;
    std::unique_lock<std::mutex> hold(k.lock);
    for (;;) {
        while (k.stopped) {
            // (the stop says what is left, and ends the process)
            k.changed.wait(hold);
        }
        if (d.at >= d.kept.size()) {
            k.changed.wait(hold, [&] { return d.broken || d.at < d.kept.size() || d.ended; });
            // (an output that had nothing to take is taking)
            d.tookLast = Clock::now();
        }
        if (d.broken || d.at >= d.kept.size()) {
            Destination* other = otherOf(k, d);
            if (!d.broken && other) {
                k.changed.wait(hold, [&] { return saysNoMore(*other) || d.at < d.kept.size(); });
                // (the other's count, where its pipe outlives the game with
                // a program that holds it, is said now: no end will say it)
                if (d.at >= d.kept.size() && other->broken && !other->said) {
                    sayOnTheOther(k, *other);
                }
                if (d.at < d.kept.size()) {
                    continue;
                }
            }
            close(d.fd);
            d.closed = true;
            endTheFilesOnceCarriedEnded(k);
            return;
        }
        chunk.assign(d.kept, d.at, pieceFor(d, d.kept.size() - d.at));
        d.writing = chunk.size();
        hold.unlock();
        pollfd room = { d.fd, POLLOUT, 0 };
        if (poll(&room, 1, 0) == 0) {
            // (an output without room is waited for apart from a write, so
            // that the other stream knows it takes nothing now)
            hold.lock();
            d.writing = 0;
            d.awaitingOutput = true;
            d.awaitingRoom = true;
            k.changed.notify_all();
            hold.unlock();
            while (poll(&room, 1, -1) < 0 && errno == EINTR) {
            }
            hold.lock();
            d.awaitingOutput = false;
            d.awaitingRoom = false;
            continue;
        }
        const ssize_t n = write(d.fd, chunk.data(), chunk.size());
        const int error = errno;
        ++k.writersWaiting;
        hold.lock();
        --k.writersWaiting;
        d.writing = 0;
        k.changed.notify_all();
        if (n > 0) {
            d.tookLast = Clock::now();
            d.pageFill = static_cast<size_t>(n) <= kPipePage - d.pageFill ? d.pageFill + static_cast<size_t>(n)
                                                                           : static_cast<size_t>(n) % kPipePage;
            d.pageFill %= kPipePage;
            d.at += static_cast<size_t>(n);
            d.wroteLineEnd = chunk[static_cast<size_t>(n) - 1] == '\n';
            if (d.at == d.kept.size() || d.at >= kKeptBytes / 4) {
                d.kept.erase(0, d.at);
                d.endFrom -= std::min(d.endFrom, d.at);
                d.at = 0;
            }
            settle(d);
            k.changed.notify_all();
        } else if (n < 0 && passing(d, error)) {
            // (it costs its moment: what waits goes once it takes again)
            if (error != EINTR) {
                d.awaitingOutput = true;
                k.changed.notify_all();
                k.changed.wait_for(hold, kRetryAfter);
                d.awaitingOutput = false;
            }
        } else {
            // (what waits is lost, counted, and so is what comes after)
            d.broken = true;
            d.lost += newlinesIn(d.kept.data() + d.at, d.kept.size() - d.at) + (d.endsLine ? 0 : 1) +
                      newlinesIn(d.last.data(), d.last.size()) + d.dropped;
            d.kept.clear();
            d.at = 0;
            d.endFrom = 0;
            d.last.clear();
            d.dropping = false;
            d.dropped = 0;
            if (d.ended) {
                sayOnTheOther(k, d);
            }
            k.changed.notify_all();
        }
    }
}

} // namespace

// What the destination's ring holds, kept, none written past the `upTo`th
// byte (the lock held by `hold`, and the destination's taking).
void takeRing(Keeper& k, Destination& d, std::unique_lock<std::mutex>& hold, std::string& buffer, uint64_t upTo)
{
    if (!d.ring) {
        return;
    }
    for (;;) {
        // (the copy out of the ring lets the writer have the lock: a game
        // that writes on would otherwise keep it)
        hold.unlock();
        const uint64_t offset = d.ring->taken();
        const size_t n = d.ring->take(&buffer[0], buffer.size(), upTo);
        hold.lock();
        if (n == 0) {
            return;
        }
        keepMarked(k, d, hold, buffer.data(), n, offset, k.shared ? k.shared->ringStopAt.load() : kNoStop);
        settle(d);
        k.changed.notify_all();
        letTheWritersIn(k, hold);
    }
}

namespace {

// A read of the destination's pipe, counted where the game sees it.
ssize_t readPipe(Keeper& k, Destination& d, std::string& buffer)
{
    const ssize_t n = read(d.reader, &buffer[0], buffer.size());
    if (n > 0) {
        d.pipeTaken += static_cast<uint64_t>(n);
        if (k.shared) {
            k.shared->pipeTaken[&d - k.to].store(d.pipeTaken);
        }
    }
    return n;
}

// What was read last from the destination's pipe (the lock held by `hold`).
void keepPiped(Keeper& k, Destination& d, std::unique_lock<std::mutex>& hold, const char* data, size_t size)
{
    keepMarked(k, d, hold, data, size, d.pipeTaken - size, k.shared ? k.shared->pipeStopAt[&d - k.to].load() : kNoStop);
}

} // namespace

void takeWhatWaits(Keeper& k, Destination& d, std::unique_lock<std::mutex>& hold, std::string& buffer)
{
    takeRing(k, d, hold, buffer);
    while (d.open) {
        const ssize_t n = readPipe(k, d, buffer);
        if (n <= 0) {
            break;
        }
        keepPiped(k, d, hold, buffer.data(), static_cast<size_t>(n));
    }
}

namespace {

// One read of the destination's pipe, what its ring holds that was written
// before it going ahead of it (the destination's taking and the lock held by
// `hold`); false once it brought nothing (none waits, or no writer is left).
bool takePipe(Keeper& k, Destination& d, std::unique_lock<std::mutex>& hold, std::string& buffer,
              std::string& ringBuffer)
{
    // (from now on the game's own lines go through the pipe too, as others
    // write there: its order is theirs)
    uint64_t upTo = 0;
    if (d.ring) {
        d.ring->pipeFromNowOn();
        upTo = d.ring->written();
    }
    const ssize_t n = readPipe(k, d, buffer);
    if (n < 0) {
        return errno == EINTR;
    }
    if (n > 0) {
        takeRing(k, d, hold, ringBuffer, upTo);
        keepPiped(k, d, hold, buffer.data(), static_cast<size_t>(n));
        settle(d);
    } else {
        // (no writer is left: what the ring holds is all it will hold)
        takeRing(k, d, hold, ringBuffer);
        d.open = false;
        endDestination(k, d);
    }
    k.changed.notify_all();
    return n > 0;
}

// Reads the pipes until no writer of any is left (the process that started
// it, and every program that inherited them), then waits until what was
// kept is written, or its output refused it for good. Each destination ends
// on its own, when its own pipe has no writer left.
[[noreturn]] void runKeeper(Keeper& k)
{
    std::thread(awaitStop, std::ref(k)).detach();
    if (k.stopMark) {
        std::thread(heedTheGamesStop, std::ref(k)).detach();
    }
    std::thread writers[2];
    for (int i = 0; i < k.count; ++i) {
        writers[i] = std::thread(writeDestination, std::ref(k), std::ref(k.to[i]));
    }
    std::string buffer(kChunkBytes, '\0');
    std::string ringBuffer(kChunkBytes, '\0');
    bool gameGone = false;
    std::thread ringTaker;
    for (int i = 0; i < k.count; ++i) {
        if (Destination* d = k.to[i].ring ? &k.to[i] : nullptr) {
            ringTaker = std::thread([&k, d] {
                std::string taken(kChunkBytes, '\0');
                for (;;) {
                    d->ring->await(std::chrono::milliseconds(50));
                    std::lock_guard<std::mutex> step(d->taking);
                    std::unique_lock<std::mutex> hold(k.lock);
                    if (!d->open) {
                        return;
                    }
                    takeRing(k, *d, hold, taken);
                    k.changed.notify_all();
                }
            });
        }
    }
    for (;;) {
        pollfd ready[3];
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
        // (and the game's end, once)
        const bool awaitingTheGame = k.gameEnds >= 0 && !gameGone;
        if (awaitingTheGame) {
            ready[watched] = { k.gameEnds, POLLIN, 0 };
        }
        if (poll(ready, static_cast<nfds_t>(watched + (awaitingTheGame ? 1 : 0)), -1) < 0) {
            continue;
        }
        for (int i = 0; i < watched; ++i) {
            if (ready[i].revents != 0) {
                Destination& d = *of[i];
                std::lock_guard<std::mutex> step(d.taking);
                std::unique_lock<std::mutex> hold(k.lock);
                takePipe(k, d, hold, buffer, ringBuffer);
            }
        }
        if (awaitingTheGame && ready[watched].revents != 0) {
            // All the game wrote is taken now: what comes later is its
            // programs', which the other stream's end does not wait for.
            gameGone = true;
            for (int i = 0; i < watched; ++i) {
                Destination& d = *of[i];
                std::lock_guard<std::mutex> step(d.taking);
                std::unique_lock<std::mutex> hold(k.lock);
                while (d.open && takePipe(k, d, hold, buffer, ringBuffer)) {
                }
                takeRing(k, d, hold, ringBuffer);
                d.drained = true;
                k.changed.notify_all();
            }
        }
    }
    if (ringTaker.joinable()) {
        ringTaker.join();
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
    for (int signal : { SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGTTOU, SIGUSR1, SIGUSR2, SIGALRM }) {
        ::signal(signal, SIG_IGN);
    }
    ::signal(SIGTERM, SIG_DFL);
    // (SIGTERM is waited for by a thread of its own)
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigprocmask(SIG_SETMASK, &held, nullptr);
    // (a process group of its own: a kill of the game's job, which ends
    // the game, leaves what it wrote to be written, as a kill of the game
    // alone does)
    setpgid(0, 0);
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

bool startOutputProcess(const OutputTarget* targets, int count, SharedStop* shared)
{
    const pid_t game = getpid();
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
        k.game = game;
        k.shared = shared;
        k.stopMark = shared ? &shared->word : nullptr;
        int reading[2];
        int readers = 0;
        for (int i = 0; i < count; ++i) {
            Destination& d = k.to[i];
            d.fd = targets[i].fd;
            d.pipe = targets[i].isPipe;
            d.name = targets[i].name;
            d.ring = targets[i].ring;
            d.terminal = isatty(d.fd) != 0;
            if (targets[i].pipe[0] >= 0) {
                close(targets[i].pipe[1]);
                d.reader = reading[readers++] = targets[i].pipe[0];
                // (read in turn with the ring, never waited on)
                fcntl(d.reader, F_SETFL, O_NONBLOCK);
                d.open = true;
            }
        }
        becomeKeeper(reading, readers);
        // (the game lives: it waits for the process between)
        k.gameEnds = static_cast<int>(syscall(SYS_pidfd_open, game, 0));
        runKeeper(k);
    }
    int status = 0;
    while (waitpid(between, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace output

NS_CC_END
