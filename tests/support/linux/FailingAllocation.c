/* Preloaded into a program (LD_PRELOAD), it refuses every allocation of at
   least STAGE2D_TEST_ALLOCATION_FAILS_FROM bytes by malloc, calloc, realloc
   and by the nothrow operator new (the engine's way to ask for a buffer it
   can do without) as a process out of memory does: null, errno ENOMEM. With
   STAGE2D_TEST_ALLOCATION_MENDED naming a file, they go on while that file
   exists: memory come back during the run. Smaller ones, and the other ways
   to allocate, go on as they would. (malloc goes on to the sanitizer's when
   there is one, found as the program is loaded: the loader calls malloc
   before anything could be looked up by name.)

   (Without the sanitizers the throwing operator new allocates through the
   C library's malloc; that is passed over too.)

   A test finds stage2d_test_refuse_allocation by name (dlsym) to refuse one
   allocation of any size, the nth its thread asks for from then on: a
   making's first or second allocation refused (and
   stage2d_test_allocations_before_refusal tells whether it was reached);
   stage2d_test_refuse_allocation_from counts only those of at least a size. (Without the sanitizers the
   throwing operator new allocates through malloc, and throws.)
   stage2d_test_refuse_any_allocation counts the throwing operator new as well,
   which then throws std::bad_alloc at its turn: a sweep of every allocation
   of a making, also where the sanitizer's operator new stands in for the C
   library's. stage2d_test_count_new(1) does the same for the two above, until
   stage2d_test_count_new(0).

   An armed refusal counts no allocation the GL driver stack makes itself,
   nor is one refused by size (Mesa's software driver crashes on its own
   when one is refused inside glBufferData or a draw): the caller is looked
   up, and one in a GL, X or driver library is passed over. stage2d_test_count_own_only(1) narrows the count
   to allocations the program's own code makes (and the C++ runtime's, on
   its behalf): a sweep of the engine's part of a making that leans on a
   library the system failed being tried again a second later.

   stage2d_test_refuse_library_load(name, said) makes every dlopen of a
   file named `name` (by any thread) fail as the loader fails for want of
   address space or memory: null, errno as the loader leaves it then (0),
   and dlerror saying "<name>: <said>"; until it is called with said null,
   the squeeze lifted. */

#define _GNU_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>

typedef void* (*AllocateNothrow)(size_t, const void*);

extern char** environ;

/* the calling thread's allocations until the one refused; 0: none armed
   (initial-exec: reading it allocates nothing) */
static __thread unsigned long t_refusedIn __attribute__((tls_model("initial-exec"))) = 0;
/* the least size counted */
static __thread size_t t_countedFrom __attribute__((tls_model("initial-exec"))) = 0;
/* the throwing operator new is counted; and the thread is inside it (its
   malloc, when it has one, is not counted again) */
static __thread int t_countsNew __attribute__((tls_model("initial-exec"))) = 0;
static __thread int t_inNew __attribute__((tls_model("initial-exec"))) = 0;
/* only the program's own allocations are counted */
static __thread int t_ownOnly __attribute__((tls_model("initial-exec"))) = 0;

void stage2d_test_refuse_allocation(unsigned long nth)
{
    t_refusedIn = nth;
    t_countedFrom = 0;
}

/* whether the throwing operator new is counted by the calling thread's
   refusals armed by the two around */
void stage2d_test_count_new(int counted)
{
    t_countsNew = counted;
}

/* whether the calling thread's refusals count only the allocations of the
   program's own code (and of the C++ runtime) */
void stage2d_test_count_own_only(int own)
{
    t_ownOnly = own;
}

/* the same, the throwing operator new counted too */
void stage2d_test_refuse_any_allocation(unsigned long nth)
{
    t_refusedIn = nth;
    t_countedFrom = 0;
    t_countsNew = nth > 0;
}

/* the same, counting only allocations of at least `from` bytes */
void stage2d_test_refuse_allocation_from(size_t from, unsigned long nth)
{
    t_refusedIn = nth;
    t_countedFrom = from;
}

/* the allocations until the one refused, 0 once it was */
unsigned long stage2d_test_allocations_before_refusal(void)
{
    return t_refusedIn;
}

