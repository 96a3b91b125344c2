// The frame pipeline of an image window: frames drawn by turns into two
// framebuffers, each shown by a thread of the context's own once the driver
// has finished it.

#include "platform/linux/CCGLContextLinux.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/CCGL.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCEGLConfigLinux.h"
#include "platform/linux/CCSharedImageLinux.h"
#include "platform/linux/CCXConnectionLinux.h"

NS_CC_BEGIN

// ES 3.0 fences, found at run time: the engine's GL table is ES 2.0's.
typedef GLsync (*FenceSyncFunction)(GLenum condition, GLbitfield flags);
typedef GLenum (*ClientWaitSyncFunction)(GLsync sync, GLbitfield flags, GLuint64 timeout);
typedef void (*DeleteSyncFunction)(GLsync sync);
static const GLenum kSyncGpuCommandsComplete = 0x9117;
static const GLenum kTimeoutExpired = 0x911B;
static const GLenum kWaitFailed = 0x911D;
// A tenth of a second a wait; a stopping pipeline waits at most a second
// for the frame it holds.
static const GLuint64 kFenceWaitNanoseconds = 100000000u;
static const int kFenceWaitsWhenStopping = 10;

// Two framebuffers drawn by turns. The context hands each finished frame
// over with a fence; the thread, on a context of the same share group and an
// X connection of its own, waits for the fence, reads the frame into the
// image (in shared memory, or sent whole through that connection; a screen
// whose pixels are not the frame's has them converted there) and puts it
// in the window. The context hands a frame
// over only once the thread has read the last one, so at most one is with
// the thread; a stopping pipeline still shows the one it holds.
// The driver does not take GL calls on the two contexts at once (a read
// walks the share group's pending work while the other context changes it):
// the context lends GL to the thread only while it waits itself, in its
// waits on the pipeline and the event loop's wait for the next frame, and
// takes it back once a read under way has ended.
struct CCGLContextLinux::FramePipeline {
    FenceSyncFunction fenceSync = nullptr;
    ClientWaitSyncFunction clientWaitSync = nullptr;
    DeleteSyncFunction deleteSync = nullptr;

    // the context's: textures and renderbuffers are shared, framebuffers not
    GLuint colour[2] = { 0, 0 };
    GLuint depthStencil = 0;
    GLuint framebuffers[2] = { 0, 0 };
    int drawing = 0;

    // The thread's once it runs, closed by it: the connection, and the image
    // on it.
    Display* connection = nullptr;
    SharedImage* shm = nullptr;
    // what a wait for the thread's frame waits for: the thread, and the
    // driver's rasteriser that finishes the frame for it
    CCThreadIds awaited;
    // the context's flag, set when this connection is lost
    std::atomic<bool>* lost = nullptr;
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    std::thread thread;

    std::mutex mutex;
    std::condition_variable changed;
    // the buffer handed over and not read yet (-1: none), with its fence
    int handedOver = -1;
    GLsync fence = nullptr;
    // Frames handed over, and those of them the X server has taken (or
    // that were dropped); the context waits for the second to reach the
    // first while it asks for it (settleWanted).
    unsigned long handedOverFrames = 0;
    unsigned long settledFrames = 0;
    bool settleWanted = false;
    // GL is lent to the thread, and the thread is using it
    bool lent = false;
    bool reading = false;
    std::atomic<bool> stopping{ false };
    // the thread's context and framebuffers are made (or could not be)
    bool started = false;
    bool running = false;

    // The context's side of a lend: around each of its waits.
    void lend();
    void takeBack();
    void run();
    bool readFrame(int buffer, GLsync frameFence, GLuint readFramebuffer);
    void closeConnection(bool connectionLost);
};

// The image and the connection, by the thread that used them (or, when it
// never ran, by the one stopping the pipeline).
void CCGLContextLinux::FramePipeline::closeConnection(bool connectionLost)
{
    deleteSharedImage(shm, connectionLost);
    shm = nullptr;
    if (connection) {
        closeXConnection(connection, connectionLost);
    }
    connection = nullptr;
}

