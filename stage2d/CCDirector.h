#ifndef STAGE2D_CCDIRECTOR_H
#define STAGE2D_CCDIRECTOR_H

#include <functional>

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"
#include "kmath/mat4.h"
#include "platform/CCTime.h"
#include "platform/CCTypeInfo.h"

NS_CC_BEGIN

class CCAccelerometer;
class CCActionManager;
class CCArray;
class CCEGLView;
class CCEGLViewProtocol;
class CCKeypadDispatcher;
class CCLabelAtlas;
class CCNode;
class CCScene;
class CCTouchDispatcher;
class CCTransitionScene;
class CCScheduler;

// How the director sets up the projection and model-view matrices.
typedef enum {
    // Orthographic: one unit is one point, z from -1024 to 1024.
    kCCDirectorProjection2D,
    // Perspective with a 60 degree field of view, looking at the window's
    // centre from getZEye().
    kCCDirectorProjection3D,
    // Left to the director's delegate.
    kCCDirectorProjectionCustom,

    kCCDirectorProjectionDefault = kCCDirectorProjection3D,
} ccDirectorProjection;

// Sets up the matrices of the custom projection.
class CC_DLL CCDirectorDelegate {
public:
    virtual ~CCDirectorDelegate() {}
    virtual void updateProjection() = 0;
};

// The director's time source: fills in the time of day and answers 0, or
// answers another value when the time cannot be read. The platform's
// CCTime::gettimeofdayStage2d unless replaced; tests and fixed-step runs
// step frames with a clock of their own.
typedef std::function<int(struct cc_timeval* pNow)> CCDirectorClock;

// Draw calls of the current frame; every renderer adds one per GL draw call.
extern unsigned int CC_DLL g_uNumberOfDraws;

// The one object that runs the game. It owns the scheduler and the action
// manager (an update target of the scheduler at the lowest priority, so
// actions step before every other update of a frame), holds the view and
// the window size, keeps the stack of scenes and, once per frame, ticks the
// scheduler, switches to a pending scene, draws the running scene and the
// notification node, presents the frame and drains the autorelease pool.
//
// Scene changes take effect at the next frame, after the scheduler tick.
class CC_DLL CCDirector : public CCObject, public TypeInfo {
public:
    CCDirector();
    virtual ~CCDirector();

    // Created and initialised on first use. Releasing the director deletes
    // it, and the next call makes a new one.
    static CCDirector* sharedDirector();

    virtual bool init();
    virtual long getClassTypeInfo() override;

    // ---- frame loop
    virtual void setAnimationInterval(double dValue) = 0;
    virtual void stopAnimation() = 0;
    virtual void startAnimation() = 0;
    // One display-link callback.
    virtual void mainLoop() = 0;

    virtual CCScheduler* getScheduler();
    virtual void setScheduler(CCScheduler* pScheduler);
    virtual CCActionManager* getActionManager();
    virtual void setActionManager(CCActionManager* pActionManager);
    // The view's touches go to the touch dispatcher once a view is set.
    virtual CCTouchDispatcher* getTouchDispatcher();
    virtual void setTouchDispatcher(CCTouchDispatcher* pTouchDispatcher);
    // Nothing on this platform sends key events; layers register here all the
    // same.
    virtual CCKeypadDispatcher* getKeypadDispatcher();
    virtual void setKeypadDispatcher(CCKeypadDispatcher* pKeypadDispatcher);
    // Owned: a different one deletes the old.
    virtual CCAccelerometer* getAccelerometer();
    virtual void setAccelerometer(CCAccelerometer* pAccelerometer);
    // Seconds between the last two frames.
    virtual float getDeltaTime();

    // Computes the delta time, ticks the scheduler unless paused, switches to
    // the next scene and draws one frame.
    void drawScene();

    double getAnimationInterval() const { return m_dAnimationInterval; }
    bool isPaused() const { return m_bPaused; }
    unsigned int getTotalFrames() const { return m_uTotalFrames; }
    float getSecondsPerFrame() const { return m_fSecondsPerFrame; }
    bool isDisplayStats() const { return m_bDisplayStats; }
    void setDisplayStats(bool bDisplayStats) { m_bDisplayStats = bDisplayStats; }

    // Forces the next delta time to 0, so a long stall does not jump.
    void setNextDeltaTimeZero(bool bNextDeltaTimeZero) { m_bNextDeltaTimeZero = bNextDeltaTimeZero; }
    bool isNextDeltaTimeZero() const { return m_bNextDeltaTimeZero; }

