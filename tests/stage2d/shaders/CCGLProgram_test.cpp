/*
 * Runs CCGLProgram through compiling, linking, uniform caching and the built-in uniforms, and
 * compares the outcome with what GL reports. Most tests get a ready program from buildProgram,
 * count the GL entry points reached with a GLCallRecorder, and read values back with
 * uniformValues. Failure tests watch the log as well and check that a broken program stays away
 * from GL. The matrix stacks, the rand() sequence and the engine's GL state cache are shared state
 * outside the program, so tests that depend on them set them first. Programs made with new are
 * owned by the test and end with release().
 */
#include "shaders/CCGLProgram.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ShaderTestSupport.h"
#include "kmath/GL/matrix.h"
#include "kmath/mat4.h"
#include "support/GLCallRecorder.h"
#include "support/LogCapture.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// CC_MVPMatrix is not declared here; the source compiles because compileShader puts the uniform
// header in front of it. No other built-in uniform is read, so tests can expect the location of
// CC_PMatrix to be -1.
const char* const kPlainVert = R"(
attribute vec4 a_position;
void main()
{
    gl_Position = CC_MVPMatrix * a_position;
}
)";

// Reads no uniform at all. Together with kPlainVert it makes a program without time or random
// uniforms, which the rand() test needs.
const char* const kPlainFrag = R"(
void main()
{
    gl_FragColor = vec4(1.0);
}
)";

// Uses one uniform of each kind the setters send.
const char* const kUniformsVert = R"(
attribute vec4 a_position;
uniform float u_f;
uniform vec3 u_v3;
uniform vec4 u_v4;
uniform vec4 u_arr[2];
uniform mat4 u_m;
varying vec4 v_c;
void main()
{
    v_c = vec4(u_f) + vec4(u_v3, 1.0) + u_v4 + u_arr[0] + u_arr[1] + u_m[3];
    gl_Position = CC_MVPMatrix * a_position;
}
)";

// Multiplies the varying by the texture so that the uniforms of both stages contribute to the
// output. A uniform without effect may be dropped by the linker, and its location would then be
// -1.
const char* const kUniformsFrag = R"(
uniform sampler2D u_tex;
varying vec4 v_c;
void main()
{
    gl_FragColor = v_c * texture2D(u_tex, vec2(0.5));
}
)";

// Uses the time and random uniforms of the header.
const char* const kTimeFrag = R"(
void main()
{
    gl_FragColor = CC_Time + CC_SinTime + CC_CosTime + CC_Random01;
}
)";

// Gives the caller a linked program holding one reference, to be dropped with release(). The order
// matters: an attribute location takes effect at the next link, and uniform locations exist only
// after linking. EXPECT_ is used because the ASSERT_ macros return without a value and do not
// compile in a function that returns one.
CCGLProgram* buildProgram(const char* vert, const char* frag)
{
    CCGLProgram* program = new CCGLProgram();
    EXPECT_TRUE(program->initWithVertexShaderByteArray(vert, frag));
    program->addAttribute(kCCAttributeNamePosition, kCCAttribLocationPosition);
    EXPECT_TRUE(program->link());
    program->updateUniforms();
    return program;
}

// Asks GL itself, so the answer does not depend on what the engine's state cache believes.
GLint currentProgram()
{
    GLint p = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &p);
    return p;
}

} // namespace

TEST_F(ShaderTest, EveryShaderGetsThePrecisionLineAndTheUniformHeader)
{
    // Must match the header in CCGLProgram byte for byte, including the blank line at the end,
    // because the whole shader text is compared below.
    const std::string header = "uniform mat4 CC_PMatrix;\n"
                               "uniform mat4 CC_MVMatrix;\n"
                               "uniform mat4 CC_MVPMatrix;\n"
                               "uniform vec4 CC_Time;\n"
                               "uniform vec4 CC_SinTime;\n"
                               "uniform vec4 CC_CosTime;\n"
                               "uniform vec4 CC_Random01;\n"
                               "//CC INCLUDES END\n\n";
    struct {
        GLenum type;
        const char* source;
        const char* precision;
    } stages[] = {
        { GL_VERTEX_SHADER, kPlainVert, "precision highp float;\n" },
        { GL_FRAGMENT_SHADER, kPlainFrag, "precision mediump float;\n" },
    };
    // compileShader works on a program that was never initialised; the shader name comes back
    // through the pointer and the test deletes it itself.
    CCGLProgram program;
    for (const auto& stage : stages) {
        GLuint shader = 0;
        ASSERT_TRUE(program.compileShader(&shader, stage.type, stage.source));
        ASSERT_NE(shader, 0u);
        char text[4096] = {};
        glGetShaderSource(shader, sizeof(text), nullptr, text);
        // GL returns the strings passed to it joined into one, so this checks the order as well:
        // precision line, header, then the caller's source unchanged.
        EXPECT_EQ(std::string(text), stage.precision + header + stage.source);
        glDeleteShader(shader);
    }

    GLuint shader = 0;
    // A null source is refused, and the output name keeps the 0 it had.
    EXPECT_FALSE(program.compileShader(&shader, GL_VERTEX_SHADER, nullptr));
    EXPECT_EQ(shader, 0u);
}

