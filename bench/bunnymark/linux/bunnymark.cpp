// The bunnymark: N alpha-blended 26 x 37 sprites bouncing with gravity on a
// 640 x 960 surface, every sprite moved every frame, drawn by one of:
//
//   engine    the engine's director loop, the sprites in one batch node
//   self      the engine's director loop, every sprite drawing itself
//   lua       the engine's director loop, the sprites in one batch node,
//             built and moved by a Lua script through the engine's script
//             library (bench/bunnymark/lua/bunnymark.lua): the bodies step
//             in Lua, every sprite placed with setPosition each frame
//   raw       a minimal raw GLES2 program: 16-byte vertices (position and
//             texture coordinates), positions scaled in the vertex stage,
//             premultiplied blending, a colour-only clear, one indexed draw
//   rawfixed  the raw program with the engine's fixed GL choices: 24-byte
//             vertices with colour, the model-view-projection product in the
//             vertex stage, colour, depth and stencil cleared
//
// --clear color|depth gives either raw program the other clear,
// --projection-2d the engine the 2D projection instead of the default 3D
// one, and --projection-3d rawfixed the director's 3D projection instead of
// the 2D one, to price them. --margin P keeps the bodies P pixels inside
// the edges (not with lua, whose bodies are the script's): the bunnymark
// stops them right at the edges, where the 3D projection's slight
// magnification takes them a fraction of a pixel past the surface, so that
// the driver clips them.
//
// Every variant moves the same bodies the same way (fixed steps per frame)
// and draws the same premultiplied picture (a PNG decoded by the platform
// decoder) on the same kind of surface (RGBA8 with depth 24 and stencil 8),
// headless or, with --window, in an X11 window. A run draws W warm-up
// frames, then F measured frames, and prints one line:
//
//   renderer=engine window=0 sprites=10000 frames=300 mean_ms=.. median_ms=..
//
// and, in a window, how many of the measured frames reached the X server
// (drawings into the window its damage reports tell of, seen from a
// connection of the program's own) and the frames a second until the last
// of them had:
//
//   reached=300 fps=..
//
// A frame is one pass of the loop: update, draw, present (headless: present
// and glFinish, so the rasteriser's time is in it; a window's present hands
// the frame to the context's own thread, which shows it once rasterised, and
// takes the next frame only after the last one is read, so the frame time is
// the rate at which frames reach the window: the throughput of a two-stage
// pipeline, each frame shown up to one frame later than a synchronous
// present would show it). --synchronous opens the window with retained
// backing, which the pipeline does not take: each present then waits for
// the frame to be rasterised and read into the window's image, as LÖVE's
// does, so the frame time is also each frame's latency. --no-driver replaces the
// clear and the draw calls with empty functions, so a frame is the CPU work
// before the driver: the update, the scene walk, the quad building and the
// copy into the vertex buffer. bench/bunnymark/bunnymark.py runs the
// variants alternately and compares them.
//
// --compare engine,raw,rawfixed runs several in this process by turns, each
// in its own GL context: blocks of K frames, the order turning each block,
// so that the machine's changing load reaches them alike; it prints each
// one's line and the first's frame time over each other's, block by block
// (median and quartiles). Large blocks are always mapped afresh (see main).

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include "CCDirector.h"
#include "CCLuaEngine.h"
#include "cocoa/CCAutoreleasePool.h"
#include "kmath/mat4.h"
#include "kmath/vec3.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "platform/CCApplication.h"
#include "platform/CCEGLView.h"
#include "platform/CCGL.h"
#include "platform/linux/CCProcessMemory.h"
#include "platform/CCImage.h"
#include "platform/linux/CCDirectorCaller.h"
#include "platform/linux/CCFrameClock.h"
#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/EAGLView.h"
#include "shaders/ccGLStateCache.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 960;
constexpr int kBunnyWidth = 26;
constexpr int kBunnyHeight = 37;

