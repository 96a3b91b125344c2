/*
 * Implements the reference-counted list on top of a plain C array: the methods pass storage on to
 * the ccArray functions, and a call that changes the list first runs a guard that refuses if the
 * owner has marked the list as kept. Removals also hold the array itself until they end. The
 * constructors allocate storage at once, so the other methods use it without a null check, and the
 * init methods swap it for a new one. Factories return autoreleased arrays, apart from the
 * thread-safe file loader. Copying is deep, whereas initWithArray shares the elements.
 */
#include "cocoa/CCArray.h"
#include "cocoa/CCCopyGuard.h"

#include <cstdlib>
#include <string>

#include "cocoa/CCDataVisitor.h"
#include "platform/CCFileUtils.h"
#include "script_support/CCScriptSupport.h"

// The guard of the calls that change the array.
#define CC_ARRAY_CHANGE_GUARD()                                                    \
    do {                                                                           \
        if (m_bKeptByOwner) {                                                      \
            keptListChanged(__func__);                                             \
        }                                                                          \
    } while (0)

// A removal may let go of the last reference to the array itself (a script
// may put an array into itself): it is held until the removal is done.
#define CC_ARRAY_REMOVAL_GUARD()                                                   \
    CC_ARRAY_CHANGE_GUARD();                                                       \
    CCObjectHold holdThisArray(this)

NS_CC_BEGIN

namespace {

// A change to a list its owner keeps, refused before anything changed:
// reached while a script runs (whatever call of the script's handed the list
// on), it is a script error; from the engine alone the program stops.
[[noreturn]] void keptListChanged(const char* call)
{
    const char* text = CCArray::keptListRefusal(call);
    if (!cc_assert_script_compatible(text)) {
        CCLog("Assert failed: %s", text);
    }
    // The function is noreturn and the guards count on it: if control came back from here, the
    // refused change would go ahead.
    ccAssertFailed("!m_bKeptByOwner", __FILE__, __LINE__, call);
}

} // namespace

const char* CCArray::keptListRefusal(const char* call)
{
    // One static buffer serves all calls, so the returned pointer holds its text only until the
    // next call; copy it to keep it.
    static std::string text;
    text = std::string(call) +
           " on a list a node keeps of its own (its children): the list changes only through the node"
           " (addChild, removeChild, reorderChild)";
    return text.c_str();
}

// storage must be null before init(), because initWithCapacity() frees whatever storage points to
// before it allocates.
CCArray::CCArray() : storage(nullptr)
{
    init();
}

CCArray::CCArray(unsigned int capacity) : storage(nullptr)
{
    initWithCapacity(capacity);
}

CCArray::~CCArray()
{
    ccArrayFree(storage);
}

CCArray* CCArray::create()
{
    CCArray* pArray = new CCArray();
    pArray->autorelease();
    return pArray;
}

CCArray* CCArray::createWithObject(CCObject* pObject)
{
    CCArray* pArray = new CCArray();
    pArray->initWithObject(pObject);
    pArray->autorelease();
    return pArray;
}

// The arguments must end with a null, the only thing that stops the walk. A null first object
// returns false and adds nothing. The objects are appended to what the array already holds.
bool CCArray::initWithVaList(CCObject* pObject, va_list args)
{
    if (!pObject) {
        return false;
    }
    addObject(pObject);
    CCObject* i = va_arg(args, CCObject*);
    while (i) {
        addObject(i);
        i = va_arg(args, CCObject*);
    }
    return true;
}

CCArray* CCArray::create(CCObject* pObject, ...)
{
    CCArray* pArray = new CCArray();
    va_list args;
    va_start(args, pObject);
    bool ok = pArray->initWithVaList(pObject, args);
    va_end(args);
    // Nothing else refers to the array yet and it is in no pool, so it is deleted directly and the
    // caller gets null.
    if (!ok) {
        delete pArray;
        return nullptr;
    }
    pArray->autorelease();
    return pArray;
}

// Goes through copyWithZone(), so the new array holds copies of the elements rather than the same
// objects. otherArray must not be null.
CCArray* CCArray::createWithArray(CCArray* otherArray)
{
    CCArray* pArray = static_cast<CCArray*>(otherArray->copy());
    pArray->autorelease();
    return pArray;
}

CCArray* CCArray::createWithContentsOfFile(const char* pFileName)
{
    CCArray* pRet = createWithContentsOfFileThreadSafe(pFileName);
    if (pRet) {
        pRet->autorelease();
    }
    return pRet;
}

