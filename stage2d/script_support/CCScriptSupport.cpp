/*
 * Ties script function ids to the life of engine objects, holds the one installed script engine
 * and ends the program on a failed assertion. An entry keeps an id and hands it back from its
 * destructor through the shared manager, so entries and engine may die in either order. The
 * manager owns its engine: installing, removing and purging go through removeScriptEngine, which
 * hides the engine from getScriptEngine before deleting it.
 */
#include "script_support/CCScriptSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "CCScheduler.h"
#include "platform/CCStandardStreams.h"

NS_CC_BEGIN

// ------------------------------------------------------------ assertions

bool cc_assert_script_compatible(const char* msg)
{
    // With no engine installed or being removed this yields false, and CCScriptAssert then logs
    // the message itself.
    CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getAssertingEngine();
    return pEngine && pEngine->handleAssert(msg);
}

void ccAssertFailed(const char* expr, const char* file, unsigned int line, const char* function)
{
    // the standard assertion's report, whether or not NDEBUG is defined
    char report[1024];
    const int length = snprintf(report, sizeof(report), "%s:%u: %s: Assertion `%s' failed.\n", file, line, function, expr);
    if (length > 0) {
        // snprintf returns the length the whole text would need, so a report of 1500 characters is
        // cut to the 1023 that fit before the terminator.
        ccWriteOwnOutput(2, report, std::min(static_cast<size_t>(length), sizeof(report) - 1));
    }
    // (the lines before it, and it, reach the reader before the abort)
    ccFinishOwnOutput();
    abort();
}

// --------------------------------------------------------- handler entries

// Shared by every entry kind; incremented before use.
static int s_nScriptHandlerEntryId = 0;

// The engine may be gone already (purged at shutdown before the last entry
// dies); the id has nobody to go back to then.
static void giveBackScriptHandler(int nHandler)
{
    CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
    if (pEngine) {
        pEngine->removeScriptHandler(nHandler);
    }
}

CCScriptHandlerEntry::CCScriptHandlerEntry(int nHandler)
    : m_nHandler(nHandler)
    , m_nEntryId(++s_nScriptHandlerEntryId)
{
}

CCScriptHandlerEntry::~CCScriptHandlerEntry()
{
    giveBackScriptHandler(m_nHandler);
}

CCScriptHandlerEntry* CCScriptHandlerEntry::create(int nHandler)
{
    CCScriptHandlerEntry* pEntry = new CCScriptHandlerEntry(nHandler);
    pEntry->autorelease();
    return pEntry;
}

CCSchedulerScriptHandlerEntry::CCSchedulerScriptHandlerEntry(int nHandler)
    : CCScriptHandlerEntry(nHandler)
    , m_pTimer(nullptr)
    , m_bPaused(false)
    , m_bMarkedForDeletion(false)
{
}

CCSchedulerScriptHandlerEntry::~CCSchedulerScriptHandlerEntry()
{
    // Runs before the base destructor, so the entry lets go of its timer before the handler id
    // goes back to the engine.
    CC_SAFE_RELEASE(m_pTimer);
}

CCSchedulerScriptHandlerEntry* CCSchedulerScriptHandlerEntry::create(int nHandler, float fInterval, bool bPaused)
{
    CCSchedulerScriptHandlerEntry* pEntry = new CCSchedulerScriptHandlerEntry(nHandler);
    pEntry->init(fInterval, bPaused);
    pEntry->autorelease();
    return pEntry;
}

bool CCSchedulerScriptHandlerEntry::init(float fInterval, bool bPaused)
{
    m_pTimer = new CCTimer();
    m_pTimer->initWithScriptHandler(m_nHandler, fInterval);
    // new gives one reference, which autorelease drops later; retain adds the one this entry owns
    // until its destructor releases it.
    m_pTimer->autorelease();
    m_pTimer->retain();
    m_bPaused = bPaused;
    return true;
}

CCTouchScriptHandlerEntry::CCTouchScriptHandlerEntry(int nHandler)
    : CCScriptHandlerEntry(nHandler)
    , m_bIsMultiTouches(false)
    , m_nPriority(0)
    , m_bSwallowsTouches(false)
{
}

CCTouchScriptHandlerEntry::~CCTouchScriptHandlerEntry()
{
}

CCTouchScriptHandlerEntry* CCTouchScriptHandlerEntry::create(int nHandler, bool bIsMultiTouches, int nPriority,
                                                             bool bSwallowsTouches)
{
    CCTouchScriptHandlerEntry* pEntry = new CCTouchScriptHandlerEntry(nHandler);
    pEntry->init(bIsMultiTouches, nPriority, bSwallowsTouches);
    pEntry->autorelease();
    return pEntry;
}

bool CCTouchScriptHandlerEntry::init(bool bIsMultiTouches, int nPriority, bool bSwallowsTouches)
{
    m_bIsMultiTouches = bIsMultiTouches;
    m_nPriority = nPriority;
    m_bSwallowsTouches = bSwallowsTouches;
    return true;
}

// ---------------------------------------------------------------- manager

static CCScriptEngineManager* s_pSharedScriptEngineManager = nullptr;

CCScriptEngineManager::~CCScriptEngineManager()
{
    removeScriptEngine();
}

void CCScriptEngineManager::setScriptEngine(CCScriptEngineProtocol* pScriptEngine)
{
    // The old engine is destroyed before the new one is stored, so pScriptEngine must not be the
    // engine already installed. Null just leaves the manager empty.
    removeScriptEngine();
    m_pScriptEngine = pScriptEngine;
}

void CCScriptEngineManager::removeScriptEngine()
{
    if (m_pScriptEngine) {
        // cleared first: objects the engine frees during its own destruction
        // must not call back into it; only an assertion a script raises
        // meanwhile still reaches it
        CCScriptEngineProtocol* pEngine = m_pScriptEngine;
        m_pScriptEngine = nullptr;
        m_pRemovedEngine = pEngine;
        delete pEngine;
        // Cleared once the delete returns, or getAssertingEngine would hand out a freed engine.
        m_pRemovedEngine = nullptr;
    }
}

CCScriptEngineManager* CCScriptEngineManager::sharedManager()
{
    if (!s_pSharedScriptEngineManager) {
        s_pSharedScriptEngineManager = new CCScriptEngineManager();
    }
    return s_pSharedScriptEngineManager;
}

void CCScriptEngineManager::purgeSharedManager()
{
    if (s_pSharedScriptEngineManager) {
        // The static still points here during the delete, so code run by the engine's destruction
        // gets this manager, with getScriptEngine null, rather than making a second one. A later
        // sharedManager call builds a new, empty manager.
        delete s_pSharedScriptEngineManager;
        s_pSharedScriptEngineManager = nullptr;
    }
}

NS_CC_END
