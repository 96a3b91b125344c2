#include "platform/linux/EAGLView.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/CCCommon.h"
#include "platform/CCDirectorHooks.h"
#include "platform/CCPlatformAssert.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCDeviceLinux.h"
#include "platform/linux/CCEGLView.h"
#include "platform/linux/CCES2Renderer.h"
#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/CCXConnectionLinux.h"
#include "platform/linux/CCXTextInputLinux.h"
#include "support/CCSaturate.h"
#include "text_input_node/CCIMEDispatcher.h"

NS_CC_BEGIN

const char* const kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";
const char* const kEAGLColorFormatRGB565 = "EAGLColorFormat565";

// The view on the screen; the screen holds one reference to it.
static EAGLView* s_pSharedView = nullptr;
static bool s_bWindowRequested = false;
static std::string s_strWindowTitle = "stage2d";
static EAGLWindowDelegate* s_pWindowDelegate = nullptr;
static EAGLFrameHook s_frameHook = nullptr;
static void* s_pFrameHookContext = nullptr;
static bool s_bDetectableKeyRepeatAsked = true;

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
    // the input method goes before the display it was opened on
    if (m_pTextInput) {
        m_pTextInput->close(m_pContext && !m_pContext->isDisplayLost());
        delete m_pTextInput;
        m_pTextInput = nullptr;
    }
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
        if (pOld) {
            pOld->m_vSubviews.clear();
        }
        CC_SAFE_RELEASE(pOld);
    }
    m_obOriginalRect = m_obFrame;
    return true;
}

bool EAGLView::setupSurface(void* sharegroup)
{
    if (m_pRenderer) {
        // the keys of the window going are read no more
        if (m_pTextInput) {
            m_pTextInput->close(!m_pContext->isDisplayLost());
            delete m_pTextInput;
            m_pTextInput = nullptr;
        }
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
    layer.retainedBacking = m_bPreserveBackbuffer;
    m_pRenderer = CCES2Renderer::create(m_uDepthFormat, convertPixelFormat(m_pszPixelFormat), sharegroup,
                                        m_bMultiSampling, m_uRequestedSamples, layer);
    CC_PLATFORM_ASSERT_MSG(m_pRenderer, "OpenGL ES 2.O is required.");
    m_pContext = m_pRenderer->getContext();
    m_bWindow = m_pContext->isWindow();
    // (destroyed while it was made: closed, as it would be a moment later)
    m_bCloseRequested = m_bCloseRequested || m_pRenderer->isWindowClosed();
    m_bWindowMapped = false;
    m_bWindowHidden = false;
    m_keysDown.reset();
    m_uReleasedKey = 0;
    m_bDetectableKeyRepeat = false;
    if (m_bWindow) {
        // focus changes, key releases and the keys down when the focus
        // comes too, beside what the window was made to report: a key held
        // is one press, however often the server repeats it and wherever it
        // was pressed
        XSigpipeGuard noSigpipe;
        Display* display = static_cast<Display*>(m_pContext->xDisplay());
        Window window = static_cast<Window>(m_pContext->xWindow());
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes)) {
            XSelectInput(display, window,
                         attributes.your_event_mask | KeyReleaseMask | FocusChangeMask | KeymapStateMask |
                             StructureNotifyMask | LeaveWindowMask);
        }
        Bool supported = False;
        if (s_bDetectableKeyRepeatAsked) {
            XkbSetDetectableAutoRepeat(display, True, &supported);
        }
        m_bDetectableKeyRepeat = supported;
    }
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

void EAGLView::setWindowDelegate(EAGLWindowDelegate* pDelegate)
{
    s_pWindowDelegate = pDelegate;
}

void EAGLView::setFrameHook(EAGLFrameHook hook, void* context)
{
    s_frameHook = hook;
    s_pFrameHookContext = hook ? context : nullptr;
}

void EAGLView::setDetectableKeyRepeatAsked(bool bAsk)
{
    s_bDetectableKeyRepeatAsked = bAsk;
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
    m_bLayoutFollowsWindow = false;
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
        m_bLayoutFollowsWindow = false;
        setNeedsLayout();
    }
}

