#ifndef STAGE2D_SCRIPT_SUPPORT_CCSCRIPTSUPPORT_H
#define STAGE2D_SCRIPT_SUPPORT_CCSCRIPTSUPPORT_H

#include "cocoa/CCObject.h"
#include "platform/CCCommon.h"
#include "platform/CCPlatformAssert.h"
#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

class CCNode;
class CCMenuItem;
class CCNotificationCenter;
class CCNotificationObserver;
class CCCallFunc;
class CCLayer;
class CCSet;
class CCTouch;
class CCAcceleration;
class CCTimer;

// A script function id kept by an engine object; the id goes back to the
// script engine when the entry dies. Ids of all entry kinds share one
// counter, so the first entry ever made gets 1.
class CC_DLL CCScriptHandlerEntry : public CCObject {
public:
    static CCScriptHandlerEntry* create(int nHandler);
    ~CCScriptHandlerEntry();

    int getHandler() const { return m_nHandler; }
    int getEntryId() const { return m_nEntryId; }

protected:
    explicit CCScriptHandlerEntry(int nHandler);

    int m_nHandler;
    int m_nEntryId;
};

// A script timer: the handler with its own timer.
class CC_DLL CCSchedulerScriptHandlerEntry : public CCScriptHandlerEntry {
public:
    static CCSchedulerScriptHandlerEntry* create(int nHandler, float fInterval, bool bPaused);
    ~CCSchedulerScriptHandlerEntry();

    CCTimer* getTimer() const { return m_pTimer; }
    bool isPaused() const { return m_bPaused; }
    void setMarkedForDeletion(bool bMarked) { m_bMarkedForDeletion = bMarked; }
    bool isMarkedForDeletion() const { return m_bMarkedForDeletion; }

private:
    explicit CCSchedulerScriptHandlerEntry(int nHandler);
    bool init(float fInterval, bool bPaused);

    CCTimer* m_pTimer;
    bool m_bPaused;
    bool m_bMarkedForDeletion;
};

// A layer's touch registration made from a script.
class CC_DLL CCTouchScriptHandlerEntry : public CCScriptHandlerEntry {
public:
    static CCTouchScriptHandlerEntry* create(int nHandler, bool bIsMultiTouches, int nPriority,
                                             bool bSwallowsTouches);
    ~CCTouchScriptHandlerEntry();

    bool isMultiTouches() const { return m_bIsMultiTouches; }
    int getPriority() const { return m_nPriority; }
    bool getSwallowsTouches() const { return m_bSwallowsTouches; }

private:
    explicit CCTouchScriptHandlerEntry(int nHandler);
    bool init(bool bIsMultiTouches, int nPriority, bool bSwallowsTouches);

    bool m_bIsMultiTouches;
    int m_nPriority;
    bool m_bSwallowsTouches;
};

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
    virtual void removeScriptHandler(int nHandler) {}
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

    // The engine that takes a failed assertion's message: the installed one,
    // or the one being removed while its destruction runs scripts (the
    // finalizers its state runs as it closes), whose calls fail as script
    // errors then too.
    CCScriptEngineProtocol* getAssertingEngine() { return m_pScriptEngine ? m_pScriptEngine : m_pRemovedEngine; }

private:
    CCScriptEngineManager() : m_pScriptEngine(nullptr), m_pRemovedEngine(nullptr) {}

    CCScriptEngineProtocol* m_pScriptEngine;
    CCScriptEngineProtocol* m_pRemovedEngine;
};

// Offers a failed assertion's message to the installed script engine; true
// when the engine took it (raised it as a script error).
bool CC_DLL cc_assert_script_compatible(const char* msg);

NS_CC_END

// A live assertion with a message: the script engine sees the message first;
// when it does not take it, "Assert failed: <message>" is logged. Either way
// the program stops.
#define CCScriptAssert(cond, msg)                                                  \
    do {                                                                           \
        if (!(cond)) {                                                             \
            if (!::stage2d::cc_assert_script_compatible(msg)) {                    \
                ::stage2d::CCLog("Assert failed: %s", static_cast<const char*>(msg)); \
            }                                                                      \
            ::stage2d::ccAssertFailed(#cond, __FILE__, __LINE__, __func__);        \
        }                                                                          \
    } while (0)

#endif
