#include "platform/linux/CCStandardStreams.h"
#include "platform/linux/ClientEntry.h"
#include "SdkAppDelegate.h"

// The one application object, made during static initialisation as the
// platform makes it. The entry destroys it in its ordered teardown; when the
// game ends the process itself (os.exit), it is left to the exit.
static AppDelegate* s_pApplication = new SdkAppDelegate();

int main(int argc, char** argv)
{
    stage2d::ccOpenClosedStandardStreams();
    return ClientMain(argc, argv, &s_pApplication);
}
