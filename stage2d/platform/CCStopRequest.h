#ifndef STAGE2D_PLATFORM_CCSTOPREQUEST_H
#define STAGE2D_PLATFORM_CCSTOPREQUEST_H

// A stop asked for from outside the game: SIGTERM, SIGINT or SIGHUP, the window
// closed, destroyed or lost. The game ends where its state is whole: what
// runs when the stop comes (a script and the handler it is in, a time-line
// step, a layout being made) runs to its end, nothing still queued after it
// is dispatched (input, network messages, callbacks), and the game ends
// between frames.
//
// Only work that goes on long after the stop is cut: once the main thread
// has used the stop's grace of processor time since the stop came (work
// done rather than the clock, so a loaded machine cuts nothing that moves),
// or at once after a second stop. The main thread alone decides: a request
// from another thread is handed to it, the grace's timer is the main
// thread's processor clock and rings on it, and the cutter (the script
// host's interruption of the running script) runs there. Steps and layouts
// look at ccStopCut().

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Makes the calling thread the main one for the stop and gives the work
// `graceSeconds` of its processor time after a stop (and the same again for
// a later stop once the shutdown's room is set). Installs the grace's timer
// and the handler of the signal it rings with (SIGVTALRM), which also
// carries requests from other threads. Without it no timer runs, and other
// threads' requests take effect where they are made.
CC_DLL void ccInstallStopHandling(double graceSeconds);

// Asks for the stop; a later request changes nothing. Safe in a signal
// handler and on any thread (another thread's is handed to the main one).
CC_DLL void ccRequestStop();
// Asks for the stop and cuts the work at once: a second stop, meaning "now".
// Safe in a signal handler and on any thread.
CC_DLL void ccRequestStopNow();
// Whether a stop was asked for; cheap enough for every pass of a loop.
CC_DLL bool ccStopRequested();
// When the stop was first asked for, in seconds of the system's monotonic
// clock (CLOCK_MONOTONIC); 0 while none was.
CC_DLL double ccStopAskedAt();
// Sleeps until the monotonic clock reaches `until` (seconds) or a stop is
// asked for, whichever comes first: at once when one was asked for already.
// On the main thread, with the stop handling installed, a request made
// anywhere (a signal, another thread) ends the sleep as it comes;
// elsewhere it is seen within a second.
CC_DLL void ccStopSleepUntil(double until);

// Whether the stop cuts the work in progress now: its grace (or the
// shutdown's room) is used up, or a second stop came. A script entered
// from now on is interrupted at once; a time-line step or a layout being
// made ends, and says so through ccStopNoteCut.
CC_DLL bool ccStopCut();
// The cut ended work in progress (main thread): `what` names it, a script's
// place ("Application.lua:12") or "a time line's step". The first is kept.
CC_DLL void ccStopNoteCut(const char* what);
// What the cut ended first; empty while it ended nothing.
CC_DLL const char* ccStopCutWhat();
// Whether a second stop came.
CC_DLL bool ccStopNowAsked();
// The stop cut the game short: it ended work in progress, or a second stop
// came. What the game had not saved then stays unsaved: no script runs any
// more, and the user defaults are not written again.
CC_DLL bool ccStopCutShort();

// The ordered shutdown begins (main thread). Unless the stop cut the game
// short, the cut is lifted, and the game's exit functions get `seconds` of
// the main thread's processor time from now: a stop that came before or
// comes while they run cuts them once that is used; one that comes after
// it, at once.
CC_DLL void ccBeginStopShutdown(double seconds);

// The one cutter, called on the main thread as the cut comes, mostly in a
// signal handler: it may only do what is safe there. Set last wins (main
// thread); removing clears it only when it still has that data.
CC_DLL void ccSetStopCutter(void (*cut)(void*), void* data);
CC_DLL void ccRemoveStopCutter(void* data);

// Forgets a stop asked for, its cut and the shutdown's room (tests, and a
// process that goes on).
CC_DLL void ccClearStopRequest();

// What the main thread does after a stop, for a watchdog that ends the
// process only when the main thread cannot move: a frame ending and each
// step of the teardown count.
CC_DLL void ccStopProgress();
// How often the main thread moved, and how often the cut came; read from
// any thread.
CC_DLL unsigned long ccStopProgressCount();
CC_DLL unsigned long ccStopCutCount();
// The one listener, told of the first request (where it is made, so
// possibly in a signal handler, on any thread: it may only do what is safe
// there). Set last wins; removing clears it only when it still has that
// data, and returns once no call of it is under way.
CC_DLL void ccSetStopListener(void (*listen)(void*), void* data);
CC_DLL void ccRemoveStopListener(void* data);

