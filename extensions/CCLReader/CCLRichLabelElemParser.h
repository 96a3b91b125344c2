#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLRICHLABELELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLRICHLABELELEMPARSER_H

// The "RichLabel" element: the layer element plus the label's font, text,
// sizing and a link delegate that calls a member function of the script
// object the label is bound into.

#include <string>

#include "CCExtCore/CCUDim.h"
#include "CCLReader/CCLLayerElemParser.h"
#include "GUI/CCLabel/CCRichLabel.h"

namespace stage2d {
namespace extension {

class CCRichLabelClass : public CCLayerClass {
public:
    typedef CCStringSetterProp<CCRichLabel, &CCRichLabel::setFontName> FontNameProp;
    typedef CCSetterProp<CCRichLabel, float, float, &CCRichLabel::setFontSize> FontSizeProp;
    typedef CCSetterProp<CCRichLabel, float, float, &CCRichLabel::setLineSpace> LineSpaceProp;
    typedef CCStringSetterProp<CCRichLabel, &CCRichLabel::setString> StringProp;
    typedef CCSetterProp<CCRichLabel, bool, bool, &CCRichLabel::autoContentWidth> AutoContentWidthProp;
    typedef CCSetterProp<CCRichLabel, bool, bool, &CCRichLabel::autoContentHeight> AutoContentHeightProp;

    class FontColorProp : public CCCustomProp {
    public:
        explicit FontColorProp(const ccColor3B& color) : m_color(color) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        ccColor3B m_color;
    };

    // The layout box, relative to the layout size.
    class DimensionsProp : public CCCustomProp {
    public:
        explicit DimensionsProp(const CCUSize& size) : m_size(size) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        CCUSize m_size;
    };

    // A link listener calling the named member function (none when the name
    // is empty) of the script object the walk binds into.
    class DelegateProp : public CCCustomProp {
    public:
        explicit DelegateProp(const std::string& name) : m_strName(name) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        std::string m_strName;
    };

    static CCRichLabelClass* create();

    virtual const char* GetClassType() const override { return "CCRichLabel"; }
    // The label and its rows' container: what its rows make is charged as
    // they are made (the markup's runs may be of any size, its tags drawn
    // as nothing).
    virtual uint64_t GetNodeCost() override;
    virtual CCNode* CreateNode() override;
    // Its rows are made once its props have set its text, size and box, as
    // they are laid out, within the instancing (a visible label's; an
    // invisible one makes them at its first visit).
    virtual void EndProps(CCNode* node) override;

    void AddFontNameProp(const std::string& name);
    void AddFontSizeProp(float size);
    void AddFontColorProp(const ccColor3B& color);
    void AddLineSpaceProp(float space);
    void AddStringProp(const std::string& text);
    void AddAutoContentWidthProp(bool on);
    void AddAutoContentHeightProp(bool on);
    void AddDimensionsProp(const CCUSize& size);
    void AddDelegateProp(const std::string& name);
};

// "RichLabel": "fontName", "fontSize", "fontColor", "lineSpace", "text",
// "autoWidth", "autoHeight", then the layer element's; children "Dim",
// "Delegate", "Text", then the layer element's.
class CCLRichLabelElemParser : public CCLLayerElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;

    void EndDimElement(const std::string& name, CCXmlElemParser* child);
    void EndDelegateElement(const std::string& name, CCXmlElemParser* child);
    void EndTextElement(const std::string& name, CCXmlElemParser* child);
};
CC_XML_ELEM_PARSER_FACTORY(CCLRichLabelElemParser);

// "Delegate": "link", the member function's name.
class CCLRichLabelDelegateElemParser : public CCXmlElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;

    const std::string& GetLink() const { return m_strLink; }

private:
    std::string m_strLink;
};

} // namespace extension
} // namespace stage2d

#endif
