#ifndef STAGE2D_TESTS_EXTENSIONS_GUI_VALUECONTROLTESTSUPPORT_H
#define STAGE2D_TESTS_EXTENSIONS_GUI_VALUECONTROLTESTSUPPORT_H

#include "GUI/CCControlExtension/CCControl.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "sprite_nodes/CCSprite.h"
#include "support/DirectorTestSupport.h"

namespace stage2d_test {

// Counts value-changed events of one control.
class ValueLog : public stage2d::CCObject {
public:
    void onChanged(stage2d::CCObject*, stage2d::extension::CCControlEvent) { ++changes; }
    int take()
    {
        int n = changes;
        changes = 0;
        return n;
    }
    int changes = 0;
};

// A running scene holding one control, touches injected in GL points.
class ValueControlTest : public DirectorTest {
protected:
    void TearDown() override
    {
        if (values) {
            values->release();
        }
        DirectorTest::TearDown();
    }

    // A blank sprite of a given size (no texture needed for layout).
    static stage2d::CCSprite* blank(float w, float h)
    {
        stage2d::CCSprite* s = stage2d::CCSprite::create();
        s->setTextureRect(stage2d::CCRect(0, 0, w, h));
        return s;
    }

    void run(stage2d::extension::CCControl* control)
    {
        values = new ValueLog();
        control->addTargetWithActionForControlEvents(values, cccontrol_selector(ValueLog::onChanged),
                                                     stage2d::extension::CCControlEventValueChanged);
        stage2d::CCScene* scene = stage2d::CCScene::create();
        scene->addChild(control);
        director->runWithScene(scene);
        frame();
    }

    void touch(int phase, float x, float y)
    {
        int ids[1] = { 1 };
        float xs[1] = { x };
        float ys[1] = { 960 - y };
        switch (phase) {
        case 0: view.handleTouchesBegin(1, ids, xs, ys); break;
        case 1: view.handleTouchesMove(1, ids, xs, ys); break;
        case 2: view.handleTouchesEnd(1, ids, xs, ys); break;
        default: view.handleTouchesCancel(1, ids, xs, ys); break;
        }
    }

    ValueLog* values = nullptr;
};

} // namespace stage2d_test

#endif
