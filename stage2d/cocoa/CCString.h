#ifndef STAGE2D_COCOA_CCSTRING_H
#define STAGE2D_COCOA_CCSTRING_H

#include <cstdarg>
#include <string>

#include "cocoa/CCObject.h"

NS_CC_BEGIN

// A boxed byte string (treated as UTF-8) with the C library's number
// conversions. Only initWithFormatAndValist changes a string after creation.
class CC_DLL CCString : public CCObject {
public:
    CCString();
    CCString(const char* str);
    CCString(const std::string& str);
    CCString(const CCString&) = delete;
    CCString& operator=(const CCString&) = delete;
    virtual ~CCString();

    static CCString* create(const std::string& str);
    // Copies nLen bytes; the text ends at the first zero byte among them.
    // Null for a null buffer.
    static CCString* createWithData(const unsigned char* pData, unsigned long nLen);
    // The whole file's bytes as text; null for a missing file.
    static CCString* createWithContentsOfFile(const char* pszFileName);
    static CCString* createWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Replaces the text with the formatted output, cut to kMaxFormatLength - 1
    // bytes. False (text unchanged) when the work buffer cannot be had.
    bool initWithFormatAndValist(const char* format, va_list ap) __attribute__((format(printf, 2, 0)));

    const char* getCString() const;
    unsigned int length() const;

    int intValue() const;
    unsigned int uintValue() const;
    float floatValue() const;
    double doubleValue() const;
    // False only for "", "0" and "false".
    bool boolValue() const;

    int compare(const char* str) const;

    virtual bool isEqual(const CCObject* pObject) override;
    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void acceptVisitor(CCDataVisitor& visitor) override;

    // Size of the buffer formatted text is built in, terminator included.
    static constexpr unsigned int kMaxFormatLength = 100 * 1024;

    std::string text;
};

NS_CC_END

#endif
