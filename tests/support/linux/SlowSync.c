/* Preloaded into a program (LD_PRELOAD), it holds each sync of one of the
   engine's temporary files (".stage2d~...", the file a save is written to
   before it is put in place) for STAGE2D_TEST_SYNC_SECONDS seconds before
   it syncs: the slow storage a save may meet. Other syncs go on at once.
   With STAGE2D_TEST_SYNC_NOTE naming a file, each hold appends "syncing"
   to it as it begins. With STAGE2D_TEST_SYNC_HOLDS_SIGNALS set, the hold
   runs no signal handler until it ends, as a sync that waits in the kernel
   on storage that hangs: the signals stay pending. With
   STAGE2D_TEST_UNLINK_HANGS set too, the removal of such a temporary holds
   as long, from any thread, and removes nothing: the storage does not
   answer it either. */

#define _GNU_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "support/linux/SleepFor.h"

/* Whether the path is one of the engine's temporaries. */
static int engineTemporary(const char* path)
{
    return strstr(path, "/.stage2d~") != NULL;
}

int unlink(const char* path)
{
    static int (*realUnlink)(const char*) = NULL;
    const char* seconds = getenv("STAGE2D_TEST_SYNC_SECONDS");
    if (!realUnlink) {
        realUnlink = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
    }
    if (seconds && getenv("STAGE2D_TEST_UNLINK_HANGS") && engineTemporary(path)) {
        stage2dTestSleepFor(atof(seconds));
        errno = EIO;
        return -1;
    }
    return realUnlink ? realUnlink(path) : -1;
}

int fsync(int fd)
{
    static int (*realSync)(int) = NULL;
    const char* seconds = getenv("STAGE2D_TEST_SYNC_SECONDS");
    char link[64];
    char path[4096];
    ssize_t length;
    if (!realSync) {
        realSync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    }
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    length = readlink(link, path, sizeof(path) - 1);
    if (seconds && length > 0) {
        path[length] = '\0';
        if (engineTemporary(path)) {
            const char* note = getenv("STAGE2D_TEST_SYNC_NOTE");
            FILE* out = note ? fopen(note, "a") : NULL;
            if (out) {
                fputs("syncing\n", out);
                fclose(out);
            }
            if (getenv("STAGE2D_TEST_SYNC_HOLDS_SIGNALS")) {
                sigset_t all;
                sigset_t before;
                sigfillset(&all);
                pthread_sigmask(SIG_BLOCK, &all, &before);
                stage2dTestSleepFor(atof(seconds));
                pthread_sigmask(SIG_SETMASK, &before, NULL);
            } else {
                stage2dTestSleepFor(atof(seconds));
            }
        }
    }
    return realSync ? realSync(fd) : -1;
}
