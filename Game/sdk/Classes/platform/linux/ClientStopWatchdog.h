#ifndef MOBILEGAME_GAME_SDK_LINUX_CLIENTSTOPWATCHDOG_H
#define MOBILEGAME_GAME_SDK_LINUX_CLIENTSTOPWATCHDOG_H

// The client's last resort after a stop. The game ends where its state is
// whole, and work that goes on too long is cut (the stop's grace); the
// process is ended at once only when the main thread cannot move towards
// the end: it sleeps without moving (an X server that does not answer,
// native work that sleeps), or it works on long after the cut (native work
// that never returns). A main thread that is runnable but given little of a
// busy processor, or that waits for the storage in a save's write, moves.

#include <pthread.h>
#include <semaphore.h>
#include <sys/types.h>

#include <atomic>
#include <string>

// Whether the main thread still moves, from samples taken after a stop. It
// moves while its progress count changes (a frame ends, a teardown step
// goes on), while it is runnable (running, or waiting for a processor),
// while it writes a save, and while it uses the processor, a little at least
// (a loaded machine gives it little). It sleeps too long when it has done
// none of these for `asleepSeconds` of the clock, and works on too long when,
// while the stop's cut stands, it has used `workSeconds` of processor time
// since the cut came or it last moved.
class ClientStopStillness {
public:
    enum Verdict { kMoving, kAsleep, kWorkedOn };

    struct Sample {
        double now = 0;            // seconds of the system's clock
        unsigned long progress = 0;
        double used = 0;           // the main thread's processor time, seconds
        bool runnable = false;
        bool writing = false;      // in a save's write
        bool cut = false;          // the stop's cut stands
        unsigned long cuts = 0;    // how often the cut came
    };

    ClientStopStillness(double asleepSeconds, double workSeconds);

    // The samples in time order.
    Verdict sample(const Sample& s);

private:
    double m_asleepSeconds;
    double m_workSeconds;
    bool m_started = false;
    unsigned long m_progress = 0;
    unsigned long m_cuts = 0;
    // since when it neither moved nor worked
    double m_awakeAt = 0;
    // where the current second of processor time began
    double m_markAt = 0;
    double m_markUsed = 0;
    // the processor time used when the cut came or it last moved
    double m_workFrom = 0;
};

// The watchdog, on a thread of its own: it sleeps until a stop is asked for
// (a signal, the window closed or lost: any ccRequestStop), then samples
// the main thread (the one that makes it) ten times a second and ends the
// process with one line when it cannot move. It goes with the object, or
// at the process's exit, whichever comes first.
class ClientStopWatchdog {
public:
    // Where the main thread stands, for the line: the exit is the process's
    // end after the game's (what the libraries and static objects do).
    enum Stage { kLaunch, kFrames, kShutdown, kExit, kStageCount };

    ClientStopWatchdog();
    ~ClientStopWatchdog();
    ClientStopWatchdog(const ClientStopWatchdog&) = delete;
    ClientStopWatchdog& operator=(const ClientStopWatchdog&) = delete;

    void setStage(Stage stage) { m_stage.store(stage); }

    // Ends the running watchdog's thread: registered with atexit() before
    // the libraries register theirs, it runs after them, so that the
    // watchdog sees the process's end through.
    static void standDownAtExit();

    // seconds of the clock asleep; seconds of processor time after the cut
    static const int kAsleepSeconds = 5;
    static const int kWorkSeconds = 15;

private:
    static void wake(void* self);
    static void* run(void* self);
    void watch();
    // Ends the thread, once.
    void stop();
    // Ends the main thread's save that a second stop came in, and the
    // process with one line.
    void endWrite();
    // Whether the main thread is runnable now, from its entry in /proc.
    bool mainRunnable() const;

    // made at the start: when one is said the process may be stuck
    // anywhere, its heap included
    std::string m_asleep[kStageCount];
    std::string m_workedOn[kStageCount];
    char m_statPath[64];
    std::atomic<int> m_stage{kLaunch};
    clockid_t m_mainClock;
    bool m_haveMainClock = false;
    sem_t m_wake;
    pthread_t m_thread;
    bool m_started = false;
    std::atomic<bool> m_ending{false};
};

#endif
