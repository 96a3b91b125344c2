/*
 * Moves the camera and reads the kmath modelview matrix back to see what locate() multiplied into
 * it. The fixture loads identity before each test, so the elements read hold just what the test
 * put on the stack. Matrices are column-major: mat[12] to mat[14] are the translation. The last
 * test goes through CCNode::transform() instead, where the camera's matrix combines with position
 * and anchor.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "CCCamera.h"
#include "base_nodes/CCNode.h"
#include "kmath/GL/matrix.h"
#include "kmath/vec3.h"
#include "support/NodeTestSupport.h"

using namespace stage2d;
using stage2d_test::NodeTest;

namespace {

class CameraTest : public NodeTest {
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
    }

    kmMat4 modelView()
    {
        kmMat4 m;
        kmGLGetMatrix(KM_GL_MODELVIEW, &m);
        return m;
    }
};

} // namespace

TEST_F(CameraTest, StartsJustInFrontOfTheOriginAndChangesNothing)
{
    CCCamera* camera = new CCCamera();
    float x, y, z;
    camera->getEyeXYZ(&x, &y, &z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, FLT_EPSILON);
    EXPECT_EQ(CCCamera::getZEye(), FLT_EPSILON);
    camera->getUpXYZ(&x, &y, &z);
    EXPECT_EQ(y, 1.0f);
    EXPECT_FALSE(camera->isDirty());
    EXPECT_EQ(std::string(camera->description()), "<CCCamera | center = (0.00,0.00,0.00)>");

    kmGLTranslatef(5, 6, 7);
    camera->locate();
    kmMat4 m = modelView();
    EXPECT_EQ(m.mat[12], 5.0f);
    EXPECT_EQ(m.mat[14], 7.0f);
    EXPECT_EQ(m.mat[0], 1.0f);
    camera->release();
}

TEST_F(CameraTest, AMovedCameraLooksFromItsEye)
{
    CCCamera* camera = new CCCamera();
    camera->setEyeXYZ(0, 0, 10);
    camera->setCenterXYZ(0, 0, 0);
    EXPECT_TRUE(camera->isDirty());
    EXPECT_EQ(std::string(camera->description()), "<CCCamera | center = (0.00,0.00,0.00)>");

    camera->locate();
    EXPECT_FALSE(camera->isDirty());
    // With the eye at z = 10 looking at the origin, the world moves 10 away from the viewer, hence
    // -10.
    EXPECT_NEAR(modelView().mat[14], -10.0f, 1e-5);

    // the matrix is kept: a second locate multiplies the same look-at again
    camera->locate();
    EXPECT_NEAR(modelView().mat[14], -20.0f, 1e-5);

    camera->restore();
    // Starts again from identity so that the two look-ats accumulated above cannot enter the
    // reading.
    kmGLLoadIdentity();
    camera->locate();
    EXPECT_EQ(modelView().mat[14], 0.0f) << "restored to identity";
    camera->release();
}

TEST_F(CameraTest, ANodeAppliesItsCameraAroundItsAnchor)
{
    CCNode* node = CCNode::create();
    node->setContentSize(CCSizeMake(100, 100));
    node->setAnchorPoint(ccp(0.5f, 0.5f));
    node->setPosition(ccp(50, 50));
    // a quarter turn about the view axis, backed off by 3
    node->getCamera()->setEyeXYZ(0, 0, 3);
    node->getCamera()->setCenterXYZ(0, 0, 0);
    // With +x as up, a step along the node's x shows as a step along screen y.
    node->getCamera()->setUpXYZ(1, 0, 0);

    node->transform();
    kmMat4 m = modelView();
    kmVec3 anchor, corner, out;
    // Half of the 100 x 100 content is (50, 50), which the position also places at (50, 50).
    kmVec3Fill(&anchor, 50, 50, 0);
    kmVec3TransformCoord(&out, &anchor, &m);
    EXPECT_NEAR(out.x, 50.0f, 1e-3) << "the anchor stays put";
    EXPECT_NEAR(out.y, 50.0f, 1e-3);
    EXPECT_NEAR(out.z, -3.0f, 1e-3);

    kmVec3Fill(&corner, 60, 50, 0);
    kmVec3TransformCoord(&out, &corner, &m);
    EXPECT_NEAR(out.x, 50.0f, 1e-3) << "turned a quarter about the anchor";
    // The corner lies 10 to the right of the anchor, so it ends 10 above or below it; fabs leaves
    // the direction open.
    EXPECT_NEAR(std::fabs(out.y - 50.0f), 10.0f, 1e-3);
}
