/*
 * Plays the change from the running scene to an incoming one as an animation. The base class holds
 * both scenes, enters and exits them by hand and draws them in the order sceneOrder picked. A
 * subclass's onEnter calls the base first, then poses the scenes and starts actions, whose last
 * step calls finish. That puts the scenes at rest and schedules setNewScene, which marks the
 * handover and asks the director for the in scene. bringToEnd reaches the same rest state early,
 * without asking the director. The started and handed-over flags then steer onExit and cleanup.
 */
#include "layers_scenes_transitions_nodes/CCTransition.h"

#include <cmath>

#include "CCCamera.h"
#include "CCDirector.h"
#include "actions/CCActionCamera.h"
#include "actions/CCActionEase.h"
#include "actions/CCActionGrid.h"
#include "actions/CCActionInstant.h"
#include "actions/CCActionInterval.h"
#include "actions/CCActionTiledGrid.h"
#include "cocoa/CCArray.h"
#include "effects/CCGrid.h"
#include "misc_nodes/CCRenderTexture.h"
#include "sprite_nodes/CCSprite.h"
#include "support/CCPointExtension.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

NS_CC_BEGIN

// The colour layer of the fades.
static const int kSceneFade = static_cast<int>(0xFADEFADE);

// Keeps a slide's seam from showing a one-pixel gap between the scenes.
static const float kSlideAdjust = 0.5f;

namespace {

// A duration from outside (scripts) that is not a finite non-negative number
// would never end the transition or poison every action with NaN; such a
// transition runs as a cut instead.
float saneDuration(float t)
{
    // Infinity passes the test against zero, so isfinite is what stops it. 1.5 stays 1.5, while
    // -1, NaN and infinity all become 0.
    return (std::isfinite(t) && t > 0.0f) ? t : 0.0f;
}

// The tile grid of the tile transitions: 12 rows and as many columns as keep
// the tiles square on the window, at least one.
CCSize tileGridSize()
{
    // A 480x320 window gives 12 * 480 / 320 = 18 columns, and a 320x480 one gives 8. A window with
    // no width or height keeps the single column and is not divided by.
    CCSize s = CCDirector::sharedDirector()->getWinSize();
    int x = 1;
    if (s.height > 0.0f && s.width > 0.0f) {
        float cols = 12.0f * s.width / s.height;
        // A window narrower than a twelfth of its height would truncate to 0 columns, so it keeps
        // 1 instead.
        if (std::isfinite(cols) && cols >= 1.0f) {
            // The cap comes before the cast because converting a float beyond the range of int is
            // undefined behaviour.
            x = cols > 4096.0f ? 4096 : static_cast<int>(cols);
        }
    }
    return CCSizeMake(static_cast<float>(x), 12.0f);
}

} // namespace

// Each class needs its own create, since the static must build and return that class. Init runs on
// the finished object, not in a constructor, so its virtual call to sceneOrder reaches the
// subclass's override.
#define STAGE2D_TRANSITION_CREATE(Class)                                                                               \
    Class* Class::create(float t, CCScene* scene)                                                                      \
    {                                                                                                                  \
        Class* pRet = new Class();                                                                                     \
        return autoreleasedOrNull(pRet, pRet->initWithDuration(t, scene));                                                   \
    }

// The same for classes that take an orientation; it goes through the three-argument init, which
// stores it after the base init succeeded.
#define STAGE2D_TRANSITION_CREATE_ORIENTED(Class)                                                                      \
    Class* Class::create(float t, CCScene* scene, tOrientation o)                                                      \
    {                                                                                                                  \
        Class* pRet = new Class();                                                                                     \
        return autoreleasedOrNull(pRet, pRet->initWithDuration(t, scene, o));                                                \
    }

// For the end of an action sequence. The call retains this transition for as long as the action
// lives, so an action cut short has to be stopped or its node removed, or the two keep each other
// alive.
#define STAGE2D_FINISH_CALL CCCallFunc::create(this, callfunc_selector(CCTransitionScene::finish))
// For the middle of a sequence, at a moment when the swap of the scenes can't be seen.
#define STAGE2D_HIDE_OUT_SHOW_IN_CALL CCCallFunc::create(this, callfunc_selector(CCTransitionScene::hideOutShowIn))

// ------------------------------------------------------------ CCTransitionScene

CCTransitionScene::CCTransitionScene()
    : m_pInScene(nullptr)
    , m_pOutScene(nullptr)
    , m_fDuration(0.0f)
    , m_bIsInSceneOnTop(false)
    , m_bStarted(false)
    , m_bHandedOver(false)
    , m_bNested(false)
    , m_bEmptyStage(false)
    , m_pSceneActions(nullptr)
{
}

// The safe releases allow for an init that failed early, when some or all of these are still null.
CCTransitionScene::~CCTransitionScene()
{
    CC_SAFE_RELEASE(m_pSceneActions);
    CC_SAFE_RELEASE(m_pInScene);
    CC_SAFE_RELEASE(m_pOutScene);
}

STAGE2D_TRANSITION_CREATE(CCTransitionScene)

