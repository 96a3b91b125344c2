/*
 * Wraps a bool set once at construction in a reference-counted object; create() returns it
 * autoreleased, so retain it to keep it, and visitors reach it through acceptVisitor().
 */
#ifndef STAGE2D_COCOA_CCBOOL_H
#define STAGE2D_COCOA_CCBOOL_H

#include "cocoa/CCDataVisitor.h"
#include "cocoa/CCObject.h"

NS_CC_BEGIN

// A boxed bool, so it can travel through the containers.
class CC_DLL CCBool : public CCObject {
public:
    explicit CCBool(bool v) : value(v) {}

    static CCBool* create(bool v)
    {
        CCBool* pRet = new CCBool(v);
        pRet->autorelease();
        return pRet;
    }

    bool getValue() const { return value; }

    virtual void acceptVisitor(CCDataVisitor& visitor) override { visitor.visit(this); }

private:
    bool value;
};

NS_CC_END

#endif
