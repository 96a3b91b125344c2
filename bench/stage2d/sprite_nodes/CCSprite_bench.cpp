// The "bunnymark": N textured 26 x 37 sprites bouncing with gravity on a
// 640 x 960 headless surface, every sprite moved every frame, drawn through
// the real director loop, once with self-drawn sprites (one draw call each)
// and once with one sprite batch node (one draw call). The baseline is the
// same scene drawn with raw GL calls in one draw call; "x_raw" is the ratio
// of a frame's time to the baseline's at the same N. Every frame ends with
// glFinish, so the rasteriser's time is in all three.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <vector>

#include "CCDirector.h"
#include "cocoa/CCAutoreleasePool.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "platform/CCApplication.h"
#include "platform/CCEGLView.h"
#include "platform/CCGL.h"
#include "platform/CCImage.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCFrameClock.h"
#include "platform/linux/EAGLView.h"
#include "shaders/ccGLStateCache.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;

namespace {

constexpr float kWidth = 640;
constexpr float kHeight = 960;
constexpr int kBunnyWidth = 26;
constexpr int kBunnyHeight = 37;

// The application object the engine runs under. Stage drives the director itself, so these
// callbacks have nothing to do.
class BenchApplication : public CCApplication {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// A 640 x 960 headless view with the director on it; taken down through the
// director's own purge, then the caches.
class Stage {
public:
    // Needs no context beforehand: creating the view comes before anything that touches textures
    // or GL. The manual clock goes in first, so the director's loop is not tied to real time while
    // the view is set up. Frame size and design resolution are equal, which makes one unit of the
    // scene one pixel.
    Stage()
    {
        CCDirectorCaller::setClockSource(&m_clock);
        m_pView = EAGLView::viewWithFrame(CCRect(0, 0, kWidth, kHeight), kEAGLColorFormatRGBA8,
                                          GL_DEPTH24_STENCIL8_OES, false, nullptr, false, 0);
        CCEGLView* pGLView = CCEGLView::sharedOpenGLView();
        pGLView->setFrameSize(kWidth, kHeight);
        m_pDirector = CCDirector::sharedDirector();
        m_pDirector->setOpenGLView(pGLView);
        pGLView->setDesignResolutionSize(kWidth, kHeight, kResolutionShowAll);
    }

    ~Stage()
    {
        // The purge takes two steps, end() and then one more turn of the main loop. The caches
        // follow, once the director has dealt with its scene.
        m_pDirector->end();
        m_pDirector->mainLoop();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        // The clock is a member and dies after this body, so the caller must let go of its pointer
        // here.
        CCDirectorCaller::setClockSource(nullptr);
        CCPoolManager::purgePoolManager();
    }

    CCDirector* director() const { return m_pDirector; }
    EAGLView* view() const { return m_pView; }

private:
    // Declared first, so it is built before the other members and destroyed after them.
    BenchApplication m_application;
    CCManualClock m_clock;
    EAGLView* m_pView = nullptr;
    CCDirector* m_pDirector = nullptr;
};

// A bunny-like picture with a transparent border, straight alpha.
CCImage* bunnyImage()
{
    // Zeroes make each pixel transparent until the loop paints it.
    std::vector<unsigned char> pixels(kBunnyWidth * kBunnyHeight * 4, 0);
    for (int y = 0; y < kBunnyHeight; ++y) {
        for (int x = 0; x < kBunnyWidth; ++x) {
            const float dx = (x - 12.5f) / 11.0f;
            // The body is a disc of radius 11 about (12.5, 25), which fills at most columns 2 to
            // 23 and rows 15 to 35. At x = 2, y = 25, dx is -10.5 / 11 and its square 0.91, so the
            // pixel is in; at x = 1 the square is 1.09 and it is out. The ears are two pairs of
            // columns in rows 0 to 13.
            const float body = dx * dx + ((y - 25.0f) / 11.0f) * ((y - 25.0f) / 11.0f);
            const bool ear = y < 14 && (x == 8 || x == 9 || x == 16 || x == 17);
            if (body <= 1 || ear) {
                unsigned char* p = &pixels[(y * kBunnyWidth + x) * 4];
                p[0] = 250;
                p[1] = 250;
                p[2] = 255;
                p[3] = 255;
            }
        }
    }
    // The caller gets the reference made by new and must release it.
    CCImage* image = new CCImage();
    image->initWithImageData(pixels.data(), static_cast<int>(pixels.size()), CCImage::kFmtRawData, kBunnyWidth,
                             kBunnyHeight, 8);
    return image;
}

// Call only while a Stage lives, since making a texture needs its context. The image is released
// here; the texture belongs to the texture cache, which ~Stage purges, so the caller does not
// release it.
CCTexture2D* bunnyTexture()
{
    CCImage* image = bunnyImage();
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addUIImage(image, "bench-bunny");
    image->release();
    return texture;
}

// The motion of every variant: per-frame steps (not the frame time), so all
// three move the same bodies the same way.
struct Body {
    // Position of the lower left corner in pixels, and speed in pixels a frame.
    float x, y, vx, vy;
};

class Bodies {
public:
    // The fixed seed gives any two sets of the same size the same start and the same later
    // bounces. Values inside the braces are drawn from left to right, so that order is part of the
    // sequence. Speeds start between 0 and 10 across and between -5 and 5 up.
    explicit Bodies(int n) : m_seed(12345)
    {
        m_bodies.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            m_bodies.push_back({ random() * kMaxX, random() * kMaxY, random() * 10, random() * 10 - 5 });
        }
    }

