/*
 * Delivers named notifications to observers, synchronously and in the order they registered.
 * Registration puts each observer into one array, where a pair of target and name occurs at most
 * once; posting walks a copy of that array and calls either a selector or a script handler. An
 * observer owns its script handler and gives it back to the script engine when it is destroyed, so
 * removing observers also ends their handlers. No lock guards the array or the shared instance.
 */
#include "support/CCNotificationCenter.h"

#include <cstring>
#include <memory>

#include "cocoa/CCArray.h"
#include "script_support/CCScriptSupport.h"

NS_CC_BEGIN

static CCNotificationCenter* s_sharedNotifCenter = nullptr;

// A missing name reads as the empty one.
static bool sameName(const char* a, const char* b)
{
    return strcmp(a ? a : "", b ? b : "") == 0;
}

CCNotificationCenter::CCNotificationCenter()
    : m_observers(nullptr)
    , m_scriptHandler(0)
{
    m_observers = CCArray::createWithCapacity(3);
    // The array comes autoreleased; this retain keeps it past the pool's drain, and the
    // destructor's release balances it.
    m_observers->retain();
}

CCNotificationCenter::~CCNotificationCenter()
{
    m_observers->release();
}

CCNotificationCenter* CCNotificationCenter::sharedNotificationCenter()
{
    if (!s_sharedNotifCenter) {
        s_sharedNotifCenter = new CCNotificationCenter();
    }
    return s_sharedNotifCenter;
}

void CCNotificationCenter::purgeNotificationCenter()
{
    // Nulling the pointer lets the next sharedNotificationCenter() build a new center, which
    // starts with no observers.
    CC_SAFE_RELEASE_NULL(s_sharedNotifCenter);
}

bool CCNotificationCenter::observerExisted(CCObject* target, const char* name)
{
    CCObject* obj = nullptr;
    CCARRAY_FOREACH(m_observers, obj)
    {
        CCNotificationObserver* observer = static_cast<CCNotificationObserver*>(obj);
        if (sameName(observer->getName(), name) && observer->getTarget() == target) {
            return true;
        }
    }
    return false;
}

// Selector and object are not part of an observer's identity: with (A, "x", f) registered, adding
// (A, "x", g) changes nothing and f stays. To replace it, remove the old one first.
void CCNotificationCenter::addObserver(CCObject* target, SEL_CallFuncO selector, const char* name, CCObject* obj)
{
    if (observerExisted(target, name)) {
        return;
    }
    CCNotificationObserver* observer = new CCNotificationObserver(target, selector, name, obj);
    observer->autorelease();
    m_observers->addObject(observer);
}

void CCNotificationCenter::removeFirstObserver(CCObject* target, const char* name)
{
    CCObject* obj = nullptr;
    CCARRAY_FOREACH(m_observers, obj)
    {
        CCNotificationObserver* observer = static_cast<CCNotificationObserver*>(obj);
        if (sameName(observer->getName(), name) && observer->getTarget() == target) {
            m_observers->removeObject(observer);
            // The removal shifts the array being walked, so the loop must end here. Nothing is
            // missed, as registration admits no second observer with this target and name.
            return;
        }
    }
}

void CCNotificationCenter::removeObserver(CCObject* target, const char* name)
{
    removeFirstObserver(target, name);
}

// Takes over `handler` in both outcomes: the new observer releases it in its destructor, or a
// refused registration releases it here.
void CCNotificationCenter::registerScriptObserver(CCObject* target, int handler, const char* name)
{
    if (observerExisted(target, name)) {
        // the first observer stays; the handler handed over has no holder
        if (handler != 0) {
            if (CCScriptEngineProtocol* engine = CCScriptEngineManager::sharedManager()->getScriptEngine()) {
                engine->removeScriptHandler(handler);
            }
        }
        return;
    }
    CCNotificationObserver* observer = new CCNotificationObserver(target, nullptr, name, nullptr);
    observer->autorelease();
    observer->setHandler(handler);
    m_observers->addObject(observer);
}

