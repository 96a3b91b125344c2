/*
 * Implements two growable pointer arrays on malloc-style memory. The ccArray functions hold a
 * reference to each CCObject they store, retaining on insertion and releasing on removal, while
 * the ccCArray functions store bare pointers and leave their targets alone. Growth goes through
 * the DoubleCapacity functions, which depend on a capacity of at least 1. Indexes are not checked
 * here, so callers must pass valid ones.
 */
#include "support/data_support/ccCArray.h"

#include <cstdlib>
#include <cstring>
#include <new>

NS_CC_BEGIN

// An allocation that fails cannot be reported through these interfaces: it
// throws, as `new` does, rather than write through a null pointer. A block
// given as `orphan` (one made before, for the same array) is freed first.
static void* allocOrThrow(void* p, size_t bytes, void* orphan = nullptr)
{
    // With a null `p` realloc acts as malloc. When it fails, the old block is untouched and still
    // belongs to the array.
    void* q = realloc(p, bytes);
    if (!q) {
        free(orphan);
        throw std::bad_alloc();
    }
    return q;
}

_ccArray* ccArrayNew(unsigned int capacity)
{
    // Zero must not get through: doubling it gives zero again, and the loop in
    // ccArrayEnsureExtraCapacity would never end.
    if (capacity == 0) {
        capacity = 1;
    }
    // The capacity is a hint: past this many slots the array grows as it
    // fills, so a huge hint cannot exhaust memory up front.
    const unsigned int kMaxInitialCapacity = 1u << 16;
    if (capacity > kMaxInitialCapacity) {
        capacity = kMaxInitialCapacity;
    }
    _ccArray* arr = static_cast<_ccArray*>(allocOrThrow(nullptr, sizeof(_ccArray)));
    arr->count = 0;
    arr->capacity = capacity;
    // The header is passed as `orphan` so that it is not leaked when this second allocation
    // throws.
    arr->items = static_cast<CCObject**>(allocOrThrow(nullptr, capacity * sizeof(CCObject*), arr));
    memset(arr->items, 0, capacity * sizeof(CCObject*));
    return arr;
}

// Takes the pointer by reference and nulls it, so a second call with the same variable returns at
// once.
void ccArrayFree(_ccArray*& arr)
{
    if (!arr) {
        return;
    }
    ccArrayRemoveAllObjects(arr);
    free(arr->items);
    free(arr);
    arr = nullptr;
}

void ccArrayDoubleCapacity(_ccArray* arr)
{
    // the array stays as it was when the larger block cannot be had
    const unsigned int capacity = arr->capacity * 2;
    arr->items = static_cast<CCObject**>(allocOrThrow(arr->items, capacity * sizeof(CCObject*)));
    arr->capacity = capacity;
}

void ccArrayEnsureExtraCapacity(_ccArray* arr, unsigned int extra)
{
    // With capacity 4, count 4 and extra 5, the capacity goes to 8 and then 16.
    while (arr->capacity < arr->count + extra) {
        ccArrayDoubleCapacity(arr);
    }
}

void ccArrayShrink(_ccArray* arr)
{
    // Trims to the exact count, so count 3 in capacity 8 becomes capacity 3. An empty array keeps
    // one slot, and one already at that size is not reallocated.
    if (arr->capacity > arr->count && !(arr->count == 0 && arr->capacity == 1)) {
        const unsigned int capacity = arr->count ? arr->count : 1;
        arr->items = static_cast<CCObject**>(allocOrThrow(arr->items, capacity * sizeof(CCObject*)));
        arr->capacity = capacity;
    }
}

unsigned int ccArrayGetIndexOfObject(_ccArray* arr, CCObject* object)
{
    for (unsigned int i = 0; i < arr->count; ++i) {
        // Matches by address, not by isEqual(), and returns the first match.
        if (arr->items[i] == object) {
            return i;
        }
    }
    return CC_INVALID_INDEX;
}

