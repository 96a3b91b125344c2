#ifndef STAGE2D_LUA_STAGE2DLUALOADER_H
#define STAGE2D_LUA_STAGE2DLUALOADER_H

#include "lua.hpp"

extern "C" {

// The module searcher that lets require find scripts through the engine's
// file lookup: "ui.main", "ui/main.lua" and "ui.main.lua" all read
// "ui/main.lua". Returns the compiled chunk, or the module name (require's
// not-found note) when no file was read; a file that does not compile raises
// "error loading module <name> from file <file> :\n\t<message>".
int stage2d_lua_loader(lua_State* L);
}

#endif
