#ifndef STAGE2D_CCTYPES_H
#define STAGE2D_CCTYPES_H

// Plain value records shared by the drawing code.

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// A GPU vertex position.
struct ccVertex2F {
    float x;
    float y;
};

inline ccVertex2F vertex2(float x, float y)
{
    ccVertex2F v = {x, y};
    return v;
}

NS_CC_END

#endif
