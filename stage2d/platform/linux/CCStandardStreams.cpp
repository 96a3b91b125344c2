#include "platform/linux/CCStandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/CCStopRequest.h"
#include "platform/linux/CCFrameClock.h"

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

// What one stream's waiting text may cost in memory (its bytes, the room
// reserved for them and the records they are kept in); past it, lines are
// dropped and counted until half of it was written.
const size_t kStreamCost = 4 * 1024 * 1024;
// The most one piece of waiting text holds, and so one write.
const size_t kPieceBytes = 64 * 1024;
// What a piece costs beside its text: its record, and the heap's own.
const size_t kPieceCost = 96;
// What the end gives the count lines (and the watchdog's) to be taken.
const double kLastLinesSeconds = 0.25;
// Where both streams go to one file, a line begun on one (a prompt written
// without its line end) waits this long for its end before a line of the
// other stream goes out after it.
const double kPromptSeconds = 0.3;
// How often what C's standard output holds is written out by the writer.
const double kStdioFlushSeconds = 0.1;
// Below this many descriptors a process may open, the streams stay as they
// are.
const rlim_t kFewestDescriptors = 64;
// What a pipe takes whole in one write, and the page it keeps text in.
const size_t kPipePage = PIPE_BUF;
// Ends a writer's write that waits: the end's, never anyone else's.
const int kInterruptSignal = SIGURG;

// Text that waits for its output, in the order both streams' text came.
struct Piece {
    unsigned long long order = 0;
    std::string text;
    size_t at = 0;           // written so far
    bool claimed = false;    // a writer writes from it: nothing is added
    bool abandoned = false;  // counted by an end while written: the rest goes
    double lastAdded = 0;
};

struct Destination;
struct Output;

// One of the two streams: the reading end of its pipe and what waits.
struct Stream {
    int number = 0;
    int reader = -1;
    bool open = false;
    // held while its pipe is read, and what is read into
    pthread_mutex_t reading;
    char readBuffer[kPieceBytes];
    Destination* to = nullptr;
    std::deque<Piece> waiting;
    size_t cost = 0;
    // lines dropped and not yet counted; whether dropping goes on, where
    // the last text that came ended, and whether what was kept ends inside
    // a line (one too long to end before the drop)
    unsigned long dropped = 0;
    bool dropping = false;
    bool lineStart = true;
    bool keptMidLine = false;
    // what the end took out of its pipe: whether anything, its lines and
    // its last byte
    bool endRead = false;
    unsigned long endLines = 0;
    char endLastByte = 0;
};

// An original file, with the thread that writes to it: one for both streams
// when they were the same file (a terminal, `2>&1`).
struct Destination {
    Output* output = nullptr;
    int fd = -1;
    Stream* streams[2] = { nullptr, nullptr };
    int streamCount = 0;
    bool pipe = false;
    size_t pageFill = 0; // of the pipe's last page, as its writes filled it
    pthread_t writer;
    bool started = false;
    bool broken = false;    // it refused for good (its reader gone)
    std::atomic<bool> writing{false};
    // where the file stands: inside a line, of which stream, since when
    bool midLine = false;
    Stream* midLineOf = nullptr;
    double midLineSince = 0;
    // the end: the writer holds still; the last lines it is given, until when
    bool held = false;
    bool lastDue = false;
    bool lastDone = false;
    double lastUntil = 0;
    char last[8192];
    size_t lastSize = 0;
};

struct Output {
    // the queues and the writers' state (a stream's reading lock is taken
    // before it)
    pthread_mutex_t lock;
    pthread_cond_t changed;
    Stream streams[2];
    Destination destinations[2];
    int destinationCount = 0;
    unsigned long long order = 0;
    unsigned long long taken = 0;  // bytes the outputs took
    bool ending = false;
};

std::atomic<Output*> s_output{nullptr};
std::atomic<bool> s_hurried{false};

void onInterrupt(int) {}

// What C's stream holds goes to its descriptor, unless another thread holds
// the stream (then it goes with that thread's next flush).
void flushStdio(FILE* stream)
{
    if (ftrylockfile(stream) == 0) {
        if (__fpending(stream) > 0) {
            fflush_unlocked(stream);
        }
        funlockfile(stream);
    }
}

