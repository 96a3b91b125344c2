/*
 * Implements actions that do their whole work in one call. A step ignores the elapsed time and
 * calls update(1), and the subclass's update then acts on m_pTarget, which startWithTarget must
 * have set before. Composite actions skip step and call update directly. Copying runs down the
 * class chain: each copyWithZone passes its zone to the base, so that every level fills in the
 * same object, and then adds its own parameters. The callback actions also own a reference to
 * their selector target and a script handler id, both given up on destruction.
 */
#include "actions/CCActionInstant.h"

#include <cctype>
#include <typeinfo>

#include "actions/CCActionMaking.h"
#include "actions/CCZoneCopy.h"
#include "base_nodes/CCNode.h"
#include "script_support/CCScriptSupport.h"
#include "sprite_nodes/CCSprite.h"

NS_CC_BEGIN

namespace {

// May return null when no engine is installed, so each caller tests the result before using it.
CCScriptEngineProtocol* installedScriptEngine()
{
    return CCScriptEngineManager::sharedManager()->getScriptEngine();
}

// ---- flips: they drive sprites only

bool isSprite(CCNode* pNode)
{
    // The cast also yields null for a null node, so a missing target counts as not being a sprite.
    return dynamic_cast<CCSprite*>(pNode) != nullptr;
}

enum FlipAxis { kFlipAxisX, kFlipAxisY };

void setFlip(CCNode* pSprite, FlipAxis axis, bool flip)
{
    // Unchecked cast: callers must have established with isSprite that the node is a sprite.
    CCSprite* sprite = static_cast<CCSprite*>(pSprite);
    if (axis == kFlipAxisX) {
        sprite->setFlipX(flip);
    } else {
        sprite->setFlipY(flip);
    }
}

}  // namespace

// --------------------------------------------------------- CCActionInstant

CCActionInstant::CCActionInstant()
{
}

CCActionInstant::~CCActionInstant()
{
}

CCObject* CCActionInstant::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCActionInstant> c(pZone);
    // The base gets c.zone rather than pZone, so it works on the object made here instead of
    // creating another one.
    CCFiniteTimeAction::copyWithZone(c.zone);
    return c.object;
}

bool CCActionInstant::isDone()
{
    // True even before the first step. CCSequence relies on this to avoid updating an instant
    // action again once it has run.
    return true;
}

void CCActionInstant::step(float dt)
{
    // Passing 1 means finished, the same value a composite passes when it completes an action, so
    // both ways of driving lead to the same result.
    update(1);
}

void CCActionInstant::update(float t)
{
}

CCFiniteTimeAction* CCActionInstant::reverse()
{
    // For an action without an opposite, running it again is the best reverse. CCPlace and the
    // callback actions keep this behaviour.
    return static_cast<CCFiniteTimeAction*>(copy()->autorelease());
}

// ------------------------------------------------------------------ CCShow

CCShow* CCShow::create()
{
    return autoreleased(new CCShow());
}

CCObject* CCShow::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCShow> c(pZone);
    CCActionInstant::copyWithZone(c.zone);
    return c.object;
}

void CCShow::update(float t)
{
    if (m_pTarget) {
        m_pTarget->setVisible(true);
    }
}

CCFiniteTimeAction* CCShow::reverse()
{
    return CCHide::create();
}

// ------------------------------------------------------------------ CCHide

CCHide* CCHide::create()
{
    return autoreleased(new CCHide());
}

CCObject* CCHide::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCHide> c(pZone);
    CCActionInstant::copyWithZone(c.zone);
    return c.object;
}

void CCHide::update(float t)
{
    if (m_pTarget) {
        m_pTarget->setVisible(false);
    }
}

CCFiniteTimeAction* CCHide::reverse()
{
    return CCShow::create();
}

// ------------------------------------------------------ CCToggleVisibility

CCToggleVisibility* CCToggleVisibility::create()
{
    return autoreleased(new CCToggleVisibility());
}

CCObject* CCToggleVisibility::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCToggleVisibility> c(pZone);
    CCActionInstant::copyWithZone(c.zone);
    return c.object;
}

void CCToggleVisibility::update(float t)
{
    if (m_pTarget) {
        // Reads the state at the moment it runs, so two runs in a row bring back the first state.
        m_pTarget->setVisible(!m_pTarget->isVisible());
    }
}

// ----------------------------------------------------------------- CCFlipX

CCFlipX::CCFlipX()
    : m_bFlipX(false)
    , m_bTargetIsSprite(false)
{
}

