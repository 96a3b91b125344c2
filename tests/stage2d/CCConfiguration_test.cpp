/*
 * Checks the shared configuration in its two stages: the engine's own keys exist as soon as the
 * instance does, while the capability keys and flags appear after gatherGPUInfo() has read the
 * current GL context. Typed getters are tried on present, absent and differently typed values. One
 * test gathers from the real driver, another from fake driver strings put into the g_gl dispatch
 * table. The instance is shared by the whole process, so the fixture purges it after each test.
 */
#include "CCConfiguration.h"

#include <cstring>
#include <string>

#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCBool.h"
#include "cocoa/CCDouble.h"
#include "cocoa/CCInteger.h"
#include "cocoa/CCString.h"
#include "platform/CCGL.h"
#include "support/GLTestFixture.h"
#include "support/LogCapture.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

class ConfigurationTest : public GLTest {
protected:
    void TearDown() override
    {
        // Puts back whatever a test replaced in g_gl before the rest of the tear-down runs.
        // Purging the configuration then keeps stored keys and gathered flags out of the next
        // test.
        glDispatchReset();
        CCConfiguration::purgeConfiguration();
        CCPoolManager::purgePoolManager();
        GLTest::TearDown();
    }
};

// Serves extension names that match only in part: GL_FOO_vertex_array_object_bar counts as vertex
// array support because the searched name lies inside it. Names other than the extensions and the
// vendor give null, which exercises the handling of missing driver strings.
const char* fakeGetString(GLenum name)
{
    switch (name) {
    case GL_EXTENSIONS:
        return "GL_X_one GL_FOO_vertex_array_object_bar GL_EXT_discard_framebuffer "
               "GL_IMG_texture_compression_pvrtc GL_IMG_texture_format_BGRA8888";
    case GL_VENDOR:
        return "Vendor";
    default:
        return nullptr;
    }
}

// GL declares its strings as GLubyte, so the dispatch table needs this signature.
const GLubyte* fakeGetStringGL(GLenum name)
{
    return reinterpret_cast<const GLubyte*>(fakeGetString(name));
}

} // namespace

TEST_F(ConfigurationTest, StartsWithTheEngineKeysOnly)
{
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();
    EXPECT_EQ(CCConfiguration::sharedConfiguration(), conf);

    EXPECT_STREQ(conf->getCString("stage2d.version"), "2.1.5");
    EXPECT_FALSE(conf->getBool("stage2d.compiled_with_profiler", true));
    EXPECT_TRUE(conf->getBool("stage2d.compiled_with_gl_state_cache", false));
    // The cast shows that the value is stored as a CCBool, not as a string that merely converts to
    // one.
    EXPECT_NE(dynamic_cast<CCBool*>(conf->getObject("stage2d.compiled_with_profiler")), nullptr);

    // No GPU part yet.
    EXPECT_EQ(conf->getMaxTextureSize(), 0);
    EXPECT_FALSE(conf->supportsNPOT());
    // The same query succeeds on this context once gatherGPUInfo() has run, so the answer here
    // comes from the missing gather and not from the driver.
    EXPECT_FALSE(conf->checkForGLExtension("GL_OES_vertex_array_object"));
    EXPECT_EQ(conf->getObject("gl.vendor"), nullptr);
    // The default of -1 tells an absent key from a stored 0.
    EXPECT_EQ(conf->getNumber("gl.max_texture_size", -1), -1);
}

