#include "platform/linux/CCStandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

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

namespace {

const size_t kDeferredBytes = 64 * 1024;

// How one of the two outputs is written without waiting. O_NONBLOCK cannot
// be set on the descriptor itself: its open file is shared with the shell
// and the other programs of the pipe or terminal. A pipe or a terminal is
// opened anew (through /proc) with a file of its own that does not wait; a
// socket is sent to without waiting; a file on disk is written as it is
// (it takes what it is given, and a fresh opening would lose its offset).
struct OwnOutput {
    // which file the descriptor was when looked at
    std::atomic<dev_t> device{0};
    std::atomic<ino_t> inode{0};
    std::atomic<bool> looked{false};
    // the descriptor that does not wait, or the descriptor itself
    std::atomic<int> writer{-1};
    std::atomic<bool> socket{false};
    // under s_outputLock
    std::string deferred;
    unsigned long dropped = 0;
};

OwnOutput s_outputs[2];
std::mutex s_outputLock;

OwnOutput* outputOf(int fd)
{
    return fd == STDOUT_FILENO ? &s_outputs[0] : fd == STDERR_FILENO ? &s_outputs[1] : nullptr;
}

// Looks at the descriptor again when it is another file than it was (a
// program may point it elsewhere). No memory of the heap.
void lookAt(int fd, OwnOutput& out)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return;
    }
    if (out.looked.load() && out.device.load() == st.st_dev && out.inode.load() == st.st_ino) {
        return;
    }
    int writer = fd;
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        char path[32];
        snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
        const int opened = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (opened >= 0) {
            writer = opened;
        }
    }
    const int before = out.writer.exchange(writer);
    if (before >= 0 && before != fd && before != writer) {
        close(before);
    }
    out.socket.store(S_ISSOCK(st.st_mode));
    out.device.store(st.st_dev);
    out.inode.store(st.st_ino);
    out.looked.store(true);
}

// Writes what the output takes at once; how much that was.
size_t writeAtOnce(int fd, const OwnOutput& out, const char* data, size_t size)
{
    const int writer = out.writer.load();
    const bool socket = out.socket.load();
    size_t at = 0;
    while (at < size) {
        const ssize_t n = socket ? send(writer, data + at, size - at, MSG_DONTWAIT | MSG_NOSIGNAL)
                                 : write(writer < 0 ? fd : writer, data + at, size - at);
        if (n > 0) {
            at += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return at;
}

} // namespace

void ccWriteOwnOutput(int fd, const char* data, size_t size)
{
    OwnOutput* out = outputOf(fd);
    if (!out) {
        return;
    }
    std::lock_guard<std::mutex> guard(s_outputLock);
    lookAt(fd, *out);
    if (!out->deferred.empty()) {
        out->deferred.erase(0, writeAtOnce(fd, *out, out->deferred.data(), out->deferred.size()));
    }
    if (out->deferred.empty() && out->dropped > 0) {
        char note[128];
        const int length = snprintf(note, sizeof(note),
                                    "Stage2d: %lu log lines were dropped: the output did not take them\n",
                                    out->dropped);
        out->dropped = 0;
        const size_t noted = length > 0 ? static_cast<size_t>(length) : 0;
        out->deferred.assign(note + writeAtOnce(fd, *out, note, noted), note + noted);
    }
    const size_t written = out->deferred.empty() ? writeAtOnce(fd, *out, data, size) : 0;
    if (written == size) {
        return;
    }
    // (a line begun is finished, so that the next does not run into it)
    if (written > 0 || out->deferred.size() + size - written <= kDeferredBytes) {
        out->deferred.append(data + written, size - written);
    } else {
        ++out->dropped;
    }
}

void ccWriteOwnOutputAtOnce(int fd, const char* data, size_t size)
{
    if (OwnOutput* out = outputOf(fd)) {
        // (looked at once before: the lock's holder may change it)
        if (!out->looked.load()) {
            lookAt(fd, *out);
        }
        writeAtOnce(fd, *out, data, size);
    }
}

NS_CC_END