bool CCTransitionScene::initWithDuration(float t, CCScene* scene)
{
    CCDirector* pDirector = CCDirector::sharedDirector();
    // The in scene would enter twice and the director would keep it as its
    // own out scene; a transition that ran already would play again.
    CCTransitionScene* nested = dynamic_cast<CCTransitionScene*>(scene);
    // A set m_pInScene means init ran before; a second run would overwrite the retained scenes and
    // leak them.
    if (!scene || scene == this || scene == pDirector->getRunningScene() || m_pInScene ||
        (nested && nested->isStarted())) {
        return false;
    }
    if (!CCScene::init()) {
        return false;
    }

    // Subclasses divide this into halves and quarters, so it has to be finite before an action is
    // built from it.
    m_fDuration = saneDuration(t);

    // Retained from here on; if a later step of init fails, the destructor gives the scene back.
    m_pInScene = scene;
    m_pInScene->retain();

    // With no running scene an empty one takes its place, so after a successful init m_pOutScene
    // is non-null and the rest of the class uses it unchecked.
    m_pOutScene = pDirector->getRunningScene();
    if (m_pOutScene) {
        m_pOutScene->retain();
    } else if (!takeEmptyStage()) {
        return false;
    }

    // Decided once, here; draw only reads the flag afterwards.
    sceneOrder();
    return true;
}

void CCTransitionScene::sceneOrder()
{
    // On top means visited last. Subclasses override this where the out scene has to cover the in
    // scene.
    m_bIsInSceneOnTop = true;
}

void CCTransitionScene::draw()
{
    // The two scenes are not children of the transition, so the normal traversal doesn't reach
    // them and they are visited by hand below. The transition's own children with a z order of 0
    // or more, such as the fade layer, are drawn after this method and so lie over both.
    CCScene::draw();

    if (m_bIsInSceneOnTop) {
        m_pOutScene->visit();
        m_pInScene->visit();
    } else {
        m_pInScene->visit();
        m_pOutScene->visit();
    }
}

void CCTransitionScene::restScenes()
{
    // Undoes whatever pose an effect left behind. The camera is restored too, because the flips
    // turn it and position, scale and rotation would not bring it back.
    m_pInScene->setVisible(true);
    m_pInScene->setPosition(ccp(0, 0));
    m_pInScene->setScale(1.0f);
    m_pInScene->setRotation(0.0f);
    m_pInScene->getCamera()->restore();

    // Hidden so that only the in scene is drawn until the switch on the next tick. Both callers
    // see to it that the out scene is made visible again later.
    m_pOutScene->setVisible(false);
    m_pOutScene->setPosition(ccp(0, 0));
    m_pOutScene->setScale(1.0f);
    m_pOutScene->setRotation(0.0f);
    m_pOutScene->getCamera()->restore();
}

void CCTransitionScene::finish()
{
    // An action that outlives bringToEnd, such as that of the fade layer, can still call this;
    // without the check it would schedule a second switch.
    if (m_bHandedOver) {
        return;
    }
    restScenes();
    // Replace on the next tick, never from inside an action's step.
    schedule(schedule_selector(CCTransitionScene::setNewScene), 0);
}

void CCTransitionScene::setNewScene(float dt)
{
    // An interval of 0 fires on every frame, so it takes itself off first to run once.
    unschedule(schedule_selector(CCTransitionScene::setNewScene));
    if (m_bHandedOver) {
        return;
    }
    // Set before the director is called, so that a bringToEnd coming from there returns at once,
    // and onExit treats the in scene as arrived.
    m_bHandedOver = true;
    // The in scene of another transition stands at its end until that one
    // ends, and it with it.
    if (m_bNested) {
        return;
    }
    // It may be shown again later by a pop.
    m_pOutScene->setVisible(true);

    // A switch asked for meanwhile takes this transition off the stage with
    // it, the in scene in its place.
    CCDirector* pDirector = CCDirector::sharedDirector();
    // When a next scene is already set, replacing it here would throw that later request away.
    if (!pDirector->getNextScene()) {
        pDirector->replaceScene(m_pInScene);
    }
}

void CCTransitionScene::bringToEnd()
{
    // Both ends of the transition set this flag, so whichever comes first wins and the other does
    // nothing.
    if (m_bHandedOver) {
        return;
    }
    // finish may have been called already, with the switch still waiting for its tick.
    unschedule(schedule_selector(CCTransitionScene::setNewScene));
    // The actions stop before the scenes are put at rest; in the other order a running action
    // could move them again.
    stopSceneActions();
    // its own: the grid of the splits
    stopAllActions();
    restScenes();
    // restScenes has just hidden it, and no setNewScene will follow to show it again.
    m_pOutScene->setVisible(true);
    // the tile and page transitions stop their grids with their last step
    for (CCNode* pNode : { static_cast<CCNode*>(m_pInScene), static_cast<CCNode*>(m_pOutScene),
                           static_cast<CCNode*>(this) }) {
        // A grid sits on whichever node its action ran on: the out scene for the tiles, the
        // transition itself for the splits. Left active, it would go on drawing the node through
        // its distorted picture.
        CCGridBase* pGrid = pNode->getGrid();
        if (pGrid && pGrid->isActive()) {
            pGrid->setActive(false);
        }
    }
    // Makes onExit tell the in scene that the transition finished instead of exiting it. The
    // director is not asked for a switch here; that is left to the caller.
    m_bHandedOver = true;
}

void CCTransitionScene::takeStageFrom(CCScene* pLeaving)
{
    // Once started, the old out scene has been told that it is leaving and has actions on it, so
    // it can't be exchanged. The in scene is refused because one scene can't play both parts.
    if (m_bStarted || pLeaving == m_pOutScene || pLeaving == m_pInScene) {
        return;
    }
    // from an empty stage: whatever ran when it was made has left already
    if (!pLeaving) {
        // An empty stage made by init or by an earlier call is kept as it is.
        if (!m_bEmptyStage) {
            takeEmptyStage();
        }
        return;
    }
    // The new scene is held before the old reference goes. The plain release relies on a
    // successful init, which leaves m_pOutScene non-null.
    pLeaving->retain();
    m_pOutScene->release();
    m_pOutScene = pLeaving;
    // From now on the out scene is one that ran on its own, so onEnter must not enter it a second
    // time.
    m_bEmptyStage = false;
}

