#ifndef STAGE2D_ACTIONS_CCACTIONPAGETURN3D_H
#define STAGE2D_ACTIONS_CCACTIONPAGETURN3D_H

#include "actions/CCActionGrid.h"

NS_CC_BEGIN

// Bends the mesh over a cone like a page being turned from the bottom-right.
class CC_DLL CCPageTurn3D : public CCGrid3DAction {
public:
    static CCPageTurn3D* create(float duration, const CCSize& gridSize);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void update(float time) override;
};

NS_CC_END

#endif
