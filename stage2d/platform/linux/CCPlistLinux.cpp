/*
 * Turns property-list bytes into a tree of CCPlistValue, and such a tree back into XML.
 * ccPlistReadFile loads a file and hands its bytes to ccPlistParse, which picks a reader by the
 * leading signature: XML elements go through convertXML, binary objects through
 * BinaryReader::convert. Both recurse over the input and report through Status, where kFailed
 * abandons the whole parse and kDropped leaves out one value, with its key if it has one.
 * BinaryReader::read must run first, because it sets the bounds and budget its helpers check
 * against. In the other direction ccPlistToXML recurses through writeValue, which takes its number
 * text from scalarText.
 */
#include "platform/linux/CCPlistLinux.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <tinyxml2.h>

#include "platform/CCFileAccess.h"
#include "support/CCFailedContent.h"
#include "support/ccLoaderLimits.h"

NS_CC_BEGIN

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;
using tinyxml2::XMLText;

namespace {

// Deeper nesting than this is not a property list anyone writes.
const int kMaxDepth = 128;

// kDropped marks a well-formed value that CCPlistValue has no kind for, such as a date. Containers
// skip it and carry on, but at the root it fails the parse, since both readers accept nothing
// except kOk there.
enum Status { kOk, kDropped, kFailed };

// ---------------------------------------------------------------- numbers

std::string trim(const char* s)
{
    if (!s) {
        return std::string();
    }
    const char* b = s;
    while (*b == ' ' || *b == '\t' || *b == '\n' || *b == '\r') {
        ++b;
    }
    const char* e = b + strlen(b);
    // For text that is all blanks, b has already reached the terminator, so e > b stops the scan
    // at once and the result is empty. Both number parsers reject an empty string.
    while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\n' || e[-1] == '\r')) {
        --e;
    }
    return std::string(b, e);
}

// Decimal or 0x-prefixed hexadecimal, with an optional sign; the whole text
// must be the number and it must fit 64 bits.
bool parseInteger(const std::string& text, CCPlistValue& out)
{
    const char* p = text.c_str();
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    // strtoull would itself skip blanks and take another sign, so "--5" would pass without this
    // check. It also rejects an empty text, a lone sign and a bare "0x".
    if (!*p || !isxdigit(static_cast<unsigned char>(*p))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long long magnitude = strtoull(p, &end, base);
    // The end test catches trailing characters, as in "12abc", and also decimal text such as "ff",
    // which passes the hex-digit check but converts nothing.
    if (errno == ERANGE || *end != '\0') {
        return false;
    }
    out = CCPlistValue::makeInteger(0);
    if (negative) {
        // A negative value may reach one further than a positive one: magnitude 2^63 is accepted
        // and becomes INT64_MIN. The subtraction is done unsigned, where wrapping is well defined,
        // before the cast.
        if (magnitude > 0x8000000000000000ULL) {
            return false;
        }
        out.integer = static_cast<int64_t>(0 - magnitude);
    } else {
        out.integer = static_cast<int64_t>(magnitude);
        // Values above INT64_MAX keep their bit pattern: 18446744073709551615 is stored as integer
        // -1 with isUnsigned set, so users of integer must look at the flag first.
        out.isUnsigned = magnitude > static_cast<unsigned long long>(INT64_MAX);
    }
    return true;
}

// The text must already be trimmed, because a trailing blank would leave *end nonzero. strtod also
// takes "inf" and "nan", so the non-finite text ccFormatReal can print is readable here.
bool parseReal(const std::string& text, double& out)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    out = strtod(text.c_str(), &end);
    return *end == '\0';
}

// ---------------------------------------------------------------- XML form

Status convertXML(const XMLElement* e, CCPlistValue& out, int depth);

// Joins the text nodes directly under e. Comments between them are skipped, so "a", a comment and
// "b" give "ab", while a child element makes the value malformed. An element with no children
// gives an empty string and succeeds.
bool textOf(const XMLElement* e, std::string& out)
{
    out.clear();
    for (const XMLNode* n = e->FirstChild(); n; n = n->NextSibling()) {
        if (const XMLText* t = n->ToText()) {
            out += t->Value();
        } else if (n->ToElement()) {
            return false;
        }
    }
    return true;
}