    void step()
    {
        for (Body& b : m_bodies) {
            b.x += b.vx;
            b.y += b.vy;
            b.vy -= kGravity;
            // Besides turning the speed round, the body is put back on the edge; left outside, it
            // could turn again on the next frame and stick there. With x = 610 and vx = 8 it
            // reaches 618, past 614, so it is set to 614 with vx = -8.
            if (b.x > kMaxX) {
                b.vx = -b.vx;
                b.x = kMaxX;
            } else if (b.x < 0) {
                b.vx = -b.vx;
                b.x = 0;
            }
            if (b.y < 0) {
                // A bounce keeps 85% of the speed, after gravity has been taken off. From y = 4
                // with vy = -10 the body reaches -6, vy becomes -10.75, and it leaves the floor at
                // 9.1375.
                b.vy = -b.vy * 0.85f;
                b.y = 0;
                // About half the bounces get up to 6 more, which makes up for the speed lost and
                // keeps the crowd moving.
                if (random() > 0.5f) {
                    b.vy += random() * 6;
                }
            } else if (b.y > kMaxY) {
                // At the top the body stops and gravity pulls it down from the next frame on.
                b.vy = 0;
                b.y = kMaxY;
            }
        }
    }

    const std::vector<Body>& all() const { return m_bodies; }

private:
    static constexpr float kGravity = 0.75f;
    // The limits leave room for the whole picture: 640 - 26 = 614 here and 960 - 37 = 923 below.
    static constexpr float kMaxX = kWidth - kBunnyWidth;
    static constexpr float kMaxY = kHeight - kBunnyHeight;

    // A linear congruential generator; the unsigned product wraps by design. Bits 8 to 23 give a
    // value from 0 up to but not including 1. The first draw from seed 12345 is 56342 / 65536,
    // about 0.86, which puts the first body at x = 528.
    float random()
    {
        m_seed = m_seed * 1103515245u + 12345u;
        return static_cast<float>((m_seed >> 8) & 0xffff) / 65536.0f;
    }

    unsigned int m_seed;
    std::vector<Body> m_bodies;
};

// Moves the sprites every frame from the director's scheduler.
class BunnyMover : public CCNode {
public:
    static BunnyMover* create(int n) { return autoreleased(new BunnyMover(n)); }

    // The i-th sprite added follows the i-th body, so no more than n may be added: update()
    // indexes the bodies by sprite without a check.
    void add(CCSprite* sprite) { m_sprites.push_back(sprite); }

    void onEnter() override
    {
        CCNode::onEnter();
        scheduleUpdate();
    }

    void update(float dt) override
    {
        CCNode::update(dt);
        m_bodies.step();
        const std::vector<Body>& bodies = m_bodies.all();
        for (size_t i = 0; i < m_sprites.size(); ++i) {
            m_sprites[i]->setPosition(ccp(bodies[i].x, bodies[i].y));
        }
    }

