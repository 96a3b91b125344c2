#ifndef STAGE2D_COCOA_CCSET_H
#define STAGE2D_COCOA_CCSET_H

#include <set>

#include "cocoa/CCObject.h"

NS_CC_BEGIN

typedef std::set<CCObject*>::iterator CCSetIterator;

// A reference-counted set of objects, ordered by address; it holds one
// reference on each member.
class CC_DLL CCSet : public CCObject {
public:
    CCSet();
    // Shares the other set's members, each retained once more.
    CCSet(const CCSet& rSetObject);
    CCSet& operator=(const CCSet&) = delete;
    virtual ~CCSet();

    static CCSet* create();

    // A new set with the same members, owned by the caller.
    CCSet* copy();
    CCSet* mutableCopy();

    int count() const;
    // A null object or a member already present changes nothing.
    void addObject(CCObject* pObject);
    void removeObject(CCObject* pObject);
    void removeAllObjects();
    bool containsObject(CCObject* pObject) const;

    CCSetIterator begin();
    CCSetIterator end();
    std::set<CCObject*>::const_iterator begin() const;
    std::set<CCObject*>::const_iterator end() const;

    // The lowest-addressed member; null when empty.
    CCObject* anyObject();

    virtual void acceptVisitor(CCDataVisitor& visitor) override;

private:
    std::set<CCObject*>* members;
};

NS_CC_END

#endif
