#include "ClientStopWatchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/CCStopRequest.h"
#include "platform/linux/CCStandardStreams.h"

USING_NS_CC;

namespace {

// The share of a second of processor time that counts as work: a waiting
// thread uses next to none, one the scheduler gives a small share of a busy
// machine far more.
const double kWorkShare = 0.02;
// The most one pause between two samples counts on the watchdog's clock.
const double kLongestStep = 0.2;
// How long a SIGINT stays pending while the main thread writes a save
// before the watchdog takes it: a thread that can run its handler takes it
// at once.
const double kHeldSignalSeconds = 0.5;
// How long the line that ends a write waits for the removal of its
// temporary: storage that answers does within far less.
const double kRemovalSeconds = 2.0;

double seconds(const timespec& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The system's clock, read without an object: the watchdog sees the exit
// through, while exit() destroys the program's static objects.
double monotonicNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return seconds(now);
}

// The watchdog that runs, for the exit to end.
std::atomic<ClientStopWatchdog*> s_running{nullptr};

} // namespace

ClientStopStillness::ClientStopStillness(double asleepSeconds, double workSeconds)
    : m_asleepSeconds(asleepSeconds)
    , m_workSeconds(workSeconds)
{
}

ClientStopStillness::Verdict ClientStopStillness::sample(const Sample& s)
{
    const bool moved = !m_started || s.progress != m_progress;
    if (moved || s.cuts != m_cuts) {
        m_workFrom = s.used;
    }
    if (m_started) {
        m_clock += std::min(std::max(s.now - m_lastNow, 0.0), kLongestStep);
    } else {
        m_markAt = m_clock;
        m_markUsed = m_counted;
    }
    // the main thread's own, and that of what it waits for since the last
    // sample, when it waited for it then too (a part that went down counts
    // nothing)
    bool awaitedRunnable = false;
    if (m_started) {
        m_counted += std::max(s.used - m_lastUsed, 0.0);
    }
    for (int i = 0; i < s.awaitedCount; ++i) {
        const Work& work = s.awaited[i];
        awaitedRunnable = awaitedRunnable || work.runnable;
        for (int j = 0; j < m_lastAwaitedCount; ++j) {
            if (m_lastAwaited[j].id == work.id) {
                m_counted += std::max(work.used - m_lastAwaited[j].used, 0.0);
                break;
            }
        }
    }
    m_lastAwaitedCount = std::min(std::max(s.awaitedCount, 0), kMostWork);
    std::copy(s.awaited, s.awaited + m_lastAwaitedCount, m_lastAwaited);
    m_lastUsed = s.used;
    m_lastNow = s.now;
    m_started = true;
    m_progress = s.progress;
    m_cuts = s.cuts;
    if (moved || s.runnable || awaitedRunnable || s.writing) {
        m_awakeAt = m_clock;
    }
    // processor time is judged a second at a time, so that a process the
    // scheduler serves now and then is not taken for a sleeping one
    if (m_clock - m_markAt >= 1.0) {
        if (m_counted - m_markUsed >= kWorkShare * (m_clock - m_markAt)) {
            m_awakeAt = m_clock;
        }
        m_markAt = m_clock;
        m_markUsed = m_counted;
    }
    if (m_clock - m_awakeAt >= m_asleepSeconds) {
        return kAsleep;
    }
    if (s.cut && s.used - m_workFrom >= m_workSeconds) {
        return kWorkedOn;
    }
    return kMoving;
}