CCArray* CCArray::createWithContentsOfFileThreadSafe(const char* pFileName)
{
    return CCFileUtils::sharedFileUtils()->createCCArrayWithContentsOfFile(pFileName ? pFileName : "");
}

CCArray* CCArray::createWithCapacity(unsigned int capacity)
{
    CCArray* pArray = new CCArray(capacity);
    pArray->autorelease();
    return pArray;
}

bool CCArray::init()
{
    return initWithCapacity(1);
}

bool CCArray::initWithObject(CCObject* pObject)
{
    bool ret = initWithCapacity(1);
    if (ret) {
        addObject(pObject);
    }
    return ret;
}

// Returns false when the first object is null, but by then the old contents are gone and the array
// is empty.
bool CCArray::initWithObjects(CCObject* pObject, ...)
{
    initWithCapacity(1);
    va_list args;
    va_start(args, pObject);
    bool ok = initWithVaList(pObject, args);
    va_end(args);
    return ok;
}

// Replaces the storage, so pointers into the old items are no longer valid. The guard comes first
// so that a kept list is refused while its storage is still whole.
bool CCArray::initWithCapacity(unsigned int capacity)
{
    CC_ARRAY_CHANGE_GUARD();
    ccArrayFree(storage);
    storage = ccArrayNew(capacity);
    return true;
}

// The elements themselves are shared with otherArray, not copied.
bool CCArray::initWithArray(CCArray* otherArray)
{
    bool ret = initWithCapacity(otherArray->count());
    if (ret) {
        addObjectsFromArray(otherArray);
    }
    return ret;
}

unsigned int CCArray::count() const
{
    return storage->count;
}

unsigned int CCArray::capacity() const
{
    return storage->capacity;
}

unsigned int CCArray::indexOfObject(CCObject* object) const
{
    return ccArrayGetIndexOfObject(storage, object);
}

// The index is not checked: it must be below count(). The pointer is borrowed, so retain it if it
// has to outlive its place in the array.
CCObject* CCArray::objectAtIndex(unsigned int index)
{
    return storage->items[index];
}

CCObject* CCArray::lastObject()
{
    if (storage->count > 0) {
        return storage->items[storage->count - 1];
    }
    return nullptr;
}

CCObject* CCArray::randomObject()
{
    if (storage->count == 0) {
        return nullptr;
    }
    // Scales rand() by 2^31, so with 4 elements a value of 1610612736 gives r = 0.75 and index 3.
    float r = static_cast<float>(rand()) * (1.0f / 2147483648.0f);
    // A float has 24 significant bits, so 2147483647 rounds up to 2147483648 and r becomes exactly
    // 1; that would index one past the end, so it wraps to the first element.
    if (r == 1.0f) {
        r = 0.0f;
    }
    unsigned int index = static_cast<unsigned int>(storage->count * r);
    if (index >= storage->count) {  // float rounding at the top end
        index = storage->count - 1;
    }
    return storage->items[index];
}

bool CCArray::containsObject(CCObject* object) const
{
    return ccArrayContainsObject(storage, object);
}

// Counts are compared first: walking only this array's count would read past
// a shorter other and call a longer one equal.
bool CCArray::isEqualToArray(CCArray* pOtherArray)
{
    if (!pOtherArray || pOtherArray->count() != count()) {
        return false;
    }
    for (unsigned int i = 0; i < count(); ++i) {
        // Elements are compared pairwise in order by their own isEqual(), so the same objects in
        // another order are not equal.
        if (!objectAtIndex(i)->isEqual(pOtherArray->objectAtIndex(i))) {
            return false;
        }
    }
    return true;
}

void CCArray::addObject(CCObject* object)
{
    CC_ARRAY_CHANGE_GUARD();
    ccArrayAppendObjectWithResize(storage, object);
}

void CCArray::addObjectsFromArray(CCArray* otherArray)
{
    CC_ARRAY_CHANGE_GUARD();
    ccArrayAppendArrayWithResize(storage, otherArray->storage);
}

void CCArray::insertObject(CCObject* object, unsigned int index)
{
    CC_ARRAY_CHANGE_GUARD();
    ccArrayInsertObjectAtIndex(storage, object, index);
}

void CCArray::removeLastObject(bool bReleaseObj)
{
    // The guard declares a local object, so it must stand at function scope, ahead of the first
    // use of storage; the hold lasts until the closing brace.
    CC_ARRAY_REMOVAL_GUARD();
    ccArrayRemoveObjectAtIndex(storage, storage->count - 1, bReleaseObj);
}