    // Null restores the platform's clock.
    void setClock(CCDirectorClock clock);

    // Drawn at 4 frames a second with no scheduler ticks until resumed.
    void pause();
    // Restores the interval from before the pause; the next frame's step is
    // measured from here, so the time spent paused is not a jump.
    void resume();

    // The director purges itself at the next main-loop call.
    void end();

    // ---- scenes
    CCScene* getRunningScene() const { return m_pRunningScene; }
    // The scene the next frame makes the running one, or null; while a
    // switch runs, the one it makes the running one, unless a handler of the
    // switch asked for another (which then takes the stage a frame later).
    CCScene* getNextScene() const { return m_pNextScene; }
    // Scenes on the stack: the running (or next) one and those under it.
    unsigned int getSceneStackSize() const;
    // Whether the switch asked for last lets the running scene go (not after
    // a push). The switch itself cleans a scene up by whether the stack
    // still holds it.
    bool isSendCleanupToScene() const { return m_bSendCleanupToScene; }

    // Each change of the stack below takes effect at the next frame. A
    // transition on stage then first comes to its end, as its own end would
    // (it stops, its two scenes stand as it leaves them, and the stage is its
    // in scene's), and the change runs on a stack that holds its in scene in
    // its place. A scene already on stage is not entered again; one that
    // leaves the stage is cleaned up when the stack no longer holds it, and
    // one off the stage as soon as the stack lets go of it.
    //
    // Pushes the first scene and starts the frame clock.
    void runWithScene(CCScene* pScene);
    // The running scene is kept under the new one.
    void pushScene(CCScene* pScene);
    // The running scene is replaced.
    void replaceScene(CCScene* pScene);
    // Back to the scene below; popping the last scene ends the director, and
    // on an empty stack it logs one line and does nothing.
    void popScene();
    void popToRootScene();
    // Pops until `level` scenes remain: 0 ends the director, a level at or
    // above the stack's size does nothing.
    void popToSceneStackLevel(int level);
    // Whether the stack holds the scene.
    bool holdsScene(CCScene* pScene) const;
    // A scene let go of (by the stack, or by a transition that showed it)
    // leaves for good if it is off the stage: cleaned up unless the stack
    // still holds it. While the director changes the stack or the stage
    // (whose handlers may let go of a scene whose exit is still running, or
    // of one twice), it is cleaned up once that change is over, before the
    // next scene enters.
    void letGo(CCScene* pScene);
    // Whether a key or touch may reach the node: not once a switch (or the
    // director's end) is asked for, while the scene it belongs to is on stage
    // (or in the transition on stage), until the switch is made; during a
    // transition, only the scene it brings in hears. Nodes of other trees
    // always may.
    bool takesInput(CCNode* pNode) const;

    // Visited after the running scene each frame; retained.
    CCNode* getNotificationNode() const { return m_pNotificationNode; }
    void setNotificationNode(CCNode* node);

    // ---- view and GL state
    CCEGLView* getOpenGLView() const { return m_pobOpenGLView; }
    // Gathers the GPU information, takes the window size from the view's
    // design resolution and sets the GL defaults. The view then presents
    // every frame, and its end is part of the director's purge.
    void setOpenGLView(CCEGLView* pobOpenGLView);

    // Blending on with the premultiplied-alpha function, no depth test, the
    // current projection, an opaque black clear colour.
    void setGLDefaultValues();
    // On: (GL_ONE, GL_ONE_MINUS_SRC_ALPHA); off: (GL_ONE, GL_ZERO).
    void setAlphaBlending(bool bOn);
    void setDepthTest(bool bOn);

    ccDirectorProjection getProjection() const { return m_eProjection; }
    void setProjection(ccDirectorProjection kProjection);
    // The view's viewport over the whole window.
    void setViewport();
    // Distance of the 3D projection's eye from the z = 0 plane.
    float getZEye();

    CCDirectorDelegate* getDelegate() const { return m_pProjectionDelegate; }
    void setDelegate(CCDirectorDelegate* pDelegate) { m_pProjectionDelegate = pDelegate; }

    // The window size in points: the view's design resolution; (0, 0) until
    // a view is set.
    CCSize getWinSize();
    CCSize getWinSizeInPixels();
    // The part of the design area the view shows; (0, 0) without a view.
    CCSize getVisibleSize();
    CCPoint getVisibleOrigin();

    // UI points have their origin at the top left, GL points at the bottom
    // left; both go through the current projection and model-view.
    CCPoint convertToGL(const CCPoint& obPoint);
    CCPoint convertToUI(const CCPoint& obPoint);

