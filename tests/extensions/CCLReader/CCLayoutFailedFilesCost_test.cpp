// The layout cost sweep's files that fail, named over and over as a game
// names a spark where bullets hit: a particle file whose embedded picture
// does not decode, one whose real picture has no texture name, and a PNG
// whose last row does not decode, each named by a layout a frame timer makes
// ten times a frame, by a script's create ten times a frame and by a looping
// time line's step, for five frames. The first frame pays for the file once
// (within the usual limit) and says its one line; every later frame reads
// nothing, decodes nothing, says nothing and costs next to no processor
// time. A file fixed on disk is read again. And a script's create of a
// particle file embedding a picture too large for any making is refused at
// once, with a line naming the picture's file and what to do.
//
// Only a file's own failure is remembered: each kind of file named while
// the system is short (of descriptors, of memory, of reads a disk gives) is
// said to fail for the system, and made once the shortage ends. Such
// shortages are made in a process of their own.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CCAnimation/CCATimeLine.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCLReader/CCNodeManager.h"
#include "CCModel/CCModelManager.h"
#include "CDAudioOutput.h"
#include "LayoutTestSupport.h"
#include "SimpleAudioEngine.h"
#include "StageAudio.h"
#include "label_nodes/CCLabelTTF.h"
#include "particle_nodes/CCParticleSystemQuad.h"
#include "platform/CCFileAccess.h"
#include "platform/CCImage.h"
#include "sprite_nodes/CCSprite.h"
#include "stage2d/platform/ImageFixtures.h"
#include "support/FileWork.h"
#include "support/HostileInputs.h"
#include "support/SchedulerUpdate.h"
#include "support/linux/ChildProcess.h"
#include "support/linux/Shortage.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"
#include "tilemap_parallax_nodes/CCTMXTiledMap.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;

namespace {

double threadProcessorSeconds()
{
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The most a frame that names only files known to fail may work: 10 ms as
// the player measures it, ten times that under the sanitizers (a
// frame paying for such a file again took seconds in either build).
#if defined(__SANITIZE_ADDRESS__)
constexpr double kLaterFrameSeconds = 0.1;
#else
constexpr double kLaterFrameSeconds = 0.01;
#endif

// The peak of the process's resident memory since `reset` was last called,
// in bytes; and its resident memory now.
void resetResidentPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

uint64_t residentKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, strlen(field), field) == 0) {
            return std::stoull(line.substr(strlen(field)));
        }
    }
    return 0;
}

// A tile map of no layers.
const char* const kFixedTileMap =
    "<map version=\"1.0\" orientation=\"orthogonal\" width=\"1\" height=\"1\" tilewidth=\"8\" tileheight=\"8\">"
    "</map>";

class LayoutFailedFilesCost : public stage2d_test::LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        // made in the test's own pool, not in a frame's
        parent();
    }

    // What a frame did: its processor time, the files it read and the
    // pixels it decoded, and the lines it said naming the file.
    struct Frame {
        double seconds = 0;
        stage2d::test::FileWork work;
        int lines = 0;
        std::string log;
    };

    Frame frame(const std::string& named, const std::function<void()>& work)
    {
        CCPoolManager::sharedPoolManager()->push();
        LogCapture log;
        Frame f;
        const stage2d::test::FileWork before = stage2d::test::fileWorkNow();
        const double start = threadProcessorSeconds();
        stage2d::test::insideSchedulerUpdate(work);
        f.seconds = threadProcessorSeconds() - start;
        f.work = stage2d::test::fileWorkSince(before);
        f.lines = log.count(named);
        f.log = log.joined();
        CCPoolManager::sharedPoolManager()->pop();
        return f;
    }
};