CCFlipX* CCFlipX::create(bool x)
{
    CCFlipX* pRet = new CCFlipX();
    pRet->initWithFlipX(x);
    return autoreleased(pRet);
}

bool CCFlipX::initWithFlipX(bool x)
{
    m_bFlipX = x;
    return true;
}

CCObject* CCFlipX::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCFlipX> c(pZone);
    CCActionInstant::copyWithZone(c.zone);
    // Only the flip value is carried over. Whether the target is a sprite is found out again when
    // the copy is started.
    c.object->initWithFlipX(m_bFlipX);
    return c.object;
}

void CCFlipX::startWithTarget(CCNode* pTarget)
{
    CCActionInstant::startWithTarget(pTarget);
    // Tested once per start, which spares update the dynamic cast and makes the static cast in
    // setFlip valid.
    m_bTargetIsSprite = isSprite(pTarget);
}

void CCFlipX::update(float t)
{
    // Both tests are needed: the sprite flag is not cleared when the action stops, while the
    // target may be gone by then.
    if (m_pTarget && m_bTargetIsSprite) {
        setFlip(m_pTarget, kFlipAxisX, m_bFlipX);
    }
}

CCFiniteTimeAction* CCFlipX::reverse()
{
    // Reverses the flag, not the sprite's earlier state: the reverse of CCFlipX(true) sets false
    // even on a sprite that was flipped beforehand.
    return create(!m_bFlipX);
}

// ----------------------------------------------------------------- CCFlipY

CCFlipY::CCFlipY()
    : m_bFlipY(false)
    , m_bTargetIsSprite(false)
{
}

CCFlipY* CCFlipY::create(bool y)
{
    CCFlipY* pRet = new CCFlipY();
    pRet->initWithFlipY(y);
    return autoreleased(pRet);
}

bool CCFlipY::initWithFlipY(bool y)
{
    m_bFlipY = y;
    return true;
}

CCObject* CCFlipY::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCFlipY> c(pZone);
    CCActionInstant::copyWithZone(c.zone);
    c.object->initWithFlipY(m_bFlipY);
    return c.object;
}

void CCFlipY::startWithTarget(CCNode* pTarget)
{
    CCActionInstant::startWithTarget(pTarget);
    m_bTargetIsSprite = isSprite(pTarget);
}

void CCFlipY::update(float t)
{
    if (m_pTarget && m_bTargetIsSprite) {
        // Sets the flip outright instead of toggling it, so running the action twice changes
        // nothing more.
        setFlip(m_pTarget, kFlipAxisY, m_bFlipY);
    }
}

CCFiniteTimeAction* CCFlipY::reverse()
{
    return create(!m_bFlipY);
}

// ----------------------------------------------------------------- CCPlace

CCPlace* CCPlace::create(const CCPoint& pos)
{
    CCPlace* pRet = new CCPlace();
    pRet->initWithPosition(pos);
    return autoreleased(pRet);
}

bool CCPlace::initWithPosition(const CCPoint& pos)
{
    m_tPosition = pos;
    return true;
}

CCObject* CCPlace::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCPlace> c(pZone);
    CCActionInstant::copyWithZone(c.zone);
    c.object->initWithPosition(m_tPosition);
    return c.object;
}

void CCPlace::update(float t)
{
    if (m_pTarget) {
        m_pTarget->setPosition(m_tPosition);
    }
}

// -------------------------------------------------------------- CCCallFunc

CCCallFunc::CCCallFunc()
    : m_pSelectorTarget(nullptr)
    , m_nScriptHandler(0)
    , m_pCallFunc(nullptr)
{
}

CCCallFunc::~CCCallFunc()
{
    // An id of 0 means that there is no script function. The id belongs to this action alone, so
    // giving it back cannot disturb a copy.
    if (m_nScriptHandler) {
        if (CCScriptEngineProtocol* pEngine = installedScriptEngine()) {
            pEngine->removeScriptHandler(m_nScriptHandler);
        }
    }
    CC_SAFE_RELEASE(m_pSelectorTarget);
}

CCCallFunc* CCCallFunc::create(CCObject* pSelectorTarget, SEL_CallFunc selector)
{
    CCCallFunc* pRet = new CCCallFunc();
    // A null selector target does not make creation fail; execute then leaves out the native call.
    if (pRet->initWithTarget(pSelectorTarget)) {
        pRet->m_pCallFunc = selector;
        return autoreleased(pRet);
    }
    delete pRet;
    return nullptr;
}

