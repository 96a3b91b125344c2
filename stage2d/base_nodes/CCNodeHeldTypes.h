#ifndef STAGE2D_BASE_NODES_CCNODEHELDTYPES_H
#define STAGE2D_BASE_NODES_CCNODEHELDTYPES_H

// The classes a node holds without building them itself: its camera, its
// grid and its shader program.

#include "CCCamera.h"
#include "cocoa/CCObject.h"
#include "effects/CCGrid.h"
#include "shaders/CCGLProgram.h"

#endif
