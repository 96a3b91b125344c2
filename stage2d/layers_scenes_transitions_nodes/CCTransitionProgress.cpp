/*
 * Draws one scene into a render texture and animates a progress timer over that picture until
 * finish is called. The base onEnter drives the whole path and leaves two choices to virtual
 * hooks: setupTransition names the scene to capture and the percentage range, and
 * progressTimerNodeWithRenderTexture builds the timer. The subclasses take a centred timer from
 * timerForPicture and shape it with radial or bar. A null texture or timer ends the transition at
 * once.
 */
#include "layers_scenes_transitions_nodes/CCTransitionProgress.h"

#include "CCDirector.h"
#include "actions/CCActionInstant.h"
#include "actions/CCActionInterval.h"
#include "actions/CCActionProgressTimer.h"
#include "misc_nodes/CCProgressTimer.h"
#include "misc_nodes/CCRenderTexture.h"
#include "sprite_nodes/CCSprite.h"
#include "support/CCPointExtension.h"

NS_CC_BEGIN

const int CCTransitionProgress::kTimerTag;

CCTransitionProgress::CCTransitionProgress()
    : m_fTo(0.0f)
    , m_fFrom(0.0f)
    , m_pSceneToBeModified(nullptr)
{
}

CCTransitionProgress* CCTransitionProgress::create(float t, CCScene* scene)
{
    CCTransitionProgress* pRet = new CCTransitionProgress();
    if (pRet->initWithDuration(t, scene)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

void CCTransitionProgress::onEnter()
{
    CCTransitionScene::onEnter();
    // Has to come before the capture and the action below, which read the scene and the two
    // percentages it sets.
    setupTransition();

    CCSize size = CCDirector::sharedDirector()->getWinSize();
    CCRenderTexture* texture = CCRenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height));
    if (!texture) {
        // Nothing to wipe with: cut to the in scene.
        finish();
        return;
    }
    texture->getSprite()->setAnchorPoint(ccp(0.5f, 0.5f));
    texture->setPosition(ccp(size.width / 2, size.height / 2));
    texture->setAnchorPoint(ccp(0.5f, 0.5f));

    // Opaque black goes in first, so parts of the window that the scene does not paint come out
    // black in the picture instead of see-through.
    texture->clear(0, 0, 0, 1);
    texture->begin();
    m_pSceneToBeModified->visit();
    texture->end();

    // The picture now stands for the out scene.
    if (m_pSceneToBeModified == m_pOutScene) {
        // Comes after the capture, since a hidden scene would draw nothing into the texture.
        // Without it the shrinking picture would uncover the very scene it was taken from. When
        // the in scene was captured, this is skipped and the out scene stays in view.
        hideOutShowIn();
    }

    CCProgressTimer* node = progressTimerNodeWithRenderTexture(texture);
    if (!node) {
        finish();
        return;
    }
    // The percentage runs evenly over the duration: from 100 to 0 in 2 seconds, it stands at 50
    // after 1 second. finish follows in the same sequence, so it cannot come before the wipe is
    // complete.
    node->runAction(CCSequence::create(CCProgressFromTo::create(m_fDuration, m_fFrom, m_fTo),
                                       CCCallFunc::create(this, callfunc_selector(CCTransitionScene::finish)),
                                       nullptr));
    addChild(node, 2, kTimerTag);
}

void CCTransitionProgress::onExit()
{
    // Removing with cleanup also stops the timer's sequence, so a transition that leaves early
    // gets no late call to finish.
    removeChildByTag(kTimerTag, true);
    CCTransitionScene::onExit();
}

void CCTransitionProgress::sceneOrder()
{
    m_bIsInSceneOnTop = false;
}

void CCTransitionProgress::setupTransition()
{
    // The default suits timers that start full and shrink. A subclass that captures the in scene
    // has to turn the range round as well, and its timer has to start at the same percentage as
    // m_fFrom.
    m_pSceneToBeModified = m_pOutScene;
    m_fFrom = 100;
    m_fTo = 0;
}

CCProgressTimer* CCTransitionProgress::progressTimerNodeWithRenderTexture(CCRenderTexture* texture)
{
    return nullptr;
}

CCProgressTimer* CCTransitionProgress::timerForPicture(CCRenderTexture* texture)
{
    CCSize size = CCDirector::sharedDirector()->getWinSize();
    CCProgressTimer* node = CCProgressTimer::create(texture->getSprite());
    if (!node) {
        return nullptr;
    }
    // The render texture's picture is upside down.
    node->getSprite()->setFlipY(true);
    node->setPosition(ccp(size.width / 2, size.height / 2));
    node->setAnchorPoint(ccp(0.5f, 0.5f));
    return node;
}

