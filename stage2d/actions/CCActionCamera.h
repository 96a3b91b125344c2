#ifndef STAGE2D_ACTIONS_CCACTIONCAMERA_H
#define STAGE2D_ACTIONS_CCACTIONCAMERA_H

#include "actions/CCActionInterval.h"

NS_CC_BEGIN

// Base of the actions that move their target's camera.
class CC_DLL CCActionCamera : public CCActionInterval {
public:
    CCActionCamera();
    virtual ~CCActionCamera();

    // The action run backwards in time.
    virtual CCActionInterval* reverse() override;
};

// Moves the eye of the target's camera over a sphere around the origin: the
// radius (in units of the camera's resting eye distance), the zenith angle
// (from the z axis) and the azimuth (in the x-y plane, from the x axis)
// change linearly over the duration. Angles are in degrees. A radius or
// start angle that is not a number means: start from where the camera is.
class CC_DLL CCOrbitCamera : public CCActionCamera {
public:
    CCOrbitCamera();
    virtual ~CCOrbitCamera();

    static CCOrbitCamera* create(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                 float angleX, float deltaAngleX);
    using CCActionInterval::initWithDuration;
    bool initWithDuration(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ, float angleX,
                          float deltaAngleX);

    // The target camera's eye relative to its centre in spherical form:
    // radius in units of the resting eye distance, angles in radians.
    void sphericalRadius(float* newRadius, float* zenith, float* azimuth);

    virtual CCObject* copyWithZone(CCZone* pZone) override;
    virtual void startWithTarget(CCNode* pTarget) override;
    virtual void update(float t) override;

protected:
    float m_fRadius;
    float m_fDeltaRadius;
    float m_fAngleZ;
    float m_fDeltaAngleZ;
    float m_fAngleX;
    float m_fDeltaAngleX;

    float m_fRadZ;
    float m_fRadDeltaZ;
    float m_fRadX;
    float m_fRadDeltaX;
};

NS_CC_END

#endif
