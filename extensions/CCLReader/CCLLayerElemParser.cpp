/*
 * Turns the XML of layer and scene elements into prototypes, and makes the nodes from them. A
 * parser's CreateNode returns a prototype, while the prototype's own CreateNode returns the node.
 * The layer parser's ParseProp records attributes as props on the prototype in m_pNodeClass, and a
 * TouchScript child ends up as the same kind of prop as the touchHandler attribute. Script
 * handlers are recorded by name, and the touch handler's name is looked up only when its prop is
 * applied.
 */
#include "CCLReader/CCLLayerElemParser.h"

#include <climits>
#include <cstdlib>

#include "layers_scenes_transitions_nodes/CCScene.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ prototypes

void CCLayerClass::TouchHandlerProp::Apply(CCObject* target, CCObject* param)
{
    CCLayer* layer = dynamic_cast<CCLayer*>(target);
    int handler = 0;
    // The name is looked up through the param given to Apply. If the lookup fails, nothing is
    // registered and the layer stays as it was.
    if (layer && GetScriptFunction(param, m_strName, handler)) {
        // Apart from the handler, the arguments are fixed, so no attribute changes this call; a
        // layer's "priority" becomes a separate prop.
        layer->registerScriptTouchHandler(handler, false, INT_MIN, false);
    }
}

CCLayerClass* CCLayerClass::create()
{
    // The new object starts with one reference, which autorelease hands to the pool. Code that
    // keeps the prototype has to retain it; the other create methods here follow the same rule.
    CCLayerClass* cls = new CCLayerClass();
    cls->autorelease();
    return cls;
}

CCNode* CCLayerClass::CreateNode()
{
    return CCLayer::create();
}

void CCLayerClass::AddTouchHandlerProp(const std::string& name)
{
    AddNewProp<TouchHandlerProp>(name);
}

void CCLayerClass::AddAccEnabledProp(bool enabled)
{
    AddNewProp<AccEnabledProp>(enabled);
}

void CCLayerClass::AddKeyPadEnabledProp(bool enabled)
{
    AddNewProp<KeyPadEnabledProp>(enabled);
}

void CCLayerClass::AddTouchModeProp(ccTouchesMode mode)
{
    AddNewProp<TouchModeProp>(mode);
}

void CCLayerClass::AddPriorityProp(int priority)
{
    AddNewProp<PriorityProp>(priority);
}

void CCLayerClass::AddAccHandlerProp(const std::string& name)
{
    AddNewProp<AccHandlerProp>(name);
}

void CCLayerClass::AddKeyHandlerProp(const std::string& name)
{
    AddNewProp<KeyHandlerProp>(name);
}

CCLayerColorClass* CCLayerColorClass::create()
{
    CCLayerColorClass* cls = new CCLayerColorClass();
    cls->autorelease();
    return cls;
}

CCNode* CCLayerColorClass::CreateNode()
{
    return CCLayerColor::create();
}

CCSceneClass* CCSceneClass::create()
{
    CCSceneClass* cls = new CCSceneClass();
    cls->autorelease();
    return cls;
}

CCNode* CCSceneClass::CreateNode()
{
    return CCScene::create();
}

// ------------------------------------------------------------ parsers

CCNodeClass* CCLLayerElemParser::CreateNode(CCPropList& props)
{
    return CCLayerClass::create();
}

void CCLLayerElemParser::ParseProp(CCProp& prop)
{
    CCLayerClass* cls = dynamic_cast<CCLayerClass*>(m_pNodeClass);
    const std::string& name = prop.m_strName;
    const std::string& value = prop.m_strValue;
    // Without a layer prototype, even the layer's own attribute names go to the node parser.
    if (!cls) {
        CCLNodeElemParser::ParseProp(prop);
    } else if (name == "accEnabled") {
        cls->AddAccEnabledProp(ParseBool(value));
    } else if (name == "keypadEnabled") {
        cls->AddKeyPadEnabledProp(ParseBool(value));
    } else if (name == "touchMode") {
        // The two modes are 0 and 1; any other number is the first.
        cls->AddTouchModeProp(atoi(value.c_str()) == kCCTouchesOneByOne ? kCCTouchesOneByOne : kCCTouchesAllAtOnce);
    } else if (name == "priority") {
        // atoi reads leading digits only: "12px" gives 12 and "high" gives 0.
        cls->AddPriorityProp(atoi(value.c_str()));
    } else if (name == "swallowsTouches") {
        // accepted; every touch handler is registered not swallowing
    } else if (name == "touchHandler") {
        cls->AddTouchHandlerProp(value);
    } else if (name == "accHandler") {
        cls->AddAccHandlerProp(value);
    } else if (name == "keypadHandler") {
        cls->AddKeyHandlerProp(value);
    } else {
        CCLNodeElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCLLayerElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name != "TouchScript") {
        return CCLNodeElemParser::StartChildElement(name, props);
    }
    // EndTouchScriptElement casts the child back to the parser type created below, so the two must
    // be changed together.
    SetEndChildHandler(endchildelement_selector(CCLLayerElemParser::EndTouchScriptElement));
    CCLLayerTouchScriptElemParser* parser = new CCLLayerTouchScriptElemParser();
    parser->autorelease();
    return parser;
}

void CCLLayerElemParser::EndTouchScriptElement(const std::string& name, CCXmlElemParser* child)
{
    CCLayerClass* cls = dynamic_cast<CCLayerClass*>(m_pNodeClass);
    CCLLayerTouchScriptElemParser* touch = dynamic_cast<CCLLayerTouchScriptElemParser*>(child);
    if (cls && touch) {
        // A layer with both the touchHandler attribute and a TouchScript child gets two touch
        // handler props, as neither replaces the other here.
        cls->AddTouchHandlerProp(touch->GetTouchHandler());
    }
}

void CCLLayerRGBAElemParser::ParseProp(CCProp& prop)
{
    // The colour attributes come first; the layer parser sees only what they did not take.
    if (!CCLRGBAProtocolElemParser::ParseProp(prop)) {
        CCLLayerElemParser::ParseProp(prop);
    }
}

CCNodeClass* CCLLayerColorElemParser::CreateNode(CCPropList& props)
{
    return CCLayerColorClass::create();
}

CCNodeClass* CCLSceneElemParser::CreateNode(CCPropList& props)
{
    return CCSceneClass::create();
}

void CCLLayerTouchScriptElemParser::ParseProp(CCProp& prop)
{
    const std::string& name = prop.m_strName;
    if (name == "touchHandler") {
        // Only the handler name is kept. The three names in the next branch are accepted and
        // dropped, because TouchHandlerProp::Apply registers with fixed values; other names reach
        // the base parser.
        m_strTouchHandler = prop.m_strValue;
    } else if (name != "multiTouches" && name != "priority" && name != "swallowsTouches") {
        CCXmlElemParser::ParseProp(prop);
    }
}

} // namespace extension
} // namespace stage2d
