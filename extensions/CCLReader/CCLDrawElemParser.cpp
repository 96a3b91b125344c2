/*
 * Builds prototypes for progress timers, draw nodes and clipping nodes from layout elements.
 * Attributes become props at once, while child elements are gathered by their own parsers and
 * turned into props by an end handler when they close. A timer's sprite and a clipper's stencil
 * are prototypes themselves: the prop retains the nested class and makes a fresh instance from it
 * on each Apply. Shapes take a longer path, as a container parser finds the draw node's prototype
 * through its parent and adds one prop for each finished shape. Attributes not known here go on to
 * the parent parser class.
 */
#include "CCLReader/CCLDrawElemParser.h"

#include "CCLReader/CCLReader.h"
#include "CCLReader/CCLSpriteElemParser.h"
#include "CCXmlParser/Common/CCCommonElemParser.h"
#include "platform/CCCommon.h"

namespace stage2d {
namespace extension {

namespace {

ccColor4F toColor4F(const ccColor4B& c)
{
    // Dividing by a float keeps the fraction: 128 becomes about 0.502 and 255 exactly 1. Integer
    // division would turn everything below 255 into 0.
    return ccc4f(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// A shape's colour attribute (RRGGBB) or its opacity attribute (an integer,
// only its low 8 bits count: the alpha); false for any other attribute.
bool parseShapeColour(const std::string& name, const std::string& value, const char* colourName,
                      const char* opacityName, ccColor4B& colour)
{
    if (name == colourName) {
        // Only the three colour channels are written, and the opacity branch writes only the
        // alpha, so the two attributes may come in either order without undoing each other.
        const ccColor3B rgb = CCLNodeElemParser::ParseColor(value);
        colour.r = rgb.r;
        colour.g = rgb.g;
        colour.b = rgb.b;
    } else if (name == opacityName) {
        // The cast wraps and does not clamp: opacity 300 becomes 44, and 256 becomes 0, fully
        // transparent.
        colour.a = static_cast<GLubyte>(CCLNodeElemParser::ParseInt(value));
    } else {
        return false;
    }
    // True means the attribute was used up. Callers rely on this to decide whether to pass it on
    // to the base parser.
    return true;
}

} // namespace

// ------------------------------------------------------------ progress

CCProgressTimerClass::SpriteProp::SpriteProp(CCNodeClass* spriteClass) : m_pSpriteClass(spriteClass)
{
    // The nested class comes from a child parser that may go away once the layout is read, so the
    // prop holds its own reference for as long as the prototype may be applied. The destructor
    // gives it back.
    CC_SAFE_RETAIN(m_pSpriteClass);
}

CCProgressTimerClass::SpriteProp::~SpriteProp()
{
    CC_SAFE_RELEASE(m_pSpriteClass);
}

void CCProgressTimerClass::SpriteProp::Apply(CCObject* target, CCObject* param)
{
    CCProgressTimer* timer = dynamic_cast<CCProgressTimer*>(target);
    if (!timer || !m_pSpriteClass) {
        return;
    }
    // Each timer gets a sprite of its own, since a prototype can be applied to many timers. The
    // sprite is made with a null param, unlike the stencil further down, which receives the param
    // of the walk. If no sprite comes out, the timer keeps what it had.
    if (CCSprite* sprite = dynamic_cast<CCSprite*>(m_pSpriteClass->CreateInstance(nullptr))) {
        timer->setSprite(sprite);
        // The timer's geometry is derived from its sprite, so it is built again after the change,
        // and only after setSprite.
        RebuildGeometry(timer);
    }
}

void CCProgressTimerClass::RebuildGeometry(CCProgressTimer* timer)
{
    if (!timer->getSprite()) {
        return;
    }
    // A percentage change is the timer's one way to rebuild.
    const float percentage = timer->getPercentage();
    // The detour value must differ from the current one, or the timer would see no change. At 40
    // it goes to 0 and back to 40; at 0 it goes to 100 and back to 0. The percentage ends where it
    // began.
    timer->setPercentage(percentage > 0 ? 0 : 100);
    timer->setPercentage(percentage);
}

CCProgressTimerClass* CCProgressTimerClass::create()
{
    return CreateAutoreleased<CCProgressTimerClass>();
}

CCNode* CCProgressTimerClass::CreateNode()
{
    // The timer starts without a sprite; SpriteProp supplies one when the layout has a "Sprite"
    // child.
    return CCProgressTimer::create(nullptr);
}

void CCProgressTimerClass::AddSpriteProp(CCNodeClass* spriteClass)
{
    AddNewProp<SpriteProp>(spriteClass);
}

void CCProgressTimerClass::AddReverseDirectionProp(bool reverse)
{
    AddNewProp<ReverseDirectionProp>(reverse);
}

void CCProgressTimerClass::AddTypeProp(CCProgressTimerType type)
{
    AddNewProp<TypeProp>(type);
}

void CCProgressTimerClass::AddPercentageProp(float percentage)
{
    AddNewProp<PercentageProp>(percentage);
}

void CCProgressTimerClass::AddMidpointProp(const CCPoint& midpoint)
{
    AddNewProp<MidpointProp>(midpoint);
}

void CCProgressTimerClass::AddBarChangeRateProp(const CCPoint& rate)
{
    AddNewProp<BarChangeRateProp>(rate);
}

CCNodeClass* CCLProgressTimerElemParser::CreateNode(CCPropList& props)
{
    return CCProgressTimerClass::create();
}

void CCLProgressTimerElemParser::ParseProp(CCProp& prop)
{
    CCProgressTimerClass* cls = dynamic_cast<CCProgressTimerClass*>(m_pNodeClass);
    const std::string& name = prop.m_strName;
    const std::string& value = prop.m_strValue;
    if (!cls) {
        CCLNodeElemParser::ParseProp(prop);
    } else if (name == "reverse") {
        cls->AddReverseDirectionProp(ParseBool(value));
    } else if (name == "progressType") {
        if (value == "radial") {
            cls->AddTypeProp(kCCProgressTimerTypeRadial);
        } else if (value == "bar") {
            cls->AddTypeProp(kCCProgressTimerTypeBar);
        } else {
            // An unknown type is logged and adds no prop, so the timer stays with the type it
            // already has.
            CCLog("ProgressTimer element: invalid progressType %s", value.c_str());
        }
    } else if (name == "percent") {
        cls->AddPercentageProp(ParseFloat(value));
    } else {
        // not the colour attributes: the timer's colour is its sprite's
        CCLNodeElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCLProgressTimerElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name == "Sprite") {
        // Each child gets its own end handler. "MidPoint" and "ChangeRate" share one point parser,
        // so the handler is all that tells their results apart.
        SetEndChildHandler(endchildelement_selector(CCLProgressTimerElemParser::EndSpriteElement));
        return CreateAutoreleased<CCLSpriteElemParser>();
    }
    if (name == "MidPoint") {
        SetEndChildHandler(endchildelement_selector(CCLProgressTimerElemParser::EndMidPointElement));
        return CCPointElemParser::Create();
    }
    if (name == "ChangeRate") {
        SetEndChildHandler(endchildelement_selector(CCLProgressTimerElemParser::EndChangeRateElement));
        return CCPointElemParser::Create();
    }
    return CCLNodeElemParser::StartChildElement(name, props);
}

void CCLProgressTimerElemParser::EndSpriteElement(const std::string& name, CCXmlElemParser* child)
{
    CCProgressTimerClass* cls = dynamic_cast<CCProgressTimerClass*>(m_pNodeClass);
    CCLSpriteElemParser* sprite = dynamic_cast<CCLSpriteElemParser*>(child);
    // A sprite element that ended without a prototype is skipped, so SpriteProp is not created
    // around a null class here.
    if (cls && sprite && sprite->GetNodeClass()) {
        cls->AddSpriteProp(sprite->GetNodeClass());
    }
}

void CCLProgressTimerElemParser::EndMidPointElement(const std::string& name, CCXmlElemParser* child)
{
    CCProgressTimerClass* cls = dynamic_cast<CCProgressTimerClass*>(m_pNodeClass);
    CCPointElemParser* point = dynamic_cast<CCPointElemParser*>(child);
    if (cls && point) {
        cls->AddMidpointProp(point->GetPoint());
    }
}

void CCLProgressTimerElemParser::EndChangeRateElement(const std::string& name, CCXmlElemParser* child)
{
    CCProgressTimerClass* cls = dynamic_cast<CCProgressTimerClass*>(m_pNodeClass);
    CCPointElemParser* point = dynamic_cast<CCPointElemParser*>(child);
    if (cls && point) {
        cls->AddBarChangeRateProp(point->GetPoint());
    }
}

// ------------------------------------------------------------ draw node

void CCDrawNodeClass::DrawShape(CCDrawNode* node, const DotData& data)
{
    node->drawDot(data.m_pos, data.m_fRadius, toColor4F(data.m_color));
}

void CCDrawNodeClass::DrawShape(CCDrawNode* node, const SegmentData& data)
{
    // Starting at 1 pairs each point with the one before it: A, B, C draws A-B and B-C and does
    // not close back to A. With no points or just one the loop never runs, and there is no size()
    // - 1 to wrap around on an empty vector.
    for (size_t i = 1; i < data.m_points.size(); ++i) {
        node->drawSegment(data.m_points[i - 1], data.m_points[i], data.m_fRadius, toColor4F(data.m_color));
    }
}

void CCDrawNodeClass::DrawShape(CCDrawNode* node, const PolygonData& data)
{
    // An empty list is turned away before drawPolygon, which would otherwise get a count of 0 and
    // no usable array.
    if (data.m_points.empty()) {
        return;
    }
    // drawPolygon takes a mutable array; the prototype's stays untouched.
    std::vector<CCPoint> points = data.m_points;
    node->drawPolygon(points.data(), static_cast<unsigned int>(points.size()), toColor4F(data.m_fillColor),
                      data.m_fBorderWidth, toColor4F(data.m_borderColor));
}

CCDrawNodeClass* CCDrawNodeClass::create()
{
    return CreateAutoreleased<CCDrawNodeClass>();
}

CCNode* CCDrawNodeClass::CreateNode()
{
    return CCDrawNode::create();
}

void CCDrawNodeClass::AddDotProp(DotData* data)
{
    AddNewProp<DotProp>(data);
}

void CCDrawNodeClass::AddSegmentProp(SegmentData* data)
{
    AddNewProp<SegmentProp>(data);
}

void CCDrawNodeClass::AddPolygonProp(PolygonData* data)
{
    AddNewProp<PolygonProp>(data);
}

CCNodeClass* CCLDrawNodeElemParser::CreateNode(CCPropList& props)
{
    return CCDrawNodeClass::create();
}

CCXmlElemParser* CCLDrawNodeElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name == "Shapes") {
        // No end handler is needed: the shapes parser adds each shape to the prototype itself as
        // that shape closes.
        return CreateAutoreleased<CCLDrawNodeShapesElemParser>();
    }
    return CCLNodeElemParser::StartChildElement(name, props);
}

CCDrawNodeClass* CCLDrawNodeShapesElemParser::GetDrawNodeClass() const
{
    // The "Shapes" element has no prototype, so it asks its parent, the draw node's parser. The
    // result is null if the parent is no node parser or holds another kind of prototype, and the
    // end handlers then drop the shape.
    CCLNodeElemParser* owner = dynamic_cast<CCLNodeElemParser*>(GetParent());
    return owner ? dynamic_cast<CCDrawNodeClass*>(owner->GetNodeClass()) : nullptr;
}

CCXmlElemParser* CCLDrawNodeShapesElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name == "Dot") {
        SetEndChildHandler(endchildelement_selector(CCLDrawNodeShapesElemParser::EndDotElement));
        return CreateAutoreleased<CCLDrawNodeDotElemParser>();
    }
    if (name == "Segment") {
        SetEndChildHandler(endchildelement_selector(CCLDrawNodeShapesElemParser::EndSegmentElement));
        return CreateAutoreleased<CCLDrawNodeSegmentElemParser>();
    }
    if (name == "Polygon") {
        SetEndChildHandler(endchildelement_selector(CCLDrawNodeShapesElemParser::EndPolygonElement));
        return CreateAutoreleased<CCLDrawNodePolygonElemParser>();
    }
    // Unlike the node parsers, this one asks no base class about other names, so ordinary node
    // children are not taken up inside "Shapes".
    return nullptr;
}

