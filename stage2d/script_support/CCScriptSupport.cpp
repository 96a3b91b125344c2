#include "script_support/CCScriptSupport.h"

NS_CC_BEGIN

static CCScriptEngineManager* s_pSharedScriptEngineManager = nullptr;

CCScriptEngineManager::~CCScriptEngineManager()
{
    removeScriptEngine();
}

void CCScriptEngineManager::setScriptEngine(CCScriptEngineProtocol* pScriptEngine)
{
    removeScriptEngine();
    m_pScriptEngine = pScriptEngine;
}

void CCScriptEngineManager::removeScriptEngine()
{
    if (m_pScriptEngine) {
        // cleared first: objects the engine frees during its own destruction
        // must not call back into it
        CCScriptEngineProtocol* pEngine = m_pScriptEngine;
        m_pScriptEngine = nullptr;
        delete pEngine;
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
        delete s_pSharedScriptEngineManager;
        s_pSharedScriptEngineManager = nullptr;
    }
}

NS_CC_END
