// Each kind of making, each of its allocations refused in turn by the
// system, from the first to past the last (FailingAllocation.c, preloaded
// into a process of its own; the GL driver's own allocations are not
// refused): the process goes on, the making fails for the shortage (a line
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

using AllocationsBeforeRefusal = unsigned long (*)();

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
    using RefuseAllocationFrom = void (*)(size_t, unsigned long);
    const RefuseAllocationFrom refuseFrom =
        reinterpret_cast<RefuseAllocationFrom>(dlsym(RTLD_DEFAULT, "stage2d_test_refuse_allocation_from"));
    const AllocationsBeforeRefusal pending =
        reinterpret_cast<AllocationsBeforeRefusal>(dlsym(RTLD_DEFAULT, "stage2d_test_allocations_before_refusal"));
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

// Every allocation of a making or a growth refused in turn, from the first
// to past its last (the throwing operator new's too), each time with memory
// back at once: the process goes on, never writing past a buffer or
// throwing out of a destructor; what was refused fails whole (null, or
// std::bad_alloc where a script gets its memory error) and what it grew is
// as it was; and the same making succeeds at its next naming or frame.
class MakingSweptThroughEveryAllocation : public MakingRefusedAnAllocation {
};

using CountNew = void (*)(int);

// The sprite batch's own account of its quads agrees with its tree: every
// sprite of it has a quad, within the atlas.
void expectBatchWhole(CCSpriteBatchNode* batch)
{
    CCTextureAtlas* atlas = batch->getTextureAtlas();
    ASSERT_LE(atlas->getTotalQuads(), atlas->getCapacity());
    ASSERT_EQ(batch->getDescendants()->count(), atlas->getTotalQuads());
    std::function<unsigned int(CCNode*)> sprites = [&](CCNode* node) {
        unsigned int count = 0;
        CCArray* children = node->getChildren();
        for (unsigned int i = 0; children && i < children->count(); ++i) {
            CCSprite* sprite = static_cast<CCSprite*>(children->objectAtIndex(i));
            EXPECT_EQ(batch, sprite->getBatchNode());
            EXPECT_LT(sprite->getAtlasIndex(), atlas->getTotalQuads());
            count += 1 + sprites(sprite);
        }
        return count;
    };
    EXPECT_EQ(atlas->getTotalQuads(), sprites(batch));
}

// A tile layer's account agrees with its cells: a quad for each tile, in
// cell order, within the atlas; every tile sprite a child on its tile.
void expectLayerWhole(CCTMXLayer* layer)
{
    CCTextureAtlas* atlas = layer->getTextureAtlas();
    ASSERT_LE(atlas->getTotalQuads(), atlas->getCapacity());
    unsigned int tiles = 0;
    for (float y = 0; y < layer->getLayerSize().height; ++y) {
        for (float x = 0; x < layer->getLayerSize().width; ++x) {
            tiles += layer->tileGIDAt(ccp(x, y)) != 0 ? 1 : 0;
        }
    }
    ASSERT_EQ(tiles, atlas->getTotalQuads());
    ASSERT_EQ(tiles, layer->atlasIndexCount());
    for (unsigned int i = 1; i < tiles; ++i) {
        EXPECT_LT(layer->cellIndexAtAtlasIndex(i - 1), layer->cellIndexAtAtlasIndex(i));
    }
    ASSERT_EQ(layer->getChildrenCount(), layer->getDescendants()->count());
    CCArray* children = layer->getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        CCSprite* sprite = static_cast<CCSprite*>(children->objectAtIndex(i));
        ASSERT_LT(sprite->getAtlasIndex(), tiles);
        EXPECT_EQ(sprite->getTag(), layer->cellIndexAtAtlasIndex(sprite->getAtlasIndex()));
    }
}

