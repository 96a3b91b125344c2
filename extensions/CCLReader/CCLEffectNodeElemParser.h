#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLEFFECTNODEELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLEFFECTNODEELEMPARSER_H

// Special-purpose nodes: "OutlineSprite" (the sprite element with an
// outline), "MotionStreak" (a fading ribbon whose shape is fixed when it is
// made), "ScreenBorder" (the bars around the design area) and "Win" (a
// window layer that can be disabled).

#include <string>

#include "CCLReader/CCLLayerElemParser.h"
#include "CCLReader/CCLSpriteElemParser.h"
#include "GUI/CCDialog/CCWin.h"
#include "extend_nodes/CCOutlineSprite.h"
#include "extend_nodes/CCScreenBorder.h"
#include "misc_nodes/CCMotionStreak.h"

namespace stage2d {
namespace extension {

class CCOutlineSpriteClass : public CCSpriteClass {
public:
    typedef CCSetterProp<CCOutlineSprite, bool, bool, &CCOutlineSprite::SetOutline> OutlineProp;
    typedef CCSetterProp<CCOutlineSprite, ccColor3B, const ccColor3B&, &CCOutlineSprite::SetOutlineColor>
        OutlineColorProp;

    // A width that is not above 0 is logged and left out: the sprite keeps
    // its width.
    class OutlineWidthProp : public CCCustomProp {
    public:
        explicit OutlineWidthProp(float width) : m_fWidth(width) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        float m_fWidth;
    };

    static CCOutlineSpriteClass* create();

    virtual const char* GetClassType() const override { return "CCOutlineSprite"; }
    // Outline off, width 2, black.
    virtual CCNode* CreateNode() override;

    void AddOutlineProp(bool outline);
    void AddOutlineColorProp(const ccColor3B& color);
    void AddOutlineWidthProp(float width);
};

// Fade, minimum segment, stroke, colour and texture are creation
// parameters of this prototype only: an inheriting prototype uses its own.
class CCMotionStreakClass : public CCNodeRGBAClass,
                            public CCTextureProtocolInterface<CCMotionStreakClass, CCMotionStreak> {
public:
    typedef CCSetterProp<CCMotionStreak, bool, bool, &CCMotionStreak::setFastMode> FastModeProp;
    typedef CCSetterProp<CCMotionStreak, unsigned int, unsigned int, &CCMotionStreak::setTextureDirection>
        TextureDirectionProp;

    CCMotionStreakClass();

    static CCMotionStreakClass* create();

    virtual const char* GetClassType() const override { return "CCMotionStreak"; }
    virtual CCNode* CreateNode() override;

    void AddFastModeProp(bool fastMode);
    void AddTextureDirectionProp(unsigned int direction);

    float m_fFade;
    float m_fMinSeg;
    float m_fStroke;
    ccColor3B m_color;
    std::string m_strTextureFile;
};

class CCScreenBorderClass : public CCNodeClass {
public:
    typedef CCSetterProp<CCScreenBorder, ccColor3B, const ccColor3B&, &CCScreenBorder::setColor> ColorProp;

    // Stored as written; only the low 8 bits of its integer part count.
    class OpacityProp : public CCCustomProp {
    public:
        explicit OpacityProp(float opacity) : m_fOpacity(opacity) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        float m_fOpacity;
    };

    // An image that does not load leaves the border untextured.
    class TextureProp : public CCCustomProp {
    public:
        explicit TextureProp(const std::string& file) : m_strFile(file) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        std::string m_strFile;
    };

    static CCScreenBorderClass* create();

    virtual const char* GetClassType() const override { return "CCScreenBorder"; }
    // Black, opaque, without texture.
    virtual CCNode* CreateNode() override;

    void AddColorProp(const ccColor3B& color);
    void AddOpacityProp(float opacity);
    void AddTextureProp(const std::string& file);
};

class CCWinClass : public CCLayerClass {
public:
    typedef CCSetterProp<CCWin, bool, bool, &CCWin::setEnabled> EnabledProp;

    static CCWinClass* create();

    virtual const char* GetClassType() const override { return "CCWin"; }
    // Enabled until a prop says otherwise.
    virtual CCNode* CreateNode() override;

    void AddEnabledProp(bool enabled);
};

// "OutlineSprite": "outline", "olColor", "olWidth", then the sprite
// element's attributes and children.
class CCLOutlineSpriteElemParser : public CCLSpriteElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLOutlineSpriteElemParser);

// "MotionStreak": "fade", "minSeg", "stroke", "color", "texture",
// "fastMode", "texDir", then "opacity", "opacityCC", "colorCC" and the Node
// element's; children "Blend" and the Node element's.
class CCLMotionStreakElemParser : public CCLTextureProtocolElemParser<CCLNodeRGBAElemParser, CCMotionStreakClass> {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLMotionStreakElemParser);

// "ScreenBorder": "color", "opacity", "texture", then the Node element's.
class CCLScreenBorderElemParser : public CCLNodeElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLScreenBorderElemParser);

// "Win": "enable", then the layer element's attributes and children.
class CCLWinElemParser : public CCLLayerElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLWinElemParser);

} // namespace extension
} // namespace stage2d

#endif
