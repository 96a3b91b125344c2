/*
 * Replaces a file by writing a temporary one beside it and renaming that over the target, so the
 * steps of ccWriteFileAtomically must keep their order. The result covers everything up to the
 * rename; syncing the folder afterwards reports nothing.
 */
#include "platform/CCAtomicWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

NS_CC_BEGIN

static CCAtomicWriteHook s_hook = nullptr;

void ccSetAtomicWriteHook(CCAtomicWriteHook hook)
{
    s_hook = hook;
}

static bool writeAll(int fd, const unsigned char* p, size_t size)
{
    while (size > 0) {
        // write may take fewer bytes than asked: if 4 of 10 are taken, p moves on by 4 and the
        // loop tries the other 6.
        ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

static void syncDirectoryOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    // "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d".
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool ccWriteFileAtomically(const std::string& path, const void* data, size_t size)
{
    if (path.empty() || (size > 0 && !data)) {
        return false;
    }

    // A fresh name beside the target, so that the rename stays on one file
    // system; O_EXCL keeps it from ever being somebody else's file.
    static unsigned int s_counter = 0;
    std::string tempPath;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[64];
        snprintf(suffix, sizeof(suffix), ".tmp%ld.%u", static_cast<long>(getpid()), s_counter++);
        tempPath = path + suffix;
        fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try with the next counter value.
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }

    bool ok = writeAll(fd, static_cast<const unsigned char*>(data), size);
    ok = ok && fsync(fd) == 0;
    // close stands first so that the descriptor is closed even when writing or syncing failed.
    ok = close(fd) == 0 && ok;
    if (!ok) {
        unlink(tempPath.c_str());
        return false;
    }

    if (s_hook && !s_hook(tempPath)) {
        return false;
    }

    if (rename(tempPath.c_str(), path.c_str()) != 0) {
        unlink(tempPath.c_str());
        return false;
    }
    syncDirectoryOf(path);
    return true;
}

NS_CC_END