    const Bodies& bodies() const { return m_bodies; }

private:
    static BunnyMover* autoreleased(BunnyMover* p)
    {
        p->autorelease();
        return p;
    }
    explicit BunnyMover(int n) : m_bodies(n) {}

    Bodies m_bodies;
    std::vector<CCSprite*> m_sprites; // held by their parent in the scene
};

// Seconds per raw frame at each N, from the baseline of this run.
std::map<int, double> s_rawFrameSeconds;

// Reads the clock first, so the caller must call it straight after its loop, before any teardown.
// No iterations gives a frame time of 0 instead of a division by zero.
void report(benchmark::State& state, std::chrono::steady_clock::time_point start, unsigned int drawsPerFrame)
{
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    const double perFrame = state.iterations() ? spent.count() / static_cast<double>(state.iterations()) : 0;
    state.counters["frame_ms"] = perFrame * 1e3;
    state.counters["draws"] = drawsPerFrame;
    const int n = static_cast<int>(state.range(0));
    // The ratio appears only if the raw benchmark has already run at this N in the same process. A
    // frame of 6 ms against a raw one of 4 ms gives 1.5.
    if (s_rawFrameSeconds.count(n) && s_rawFrameSeconds[n] > 0) {
        state.counters["x_raw"] = perFrame / s_rawFrameSeconds[n];
    }
}

void runEngine(benchmark::State& state, bool batched)
{
    const int n = static_cast<int>(state.range(0));
    Stage stage;
    CCTexture2D* texture = bunnyTexture();

    CCScene* scene = CCScene::create();
    BunnyMover* mover = BunnyMover::create(n);
    CCNode* holder = batched ? static_cast<CCNode*>(CCSpriteBatchNode::createWithTexture(texture, n)) : CCNode::create();
    // A reference into the mover, so it stays good while the mover lives; the bodies are not added
    // to after construction.
    const std::vector<Body>& bodies = mover->bodies().all();
    for (int i = 0; i < n; ++i) {
        CCSprite* sprite = CCSprite::createWithTexture(texture);
        // Makes the position the lower left corner, as the raw baseline has it.
        sprite->setAnchorPoint(CCPointZero);
        sprite->setPosition(ccp(bodies[i].x, bodies[i].y));
        holder->addChild(sprite);
        mover->add(sprite);
    }
    scene->addChild(holder);
    scene->addChild(mover);
    stage.director()->runWithScene(scene);
    stage.director()->mainLoop(); // the scene enters
    // Finishes the work of the entering frame, so that it is not charged to the first timed one.
    glFinish();

    unsigned int draws = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Cleared before each frame, so the figure reported is the last frame's count and not a
        // running total.
        g_uNumberOfDraws = 0;
        stage.director()->mainLoop();
        glFinish();
        draws = g_uNumberOfDraws;
    }
    report(state, start, draws);
}

// ---- the baseline: the same bodies and picture, raw GL, one draw call

const char* const kRawVertexShader = "attribute vec4 a_position;\n"
                                     "attribute vec4 a_color;\n"
                                     "attribute vec2 a_texCoord;\n"
                                     "uniform mat4 u_mvp;\n"
                                     "varying lowp vec4 v_color;\n"
                                     "varying mediump vec2 v_texCoord;\n"
                                     "void main() {\n"
                                     "    gl_Position = u_mvp * a_position;\n"
                                     "    v_color = a_color;\n"
                                     "    v_texCoord = a_texCoord;\n"
                                     "}\n";
const char* const kRawFragmentShader = "varying lowp vec4 v_color;\n"
                                       "varying mediump vec2 v_texCoord;\n"
                                       "uniform sampler2D u_texture;\n"
                                       "void main() {\n"
                                       "    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);\n"
                                       "}\n";

// Does not look at the compile status; a bad shader shows when the caller checks the link.
GLuint compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The attribute pointers below rely on this layout: position at byte 0, colour at 12, texture
// coordinates at 16, 24 bytes in all.
struct RawVertex {
    GLfloat x, y, z;
    GLubyte r, g, b, a;
    GLfloat u, v;
};

} // namespace

