/* A Lua C module as Lua 5.1 modules are built: linked against no Lua
   library, so that the Lua API it calls is the loading program's own. */

#define _GNU_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "support/linux/SleepFor.h"

/* sum(...) -> the sum of its numbers, and how many there were */
static int sum(lua_State* L)
{
    int n = lua_gettop(L);
    lua_Number total = 0;
    int i;
    for (i = 1; i <= n; ++i) {
        total += luaL_checknumber(L, i);
    }
    lua_pushnumber(L, total);
    lua_pushinteger(L, n);
    return 2;
}

/* repeat(text, n) -> a list of n copies of the text, and them joined */
static int repeat(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    int n = (int)luaL_checkinteger(L, 2);
    luaL_Buffer joined;
    int i;
    luaL_argcheck(L, n >= 0 && n <= 1000, 2, "0 to 1000");
    if (!lua_checkstack(L, 4)) {
        return luaL_error(L, "no stack");
    }
    lua_createtable(L, n, 0);
    luaL_buffinit(L, &joined);
    for (i = 1; i <= n; ++i) {
        lua_pushlstring(L, text, length);
        lua_rawseti(L, 3, i);
        luaL_addlstring(&joined, text, length);
    }
    luaL_pushresult(&joined);
    return 2;
}

/* sleep(seconds): native work that holds whatever called it (a frame, the
   launch, an exit function) for real, the way a long native call does */
static int sleep_(lua_State* L)
{
    double seconds = luaL_checknumber(L, 1);
    luaL_argcheck(L, seconds >= 0 && seconds <= 600, 1, "0 to 600");
    stage2dTestSleepFor(seconds);
    return 0;
}

/* sleep_at_exit(seconds): the process's exit holds for that long first, as
   a library whose exit handler waits does */
static double secondsAtExit = 0;

static void sleepAtExit(void)
{
    stage2dTestSleepFor(secondsAtExit);
}

/* Keeps the module loaded to the process's end: the script state's close
   unloads its modules, and a handler or thread of it may run after. */
static int keepLoaded(void* code)
{
    Dl_info self;
    return dladdr(code, &self) && dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

/* The process's exit runs `handler` first, with the seconds the script
   gave (0 to 600) in `seconds`. */
static int holdTheExit(lua_State* L, double* seconds, void (*handler)(void))
{
    *seconds = luaL_checknumber(L, 1);
    luaL_argcheck(L, *seconds >= 0 && *seconds <= 600, 1, "0 to 600");
    /* (a handler of a library unloaded before the exit, as the script
       state's close unloads its modules, runs at the unloading: this one
       stays) */
    if (!keepLoaded((void*)handler)) {
        return luaL_error(L, "cannot keep the module to the exit");
    }
    atexit(handler);
    return 0;
}

static int sleep_at_exit(lua_State* L)
{
    return holdTheExit(L, &secondsAtExit, sleepAtExit);
}

/* Works a fifth of the time (10 ms in every 50) for that many seconds of
   the clock: work that goes on, at little cost to a shared processor. */
static double clockSeconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

static void workFor(double seconds)
{
    const double end = clockSeconds() + seconds;
    while (clockSeconds() < end) {
        const double rest = clockSeconds() + 0.01;
        while (clockSeconds() < rest) {
        }
        stage2dTestSleepFor(0.04);
    }
}

/* join_at_exit(seconds): the process's exit joins a thread that works for
   that long first, as a library's exit handler joins its worker */
static double joinedSeconds = 0;

static void* workJoined(void* unused)
{
    (void)unused;
    workFor(joinedSeconds);
    return NULL;
}

static void joinAtExit(void)
{
    pthread_t thread;
    if (pthread_create(&thread, NULL, workJoined, NULL) == 0) {
        pthread_join(thread, NULL);
    }
}

static int join_at_exit(lua_State* L)
{
    return holdTheExit(L, &joinedSeconds, joinAtExit);
}

/* traced_at_exit(seconds): the process's exit is stopped by a tracer that
   works for that long while it holds the exiting thread, as the leak
   checker's does while it looks at the memory; the thread then waits for
   the tracer's end */
static double tracedSeconds = 0;

static void tracedAtExit(void)
{
    const pid_t traced = (pid_t)syscall(SYS_gettid);
    pid_t tracer;
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    tracer = fork();
    if (tracer == 0) {
        int status = 0;
        if (ptrace(PTRACE_SEIZE, traced, NULL, NULL) == 0 && ptrace(PTRACE_INTERRUPT, traced, NULL, NULL) == 0 &&
            waitpid(traced, &status, __WALL) == traced) {
            workFor(tracedSeconds);
            ptrace(PTRACE_DETACH, traced, NULL, NULL);
        }
        _exit(0);
    }
    if (tracer > 0) {
        while (waitpid(tracer, NULL, 0) < 0 && errno == EINTR) {
        }
    }
}

static int traced_at_exit(lua_State* L)
{
    return holdTheExit(L, &tracedSeconds, tracedAtExit);
}

/* working_thread(): a thread of the module's own that works 3 ms of
   processor time in every 100 ms all along, as a sound library's mixing
   thread does; it takes none of the process's signals */
static void* workALittle(void* unused)
{
    (void)unused;
    for (;;) {
        struct timespec from;
        struct timespec now;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &from);
        do {
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        } while ((double)(now.tv_sec - from.tv_sec) + (double)(now.tv_nsec - from.tv_nsec) * 1e-9 < 0.003);
        stage2dTestSleepFor(0.097);
    }
    return NULL;
}