ClientStopWatchdog::ClientStopWatchdog()
{
    const char* const since[2] = { " after the stop", " after the game's end" };
    for (int after = 0; after < 2; ++after) {
        const std::string asleep =
            "client: nothing moved for " + std::to_string(kAsleepSeconds) + " s" + since[after];
        std::string* lines = m_asleep[after];
        lines[kLaunch] = asleep + " in the launch (the main thread waited, and no step of it went on)";
        lines[kFrames] = asleep + " in the frame (the main thread waited, and the frame did not end)";
        lines[kShutdown] =
            asleep + " in the shutdown (the main thread waited, and no exit function or teardown step went on)";
        lines[kExit] = asleep + " in the process's exit (the main thread waited, and the exit did not go on)";
        for (int i = 0; i < kStageCount; ++i) {
            lines[i] += "; ending at once\n";
        }
    }
    const std::string worked = "client: the main thread worked for " + std::to_string(kWorkSeconds) +
                               " s of processor time after the stop's cut";
    m_workedOn[kLaunch] = worked + " in the launch without ending it";
    m_workedOn[kFrames] = worked + " in the frame without ending it";
    m_workedOn[kShutdown] = worked + " in the shutdown without a teardown step going on";
    m_workedOn[kExit] = worked + " in the process's exit without ending it";
    for (int i = 0; i < kStageCount; ++i) {
        m_workedOn[i] += "; ending at once\n";
    }
    m_haveMainClock = pthread_getcpuclockid(pthread_self(), &m_mainClock) == 0;
    m_mainTid = static_cast<long>(syscall(SYS_gettid));
    const long ticks = sysconf(_SC_CLK_TCK);
    m_tick = ticks > 0 ? 1.0 / static_cast<double>(ticks) : 0.01;
    sem_init(&m_wake, 0, 0);
    ccSetStopListener(&ClientStopWatchdog::wake, this);
    // The signals go to the main thread, not to this one.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    m_started = pthread_create(&m_thread, nullptr, &ClientStopWatchdog::run, this) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    s_running.store(this);
}

ClientStopWatchdog::~ClientStopWatchdog()
{
    s_running.store(nullptr);
    stop();
    sem_destroy(&m_wake);
}

void ClientStopWatchdog::stop()
{
    ccRemoveStopListener(this);
    if (m_ending.exchange(true)) {
        return;
    }
    sem_post(&m_wake);
    if (m_started) {
        pthread_join(m_thread, nullptr);
    }
}

void ClientStopWatchdog::watchTheEnd()
{
    if (!m_end.exchange(true)) {
        sem_post(&m_wake);
    }
}

void ClientStopWatchdog::standDownAtExit()
{
    if (ClientStopWatchdog* pRunning = s_running.exchange(nullptr)) {
        pRunning->stop();
    }
}

// told of the first request where it is made, so possibly in a signal
// handler: sem_post is safe there
void ClientStopWatchdog::wake(void* self)
{
    sem_post(&static_cast<ClientStopWatchdog*>(self)->m_wake);
}

void* ClientStopWatchdog::run(void* self)
{
    ClientStopWatchdog* watchdog = static_cast<ClientStopWatchdog*>(self);
    watchdog->m_ownTid = static_cast<long>(syscall(SYS_gettid));
    watchdog->watch();
    return nullptr;
}

