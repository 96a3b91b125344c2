#include "platform/CCStopRequest.h"

#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

// (glibc names the field only from 2.37)
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

NS_CC_BEGIN

namespace {

// The signal of the grace's timer and of requests handed to the main thread.
const int kStopSignal = SIGVTALRM;

std::atomic<bool> s_requested{false};
std::atomic<bool> s_now{false};
std::atomic<bool> s_cut{false};
// the room given by the shutdown ran out before a stop was asked for
std::atomic<bool> s_roomOver{false};
std::atomic<bool> s_shutdown{false};
// requests made on other threads, for the main thread to act on
std::atomic<bool> s_handedStop{false};
std::atomic<bool> s_handedNow{false};
std::atomic<unsigned long> s_cuts{0};
std::atomic<unsigned long> s_progress{0};
std::atomic<int> s_patientWrites{0};
// The threads the main thread's waits for other threads name, a wait's
// above those of the wait it nests in. Slots above the top keep the ids of
// a wait that ended until another wait takes them, for the watchdog's
// look after it; the peak is the most in use since that look.
const int kAwaitedSlots = 96;
std::atomic<long> s_awaited[kAwaitedSlots];
std::atomic<int> s_awaitedTop{0};
std::atomic<int> s_awaitedPeak{0};
// how many "now" requests came, and how many had when the main thread's
// write began
std::atomic<unsigned long> s_nows{0};
std::atomic<unsigned long> s_nowsBeforeWrite{0};

std::atomic<bool> s_noted{false};
char s_cutWhat[256];

// nanoseconds of the monotonic clock at the first request
std::atomic<int64_t> s_askedAt{0};

// The main thread's write in progress, for another thread to end: its file
// and temporary, under a lock either side holds only to copy them.
std::atomic_flag s_writeLock = ATOMIC_FLAG_INIT;
char s_writeTarget[PATH_MAX];
char s_writeTemporary[PATH_MAX];

class WriteFilesLock {
public:
    WriteFilesLock()
    {
        while (s_writeLock.test_and_set(std::memory_order_acquire)) {
            sched_yield();
        }
    }
    ~WriteFilesLock() { s_writeLock.clear(std::memory_order_release); }
    WriteFilesLock(const WriteFilesLock&) = delete;
    WriteFilesLock& operator=(const WriteFilesLock&) = delete;
};

void copyText(char* to, size_t size, const char* from)
{
    if (size == 0) {
        return;
    }
    const size_t length = from ? strnlen(from, size - 1) : 0;
    memcpy(to, from ? from : "", length);
    to[length] = '\0';
}

int64_t monotonicNanos()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The cutter or the listener: set last wins, called possibly in a signal
// handler.
struct StopCallback {
    std::atomic<void (*)(void*)> function{nullptr};
    std::atomic<void*> data{nullptr};

    void set(void (*f)(void*), void* d)
    {
        // the data is in place before a handler can see the function
        function.store(nullptr);
        data.store(d);
        function.store(f);
    }
    // clears it only when it still has that data
    void remove(void* d)
    {
        if (data.load() == d) {
            function.store(nullptr);
        }
    }
    void call()
    {
        if (void (*f)(void*) = function.load()) {
            f(data.load());
        }
    }
};

StopCallback s_cutter;
StopCallback s_listener;
// calls of the listener under way
std::atomic<int> s_listening{0};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free && std::atomic<unsigned long>::is_always_lock_free,
              "read and written in signal handlers");

// Static initialisation runs on the main thread; the installation says so
// again.
pthread_t s_main = pthread_self();
std::atomic<bool> s_installed{false};
timer_t s_timer;
std::atomic<bool> s_timerArmed{false};
std::atomic<int64_t> s_graceNanos{5000000000};

bool onMainThread()
{
    return pthread_equal(pthread_self(), s_main) != 0;
}

// Rings after `nanos` more of the main thread's processor time (at least
// one, as none would disarm it).
void armTimer(int64_t nanos)
{
    if (!s_installed.load()) {
        return;
    }
    nanos = nanos > 0 ? nanos : 1;
    itimerspec spec;
    memset(&spec, 0, sizeof(spec));
    spec.it_value.tv_sec = static_cast<time_t>(nanos / 1000000000);
    spec.it_value.tv_nsec = static_cast<long>(nanos % 1000000000);
    s_timerArmed.store(true);
    timer_settime(s_timer, 0, &spec, nullptr);
}

