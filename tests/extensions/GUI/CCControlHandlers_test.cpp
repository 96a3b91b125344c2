#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GUI/CCControlExtension/CCControlColourPicker.h"
#include "GUI/CCControlExtension/CCControlHuePicker.h"
#include "GUI/CCControlExtension/CCControlPotentiometer.h"
#include "GUI/CCControlExtension/CCControlSlider.h"
#include "GUI/CCControlExtension/CCControlStepper.h"
#include "GUI/CCControlExtension/CCControlSwitch.h"
#include "ValueControlTestSupport.h"
#include "misc_nodes/CCProgressTimer.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCPngWriter.h"
#include "support/TempDir.h"
#include "textures/CCTextureCache.h"

// A control whose own value-changed handler removes it (its last owner
// gone), hides it or disables it, the change asked for as a script does
// (setValue, setOn, the hue picked): the control lives to the end of the
// call, every handler is heard once, and what follows is only what still
// applies (a stepper's repeat stops stepping a stepper disabled, hidden or
// removed).

using namespace stage2d;
using namespace stage2d::extension;

namespace control_handlers_test {

// Hears each value change and does what the game asks of it then.
class Listener : public CCObject {
public:
    void onChanged(CCObject* sender, CCControlEvent) {
        ++heard;
        if (then) {
            then(static_cast<CCNode*>(sender));
        }
    }
    int heard = 0;
    std::function<void(CCNode*)> then;
};

class ControlHandlersTest : public stage2d_test::ValueControlTest {
protected:
    void SetUp() override
    {
        stage2d_test::ValueControlTest::SetUp();
        scene = CCScene::create();
        director->runWithScene(scene);
        frame();
    }
    void TearDown() override
    {
        listener->release();
        stage2d_test::ValueControlTest::TearDown();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        CCFileUtils::purgeFileUtils();
    }

    // The colour picker's sheet, made on the fly.
    void colourPickerSheet()
    {
        dir.mkdir("extensions");
        std::vector<unsigned char> px(256 * 256 * 4, 255);
        const std::string png = dir.path() + "extensions/CCControlColourPickerSpriteSheet.png";
        ASSERT_TRUE(writePngRGBA(png.c_str(), px.data(), 256, 256, false));
        CCFileUtils::sharedFileUtils()->addSearchPath(dir.path().c_str(), 0);
        CCTexture2D* tex = CCTextureCache::sharedTextureCache()->addImage(png.c_str());
        ASSERT_NE(tex, nullptr);
        addColourPickerFrames(tex);
    }

    // The control on the stage, held by the scene alone (its making's pool
    // drained), its value-changed handler the listener's.
    void place(CCControl* control)
    {
        control->setPosition(ccp(100, 100));
        scene->addChild(control);
        control->addTargetWithActionForControlEvents(listener, cccontrol_selector(Listener::onChanged),
                                                     CCControlEventValueChanged);
        frame();
    }

    CCScene* scene = nullptr;
    Listener* listener = new Listener();
    TempDir dir;
};

TEST_F(ControlHandlersTest, AControlRemovedHiddenOrDisabledByItsHandlerGoesOnSafely)
{
    colourPickerSheet();
    const struct {
        const char* what;
        std::function<CCControl*()> make;
        std::function<void(CCControl*)> change;
    } controls[] = {
        { "slider",
          [] {
              return CCControlSlider::create(blank(100, 20), blank(100, 20), blank(20, 20));
          },
          [](CCControl* c) { static_cast<CCControlSlider*>(c)->setValue(0.5f); } },
        { "switch",
          [] {
              return CCControlSwitch::create(solid(100, 40, 255, 255, 255), solid(100, 40, 0, 255, 0),
                                             solid(100, 40, 255, 0, 0), solid(40, 40, 0, 0, 255));
          },
          [](CCControl* c) { static_cast<CCControlSwitch*>(c)->setOn(false); } },
        { "stepper", [] { return CCControlStepper::create(blank(50, 40), blank(50, 40)); },
          [](CCControl* c) { static_cast<CCControlStepper*>(c)->setValue(3); } },
        { "potentiometer",
          [] {
              CCProgressTimer* timer = CCProgressTimer::create(blank(100, 100));
              CCControlPotentiometer* p = new CCControlPotentiometer();
              p->initWithTrackSprite_ProgressTimer_ThumbSprite(blank(100, 100), timer, blank(20, 20));
              p->autorelease();
              return p;
          },
          [](CCControl* c) { static_cast<CCControlPotentiometer*>(c)->setValue(0.5f); } },
        { "colour picker", [] { return CCControlColourPicker::create(); },
          [](CCControl* c) {
              CCControlColourPicker* picker = static_cast<CCControlColourPicker*>(c);
              picker->hueSliderValueChanged(picker->getHuePicker(), CCControlEventValueChanged);
          } },
    };
    const char* const games[] = { "removes it", "hides it", "disables it" };
    for (const auto& control : controls) {
        for (const std::string game : games) {
            SCOPED_TRACE(std::string(control.what) + ": its handler " + game);
            CCControl* c = control.make();
            ASSERT_NE(c, nullptr);
            place(c);
            listener->heard = 0;
            listener->then = [&](CCNode* sender) {
                if (game == "removes it") {
                    sender->removeFromParentAndCleanup(true);
                } else if (game == "hides it") {
                    sender->setVisible(false);
                } else {
                    static_cast<CCControl*>(sender)->setEnabled(false);
                }
            };
            if (game == "removes it") {
                control.change(c);
                EXPECT_EQ(listener->heard, 1);
                // (gone with the handler's removal)
                continue;
            }
            control.change(c);
            EXPECT_EQ(listener->heard, 1);
            listener->then = nullptr;
            c->removeFromParentAndCleanup(true);
        }
    }
}

// A stepper held down repeats its steps: a handler that disables, hides or
// removes it at a step ends the repeat there.
TEST_F(ControlHandlersTest, AStepperHeldDownStopsRepeatingOnceItsHandlerDisablesHidesOrRemovesIt)
{
    const char* const games[] = { "disables it", "hides it", "hides its parent", "removes it" };
    for (const std::string game : games) {
        SCOPED_TRACE(std::string("its handler ") + game);
        CCLayer* panel = CCLayer::create();
        scene->addChild(panel);
        CCControlStepper* s = CCControlStepper::create(blank(50, 40), blank(50, 40));
        s->setAnchorPoint(ccp(0, 0));
        s->setPosition(ccp(100, 100));
        panel->addChild(s);
        s->addTargetWithActionForControlEvents(listener, cccontrol_selector(Listener::onChanged),
                                               CCControlEventValueChanged);
        frame();
        s->retain();
        listener->heard = 0;
        listener->then = [&](CCNode* sender) {
            if (game == "disables it") {
                static_cast<CCControl*>(sender)->setEnabled(false);
            } else if (game == "hides it") {
                sender->setVisible(false);
            } else if (game == "hides its parent") {
                panel->setVisible(false);
            } else {
                sender->removeFromParentAndCleanup(true);
            }
        };
        // held on the plus half
        touch(0, 180, 120);
        for (int f = 0; f < 80; ++f) {
            frame(0.05);
        }
        EXPECT_EQ(listener->heard, 1) << "one step, then no more";
        EXPECT_DOUBLE_EQ(s->getValue(), 1);
        touch(2, 180, 120);
        listener->then = nullptr;
        s->release();
        panel->removeFromParentAndCleanup(true);
        frame();
    }
}

} // namespace control_handlers_test
