#ifndef STAGE2D_LUA_CCLUATHREADFIELDS_H
#define STAGE2D_LUA_CCLUATHREADFIELDS_H

// Two things a Lua 5.1 thread keeps that its interface neither shows nor
// sets: whether hooks may run now (Lua turns them off inside a hook and a
// `__gc`) and whether an error raised now goes to a message handler. The
// stop needs both to reach a script that loops where hooks are off. They
// are read and written through a mirror of the thread's layout in the Lua
// library this host links (Debian's Lua 5.1.5 built as C++), checked
// against that library once before first use; when the check fails they
// are never touched, and the stop does without them.

#include "lua.hpp"

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Checks the mirror against the library (once; later calls answer at once).
// Not in a signal handler.
CC_DLL bool ccLuaThreadFieldsCheck();
// What the check found; false before it ran. Safe in a signal handler.
CC_DLL bool ccLuaThreadFieldsKnown();

// Lets hooks run on the thread again, whatever turned them off: a hook or
// `__gc` running there is reached by the next hook event. Safe in a signal
// handler; does nothing unless the fields are known.
CC_DLL void ccLuaAllowHooks(lua_State* L);
// Whether an error raised on the thread now calls a message handler (an
// xpcall's, or the one a protected call from native code gave); false
// unless the fields are known.
CC_DLL bool ccLuaHasMessageHandler(lua_State* L);

NS_CC_END

#endif
