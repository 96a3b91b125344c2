/*
 * Drives the engine frame by frame: the platform calls mainLoop through a hook, which runs
 * drawScene and then pops the frame's autorelease pool. drawScene measures the time step, updates
 * the scheduler, switches scenes, draws the tree and swaps the buffers. Time steps are measured
 * from m_tLastUpdate, which resume and startAnimation reset so that idle time is not counted. The
 * projection set here also serves the conversion between touch and GL points. end only raises a
 * flag; the next mainLoop then runs purgeDirector, which takes everything down and drops the
 * director's own reference.
 */
#include "CCDirector.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "CCConfiguration.h"
#include "CCScheduler.h"
#include "actions/CCActionManager.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "draw_nodes/CCDrawingPrimitives.h"
#include "kmath/GL/matrix.h"
#include "kmath/vec3.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "keypad_dispatcher/CCKeypadDispatcher.h"
#include "label_nodes/CCLabelAtlas.h"
#include "label_nodes/CCLabelBMFont.h"
#include "ccFPSImages.h"
#include "platform/CCImage.h"
#include "platform/CCAccelerometer.h"
#include "platform/CCApplication.h"
#include "platform/CCCommon.h"
#include "platform/CCDirectorHooks.h"
#include "platform/CCEGLView.h"
#include "platform/CCFileUtils.h"
#include "platform/CCGL.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "support/CCNotificationCenter.h"
#include "support/CCPointExtension.h"
#include "support/user_default/CCUserDefault.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

NS_CC_BEGIN

unsigned int g_uNumberOfDraws = 0;

static CCDirector* s_pSharedDirector = nullptr;

static int platformClock(struct cc_timeval* pNow)
{
    return CCTime::gettimeofdayStage2d(pNow, nullptr);
}

// Seconds from one reading to a later one.
static float secondsBetween(const struct cc_timeval& from, const struct cc_timeval& to)
{
    // Subtracts as integers before converting, since a float cannot hold a large count of seconds
    // to the microsecond. From 10 s 900000 us to 11 s 100000 us this is 1 - 0.8 = 0.2.
    return static_cast<float>(to.tv_sec - from.tv_sec) + static_cast<float>(to.tv_usec - from.tv_usec) / 1000000.0f;
}

CCDirector* CCDirector::sharedDirector()
{
    if (!s_pSharedDirector) {
        // The pointer is set before init runs, because init compares it with this to decide
        // whether to install the hooks.
        s_pSharedDirector = new CCDisplayLinkDirector();
        s_pSharedDirector->init();
    }
    return s_pSharedDirector;
}

CCDirector::CCDirector()
    : m_pScheduler(nullptr)
    , m_pActionManager(nullptr)
    , m_pTouchDispatcher(nullptr)
    , m_pKeypadDispatcher(nullptr)
    , m_pAccelerometer(nullptr)
    , m_fDeltaTime(0.0f)
    , m_bPurgeDirectorInNextLoop(false)
    , m_pobOpenGLView(nullptr)
    , m_dAnimationInterval(1.0 / 60)
    , m_dOldAnimationInterval(1.0 / 60)
    , m_bDisplayStats(false)
    , m_fAccumDt(0.0f)
    , m_fFrameRate(0.0f)
    , m_pFPSLabel(nullptr)
    , m_pSPFLabel(nullptr)
    , m_pDrawsLabel(nullptr)
    , m_bStatsLabelsPending(false)
    , m_fStatsLabelScale(1.0f)
    , m_obStatsLabelOrigin()
    , m_bPaused(false)
    , m_uTotalFrames(0)
    , m_uFrames(0)
    , m_fSecondsPerFrame(0.0f)
    , m_pRunningScene(nullptr)
    , m_pNextScene(nullptr)
    , m_bSendCleanupToScene(false)
    , m_pobScenesStack(nullptr)
    , m_nStageChanges(0)
    , m_pScenesLetGo(nullptr)
    , m_tLastUpdate()
    , m_bNextDeltaTimeZero(false)
    , m_eProjection(kCCDirectorProjectionDefault)
    , m_fContentScaleFactor(1.0f)
    , m_pNotificationNode(nullptr)
    , m_pProjectionDelegate(nullptr)
    , m_clock(platformClock)
{
}

CCDirector::~CCDirector()
{
    CC_SAFE_RELEASE(m_pFPSLabel);
    CC_SAFE_RELEASE(m_pSPFLabel);
    CC_SAFE_RELEASE(m_pDrawsLabel);
    CC_SAFE_RELEASE(m_pRunningScene);
    CC_SAFE_RELEASE(m_pNextScene);
    CC_SAFE_RELEASE(m_pNotificationNode);
    CC_SAFE_RELEASE(m_pobScenesStack);
    CC_SAFE_RELEASE(m_pScenesLetGo);
    CC_SAFE_RELEASE(m_pScheduler);
    CC_SAFE_RELEASE(m_pActionManager);
    // the view keeps no reference on its touch delegate
    if (m_pobOpenGLView && m_pobOpenGLView->getTouchDelegate() == m_pTouchDispatcher) {
        m_pobOpenGLView->setTouchDelegate(nullptr);
    }
    CC_SAFE_RELEASE(m_pTouchDispatcher);
    CC_SAFE_RELEASE(m_pKeypadDispatcher);
    CC_SAFE_DELETE(m_pAccelerometer);

    // what the last frame autoreleased, then the pools themselves
    CCPoolManager::sharedPoolManager()->pop();
    CCPoolManager::purgePoolManager();

    // Only the shared director installed the hooks, so only it removes them.
    if (s_pSharedDirector == this) {
        removeHooks();
        s_pSharedDirector = nullptr;
    }
}

