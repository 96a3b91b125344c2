#include "CCDirector.h"

#include <sys/time.h>

#include <cstring>

#include "CCConfiguration.h"
#include "CCScheduler.h"
#include "actions/CCActionManager.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "kmath/GL/matrix.h"
#include "kmath/vec3.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "platform/CCCommon.h"
#include "platform/CCGL.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "support/CCNotificationCenter.h"

NS_CC_BEGIN

unsigned int g_uNumberOfDraws = 0;

static CCDirector* s_pSharedDirector = nullptr;

// The system time of day.
static int systemClock(long* pSeconds, long* pMicroseconds)
{
    struct timeval now;
    if (gettimeofday(&now, nullptr) != 0) {
        return -1;
    }
    *pSeconds = static_cast<long>(now.tv_sec);
    *pMicroseconds = static_cast<long>(now.tv_usec);
    return 0;
}

// Whether the scene is a transition, which starts and finishes the two scenes
// it joins itself. No transition scenes exist yet; their run-time type test
// goes here.
static bool isTransitionScene(CCScene* pScene)
{
    CC_UNUSED_PARAM(pScene);
    return false;
}

CCDirector* CCDirector::sharedDirector()
{
    if (!s_pSharedDirector) {
        s_pSharedDirector = new CCDisplayLinkDirector();
        s_pSharedDirector->init();
    }
    return s_pSharedDirector;
}

CCDirector::CCDirector()
    : m_pScheduler(nullptr)
    , m_pActionManager(nullptr)
    , m_fDeltaTime(0.0f)
    , m_bPurgeDirectorInNextLoop(false)
    , m_pobOpenGLView(nullptr)
    , m_dAnimationInterval(1.0 / 60)
    , m_dOldAnimationInterval(1.0 / 60)
    , m_bDisplayStats(false)
    , m_fAccumDt(0.0f)
    , m_fFrameRate(0.0f)
    , m_bPaused(false)
    , m_uTotalFrames(0)
    , m_uFrames(0)
    , m_fSecondsPerFrame(0.0f)
    , m_pRunningScene(nullptr)
    , m_pNextScene(nullptr)
    , m_bSendCleanupToScene(false)
    , m_pobScenesStack(nullptr)
    , m_lLastUpdateSec(0)
    , m_lLastUpdateUsec(0)
    , m_bNextDeltaTimeZero(false)
    , m_eProjection(kCCDirectorProjectionDefault)
    , m_fContentScaleFactor(1.0f)
    , m_pNotificationNode(nullptr)
    , m_pProjectionDelegate(nullptr)
    , m_clock(systemClock)
{
}

CCDirector::~CCDirector()
{
    CC_SAFE_RELEASE(m_pRunningScene);
    CC_SAFE_RELEASE(m_pNotificationNode);
    CC_SAFE_RELEASE(m_pobScenesStack);
    CC_SAFE_RELEASE(m_pScheduler);
    CC_SAFE_RELEASE(m_pActionManager);
    // The touch dispatcher, keypad dispatcher and accelerometer go here once
    // they exist.

    // what the last frame autoreleased, then the pools themselves
    CCPoolManager::sharedPoolManager()->pop();
    CCPoolManager::purgePoolManager();

    if (s_pSharedDirector == this) {
        s_pSharedDirector = nullptr;
    }
}

bool CCDirector::init()
{
    setDefaultValues();

    m_pRunningScene = nullptr;
    m_pNextScene = nullptr;
    m_pNotificationNode = nullptr;

    m_pobScenesStack = new CCArray();
    m_pobScenesStack->init();

    m_lLastUpdateSec = 0;
    m_lLastUpdateUsec = 0;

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
    m_pScheduler->scheduleUpdateForTarget(m_pActionManager, kCCPrioritySystem, false);

    // The touch dispatcher (initialised), the keypad dispatcher and the
    // accelerometer are created here once they exist.

    CCPoolManager::sharedPoolManager()->push();
    return true;
}

void CCDirector::setDefaultValues()
{
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();

    const double fps = conf->getNumber("stage2d.fps", 60);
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
        CCLog("Invalid projection value: %s", projection);
    }

    // "stage2d.texture.pixel_format_for_png" (texture default alpha pixel
    // format) and "stage2d.texture.pvrv2_has_alpha_premultiplied" are applied
    // here once textures exist.
}

long CCDirector::getClassTypeInfo()
{
    return classTypeInfoOf<CCDirector>();
}

// ------------------------------------------------------------- frame loop

