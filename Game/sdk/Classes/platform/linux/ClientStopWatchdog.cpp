#include "ClientStopWatchdog.h"

#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
        m_markUsed = s.processUsed;
    }
    m_lastNow = s.now;
    m_started = true;
    m_progress = s.progress;
    m_cuts = s.cuts;
    if (moved || s.runnable || s.writing) {
        m_awakeAt = m_clock;
    }
    // processor time is judged a second at a time, so that a process the
    // scheduler serves now and then is not taken for a sleeping one
    if (m_clock - m_markAt >= 1.0) {
        if (s.processUsed - m_markUsed >= kWorkShare * (m_clock - m_markAt)) {
            m_awakeAt = m_clock;
        }
        m_markAt = m_clock;
        m_markUsed = s.processUsed;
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

// Whether the thread's entry says it runs, waits for a processor or waits
// for the disk (the storage answers: no sleep either). No memory of the
// heap.
bool threadRunnable(int tasks, const char* tid)
{
    char path[64];
    snprintf(path, sizeof(path), "%s/stat", tid);
    const int fd = openat(tasks, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // "tid (name) S ...": the state follows the name's last parenthesis
    char stat[512];
    const ssize_t n = read(fd, stat, sizeof(stat) - 1);
    close(fd);
    if (n <= 0) {
        return false;
    }
    stat[n] = '\0';
    const char* end = strrchr(stat, ')');
    return end && end[1] == ' ' && (end[2] == 'R' || end[2] == 'D');
}

} // namespace

bool ClientStopWatchdog::processRunnable() const
{
    const int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) {
        return false;
    }
    // (the entries read with the system call itself: opendir takes memory
    // of the heap)
    bool runnable = false;
    alignas(8) char entries[4096];
    for (long n; !runnable && (n = syscall(SYS_getdents64, tasks, entries, sizeof(entries))) > 0;) {
        for (long at = 0; !runnable && at < n;) {
            struct Entry {
                uint64_t inode;
                int64_t offset;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const Entry* entry = reinterpret_cast<const Entry*>(entries + at);
            at += entry->length;
            if (entry->name[0] < '0' || entry->name[0] > '9' || atol(entry->name) == m_ownTid) {
                continue;
            }
            runnable = threadRunnable(tasks, entry->name);
        }
    }
    close(tasks);
    return runnable;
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

void ClientStopWatchdog::endWrite()
{
    if (m_ending.load()) {
        return;
    }
    char target[PATH_MAX];
    const CCStopWriteEnd end = ccStopEndPatientWrite(target, sizeof(target));
    if (end == kCCStopNoWrite) {
        return;
    }
    // (in a buffer of its own, as the lines made at the start: nothing of
    // the heap)
    char line[PATH_MAX + 256];
    const int length =
        snprintf(line, sizeof(line), "client: a second stop ended the game at once in its write of %s, which %s; %s\n",
                 target[0] ? target : "a save",
                 end == kCCStopTemporaryRemoved ? "keeps what it held before" : "is whole (as it was, or as written)",
                 "what the game did not flush is dropped");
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
        s.runnable = processRunnable();
        timespec used = {0, 0};
        if (m_haveMainClock) {
            clock_gettime(m_mainClock, &used);
        }
        s.used = seconds(used);
        timespec process = {0, 0};
        timespec own = {0, 0};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &own);
        s.processUsed = seconds(process) - seconds(own);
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
