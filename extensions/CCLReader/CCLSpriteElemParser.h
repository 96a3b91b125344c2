#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLSPRITEELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLSPRITEELEMPARSER_H

// The "Sprite" element with its "Frame" and "Rect" children, and the
// "SpriteBatchNode" element. Frames are looked up at every instancing, not
// when the layout is read, so a layout may be read before its sheets load.

#include <string>

#include "CCExtCore/CCUDim.h"
#include "CCLReader/CCLBlendFuncElemParser.h"
#include "CCLReader/CCLNodeRGBAElemParser.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteBatchNode.h"

namespace stage2d {
namespace extension {

class CCSpriteClass : public CCNodeRGBAClass, public CCTextureProtocolInterface<CCSpriteClass, CCSprite> {
public:
    // The frame, looked up again at each instancing; a frame that cannot be
    // found leaves the sprite as it is.
    class DisplayFrameProp : public SpriteFramePropBase {
    public:
        DisplayFrameProp(const std::string& sheet, const std::string& frame) : SpriteFramePropBase(sheet, frame) {}
        virtual void Apply(CCObject* target, CCObject* param) override;
    };

    // The part of the texture shown, relative to the layout size.
    class TextureRectProp : public CCCustomProp {
    public:
        explicit TextureRectProp(const CCURect& rect) : m_rect(rect) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        CCURect m_rect;
    };

    static CCSpriteClass* create();

    virtual const char* GetClassType() const override { return "CCSprite"; }
    virtual CCNode* CreateNode() override;

    void AddDisplayFrameProp(const std::string& file, const std::string& sheet);
    void AddTextureRectProp(const CCURect& rect);
};

// The creation parameters of the batch node elements, "texture" and
// "capacity": they belong to the prototype that names them, so an
// inheriting prototype uses its own.
class CCBatchNodeParams {
public:
    explicit CCBatchNodeParams(unsigned int capacity) : m_uCapacity(capacity) {}

    // Reads "texture" or "capacity" (logged when refused) of the element the
    // parser reads; false for any other attribute.
    bool ParseProp(const CCLNodeElemParser& parser, const CCProp& prop);
    // The image of the texture file from the texture cache, or null (no
    // file, or one that does not load).
    CCTexture2D* LoadTexture() const;

    void SetTextureFile(const std::string& file) { m_strTextureFile = file; }
    const std::string& GetTextureFile() const { return m_strTextureFile; }
    void SetCapacity(unsigned int capacity) { m_uCapacity = capacity; }
    unsigned int GetCapacity() const { return m_uCapacity; }

private:
    std::string m_strTextureFile;
    unsigned int m_uCapacity;
};

// A batch node over one texture.
class CCSpriteBatchNodeClass : public CCNodeClass,
                               public CCTextureProtocolInterface<CCSpriteBatchNodeClass, CCSpriteBatchNode>,
                               public CCBatchNodeParams {
public:
    // Capacity 0 is the batch node's default.
    CCSpriteBatchNodeClass() : CCBatchNodeParams(0) {}

    static CCSpriteBatchNodeClass* create();

    virtual const char* GetClassType() const override { return "CCSpriteBatchNode"; }
    // A texture that does not load gives a batch node without texture.
    virtual CCNode* CreateNode() override;
};

// "Sprite": NodeRGBA's attributes; children "Frame", "Rect", "Blend" and
// the Node element's.
class CCLSpriteElemParser : public CCLTextureProtocolElemParser<CCLNodeRGBAElemParser, CCSpriteClass> {
public:
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;

    void EndFrameElement(const std::string& name, CCXmlElemParser* child);
    void EndRectElement(const std::string& name, CCXmlElemParser* child);
};
CC_XML_ELEM_PARSER_FACTORY(CCLSpriteElemParser);

// "Frame": "file" (an image, a frame of the sheet, or "sheet?frame") and
// "sheet".
class CCLSpriteFrameElemParser : public CCXmlElemParser {
public:
    static CCLSpriteFrameElemParser* Create();
    virtual void ParseProp(CCProp& prop) override;

    const std::string& GetFile() const { return m_strFile; }
    const std::string& GetSheet() const { return m_strSheet; }

private:
    std::string m_strFile;
    std::string m_strSheet;
};

// "SpriteBatchNode": the Node element, "texture", "capacity" and "Blend".
class CCLSpriteBatchNodeElemParser
    : public CCLTextureProtocolElemParser<CCLNodeElemParser, CCSpriteBatchNodeClass> {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLSpriteBatchNodeElemParser);

} // namespace extension
} // namespace stage2d

#endif
