/*
 * Checks the quads that particle systems build, in their own arrays or in the shared atlas of a
 * batch node. Tests pass chosen times to update, or edit a particle and call updateWithNoTime,
 * then compare quads, recorded GL calls or pixels with values worked out by hand. Joining a batch
 * moves a system's quads into the atlas and leaving gives it arrays of its own again, so a pointer
 * from getQuads does not outlast either step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CCDirector.h"
#include "ParticleTestSupport.h"
#include "shaders/ccGLStateCache.h"
#include "support/GLCallRecorder.h"
#include "textures/CCTextureAtlas.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// A quad system without spread: one particle per second, living 100 s.
CCParticleSystemQuad* quadSystem(unsigned int count, CCTexture2D* texture)
{
    // A step of 1.5 s makes one particle and leaves 0.5 s owed. With size 20 for life, a quad
    // reaches 10 to each side of its particle, and equal start and end colours keep long steps
    // from changing the colour.
    CCParticleSystemQuad* system = CCParticleSystemQuad::createWithTotalParticles(count);
    system->setLife(100);
    system->setEmissionRate(1);
    system->setDuration(kCCParticleDurationInfinity);
    system->setEndSize(kCCParticleStartSizeEqualToEndSize);
    system->setStartColor(ccc4f(1, 0, 0, 1));
    system->setEndColor(ccc4f(1, 0, 0, 1));
    system->setStartSize(20);
    if (texture) {
        system->setTexture(texture);
    }
    return system;
}

}  // namespace

TEST_F(ParticleTest, QuadsTakeEachParticlesPlaceSizeColourAndSpin)
{
    CCParticleSystemQuad* system = track(quadSystem(4, solidTexture(4, 4)));
    system->setSourcePosition(ccp(50, 60));
    system->setStartColor(ccc4f(1, 0.5f, 0, 0.5f));
    system->setEndColor(ccc4f(1, 0.5f, 0, 0.5f));
    system->update(1.5f);
    ASSERT_EQ(system->getParticleCount(), 1u);
    const ccV3F_C4B_T2F_Quad& q = system->getQuads()[0];
    // Size 20 around (50, 60) gives x from 40 to 60 and y from 50 to 70.
    EXPECT_FLOAT_EQ(q.bl.vertices.x, 40);
    EXPECT_FLOAT_EQ(q.bl.vertices.y, 50);
    EXPECT_FLOAT_EQ(q.tr.vertices.x, 60);
    EXPECT_FLOAT_EQ(q.tr.vertices.y, 70);
    EXPECT_FLOAT_EQ(q.tl.vertices.x, 40);
    EXPECT_FLOAT_EQ(q.tl.vertices.y, 70);
    EXPECT_EQ(q.br.colors.r, 255);
    EXPECT_EQ(q.br.colors.g, 127);
    EXPECT_EQ(q.br.colors.a, 127);

    // premultiplied colours with opacity-modifies-RGB
    system->setOpacityModifyRGB(true);
    system->updateWithNoTime();
    // Colour is multiplied by alpha, scaled by 255 and cut, not rounded: red 1 * 0.5 * 255 = 127.5
    // gives 127, green 0.5 * 0.5 * 255 = 63.75 gives 63.
    EXPECT_EQ(system->getQuads()[0].tl.colors.r, 127);
    EXPECT_EQ(system->getQuads()[0].tl.colors.g, 63);

    // a spin of 90 degrees turns the corners clockwise
    system->getParticles()[0].rotation = 90;
    system->updateWithNoTime();
    const ccV3F_C4B_T2F_Quad& r = system->getQuads()[0];
    // The corner at (-10, -10) from the centre turns to (-10, 10), which is (40, 70).
    EXPECT_NEAR(r.bl.vertices.x, 40, 1e-3);
    EXPECT_NEAR(r.bl.vertices.y, 70, 1e-3);
    EXPECT_NEAR(r.tr.vertices.x, 60, 1e-3);
    EXPECT_NEAR(r.tr.vertices.y, 50, 1e-3);

    // colours beyond 0..1 are held at the ends
    system->getParticles()[0].color = ccc4f(2, -1, NAN, 1);
    system->setOpacityModifyRGB(false);
    system->updateWithNoTime();
    EXPECT_EQ(system->getQuads()[0].tl.colors.r, 255);
    EXPECT_EQ(system->getQuads()[0].tl.colors.g, 0);
    EXPECT_EQ(system->getQuads()[0].tl.colors.b, 0);
}

TEST_F(ParticleTest, IndicesAndTextureCoordinatesCoverEverySlot)
{
    CCParticleSystemQuad* system = track(quadSystem(3, nullptr));
    const GLushort expected[] = {4, 5, 6, 7, 6, 5};
    // Skips the six indices of slot 0. Slot 1 owns vertices 4 to 7, and its two triangles share
    // the edge from 5 to 6.
    EXPECT_EQ(memcmp(system->getIndices() + 6, expected, sizeof expected), 0);

    CCTexture2D* texture = solidTexture(8, 4);
    system->setTextureWithRect(texture, CCRectMake(2, 1, 4, 2));
    for (unsigned int i = 0; i < 3; ++i) {
        const ccV3F_C4B_T2F_Quad& q = system->getQuads()[i];
        // The rectangle runs from 2/8 to 6/8 across and from 1/4 to 3/4 down. No particle has been
        // born yet, so the coordinates must be filled in beforehand, not at birth.
        EXPECT_FLOAT_EQ(q.tl.texCoords.u, 0.25f);
        EXPECT_FLOAT_EQ(q.tl.texCoords.v, 0.25f);
        EXPECT_FLOAT_EQ(q.br.texCoords.u, 0.75f);
        EXPECT_FLOAT_EQ(q.br.texCoords.v, 0.75f);
    }
    // the whole texture, and a frame of the same texture changes nothing
    system->setTexture(texture);
    EXPECT_FLOAT_EQ(system->getQuads()[2].br.texCoords.u, 1);
    system->setTextureWithRect(texture, CCRectMake(0, 0, 4, 4));
    // The rectangle just set ends at 4/8 = 0.5. The frame spans all 8 pixels, so u would become 1
    // if setDisplayFrame applied it.
    CCSpriteFrame* frame = CCSpriteFrame::createWithTexture(texture, CCRectMake(0, 0, 8, 4));
    system->setDisplayFrame(frame);
    EXPECT_FLOAT_EQ(system->getQuads()[0].br.texCoords.u, 0.5f);
}

TEST_F(ParticleTest, TotalParticlesGrowsArraysOrOnlyLowersTheCount)
{
    CCTexture2D* texture = solidTexture(4, 4);
    CCParticleSystemQuad* system = track(quadSystem(4, texture));
    system->update(2.5f);
    EXPECT_EQ(system->getParticleCount(), 2u);
    system->setTotalParticles(2);
    EXPECT_EQ(system->getTotalParticles(), 2u);
    EXPECT_EQ(system->getAllocatedParticles(), 4u);

    system->setTotalParticles(50);
    EXPECT_EQ(system->getTotalParticles(), 50u);
    EXPECT_EQ(system->getAllocatedParticles(), 50u);
    // The fourth index of a slot is its last vertex, 4 * slot + 3, here 199.
    EXPECT_EQ(system->getIndices()[49 * 6 + 3], 49 * 4 + 3);
    EXPECT_FLOAT_EQ(system->getQuads()[49].br.texCoords.u, 1);
    system->setEmissionRate(100);
    // the two particles from before the reset vanish in the next update,
    // after emission has filled the rest
    system->update(0.5f);
    // Half a second at 100 per second would make 50, but only 48 places are free. Those 48 remain
    // when the two old ones die, and the next 0.1 s fills the two places.
    EXPECT_EQ(system->getParticleCount(), 48u);
    system->update(0.1f);
    EXPECT_EQ(system->getParticleCount(), 50u);

    // beyond what 16-bit indices address, nothing changes
    system->setTotalParticles(70000);
    EXPECT_EQ(system->getTotalParticles(), 50u);
    EXPECT_EQ(CCParticleSystemQuad::createWithTotalParticles(70000), nullptr);
}

TEST_F(ParticleTest, DrawIssuesOneIndexedCallForTheLiveParticles)
{
    CCParticleSystemQuad* system = track(quadSystem(10, solidTexture(4, 4)));
    system->update(3.5f);
    ASSERT_EQ(system->getParticleCount(), 3u);
    {
        GLCallRecorder rec;
        rec.record({"DrawElements", "BlendEquation"});
        const unsigned int draws = g_uNumberOfDraws;
        system->visit();
        ASSERT_EQ(rec.count("DrawElements"), 1);
        // Argument 1 of glDrawElements is the index count: 3 live particles * 6 indices.
        EXPECT_EQ(rec.callsTo("DrawElements")[0].i(1), 18);
        EXPECT_EQ(rec.count("BlendEquation"), 0);
        EXPECT_EQ(g_uNumberOfDraws, draws + 1);
    }
    system->setBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    {
        GLCallRecorder rec;
        rec.record({"DrawElements", "BlendEquation"});
        system->visit();
        const auto eq = rec.callsTo("BlendEquation");
        ASSERT_EQ(eq.size(), 2u);
        // The equation goes back to GL_FUNC_ADD after drawing; otherwise whatever is drawn next
        // would inherit the subtraction.
        EXPECT_EQ(eq[0].i(0), GL_FUNC_REVERSE_SUBTRACT);
        EXPECT_EQ(eq[1].i(0), GL_FUNC_ADD);
    }
    // no live particles: a count of 0
    system->resetSystem();
    system->setEmissionRate(0);
    system->update(0.1f);
    {
        GLCallRecorder rec;
        rec.record({"DrawElements"});
        system->visit();
        ASSERT_EQ(rec.count("DrawElements"), 1);
        EXPECT_EQ(rec.callsTo("DrawElements")[0].i(1), 0);
    }
}

TEST_F(ParticleTest, ASystemDrawsItsParticles)
{
    CCParticleSystemQuad* system = track(quadSystem(10, solidTexture(4, 4)));
    system->setPosition(ccp(100, 200));
    system->update(1.5f);
    ASSERT_EQ(system->getParticleCount(), 1u);
    system->visit();
    EXPECT_PIXEL_NEAR(100, 200, kRed, 3);
    EXPECT_PIXEL_NEAR(100, 230, kBlack, 3);
    EXPECT_PIXEL_NEAR(200, 200, (RGBA{0, 0, 0, 0}), 3);
}

TEST_F(ParticleTest, BatchNodeKeepsChildRangesInZOrder)
{
    CCTexture2D* texture = solidTexture(4, 4);
    CCParticleBatchNode* batch = track(CCParticleBatchNode::createWithTexture(texture, 4));
    CCParticleSystemQuad* a = track(quadSystem(5, texture));
    CCParticleSystemQuad* b = track(quadSystem(3, texture));
    CCParticleSystemQuad* c = track(quadSystem(2, texture));
    a->update(1.5f);
    // A copy, not a reference: the system gives up its own quads on joining, and the values are
    // compared afterwards.
    const ccV3F_C4B_T2F_Quad firstOfA = a->getQuads()[0];

    batch->addChild(a, 0);
    batch->addChild(b, 0);
    EXPECT_EQ(a->getBatchNode(), batch);
    EXPECT_EQ(a->getQuads(), nullptr);
    EXPECT_EQ(a->getVAO(), 0u);
    EXPECT_EQ(a->getAtlasIndex(), 0u);
    EXPECT_EQ(b->getAtlasIndex(), 5u);
    CCTextureAtlas* atlas = batch->getTextureAtlas();
    // Room for 4 was asked for, so 5 + 3 quads make the atlas grow. Ranges are reserved by a
    // system's total, not its live particles: b has none and still holds 3.
    EXPECT_EQ(atlas->getTotalQuads(), 8u);
    EXPECT_GE(atlas->getCapacity(), 8u);
    // a's own quads went into the atlas
    EXPECT_EQ(memcmp(&atlas->getQuads()[0], &firstOfA, sizeof firstOfA), 0);

    // a lower z goes in front and shifts the others
    batch->addChild(c, -1);
    // c takes quads 0 to 1, a moves to 2 to 6 and b to 7 to 9. Contents must move with the
    // indices, or a system would show another's quads.
    EXPECT_EQ(c->getAtlasIndex(), 0u);
    EXPECT_EQ(a->getAtlasIndex(), 2u);
    EXPECT_EQ(b->getAtlasIndex(), 7u);
    EXPECT_EQ(memcmp(&atlas->getQuads()[2], &firstOfA, sizeof firstOfA), 0);

    // reordering to the same z does nothing; to another moves the range
    batch->reorderChild(a, 0);
    EXPECT_EQ(a->getAtlasIndex(), 2u);
    batch->reorderChild(a, 5);
    EXPECT_EQ(c->getAtlasIndex(), 0u);
    EXPECT_EQ(b->getAtlasIndex(), 2u);
    EXPECT_EQ(a->getAtlasIndex(), 5u);
    EXPECT_EQ(a->getZOrder(), 5);
    EXPECT_EQ(memcmp(&atlas->getQuads()[5], &firstOfA, sizeof firstOfA), 0);

    // batched updates write into the atlas, moved by the system's position
    a->setPositionType(kCCPositionTypeGrouped);
    a->setPosition(ccp(30, 0));
    a->updateWithNoTime();
    // The position is written into the vertices themselves: 30 minus half of size 20 puts the left
    // edge at 20.
    EXPECT_FLOAT_EQ(atlas->getQuads()[5].bl.vertices.x, 30 - 10);
    const ccV3F_C4B_T2F_Quad movedA = atlas->getQuads()[5];

    // removal gives the child its own quads, buffers and texture again
    batch->removeChild(b, true);
    EXPECT_EQ(b->getBatchNode(), nullptr);
    EXPECT_NE(b->getQuads(), nullptr);
    EXPECT_NE(b->getVAO(), 0u);
    EXPECT_EQ(b->getTexture(), texture);
    EXPECT_FLOAT_EQ(b->getQuads()[0].br.texCoords.u, 1);
    // Taking out b's 3 of 10 quads closes the gap, so a slides from 5 back to 2 with its contents
    // intact.
    EXPECT_EQ(atlas->getTotalQuads(), 7u);
    EXPECT_EQ(a->getAtlasIndex(), 2u);
    EXPECT_EQ(memcmp(&atlas->getQuads()[2], &movedA, sizeof movedA), 0);

    // only particle systems join
    batch->addChild(CCNode::create());
    EXPECT_EQ(batch->getChildrenCount(), 2u);

    batch->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(atlas->getTotalQuads(), 0u);
    EXPECT_EQ(a->getBatchNode(), nullptr);
    EXPECT_NE(a->getQuads(), nullptr);
}

// A system another node holds stays with it: the batch neither takes it nor
// lends it quads.
TEST_F(ParticleTest, ABatchNodeLeavesASystemAnotherNodeHolds)
{
    CCTexture2D* texture = solidTexture(4, 4);
    CCParticleBatchNode* batch = track(CCParticleBatchNode::createWithTexture(texture, 4));
    CCParticleSystemQuad* held = track(quadSystem(5, texture));
    CCNode* holder = CCNode::create();
    holder->addChild(held);

    batch->addChild(held, 0);
    // The refusal has to come before any quads are handed over, so that held can still draw from
    // its own arrays.
    EXPECT_EQ(batch->getChildrenCount(), 0u);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0u);
    EXPECT_EQ(held->getParent(), holder);
    EXPECT_EQ(held->getBatchNode(), nullptr);
    EXPECT_NE(held->getQuads(), nullptr);
}

TEST_F(ParticleTest, BatchedDeathsCollapseTheirQuad)
{
    CCTexture2D* texture = solidTexture(4, 4);
    CCParticleBatchNode* batch = track(CCParticleBatchNode::createWithTexture(texture, 10));
    CCParticleSystemQuad* system = track(quadSystem(3, texture));
    batch->addChild(system);
    system->setPosition(ccp(100, 100));
    system->update(2.5f);
    ASSERT_EQ(system->getParticleCount(), 2u);
    // This pointer is read again after the next update. It stays valid because 3 quads fit the
    // atlas's room for 10, so nothing is reallocated.
    ccV3F_C4B_T2F_Quad* quads = batch->getTextureAtlas()->getQuads();
    EXPECT_FLOAT_EQ(quads[1].tr.vertices.x, 110);

    system->getParticles()[0].timeToLive = 0.1f;
    // Owed time goes from 0.5 s to exactly 1 s, and a birth needs more than the interval to be
    // owed. So one particle dies and none replaces it.
    system->update(0.5f);
    EXPECT_EQ(system->getParticleCount(), 1u);
    // the dead particle's quad is collapsed; colour and texture stay
    EXPECT_EQ(quads[0].tr.vertices.x, 0);
    EXPECT_EQ(quads[0].bl.vertices.y, 0);
    EXPECT_EQ(quads[0].bl.colors.r, 255);
    EXPECT_FLOAT_EQ(quads[0].br.texCoords.u, 1);
    // the survivor keeps its own quad; the freed slot goes to the next one
    EXPECT_EQ(system->getParticles()[0].atlasIndex, 1u);
    // The survivor moved to array place 0 but stays on quad 1, so the vacated place must take over
    // quad 0. Otherwise two particles could write to the same quad.
    EXPECT_EQ(system->getParticles()[1].atlasIndex, 0u);
}

TEST_F(ParticleTest, BatchNodeDrawsAllItsSystemsInOneCall)
{
    CCTexture2D* texture = solidTexture(4, 4);
    CCParticleBatchNode* batch = track(CCParticleBatchNode::createWithTexture(texture, 20));
    CCParticleSystemQuad* systems[3];
    for (int i = 0; i < 3; ++i) {
        systems[i] = track(quadSystem(4, texture));
        systems[i]->setPosition(ccp(100 + 100 * i, 300));
        batch->addChild(systems[i]);
        systems[i]->update(1.5f);
    }
    {
        GLCallRecorder rec;
        rec.record({"DrawElements"});
        batch->visit();
        EXPECT_EQ(rec.count("DrawElements"), 1);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_PIXEL_NEAR(100 + 100 * i, 300, kRed, 3);
    }
    EXPECT_PIXEL_NEAR(150, 300, (RGBA{0, 0, 0, 0}), 3);

    // an empty batch node draws nothing
    CCParticleBatchNode* empty = track(CCParticleBatchNode::createWithTexture(texture, 2));
    GLCallRecorder rec;
    rec.record({"DrawElements", "UseProgram"});
    // A lone system without live particles still issues a call with a count of 0; an empty batch
    // issues none.
    empty->visit();
    EXPECT_EQ(rec.count("DrawElements"), 0);
}
