#ifndef MOBILEGAME_GAME_SDK_LINUX_CLIENTSTOPWATCHDOG_H
#define MOBILEGAME_GAME_SDK_LINUX_CLIENTSTOPWATCHDOG_H

// The client's last resort after a stop, and after the game's own end. The
// game ends where its state is whole, and work that goes on too long is cut
// (the stop's grace); the process is ended at once only when the main
// thread cannot move towards the end: it sleeps without moving (an X server
// or a program that does not answer, native work that sleeps), or it works
// on long after the cut (native work that never returns). What the
// watchdog judges is the main thread and what it waits for: one runnable
// but given little of a busy processor, one that waits for a program it
// runs that works, for another thread it joins that works, or for the
// storage in a save's write, moves: the threads it joins are those the
// engine names and any it waits on in pthread_join (the libraries' at the
// process's exit), and a process that traces it (the leak checker's
// tracer) works for it too. What it does not wait for (a program the game
// left running beside, a sound library's mixer, the GL driver's threads
// while no frame is awaited) counts for nothing.

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <string>

// Whether the main thread still moves, from samples taken after a stop. It
// moves while its progress count changes (a frame ends, a teardown step
// goes on), while it or what it waits for is runnable (running, waiting for
// a processor or for the disk), while it writes a save, and while it or
// what it waits for uses the processor, a little at least (a loaded machine
// gives them little). What it waits for is the sample's: the processes of a
// program it waits on, the threads of the process it joins; their
// processor time counts from the second sample that has them awaited on,
// so that what one did before the main thread waited for it is not the
// main thread's moving. It sleeps too long when none of these happened for
// `asleepSeconds` of the watchdog's own clock: the clock as the watchdog
// is served, each pause between two samples counted a fifth of a second at
// most, so that a watchdog a loaded machine serves late does not take the
// time it waited for the process's. It works on too long when, while the
// stop's cut stands, the main thread has used `workSeconds` of processor
// time since the cut came or it last moved.
class ClientStopStillness {
public:
    enum Verdict { kMoving, kAsleep, kWorkedOn };

    // A process or a thread the main thread waits for: its id (a pid, or a
    // thread's id: they are of one kind), its processor time and whether
    // it is runnable now.
    struct Work {
        long id = 0;
        double used = 0; // seconds
        bool runnable = false;
    };
    static constexpr int kMostWork = 160;

    struct Sample {
        double now = 0;               // seconds of the system's clock
        unsigned long progress = 0;
        double used = 0;              // the main thread's processor time, seconds
        bool runnable = false;        // the main thread
        Work awaited[kMostWork];      // what it waits for now (or did since
        int awaitedCount = 0;         // the last sample)
        bool writing = false;         // in a save's write
        bool cut = false;             // the stop's cut stands
        unsigned long cuts = 0;       // how often the cut came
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
    // the watchdog's own clock, and the system's at the last sample
    double m_clock = 0;
    double m_lastNow = 0;
    // since when it neither moved nor worked
    double m_awakeAt = 0;
    // the processor time that counts as the main thread's moving, and the
    // main thread's own at the last sample
    double m_counted = 0;
    double m_lastUsed = 0;
    // what it waited for at the last sample
    Work m_lastAwaited[kMostWork];
    int m_lastAwaitedCount = 0;
    // where the current second of processor time began
    double m_markAt = 0;
    double m_markUsed = 0;
    // the processor time used when the cut came or it last moved
    double m_workFrom = 0;
};

// The watchdog, on a thread of its own: it sleeps until a stop is asked for
// (a signal, the window closed or lost: any ccRequestStop) or the game has
// ended by itself, then samples the process and its main thread (the one
// that makes it) ten times a second and ends the process with one line
// when it cannot move. Once the game has ended (its exit function
// returned, or os.exit), the programs it started count for nothing: what
// the process does after is never their work, and it is gone within
// seconds whatever they do. It goes with the object, or at the process's
// exit, whichever comes first.
//
// It also hears a second stop the main thread cannot: a save's sync that
// waits in the kernel runs no signal handler until it returns (storage that
// hangs), so a SIGINT stays pending. One pending that long while the main
// thread writes a save is taken here, judged as the main thread would judge
// it, and when it means "now" the write is ended and so is the process:
// its temporary's removal is given a moment on a thread of its own, and
// the line and the end come whether the storage answers it or not.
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

    // The game has ended by itself, or ends now after a stop: it is watched
    // from now on as after a stop, the programs it started not counting.
    void watchTheEnd();

    // How a stop signal the watchdog took for the main thread is judged:
    // whether it means "now", come at `at` (seconds of the monotonic
    // clock, when it was first seen pending). Set before a stop can come.
    typedef bool (*HeldSignalJudge)(int signal, const siginfo_t& info, double at);
    void setHeldSignalJudge(HeldSignalJudge judge) { m_judge.store(judge); }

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
    // Takes a SIGINT pending for the process that the main thread has not
    // taken for a while as it writes a save; whether it meant "now".
    bool takeHeldSecondStop(double now);
    // What the main thread waits for now, into the sample: the threads its
    // waits name or it joins, its tracer, and the programs it runs that it
    // waits on (none once the game has ended).
    void sampleAwaited(ClientStopStillness::Sample* s) const;

    // made at the start: when one is said the process may be stuck
    // anywhere, its heap included; after a stop, and after the game's end
    // without one
    std::string m_asleep[2][kStageCount];
    std::string m_workedOn[kStageCount];
    std::atomic<int> m_stage{kLaunch};
    std::atomic<bool> m_end{false};
    clockid_t m_mainClock;
    bool m_haveMainClock = false;
    long m_mainTid = 0;
    double m_tick = 0.01; // seconds a clock tick of /proc
    std::atomic<HeldSignalJudge> m_judge{nullptr};
    // the watchdog's own thread id, and since when a SIGINT is pending (0:
    // none is)
    long m_ownTid = 0;
    double m_heldSince = 0;
    sem_t m_wake;
    pthread_t m_thread;
    bool m_started = false;
    std::atomic<bool> m_ending{false};
};

#endif
