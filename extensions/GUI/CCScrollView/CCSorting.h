#ifndef STAGE2D_EXTENSIONS_GUI_CCSCROLLVIEW_CCSORTING_H
#define STAGE2D_EXTENSIONS_GUI_CCSCROLLVIEW_CCSORTING_H

#include "cocoa/CCArray.h"

namespace stage2d {
namespace extension {

class CCSortableObject {
public:
    virtual ~CCSortableObject() {}
    virtual void setObjectID(unsigned int objectID) = 0;
    virtual unsigned int getObjectID() = 0;
};

// A search probe carrying only an id.
class CCSortedObject : public CCObject, public CCSortableObject {
public:
    CCSortedObject() : objectID(0) {}
    virtual void setObjectID(unsigned int id) override { objectID = id; }
    virtual unsigned int getObjectID() override { return objectID; }

private:
    unsigned int objectID;
};

// Objects that are both CCObject and CCSortableObject, kept in ascending id.
class CCArrayForObjectSorting : public CCArray {
public:
    CCArrayForObjectSorting() : CCArray() {}

    void insertSortedObject(CCSortableObject* object);
    void removeSortedObject(CCSortableObject* object);
    void setObjectID_ofSortedObject(unsigned int tag, CCSortableObject* object);
    CCSortableObject* objectWithObjectID(unsigned int tag);
    // The position of the object, or of the first element past its id; the
    // count when none; UINT_MAX for null.
    unsigned int indexOfSortedObject(CCSortableObject* obj);
};

} // namespace extension
} // namespace stage2d

#endif
