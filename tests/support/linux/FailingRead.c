/* Preloaded into a program (LD_PRELOAD), it fails each read of a file
   named STAGE2D_TEST_READ_FAILS (its last path component; a name ending in
   '*' stands for every name it starts, '*' alone for every file) with an
   I/O error, as a failing disk does: the file opens, its bytes never come.
   A mapping of such a file fails too (ENODEV), so that a reader that maps
   files reads them instead. Each opening of a file named
   STAGE2D_TEST_OPEN_FAILS (named the same way) fails as in a process out of
   descriptors (EMFILE); of a file named STAGE2D_TEST_OPEN_DENIED, as one
   the account may not read (EACCES: a mode 000 that root reads all the
   same). With STAGE2D_TEST_READ_MENDED naming a file, all go on while that
   file exists: a disk mended (or a mode 000 made readable, descriptors
   freed) during the run. Other reads and openings go on as they would. */

#define _GNU_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

/* Whether the path is one the variable `pattern` names, failing now. */
static int named(const char* pattern, const char* path)
{
    const char* name = getenv(pattern);
    const char* mended = getenv("STAGE2D_TEST_READ_MENDED");
    const char* last;
    size_t compared;
    if (!name || !*name || !path || (mended && *mended && access(mended, F_OK) == 0)) {
        return 0;
    }
    last = strrchr(path, '/');
    last = last ? last + 1 : path;
    compared = strlen(name);
    if (name[compared - 1] == '*') {
        return strncmp(last, name, compared - 1) == 0;
    }
    return strcmp(last, name) == 0;
}

/* Whether reads of the descriptor's file fail now. */
static int failing(int fd)
{
    char link[64];
    char path[4096];
    ssize_t length;
    const char* name = getenv("STAGE2D_TEST_READ_FAILS");
    if (!name || !*name) {
        return 0;
    }
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    length = readlink(link, path, sizeof(path) - 1);
    if (length <= 0) {
        return 0;
    }
    path[length] = '\0';
    return named("STAGE2D_TEST_READ_FAILS", path);
}

typedef int (*Open)(const char*, int, ...);
typedef int (*OpenAt)(int, const char*, int, ...);

/* The error an opening of the path fails with now, or 0. */
static int openError(const char* path)
{
    if (named("STAGE2D_TEST_OPEN_FAILS", path)) {
        return EMFILE;
    }
    if (named("STAGE2D_TEST_OPEN_DENIED", path)) {
        return EACCES;
    }
    return 0;
}

static int opened(Open open, const char* path, int flags, mode_t mode)
{
    const int error = openError(path);
    if (error != 0) {
        errno = error;
        return -1;
    }
    if (!open) {
        errno = ENOSYS;
        return -1;
    }
    return open(path, flags, mode);
}

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list rest;
        va_start(rest, flags);
        mode = va_arg(rest, mode_t);
        va_end(rest);
    }
    static Open real = NULL;
    if (!real) {
        real = (Open)dlsym(RTLD_NEXT, "open");
    }
    return opened(real, path, flags, mode);
}

/* (the same function on this system's 64-bit files) */
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int folder, const char* path, int flags, ...)
{
    static OpenAt real = NULL;
    mode_t mode = 0;
    if (!real) {
        real = (OpenAt)dlsym(RTLD_NEXT, "openat");
    }
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list rest;
        va_start(rest, flags);
        mode = va_arg(rest, mode_t);
        va_end(rest);
    }
    const int error = openError(path);
    if (error != 0) {
        errno = error;
        return -1;
    }
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(folder, path, flags, mode);
}

/* (the same, as libraries built with fortified calls open: fontconfig) */
int __open_2(const char* path, int flags)
{
    return open(path, flags);
}
int __open64_2(const char* path, int flags) __attribute__((alias("__open_2")));

int __openat_2(int folder, const char* path, int flags)
{
    return openat(folder, path, flags);
}
int __openat64_2(int folder, const char* path, int flags) __attribute__((alias("__openat_2")));

ssize_t read(int fd, void* buffer, size_t count)
{
    static ssize_t (*realRead)(int, void*, size_t) = NULL;
    if (!realRead) {
        realRead = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    }
    if (failing(fd)) {
        errno = EIO;
        return -1;
    }
    if (!realRead) {
        errno = ENOSYS;
        return -1;
    }
    return realRead(fd, buffer, count);
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    static void* (*realMap)(void*, size_t, int, int, int, off_t) = NULL;
    if (!realMap) {
        realMap = (void* (*)(void*, size_t, int, int, int, off_t))dlsym(RTLD_NEXT, "mmap");
    }
    if (fd >= 0 && !(flags & MAP_ANONYMOUS) && failing(fd)) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    if (!realMap) {
        errno = ENOSYS;
        return MAP_FAILED;
    }
    return realMap(address, length, protection, flags, fd, offset);
}
