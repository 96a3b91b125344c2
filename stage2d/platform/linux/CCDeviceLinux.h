#ifndef STAGE2D_PLATFORM_LINUX_CCDEVICELINUX_H
#define STAGE2D_PLATFORM_LINUX_CCDEVICELINUX_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Device class, as a phone platform reports it.
enum CCInterfaceIdiom {
    kCCInterfaceIdiomUnspecified = -1,
    kCCInterfaceIdiomPhone = 0,
    kCCInterfaceIdiomPad = 1,
};

// Interface orientation, as a phone platform reports it.
enum CCInterfaceOrientation {
    kCCInterfaceOrientationPortrait = 1,
    kCCInterfaceOrientationPortraitUpsideDown = 2,
    kCCInterfaceOrientationLandscapeRight = 3,
    kCCInterfaceOrientationLandscapeLeft = 4,
};

// What a phone would tell about its screen and itself. A desktop has no such
// facts: the defaults (screen scale 1, no idiom, portrait) hold until the
// client's settings or a test say otherwise.
class CC_DLL CCDeviceLinux {
public:
    // Surface pixels per point of the main screen; new views take it as their
    // content scale factor. Values that are not positive and finite are refused.
    static float getScreenScale();
    static void setScreenScale(float scale);

    static int getInterfaceIdiom();
    static void setInterfaceIdiom(int idiom);

    static int getInterfaceOrientation();
    static void setInterfaceOrientation(int orientation);
};

NS_CC_END

#endif
