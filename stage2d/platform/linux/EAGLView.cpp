#include "platform/linux/EAGLView.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/CCCommon.h"
#include "platform/CCDirectorHooks.h"
#include "platform/CCPlatformAssert.h"
#include "platform/linux/CCDeviceLinux.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCES2Renderer.h"
#include "platform/linux/CCGLContextLinux.h"
#include "support/CCSaturate.h"

NS_CC_BEGIN

const char* const kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";
const char* const kEAGLColorFormatRGB565 = "EAGLColorFormat565";

// The view on the screen; the screen holds one reference to it.
static EAGLView* s_pSharedView = nullptr;
static bool s_bWindowRequested = false;
static std::string s_strWindowTitle = "stage2d";

// Largest surface side made; EGL refuses far larger ones anyway.
static const int kMaxSurfaceSide = 16384;

enum { kPhaseBegan, kPhaseMoved, kPhaseEnded, kPhaseCancelled };

EAGLView* EAGLView::viewWithFrame(const CCRect& frame)
{
    return viewWithFrame(frame, kEAGLColorFormatRGB565, 0, false, nullptr, false, 0);
}

EAGLView* EAGLView::viewWithFrame(const CCRect& frame, const char* pixelFormat)
{
    return viewWithFrame(frame, pixelFormat, 0, false, nullptr, false, 0);
}

EAGLView* EAGLView::viewWithFrame(const CCRect& frame, const char* pixelFormat, GLuint depthFormat)
{
    return viewWithFrame(frame, pixelFormat, depthFormat, false, nullptr, false, 0);
}

EAGLView* EAGLView::viewWithFrame(const CCRect& frame, const char* pixelFormat, GLuint depthFormat,
                                  bool preserveBackbuffer, void* sharegroup, bool multiSampling,
                                  unsigned int numberOfSamples)
{
    EAGLView* pView = new EAGLView();
    if (pView->initWithFrame(frame, pixelFormat, depthFormat, preserveBackbuffer, sharegroup, multiSampling,
                             numberOfSamples)) {
        pView->autorelease();
        return pView;
    }
    delete pView;
    return nullptr;
}

EAGLView::EAGLView() {}

EAGLView::~EAGLView()
{
    delete m_pRenderer;
    m_pRenderer = nullptr;
    m_pContext = nullptr;
}

bool EAGLView::initWithFrame(const CCRect& frame)
{
    return initWithFrame(frame, kEAGLColorFormatRGB565, 0, false, nullptr, false, 0);
}

bool EAGLView::initWithFrame(const CCRect& frame, const char* pixelFormat)
{
    return initWithFrame(frame, pixelFormat, 0, false, nullptr, false, 0);
}

bool EAGLView::initWithFrame(const CCRect& frame, const char* pixelFormat, GLuint depthFormat,
                             bool preserveBackbuffer, void* sharegroup, bool multiSampling,
                             unsigned int numberOfSamples)
{
    m_obFrame = frame;
    // the view keeps its own copy of the name
    m_pszPixelFormat = convertPixelFormat(pixelFormat) == GL_RGB565 ? kEAGLColorFormatRGB565 : kEAGLColorFormatRGBA8;
    m_uDepthFormat = depthFormat;
    m_bMultiSampling = multiSampling;
    m_uRequestedSamples = numberOfSamples;
    m_bPreserveBackbuffer = preserveBackbuffer;
    m_bKeyboardShown = false;
    // The screen's scale is known before the surface is made, so the first
    // surface already has its final size.
    m_fContentScaleFactor = CCDeviceLinux::getScreenScale();

    if (!setupSurface(sharegroup)) {
        return false;
    }

    if (s_pSharedView != this) {
        retain();
        EAGLView* pOld = s_pSharedView;
        s_pSharedView = this;
        CC_SAFE_RELEASE(pOld);
    }
    m_obOriginalRect = m_obFrame;
    return true;
}

bool EAGLView::setupSurface(void* sharegroup)
{
    if (m_pRenderer) {
        delete m_pRenderer;
        m_pRenderer = nullptr;
        m_pContext = nullptr;
    }
    CCRect bounds = getBounds();
    EAGLLayer layer;
    layer.window = s_bWindowRequested;
    layer.title = s_strWindowTitle;
    layer.width = surfacePixels(bounds.size.width);
    layer.height = surfacePixels(bounds.size.height);
    m_pRenderer = CCES2Renderer::create(m_uDepthFormat, convertPixelFormat(m_pszPixelFormat), sharegroup,
                                        m_bMultiSampling, m_uRequestedSamples, layer);
    CC_PLATFORM_ASSERT_MSG(m_pRenderer, "OpenGL ES 2.O is required.");
    m_pContext = m_pRenderer->getContext();
    m_bWindow = m_pContext->isWindow();
    m_bMultiSampling = m_pRenderer->isMultiSampling();
    ccLogPendingGLErrors(__func__, __LINE__);
    m_obSize = CCSizeMake(static_cast<float>(m_pRenderer->getBackingWidth()),
                          static_cast<float>(m_pRenderer->getBackingHeight()));
    return true;
}