TEST_F(MakingSweptThroughEveryAllocation, EachKindFailsWholeAndIsMadeAgain)
{
    using RefuseAllocationFrom = void (*)(size_t, unsigned long);
    const RefuseAllocationFrom refuseFrom =
        reinterpret_cast<RefuseAllocationFrom>(dlsym(RTLD_DEFAULT, "stage2d_test_refuse_allocation_from"));
    const AllocationsBeforeRefusal pending =
        reinterpret_cast<AllocationsBeforeRefusal>(dlsym(RTLD_DEFAULT, "stage2d_test_allocations_before_refusal"));
    const CountNew countNew = reinterpret_cast<CountNew>(dlsym(RTLD_DEFAULT, "stage2d_test_count_new"));
    if (!refuseFrom || !pending || !countNew) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    writeBitmapFont();
    file("okl.xml", "<UI><Node tag=\"5\"><Childs><Node tag=\"6\"/><Node tag=\"7\"/></Childs></Node></UI>");
    file("big.xml", "<UI><Node tag=\"1\"/><!-- " + std::string(200000, '-').replace(0, 1, " ") + " --></UI>");
    file("inherits.xml", "<UI><Node><Childs><Node inherit=\"okl\" zOrder=\"2\"/></Childs></Node></UI>");
    file("line.xml", "<Root fps=\"60\"><TimeLine duration=\"1\"><Binder><Node/></Binder><Creaters><Node file=\"okl\"/>"
                     "<Node><UI><Node inherit=\"okl\"/></UI></Node></Creaters></TimeLine></Root>");
    CCTexture2D* blocks = CCTextureCache::sharedTextureCache()->addImage("font.png");
    ASSERT_NE(nullptr, blocks);
    const std::string glyphs1000(1000, 'A');
    const std::string glyphs1100 = glyphs1000 + std::string(100, 'B');
    const std::string glyphs30(30, 'A');
    const std::string glyphs40 = glyphs30 + std::string(10, 'B');
    // a layer of 16 cells, 8 of them tiles
    file("tiles.png", hostile::oneBitPng(64));
    file("holes.tmx", hostile::tmxMap(4, hostile::tmxTileset(1, "tiles.png") +
                                             "<layer name=\"l\" width=\"4\" height=\"4\"><data encoding=\"csv\">"
                                             "1,0,2,0,0,3,0,4,1,0,2,0,0,3,0,4</data></layer>"));

    // what a kind keeps from its preparing to its check
    CCLabelBMFont* label = nullptr;
    CCSpriteBatchNode* batch = nullptr;
    std::vector<CCSprite*> joining;
    CCLabelTTF* text = nullptr;
    auto keep = [](CCObject*& kept, CCObject* object) {
        CC_SAFE_RETAIN(object);
        CC_SAFE_RELEASE(kept);
        kept = object;
    };
    CCTMXTiledMap* map = nullptr;
    CCTMXLayer* layer = nullptr;
    // the texture's references with no tile sprite
    unsigned int textureRefs = 0;
    auto freshMap = [&] {
        keep(reinterpret_cast<CCObject*&>(map), CCTMXTiledMap::create("holes.tmx"));
        ASSERT_NE(nullptr, map);
        layer = map->layerNamed("l");
        ASSERT_NE(nullptr, layer);
        textureRefs = layer->getTexture()->retainCount();
    };
    auto eachCell = [&](const std::function<void(const CCPoint&, unsigned int gid)>& visit) {
        for (float y = 0; y < 4; ++y) {
            for (float x = 0; x < 4; ++x) {
                visit(ccp(x, y), layer->tileGIDAt(ccp(x, y)));
            }
        }
    };
    // a layer's tiles taken as sprites (in a pool of their own, so that a
    // sprite not taken in is gone once they are)
    auto takeTiles = [&] {
        CCPoolManager::sharedPoolManager()->push();
        CCScopeExit pop([] { CCPoolManager::sharedPoolManager()->pop(); });
        bool all = true;
        eachCell([&](const CCPoint& cell, unsigned int gid) {
            if (gid != 0) {
                CCSprite* tile = layer->tileAt(cell);
                all = all && tile && tile->getParent() == layer;
            }
        });
        return all;
    };
    // every empty cell given a tile
    auto fillCells = [&] {
        eachCell([&](const CCPoint& cell, unsigned int gid) {
            if (gid == 0) {
                layer->setTileGID(2, cell);
            }
        });
        return layer->getTextureAtlas()->getTotalQuads() == 16;
    };
    auto glyphsShown = [](CCLabelBMFont* l) {
        unsigned int shown = 0;
        CCArray* children = l->getChildren();
        for (unsigned int i = 0; children && i < children->count(); ++i) {
            shown += static_cast<CCNode*>(children->objectAtIndex(i))->isVisible() ? 1 : 0;
        }
        return shown;
    };
    // a label of `from` glyphs grown to `to`
    auto growingLabel = [&](const std::string& from, const std::string& to) {
        return std::make_tuple(
            [&, from] {
                keep(reinterpret_cast<CCObject*&>(label), CCLabelBMFont::create(from.c_str(), "font.fnt"));
                ASSERT_NE(nullptr, label);
            },
            [&, to] {
                label->setString(to.c_str());
                return true;
            },
            [&, from, to] {
                expectBatchWhole(label);
                const std::string now = label->getString();
                EXPECT_TRUE(now == from || now == to);
                label->visit();
            },
            [&, to] {
                label->setString(to.c_str());
                expectBatchWhole(label);
                label->visit();
                return glyphsShown(label) == to.size() && label->getContentSize().width == 16.0f * to.size();
            });
    };
    auto growLabel1000 = growingLabel(glyphs1000, glyphs1100);
    auto growLabel30 = growingLabel(glyphs30, glyphs40);
    auto layoutTree = [](CCNode* node) {
        // the inheriting node, its base's two children under it
        CCNode* inheriting = node && node->getChildren() && node->getChildrenCount() == 1
                                 ? static_cast<CCNode*>(node->getChildren()->objectAtIndex(0))
                                 : nullptr;
        return inheriting && inheriting->getTag() == 5 && inheriting->getZOrder() == 2 &&
               inheriting->getChildByTag(6) && inheriting->getChildByTag(7);
    };

    const struct {
        const char* what;
        // made ready, memory there
        std::function<void()> prepare;
        // the making or growth the refusal meets: whether it was made
        std::function<bool()> make;
        // what is left after a refusal, memory back
        std::function<void()> check;
        // the next naming or frame: whether it was made
        std::function<bool()> again;
        // only allocations of this size and more are counted
        size_t from;
    } kinds[] = {
        {"bitmap font label growing from 30 to 40 glyphs", std::get<0>(growLabel30), std::get<1>(growLabel30),
         std::get<2>(growLabel30), std::get<3>(growLabel30), 0},
        {"bitmap font label growing from 1000 to 1100 glyphs, allocations of 100000 bytes and more",
         std::get<0>(growLabel1000), std::get<1>(growLabel1000), std::get<2>(growLabel1000),
         std::get<3>(growLabel1000), 100000},
        {"sprite batch growing",
         [&] {
             keep(reinterpret_cast<CCObject*&>(batch), CCSpriteBatchNode::createWithTexture(blocks, 4));
             for (CCSprite* sprite : joining) {
                 sprite->release();
             }
             joining.clear();
             for (int i = 0; i < 12; ++i) {
                 CCSprite* sprite = CCSprite::createWithTexture(blocks);
                 sprite->retain();
                 sprite->setPosition(ccp(static_cast<float>(i), 0));
                 if (i == 5) {
                     // one joins with two of its own
                     sprite->addChild(CCSprite::createWithTexture(blocks));
                     sprite->addChild(CCSprite::createWithTexture(blocks), -1);
                 }
                 joining.push_back(sprite);
             }
         },
         [&] {
             for (CCSprite* sprite : joining) {
                 batch->addChild(sprite);
             }
             return true;
         },
         [&] {
             expectBatchWhole(batch);
             batch->visit();
         },
         [&] {
             for (CCSprite* sprite : joining) {
                 if (sprite->getParent() != batch) {
                     batch->addChild(sprite);
                 }
             }
             // and one more, a child of a sprite of the batch
             static_cast<CCSprite*>(batch->getChildren()->lastObject())->addChild(CCSprite::createWithTexture(blocks));
             expectBatchWhole(batch);
             batch->visit();
             return batch->getChildrenCount() == 12 && batch->getTextureAtlas()->getTotalQuads() == 15;
         },
         0},
        {"layout inheriting another", [] { CCNodeManager::SharedManager()->ClearAllCache(); },
         [&] { return layoutTree(CCNodeManager::SharedManager()->CreateNode("inherits.xml", parent(), nullptr)); },
         [] {},
         [&] {
             return layoutTree(CCNodeManager::SharedManager()->CreateNode("inherits.xml", parent(), nullptr)) &&
                    layoutTree(CCNodeManager::SharedManager()->CreateNode("inherits.xml", parent(), nullptr));
         },
         0},
        // its "has passed" line said as it is read past the shortage, with
        // that line's allocations refused too
        {"layout read past a lasting shortage",
         [&] {
             CCNodeManager::SharedManager()->ClearAllCache();
             // (its reading's buffer refused, at two namings: the second
             // is counted for the line)
             for (int naming = 0; naming < 2; ++naming) {
                 refuseFrom(150000, 1);
                 const bool refused =
                     CCNodeManager::SharedManager()->CreateNode("big.xml", parent(), nullptr) == nullptr;
                 refuseFrom(0, 0);
                 ASSERT_TRUE(refused);
             }
         },
         [&] { return CCNodeManager::SharedManager()->CreateNode("big.xml", parent(), nullptr) != nullptr; }, [] {},
         [&] { return CCNodeManager::SharedManager()->CreateNode("big.xml", parent(), nullptr) != nullptr; }, 0},
        {"time line with a node class",
         [] {
             CCNodeManager::SharedManager()->ClearAllCache();
             CCATimeLineManager::SharedManager()->ClearAllCache();
         },
         [] { return CCATimeLineManager::SharedManager()->CreateTimeLineClass("line.xml", nullptr) != nullptr; }, [] {},
         [] {
             return CCATimeLineManager::SharedManager()->CreateTimeLineClass("line.xml", nullptr) != nullptr &&
                    CCATimeLineManager::SharedManager()->CreateTimeLine("line.xml", nullptr, nullptr) != nullptr;
         },
         0},
        {"tile layer's tiles taken as sprites", freshMap, takeTiles,
         [&] {
             expectLayerWhole(layer);
             // (each sprite holds the texture: one not taken in is let go)
             EXPECT_EQ(textureRefs + layer->getChildrenCount(), layer->getTexture()->retainCount());
             layer->visit();
         },
         [&] {
             const bool taken = takeTiles();
             expectLayerWhole(layer);
             layer->visit();
             return taken && layer->getChildrenCount() == 8 &&
                    layer->getTexture()->retainCount() == textureRefs + 8;
         },
         0},
        {"tile layer growing, one of its tiles a sprite",
         [&] {
             freshMap();
             ASSERT_NE(nullptr, layer->tileAt(ccp(2, 2)));
         },
         fillCells,
         [&] {
             expectLayerWhole(layer);
             eachCell([](const CCPoint& cell, unsigned int gid) {
                 EXPECT_TRUE(gid == 0 || gid == 2 || (static_cast<int>(cell.x + cell.y) % 2 == 0 && gid != 0))
                     << cell.x << "," << cell.y;
             });
             layer->visit();
         },
         [&] {
             const bool filled = fillCells();
             expectLayerWhole(layer);
             layer->visit();
             return filled && layer->getChildrenCount() == 1 &&
                    layer->cellIndexAtAtlasIndex(layer->tileAt(ccp(2, 2))->getAtlasIndex()) == 10;
         },
         0},
        {"label of a font family",
         [&] { keep(reinterpret_cast<CCObject*&>(text), nullptr); },
         [&] {
             keep(reinterpret_cast<CCObject*&>(text), CCLabelTTF::create("Hello", "DejaVu Sans Mono", 24));
             return text != nullptr && text->getContentSize().width > 0;
         },
         [&] {
             // one made all the same is rendered at a later frame
             for (int frame = 0; text && frame < 3 && text->getContentSize().width == 0; ++frame) {
                 text->visit();
             }
             EXPECT_TRUE(!text || text->getContentSize().width > 0) << "rendered once memory is back";
         },
         [] {
             CCLabelTTF* again = CCLabelTTF::create("Hello", "DejaVu Sans Mono", 24);
             return again && again->getContentSize().width > 0 && again->getContentSize().height > 0;
         },
         0},
    };
    for (const auto& k : kinds) {
        unsigned long nth = 1;
        unsigned long refusals = 0;
        const int partsBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        for (bool reached = true; reached && nth < 100000; ++nth) {
            SCOPED_TRACE(std::string(k.what) + ", allocation " + std::to_string(nth) + " refused");
            CCPoolManager::sharedPoolManager()->push();
            k.prepare();
            bool made = false;
            bool threw = false;
            countNew(1);
            refuseFrom(k.from, nth);
            try {
                made = k.make();
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            reached = pending() == 0;
            refuseFrom(0, 0);
            countNew(0);
            refusals += reached ? 1 : 0;
            if (!reached) {
                EXPECT_TRUE(made && !threw) << "made with nothing refused";
            }
            // (the GL driver's own allocations refused are not the
            // engine's to answer for)
            while (glGetError() != GL_NO_ERROR) {
            }
            k.check();
            EXPECT_TRUE(k.again()) << "made at its next naming";
            CCPoolManager::sharedPoolManager()->pop();
            // (a kind's first failure is enough)
            if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() > partsBefore) {
                break;
            }
        }
        EXPECT_GT(refusals, 0u) << k.what;
        std::printf("%s: %lu allocations refused in turn\n", k.what, refusals);
    }
    keep(reinterpret_cast<CCObject*&>(label), nullptr);
    keep(reinterpret_cast<CCObject*&>(batch), nullptr);
    keep(reinterpret_cast<CCObject*&>(text), nullptr);
    keep(reinterpret_cast<CCObject*&>(map), nullptr);
    for (CCSprite* sprite : joining) {
        sprite->release();
    }
}

