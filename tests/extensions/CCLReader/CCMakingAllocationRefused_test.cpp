// Each kind of making, each of its allocations refused in turn by the
// system, from the first to past the last (FailingAllocation.c, preloaded
// into a process of its own; the GL driver's own allocations are not
// refused; the growths and the makings inside others are swept in
// CCMakingSweptThroughEveryAllocation_test.cpp): the process goes on, the making fails for the shortage (a line
// naming it, or std::bad_alloc to its caller, which a script gets as its
// memory error) and nothing blames the file, and the same making succeeds at
// its next naming, memory being back. The engine's own tables (a dictionary,
// the scheduler, the action manager) refused an allocation as they add stay
// as they were, and add at the next try. A case run without the preload runs
// itself in a process preloaded with it.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "CCAnimation/CCATimeLineManager.h"
#include "CCLReader/CCNodeClass.h"
#include "CCLReader/CCNodeManager.h"
#include "CCModel/CCModelManager.h"
#include "CCScheduler.h"
#include "CDAudioOutput.h"
#include "LayoutTestSupport.h"
#include "SimpleAudioEngine.h"
#include "StageAudio.h"
#include "actions/CCActionInterval.h"
#include "actions/CCActionManager.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "label_nodes/CCLabelBMFont.h"
#include "label_nodes/CCLabelTTF.h"
#include "platform/CCSAXParser.h"
#include "support/CCFailedContent.h"
#include "support/CCScopeExit.h"
#include "particle_nodes/CCParticleSystemQuad.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "stage2d/platform/ImageFixtures.h"
#include "support/HostileInputs.h"
#include "support/SoundFile.h"
#include "support/linux/AllocationRefusal.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"
#include "textures/CCTextureCache.h"
#include "tilemap_parallax_nodes/CCTMXLayer.h"
#include "tilemap_parallax_nodes/CCTMXTiledMap.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;

namespace {

class MakingRefusedAnAllocation : public stage2d_test::LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        parent();
    }
};


class Ticking : public CCNode {
public:
    static Ticking* create()
    {
        Ticking* node = new Ticking();
        node->autorelease();
        return node;
    }
    void tick(float) { ++ticks; }
    void update(float) override { ++updates; }
    int ticks = 0;
    int updates = 0;
};

TEST_F(MakingRefusedAnAllocation, TheEnginesTablesStayAsTheyWereAndAddAtTheNextTry)
{
    const AllocationRefusal refusal;
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    // a dictionary's table made and grown (past 320 entries in 32 buckets),
    // every allocation of each add refused in turn
    CCDictionary* dict = CCDictionary::create();
    const int kEntries = 2000;
    unsigned long refusals = 0;
    for (int i = 0; i < kEntries; ++i) {
        const std::string key = "key" + std::to_string(i);
        CCString* value = CCString::create(key);
        refusals += AllocationRefusal::sweep([&](unsigned long nth, bool& met) {
                        bool threw = false;
                        met = refusal.run(nth, [&] { dict->setObject(value, key); }, &threw);
                        if (met) {
                            ASSERT_TRUE(threw) << key;
                            ASSERT_EQ(static_cast<unsigned int>(i), dict->count()) << key;
                            ASSERT_EQ(nullptr, dict->objectForKey(key)) << key;
                        }
                    }) -
                    1;
        ASSERT_EQ(value, dict->objectForKey(key)) << key;
    }
    EXPECT_GT(refusals, static_cast<unsigned long>(kEntries)) << "the table's making and its growths refused";
    // and a value replaced (it moves last), or kept when the replacing is
    // refused
    CCString* replacing = CCString::create("replacing");
    const bool kept = refusal.threwAt(1, [&] { dict->setObject(replacing, "key7"); });
    ASSERT_EQ(static_cast<unsigned int>(kEntries), dict->count());
    EXPECT_STREQ(kept ? "key7" : "replacing", static_cast<CCString*>(dict->objectForKey("key7"))->getCString());
    std::vector<std::string> order;
    for (int i = 0; i < kEntries; ++i) {
        if (kept || i != 7) {
            order.push_back("key" + std::to_string(i));
        }
    }
    if (!kept) {
        order.push_back("key7");
    }
    std::vector<std::string> walked;
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(dict, element) {
        walked.push_back(element->getKey());
    }
    EXPECT_EQ(order, walked);

    // the scheduler's timers and updates, the action manager's actions:
    // every allocation of a first add refused in turn, each add made again
    // at its next try
    CCScheduler* scheduler = nullptr;
    CCActionManager* actions = nullptr;
    Ticking* node = nullptr;
    auto fresh = [&] {
        CC_SAFE_RELEASE(scheduler);
        CC_SAFE_RELEASE(actions);
        scheduler = new CCScheduler();
        actions = new CCActionManager();
        node = Ticking::create();
    };
    // (a timer's and an interval's first step starts them: two steps of
    // 0.5 s give one tick, two updates and half the move)
    auto step = [&] {
        scheduler->update(0.5f);
        scheduler->update(0.5f);
        actions->update(0.5f);
        actions->update(0.5f);
    };
    const struct {
        const char* what;
        std::function<void(unsigned long nth)> add;
        std::function<bool()> ran;
    } adds[] = {
        { "a timer",
          [&](unsigned long) {
              scheduler->scheduleSelector(schedule_selector(Ticking::tick), node, 0, kCCRepeatForever, 0, false);
          },
          [&] { return node->ticks == 1; } },
        { "an update",
          [&](unsigned long nth) { scheduler->scheduleUpdateForTarget(node, nth % 2 ? 0 : -1, false); },
          [&] { return node->updates == 2; } },
        { "an action",
          [&](unsigned long) { actions->addAction(CCMoveBy::create(1, ccp(10, 0)), node, false); },
          [&] { return node->getPositionX() == 5.0f; } },
    };
    for (const auto& a : adds) {
        SCOPED_TRACE(a.what);
        AllocationRefusal::sweep([&](unsigned long nth, bool& met) {
            fresh();
            met = refusal.run(nth, [&] { a.add(nth); });
            if (met) {
                step();
                ASSERT_TRUE(node->ticks == 0 && node->updates == 0 && node->getPositionX() == 0.0f) << "half made";
                a.add(nth);
            }
            step();
            ASSERT_TRUE(a.ran());
            scheduler->unscheduleAll();
            actions->removeAllActions();
        });
    }
    // all three at once
    fresh();
    scheduler->scheduleSelector(schedule_selector(Ticking::tick), node, 0, kCCRepeatForever, 0, false);
    scheduler->scheduleUpdateForTarget(node, 0, false);
    actions->addAction(CCMoveBy::create(1, ccp(10, 0)), node, false);
    step();
    EXPECT_EQ(1, node->ticks);
    EXPECT_EQ(2, node->updates);
    EXPECT_FLOAT_EQ(5.0f, node->getPositionX());
    scheduler->unscheduleAll();
    actions->removeAllActions();
    CC_SAFE_RELEASE(scheduler);
    CC_SAFE_RELEASE(actions);
}

