/*
 * Instances menus and menu items from inline layouts and checks their images, switches, tap
 * handlers and labels. Tap handlers and ids are resolved against the owner passed to instance, so
 * those tests set up a scripted owner first. The label test is the exception to the usual path: it
 * builds its own element library, reader state and reader, because the shared library cannot parse
 * the child it needs.
 */
#include <gtest/gtest.h>

#include "CCLReader/CCLLayerElemParser.h"
#include "CCLReader/CCLMenuElemParser.h"
#include "CCLReader/CCLNodeElemParserLibrary.h"
#include "LayoutTestSupport.h"
#include "menu_nodes/CCMenu.h"
#include "support/LogCapture.h"

using namespace stage2d_test;
using stage2d::test::LogCapture;

namespace {

class MenuElementTest : public LayoutTest {};

TEST_F(MenuElementTest, MenuWithItemsInItsChildList)
{
    LogCapture quiet; // the images are missing
    CCMenu* menu = dynamic_cast<CCMenu*>(instance(R"(<UI><Menu opacity="128" priority="3">
        <Childs><MenuItemImage norFile="missing.png" tag="1"/><MenuItemImage tag="2"/></Childs>
      </Menu></UI>)"));
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(128, menu->getOpacity());
    EXPECT_EQ(3, menu->getTouchPriority());
    // Both items are made although one names an image that does not exist and the other names
    // none; a failed image does not drop its item.
    ASSERT_EQ(2u, childCount(menu));
    auto* first = dynamic_cast<CCMenuItemImage*>(childAt(menu, 0));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(nullptr, first->getNormalImage()) << "a frame that cannot be made leaves no image";
}

// The third and fourth items carry the same two attributes in opposite order and must end in the
// same state, so disabling an item must not clear its selection, nor may a disabled item refuse to
// be selected.
TEST_F(MenuElementTest, EnabledAndSelectedApplyInDocumentOrder)
{
    CCNode* node = instance(R"(<UI><Node><Childs>
        <MenuItem selected="true"/><MenuItem selected="false"/>
        <MenuItem enabled="false" selected="true"/><MenuItem selected="true" enabled="false"/>
        <MenuItem color="00ff00" opacity="7"/>
      </Childs></Node></UI>)");
    ASSERT_EQ(5u, childCount(node));
    // Relies on childAt following document order, so item(2) is the third MenuItem in the layout.
    auto item = [&](unsigned int i) { return dynamic_cast<CCMenuItem*>(childAt(node, i)); };
    EXPECT_TRUE(item(0)->isSelected());
    EXPECT_FALSE(item(1)->isSelected());
    EXPECT_FALSE(item(2)->isEnabled());
    EXPECT_TRUE(item(2)->isSelected());
    EXPECT_FALSE(item(3)->isEnabled());
    EXPECT_TRUE(item(3)->isSelected());
    EXPECT_EQ(255, item(4)->getColor().g) << "items take the colour attributes";
    EXPECT_EQ(7, item(4)->getOpacity());
}

TEST_F(MenuElementTest, TapHandlerComesFromTheOwner)
{
    CCNode* owner = scriptedOwner();
    // Only "onOk" is registered, so the toggle's "none" cannot be found and its handler id stays
    // 0.
    script.functions.insert({owner, "onOk"});
    CCNode* node = instance(R"(<UI><Menu><Childs><MenuItem id="ok" tapHandler="onOk"/><MenuItemToggle tapHandler="none"/></Childs></Menu></UI>)",
                            owner);
    auto* ok = dynamic_cast<CCMenuItem*>(childAt(node, 0));
    ASSERT_NE(nullptr, ok);
    EXPECT_EQ("onOk", script.handlerNames[ok->getScriptTapHandler()]);
    EXPECT_EQ(ok, member(owner, "ok"));
    auto* toggle = dynamic_cast<CCMenuItemToggle*>(childAt(node, 1));
    ASSERT_NE(nullptr, toggle);
    EXPECT_EQ(0, toggle->getScriptTapHandler());

    LogCapture log;
    // This instance has no owner to look the function up in. The item is still made, and the
    // failed binding shows only in the log.
    EXPECT_NE(nullptr, instance(R"(<UI><MenuItem tapHandler="onOk"/></UI>)"));
    EXPECT_TRUE(log.contains("no script binding was made: cannot get the bound function onOk"));
}

TEST_F(MenuElementTest, ToggleHasNoImageAttributes)
{
    // read is enough here: the unknown attribute is reported while parsing, without making a node.
    LogCapture log;
    EXPECT_NE(nullptr, read("t.xml", R"(<UI><MenuItemToggle norFile="a.png"/></UI>)"));
    EXPECT_TRUE(log.contains("element <MenuItemToggle> has an unknown attribute norFile")) << log.joined();
}

TEST_F(MenuElementTest, LabelChildNeedsALabelElementInTheLibrary)
{
    {
        // The shared library has no "Label": the child is skipped.
        LogCapture log;
        auto* item = dynamic_cast<CCMenuItemLabel*>(instance(R"(<UI><MenuItemLabel><Label/></MenuItemLabel></UI>)"));
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(nullptr, item->getLabel());
        EXPECT_TRUE(log.contains("<Label>"));
    }
    // A library that has one: the label is instanced with the default
    // parameter (window size, no owner) and sized into the item.
    CCLNodeElemParserLibrary* library = CCLNodeElemParserLibrary::CreateDefault();
    // The colour layer's factory is registered under the name "Label", so the child becomes a
    // CCLayerColor. That is why the test later casts the item's label to that class.
    library->RegistElemParserFactory("Label", CCLLayerColorElemParserFactory::Create());
    CCLReaderGlobal* state = new CCLReaderGlobal(library);
    CCLReader* reader = CCLReader::Create(state);
    // Gives up the reference that came from new. The reader goes on using the state afterwards, so
    // it has to hold a reference of its own.
    state->release();
    file("l.xml", R"(<UI><MenuItemLabel tag="1"><Label id="text" color="ff0000" opacity="200"><Content w="30" h="12"/></Label></MenuItemLabel></UI>)");
    ASSERT_TRUE(reader->ParseDoc("l.xml"));
    ASSERT_NE(nullptr, reader->GetRootNode());
    CCNode* owner = scriptedOwner();
    // The owner is handed to the item only; the check on "text" below shows that it does not reach
    // the label.
    auto* item = dynamic_cast<CCMenuItemLabel*>(reader->GetRootNode()->CreateNodeInstance(parent(), owner));
    ASSERT_NE(nullptr, item);
    auto* label = dynamic_cast<CCLayerColor*>(item->getLabel());
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(label->getParent(), item);
    EXPECT_EQ(200, label->getOpacity());
    // The item's size is the 30 by 12 of the label's Content element, as the item itself declares
    // no size.
    EXPECT_TRUE(CCSize(30, 12).equals(item->getContentSize()));
    EXPECT_EQ(nullptr, member(owner, "text")) << "the label binds no ids";
}

} // namespace
