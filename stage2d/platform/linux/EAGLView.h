#ifndef STAGE2D_PLATFORM_LINUX_EAGLVIEW_H
#define STAGE2D_PLATFORM_LINUX_EAGLVIEW_H

#include <bitset>
#include <chrono>
#include <string>
#include <vector>

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"
#include "platform/CCGL.h"

NS_CC_BEGIN

class CCES2Renderer;
class CCGLContextLinux;
class CCXTextInput;
struct CCXTypedKey;
class EAGLView;

// Colour format names a view is created with.
extern CC_DLL const char* const kEAGLColorFormatRGBA8;
extern CC_DLL const char* const kEAGLColorFormatRGB565;

// One platform touch: an id that stays the same from its began to its end or
// cancel, and its location in the view, in points, top-left origin.
struct EAGLTouch {
    int id;
    float x;
    float y;
};

// A keyboard show or hide event: the keyboard's frame before and after its
// animation in window coordinates (points, top-left origin, the screen's
// portrait axes) and the animation's length in seconds.
struct EAGLKeyboardNotification {
    enum Kind { kWillShow, kDidShow, kWillHide, kDidHide };
    Kind kind;
    CCRect beginFrame;
    CCRect endFrame;
    float duration;
};

// What a window's user does to it, beyond touches and keys: hiding it
// (minimising) and showing it again, and taking the keyboard focus away and
// back. The application layer maps these to its life cycle.
class CC_DLL EAGLWindowDelegate {
public:
    virtual ~EAGLWindowDelegate() {}
    virtual void windowDidHide() = 0;
    virtual void windowDidShow() = 0;
    virtual void windowDidLoseFocus() = 0;
    virtual void windowDidGainFocus() = 0;
};

// A platform text field laid over the view (the edit box's), which holds
// the keyboard in place of the view's own text input.
class CC_DLL EAGLTextFieldView {
public:
    virtual ~EAGLTextFieldView() {}
    virtual bool isFirstResponder() const = 0;
    // Ends the field's editing and lets the keyboard go.
    virtual bool resignFirstResponder() = 0;
    // Its editing began and has not ended: also while it opens, before it
    // holds the keyboard.
    virtual bool isEditing() const { return isFirstResponder(); }
    // The game ends: its editing ends, also an opening under way.
    virtual void endEditingAtTheEnd() { resignFirstResponder(); }
};

// Called with each frame just before it is presented, while the surface
// still holds it (a window's back buffer is undefined after the swap).
typedef void (*EAGLFrameHook)(EAGLView* pView, void* context);

// The platform view: owns the GL surface, presents frames and turns touches
// into the arrays the GL view's touch table takes.
//
// It is also the keyboard's receiver. There is no on-screen keyboard: taking
// the first responder status "shows" one of a fixed height along the bottom
// of the screen, and giving it up hides it; both post the show or hide
// notifications a real keyboard would. Typed text comes from the window's
// key events while the view has the keyboard, or from insertText /
// deleteBackward called directly (tests).
//
// The surface is off-screen unless a window is asked for (setWindowRequested)
// and an X display can be opened; then the view is an X11 window whose left
// mouse button is one finger (id 0).
//
// A view lives on the screen from its initialisation (the screen holds a
// reference) until removeFromSuperview; the last one initialised is the
// shared view.
class CC_DLL EAGLView : public CCObject {
public:
    // At most this many touches of one event are taken; the rest are ignored.
    static const int kMaxTouchesPerEvent = 10;

    static EAGLView* viewWithFrame(const CCRect& frame);
    static EAGLView* viewWithFrame(const CCRect& frame, const char* pixelFormat);
    static EAGLView* viewWithFrame(const CCRect& frame, const char* pixelFormat, GLuint depthFormat);
    static EAGLView* viewWithFrame(const CCRect& frame, const char* pixelFormat, GLuint depthFormat,
                                   bool preserveBackbuffer, void* sharegroup, bool multiSampling,
                                   unsigned int numberOfSamples);

    EAGLView();
    virtual ~EAGLView();

    // RGB565, no depth, no retained backing, no share group, no multisampling.
    bool initWithFrame(const CCRect& frame);
    bool initWithFrame(const CCRect& frame, const char* pixelFormat);
    // A view whose surface cannot be made stops the program
    // ("OpenGL ES 2.O is required.").
    bool initWithFrame(const CCRect& frame, const char* pixelFormat, GLuint depthFormat, bool preserveBackbuffer,
                       void* sharegroup, bool multiSampling, unsigned int numberOfSamples);

