#ifndef STAGE2D_TESTS_GAME_RECORDINGGAME_H
#define STAGE2D_TESTS_GAME_RECORDINGGAME_H

#include <string>
#include <vector>

#include "lua.hpp"

// The recording game of the fixtures (Game/fixtures/recording).
inline std::string recordingGameFolder()
{
    return std::string(STAGE2D_CLIENT_FIXTURES) + "/recording/";
}

// package.path of a state with Lua's own libraries: stock Lua's entries.
inline std::string stockLuaPath()
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    const std::string path = lua_tostring(L, -1);
    lua_close(L);
    return path;
}

// What it records while the client starts it, up to its launch: the debug
// global, the three path globals, the search paths with the download folder
// first, the script search path (the game's folders, then stock Lua's), what
// it gets from two Lua libraries installed on the system (Debian's
// lua-dkjson and lua-inspect), and what it reads through the shell's
// libraries (the application id and analytics channel the store channel set
// before the start). Both folders end in "/".
inline std::vector<std::string> recordingGameStartUp(const std::string& game, const std::string& writable)
{
    const std::string download = writable + "Download/";
    return {
        "start STAGE2D_DEBUG=1",
        "RESOURCE_PATH " + game,
        "DOWNLOAD_PATH " + download,
        "WRITABLE_PATH " + writable,
        "searchpath 1 " + download,
        "searchpath 2 ",
        "package.path " + download + "/?.lua;" + game + "/?.lua;" + stockLuaPath(),
        "stock [1,2] { 1, 2 }",
        "shell pp P10365 ios 88",
        "launch",
    };
}

#endif
