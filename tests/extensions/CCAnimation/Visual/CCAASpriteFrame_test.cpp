/*
 * Checks that a step track of picture names changes what a sprite shows. Most cases write a small
 * time line, start it with play() and move the clock with frame(); two also build an affecter by
 * hand and apply values to it directly. A name is taken from the affecter's sheet when it has one,
 * and as an image file otherwise. The key at time 0 is already applied when play() returns, so a
 * LogCapture has to exist before that call to see what the first key reports.
 */
#include <gtest/gtest.h>

#include <string>

#include "AnimationGLTestSupport.h"
#include "CCAnimation/Affecter/CCAASpriteFrame.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "support/HostileInputs.h"
#include "support/LogCapture.h"
#include "support/linux/Shortage.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;
using namespace stage2d::extension;
using namespace stage2d_test;
using stage2d::test::RGBA;

namespace {

class SpriteFrameTest : public AnimationGLTest {
protected:
    void SetUp() override
    {
        AnimationGLTest::SetUp();
        // a sheet of two 32 × 32 frames: red at the left, green at the right
        sheetImage = png("sheet.png", 64, 32, { { 0, kRed }, { 32, kGreen } });
        // Writes the plist only: nothing here loads it, so its frames have to reach the shared
        // cache through an affecter's sheet.
        sheet("sheet.plist", "sheet.png", { "a.png", "b.png" });
        icon = png("icon.png", 16, 8, { { 0, kBlue } });
        // Starts on the whole 64 × 32 image, which is neither of the sheet's frames, so shows()
        // can only turn true once a key has been applied.
        sprite = CCSprite::create(sheetImage.c_str());
        sprite->setAnchorPoint(CCPoint(0, 0));
        sprite->setPosition(CCPoint(100, 100));
        scene->addChild(sprite);
    }
    void TearDown() override
    {
        // Both caches are shared by the whole process and each case reuses the same file names, so
        // they are emptied here, while the director still stands.
        CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
        CCTextureCache::sharedTextureCache()->removeAllTextures();
        AnimationGLTest::TearDown();
    }

    // Plays a two-second line on the node. The type is a parameter so that a case can feed the
    // affecter values of a kind it does not accept; the affecter and frames are pasted in as raw
    // XML.
    CCATimeLine* play(const std::string& name, const std::string& affecter, const std::string& type,
                      const std::string& frames, CCNode* node)
    {
        file(name + ".xml", "<Root><TimeLine duration=\"2\"><Binder><Node/></Binder><Tracks>"
                            "<StepValueTrack type=\"" + type + "\"><Affecter>" + affecter + "</Affecter>"
                            "<Frames>" + frames + "</Frames></StepValueTrack></Tracks></TimeLine></Root>");
        return manager->PlayTimeLine(name, node);
    }

    // Compares with the frame in the shared cache, so the sheet must have been loaded by the time
    // this is asked.
    bool shows(const char* frameName)
    {
        return sprite->isFrameDisplayed(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName));
    }

    std::string sheetImage;
    std::string icon;
    CCSprite* sprite = nullptr;
};

TEST_F(SpriteFrameTest, SheetFramesShowInTurn)
{
    stage2d::test::LogCapture log;
    ASSERT_NE(nullptr, play("flip", "<SpriteFrame sheet=\"sheet.plist\" node=\"ignored\" id=\"ignored\" delta=\"1\"/>",
                            "string", "<Frame t=\"0\" v=\"a.png\"/><Frame t=\"1\" v=\"b.png\"/>", sprite));
    EXPECT_TRUE(log.all().empty()) << "other attributes are ignored without a word\n" << log.joined();
    EXPECT_TRUE(shows("a.png"));
    draw();
    // The middle of the frame: the sprite's lower left corner is at 100 and the frame is 32 wide,
    // so 100 + 16. The whole sheet would be red here too; shows() above is what tells the two
    // apart.
    EXPECT_PIXEL_NEAR(116, 116, kRed, 3);
    frame(1);
    EXPECT_TRUE(shows("b.png"));
    draw();
    EXPECT_PIXEL_NEAR(116, 116, kGreen, 3);
}

TEST_F(SpriteFrameTest, WholeImagesWithoutASheetAndMissingNamesChangeNothing)
{
    stage2d::test::LogCapture log;
    ASSERT_NE(nullptr, play("icons", "<SpriteFrame/>", "string",
                            "<Frame t=\"0\" v=\"icon.png\"/><Frame t=\"1\" v=\"missing.png\"/>", sprite));
    // The cache knows the texture by its full path, which is what png() returned, although the key
    // says only icon.png.
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->textureForKey(icon.c_str());
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, sprite->getTexture());
    EXPECT_TRUE(sprite->getTextureRect().equals(CCRect(0, 0, 16, 8)));
    frame(1);
    EXPECT_EQ(texture, sprite->getTexture()) << "a missing image leaves the picture";

    // Applied by hand while the line above still runs; the clock does not move again in this case,
    // so the line cannot interfere.
    CCAASpriteFrame* frames = CCAASpriteFrame::Create(sprite, "sheet.plist");
    EXPECT_EQ("sheet.plist", frames->GetSheetFile());
    CCValueString unknown("nothing.png");
    frames->ApplyValue(0, unknown);
    EXPECT_EQ(texture, sprite->getTexture()) << "a name the sheet lacks changes nothing";
    CCValueString b("b.png");
    frames->ApplyValue(0, b);
    EXPECT_TRUE(shows("b.png"));
}

