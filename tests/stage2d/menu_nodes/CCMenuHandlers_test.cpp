#include <gtest/gtest.h>

#include <string>

#include "layers_scenes_transitions_nodes/CCScene.h"
#include "menu_nodes/CCMenu.h"
#include "menu_nodes/CCMenuItem.h"
#include "stage2d/menu_nodes/MenuTestSupport.h"

// An item whose target removes it, or the menu holding it, when it is
// activated as a script does (item:activate()): the item lives to the end
// of the call, its script handler's turn included, whether a plain item or
// a toggle.

using namespace stage2d;
using stage2d_test::MenuDirectorTest;

namespace menu_handlers_test {

class Remover : public CCObject {
public:
    void tapped(CCObject* sender)
    {
        ++taps;
        CCNode* item = static_cast<CCNode*>(sender);
        (removesMenu ? item->getParent() : item)->removeFromParentAndCleanup(true);
    }
    bool removesMenu = false;
    int taps = 0;
};

class MenuHandlersTest : public MenuDirectorTest {};

TEST_F(MenuHandlersTest, AnItemWhoseTargetRemovesItOrItsMenuIsActivatedSafely)
{
    CCScene* scene = CCScene::create();
    director->runWithScene(scene);
    frame();
    for (const bool toggle : { false, true }) {
        for (const bool removesMenu : { false, true }) {
            SCOPED_TRACE(std::string(toggle ? "a toggle" : "a plain item") +
                         (removesMenu ? ", its menu removed" : ", removed"));
            Remover* remover = new Remover();
            remover->removesMenu = removesMenu;
            CCMenuItem* item = nullptr;
            if (toggle) {
                CCMenuItemToggle* t = CCMenuItemToggle::create(CCMenuItem::create());
                t->addSubItem(CCMenuItem::create());
                t->setTarget(remover, menu_selector(Remover::tapped));
                item = t;
            } else {
                item = CCMenuItem::create(remover, menu_selector(Remover::tapped));
            }
            ASSERT_NE(item, nullptr);
            CCMenu* menu = CCMenu::create(item, nullptr);
            scene->addChild(menu);
            // (the makings' pool drained: the menu alone holds the item)
            frame();
            item->activate();
            EXPECT_EQ(remover->taps, 1);
            EXPECT_EQ(scene->getChildrenCount(), removesMenu ? 0u : 1u);
            remover->release();
            scene->removeAllChildrenWithCleanup(true);
            frame();
        }
    }
}

} // namespace menu_handlers_test
