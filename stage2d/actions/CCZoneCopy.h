#ifndef STAGE2D_ACTIONS_CCZONECOPY_H
#define STAGE2D_ACTIONS_CCZONECOPY_H

#include "cocoa/CCObject.h"

NS_CC_BEGIN

// The object a copyWithZone fills: the one the zone already holds (a
// subclass copying its base part), or a new T with a zone of its own that
// the base classes' copyWithZone then fill in turn.
template <class T>
class CCZoneCopy {
public:
    explicit CCZoneCopy(CCZone* pZone)
    {
        if (pZone && pZone->m_pCopyObject) {
            object = static_cast<T*>(pZone->m_pCopyObject);
            zone = pZone;
        } else {
            object = new T();
            zone = m_pNewZone = new CCZone(object);
        }
    }
    ~CCZoneCopy() { delete m_pNewZone; }
    CCZoneCopy(const CCZoneCopy&) = delete;
    CCZoneCopy& operator=(const CCZoneCopy&) = delete;

    T* object = nullptr;
    CCZone* zone = nullptr;

private:
    CCZone* m_pNewZone = nullptr;
};

NS_CC_END

#endif
