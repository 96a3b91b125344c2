#ifndef STAGE2D_TESTS_EXTENSIONS_GUI_EDITBOXHANDLERTESTSUPPORT_H
#define STAGE2D_TESTS_EXTENSIONS_GUI_EDITBOXHANDLERTESTSUPPORT_H
// A running scene with edit boxes on dialogs, the platform view the
// player's taps and keys come through, and a script engine that records
// the boxes' events: for the edit box's handler and drawing tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GUI/CCControlExtension/CCScale9Sprite.h"
#include "GUI/CCEditBox/CCEditBox.h"
#include "GUI/CCEditBox/linux/CCEditBoxImplIOS.h"
#include "draw_nodes/CCDrawNode.h"
#include "label_nodes/CCLabelTTF.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "platform/linux/EAGLView.h"
#include "support/DirectorTestSupport.h"
#include "support/LogCapture.h"
#include "support/RecordingScriptEngine.h"
#include "support/TextWork.h"
#include "text_input_node/CCIMEDispatcher.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace edit_box_handler_test {

using Names = std::vector<std::string>;
using stage2d_test::ColourQuad;
using stage2d_test::DeathWatch;
using stage2d_test::RecordingScriptEngine;
using stage2d_test::ScriptCall;

// What a script's handler meets when it breaks an engine rule (e.g. changes
// the children of a node that walks them): a script error, which unwinds
// the handler to the engine's call of it.
struct ScriptError {
    std::string message;
};

// The recording engine, with the script host's answer to an engine
// assertion met inside a handler (`inHandler` > 0): a script error.
class ScriptingEngine : public RecordingScriptEngine {
public:
    bool handleAssert(const char* msg) override
    {
        if (inHandler > 0) {
            throw ScriptError{ msg ? msg : "" };
        }
        return RecordingScriptEngine::handleAssert(msg);
    }
    int inHandler = 0;
};

// Whether a player can see the node: it and its ancestors visible, in the
// running scene.
inline bool seen(CCNode* node)
{
    bool visible = node->isRunning();
    for (; node; node = node->getParent()) {
        visible = visible && node->isVisible();
    }
    return visible;
}

// A running scene with the platform view a player's taps and keys come
// through; edit boxes on dialogs (layers) in it. The script engine records
// the boxes' events and runs what a test hangs on them.
class EditBoxHandlerTest : public stage2d_test::DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        engine = new ScriptingEngine();
        CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
        engine->onCall = [this](const ScriptCall& call) {
            if (call.name == "executeEvent" && onEvent) {
                // as the script host's protected call
                ++engine->inHandler;
                try {
                    onEvent(call.intAt(0), call.stringAt(0));
                } catch (const ScriptError& error) {
                    scriptErrors.push_back(error.message);
                }
                --engine->inHandler;
            }
        };
        scene = CCScene::create();
        director->runWithScene(scene);
        frame();
        m_pView = EAGLView::viewWithFrame(CCRect(0, 0, 640, 960), kEAGLColorFormatRGBA8);
        context()->makeCurrent();
        CCEGLView* touches = CCEGLView::sharedOpenGLView();
        touches->setFrameSize(640, 960);
        touches->setDesignResolutionSize(640, 960, kResolutionShowAll);
        touches->setTouchDelegate(director->getTouchDispatcher());
    }

    void TearDown() override
    {
        onEvent = nullptr;
        engine->onCall = nullptr;
        CCIMEDispatcher* d = CCIMEDispatcher::sharedDispatcher();
        if (d->getAttachedDelegate()) {
            d->detachDelegateWithIME(d->getAttachedDelegate());
        }
        CCEGLView::sharedOpenGLView()->setTouchDelegate(nullptr);
        m_pView->resignFirstResponder();
        m_pView->removeFromSuperview();
        DirectorTest::TearDown();
    }

    // A dialog on the scene holding a 200 x 40 box centred at (x, y), with
    // script handler `handler`; both held by the scene alone.
    CCEditBox* boxOnDialog(float x, float y, int handler, CCLayer** pDialog = nullptr)
    {
        stage2d::test::LogCapture quiet;
        CCLayer* dialog = CCLayer::create();
        CCEditBox* box = CCEditBox::create(CCSize(200, 40), CCScale9Sprite::create());
        box->setAnchorPoint(CCPoint(0.5f, 0.5f));
        box->setPosition(CCPoint(x, y));
        box->registerScriptEditBoxHandler(handler);
        dialog->addChild(box);
        scene->addChild(dialog);
        if (pDialog) {
            *pDialog = dialog;
        }
        return box;
    }

    static CCEditBoxImplIOS* impl(CCEditBox* box) { return static_cast<CCEditBoxImplIOS*>(box->getImpl()); }

    // A player's tap at a design point (bottom-left origin).
    void tap(float x, float y)
    {
        stage2d::test::LogCapture quiet;
        const EAGLTouch finger = { 0, x, 960 - y };
        m_pView->touchesBegan(&finger, 1);
        m_pView->touchesEnded(&finger, 1);
    }

    void type(const char* text)
    {
        stage2d::test::LogCapture quiet;
        m_pView->insertText(text);
    }

    void backSpace()
    {
        stage2d::test::LogCapture quiet;
        m_pView->deleteBackward();
    }

    void step()
    {
        stage2d::test::LogCapture quiet;
        frame();
    }

    bool keyboardShown() const { return m_pView->isKeyboardShown(); }

    // The client's ordered end, before its exit function.
    void endTheGame()
    {
        stage2d::test::LogCapture quiet;
        m_pView->endEditing();
    }

    // The events handler `handler` heard, in order.
    Names events(int handler) const
    {
        Names out;
        for (const ScriptCall& call : engine->callsNamed("executeEvent")) {
            if (call.intAt(0) == handler) {
                out.push_back(call.stringAt(0));
            }
        }
        return out;
    }

    static int darkPixels(int x, int y, int w, int h) { return stage2d::test::darkPixels(x, y, w, h); }

    ScriptingEngine* engine = nullptr;
    std::vector<std::string> scriptErrors;
    // each event a box's script handler hears: (handler, name)
    std::function<void(int, const std::string&)> onEvent;
    CCScene* scene = nullptr;

private:
    EAGLView* m_pView = nullptr;
};

} // namespace edit_box_handler_test

#endif
