#include "platform/linux/CCStandardStreams.h"
#include "platform/linux/ClientEntry.h"
#include "platform/linux/ClientStop.h"
#include "SdkAppDelegate.h"

// The one application object, made during static initialisation as the
// platform makes it. The entry destroys it in its ordered teardown; when the
// game ends the process itself (os.exit), it is left to the exit.
static AppDelegate* s_pApplication = new SdkAppDelegate();

// The stop signals are held from before any of the program's code runs
// (the libraries' and its own static initialisation) until the entry sets
// their handlers: a stop at any moment of the start is taken then, rather
// than ending the process by the signal's default action.
static void holdStopSignals(int, char**, char**)
{
    ClientStop::holdSignals();
}
__attribute__((section(".preinit_array"), used)) static void (*const s_holdStopSignals)(int, char**, char**) =
    holdStopSignals;

int main(int argc, char** argv)
{
    ClientStop::atStart();
    stage2d::ccOpenClosedStandardStreams();
    // (before anything writes or starts a thread: whatever the game writes,
    // by any means, never holds it)
    stage2d::ccTakeOverStandardStreams();
    const int status = ClientMain(argc, argv, &s_pApplication);
    ClientStop::exiting();
    return status;
}
