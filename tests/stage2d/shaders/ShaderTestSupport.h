#ifndef STAGE2D_TESTS_SHADERS_SHADERTESTSUPPORT_H
#define STAGE2D_TESTS_SHADERS_SHADERTESTSUPPORT_H

#include <vector>

#include "CCDirector.h"
#include "platform/CCGL.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "support/GLTestFixture.h"

namespace stage2d {
namespace test {

// A GL test that starts from an invalidated state cache and leaves GL the
// way other tests expect it: no program, no blending, no attribute arrays,
// no shader cache. Its own director (the time uniforms read its frame count)
// goes with it.
class ShaderTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        ccGLInvalidateStateCache();
        CCDirector::sharedDirector();
    }

    void TearDown() override
    {
        CCShaderCache::purgeSharedShaderCache();
        ccGLInvalidateStateCache();
        glDisableVertexAttribArray(kCCAttribLocationPosition);
        glDisableVertexAttribArray(kCCAttribLocationColor);
        glDisableVertexAttribArray(kCCAttribLocationTexCoords);
        glDisable(GL_BLEND);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
        ccGLInvalidateStateCache();
        CCDirector::sharedDirector()->release();
        GLTest::TearDown();
    }
};

// Reads a float uniform (or the first n floats of a vector or matrix).
inline std::vector<float> uniformValues(GLuint program, GLint location, int n)
{
    std::vector<float> v(16, 0.0f);
    glGetUniformfv(program, location, v.data());
    v.resize(n);
    return v;
}

} // namespace test
} // namespace stage2d

#endif