bool CCDirector::init()
{
    // Reads the configuration as it stands now; a setting stored later has no effect until
    // setDefaultValues runs again.
    setDefaultValues();

    m_pRunningScene = nullptr;
    m_pNextScene = nullptr;
    m_pNotificationNode = nullptr;

    m_pFPSLabel = nullptr;
    m_pSPFLabel = nullptr;
    m_pDrawsLabel = nullptr;
    m_bStatsLabelsPending = false;

    m_pobScenesStack = new CCArray();
    m_pobScenesStack->init();
    m_pScenesLetGo = new CCArray();
    m_pScenesLetGo->init();

    m_tLastUpdate.tv_sec = 0;
    m_tLastUpdate.tv_usec = 0;

    m_fAccumDt = 0.0f;
    m_fFrameRate = 0.0f;
    m_uTotalFrames = m_uFrames = 0;

    m_bPaused = false;
    m_bPurgeDirectorInNextLoop = false;

    m_obWinSizeInPoints = CCSizeZero;
    m_pobOpenGLView = nullptr;
    m_fContentScaleFactor = 1.0f;

    m_pScheduler = new CCScheduler();
    m_pActionManager = new CCActionManager();
    // drawScene has no call for actions: the manager advances as a target of the scheduler, so a
    // paused director stops actions together with scheduled callbacks.
    m_pScheduler->scheduleUpdateForTarget(m_pActionManager, kCCPrioritySystem, false);

    m_pTouchDispatcher = new CCTouchDispatcher();
    m_pTouchDispatcher->init();
    m_pKeypadDispatcher = new CCKeypadDispatcher();

    m_pAccelerometer = new CCAccelerometer();

    CCPoolManager::sharedPoolManager()->push();

    if (s_pSharedDirector == this) {
        installHooks();
        // A design size set on the view before this director existed.
        if (CCEGLViewProtocol* pView = ccDirectorHooks().view) {
            m_obWinSizeInPoints = pView->getDesignResolutionSize();
        }
    }
    return true;
}

// The hooks hold no director but ask for the shared one at each call. Called after the director is
// gone they would create a new one, so the destructor clears them.
void CCDirector::installHooks()
{
    CCDirectorHooks& hooks = ccDirectorHooks();
    hooks.mainLoop = [] { CCDirector::sharedDirector()->mainLoop(); };
    hooks.designResolutionChanged = &CCDirector::onDesignResolutionChanged;
    hooks.drawScene = [] { CCDirector::sharedDirector()->drawScene(); };
    hooks.convertToGL = [](const CCPoint& uiPoint) { return CCDirector::sharedDirector()->convertToGL(uiPoint); };
    hooks.keypadKey = [](int type) {
        if (CCKeypadDispatcher* pDispatcher = CCDirector::sharedDirector()->getKeypadDispatcher()) {
            pDispatcher->dispatchKeypadMSG(static_cast<ccKeypadMSGType>(type));
        }
    };
    hooks.takesInput = [](CCNode* pNode) { return CCDirector::sharedDirector()->takesInput(pNode); };
    // Once end was called, the next loop purges instead of drawing. A scene still named as next
    // will then not be switched to, so nothing should wait for it.
    hooks.switchWaits = [] {
        CCDirector* pDirector = CCDirector::sharedDirector();
        return pDirector->getNextScene() && !pDirector->m_bPurgeDirectorInNextLoop;
    };
}

void CCDirector::removeHooks()
{
    CCDirectorHooks& hooks = ccDirectorHooks();
    hooks.mainLoop = nullptr;
    hooks.designResolutionChanged = nullptr;
    hooks.drawScene = nullptr;
    hooks.convertToGL = nullptr;
    hooks.keypadKey = nullptr;
    hooks.takesInput = nullptr;
    hooks.switchWaits = nullptr;
}

void CCDirector::onDesignResolutionChanged(CCEGLViewProtocol* pView)
{
    CCDirector* pDirector = CCDirector::sharedDirector();
    // The size comes first: setGLDefaultValues rebuilds viewport and projection from it.
    pDirector->m_obWinSizeInPoints = pView->getDesignResolutionSize();
    pDirector->createStatsLabel();
    pDirector->setGLDefaultValues();
}

