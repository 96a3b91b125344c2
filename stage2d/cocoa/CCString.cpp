/*
 * Wraps one std::string as a reference-counted object: the static creators return autoreleased
 * instances, and the accessors hand the text to the C library. File contents pass through
 * createWithData, and formatted text is built in a temporary buffer before it replaces the old
 * text.
 */
#include "cocoa/CCString.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "cocoa/CCDataVisitor.h"
#include "platform/CCFileUtils.h"

NS_CC_BEGIN

CCString::CCString() {}

CCString::CCString(const char* str) : text(str ? str : "") {}

CCString::CCString(const std::string& str) : text(str) {}

CCString::~CCString()
{
    text.clear();
}

CCString* CCString::create(const std::string& str)
{
    CCString* pRet = new CCString(str);
    pRet->autorelease();
    return pRet;
}

CCString* CCString::createWithData(const unsigned char* pData, unsigned long nLen)
{
    if (!pData) {
        return nullptr;
    }
    // The C-string form: anything after an embedded zero is dropped.
    const char* text = reinterpret_cast<const char*>(pData);
    // The scan stops at nLen, so the data needs no terminator. The four bytes a, b, 0, c give
    // "ab".
    return create(std::string(text, strnlen(text, nLen)));
}

CCString* CCString::createWithContentsOfFile(const char* pszFileName)
{
    unsigned long size = 0;
    unsigned char* pData = CCFileUtils::sharedFileUtils()->getFileData(pszFileName, "rb", &size);
    CCString* pRet = pData ? createWithData(pData, size) : nullptr;
    // The text was copied out above, so the file buffer can go; deleting null does nothing.
    delete[] pData;
    return pRet;
}

CCString* CCString::createWithFormat(const char* format, ...)
{
    // Starts empty, so a failed format yields an empty string and not null.
    CCString* pRet = create("");
    va_list ap;
    va_start(ap, format);
    pRet->initWithFormatAndValist(format, ap);
    va_end(ap);
    return pRet;
}

bool CCString::initWithFormatAndValist(const char* format, va_list ap)
{
    // Formatting into a separate buffer lets an argument point into the current text, which stays
    // intact until the assignment below.
    char* pBuf = static_cast<char*>(malloc(kMaxFormatLength));
    if (!pBuf) {
        return false;
    }
    vsnprintf(pBuf, kMaxFormatLength, format, ap);
    text = pBuf;
    free(pBuf);
    return true;
}

const char* CCString::getCString() const
{
    return text.c_str();
}

unsigned int CCString::length() const
{
    return static_cast<unsigned int>(text.length());
}

int CCString::intValue() const
{
    if (text.empty()) {
        return 0;
    }
    return atoi(text.c_str());
}

unsigned int CCString::uintValue() const
{
    if (text.empty()) {
        return 0;
    }
    // Parsed as signed and then converted, so "-1" becomes the largest unsigned int.
    return static_cast<unsigned int>(atoi(text.c_str()));
}

float CCString::floatValue() const
{
    if (text.empty()) {
        return 0.0f;
    }
    return static_cast<float>(atof(text.c_str()));
}

double CCString::doubleValue() const
{
    if (text.empty()) {
        return 0.0;
    }
    return atof(text.c_str());
}

bool CCString::boolValue() const
{
    if (text.empty()) {
        return false;
    }
    // The match is exact and case-sensitive: "0.0", "FALSE" and "no" all count as true.
    return !(text == "0" || text == "false");
}

int CCString::compare(const char* str) const
{
    return strcmp(getCString(), str ? str : "");
}

bool CCString::isEqual(const CCObject* pObject)
{
    // The cast gives null for a null object or another type, and both compare unequal.
    const CCString* pStr = dynamic_cast<const CCString*>(pObject);
    return pStr && pStr->text == text;
}

CCObject* CCString::copyWithZone(CCZone* pZone)
{
    // The caller owns the new reference; unlike the result of create, it is not autoreleased.
    return new CCString(text.c_str());
}

void CCString::acceptVisitor(CCDataVisitor& visitor)
{
    visitor.visit(this);
}

NS_CC_END
