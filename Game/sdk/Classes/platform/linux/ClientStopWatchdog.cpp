#include "ClientStopWatchdog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ClientAwaitedPrograms.h"
#include "ClientProcEntries.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCFrameClock.h"
#include "platform/linux/CCStandardStreams.h"

USING_NS_CC;
using ClientProc::parseStat;
using ClientProc::readEntry;
using ClientProc::StatEntry;
using ClientProc::tracerOf;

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
        // (read without an object: the watchdog sees the exit through,
        // while exit() destroys the program's static objects)
        const timespec at = CCSystemClock::at(CCSystemClock::seconds() + kRemovalSeconds);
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
        for (int i = 0; i < s->awaitedCount; ++i) {
            if (s->awaited[i].id == id) {
                return;
            }
        }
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
    // a thread it joins that the engine did not name (a library's, at the
    // process's exit above all), and a process that traces it: the leak
    // checker's tracer stops it while it looks at the memory
    const long joined = ClientAwaitedPrograms::joinedThread(m_mainTid);
    if (joined > 0 && joined != m_ownTid) {
        char path[64];
        snprintf(path, sizeof(path), "/proc/self/task/%ld/stat", joined);
        add(joined, AT_FDCWD, path);
    }
    const long tracer = tracerOf(m_mainTid);
    if (tracer > 0) {
        char path[64];
        snprintf(path, sizeof(path), "/proc/%ld/stat", tracer);
        add(tracer, AT_FDCWD, path);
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
        const double now = CCSystemClock::seconds();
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
        const timespec until = CCSystemClock::at(CCSystemClock::seconds() + 0.1);
        sem_clockwait(&m_wake, CLOCK_MONOTONIC, &until);
    }
}
