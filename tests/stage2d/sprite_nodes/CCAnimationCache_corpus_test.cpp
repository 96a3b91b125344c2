/*
 * Loads two animation files, one per format, that name sprite sheets from the corpus, and checks
 * the frames their animations end up with. The test writes both files to a scratch directory,
 * feeds them to the fixture's animation cache and reads the animations back by name. The frame
 * rects show that names were resolved in the sheets, and the durations show which frames were
 * counted.
 */
#include <gtest/gtest.h>

#include <string>

#include "AnimationTestSupport.h"
#include "platform/CCFileUtils.h"
#include "support/CorpusFile.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// Leaves the plist and its root dict open, so a text built on it must close both.
const char* const kAnimationsHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";

// The index is not checked here, so the test asserts the frame count before calling this.
CCRect rectOf(CCAnimation* animation, unsigned int i)
{
    CCAnimationFrame* frame = static_cast<CCAnimationFrame*>(animation->getFrames()->objectAtIndex(i));
    return frame->getSpriteFrame()->getRectInPixels();
}

} // namespace

// Animation files naming packer-made sheets: the sheets load first and the
// animations find their frames in them.
TEST_F(AnimationTest, AnimationsOverPackerSheetsFindTheirFrames)
{
    ScratchDir dir;
    // v1 and v2 stand for the animation format; the sheets are numbered separately, so this
    // format-2 file names the sheet v1.plist.
    const std::string v2 = std::string(kAnimationsHead) +
                           "<key>properties</key><dict><key>format</key><integer>2</integer>"
                           "<key>spritesheets</key><array><string>" +
                           corpusFile("plist/untp/v1.plist") +
                           "</string></array></dict><key>animations</key><dict><key>spin</key><dict>"
                           "<key>delayPerUnit</key><real>0.04</real><key>frames</key><array>"
                           "<dict><key>spriteframe</key><string>oooo_001.png</string>"
                           "<key>delayUnits</key><real>1</real></dict>"
                           "<dict><key>spriteframe</key><string>oooo_039.png</string>"
                           "<key>delayUnits</key><real>3</real></dict>"
                           "</array></dict></dict></dict></plist>";
    const std::string v1 = std::string(kAnimationsHead) +
                           "<key>properties</key><dict><key>format</key><integer>1</integer>"
                           "<key>spritesheets</key><array><string>" +
                           corpusFile("plist/untp/v0.plist") +
                           "</string></array></dict><key>animations</key><dict><key>run</key><dict>"
                           "<key>delay</key><real>0.1</real><key>frames</key><array>"
                           "<string>testAnimationResource/1.png</string><string>testAnimationResource/2.png</string>"
                           "<string>testAnimationResource/none.png</string></array></dict></dict></dict></plist>";
    const std::string v2Path = dir.write("spin.plist", Bytes(v2.begin(), v2.end()));
    const std::string v1Path = dir.write("run.plist", Bytes(v1.begin(), v1.end()));

    m_pCache->addAnimationsWithFile(v2Path.c_str());
    m_pCache->addAnimationsWithFile(v1Path.c_str());

    CCAnimation* spin = m_pCache->animationByName("spin");
    ASSERT_NE(spin, nullptr);
    ASSERT_EQ(spin->getFrames()->count(), 2u);
    EXPECT_TRUE(rectOf(spin, 1).equals(CCRect(670, 2, 128, 136)));
    // 1 + 3 units at 0.04 seconds each: 4 * 0.04 = 0.16.
    EXPECT_FLOAT_EQ(spin->getDuration(), 0.16f);

    CCAnimation* run = m_pCache->animationByName("run");
    ASSERT_NE(run, nullptr);
    // The file lists three names, but none.png is not found and gets dropped; the two frames left
    // last 2 * 0.1 = 0.2.
    ASSERT_EQ(run->getFrames()->count(), 2u);
    EXPECT_TRUE(rectOf(run, 0).equals(CCRect(0, 0, 201, 320)));
    EXPECT_FLOAT_EQ(run->getDuration(), 0.2f);
}