// Each subclass needs its own create: the inherited one would build a plain CCTransitionProgress,
// whose null timer ends the transition on entry.
#define STAGE2D_PROGRESS_CREATE(Class)                                                                                 \
    Class* Class::create(float t, CCScene* scene)                                                                      \
    {                                                                                                                  \
        Class* pRet = new Class();                                                                                     \
        if (pRet->initWithDuration(t, scene)) {                                                                        \
            pRet->autorelease();                                                                                       \
            return pRet;                                                                                               \
        }                                                                                                              \
        delete pRet;                                                                                                   \
        return nullptr;                                                                                                \
    }

// Passes a null timer through, so that onEnter can deal with it. The timer starts full because the
// picture has to cover the window until the action's first step.
static CCProgressTimer* radial(CCProgressTimer* node, bool reverse)
{
    if (node) {
        node->setType(kCCProgressTimerTypeRadial);
        // A fresh timer has no geometry to rebuild yet.
        node->setReverseDirection(reverse);
        node->setPercentage(100);
    }
    return node;
}

// Passes null through like radial. A rate of 1 lets an axis follow the percentage and 0 keeps it
// at full length; the midpoint is where the remaining part gathers.
static CCProgressTimer* bar(CCProgressTimer* node, const CCPoint& midpoint, const CCPoint& rate, float percentage)
{
    if (node) {
        node->setType(kCCProgressTimerTypeBar);
        node->setMidpoint(midpoint);
        node->setBarChangeRate(rate);
        node->setPercentage(percentage);
    }
    return node;
}

STAGE2D_PROGRESS_CREATE(CCTransitionProgressRadialCCW)

CCProgressTimer* CCTransitionProgressRadialCCW::progressTimerNodeWithRenderTexture(CCRenderTexture* texture)
{
    return radial(timerForPicture(texture), false);
}

STAGE2D_PROGRESS_CREATE(CCTransitionProgressRadialCW)

CCProgressTimer* CCTransitionProgressRadialCW::progressTimerNodeWithRenderTexture(CCRenderTexture* texture)
{
    return radial(timerForPicture(texture), true);
}

STAGE2D_PROGRESS_CREATE(CCTransitionProgressHorizontal)

CCProgressTimer* CCTransitionProgressHorizontal::progressTimerNodeWithRenderTexture(CCRenderTexture* texture)
{
    // Only the width changes, towards the right edge: at 25 percent the rightmost quarter of the
    // picture is left.
    return bar(timerForPicture(texture), ccp(1, 0), ccp(1, 0), 100);
}

STAGE2D_PROGRESS_CREATE(CCTransitionProgressVertical)

CCProgressTimer* CCTransitionProgressVertical::progressTimerNodeWithRenderTexture(CCRenderTexture* texture)
{
    // Only the height changes, towards the bottom edge, so the picture is cleared from the top
    // down.
    return bar(timerForPicture(texture), ccp(0, 0), ccp(0, 1), 100);
}

STAGE2D_PROGRESS_CREATE(CCTransitionProgressInOut)

CCProgressTimer* CCTransitionProgressInOut::progressTimerNodeWithRenderTexture(CCRenderTexture* texture)
{
    // Starts empty, to match m_fFrom, so the whole in scene does not flash up before the first
    // step. Both axes grow from the middle: at 50 percent the picture has half the width and half
    // the height.
    return bar(timerForPicture(texture), ccp(0.5f, 0.5f), ccp(1, 1), 0);
}

void CCTransitionProgressInOut::sceneOrder()
{
    m_bIsInSceneOnTop = false;
}

void CCTransitionProgressInOut::setupTransition()
{
    m_pSceneToBeModified = m_pInScene;
    m_fFrom = 0;
    m_fTo = 100;
}

STAGE2D_PROGRESS_CREATE(CCTransitionProgressOutIn)

CCProgressTimer* CCTransitionProgressOutIn::progressTimerNodeWithRenderTexture(CCRenderTexture* texture)
{
    // The same centred shape run the other way: with the inherited range of 100 to 0, the out
    // scene's picture shrinks into the middle.
    return bar(timerForPicture(texture), ccp(0.5f, 0.5f), ccp(1, 1), 100);
}

NS_CC_END
