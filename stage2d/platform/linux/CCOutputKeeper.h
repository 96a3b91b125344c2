#ifndef STAGE2D_PLATFORM_LINUX_CCOUTPUTKEEPER_H
#define STAGE2D_PLATFORM_LINUX_CCOUTPUTKEEPER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include <sys/types.h>

#include "platform/CCPlatformMacros.h"
#include "platform/linux/CCOutputProcess.h"

NS_CC_BEGIN

class CCOutputRing;

// Inside the output's own process: what it keeps for each original, shared
// by its reading and writing (CCOutputProcess.cpp) and its heeding of the
// game's stop (CCOutputStop.cpp).
namespace output {

// The most one read or write moves.
const size_t kChunkBytes = 64 * 1024;

using Clock = std::chrono::steady_clock;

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
    size_t writing = 0;   // of it, what a write under way holds
    bool endsLine = true; // whether what was kept last ends a line
    bool wroteLineEnd = true; // whether what was written last ends a line
    // dropping: the latest lines are in `last`, those before them counted
    bool dropping = false;
    std::string last;
    unsigned long dropped = 0;
    bool skipping = false; // the rest of a line counted already goes too
    bool broken = false;   // the output refused for good (its reader gone)
    unsigned long lost = 0; // the lines it did not take then, and after
    bool said = false;      // the other stream said what it did not write
    bool open = false;     // its pipe may still bring something
    bool ended = false;    // nothing more comes for it
    // the game has ended, and all it wrote here is taken (its pipe may
    // still have writers: the programs it started)
    bool drained = false;
    // its output has no room: the writer waits until it takes bytes again
    bool awaitingOutput = false;
    // of that, the writer waits for room in its output (not for a retry)
    bool awaitingRoom = false;
    // what the game wrote after its stop has come, from kept[endFrom] on
    // (what a stop's cut keeps)
    bool ending = false;
    size_t endFrom = 0;
    uint64_t pipeTaken = 0; // the bytes read from its pipe
    bool closed = false;   // its original is closed
    bool terminal = false; // its original is a terminal
    // when its output last took bytes, or had none to take
    Clock::time_point tookLast = Clock::now();
    // one taking at a time, from the pipe or the ring, so that what is
    // taken is kept in the order taken (held across a wait for room)
    std::mutex taking;
    // the game's own standard output comes through shared memory beside
    // its pipe (which the programs it starts write to)
    CCOutputRing* ring = nullptr;
};

struct Keeper {
    std::mutex lock;
    std::condition_variable changed;
    Destination to[2];
    int count = 0;
    pid_t game = -1;      // the process that started it
    int gameEnds = -1;    // readable once it has ended (a pidfd; -1: none)
    SharedStop* shared = nullptr;              // what it shares with the game
    std::atomic<uint32_t>* stopMark = nullptr; // what it says of its stop (there)
    bool stopped = false; // no write begins any more
    // writers waiting for the lock after a write: the takers, which keep it
    // chunk after chunk while the game writes on, let them have it first
    std::atomic<int> writersWaiting{ 0 };
};

// Text kept for the destination (the lock held by `hold`).
void append(Destination& d, const char* data, size_t size);
// Text read from the destination's pipe or ring (the lock held by `hold`).
// Where it does not fit while the output still takes bytes, it waits for
// room a moment first.
void keep(Keeper& k, Destination& d, std::unique_lock<std::mutex>& hold, const char* data, size_t size);
// What the destination's ring holds, kept, none written past the `upTo`th
// byte (the lock held by `hold`, and the destination's taking).
void takeRing(Keeper& k, Destination& d, std::unique_lock<std::mutex>& hold, std::string& buffer,
              uint64_t upTo = UINT64_MAX);
// What waits for the destination in its ring and its pipe, kept (the lock
// held by `hold`, and the destination's taking).
void takeWhatWaits(Keeper& k, Destination& d, std::unique_lock<std::mutex>& hold, std::string& buffer);

// The heeding of stops, each a thread of its own: SIGTERM (held in every
// other thread), and the game's word after its stop signals.
void awaitStop(Keeper& k);
void heedTheGamesStop(Keeper& k);

} // namespace output

NS_CC_END

#endif