// Each failing file, by each route, for five frames.
TEST_F(LayoutFailedFilesCost, AFileThatFailsIsPaidForOnceWhoeverNamesItAndHoweverOften)
{
    const uint32_t pictureSide = 2048;
    struct Failing {
        const char* what;
        // the file's contents, made for route `r` (each route, and each
        // test of the run, its own data: a picture found not to decode is
        // known by its digest wherever it is embedded)
        std::function<std::string(int r)> contents;
        const char* suffix;
        // how a layout names it, and a script makes it
        std::function<std::string(const std::string& name)> element;
        std::function<CCNode*(const std::string& name)> create;
        // it fails (and says so once); else it is made, its picture
        // decoded once
        bool fails;
    };
    const Failing failing[] = {
        {"a particle file whose embedded picture does not decode",
         [](int r) {
             return hostile::particleFile(
                 0, "", hostile::base64(hostile::deflateRepeated(std::string(1, '\0'), (6u << 20) - 1 - r)));
         },
         ".plist", [](const std::string& name) { return "<ParticleSystemQuad plist=\"" + name + "\"/>"; },
         [](const std::string& name) -> CCNode* { return CCParticleSystemQuad::create(name.c_str()); }, true},
        {"a particle file whose real picture has no texture name",
         [](int r) { return hostile::particleFile(0, "", hostile::embeddedPicture(hostile::oneBitPng(pictureSide - r))); },
         ".plist", [](const std::string& name) { return "<ParticleSystemQuad plist=\"" + name + "\"/>"; },
         [](const std::string& name) -> CCNode* { return CCParticleSystemQuad::create(name.c_str()); }, false},
        {"a PNG that fails on its last row", [](int r) { return hostile::pngFailingOnItsLastRow(1536 - r); }, ".png",
         [](const std::string& name) { return "<Sprite><Frame file=\"" + name + "\"/></Sprite>"; },
         [](const std::string& name) -> CCNode* { return CCSprite::create(name.c_str()); }, true},
    };
    ASSERT_LT(failing[0].contents(0).size(), 10000u);
    ASSERT_LT(failing[1].contents(0).size(), 2000u);
    ASSERT_LT(failing[2].contents(0).size(), 10000u);

    CCNodeManager* layouts = CCNodeManager::SharedManager();
    CCATimeLineManager* lines = CCATimeLineManager::SharedManager();
    const char* const routes[] = {"layout", "script", "time line"};
    for (const Failing& f : failing) {
        for (int r = 0; r < 3; ++r) {
            SCOPED_TRACE(std::string(f.what) + ", by a " + routes[r]);
            const std::string name = "spark" + std::to_string(r) + f.suffix;
            file(name, f.contents(r));
            file("spark.xml", "<UI>" + f.element(name) + "</UI>");
            layouts->ClearAllCache();
            file("line.xml", "<Root fps=\"60\"><TimeLine duration=\"1\" loop=\"true\"><Binder><Node/></Binder>"
                             "<Creaters><Node><UI>" +
                                 f.element(name) + "</UI></Node></Creaters></TimeLine></Root>");
            lines->ClearAllCache();
            CCNode* stage = CCNode::create();
            stage->retain();
            CCATimeLine* line = nullptr;
            // as a frame timer, a script's timer or the time line makes it
            // (played in the first frame, then stepping in each)
            auto work = [&] {
                if (r == 2) {
                    if (!line) {
                        line = lines->PlayTimeLine("line", stage);
                        ASSERT_NE(nullptr, line);
                        line->retain();
                    }
                    return;
                }
                for (int i = 0; i < 10; ++i) {
                    CCNode* made = nullptr;
                    if (r == 0) {
                        CCNodeClass* cls = layouts->CreateNodeClass("spark.xml", nullptr);
                        made = cls ? cls->CreateNodeInstance(parent(), nullptr) : nullptr;
                        ASSERT_NE(nullptr, made) << "the layout is made, its system or sprite empty";
                    } else {
                        made = f.create(name);
                        EXPECT_EQ(f.fails, made == nullptr);
                    }
                    if (made) {
                        stage->addChild(made);
                    }
                }
            };
            const uint64_t side = f.suffix == std::string(".png") ? 1536 - r : pictureSide - r;
            for (int n = 0; n < 5; ++n) {
                SCOPED_TRACE("frame " + std::to_string(n + 1));
                const Frame fr = frame(name, work);
                if (n == 0) {
                    // the file read once, and its picture decoded once at most
                    EXPECT_LE(fr.work.files.bytes, 64u * 1024) << fr.log;
                    EXPECT_LE(fr.work.decodedPixels, side * side);
                    EXPECT_EQ(f.fails ? 1 : 0, fr.lines) << fr.log;
                } else {
                    // a file that makes its system is read once a making
                    // (the spark's layout is the cache's); none decoded
                    EXPECT_EQ(f.fails ? 0u : fr.work.files.reads * f.contents(r).size(), fr.work.files.bytes)
                        << "nothing read again";
                    EXPECT_EQ(0u, fr.work.decodedPixels) << "nothing decoded again";
                    EXPECT_EQ(0, fr.lines) << fr.log;
                    EXPECT_LT(fr.seconds, kLaterFrameSeconds);
                }
                stage->removeAllChildren();
            }
            if (line) {
                lines->StopTimeLine(line, true);
                line->release();
            }
            stage->release();
        }
    }
}

