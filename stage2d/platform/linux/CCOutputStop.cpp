#include "platform/linux/CCOutputKeeper.h"
#include "platform/linux/CCOutputProcess.h"
#include "platform/linux/CCOutputRing.h"

#include <cerrno>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// The output's process heeds stops: a SIGTERM once the game has ended, and
// what the game says of its own stop signals.

NS_CC_BEGIN

namespace output {

namespace {

// How long an original that is a terminal still gets what waits for it once
// the game has ended after a stop: its person asked for the end, and a slow
// terminal (a remote session) would otherwise show megabytes for a minute.
const std::chrono::seconds kTerminalAfterAStop(1);
// How long a stop waits for the write under way before it says its count
// (a terminal that takes nothing, paused, takes no count either).
const std::chrono::seconds kWriteUnderWay(1);

// The most of what the game wrote after its stop that a stop's cut keeps,
// its latest lines: its end's (the stop's own line, the exit's), which a
// person who stopped it waits for.
const size_t kEndKeptAtACut = 16 * 1024;

// The lines of the text; a count of lines dropped before (this process's
// own line) counts as those lines, so that a later cut's count holds it.
unsigned long linesIn(const char* data, size_t size)
{
    unsigned long lines = newlinesIn(data, size) + (size > 0 && data[size - 1] != '\n' ? 1 : 0);
    static const char kOwn[] = "Stage2d: ";
    const char* const end = data + size;
    for (const char* at = data; (at = static_cast<const char*>(memmem(at, static_cast<size_t>(end - at), kOwn,
                                                                      sizeof(kOwn) - 1)));
         at += sizeof(kOwn) - 1) {
        const char* lineEnd = static_cast<const char*>(memchr(at, '\n', static_cast<size_t>(end - at)));
        if ((at != data && at[-1] != '\n') || !lineEnd) {
            continue;
        }
        const std::string line(at, lineEnd);
        unsigned long counted = 0;
        int matched = 0;
        if (sscanf(line.c_str(), "Stage2d: %lu log lines were dropped: the output %n", &counted, &matched) == 1 &&
            matched > 0 && counted > 0) {
            lines += counted - 1;
        }
    }
    return lines;
}

// What waits for the destination past the write under way goes, but the
// latest lines of what the game wrote after its stop: what follows that
// write, the line that counts what went (where anything did) and those
// lines (the lock held).
std::string cutWaiting(Destination& d)
{
    const size_t from = std::min(d.kept.size(), d.at + d.writing);
    const size_t endFrom = d.ending ? std::max(from, std::min(d.endFrom, d.kept.size())) : d.kept.size();
    // (where the game's stop has come, what was dropped since is of its end)
    std::string end = d.ending ? d.kept.substr(endFrom) + d.last : std::string();
    size_t keptFrom = end.size() - std::min(end.size(), kEndKeptAtACut);
    while (keptFrom > 0 && keptFrom < end.size() && end[keptFrom - 1] != '\n') {
        ++keptFrom;
    }
    const unsigned long waiting = linesIn(d.kept.data() + from, endFrom - from) + linesIn(end.data(), keptFrom) +
                                  (d.ending ? 0 : linesIn(d.last.data(), d.last.size())) + d.dropped;
    end.erase(0, keptFrom);
    // (what was written last may have gone from what is kept)
    const bool midLine = from > 0 ? d.kept[from - 1] != '\n' : !d.wroteLineEnd;
    d.kept.erase(from);
    d.last.clear();
    d.dropped = 0;
    d.dropping = false;
    std::string said;
    if (waiting > 0) {
        char line[160];
        const int length = snprintf(line, sizeof(line),
                                    "%sStage2d: %lu log lines were dropped: the output was stopped\n",
                                    midLine ? "\n" : "", waiting);
        said.assign(line, std::min(static_cast<size_t>(std::max(length, 0)), sizeof(line) - 1));
    }
    // (a later cut keeps the end's lines again, and sums this count)
    d.endFrom = from + said.size();
    return said + end;
}

// Sets `what` in the word the game shares with this process, and wakes it.
void saidToTheGame(Keeper& k, uint32_t what)
{
    if (k.stopMark) {
        k.stopMark->fetch_or(what);
        futexWake(k.stopMark);
    }
}

// A stop that comes once the game has ended (SIGTERM): the delivery ends at
// once, what still waits counted on each output that takes a line, after
// the write under way (this long at most), the end's lines after the count.
// A terminal that takes nothing for a moment gets no count; a pipe's reader
// gets it when it reads.
[[noreturn]] void stopDelivery(Keeper& k)
{
    std::string lines[2];
    {
        std::unique_lock<std::mutex> hold(k.lock);
        k.stopped = true;
        k.changed.notify_all();
        k.changed.wait_for(hold, kWriteUnderWay, [&] {
            return k.to[0].writing == 0 && (k.count < 2 || k.to[1].writing == 0);
        });
    }
    // (what the game wrote last, its end's lines among it, may still be in
    // its pipe or its ring)
    std::string buffer(kChunkBytes, '\0');
    for (int i = 0; i < k.count; ++i) {
        Destination& d = k.to[i];
        std::lock_guard<std::mutex> step(d.taking);
        std::unique_lock<std::mutex> hold(k.lock);
        if (!d.closed && !d.broken) {
            takeWhatWaits(k, d, hold, buffer);
            lines[i] = cutWaiting(d);
        }
    }
    // (a terminal a moment at most, then the game is told; a pipe's or a
    // socket's reader, a program, gets them whenever it reads)
    for (const bool terminals : { true, false }) {
        for (int i = 0; i < k.count; ++i) {
            pollfd out = { k.to[i].fd, POLLOUT, 0 };
            if (k.to[i].terminal == terminals && !lines[i].empty() &&
                poll(&out, 1, terminals ? static_cast<int>(kWriteUnderWay.count() * 1000) : -1) > 0) {
                writeWhole(k.to[i].fd, lines[i].data(), lines[i].size());
            }
        }
        if (terminals) {
            saidToTheGame(k, kTerminalsDone);
        }
    }
    _exit(0);
}

// Waits for the game's end: its word (it says so at its exit, and waits
// for its terminals) or its process's end (its zombie's too, which signal 0
// still finds). A second stop ends the delivery there, not before: what the
// game writes as it stops still goes.
void awaitTheGamesEnd(Keeper& k)
{
    const std::chrono::milliseconds kLook(20);
    std::atomic<uint32_t>& mark = *k.stopMark;
    for (;;) {
        const uint32_t seen = mark.load();
        if ((seen & kGameEnded) != 0) {
            return;
        }
        if (k.gameEnds >= 0) {
            pollfd ended = { k.gameEnds, POLLIN, 0 };
            if (poll(&ended, 1, static_cast<int>(kLook.count())) > 0) {
                return;
            }
        } else if (kill(k.game, 0) != 0 && errno == ESRCH) {
            return;
        } else {
            futexWait(&mark, seen, kLook);
        }
    }
}

// Whether every terminal still carried here has written what waits for it
// (the lock held).
bool terminalsWritten(const Keeper& k)
{
    for (int i = 0; i < k.count; ++i) {
        const Destination& d = k.to[i];
        if (d.terminal && d.reader >= 0 && !d.closed && !d.broken &&
            (d.at < d.kept.size() || !d.last.empty() || d.dropped > 0)) {
            return false;
        }
    }
    return true;
}

// A terminal's person stopped the game: what waits for it goes, counted,
// what its stream still brought included (the game's last lines may still be
// in its ring or its pipe); what a program writes there later is written.
void cutTerminal(Keeper& k, Destination& d)
{
    std::string buffer(kChunkBytes, '\0');
    std::lock_guard<std::mutex> step(d.taking);
    std::unique_lock<std::mutex> hold(k.lock);
    if (!d.terminal || d.reader < 0 || d.closed || d.broken) {
        return;
    }
    takeWhatWaits(k, d, hold, buffer);
    const std::string count = cutWaiting(d);
    append(d, count.data(), count.size());
    k.changed.notify_all();
}

} // namespace

// Waits for SIGTERM (held in every other thread): while the game lives, it
// stops nothing (the game's own stop decides what it writes last).
void awaitStop(Keeper& k)
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    for (;;) {
        int signal = 0;
        if (sigwait(&stops, &signal) == 0 && kill(k.game, 0) != 0 && errno == ESRCH) {
            stopDelivery(k);
        }
    }
}

