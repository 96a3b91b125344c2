/*
 * Implements the layer that takes touch, key and accelerometer input, and its variants: with
 * colour and opacity, a filled rectangle, a gradient, and a stack showing one layer at a time.
 * Accelerometer and keypad are joined in onEnter and left in onExit, so their flags act at once
 * only while the layer runs. A layer can also pass touches on: a began picks another layer and
 * stores it in a slot by touch id, and later phases follow that slot until the touch ends. In the
 * drawn layers, updateColor refills the vertex colours that draw hands to OpenGL.
 */
#include "layers_scenes_transitions_nodes/CCLayer.h"

#include <cmath>
#include <cstdarg>

#include "CCDirector.h"
#include "base_nodes/CCNodeRGBA.h"
#include "cocoa/CCArray.h"
#include "keypad_dispatcher/CCKeypadDispatcher.h"
#include "platform/CCAccelerometer.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "support/CCPointExtension.h"
#include "support/CCScopeExit.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

NS_CC_BEGIN

// ----------------------------------------------------------------- CCLayer

CCLayer::CCLayer()
    : m_bAccelerometerEnabled(false)
    , m_bKeypadEnabled(false)
    , m_pScriptTouchHandlerEntry(nullptr)
    , m_pScriptKeypadHandlerEntry(nullptr)
    , m_pScriptAccelerateHandlerEntry(nullptr)
    , m_nTouchPriority(0)
    , m_eTouchMode(kCCTouchesAllAtOnce)
    , m_pDistributeTargets(nullptr)
{
    // Together these make the position place the lower left corner, while scaling and rotation
    // still turn about the middle of the layer.
    m_bIgnoreAnchorPointForPosition = true;
    setAnchorPoint(ccp(0.5f, 0.5f));
}

CCLayer::~CCLayer()
{
    // Here the slots only drop their references. The cancels belong to onExit, where the targets
    // are still running.
    clearDistributeTargets();
    unregisterScriptTouchHandler();
    unregisterScriptKeypadHandler();
    unregisterScriptAccelerateHandler();
}

