#ifndef STAGE2D_COCOA_CCDATAVISITOR_H
#define STAGE2D_COCOA_CCDATAVISITOR_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

class CCObject;
class CCBool;
class CCInteger;
class CCFloat;
class CCDouble;
class CCString;
class CCArray;
class CCDictionary;
class CCSet;

// Double dispatch over the containers and boxed values: each class's
// acceptVisitor calls the overload for its own type.
class CC_DLL CCDataVisitor {
public:
    virtual ~CCDataVisitor() {}

    virtual void visitObject(const CCObject* p) = 0;

    virtual void visit(const CCBool* p);
    virtual void visit(const CCInteger* p);
    virtual void visit(const CCFloat* p);
    virtual void visit(const CCDouble* p);
    virtual void visit(const CCString* p);
    virtual void visit(const CCArray* p);
    virtual void visit(const CCDictionary* p);
    virtual void visit(const CCSet* p);
};

NS_CC_END

#endif
