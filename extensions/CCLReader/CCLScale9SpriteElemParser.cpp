/*
 * Reads a "Scale9Sprite" element into a prototype and applies the collected props to a
 * CCScale9Sprite at instancing. Attributes give the four borders one by one, while the children
 * give the frame, the preferred size and the cap rectangle through handlers that run when each
 * child ends. Order matters between these props, because setting a frame clears the borders
 * already on the sprite; SpriteFrameProp therefore saves them and puts them back.
 */
#include "CCLReader/CCLScale9SpriteElemParser.h"

#include "CCLReader/CCLSpriteElemParser.h"
#include "CCXmlParser/Common/CCCommonElemParser.h"

namespace stage2d {
namespace extension {

// The rectangle is kept relative to the layout size and turned into absolute numbers on each call,
// so the insets follow the size that each instancing is given.
void CCScale9SpriteClass::CapInsetsProp::Apply(CCObject* target, CCObject* param)
{
    if (CCScale9Sprite* sprite = dynamic_cast<CCScale9Sprite*>(target)) {
        sprite->setCapInsets(m_rect.GetAbsRect(CCNodeCreateParam::LayoutSizeOf(param)));
    }
}

// Swaps the frame while keeping the borders. The order is fixed: find the frame, read the borders,
// set the frame, write the borders back. Reading them after setSpriteFrame would give the cleared
// values.
void CCScale9SpriteClass::SpriteFrameProp::Apply(CCObject* target, CCObject* param)
{
    CCScale9Sprite* sprite = dynamic_cast<CCScale9Sprite*>(target);
    if (!sprite) {
        return;
    }
    CCSpriteFrame* frame = CreateSpriteFrame();
    // Leaving before the sprite is touched keeps both its present frame and its borders when the
    // lookup finds nothing.
    if (!frame) {
        return;
    }
    // A new frame clears the borders, and the inset attributes always
    // come before the "Frame" child: they are carried over to the frame.
    const float left = sprite->getInsetLeft(), top = sprite->getInsetTop();
    const float right = sprite->getInsetRight(), bottom = sprite->getInsetBottom();
    sprite->setSpriteFrame(frame);
    // One non-zero border is enough to write all four back: with a left inset of 12 and the rest
    // 0, the setters receive 12, 0, 0 and 0. When all are 0 there is nothing to restore, and the
    // setters are not called.
    if (left != 0 || top != 0 || right != 0 || bottom != 0) {
        sprite->setInsetLeft(left);
        sprite->setInsetTop(top);
        sprite->setInsetRight(right);
        sprite->setInsetBottom(bottom);
    }
}

CCScale9SpriteClass* CCScale9SpriteClass::create()
{
    return CreateAutoreleased<CCScale9SpriteClass>();
}

CCNode* CCScale9SpriteClass::CreateNode()
{
    return CCScale9Sprite::create();
}

void CCScale9SpriteClass::AddInsetLeftProp(float value)
{
    AddNewProp<InsetLeftProp>(value);
}

void CCScale9SpriteClass::AddInsetRightProp(float value)
{
    AddNewProp<InsetRightProp>(value);
}

void CCScale9SpriteClass::AddInsetTopProp(float value)
{
    AddNewProp<InsetTopProp>(value);
}

void CCScale9SpriteClass::AddInsetBottomProp(float value)
{
    AddNewProp<InsetBottomProp>(value);
}

void CCScale9SpriteClass::AddPreferredSizeProp(const CCSize& size)
{
    AddNewProp<PreferredSizeProp>(size);
}

void CCScale9SpriteClass::AddCapInsetsProp(const CCURect& rect)
{
    AddNewProp<CapInsetsProp>(rect);
}

// The arguments change places here: callers pass the frame first, while the prop's constructor
// takes the sheet first. Both are strings, so the compiler would not notice a mix-up.
void CCScale9SpriteClass::AddSpriteFrameProp(const std::string& frame, const std::string& sheet)
{
    AddNewProp<SpriteFrameProp>(sheet, frame);
}

CCNodeClass* CCLScale9SpriteElemParser::CreateNode(CCPropList& props)
{
    return CCScale9SpriteClass::create();
}

void CCLScale9SpriteElemParser::ParseProp(CCProp& prop)
{
    CCScale9SpriteClass* cls = dynamic_cast<CCScale9SpriteClass*>(m_pNodeClass);
    const std::string& name = prop.m_strName;
    // Guards the branches below, which all use cls; with another kind of prototype the border
    // attributes are passed on like unknown ones.
    if (!cls) {
        CCLNodeRGBAElemParser::ParseProp(prop);
    } else if (name == "insertLeft") {
        cls->AddInsetLeftProp(ParseFloat(prop.m_strValue));
    } else if (name == "insertRight") {
        cls->AddInsetRightProp(ParseFloat(prop.m_strValue));
    } else if (name == "insertTop") {
        cls->AddInsetTopProp(ParseFloat(prop.m_strValue));
    } else if (name == "insertBottom") {
        cls->AddInsetBottomProp(ParseFloat(prop.m_strValue));
    } else {
        CCLNodeRGBAElemParser::ParseProp(prop);
    }
}

// Each branch pairs a parser with the handler that casts to that same parser type, so a new child
// needs both. Names not matched here are left to the base element.
CCXmlElemParser* CCLScale9SpriteElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name == "Frame") {
        SetEndChildHandler(endchildelement_selector(CCLScale9SpriteElemParser::EndFrameElement));
        return CCLSpriteFrameElemParser::Create();
    }
    if (name == "PreSize") {
        SetEndChildHandler(endchildelement_selector(CCLScale9SpriteElemParser::EndPreSizeElement));
        return CreateAutoreleased<CCLScale9SpritePreSizeElemParser>();
    }
    if (name == "Rect") {
        SetEndChildHandler(endchildelement_selector(CCLScale9SpriteElemParser::EndRectElement));
        return CCURectElemParser::Create();
    }
    return CCLNodeRGBAElemParser::StartChildElement(name, props);
}

void CCLScale9SpriteElemParser::EndFrameElement(const std::string& name, CCXmlElemParser* child)
{
    CCScale9SpriteClass* cls = dynamic_cast<CCScale9SpriteClass*>(m_pNodeClass);
    CCLSpriteFrameElemParser* frame = dynamic_cast<CCLSpriteFrameElemParser*>(child);
    if (cls && frame) {
        cls->AddSpriteFrameProp(frame->GetFile(), frame->GetSheet());
    }
}

// The width and height are used as plain numbers, with no layout size involved, unlike the "Rect"
// child.
void CCLScale9SpriteElemParser::EndPreSizeElement(const std::string& name, CCXmlElemParser* child)
{
    CCScale9SpriteClass* cls = dynamic_cast<CCScale9SpriteClass*>(m_pNodeClass);
    CCLScale9SpritePreSizeElemParser* size = dynamic_cast<CCLScale9SpritePreSizeElemParser*>(child);
    if (cls && size) {
        cls->AddPreferredSizeProp(CCSize(size->m_fWidth, size->m_fHeight));
    }
}

// Passes the rectangle on in its relative form, because the layout size is known only when
// CapInsetsProp is applied.
void CCLScale9SpriteElemParser::EndRectElement(const std::string& name, CCXmlElemParser* child)
{
    CCScale9SpriteClass* cls = dynamic_cast<CCScale9SpriteClass*>(m_pNodeClass);
    CCURectElemParser* rect = dynamic_cast<CCURectElemParser*>(child);
    if (cls && rect) {
        cls->AddCapInsetsProp(rect->GetURect());
    }
}

} // namespace extension
} // namespace stage2d