bool CCTransitionScene::takeEmptyStage()
{
    // Made before the old out scene is touched, so a failure leaves that one in place.
    CCScene* pEmpty = CCScene::create();
    if (!pEmpty) {
        return false;
    }
    pEmpty->retain();
    CC_SAFE_RELEASE(m_pOutScene);
    m_pOutScene = pEmpty;
    // Tells onEnter that nobody else has entered this scene.
    m_bEmptyStage = true;
    return true;
}

void CCTransitionScene::runOnScene(CCScene* pScene, CCAction* pAction)
{
    if (!pAction) {
        return;
    }
    // Made on first use; transitions that run their actions on a layer or on themselves never need
    // the list.
    if (!m_pSceneActions) {
        m_pSceneActions = new CCArray();
        m_pSceneActions->init();
    }
    // The list retains the action, so stopSceneActions can still ask it for its target after it
    // has run out and the action manager has let it go.
    m_pSceneActions->addObject(pAction);
    pScene->runAction(pAction);
}

void CCTransitionScene::stopSceneActions()
{
    // The actions' finish calls hold this transition: it goes once they do.
    CCArray* pActions = m_pSceneActions;
    // Cleared before anything is stopped. Stopping an action can drop the last hold on this
    // transition, and its destructor must then find null, not release the list a second time.
    // Below this line only the local pointer is used.
    m_pSceneActions = nullptr;
    if (!pActions) {
        return;
    }
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(pActions, pObj) {
        CCAction* pAction = static_cast<CCAction*>(pObj);
        // The original target is asked for because an action's plain target is cleared when it
        // stops. An action without a node is passed over.
        if (CCNode* pTarget = dynamic_cast<CCNode*>(pAction->getOriginalTarget())) {
            pTarget->stopAction(pAction);
        }
    }
    pActions->release();
}

void CCTransitionScene::hideOutShowIn()
{
    // Changes visibility only; the transition goes on until finish is called.
    m_pInScene->setVisible(true);
    m_pOutScene->setVisible(false);
}

void CCTransitionScene::onEnter()
{
    // Comes first, so the transition counts as running when subclasses start actions on it or add
    // layers to it.
    CCScene::onEnter();
    // From here takeStageFrom does nothing, no other transition accepts this one as its in scene,
    // and cleanup has scenes to let go.
    m_bStarted = true;

    // Touches stay off until onExit turns them on again, so every way off the stage has to go
    // through there.
    if (CCTouchDispatcher* pDispatcher = CCDirector::sharedDirector()->getTouchDispatcher()) {
        pDispatcher->setDispatchEvents(false);
    }
    // an empty stage of its own runs with it, so that the actions on it do
    if (m_bEmptyStage) {
        m_pOutScene->onEnter();
    } else if (m_pOutScene->isRunning()) {
        // The out scene is told that it is leaving but goes on running through the animation; its
        // onExit waits for the transition's own.
        m_pOutScene->onExitTransitionDidStart();
    }
    // A transition coming in inside this one plays at the same time, from
    // an empty stage of its own (the scene leaving is this one's to show
    // and exit), and comes to its end with this one.
    if (CCTransitionScene* nested = dynamic_cast<CCTransitionScene*>(m_pInScene)) {
        // Both calls have to come before the nested transition enters: takeStageFrom does nothing
        // once it started, and the flag keeps it from asking the director for a switch of its own.
        nested->m_bNested = true;
        nested->takeStageFrom(nullptr);
    }
    // Entered before the subclass starts actions on it, because actions given to a node that is
    // not running are paused.
    m_pInScene->onEnter();
}

void CCTransitionScene::onExit()
{
    CCScene::onExit();

    if (CCTouchDispatcher* pDispatcher = CCDirector::sharedDirector()->getTouchDispatcher()) {
        pDispatcher->setDispatchEvents(true);
    }
    // Tested because exiting a scene that already left would unbalance its enter and exit calls.
    if (m_pOutScene->isRunning()) {
        m_pOutScene->onExit();
    }
    if (m_bHandedOver) {
        // The in scene stays running across the switch. It entered in onEnter above, so what it
        // still lacks is the notice that the transition is over.
        m_pInScene->onEnterTransitionDidFinish();
    } else if (m_pInScene->isRunning()) {
        // dropped before its end (the director ended): the in scene is never
        // shown
        m_pInScene->onExitTransitionDidStart();
        m_pInScene->onExit();
    }
}

void CCTransitionScene::cleanup()
{
    CCScene::cleanup();
    stopSceneActions();
    // A transition that was made but not shown has neither entered nor exited its scenes, so they
    // are not its to clean up.
    if (!m_bStarted) {
        return;
    }
    // The scenes it showed that leave for good with it: off the stage, and
    // off the stack.
    CCDirector* pDirector = CCDirector::sharedDirector();
    pDirector->letGo(m_pOutScene);
    pDirector->letGo(m_pInScene);
}

// ------------------------------------------------------------ oriented

CCTransitionSceneOriented::CCTransitionSceneOriented()
    : m_eOrientation(kCCTransitionOrientationLeftOver)
{
}

CCTransitionSceneOriented::~CCTransitionSceneOriented()
{
}

STAGE2D_TRANSITION_CREATE_ORIENTED(CCTransitionSceneOriented)

