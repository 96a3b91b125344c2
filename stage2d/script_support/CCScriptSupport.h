#ifndef STAGE2D_SCRIPT_SUPPORT_CCSCRIPTSUPPORT_H
#define STAGE2D_SCRIPT_SUPPORT_CCSCRIPTSUPPORT_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

class CCObject;
class CCNode;
class CCMenuItem;
class CCNotificationCenter;
class CCNotificationObserver;
class CCCallFunc;
class CCLayer;
class CCSet;
class CCTouch;
class CCAcceleration;

enum ccScriptType {
    kScriptTypeNone = 0,
    kScriptTypeLua,
    kScriptTypeJavascript
};

// The engine's only way into the script language. The script host
// implements it; the engine reaches it through CCScriptEngineManager.
class CC_DLL CCScriptEngineProtocol {
public:
    virtual ~CCScriptEngineProtocol() {}

    virtual ccScriptType getScriptType() { return kScriptTypeNone; }
    virtual void removeScriptObjectByCCObject(CCObject* pObj) = 0;
    virtual void removeScriptHandler(int nHandler) { CC_UNUSED_PARAM(nHandler); }
    virtual int reallocateScriptHandler(int nHandler) { return -1; }
    virtual int executeString(const char* codes) = 0;
    virtual int executeScriptFile(const char* filename) = 0;
    virtual int executeGlobalFunction(const char* functionName) = 0;
    virtual int executeNodeEvent(CCNode* pNode, int nAction) = 0;
    virtual int executeMenuItemEvent(CCMenuItem* pMenuItem) = 0;
    virtual int executeNotificationEvent(CCNotificationCenter* pNotificationCenter,
                                         CCNotificationObserver* pObserver, const char* pszName) = 0;
    virtual int executeCallFuncActionEvent(CCCallFunc* pAction, CCObject* pTarget = nullptr) = 0;
    virtual int executeSchedule(int nHandler, float dt, CCNode* pNode = nullptr) = 0;
    virtual int executeLayerTouchesEvent(CCLayer* pLayer, int eventType, CCSet* pTouches) = 0;
    virtual int executeLayerTouchEvent(CCLayer* pLayer, int eventType, CCTouch* pTouch) = 0;
    virtual int executeLayerKeypadEvent(CCLayer* pLayer, int eventType) = 0;
    virtual int executeAccelerometerEvent(CCLayer* pLayer, CCAcceleration* pAccelerationValue) = 0;
    virtual int executeEvent(int nHandler, const char* pEventName, CCObject* pEventSource = nullptr,
                             const char* pEventSourceClassName = nullptr) = 0;
    virtual bool handleAssert(const char* msg) = 0;
};

// Holds the one installed script engine (owned).
class CC_DLL CCScriptEngineManager {
public:
    ~CCScriptEngineManager();

    CCScriptEngineProtocol* getScriptEngine() { return m_pScriptEngine; }
    void setScriptEngine(CCScriptEngineProtocol* pScriptEngine);
    void removeScriptEngine();

    static CCScriptEngineManager* sharedManager();
    static void purgeSharedManager();

private:
    CCScriptEngineManager() : m_pScriptEngine(nullptr) {}

    CCScriptEngineProtocol* m_pScriptEngine;
};

NS_CC_END

#endif