EAGLView* EAGLView::sharedEGLView()
{
    return s_pSharedView;
}

void EAGLView::setWindowRequested(bool bWindow)
{
    s_bWindowRequested = bWindow;
}

bool EAGLView::isWindowRequested()
{
    return s_bWindowRequested;
}

void EAGLView::setWindowTitle(const char* pszTitle)
{
    s_strWindowTitle = pszTitle ? pszTitle : "";
}

int EAGLView::surfacePixels(float points) const
{
    int pixels = ccSaturateInt(static_cast<double>(points) * m_fContentScaleFactor);
    if (pixels < 1) {
        return 1;
    }
    return pixels > kMaxSurfaceSide ? kMaxSurfaceSide : pixels;
}

int EAGLView::getWidth() const
{
    return ccSaturateInt(static_cast<double>(m_obFrame.size.width) * m_fContentScaleFactor);
}

int EAGLView::getHeight() const
{
    return ccSaturateInt(static_cast<double>(m_obFrame.size.height) * m_fContentScaleFactor);
}

GLenum EAGLView::convertPixelFormat(const char* pixelFormat)
{
    if (pixelFormat && strcmp(pixelFormat, kEAGLColorFormatRGB565) == 0) {
        return GL_RGB565;
    }
    return GL_RGBA8_OES;
}

void EAGLView::setFrame(const CCRect& frame)
{
    m_obFrame = frame;
    setNeedsLayout();
}

CCRect EAGLView::getBounds() const
{
    return CCRectMake(0, 0, m_obFrame.size.width, m_obFrame.size.height);
}

void EAGLView::setContentScaleFactor(float scale)
{
    if (std::isfinite(scale) && scale > 0.0f && scale != m_fContentScaleFactor) {
        m_fContentScaleFactor = scale;
        setNeedsLayout();
    }
}

void EAGLView::layoutSubviews()
{
    m_bNeedsLayout = false;
    CCRect bounds = getBounds();
    EAGLLayer layer;
    layer.window = m_bWindow;
    layer.width = surfacePixels(bounds.size.width);
    layer.height = surfacePixels(bounds.size.height);
    m_pRenderer->resizeFromLayer(layer);
    m_obSize = CCSizeMake(static_cast<float>(m_pRenderer->getBackingWidth()),
                          static_cast<float>(m_pRenderer->getBackingHeight()));

    void (*drawScene)() = ccDirectorHooks().drawScene;
    if (drawScene) {
        drawScene();
    }
}

void EAGLView::removeFromSuperview()
{
    if (s_pSharedView == this) {
        s_pSharedView = nullptr;
        // may delete this view: the last thing done here
        release();
    }
}

bool EAGLView::becomeFirstResponder()
{
    m_bFirstResponder = true;
    return true;
}

bool EAGLView::resignFirstResponder()
{
    m_bFirstResponder = false;
    return true;
}

void EAGLView::swapBuffers()
{
    if (!m_pRenderer->presentRenderbuffer()) {
        CCLog("cannot present the frame: %s", CCGLContextLinux::lastError().c_str());
    }
}

CCPoint EAGLView::convertPointFromViewToSurface(const CCPoint& point) const
{
    CCRect bounds = getBounds();
    return CCPointMake((point.x - bounds.origin.x) / bounds.size.width * m_obSize.width,
                       (point.y - bounds.origin.y) / bounds.size.height * m_obSize.height);
}

CCRect EAGLView::convertRectFromViewToSurface(const CCRect& rect) const
{
    CCRect bounds = getBounds();
    return CCRectMake((rect.origin.x - bounds.origin.x) / bounds.size.width * m_obSize.width,
                      (rect.origin.y - bounds.origin.y) / bounds.size.height * m_obSize.height,
                      rect.size.width / bounds.size.width * m_obSize.width,
                      rect.size.height / bounds.size.height * m_obSize.height);
}

// ------------------------------------------------------------------ touches

