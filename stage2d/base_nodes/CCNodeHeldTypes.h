#ifndef STAGE2D_BASE_NODES_CCNODEHELDTYPES_H
#define STAGE2D_BASE_NODES_CCNODEHELDTYPES_H

// The classes a node holds without building them itself: its camera, its
// grid and its shader program. The camera and the grid are stand-ins with
// only what the node calls (a camera that changes nothing, a grid that is
// never active) until their own classes replace them.

#include "cocoa/CCObject.h"
#include "shaders/CCGLProgram.h"

NS_CC_BEGIN

class CCNode;

class CC_DLL CCCamera : public CCObject {
public:
    void locate() {}
};

class CC_DLL CCGridBase : public CCObject {
public:
    bool isActive() const { return false; }
    void beforeDraw() {}
    void afterDraw(CCNode* pTarget) { CC_UNUSED_PARAM(pTarget); }
};

NS_CC_END

#endif
