/*
 * Fills the global table of GL function pointers: core entries from the linked GLES2 symbols
 * during static initialisation, extension entries through eglGetProcAddress on request.
 */
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <EGL/egl.h>

#define STAGE2D_GL_DISPATCH_IMPL
#include "platform/CCGL.h"

namespace stage2d {

static GLDispatch makeCoreDispatch()
{
    GLDispatch d{};
#define STAGE2D_GL_INIT(name, member) d.member = &::name;
    STAGE2D_GL_CORE_FUNCTIONS(STAGE2D_GL_INIT)
#undef STAGE2D_GL_INIT
    return d;
}

GLDispatch g_gl = makeCoreDispatch();

void glDispatchLoadExtensions()
{
// A non-null result does not prove the extension is supported; that needs the extension string.
#define STAGE2D_GL_LOAD(name, member, type) g_gl.member = reinterpret_cast<type>(eglGetProcAddress(#name));
    STAGE2D_GL_EXT_FUNCTIONS(STAGE2D_GL_LOAD)
#undef STAGE2D_GL_LOAD
}

void glDispatchReset()
{
    // Replaces the whole table, extension entries included, so those must be looked up again
    // afterwards.
    g_gl = makeCoreDispatch();
    glDispatchLoadExtensions();
}

} // namespace stage2d
