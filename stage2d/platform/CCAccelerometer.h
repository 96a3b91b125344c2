#ifndef STAGE2D_PLATFORM_CCACCELEROMETER_H
#define STAGE2D_PLATFORM_CCACCELEROMETER_H

#include "platform/CCAccelerometerDelegate.h"

NS_CC_BEGIN

// The engine's handle on the accelerometer (the director owns one). Samples
// reach one delegate at a time, and only while a delegate is set.
class CC_DLL CCAccelerometer {
public:
    CCAccelerometer();
    ~CCAccelerometer();

    // Null stops the samples.
    void setDelegate(CCAccelerometerDelegate* pDelegate);
    void setAccelerometerInterval(float interval);
};

NS_CC_END

#endif
