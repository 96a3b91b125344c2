#ifndef STAGE2D_PLATFORM_LINUX_CCES2RENDERER_H
#define STAGE2D_PLATFORM_LINUX_CCES2RENDERER_H

#include <string>

#include "platform/CCGL.h"
#include "platform/linux/CCGLContextLinux.h"

NS_CC_BEGIN

// What the view asks of its drawable surface.
struct EAGLLayer {
    // an X11 window instead of the off-screen surface
    bool window = false;
    std::string title;
    // surface pixels
    int width = 0;
    int height = 0;
    // the frame stays in the surface after a swap
    bool retainedBacking = false;
    // the window already has this size (a window manager gave it): the
    // surface follows it, nothing is asked of the window
    bool followsWindow = false;
};

// The GL context and the surface behind the view. The surface's framebuffer
// is the default one (name 0), with its depth and stencil buffers, except in
// a window that draws by turns into two framebuffers of its context's own
// (see CCGLContextLinux): there the one to draw into is bound after each swap.
class CC_DLL CCES2Renderer {
public:
    // depthFormat: 0 (none), GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24_OES
    // or GL_DEPTH24_STENCIL8_OES (which brings the stencil buffer);
    // pixelFormat: GL_RGB565 or GL_RGBA8_OES. sharegroup: an EGL context to
    // share objects with, or null. A window asked for without a display falls
    // back to the off-screen surface. Null when no GL ES 2 context can be made.
    static CCES2Renderer* create(GLenum depthFormat, GLenum pixelFormat, void* sharegroup, bool multiSampling,
                                 unsigned int requestedSamples, const EAGLLayer& layer);
    ~CCES2Renderer();

    // Gives the surface the layer's size and reads the backing size back.
    // False (logged) when the surface cannot take it.
    bool resizeFromLayer(const EAGLLayer& layer);

    // Presents the frame.
    bool presentRenderbuffer();

    int getBackingWidth() const { return m_nBackingWidth; }
    int getBackingHeight() const { return m_nBackingHeight; }

    CCGLContextLinux* getContext() const { return m_pContext; }
    // A window was asked for and its X server went away (or closed the
    // connection) while it was made: the surface is the off-screen one.
    bool isWindowLost() const { return m_bWindowLost; }
    // A window was asked for and another client destroyed it while it was
    // made (a stop was asked for): the surface is the off-screen one.
    bool isWindowClosed() const { return m_bWindowClosed; }
    GLuint getDefaultFrameBuffer() const { return m_uDefaultFramebuffer; }
    GLuint getColorRenderBuffer() const { return m_uColorRenderbuffer; }
    GLuint getMsaaFrameBuffer() const { return m_uMsaaFramebuffer; }
    GLuint getMsaaColorBuffer() const { return m_uMsaaColorbuffer; }
    GLenum getDepthFormat() const { return m_eDepthFormat; }
    GLenum getPixelFormat() const { return m_ePixelFormat; }
    // Whether the surface really is multisampled, and with how many samples.
    bool isMultiSampling() const { return m_bMultiSampling; }
    int getSamplesToUse() const { return m_nSamplesToUse; }

    // class name, address and backing size
    std::string description() const;

private:
    CCES2Renderer() {}
    CCES2Renderer(const CCES2Renderer&) = delete;
    CCES2Renderer& operator=(const CCES2Renderer&) = delete;

    CCGLContextLinux* m_pContext = nullptr;
    GLenum m_eDepthFormat = 0;
    GLenum m_ePixelFormat = 0;
    bool m_bMultiSampling = false;
    int m_nSamplesToUse = 0;
    bool m_bWindowLost = false;
    bool m_bWindowClosed = false;
    // The surface's own framebuffer: EGL resolves multisampling itself, so
    // no framebuffer or renderbuffer of our own is ever made.
    GLuint m_uDefaultFramebuffer = 0;
    GLuint m_uColorRenderbuffer = 0;
    GLuint m_uMsaaFramebuffer = 0;
    GLuint m_uMsaaColorbuffer = 0;
    int m_nBackingWidth = 0;
    int m_nBackingHeight = 0;
};

// Logs every pending GL error as "OpenGL error 0x%04X in %s %d".
void ccLogPendingGLErrors(const char* where, int line);

NS_CC_END

#endif