CCLayer* CCLayer::create()
{
    CCLayer* pRet = new CCLayer();
    if (pRet->init()) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCLayer::init()
{
    // The whole window by default; subclasses with a size of their own set it after this call.
    setContentSize(CCDirector::sharedDirector()->getWinSize());
    m_bAccelerometerEnabled = false;
    return true;
}

// ---- touch registration

void CCLayer::registerWithTouchDispatcher()
{
    CCTouchDispatcher* pDispatcher = CCDirector::sharedDirector()->getTouchDispatcher();
    if (!pDispatcher) {
        return;
    }
    // A script handler's own mode, priority and swallowing take the place of m_eTouchMode and
    // m_nTouchPriority.
    if (m_pScriptTouchHandlerEntry) {
        if (m_pScriptTouchHandlerEntry->isMultiTouches()) {
            pDispatcher->addStandardDelegate(this, 0);
        } else {
            pDispatcher->addTargetedDelegate(this, m_pScriptTouchHandlerEntry->getPriority(),
                                             m_pScriptTouchHandlerEntry->getSwallowsTouches());
        }
        return;
    }
    if (m_eTouchMode == kCCTouchesAllAtOnce) {
        // The priority setting counts only for touches delivered one by one; this kind is
        // registered at 0 whatever m_nTouchPriority says.
        pDispatcher->addStandardDelegate(this, 0);
    } else {
        // The last argument makes the layer swallow a touch that its ccTouchBegan accepts, so
        // delegates after it do not get it.
        pDispatcher->addTargetedDelegate(this, m_nTouchPriority, true);
    }
}

// Only stores the handler. registerWithTouchDispatcher reads it, so a registration already made
// stays as it was.
void CCLayer::registerScriptTouchHandler(int nHandler, bool bIsMultiTouches, int nPriority, bool bSwallowsTouches)
{
    unregisterScriptTouchHandler();
    m_pScriptTouchHandlerEntry =
        CCTouchScriptHandlerEntry::create(nHandler, bIsMultiTouches, nPriority, bSwallowsTouches);
    // create gives an autoreleased entry; this reference keeps it until it is unregistered.
    m_pScriptTouchHandlerEntry->retain();
}

void CCLayer::unregisterScriptTouchHandler()
{
    // Leaves the pointer null, so unregistering twice, or first registering and then destroying
    // the layer, releases each entry once.
    CC_SAFE_RELEASE_NULL(m_pScriptTouchHandlerEntry);
}

void CCLayer::registerScriptKeypadHandler(int nHandler)
{
    unregisterScriptKeypadHandler();
    m_pScriptKeypadHandlerEntry = CCScriptHandlerEntry::create(nHandler);
    m_pScriptKeypadHandlerEntry->retain();
}

void CCLayer::unregisterScriptKeypadHandler()
{
    CC_SAFE_RELEASE_NULL(m_pScriptKeypadHandlerEntry);
}

void CCLayer::registerScriptAccelerateHandler(int nHandler)
{
    unregisterScriptAccelerateHandler();
    m_pScriptAccelerateHandlerEntry = CCScriptHandlerEntry::create(nHandler);
    m_pScriptAccelerateHandlerEntry->retain();
}

void CCLayer::unregisterScriptAccelerateHandler()
{
    CC_SAFE_RELEASE_NULL(m_pScriptAccelerateHandlerEntry);
}

// Like the priority, this is read at the next registration and does not change a current one.
void CCLayer::setTouchMode(ccTouchesMode mode)
{
    m_eTouchMode = mode;
}

int CCLayer::getTouchMode()
{
    return m_eTouchMode;
}

void CCLayer::setTouchPriority(int priority)
{
    m_nTouchPriority = priority;
}

int CCLayer::getTouchPriority()
{
    return m_nTouchPriority;
}

// ---- accelerometer and keypad

bool CCLayer::isAccelerometerEnabled()
{
    return m_bAccelerometerEnabled;
}

void CCLayer::setAccelerometerEnabled(bool enabled)
{
    if (enabled == m_bAccelerometerEnabled) {
        return;
    }
    m_bAccelerometerEnabled = enabled;
    // Outside the running tree the flag is only stored, and onEnter acts on it later.
    if (m_bRunning) {
        if (CCAccelerometer* pAccelerometer = CCDirector::sharedDirector()->getAccelerometer()) {
            pAccelerometer->setDelegate(enabled ? this : nullptr);
        }
    }
}

void CCLayer::setAccelerometerInterval(double interval)
{
    // The interval is not stored: set while the layer is disabled or not running, it is dropped
    // and has to be given again.
    if (m_bAccelerometerEnabled && m_bRunning) {
        if (CCAccelerometer* pAccelerometer = CCDirector::sharedDirector()->getAccelerometer()) {
            pAccelerometer->setAccelerometerInterval(static_cast<float>(interval));
        }
    }
}

void CCLayer::didAccelerate(CCAcceleration* pAccelerationValue)
{
    if (CCScriptEngineProtocol* pEngine = scriptEngineForEvents()) {
        pEngine->executeAccelerometerEvent(this, pAccelerationValue);
    }
}

bool CCLayer::isKeypadEnabled()
{
    return m_bKeypadEnabled;
}

void CCLayer::setKeypadEnabled(bool enabled)
{
    // Besides saving work, this keeps a running layer from being added to the keypad dispatcher
    // twice.
    if (enabled == m_bKeypadEnabled) {
        return;
    }
    m_bKeypadEnabled = enabled;
    if (m_bRunning) {
        if (CCKeypadDispatcher* pDispatcher = CCDirector::sharedDirector()->getKeypadDispatcher()) {
            if (enabled) {
                pDispatcher->addDelegate(this);
            } else {
                pDispatcher->removeDelegate(this);
            }
        }
    }
}

void CCLayer::keyBackClicked()
{
    // A JavaScript layer hears the back key even without a registered handler, while the menu key
    // below always asks for one.
    if (m_pScriptKeypadHandlerEntry || m_eScriptType == kScriptTypeJavascript) {
        if (CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine()) {
            pEngine->executeLayerKeypadEvent(this, kTypeBackClicked);
        }
    }
}

void CCLayer::keyMenuClicked()
{
    if (m_pScriptKeypadHandlerEntry) {
        if (CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine()) {
            pEngine->executeLayerKeypadEvent(this, kTypeMenuClicked);
        }
    }
}

// ---- life cycle

void CCLayer::onEnter()
{
    CCNode::onEnter();

    CCDirector* pDirector = CCDirector::sharedDirector();
    // Catches up with a flag that was set before the layer was running.
    if (m_bAccelerometerEnabled && pDirector->getAccelerometer()) {
        pDirector->getAccelerometer()->setDelegate(this);
    }
    if (m_bKeypadEnabled && pDirector->getKeypadDispatcher()) {
        pDirector->getKeypadDispatcher()->addDelegate(this);
    }
}

void CCLayer::onEnterTransitionDidFinish()
{
    CCDirector* pDirector = CCDirector::sharedDirector();
    if (m_bAccelerometerEnabled && pDirector->getAccelerometer()) {
        // Set a second time because setDelegate replaces the one delegate: during a transition,
        // the onExit of a leaving layer may set it to null after this layer's onEnter.
        pDirector->getAccelerometer()->setDelegate(this);
    }
    CCNode::onEnterTransitionDidFinish();
}

void CCLayer::onExit()
{
    // (before the children exit: a target hears its cancel while it runs)
    letGoOfDistributeTargets(true);

    CCDirector* pDirector = CCDirector::sharedDirector();
    if (m_bAccelerometerEnabled && pDirector->getAccelerometer()) {
        pDirector->getAccelerometer()->setDelegate(nullptr);
    }
    // The dispatcher must not go on calling a layer that has left the tree, so this undoes what
    // onEnter or setKeypadEnabled added.
    if (m_bKeypadEnabled && pDirector->getKeypadDispatcher()) {
        pDirector->getKeypadDispatcher()->removeDelegate(this);
    }
    CCNode::onExit();
}

// ---- touches

bool CCLayer::ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent)
{
    if (CCScriptEngineProtocol* pEngine = scriptEngineForEvents()) {
        pEngine->executeLayerTouchEvent(this, CCTOUCHBEGAN, pTouch);
    }
    // A layer that does not override this claims the touch, so it goes on to receive the moved and
    // ended phases.
    return true;
}