void CCDirector::setDefaultValues()
{
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();

    const double fps = conf->getNumber("stage2d.fps", 60);
    // A setting of 60 gives 1/60 s, 30 gives 1/30 s. The application learns the interval only when
    // startAnimation hands it over.
    m_dOldAnimationInterval = m_dAnimationInterval = 1.0 / fps;

    m_bDisplayStats = conf->getBool("stage2d.display_fps", false);

    const char* projection = conf->getCString("stage2d.gl.projection", "3d");
    if (strcmp(projection, "3d") == 0) {
        m_eProjection = kCCDirectorProjection3D;
    } else if (strcmp(projection, "2d") == 0) {
        m_eProjection = kCCDirectorProjection2D;
    } else if (strcmp(projection, "custom") == 0) {
        m_eProjection = kCCDirectorProjectionCustom;
    } else {
        // An unknown name leaves the projection as it was, on a new director the constructor's
        // default.
        CCLog("Invalid projection value: %s", projection);
    }

    const char* pixelFormat = conf->getCString("stage2d.texture.pixel_format_for_png", "rgba8888");
    if (strcmp(pixelFormat, "rgba8888") == 0) {
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA8888);
    } else if (strcmp(pixelFormat, "rgba4444") == 0) {
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444);
    } else if (strcmp(pixelFormat, "rgba5551") == 0) {
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGB5A1);
    } else {
        CCLog("Invalid texture pixel format: %s", pixelFormat);
    }

    CCTexture2D::PVRImagesHavePremultipliedAlpha(
        conf->getBool("stage2d.texture.pvrv2_has_alpha_premultiplied", false));
}

long CCDirector::getClassTypeInfo()
{
    return classTypeInfoOf<CCDirector>();
}

// ------------------------------------------------------------- frame loop

void CCDirector::setClock(CCDirectorClock clock)
{
    // An empty function brings back the platform's clock, so readClock can call m_clock without a
    // test.
    m_clock = clock ? std::move(clock) : CCDirectorClock(platformClock);
}

int CCDirector::readClock(struct cc_timeval* pNow)
{
    return m_clock(pNow);
}

void CCDirector::calculateDeltaTime()
{
    struct cc_timeval now;
    // On failure m_tLastUpdate and the zero-step flag stay, so the time is not lost. With the last
    // update at 10.0, a failed reading at 10.1 and a good one at 10.2, the steps are 0 and then
    // 0.2.
    if (readClock(&now) != 0) {
        CCLog("error in gettimeofday");
        m_fDeltaTime = 0;
        return;
    }

    // Works for one frame: the time since the last update is dropped and the next step is measured
    // from this frame.
    if (m_bNextDeltaTimeZero) {
        m_fDeltaTime = 0;
        m_bNextDeltaTimeZero = false;
    } else {
        m_fDeltaTime = secondsBetween(m_tLastUpdate, now);
        // a clock that went back gives no negative step
        if (m_fDeltaTime < 0) {
            m_fDeltaTime = 0;
        }
    }

    // Taken over even when the clock went back, so the following step is measured on the new time.
    m_tLastUpdate = now;
}

float CCDirector::getDeltaTime()
{
    return m_fDeltaTime;
}

void CCDirector::drawScene()
{
    calculateDeltaTime();

    if (!m_bPaused) {
        // Runs before the scene switch below, so a scene named as next during an update is already
        // drawn in this frame. When paused, the frame is still drawn but no time is passed on.
        m_pScheduler->update(m_fDeltaTime);
    }

    // The stencil with the depth: the view's buffer holds both, and clearing
    // one alone keeps the other's bits, which a software rasteriser does
    // pixel by pixel (half the processor time of a test of many frames under
    // llvmpipe). Nothing reads the stencil from one frame to the next:
    // clipping nodes write the bits they test.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    if (m_pNextScene) {
        setNextScene();
    }
    // the keys pressed since the switch was asked for, to the scene it
    // brought in
    if (m_pKeypadDispatcher) {
        m_pKeypadDispatcher->deliverHeldKeys();
    }

    // The pop below restores the matrix setProjection left on the stack, so one frame's transforms
    // cannot leak into the next.
    kmGLPushMatrix();

    if (m_pRunningScene) {
        m_pRunningScene->visit();
    }

    // Drawn after the scene and therefore on top of it; it stays across scene switches because it
    // is not part of the scene.
    if (m_pNotificationNode) {
        m_pNotificationNode->visit();
    }

    if (m_bDisplayStats) {
        showStats();
    }

    kmGLPopMatrix();

    m_uTotalFrames++;

    if (m_pobOpenGLView) {
        m_pobOpenGLView->swapBuffers();
    }

    if (m_bDisplayStats) {
        struct cc_timeval now;
        if (readClock(&now) == 0) {
            // The frame's work including the buffer swap, counted from the reading
            // calculateDeltaTime took. The labels are already drawn by now, so a later frame shows
            // it.
            m_fSecondsPerFrame = secondsBetween(m_tLastUpdate, now);
        }
    }
}

