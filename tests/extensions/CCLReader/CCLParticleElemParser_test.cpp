/*
 * Covers particle systems and particle batch nodes made from layouts: where the particle count and
 * texture come from, which counts are refused, how inheritance treats the particle file, and how
 * long a system lives. The fixture template adds writeSpark to two bases, one for checks on nodes
 * and one that draws a scene and reads pixels. A test that names spark.plist or spark.png has to
 * call writeSpark first, since the files are written for that test.
 */
#include <gtest/gtest.h>

#include <string>

#include "CCLReader/CCLParticleElemParser.h"
#include "LayoutTestSupport.h"
#include "textures/CCTextureAtlas.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;
using stage2d::test::RGBA;

namespace {

// "spark.plist" over "spark.png": up to 20 red 20-point particles living 2
// seconds, emitted where the system stands and staying there.
template <class Fixture>
class ParticleFixture : public Fixture {
protected:
    // Builds the plist as text from key and value pairs. The numbers are passed as strings, so
    // they land in the file exactly as written here.
    void writeSpark()
    {
        // The image is plain white, so the colour seen on screen comes from the particle colours
        // alone.
        this->writeSolidPng("spark.png", 8, 8, {255, 255, 255, 255});
        std::string body;
        auto real = [&](const char* key, const char* value) {
            body += std::string("<key>") + key + "</key><real>" + value + "</real>";
        };
        auto integer = [&](const char* key, const char* value) {
            body += std::string("<key>") + key + "</key><integer>" + value + "</integer>";
        };
        integer("maxParticles", "20");
        real("particleLifespan", "2");
        // A duration of -1 means the emitter does not stop by itself, so particles are still there
        // after any number of frames.
        real("duration", "-1");
        integer("emitterType", "0");
        real("startParticleSize", "20");
        real("finishParticleSize", "20");
        // Only the red and alpha keys are written. Green and blue are left out and count as 0,
        // which makes the particles pure red.
        for (const char* prefix : {"startColor", "finishColor"}) {
            real((std::string(prefix) + "Red").c_str(), "1");
            real((std::string(prefix) + "Alpha").c_str(), "1");
        }
        integer("blendFuncSource", "770");
        integer("blendFuncDestination", "771");
        body += "<key>textureFileName</key><string>spark.png</string>";
        this->file("spark.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
                                      "</dict></plist>\n");
    }
};

using ParticleElementTest = ParticleFixture<stage2d_test::LayoutTest>;
using ParticleDrawTest = ParticleFixture<stage2d_test::LayoutSceneTest>;

TEST_F(ParticleElementTest, FileOrNumberOfParticles)
{
    writeSpark();
    struct Case {
        const char* element;
        unsigned int total;
        bool textured;
    };
    // The particle file beats the total attribute: with both given, the count is the file's 20 and
    // not 30. With neither, the count is 150. Text that is not a number counts as 0 and still
    // makes a system.
    const Case cases[] = {
        {"<ParticleSystemQuad/>", 150, false},
        {R"(<ParticleSystemQuad total="30"/>)", 30, false},
        {R"(<ParticleSystemQuad plist="spark.plist" total="30"/>)", 20, true},
        {R"(<ParticleSystem plist="spark.plist"/>)", 20, true},
        {R"(<ParticleSystem total="abc"/>)", 0, false},
    };
    for (const Case& c : cases) {
        CCParticleSystem* system = instanceAs<CCParticleSystem>(c.element);
        ASSERT_NE(nullptr, system) << c.element;
        EXPECT_EQ(c.total, system->getTotalParticles()) << c.element;
        EXPECT_EQ(c.textured, system->getTexture() != nullptr) << c.element;
    }
}

// A negative or huge total is logged and the default of 150 is used in its place, so the element
// still yields a system. This differs from "abc", which is taken as 0.
TEST_F(ParticleElementTest, CountsThatWouldExhaustMemoryAreRefused)
{
    for (const char* total : {"-1", "100000000"}) {
        LogCapture log;
        CCParticleSystem* system =
            instanceAs<CCParticleSystem>(std::string(R"(<ParticleSystemQuad total=")") + total + "\"/>");
        ASSERT_NE(nullptr, system) << total;
        EXPECT_EQ(150u, system->getTotalParticles()) << total;
        EXPECT_TRUE(log.contains(std::string(": attribute total has the invalid value ") + total + "")) << log.joined();
    }
}

TEST_F(ParticleElementTest, AutoRemoveAppliesRightAfterCreation)
{
    CCParticleSystem* system =
        instanceAs<CCParticleSystem>(R"(<ParticleSystemQuad autoRemove="true"><Blend src="GL_ONE"/></ParticleSystemQuad>)");
    ASSERT_NE(nullptr, system);
    // The Blend child is applied as well, so setting autoRemove does not get in the way of the
    // props that follow it.
    EXPECT_TRUE(system->isAutoRemoveOnFinish());
    EXPECT_EQ(static_cast<GLenum>(GL_ONE), system->getBlendFunc().src);
    // Upper-case "TRUE" is not true, as with the other flags in layouts.
    CCParticleSystem* plain = instanceAs<CCParticleSystem>(R"(<ParticleSystemQuad autoRemove="TRUE"/>)");
    ASSERT_NE(nullptr, plain);
    EXPECT_FALSE(plain->isAutoRemoveOnFinish());
}

TEST_F(ParticleElementTest, TheFileIsTheInheritingPrototypesOwn)
{
    writeSpark();
    file("base.xml", R"(<UI><ParticleSystemQuad plist="spark.plist" tag="8"/></UI>)");
    // The derived element names no plist. It takes the tag 8 from its base, but its system is
    // created from its own attributes alone, so the count is 150 and not the 20 of the base's
    // file.
    CCParticleSystem* own = instanceAs<CCParticleSystem>(R"(<ParticleSystemQuad inherit="base"/>)");
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(8, own->getTag()) << "the base's props";
    EXPECT_EQ(150u, own->getTotalParticles()) << "no file of its own: an empty system";
}

// A layout instance holding a particle system, made and let go without ever
// being shown: nothing holds the system on (the scheduler took it only as
// it would enter the stage).
TEST_F(ParticleElementTest, ASystemOfAnInstanceNeverShownGoesWithTheInstance)
{
    writeSpark();
    parent(); // (made outside the pool below)
    for (const char* element : {R"(<ParticleSystemQuad plist="spark.plist"/>)", "<ParticleSystemQuad total=\"30\"/>"}) {
        SCOPED_TRACE(element);
        // A pool of its own catches the objects autoreleased while the instance is made, so that
        // popping it lets them go at a known point.
        CCPoolManager::sharedPoolManager()->push();
        CCParticleSystem* system = instanceAs<CCParticleSystem>(element);
        ASSERT_NE(nullptr, system);
        // Without this reference the system could be destroyed by the two steps that follow, and
        // reading its retain count would touch freed memory.
        system->retain();
        system->removeFromParent();
        // After the parent's reference, this drops the pool's. A count above 1 from here on would
        // mean that something else, such as the scheduler, still holds the system.
        CCPoolManager::sharedPoolManager()->pop();
        EXPECT_EQ(1u, system->retainCount()) << "only this test holds it";
        system->release();
    }
}

TEST_F(ParticleElementTest, BatchNode)
{
    writeSpark();
    CCParticleBatchNode* plain = instanceAs<CCParticleBatchNode>(R"(<ParticleBatchNode><Blend dst="GL_ONE"/></ParticleBatchNode>)");
    ASSERT_NE(nullptr, plain);
    // Without a capacity attribute the atlas has room for 500 quads; without a texture attribute
    // the batch is still made, but has no texture.
    EXPECT_EQ(500u, plain->getTextureAtlas()->getCapacity());
    EXPECT_EQ(nullptr, plain->getTexture());
    EXPECT_EQ(static_cast<GLenum>(GL_ONE), plain->getBlendFunc().dst);

    // The batch and the system in its child list name the same image, spark.png: the batch
    // directly, the system through its plist.
    CCParticleBatchNode* batch = instanceAs<CCParticleBatchNode>(
        R"(<ParticleBatchNode texture="spark.png" capacity="40">
             <Childs><ParticleSystemQuad plist="spark.plist"/></Childs></ParticleBatchNode>)");
    ASSERT_NE(nullptr, batch);
    EXPECT_EQ(40u, batch->getTextureAtlas()->getCapacity());
    EXPECT_NE(nullptr, batch->getTexture());
    EXPECT_EQ(1u, stage2d_test::childCount(batch));

    LogCapture quiet;
    // A texture that cannot be loaded leaves the batch without one; the node itself is still made.
    CCParticleBatchNode* missing = instanceAs<CCParticleBatchNode>(R"(<ParticleBatchNode texture="none.png"/>)");
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ(nullptr, missing->getTexture());
}

TEST_F(ParticleDrawTest, ParticlesDrawWhereTheirSystemsStand)
{
    writeSpark();
    ASSERT_NE(nullptr, show("particles"));
    // Gives the emitters time to send out particles before the pixels are read.
    for (int i = 0; i < 12; ++i) {
        frame();
    }
    const RGBA red = {255, 0, 0, 255}, black = {0, 0, 0, 255};
    // Particles are 20 wide, so they reach 10 from their centre. The point 8 to the left and 7 off
    // vertically is still covered, while x = 215 lies 15 away and must be black. The second system
    // at x = 400 is checked the same way, with 385 lying outside it.
    EXPECT_PIXEL_NEAR(200, 200, red, 3);
    EXPECT_PIXEL_NEAR(192, 207, red, 3);
    EXPECT_PIXEL_NEAR(215, 200, black, 3);
    EXPECT_PIXEL_NEAR(400, 200, red, 3);
    EXPECT_PIXEL_NEAR(385, 200, black, 3);
    EXPECT_PIXEL_NEAR(300, 300, black, 3);
}

} // namespace