static int startsWith(const char* name, const char* prefix)
{
    return strncmp(name, prefix, strlen(prefix)) == 0;
}

/* Whether an allocation asked for at `caller` is passed over by the armed
   refusal: made by the GL driver stack, or (own-only) by any object but the
   program and the C++ runtime. dladdr allocates nothing. */
static int passedOver(const void* caller)
{
    static const void* s_program = NULL;
    Dl_info info;
    const char* name;
    const char* slash;
    if (!caller || !dladdr(caller, &info) || !info.dli_fname) {
        return t_ownOnly; /* (code no object holds: a driver's compiled shader) */
    }
    if (!s_program) {
        Dl_info program;
        const void* headers = (const void*)getauxval(AT_PHDR);
        s_program = headers && dladdr(headers, &program) ? program.dli_fbase : (const void*)-1;
    }
    if (info.dli_fbase == s_program) {
        return 0;
    }
    slash = strrchr(info.dli_fname, '/');
    name = slash ? slash + 1 : info.dli_fname;
    if (startsWith(name, "libstdc++.")) {
        return 0;
    }
    if (t_ownOnly) {
        return 1;
    }
    {
        static const char* const kDriver[] = {"libGL", "libEGL", "libgbm", "libglapi", "libgallium", "libLLVM",
                                              "libdrm", "libX11", "libxcb", "libxshmfence", "libvulkan",
                                              "libwayland", "libelf"};
        size_t i;
        for (i = 0; i < sizeof kDriver / sizeof kDriver[0]; ++i) {
            if (startsWith(name, kDriver[i])) {
                return 1;
            }
        }
        return strstr(name, "_dri.so") != NULL;
    }
}

/* Whether `caller` is in the C++ runtime (its operator new). */
static int fromCxxRuntime(const void* caller)
{
    Dl_info info;
    const char* slash;
    if (!caller || !dladdr(caller, &info) || !info.dli_fname) {
        return 0;
    }
    slash = strrchr(info.dli_fname, '/');
    return startsWith(slash ? slash + 1 : info.dli_fname, "libstdc++.");
}

