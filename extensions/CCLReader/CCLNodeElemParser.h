#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLNODEELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLNODEELEMPARSER_H

// The parser of the "Node" element and the base of every node element's
// parser. A subclass makes its own prototype in CreateNode, handles its own
// attributes in ParseProp and its own sub-elements in StartChildElement, and
// passes everything else here.

#include <string>

#include "CCExtCore/CCUDim.h"
#include "CCXmlParser/CCXmlElemParser.h"
#include "ccTypes.h"

namespace stage2d {
namespace extension {

class CCLReaderGlobal;
class CCNodeClass;

class CCLNodeElemParser : public CCXmlElemParser {
public:
    CCLNodeElemParser();
    virtual ~CCLNodeElemParser();

    // Makes the prototype, then reads the attributes.
    virtual void StartElement(CCPropList& props) override;
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    // A new autoreleased prototype of the element's kind.
    virtual CCNodeClass* CreateNode(CCPropList& props);

    // A parser, from the element library of this read, for one child node
    // element of any kind; null for a name the library does not know.
    CCXmlElemParser* StartChildNodeElement(const std::string& name, CCPropList& props);

    // "RRGGBB" in either case; each pair read on its own in base 16, a pair
    // that does not start with a hexadecimal digit gives 0, characters
    // after the sixth are ignored. Missing characters count as 0 and are
    // logged.
    static ccColor3B ParseColor(const std::string& text);
    // Exactly "true".
    static bool ParseBool(const std::string& text);
    // atof and atoi of the text.
    static float ParseFloat(const std::string& text);
    static int ParseInt(const std::string& text);

    // atoi of the attribute's value when it lies in [lo, hi], for values
    // that become enumerations; otherwise logged and false.
    bool ParseIntInRange(const CCProp& prop, int lo, int hi, int& value) const;
    // atof of the attribute's value when it lies in [lo, hi] (NaN never
    // does), for numbers the engine turns into sizes or reservations;
    // otherwise logged as above and false.
    bool ParseFloatInRange(const CCProp& prop, float lo, float hi, float& value) const;
    // The same for an attribute of another element.
    static bool ParseFloatInRange(const std::string& elemName, const CCProp& prop, float lo, float hi, float& value);

    CCNodeClass* GetNodeClass() const { return m_pNodeClass; }

    void EndPosElement(const std::string& name, CCXmlElemParser* child);
    void EndContentElement(const std::string& name, CCXmlElemParser* child);
    void EndScaleElement(const std::string& name, CCXmlElemParser* child);
    void EndRotationElement(const std::string& name, CCXmlElemParser* child);
    void EndSkewElement(const std::string& name, CCXmlElemParser* child);
    void EndDegreeElement(const std::string& name, CCXmlElemParser* child);
    void EndAnchorElement(const std::string& name, CCXmlElemParser* child);

protected:
    CCLReaderGlobal* GetReaderGlobal() const;
    // The prototype under construction as the element's own class.
    template <class T>
    T* GetNodeClassAs() const
    {
        return static_cast<T*>(m_pNodeClass);
    }

    CCNodeClass* m_pNodeClass;

private:
    void SetInheritFrom(const std::string& value);
    // "x" and "y" of a child: one uniform prop when both are equal and
    // `both` is given, else one prop per coordinate given.
    void AddXYProps(CCXmlElemParser* child, void (CCNodeClass::*both)(float), void (CCNodeClass::*xOnly)(float),
                    void (CCNodeClass::*yOnly)(float));
};
CC_XML_ELEM_PARSER_FACTORY(CCLNodeElemParser);

// "Pos": "x", "y" as unified dimensions, "relative" an alignment keyword.
class CCLNodePosElemParser : public CCXmlElemParser {
public:
    CCLNodePosElemParser() : m_bHasX(false), m_bHasY(false) {}
    virtual void ParseProp(CCProp& prop) override;

    bool m_bHasX;
    CCUDim m_x;
    bool m_bHasY;
    CCUDim m_y;
    std::string m_strAlignment;
};

// "Scale", "Rotation", "Skew": "x", "y" as numbers.
class CCLNodeXYElemParser : public CCXmlElemParser {
public:
    CCLNodeXYElemParser() : m_bHasX(false), m_bHasY(false), m_fX(0.0f), m_fY(0.0f) {}
    virtual void ParseProp(CCProp& prop) override;

    bool m_bHasX;
    bool m_bHasY;
    float m_fX;
    float m_fY;
};

// "Degree": "value" in degrees.
class CCLNodeDegreeElemParser : public CCXmlElemParser {
public:
    CCLNodeDegreeElemParser() : m_bHasValue(false), m_fValue(0.0f) {}
    virtual void ParseProp(CCProp& prop) override;

    bool m_bHasValue;
    float m_fValue;
};

// "Childs": every child is a node element, appended to the enclosing
// node's prototype in document order.
class CCLNodeChildsElemParser : public CCXmlElemParser {
public:
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;

    void EndChildNodeElement(const std::string& name, CCXmlElemParser* child);
};

} // namespace extension
} // namespace stage2d

#endif
