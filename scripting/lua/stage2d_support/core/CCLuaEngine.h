#ifndef STAGE2D_LUA_CCLUAENGINE_H
#define STAGE2D_LUA_CCLUAENGINE_H

#include "CCLuaStack.h"
#include "script_support/CCScriptSupport.h"

NS_CC_BEGIN

// The engine's script engine: turns each engine event into a call of its Lua
// handler with a fixed argument list, through the one Lua stack, and empties
// the Lua stack afterwards. An argument that cannot be made (no memory left)
// is reported as a script error, and that handler is not called. One per
// process.
class CC_DLL CCLuaEngine : public CCScriptEngineProtocol {
public:
    // The engine, made with its stack on first use.
    static CCLuaEngine* defaultEngine();
    virtual ~CCLuaEngine();

    CCLuaStack* getStack() { return m_stack; }

    virtual ccScriptType getScriptType() override { return kScriptTypeLua; }
    virtual void removeScriptObjectByCCObject(CCObject* pObj) override;
    virtual void removeScriptHandler(int nHandler) override;
    virtual int reallocateScriptHandler(int nHandler) override;
    virtual int executeString(const char* codes) override;
    virtual int executeScriptFile(const char* filename) override;
    virtual int executeGlobalFunction(const char* functionName) override;
    // "enter", "exit", "enterTransitionFinish", "exitTransitionStart",
    // "cleanup" for 0 to 4.
    virtual int executeNodeEvent(CCNode* pNode, int nAction) override;
    // (tag, item as "CCMenuItem")
    virtual int executeMenuItemEvent(CCMenuItem* pMenuItem) override;
    // (name)
    virtual int executeNotificationEvent(CCNotificationCenter* pNotificationCenter, CCNotificationObserver* pObserver,
                                         const char* pszName) override;
    // (target as "CCNode") or no argument without a target
    virtual int executeCallFuncActionEvent(CCCallFunc* pAction, CCObject* pTarget = nullptr) override;
    // (dt)
    virtual int executeSchedule(int nHandler, float dt, CCNode* pNode = nullptr) override;
    // ("began"|"moved"|"ended"|"cancelled", {x1, y1, id1, x2, y2, id2, ...}),
    // positions in design coordinates
    virtual int executeLayerTouchesEvent(CCLayer* pLayer, int eventType, CCSet* pTouches) override;
    // (type, x, y)
    virtual int executeLayerTouchEvent(CCLayer* pLayer, int eventType, CCTouch* pTouch) override;
    // ("backClicked" | "menuClicked")
    virtual int executeLayerKeypadEvent(CCLayer* pLayer, int eventType) override;
    // (x, y, z, timestamp)
    virtual int executeAccelerometerEvent(CCLayer* pLayer, CCAcceleration* pAccelerationValue) override;
    // (name[, source as its type name or "CCObject"])
    virtual int executeEvent(int nHandler, const char* pEventName, CCObject* pEventSource = nullptr,
                             const char* pEventSourceClassName = nullptr) override;
    virtual bool handleAssert(const char* msg) override;

    virtual void addSearchPath(const char* path);
    virtual void addLuaLoader(lua_CFunction func);

private:
    CCLuaEngine();

    static CCLuaEngine* m_defaultEngine;
    CCLuaStack* m_stack;
};

// The Lua stack of a script engine; null when it is none or not the Lua
// engine. Every native listener that calls Lua finds its stack through this.
CCLuaStack* ccLuaStack(CCScriptEngineProtocol* engine);
// The same for the installed script engine.
CCLuaStack* ccLuaInstalledStack();
// Gives a handler id back to the installed script engine and sets it to 0;
// nothing for 0.
void ccLuaReleaseHandler(int& handler);
// The game's end begins (called first thing by the program's teardown): the
// installed Lua stack's scripts that end it get their room
// (CCLuaStack::beginShutdown). Nothing without one.
void ccLuaBeginShutdown();

// The script engine an object was made under, for objects that call and
// give back their handler ids only there. It is used only while it is still
// the installed engine: once removed (the pointer then dangles) or replaced,
// it is compared, never followed.
class CC_DLL CCLuaEngineRef {
public:
    // The installed engine when it is the Lua one, else none.
    CCLuaEngineRef();
    // That engine, whatever its type; null for none.
    explicit CCLuaEngineRef(CCScriptEngineProtocol* engine);

    // Its stack while it is the installed engine and the Lua one, else null.
    CCLuaStack* getStack() const;
    // Gives the id back to the engine while it is the installed one; sets it
    // to 0 either way.
    void releaseHandler(int& handler) const;

private:
    bool isInstalled() const;

    CCScriptEngineProtocol* m_pEngine;
};

NS_CC_END

#endif
