/* Preloaded into a program (LD_PRELOAD), it fails each read of a file
   named STAGE2D_TEST_READ_FAILS (its last path component) with an I/O
   error, as a failing disk does: the file opens, its bytes never come.
   With STAGE2D_TEST_READ_MENDED naming a file, the reads go on once that
   file exists: a disk mended (or a mode 000 made readable) during the run.
   Other reads go on as they would. */

#define _GNU_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

ssize_t read(int fd, void* buffer, size_t count)
{
    static ssize_t (*realRead)(int, void*, size_t) = NULL;
    const char* name = getenv("STAGE2D_TEST_READ_FAILS");
    char link[64];
    char path[4096];
    ssize_t length;
    if (!realRead) {
        realRead = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    }
    const char* mended = getenv("STAGE2D_TEST_READ_MENDED");
    if (name && *name && !(mended && *mended && access(mended, F_OK) == 0)) {
        snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
        length = readlink(link, path, sizeof(path) - 1);
        if (length > 0) {
            const char* last;
            path[length] = '\0';
            last = strrchr(path, '/');
            if (strcmp(last ? last + 1 : path, name) == 0) {
                errno = EIO;
                return -1;
            }
        }
    }
    if (!realRead) {
        errno = ENOSYS;
        return -1;
    }
    return realRead(fd, buffer, count);
}
