#ifndef MOBILEGAME_GAME_SDK_LINUX_CLIENTSTOP_H
#define MOBILEGAME_GAME_SDK_LINUX_CLIENTSTOP_H

// The client's stop. SIGINT, SIGTERM and SIGHUP ask for it (one that comes
// after a stop was asked for means "now"), SIGUSR1 is a memory warning: the
// main thread acts on all four, whichever thread the system gave them to. The
// game's work gets the stop's grace of the main thread's processor time,
// and the watchdog is the last resort. The handlers stay to the process's
// end: a second stop after the game's save ends nothing by force.

#include <string>

#include "AppDelegate.h"
#include "ClientStopWatchdog.h"

class ClientStop {
public:
    explicit ClientStop(double graceSeconds);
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
