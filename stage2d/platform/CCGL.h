#ifndef STAGE2D_PLATFORM_CCGL_H
#define STAGE2D_PLATFORM_CCGL_H

// The one way the engine reaches OpenGL ES 2.0. Every gl* name used after
// this header resolves to an entry of the dispatch table `g_gl`, so tests can
// replace single entries (g_gl.Clear for glClear) to record or fake calls; `glDispatchReset` puts the
// real functions back.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "gl_functions.inc"

namespace stage2d {

struct GLDispatch {
#define STAGE2D_GL_MEMBER(name, member) decltype(&::name) member;
    STAGE2D_GL_CORE_FUNCTIONS(STAGE2D_GL_MEMBER)
#undef STAGE2D_GL_MEMBER
#define STAGE2D_GL_EXT_MEMBER(name, member, type) type member;
    STAGE2D_GL_EXT_FUNCTIONS(STAGE2D_GL_EXT_MEMBER)
#undef STAGE2D_GL_EXT_MEMBER
};

extern GLDispatch g_gl;

// Restores every core entry to the real function and reloads the extension
// entries from the current EGL context (null where the driver lacks them).
void glDispatchReset();

// Loads the extension entries; called once a context is current.
void glDispatchLoadExtensions();

} // namespace stage2d

#ifndef STAGE2D_GL_DISPATCH_IMPL
#include "gl_names.inc"
#endif

#endif
