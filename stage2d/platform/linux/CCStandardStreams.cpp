#include "platform/linux/CCStandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

NS_CC_BEGIN

void ccOpenClosedStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // the lowest free number: this one, as those below are open
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

NS_CC_END