// Counts frames and time on each call but renews the texts only once more than half a second has
// gathered, which keeps the figures readable.
void CCDirector::showStats()
{
    m_uFrames++;
    m_fAccumDt += m_fDeltaTime;

    if (m_bDisplayStats && m_bStatsLabelsPending) {
        buildStatsLabels();
    }
    if (m_bDisplayStats && m_pFPSLabel && m_pSPFLabel && m_pDrawsLabel) {
        if (m_fAccumDt > 0.5f) {
            char text[32];
            snprintf(text, sizeof(text), "%.3f", m_fSecondsPerFrame);
            m_pSPFLabel->setString(text);

            // With steps of 0.125 s, four frames make 0.5 and do not pass the test; the fifth
            // makes 0.625 and gives 5 / 0.625 = 8.0.
            m_fFrameRate = m_uFrames / m_fAccumDt;
            m_uFrames = 0;
            m_fAccumDt = 0;

            snprintf(text, sizeof(text), "%.1f", m_fFrameRate);
            m_pFPSLabel->setString(text);

            // Read before the labels draw themselves, so it is the count of this frame's scene and
            // notification node.
            snprintf(text, sizeof(text), "%4lu", static_cast<unsigned long>(g_uNumberOfDraws));
            m_pDrawsLabel->setString(text);
        }

        m_pDrawsLabel->visit();
        m_pFPSLabel->visit();
        m_pSPFLabel->visit();
    }

    // Reset after the labels were drawn, so their own draws do not count towards the next frame.
    g_uNumberOfDraws = 0;
}

// Drops old labels and only notes scale and origin for new ones. The image is decoded by
// buildStatsLabels on first use, so a game that shows no figures does not pay for it.
void CCDirector::createStatsLabel()
{
    if (m_pFPSLabel && m_pSPFLabel) {
        CC_SAFE_RELEASE_NULL(m_pFPSLabel);
        CC_SAFE_RELEASE_NULL(m_pSPFLabel);
        CC_SAFE_RELEASE_NULL(m_pDrawsLabel);
        CCTextureCache::sharedTextureCache()->removeTextureForKey("cc_fps_images");
        CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    } else if (m_bStatsLabelsPending) {
        // labels that were never built have no texture to remove
        CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    }
    // A design height of 320 gives scale 1, 640 gives 2.
    m_fStatsLabelScale = designSize().height / 320.0f;
    m_obStatsLabelOrigin = getVisibleOrigin();
    m_bStatsLabelsPending = true;
}

// Builds the labels when they are still pending, as the other two getters do. The result is null
// when none were asked for yet or their texture could not be made.
CCLabelAtlas* CCDirector::getFPSLabel()
{
    if (m_bStatsLabelsPending) {
        buildStatsLabels();
    }
    return m_pFPSLabel;
}

CCLabelAtlas* CCDirector::getSPFLabel()
{
    if (m_bStatsLabelsPending) {
        buildStatsLabels();
    }
    return m_pSPFLabel;
}

CCLabelAtlas* CCDirector::getDrawsLabel()
{
    if (m_bStatsLabelsPending) {
        buildStatsLabels();
    }
    return m_pDrawsLabel;
}

void CCDirector::buildStatsLabels()
{
    // Lowered before the work, so a failed build is not tried again in each frame; the next
    // createStatsLabel allows a new attempt.
    m_bStatsLabelsPending = false;

    const CCTexture2DPixelFormat currentFormat = CCTexture2D::defaultAlphaPixelFormat();
    // The default format is shared by all textures, so it is changed for this one image (16 bits a
    // pixel instead of the 32 of RGBA8888) and put back on both ways out.
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444);

    CCImage* image = new CCImage();
    const bool decoded = image->initWithImageData(cc_fps_images_png(), static_cast<int>(cc_fps_images_len()));
    CCTexture2D* texture = nullptr;
    if (decoded) {
        texture = CCTextureCache::sharedTextureCache()->addUIImage(image, "cc_fps_images");
    }
    image->release();
    if (!texture) {
        CCTexture2D::setDefaultAlphaPixelFormat(currentFormat);
        return;
    }

    const float factor = m_fStatsLabelScale;

    m_pFPSLabel = new CCLabelAtlas();
    m_pFPSLabel->setIgnoreContentScaleFactor(true);
    // Cells are 12 by 32 pixels and start at '.': that is character 46, so '0' (48) is the third
    // cell.
    m_pFPSLabel->initWithString("00.0", texture, 12, 32, '.');
    m_pFPSLabel->setScale(factor);

    m_pSPFLabel = new CCLabelAtlas();
    m_pSPFLabel->setIgnoreContentScaleFactor(true);
    m_pSPFLabel->initWithString("0.000", texture, 12, 32, '.');
    m_pSPFLabel->setScale(factor);

    m_pDrawsLabel = new CCLabelAtlas();
    m_pDrawsLabel->setIgnoreContentScaleFactor(true);
    m_pDrawsLabel->initWithString("000", texture, 12, 32, '.');
    m_pDrawsLabel->setScale(factor);

    CCTexture2D::setDefaultAlphaPixelFormat(currentFormat);

    // The figures fill rows 5 to 24 of their 32-pixel cells (from the
    // bottom): a line every 24 rows stacks them with a gap between, where a
    // full cell would leave the lines far apart and less would overlap them.
    const float line = 24 * factor;
    const CCPoint origin = m_obStatsLabelOrigin;
    // At a factor of 2 a line is 48 points: the draw count sits 96 above the origin, the seconds
    // per frame 48 above it and the frame rate on it.
    m_pDrawsLabel->setPosition(ccpAdd(ccp(0, 2 * line), origin));
    m_pSPFLabel->setPosition(ccpAdd(ccp(0, line), origin));
    m_pFPSLabel->setPosition(origin);
}