void disarmTimer()
{
    if (!s_installed.load()) {
        return;
    }
    s_timerArmed.store(false);
    itimerspec none;
    memset(&none, 0, sizeof(none));
    timer_settime(s_timer, 0, &none, nullptr);
}

// Main thread.
void cut()
{
    if (s_cut.exchange(true)) {
        return;
    }
    s_cuts.fetch_add(1);
    s_cutter.call();
}

void tellListener()
{
    s_listening.fetch_add(1);
    s_listener.call();
    s_listening.fetch_sub(1);
}

// Main thread, its stop signals held off or in their handler.
void requestOnMain()
{
    if (s_requested.exchange(true)) {
        return;
    }
    s_askedAt.store(monotonicNanos());
    if (!s_shutdown.load()) {
        armTimer(s_graceNanos.load());
    } else if (s_roomOver.load()) {
        cut();
    }
    tellListener();
}

void nowOnMain()
{
    s_nows.fetch_add(1);
    s_now.store(true);
    requestOnMain();
    cut();
}

void takeHandedRequests()
{
    if (s_handedNow.exchange(false)) {
        nowOnMain();
    }
    if (s_handedStop.exchange(false)) {
        requestOnMain();
    }
}

// Whether the armed timer has rung: it is armed and has nothing left.
bool timerRang()
{
    if (!s_timerArmed.load()) {
        return false;
    }
    itimerspec left;
    if (timer_gettime(s_timer, &left) != 0 || left.it_value.tv_sec != 0 || left.it_value.tv_nsec != 0) {
        return false;
    }
    s_timerArmed.store(false);
    return true;
}

void onStopSignal(int)
{
    const int saved = errno;
    takeHandedRequests();
    // (two of these signals at once are one: each is looked at)
    if (timerRang()) {
        if (s_requested.load()) {
            cut();
        } else {
            s_roomOver.store(true);
        }
    }
    errno = saved;
}

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, kStopSignal);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// The main thread's own changes of the stop, its stop signals held off.
class StopSignalsHeld {
public:
    StopSignalsHeld()
    {
        const sigset_t set = stopSignals();
        pthread_sigmask(SIG_BLOCK, &set, &m_before);
    }
    ~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t m_before;
};

// Hands a request made on another thread to the main thread.
void handToMain(std::atomic<bool>& handed)
{
    handed.store(true);
    pthread_kill(s_main, kStopSignal);
}

} // namespace

void ccInstallStopHandling(double graceSeconds)
{
    StopSignalsHeld held;
    s_main = pthread_self();
    s_graceNanos.store(graceSeconds > 0 ? static_cast<int64_t>(graceSeconds * 1e9) : 0);
    if (s_installed.load()) {
        return;
    }
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = onStopSignal;
    action.sa_mask = stopSignals();
    action.sa_flags = SA_RESTART;
    if (sigaction(kStopSignal, &action, nullptr) != 0) {
        return;
    }
    clockid_t clock;
    if (pthread_getcpuclockid(pthread_self(), &clock) != 0) {
        return;
    }
    sigevent event;
    memset(&event, 0, sizeof(event));
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = kStopSignal;
    event.sigev_notify_thread_id = static_cast<pid_t>(syscall(SYS_gettid));
    if (timer_create(clock, &event, &s_timer) != 0) {
        return;
    }
    s_installed.store(true);
}

void ccRequestStop()
{
    if (s_installed.load() && !onMainThread()) {
        if (!s_requested.load()) {
            handToMain(s_handedStop);
        }
        return;
    }
    requestOnMain();
}

void ccRequestStopNow()
{
    if (s_installed.load() && !onMainThread()) {
        handToMain(s_handedNow);
        return;
    }
    if (!onMainThread()) {
        // nobody cuts on the main thread: the request alone
        s_nows.fetch_add(1);
        s_now.store(true);
        requestOnMain();
        return;
    }
    nowOnMain();
}

bool ccStopRequested()
{
    return s_requested.load(std::memory_order_relaxed);
}

double ccStopAskedAt()
{
    return static_cast<double>(s_askedAt.load()) * 1e-9;
}

