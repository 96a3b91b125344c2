#ifndef STAGE2D_COCOA_CCDATAVISITOR_H
#define STAGE2D_COCOA_CCDATAVISITOR_H

#include <string>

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

// Renders a tree of containers and boxed values as indented text, one tab per
// level: containers open on a fresh line, array entries carry a two-digit
// index, dictionary entries their key, set members nothing.
class CC_DLL CCPrettyPrinter : public CCDataVisitor {
public:
    explicit CCPrettyPrinter(int indentLevel = 0);

    void setIndentLevel(int indentLevel);

    virtual void clear();
    virtual std::string getResult();

    virtual void visitObject(const CCObject* p) override;
    virtual void visit(const CCBool* p) override;
    virtual void visit(const CCInteger* p) override;
    virtual void visit(const CCFloat* p) override;
    virtual void visit(const CCDouble* p) override;
    virtual void visit(const CCString* p) override;
    virtual void visit(const CCArray* p) override;
    virtual void visit(const CCDictionary* p) override;
    virtual void visit(const CCSet* p) override;

private:
    // Appends the nested rendering of one element at the current level.
    void appendNested(CCObject* p);

    int indentLevel;
    std::string indentText;
    std::string result;
};

NS_CC_END

#endif
