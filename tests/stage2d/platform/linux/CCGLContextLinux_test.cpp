/*
 * Checks the headless GL context by querying its format, reading back cleared pixels and replacing
 * an entry of the dispatch table. The tests draw through the fixture's context, except the last,
 * which needs none because creation must fail.
 */
#include "support/GLTestFixture.h"

#include "platform/CCGL.h"

using namespace stage2d;
using namespace stage2d::test;

TEST_F(GLTest, HeadlessSurfaceHasTheRequestedFormat)
{
    EXPECT_EQ(context()->getWidth(), 640);
    EXPECT_EQ(context()->getHeight(), 960);
    GLint bits[6] = {};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    glGetIntegerv(GL_ALPHA_BITS, &bits[3]);
    glGetIntegerv(GL_DEPTH_BITS, &bits[4]);
    glGetIntegerv(GL_STENCIL_BITS, &bits[5]);
    EXPECT_EQ(bits[0], 8);
    EXPECT_EQ(bits[1], 8);
    EXPECT_EQ(bits[2], 8);
    EXPECT_EQ(bits[3], 8);
    // Depth may be deeper than asked for, unlike the exact colour and stencil sizes.
    EXPECT_GE(bits[4], 24);
    EXPECT_EQ(bits[5], 8);
}

TEST_F(GLTest, ClearColourReadsBack)
{
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // 0.5 * 255 is 127.5, so 127 and 128 are both accepted.
    EXPECT_PIXEL_NEAR(0, 0, (RGBA{ 255, 128, 0, 255 }), 1);
    EXPECT_PIXEL_NEAR(639, 959, (RGBA{ 255, 128, 0, 255 }), 1);

    glEnable(GL_SCISSOR_TEST);
    glScissor(10, 20, 5, 5);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // The scissor box covers x 10 to 14 and y 20 to 24, so x = 9 below lies just outside.
    EXPECT_PIXEL_NEAR(12, 22, (RGBA{ 0, 0, 255, 255 }), 1);
    EXPECT_PIXEL_NEAR(9, 22, (RGBA{ 255, 128, 0, 255 }), 1);
}

TEST_F(GLTest, ExtensionEntriesComeFromTheContext)
{
    EXPECT_NE(g_gl.GenVertexArraysOES, nullptr);
    EXPECT_NE(g_gl.MapBufferOES, nullptr);
}

namespace {
int s_clearCalls = 0;
GLbitfield s_lastMask = 0;
void recordingClear(GLbitfield mask)
{
    ++s_clearCalls;
    s_lastMask = mask;
}
} // namespace

TEST_F(GLTest, DispatchEntriesCanBeWrappedAndReset)
{
    s_clearCalls = 0;
    g_gl.Clear = &recordingClear;
    glClear(GL_DEPTH_BUFFER_BIT);
    glDispatchReset();
    EXPECT_EQ(s_clearCalls, 1);
    EXPECT_EQ(s_lastMask, static_cast<GLbitfield>(GL_DEPTH_BUFFER_BIT));
    glClear(GL_COLOR_BUFFER_BIT);
    // Still one call, so the reset removed the wrapper.
    EXPECT_EQ(s_clearCalls, 1);
}

TEST(GLContextLinux, RefusesAnEmptySurface)
{
    EXPECT_EQ(CCGLContextLinux::createHeadless(0, 10), nullptr);
    EXPECT_FALSE(CCGLContextLinux::lastError().empty());
}
