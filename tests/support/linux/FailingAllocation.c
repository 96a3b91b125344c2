/* Preloaded into a program (LD_PRELOAD), it refuses every allocation of at
   least STAGE2D_TEST_ALLOCATION_FAILS_FROM bytes by the nothrow operator
   new (the engine's way to ask for a buffer it can do without) as a process
   out of memory does: null. With STAGE2D_TEST_ALLOCATION_MENDED naming a
   file, they go on while that file exists: memory come back during the run.
   Smaller ones, and the other ways to allocate, go on as they would. (malloc
   is left alone: the loader and a sanitizer's start call it before anything
   could be looked up.) */

#define _GNU_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

typedef void* (*AllocateNothrow)(size_t, const void*);

static int refused(size_t size)
{
    static size_t s_from = 0;
    const char* mended;
    if (s_from == 0) {
        const char* from = getenv("STAGE2D_TEST_ALLOCATION_FAILS_FROM");
        s_from = from && *from ? (size_t)strtoull(from, NULL, 10) : (size_t)-1;
    }
    if (size < s_from) {
        return 0;
    }
    mended = getenv("STAGE2D_TEST_ALLOCATION_MENDED");
    if (mended && *mended && access(mended, F_OK) == 0) {
        return 0;
    }
    errno = ENOMEM;
    return 1;
}

/* operator new(std::size_t, const std::nothrow_t&) */
void* _ZnwmRKSt9nothrow_t(size_t size, const void* tag)
{
    static AllocateNothrow real = NULL;
    if (!real) {
        real = (AllocateNothrow)dlsym(RTLD_NEXT, "_ZnwmRKSt9nothrow_t");
    }
    return refused(size) || !real ? NULL : real(size, tag);
}

/* operator new[](std::size_t, const std::nothrow_t&) */
void* _ZnamRKSt9nothrow_t(size_t size, const void* tag)
{
    static AllocateNothrow real = NULL;
    if (!real) {
        real = (AllocateNothrow)dlsym(RTLD_NEXT, "_ZnamRKSt9nothrow_t");
    }
    return refused(size) || !real ? NULL : real(size, tag);
}