struct Options {
    std::string renderer = "engine";
    int sprites = 10000;
    int frames = 300;
    int warmup = 60;
    bool window = false;
    // the window presents synchronously (retained backing: no pipeline)
    bool synchronous = false;
    bool noDriver = false;
    // The raw programs' clear: "color", "depth" (colour, depth and stencil,
    // as the director clears) or "" for the variant's own.
    std::string clear;
    // The engine with the 2D projection instead of the default 3D one.
    bool projection2D = false;
    // The raw program with the fixed choices with the director's default 3D
    // projection instead of the 2D one.
    bool projection3D = false;
    // Keeps the native bodies this many pixels inside the surface's edges.
    float margin = 0;
    // Renderers run in this process by turns (--compare engine,raw,...):
    // blocks of frames, each renderer in its own GL context.
    std::vector<std::string> compare;
    int blocks = 20;
    int blockFrames = 10;
};

// ---- the picture: a bunny with a transparent border, written as a PNG and
// read back through the platform decoder (which premultiplies it, as it does
// every game image with alpha)

std::string writeBunnyPng()
{
    std::vector<unsigned char> pixels(kBunnyWidth * kBunnyHeight * 4, 0);
    for (int y = 0; y < kBunnyHeight; ++y) {
        for (int x = 0; x < kBunnyWidth; ++x) {
            const float dx = (x - 12.5f) / 11.0f;
            const float dy = (y - 25.0f) / 11.0f;
            const bool ear = y < 14 && (x == 8 || x == 9 || x == 16 || x == 17);
            if (dx * dx + dy * dy <= 1 || ear) {
                unsigned char* p = &pixels[(y * kBunnyWidth + x) * 4];
                p[0] = 250;
                p[1] = 250;
                p[2] = 255;
                p[3] = 255;
            }
        }
    }
    CCImage* image = new CCImage();
    image->initWithImageData(pixels.data(), static_cast<int>(pixels.size()), CCImage::kFmtRawData, kBunnyWidth,
                             kBunnyHeight, 8);
    // one name per process: runs side by side each remove their own
    const std::string path =
        (std::filesystem::temp_directory_path() / ("stage2d-bunny-" + std::to_string(getpid()) + ".png")).string();
    const bool saved = image->saveToFile(path.c_str(), false);
    image->release();
    if (!saved) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        exit(1);
    }
    return path;
}

// ---- the motion: per-frame steps, so every variant moves the same bodies
// the same way

struct Body {
    float x, y, vx, vy;
};

class Bodies {
public:
    Bodies(int n, float margin) : m_minX(margin), m_minY(margin), m_maxX(kMaxX - margin), m_maxY(kMaxY - margin)
    {
        m_bodies.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const float x = m_minX + random() * (m_maxX - m_minX);
            const float y = m_minY + random() * (m_maxY - m_minY);
            const float vx = random() * 10;
            const float vy = random() * 10 - 5;
            m_bodies.push_back({ x, y, vx, vy });
        }
    }

    void step()
    {
        for (Body& b : m_bodies) {
            b.x += b.vx;
            b.y += b.vy;
            b.vy -= kGravity;
            if (b.x > m_maxX) {
                b.vx = -b.vx;
                b.x = m_maxX;
            } else if (b.x < m_minX) {
                b.vx = -b.vx;
                b.x = m_minX;
            }
            if (b.y < m_minY) {
                b.vy = -b.vy * 0.85f;
                b.y = m_minY;
                if (random() > 0.5f) {
                    b.vy += random() * 6;
                }
            } else if (b.y > m_maxY) {
                b.vy = 0;
                b.y = m_maxY;
            }
        }
    }

    const std::vector<Body>& all() const { return m_bodies; }

private:
    static constexpr float kGravity = 0.75f;
    static constexpr float kMaxX = kWidth - kBunnyWidth;
    static constexpr float kMaxY = kHeight - kBunnyHeight;

    float random()
    {
        m_seed = m_seed * 1103515245u + 12345u;
        return static_cast<float>((m_seed >> 8) & 0xffff) / 65536.0f;
    }

    float m_minX, m_minY, m_maxX, m_maxY;
    unsigned int m_seed = 12345;
    std::vector<Body> m_bodies;
};

// ---- driver stubs for --no-driver

void stubDriver()
{
    g_gl.Clear = [](GLbitfield) {};
    g_gl.DrawArrays = [](GLenum, GLint, GLsizei) {};
    g_gl.DrawElements = [](GLenum, GLsizei, GLenum, const void*) {};
}

// ---- a renderer draws one frame at a time

