// A shortage that lasts, met by a file a game names ten times a frame (a
// layout a timer makes, a spark, a sound) or by a label a game makes as
// often, each with a text of its own: each kind is said to fail
// once while the shortage lasts, the maker adding no line of its own, and
// when it passes the file is made at its next naming with one line counting
// the namings the shortage refused (a line every ten seconds counts them
// while it lasts). A file the account may not read, or whose medium
// answers its reads with an I/O error, is the file's condition: said once,
// not read again until the file changes, and made once it has. Each
// shortage is made in a process of its own: a case run without one runs
// itself in a process put through each of its shortages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCAnimation/CCATimeLineManager.h"
#include "CCLReader/CCNodeManager.h"
#include "CCModel/CCModelManager.h"
#include "CDAudioOutput.h"
#include "LayoutTestSupport.h"
#include "SimpleAudioEngine.h"
#include "StageAudio.h"
#include "label_nodes/CCLabelTTF.h"
#include "particle_nodes/CCParticleSystemQuad.h"
#include "sprite_nodes/CCSprite.h"
#include "support/CCFailedContent.h"
#include "support/EventWait.h"
#include "support/HostileInputs.h"
#include "support/SoundFile.h"
#include "support/linux/Shortage.h"
#include "textures/CCTextureCache.h"
#include "tilemap_parallax_nodes/CCTMXTiledMap.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;

namespace {

class LastingShortage : public stage2d_test::LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        parent();
    }
};

const std::vector<std::string> kLastingOpenFails = {"STAGE2D_TEST_OPEN_FAILS=short*"};

// The clock the lines' ten seconds are counted on, stepped by the test.
double s_testSeconds = 0;

double testSeconds()
{
    return s_testSeconds;
}