bool ccArrayContainsObject(_ccArray* arr, CCObject* object)
{
    return ccArrayGetIndexOfObject(arr, object) != CC_INVALID_INDEX;
}

// Does not check for room: the caller must have made sure that count is below capacity, as
// ccArrayAppendObjectWithResize does. `object` must not be null.
void ccArrayAppendObject(_ccArray* arr, CCObject* object)
{
    object->retain();
    arr->items[arr->count] = object;
    arr->count++;
}

void ccArrayAppendObjectWithResize(_ccArray* arr, CCObject* object)
{
    ccArrayEnsureExtraCapacity(arr, 1);
    ccArrayAppendObject(arr, object);
}

void ccArrayAppendArray(_ccArray* arr, _ccArray* plusArr)
{
    // counted first: an array appended to itself grows while it is read
    const unsigned int count = plusArr->count;
    for (unsigned int i = 0; i < count; ++i) {
        ccArrayAppendObject(arr, plusArr->items[i]);
    }
}

void ccArrayAppendArrayWithResize(_ccArray* arr, _ccArray* plusArr)
{
    // Growing may move the items block. That is harmless when both arguments are the same array,
    // because the copy reads `items` through the struct afterwards.
    ccArrayEnsureExtraCapacity(arr, plusArr->count);
    ccArrayAppendArray(arr, plusArr);
}

void ccArrayInsertObjectAtIndex(_ccArray* arr, CCObject* object, unsigned int index)
{
    ccArrayEnsureExtraCapacity(arr, 1);
    // `index` may be at most count, where nothing moves; a larger one would wrap this unsigned
    // difference. With count 5 and index 2, slots 2 to 4 move to 3 to 5, overlapping, hence
    // memmove.
    unsigned int remaining = arr->count - index;
    if (remaining > 0) {
        memmove(&arr->items[index + 1], &arr->items[index], sizeof(CCObject*) * remaining);
    }
    object->retain();
    arr->items[index] = object;
    arr->count++;
}

void ccArraySwapObjectsAtIndexes(_ccArray* arr, unsigned int index1, unsigned int index2)
{
    // Both objects stay in the array, so no reference counts change.
    CCObject* object1 = arr->items[index1];
    arr->items[index1] = arr->items[index2];
    arr->items[index2] = object1;
}

void ccArrayRemoveAllObjects(_ccArray* arr)
{
    while (arr->count > 0) {
        // The count drops before the release, so a destructor that looks at this array no longer
        // finds the object in it.
        arr->count--;
        arr->items[arr->count]->release();
    }
}

// With `bReleaseObj` false the array's reference is not given up, and passes to the caller.
void ccArrayRemoveObjectAtIndex(_ccArray* arr, unsigned int index, bool bReleaseObj)
{
    if (bReleaseObj && arr->items[index]) {
        arr->items[index]->release();
    }
    arr->count--;
    // With count 5 and index 1, count is now 4 and slots 2 to 4 move down to 1 to 3. Removing the
    // last object moves nothing.
    unsigned int remaining = arr->count - index;
    if (index < arr->count) {
        memmove(&arr->items[index], &arr->items[index + 1], remaining * sizeof(CCObject*));
    }
}

void ccArrayFastRemoveObjectAtIndex(_ccArray* arr, unsigned int index)
{
    if (arr->items[index]) {
        arr->items[index]->release();
    }
    // The last object fills the hole, which avoids shifting the rest but changes the order. Use
    // ccArrayRemoveObjectAtIndex where order matters.
    unsigned int last = --arr->count;
    arr->items[index] = arr->items[last];
}

void ccArrayFastRemoveObject(_ccArray* arr, CCObject* object)
{
    unsigned int index = ccArrayGetIndexOfObject(arr, object);
    if (index != CC_INVALID_INDEX) {
        ccArrayFastRemoveObjectAtIndex(arr, index);
    }
}

