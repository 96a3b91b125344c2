/*
 * Tests a node that turns dots, segments and polygons into triangles in one growing vertex buffer
 * and draws them all in a single call. The draw functions just append vertices; nothing reaches
 * the screen until visit, which uploads the buffer if it changed. Tests therefore check the buffer
 * first, by count and content, and then read pixels or recorded GL calls. A dot takes 6 vertices,
 * a segment 18 and a polygon of n points 3 * (3n - 2).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DrawTestSupport.h"
#include "draw_nodes/CCDrawNode.h"
#include "support/GLCallRecorder.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

const ccColor4F kRedF = {1, 0, 0, 1};
const ccColor4F kGreenF = {0, 1, 0, 1};
const ccColor4F kBlueF = {0, 0, 1, 1};
const ccColor4F kClearF = {0, 0, 0, 0};

// Looks at the vertices written so far, not at the full capacity. Colours are bytes and cannot
// hold NaN or infinity, so they are left out.
bool allFinite(const CCDrawNode* node)
{
    for (int i = 0; i < node->getBufferCount(); ++i) {
        const ccV2F_C4B_T2F& v = node->getBuffer()[i];
        if (!std::isfinite(v.vertices.x) || !std::isfinite(v.vertices.y) || !std::isfinite(v.texCoords.u) ||
            !std::isfinite(v.texCoords.v)) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST_F(DrawTest, DrawNodeDotsAreRoundDiscs)
{
    CCDrawNode* node = CCDrawNode::create();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getBlendFunc().src, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(node->getBlendFunc().dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    node->drawDot(ccp(100, 100), 20, kRedF);
    node->drawDot(ccp(300, 100), 0, kGreenF);
    // Two dots of 6 vertices each; the one with radius 0 takes its space even though it shows
    // nothing.
    EXPECT_EQ(node->getBufferCount(), 12);
    node->visit();

    EXPECT_PIXEL_NEAR(100, 100, kRed, 3);
    EXPECT_PIXEL_NEAR(114, 100, kRed, 3);
    EXPECT_PIXEL_NEAR(100, 84, kRed, 3);
    // 16 across and 16 up is at least 22.6 from the centre, more than the radius of 20, yet within
    // the square of triangles that carries the disc.
    EXPECT_PIXEL_NEAR(116, 116, kNone, 0); // inside the square, outside the disc
    EXPECT_PIXEL_NEAR(84, 84, kNone, 0);
    EXPECT_PIXEL_NEAR(125, 100, kNone, 0);
    EXPECT_PIXEL_NEAR(300, 100, kNone, 0); // a dot of radius 0 shows nothing
}

TEST_F(DrawTest, DrawNodeSegmentsAreThickWithRoundEnds)
{
    CCDrawNode* node = CCDrawNode::create();
    node->drawSegment(ccp(200, 300), ccp(400, 300), 10, kGreenF);
    node->drawSegment(ccp(100, 500), ccp(300, 700), 6, kBlueF);
    // Two segments of 18 vertices each, whatever their length, direction or radius.
    EXPECT_EQ(node->getBufferCount(), 36);
    node->visit();

    EXPECT_PIXEL_NEAR(300, 300, kGreen, 3);
    EXPECT_PIXEL_NEAR(300, 307, kGreen, 3);
    EXPECT_PIXEL_NEAR(300, 292, kGreen, 3);
    EXPECT_PIXEL_NEAR(300, 313, kNone, 0);
    EXPECT_PIXEL_NEAR(406, 300, kGreen, 3); // the cap reaches past the end
    EXPECT_PIXEL_NEAR(194, 300, kGreen, 3);
    // 8 past the end and 8 up is at least 11.3 from the end point, outside the cap's radius of 10.
    EXPECT_PIXEL_NEAR(408, 308, kNone, 0); // the cap's corner is cut round
    EXPECT_PIXEL_NEAR(192, 292, kNone, 0);
    EXPECT_PIXEL_NEAR(413, 300, kNone, 0);

    EXPECT_PIXEL_NEAR(200, 600, kBlue, 3);
    EXPECT_PIXEL_NEAR(204, 596, kBlue, 3); // 5.7 across the diagonal
    // The line is y = x + 400, so this point is 20 below it, about 14.1 measured across, well past
    // the radius of 6.
    EXPECT_PIXEL_NEAR(210, 590, kNone, 0);
}

TEST_F(DrawTest, DrawNodePolygonsFillAndOutline)
{
    CCDrawNode* node = CCDrawNode::create();
    CCPoint square[] = {ccp(400, 400), ccp(500, 400), ccp(500, 500), ccp(400, 500)};
    node->drawPolygon(square, 4, kBlueF, 5, kRedF);
    // 3 * (3 * 4 - 2) is 30: two triangles for the fill and two more for each of the four edges.
    EXPECT_EQ(node->getBufferCount(), 30);

    CCPoint plain[] = {ccp(100, 100), ccp(200, 100), ccp(200, 200), ccp(100, 200)};
    // A border colour with alpha 0 means no outline, even with a width of 5. The vertex count
    // stays the same as with one.
    node->drawPolygon(plain, 4, kGreenF, 5, kClearF);
    EXPECT_EQ(node->getBufferCount(), 60);
    // without an outline every vertex is in the fill colour; the edge
    // triangles' inner points have texture coordinates (0, 0)
    for (int i = 30; i < 60; ++i) {
        const ccV2F_C4B_T2F& v = node->getBuffer()[i];
        EXPECT_EQ(v.colors.g, 255) << i;
        EXPECT_EQ(v.colors.r, 0) << i;
    }
    // The second polygon starts at 30 and its fill takes 6 vertices, so 36 is the first vertex of
    // its edge triangles.
    EXPECT_FLOAT_EQ(node->getBuffer()[36].texCoords.u, 0);
    EXPECT_FLOAT_EQ(node->getBuffer()[36].texCoords.v, 0);

    // a triangle: 3 * (3 * 3 - 2) vertices
    CCPoint triangle[] = {ccp(300, 700), ccp(400, 700), ccp(300, 800)};
    node->drawPolygon(triangle, 3, ccc4f(0, 0, 1, 0.5f), 0, kRedF);
    EXPECT_EQ(node->getBufferCount(), 81);

    node->visit();
    EXPECT_PIXEL_NEAR(450, 450, kBlue, 3);
    EXPECT_PIXEL_NEAR(408, 450, kBlue, 3);
    EXPECT_PIXEL_NEAR(402, 450, kRed, 3); // the border straddles the edge
    EXPECT_PIXEL_NEAR(397, 450, kRed, 3);
    EXPECT_PIXEL_NEAR(450, 503, kRed, 3);
    EXPECT_PIXEL_NEAR(397, 397, kRed, 3); // mitred corner
    EXPECT_PIXEL_NEAR(392, 450, kNone, 0);

    EXPECT_PIXEL_NEAR(150, 150, kGreen, 3);
    EXPECT_PIXEL_NEAR(103, 150, kGreen, 3);
    EXPECT_PIXEL_NEAR(97, 150, kNone, 0);

    // straight colours, premultiplied on the way: half blue over nothing
    const RGBA halfBlue = {0, 0, 127, 127};
    // An alpha of 0.5 gives 127.5, cut to 127, and the blue is scaled by the same alpha.
    EXPECT_PIXEL_NEAR(320, 720, halfBlue, 3);
}

TEST_F(DrawTest, DrawNodeDrawsWhereTheNodeIs)
{
    CCDrawNode* node = CCDrawNode::create();
    node->drawDot(ccp(0, 0), 10, kRedF);
    // Moving the node after the dot was added still moves the dot, because the vertices are kept
    // in the node's own space.
    node->setPosition(ccp(200, 700));
    node->visit();
    EXPECT_PIXEL_NEAR(200, 700, kRed, 3);
    // This pixel would be lit if the position were ignored.
    EXPECT_PIXEL_NEAR(0, 2, kNone, 0);
}

TEST_F(DrawTest, DrawNodeBufferDoublesAsItFills)
{
    CCDrawNode* node = CCDrawNode::create();
    EXPECT_EQ(node->getBufferCapacity(), 512u);
    EXPECT_EQ(node->getBufferCount(), 0);
    std::vector<unsigned int> grewAt;
    unsigned int capacity = node->getBufferCapacity();
    for (int i = 1; i <= 86; ++i) {
        // With 18 vertices each, 28 segments fill 504 of 512 places and the 29th needs 522. After
        // doubling to 1024, 56 segments take 1008 and the 57th needs 1026.
        node->drawSegment(ccp(i * 5, 100), ccp(i * 5, 900), 1, kRedF);
        if (node->getBufferCapacity() != capacity) {
            capacity = node->getBufferCapacity();
            grewAt.push_back(static_cast<unsigned int>(i));
        }
    }
    EXPECT_EQ(grewAt, (std::vector<unsigned int>{29, 57}));
    EXPECT_EQ(node->getBufferCapacity(), 2048u);
    EXPECT_EQ(node->getBufferCount(), 1548);
    // the earliest vertices survived the moves: the first segment's end
    // point less the normal (-1, 0) times the radius
    EXPECT_FLOAT_EQ(node->getBuffer()[2].vertices.x, 6);
    EXPECT_FLOAT_EQ(node->getBuffer()[2].vertices.y, 900);

    node->visit();
    EXPECT_PIXEL_NEAR(5, 500, kRed, 3);
    EXPECT_PIXEL_NEAR(430, 500, kRed, 3);

    node->clear();
    EXPECT_EQ(node->getBufferCount(), 0);
    // Clearing resets the count but keeps the memory for the next shapes.
    EXPECT_EQ(node->getBufferCapacity(), 2048u);
}

TEST_F(DrawTest, DrawNodeUploadsOnlyAfterChangesAndDrawsOnce)
{
    CCDrawNode* node = CCDrawNode::create();
    CCPoint square[] = {ccp(10, 10), ccp(20, 10), ccp(20, 20), ccp(10, 20)};
    node->drawDot(ccp(50, 50), 4, kRedF);
    node->drawSegment(ccp(60, 60), ccp(90, 60), 2, kGreenF);
    node->drawPolygon(square, 4, kBlueF, 1, kRedF);

    GLCallRecorder rec;
    // Recording these two calls alone lets the later comparison of names be exact.
    rec.record({"DrawArrays", "BufferData"});
    const unsigned int draws = g_uNumberOfDraws;
    node->visit();
    ASSERT_EQ(rec.count("DrawArrays"), 1);
    EXPECT_EQ(rec.callsTo("DrawArrays")[0].i(0), GL_TRIANGLES);
    EXPECT_EQ(rec.callsTo("DrawArrays")[0].i(2), 6 + 18 + 30);
    ASSERT_EQ(rec.count("BufferData"), 1);
    // One vertex is 20 bytes: two floats of position, four colour bytes and two floats of texture
    // coordinates. All 512 places go up, though 54 are in use.
    EXPECT_EQ(rec.callsTo("BufferData")[0].i(1), 512 * 20) << "the whole buffer";
    EXPECT_EQ(g_uNumberOfDraws - draws, 1u);

    rec.clear();
    node->visit();
    EXPECT_EQ(rec.count("BufferData"), 0) << "nothing changed";
    EXPECT_EQ(rec.count("DrawArrays"), 1);

    rec.clear();
    // Clearing counts as a change, so the next visit uploads again, and the draw call is still
    // made with 0 vertices.
    node->clear();
    node->visit();
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"BufferData", "DrawArrays"}));
    EXPECT_EQ(rec.callsTo("DrawArrays")[0].i(2), 0);
}

TEST_F(DrawTest, DrawNodeStoresColoursAsTruncatedBytes)
{
    CCDrawNode* node = CCDrawNode::create();
    // 0.5 * 255 is 127.5 and 0.999 * 255 is about 254.7; both lose their fraction instead of
    // rounding.
    node->drawDot(ccp(0, 0), 1, ccc4f(1, 0.5f, 0.2f, 0.999f));
    // Values outside 0 to 1 are clamped before the conversion, and NaN ends up as 0.
    node->drawDot(ccp(0, 0), 1, ccc4f(2, -1, NAN, 300));
    const ccColor4B a = node->getBuffer()[0].colors;
    EXPECT_EQ(a.r, 255);
    EXPECT_EQ(a.g, 127);
    EXPECT_EQ(a.b, 51);
    EXPECT_EQ(a.a, 254);
    const ccColor4B b = node->getBuffer()[6].colors;
    EXPECT_EQ(b.r, 255);
    EXPECT_EQ(b.g, 0);
    EXPECT_EQ(b.b, 0);
    EXPECT_EQ(b.a, 255);
}

TEST_F(DrawTest, DrawNodeRefusesPolygonsItCannotBuildAndStaysFinite)
{
    CCDrawNode* node = CCDrawNode::create();
    CCPoint two[] = {ccp(0, 0), ccp(10, 0)};
    // A null array and fewer than three points add no vertices at all.
    node->drawPolygon(nullptr, 4, kRedF, 1, kRedF);
    node->drawPolygon(two, 2, kRedF, 1, kRedF);
    node->drawPolygon(two, 0, kRedF, 1, kRedF);
    EXPECT_EQ(node->getBufferCount(), 0);

    // a repeated point and an edge that turns straight back
    CCPoint repeated[] = {ccp(0, 0), ccp(0, 0), ccp(10, 0), ccp(10, 10)};
    // At (10, 0) the two edges run in opposite directions, so their normals cancel out and leave
    // no direction for a mitre. The repeated point above has an edge of length 0, which has no
    // normal either.
    CCPoint spike[] = {ccp(0, 0), ccp(10, 0), ccp(0, 0), ccp(0, 10)};
    node->drawPolygon(repeated, 4, kRedF, 2, kGreenF);
    node->drawPolygon(spike, 4, kRedF, 0, kClearF);
    node->drawSegment(ccp(5, 5), ccp(5, 5), 3, kRedF);
    // Degenerate shapes still take their full share: 30 for each four-point polygon and 18 for the
    // segment with equal ends.
    EXPECT_EQ(node->getBufferCount(), 30 + 30 + 18);
    EXPECT_TRUE(allFinite(node));
    node->visit();
}
