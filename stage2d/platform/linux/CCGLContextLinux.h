#ifndef STAGE2D_PLATFORM_LINUX_CCGLCONTEXTLINUX_H
#define STAGE2D_PLATFORM_LINUX_CCGLCONTEXTLINUX_H

#include <string>
#include <vector>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// An OpenGL ES 2.0 context with its drawing surface, made through EGL.
// Headless: Mesa's surfaceless platform with an off-screen pbuffer (RGBA8,
// depth 24, stencil 8, no multisampling).
class CC_DLL CCGLContextLinux {
public:
    ~CCGLContextLinux();

    // Null, with the reason in lastError(), when EGL cannot give a context.
    static CCGLContextLinux* createHeadless(int width, int height);
    static const std::string& lastError();

    bool makeCurrent();
    bool swapBuffers();

    int getWidth() const { return m_nWidth; }
    int getHeight() const { return m_nHeight; }

    // RGBA8 pixels of a rectangle of the current surface, bottom row first
    // (GL order).
    std::vector<unsigned char> readPixels(int x, int y, int width, int height) const;

    void* eglDisplay() const { return m_display; }
    void* eglContext() const { return m_context; }

private:
    CCGLContextLinux() {}

    void* m_display = nullptr;
    void* m_context = nullptr;
    void* m_surface = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

NS_CC_END

#endif