Status convertXML(const XMLElement* e, CCPlistValue& out, int depth)
{
    // The root is depth 0, so a value at depth 128 is still converted and one at 129 fails the
    // parse. This bounds the recursion on the call stack.
    if (depth > kMaxDepth) {
        return kFailed;
    }
    const char* name = e->Name();
    if (strcmp(name, "dict") == 0) {
        out = CCPlistValue::makeDict();
        // Each pass consumes two siblings: k must be a key element and the next one its value.
        // Setting k to v at the end lets the loop's own step land on the next key. A key without a
        // value fails the whole dictionary, and duplicate keys are all kept in order.
        for (const XMLElement* k = e->FirstChildElement(); k; k = k->NextSiblingElement()) {
            std::string key;
            if (strcmp(k->Name(), "key") != 0 || !textOf(k, key)) {
                return kFailed;
            }
            const XMLElement* v = k->NextSiblingElement();
            if (!v) {
                return kFailed;
            }
            CCPlistValue item;
            Status s = convertXML(v, item, depth + 1);
            if (s == kFailed) {
                return kFailed;
            }
            // The key and its item are appended together or not at all, which keeps keys and items
            // the same length. writeValue depends on this when it indexes both with one counter.
            if (s == kOk) {
                out.keys.push_back(key);
                out.items.push_back(std::move(item));
            }
            k = v;
        }
        return kOk;
    }
    if (strcmp(name, "array") == 0) {
        out = CCPlistValue::makeArray();
        for (const XMLElement* v = e->FirstChildElement(); v; v = v->NextSiblingElement()) {
            CCPlistValue item;
            Status s = convertXML(v, item, depth + 1);
            if (s == kFailed) {
                return kFailed;
            }
            if (s == kOk) {
                out.items.push_back(std::move(item));
            }
        }
        return kOk;
    }
    if (strcmp(name, "string") == 0) {
        std::string text;
        if (!textOf(e, text)) {
            return kFailed;
        }
        out = CCPlistValue::makeString(text);
        return kOk;
    }
    if (strcmp(name, "integer") == 0) {
        std::string text;
        if (!textOf(e, text)) {
            return kFailed;
        }
        return parseInteger(trim(text.c_str()), out) ? kOk : kFailed;
    }
    if (strcmp(name, "real") == 0) {
        std::string text;
        double d = 0;
        if (!textOf(e, text) || !parseReal(trim(text.c_str()), d)) {
            return kFailed;
        }
        out = CCPlistValue::makeReal(d);
        return kOk;
    }
    if (strcmp(name, "true") == 0 || strcmp(name, "false") == 0) {
        out = CCPlistValue::makeBool(name[0] == 't');
        return kOk;
    }
    if (strcmp(name, "data") == 0 || strcmp(name, "date") == 0) {
        return kDropped;
    }
    return kFailed;
}

bool parseXML(const unsigned char* data, size_t size, CCPlistValue& out)
{
    // Whitespace is preserved so that strings keep their leading and trailing blanks. The number
    // branches therefore trim their text themselves.
    XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const XMLElement* root = doc.RootElement();
    if (!root) {
        return false;
    }
    // The plist wrapper is optional: a document whose root is directly a dict or array is accepted
    // too. Inside a wrapper just the first child element is read.
    if (strcmp(root->Name(), "plist") == 0) {
        root = root->FirstChildElement();
        if (!root) {
            return false;
        }
    }
    return convertXML(root, out, 0) == kOk;
}

// ---------------------------------------------------------------- binary form

class BinaryReader {
public:
    // The bytes are borrowed, not copied, and must stay alive until read() returns. Strings put in
    // the result are copies, so the result does not depend on them.
    BinaryReader(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}