bool CCTransitionSceneOriented::initWithDuration(float t, CCScene* scene, tOrientation orientation)
{
    // A refused scene leaves the orientation at its default of left-over.
    if (!CCTransitionScene::initWithDuration(t, scene)) {
        return false;
    }
    // Stored after the base init, which is early enough: sceneOrder doesn't use it, and the flips
    // read it in onEnter.
    m_eOrientation = orientation;
    return true;
}

// ------------------------------------------------------------ roto-zoom, jump-zoom

STAGE2D_TRANSITION_CREATE(CCTransitionRotoZoom)

void CCTransitionRotoZoom::onEnter()
{
    CCTransitionScene::onEnter();

    // Not 0, because the reversed action multiplies the scale: 0.001 times 1000 gives 1, while 0
    // would stay 0.
    m_pInScene->setScale(0.001f);
    m_pOutScene->setScale(1.0f);
    m_pInScene->setAnchorPoint(ccp(0.5f, 0.5f));
    m_pOutScene->setAnchorPoint(ccp(0.5f, 0.5f));

    // With a duration of 2 the out scene spins twice and shrinks during the first second, then
    // waits. The in scene runs this reversed: it waits one second, then grows while spinning back.
    const float half = m_fDuration / 2;
    CCActionInterval* rotoZoom = CCSequence::create(
        CCSpawn::create(CCScaleBy::create(half, 0.001f), CCRotateBy::create(half, 720.0f), nullptr),
        CCDelayTime::create(half), nullptr);

    runOnScene(m_pOutScene, rotoZoom);
    // reverse builds a separate action, so both scenes can run theirs at the same time.
    CCFiniteTimeAction* back = rotoZoom->reverse();
    if (back) {
        runOnScene(m_pInScene, CCSequence::create(back, STAGE2D_FINISH_CALL, nullptr));
    } else {
        finish();
    }
}

STAGE2D_TRANSITION_CREATE(CCTransitionJumpZoom)

void CCTransitionJumpZoom::onEnter()
{
    CCTransitionScene::onEnter();
    CCSize s = CCDirector::sharedDirector()->getWinSize();

    // Waits at half size, one window width to the right, for its jump.
    m_pInScene->setScale(0.5f);
    m_pInScene->setPosition(ccp(s.width, 0));
    m_pInScene->setAnchorPoint(ccp(0.5f, 0.5f));
    m_pOutScene->setAnchorPoint(ccp(0.5f, 0.5f));

    // With a duration of 4 and a width of 480, the out scene shrinks in second 1 and jumps 480 to
    // the left in second 2, in two hops 120 high. The in scene waits through both, jumps from 480
    // to 0 in second 3 and grows in second 4. The jump is shared, so the two uses must not overlap
    // in time.
    const float quarter = m_fDuration / 4;
    // One jump serves both scenes, one after the other.
    CCActionInterval* jump = CCJumpBy::create(quarter, ccp(-s.width, 0), s.width / 4, 2);
    CCActionInterval* scaleIn = CCScaleTo::create(quarter, 1.0f);
    CCActionInterval* scaleOut = CCScaleTo::create(quarter, 0.5f);

    CCActionInterval* jumpZoomOut = CCSequence::create(scaleOut, jump, nullptr);
    CCActionInterval* jumpZoomIn = CCSequence::create(jump, scaleIn, nullptr);
    CCActionInterval* delay = CCDelayTime::create(m_fDuration / 2);

    runOnScene(m_pOutScene, jumpZoomOut);
    runOnScene(m_pInScene, CCSequence::create(delay, jumpZoomIn, STAGE2D_FINISH_CALL, nullptr));
}

// ------------------------------------------------------------ move-in

STAGE2D_TRANSITION_CREATE(CCTransitionMoveInL)

void CCTransitionMoveInL::onEnter()
{
    CCTransitionScene::onEnter();
    // Virtual, and called before the action starts, because a move takes its starting point from
    // where the scene is then. The R, T and B variants override this alone.
    initScenes();

    CCActionInterval* a = action();
    runOnScene(m_pInScene, CCSequence::create(easeActionWithAction(a), STAGE2D_FINISH_CALL, nullptr));
}

CCActionInterval* CCTransitionMoveInL::action()
{
    // An absolute target, so one action serves all four sides.
    return CCMoveTo::create(m_fDuration, ccp(0, 0));
}

CCActionInterval* CCTransitionMoveInL::easeActionWithAction(CCActionInterval* action)
{
    // A rate of 2 starts fast and slows down: after a quarter of the time the scene is already
    // halfway.
    return CCEaseOut::create(action, 2.0f);
}

void CCTransitionMoveInL::initScenes()
{
    CCSize s = CCDirector::sharedDirector()->getWinSize();
    // One full window width to the left, just out of sight.
    m_pInScene->setPosition(ccp(-s.width, 0));
}

STAGE2D_TRANSITION_CREATE(CCTransitionMoveInR)

void CCTransitionMoveInR::initScenes()
{
    CCSize s = CCDirector::sharedDirector()->getWinSize();
    m_pInScene->setPosition(ccp(s.width, 0));
}

STAGE2D_TRANSITION_CREATE(CCTransitionMoveInT)

void CCTransitionMoveInT::initScenes()
{
    CCSize s = CCDirector::sharedDirector()->getWinSize();
    // The y axis points up, so a positive offset lies above the window.
    m_pInScene->setPosition(ccp(0, s.height));
}

STAGE2D_TRANSITION_CREATE(CCTransitionMoveInB)

void CCTransitionMoveInB::initScenes()
{
    CCSize s = CCDirector::sharedDirector()->getWinSize();
    m_pInScene->setPosition(ccp(0, -s.height));
}

