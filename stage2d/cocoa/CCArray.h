#ifndef STAGE2D_COCOA_CCARRAY_H
#define STAGE2D_COCOA_CCARRAY_H

#include <cstdarg>

#include "support/data_support/ccCArray.h"

// Walks a CCArray forward. The bounds are taken once at the start; the walk
// stops at the first null slot.
#define CCARRAY_FOREACH(__array__, __object__)                                                             \
    if ((__array__) && (__array__)->storage->count > 0)                                                    \
        for (::stage2d::CCObject **__arr__ = (__array__)->storage->items,                                  \
                                 **__end__ = (__array__)->storage->items + (__array__)->storage->count - 1; \
             __arr__ <= __end__ && (((__object__) = *__arr__) != nullptr);                                 \
             __arr__++)

#define CCARRAY_FOREACH_REVERSE(__array__, __object__)                                                      \
    if ((__array__) && (__array__)->storage->count > 0)                                                     \
        for (::stage2d::CCObject **__arr__ = (__array__)->storage->items + (__array__)->storage->count - 1, \
                                 **__end__ = (__array__)->storage->items;                                   \
             __arr__ >= __end__ && (((__object__) = *__arr__) != nullptr);                                  \
             __arr__--)

NS_CC_BEGIN

class CC_DLL CCArray : public CCObject {
public:
    ~CCArray();

    static CCArray* create();
    static CCArray* create(CCObject* pObject, ...);
    static CCArray* createWithObject(CCObject* pObject);
    static CCArray* createWithCapacity(unsigned int capacity);
    static CCArray* createWithArray(CCArray* otherArray);
    // The elements of a property-list file whose root is an array; empty when
    // the file is missing or unreadable, never null.
    static CCArray* createWithContentsOfFile(const char* pFileName);
    // The same, owned by the caller instead of autoreleased.
    static CCArray* createWithContentsOfFileThreadSafe(const char* pFileName);

    bool init();
    bool initWithObject(CCObject* pObject);
    bool initWithObjects(CCObject* pObject, ...);
    bool initWithCapacity(unsigned int capacity);
    bool initWithArray(CCArray* otherArray);

    unsigned int count() const;
    unsigned int capacity() const;
    unsigned int indexOfObject(CCObject* object) const;
    CCObject* objectAtIndex(unsigned int index);
    CCObject* lastObject();
    CCObject* randomObject();
    bool containsObject(CCObject* object) const;
    bool isEqualToArray(CCArray* pOtherArray);

    void addObject(CCObject* object);
    void addObjectsFromArray(CCArray* otherArray);
    void insertObject(CCObject* object, unsigned int index);

    void removeLastObject(bool bReleaseObj = true);
    void removeObject(CCObject* object, bool bReleaseObj = true);
    void removeObjectAtIndex(unsigned int index, bool bReleaseObj = true);
    void removeObjectsInArray(CCArray* otherArray);
    void removeAllObjects();
    void fastRemoveObject(CCObject* object);
    void fastRemoveObjectAtIndex(unsigned int index);

    void exchangeObject(CCObject* object1, CCObject* object2);
    void exchangeObjectAtIndex(unsigned int index1, unsigned int index2);
    void replaceObjectAtIndex(unsigned int uIndex, CCObject* pObject, bool bReleaseObject = true);
    void reverseObjects();
    void reduceMemoryFootprint();

    // A list its owner keeps of its own, its elements of one kind and in
    // its order (a node's children, a batch node's descendants): the owner
    // changes it through `storage`, and every call of the array's that would
    // change it refuses, whoever makes it and whichever object it was handed
    // to: a script error when a script led here, else the program stops.
    // Reading and counting it are as for any array.
    void setKeptByOwner(bool value) { m_bKeptByOwner = value; }
    bool isKeptByOwner() const { return m_bKeptByOwner; }
    // The text refusing a change made through `call` to such a list.
    static const char* keptListRefusal(const char* call);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void acceptVisitor(CCDataVisitor& visitor) override;

    _ccArray* storage;

    CCArray();
    explicit CCArray(unsigned int capacity);

private:
    bool m_bKeptByOwner = false;

    bool initWithVaList(CCObject* pObject, va_list args);
};

NS_CC_END

#endif
