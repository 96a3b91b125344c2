#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLLABELELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLLABELELEMPARSER_H

// The text elements: "LabelBMFont" (a bitmap-font label on the batch node
// element), "LabelTTF" (a rendered-font label on the sprite element, with
// "Dim", "Stroke" and "Shadow" children) and "TextTTF" (an editable text
// field: LabelTTF plus a placeholder).

#include <string>

#include "CCLReader/CCLSpriteElemParser.h"
#include "label_nodes/CCLabelBMFont.h"
#include "label_nodes/CCLabelTTF.h"
#include "text_input_node/CCTextFieldTTF.h"

namespace stage2d {
namespace extension {

class CCLabelBMFontClass : public CCSpriteBatchNodeClass,
                           public CCRGBAProtocolInterface<CCLabelBMFontClass, CCLabelBMFont> {
public:
    typedef CCStringSetterProp<CCLabelBMFont, &CCLabelBMFont::setString> StringProp;
    typedef CCSetterProp<CCLabelBMFont, float, float, &CCLabelBMFont::setWidth> WidthProp;
    typedef CCSetterProp<CCLabelBMFont, CCTextAlignment, CCTextAlignment, &CCLabelBMFont::setAlignment>
        AlignmentProp;

    // A font that does not load (its file or its page image) is logged and
    // left out: the label keeps the font it has.
    class FntFileProp : public CCCustomProp {
    public:
        explicit FntFileProp(const std::string& file) : m_strFile(file) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        std::string m_strFile;
    };

    static CCLabelBMFontClass* create();

    virtual const char* GetClassType() const override { return "CCLabelBMFont"; }
    // The label, and a sprite for each byte of each text it is given.
    virtual uint64_t GetNodeCost() override;
    // Empty and without font: the texture file and capacity it inherits
    // play no part.
    virtual CCNode* CreateNode() override;

    void AddStringProp(const std::string& text);
    void AddFntFileProp(const std::string& file);
    void AddWidthProp(float width);
    void AddAlignmentProp(CCTextAlignment alignment);

    // Whether the font file and its page image load; logs when not.
    static bool IsFntFileLoadable(const std::string& file);
};

class CCLabelTTFClass : public CCSpriteClass {
public:
    typedef CCStringSetterProp<CCLabelTTF, &CCLabelTTF::setString> StringProp;
    typedef CCStringSetterProp<CCLabelTTF, &CCLabelTTF::setFontName> FontNameProp;
    typedef CCSetterProp<CCLabelTTF, float, float, &CCLabelTTF::setFontSize> FontSizeProp;
    typedef CCSetterProp<CCLabelTTF, CCTextAlignment, CCTextAlignment, &CCLabelTTF::setHorizontalAlignment>
        HorAlignProp;
    typedef CCSetterProp<CCLabelTTF, CCVerticalTextAlignment, CCVerticalTextAlignment,
                         &CCLabelTTF::setVerticalAlignment>
        VerAlignProp;
    typedef CCSetterProp<CCLabelTTF, CCSize, const CCSize&, &CCLabelTTF::setDimensions> DimensionsProp;

    // The fill colour drawn into the texture, redrawn at once.
    class ColorProp : public CCCustomProp {
    public:
        explicit ColorProp(const ccColor3B& color) : m_color(color) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        ccColor3B m_color;
    };

    // Both switch the effect off; the value says whether to redraw at once.
    class DisableShadowProp : public CCCustomProp {
    public:
        explicit DisableShadowProp(bool update) : m_bUpdate(update) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        bool m_bUpdate;
    };
    class DisableStrokeProp : public CCCustomProp {
    public:
        explicit DisableStrokeProp(bool update) : m_bUpdate(update) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        bool m_bUpdate;
    };

    class StrokeProp : public CCCustomProp {
    public:
        StrokeProp(const ccColor3B& color, float size, bool update) : m_color(color), m_fSize(size), m_bUpdate(update)
        {
        }
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        ccColor3B m_color;
        float m_fSize;
        bool m_bUpdate;
    };

