#ifndef STAGE2D_EXTENSIONS_CCXMLPARSER_COMMON_CCCOMMONELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCXMLPARSER_COMMON_CCCOMMONELEMPARSER_H

// Parsers for values written as child elements (a position, a size, a
// relative size or rectangle, a text body). They are not registered by
// name: a parent's StartChildElement makes one for a child name of its
// choosing and reads the value in its end-child handler. Absent attributes
// leave their part at 0; other attributes are logged as unknown.

#include "CCExtCore/CCUDim.h"
#include "CCXmlParser/CCXmlElemParser.h"

namespace stage2d {
namespace extension {

// "x", "y"
class CCPointElemParser : public CCXmlElemParser {
public:
    static CCPointElemParser* Create();
    virtual void ParseProp(CCProp& prop) override;
    const CCPoint& GetPoint() const { return m_point; }

private:
    CCPoint m_point;
};

// "w", "h"
class CCSizeElemParser : public CCXmlElemParser {
public:
    static CCSizeElemParser* Create();
    virtual void ParseProp(CCProp& prop) override;
    const CCSize& GetSize() const { return m_size; }

private:
    CCSize m_size;
};

// "w", "h" as unified dimensions
class CCUSizeElemParser : public CCXmlElemParser {
public:
    static CCUSizeElemParser* Create();
    virtual void ParseProp(CCProp& prop) override;
    const CCUSize& GetUSize() const { return m_usize; }

private:
    CCUSize m_usize;
};

// "x", "y", "w", "h" as unified dimensions
class CCURectElemParser : public CCXmlElemParser {
public:
    static CCURectElemParser* Create();
    virtual void ParseProp(CCProp& prop) override;
    const CCURect& GetURect() const { return m_urect; }

private:
    CCURect m_urect;
};

// The element's text; when it comes in several pieces (around child
// elements) the last one stays.
class CCTextElemParser : public CCXmlElemParser {
public:
    static CCTextElemParser* Create();
    virtual void TextHandler(const std::string& text) override;
    const std::string& GetText() const { return m_strText; }

private:
    std::string m_strText;
};

} // namespace extension
} // namespace stage2d

#endif