// While one lives on the main thread, the main thread writes a file the
// game keeps (a save: its temporary, the sync, the rename): a wait for the
// storage there is no thread that cannot move. Nests; on other threads it
// does nothing.
class CC_DLL CCStopPatientWrite {
public:
    CCStopPatientWrite();
    ~CCStopPatientWrite();
    CCStopPatientWrite(const CCStopPatientWrite&) = delete;
    CCStopPatientWrite& operator=(const CCStopPatientWrite&) = delete;

    // The file the write puts in place and the temporary it writes first
    // (beside it), once that is made: what ccStopEndPatientWrite removes.
    void setFiles(const char* target, const char* temporary);

private:
    bool m_bMain;
};
// Whether the main thread is in such a write; read from any thread.
CC_DLL bool ccStopInPatientWrite();
// Whether a second stop (a "now") came while the main thread is in such a
// write: one that came before the write began has cut what it was to cut,
// and the write (a screenshot after the cut) goes on; read from any thread.
CC_DLL bool ccStopNowInPatientWrite();

// What ending the main thread's write found.
enum CCStopWriteEnd {
    kCCStopNoWrite,           // no write under way
    kCCStopTemporaryRemoved,  // its temporary removed: the file keeps what it held
    kCCStopNothingRemoved,    // no temporary to remove (not made yet, or put in place)
};
// The file the main thread's write puts in place, copied to `target` (of
// `size` bytes; empty when not known yet); false when no write is under way.
CC_DLL bool ccStopPatientWriteTarget(char* target, size_t size);
// Ends the main thread's write from another thread, when a second stop
// comes while the storage does not return: its temporary is removed, so
// that the rename that would put it in place finds nothing, and the file
// keeps what it held before. The file's path is copied to `target` (of
// `size` bytes; empty when not known yet). The process is to end right
// after, as the write goes on.
CC_DLL CCStopWriteEnd ccStopEndPatientWrite(char* target, size_t size);

// A few threads of the process by the kernel's ids of them (the names of
// /proc/self/task): those a wait of the main thread waits for.
class CC_DLL CCThreadIds {
public:
    static constexpr int kMost = 40;

    CCThreadIds() {}
    CCThreadIds(std::initializer_list<long> ids);

    // 0, an id it holds already and any past the most are left out.
    void add(long id);
    void add(const CCThreadIds& ids);
    int count() const { return m_count; }
    long operator[](int i) const { return m_ids[i]; }

private:
    long m_ids[kMost] = {};
    int m_count = 0;
};
// The id of a thread by its native handle, while it runs or waits to be
// joined.
CC_DLL long ccThreadIdOfHandle(unsigned long handle);
// The id of a thread object's thread (std::thread, boost::thread) started
// and not yet joined; 0 for none.
template <typename Thread>
long ccThreadId(Thread& thread)
{
    return thread.joinable() ? ccThreadIdOfHandle(static_cast<unsigned long>(thread.native_handle())) : 0;
}

// The threads of the process that start while one lives and still run: a
// library's own, which it starts as it opens (a sound library's mixer, the
// GL driver's rasteriser).
class CC_DLL CCThreadsStarted {
public:
    CCThreadsStarted();
    CCThreadIds ids() const;

private:
    std::vector<long> m_before;
};

// While one lives on the main thread, the main thread waits for the
// threads it names (it joins them, or waits for one to take a frame):
// their work is the main thread's moving, and no other thread's is. Nests;
// on other threads it does nothing.
class CC_DLL CCStopAwaitThreads {
public:
    explicit CCStopAwaitThreads(const CCThreadIds& threads);
    ~CCStopAwaitThreads();
    CCStopAwaitThreads(const CCStopAwaitThreads&) = delete;
    CCStopAwaitThreads& operator=(const CCStopAwaitThreads&) = delete;

private:
    bool m_bMain;
    int m_below = 0;
};
// The threads the main thread waits for in such waits, those under way and
// those that began and ended since the last call, into `ids` (`most` at
// most); how many. For one caller (the watchdog), from any thread.
CC_DLL int ccStopTakeAwaitedThreads(long* ids, int most);

// While one lives, the threads the calling thread starts (and the threads
// the libraries it calls start) take none of the process's asynchronous
// signals: they reach the main thread, which acts on them.
class CC_DLL CCSignalsToMainThread {
public:
    CCSignalsToMainThread();
    ~CCSignalsToMainThread();
    CCSignalsToMainThread(const CCSignalsToMainThread&) = delete;
    CCSignalsToMainThread& operator=(const CCSignalsToMainThread&) = delete;

private:
    // the thread's signal mask before (a sigset_t)
    unsigned long m_saved[16];
};

NS_CC_END

#endif