void CCLDrawNodeShapesElemParser::EndDotElement(const std::string& name, CCXmlElemParser* child)
{
    CCDrawNodeClass* cls = GetDrawNodeClass();
    CCLDrawNodeDotElemParser* dot = dynamic_cast<CCLDrawNodeDotElemParser*>(child);
    if (cls && dot && dot->m_pData) {
        // Adding the prop at the end, and not at the start, means the position, radius and colour
        // have been read by then. Shapes join the prototype in the order in which their elements
        // close.
        cls->AddDotProp(dot->m_pData);
    }
}

void CCLDrawNodeShapesElemParser::EndSegmentElement(const std::string& name, CCXmlElemParser* child)
{
    CCDrawNodeClass* cls = GetDrawNodeClass();
    CCLDrawNodeSegmentElemParser* segment = dynamic_cast<CCLDrawNodeSegmentElemParser*>(child);
    if (cls && segment && segment->m_pData) {
        cls->AddSegmentProp(segment->m_pData);
    }
}

void CCLDrawNodeShapesElemParser::EndPolygonElement(const std::string& name, CCXmlElemParser* child)
{
    CCDrawNodeClass* cls = GetDrawNodeClass();
    CCLDrawNodePolygonElemParser* polygon = dynamic_cast<CCLDrawNodePolygonElemParser*>(child);
    if (cls && polygon && polygon->m_pData) {
        cls->AddPolygonProp(polygon->m_pData);
    }
}

