#ifndef STAGE2D_SUPPORT_CCNOTIFICATIONCENTER_H
#define STAGE2D_SUPPORT_CCNOTIFICATIONCENTER_H

#include <string>

#include "cocoa/CCObject.h"

NS_CC_BEGIN

class CCArray;

// One subscription: a target and a name, run either by a native selector or
// by a script handler.
class CC_DLL CCNotificationObserver : public CCObject {
public:
    // The name is copied; the target and object are not retained.
    CCNotificationObserver(CCObject* target, SEL_CallFuncO selector, const char* name, CCObject* obj);
    ~CCNotificationObserver();

    // Calls the selector with the posted object, or with the observer's own
    // object when nothing was posted.
    void performSelector(CCObject* obj);

    virtual CCObject* getTarget() const { return m_target; }
    virtual SEL_CallFuncO getSelector() const { return m_selector; }
    virtual const char* getName() const { return m_name.c_str(); }
    virtual CCObject* getObject() const { return m_object; }
    virtual int getHandler() const { return m_nHandler; }
    virtual void setHandler(int var) { m_nHandler = var; }

private:
    CCObject* m_target;
    SEL_CallFuncO m_selector;
    std::string m_name;
    CCObject* m_object;
    int m_nHandler;
};

// Process-wide publish and subscribe by name.
class CC_DLL CCNotificationCenter : public CCObject {
public:
    CCNotificationCenter();
    ~CCNotificationCenter();

    static CCNotificationCenter* sharedNotificationCenter();
    static void purgeNotificationCenter();

    // Native observers: the selector gets the posted object. One observer per
    // target and name; a second registration is ignored.
    void addObserver(CCObject* target, SEL_CallFuncO selector, const char* name, CCObject* obj);
    void removeObserver(CCObject* target, const char* name);

    // Script observers: posts run the handler through the script engine.
    // The observer owns the handler; a second one for the same target and
    // name is refused and its handler given back at once.
    void registerScriptObserver(CCObject* target, int handler, const char* name);
    void unregisterScriptObserver(CCObject* target, const char* name);

    // Returns the number of observers removed.
    int removeAllObservers(CCObject* target);

    // Observers may register and unregister while a post runs; the post
    // walks the list as it was when it began.
    void postNotification(const char* name);
    void postNotification(const char* name, CCObject* object);

    int getScriptHandler() const { return m_scriptHandler; }
    // The handler of the first observer of that name; 0 when none.
    int getObserverHandlerByName(const char* name);

    bool observerExisted(CCObject* target, const char* name);

private:
    void removeFirstObserver(CCObject* target, const char* name);

    CCArray* m_observers;
    int m_scriptHandler;
};

NS_CC_END

#endif
