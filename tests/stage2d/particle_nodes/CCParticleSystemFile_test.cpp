/*
 * Loads particle systems from plist files written to a scratch folder and checks what comes out.
 * The tests start from the valid text of gravityPlist(), change or erase single keys, write the
 * result and pass the path to create() of the plain system, the quad system or both. They cover
 * the settings of the two emitter modes, textures named beside the file or embedded in it, and
 * files that must give null. Others cover failing inside a scheduler update, repeated set-up,
 * unreadable numbers and loading from a dictionary.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "ParticleTestSupport.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCFileUtils.h"
#include "support/CCCostBudget.h"
#include "support/LogCapture.h"
#include "support/SchedulerUpdate.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// Takes the characters as they are, without a terminating zero, so the file holds exactly the
// text.
Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

}  // namespace

TEST_F(ParticleTest, FileFillsEveryGravitySetting)
{
    ScratchDir dir;
    const std::string path = dir.write("boom.plist", textBytes(gravityPlist().text()));
    CCParticleSystemQuad* system = track(CCParticleSystemQuad::create(path.c_str()));
    ASSERT_NE(system, nullptr);

    EXPECT_EQ(system->getTotalParticles(), 40u);
    EXPECT_FLOAT_EQ(system->getAngle(), 90);
    EXPECT_FLOAT_EQ(system->getAngleVar(), 10);
    EXPECT_FLOAT_EQ(system->getDuration(), 2.5f);
    EXPECT_EQ(system->getBlendFunc().src, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(system->getBlendFunc().dst, static_cast<GLenum>(GL_ONE));
    EXPECT_FLOAT_EQ(system->getStartColor().g, 0.2f);
    EXPECT_FLOAT_EQ(system->getStartColorVar().a, 0.04f);
    EXPECT_FLOAT_EQ(system->getEndColor().b, 0.7f);
    EXPECT_FLOAT_EQ(system->getEndColorVar().r, 0.05f);
    EXPECT_FLOAT_EQ(system->getStartSize(), 32);
    EXPECT_FLOAT_EQ(system->getStartSizeVar(), 4);
    EXPECT_FLOAT_EQ(system->getEndSize(), -1);
    EXPECT_FLOAT_EQ(system->getEndSizeVar(), 2);
    // the source position moves the node itself
    EXPECT_FLOAT_EQ(system->getPosition().x, 160);
    EXPECT_FLOAT_EQ(system->getPosition().y, 240);
    EXPECT_FLOAT_EQ(system->getSourcePosition().x, 0);
    EXPECT_FLOAT_EQ(system->getPosVar().y, 8);
    EXPECT_FLOAT_EQ(system->getStartSpin(), 11);
    EXPECT_FLOAT_EQ(system->getEndSpinVar(), 14);
    EXPECT_EQ(system->getEmitterMode(), kCCParticleModeGravity);
    EXPECT_FLOAT_EQ(system->getGravity().y, -25);
    EXPECT_FLOAT_EQ(system->getSpeedVar(), 6);
    EXPECT_FLOAT_EQ(system->getRadialAccel(), -20);
    EXPECT_FLOAT_EQ(system->getTangentialAccelVar(), 3);
    EXPECT_TRUE(system->getRotationIsDir());
    EXPECT_FLOAT_EQ(system->getLife(), 4);
    EXPECT_FLOAT_EQ(system->getLifeVar(), 0.5f);
    // Worked out rather than read: 40 particles over a life of 4 seconds give 10 a second.
    EXPECT_FLOAT_EQ(system->getEmissionRate(), 10);
    // the radius keys of the other mode are not read
    EXPECT_EQ(system->getStartRadius(), 0);
    // A system without a texture is still a valid result.
    EXPECT_EQ(system->getTexture(), nullptr);

    // the plain system reads the same file
    CCParticleSystem* plain = track(CCParticleSystem::create(path.c_str()));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getTotalParticles(), 40u);
}

TEST_F(ParticleTest, RadiusFilesIgnoreGravityKeys)
{
    ScratchDir dir;
    Plist plist = gravityPlist();
    // The other keys stay, so the file still carries gravity and speed settings next to the radius
    // ones, and the emitter type alone decides which group is used.
    plist.integer("emitterType", 1).string("rotationIsDir", "false");
    const std::string path = dir.write("radius.plist", textBytes(plist.text()));
    CCParticleSystem* system = track(CCParticleSystem::create(path.c_str()));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getEmitterMode(), kCCParticleModeRadius);
    EXPECT_FLOAT_EQ(system->getStartRadius(), 100);
    EXPECT_FLOAT_EQ(system->getStartRadiusVar(), 5);
    EXPECT_FLOAT_EQ(system->getEndRadius(), 10);
    EXPECT_EQ(system->getEndRadiusVar(), 0);
    EXPECT_FLOAT_EQ(system->getRotatePerSecond(), 30);
    EXPECT_FLOAT_EQ(system->getRotatePerSecondVar(), 3);
    EXPECT_EQ(system->getGravity().x, 0);
    EXPECT_EQ(system->getSpeed(), 0);
    EXPECT_FALSE(system->getRotationIsDir());
}

TEST_F(ParticleTest, TextureNamesAreTakenBesideTheFile)
{
    ScratchDir dir;
    // The two pictures share a name but differ in size, so the width of the loaded texture tells
    // which folder it came from.
    dir.write("effects/fire.png", pngBytes(4, 2, 255, 0, 0, 255));
    dir.write("fire.png", pngBytes(8, 8, 0, 255, 0, 255));
    Plist plist = gravityPlist();
    // No folder called sub exists. The loader has to drop that part and join fire.png to the
    // folder of the plist: effects/fire.png for one file, fire.png at the top for the other.
    plist.string("textureFileName", "sub/fire.png");
    dir.write("effects/boom.plist", textBytes(plist.text()));
    dir.write("boom.plist", textBytes(plist.text()));

    // The plists are opened below by relative names, which resolve through this search path.
    CCFileUtils::sharedFileUtils()->addSearchPath(dir.path().c_str());
    CCParticleSystemQuad* inFolder = track(CCParticleSystemQuad::create("effects/boom.plist"));
    ASSERT_NE(inFolder, nullptr);
    ASSERT_NE(inFolder->getTexture(), nullptr);
    EXPECT_EQ(inFolder->getTexture()->getPixelsWide(), 4u);

    CCParticleSystemQuad* atTop = track(CCParticleSystemQuad::create("boom.plist"));
    ASSERT_NE(atTop, nullptr);
    ASSERT_NE(atTop->getTexture(), nullptr);
    EXPECT_EQ(atTop->getTexture()->getPixelsWide(), 8u);

    // a second effect finds the texture in the cache
    CCParticleSystemQuad* again = track(CCParticleSystemQuad::create("effects/boom.plist"));
    ASSERT_NE(again, nullptr);
    // The same pointer, not just an equal picture: loading the effect twice must not decode the
    // image twice.
    EXPECT_EQ(again->getTexture(), inFolder->getTexture());
}

TEST_F(ParticleTest, EmbeddedTexturesAreInflatedAndCached)
{
    ScratchDir dir;
    const Bytes png = pngBytes(4, 4, 0, 0, 255, 255);
    Plist plist = gravityPlist();
    // The image is packed with gzip and then written as base64. No spot.png is put on disk, so the
    // texture can come only from the embedded data.
    plist.string("textureFileName", "spot.png").string("textureImageData", base64(wrapGzip(png)));
    const std::string path = dir.write("embedded.plist", textBytes(plist.text()));
    CCParticleSystemQuad* system = track(CCParticleSystemQuad::create(path.c_str()));
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->getTexture(), nullptr);
    EXPECT_EQ(system->getTexture()->getPixelsWide(), 4u);
    // The file name serves as the cache key here, joined to the folder of the plist.
    const std::string key = dir.path() + "spot.png";
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureForKey(key.c_str()), system->getTexture());
    // Reads as an implication: opacity may scale the colours only if the texture is premultiplied.
    EXPECT_FALSE(system->getOpacityModifyRGB() && !system->getTexture()->hasPremultipliedAlpha());

    // a zlib stream serves as well
    uLongf bound = compressBound(static_cast<uLong>(png.size()));
    Bytes z(bound);
    ASSERT_EQ(compress(z.data(), &bound, png.data(), static_cast<uLong>(png.size())), Z_OK);
    z.resize(bound);
    // A new name, because under the old one the texture already cached from the gzip data could be
    // found and the zlib stream never read.
    plist.string("textureFileName", "zspot.png").string("textureImageData", base64(z));
    const std::string zpath = dir.write("zlib.plist", textBytes(plist.text()));
    CCParticleSystemQuad* zsystem = track(CCParticleSystemQuad::create(zpath.c_str()));
    ASSERT_NE(zsystem, nullptr);
    EXPECT_NE(zsystem->getTexture(), nullptr);
}

TEST_F(ParticleTest, BadFilesGiveNoSystem)
{
    ScratchDir dir;
    struct Case {
        const char* name;
        Plist plist;
    };
    const Bytes png = pngBytes(4, 4, 0, 0, 255, 255);
    Bytes truncated = wrapGzip(png);
    // Keeps the start of the gzip stream intact and loses its end, so the failure comes while
    // inflating and not at the header.
    truncated.resize(truncated.size() / 2);
    // Each row spoils one key of an otherwise valid file, so that key must be the reason for the
    // null. The four image rows fail at successive steps: base64, stream header, inflating and
    // decoding.
    const Case cases[] = {
        {"emitter type 2", gravityPlist().integer("emitterType", 2)},
        {"no capacity", gravityPlist().erase("maxParticles")},
        {"negative capacity", gravityPlist().integer("maxParticles", -5)},
        {"huge capacity", gravityPlist().integer("maxParticles", 100000000)},
        {"not base64", gravityPlist().string("textureImageData", "!!!!")},
        {"not compressed", gravityPlist().string("textureImageData", base64(png))},
        {"truncated stream", gravityPlist().string("textureImageData", base64(truncated))},
        {"not an image", gravityPlist().string("textureImageData", base64(wrapGzip(textBytes("hello world"))))},
    };
    for (const Case& c : cases) {
        // The same path is written anew for each case, so the loader has to read the file each
        // time.
        const std::string path = dir.write("bad.plist", textBytes(c.plist.text()));
        EXPECT_EQ(CCParticleSystemQuad::create(path.c_str()), nullptr) << c.name;
        EXPECT_EQ(CCParticleSystem::create(path.c_str()), nullptr) << c.name;
    }

    EXPECT_EQ(CCParticleSystemQuad::create(dir.file("missing.plist").c_str()), nullptr);
    // Well-formed XML, but its root is an array where settings need a dictionary.
    const std::string junk = dir.write("junk.plist", textBytes("<plist><array><string>x</string></array></plist>"));
    EXPECT_EQ(CCParticleSystemQuad::create(junk.c_str()), nullptr);
    const std::string garbage = dir.write("garbage.plist", textBytes("\x01\x02 not xml at all"));
    EXPECT_EQ(CCParticleSystemQuad::create(garbage.c_str()), nullptr);
}

// A file that fails after its system was set up (its update scheduled)
// made inside the scheduler's own update, as a frame handler, a timer or a
// time line makes it: the scheduler holds what it updates until the tick
// ends, and lets it go then. So does a system whose quads its making
// cannot pay for.
TEST_F(ParticleTest, SystemsThatFailInsideAnUpdateAreLetGoByTheScheduler)
{
    ScratchDir dir;
    struct Case {
        const char* name;
        Plist plist;
    };
    const Case cases[] = {
        {"emitter type 2", gravityPlist().integer("emitterType", 2)},
        {"not base64", gravityPlist().string("textureImageData", "!!!!")},
        {"not an image", gravityPlist().string("textureImageData", base64(wrapGzip(textBytes("hello world"))))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One file per case, named after it.
        const std::string path = dir.write(std::string(c.name) + ".plist", textBytes(c.plist.text()));
        // Both creations fail while the scheduler is in the middle of its update, when the dying
        // system may already be in its lists.
        insideSchedulerUpdate([&] {
            EXPECT_EQ(CCParticleSystemQuad::create(path.c_str()), nullptr);
            EXPECT_EQ(CCParticleSystem::create(path.c_str()), nullptr);
        });
        // Runs another, empty update, in which an entry left behind for a destroyed system would
        // come up again.
        insideSchedulerUpdate([] {});
    }

    // room for the 40 particles' records, none for their quads
    const uint64_t records = (40 * sizeof(sCCParticle) + kCostParticleBytesPerUnit - 1) / kCostParticleBytesPerUnit;
    insideSchedulerUpdate([&] {
        LogCapture quiet;
        // The budget is exactly the cost of the records, rounded up to whole units, so the plain
        // part of the set-up can be paid for and the quads that follow cannot. It ends with the
        // lambda and does not affect later work.
        CCCostBudget budget("the test", records);
        EXPECT_EQ(CCParticleSystemQuad::createWithTotalParticles(40), nullptr);
    });
    insideSchedulerUpdate([] {});
}

// A system set up again (a script may call its init once more) with fewer
// particles than it has alive starts empty: its live particles were in the
// records it let go.
TEST_F(ParticleTest, ASystemSetUpAgainStartsEmpty)
{
    // Both classes are tried, as the quad system keeps more storage per particle that has to be
    // replaced as well.
    for (const bool quad : {false, true}) {
        SCOPED_TRACE(quad ? "quads" : "plain");
        CCParticleSystem* system = quad ? static_cast<CCParticleSystem*>(CCParticleSystemQuad::createWithTotalParticles(50))
                                        : CCParticleSystem::createWithTotalParticles(50);
        track(system);
        system->setLife(100);
        system->setEmissionRate(1000);
        system->setDuration(kCCParticleDurationInfinity);
        // One second at 1000 a second would make 1000 particles, but the capacity stops it at 50.
        // With a life of 100 none of them dies in that step.
        system->update(1);
        ASSERT_EQ(50u, system->getParticleCount());
        ASSERT_TRUE(system->initWithTotalParticles(10));
        // A count still at 50 would send the next update past the end of the 10 new records.
        EXPECT_EQ(0u, system->getParticleCount());
        // Shows that the system still works after the second set-up: emission goes on and fills
        // the new capacity of 10.
        system->update(1);
        EXPECT_EQ(10u, system->getParticleCount());
    }
}

TEST_F(ParticleTest, UnreadableNumbersAndMissingLifeStayFinite)
{
    ScratchDir dir;
    Plist plist = gravityPlist();
    // The variance has to go as well, or particles would get a random life around zero and some
    // would survive the first update.
    plist.erase("particleLifespan").erase("particleLifespanVariance").string("speed", "nan").string("angle", "inf");
    const std::string path = dir.write("odd.plist", textBytes(plist.text()));
    CCParticleSystem* system = track(CCParticleSystem::create(path.c_str()));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getSpeed(), 0);
    EXPECT_EQ(system->getAngle(), 0);
    EXPECT_EQ(system->getLife(), 0);
    // Capacity over a life of 0 would be infinite; the rate is held at the largest finite float
    // instead.
    EXPECT_FLOAT_EQ(system->getEmissionRate(), FLT_MAX);
    // the system fills at once and its lifeless particles die at once
    system->update(0.016f);
    EXPECT_EQ(system->getParticleCount(), 0u);
    system->setLife(10);
    system->update(0.016f);
    // The rate is unchanged, so with a real life even 0.016 seconds is enough to fill all 40
    // places.
    EXPECT_EQ(system->getParticleCount(), 40u);
}

TEST_F(ParticleTest, DictionaryWithoutBaseDirectoryUsesTheNameAsItIs)
{
    ScratchDir dir;
    const std::string texturePath = dir.write("direct.png", pngBytes(2, 2, 255, 255, 255, 255));
    Plist plist = gravityPlist();
    // A full path, which must be used untouched since no folder is given to join it to.
    plist.string("textureFileName", texturePath);
    const std::string path = dir.write("d.plist", textBytes(plist.text()));
    CCDictionary* dict = CCDictionary::createWithContentsOfFileThreadSafe(path.c_str());
    ASSERT_NE(dict, nullptr);
    CCParticleSystemQuad* system = track(new CCParticleSystemQuad());
    // Drops the reference that came with new. The system is used further on, so it is the one held
    // by track that keeps it alive.
    system->release();
    EXPECT_TRUE(system->initWithDictionary(dict, nullptr));
    // The caller owns the dictionary from the thread-safe loader. It is released before the
    // texture is checked, so the finished system must not depend on it.
    dict->release();
    ASSERT_NE(system->getTexture(), nullptr);
    EXPECT_EQ(system->getTexture()->getPixelsWide(), 2u);
}
