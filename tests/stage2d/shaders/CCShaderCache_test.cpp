/*
 * Checks how CCShaderCache builds, stores, replaces and drops programs, and that its built-in
 * programs draw the expected colours. Cache tests follow reference counts and pointer identity:
 * programForKey lends a pointer, while addProgram takes a reference of its own. Drawing tests make
 * a small texture, fill the surface through drawFullQuad with blending that copies the source, and
 * probe single pixels. The shared cache is one instance, so tests that need it unfilled purge it
 * first.
 */
#include "shaders/CCShaderCache.h"

#include <functional>
#include <string>
#include <vector>

#include "ShaderTestSupport.h"
#include "shaders/ccShaders.h"
#include "support/GLCallRecorder.h"
#include "support/LogCapture.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// Spelled out as text instead of through the kCCShader_ constants, so a key whose text changes
// shows up as a null program.
const char* const kBuiltinKeys[] = {
    "ShaderPositionTextureColor", "ShaderPositionTextureColorAlphaTest", "ShaderPositionColor",
    "ShaderPositionTexture",      "ShaderPositionTexture_uColor",       "ShaderPositionTextureA8Color",
    "ShaderPosition_uColor",      "ShaderPositionLengthTextureColor",
};

// With this as the MVP matrix, vertex positions are clip coordinates already, and -1 to 1 spans
// the whole surface.
const GLfloat kIdentity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

// A 2 x 1 texture, left and right texel, nearest filtering.
GLuint makeTexture(const std::vector<unsigned char>& texels, GLenum format)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    // Has to come before the parameter and image calls, which act on the bound texture. The
    // texture also stays bound for the draw that follows.
    ccGLBindTexture2D(name);
    // Rows are packed without padding: a GL_ALPHA row of two texels is 2 bytes, not a multiple of
    // GL's default alignment of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The default minifying filter needs mipmaps, and without them the texture would be
    // incomplete. Nearest filtering also keeps the two texels from blending, so each half of the
    // quad has one exact colour.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // texels must hold two full texels: 8 bytes for GL_RGBA or 2 for GL_ALPHA. The caller owns the
    // returned name and deletes it with ccGLDeleteTexture.
    glTexImage2D(GL_TEXTURE_2D, 0, format, 2, 1, 0, format, GL_UNSIGNED_BYTE, texels.data());
    return name;
}