class Renderer {
public:
    virtual ~Renderer() {}
    virtual void frame() = 0;
    // Waits until the frame is on the surface.
    virtual void finish() { glFinish(); }
    // Makes the renderer's own GL context current (several can take turns).
    virtual void makeCurrent() = 0;
    virtual CCGLContextLinux* context() = 0;
};

// ---- the engine

class BenchApplication : public CCApplication {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// Moves the sprites every frame from the director's scheduler.
class BunnyMover : public CCNode {
public:
    static BunnyMover* create(int n, float margin)
    {
        BunnyMover* mover = new BunnyMover(n, margin);
        mover->autorelease();
        return mover;
    }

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
    BunnyMover(int n, float margin) : m_bodies(n, margin) {}

    Bodies m_bodies;
    std::vector<CCSprite*> m_sprites; // held by their parent in the scene
};

class EngineRenderer : public Renderer {
public:
    EngineRenderer(const Options& options, const std::string& png) : m_bWindow(options.window)
    {
        CCDirectorCaller::setClockSource(&m_clock);
        EAGLView::setWindowRequested(options.window);
        EAGLView::setWindowTitle("stage2d bunnymark");
        m_pView = EAGLView::viewWithFrame(CCRect(0, 0, kWidth, kHeight), kEAGLColorFormatRGBA8,
                                          GL_DEPTH24_STENCIL8_OES, options.synchronous, nullptr, false, 0);
        if (options.window && !m_pView->hasWindow()) {
            fprintf(stderr, "no window could be opened\n");
            exit(1);
        }
        CCEGLView* pGLView = CCEGLView::sharedOpenGLView();
        pGLView->setFrameSize(kWidth, kHeight);
        m_pDirector = CCDirector::sharedDirector();
        m_pDirector->setOpenGLView(pGLView);
        pGLView->setDesignResolutionSize(kWidth, kHeight, kResolutionShowAll);
        if (options.noDriver) {
            stubDriver();
        }

        CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(png.c_str());
        if (!texture) {
            fprintf(stderr, "cannot load %s\n", png.c_str());
            exit(1);
        }
        if (options.projection2D) {
            m_pDirector->setProjection(kCCDirectorProjection2D);
        }
        if (options.renderer == "lua") {
            runScript(options.sprites, png);
            return;
        }
        const bool batched = options.renderer == "engine";
        const int n = options.sprites;
        CCScene* scene = CCScene::create();
        BunnyMover* mover = BunnyMover::create(n, options.margin);
        CCNode* holder = batched ? static_cast<CCNode*>(CCSpriteBatchNode::createWithTexture(texture, n))
                                 : CCNode::create();
        const std::vector<Body>& bodies = mover->bodies().all();
        for (int i = 0; i < n; ++i) {
            CCSprite* sprite = CCSprite::createWithTexture(texture);
            sprite->setAnchorPoint(CCPointZero);
            sprite->setPosition(ccp(bodies[i].x, bodies[i].y));
            holder->addChild(sprite);
            mover->add(sprite);
        }
        scene->addChild(holder);
        scene->addChild(mover);
        m_pDirector->runWithScene(scene);
    }

    // The script builds the scene and runs it; its update moves the sprites.
    void runScript(int sprites, const std::string& png)
    {
        CCLuaEngine* engine = CCLuaEngine::defaultEngine();
        CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
        const std::string globals = "BUNNYMARK_SPRITES = " + std::to_string(sprites) +
                                    "\nBUNNYMARK_PICTURE = [==[" + png + "]==]";
        if (engine->executeString(globals.c_str()) != 0 || engine->executeScriptFile(STAGE2D_BUNNYMARK_LUA) != 0) {
            fprintf(stderr, "the Lua bunnymark did not start\n");
            exit(1);
        }
    }

    ~EngineRenderer()
    {
        m_pDirector->end();
        m_pDirector->mainLoop();
        // closes the Lua state, when a script ran
        CCScriptEngineManager::purgeSharedManager();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        CCDirectorCaller::setClockSource(nullptr);
        CCPoolManager::purgePoolManager();
    }

    void makeCurrent() override { m_pView->getContext()->makeCurrent(); }
    CCGLContextLinux* context() override { return m_pView->getContext(); }