static int working_thread(lua_State* L)
{
    pthread_t thread;
    pthread_attr_t attributes;
    sigset_t all;
    sigset_t before;
    int made;
    if (!keepLoaded((void*)workALittle)) {
        return luaL_error(L, "cannot keep the module to the exit");
    }
    sigfillset(&all);
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    made = pthread_create(&thread, &attributes, workALittle, NULL) == 0;
    pthread_sigmask(SIG_SETMASK, &before, NULL);
    pthread_attr_destroy(&attributes);
    if (!made) {
        return luaL_error(L, "cannot start the thread");
    }
    return 0;
}

/* The path of the first argument into `into` (of `size` bytes). */
static void checkPath(lua_State* L, char* into, size_t size)
{
    const char* path = luaL_checkstring(L, 1);
    luaL_argcheck(L, strlen(path) < size, 1, "too long");
    strcpy(into, path);
}

/* The file a hold appends "started" to as it begins, when one was named
   with started_file(path): a test learns that the hold is under way. */
static char startedPath[4096];

static int started_file(lua_State* L)
{
    checkPath(L, startedPath, sizeof(startedPath));
    return 0;
}

static void holdStarted(void)
{
    FILE* out;
    if (!startedPath[0] || !(out = fopen(startedPath, "a"))) {
        return;
    }
    fputs("started\n", out);
    fclose(out);
}

/* Native work that is said started and goes on until the file exists (a
   test's word that it has sent the stop); false when it did not come within
   ten minutes. */
static int holdUntilFile(const char* path)
{
    int tries;
    holdStarted();
    for (tries = 0; tries < 60000 && access(path, F_OK) != 0; ++tries) {
        stage2dTestSleepFor(0.01);
    }
    return tries < 60000;
}

/* wait_for_file(path[, seconds]): the hold until the file exists, then for
   `seconds` more; true, or false when the file did not come. */
static int wait_for_file(lua_State* L)
{
    const char* path = luaL_checkstring(L, 1);
    double after = luaL_optnumber(L, 2, 0);
    int came;
    luaL_argcheck(L, after >= 0 && after <= 600, 2, "0 to 600");
    came = holdUntilFile(path);
    if (came) {
        stage2dTestSleepFor(after);
    }
    lua_pushboolean(L, came);
    return 1;
}

/* pass(...): a native observer of a time line's passes ("Enter" among its
   arguments as a pass begins, "Leave" as it ends). The first pass to begin
   is said started and waits, as wait_for_file does, for the file named with
   pass_waits_for(path); the passes begun are counted. */
static int passesBegun = 0;
static char passWaitsFor[4096];

static int pass_waits_for(lua_State* L)
{
    checkPath(L, passWaitsFor, sizeof(passWaitsFor));
    return 0;
}

static int pass(lua_State* L)
{
    int i, entered = 0;
    for (i = 1; i <= lua_gettop(L); ++i) {
        entered = entered || (lua_type(L, i) == LUA_TSTRING && strcmp(lua_tostring(L, i), "Enter") == 0);
    }
    if (entered && passesBegun++ == 0 && passWaitsFor[0]) {
        holdUntilFile(passWaitsFor);
    }
    return 0;
}

/* passes() -> how many passes began */
static int passes(lua_State* L)
{
    lua_pushinteger(L, passesBegun);
    return 1;
}

/* fill_pipe(file): the pipe behind a file of io.popen's written until it
   takes no more, and a few bytes more left waiting in the file for its
   close: what a program that stopped reading its input leaves */
static int fill_pipe(lua_State* L)
{
    FILE** file = (FILE**)luaL_checkudata(L, 1, LUA_FILEHANDLE);
    char block[4096];
    int fd;
    int flags;
    luaL_argcheck(L, *file != NULL, 1, "a closed file");
    fd = fileno(*file);
    flags = fcntl(fd, F_GETFL);
    memset(block, 'x', sizeof(block));
    fflush(*file);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    while (write(fd, block, sizeof(block)) > 0) {
    }
    /* (what is left of the last block, should it not have fitted) */
    while (write(fd, block, 1) > 0) {
    }
    fcntl(fd, F_SETFL, flags);
    fputs("waiting", *file);
    return 0;
}

/* rawset(t, key, value) -> t, written as C modules write into a table they
   are given (lfs.attributes(path, t) fills t so): lua_rawset, which no
   script function sees */
static int rawset(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    luaL_checkany(L, 3);
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 1;
}

static const luaL_Reg functions[] = {
    { "sum", sum },
    { "repeat", repeat },
    { "sleep", sleep_ },
    { "sleep_at_exit", sleep_at_exit },
    { "join_at_exit", join_at_exit },
    { "traced_at_exit", traced_at_exit },
    { "started_file", started_file },
    { "wait_for_file", wait_for_file },
    { "pass", pass },
    { "pass_waits_for", pass_waits_for },
    { "passes", passes },
    { "rawset", rawset },
    { "fill_pipe", fill_pipe },
    { "working_thread", working_thread },
    { NULL, NULL },
};

int luaopen_stage2d_test_cmodule(lua_State* L)
{
    luaL_register(L, "stage2d_test_cmodule", functions);
    return 1;
}
