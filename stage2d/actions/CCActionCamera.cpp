/*
 * Moves a camera's eye over a sphere by interpolating a radius and two angles and turning them
 * into x, y and z at each update. A run must begin with startWithTarget, which reads the camera
 * through sphericalRadius, fills in start values given as NaN and then derives the start angles in
 * radians. The degree fields hold the settings that a copy receives, while update works with the
 * radian ones. Only the eye is set; the camera's centre is left alone.
 */
#include "actions/CCActionCamera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "CCCamera.h"
#include "actions/CCActionMaking.h"
#include "actions/CCZoneCopy.h"
#include "base_nodes/CCNode.h"

NS_CC_BEGIN

namespace {

// Degrees to radians and back, as floats.
const float kDegToRad = 0.017453292f;
const float kRadToDeg = 57.29578f;

}  // namespace

// ---------------------------------------------------------- CCActionCamera

CCActionCamera::CCActionCamera()
{
}

CCActionCamera::~CCActionCamera()
{
}

CCActionInterval* CCActionCamera::reverse()
{
    return CCReverseTime::create(this);
}

// ----------------------------------------------------------- CCOrbitCamera

CCOrbitCamera::CCOrbitCamera()
    : m_fRadius(0.0f)
    , m_fDeltaRadius(0.0f)
    , m_fAngleZ(0.0f)
    , m_fDeltaAngleZ(0.0f)
    , m_fAngleX(0.0f)
    , m_fDeltaAngleX(0.0f)
    , m_fRadZ(0.0f)
    , m_fRadDeltaZ(0.0f)
    , m_fRadX(0.0f)
    , m_fRadDeltaX(0.0f)
{
}

CCOrbitCamera::~CCOrbitCamera()
{
}

CCOrbitCamera* CCOrbitCamera::create(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                     float angleX, float deltaAngleX)
{
    CCOrbitCamera* pRet = new CCOrbitCamera();
    if (pRet->initWithDuration(t, radius, deltaRadius, angleZ, deltaAngleZ, angleX, deltaAngleX)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCOrbitCamera::initWithDuration(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                     float angleX, float deltaAngleX)
{
    if (!CCActionInterval::initWithDuration(t)) {
        return false;
    }
    m_fRadius = radius;
    m_fDeltaRadius = deltaRadius;
    m_fAngleZ = angleZ;
    m_fDeltaAngleZ = deltaAngleZ;
    m_fAngleX = angleX;
    m_fDeltaAngleX = deltaAngleX;

    // Only the deltas are converted here; the start angles may still be NaN and have to wait for
    // startWithTarget.
    m_fRadDeltaZ = m_fDeltaAngleZ * kDegToRad;
    m_fRadDeltaX = m_fDeltaAngleX * kDegToRad;
    return true;
}

CCObject* CCOrbitCamera::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCOrbitCamera> c(pZone);
    CCActionInterval::copyWithZone(c.zone);
    c.object->initWithDuration(m_fDuration, m_fRadius, m_fDeltaRadius, m_fAngleZ, m_fDeltaAngleZ, m_fAngleX,
                               m_fDeltaAngleX);
    return c.object;
}

void CCOrbitCamera::startWithTarget(CCNode* pTarget)
{
    CCActionInterval::startWithTarget(pTarget);

    float r = 0, zenith = 0, azimuth = 0;
    // Needs the target bound by the base call above, because it reads that node's camera. Values
    // filled in below replace the NaN in the fields, so a later copy takes the resolved numbers.
    sphericalRadius(&r, &zenith, &azimuth);
    if (std::isnan(m_fRadius)) {
        m_fRadius = r;
    }
    if (std::isnan(m_fAngleZ)) {
        m_fAngleZ = zenith * kRadToDeg;
    }
    if (std::isnan(m_fAngleX)) {
        m_fAngleX = azimuth * kRadToDeg;
    }

    m_fRadZ = m_fAngleZ * kDegToRad;
    m_fRadX = m_fAngleX * kDegToRad;
}

void CCOrbitCamera::update(float t)
{
    if (!m_pTarget) {
        return;
    }
    const float r = (m_fRadius + m_fDeltaRadius * t) * CCCamera::getZEye();
    const float za = m_fRadZ + m_fRadDeltaZ * t;
    const float xa = m_fRadX + m_fRadDeltaX * t;

    // A zenith of 0 puts the eye at (0, 0, r); a zenith of 90 degrees with azimuth 0 puts it at
    // (r, 0, 0).
    const float i = sinf(za) * cosf(xa) * r;
    const float j = sinf(za) * sinf(xa) * r;
    const float k = cosf(za) * r;

    m_pTarget->getCamera()->setEyeXYZ(i, j, k);
}

void CCOrbitCamera::sphericalRadius(float* newRadius, float* zenith, float* azimuth)
{
    float ex = 0, ey = 0, ez = 0, cx = 0, cy = 0, cz = 0;
    if (m_pTarget) {
        CCCamera* pCamera = m_pTarget->getCamera();
        pCamera->getEyeXYZ(&ex, &ey, &ez);
        pCamera->getCenterXYZ(&cx, &cy, &cz);
    }

    const float x = ex - cx;
    const float y = ey - cy;
    const float z = ez - cz;

    float r = sqrtf(x * x + y * y + z * z);
    float s = sqrtf(x * x + y * y);
    // An eye straight along the z axis has no azimuth; the tiny divisor turns 0 / 0 into 0, so the
    // angle comes out as 0 rather than NaN.
    if (s == 0.0f) {
        s = FLT_EPSILON;
    }
    if (r == 0.0f) {
        r = FLT_EPSILON;
    }

    // Rounding can push the ratios a hair past 1, where the inverse
    // functions give no number.
    *zenith = acosf(std::max(-1.0f, std::min(1.0f, z / r)));
    // The arc sine covers only -90 to 90 degrees, so the half with negative x is mirrored: x = -1,
    // y = 0 gives pi - 0 = pi, where the plain arc sine would give 0.
    if (x < 0) {
        *azimuth = kActionPi - asinf(std::max(-1.0f, std::min(1.0f, y / s)));
    } else {
        *azimuth = asinf(std::max(-1.0f, std::min(1.0f, y / s)));
    }

    *newRadius = r / CCCamera::getZEye();
}

NS_CC_END
