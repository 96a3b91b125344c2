/*
 * Picks fields out of /proc text by string scans, in buffers of fixed size; tracerOf reads through
 * readEntry, while parseStat takes text already read.
 */
#include "ClientProcEntries.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ClientProc {

bool readEntry(int at, const char* path, char* text, size_t size)
{
    const int fd = openat(at, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size_t length = 0;
    // One byte stays free for the terminator, so size must be at least 1; longer text is cut.
    for (ssize_t n; length + 1 < size && (n = read(fd, text + length, size - 1 - length)) > 0;) {
        length += static_cast<size_t>(n);
    }
    close(fd);
    text[length] = '\0';
    return length > 0;
}

bool parseStat(const char* stat, StatEntry* entry)
{
    // The name may itself hold spaces or ')', so the fields are counted from the last one.
    const char* end = strrchr(stat, ')');
    if (!end || end[1] != ' ') {
        return false;
    }
    entry->runnable = end[2] == 'R' || end[2] == 'D';
    // utime, stime, cutime and cstime: the 14th to the 17th fields, the
    // state the 3rd
    const char* at = end + 2;
    // Eleven spaces lead from field 3 to field 14.
    for (int field = 3; field < 14 && at; ++field) {
        at = strchr(at, ' ');
        at = at ? at + 1 : nullptr;
    }
    unsigned long long times[4] = { 0, 0, 0, 0 };
    for (int field = 0; field < 4 && at && *at; ++field) {
        char* next = nullptr;
        // strtoull skips the space where the previous number stopped.
        times[field] = strtoull(at, &next, 10);
        at = next;
    }
    entry->ticks = times[0] + times[1];
    entry->childTicks = times[2] + times[3];
    return true;
}

long tracerOf(long tid)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/self/task/%ld/status", tid);
    char status[4096];
    if (!readEntry(AT_FDCWD, path, status, sizeof(status))) {
        return 0;
    }
    const char* at = strstr(status, "\nTracerPid:");
    // 12 passes the 11 matched characters and the tab after them.
    return at ? strtol(at + 12, nullptr, 10) : 0;
}

} // namespace ClientProc
