/*
 * Drives orbit actions on a node's camera and checks the eye against positions worked out
 * separately from radius, zenith and azimuth. A test places the camera, starts an orbit on the
 * node and feeds it progress, mostly by calling startWithTarget and then update directly; the
 * full-turn test lets the scheduler do it. The eye is then read back and compared with a tolerance
 * scaled to the radius in use.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "CCCamera.h"
#include "actions/CCActionCamera.h"
#include "stage2d/actions/ActionTestSupport.h"

using namespace stage2d;
using stage2d_test::ActionTest;

namespace {

// Orbit radii are counted in this unit, since a fresh camera's eye sits this far from the origin:
// radius 2 means an eye distance of 2 * FLT_EPSILON.
const float kEps = FLT_EPSILON;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Eye {
    float x, y, z;
};

Eye eyeOf(CCNode* node)
{
    Eye e{};
    node->getCamera()->getEyeXYZ(&e.x, &e.y, &e.z);
    return e;
}

// The eye on the sphere of radius r (in resting eye distances) at zenith
// and azimuth in degrees.
Eye onSphere(double r, double zenithDeg, double azimuthDeg)
{
    // x is the azimuth, turning from the x axis towards the y axis, and z the angle away from the
    // z axis: zenith 90 with azimuth 90 gives (0, r, 0) up to rounding.
    const double z = zenithDeg * M_PI / 180, x = azimuthDeg * M_PI / 180;
    r *= FLT_EPSILON;
    return Eye{ static_cast<float>(sin(z) * cos(x) * r), static_cast<float>(sin(z) * sin(x) * r),
                static_cast<float>(cos(z) * r) };
}

void expectEyeNear(const Eye& a, const Eye& e, double scale)
{
    // Most eyes compared here are around 1e-7 long, so a bare 1e-5 would accept nearly anything;
    // scale has to be the length of the expected eye.
    EXPECT_NEAR(a.x, e.x, 1e-5 * scale);
    EXPECT_NEAR(a.y, e.y, 1e-5 * scale);
    EXPECT_NEAR(a.z, e.z, 1e-5 * scale);
}

class OrbitCameraTest : public ActionTest {};

} // namespace

TEST_F(OrbitCameraTest, TheEyeIsMeasuredInSphericalFormAroundTheCentre)
{
    struct Case {
        Eye eye, centre;
        double radius, zenith, azimuth;  // radians
    };
    const double a = asin(0.8);
    // The angles belong to eye minus centre: (-2, -3, 12) around (1, 1, 0) leaves (-3, -4, 12), of
    // length 13, so the zenith is acos(12 / 13) and the azimuth M_PI + asin(4 / 5).
    const Case cases[] = {
        // a fresh camera rests one unit in front of the origin
        { { 0, 0, kEps }, { 0, 0, 0 }, 1, 0, 0 },
        { { 3, 4, 0 }, { 0, 0, 0 }, 5 / kEps, M_PI / 2, a },
        // behind the y axis the azimuth is mirrored
        { { -3, 4, 0 }, { 0, 0, 0 }, 5 / kEps, M_PI / 2, M_PI - a },
        { { -2, -3, 12 }, { 1, 1, 0 }, 13 / kEps, acos(12.0 / 13), M_PI + a },
        // on the z axis, and on the centre itself: no division by zero
        { { 1, 1, -4 }, { 1, 1, 1 }, 5 / kEps, M_PI, 0 },
        { { 2, 2, 2 }, { 2, 2, 2 }, 1, M_PI / 2, 0 },
    };
    for (const Case& c : cases) {
        CCNode* node = makePlainNode();
        node->getCamera()->setEyeXYZ(c.eye.x, c.eye.y, c.eye.z);
        node->getCamera()->setCenterXYZ(c.centre.x, c.centre.y, c.centre.z);
        CCOrbitCamera* orbit = CCOrbitCamera::create(1, 1, 0, 0, 0, 0, 0);
        orbit->startWithTarget(node);
        float r = 0, zenith = 0, azimuth = 0;
        orbit->sphericalRadius(&r, &zenith, &azimuth);
        EXPECT_NEAR(r, c.radius, 1e-5 * c.radius) << c.eye.x << "," << c.eye.y << "," << c.eye.z;
        EXPECT_NEAR(zenith, c.zenith, 1e-5) << c.eye.x << "," << c.eye.y << "," << c.eye.z;
        EXPECT_NEAR(azimuth, c.azimuth, 1e-5) << c.eye.x << "," << c.eye.y << "," << c.eye.z;
    }
}

TEST_F(OrbitCameraTest, RadiusAndAnglesChangeLinearlyAndOnlyTheEyeMoves)
{
    CCNode* node = makePlainNode();
    // The centre is off the origin, yet the eye is expected on a sphere around the origin: the
    // orbit does not add the centre to the eye it sets.
    node->getCamera()->setCenterXYZ(1, 2, 3);
    node->getCamera()->setUpXYZ(0, 0, 1);
    CCOrbitCamera* orbit = CCOrbitCamera::create(2, 2, 2, 90, -60, 30, 180);
    orbit->startWithTarget(node);
    for (float t : { 0.0f, 0.25f, 0.5f, 1.0f }) {
        SCOPED_TRACE(t);
        orbit->update(t);
        expectEyeNear(eyeOf(node), onSphere(2 + 2 * t, 90 - 60 * t, 30 + 180 * t), 4 * kEps);
    }
    float cx, cy, cz, ux, uy, uz;
    node->getCamera()->getCenterXYZ(&cx, &cy, &cz);
    node->getCamera()->getUpXYZ(&ux, &uy, &uz);
    EXPECT_EQ(cx + cy + cz, 6);
    EXPECT_EQ(ux + uy + uz, 1);
}

TEST_F(OrbitCameraTest, AFullTurnOfTheAzimuthGoesOnceAroundTheZAxis)
{
    CCNode* node = makePlainNode();
    node->runAction(CCOrbitCamera::create(1, 1, 0, 90, 0, 0, 360));
    frames(1, 0);  // the first step only starts the clock
    expectEyeNear(eyeOf(node), onSphere(1, 90, 0), kEps);
    for (int quarter = 1; quarter <= 4; ++quarter) {
        SCOPED_TRACE(quarter);
        frames(1, 0.25f);
        expectEyeNear(eyeOf(node), onSphere(1, 90, 90 * quarter), kEps);
    }
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(OrbitCameraTest, NotANumberStartsFromWhereTheCameraIs)
{
    CCNode* node = makePlainNode();
    // The eye is 3 units long, which gives the scale below. With zero deltas, progress 1 must
    // leave it where progress 0 put it.
    node->getCamera()->setEyeXYZ(kEps, 2 * kEps, -2 * kEps);
    CCOrbitCamera* orbit = CCOrbitCamera::create(1, kNaN, 0, kNaN, 0, kNaN, 0);
    orbit->startWithTarget(node);
    orbit->update(0);
    expectEyeNear(eyeOf(node), (Eye{ kEps, 2 * kEps, -2 * kEps }), 3 * kEps);
    orbit->update(1);
    expectEyeNear(eyeOf(node), (Eye{ kEps, 2 * kEps, -2 * kEps }), 3 * kEps);

    // only the angle left open is measured
    node->getCamera()->setEyeXYZ(0, 3 * kEps, 0);
    // The given radius 2 replaces the measured 3, the zenith runs from 0 to 90, and the azimuth of
    // 90 comes from the eye lying on the y axis.
    CCOrbitCamera* keepAzimuth = CCOrbitCamera::create(1, 2, 0, 0, 90, kNaN, 0);
    keepAzimuth->startWithTarget(node);
    keepAzimuth->update(1);
    expectEyeNear(eyeOf(node), onSphere(2, 90, 90), 2 * kEps);
}

TEST_F(OrbitCameraTest, CopiesOrbitAlikeAndTheReverseRunsBackwardsInTime)
{
    CCOrbitCamera* orbit = CCOrbitCamera::create(3, 1, 1, 45, 45, 0, 90);
    CCOrbitCamera* copy = static_cast<CCOrbitCamera*>(orbit->copy()->autorelease());
    EXPECT_FLOAT_EQ(copy->getDuration(), 3);
    CCNode* a = makePlainNode();
    CCNode* b = makePlainNode();
    orbit->startWithTarget(a);
    copy->startWithTarget(b);
    orbit->update(0.4f);
    copy->update(0.4f);
    expectEyeNear(eyeOf(b), eyeOf(a), kEps);

    CCActionInterval* back = orbit->reverse();
    ASSERT_NE(dynamic_cast<CCReverseTime*>(back), nullptr);
    EXPECT_FLOAT_EQ(back->getDuration(), 3);
    CCNode* c = makePlainNode();
    back->startWithTarget(c);
    // Progress 0 of the reverse is progress 1 of the orbit: radius 1 + 1, zenith 45 + 45, azimuth
    // 0 + 90.
    back->update(0);
    expectEyeNear(eyeOf(c), onSphere(2, 90, 90), 2 * kEps);

    // no duration is kept as the smallest one
    CCOrbitCamera* instant = CCOrbitCamera::create(0, 1, 0, 0, 0, 0, 0);
    ASSERT_NE(instant, nullptr);
    EXPECT_FLOAT_EQ(instant->getDuration(), FLT_EPSILON);
}
