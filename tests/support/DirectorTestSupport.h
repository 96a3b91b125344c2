#ifndef STAGE2D_TESTS_SUPPORT_DIRECTORTESTSUPPORT_H
#define STAGE2D_TESTS_SUPPORT_DIRECTORTESTSUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CCDirector.h"
#include "ccTypes.h"
#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCObjectListener.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "platform/CCApplication.h"
#include "platform/CCEGLView.h"
#include "platform/CCGL.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCFrameClock.h"
#include "script_support/CCScriptSupport.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "support/GLTestFixture.h"
#include "support/LogCapture.h"

namespace stage2d_test {

// Sets a flag when the object it watches is deleted: the object's listener
// set holds the only reference, and lets go of it in ~CCObject.
class DeathWatch : public stage2d::CCObjectListener {
public:
    static std::shared_ptr<bool> attach(stage2d::CCObject* pObject)
    {
        auto flag = std::make_shared<bool>(false);
        DeathWatch* watch = new DeathWatch(flag);
        pObject->getListeners()->addListener(watch);
        watch->release();
        return flag;
    }

    ~DeathWatch() override { *m_flag = true; }

    const std::string& getType() const override
    {
        static const std::string type("test.death-watch");
        return type;
    }

private:
    explicit DeathWatch(std::shared_ptr<bool> flag) : m_flag(std::move(flag)) {}
    std::shared_ptr<bool> m_flag;
};

// The one application object the frame clock needs; its life cycle does
// nothing.
class TestApplication : public stage2d::CCApplication {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// The GL view without a platform surface: drawing goes to whatever context
// is current; presenting and ending are counted.
class RecordingView : public stage2d::CCEGLView {
public:
    RecordingView() {}
    ~RecordingView() override {}

    void swapBuffers() override { ++swaps; }
    void end() override
    {
        ++ends;
        stage2d::CCEGLView::end();
    }

    int swaps = 0;
    int ends = 0;
};

// A node that fills its content rectangle with one colour through the
// built-in position-colour program.
class ColourQuad : public stage2d::CCNode {
public:
    static ColourQuad* create(const stage2d::ccColor4F& colour, const stage2d::CCSize& size)
    {
        ColourQuad* quad = new ColourQuad(colour);
        quad->setContentSize(size);
        quad->autorelease();
        return quad;
    }

    void draw() override
    {
        using namespace stage2d;
        ccGLEnable(m_eGLServerState);
        getShaderProgram()->use();
        getShaderProgram()->setUniformsForBuiltins();
        ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagColor);

        const CCSize& size = getContentSize();
        const GLfloat vertices[] = { 0, 0, size.width, 0, 0, size.height, size.width, size.height };
        const ccColor4F colours[] = { m_colour, m_colour, m_colour, m_colour };
        glVertexAttribPointer(kCCAttribLocationPosition, 2, GL_FLOAT, GL_FALSE, 0, vertices);
        glVertexAttribPointer(kCCAttribLocationColor, 4, GL_FLOAT, GL_FALSE, 0, colours);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ++g_uNumberOfDraws;
    }

private:
    explicit ColourQuad(const stage2d::ccColor4F& colour) : m_colour(colour)
    {
        setShaderProgram(stage2d::CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor));
    }

    stage2d::ccColor4F m_colour;
};

// A scene that logs its life cycle, drawing, updates and deletion as
// "<name>:<what>".
class LoggingScene : public stage2d::CCScene {
public:
    static LoggingScene* create(const std::string& name, std::vector<std::string>* log)
    {
        LoggingScene* scene = new LoggingScene(name, log);
        scene->init();
        scene->autorelease();
        return scene;
    }

    ~LoggingScene() override { note("dealloc"); }

    void draw() override { note("draw"); }
    void update(float dt) override
    {
        deltas.push_back(dt);
        note("update");
    }
    void onEnter() override
    {
        note("enter");
        stage2d::CCScene::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        note("enterDone");
        stage2d::CCScene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        note("exitStart");
        stage2d::CCScene::onExitTransitionDidStart();
    }
    void onExit() override
    {
        note("exit");
        stage2d::CCScene::onExit();
    }
    void cleanup() override
    {
        note("cleanup");
        stage2d::CCScene::cleanup();
    }

    std::vector<float> deltas;

private:
    LoggingScene(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    void note(const char* what)
    {
        if (m_log) {
            m_log->push_back(m_name + ":" + what);
        }
    }

    std::string m_name;
    std::vector<std::string>* m_log;
};

// A director on the shared headless context with a 640 x 960 window (a
// recording view, show-all), an application for its frame clock, and a
// time of day that moves only when a test says so. Frames are stepped by
// hand. Whatever the test leaves running is ended through the director's
// own purge.
class DirectorTest : public stage2d::test::GLTest {
protected:
    static constexpr double kFrame = 1.0 / 60;

    void SetUp() override
    {
        using namespace stage2d;
        GLTest::SetUp();
        ccGLInvalidateStateCache();
        CCPoolManager::purgePoolManager();
        CCScriptEngineManager::purgeSharedManager();

        application = new TestApplication();
        CCDirectorCaller::setClockSource(&frameClock);

        director = CCDirector::sharedDirector();
        directorGone = DeathWatch::attach(director);
        director->setClock([this](cc_timeval* now) {
            if (clockFails) {
                return -1;
            }
            now->tv_sec = nowMicros / 1000000;
            now->tv_usec = nowMicros % 1000000;
            return 0;
        });

        view.setFrameSize(640, 960);
        {
            stage2d::test::LogCapture quiet; // the GPU report
            director->setOpenGLView(&view);
        }
        view.setDesignResolutionSize(640, 960, kResolutionShowAll);
    }

    void TearDown() override
    {
        using namespace stage2d;
        if (!*directorGone) {
            director->end();
            director->mainLoop();
        }
        EXPECT_TRUE(*directorGone) << "the director's purge deletes it";

        delete application;
        CCDirectorCaller::destroy();
        CCDirectorCaller::setClockSource(nullptr);
        CCScriptEngineManager::purgeSharedManager();
        CCPoolManager::purgePoolManager();

        glDisableVertexAttribArray(kCCAttribLocationPosition);
        glDisableVertexAttribArray(kCCAttribLocationColor);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glViewport(0, 0, 640, 960);
        glUseProgram(0);
        ccGLInvalidateStateCache();
        GLTest::TearDown();
    }

    void advance(double seconds) { nowMicros += static_cast<long long>(seconds * 1e6 + (seconds < 0 ? -0.5 : 0.5)); }

    // Moves the time of day on by dt and runs one main loop.
    void frame(double dt = kFrame)
    {
        advance(dt);
        director->mainLoop();
    }

    std::vector<std::string> takeLog()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    stage2d::CCDirector* director = nullptr;
    std::shared_ptr<bool> directorGone;
    TestApplication* application = nullptr;
    stage2d::CCManualClock frameClock;
    RecordingView view;
    // the time of day the director reads, in microseconds
    long long nowMicros = 1000LL * 1000000;
    bool clockFails = false;
    std::vector<std::string> log;
};

} // namespace stage2d_test

#endif
