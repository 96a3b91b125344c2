/*
 * Base of touchable controls: it holds the enabled, selected and highlighted flags, follows
 * whether a press may still act, and sends control events to targets and script handlers. Events
 * are bits of a mask, and each single bit has its own list of invocations in m_pDispatchTable,
 * made on first use. Adding and removing by mask split it into bits, as sending does. A press goes
 * through touchBegins, then touchActs is asked before the control reacts, and onExit ends it.
 */
#include "GUI/CCControlExtension/CCControl.h"

#include <vector>

#include "CCDirector.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "script_support/CCScriptSupport.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchDispatcher.h"

namespace stage2d {
namespace extension {

namespace {

// Hands a script handler id back to the script engine that filed it.
void releaseScriptHandler(int handler)
{
    // Ids of 0 and below mean no handler: a new map entry starts at 0, and getHandleOfControlEvent
    // answers -1 when there is none.
    if (handler <= 0) {
        return;
    }
    if (CCScriptEngineProtocol* engine = CCScriptEngineManager::sharedManager()->getScriptEngine()) {
        engine->removeScriptHandler(handler);
    }
}

} // namespace

CCControl::CCControl()
    : m_bIsOpacityModifyRGB(false)
    , m_bSwallowsTouches(true)
    , m_eState(CCControlStateNormal)
    , m_bEnabled(false)
    , m_bSelected(false)
    , m_bHighlighted(false)
    , m_pDispatchTable(nullptr)
    , m_bTouchHeld(false)
    , m_bEnabledAtTouch(false)
    , m_bShownAtTouch(false)
{
    // The control itself, not only its children, is a touch target.
    setTouchEnabled(true);
    // The flag m_bEnabled is still false at this point; init turns the control on through
    // setEnabled.
    setTouchPassThrough(false);
}

CCControl::~CCControl()
{
    CC_SAFE_RELEASE(m_pDispatchTable);
    releaseScriptHandlers();
}

CCControl* CCControl::create()
{
    CCControl* control = new CCControl();
    if (control->init()) {
        control->autorelease();
        return control;
    }
    delete control;
    return nullptr;
}

bool CCControl::init()
{
    if (!CCLayer::init()) {
        return false;
    }
    m_eState = CCControlStateNormal;
    setEnabled(true);
    setSelected(false);
    setHighlighted(false);
    setTouchPriority(0);

    // Running init again drops every target added before, along with the script handlers released
    // below.
    CC_SAFE_RELEASE(m_pDispatchTable);
    m_pDispatchTable = new CCDictionary();
    releaseScriptHandlers();
    return true;
}

void CCControl::onEnter()
{
    CCLayer::onEnter();
}

void CCControl::onExit()
{
    // Leaving the stage ends the press, so touchActs answers false until touchBegins is called
    // again.
    m_bTouchHeld = false;
    forgetTouch();
    CCLayer::onExit();
}

void CCControl::touchBegins()
{
    // The state at the press is stored so that touchActs can tell a change made during the touch
    // from a condition that was there before it.
    m_bTouchHeld = true;
    // a control disabled before the press answers its touch as ever (and
    // one off the stage, its touches fed by hand, too)
    m_bEnabledAtTouch = isEnabled();
    m_bShownAtTouch = isShownOnStage();
}

// Tells whether the current press may still act, and ends it when it may not. A control enabled at
// the press and disabled during it fails the test; one already disabled at the press passes, since
// m_bEnabledAtTouch is false. Visibility works the same way. Once ended, the press stays ended
// even if the control is enabled or shown again before the finger lifts.
bool CCControl::touchActs()
{
    if (!m_bTouchHeld) {
        return false;
    }
    if ((isShownOnStage() || !m_bShownAtTouch) && (isEnabled() || !m_bEnabledAtTouch)) {
        return true;
    }
    m_bTouchHeld = false;
    forgetTouch();
    return false;
}

void CCControl::registerWithTouchDispatcher()
{
    if (CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->getTouchDispatcher()) {
        // Priority and swallowing are read here, at registration.
        dispatcher->addTargetedDelegate(this, getTouchPriority(), m_bSwallowsTouches);
    }
}

void CCControl::sendActionsForControlEvents(CCControlEvent controlEvents)
{
    // a handler may remove the control, or let its last owner go
    CCObjectHold hold(this);
    for (int i = 0; i < kControlEventTotalNumber; ++i) {
        // A mask of 5 is handled as bit 1 and then bit 4, each with its own list.
        const CCControlEvent bit = 1u << i;
        if (!(controlEvents & bit)) {
            continue;
        }
        CCArray* invocations = dispatchListforControlEvent(bit);
        // an action may change the list: walk a snapshot
        std::vector<CCInvocation*> snapshot;
        snapshot.reserve(invocations->count());
        CCObject* object = nullptr;
        CCARRAY_FOREACH(invocations, object)
        {
            // The extra reference keeps an invocation alive if an earlier action removes it from
            // the list. It is still invoked in this round, while one added meanwhile waits for the
            // next sending of the event.
            object->retain();
            snapshot.push_back(static_cast<CCInvocation*>(object));
        }
        for (CCInvocation* invocation : snapshot) {
            invocation->invoke(this);
            invocation->release();
        }

        if (m_eScriptType != kScriptTypeNone) {
            std::map<int, int>::const_iterator it = m_mapHandleOfControlEvent.find(static_cast<int>(controlEvents));
            if (it != m_mapHandleOfControlEvent.end() && it->second != -1) {
                if (CCScriptEngineProtocol* engine = CCScriptEngineManager::sharedManager()->getScriptEngine()) {
                    engine->executeEvent(it->second, "", this, nullptr);
                }
            }
        }
    }
}

void CCControl::addTargetWithActionForControlEvents(CCObject* target, SEL_CCControlHandler action,
                                                    CCControlEvent controlEvents)
{
    addTargetsForControlEvents(target, action, controlEvents, false);
}

void CCControl::addRetainedTargetWithActionForControlEvents(CCObject* target, SEL_CCControlHandler action,
                                                            CCControlEvent controlEvents)
{
    addTargetsForControlEvents(target, action, controlEvents, true);
}

void CCControl::addTargetsForControlEvents(CCObject* target, SEL_CCControlHandler action,
                                           CCControlEvent controlEvents, bool retainTarget)
{
    for (int i = 0; i < kControlEventTotalNumber; ++i) {
        const CCControlEvent bit = 1u << i;
        if (controlEvents & bit) {
            // held by the list alone, so that a removed entry lets its target go at once
            CCInvocation* invocation = new CCInvocation(target, action, bit, retainTarget);
            // One invocation per bit, so a target added for mask 5 can later be removed from event
            // 1 and stay on event 4.
            dispatchListforControlEvent(bit)->addObject(invocation);
            invocation->release();
        }
    }
}

// Expects a single event bit. The value is used as the list's key as it stands, and sending looks
// up single bits only, so an invocation filed under a combined mask would not be found.
void CCControl::addTargetWithActionForControlEvent(CCObject* target, SEL_CCControlHandler action,
                                                   CCControlEvent controlEvent)
{
    CCInvocation* invocation = CCInvocation::create(target, action, controlEvent);
    dispatchListforControlEvent(controlEvent)->addObject(invocation);
}

void CCControl::removeTargetWithActionForControlEvents(CCObject* target, SEL_CCControlHandler action,
                                                       CCControlEvent controlEvents)
{
    for (int i = 0; i < kControlEventTotalNumber; ++i) {
        const CCControlEvent bit = 1u << i;
        if (controlEvents & bit) {
            removeTargetWithActionForControlEvent(target, action, bit);
        }
    }
}

void CCControl::removeTargetWithActionForControlEvent(CCObject* target, SEL_CCControlHandler action,
                                                      CCControlEvent controlEvent)
{
    CCArray* list = dispatchListforControlEvent(controlEvent);
    // Null acts as a wildcard: both null empties the list, a null action matches every action of
    // the target, and a null target every target of the action.
    if (!target && !action) {
        list->removeAllObjects();
        return;
    }
    // Walks backwards because a removal shifts the later entries down. In [A, B, A], removing A
    // takes index 2 and then index 0 without skipping any.
    for (int i = static_cast<int>(list->count()) - 1; i >= 0; --i) {
        CCInvocation* invocation = static_cast<CCInvocation*>(list->objectAtIndex(static_cast<unsigned int>(i)));
        const bool targetMatches = !target || invocation->getTarget() == target;
        const bool actionMatches = !action || invocation->getAction() == action;
        if (targetMatches && actionMatches) {
            list->removeObjectAtIndex(static_cast<unsigned int>(i), true);
        }
    }
}

// Finds the event's list, making an empty one if needed, so callers need no null check. The table
// owns the list; the pointer returned is borrowed.
CCArray* CCControl::dispatchListforControlEvent(CCControlEvent controlEvent)
{
    if (!m_pDispatchTable) {
        // a control used before init: give it its table now
        m_pDispatchTable = new CCDictionary();
    }
    CCArray* list = static_cast<CCArray*>(m_pDispatchTable->objectForKey(static_cast<int>(controlEvent)));
    if (!list) {
        list = CCArray::createWithCapacity(1);
        m_pDispatchTable->setObject(list, static_cast<int>(controlEvent));
    }
    return list;
}

void CCControl::setOpacityModifyRGB(bool bOpacityModifyRGB)
{
    m_bIsOpacityModifyRGB = bOpacityModifyRGB;
    if (CCArray* children = getChildren()) {
        CCObject* child = nullptr;
        CCARRAY_FOREACH(children, child)
        {
            // Children without CCRGBAProtocol are passed over.
            if (CCRGBAProtocol* rgba = dynamic_cast<CCRGBAProtocol*>(child)) {
                rgba->setOpacityModifyRGB(bOpacityModifyRGB);
            }
        }
    }
}

bool CCControl::isOpacityModifyRGB()
{
    return m_bIsOpacityModifyRGB;
}

CCPoint CCControl::getTouchLocation(CCTouch* touch)
{
    return convertToNodeSpace(touch->getLocation());
}

bool CCControl::isTouchInside(CCTouch* touch)
{
    CCPoint location = touch->getLocation();
    if (CCNode* parent = getParent()) {
        // boundingBox is in the parent's coordinates, so the touch must be converted to the same
        // space. Without a parent, the location is compared as it is.
        location = parent->convertToNodeSpace(location);
    }
    return boundingBox().containsPoint(location);
}

void CCControl::setEnabled(bool bEnabled)
{
    m_bEnabled = bEnabled;
    // Overwrites whatever state was set before; setSelected and setHighlighted change only their
    // flags and leave m_eState alone.
    m_eState = bEnabled ? CCControlStateNormal : CCControlStateDisabled;
    needsLayout();
}

bool CCControl::isEnabled()
{
    return m_bEnabled;
}

void CCControl::setSelected(bool bSelected)
{
    m_bSelected = bSelected;
    needsLayout();
}

bool CCControl::isSelected()
{
    return m_bSelected;
}

void CCControl::setHighlighted(bool bHighlighted)
{
    m_bHighlighted = bHighlighted;
    needsLayout();
}

bool CCControl::isHighlighted()
{
    return m_bHighlighted;
}

// Empty here. The setters call it after storing their flag, so the new value is already readable.
void CCControl::needsLayout()
{
}

bool CCControl::isShownOnStage()
{
    // All three are needed: a node can be visible itself and yet be off the stage or under a
    // hidden ancestor.
    return isRunning() && isVisible() && hasVisibleParents();
}

bool CCControl::hasVisibleParents()
{
    for (CCNode* parent = getParent(); parent; parent = parent->getParent()) {
        if (!parent->isVisible()) {
            return false;
        }
    }
    return true;
}

void CCControl::addHandleOfControlEvent(int nFunID, CCControlEvent controlEvent)
{
    int& stored = m_mapHandleOfControlEvent[static_cast<int>(controlEvent)];
    const int previous = stored;
    stored = nFunID;
    // The new id is stored before the old one is released. Setting 7 over 7 releases nothing, as
    // the id is still in use; setting 9 over 7 releases 7.
    if (previous != nFunID) {
        releaseScriptHandler(previous);
    }
}

void CCControl::removeHandleOfControlEvent(CCControlEvent controlEvent)
{
    std::map<int, int>::iterator it = m_mapHandleOfControlEvent.find(static_cast<int>(controlEvent));
    if (it == m_mapHandleOfControlEvent.end()) {
        return;
    }
    // The id is copied out first, because erasing invalidates the iterator.
    const int handler = it->second;
    m_mapHandleOfControlEvent.erase(it);
    releaseScriptHandler(handler);
}

void CCControl::releaseScriptHandlers()
{
    std::map<int, int> handlers;
    // Emptying the member first means that a second call, such as the destructor's after init's,
    // does not release the same ids twice.
    handlers.swap(m_mapHandleOfControlEvent);
    for (const auto& entry : handlers) {
        releaseScriptHandler(entry.second);
    }
}

int CCControl::getHandleOfControlEvent(CCControlEvent controlEvent)
{
    std::map<int, int>::const_iterator it = m_mapHandleOfControlEvent.find(static_cast<int>(controlEvent));
    return it == m_mapHandleOfControlEvent.end() ? -1 : it->second;
}

} // namespace extension
} // namespace stage2d