void ccStopSleepUntil(double until)
{
    if (!(until == until)) {
        return;
    }
    // The stop's signals are held while the request is looked at and let in
    // by the sleep itself: one that comes in between ends the sleep at once.
    // (A request from another thread reaches the main thread as one.)
    const sigset_t held = stopSignals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &held, &before);
    for (;;) {
        if (ccStopRequested()) {
            break;
        }
        const double left = until - static_cast<double>(monotonicNanos()) * 1e-9;
        if (left <= 0) {
            break;
        }
        // a second at most at a time: a huge deadline cannot overflow it,
        // and a thread no signal reaches looks again
        const double step = left > 1.0 ? 1.0 : left;
        timespec wait;
        wait.tv_sec = static_cast<time_t>(step);
        wait.tv_nsec = static_cast<long>((step - static_cast<double>(wait.tv_sec)) * 1e9);
        ppoll(nullptr, 0, &wait, &before);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool ccStopCut()
{
    return s_cut.load(std::memory_order_relaxed);
}

void ccStopNoteCut(const char* what)
{
    if (!what || s_noted.load()) {
        return;
    }
    strncpy(s_cutWhat, what, sizeof(s_cutWhat) - 1);
    s_cutWhat[sizeof(s_cutWhat) - 1] = '\0';
    s_noted.store(true);
}

const char* ccStopCutWhat()
{
    return s_noted.load() ? s_cutWhat : "";
}

bool ccStopNowAsked()
{
    return s_now.load();
}

bool ccStopCutShort()
{
    return s_now.load() || s_noted.load();
}

void ccBeginStopShutdown(double seconds)
{
    StopSignalsHeld held;
    s_shutdown.store(true);
    if (ccStopCutShort()) {
        return;
    }
    s_cut.store(false);
    s_roomOver.store(false);
    armTimer(seconds > 0 ? static_cast<int64_t>(seconds * 1e9) : 0);
}

void ccSetStopCutter(void (*cut)(void*), void* data)
{
    s_cutter.set(cut, data);
}

void ccRemoveStopCutter(void* data)
{
    s_cutter.remove(data);
}

void ccClearStopRequest()
{
    StopSignalsHeld held;
    disarmTimer();
    s_handedStop.store(false);
    s_handedNow.store(false);
    s_requested.store(false);
    s_now.store(false);
    s_cut.store(false);
    s_roomOver.store(false);
    s_shutdown.store(false);
    s_noted.store(false);
    s_askedAt.store(0);
}

void ccStopProgress()
{
    s_progress.fetch_add(1, std::memory_order_relaxed);
}

unsigned long ccStopProgressCount()
{
    return s_progress.load(std::memory_order_relaxed);
}

unsigned long ccStopCutCount()
{
    return s_cuts.load();
}

void ccSetStopListener(void (*listen)(void*), void* data)
{
    s_listener.set(listen, data);
}

void ccRemoveStopListener(void* data)
{
    s_listener.remove(data);
    // a call under way runs on another thread, and is short
    while (s_listening.load() != 0) {
        sched_yield();
    }
}

CCStopPatientWrite::CCStopPatientWrite()
    : m_bMain(onMainThread())
{
    if (m_bMain) {
        // (only the main thread changes the count: the mark is set before
        // the write shows)
        if (s_patientWrites.load() == 0) {
            s_nowsBeforeWrite.store(s_nows.load());
        }
        s_patientWrites.fetch_add(1);
    }
}

CCStopPatientWrite::~CCStopPatientWrite()
{
    if (m_bMain) {
        WriteFilesLock lock;
        if (s_patientWrites.fetch_sub(1) == 1) {
            s_writeTarget[0] = '\0';
            s_writeTemporary[0] = '\0';
        }
    }
}

void CCStopPatientWrite::setFiles(const char* target, const char* temporary)
{
    if (m_bMain) {
        WriteFilesLock lock;
        copyText(s_writeTarget, sizeof(s_writeTarget), target);
        copyText(s_writeTemporary, sizeof(s_writeTemporary), temporary);
    }
}

bool ccStopInPatientWrite()
{
    return s_patientWrites.load() > 0;
}

bool ccStopNowInPatientWrite()
{
    return s_patientWrites.load() > 0 && s_nows.load() != s_nowsBeforeWrite.load();
}

bool ccStopPatientWriteTarget(char* target, size_t size)
{
    WriteFilesLock lock;
    copyText(target, size, s_patientWrites.load() > 0 ? s_writeTarget : "");
    return s_patientWrites.load() > 0;
}

CCStopWriteEnd ccStopEndPatientWrite(char* target, size_t size)
{
    char temporary[PATH_MAX];
    {
        WriteFilesLock lock;
        if (s_patientWrites.load() == 0) {
            copyText(target, size, "");
            return kCCStopNoWrite;
        }
        copyText(target, size, s_writeTarget);
        copyText(temporary, sizeof(temporary), s_writeTemporary);
    }
    // (a rename that came first leaves nothing under the name: the new
    // file is in place, whole)
    return temporary[0] != '\0' && unlink(temporary) == 0 ? kCCStopTemporaryRemoved : kCCStopNothingRemoved;
}

CCThreadIds::CCThreadIds(std::initializer_list<long> ids)
{
    for (long id : ids) {
        add(id);
    }
}

void CCThreadIds::add(long id)
{
    if (id <= 0 || m_count == kMost || std::find(m_ids, m_ids + m_count, id) != m_ids + m_count) {
        return;
    }
    m_ids[m_count++] = id;
}

void CCThreadIds::add(const CCThreadIds& ids)
{
    for (int i = 0; i < ids.count(); ++i) {
        add(ids[i]);
    }
}

long ccThreadIdOfHandle(unsigned long handle)
{
    static_assert(std::is_same<pthread_t, unsigned long>::value, "a thread's handle is a pthread_t");
    // A thread's processor clock is the kernel's id of it, encoded: ~id
    // shifted past the three bits that say a thread's scheduler clock.
    clockid_t clock;
    if (pthread_getcpuclockid(static_cast<pthread_t>(handle), &clock) != 0 || (clock & 7) != 6) {
        return 0;
    }
    return ~static_cast<long>(clock >> 3);
}

namespace {

std::vector<long> threadsNow()
{
    std::vector<long> ids;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            const long id = atol(entry->d_name);
            if (id > 0) {
                ids.push_back(id);
            }
        }
        closedir(tasks);
    }
    return ids;
}

} // namespace

