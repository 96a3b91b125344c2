// The engine's makers charge what they make to the budget open on their
// thread, and a maker that can fail returns its failure result when the
// charge is refused; outside a budget they make as before.

#include <gtest/gtest.h>

#include "CCConfiguration.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCAutoreleasePool.h"
#include "label_nodes/CCLabelTTF.h"
#include "particle_nodes/CCParticleSystemQuad.h"
#include "platform/CCImage.h"
#include "support/CCCostBudget.h"
#include "support/GLTestFixture.h"
#include "support/LogCapture.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTexture2D.h"

using namespace stage2d;
using stage2d::test::LogCapture;

namespace {

class CostBudgetMakersTest : public stage2d::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        LogCapture quiet;
        CCConfiguration::sharedConfiguration()->gatherGPUInfo();
        CCPoolManager::sharedPoolManager()->push();
        // the font library started, outside any budget
        CCLabelTTF::create("a", "Helvetica", 12);
    }
    void TearDown() override
    {
        CCPoolManager::sharedPoolManager()->pop();
        GLTest::TearDown();
    }
};

} // namespace

TEST_F(CostBudgetMakersTest, ANodeChargesItsMaking)
{
    CCCostBudget budget("nodes", 1000);
    CCNode::create();
    CCNode::create();
    EXPECT_EQ(2 * kCostOfNode, budget.spent());
}

// A text's picture is charged for its canvas, then the texture for its copy
// beside the drawing; a budget that has no room for the picture gets no
// picture, and the label shows nothing.
TEST_F(CostBudgetMakersTest, ATextPictureAndItsTextureAreChargedBeforeTheyAreMade)
{
    CCImage plain;
    ASSERT_TRUE(plain.initWithString("Hi", 0, 0, CCImage::kAlignLeft, "Helvetica", 20));
    const uint64_t bytes = static_cast<uint64_t>(plain.getWidth()) * plain.getHeight() * 4;
    const uint64_t pictureUnits = (bytes + kCostPictureBytesPerUnit - 1) / kCostPictureBytesPerUnit;
    {
        CCCostBudget budget("a test's budget", UINT64_MAX);
        CCImage image;
        ASSERT_TRUE(image.initWithString("Hi", 0, 0, CCImage::kAlignLeft, "Helvetica", 20));
        EXPECT_EQ(kCostOfTextDrawing + pictureUnits, budget.spent());
        CCLabelTTF* label = CCLabelTTF::create("Hi", "Helvetica", 20);
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(2 * (kCostOfTextDrawing + pictureUnits) + kCostOfTexture + pictureUnits + kCostOfNode,
                  budget.spent());
    }
    LogCapture log;
    CCCostBudget small("a small budget", kCostOfNode + kCostOfTextDrawing + pictureUnits - 1);
    CCLabelTTF* label = CCLabelTTF::create("Hi", "Helvetica", 20);
    ASSERT_NE(nullptr, label) << "the label is made, its picture is not";
    EXPECT_TRUE(label->getContentSize().equals(CCSizeZero));
    EXPECT_TRUE(small.refused());
    ASSERT_EQ(1u, log.all().size()) << log.joined();
    EXPECT_TRUE(log.contains("a small budget would pass its cost limit of " +
                             std::to_string(small.limit()) + " units making a text picture of " +
                             std::to_string(plain.getWidth()) + " x " + std::to_string(plain.getHeight()) +
                             " pixels; refused"))
        << log.joined();
}

TEST_F(CostBudgetMakersTest, AParticleSystemIsChargedForItsParticlesAndIsNotMadePastTheLimit)
{
    {
        CCCostBudget budget("a test's budget", UINT64_MAX);
        ASSERT_NE(nullptr, CCParticleSystemQuad::createWithTotalParticles(1000));
        EXPECT_GE(budget.spent(), kCostOfNode + 1000 * 300 / kCostParticleBytesPerUnit)
            << "each particle's state, quad and indices, twice";
    }
    LogCapture log;
    CCCostBudget budget("a budget", 1000);
    EXPECT_EQ(nullptr, CCParticleSystemQuad::createWithTotalParticles(16384));
    EXPECT_TRUE(log.contains("a budget would pass its cost limit of 1000 units making a particle system of 16384 "
                             "particles; refused"))
        << log.joined();
}

TEST_F(CostBudgetMakersTest, OutsideABudgetLargePicturesAreMadeAsBefore)
{
    LogCapture log;
    CCImage image;
    ASSERT_TRUE(image.initWithString("W", 2000, 2000, CCImage::kAlignLeft, "Helvetica", 20));
    EXPECT_EQ(2000, image.getWidth());
    CCParticleSystemQuad* system = CCParticleSystemQuad::createWithTotalParticles(16384);
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(16384u, system->getTotalParticles());
    EXPECT_TRUE(log.all().empty()) << log.joined();
}