    static EAGLView* sharedEGLView();

    // New views open a window when one can be opened. Off by default.
    static void setWindowRequested(bool bWindow);
    static bool isWindowRequested();
    static void setWindowTitle(const char* pszTitle);
    // The frame to make a view of `frame` with, so that its window fits the
    // screen windows open on: `frame` where its pixels fit the screen's
    // usable area (the window manager's work area, else the whole screen),
    // else the largest frame of its shape, in whole pixels, that does, with
    // one log line saying so. `frame` while no window is asked for or no
    // display opens.
    static CCRect frameFittingScreen(const CCRect& frame);
    // Where the window's hide, show and focus changes go; null: nowhere.
    // Not owned.
    static void setWindowDelegate(EAGLWindowDelegate* pDelegate);
    // One hook for every view; null removes it.
    static void setFrameHook(EAGLFrameHook hook, void* context);
    // Whether new windows ask the X server to send a held key's repeats as
    // presses alone (XKB's detectable auto-repeat). On by default; off, the
    // window meets repeats as a server without it sends them: a release and
    // a press at one time.
    static void setDetectableKeyRepeatAsked(bool bAsk);

    // bounds x content scale factor, truncated
    int getWidth() const;
    int getHeight() const;

    CCSize getSurfaceSize() const { return m_obSize; }
    const char* getPixelFormat() const { return m_pszPixelFormat; }
    GLuint getDepthFormat() const { return m_uDepthFormat; }
    CCGLContextLinux* getContext() const { return m_pContext; }
    CCES2Renderer* getRenderer() const { return m_pRenderer; }
    bool isMultiSampling() const { return m_bMultiSampling; }
    void setMultiSampling(bool bMultiSampling) { m_bMultiSampling = bMultiSampling; }
    bool isKeyboardShown() const { return m_bKeyboardShown; }

    // "EAGLColorFormat565" gives GL_RGB565; any other name GL_RGBA8_OES.
    static GLenum convertPixelFormat(const char* pixelFormat);

    // Geometry of the view, in points.
    const CCRect& getFrame() const { return m_obFrame; }
    void setFrame(const CCRect& frame);
    CCRect getBounds() const;
    float getContentScaleFactor() const { return m_fContentScaleFactor; }
    void setContentScaleFactor(float scale);

    // A layout is done at the next pollEvents.
    void setNeedsLayout() { m_bNeedsLayout = true; }
    // The surface follows the bounds and scale; the director draws a frame.
    void layoutSubviews();

    // Takes the view off the screen; the screen's reference goes.
    void removeFromSuperview();

    // The text fields over the view, in the order they came; not owned. Only
    // the shared view keeps them: one that stops being shared forgets them.
    void addSubview(EAGLTextFieldView* pField);
    void removeSubview(EAGLTextFieldView* pField);
    // The game ends: the field that holds the keyboard ends its editing
    // (its handlers hear so), then any other whose editing began (one
    // opening when a handler ends the game), and from then on no field
    // takes the keyboard, so that a handler reopening its box does not
    // leave it open.
    void endEditing();
    bool isEditingEnded() const { return m_bEditingEnded; }

    // The synthesised keyboard: its height in points and the length of its
    // show and hide animations in seconds.
    static constexpr int kKeyboardHeight = 216;
    static constexpr float kKeyboardAnimationDuration = 0.25f;
    // Font size of the caret's offset above the keyboard.
    static constexpr int kSmallSystemFontSize = 12;
    // The return key style a view starts with (a "done" key).
    static constexpr int kDefaultReturnKeyType = 9;

