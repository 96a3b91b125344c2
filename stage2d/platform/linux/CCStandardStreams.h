#ifndef STAGE2D_PLATFORM_LINUX_CCSTANDARDSTREAMS_H
#define STAGE2D_PLATFORM_LINUX_CCSTANDARDSTREAMS_H

#include <cstddef>

#include "platform/CCPlatformMacros.h"
#include "platform/CCStandardStreams.h"

NS_CC_BEGIN

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (input
// for reading, the others for writing). A program started with one closed
// (`2>&-`, as some launchers do) would otherwise hand that number to the
// first file or socket it opens, and its log lines would be written there.
// Called first thing in main(), before anything opens a descriptor.
void CC_DLL ccOpenClosedStandardStreams();

// Takes the standard output and error over, so that nothing written there
// by any means (log lines, the scripts' io library, C modules, a sanitizer's
// report, the programs the process starts) ever waits for a reader that
// does not read, and nothing is lost when the process ends, however it ends.
//
// Each of descriptors 1 and 2 that is a pipe, a terminal or a socket becomes
// a pipe to a small process of the output's own (one pipe for both where
// they are one file, so that their lines keep their order), started here and
// holding the original, in a process group of its own (a kill of the game's
// job leaves it). It reads the pipes at once into memory and writes them as
// the originals take them; each original is closed once no writer of its own
// stream is left (a program the game started that keeps one stream holds
// that one only), and it outlives this process while such a program writes.
// Past 4 MiB waiting for an output that still takes bytes, it waits 200 ms
// at most before it drops (the game's writes wait with it; only the time the
// output takes nothing counts, not a busy machine's delay of its own
// writer): a reader that keeps up gets every byte. Lines are dropped, the latest 64 KiB kept and the
// dropped ones counted in one line where they would have been, only where
// the output takes less than the game writes for longer. What an output
// refuses for good (its reader closed, /dev/full) is counted on the other
// stream, whose original is closed only once that count can no longer come
// (all the game wrote to the first is taken and written or refused, or its
// output has no room, where its reader may wait for the other's end). A
// SIGTERM once the game has ended ends the delivery at once, with a count.
// After a stop of the game (ccOutputGameStopped()), an original that
// is a terminal gets what waits for it one second more once the game has
// ended, then the rest is dropped, counted (a person who stopped the game
// waits for no more), but for the latest lines the game wrote after the
// stop came (16 KiB at most: its end's, the line that says the stop among
// them), which follow the count; the other stream goes on. A second stop
// while the game stops ends the delivery with the game, as the SIGTERM does
// (what was counted already in the count, the end's lines after it). A
// pipe or a file gets every byte after a first stop all the same. Where the
// process cannot be started, the streams stay as they were.
// A regular file or /dev/null is left as it is: it takes every byte at once;
// what a regular file refuses for a while (a full disk) is counted, on a line
// of its own where it takes lines again.
//
// Standard output is written at each line's end, but into a regular file of
// its own, where it is written in blocks, as C does, each within 50 ms all
// the same; what it holds still goes out when the process dies of a fault or
// an abort. A standard output of its own carried to the output's process
// takes this process's lines through memory the two share (a copy, not a
// system call, a line), the pipe staying for the programs it starts; their
// lines and the game's keep the order they were written in (once others
// wrote there, the game's go through the pipe too). To be called in main()
// before anything writes or starts a thread.
void CC_DLL ccTakeOverStandardStreams();

// The game was stopped by a stop signal (`again`: a second one, while it
// stops), said to the output's process (see above); nothing where there is
// none. Safe in a signal handler.
void CC_DLL ccOutputGameStopped(bool again);

// At the end of a game that was stopped: what it wrote is flushed, and the
// process waits until its terminals had their moment more (a few seconds at
// most), so that it is still the terminal's foreground job, where a second
// stop reaches it and ends that delivery at once, and its shell's prompt
// comes after its last line. Returns at once where no terminal is written
// by the output's process, or no stop came.
void CC_DLL ccAwaitTerminalsAfterAStop();

NS_CC_END

#endif