void CCDirector::setClock(CCDirectorClock clock)
{
    m_clock = clock ? std::move(clock) : CCDirectorClock(systemClock);
}

int CCDirector::readClock(long* pSeconds, long* pMicroseconds)
{
    return m_clock(pSeconds, pMicroseconds);
}

void CCDirector::calculateDeltaTime()
{
    long sec = 0, usec = 0;
    if (readClock(&sec, &usec) != 0) {
        CCLog("error in gettimeofday");
        m_fDeltaTime = 0;
        return;
    }

    if (m_bNextDeltaTimeZero) {
        m_fDeltaTime = 0;
        m_bNextDeltaTimeZero = false;
    } else {
        m_fDeltaTime = static_cast<float>(sec - m_lLastUpdateSec) +
                       static_cast<float>(usec - m_lLastUpdateUsec) / 1000000.0f;
        // a clock that went back gives no negative step
        if (m_fDeltaTime < 0) {
            m_fDeltaTime = 0;
        }
    }

    m_lLastUpdateSec = sec;
    m_lLastUpdateUsec = usec;
}

float CCDirector::getDeltaTime()
{
    return m_fDeltaTime;
}

void CCDirector::drawScene()
{
    calculateDeltaTime();

    if (!m_bPaused) {
        m_pScheduler->update(m_fDeltaTime);
    }

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (m_pNextScene) {
        setNextScene();
    }

    kmGLPushMatrix();

    if (m_pRunningScene) {
        m_pRunningScene->visit();
    }

    if (m_pNotificationNode) {
        m_pNotificationNode->visit();
    }

    if (m_bDisplayStats) {
        showStats();
    }

    kmGLPopMatrix();

    m_uTotalFrames++;

    // The view presents the frame here once it exists.

    if (m_bDisplayStats) {
        long sec = 0, usec = 0;
        if (readClock(&sec, &usec) == 0) {
            m_fSecondsPerFrame = static_cast<float>(sec - m_lLastUpdateSec) +
                                 static_cast<float>(usec - m_lLastUpdateUsec) / 1000000.0f;
        }
    }
}

void CCDirector::showStats()
{
    m_uFrames++;
    m_fAccumDt += m_fDeltaTime;

    // The statistics labels are refreshed and drawn here once the
    // character-map label exists.

    g_uNumberOfDraws = 0;
}

void CCDirector::createStatsLabel()
{
    // Builds the FPS, SPF and draw-count labels from the built-in statistics
    // image once the character-map label and the texture cache exist.
}

void CCDirector::pause()
{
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
    if (readClock(&m_lLastUpdateSec, &m_lLastUpdateUsec) != 0) {
        CCLog("error in gettimeofday");
    }
    m_bPaused = false;
    m_fDeltaTime = 0;
}

void CCDirector::end()
{
    m_bPurgeDirectorInNextLoop = true;
}

void CCDirector::purgeDirector()
{
    m_pScheduler->unscheduleAll();
    // The touch dispatcher drops all its delegates here once it exists.

    if (m_pRunningScene) {
        m_pRunningScene->onExitTransitionDidStart();
        m_pRunningScene->onExit();
        m_pRunningScene->cleanup();
        m_pRunningScene->release();
    }
    m_pRunningScene = nullptr;
    m_pNextScene = nullptr;

    m_pobScenesStack->removeAllObjects();

    stopAnimation();

    // The statistics labels are released here once they exist.

    // Every cache, in this order. Each line without a call waits for its
    // class.
    // CCLabelBMFont::purgeCachedData();            -- bitmap-font labels
    // ccDrawFree();                                -- drawing primitives
    // CCAnimationCache::purgeSharedAnimationCache();  -- animation cache
    // CCSpriteFrameCache::purgeSharedSpriteFrameCache();  -- sprite frames
    // CCTextureCache::purgeSharedTextureCache();   -- texture cache
    CCShaderCache::purgeSharedShaderCache();
    // CCFileUtils::purgeFileUtils();               -- file utilities
    CCConfiguration::purgeConfiguration();
    // CCUserDefault::purgeSharedUserDefault();     -- user defaults
    CCNotificationCenter::purgeNotificationCenter();

    ccGLInvalidateStateCache();

    // The view ends here once it exists.
    m_pobOpenGLView = nullptr;

    release();
}

// ------------------------------------------------------------- scenes

void CCDirector::runWithScene(CCScene* pScene)
{
    pushScene(pScene);
    startAnimation();
}

void CCDirector::pushScene(CCScene* pScene)
{
    m_bSendCleanupToScene = false;

    m_pobScenesStack->addObject(pScene);
    m_pNextScene = pScene;
}

