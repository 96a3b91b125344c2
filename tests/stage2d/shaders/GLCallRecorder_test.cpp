/*
 * Checks that GLCallRecorder logs the named GL calls with their arguments while still passing them
 * on, and that with pass-through off it swallows them. Each recorder lives in its own scope, so
 * the real entries are back before the pixel checks and the final shader calls use GL.
 */
#include "support/GLCallRecorder.h"

#include "platform/CCGL.h"
#include "support/GLTestFixture.h"

using namespace stage2d;
using namespace stage2d::test;

TEST_F(GLTest, CallRecorderKeepsArgumentsAndPassesCallsOn)
{
    {
        GLCallRecorder rec;
        rec.record({ "ClearColor", "Clear", "GetUniformLocation" });
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(glGetUniformLocation(0, "u_name"), -1);
        glGetError(); // program 0 is an invalid value; not recorded
        ASSERT_EQ(rec.names(), (std::vector<std::string>{ "ClearColor", "Clear", "GetUniformLocation" }));
        EXPECT_DOUBLE_EQ(rec.calls()[0].f(1), 1.0);
        EXPECT_EQ(rec.calls()[1].i(0), GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(rec.calls()[2].s(1), "u_name");
        EXPECT_EQ(rec.count("Clear"), 1);
        EXPECT_EQ(rec.callsTo("Clear").size(), 1u);
    }
    EXPECT_PIXEL_NEAR(5, 5, (RGBA{ 0, 255, 0, 255 }), 0);

    // Swallowed calls return zero and change nothing; the destructor puts
    // the real entries back.
    {
        GLCallRecorder rec;
        rec.setPassThrough(false);
        rec.recordAll();
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(glCreateShader(GL_VERTEX_SHADER), 0u);
        // The clear color, the clear and the shader creation.
        EXPECT_EQ(rec.calls().size(), 3u);
    }
    // Still green: the red clear above was logged but never reached the driver.
    EXPECT_PIXEL_NEAR(5, 5, (RGBA{ 0, 255, 0, 255 }), 0);
    GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    EXPECT_NE(shader, 0u);
    glDeleteShader(shader);
}
