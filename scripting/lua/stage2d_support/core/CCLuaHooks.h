#ifndef STAGE2D_LUA_CCLUAHOOKS_H
#define STAGE2D_LUA_CCLUAHOOKS_H

// Hooks of the script threads: the scripts' own (debug.sethook) and the
// stop's cut. A stop lets the script that runs go on to its end; only when
// the stop cuts the work (its grace of processor time is used up, or a
// second stop came) does the thread that runs get the cut's hook, which
// raises the stop's error at every instruction, in whatever runs there (a
// coroutine, a hook, a `__gc`, a message handler), and every thread a
// native call or a resume enters later gets it then. Until the cut no
// thread has a hook the scripts did not set, so they pay nothing for the
// stop. Scripts see and set their own hooks only, as under plain Lua.

#include "lua.hpp"

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// The error of a script the cut interrupts.
CC_DLL extern const char* const kLuaStopMessage;

// Replaces debug.sethook and debug.gethook of the state by the host's.
CC_DLL void ccLuaOpenHooks(lua_State* L);

// A thread L makes at index `thread` takes L's own hook as a script sees it
// (Lua copies what L has installed, which may be the cut's): its mask and
// count, not its function.
CC_DLL void ccLuaInheritHook(lua_State* L, int thread);

// Gives the thread the cut's hook when the stop cuts the work; for a native
// call or a resume that enters it (main thread only).
CC_DLL void ccLuaHearCutOnEntry(lua_State* L);

// The stop's cutter: the script thread that runs is interrupted at its
// next instruction, even inside a hook or a `__gc`. Safe in a signal
// handler on the main thread.
CC_DLL void ccLuaCutRunningScript(void* unused);

NS_CC_END

#endif
