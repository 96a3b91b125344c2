/*
 * Wraps a double, fixed at construction, in a reference-counted object; create returns it
 * autoreleased, so a holder must retain it, and acceptVisitor picks the visitor's overload for
 * this type.
 */
#ifndef STAGE2D_COCOA_CCDOUBLE_H
#define STAGE2D_COCOA_CCDOUBLE_H

#include "cocoa/CCDataVisitor.h"
#include "cocoa/CCObject.h"

NS_CC_BEGIN

// A boxed double, so it can travel through the containers.
class CC_DLL CCDouble : public CCObject {
public:
    explicit CCDouble(double v) : value(v) {}

    static CCDouble* create(double v)
    {
        CCDouble* pRet = new CCDouble(v);
        pRet->autorelease();
        return pRet;
    }

    double getValue() const { return value; }

    virtual void acceptVisitor(CCDataVisitor& visitor) override { visitor.visit(this); }

private:
    double value;
};

NS_CC_END

#endif