    bool read(CCPlistValue& out)
    {
        // header "bplist00", objects, offset table, 32-byte trailer
        if (m_size < 8 + 1 + 32 || memcmp(m_data, "bplist0", 7) != 0) {
            return false;
        }
        // The fixed-size trailer is found from the end of the data: two one-byte widths at 6 and
        // 7, then three 8-byte big-endian numbers at 8, 16 and 24.
        const unsigned char* trailer = m_data + m_size - 32;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        uint64_t numObjects = be(trailer + 8, 8);
        uint64_t topObject = be(trailer + 16, 8);
        uint64_t tableOffset = be(trailer + 24, 8);
        m_dataEnd = m_size - 32;
        // be() gathers at most 8 bytes into 64 bits, hence the upper limit. A width of zero would
        // also divide by zero in the checks below and in convert().
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8) {
            return false;
        }
        // The table cannot start before 9, since the 8-byte header and at least one object byte
        // come first. Keeping it below m_dataEnd means the subtraction in the next check cannot
        // wrap.
        if (numObjects == 0 || topObject >= numObjects || tableOffset < 9 || tableOffset >= m_dataEnd) {
            return false;
        }
        // Dividing avoids the overflow that numObjects * m_offsetSize could have. With 10 table
        // bytes and 2-byte offsets, up to 5 objects are accepted. After this, objectOffset() can
        // read any entry below m_numObjects without another bounds check.
        if (numObjects > (m_dataEnd - tableOffset) / m_offsetSize) {
            return false;
        }
        m_numObjects = numObjects;
        m_table = m_data + tableOffset;
        m_objectsEnd = tableOffset;
        // A shared object is copied once per reference, so the result can
        // grow much faster than the file: its bytes are counted against a
        // budget tied to the file's size.
        m_budget = std::max<uint64_t>(kPlistMinExpandedBytes, static_cast<uint64_t>(m_size) * kPlistExpansionRatio);
        return convert(topObject, out, 0) == kOk;
    }