TEST_F(SpriteFrameTest, WrongKindsAndNodesAreLogged)
{
    stage2d::test::LogCapture log;
    play("floats", "<SpriteFrame/>", "float", "<Frame t=\"0\" v=\"1\"/><Frame t=\"1\" v=\"2\"/>", sprite);
    // The value at 0 was refused during play() and this step reaches the one at 1, hence two lines
    // in the log.
    frame(1);
    int lines = 0;
    for (const std::string& line : log.all()) {
        lines += line.find("CCAASpriteFrame::ApplyValue invalid value type float,expected string") != std::string::npos;
    }
    EXPECT_EQ(2, lines) << "once per value\n" << log.joined();

    // A node that is no sprite: the failed assert is logged and the case carries on.
    CCNode* plain = CCNode::create();
    CCAASpriteFrame* frames = CCAASpriteFrame::Create(nullptr, "");
    frames->SetNode(plain);
    CCValueString a("a.png");
    frames->ApplyValue(0, a);
    EXPECT_TRUE(log.contains("Assert failed: SpriteFrame Affecter Must Apply with Sprite Node"));
}

// A picture too large for the step that loads it is refused with one line
// naming the picture, its size, the time line and what to do.
TEST_F(SpriteFrameTest, ARefusedPictureIsNamedWithItsTimeLineAndTheRemedy)
{
    file("bg.png", hostile::oneBitPng(4096));
    stage2d::test::LogCapture log;
    // The only key is at 0, so the refusal comes during play() and no frame is needed.
    play("backdrop", "<SpriteFrame/>", "string", R"(<Frame t="0" v="bg.png"/>)", sprite);
    EXPECT_EQ(1, log.count("CCATimeLine: one tree's step would pass its cost limit of 200000 units making a decoded "
                           "picture of 4096 x 4096 pixels; refused: the picture bg.png of the time line backdrop.xml; "
                           "load such pictures with CCTextureCache:sharedTextureCache():addImage before the screen"))
        << log.joined();
}

// A picture whose medium cannot give its bytes (a damaged disk, a network or
// FUSE folder answering its reads with an I/O error; FailingRead.c) is that
// file's failure, not a moment's shortage: said once with its cause, and a
// line naming it (midway, at its end) goes on without its key to its end; a
// line whose first key names it plays. Run without the failing reads, the case runs itself in a
// process that has them.
TEST_F(SpriteFrameTest, APictureItsMediumCannotReadIsLeftOutAndItsLineEnds)
{
    Shortage shortage;
    // An empty kind means the first, ordinary run. The process started here must see a kind, or it
    // would start another in its turn.
    if (shortage.kind().empty()) {
        Shortage::runThisCaseIn("reads", withPreload(STAGE2D_TEST_FAILING_READ, {"STAGE2D_TEST_READ_FAILS=short*"}));
        return;
    }
    // The name has to match the pattern short* given above; icon.png and sheet.png do not, so they
    // stay readable.
    png("short-unreadable.png", 16, 8, { { 0, kGreen } });
    CCTextureCache* textures = CCTextureCache::sharedTextureCache();
    // A failed ASSERT leaves only this lambda, so the remaining lines are still played.
    const auto playsToItsEnd = [&](const std::string& name, const std::string& frames, const std::string& last) {
        SCOPED_TRACE(name);
        CCATimeLine* line = nullptr;
        ASSERT_NO_THROW(line = play(name, "<SpriteFrame/>", "string", frames, sprite));
        ASSERT_NE(nullptr, line) << "it plays";
        // Ten steps of 0.25 make 2.5 seconds, past the line's two, and land on each key time used
        // below (0, 0.5, 1 and 2).
        for (int i = 0; i < 10; ++i) {
            frame(0.25);
        }
        EXPECT_EQ(0u, manager->GetRunningNum()) << "the line ended as it says";
        EXPECT_EQ(textures->textureForKey(last.c_str()), sprite->getTexture()) << "its last key's picture";
    };
    stage2d::test::LogCapture log;
    shortage.begin();
    playsToItsEnd("midway",
                  "<Frame t=\"0\" v=\"icon.png\"/><Frame t=\"0.5\" v=\"short-unreadable.png\"/>"
                  "<Frame t=\"1\" v=\"sheet.png\"/>",
                  sheetImage);
    // The unreadable key falls on the line's very end, so the icon from time 0 is what must
    // remain.
    playsToItsEnd("at its end", "<Frame t=\"0\" v=\"icon.png\"/><Frame t=\"2\" v=\"short-unreadable.png\"/>", icon);
    playsToItsEnd("first", "<Frame t=\"0\" v=\"short-unreadable.png\"/><Frame t=\"1\" v=\"icon.png\"/>", icon);
    shortage.end();
    std::string said;
    int naming = 0;
    for (const std::string& line : log.all()) {
        said += line + "\n";
        naming += line.find("short-unreadable.png") != std::string::npos ? 1 : 0;
    }
    // Three lines ask for the picture, yet the count over the whole log is one: the later two add
    // no report of their own.
    ASSERT_EQ(1, naming) << "said once\n" << said;
    EXPECT_EQ(1, log.count("an I/O error (Input/output error): the picture ")) << said;
    // A read error must not be worded as a shortage of memory.
    EXPECT_EQ(0, log.count("memory")) << said;
}

} // namespace
