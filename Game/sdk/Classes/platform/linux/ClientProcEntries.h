#ifndef MOBILEGAME_GAME_SDK_LINUX_CLIENTPROCENTRIES_H
#define MOBILEGAME_GAME_SDK_LINUX_CLIENTPROCENTRIES_H

// The client's readers of /proc's text entries, for the watchdog and what it
// looks at: none takes memory of the heap.

#include <cstddef>

namespace ClientProc {

// The text of a /proc entry (a stat, a children list) relative to `at`,
// read whole into `text`; false when it is gone. No memory of the heap.
bool readEntry(int at, const char* path, char* text, size_t size);

// What a stat entry ("pid (name) S ppid ...") says: the fields after the
// name's last parenthesis, the state first. Whether it runs, waits for a
// processor or waits for the disk (the storage answers: no sleep either),
// and the processor time of the process, and of the children it waited
// for, in ticks.
struct StatEntry {
    bool runnable = false;
    unsigned long long ticks = 0;
    unsigned long long childTicks = 0;
};

bool parseStat(const char* stat, StatEntry* entry);

// The process that traces the thread `tid` of this process (its status's
// TracerPid); 0 when none does.
long tracerOf(long tid);

} // namespace ClientProc

#endif
