/*
 * Exercises the menu item kinds, from the bare item through labels, fonts and images to toggles.
 * Many tests build an item, change its state by direct calls and read back its size, colour,
 * children or visible images; two put it in a menu in a running scene and send touches. The
 * fixture adds timed frames, a scratch folder for generated PNGs and a reset of the class-wide
 * font defaults. Objects made with create() are autoreleased, so a test may still look at a part
 * the item has dropped, as long as no frame has drained the pool in between.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "cocoa/CCArray.h"
#include "cocoa/CCString.h"
#include "label_nodes/CCLabelAtlas.h"
#include "label_nodes/CCLabelTTF.h"
#include "menu_nodes/CCMenu.h"
#include "menu_nodes/CCMenuItem.h"
#include "platform/linux/CCPngWriter.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "stage2d/menu_nodes/MenuTestSupport.h"
#include "support/TempDir.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;
using stage2d_test::MenuDirectorTest;
using stage2d_test::MenuLog;
using stage2d_test::MenuTarget;

namespace {

bool sameColour(const ccColor3B& a, const ccColor3B& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Stands in for a picture: a node with a size but no texture. Sprite items only need something to
// size, place, show and hide, so these tests need no files.
CCNodeRGBA* image(float w, float h)
{
    CCNodeRGBA* node = CCNodeRGBA::create();
    node->setContentSize(CCSize(w, h));
    return node;
}

// Which of the three images are shown, as "n", "s", "d" in that order.
std::string shown(CCMenuItemSprite* item)
{
    std::string out;
    if (item->getNormalImage() && item->getNormalImage()->isVisible()) out += "n";
    if (item->getSelectedImage() && item->getSelectedImage()->isVisible()) out += "s";
    if (item->getDisabledImage() && item->getDisabledImage()->isVisible()) out += "d";
    return out;
}

// Extends the director fixture with what item tests share. The font name and size are static in
// CCMenuItemFont, so a test that changes them would otherwise change the defaults the next test
// starts from.
class MenuItemTest : public MenuDirectorTest {
protected:
    void TearDown() override
    {
        // These are the values FontItemsTakeTheClassDefaultsWhenMade expects at its start; keep
        // the two in step. They are put back before the base class tears down the rest.
        CCMenuItemFont::setFontName("Marker Felt");
        CCMenuItemFont::setFontSize(32);
        MenuDirectorTest::TearDown();
    }

    // Runs the frames of the given time at 60 a second.
    void run(double seconds)
    {
        // Adding 0.5 rounds to the nearest frame, so a product that lands just under a whole
        // number loses none: 0.05 s gives 3 frames and 0.2 s gives 12.
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) {
            frame();
        }
    }

    // A solid w x h PNG in the scratch folder.
    std::string png(const std::string& name, int w, int h)
    {
        // Four bytes a pixel, all 255, which is opaque white. The cast comes first so that the
        // whole product is computed as size_t; a 40 x 8 image takes 1280 bytes.
        std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4, 255);
        // The name is appended as it is, so the folder's path has to end in a separator for the
        // file to land inside it.
        const std::string path = dir.path() + name;
        // An EXPECT, because gtest's ASSERT macros return without a value and so cannot be used in
        // a function that returns a string.
        EXPECT_TRUE(writePngRGBA(path.c_str(), rgba.data(), w, h, false));
        return path;
    }

    // A member, so the folder lasts as long as the fixture of one test and files of the same name
    // in two tests do not meet.
    TempDir dir;
};

} // namespace

// With the anchor at 0.5, rect() starts half the size below and left of the position: 100 - 40 / 2
// = 80 and 50 - 20 / 2 = 40.
TEST_F(MenuItemTest, TheBaseItemIsCentredEnabledAndPlacesItsRect)
{
    CCMenuItem* item = CCMenuItem::create();
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(item->getAnchorPoint().x, 0.5f);
    EXPECT_FALSE(item->isOpacityModifyRGB());
    // The setter is accepted but has no effect on a base item, so the getter still answers false.
    item->setOpacityModifyRGB(true);
    EXPECT_FALSE(item->isOpacityModifyRGB());

    item->setContentSize(CCSize(40, 20));
    item->setPosition(ccp(100, 50));
    CCRect r = item->rect();
    EXPECT_EQ(r.origin.x, 80);
    EXPECT_EQ(r.origin.y, 40);
    EXPECT_EQ(r.size.width, 40);
    EXPECT_EQ(r.size.height, 20);

    item->selected();
    EXPECT_TRUE(item->isSelected());
    item->unselected();
    EXPECT_FALSE(item->isSelected());
    item->activate();  // no target: nothing to call
}

// The item takes over the label as its child, anchored at the corner so that both cover the same
// rectangle. Disabling stores the label's colour and paints it with the disabled colour; enabling
// puts the stored one back.
TEST_F(MenuItemTest, ALabelItemTakesItsLabelsSizeAndGreysWhileDisabled)
{
    CCLabelTTF* label = CCLabelTTF::create("Start", "Arial", 24);
    label->setColor(ccRED);
    CCMenuItemLabel* item = CCMenuItemLabel::create(label);
    EXPECT_EQ(item->getLabel(), label);
    EXPECT_EQ(label->getParent(), item);
    EXPECT_EQ(label->getAnchorPoint().x, 0);
    EXPECT_EQ(label->getAnchorPoint().y, 0);
    EXPECT_GT(label->getContentSize().width, 0);
    EXPECT_EQ(item->getContentSize().width, label->getContentSize().width);
    EXPECT_EQ(item->getContentSize().height, label->getContentSize().height);
    EXPECT_TRUE(item->isCascadeColorEnabled());
    EXPECT_TRUE(item->isCascadeOpacityEnabled());
    EXPECT_TRUE(sameColour(item->getDisabledColor(), ccc3(126, 126, 126)));

    item->setEnabled(false);
    EXPECT_TRUE(sameColour(label->getColor(), ccc3(126, 126, 126)));
    // Were the colour stored again here, the grey would overwrite the red and the next enabling
    // would restore grey.
    item->setEnabled(false);  // no change: the backup stays red
    item->setEnabled(true);
    EXPECT_TRUE(sameColour(label->getColor(), ccRED));

    // Set while the item is enabled, the new disabled colour only shows at the next disabling.
    item->setDisabledColor(ccc3(1, 2, 3));
    item->setEnabled(false);
    EXPECT_TRUE(sameColour(label->getColor(), ccc3(1, 2, 3)));
    item->setEnabled(true);

    const float width = item->getContentSize().width;
    // The item has to take the label's new size along with its text, or its touch area would still
    // fit the shorter word.
    item->setString("Start the game");
    EXPECT_STREQ(label->getString(), "Start the game");
    EXPECT_GT(item->getContentSize().width, width);
    EXPECT_EQ(item->getContentSize().width, label->getContentSize().width);

    CCLabelTTF* other = CCLabelTTF::create("X", "Arial", 24);
    item->setLabel(other);
    // The replaced label has left the tree but can still be asked: no frame has run, so the
    // autorelease pool holds it.
    EXPECT_EQ(label->getParent(), nullptr);
    EXPECT_EQ(item->getLabel(), other);
    EXPECT_EQ(item->getContentSize().width, other->getContentSize().width);
    EXPECT_EQ(item->getChildrenCount(), 1u);
}

// Selecting runs an action up to 1.2 times the resting scale, and unselecting runs one back. The
// item sits at the menu's origin, the window's centre, which is why the touches go to (320, 480).
TEST_F(MenuItemTest, ALabelItemZoomsWhileSelectedWithoutCompounding)
{
    MenuLog log;
    MenuTarget target;
    target.log = &log;
    CCMenuItemLabel* item =
        CCMenuItemLabel::create(CCLabelTTF::create("Go", "Arial", 24), &target, menu_selector(MenuTarget::tapped));
    item->setTag(5);
    CCMenu* menu = CCMenu::create(item, nullptr);
    runScene({ menu });

    item->selected();
    // The zoom runs under a fixed tag, by which the item can find and stop the one in progress
    // before it starts another.
    ASSERT_NE(item->getActionByTag(CCMenuItemLabel::kZoomActionTag), nullptr);
    // Three frames catch the zoom part of the way, so the scale must lie strictly between 1 and
    // 1.2.
    run(0.05);
    EXPECT_GT(item->getScale(), 1.0f);
    EXPECT_LT(item->getScale(), 1.2f);
    // a second selection mid-zoom keeps the resting scale of 1
    item->selected();
    // Twelve frames are enough for the zoom to finish. Had the second selection taken the scale of
    // that moment as its base, say 1.1, it would end at 1.32 and not at 1.2.
    run(0.2);
    EXPECT_FLOAT_EQ(item->getScale(), 1.2f);

    item->unselected();
    run(0.2);
    EXPECT_FLOAT_EQ(item->getScale(), 1.0f);

    // a tap: the scale snaps back before the target runs
    touch(0, 0, 320, 480);
    run(0.05);
    EXPECT_GT(item->getScale(), 1.0f);
    touch(2, 0, 320, 480);
    EXPECT_EQ(log, (MenuLog{ "tap:5" }));
    // The target noted the scale while it was being called, so this proves the order: the reset
    // comes before the call, not just before the touch ends.
    EXPECT_FLOAT_EQ(target.scaleAtTap, 1.0f);
    EXPECT_FLOAT_EQ(item->getScale(), 1.0f);
    EXPECT_EQ(item->getActionByTag(CCMenuItemLabel::kZoomActionTag), nullptr);

    // a disabled label item neither zooms nor activates
    item->setEnabled(false);
    item->selected();
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(item->getActionByTag(CCMenuItemLabel::kZoomActionTag), nullptr);
    item->activate();
    // The one entry is the tap made earlier; the disabled item added none.
    EXPECT_EQ(log.size(), 1u);
}

// A font item copies the class-wide name and size when it is created and keeps its own from then
// on. Later changes to the defaults reach only items made after them.
TEST_F(MenuItemTest, FontItemsTakeTheClassDefaultsWhenMade)
{
    EXPECT_STREQ(CCMenuItemFont::fontName(), "Marker Felt");
    EXPECT_EQ(CCMenuItemFont::fontSize(), 32u);

    CCMenuItemFont* first = CCMenuItemFont::create("Options");
    CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(first->getLabel());
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getFontName(), "Marker Felt");
    EXPECT_EQ(label->getFontSize(), 32);
    EXPECT_STREQ(first->fontNameObj(), "Marker Felt");
    EXPECT_EQ(first->fontSizeObj(), 32u);
    EXPECT_EQ(first->getContentSize().height, label->getContentSize().height);

    CCMenuItemFont::setFontSize(48);
    CCMenuItemFont::setFontName("Arial");
    // The defaults have changed by now, yet the first item still answers with the 32 it was made
    // with.
    EXPECT_EQ(first->fontSizeObj(), 32u);
    CCMenuItemFont* second = CCMenuItemFont::create("Options");
    EXPECT_EQ(second->fontSizeObj(), 48u);
    EXPECT_STREQ(second->fontNameObj(), "Arial");
    EXPECT_GT(second->getContentSize().height, first->getContentSize().height);

    // an item's own size rebuilds its label; the grey of a disabled item is
    // not carried over
    first->setEnabled(false);
    first->setFontSizeObj(48);
    CCLabelTTF* rebuilt = dynamic_cast<CCLabelTTF*>(first->getLabel());
    ASSERT_NE(rebuilt, nullptr);
    // Comparing addresses is sound here because the pool still holds the old label, so the new one
    // cannot have been given the same memory.
    EXPECT_NE(rebuilt, label);
    EXPECT_EQ(first->getChildrenCount(), 1u);
    EXPECT_STREQ(rebuilt->getString(), "Options");
    EXPECT_EQ(rebuilt->getFontSize(), 48);
    EXPECT_STREQ(rebuilt->getFontName(), "Marker Felt");
    // The item is still disabled at this point; its new label starts white all the same.
    EXPECT_TRUE(sameColour(rebuilt->getColor(), ccWHITE));
    EXPECT_EQ(first->getContentSize().height, rebuilt->getContentSize().height);

    first->setFontNameObj("Courier");
    // Changing the name rebuilds the label again, so it is fetched afresh. The size of 48 set
    // before has to survive the rebuild.
    EXPECT_STREQ(dynamic_cast<CCLabelTTF*>(first->getLabel())->getFontName(), "Courier");
    EXPECT_EQ(dynamic_cast<CCLabelTTF*>(first->getLabel())->getFontSize(), 48);
}

// A label item whose zoom is all that holds it (a script keeps no
// reference) is held while its zoom is changed for the next.
TEST_F(MenuItemTest, ALabelItemThatOnlyItsZoomHoldsOutlivesTheChangeOfZoom)
{
    // Made with new and not autoreleased, so that the references can be counted: one from new, a
    // second from the running zoom. The release below gives up the first.
    CCMenuItemLabel* item = new CCMenuItemLabel();
    ASSERT_TRUE(item->initWithLabel(CCLabelTTF::create("Go", "Arial", 24), nullptr, nullptr));
    item->selected();
    item->release();
    ASSERT_EQ(1u, item->retainCount()) << "only its zoom";
    // Stopping the old zoom drops the only reference, so without a hold of its own the item would
    // be destroyed before it starts the next. A count of 1 afterwards also shows that this hold
    // was given back.
    item->unselected();
    ASSERT_EQ(1u, item->retainCount()) << "the next zoom";
    item->selected();
    ASSERT_EQ(1u, item->retainCount());
    // Ends the zoom and with it the last reference; the item must not be used after this.
    item->stopAllActions();
}

TEST_F(MenuItemTest, AnAtlasFontItemShowsACharacterMapLabel)
{
    // 40 x 8 pixels cut into cells of 4 x 8 make ten characters, starting at '0'. The item is then
    // 4 wide for each character: 12 for \"123\" and 20 for \"12345\".
    const std::string map = png("digits.png", 40, 8);
    CCMenuItemAtlasFont* item = CCMenuItemAtlasFont::create("123", map.c_str(), 4, 8, '0');
    CCLabelAtlas* label = dynamic_cast<CCLabelAtlas*>(item->getLabel());
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getString(), "123");
    EXPECT_EQ(item->getContentSize().width, 12);
    EXPECT_EQ(item->getContentSize().height, 8);
    item->setString("12345");
    EXPECT_EQ(item->getContentSize().width, 20);
}

// The images are children under the tags 1, 2 and 3, and the state decides which one is visible.
// Only the normal image gives the item its size.
TEST_F(MenuItemTest, ASpriteItemShowsTheImageOfItsState)
{
    CCNode* n = image(40, 20);
    CCNode* s = image(50, 30);
    CCNode* d = image(60, 40);
    CCMenuItemSprite* item = CCMenuItemSprite::create(n, s, d);
    EXPECT_EQ(item->getContentSize().width, 40);
    EXPECT_EQ(item->getContentSize().height, 20);
    EXPECT_EQ(item->getChildByTag(1), n);
    EXPECT_EQ(item->getChildByTag(2), s);
    EXPECT_EQ(item->getChildByTag(3), d);
    EXPECT_EQ(s->getAnchorPoint().x, 0);
    EXPECT_EQ(shown(item), "n");

    item->selected();
    EXPECT_EQ(shown(item), "s");
    item->unselected();
    EXPECT_EQ(shown(item), "n");
    item->setEnabled(false);
    EXPECT_EQ(shown(item), "d");
    item->setEnabled(true);
    EXPECT_EQ(shown(item), "n");

    // without a disabled image a disabled item keeps its normal image;
    // without a selected one a selected item does too
    CCMenuItemSprite* plain = CCMenuItemSprite::create(image(10, 10), nullptr);
    plain->setEnabled(false);
    EXPECT_EQ(shown(plain), "n");
    plain->setEnabled(true);
    plain->selected();
    EXPECT_EQ(shown(plain), "n");

    // a new normal image replaces the old one and sets the size; the normal
    // image cannot double as another
    CCNode* bigger = image(70, 35);
    item->setNormalImage(bigger);
    EXPECT_EQ(n->getParent(), nullptr);
    EXPECT_EQ(item->getContentSize().width, 70);
    item->setSelectedImage(bigger);
    // The call was refused because the node already serves as the normal image; the former
    // selected image stays in place.
    EXPECT_EQ(item->getSelectedImage(), s);
    item->setDisabledImage(nullptr);
    EXPECT_EQ(d->getParent(), nullptr);
    // The new normal image and the selected one remain: passing null took the disabled image out
    // of the tree.
    EXPECT_EQ(item->getChildrenCount(), 2u);
    EXPECT_EQ(item->getContentSize().width, 70) << "other images leave the size alone";
}

// The same item can be filled in two ways, from file names at creation or from sprite frames
// later. With neither it is still valid, with no images and no size.
TEST_F(MenuItemTest, AnImageItemLoadsItsFilesAndFrames)
{
    const std::string normal = png("normal.png", 20, 10);
    const std::string pressed = png("pressed.png", 30, 30);
    CCMenuItemImage* item = CCMenuItemImage::create(normal.c_str(), pressed.c_str());
    ASSERT_NE(dynamic_cast<CCSprite*>(item->getNormalImage()), nullptr);
    ASSERT_NE(dynamic_cast<CCSprite*>(item->getSelectedImage()), nullptr);
    EXPECT_EQ(item->getDisabledImage(), nullptr);
    EXPECT_EQ(item->getContentSize().width, 20);
    EXPECT_EQ(item->getContentSize().height, 10);

    CCMenuItemImage* empty = CCMenuItemImage::create();
    EXPECT_EQ(empty->getNormalImage(), nullptr);
    EXPECT_EQ(empty->getContentSize().width, 0);
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(pressed.c_str());
    empty->setNormalSpriteFrame(CCSpriteFrame::createWithTexture(texture, CCRect(0, 0, 16, 8)));
    empty->setDisabledSpriteFrame(CCSpriteFrame::createWithTexture(texture, CCRect(0, 0, 4, 4)));
    // The size comes from the 16 x 8 normal frame; the 4 x 4 disabled frame set after it does not
    // shrink the item.
    EXPECT_EQ(empty->getContentSize().width, 16);
    EXPECT_EQ(empty->getContentSize().height, 8);
    empty->setEnabled(false);
    EXPECT_EQ(shown(empty), "d");
}

namespace {

// Notes the toggle's index at the moment of the call, which tells whether the index moves before
// or after the target runs. The sender is cast unchecked, so it may only be the target of a
// toggle.
struct IndexWatcher : CCObject {
    void toggled(CCObject* sender) { seen.push_back(static_cast<CCMenuItemToggle*>(sender)->getSelectedIndex()); }
    std::vector<unsigned int> seen;
};

CCMenuItem* sizedItem(float w, float h)
{
    CCMenuItem* item = CCMenuItem::create();
    item->setContentSize(CCSize(w, h));
    return item;
}

} // namespace

// Activating moves the index on by one and wraps after the last, here 0, 1, 2, 0. The shown
// sub-item is the toggle's one child; the toggle takes its size and centres it.
TEST_F(MenuItemTest, AToggleCyclesThroughItsSubItems)
{
    CCMenuItem* i0 = sizedItem(10, 10);
    CCMenuItem* i1 = sizedItem(20, 30);
    CCMenuItem* i2 = sizedItem(40, 16);
    CCMenuItemToggle* toggle = CCMenuItemToggle::create(i0);
    toggle->addSubItem(i1);
    toggle->addSubItem(i2);
    IndexWatcher watcher;
    toggle->setTarget(&watcher, menu_selector(IndexWatcher::toggled));

    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_EQ(toggle->selectedItem(), i0);
    EXPECT_EQ(toggle->getChildByTag(CCMenuItemToggle::kCurrentItemTag), i0);
    EXPECT_EQ(toggle->getContentSize().width, 10);
    EXPECT_EQ(i0->getPosition().x, 5);

    struct Step { unsigned int index; float w, h; CCMenuItem* shown; };
    // What should hold after each activation in turn. For the first, sub-item i1 measures 20 x 30
    // and so sits at (10, 15).
    const Step steps[] = { { 1, 20, 30, i1 }, { 2, 40, 16, i2 }, { 0, 10, 10, i0 } };
    for (const Step& step : steps) {
        toggle->activate();
        EXPECT_EQ(toggle->getSelectedIndex(), step.index);
        EXPECT_EQ(toggle->getContentSize().width, step.w);
        EXPECT_EQ(toggle->getContentSize().height, step.h);
        EXPECT_EQ(toggle->getChildrenCount(), 1u);
        EXPECT_EQ(toggle->getChildByTag(CCMenuItemToggle::kCurrentItemTag), step.shown);
        EXPECT_EQ(step.shown->getPosition().x, step.w / 2);
        EXPECT_EQ(step.shown->getPosition().y, step.h / 2);
    }
    EXPECT_EQ(watcher.seen, (std::vector<unsigned int>{ 1, 2, 0 })) << "the target sees the new index";
    EXPECT_EQ(i1->getParent(), nullptr);

    // selection goes to the shown sub-item; enabling to all of them
    toggle->selected();
    EXPECT_TRUE(i0->isSelected());
    toggle->unselected();
    EXPECT_FALSE(i0->isSelected());
    toggle->setEnabled(false);
    // Neither of these is a child of the toggle now, so the state has to go through the list of
    // sub-items and not through the children.
    EXPECT_FALSE(i1->isEnabled());
    EXPECT_FALSE(i2->isEnabled());
    toggle->activate();
    // A disabled toggle does not move on when activated.
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    toggle->setEnabled(true);
    EXPECT_TRUE(i2->isEnabled());

    toggle->setSelectedIndex(7);  // past the sub-items: no change
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    toggle->setSelectedIndex(2);
    EXPECT_EQ(toggle->selectedItem(), i2);
}

// UINT_MAX is the index of a toggle that shows nothing. Adding sub-items does not choose one; the
// first activation does, and it starts at index 0.
TEST_F(MenuItemTest, AnEmptyToggleShowsNothingUntilActivated)
{
    CCMenuItemToggle* toggle = CCMenuItemToggle::create();
    EXPECT_EQ(toggle->getSelectedIndex(), UINT_MAX);
    toggle->activate();  // nothing to cycle through
    toggle->selected();
    toggle->unselected();
    EXPECT_EQ(toggle->getSelectedIndex(), UINT_MAX);

    CCMenuItem* a = sizedItem(10, 10);
    toggle->addSubItem(a);
    toggle->addSubItem(sizedItem(20, 20));
    EXPECT_EQ(toggle->getSelectedIndex(), UINT_MAX);
    EXPECT_EQ(toggle->getChildrenCount(), 0u);
    EXPECT_EQ(toggle->selectedItem(), nullptr);

    toggle->activate();
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_EQ(toggle->getChildByTag(CCMenuItemToggle::kCurrentItemTag), a);

    // the sub-items stay with the toggle while only one is a child
    CCArray* replacement = CCArray::create(sizedItem(5, 5), nullptr);
    toggle->setSubItems(replacement);
    EXPECT_EQ(toggle->getSubItems(), replacement);
}

// The list is taken as given, other objects included, so an index may point at something that is
// no menu item. Such an entry is never shown, and walking the list has to skip it.
TEST_F(MenuItemTest, AToggleListWithOtherObjectsShowsOnlyItsItems)
{
    CCMenuItem* item = sizedItem(10, 10);
    CCMenuItemToggle* toggle = CCMenuItemToggle::create(item);
    toggle->setSubItems(CCArray::create(CCString::create("no item"), item, CCNode::create(), nullptr));
    toggle->setSelectedIndex(2);  // a node, but no item: not shown
    // The index was 0 before the list was replaced and stays so, but entry 0 is now a string;
    // hence no selected item on the next line.
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_EQ(toggle->selectedItem(), nullptr);
    toggle->activate();
    EXPECT_EQ(toggle->getSelectedIndex(), 1u);
    EXPECT_EQ(toggle->selectedItem(), item);
    toggle->activate();  // the next one is no item: the item stays
    EXPECT_EQ(toggle->getSelectedIndex(), 1u);
    toggle->setEnabled(false);
    EXPECT_FALSE(item->isEnabled());
    // Null is ignored, so the count stays at 3.
    toggle->addSubItem(nullptr);
    EXPECT_EQ(toggle->getSubItems()->count(), 3u);
    toggle->setSubItems(nullptr);
    // With its list set to null, the toggle has to start a new one for the added item.
    toggle->addSubItem(item);
    EXPECT_EQ(toggle->getSubItems()->count(), 1u);
}

// A whole tap goes through the menu here: the item is selected, unselected and activated, so each
// tap moves the index once, 0 to 1 and back, and leaves nothing selected.
TEST_F(MenuItemTest, AToggleInAMenuMovesOnWithEachTap)
{
    CCMenuItemToggle* toggle = CCMenuItemToggle::create(sizedItem(100, 100));
    toggle->addSubItem(sizedItem(100, 100));
    runScene({ CCMenu::create(toggle, nullptr) });
    tap(320, 480);
    EXPECT_EQ(toggle->getSelectedIndex(), 1u);
    tap(320, 480);
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_FALSE(toggle->isSelected());
}
