#include "MGScriptHandler.h"

#include "CCLuaEngine.h"
#include "script_support/CCScriptSupport.h"

USING_NS_CC;

CCLuaStack* MGCurrentLuaStack()
{
    CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
    if (!pEngine || pEngine->getScriptType() != kScriptTypeLua) {
        return nullptr;
    }
    CCLuaEngine* pLua = dynamic_cast<CCLuaEngine*>(pEngine);
    return pLua ? pLua->getStack() : nullptr;
}

void MGReleaseScriptHandler(int& nHandler)
{
    if (nHandler == 0) {
        return;
    }
    if (CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine()) {
        pEngine->removeScriptHandler(nHandler);
    }
    nHandler = 0;
}
