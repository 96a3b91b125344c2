#ifndef STAGE2D_TESTS_SUPPORT_GLTESTFIXTURE_H
#define STAGE2D_TESTS_SUPPORT_GLTESTFIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/linux/CCGLContextLinux.h"

namespace stage2d {
namespace test {

// The process-wide headless context every drawing test shares (640 x 960,
// the design size). Created on first use; a missing EGL is a hard failure.
CCGLContextLinux* sharedGLContext();

using RGBA = std::array<int, 4>;

// Reads one pixel of the current surface, in GL coordinates (origin at the
// bottom left).
RGBA readPixel(int x, int y);

// Pixels drawn dark (each colour channel below 100) in the rectangle, in GL
// coordinates, read at once.
int darkPixels(int x, int y, int w, int h);

// The RGBA bytes of a w x h texture, row by row from its first, read
// through a frame buffer of their own (the one bound before is bound
// again); empty when the texture cannot be attached to one.
std::vector<unsigned char> readTexture(unsigned int texture, int w, int h);

// True when every channel is within `tolerance` levels.
bool nearColor(const RGBA& actual, const RGBA& expected, int tolerance = 3);

std::string toString(const RGBA& c);

// Makes the shared context current before each test and checks that the
// test left no GL error behind.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CCGLContextLinux* context() const { return m_pContext; }

private:
    CCGLContextLinux* m_pContext = nullptr;
};

#define EXPECT_PIXEL_NEAR(x, y, expected, tol)                                                  \
    do {                                                                                        \
        ::stage2d::test::RGBA actual__ = ::stage2d::test::readPixel((x), (y));                  \
        EXPECT_TRUE(::stage2d::test::nearColor(actual__, (expected), (tol)))                    \
            << "pixel (" << (x) << "," << (y) << ") is " << ::stage2d::test::toString(actual__) \
            << ", expected " << ::stage2d::test::toString(expected);                            \
    } while (0)

} // namespace test
} // namespace stage2d

#endif
