#include "platform/linux/CCAtomicFile.h"

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

NS_CC_BEGIN

bool writeFileAtomically(const char* path, CCFileWriteFn write, void* context)
{
    if (!path || !*path || !write) {
        return false;
    }
    // A unique name beside the target keeps the rename on one file system.
    std::string tmp = std::string(path) + ".XXXXXX";
    int fd = mkstemp(&tmp[0]);
    if (fd < 0) {
        return false;
    }
    // mkstemp creates 0600; give the file the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* fp = fdopen(fd, "wb");
    if (!fp) {
        close(fd);
        unlink(tmp.c_str());
        return false;
    }
    bool ok = write(fp, context);
    ok = (fflush(fp) == 0) && ok;
    ok = (ferror(fp) == 0) && ok;
    ok = (fsync(fileno(fp)) == 0) && ok;
    ok = (fclose(fp) == 0) && ok;
    if (!ok || rename(tmp.c_str(), path) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

NS_CC_END
