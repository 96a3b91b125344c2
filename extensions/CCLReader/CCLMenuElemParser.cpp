/*
 * Turns menu and menu-item elements into prototypes, and those prototypes into nodes. While an
 * element is read, the parser's CreateNode supplies the prototype and ParseProp translates
 * attributes into props added to it, handing names it does not claim to the parser it derives
 * from. On instantiation the prototype's own CreateNode makes the bare node, which the props'
 * Apply methods then fill in. A label item also carries a second prototype, read from a child
 * element and instantiated when the item's label prop is applied.
 */
#include "CCLReader/CCLMenuElemParser.h"

#include "menu_nodes/CCMenu.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ prototypes

CCMenuClass* CCMenuClass::create()
{
    CCMenuClass* cls = new CCMenuClass();
    // The caller receives no reference of its own: whoever keeps the prototype must retain it, as
    // CCLNodeElemParser::StartElement does.
    cls->autorelease();
    return cls;
}

CCNode* CCMenuClass::CreateNode()
{
    return CCMenu::create();
}

void CCMenuItemClass::SelectedProp::Apply(CCObject* target, CCObject* param)
{
    // A target that is null or not a menu item is left untouched.
    CCMenuItem* item = dynamic_cast<CCMenuItem*>(target);
    if (!item) {
        return;
    }
    if (m_bSelected) {
        item->selected();
    } else {
        item->unselected();
    }
}

CCMenuItemClass* CCMenuItemClass::create()
{
    CCMenuItemClass* cls = new CCMenuItemClass();
    cls->autorelease();
    return cls;
}

CCNode* CCMenuItemClass::CreateNode()
{
    return CCMenuItem::create();
}

void CCMenuItemClass::AddEnabledProp(bool enabled)
{
    AddNewProp<EnabledProp>(enabled);
}

void CCMenuItemClass::AddSelectedProp(bool selected)
{
    AddNewProp<SelectedProp>(selected);
}

void CCMenuItemClass::AddTapHandlerProp(const std::string& name)
{
    AddNewProp<TapHandlerProp>(name);
}

CCMenuItemImageClass* CCMenuItemImageClass::create()
{
    CCMenuItemImageClass* cls = new CCMenuItemImageClass();
    cls->autorelease();
    return cls;
}

CCNode* CCMenuItemImageClass::CreateNode()
{
    return CCMenuItemImage::create();
}

void CCMenuItemImageClass::AddNormalSpriteFrameProp(const std::string& frame)
{
    AddNewProp<NormalSpriteFrameProp>(frame);
}

void CCMenuItemImageClass::AddSelectedSpriteFrameProp(const std::string& frame)
{
    AddNewProp<SelectedSpriteFrameProp>(frame);
}

void CCMenuItemImageClass::AddDisabledSpriteFrameProp(const std::string& frame)
{
    AddNewProp<DisabledSpriteFrameProp>(frame);
}

CCMenuItemLabelClass::LabelProp::LabelProp(CCNodeClass* labelClass) : m_pLabelClass(labelClass)
{
    // The child parser that made the label prototype releases it when destroyed, so the prop needs
    // its own reference to reach Apply. Null is accepted here and tested there.
    CC_SAFE_RETAIN(m_pLabelClass);
}

CCMenuItemLabelClass::LabelProp::~LabelProp()
{
    CC_SAFE_RELEASE(m_pLabelClass);
}

void CCMenuItemLabelClass::LabelProp::Apply(CCObject* target, CCObject* param)
{
    CCMenuItemLabel* item = dynamic_cast<CCMenuItemLabel*>(target);
    if (!item || !m_pLabelClass) {
        return;
    }
    // Each Apply makes a fresh label, so two items built from one prototype do not share a label
    // node. If no node comes out, setLabel is not called.
    if (CCNode* label = dynamic_cast<CCNode*>(m_pLabelClass->CreateInstance(nullptr))) {
        item->setLabel(label);
    }
}

CCMenuItemLabelClass* CCMenuItemLabelClass::create()
{
    CCMenuItemLabelClass* cls = new CCMenuItemLabelClass();
    cls->autorelease();
    return cls;
}

CCNode* CCMenuItemLabelClass::CreateNode()
{
    // The item starts with a null label because the real one arrives later, through LabelProp.
    return CCMenuItemLabel::create(nullptr);
}

