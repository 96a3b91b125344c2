/*
 * Turns rich-text markup into a flat list of symbols. Parse walks the element tree from its first
 * root element: T elements push a format on a stack, read their children or their text under it,
 * and pop it; P and A elements become an image or an animation. The top of the stack is thus the
 * format in force, and it supplies the link to media without one. TakeSymbol stands before the
 * making of a symbol and can stop further output. Symbols made before a stop or a malformed
 * character stay in the list.
 */
#include "GUI/CCLabel/FormatString/FSSymbolParser.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tinyxml2.h>

#include "platform/CCCommon.h"
#include "platform/CCPlatformMacros.h"
#include "support/CCCostBudget.h"
#include "support/ccLoaderLimits.h"

namespace stage2d {
namespace extension {

namespace {

// Tags and attributes are matched by one byte, so longer names are passed over without a log. The
// second byte is read only after the first is known to be non-zero, which keeps an empty name
// within its string.
bool singleLetter(const char* name)
{
    return name && name[0] != 0 && name[1] == 0;
}

// Base 10 is fixed, so "010" is 10 and not octal 8. Trailing text is ignored ("12px" gives 12) and
// a value without digits gives 0.
long decimal(const char* value)
{
    return std::strtol(value, nullptr, 10);
}

// Sizes are stored in 16 bits; out-of-range values saturate instead of wrapping.
uint16_t clamp16(long v)
{
    if (v < 0) {
        return 0;
    }
    return v > 0xFFFF ? 0xFFFF : (uint16_t)v;
}

uint16_t clampFloat16(float v)
{
    // Written as a negation so that NaN also ends up as 0.
    if (!(v > 0)) {
        return 0;
    }
    // The upper limit is tested before the cast, since converting a float outside the target range
    // is undefined. Fractions are cut off: 12.7 becomes 12.
    return v >= 65535.0f ? 0xFFFF : (uint16_t)v;
}

} // namespace

FSSymbolParser::FSSymbolParser(FSSymbolList* output, FSCharFormat* defaultFormat)
    : m_pSymbols(output), m_pDefaultFormat(defaultFormat)
{
}

FSSymbolParser::~FSSymbolParser()
{
    ClearCharFormat();
}

void FSSymbolParser::ClearCharFormat()
{
    // Gives back the one reference that each stack entry holds.
    for (FSCharFormat* f : m_stackCharFormat) {
        f->Release();
    }
    m_stackCharFormat.clear();
}

bool FSSymbolParser::Parse(const char* markup)
{
    if (!markup) {
        markup = "";
    }
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLError err = doc.Parse(markup, std::strlen(markup));
    // An empty document has no first element rather than an error.
    if (err != tinyxml2::XML_SUCCESS && err != tinyxml2::XML_ERROR_EMPTY_DOCUMENT) {
        const char* detail = doc.ErrorStr();
        CCLog("parse xml error(%d):%s;%s", (int)err, doc.ErrorName() ? doc.ErrorName() : "", detail ? detail : "");
        return false;
    }
    const tinyxml2::XMLElement* root = err == tinyxml2::XML_SUCCESS ? doc.FirstChildElement() : nullptr;
    if (!root) {
        return true;
    }
    ClearCharFormat();
    // The stack releases what it holds, so the default format is retained first; otherwise
    // clearing the stack would use up its owner's reference.
    m_pDefaultFormat->Retain();
    m_stackCharFormat.push_back(m_pDefaultFormat);
    ParseChildElem(root);
    CCAssert(m_stackCharFormat.size() == 1, "m_stackCharFormat.size() == 1");
    ClearCharFormat();
    return true;
}

void FSSymbolParser::ParseChildElem(const tinyxml2::XMLElement* elem)
{
    const char* name = elem->Name();
    if (!singleLetter(name)) {
        return;
    }
    switch (name[0]) {
    case 'A': ParseAnimationElem(elem); break;
    case 'P': ParseImageElem(elem); break;
    case 'T': ParseTextElem(elem); break;
    default: CCLog("invalid elem type: %s", name); break;
    }
}

void FSSymbolParser::ParseTextElem(const tinyxml2::XMLElement* elem)
{
    FSCharFormat* inherited = m_stackCharFormat.back();
    FSCharFormat* format = inherited;
    // Copies the inherited format at the first attribute that really changes something, and hands
    // back that same copy for later ones. An element that changes nothing goes on sharing its
    // parent's record.
    auto own = [&]() {
        if (format == inherited) {
            format = new FSCharFormat(*inherited);
        }
        return format;
    };
    for (const tinyxml2::XMLAttribute* a = elem->FirstAttribute(); a; a = a->Next()) {
        const char* name = a->Name();
        if (!singleLetter(name)) {
            continue;
        }
        const char* value = a->Value();
        switch (name[0]) {
        case 'c': {
            int32_t color = (int32_t)std::strtol(value, nullptr, 16);
            if (color != format->m_nColor) {
                own()->m_nColor = color;
            }
            break;
        }
        case 'f':
            if (format->m_pFont->GetFontName() != value) {
                own()->SetFont(value);
            }
            break;
        case 'l':
            if (!format->m_pLink || format->m_pLink->GetLink() != value) {
                own()->SetLink(value);
            }
            break;
        case 's': {
            long size = decimal(value);
            if (size < 1) {
                // Only the low side needs limiting for the log, as the size is below 1 here.
                CCLog("invalid text size value %d", size < INT_MIN ? INT_MIN : (int)size);
            } else if (clamp16(size) != format->m_nSize) {
                // A size of 70000 is stored as 65535.
                own()->m_nSize = clamp16(size);
            }
            break;
        }
        default: CCLog("invalid text prop: %s", name); break;
        }
    }
    if (format == inherited) {
        // The pop below releases one reference. A copy was made with its own; a shared format
        // needs one added.
        format->Retain();
    }
    m_stackCharFormat.push_back(format);

    const tinyxml2::XMLElement* child = elem->FirstChildElement();
    // Text is read only from an element without child elements, and then only if its first node is
    // text. Text standing beside child elements is not turned into symbols.
    if (child) {
        for (; child; child = child->NextSiblingElement()) {
            ParseChildElem(child);
        }
    } else {
        const tinyxml2::XMLNode* first = elem->FirstChild();
        if (first && first->ToText()) {
            ParseTextString(first->Value());
        }
    }

    CCAssert(m_stackCharFormat.size() > 1, "m_stackCharFormat.size() > 1");
    // Characters made under this format retained it themselves, so it lives on after the pop for
    // as long as they do.
    m_stackCharFormat.back()->Release();
    m_stackCharFormat.pop_back();
}

bool FSSymbolParser::TakeSymbol()
{
    // One unit is paid ahead for a whole block: at the first symbol, and again whenever the count
    // reaches a multiple of kCostRichSymbolsPerUnit. A refusal is remembered for the life of the
    // parser.
    if (!m_bRefused && m_nMade % kCostRichSymbolsPerUnit == 0) {
        m_bRefused = !CCCostBudget::charge(1, "the symbols of a rich text (%lu so far)", m_nMade);
    }
    if (m_bRefused) {
        return false;
    }
    ++m_nMade;
    return true;
}

void FSSymbolParser::ParseImageElem(const tinyxml2::XMLElement* elem)
{
    if (!TakeSymbol()) {
        return;
    }
    FSImageSymbol* symbol = new FSImageSymbol();
    ParseMediaElem(elem, "image", symbol, symbol->m_strImage, 's', symbol->m_strSheet);
}

void FSSymbolParser::ParseAnimationElem(const tinyxml2::XMLElement* elem)
{
    if (!TakeSymbol()) {
        return;
    }
    FSAnimationSymbol* symbol = new FSAnimationSymbol();
    ParseMediaElem(elem, "animation", symbol, symbol->m_strFile, 'n', symbol->m_strName);
}

void FSSymbolParser::ParseMediaElem(const tinyxml2::XMLElement* elem, const char* kind, FSMediaSymbol* symbol,
                                    std::string& file, char secondKey, std::string& second)
{
    bool hasLink = false;
    for (const tinyxml2::XMLAttribute* a = elem->FirstAttribute(); a; a = a->Next()) {
        const char* name = a->Name();
        if (!singleLetter(name)) {
            continue;
        }
        const char* value = a->Value();
        if (name[0] == 'f') {
            file = value;
        } else if (name[0] == secondKey) {
            second = value;
        } else if (name[0] == 'w') {
            symbol->m_nWidth = clamp16(decimal(value));
        } else if (name[0] == 'h') {
            symbol->m_nHeight = clamp16(decimal(value));
        } else if (name[0] == 'l') {
            if (symbol->m_pLink) {
                // A repeated link attribute replaces the earlier one, whose reference must be
                // given back.
                symbol->m_pLink->Release();
            }
            symbol->m_pLink = new FSLinkFormat(value);
            hasLink = true;
        } else {
            CCLog("invalid %s prop: %s", kind, name);
        }
    }
    if (!hasLink) {
        // Without its own link the symbol shares that of the enclosing text, if there is one, and
        // holds a reference to it.
        symbol->m_pLink = m_stackCharFormat.back()->m_pLink;
        if (symbol->m_pLink) {
            symbol->m_pLink->Retain();
        }
    }
    // Load needs the file and name gathered above, and NaturalSize needs what Load kept.
    symbol->Load();
    if (symbol->m_nWidth == 0 || symbol->m_nHeight == 0) {
        const CCSize size = symbol->NaturalSize();
        // Zero stands for "not given", so w="0" or a negative width also takes the content's own
        // width. The two sides are filled in separately: with w="40" alone, the height still comes
        // from the content, without scaling.
        if (symbol->m_nWidth == 0) {
            symbol->m_nWidth = clampFloat16(size.width);
        }
        if (symbol->m_nHeight == 0) {
            symbol->m_nHeight = clampFloat16(size.height);
        }
    }
    m_pSymbols->push_back(symbol);
}

void FSSymbolParser::ParseTextString(const char* text)
{
    FSCharFormat* format = m_stackCharFormat.back();
    size_t total = std::strlen(text);
    size_t i = 0;
    while (i < total) {
        unsigned char lead = (unsigned char)text[i];
        size_t len;
        if (lead < 0x80) {
            len = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            len = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            len = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            len = 4;
        } else {
            len = 0;
        }
        // The length comes from the lead byte. A stray continuation byte, or a character cut off
        // by the end of the text, ends the reading of this string.
        if (len == 0 || total - i < len) {
            CCLog("invalid utf8 str: %s", text);
            return;
        }
        if (!TakeSymbol()) {
            return;
        }
        FSCharSymbol* symbol = new FSCharSymbol(format, text + i, (int)len);
        symbol->m_nHeight = format->m_nSize;
        if (len > 1) {
            symbol->m_nWidth = format->m_nSize;
        } else if (lead == '\t' || lead == '\n' || lead == '\r') {
            symbol->m_nWidth = 0;
        } else {
            // Single-byte characters get half the font size, rounded up: size 12 gives 6 and size
            // 13 gives 7. Longer ones get the full size, and tabs and line breaks no width.
            symbol->m_nWidth = (uint16_t)((format->m_nSize + 1) / 2);
        }
        m_pSymbols->push_back(symbol);
        i += len;
    }
}

} // namespace extension
} // namespace stage2d