// After the game's stop (its stop signals): once it has ended, the delivery
// ends at once where a second stop came. A terminal gets what waits for it
// a moment more, then the rest is counted; the game's process, which waits
// for that at its exit, is told. A pipe or a file is written to its end.
void heedTheGamesStop(Keeper& k)
{
    std::atomic<uint32_t>& mark = *k.stopMark;
    const std::chrono::hours kLong(24);
    for (uint32_t seen = mark.load(); (seen & kGameStopped) == 0; seen = mark.load()) {
        futexWait(&mark, seen, kLong);
    }
    awaitTheGamesEnd(k);
    const std::chrono::milliseconds kLook(20);
    Clock::time_point until = Clock::now() + kTerminalAfterAStop;
    bool cut = false;
    for (;;) {
        const uint32_t seen = mark.load();
        if ((seen & kStopNow) != 0) {
            stopDelivery(k);
        }
        {
            std::lock_guard<std::mutex> hold(k.lock);
            if (terminalsWritten(k)) {
                break;
            }
        }
        if (Clock::now() >= until) {
            if (cut) {
                // (its count waits behind a write the terminal does not take)
                break;
            }
            for (int i = 0; i < k.count; ++i) {
                cutTerminal(k, k.to[i]);
            }
            cut = true;
            until = Clock::now() + kWriteUnderWay;
        }
        futexWait(&mark, seen, kLook);
    }
    saidToTheGame(k, kTerminalsDone);
}

} // namespace output

NS_CC_END
