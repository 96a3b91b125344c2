/*
 * Checks which GL calls the ccGL functions let through and which they drop because the cached
 * state already matches. The fixture swallows a named set of calls in m_rec, so the tests read the
 * cache's decisions from the log alone. A test starts from an invalidated cache. Clearing the log
 * with m_rec.clear() leaves the cached state as it is, which is how later steps build on earlier
 * ones.
 */
#include "shaders/ccGLStateCache.h"

#include "ShaderTestSupport.h"
#include "support/GLCallRecorder.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// The cache is checked against the calls it lets through; none reach the
// driver, so arbitrary names are fine.
class GLStateCacheTest : public ShaderTest {
protected:
    // The base fixture runs first, while its calls still reach the driver; after that the listed
    // ones are logged and have no effect.
    void SetUp() override
    {
        ShaderTest::SetUp();
        m_rec.setPassThrough(false);
        m_rec.record({ "UseProgram", "DeleteProgram", "Enable", "Disable", "BlendFunc", "ActiveTexture",
                       "BindTexture", "DeleteTextures", "BindVertexArrayOES", "EnableVertexAttribArray",
                       "DisableVertexAttribArray" });
    }

    // The real entries must be back before the base TearDown, which disables arrays, unbinds the
    // texture and drops the program through GL; swallowed calls would leave that state to the next
    // test. m_rec itself lives until the fixture is destroyed, after TearDown.
    void TearDown() override
    {
        glDispatchReset();
        ShaderTest::TearDown();
    }

    GLCallRecorder m_rec;
};

} // namespace

TEST_F(GLStateCacheTest, UseProgramSkipsTheCurrentProgram)
{
    ccGLUseProgram(5);
    ccGLUseProgram(5);
    ASSERT_EQ(m_rec.count("UseProgram"), 1);
    EXPECT_EQ(m_rec.calls()[0].i(0), 5);

    ccGLUseProgram(6);
    ccGLUseProgram(5);
    // 5, 6, 5 makes three calls: the cache remembers the current program, not the ones used before
    // it.
    EXPECT_EQ(m_rec.count("UseProgram"), 3);
}

TEST_F(GLStateCacheTest, DeletingTheCurrentProgramForgetsIt)
{
    ccGLUseProgram(5);
    ccGLDeleteProgram(7); // not current: 5 stays cached
    ccGLUseProgram(5);
    EXPECT_EQ(m_rec.count("UseProgram"), 1);

    ccGLDeleteProgram(5);
    // Deleting 5 cleared the cached name, so using it again must call GL; the driver may hand the
    // same name to a new program.
    ccGLUseProgram(5);
    EXPECT_EQ(m_rec.count("UseProgram"), 2);
    EXPECT_EQ(m_rec.count("DeleteProgram"), 2);
}

TEST_F(GLStateCacheTest, BlendFuncSwitchesBlendingAndSkipsRepeats)
{
    // GL_ONE with GL_ZERO simply overwrites the destination, so blending is switched off and no
    // BlendFunc is sent.
    ccGLBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_EQ(m_rec.names(), (std::vector<std::string>{ "Disable" }));
    EXPECT_EQ(m_rec.calls()[0].i(0), GL_BLEND);

    m_rec.clear();
    ccGLBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ASSERT_EQ(m_rec.names(), (std::vector<std::string>{ "Enable", "BlendFunc" }));
    EXPECT_EQ(m_rec.calls()[0].i(0), GL_BLEND);
    EXPECT_EQ(m_rec.calls()[1].i(0), GL_SRC_ALPHA);
    EXPECT_EQ(m_rec.calls()[1].i(1), GL_ONE_MINUS_SRC_ALPHA);

    m_rec.clear();
    ccGLBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(m_rec.calls().empty());

    // Only the pair as a whole is cached.
    ccGLBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Enable is sent again although blending was already on.
    EXPECT_EQ(m_rec.names(), (std::vector<std::string>{ "Enable", "BlendFunc" }));
}

TEST_F(GLStateCacheTest, TexturesAreCachedPerUnit)
{
    ccGLBindTexture2DN(1, 9);
    ccGLBindTexture2D(9);
    // Texture 9 is bound twice because the units differ: unit 1 first, then unit 0, which
    // ccGLBindTexture2D uses.
    ASSERT_EQ(m_rec.names(),
              (std::vector<std::string>{ "ActiveTexture", "BindTexture", "ActiveTexture", "BindTexture" }));
    EXPECT_EQ(m_rec.calls()[0].i(0), GL_TEXTURE1);
    EXPECT_EQ(m_rec.calls()[1].i(0), GL_TEXTURE_2D);
    EXPECT_EQ(m_rec.calls()[1].i(1), 9);
    EXPECT_EQ(m_rec.calls()[2].i(0), GL_TEXTURE0);

    m_rec.clear();
    ccGLBindTexture2D(9);
    ccGLBindTexture2DN(1, 9);
    ccGLBindTexture2DN(15, 9);
    // Units 0 and 1 already hold 9, so both logged calls come from unit 15.
    ASSERT_EQ(m_rec.names(), (std::vector<std::string>{ "ActiveTexture", "BindTexture" }));
    EXPECT_EQ(m_rec.calls()[0].i(0), GL_TEXTURE15);
}