static void BM_BunnymarkRawGL(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Stage stage;
    CCTexture2D* texture = bunnyTexture();
    Bodies bodies(n);

    GLuint vs = compile(GL_VERTEX_SHADER, kRawVertexShader);
    GLuint fs = compile(GL_FRAGMENT_SHADER, kRawFragmentShader);
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Attribute locations take effect at link time, so they are bound before glLinkProgram.
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 1, "a_color");
    glBindAttribLocation(program, 2, "a_texCoord");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        state.SkipWithError("raw program does not link");
        return;
    }
    // Column by column, maps 0..640 by 0..960 to GL's -1..1: x = 320 gives 320 * 2 / 640 - 1 = 0.
    const GLfloat mvp[16] = { 2 / kWidth, 0, 0, 0, 0, 2 / kHeight, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1 };

    GLuint vbo = 0;
    glGenBuffers(1, &vbo);
    std::vector<RawVertex> vertices(static_cast<size_t>(n) * 6);
    const float w = kBunnyWidth, h = kBunnyHeight;

    ccGLInvalidateStateCache();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bodies.step();
        const std::vector<Body>& all = bodies.all();
        RawVertex* v = vertices.data();
        for (const Body& b : all) {
            // v is 1 at the bottom and 0 at the top, because the picture's first row is its top
            // one.
            const RawVertex bl = { b.x, b.y, 0, 255, 255, 255, 255, 0, 1 };
            const RawVertex br = { b.x + w, b.y, 0, 255, 255, 255, 255, 1, 1 };
            const RawVertex tl = { b.x, b.y + h, 0, 255, 255, 255, 255, 0, 0 };
            const RawVertex tr = { b.x + w, b.y + h, 0, 255, 255, 255, 255, 1, 0 };
            // Two triangles that share the diagonal from bl to tr, both wound counterclockwise.
            // Without an index buffer those two corners are written twice, hence six vertices a
            // body.
            v[0] = tl;
            v[1] = bl;
            v[2] = tr;
            v[3] = br;
            v[4] = tr;
            v[5] = bl;
            v += 6;
        }

        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glUniformMatrix4fv(glGetUniformLocation(program, "u_mvp"), 1, GL_FALSE, mvp);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture->getName());
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        // Gives the buffer new storage each frame, so the driver need not wait for the last draw
        // to finish with the old. For 1,000 bodies that is 6,000 vertices, or 144,000 bytes.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(RawVertex)), vertices.data(),
                     GL_DYNAMIC_DRAW);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(RawVertex),
                              reinterpret_cast<const void*>(offsetof(RawVertex, x)));
        // GL_TRUE scales the bytes to 0..1, so 255 reaches the shader as 1.0.
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(RawVertex),
                              reinterpret_cast<const void*>(offsetof(RawVertex, r)));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(RawVertex),
                              reinterpret_cast<const void*>(offsetof(RawVertex, u)));
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        stage.view()->swapBuffers();
        glFinish();
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    const double perFrame = state.iterations() ? spent.count() / static_cast<double>(state.iterations()) : 0;
    // Kept for report(). The library may call this function several times while it settles on an
    // iteration count; the last call's figure stays.
    s_rawFrameSeconds[n] = perFrame;
    state.counters["frame_ms"] = perFrame * 1e3;
    state.counters["draws"] = 1;

    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glDisableVertexAttribArray(2);
    glDeleteBuffers(1, &vbo);
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    // The state cache knows nothing of the raw calls above, and the Stage is torn down through the
    // engine right after this.
    ccGLInvalidateStateCache();
}
// Registered ahead of the engine's two variants so that its times are there when they work out
// x_raw.
BENCHMARK(BM_BunnymarkRawGL)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Every sprite draws itself: N draw calls a frame.
static void BM_BunnymarkSelfDrawn(benchmark::State& state)
{
    runEngine(state, false);
}
BENCHMARK(BM_BunnymarkSelfDrawn)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// All sprites in one batch node: one draw call a frame.
static void BM_BunnymarkBatched(benchmark::State& state)
{
    runEngine(state, true);
}
BENCHMARK(BM_BunnymarkBatched)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