void EAGLView::layoutSubviews()
{
    m_bNeedsLayout = false;
    const CCSize before = m_obSize;
    CCRect bounds = getBounds();
    EAGLLayer layer;
    layer.window = m_bWindow;
    layer.width = surfacePixels(bounds.size.width);
    layer.height = surfacePixels(bounds.size.height);
    layer.followsWindow = m_bLayoutFollowsWindow;
    m_bLayoutFollowsWindow = false;
    m_pRenderer->resizeFromLayer(layer);
    m_obSize = CCSizeMake(static_cast<float>(m_pRenderer->getBackingWidth()),
                          static_cast<float>(m_pRenderer->getBackingHeight()));
    // The game's view, whose frame was this surface, is laid out for the new
    // size as at launch: its design resolution shown as its policy says, and
    // touches mapped to what is drawn under them.
    CCEGLView* pGLView = CCEGLView::sharedOpenGLView();
    if (s_pSharedView == this && !m_obSize.equals(before) && pGLView->getFrameSize().equals(before)) {
        pGLView->resizeFrame(m_obSize.width, m_obSize.height);
    }

    void (*drawScene)() = ccDirectorHooks().drawScene;
    if (drawScene) {
        drawScene();
    }
}

void EAGLView::removeFromSuperview()
{
    if (s_pSharedView == this) {
        s_pSharedView = nullptr;
        m_vSubviews.clear();
        // may delete this view: the last thing done here
        release();
    }
}

void EAGLView::addSubview(EAGLTextFieldView* pField)
{
    if (pField && s_pSharedView == this &&
        std::find(m_vSubviews.begin(), m_vSubviews.end(), pField) == m_vSubviews.end()) {
        m_vSubviews.push_back(pField);
    }
}

void EAGLView::removeSubview(EAGLTextFieldView* pField)
{
    m_vSubviews.erase(std::remove(m_vSubviews.begin(), m_vSubviews.end(), pField), m_vSubviews.end());
}

bool EAGLView::becomeFirstResponder()
{
    m_bUseUITextField = false;
    if (m_bFirstResponder) {
        return true;
    }
    if (!canBecomeFirstResponder()) {
        return false;
    }
    m_bFirstResponder = true;
    if (m_pTextInput) {
        m_pTextInput->setKeyboardShown(true);
    }
    // the keyboard slides in
    onUIKeyboardNotification(makeKeyboardNotification(EAGLKeyboardNotification::kWillShow));
    onUIKeyboardNotification(makeKeyboardNotification(EAGLKeyboardNotification::kDidShow));
    return true;
}

bool EAGLView::resignFirstResponder()
{
    m_bUseUITextField = true;
    if (!m_bFirstResponder) {
        return true;
    }
    m_bFirstResponder = false;
    if (m_pTextInput) {
        m_pTextInput->setKeyboardShown(false);
    }
    dropMarkedText();
    onUIKeyboardNotification(makeKeyboardNotification(EAGLKeyboardNotification::kWillHide));
    onUIKeyboardNotification(makeKeyboardNotification(EAGLKeyboardNotification::kDidHide));
    return true;
}

// ------------------------------------------------------------------ keyboard

bool EAGLView::canBecomeFirstResponder()
{
    dropMarkedText();
    return !m_bUseUITextField;
}

void EAGLView::dropMarkedText()
{
    m_bHasMarkedText = false;
    m_strMarkedText.clear();
}

void EAGLView::insertText(const char* text)
{
    insertText(text, text ? static_cast<int>(std::strlen(text)) : 0);
}

void EAGLView::insertText(const char* text, int len)
{
    dropMarkedText();
    // the dispatcher drops empty text and text that is not valid UTF-8
    CCIMEDispatcher* pDispatcher = CCIMEDispatcher::sharedDispatcher();
    if (pDispatcher) {
        pDispatcher->dispatchInsertText(text, len);
    }
}

void EAGLView::deleteBackward()
{
    dropMarkedText();
    CCIMEDispatcher* pDispatcher = CCIMEDispatcher::sharedDispatcher();
    if (pDispatcher) {
        pDispatcher->dispatchDeleteBackward();
    }
}

void EAGLView::setMarkedText(const char* text)
{
    m_strMarkedText = text ? text : "";
    m_bHasMarkedText = true;
}

void EAGLView::unmarkText()
{
    if (!m_bHasMarkedText) {
        return;
    }
    std::string text = m_strMarkedText;
    dropMarkedText();
    CCIMEDispatcher* pDispatcher = CCIMEDispatcher::sharedDispatcher();
    if (pDispatcher) {
        pDispatcher->dispatchInsertText(text.c_str(), static_cast<int>(text.size()));
    }
}

void EAGLView::setKeyboardShowNotification(const EAGLKeyboardNotification* pNotification)
{
    m_bHasKeyboardShowNotification = pNotification != nullptr;
    m_keyboardShowNotification = pNotification ? *pNotification : EAGLKeyboardNotification{};
}

