/*
 * Gives drawing tests one shared headless context and the means to read back what they drew.
 * GLTest::SetUp makes the context current and clears old errors, so that an error found in
 * TearDown belongs to the test between them. The read helpers work on whatever context and frame
 * buffer are bound, so they need that setup first.
 */
#include "support/GLTestFixture.h"

#include <cstdlib>
#include <sstream>

#include "platform/CCGL.h"

namespace stage2d {
namespace test {

CCGLContextLinux* sharedGLContext()
{
    static CCGLContextLinux* s_pContext = nullptr;
    if (!s_pContext) {
        // A failed creation leaves the pointer null, so the next call tries again and reports
        // again.
        s_pContext = CCGLContextLinux::createHeadless(640, 960);
        if (!s_pContext) {
            ADD_FAILURE() << "no headless EGL context: " << CCGLContextLinux::lastError();
            return nullptr;
        }
        // Freed at exit so leak checks see only real leaks.
        atexit([] { delete s_pContext; s_pContext = nullptr; });
    }
    return s_pContext;
}

RGBA readPixel(int x, int y)
{
    unsigned char p[4] = { 0, 0, 0, 0 };
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return RGBA{ p[0], p[1], p[2], p[3] };
}

int darkPixels(int x, int y, int w, int h)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // Rows must be packed tightly to fit the buffer: with an alignment of 8, a width of 3 would
    // take 16 bytes a row instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int n = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // Alpha is ignored, so transparent black counts as dark, while (100, 0, 0) does not.
        n += pixels[i] < 100 && pixels[i + 1] < 100 && pixels[i + 2] < 100;
    }
    return n;
}

std::vector<unsigned char> readTexture(unsigned int texture, int w, int h)
{
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    GLuint reader = 0;
    glGenFramebuffers(1, &reader);
    glBindFramebuffer(GL_FRAMEBUFFER, reader);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<unsigned char> pixels;
    if (w > 0 && h > 0 && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    // Runs for an incomplete frame buffer as well, so the caller's binding returns on both paths.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    glDeleteFramebuffers(1, &reader);
    return pixels;
}

bool nearColor(const RGBA& actual, const RGBA& expected, int tolerance)
{
    for (int i = 0; i < 4; ++i) {
        // The bound is inclusive: with a tolerance of 3, 252 matches 255 and 251 does not.
        if (std::abs(actual[i] - expected[i]) > tolerance) {
            return false;
        }
    }
    return true;
}

std::string toString(const RGBA& c)
{
    std::ostringstream s;
    s << "(" << c[0] << "," << c[1] << "," << c[2] << "," << c[3] << ")";
    return s.str();
}

void GLTest::SetUp()
{
    m_pContext = sharedGLContext();
    ASSERT_NE(m_pContext, nullptr);
    ASSERT_TRUE(m_pContext->makeCurrent()) << CCGLContextLinux::lastError();
    // glGetError hands out one recorded error at a time, hence the loop.
    while (glGetError() != GL_NO_ERROR) {
    }
}

void GLTest::TearDown()
{
    // TearDown runs even when SetUp failed, and without a context there is no error state to ask
    // for.
    if (m_pContext) {
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the test left a GL error";
    }
}

} // namespace test
} // namespace stage2d
