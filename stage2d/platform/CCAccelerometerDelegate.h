#ifndef STAGE2D_PLATFORM_CCACCELEROMETERDELEGATE_H
#define STAGE2D_PLATFORM_CCACCELEROMETERDELEGATE_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// One accelerometer sample, in units of gravity, already turned to the
// interface orientation.
class CC_DLL CCAcceleration {
public:
    double x = 0;
    double y = 0;
    double z = 0;
    // seconds
    double timestamp = 0;
};

class CC_DLL CCAccelerometerDelegate {
public:
    virtual ~CCAccelerometerDelegate() {}
    // The record is reused for every sample: copy what you keep.
    virtual void didAccelerate(CCAcceleration* pAccelerationValue) = 0;
};

NS_CC_END

#endif
