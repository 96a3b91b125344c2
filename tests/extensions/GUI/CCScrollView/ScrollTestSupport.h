/*
 * Lets a test drive touches through the platform view and read back which layers heard them. The
 * fixture puts an empty scene on the director; a test adds its nodes there, sends touch phases,
 * and compares the shared log, whose order is the order of delivery.
 */
#ifndef STAGE2D_TESTS_EXTENSIONS_SCROLLTESTSUPPORT_H
#define STAGE2D_TESTS_EXTENSIONS_SCROLLTESTSUPPORT_H

#include <string>
#include <vector>

#include "GUI/CCScrollView/CCScrollView.h"
#include "platform/CCDevice.h"
#include "support/DirectorTestSupport.h"
#include "touch_dispatcher/CCTouch.h"

namespace scroll_test {

using Log = std::vector<std::string>;

// A touch-stopping layer that logs "<name>:<phase>".
class ButtonLayer : public stage2d::CCLayer {
public:
    // The log is borrowed, and the touch handlers use it without a null check, so it must outlive
    // the layer's last touch.
    static ButtonLayer* create(const std::string& name, Log* log, const stage2d::CCRect& rect)
    {
        ButtonLayer* layer = new ButtonLayer();
        layer->init();
        layer->autorelease();
        layer->m_name = name;
        layer->m_log = log;
        layer->setPosition(rect.origin);
        layer->setContentSize(rect.size);
        layer->setTouchPassThrough(false);
        return layer;
    }
    bool ccTouchBegan(stage2d::CCTouch*, stage2d::CCEvent*) override
    {
        m_log->push_back(m_name + ":began");
        return true;
    }
    void ccTouchMoved(stage2d::CCTouch*, stage2d::CCEvent*) override { m_log->push_back(m_name + ":moved"); }
    void ccTouchEnded(stage2d::CCTouch*, stage2d::CCEvent*) override { m_log->push_back(m_name + ":ended"); }
    void ccTouchCancelled(stage2d::CCTouch*, stage2d::CCEvent*) override
    {
        m_log->push_back(m_name + ":cancelled");
    }

private:
    std::string m_name;
    Log* m_log = nullptr;
};

// A director running one scene, with touches injected in GL points (the
// 640 x 960 surface maps one to one, y flipped).
class ScrollSceneTest : public stage2d_test::DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        // This setting is static, shared by all scroll views, so it is reset here and again in
        // TearDown to keep one test's value from reaching the next.
        stage2d::extension::CCScrollView::setScrollDirectionAdjust(1.0f);
        scene = stage2d::CCScene::create();
        director->runWithScene(scene);
        frame();
    }
    void TearDown() override
    {
        stage2d::extension::CCScrollView::setScrollDirectionAdjust(1.0f);
        DirectorTest::TearDown();
    }

    // Phases are 0 begin, 1 move, 2 end, and any other value cancels. Keep the same id through one
    // finger's phases. A y of 200 is sent as 760.
    void touch(int phase, float x, float y, int id = 1)
    {
        int ids[1] = { id };
        float xs[1] = { x };
        float ys[1] = { 960 - y };
        switch (phase) {
        case 0: view.handleTouchesBegin(1, ids, xs, ys); break;
        case 1: view.handleTouchesMove(1, ids, xs, ys); break;
        case 2: view.handleTouchesEnd(1, ids, xs, ys); break;
        default: view.handleTouchesCancel(1, ids, xs, ys); break;
        }
    }

    // The movement threshold in points (one GL point per surface pixel).
    static float thresholdPoints(float r = 1.0f)
    {
        // Ratios of 1 or more count as 1: at 160 DPI, r = 0.5 gives 3.5 points, while 1 and 2 both
        // give 7.
        return (r >= 1.0f ? 0.04375f : r * 0.04375f) * stage2d::CCDevice::getDPI();
    }

    // Not retained here, so it is good only while the director or the test holds the scene.
    stage2d::CCScene* scene = nullptr;
};

} // namespace scroll_test

#endif
