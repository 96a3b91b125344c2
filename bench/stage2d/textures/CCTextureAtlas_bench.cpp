/*
 * Compares the texture atlas with hand-written GL on frames in which all quads move. Both
 * benchmarks lay out the same quads with the same function, use the same white texture and shader
 * program, and end each frame with glFinish, so the drawing itself is in the time. The atlas is
 * written through its own array and drawn by drawQuads; the baseline fills a plain vector, copies
 * it into one buffer and issues an indexed draw. Each cleans up the shared shader and state caches
 * for the next.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "CCConfiguration.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/CCGL.h"
#include "platform/linux/CCGLContextLinux.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"

using namespace stage2d;

namespace {

CCGLContextLinux* context()
{
    static CCGLContextLinux* s_pContext = [] {
        CCGLContextLinux* c = CCGLContextLinux::createHeadless(640, 960);
        if (c) {
            c->makeCurrent();
            // Asks the driver about the GPU, so it has to come after makeCurrent.
            CCConfiguration::sharedConfiguration()->gatherGPUInfo();
        }
        return c;
    }();
    return s_pContext;
}

// n small quads spread over the surface, moved a little every frame.
void layout(ccV3F_C4B_T2F_Quad* quads, int n, int frame)
{
    for (int i = 0; i < n; ++i) {
        // The remainders keep each 20 x 20 quad on the 640 x 960 surface: x is at most 619 and y
        // at most 939. For i = 20 and frame = 5, x is 745 % 620 = 125 and y is 1060 % 940 = 120.
        const float x = static_cast<float>((i * 37 + frame) % 620);
        const float y = static_cast<float>((i * 53) % 940);
        ccV3F_C4B_T2F_Quad& q = quads[i];
        q.bl.vertices = vertex3(x, y, 0);
        q.br.vertices = vertex3(x + 20, y, 0);
        q.tl.vertices = vertex3(x, y + 20, 0);
        q.tr.vertices = vertex3(x + 20, y + 20, 0);
        q.bl.colors = q.br.colors = q.tl.colors = q.tr.colors = ccc4(255, 255, 255, 255);
        q.bl.texCoords = tex2(0, 1);
        q.br.texCoords = tex2(1, 1);
        q.tl.texCoords = tex2(0, 0);
        q.tr.texCoords = tex2(1, 0);
    }
}

// The caller owns the texture and must release it.
CCTexture2D* whiteTexture()
{
    CCTexture2D* t = new CCTexture2D();
    const unsigned char pixels[16] = { 255, 255, 255, 255, 255, 255, 255, 255,
                                       255, 255, 255, 255, 255, 255, 255, 255 };
    t->initWithData(pixels, kCCTexture2DPixelFormat_RGBA8888, 2, 2, CCSize(2, 2));
    return t;
}

// The program has to be in use before its uniforms are set, since GL applies them to the current
// program.
void useProgram()
{
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor);
    program->use();
    program->setUniformsForBuiltins();
}

// Every frame all quads change and are drawn: orphan, map, copy, one call.
void BM_AtlasDirtyFrame(benchmark::State& state)
{
    if (!context()) {
        state.SkipWithError("no GL context");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    CCTexture2D* texture = whiteTexture();
    CCTextureAtlas* atlas = new CCTextureAtlas();
    atlas->initWithTexture(texture, n);
    // The quads are written straight into the atlas's array, so the atlas is told by hand that n
    // of them are in use.
    atlas->increaseTotalQuadsWith(n);
    useProgram();
    int frame = 0;
    for (auto _ : state) {
        layout(atlas->getQuads(), n, frame++);
        atlas->drawQuads();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * n);
    atlas->release();
    texture->release();
    CCShaderCache::purgeSharedShaderCache();
    ccGLInvalidateStateCache();
}
BENCHMARK(BM_AtlasDirtyFrame)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// Baseline: the same frame with raw GL, glBufferSubData into one buffer and
// one indexed draw.
void BM_RawBufferSubDataFrame(benchmark::State& state)
{
    if (!context()) {
        state.SkipWithError("no GL context");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    CCTexture2D* texture = whiteTexture();
    std::vector<ccV3F_C4B_T2F_Quad> quads(n);
    // 32-bit indices, because 20,000 quads have 80,000 vertices, more than 16 bits can number.
    std::vector<GLuint> indices(static_cast<size_t>(n) * 6);
    for (int i = 0; i < n; ++i) {
        const GLuint v[6] = { 0, 1, 2, 3, 2, 1 };
        for (int k = 0; k < 6; ++k) {
            // Each quad has four vertices, so quad 1 gets 4, 5, 6, 7, 6, 5: two triangles sharing
            // an edge.
            indices[i * 6 + k] = static_cast<GLuint>(i * 4) + v[k];
        }
    }
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    // Reserves the size without data; the loop overwrites this same storage each frame.
    glBufferData(GL_ARRAY_BUFFER, sizeof(ccV3F_C4B_T2F_Quad) * n, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(GLuint) * indices.size(), indices.data(), GL_STATIC_DRAW);
    useProgram();
    ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagColor | kCCAttribFlagTexCoords);
    const GLsizei stride = sizeof(ccV3F_C4B_T2F);
    // The pointers are offsets into the array buffer bound at this moment, so that binding must
    // come first.
    glVertexAttribPointer(kCCAttribLocationPosition, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(kCCAttribLocationColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<GLvoid*>(offsetof(ccV3F_C4B_T2F, colors)));
    glVertexAttribPointer(kCCAttribLocationTexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<GLvoid*>(offsetof(ccV3F_C4B_T2F, texCoords)));
    ccGLBindTexture2D(texture->getName());
    int frame = 0;
    for (auto _ : state) {
        layout(quads.data(), n, frame++);
        glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(ccV3F_C4B_T2F_Quad) * n, quads.data());
        // The null pointer is offset 0 in the bound index buffer.
        glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_INT, nullptr);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * n);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    // Turns the attributes off through the cache, now that the buffers they pointed into are
    // deleted.
    ccGLEnableVertexAttribs(0);
    texture->release();
    CCShaderCache::purgeSharedShaderCache();
    ccGLInvalidateStateCache();
}
BENCHMARK(BM_RawBufferSubDataFrame)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

} // namespace
