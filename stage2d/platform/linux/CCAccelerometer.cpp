/*
 * Keeps one delegate and hands it each sample, turned from the device's axes to the interface's.
 * CCAccelerometer's setters write to the shared dispatcher, so a delegate or interval set through
 * one object replaces what another set. Every sample overwrites the same record, and the delegate
 * gets that record's address.
 */
#include "platform/linux/CCAccelerometer.h"

#include "platform/linux/CCDeviceLinux.h"

NS_CC_BEGIN

AccelerometerDispatcher* AccelerometerDispatcher::sharedAccelerometerDispather()
{
    static AccelerometerDispatcher s_dispatcher;
    return &s_dispatcher;
}

void AccelerometerDispatcher::addDelegate(CCAccelerometerDelegate* pDelegate)
{
    m_pDelegate = pDelegate;
}

void AccelerometerDispatcher::setAccelerometerInterval(float interval)
{
    m_fInterval = interval;
}

void AccelerometerDispatcher::accelerometerDidAccelerate(double x, double y, double z, double timestamp)
{
    // Without a delegate the sample is dropped and the record keeps its earlier values.
    if (!m_pDelegate) {
        return;
    }
    m_acceleration.x = x;
    m_acceleration.y = y;
    m_acceleration.z = z;
    m_acceleration.timestamp = timestamp;

    // the sensor's axes are the device's; turn them to the interface's
    switch (CCDeviceLinux::getInterfaceOrientation()) {
    case kCCInterfaceOrientationPortraitUpsideDown:
        m_acceleration.x = -y;
        m_acceleration.y = -x;
        break;
    case kCCInterfaceOrientationLandscapeRight:
        // Both results come from the parameters, since the record's x is already overwritten: x
        // 0.1, y 0.9 becomes x -0.9, y 0.1.
        m_acceleration.x = -y;
        m_acceleration.y = x;
        break;
    case kCCInterfaceOrientationLandscapeLeft:
        m_acceleration.x = y;
        m_acceleration.y = -x;
        break;
    default:
        break;
    }
    m_pDelegate->didAccelerate(&m_acceleration);
}

CCAccelerometer::CCAccelerometer() {}

CCAccelerometer::~CCAccelerometer() {}

void CCAccelerometer::setDelegate(CCAccelerometerDelegate* pDelegate)
{
    AccelerometerDispatcher::sharedAccelerometerDispather()->addDelegate(pDelegate);
}

void CCAccelerometer::setAccelerometerInterval(float interval)
{
    AccelerometerDispatcher::sharedAccelerometerDispather()->setAccelerometerInterval(interval);
}

NS_CC_END