unsigned long newlinesIn(const char* data, size_t size)
{
    unsigned long lines = 0;
    for (const char* end = data + size; (data = static_cast<const char*>(memchr(data, '\n', end - data))); ++data) {
        ++lines;
    }
    return lines;
}

void popWritten(Stream& s)
{
    while (!s.waiting.empty() && !s.waiting.front().claimed && s.waiting.front().at >= s.waiting.front().text.size()) {
        s.cost -= std::min(s.cost, s.waiting.front().text.capacity() + kPieceCost);
        s.waiting.pop_front();
    }
}

void add(Output& out, Stream& s, const char* data, size_t size)
{
    while (size > 0) {
        Piece* tail = s.waiting.empty() ? nullptr : &s.waiting.back();
        // (a new piece where the other stream's text came since: a shared
        // file takes both in the order they came)
        if (!tail || tail->claimed || tail->order != out.order || tail->text.size() >= kPieceBytes) {
            s.waiting.emplace_back();
            tail = &s.waiting.back();
            tail->order = ++out.order;
            s.cost += kPieceCost;
        }
        const size_t n = std::min(size, kPieceBytes - tail->text.size());
        const size_t before = tail->text.capacity();
        tail->text.append(data, n);
        s.cost += tail->text.capacity() - before;
        tail->lastAdded = CCSystemClock::seconds();
        data += n;
        size -= n;
    }
}

void addCountLine(Output& out, Stream& s)
{
    char line[160];
    const int length = snprintf(line, sizeof(line),
                                "%sStage2d: %lu log lines were dropped: the output did not take them\n",
                                s.keptMidLine ? "\n" : "", s.dropped);
    add(out, s, line, std::min(static_cast<size_t>(std::max(length, 0)), sizeof(line) - 1));
    s.dropped = 0;
    s.keptMidLine = false;
}

// Text read from the stream's pipe: kept while the stream's waiting costs
// less than its bound; past it, lines are dropped (a line begun is ended
// first) and counted by their ends, until half the bound is written.
void keep(Output& out, Stream& s, const char* data, size_t size)
{
    if (s.to->broken) {
        return;
    }
    while (size > 0) {
        if (s.dropping) {
            if (s.cost > kStreamCost / 2) {
                s.dropped += newlinesIn(data, size);
                s.lineStart = data[size - 1] == '\n';
                return;
            }
            if (!s.lineStart) {
                const char* end = static_cast<const char*>(memchr(data, '\n', size));
                if (!end) {
                    return;
                }
                ++s.dropped;
                size -= end + 1 - data;
                data = end + 1;
                s.lineStart = true;
                continue;
            }
            addCountLine(out, s);
            s.dropping = false;
            continue;
        }
        const size_t room = s.cost + kPieceCost < kStreamCost ? kStreamCost - s.cost - kPieceCost : 0;
        if (size <= room) {
            add(out, s, data, size);
            s.lineStart = data[size - 1] == '\n';
            return;
        }
        // the whole lines that fit; else the end of a line begun
        size_t kept = 0;
        for (size_t i = room; i > 0; --i) {
            if (data[i - 1] == '\n') {
                kept = i;
                break;
            }
        }
        if (kept == 0 && !s.lineStart) {
            const char* end = static_cast<const char*>(memchr(data, '\n', std::min(size, kPieceBytes)));
            kept = end ? static_cast<size_t>(end + 1 - data) : 0;
        }
        if (kept > 0) {
            add(out, s, data, kept);
            s.lineStart = true;
            data += kept;
            size -= kept;
        }
        s.keptMidLine = !s.lineStart;
        s.dropping = true;
    }
}

