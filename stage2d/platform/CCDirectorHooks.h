#ifndef STAGE2D_PLATFORM_CCDIRECTORHOOKS_H
#define STAGE2D_PLATFORM_CCDIRECTORHOOKS_H

#include "cocoa/CCGeometry.h"

NS_CC_BEGIN

class CCEGLViewProtocol;
class CCNode;

// The platform layer and the touches reach the director only through these
// entries, so they build and run without one. The director fills in the
// functions when it is created and clears them when it is purged; a function
// left null does nothing.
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
    // The phone's Back (1) or Menu (2) key: the director's keypad dispatcher
    // hands it to its delegates.
    void (*keypadKey)(int type) = nullptr;
    // Whether a key or touch may reach the node: not while the scene it
    // belongs to leaves the stage (the director's takesInput).
    bool (*takesInput)(CCNode* pNode) = nullptr;
    // Whether a scene switch is asked for and not made yet (the director's
    // getNextScene, unless its end is asked for): keys wait for it.
    bool (*switchWaits)() = nullptr;

    // The view whose design size was set last, kept whether or not a
    // director exists: a director made later starts with its design size as
    // the window size. The view clears it when it goes.
    CCEGLViewProtocol* view = nullptr;
};

CC_DLL CCDirectorHooks& ccDirectorHooks();

// A point in view coordinates to GL coordinates: through the director when
// there is one, otherwise flipped within the view's design height, as the
// director's default projection would (unchanged when there is no view).
CC_DLL CCPoint ccConvertToGL(const CCPoint& uiPoint);

// Whether a key or touch may reach the node (a delegate that is no node
// always may): through the director when there is one.
CC_DLL bool ccTakesInput(CCNode* pNode);

// Whether a scene switch waits for the next frame: through the director
// when there is one.
CC_DLL bool ccSwitchWaits();

NS_CC_END

#endif