private:
    // Reads n bytes, most significant first: 01 02 gives 258. The caller must have checked that
    // the bytes exist.
    static uint64_t be(const unsigned char* p, unsigned n)
    {
        uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i) {
            v = (v << 8) | p[i];
        }
        return v;
    }

    // The offset of object number ref, checked to lie in the object area.
    bool objectOffset(uint64_t ref, uint64_t& offset) const
    {
        if (ref >= m_numObjects) {
            return false;
        }
        offset = be(m_table + ref * m_offsetSize, m_offsetSize);
        return offset >= 8 && offset < m_objectsEnd;
    }

    // Tests whether len bytes at pos lie before the offset table. Comparing pos first makes the
    // subtraction valid, whereas pos + len could wrap for a huge len taken from the file.
    bool has(uint64_t pos, uint64_t len) const { return pos <= m_objectsEnd && len <= m_objectsEnd - pos; }

    // The element count of a container, string or data object at pos: the
    // low nibble, or a following integer object when the nibble is 0xF.
    // pos moves past the count.
    bool count(uint64_t& pos, uint64_t& n) const
    {
        // A string starting 5F 10 14 has nibble 0xF, so the count comes from the one-byte integer
        // 14, which is 20, and pos ends 3 bytes further on. The count itself is not yet checked
        // against the data; callers do that with has().
        unsigned nibble = m_data[pos] & 0x0F;
        pos += 1;
        if (nibble != 0x0F) {
            n = nibble;
            return true;
        }
        if (!has(pos, 1)) {
            return false;
        }
        unsigned char marker = m_data[pos];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) {
            return false;
        }
        unsigned bytes = 1u << (marker & 0x0F);
        if (!has(pos + 1, bytes)) {
            return false;
        }
        n = be(m_data + pos + 1, bytes);
        pos += 1 + bytes;
        return true;
    }

    // Example: U+20AC takes the three-byte branch and becomes E2 82 AC. Surrogates must be
    // resolved by the caller, as they would be encoded here like ordinary characters.
    static void appendUTF8(std::string& s, uint32_t c)
    {
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // Takes bytes of the result from the budget; false once it is spent.
    bool charge(uint64_t bytes)
    {
        if (bytes > m_budget) {
            m_budget = 0;
            return false;
        }
        m_budget -= bytes;
        return true;
    }

    Status convert(uint64_t ref, CCPlistValue& out, int depth)
    {
        // The charge is taken for each visit, before the object is looked at, so even empty
        // containers and booleans use up budget. An object that refers back to itself ends at the
        // depth limit, or earlier when the budget runs out.
        if (depth > kMaxDepth || !charge(sizeof(CCPlistValue))) {
            return kFailed;
        }
        uint64_t pos = 0;
        if (!objectOffset(ref, pos)) {
            return kFailed;
        }
        unsigned char marker = m_data[pos];
        unsigned type = marker >> 4;
        unsigned nibble = marker & 0x0F;
        switch (type) {
        case 0x0:
            if (nibble == 0x8 || nibble == 0x9) {
                out = CCPlistValue::makeBool(nibble == 0x9);
                return kOk;
            }
            // Null and fill markers are dropped, so later array elements move up: true, null,
            // false becomes a list of two.
            return nibble == 0x0 || nibble == 0xF ? kDropped : kFailed;
        case 0x1: {
            if (nibble > 4 || !has(pos + 1, 1u << nibble)) {
                return kFailed;
            }
            unsigned bytes = 1u << nibble;
            // 16-byte integers carry unsigned values above INT64_MAX in their
            // low half.
            uint64_t v = be(m_data + pos + 1 + (bytes == 16 ? 8 : 0), bytes == 16 ? 8 : bytes);
            // Integers of 1, 2 and 4 bytes are zero-extended, so a one-byte FF is 255. With 8
            // bytes the cast makes the value signed, and all FF gives -1.
            out = CCPlistValue::makeInteger(static_cast<int64_t>(v));
            out.isUnsigned = bytes == 16 && v > static_cast<uint64_t>(INT64_MAX);
            return kOk;
        }
        case 0x2: {
            if ((nibble != 2 && nibble != 3) || !has(pos + 1, 1u << nibble)) {
                return kFailed;
            }
            uint64_t bits = be(m_data + pos + 1, 1u << nibble);
            double d;
            // The bits are copied with memcpy because a numeric cast would convert the integer's
            // value instead of reinterpreting its pattern. A 4-byte real is then widened to
            // double.
            if (nibble == 2) {
                uint32_t b32 = static_cast<uint32_t>(bits);
                float f;
                memcpy(&f, &b32, sizeof(f));
                d = f;
            } else {
                memcpy(&d, &bits, sizeof(d));
            }
            out = CCPlistValue::makeReal(d);
            return kOk;
        }
        case 0x3:
            return nibble == 3 && has(pos + 1, 8) ? kDropped : kFailed;
        case 0x4:
        case 0x8: {
            uint64_t n = 0;
            if (type == 0x8) {
                // Here the nibble is the byte length minus one, not a count as for the other
                // types, so count() is not used.
                return has(pos + 1, nibble + 1u) ? kDropped : kFailed;
            }
            return count(pos, n) && has(pos, n) ? kDropped : kFailed;
        }
        case 0x5: {
            uint64_t n = 0;
            // The length is checked against the data and the budget before the string is built, so
            // a false length cannot cause a large allocation.
            if (!count(pos, n) || !has(pos, n) || !charge(n)) {
                return kFailed;
            }
            out = CCPlistValue::makeString(std::string(reinterpret_cast<const char*>(m_data + pos), n));
            return kOk;
        }
        case 0x6: {
            uint64_t n = 0;
            // at most three UTF-8 bytes per unit
            if (!count(pos, n) || n > m_objectsEnd / 2 || !has(pos, n * 2) || !charge(n * 3)) {
                return kFailed;
            }
            std::string s;
            s.reserve(n);
            const unsigned char* p = m_data + pos;
            for (uint64_t i = 0; i < n; ++i) {
                uint32_t c = (p[2 * i] << 8) | p[2 * i + 1];
                // A high and a low surrogate make one character: D83D DE00 gives 0x10000 + (0x3D
                // << 10) + 0x200 = U+1F600. The i + 1 < n test keeps the look-ahead inside the
                // string.
                if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
                    uint32_t low = (p[2 * i + 2] << 8) | p[2 * i + 3];
                    if (low >= 0xDC00 && low < 0xE000) {
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                        ++i;
                    } else {
                        // i is not advanced here, so the unit after an unpaired high surrogate is
                        // still decoded on its own.
                        c = 0xFFFD;
                    }
                } else if (c >= 0xD800 && c < 0xE000) {
                    c = 0xFFFD;
                }
                appendUTF8(s, c);
            }
            out = CCPlistValue::makeString(s);
            return kOk;
        }
        case 0xA:
        case 0xC:
        case 0xD: {
            uint64_t n = 0;
            if (!count(pos, n)) {
                return kFailed;
            }
            uint64_t refs = type == 0xD ? 2 : 1;
            // Dividing first guarantees that n * refs * m_refSize cannot overflow when has() is
            // called. A dictionary needs two references per entry.
            if (n > m_objectsEnd / m_refSize / refs || !has(pos, n * refs * m_refSize)) {
                return kFailed;
            }
            if (type == 0xC) {
                return kDropped;
            }
            const unsigned char* p = m_data + pos;
            out = type == 0xA ? CCPlistValue::makeArray() : CCPlistValue::makeDict();
            for (uint64_t i = 0; i < n; ++i) {
                CCPlistValue item;
                // A dictionary stores its n key references first and its n value references after
                // them. With n = 2 and one-byte references, keys are at p[0] and p[1], values at
                // p[2] and p[3].
                uint64_t valueRef = be(p + (type == 0xD ? n + i : i) * m_refSize, m_refSize);
                Status s = convert(valueRef, item, depth + 1);
                if (s == kFailed) {
                    return kFailed;
                }
                if (type == 0xD) {
                    CCPlistValue key;
                    uint64_t keyRef = be(p + i * m_refSize, m_refSize);
                    // The key is converted even when its value was dropped, so a key that is not a
                    // string fails the parse either way.
                    if (convert(keyRef, key, depth + 1) != kOk || key.kind != CCPlistValue::kString) {
                        return kFailed;
                    }
                    if (s == kOk) {
                        // convert() already charged for the temporary key; this pays for the copy
                        // kept in the result.
                        if (!charge(key.text.size())) {
                            return kFailed;
                        }
                        out.keys.push_back(key.text);
                    }
                }
                if (s == kOk) {
                    out.items.push_back(std::move(item));
                }
            }
            return kOk;
        }
        default:
            return kFailed;
        }
    }

    const unsigned char* m_data;
    size_t m_size;
    // Where the trailer begins; the offset table must lie before it.
    uint64_t m_dataEnd = 0;
    // Where the offset table begins. Objects must end before it, so has() measures against this
    // and not against the file size.
    uint64_t m_objectsEnd = 0;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    uint64_t m_numObjects = 0;
    const unsigned char* m_table = nullptr;
    uint64_t m_budget = 0;
};

