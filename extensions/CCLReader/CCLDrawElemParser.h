#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLDRAWELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLDRAWELEMPARSER_H

// Elements whose nodes take other content: "ProgressTimer" (drawn from its
// "Sprite" child), "DrawNode" (shapes listed in "Shapes") and
// "ClippingNode" (children clipped to the node element in "Stencil"). The
// sprite and the stencil are prototypes of their own, instanced anew for
// every instance of the outer element.

#include <vector>

#include "CCLReader/CCLNodeRGBAElemParser.h"
#include "draw_nodes/CCDrawNode.h"
#include "misc_nodes/CCClippingNode.h"
#include "misc_nodes/CCProgressTimer.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ progress

class CCProgressTimerClass : public CCNodeRGBAClass {
public:
    // The timer keeps its geometry until its percentage changes, and a new
    // sprite, type or direction drops it: after each of those the geometry
    // is rebuilt at the current percentage, so a layout's timer draws at the
    // percentage it gives whatever the order of its settings.
    static void RebuildGeometry(CCProgressTimer* timer);

    template <class Value, class Arg, void (CCProgressTimer::*Setter)(Arg)>
    class GeometryProp : public CCCustomProp {
    public:
        explicit GeometryProp(const Value& value) : m_value(value) {}
        virtual void Apply(CCObject* target, CCObject* param) override
        {
            if (CCProgressTimer* timer = dynamic_cast<CCProgressTimer*>(target)) {
                (timer->*Setter)(m_value);
                RebuildGeometry(timer);
            }
        }
        const Value& GetValue() const { return m_value; }

    private:
        Value m_value;
    };

    // The sprite prototype, instanced without owner and against the window
    // size.
    class SpriteProp : public InstancingProp {
    public:
        explicit SpriteProp(CCNodeClass* spriteClass);
        virtual ~SpriteProp();
        virtual void Apply(CCObject* target, CCObject* param) override;
        virtual CCNodeClass* GetInstancedClass() const override { return m_pSpriteClass; }

    private:
        CCNodeClass* m_pSpriteClass;
    };
    typedef GeometryProp<bool, bool, &CCProgressTimer::setReverseDirection> ReverseDirectionProp;
    typedef GeometryProp<CCProgressTimerType, CCProgressTimerType, &CCProgressTimer::setType> TypeProp;
    typedef CCSetterProp<CCProgressTimer, float, float, &CCProgressTimer::setPercentage> PercentageProp;
    typedef GeometryProp<CCPoint, CCPoint, &CCProgressTimer::setMidpoint> MidpointProp;
    typedef GeometryProp<CCPoint, CCPoint, &CCProgressTimer::setBarChangeRate> BarChangeRateProp;

    static CCProgressTimerClass* create();

    virtual const char* GetClassType() const override { return "CCProgressTimer"; }
    // Without sprite until a sprite prop applies.
    virtual CCNode* CreateNode() override;

    void AddSpriteProp(CCNodeClass* spriteClass);
    void AddReverseDirectionProp(bool reverse);
    void AddTypeProp(CCProgressTimerType type);
    void AddPercentageProp(float percentage);
    void AddMidpointProp(const CCPoint& midpoint);
    void AddBarChangeRateProp(const CCPoint& rate);
};

// "ProgressTimer": "reverse", "progressType" ("radial" or "bar"),
// "percent", then the Node element's attributes (not the colour ones);
// children "Sprite", "MidPoint", "ChangeRate", then the Node element's.
class CCLProgressTimerElemParser : public CCLNodeRGBAElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;

    void EndSpriteElement(const std::string& name, CCXmlElemParser* child);
    void EndMidPointElement(const std::string& name, CCXmlElemParser* child);
    void EndChangeRateElement(const std::string& name, CCXmlElemParser* child);
};
CC_XML_ELEM_PARSER_FACTORY(CCLProgressTimerElemParser);

// ------------------------------------------------------------ draw node

class CCDrawNodeClass : public CCNodeClass {
public:
    // The shapes as read; a colour not written is black, its alpha 255.
    class DotData : public CCObject {
    public:
        DotData() : m_pos(0, 0), m_fRadius(2.0f), m_color(ccc4(0, 0, 0, 255)) {}
        CCPoint m_pos;
        float m_fRadius;
        ccColor4B m_color;
    };
    class SegmentData : public CCObject {
    public:
        SegmentData() : m_fRadius(2.0f), m_color(ccc4(0, 0, 0, 255)) {}
        std::vector<CCPoint> m_points;
        float m_fRadius;
        ccColor4B m_color;
    };
    class PolygonData : public CCObject {
    public:
        PolygonData() : m_fBorderWidth(2.0f), m_fillColor(ccc4(0, 0, 0, 255)), m_borderColor(ccc4(0, 0, 0, 255)) {}
        std::vector<CCPoint> m_points;
        float m_fBorderWidth;
        ccColor4B m_fillColor;
        ccColor4B m_borderColor;
    };

    // Each draws one shape's data into a draw node: a dot; one segment per
    // pair of consecutive points; a polygon of all points (none: nothing).
    static void DrawShape(CCDrawNode* node, const DotData& data);
    static void DrawShape(CCDrawNode* node, const SegmentData& data);
    static void DrawShape(CCDrawNode* node, const PolygonData& data);

