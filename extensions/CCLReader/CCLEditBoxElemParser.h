#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLEDITBOXELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLEDITBOXELEMPARSER_H

// The "EditBox" element: a button element (an edit box is a button) plus
// the field's size, text, fonts, placeholder, keyboard settings and script
// handler.

#include <string>

#include "CCLReader/CCLControlElemParser.h"
#include "GUI/CCEditBox/CCEditBox.h"

namespace stage2d {
namespace extension {

// A button prototype, so the button element's props apply to its edit
// boxes as they are: edit boxes are buttons.
class CCEditBoxClass : public CCControlButtonClass {
public:
    typedef CCStringSetterProp<CCEditBox, &CCEditBox::setText> TextProp;
    typedef CCStringSetterProp<CCEditBox, &CCEditBox::setFontName> FontNameProp;
    typedef CCSetterProp<CCEditBox, int, int, &CCEditBox::setFontSize> FontSizeProp;
    typedef CCSetterProp<CCEditBox, ccColor3B, const ccColor3B&, &CCEditBox::setFontColor> FontColorProp;
    typedef CCStringSetterProp<CCEditBox, &CCEditBox::setPlaceholderFontName> PlaceholderFontNameProp;
    typedef CCSetterProp<CCEditBox, int, int, &CCEditBox::setPlaceholderFontSize> PlaceholderFontSizeProp;
    typedef CCSetterProp<CCEditBox, ccColor3B, const ccColor3B&, &CCEditBox::setPlaceholderFontColor>
        PlaceholderFontColorProp;
    typedef CCStringSetterProp<CCEditBox, &CCEditBox::setPlaceHolder> PlaceHolderProp;
    typedef CCSetterProp<CCEditBox, EditBoxInputFlag, EditBoxInputFlag, &CCEditBox::setInputFlag> InputFlagProp;
    typedef CCSetterProp<CCEditBox, EditBoxInputMode, EditBoxInputMode, &CCEditBox::setInputMode> InputModeProp;
    typedef CCSetterProp<CCEditBox, int, int, &CCEditBox::setMaxLength> MaxLengthProp;
    typedef CCSetterProp<CCEditBox, KeyboardReturnType, KeyboardReturnType, &CCEditBox::setReturnType>
        ReturnTypeProp;
    typedef ScriptHandlerProp<CCEditBox, &CCEditBox::registerScriptEditBoxHandler> EventHandlerProp;

    CCEditBoxClass() : m_editSize(120, 24) {}

    static CCEditBoxClass* create();

    virtual const char* GetClassType() const override { return "CCEditBox"; }
    // A button's, its labels, and each drawing of its text or placeholder.
    virtual uint64_t GetNodeCost() override;
    // Of the edit size, over an empty nine-slice background.
    virtual CCNode* CreateNode() override;

    // Not a prop: read when each edit box is made.
    void SetEditSize(const CCSize& size) { m_editSize = size; }
    const CCSize& GetEditSize() const { return m_editSize; }

    void AddTextProp(const std::string& text);
    void AddFontNameProp(const std::string& name);
    void AddFontSizeProp(int size);
    void AddFontColorProp(const ccColor3B& color);
    void AddPlaceholderFontNameProp(const std::string& name);
    void AddPlaceholderFontSizeProp(int size);
    void AddPlaceholderFontColorProp(const ccColor3B& color);
    void AddPlaceHolderProp(const std::string& text);
    void AddInputFlagProp(EditBoxInputFlag flag);
    void AddInputModeProp(EditBoxInputMode mode);
    void AddMaxLengthProp(int length);
    void AddReturnTypeProp(KeyboardReturnType type);
    void AddEventHandlerProp(const std::string& name);

private:
    CCSize m_editSize;
};

// "EditBox": the field's attributes first, then the button's; the child
// "EditSize", then the button's children.
class CCLEditBoxElemParser : public CCLControlButtonElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;

    void EndEditSizeElement(const std::string& name, CCXmlElemParser* child);
};
CC_XML_ELEM_PARSER_FACTORY(CCLEditBoxElemParser);

} // namespace extension
} // namespace stage2d

#endif
