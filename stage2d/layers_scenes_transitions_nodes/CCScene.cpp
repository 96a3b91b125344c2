/*
 * Joins the touch dispatcher to the layers of a running root scene. Entering, leaving and flipping
 * the touch switch add or remove the scene as a delegate, and each single-touch callback then
 * forwards its phase to distributeTouchEvent, inherited from CCLayer. Registration depends on
 * three things together: running, switch on, no parent.
 */
#include "layers_scenes_transitions_nodes/CCScene.h"

#include "CCDirector.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

NS_CC_BEGIN

CCScene::CCScene()
{
    setTouchEnabled(true);
    // Set before any registration, because a registration already made keeps the mode it was made
    // with.
    setTouchMode(kCCTouchesOneByOne);
    m_bIgnoreAnchorPointForPosition = true;
    setAnchorPoint(ccp(0.5f, 0.5f));
}

CCScene::~CCScene()
{
}

CCScene* CCScene::create()
{
    CCScene* pRet = new CCScene();
    if (pRet->init()) {
        // The caller gets an autoreleased scene and must retain it to keep it.
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCScene::init()
{
    CCDirector* pDirector = CCDirector::sharedDirector();
    if (!pDirector) {
        return false;
    }
    setContentSize(pDirector->getWinSize());
    return true;
}

void CCScene::onEnter()
{
    CCLayer::onEnter();
    // as its switch stands once it runs (its handlers may have turned it)
    if (m_bRunning && isTouchEnabled() && !m_pParent) {
        registerWithTouchDispatcher();
    }
}

void CCScene::onExit()
{
    // whatever its switch says: the dispatcher's entry would keep it alive
    // and hand it touches off the stage
    if (CCTouchDispatcher* pDispatcher = CCDirector::sharedDirector()->getTouchDispatcher()) {
        pDispatcher->removeDelegate(this);
    }
    CCLayer::onExit();
}

void CCScene::touchEnabledChanged()
{
    // Off the stage only the stored switch changes; onEnter reads it later and registers then.
    if (m_bRunning && !m_pParent) {
        if (CCTouchDispatcher* pDispatcher = CCDirector::sharedDirector()->getTouchDispatcher()) {
            if (isTouchEnabled()) {
                registerWithTouchDispatcher();
            } else {
                // (its touches end for it with their cancel)
                pDispatcher->removeDelegate(this);
            }
        }
    }
    CCLayer::touchEnabledChanged();
}

bool CCScene::ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent)
{
    if (m_pParent) {
        return false;
    }
    // The result is the claim: on false the dispatcher sends this scene no later phase of that
    // touch.
    return distributeTouchEvent(pTouch, pEvent, CCTOUCHBEGAN);
}

void CCScene::ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent)
{
    distributeTouchEvent(pTouch, pEvent, CCTOUCHMOVED);
}

void CCScene::ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent)
{
    distributeTouchEvent(pTouch, pEvent, CCTOUCHENDED);
}

void CCScene::ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent)
{
    distributeTouchEvent(pTouch, pEvent, CCTOUCHCANCELLED);
}

// The empty set handlers replace CCLayer's, so touch sets never reach a script handler through a
// scene.
void CCScene::ccTouchesBegan(CCSet* pTouches, CCEvent* pEvent)
{
}

void CCScene::ccTouchesMoved(CCSet* pTouches, CCEvent* pEvent)
{
}

void CCScene::ccTouchesEnded(CCSet* pTouches, CCEvent* pEvent)
{
}

void CCScene::ccTouchesCancelled(CCSet* pTouches, CCEvent* pEvent)
{
}

NS_CC_END