void CCLayer::ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent)
{
    if (CCScriptEngineProtocol* pEngine = scriptEngineForEvents()) {
        pEngine->executeLayerTouchEvent(this, CCTOUCHMOVED, pTouch);
    }
}

void CCLayer::ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent)
{
    if (CCScriptEngineProtocol* pEngine = scriptEngineForEvents()) {
        pEngine->executeLayerTouchEvent(this, CCTOUCHENDED, pTouch);
    }
}

void CCLayer::ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent)
{
    if (CCScriptEngineProtocol* pEngine = scriptEngineForEvents()) {
        pEngine->executeLayerTouchEvent(this, CCTOUCHCANCELLED, pTouch);
    }
}

void CCLayer::ccTouchesBegan(CCSet* pTouches, CCEvent* pEvent)
{
    if (CCScriptEngineProtocol* pEngine = scriptEngineForEvents()) {
        pEngine->executeLayerTouchesEvent(this, CCTOUCHBEGAN, pTouches);
    }
}

void CCLayer::ccTouchesMoved(CCSet* pTouches, CCEvent* pEvent)
{
    if (CCScriptEngineProtocol* pEngine = scriptEngineForEvents()) {
        pEngine->executeLayerTouchesEvent(this, CCTOUCHMOVED, pTouches);
    }
}

void CCLayer::ccTouchesEnded(CCSet* pTouches, CCEvent* pEvent)
{
    if (CCScriptEngineProtocol* pEngine = scriptEngineForEvents()) {
        pEngine->executeLayerTouchesEvent(this, CCTOUCHENDED, pTouches);
    }
}

void CCLayer::ccTouchesCancelled(CCSet* pTouches, CCEvent* pEvent)
{
    if (CCScriptEngineProtocol* pEngine = scriptEngineForEvents()) {
        pEngine->executeLayerTouchesEvent(this, CCTOUCHCANCELLED, pTouches);
    }
}

// ---- distribution

CCNode* CCLayer::getDistributeTouchTarget(CCTouch* pTouch, bool bIsBegan)
{
    // The id is used as an index into the slots. Refusing anything outside 0 to
    // kMaxDistributeTouchId - 1 keeps negative indices out and bounds how far the vector can grow.
    const int id = pTouch->getID();
    if (id < 0 || id >= kMaxDistributeTouchId) {
        return nullptr;
    }

    CCNode* pCandidate = nullptr;
    if (bIsBegan) {
        CCPoint pt = convertToNodeSpace(pTouch->getLocation());
        CCNode* pFound = getTouchedTarget(pt.x, pt.y);
        // Only another layer qualifies, which is what allows the static casts to CCLayer in
        // letGoOfSlot and distributeTouchEvent. This layer itself is excluded, or it would pass
        // the touch to itself.
        if (pFound && pFound != this && dynamic_cast<CCLayer*>(pFound)) {
            // Held already here, because the cancel sent below runs foreign code that may remove
            // the found layer from the tree. The slot takes over this reference in the end.
            pFound->retain();
            pCandidate = pFound;
        }
    }

    const size_t slot = static_cast<size_t>(id);
    if (!m_pDistributeTargets || m_pDistributeTargets->size() < slot + 1) {
        if (!pCandidate) {
            return nullptr;
        }
    } else {
        DistributeSlot& held = (*m_pDistributeTargets)[slot];
        // No target took this touch when it began, so its later phases are not distributed.
        if (!bIsBegan && !held.pTarget) {
            return nullptr;
        }
        // The usual way for a moved, ended or cancelled phase: the target from the began is still
        // running and gets it.
        if (!bIsBegan && held.pTarget->isRunning()) {
            return held.pTarget;
        }
        // Every touch a target took ends for it once: one that left the
        // running tree, or whose touch never ended through here before its
        // id began again, hears it cancelled as it is let go. (Its handler
        // may change this layer's slots: the slot is emptied first.)
        letGoOfSlot(takeDistributeSlot(slot), true);
    }
    // Reached by a began that found no layer, and by a later phase whose target has just been
    // cancelled because it no longer runs.
    if (!pCandidate) {
        return nullptr;
    }

    // Tested again, since a cancel's handler may have let go of all the slots in the meantime.
    if (!m_pDistributeTargets) {
        m_pDistributeTargets = new std::vector<DistributeSlot>();
    }
    // Grows just far enough for the id: touch 3 on an empty vector gives four slots, of which 0 to
    // 2 stay empty.
    if (m_pDistributeTargets->size() < slot + 1) {
        m_pDistributeTargets->resize(slot + 1, DistributeSlot{ nullptr, nullptr });
    }
    // (a slot a cancel's handler filled again lets that go: the began wins)
    DistributeSlot displaced = takeDistributeSlot(slot);
    // The slot owns the touch as well as the target, because a cancel sent later passes on this
    // very touch object.
    pTouch->retain();
    (*m_pDistributeTargets)[slot] = DistributeSlot{ pCandidate, pTouch };
    // Done only after the new slot is filled: the release may destroy a layer, and the code that
    // runs then finds the slots in order.
    letGoOfSlot(displaced, false);
    return pCandidate;
}

