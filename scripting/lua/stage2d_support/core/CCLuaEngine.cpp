/*
 * Turns engine events into calls of Lua handlers on one shared CCLuaStack. An event method finds
 * the handler id on the object it is given or takes it as a parameter, pushes the arguments, calls
 * executeFunctionByHandler with their count and then cleans the stack, so one event's leftovers do
 * not reach the next. Where a method checks for handler 0, it returns 0 before pushing. The free
 * functions reach the same stack through the script engine manager, and CCLuaEngineRef remembers
 * one engine and uses it only while the manager still holds that one.
 */
#include "CCLuaEngine.h"

#include "CCDirector.h"
#include "actions/CCActionInstant.h"
#include "cocoa/CCSet.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "menu_nodes/CCMenuItem.h"
#include "platform/CCAccelerometerDelegate.h"
#include "support/CCNotificationCenter.h"
#include "touch_dispatcher/CCTouch.h"

NS_CC_BEGIN

CCLuaEngine* CCLuaEngine::m_defaultEngine = nullptr;

CCLuaStack* ccLuaStack(CCScriptEngineProtocol* engine)
{
    if (!engine || engine->getScriptType() != kScriptTypeLua) {
        return nullptr;
    }
    // Another class could report the Lua type as well, so the cast decides whether there is a
    // stack to ask for.
    CCLuaEngine* lua = dynamic_cast<CCLuaEngine*>(engine);
    return lua ? lua->getStack() : nullptr;
}

CCLuaStack* ccLuaInstalledStack()
{
    return ccLuaStack(CCScriptEngineManager::sharedManager()->getScriptEngine());
}

void ccLuaReleaseHandler(int& handler)
{
    // 0 stands for no handler; because the id is zeroed below, releasing the same variable twice
    // removes the handler once.
    if (handler == 0) {
        return;
    }
    if (CCScriptEngineProtocol* engine = CCScriptEngineManager::sharedManager()->getScriptEngine()) {
        engine->removeScriptHandler(handler);
    }
    handler = 0;
}

void ccLuaBeginShutdown()
{
    if (CCLuaStack* stack = ccLuaInstalledStack()) {
        stack->beginShutdown();
    }
}

CCLuaEngineRef::CCLuaEngineRef()
    : m_pEngine(ccLuaInstalledStack() ? CCScriptEngineManager::sharedManager()->getScriptEngine() : nullptr)
{
}

CCLuaEngineRef::CCLuaEngineRef(CCScriptEngineProtocol* engine) : m_pEngine(engine) {}

bool CCLuaEngineRef::isInstalled() const
{
    return m_pEngine && m_pEngine == CCScriptEngineManager::sharedManager()->getScriptEngine();
}

CCLuaStack* CCLuaEngineRef::getStack() const
{
    // The installed check comes first, since ccLuaStack calls a method on the engine and this
    // pointer may outlive it.
    return isInstalled() ? ccLuaStack(m_pEngine) : nullptr;
}

void CCLuaEngineRef::releaseHandler(int& handler) const
{
    // An id whose engine is no longer installed is only forgotten: m_pEngine may point to a dead
    // object by then.
    if (handler != 0 && isInstalled()) {
        m_pEngine->removeScriptHandler(handler);
    }
    handler = 0;
}

CCLuaEngine* CCLuaEngine::defaultEngine()
{
    if (!m_defaultEngine) {
        m_defaultEngine = new CCLuaEngine();
        m_defaultEngine->m_stack = CCLuaStack::create();
        // Held for the engine's whole life; the release in the destructor is its counterpart.
        m_defaultEngine->m_stack->retain();
    }
    return m_defaultEngine;
}

CCLuaEngine::CCLuaEngine()
    : m_stack(nullptr)
{
}

CCLuaEngine::~CCLuaEngine()
{
    CC_SAFE_RELEASE(m_stack);
    // Forgetting the pointer lets the next defaultEngine() build a new engine instead of answering
    // a deleted one.
    if (m_defaultEngine == this) {
        m_defaultEngine = nullptr;
    }
}

void CCLuaEngine::removeScriptObjectByCCObject(CCObject* pObj)
{
    m_stack->removeScriptObjectByCCObject(pObj);
}

void CCLuaEngine::removeScriptHandler(int nHandler)
{
    m_stack->removeScriptHandler(nHandler);
}