void CCDirector::pause()
{
    // A second pause would save the slow interval as the old one, and resume would then stay at
    // four frames a second.
    if (m_bPaused) {
        return;
    }
    m_dOldAnimationInterval = m_dAnimationInterval;
    // a paused game still redraws, slowly
    setAnimationInterval(1 / 4.0);
    m_bPaused = true;
}

void CCDirector::resume()
{
    if (!m_bPaused) {
        return;
    }
    setAnimationInterval(m_dOldAnimationInterval);
    // Paused frames keep m_tLastUpdate moving, but up to a quarter second can lie since the last
    // one. Starting afresh keeps that out of the first step after the pause.
    if (readClock(&m_tLastUpdate) != 0) {
        CCLog("error in gettimeofday");
    }
    m_bPaused = false;
    m_fDeltaTime = 0;
}

void CCDirector::end()
{
    // Only a request, because the caller may be running inside the very scene that the purge takes
    // down. mainLoop acts on it between frames.
    m_bPurgeDirectorInNextLoop = true;
    cancelStageTouches();
}

void CCDirector::purgeDirector()
{
    // Timers, actions and touch delegates go first, so none of them calls into a node while the
    // scene is being taken down.
    m_pScheduler->unscheduleAll();
    // a node off the tree with a paused action and the manager hold each other
    m_pActionManager->removeAllActions();
    m_pTouchDispatcher->removeAllDelegates();

    if (m_pRunningScene) {
        // The running scene gets the usual leaving calls before its reference goes; a bare release
        // would skip onExit and cleanup.
        m_pRunningScene->onExitTransitionDidStart();
        m_pRunningScene->onExit();
        m_pRunningScene->cleanup();
        m_pRunningScene->release();
    }
    m_pRunningScene = nullptr;
    nameNextScene(nullptr);

    m_pobScenesStack->removeAllObjects();
    m_pScenesLetGo->removeAllObjects();

    // Raises m_bInvalid, so a loop call that still comes in draws nothing.
    stopAnimation();

    // The labels hold the stats texture, so they let go before the texture cache is purged.
    CC_SAFE_RELEASE_NULL(m_pFPSLabel);
    CC_SAFE_RELEASE_NULL(m_pSPFLabel);
    CC_SAFE_RELEASE_NULL(m_pDrawsLabel);
    m_bStatsLabelsPending = false;

    // Every cache, in this order.
    CCLabelBMFont::purgeCachedData();
    ccDrawFree();
    CCAnimationCache::purgeSharedAnimationCache();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    // After the animation and sprite frame caches, whose frames hold textures.
    CCTextureCache::purgeSharedTextureCache();
    CCShaderCache::purgeSharedShaderCache();
    CCFileUtils::purgeFileUtils();
    CCConfiguration::purgeConfiguration();
    CCUserDefault::purgeSharedUserDefault();
    CCNotificationCenter::purgeNotificationCenter();

    // The state cache still remembers deleted programs and textures. GL may hand out the same
    // names again, and a stale entry would then skip a bind that is needed.
    ccGLInvalidateStateCache();

    if (m_pobOpenGLView) {
        // The view outlives the director and holds only a bare pointer to the dispatcher. One that
        // feeds another delegate is left as it is.
        if (m_pobOpenGLView->getTouchDelegate() == m_pTouchDispatcher) {
            m_pobOpenGLView->setTouchDelegate(nullptr);
        }
        m_pobOpenGLView->end();
    }
    m_pobOpenGLView = nullptr;

    // Gives up the reference that sharedDirector created. When it is the last, the destructor has
    // run on return, so neither this method nor its caller may touch a member afterwards.
    release();
}

void CCDirector::setNotificationNode(CCNode* node)
{
    CC_SAFE_RELEASE(m_pNotificationNode);
    m_pNotificationNode = node;
    CC_SAFE_RETAIN(m_pNotificationNode);
}

// ------------------------------------------------------------- services

CCScheduler* CCDirector::getScheduler()
{
    return m_pScheduler;
}

void CCDirector::setScheduler(CCScheduler* pScheduler)
{
    // The same scheduler again changes nothing. For a new one the retain comes first, and the
    // reference taken here is the one the destructor releases.
    if (m_pScheduler != pScheduler) {
        CC_SAFE_RETAIN(pScheduler);
        CC_SAFE_RELEASE(m_pScheduler);
        m_pScheduler = pScheduler;
    }
}

CCActionManager* CCDirector::getActionManager()
{
    return m_pActionManager;
}

void CCDirector::setActionManager(CCActionManager* pActionManager)
{
    if (m_pActionManager != pActionManager) {
        CC_SAFE_RETAIN(pActionManager);
        CC_SAFE_RELEASE(m_pActionManager);
        m_pActionManager = pActionManager;
    }
}

