#ifndef MOBILEGAME_GAME_SDK_LINUX_CLIENTSTOP_H
#define MOBILEGAME_GAME_SDK_LINUX_CLIENTSTOP_H

// The client's stop. SIGINT, SIGTERM and SIGHUP ask for it, SIGUSR1 is a
// memory warning: the main thread acts on all four, whichever thread the
// system gave them to. A second stop means "now" only when a person asks
// again: a SIGINT a second or more after the first stop, and not the copy
// a wrapper (the client's parent) passes on of a signal the client got
// itself; SIGTERM and SIGHUP, the system's, never do. The game's work gets
// the stop's grace of the main thread's processor time, and the watchdog
// is the last resort. The handlers stay to the process's end: a second stop after the
// game's save ends nothing by force. The signals are held from the
// process's first instruction until the handlers are set, so that a stop
// at any moment of the start is one.

#include <string>

#include "AppDelegate.h"
#include "ClientStopWatchdog.h"

class ClientStop {
public:
    // Sets the handlers, and takes what came while the signals were held.
    explicit ClientStop(double graceSeconds);
    // The process's one, made once and kept to the process's end: its
    // watchdog watches the exit after the game's end too.
    static ClientStop& forTheProcess(double graceSeconds);
    // The game has ended, by itself or after a stop (its exit function
    // returned, or os.exit): the watchdog watches the end from now on, the
    // programs the game runs not counting.
    static void gameEnded();
    // What follows is the process's exit. After a stop, it first waits (a
    // few seconds at most) until its terminals had their last moment of
    // lines, so that a second Ctrl-C meanwhile still reaches the client.
    static void exiting();

    // Holds the signals the client takes until a ClientStop is made; safe
    // before the C library has started (a program's pre-initialisation).
    static void holdSignals();
    // The first thing the program does: holds the signals, makes a line
    // written to a pipe whose reader is gone fail rather than end the
    // process, and has the watchdog stand down at the very end of the exit.
    static void atStart();
    ClientStop(const ClientStop&) = delete;
    ClientStop& operator=(const ClientStop&) = delete;

    ClientStopWatchdog& watchdog() { return m_watchdog; }

    // The signal that first asked for the stop; 0 when none did.
    static int stopSignal();
    // Takes one memory warning that came; false when none is left.
    static bool takeMemoryWarning();

    // The one line that says what the stop cut (the program's name before
    // it), empty when it cut nothing:
    // `beforeShutdown` whether it cut the game short before the shutdown,
    // the exit function's outcome, and the stop's grace and the exit
    // functions' room in seconds of processor time.
    static std::string cutLine(bool beforeShutdown, AppDelegate::ExitFunction exitFunction, double graceSeconds,
                               double exitSeconds);

private:
    ClientStopWatchdog m_watchdog;
};

#endif