// ------------------------------------------------------------ slide-in

STAGE2D_TRANSITION_CREATE(CCTransitionSlideInL)

void CCTransitionSlideInL::onEnter()
{
    CCTransitionScene::onEnter();
    initScenes();

    // Two actions, not one shared, because they run at the same time and an action follows one
    // target at a time.
    CCActionInterval* in = action();
    CCActionInterval* out = action();
    // Both last equally long, so a finish call on the out scene's action is enough.
    runOnScene(m_pInScene, easeActionWithAction(in));
    runOnScene(m_pOutScene, CCSequence::create(easeActionWithAction(out), STAGE2D_FINISH_CALL, nullptr));
}

void CCTransitionSlideInL::sceneOrder()
{
    // The scenes overlap by kSlideAdjust at the seam, and this decides which one shows there.
    m_bIsInSceneOnTop = false;
}

void CCTransitionSlideInL::initScenes()
{
    CCSize s = CCDirector::sharedDirector()->getWinSize();
    // With a width of 480 the in scene starts at -479.5, and the move of 479.5 brings it exactly
    // to 0. A change to this offset has to be made in action as well, in each of the slide
    // variants.
    m_pInScene->setPosition(ccp(-(s.width - kSlideAdjust), 0));
}

CCActionInterval* CCTransitionSlideInL::action()
{
    CCSize s = CCDirector::sharedDirector()->getWinSize();
    // Relative, so the same distance fits both scenes: the in scene ends at 0 and the out scene at
    // 479.5.
    return CCMoveBy::create(m_fDuration, ccp(s.width - kSlideAdjust, 0));
}

CCActionInterval* CCTransitionSlideInL::easeActionWithAction(CCActionInterval* action)
{
    return CCEaseOut::create(action, 2.0f);
}

STAGE2D_TRANSITION_CREATE(CCTransitionSlideInR)

void CCTransitionSlideInR::sceneOrder()
{
    // Has to be set, not left out, since the parent class puts the out scene on top.
    m_bIsInSceneOnTop = true;
}

void CCTransitionSlideInR::initScenes()
{
    CCSize s = CCDirector::sharedDirector()->getWinSize();
    m_pInScene->setPosition(ccp(s.width - kSlideAdjust, 0));
}

CCActionInterval* CCTransitionSlideInR::action()
{
    CCSize s = CCDirector::sharedDirector()->getWinSize();
    // Negative, to mirror the start on the right: 479.5 - 479.5 = 0.
    return CCMoveBy::create(m_fDuration, ccp(-(s.width - kSlideAdjust), 0));
}

STAGE2D_TRANSITION_CREATE(CCTransitionSlideInT)

void CCTransitionSlideInT::sceneOrder()
{
    m_bIsInSceneOnTop = false;
}

void CCTransitionSlideInT::initScenes()
{
    CCSize s = CCDirector::sharedDirector()->getWinSize();
    m_pInScene->setPosition(ccp(0, s.height - kSlideAdjust));
}

CCActionInterval* CCTransitionSlideInT::action()
{
    CCSize s = CCDirector::sharedDirector()->getWinSize();
    // Downwards, from the start above the window.
    return CCMoveBy::create(m_fDuration, ccp(0, -(s.height - kSlideAdjust)));
}

STAGE2D_TRANSITION_CREATE(CCTransitionSlideInB)

void CCTransitionSlideInB::sceneOrder()
{
    // As for the slide from the right, the in scene covers the seam.
    m_bIsInSceneOnTop = true;
}

void CCTransitionSlideInB::initScenes()
{
    CCSize s = CCDirector::sharedDirector()->getWinSize();
    m_pInScene->setPosition(ccp(0, -(s.height - kSlideAdjust)));
}

CCActionInterval* CCTransitionSlideInB::action()
{
    CCSize s = CCDirector::sharedDirector()->getWinSize();
    return CCMoveBy::create(m_fDuration, ccp(0, s.height - kSlideAdjust));
}

// ------------------------------------------------------------ shrink-grow

STAGE2D_TRANSITION_CREATE(CCTransitionShrinkGrow)

void CCTransitionShrinkGrow::onEnter()
{
    CCTransitionScene::onEnter();

    m_pInScene->setScale(0.001f);
    m_pOutScene->setScale(1.0f);
    // The scenes scale about these points: on a width of 480 the in scene grows from x = 320 and
    // the out scene shrinks towards x = 160. The float divisor matters, as 2 / 3 in integers is 0.
    m_pInScene->setAnchorPoint(ccp(2 / 3.0f, 0.5f));
    m_pOutScene->setAnchorPoint(ccp(1 / 3.0f, 0.5f));

    // The small remainder left at 0.01 disappears when finish hides the out scene.
    CCActionInterval* scaleOut = CCScaleTo::create(m_fDuration, 0.01f);
    CCActionInterval* scaleIn = CCScaleTo::create(m_fDuration, 1.0f);

    runOnScene(m_pInScene, easeActionWithAction(scaleIn));
    runOnScene(m_pOutScene, CCSequence::create(easeActionWithAction(scaleOut), STAGE2D_FINISH_CALL, nullptr));
}

CCActionInterval* CCTransitionShrinkGrow::easeActionWithAction(CCActionInterval* action)
{
    return CCEaseOut::create(action, 2.0f);
}

// ------------------------------------------------------------ flips