int CCLuaEngine::reallocateScriptHandler(int nHandler)
{
    int ret = m_stack->reallocateScriptHandler(nHandler);
    // The result is already a plain int here, so emptying the Lua stack cannot lose it.
    m_stack->clean();
    return ret;
}

int CCLuaEngine::executeString(const char* codes)
{
    int ret = m_stack->executeString(codes);
    m_stack->clean();
    return ret;
}

int CCLuaEngine::executeScriptFile(const char* filename)
{
    int ret = m_stack->executeScriptFile(filename);
    m_stack->clean();
    return ret;
}

int CCLuaEngine::executeGlobalFunction(const char* functionName)
{
    int ret = m_stack->executeGlobalFunction(functionName);
    m_stack->clean();
    return ret;
}

bool CCLuaEngine::handleAssert(const char* msg)
{
    bool ret = m_stack->handleAssert(msg);
    m_stack->clean();
    return ret;
}

void CCLuaEngine::addSearchPath(const char* path)
{
    m_stack->addSearchPath(path);
}

void CCLuaEngine::addLuaLoader(lua_CFunction func)
{
    m_stack->addLuaLoader(func);
}

int CCLuaEngine::executeNodeEvent(CCNode* pNode, int nAction)
{
    static const char* kNames[] = {"enter", "exit", "enterTransitionFinish", "exitTransitionStart", "cleanup"};
    int nHandler = pNode ? pNode->getScriptHandler() : 0;
    // The action is the index into kNames, so 5 or -1 would read outside the array; 4 gives
    // "cleanup".
    if (!nHandler || nAction < 0 || nAction > 4) {
        return 0;
    }
    m_stack->pushString(kNames[nAction]);
    int ret = m_stack->executeFunctionByHandler(nHandler, 1);
    m_stack->clean();
    return ret;
}

int CCLuaEngine::executeMenuItemEvent(CCMenuItem* pMenuItem)
{
    int nHandler = pMenuItem ? pMenuItem->getScriptTapHandler() : 0;
    if (!nHandler) {
        return 0;
    }
    m_stack->pushInt(pMenuItem->getTag());
    m_stack->pushCCObject(pMenuItem, "CCMenuItem");
    int ret = m_stack->executeFunctionByHandler(nHandler, 2);
    m_stack->clean();
    return ret;
}

int CCLuaEngine::executeNotificationEvent(CCNotificationCenter* pNotificationCenter, CCNotificationObserver* pObserver,
                                          const char* pszName)
{
    int nHandler = pObserver ? pObserver->getHandler() : 0;
    if (!nHandler) {
        return 0;
    }
    m_stack->pushString(pszName);
    int ret = m_stack->executeFunctionByHandler(nHandler, 1);
    m_stack->clean();
    return ret;
}

int CCLuaEngine::executeCallFuncActionEvent(CCCallFunc* pAction, CCObject* pTarget)
{
    int nHandler = pAction ? pAction->getScriptHandler() : 0;
    if (!nHandler) {
        return 0;
    }
    // With a target the handler gets one argument, without it none at all rather than a nil.
    int numArgs = 0;
    if (pTarget) {
        m_stack->pushCCObject(pTarget, "CCNode");
        numArgs = 1;
    }
    int ret = m_stack->executeFunctionByHandler(nHandler, numArgs);
    m_stack->clean();
    return ret;
}

int CCLuaEngine::executeSchedule(int nHandler, float dt, CCNode* pNode)
{
    if (!nHandler) {
        return 0;
    }
    m_stack->pushFloat(dt);
    int ret = m_stack->executeFunctionByHandler(nHandler, 1);
    m_stack->clean();
    return ret;
}

