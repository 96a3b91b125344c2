#include "platform/CCAtomicWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

NS_CC_BEGIN

static CCAtomicWriteHook s_hook = nullptr;

void ccSetAtomicWriteHook(CCAtomicWriteHook hook)
{
    s_hook = hook;
}

static void syncDirectoryOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// A fresh file beside the target, so that the rename stays on one file
// system; O_EXCL keeps it from ever being somebody else's file. The mode is
// the usual one for new files (0666 less the umask).
static int createTempBeside(const std::string& path, std::string& tempPath)
{
    static unsigned int s_counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        snprintf(suffix, sizeof(suffix), ".tmp%ld.%u", static_cast<long>(getpid()), s_counter++);
        tempPath = path + suffix;
        int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

bool ccWriteFileAtomically(const std::string& path, CCFileWriteFn write, void* context)
{
    if (path.empty() || !write) {
        return false;
    }
    std::string tempPath;
    int fd = createTempBeside(path, tempPath);
    if (fd < 0) {
        return false;
    }
    FILE* fp = fdopen(fd, "wb");
    if (!fp) {
        close(fd);
        unlink(tempPath.c_str());
        return false;
    }

    bool ok = write(fp, context);
    ok = fflush(fp) == 0 && ok;
    ok = ferror(fp) == 0 && ok;
    ok = ok && fsync(fileno(fp)) == 0;
    ok = fclose(fp) == 0 && ok;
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

namespace {

struct Bytes {
    const void* data;
    size_t size;
};

bool writeBytes(FILE* fp, void* context)
{
    const Bytes* bytes = static_cast<const Bytes*>(context);
    return bytes->size == 0 || fwrite(bytes->data, 1, bytes->size, fp) == bytes->size;
}

} // namespace

bool ccWriteFileAtomically(const std::string& path, const void* data, size_t size)
{
    if (size > 0 && !data) {
        return false;
    }
    Bytes bytes = { data, size };
    return ccWriteFileAtomically(path, writeBytes, &bytes);
}

NS_CC_END
