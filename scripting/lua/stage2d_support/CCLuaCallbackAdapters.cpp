/*
 * Forwards native control events and rich label link clicks to Lua functions known by handler ids.
 * Each adapter owns one id: an event pushes its arguments on the installed engine's Lua stack and
 * calls the id, and resetting or destroying the adapter gives it back.
 */
#include "CCLuaCallbackAdapters.h"

#include "CCLuaEngine.h"

NS_CC_BEGIN

CCLuaStack* ccLuaInstalledStack()
{
    // The cast gives null both when no engine is installed and when the engine is not the Lua one.
    CCLuaEngine* engine = dynamic_cast<CCLuaEngine*>(CCScriptEngineManager::sharedManager()->getScriptEngine());
    return engine ? engine->getStack() : nullptr;
}

void ccLuaReleaseHandler(int& handler)
{
    if (handler == 0) {
        return;
    }
    if (CCScriptEngineProtocol* engine = CCScriptEngineManager::sharedManager()->getScriptEngine()) {
        engine->removeScriptHandler(handler);
    }
    // Cleared even when no engine is installed, so a second release does nothing.
    handler = 0;
}

namespace extension {

CCLuaControlEventHandler::CCLuaControlEventHandler(int handler) : m_nHandler(handler) {}

CCLuaControlEventHandler::~CCLuaControlEventHandler()
{
    // Without this the engine would keep the function registered after its adapter is gone.
    ResetHandler();
}

void CCLuaControlEventHandler::SetHandler(int handler)
{
    ResetHandler();
    m_nHandler = handler;
}

void CCLuaControlEventHandler::ResetHandler()
{
    ccLuaReleaseHandler(m_nHandler);
}

void CCLuaControlEventHandler::HandleEvent(CCObject* sender, CCControlEvent controlEvent)
{
    // With no handler set, the engine is not looked up at all.
    CCLuaStack* stack = m_nHandler ? ccLuaInstalledStack() : nullptr;
    if (!stack) {
        return;
    }
    stack->pushCCObject(sender, "CCObject");
    stack->pushInt(static_cast<int>(controlEvent));
    // The 2 has to match the number of values pushed above.
    stack->executeFunctionByHandler(m_nHandler, 2);
}

CCLuaRichLabelDelegate::CCLuaRichLabelDelegate(int handler) : m_nHandler(handler) {}

CCLuaRichLabelDelegate::~CCLuaRichLabelDelegate()
{
    ResetHandler();
}

void CCLuaRichLabelDelegate::ResetHandler()
{
    ccLuaReleaseHandler(m_nHandler);
}

void CCLuaRichLabelDelegate::onClickLink(CCRichLabel* label, const std::string& link)
{
    CCLuaStack* stack = m_nHandler ? ccLuaInstalledStack() : nullptr;
    if (!stack) {
        return;
    }
    stack->pushCCObject(label, "CCRichLabel");
    stack->pushString(link.c_str(), static_cast<int>(link.size()));
    stack->executeFunctionByHandler(m_nHandler, 2);
}

} // namespace extension

NS_CC_END
