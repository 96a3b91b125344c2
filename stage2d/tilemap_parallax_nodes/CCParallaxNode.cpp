/*
 * Keeps, beside the ordinary child list, an array of records pairing a child with its ratio and
 * offset, and repositions the children from them before drawing. Adding and removing must change
 * both lists together, because visit follows the records' unretained child pointers. The work is
 * skipped while the node's absolute position equals the one stored by the last pass.
 */
#include "tilemap_parallax_nodes/CCParallaxNode.h"

NS_CC_BEGIN

CCPointObject* CCPointObject::pointWithCCPoint(const CCPoint& ratio, const CCPoint& offset)
{
    CCPointObject* pRet = new CCPointObject();
    pRet->initWithCCPoint(ratio, offset);
    pRet->autorelease();
    return pRet;
}

bool CCPointObject::initWithCCPoint(const CCPoint& ratio, const CCPoint& offset)
{
    m_tRatio = ratio;
    m_tOffset = offset;
    m_pChild = nullptr;
    return true;
}

CCParallaxNode::CCParallaxNode()
    : m_pParallaxArray(ccArrayNew(5))
    , m_tLastPosition(CCPointMake(-100, -100))
{
}

CCParallaxNode::~CCParallaxNode()
{
    if (m_pParallaxArray) {
        ccArrayFree(m_pParallaxArray);
        m_pParallaxArray = nullptr;
    }
}

CCParallaxNode* CCParallaxNode::create()
{
    CCParallaxNode* pRet = new CCParallaxNode();
    pRet->autorelease();
    return pRet;
}

void CCParallaxNode::addChild(CCNode* /*child*/, unsigned int /*zOrder*/, int /*tag*/) {}

void CCParallaxNode::addChild(CCNode* child, unsigned int z, const CCPoint& ratio, const CCPoint& offset)
{
    // A refused child must leave no record behind, so the test comes before one is made.
    if (!canAdopt(child)) {
        return;
    }
    CCPointObject* obj = CCPointObject::pointWithCCPoint(ratio, offset);
    obj->setChild(child);
    ccArrayAppendObjectWithResize(m_pParallaxArray, obj);

    const CCPoint& pos = m_obPosition;
    child->setPosition(CCPointMake(pos.x * ratio.x + offset.x, pos.y * ratio.y + offset.y));
    CCNode::addChild(child, static_cast<int>(z), child->getTag());
}

void CCParallaxNode::removeChild(CCNode* child, bool cleanup)
{
    for (unsigned int i = 0; i < m_pParallaxArray->count; i++) {
        CCPointObject* point = static_cast<CCPointObject*>(m_pParallaxArray->items[i]);
        if (point->getChild() && point->getChild()->isEqual(child)) {
            // The record goes before the base call, which may drop the last reference to the child
            // it points at.
            ccArrayRemoveObjectAtIndex(m_pParallaxArray, i, true);
            break;
        }
    }
    CCNode::removeChild(child, cleanup);
}

void CCParallaxNode::removeAllChildrenWithCleanup(bool cleanup)
{
    ccArrayRemoveAllObjects(m_pParallaxArray);
    CCNode::removeAllChildrenWithCleanup(cleanup);
}

// Adds up positions along the parent chain; scale and rotation of the parents play no part.
CCPoint CCParallaxNode::absolutePosition()
{
    CCPoint ret = m_obPosition;
    for (CCNode* cn = this->getParent(); cn; cn = cn->getParent()) {
        const CCPoint& p = cn->getPosition();
        ret = CCPointMake(ret.x + p.x, ret.y + p.y);
    }
    return ret;
}

void CCParallaxNode::visit()
{
    const CCPoint pos = absolutePosition();
    if (!pos.equals(m_tLastPosition)) {
        for (unsigned int i = 0; i < m_pParallaxArray->count; i++) {
            CCPointObject* point = static_cast<CCPointObject*>(m_pParallaxArray->items[i]);
            // Subtracting pos cancels the node's own movement, leaving the ratio's share: pos 100,
            // ratio 0.5 and offset 10 give -100 + 50 + 10 = -40.
            const float x = -pos.x + pos.x * point->getRatio().x + point->getOffset().x;
            const float y = -pos.y + pos.y * point->getRatio().y + point->getOffset().y;
            point->getChild()->setPosition(CCPointMake(x, y));
        }
        m_tLastPosition = pos;
    }
    CCNode::visit();
}

NS_CC_END
