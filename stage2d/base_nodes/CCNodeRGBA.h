#ifndef STAGE2D_BASE_NODES_CCNODERGBA_H
#define STAGE2D_BASE_NODES_CCNODERGBA_H

#include "base_nodes/CCNode.h"
#include "base_nodes/CCRGBACascade.h"

NS_CC_BEGIN

extern template class CCRGBACascade<CCNode, kCCCascadeToCascadingChildren>;

// A node with a colour and an opacity that it can cascade to children that
// cascade too. A child added to a cascading node takes its displayed values
// at once.
class CC_DLL CCNodeRGBA : public CCRGBACascade<CCNode, kCCCascadeToCascadingChildren> {
public:
    CCNodeRGBA();
    virtual ~CCNodeRGBA();

    // A new node with the construction values; init is not called.
    static CCNodeRGBA* create();

    virtual bool init() override;
};

NS_CC_END

#endif