CCThreadsStarted::CCThreadsStarted()
    : m_before(threadsNow())
{
}

CCThreadIds CCThreadsStarted::ids() const
{
    CCThreadIds started;
    for (long id : threadsNow()) {
        if (std::find(m_before.begin(), m_before.end(), id) == m_before.end()) {
            started.add(id);
        }
    }
    return started;
}

CCStopAwaitThreads::CCStopAwaitThreads(const CCThreadIds& threads)
    : m_bMain(onMainThread())
{
    if (!m_bMain) {
        return;
    }
    // (only the main thread changes the slots: the ids are in place before
    // the top shows them)
    m_below = s_awaitedTop.load();
    int top = m_below;
    for (int i = 0; i < threads.count() && top < kAwaitedSlots; ++i) {
        s_awaited[top++].store(threads[i]);
    }
    s_awaitedTop.store(top);
    for (int peak = s_awaitedPeak.load(); peak < top && !s_awaitedPeak.compare_exchange_weak(peak, top);) {
    }
}

CCStopAwaitThreads::~CCStopAwaitThreads()
{
    if (m_bMain) {
        s_awaitedTop.store(m_below);
    }
}

int ccStopTakeAwaitedThreads(long* ids, int most)
{
    const int top = s_awaitedTop.load();
    const int peak = std::max(s_awaitedPeak.exchange(top), top);
    int taken = 0;
    for (int i = 0; i < peak && taken < most; ++i) {
        const long id = s_awaited[i].load();
        if (id > 0 && std::find(ids, ids + taken, id) == ids + taken) {
            ids[taken++] = id;
        }
    }
    return taken;
}

CCSignalsToMainThread::CCSignalsToMainThread()
{
    static_assert(sizeof(sigset_t) <= sizeof(m_saved), "a signal mask fits");
    sigset_t all;
    sigfillset(&all);
    // faults are the faulting thread's own, and a write to a closed socket
    // is the writer's to see
    for (int synchronous : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGPIPE }) {
        sigdelset(&all, synchronous);
    }
    pthread_sigmask(SIG_BLOCK, &all, reinterpret_cast<sigset_t*>(m_saved));
}

CCSignalsToMainThread::~CCSignalsToMainThread()
{
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(m_saved), nullptr);
}

NS_CC_END