// Hands the slot's two references to the caller, who has to pass them to letGoOfSlot. The slot
// must exist; an empty one gives a pair of nulls.
CCLayer::DistributeSlot CCLayer::takeDistributeSlot(size_t slot)
{
    DistributeSlot taken = (*m_pDistributeTargets)[slot];
    (*m_pDistributeTargets)[slot] = DistributeSlot{ nullptr, nullptr };
    return taken;
}

// Ends the ownership of a slot's contents. The cancel goes first, while both references still
// hold, and it carries a null event, so a target's ccTouchCancelled must not rely on pEvent.
void CCLayer::letGoOfSlot(const DistributeSlot& held, bool bCancelTouch)
{
    if (bCancelTouch && held.pTarget) {
        static_cast<CCLayer*>(held.pTarget)->ccTouchCancelled(held.pTouch, nullptr);
    }
    CC_SAFE_RELEASE(held.pTarget);
    CC_SAFE_RELEASE(held.pTouch);
}

// Empties the slot only if it still holds this target. A handler that ran in between may have
// cleared the slots or begun the same id with another layer, and that entry has to stay.
void CCLayer::releaseDistributeSlot(int touchId, CCNode* pTarget)
{
    if (m_pDistributeTargets && touchId >= 0 && static_cast<size_t>(touchId) < m_pDistributeTargets->size() &&
        (*m_pDistributeTargets)[static_cast<size_t>(touchId)].pTarget == pTarget) {
        letGoOfSlot(takeDistributeSlot(static_cast<size_t>(touchId)), false);
    }
}

// Returns true when a target got the phase, and false when there is none or when the target
// refused the began.
bool CCLayer::distributeTouchEvent(CCTouch* pTouch, CCEvent* pEvent, int phase)
{
    CCNode* pTarget = getDistributeTouchTarget(pTouch, phase == CCTOUCHBEGAN);
    if (!pTarget) {
        return false;
    }
    CCLayer* pLayer = static_cast<CCLayer*>(pTarget);
    const int id = pTouch->getID();

    // The target's handler may take this layer out of the tree, which lets go
    // of every slot: keep the target alive through the call.
    pTarget->retain();
    bool bResult = true;
    switch (phase) {
    case CCTOUCHBEGAN:
        if (!pLayer->ccTouchBegan(pTouch, pEvent)) {
            // A refused began leaves the slot empty, so the moved and ended phases of this touch
            // find no target.
            releaseDistributeSlot(id, pTarget);
            bResult = false;
        }
        break;
    case CCTOUCHMOVED:
        pLayer->ccTouchMoved(pTouch, pEvent);
        break;
    case CCTOUCHENDED:
        // Emptied before the handler runs. If the handler takes this layer out of the tree, onExit
        // would otherwise send a cancel for a touch that has just ended.
        releaseDistributeSlot(id, pTarget);
        pLayer->ccTouchEnded(pTouch, pEvent);
        break;
    case CCTOUCHCANCELLED:
        // The same order as for an ended touch, so that the target hears a single cancel.
        releaseDistributeSlot(id, pTarget);
        pLayer->ccTouchCancelled(pTouch, pEvent);
        break;
    default:
        break;
    }
    pTarget->release();
    return bResult;
}

// Drops targets and touches without telling the targets; letGoOfDistributeTargets(true) is the
// form that sends cancels.
void CCLayer::clearDistributeTargets()
{
    letGoOfDistributeTargets(false);
}

void CCLayer::letGoOfDistributeTargets(bool bCancelTouches)
{
    if (!m_pDistributeTargets) {
        return;
    }
    // detach first: a cancel or a release may run code that touches this
    // layer again
    std::vector<DistributeSlot>* pTargets = m_pDistributeTargets;
    m_pDistributeTargets = nullptr;
    // (each slot holds its own target through its cancel)
    for (const DistributeSlot& held : *pTargets) {
        letGoOfSlot(held, bCancelTouches);
    }
    delete pTargets;
}

void CCLayer::touchEnabledChanged()
{
    CCNode::touchEnabledChanged();
    // Only switching touches off in a running layer has something to end. Two kinds of touches are
    // affected: those that layers above sent to this one or to something below it, and those this
    // layer distributes itself.
    if (m_bTouchEnabled || !m_bRunning) {
        return;
    }
    // (the cancels' handlers may change the tree: the distributors found now
    // are held through them)
    CCArray* pDistributors = new CCArray();
    pDistributors->init();
    CCScopeExit release([pDistributors] { pDistributors->release(); });
    // Takes in every layer up to the root, since any of them may hold a slot for a target in this
    // part of the tree.
    for (CCNode* pNode = m_pParent; pNode; pNode = pNode->getParent()) {
        if (dynamic_cast<CCLayer*>(pNode)) {
            pDistributors->addObject(pNode);
        }
    }
    // A cancel may drop the last other reference to this layer, and its own slots are still to be
    // let go afterwards.
    CCObjectHold hold(this);
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(pDistributors, pObj) {
        static_cast<CCLayer*>(pObj)->cancelDistributeTargetsUnder(this);
    }
    letGoOfDistributeTargets(true);
}

