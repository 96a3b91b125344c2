#include "base_nodes/CCNode.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "CCCamera.h"
#include "CCDirector.h"
#include "CCScheduler.h"
#include "actions/CCAction.h"
#include "actions/CCActionManager.h"
#include "base_nodes/CCNodeHeldTypes.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCString.h"
#include "kmath/kmath.h"
#include "platform/CCPlatformAssert.h"
#include "script_support/CCScriptSupport.h"
#include "support/CCCostBudget.h"
#include "support/CCPointExtension.h"
#include "support/ccLoaderLimits.h"
#include "support/component/CCComponent.h"
#include "support/component/CCComponentContainer.h"
#include "touch_dispatcher/CCTouch.h"

// The child-list guard of the calls that change the list or walk it.
#define CC_NODE_CHILDREN_GUARD()                                                   \
    do {                                                                           \
        if (m_iteChildren) {                                                       \
            childrenChangedWhileWalked(__func__, __LINE__);                        \
        }                                                                          \
    } while (0)

NS_CC_BEGIN

namespace {

// Sets a node's walking flag for the length of a walk.
class WalkingChildren {
public:
    explicit WalkingChildren(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~WalkingChildren() { m_flag = false; }
    WalkingChildren(const WalkingChildren&) = delete;
    WalkingChildren& operator=(const WalkingChildren&) = delete;

private:
    bool& m_flag;
};

// The children of a node when its walk starts, in that order, whatever the
// calls of the walk do to the list's order (a handler may reorder and draw
// the node) or to its storage. The list itself keeps each of them alive for
// the walk: only the node changes it, and it removes no child while it walks
// (the guard), so no reference of the walk's own is needed.
class WalkedChildren {
public:
    explicit WalkedChildren(CCArray* children)
    {
        const unsigned int count = children->count();
        if (count > kLocal) {
            m_pHeap.reset(new CCNode*[count]);
        }
        CCNode** nodes = m_pHeap ? m_pHeap.get() : m_local;
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH(children, pObj) {
            nodes[m_uCount++] = static_cast<CCNode*>(pObj);
        }
    }
    WalkedChildren(const WalkedChildren&) = delete;
    WalkedChildren& operator=(const WalkedChildren&) = delete;