TEST_F(ShaderTest, ASyntaxErrorIsReportedAndLogged)
{
    // Each row breaks one stage and leaves the other intact, so the log has to name the right
    // stage. The first lacks a semicolon, the second reads an undeclared name.
    struct {
        const char* vert;
        const char* frag;
        const char* stage;
    } cases[] = {
        { "void main() { gl_Position = vec4(1.0) }\n", kPlainFrag, "vertex shader" },
        { kPlainVert, "void main() { gl_FragColor = undeclared; }\n", "fragment shader" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        LogCapture log;
        CCGLProgram* program = new CCGLProgram();
        EXPECT_FALSE(program->initWithVertexShaderByteArray(c.vert, c.frag));
        EXPECT_EQ(program->getProgram(), 0u);
        EXPECT_TRUE(log.contains(c.stage)) << log.joined();
        EXPECT_TRUE(log.contains("ERROR")) << log.joined();
        // The driver's own message reaches the log.
        EXPECT_GT(log.joined().size(), 60u) << log.joined();

        // Nothing that follows touches GL with a broken program.
        {
            GLCallRecorder rec;
            // The list covers the entry points that the calls below would reach with a working
            // program; GL calls outside the list are not recorded.
            rec.record({ "LinkProgram", "UseProgram", "GetUniformLocation", "Uniform1i", "Uniform4f",
                         "UniformMatrix4fv", "BindAttribLocation" });
            program->addAttribute(kCCAttributeNamePosition, kCCAttribLocationPosition);
            EXPECT_FALSE(program->link());
            program->updateUniforms();
            program->use();
            program->setUniformsForBuiltins();
            EXPECT_EQ(program->getUniformLocationForName("u_color"), -1);
            // The streamed message is evaluated only when the expectation fails, so calls()[0] is
            // not read from an empty list.
            EXPECT_TRUE(rec.calls().empty()) << rec.calls()[0].name;
        }
        program->release();
        // A call made with program name 0 or a bad location could leave an error behind without
        // being in the recorded list; this catches it.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(ShaderTest, AFailingLinkIsReportedAndLoggedAndTheProgramIsNeverUsed)
{
    LogCapture log;
    CCGLProgram* program = new CCGLProgram();
    // Both stages compile on their own; the fragment stage reads a varying
    // the vertex stage never declares.
    const char* frag = "varying vec4 v_missing;\nvoid main() { gl_FragColor = v_missing; }\n";
    ASSERT_TRUE(program->initWithVertexShaderByteArray(kPlainVert, frag));
    // Kept now because getProgram() returns 0 after the failed link, and the name is needed to
    // check which program was deleted.
    GLuint name = program->getProgram();
    ASSERT_NE(name, 0u);
    program->addAttribute(kCCAttributeNamePosition, kCCAttribLocationPosition);

    GLCallRecorder rec;
    rec.record({ "LinkProgram", "DeleteProgram", "UseProgram", "GetUniformLocation", "Uniform1i" });
    // A failed link deletes the GL program at once and clears the name, which is why release() at
    // the end has nothing left to delete.
    EXPECT_FALSE(program->link());
    EXPECT_EQ(rec.count("LinkProgram"), 1);
    ASSERT_EQ(rec.count("DeleteProgram"), 1);
    EXPECT_EQ(rec.callsTo("DeleteProgram")[0].i(0), static_cast<long long>(name));
    EXPECT_EQ(program->getProgram(), 0u);
    EXPECT_TRUE(log.contains("ERROR")) << log.joined();
    EXPECT_TRUE(log.contains("link")) << log.joined();
    EXPECT_TRUE(log.contains("v_missing")) << "the link log names the culprit: " << log.joined();

    rec.clear();
    program->updateUniforms();
    program->use();
    // The sampler's location is -1 after the failed link, so the setter drops the value before it
    // reaches GL.
    program->setUniformLocationWith1i(program->getBuiltinUniformLocation(kCCUniformSampler), 0);
    EXPECT_TRUE(rec.calls().empty());
    // The locations must read -1 rather than 0, since 0 is a valid uniform location.
    for (int u = 0; u < kCCUniform_MAX; ++u) {
        EXPECT_EQ(program->getBuiltinUniformLocation(u), -1);
    }
    EXPECT_FALSE(glIsProgram(name));

    program->release();
    EXPECT_EQ(rec.count("DeleteProgram"), 0) << "nothing left to delete";
}

TEST_F(ShaderTest, LinkDropsTheShadersAndUpdateUniformsMakesTheProgramCurrent)
{
    CCGLProgram* program = new CCGLProgram();
    ASSERT_TRUE(program->initWithVertexShaderByteArray(kPlainVert, kTimeFrag));
    GLint attached = 0;
    glGetProgramiv(program->getProgram(), GL_ATTACHED_SHADERS, &attached);
    // Both shaders stay attached until link(), one for each stage.
    EXPECT_EQ(attached, 2);
    ASSERT_TRUE(program->link());
    GLuint shaders[2] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program->getProgram(), 2, &count, shaders);
    // Two outcomes pass: the shaders are detached, so count is 0, or they are still attached but
    // flagged for deletion. GL keeps a deleted shader alive while it is attached to a program.
    for (GLsizei i = 0; i < count; ++i) {
        GLint deleting = GL_FALSE;
        glGetShaderiv(shaders[i], GL_DELETE_STATUS, &deleting);
        EXPECT_EQ(deleting, GL_TRUE);
    }

    // This call goes past the engine's own wrapper, so the state cache is invalidated too.
    // Otherwise a remembered program name could make updateUniforms skip binding the program.
    glUseProgram(0);
    ccGLInvalidateStateCache();
    program->updateUniforms();
    EXPECT_EQ(currentProgram(), static_cast<GLint>(program->getProgram()));
    EXPECT_TRUE(program->usesTime());
    EXPECT_NE(program->getBuiltinUniformLocation(kCCUniformTime), -1);
    EXPECT_NE(program->getBuiltinUniformLocation(kCCUniformRandom01), -1);
    EXPECT_NE(program->getBuiltinUniformLocation(kCCUniformMVPMatrix), -1);
    // Neither shader reads CC_PMatrix or a sampler, so these locations are -1, while the uniforms
    // in use have real ones.
    EXPECT_EQ(program->getBuiltinUniformLocation(kCCUniformPMatrix), -1);
    EXPECT_EQ(program->getBuiltinUniformLocation(kCCUniformSampler), -1);

    // The program is deleted with its object.
    GLuint name = program->getProgram();
    GLCallRecorder rec;
    rec.record({ "DeleteProgram" });
    // Drops the only reference, which destroys the object; the GL name had to be read before this.
    program->release();
    ASSERT_EQ(rec.count("DeleteProgram"), 1);
    EXPECT_EQ(rec.calls()[0].i(0), static_cast<long long>(name));
}

namespace {

// One row for each setter under test. glEntry is the GL function name without its prefix, as the
// recorder counts it. The location is passed to set, so the same row can also be run with -1.
struct SetterCase {
    const char* uniform;
    const char* glEntry;
    int floats;                                         // values to read back
    std::function<void(CCGLProgram*, GLint, float)> set; // sets a value made from the seed
};

} // namespace

// Every setter sends a value once and skips it while it does not change.
TEST_F(ShaderTest, UniformCacheSkipsUnchangedValues)
{
    const std::vector<SetterCase> cases = {
        { "u_f", "Uniform1f", 1, [](CCGLProgram* p, GLint l, float s) { p->setUniformLocationWith1f(l, s); } },
        { "u_v3", "Uniform3f", 3,
          [](CCGLProgram* p, GLint l, float s) { p->setUniformLocationWith3f(l, s, s + 1, s + 2); } },
        { "u_v4", "Uniform4f", 4,
          [](CCGLProgram* p, GLint l, float s) { p->setUniformLocationWith4f(l, s, s + 1, s + 2, s + 3); } },
        { "u_arr", "Uniform4fv", 4,
          [](CCGLProgram* p, GLint l, float s) {
              // Seed 1 gives 1, 2, 3, 4 for the first vector and -1, 0, 0, 0 for the second. Both
              // are sent in one call, but only the first four floats are read back.
              const GLfloat v[8] = { s, s + 1, s + 2, s + 3, -s, 0, 0, 0 };
              p->setUniformLocationWith4fv(l, v, 2);
          } },
        { "u_m", "UniformMatrix4fv", 16,
          [](CCGLProgram* p, GLint l, float s) {
              GLfloat m[16];
              for (int i = 0; i < 16; ++i) {
                  // Seed 1 fills the matrix with 16 to 31 and seed 2 with 32 to 47, so every
                  // element differs between the two seeds.
                  m[i] = s * 16 + i;
              }
              p->setUniformLocationWithMatrix4fv(l, m, 1);
          } },
        { "u_tex", "Uniform1i", 0,
          [](CCGLProgram* p, GLint l, float s) { p->setUniformLocationWith1i(l, static_cast<GLint>(s)); } },
    };

    CCGLProgram* program = buildProgram(kUniformsVert, kUniformsFrag);
    // The glUniform calls act on the current program, so it has to be in use before the setters
    // run.
    program->use();
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.uniform);
        GLint location = program->getUniformLocationForName(c.uniform);
        ASSERT_NE(location, -1);

        GLCallRecorder rec;
        rec.record({ "Uniform1i", "Uniform1f", "Uniform3f", "Uniform4f", "Uniform4fv", "UniformMatrix4fv" });
        // The seeds run 1, 1, 2, 2, 1 and the counts go 1, 2, 3. The cache remembers just the last
        // value for a location, so going back to 1 costs another call.
        c.set(program, location, 1.0f);
        c.set(program, location, 1.0f);
        EXPECT_EQ(rec.count(c.glEntry), 1);
        c.set(program, location, 2.0f);
        c.set(program, location, 2.0f);
        EXPECT_EQ(rec.count(c.glEntry), 2);
        c.set(program, location, 1.0f);
        EXPECT_EQ(rec.count(c.glEntry), 3) << "a value seen before is sent again when it is not the last one";
        c.set(program, -1, 5.0f);
        // Counts all recorded entry points together, which also shows that the setter did not go
        // through a different one from glEntry.
        EXPECT_EQ(rec.calls().size(), 3u) << "location -1 is never sent";

        // What GL holds is the last value set.
        if (c.floats > 0) {
            // The last seed sent was 1, so u_v3 reads 1, 2, 3 and its last element equals floats,
            // which is 3. The matrix reads 16 at the start and 31 at the end. The sampler row has
            // floats 0 and skips this.
            std::vector<float> got = uniformValues(program->getProgram(), location, c.floats);
            EXPECT_EQ(got[0], std::string(c.uniform) == "u_m" ? 16.0f : 1.0f);
            EXPECT_EQ(got[c.floats - 1], std::string(c.uniform) == "u_m" ? 31.0f : c.floats);
        }
    }

    // The cache belongs to the program: another program sends its own values.
    CCGLProgram* other = buildProgram(kUniformsVert, kUniformsFrag);
    other->use();
    {
        GLCallRecorder rec;
        rec.record({ "Uniform1f" });
        other->setUniformLocationWith1f(other->getUniformLocationForName("u_f"), 1.0f);
        EXPECT_EQ(rec.count("Uniform1f"), 1);
    }
    other->release();
    program->release();
}