TEST_F(ConfigurationTest, GettersFallBackOnAbsentKeysAndOtherTypes)
{
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();

    // The director's settings are never stored.
    EXPECT_EQ(conf->getNumber("stage2d.fps", 60), 60);
    EXPECT_FALSE(conf->getBool("stage2d.display_fps", false));
    EXPECT_STREQ(conf->getCString("stage2d.gl.projection", "3d"), "3d");
    EXPECT_STREQ(conf->getCString("stage2d.texture.pixel_format_for_png", "rgba8888"), "rgba8888");
    EXPECT_FALSE(conf->getBool("stage2d.texture.pvrv2_has_alpha_premultiplied", false));
    // Without a default argument an absent key gives null, so callers have to check before using
    // the text.
    EXPECT_EQ(conf->getCString("absent"), nullptr);

    // A string answers getBool and getNumber through its conversions.
    EXPECT_TRUE(conf->getBool("stage2d.version", false));
    // The conversion of "2.1.5" stops at the second dot and gives 2.1.
    EXPECT_DOUBLE_EQ(conf->getNumber("stage2d.version", 0), 2.1);
    // A bool answers neither getCString nor getNumber.
    EXPECT_STREQ(conf->getCString("stage2d.compiled_with_gl_state_cache", "x"), "x");
    EXPECT_EQ(conf->getNumber("stage2d.compiled_with_gl_state_cache", 7), 7);

    // Each row holds a value and the answers expected from the three getters. The boolean column
    // counts for the string rows alone, and the text "fallback" marks rows where getCString must
    // return its default.
    struct {
        const char* key;
        CCObject* value;
        double number;
        bool boolean;
        const char* text;
    } cases[] = {
        { "d", CCDouble::create(2.5), 2.5, true, "fallback" },
        { "i", CCInteger::create(-3), -3, true, "fallback" },
        { "s", CCString::create("12.5"), 12.5, true, "12.5" },
        { "f", CCString::create("false"), 0, false, "false" },
        { "e", CCString::create(""), 0, false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        conf->setObject(c.key, c.value);
        // The default 99 appears in no row, so the 0 expected for "false" is a real conversion and
        // not the fallback.
        EXPECT_DOUBLE_EQ(conf->getNumber(c.key, 99), c.number);
        // Only strings and bools answer getBool; numbers fall back.
        bool numberBox = dynamic_cast<CCString*>(c.value) == nullptr;
        // The fallback is true, so the "false" row passes only if the string itself was read.
        EXPECT_EQ(conf->getBool(c.key, true), numberBox ? true : c.boolean);
        EXPECT_STREQ(conf->getCString(c.key, "fallback"), c.text);
    }
}

TEST_F(ConfigurationTest, GathersTheCapabilitiesOfTheRealContext)
{
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();
    // Needs a current GL context, since the limits and strings are queried from the driver here.
    conf->gatherGPUInfo();

    GLint maxSize = 0;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    EXPECT_GE(conf->getMaxTextureSize(), 2048);
    EXPECT_EQ(conf->getMaxTextureSize(), maxSize);
    EXPECT_EQ(conf->getNumber("gl.max_texture_size", 0), conf->getMaxTextureSize());
    EXPECT_EQ(conf->getMaxTextureUnits(), units);
    EXPECT_EQ(conf->getNumber("gl.max_texture_units", 0), units);
    EXPECT_EQ(conf->getNumber("gl.max_samples_allowed", -1), conf->getMaxSamplesAllowed());
    EXPECT_NE(dynamic_cast<CCInteger*>(conf->getObject("gl.max_samples_allowed")), nullptr);

    EXPECT_STREQ(conf->getCString("gl.vendor"), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    // Ties the test to Mesa's software renderer, whose capabilities the expectations below rely
    // on.
    EXPECT_NE(std::string(conf->getCString("gl.renderer", "")).find("llvmpipe"), std::string::npos);
    // rfind with position 0 tests for a prefix: it can match at the start of the string and
    // nowhere else.
    EXPECT_EQ(std::string(conf->getCString("gl.version", "")).rfind("OpenGL ES", 0), 0u);

    // Mesa has vertex-array objects but none of the device formats.
    EXPECT_TRUE(conf->supportsNPOT());
    EXPECT_TRUE(conf->getBool("gl.supports_NPOT", false));
    EXPECT_STREQ(conf->getCString("gl.supports_NPOT", "x"), "x");
    EXPECT_TRUE(conf->supportsShareableVAO());
    EXPECT_TRUE(conf->getBool("gl.supports_vertex_array_object", false));
    EXPECT_FALSE(conf->supportsPVRTC());
    EXPECT_FALSE(conf->getBool("gl.supports_PVRTC", true));
    EXPECT_FALSE(conf->supportsBGRA8888());
    EXPECT_FALSE(conf->getBool("gl.supports_BGRA8888", true));
    // Only the presence and type of this key are checked; the value is left to the driver.
    EXPECT_NE(dynamic_cast<CCBool*>(conf->getObject("gl.supports_discard_framebuffer")), nullptr);

    EXPECT_TRUE(conf->checkForGLExtension("GL_OES_vertex_array_object"));
    // A fragment without the GL_ prefix is enough, because the lookup is a substring search.
    EXPECT_TRUE(conf->checkForGLExtension("texture_npot"));
    EXPECT_FALSE(conf->checkForGLExtension("GL_NOT_an_extension"));
}

TEST_F(ConfigurationTest, ExtensionFlagsMatchSubstrings)
{
    // The fake has to be in place before the gather, which is when the strings are read.
    g_gl.GetString = &fakeGetStringGL;
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();
    conf->gatherGPUInfo();
    // The real entry points return before the checks, so the answers below must come from what the
    // gather kept.
    glDispatchReset();

    EXPECT_TRUE(conf->supportsShareableVAO());
    EXPECT_TRUE(conf->supportsDiscardFramebuffer());
    EXPECT_TRUE(conf->supportsPVRTC());
    // The name searched for is "..._BGRA888", a prefix of the real name.
    EXPECT_TRUE(conf->supportsBGRA8888());
    // "X_on" occurs inside "GL_X_one", so neither end of a name has to line up.
    EXPECT_TRUE(conf->checkForGLExtension("X_on"));
    // Strings the driver does not give are stored empty.
    EXPECT_STREQ(conf->getCString("gl.vendor"), "Vendor");
    EXPECT_STREQ(conf->getCString("gl.renderer", "x"), "");
}

TEST_F(ConfigurationTest, DumpInfoPrintsTheDictionary)
{
    // The capture must exist before dumpInfo() runs, or the output would go past it.
    LogCapture log;
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();
    conf->dumpInfo();
#ifndef NDEBUG
    // In debug builds the whole dictionary arrives as a single log entry with line breaks inside
    // it, not as one entry per key.
    ASSERT_EQ(log.all().size(), 1u);
    const std::string& line = log.all()[0];
    EXPECT_EQ(line.rfind("Stage2d: \n<dict>\n", 0), 0u) << line;
    EXPECT_NE(line.find("\tstage2d.version: 2.1.5"), std::string::npos) << line;
    EXPECT_NE(line.find("\tstage2d.compiled_with_gl_state_cache: true"), std::string::npos) << line;
#else
    EXPECT_TRUE(log.all().empty());
#endif
}

TEST_F(ConfigurationTest, PurgeForgetsTheInstance)
{
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();
    conf->gatherGPUInfo();
    conf->setObject("stage2d.fps", CCInteger::create(30));
    EXPECT_EQ(conf->getNumber("stage2d.fps", 60), 30);
    CCConfiguration::purgeConfiguration();

    // The contents are compared rather than the addresses, since a new object may be allocated
    // where the old one was. The limit is back to 0 and the stored fps of 30 is gone.
    CCConfiguration* fresh = CCConfiguration::sharedConfiguration();
    EXPECT_EQ(fresh->getMaxTextureSize(), 0);
    EXPECT_EQ(fresh->getNumber("stage2d.fps", 60), 60);
    EXPECT_STREQ(fresh->getCString("stage2d.version"), "2.1.5");
}