// Reads what the stream's pipe holds into its queue (its reading lock
// held, the queues' lock not: the writers go on while it reads).
void drain(Output& out, Stream& s)
{
    // (a bounded turn: a program that never stops writing does not hold an
    // end that drains)
    for (int turn = 0; turn < 16; ++turn) {
        const ssize_t n = read(s.reader, s.readBuffer, sizeof(s.readBuffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return;
        }
        pthread_mutex_lock(&out.lock);
        if (n > 0) {
            keep(out, s, s.readBuffer, static_cast<size_t>(n));
        } else {
            // (every writing end closed: nothing comes any more)
            s.open = false;
        }
        pthread_cond_broadcast(&out.changed);
        pthread_mutex_unlock(&out.lock);
        if (n == 0) {
            return;
        }
    }
}

// What both pipes hold now, taken out and counted for the end (the queues'
// lock not held): into no queue, as no memory of the heap is taken.
void countWhatPipesHold(Output& out)
{
    for (Stream& s : out.streams) {
        if (s.reader < 0) {
            continue;
        }
        pthread_mutex_lock(&s.reading);
        for (int turn = 0; s.open && turn < 16; ++turn) {
            const ssize_t n = read(s.reader, s.readBuffer, sizeof(s.readBuffer));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            s.endRead = true;
            s.endLines += newlinesIn(s.readBuffer, static_cast<size_t>(n));
            s.endLastByte = s.readBuffer[n - 1];
        }
        pthread_mutex_unlock(&s.reading);
    }
}

// Whether a pipe holds text not yet in its queue: unread, or read by its
// drain thread this moment (the queues' lock held).
bool pipesHold(Output& out)
{
    for (Stream& s : out.streams) {
        if (s.reader < 0 || !s.open || s.to->broken) {
            continue;
        }
        if (pthread_mutex_trylock(&s.reading) != 0) {
            return true;
        }
        int held = 0;
        const bool holds = ioctl(s.reader, FIONREAD, &held) == 0 && held > 0;
        pthread_mutex_unlock(&s.reading);
        if (holds) {
            return true;
        }
    }
    return false;
}

// The thread that keeps a stream's pipe empty: a write to its descriptor
// never waits for more than this thread's next turn.
void* drainPipe(void* self)
{
    Stream& s = *static_cast<Stream*>(self);
    Output& out = *s.to->output;
    for (;;) {
        pollfd ready = { s.reader, POLLIN, 0 };
        if (poll(&ready, 1, -1) < 0) {
            continue;
        }
        pthread_mutex_lock(&s.reading);
        if ((ready.revents & POLLNVAL) != 0) {
            // (its reading end closed by someone else: nothing to read)
            pthread_mutex_lock(&out.lock);
            s.open = false;
            pthread_mutex_unlock(&out.lock);
        } else {
            drain(out, s);
        }
        const bool open = s.open;
        pthread_mutex_unlock(&s.reading);
        if (!open) {
            return nullptr;
        }
    }
}

bool hasWaiting(const Stream& s)
{
    for (const Piece& piece : s.waiting) {
        if (piece.at < piece.text.size()) {
            return true;
        }
    }
    return false;
}

Piece* firstWaiting(Stream& s)
{
    for (Piece& piece : s.waiting) {
        if (piece.at < piece.text.size()) {
            return &piece;
        }
    }
    return nullptr;
}

struct Choice {
    Stream* stream = nullptr;
    Piece* piece = nullptr;
    size_t size = 0;
};

// What the destination's writer writes next; none for now, with when to
// look again (`*until`) where a line waits for its end.
Choice choose(Destination& d, double now, double* until)
{
    Choice choice;
    *until = now + kStdioFlushSeconds;
    Stream* first = nullptr;
    Piece* firstPiece = nullptr;
    for (int i = 0; i < d.streamCount; ++i) {
        Piece* piece = firstWaiting(*d.streams[i]);
        if (piece && (!firstPiece || piece->order < firstPiece->order)) {
            first = d.streams[i];
            firstPiece = piece;
        }
    }
    if (!first) {
        return choice;
    }
    if (d.streamCount > 1 && d.midLine && d.midLineOf != first) {
        // (the line begun goes on first; the other stream waits a while for it)
        if (Piece* rest = firstWaiting(*d.midLineOf)) {
            first = d.midLineOf;
            firstPiece = rest;
        } else if (now < d.midLineSince + kPromptSeconds) {
            *until = d.midLineSince + kPromptSeconds;
            return choice;
        }
    }
    size_t size = firstPiece->text.size() - firstPiece->at;
    if (d.streamCount > 1 && firstPiece == &first->waiting.back()) {
        // whole lines, where the other stream's may follow; the rest of a
        // line once it has waited a while for its end
        const char* begin = firstPiece->text.data() + firstPiece->at;
        size_t whole = size;
        while (whole > 0 && begin[whole - 1] != '\n') {
            --whole;
        }
        if (whole > 0) {
            size = whole;
        } else if (now < firstPiece->lastAdded + kPromptSeconds) {
            *until = firstPiece->lastAdded + kPromptSeconds;
            return choice;
        }
    }
    choice.stream = first;
    choice.piece = firstPiece;
    choice.size = size;
    return choice;
}

// What waits for the destination goes unwritten (its writer frees it).
void dropAllOf(Destination& d)
{
    for (int i = 0; i < d.streamCount; ++i) {
        for (Piece& piece : d.streams[i]->waiting) {
            if (piece.claimed) {
                piece.abandoned = true;
            } else {
                piece.at = piece.text.size();
            }
        }
    }
}

bool writeLast(Destination& d);

// The thread that writes a destination's waiting text as the file takes it:
// it may wait in a write as long as the reader takes (a pager, a paused
// terminal); the end ends that wait with the interrupting signal.
void* writeDestination(void* self)
{
    Destination& d = *static_cast<Destination*>(self);
    Output& out = *d.output;
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, kInterruptSignal);
    pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
    bool servesOutput = false;
    for (int i = 0; i < d.streamCount; ++i) {
        servesOutput = servesOutput || d.streams[i]->number == STDOUT_FILENO;
    }
    double nextFlush = 0;
    double lastFlush = 0;
    pthread_mutex_lock(&out.lock);
    for (;;) {
        for (int i = 0; i < d.streamCount; ++i) {
            popWritten(*d.streams[i]);
        }
        const double now = CCSystemClock::seconds();
        if (d.lastDue && !d.lastDone) {
            writeLast(d);
            continue;
        }
        double until = now + kStdioFlushSeconds;
        Choice choice;
        if (!d.held && !d.broken) {
            choice = choose(d, now, &until);
        }
        if (!choice.piece) {
            // (C's standard output is fully buffered into the pipe: what it
            // holds goes out within a moment however busy the game, and at
            // once where a line it cut at its buffer's end awaits the rest)
            const bool lineAwaited = until < now + kStdioFlushSeconds;
            if (servesOutput && !d.held && (now >= nextFlush || (lineAwaited && now >= lastFlush + 0.005))) {
                nextFlush = now + kStdioFlushSeconds;
                lastFlush = now;
                pthread_mutex_unlock(&out.lock);
                flushStdio(stdout);
                pthread_mutex_lock(&out.lock);
                continue;
            }
            const timespec at = CCSystemClock::at(std::min(until, now + kStdioFlushSeconds));
            pthread_cond_clockwait(&out.changed, &out.lock, CLOCK_MONOTONIC, &at);
            continue;
        }
        Piece& piece = *choice.piece;
        piece.claimed = true;
        const char* data = piece.text.data() + piece.at;
        // Into a pipe, no more than it takes whole (the write waits for room
        // for all, or writes nothing when the end interrupts it), and what
        // fills its page: a write that does not fit the page begun starts
        // another, and a full pipe is a number of pages, not of bytes.
        const size_t size = d.pipe ? std::min(choice.size, kPipePage - d.pageFill) : choice.size;
        d.writing.store(true);
        pthread_mutex_unlock(&out.lock);
        const ssize_t n = write(d.fd, data, size);
        const int error = errno;
        pthread_mutex_lock(&out.lock);
        d.writing.store(false);
        piece.claimed = false;
        if (n > 0) {
            piece.at += static_cast<size_t>(n);
            out.taken += static_cast<unsigned long long>(n);
            d.pageFill = (d.pageFill + static_cast<size_t>(n)) % kPipePage;
            d.midLine = data[n - 1] != '\n';
            d.midLineOf = choice.stream;
            d.midLineSince = CCSystemClock::seconds();
            if (piece.abandoned) {
                piece.at = piece.text.size();
            }
        } else if (n < 0 && error == EINTR) {
            if (piece.abandoned) {
                piece.at = piece.text.size();
            }
        } else if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
            // (a file another program made non-blocking)
            pthread_mutex_unlock(&out.lock);
            pollfd ready = { d.fd, POLLOUT, 0 };
            poll(&ready, 1, 100);
            pthread_mutex_lock(&out.lock);
        } else {
            // its reader gone, a full disk: nothing more goes there
            d.broken = true;
            dropAllOf(d);
        }
        pthread_cond_broadcast(&out.changed);
    }
    return nullptr;
}

