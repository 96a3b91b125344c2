/*
 * Checks that a sprite batch keeps its descendants, their atlas indices and the quads in the atlas
 * in step while sprites are added, sorted, nested, moved, hidden and removed, and that it draws
 * them in one call. Most tests build a small tree, call visit() to sort it and bring its quads up
 * to date, then read the order, the vertices, the recorded GL calls or the pixels on the surface.
 * Adding and reordering leave sorting to the next visit(), whereas the removals are checked
 * without one. The last test draws one scene with two shader programs and compares the frames byte
 * for byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "SpriteTestSupport.h"
#include "kmath/GL/matrix.h"
#include "kmath/mat4.h"
#include "kmath/vec3.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "support/GLCallRecorder.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// A sprite that remembers a name, so that orders read as text.
class NamedSprite : public CCSprite {
public:
    // The default rect makes a sprite 2 units wide, so with a centred anchor its left edge lies 1
    // unit left of its position. The sprite comes back autoreleased: a caller that needs it for
    // longer must retain it or give it a parent.
    static NamedSprite* create(CCTexture2D* texture, const std::string& name, const CCRect& rect = CCRectMake(0, 0, 2, 2))
    {
        NamedSprite* sprite = new NamedSprite();
        sprite->initWithTexture(texture, rect);
        sprite->name = name;
        sprite->autorelease();
        return sprite;
    }
    std::string name;
};

// The descendants in atlas order, as "name@index".
std::string atlasOrder(CCSpriteBatchNode* batch)
{
    // The text shows both the place in the descendants array and the index stored in the sprite.
    // If the two drift apart, it shows as a wrong number, such as "B@1 A@0", and not just as a
    // wrong order.
    std::string out;
    CCObject* pObject = nullptr;
    CCARRAY_FOREACH(batch->getDescendants(), pObject) {
        // The cast is unchecked, so this helper may be used only on batches whose descendants are
        // all NamedSprite.
        NamedSprite* sprite = static_cast<NamedSprite*>(pObject);
        if (!out.empty()) {
            out += " ";
        }
        out += sprite->name + "@" + std::to_string(sprite->getAtlasIndex());
    }
    return out;
}

// The sprite's quad equals the atlas quad at its index.
void expectQuadInAtlas(CCSpriteBatchNode* batch, CCSprite* sprite)
{
    // Guards the array read below. A failed ASSERT leaves this helper only, and the calling test
    // goes on.
    ASSERT_LT(sprite->getAtlasIndex(), batch->getTextureAtlas()->getTotalQuads());
    const ccV3F_C4B_T2F_Quad& inAtlas = batch->getTextureAtlas()->getQuads()[sprite->getAtlasIndex()];
    // A byte comparison covers positions, colours and texture coordinates at once and allows no
    // rounding, so the sprite's copy and the atlas copy must come from the same calculation.
    EXPECT_EQ(memcmp(&inAtlas, &sprite->getQuad(), sizeof(inAtlas)), 0);
}

} // namespace

TEST_F(SpriteTest, BatchCapacityStartsAt29AndGrowsByAThird)
{
    CCTexture2D* texture = solidTexture(4, 4);
    CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(texture, 0);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->getTexture(), texture);
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29u);
    // Exactly fills the atlas: 29 quads must fit without any growth, and the thirtieth sprite
    // below forces it.
    for (int i = 0; i < 29; ++i) {
        batch->addChild(CCSprite::createWithTexture(texture));
    }
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29u);
    batch->addChild(CCSprite::createWithTexture(texture));
    // The new size matches (29 + 1) * 4 / 3 = 40. A third on top of 29 alone would give only 38.
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 40u);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 30u);
    EXPECT_EQ(batch->getDescendants()->count(), 30u);

    EXPECT_EQ(CCSpriteBatchNode::create("no/such/sheet.png"), nullptr);
    // Even without a texture, init() must leave a usable atlas of the default capacity. This batch
    // is made with new and not autoreleased, hence the explicit release below.
    CCSpriteBatchNode* empty = new CCSpriteBatchNode();
    EXPECT_TRUE(empty->init());
    EXPECT_EQ(empty->getTextureAtlas()->getCapacity(), 29u);
    empty->release();
}

TEST_F(SpriteTest, SortingPutsTheAtlasInZOrder)
{
    CCTexture2D* texture = solidTexture(4, 4);
    CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(texture, 0);
    NamedSprite* a = NamedSprite::create(texture, "A");
    NamedSprite* b = NamedSprite::create(texture, "B");
    NamedSprite* c = NamedSprite::create(texture, "C");
    a->setPosition(ccp(10, 0));
    b->setPosition(ccp(20, 0));
    c->setPosition(ccp(30, 0));
    batch->addChild(a, 0);
    batch->addChild(b, -1);
    batch->addChild(c, 1);
    // Still in the order of adding, although B has the lowest z: addChild appends, and the sort
    // waits for visit().
    EXPECT_EQ(atlasOrder(batch), "A@0 B@1 C@2");

    batch->visit();
    EXPECT_EQ(atlasOrder(batch), "B@0 A@1 C@2");
    for (CCSprite* s : {static_cast<CCSprite*>(a), static_cast<CCSprite*>(b), static_cast<CCSprite*>(c)}) {
        expectQuadInAtlas(batch, s);
    }
    // quads in batch space: the position is in the vertices
    EXPECT_FLOAT_EQ(batch->getTextureAtlas()->getQuads()[0].bl.vertices.x, 19);

    batch->reorderChild(c, -2);
    batch->visit();
    // C moves from the last slot to the first, which shifts B and A up by one each without
    // changing their order.
    EXPECT_EQ(atlasOrder(batch), "C@0 B@1 A@2");
    batch->reorderChild(c, -2); // same z: nothing to do
    batch->visit();
    EXPECT_EQ(atlasOrder(batch), "C@0 B@1 A@2");
    expectQuadInAtlas(batch, c);
}

TEST_F(SpriteTest, ChildrenOfBatchedSpritesTakeTheirPlaceAroundTheirParent)
{
    CCTexture2D* texture = solidTexture(4, 4);
    CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(texture, 0);
    NamedSprite* first = NamedSprite::create(texture, "first");
    NamedSprite* p = NamedSprite::create(texture, "P");
    NamedSprite* last = NamedSprite::create(texture, "last");
    batch->addChild(first, -1);
    batch->addChild(p, 0);
    batch->addChild(last, 1);
    batch->visit();
    EXPECT_EQ(atlasOrder(batch), "first@0 P@1 last@2");

    NamedSprite* behind = NamedSprite::create(texture, "behind");
    NamedSprite* front1 = NamedSprite::create(texture, "front1");
    NamedSprite* front2 = NamedSprite::create(texture, "front2");
    // The children are added out of z order on purpose, so that the expected order can come only
    // from the sort.
    p->addChild(front2, 2);
    p->addChild(behind, -1);
    p->addChild(front1, 1);
    // A child of a batched sprite joins the batch as soon as it is added, before any visit.
    EXPECT_EQ(behind->getBatchNode(), batch);
    batch->visit();
    EXPECT_EQ(atlasOrder(batch), "first@0 behind@1 P@2 front1@3 front2@4 last@5");

    // where a newcomer would go, before sorting
    EXPECT_EQ(batch->atlasIndexForChild(behind, -1), 2u);  // the first child, negative: the parent's index
    // The brother before front1 has z -1 and front1 has z 1, so P itself lies between them. P is
    // at 2, which gives 2 + 1 = 3.
    EXPECT_EQ(batch->atlasIndexForChild(front1, 1), 3u);   // after a negative brother: after the parent
    // front1 lies on the same side of P and has no children, so its own index 3 is its highest,
    // and 3 + 1 = 4.
    EXPECT_EQ(batch->atlasIndexForChild(front2, 2), 4u);   // after the highest of its brother
    EXPECT_EQ(batch->atlasIndexForChild(p, 0), 1u);        // after the batch's previous child
    // P and its children fill one unbroken run of slots, 1 to 4. The lowest index belongs to the
    // child behind P and not to P itself.
    EXPECT_EQ(batch->highestAtlasIndexInChild(p), 4u);
    EXPECT_EQ(batch->lowestAtlasIndexInChild(p), 1u);

    // renumbering in tree order agrees with the sort
    EXPECT_EQ(batch->rebuildIndexInOrder(p, 1), 5u);
    // Numbering four sprites from 1 uses 1 to 4, so the call returned 5, the next free index.
    // Children with a negative z are numbered before their parent, the others after it.
    EXPECT_EQ(behind->getAtlasIndex(), 1u);
    EXPECT_EQ(p->getAtlasIndex(), 2u);
    EXPECT_EQ(front2->getAtlasIndex(), 4u);

    // moving a child behind the parent
    p->reorderChild(front2, -2);
    batch->visit();
    // front2 at z -2 now comes before behind at z -1. P moves from 2 to 3 and front1 from 3 to 4,
    // while last keeps slot 5 because the tree has not changed in size.
    EXPECT_EQ(atlasOrder(batch), "first@0 front2@1 behind@2 P@3 front1@4 last@5");
    for (unsigned int i = 0; i < batch->getDescendants()->count(); ++i) {
        expectQuadInAtlas(batch, static_cast<CCSprite*>(batch->getDescendants()->objectAtIndex(i)));
    }
}

TEST_F(SpriteTest, InsertingASpriteTreeComputesItsPlaces)
{
    CCTexture2D* texture = solidTexture(4, 4);
    CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(texture, 0);
    NamedSprite* a = NamedSprite::create(texture, "A");
    batch->addChild(a, 0);
    batch->visit();

    // a tree built outside the batch, then inserted after A
    NamedSprite* p = NamedSprite::create(texture, "P");
    NamedSprite* neg = NamedSprite::create(texture, "neg");
    NamedSprite* pos = NamedSprite::create(texture, "pos");
    p->addChild(neg, -1);
    p->addChild(pos, 1);
    // Puts the children in z order before the insertion, which works out atlas places from the
    // brothers that come before each child.
    p->sortAllChildren();
    // The qualified call bypasses the batch's own addChild, so P becomes a child without getting a
    // quad. insertChild then does the atlas half by itself.
    batch->CCNode::addChild(p, 1, 0);
    batch->insertChild(p, 1);
    // P is inserted at index 1 but ends up at 2, because neg has to lie below it and takes the
    // first free slot. No visit is needed for these places to be right.
    EXPECT_EQ(atlasOrder(batch), "A@0 neg@1 P@2 pos@3");
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 4u);
}

TEST_F(SpriteTest, RemovingASpriteRemovesTheQuadsOfItsWholeTree)
{
    CCTexture2D* texture = solidTexture(4, 4);
    CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(texture, 0);
    NamedSprite* a = NamedSprite::create(texture, "A");
    NamedSprite* p = NamedSprite::create(texture, "P");
    NamedSprite* c1 = NamedSprite::create(texture, "c1");
    NamedSprite* c2 = NamedSprite::create(texture, "c2");
    NamedSprite* z = NamedSprite::create(texture, "Z");
    batch->addChild(a, 0);
    batch->addChild(p, 1);
    p->addChild(c1, -1);
    p->addChild(c2, 1);
    batch->addChild(z, 2);
    batch->visit();
    EXPECT_EQ(atlasOrder(batch), "A@0 c1@1 P@2 c2@3 Z@4");
    ASSERT_EQ(batch->getTextureAtlas()->getTotalQuads(), 5u);

    // The batch drops its reference in removeChild, while the checks below still read P and its
    // children. The matching release follows those checks.
    p->retain();
    batch->removeChild(p, true);
    // Three of the five quads go: P's own and those of its two children. Z closes the gap by
    // moving from 4 to 1, and its quad has to move with it.
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 2u);
    EXPECT_EQ(atlasOrder(batch), "A@0 Z@1");
    expectQuadInAtlas(batch, z);

    // the removed tree draws itself again, with node-space vertices
    for (CCSprite* s : {static_cast<CCSprite*>(p), static_cast<CCSprite*>(c1), static_cast<CCSprite*>(c2)}) {
        EXPECT_EQ(s->getBatchNode(), nullptr);
        EXPECT_EQ(s->getTextureAtlas(), nullptr);
        EXPECT_EQ(s->getAtlasIndex(), CCSpriteIndexNotInitialized);
        // The quad runs from 0 to 2 again. Inside the batch, P at position 0 with a centred anchor
        // had it from -1 to 1.
        EXPECT_FLOAT_EQ(s->getQuad().bl.vertices.x, 0);
        EXPECT_FLOAT_EQ(s->getQuad().tr.vertices.x, 2);
    }
    p->release();

    // removing a child of a batched sprite takes its quad too
    NamedSprite* q = NamedSprite::create(texture, "Q");
    NamedSprite* qc = NamedSprite::create(texture, "qc");
    batch->addChild(q, 3);
    q->addChild(qc, 0);
    batch->visit();
    EXPECT_EQ(atlasOrder(batch), "A@0 Z@1 Q@2 qc@3");
    // This removal goes through the parent sprite and not the batch, yet the atlas must shrink at
    // once, without a visit.
    q->removeChild(qc, true);
    EXPECT_EQ(atlasOrder(batch), "A@0 Z@1 Q@2");
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 3u);

    // The index counts the batch's direct children, which the last visit sorted by z, so 0 is A.
    batch->removeChildAtIndex(0, true);
    EXPECT_EQ(atlasOrder(batch), "Z@0 Q@1");

    batch->removeAllChildrenWithCleanup(true);
    // Quads, descendants and direct children are kept separately, so each of the three has to be
    // empty.
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0u);
    EXPECT_EQ(batch->getDescendants()->count(), 0u);
    EXPECT_EQ(batch->getChildrenCount(), 0u);
}

TEST_F(SpriteTest, BatchedSpritesUpdateTheirQuadsWhenDirty)
{
    CCTexture2D* texture = solidTexture(4, 4);
    CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(texture, 0);
    // Here the sprites take the whole 4 x 4 texture, so the parent's edges lie 2 units from its
    // centre, at 98 and 102 across and at 48 and 52 up.
    CCSprite* parent = CCSprite::createWithTexture(texture);
    CCSprite* child = CCSprite::createWithTexture(texture);
    batch->addChild(parent);
    parent->addChild(child);
    parent->setPosition(ccp(100, 50));
    child->setAnchorPoint(CCPointZero);
    child->setPosition(ccp(10, 0));
    batch->visit();
    EXPECT_FALSE(parent->isDirty());
    EXPECT_FALSE(child->isDirty());
    // parent: centred on (100, 50); child: at (10, 0) in the parent's space
    const ccV3F_C4B_T2F_Quad* quads = batch->getTextureAtlas()->getQuads();
    EXPECT_FLOAT_EQ(quads[parent->getAtlasIndex()].bl.vertices.x, 98);
    EXPECT_FLOAT_EQ(quads[parent->getAtlasIndex()].bl.vertices.y, 48);
    // A child's position counts from the parent's bottom left corner, not from its anchor: 98 + 10
    // = 108. The child's top is 48 + 4 = 52.
    EXPECT_FLOAT_EQ(quads[child->getAtlasIndex()].bl.vertices.x, 108);
    EXPECT_FLOAT_EQ(quads[child->getAtlasIndex()].tr.vertices.y, 52);

    // a change of placement marks the subtree
    parent->setRotation(90);
    EXPECT_TRUE(parent->isDirty());
    EXPECT_TRUE(child->isDirty());
    parent->setVertexZ(3);
    batch->visit();
    quads = batch->getTextureAtlas()->getQuads();
    // a quarter turn clockwise about the parent's anchor (2, 2): the
    // child's corner at (8, -2) from it goes to (-2, -8)
    EXPECT_NEAR(quads[child->getAtlasIndex()].bl.vertices.x, 98, 1e-4);
    // That offset added to the anchor at (100, 50) gives (98, 42). The tolerance is there because
    // the sine and cosine of the angle are rounded.
    EXPECT_NEAR(quads[child->getAtlasIndex()].bl.vertices.y, 42, 1e-4);
    EXPECT_FLOAT_EQ(quads[parent->getAtlasIndex()].bl.vertices.z, 3);

    // colour reaches the atlas at once
    parent->setColor(ccc3(10, 20, 30));
    EXPECT_EQ(batch->getTextureAtlas()->getQuads()[parent->getAtlasIndex()].tl.colors.g, 20);

    // a hidden parent hides its children's quads
    parent->setVisible(false);
    batch->visit();
    quads = batch->getTextureAtlas()->getQuads();
    // Only the parent was hidden, but both quads must collapse to zero. They do so at their own
    // indices, so the order of the atlas stays as it was.
    for (CCSprite* s : {parent, child}) {
        const ccV3F_C4B_T2F_Quad& q = quads[s->getAtlasIndex()];
        EXPECT_EQ(q.tr.vertices.x, 0);
        EXPECT_EQ(q.tr.vertices.y, 0);
    }
    parent->setVisible(true);
    batch->visit();
    EXPECT_NE(batch->getTextureAtlas()->getQuads()[child->getAtlasIndex()].tr.vertices.x, 0);

    // a move marks the subtree too, and the children follow the parent
    parent->setPosition(ccp(200, 50));
    EXPECT_TRUE(child->isDirty());
    // The second move comes while the subtree is already marked, and it must count all the same.
    // The child's corner is still 2 units left of the anchor: 201 - 2 = 199.
    parent->setPosition(ccp(201, 50));
    batch->visit();
    EXPECT_NEAR(batch->getTextureAtlas()->getQuads()[child->getAtlasIndex()].bl.vertices.x, 199, 1e-4);

    // the batch's texture wins: setTexture is ignored while batched
    child->setTexture(solidTexture(8, 8));
    // A batch draws its whole atlas with a single texture, so a batched sprite cannot have one of
    // its own.
    EXPECT_EQ(child->getTexture(), texture);
}

TEST_F(SpriteTest, AnEmptyBatchDrawsNothing)
{
    CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(solidTexture(4, 4), 0);
    GLCallRecorder rec;
    rec.recordAll();
    // The draw counter is global and runs on between tests, so it is compared with its value from
    // before and not with zero.
    const unsigned int draws = g_uNumberOfDraws;
    batch->draw();
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(rec.calls().empty()) << rec.names().front();
    EXPECT_EQ(g_uNumberOfDraws, draws);
}

TEST_F(SpriteTest, ABatchDrawsOnceWithItsBlendSettings)
{
    CCTexture2D* texture = solidTexture(4, 4, true);
    CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(texture, 0);
    for (int i = 0; i < 5; ++i) {
        batch->addChild(CCSprite::createWithTexture(texture));
    }
    EXPECT_EQ(batch->getEffectiveBlendSrc(), static_cast<GLenum>(GL_ONE));
    // The stored blend function stays as it was set. Only the effective source factor differs, and
    // it depends on the texture.
    EXPECT_EQ(batch->getBlendFunc().src, static_cast<GLenum>(GL_SRC_ALPHA));
    batch->setBlendFunc({GL_SRC_ALPHA, GL_ONE});
    EXPECT_EQ(batch->getEffectiveBlendSrc(), static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(batch->getBlendFunc().dst, static_cast<GLenum>(GL_ONE));
    batch->setTexture(solidTexture(4, 4, false));
    // Changing the texture alone changes the effective factor: setBlendFunc is not called again
    // and the stored source is still GL_SRC_ALPHA.
    EXPECT_EQ(batch->getEffectiveBlendSrc(), static_cast<GLenum>(GL_SRC_ALPHA));

    batch->setBlendEquation(GL_FUNC_SUBTRACT);
    // Makes the cache forget what it believes GL is set to. Otherwise a blend function that was
    // already current could be skipped and would be missing from the recording.
    ccGLInvalidateStateCache();
    GLCallRecorder rec;
    rec.record({"BlendEquation", "BlendFunc", "DrawElements", "DrawArrays"});
    const unsigned int draws = g_uNumberOfDraws;
    batch->visit();
    EXPECT_EQ(g_uNumberOfDraws, draws + 1);
    // Five sprites give a single DrawElements. The second BlendEquation puts GL_FUNC_ADD back, so
    // that the batch's subtraction does not leak into whatever is drawn next.
    ASSERT_EQ(rec.names(), (std::vector<std::string>{"BlendEquation", "BlendFunc", "DrawElements", "BlendEquation"}));
    EXPECT_EQ(rec.calls()[0].i(0), GL_FUNC_SUBTRACT);
    EXPECT_EQ(rec.calls()[1].i(0), GL_SRC_ALPHA);
    EXPECT_EQ(rec.calls()[1].i(1), GL_ONE);
    EXPECT_EQ(rec.calls()[3].i(0), GL_FUNC_ADD);
}

TEST_F(SpriteTest, ABatchDrawsItsTreeInZOrder)
{
    CCTexture2D* texture = quadrantTexture();
    CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(texture, 0);
    batch->setPosition(ccp(100, 100)); // the batch's own transform applies

    // red and green squares of 100 x 100 overlapping in the middle
    CCSprite* red = CCSprite::createWithTexture(texture, CCRectMake(0, 0, 2, 2));
    CCSprite* green = CCSprite::createWithTexture(texture, CCRectMake(2, 0, 2, 2));
    // The 2 x 2 cut becomes 100 wide. Red's centre is at 200 in the batch and 300 on screen, hence
    // 250 to 350; green's is at 350, hence 300 to 400.
    red->setScale(50);
    green->setScale(50);
    red->setPosition(ccp(200, 300));
    green->setPosition(ccp(250, 300));
    // Red is added first but has the higher z, so it would lie underneath if the order of adding
    // decided.
    batch->addChild(red, 1);
    batch->addChild(green, 0);

    GLCallRecorder rec;
    rec.record({"DrawElements", "DrawArrays"});
    batch->visit();
    EXPECT_EQ(rec.count("DrawElements"), 1);
    EXPECT_EQ(rec.count("DrawArrays"), 0);
    // red spans 250..350 on screen, green 300..400: the overlap is red
    EXPECT_PIXEL_NEAR(275, 400, kRed, 3);
    // The three samples hit red alone (275), the overlap (325) and green alone (375), all on the
    // row through the centres, 300 + 100 = 400.
    EXPECT_PIXEL_NEAR(325, 400, kRed, 3);
    EXPECT_PIXEL_NEAR(375, 400, kGreen, 3);

    batch->reorderChild(red, -1);
    // The surface keeps the previous frame, so without clearing, a sprite that was no longer drawn
    // could still pass.
    glClear(GL_COLOR_BUFFER_BIT);
    batch->visit();
    EXPECT_PIXEL_NEAR(275, 400, kRed, 3);
    EXPECT_PIXEL_NEAR(325, 400, kGreen, 3);

    // a child at -1 goes below its parent, one at 1 above it
    CCSprite* blue = CCSprite::createWithTexture(texture, CCRectMake(0, 2, 2, 2));
    blue->setAnchorPoint(CCPointZero);
    // Blue inherits green's scale of 50, so 1 unit is 50 pixels from green's left edge: 300 + 50 =
    // 350.
    blue->setPosition(ccp(1, 0)); // 350..450 on screen
    green->addChild(blue, -1);
    glClear(GL_COLOR_BUFFER_BIT);
    batch->visit();
    EXPECT_PIXEL_NEAR(325, 400, kGreen, 3);
    EXPECT_PIXEL_NEAR(375, 400, kGreen, 3);
    EXPECT_PIXEL_NEAR(425, 400, kBlue, 3); // beyond the green square

    green->reorderChild(blue, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    batch->visit();
    EXPECT_PIXEL_NEAR(325, 400, kGreen, 3);
    EXPECT_PIXEL_NEAR(375, 400, kBlue, 3);

    batch->setVisible(false);
    glClear(GL_COLOR_BUFFER_BIT);
    batch->visit();
    EXPECT_PIXEL_NEAR(375, 400, kBlack, 0);
}

// A sprite another node holds stays with it: neither the batch nor a sprite
// in it takes it, nor does the tile helper, and the atlas keeps no quad of it.
TEST_F(SpriteTest, ASpriteAnotherNodeHoldsIsNotBatched)
{
    CCTexture2D* texture = solidTexture(4, 4);
    CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(texture, 0);
    NamedSprite* a = NamedSprite::create(texture, "A");
    batch->addChild(a, 0);
    CCNode* holder = CCNode::create();
    NamedSprite* held = NamedSprite::create(texture, "held");
    holder->addChild(held);

    // Four adds that must change nothing: the held sprite offered to the batch, to a sprite in the
    // batch and to the tile helper, then A offered again to the batch that already has it.
    batch->addChild(held, 1);
    a->addChild(held, 1);
    batch->addSpriteWithoutQuad(held, 1, 7);
    batch->addChild(a, 2);
    EXPECT_EQ(atlasOrder(batch), "A@0");
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1u);
    EXPECT_EQ(batch->getChildrenCount(), 1u);
    EXPECT_EQ(a->getChildrenCount(), 0u);
    EXPECT_EQ(held->getParent(), holder);
    EXPECT_EQ(held->getBatchNode(), nullptr);
    // A visit sorts and updates the batch, so anything a refused sprite had left behind in its
    // lists would show up now.
    batch->visit();
    EXPECT_EQ(atlasOrder(batch), "A@0");
}

TEST_F(SpriteTest, TileHelpersPlaceQuadsWithoutSorting)
{
    CCTexture2D* texture = solidTexture(4, 4);
    // With room for only 2 quads, inserting 5 makes insertQuadFromSprite grow the atlas along the
    // way.
    CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(texture, 2);
    // quads first, at their tile index; then the sprites as children
    std::vector<NamedSprite*> tiles;
    for (int i = 0; i < 5; ++i) {
        NamedSprite* tile = NamedSprite::create(texture, "t" + std::to_string(i));
        tile->setPosition(ccp(10.f * i, 0));
        tile->setAnchorPoint(CCPointZero);
        batch->insertQuadFromSprite(tile, static_cast<unsigned int>(i));
        tiles.push_back(tile);
    }
    EXPECT_GE(batch->getTextureAtlas()->getCapacity(), 5u);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 5u);
    EXPECT_FLOAT_EQ(batch->getTextureAtlas()->getQuads()[3].bl.vertices.x, 30);

    // The second argument is both the z and the index of the quad already in place. The tiles are
    // added as 0, 4, 2, yet the descendants must come out ordered by index.
    EXPECT_EQ(batch->addSpriteWithoutQuad(tiles[0], 0, 100), batch);
    EXPECT_EQ(batch->addSpriteWithoutQuad(tiles[4], 4, 104), batch);
    EXPECT_EQ(batch->addSpriteWithoutQuad(tiles[2], 2, 102), batch);
    EXPECT_EQ(atlasOrder(batch), "t0@0 t2@2 t4@4");
    // Still five: turning a tile into a child takes over its existing quad and adds no new one.
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 5u);
    EXPECT_EQ(batch->getChildByTag(102), tiles[2]);
    for (NamedSprite* t : tiles) {
        // Tiles 1 and 3 never became children, so removing children from the batch will not detach
        // them. Their link to it is cut here.
        if (!t->getParent()) {
            t->setBatchNode(nullptr);
        }
    }
}

namespace {

// The colour program built again outside the cache's knowledge: draws what
// the built-in one draws, and is never swapped for another.
CCGLProgram* unmarkedColourProgram()
{
    CCGLProgram* program = new CCGLProgram();
    EXPECT_TRUE(CCShaderCache::sharedShaderCache()->loadDefaultShader(program, kCCShaderType_PositionTextureColor));
    // Takes off the mark by which the drawing code recognises the built-in program and swaps it.
    // The shaders are the same, so this copy serves as the reference.
    program->setBuiltinType(-1);
    program->autorelease();
    return program;
}

// Reads the whole 640 x 960 surface at 4 bytes a pixel. A row is 2560 bytes, a multiple of four,
// so GL's default row alignment adds no padding.
std::vector<unsigned char> readSurface()
{
    std::vector<unsigned char> pixels(640 * 960 * 4);
    glReadPixels(0, 0, 640, 960, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The program names glUseProgram was given while the recorder ran.
std::vector<long long> programsUsed(const GLCallRecorder& rec)
{
    std::vector<long long> out;
    for (const auto& call : rec.callsTo("UseProgram")) {
        out.push_back(call.i(0));
    }
    return out;
}

} // namespace

// Sprites whose vertex colours are all opaque white skip the colour product
// (a product by one): the same pixels, under either projection, for less
// work per pixel.
TEST_F(SpriteTest, OpaqueWhiteSpritesDrawTheSamePixelsWithoutTheColourProduct)
{
    // varied, partly transparent texels, filtered linearly
    Bytes texels(16 * 16 * 4);
    // A fixed seed gives the same texels on every run. The generator relies on unsigned arithmetic
    // wrapping round, which the language defines.
    unsigned int seed = 7;
    for (size_t i = 0; i < texels.size(); i += 4) {
        seed = seed * 1103515245u + 12345u;
        const unsigned char a = static_cast<unsigned char>(seed >> 24);
        for (size_t c = 0; c < 3; ++c) {
            // Scales each colour by alpha, so that no channel exceeds it: a raw 200 with alpha 128
            // is stored as 200 * 128 / 255 = 100.
            texels[i + c] = static_cast<unsigned char>(((seed >> (8 * c)) & 0xff) * a / 255);
        }
        texels[i + 3] = a;
    }
    CCTexture2D* texture = textureFrom(new TestImage(16, 16, texels, true, true));
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    CCGLProgram* colour = cache->programForKey(kCCShader_PositionTextureColor);
    CCGLProgram* white = cache->programForOpaqueWhiteQuads(colour);
    // If the cache returned the same program, both frames would be drawn alike and comparing them
    // would prove nothing.
    ASSERT_NE(white, colour);

    CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(texture, 0);
    CCSprite* alone = CCSprite::createWithTexture(texture);
    // Fractional positions, scales from 1.7 to 6.65 and turns of up to 143 degrees make the linear
    // filter blend between texels, where a small difference between the programs would show.
    for (int i = 0; i < 12; ++i) {
        CCSprite* sprite = CCSprite::createWithTexture(texture);
        sprite->setPosition(ccp(60.37f + 41.3f * i, 100.61f + 63.7f * i));
        sprite->setScale(1.7f + 0.45f * i);
        sprite->setRotation(13.0f * i);
        batch->addChild(sprite);
    }
    alone->setPosition(ccp(401.25f, 190.5f));
    alone->setScale(6.3f);
    alone->setRotation(-21);
    ccGLBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    const auto drawWith = [&](CCGLProgram* program) {
        batch->setShaderProgram(program);
        alone->setShaderProgram(program);
        glClear(GL_COLOR_BUFFER_BIT);
        // Resets the cached program, so that the next use really reaches glUseProgram. It comes
        // before the recorder starts, which keeps the 0 out of the list.
        ccGLUseProgram(0);
        GLCallRecorder rec;
        rec.record({"UseProgram"});
        batch->visit();
        alone->visit();
        return std::make_pair(readSurface(), programsUsed(rec));
    };
    const auto perspective = [] {
        // the director's 3D projection for 640 x 960
        const float zeye = 960 / 1.1566f;
        kmMat4 p, v;
        // At 60 degrees the view is about 1.155 times as high as the distance: at zeye, about 830,
        // that is some 958 units, so the z = 0 plane nearly fills the 960 pixels.
        kmMat4PerspectiveProjection(&p, 60, 640.0f / 960.0f, 0.1f, zeye * 2);
        kmVec3 eye, center, up;
        kmVec3Fill(&eye, 320, 480, zeye);
        kmVec3Fill(&center, 320, 480, 0);
        kmVec3Fill(&up, 0, 1, 0);
        kmMat4LookAt(&v, &eye, &center, &up);
        kmGLMatrixMode(KM_GL_PROJECTION);
        kmGLLoadMatrix(&p);
        // The view matrix goes on the model-view stack, which is also left selected, since visit()
        // applies the nodes' transforms to the current stack.
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadMatrix(&v);
    };

    // The 2D pass has to come first, because perspective() replaces the matrices and nothing
    // restores them between the passes.
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3D projection" : "2D projection");
        if (threeD) {
            perspective();
        }
        const auto swapped = drawWith(colour);
        const auto kept = drawWith(unmarkedColourProgram());
        // One entry for two draws: the lone sprite asked for the program that was already current,
        // so the state cache made no second call.
        EXPECT_EQ(swapped.second, (std::vector<long long>{white->getProgram()})); // both drew with it
        EXPECT_NE(kept.second.front(), white->getProgram());
        EXPECT_TRUE(swapped.first == kept.first) << "the pixels differ";
        // Two blank frames would also be equal, so at least one byte must differ from zero.
        EXPECT_NE(std::count(swapped.first.begin(), swapped.first.end(), 0), static_cast<long>(swapped.first.size()));
    }

    // A tinted or translucent sprite anywhere in the batch brings the colour
    // product back for the whole batch; a self-drawn one for itself.
    CCSprite* tinted = static_cast<CCSprite*>(batch->getChildren()->objectAtIndex(5));
    tinted->setColor(ccc3(255, 0, 0));
    // One step below opaque is enough to rule out the shortcut, for a product with 254 / 255 is no
    // longer a product by one.
    alone->setOpacity(254);
    auto drawn = drawWith(colour);
    EXPECT_EQ(drawn.second, (std::vector<long long>{colour->getProgram()}));
    // Back to opaque white, the same sprites must get the faster program again: the choice follows
    // their present colours and is not fixed by an earlier tint.
    tinted->setColor(ccc3(255, 255, 255));
    alone->setOpacity(255);
    drawn = drawWith(colour);
    EXPECT_EQ(drawn.second, (std::vector<long long>{white->getProgram()}));
}
