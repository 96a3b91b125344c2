// The bundled sample: starts the application on the headless view, runs a
// scene through the director's main loop for a number of frames and writes
// the last frame as a PNG screenshot. The scene shows sprites cut from the
// game folder's sprite sheet (sprites.plist with sprites.png): a row drawn
// one by one with actions, a rotating sprite tree and a field of bouncing
// sprites drawn by batch nodes, over gradient quads.
//
//   sample [--frames N] [--screenshot FILE] [--window] [GAME_FOLDER]
//
// Headless by default, on a fixed time line so the picture is the same on
// any machine. With --window (and an X display) it opens a window, runs on
// the system clock until the window is closed, and writes no screenshot.
//
// Frames are stepped on a manual clock at the animation interval, so a run
// draws the same pictures whatever the machine's speed.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CCDirector.h"
#include "actions/CCActionInstant.h"
#include "actions/CCActionInterval.h"
#include "ccTypes.h"
#include "cocoa/CCAutoreleasePool.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "platform/CCApplication.h"
#include "platform/CCCommon.h"
#include "platform/CCEGLView.h"
#include "platform/CCFileUtils.h"
#include "platform/CCGL.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCFrameClock.h"
#include "platform/linux/CCPngWriter.h"
#include "platform/linux/EAGLView.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTexture2D.h"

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

// ---- the sprite sheet

const char* const kSheetPlist = "sprites.plist";

// Loads the sheet (found through the game folder's search path) into the
// frame cache; false when it or its image is missing.
bool loadSpriteSheet()
{
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    frames->addSpriteFramesWithFile(kSheetPlist);
    if (!frames->spriteFrameByName("bunny.png")) {
        CCLog("cannot load the sprite sheet %s", kSheetPlist);
        return false;
    }
    return true;
}

// Sprites falling under gravity and bouncing off the floor and the walls of
// an area, moved every frame.
class BouncingField : public CCNode {
public:
    // The sprites go into `holder` (a batch node or a plain node); the area
    // is in the holder's space.
    static BouncingField* create(CCNode* holder, const CCRect& area, unsigned int seed)
    {
        BouncingField* field = new BouncingField(holder, area, seed);
        field->autorelease();
        return field;
    }

    void addSprites(int count, const ccColor3B& tint)
    {
        std::uniform_real_distribution<float> unit(0, 1);
        for (int i = 0; i < count; ++i) {
            CCSprite* sprite = CCSprite::createWithSpriteFrameName("bunny.png");
            if (!sprite) {
                return;
            }
            sprite->setColor(tint);
            sprite->setAnchorPoint(ccp(0.5f, 0));
            sprite->setPosition(ccp(m_area.getMinX() + unit(m_random) * m_area.size.width,
                                    m_area.getMinY() + (0.5f + 0.5f * unit(m_random)) * m_area.size.height));
            m_pHolder->addChild(sprite);
            m_bodies.push_back({ sprite, (unit(m_random) - 0.5f) * 600, (unit(m_random) - 0.5f) * 300 });
        }
    }

    void onEnter() override
    {
        CCNode::onEnter();
        scheduleUpdate();
    }

    void update(float dt) override
    {
        CCNode::update(dt);
        const float gravity = -1500;
        std::uniform_real_distribution<float> kick(0, 1);
        for (Body& b : m_bodies) {
            CCPoint p = b.sprite->getPosition();
            p.x += b.vx * dt;
            p.y += b.vy * dt;
            b.vy += gravity * dt;
            if (p.x > m_area.getMaxX()) {
                b.vx = -b.vx;
                p.x = m_area.getMaxX();
            } else if (p.x < m_area.getMinX()) {
                b.vx = -b.vx;
                p.x = m_area.getMinX();
            }
            if (p.y < m_area.getMinY()) {
                b.vy = -b.vy * 0.85f;
                p.y = m_area.getMinY();
                if (kick(m_random) < 0.5f) {
                    b.vy += 200 + kick(m_random) * 400;
                }
            } else if (p.y > m_area.getMaxY()) {
                b.vy = 0;
                p.y = m_area.getMaxY();
            }
            b.sprite->setPosition(p);
        }
    }

private:
    struct Body {
        CCSprite* sprite;
        float vx;
        float vy;
    };

    BouncingField(CCNode* holder, const CCRect& area, unsigned int seed)
        : m_pHolder(holder), m_area(area), m_random(seed)
    {
    }

    CCNode* m_pHolder; // the holder is a sibling in the scene and outlives the updates
    CCRect m_area;
    std::minstd_rand m_random;
    std::vector<Body> m_bodies;
};

// A row of sprites drawn one by one, each with its own action: turning,
// flipping, pulsing, fading and tinting.
void addShowcase(CCNode* parent)
{
    const struct {
        const char* frame;
        float x;
    } row[] = { { "ball.png", 80 }, { "gem.png", 200 }, { "star.png", 320 }, { "heart.png", 440 }, { "crate.png", 560 } };
    CCSprite* sprites[5] = {};
    for (int i = 0; i < 5; ++i) {
        sprites[i] = CCSprite::createWithSpriteFrameName(row[i].frame);
        if (!sprites[i]) {
            return;
        }
        sprites[i]->setPosition(ccp(row[i].x, 880));
        sprites[i]->setScale(1.4f);
        parent->addChild(sprites[i], 2);
    }
    sprites[0]->runAction(CCRepeatForever::create(CCRotateBy::create(2, 360)));
    sprites[1]->runAction(CCRepeatForever::create(CCSequence::create(
        CCDelayTime::create(0.4f), CCFlipX::create(true), CCDelayTime::create(0.4f), CCFlipX::create(false), nullptr)));
    sprites[2]->runAction(CCRepeatForever::create(
        CCSequence::create(CCScaleTo::create(0.5f, 1.8f), CCScaleTo::create(0.5f, 1.2f), nullptr)));
    sprites[3]->runAction(CCRepeatForever::create(
        CCSequence::create(CCFadeTo::create(0.6f, 90), CCFadeTo::create(0.6f, 255), nullptr)));
    sprites[4]->runAction(CCRepeatForever::create(
        CCSequence::create(CCTintTo::create(0.7f, 120, 200, 255), CCTintTo::create(0.7f, 255, 255, 255), nullptr)));
}

