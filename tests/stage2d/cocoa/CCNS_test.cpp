/*
 * Feeds text to the point, size and rectangle parsers and compares the results number by number. A
 * form that cannot be parsed gives zeros, so a zero result does not tell a malformed text from a
 * real zero. A failing check in the tables prints the text that caused it.
 */
#include <gtest/gtest.h>

#include "cocoa/CCNS.h"

using namespace stage2d;

namespace {

struct PairCase {
    const char* text;
    float x;
    float y;
};

} // namespace

TEST(TextFormTest, PointFromString)
{
    // Each half converts as far as it starts with a number, so 4x gives 4 and y5 gives 0. Text
    // outside the braces is ignored.
    const PairCase cases[] = {
        {"{3.5,-2}", 3.5f, -2.0f},
        {"{ 1 , 2 }", 1.0f, 2.0f},
        {"{0,0}", 0.0f, 0.0f},
        {"prefix {7,8} suffix", 7.0f, 8.0f},
        {"{1e2,-0.25}", 100.0f, -0.25f},
        // Non-numeric pieces convert to 0: a successful parse of zeros.
        {"{a,b}", 0.0f, 0.0f},
        {"{4x,y5}", 4.0f, 0.0f},
        // Malformed forms give the zero point.
        {"{1,2,3}", 0.0f, 0.0f},
        {"{1,}", 0.0f, 0.0f},
        {"{,2}", 0.0f, 0.0f},
        {"1,2", 0.0f, 0.0f},
        {"}1,2{", 0.0f, 0.0f},
        {"{{1,2}}", 0.0f, 0.0f},
        {"{}", 0.0f, 0.0f},
        {"{1 2}", 0.0f, 0.0f},
        {"{1,2", 0.0f, 0.0f},
        {"", 0.0f, 0.0f},
    };
    for (const PairCase& c : cases) {
        CCPoint p = CCPointFromString(c.text);
        // Exact comparison works because the expected values, such as 3.5 and -0.25, have exact
        // binary forms.
        EXPECT_EQ(p.x, c.x) << c.text;
        EXPECT_EQ(p.y, c.y) << c.text;
    }
    EXPECT_TRUE(CCPointFromString(nullptr).equals(CCPointZero));
}

TEST(TextFormTest, SizeFromString)
{
    // x and y stand for width and height here.
    const PairCase cases[] = {
        {"{640,960}", 640.0f, 960.0f},
        {"{ 12.5 ,\t3 }", 12.5f, 3.0f},
        {"{1,2,3}", 0.0f, 0.0f},
        {"{{1,2}}", 0.0f, 0.0f},
    };
    for (const PairCase& c : cases) {
        CCSize s = CCSizeFromString(c.text);
        EXPECT_EQ(s.width, c.x) << c.text;
        EXPECT_EQ(s.height, c.y) << c.text;
    }
    EXPECT_TRUE(CCSizeFromString(nullptr).equals(CCSizeZero));
}

TEST(TextFormTest, RectFromString)
{
    // A rectangle needs both pairs, the comma between them and both outer braces. A flaw in one
    // pair zeroes the whole result, so a well-formed origin is not kept.
    struct Case {
        const char* text;
        CCRect rect;
    } cases[] = {
        {"{{0,0},{10,20}}", CCRect(0, 0, 10, 20)},
        {"{{1.5,-2},{ 30 , 40 }}", CCRect(1.5f, -2, 30, 40)},
        {"{ {3,4} , {5,6} }", CCRect(3, 4, 5, 6)},
        // One closing brace short.
        {"{{0,0},{10,20}", CCRect()},
        {"{{0,0}{10,20}}", CCRect()},
        {"{{0,0,1},{10,20}}", CCRect()},
        {"{{0,0},{10}}", CCRect()},
        {"{0,0},{10,20}}", CCRect()},
        {"}}}{", CCRect()},
        {"", CCRect()},
    };
    for (const Case& c : cases) {
        CCRect r = CCRectFromString(c.text);
        EXPECT_TRUE(r.equals(c.rect)) << c.text << " -> " << r.origin.x << "," << r.origin.y << ","
                                      << r.size.width << "," << r.size.height;
    }
    EXPECT_TRUE(CCRectFromString(nullptr).equals(CCRectZero));
}
