#ifndef STAGE2D_LUA_CCLUATHREADFIELDS_H
#define STAGE2D_LUA_CCLUATHREADFIELDS_H

// What a Lua 5.1 thread keeps that its interface neither shows nor sets:
// whether hooks may run now (Lua turns them off inside a hook and a `__gc`).
// The stop's cut needs it to reach a script that loops where hooks are off.
// It is written through a mirror of the thread's layout in the Lua library
// this host links (Debian's Lua 5.1.5 built as C++), checked against that
// library once before first use; when the check fails it is never touched,
// and the cut does without it.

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
// handler; does nothing unless the field is known.
CC_DLL void ccLuaAllowHooks(lua_State* L);

NS_CC_END

#endif