// Cancels the touches whose target is pNode itself or lies anywhere below it, and leaves the other
// slots alone.
void CCLayer::cancelDistributeTargetsUnder(CCNode* pNode)
{
    // (a cancel may let go of every slot, or fill them again)
    for (size_t slot = 0; m_pDistributeTargets && slot < m_pDistributeTargets->size(); ++slot) {
        CCNode* pTarget = (*m_pDistributeTargets)[slot].pTarget;
        CCNode* pUp = pTarget;
        // Climbs from the target until it meets pNode or runs out of parents. Null at the end
        // means the target lies elsewhere, or that the slot was empty.
        while (pUp && pUp != pNode) {
            pUp = pUp->getParent();
        }
        if (pUp) {
            letGoOfSlot(takeDistributeSlot(slot), true);
        }
    }
}

// Gives the target without a new reference, so it may go away with the next change of the slots.
// Null stands for an id out of range as well as for an empty slot.
CCNode* CCLayer::getDistributeTarget(int touchId) const
{
    if (!m_pDistributeTargets || touchId < 0 || static_cast<size_t>(touchId) >= m_pDistributeTargets->size()) {
        return nullptr;
    }
    return (*m_pDistributeTargets)[static_cast<size_t>(touchId)].pTarget;
}

// ------------------------------------------------------------- CCLayerRGBA

template class CCRGBACascade<CCLayer, kCCCascadeToEveryChild>;

CCLayerRGBA::CCLayerRGBA()
{
}

CCLayerRGBA::~CCLayerRGBA()
{
}

