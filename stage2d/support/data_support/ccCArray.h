/*
 * Declares two plain array records and the free functions that work on them; the fields stay open,
 * so callers can walk the items directly. A record comes from a New function and goes back to the
 * Free function of the same family. The two families do not mix: one works on CCObject pointers,
 * the other on untyped ones.
 */
#ifndef STAGE2D_SUPPORT_DATA_SUPPORT_CCCARRAY_H
#define STAGE2D_SUPPORT_DATA_SUPPORT_CCCARRAY_H

// Bare growable arrays. `_ccArray` holds one reference per element;
// `_ccCArray` holds plain pointer values. Neither checks its arguments.

#include <climits>

#include "cocoa/CCObject.h"

NS_CC_BEGIN

// Index lookups that find nothing answer this.
constexpr unsigned int CC_INVALID_INDEX = UINT_MAX;

struct _ccArray {
    unsigned int count;
    unsigned int capacity;
    CCObject** items;
};

_ccArray* ccArrayNew(unsigned int capacity);
// The pointer is taken by reference, so this call can change the caller's own variable.
// ccCArrayFree takes it by value, so there the caller's pointer keeps its old address and must not
// be used afterwards.
void ccArrayFree(_ccArray*& arr);
void ccArrayDoubleCapacity(_ccArray* arr);
void ccArrayEnsureExtraCapacity(_ccArray* arr, unsigned int extra);
void ccArrayShrink(_ccArray* arr);
// Compare the answer with CC_INVALID_INDEX before using it as an index: it is unsigned, so a test
// for a negative value never catches a miss.
unsigned int ccArrayGetIndexOfObject(_ccArray* arr, CCObject* object);
bool ccArrayContainsObject(_ccArray* arr, CCObject* object);
void ccArrayAppendObject(_ccArray* arr, CCObject* object);
void ccArrayAppendObjectWithResize(_ccArray* arr, CCObject* object);
void ccArrayAppendArray(_ccArray* arr, _ccArray* plusArr);
void ccArrayAppendArrayWithResize(_ccArray* arr, _ccArray* plusArr);
void ccArrayInsertObjectAtIndex(_ccArray* arr, CCObject* object, unsigned int index);
void ccArraySwapObjectsAtIndexes(_ccArray* arr, unsigned int index1, unsigned int index2);
void ccArrayRemoveAllObjects(_ccArray* arr);
void ccArrayRemoveObjectAtIndex(_ccArray* arr, unsigned int index, bool bReleaseObj = true);
void ccArrayFastRemoveObjectAtIndex(_ccArray* arr, unsigned int index);
void ccArrayFastRemoveObject(_ccArray* arr, CCObject* object);
void ccArrayRemoveObject(_ccArray* arr, CCObject* object, bool bReleaseObj = true);
void ccArrayRemoveArray(_ccArray* arr, _ccArray* minusArr);

struct _ccCArray {
    unsigned int count;
    unsigned int capacity;
    void** items;
};

_ccCArray* ccCArrayNew(unsigned int capacity);
void ccCArrayFree(_ccCArray* arr);
void ccCArrayDoubleCapacity(_ccCArray* arr);
void ccCArrayRemoveAllValues(_ccCArray* arr);
bool ccCArrayContainsValue(_ccCArray* arr, void* value);
unsigned int ccCArrayGetIndexOfValue(_ccCArray* arr, void* value);
void ccCArrayInsertValueAtIndex(_ccCArray* arr, void* value, unsigned int index);
void ccCArrayAppendValue(_ccCArray* arr, void* value);
void ccCArrayRemoveValueAtIndex(_ccCArray* arr, unsigned int index);
void ccCArrayRemoveValue(_ccCArray* arr, void* value);

NS_CC_END

#endif
