#ifndef STAGE2D_BASE_NODES_CCNODEHELDTYPES_H
#define STAGE2D_BASE_NODES_CCNODEHELDTYPES_H

// The classes a node holds without building them itself: its camera, its
// grid and its shader program. The grid is a stand-in with only what the
// node calls (a grid that is never active) until its own class replaces it.

#include "CCCamera.h"
#include "cocoa/CCObject.h"
#include "shaders/CCGLProgram.h"

NS_CC_BEGIN

class CCNode;

class CC_DLL CCGridBase : public CCObject {
public:
    bool isActive() const { return false; }
    void beforeDraw() {}
    void afterDraw(CCNode* pTarget) { CC_UNUSED_PARAM(pTarget); }
};

NS_CC_END

#endif
