#ifndef STAGE2D_PLATFORM_LINUX_CCGLCONTEXTLINUX_H
#define STAGE2D_PLATFORM_LINUX_CCGLCONTEXTLINUX_H

#include <atomic>
#include <string>
#include <vector>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

class CCThreadIds;

// Bits of the drawing surface. Asked for when creating a context; the context
// reports what EGL actually gave.
struct CCGLSurfaceFormat {
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 8;
    // 0: no multisampling
    int samples = 0;
    // The frame stays in the surface after a swap. Without it a window may
    // draw each frame into another buffer while the last one is shown.
    bool retainedBacking = false;
};

// An OpenGL ES 2.0 context with its drawing surface, made through EGL: the
// one EGL layer of the engine.
// Headless: Mesa's surfaceless platform with an off-screen pbuffer (RGBA8,
// depth 24, stencil 8, no multisampling by default).
// Window: an X11 window on the default display. The context draws into an
// off-screen pbuffer like a headless one and each swap hands the frame to
// the window through an image: a shared-memory one where the X server
// allows it (a local server), else one sent through the X connection, as
// Mesa's software EGL window surfaces send theirs; on a screen without a
// visual of 8-bit red, green and blue in four bytes a pixel (16 bits without
// Composite) the image's pixels are made from the frame's. Only a screen
// without a TrueColor visual gets an EGL window surface (Mesa's, which
// crashes when the server goes away while it is made or used, so the
// connection is checked right before).
// An image window without retained backing or multisampling draws its
// frames by turns into two framebuffers of its own, and a thread of the
// context shows each once the driver has finished it (converting its pixels
// where the screen's are others), through an X connection of its own: a swap
// returns as soon as the frame is handed over, as on a GPU, and the next
// frame is computed while the rasteriser is still drawing the last one.
// A window's close by the window manager, or its destruction by another
// client, asks for a stop (ccRequestStop) at once, from a thread of the
// context's own, as SIGTERM does, so that a script the main thread is stuck
// in hears it; the events stay for the main thread's event handling. A
// window destroyed while it is made is no window, and a stop too.
// A window whose X server goes away (it ended, or closed the connection)
// stays usable: its frames go nowhere and isDisplayLost() says so; neither
// the main thread nor the context's own ends the process.
class CC_DLL CCGLContextLinux {
public:
    ~CCGLContextLinux();

    // Null, with the reason in lastError(), when EGL cannot give a context.
    static CCGLContextLinux* createHeadless(int width, int height);
    // With the surface format asked for and an optional EGL context to share
    // objects with (null: none).
    static CCGLContextLinux* createHeadless(int width, int height, const CCGLSurfaceFormat& format,
                                            void* shareContext);
    // Opens the X display named by DISPLAY and a window of that many pixels.
    // Null when there is no display or EGL cannot draw into it.
    static CCGLContextLinux* createWindow(int width, int height, const char* title,
                                          const CCGLSurfaceFormat& format, void* shareContext);
    static const std::string& lastError();
    // Whether the GL library can be set up: before its first call, which
    // lists its drivers for the rest of the process, a shortage of memory
    // that would leave the list empty is waited out (a start's time at most,
    // or until a stop, said); false, with the reason in lastError(), when it
    // was not. Both ways to a context ask it first; a program that must know
    // before it makes anything asks itself.
    static bool awaitLibrary();
    // Whether the X display named by DISPLAY takes a connection, for a
    // program that wants to know before it starts anything; the connection
    // is kept for the next window made there. False with the reason in
    // lastError(): no server, the server's refusal, or a lost connection.
    static bool canOpenDisplay();
    // The last canOpenDisplay or createWindow failed because the X server
    // went away, or closed the connection, while it ran.
    static bool displayLostWhileOpening() { return sm_bDisplayLostWhileOpening; }
    // The last createWindow made no window because another client destroyed
    // it while it was made: a close, for which a stop was asked, as for a
    // window destroyed later.
    static bool windowClosedWhileMade() { return sm_bWindowClosedWhileMade; }
    // A connection (a Display*) to the X display of that name, DISPLAY when
    // null; asked for again while a busy server turns it away, never when it
    // refuses the connection. Null, with the reason in lastError(), when
    // there is no such display, it refuses, or the connection is lost while
    // it opens. A failed request or a lost server on it never ends the
    // process: the request's result says it failed, and once the connection
    // is lost every later call returns at once.
    static void* openDisplay(const char* name);
    // A display's name (DISPLAY when null) as a line may quote it: a long
    // one shortened, control characters as '?'.
    static std::string displayNameInLine(const char* name);
    // Whether the current context's extension string names the extension.
    static bool hasGLExtension(const char* name);

