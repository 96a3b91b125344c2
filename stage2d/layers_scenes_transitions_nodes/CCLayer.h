#ifndef STAGE2D_LAYERS_SCENES_TRANSITIONS_NODES_CCLAYER_H
#define STAGE2D_LAYERS_SCENES_TRANSITIONS_NODES_CCLAYER_H

#include "base_nodes/CCNode.h"
#include "base_nodes/CCRGBAProtocol.h"

NS_CC_BEGIN

// A node that takes input. Positioned by its centre-anchored content, which
// is the window's size.
class CC_DLL CCLayer : public CCNode {
public:
    CCLayer();
    virtual ~CCLayer();

    static CCLayer* create();

    // Content size := the director's window size.
    virtual bool init() override;
};

// A layer with a colour and an opacity. Unlike the coloured node, it passes
// its displayed values to every child that has them, whatever the child's
// own cascade flags, and a child added to it keeps its values until the
// layer's colour or opacity is next set.
class CC_DLL CCLayerRGBA : public CCLayer, public CCRGBAProtocol {
public:
    CCLayerRGBA();
    virtual ~CCLayerRGBA();

    static CCLayerRGBA* create();

    virtual bool init() override;

    virtual GLubyte getOpacity() override;
    virtual GLubyte getDisplayedOpacity() override;
    virtual void setOpacity(GLubyte opacity) override;
    virtual void updateDisplayedOpacity(GLubyte parentOpacity) override;
    virtual bool isCascadeOpacityEnabled() override;
    virtual void setCascadeOpacityEnabled(bool cascadeOpacityEnabled) override;

    virtual const ccColor3B& getColor() override;
    virtual const ccColor3B& getDisplayedColor() override;
    virtual void setColor(const ccColor3B& color) override;
    virtual void updateDisplayedColor(const ccColor3B& parentColor) override;
    virtual bool isCascadeColorEnabled() override;
    virtual void setCascadeColorEnabled(bool cascadeColorEnabled) override;

    virtual void setOpacityModifyRGB(bool bValue) override;
    virtual bool isOpacityModifyRGB() override;

protected:
    GLubyte m_cDisplayedOpacity;
    GLubyte m_cRealOpacity;
    ccColor3B m_tDisplayedColor;
    ccColor3B m_tRealColor;
    bool m_bCascadeColorEnabled;
    bool m_bCascadeOpacityEnabled;
};

NS_CC_END

#endif