TEST_F(ShaderTest, UpdateUniformLocationComparesBytes)
{
    // No GL program is needed: updateUniformLocation just compares memory and returns true when
    // the value would have to be sent.
    CCGLProgram program;
    const int a[2] = { 1, 2 };
    // Differs from a in the second int alone, so the comparison has to reach past the first four
    // bytes.
    const int b[2] = { 1, 3 };
    EXPECT_FALSE(program.updateUniformLocation(-1, a, sizeof(a)));
    EXPECT_TRUE(program.updateUniformLocation(4, a, sizeof(a)));
    EXPECT_FALSE(program.updateUniformLocation(4, a, sizeof(a)));
    EXPECT_TRUE(program.updateUniformLocation(4, b, sizeof(b)));
    EXPECT_FALSE(program.updateUniformLocation(4, b, sizeof(b)));
    EXPECT_TRUE(program.updateUniformLocation(5, b, sizeof(b))) << "keyed by location";
    // A value of another size at the same location counts as changed.
    EXPECT_TRUE(program.updateUniformLocation(4, b, sizeof(int)));
    // The shorter value has replaced the longer one, size included. The change above was seen
    // although its four bytes equal the start of what was stored.
    EXPECT_FALSE(program.updateUniformLocation(4, b, sizeof(int)));
}

