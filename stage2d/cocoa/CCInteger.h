/*
 * Wraps an int, fixed at construction, in a reference-counted object; create returns it
 * autoreleased, so a holder must retain it, and acceptVisitor picks the visitor's overload for
 * this type.
 */
#ifndef STAGE2D_COCOA_CCINTEGER_H
#define STAGE2D_COCOA_CCINTEGER_H

#include "cocoa/CCDataVisitor.h"
#include "cocoa/CCObject.h"

NS_CC_BEGIN

// A boxed 32-bit integer, so it can travel through the containers.
class CC_DLL CCInteger : public CCObject {
public:
    explicit CCInteger(int v) : value(v) {}

    static CCInteger* create(int v)
    {
        CCInteger* pRet = new CCInteger(v);
        pRet->autorelease();
        return pRet;
    }

    int getValue() const { return value; }

    virtual void acceptVisitor(CCDataVisitor& visitor) override { visitor.visit(this); }

private:
    int value;
};

NS_CC_END

#endif
