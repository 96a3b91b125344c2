#ifndef STAGE2D_LUA_STAGE2DLUALOADER_H
#define STAGE2D_LUA_STAGE2DLUALOADER_H

#include "lua.hpp"

#include <string>

extern "C" {

// The module searcher that lets require find scripts through the engine's
// file lookup: "ui.main", "ui/main.lua" and "ui.main.lua" all read
// "ui/main.lua". Returns the compiled chunk, or require's not-found note
// when no file was read ("\n\t" and stage2dLuaMissingModule's line, one
// line of require's list), saying nothing itself: a module a later searcher
// finds is no failure. A file that does not compile raises
// "error loading module <name> from file <file> :\n\t<message>".
int stage2d_lua_loader(lua_State* L);
}

// The searcher's line for a module whose file it did not read:
// "can not get file data of <file>".
std::string stage2dLuaMissingModule(const char* name);

#endif