EAGLKeyboardNotification EAGLView::makeKeyboardNotification(EAGLKeyboardNotification::Kind kind) const
{
    // The keyboard along the bottom of the screen (the view's first frame),
    // bottom-left origin, in the interface's axes. In landscape the view's
    // frame keeps the screen's portrait axes, so the interface is as wide as
    // the frame is high.
    const CCRect& screen = m_obOriginalRect;
    float w = screen.size.width;
    float h = screen.size.height;
    int orientation = CCDeviceLinux::getInterfaceOrientation();
    bool bLandscape = orientation == kCCInterfaceOrientationLandscapeRight ||
                      orientation == kCCInterfaceOrientationLandscapeLeft;
    float width = bLandscape ? h : w;
    float k = static_cast<float>(kKeyboardHeight);
    CCRect shown(0, 0, width, k);
    CCRect hidden(0, -k, width, k);

    // back into the screen's own axes: the inverse of the correction made
    // when the notification arrives
    auto toScreen = [&](const CCRect& r) {
        CCRect out = r;
        switch (orientation) {
        case kCCInterfaceOrientationPortrait:
            out.origin.y = h - r.origin.y - r.size.height;
            break;
        case kCCInterfaceOrientationPortraitUpsideDown:
            out.origin.x = w - (r.origin.x + r.size.width);
            break;
        case kCCInterfaceOrientationLandscapeRight:
            out = CCRect(r.origin.y, r.origin.x, r.size.height, r.size.width);
            break;
        case kCCInterfaceOrientationLandscapeLeft:
            out = CCRect(w - r.origin.y - r.size.height, r.origin.x, r.size.height, r.size.width);
            break;
        default:
            break;
        }
        out.origin.x += screen.origin.x;
        out.origin.y += screen.origin.y;
        return out;
    };

    EAGLKeyboardNotification n;
    n.kind = kind;
    n.duration = kKeyboardAnimationDuration;
    bool bShowing = kind == EAGLKeyboardNotification::kWillShow || kind == EAGLKeyboardNotification::kDidShow;
    n.beginFrame = toScreen(bShowing ? hidden : shown);
    n.endFrame = toScreen(bShowing ? shown : hidden);
    return n;
}

void EAGLView::onUIKeyboardNotification(const EAGLKeyboardNotification& notification)
{
    // window to view coordinates
    CCRect begin = notification.beginFrame;
    CCRect end = notification.endFrame;
    begin.origin.x -= m_obFrame.origin.x;
    begin.origin.y -= m_obFrame.origin.y;
    end.origin.x -= m_obFrame.origin.x;
    end.origin.y -= m_obFrame.origin.y;
    float duration = notification.duration;
    float viewWidth = m_obFrame.size.width;
    float viewHeight = m_obFrame.size.height;

    // the screen's axes to the interface's, bottom-left origin
    switch (CCDeviceLinux::getInterfaceOrientation()) {
    case kCCInterfaceOrientationPortrait:
        begin.origin.y = viewHeight - begin.origin.y - begin.size.height;
        end.origin.y = viewHeight - end.origin.y - end.size.height;
        break;
    case kCCInterfaceOrientationPortraitUpsideDown:
        begin.origin.x = viewWidth - (begin.origin.x + begin.size.width);
        end.origin.x = viewWidth - (end.origin.x + end.size.width);
        break;
    case kCCInterfaceOrientationLandscapeRight:
        begin = CCRect(begin.origin.y, begin.origin.x, begin.size.height, begin.size.width);
        end = CCRect(end.origin.y, end.origin.x, end.size.height, end.size.width);
        viewHeight = viewWidth;
        break;
    case kCCInterfaceOrientationLandscapeLeft: {
        CCRect b = begin;
        begin = CCRect(b.origin.y, viewWidth - b.origin.x - b.size.width, b.size.height, b.size.width);
        CCRect e = end;
        end = CCRect(e.origin.y, viewWidth - e.origin.x - e.size.width, e.size.height, e.size.width);
        viewHeight = viewWidth;
        break;
    }
    default:
        break;
    }

    // points to pixels
    if (m_fContentScaleFactor == 2.0f) {
        begin = CCRect(begin.origin.x * 2, begin.origin.y * 2, begin.size.width * 2, begin.size.height * 2);
        end = CCRect(end.origin.x * 2, end.origin.y * 2, end.size.width * 2, end.size.height * 2);
    }

    // pixels to design units, counting a viewport that starts below the
    // surface
    CCEGLView* pGLView = CCEGLView::sharedOpenGLView();
    float offsetY = pGLView->getViewPortRect().origin.y;
    if (offsetY < 0.0f) {
        begin.origin.y += offsetY;
        begin.size.height -= offsetY;
        end.size.height -= offsetY;
    }
    float scaleX = pGLView->getScaleX();
    float scaleY = pGLView->getScaleY();
    if (scaleX != 0.0f && scaleY != 0.0f && std::isfinite(scaleX) && std::isfinite(scaleY)) {
        begin = CCRect(begin.origin.x / scaleX, begin.origin.y / scaleY, begin.size.width / scaleX,
                       begin.size.height / scaleY);
        end = CCRect(end.origin.x / scaleX, end.origin.y / scaleY, end.size.width / scaleX, end.size.height / scaleY);
    }

    CCIMEKeyboardNotificationInfo info;
    info.begin = begin;
    info.end = end;
    info.duration = duration;
    CCIMEDispatcher* pDispatcher = CCIMEDispatcher::sharedDispatcher();
    if (!pDispatcher) {
        return;
    }
    switch (notification.kind) {
    case EAGLKeyboardNotification::kWillShow:
        setKeyboardShowNotification(&notification);
        pDispatcher->dispatchKeyboardWillShow(info);
        break;
    case EAGLKeyboardNotification::kDidShow:
        pDispatcher->dispatchKeyboardDidShow(info);
        m_obCaretRect = CCRect(end.origin.x,
                               viewHeight - (end.origin.y + end.size.height + static_cast<float>(kSmallSystemFontSize)),
                               end.size.width, 0);
        m_bKeyboardShown = true;
        break;
    case EAGLKeyboardNotification::kWillHide:
        pDispatcher->dispatchKeyboardWillHide(info);
        break;
    case EAGLKeyboardNotification::kDidHide:
        m_obCaretRect = CCRectZero;
        pDispatcher->dispatchKeyboardDidHide(info);
        m_bKeyboardShown = false;
        break;
    }
}