void CCGLContextLinux::FramePipeline::run()
{
    XSigpipeGuard noSigpipe;
    GLuint readFramebuffer = 0;
    bool ok = eglMakeCurrent(eglDisplay, surface, surface, context);
    if (ok) {
        glGenFramebuffers(1, &readFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, readFramebuffer);
        for (int i = 0; i < 2 && ok; ++i) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour[i], 0);
            ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
    }
    std::unique_lock<std::mutex> lock(mutex);
    started = true;
    running = ok;
    changed.notify_all();
    unsigned long taken = 0;
    while (ok) {
        changed.wait(lock, [this] { return stopping || handedOver >= 0 || (settleWanted && shm->pending); });
        if (handedOver >= 0) {
            const int buffer = handedOver;
            GLsync frameFence = fence;
            // (an image sent whole may be written again at once)
            if (shm->shared && !*lost) {
                lock.unlock();
                shm->waitForPut();
                lock.lock();
            }
            changed.wait(lock, [this] { return lent; });
            reading = true;
            lock.unlock();
            const bool read = readFrame(buffer, frameFence, readFramebuffer);
            deleteSync(frameFence);
            lock.lock();
            reading = false;
            fence = nullptr;
            handedOver = -1;
            ++taken;
            changed.notify_all();
            if (read) {
                lock.unlock();
                if (!shm->direct) {
                    shm->copyFrame();
                }
                shm->put();
                lock.lock();
            }
        } else if (stopping) {
            break;
        }
        // A stopping pipeline's last frame reaches the server before the
        // connection closes.
        if (*lost) {
            shm->pending = false;
        } else if ((settleWanted || stopping) && shm->pending) {
            lock.unlock();
            shm->waitForPut();
            lock.lock();
        }
        settledFrames = shm->pending ? taken - 1 : taken;
        changed.notify_all();
    }
    lock.unlock();
    if (readFramebuffer) {
        glDeleteFramebuffers(1, &readFramebuffer);
    }
    eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    closeConnection(*lost);
}

// The handed-over frame into the image, once the driver has finished it;
// false when it is not shown (the driver cannot wait, or the server is gone).
bool CCGLContextLinux::FramePipeline::readFrame(int buffer, GLsync frameFence, GLuint readFramebuffer)
{
    // the context flushed the frame with its fence; a driver that cannot
    // wait leaves the frame unshown rather than torn
    GLenum waited = kTimeoutExpired;
    for (int waitsWhenStopping = 0; waited == kTimeoutExpired && waitsWhenStopping < kFenceWaitsWhenStopping;) {
        waited = clientWaitSync(frameFence, 0, kFenceWaitNanoseconds);
        if (stopping) {
            ++waitsWhenStopping;
        }
    }
    // (the wait for the last put may have been what met a lost server)
    if (waited == kWaitFailed || waited == kTimeoutExpired || *lost) {
        return false;
    }
    // Another context's changes to a shared texture are only certain to be
    // seen by this one once it is attached again.
    glBindFramebuffer(GL_FRAMEBUFFER, readFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour[buffer], 0);
    if (shm->direct) {
        shm->readDirect();
    } else {
        shm->readFrame();
    }
    return true;
}

void CCGLContextLinux::FramePipeline::lend()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        lent = true;
    }
    changed.notify_all();
}

void CCGLContextLinux::FramePipeline::takeBack()
{
    CCStopAwaitThreads awaiting(awaited);
    std::unique_lock<std::mutex> lock(mutex);
    lent = false;
    changed.wait(lock, [this] { return !reading; });
}

void CCGLContextLinux::lendGL()
{
    if (m_pPipeline) {
        m_pPipeline->lend();
    }
}

void CCGLContextLinux::takeBackGL()
{
    if (m_pPipeline) {
        m_pPipeline->takeBack();
    }
}

// The context is current. False, with nothing left behind, when the surface
// format (retained backing, multisampling, not RGBA8), the driver or the X
// server does not allow it.
bool CCGLContextLinux::startPipeline(int width, int height, bool sharedMemory)
{
    // fences need ES 3.0 (the driver hands out entry points it cannot serve)
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (m_format.retainedBacking || m_format.samples != 0 || m_format.redBits != 8 || m_format.greenBits != 8 ||
        m_format.blueBits != 8 || m_format.alphaBits != 8 || !version || strncmp(version, "OpenGL ES ", 10) != 0 ||
        atoi(version + 10) < 3) {
        return false;
    }
    FramePipeline* p = new FramePipeline();
    p->fenceSync = reinterpret_cast<FenceSyncFunction>(eglGetProcAddress("glFenceSync"));
    p->clientWaitSync = reinterpret_cast<ClientWaitSyncFunction>(eglGetProcAddress("glClientWaitSync"));
    p->deleteSync = reinterpret_cast<DeleteSyncFunction>(eglGetProcAddress("glDeleteSync"));
    Display* xdpy = static_cast<Display*>(m_xDisplay);
    if (p->fenceSync && p->clientWaitSync && p->deleteSync) {
        p->connection = static_cast<Display*>(openDisplay(DisplayString(xdpy)));
    }
    p->lost = &m_bDisplayLost;
    if (p->connection) {
        watchXConnection(p->connection, p->lost);
        p->shm = newSharedImage(p->connection, m_xWindow, width, height, sharedMemory);
    }
    m_pPipeline = p;
    // (a connection lost here was met on this thread, which closes it)
    if (!p->shm || m_bDisplayLost) {
        stopPipeline();
        return false;
    }

    GLint boundRenderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &boundRenderbuffer);
    glGenFramebuffers(2, p->framebuffers);
    GLenum depthFormat = 0;
    if (m_format.stencilBits > 0) {
        depthFormat = GL_DEPTH24_STENCIL8_OES;
    } else if (m_format.depthBits > 16) {
        depthFormat = GL_DEPTH_COMPONENT24_OES;
    } else if (m_format.depthBits > 0) {
        depthFormat = GL_DEPTH_COMPONENT16;
    }
    if (depthFormat) {
        glGenRenderbuffers(1, &p->depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, p->depthStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
    }
    // Textures in the window's byte order: the thread's read is a plain copy
    // (an RGBA buffer would be converted pixel by pixel).
    GLint boundTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glGenTextures(2, p->colour);
    bool complete = true;
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, p->colour[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, p->framebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, p->colour[i], 0);
        if (depthFormat) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, p->depthStencil);
        }
        if (depthFormat == GL_DEPTH24_STENCIL8_OES) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, p->depthStencil);
        }
        complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(boundRenderbuffer));
    if (complete) {
        p->eglDisplay = m_display;
        p->context = makeES2Context(m_display, m_config, m_context);
        const EGLint surfaceAttribs[] = { EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE };
        p->surface = eglCreatePbufferSurface(m_display, m_config, surfaceAttribs);
    }
    if (p->context != EGL_NO_CONTEXT && p->surface != EGL_NO_SURFACE) {
        {
            CCSignalsToMainThread signalsToMain;
            p->thread = std::thread(&FramePipeline::run, p);
        }
        p->awaited.add(ccThreadId(p->thread));
        p->awaited.add(driverThreads());
        CCStopAwaitThreads awaiting(p->awaited);
        std::unique_lock<std::mutex> lock(p->mutex);
        p->changed.wait(lock, [p] { return p->started; });
    }
    if (!p->running) {
        stopPipeline();
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, p->framebuffers[0]);
    return true;
}

