/*
 * Keeps an array in ascending id order, with one linear search supplying every position.
 * Insertion, removal, re-keying and lookup share that search, which yields a place even for an
 * absent id, so all but insertion compare ids again before acting. The order holds only if a
 * stored object's id is changed through the array's re-keying method.
 */
#include "GUI/CCScrollView/CCSorting.h"

#include "script_support/CCScriptSupport.h"
#include "support/data_support/ccCArray.h"

namespace stage2d {
namespace extension {

namespace {
CCSortableObject* sortableAt(CCArray* array, unsigned int i)
{
    return dynamic_cast<CCSortableObject*>(array->objectAtIndex(i));
}
} // namespace

void CCArrayForObjectSorting::insertSortedObject(CCSortableObject* object)
{
    CCScriptAssert(object != nullptr, "Invalid parameter.");
    unsigned int idx = indexOfSortedObject(object);
    insertObject(dynamic_cast<CCObject*>(object), idx);
}

void CCArrayForObjectSorting::removeSortedObject(CCSortableObject* object)
{
    if (count() == 0) {
        return;
    }
    unsigned int idx = indexOfSortedObject(object);
    if (idx < count() && idx != CC_INVALID_INDEX) {
        CCSortableObject* found = sortableAt(this, idx);
        // Ids decide the match, not pointers: the first element with this id is removed, even if
        // it is another object.
        if (found && found->getObjectID() == object->getObjectID()) {
            removeObjectAtIndex(idx);
        }
    }
}

void CCArrayForObjectSorting::setObjectID_ofSortedObject(unsigned int tag, CCSortableObject* object)
{
    unsigned int idx = indexOfSortedObject(object);
    if (idx < count() && idx != CC_INVALID_INDEX) {
        CCSortableObject* found = sortableAt(this, idx);
        if (found && found->getObjectID() == object->getObjectID()) {
            CCObject* pObj = dynamic_cast<CCObject*>(found);
            // Removal drops the array's reference, so this one keeps the object alive until it is
            // back in. The id changes while it is out, so the search still sees ascending ids.
            pObj->retain();
            removeObjectAtIndex(idx);
            found->setObjectID(tag);
            insertSortedObject(found);
            pObj->release();
        }
    }
}

CCSortableObject* CCArrayForObjectSorting::objectWithObjectID(unsigned int tag)
{
    if (count() == 0) {
        return nullptr;
    }
    CCSortedObject* probe = new CCSortedObject();
    probe->setObjectID(tag);
    unsigned int idx = indexOfSortedObject(probe);
    probe->release();
    if (idx < count() && idx != CC_INVALID_INDEX) {
        CCSortableObject* found = sortableAt(this, idx);
        if (found && found->getObjectID() == tag) {
            return found;
        }
    }
    return nullptr;
}

unsigned int CCArrayForObjectSorting::indexOfSortedObject(CCSortableObject* object)
{
    if (!object) {
        return CC_INVALID_INDEX;
    }
    const unsigned int uOfSortObjectID = object->getObjectID();
    unsigned int idx = 0;
    unsigned int prevObjectID = 0;
    for (; idx < count(); ++idx) {
        CCSortableObject* element = sortableAt(this, idx);
        if (!element) {
            break;
        }
        const unsigned int curObjectID = element->getObjectID();
        // An equal id stops the scan, so an insert lands ahead of its duplicates. With ids 2, 5,
        // 9, searching 6 gives index 2, and 10 gives 3, the count.
        if (uOfSortObjectID == curObjectID ||
            (uOfSortObjectID >= prevObjectID && uOfSortObjectID < curObjectID)) {
            return idx;
        }
        prevObjectID = curObjectID;
    }
    return idx;
}

} // namespace extension
} // namespace stage2d
