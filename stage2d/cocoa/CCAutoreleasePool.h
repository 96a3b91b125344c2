#ifndef STAGE2D_COCOA_CCAUTORELEASEPOOL_H
#define STAGE2D_COCOA_CCAUTORELEASEPOOL_H

#include "cocoa/CCObject.h"

NS_CC_BEGIN

class CCArray;

// Holds the references handed over by autorelease; an object stands in the
// pool once per pending autorelease.
class CC_DLL CCAutoreleasePool : public CCObject {
    CCArray* m_pManagedObjectArray;

public:
    CCAutoreleasePool();
    ~CCAutoreleasePool();

    void addObject(CCObject* pObject);
    void removeObject(CCObject* pObject);
    void clear();
    unsigned int count() const;
};

// The stack of pools; the director drains the current one every frame.
class CC_DLL CCPoolManager {
    CCArray* m_pReleasePoolStack;
    CCAutoreleasePool* m_pCurReleasePool;

    CCAutoreleasePool* getCurReleasePool();

public:
    CCPoolManager();
    ~CCPoolManager();

    static CCPoolManager* sharedPoolManager();
    static void purgePoolManager();

    void finalize();
    void push();
    void pop();

    void removeObject(CCObject* pObject);
    void addObject(CCObject* pObject);

    CCAutoreleasePool* currentPool() const { return m_pCurReleasePool; }
    unsigned int poolCount() const;

    friend class CCAutoreleasePool;
};

NS_CC_END

#endif