    float getContentScaleFactor() const { return m_fContentScaleFactor; }
    void setContentScaleFactor(float scaleFactor);

    // ---- memory
    // Drops every cache that can be rebuilt.
    void purgeCachedData();
    // Drops what nobody uses; the answer to a memory warning.
    void purgeUnusedData();

    // The statistics labels for the current view and scale. Their size and
    // place are taken now; the image, its texture and its program are made
    // when they are first shown or asked for, so a game that never shows
    // them does not pay for them before its first frame.
    void createStatsLabel();
    // The statistics labels; null until a view is set, or when the built-in
    // image cannot be decoded.
    CCLabelAtlas* getFPSLabel();
    CCLabelAtlas* getSPFLabel();
    CCLabelAtlas* getDrawsLabel();

protected:
    void purgeDirector();
    void setNextScene();
    // The scene the next frame's switch brings in, or null; retained.
    void nameNextScene(CCScene* pScene);
    // The switch from the scene on stage (none, or no transition) to another;
    // false when the leaving scene's handlers dropped that one, which then
    // does not enter.
    bool switchTo(CCScene* pNext);
    // Once a switch or the end is asked for, the stage hears nothing: the
    // touches its nodes hold end for them now, cancelled.
    void cancelStageTouches();
    // The transition on stage leaves it to its in scene.
    void endTransition(CCTransitionScene* pTransition);
    // Runs one change of the stack or the stage; the scenes let go of
    // meanwhile are cleaned up when the outermost change is over.
    void changeStage(const std::function<void()>& change);
    void cleanUpLetGoScenes();
    // Every place the stack holds pOld goes to pNew.
    void replaceOnStack(CCScene* pOld, CCScene* pNew);
    void showStats();
    void buildStatsLabels();
    void calculateDeltaTime();
    // Reads the clock; 0 on success.
    int readClock(struct cc_timeval* pNow);
    // Projection times model-view.
    void GLToClipTransform(kmMat4* transformOut);
    // The size UI points are measured against.
    CCSize designSize();
    void setDefaultValues();
    // The platform's ways into the director.
    void installHooks();
    static void removeHooks();
    static void onDesignResolutionChanged(CCEGLViewProtocol* pView);

    CCScheduler* m_pScheduler;
    CCActionManager* m_pActionManager;
    CCTouchDispatcher* m_pTouchDispatcher;
    CCKeypadDispatcher* m_pKeypadDispatcher;
    CCAccelerometer* m_pAccelerometer;

    float m_fDeltaTime;
    bool m_bPurgeDirectorInNextLoop;
    CCEGLView* m_pobOpenGLView;

    double m_dAnimationInterval;
    double m_dOldAnimationInterval;

    bool m_bDisplayStats;
    float m_fAccumDt;
    float m_fFrameRate;
    CCLabelAtlas* m_pFPSLabel;
    CCLabelAtlas* m_pSPFLabel;
    CCLabelAtlas* m_pDrawsLabel;
    // labels asked for and not built yet, with the scale and place they get
    bool m_bStatsLabelsPending;
    float m_fStatsLabelScale;
    CCPoint m_obStatsLabelOrigin;

    bool m_bPaused;
    unsigned int m_uTotalFrames;
    unsigned int m_uFrames;
    float m_fSecondsPerFrame;

    CCScene* m_pRunningScene;
    // retained (nameNextScene)
    CCScene* m_pNextScene;
    bool m_bSendCleanupToScene;
    CCArray* m_pobScenesStack;
    // changes of the stage under way, and the scenes they let go of
    int m_nStageChanges;
    CCArray* m_pScenesLetGo;

    struct cc_timeval m_tLastUpdate;
    bool m_bNextDeltaTimeZero;

    ccDirectorProjection m_eProjection;
    CCSize m_obWinSizeInPoints;
    float m_fContentScaleFactor;

    CCNode* m_pNotificationNode;
    CCDirectorDelegate* m_pProjectionDelegate;

    CCDirectorClock m_clock;
};

// The director driven by the frame clock: while animation is stopped, the
// main loop draws nothing.
class CC_DLL CCDisplayLinkDirector : public CCDirector {
public:
    CCDisplayLinkDirector();

    virtual void mainLoop() override;
    virtual void setAnimationInterval(double dValue) override;
    virtual void startAnimation() override;
    virtual void stopAnimation() override;

protected:
    // Frames are not drawn while set.
    bool m_bInvalid;
};

NS_CC_END

#endif
