/*
 * Builds prototypes for controls and buttons from layout elements, then applies their props to
 * real nodes. The parsers turn attributes into props on a CCControlClass or CCControlButtonClass,
 * and names they do not know go down to the parent parser class. State children add to the
 * enclosing button's prototype while their attributes are read, whereas size, margin and event
 * children only collect values, which the button's end handler turns into a prop. Nothing touches
 * a button until a prop's Apply runs, and there a target of the wrong type is passed over.
 */
#include "CCLReader/CCLControlElemParser.h"

#include <cstdio>

#include "CCExtCore/CCScriptBind.h"
#include "CCLReader/CCLLabelElemParser.h"
#include "GUI/CCControlExtension/CCControlEventHandler.h"
#include "cocoa/CCString.h"
#include "platform/CCCommon.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "support/CCSaturate.h"
#include "support/ccLoaderLimits.h"

namespace stage2d {
namespace extension {

namespace {

// Names the handlers bound into script objects, across every layout.
int s_nEventHandlerCount = 0;

} // namespace

// ------------------------------------------------------------ control

void CCControlClass::AddEnabledProp(bool enabled)
{
    AddNewProp<EnabledProp>(enabled);
}

void CCControlClass::AddSelectedProp(bool selected)
{
    AddNewProp<SelectedProp>(selected);
}

void CCControlClass::AddHighlightedProp(bool highlighted)
{
    AddNewProp<HighlightedProp>(highlighted);
}

// ------------------------------------------------------------ button

void CCControlButtonClass::ApplyToState(CCControlButton* button, CCControlState state, const Title& value)
{
    button->setTitleForState(CCString::create(value.text), state);
}

void CCControlButtonClass::ApplyToState(CCControlButton* button, CCControlState state, const TitleBMFont& value)
{
    // The test comes before the setter, so a bad file leaves the state's title font as it was.
    if (CCLabelBMFontClass::IsFntFileLoadable(value.file)) {
        button->setTitleBMFontForState(value.file.c_str(), state);
    }
}

void CCControlButtonClass::ApplyToState(CCControlButton* button, CCControlState state, const TitleTTFSize& value)
{
    button->setTitleTTFSizeForState(value.size, state);
}

void CCControlButtonClass::ApplyToState(CCControlButton* button, CCControlState state, const TitleColor& value)
{
    button->setTitleColorForState(value.color, state);
}

void CCControlButtonClass::ApplyToState(CCControlButton* button, CCControlState state,
                                        const BackgroundSpriteFrame& value)
{
    if (CCSpriteFrame* frame = CCSpriteFrame::create(value.frame.c_str())) {
        button->setBackgroundSpriteFrameForState(frame, state);
    }
}

void CCControlButtonClass::CCControlButtonMargin::Apply(CCObject* target, CCObject* param)
{
    if (CCControlButton* button = dynamic_cast<CCControlButton*>(target)) {
        // The margins are kept as floats until here. Casting a float beyond int's range is
        // undefined in C++, so the conversion goes through ccSaturateInt and not a plain cast.
        button->setMargins(ccSaturateInt(m_fHorizontal), ccSaturateInt(m_fVertical));
    }
}

void CCControlButtonClass::ControlEventHandlerProp::Apply(CCObject* target, CCObject* param)
{
    CCControl* control = dynamic_cast<CCControl*>(target);
    CCScriptBind* bind = CCNodeCreateParam::BindOf(param);
    CCScriptExtend* extend = CCScriptExtend::SharedScriptExtend();
    // A layout walked without an owner binding, or a program without a script extension, still
    // gets its button; only the event connection is left out.
    if (!control || !bind || !extend) {
        return;
    }
    CCControlEventHandler* handler = extend->CreateControlEventHandler(bind->GetFunction(m_strName));
    if (!handler) {
        return;
    }
    handler->RegistControlEvents(control, m_uMask);
    char name[32];
    // The counter moves on only once a handler exists, giving "__event_handler_0", then
    // "__event_handler_1". Names must differ because several buttons can bind into one script
    // object, and a repeated name would compete for the same member. The prefix is 16 characters,
    // so even an 11-character int and the terminator make 28, within the 32 of the buffer.
    snprintf(name, sizeof(name), "__event_handler_%d", s_nEventHandlerCount++);
    // the script object takes over the one reference
    bind->BindMemberAndTakeOwner(name, handler, "CCControlEventHandler");
}

CCControlButtonClass* CCControlButtonClass::create()
{
    return CreateAutoreleased<CCControlButtonClass>();
}

CCNode* CCControlButtonClass::CreateNode()
{
    return CCControlButton::create();
}

uint64_t CCControlButtonClass::GetNodeCost()
{
    // Title and size carry over from prop to prop, whatever state each belongs to. With text "OK"
    // followed by fontSize 20, "OK" is charged at size 12 and again at 20; with the two swapped,
    // an empty title is charged at 20 and then "OK" at 20. The order of the chain therefore
    // changes the result.
    uint64_t cost = 1 + kLayoutButtonCost;
    std::string title;
    float size = 12;
    // a title, or its size, set on a state draws the title again
    ForEachChainProp([&](CCCustomProp* prop) {
        if (StateTitleProp* text = dynamic_cast<StateTitleProp*>(prop)) {
            title = text->GetValue().text;
        } else if (StateTitleTTFSizeProp* titleSize = dynamic_cast<StateTitleTTFSizeProp*>(prop)) {
            size = titleSize->GetValue().size;
        } else {
            // Props other than title text and title size, such as colours, bitmap fonts and
            // backgrounds, add nothing to the cost.
            return;
        }
        cost = CCInstanceCount<CCNodeClass>::Add(cost, TextDrawingCost(title, size, CCSizeZero));
    });
    return cost;
}

void CCControlButtonClass::AddZoomOnTouchDownProp(bool zoom)
{
    AddNewProp<ZoomOnTouchDownProp>(zoom);
}

void CCControlButtonClass::AddAdjustBackgroundImageProp(bool adjust)
{
    AddNewProp<AdjustBackgroundImageProp>(adjust);
}

void CCControlButtonClass::AddStateTitleProp(CCControlState state, const std::string& title)
{
    // The wrapper struct picks both the StateProp type and the ApplyToState overload. Title,
    // TitleBMFont and BackgroundSpriteFrame each hold a single string, so passing bare strings
    // would make them one and the same prop type, and GetNodeCost could not tell them apart
    // either.
    AddNewProp<StateTitleProp>(state, Title{title});
}

void CCControlButtonClass::AddStateTitleBMFontProp(CCControlState state, const std::string& file)
{
    AddNewProp<StateTitleBMFontProp>(state, TitleBMFont{file});
}

void CCControlButtonClass::AddStateTitleTTFSizeProp(CCControlState state, float size)
{
    AddNewProp<StateTitleTTFSizeProp>(state, TitleTTFSize{size});
}

void CCControlButtonClass::AddStateTitleColorProp(CCControlState state, const ccColor3B& color)
{
    AddNewProp<StateTitleColorProp>(state, TitleColor{color});
}

void CCControlButtonClass::AddStateBackgroundSpriteFrameProp(CCControlState state, const std::string& frame)
{
    AddNewProp<StateBackgroundSpriteFrameProp>(state, BackgroundSpriteFrame{frame});
}

void CCControlButtonClass::AddPreferredSizeProp(const CCSize& size)
{
    AddNewProp<PreferredSizeProp>(size);
}

void CCControlButtonClass::AddMarginProp(float horizontal, float vertical)
{
    AddNewProp<CCControlButtonMargin>(horizontal, vertical);
}

void CCControlButtonClass::AddControlEventHandlerProp(unsigned int mask, const std::string& name)
{
    AddNewProp<ControlEventHandlerProp>(mask, name);
}

// ------------------------------------------------------------ parsers

void CCLControlElemParser::ParseProp(CCProp& prop)
{
    // The cast gives null when the prototype is missing or is not a control, and then even
    // "enabled" goes to the layer parser.
    CCControlClass* cls = dynamic_cast<CCControlClass*>(m_pNodeClass);
    const std::string& name = prop.m_strName;
    if (!cls) {
        CCLLayerRGBAElemParser::ParseProp(prop);
    } else if (name == "enabled") {
        cls->AddEnabledProp(ParseBool(prop.m_strValue));
    } else if (name == "selected") {
        cls->AddSelectedProp(ParseBool(prop.m_strValue));
    } else if (name == "highLighted") {
        // Names are compared exactly, so the capital L matters: "highlighted" would go on to the
        // layer parser.
        cls->AddHighlightedProp(ParseBool(prop.m_strValue));
    } else {
        CCLLayerRGBAElemParser::ParseProp(prop);
    }
}

CCNodeClass* CCLControlButtonElemParser::CreateNode(CCPropList& props)
{
    return CCControlButtonClass::create();
}

void CCLControlButtonElemParser::ParseProp(CCProp& prop)
{
    CCControlButtonClass* cls = dynamic_cast<CCControlButtonClass*>(m_pNodeClass);
    const std::string& name = prop.m_strName;
    if (!cls) {
        CCLControlElemParser::ParseProp(prop);
    } else if (name == "zoomEnabled") {
        cls->AddZoomOnTouchDownProp(ParseBool(prop.m_strValue));
    } else if (name == "adjust") {
        cls->AddAdjustBackgroundImageProp(ParseBool(prop.m_strValue));
    } else {
        CCLControlElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCLControlButtonElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    struct StateElement {
        const char* name;
        CCControlState state;
    };
    // Element names differ from the state names: "Active" stands for the highlighted state and
    // "Disable" for the disabled one. A further state needs only a row here.
    static const StateElement kStates[] = {
        {"Normal", CCControlStateNormal},
        {"Active", CCControlStateHighlighted},
        {"Disable", CCControlStateDisabled},
        {"Selected", CCControlStateSelected},
    };
    for (const StateElement& element : kStates) {
        if (name == element.name) {
            // Built by hand because the constructor needs the state. No end handler is set, since
            // the state parser writes its props to the prototype itself.
            CCLButtonStateElemParser* parser = new CCLButtonStateElemParser(element.state);
            parser->autorelease();
            return parser;
        }
    }
    if (name == "PreSize") {
        // The child only stores its numbers, so the handler chosen here is what carries them to
        // the prototype. "Margin" uses the same parser type as "PreSize", and the handler alone
        // decides which prop results.
        SetEndChildHandler(endchildelement_selector(CCLControlButtonElemParser::EndPreSizeElement));
        return CreateAutoreleased<CCLButtonPreSizeElemParser>();
    }
    if (name == "Margin") {
        SetEndChildHandler(endchildelement_selector(CCLControlButtonElemParser::EndMarginElement));
        return CreateAutoreleased<CCLButtonMarginElemParser>();
    }
    if (name == "Event") {
        SetEndChildHandler(endchildelement_selector(CCLControlButtonElemParser::EndEventElement));
        return CreateAutoreleased<CCLButtonEventElemParser>();
    }
    return CCLControlElemParser::StartChildElement(name, props);
}

void CCLControlButtonElemParser::EndPreSizeElement(const std::string& name, CCXmlElemParser* child)
{
    CCControlButtonClass* cls = dynamic_cast<CCControlButtonClass*>(m_pNodeClass);
    CCLButtonPreSizeElemParser* size = dynamic_cast<CCLButtonPreSizeElemParser*>(child);
    if (cls && size) {
        // A missing side counts as 0: w="120" alone gives a preferred size of 120 by 0. The given
        // flags are not consulted here.
        cls->AddPreferredSizeProp(CCSize(size->m_fWidth, size->m_fHeight));
    }
}

void CCLControlButtonElemParser::EndMarginElement(const std::string& name, CCXmlElemParser* child)
{
    CCControlButtonClass* cls = dynamic_cast<CCControlButtonClass*>(m_pNodeClass);
    CCLButtonMarginElemParser* margin = dynamic_cast<CCLButtonMarginElemParser*>(child);
    if (cls && margin) {
        // Here "w" is the horizontal margin and "h" the vertical one.
        cls->AddMarginProp(margin->m_fWidth, margin->m_fHeight);
    }
}

void CCLControlButtonElemParser::EndEventElement(const std::string& name, CCXmlElemParser* child)
{
    CCControlButtonClass* cls = dynamic_cast<CCControlButtonClass*>(m_pNodeClass);
    CCLButtonEventElemParser* event = dynamic_cast<CCLButtonEventElemParser*>(child);
    if (cls && event) {
        // The handler is still just a name at this point; it is looked up in the owner binding
        // each time the prop is applied, so one prototype can serve several script objects.
        cls->AddControlEventHandlerProp(event->m_uMask, event->m_strHandler);
    }
}

void CCLButtonStateElemParser::ParseProp(CCProp& prop)
{
    // A state element has no prototype of its own, so it reaches for the one held by its parent,
    // the button's parser. That prototype must exist before the state's attributes are read.
    CCLNodeElemParser* owner = dynamic_cast<CCLNodeElemParser*>(GetParent());
    CCControlButtonClass* cls = owner ? dynamic_cast<CCControlButtonClass*>(owner->GetNodeClass()) : nullptr;
    const std::string& name = prop.m_strName;
    const std::string& value = prop.m_strValue;
    if (!cls) {
        CCXmlElemParser::ParseProp(prop);
    } else if (name == "text") {
        cls->AddStateTitleProp(m_uState, value);
    } else if (name == "fntFile") {
        cls->AddStateTitleBMFontProp(m_uState, value);
    } else if (name == "fontSize") {
        float size = 0.0f;
        // The prop is added only when the range check accepts the value, so a rejected size leaves
        // the state's title size alone and adds no drawing cost.
        if (CCLNodeElemParser::ParseFloatInRange(GetElemName(), prop, 0.0f, kLayoutMaxFontSize, size)) {
            cls->AddStateTitleTTFSizeProp(m_uState, size);
        }
    } else if (name == "color") {
        cls->AddStateTitleColorProp(m_uState, CCLNodeElemParser::ParseColor(value));
    } else if (name == "file") {
        // The frame name is stored unchecked; whether a frame can be made from it shows only when
        // the prop is applied.
        cls->AddStateBackgroundSpriteFrameProp(m_uState, value);
    } else if (name != "anchorPoint") {
        CCXmlElemParser::ParseProp(prop);
    }
}

void CCLButtonPreSizeElemParser::ParseProp(CCProp& prop)
{
    if (prop.m_strName == "w") {
        // The flag separates w="0" from no "w" at all, which the width alone cannot show, as it
        // starts at 0.
        m_bWidthGiven = true;
        m_fWidth = CCLNodeElemParser::ParseFloat(prop.m_strValue);
    } else if (prop.m_strName == "h") {
        m_bHeightGiven = true;
        m_fHeight = CCLNodeElemParser::ParseFloat(prop.m_strValue);
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

void CCLButtonEventElemParser::ParseProp(CCProp& prop)
{
    if (prop.m_strName == "value") {
        // The number is a set of bits, so value="5" asks for the events of bits 1 and 4 with one
        // handler.
        m_uMask = static_cast<unsigned int>(CCLNodeElemParser::ParseInt(prop.m_strValue));
    } else if (prop.m_strName == "handler") {
        m_strHandler = prop.m_strValue;
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

} // namespace extension
} // namespace stage2d
