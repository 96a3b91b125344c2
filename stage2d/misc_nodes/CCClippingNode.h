#ifndef STAGE2D_MISC_NODES_CCCLIPPINGNODE_H
#define STAGE2D_MISC_NODES_CCCLIPPINGNODE_H

#include "base_nodes/CCNode.h"
#include "platform/CCGL.h"

NS_CC_BEGIN

// Draws its children only where the stencil node drew (or, inverted, only
// where it did not), with one bit of the stencil buffer per nesting level.
// The stencil is retained and follows the node's life cycle but is not a
// child.
class CC_DLL CCClippingNode : public CCNode {
public:
    static CCClippingNode* create();
    static CCClippingNode* create(CCNode* pStencil);

    virtual ~CCClippingNode();

    virtual bool init() override;
    virtual bool init(CCNode* pStencil);

    virtual void onEnter() override;
    virtual void onEnterTransitionDidFinish() override;
    virtual void onExitTransitionDidStart() override;
    virtual void onExit() override;
    virtual void visit() override;

    CCNode* getStencil() const { return m_pStencil; }
    void setStencil(CCNode* pStencil);

    GLfloat getAlphaThreshold() const { return m_fAlphaThreshold; }
    void setAlphaThreshold(GLfloat fAlphaThreshold) { m_fAlphaThreshold = fAlphaThreshold; }

    bool isInverted() const { return m_bInverted; }
    void setInverted(bool bInverted) { m_bInverted = bInverted; }

    // A window-sized solid rectangle through whatever stencil state is set.
    void drawScreenStencil();

    // The innermost stencil bit in use; -1 outside every clipping node.
    static int currentLayer();

protected:
    CCClippingNode();

    CCNode* m_pStencil;
    GLfloat m_fAlphaThreshold;
    bool m_bInverted;
};

// Gives the node and, recursively, every descendant the program.
CC_DLL void setProgram(CCNode* n, CCGLProgram* p);

NS_CC_END

#endif
