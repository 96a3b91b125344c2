/*
 * Implements the object lifetime: a count that starts at one for the creator, retain and release
 * around it, and deletion when it reaches zero. Listeners, if any were attached, are told of both
 * changes, and autorelease passes the object to the shared pool manager. Destruction detaches the
 * object from listeners, pool and script engine in that order.
 */
#include "cocoa/CCObject.h"

#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCDataVisitor.h"
#include "cocoa/CCObjectListener.h"
#include "script_support/CCScriptSupport.h"

NS_CC_BEGIN

CCObject* CCCopying::copyWithZone(CCZone* pZone)
{
    // The default for types without their own copy, so copy() on them returns null.
    return nullptr;
}

static unsigned int s_uObjectCount = 0;

CCObject::CCObject()
    : m_uID(++s_uObjectCount)
    , m_nLuaID(0)
    , m_uReference(1)
    , m_uAutoReleaseCount(0)
    , m_pListeners(nullptr)
{
}

CCObject::~CCObject()
{
    removeListeners();

    if (m_uAutoReleaseCount > 0) {
        // A pool still lists this object; leaving the entry would have the pool release freed
        // memory later.
        CCPoolManager::sharedPoolManager()->removeObject(this);
    }

    // Only an installed engine ever sets the script id, but a purged manager
    // must not turn a late destruction into a crash.
    CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
    if (pEngine) {
        if (m_nLuaID || pEngine->getScriptType() == kScriptTypeJavascript) {
            pEngine->removeScriptObjectByCCObject(this);
        }
    }
}

void CCObject::release()
{
    --m_uReference;
    if (m_pListeners) {
        m_pListeners->onObjectReleased(this);
    }
    // Tested after the listeners ran, so a hook that retains the object at zero keeps it alive.
    if (m_uReference == 0) {
        delete this;
    }
}

void CCObject::retain()
{
    // Told before the increment, so a listener reads the old count.
    if (m_pListeners) {
        m_pListeners->onObjectRetaining(this);
    }
    ++m_uReference;
}

CCObject* CCObject::autorelease()
{
    CCPoolManager::sharedPoolManager()->addObject(this);
    return this;
}

CCObject* CCObject::copy()
{
    return copyWithZone(nullptr);
}

bool CCObject::isSingleReference() const
{
    return m_uReference == 1;
}

unsigned int CCObject::retainCount() const
{
    return m_uReference;
}

bool CCObject::isEqual(const CCObject* pObject)
{
    return this == pObject;
}

void CCObject::acceptVisitor(CCDataVisitor& visitor)
{
    visitor.visitObject(this);
}

CCObjectListeners* CCObject::getListeners()
{
    if (!m_pListeners) {
        m_pListeners = new CCObjectListeners();
    }
    return m_pListeners;
}

void CCObject::removeListeners()
{
    delete m_pListeners;
    m_pListeners = nullptr;
}

const char* stage2dVersion()
{
    return "2.1.5";
}

NS_CC_END
