#ifndef STAGE2D_TESTS_EXTENSIONS_GUI_VALUECONTROLTESTSUPPORT_H
#define STAGE2D_TESTS_EXTENSIONS_GUI_VALUECONTROLTESTSUPPORT_H

#include <string>
#include <vector>

#include "GUI/CCControlExtension/CCControl.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCPngWriter.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "support/DirectorTestSupport.h"
#include "support/TempDir.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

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

// Names the control events it receives, in order.
class EventLog : public stage2d::CCObject {
public:
    void onEvent(stage2d::CCObject*, stage2d::extension::CCControlEvent e)
    {
        static const char* const names[] = { "Down",    "DragInside", "DragOutside", "DragEnter", "DragExit",
                                              "UpInside", "UpOutside", "Cancel",      "ValueChanged" };
        for (int i = 0; i < 9; ++i) {
            if (e == (1u << i)) {
                events.push_back(names[i]);
            }
        }
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
    std::vector<std::string> events;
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

    // A sprite of one solid colour (a switch's mask needs a real texture).
    static stage2d::CCSprite* solid(unsigned w, unsigned h, unsigned char r, unsigned char g, unsigned char b)
    {
        std::vector<unsigned char> px(w * h * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = r;
            px[i + 1] = g;
            px[i + 2] = b;
            px[i + 3] = 255;
        }
        stage2d::CCTexture2D* t = new stage2d::CCTexture2D();
        t->initWithData(px.data(), stage2d::kCCTexture2DPixelFormat_RGBA8888, w, h, stage2d::CCSize(w, h));
        stage2d::CCSprite* s = stage2d::CCSprite::createWithTexture(t);
        t->release();
        return s;
    }

    // The colour picker's frames, cut from the texture and put in the frame
    // cache by name: panel 160, hue ring 140, square 90, dragger 10.
    static void addColourPickerFrames(stage2d::CCTexture2D* texture)
    {
        struct Frame {
            const char* name;
            float size;
        };
        const Frame frames[] = { { "menuColourPanelBackground.png", 160 }, { "huePickerBackground.png", 140 },
                                 { "colourPicker.png", 10 },               { "colourPickerBackground.png", 90 },
                                 { "colourPickerOverlay.png", 90 },        { "colourPickerShadow.png", 90 } };
        for (const Frame& f : frames) {
            stage2d::CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(
                stage2d::CCSpriteFrame::createWithTexture(texture, stage2d::CCRect(0, 0, f.size, f.size)), f.name);
        }
    }

    // The picker's sheet made on the fly in `dir`: one image, found on the
    // search path, and its frames put in the frame cache by name.
    static void makeColourPickerSheet(const TempDir& dir)
    {
        dir.mkdir("extensions");
        std::vector<unsigned char> px(256 * 256 * 4, 255);
        const std::string png = dir.path() + "extensions/CCControlColourPickerSpriteSheet.png";
        ASSERT_TRUE(stage2d::writePngRGBA(png.c_str(), px.data(), 256, 256, false));
        stage2d::CCFileUtils::sharedFileUtils()->addSearchPath(dir.path().c_str(), 0);
        stage2d::CCTexture2D* tex = stage2d::CCTextureCache::sharedTextureCache()->addImage(png.c_str());
        ASSERT_NE(tex, nullptr);
        addColourPickerFrames(tex);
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