TEST_F(ShaderTest, RandomUniformDrawsFourRandsOnlyWhenUsed)
{
    // 2147483648 is 2 to the power of 31, so a rand() of 1073741824 becomes 0.5. The expected
    // values assume a rand() that spans 31 bits.
    const float scale = 1.0f / 2147483648.0f;

    CCGLProgram* plain = buildProgram(kPlainVert, kPlainFrag);
    // Seeding twice with 7 restarts the sequence. If setUniformsForBuiltins drew a number in
    // between, the rand() below would return the second value instead of the first.
    srand(7);
    const int first = rand();
    srand(7);
    plain->use();
    plain->setUniformsForBuiltins();
    EXPECT_EQ(rand(), first) << "no rand() for a program without CC_Random01";
    plain->release();

    CCGLProgram* timed = buildProgram(kPlainVert, kTimeFrag);
    srand(11);
    float expected[4];
    // The four components take consecutive rand() results in order, so nothing else may call
    // rand() between the second srand(11) and setUniformsForBuiltins.
    for (float& e : expected) {
        e = rand() * scale;
    }
    srand(11);
    timed->use();
    timed->setUniformsForBuiltins();
    std::vector<float> got =
        uniformValues(timed->getProgram(), timed->getBuiltinUniformLocation(kCCUniformRandom01), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(got[i], expected[i]) << i;
        EXPECT_GE(got[i], 0.0f);
        EXPECT_LT(got[i], 1.0f);
    }

    // Within one frame the time uniforms are sent once; only the random
    // values change.
    std::vector<float> cosTime =
        uniformValues(timed->getProgram(), timed->getBuiltinUniformLocation(kCCUniformCosTime), 4);
    // The fourth component is the cosine of the unscaled time. It is exactly 1 when the time is 0,
    // so a fixture that starts with a different time would break this.
    EXPECT_EQ(cosTime[3], 1.0f) << "cos of the time";
    GLCallRecorder rec;
    rec.record({ "Uniform4f" });
    timed->setUniformsForBuiltins();
    ASSERT_EQ(rec.count("Uniform4f"), 1);
    EXPECT_EQ(rec.calls()[0].i(0), timed->getBuiltinUniformLocation(kCCUniformRandom01));
    timed->release();
}

