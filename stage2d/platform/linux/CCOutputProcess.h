#ifndef STAGE2D_PLATFORM_LINUX_CCOUTPUTPROCESS_H
#define STAGE2D_PLATFORM_LINUX_CCOUTPUTPROCESS_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

class CCOutputRing;

// The standard streams' internals, shared by the take-over
// (CCStandardStreams.cpp) and the output's own process (CCOutputProcess.cpp).
namespace output {

// The line ends in `data`.
unsigned long newlinesIn(const char* data, size_t size);
// How much of `data` the descriptor took before it refused.
size_t writeTaken(int fd, const char* data, size_t size);
bool writeWhole(int fd, const char* data, size_t size);

// One original output handed to the output's process.
struct OutputTarget {
    int fd = -1; // the original
    // the pipe that carries the stream there (reading end, writing end);
    // -1 where the stream writes to the original itself
    int pipe[2] = { -1, -1 };
    bool isPipe = false; // the original is a pipe
    const char* name = "";
    // the game's own standard output, beside the pipe (the programs it
    // starts write to the pipe)
    CCOutputRing* ring = nullptr;
};

// What the game says of its stop in the word it shares with the output's
// process (bits, set in a signal handler).
enum : uint32_t {
    kGameStopped = 1, // a stop signal: a terminal gets a moment more after the end
    kStopNow = 2,     // a second one: the delivery ends with the game, as a SIGTERM ends it
    // the game has ended after a stop, and its process waits (still the
    // terminal's foreground, where a second stop reaches it) until...
    kGameEnded = 4,
    // ...its terminals had their moment more: written, or cut with a count
    // (said by the output's process)
    kTerminalsDone = 8,
};

// Where none is marked.
const uint64_t kNoStop = UINT64_MAX;

// The memory the game shares with the output's process.
struct SharedStop {
    // what the game says of its stop (the bits above)
    std::atomic<uint32_t> word{ 0 };
    // each target's bytes read from its pipe by the output's process
    std::atomic<uint64_t> pipeTaken[2] = {};
    // Where what the game wrote after its first stop begins: in each
    // target's pipe, and in the ring. Marked as the stop comes, before the
    // game writes its end's lines; a pipe's mark may fall a little early
    // (a read under way meanwhile), never late.
    std::atomic<uint64_t> pipeStopAt[2] = { { kNoStop }, { kNoStop } };
    std::atomic<uint64_t> ringStopAt{ kNoStop };
};

// Starts the output's process, not a child of this one (nothing that waits
// for this one's children meets it), reading the targets' pipes and heeding
// `shared` (memory shared with it; none where null); false when no process
// could be made. The caller's descriptors are left as they are.
bool startOutputProcess(const OutputTarget* targets, int count, SharedStop* shared);

} // namespace output

NS_CC_END

#endif