    // Who gets keyboard input. Becoming first responder shows the keyboard
    // (will-show, then did-show); resigning hides it (will-hide, did-hide).
    // Each only when the status changes.
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return m_bFirstResponder; }
    // Drops pending composed text; true while no platform text field has
    // the keyboard.
    bool canBecomeFirstResponder();
    bool isUseUITextField() const { return m_bUseUITextField; }

    // Key input. Text is UTF-8 (NUL-terminated, or len bytes); text that is
    // not valid UTF-8 is dropped. A return key is the text "\n".
    void insertText(const char* text);
    void insertText(const char* text, int len);
    void deleteBackward();
    // Composed text (an input method's preedit) replaces the pending one;
    // it is inserted only when composition ends (unmarkText).
    void setMarkedText(const char* text);
    void unmarkText();
    bool hasMarkedText() const { return m_bHasMarkedText; }
    bool hasText() const { return false; }

    // Keyboard events: frames converted into design units and handed to the
    // IME dispatcher; did-show / did-hide set and clear the shown flag.
    void onUIKeyboardNotification(const EAGLKeyboardNotification& notification);
    // The frames a keyboard of the fixed height would report for this view
    // (shown at the bottom of the screen, hidden just below it).
    EAGLKeyboardNotification makeKeyboardNotification(EAGLKeyboardNotification::Kind kind) const;

    // Moves the view up out of the keyboard's way by distance design units
    // (no animation); 0 or less puts it back.
    void doAnimationWhenKeyboardMove(float duration, float distance);
    // Posts the kept will-show notification again, if any.
    void doAnimationWhenAnotherEditBeClicked();

    const CCRect& getCaretRect() const { return m_obCaretRect; }
    bool hasKeyboardShowNotification() const { return m_bHasKeyboardShowNotification; }
    const EAGLKeyboardNotification& getKeyboardShowNotification() const { return m_keyboardShowNotification; }
    void setKeyboardShowNotification(const EAGLKeyboardNotification* pNotification);
    int getReturnKeyType() const { return m_nReturnKeyType; }
    void setReturnKeyType(int type) { m_nReturnKeyType = type; }

    // Presents the frame. In a window, the first frame of a new layout of
    // the game's view (a new size, a new design resolution) is seen into
    // the window before this returns, and touches are mapped by the new
    // layout only from the events the window heard after that: until then
    // they land where the picture on screen shows.
    void swapBuffers();

    CCPoint convertPointFromViewToSurface(const CCPoint& point) const;
    CCRect convertRectFromViewToSurface(const CCRect& rect) const;

    // The platform's touch events; the window's mouse and tests come in here.
    void touchesBegan(const EAGLTouch* touches, int count);
    void touchesMoved(const EAGLTouch* touches, int count);
    void touchesEnded(const EAGLTouch* touches, int count);
    void touchesCancelled(const EAGLTouch* touches, int count);
    // A touch that begins while the keyboard is up only closes the keyboard
    // (a text field over the view that holds it ends its editing), and none
    // of its later phases reach the engine. A touch that began
    // before the keyboard came up (its began may have opened it) goes on
    // reaching the engine to its end.
    void handleTouchesAfterKeyboardShow();

    // Window events and a pending layout; never waits. The pointer's moves
    // read in one poll reach the touch table as one move, to the newest
    // position, ahead of whatever the window heard after them but keys,
    // which do not wait for it; presses, releases and keys are each handed
    // on, in order. After a stop only a close is heard; the window's keys
    // stay queued for the end to type (endEditing).
    void pollEvents();
    // Whether the window's keys are read the moment they come, on their own
    // thread (from the first text field that holds the keyboard on).
    bool isReadingKeys() const;
    // Whether that thread waits for the input method's server now.
    bool isWaitingForTheInputMethod() const;
    // How many keys that thread read that the window has yet to take.
    size_t keyReadingsWaiting() const;
    // How many keys that thread read with the mapping of their press (as it
    // does also while it waits for the input method), and how many readings
    // of the keyboard's mapping it made.
    unsigned long keysReadAtTheirPress() const;
    unsigned long keyMappingReadings() const;
    bool hasWindow() const;
    // The window was closed by its user, or destroyed by another client
    // (also while it was made: there never was one then).
    bool isCloseRequested() const { return m_bCloseRequested; }
    // The connection to the window's X server was lost: the window is gone,
    // or, lost while the window was made, there never was one.
    bool isDisplayLost() const;

    // RGBA8 pixels of the whole surface as last drawn, bottom row first. Read
    // before swapBuffers: a window's back buffer is undefined after it.
    std::vector<unsigned char> readPixels() const;

