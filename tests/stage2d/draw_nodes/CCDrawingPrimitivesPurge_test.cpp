/*
 * Checks that shutting down the director makes the drawing primitives release the shader program
 * they hold.
 */
#include <gtest/gtest.h>

#include "draw_nodes/CCDrawingPrimitives.h"
#include "support/DirectorTestSupport.h"

using namespace stage2d;
using stage2d_test::DeathWatch;
using stage2d_test::DirectorTest;

TEST_F(DirectorTest, PurgeFreesTheDrawingPrimitivesProgram)
{
    // Drawing once makes the primitives fetch and hold the program, so there is something to free.
    ccDrawLine(ccp(0, 0), ccp(10, 10));
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_Position_uColor);
    ASSERT_NE(program, nullptr);
    std::shared_ptr<bool> gone = DeathWatch::attach(program);

    director->end();
    director->mainLoop();
    EXPECT_TRUE(*gone) << "the primitives let go of their program";
}