CCTouchDispatcher* CCDirector::getTouchDispatcher()
{
    return m_pTouchDispatcher;
}

void CCDirector::setTouchDispatcher(CCTouchDispatcher* pTouchDispatcher)
{
    if (m_pTouchDispatcher != pTouchDispatcher) {
        CC_SAFE_RETAIN(pTouchDispatcher);
        CC_SAFE_RELEASE(m_pTouchDispatcher);
        m_pTouchDispatcher = pTouchDispatcher;
    }
}

CCKeypadDispatcher* CCDirector::getKeypadDispatcher()
{
    return m_pKeypadDispatcher;
}

void CCDirector::setKeypadDispatcher(CCKeypadDispatcher* pKeypadDispatcher)
{
    // With the retain first, passing the current dispatcher again is harmless even without a
    // comparison.
    CC_SAFE_RETAIN(pKeypadDispatcher);
    CC_SAFE_RELEASE(m_pKeypadDispatcher);
    m_pKeypadDispatcher = pKeypadDispatcher;
}

CCAccelerometer* CCDirector::getAccelerometer()
{
    return m_pAccelerometer;
}

// The accelerometer is deleted, not released: the director takes ownership of the one passed in,
// and the caller must not delete it.
void CCDirector::setAccelerometer(CCAccelerometer* pAccelerometer)
{
    if (m_pAccelerometer != pAccelerometer) {
        CC_SAFE_DELETE(m_pAccelerometer);
        m_pAccelerometer = pAccelerometer;
    }
}

// ------------------------------------------------------------- view and GL

void CCDirector::setOpenGLView(CCEGLView* pobOpenGLView)
{
    if (m_pobOpenGLView == pobOpenGLView) {
        return;
    }

    CCConfiguration* conf = CCConfiguration::sharedConfiguration();
    // Queries the driver, so the view's GL context has to be current before it is handed over.
    conf->gatherGPUInfo();
    conf->dumpInfo();

    // The GL view is the platform's one static instance: the old one is
    // never deleted, only no longer fed to the dispatcher.
    if (m_pobOpenGLView && m_pobOpenGLView->getTouchDelegate() == m_pTouchDispatcher) {
        m_pobOpenGLView->setTouchDelegate(nullptr);
    }
    m_pobOpenGLView = pobOpenGLView;
    if (!m_pobOpenGLView) {
        return;
    }

    // Needed before the next two calls: viewport and projection are computed from this size.
    m_obWinSizeInPoints = m_pobOpenGLView->getDesignResolutionSize();

    createStatsLabel();
    setGLDefaultValues();

    m_pobOpenGLView->setTouchDelegate(m_pTouchDispatcher);
    m_pTouchDispatcher->setDispatchEvents(true);
}