namespace {

// Start angle and turn, in degrees, of the camera orbit for each scene, with a fixed tilt about x.
struct FlipCameras {
    float inAngleZ, inDeltaZ, inAngleX;
    float outAngleZ, outDeltaZ, outAngleX;
};

// The turn goes one way when the orientation flag is set, the other way
// otherwise.
FlipCameras flipCameras(bool forward, float inAngleX, float outAngleX)
{
    // The out scene turns from 0 to 90, where it is edge-on and can't be seen; the in scene takes
    // over edge-on at 270 and turns to 360, facing front. The other way mirrors this: 0 to -90,
    // then 90 to 0.
    if (forward) {
        return FlipCameras{ 270, 90, inAngleX, 0, 90, outAngleX };
    }
    return FlipCameras{ 90, -90, inAngleX, 0, -90, outAngleX };
}

CCOrbitCamera* camera(float d, float angleZ, float deltaZ, float angleX)
{
    // Takes half the duration, as the scenes turn one after the other. The radius stays at 1 and
    // the x angle keeps its value, both having a change of 0.
    return CCOrbitCamera::create(d / 2, 1, 0, angleZ, deltaZ, angleX, 0);
}

// What a flip runs on its in and out scenes.
struct FlipActions {
    // Plain pointers to autoreleased actions, so the caller has to hand them to runOnScene right
    // away for them to be kept.
    CCAction* in;
    CCAction* out;
};

} // namespace

// The flip transitions share one shape; only the cameras differ.
static FlipActions flipActions(CCTransitionScene* t, CCScene* in, float d, const FlipCameras& c)
{
    // Hidden at once, as it is drawn on top and would cover the out scene. For a duration of 2,
    // the out scene turns away and hides in the first second; then the in scene shows, turns to
    // the front and calls finish.
    in->setVisible(false);
    CCActionInterval* inA = CCSequence::create(CCDelayTime::create(d / 2), CCShow::create(),
                                               camera(d, c.inAngleZ, c.inDeltaZ, c.inAngleX),
                                               CCCallFunc::create(t, callfunc_selector(CCTransitionScene::finish)),
                                               nullptr);
    // The closing delay makes this sequence as long as the in scene's.
    CCActionInterval* outA = CCSequence::create(camera(d, c.outAngleZ, c.outDeltaZ, c.outAngleX), CCHide::create(),
                                                CCDelayTime::create(d / 2), nullptr);
    return FlipActions{ inA, outA };
}

static FlipActions zoomFlipActions(CCTransitionScene* t, CCScene* in, float d, const FlipCameras& c, bool showAgain)
{
    in->setVisible(false);
    // Matches the size to which the out scene shrinks, so the picture keeps its size when they
    // change over at the halfway point.
    in->setScale(0.5f);
    // A spawn pads its shorter part with a delay behind it, so the instant show fires as the turn
    // begins, not at its end.
    CCFiniteTimeAction* inSpawn = CCSpawn::create(camera(d, c.inAngleZ, c.inDeltaZ, c.inAngleX),
                                                  CCScaleTo::create(d / 2, 1), CCShow::create(), nullptr);
    CCFiniteTimeAction* finishCall = CCCallFunc::create(t, callfunc_selector(CCTransitionScene::finish));
    CCActionInterval* inA = showAgain
        ? CCSequence::create(CCDelayTime::create(d / 2), inSpawn, CCShow::create(), finishCall, nullptr)
        : CCSequence::create(CCDelayTime::create(d / 2), inSpawn, finishCall, nullptr);
    CCActionInterval* outA = CCSequence::create(
        CCSpawn::create(camera(d, c.outAngleZ, c.outDeltaZ, c.outAngleX), CCScaleTo::create(d / 2, 0.5f), nullptr),
        CCHide::create(), CCDelayTime::create(d / 2), nullptr);
    return FlipActions{ inA, outA };
}

STAGE2D_TRANSITION_CREATE_ORIENTED(CCTransitionFlipX)

void CCTransitionFlipX::onEnter()
{
    CCTransitionSceneOriented::onEnter();
    const FlipActions a = flipActions(this, m_pInScene, m_fDuration,
                                      flipCameras(m_eOrientation == kCCTransitionOrientationRightOver, 0, 0));
    // Run through runOnScene, so that bringToEnd can stop a flip halfway.
    runOnScene(m_pInScene, a.in);
    runOnScene(m_pOutScene, a.out);
}

STAGE2D_TRANSITION_CREATE_ORIENTED(CCTransitionFlipY)

void CCTransitionFlipY::onEnter()
{
    CCTransitionSceneOriented::onEnter();
    // Up-over and left-over are both 0, right-over and down-over both 1. The value 0 therefore
    // turns forward here and backward in the horizontal flip.
    const FlipActions a = flipActions(this, m_pInScene, m_fDuration,
                                      flipCameras(m_eOrientation == kCCTransitionOrientationUpOver, 90, 90));
    runOnScene(m_pInScene, a.in);
    runOnScene(m_pOutScene, a.out);
}

STAGE2D_TRANSITION_CREATE_ORIENTED(CCTransitionFlipAngular)

void CCTransitionFlipAngular::onEnter()
{
    CCTransitionSceneOriented::onEnter();
    // The opposite tilts of -45 and 45 make the turn run about a slanted axis.
    const FlipActions a = flipActions(this, m_pInScene, m_fDuration,
                                      flipCameras(m_eOrientation == kCCTransitionOrientationRightOver, -45, 45));
    runOnScene(m_pInScene, a.in);
    runOnScene(m_pOutScene, a.out);
}

STAGE2D_TRANSITION_CREATE_ORIENTED(CCTransitionZoomFlipX)