private:
    // The field over the view that holds the keyboard, or null.
    EAGLTextFieldView* keyboardHolder() const;
    EAGLView(const EAGLView&) = delete;
    EAGLView& operator=(const EAGLView&) = delete;

    bool setupSurface(void* sharegroup);
    void handleTouches(int phase, const EAGLTouch* touches, int count);
    void handleWindowEvent(void* xevent);
    void deliverPendingMove();
    // The game ends: the keys its window holds that were pressed before
    // reach the view (the box open then types them).
    void typeKeysBeforeTheEnd();
    // The window will not hear the button's release (it hides, or loses the
    // focus or the pointer's grab): the mouse's touch ends now, cancelled,
    // and the next press starts a new one.
    void cancelMouseTouch();
    // The window manager's close, or the window destroyed.
    bool isCloseEvent(void* xevent) const;
    int surfacePixels(float points) const;
    // `state`: the press's modifiers; `typed`: what it typed; `repeat`: the key was already down, its
    // press is the server's repeat.
    void handleKeyPress(unsigned int state, const std::vector<CCXTypedKey>& typed, bool repeat);
    // What a key press typed: its text and its key symbol (an X KeySym).
    void handleTypedKey(const std::string& text, unsigned long keysym, bool repeat);
    void dropMarkedText();

    // How the game's view maps view pixels to design points: its viewport's
    // origin and scale, and its design height (GL's y runs up from it).
    struct TouchLayout {
        float originX, originY, scaleX, scaleY, designHeight;
        bool operator==(const TouchLayout& o) const
        {
            return originX == o.originX && originY == o.originY && scaleX == o.scaleX && scaleY == o.scaleY &&
                   designHeight == o.designHeight;
        }
        bool operator!=(const TouchLayout& o) const { return !(*this == o); }
    };
    static TouchLayout currentTouchLayout();
    // A view pixel of the picture on screen, as the game's view now maps it.
    void mapToCurrentLayout(float* x, float* y) const;
    // The window's events heard before the new picture showed have all been
    // handled: touches follow the layout that picture was drawn with.
    void takeNewTouchLayout();

    CCES2Renderer* m_pRenderer = nullptr;
    CCGLContextLinux* m_pContext = nullptr;
    const char* m_pszPixelFormat = nullptr;
    GLuint m_uDepthFormat = 0;
    bool m_bPreserveBackbuffer = false;
    CCSize m_obSize;
    bool m_bMultiSampling = false;
    unsigned int m_uRequestedSamples = 0;
    bool m_bKeyboardShown = false;
    CCRect m_obOriginalRect;

    CCRect m_obFrame;
    float m_fContentScaleFactor = 1.0f;
    bool m_bNeedsLayout = false;
    // The layout gives the surface the size the window was given from
    // outside, asking nothing of the window.
    bool m_bLayoutFollowsWindow = false;
    bool m_bFirstResponder = false;
    bool m_bCloseRequested = false;
    bool m_bMouseDown = false;
    // the platform ids of the touches whose began reached the engine and
    // that have not ended: only their later phases are handed on
    std::vector<int> m_vEngineTouchIds;
    // where the mouse's touch was last heard of
    EAGLTouch m_mouseTouch = {};
    // the newest pointer move of this poll, not yet handed on
    bool m_bMovePending = false;
    EAGLTouch m_pendingMove = {};
    bool m_bWindow = false;
    // The layout of the picture in the window, which touches are mapped by;
    // known from the first frame presented.
    bool m_bShownLayoutKnown = false;
    TouchLayout m_shownLayout = {};
    // A frame of a newer layout is in the window; the events queued before
    // it showed (this many still to handle) keep the older one.
    bool m_bNewLayoutShown = false;
    TouchLayout m_newLayout = {};
    int m_nEventsBeforeNewLayout = 0;
    // The keys pressed in the window and not released, by key code: a press
    // of one of them is the server repeating it while it is held. Forgotten
    // when the window loses the focus, as their releases go elsewhere.
    std::bitset<256> m_keysDown;
    // The server sends repeats as presses alone (else as a release and a
    // press at one time).
    bool m_bDetectableKeyRepeat = false;
    // The last key event's key and time when it was a release (else 0).
    unsigned int m_uReleasedKey = 0;
    unsigned long m_releaseTime = 0;
    // Mapped once; an unmap after that is the user hiding the window.
    bool m_bWindowMapped = false;
    bool m_bWindowHidden = false;

    // what the window's keys type (its input method); made with the window
    CCXTextInput* m_pTextInput = nullptr;
    // the key being handled waits for its reading: the poll leaves it first
    // in the queue
    bool m_bKeyAwaitsReading = false;
    // the keys before the game's end are typed, their readings waited for
    // until then
    bool m_bEnding = false;
    std::chrono::steady_clock::time_point m_endReadingsUntil;

    bool m_bUseUITextField = true;
    std::vector<EAGLTextFieldView*> m_vSubviews;
    bool m_bEditingEnded = false;
    bool m_bHasMarkedText = false;
    std::string m_strMarkedText;
    CCRect m_obCaretRect;
    bool m_bHasKeyboardShowNotification = false;
    EAGLKeyboardNotification m_keyboardShowNotification = {};
    int m_nReturnKeyType = kDefaultReturnKeyType;
};

NS_CC_END

#endif