// A batched sprite tree: a crate with a star behind it (z -1) and a heart in
// front (z 1), turning as one.
void addSpriteTree(CCNode* parent, CCTexture2D* sheet)
{
    CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(sheet, 0);
    CCSprite* crate = CCSprite::createWithSpriteFrameName("crate.png");
    CCSprite* star = CCSprite::createWithSpriteFrameName("star.png");
    CCSprite* heart = CCSprite::createWithSpriteFrameName("heart.png");
    if (!batch || !crate || !star || !heart) {
        return;
    }
    crate->setPosition(ccp(470, 730));
    crate->setScale(1.5f);
    star->setPosition(ccp(60, 50));
    heart->setPosition(ccp(10, 10));
    heart->setScale(0.6f);
    batch->addChild(crate);
    crate->addChild(star, -1);
    crate->addChild(heart, 1);
    crate->runAction(CCRepeatForever::create(CCRotateBy::create(6, -360)));
    star->runAction(CCRepeatForever::create(CCRotateBy::create(1.5f, 360)));
    parent->addChild(batch, 1);
}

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

    if (!loadSpriteSheet()) {
        return scene;
    }
    CCTexture2D* sheet = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("bunny.png")->getTexture();

    addShowcase(scene);
    addSpriteTree(scene, sheet);

    // bouncing sprites: many in one batch (one draw call), a few tinted ones
    // drawn one by one above them
    const CCRect area(20, 40, kDesignWidth - 40, 560);
    CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(sheet, 0);
    scene->addChild(batch, 3);
    BouncingField* batched = BouncingField::create(batch, area, 7);
    batched->addSprites(160, ccWHITE);
    scene->addChild(batched);

    CCNode* loose = CCNode::create();
    scene->addChild(loose, 4);
    BouncingField* selfDrawn = BouncingField::create(loose, area, 11);
    selfDrawn->addSprites(24, ccc3(255, 150, 190));
    scene->addChild(selfDrawn);
    return scene;
}

// Starts the director on the GL view, as a game's delegate does.
class SampleApplication : public CCApplication {
public:
    explicit SampleApplication(const std::string& gameFolder) : m_gameFolder(gameFolder) {}

    bool applicationDidFinishLaunching() override
    {
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(CCEGLView::sharedOpenGLView());
        CCEGLView::sharedOpenGLView()->setDesignResolutionSize(kDesignWidth, kDesignHeight, kResolutionShowAll);
        // resources come from the game folder
        char* folder = realpath(m_gameFolder.c_str(), nullptr);
        CCFileUtils::sharedFileUtils()->setSearchPaths({ folder ? std::string(folder) : m_gameFolder });
        free(folder);
        director->runWithScene(buildScene());
        return true;
    }
    void applicationDidEnterBackground() override { CCDirector::sharedDirector()->stopAnimation(); }
    void applicationWillEnterForeground() override { CCDirector::sharedDirector()->startAnimation(); }

private:
    std::string m_gameFolder;
};

} // namespace

int main(int argc, char** argv)
{
    int frames = 60;
    std::string screenshot = "screenshot.png";
    std::string gameFolder = "samples";
    bool window = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--screenshot") && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (!strcmp(argv[i], "--window")) {
            window = true;
        } else if (argv[i][0] != '-') {
            gameFolder = argv[i];
        } else {
            fprintf(stderr, "usage: %s [--frames N] [--screenshot FILE] [--window] [GAME_FOLDER]\n", argv[0]);
            return 2;
        }
    }
    if (frames < 1) {
        frames = 1;
    }
    CCLog("stage2d %s, game folder %s", stage2dVersion(), gameFolder.c_str());

    if (window) {
        EAGLView::setWindowRequested(true);
        SampleApplication application(gameFolder);
        EAGLView* pView = EAGLView::viewWithFrame(CCRect(0, 0, kDesignWidth, kDesignHeight), kEAGLColorFormatRGBA8,
                                                  GL_DEPTH24_STENCIL8_OES, false, nullptr, false, 0);
        CCEGLView::sharedOpenGLView()->setFrameSize(static_cast<float>(pView->getWidth()),
                                                    static_cast<float>(pView->getHeight()));
        application.run();
        const unsigned int drawn = application.runEventLoop(0);  // until the window closes
        CCLog("drew %u frames", drawn);
        CCDirector::sharedDirector()->end();
        application.runEventLoop(1);
        CCPoolManager::purgePoolManager();
        return 0;
    }

    // One time line for the frame clock and the director's time of day.
    CCManualClock clock(1.0);
    CCDirectorCaller::setClockSource(&clock);

    SampleApplication application(gameFolder);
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
