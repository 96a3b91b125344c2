#include "ClientStopWatchdog.h"

#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <sys/syscall.h>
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
    // the main thread's own, that of the processes it runs, and the other
    // threads' while it waits for them (a part that went down, a process
    // gone from the count, counts nothing)
    if (m_started) {
        m_counted += std::max(s.used - m_lastUsed, 0.0) + std::max(s.childrenUsed - m_lastChildrenUsed, 0.0) +
                     (s.awaiting ? std::max(s.othersUsed - m_lastOthersUsed, 0.0) : 0.0);
    }
    m_lastUsed = s.used;
    m_lastChildrenUsed = s.childrenUsed;
    m_lastOthersUsed = s.othersUsed;
    m_lastNow = s.now;
    m_started = true;
    m_progress = s.progress;
    m_cuts = s.cuts;
    if (moved || s.runnable || (s.awaiting && s.othersRunnable) || s.writing) {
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
    const std::string asleep = "client: nothing moved for " + std::to_string(kAsleepSeconds) + " s after the stop";
    m_asleep[kLaunch] = asleep + " in the launch (the main thread waited, and no step of it went on)";
    m_asleep[kFrames] = asleep + " in the frame (the main thread waited, and the frame did not end)";
    m_asleep[kShutdown] =
        asleep + " in the shutdown (the main thread waited, and no exit function or teardown step went on)";
    m_asleep[kExit] = asleep + " in the process's exit (the main thread waited, and the exit did not go on)";
    const std::string worked = "client: the main thread worked for " + std::to_string(kWorkSeconds) +
                               " s of processor time after the stop's cut";
    m_workedOn[kLaunch] = worked + " in the launch without ending it";
    m_workedOn[kFrames] = worked + " in the frame without ending it";
    m_workedOn[kShutdown] = worked + " in the shutdown without a teardown step going on";
    m_workedOn[kExit] = worked + " in the process's exit without ending it";
    for (int i = 0; i < kStageCount; ++i) {
        m_asleep[i] += "; ending at once\n";
        m_workedOn[i] += "; ending at once\n";
    }
    // (looked at now: the line that ends the process is written with no
    // lock and no memory of the heap)
    ccWriteOwnOutputAtOnce(STDERR_FILENO, "", 0);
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

// How deep and how many processes the count of the main thread's children
// follows: a program, the shell that runs it, what that runs.
const int kDeepestChild = 16;
const int kMostChildren = 256;

struct ChildCount {
    unsigned long long ticks = 0;
    bool runnable = false;
    int seen = 0;
};

void countChildren(const char* childrenList, int depth, ChildCount* count);

// The process `pid`, and the children each of its threads runs.
void countProcess(long pid, int depth, ChildCount* count)
{
    if (depth > kDeepestChild || count->seen >= kMostChildren) {
        return;
    }
    ++count->seen;
    char path[64];
    snprintf(path, sizeof(path), "/proc/%ld", pid);
    const int process = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (process < 0) {
        return;
    }
    char stat[512];
    StatEntry entry;
    if (readEntry(process, "stat", stat, sizeof(stat)) && parseStat(stat, &entry)) {
        count->ticks += entry.ticks + entry.childTicks;
        count->runnable = count->runnable || entry.runnable;
    }
    const int tasks = openat(process, "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(process);
    if (tasks < 0) {
        return;
    }
    forEachNumbered(tasks, [&](const char* tid) {
        char children[64];
        snprintf(children, sizeof(children), "%s/children", tid);
        char list[1024];
        if (readEntry(tasks, children, list, sizeof(list))) {
            countChildren(list, depth + 1, count);
        }
        return count->seen < kMostChildren;
    });
    close(tasks);
}

// The processes of a children entry ("pid pid ...").
void countChildren(const char* childrenList, int depth, ChildCount* count)
{
    for (const char* at = childrenList; *at;) {
        char* next = nullptr;
        const long pid = strtol(at, &next, 10);
        if (next == at) {
            break;
        }
        if (pid > 0) {
            countProcess(pid, depth, count);
        }
        at = next;
    }
}

} // namespace

bool ClientStopWatchdog::othersRunnable() const
{
    const int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) {
        return false;
    }
    bool runnable = false;
    forEachNumbered(tasks, [&](const char* tid) {
        const long id = atol(tid);
        if (id != m_ownTid && id != m_mainTid) {
            char path[64];
            snprintf(path, sizeof(path), "%s/stat", tid);
            char stat[512];
            StatEntry entry;
            runnable = readEntry(tasks, path, stat, sizeof(stat)) && parseStat(stat, &entry) && entry.runnable;
        }
        return !runnable;
    });
    close(tasks);
    return runnable;
}

double ClientStopWatchdog::childrenUsed(bool* runnable) const
{
    ChildCount count;
    // the children the process waited for: their time is its own now
    char stat[512];
    StatEntry own;
    const int self = open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (self < 0) {
        *runnable = false;
        return 0;
    }
    if (readEntry(self, "stat", stat, sizeof(stat)) && parseStat(stat, &own)) {
        count.ticks += own.childTicks;
    }
    char children[64];
    snprintf(children, sizeof(children), "task/%ld/children", m_mainTid);
    char list[1024];
    if (readEntry(self, children, list, sizeof(list))) {
        countChildren(list, 1, &count);
    }
    close(self);
    *runnable = count.runnable;
    return static_cast<double>(count.ticks) * m_tick;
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

void ClientStopWatchdog::watch()
{
    while (!ccStopRequested() && !m_ending.load()) {
        sem_wait(&m_wake);
    }
    ClientStopStillness stillness(kAsleepSeconds, kWorkSeconds);
    while (!m_ending.load()) {
        // the system's clock, whatever clock the frames follow
        const double now = monotonicNow();
        // A second stop that came while a save is written ends the save the
        // storage does not let return: what the game did not flush is
        // dropped in any case. One the main thread cannot take there is
        // taken here.
        if (ccStopNowInPatientWrite()) {
            endWrite();
        } else if (!ccStopInPatientWrite()) {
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
        // the other threads count while the main thread waits for them, or
        // waited since the last look
        const unsigned long awaits = ccStopThreadAwaitsBegun();
        s.awaiting = ccStopAwaitingThreads() || awaits != m_awaitsSeen;
        m_awaitsSeen = awaits;
        char stat[512];
        char mainStat[64];
        snprintf(mainStat, sizeof(mainStat), "/proc/self/task/%ld/stat", m_mainTid);
        StatEntry main;
        s.runnable = readEntry(AT_FDCWD, mainStat, stat, sizeof(stat)) && parseStat(stat, &main) && main.runnable;
        bool childRunnable = false;
        s.childrenUsed = childrenUsed(&childRunnable);
        s.runnable = s.runnable || childRunnable;
        s.othersRunnable = s.awaiting && othersRunnable();
        timespec used = {0, 0};
        if (m_haveMainClock) {
            clock_gettime(m_mainClock, &used);
        }
        s.used = seconds(used);
        timespec process = {0, 0};
        timespec own = {0, 0};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &own);
        s.othersUsed = seconds(process) - seconds(own) - s.used;
        const ClientStopStillness::Verdict verdict = stillness.sample(s);
        if (verdict != ClientStopStillness::kMoving && !m_ending.load()) {
            const std::string& line = (verdict == ClientStopStillness::kAsleep ? m_asleep : m_workedOn)[m_stage.load()];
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