    // Each holds its data (retained, may be null) and draws it into every
    // instance.
    template <class Data>
    class ShapeProp : public CCCustomProp {
    public:
        explicit ShapeProp(Data* data) : m_pData(data) { CC_SAFE_RETAIN(m_pData); }
        virtual ~ShapeProp() { CC_SAFE_RELEASE(m_pData); }
        virtual void Apply(CCObject* target, CCObject* param) override
        {
            CCDrawNode* node = dynamic_cast<CCDrawNode*>(target);
            if (node && m_pData) {
                DrawShape(node, *m_pData);
            }
        }

    private:
        Data* m_pData;
    };
    typedef ShapeProp<DotData> DotProp;
    typedef ShapeProp<SegmentData> SegmentProp;
    typedef ShapeProp<PolygonData> PolygonProp;

    static CCDrawNodeClass* create();

    virtual const char* GetClassType() const override { return "CCDrawNode"; }
    virtual CCNode* CreateNode() override;

    void AddDotProp(DotData* data);
    void AddSegmentProp(SegmentData* data);
    void AddPolygonProp(PolygonData* data);
};

// "DrawNode": the Node element and the child "Shapes".
class CCLDrawNodeElemParser : public CCLNodeElemParser {
public:
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLDrawNodeElemParser);

// "Shapes": "Dot", "Segment" and "Polygon" elements in drawing order.
class CCLDrawNodeShapesElemParser : public CCXmlElemParser {
public:
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;

    void EndDotElement(const std::string& name, CCXmlElemParser* child);
    void EndSegmentElement(const std::string& name, CCXmlElemParser* child);
    void EndPolygonElement(const std::string& name, CCXmlElemParser* child);

private:
    CCDrawNodeClass* GetDrawNodeClass() const;
};

// The parser of one shape element: it fills a data object of its own,
// which the shape's prop takes over when the element ends.
template <class Data>
class CCLDrawNodeShapeElemParser : public CCXmlElemParser {
public:
    CCLDrawNodeShapeElemParser() : m_pData(new Data()) {}
    virtual ~CCLDrawNodeShapeElemParser() { CC_SAFE_RELEASE(m_pData); }

    Data* m_pData;

protected:
    // The "Points" child of the shapes that have a point list.
    CCXmlElemParser* StartPointsElement(const std::string& name, std::vector<CCPoint>& points);
};

// "Dot": "x", "y", "radius", "color", "opacity".
class CCLDrawNodeDotElemParser : public CCLDrawNodeShapeElemParser<CCDrawNodeClass::DotData> {
public:
    virtual void ParseProp(CCProp& prop) override;
};

// "Points": "Point" elements ("x", "y"), appended to a point list.
class CCLDrawNodePointsElemParser : public CCXmlElemParser {
public:
    explicit CCLDrawNodePointsElemParser(std::vector<CCPoint>* points) : m_pPoints(points) {}
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;

    void EndPointElement(const std::string& name, CCXmlElemParser* child);

private:
    // The list of the enclosing shape's data, which outlives this parser.
    std::vector<CCPoint>* m_pPoints;
};

template <class Data>
CCXmlElemParser* CCLDrawNodeShapeElemParser<Data>::StartPointsElement(const std::string& name,
                                                                       std::vector<CCPoint>& points)
{
    if (name != "Points") {
        return nullptr;
    }
    CCLDrawNodePointsElemParser* parser = new CCLDrawNodePointsElemParser(&points);
    parser->autorelease();
    return parser;
}

// "Segment": "radius", "color", "opacity"; the child "Points".
class CCLDrawNodeSegmentElemParser : public CCLDrawNodeShapeElemParser<CCDrawNodeClass::SegmentData> {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
};

// "Polygon": "borderWidth", "borderColor", "borderOpacity", "color",
// "opacity"; the child "Points".
class CCLDrawNodePolygonElemParser : public CCLDrawNodeShapeElemParser<CCDrawNodeClass::PolygonData> {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
};

// ------------------------------------------------------------ clipping

class CCClippingNodeClass : public CCNodeClass {
public:
    typedef CCSetterProp<CCClippingNode, bool, bool, &CCClippingNode::setInverted> InvertedProp;
    typedef CCSetterProp<CCClippingNode, GLfloat, GLfloat, &CCClippingNode::setAlphaThreshold> AlphaThresholdProp;

    // The stencil prototype (may be null), instanced with the clipping
    // node's own creation parameter, so its ids go to the same owner.
    class StencilProp : public InstancingProp {
    public:
        explicit StencilProp(CCNodeClass* stencilClass);
        virtual ~StencilProp();
        virtual void Apply(CCObject* target, CCObject* param) override;
        virtual CCNodeClass* GetInstancedClass() const override { return m_pStencilClass; }

    private:
        CCNodeClass* m_pStencilClass;
    };

    static CCClippingNodeClass* create();

    virtual const char* GetClassType() const override { return "CCClippingNode"; }
    // Without stencil until a stencil prop applies.
    virtual CCNode* CreateNode() override;

    void AddInvertedProp(bool inverted);
    void AddAlphaThresholdProp(float threshold);
    void AddStencilProp(CCNodeClass* stencilClass);
};

// "ClippingNode": "invert", "alphaThreshold", the Node element's; the child
// "Stencil", then the Node element's.
class CCLClippingNodeElemParser : public CCLNodeElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLClippingNodeElemParser);

// "Stencil": any node element of the read's element library.
class CCLClippingNodeStencilElemParser : public CCXmlElemParser {
public:
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;

    void EndStencilElement(const std::string& name, CCXmlElemParser* child);
};

} // namespace extension
} // namespace stage2d

#endif