// Each other kind of file a layout or a script names that can fail on its
// own: a layout, a time line and a model that are broken XML, a layout whose
// sub-layout is broken XML (made with the layout cache off, so each making
// reads it), a PVR whose level is wider than any picture, a tile map that
// is broken XML, and a JPEG whose decoding would take more memory than the
// decoder may. Named ten times a frame for five frames: the first naming
// reads it and says its lines, the later ones read nothing of it and say
// nothing; fixed on disk, it is read again and made.
TEST_F(LayoutFailedFilesCost, EachKindOfFileThatFailsIsReadOnceUntilItIsFixed)
{
    CCNodeManager* layouts = CCNodeManager::SharedManager();
    const std::string outer = "<UI><Node inherit=\"sub\"/></UI>";
    const struct {
        const char* name;
        std::string broken;
        std::string fixed;
        std::function<bool(const std::string& name)> made;
        // the bytes a naming reads of other files
        size_t otherBytes;
    } kinds[] = {
        {"broken.xml", "<UI><Node></UI>", "<UI><Node/></UI>",
         [&](const std::string& name) { return layouts->CreateNode(name, parent(), nullptr) != nullptr; }, 0},
        {"sub.xml", "<UI><Node></UI>", "<UI><Node tag=\"7\"/></UI>",
         [&](const std::string&) {
             layouts->EnableCache(false);
             CCNode* made = layouts->CreateNode("outer.xml", parent(), nullptr);
             layouts->EnableCache(true);
             return made && made->getTag() == 7;
         },
         outer.size()},
        {"line.xml", "<Root fps=\"60\"><TimeLine>", "<Root fps=\"60\"><TimeLine duration=\"1\"/></Root>",
         [](const std::string& name) {
             return CCATimeLineManager::SharedManager()->CreateTimeLineClass(name, nullptr) != nullptr;
         },
         0},
        {"model.xml", "<Root><Model>", "<Root><Model name=\"m\"/></Root>",
         [](const std::string& name) { return CCModelManager::SharedManager()->CreateModel(name) != nullptr; }, 0},
        {"wide.pvr", hostile::pvrTooWide(), hostile::pvrTooWide(8, 8),
         [](const std::string& name) { return CCSprite::create(name.c_str()) != nullptr; }, 0},
        {"map.tmx", "<map version=\"1.0\"", kFixedTileMap,
         [](const std::string& name) { return CCTMXTiledMap::create(name.c_str()) != nullptr; }, 0},
        // past the decoder's cap on its memory (a progressive picture keeps
        // every coefficient): the file's failure, not the system's
        {"big.jpg", hostile::progressiveJpegHead(8192, 3) + "\xFF\xD9",
         hostile::progressiveJpegHead(64, 3) + "\xFF\xD9",
         [](const std::string& name) {
             CCImage image;
             return image.initWithImageFile(name.c_str());
         },
         0},
    };
    file("outer.xml", outer);
    // as the other tests left them: none of these names is cached
    layouts->ClearAllCache();
    CCATimeLineManager::SharedManager()->ClearAllCache();
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        file(k.name, k.broken);
        const std::string name = k.name;
        for (int n = 0; n < 5; ++n) {
            SCOPED_TRACE("frame " + std::to_string(n + 1));
            const Frame fr = frame(name, [&] {
                for (int i = 0; i < 10; ++i) {
                    EXPECT_FALSE(k.made(name));
                }
            });
            const size_t other = 10 * k.otherBytes;
            if (n == 0) {
                EXPECT_LE(fr.work.files.bytes, k.broken.size() + other) << "read once\n" << fr.log;
                EXPECT_GE(fr.lines, 1) << fr.log;
                EXPECT_LE(fr.lines, 2) << "said by its first naming only\n" << fr.log;
            } else {
                EXPECT_LE(fr.work.files.bytes, other) << "not read again";
                EXPECT_EQ("", fr.log) << "nothing said of it, nor of what named it";
            }
        }
        file(k.name, k.fixed);
        EXPECT_TRUE(k.made(name)) << "read again, and made";
    }
}

