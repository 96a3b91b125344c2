// What a player's keys type into the window, through the server's own
// keyboard (XTest), as any other X client on the display gets it.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "cocoa/CCAutoreleasePool.h"
#include "platform/CCEGLView.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/CCXTextInputLinux.h"
#include "platform/linux/EAGLView.h"
#include "stage2d/text_input_node/IMETestSupport.h"
#include "support/EventWait.h"
#include "support/ScopedEnv.h"
#include "support/linux/PrivateXServer.h"
#include "support/linux/XWindowDriver.h"

using namespace stage2d;
using namespace stage2d::test;

namespace window_text_input_test {

// A key code the server's keyboard leaves without symbols, given `keysym`
// (as xdotool does for a key the keyboard lacks); 0 when none is free.
KeyCode mapSpareKey(Display* display, KeySym keysym)
{
    int low = 0, high = 0, perCode = 0;
    XDisplayKeycodes(display, &low, &high);
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perCode);
    KeyCode spare = 0;
    for (int code = high; code >= low && !spare; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i) {
            empty = empty && map[(code - low) * perCode + i] == NoSymbol;
        }
        if (empty) {
            spare = static_cast<KeyCode>(code);
        }
    }
    XFree(map);
    if (spare) {
        KeySym syms[2] = { keysym, keysym };
        XChangeKeyboardMapping(display, spare, 2, syms, 1);
        XSync(display, False);
    }
    return spare;
}

void pressKeyCode(Display* display, KeyCode code)
{
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
}

// The keypad's digits with Num Lock on, and a dead key then a letter (the
// dead key mapped while the window runs): the window types "12." and "é".
TEST(WindowTextInputTest, KeypadDigitsAndDeadKeysTypeWhatOtherClientsGet)
{
    PrivateXServer server;
    if (!server.available()) {
        GTEST_SKIP() << "no Xvfb";
    }
    ScopedEnv display("DISPLAY", server.display().c_str());
    EAGLView::setWindowRequested(true);
    EAGLView* pView = EAGLView::viewWithFrame(CCRect(0, 0, 64, 64), kEAGLColorFormatRGBA8);
    ASSERT_TRUE(pView && pView->hasWindow()) << CCGLContextLinux::lastError();
    std::vector<std::string> log;
    RecordingIMEDelegate field("F", &log);
    ASSERT_TRUE(field.attachWithIME());
    pView->becomeFirstResponder();

    Display* driver = XOpenDisplay(server.display().c_str());
    ASSERT_NE(driver, nullptr);
    Window window = waitForShownWindow(driver);
    ASSERT_NE(window, 0u);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(driver, &event, &error, &major, &minor));
    XSetInputFocus(driver, window, RevertToParent, CurrentTime);
    XSync(driver, False);
    // the focus change is heard first
    for (int i = 0; i < 5; ++i) {
        pView->pollEvents();
    }
    log.clear();

    const KeyCode numLock = XKeysymToKeycode(driver, XK_Num_Lock);
    ASSERT_NE(numLock, 0);
    pressKeyCode(driver, numLock);
    for (KeySym key : { XK_KP_1, XK_KP_2, XK_KP_Decimal }) {
        pressKeyCode(driver, XKeysymToKeycode(driver, key));
    }
    pressKeyCode(driver, numLock);
    XSync(driver, False);
    const std::vector<std::string> keypad = { "F:insert 1", "F:insert 2", "F:insert ." };
    EXPECT_TRUE(stage2d_test::waitUntil([&] {
        pView->pollEvents();
        return log.size() >= keypad.size();
    }));
    EXPECT_EQ(log, keypad);

    log.clear();
    const KeyCode deadAcute = mapSpareKey(driver, XK_dead_acute);
    ASSERT_NE(deadAcute, 0);
    pressKeyCode(driver, deadAcute);
    pressKeyCode(driver, XKeysymToKeycode(driver, XK_e));
    pressKeyCode(driver, XKeysymToKeycode(driver, XK_a));
    XSync(driver, False);
    const std::vector<std::string> composed = { "F:insert \xc3\xa9", "F:insert a" };
    EXPECT_TRUE(stage2d_test::waitUntil([&] {
        pView->pollEvents();
        return log.size() >= composed.size();
    }));
    EXPECT_EQ(log, composed);

    XCloseDisplay(driver);
    ASSERT_TRUE(field.detachWithIME());
    pView->resignFirstResponder();
    pView->removeFromSuperview();
    CCPoolManager::purgePoolManager();
    ccClearStopRequest();
    EAGLView::setWindowRequested(false);
}

// Without an input method, a key symbol types its own character; the
// keypad its digits and signs; keys that name no character type nothing.
TEST(WindowTextInputTest, KeySymbolsTypeTheirOwnCharacters)
{
    struct Case {
        KeySym keysym;
        const char* text;
    } cases[] = {
        { XK_a, "a" },          { XK_E, "E" },        { XK_eacute, "\xc3\xa9" }, { 0x10020ac, "\xe2\x82\xac" },
        { XK_KP_7, "7" },       { XK_KP_Decimal, "." }, { XK_KP_Add, "+" },       { XK_KP_Enter, "" },
        { XK_dead_acute, "" },  { XK_Shift_L, "" },   { XK_Return, "" },         { 0x100d800, "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ccKeySymText(c.keysym), c.text) << std::hex << c.keysym;
    }
}

} // namespace window_text_input_test