    void frame() override
    {
        m_clock.advance(1.0 / 60);
        m_pDirector->mainLoop();
        if (m_bWindow) {
            m_pView->pollEvents();
        }
    }

private:
    BenchApplication m_application;
    CCManualClock m_clock;
    bool m_bWindow;
    EAGLView* m_pView = nullptr;
    CCDirector* m_pDirector = nullptr;
};

// ---- the raw programs

GLuint compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        fprintf(stderr, "raw shader does not compile: %s\n", log);
        exit(1);
    }
    return shader;
}

GLuint link(const char* vertexSource, const char* fragmentSource)
{
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vertexSource));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fragmentSource));
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 1, "a_color");
    glBindAttribLocation(program, 2, "a_texCoord");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        fprintf(stderr, "raw program does not link\n");
        exit(1);
    }
    return program;
}

// Centred first, then scaled: a sprite at the top edge lands on 1.0 exactly
// (position * scale - 1 fused into one step gives 1.0000001, outside, and the
// driver clips it on a slower path).
const char* const kMinimalVertexShader = "attribute vec2 a_position;\n"
                                         "attribute vec2 a_texCoord;\n"
                                         "uniform vec2 u_centre;\n"
                                         "uniform vec2 u_scale;\n"
                                         "varying mediump vec2 v_texCoord;\n"
                                         "void main() {\n"
                                         "    gl_Position = vec4((a_position - u_centre) * u_scale, 0.0, 1.0);\n"
                                         "    v_texCoord = a_texCoord;\n"
                                         "}\n";
const char* const kMinimalFragmentShader = "precision lowp float;\n"
                                           "varying mediump vec2 v_texCoord;\n"
                                           "uniform sampler2D u_texture;\n"
                                           "void main() {\n"
                                           "    gl_FragColor = texture2D(u_texture, v_texCoord);\n"
                                           "}\n";
// The engine's position-texture-colour program, without its unused uniforms.
const char* const kFixedVertexShader = "precision highp float;\n"
                                       "attribute vec4 a_position;\n"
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
const char* const kFixedFragmentShader = "precision lowp float;\n"
                                         "varying lowp vec4 v_color;\n"
                                         "varying mediump vec2 v_texCoord;\n"
                                         "uniform sampler2D u_texture;\n"
                                         "void main() {\n"
                                         "    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);\n"
                                         "}\n";

struct MinimalVertex {
    GLfloat x, y, u, v;
};

struct FixedVertex {
    GLfloat x, y, z;
    GLubyte r, g, b, a;
    GLfloat u, v;
};

// The director's 3D projection for the surface: a 60-degree perspective
// from the eye at its centre, height / 1.1566 away.
kmMat4 directorProjection3D()
{
    const float zeye = kHeight / 1.1566f;
    kmMat4 perspective, lookAt, product;
    kmMat4PerspectiveProjection(&perspective, 60, static_cast<float>(kWidth) / kHeight, 0.1f, zeye * 2);
    kmVec3 eye, center, up;
    kmVec3Fill(&eye, kWidth / 2.0f, kHeight / 2.0f, zeye);
    kmVec3Fill(&center, kWidth / 2.0f, kHeight / 2.0f, 0);
    kmVec3Fill(&up, 0, 1, 0);
    kmMat4LookAt(&lookAt, &eye, &center, &up);
    return *kmMat4Multiply(&product, &perspective, &lookAt);
}

// All GL state is set once: nothing else draws.
class RawRenderer : public Renderer {
public:
    RawRenderer(const Options& options, const std::string& png)
        : m_bFixed(options.renderer == "rawfixed"), m_bodies(options.sprites, options.margin),
          m_nSprites(options.sprites)
    {
        m_clearMask = GL_COLOR_BUFFER_BIT;
        if (options.clear == "depth" || (options.clear.empty() && m_bFixed)) {
            m_clearMask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        }
        CCGLSurfaceFormat format; // RGBA8, depth 24, stencil 8, as the engine's view
        format.retainedBacking = options.synchronous;
        m_pContext = options.window ? CCGLContextLinux::createWindow(kWidth, kHeight, "raw bunnymark", format, nullptr)
                                    : CCGLContextLinux::createHeadless(kWidth, kHeight, format, nullptr);
        if (!m_pContext) {
            fprintf(stderr, "no GL context: %s\n", CCGLContextLinux::lastError().c_str());
            exit(1);
        }
        if (options.noDriver) {
            stubDriver();
        }
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);