int CCLuaEngine::executeLayerTouchesEvent(CCLayer* pLayer, int eventType, CCSet* pTouches)
{
    static const char* kNames[] = {"began", "moved", "ended", "cancelled"};
    CCTouchScriptHandlerEntry* pEntry = pLayer ? pLayer->getScriptTouchHandlerEntry() : nullptr;
    int nHandler = pEntry ? pEntry->getHandler() : 0;
    // Checked before the first push, so a refused event leaves nothing on the Lua stack; the four
    // names cover types 0 to 3.
    if (!nHandler || eventType < 0 || eventType > 3) {
        return 0;
    }
    m_stack->pushString(kNames[eventType]);
    // Making the table takes Lua memory and can raise an error, so it goes through pushProtected
    // rather than straight onto the state. A null set still gives an empty table, which keeps the
    // argument count at 2.
    m_stack->pushProtected([pTouches](lua_State* L) {
        lua_newtable(L);
        if (!pTouches) {
            return;
        }
        CCDirector* pDirector = CCDirector::sharedDirector();
        // Lua arrays start at 1 and each touch takes three slots: the first fills 1 to 3, the
        // second 4 to 6. lua_rawseti pops the value it stores, so the table is back on top after
        // each one and -2 is right every time.
        int index = 1;
        for (CCSetIterator it = pTouches->begin(); it != pTouches->end(); ++it) {
            CCTouch* pTouch = static_cast<CCTouch*>(*it);
            CCPoint pt = pDirector->convertToGL(pTouch->getLocationInView());
            lua_pushnumber(L, pt.x);
            lua_rawseti(L, -2, index++);
            lua_pushnumber(L, pt.y);
            lua_rawseti(L, -2, index++);
            lua_pushinteger(L, pTouch->getID());
            lua_rawseti(L, -2, index++);
        }
    });
    int ret = m_stack->executeFunctionByHandler(nHandler, 2);
    m_stack->clean();
    return ret;
}

int CCLuaEngine::executeLayerTouchEvent(CCLayer* pLayer, int eventType, CCTouch* pTouch)
{
    CCTouchScriptHandlerEntry* pEntry = pLayer ? pLayer->getScriptTouchHandlerEntry() : nullptr;
    int nHandler = pEntry ? pEntry->getHandler() : 0;
    if (!nHandler || !pTouch) {
        return 0;
    }
    CCPoint pt = CCDirector::sharedDirector()->convertToGL(pTouch->getLocationInView());
    // The type goes over as its number, where executeLayerTouchesEvent sends a name, so no name
    // table limits its range.
    m_stack->pushInt(eventType);
    m_stack->pushFloat(pt.x);
    m_stack->pushFloat(pt.y);
    int ret = m_stack->executeFunctionByHandler(nHandler, 3);
    m_stack->clean();
    return ret;
}

int CCLuaEngine::executeLayerKeypadEvent(CCLayer* pLayer, int eventType)
{
    CCScriptHandlerEntry* pEntry = pLayer ? pLayer->getScriptKeypadHandlerEntry() : nullptr;
    int nHandler = pEntry ? pEntry->getHandler() : 0;
    if (!nHandler) {
        return 0;
    }
    // Settled before any push, so an unknown key type can return with the Lua stack untouched.
    const char* name = nullptr;
    if (eventType == 1) {
        name = "backClicked";
    } else if (eventType == 2) {
        name = "menuClicked";
    } else {
        return 0;
    }
    m_stack->pushString(name);
    int ret = m_stack->executeFunctionByHandler(nHandler, 1);
    m_stack->clean();
    return ret;
}

int CCLuaEngine::executeAccelerometerEvent(CCLayer* pLayer, CCAcceleration* pAccelerationValue)
{
    CCScriptHandlerEntry* pEntry = pLayer ? pLayer->getScriptAccelerateHandlerEntry() : nullptr;
    int nHandler = pEntry ? pEntry->getHandler() : 0;
    if (!nHandler || !pAccelerationValue) {
        return 0;
    }
    m_stack->pushFloat(static_cast<float>(pAccelerationValue->x));
    m_stack->pushFloat(static_cast<float>(pAccelerationValue->y));
    m_stack->pushFloat(static_cast<float>(pAccelerationValue->z));
    m_stack->pushFloat(static_cast<float>(pAccelerationValue->timestamp));
    int ret = m_stack->executeFunctionByHandler(nHandler, 4);
    m_stack->clean();
    return ret;
}

int CCLuaEngine::executeEvent(int nHandler, const char* pEventName, CCObject* pEventSource,
                              const char* pEventSourceClassName)
{
    m_stack->pushString(pEventName);
    // Grows with the optional source, so the call takes as many values as were pushed: 1 for the
    // name alone, 2 with a source.
    int numArgs = 1;
    if (pEventSource) {
        m_stack->pushCCObject(pEventSource, pEventSourceClassName ? pEventSourceClassName : "CCObject");
        numArgs = 2;
    }
    int ret = m_stack->executeFunctionByHandler(nHandler, numArgs);
    m_stack->clean();
    return ret;
}

NS_CC_END
