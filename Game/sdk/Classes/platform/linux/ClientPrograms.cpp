#include "ClientPrograms.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdio_ext.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lua.hpp"
#include "platform/linux/CCFrameClock.h"

extern char** environ;

namespace {

struct Program {
    FILE* file;
    pid_t pid;
    std::string command;
};

// the programs whose files are open, and those left running at the end
// (main thread)
std::vector<Program> s_open;
std::vector<Program> s_leftRunning;
// seconds of the monotonic clock until which the programs are waited for
// once the game has ended; 0 while it runs
double s_endsBy = 0;

// milliseconds until the end's time is up, 0 at the least
int msLeft()
{
    return std::max(0, static_cast<int>(std::ceil((s_endsBy - stage2d::CCSystemClock::seconds()) * 1000)));
}

// As Lua's io library answers: true, or nil, the error and its number.
int pushResult(lua_State* L, bool ok, const char* name)
{
    const int error = errno;
    if (ok) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushnil(L);
    if (name) {
        lua_pushfstring(L, "%s: %s", name, strerror(error));
    } else {
        lua_pushfstring(L, "%s", strerror(error));
    }
    lua_pushinteger(L, error);
    return 3;
}

// The command run through the shell, its output read or its input written
// by the file; null with errno set when it could not be started.
FILE* start(const char* command, const char* mode)
{
    // (as popen takes them: "r" or "w", and "e", which the file always is)
    const bool reads = mode[0] == 'r';
    if ((!reads && mode[0] != 'w') || (mode[1] != '\0' && (mode[1] != 'e' || mode[2] != '\0'))) {
        errno = EINVAL;
        return nullptr;
    }
    fflush(nullptr);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return nullptr;
    }
    const int own = reads ? ends[0] : ends[1];
    const int theirs = reads ? ends[1] : ends[0];
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // (its end becomes the program's standard output or input; the other
    // programs' files, as this one, stay the client's)
    posix_spawn_file_actions_adddup2(&files, theirs, reads ? STDOUT_FILENO : STDIN_FILENO);
    char shell[] = "sh";
    char option[] = "-c";
    std::string text = command;
    char* argv[] = { shell, option, &text[0], nullptr };
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, "/bin/sh", &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    close(theirs);
    FILE* file = spawned == 0 ? fdopen(own, reads ? "r" : "w") : nullptr;
    if (!file) {
        const int error = spawned != 0 ? spawned : errno;
        close(own);
        if (spawned == 0) {
            waitpid(pid, nullptr, 0);
        }
        errno = error;
        return nullptr;
    }
    s_open.push_back({ file, pid, command });
    return file;
}

// Waits for the program to end; its wait's result, as waitpid's.
pid_t waitFor(pid_t pid)
{
    pid_t waited;
    int status;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return waited;
}

// Closes a program's file at the game's end: what waits to go to the
// program goes while it takes it, until the time is up (what it does not
// take by then is dropped); then it is waited for until then, and left
// running after.
void closeAtTheEnd(const Program& program)
{
    const int fd = fileno(program.file);
    if (__fwriting(program.file) && __fpending(program.file) > 0) {
        pollfd writable = { fd, POLLOUT, 0 };
        while (poll(&writable, 1, msLeft()) < 0 && errno == EINTR) {
        }
    }
    // (a full pipe takes no more now: the close does not wait for it)
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fclose(program.file);
    for (;;) {
        const pid_t waited = waitpid(program.pid, nullptr, WNOHANG);
        if (waited != 0 && !(waited < 0 && errno == EINTR)) {
            return;
        }
        if (msLeft() == 0) {
            s_leftRunning.push_back(program);
            return;
        }
        // (a program that has its end of file ends within moments)
        timespec pause = { 0, 10000000 };
        nanosleep(&pause, nullptr);
    }
}

// The file's close, for io.close, file:close and the collector: as Lua's
// close of a program's file until the game has ended.
int closeProgram(lua_State* L)
{
    FILE** pFile = static_cast<FILE**>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
    FILE* file = *pFile;
    *pFile = nullptr;
    const auto found =
        std::find_if(s_open.begin(), s_open.end(), [file](const Program& program) { return program.file == file; });
    if (found == s_open.end()) {
        errno = EBADF;
        return pushResult(L, false, nullptr);
    }
    const Program program = *found;
    s_open.erase(found);
    if (s_endsBy > 0) {
        closeAtTheEnd(program);
        return pushResult(L, true, nullptr);
    }
    const bool closed = fclose(program.file) == 0;
    const int error = errno;
    const bool waited = waitFor(program.pid) >= 0;
    if (waited) {
        errno = error;
    }
    return pushResult(L, closed && waited, nullptr);
}

// io.popen(command [, mode]): a file of the io library, closed by
// closeProgram (its environment's __close, as the library's own files say
// how they close).
int openProgram(lua_State* L)
{
    const char* command = luaL_checkstring(L, 1);
    const char* mode = luaL_optstring(L, 2, "r");
    FILE** pFile = static_cast<FILE**>(lua_newuserdata(L, sizeof(FILE*)));
    *pFile = nullptr;
    luaL_getmetatable(L, LUA_FILEHANDLE);
    lua_setmetatable(L, -2);
    *pFile = start(command, mode);
    return *pFile ? 1 : pushResult(L, false, command);
}

// The command as the line names it: on one line, and not too long.
std::string commandInLine(const std::string& command)
{
    const size_t kLongest = 100;
    std::string text;
    for (char c : command.substr(0, kLongest)) {
        text += static_cast<unsigned char>(c) < ' ' ? ' ' : c;
    }
    return command.size() > kLongest ? text + "..." : text;
}

} // namespace

namespace ClientPrograms {

int open(lua_State* L)
{
    lua_getglobal(L, "io");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, openProgram);
        // (a file takes the environment of the function that makes it)
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, closeProgram);
        lua_setfield(L, -2, "__close");
        lua_setfenv(L, -2);
        lua_setfield(L, -2, "popen");
    }
    lua_pop(L, 1);
    return 0;
}

void gameEnded(double seconds)
{
    if (s_endsBy == 0) {
        s_endsBy = stage2d::CCSystemClock::seconds() + std::max(seconds, 0.001);
    }
}

void closeAll()
{
    while (!s_open.empty()) {
        const Program program = s_open.back();
        s_open.pop_back();
        closeAtTheEnd(program);
    }
}

std::string leftRunningLine()
{
    if (s_leftRunning.empty()) {
        return std::string();
    }
    std::string line = "not waiting for the programs the game left running:";
    for (size_t i = 0; i < s_leftRunning.size(); ++i) {
        line += (i ? ", " : " ") + std::to_string(s_leftRunning[i].pid) + " (" +
                commandInLine(s_leftRunning[i].command) + ")";
    }
    s_leftRunning.clear();
    return line;
}

} // namespace ClientPrograms
