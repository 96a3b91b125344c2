#ifndef STAGE2D_PLATFORM_LINUX_CCACCELEROMETERLINUX_H
#define STAGE2D_PLATFORM_LINUX_CCACCELEROMETERLINUX_H

#include "platform/CCAccelerometer.h"

NS_CC_BEGIN

// The platform side of the accelerometer: holds the one delegate and the one
// record every sample is delivered in. A desktop has no sensor, so samples
// arrive only through accelerometerDidAccelerate (tests, a replay, or a
// device bridge of the client).
class CC_DLL AccelerometerDispatcher {
public:
    static AccelerometerDispatcher* sharedAccelerometerDispather();

    // Null detaches the dispatcher from the sensor: samples stop.
    void addDelegate(CCAccelerometerDelegate* pDelegate);
    CCAccelerometerDelegate* getDelegate() const { return m_pDelegate; }
    bool isReceiving() const { return m_pDelegate != nullptr; }

    // The sensor's update interval in seconds.
    void setAccelerometerInterval(float interval);
    float getAccelerometerInterval() const { return m_fInterval; }

    // A raw sample from the sensor (device axes, portrait), turned to the
    // interface orientation and handed to the delegate.
    void accelerometerDidAccelerate(double x, double y, double z, double timestamp);

private:
    AccelerometerDispatcher() {}

    CCAccelerometerDelegate* m_pDelegate = nullptr;
    CCAcceleration m_acceleration;
    float m_fInterval = 0.0f;
};

NS_CC_END

#endif