void CCDirector::setGLDefaultValues()
{
    setAlphaBlending(true);
    setDepthTest(false);
    setProjection(m_eProjection);

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

void CCDirector::setAlphaBlending(bool bOn)
{
    if (bOn) {
        // For colours already multiplied by their alpha. White at half opacity is stored as 0.5;
        // over a background of 0.2 it gives 0.5 + 0.2 * (1 - 0.5) = 0.6.
        ccGLBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        ccGLBlendFunc(GL_ONE, GL_ZERO);
    }
}

void CCDirector::setDepthTest(bool bOn)
{
    if (bOn) {
        // Clears to the farthest depth. GL_LEQUAL lets a later node at the same depth draw over an
        // earlier one, which keeps the tree's drawing order for nodes that share a z.
        glClearDepthf(1.0f);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

void CCDirector::setViewport()
{
    if (m_pobOpenGLView) {
        m_pobOpenGLView->setViewPortInPoints(0, 0, m_obWinSizeInPoints.width, m_obWinSizeInPoints.height);
    }
}

float CCDirector::getZEye()
{
    // Fits the 60 degree view angle in setProjection, so that the z = 0 plane just about fills the
    // window. For a height of 320 the eye is at 276.7, where the view covers 2 * 276.7 * tan(30) =
    // 319.5 points.
    return m_obWinSizeInPoints.height / 1.1566f;
}

void CCDirector::setProjection(ccDirectorProjection kProjection)
{
    const CCSize size = m_obWinSizeInPoints;

    setViewport();

    switch (kProjection) {
    case kCCDirectorProjection2D: {
        kmGLMatrixMode(KM_GL_PROJECTION);
        kmGLLoadIdentity();
        kmMat4 orthoMatrix;
        // One unit is one point with the origin at the bottom left; nodes with z between -1024 and
        // 1024 are inside the volume.
        kmMat4OrthographicProjection(&orthoMatrix, 0, size.width, 0, size.height, -1024, 1024);
        kmGLMultMatrix(&orthoMatrix);
        // The modelview stack is left as the current one, since the frame's push, the node
        // transforms and the pop work on whichever is selected.
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
        break;
    }
    case kCCDirectorProjection3D: {
        const float zeye = getZEye();

        kmGLMatrixMode(KM_GL_PROJECTION);
        kmGLLoadIdentity();
        // identity when the window has no size yet
        kmMat4 matrixPerspective;
        kmMat4Identity(&matrixPerspective);
        // The far plane lies at twice the eye's distance, so nodes may go back as far as z = -zeye
        // before they are cut off.
        kmMat4PerspectiveProjection(&matrixPerspective, 60, size.width / size.height, 0.1f, zeye * 2);
        kmGLMultMatrix(&matrixPerspective);

        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
        kmVec3 eye, center, up;
        // The eye stands over the middle of the window and looks straight down on it, which puts
        // point (0, 0) in the bottom left corner as in the 2D projection.
        kmVec3Fill(&eye, size.width / 2, size.height / 2, zeye);
        kmVec3Fill(&center, size.width / 2, size.height / 2, 0.0f);
        kmVec3Fill(&up, 0.0f, 1.0f, 0.0f);
        kmMat4 matrixLookup;
        kmMat4LookAt(&matrixLookup, &eye, &center, &up);
        kmGLMultMatrix(&matrixLookup);
        break;
    }
    case kCCDirectorProjectionCustom:
        // Here the matrices are wholly the delegate's work; without one they stay as they are and
        // only the viewport was set.
        if (m_pProjectionDelegate) {
            m_pProjectionDelegate->updateProjection();
        }
        break;
    default:
        CCLog("Director: unrecognized projection");
        break;
    }

    // Remembered so that setGLDefaultValues can apply the same kind again when the view or the
    // design size changes.
    m_eProjection = kProjection;
    ccSetProjectionMatrixDirty();
}

CCSize CCDirector::getWinSize()
{
    return m_obWinSizeInPoints;
}

CCSize CCDirector::getWinSizeInPixels()
{
    // A window of 480 by 320 points at a factor of 2 is 960 by 640 pixels.
    return CCSizeMake(m_obWinSizeInPoints.width * m_fContentScaleFactor,
                      m_obWinSizeInPoints.height * m_fContentScaleFactor);
}

CCSize CCDirector::getVisibleSize()
{
    return m_pobOpenGLView ? m_pobOpenGLView->getVisibleSize() : CCSizeZero;
}

CCPoint CCDirector::getVisibleOrigin()
{
    return m_pobOpenGLView ? m_pobOpenGLView->getVisibleOrigin() : CCPointZero;
}

CCSize CCDirector::designSize()
{
    // without a view, the window size stands for the design resolution
    return m_pobOpenGLView ? m_pobOpenGLView->getDesignResolutionSize() : m_obWinSizeInPoints;
}

void CCDirector::GLToClipTransform(kmMat4* transformOut)
{
    kmMat4 projection;
    kmGLGetMatrix(KM_GL_PROJECTION, &projection);

    kmMat4 modelview;
    kmGLGetMatrix(KM_GL_MODELVIEW, &modelview);

    // Modelview is applied to a point first, then projection. Both are read as they stand, so
    // during a node's visit the result would include that node's transform.
    kmMat4Multiply(transformOut, &projection, &modelview);
}

namespace {

// Inverse of a column-major 4x4 matrix in double precision (Gauss-Jordan with
// partial pivoting); false when it is singular.
bool invert4x4(const double in[16], double out[16])
{
    // The matrix on the left, identity on the right: the row steps that turn the left half into
    // identity turn the right half into the inverse.
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Column-major: row r, column c sits at c * 4 + r, so the x translation (row 0, column
            // 3) is element 12.
            a[r][c] = in[c * 4 + r];
            a[r][c + 4] = (r == c) ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        // Taking the largest entry left in the column keeps the division below from magnifying
        // rounding errors, and finds a usable row when the diagonal is zero.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) {
                pivot = r;
            }
        }
        // The largest is zero, so the whole rest of the column is, and no inverse exists. The test
        // is exact; a nearly singular matrix still goes through.
        if (a[pivot][col] == 0.0) {
            return false;
        }
        if (pivot != col) {
            for (int c = 0; c < 8; ++c) {
                std::swap(a[pivot][c], a[col][c]);
            }
        }
        const double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c) {
            a[col][c] *= inv;
        }
        // Clears the column above the pivot as well as below, so no back substitution is needed
        // afterwards.
        for (int r = 0; r < 4; ++r) {
            if (r != col && a[r][col] != 0.0) {
                const double f = a[r][col];
                for (int c = 0; c < 8; ++c) {
                    a[r][c] -= f * a[col][c];
                }
            }
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out[c * 4 + r] = a[r][c + 4];
        }
    }
    return true;
}

} // namespace

