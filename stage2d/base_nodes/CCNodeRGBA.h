#ifndef STAGE2D_BASE_NODES_CCNODERGBA_H
#define STAGE2D_BASE_NODES_CCNODERGBA_H

#include "base_nodes/CCNode.h"
#include "base_nodes/CCRGBAProtocol.h"

NS_CC_BEGIN

// A node with a colour and an opacity that it can cascade to children that
// cascade too. A child added to a cascading node takes its displayed values
// at once.
class CC_DLL CCNodeRGBA : public CCNode, public CCRGBAProtocol {
public:
    CCNodeRGBA();
    virtual ~CCNodeRGBA();

    // A new node with the construction values; init is not called.
    static CCNodeRGBA* create();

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

    // Nothing here; drawables that premultiply override these.
    virtual void setOpacityModifyRGB(bool bValue) override;
    virtual bool isOpacityModifyRGB() override;

    using CCNode::addChild;
    virtual void addChild(CCNode* child, int zOrder, int tag) override;

protected:
    GLubyte m_cDisplayedOpacity;
    GLubyte m_cRealOpacity;
    ccColor3B m_tDisplayedColor;
    ccColor3B m_tRealColor;
    bool m_bCascadeColorEnabled;
    bool m_bCascadeOpacityEnabled;
};

// Shared by the coloured node and the coloured layer.
namespace rgba_cascade {

// Product of two byte channels over 255, truncated, in double precision.
inline GLubyte modulate(GLubyte real, GLubyte parent)
{
    return static_cast<GLubyte>(real * parent / 255.0);
}

// What a node with these flags passes down: white / 255 unless its parent
// cascades too.
ccColor3B parentColorFor(CCNode* node);
GLubyte parentOpacityFor(CCNode* node);

}  // namespace rgba_cascade

NS_CC_END

#endif
