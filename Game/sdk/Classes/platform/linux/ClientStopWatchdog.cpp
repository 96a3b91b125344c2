#include "ClientStopWatchdog.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "platform/CCStopRequest.h"
#include "platform/linux/CCFrameClock.h"

USING_NS_CC;

namespace {

// The share of a second of processor time that counts as work: a waiting
// thread uses next to none, one the scheduler gives a small share of a busy
// machine far more.
const double kWorkShare = 0.02;

double seconds(const timespec& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

ClientStopStillness::ClientStopStillness(double waitSeconds, double workSeconds)
    : m_waitSeconds(waitSeconds)
    , m_workSeconds(workSeconds)
{
}

ClientStopStillness::Verdict ClientStopStillness::sample(double now, unsigned long progress, double processorTime)
{
    if (!m_started || progress != m_progress) {
        m_started = true;
        m_progress = progress;
        m_movedAt = m_idleSince = m_markAt = now;
        m_markTime = processorTime;
        return kMoving;
    }
    // processor time is judged a second at a time, so that a thread the
    // scheduler serves now and then is not taken for a waiting one
    if (now - m_markAt >= 1.0) {
        if (processorTime - m_markTime >= kWorkShare * (now - m_markAt)) {
            m_idleSince = now;
        }
        m_markAt = now;
        m_markTime = processorTime;
    }
    if (now - m_idleSince >= m_waitSeconds) {
        return kWaitedTooLong;
    }
    if (now - m_movedAt >= m_workSeconds) {
        return kWorkedTooLong;
    }
    return kMoving;
}

ClientStopWatchdog::ClientStopWatchdog()
{
    const std::string stop = " s after the stop";
    const std::string waited = "client: nothing moved for " + std::to_string(kWaitSeconds) + stop;
    m_waited[kLaunch] = waited + " in the launch (no time-line step, layout or script looked for it)";
    m_waited[kFrames] =
        waited + " in the frame (it did not end, and no time-line step, layout or script looked for the stop)";
    m_waited[kShutdown] = waited + " in the shutdown (no exit function, script or teardown step went on)";
    const std::string worked = "client: the main thread worked for " + std::to_string(kWorkSeconds) + stop;
    m_worked[kLaunch] = worked + " in the launch without looking for it";
    m_worked[kFrames] = worked + " in the frame without ending it or looking for the stop";
    m_worked[kShutdown] = worked + " in the shutdown without an exit function, script or teardown step going on";
    for (int i = 0; i < kStageCount; ++i) {
        m_waited[i] += "; ending at once\n";
        m_worked[i] += "; ending at once\n";
    }
    m_haveMainClock = pthread_getcpuclockid(pthread_self(), &m_mainClock) == 0;
    sem_init(&m_wake, 0, 0);
    ccSetStopListener(&ClientStopWatchdog::wake, this);
    // The stop signals go to the threads that act on them, not to this one.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    m_started = pthread_create(&m_thread, nullptr, &ClientStopWatchdog::run, this) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ClientStopWatchdog::~ClientStopWatchdog()
{
    ccRemoveStopListener(this);
    m_ending.store(true);
    sem_post(&m_wake);
    if (m_started) {
        pthread_join(m_thread, nullptr);
    }
    sem_destroy(&m_wake);
}

// in ccRequestStop, so possibly in a signal handler: sem_post is safe there
void ClientStopWatchdog::wake(void* self)
{
    sem_post(&static_cast<ClientStopWatchdog*>(self)->m_wake);
}

void* ClientStopWatchdog::run(void* self)
{
    static_cast<ClientStopWatchdog*>(self)->watch();
    return nullptr;
}

void ClientStopWatchdog::watch()
{
    while (!ccStopRequested() && !m_ending.load()) {
        sem_wait(&m_wake);
    }
    // the system's clock (CLOCK_MONOTONIC), whatever clock the frames follow
    CCSystemClock* pClock = CCSystemClock::sharedClock();
    ClientStopStillness stillness(kWaitSeconds, kWorkSeconds);
    while (!m_ending.load()) {
        timespec used = {0, 0};
        if (m_haveMainClock) {
            clock_gettime(m_mainClock, &used);
        }
        const ClientStopStillness::Verdict verdict =
            stillness.sample(pClock->now(), ccStopProgressCount(), seconds(used));
        if (verdict != ClientStopStillness::kMoving && !m_ending.load()) {
            const std::string& line =
                (verdict == ClientStopStillness::kWaitedTooLong ? m_waited : m_worked)[m_stage.load()];
            ssize_t written = write(STDERR_FILENO, line.data(), line.size());
            (void)written;
            _exit(1);
        }
        // a look ten times a second
        const double next = pClock->now() + 0.1;
        timespec until;
        until.tv_sec = static_cast<time_t>(next);
        until.tv_nsec = static_cast<long>((next - static_cast<double>(until.tv_sec)) * 1e9);
        sem_clockwait(&m_wake, CLOCK_MONOTONIC, &until);
    }
}
