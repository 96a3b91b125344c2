#ifndef STAGE2D_TILEMAP_PARALLAX_NODES_CCPARALLAXNODE_H
#define STAGE2D_TILEMAP_PARALLAX_NODES_CCPARALLAXNODE_H

#include "base_nodes/CCNode.h"
#include "support/data_support/ccCArray.h"

NS_CC_BEGIN

// One parallax child: how far it follows the node and where it sits when
// the node is at the origin. The child is not retained (the node's child
// list holds it).
class CC_DLL CCPointObject : public CCObject {
public:
    static CCPointObject* pointWithCCPoint(const CCPoint& ratio, const CCPoint& offset);
    bool initWithCCPoint(const CCPoint& ratio, const CCPoint& offset);

    virtual const CCPoint& getRatio() { return m_tRatio; }
    virtual void setRatio(const CCPoint& ratio) { m_tRatio = ratio; }
    virtual const CCPoint& getOffset() { return m_tOffset; }
    virtual void setOffset(const CCPoint& offset) { m_tOffset = offset; }
    virtual CCNode* getChild() { return m_pChild; }
    virtual void setChild(CCNode* child) { m_pChild = child; }

protected:
    CCPoint m_tRatio;
    CCPoint m_tOffset;
    CCNode* m_pChild = nullptr;
};

// Moves each child by a ratio of the node's absolute position, so that
// layers scroll at different speeds.
class CC_DLL CCParallaxNode : public CCNode {
public:
    CCParallaxNode();
    virtual ~CCParallaxNode();

    static CCParallaxNode* create();

    virtual _ccArray* getParallaxArray() { return m_pParallaxArray; }
    virtual void setParallaxArray(_ccArray* array) { m_pParallaxArray = array; }

    using CCNode::addChild;
    virtual void addChild(CCNode* child, unsigned int z, const CCPoint& ratio, const CCPoint& offset);
    // Children are added with a ratio and an offset: this form does nothing.
    virtual void addChild(CCNode* child, unsigned int zOrder, int tag);

    using CCNode::removeChild;
    virtual void removeChild(CCNode* child, bool cleanup) override;
    using CCNode::removeAllChildrenWithCleanup;
    virtual void removeAllChildrenWithCleanup(bool cleanup) override;
    virtual void visit() override;

protected:
    CCPoint absolutePosition();

    _ccArray* m_pParallaxArray;
    CCPoint m_tLastPosition;
};

NS_CC_END

#endif