        CCImage image;
        if (!image.initWithImageFile(png.c_str())) {
            fprintf(stderr, "cannot load %s\n", png.c_str());
            exit(1);
        }
        glGenTextures(1, &m_texture);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.getWidth(), image.getHeight(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.getData());

        if (m_bFixed) {
            m_program = link(kFixedVertexShader, kFixedFragmentShader);
            glUseProgram(m_program);
            kmMat4 mvp = { { 2.0f / kWidth, 0, 0, 0, 0, 2.0f / kHeight, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1 } };
            if (options.projection3D) {
                mvp = directorProjection3D();
            }
            glUniformMatrix4fv(glGetUniformLocation(m_program, "u_mvp"), 1, GL_FALSE, mvp.mat);
            m_fixed.resize(static_cast<size_t>(m_nSprites) * 4);
        } else {
            m_program = link(kMinimalVertexShader, kMinimalFragmentShader);
            glUseProgram(m_program);
            glUniform2f(glGetUniformLocation(m_program, "u_centre"), kWidth / 2.0f, kHeight / 2.0f);
            glUniform2f(glGetUniformLocation(m_program, "u_scale"), 2.0f / kWidth, 2.0f / kHeight);
            m_minimal.resize(static_cast<size_t>(m_nSprites) * 4);
        }
        glUniform1i(glGetUniformLocation(m_program, "u_texture"), 0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // premultiplied pixels

        // indices as the engine's atlas makes them: 16 bits up to 16384 quads
        glGenBuffers(1, &m_vbo);
        glGenBuffers(1, &m_ibo);
        glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ibo);
        m_bWide = m_nSprites > 16384;
        if (m_bWide) {
            std::vector<GLuint> indices = quadIndices<GLuint>(m_nSprites);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                         indices.data(), GL_STATIC_DRAW);
        } else {
            std::vector<GLushort> indices = quadIndices<GLushort>(m_nSprites);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
                         indices.data(), GL_STATIC_DRAW);
        }
        if (m_bFixed) {
            const GLsizei stride = sizeof(FixedVertex);
            glEnableVertexAttribArray(0);
            glEnableVertexAttribArray(1);
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(FixedVertex, x)));
            glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                  reinterpret_cast<void*>(offsetof(FixedVertex, r)));
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(FixedVertex, u)));
        } else {
            const GLsizei stride = sizeof(MinimalVertex);
            glEnableVertexAttribArray(0);
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(MinimalVertex, x)));
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(MinimalVertex, u)));
        }
    }

    ~RawRenderer()
    {
        glDeleteBuffers(1, &m_vbo);
        glDeleteBuffers(1, &m_ibo);
        glDeleteTextures(1, &m_texture);
        glDeleteProgram(m_program);
        delete m_pContext;
    }

    void makeCurrent() override { m_pContext->makeCurrent(); }
    CCGLContextLinux* context() override { return m_pContext; }

    void frame() override
    {
        m_bodies.step();
        const float w = kBunnyWidth, h = kBunnyHeight;
        if (m_bFixed) {
            FixedVertex* v = m_fixed.data();
            for (const Body& b : m_bodies.all()) {
                // top-left, bottom-left, top-right, bottom-right
                v[0] = { b.x, b.y + h, 0, 255, 255, 255, 255, 0, 0 };
                v[1] = { b.x, b.y, 0, 255, 255, 255, 255, 0, 1 };
                v[2] = { b.x + w, b.y + h, 0, 255, 255, 255, 255, 1, 0 };
                v[3] = { b.x + w, b.y, 0, 255, 255, 255, 255, 1, 1 };
                v += 4;
            }
            glClear(m_clearMask);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_fixed.size() * sizeof(FixedVertex)),
                         m_fixed.data(), GL_DYNAMIC_DRAW);
        } else {
            MinimalVertex* v = m_minimal.data();
            for (const Body& b : m_bodies.all()) {
                v[0] = { b.x, b.y + h, 0, 0 };
                v[1] = { b.x, b.y, 0, 1 };
                v[2] = { b.x + w, b.y + h, 1, 0 };
                v[3] = { b.x + w, b.y, 1, 1 };
                v += 4;
            }
            glClear(m_clearMask);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_minimal.size() * sizeof(MinimalVertex)),
                         m_minimal.data(), GL_DYNAMIC_DRAW);
        }
        if (m_nSprites > 0) {
            glDrawElements(GL_TRIANGLES, m_nSprites * 6, m_bWide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
        }
        m_pContext->swapBuffers();
    }