void EAGLView::handleTouches(int phase, const EAGLTouch* touches, int count)
{
    if (m_bKeyboardShown) {
        if (phase == kPhaseBegan) {
            handleTouchesAfterKeyboardShow();
        }
        return;
    }
    if (!touches || count < 0) {
        count = 0;
    }
    // the arrays hold ten touches; the rest of a larger event is ignored
    if (count > kMaxTouchesPerEvent) {
        count = kMaxTouchesPerEvent;
    }
    int ids[kMaxTouchesPerEvent] = {};
    float xs[kMaxTouchesPerEvent] = {};
    float ys[kMaxTouchesPerEvent] = {};
    for (int i = 0; i < count; ++i) {
        ids[i] = touches[i].id;
        xs[i] = touches[i].x * m_fContentScaleFactor;
        ys[i] = touches[i].y * m_fContentScaleFactor;
    }
    CCEGLView* pGLView = CCEGLView::sharedOpenGLView();
    switch (phase) {
    case kPhaseBegan:
        pGLView->handleTouchesBegin(count, ids, xs, ys);
        break;
    case kPhaseMoved:
        pGLView->handleTouchesMove(count, ids, xs, ys);
        break;
    case kPhaseEnded:
        pGLView->handleTouchesEnd(count, ids, xs, ys);
        break;
    default:
        pGLView->handleTouchesCancel(count, ids, xs, ys);
        break;
    }
}

void EAGLView::touchesBegan(const EAGLTouch* touches, int count)
{
    handleTouches(kPhaseBegan, touches, count);
}

void EAGLView::touchesMoved(const EAGLTouch* touches, int count)
{
    handleTouches(kPhaseMoved, touches, count);
}

void EAGLView::touchesEnded(const EAGLTouch* touches, int count)
{
    handleTouches(kPhaseEnded, touches, count);
}

void EAGLView::touchesCancelled(const EAGLTouch* touches, int count)
{
    handleTouches(kPhaseCancelled, touches, count);
}

void EAGLView::handleTouchesAfterKeyboardShow()
{
    // The edit box's text field is the only thing that shows the keyboard;
    // with none of them on this view there is nothing to close.
}

// ------------------------------------------------------------------ window

bool EAGLView::hasWindow() const
{
    return m_bWindow;
}

void EAGLView::handleWindowEvent(void* pEvent)
{
    XEvent& event = *static_cast<XEvent*>(pEvent);
    // the mouse is one finger with the id 0
    switch (event.type) {
    case ButtonPress:
        if (event.xbutton.button == Button1 && !m_bMouseDown) {
            m_bMouseDown = true;
            EAGLTouch touch = { 0, event.xbutton.x / m_fContentScaleFactor, event.xbutton.y / m_fContentScaleFactor };
            touchesBegan(&touch, 1);
        }
        break;
    case MotionNotify:
        if (m_bMouseDown) {
            EAGLTouch touch = { 0, event.xmotion.x / m_fContentScaleFactor, event.xmotion.y / m_fContentScaleFactor };
            touchesMoved(&touch, 1);
        }
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1 && m_bMouseDown) {
            m_bMouseDown = false;
            EAGLTouch touch = { 0, event.xbutton.x / m_fContentScaleFactor, event.xbutton.y / m_fContentScaleFactor };
            touchesEnded(&touch, 1);
        }
        break;
    case ClientMessage:
        if (static_cast<unsigned long>(event.xclient.data.l[0]) == m_pContext->xDeleteWindowAtom()) {
            m_bCloseRequested = true;
        }
        break;
    case ConfigureNotify:
        // a window manager that resized the window anyway: the view follows
        if (event.xconfigure.width != static_cast<int>(m_obSize.width) ||
            event.xconfigure.height != static_cast<int>(m_obSize.height)) {
            m_obFrame.size = CCSizeMake(event.xconfigure.width / m_fContentScaleFactor,
                                        event.xconfigure.height / m_fContentScaleFactor);
            setNeedsLayout();
        }
        break;
    default:
        break;
    }
}

void EAGLView::pollEvents()
{
    // a touch handler may take this view off the screen
    retain();
    if (m_bWindow) {
        Display* display = static_cast<Display*>(m_pContext->xDisplay());
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            handleWindowEvent(&event);
        }
    }
    if (m_bNeedsLayout) {
        layoutSubviews();
    }
    release();
}

std::vector<unsigned char> EAGLView::readPixels() const
{
    if (!m_pContext->isCurrent()) {
        m_pContext->makeCurrent();
    }
    return m_pContext->readPixels(0, 0, m_pContext->getWidth(), m_pContext->getHeight());
}

NS_CC_END
