/*
 * Checks the default element library as a whole: which node class and which type name each
 * built-in element yields, and that an owner receives ids together with the right class name. A
 * table drives the first test; each row is read into a prototype, instanced without parent or
 * owner, and judged by the row's predicate. The second test goes through a scripted owner, because
 * ids are recorded on it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CCLReader/CCLNodeElemParserLibrary.h"
#include "GUI/CCControlExtension/CCScale9Sprite.h"
#include "GUI/CCDialog/CCWin.h"
#include "GUI/CCEditBox/CCEditBox.h"
#include "GUI/CCScrollView/CCScrollView.h"
#include "GUI/CCScrollView/CCTableViewCell.h"
#include "LayoutTestSupport.h"
#include "draw_nodes/CCDrawNode.h"
#include "extend_nodes/CCOutlineSprite.h"
#include "extend_nodes/CCScreenBorder.h"
#include "label_nodes/CCLabelBMFont.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "menu_nodes/CCMenu.h"
#include "menu_nodes/CCMenuItem.h"
#include "misc_nodes/CCClippingNode.h"
#include "misc_nodes/CCMotionStreak.h"
#include "misc_nodes/CCProgressTimer.h"
#include "particle_nodes/CCParticleBatchNode.h"
#include "particle_nodes/CCParticleSystemQuad.h"
#include "text_input_node/CCTextFieldTTF.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

using ElementLibraryTest = stage2d_test::LayoutTest;

// Accepts T and anything derived from it, and is false for null, since dynamic_cast of a null
// pointer gives null.
template <class T>
bool isA(CCNode* node)
{
    return dynamic_cast<T*>(node) != nullptr;
}

// Accepts T itself but no subclass. The null test must come first: typeid on a dereferenced null
// pointer of a polymorphic type throws std::bad_typeid.
template <class T>
bool isExactly(CCNode* node)
{
    return node && typeid(*node) == typeid(T);
}

TEST_F(ElementLibraryTest, EveryBuiltInElementMakesItsNodeUnderItsTypeName)
{
    struct Case {
        const char* element;
        const char* typeName;
        std::function<bool(CCNode*)> kind;
    };
    // Rows use isExactly where a looser test could hide a mix-up. A CCParticleSystemQuad, for
    // example, also passes as a CCParticleSystem, so isA would not notice if the ParticleSystem
    // element made the quad class. A new element needs a row here and a higher count after the
    // loop.
    const Case cases[] = {
        {"Node", "CCNode", isExactly<CCNode>},
        {"NodeRGBA", "CCNodeRGBA", isExactly<CCNodeRGBA>},
        {"Sprite", "CCSprite", isExactly<CCSprite>},
        {"ProgressTimer", "CCProgressTimer", isA<CCProgressTimer>},
        {"Layer", "CCLayer", isExactly<CCLayer>},
        {"LayerColor", "CCLayerColor", isA<CCLayerColor>},
        {"Scene", "CCScene", isA<CCScene>},
        {"LabelBMFont", "CCLabelBMFont", isA<CCLabelBMFont>},
        {"LabelTTF", "CCLabelTTF", isExactly<CCLabelTTF>},
        {"TextTTF", "CCTextFieldTTF", isA<CCTextFieldTTF>},
        {"ScrollView", "CCScrollView", isA<CCScrollView>},
        {"TableViewCell", "CCTableViewCell", isA<CCTableViewCell>},
        {"Scale9Sprite", "CCScale9Sprite", isA<CCScale9Sprite>},
        {"Button", "CCControlButton", isExactly<CCControlButton>},
        {"EditBox", "CCEditBox", isA<CCEditBox>},
        {"Menu", "CCMenu", isA<CCMenu>},
        {"MenuItem", "CCMenuItem", isExactly<CCMenuItem>},
        {"MenuItemImage", "CCMenuItemImage", isA<CCMenuItemImage>},
        {"MenuItemToggle", "CCMenuItemToggle", isA<CCMenuItemToggle>},
        {"MenuItemLabel", "CCMenuItemLabel", isA<CCMenuItemLabel>},
        {"Win", "CCWin", isA<CCWin>},
        {"DrawNode", "CCDrawNode", isA<CCDrawNode>},
        {"ClippingNode", "CCClippingNode", isA<CCClippingNode>},
        {"OutlineSprite", "CCOutlineSprite", isA<CCOutlineSprite>},
        {"MotionStreak", "CCMotionStreak", isA<CCMotionStreak>},
        {"ScreenBorder", "CCScreenBorder", isA<CCScreenBorder>},
        {"SpriteBatchNode", "CCSpriteBatchNode", isExactly<CCSpriteBatchNode>},
        {"ParticleSystem", "CCParticleSystem", isExactly<CCParticleSystem>},
        {"ParticleSystemQuad", "CCParticleSystemQuad", isA<CCParticleSystemQuad>},
        {"ParticleBatchNode", "CCParticleBatchNode", isA<CCParticleBatchNode>},
        {"RichLabel", "CCRichLabel", isA<CCRichLabel>},
    };
    // One capture spans the whole loop, so the check after it covers the messages of all the rows
    // together.
    stage2d::test::LogCapture log;
    for (const Case& c : cases) {
        // The tag attribute belongs to the plain Node element. Giving it to each element shows
        // that the attribute is accepted there and reaches the node.
        CCNodeClass* cls = read("doc.xml", std::string("<UI><") + c.element + " tag=\"5\"/></UI>");
        ASSERT_NE(nullptr, cls) << c.element;
        // GetClassType is compared as a C string by content; comparing the pointers would prove
        // nothing about the text.
        EXPECT_STREQ(c.typeName, cls->GetClassType()) << c.element;
        // Null parent and null owner are allowed, so the elements must be able to make their nodes
        // without either.
        CCNode* node = cls->CreateNodeInstance(nullptr, nullptr);
        ASSERT_NE(nullptr, node) << c.element;
        EXPECT_TRUE(c.kind(node)) << c.element;
        EXPECT_EQ(5, node->getTag()) << c.element << ": the Node element's attributes apply";
    }
    // Guards the table itself: a row that is dropped or added without changing this number fails
    // the test.
    EXPECT_EQ(31u, sizeof(cases) / sizeof(cases[0]));
    EXPECT_FALSE(log.contains("unknown")) << log.joined();
}

TEST_F(ElementLibraryTest, AnOwnerGetsAnIdTypedWithTheNodesClass)
{
    CCNode* owner = scriptedOwner();
    CCNode* node = instance(R"(<UI><Node><Childs>
        <Button id="btnOk"/><Sprite id="icon"/><ScrollView id="list"/>
      </Childs></Node></UI>)",
                            owner);
    ASSERT_NE(nullptr, node);
    // Each call to member overwrites this string, so it has to be checked before the next lookup.
    std::string type;
    EXPECT_EQ(stage2d_test::childAt(node, 0), member(owner, "btnOk", &type));
    // The recorded type is the class name of the node, not the element name: a Button is bound as
    // CCControlButton.
    EXPECT_EQ("CCControlButton", type);
    EXPECT_EQ(stage2d_test::childAt(node, 1), member(owner, "icon", &type));
    EXPECT_EQ("CCSprite", type);
    ASSERT_NE(nullptr, member(owner, "list", &type));
    EXPECT_EQ("CCScrollView", type);
}

} // namespace
