/*
 * Instantiates the colour cascade over CCNode that the header declares extern, so other sources
 * link to this copy, and gives the node its starting state.
 */
#include "base_nodes/CCNodeRGBA.h"

NS_CC_BEGIN

template class CCRGBACascade<CCNode, kCCCascadeToCascadingChildren>;

CCNodeRGBA::CCNodeRGBA()
{
}

CCNodeRGBA::~CCNodeRGBA()
{
}

CCNodeRGBA* CCNodeRGBA::create()
{
    CCNodeRGBA* pRet = new CCNodeRGBA();
    pRet->autorelease();
    return pRet;
}

bool CCNodeRGBA::init()
{
    if (CCNode::init()) {
        resetColorAndOpacity();
        m_bCascadeOpacityEnabled = m_bCascadeColorEnabled = false;
        return true;
    }
    return false;
}

NS_CC_END
