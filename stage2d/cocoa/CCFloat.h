/*
 * Wraps a float, fixed at construction, in a reference-counted object; create returns it
 * autoreleased, so a holder must retain it, and acceptVisitor picks the visitor's overload for
 * this type.
 */
#ifndef STAGE2D_COCOA_CCFLOAT_H
#define STAGE2D_COCOA_CCFLOAT_H

#include "cocoa/CCDataVisitor.h"
#include "cocoa/CCObject.h"

NS_CC_BEGIN

// A boxed float, so it can travel through the containers.
class CC_DLL CCFloat : public CCObject {
public:
    explicit CCFloat(float v) : value(v) {}

    static CCFloat* create(float v)
    {
        CCFloat* pRet = new CCFloat(v);
        pRet->autorelease();
        return pRet;
    }

    float getValue() const { return value; }

    virtual void acceptVisitor(CCDataVisitor& visitor) override { visitor.visit(this); }

private:
    float value;
};

NS_CC_END

#endif
