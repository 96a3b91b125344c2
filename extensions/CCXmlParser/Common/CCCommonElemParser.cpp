/*
 * Turns the attributes or text of small value elements into points, sizes, rectangles and strings.
 * Each attribute arrives in its own ParseProp call, which converts the string and stores it in one
 * part of the value, so attribute order does not matter. The finished value is read through the
 * getter once the element has been parsed.
 */
#include "CCXmlParser/Common/CCCommonElemParser.h"

#include "CCExtCore/CCStrHelper.h"

namespace stage2d {
namespace extension {

namespace {

// The caller gets no reference of its own and must retain the parser to keep it beyond the next
// drain of the autorelease pool.
template <class T>
T* createAutoreleased()
{
    T* pRet = new T();
    pRet->autorelease();
    return pRet;
}

float parseFloat(const CCProp& prop)
{
    return CCStrHelper::ToFloat(prop.m_strValue);
}

CCUDim parseUDim(const CCProp& prop)
{
    // A fresh CCUDim for each attribute, so a repeated one replaces the whole dimension and mixes
    // nothing with the earlier value.
    CCUDim dim;
    dim.ParseString(prop.m_strValue);
    return dim;
}

} // namespace

CCPointElemParser* CCPointElemParser::Create()
{
    return createAutoreleased<CCPointElemParser>();
}

void CCPointElemParser::ParseProp(CCProp& prop)
{
    const CCName name(prop.m_strName);
    if (name == "x") {
        m_point.x = parseFloat(prop);
    } else if (name == "y") {
        m_point.y = parseFloat(prop);
    } else {
        // Names not matched above go to the base class, which keeps its say over them.
        CCXmlElemParser::ParseProp(prop);
    }
}

CCSizeElemParser* CCSizeElemParser::Create()
{
    return createAutoreleased<CCSizeElemParser>();
}

void CCSizeElemParser::ParseProp(CCProp& prop)
{
    const CCName name(prop.m_strName);
    if (name == "w") {
        m_size.width = parseFloat(prop);
    } else if (name == "h") {
        m_size.height = parseFloat(prop);
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

CCUSizeElemParser* CCUSizeElemParser::Create()
{
    return createAutoreleased<CCUSizeElemParser>();
}

void CCUSizeElemParser::ParseProp(CCProp& prop)
{
    const CCName name(prop.m_strName);
    if (name == "w") {
        m_usize.m_width = parseUDim(prop);
    } else if (name == "h") {
        m_usize.m_height = parseUDim(prop);
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

CCURectElemParser* CCURectElemParser::Create()
{
    return createAutoreleased<CCURectElemParser>();
}

void CCURectElemParser::ParseProp(CCProp& prop)
{
    const CCName name(prop.m_strName);
    if (name == "x") {
        m_urect.m_x = parseUDim(prop);
    } else if (name == "y") {
        m_urect.m_y = parseUDim(prop);
    } else if (name == "w") {
        m_urect.m_width = parseUDim(prop);
    } else if (name == "h") {
        m_urect.m_height = parseUDim(prop);
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

CCTextElemParser* CCTextElemParser::Create()
{
    return createAutoreleased<CCTextElemParser>();
}

void CCTextElemParser::TextHandler(const std::string& text)
{
    // Assigned, not appended: the pieces "ab" and then "cd" leave "cd".
    m_strText = text;
}

} // namespace extension
} // namespace stage2d
