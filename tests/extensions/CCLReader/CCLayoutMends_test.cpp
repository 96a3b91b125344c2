/*
 * Loads layout fixtures holding values the engine cannot use and checks that each is logged and
 * left out while the rest of the node is still made. A test writes the files its fixture needs,
 * starts a log capture, then calls showFor, which loads the layout and draws two frames. Nodes are
 * then found by id through the owner and their state is compared with what should remain. The
 * capture has to exist before the load, since the messages are logged during it.
 */
#include <gtest/gtest.h>

#include <string>

#include "CCLReader/CCLControlElemParser.h"
#include "CCLReader/CCLEffectNodeElemParser.h"
#include "CCLReader/CCLLabelElemParser.h"
#include "CCLReader/CCLParticleElemParser.h"
#include "LayoutTestSupport.h"
#include "cocoa/CCString.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;

namespace {

// Layout values that would stop the program are logged and left out; each
// fixture loads, instances and draws.
class LayoutMendTest : public stage2d_test::LayoutSceneTest {
protected:
    // Shows the fixture for a few frames; the owner holds its ids.
    CCNode* showFor(const std::string& path)
    {
        // Set before the load so that the ids are registered on it; the tests look their nodes up
        // here, not in the returned root.
        owner = scriptedOwner();
        CCNode* root = show(path, owner);
        frame();
        frame();
        return root;
    }

    // Null until showFor has run, so member lookups come after it.
    CCNode* owner = nullptr;
};

TEST_F(LayoutMendTest, OutlineWidthsNotAboveZero)
{
    writeSheet();
    LogCapture log;
    ASSERT_NE(nullptr, showFor("mend_outline_width"));
    // A refused width leaves the outline on at 2, so the bad value neither reaches the sprite nor
    // turns the effect off.
    for (const char* id : {"zero", "negative", "text"}) {
        CCOutlineSprite* sprite = dynamic_cast<CCOutlineSprite*>(member(owner, id));
        ASSERT_NE(nullptr, sprite) << id;
        EXPECT_TRUE(sprite->IsOutline()) << id;
        EXPECT_EQ(2.0f, sprite->GetOutlineWidth()) << id;
    }
    EXPECT_TRUE(log.contains("OutlineSprite element: olWidth 0.000000 must be greater than 0; ignored"))
        << log.joined();
    EXPECT_TRUE(log.contains("OutlineSprite element: olWidth -3.000000 must be greater than 0; ignored"))
        << log.joined();
}

TEST_F(LayoutMendTest, FontFilesThatDoNotLoad)
{
    writeBitmapFont();
    LogCapture log;
    ASSERT_NE(nullptr, showFor("mend_font_file"));
    EXPECT_TRUE(log.contains("the font file missing.fnt cannot be loaded; ignored")) << log.joined();

    // The text survives the failed font, and a second label in the same layout still gets its own
    // font.
    CCLabelBMFont* missing = dynamic_cast<CCLabelBMFont*>(member(owner, "missing"));
    ASSERT_NE(nullptr, missing);
    EXPECT_STREQ("", missing->getFntFile());
    EXPECT_STREQ("AB", missing->getString());
    CCLabelBMFont* loaded = dynamic_cast<CCLabelBMFont*>(member(owner, "loaded"));
    ASSERT_NE(nullptr, loaded);
    EXPECT_STREQ("font.fnt", loaded->getFntFile());

    CCControlButton* button = dynamic_cast<CCControlButton*>(member(owner, "button"));
    ASSERT_NE(nullptr, button);
    EXPECT_NE(nullptr, dynamic_cast<CCLabelTTF*>(button->getTitleLabelForState(CCControlStateNormal)))
        << "the title keeps its TrueType label";
    EXPECT_STREQ("OK", button->getTitleForState(CCControlStateNormal)->getCString());
}

TEST_F(LayoutMendTest, AParticleFileThatDoesNotLoad)
{
    LogCapture log;
    ASSERT_NE(nullptr, showFor("mend_particle_file"));
    EXPECT_TRUE(
        log.contains("the particle file missing.plist failed to load; an empty particle system is made instead"))
        << log.joined();
    CCParticleSystemQuad* system = dynamic_cast<CCParticleSystemQuad*>(member(owner, "fx"));
    ASSERT_NE(nullptr, system) << "the node and its id are kept";
    // The count and position hold on the substitute system, so code that looks it up by id keeps
    // working.
    EXPECT_EQ(5u, system->getTotalParticles());
    EXPECT_TRUE(system->getPosition().equals(CCPoint(100, 100)));
}

TEST_F(LayoutMendTest, ColoursShorterThanTheirComponents)
{
    LogCapture log;
    ASSERT_NE(nullptr, showFor("mend_short_colour"));
    EXPECT_TRUE(log.contains("the colour value ff8 has fewer than 6 digits; the missing components are taken as 0"))
        << log.joined();
    EXPECT_TRUE(log.contains("the colour value f0 has fewer than 6 digits; the missing components are taken as 0"))
        << log.joined();
    EXPECT_TRUE(log.contains("the colour value  has fewer than 6 digits; the missing components are taken as 0"))
        << log.joined();

    CCLayerColor* layer = dynamic_cast<CCLayerColor*>(member(owner, "layer"));
    ASSERT_NE(nullptr, layer);
    // Digits are taken in pairs from the left: ff8 gives red ff = 255, green 8 = 8 (not 80 = 128),
    // and blue has no digits, so 0.
    EXPECT_EQ(255, layer->getColor().r);
    EXPECT_EQ(8, layer->getColor().g);
    EXPECT_EQ(0, layer->getColor().b);
    CCControlButton* button = dynamic_cast<CCControlButton*>(member(owner, "button"));
    ASSERT_NE(nullptr, button);
    // By the same rule f0 gives red 240.
    const ccColor3B title = button->getTitleColorForState(CCControlStateNormal);
    EXPECT_EQ(240, title.r);
    // The bytes are added as ints, so the sum cannot wrap and is 0 only when both are 0.
    EXPECT_EQ(0, title.g + title.b);
    // Reads the frame drawn by showFor, so the colour is checked on screen as well as in the
    // layer.
    stage2d::test::RGBA drawn = stage2d::test::readPixel(50, 50);
    EXPECT_EQ(255, drawn[0]);
    EXPECT_EQ(8, drawn[1]);
}

} // namespace