void CCTransitionZoomFlipX::onEnter()
{
    CCTransitionSceneOriented::onEnter();
    const FlipActions a = zoomFlipActions(
        this, m_pInScene, m_fDuration, flipCameras(m_eOrientation == kCCTransitionOrientationRightOver, 0, 0), false);
    runOnScene(m_pInScene, a.in);
    runOnScene(m_pOutScene, a.out);
}

STAGE2D_TRANSITION_CREATE_ORIENTED(CCTransitionZoomFlipY)

void CCTransitionZoomFlipY::onEnter()
{
    CCTransitionSceneOriented::onEnter();
    const FlipActions a = zoomFlipActions(
        this, m_pInScene, m_fDuration, flipCameras(m_eOrientation == kCCTransitionOrientationUpOver, 90, 90), false);
    runOnScene(m_pInScene, a.in);
    runOnScene(m_pOutScene, a.out);
}

STAGE2D_TRANSITION_CREATE_ORIENTED(CCTransitionZoomFlipAngular)

void CCTransitionZoomFlipAngular::onEnter()
{
    CCTransitionSceneOriented::onEnter();
    // Asks for a second show just ahead of the finish call, unlike the other two zoom flips.
    const FlipActions a = zoomFlipActions(
        this, m_pInScene, m_fDuration, flipCameras(m_eOrientation == kCCTransitionOrientationRightOver, -45, 45), true);
    runOnScene(m_pInScene, a.in);
    runOnScene(m_pOutScene, a.out);
}

// ------------------------------------------------------------ fade

CCTransitionFade::CCTransitionFade()
    : m_tColor(ccc4(0, 0, 0, 0))
{
}

CCTransitionFade::~CCTransitionFade()
{
}

CCTransitionFade* CCTransitionFade::create(float duration, CCScene* scene, const ccColor3B& color)
{
    CCTransitionFade* pRet = new CCTransitionFade();
    return autoreleasedOrNull(pRet, pRet->initWithDuration(duration, scene, color));
}

CCTransitionFade* CCTransitionFade::create(float duration, CCScene* scene)
{
    return create(duration, scene, ccBLACK);
}

bool CCTransitionFade::initWithDuration(float t, CCScene* scene, const ccColor3B& color)
{
    // The class name is needed: an unqualified two-argument call would reach the override below,
    // which calls this method again without end.
    if (!CCTransitionScene::initWithDuration(t, scene)) {
        return false;
    }
    // Alpha 0, so the layer starts out clear and the fade-in brings up its opacity.
    m_tColor = ccc4(color.r, color.g, color.b, 0);
    return true;
}

bool CCTransitionFade::initWithDuration(float t, CCScene* scene)
{
    // Sends the two-argument form through the same path, with black as the colour.
    return initWithDuration(t, scene, ccBLACK);
}

void CCTransitionFade::onEnter()
{
    CCTransitionScene::onEnter();

    CCLayerColor* layer = CCLayerColor::create(m_tColor);
    // The in scene is on top by default and would hide the out scene during the first half.
    m_pInScene->setVisible(false);
    if (!layer) {
        // No layer, no fade: finish shows the in scene, which makes this a plain cut.
        finish();
        return;
    }
    addChild(layer, 2, kSceneFade);

    const float half = m_fDuration / 2;
    // The scenes are swapped while the layer is fully opaque. This action runs on the layer,
    // outside the list of runOnScene, so removing the layer in onExit is what stops it.
    layer->runAction(CCSequence::create(CCFadeIn::create(half), STAGE2D_HIDE_OUT_SHOW_IN_CALL,
                                        CCFadeOut::create(half), STAGE2D_FINISH_CALL, nullptr));
}

void CCTransitionFade::onExit()
{
    CCTransitionScene::onExit();
    // with cleanup: the layer's action, cut short, would hold the transition
    removeChildByTag(kSceneFade, true);
}

// ------------------------------------------------------------ cross-fade

STAGE2D_TRANSITION_CREATE(CCTransitionCrossFade)

void CCTransitionCrossFade::draw()
{
    // The layer of still pictures shows both scenes.
}

// A still picture of the scene, centred on the window.
static CCRenderTexture* capture(CCScene* scene, const CCSize& size)
{
    // As large as the window, so the picture covers it when centred.
    CCRenderTexture* texture = CCRenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height));
    if (!texture) {
        return nullptr;
    }
    texture->getSprite()->setAnchorPoint(ccp(0.5f, 0.5f));
    texture->setPosition(ccp(size.width / 2, size.height / 2));
    texture->setAnchorPoint(ccp(0.5f, 0.5f));

    // Whatever is drawn between begin and end goes into the texture instead of the screen.
    texture->begin();
    scene->visit();
    texture->end();
    return texture;
}

void CCTransitionCrossFade::onEnter()
{
    CCTransitionScene::onEnter();

    CCSize size = CCDirector::sharedDirector()->getWinSize();
    CCLayerColor* layer = CCLayerColor::create(ccc4(0, 0, 0, 0));
    // The pictures are taken after the base onEnter, when the in scene has entered. Each step is
    // skipped when the one before gave null, so the single test of outTexture covers all three.
    CCRenderTexture* inTexture = layer ? capture(m_pInScene, size) : nullptr;
    CCRenderTexture* outTexture = inTexture ? capture(m_pOutScene, size) : nullptr;
    if (!outTexture) {
        // Without the pictures there is nothing to fade: cut to the in scene.
        hideOutShowIn();
        finish();
        return;
    }

    // The in picture is added to what is there; the out picture covers it by its own alpha, so the
    // in picture comes through as that alpha falls.
    ccBlendFunc blendIn = { GL_ONE, GL_ONE };
    ccBlendFunc blendOut = { GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA };
    inTexture->getSprite()->setBlendFunc(blendIn);
    outTexture->getSprite()->setBlendFunc(blendOut);

    // Children of equal z are drawn in the order they were added, so the out picture has to come
    // second to lie on top.
    layer->addChild(inTexture);
    layer->addChild(outTexture);

    inTexture->getSprite()->setOpacity(255);
    outTexture->getSprite()->setOpacity(255);

    // Only the out picture fades; the in picture stays opaque beneath it.
    outTexture->getSprite()->runAction(CCSequence::create(CCFadeTo::create(m_fDuration, 0),
                                                          STAGE2D_HIDE_OUT_SHOW_IN_CALL, STAGE2D_FINISH_CALL,
                                                          nullptr));
    addChild(layer, 2, kSceneFade);
}

