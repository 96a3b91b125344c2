/*
 * Checks the quad storage of CCTextureAtlas and the GL traffic it causes. Quads are followed
 * through inserts, moves, removals and resizes by an id kept in one vertex, while the drawing
 * tests use coloured rectangles, recorded GL calls and pixels read back. Capacity, the number of
 * quads in use and the dirty flag are separate pieces of state, and many checks concern which of
 * them an operation changes. The atlases draw with whatever program is current, so drawing tests
 * select one first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage2d/textures/TextureTestSupport.h"
#include "support/GLCallRecorder.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTextureAtlas.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// A quad marked with an id (its top-left x), so moves can be followed.
ccV3F_C4B_T2F_Quad marked(float id)
{
    ccV3F_C4B_T2F_Quad q;
    // Everything but the id is zero, so an id of 0 identifies an empty slot. That is why filled()
    // starts its ids at 1.
    memset(&q, 0, sizeof(q));
    q.tl.vertices.x = id;
    return q;
}

// A solid quad over (x, y, w, h) in screen pixels, sampling the whole
// texture, in the given vertex colour.
ccV3F_C4B_T2F_Quad rectQuad(float x, float y, float w, float h, ccColor4B c)
{
    ccV3F_C4B_T2F_Quad q;
    q.bl.vertices = vertex3(x, y, 0);
    q.br.vertices = vertex3(x + w, y, 0);
    q.tl.vertices = vertex3(x, y + h, 0);
    q.tr.vertices = vertex3(x + w, y + h, 0);
    q.bl.colors = q.br.colors = q.tl.colors = q.tr.colors = c;
    // Screen y runs upwards while the texture's first row is at t = 0, so the bottom corners take
    // t = 1 and the top corners t = 0.
    q.bl.texCoords = tex2(0, 1);
    q.br.texCoords = tex2(1, 1);
    q.tl.texCoords = tex2(0, 0);
    q.tr.texCoords = tex2(1, 0);
    return q;
}

// Gives each test a white 4 x 4 texture. Sampling white leaves the vertex colour unchanged, so a
// quad's colour can be read straight from the framebuffer.
class TextureAtlasTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        TestImage* image = solidImage(4, 4, 255, 255, 255);
        m_pTexture = CCTextureCache::sharedTextureCache()->addUIImage(image, "white");
        image->release();
        // A reference of the fixture's own, besides the cache's, keeps the texture alive until
        // TearDown even if the cache lets go of it.
        m_pTexture->retain();
    }

    void TearDown() override
    {
        // Gives up the fixture's reference before the base class tears down, the reverse of the
        // order in SetUp.
        m_pTexture->release();
        TextureTest::TearDown();
    }

    // The ids of the first n quads.
    static std::vector<float> ids(CCTextureAtlas* atlas, unsigned int n)
    {
        std::vector<float> out;
        // Reads the storage directly, without regard to the number of quads in use. n may
        // therefore go past the total, to look at empty slots, but not past the capacity.
        ccV3F_C4B_T2F_Quad* quads = atlas->getQuads();
        for (unsigned int i = 0; i < n; ++i) {
            out.push_back(quads[i].tl.vertices.x);
        }
        return out;
    }

    // An atlas holding quads with the ids 1..n (A, B, C ...).
    CCTextureAtlas* filled(unsigned int n, unsigned int capacity)
    {
        // By the library's convention a create function returns an autoreleased object, so the
        // tests do not release these atlases.
        CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(m_pTexture, capacity);
        for (unsigned int i = 0; i < n; ++i) {
            ccV3F_C4B_T2F_Quad q = marked(static_cast<float>(i + 1));
            atlas->updateQuad(&q, i);
        }
        return atlas;
    }

    // Draws with the textured vertex-colour program over a black surface.
    static void useProgram()
    {
        CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor);
        // Uniforms are set on the program in use, so use() has to come first.
        program->use();
        program->setUniformsForBuiltins();
    }

    CCTexture2D* m_pTexture = nullptr;
};

typedef std::vector<float> Ids;

} // namespace

TEST_F(TextureAtlasTest, IndicesRunTwoTrianglesAQuadInTheVertexOrder)
{
    CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(m_pTexture, 3);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getIndexType(), static_cast<GLenum>(GL_UNSIGNED_SHORT));
    const GLushort* idx = static_cast<const GLushort*>(atlas->getIndices());
    // Quad i takes the indices 4i, 4i + 1, 4i + 2 and then 4i + 3, 4i + 2, 4i + 1. For i = 2 that
    // gives 8, 9, 10, 11, 10, 9. Three quads make 18 indices.
    EXPECT_EQ(std::vector<GLushort>(idx, idx + 18),
              std::vector<GLushort>({ 0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5, 8, 9, 10, 11, 10, 9 }));
    EXPECT_EQ(atlas->getCapacity(), 3u);
    EXPECT_EQ(atlas->getTotalQuads(), 0u);
    EXPECT_TRUE(atlas->isDirty());
    EXPECT_EQ(atlas->getTexture(), m_pTexture);
    // Four corners of 24 bytes each: 12 for the position, 4 for the colour, 8 for the texture
    // coordinates. The vertex attributes depend on these offsets, so padding in the struct would
    // break drawing.
    EXPECT_EQ(sizeof(ccV3F_C4B_T2F_Quad), 96u);
    EXPECT_EQ(offsetof(ccV3F_C4B_T2F, colors), 12u);
    EXPECT_EQ(offsetof(ccV3F_C4B_T2F, texCoords), 16u);
}

TEST_F(TextureAtlasTest, QuadOperationsMoveQuadsAsDocumented)
{
    {
        CCTextureAtlas* atlas = filled(2, 8);
        ccV3F_C4B_T2F_Quad q = marked(9);
        // Writing past the end raises the total to index + 1, here 5 + 1 = 6, and takes the
        // skipped slots 2 to 4 into use.
        atlas->updateQuad(&q, 5);
        EXPECT_EQ(atlas->getTotalQuads(), 6u);
    }
    {
        CCTextureAtlas* atlas = filled(2, 8); // [A, B]
        ccV3F_C4B_T2F_Quad q = marked(9);
        // An insert shifts the quads from that index up by one, and the removal below closes the
        // gap again.
        atlas->insertQuad(&q, 0);
        EXPECT_EQ(ids(atlas, 3), Ids({ 9, 1, 2 }));
        EXPECT_EQ(atlas->getTotalQuads(), 3u);
        atlas->removeQuadAtIndex(0);
        EXPECT_EQ(ids(atlas, 2), Ids({ 1, 2 }));
        EXPECT_EQ(atlas->getTotalQuads(), 2u);
        atlas->insertQuad(&q, 2); // at the end
        EXPECT_EQ(ids(atlas, 3), Ids({ 1, 2, 9 }));
    }

    // The target is the index of the block's first quad after the move. In the row 5, 0, 2, 3 the
    // quads 1 and 2 are taken out, which leaves 3, 4, 5, and go back in at index 3: 3, 4, 5, 1, 2.
    struct Move {
        unsigned int n, from, amount, to;
        Ids expected;
    };
    // One quad moved (amount 0 marks insertQuadFromIndex), then blocks.
    const Move moves[] = {
        { 3, 0, 0, 2, { 2, 3, 1 } },
        { 3, 2, 0, 0, { 3, 1, 2 } },
        { 3, 1, 0, 1, { 1, 2, 3 } },
        { 5, 3, 2, 0, { 4, 5, 1, 2, 3 } },
        { 5, 0, 2, 3, { 3, 4, 5, 1, 2 } },
        { 5, 1, 1, 3, { 1, 3, 4, 2, 5 } },
        { 5, 2, 2, 2, { 1, 2, 3, 4, 5 } },
    };
    for (const Move& m : moves) {
        CCTextureAtlas* atlas = filled(m.n, 8);
        atlas->setDirty(false);
        if (m.amount == 0) {
            atlas->insertQuadFromIndex(m.from, m.to);
        } else {
            atlas->moveQuadsFromIndex(m.from, m.amount, m.to);
        }
        // Moving a block onto itself changes nothing and must not cause an upload, so the flag is
        // expected to be set just when the two indices differ.
        EXPECT_EQ(atlas->isDirty(), m.from != m.to) << m.from << "->" << m.to;
        EXPECT_EQ(ids(atlas, m.n), m.expected) << m.from << " x" << m.amount << " -> " << m.to;
    }

    {
        CCTextureAtlas* atlas = filled(5, 8);
        // Takes out two quads from index 1, the ids 2 and 3, and the tail 4, 5 moves down.
        atlas->removeQuadsAtIndex(1, 2);
        EXPECT_EQ(atlas->getTotalQuads(), 3u);
        EXPECT_EQ(ids(atlas, 3), Ids({ 1, 4, 5 }));

        // The tail move and the fill leave the dirty flag alone.
        atlas->setDirty(false);
        // With two arguments the quads from index 1 to the end are copied to index 2 onwards,
        // leaving the old slot 1 as it was. The total remains 3 while slot 3 is written, so the
        // capacity has to have room for it.
        atlas->moveQuadsFromIndex(1, 2); // [1, 4, 5] -> [1, 4, 4, 5]
        EXPECT_EQ(std::vector<float>({ atlas->getQuads()[2].tl.vertices.x, atlas->getQuads()[3].tl.vertices.x }),
                  Ids({ 4, 5 }));
        atlas->setDirty(false);
        atlas->fillWithEmptyQuadsFromIndex(0, 2);
        EXPECT_FALSE(atlas->isDirty());
        EXPECT_EQ(ids(atlas, 3), Ids({ 0, 0, 4 }));
        atlas->setDirty(false);

        atlas->removeAllQuads();
        EXPECT_EQ(atlas->getTotalQuads(), 0u);
        EXPECT_FALSE(atlas->isDirty());
        // Raises the count without writing a quad: whatever the slots hold is now in use.
        atlas->increaseTotalQuadsWith(4);
        EXPECT_EQ(atlas->getTotalQuads(), 4u);
    }
}

TEST_F(TextureAtlasTest, ResizingKeepsQuadsAndClipsTheTotal)
{
    CCTextureAtlas* atlas = filled(4, 4);
    EXPECT_TRUE(atlas->resizeCapacity(10));
    EXPECT_EQ(atlas->getCapacity(), 10u);
    EXPECT_EQ(atlas->getTotalQuads(), 4u);
    // The six new slots have to be zeroed, since quads can be taken into use without being
    // written.
    EXPECT_EQ(ids(atlas, 10), Ids({ 1, 2, 3, 4, 0, 0, 0, 0, 0, 0 }));
    const GLushort* idx = static_cast<const GLushort*>(atlas->getIndices());
    // Growing has to build indices for the new slots too. The fourth index of quad 9 is 4 * 9 + 3
    // = 39.
    EXPECT_EQ(idx[9 * 6 + 3], 39);

    // Shrinking below the number of quads in use cuts the total from 4 to 2 and keeps the first
    // ones.
    EXPECT_TRUE(atlas->resizeCapacity(2));
    EXPECT_EQ(atlas->getTotalQuads(), 2u);
    EXPECT_EQ(ids(atlas, 2), Ids({ 1, 2 }));

    atlas->setDirty(false);
    EXPECT_TRUE(atlas->resizeCapacity(2));
    EXPECT_FALSE(atlas->isDirty()) << "the same capacity changes nothing";
}

TEST_F(TextureAtlasTest, CapacitiesPastTheCeilingAreRefused)
{
    CCTextureAtlas* tooLarge = new CCTextureAtlas();
    // One past the ceiling tests the limit itself; the larger values test the size arithmetic.
    // 0x80000000 quads of 96 bytes would wrap to 0 in 32 bits, and an unchecked allocation would
    // be far too small.
    EXPECT_FALSE(tooLarge->initWithTexture(m_pTexture, kTextureAtlasMaxQuads + 1));
    EXPECT_FALSE(tooLarge->initWithTexture(m_pTexture, 0xFFFFFFFFu));
    tooLarge->release();
    EXPECT_EQ(CCTextureAtlas::createWithTexture(m_pTexture, 0x80000000u), nullptr);

    // growing past it keeps what the atlas holds
    CCTextureAtlas* atlas = filled(4, 4);
    // A refused resize has to leave the capacity and the quads alone, so the atlas stays usable.
    EXPECT_FALSE(atlas->resizeCapacity(kTextureAtlasMaxQuads + 1));
    EXPECT_EQ(atlas->getCapacity(), 4u);
    EXPECT_EQ(ids(atlas, 4), Ids({ 1, 2, 3, 4 }));
}

TEST_F(TextureAtlasTest, LargeAtlasesIndexWith32Bits)
{
    const unsigned int limit = CCTextureAtlas::kMaxQuadsFor16BitIndices;
    CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(m_pTexture, limit);
    EXPECT_EQ(atlas->getIndexType(), static_cast<GLenum>(GL_UNSIGNED_SHORT));
    // The last vertex of the last quad is 65535, the highest number a 16-bit index can hold. At
    // four vertices a quad, the limit is 65536 / 4 = 16384 quads.
    EXPECT_EQ(static_cast<const GLushort*>(atlas->getIndices())[(limit - 1) * 6 + 3], 65535);

    ASSERT_TRUE(atlas->resizeCapacity(limit + 1));
    ASSERT_EQ(atlas->getIndexType(), static_cast<GLenum>(GL_UNSIGNED_INT));
    const GLuint* wide = static_cast<const GLuint*>(atlas->getIndices());
    // The quad at index limit starts at vertex 65536, which 16 bits would turn into 0. Entry 6 is
    // checked as well, to show that the older indices were widened along with the new ones.
    EXPECT_EQ(wide[limit * 6], 65536u);
    EXPECT_EQ(wide[limit * 6 + 3], 65539u);
    EXPECT_EQ(wide[6], 4u);

    // The last quad is red and quad 0 green: 16-bit indices would wrap
    // around and draw quad 0 in its place.
    ccV3F_C4B_T2F_Quad green = rectQuad(0, 0, 40, 40, ccc4(0, 255, 0, 255));
    ccV3F_C4B_T2F_Quad red = rectQuad(100, 100, 40, 40, ccc4(255, 0, 0, 255));
    atlas->updateQuad(&green, 0);
    atlas->updateQuad(&red, limit);
    useProgram();
    // The arguments are the number of quads and the index of the first one, so just the red quad
    // is drawn.
    atlas->drawNumberOfQuads(1, limit);
    EXPECT_PIXEL_NEAR(120, 120, RGBA({ 255, 0, 0, 255 }), 3);
    EXPECT_PIXEL_NEAR(20, 20, RGBA({ 0, 0, 0, 0 }), 3);

    // Back below the limit: 16-bit again.
    ASSERT_TRUE(atlas->resizeCapacity(8));
    EXPECT_EQ(atlas->getIndexType(), static_cast<GLenum>(GL_UNSIGNED_SHORT));
    // The sixth index of quad 7 is 4 * 7 + 1 = 29.
    EXPECT_EQ(static_cast<const GLushort*>(atlas->getIndices())[7 * 6 + 5], 29);
}

TEST_F(TextureAtlasTest, DrawingUploadsChangesOnceAndDrawsWithOneCall)
{
    CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(m_pTexture, 4);
    ccV3F_C4B_T2F_Quad a = rectQuad(0, 0, 40, 40, ccc4(255, 0, 0, 255));
    ccV3F_C4B_T2F_Quad b = rectQuad(100, 0, 40, 40, ccc4(0, 0, 255, 255));
    atlas->updateQuad(&a, 0);
    atlas->updateQuad(&b, 1);
    useProgram();
    // Kept to show that the upload reads straight from the atlas's own storage and not from a
    // copy.
    const void* quads = atlas->getQuads();

    const unsigned int drawsBefore = g_uNumberOfDraws;
    GLCallRecorder rec;
    rec.recordAll();
    atlas->drawQuads();
    EXPECT_EQ(rec.count("DrawElements"), 1);
    // one new store filled as it is made: no empty store mapped and copied into
    EXPECT_EQ(rec.count("MapBufferOES"), 0);
    EXPECT_EQ(rec.count("BufferSubData"), 0);
    ASSERT_EQ(rec.count("BufferData"), 1);
    EXPECT_EQ(rec.callsTo("BufferData")[0].p(2), quads);
    // The upload covers the two quads in use, 2 * 96 = 192 bytes, and not the capacity of four.
    EXPECT_EQ(rec.callsTo("BufferData")[0].i(1), static_cast<long long>(2 * sizeof(ccV3F_C4B_T2F_Quad)));
    // Argument 1 of glDrawElements is the index count: 2 quads of 6 indices.
    EXPECT_EQ(rec.callsTo("DrawElements")[0].i(1), 12);
    EXPECT_EQ(g_uNumberOfDraws, drawsBefore + 1);
    EXPECT_FALSE(atlas->isDirty());
    EXPECT_PIXEL_NEAR(20, 20, RGBA({ 255, 0, 0, 255 }), 3);
    EXPECT_PIXEL_NEAR(120, 20, RGBA({ 0, 0, 255, 255 }), 3);

    // Unchanged quads are not sent again; nothing at all for no quads.
    rec.clear();
    atlas->drawQuads();
    EXPECT_EQ(rec.count("BufferData"), 0);
    EXPECT_EQ(rec.count("MapBufferOES"), 0);
    EXPECT_EQ(rec.count("DrawElements"), 1);
    rec.clear();
    atlas->drawNumberOfQuads(0, 2);
    EXPECT_TRUE(rec.calls().empty());
}

TEST_F(TextureAtlasTest, APartialDrawOfADirtyAtlasUploadsTheQuadsItDraws)
{
    CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(m_pTexture, 8);
    ccV3F_C4B_T2F_Quad quads[5] = {
        rectQuad(0, 0, 40, 40, ccc4(255, 0, 0, 255)),   rectQuad(50, 0, 40, 40, ccc4(255, 0, 0, 255)),
        rectQuad(100, 0, 40, 40, ccc4(255, 0, 0, 255)), rectQuad(150, 0, 40, 40, ccc4(0, 255, 0, 255)),
        rectQuad(200, 0, 40, 40, ccc4(0, 0, 255, 255)),
    };
    for (unsigned int i = 0; i < 5; ++i) {
        atlas->updateQuad(&quads[i], i);
    }
    useProgram();
    // The first draw uploads all five quads and clears the dirty flag, so the changes below start
    // from a clean state.
    atlas->drawQuads();
    glClear(GL_COLOR_BUFFER_BIT);

    // Change the last two and draw only them.
    quads[3] = rectQuad(150, 100, 40, 40, ccc4(255, 255, 0, 255));
    quads[4] = rectQuad(200, 100, 40, 40, ccc4(0, 255, 255, 255));
    atlas->updateQuad(&quads[3], 3);
    atlas->updateQuad(&quads[4], 4);
    // The upload has to reach the quads 3 and 4, not just the first two. The check at (170, 20)
    // shows that the old position is no longer drawn, the one at (20, 20) that quad 0 was left
    // out.
    atlas->drawNumberOfQuads(2, 3);
    EXPECT_PIXEL_NEAR(170, 120, RGBA({ 255, 255, 0, 255 }), 3);
    EXPECT_PIXEL_NEAR(220, 120, RGBA({ 0, 255, 255, 255 }), 3);
    EXPECT_PIXEL_NEAR(170, 20, RGBA({ 0, 0, 0, 0 }), 3);
    EXPECT_PIXEL_NEAR(20, 20, RGBA({ 0, 0, 0, 0 }), 3);

    // A clean atlas drawn further than its last upload reached is sent again.
    ccV3F_C4B_T2F_Quad extra = rectQuad(300, 100, 40, 40, ccc4(255, 0, 255, 255));
    atlas->getQuads()[6] = extra;
    atlas->drawQuads(); // 5 quads, clears the dirty flag
    // Drawing quad 6 needs seven quads in the buffer, but the last upload held five. The clean
    // flag alone is therefore not enough to skip the upload.
    atlas->drawNumberOfQuads(1, 6);
    EXPECT_PIXEL_NEAR(320, 120, RGBA({ 255, 0, 255, 255 }), 3);
}

TEST_F(TextureAtlasTest, ADrawPastTheCapacityDrawsTheQuadsThereAre)
{
    CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(m_pTexture, 2);
    ccV3F_C4B_T2F_Quad a = rectQuad(0, 0, 40, 40, ccc4(255, 0, 0, 255));
    atlas->updateQuad(&a, 0);
    useProgram();
    GLCallRecorder rec;
    rec.recordAll();
    // The count is cut to the capacity of 2, so 12 indices are drawn although one quad was set.
    // The second slot is all zeros, has no area and leaves no pixels.
    atlas->drawNumberOfQuads(4000000000u, 0);
    ASSERT_EQ(rec.count("DrawElements"), 1);
    EXPECT_EQ(rec.callsTo("DrawElements")[0].i(1), 12);
    EXPECT_PIXEL_NEAR(20, 20, RGBA({ 255, 0, 0, 255 }), 3);
    rec.clear();
    // Starting at the capacity leaves nothing to draw, so no draw call may be made.
    atlas->drawNumberOfQuads(3, 2);
    EXPECT_EQ(rec.count("DrawElements"), 0) << "nothing starts past the end";
}

TEST_F(TextureAtlasTest, TextureAndFileCreation)
{
    ScratchDir dir;
    EXPECT_EQ(CCTextureAtlas::create(dir.file("missing.png").c_str(), 4), nullptr);

    // A capacity of 0 is valid and gives an atlas that can grow later, unlike a missing file,
    // which gives null.
    CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(m_pTexture, 0);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getCapacity(), 0u);
    EXPECT_TRUE(atlas->resizeCapacity(2));

    TestImage* image = solidImage(2, 2, 1, 2, 3);
    CCTexture2D* other = CCTextureCache::sharedTextureCache()->addUIImage(image, "other");
    image->release();
    // The count is taken just before the call, since the cache and others may already hold
    // references; what matters is that setTexture adds exactly one.
    const unsigned int count = other->retainCount();
    atlas->setTexture(other);
    EXPECT_EQ(other->retainCount(), count + 1);
    EXPECT_EQ(atlas->getTexture(), other);
}

// uploadChangedQuads sends what changed and answers whether each corner of the quads in use is
// opaque white. The answer has to stay right after each way of changing the quads or their number,
// even when nothing is sent.
TEST_F(TextureAtlasTest, UploadingTellsWhetherEveryQuadInUseIsOpaqueWhite)
{
    CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(m_pTexture, 8);
    const ccColor4B white = ccc4(255, 255, 255, 255);
    for (unsigned int i = 0; i < 3; ++i) {
        ccV3F_C4B_T2F_Quad q = rectQuad(50.0f * i, 0, 40, 40, white);
        atlas->updateQuad(&q, i);
    }
    GLCallRecorder rec;
    rec.record({"BufferData"});
    EXPECT_TRUE(atlas->uploadChangedQuads());
    EXPECT_EQ(rec.count("BufferData"), 1);
    EXPECT_TRUE(atlas->uploadChangedQuads()); // nothing changed, nothing sent
    EXPECT_EQ(rec.count("BufferData"), 1);

    // any corner short of opaque white, in any channel
    for (int channel = 0; channel < 4; ++channel) {
        ccV3F_C4B_T2F_Quad q = rectQuad(50, 0, 40, 40, white);
        // The four channels are consecutive bytes, so the pointer to r reaches g, b and a at the
        // indices 1 to 3. One step below 255 in a single corner is enough to change the answer.
        GLubyte* c = &q.br.colors.r;
        c[channel] = 254;
        atlas->updateQuad(&q, 1);
        EXPECT_FALSE(atlas->uploadChangedQuads()) << channel;
    }
    ccV3F_C4B_T2F_Quad q = rectQuad(50, 0, 40, 40, white);
    atlas->updateQuad(&q, 1);
    EXPECT_TRUE(atlas->uploadChangedQuads());

    // quads taken into use without a change being marked are checked too
    atlas->increaseTotalQuadsWith(1);
    // The fourth quad was never written. Its colours are zero, so it is not white although nobody
    // marked a change.
    EXPECT_FALSE(atlas->uploadChangedQuads());
    atlas->removeQuadAtIndex(3);
    EXPECT_TRUE(atlas->uploadChangedQuads());
    // so are quads skipped over by an update past the end (still zero)
    atlas->updateQuad(&q, 5);
    // Writing at index 5 with three quads in use raises the total to 6 and takes the empty quads 3
    // and 4 in with it.
    EXPECT_FALSE(atlas->uploadChangedQuads());
    atlas->removeQuadsAtIndex(3, 3);
    EXPECT_TRUE(atlas->uploadChangedQuads());

    // every other way in: an insert, a write through the quads, emptied quads
    ccV3F_C4B_T2F_Quad red = rectQuad(0, 0, 4, 4, ccc4(255, 0, 0, 255));
    atlas->insertQuad(&red, 3);
    EXPECT_FALSE(atlas->uploadChangedQuads());
    // Overwrites the red quad with a white one, so a remembered position of a failing quad must be
    // looked at again before it is trusted.
    atlas->updateQuad(&q, 3); // the one found before is looked at first
    EXPECT_TRUE(atlas->uploadChangedQuads());
    atlas->getQuads()[0].tl.colors.a = 0;
    EXPECT_FALSE(atlas->uploadChangedQuads());
    atlas->getQuads()[0].tl.colors.a = 255;
    EXPECT_TRUE(atlas->uploadChangedQuads());
    atlas->fillWithEmptyQuadsFromIndex(1, 1);
    // Filling does not set the dirty flag, so the test sets it to have the emptied quad noticed.
    atlas->setDirty(true);
    EXPECT_FALSE(atlas->uploadChangedQuads());
    // Afterwards a single white quad is in use. The emptied one at index 1 lies beyond the total
    // and must no longer count.
    atlas->removeAllQuads();
    atlas->updateQuad(&q, 0);
    EXPECT_TRUE(atlas->uploadChangedQuads());
}