namespace {

// The text of a /proc entry (a stat, a children list) relative to `at`,
// read whole into `text`; false when it is gone. No memory of the heap.
bool readEntry(int at, const char* path, char* text, size_t size)
{
    const int fd = openat(at, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size_t length = 0;
    for (ssize_t n; length + 1 < size && (n = read(fd, text + length, size - 1 - length)) > 0;) {
        length += static_cast<size_t>(n);
    }
    close(fd);
    text[length] = '\0';
    return length > 0;
}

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

bool parseStat(const char* stat, StatEntry* entry)
{
    const char* end = strrchr(stat, ')');
    if (!end || end[1] != ' ') {
        return false;
    }
    entry->runnable = end[2] == 'R' || end[2] == 'D';
    // utime, stime, cutime and cstime: the 14th to the 17th fields, the
    // state the 3rd
    const char* at = end + 2;
    for (int field = 3; field < 14 && at; ++field) {
        at = strchr(at, ' ');
        at = at ? at + 1 : nullptr;
    }
    unsigned long long times[4] = { 0, 0, 0, 0 };
    for (int field = 0; field < 4 && at && *at; ++field) {
        char* next = nullptr;
        times[field] = strtoull(at, &next, 10);
        at = next;
    }
    entry->ticks = times[0] + times[1];
    entry->childTicks = times[2] + times[3];
    return true;
}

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

bool ClientStopWatchdog::takeHeldSecondStop(double now)
{
    sigset_t pending;
    // (every signal is held on this thread: the process's pending ones show)
    if (sigpending(&pending) != 0 || !sigismember(&pending, SIGINT)) {
        m_heldSince = 0;
        return false;
    }
    if (m_heldSince == 0) {
        m_heldSince = now;
        return false;
    }
    const HeldSignalJudge judge = m_judge.load();
    if (now - m_heldSince < kHeldSignalSeconds || !judge) {
        return false;
    }
    const double came = m_heldSince;
    m_heldSince = 0;
    sigset_t taken;
    sigemptyset(&taken);
    sigaddset(&taken, SIGINT);
    siginfo_t info;
    const timespec none = {0, 0};
    // (the main thread may have taken it meanwhile)
    return sigtimedwait(&taken, &info, &none) == SIGINT && judge(SIGINT, info, came);
}

namespace {

// The removal of the temporary of the write a second stop ends, on a thread
// of its own: on storage that does not answer it never returns, and the
// line and the end come all the same.
struct TemporaryRemoval {
    sem_t done;
    CCStopWriteEnd end = kCCStopNothingRemoved;
    char target[PATH_MAX];
};
TemporaryRemoval s_removal;

void* removeTheWritesTemporary(void*)
{
    s_removal.end = ccStopEndPatientWrite(s_removal.target, sizeof(s_removal.target));
    sem_post(&s_removal.done);
    return nullptr;
}

} // namespace

void ClientStopWatchdog::endWrite()
{
    if (m_ending.load()) {
        return;
    }
    char target[PATH_MAX];
    if (!ccStopPatientWriteTarget(target, sizeof(target))) {
        return;
    }
    // (this thread holds every signal: the remover does too)
    sem_init(&s_removal.done, 0, 0);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t remover;
    bool answered = false;
    if (pthread_create(&remover, &attributes, &removeTheWritesTemporary, nullptr) == 0) {
        const double until = monotonicNow() + kRemovalSeconds;
        timespec at;
        at.tv_sec = static_cast<time_t>(until);
        at.tv_nsec = static_cast<long>((until - static_cast<double>(at.tv_sec)) * 1e9);
        int waited;
        while ((waited = sem_clockwait(&s_removal.done, CLOCK_MONOTONIC, &at)) != 0 && errno == EINTR) {
        }
        answered = waited == 0;
    }
    pthread_attr_destroy(&attributes);
    if (answered && s_removal.end == kCCStopNoWrite) {
        return; // (the write ended meanwhile)
    }
    // (in a buffer of its own, as the lines made at the start: nothing of
    // the heap)
    const char* state = answered && s_removal.end == kCCStopTemporaryRemoved
                            ? "keeps what it held before"
                            : "is whole (as it was, or as written)";
    const char* removal =
        answered ? "" : "; the storage did not answer the removal of its temporary, which may stay beside it";
    char line[PATH_MAX + 384];
    const int length = snprintf(line, sizeof(line),
                                "client: a second stop ended the game at once in its write of %s, which %s%s; %s\n",
                                target[0] ? target : "a save", state, removal, "what the game did not flush is dropped");
    const size_t size = length > 0 ? std::min(static_cast<size_t>(length), sizeof(line) - 1) : 0;
    ccWriteOwnOutputAtOnce(STDERR_FILENO, line, size);
    _exit(1);
}

void ClientStopWatchdog::sampleAwaited(ClientStopStillness::Sample* s) const
{
    const int most = ClientStopStillness::kMostWork;
    auto add = [&](long id, int at, const char* path) {
        char stat[512];
        StatEntry entry;
        if (s->awaitedCount < most && readEntry(at, path, stat, sizeof(stat)) && parseStat(stat, &entry)) {
            ClientStopStillness::Work& work = s->awaited[s->awaitedCount++];
            work.id = id;
            work.used = static_cast<double>(entry.ticks + entry.childTicks) * m_tick;
            work.runnable = entry.runnable;
        }
    };
    long ids[most];
    const int threads = ccStopTakeAwaitedThreads(ids, most);
    for (int i = 0; i < threads; ++i) {
        if (ids[i] != m_ownTid && ids[i] != m_mainTid) {
            char path[64];
            snprintf(path, sizeof(path), "/proc/self/task/%ld/stat", ids[i]);
            add(ids[i], AT_FDCWD, path);
        }
    }
    if (m_end.load()) {
        return;
    }
    const int programs = ClientAwaitedPrograms::find(m_mainTid, ids, most - s->awaitedCount);
    for (int i = 0; i < programs; ++i) {
        char path[64];
        snprintf(path, sizeof(path), "/proc/%ld/stat", ids[i]);
        add(ids[i], AT_FDCWD, path);
    }
}

void ClientStopWatchdog::watch()
{
    while (!ccStopRequested() && !m_end.load() && !m_ending.load()) {
        sem_wait(&m_wake);
    }
    // (the lines say what the watch began with)
    const std::string* const asleepLines = m_asleep[ccStopRequested() ? 0 : 1];
    ClientStopStillness stillness(kAsleepSeconds, kWorkSeconds);
    while (!m_ending.load()) {
        // the system's clock, whatever clock the frames follow
        const double now = monotonicNow();
        // A second stop that came while a save is written ends the save the
        // storage does not let return: what the game did not flush is
        // dropped in any case. One the main thread cannot take there is
        // taken here.
        // (before a stop, a watch of the game's end leaves a SIGINT to the
        // main thread: it is the first stop)
        if (ccStopNowInPatientWrite()) {
            endWrite();
        } else if (!ccStopInPatientWrite() || !ccStopRequested()) {
            m_heldSince = 0;
        } else if (takeHeldSecondStop(now)) {
            endWrite();
            // (the write ended meanwhile: the main thread takes the "now")
            ccRequestStopNow();
        }
        ClientStopStillness::Sample s;
        s.now = now;
        s.progress = ccStopProgressCount();
        s.cuts = ccStopCutCount();
        s.cut = ccStopCut();
        s.writing = ccStopInPatientWrite();
        char stat[512];
        char mainStat[64];
        snprintf(mainStat, sizeof(mainStat), "/proc/self/task/%ld/stat", m_mainTid);
        StatEntry main;
        s.runnable = readEntry(AT_FDCWD, mainStat, stat, sizeof(stat)) && parseStat(stat, &main) && main.runnable;
        sampleAwaited(&s);
        timespec used = {0, 0};
        if (m_haveMainClock) {
            clock_gettime(m_mainClock, &used);
        }
        s.used = seconds(used);
        const ClientStopStillness::Verdict verdict = stillness.sample(s);
        if (verdict != ClientStopStillness::kMoving && !m_ending.load()) {
            const std::string& line =
                (verdict == ClientStopStillness::kAsleep ? asleepLines : m_workedOn)[m_stage.load()];
            ccWriteOwnOutputAtOnce(STDERR_FILENO, line.data(), line.size());
            _exit(1);
        }
        // a look ten times a second
        const double next = monotonicNow() + 0.1;
        timespec until;
        until.tv_sec = static_cast<time_t>(next);
        until.tv_nsec = static_cast<long>((next - static_cast<double>(until.tv_sec)) * 1e9);
        sem_clockwait(&m_wake, CLOCK_MONOTONIC, &until);
    }
}