private:
    template <class T>
    static std::vector<T> quadIndices(int quads)
    {
        std::vector<T> indices(static_cast<size_t>(quads) * 6);
        for (int i = 0; i < quads; ++i) {
            const T base = static_cast<T>(i * 4);
            T* p = &indices[static_cast<size_t>(i) * 6];
            p[0] = base;
            p[1] = static_cast<T>(base + 1);
            p[2] = static_cast<T>(base + 2);
            p[3] = static_cast<T>(base + 3);
            p[4] = static_cast<T>(base + 2);
            p[5] = static_cast<T>(base + 1);
        }
        return indices;
    }

    bool m_bFixed;
    GLbitfield m_clearMask;
    Bodies m_bodies;
    int m_nSprites;
    CCGLContextLinux* m_pContext = nullptr;
    GLuint m_program = 0;
    GLuint m_texture = 0;
    GLuint m_vbo = 0;
    GLuint m_ibo = 0;
    bool m_bWide = false;
    std::vector<MinimalVertex> m_minimal;
    std::vector<FixedVertex> m_fixed;
};

// ---- the loop; the measured frames run in a function of their own, so that
// a profiler can count them alone (valgrind --toggle-collect=measuredFrames)

__attribute__((noinline)) void runFrames(Renderer& renderer, bool headless, std::vector<double>& times)
{
    using Clock = std::chrono::steady_clock;
    for (double& t : times) {
        const Clock::time_point start = Clock::now();
        renderer.frame();
        if (headless) {
            renderer.finish();
        }
        t = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
}

__attribute__((noinline)) void measuredFrames(Renderer& renderer, bool headless, std::vector<double>& times)
{
    runFrames(renderer, headless, times);
}

int usage(const char* program)
{
    fprintf(stderr,
            "usage: %s [--renderer engine|self|lua|raw|rawfixed] [--sprites N] [--frames F] [--warmup W] [--window] "
            "[--synchronous] [--no-driver] [--clear color|depth] [--projection-2d] [--projection-3d] [--margin P]\n"
            "       %s --compare R1,R2,... [--blocks B] [--block-frames K] [--sprites N] [--warmup W] [--window] "
            "[--synchronous] [--clear color|depth] [--projection-2d] [--projection-3d] [--margin P]\n",
            program,
            program);
    return 2;
}

} // namespace