namespace {

// Reads all three matrices so that none of their locations is -1. The resulting position has no
// meaning; the test looks at the uniform values and draws nothing.
const char* const kMatricesVert = R"(
attribute vec4 a_position;
void main()
{
    gl_Position = CC_PMatrix * CC_MVMatrix * a_position + CC_MVPMatrix * a_position;
}
)";

// Loads both stacks and returns projection times model-view, worked out here rather than read from
// the program. The model's origin moves to (50, 60), which the projection maps to 50 * 2 / 640 - 1
// = -0.84375 and 60 * 2 / 960 - 1 = -0.875. The model-view mode stays selected afterwards, and
// later code relies on that.
kmMat4 loadStacks()
{
    kmMat4 projection;
    kmMat4OrthographicProjection(&projection, 0, 640, 0, 960, -1024, 1024);
    kmMat4 modelView;
    kmMat4Translation(&modelView, 50, 60, 0);
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLLoadMatrix(&projection);
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLLoadMatrix(&modelView);
    kmMat4 product;
    kmMat4Multiply(&product, &projection, &modelView);
    return product;
}

} // namespace

TEST_F(ShaderTest, BuiltinsComeFromTheMatrixStacks)
{
    CCGLProgram* program = buildProgram(kMatricesVert, kPlainFrag);
    const kmMat4 mvp = loadStacks();
    kmMat4 projection;
    kmMat4 modelView;
    // Read back from the stacks, so the uniforms are compared with what the stacks really hold.
    kmGLGetMatrix(KM_GL_PROJECTION, &projection);
    kmGLGetMatrix(KM_GL_MODELVIEW, &modelView);

    GLCallRecorder rec;
    rec.record({ "UniformMatrix4fv", "Uniform4f" });
    program->use();
    program->setUniformsForBuiltins();
    EXPECT_EQ(rec.count("UniformMatrix4fv"), 3);
    EXPECT_EQ(rec.count("Uniform4f"), 0) << "no time or random uniforms in this program";

    struct {
        int uniform;
        const kmMat4* expected;
    } checks[] = {
        { kCCUniformPMatrix, &projection },
        { kCCUniformMVMatrix, &modelView },
        { kCCUniformMVPMatrix, &mvp },
    };
    for (const auto& c : checks) {
        std::vector<float> got =
            uniformValues(program->getProgram(), program->getBuiltinUniformLocation(c.uniform), 16);
        for (int i = 0; i < 16; ++i) {
            EXPECT_FLOAT_EQ(got[i], c.expected->mat[i]) << "uniform " << c.uniform << " element " << i;
        }
    }

    // Unchanged stacks send nothing again; a changed model-view sends the
    // model-view and the product only.
    rec.clear();
    program->setUniformsForBuiltins();
    EXPECT_EQ(rec.count("UniformMatrix4fv"), 0);
    // Acts on the model-view stack because loadStacks left that mode selected. With the projection
    // mode selected the projection would change instead, and the count of 2 would come from the
    // wrong pair.
    kmGLTranslatef(1, 0, 0);
    program->setUniformsForBuiltins();
    EXPECT_EQ(rec.count("UniformMatrix4fv"), 2);

    program->release();
}

