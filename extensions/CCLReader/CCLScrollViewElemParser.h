#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLSCROLLVIEWELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLSCROLLVIEWELEMPARSER_H

// The "ScrollView" element, a scrolling viewport whose children go into its
// container, and the "TableViewCell" element, the prototype of table cells
// that scripts fill in. The script table view's element builds on both.

#include "CCExtCore/CCUDim.h"
#include "CCLReader/CCLLayerElemParser.h"
#include "GUI/CCScrollView/CCScrollView.h"
#include "GUI/CCScrollView/CCTableViewCell.h"

namespace stage2d {
namespace extension {

class CCScrollViewClass : public CCLayerClass {
public:
    typedef CCSetterProp<CCScrollView, CCScrollViewDirection, CCScrollViewDirection, &CCScrollView::setDirection>
        DirectionProp;
    typedef CCSetterProp<CCScrollView, bool, bool, &CCScrollView::setClippingToBounds> ClippingToBoundsProp;
    typedef CCSetterProp<CCScrollView, bool, bool, &CCScrollView::setBounceable> BounceableProp;
    typedef CCSetterProp<CCScrollView, bool, bool, &CCScrollView::setScrollingEnabled> ScrollingEnabledProp;

    // The view size (and content size), relative to the layout size of
    // each instancing.
    class ViewSizeProp : public CCCustomProp {
    public:
        explicit ViewSizeProp(const CCUSize& size) : m_size(size) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        CCUSize m_size;
    };

    static CCScrollViewClass* create();

    virtual const char* GetClassType() const override { return "CCScrollView"; }
    virtual CCNode* CreateNode() override;

    void AddDirectionProp(CCScrollViewDirection direction);
    void AddClippingToBoundsProp(bool clipping);
    void AddBounceableProp(bool bounceable);
    void AddScrollingEnabledProp(bool enabled);
    void AddViewSizeProp(const CCUSize& size);
};

class CCTableViewCellClass : public CCNodeClass {
public:
    static CCTableViewCellClass* create();

    virtual const char* GetClassType() const override { return "CCTableViewCell"; }
    virtual CCNode* CreateNode() override;
};

// "ScrollView": "direction", "clipsToBounds", "bounces", "scroll", then the
// layer element's attributes; the child "ViewSize", then the Node element's
// children (not the layer's "TouchScript").
class CCLScrollViewElemParser : public CCLLayerElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;

    void EndViewSizeElement(const std::string& name, CCXmlElemParser* child);
};
CC_XML_ELEM_PARSER_FACTORY(CCLScrollViewElemParser);

// "TableViewCell": the Node element's attributes and children.
class CCLTableViewCellElemParser : public CCLNodeElemParser {
public:
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLTableViewCellElemParser);

} // namespace extension
} // namespace stage2d

#endif
