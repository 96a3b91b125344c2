#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLSCALE9SPRITEELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLSCALE9SPRITEELEMPARSER_H

// The "Scale9Sprite" element: a nine-slice sprite with its frame, its
// stretch size and its fixed borders, given one by one or as a rectangle.

#include <string>

#include "CCExtCore/CCUDim.h"
#include "CCLReader/CCLControlElemParser.h"
#include "CCLReader/CCLNodeRGBAElemParser.h"
#include "GUI/CCControlExtension/CCScale9Sprite.h"

namespace stage2d {
namespace extension {

class CCScale9SpriteClass : public CCNodeRGBAClass {
public:
    typedef CCSetterProp<CCScale9Sprite, float, float, &CCScale9Sprite::setInsetLeft> InsetLeftProp;
    typedef CCSetterProp<CCScale9Sprite, float, float, &CCScale9Sprite::setInsetRight> InsetRightProp;
    typedef CCSetterProp<CCScale9Sprite, float, float, &CCScale9Sprite::setInsetTop> InsetTopProp;
    typedef CCSetterProp<CCScale9Sprite, float, float, &CCScale9Sprite::setInsetBottom> InsetBottomProp;
    typedef CCSetterProp<CCScale9Sprite, CCSize, CCSize, &CCScale9Sprite::setPreferredSize> PreferredSizeProp;

    // The cap insets, relative to the layout size.
    class CapInsetsProp : public CCCustomProp {
    public:
        explicit CapInsetsProp(const CCURect& rect) : m_rect(rect) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        CCURect m_rect;
    };

    // The frame, looked up at each instancing; none found leaves the sprite
    // as it is. The borders set before it are kept.
    class SpriteFrameProp : public SpriteFramePropBase {
    public:
        SpriteFrameProp(const std::string& sheet, const std::string& frame) : SpriteFramePropBase(sheet, frame) {}
        virtual void Apply(CCObject* target, CCObject* param) override;
    };

    static CCScale9SpriteClass* create();

    virtual const char* GetClassType() const override { return "CCScale9Sprite"; }
    virtual CCNode* CreateNode() override;

    void AddInsetLeftProp(float value);
    void AddInsetRightProp(float value);
    void AddInsetTopProp(float value);
    void AddInsetBottomProp(float value);
    void AddPreferredSizeProp(const CCSize& size);
    void AddCapInsetsProp(const CCURect& rect);
    void AddSpriteFrameProp(const std::string& frame, const std::string& sheet);
};

// "Scale9Sprite": "insertLeft", "insertRight", "insertTop", "insertBottom"
// (so spelled), then NodeRGBA's; children "Frame", "PreSize", "Rect", then
// the Node element's.
class CCLScale9SpriteElemParser : public CCLNodeRGBAElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;

    void EndFrameElement(const std::string& name, CCXmlElemParser* child);
    void EndPreSizeElement(const std::string& name, CCXmlElemParser* child);
    void EndRectElement(const std::string& name, CCXmlElemParser* child);
};
CC_XML_ELEM_PARSER_FACTORY(CCLScale9SpriteElemParser);

// "PreSize" reads as the button's.
typedef CCLButtonPreSizeElemParser CCLScale9SpritePreSizeElemParser;

} // namespace extension
} // namespace stage2d

#endif