void CCNotificationCenter::unregisterScriptObserver(CCObject* target, const char* name)
{
    removeFirstObserver(target, name);
}

int CCNotificationCenter::removeAllObservers(CCObject* target)
{
    // Matches are gathered first because removing them inside the walk would shift the array under
    // it. A target registered under "a" and "b" gives 2.
    CCArray* toRemove = CCArray::create();
    CCObject* obj = nullptr;
    CCARRAY_FOREACH(m_observers, obj)
    {
        CCNotificationObserver* observer = static_cast<CCNotificationObserver*>(obj);
        if (observer->getTarget() == target) {
            toRemove->addObject(observer);
        }
    }
    m_observers->removeObjectsInArray(toRemove);
    return static_cast<int>(toRemove->count());
}

void CCNotificationCenter::postNotification(const char* name, CCObject* object)
{
    if (m_observers->count() == 0) {
        return;
    }
    // a snapshot: handlers may register or unregister observers meanwhile,
    // and the ones removed stay alive until the post is over. It goes with
    // the post, not with the frame's pool: a time line posts on every pass,
    // many times a frame.
    struct Release {
        void operator()(CCArray* array) const { array->release(); }
    };
    const std::unique_ptr<CCArray, Release> observersCopy(new CCArray(m_observers->count()));
    observersCopy->addObjectsFromArray(m_observers);

    CCObject* obj = nullptr;
    // An observer that an earlier handler removes during this pass is still called, and one added
    // meanwhile first hears the next post.
    CCARRAY_FOREACH(observersCopy.get(), obj)
    {
        CCNotificationObserver* observer = static_cast<CCNotificationObserver*>(obj);
        // A null object on either side matches anything: an observer registered for A hears posts
        // with A or null but not with B, while one registered for null hears them all.
        if (sameName(name, observer->getName()) &&
            (observer->getObject() == object || observer->getObject() == nullptr || object == nullptr)) {
            if (observer->getHandler() != 0) {
                CCScriptEngineProtocol* engine = CCScriptEngineManager::sharedManager()->getScriptEngine();
                if (engine) {
                    engine->executeNotificationEvent(this, observer, name);
                }
            } else {
                observer->performSelector(object);
            }
        }
    }
}

void CCNotificationCenter::postNotification(const char* name)
{
    postNotification(name, nullptr);
}

// Answers for the earliest registered observer of that name, whatever its target. 0 means no such
// observer, or that this first one uses a selector.
int CCNotificationCenter::getObserverHandlerByName(const char* name)
{
    if (!name || name[0] == '\0') {
        return 0;
    }
    CCObject* obj = nullptr;
    CCARRAY_FOREACH(m_observers, obj)
    {
        CCNotificationObserver* observer = static_cast<CCNotificationObserver*>(obj);
        if (sameName(observer->getName(), name)) {
            return observer->getHandler();
        }
    }
    return 0;
}

// ------------------------------------------------------------- observer

CCNotificationObserver::CCNotificationObserver(CCObject* target, SEL_CallFuncO selector, const char* name,
                                               CCObject* obj)
    : m_target(target)
    , m_selector(selector)
    , m_name(name ? name : "")
    , m_object(obj)
    , m_nHandler(0)
{
}

// Runs when the last reference goes, so a script observer removed during a post keeps its handler
// until the post's snapshot is released.
CCNotificationObserver::~CCNotificationObserver()
{
    if (m_nHandler != 0) {
        CCScriptEngineProtocol* engine = CCScriptEngineManager::sharedManager()->getScriptEngine();
        if (engine) {
            engine->removeScriptHandler(m_nHandler);
        }
    }
}

// A post without an object hands over the one given at registration: an observer registered for A
// gets A from postNotification(name).
void CCNotificationObserver::performSelector(CCObject* obj)
{
    // a script observer whose handler is 0 has no selector either
    if (m_target && m_selector) {
        (m_target->*m_selector)(obj ? obj : m_object);
    }
}

NS_CC_END
