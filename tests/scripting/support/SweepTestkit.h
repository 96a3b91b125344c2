#ifndef STAGE2D_TESTS_SCRIPTING_SUPPORT_SWEEPTESTKIT_H
#define STAGE2D_TESTS_SCRIPTING_SUPPORT_SWEEPTESTKIT_H

struct lua_State;

namespace stage2d_test {

// Adds the table "sweepkit" of the generated argument sweep's native helpers to
// the table on top of the stack (testkit).
void registerSweepTestkit(lua_State* L);

} // namespace stage2d_test

#endif
