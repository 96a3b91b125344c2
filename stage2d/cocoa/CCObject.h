#ifndef STAGE2D_COCOA_CCOBJECT_H
#define STAGE2D_COCOA_CCOBJECT_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

class CCZone;
class CCObject;
class CCObjectListeners;
class CCDataVisitor;

class CC_DLL CCCopying {
public:
    virtual CCObject* copyWithZone(CCZone* pZone);
    virtual ~CCCopying() {}
};

class CC_DLL CCZone {
public:
    explicit CCZone(CCObject* pObject = nullptr) : m_pCopyObject(pObject) {}
    CCObject* m_pCopyObject;
};

// Base of every engine object: manual reference counting with autorelease
// pools, a process-wide id, the script host's id and optional listeners that
// see every retain and release.
class CC_DLL CCObject : public CCCopying {
public:
    // process-wide serial number; the script host keys its object table on it
    unsigned int m_uID;
    // id of the script-side twin; 0 = none
    int m_nLuaID;

protected:
    unsigned int m_uReference;
    unsigned int m_uAutoReleaseCount;
    CCObjectListeners* m_pListeners;

public:
    CCObject();
    virtual ~CCObject();

    void release();
    void retain();
    CCObject* autorelease();
    CCObject* copy();
    bool isSingleReference() const;
    unsigned int retainCount() const;
    virtual bool isEqual(const CCObject* pObject);
    virtual void acceptVisitor(CCDataVisitor& visitor);
    virtual void update(float dt) {}

    CCObjectListeners* getListeners();
    void removeListeners();

    friend class CCAutoreleasePool;
};

// Keeps an object alive for a scope, e.g. across calls that run script
// handlers or let go of the object, which may drop its last other
// reference. Null, or an object already being destroyed (no reference
// left), is not held.
class CCObjectHold {
public:
    explicit CCObjectHold(CCObject* object) : m_pObject(object && object->retainCount() > 0 ? object : nullptr)
    {
        if (m_pObject) {
            m_pObject->retain();
        }
    }
    ~CCObjectHold()
    {
        if (m_pObject) {
            m_pObject->release();
        }
    }
    CCObjectHold(const CCObjectHold&) = delete;
    CCObjectHold& operator=(const CCObjectHold&) = delete;

private:
    CCObject* m_pObject;
};

typedef void (CCObject::*SEL_SCHEDULE)(float);
typedef void (CCObject::*SEL_CallFunc)();
typedef void (CCObject::*SEL_CallFuncN)(class CCNode*);
typedef void (CCObject::*SEL_CallFuncND)(class CCNode*, void*);
typedef void (CCObject::*SEL_CallFuncO)(CCObject*);
typedef void (CCObject::*SEL_MenuHandler)(CCObject*);
typedef int (CCObject::*SEL_Compare)(CCObject*);

#define schedule_selector(_SELECTOR) (::stage2d::SEL_SCHEDULE)(&_SELECTOR)
#define callfunc_selector(_SELECTOR) (::stage2d::SEL_CallFunc)(&_SELECTOR)
#define callfuncN_selector(_SELECTOR) (::stage2d::SEL_CallFuncN)(&_SELECTOR)
#define callfuncND_selector(_SELECTOR) (::stage2d::SEL_CallFuncND)(&_SELECTOR)
#define callfuncO_selector(_SELECTOR) (::stage2d::SEL_CallFuncO)(&_SELECTOR)
#define menu_selector(_SELECTOR) (::stage2d::SEL_MenuHandler)(&_SELECTOR)
#define compare_selector(_SELECTOR) (::stage2d::SEL_Compare)(&_SELECTOR)

// What a create function hands back: the new object autoreleased when its
// init succeeded, else deleted and null.
template <class T>
T* autoreleasedOrNull(T* object, bool initialised)
{
    if (!initialised) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

// The engine version, "2.1.5".
const char* stage2dVersion();

NS_CC_END

#endif
