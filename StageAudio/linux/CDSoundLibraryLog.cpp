#include "CDSoundLibraryLog.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/CCCommon.h"

namespace {

// What every CCLog line starts with: those are the engine's, not the sound
// library's.
const char kEngineLinePrefix[] = "Stage2d: ";

std::mutex s_captureLock;
int s_depth = 0;
int s_savedStderr = -1;
FILE* s_capture = nullptr;

void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void startCapture()
{
    fflush(stderr);
    FILE* capture = tmpfile();
    if (!capture) {
        return;
    }
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved < 0 || dup2(fileno(capture), STDERR_FILENO) < 0) {
        if (saved >= 0) {
            close(saved);
        }
        fclose(capture);
        return;
    }
    s_savedStderr = saved;
    s_capture = capture;
}

void endCapture()
{
    if (!s_capture) {
        return;
    }
    fflush(stderr);
    dup2(s_savedStderr, STDERR_FILENO);
    close(s_savedStderr);
    s_savedStderr = -1;
    FILE* capture = s_capture;
    s_capture = nullptr;

    rewind(capture);
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, capture)) > 0) {
        text.append(chunk, n);
    }
    fclose(capture);

    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, sizeof kEngineLinePrefix - 1, kEngineLinePrefix) == 0) {
            writeAll(STDERR_FILENO, (line + "\n").data(), line.size() + 1);
        } else if (!line.empty()) {
            stage2d::CCLogDebug("Audio: %s", line.c_str());
        }
    }
}

} // namespace

CDSoundLibraryLogScope::CDSoundLibraryLogScope()
{
    std::lock_guard<std::mutex> lock(s_captureLock);
    if (s_depth++ == 0) {
        startCapture();
    }
}

CDSoundLibraryLogScope::~CDSoundLibraryLogScope()
{
    std::lock_guard<std::mutex> lock(s_captureLock);
    if (--s_depth == 0) {
        endCapture();
    }
}