void CCMenuItemLabelClass::AddLabelProp(CCNodeClass* labelClass)
{
    AddNewProp<LabelProp>(labelClass);
}

CCMenuItemToggleClass* CCMenuItemToggleClass::create()
{
    CCMenuItemToggleClass* cls = new CCMenuItemToggleClass();
    cls->autorelease();
    return cls;
}

CCNode* CCMenuItemToggleClass::CreateNode()
{
    return CCMenuItemToggle::create();
}

// ------------------------------------------------------------ parsers

CCNodeClass* CCLMenuLayerElemParser::CreateNode(CCPropList& props)
{
    // StartElement calls this before the attributes are read, so ParseProp already has the
    // prototype to add props to.
    return CCMenuClass::create();
}

CCNodeClass* CCLMenuItemElemParser::CreateNode(CCPropList& props)
{
    return CCMenuItemClass::create();
}

void CCLMenuItemElemParser::ParseProp(CCProp& prop)
{
    // The member is declared as the base prototype type, so the cast finds out whether the item
    // props can be added. If it fails, the attribute goes to the base parser, which makes its own
    // null test.
    CCMenuItemClass* cls = dynamic_cast<CCMenuItemClass*>(m_pNodeClass);
    const std::string& name = prop.m_strName;
    if (!cls) {
        CCLNodeRGBAElemParser::ParseProp(prop);
    } else if (name == "enabled") {
        cls->AddEnabledProp(ParseBool(prop.m_strValue));
    } else if (name == "selected") {
        cls->AddSelectedProp(ParseBool(prop.m_strValue));
    } else if (name == "tapHandler") {
        cls->AddTapHandlerProp(prop.m_strValue);
    } else {
        CCLNodeRGBAElemParser::ParseProp(prop);
    }
}

CCNodeClass* CCLMenuItemImageElemParser::CreateNode(CCPropList& props)
{
    return CCMenuItemImageClass::create();
}

void CCLMenuItemImageElemParser::ParseProp(CCProp& prop)
{
    // Names are tried from the most derived parser down: "tapHandler" on an image item matches
    // none of the three file names here and is picked up by CCLMenuItemElemParser, while "visible"
    // passes through that one as well.
    CCMenuItemImageClass* cls = dynamic_cast<CCMenuItemImageClass*>(m_pNodeClass);
    const std::string& name = prop.m_strName;
    if (!cls) {
        CCLMenuItemElemParser::ParseProp(prop);
    } else if (name == "norFile") {
        // Kept as text for now; the sprite frame is made when the prop is applied.
        cls->AddNormalSpriteFrameProp(prop.m_strValue);
    } else if (name == "selFile") {
        cls->AddSelectedSpriteFrameProp(prop.m_strValue);
    } else if (name == "disFile") {
        cls->AddDisabledSpriteFrameProp(prop.m_strValue);
    } else {
        CCLMenuItemElemParser::ParseProp(prop);
    }
}

CCNodeClass* CCLMenuItemLabelElemParser::CreateNode(CCPropList& props)
{
    return CCMenuItemLabelClass::create();
}

CCXmlElemParser* CCLMenuItemLabelElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name != "Label") {
        return CCLMenuItemElemParser::StartChildElement(name, props);
    }
    // Register the handler before handing over the child parser: it is how the finished label
    // prototype gets back to this item.
    SetEndChildHandler(endchildelement_selector(CCLMenuItemLabelElemParser::EndLabelElement));
    return StartChildNodeElement(name, props);
}

void CCLMenuItemLabelElemParser::EndLabelElement(const std::string& name, CCXmlElemParser* child)
{
    CCMenuItemLabelClass* cls = dynamic_cast<CCMenuItemLabelClass*>(m_pNodeClass);
    CCLNodeElemParser* label = dynamic_cast<CCLNodeElemParser*>(child);
    // The label's parser comes from the element library, so both its type and its prototype are
    // checked before use. The prop is added at the end of the child, when the label's own
    // attributes have been read.
    if (cls && label && label->GetNodeClass()) {
        cls->AddLabelProp(label->GetNodeClass());
    }
}

// Only the prototype differs from a plain menu item; attributes and sub-elements follow the
// inherited handling.
CCNodeClass* CCLMenuItemToggleElemParser::CreateNode(CCPropList& props)
{
    return CCMenuItemToggleClass::create();
}

} // namespace extension
} // namespace stage2d
