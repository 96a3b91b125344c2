#include <gtest/gtest.h>

#include <string>

#include "ParticleTestSupport.h"
#include "support/CorpusFile.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

std::string particleFile(const std::string& name)
{
    return corpusFile("particles/" + name);
}

} // namespace

TEST_F(ParticleTest, DesignerFilesLoadWithTheirTextures)
{
    struct Case {
        const char* file;
        unsigned int capacity;
        int mode;
        bool additive;
        unsigned int textureWide;  // 0: no texture
    };
    const Case cases[] = {
        // embedded gzip + Base64 PNG; the named file is not supplied
        {"zame/duman-2.plist", 2000, kCCParticleModeGravity, false, 1},
        {"zame/fire.plist", 500, kCCParticleModeGravity, true, 1},
        {"zame/sun.plist", 2000, kCCParticleModeGravity, false, 1},
        {"zame/hyperflash.plist", 10, kCCParticleModeRadius, false, 1},
        // the texture is taken beside the file, where there is none, and
        // the file embeds nothing
        {"urho3d/LavaFlow.plist", 861, kCCParticleModeGravity, true, 0},
    };
    for (const Case& c : cases) {
        CCParticleSystemQuad* system = track(CCParticleSystemQuad::create(particleFile(c.file).c_str()));
        ASSERT_NE(system, nullptr) << c.file;
        EXPECT_EQ(system->getTotalParticles(), c.capacity) << c.file;
        EXPECT_EQ(system->getEmitterMode(), c.mode) << c.file;
        EXPECT_EQ(system->isBlendAdditive(), c.additive) << c.file;
        if (c.textureWide) {
            ASSERT_NE(system->getTexture(), nullptr) << c.file;
            EXPECT_GT(system->getTexture()->getPixelsWide(), 0u) << c.file;
        } else {
            EXPECT_EQ(system->getTexture(), nullptr) << c.file;
        }
        EXPECT_GT(system->getEmissionRate(), 0) << c.file;
        // a few steps of simulation stay within capacity
        for (int i = 0; i < 10; ++i) {
            system->update(1 / 60.0f);
        }
        EXPECT_LE(system->getParticleCount(), c.capacity) << c.file;
    }
    // the radial file reads its radius keys only
    CCParticleSystem* radial = track(CCParticleSystem::create(particleFile("zame/hyperflash.plist").c_str()));
    ASSERT_NE(radial, nullptr);
    EXPECT_FLOAT_EQ(radial->getStartRadius(), 3);
    EXPECT_EQ(radial->getEndRadiusVar(), 0);
}

TEST_F(ParticleTest, FilesThisReaderDoesNotTakeGiveNoSystem)
{
    const char* const files[] = {
        // uncompressed TIFF in the image data: it does not inflate
        "zame/ex.plist",
        // emitter configurations of another format
        "zame/galaxy.pex",
        "zame/heart.pex",
        "starling/fire.pex",
        "starling/sun.pex",
        "starling/drugs.pex",
        "starling/jellyfish.pex",
        "sparrow/waterfall.pex",
        "sparrow/drugs.pex",
        "urho3d/sun.pex",
        // an image is no property list
        "zame/fire.png",
    };
    for (const char* file : files) {
        EXPECT_EQ(CCParticleSystemQuad::create(particleFile(file).c_str()), nullptr) << file;
    }
}
