/*
 * Measures whole particle frames on a 640 x 960 headless context, from the simulation step to the
 * end of the drawing. Each benchmark loads the projection, seeds rand(), builds fountains that are
 * already in full flow, times the frames and then releases what it holds. One varies the particles
 * of a single system, the other compares two ways of drawing ten systems.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "CCConfiguration.h"
#include "cocoa/CCAutoreleasePool.h"
#include "kmath/GL/matrix.h"
#include "particle_nodes/CCParticleBatchNode.h"
#include "particle_nodes/CCParticleSystemQuad.h"
#include "platform/CCGL.h"
#include "platform/linux/CCGLContextLinux.h"
#include "textures/CCTexture2D.h"

using namespace stage2d;

namespace {

CCGLContextLinux* context()
{
    // Made on the first call and shared afterwards. A failed creation is remembered as null, so
    // both benchmarks skip.
    static CCGLContextLinux* s_pContext = [] {
        CCGLContextLinux* c = CCGLContextLinux::createHeadless(640, 960);
        if (c) {
            c->makeCurrent();
            CCConfiguration::sharedConfiguration()->gatherGPUInfo();
        }
        return c;
    }();
    return s_pContext;
}

// The caller owns the returned texture and must release it. Four pixels of 4 bytes fill the
// 16-byte array.
CCTexture2D* whiteTexture()
{
    CCTexture2D* t = new CCTexture2D();
    const unsigned char pixels[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                      255, 255, 255, 255, 255, 255, 255, 255};
    t->initWithData(pixels, kCCTexture2DPixelFormat_RGBA8888, 2, 2, CCSize(2, 2));
    return t;
}

// A full fountain: every particle alive, moving under gravity and spinning.
CCParticleSystemQuad* fountain(unsigned int n, CCTexture2D* texture, float x)
{
    CCParticleSystemQuad* s = CCParticleSystemQuad::createWithTotalParticles(n);
    // Keeps the system alive when the pool is popped; the caller releases it.
    s->retain();
    s->setTexture(texture);
    s->setPosition(ccp(x, 100));
    s->setDuration(kCCParticleDurationInfinity);
    s->setLife(3);
    s->setLifeVar(1);
    // Births balance deaths at the mean life of 3 seconds: for 1,000 particles, 333.3 a second
    // times 3 keeps about 1,000 alive.
    s->setEmissionRate(n / 3.0f);
    s->setAngle(90);
    s->setAngleVar(20);
    s->setSpeed(300);
    s->setSpeedVar(50);
    s->setGravity(ccp(0, -150));
    s->setRadialAccel(5);
    s->setTangentialAccel(5);
    s->setStartSize(12);
    s->setEndSize(4);
    s->setStartSpin(0);
    s->setEndSpin(360);
    s->setStartColor(ccc4f(1, 0.5f, 0.2f, 1));
    s->setEndColor(ccc4f(0.2f, 0.2f, 1, 0));
    // 240 steps of 1/60 s are 4 seconds, the longest life (3 plus 1), so timing starts in the
    // steady state.
    for (int i = 0; i < 240; ++i) {
        s->update(1 / 60.0f);
    }
    return s;
}

void setProjection()
{
    kmMat4 projection;
    kmMat4OrthographicProjection(&projection, 0, 640, 0, 960, -1024, 1024);
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLLoadMatrix(&projection);
    kmGLMatrixMode(KM_GL_MODELVIEW);
    // Leaves the modelview matrix selected and reset, ready for the nodes' own transforms.
    kmGLLoadIdentity();
}

// One frame of one self-drawing system: simulation, quads, upload, draw.
void BM_ParticleFrame(benchmark::State& state)
{
    if (!context()) {
        state.SkipWithError("no GL context");
        return;
    }
    setProjection();
    srand(1);
    CCTexture2D* texture = whiteTexture();
    CCParticleSystemQuad* s = fountain(static_cast<unsigned int>(state.range(0)), texture, 320);
    for (auto _ : state) {
        s->update(1 / 60.0f);
        s->visit();
        // Waits for the drawing to complete; without it the loop could time little more than
        // handing over the commands.
        glFinish();
    }
    state.counters["live"] = s->getParticleCount();
    s->unscheduleUpdate();
    s->release();
    texture->release();
    CCPoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_ParticleFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Ten systems sharing a texture: drawn one by one, or by a batch node in one call.
void BM_TenSystemsFrame(benchmark::State& state)
{
    if (!context()) {
        state.SkipWithError("no GL context");
        return;
    }
    setProjection();
    srand(1);
    const bool batched = state.range(0) != 0;
    CCTexture2D* texture = whiteTexture();
    // Made in both modes but left empty when unbatched. Its capacity of 1,000 fits ten systems of
    // 100 particles.
    CCParticleBatchNode* batch = CCParticleBatchNode::createWithTexture(texture, 1000);
    batch->retain();
    CCParticleSystemQuad* systems[10];
    for (int i = 0; i < 10; ++i) {
        // Spreads the fountains from x = 40 to 580, inside the 640-wide view.
        systems[i] = fountain(100, texture, 40.0f + 60 * i);
        if (batched) {
            batch->addChild(systems[i]);
        }
    }
    for (auto _ : state) {
        for (CCParticleSystemQuad* s : systems) {
            // Both modes simulate alike, so the difference between them lies in the drawing.
            s->update(1 / 60.0f);
        }
        if (batched) {
            batch->visit();
        } else {
            for (CCParticleSystemQuad* s : systems) {
                s->visit();
            }
        }
        glFinish();
    }
    for (CCParticleSystemQuad* s : systems) {
        s->unscheduleUpdate();
        s->release();
    }
    batch->release();
    texture->release();
    CCPoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_TenSystemsFrame)->Arg(0)->Arg(1)->ArgName("batched")->Unit(benchmark::kMicrosecond);

}  // namespace
