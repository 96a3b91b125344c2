/*
 * Makes the GL context and surface for a view, resizes them and presents frames. The create method
 * turns the GL format names into a surface request, and makeContext works down from a multisampled
 * window to a plain off-screen surface until one attempt succeeds. The renderer owns the resulting
 * context until its destructor. Sample count and size are taken from what the context reports
 * rather than from the request, so callers should read them back.
 */
#include "platform/linux/CCES2Renderer.h"

#include <cinttypes>
#include <cstdio>

#include "platform/CCCommon.h"

NS_CC_BEGIN

void ccLogPendingGLErrors(const char* where, int line)
{
    // bounded: a lost context may keep answering with an error
    for (int i = 0; i < 16; ++i) {
        // Each call returns one recorded error and clears it, so several pending errors need
        // several calls.
        GLenum error = glGetError();
        if (error == GL_NO_ERROR) {
            return;
        }
        CCLog("OpenGL error 0x%04X in %s %d\n", error, where, line);
    }
}

static CCGLSurfaceFormat surfaceFormatFor(GLenum depthFormat, GLenum pixelFormat, int samples)
{
    // Fields not set below keep the defaults of CCGLSurfaceFormat; a pixel format other than
    // GL_RGB565 leaves the colour bits at them.
    CCGLSurfaceFormat format;
    if (pixelFormat == GL_RGB565) {
        format.redBits = 5;
        format.greenBits = 6;
        format.blueBits = 5;
        format.alphaBits = 0;
    }
    switch (depthFormat) {
    case 0:
        format.depthBits = 0;
        format.stencilBits = 0;
        break;
    case GL_DEPTH_COMPONENT16:
        format.depthBits = 16;
        format.stencilBits = 0;
        break;
    case GL_DEPTH24_STENCIL8_OES:
        format.depthBits = 24;
        format.stencilBits = 8;
        break;
    // GL_DEPTH_COMPONENT24_OES arrives here, as does any value not listed: 24 bits of depth and no
    // stencil.
    default:
        format.depthBits = 24;
        format.stencilBits = 0;
        break;
    }
    format.samples = samples;
    return format;
}

// A multisampled surface when one can be had, else a plain one; a window
// when asked for and possible, else the off-screen surface.
static CCGLContextLinux* makeContext(const EAGLLayer& layer, GLenum depthFormat, GLenum pixelFormat, int samples,
                                     void* sharegroup, bool* windowLost, bool* windowClosed)
{
    CCGLSurfaceFormat format = surfaceFormatFor(depthFormat, pixelFormat, samples);
    format.retainedBacking = layer.retainedBacking;
    // The same request without multisampling, for the second attempt of each kind.
    CCGLSurfaceFormat plain = format;
    plain.samples = 0;
    CCGLContextLinux* pContext = nullptr;
    if (layer.window) {
        const char* title = layer.title.c_str();
        pContext = CCGLContextLinux::createWindow(layer.width, layer.height, title, format, sharegroup);
        // A second window is tried only when dropping the samples could help, not after the
        // display was lost or the window closed.
        if (!pContext && samples > 0 && !CCGLContextLinux::displayLostWhileOpening() &&
            !CCGLContextLinux::windowClosedWhileMade()) {
            pContext = CCGLContextLinux::createWindow(layer.width, layer.height, title, plain, sharegroup);
        }
        // (a lost X server is the program's to report; a window closed
        // while made, a close like any other)
        *windowLost = !pContext && CCGLContextLinux::displayLostWhileOpening();
        *windowClosed = !pContext && CCGLContextLinux::windowClosedWhileMade();
        // A lost or closed window also continues to the off-screen surface below, only without
        // this message.
        if (!pContext && !*windowLost && !*windowClosed) {
            CCLog("no window (%s); drawing off-screen", CCGLContextLinux::lastError().c_str());
        }
    }
    if (!pContext) {
        // Multisampling is asked for again here, even if the plain window has just failed too.
        pContext = CCGLContextLinux::createHeadless(layer.width, layer.height, format, sharegroup);
    }
    if (!pContext && samples > 0) {
        pContext = CCGLContextLinux::createHeadless(layer.width, layer.height, plain, sharegroup);
    }
    // Compares the request with what was obtained: 4 samples asked for and 0 in the context's
    // format gives the message.
    if (pContext && samples > 0 && pContext->getFormat().samples == 0) {
        CCLog("no multisampled surface with %d samples; drawing without multisampling", samples);
    }
    return pContext;
}