void CCArray::removeObject(CCObject* object, bool bReleaseObj)
{
    CC_ARRAY_REMOVAL_GUARD();
    ccArrayRemoveObject(storage, object, bReleaseObj);
}

void CCArray::removeObjectAtIndex(unsigned int index, bool bReleaseObj)
{
    CC_ARRAY_REMOVAL_GUARD();
    ccArrayRemoveObjectAtIndex(storage, index, bReleaseObj);
}

void CCArray::removeObjectsInArray(CCArray* otherArray)
{
    CC_ARRAY_REMOVAL_GUARD();
    ccArrayRemoveArray(storage, otherArray->storage);
}

void CCArray::removeAllObjects()
{
    CC_ARRAY_REMOVAL_GUARD();
    ccArrayRemoveAllObjects(storage);
}

void CCArray::fastRemoveObjectAtIndex(unsigned int index)
{
    CC_ARRAY_REMOVAL_GUARD();
    ccArrayFastRemoveObjectAtIndex(storage, index);
}

void CCArray::fastRemoveObject(CCObject* object)
{
    CC_ARRAY_REMOVAL_GUARD();
    ccArrayFastRemoveObject(storage, object);
}

// Both positions are looked up before anything moves, so if either object is missing the array
// stays as it was.
void CCArray::exchangeObject(CCObject* object1, CCObject* object2)
{
    CC_ARRAY_CHANGE_GUARD();
    unsigned int index1 = ccArrayGetIndexOfObject(storage, object1);
    if (index1 == CC_INVALID_INDEX) {
        return;
    }
    unsigned int index2 = ccArrayGetIndexOfObject(storage, object2);
    if (index2 == CC_INVALID_INDEX) {
        return;
    }
    ccArraySwapObjectsAtIndexes(storage, index1, index2);
}

void CCArray::exchangeObjectAtIndex(unsigned int index1, unsigned int index2)
{
    CC_ARRAY_CHANGE_GUARD();
    ccArraySwapObjectsAtIndexes(storage, index1, index2);
}

void CCArray::replaceObjectAtIndex(unsigned int uIndex, CCObject* pObject, bool bReleaseObject)
{
    CC_ARRAY_REMOVAL_GUARD();
    // Inserting first moves the old element up by one, hence uIndex + 1 below: [A, B, C] with X at
    // 1 becomes [A, X, B, C], then [A, X, C]. In this order the new object is already held when
    // the old one, which may own it, is let go.
    ccArrayInsertObjectAtIndex(storage, pObject, uIndex);
    ccArrayRemoveObjectAtIndex(storage, uIndex + 1, true);
}

void CCArray::reverseObjects()
{
    CC_ARRAY_CHANGE_GUARD();
    if (storage->count > 1) {
        unsigned int count = storage->count / 2;
        unsigned int maxIndex = storage->count - 1;
        // Swaps pairs from the outside in. With 5 elements count is 2 and maxIndex 4, so 0 and 4,
        // then 1 and 3 change places and the middle one stays.
        for (unsigned int i = 0; i < count; ++i) {
            ccArraySwapObjectsAtIndexes(storage, i, maxIndex - i);
        }
    }
}

void CCArray::reduceMemoryFootprint()
{
    CC_ARRAY_CHANGE_GUARD();
    ccArrayShrink(storage);
}

// Deep copy: each element's own copy, held once. Elements that cannot be
// copied are skipped, since the array never holds null.
CCObject* CCArray::copyWithZone(CCZone* pZone)
{
    // Registers this array for the whole copy, so an element that leads back here meets the
    // reentered() branch instead of recursing without end.
    CCCopyGuard guard(this);
    if (guard.reentered()) {
        // a container inside itself: the copy refers to it
        retain();
        return this;
    }
    // A new array starts with m_bKeptByOwner false, so the copy of a kept list can be changed
    // freely.
    CCArray* pArray = new CCArray();
    pArray->initWithCapacity(storage->count > 0 ? storage->count : 1);
    for (unsigned int i = 0; i < storage->count && storage->items[i]; ++i) {
        CCObject* pTmpObj = storage->items[i]->copy();
        if (pTmpObj) {
            pArray->addObject(pTmpObj);
            // addObject() took its own reference, so the one that came from copy() is given back
            // and the new array is left as the owner.
            pTmpObj->release();
        }
    }
    return pArray;
}

void CCArray::acceptVisitor(CCDataVisitor& visitor)
{
    // Overload resolution on the type of this picks the visitor's CCArray version, which is why
    // each class needs its own override.
    visitor.visit(this);
}

NS_CC_END
