/*
 * Scrolls and zooms a container layer behind a fixed view rectangle by moving and scaling the
 * container. Touches start in ccTouchBegan, become a drag once they pass a threshold in
 * ccTouchMoved, and on release hand their last step to a glide that slows down frame by frame.
 * Direct moves go through setContentOffset, which ends an animated scroll and tells the delegate;
 * animated ones run as a tagged action on the container. relocateContainer brings content back
 * within its bounds. Drawing is clipped with a scissor rectangle set and undone around the
 * children.
 */
#include "GUI/CCScrollView/CCScrollView.h"

#include <algorithm>
#include <cmath>

#include "CCDirector.h"
#include "actions/CCActionInstant.h"
#include "actions/CCActionInterval.h"
#include "cocoa/CCArray.h"
#include "effects/CCGrid.h"
#include "kmath/GL/matrix.h"
#include "platform/CCDevice.h"
#include "platform/CCEGLView.h"
#include "platform/CCGL.h"
#include "script_support/CCScriptSupport.h"
#include "support/CCPointExtension.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

namespace stage2d {
namespace extension {

namespace {
// Share of the step kept from one glide frame to the next: a step of 10 is followed by 9.5 and
// then 9.025.
const float kScrollDeaccelRate = 0.95f;
// A glide ends when its step is this small on both axes. Starting from a step of 20, that takes 59
// frames.
const float kScrollDeaccelDist = 1.0f;
const float kBounceDuration = 0.15f;
// Part of the view size by which a bouncing glide may run past an edge: 40 for a view 200 wide.
const float kInsetRatio = 0.2f;
const float kMoveInch = 7.0f / 160.0f; // 0.04375 inch
// the container's action of an animated scroll
const int kAnimatedScrollTag = 0x5c011;

// May be null when the director has no view, so callers check it.
CCEGLView* glView()
{
    return CCDirector::sharedDirector()->getOpenGLView();
}
} // namespace

// Weight of horizontal movement against vertical when a drag is recognised; 1 treats them alike.
// At 2, a horizontal view starts to scroll after half the usual distance.
float CCScrollView::s_fScrollDirectionAdjust = 1.0f;

CCScrollView::CCScrollView()
    : m_pDelegate(nullptr), m_eDirection(kCCScrollViewDirectionBoth), m_bDragging(false),
      m_bDeaccelerateScrollingEnabled(true), m_pContainer(nullptr), m_bTouchMoved(false),
      m_bTouchDistributed(false), m_bScrollingEnabled(true), m_bDescendantMoved(false), m_uLockMask(0),
      m_bBounceable(false), m_bClippingToBounds(false), m_fTouchLength(0.0f), m_pTouches(nullptr),
      m_fMinScale(0.0f), m_fMaxScale(0.0f), m_bScissorRestored(false), m_bSettling(false), m_bAnimatedScroll(false),
      m_bBoundsMovedInScroll(false), m_bGliding(false), m_bGlideStopped(false)
{
    setTouchPassThrough(false);
}

CCScrollViewDelegate::~CCScrollViewDelegate()
{
    for (CCScrollView* view : m_servedViews) {
        // The pointer is cleared directly because setDelegate would erase from the very list being
        // walked.
        view->m_pDelegate = nullptr;
    }
}

CCScrollView::~CCScrollView()
{
    // Takes the view off the delegate's list, so the delegate's destructor does not write to a
    // deleted view.
    setDelegate(nullptr);
    CC_SAFE_RELEASE(m_pTouches);
}

void CCScrollView::setDelegate(CCScrollViewDelegate* pDelegate)
{
    // Setting the same delegate again must not list the view twice. A view is in m_servedViews
    // exactly while m_pDelegate points at that delegate, and the erase below relies on finding it
    // there.
    if (pDelegate == m_pDelegate) {
        return;
    }
    if (m_pDelegate) {
        std::vector<CCScrollView*>& views = m_pDelegate->m_servedViews;
        views.erase(std::find(views.begin(), views.end(), this));
    }
    m_pDelegate = pDelegate;
    if (m_pDelegate) {
        m_pDelegate->m_servedViews.push_back(this);
    }
}

CCScrollView* CCScrollView::create()
{
    CCScrollView* pRet = new CCScrollView();
    if (pRet->init()) {
        pRet->autorelease();
    } else {
        CC_SAFE_DELETE(pRet);
    }
    return pRet;
}

CCScrollView* CCScrollView::create(CCSize size, CCNode* container)
{
    CCScrollView* pRet = new CCScrollView();
    // pooled first: a container refused by a script-aware assertion unwinds
    // past this frame
    pRet->autorelease();
    return pRet->initWithViewSize(size, container) ? pRet : nullptr;
}

bool CCScrollView::init()
{
    return initWithViewSize(CCSize(200, 200), nullptr);
}

bool CCScrollView::initWithViewSize(CCSize size, CCNode* container)
{
    // a container another node holds stays with it
    if ((container && !canAdopt(container)) || !CCLayer::init()) {
        return false;
    }
    // The container is set before addChild runs below. That is how addChild recognises it and
    // attaches it to the view itself instead of to the container.
    m_pContainer = container;
    if (m_pContainer) {
        CCScriptAssert(dynamic_cast<CCLayer*>(m_pContainer) != nullptr, "ScrollView Container Must be Layer");
    } else {
        m_pContainer = CCLayer::create();
        m_pContainer->ignoreAnchorPointForPosition(false);
        m_pContainer->setAnchorPoint(ccp(0.0f, 0.0f));
    }
    setViewSize(size);
    CCNode::setTouchEnabled(true);
    CC_SAFE_RELEASE(m_pTouches);
    m_pTouches = new CCArray();
    m_pTouches->init();
    // A delegate has to be set after initialisation; one set earlier is dropped here.
    setDelegate(nullptr);
    m_bBounceable = true;
    m_bClippingToBounds = true;
    m_eDirection = kCCScrollViewDirectionBoth;
    m_pContainer->setPosition(ccp(0.0f, 0.0f));
    m_fTouchLength = 0.0f;

    addChild(m_pContainer);
    // With both limits at 1, setZoomScale has no room to change the scale until they are widened.
    m_fMinScale = m_fMaxScale = 1.0f;
    return true;
}

void CCScrollView::setScrollDirectionAdjust(float r)
{
    s_fScrollDirectionAdjust = std::fabs(r);
}

bool CCScrollView::isNodeVisible(CCNode* node)
{
    const CCPoint offset = getContentOffset();
    const CCSize size = getViewSize();
    const float scale = getZoomScale();
    // The view rectangle expressed in the container's own coordinates. An offset of (-100, -50) at
    // scale 2 in a 200 by 200 view gives the origin (50, 25) and a size of 100 by 100. A node's
    // bounding box is in its parent's space, so the test suits direct children of the container.
    CCRect viewRect(-offset.x / scale, -offset.y / scale, size.width / scale, size.height / scale);
    return viewRect.intersectsRect(node->boundingBox());
}

// Reaches the container and its direct children, not deeper nodes. An animated scroll stops with
// them because its action runs on the container, while a glide is scheduled on the view and goes
// on.
void CCScrollView::pause(CCObject*)
{
    m_pContainer->pauseSchedulerAndActions();
    CCObject* pObj = nullptr;
    CCArray* pChildren = m_pContainer->getChildren();
    CCARRAY_FOREACH(pChildren, pObj)
    {
        static_cast<CCNode*>(pObj)->pauseSchedulerAndActions();
    }
}

void CCScrollView::resume(CCObject*)
{
    CCObject* pObj = nullptr;
    CCArray* pChildren = m_pContainer->getChildren();
    CCARRAY_FOREACH(pChildren, pObj)
    {
        static_cast<CCNode*>(pObj)->resumeSchedulerAndActions();
    }
    m_pContainer->resumeSchedulerAndActions();
}

void CCScrollView::SetDeaccelerateScrollingEnabled(bool b)
{
    m_bDeaccelerateScrollingEnabled = b;
    if (!b) {
        // Also stops a glide already running, leaving the content where it is.
        unschedule(schedule_selector(CCScrollView::deaccelerateScrolling));
        m_bGliding = false;
    }
}

void CCScrollView::setTouchEnabled(bool e)
{
    CCNode::setTouchEnabled(e);
    if (!e) {
        // Otherwise a half-finished drag would still be recorded when touch is enabled again.
        forgetTouches();
    }
}

void CCScrollView::forgetTouches()
{
    m_bDragging = false;
    m_bTouchMoved = false;
    m_bTouchDistributed = false;
    m_bDescendantMoved = false;
    m_bGlideStopped = false;
    m_fTouchLength = 0.0f;
    if (m_pTouches) {
        m_pTouches->removeAllObjects();
    }
}

void CCScrollView::onExit()
{
    if (m_pTouches && m_pTouches->count() > 0) {
        // a drag past the edge (or a glide stopped there) goes back within
        // it, as at a cancel
        if (m_bTouchMoved || m_bGlideStopped) {
            // Done before forgetTouches, which clears the two flags tested here, and without
            // animation because the view is leaving the stage.
            relocateContainer(false);
        }
        forgetTouches();
    }
    CCLayer::onExit();
}

void CCScrollView::registerWithTouchDispatcher()
{
    // Registered as a targeted delegate that does not swallow touches: the result of ccTouchBegan
    // decides whether the later events of that touch arrive.
    CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, getTouchPriority(), false);
}

void CCScrollView::setContentOffset(CCPoint offset, bool animated)
{
    if (animated) {
        setContentOffsetInDuration(offset, kBounceDuration);
        return;
    }
    // Without bouncing, an offset is held within the bounds. For a view 200 wide and content 500
    // wide the range is -300 to 0, so -350 becomes -300. Animated targets have already left above
    // and are not limited here.
    if (!m_bBounceable) {
        const CCPoint minOffset = minContainerOffset();
        const CCPoint maxOffset = maxContainerOffset();
        offset.x = std::max(minOffset.x, std::min(maxOffset.x, offset.x));
        offset.y = std::max(minOffset.y, std::min(maxOffset.y, offset.y));
    }
    // The content placed outright ends a scroll under way, whose moves
    // would go on from wherever it is put.
    stopAnimatedScroll();
    m_pContainer->setPosition(offset);
    if (m_pDelegate) {
        m_pDelegate->scrollViewDidScroll(this);
    }
}

void CCScrollView::setContentOffsetInDuration(CCPoint offset, float dt)
{
    // Two move actions on the container would work against each other, so the earlier one goes
    // first.
    stopAnimatedScroll();
    CCFiniteTimeAction* scroll = CCMoveTo::create(dt, offset);
    CCFiniteTimeAction* expire =
        CCCallFuncN::create(this, callfuncN_selector(CCScrollView::stoppedAnimatedScroll));
    CCAction* animated = CCSequence::create(scroll, expire, nullptr);
    // The tag lets stopAnimatedScroll remove this action without touching others on the container.
    animated->setTag(kAnimatedScrollTag);
    m_pContainer->runAction(animated);
    m_bAnimatedScroll = true;
    m_bBoundsMovedInScroll = false;
    // The action moves the container by itself; this per-frame call is what keeps the delegate
    // informed meanwhile.
    schedule(schedule_selector(CCScrollView::performedAnimatedScroll));
}

void CCScrollView::stopAnimatedScroll()
{
    m_bSettling = false;
    m_bBoundsMovedInScroll = false;
    // (every scroll comes here: the container's actions are looked up only
    // while one may be under way)
    if (!m_bAnimatedScroll) {
        return;
    }
    m_bAnimatedScroll = false;
    if (m_pContainer && m_pContainer->getActionByTag(kAnimatedScrollTag)) {
        m_pContainer->stopActionByTag(kAnimatedScrollTag);
        unschedule(schedule_selector(CCScrollView::performedAnimatedScroll));
    }
}

CCPoint CCScrollView::getContentOffset()
{
    return m_pContainer->getPosition();
}

// Scales around a fixed point: it notes which content point lies under the centre, scales, sees
// where that point went and moves the container back by the difference. With a 200 by 200 view at
// the world origin and unmoved content, going from 1 to 2 sends the point (100, 100) to (200,
// 200), so the container moves by (-100, -100).
void CCScrollView::setZoomScale(float s)
{
    if (m_pContainer->getScale() == s) {
        return;
    }
    CCPoint center;
    // A zero touch length means no pinch has been measured, and the middle of the view serves as
    // the centre.
    if (m_fTouchLength == 0.0f) {
        center = ccp(m_tViewSize.width * 0.5f, m_tViewSize.height * 0.5f);
        center = convertToWorldSpace(center);
    } else {
        center = m_tTouchPoint;
    }
    const CCPoint oldCenter = m_pContainer->convertToNodeSpace(center);
    m_pContainer->setScale(std::max(m_fMinScale, std::min(m_fMaxScale, s)));
    const CCPoint newCenter = m_pContainer->convertToWorldSpace(oldCenter);
    const CCPoint offset = ccpSub(center, newCenter);
    if (m_pDelegate) {
        m_pDelegate->scrollViewDidZoom(this);
    }
    // Going through setContentOffset applies the bounds of a view that does not bounce, ends an
    // animated scroll and tells the delegate.
    setContentOffset(ccpAdd(m_pContainer->getPosition(), offset));
}

void CCScrollView::setZoomScale(float s, bool animated)
{
    if (animated) {
        setZoomScaleInDuration(s, kBounceDuration);
    } else {
        setZoomScale(s);
    }
}

float CCScrollView::getZoomScale()
{
    return m_pContainer->getScale();
}

void CCScrollView::setZoomScaleInDuration(float s, float dt)
{
    if (dt > 0) {
        if (m_pContainer->getScale() != s) {
            // The tween runs on the view and returns through updateTweenAction under the same
            // "zoomScale" key; the two strings must match.
            CCActionTween* scaleAction = CCActionTween::create(dt, "zoomScale", m_pContainer->getScale(), s);
            runAction(scaleAction);
        }
    } else {
        setZoomScale(s);
    }
}

void CCScrollView::updateTweenAction(float value, const char* key)
{
    if (key && std::string(key) == "zoomScale") {
        setZoomScale(value);
    }
}

void CCScrollView::setViewSize(CCSize size)
{
    m_tViewSize = size;
    // Calls the base class by name because this class's setContentSize resizes the container
    // instead.
    CCNode::setContentSize(size);
}

void CCScrollView::setContainer(CCNode* pContainer)
{
    // a container another node holds (this view's own too) stays with it
    if (!canAdopt(pContainer)) {
        return;
    }
    removeAllChildrenWithCleanup(true);
    // Assigned before addChild so that the new container is attached to the view and not to
    // itself.
    m_pContainer = pContainer;
    m_pContainer->ignoreAnchorPointForPosition(false);
    m_pContainer->setAnchorPoint(ccp(0.0f, 0.0f));
    addChild(m_pContainer);
    setViewSize(m_tViewSize);
}

void CCScrollView::relocateContainer(bool animated)
{
    const CCPoint oldPoint = m_pContainer->getPosition();
    const CCPoint min = minContainerOffset();
    const CCPoint max = maxContainerOffset();
    float newX = oldPoint.x;
    float newY = oldPoint.y;
    if (m_eDirection == kCCScrollViewDirectionBoth || m_eDirection == kCCScrollViewDirectionHorizontal) {
        // The order of the two limits matters when content is smaller than the view, as the
        // minimum is then above the maximum. Here the maximum wins, so narrow content sits at x =
        // 0. For y below the minimum wins: content 100 tall in a view 200 tall goes to y = 100,
        // against the top edge.
        newX = std::min(std::max(newX, min.x), max.x);
    }
    if (m_eDirection == kCCScrollViewDirectionBoth || m_eDirection == kCCScrollViewDirectionVertical) {
        newY = std::max(std::min(newY, max.y), min.y);
    }
    if (newY != oldPoint.y || newX != oldPoint.x) {
        setContentOffset(ccp(newX, newY), animated);
        // Set after setContentOffset, because starting the scroll clears this flag. It tells
        // setContentSize that the running scroll is a return to the bounds and must be aimed anew
        // if they change.
        m_bSettling = animated;
    }
}

CCPoint CCScrollView::maxContainerOffset()
{
    // The container's lower left corner may not move right of or above that of the view.
    return ccp(0.0f, 0.0f);
}

CCPoint CCScrollView::minContainerOffset()
{
    const CCSize& size = m_pContainer->getContentSize();
    // View size less scaled content size: a view 200 wide with content 500 wide gives -300 at
    // scale 1 and -800 at scale 2.
    return ccp(m_tViewSize.width - size.width * m_pContainer->getScaleX(),
               m_tViewSize.height - size.height * m_pContainer->getScaleY());
}

void CCScrollView::deaccelerateScrolling(float)
{
    // the did-scroll handler may remove the view
    CCObjectHold hold(this);
    // A finger has taken over the content, so the glide ends without moving it further.
    if (m_bDragging) {
        unschedule(schedule_selector(CCScrollView::deaccelerateScrolling));
        m_bGliding = false;
        return;
    }
    m_pContainer->setPosition(ccpAdd(m_pContainer->getPosition(), m_tScrollDistance));

    float newX, newY;
    CCPoint maxInset, minInset;
    if (m_bBounceable) {
        // A bouncing view may glide into the margin kept by updateInset; another one stops at the
        // bounds themselves.
        maxInset = m_fMaxInset;
        minInset = m_fMinInset;
    } else {
        maxInset = maxContainerOffset();
        minInset = minContainerOffset();
    }
    // the bounds are taken before the position is clamped: a container at
    // the edge stops on the frame it arrives there
    newX = m_pContainer->getPosition().x;
    newY = m_pContainer->getPosition().y;

    m_tScrollDistance = ccpMult(m_tScrollDistance, kScrollDeaccelRate);
    // The position is already set; this call adds the limits of a view that does not bounce and
    // the notice to the delegate.
    setContentOffset(ccp(newX, newY));

    if ((std::fabs(m_tScrollDistance.x) <= kScrollDeaccelDist &&
         std::fabs(m_tScrollDistance.y) <= kScrollDeaccelDist) ||
        newY >= maxInset.y || newY <= minInset.y || newX >= maxInset.x || newX <= minInset.x) {
        unschedule(schedule_selector(CCScrollView::deaccelerateScrolling));
        m_bGliding = false;
        // Brings back content that glided past an edge. Nothing moves if it is already within the
        // bounds.
        relocateContainer(true);
    }
}

void CCScrollView::stoppedAnimatedScroll(CCNode*)
{
    // The flags are copied and cleared before the delegate is called, as its handler may start a
    // new scroll that sets them again.
    const bool bBoundsMoved = m_bBoundsMovedInScroll;
    m_bSettling = false;
    m_bAnimatedScroll = false;
    m_bBoundsMovedInScroll = false;
    unschedule(schedule_selector(CCScrollView::performedAnimatedScroll));
    CCObjectHold hold(this);
    if (m_pDelegate) {
        m_pDelegate->scrollViewDidScroll(this);
    }
    // A scroll aimed within bounds that changed on its way may end past
    // them: it goes back within them, as a drag that ends there does.
    if (bBoundsMoved && !m_bAnimatedScroll && !m_bTouchMoved) {
        relocateContainer(true);
    }
}

void CCScrollView::performedAnimatedScroll(float)
{
    CCObjectHold hold(this);
    // (a finger resting on the view lets the scroll go on; a drag's first
    // move ends it)
    if (m_pDelegate) {
        m_pDelegate->scrollViewDidScroll(this);
    }
}

const CCSize& CCScrollView::getContentSize()
{
    // The view reports the size of its content; its own size is m_tViewSize. The fallback serves
    // the time before a container is set.
    return m_pContainer ? m_pContainer->getContentSize() : CCNode::getContentSize();
}

void CCScrollView::setContentSize(const CCSize& size)
{
    if (m_pContainer) {
        m_pContainer->setContentSize(size);
        // The glide limits depend on the content size and must follow it.
        updateInset();
        // content going back within the old bounds goes within the new ones
        if (m_bSettling) {
            stopAnimatedScroll();
            relocateContainer(true);
        } else if (m_bAnimatedScroll) {
            // A scroll to a chosen place keeps its target; stoppedAnimatedScroll checks the new
            // bounds when it ends.
            m_bBoundsMovedInScroll = true;
        }
    }
}

void CCScrollView::updateInset()
{
    if (m_pContainer) {
        m_fMaxInset = maxContainerOffset();
        // For a view 200 wide and content 500 wide, the limits for x become 40 and -340.
        m_fMaxInset = ccp(m_fMaxInset.x + m_tViewSize.width * kInsetRatio,
                          m_fMaxInset.y + m_tViewSize.height * kInsetRatio);
        m_fMinInset = minContainerOffset();
        m_fMinInset = ccp(m_fMinInset.x - m_tViewSize.width * kInsetRatio,
                          m_fMinInset.y - m_tViewSize.height * kInsetRatio);
    }
}

void CCScrollView::addChild(CCNode* child, int zOrder, int tag)
{
    // nothing to add: a script's value of a freed node, or a node that
    // stays with its parent
    if (!canAdopt(child)) {
        return;
    }
    child->ignoreAnchorPointForPosition(false);
    // Replaces whatever anchor point the child had, so its position refers to its lower left
    // corner.
    child->setAnchorPoint(ccp(0.0f, 0.0f));
    // Children given to the view land in the container and scroll with it; the container is the
    // one node that goes to the layer itself.
    if (m_pContainer && m_pContainer != child) {
        m_pContainer->addChild(child, zOrder, tag);
    } else {
        CCLayer::addChild(child, zOrder, tag);
    }
}

void CCScrollView::addChild(CCNode* child, int zOrder)
{
    // Checked here because the child's tag is read before the full overload can refuse it.
    if (child) {
        addChild(child, zOrder, child->getTag());
    }
}

void CCScrollView::addChild(CCNode* child)
{
    if (child) {
        addChild(child, child->getZOrder(), child->getTag());
    }
}

bool CCScrollView::hitTest(float x, float y)
{
    // Takes coordinates relative to the view's lower left corner, with the edges counted as
    // inside.
    return x >= 0 && y >= 0 && x <= m_tViewSize.width && y <= m_tViewSize.height;
}

CCNode* CCScrollView::getTouchedTarget(float x, float y)
{
    if (isTouchPassThrough()) {
        if (m_bClippingToBounds && !hitTest(x, y)) {
            return nullptr;
        }
        return CCLayer::getTouchedTarget(x, y);
    }
    const bool children = isTouchChildrenEnabled();
    // Children are switched off just for this lookup, so that the touch belongs to the view. The
    // old setting must come back, because ccTouchBegan uses it to decide whether the container
    // gets the touch.
    setTouchChildrenEnabled(false);
    CCNode* target = CCLayer::getTouchedTarget(x, y);
    setTouchChildrenEnabled(children);
    return target;
}

CCRect CCScrollView::getViewRect()
{
    CCPoint screenPos = convertToWorldSpace(CCPointZero);
    float scaleX = getScaleX();
    float scaleY = getScaleY();
    // Scales are multiplied up the parent chain to turn the view size into world size; rotation is
    // not part of this.
    for (CCNode* p = m_pParent; p != nullptr; p = p->getParent()) {
        scaleX *= p->getScaleX();
        scaleY *= p->getScaleY();
    }
    // a flipped ancestor turns the rectangle inside out
    if (scaleX < 0.0f) {
        // The width is negative here, so the origin moves to the other side: x = 300 with width
        // 200 and scale -1 becomes x = 100 with width 200.
        screenPos.x += m_tViewSize.width * scaleX;
        scaleX = -scaleX;
    }
    if (scaleY < 0.0f) {
        screenPos.y += m_tViewSize.height * scaleY;
        scaleY = -scaleY;
    }
    return CCRect(screenPos.x, screenPos.y, m_tViewSize.width * scaleX, m_tViewSize.height * scaleY);
}

// The axes this view can scroll along. They are passed to a nested view, so that it knows which
// movements an outer view could use.
unsigned int CCScrollView::ownLockBits() const
{
    switch (m_eDirection) {
    case kCCScrollViewDirectionHorizontal: return kCCScrollLockHorizontal;
    case kCCScrollViewDirectionVertical: return kCCScrollLockVertical;
    case kCCScrollViewDirectionBoth: return kCCScrollLockHorizontal | kCCScrollLockVertical;
    default: return 0;
    }
}

bool CCScrollView::ccTouchBegan(CCTouch* touch, CCEvent* event)
{
    m_bTouchDistributed = false;
    const CCRect frame = getViewRect();
    // Once a drag has begun, further fingers are refused, so it cannot turn into a pinch halfway.
    if (m_pTouches->count() > 2 || m_bTouchMoved || !frame.containsPoint(touch->getLocation())) {
        return false;
    }
    if (!m_pTouches->containsObject(touch)) {
        m_pTouches->addObject(touch);
    }
    if (m_pTouches->count() == 1) {
        // Measured in the view's space, which stays put while the container moves under the
        // finger.
        m_tTouchPoint = convertTouchToNodeSpace(touch);
        m_bTouchMoved = false;
        m_bDragging = m_bScrollingEnabled;
        // a press stops a glide where it is, past an end too: the release
        // takes it back within the bounds
        if (m_bGliding && m_bDragging) {
            unschedule(schedule_selector(CCScrollView::deaccelerateScrolling));
            m_bGliding = false;
            m_bGlideStopped = true;
        }
        // Without this reset, the step of an earlier drag could feed the next glide.
        m_tScrollDistance = ccp(0.0f, 0.0f);
        m_fTouchLength = 0.0f;
        if (isTouchChildrenEnabled()) {
            CCLayer* container = dynamic_cast<CCLayer*>(m_pContainer);
            if (container) {
                m_bTouchDistributed = container->distributeTouchEvent(touch, event, 0);
            }
        }
        CCLayer::ccTouchBegan(touch, event);
    } else if (m_pTouches->count() == 2) {
        CCTouch* t0 = static_cast<CCTouch*>(m_pTouches->objectAtIndex(0));
        CCTouch* t1 = static_cast<CCTouch*>(m_pTouches->objectAtIndex(1));
        m_tTouchPoint = ccpMidpoint(convertTouchToNodeSpace(t0), convertTouchToNodeSpace(t1));
        // Measured in the container's space, where distances shrink as the content grows.
        // ccTouchMoved relies on this.
        m_fTouchLength = ccpDistance(m_pContainer->convertTouchToNodeSpace(t0),
                                     m_pContainer->convertTouchToNodeSpace(t1));
        // A second finger ends dragging; the pinch branch of ccTouchMoved requires that.
        m_bDragging = false;
    }
    return true;
}

void CCScrollView::ccTouchMoved(CCTouch* touch, CCEvent* event)
{
    if (!m_pTouches->containsObject(touch)) {
        return;
    }
    if (m_pTouches->count() == 1 && m_bDragging) {
        const CCRect frame = getViewRect();
        const CCPoint newPoint = convertTouchToNodeSpace(touch);
        CCPoint moveDistance = ccpSub(newPoint, m_tTouchPoint);
        const float r = s_fScrollDirectionAdjust;

        if (!m_bTouchMoved) {
            m_bDescendantMoved = false;
            m_bTouchDistributed = false;
            float dis = 0.0f;
            // Distance counted towards the threshold: along the view's own axis, or the straight
            // line when it scrolls both ways.
            switch (m_eDirection) {
            case kCCScrollViewDirectionVertical: dis = moveDistance.y; break;
            case kCCScrollViewDirectionHorizontal: dis = r * moveDistance.x; break;
            case kCCScrollViewDirectionBoth:
                dis = std::sqrt(moveDistance.y * moveDistance.y + (r * moveDistance.x) * (r * moveDistance.x));
                break;
            default: dis = 0.0f; break;
            }
            const float threshold = r >= 1.0f ? kMoveInch : r * kMoveInch;
            CCEGLView* pView = glView();
            const float sx = pView ? pView->getScaleX() : 1.0f;
            const float sy = pView ? pView->getScaleY() : 1.0f;
            // Converts to inches so that the threshold feels alike across screens. At 160 dpi and
            // a view scale of 1, a drag starts at 7 points.
            const float inches = std::fabs(dis * (sx + sy) / 2.0f / CCDevice::getDPI());
            const bool past = inches >= threshold;
            unsigned int mask = m_uLockMask;
            if (past) {
                mask |= ownLockBits();
            }

            CCLayer* container = dynamic_cast<CCLayer*>(m_pContainer);
            CCNode* owner = container ? container->getDistributeTouchTarget(touch, false) : nullptr;
            CCScrollView* nested = dynamic_cast<CCScrollView*>(owner);
            if (nested) {
                // The nested view is asked first and told which axes the outer views would scroll.
                // The mask holds for this one call and is cleared again below.
                nested->m_uLockMask = mask;
                nested->ccTouchMoved(touch, event);
                m_bDescendantMoved = nested->m_bTouchMoved || nested->m_bDescendantMoved;
                m_bTouchDistributed = m_bDescendantMoved;
                nested->m_uLockMask = 0;
                // The inner view has taken the drag, so this one stays still.
                if (m_bDescendantMoved) {
                    return;
                }
            }
            if (!past) {
                // The start point is left as it was, so small movements add up until they pass the
                // threshold.
                return;
            }
            if (m_eDirection == kCCScrollViewDirectionHorizontal) {
                // A horizontal view gives up a mostly vertical movement, but only if an outer view
                // can use it. With a weight of 1, moving by (8, 20) inside a vertical view goes to
                // the outer one; with no such view, this one scrolls by itself.
                if (r * std::fabs(moveDistance.x) < std::fabs(moveDistance.y) &&
                    (m_uLockMask & kCCScrollLockVertical)) {
                    return;
                }
            } else if (m_eDirection == kCCScrollViewDirectionVertical) {
                if (std::fabs(moveDistance.y) < r * std::fabs(moveDistance.x) &&
                    (m_uLockMask & kCCScrollLockHorizontal)) {
                    return;
                }
            }
            if (container) {
                // The children see the same phase as in ccTouchCancelled: the press has become a
                // drag, so they are not to act on it.
                container->distributeTouchEvent(touch, event, 3);
            }
            m_bTouchMoved = true;
            // The distance spent on reaching the threshold is dropped; otherwise the content would
            // jump at the start.
            moveDistance = ccp(0.0f, 0.0f);
        }

        // Updated even while the finger is outside the view, so the content does not leap when it
        // comes back.
        m_tTouchPoint = newPoint;
        if (frame.containsPoint(convertToWorldSpace(newPoint))) {
            switch (m_eDirection) {
            case kCCScrollViewDirectionVertical: moveDistance = ccp(0.0f, moveDistance.y); break;
            case kCCScrollViewDirectionHorizontal: moveDistance = ccp(moveDistance.x, 0.0f); break;
            default: break;
            }
            // The last step before release becomes the starting speed of the glide.
            m_tScrollDistance = moveDistance;
            setContentOffset(ccpAdd(m_pContainer->getPosition(), moveDistance));
            CCLayer::ccTouchMoved(touch, event);
        }
    } else if (m_pTouches->count() == 2 && !m_bDragging) {
        CCTouch* t0 = static_cast<CCTouch*>(m_pTouches->objectAtIndex(0));
        CCTouch* t1 = static_cast<CCTouch*>(m_pTouches->objectAtIndex(1));
        const float len = ccpDistance(m_pContainer->convertTouchToNodeSpace(t0),
                                      m_pContainer->convertTouchToNodeSpace(t1));
        if (m_fTouchLength != 0.0f) {
            // Both lengths are in container space, so the ratio is relative to the current scale.
            // Spreading from 100 to 200 at scale 1 gives 2; the same fingers then measure 100
            // again, and the scale stays at 2.
            setZoomScale(getZoomScale() * len / m_fTouchLength);
        }
    }
}

void CCScrollView::ccTouchEnded(CCTouch* touch, CCEvent* event)
{
    if (m_pTouches->containsObject(touch)) {
        // Tested before the touch is removed, while a count of one still means the last finger.
        if (m_pTouches->count() == 1 && m_bTouchMoved && m_bDeaccelerateScrollingEnabled) {
            schedule(schedule_selector(CCScrollView::deaccelerateScrolling));
            m_bGliding = true;
        }
        m_pTouches->removeObject(touch);
    }
    if (m_pTouches->count() == 0) {
        // a glide the press stopped, the press no drag (which ends as
        // drags do) and no game's scroll under way
        if (m_bGlideStopped && !m_bTouchMoved && !m_bAnimatedScroll) {
            relocateContainer(true);
        }
        m_bGlideStopped = false;
        // Has to be false before the glide's first frame, as deaccelerateScrolling gives up during
        // a drag.
        m_bDragging = false;
        m_bTouchMoved = false;
    }
    CCLayer* container = dynamic_cast<CCLayer*>(m_pContainer);
    m_bTouchDistributed = container ? container->distributeTouchEvent(touch, event, 2) : false;
    CCLayer::ccTouchEnded(touch, event);
}

void CCScrollView::ccTouchCancelled(CCTouch* touch, CCEvent* event)
{
    if (m_pTouches->containsObject(touch)) {
        if (m_pTouches->count() == 1 && (m_bTouchMoved || m_bGlideStopped)) {
            // A cancelled drag gets no glide; the content goes back within its bounds at once.
            relocateContainer(false);
        }
        m_pTouches->removeObject(touch);
    }
    if (m_pTouches->count() == 0) {
        m_bGlideStopped = false;
        m_bDragging = false;
        m_bTouchMoved = false;
    }
    CCLayer* container = dynamic_cast<CCLayer*>(m_pContainer);
    m_bTouchDistributed = container ? container->distributeTouchEvent(touch, event, 3) : false;
    CCLayer::ccTouchCancelled(touch, event);
}

void CCScrollView::beforeDraw()
{
    if (!m_bClippingToBounds) {
        return;
    }
    m_bScissorRestored = false;
    const CCRect frame = getViewRect();
    CCEGLView* pView = glView();
    if (!pView) {
        return;
    }
    if (pView->isScissorEnabled()) {
        // Remembers that an outer clip was active, so afterDraw restores it instead of switching
        // the scissor test off.
        m_bScissorRestored = true;
        m_tParentScissorRect = pView->getScissorRect();
        if (frame.intersectsRect(m_tParentScissorRect)) {
            // Draws only where both clips overlap: an outer range of 0 to 200 and a view from 150
            // to 350 leave 150 to 200, a width of 50.
            const float x = std::max(frame.getMinX(), m_tParentScissorRect.getMinX());
            const float y = std::max(frame.getMinY(), m_tParentScissorRect.getMinY());
            const float xx = std::min(frame.getMaxX(), m_tParentScissorRect.getMaxX());
            const float yy = std::min(frame.getMaxY(), m_tParentScissorRect.getMaxY());
            pView->setScissorInPoints(x, y, xx - x, yy - y);
        }
    } else {
        glEnable(GL_SCISSOR_TEST);
        pView->setScissorInPoints(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
    }
}

void CCScrollView::afterDraw()
{
    if (!m_bClippingToBounds) {
        return;
    }
    CCEGLView* pView = glView();
    if (m_bScissorRestored) {
        if (pView) {
            pView->setScissorInPoints(m_tParentScissorRect.origin.x, m_tParentScissorRect.origin.y,
                                      m_tParentScissorRect.size.width, m_tParentScissorRect.size.height);
        }
    } else {
        // This view switched the test on itself, so nothing outside it was being clipped.
        glDisable(GL_SCISSOR_TEST);
    }
}

void CCScrollView::visit()
{
    // Leaves before the matrix push, which keeps push and pop paired.
    if (!isVisible()) {
        return;
    }
    kmGLPushMatrix();
    if (m_pGrid && m_pGrid->isActive()) {
        m_pGrid->beforeDraw();
        transformAncestors();
    }
    transform();
    beforeDraw();

    if (m_pChildren && m_pChildren->count() > 0) {
        unsigned int i = 0;
        for (; i < m_pChildren->storage->count; i++) {
            CCNode* child = static_cast<CCNode*>(m_pChildren->storage->items[i]);
            // Children below zero are drawn before the view, the rest after it. Stopping at the
            // first other child relies on the list being in ascending z order.
            if (child->getZOrder() < 0) {
                child->visit();
            } else {
                break;
            }
        }
        draw();
        for (; i < m_pChildren->storage->count; i++) {
            static_cast<CCNode*>(m_pChildren->storage->items[i])->visit();
        }
    } else {
        draw();
    }

    // Clipping ends before the grid finishes, the reverse of the order in which they began.
    afterDraw();
    if (m_pGrid && m_pGrid->isActive()) {
        m_pGrid->afterDraw(this);
    }
    kmGLPopMatrix();
}

} // namespace extension
} // namespace stage2d