void EAGLView::doAnimationWhenKeyboardMove(float duration, float distance)
{
    if (!std::isfinite(distance)) {
        return;
    }
    float d = std::max(0.0f, distance) * CCEGLView::sharedOpenGLView()->getScaleY();
    if (m_fContentScaleFactor == 2.0f) {
        d /= 2.0f;
    }
    CCRect frame = m_obOriginalRect;
    switch (CCDeviceLinux::getInterfaceOrientation()) {
    case kCCInterfaceOrientationPortrait:
        frame.origin.y -= d;
        break;
    case kCCInterfaceOrientationPortraitUpsideDown:
        frame.origin.y += d;
        break;
    case kCCInterfaceOrientationLandscapeRight:
        frame.origin.x += d;
        break;
    case kCCInterfaceOrientationLandscapeLeft:
        frame.origin.x -= d;
        break;
    default:
        // the frame stays where it is
        return;
    }
    // only the position changes: no new surface
    m_obFrame.origin = frame.origin;
}

void EAGLView::doAnimationWhenAnotherEditBeClicked()
{
    if (m_bHasKeyboardShowNotification) {
        EAGLKeyboardNotification notification = m_keyboardShowNotification;
        onUIKeyboardNotification(notification);
    }
}

void EAGLView::swapBuffers()
{
    if (s_frameHook) {
        s_frameHook(this, s_pFrameHookContext);
    }
    // (a lost display is the program's to report, once)
    if (!m_pRenderer->presentRenderbuffer() && !isDisplayLost()) {
        CCLog("cannot present the frame: %s", CCGLContextLinux::lastError().c_str());
    }
    if (!m_bWindow || s_pSharedView != this) {
        return;
    }
    const TouchLayout drawn = currentTouchLayout();
    if (!m_bShownLayoutKnown) {
        m_bShownLayoutKnown = true;
        m_shownLayout = drawn;
        return;
    }
    if (drawn == (m_bNewLayoutShown ? m_newLayout : m_shownLayout)) {
        return;
    }
    // The first frame of a new layout. Until it is in the window the player
    // sees, and taps, the last one: what the window heard until then is
    // handled as on that picture, the rest by the new layout.
    if (!m_pContext->finishPresenting()) {
        m_bNewLayoutShown = false;
        m_shownLayout = drawn;
        return;
    }
    Display* display = static_cast<Display*>(m_pContext->xDisplay());
    XSigpipeGuard noSigpipe;
    XSync(display, False);
    m_bNewLayoutShown = true;
    m_newLayout = drawn;
    m_nEventsBeforeNewLayout = XQLength(display);
}

EAGLView::TouchLayout EAGLView::currentTouchLayout()
{
    CCEGLView* pGLView = CCEGLView::sharedOpenGLView();
    const CCRect& viewport = pGLView->getViewPortRect();
    return TouchLayout{ viewport.origin.x, viewport.origin.y, pGLView->getScaleX(), pGLView->getScaleY(),
                        pGLView->getDesignResolutionSize().height };
}

