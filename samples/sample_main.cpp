// The bundled sample: starts the application on the headless view, runs a
// scene through the director's main loop for a number of frames and writes
// the last frame as a PNG screenshot.
//
//   sample [--frames N] [--screenshot FILE] [GAME_FOLDER]
//
// Frames are stepped on a manual clock at the animation interval, so a run
// draws the same pictures whatever the machine's speed.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CCDirector.h"
#include "ccTypes.h"
#include "cocoa/CCAutoreleasePool.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "platform/CCApplication.h"
#include "platform/CCCommon.h"
#include "platform/CCEGLView.h"
#include "platform/CCGL.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCFrameClock.h"
#include "platform/linux/CCPngWriter.h"
#include "platform/linux/EAGLView.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"

USING_NS_CC;

namespace {

const float kDesignWidth = 640;
const float kDesignHeight = 960;

// A rectangle with a colour at each corner, drawn through the built-in
// position-colour program; it turns at a steady rate while it runs.
class GradientQuad : public CCNode {
public:
    static GradientQuad* create(const CCSize& size, const ccColor4F (&corners)[4], float degreesPerSecond)
    {
        GradientQuad* quad = new GradientQuad(corners, degreesPerSecond);
        quad->setContentSize(size);
        quad->setAnchorPoint(ccp(0.5f, 0.5f));
        quad->autorelease();
        return quad;
    }

    void onEnter() override
    {
        CCNode::onEnter();
        if (m_fSpeed != 0) {
            scheduleUpdate();
        }
    }

    void update(float dt) override
    {
        CCNode::update(dt);
        setRotation(fmodf(getRotation() + m_fSpeed * dt, 360.0f));
    }

    void draw() override
    {
        ccGLEnable(m_eGLServerState);
        getShaderProgram()->use();
        getShaderProgram()->setUniformsForBuiltins();
        ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagColor);
        ccGLBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

        const CCSize& size = getContentSize();
        // bottom left, bottom right, top left, top right
        const GLfloat vertices[] = { 0, 0, size.width, 0, 0, size.height, size.width, size.height };
        glVertexAttribPointer(kCCAttribLocationPosition, 2, GL_FLOAT, GL_FALSE, 0, vertices);
        glVertexAttribPointer(kCCAttribLocationColor, 4, GL_FLOAT, GL_FALSE, 0, m_corners);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ++g_uNumberOfDraws;
    }

private:
    GradientQuad(const ccColor4F (&corners)[4], float degreesPerSecond) : m_fSpeed(degreesPerSecond)
    {
        for (int i = 0; i < 4; ++i) {
            m_corners[i] = corners[i];
        }
        setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor));
    }

    ccColor4F m_corners[4];
    float m_fSpeed;
};

CCScene* buildScene()
{
    CCScene* scene = CCScene::create();

    const ccColor4F sky[4] = { ccc4f(0.05f, 0.07f, 0.20f, 1), ccc4f(0.05f, 0.07f, 0.20f, 1),
                               ccc4f(0.20f, 0.35f, 0.60f, 1), ccc4f(0.25f, 0.30f, 0.55f, 1) };
    GradientQuad* background = GradientQuad::create(CCSizeMake(kDesignWidth, kDesignHeight), sky, 0);
    background->setPosition(ccp(kDesignWidth / 2, kDesignHeight / 2));
    scene->addChild(background, -1);

    const struct {
        float x, y, size, speed;
        ccColor4F a, b;
    } squares[] = {
        { 180, 700, 200, 45, ccc4f(0.95f, 0.30f, 0.25f, 1), ccc4f(1.00f, 0.80f, 0.20f, 1) },
        { 460, 480, 240, -30, ccc4f(0.20f, 0.85f, 0.45f, 1), ccc4f(0.10f, 0.45f, 0.90f, 1) },
        { 220, 250, 160, 90, ccc4f(0.85f, 0.35f, 0.90f, 0.85f), ccc4f(0.95f, 0.95f, 0.95f, 0.85f) },
    };
    for (const auto& s : squares) {
        const ccColor4F corners[4] = { s.a, s.b, s.b, s.a };
        GradientQuad* quad = GradientQuad::create(CCSizeMake(s.size, s.size), corners, s.speed);
        quad->setPosition(ccp(s.x, s.y));
        scene->addChild(quad);
    }
    return scene;
}

// Starts the director on the GL view, as a game's delegate does.
class SampleApplication : public CCApplication {
public:
    bool applicationDidFinishLaunching() override
    {
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(CCEGLView::sharedOpenGLView());
        CCEGLView::sharedOpenGLView()->setDesignResolutionSize(kDesignWidth, kDesignHeight, kResolutionShowAll);
        director->runWithScene(buildScene());
        return true;
    }
    void applicationDidEnterBackground() override { CCDirector::sharedDirector()->stopAnimation(); }
    void applicationWillEnterForeground() override { CCDirector::sharedDirector()->startAnimation(); }
};

} // namespace

int main(int argc, char** argv)
{
    int frames = 60;
    std::string screenshot = "screenshot.png";
    std::string gameFolder = "samples";
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--screenshot") && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (argv[i][0] != '-') {
            gameFolder = argv[i];
        } else {
            fprintf(stderr, "usage: %s [--frames N] [--screenshot FILE] [GAME_FOLDER]\n", argv[0]);
            return 2;
        }
    }
    if (frames < 1) {
        frames = 1;
    }
    CCLog("stage2d %s, game folder %s", stage2dVersion(), gameFolder.c_str());

    // One time line for the frame clock and the director's time of day.
    CCManualClock clock(1.0);
    CCDirectorCaller::setClockSource(&clock);

    SampleApplication application;
    EAGLView* pView = EAGLView::viewWithFrame(CCRect(0, 0, kDesignWidth, kDesignHeight), kEAGLColorFormatRGBA8,
                                              GL_DEPTH24_STENCIL8_OES, false, nullptr, false, 0);
    CCEGLView::sharedOpenGLView()->setFrameSize(static_cast<float>(pView->getWidth()),
                                                static_cast<float>(pView->getHeight()));
    CCDirector::sharedDirector()->setClock([&clock](cc_timeval* now) {
        const double t = clock.now();
        now->tv_sec = static_cast<long>(t);
        now->tv_usec = static_cast<long>((t - static_cast<double>(now->tv_sec)) * 1e6);
        return 0;
    });

    application.run();
    const unsigned int drawn = application.runEventLoop(static_cast<unsigned int>(frames));

    // the pixels of the last frame, as presented
    std::vector<unsigned char> pixels = pView->readPixels();
    const int width = static_cast<int>(pView->getSurfaceSize().width);
    const int height = static_cast<int>(pView->getSurfaceSize().height);
    bool ok = drawn == static_cast<unsigned int>(frames) && !pixels.empty();
    if (!ok) {
        CCLog("drew %u of %d frames", drawn, frames);
    } else if (!writePngRGBA(screenshot.c_str(), pixels.data(), width, height, true)) {
        CCLog("cannot write %s", screenshot.c_str());
        ok = false;
    } else {
        CCLog("wrote %s after %u frames", screenshot.c_str(), drawn);
    }

    // the director purges itself, and the view with it, at its next frame
    CCDirector::sharedDirector()->end();
    application.runEventLoop(1);
    CCDirectorCaller::setClockSource(nullptr);
    CCPoolManager::purgePoolManager();
    return ok ? 0 : 1;
}
