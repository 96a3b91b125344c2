#ifndef STAGE2D_COCOA_CCOBJECTLISTENER_H
#define STAGE2D_COCOA_CCOBJECTLISTENER_H

#include <string>
#include <vector>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

class CCObject;

// A hook attached to an object: told before each retain and after each
// release. Answering true detaches it. Caches use this to learn when they
// hold the last reference.
class CC_DLL CCObjectListener {
public:
    CCObjectListener() : m_nReference(1) {}
    virtual ~CCObjectListener() {}

    virtual const std::string& getType() const = 0;
    virtual bool onRetaining(CCObject* pObject) { return false; }
    virtual bool onReleased(CCObject* pObject) { return false; }

    void retain() { ++m_nReference; }
    void release()
    {
        if (--m_nReference == 0) {
            delete this;
        }
    }
    int retainCount() const { return m_nReference; }

private:
    int m_nReference;
};

// The ordered listeners of one object; each entry holds a reference.
class CC_DLL CCObjectListeners {
public:
    CCObjectListeners() {}
    ~CCObjectListeners();

    void addListener(CCObjectListener* pListener);
    void removeListener(CCObjectListener* pListener);
    CCObjectListener* getListenerTypeOf(const std::string& type) const;
    void removeListenerTypeOf(const std::string& type);

    void onObjectRetaining(CCObject* pObject);
    void onObjectReleased(CCObject* pObject);

    size_t count() const { return m_listeners.size(); }

private:
    CCObjectListeners(const CCObjectListeners&) = delete;
    CCObjectListeners& operator=(const CCObjectListeners&) = delete;
    void notify(bool (CCObjectListener::*hook)(CCObject*), CCObject* pObject);

    std::vector<CCObjectListener*> m_listeners;
};

NS_CC_END

#endif