    bool makeCurrent();
    bool isCurrent() const;
    // Leaves no context current when this one is.
    void releaseCurrent();
    bool swapBuffers();
    // Waits until every frame swapped so far has reached the X server (its
    // image copied into the window); at once headless. False when the
    // connection to the server was lost.
    bool finishPresenting();

    // Gives the surface a new size: a new pbuffer headless, a resized window
    // otherwise. The context stays current. False when EGL refuses.
    bool resize(int width, int height);
    // The window was given that size from outside (a window manager): the
    // surface follows, and nothing is asked of the X server, which may
    // already have a newer size for it. As resize() headless.
    bool followWindowSize(int width, int height);

    // The surface's size as EGL reports it now (a window manager may have
    // changed a window's size).
    int getWidth() const { return m_nWidth; }
    int getHeight() const { return m_nHeight; }
    void updateSize();

    // What EGL gave for the surface.
    const CCGLSurfaceFormat& getFormat() const { return m_format; }

    // RGBA8 pixels of a rectangle of the current surface, bottom row first
    // (GL order).
    std::vector<unsigned char> readPixels(int x, int y, int width, int height) const;

    void* eglDisplay() const { return m_display; }
    void* eglContext() const { return m_context; }

    bool isWindow() const { return m_xDisplay != nullptr; }
    // A window presented through a shared-memory image.
    bool isSharedMemoryWindow() const { return m_bImageWindow && m_bSharedMemory; }
    // A window whose frames are shown by the context's own thread.
    bool isPipelined() const { return m_pPipeline != nullptr; }
    // Around a wait of the main thread's that makes no GL call: the frame
    // thread may use GL meanwhile (the driver takes calls on one context at
    // a time), and has finished with it once takeBackGL() returns.
    void lendGL();
    void takeBackGL();
    // X11 handles of a window context (null / 0 headless).
    void* xDisplay() const { return m_xDisplay; }
    unsigned long xWindow() const { return m_xWindow; }
    // The WM_DELETE_WINDOW atom the window asks the window manager for.
    unsigned long xDeleteWindowAtom() const { return m_xDeleteAtom; }
    // The number of the X screen the window is on.
    int xScreen() const { return m_nXScreen; }
    // The window's connection to its X server, or the one its frames are
    // shown through, was lost. Safe to ask from any thread.
    bool isDisplayLost() const { return m_bDisplayLost.load(); }

    // The threads the GL driver started (its rasteriser's), which the main
    // thread's GL calls and a frame handed over wait for.
    static const CCThreadIds& driverThreads();

private:
    CCGLContextLinux() {}
    CCGLContextLinux(const CCGLContextLinux&) = delete;
    CCGLContextLinux& operator=(const CCGLContextLinux&) = delete;

    // The context's parts, a file each: the context itself
    // (CCGLContextLinux.cpp), the X window (CCGLWindowLinux.cpp), its
    // shared-memory image (CCSharedImageLinux), the frame pipeline
    // (CCFramePipelineLinux.cpp); what they share: the X connections
    // (CCXConnectionLinux, openDisplay's file too) and EGL's configs
    // (CCEGLConfigLinux).

