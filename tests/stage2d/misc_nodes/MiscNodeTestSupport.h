#ifndef STAGE2D_TESTS_MISC_NODES_MISCNODETESTSUPPORT_H
#define STAGE2D_TESTS_MISC_NODES_MISCNODETESTSUPPORT_H

#include <array>

#include "kmath/GL/matrix.h"
#include "support/DirectorTestSupport.h"
#include "support/GLCallRecorder.h"
#include "textures/CCTexture2D.h"

namespace stage2d_test {

// A director with a 640 x 960 window in the 2D projection, a cleared
// surface, blending off. The GL state the nodes touch is put back to the
// defaults afterwards.
class MiscNodeTest : public DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        director->setProjection(stage2d::kCCDirectorProjection2D);
        stage2d::ccGLBlendFunc(GL_ONE, GL_ZERO);
        glClearColor(0, 0, 0, 0);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_STENCIL_TEST);
        glStencilMask(~0u);
        glStencilFunc(GL_ALWAYS, 0, ~0u);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClearDepthf(1);
        glClearStencil(0);
        glDisableVertexAttribArray(stage2d::kCCAttribLocationTexCoords);
        glBindTexture(GL_TEXTURE_2D, 0);
        DirectorTest::TearDown();
    }

    // A texture of w x h texels of one colour, owned by the pool.
    static stage2d::CCTexture2D* solidTexture(int w, int h, std::array<unsigned char, 4> rgba)
    {
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            std::copy(rgba.begin(), rgba.end(), pixels.begin() + static_cast<long>(i));
        }
        stage2d::CCTexture2D* texture = new stage2d::CCTexture2D();
        texture->initWithData(pixels.data(), stage2d::kCCTexture2DPixelFormat_RGBA8888, w, h,
                              stage2d::CCSizeMake(static_cast<float>(w), static_cast<float>(h)));
        texture->setAliasTexParameters();
        texture->autorelease();
        return texture;
    }

    static stage2d::ccColor4F red() { return stage2d::ccc4f(1, 0, 0, 1); }

    static const stage2d::test::RGBA kRed;
    static const stage2d::test::RGBA kNone;
};

inline const stage2d::test::RGBA MiscNodeTest::kRed = {255, 0, 0, 255};
inline const stage2d::test::RGBA MiscNodeTest::kNone = {0, 0, 0, 0};

} // namespace stage2d_test

#endif