void CCLDrawNodeDotElemParser::ParseProp(CCProp& prop)
{
    const std::string& name = prop.m_strName;
    const std::string& value = prop.m_strValue;
    if (name == "x") {
        m_pData->m_pos.x = CCLNodeElemParser::ParseFloat(value);
    } else if (name == "y") {
        m_pData->m_pos.y = CCLNodeElemParser::ParseFloat(value);
    } else if (name == "radius") {
        m_pData->m_fRadius = CCLNodeElemParser::ParseFloat(value);
    } else if (!parseShapeColour(name, value, "color", "opacity", m_pData->m_color)) {
        CCXmlElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCLDrawNodePointsElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name != "Point") {
        return nullptr;
    }
    SetEndChildHandler(endchildelement_selector(CCLDrawNodePointsElemParser::EndPointElement));
    return CCPointElemParser::Create();
}

void CCLDrawNodePointsElemParser::EndPointElement(const std::string& name, CCXmlElemParser* child)
{
    CCPointElemParser* point = dynamic_cast<CCPointElemParser*>(child);
    if (point && m_pPoints) {
        // Points are appended in document order, and that order matters: it decides which points a
        // segment chain joins and how a polygon's outline runs.
        m_pPoints->push_back(point->GetPoint());
    }
}

void CCLDrawNodeSegmentElemParser::ParseProp(CCProp& prop)
{
    const std::string& name = prop.m_strName;
    const std::string& value = prop.m_strValue;
    if (name == "radius") {
        m_pData->m_fRadius = CCLNodeElemParser::ParseFloat(value);
    } else if (!parseShapeColour(name, value, "color", "opacity", m_pData->m_color)) {
        CCXmlElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCLDrawNodeSegmentElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    // The vector handed on belongs to the segment's data, the same data that EndSegmentElement
    // later gives to the prototype.
    return StartPointsElement(name, m_pData->m_points);
}

void CCLDrawNodePolygonElemParser::ParseProp(CCProp& prop)
{
    const std::string& name = prop.m_strName;
    const std::string& value = prop.m_strValue;
    if (name == "borderWidth") {
        m_pData->m_fBorderWidth = CCLNodeElemParser::ParseFloat(value);
    } else if (!parseShapeColour(name, value, "borderColor", "borderOpacity", m_pData->m_borderColor) &&
               !parseShapeColour(name, value, "color", "opacity", m_pData->m_fillColor)) {
        CCXmlElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCLDrawNodePolygonElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    return StartPointsElement(name, m_pData->m_points);
}

// ------------------------------------------------------------ clipping

CCClippingNodeClass::StencilProp::StencilProp(CCNodeClass* stencilClass) : m_pStencilClass(stencilClass)
{
    // Held for the life of the prop, as with the timer's sprite class, and released in the
    // destructor.
    CC_SAFE_RETAIN(m_pStencilClass);
}

CCClippingNodeClass::StencilProp::~StencilProp()
{
    CC_SAFE_RELEASE(m_pStencilClass);
}

void CCClippingNodeClass::StencilProp::Apply(CCObject* target, CCObject* param)
{
    CCClippingNode* clipper = dynamic_cast<CCClippingNode*>(target);
    if (clipper && m_pStencilClass) {
        // The stencil is made with the same param as the clipper, so props inside it that look for
        // an owner binding there find the same one. There is no null check on the result: if no
        // node is made, the stencil is set to null, whereas the timer's SpriteProp leaves its
        // target unchanged.
        clipper->setStencil(dynamic_cast<CCNode*>(m_pStencilClass->CreateInstance(param)));
    }
}

CCClippingNodeClass* CCClippingNodeClass::create()
{
    return CreateAutoreleased<CCClippingNodeClass>();
}

CCNode* CCClippingNodeClass::CreateNode()
{
    return CCClippingNode::create();
}

void CCClippingNodeClass::AddInvertedProp(bool inverted)
{
    AddNewProp<InvertedProp>(inverted);
}

void CCClippingNodeClass::AddAlphaThresholdProp(float threshold)
{
    AddNewProp<AlphaThresholdProp>(threshold);
}

void CCClippingNodeClass::AddStencilProp(CCNodeClass* stencilClass)
{
    AddNewProp<StencilProp>(stencilClass);
}

CCNodeClass* CCLClippingNodeElemParser::CreateNode(CCPropList& props)
{
    return CCClippingNodeClass::create();
}

void CCLClippingNodeElemParser::ParseProp(CCProp& prop)
{
    CCClippingNodeClass* cls = dynamic_cast<CCClippingNodeClass*>(m_pNodeClass);
    // The prototype is tested together with each name, so without a clipping prototype both
    // attributes go to the node parser.
    if (cls && prop.m_strName == "invert") {
        cls->AddInvertedProp(ParseBool(prop.m_strValue));
    } else if (cls && prop.m_strName == "alphaThreshold") {
        cls->AddAlphaThresholdProp(ParseFloat(prop.m_strValue));
    } else {
        CCLNodeElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCLClippingNodeElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name == "Stencil") {
        // "Stencil" is only a wrapper; the node element inside it describes the mask.
        return CreateAutoreleased<CCLClippingNodeStencilElemParser>();
    }
    return CCLNodeElemParser::StartChildElement(name, props);
}

CCXmlElemParser* CCLClippingNodeStencilElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    // The reader's global object makes the parser from the element's name, so node types need not
    // be listed here. Without that object no child can be made, and null is returned.
    CCLReaderGlobal* global = dynamic_cast<CCLReaderGlobal*>(GetGlobal());
    if (!global) {
        return nullptr;
    }
    SetEndChildHandler(endchildelement_selector(CCLClippingNodeStencilElemParser::EndStencilElement));
    return global->CreateNodeElemParser(name);
}

void CCLClippingNodeStencilElemParser::EndStencilElement(const std::string& name, CCXmlElemParser* child)
{
    // The child is the stencil's node parser, while GetParent() is the clipping node's parser, one
    // level above this wrapper. The stencil's prototype moves from the first to the second.
    CCLNodeElemParser* owner = dynamic_cast<CCLNodeElemParser*>(GetParent());
    CCClippingNodeClass* cls = owner ? dynamic_cast<CCClippingNodeClass*>(owner->GetNodeClass()) : nullptr;
    CCLNodeElemParser* stencil = dynamic_cast<CCLNodeElemParser*>(child);
    if (cls && stencil && stencil->GetNodeClass()) {
        // Each node inside the wrapper adds a prop of its own. With two of them both are applied,
        // and setStencil leaves the one applied last in place.
        cls->AddStencilProp(stencil->GetNodeClass());
    }
}

} // namespace extension
} // namespace stage2d
