#ifndef STAGE2D_BASE_NODES_CCRGBACASCADE_H
#define STAGE2D_BASE_NODES_CCRGBACASCADE_H

#include "base_nodes/CCNode.h"
#include "base_nodes/CCRGBAProtocol.h"
#include "cocoa/CCArray.h"

NS_CC_BEGIN

// Which children a node passes its displayed colour and opacity down to.
enum CCCascadeReach {
    // Only children whose own cascade flag is on, and only while this node's
    // flag is on; a child added later takes the values at once (the
    // coloured node).
    kCCCascadeToCascadingChildren,
    // Every child with a colour, whatever its own flag, while this node's
    // flag is on; a child added later keeps its values until the next set
    // (the coloured layer).
    kCCCascadeToEveryChild,
    // Every child with a colour, even with this node's flag off (the bitmap
    // label, whose glyphs always follow it).
    kCCCascadeAlwaysToEveryChild,
};

// The colour and opacity of a node and their cascade to its children, over
// any node class. A real value is what was set on the node; the displayed
// value is the real one modulated by the parent's displayed value. After
// construction both are white and 255 and cascading is off.
template <class Base, CCCascadeReach Reach>
class CCRGBACascade : public Base, public CCRGBAProtocol {
public:
    virtual GLubyte getOpacity() override { return m_cRealOpacity; }
    virtual GLubyte getDisplayedOpacity() override { return m_cDisplayedOpacity; }
    virtual void setOpacity(GLubyte opacity) override;
    virtual void updateDisplayedOpacity(GLubyte parentOpacity) override;
    virtual bool isCascadeOpacityEnabled() override { return m_bCascadeOpacityEnabled; }
    virtual void setCascadeOpacityEnabled(bool cascadeOpacityEnabled) override
    {
        m_bCascadeOpacityEnabled = cascadeOpacityEnabled;
    }

    virtual const ccColor3B& getColor() override { return m_tRealColor; }
    virtual const ccColor3B& getDisplayedColor() override { return m_tDisplayedColor; }
    virtual void setColor(const ccColor3B& color) override;
    virtual void updateDisplayedColor(const ccColor3B& parentColor) override;
    virtual bool isCascadeColorEnabled() override { return m_bCascadeColorEnabled; }
    virtual void setCascadeColorEnabled(bool cascadeColorEnabled) override
    {
        m_bCascadeColorEnabled = cascadeColorEnabled;
    }

    // Nothing here; drawables that premultiply override these.
    virtual void setOpacityModifyRGB(bool bValue) override {}
    virtual bool isOpacityModifyRGB() override { return false; }

    using Base::addChild;
    virtual void addChild(CCNode* child, int zOrder, int tag) override;

protected:
    CCRGBACascade()
        : m_cDisplayedOpacity(255)
        , m_cRealOpacity(255)
        , m_tDisplayedColor(ccWHITE)
        , m_tRealColor(ccWHITE)
        , m_bCascadeColorEnabled(false)
        , m_bCascadeOpacityEnabled(false)
    {
    }

    // Both opacities 255, both colours white.
    void resetColorAndOpacity()
    {
        m_cDisplayedOpacity = m_cRealOpacity = 255;
        m_tDisplayedColor = m_tRealColor = ccWHITE;
    }

    GLubyte m_cDisplayedOpacity;
    GLubyte m_cRealOpacity;
    ccColor3B m_tDisplayedColor;
    ccColor3B m_tRealColor;
    bool m_bCascadeColorEnabled;
    bool m_bCascadeOpacityEnabled;

private:
    // Product of two byte channels over 255, truncated, in double precision.
    static GLubyte modulate(GLubyte real, GLubyte parent) { return static_cast<GLubyte>(real * parent / 255.0); }

    static bool reaches(bool cascading, bool childCascades)
    {
        switch (Reach) {
        case kCCCascadeToCascadingChildren:
            return cascading && childCascades;
        case kCCCascadeToEveryChild:
            return cascading;
        case kCCCascadeAlwaysToEveryChild:
            return true;
        }
        return false;
    }

