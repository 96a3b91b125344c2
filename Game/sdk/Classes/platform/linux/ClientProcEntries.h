#ifndef MOBILEGAME_GAME_SDK_LINUX_CLIENTPROCENTRIES_H
#define MOBILEGAME_GAME_SDK_LINUX_CLIENTPROCENTRIES_H

// The client's readers of /proc's entries, for the watchdog and what it
// looks at: none takes memory of the heap.

#include <stdint.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// Calls `each` with the name of each numbered entry of the folder `fd`
// (tasks, processes), until it returns false. The entries are read with the
// system call itself: opendir takes memory of the heap.
template <typename Each>
void forEachNumbered(int fd, Each each)
{
    alignas(8) char entries[4096];
    bool going = true;
    for (long n; going && (n = syscall(SYS_getdents64, fd, entries, sizeof(entries))) > 0;) {
        for (long at = 0; going && at < n;) {
            struct Entry {
                uint64_t inode;
                int64_t offset;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const Entry* entry = reinterpret_cast<const Entry*>(entries + at);
            at += entry->length;
            if (entry->name[0] >= '0' && entry->name[0] <= '9') {
                going = each(entry->name);
            }
        }
    }
}

// The process that traces the thread `tid` of this process (its status's
// TracerPid); 0 when none does.
long tracerOf(long tid);

} // namespace ClientProc

#endif
