#include "ClientAwaitedPrograms.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <stdint.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ClientProcEntries.h"

using ClientProc::readEntry;

namespace {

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

// How deep and how many processes the look at the main thread's programs
// follows: a program, the shell that runs it, what that runs.
const int kDeepestChild = 16;
const int kMostChildren = 256;

// A folder of the process `pid` in /proc ("task", "fd"), opened; -1 when
// it is gone.
int openProcessFolder(long pid, const char* folder)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/%ld/%s", pid, folder);
    return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The inode of the pipe a descriptor's link (relative to `at`) names; 0
// when it names none.
unsigned long pipeBehind(int at, const char* link)
{
    char target[64];
    const ssize_t length = readlinkat(at, link, target, sizeof(target) - 1);
    unsigned long inode = 0;
    if (length <= 0) {
        return 0;
    }
    target[length] = '\0';
    return sscanf(target, "pipe:[%lu]", &inode) == 1 ? inode : 0;
}

// The processes of a children entry ("pid pid ..."), each with `each`
// until it returns false; false then.
template <typename Each>
bool forEachListed(const char* list, Each each)
{
    for (const char* at = list; *at;) {
        char* next = nullptr;
        const long pid = strtol(at, &next, 10);
        if (next == at) {
            break;
        }
        if (pid > 0 && !each(pid)) {
            return false;
        }
        at = next;
    }
    return true;
}

// Calls `each` with the process `pid` and every process it runs (the
// children of each of its threads, and theirs), until it returns false;
// false then. `budget` counts the processes seen, against kMostChildren.
template <typename Each>
bool forEachInTree(long pid, int depth, int* budget, Each& each)
{
    if (depth > kDeepestChild || *budget <= 0) {
        return true;
    }
    --*budget;
    if (!each(pid)) {
        return false;
    }
    const int tasks = openProcessFolder(pid, "task");
    if (tasks < 0) {
        return true;
    }
    bool going = true;
    forEachNumbered(tasks, [&](const char* tid) {
        char children[64];
        snprintf(children, sizeof(children), "%s/children", tid);
        char list[1024];
        if (readEntry(tasks, children, list, sizeof(list))) {
            going = forEachListed(list, [&](long child) { return forEachInTree(child, depth + 1, budget, each); });
        }
        return going && *budget > 0;
    });
    close(tasks);
    return going;
}

// What a thread waits for, from its system call: a child to end (one, or
// any), or descriptors (of pipes, to be matched with what its children
// hold).
const int kMostPipes = 64;
const int kMostPolled = 256;

struct Awaited {
    bool anyChild = false;
    long child = 0;
    unsigned long pipes[kMostPipes];
    int pipeCount = 0;