// Unprojects in double precision along the ray under the point and meets it
// with the z = 0 plane. In 3D that plane lies deep in the depth range, where
// reading its depth back from the matrix and inverting in float is off by a
// point or more.
CCPoint CCDirector::convertToGL(const CCPoint& uiPoint)
{
    kmMat4 transform;
    GLToClipTransform(&transform);

    double m[16];
    for (int i = 0; i < 16; ++i) {
        m[i] = transform.mat[i];
    }
    double inv[16];
    if (!invert4x4(m, inv)) {
        // A matrix without an inverse gives the origin instead of a failure the caller could test
        // for.
        return CCPointZero;
    }

    const CCSize glSize = designSize();
    // To clip coordinates from -1 to 1, with y turned round because touch points count down from
    // the top. On 480 by 320, (0, 0) becomes (-1, 1) and (240, 160) becomes (0, 0).
    const double x = 2.0 * uiPoint.x / glSize.width - 1.0;
    const double y = 1.0 - 2.0 * uiPoint.y / glSize.height;

    // the points under (x, y) on the near and far clip planes
    double p[2][3];
    for (int k = 0; k < 2; ++k) {
        const double z = k == 0 ? -1.0 : 1.0;
        // Under perspective the unprojected point carries a w other than 1, and x, y and z are
        // only right after dividing by it.
        const double w = inv[3] * x + inv[7] * y + inv[11] * z + inv[15];
        for (int i = 0; i < 3; ++i) {
            p[k][i] = (inv[i] * x + inv[4 + i] * y + inv[8 + i] * z + inv[12 + i]) / w;
        }
    }
    const double dz = p[1][2] - p[0][2];
    // The share of the way from near to far at which z is 0: with z = 100 near and -300 far, -100
    // / -400 = 0.25. A ray parallel to the plane has no such point and gives the near one.
    const double t = dz != 0.0 ? -p[0][2] / dz : 0.0;
    return ccp(static_cast<float>(p[0][0] + t * (p[1][0] - p[0][0])),
               static_cast<float>(p[0][1] + t * (p[1][1] - p[0][1])));
}

CCPoint CCDirector::convertToUI(const CCPoint& glPoint)
{
    kmMat4 transform;
    GLToClipTransform(&transform);

    kmVec3 clipCoord;
    kmVec3 glCoord;
    // A GL point is taken to lie on z = 0, the plane convertToGL meets, so the two undo each
    // other.
    kmVec3Fill(&glCoord, glPoint.x, glPoint.y, 0.0f);
    kmVec3TransformCoord(&clipCoord, &glCoord, &transform);

    const CCSize glSize = designSize();
    // The reverse mapping: clip (0, 0) on 480 by 320 gives (240, 160), and clip y = 1 gives 0, the
    // top edge.
    return ccp(glSize.width * (clipCoord.x * 0.5f + 0.5f), glSize.height * (-clipCoord.y * 0.5f + 0.5f));
}

void CCDirector::setContentScaleFactor(float scaleFactor)
{
    // The projection is not rebuilt, since it is laid out in points, which the factor does not
    // change.
    if (scaleFactor != m_fContentScaleFactor) {
        m_fContentScaleFactor = scaleFactor;
        createStatsLabel();
    }
}

// ------------------------------------------------------------- memory

void CCDirector::purgeCachedData()
{
    CCLabelBMFont::purgeCachedData();
    // Frames go before the textures they hold. Both caches are left alone while there is no view.
    if (m_pobOpenGLView) {
        CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
        CCTextureCache::sharedTextureCache()->removeAllTextures();
    }
    CCFileUtils::sharedFileUtils()->purgeCachedEntries();
}

// Milder than purgeCachedData: sprite frames stay, and so do the textures still in use.
void CCDirector::purgeUnusedData()
{
    CCLabelBMFont::purgeCachedData();
    if (m_pobOpenGLView) {
        CCTextureCache::sharedTextureCache()->removeUnusedTextures();
    }
    CCFileUtils::sharedFileUtils()->purgeCachedEntries();
}

// ------------------------------------------------------- display link

CCDisplayLinkDirector::CCDisplayLinkDirector()
    : m_bInvalid(false)
{
}

void CCDisplayLinkDirector::mainLoop()
{
    if (m_bPurgeDirectorInNextLoop) {
        // Lowered before the purge, because purgeDirector may delete this object.
        m_bPurgeDirectorInNextLoop = false;
        purgeDirector();
    } else if (!m_bInvalid) {
        // While stopped, neither the drawing nor the pool's pop below takes place.
        drawScene();

        // what this frame autoreleased
        CCPoolManager::sharedPoolManager()->pop();
    }
}

// While running, stop and start pass the new interval to the application and restart the time
// measurement. While stopped the value is only kept, and startAnimation passes it on.
void CCDisplayLinkDirector::setAnimationInterval(double dValue)
{
    m_dAnimationInterval = dValue;
    if (!m_bInvalid) {
        stopAnimation();
        startAnimation();
    }
}

void CCDisplayLinkDirector::startAnimation()
{
    // Time spent stopped, or loading before the first frame, is kept out of the next step.
    if (readClock(&m_tLastUpdate) != 0) {
        CCLog("error in gettimeofday");
    }

    m_bInvalid = false;
    CCApplication::sharedApplication()->setAnimationInterval(m_dAnimationInterval);
}

void CCDisplayLinkDirector::stopAnimation()
{
    // Only this flag changes; the application is not told. mainLoop may still be called and tests
    // for a purge first, so end works on a stopped director too.
    m_bInvalid = true;
}

NS_CC_END