static int refused(size_t size, const void* caller)
{
    static size_t s_from = 0;
    const char* mended;
    if (t_inNew) {
        return 0; /* counted as the operator new it serves */
    }
    if (t_refusedIn > 0 && size >= t_countedFrom && !passedOver(caller) && --t_refusedIn == 0) {
        errno = ENOMEM;
        return 1;
    }
    if (s_from == 0) {
        if (!environ) {
            return 0; /* (the loader's, before the environment is there) */
        }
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
    /* (nor the GL driver's: a shortage lasting frames meets it drawing; nor
       the throwing operator new's, as where the sanitizer's stands in) */
    if (passedOver(caller) || fromCxxRuntime(caller)) {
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
    return refused(size, __builtin_return_address(0)) || !real ? NULL : real(size, tag);
}

/* operator new[](std::size_t, const std::nothrow_t&) */
void* _ZnamRKSt9nothrow_t(size_t size, const void* tag)
{
    static AllocateNothrow real = NULL;
    if (!real) {
        real = (AllocateNothrow)dlsym(RTLD_NEXT, "_ZnamRKSt9nothrow_t");
    }
    return refused(size, __builtin_return_address(0)) || !real ? NULL : real(size, tag);
}

typedef void* (*Allocate)(size_t);

/* std::__throw_bad_alloc(), from the C++ runtime of the program */
extern void _ZSt17__throw_bad_allocv(void) __attribute__((weak, noreturn));

static void* allocateCounted(Allocate real, size_t size, const void* caller)
{
    void* block;
    if (refused(size, caller)) {
        _ZSt17__throw_bad_allocv();
    }
    t_inNew = 1;
    block = real(size);
    t_inNew = 0;
    return block;
}

/* operator new(std::size_t) */
void* _Znwm(size_t size)
{
    static Allocate real = NULL;
    if (!real) {
        real = (Allocate)dlsym(RTLD_NEXT, "_Znwm");
    }
    return t_countsNew && _ZSt17__throw_bad_allocv ? allocateCounted(real, size, __builtin_return_address(0)) : real(size);
}

/* operator new[](std::size_t) */
void* _Znam(size_t size)
{
    static Allocate real = NULL;
    if (!real) {
        real = (Allocate)dlsym(RTLD_NEXT, "_Znam");
    }
    return t_countsNew && _ZSt17__throw_bad_allocv ? allocateCounted(real, size, __builtin_return_address(0)) : real(size);
}

/* the sanitizer's malloc, else the C library's, jumped to (the build
   optimises this file): the sanitizer's leak check takes what the loader
   allocates for no leak by the caller it sees */
extern void* __interceptor_malloc(size_t) __attribute__((weak));
extern void* __libc_malloc(size_t);
extern void* __interceptor_calloc(size_t, size_t) __attribute__((weak));
extern void* __libc_calloc(size_t, size_t);
extern void* __interceptor_realloc(void*, size_t) __attribute__((weak));
extern void* __libc_realloc(void*, size_t);

void* malloc(size_t size)
{
    if (refused(size, __builtin_return_address(0))) {
        return NULL;
    }
    return __interceptor_malloc ? __interceptor_malloc(size) : __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    /* (an overflowing product is the library's to refuse) */
    if ((size == 0 || count <= (size_t)-1 / size) && refused(count * size, __builtin_return_address(0))) {
        return NULL;
    }
    return __interceptor_calloc ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}

void* realloc(void* block, size_t size)
{
    /* (a block freed is no allocation) */
    if (block == NULL || size != 0) {
        if (refused(size, __builtin_return_address(0))) {
            return NULL;
        }
    }
    return __interceptor_realloc ? __interceptor_realloc(block, size) : __libc_realloc(block, size);
}

typedef void* (*OpenLibrary)(const char*, int);
typedef char* (*SayLoadError)(void);

/* the library whose openings are refused while armed, and what the loader
   says (written only while disarmed) */
static char s_refusedLibrary[256];
static char s_refusedSaid[512];
static int s_libraryRefusalArmed = 0;
/* what dlerror says next on this thread after a refused opening */
static __thread char t_loadError[800] __attribute__((tls_model("initial-exec")));
static __thread int t_loadErrorOwed __attribute__((tls_model("initial-exec"))) = 0;

void stage2d_test_refuse_library_load(const char* name, const char* said)
{
    size_t length;
    __atomic_store_n(&s_libraryRefusalArmed, 0, __ATOMIC_RELEASE);
    if (!name || !said) {
        return;
    }
    length = strlen(name);
    if (length >= sizeof s_refusedLibrary) {
        length = sizeof s_refusedLibrary - 1;
    }
    memcpy(s_refusedLibrary, name, length);
    s_refusedLibrary[length] = '\0';
    length = strlen(said);
    if (length >= sizeof s_refusedSaid) {
        length = sizeof s_refusedSaid - 1;
    }
    memcpy(s_refusedSaid, said, length);
    s_refusedSaid[length] = '\0';
    __atomic_store_n(&s_libraryRefusalArmed, 1, __ATOMIC_RELEASE);
}

void* dlopen(const char* file, int mode)
{
    static OpenLibrary real = NULL;
    if (!real) {
        real = (OpenLibrary)dlsym(RTLD_NEXT, "dlopen");
    }
    if (file && __atomic_load_n(&s_libraryRefusalArmed, __ATOMIC_ACQUIRE) && strcmp(file, s_refusedLibrary) == 0) {
        size_t at;
        size_t length = strlen(s_refusedLibrary);
        memcpy(t_loadError, s_refusedLibrary, length);
        at = length;
        memcpy(t_loadError + at, ": ", 2);
        at += 2;
        length = strlen(s_refusedSaid);
        memcpy(t_loadError + at, s_refusedSaid, length);
        t_loadError[at + length] = '\0';
        t_loadErrorOwed = 1;
        errno = 0;
        return NULL;
    }
    return real(file, mode);
}

char* dlerror(void)
{
    static SayLoadError real = NULL;
    if (t_loadErrorOwed) {
        t_loadErrorOwed = 0;
        return t_loadError;
    }
    if (!real) {
        real = (SayLoadError)dlsym(RTLD_NEXT, "dlerror");
    }
    return real();
}