void CCTransitionCrossFade::onExit()
{
    // with cleanup: the picture's fade, cut short, would hold the transition
    removeChildByTag(kSceneFade, true);
    CCTransitionScene::onExit();
}

// ------------------------------------------------------------ turn-off tiles

STAGE2D_TRANSITION_CREATE(CCTransitionTurnOffTiles)

void CCTransitionTurnOffTiles::sceneOrder()
{
    // The out scene lies on top, so each tile that turns off uncovers the in scene below.
    m_bIsInSceneOnTop = false;
}

void CCTransitionTurnOffTiles::onEnter()
{
    CCTransitionScene::onEnter();

    CCActionInterval* toff = CCTurnOffTiles::create(m_fDuration, tileGridSize());
    // finish only schedules the switch, so the sequence still reaches CCStopGrid, which takes the
    // grid off the out scene.
    runOnScene(m_pOutScene,
               CCSequence::create(easeActionWithAction(toff), STAGE2D_FINISH_CALL, CCStopGrid::create(), nullptr));
}

CCActionInterval* CCTransitionTurnOffTiles::easeActionWithAction(CCActionInterval* action)
{
    // Unchanged here; a subclass can wrap the action in an ease.
    return action;
}

// ------------------------------------------------------------ split

STAGE2D_TRANSITION_CREATE(CCTransitionSplitCols)

void CCTransitionSplitCols::onEnter()
{
    CCTransitionScene::onEnter();
    // Hidden until the swap, so the first half splits the out scene's picture.
    m_pInScene->setVisible(false);

    // The columns fly apart with the out scene, the scenes swap while they are away, and the
    // reversed action brings them back with the in scene. Without a reverse the sequence ends at
    // the swap.
    CCActionInterval* split = action();
    CCFiniteTimeAction* back = split->reverse();
    CCActionInterval* seq = back ? CCSequence::create(split, STAGE2D_HIDE_OUT_SHOW_IN_CALL, back, nullptr)
                                 : CCSequence::create(split, STAGE2D_HIDE_OUT_SHOW_IN_CALL, nullptr);

    // The transition's own grid captures both scenes as it draws them.
    runAction(CCSequence::create(easeActionWithAction(seq), STAGE2D_FINISH_CALL, CCStopGrid::create(), nullptr));
}

CCActionInterval* CCTransitionSplitCols::action()
{
    // Half the duration, because the action is played once forward and once reversed.
    return CCSplitCols::create(m_fDuration / 2, 3);
}

CCActionInterval* CCTransitionSplitCols::easeActionWithAction(CCActionInterval* action)
{
    // The ease spans the whole way out and back, not each half.
    return CCEaseInOut::create(action, 3.0f);
}

STAGE2D_TRANSITION_CREATE(CCTransitionSplitRows)

CCActionInterval* CCTransitionSplitRows::action()
{
    // The same half duration, for the same reason; the rest comes from the column version.
    return CCSplitRows::create(m_fDuration / 2, 3);
}

// ------------------------------------------------------------ fade tiles

STAGE2D_TRANSITION_CREATE(CCTransitionFadeTR)

void CCTransitionFadeTR::sceneOrder()
{
    // The fading tiles belong to the out scene and have to lie over the in scene.
    m_bIsInSceneOnTop = false;
}

void CCTransitionFadeTR::onEnter()
{
    CCTransitionScene::onEnter();

    // Virtual: the BL, Up and Down variants override this step alone to choose the direction of
    // the fade.
    CCActionInterval* action = actionWithSize(tileGridSize());
    runOnScene(m_pOutScene,
               CCSequence::create(easeActionWithAction(action), STAGE2D_FINISH_CALL, CCStopGrid::create(), nullptr));
}

CCActionInterval* CCTransitionFadeTR::actionWithSize(const CCSize& size)
{
    // Overrides have to keep the full duration too, as the finish call follows directly on this
    // action.
    return CCFadeOutTRTiles::create(m_fDuration, size);
}

CCActionInterval* CCTransitionFadeTR::easeActionWithAction(CCActionInterval* action)
{
    return action;
}

STAGE2D_TRANSITION_CREATE(CCTransitionFadeBL)

CCActionInterval* CCTransitionFadeBL::actionWithSize(const CCSize& size)
{
    return CCFadeOutBLTiles::create(m_fDuration, size);
}

STAGE2D_TRANSITION_CREATE(CCTransitionFadeUp)

CCActionInterval* CCTransitionFadeUp::actionWithSize(const CCSize& size)
{
    return CCFadeOutUpTiles::create(m_fDuration, size);
}

STAGE2D_TRANSITION_CREATE(CCTransitionFadeDown)

CCActionInterval* CCTransitionFadeDown::actionWithSize(const CCSize& size)
{
    return CCFadeOutDownTiles::create(m_fDuration, size);
}

NS_CC_END
