/*
 * Turns values and containers into text by double dispatch: acceptVisitor() on an object calls
 * back the visit() overload for its type, which appends to result. The base class sends every kind
 * to visitObject(), so a visitor overrides only the kinds it treats specially. Containers write
 * their opening tag, raise the indent, render each element through a nested printer and lower the
 * indent again before the closing tag.
 */
#include "cocoa/CCDataVisitor.h"

#include <cstdio>

#include "cocoa/CCArray.h"
#include "cocoa/CCBool.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCDouble.h"
#include "cocoa/CCFloat.h"
#include "cocoa/CCInteger.h"
#include "cocoa/CCSet.h"
#include "cocoa/CCString.h"

NS_CC_BEGIN

// Until a visitor says otherwise, every kind is visited as a plain object.
#define STAGE2D_VISIT_AS_OBJECT(T) \
    void CCDataVisitor::visit(const T* p) { visitObject(static_cast<const CCObject*>(p)); }

STAGE2D_VISIT_AS_OBJECT(CCBool)
STAGE2D_VISIT_AS_OBJECT(CCInteger)
STAGE2D_VISIT_AS_OBJECT(CCFloat)
STAGE2D_VISIT_AS_OBJECT(CCDouble)
STAGE2D_VISIT_AS_OBJECT(CCString)
STAGE2D_VISIT_AS_OBJECT(CCArray)
STAGE2D_VISIT_AS_OBJECT(CCDictionary)
STAGE2D_VISIT_AS_OBJECT(CCSet)

#undef STAGE2D_VISIT_AS_OBJECT

CCPrettyPrinter::CCPrettyPrinter(int indentLevel)
{
    setIndentLevel(indentLevel);
}

void CCPrettyPrinter::setIndentLevel(int level)
{
    indentLevel = level;
    // The text is rebuilt with the level so that the two agree: level 2 gives two tabs, and zero
    // or a negative level gives none.
    indentText.assign(level > 0 ? static_cast<size_t>(level) : 0u, '\t');
}

void CCPrettyPrinter::clear()
{
    // Only the text is dropped; the indent level stays for the next rendering.
    result.clear();
}

std::string CCPrettyPrinter::getResult()
{
    return result;
}

void CCPrettyPrinter::visitObject(const CCObject* p)
{
    char buf[32];
    snprintf(buf, sizeof(buf), "%p", static_cast<const void*>(p));
    result += buf;
}

void CCPrettyPrinter::visit(const CCBool* p)
{
    result += p->getValue() ? "true" : "false";
}

void CCPrettyPrinter::visit(const CCInteger* p)
{
    // The longest int, -2147483648, takes 11 characters and the terminator.
    char buf[16];
    snprintf(buf, sizeof(buf), "%d", p->getValue());
    result += buf;
}

void CCPrettyPrinter::visit(const CCFloat* p)
{
    // %f of a large float runs to dozens of digits.
    int n = snprintf(nullptr, 0, "%f", static_cast<double>(p->getValue()));
    // The first snprintf only measures. For 1.5 it returns 8, the buffer gets 9 bytes to fit the
    // terminator, and resize then cuts that off.
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    snprintf(&buf[0], buf.size(), "%f", static_cast<double>(p->getValue()));
    buf.resize(static_cast<size_t>(n));
    result += buf;
}

void CCPrettyPrinter::visit(const CCDouble* p)
{
    // Measured first as for a float, since the largest doubles run to over 300 characters.
    int n = snprintf(nullptr, 0, "%lf", p->getValue());
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    snprintf(&buf[0], buf.size(), "%lf", p->getValue());
    buf.resize(static_cast<size_t>(n));
    result += buf;
}

void CCPrettyPrinter::visit(const CCString* p)
{
    result += p->getCString();
}

void CCPrettyPrinter::appendNested(CCObject* p)
{
    // The nested printer starts at the current level and has its own text and indent, so nothing
    // an element does to them disturbs this one.
    CCPrettyPrinter nested(indentLevel);
    p->acceptVisitor(nested);
    result += nested.getResult();
}

void CCPrettyPrinter::visit(const CCArray* p)
{
    result += "\n";
    result += indentText;
    result += "<array>\n";

    setIndentLevel(indentLevel + 1);
    CCArray* pArray = const_cast<CCArray*>(p);
    CCObject* pObj = nullptr;
    int i = 0;
    char buf[16];
    CCARRAY_FOREACH(pArray, pObj)
    {
        // The newline goes before each entry but the first, because the closing tag brings its
        // own. An array holding just true renders as a line <array>, a tabbed 00: true, and
        // </array>.
        if (i > 0) {
            result += "\n";
        }
        // Two digits are a minimum: 7 prints as 07 and 100 as 100.
        snprintf(buf, sizeof(buf), "%02d: ", i);
        result += indentText;
        result += buf;
        appendNested(pObj);
        ++i;
    }
    setIndentLevel(indentLevel - 1);

    result += "\n";
    result += indentText;
    result += "</array>";
}

void CCPrettyPrinter::visit(const CCDictionary* p)
{
    result += "\n";
    result += indentText;
    result += "<dict>\n";

    setIndentLevel(indentLevel + 1);
    CCDictionary* pDict = const_cast<CCDictionary*>(p);
    CCDictElement* pElement = nullptr;
    bool bFirst = true;
    CCDICT_FOREACH(pDict, pElement)
    {
        if (!bFirst) {
            result += "\n";
        }
        bFirst = false;
        result += indentText;
        result += pElement->getStrKey();
        result += ": ";
        appendNested(pElement->getObject());
    }
    setIndentLevel(indentLevel - 1);

    result += "\n";
    result += indentText;
    result += "</dict>";
}

void CCPrettyPrinter::visit(const CCSet* p)
{
    result += "\n";
    result += indentText;
    result += "<set>\n";

    setIndentLevel(indentLevel + 1);
    bool bFirst = true;
    for (CCObject* pObj : *p) {
        if (!bFirst) {
            result += "\n";
        }
        bFirst = false;
        result += indentText;
        appendNested(pObj);
    }
    setIndentLevel(indentLevel - 1);

    result += "\n";
    result += indentText;
    // Unlike the array and dictionary tags, this one ends with a newline of its own.
    result += "</set>\n";
}

NS_CC_END