TEST_F(LastingShortage, IsSaidOnceForEachFileAndCountedWhenItPasses)
{
    Shortage shortage;
    if (shortage.kind().empty()) {
        const std::string failingRead = STAGE2D_TEST_FAILING_READ;
        Shortage::runThisCaseIn("descriptors", withPreload(failingRead, kLastingOpenFails));
        Shortage::runThisCaseIn("reads", withPreload(failingRead, {"STAGE2D_TEST_READ_FAILS=short*"}));
        Shortage::runThisCaseIn("denied", withPreload(failingRead, {"STAGE2D_TEST_OPEN_DENIED=short*"}));
        Shortage::runThisCaseIn("memory", withPreload(STAGE2D_TEST_FAILING_ALLOCATION,
                                                      {"STAGE2D_TEST_ALLOCATION_FAILS_FROM=262144"}));
        return;
    }
    CCFailedContent::setClock(&testSeconds);
    const std::string wav = TempDir::read(
        writeSound(dir.path() + "sound.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 200));
    struct File {
        const char* name;
        std::string content;
    };
    const std::vector<File> files = {
        {"short-layout.xml", "<UI><Node/></UI>"},
        {"short-model.xml", "<Root><Model name=\"m\"/></Root>"},
        {"short-line.xml", "<Root fps=\"60\"><TimeLine duration=\"1\"/></Root>"},
        {"short-spark.png", hostile::oneBitPng(8)},
        {"short-particle.plist", hostile::particleFile(0, "spark.png", "")},
        {"short-map.tmx", "<map version=\"1.0\" orientation=\"orthogonal\" width=\"1\" height=\"1\" tilewidth=\"8\" "
                          "tileheight=\"8\"></map>"},
        {"short-texture.pvr", hostile::pvrTooWide(16, 16)},
        {"short-picture.jpg", hostile::progressiveJpegHead(16, 3) + "\xFF\xD9"},
        {"short-sound.wav", wav},
        {"short-font.ttf", TempDir::read("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")},
    };
    for (const File& f : files) {
        file(f.name, f.content);
    }
    file("spark.png", hostile::oneBitPng(8));
    CDSetAudioOutputKind(kCDAudioOutputNull);
    StageAudio::SimpleAudioEngine* audio = StageAudio::SimpleAudioEngine::sharedEngine();
    CCTextureCache* textures = CCTextureCache::sharedTextureCache();
    // (the picture of a sprite let go is read again)
    auto sprite = [textures](const char* name) {
        textures->removeUnusedTextures();
        return CCSprite::create(name) != nullptr;
    };
    const std::string fallback = "No Such Font Family";
    // A label made at each naming; the last one stays (on the screen, as a
    // score does) and is named again: the shortage passes when a label it
    // refused renders.
    struct Kept {
        ~Kept() { CC_SAFE_RELEASE(label); }
        CCLabelTTF* label = nullptr;
    } kept;
    int labelsMade = 0;
    auto label = [&kept](const std::string& text) {
        CCLabelTTF* made = CCLabelTTF::create(text.c_str(), "DejaVu Sans", 100);
        bool keptRendered = true;
        if (kept.label) {
            const std::string again = kept.label->getString();
            kept.label->setString(again.c_str());
            keptRendered = kept.label->getContentSize().width > 0;
            kept.label->release();
        }
        kept.label = made;
        CC_SAFE_RETAIN(made);
        return made && made->getContentSize().width > 0 && keptRendered;
    };
    const struct {
        const char* what;
        const char* file;
        std::function<bool()> made;
        // kept once made (a font's face): first named in the shortage
        bool keptOnceMade = false;
        // the shortages that reach it (what a file is read with; a text
        // drawn into memory of its own)
        std::string reachedBy = "descriptors reads denied";
        // the seconds a naming lasts: the shortage outlasts its first line
        double secondsEach = 0;
    } kinds[] = {
        {"layout", "short-layout.xml",
         [&] {
             CCNodeManager::SharedManager()->ClearAllCache();
             return CCNodeManager::SharedManager()->CreateNode("short-layout.xml", parent(), nullptr) != nullptr;
         }},
        {"model", "short-model.xml",
         [] {
             CCModelManager::SharedManager()->ClearAllCache();
             return CCModelManager::SharedManager()->CreateModel("short-model.xml") != nullptr;
         }},
        {"time line", "short-line.xml",
         [] {
             CCATimeLineManager::SharedManager()->ClearAllCache();
             return CCATimeLineManager::SharedManager()->CreateTimeLineClass("short-line.xml", nullptr) != nullptr;
         }},
        {"particle file", "short-particle.plist",
         [&] {
             CCParticleSystemQuad* system = CCParticleSystemQuad::create("short-particle.plist");
             textures->removeUnusedTextures();
             return system && system->getTexture();
         }},
        {"tile map", "short-map.tmx", [] { return CCTMXTiledMap::create("short-map.tmx") != nullptr; }},
        {"PVR", "short-texture.pvr", [&] { return sprite("short-texture.pvr"); }},
        {"PNG picture", "short-spark.png", [&] { return sprite("short-spark.png"); }},
        {"JPEG picture", "short-picture.jpg", [&] { return sprite("short-picture.jpg"); }},
        {"sound", "short-sound.wav",
         [&] {
             const std::string path = dir.path() + "short-sound.wav";
             const unsigned int played = audio->playEffect(path.c_str());
             audio->stopAllEffects();
             audio->unloadEffect(path.c_str());
             return played != kCDSoundRefused;
         }},
        {"font", "short-font.ttf",
         [&] {
             CCLabelTTF* label = CCLabelTTF::create("Hello", "short-font.ttf", 24);
             CCLabelTTF* other = CCLabelTTF::create("Hello", fallback.c_str(), 24);
             return label && other && label->getContentSize().width != other->getContentSize().width;
         },
         true},
        // (a picture of 1.5 MB; 10 s of frames at 50 a second)
        {"label", "a label's text", [&] { return label("short of memory, a wide label"); }, false, "memory",
         12.0 / 600},
        // (a score made anew each frame: the shortage is the labels', whatever their texts)
        {"label of a new text each time", "a label's text",
         [&] { return label("short of memory, a new label " + std::to_string(++labelsMade)); }, false, "memory",
         12.0 / 600},
    };
    // ten namings a frame, for a second of frames (a hundred frames of a
    // file the account may not read)
    const int namings = (shortage.passes() ? 60 : 100) * 10;
    for (const auto& k : kinds) {
        if (k.reachedBy.find(shortage.kind()) == std::string::npos) {
            continue;
        }
        SCOPED_TRACE(std::string(k.what) + ", short of " + shortage.kind());
        if (!k.keptOnceMade) {
            CCPoolManager::sharedPoolManager()->push();
            const bool madeBefore = k.made();
            CCPoolManager::sharedPoolManager()->pop();
            ASSERT_TRUE(madeBefore) << "made before the shortage";
        }
        std::vector<std::string> lines;
        {
            LogCapture log;
            shortage.begin();
            int made = 0;
            for (int n = 0; n < namings; ++n) {
                // (what one naming made is let go before the next, so
                // that each reads its file)
                CCPoolManager::sharedPoolManager()->push();
                made += k.made() ? 1 : 0;
                CCPoolManager::sharedPoolManager()->pop();
                s_testSeconds += k.secondsEach;
            }
            EXPECT_EQ(0, made) << "the shortage reaches it";
            shortage.end();
            lines = log.all();
        }
        std::string said;
        for (const std::string& line : lines) {
            said += line + "\n";
        }
        // and, past ten seconds, again with its count
        const bool outlasted = namings * k.secondsEach >= 10;
        ASSERT_EQ(outlasted ? 2u : 1u, lines.size()) << "said once, by what failed\n" << said;
        EXPECT_NE(std::string::npos, lines.front().find(shortage.said())) << said;
        EXPECT_NE(std::string::npos, lines.front().find(k.file)) << said;
        if (outlasted) {
            EXPECT_NE(std::string::npos, lines.back().find(k.file)) << said;
            EXPECT_NE(std::string::npos, lines.back().find(" was still not ")) << said;
            EXPECT_NE(std::string::npos, lines.back().find(" namings in 10 s")) << said;
        }

        LogCapture log;
        CCPoolManager::sharedPoolManager()->push();
        if (shortage.passes()) {
            EXPECT_TRUE(k.made()) << "made once the shortage ends\n" << log.joined();
            ASSERT_EQ(1u, log.all().size()) << log.joined();
            EXPECT_NE(std::string::npos, log.all().front().find(shortage.said() + ") has passed for "))
                << log.joined();
            EXPECT_NE(std::string::npos,
                      log.all().front().find("; " + std::to_string(namings - 1) + " later namings were refused"))
                << log.joined();
        } else {
            EXPECT_FALSE(k.made()) << "not read again until the file changes";
            EXPECT_TRUE(log.all().empty()) << log.joined();
            if (k.keptOnceMade) {
                // (a face is kept by the name it was asked by, until the
                // font library lets it go)
                CCPoolManager::sharedPoolManager()->pop();
                continue;
            }
            for (const File& f : files) {
                if (f.name == std::string(k.file)) {
                    file(f.name, f.content);
                }
            }
            EXPECT_TRUE(k.made()) << "read again once the file changed\n" << log.joined();
        }
        CCPoolManager::sharedPoolManager()->pop();
        CC_SAFE_RELEASE_NULL(kept.label);
    }
    CCFailedContent::setClock(nullptr);
}

// A shortage that outlasts the first line's ten seconds is said again, with
// the namings it refused since; when it passes the count is of them all.
// (Named as a game's frames name it, a few times a second: the ten seconds
// cost the processor nothing.)
TEST_F(LastingShortage, IsSaidAgainWithItsCountWhileItLasts)
{
    Shortage shortage;
    if (shortage.kind().empty()) {
        Shortage::runThisCaseIn("descriptors", withPreload(STAGE2D_TEST_FAILING_READ, kLastingOpenFails));
        return;
    }
    file("short-long.xml", "<UI><Node/></UI>");
    auto made = [this] {
        return CCNodeManager::SharedManager()->CreateNode("short-long.xml", parent(), nullptr) != nullptr;
    };
    LogCapture log;
    shortage.begin();
    int namings = 0;
    // (named until the line comes)
    const bool saidAgain = stage2d_test::waitUntil(
        [&] {
            EXPECT_FALSE(made());
            ++namings;
            return log.contains("was still not loaded");
        },
        stage2d_test::kEventDeadline, std::chrono::milliseconds(50));
    shortage.end();
    ASSERT_TRUE(saidAgain) << log.joined();
    ASSERT_EQ(2u, log.all().size()) << log.joined();
    EXPECT_NE(std::string::npos,
              log.all().back().find("at " + std::to_string(namings - 1) + " namings in "))
        << log.joined();

    EXPECT_TRUE(made());
    ASSERT_EQ(3u, log.all().size()) << log.joined();
    EXPECT_NE(std::string::npos, log.all().back().find("; " + std::to_string(namings - 1) + " later namings"))
        << log.joined();
}

} // namespace
