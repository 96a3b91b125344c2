#ifndef STAGE2D_BASE_NODES_CCTEXTUREPROTOCOL_H
#define STAGE2D_BASE_NODES_CCTEXTUREPROTOCOL_H

#include "base_nodes/CCBlendProtocol.h"

NS_CC_BEGIN

class CCTexture2D;

// A node that draws one texture with a blend function of its own.
class CC_DLL CCTextureProtocol : public CCBlendProtocol {
public:
    virtual ~CCTextureProtocol() {}

    virtual CCTexture2D* getTexture() = 0;
    virtual void setTexture(CCTexture2D* texture) = 0;
};

NS_CC_END

#endif