// ---------------------------------------------------------------- writing

void appendEscaped(std::string& out, const std::string& text)
{
    // The loop variable is unsigned so that UTF-8 bytes from 0x80 up pass through unchanged. As a
    // signed char they would be negative and fall into the control-character branch.
    for (unsigned char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\t':
        case '\n': out += static_cast<char>(c); break;
        default:
            // Carriage returns and other control characters would not survive
            // the reader's line-end handling as raw bytes.
            if (c < 0x20) {
                char ref[8];
                snprintf(ref, sizeof(ref), "&#%u;", c);
                out += ref;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
}

// Writes one value with its line end, indented by depth tabs. Strings are written without added
// whitespace inside the element, because the reader would keep it as part of the text.
void writeValue(std::string& out, const CCPlistValue& v, int depth)
{
    std::string indent(static_cast<size_t>(depth), '\t');
    out += indent;
    switch (v.kind) {
    case CCPlistValue::kDict:
        if (v.items.empty()) {
            out += "<dict/>\n";
            return;
        }
        out += "<dict>\n";
        for (size_t i = 0; i < v.items.size(); ++i) {
            out += indent;
            out += "\t<key>";
            appendEscaped(out, v.keys[i]);
            out += "</key>\n";
            writeValue(out, v.items[i], depth + 1);
        }
        out += indent;
        out += "</dict>\n";
        return;
    case CCPlistValue::kArray:
        if (v.items.empty()) {
            out += "<array/>\n";
            return;
        }
        out += "<array>\n";
        for (const CCPlistValue& item : v.items) {
            writeValue(out, item, depth + 1);
        }
        out += indent;
        out += "</array>\n";
        return;
    case CCPlistValue::kString:
        out += "<string>";
        appendEscaped(out, v.text);
        out += "</string>\n";
        return;
    case CCPlistValue::kInteger:
        out += "<integer>" + v.scalarText() + "</integer>\n";
        return;
    case CCPlistValue::kReal:
        out += "<real>" + v.scalarText() + "</real>\n";
        return;
    case CCPlistValue::kBool:
        out += v.boolean ? "<true/>\n" : "<false/>\n";
        return;
    }
}

}  // namespace

std::string ccFormatReal(double d)
{
    char buf[64];
    // Whole numbers read better without an exponent.
    if (std::isfinite(d) && std::fabs(d) < 1e15 && d == std::floor(d)) {
        snprintf(buf, sizeof(buf), "%.0f", d);
        return buf;
    }
    // Tries growing precision until the text converts back exactly: 0.1 stops at one digit, 1.0/3
    // needs 16. Seventeen digits are enough for any finite IEEE double.
    for (int precision = 1; precision <= 17; ++precision) {
        snprintf(buf, sizeof(buf), "%.*g", precision, d);
        if (strtod(buf, nullptr) == d) {
            return buf;
        }
    }
    // NaN never compares equal; its text still reads back as NaN.
    return buf;
}

std::string CCPlistValue::scalarText() const
{
    char buf[32];
    switch (kind) {
    case kInteger:
        if (isUnsigned) {
            // Undoes the storage used for large values: integer -1 with isUnsigned set prints as
            // 18446744073709551615.
            snprintf(buf, sizeof(buf), "%" PRIu64, static_cast<uint64_t>(integer));
        } else {
            snprintf(buf, sizeof(buf), "%" PRId64, integer);
        }
        return buf;
    case kReal:
        return ccFormatReal(real);
    case kBool:
        return boolean ? "1" : "0";
    case kString:
        return text;
    // Containers have no scalar text and give an empty string, the same as an empty kString, so
    // check kind where the difference matters.
    default:
        return std::string();
    }
}

bool ccPlistParse(const unsigned char* data, size_t size, CCPlistValue& out)
{
    if (!data || size == 0) {
        return false;
    }
    // Seven bytes are compared, so the last version digit is left open. Data with this signature
    // is never retried as XML when the binary reader rejects it.
    if (size >= 8 && memcmp(data, "bplist0", 7) == 0) {
        return BinaryReader(data, size).read(out);
    }
    return parseXML(data, size, out);
}

bool ccPlistReadFile(const std::string& path, CCPlistValue::Kind kind, CCPlistValue& out)
{
    CCFailedContent file("property list", path, kind);
    if (file.failedBefore()) {
        return false;
    }
    unsigned long size = 0;
    std::unique_ptr<unsigned char[]> bytes(ccReadRegularFile(path, &size));
    if (!bytes) {
        // When the read fails without a system error, nothing is recorded and the call just
        // returns false.
        if (file.systemFailedSince()) {
            file.failed(nullptr); // said as the system's, tried again
        }
        return false;
    }
    if (!ccPlistParse(bytes.get(), size, out)) {
        file.failed("does not parse");
        return false;
    }
    // out already holds the parsed tree at this point, and a failed parse can leave it partly
    // filled, so callers must ignore it when the result is false.
    if (out.kind != kind) {
        file.failed(kind == CCPlistValue::kDict ? "does not hold a dictionary" : "does not hold a list");
        return false;
    }
    return true;
}

std::string ccPlistToXML(const CCPlistValue& value)
{
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    writeValue(out, value, 0);
    out += "</plist>\n";
    return out;
}

NS_CC_END