void ccArrayRemoveObject(_ccArray* arr, CCObject* object, bool bReleaseObj)
{
    unsigned int index = ccArrayGetIndexOfObject(arr, object);
    if (index != CC_INVALID_INDEX) {
        ccArrayRemoveObjectAtIndex(arr, index, bReleaseObj);
    }
}

void ccArrayRemoveArray(_ccArray* arr, _ccArray* minusArr)
{
    for (unsigned int i = 0; i < minusArr->count; ++i) {
        // Each entry takes out one match at most, so an object held twice in `arr` and listed once
        // stays in it once.
        ccArrayRemoveObject(arr, minusArr->items[i], true);
    }
}

_ccCArray* ccCArrayNew(unsigned int capacity)
{
    if (capacity == 0) {
        capacity = 1;
    }
    _ccCArray* arr = static_cast<_ccCArray*>(allocOrThrow(nullptr, sizeof(_ccCArray)));
    arr->count = 0;
    arr->capacity = capacity;
    // The slots are left uninitialised; only those below count may be read.
    arr->items = static_cast<void**>(allocOrThrow(nullptr, capacity * sizeof(void*), arr));
    return arr;
}

// The pointer is passed by value, so the caller's own copy still holds the freed address and must
// not be used again.
void ccCArrayFree(_ccCArray* arr)
{
    if (!arr) {
        return;
    }
    ccCArrayRemoveAllValues(arr);
    free(arr->items);
    free(arr);
}

void ccCArrayDoubleCapacity(_ccCArray* arr)
{
    // the array stays as it was when the larger block cannot be had
    const unsigned int capacity = arr->capacity * 2;
    arr->items = static_cast<void**>(allocOrThrow(arr->items, capacity * sizeof(void*)));
    arr->capacity = capacity;
}

void ccCArrayRemoveAllValues(_ccCArray* arr)
{
    // Capacity is kept for reuse, and whatever the values point to is not freed.
    arr->count = 0;
}

unsigned int ccCArrayGetIndexOfValue(_ccCArray* arr, void* value)
{
    for (unsigned int i = 0; i < arr->count; ++i) {
        if (arr->items[i] == value) {
            return i;
        }
    }
    return CC_INVALID_INDEX;
}

bool ccCArrayContainsValue(_ccCArray* arr, void* value)
{
    return ccCArrayGetIndexOfValue(arr, value) != CC_INVALID_INDEX;
}

void ccCArrayInsertValueAtIndex(_ccCArray* arr, void* value, unsigned int index)
{
    // Grows one slot early to keep count below capacity, which ccCArrayAppendValue relies on. With
    // capacity 4 and count 3 it doubles to 8 before the value goes in.
    if (arr->count + 1 == arr->capacity) {
        ccCArrayDoubleCapacity(arr);
    }
    unsigned int remaining = arr->count - index;
    if (remaining > 0) {
        memmove(&arr->items[index + 1], &arr->items[index], sizeof(void*) * remaining);
    }
    arr->count++;
    arr->items[index] = value;
}

void ccCArrayAppendValue(_ccCArray* arr, void* value)
{
    // Writes before checking for room, because a free slot is always left by the previous call.
    // Filling slot 3 of 4 then doubles the capacity to 8 for the next one.
    arr->items[arr->count] = value;
    arr->count++;
    if (arr->count >= arr->capacity) {
        ccCArrayDoubleCapacity(arr);
    }
}

void ccCArrayRemoveValueAtIndex(_ccCArray* arr, unsigned int index)
{
    // Lowering the count first makes the last read, at i + 1, land on the old final slot and not
    // beyond it.
    arr->count--;
    for (unsigned int i = index; i < arr->count; ++i) {
        arr->items[i] = arr->items[i + 1];
    }
}

void ccCArrayRemoveValue(_ccCArray* arr, void* value)
{
    // Only the first match goes; an absent value leaves the array unchanged.
    unsigned int index = ccCArrayGetIndexOfValue(arr, value);
    if (index != CC_INVALID_INDEX) {
        ccCArrayRemoveValueAtIndex(arr, index);
    }
}

NS_CC_END
