#ifndef STAGE2D_TESTS_SUPPORT_LINUX_PIPETOEND_H
#define STAGE2D_TESTS_SUPPORT_LINUX_PIPETOEND_H

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

// Appends what the pipe (or terminal) `reader` brings to `text` until its
// last writer is gone: a program's output process writes on after the
// program has ended. False when it had not within `deadline`, or when the
// read failed.
inline bool readPipeToEnd(int reader, std::string* text, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(reader, buffer, sizeof(buffer));
        if (n > 0) {
            text->append(buffer, static_cast<size_t>(n));
            continue;
        }
        // (a terminal's master reads EIO once the terminal is closed)
        if (n == 0 || (n < 0 && errno == EIO)) {
            return true;
        }
        if (errno != EAGAIN && errno != EINTR) {
            return false;
        }
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        pollfd ready = { reader, POLLIN, 0 };
        poll(&ready, 1, 100);
    }
}

#endif