void CCDirector::replaceScene(CCScene* pScene)
{
    const unsigned int index = m_pobScenesStack->count();

    m_bSendCleanupToScene = true;
    m_pobScenesStack->replaceObjectAtIndex(index - 1, pScene);

    m_pNextScene = pScene;
}

void CCDirector::popScene()
{
    m_pobScenesStack->removeLastObject();
    const unsigned int c = m_pobScenesStack->count();

    if (c == 0) {
        end();
    } else {
        m_bSendCleanupToScene = true;
        m_pNextScene = static_cast<CCScene*>(m_pobScenesStack->objectAtIndex(c - 1));
    }
}

void CCDirector::popToRootScene()
{
    popToSceneStackLevel(1);
}

void CCDirector::popToSceneStackLevel(int level)
{
    // level 0: the director ends
    if (level == 0) {
        end();
        return;
    }

    int c = static_cast<int>(m_pobScenesStack->count());
    if (level >= c) {
        return;
    }

    while (c > level) {
        CCScene* current = static_cast<CCScene*>(m_pobScenesStack->lastObject());

        if (current->isRunning()) {
            current->onExitTransitionDidStart();
            current->onExit();
        }

        current->cleanup();
        m_pobScenesStack->removeLastObject();
        c--;
    }

    m_pNextScene = static_cast<CCScene*>(m_pobScenesStack->lastObject());
    m_bSendCleanupToScene = false;
}

void CCDirector::setNextScene()
{
    const bool runningIsTransition = isTransitionScene(m_pRunningScene);
    const bool newIsTransition = isTransitionScene(m_pNextScene);

    // A transition scene starts and finishes the two scenes itself. A scene
    // that already left the stage (popped to a lower level) gets no second
    // exit.
    if (!newIsTransition && m_pRunningScene) {
        if (m_pRunningScene->isRunning()) {
            m_pRunningScene->onExitTransitionDidStart();
            m_pRunningScene->onExit();
        }

        if (m_bSendCleanupToScene) {
            m_pRunningScene->cleanup();
        }
    }

    if (m_pRunningScene) {
        m_pRunningScene->release();
    }
    m_pRunningScene = m_pNextScene;
    m_pNextScene->retain();
    m_pNextScene = nullptr;

    if (!runningIsTransition && m_pRunningScene) {
        m_pRunningScene->onEnter();
        m_pRunningScene->onEnterTransitionDidFinish();
    }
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

// ------------------------------------------------------------- view and GL

void CCDirector::setOpenGLView(CCEGLView* pobOpenGLView)
{
    if (m_pobOpenGLView == pobOpenGLView) {
        return;
    }

    CCConfiguration* conf = CCConfiguration::sharedConfiguration();
    conf->gatherGPUInfo();
    conf->dumpInfo();

    // The old view is deleted, the window size taken from the new one's
    // design resolution, and the touch dispatcher installed as its touch
    // delegate once the view exists.
    m_pobOpenGLView = pobOpenGLView;

    createStatsLabel();
    setGLDefaultValues();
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
        ccGLBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        ccGLBlendFunc(GL_ONE, GL_ZERO);
    }
}

void CCDirector::setDepthTest(bool bOn)
{
    if (bOn) {
        glClearDepthf(1.0f);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

void CCDirector::setViewport()
{
    // The view's viewport over the whole window, once the view exists.
}

float CCDirector::getZEye()
{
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
        kmMat4OrthographicProjection(&orthoMatrix, 0, size.width, 0, size.height, -1024, 1024);
        kmGLMultMatrix(&orthoMatrix);
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
        break;
    }
    case kCCDirectorProjection3D: {
        const float zeye = getZEye();

        kmGLMatrixMode(KM_GL_PROJECTION);
        kmGLLoadIdentity();
        kmMat4 matrixPerspective;
        kmMat4PerspectiveProjection(&matrixPerspective, 60, size.width / size.height, 0.1f, zeye * 2);
        kmGLMultMatrix(&matrixPerspective);

        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
        kmVec3 eye, center, up;
        kmVec3Fill(&eye, size.width / 2, size.height / 2, zeye);
        kmVec3Fill(&center, size.width / 2, size.height / 2, 0.0f);
        kmVec3Fill(&up, 0.0f, 1.0f, 0.0f);
        kmMat4 matrixLookup;
        kmMat4LookAt(&matrixLookup, &eye, &center, &up);
        kmGLMultMatrix(&matrixLookup);
        break;
    }
    case kCCDirectorProjectionCustom:
        if (m_pProjectionDelegate) {
            m_pProjectionDelegate->updateProjection();
        }
        break;
    default:
        CCLog("Director: unrecognized projection");
        break;
    }

    m_eProjection = kProjection;
    ccSetProjectionMatrixDirty();
}