CCCallFunc* CCCallFunc::create(int nHandler)
{
    CCCallFunc* pRet = new CCCallFunc();
    // The action takes over the id and will remove it on destruction, so the same id must not be
    // given to a second action.
    pRet->m_nScriptHandler = nHandler;
    return autoreleased(pRet);
}

bool CCCallFunc::initWithTarget(CCObject* pSelectorTarget)
{
    setTargetCallback(pSelectorTarget);
    return true;
}

void CCCallFunc::setTargetCallback(CCObject* pSel)
{
    if (pSel != m_pSelectorTarget) {
        // Retaining comes first because the old target may hold the last other reference to the
        // new one.
        CC_SAFE_RETAIN(pSel);
        CC_SAFE_RELEASE(m_pSelectorTarget);
        m_pSelectorTarget = pSel;
    }
}

int CCCallFunc::copyScriptHandler() const
{
    if (m_nScriptHandler > 0) {
        if (CCScriptEngineProtocol* pEngine = installedScriptEngine()) {
            // A fresh id for the same script function lets the original and the copy each remove
            // their own. Without an engine the copy gets 0 and makes no script call.
            return pEngine->reallocateScriptHandler(m_nScriptHandler);
        }
    }
    return 0;
}

CCObject* CCCallFunc::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCCallFunc> c(pZone);
    CCActionInstant::copyWithZone(c.zone);
    c.object->initWithTarget(m_pSelectorTarget);
    c.object->m_pCallFunc = m_pCallFunc;
    c.object->m_nScriptHandler = copyScriptHandler();
    return c.object;
}

void CCCallFunc::update(float t)
{
    // Goes through the virtual execute, so CCCallFuncN changes only the call itself. The callback
    // runs once for each update, whatever t is.
    execute();
}

void CCCallFunc::execute()
{
    if (m_pCallFunc && m_pSelectorTarget) {
        (m_pSelectorTarget->*m_pCallFunc)();
    }
    if (m_nScriptHandler) {
        if (CCScriptEngineProtocol* pEngine = installedScriptEngine()) {
            pEngine->executeCallFuncActionEvent(this);
        }
    }
}

// ------------------------------------------------------------- CCCallFuncN

CCCallFuncN::CCCallFuncN()
    : m_pCallFuncN(nullptr)
{
}

CCCallFuncN* CCCallFuncN::create(CCObject* pSelectorTarget, SEL_CallFuncN selector)
{
    CCCallFuncN* pRet = new CCCallFuncN();
    if (pRet->initWithTarget(pSelectorTarget, selector)) {
        return autoreleased(pRet);
    }
    delete pRet;
    return nullptr;
}

CCCallFuncN* CCCallFuncN::create(int nHandler)
{
    CCCallFuncN* pRet = new CCCallFuncN();
    pRet->m_nScriptHandler = nHandler;
    return autoreleased(pRet);
}

bool CCCallFuncN::initWithTarget(CCObject* pSelectorTarget, SEL_CallFuncN selector)
{
    CCCallFunc::initWithTarget(pSelectorTarget);
    m_pCallFuncN = selector;
    return true;
}

CCObject* CCCallFuncN::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCCallFuncN> c(pZone);
    CCCallFunc::copyWithZone(c.zone);
    // CCCallFunc has already copied the selector target and the script handler. Setting the same
    // target again changes no reference count; this call is there for the node selector.
    c.object->initWithTarget(m_pSelectorTarget, m_pCallFuncN);
    return c.object;
}

// Replaces the base version completely, so a plain selector held in m_pCallFunc is not called from
// here.
void CCCallFuncN::execute()
{
    if (m_pCallFuncN && m_pSelectorTarget) {
        // g++ 12 with the sanitizers miscompiles a member argument of a call
        // through a member-function pointer: pass a local
        CCObject* pSelectorTarget = m_pSelectorTarget;
        SEL_CallFuncN pCallback = m_pCallFuncN;
        CCNode* pNode = m_pTarget;
        (pSelectorTarget->*pCallback)(pNode);
    }
    if (m_nScriptHandler) {
        if (CCScriptEngineProtocol* pEngine = installedScriptEngine()) {
            pEngine->executeCallFuncActionEvent(this, m_pTarget);
        }
    }
}

long CCCallFuncN::getClassTypeInfo()
{
    return classTypeInfoOf<CCCallFunc>();
}

NS_CC_END