    class ShadowProp : public CCCustomProp {
    public:
        ShadowProp(float offsetX, float offsetY, float opacity, float blur)
            : m_offset(offsetX, offsetY), m_fOpacity(opacity), m_fBlur(blur)
        {
        }
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        CCSize m_offset;
        float m_fOpacity;
        float m_fBlur;
    };

    static CCLabelTTFClass* create();

    virtual const char* GetClassType() const override { return "CCLabelTTF"; }
    // Empty, in the default font at size 12.
    virtual CCNode* CreateNode() override;
    // The label's rendering is held while the props apply: each of them
    // (the text, the font, the box, the look) would draw the text again,
    // and only the last drawing stays. It is drawn once, in its box, as
    // they leave it.
    virtual void BeginProps(CCNode* node) override;
    virtual void EndProps(CCNode* node) override;
    // The label, and the one drawing of the text it shows at the end (a
    // text field's placeholder while its text is empty), by the picture it
    // would fill.
    virtual uint64_t GetNodeCost() override;

    void AddStringProp(const std::string& text);
    void AddFontNameProp(const std::string& name);
    void AddFontSizeProp(float size);
    void AddColorProp(const ccColor3B& color);
    void AddDisableShadowProp(bool update);
    void AddDisableStrokeProp(bool update);
    void AddHorAlignProp(CCTextAlignment alignment);
    void AddVerAlignProp(CCVerticalTextAlignment alignment);
    void AddDimensionsProp(const CCSize& size);
    void AddStrokeProp(const ccColor3B& color, float size, bool update);
    void AddShadowProp(float offsetX, float offsetY, float opacity, float blur);
};

class CCTextFieldTTFClass : public CCLabelTTFClass {
public:
    typedef CCStringSetterProp<CCTextFieldTTF, &CCTextFieldTTF::setPlaceHolder> PlaceHolderProp;

    static CCTextFieldTTFClass* create();

    virtual const char* GetClassType() const override { return "CCTextFieldTTF"; }
    // Empty placeholder, the default font at size 12.
    virtual CCNode* CreateNode() override;

    void AddPlaceHolderProp(const std::string& text);
};

// "LabelBMFont": the batch node element's attributes and children, the
// colour attributes, "align", "width", "fntFile" and "text".
class CCLLabelBMFontElemParser : public CCLSpriteBatchNodeElemParser,
                                 public CCLRGBAProtocolElemParser<CCLLabelBMFontElemParser, CCLabelBMFontClass> {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLLabelBMFontElemParser);

// "LabelTTF": the font attributes first, then the sprite element's; the
// children "Dim", "Stroke", "Shadow", then the sprite element's.
class CCLLabelTTFElemParser : public CCLSpriteElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;

    void EndDimElement(const std::string& name, CCXmlElemParser* child);
    void EndStrokeElement(const std::string& name, CCXmlElemParser* child);
    void EndShadowElement(const std::string& name, CCXmlElemParser* child);
};
CC_XML_ELEM_PARSER_FACTORY(CCLLabelTTFElemParser);

// "Stroke": "color", "size", "update"; a node element underneath, so its
// other attributes and children are read (and thrown away) as a Node's.
class CCLLabelTTFStrokeElemParser : public CCLNodeElemParser {
public:
    CCLLabelTTFStrokeElemParser() : m_color(ccc3(0, 0, 0)), m_fSize(2.0f), m_bUpdate(true) {}
    virtual void ParseProp(CCProp& prop) override;

    ccColor3B m_color;
    float m_fSize;
    bool m_bUpdate;
};

// "Shadow": "offsetX", "offsetY", "opacity", "blur".
class CCLLabelTTFShadowElemParser : public CCXmlElemParser {
public:
    CCLLabelTTFShadowElemParser() : m_offset(0, 0), m_fOpacity(0.0f), m_fBlur(0.0f) {}
    virtual void ParseProp(CCProp& prop) override;

    CCSize m_offset;
    float m_fOpacity;
    float m_fBlur;
};

// "TextTTF": "default" (the placeholder), then LabelTTF's.
class CCLTextFieldTTFElemParser : public CCLLabelTTFElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLTextFieldTTFElemParser);

} // namespace extension
} // namespace stage2d

#endif
