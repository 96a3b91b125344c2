#ifndef STAGE2D_PLATFORM_CCDIRECTORHOOKS_H
#define STAGE2D_PLATFORM_CCDIRECTORHOOKS_H

#include "cocoa/CCGeometry.h"

NS_CC_BEGIN

class CCEGLViewProtocol;

// The platform layer and the touches reach the director only through these
// entries, so they build and run without one. The director fills them in when
// it is created and clears them when it is purged. An entry left null does
// nothing (convertToGL: the point comes back unchanged).
struct CC_DLL CCDirectorHooks {
    // One frame, from the frame clock: the director's mainLoop.
    void (*mainLoop)() = nullptr;
    // A design resolution was set on the view: the director's window size in
    // points := view->getDesignResolutionSize(), then createStatsLabel, then
    // setGLDefaultValues.
    void (*designResolutionChanged)(CCEGLViewProtocol* pView) = nullptr;
    // The surface was laid out again: draw one frame at once (drawScene).
    void (*drawScene)() = nullptr;
    // A point in view coordinates (top-left origin) to GL coordinates.
    CCPoint (*convertToGL)(const CCPoint& uiPoint) = nullptr;
};

CC_DLL CCDirectorHooks& ccDirectorHooks();

NS_CC_END

#endif