    static std::string sm_strLastError;
    static bool sm_bDisplayLostWhileOpening;
    static bool sm_bWindowClosedWhileMade;
    // Keeps the reason a call failed (and EGL's error, if any); false.
    static bool fail(const char* what);
    // No config of the format for that kind of surface.
    static void refuseFormat(const char* surface, const CCGLSurfaceFormat& want);
    // The X server is gone; false.
    static bool refuseLostDisplay();
    // The X server went while a window was made; null.
    static CCGLContextLinux* lostWhileMade();
    // Waits until the X server has handled the connection's requests so
    // far: false, with the reason in lastError(), when the connection was
    // lost or one of the requests since resetFailedXRequests() failed (the
    // first, named, as the server's refusal of `what`).
    static bool checkXRequests(void* xdpy, const std::atomic<bool>& lost, const char* what);
    bool resizePbuffer(int width, int height);

    // the window
    // The two ways to a window, on a connection whose loss sets `lost`
    // while they run. The first leaves the connection open when it fails,
    // with *tryEGL set when EGL's window surface might still do (no frame
    // visual, no off-screen surface of the format); the second closes it.
    static CCGLContextLinux* createImageWindow(void* xdpy, int width, int height, const char* title,
                                               const CCGLSurfaceFormat& format, void* shareContext,
                                               std::atomic<bool>* lost, bool* tryEGL);
    static CCGLContextLinux* createEGLWindow(void* xdpy, int width, int height, const char* title,
                                             const CCGLSurfaceFormat& format, void* shareContext,
                                             std::atomic<bool>* lost);
    // Makes the window of the given visual (an XVisualInfo*), mapped; false
    // with the reason when the server refused a request of it or the
    // connection was lost.
    bool makeXWindow(void* visualInfo, int width, int height, const char* title, const std::atomic<bool>& lost);
    // Whether the window's making failed because another client destroyed
    // the window (then with that reason in lastError()).
    bool closedWhileMade(const std::atomic<bool>& lost);
    void freeXWindow(bool connectionLost);
    // `ask`: the window is given the size; else it has it already.
    bool resizeWindow(int width, int height, bool ask);
    bool resizeSurface(int width, int height, bool askWindow);

    // the shared-memory image
    struct SharedImage;
    // The pipeline when it can be had, else an image on the window's own
    // connection.
    bool makeSharedImage(int width, int height);
    static SharedImage* newSharedImage(void* connection, unsigned long window, int width, int height,
                                       bool sharedMemory);
    static SharedImage* finishImage(SharedImage* shm, int width);
    static void deleteSharedImage(SharedImage* shm, bool connectionLost);
    void freeSharedImage();
    bool presentSharedImage();

    // The window manager's close (WM_DELETE_WINDOW) and the window's
    // destruction heard off the main thread, while it does not read the
    // window's events (a script that does not return): a stop is asked for.
    struct CloseWatcher;
    void startCloseWatcher();
    void stopCloseWatcher();

    // the frame pipeline
    struct FramePipeline;
    // The thread's image in shared memory, or sent through its connection.
    bool startPipeline(int width, int height, bool sharedMemory);
    void stopPipeline();
    bool handOverFrame();
    void waitForPipeline();

    void* m_display = nullptr;
    void* m_config = nullptr;
    void* m_context = nullptr;
    void* m_surface = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    CCGLSurfaceFormat m_format;

    void* m_xDisplay = nullptr;
    unsigned long m_xWindow = 0;
    unsigned long m_xColormap = 0;
    unsigned long m_xDeleteAtom = 0;
    int m_nXScreen = 0;
    bool m_bSaverSuspended = false; // the window holds the screen saver off

    // frames drawn off-screen and shown through an image, in shared memory
    // or not
    bool m_bImageWindow = false;
    bool m_bSharedMemory = false;
    SharedImage* m_pShm = nullptr;
    FramePipeline* m_pPipeline = nullptr;
    CloseWatcher* m_pCloseWatcher = nullptr;
    // set by Xlib's handler on whichever thread meets the loss
    std::atomic<bool> m_bDisplayLost{ false };
};

NS_CC_END

#endif
