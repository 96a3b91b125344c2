/*
 * Creates a texture atlas, a particle system and a draw node while a GLCallRecorder logs their
 * vertex attribute calls, then compares the logged pointers with the layout expected for that
 * object. One loop runs over a table of cases, and a new recorder per case starts the counts at
 * zero. The pointer calls are read by index, so the test also fixes their order: position, color,
 * texture coordinates.
 */
#include "shaders/ccGLInterleavedAttribs.h"

#include <functional>

#include "draw_nodes/CCDrawNode.h"
#include "particle_nodes/CCParticleSystemQuad.h"
#include "stage2d/sprite_nodes/SpriteTestSupport.h"
#include "support/GLCallRecorder.h"
#include "textures/CCTextureAtlas.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

using InterleavedAttribsTest = SpriteTest;

} // namespace

// The atlas passes the quads' z (sprites carry their vertex z in it);
// particle quads never get a z, so the particle system passes x and y only.
TEST_F(InterleavedAttribsTest, EachVertexRecordPointsTheThreeAttributesIntoItsBuffer)
{
    // The expected layout in bytes, except positionSize, which counts floats. Three floats, four
    // color bytes and two floats give 12 + 4 + 8 = 24, with color at 12 and texture coordinates at
    // 16; the draw node's two position floats give 8 + 4 + 8 = 20. The particle case reads two
    // floats but keeps color at 12, so bytes 8 to 11 are skipped.
    struct Case {
        const char* what;
        std::function<CCObject*()> make;
        int positionSize;
        int stride;
        int colorOffset;
        int texCoordsOffset;
    };
    CCTexture2D* texture = solidTexture(4, 4);
    const Case cases[] = {
        { "texture atlas", [&] { return CCTextureAtlas::createWithTexture(texture, 4); }, 3, 24, 12, 16 },
        { "particle system",
          [] {
              CCParticleSystemQuad* system = CCParticleSystemQuad::createWithTotalParticles(4);
              if (system) {
                  system->unscheduleUpdate(); // the scheduler would keep it alive
              }
              return system;
          },
          2, 24, 12, 16 },
        { "draw node", [] { return CCDrawNode::create(); }, 2, 20, 8, 12 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLCallRecorder rec;
        rec.record({ "VertexAttribPointer", "EnableVertexAttribArray" });
        ASSERT_NE(c.make(), nullptr);
        const auto pointers = rec.callsTo("VertexAttribPointer");
        ASSERT_EQ(pointers.size(), 3u);
        ASSERT_EQ(rec.count("EnableVertexAttribArray"), 3);

        const GLCallRecorder::Call& position = pointers[0];
        EXPECT_EQ(position.i(0), kCCAttribLocationPosition);
        EXPECT_EQ(position.i(1), c.positionSize);
        EXPECT_EQ(position.i(2), GL_FLOAT);
        EXPECT_EQ(position.i(3), GL_FALSE);
        EXPECT_EQ(position.i(4), c.stride);
        // With a buffer bound, the pointer is a byte offset, so null means offset 0.
        EXPECT_EQ(position.p(5), nullptr);

        const GLCallRecorder::Call& color = pointers[1];
        EXPECT_EQ(color.i(0), kCCAttribLocationColor);
        EXPECT_EQ(color.i(1), 4);
        EXPECT_EQ(color.i(2), GL_UNSIGNED_BYTE);
        // GL_TRUE normalizes the bytes: 255 reaches the shader as 1.0.
        EXPECT_EQ(color.i(3), GL_TRUE);
        EXPECT_EQ(color.i(4), c.stride);
        EXPECT_EQ(color.p(5), reinterpret_cast<const void*>(static_cast<uintptr_t>(c.colorOffset)));

        const GLCallRecorder::Call& texCoords = pointers[2];
        EXPECT_EQ(texCoords.i(0), kCCAttribLocationTexCoords);
        EXPECT_EQ(texCoords.i(1), 2);
        EXPECT_EQ(texCoords.i(2), GL_FLOAT);
        EXPECT_EQ(texCoords.i(4), c.stride);
        EXPECT_EQ(texCoords.p(5), reinterpret_cast<const void*>(static_cast<uintptr_t>(c.texCoordsOffset)));
    }
}