CCLayerRGBA* CCLayerRGBA::create()
{
    CCLayerRGBA* pRet = new CCLayerRGBA();
    if (pRet->init()) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCLayerRGBA::init()
{
    if (!CCLayer::init()) {
        return false;
    }
    resetColorAndOpacity();
    // Until cascading is switched on, the children keep their own colour and opacity whatever this
    // layer is given.
    setCascadeOpacityEnabled(false);
    setCascadeColorEnabled(false);
    return true;
}

// ------------------------------------------------------------ CCLayerColor

CCLayerColor::CCLayerColor()
{
    m_tBlendFunc.src = GL_ONE;
    m_tBlendFunc.dst = GL_ONE_MINUS_SRC_ALPHA;
    for (int i = 0; i < 4; ++i) {
        m_pSquareVertices[i] = vertex2(0, 0);
        m_pSquareColors[i] = ccc4f(0, 0, 0, 0);
    }
}

CCLayerColor::~CCLayerColor()
{
}

CCLayerColor* CCLayerColor::create()
{
    CCLayerColor* pRet = new CCLayerColor();
    if (pRet->init()) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

CCLayerColor* CCLayerColor::create(const ccColor4B& color, GLfloat width, GLfloat height)
{
    CCLayerColor* pRet = new CCLayerColor();
    if (pRet->initWithColor(color, width, height)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

CCLayerColor* CCLayerColor::create(const ccColor4B& color)
{
    CCLayerColor* pRet = new CCLayerColor();
    if (pRet->initWithColor(color)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCLayerColor::init()
{
    CCSize s = CCDirector::sharedDirector()->getWinSize();
    return initWithColor(ccc4(0, 0, 0, 0), s.width, s.height);
}

bool CCLayerColor::initWithColor(const ccColor4B& color, GLfloat w, GLfloat h)
{
    if (!CCLayer::init()) {
        return false;
    }
    // updateColor does not multiply the colours by their alpha, so the blending has to do it
    // through the source factor.
    m_tBlendFunc.src = GL_SRC_ALPHA;
    m_tBlendFunc.dst = GL_ONE_MINUS_SRC_ALPHA;

    // Real and displayed values are set alike and directly, because updateColor below reads the
    // displayed ones.
    m_tDisplayedColor.r = m_tRealColor.r = color.r;
    m_tDisplayedColor.g = m_tRealColor.g = color.g;
    m_tDisplayedColor.b = m_tRealColor.b = color.b;
    m_cDisplayedOpacity = m_cRealOpacity = color.a;

    // setContentSize writes only four of the eight coordinates; the others have to be zero for the
    // rectangle to start at the origin.
    for (int i = 0; i < 4; ++i) {
        m_pSquareVertices[i] = vertex2(0, 0);
    }
    updateColor();
    // Replaces the window size that CCLayer::init gave.
    setContentSize(CCSize(w, h));

    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor));
    return true;
}

bool CCLayerColor::initWithColor(const ccColor4B& color)
{
    CCSize s = CCDirector::sharedDirector()->getWinSize();
    return initWithColor(color, s.width, s.height);
}

void CCLayerColor::setContentSize(const CCSize& size)
{
    // The corners are in strip order: lower left, lower right, upper left, upper right. A size of
    // 100 by 50 gives (0, 0), (100, 0), (0, 50) and (100, 50).
    m_pSquareVertices[1].x = size.width;
    m_pSquareVertices[2].y = size.height;
    m_pSquareVertices[3].x = size.width;
    m_pSquareVertices[3].y = size.height;
    CCLayerRGBA::setContentSize(size);
}

void CCLayerColor::changeWidthAndHeight(GLfloat w, GLfloat h)
{
    setContentSize(CCSize(w, h));
}

void CCLayerColor::changeWidth(GLfloat w)
{
    setContentSize(CCSize(w, m_obContentSize.height));
}

void CCLayerColor::changeHeight(GLfloat h)
{
    setContentSize(CCSize(m_obContentSize.width, h));
}

// Brings the displayed bytes into the range 0 to 1, the same for all four corners; an opacity of
// 51 becomes 0.2. It has to run after each change of colour or opacity, since draw uses only the
// result.
void CCLayerColor::updateColor()
{
    for (int i = 0; i < 4; ++i) {
        m_pSquareColors[i].r = m_tDisplayedColor.r / 255.0f;
        m_pSquareColors[i].g = m_tDisplayedColor.g / 255.0f;
        m_pSquareColors[i].b = m_tDisplayedColor.b / 255.0f;
        m_pSquareColors[i].a = m_cDisplayedOpacity / 255.0f;
    }
}

void CCLayerColor::setColor(const ccColor3B& color)
{
    // The base comes first because it works out the displayed colour that updateColor then reads.
    CCLayerRGBA::setColor(color);
    updateColor();
}

void CCLayerColor::setOpacity(GLubyte opacity)
{
    CCLayerRGBA::setOpacity(opacity);
    updateColor();
}

// Takes no effect: alpha stays apart from the colour in the vertices, and isOpacityModifyRGB
// answers false whatever was asked for.
void CCLayerColor::setOpacityModifyRGB(bool bValue)
{
}

bool CCLayerColor::isOpacityModifyRGB()
{
    return false;
}

void CCLayerColor::draw()
{
    ccGLEnable(m_eGLServerState);
    // Without a shader program, as before initialisation, there is nothing to draw with.
    if (!m_pShaderProgram) {
        return;
    }
    m_pShaderProgram->use();
    m_pShaderProgram->setUniformsForBuiltins();

    ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagColor);
    // Both arrays are read from this object's own memory when glDrawArrays runs: two floats for
    // each position and four for each colour, tightly packed.
    glVertexAttribPointer(kCCAttribLocationPosition, 2, GL_FLOAT, GL_FALSE, 0, m_pSquareVertices);
    glVertexAttribPointer(kCCAttribLocationColor, 4, GL_FLOAT, GL_FALSE, 0, m_pSquareColors);

    ccGLBlendFunc(m_tBlendFunc.src, m_tBlendFunc.dst);
    // Four vertices in a strip make two triangles that share the diagonal and cover the rectangle.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++g_uNumberOfDraws;
}

// --------------------------------------------------------- CCLayerGradient

CCLayerGradient::CCLayerGradient()
    : m_endColor(ccBLACK)
    , m_cStartOpacity(255)
    , m_cEndOpacity(255)
    , m_AlongVector(0, -1)
    , m_bCompressedInterpolation(true)
{
}

CCLayerGradient* CCLayerGradient::create()
{
    CCLayerGradient* pRet = new CCLayerGradient();
    if (pRet->init()) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

CCLayerGradient* CCLayerGradient::create(const ccColor4B& start, const ccColor4B& end)
{
    CCLayerGradient* pRet = new CCLayerGradient();
    if (pRet->initWithColor(start, end)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

CCLayerGradient* CCLayerGradient::create(const ccColor4B& start, const ccColor4B& end, const CCPoint& v)
{
    CCLayerGradient* pRet = new CCLayerGradient();
    if (pRet->initWithColor(start, end, v)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCLayerGradient::init()
{
    return initWithColor(ccc4(0, 0, 0, 255), ccc4(0, 0, 0, 255));
}

bool CCLayerGradient::initWithColor(const ccColor4B& start, const ccColor4B& end)
{
    // Pointing straight down, the vector puts the start colour along the top edge and the end
    // colour along the bottom.
    return initWithColor(start, end, ccp(0, -1));
}

bool CCLayerGradient::initWithColor(const ccColor4B& start, const ccColor4B& end, const CCPoint& v)
{
    m_endColor.r = end.r;
    m_endColor.g = end.g;
    m_endColor.b = end.b;

    m_cEndOpacity = end.a;
    m_cStartOpacity = start.a;
    m_AlongVector = v;

    m_bCompressedInterpolation = true;

    // Comes last because the base initialisation calls updateColor, which reads the fields set
    // above. The base gets 255, since the start opacity is kept on its own; passing start.a would
    // apply it twice.
    return CCLayerColor::initWithColor(ccc4(start.r, start.g, start.b, 255));
}

void CCLayerGradient::updateColor()
{
    // Fills the corners with the plain displayed colour, which stays as the result when the vector
    // has no length.
    CCLayerColor::updateColor();

    float h = std::sqrt(m_AlongVector.x * m_AlongVector.x + m_AlongVector.y * m_AlongVector.y);
    // A zero vector gives no direction, and the division below would fail.
    if (h == 0) {
        return;
    }

    // The root of 2 is the largest sum of |x| and |y| that a unit vector can have, so dividing by
    // 2 * c below keeps every weight between 0 and 1.
    const float c = std::sqrt(2.0f);
    CCPoint u(m_AlongVector.x / h, m_AlongVector.y / h);

    // Stretched so that a diagonal still reaches both full colours at the
    // corners.
    if (m_bCompressedInterpolation) {
        // Scales the vector until |x| + |y| equals c. (0, -1) becomes (0, -1.414), and the corners
        // get the weights 0 and 1; unscaled they would get about 0.15 and 0.85, and neither full
        // colour would show.
        float h2 = 1 / (std::fabs(u.x) + std::fabs(u.y));
        u = ccpMult(u, h2 * c);
    }

    // The layer's opacity scales both ends: at 51 each end keeps a fifth of its own opacity.
    const float opacityf = m_cDisplayedOpacity / 255.0f;

    ccColor4F S = { m_tDisplayedColor.r / 255.0f, m_tDisplayedColor.g / 255.0f, m_tDisplayedColor.b / 255.0f,
                    m_cStartOpacity * opacityf / 255.0f };
    ccColor4F E = { m_endColor.r / 255.0f, m_endColor.g / 255.0f, m_endColor.b / 255.0f,
                    m_cEndOpacity * opacityf / 255.0f };

    // The share of the start colour at each corner, in the order of m_pSquareVertices. The vector
    // points from start to end: for (0, -1) the lower corners get 0, the end colour, and the upper
    // ones 1, the start colour.
    const float t[4] = {
        (c + u.x + u.y) / (2.0f * c),
        (c - u.x + u.y) / (2.0f * c),
        (c + u.x - u.y) / (2.0f * c),
        (c - u.x - u.y) / (2.0f * c),
    };
    for (int k = 0; k < 4; ++k) {
        m_pSquareColors[k].r = E.r + (S.r - E.r) * t[k];
        m_pSquareColors[k].g = E.g + (S.g - E.g) * t[k];
        m_pSquareColors[k].b = E.b + (S.b - E.b) * t[k];
        m_pSquareColors[k].a = E.a + (S.a - E.a) * t[k];
    }
}

const ccColor3B& CCLayerGradient::getStartColor()
{
    // The start colour is the layer's own colour, so setColor and setStartColor change the same
    // value.
    return m_tRealColor;
}

void CCLayerGradient::setStartColor(const ccColor3B& color)
{
    setColor(color);
}

const ccColor3B& CCLayerGradient::getEndColor()
{
    return m_endColor;
}

void CCLayerGradient::setEndColor(const ccColor3B& color)
{
    m_endColor = color;
    updateColor();
}

GLubyte CCLayerGradient::getStartOpacity()
{
    return m_cStartOpacity;
}

void CCLayerGradient::setStartOpacity(GLubyte o)
{
    // Belongs to the start end alone; setOpacity fades the whole gradient on top of it.
    m_cStartOpacity = o;
    updateColor();
}

GLubyte CCLayerGradient::getEndOpacity()
{
    return m_cEndOpacity;
}

void CCLayerGradient::setEndOpacity(GLubyte o)
{
    m_cEndOpacity = o;
    updateColor();
}

const CCPoint& CCLayerGradient::getVector()
{
    return m_AlongVector;
}

void CCLayerGradient::setVector(const CCPoint& v)
{
    // Only the direction counts, as updateColor divides by the length: (0, -5) looks the same as
    // (0, -1).
    m_AlongVector = v;
    updateColor();
}

void CCLayerGradient::setCompressedInterpolation(bool compress)
{
    m_bCompressedInterpolation = compress;
    updateColor();
}

bool CCLayerGradient::isCompressedInterpolation()
{
    return m_bCompressedInterpolation;
}

// -------------------------------------------------------- CCLayerMultiplex

CCLayerMultiplex::CCLayerMultiplex()
    : m_nEnabledLayer(0)
    , m_pLayers(nullptr)
{
}

CCLayerMultiplex::~CCLayerMultiplex()
{
    if (m_pLayers) {
        // the array releases every entry it holds: take out the emptied ones
        _ccArray* storage = m_pLayers->storage;
        // Moves the remaining layers down over the gaps left by switchToAndReleaseMe: first, null,
        // third becomes first, third with a count of 2. kept never passes i, so no entry is
        // overwritten before it has been read.
        unsigned int kept = 0;
        for (unsigned int i = 0; i < storage->count; ++i) {
            if (storage->items[i]) {
                storage->items[kept++] = storage->items[i];
            }
        }
        storage->count = kept;
        m_pLayers->release();
    }
}

CCLayerMultiplex* CCLayerMultiplex::create()
{
    CCLayerMultiplex* pRet = new CCLayerMultiplex();
    if (pRet->CCLayer::init()) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

// The arguments after the first must be CCLayer pointers closed by a null, since the null is the
// only sign of the end.
CCLayerMultiplex* CCLayerMultiplex::create(CCLayer* layer, ...)
{
    va_list args;
    va_start(args, layer);

    CCLayerMultiplex* pRet = new CCLayerMultiplex();
    if (pRet->initWithLayers(layer, args)) {
        pRet->autorelease();
        va_end(args);
        return pRet;
    }
    va_end(args);
    delete pRet;
    return nullptr;
}

CCLayerMultiplex* CCLayerMultiplex::createWithLayer(CCLayer* layer)
{
    return CCLayerMultiplex::create(layer, nullptr);
}

CCLayerMultiplex* CCLayerMultiplex::createWithArray(CCArray* arrayOfLayers)
{
    CCLayerMultiplex* pRet = new CCLayerMultiplex();
    if (pRet->initWithArray(arrayOfLayers)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCLayerMultiplex::initWithLayers(CCLayer* layer, va_list params)
{
    if (!CCLayer::init()) {
        return false;
    }
    CC_SAFE_RELEASE(m_pLayers);
    // The 5 only reserves room; the array grows when more layers follow.
    m_pLayers = CCArray::createWithCapacity(5);
    m_pLayers->retain();
    m_pLayers->addObject(layer);

    CCLayer* l = va_arg(params, CCLayer*);
    while (l) {
        m_pLayers->addObject(l);
        l = va_arg(params, CCLayer*);
    }

    m_nEnabledLayer = 0;
    // Only the first layer becomes a child. The others are kept alive by the list and neither run
    // nor draw until they are switched to.
    addChild(static_cast<CCNode*>(m_pLayers->objectAtIndex(m_nEnabledLayer)));
    return true;
}

bool CCLayerMultiplex::initWithArray(CCArray* arrayOfLayers)
{
    if (!CCLayer::init()) {
        return false;
    }
    CC_SAFE_RELEASE(m_pLayers);
    // The argument must not be null and needs a layer in first place, which is shown below. The
    // layers go into a list of this object's own, so later changes to the caller's array do not
    // reach it.
    m_pLayers = CCArray::createWithCapacity(arrayOfLayers->capacity());
    m_pLayers->addObjectsFromArray(arrayOfLayers);
    m_pLayers->retain();

    m_nEnabledLayer = 0;
    addChild(static_cast<CCNode*>(m_pLayers->objectAtIndex(m_nEnabledLayer)));
    return true;
}

void CCLayerMultiplex::addLayer(CCLayer* layer)
{
    if (m_pLayers) {
        m_pLayers->addObject(layer);
    }
}

// Null stands for a missing list, an index past the end, or a slot that switchToAndReleaseMe has
// emptied.
CCLayer* CCLayerMultiplex::layerAt(unsigned int n)
{
    if (!m_pLayers || n >= m_pLayers->count()) {
        return nullptr;
    }
    return static_cast<CCLayer*>(m_pLayers->objectAtIndex(n));
}

void CCLayerMultiplex::switchTo(unsigned int n)
{
    // Tested before anything is removed, so a bad index leaves the shown layer in place.
    if (!m_pLayers || n >= m_pLayers->count()) {
        return;
    }
    // the shown layer's exit and cleanup handlers may let this go, or give
    // the next layer a parent
    CCObjectHold hold(this);
    if (CCLayer* pCurrent = layerAt(m_nEnabledLayer)) {
        // The list still holds the layer, so it survives the removal and can be shown again. Its
        // cleanup stops its actions and scheduled calls.
        removeChild(pCurrent, true);
    }
    m_nEnabledLayer = n;
    if (CCLayer* pNext = layerAt(n)) {
        // addChild takes only a node without a parent. Switching to the layer already shown passes
        // here too, as it was removed just above, and so it exits and enters again.
        if (!pNext->getParent()) {
            addChild(pNext);
        }
    }
}

void CCLayerMultiplex::switchToAndReleaseMe(unsigned int n)
{
    if (!m_pLayers || n >= m_pLayers->count()) {
        return;
    }
    CCObjectHold hold(this); // as in switchTo
    if (CCLayer* pCurrent = layerAt(m_nEnabledLayer)) {
        removeChild(pCurrent, true);
        // the list keeps an empty slot in its place
        m_pLayers->storage->items[m_nEnabledLayer] = nullptr;
        // Gives back the list's reference, as the slot was cleared by hand. The slot itself stays,
        // so the other layers keep their numbers: after 0 is released, layer 2 is still number 2.
        pCurrent->release();
    }
    m_nEnabledLayer = n;
    // When n is the layer just released, its slot is null and nothing is shown.
    if (CCLayer* pNext = layerAt(n)) {
        if (!pNext->getParent()) {
            addChild(pNext);
        }
    }
}

NS_CC_END