    CCNode** begin() { return m_pHeap ? m_pHeap.get() : m_local; }
    CCNode** end() { return begin() + m_uCount; }

private:
    static const unsigned int kLocal = 8;
    CCNode* m_local[kLocal];
    std::unique_ptr<CCNode*[]> m_pHeap;
    unsigned int m_uCount = 0;
};

// Marks a child as leaving its parent while its removal runs the child's
// handlers, however that ends.
class LeavingParent {
public:
    LeavingParent(bool& leaving, bool& cleanup, bool doCleanup)
        : m_leaving(leaving)
        , m_cleanup(cleanup)
    {
        m_leaving = true;
        m_cleanup = doCleanup;
    }
    ~LeavingParent()
    {
        m_leaving = false;
        m_cleanup = false;
    }
    LeavingParent(const LeavingParent&) = delete;
    LeavingParent& operator=(const LeavingParent&) = delete;

private:
    bool& m_leaving;
    bool& m_cleanup;
};

// A change to the child list of a node that is walking it. Reached while a
// script runs (whatever engine call of the script's led here), it is a
// script error, raised from here before anything of this node has changed;
// reached from the engine alone, the program stops as on the standard
// assertion.
[[noreturn]] void childrenChangedWhileWalked(const char* function, unsigned int line)
{
    char message[256];
    snprintf(message, sizeof message,
             "CCNode::%s while the node walks its children (!m_iteChildren): the children of a node being "
             "walked may not change; defer the change, e.g. to a scheduled function",
             function);
    cc_assert_script_compatible(message);
    ccAssertFailed("!m_iteChildren", __FILE__, line, function);
}

} // namespace

// Tie-break among equal z-orders; each addChild and reorderChild takes the
// current value and moves it on.
static unsigned int s_globalOrderOfArrival = 1;

// Degrees to radians, single precision.
static inline float degreesToRadians(float degrees)
{
    return degrees * 0.017453292f;
}

CCNode::CCNode()
    : m_iteChildren(false)
    , m_bRunning(false)
    , m_bTransformDirty(true)
    , m_bInverseDirty(true)
    , m_bVisible(true)
    , m_bTouchEnabled(true)
    , m_bTouchChildrenEnabled(true)
    , m_bTouchPassThrough(true)
    , m_bIgnoreAnchorPointForPosition(false)
    , m_bReorderChildDirty(false)
    , m_bLeaving(false)
    , m_bLeavingCleanup(false)
    , m_bParentChanging(false)
    , m_pChildren(nullptr)
    , m_pParent(nullptr)
    , m_fRotationX(0.0f)
    , m_fRotationY(0.0f)
    , m_fScaleX(1.0f)
    , m_fScaleY(1.0f)
    , m_fVertexZ(0.0f)
    , m_obPosition(CCPointZero)
    , m_fSkewX(0.0f)
    , m_fSkewY(0.0f)
    , m_obAnchorPointInPoints(CCPointZero)
    , m_obAnchorPoint(CCPointZero)
    , m_obContentSize(CCSizeZero)
    , m_sTransform(CCAffineTransformIdentity)
    , m_sInverse(CCAffineTransformIdentity)
    , m_pCamera(nullptr)
    , m_pGrid(nullptr)
    , m_nZOrder(0)
    , m_nTag(kCCNodeTagInvalid)
    , m_pUserData(nullptr)
    , m_pUserObject(nullptr)
    , m_pShaderProgram(nullptr)
    , m_eGLServerState(ccGLServerState(0))
    , m_uOrderOfArrival(0)
    , m_uJoins(0)
    , m_pScheduler(nullptr)
    , m_pActionManager(nullptr)
    , m_nScriptHandler(0)
    , m_nUpdateScriptHandler(0)
    , m_eScriptType(kScriptTypeNone)
    , m_pComponentContainer(nullptr)
{
    CCDirector* director = CCDirector::sharedDirector();
    m_pActionManager = director->getActionManager();
    CC_SAFE_RETAIN(m_pActionManager);
    m_pScheduler = director->getScheduler();
    CC_SAFE_RETAIN(m_pScheduler);

    CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
    m_eScriptType = pEngine ? pEngine->getScriptType() : kScriptTypeNone;

    m_pComponentContainer = new CCComponentContainer(this);
    // Made all the same when refused: whoever opened the budget stops making
    // and drops the tree.
    CCCostBudget::charge(kCostOfNode, "a node");
}

CCNode::~CCNode()
{
    CC_PLATFORM_ASSERT(!m_iteChildren);

    // Components leave first: removeAll unschedules the update through the
    // scheduler this node still holds, and gives back the update handler.
    if (m_pComponentContainer) {
        m_pComponentContainer->removeAll();
    }

    unregisterScriptHandler();
    if (m_nUpdateScriptHandler) {
        CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
        if (pEngine) {
            pEngine->removeScriptHandler(m_nUpdateScriptHandler);
        }
        m_nUpdateScriptHandler = 0;
    }

    CC_SAFE_RELEASE(m_pActionManager);
    CC_SAFE_RELEASE(m_pScheduler);
    CC_SAFE_RELEASE(m_pCamera);
    CC_SAFE_RELEASE(m_pGrid);
    CC_SAFE_RELEASE(m_pShaderProgram);
    CC_SAFE_RELEASE(m_pUserObject);

    if (m_pChildren && m_pChildren->count() > 0) {
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH(m_pChildren, pObj) {
            CCNode* pChild = static_cast<CCNode*>(pObj);
            if (pChild->m_pParent == this) {
                setParentOf(pChild, nullptr);
            }
        }
    }
    CC_SAFE_RELEASE(m_pChildren);

    CC_SAFE_DELETE(m_pComponentContainer);
}

CCNode* CCNode::create()
{
    CCNode* pRet = new CCNode();
    if (pRet->init()) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCNode::init()
{
    return true;
}

const char* CCNode::description()
{
    return CCString::createWithFormat("<CCNode | Tag = %d>", m_nTag)->getCString();
}

CCScriptEngineProtocol* CCNode::scriptEngineForEvents() const
{
    if (m_eScriptType == kScriptTypeNone) {
        return nullptr;
    }
    return CCScriptEngineManager::sharedManager()->getScriptEngine();
}

// ------------------------------------------------------------- placement

void CCNode::setZOrder(int z)
{
    _setZOrder(z);
    if (m_pParent) {
        m_pParent->reorderChild(this, z);
    }
}

void CCNode::_setZOrder(int z)
{
    m_nZOrder = z;
}

int CCNode::getZOrder()
{
    return m_nZOrder;
}

void CCNode::setVertexZ(float vertexZ)
{
    m_fVertexZ = vertexZ;
}

float CCNode::getVertexZ()
{
    return m_fVertexZ;
}

void CCNode::setScaleX(float fScaleX)
{
    m_fScaleX = fScaleX;
    m_bTransformDirty = m_bInverseDirty = true;
}

float CCNode::getScaleX()
{
    return m_fScaleX;
}

void CCNode::setScaleY(float fScaleY)
{
    m_fScaleY = fScaleY;
    m_bTransformDirty = m_bInverseDirty = true;
}

float CCNode::getScaleY()
{
    return m_fScaleY;
}

void CCNode::setScale(float scale)
{
    m_fScaleX = m_fScaleY = scale;
    m_bTransformDirty = m_bInverseDirty = true;
}

float CCNode::getScale()
{
    return m_fScaleX;
}

const CCPoint& CCNode::getPosition()
{
    return m_obPosition;
}

void CCNode::setPosition(float x, float y)
{
    setPosition(ccp(x, y));
}

void CCNode::getPosition(float* x, float* y)
{
    *x = m_obPosition.x;
    *y = m_obPosition.y;
}

void CCNode::setPositionX(float x)
{
    setPosition(ccp(x, m_obPosition.y));
}

float CCNode::getPositionX()
{
    return m_obPosition.x;
}

void CCNode::setPositionY(float y)
{
    setPosition(ccp(m_obPosition.x, y));
}

float CCNode::getPositionY()
{
    return m_obPosition.y;
}

void CCNode::setSkewX(float newSkewX)
{
    m_fSkewX = newSkewX;
    m_bTransformDirty = m_bInverseDirty = true;
}

float CCNode::getSkewX()
{
    return m_fSkewX;
}

void CCNode::setSkewY(float newSkewY)
{
    m_fSkewY = newSkewY;
    m_bTransformDirty = m_bInverseDirty = true;
}

float CCNode::getSkewY()
{
    return m_fSkewY;
}

void CCNode::setAnchorPoint(const CCPoint& point)
{
    if (!point.equals(m_obAnchorPoint)) {
        m_obAnchorPoint = point;
        m_obAnchorPointInPoints = ccp(m_obContentSize.width * m_obAnchorPoint.x,
                                      m_obContentSize.height * m_obAnchorPoint.y);
        m_bTransformDirty = m_bInverseDirty = true;
    }
}

const CCPoint& CCNode::getAnchorPoint()
{
    return m_obAnchorPoint;
}

const CCPoint& CCNode::getAnchorPointInPoints()
{
    return m_obAnchorPointInPoints;
}

void CCNode::setContentSize(const CCSize& size)
{
    if (!size.equals(m_obContentSize)) {
        m_obContentSize = size;
        m_obAnchorPointInPoints = ccp(m_obContentSize.width * m_obAnchorPoint.x,
                                      m_obContentSize.height * m_obAnchorPoint.y);
        m_bTransformDirty = m_bInverseDirty = true;
    }
}

const CCSize& CCNode::getContentSize()
{
    return m_obContentSize;
}

void CCNode::setVisible(bool var)
{
    m_bVisible = var;
}

bool CCNode::isVisible()
{
    return m_bVisible;
}

void CCNode::setRotation(float newRotation)
{
    m_fRotationX = m_fRotationY = newRotation;
    m_bTransformDirty = m_bInverseDirty = true;
}

float CCNode::getRotation()
{
    return m_fRotationX;
}

void CCNode::setRotationX(float fRotationX)
{
    m_fRotationX = fRotationX;
    m_bTransformDirty = m_bInverseDirty = true;
}

float CCNode::getRotationX()
{
    return m_fRotationX;
}

void CCNode::setRotationY(float fRotationY)
{
    m_fRotationY = fRotationY;
    m_bTransformDirty = m_bInverseDirty = true;
}

float CCNode::getRotationY()
{
    return m_fRotationY;
}

void CCNode::setOrderOfArrival(unsigned int uOrderOfArrival)
{
    m_uOrderOfArrival = uOrderOfArrival;
}

unsigned int CCNode::getOrderOfArrival()
{
    return m_uOrderOfArrival;
}

void CCNode::setGLServerState(ccGLServerState glServerState)
{
    m_eGLServerState = glServerState;
}

ccGLServerState CCNode::getGLServerState()
{
    return m_eGLServerState;
}

void CCNode::ignoreAnchorPointForPosition(bool newValue)
{
    if (newValue != m_bIgnoreAnchorPointForPosition) {
        m_bIgnoreAnchorPointForPosition = newValue;
        m_bTransformDirty = m_bInverseDirty = true;
    }
}

bool CCNode::isIgnoreAnchorPointForPosition()
{
    return m_bIgnoreAnchorPointForPosition;
}

// ------------------------------------------------------------------ held

CCGridBase* CCNode::getGrid()
{
    return m_pGrid;
}

void CCNode::setGrid(CCGridBase* pGrid)
{
    CC_SAFE_RETAIN(pGrid);
    CC_SAFE_RELEASE(m_pGrid);
    m_pGrid = pGrid;
}

int CCNode::getTag() const
{
    return m_nTag;
}

void CCNode::setTag(int var)
{
    m_nTag = var;
}

void* CCNode::getUserData()
{
    return m_pUserData;
}

void CCNode::setUserData(void* var)
{
    m_pUserData = var;
}

CCObject* CCNode::getUserObject()
{
    return m_pUserObject;
}

void CCNode::setUserObject(CCObject* pUserObject)
{
    CC_SAFE_RETAIN(pUserObject);
    CC_SAFE_RELEASE(m_pUserObject);
    m_pUserObject = pUserObject;
}

CCGLProgram* CCNode::getShaderProgram()
{
    return m_pShaderProgram;
}

void CCNode::setShaderProgram(CCGLProgram* pShaderProgram)
{
    if (!m_pShaderProgram && pShaderProgram) {
        // a node that draws; made all the same when refused, as the node
        CCCostBudget::charge(kCostOfDrawState, "the drawing of a node");
    }
    CC_SAFE_RETAIN(pShaderProgram);
    CC_SAFE_RELEASE(m_pShaderProgram);
    m_pShaderProgram = pShaderProgram;
}

CCCamera* CCNode::getCamera()
{
    if (!m_pCamera) {
        m_pCamera = new CCCamera();
    }
    return m_pCamera;
}

bool CCNode::isRunning()
{
    return m_bRunning;
}

CCNode* CCNode::getParent()
{
    return m_pParent;
}

void CCNode::setParent(CCNode* var)
{
    // A link set by anyone else would outlive the list's hold (a parent
    // emptying its list would leave it behind) or name a second parent.
    if (m_bParentChanging) {
        m_pParent = var;
    }
}

bool CCNode::canAdopt(CCNode* child)
{
    if (!child || child->m_pParent) {
        return false;
    }
    for (CCNode* ancestor = this; ancestor; ancestor = ancestor->m_pParent) {
        if (ancestor == child) {
            return false;
        }
    }
    return true;
}

void CCNode::setParentOf(CCNode* child, CCNode* parent)
{
    child->m_bParentChanging = true;
    child->setParent(parent);
    child->m_bParentChanging = false;
}

template <class Call>
void CCNode::walkChildren(Call call)
{
    if (!m_pChildren || m_pChildren->count() == 0) {
        return;
    }
    WalkedChildren walked(m_pChildren);
    WalkingChildren walking(m_iteChildren);
    for (CCNode* child : walked) {
        if (child->m_pParent == this && !child->m_bLeaving) {
            call(child);
        }
    }
}

// ------------------------------------------------------------------ tree

CCArray* CCNode::getChildren()
{
    return m_pChildren;
}

unsigned int CCNode::getChildrenCount() const
{
    return m_pChildren ? m_pChildren->count() : 0;
}

CCNode* CCNode::getChildByTag(int aTag)
{
    if (m_pChildren && m_pChildren->count() > 0) {
        CCObject* child = nullptr;
        CCARRAY_FOREACH(m_pChildren, child) {
            CCNode* pNode = static_cast<CCNode*>(child);
            if (pNode->m_nTag == aTag) {
                return pNode;
            }
        }
    }
    return nullptr;
}

void CCNode::addChild(CCNode* child)
{
    addChild(child, child->m_nZOrder, child->m_nTag);
}

void CCNode::addChild(CCNode* child, int zOrder)
{
    addChild(child, zOrder, child->m_nTag);
}

void CCNode::addChild(CCNode* child, int zOrder, int tag)
{
    if (!canAdopt(child)) {
        return;
    }
    if (!m_pChildren) {
        m_pChildren = newChildList(4);
    }

    insertChild(child, zOrder);

    child->m_nTag = tag;
    setParentOf(child, this);
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    const unsigned int joins = ++child->m_uJoins;

    if (m_bRunning) {
        // the child's enter handler may remove it, or this node, and let
        // the last other reference go
        CCObjectHold holdThis(this);
        CCObjectHold holdChild(child);
        child->onEnter();
        // not when it left meanwhile, nor when it came back (it entered
        // again then)
        if (child->m_pParent == this && child->m_uJoins == joins) {
            child->onEnterTransitionDidFinish();
        }
    }
}

CCArray* CCNode::newChildList(unsigned int capacity)
{
    CCArray* list = new CCArray(capacity);
    list->setKeptByOwner(true);
    return list;
}

void CCNode::insertChild(CCNode* child, int z)
{
    CC_NODE_CHILDREN_GUARD();
    m_bReorderChildDirty = true;
    ccArrayAppendObjectWithResize(m_pChildren->storage, child);
    child->_setZOrder(z);
}

void CCNode::removeFromParent()
{
    removeFromParentAndCleanup(true);
}

void CCNode::removeFromParentAndCleanup(bool cleanup)
{
    if (m_pParent) {
        m_pParent->removeChild(this, cleanup);
    }
}

void CCNode::removeChild(CCNode* child)
{
    removeChild(child, true);
}

void CCNode::removeChild(CCNode* child, bool cleanup)
{
    CC_NODE_CHILDREN_GUARD();
    if (!m_pChildren) {
        return;
    }
    if (m_pChildren->containsObject(child)) {
        detachChild(child, cleanup);
    }
}

void CCNode::removeChildByTag(int tag)
{
    removeChildByTag(tag, true);
}

void CCNode::removeChildByTag(int tag, bool cleanup)
{
    CCNode* child = getChildByTag(tag);
    if (child) {
        removeChild(child, cleanup);
    }
}

void CCNode::removeAllChildren()
{
    removeAllChildrenWithCleanup(true);
}

void CCNode::removeAllChildrenWithCleanup(bool cleanup)
{
    if (!m_pChildren || m_pChildren->count() == 0) {
        return;
    }
    CC_NODE_CHILDREN_GUARD();
    CCObjectHold holdThis(this);
    // whether a child exits is its own state: from this node's exit
    // handler on, this node no longer runs while its children still do
    walkChildren([cleanup](CCNode* pNode) {
        if (pNode->m_bRunning) {
            pNode->onExitTransitionDidStart();
            pNode->onExit();
        }
        if (cleanup) {
            pNode->cleanup();
        }
        setParentOf(pNode, nullptr);
    });
    // a child whose own removal from this node is under way further up is
    // let go here and finished by that removal
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(m_pChildren, pObj) {
        CCNode* pNode = static_cast<CCNode*>(pObj);
        if (pNode->m_pParent == this && pNode->m_bLeaving) {
            pNode->m_bLeavingCleanup = pNode->m_bLeavingCleanup || cleanup;
        }
    }
    ccArrayRemoveAllObjects(m_pChildren->storage);
}

void CCNode::detachChild(CCNode* child, bool doCleanup)
{
    CC_NODE_CHILDREN_GUARD();
    if (child->m_bLeaving) {
        // a removal of the child is running its handlers further up, one of
        // which asks again: that removal finishes it
        child->m_bLeavingCleanup = child->m_bLeavingCleanup || doCleanup;
        return;
    }

    // the child's handlers may remove it again, remove or empty this node,
    // and let the last other reference to either go
    CCObjectHold holdThis(this);
    CCObjectHold holdChild(child);
    {
        LeavingParent leaving(child->m_bLeaving, child->m_bLeavingCleanup, doCleanup);
        // the child's own state, as in removeAllChildrenWithCleanup
        if (child->m_bRunning) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (child->m_bLeavingCleanup) {
            child->cleanup();
        }
    }
    if (child->m_pParent == this) {
        setParentOf(child, nullptr);
    }
    // gone already when this node was emptied meanwhile
    ccArrayRemoveObject(m_pChildren->storage, child);
}

void CCNode::reorderChild(CCNode* child, int zOrder)
{
    m_bReorderChildDirty = true;
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    child->_setZOrder(zOrder);
}

void CCNode::sortAllChildren()
{
    if (!m_bReorderChildDirty) {
        return;
    }

    // Stable insertion sort: linear on a list that is already in order.
    const int length = static_cast<int>(m_pChildren->storage->count);
    CCNode** x = reinterpret_cast<CCNode**>(m_pChildren->storage->items);
    for (int i = 1; i < length; i++) {
        CCNode* tempItem = x[i];
        int j = i - 1;
        while (j >= 0 && (tempItem->m_nZOrder < x[j]->m_nZOrder ||
                          (tempItem->m_nZOrder == x[j]->m_nZOrder &&
                           tempItem->m_uOrderOfArrival < x[j]->m_uOrderOfArrival))) {
            x[j + 1] = x[j];
            j = j - 1;
        }
        x[j + 1] = tempItem;
    }

    m_bReorderChildDirty = false;
}

// --------------------------------------------------------- touch routing

void CCNode::setTouchEnabled(bool value)
{
    if (value == m_bTouchEnabled) {
        return;
    }
    m_bTouchEnabled = value;
    touchEnabledChanged();
}

void CCNode::touchEnabledChanged()
{
}

bool CCNode::hitTest(float x, float y)
{
    const CCSize& size = getContentSize();
    return CCRect(0, 0, size.width, size.height).containsPoint(ccp(x, y));
}

CCNode* CCNode::getTouchedTarget(float x, float y)
{
    if (!isVisible() || !m_bTouchEnabled) {
        return nullptr;
    }

    if (m_bTouchChildrenEnabled && m_pChildren && m_pChildren->count() > 0) {
        // the child drawn last (on top) is asked first
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH_REVERSE(m_pChildren, pObj) {
            CCNode* pChild = static_cast<CCNode*>(pObj);
            CCPoint p = CCPointApplyAffineTransform(ccp(x, y), pChild->parentToNodeTransform());
            CCNode* pTarget = pChild->getTouchedTarget(p.x, p.y);
            if (pTarget) {
                return pTarget;
            }
        }
    }

    if (!m_bTouchPassThrough) {
        return hitTest(x, y) ? this : nullptr;
    }
    return nullptr;
}

// --------------------------------------------------------------- drawing

void CCNode::draw()
{
}

void CCNode::visit()
{
    if (!m_bVisible) {
        return;
    }
    kmGLPushMatrix();

    if (m_pGrid && m_pGrid->isActive()) {
        m_pGrid->beforeDraw();
    }

    transform();

    if (m_pChildren && m_pChildren->count() > 0) {
        sortAllChildren();

        // children below zero first
        unsigned int i = 0;
        for (; i < m_pChildren->storage->count; i++) {
            CCNode* pNode = static_cast<CCNode*>(m_pChildren->storage->items[i]);
            if (pNode && pNode->m_nZOrder < 0) {
                pNode->visit();
            } else {
                break;
            }
        }

        draw();

        // the count is read again: children appended meanwhile are visited
        for (; i < m_pChildren->storage->count; i++) {
            CCNode* pNode = static_cast<CCNode*>(m_pChildren->storage->items[i]);
            if (pNode) {
                pNode->visit();
            }
        }
    } else {
        draw();
    }

    m_uOrderOfArrival = 0;

    if (m_pGrid && m_pGrid->isActive()) {
        m_pGrid->afterDraw(this);
    }

    kmGLPopMatrix();
}

// ------------------------------------------------------------ life cycle

void CCNode::onEnter()
{
    CC_NODE_CHILDREN_GUARD();
    // its handlers may let the last other reference to this node go
    CCObjectHold hold(this);
    // a child that runs already (it joined while this node was not running,
    // and entered elsewhere) does not enter twice
    walkChildren([](CCNode* child) {
        if (!child->m_bRunning) {
            child->onEnter();
        }
    });

    resumeSchedulerAndActions();
    m_bRunning = true;

    if (CCScriptEngineProtocol* pEngine = scriptEngineForEvents()) {
        pEngine->executeNodeEvent(this, kCCNodeOnEnter);
    }
}

void CCNode::onEnterTransitionDidFinish()
{
    CC_NODE_CHILDREN_GUARD();
    // its handlers may let the last other reference to this node go
    CCObjectHold hold(this);
    walkChildren([](CCNode* child) {
        if (child->m_bRunning) {
            child->onEnterTransitionDidFinish();
        }
    });

    if (m_eScriptType == kScriptTypeJavascript) {
        if (CCScriptEngineProtocol* pEngine = scriptEngineForEvents()) {
            pEngine->executeNodeEvent(this, kCCNodeOnEnterTransitionDidFinish);
        }
    }
}

void CCNode::onExitTransitionDidStart()
{
    CC_NODE_CHILDREN_GUARD();
    // its handlers may let the last other reference to this node go
    CCObjectHold hold(this);
    walkChildren([](CCNode* child) {
        if (child->m_bRunning) {
            child->onExitTransitionDidStart();
        }
    });

    if (m_eScriptType == kScriptTypeJavascript) {
        if (CCScriptEngineProtocol* pEngine = scriptEngineForEvents()) {
            pEngine->executeNodeEvent(this, kCCNodeOnExitTransitionDidStart);
        }
    }
}

void CCNode::onExit()
{
    CC_NODE_CHILDREN_GUARD();
    // its handlers may let the last other reference to this node go
    CCObjectHold hold(this);
    pauseSchedulerAndActions();
    m_bRunning = false;

    if (CCScriptEngineProtocol* pEngine = scriptEngineForEvents()) {
        pEngine->executeNodeEvent(this, kCCNodeOnExit);
    }

    // a child that joined while this node was not running (from its exit
    // handler) never entered, and does not exit
    walkChildren([](CCNode* child) {
        if (child->m_bRunning) {
            child->onExit();
        }
    });
}

void CCNode::cleanup()
{
    CC_NODE_CHILDREN_GUARD();
    // its handlers may let the last other reference to this node go
    CCObjectHold hold(this);
    stopAllActions();
    unscheduleAllSelectors();

    if (CCScriptEngineProtocol* pEngine = scriptEngineForEvents()) {
        pEngine->executeNodeEvent(this, kCCNodeOnCleanup);
    }

    walkChildren([](CCNode* child) { child->cleanup(); });
}

// --------------------------------------------------------------- scripts

void CCNode::registerScriptHandler(int nHandler)
{
    unregisterScriptHandler();
    m_nScriptHandler = nHandler;
}

void CCNode::unregisterScriptHandler()
{
    if (m_nScriptHandler) {
        CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
        if (pEngine) {
            pEngine->removeScriptHandler(m_nScriptHandler);
        }
        m_nScriptHandler = 0;
    }
}

// -------------------------------------------------------------- services

void CCNode::setActionManager(CCActionManager* actionManager)
{
    if (actionManager != m_pActionManager) {
        // the old manager may hold the last reference to this node
        CCObjectHold hold(this);
        stopAllActions();
        CC_SAFE_RETAIN(actionManager);
        CC_SAFE_RELEASE(m_pActionManager);
        m_pActionManager = actionManager;
    }
}

CCActionManager* CCNode::getActionManager()
{
    return m_pActionManager;
}

void CCNode::setScheduler(CCScheduler* scheduler)
{
    if (scheduler != m_pScheduler) {
        // the old scheduler may hold the last reference to this node
        CCObjectHold hold(this);
        unscheduleAllSelectors();
        CC_SAFE_RETAIN(scheduler);
        CC_SAFE_RELEASE(m_pScheduler);
        m_pScheduler = scheduler;
    }
}

CCScheduler* CCNode::getScheduler()
{
    return m_pScheduler;
}

// --------------------------------------------------------------- actions

CCAction* CCNode::runAction(CCAction* action)
{
    if (m_pActionManager) {
        m_pActionManager->addAction(action, this, !m_bRunning);
    }
    return action;
}

void CCNode::stopAllActions()
{
    if (m_pActionManager) {
        m_pActionManager->removeAllActionsFromTarget(this);
    }
}

void CCNode::stopAction(CCAction* action)
{
    if (m_pActionManager) {
        m_pActionManager->removeAction(action);
    }
}

void CCNode::stopActionByTag(int tag)
{
    if (m_pActionManager) {
        m_pActionManager->removeActionByTag(static_cast<unsigned int>(tag), this);
    }
}

CCAction* CCNode::getActionByTag(int tag)
{
    return m_pActionManager ? m_pActionManager->getActionByTag(static_cast<unsigned int>(tag), this) : nullptr;
}

unsigned int CCNode::numberOfRunningActions()
{
    return m_pActionManager ? m_pActionManager->numberOfRunningActionsInTarget(this) : 0;
}

// ------------------------------------------------------------ scheduling

void CCNode::scheduleUpdate()
{
    scheduleUpdateWithPriority(0);
}

void CCNode::scheduleUpdateWithPriority(int priority)
{
    if (m_pScheduler) {
        m_pScheduler->scheduleUpdateForTarget(this, priority, !m_bRunning);
    }
}

void CCNode::scheduleUpdateWithPriorityLua(int nHandler, int priority)
{
    // the scheduler may hold the last reference to this node
    CCObjectHold hold(this);
    unscheduleUpdate();
    m_nUpdateScriptHandler = nHandler;
    if (m_pScheduler) {
        m_pScheduler->scheduleUpdateForTarget(this, priority, !m_bRunning);
    }
}

void CCNode::unscheduleUpdate()
{
    // the scheduler may hold the last reference to this node
    CCObjectHold hold(this);
    if (m_pScheduler) {
        m_pScheduler->unscheduleUpdateForTarget(this);
    }
    if (m_nUpdateScriptHandler) {
        CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
        if (pEngine) {
            pEngine->removeScriptHandler(m_nUpdateScriptHandler);
        }
        m_nUpdateScriptHandler = 0;
    }
}

void CCNode::schedule(SEL_SCHEDULE selector)
{
    schedule(selector, 0.0f, kCCRepeatForever, 0.0f);
}

void CCNode::schedule(SEL_SCHEDULE selector, float interval)
{
    schedule(selector, interval, kCCRepeatForever, 0.0f);
}

void CCNode::schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay)
{
    if (m_pScheduler) {
        m_pScheduler->scheduleSelector(selector, this, interval, repeat, delay, !m_bRunning);
    }
}

void CCNode::unschedule(SEL_SCHEDULE selector)
{
    if (!selector) {
        return;
    }
    if (m_pScheduler) {
        m_pScheduler->unscheduleSelector(selector, this);
    }
}

void CCNode::unscheduleAllSelectors()
{
    if (m_pScheduler) {
        m_pScheduler->unscheduleAllForTarget(this);
    }
}

void CCNode::resumeSchedulerAndActions()
{
    if (m_pScheduler) {
        m_pScheduler->resumeTarget(this);
    }
    if (m_pActionManager) {
        m_pActionManager->resumeTarget(this);
    }
}

void CCNode::pauseSchedulerAndActions()
{
    if (m_pScheduler) {
        m_pScheduler->pauseTarget(this);
    }
    if (m_pActionManager) {
        m_pActionManager->pauseTarget(this);
    }
}

void CCNode::update(float fDelta)
{
    if (m_nUpdateScriptHandler) {
        CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
        if (pEngine) {
            pEngine->executeSchedule(m_nUpdateScriptHandler, fDelta, this);
        }
    }
    if (m_pComponentContainer && !m_pComponentContainer->isEmpty()) {
        m_pComponentContainer->visit(fDelta);
    }
}

// ------------------------------------------------------------ components

bool CCNode::addComponent(CCComponent* pComponent)
{
    return m_pComponentContainer->add(pComponent);
}

bool CCNode::removeComponent(const char* pName)
{
    return m_pComponentContainer->remove(pName);
}

void CCNode::removeAllComponents()
{
    m_pComponentContainer->removeAll();
}

// ------------------------------------------------------------ transforms

void CCNode::updateTransform()
{
    // runs no handler: the children need no holding
    if (m_pChildren && m_pChildren->count() > 0) {
        WalkingChildren walking(m_iteChildren);
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH(m_pChildren, pObj) {
            static_cast<CCNode*>(pObj)->updateTransform();
        }
    }
}

CCAffineTransform CCNode::nodeToParentTransform()
{
    if (m_bTransformDirty) {
        float x = m_obPosition.x;
        float y = m_obPosition.y;
        if (m_bIgnoreAnchorPointForPosition) {
            x += m_obAnchorPointInPoints.x;
            y += m_obAnchorPointInPoints.y;
        }

        float cx = 1, sx = 0, cy = 1, sy = 0;
        if (m_fRotationX || m_fRotationY) {
            float radiansX = -degreesToRadians(m_fRotationX);
            float radiansY = -degreesToRadians(m_fRotationY);
            cx = cosf(radiansX);
            sx = sinf(radiansX);
            cy = cosf(radiansY);
            sy = sinf(radiansY);
        }

        bool needsSkewMatrix = (m_fSkewX || m_fSkewY);

        // The anchor point moves the origin in the rotated, scaled space;
        // with skew it is applied after the skew instead.
        const bool hasAnchor = m_obAnchorPointInPoints.x != 0 || m_obAnchorPointInPoints.y != 0;
        if (!needsSkewMatrix && hasAnchor) {
            x += sx * m_obAnchorPointInPoints.y * m_fScaleY - cy * m_obAnchorPointInPoints.x * m_fScaleX;
            y += -sy * m_obAnchorPointInPoints.x * m_fScaleX - cx * m_obAnchorPointInPoints.y * m_fScaleY;
        }

        m_sTransform = CCAffineTransformMake(cy * m_fScaleX, sy * m_fScaleX, -sx * m_fScaleY, cx * m_fScaleY, x, y);

        if (needsSkewMatrix) {
            CCAffineTransform skewMatrix =
                CCAffineTransformMake(1.0f, tanf(degreesToRadians(m_fSkewY)), tanf(degreesToRadians(m_fSkewX)),
                                      1.0f, 0.0f, 0.0f);
            m_sTransform = CCAffineTransformConcat(skewMatrix, m_sTransform);

            if (hasAnchor) {
                m_sTransform = CCAffineTransformTranslate(m_sTransform, -m_obAnchorPointInPoints.x,
                                                          -m_obAnchorPointInPoints.y);
            }
        }

        m_bTransformDirty = false;
    }
    return m_sTransform;
}

CCAffineTransform CCNode::parentToNodeTransform()
{
    if (m_bInverseDirty) {
        m_sInverse = CCAffineTransformInvert(nodeToParentTransform());
        m_bInverseDirty = false;
    }
    return m_sInverse;
}

CCAffineTransform CCNode::nodeToWorldTransform()
{
    CCAffineTransform t = nodeToParentTransform();
    for (CCNode* p = m_pParent; p != nullptr; p = p->getParent()) {
        t = CCAffineTransformConcat(t, p->nodeToParentTransform());
    }
    return t;
}

CCAffineTransform CCNode::worldToNodeTransform()
{
    return CCAffineTransformInvert(nodeToWorldTransform());
}

CCRect CCNode::boundingBox()
{
    CCRect rect = CCRectMake(0, 0, m_obContentSize.width, m_obContentSize.height);
    return CCRectApplyAffineTransform(rect, nodeToParentTransform());
}

CCPoint CCNode::convertToNodeSpace(const CCPoint& worldPoint)
{
    return CCPointApplyAffineTransform(worldPoint, worldToNodeTransform());
}

CCPoint CCNode::convertToWorldSpace(const CCPoint& nodePoint)
{
    return CCPointApplyAffineTransform(nodePoint, nodeToWorldTransform());
}

CCPoint CCNode::convertToNodeSpaceAR(const CCPoint& worldPoint)
{
    return ccpSub(convertToNodeSpace(worldPoint), m_obAnchorPointInPoints);
}

CCPoint CCNode::convertToWorldSpaceAR(const CCPoint& nodePoint)
{
    return convertToWorldSpace(ccpAdd(nodePoint, m_obAnchorPointInPoints));
}

CCPoint CCNode::convertTouchToNodeSpace(CCTouch* touch)
{
    return convertToNodeSpace(touch->getLocation());
}

CCPoint CCNode::convertTouchToNodeSpaceAR(CCTouch* touch)
{
    return convertToNodeSpaceAR(touch->getLocation());
}

void CCNode::transform()
{
    kmMat4 transfrom4x4;

    CCAffineTransform tmpAffine = nodeToParentTransform();
    CGAffineToGL(&tmpAffine, transfrom4x4.mat);

    // vertex Z is written each time: changing it does not dirty the transform
    transfrom4x4.mat[14] = m_fVertexZ;

    kmGLMultMatrix(&transfrom4x4);

    // with an active grid the grid applies the camera
    if (m_pCamera && !(m_pGrid && m_pGrid->isActive())) {
        const bool translate = m_obAnchorPointInPoints.x != 0 || m_obAnchorPointInPoints.y != 0;
        if (translate) {
            kmGLTranslatef(m_obAnchorPointInPoints.x, m_obAnchorPointInPoints.y, 0);
        }
        m_pCamera->locate();
        if (translate) {
            kmGLTranslatef(-m_obAnchorPointInPoints.x, -m_obAnchorPointInPoints.y, 0);
        }
    }
}

void CCNode::transformAncestors()
{
    if (m_pParent) {
        m_pParent->transformAncestors();
        m_pParent->transform();
    }
}

NS_CC_END
