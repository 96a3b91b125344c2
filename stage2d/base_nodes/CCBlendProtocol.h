#ifndef STAGE2D_BASE_NODES_CCBLENDPROTOCOL_H
#define STAGE2D_BASE_NODES_CCBLENDPROTOCOL_H

#include "ccTypes.h"

NS_CC_BEGIN

// A node that draws with a blend function of its own.
class CC_DLL CCBlendProtocol {
public:
    virtual ~CCBlendProtocol() {}

    virtual void setBlendFunc(ccBlendFunc blendFunc) = 0;
    virtual ccBlendFunc getBlendFunc() = 0;
};

NS_CC_END

#endif