// A file that failed and is then fixed on disk (another size, another
// modification time), or replaced by a download, is read again.
TEST_F(LayoutFailedFilesCost, AFailedFileFixedOnDiskIsReadAgain)
{
    const struct {
        const char* name;
        std::string broken;
        std::string fixed;
        std::function<CCNode*(const char*)> create;
    } cases[] = {
        {"fixed.plist",
         hostile::particleFile(0, "", hostile::base64(hostile::deflateRepeated(std::string(1, '\0'), 5u << 20))),
         hostile::particleFile(0, "", hostile::embeddedPicture(hostile::oneBitPng(64))),
         [](const char* name) -> CCNode* { return CCParticleSystemQuad::create(name); }},
        {"fixed.png", hostile::pngFailingOnItsLastRow(64), hostile::oneBitPng(64),
         [](const char* name) -> CCNode* { return CCSprite::create(name); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        file(c.name, c.broken);
        {
            LogCapture log;
            EXPECT_EQ(nullptr, c.create(c.name));
            EXPECT_EQ(1, log.count(c.name)) << log.joined();
        }
        {
            LogCapture log;
            const stage2d::test::FileWork before = stage2d::test::fileWorkNow();
            EXPECT_EQ(nullptr, c.create(c.name));
            EXPECT_EQ(0u, stage2d::test::fileWorkSince(before).files.bytes) << "not read again";
            EXPECT_EQ(0, log.count(c.name)) << log.joined();
        }
        file(c.name, c.fixed);
        const stage2d::test::FileWork before = stage2d::test::fileWorkNow();
        CCNode* made = c.create(c.name);
        ASSERT_NE(nullptr, made) << "read again, and made";
        EXPECT_EQ(64u * 64, stage2d::test::fileWorkSince(before).decodedPixels);
    }
}

// A particle file of 1.9 KB embedding an 8192 x 8192 PNG (compressed twice),
// made by a script's create outside any making: refused at once, within
// 0.2 s of processor time and 100 MB, with a line naming the picture's file
// and the remedy; and, a refusal being the making's and not the file's, it
// is refused again the next time rather than remembered as failed.
TEST_F(LayoutFailedFilesCost, AScriptsCreateOfAHugeEmbeddedPictureIsRefusedAtOnceAndNamed)
{
    const std::string huge = hostile::particleFile(0, "", hostile::embeddedPicture(hostile::oneBitPng(8192)));
    ASSERT_LT(huge.size(), 4000u);
    file("huge.plist", huge);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        LogCapture log;
        resetResidentPeak();
        const uint64_t residentBefore = residentKilobytes("VmRSS:");
        const double start = threadProcessorSeconds();
        CCNode* made = CCParticleSystemQuad::create("huge.plist");
        const double seconds = threadProcessorSeconds() - start;
        const uint64_t peak = residentKilobytes("VmHWM:");
        EXPECT_EQ(nullptr, made);
        EXPECT_LT(seconds, 0.2);
        EXPECT_LT(peak > residentBefore ? peak - residentBefore : 0, 100u * 1024) << "kilobytes";
        EXPECT_EQ(1, log.count("making a decoded picture of 8192 x 8192 pixels; refused: the picture embedded in "
                               "the particle file huge.plist; give the particle file a textureFileName"))
            << log.joined();
    }
}

// Two particle files embedding different pictures with no texture name of
// their own, in the top folder and in a folder of their own: each system
// has its own picture (a name shared by all such pictures gave each the
// first one's texture).
TEST_F(LayoutFailedFilesCost, PicturesEmbeddedWithoutANameAreEachTheirOwn)
{
    for (const char* folder : {"", "fx/"}) {
        SCOPED_TRACE(folder);
        const std::string a = std::string(folder) + "a.plist";
        const std::string b = std::string(folder) + "b.plist";
        file(a, hostile::particleFile(0, "", hostile::embeddedPicture(hostile::oneBitPng(32))));
        file(b, hostile::particleFile(0, "", hostile::embeddedPicture(hostile::oneBitPng(16))));
        CCParticleSystemQuad* first = CCParticleSystemQuad::create(a.c_str());
        CCParticleSystemQuad* second = CCParticleSystemQuad::create(b.c_str());
        ASSERT_TRUE(first && second && first->getTexture() && second->getTexture());
        EXPECT_EQ(32u, first->getTexture()->getPixelsWide());
        EXPECT_EQ(16u, second->getTexture()->getPixelsWide());
        CCTextureCache::sharedTextureCache()->removeUnusedTextures();
    }
}

// A layout naming one particle file twice, whose embedded picture (4096 x
// 4096, named big.png) is more than the making may decode: refused, and not
// remembered as broken by its second naming; the remedy its line gives
// (the picture loaded before the screen) then makes both systems.
TEST_F(LayoutFailedFilesCost, AFileRefusedForItsMakingIsNotBrokenForItsSecondNaming)
{
    const std::string picture = hostile::oneBitPng(4096);
    file("big.png", picture);
    file("big.plist", hostile::particleFile(0, "big.png", hostile::embeddedPicture(picture)));
    file("sparks.xml", "<UI><Node><Childs><ParticleSystemQuad plist=\"big.plist\"/>"
                       "<ParticleSystemQuad plist=\"big.plist\"/></Childs></Node></UI>");
    CCNodeManager* layouts = CCNodeManager::SharedManager();
    {
        LogCapture log;
        layouts->CreateNode("sparks.xml", parent(), nullptr);
        EXPECT_TRUE(log.contains("refused")) << log.joined();
        EXPECT_FALSE(log.contains("until the file changes")) << log.joined();
    }
    layouts->ClearAllCache();
    ASSERT_NE(nullptr, CCTextureCache::sharedTextureCache()->addImage("big.png"));
    LogCapture log;
    CCNode* made = layouts->CreateNode("sparks.xml", parent(), nullptr);
    ASSERT_NE(nullptr, made) << log.joined();
    ASSERT_EQ(2u, made->getChildrenCount());
    for (int i = 0; i < 2; ++i) {
        CCParticleSystem* system = dynamic_cast<CCParticleSystem*>(made->getChildren()->objectAtIndex(i));
        ASSERT_NE(nullptr, system) << log.joined();
        ASSERT_NE(nullptr, system->getTexture()) << "made with the picture loaded\n" << log.joined();
        EXPECT_EQ(4096u, system->getTexture()->getPixelsWide());
    }
    CCTextureCache::sharedTextureCache()->removeTextureForKey("big.png");
}

// A failing file mended in place, as a game's own file helpers or an
// archive that keeps its entries' times leave it: the same size and the
// same modification time as the broken one. It is read again.
TEST_F(LayoutFailedFilesCost, AFailedFileMendedInPlaceWithItsSizeAndTimeKeptIsReadAgain)
{
    const struct {
        const char* name;
        std::string broken;
        std::string fixed;
        std::function<bool(const std::string& name)> made;
    } cases[] = {
        {"same.tmx", std::string(kFixedTileMap).replace(1, 3, "bad"), kFixedTileMap,
         [](const std::string& name) { return CCTMXTiledMap::create(name.c_str()) != nullptr; }},
        {"same.xml", "<UI><Node></UI>", "<UI><Node/>\n</UI>",
         [&](const std::string& name) {
             return CCNodeManager::SharedManager()->CreateNode(name, parent(), nullptr) != nullptr;
         }},
        {"same.png", hostile::pngFailingOnItsLastRow(64), hostile::oneBitPng(64),
         [](const std::string& name) { return CCSprite::create(name.c_str()) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string broken = c.broken;
        // (a PNG's fixed bytes padded after its end to the broken one's size)
        std::string fixed =
            c.fixed + std::string(broken.size() > c.fixed.size() ? broken.size() - c.fixed.size() : 0, ' ');
        broken += std::string(fixed.size() - broken.size(), ' ');
        ASSERT_EQ(broken.size(), fixed.size());
        const std::string path = dir.write(c.name, broken);
        const long long time = 1700000000;
        ASSERT_TRUE(ccSetModifiedTime(path, time, nullptr));
        {
            LogCapture quiet;
            EXPECT_FALSE(c.made(c.name));
            const stage2d::test::FileWork before = stage2d::test::fileWorkNow();
            EXPECT_FALSE(c.made(c.name));
            EXPECT_EQ(0u, stage2d::test::fileWorkSince(before).files.bytes) << "remembered as failed";
        }
        struct stat before = {};
        ASSERT_EQ(0, stat(path.c_str(), &before));
        // (the change time moves on with the file system's clock, a tick
        // of which may be milliseconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << fixed;
        ASSERT_TRUE(ccSetModifiedTime(path, time, nullptr));
        struct stat after = {};
        ASSERT_EQ(0, stat(path.c_str(), &after));
        ASSERT_EQ(before.st_ino, after.st_ino) << "mended in place";
        ASSERT_EQ(before.st_size, after.st_size);
        ASSERT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
        ASSERT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
        ASSERT_TRUE(before.st_ctim.tv_sec != after.st_ctim.tv_sec || before.st_ctim.tv_nsec != after.st_ctim.tv_nsec)
            << "the change time moved on";
        EXPECT_TRUE(c.made(c.name)) << "read again, and made";
    }
}

// ---- a moment of shortage

// Runs the case below in a process of its own put through each shortage;
// each run passes.
void runEachShortage()
{
    const std::string failingRead = STAGE2D_TEST_FAILING_READ;
    const struct {
        const char* kind;
        std::vector<std::string> env;
    } runs[] = {
        {"descriptors", withPreload(failingRead, {"STAGE2D_TEST_OPEN_FAILS=short*"})},
        {"memory", withPreload(STAGE2D_TEST_FAILING_ALLOCATION, {"STAGE2D_TEST_ALLOCATION_FAILS_FROM=262144"})},
        {"reads", withPreload(failingRead, {"STAGE2D_TEST_READ_FAILS=short*"})},
        {"files", withPreload(failingRead, {"STAGE2D_TEST_OPEN_FAILS=*"})},
    };
    for (const auto& r : runs) {
        Shortage::runIn(r.kind, r.env, "FailedFilesShortage.*", 1);
    }
}

class FailedFilesShortage : public LayoutFailedFilesCost {};

// Each kind of file, named while the system is short and again once it is
// not. In the shortage it fails (where the shortage reaches it: 256 KiB of
// memory does not reach a font's opening or a short sound, nor do short*
// files fontconfig's) with a first line naming the system's failure, and
// nothing blames the file; once the shortage ends it is made (what a
// library the system failed finds is made a second later, when the library
// is tried again). Reads its medium answers with an I/O error are no
// shortage but the file's condition: its line says so, and it is not read
// again until it changes (CCLayoutLastingShortage_test.cpp reads it again
// then). The first kind, a font named by family, starts the
// text libraries. Run without a shortage, the case runs itself in a process
// put through each.
TEST_F(FailedFilesShortage, EachKindNamedInAShortageIsMadeOnceItEnds)
{
    Shortage shortage;
    if (shortage.kind().empty()) {
        // (a process of its own for each shortage, this case run there)
        runEachShortage();
        return;
    }
    // large enough for the memory's shortage to reach each read of it
    const std::string padding = "<!-- " + std::string(300 * 1024, 'x') + " -->";
    const std::string plistPadding = "<key>padding</key><string>" + std::string(300 * 1024, 'x') + "</string>";
    file("short-font.ttf", TempDir::read("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
    std::string wav = "RIFF";
    hostile::putLE32(&wav, 36 + 4000);
    wav += "WAVEfmt ";
    for (uint32_t field : {16u, 1u | (1u << 16), 22050u, 44100u, 2u | (16u << 16)}) {
        hostile::putLE32(&wav, field);
    }
    wav += "data";
    hostile::putLE32(&wav, 4000);
    for (int i = 0; i < 2000; ++i) {
        hostile::putLE16(&wav, static_cast<uint32_t>((i % 50) * 400));
    }
    const std::string sound = dir.write("short-sound.wav", wav);
    file("short-layout.xml", "<UI><Node/>" + padding + "</UI>");
    file("short-model.xml", "<Root><Model name=\"m\"/>" + padding + "</Root>");
    file("short-line.xml", "<Root fps=\"60\"><TimeLine duration=\"1\"/>" + padding + "</Root>");
    file("short-spark.png", hostile::oneBitPng(8));
    std::string particle = hostile::particleFile(0, "short-spark.png", "");
    particle.insert(particle.rfind("</dict>"), plistPadding);
    file("short-particle.plist", particle);
    std::string map = kFixedTileMap;
    map.insert(map.rfind("</map>"), padding);
    file("short-map.tmx", map);
    file("short-texture.pvr", hostile::pvrTooWide(512, 512));
    file("short-picture.png", hostile::oneBitPng(512));
    file("short-embedded.plist", hostile::particleFile(0, "", hostile::embeddedPicture(hostile::oneBitPng(512))));
    // a progressive JPEG, whose decoder takes 1.5 MiB for its coefficients
    // before the pixels are asked for
    file("short-picture.jpg", hostile::progressiveJpegHead(512, 3) + "\xFF\xD9");
    // a TIFF of 16-bit samples in one strip, for which its library takes
    // 320 KB besides the 160 KB of pixels
    {
        const fixtures::Bytes tiff = fixtures::encodeTiff(fixtures::Bytes(200 * 200 * 8, 0x80), 200, 200, 4,
                                                          dir.path() + "scratch.tiff", 16, 200);
        file("short-picture.tiff", std::string(tiff.begin(), tiff.end()));
    }

    // (the silent output: the device a player's opens is no file's)
    CDSetAudioOutputKind(kCDAudioOutputNull);
    StageAudio::SimpleAudioEngine* audio = StageAudio::SimpleAudioEngine::sharedEngine();
    CCTextureCache* textures = CCTextureCache::sharedTextureCache();
    // the width of the text in the fallback font, once a font opens
    float fallbackWidth = 0;
    auto labelWidth = [](const char* font) {
        CCLabelTTF* label = CCLabelTTF::create("Hello, world", font, 24);
        return label ? label->getContentSize().width : 0.0f;
    };
    const bool memory = shortage.kind() == "memory";
    const bool everyFile = shortage.kind() == "files";
    const struct {
        const char* what;
        // the shortage may not reach it
        bool mayEscape;
        std::function<bool()> made;
        // made once the library the system failed is tried again
        bool aSecondLater = false;
    } kinds[] = {
        {"font family", !everyFile,
         [&] {
             // the family's own face, not the fallback
             const float width = labelWidth("DejaVu Sans Mono");
             return width > 0 && width == labelWidth("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
         },
         true},
        {"font", memory,
         [&] {
             const float width = labelWidth("short-font.ttf");
             if (width > 0 && fallbackWidth == 0) {
                 fallbackWidth = labelWidth("No Such Font Family");
             }
             return width > 0 && width != fallbackWidth;
         }},
        {"sound", memory,
         [&] {
             const unsigned int played = audio->playEffect(sound.c_str());
             audio->stopAllEffects();
             audio->unloadEffect(sound.c_str());
             return played != kCDSoundRefused;
         }},
        {"layout", false,
         [&] {
             CCNodeManager::SharedManager()->ClearAllCache();
             return CCNodeManager::SharedManager()->CreateNode("short-layout.xml", parent(), nullptr) != nullptr;
         }},
        {"model", false, [] { return CCModelManager::SharedManager()->CreateModel("short-model.xml") != nullptr; }},
        {"time line", false,
         [] {
             CCATimeLineManager::SharedManager()->ClearAllCache();
             return CCATimeLineManager::SharedManager()->CreateTimeLineClass("short-line.xml", nullptr) != nullptr;
         }},
        {"particle file", false,
         [&] {
             CCParticleSystemQuad* system = CCParticleSystemQuad::create("short-particle.plist");
             textures->removeUnusedTextures();
             return system && system->getTexture();
         }},
        {"tile map", false, [] { return CCTMXTiledMap::create("short-map.tmx") != nullptr; }},
        {"PVR", false,
         [&] {
             const bool made = CCSprite::create("short-texture.pvr") != nullptr;
             textures->removeUnusedTextures();
             return made;
         }},
        {"PNG picture", false,
         [&] {
             const bool made = CCSprite::create("short-picture.png") != nullptr;
             textures->removeUnusedTextures();
             return made;
         }},
        {"embedded picture", false,
         [&] {
             CCParticleSystemQuad* system = CCParticleSystemQuad::create("short-embedded.plist");
             textures->removeUnusedTextures();
             return system && system->getTexture();
         }},
        {"JPEG picture", false,
         [&] {
             const bool made = CCSprite::create("short-picture.jpg") != nullptr;
             textures->removeUnusedTextures();
             return made;
         }},
        {"TIFF picture", false,
         [&] {
             const bool made = CCSprite::create("short-picture.tiff") != nullptr;
             textures->removeUnusedTextures();
             return made;
         }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(std::string(k.what) + ", short of " + shortage.kind());
        bool made = false;
        std::vector<std::string> lines;
        {
            LogCapture log;
            shortage.begin();
            CCPoolManager::sharedPoolManager()->push();
            made = k.made();
            CCPoolManager::sharedPoolManager()->pop();
            shortage.end();
            lines = log.all();
        }
        std::string said;
        for (const std::string& line : lines) {
            said += line + "\n";
        }
        if (!made) {
            EXPECT_FALSE(lines.empty()) << "the failure is said";
            EXPECT_NE(std::string::npos, lines.empty() ? std::string::npos : lines.front().find(shortage.said()))
                << "the first line names the shortage\n"
                << said;
            EXPECT_EQ(shortage.passes(), said.find("until the file changes") == std::string::npos) << said;
        } else {
            EXPECT_TRUE(k.mayEscape) << "the shortage reaches it\n" << said;
        }
        if (!shortage.passes()) {
            if (!made) {
                LogCapture log;
                CCPoolManager::sharedPoolManager()->push();
                EXPECT_FALSE(k.made()) << "not read again until the file changes";
                CCPoolManager::sharedPoolManager()->pop();
                EXPECT_TRUE(log.all().empty()) << log.joined();
            }
            continue;
        }
        if (k.aSecondLater && !made) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        }
        LogCapture log;
        CCPoolManager::sharedPoolManager()->push();
        EXPECT_TRUE(k.made()) << "made once the shortage ends\n" << log.joined();
        CCPoolManager::sharedPoolManager()->pop();
    }
}

} // namespace
