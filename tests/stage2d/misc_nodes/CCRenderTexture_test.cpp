/*
 * Drives CCRenderTexture against a live GL context and checks what it leaves behind. The tests
 * open a pass, draw a coloured quad straight into it, close it, and then look at the GL state, at
 * the picture read back through newCCImage, at saved PNG files or at pixels on screen. Several
 * tests first bind a frame buffer of their own and set unusual state, so that restoring the
 * previous values can be told apart from resetting to defaults. GL state and the director are
 * shared between tests, so the fixtures put them back in TearDown.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "MiscNodeTestSupport.h"
#include "misc_nodes/CCRenderTexture.h"
#include "platform/CCFileUtils.h"
#include "platform/CCImage.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "sprite_nodes/CCSprite.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace stage2d;
using namespace stage2d_test;
using stage2d::test::RGBA;

namespace {

GLint intState(GLenum name)
{
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

std::array<GLint, 4> viewport()
{
    std::array<GLint, 4> v{};
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

std::array<GLfloat, 4> clearColour()
{
    std::array<GLfloat, 4> v{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, v.data());
    return v;
}

// Expects four bytes per pixel and tightly packed rows, with row 0 first in memory. In a 100 pixel
// wide image (10, 45) starts at byte (45 * 100 + 10) * 4 = 18040. The coordinates are not checked
// against the image size.
RGBA imagePixel(CCImage* image, int x, int y)
{
    const unsigned char* p = image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * 4;
    return RGBA{p[0], p[1], p[2], p[3]};
}

// Compares the bytes, not the values within a tolerance. This suits a matrix that was pushed and
// popped again, which comes back bit for bit, but not one that was calculated anew.
bool sameRenderMatrix(const kmMat4& a, const kmMat4& b)
{
    return memcmp(a.mat, b.mat, sizeof(a.mat)) == 0;
}

// Reads the colour type from the PNG header: 8 bytes of signature, 8 of chunk length and type, 4
// each of width and height and 1 of bit depth put it at byte 25. Gives -1 if the file cannot be
// opened or has fewer than 26 bytes. The signature itself is not checked.
int pngColourType(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        return -1;
    }
    unsigned char header[26] = {};
    const size_t n = fread(header, 1, sizeof(header), f);
    fclose(f);
    return n == sizeof(header) ? header[25] : -1;
}

// An empty file counts as missing, so a save that opened its file but wrote nothing does not pass.
bool fileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// Another frame buffer to draw into, with its own texture.
struct OtherFrameBuffer {
    GLuint fbo = 0;
    GLuint texture = 0;
    // Leaves its frame buffer bound and the texture unbound. From here on a test starts with a
    // binding that is neither 0 nor the render texture's own.
    OtherFrameBuffer()
    {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    // Runs at the end of the test body, before TearDown. Frame buffer 0 is bound first so that
    // neither object is in use when it is deleted.
    ~OtherFrameBuffer()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
    }
};

} // namespace

class RenderTextureTest : public MiscNodeTest {
protected:
    void TearDown() override
    {
        // Both settings live outside the fixture: one test doubles the scale and another moves the
        // writable folder, and later tests would otherwise inherit the change.
        director->setContentScaleFactor(1);
        CCFileUtilsLinux::setWritablePathOverride("");
        MiscNodeTest::TearDown();
    }

    // A render texture with a red rectangle over the bottom-left quarter of
    // its 100 x 50 picture, on a transparent ground.
    CCRenderTexture* capturedQuarter()
    {
        CCRenderTexture* rt = CCRenderTexture::create(100, 50);
        EXPECT_NE(rt, nullptr);
        // The clear gives the pixels outside the quad a known value; a new texture's contents are
        // otherwise undefined, and the tests compare them with kNone.
        rt->beginWithClear(0, 0, 0, 0);
        // Visited directly instead of being added as a child, so it is drawn at once into the
        // bound texture. It covers columns 0 to 49 and GL rows 0 to 24.
        ColourQuad::create(red(), CCSizeMake(50, 25))->visit();
        rt->end();
        return rt;
    }
};

TEST_F(RenderTextureTest, CreationMakesAFlippedSpriteOfTheTextureAndBindsNothing)
{
    // Made before the render texture, so creation has a foreign binding to preserve.
    OtherFrameBuffer other;
    director->setContentScaleFactor(2);
    CCRenderTexture* rt = CCRenderTexture::create(100, 50);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(intState(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(other.fbo));
    EXPECT_EQ(intState(GL_RENDERBUFFER_BINDING), 0);

    CCTexture2D* texture = rt->getSprite()->getTexture();
    ASSERT_NE(texture, nullptr);
    // points times the scale, without power-of-two rounding on this GPU
    EXPECT_EQ(texture->getPixelsWide(), 200u);
    EXPECT_EQ(texture->getPixelsHigh(), 100u);
    EXPECT_TRUE(texture->getContentSizeInPixels().equals(CCSizeMake(200, 100)));
    // GL stores the bottom row first, while a sprite takes the first row of a texture as its top,
    // hence the negative scale.
    EXPECT_EQ(rt->getSprite()->getScaleY(), -1);
    // This pair is the blend for premultiplied colours, which is what drawing over a transparent
    // ground leaves in the texture.
    EXPECT_EQ(rt->getSprite()->getBlendFunc().src, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(rt->getSprite()->getBlendFunc().dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(rt->getSprite()->getParent(), rt);
    // No depth format was asked for, so there is no render buffer.
    EXPECT_EQ(rt->getDepthRenderBuffer(), 0u);
}

TEST_F(RenderTextureTest, BeginAndEndPutBackTheFrameBufferViewportAndClearColour)
{
    CCRenderTexture* rt = CCRenderTexture::create(100, 50);
    ASSERT_NE(rt, nullptr);
    OtherFrameBuffer other;
    // Offset, size and colour all differ from those of the pass below, so a value that was not
    // restored cannot match by chance.
    glViewport(3, 4, 50, 60);
    glClearColor(0.25f, 0.5f, 0.75f, 1);

    rt->beginWithClear(1, 0, 0, 1);
    EXPECT_EQ(intState(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(rt->getFrameBuffer()));
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 100, 50}));
    // The clear colour is already back while the pass is still open; it does not wait for end().
    EXPECT_EQ(clearColour(), (std::array<GLfloat, 4>{0.25f, 0.5f, 0.75f, 1}));
    rt->end();

    EXPECT_EQ(intState(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(other.fbo));
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{3, 4, 50, 60}));
    EXPECT_EQ(clearColour(), (std::array<GLfloat, 4>{0.25f, 0.5f, 0.75f, 1}));

    // A clear outside a pass has to bind the texture and restore the old binding by itself. It
    // fills the whole picture, so the row order of the image does not matter for the centre pixel.
    rt->clear(0, 1, 0, 1);
    EXPECT_EQ(clearColour(), (std::array<GLfloat, 4>{0.25f, 0.5f, 0.75f, 1}));
    CCImage* image = rt->newCCImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(imagePixel(image, 50, 25), (RGBA{0, 255, 0, 255}));
    // newCCImage hands its reference to the caller, who must release it.
    image->release();
    EXPECT_EQ(intState(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(other.fbo));
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{3, 4, 50, 60}));

    // the matrix stacks are as they were
    kmMat4 before, after;
    kmGLGetMatrix(KM_GL_PROJECTION, &before);
    rt->begin();
    rt->end();
    kmGLGetMatrix(KM_GL_PROJECTION, &after);
    EXPECT_TRUE(sameRenderMatrix(before, after));
}

TEST_F(RenderTextureTest, PassesNestAndAnEndWithoutABeginChangesNothing)
{
    CCRenderTexture* rt = CCRenderTexture::create(16, 8);
    ASSERT_NE(rt, nullptr);
    OtherFrameBuffer other;
    glViewport(3, 4, 50, 60);
    kmMat4 before, after;
    kmGLGetMatrix(KM_GL_PROJECTION, &before);

    // no begin: nothing to end, no matrix popped
    rt->end();
    rt->end();
    EXPECT_EQ(intState(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(other.fbo));
    kmGLGetMatrix(KM_GL_PROJECTION, &after);
    EXPECT_TRUE(sameRenderMatrix(before, after));

    // The same texture is begun twice, so two ends are due. The first must not restore the outside
    // state yet, the second must.
    rt->begin();
    rt->begin();
    rt->end();
    // the inner end leaves the outer pass drawing into the texture
    EXPECT_EQ(intState(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(rt->getFrameBuffer()));
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 16, 8}));
    rt->end();
    EXPECT_EQ(intState(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(other.fbo));
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{3, 4, 50, 60}));
    // One end too many after a balanced pair has to be ignored just like one before any begin.
    rt->end();
    kmGLGetMatrix(KM_GL_PROJECTION, &after);
    EXPECT_TRUE(sameRenderMatrix(before, after));
}

TEST_F(RenderTextureTest, CapturesWhatIsDrawnBetweenBeginAndEnd)
{
    CCRenderTexture* rt = capturedQuarter();
    ASSERT_NE(rt, nullptr);

    // flipped: the top row of the picture first
    CCImage* flipped = rt->newCCImage(true);
    ASSERT_NE(flipped, nullptr);
    EXPECT_EQ(flipped->getWidth(), 100);
    EXPECT_EQ(flipped->getHeight(), 50);
    EXPECT_EQ(imagePixel(flipped, 10, 45), kRed);
    EXPECT_EQ(imagePixel(flipped, 10, 5), kNone);
    EXPECT_EQ(imagePixel(flipped, 80, 45), kNone);
    flipped->release();

    // as read: the bottom row first
    CCImage* asRead = rt->newCCImage(false);
    ASSERT_NE(asRead, nullptr);
    EXPECT_EQ(imagePixel(asRead, 10, 5), kRed);
    EXPECT_EQ(imagePixel(asRead, 10, 45), kNone);
    asRead->release();

    // the sprite shows the picture upright on screen
    rt->setPosition(ccp(320, 480));
    rt->visit();
    EXPECT_PIXEL_NEAR(280, 465, kRed, 3);
    EXPECT_PIXEL_NEAR(280, 495, kNone, 0);
    EXPECT_PIXEL_NEAR(360, 465, kNone, 0);
}

TEST_F(RenderTextureTest, DepthAndStencilClearsKeepTheClearValues)
{
    CCRenderTexture* rt = CCRenderTexture::create(64, 64, kCCTexture2DPixelFormat_RGBA8888, GL_DEPTH24_STENCIL8_OES);
    ASSERT_NE(rt, nullptr);
    EXPECT_NE(rt->getDepthRenderBuffer(), 0u);
    // Neither value is a GL default nor one of those passed below, so leaving a pass value or a
    // default behind would show.
    glClearDepthf(0.75f);
    glClearStencil(3);

    // stencil 5 inside the texture: a quad passing only where it is 5
    rt->beginWithClear(0, 0, 0, 0, 0.25f, 5);
    GLfloat depth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(depth, 0.75f);
    EXPECT_EQ(intState(GL_STENCIL_CLEAR_VALUE), 3);
    glEnable(GL_STENCIL_TEST);
    // The red quad gets through only where the stencil holds 5, so red in the picture proves that
    // the clear reached the attachment.
    glStencilFunc(GL_EQUAL, 5, 0xff);
    ColourQuad::create(red(), CCSizeMake(64, 64))->visit();
    glDisable(GL_STENCIL_TEST);
    rt->clearStencil(9);
    EXPECT_EQ(intState(GL_STENCIL_CLEAR_VALUE), 3);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 5, 0xff);
    // Covers the left half alone. With 9 in the stencil it is rejected, so (10, 10) stays red; had
    // clearStencil done nothing, that pixel would be blue.
    ColourQuad::create(ccc4f(0, 0, 1, 1), CCSizeMake(32, 64))->visit();
    glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xff);
    rt->end();

    rt->clearDepth(0.5f);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(depth, 0.75f);

    CCImage* image = rt->newCCImage(false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(imagePixel(image, 10, 10), kRed); // the stencil clear of 9 stopped the blue one
    EXPECT_EQ(imagePixel(image, 50, 10), kRed);
    image->release();
}

TEST_F(RenderTextureTest, AnIncompleteFrameBufferFailsCreation)
{
    OtherFrameBuffer other;
    stage2d::test::LogCapture log;
    // a colour format as the depth attachment, and a format that cannot be drawn into
    EXPECT_EQ(CCRenderTexture::create(32, 32, kCCTexture2DPixelFormat_RGBA8888, GL_RGBA4), nullptr);
    EXPECT_EQ(CCRenderTexture::create(32, 32, kCCTexture2DPixelFormat_A8), nullptr);
    EXPECT_EQ(CCRenderTexture::create(0, 32), nullptr);
    // A failed creation has bound objects along the way, and must restore the outside bindings
    // just as a successful one does.
    EXPECT_EQ(intState(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(other.fbo));
    EXPECT_EQ(intState(GL_RENDERBUFFER_BINDING), 0);
}

TEST_F(RenderTextureTest, SavesToTheGivenPathOrUnderTheWritableFolder)
{
    TempDir tmp;
    // The trailing slash matters, as the test joins the folder and the file name below without
    // adding one.
    CCFileUtilsLinux::setWritablePathOverride(tmp.path() + "writable/");
    CCRenderTexture* rt = capturedQuarter();
    ASSERT_NE(rt, nullptr);

    const std::string path = tmp.path() + "shot.png";
    EXPECT_TRUE(rt->saveToFile(path.c_str()));
    CCImage* back = new CCImage();
    ASSERT_TRUE(back->initWithImageFile(path.c_str()));
    EXPECT_EQ(back->getWidth(), 100);
    EXPECT_TRUE(back->hasAlpha());
    back->release();

    // the format argument does not matter: the name's extension does
    EXPECT_TRUE(rt->saveToFile("shot.png", kCCImageFormatJPEG));
    const std::string written = CCFileUtils::sharedFileUtils()->getWritablePath() + "shot.png";
    EXPECT_TRUE(fileExists(written));
    EXPECT_EQ(pngColourType(written), 2); // RGB, no alpha
    EXPECT_EQ(pngColourType(path), 6);    // RGBA

    // a folder that does not exist: the real result
    const std::string missing = tmp.path() + "no/such/folder/shot.png";
    EXPECT_FALSE(rt->saveToFile(missing.c_str()));
}

TEST_F(RenderTextureTest, VisitDrawsOnlyTheSprite)
{
    CCRenderTexture* rt = capturedQuarter();
    ASSERT_NE(rt, nullptr);
    // Large enough to cover the whole window, so if visit() went through the children the point at
    // (100, 100) would turn blue.
    rt->addChild(ColourQuad::create(ccc4f(0, 0, 1, 1), CCSizeMake(640, 960)));
    rt->setPosition(ccp(320, 480));
    rt->visit();
    EXPECT_PIXEL_NEAR(100, 100, kNone, 0);
    EXPECT_PIXEL_NEAR(280, 465, kRed, 3);

    // invisible: the matrix stack is not touched
    rt->setVisible(false);
    stage2d::test::GLCallRecorder rec;
    rec.recordAll();
    // Wipes the earlier picture, so the last pixel check shows whether the invisible visit drew.
    // The recorder is emptied next because this call is recorded too.
    glClear(GL_COLOR_BUFFER_BIT);
    rec.clear();
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmMat4 before, after;
    kmGLGetMatrix(KM_GL_MODELVIEW, &before);
    rt->visit();
    kmGLGetMatrix(KM_GL_MODELVIEW, &after);
    EXPECT_TRUE(sameRenderMatrix(before, after));
    // Checked before the pixel below is read, since reading it back needs GL calls of its own.
    EXPECT_TRUE(rec.calls().empty());
    EXPECT_PIXEL_NEAR(280, 465, kNone, 0);
}