CCSize CCDirector::getWinSize()
{
    return m_obWinSizeInPoints;
}

CCSize CCDirector::getWinSizeInPixels()
{
    return CCSizeMake(m_obWinSizeInPoints.width * m_fContentScaleFactor,
                      m_obWinSizeInPoints.height * m_fContentScaleFactor);
}

CCSize CCDirector::getVisibleSize()
{
    // The view's visible size once the view exists.
    return CCSizeZero;
}

CCPoint CCDirector::getVisibleOrigin()
{
    // The view's visible origin once the view exists.
    return CCPointZero;
}

CCSize CCDirector::designSize()
{
    return m_obWinSizeInPoints;
}

void CCDirector::GLToClipTransform(kmMat4* transformOut)
{
    kmMat4 projection;
    kmGLGetMatrix(KM_GL_PROJECTION, &projection);

    kmMat4 modelview;
    kmGLGetMatrix(KM_GL_MODELVIEW, &modelview);

    kmMat4Multiply(transformOut, &projection, &modelview);
}

CCPoint CCDirector::convertToGL(const CCPoint& uiPoint)
{
    kmMat4 transform;
    GLToClipTransform(&transform);

    kmMat4 transformInv;
    kmMat4Inverse(&transformInv, &transform);

    // the depth of the z = 0 plane in clip space
    const kmScalar zClip = transform.mat[14] / transform.mat[15];

    const CCSize glSize = designSize();
    kmVec3 clipCoord;
    kmVec3Fill(&clipCoord, 2.0f * uiPoint.x / glSize.width - 1.0f, 1.0f - 2.0f * uiPoint.y / glSize.height, zClip);

    kmVec3 glCoord;
    kmVec3TransformCoord(&glCoord, &clipCoord, &transformInv);

    return ccp(glCoord.x, glCoord.y);
}

CCPoint CCDirector::convertToUI(const CCPoint& glPoint)
{
    kmMat4 transform;
    GLToClipTransform(&transform);

    kmVec3 clipCoord;
    kmVec3 glCoord;
    kmVec3Fill(&glCoord, glPoint.x, glPoint.y, 0.0f);
    kmVec3TransformCoord(&clipCoord, &glCoord, &transform);

    const CCSize glSize = designSize();
    return ccp(glSize.width * (clipCoord.x * 0.5f + 0.5f), glSize.height * (-clipCoord.y * 0.5f + 0.5f));
}

void CCDirector::setContentScaleFactor(float scaleFactor)
{
    if (scaleFactor != m_fContentScaleFactor) {
        m_fContentScaleFactor = scaleFactor;
        createStatsLabel();
    }
}

// ------------------------------------------------------------- memory

void CCDirector::purgeCachedData()
{
    // CCLabelBMFont::purgeCachedData();            -- bitmap-font labels
    if (m_pobOpenGLView) {
        // CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
        // CCTextureCache::sharedTextureCache()->removeAllTextures();
    }
    // CCFileUtils::sharedFileUtils()->purgeCachedEntries();
}

void CCDirector::purgeUnusedData()
{
    // CCLabelBMFont::purgeCachedData();            -- bitmap-font labels
    if (m_pobOpenGLView) {
        // CCTextureCache::sharedTextureCache()->removeUnusedTextures();
    }
    // CCFileUtils::sharedFileUtils()->purgeCachedEntries();
}

// ------------------------------------------------------- display link

CCDisplayLinkDirector::CCDisplayLinkDirector()
    : m_bInvalid(false)
{
}

void CCDisplayLinkDirector::mainLoop()
{
    if (m_bPurgeDirectorInNextLoop) {
        m_bPurgeDirectorInNextLoop = false;
        purgeDirector();
    } else if (!m_bInvalid) {
        drawScene();

        // what this frame autoreleased
        CCPoolManager::sharedPoolManager()->pop();
    }
}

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
    if (readClock(&m_lLastUpdateSec, &m_lLastUpdateUsec) != 0) {
        CCLog("error in gettimeofday");
    }

    m_bInvalid = false;
    // The application's frame clock takes the interval here once it exists.
}

void CCDisplayLinkDirector::stopAnimation()
{
    m_bInvalid = true;
}

NS_CC_END