    // Hands a displayed value to the children the reach takes in, in child
    // order.
    template <class Value>
    void passToChildren(bool cascading, bool (CCRGBAProtocol::*childCascades)(),
                        void (CCRGBAProtocol::*update)(Value), Value value)
    {
        if (!reaches(cascading, true)) {
            return;
        }
        CCObject* pObj = nullptr;
        CCARRAY_FOREACH(this->getChildren(), pObj) {
            CCRGBAProtocol* item = dynamic_cast<CCRGBAProtocol*>(pObj);
            if (item && reaches(cascading, (item->*childCascades)())) {
                (item->*update)(value);
            }
        }
    }
};

template <class Base, CCCascadeReach Reach>
void CCRGBACascade<Base, Reach>::setOpacity(GLubyte opacity)
{
    m_cDisplayedOpacity = m_cRealOpacity = opacity;
    if (m_bCascadeOpacityEnabled) {
        // the parent's displayed value when it cascades too, else 255
        CCRGBAProtocol* parent = dynamic_cast<CCRGBAProtocol*>(this->getParent());
        updateDisplayedOpacity(parent && parent->isCascadeOpacityEnabled() ? parent->getDisplayedOpacity() : 255);
    }
}

template <class Base, CCCascadeReach Reach>
void CCRGBACascade<Base, Reach>::updateDisplayedOpacity(GLubyte parentOpacity)
{
    m_cDisplayedOpacity = modulate(m_cRealOpacity, parentOpacity);
    passToChildren<GLubyte>(m_bCascadeOpacityEnabled, &CCRGBAProtocol::isCascadeOpacityEnabled,
                            &CCRGBAProtocol::updateDisplayedOpacity, m_cDisplayedOpacity);
}

template <class Base, CCCascadeReach Reach>
void CCRGBACascade<Base, Reach>::setColor(const ccColor3B& color)
{
    m_tDisplayedColor = m_tRealColor = color;
    if (m_bCascadeColorEnabled) {
        CCRGBAProtocol* parent = dynamic_cast<CCRGBAProtocol*>(this->getParent());
        updateDisplayedColor(parent && parent->isCascadeColorEnabled() ? parent->getDisplayedColor() : ccWHITE);
    }
}

template <class Base, CCCascadeReach Reach>
void CCRGBACascade<Base, Reach>::updateDisplayedColor(const ccColor3B& parentColor)
{
    m_tDisplayedColor.r = modulate(m_tRealColor.r, parentColor.r);
    m_tDisplayedColor.g = modulate(m_tRealColor.g, parentColor.g);
    m_tDisplayedColor.b = modulate(m_tRealColor.b, parentColor.b);
    passToChildren<const ccColor3B&>(m_bCascadeColorEnabled, &CCRGBAProtocol::isCascadeColorEnabled,
                                     &CCRGBAProtocol::updateDisplayedColor, m_tDisplayedColor);
}

template <class Base, CCCascadeReach Reach>
void CCRGBACascade<Base, Reach>::addChild(CCNode* child, int zOrder, int tag)
{
    // the child's enter handler may let this or the child go, or remove it
    CCObjectHold holdThis(this);
    CCObjectHold holdChild(child);
    Base::addChild(child, zOrder, tag);
    if (Reach != kCCCascadeToCascadingChildren || child->getParent() != this) {
        return;
    }
    CCRGBAProtocol* item = dynamic_cast<CCRGBAProtocol*>(child);
    if (!item) {
        return;
    }
    if (m_bCascadeOpacityEnabled && item->isCascadeOpacityEnabled()) {
        item->updateDisplayedOpacity(m_cDisplayedOpacity);
    }
    if (m_bCascadeColorEnabled && item->isCascadeColorEnabled()) {
        item->updateDisplayedColor(m_tDisplayedColor);
    }
}

NS_CC_END

#endif
