#ifndef STAGE2D_PLATFORM_CCDEVICE_H
#define STAGE2D_PLATFORM_CCDEVICE_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

class CC_DLL CCDevice {
public:
    // Dots per inch of the screen, computed once from the screen scale and
    // the device class.
    static int getDPI();

private:
    CCDevice();
};

NS_CC_END

#endif