    // The pipe behind a descriptor of the process, if it is one.
    void addDescriptor(long fd)
    {
        char link[64];
        snprintf(link, sizeof(link), "/proc/self/fd/%ld", fd);
        const unsigned long inode = pipeBehind(AT_FDCWD, link);
        if (inode != 0 && pipeCount < kMostPipes && !holds(inode)) {
            pipes[pipeCount++] = inode;
        }
    }
    bool holds(unsigned long inode) const
    {
        return inode != 0 && std::find(pipes, pipes + pipeCount, inode) != pipes + pipeCount;
    }
};

// Copies `size` bytes of the process's memory at `address` (a system
// call's argument: it may point anywhere); false when they are not there.
bool readOwnMemory(unsigned long address, void* into, size_t size)
{
    iovec local = { into, size };
    iovec remote = { reinterpret_cast<void*>(address), size };
    return size == 0 || process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

void addPolled(unsigned long address, unsigned long count, Awaited* what)
{
    pollfd polled[kMostPolled];
    const size_t n = std::min(count, static_cast<unsigned long>(kMostPolled));
    if (readOwnMemory(address, polled, n * sizeof(pollfd))) {
        for (size_t i = 0; i < n; ++i) {
            if (polled[i].fd >= 0) {
                what->addDescriptor(polled[i].fd);
            }
        }
    }
}

void addSelected(unsigned long count, const unsigned long* sets, Awaited* what)
{
    const unsigned long n = std::min(count, static_cast<unsigned long>(FD_SETSIZE));
    for (int set = 0; set < 3; ++set) {
        fd_set fds;
        FD_ZERO(&fds);
        if (sets[set] == 0 || !readOwnMemory(sets[set], &fds, (n + 7) / 8)) {
            continue;
        }
        for (unsigned long fd = 0; fd < n; ++fd) {
            if (reinterpret_cast<const unsigned char*>(&fds)[fd / 8] & (1u << (fd % 8))) {
                what->addDescriptor(static_cast<long>(fd));
            }
        }
    }
}

// The descriptors an epoll instance watches ("tfd: N ..." lines of its
// fdinfo).
void addWatched(unsigned long epoll, Awaited* what)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/self/fdinfo/%lu", epoll);
    char info[8192];
    if (!readEntry(AT_FDCWD, path, info, sizeof(info))) {
        return;
    }
    for (const char* at = strstr(info, "tfd:"); at; at = strstr(at + 4, "tfd:")) {
        what->addDescriptor(strtol(at + 4, nullptr, 10));
    }
}

// What thread `tid` waits for; false when it waits for no program (it runs,
// or waits for something else). A system call that cannot be read (a
// kernel that does not say) is taken for a wait for any child, as it may
// be one.
bool readAwaited(long tid, Awaited* what)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/self/task/%ld/syscall", tid);
    char text[256];
    if (!readEntry(AT_FDCWD, path, text, sizeof(text))) {
        what->anyChild = true;
        return true;
    }
    // "nr arg1 ... arg6 sp pc" in a system call; "running", or "-1 sp pc"
    // outside one
    char* next = nullptr;
    const long number = strtol(text, &next, 10);
    if (next == text || number < 0) {
        return false;
    }
    unsigned long args[6] = { 0, 0, 0, 0, 0, 0 };
    for (unsigned long& arg : args) {
        arg = strtoul(next, &next, 16);
    }
    switch (number) {
    case SYS_read:
    case SYS_write:
    case SYS_pread64:
    case SYS_pwrite64:
    case SYS_readv:
    case SYS_writev:
    case SYS_preadv:
    case SYS_pwritev:
    case SYS_preadv2:
    case SYS_pwritev2:
    case SYS_recvfrom:
    case SYS_sendto:
    case SYS_recvmsg:
    case SYS_sendmsg:
    case SYS_recvmmsg:
    case SYS_sendmmsg:
        what->addDescriptor(static_cast<long>(args[0]));
        break;
#ifdef SYS_poll
    case SYS_poll:
#endif
    case SYS_ppoll:
        addPolled(args[0], args[1], what);
        break;
#ifdef SYS_select
    case SYS_select:
#endif
    case SYS_pselect6:
        addSelected(args[0], args + 1, what);
        break;
#ifdef SYS_epoll_wait
    case SYS_epoll_wait:
#endif
#ifdef SYS_epoll_pwait2
    case SYS_epoll_pwait2:
#endif
    case SYS_epoll_pwait:
        addWatched(args[0], what);
        break;
    case SYS_wait4: {
        const long pid = static_cast<int>(args[0]);
        what->anyChild = pid <= 0;
        what->child = pid;
        return true;
    }
    case SYS_waitid:
        what->anyChild = args[0] != P_PID;
        what->child = static_cast<long>(args[1]);
        return true;
    default:
        return false;
    }
    return what->pipeCount > 0;
}

// Whether a process holds one of the pipes.
bool holdsPipe(long pid, const Awaited& what)
{
    const int fds = openProcessFolder(pid, "fd");
    if (fds < 0) {
        return false;
    }
    bool held = false;
    forEachNumbered(fds, [&](const char* fd) {
        held = what.holds(pipeBehind(fds, fd));
        return !held;
    });
    close(fds);
    return held;
}

} // namespace

int ClientAwaitedPrograms::find(long tid, long* pids, int most)
{
    Awaited what;
    if (most <= 0 || !readAwaited(tid, &what)) {
        return 0;
    }
    char path[64];
    snprintf(path, sizeof(path), "/proc/self/task/%ld/children", tid);
    char list[2048];
    if (!readEntry(AT_FDCWD, path, list, sizeof(list))) {
        return 0;
    }
    int found = 0;
    int budget = kMostChildren;
    forEachListed(list, [&](long child) {
        bool awaited = what.anyChild || what.child == child;
        if (!awaited && what.pipeCount > 0) {
            // (the program a pipe leads to may be the shell that runs it,
            // or a process that shell runs)
            int looked = kMostChildren;
            auto lookForPipe = [&](long pid) {
                awaited = holdsPipe(pid, what);
                return !awaited;
            };
            forEachInTree(child, 0, &looked, lookForPipe);
        }
        if (awaited) {
            auto take = [&](long pid) {
                pids[found++] = pid;
                return found < most;
            };
            forEachInTree(child, 0, &budget, take);
        }
        return found < most && budget > 0;
    });
    return found;
}

long ClientAwaitedPrograms::joinedThread(long tid)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/self/task/%ld/syscall", tid);
    char text[256];
    if (!readEntry(AT_FDCWD, path, text, sizeof(text))) {
        return 0;
    }
    char* next = nullptr;
    const long number = strtol(text, &next, 10);
    if (next == text || number != SYS_futex) {
        return 0;
    }
    unsigned long args[3] = { 0, 0, 0 };
    for (unsigned long& arg : args) {
        arg = strtoul(next, &next, 16);
    }
    const int op = static_cast<int>(args[1]) & FUTEX_CMD_MASK;
    const long joined = static_cast<int>(args[2]);
    unsigned int word = 0;
    if ((op != FUTEX_WAIT && op != FUTEX_WAIT_BITSET) || joined <= 0 || joined == tid ||
        !readOwnMemory(args[0], &word, sizeof(word)) || static_cast<long>(word) != joined) {
        return 0;
    }
    snprintf(path, sizeof(path), "/proc/self/task/%ld", joined);
    return access(path, F_OK) == 0 ? joined : 0;
}