TEST_F(GLStateCacheTest, DeleteTextureForgetsOnlyUnitZero)
{
    ccGLBindTexture2D(3);
    ccGLBindTexture2DN(1, 4);
    m_rec.clear();

    ccGLDeleteTexture(3);
    ASSERT_EQ(m_rec.count("DeleteTextures"), 1);
    // Argument 0 of glDeleteTextures is the number of names.
    EXPECT_EQ(m_rec.calls()[0].i(0), 1);
    ccGLBindTexture2D(3);
    EXPECT_EQ(m_rec.count("BindTexture"), 1);

    // A texture deleted while cached on another unit stays cached there.
    m_rec.clear();
    ccGLDeleteTexture(4);
    ccGLBindTexture2DN(1, 4);
    EXPECT_EQ(m_rec.count("BindTexture"), 0);
}

TEST_F(GLStateCacheTest, VertexAttribsFollowTheFlags)
{
    ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagColor | kCCAttribFlagTexCoords);
    ASSERT_EQ(m_rec.count("EnableVertexAttribArray"), 3);
    EXPECT_EQ(m_rec.calls()[0].i(0), kCCAttribLocationPosition);
    EXPECT_EQ(m_rec.calls()[1].i(0), kCCAttribLocationColor);
    EXPECT_EQ(m_rec.calls()[2].i(0), kCCAttribLocationTexCoords);
    EXPECT_EQ(m_rec.count("BindVertexArrayOES"), 0); // no VAO was bound

    m_rec.clear();
    ccGLEnableVertexAttribs(7);
    EXPECT_TRUE(m_rec.calls().empty());

    ccGLEnableVertexAttribs(kCCAttribFlagPosition);
    // Position stays enabled and is left alone; the two dropped flags are turned off.
    ASSERT_EQ(m_rec.names(), (std::vector<std::string>{ "DisableVertexAttribArray", "DisableVertexAttribArray" }));
    EXPECT_EQ(m_rec.calls()[0].i(0), kCCAttribLocationColor);
    EXPECT_EQ(m_rec.calls()[1].i(0), kCCAttribLocationTexCoords);

    m_rec.clear();
    ccGLEnableVertexAttribs(kCCAttribFlagTexCoords);
    ASSERT_EQ(m_rec.names(), (std::vector<std::string>{ "DisableVertexAttribArray", "EnableVertexAttribArray" }));
    EXPECT_EQ(m_rec.calls()[0].i(0), kCCAttribLocationPosition);
    EXPECT_EQ(m_rec.calls()[1].i(0), kCCAttribLocationTexCoords);
}

TEST_F(GLStateCacheTest, ClientArraysUnbindTheVertexArrayObject)
{
    ccGLBindVAO(12);
    ccGLBindVAO(12);
    ASSERT_EQ(m_rec.count("BindVertexArrayOES"), 1);

    m_rec.clear();
    ccGLEnableVertexAttribs(kCCAttribFlagPosition);
    // Enabled arrays are part of the bound VAO's state, so 0 is bound before the array is enabled;
    // otherwise VAO 12 would be changed.
    ASSERT_EQ(m_rec.names(), (std::vector<std::string>{ "BindVertexArrayOES", "EnableVertexAttribArray" }));
    EXPECT_EQ(m_rec.calls()[0].i(0), 0);

    m_rec.clear();
    ccGLBindVAO(0);
    ccGLBindVAO(12);
    // 0 is already current after the enable above, so the one logged call is the bind of 12.
    EXPECT_EQ(m_rec.count("BindVertexArrayOES"), 1);
}

TEST_F(GLStateCacheTest, InvalidatingLetsEveryCallThroughAgain)
{
    ccGLUseProgram(5);
    ccGLBlendFunc(GL_SRC_ALPHA, GL_ONE);
    ccGLBindTexture2DN(2, 8);
    ccGLBindVAO(3);
    ccGLEnableVertexAttribs(7);
    m_rec.clear();

    ccGLInvalidateStateCache();
    EXPECT_TRUE(m_rec.calls().empty()) << "invalidating issues no GL call";

    ccGLUseProgram(5);
    ccGLBlendFunc(GL_SRC_ALPHA, GL_ONE);
    ccGLBindTexture2DN(2, 8);
    EXPECT_EQ(m_rec.count("UseProgram"), 1);
    EXPECT_EQ(m_rec.count("BlendFunc"), 1);
    EXPECT_EQ(m_rec.count("BindTexture"), 1);

    // The cache now believes VAO 0 and no arrays: 7 enables all three
    // without touching the VAO binding.
    m_rec.clear();
    ccGLEnableVertexAttribs(7);
    EXPECT_EQ(m_rec.names(), (std::vector<std::string>{ "EnableVertexAttribArray", "EnableVertexAttribArray",
                                                        "EnableVertexAttribArray" }));
}

TEST_F(GLStateCacheTest, ServerStateAndProjectionHooksIssueNothing)
{
    // Recording now covers every entry, so a call outside the fixture's list would show up too.
    m_rec.recordAll();
    ccGLEnable(CC_GL_ALL);
    ccSetProjectionMatrixDirty();
    EXPECT_TRUE(m_rec.calls().empty());
}