// The end's last lines, written by the writer (the lock held on entry and
// on return): each write once the file takes it, until the end's time is
// up; a full pipe is made larger for them (a pipe nobody reads).
bool writeLast(Destination& d)
{
    Output& out = *d.output;
    d.writing.store(true);
    pthread_mutex_unlock(&out.lock);
    size_t at = 0;
    bool enlarged = false;
    while (at < d.lastSize) {
        const double left = d.lastUntil - CCSystemClock::seconds();
        if (left <= 0) {
            break;
        }
        pollfd ready = { d.fd, POLLOUT, 0 };
        const int waited = poll(&ready, 1, d.pipe && !enlarged ? 20 : static_cast<int>(left * 1000) + 1);
        if (waited == 0 && d.pipe && !enlarged) {
            enlarged = true;
            const int size = fcntl(d.fd, F_GETPIPE_SZ);
            if (size > 0) {
                fcntl(d.fd, F_SETPIPE_SZ, size * 2);
            }
            continue;
        }
        if (waited <= 0 || (ready.revents & (POLLERR | POLLNVAL)) != 0) {
            if (waited < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        // (into a pipe, no more than it takes whole)
        const size_t most = d.pipe ? std::min(d.lastSize - at, static_cast<size_t>(PIPE_BUF)) : d.lastSize - at;
        const ssize_t n = write(d.fd, d.last + at, most);
        if (n > 0) {
            at += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            break;
        }
    }
    pthread_mutex_lock(&out.lock);
    d.writing.store(false);
    if (at > 0) {
        d.midLine = d.last[at - 1] != '\n';
    }
    d.lastDone = true;
    pthread_cond_broadcast(&out.changed);
    return at == d.lastSize;
}

// The lines of the stream not written: dropped, waiting, or still in its
// pipe at the end; a line begun counts.
unsigned long unwrittenLines(Stream& s)
{
    unsigned long lines = s.dropped + (s.dropping && !s.lineStart ? 1 : 0);
    char lastByte = '\n';
    for (const Piece& piece : s.waiting) {
        if (piece.at < piece.text.size()) {
            lines += newlinesIn(piece.text.data() + piece.at, piece.text.size() - piece.at);
            lastByte = piece.text.back();
        }
    }
    if (s.endRead) {
        lines += s.endLines;
        lastByte = s.endLastByte;
    }
    return lines + (lastByte != '\n' ? 1 : 0);
}

bool anyWaiting(Output& out)
{
    for (int i = 0; i < out.destinationCount; ++i) {
        Destination& d = out.destinations[i];
        for (int j = 0; !d.broken && j < d.streamCount; ++j) {
            if (hasWaiting(*d.streams[j])) {
                return true;
            }
        }
    }
    return false;
}

// Ends what waits (the lock held on entry and on return): the writers are
// held (one waiting in a write is interrupted), what they did not write is
// counted in one line on each destination, the line given (the watchdog's)
// follows on `lineFd`'s, and each destination's writer writes them once its
// file takes them, for kLastLinesSeconds. No memory of the heap.
void endWaiting(Output& out, const char* why, int lineFd, const char* line, size_t lineSize)
{
    // (one end at a time: a second waits for the first)
    const timespec wait = CCSystemClock::at(CCSystemClock::seconds() + 2 * kLastLinesSeconds + 1);
    while (out.ending && pthread_cond_clockwait(&out.changed, &out.lock, CLOCK_MONOTONIC, &wait) != ETIMEDOUT) {
    }
    out.ending = true;
    // (a pipe's reading comes before the queues' lock)
    pthread_mutex_unlock(&out.lock);
    countWhatPipesHold(out);
    pthread_mutex_lock(&out.lock);
    const double until = CCSystemClock::seconds() + kLastLinesSeconds;
    for (int i = 0; i < out.destinationCount; ++i) {
        out.destinations[i].held = true;
    }
    pthread_cond_broadcast(&out.changed);
    // (the signal is sent again and again: one sent just before the writer
    // entered its write would find none to end)
    for (bool writing = true; writing && CCSystemClock::seconds() < until - kLastLinesSeconds / 2;) {
        writing = false;
        for (int i = 0; i < out.destinationCount; ++i) {
            Destination& d = out.destinations[i];
            if (d.started && d.writing.load()) {
                writing = true;
                pthread_kill(d.writer, kInterruptSignal);
            }
        }
        if (writing) {
            const timespec at = CCSystemClock::at(CCSystemClock::seconds() + 0.005);
            pthread_cond_clockwait(&out.changed, &out.lock, CLOCK_MONOTONIC, &at);
        }
    }
    for (int i = 0; i < out.destinationCount; ++i) {
        Destination& d = out.destinations[i];
        d.lastSize = 0;
        d.lastDone = false;
        // (a writer still in its write, or a file that refused for good,
        // takes nothing more from here)
        const bool takes = !d.broken && !d.writing.load();
        size_t size = 0;
        auto append = [&d, &size](const char* text, size_t length) {
            length = std::min(length, sizeof(d.last) - size);
            memcpy(d.last + size, text, length);
            size += length;
        };
        // A line begun there is ended first, with its rest where that waits
        // in one piece (a write the end interrupted); else where it stands.
        bool midLine = d.midLine;
        Piece* rest = takes && midLine && d.midLineOf ? firstWaiting(*d.midLineOf) : nullptr;
        if (rest && !rest->claimed) {
            const char* begin = rest->text.data() + rest->at;
            const size_t most = std::min(rest->text.size() - rest->at, sizeof(d.last) / 2);
            if (const char* end = static_cast<const char*>(memchr(begin, '\n', most))) {
                append(begin, static_cast<size_t>(end + 1 - begin));
                rest->at += static_cast<size_t>(end + 1 - begin);
                midLine = false;
            }
        }
        unsigned long lines = 0;
        for (int j = 0; j < d.streamCount; ++j) {
            Stream& s = *d.streams[j];
            lines += unwrittenLines(s);
            s.endRead = false;
            s.endLines = 0;
            s.dropped = 0;
            s.dropping = false;
            s.keptMidLine = false;
        }
        dropAllOf(d);
        if (!takes) {
            continue;
        }
        const bool withLine = line && lineSize > 0 && (d.streams[0]->number == lineFd ||
                                                       (d.streamCount > 1 && d.streams[1]->number == lineFd));
        if ((lines > 0 || withLine) && midLine) {
            append("\n", 1);
        }
        if (lines > 0) {
            char count[192];
            const int length =
                snprintf(count, sizeof(count), "Stage2d: %lu log lines were dropped at the end: %s\n", lines, why);
            append(count, std::min(static_cast<size_t>(std::max(length, 0)), sizeof(count) - 1));
        }
        if (withLine) {
            append(line, lineSize);
        }
        d.lastSize = size;
        d.lastUntil = until;
        d.lastDue = size > 0;
    }
    pthread_cond_broadcast(&out.changed);
    for (;;) {
        bool due = false;
        for (int i = 0; i < out.destinationCount; ++i) {
            const Destination& d = out.destinations[i];
            due = due || (d.lastDue && !d.lastDone);
        }
        const double now = CCSystemClock::seconds();
        if (!due || now >= until) {
            break;
        }
        const timespec at = CCSystemClock::at(until);
        pthread_cond_clockwait(&out.changed, &out.lock, CLOCK_MONOTONIC, &at);
    }
    // What comes later (the process's exit) goes as before.
    for (int i = 0; i < out.destinationCount; ++i) {
        Destination& d = out.destinations[i];
        if (d.lastDue && !d.lastDone && d.writing.load()) {
            pthread_kill(d.writer, kInterruptSignal);
        }
        d.held = false;
        d.lastDue = false;
    }
    out.ending = false;
    pthread_cond_broadcast(&out.changed);
}

// The lock, unless its holder does not let it go within a second (a thread
// that cannot move holds it): then the end goes without it.
bool lockForTheEnd(Output& out)
{
    const timespec at = CCSystemClock::at(CCSystemClock::seconds() + 1.0);
    return pthread_mutex_clocklock(&out.lock, CLOCK_MONOTONIC, &at) == 0;
}

void finishAtExit()
{
    ccFinishOwnOutput(2.0);
}

// A child forked without a new program has none of the threads: it writes
// into the pipes as any program the process starts does, and its exit
// leaves their reading to the parent.
void forgetInChild()
{
    s_output.store(nullptr);
}

bool isNullDevice(const struct stat& st)
{
    return S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
}

// The largest pipe an unprivileged process may make, up to 1 MiB.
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

// Starts a thread with every signal held (the writers take the interrupting
// one themselves).
bool startThread(pthread_t* thread, void* (*run)(void*), void* argument)
{
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    const bool started = pthread_create(thread, &attributes, run, argument) == 0;
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

} // namespace

void ccTakeOverStandardStreams()
{
    // (it takes four descriptors: a process allowed very few keeps them
    // for its own work, as its display's connection)
    rlimit descriptors;
    if (s_output.load() ||
        (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < kFewestDescriptors)) {
        return;
    }
    // Made once and never freed: its threads use it to the process's end.
    Output* created = new Output();
    Output& out = *created;
    pthread_mutex_init(&out.lock, nullptr);
    for (Stream& s : out.streams) {
        pthread_mutex_init(&s.reading, nullptr);
    }
    pthread_condattr_t monotonic;
    pthread_condattr_init(&monotonic);
    pthread_condattr_setclock(&monotonic, CLOCK_MONOTONIC);
    pthread_cond_init(&out.changed, &monotonic);
    pthread_condattr_destroy(&monotonic);

    const int pipeSize = largePipeSize();
    struct stat seen[2];
    bool takenOver = false;
    bool terminal = false;
    for (int i = 0; i < 2; ++i) {
        Stream& s = out.streams[i];
        s.number = i == 0 ? STDOUT_FILENO : STDERR_FILENO;
        if (fstat(s.number, &seen[i]) != 0 || isNullDevice(seen[i])) {
            continue;
        }
        const int original = fcntl(s.number, F_DUPFD_CLOEXEC, 3);
        int ends[2];
        if (original < 0 || pipe2(ends, O_CLOEXEC) != 0) {
            if (original >= 0) {
                close(original);
            }
            continue;
        }
        fcntl(ends[1], F_SETPIPE_SZ, pipeSize);
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
        if (i == 0) {
            terminal = isatty(original) == 1;
        }
        // (inheritable: the programs the game starts write through it too)
        dup2(ends[1], s.number);
        close(ends[1]);
        s.reader = ends[0];
        s.open = true;
        Destination* shared = nullptr;
        if (i == 1 && out.streams[0].reader >= 0 && seen[0].st_dev == seen[1].st_dev &&
            seen[0].st_ino == seen[1].st_ino) {
            shared = &out.destinations[0];
        }
        if (shared) {
            close(original);
            s.to = shared;
            shared->streams[shared->streamCount++] = &s;
        } else {
            Destination& d = out.destinations[out.destinationCount++];
            d.output = created;
            d.fd = original;
            d.pipe = S_ISFIFO(seen[i].st_mode);
            d.streams[d.streamCount++] = &s;
            s.to = &d;
        }
        takenOver = true;
    }
    if (!takenOver) {
        delete created;
        return;
    }
    // Lines reach a terminal as they are written; elsewhere standard output
    // batches (the writer empties it within a tenth of a second).
    setvbuf(stdout, nullptr, terminal ? _IOLBF : _IOFBF, terminal ? BUFSIZ : kPieceBytes);

    struct sigaction interrupt;
    memset(&interrupt, 0, sizeof(interrupt));
    sigemptyset(&interrupt.sa_mask);
    interrupt.sa_handler = onInterrupt;
    sigaction(kInterruptSignal, &interrupt, nullptr);

    bool started = true;
    for (int i = 0; i < out.destinationCount; ++i) {
        Destination& d = out.destinations[i];
        d.started = startThread(&d.writer, writeDestination, &d);
        started = started && d.started;
    }
    for (Stream& s : out.streams) {
        pthread_t drainer;
        started = started && (s.reader < 0 || startThread(&drainer, drainPipe, &s));
    }
    if (!started) {
        // (no threads to be had: the streams stay as they were; a writer
        // that started waits for ever, for nothing)
        for (Stream& s : out.streams) {
            if (s.reader >= 0) {
                dup2(s.to->fd, s.number);
            }
        }
        return;
    }
    s_output.store(created);
    atexit(finishAtExit);
    pthread_atfork(nullptr, nullptr, forgetInChild);
}

void ccWriteOwnOutput(int fd, const char* data, size_t size)
{
    FILE* stream = fd == STDOUT_FILENO ? stdout : fd == STDERR_FILENO ? stderr : nullptr;
    if (stream && size > 0) {
        fwrite(data, 1, size, stream);
    }
}

void ccFinishOwnOutput(double seconds)
{
    Output* taken = s_output.load();
    if (!taken) {
        fflush(stdout);
        fflush(stderr);
        return;
    }
    Output& out = *taken;
    flushStdio(stdout);
    flushStdio(stderr);
    const double waitUntil = CCSystemClock::seconds() + std::max(seconds - kLastLinesSeconds, 0.0);
    if (!lockForTheEnd(out)) {
        return;
    }
    unsigned long long took = out.taken;
    // (a stop that comes while the end waits, where none came before, is
    // the player's asking for the end)
    const bool stopBefore = ccStopRequested();
    bool hurried = false;
    for (;;) {
        hurried = s_hurried.load() || ccStopNowAsked() || (!stopBefore && ccStopRequested());
        const double now = CCSystemClock::seconds();
        if ((!anyWaiting(out) && !pipesHold(out)) || hurried || now >= waitUntil) {
            break;
        }
        const timespec at = CCSystemClock::at(std::min(waitUntil, now + 0.02));
        pthread_cond_clockwait(&out.changed, &out.lock, CLOCK_MONOTONIC, &at);
        if (out.taken != took) {
            // (the end is moving)
            took = out.taken;
            ccStopProgress();
        }
    }
    char why[96];
    if (hurried) {
        snprintf(why, sizeof(why), "a second stop came");
    } else {
        snprintf(why, sizeof(why), "the output did not take them within %g s", seconds);
    }
    endWaiting(out, why, -1, nullptr, 0);
    pthread_mutex_unlock(&out.lock);
}

void ccWriteOwnOutputAtOnce(int fd, const char* data, size_t size)
{
    if (size == 0 || (fd != STDOUT_FILENO && fd != STDERR_FILENO)) {
        return;
    }
    Output* taken = s_output.load();
    if (!taken) {
        while (size > 0) {
            const ssize_t n = write(fd, data, size);
            if (n <= 0 && errno != EINTR) {
                return;
            }
            if (n > 0) {
                data += n;
                size -= static_cast<size_t>(n);
            }
        }
        return;
    }
    Output& out = *taken;
    flushStdio(stdout);
    flushStdio(stderr);
    if (lockForTheEnd(out)) {
        endWaiting(out, ccStopNowAsked() ? "a second stop came" : "the client ended at once", fd, data, size);
        pthread_mutex_unlock(&out.lock);
    }
}

void ccHurryOwnOutput()
{
    s_hurried.store(true);
}

NS_CC_END