namespace {

bool knownRenderer(const std::string& r)
{
    return r == "engine" || r == "self" || r == "lua" || r == "raw" || r == "rawfixed";
}

Renderer* makeRenderer(const Options& options, const std::string& name, const std::string& png)
{
    Options own = options;
    own.renderer = name;
    if (name == "engine" || name == "self" || name == "lua") {
        return new EngineRenderer(own, png);
    }
    return new RawRenderer(own, png);
}

// What reaches the X server of a window's frames, seen from a connection of
// its own: the damage reports of the images drawn into the window that reach
// its bottom row (an image sent through the connection goes in bands, top to
// bottom, each a request and a report of its own).
class ReachedFrames {
public:
    explicit ReachedFrames(CCGLContextLinux* context)
    {
        Display* shown = static_cast<Display*>(context->xDisplay());
        m_display = shown ? XOpenDisplay(DisplayString(shown)) : nullptr;
        int error = 0;
        XWindowAttributes attributes;
        if (m_display && XGetWindowAttributes(m_display, context->xWindow(), &attributes)) {
            m_height = attributes.height;
        }
        if (m_height > 0 && XDamageQueryExtension(m_display, &m_event, &error)) {
            m_damage = XDamageCreate(m_display, context->xWindow(), XDamageReportRawRectangles);
            // (what the window held before is reported as it is made)
            count();
            m_reached = 0;
        }
    }
    ~ReachedFrames()
    {
        if (m_damage) {
            XDamageDestroy(m_display, m_damage);
        }
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    // Drawings into the window so far (-1: cannot tell); the caller has
    // waited for its frames to reach the server.
    long count()
    {
        if (!m_damage) {
            return -1;
        }
        XSync(m_display, False);
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            const XDamageNotifyEvent* damage = reinterpret_cast<const XDamageNotifyEvent*>(&event);
            if (event.type == m_event + XDamageNotify && damage->area.y + damage->area.height == m_height) {
                ++m_reached;
            }
        }
        return m_reached;
    }

private:
    Display* m_display = nullptr;
    Damage m_damage = 0;
    int m_event = 0;
    int m_height = 0;
    long m_reached = 0;
};

void printResult(const Options& options, const std::string& name, const std::vector<double>& times,
                 long reached = -1, double drainMs = 0)
{
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double total = 0;
    for (double t : times) {
        total += t;
    }
    printf("renderer=%s window=%d synchronous=%d no_driver=%d sprites=%d frames=%zu warmup=%d mean_ms=%.4f "
           "median_ms=%.4f min_ms=%.4f p90_ms=%.4f\n",
           name.c_str(), options.window ? 1 : 0, options.synchronous ? 1 : 0, options.noDriver ? 1 : 0,
           options.sprites, times.size(), options.warmup, total / static_cast<double>(times.size()),
           sorted[sorted.size() / 2], sorted.front(), sorted[sorted.size() * 9 / 10]);
    if (reached >= 0) {
        // the measured frames until the last of them has reached the server
        printf("reached=%ld fps=%.3f\n", reached, static_cast<double>(times.size()) * 1000.0 / (total + drainMs));
    }
}

// The renderers take turns in blocks of frames, the order turning by one
// each block, so that a change of the machine's load reaches all of them
// alike. A ratio line per renderer after the first: the first's block mean
// over that renderer's block mean, over the blocks.
// Windows taking turns open at the same place, and the server copies a frame
// only where its window shows: the one measured goes on top, so that each
// shows its whole frame, as it would alone.
void raiseWindow(CCGLContextLinux* context)
{
    Display* display = static_cast<Display*>(context->xDisplay());
    if (display) {
        XRaiseWindow(display, context->xWindow());
        XSync(display, False);
    }
}

void compareRenderers(const Options& options, const std::string& png)
{
    std::vector<Renderer*> renderers;
    for (const std::string& name : options.compare) {
        renderers.push_back(makeRenderer(options, name, png));
    }
    const size_t count = renderers.size();
    for (Renderer* renderer : renderers) {
        renderer->makeCurrent();
        std::vector<double> warmup(static_cast<size_t>(options.warmup));
        runFrames(*renderer, !options.window, warmup);
        renderer->finish();
    }
    std::vector<std::vector<double>> times(count);
    std::vector<std::vector<double>> blockMeans(count);
    std::vector<double> block(static_cast<size_t>(options.blockFrames));
    for (int b = 0; b < options.blocks; ++b) {
        for (size_t k = 0; k < count; ++k) {
            const size_t i = (k + static_cast<size_t>(b)) % count;
            renderers[i]->makeCurrent();
            raiseWindow(renderers[i]->context());
            runFrames(*renderers[i], !options.window, block);
            renderers[i]->finish();
            double total = 0;
            for (double t : block) {
                total += t;
            }
            times[i].insert(times[i].end(), block.begin(), block.end());
            blockMeans[i].push_back(total / static_cast<double>(block.size()));
        }
    }
    for (size_t i = 0; i < count; ++i) {
        printResult(options, options.compare[i], times[i]);
    }
    for (size_t i = 1; i < count; ++i) {
        std::vector<double> ratios;
        for (size_t b = 0; b < blockMeans[0].size(); ++b) {
            ratios.push_back(blockMeans[0][b] / blockMeans[i][b]);
        }
        std::sort(ratios.begin(), ratios.end());
        printf("ratio=%s/%s sprites=%d blocks=%zu median=%.4f q1=%.4f q3=%.4f\n", options.compare[0].c_str(),
               options.compare[i].c_str(), options.sprites, ratios.size(), ratios[ratios.size() / 2],
               ratios[ratios.size() / 4], ratios[ratios.size() * 3 / 4]);
    }
    // the engine goes last: its purge leaves no context current
    for (size_t i = count; i-- > 0;) {
        renderers[i]->makeCurrent();
        delete renderers[i];
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (!strcmp(a, "--renderer") && hasValue) {
            options.renderer = argv[++i];
        } else if (!strcmp(a, "--sprites") && hasValue) {
            options.sprites = atoi(argv[++i]);
        } else if (!strcmp(a, "--frames") && hasValue) {
            options.frames = atoi(argv[++i]);
        } else if (!strcmp(a, "--warmup") && hasValue) {
            options.warmup = atoi(argv[++i]);
        } else if (!strcmp(a, "--window")) {
            options.window = true;
        } else if (!strcmp(a, "--synchronous")) {
            options.synchronous = true;
        } else if (!strcmp(a, "--no-driver")) {
            options.noDriver = true;
        } else if (!strcmp(a, "--projection-2d")) {
            options.projection2D = true;
        } else if (!strcmp(a, "--projection-3d")) {
            options.projection3D = true;
        } else if (!strcmp(a, "--margin") && hasValue) {
            options.margin = strtof(argv[++i], nullptr);
        } else if (!strcmp(a, "--clear") && hasValue) {
            options.clear = argv[++i];
        } else if (!strcmp(a, "--compare") && hasValue) {
            std::string list = argv[++i];
            for (size_t start = 0; start <= list.size();) {
                const size_t comma = std::min(list.find(',', start), list.size());
                options.compare.push_back(list.substr(start, comma - start));
                start = comma + 1;
            }
        } else if (!strcmp(a, "--blocks") && hasValue) {
            options.blocks = atoi(argv[++i]);
        } else if (!strcmp(a, "--block-frames") && hasValue) {
            options.blockFrames = atoi(argv[++i]);
        } else {
            return usage(argv[0]);
        }
    }
    bool valid = knownRenderer(options.renderer) && options.sprites >= 0 && options.frames >= 1 &&
                 options.warmup >= 0 && options.blocks >= 1 && options.blockFrames >= 1 &&
                 (options.clear.empty() || options.clear == "color" || options.clear == "depth") &&
                 options.margin >= 0 && options.margin < kBunnyWidth &&
                 !(options.margin > 0 && options.renderer == "lua");
    int engines = 0;
    for (const std::string& name : options.compare) {
        valid = valid && knownRenderer(name) && !(options.margin > 0 && name == "lua");
        engines += name == "engine" || name == "self" || name == "lua";
    }
    // one director per process
    if (!valid || engines > 1 || (!options.compare.empty() && options.noDriver)) {
        return usage(argv[0]);
    }

    // As the client does, but from glibc's default threshold: here it
    // matters for more than memory. With the driver's buffers for a second
    // context served from the heap (glibc raising its threshold, or the
    // client's, above them), they sat differently in memory from the
    // first's, and identical renderers taking turns differed by 10-15 %.
    ccReturnLargeBlocksToTheSystem(128 * 1024);

    const std::string png = writeBunnyPng();
    if (!options.compare.empty()) {
        compareRenderers(options, png);
        std::filesystem::remove(png);
        return 0;
    }
    std::vector<double> times(static_cast<size_t>(options.frames));
    long reached = -1;
    double drainMs = 0;
    {
        Renderer* renderer = makeRenderer(options, options.renderer, png);
        std::vector<double> warmup(static_cast<size_t>(options.warmup));
        runFrames(*renderer, !options.window, warmup);
        renderer->finish();
        std::unique_ptr<ReachedFrames> counter;
        if (options.window) {
            renderer->context()->finishPresenting();
            counter.reset(new ReachedFrames(renderer->context()));
        }
        measuredFrames(*renderer, !options.window, times);
        renderer->finish();
        if (options.window) {
            const auto start = std::chrono::steady_clock::now();
            renderer->context()->finishPresenting();
            drainMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            reached = counter->count();
            counter.reset();
        }
        delete renderer;
    }
    std::filesystem::remove(png);
    printResult(options, options.renderer, times, reached, drainMs);
    return 0;
}