// Draws the whole surface as one quad with an identity MVP matrix:
// texture coordinates run from `t0` at the left/bottom to `t1` at the
// right/top, every vertex has the same colour.
void drawFullQuad(CCGLProgram* program, unsigned int flags, const GLfloat colour[4], float t0 = 0.0f,
                  float t1 = 1.0f)
{
    const GLfloat positions[] = { -1, -1, 1, -1, -1, 1, 1, 1 };
    const GLfloat texCoords[] = { t0, t0, t1, t0, t0, t1, t1, t1 };
    GLfloat colours[16];
    // Repeats the one colour for all four vertices, so interpolation across the quad leaves it
    // unchanged.
    for (int v = 0; v < 4; ++v) {
        for (int c = 0; c < 4; ++c) {
            colours[v * 4 + c] = colour[c];
        }
    }

    program->use();
    // Sets the matrix directly rather than through setUniformsForBuiltins, so whatever is on the
    // matrix stacks has no influence.
    program->setUniformLocationWithMatrix4fv(program->getBuiltinUniformLocation(kCCUniformMVPMatrix), kIdentity, 1);
    ccGLEnableVertexAttribs(flags);
    glVertexAttribPointer(kCCAttribLocationPosition, 2, GL_FLOAT, GL_FALSE, 0, positions);
    // Only arrays named in flags get a pointer, matching the attributes enabled above. The
    // pointers refer to local arrays, which live until the draw call below has finished.
    if (flags & kCCAttribFlagColor) {
        glVertexAttribPointer(kCCAttribLocationColor, 4, GL_FLOAT, GL_FALSE, 0, colours);
    }
    if (flags & kCCAttribFlagTexCoords) {
        glVertexAttribPointer(kCCAttribLocationTexCoords, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// The clear colour as bytes: 0.2 * 255 = 51. clearSurface has to keep using the same value.
const RGBA kClear = { 51, 51, 51, 255 };

void clearSurface()
{
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

} // namespace

TEST_F(ShaderTest, AllBuiltinProgramsCompileAndLink)
{
    LogCapture log;
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    EXPECT_TRUE(log.all().empty()) << log.joined();

    for (const char* key : kBuiltinKeys) {
        SCOPED_TRACE(key);
        CCGLProgram* program = cache->programForKey(key);
        ASSERT_NE(program, nullptr);
        ASSERT_NE(program->getProgram(), 0u);
        GLint linked = GL_FALSE;
        glGetProgramiv(program->getProgram(), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        EXPECT_EQ(program->retainCount(), 1u) << "the cache holds the only reference";

        // Attributes sit at the engine's fixed locations.
        GLuint p = program->getProgram();
        EXPECT_EQ(glGetAttribLocation(p, "a_position"), kCCAttribLocationPosition);
        // A program that does not read the colour has no such attribute, and GL answers -1; that
        // is as valid as the fixed location.
        GLint colour = glGetAttribLocation(p, "a_color");
        EXPECT_TRUE(colour == -1 || colour == kCCAttribLocationColor);
        // One program spells the attribute with a small c. Asking for the wrong spelling would
        // give -1 and pass the check below without testing anything.
        GLint tex = glGetAttribLocation(p, std::string(key) == "ShaderPositionLengthTextureColor" ? "a_texcoord"
                                                                                                 : "a_texCoord");
        EXPECT_TRUE(tex == -1 || tex == kCCAttribLocationTexCoords);

        EXPECT_NE(program->getBuiltinUniformLocation(kCCUniformMVPMatrix), -1);
        EXPECT_FALSE(program->usesTime());
    }

    // The sampler of the textured programs points at unit 0.
    CCGLProgram* textured = cache->programForKey("ShaderPositionTextureColor");
    GLint sampler = textured->getBuiltinUniformLocation(kCCUniformSampler);
    ASSERT_NE(sampler, -1);
    // Starts at -1 so that the 0 checked below must have come from GL.
    GLint unit = -1;
    glGetUniformiv(textured->getProgram(), sampler, &unit);
    EXPECT_EQ(unit, 0);
}

TEST_F(ShaderTest, ProgramsAreFoundByKey)
{
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    EXPECT_EQ(CCShaderCache::sharedShaderCache(), cache);
    CCGLProgram* colour = cache->programForKey("ShaderPositionColor");
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(cache->programForKey("ShaderPositionColor"), colour);
    // A key that is nearly right gives null, not some default program, and so does an empty key.
    EXPECT_EQ(cache->programForKey("ShaderPositionColour"), nullptr);
    EXPECT_EQ(cache->programForKey(""), nullptr);
}

TEST_F(ShaderTest, AddProgramRetainsAndReplaces)
{
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    CCGLProgram* builtin = cache->programForKey("ShaderPositionColor");
    // Keeps the program alive after the cache lets go of it, so its count can still be read: 2
    // here, 1 after the replacement.
    builtin->retain();

    // Never compiled or linked; storing a program asks nothing of its GL state.
    CCGLProgram* mine = new CCGLProgram();
    cache->addProgram(mine, "ShaderPositionColor");
    EXPECT_EQ(mine->retainCount(), 2u);
    EXPECT_EQ(builtin->retainCount(), 1u) << "the replaced program is released";
    EXPECT_EQ(cache->programForKey("ShaderPositionColor"), mine);

    // The old and the new entry are the same object here, so the count must end where it began, at
    // 2.
    cache->addProgram(mine, "ShaderPositionColor");
    EXPECT_EQ(mine->retainCount(), 2u) << "storing the same program again keeps one reference";

    // Each key holds its own reference: one from new and one for each of the two keys makes 3. The
    // purge below drops both keys, leaving 1.
    cache->addProgram(mine, "Mine");
    EXPECT_EQ(mine->retainCount(), 3u);
    EXPECT_EQ(cache->programForKey("Mine"), mine);

    CCShaderCache::purgeSharedShaderCache();
    EXPECT_EQ(mine->retainCount(), 1u) << "purging releases every program";
    mine->release();
    builtin->release();

    // A purged cache is built anew on the next request.
    CCGLProgram* again = CCShaderCache::sharedShaderCache()->programForKey("ShaderPositionColor");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->getProgram(), 0u);
}

TEST_F(ShaderTest, BuiltinProgramsAreBuiltWhenFirstAskedFor)
{
    // Starts from a cache in which nothing has been built yet, whatever ran before.
    CCShaderCache::purgeSharedShaderCache();
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    // a user's program under a built-in key before that one was ever built
    CCGLProgram* mine = new CCGLProgram();
    cache->addProgram(mine, kCCShader_PositionColor);
    EXPECT_EQ(cache->programForKey(kCCShader_PositionColor), mine) << "not replaced by a late build";
    CCGLProgram* textured = cache->programForKey(kCCShader_PositionTexture);
    ASSERT_NE(textured, nullptr);
    EXPECT_NE(textured->getProgram(), 0u);
    EXPECT_EQ(cache->programForKey(kCCShader_PositionTexture), textured) << "built once";

    // dropped with the others, the built-in one is built anew
    textured->retain();
    cache->loadDefaultShaders();
    // loadDefaultShaders drops the user's program as well, not just the built-in ones, so the key
    // goes back to the built-in program.
    EXPECT_EQ(mine->retainCount(), 1u);
    CCGLProgram* colour = cache->programForKey(kCCShader_PositionColor);
    ASSERT_NE(colour, nullptr);
    EXPECT_NE(colour, mine);
    EXPECT_EQ(colour->getBuiltinType(), kCCShaderType_PositionColor);
    CCGLProgram* texturedAgain = cache->programForKey(kCCShader_PositionTexture);
    ASSERT_NE(texturedAgain, nullptr);
    EXPECT_NE(texturedAgain, textured);
    textured->release();
    mine->release();
}

TEST_F(ShaderTest, UnknownBuiltinTypeDoesNothing)
{
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    CCGLProgram* program = new CCGLProgram();
    {
        GLCallRecorder rec;
        // Recording everything proves that a bad type is turned down before the first GL call, not
        // after a half-finished build.
        rec.recordAll();
        // kCCShaderType_MAX and -1 are the values just outside the two ends of the valid range.
        EXPECT_FALSE(cache->loadDefaultShader(program, kCCShaderType_MAX));
        EXPECT_FALSE(cache->loadDefaultShader(program, -1));
        EXPECT_TRUE(rec.calls().empty());
    }
    EXPECT_EQ(program->getProgram(), 0u);
    program->release();
}

namespace {

// One program, its inputs and the pixels expected from it. In flags, 7 stands for position, colour
// and texture coordinates, 3 leaves out the texture coordinates, 5 leaves out the colour, and 1 is
// position alone. setup may be null when there is no extra uniform to set. For the length program,
// right is the colour inside the circle and left the one outside it.
struct DrawCase {
    const char* key;
    unsigned int flags;
    GLfloat colour[4];
    std::vector<unsigned char> texels; // empty: no texture
    GLenum format;
    std::function<void(CCGLProgram*)> setup;
    RGBA left, right;
    float t0, t1;
};

} // namespace

// Each built-in program produces the colour its key promises.
TEST_F(ShaderTest, BuiltinProgramsDrawWhatTheyPromise)
{
    const std::vector<unsigned char> twoTexels = { 200, 100, 50, 255, 0, 255, 0, 255 };
    // Expected colours are products of texel and colour. In the first row the left texel's green
    // is 100 * 0.5 = 50 and the right one's 255 * 0.5 = 127.5, written as 128. The alpha-only row
    // takes its red, green and blue from the vertex colour and its alpha from the texel.
    const std::vector<DrawCase> cases = {
        { "ShaderPositionTextureColor", 7, { 1.0f, 0.5f, 1.0f, 1.0f }, twoTexels, GL_RGBA, nullptr,
          { 200, 50, 50, 255 }, { 0, 128, 0, 255 }, 0, 1 },
        { "ShaderPositionTextureColorAlphaTest", 7, { 1, 1, 1, 1 }, { 255, 255, 255, 64, 100, 150, 200, 255 },
          GL_RGBA,
          [](CCGLProgram* p) {
              // The left texel's alpha is 64 / 255, about 0.25, which is under 0.5, so its
              // fragments are discarded and the clear colour remains. The right texel is opaque
              // and passes.
              p->setUniformLocationWith1f(p->getUniformLocationForName("CC_alpha_value"), 0.5f);
          },
          kClear, { 100, 150, 200, 255 }, 0, 1 },
        { "ShaderPositionColor", 3, { 0.25f, 0.5f, 0.75f, 1.0f }, {}, GL_RGBA, nullptr, { 64, 128, 191, 255 },
          { 64, 128, 191, 255 }, 0, 1 },
        { "ShaderPositionTexture", 5, { 0, 0, 0, 0 }, twoTexels, GL_RGBA, nullptr, { 200, 100, 50, 255 },
          { 0, 255, 0, 255 }, 0, 1 },
        { "ShaderPositionTexture_uColor", 5, { 0, 0, 0, 0 }, twoTexels, GL_RGBA,
          [](CCGLProgram* p) {
              // Scales all four channels: the left red becomes 200 * 0.5 = 100, and the alpha of
              // 255 becomes 128.
              p->setUniformLocationWith4f(p->getUniformLocationForName("u_color"), 0.5f, 1.0f, 1.0f, 0.5f);
          },
          { 100, 100, 50, 128 }, { 0, 255, 0, 128 }, 0, 1 },
        { "ShaderPositionTextureA8Color", 7, { 0, 1, 0.5f, 1 }, { 128, 255 }, GL_ALPHA, nullptr,
          { 0, 255, 128, 128 }, { 0, 255, 128, 255 }, 0, 1 },
        { "ShaderPosition_uColor", 1, { 0, 0, 0, 0 }, {}, GL_RGBA,
          [](CCGLProgram* p) {
              p->setUniformLocationWith4f(p->getUniformLocationForName("u_color"), 1.0f, 0.0f, 1.0f, 1.0f);
          },
          { 255, 0, 255, 255 }, { 255, 0, 255, 255 }, 0, 1 },
        // Texture coordinates from -2 to 2: only the middle half of each
        // axis lies within the unit circle; the colour arrives premultiplied.
        { "ShaderPositionLengthTextureColor", 7, { 1, 0, 0, 0.5f }, {}, GL_RGBA, nullptr, { 0, 0, 0, 0 },
          { 128, 0, 0, 128 }, -2, 2 },
    };

    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    // Copies the shader's output, alpha included, so an expected alpha such as 128 can be read
    // straight from the surface.
    ccGLBlendFunc(GL_ONE, GL_ZERO);
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.key);
        CCGLProgram* program = cache->programForKey(c.key);
        ASSERT_NE(program, nullptr);
        GLuint texture = c.texels.empty() ? 0 : makeTexture(c.texels, c.format);
        clearSurface();
        // The setup function sends uniforms, which go to the current program, so the program is
        // put in use before it runs and not just inside drawFullQuad.
        program->use();
        if (c.setup) {
            c.setup(program);
        }
        drawFullQuad(program, c.flags, c.colour, c.t0, c.t1);
        if (std::string(c.key) == "ShaderPositionLengthTextureColor") {
            // Coordinates run from -2 to 2 over 640 by 960 pixels. The centre is (0, 0); x = 470
            // gives 470 / 640 * 4 - 2 = 0.9375, still inside the unit circle; x = 20 gives -1.875,
            // outside. Outside pixels are written as transparent black rather than left at the
            // clear colour.
            EXPECT_PIXEL_NEAR(320, 480, c.right, 2);
            EXPECT_PIXEL_NEAR(20, 20, c.left, 0);
            EXPECT_PIXEL_NEAR(320, 20, c.left, 0);
            EXPECT_PIXEL_NEAR(320 + 150, 480, c.right, 2);
        } else {
            // x = 160 and x = 480 are the middles of the two halves, far from the border between
            // the texels.
            EXPECT_PIXEL_NEAR(160, 480, c.left, 2);
            EXPECT_PIXEL_NEAR(480, 480, c.right, 2);
        }
        if (texture) {
            ccGLDeleteTexture(texture);
        }
    }
}

TEST_F(ShaderTest, UniformColourProgramSizesItsPoints)
{
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey("ShaderPosition_uColor");
    ASSERT_NE(program, nullptr);
    ccGLBlendFunc(GL_ONE, GL_ZERO);
    clearSurface();

    program->use();
    program->setUniformLocationWithMatrix4fv(program->getBuiltinUniformLocation(kCCUniformMVPMatrix), kIdentity, 1);
    program->setUniformLocationWith4f(program->getUniformLocationForName("u_color"), 0, 0, 1, 1);
    program->setUniformLocationWith1f(program->getUniformLocationForName("u_pointSize"), 9.0f);
    // The clip space origin, which lands at the middle of the surface, (320, 480).
    const GLfloat point[] = { 0, 0 };
    ccGLEnableVertexAttribs(kCCAttribFlagPosition);
    glVertexAttribPointer(kCCAttribLocationPosition, 2, GL_FLOAT, GL_FALSE, 0, point);
    glDrawArrays(GL_POINTS, 0, 1);

    // A 9 pixel point reaches about 4.5 pixels to each side of the centre, so offsets of 2 and 3
    // are covered and 10 is not. A point left at size 1 would fail the first two checks.
    EXPECT_PIXEL_NEAR(322, 482, (RGBA{ 0, 0, 255, 255 }), 0);
    EXPECT_PIXEL_NEAR(317, 477, (RGBA{ 0, 0, 255, 255 }), 0);
    EXPECT_PIXEL_NEAR(330, 480, kClear, 0);
}

TEST_F(ShaderTest, SwitchMaskCutsTheTextureByTheMaskAlpha)
{
    CCGLProgram* program = new CCGLProgram();
    // Built by hand from the shader sources, so the three attributes have to be bound here before
    // link(), as drawFullQuad relies on the fixed locations.
    ASSERT_TRUE(program->initWithVertexShaderByteArray(ccPositionTextureColor_vert, ccExSwitchMask_frag));
    program->addAttribute(kCCAttributeNamePosition, kCCAttribLocationPosition);
    program->addAttribute(kCCAttributeNameColor, kCCAttribLocationColor);
    program->addAttribute(kCCAttributeNameTexCoord, kCCAttribLocationTexCoords);
    ASSERT_TRUE(program->link());
    program->updateUniforms();

    GLuint texture = makeTexture({ 200, 100, 50, 255, 40, 80, 120, 128 }, GL_RGBA);
    // Just the alpha differs between the two mask texels, 255 and 128; their colour is black and
    // must not reach the result.
    GLuint mask = makeTexture({ 0, 0, 0, 255, 0, 0, 0, 128 }, GL_RGBA);
    // makeTexture leaves its texture bound for setup, so the second call displaced the first. Each
    // texture is now placed on the unit its sampler reads.
    ccGLBindTexture2DN(0, texture);
    ccGLBindTexture2DN(1, mask);
    // Works without a use() beforehand because updateUniforms has left the program current.
    program->setUniformLocationWith1i(program->getUniformLocationForName("u_texture"), 0);
    program->setUniformLocationWith1i(program->getUniformLocationForName("u_mask"), 1);

    ccGLBlendFunc(GL_ONE, GL_ZERO);
    clearSurface();
    const GLfloat colour[] = { 1, 1, 1, 0.5f };
    drawFullQuad(program, 7, colour);
    // Alpha is texture times mask times vertex alpha. Left: 1 * 1 * 0.5 gives 128. Right: 128 /
    // 255 * 128 / 255 * 0.5 is about 0.126, which gives 32. The colours come through unscaled, as
    // 40, 80, 120 on the right shows.
    EXPECT_PIXEL_NEAR(160, 480, (RGBA{ 200, 100, 50, 128 }), 2);
    EXPECT_PIXEL_NEAR(480, 480, (RGBA{ 40, 80, 120, 32 }), 2);

    // Empties unit 1 before its texture is deleted, so the mask does not stay bound for later
    // tests.
    ccGLBindTexture2DN(1, 0);
    ccGLDeleteTexture(mask);
    ccGLDeleteTexture(texture);
    program->release();
}

TEST_F(ShaderTest, OnlyTheBuiltinColourProgramHasAnOpaqueWhiteStandIn)
{
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    CCGLProgram* colour = cache->programForKey(kCCShader_PositionTextureColor);
    // Multiplying a texel by opaque white changes nothing, so a program that ignores the vertex
    // colour can draw such quads with the same result.
    CCGLProgram* white = cache->programForOpaqueWhiteQuads(colour);
    ASSERT_NE(white, colour);
    EXPECT_EQ(white->getBuiltinType(), kCCShaderType_PositionTexture);
    EXPECT_NE(white, cache->programForKey(kCCShader_PositionTexture)) << "a user may replace that one";
    EXPECT_EQ(cache->programForOpaqueWhiteQuads(colour), white);

    // every other program draws as it is
    EXPECT_EQ(cache->programForOpaqueWhiteQuads(nullptr), nullptr);
    for (const char* key : kBuiltinKeys) {
        CCGLProgram* program = cache->programForKey(key);
        if (program != colour) {
            EXPECT_EQ(cache->programForOpaqueWhiteQuads(program), program) << key;
        }
    }
    // the colour program's sources replaced: no longer the built-in one
    CCGLProgram* rebuilt = new CCGLProgram();
    ASSERT_TRUE(cache->loadDefaultShader(rebuilt, kCCShaderType_PositionTextureColor));
    EXPECT_EQ(cache->programForOpaqueWhiteQuads(rebuilt), white);
    ASSERT_TRUE(rebuilt->initWithVertexShaderByteArray(ccPositionTextureColor_vert, ccPositionTextureColor_frag));
    // Initialising from sources resets the type to -1 even though these are the same sources, so
    // the program now counts as a user's own.
    EXPECT_EQ(rebuilt->getBuiltinType(), -1);
    EXPECT_EQ(cache->programForOpaqueWhiteQuads(rebuilt), rebuilt);
    rebuilt->release();

    // built again with the default programs (a new context)
    white->retain();
    cache->loadDefaultShaders();
    CCGLProgram* again = cache->programForOpaqueWhiteQuads(cache->programForKey(kCCShader_PositionTextureColor));
    EXPECT_NE(again, white);
    EXPECT_NE(again->getProgram(), 0u);
    EXPECT_EQ(white->retainCount(), 1u) << "the old stand-in is released";
    white->release();
}
