#ifndef STAGE2D_LUA_CCLUAHOOKS_H
#define STAGE2D_LUA_CCLUAHOOKS_H

// Hooks of the script threads: the scripts' own (debug.sethook) and the
// stop's. No thread has a hook while no stop is asked for and no script set
// one, so scripts pay nothing for the stop until it comes. When it comes,
// the thread that runs gets the stop's hook (from the signal handler, or
// the thread that asked), and every thread a native call or a resume
// enters later gets it then. Scripts see and set their own hooks only, as
// under plain Lua; the stop's hook calls theirs for the events they asked.

#include "lua.hpp"

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// The error of a script the stop interrupts.
CC_DLL extern const char* const kLuaStopMessage;

// Replaces debug.sethook and debug.gethook of the state by the host's.
CC_DLL void ccLuaOpenHooks(lua_State* L);

// A thread L makes at index `thread` takes L's own hook as a script sees it
// (Lua copies what L has installed, which may be the stop's): its mask and
// count, not its function.
CC_DLL void ccLuaInheritHook(lua_State* L, int thread);

// Gives the thread the stop's hook when a stop was asked for; for a native
// call or a resume that enters it (main thread only).
CC_DLL void ccLuaHearStopOnEntry(lua_State* L);

// The stop's interrupter: the script thread that runs hears the stop at its
// next instruction, even inside a hook or a `__gc`. Safe in a signal
// handler and on any thread.
CC_DLL void ccLuaInterruptRunningScript(void* unused);

NS_CC_END

#endif
