/*
 * Measures what it costs to set up the GL state of a sprite that shares everything with the one
 * before it. One benchmark goes through the engine's state and uniform caches, the other sends the
 * calls straight to the driver. Both use one headless context and the same shared shader program,
 * and nothing is drawn. Each ends by purging the shader cache and invalidating the state cache, so
 * the next starts with neither.
 */
#include <benchmark/benchmark.h>

#include "platform/CCGL.h"
#include "platform/linux/CCGLContextLinux.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"

using namespace stage2d;

namespace {

CCGLContextLinux* context()
{
    // Made on the first call and kept. A failure is kept too: null comes back on later calls, and
    // each benchmark then skips itself.
    static CCGLContextLinux* s_pContext = [] {
        CCGLContextLinux* c = CCGLContextLinux::createHeadless(64, 64);
        if (c) {
            c->makeCurrent();
        }
        return c;
    }();
    return s_pContext;
}

// Column by column, as GL reads it: the identity with a move by (5, 6, 0) in the last four.
const GLfloat kMatrix[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1 };

// The GL state a sprite sets before each draw, when consecutive sprites share
// program, texture, blending and matrix: through the state and uniform
// caches (the engine's way) ...
void BM_DrawSetupCached(benchmark::State& state)
{
    if (!context()) {
        state.SkipWithError("no headless EGL context");
        return;
    }
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor);
    GLint mvp = program->getBuiltinUniformLocation(kCCUniformMVPMatrix);
    GLuint texture = 0;
    // Only a name is needed, since the loop binds the texture but never samples it.
    glGenTextures(1, &texture);
    for (auto _ : state) {
        program->use();
        program->setUniformLocationWithMatrix4fv(mvp, kMatrix, 1);
        ccGLBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        ccGLBindTexture2D(texture);
        ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagColor | kCCAttribFlagTexCoords);
    }
    ccGLDeleteTexture(texture);
    CCShaderCache::purgeSharedShaderCache();
    ccGLInvalidateStateCache();
}
BENCHMARK(BM_DrawSetupCached);

// ... and the same calls sent to the driver every time (baseline).
void BM_DrawSetupUncached(benchmark::State& state)
{
    if (!context()) {
        state.SkipWithError("no headless EGL context");
        return;
    }
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor);
    GLint mvp = program->getBuiltinUniformLocation(kCCUniformMVPMatrix);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    for (auto _ : state) {
        glUseProgram(program->getProgram());
        glUniformMatrix4fv(mvp, 1, GL_FALSE, kMatrix);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindVertexArrayOES(0);
        glEnableVertexAttribArray(kCCAttribLocationPosition);
        glEnableVertexAttribArray(kCCAttribLocationColor);
        glEnableVertexAttribArray(kCCAttribLocationTexCoords);
    }
    glDeleteTextures(1, &texture);
    CCShaderCache::purgeSharedShaderCache();
    // The raw calls above changed GL behind the cache's back, so what it remembers may no longer
    // hold.
    ccGLInvalidateStateCache();
}
BENCHMARK(BM_DrawSetupUncached);

} // namespace