void CCGLContextLinux::stopPipeline()
{
    FramePipeline* p = m_pPipeline;
    if (!p) {
        return;
    }
    if (p->thread.joinable()) {
        {
            // (GL stays lent: the thread reads the frame it holds and
            // lets its context go)
            std::lock_guard<std::mutex> lock(p->mutex);
            p->stopping = true;
            p->lent = true;
        }
        p->changed.notify_all();
        CCStopAwaitThreads awaiting(p->awaited);
        p->thread.join();
    }
    if (p->context != EGL_NO_CONTEXT) {
        eglDestroyContext(p->eglDisplay, p->context);
    }
    if (p->surface != EGL_NO_SURFACE) {
        eglDestroySurface(p->eglDisplay, p->surface);
    }
    // what a thread that never ran left (it closes its own)
    p->closeConnection(m_bDisplayLost);
    // The buffers go with the context when it is not current; drawing goes
    // to the surface again.
    if (isCurrent() && p->framebuffers[0]) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(2, p->framebuffers);
        glDeleteTextures(2, p->colour);
        if (p->depthStencil) {
            glDeleteRenderbuffers(1, &p->depthStencil);
        }
    }
    delete p;
    m_pPipeline = nullptr;
}

// The frame goes to the thread and drawing moves to the other buffer, once
// the thread has read the last frame, drawn there.
bool CCGLContextLinux::handOverFrame()
{
    FramePipeline* p = m_pPipeline;
    {
        // The last frame is read before this one goes to the rasteriser: a
        // read made while it draws would wait for it to finish.
        CCStopAwaitThreads awaiting(p->awaited);
        std::unique_lock<std::mutex> lock(p->mutex);
        p->lent = true;
        p->changed.notify_all();
        p->changed.wait(lock, [p] { return p->handedOver < 0; });
        // (the read's end is the lend's: nothing of it is under way)
        p->lent = false;
    }
    GLsync fence = p->fenceSync(kSyncGpuCommandsComplete, 0);
    // the rasteriser starts on the frame now
    glFlush();
    if (!fence) {
        sm_strLastError = "glFenceSync failed";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(p->mutex);
        p->fence = fence;
        p->handedOver = p->drawing;
        ++p->handedOverFrames;
    }
    p->changed.notify_all();
    p->drawing ^= 1;
    glBindFramebuffer(GL_FRAMEBUFFER, p->framebuffers[p->drawing]);
    return true;
}

// Until the X server has taken every frame handed over (or it was dropped).
void CCGLContextLinux::waitForPipeline()
{
    FramePipeline* p = m_pPipeline;
    CCStopAwaitThreads awaiting(p->awaited);
    std::unique_lock<std::mutex> lock(p->mutex);
    p->settleWanted = true;
    p->lent = true;
    p->changed.notify_all();
    p->changed.wait(lock, [p] { return p->settledFrames >= p->handedOverFrames || !p->running; });
    p->settleWanted = false;
    // (every frame settled was read; the thread is not reading)
    p->lent = false;
}

NS_CC_END
