#ifndef STAGE2D_TESTS_SUPPORT_LINUX_PSEUDOTERMINAL_H
#define STAGE2D_TESTS_SUPPORT_LINUX_PSEUDOTERMINAL_H

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

// A pseudo-terminal for a program a test runs: the test's end (the master,
// close-on-exec) and, in `path`, the terminal the program writes to; -1 when
// none could be made.
inline int openPseudoTerminal(std::string* path)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master)) {
        if (master >= 0) {
            close(master);
        }
        return -1;
    }
    *path = ptsname(master);
    return master;
}

#endif
