/*
 * Builds the prototypes for scroll views and table view cells from their elements. For a scroll
 * view, attributes and the "ViewSize" child become props that are applied to the CCScrollView made
 * at instancing. The cell prototype adds no props of its own and differs from its base in the node
 * it creates. The scroll view parser hands unknown attributes to the layer element but unknown
 * children to the Node element, so the two fallbacks must not be made alike.
 */
#include "CCLReader/CCLScrollViewElemParser.h"

#include "CCXmlParser/Common/CCCommonElemParser.h"

namespace stage2d {
namespace extension {

// Resolves the stored size against the layout size passed in param, so the same prototype can
// produce views of different sizes. A target that is not a scroll view is skipped.
void CCScrollViewClass::ViewSizeProp::Apply(CCObject* target, CCObject* param)
{
    if (CCScrollView* view = dynamic_cast<CCScrollView*>(target)) {
        view->setViewSize(m_size.GetAbsSize(CCNodeCreateParam::LayoutSizeOf(param)));
    }
}

CCScrollViewClass* CCScrollViewClass::create()
{
    return CreateAutoreleased<CCScrollViewClass>();
}

CCNode* CCScrollViewClass::CreateNode()
{
    return CCScrollView::create();
}

void CCScrollViewClass::AddDirectionProp(CCScrollViewDirection direction)
{
    AddNewProp<DirectionProp>(direction);
}

void CCScrollViewClass::AddClippingToBoundsProp(bool clipping)
{
    AddNewProp<ClippingToBoundsProp>(clipping);
}

void CCScrollViewClass::AddBounceableProp(bool bounceable)
{
    AddNewProp<BounceableProp>(bounceable);
}

void CCScrollViewClass::AddScrollingEnabledProp(bool enabled)
{
    AddNewProp<ScrollingEnabledProp>(enabled);
}

void CCScrollViewClass::AddViewSizeProp(const CCUSize& size)
{
    AddNewProp<ViewSizeProp>(size);
}

CCTableViewCellClass* CCTableViewCellClass::create()
{
    return CreateAutoreleased<CCTableViewCellClass>();
}

CCNode* CCTableViewCellClass::CreateNode()
{
    return CCTableViewCell::create();
}

CCNodeClass* CCLScrollViewElemParser::CreateNode(CCPropList& props)
{
    return CCScrollViewClass::create();
}

void CCLScrollViewElemParser::ParseProp(CCProp& prop)
{
    CCScrollViewClass* cls = dynamic_cast<CCScrollViewClass*>(m_pNodeClass);
    const std::string& name = prop.m_strName;
    // Used only once ParseIntInRange has returned true. A refused value adds no prop, so this
    // initial 0 is not applied in its place.
    int direction = 0;
    if (!cls) {
        CCLLayerElemParser::ParseProp(prop);
    } else if (name == "direction") {
        // A number; one that names no direction is refused.
        if (ParseIntInRange(prop, kCCScrollViewDirectionNone, kCCScrollViewDirectionBoth, direction)) {
            // The cast relies on the range check just above. A direction added to the enum after
            // kCCScrollViewDirectionBoth would be refused until that upper bound is moved.
            cls->AddDirectionProp(static_cast<CCScrollViewDirection>(direction));
        }
    } else if (name == "clipsToBounds") {
        cls->AddClippingToBoundsProp(ParseBool(prop.m_strValue));
    } else if (name == "bounces") {
        cls->AddBounceableProp(ParseBool(prop.m_strValue));
    } else if (name == "scroll") {
        cls->AddScrollingEnabledProp(ParseBool(prop.m_strValue));
    } else {
        CCLLayerElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCLScrollViewElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name == "ViewSize") {
        SetEndChildHandler(endchildelement_selector(CCLScrollViewElemParser::EndViewSizeElement));
        return CCUSizeElemParser::Create();
    }
    // past the layer element: its "TouchScript" is not a scroll view's
    return CCLNodeElemParser::StartChildElement(name, props);
}

// Runs once "ViewSize" has been read completely, and stores the size still relative to the layout.
void CCLScrollViewElemParser::EndViewSizeElement(const std::string& name, CCXmlElemParser* child)
{
    CCScrollViewClass* cls = dynamic_cast<CCScrollViewClass*>(m_pNodeClass);
    CCUSizeElemParser* size = dynamic_cast<CCUSizeElemParser*>(child);
    if (cls && size) {
        cls->AddViewSizeProp(size->GetUSize());
    }
}

// This override is all that sets the cell apart from a plain Node element while reading;
// attributes and children go through the inherited methods.
CCNodeClass* CCLTableViewCellElemParser::CreateNode(CCPropList& props)
{
    return CCTableViewCellClass::create();
}

} // namespace extension
} // namespace stage2d
