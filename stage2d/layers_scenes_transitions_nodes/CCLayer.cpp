#include "layers_scenes_transitions_nodes/CCLayer.h"

#include "CCDirector.h"
#include "base_nodes/CCNodeRGBA.h"
#include "cocoa/CCArray.h"

NS_CC_BEGIN

// ----------------------------------------------------------------- CCLayer

CCLayer::CCLayer()
{
    m_bIgnoreAnchorPointForPosition = true;
    setAnchorPoint(ccp(0.5f, 0.5f));
}

CCLayer::~CCLayer()
{
}

CCLayer* CCLayer::create()
{
    CCLayer* pRet = new CCLayer();
    if (pRet->init()) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCLayer::init()
{
    setContentSize(CCDirector::sharedDirector()->getWinSize());
    return true;
}

// ------------------------------------------------------------- CCLayerRGBA

CCLayerRGBA::CCLayerRGBA()
    : m_cDisplayedOpacity(255)
    , m_cRealOpacity(255)
    , m_tDisplayedColor(ccWHITE)
    , m_tRealColor(ccWHITE)
    , m_bCascadeColorEnabled(false)
    , m_bCascadeOpacityEnabled(false)
{
}

CCLayerRGBA::~CCLayerRGBA()
{
}

CCLayerRGBA* CCLayerRGBA::create()
{
    CCLayerRGBA* pRet = new CCLayerRGBA();
    if (pRet->init()) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCLayerRGBA::init()
{
    if (!CCLayer::init()) {
        return false;
    }
    m_cDisplayedOpacity = m_cRealOpacity = 255;
    m_tDisplayedColor = m_tRealColor = ccWHITE;
    setCascadeOpacityEnabled(false);
    setCascadeColorEnabled(false);
    return true;
}

GLubyte CCLayerRGBA::getOpacity()
{
    return m_cRealOpacity;
}

GLubyte CCLayerRGBA::getDisplayedOpacity()
{
    return m_cDisplayedOpacity;
}

void CCLayerRGBA::setOpacity(GLubyte opacity)
{
    m_cDisplayedOpacity = m_cRealOpacity = opacity;
    if (m_bCascadeOpacityEnabled) {
        updateDisplayedOpacity(rgba_cascade::parentOpacityFor(this));
    }
}

void CCLayerRGBA::updateDisplayedOpacity(GLubyte parentOpacity)
{
    m_cDisplayedOpacity = rgba_cascade::modulate(m_cRealOpacity, parentOpacity);

    if (m_bCascadeOpacityEnabled) {
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH(m_pChildren, pObj) {
            CCRGBAProtocol* item = dynamic_cast<CCRGBAProtocol*>(pObj);
            if (item) {
                item->updateDisplayedOpacity(m_cDisplayedOpacity);
            }
        }
    }
}

bool CCLayerRGBA::isCascadeOpacityEnabled()
{
    return m_bCascadeOpacityEnabled;
}

void CCLayerRGBA::setCascadeOpacityEnabled(bool cascadeOpacityEnabled)
{
    m_bCascadeOpacityEnabled = cascadeOpacityEnabled;
}

const ccColor3B& CCLayerRGBA::getColor()
{
    return m_tRealColor;
}

const ccColor3B& CCLayerRGBA::getDisplayedColor()
{
    return m_tDisplayedColor;
}

void CCLayerRGBA::setColor(const ccColor3B& color)
{
    m_tDisplayedColor = m_tRealColor = color;
    if (m_bCascadeColorEnabled) {
        updateDisplayedColor(rgba_cascade::parentColorFor(this));
    }
}

void CCLayerRGBA::updateDisplayedColor(const ccColor3B& parentColor)
{
    m_tDisplayedColor.r = rgba_cascade::modulate(m_tRealColor.r, parentColor.r);
    m_tDisplayedColor.g = rgba_cascade::modulate(m_tRealColor.g, parentColor.g);
    m_tDisplayedColor.b = rgba_cascade::modulate(m_tRealColor.b, parentColor.b);

    if (m_bCascadeColorEnabled) {
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH(m_pChildren, pObj) {
            CCRGBAProtocol* item = dynamic_cast<CCRGBAProtocol*>(pObj);
            if (item) {
                item->updateDisplayedColor(m_tDisplayedColor);
            }
        }
    }
}

bool CCLayerRGBA::isCascadeColorEnabled()
{
    return m_bCascadeColorEnabled;
}

void CCLayerRGBA::setCascadeColorEnabled(bool cascadeColorEnabled)
{
    m_bCascadeColorEnabled = cascadeColorEnabled;
}

void CCLayerRGBA::setOpacityModifyRGB(bool bValue)
{
    CC_UNUSED_PARAM(bValue);
}

bool CCLayerRGBA::isOpacityModifyRGB()
{
    return false;
}

NS_CC_END