TEST_F(ShaderTest, InvalidatingTheStateCacheResetsTheMatrixStacks)
{
    // Puts a translation of 50 and 60 on the model-view stack first, so a reset to identity is a
    // visible change.
    loadStacks();
    ccGLInvalidateStateCache();
    kmMat4 top;
    kmGLGetMatrix(KM_GL_MODELVIEW, &top);
    kmMat4 identity;
    kmMat4Identity(&identity);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(top.mat[i], identity.mat[i]) << i;
    }
}

// A node-style draw: the projection maps the design surface, the model-view
// places a 100 x 100 square at (50, 60).
TEST_F(ShaderTest, ColourProgramDrawsWhereTheMatricesPlaceIt)
{
    // The cache owns this program, so the test does not release it.
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey("ShaderPositionColor");
    ASSERT_NE(program, nullptr);
    loadStacks();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    // Corners in triangle strip order: bottom left, bottom right, top left, top right. GL reads
    // this local array during glDrawArrays, so it has to live until then.
    const GLfloat square[] = { 0, 0, 100, 0, 0, 100, 100, 100 };
    const GLubyte colours[] = { 255, 128, 0, 255, 255, 128, 0, 255, 255, 128, 0, 255, 255, 128, 0, 255 };
    // Source times one plus destination times zero: the pixels hold the shader's output, with
    // nothing mixed in from the clear colour.
    ccGLBlendFunc(GL_ONE, GL_ZERO);
    program->use();
    program->setUniformsForBuiltins();
    ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagColor);
    glVertexAttribPointer(kCCAttribLocationPosition, 2, GL_FLOAT, GL_FALSE, 0, square);
    // GL_TRUE normalises the bytes, so 255 arrives as 1.0 and 128 as about 0.5.
    glVertexAttribPointer(kCCAttribLocationColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colours);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // The square covers x from 50 to 150 and y from 60 to 160. (52, 62) and (147, 157) lie just
    // inside opposite corners, while x = 47 and y = 163 lie 3 pixels outside, so a small shift or
    // a wrong scale shows up.
    EXPECT_PIXEL_NEAR(100, 110, (RGBA{ 255, 128, 0, 255 }), 1);
    EXPECT_PIXEL_NEAR(52, 62, (RGBA{ 255, 128, 0, 255 }), 1);
    EXPECT_PIXEL_NEAR(147, 157, (RGBA{ 255, 128, 0, 255 }), 1);
    EXPECT_PIXEL_NEAR(47, 110, (RGBA{ 0, 0, 0, 255 }), 0);
    EXPECT_PIXEL_NEAR(100, 163, (RGBA{ 0, 0, 0, 255 }), 0);
}