// What a thread keeps of its own (the system's last failure, the XML reader,
// the layout files being made) first used by a thread while its allocations
// are refused, each allocation in turn: the C library registers a
// thread-local's destructor as it is first used, and aborts when it cannot,
// so the engine's have none.
TEST_F(MakingSweptThroughEveryAllocation, AThreadFirstUsingWhatItKeepsOfItsOwnGoesOn)
{
    const AllocationRefusal refusal;
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    class Ignoring : public CCSAXDelegator {
    public:
        void startElement(void*, const char*, const char**) override {}
        void endElement(void*, const char*) override {}
        void textHandler(void*, const char*, int) override {}
    };
    file("okl.xml", "<UI><Node tag=\"5\"><Childs><Node tag=\"6\"/></Childs></Node></UI>");
    CCNodeClass* layout = CCNodeManager::SharedManager()->CreateNodeClass("okl.xml", nullptr);
    ASSERT_NE(nullptr, layout);
    const struct {
        const char* what;
        std::function<void()> use;
    } uses[] = {
        {"a failure of the system noted", [] { CCFailedContent::systemFailed(ENOMEM); }},
        {"an XML text read",
         [] {
             Ignoring ignoring;
             CCSAXParser parser;
             parser.setDelegator(&ignoring);
             parser.parse("<a><b/></a>", 11);
         }},
        // (the main thread waits meanwhile)
        {"a layout instance made", [&] { layout->CreateNodeInstance(nullptr, nullptr); }},
    };
    for (const auto& u : uses) {
        bool reached = true;
        unsigned long nth = 1;
        for (; reached && nth < 10000; ++nth) {
            std::thread thread([&] {
                CCPoolManager::sharedPoolManager()->push();
                reached = refusal.run(nth, u.use);
                CCPoolManager::sharedPoolManager()->pop();
            });
            thread.join();
        }
        std::printf("%s: %lu allocations refused in turn on a thread's first use\n", u.what, nth - 2);
    }
}

} // namespace
