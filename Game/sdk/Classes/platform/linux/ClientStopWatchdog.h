#ifndef MOBILEGAME_GAME_SDK_LINUX_CLIENTSTOPWATCHDOG_H
#define MOBILEGAME_GAME_SDK_LINUX_CLIENTSTOPWATCHDOG_H

// The client's last resort after a stop. The game ends in order whenever the
// main thread can still reach its shutdown, however long the frame it is in
// takes: the process is ended at once only when the main thread no longer
// moves towards it.

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <string>

// Whether the main thread still moves, from samples taken after a stop. It
// moves while its progress count changes (a frame ends, a step, a layout or
// a script looks for the stop) and works while it uses the processor, a
// little at least (a loaded machine gives it little). It is stuck when it has
// neither moved nor worked for `waitSeconds` (waiting for what does not come:
// an X server that does not answer, native work that sleeps), or has not
// moved for `workSeconds`, however much it worked (a native loop that never
// looks for the stop).
class ClientStopStillness {
public:
    enum Verdict { kMoving, kWaitedTooLong, kWorkedTooLong };

    ClientStopStillness(double waitSeconds, double workSeconds);

    // A sample at `now` (seconds) of the progress count and of the
    // processor time the main thread used (seconds), in time order.
    Verdict sample(double now, unsigned long progress, double processorTime);

private:
    double m_waitSeconds;
    double m_workSeconds;
    bool m_started = false;
    unsigned long m_progress = 0;
    double m_movedAt = 0;
    // since when it neither moved nor worked
    double m_idleSince = 0;
    // where the current second of processor time began
    double m_markAt = 0;
    double m_markTime = 0;
};

// The watchdog, on a thread of its own: it sleeps until a stop is asked for
// (a signal, a closed window: any ccRequestStop), then samples the main
// thread (the one that makes it) ten times a second and ends the process
// with one line when it is stuck. It goes with the object.
class ClientStopWatchdog {
public:
    // Where the main thread stands, for the line.
    enum Stage { kLaunch, kFrames, kShutdown, kStageCount };

    ClientStopWatchdog();
    ~ClientStopWatchdog();
    ClientStopWatchdog(const ClientStopWatchdog&) = delete;
    ClientStopWatchdog& operator=(const ClientStopWatchdog&) = delete;

    void setStage(Stage stage) { m_stage.store(stage); }

    static const int kWaitSeconds = 5;
    static const int kWorkSeconds = 20;

private:
    static void wake(void* self);
    static void* run(void* self);
    void watch();

    // made at the start: when one is said the process may be stuck
    // anywhere, its heap included
    std::string m_waited[kStageCount];
    std::string m_worked[kStageCount];
    std::atomic<int> m_stage{kLaunch};
    clockid_t m_mainClock;
    bool m_haveMainClock = false;
    sem_t m_wake;
    pthread_t m_thread;
    bool m_started = false;
    std::atomic<bool> m_ending{false};
};

#endif
