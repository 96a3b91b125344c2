#ifndef STAGE2D_TESTS_MENU_NODES_MENUTESTSUPPORT_H
#define STAGE2D_TESTS_MENU_NODES_MENUTESTSUPPORT_H

#include <string>
#include <vector>

#include "cocoa/CCSet.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "menu_nodes/CCMenu.h"
#include "menu_nodes/CCMenuItem.h"
#include "support/DirectorTestSupport.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

namespace stage2d_test {

using MenuLog = std::vector<std::string>;

// The receiver of item activations: logs "<what>:<item name>".
class MenuTarget : public stage2d::CCObject {
public:
    void tapped(stage2d::CCObject* sender)
    {
        stage2d::CCNode* node = static_cast<stage2d::CCNode*>(sender);
        log->push_back("tap:" + std::to_string(node->getTag()));
        scaleAtTap = node->getScale();
    }
    MenuLog* log = nullptr;
    float scaleAtTap = 0;
};

// A plain item that logs its selection changes as "sel:<tag>" and
// "unsel:<tag>".
class LoggingItem : public stage2d::CCMenuItem {
public:
    static LoggingItem* create(int tag, float w, float h, MenuLog* log, MenuTarget* target)
    {
        LoggingItem* item = new LoggingItem();
        item->initWithTarget(target, menu_selector(MenuTarget::tapped));
        item->autorelease();
        item->setTag(tag);
        item->setContentSize(stage2d::CCSize(w, h));
        item->m_log = log;
        return item;
    }
    void selected() override
    {
        m_log->push_back("sel:" + std::to_string(getTag()));
        CCMenuItem::selected();
    }
    void unselected() override
    {
        m_log->push_back("unsel:" + std::to_string(getTag()));
        CCMenuItem::unselected();
    }

private:
    MenuLog* m_log = nullptr;
};

// A director test whose touches go straight to the touch dispatcher, in
// view coordinates (the 640 x 960 window: GL y = 960 - view y).
class MenuDirectorTest : public DirectorTest {
protected:
    void TearDown() override
    {
        for (stage2d::CCTouch* t : m_touches) {
            t->release();
        }
        m_touches.clear();
        DirectorTest::TearDown();
    }

    // One phase (0 began .. 3 cancelled) of finger id at GL point (x, y).
    void touch(int phase, int id, float x, float y)
    {
        using namespace stage2d;
        CCTouch* t = touchFor(id);
        t->setTouchInfo(id, x, 960 - y);
        CCSet* set = new CCSet();
        set->addObject(t);
        CCTouchDispatcher* d = director->getTouchDispatcher();
        switch (phase) {
        case 0: d->touchesBegan(set, nullptr); break;
        case 1: d->touchesMoved(set, nullptr); break;
        case 2: d->touchesEnded(set, nullptr); break;
        default: d->touchesCancelled(set, nullptr); break;
        }
        set->release();
    }

    // A tap: began and ended at one point.
    void tap(float x, float y, int id = 0)
    {
        touch(0, id, x, y);
        touch(2, id, x, y);
    }

    // Runs a scene holding the nodes, bottom first, and draws one frame.
    stage2d::CCScene* runScene(std::vector<stage2d::CCNode*> nodes)
    {
        stage2d::CCScene* scene = stage2d::CCScene::create();
        for (stage2d::CCNode* n : nodes) {
            scene->addChild(n);
        }
        director->runWithScene(scene);
        frame();
        return scene;
    }

private:
    stage2d::CCTouch* touchFor(int id)
    {
        for (stage2d::CCTouch* t : m_touches) {
            if (t->getID() == id) {
                return t;
            }
        }
        stage2d::CCTouch* t = new stage2d::CCTouch();
        t->setTouchInfo(id, 0, 0);
        m_touches.push_back(t);
        return t;
    }

    std::vector<stage2d::CCTouch*> m_touches;
};

} // namespace stage2d_test

#endif
