/*
 * Pairs each pointer that enters the std::set with one retain and each that leaves with one
 * release, so membership and the references held move together. The destructor empties the set
 * through removeAllObjects before deleting the container, which gives every held reference back.
 */
#include "cocoa/CCSet.h"

#include "cocoa/CCDataVisitor.h"

NS_CC_BEGIN

CCSet::CCSet() : members(new std::set<CCObject*>()) {}

// Copying the container copies bare pointers only. The loop then takes this set's own reference on
// each, since both destructors will release them.
CCSet::CCSet(const CCSet& rSetObject) : CCObject(), members(new std::set<CCObject*>(*rSetObject.members))
{
    for (CCObject* pObject : *members) {
        pObject->retain();
    }
}

CCSet::~CCSet()
{
    removeAllObjects();
    delete members;
}

CCSet* CCSet::create()
{
    CCSet* pRet = new CCSet();
    pRet->autorelease();
    return pRet;
}

CCSet* CCSet::copy()
{
    return new CCSet(*this);
}

CCSet* CCSet::mutableCopy()
{
    return copy();
}

int CCSet::count() const
{
    return static_cast<int>(members->size());
}

void CCSet::addObject(CCObject* pObject)
{
    if (!pObject) {
        return;
    }
    // The insert reports false for a duplicate, so adding one object twice retains it once and a
    // single removeObject balances it.
    if (members->insert(pObject).second) {
        pObject->retain();
    }
}

void CCSet::removeObject(CCObject* pObject)
{
    if (members->erase(pObject) > 0) {
        pObject->release();
    }
}

void CCSet::removeAllObjects()
{
    // Empty the set before releasing, so a member's destructor that looks at
    // this set sees no freed object.
    std::set<CCObject*> old;
    old.swap(*members);
    for (CCObject* pObject : old) {
        pObject->release();
    }
}

bool CCSet::containsObject(CCObject* pObject) const
{
    return members->find(pObject) != members->end();
}

CCSetIterator CCSet::begin()
{
    return members->begin();
}

CCSetIterator CCSet::end()
{
    return members->end();
}

std::set<CCObject*>::const_iterator CCSet::begin() const
{
    return members->begin();
}

std::set<CCObject*>::const_iterator CCSet::end() const
{
    return members->end();
}

CCObject* CCSet::anyObject()
{
    return members->empty() ? nullptr : *members->begin();
}

void CCSet::acceptVisitor(CCDataVisitor& visitor)
{
    visitor.visit(this);
}

NS_CC_END
