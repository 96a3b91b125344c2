#ifndef STAGE2D_PLATFORM_LINUX_CCPLISTLINUX_H
#define STAGE2D_PLATFORM_LINUX_CCPLISTLINUX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// One value of a property list. Data and date values are not kept: readers
// leave them out together with their key.
struct CCPlistValue {
    enum Kind { kDict, kArray, kString, kInteger, kReal, kBool };

    Kind kind = kString;
    std::string text;          // kString
    int64_t integer = 0;       // kInteger; see isUnsigned
    bool isUnsigned = false;   // kInteger above INT64_MAX, kept as its 64 bits
    double real = 0;           // kReal
    bool boolean = false;      // kBool
    std::vector<std::string> keys;     // kDict, in file order, parallel to items
    std::vector<CCPlistValue> items;   // kDict values, kArray elements

    static CCPlistValue makeDict() { CCPlistValue v; v.kind = kDict; return v; }
    static CCPlistValue makeArray() { CCPlistValue v; v.kind = kArray; return v; }
    static CCPlistValue makeString(const std::string& s) { CCPlistValue v; v.kind = kString; v.text = s; return v; }
    static CCPlistValue makeInteger(int64_t i) { CCPlistValue v; v.kind = kInteger; v.integer = i; return v; }
    static CCPlistValue makeReal(double d) { CCPlistValue v; v.kind = kReal; v.real = d; return v; }
    static CCPlistValue makeBool(bool b) { CCPlistValue v; v.kind = kBool; v.boolean = b; return v; }

    // A number or boolean as text: integers in decimal, true "1", false "0",
    // reals as the shortest text that reads back to the same value.
    std::string scalarText() const;
};

// The shortest "%g" text of d that strtod reads back as d.
std::string ccFormatReal(double d);

// Parses an XML property list, or a binary one ("bplist00"). Every offset,
// count and length of the binary form is checked against the data; nesting
// and shared containers are bounded. False for anything malformed.
bool ccPlistParse(const unsigned char* data, size_t size, CCPlistValue& out);

// Reads and parses the regular file at path, whose root must be of `kind`.
// A file that does not parse, or holds another kind, is remembered as
// failed for the run (support/CCFailedContent.h) and not read again until
// it changes.
bool ccPlistReadFile(const std::string& path, CCPlistValue::Kind kind, CCPlistValue& out);

// The XML property-list form of the value.
std::string ccPlistToXML(const CCPlistValue& value);

NS_CC_END

#endif
