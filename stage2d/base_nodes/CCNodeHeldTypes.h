#ifndef STAGE2D_BASE_NODES_CCNODEHELDTYPES_H
#define STAGE2D_BASE_NODES_CCNODEHELDTYPES_H

// The classes a node holds without building them itself: its camera, its
// grid and its shader program. Each comes from its own header; where that
// header is not part of the build yet, a stand-in with only what the node
// calls takes its place (a camera that changes nothing, a grid that is never
// active, a program that is only held), so nodes build and run on their own.

#include "cocoa/CCObject.h"

#if __has_include("CCCamera.h")
#include "CCCamera.h"
#define STAGE2D_NODE_HAS_CAMERA 1
#endif

#if __has_include("effects/CCGrid.h")
#include "effects/CCGrid.h"
#define STAGE2D_NODE_HAS_GRID 1
#endif

#if __has_include("shaders/CCGLProgram.h")
#include "shaders/CCGLProgram.h"
#define STAGE2D_NODE_HAS_GLPROGRAM 1
#endif

NS_CC_BEGIN

class CCNode;

#ifndef STAGE2D_NODE_HAS_CAMERA
class CC_DLL CCCamera : public CCObject {
public:
    void locate() {}
};
#endif

#ifndef STAGE2D_NODE_HAS_GRID
class CC_DLL CCGridBase : public CCObject {
public:
    bool isActive() const { return false; }
    void beforeDraw() {}
    void afterDraw(CCNode* pTarget) { CC_UNUSED_PARAM(pTarget); }
};
#endif

#ifndef STAGE2D_NODE_HAS_GLPROGRAM
class CC_DLL CCGLProgram : public CCObject {
};
#endif

NS_CC_END

#endif
