#ifndef STAGE2D_TESTS_SCRIPTING_SUPPORT_LUANETTESTKIT_H
#define STAGE2D_TESTS_SCRIPTING_SUPPORT_LUANETTESTKIT_H

#include "tolua++.h"

namespace stage2d_test {

// Adds the servers, the wall clock, the sleep and the waits' bound
// (eventDeadline, in seconds) to the table "testkit" (LuaNetTestkit.cpp
// lists them).
void openNetTestkit(lua_State* L);
// Stops the servers a script left running.
void closeNetTestkit();

} // namespace stage2d_test

#endif