TEST_F(MakingRefusedAnAllocation, EachKindFailsForTheShortageAndIsMadeAtItsNextNaming)
{
    const AllocationRefusal refusal;
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    file("layout.xml", "<UI><Node/></UI>");
    file("model.xml", "<Root><Model name=\"m\"/></Root>");
    file("line.xml", "<Root fps=\"60\"><TimeLine duration=\"1\"/></Root>");
    file("spark.png", hostile::oneBitPng(8));
    file("particle.plist", hostile::particleFile(0, "spark.png", ""));
    file("embedded.plist", hostile::particleFile(0, "", hostile::embeddedPicture(hostile::oneBitPng(16))));
    file("tiles.png", hostile::oneBitPng(64));
    file("map.tmx", hostile::tmxMap(2, hostile::tmxTileset(1, "tiles.png") + hostile::tmxLayer("ground", 2, 1)));
    file("texture.pvr", hostile::pvrTooWide(8, 8));
    file("picture.png", hostile::oneBitPng(16));
    file("picture.jpg", hostile::progressiveJpegHead(16, 3) + "\xFF\xD9");
    {
        const fixtures::Bytes webp = fixtures::encodeWebpLossless(fixtures::Bytes(16 * 16 * 4, 0x80), 16, 16);
        file("picture.webp", std::string(webp.begin(), webp.end()));
        const fixtures::Bytes tiff =
            fixtures::encodeTiff(fixtures::Bytes(16 * 16 * 4, 0x80), 16, 16, 4, dir.path() + "scratch.tiff");
        file("picture.tiff", std::string(tiff.begin(), tiff.end()));
    }
    file("values.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                         "<key>a</key><string>1</string><key>b</key><integer>2</integer></dict></plist>\n");
    file("font.ttf", TempDir::read("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
    writeBitmapFont();
    const std::string sound = writeSound(dir.path() + "sound.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 2000);

    CDSetAudioOutputKind(kCDAudioOutputNull);
    StageAudio::SimpleAudioEngine* audio = StageAudio::SimpleAudioEngine::sharedEngine();
    CCTextureCache* textures = CCTextureCache::sharedTextureCache();
    // what a making made is let go before its textures are, so that the
    // next one reads and decodes its picture again
    auto unused = [textures](const std::function<bool()>& make) {
        bool made = false;
        {
            CCPoolManager::sharedPoolManager()->push();
            CCScopeExit pop([] { CCPoolManager::sharedPoolManager()->pop(); });
            made = make();
        }
        textures->removeUnusedTextures();
        return made;
    };
    // six pictures in memory, for textures of their own
    std::vector<CCImage*> pictures;
    CCScopeExit freePictures([&pictures] {
        for (CCImage* picture : pictures) {
            picture->release();
        }
    });
    for (int i = 0; i < 6; ++i) {
        pictures.push_back(new CCImage());
        ASSERT_TRUE(pictures.back()->initWithImageFile("picture.png"));
    }
    auto sprite = [unused](const char* name) { return unused([name] { return CCSprite::create(name) != nullptr; }); };
    auto particles = [unused](const char* name) {
        return unused([name] {
            CCParticleSystemQuad* system = CCParticleSystemQuad::create(name);
            return system && system->getTexture();
        });
    };
    const struct {
        const char* what;
        std::function<bool()> made;
        // only the engine's own allocations are refused: a library the
        // system failed is tried again a second later (and Debian 12's
        // libwebp and libtiff read through a null pointer when some of
        // their own are refused, a fault of their own)
        bool ownOnly = false;
    } kinds[] = {
        // (first: it starts the text libraries)
        {"label of a font family", [] { return CCLabelTTF::create("Hello", "DejaVu Sans Mono", 24) != nullptr; }, true},
        {"label of a font file", [] { return CCLabelTTF::create("Hello", "font.ttf", 24) != nullptr; }, true},
        {"bitmap font label",
         [] {
             const bool made = CCLabelBMFont::create("AB", "font.fnt") != nullptr;
             CCLabelBMFont::purgeCachedData();
             return made;
         }},
        {"sound",
         [&] {
             const unsigned int played = audio->playEffect(sound.c_str());
             audio->stopAllEffects();
             audio->unloadEffect(sound.c_str());
             return played != kCDSoundRefused;
         },
         true},
        {"layout",
         [this] {
             CCNodeManager::SharedManager()->ClearAllCache();
             return CCNodeManager::SharedManager()->CreateNode("layout.xml", parent(), nullptr) != nullptr;
         }},
        {"model",
         [] {
             CCModelManager::SharedManager()->ClearAllCache();
             return CCModelManager::SharedManager()->CreateModel("model.xml") != nullptr;
         }},
        {"time line",
         [] {
             CCATimeLineManager::SharedManager()->ClearAllCache();
             return CCATimeLineManager::SharedManager()->CreateTimeLineClass("line.xml", nullptr) != nullptr;
         }},
        {"particle file", [&] { return particles("particle.plist"); }},
        {"particle file with its picture embedded", [&] { return particles("embedded.plist"); }},
        {"tile map", [unused] { return unused([] { return CCTMXTiledMap::create("map.tmx") != nullptr; }); }},
        {"property list", [] { return CCDictionary::createWithContentsOfFile("values.plist") != nullptr; }},
        {"PNG sprite", [&] { return sprite("picture.png"); }},
        {"JPEG sprite", [&] { return sprite("picture.jpg"); }},
        {"PVR sprite", [&] { return sprite("texture.pvr"); }},
        {"WebP sprite", [&] { return sprite("picture.webp"); }, true},
        {"TIFF sprite", [&] { return sprite("picture.tiff"); }, true},
        // each let go with its trash entry refused in turn: freed all the
        // same once the unused are
        {"six textures let go",
         [&] {
             textures->removeUnusedTextures();
             const unsigned int before = textures->getTotalTextureSize();
             const bool made = unused([&] {
                 for (size_t i = 0; i < pictures.size(); ++i) {
                     const std::string key = "a texture let go while memory is short " + std::to_string(i);
                     if (!textures->addUIImage(pictures[i], key.c_str())) {
                         return false;
                     }
                 }
                 return true;
             });
             EXPECT_EQ(before, textures->getTotalTextureSize()) << "the unused textures freed";
             return made;
         }},
        {"texture of a picture in memory",
         [textures] {
             CCImage* image = new CCImage();
             const bool read = image->initWithImageFile("picture.png");
             const bool made = read && textures->addUIImage(image, "in-memory") != nullptr;
             image->release();
             textures->removeTextureForKey("in-memory");
             return made;
         }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        const auto started = std::chrono::steady_clock::now();
        refusal.countOwnOnly(k.ownOnly);
        const int partsBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        const unsigned long swept = AllocationRefusal::sweep([&](unsigned long nth, bool& met) {
            bool made = false;
            bool threw = false;
            std::string said;
            {
                LogCapture log;
                CCPoolManager::sharedPoolManager()->push();
                met = refusal.run(nth, [&] { made = k.made(); }, &threw);
                CCPoolManager::sharedPoolManager()->pop();
                said = log.joined();
            }
            // (the GL driver's own errors are not the engine's to answer for)
            while (glGetError() != GL_NO_ERROR) {
            }
            EXPECT_EQ(std::string::npos, said.find("until the file changes")) << said;
            if (!met) {
                EXPECT_TRUE(made && !threw) << "made with nothing refused\n" << said;
            } else if (!made && !threw) {
                EXPECT_NE(std::string::npos, said.find("Cannot allocate memory")) << "the failure names the shortage\n"
                                                                                  << said;
            }
            // (a library the system failed is tried again a second later)
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(k.ownOnly ? 30 : 0);
            bool again = false;
            std::string log;
            do {
                LogCapture capture;
                CCPoolManager::sharedPoolManager()->push();
                again = k.made();
                CCPoolManager::sharedPoolManager()->pop();
                log = capture.joined();
                if (!again && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            } while (!again && std::chrono::steady_clock::now() < deadline);
            EXPECT_TRUE(again) << "made at its next naming\n" << log;
            // (a kind's first failure is enough)
            if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() > partsBefore) {
                met = false;
            }
        });
        refusal.countOwnOnly(false);
        EXPECT_GT(swept, 2u) << "the refusals reached the making";
        std::printf("%s: %lu allocations refused in turn, %.1f s\n", k.what, swept - 1,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        std::fflush(stdout);
    }
}

// A particle file of 16,000 particles refused the memory of their records,
// then of their quads; a WebP picture's decoding refused its allocations in
// turn (its decoder's own included): each fails for the shortage and is
// made at its next naming, never remembered as broken.
TEST_F(MakingRefusedAnAllocation, AParticleFileAndAWebPPictureAreMadeAfterTheirOwnAllocationsAreRefused)
{
    const auto refuseFrom =
        AllocationRefusal::preloadFunction<AllocationRefusal::RefuseFrom>("stage2d_test_refuse_allocation_from");
    const auto pending = AllocationRefusal::preloadFunction<AllocationRefusal::Pending>("stage2d_test_allocations_before_refusal");
    if (!refuseFrom || !pending) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    file("spark.png", hostile::oneBitPng(8));
    std::string particle = hostile::particleFile(0, "spark.png", "");
    const size_t count = particle.find("<integer>", particle.find("<key>maxParticles</key>"));
    ASSERT_NE(std::string::npos, count);
    particle.replace(count, particle.find("</integer>", count) - count, "<integer>16000");
    file("many.plist", particle);
    {
        const fixtures::Bytes webp = fixtures::encodeWebpLossless(fixtures::Bytes(64 * 64 * 4, 0x80), 64, 64);
        file("picture.webp", std::string(webp.begin(), webp.end()));
    }
    CCTextureCache* textures = CCTextureCache::sharedTextureCache();
    auto particles = [textures] {
        CCParticleSystemQuad* system = CCParticleSystemQuad::create("many.plist");
        const bool made = system && system->getTotalParticles() == 16000 && system->getTexture();
        textures->removeUnusedTextures();
        return made;
    };
    // (decoded only: the driver's own allocations for a texture are not
    // the engine's to answer for)
    auto picture = [] {
        CCImage* image = new CCImage();
        const bool made = image->initWithImageFile("picture.webp", CCImage::kFmtWebp);
        image->release();
        return made;
    };
    const struct {
        const char* what;
        std::function<bool()> made;
        // the allocations counted, of at least this size; and how many
        size_t from;
        unsigned long refusals;
    } kinds[] = {
        // the records (2.4 MB), then the quads (1.5 MB)
        {"particle file of 16000 particles", particles, 1u << 20, 2},
        // each of the first eleven allocations of its decoding, the
        // decoder's small ones among them (Debian 12's libwebp reads through
        // a null pointer when its twelfth is refused, a fault of its own)
        {"WebP picture", picture, 0, 11},
    };
    for (const auto& k : kinds) {
        bool reached = true;
        for (unsigned long nth = 1; reached && nth <= k.refusals; ++nth) {
            SCOPED_TRACE(std::string(k.what) + ", allocation " + std::to_string(nth) + " refused");
            bool made = false;
            std::string said;
            {
                LogCapture log;
                CCPoolManager::sharedPoolManager()->push();
                refuseFrom(k.from, nth);
                made = k.made();
                reached = pending() == 0;
                refuseFrom(0, 0);
                CCPoolManager::sharedPoolManager()->pop();
                said = log.joined();
            }
            if (reached) {
                EXPECT_FALSE(made);
                EXPECT_NE(std::string::npos, said.find("Cannot allocate memory")) << said;
            }
            EXPECT_EQ(std::string::npos, said.find("until the file changes")) << said;
            LogCapture log;
            CCPoolManager::sharedPoolManager()->push();
            EXPECT_TRUE(k.made()) << "made at its next naming\n" << log.joined();
            CCPoolManager::sharedPoolManager()->pop();
        }
        EXPECT_TRUE(reached) << "the refusals reached the making";
    }
}

} // namespace
