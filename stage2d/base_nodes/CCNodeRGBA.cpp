#include "base_nodes/CCNodeRGBA.h"

#include "cocoa/CCArray.h"

NS_CC_BEGIN

namespace rgba_cascade {

ccColor3B parentColorFor(CCNode* node)
{
    CCRGBAProtocol* parent = dynamic_cast<CCRGBAProtocol*>(node->getParent());
    if (parent && parent->isCascadeColorEnabled()) {
        return parent->getDisplayedColor();
    }
    return ccWHITE;
}

GLubyte parentOpacityFor(CCNode* node)
{
    CCRGBAProtocol* parent = dynamic_cast<CCRGBAProtocol*>(node->getParent());
    if (parent && parent->isCascadeOpacityEnabled()) {
        return parent->getDisplayedOpacity();
    }
    return 255;
}

}  // namespace rgba_cascade

CCNodeRGBA::CCNodeRGBA()
    : m_cDisplayedOpacity(255)
    , m_cRealOpacity(255)
    , m_tDisplayedColor(ccWHITE)
    , m_tRealColor(ccWHITE)
    , m_bCascadeColorEnabled(false)
    , m_bCascadeOpacityEnabled(false)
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
        m_cDisplayedOpacity = m_cRealOpacity = 255;
        m_tDisplayedColor = m_tRealColor = ccWHITE;
        m_bCascadeOpacityEnabled = m_bCascadeColorEnabled = false;
        return true;
    }
    return false;
}

GLubyte CCNodeRGBA::getOpacity()
{
    return m_cRealOpacity;
}

GLubyte CCNodeRGBA::getDisplayedOpacity()
{
    return m_cDisplayedOpacity;
}

void CCNodeRGBA::setOpacity(GLubyte opacity)
{
    m_cDisplayedOpacity = m_cRealOpacity = opacity;
    if (m_bCascadeOpacityEnabled) {
        updateDisplayedOpacity(rgba_cascade::parentOpacityFor(this));
    }
}

void CCNodeRGBA::updateDisplayedOpacity(GLubyte parentOpacity)
{
    m_cDisplayedOpacity = rgba_cascade::modulate(m_cRealOpacity, parentOpacity);

    if (m_bCascadeOpacityEnabled) {
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH(m_pChildren, pObj) {
            CCRGBAProtocol* item = dynamic_cast<CCRGBAProtocol*>(pObj);
            if (item && item->isCascadeOpacityEnabled()) {
                item->updateDisplayedOpacity(m_cDisplayedOpacity);
            }
        }
    }
}

bool CCNodeRGBA::isCascadeOpacityEnabled()
{
    return m_bCascadeOpacityEnabled;
}

void CCNodeRGBA::setCascadeOpacityEnabled(bool cascadeOpacityEnabled)
{
    m_bCascadeOpacityEnabled = cascadeOpacityEnabled;
}

const ccColor3B& CCNodeRGBA::getColor()
{
    return m_tRealColor;
}

const ccColor3B& CCNodeRGBA::getDisplayedColor()
{
    return m_tDisplayedColor;
}

void CCNodeRGBA::setColor(const ccColor3B& color)
{
    m_tDisplayedColor = m_tRealColor = color;
    if (m_bCascadeColorEnabled) {
        updateDisplayedColor(rgba_cascade::parentColorFor(this));
    }
}

void CCNodeRGBA::updateDisplayedColor(const ccColor3B& parentColor)
{
    m_tDisplayedColor.r = rgba_cascade::modulate(m_tRealColor.r, parentColor.r);
    m_tDisplayedColor.g = rgba_cascade::modulate(m_tRealColor.g, parentColor.g);
    m_tDisplayedColor.b = rgba_cascade::modulate(m_tRealColor.b, parentColor.b);

    if (m_bCascadeColorEnabled) {
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH(m_pChildren, pObj) {
            CCRGBAProtocol* item = dynamic_cast<CCRGBAProtocol*>(pObj);
            if (item && item->isCascadeColorEnabled()) {
                item->updateDisplayedColor(m_tDisplayedColor);
            }
        }
    }
}

bool CCNodeRGBA::isCascadeColorEnabled()
{
    return m_bCascadeColorEnabled;
}

void CCNodeRGBA::setCascadeColorEnabled(bool cascadeColorEnabled)
{
    m_bCascadeColorEnabled = cascadeColorEnabled;
}

void CCNodeRGBA::setOpacityModifyRGB(bool bValue)
{
    CC_UNUSED_PARAM(bValue);
}

bool CCNodeRGBA::isOpacityModifyRGB()
{
    return false;
}

void CCNodeRGBA::addChild(CCNode* child, int zOrder, int tag)
{
    CCNode::addChild(child, zOrder, tag);

    if (m_bCascadeColorEnabled || m_bCascadeOpacityEnabled) {
        CCRGBAProtocol* item = dynamic_cast<CCRGBAProtocol*>(child);
        if (item) {
            if (m_bCascadeOpacityEnabled && item->isCascadeOpacityEnabled()) {
                item->updateDisplayedOpacity(m_cDisplayedOpacity);
            }
            if (m_bCascadeColorEnabled && item->isCascadeColorEnabled()) {
                item->updateDisplayedColor(m_tDisplayedColor);
            }
        }
    }
}

NS_CC_END
