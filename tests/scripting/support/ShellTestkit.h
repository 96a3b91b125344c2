#ifndef STAGE2D_TESTS_SCRIPTING_SUPPORT_SHELLTESTKIT_H
#define STAGE2D_TESTS_SCRIPTING_SUPPORT_SHELLTESTKIT_H

struct lua_State;

namespace stage2d_test {

// Opens the libraries the client opens after the engine's, as it opens
// them: the built-in ones in their order, then the store library that the
// store-channel build registers.
void openClientLuaLibraries(lua_State* L);

// Adds the table "shell" to the table on top of the stack (testkit): the
// shell's state that scripts cannot see (the local-notification schedule,
// the store kit and its delegate, the analytics ids) and a log capture.
// Notifications are kept in a temporary folder on a fixed clock.
void registerShellTestkit(lua_State* L);

// Lets go of the shell's singletons; before the script engine goes.
void purgeShell();

} // namespace stage2d_test

#endif