CCES2Renderer* CCES2Renderer::create(GLenum depthFormat, GLenum pixelFormat, void* sharegroup, bool multiSampling,
                                     unsigned int requestedSamples, const EAGLLayer& layer)
{
    int samples = 0;
    if (multiSampling) {
        // Limited before the cast, so a huge unsigned value cannot turn negative. With
        // multisampling on, 0 becomes 1, 4 stays 4 and 64 becomes 16; with it off, samples stays
        // 0.
        samples = requestedSamples > 16 ? 16 : static_cast<int>(requestedSamples);
        if (samples < 1) {
            samples = 1;
        }
    }
    // Both flags start false because makeContext writes them only when the layer asks for a
    // window.
    bool windowLost = false;
    bool windowClosed = false;
    CCGLContextLinux* pContext =
        makeContext(layer, depthFormat, pixelFormat, samples, sharegroup, &windowLost, &windowClosed);
    if (!pContext) {
        CCLog("cannot make a GL ES 2 context: %s", CCGLContextLinux::lastError().c_str());
        return nullptr;
    }

    CCES2Renderer* pRenderer = new CCES2Renderer();
    pRenderer->m_pContext = pContext;
    pRenderer->m_bWindowLost = windowLost;
    pRenderer->m_bWindowClosed = windowClosed;
    pRenderer->m_eDepthFormat = depthFormat;
    pRenderer->m_ePixelFormat = pixelFormat;
    // After a fall back to a plain surface this is 0, and multisampling is reported as off
    // whatever was requested.
    pRenderer->m_nSamplesToUse = pContext->getFormat().samples;
    pRenderer->m_bMultiSampling = pRenderer->m_nSamplesToUse > 0;
    if (pRenderer->m_bMultiSampling && CCGLContextLinux::hasGLExtension("GL_APPLE_framebuffer_multisample")) {
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES_APPLE, &maxSamples);
        // A maximum left at 0 by a failed query is ignored. With 8 samples and a maximum of 4, the
        // reported number becomes 4; the surface itself is not changed.
        if (maxSamples > 0 && maxSamples < pRenderer->m_nSamplesToUse) {
            pRenderer->m_nSamplesToUse = maxSamples;
        }
    }
    // Drivers without the extension reject its query; drop what it left.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    pRenderer->m_nBackingWidth = pContext->getWidth();
    pRenderer->m_nBackingHeight = pContext->getHeight();
    return pRenderer;
}

CCES2Renderer::~CCES2Renderer()
{
    CCLogDebug("deallocing %s", description().c_str());
    // The surface's framebuffer goes with the context; only objects we made
    // would need deleting, and there are none.
    if (m_pContext) {
        // Released while the object still exists, then deleted, as the renderer is its owner.
        m_pContext->releaseCurrent();
        delete m_pContext;
        m_pContext = nullptr;
    }
}

bool CCES2Renderer::resizeFromLayer(const EAGLLayer& layer)
{
    // (a lost X server is the program's to report, once)
    const bool resized = layer.followsWindow ? m_pContext->followWindowSize(layer.width, layer.height)
                                             : m_pContext->resize(layer.width, layer.height);
    // A refused size does not end the call: the size the surface really has is read back next.
    if (!resized && !m_pContext->isDisplayLost()) {
        CCLog("failed to call context");
    }
    // Must come before the two reads below, which take the context's width and height.
    m_pContext->updateSize();
    m_nBackingWidth = m_pContext->getWidth();
    m_nBackingHeight = m_pContext->getHeight();
    CCLog("stage2d: surface size: %dx%d", m_nBackingWidth, m_nBackingHeight);

    // GL keeps errors until they are read, so one raised by an earlier call can also be logged
    // here.
    ccLogPendingGLErrors(__func__, __LINE__);

    // Checks whichever framebuffer is bound now, so the context has to be current on this thread.
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        CCLog("Failed to make complete framebuffer object 0x%X", status);
        return false;
    }
    return true;
}

bool CCES2Renderer::presentRenderbuffer()
{
    return m_pContext->swapBuffers();
}

std::string CCES2Renderer::description() const
{
    char buf[96];
    // The address is padded with zeros to at least eight hex digits, 0x1234 giving 00001234;
    // longer ones are written in full.
    snprintf(buf, sizeof(buf), "<CCES2Renderer = %08" PRIxPTR " ; size = %dx%d>", reinterpret_cast<uintptr_t>(this),
             m_nBackingWidth, m_nBackingHeight);
    return buf;
}

NS_CC_END
