/*
 * Turns "EditBox" layout elements into edit boxes by way of a prototype. While the element is
 * read, the parser claims the field's own attributes, stores them as props on the prototype and
 * passes names it does not know to the button element's parser. The size is the exception: it is a
 * plain field of the prototype, because an edit box needs it at creation, while props act on a box
 * that already exists. The prototype also estimates what an instance costs, by walking those same
 * props and counting the text drawings they cause.
 */
#include "CCLReader/CCLEditBoxElemParser.h"

#include "CCXmlParser/Common/CCCommonElemParser.h"
#include "GUI/CCControlExtension/CCScale9Sprite.h"
#include "support/ccLoaderLimits.h"

namespace stage2d {
namespace extension {

CCEditBoxClass* CCEditBoxClass::create()
{
    return CreateAutoreleased<CCEditBoxClass>();
}

CCNode* CCEditBoxClass::CreateNode()
{
    // The size is read at this moment, so a later SetEditSize affects only the boxes made after
    // it. If none was set, the box is 120 by 24.
    return CCEditBox::create(m_editSize, CCScale9Sprite::create());
}

// Replays the prop chain instead of taking the final values, because setting a text or its size
// draws that text again. Each such prop adds one drawing, with the text and size in force at that
// point of the walk. For example, text "abc", then font size 20, then text "de" adds three
// drawings: "abc" at 12, "abc" at 20 and "de" at 20.
uint64_t CCEditBoxClass::GetNodeCost()
{
    uint64_t cost = CCInstanceCount<CCNodeClass>::Add(CCControlButtonClass::GetNodeCost(), kLayoutEditBoxCost);
    std::string text;
    std::string placeHolder;
    float size = 12;
    float placeHolderSize = 12;
    ForEachChainProp([&](CCCustomProp* prop) {
        // The setter is part of each prop's type, so the casts can tell a text prop from a
        // placeholder prop although both hold a string.
        if (TextProp* value = dynamic_cast<TextProp*>(prop)) {
            text = value->GetValue();
        } else if (FontSizeProp* value = dynamic_cast<FontSizeProp*>(prop)) {
            size = static_cast<float>(value->GetValue());
        } else if (PlaceHolderProp* value = dynamic_cast<PlaceHolderProp*>(prop)) {
            placeHolder = value->GetValue();
            // The placeholder has a text and size of its own and is charged here. The return then
            // skips the charge at the end of the walk, which is for the field's text.
            cost = CCInstanceCount<CCNodeClass>::Add(cost, TextDrawingCost(placeHolder, placeHolderSize, CCSizeZero));
            return;
        } else if (PlaceholderFontSizeProp* value = dynamic_cast<PlaceholderFontSizeProp*>(prop)) {
            placeHolderSize = static_cast<float>(value->GetValue());
            cost = CCInstanceCount<CCNodeClass>::Add(cost, TextDrawingCost(placeHolder, placeHolderSize, CCSizeZero));
            return;
        } else {
            // Without this return, a prop such as a colour or the maximum length would charge the
            // field's text once more.
            return;
        }
        cost = CCInstanceCount<CCNodeClass>::Add(cost, TextDrawingCost(text, size, CCSizeZero));
    });
    return cost;
}

void CCEditBoxClass::AddTextProp(const std::string& text)
{
    AddNewProp<TextProp>(text);
}

void CCEditBoxClass::AddFontNameProp(const std::string& name)
{
    AddNewProp<FontNameProp>(name);
}

void CCEditBoxClass::AddFontSizeProp(int size)
{
    AddNewProp<FontSizeProp>(size);
}

void CCEditBoxClass::AddFontColorProp(const ccColor3B& color)
{
    AddNewProp<FontColorProp>(color);
}

void CCEditBoxClass::AddPlaceholderFontNameProp(const std::string& name)
{
    AddNewProp<PlaceholderFontNameProp>(name);
}

void CCEditBoxClass::AddPlaceholderFontSizeProp(int size)
{
    AddNewProp<PlaceholderFontSizeProp>(size);
}

void CCEditBoxClass::AddPlaceholderFontColorProp(const ccColor3B& color)
{
    AddNewProp<PlaceholderFontColorProp>(color);
}

void CCEditBoxClass::AddPlaceHolderProp(const std::string& text)
{
    AddNewProp<PlaceHolderProp>(text);
}

void CCEditBoxClass::AddInputFlagProp(EditBoxInputFlag flag)
{
    AddNewProp<InputFlagProp>(flag);
}

void CCEditBoxClass::AddInputModeProp(EditBoxInputMode mode)
{
    AddNewProp<InputModeProp>(mode);
}

void CCEditBoxClass::AddMaxLengthProp(int length)
{
    AddNewProp<MaxLengthProp>(length);
}

void CCEditBoxClass::AddReturnTypeProp(KeyboardReturnType type)
{
    AddNewProp<ReturnTypeProp>(type);
}

void CCEditBoxClass::AddEventHandlerProp(const std::string& name)
{
    AddNewProp<EventHandlerProp>(name);
}

CCNodeClass* CCLEditBoxElemParser::CreateNode(CCPropList& props)
{
    return CCEditBoxClass::create();
}

void CCLEditBoxElemParser::ParseProp(CCProp& prop)
{
    CCEditBoxClass* cls = dynamic_cast<CCEditBoxClass*>(m_pNodeClass);
    const std::string& name = prop.m_strName;
    const std::string& value = prop.m_strValue;
    int number = 0;
    // With no edit box prototype there is nothing to hold the field's props, so even names such as
    // "text" go to the button's parser.
    if (!cls) {
        CCLControlButtonElemParser::ParseProp(prop);
    } else if (name == "text") {
        cls->AddTextProp(value);
    } else if (name == "fontName") {
        cls->AddFontNameProp(value);
    } else if (name == "fontSize") {
        cls->AddFontSizeProp(ParseInt(value));
    } else if (name == "fontColor") {
        cls->AddFontColorProp(ParseColor(value));
    } else if (name == "placeHolder") {
        cls->AddPlaceHolderProp(value);
    } else if (name == "placeHolderFontName") {
        cls->AddPlaceholderFontNameProp(value);
    } else if (name == "placeHolderFontSize") {
        cls->AddPlaceholderFontSizeProp(ParseInt(value));
    } else if (name == "placeHolderFontColor") {
        cls->AddPlaceholderFontColorProp(ParseColor(value));
    } else if (name == "inputFlag") {
        // The keyboard settings are numbered enumerations; other numbers
        // name nothing and are refused.
        if (ParseIntInRange(prop, kEditBoxInputFlagPassword, kEditBoxInputFlagInitialCapsAllCharacters, number)) {
            cls->AddInputFlagProp(static_cast<EditBoxInputFlag>(number));
        }
    } else if (name == "inputMode") {
        // The bounds are the first and last modes accepted. A mode numbered above the upper bound
        // stays refused until that bound is moved.
        if (ParseIntInRange(prop, kEditBoxInputModeAny, kEditBoxInputModeSingleLine, number)) {
            cls->AddInputModeProp(static_cast<EditBoxInputMode>(number));
        }
    } else if (name == "maxLen") {
        cls->AddMaxLengthProp(ParseInt(value));
    } else if (name == "returnType") {
        if (ParseIntInRange(prop, kKeyboardReturnTypeDefault, kKeyboardReturnTypeGo, number)) {
            cls->AddReturnTypeProp(static_cast<KeyboardReturnType>(number));
        }
    } else if (name == "eventHandler") {
        cls->AddEventHandlerProp(value);
    } else {
        CCLControlButtonElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCLEditBoxElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name == "EditSize") {
        // The handler is what brings the size back when "EditSize" ends, so it has to be set along
        // with handing out the child's parser.
        SetEndChildHandler(endchildelement_selector(CCLEditBoxElemParser::EndEditSizeElement));
        return CCSizeElemParser::Create();
    }
    return CCLControlButtonElemParser::StartChildElement(name, props);
}

// Stores the size in the prototype's field, so a second "EditSize" replaces the first. If either
// cast fails, the earlier size stays.
void CCLEditBoxElemParser::EndEditSizeElement(const std::string& name, CCXmlElemParser* child)
{
    CCEditBoxClass* cls = dynamic_cast<CCEditBoxClass*>(m_pNodeClass);
    CCSizeElemParser* size = dynamic_cast<CCSizeElemParser*>(child);
    if (cls && size) {
        cls->SetEditSize(size->GetSize());
    }
}

} // namespace extension
} // namespace stage2d