void EAGLView::mapToCurrentLayout(float* x, float* y) const
{
    if (!m_bShownLayoutKnown) {
        return;
    }
    const TouchLayout now = currentTouchLayout();
    const TouchLayout& shown = m_shownLayout;
    if (now == shown || shown.scaleX == 0.0f || shown.scaleY == 0.0f) {
        return;
    }
    // the design point under the pixel in the picture on screen, where the
    // game's view now expects it (GL's y counts from the design height)
    const float designX = (*x - shown.originX) / shown.scaleX;
    const float glY = shown.designHeight - (*y - shown.originY) / shown.scaleY;
    *x = designX * now.scaleX + now.originX;
    *y = (now.designHeight - glY) * now.scaleY + now.originY;
}

void EAGLView::takeNewTouchLayout()
{
    // a move heard on the old picture goes as on it
    deliverPendingMove();
    m_bNewLayoutShown = false;
    m_shownLayout = m_newLayout;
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
    // A touch that begins while the keyboard is up only closes it. The
    // keyboard changes which touches begin in the engine, never the end of
    // one that did (its began may be what opened the keyboard).
    if (phase == kPhaseBegan && m_bKeyboardShown) {
        handleTouchesAfterKeyboardShow();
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
    int taken = 0;
    for (int i = 0; i < count; ++i) {
        const int id = touches[i].id;
        auto held = std::find(m_vEngineTouchIds.begin(), m_vEngineTouchIds.end(), id);
        if (phase == kPhaseBegan) {
            if (held == m_vEngineTouchIds.end()) {
                m_vEngineTouchIds.push_back(id);
            }
        } else if (held == m_vEngineTouchIds.end()) {
            // its began closed the keyboard, or never came
            continue;
        } else if (phase != kPhaseMoved) {
            m_vEngineTouchIds.erase(held);
        }
        ids[taken] = id;
        xs[taken] = touches[i].x * m_fContentScaleFactor;
        ys[taken] = touches[i].y * m_fContentScaleFactor;
        if (m_bWindow) {
            mapToCurrentLayout(&xs[taken], &ys[taken]);
        }
        ++taken;
    }
    if (taken == 0 && count > 0) {
        return;
    }
    count = taken;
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

EAGLTextFieldView* EAGLView::keyboardHolder() const
{
    for (EAGLTextFieldView* pField : m_vSubviews) {
        if (pField->isFirstResponder()) {
            return pField;
        }
    }
    return nullptr;
}

namespace {

// (predicates of XCheckIfEvent, the window their argument)
Bool isKeyOf(Display*, XEvent* event, XPointer window)
{
    return (event->type == KeyPress || event->type == KeyRelease) &&
           event->xkey.window == reinterpret_cast<Window>(window);
}

Bool isNoKeyOf(Display* display, XEvent* event, XPointer window)
{
    return !isKeyOf(display, event, window);
}

} // namespace

void EAGLView::typeKeysBeforeTheEnd()
{
    if (!m_bWindow || !m_pTextInput || m_pContext->isDisplayLost()) {
        return;
    }
    XSigpipeGuard noSigpipe;
    Display* display = static_cast<Display*>(m_pContext->xDisplay());
    const Window window = static_cast<Window>(m_pContext->xWindow());
    // (their readings waited for as long as a server is, at the most)
    m_bEnding = true;
    m_endReadingsUntil = std::chrono::steady_clock::now() + CCXTextInput::kReadingWait;
    // (every key the server sent until now read off the connection)
    XSync(display, False);
    XEvent event;
    while (XCheckIfEvent(display, &event, isKeyOf, reinterpret_cast<XPointer>(window))) {
        handleWindowEvent(&event);
    }
    for (const CCXTypedKey& piece : m_pTextInput->takeComposed()) {
        handleTypedKey(piece.text, piece.keysym, false);
    }
    m_bEnding = false;
}

void EAGLView::endEditing()
{
    // the keys pressed before the end are the box's
    if (!m_bEditingEnded) {
        typeKeysBeforeTheEnd();
    }
    m_bEditingEnded = true;
    if (EAGLTextFieldView* pHolder = keyboardHolder()) {
        pHolder->resignFirstResponder();
    }
    // Each field ends once; the fields are looked up again after each, as
    // its handlers may remove fields (none opens any more).
    std::vector<EAGLTextFieldView*> ended;
    for (;;) {
        EAGLTextFieldView* pNext = nullptr;
        for (EAGLTextFieldView* pField : m_vSubviews) {
            if (pField->isEditing() && std::find(ended.begin(), ended.end(), pField) == ended.end()) {
                pNext = pField;
                break;
            }
        }
        if (!pNext) {
            break;
        }
        ended.push_back(pNext);
        pNext->endEditingAtTheEnd();
    }
}

void EAGLView::handleTouchesAfterKeyboardShow()
{
    // A field over the view that holds the keyboard ends its editing, which
    // closes the keyboard. Otherwise this view is the keyboard's receiver:
    // the touch closes its keyboard and goes no further, and the engine's
    // text field that had it stays attached and reopens it when attached
    // again.
    EAGLTextFieldView* pHolder = keyboardHolder();
    if (pHolder) {
        pHolder->resignFirstResponder();
        return;
    }
    if (m_bFirstResponder) {
        resignFirstResponder();
    }
}

// ------------------------------------------------------------------ window

bool EAGLView::hasWindow() const
{
    return m_bWindow;
}

bool EAGLView::isDisplayLost() const
{
    if (m_bWindow) {
        return m_pContext->isDisplayLost();
    }
    return m_pRenderer && m_pRenderer->isWindowLost();
}

namespace {

// Whether the game hears the event in the order of the mouse's touch.
bool handsOnTheMove(const XEvent& event)
{
    switch (event.type) {
    case ButtonPress:
    case ButtonRelease:
        return event.xbutton.button == Button1;
    case ClientMessage:
    case DestroyNotify:
    case MapNotify:
    case UnmapNotify:
    case FocusIn:
    case FocusOut:
        return true;
    default:
        return false;
    }
}

} // namespace

void EAGLView::handleWindowEvent(void* pEvent)
{
    XEvent& event = *static_cast<XEvent*>(pEvent);
    // The mouse is one finger with the id 0. Its moves wait for the end of
    // the poll, the newest standing for them all, as a phone's touch moves
    // once a frame: one by one, a slow touch handler would fall behind the
    // pointer and keep the frames from being drawn. What the game hears in
    // the touch's order (a press or release, a hide or show, a change of
    // focus, a close) hands on the waiting move first; keys (a phone's keys
    // do not wait for touches) and what the game does not hear (the wheel,
    // exposures, sizes) let it wait on.
    if (event.type == MotionNotify) {
        if (m_bMouseDown) {
            m_pendingMove = { 0, event.xmotion.x / m_fContentScaleFactor, event.xmotion.y / m_fContentScaleFactor };
            m_mouseTouch = m_pendingMove;
            m_bMovePending = true;
        }
        return;
    }
    if (handsOnTheMove(event)) {
        deliverPendingMove();
    }
    switch (event.type) {
    case ButtonPress:
        if (event.xbutton.button == Button1 && !m_bMouseDown) {
            m_bMouseDown = true;
            EAGLTouch touch = { 0, event.xbutton.x / m_fContentScaleFactor, event.xbutton.y / m_fContentScaleFactor };
            m_mouseTouch = touch;
            touchesBegan(&touch, 1);
        }
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1 && m_bMouseDown) {
            m_bMouseDown = false;
            EAGLTouch touch = { 0, event.xbutton.x / m_fContentScaleFactor, event.xbutton.y / m_fContentScaleFactor };
            touchesEnded(&touch, 1);
        }
        break;
    case KeyPress: {
        // (read whatever it is, so that the reading keeps pace with the keys)
        std::vector<CCXTypedKey> typed;
        if (m_bEnding ? !m_pTextInput->keyPressBefore(&event.xkey, &typed, m_endReadingsUntil)
                      : !m_pTextInput->keyPress(&event.xkey, &typed)) {
            // its reading comes later: the key waits for it at the head of
            // the window's events
            m_bKeyAwaitsReading = true;
            break;
        }
        const unsigned int code = event.xkey.keycode;
        bool repeat = code < m_keysDown.size() && m_keysDown.test(code);
        // A server without detectable repeats sends each as a release and a
        // press at one time (not always read together).
        if (!m_bDetectableKeyRepeat && code == m_uReleasedKey && event.xkey.time == m_releaseTime) {
            repeat = true;
        }
        m_uReleasedKey = 0;
        if (code < m_keysDown.size()) {
            m_keysDown.set(code);
        }
        handleKeyPress(event.xkey.state, typed, repeat);
        break;
    }
    case KeyRelease:
        if (event.xkey.keycode < m_keysDown.size()) {
            m_keysDown.reset(event.xkey.keycode);
        }
        m_uReleasedKey = event.xkey.keycode;
        m_releaseTime = event.xkey.time;
        break;
    case ClientMessage:
        if (static_cast<unsigned long>(event.xclient.data.l[0]) == m_pContext->xDeleteWindowAtom()) {
            m_bCloseRequested = true;
        }
        break;
    case MapNotify:
        if (m_bWindowHidden) {
            m_bWindowHidden = false;
            if (s_pWindowDelegate) {
                s_pWindowDelegate->windowDidShow();
            }
        }
        m_bWindowMapped = true;
        break;
    case DestroyNotify:
        // another client destroyed the window: the game ends as if closed
        if (event.xdestroywindow.window == static_cast<Window>(m_pContext->xWindow())) {
            m_bCloseRequested = true;
        }
        break;
    case UnmapNotify: {
        // A window being destroyed is unmapped first: that is no hiding.
        // Both come of one request, so after a round trip both are here.
        Display* display = static_cast<Display*>(m_pContext->xDisplay());
        XSync(display, False);
        XEvent destroyed;
        if (XCheckTypedWindowEvent(display, event.xunmap.window, DestroyNotify, &destroyed)) {
            handleWindowEvent(&destroyed);
            break;
        }
        cancelMouseTouch();
        // the window manager unmaps a minimised window
        if (m_bWindowMapped && !m_bWindowHidden) {
            m_bWindowHidden = true;
            if (s_pWindowDelegate) {
                s_pWindowDelegate->windowDidHide();
            }
        }
        break;
    }
    case MappingNotify:
        // another client changed the keys (xmodmap, xdotool's typing)
        CCXTextInput::refreshMapping(&event);
        break;
    case FocusIn:
    case FocusOut:
        if (m_pTextInput && event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab) {
            m_pTextInput->setFocus(event.type == FocusIn);
        }
        // The releases of keys held now go elsewhere, a grab's (a window
        // manager's switcher) too: none stays down for the next press.
        if (event.type == FocusOut) {
            m_keysDown.reset();
            m_uReleasedKey = 0;
        }
        // a grab (a menu, a window being dragged) moves the focus only for
        // its length, and the pointer's own focus is not the window's
        if (event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed) {
            if (event.xfocus.detail != NotifyPointer && event.xfocus.detail != NotifyInferior) {
                if (event.type == FocusOut) {
                    cancelMouseTouch();
                }
                if (s_pWindowDelegate && event.type == FocusIn) {
                    s_pWindowDelegate->windowDidGainFocus();
                } else if (s_pWindowDelegate) {
                    s_pWindowDelegate->windowDidLoseFocus();
                }
            }
        }
        break;
    case KeymapNotify:
        // Right after each FocusIn (and EnterNotify), in the events' order:
        // the keys down now are held, also those pressed while another
        // window had the focus, so their repeats here are no press.
        // (Xlib leaves the first byte, keycodes 0-7, which no key has.)
        m_keysDown.reset();
        for (unsigned int code = 8; code < m_keysDown.size(); ++code) {
            if (event.xkeymap.key_vector[code / 8] & (1 << (code % 8))) {
                m_keysDown.set(code);
            }
        }
        break;
    case LeaveNotify:
        // another client's grab took the pointer, or the button's own grab
        // ended without its release reaching the window
        if (event.xcrossing.mode == NotifyGrab || event.xcrossing.mode == NotifyUngrab) {
            cancelMouseTouch();
        }
        break;
    case ConfigureNotify: {
        // A window manager that resized the window anyway: the view follows
        // the newest size (a drag queues many, the last of which may be the
        // one the surface has), and never asks the window for it. The
        // surface is never larger than the screen can show, whatever size
        // another client gives the window.
        Screen* screen = ScreenOfDisplay(static_cast<Display*>(m_pContext->xDisplay()), m_pContext->xScreen());
        const int width = std::min(event.xconfigure.width, WidthOfScreen(screen));
        const int height = std::min(event.xconfigure.height, HeightOfScreen(screen));
        if (event.xconfigure.window == static_cast<Window>(m_pContext->xWindow()) &&
            (m_bLayoutFollowsWindow || width != static_cast<int>(m_obSize.width) ||
             height != static_cast<int>(m_obSize.height))) {
            m_obFrame.size = CCSizeMake(width / m_fContentScaleFactor, height / m_fContentScaleFactor);
            // the window is the screen: the keyboard runs along its new bottom
            m_obOriginalRect.size = m_obFrame.size;
            m_bLayoutFollowsWindow = true;
            setNeedsLayout();
        }
        break;
    }
    default:
        break;
    }
}

void EAGLView::deliverPendingMove()
{
    // a move still waiting when the stop came goes with the rest of the input
    if (m_bMovePending) {
        m_bMovePending = false;
        if (!ccStopRequested()) {
            EAGLTouch touch = m_pendingMove;
            touchesMoved(&touch, 1);
        }
    }
}

void EAGLView::cancelMouseTouch()
{
    if (!m_bMouseDown) {
        return;
    }
    deliverPendingMove();
    m_bMouseDown = false;
    EAGLTouch touch = m_mouseTouch;
    touchesCancelled(&touch, 1);
}

bool EAGLView::isCloseEvent(void* pEvent) const
{
    const XEvent& event = *static_cast<const XEvent*>(pEvent);
    if (event.type == ClientMessage) {
        return static_cast<unsigned long>(event.xclient.data.l[0]) == m_pContext->xDeleteWindowAtom();
    }
    return event.type == DestroyNotify &&
           event.xdestroywindow.window == static_cast<Window>(m_pContext->xWindow());
}

void EAGLView::handleKeyPress(unsigned int state, const std::vector<CCXTypedKey>& typed, bool repeat)
{
    // shortcuts are neither text nor the phone's keys
    if (state & (ControlMask | Mod1Mask)) {
        return;
    }
    for (const CCXTypedKey& piece : typed) {
        handleTypedKey(piece.text, piece.keysym, repeat);
    }
}

void EAGLView::handleTypedKey(const std::string& text, unsigned long keysym, bool repeat)
{
    // The phone's Back and Menu keys, pressed once however long they are
    // held; BackSpace deletes text while the keyboard is up (repeating, as
    // typed text does) and is Back otherwise.
    if (keysym == XK_Escape || (keysym == XK_BackSpace && !m_bFirstResponder)) {
        if (ccDirectorHooks().keypadKey && !repeat) {
            ccDirectorHooks().keypadKey(1);
        }
        return;
    }
    if (keysym == XK_Menu || keysym == XK_F1) {
        if (ccDirectorHooks().keypadKey && !repeat) {
            ccDirectorHooks().keypadKey(2);
        }
        return;
    }
    // keys are typed only while the keyboard is up
    if (!m_bFirstResponder) {
        return;
    }
    if (keysym == XK_BackSpace) {
        deleteBackward();
        return;
    }
    if (keysym == XK_Return || keysym == XK_KP_Enter) {
        insertText("\n", 1);
        return;
    }
    if (!text.empty()) {
        insertText(text.data(), static_cast<int>(text.size()));
    }
}

void EAGLView::pollEvents()
{
    // a touch handler may take this view off the screen
    retain();
    if (m_bWindow && !m_pContext->isDisplayLost()) {
        XSigpipeGuard noSigpipe;
        Display* display = static_cast<Display*>(m_pContext->xDisplay());
        if (m_bNewLayoutShown && m_nEventsBeforeNewLayout <= 0) {
            takeNewTouchLayout();
        }
        if (!m_pTextInput) {
            m_pTextInput = new CCXTextInput();
            m_pTextInput->setKeyboardShown(m_bFirstResponder);
            m_pTextInput->start(display, static_cast<Window>(m_pContext->xWindow()));
        }
        const Window window = static_cast<Window>(m_pContext->xWindow());
        while (XPending(display) > 0) {
            XEvent event;
            if (ccStopRequested()) {
                // After a stop nothing more reaches the game, but a close is
                // heard; the keys pressed before it stay queued, in their
                // order, for the end to type into the box before it ends.
                if (!XCheckIfEvent(display, &event, isNoKeyOf, reinterpret_cast<XPointer>(window))) {
                    break;
                }
                if (isCloseEvent(&event)) {
                    handleWindowEvent(&event);
                }
            } else {
                XNextEvent(display, &event);
                handleWindowEvent(&event);
            }
            if (m_bKeyAwaitsReading) {
                // read again at the next poll, before what came after it
                m_bKeyAwaitsReading = false;
                XPutBackEvent(display, &event);
                break;
            }
            if (m_bNewLayoutShown && --m_nEventsBeforeNewLayout <= 0) {
                takeNewTouchLayout();
            }
        }
        // what the input method composed after the keys read (after a stop,
        // the end's)
        if (!ccStopRequested()) {
            for (const CCXTypedKey& piece : m_pTextInput->takeComposed()) {
                handleTypedKey(piece.text, piece.keysym, false);
            }
        }
        deliverPendingMove();
    }
    if (m_bNeedsLayout) {
        layoutSubviews();
    }
    release();
}

bool EAGLView::isReadingKeys() const
{
    return m_pTextInput && m_pTextInput->isReading();
}

bool EAGLView::isWaitingForTheInputMethod() const
{
    return m_pTextInput && m_pTextInput->isAskingTheServer();
}

size_t EAGLView::keyReadingsWaiting() const
{
    return m_pTextInput ? m_pTextInput->readingsWaiting() : 0;
}

unsigned long EAGLView::keysReadAtTheirPress() const
{
    return m_pTextInput ? m_pTextInput->mappingCounts().keysReadAtPress : 0;
}

unsigned long EAGLView::keyMappingReadings() const
{
    return m_pTextInput ? m_pTextInput->mappingCounts().readings : 0;
}

std::vector<unsigned char> EAGLView::readPixels() const
{
    if (!m_pContext->isCurrent()) {
        m_pContext->makeCurrent();
    }
    return m_pContext->readPixels(0, 0, m_pContext->getWidth(), m_pContext->getHeight());
}

NS_CC_END
