// What a player's keys type into the window, through the server's own
// keyboard (XTest), as any other X client on the display gets it.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cocoa/CCAutoreleasePool.h"
#include "platform/CCEGLView.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/CCXTextInputLinux.h"
#include "platform/linux/EAGLView.h"
#include "stage2d/text_input_node/IMETestSupport.h"
#include "support/EventWait.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/linux/InputMethodDisplay.h"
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

// How many entries a folder of /proc/self has (threads, descriptors).
size_t countEntries(const char* folder)
{
    size_t n = 0;
    if (DIR* dir = opendir(folder)) {
        while (dirent* entry = readdir(dir)) {
            n += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(dir);
    }
    return n;
}

// The entries once they are `most` at the most: a reading that ended lets go
// of what it held on its own thread, which a busy machine may run late (what
// leaks never comes down, and is counted after the wait).
size_t countEntriesAtMost(const char* folder, size_t most)
{
    stage2d_test::waitUntil([&] { return countEntries(folder) <= most; }, std::chrono::seconds(60),
                            std::chrono::milliseconds(10));
    return countEntries(folder);
}

// The longest time any thread of a process has waited for a processor (by
// its kernel's count, in nanoseconds) since `before` was taken; `before`
// then holds the counts of now. A thread of the server or of the window held
// that long was starved, which the method's rule cannot tell from a silent
// server.
long long longestWaitForAProcessor(pid_t pid, std::map<long, long long>* before)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    long long most = 0;
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* each = readdir(dir)) {
            if (each->d_name[0] < '0' || each->d_name[0] > '9') {
                continue;
            }
            long long ran = 0, waited = 0;
            FILE* stats = fopen((tasks + each->d_name + "/schedstat").c_str(), "re");
            const bool read = stats && fscanf(stats, "%lld %lld", &ran, &waited) == 2;
            if (stats) {
                fclose(stats);
            }
            if (!read) {
                continue;
            }
            long long& last = (*before)[std::stol(each->d_name)];
            most = std::max(most, waited - last);
            last = waited;
        }
        closedir(dir);
    }
    return most;
}

// A window with a text field holding its keyboard on a private X server, and
// a connection of the test's that presses its keys (XTest) with the focus
// given to the window; `ready` false (and the test skipped or failed) when
// that cannot be had.
struct TypingWindow {
    std::vector<std::string> log;
    RecordingIMEDelegate field{ "F", &log };
    EAGLView* pView = nullptr;
    Display* driver = nullptr;
    bool ready = false;

    explicit TypingWindow(PrivateXServer& server)
    {
        EAGLView::setWindowRequested(true);
        pView = EAGLView::viewWithFrame(CCRect(0, 0, 64, 64), kEAGLColorFormatRGBA8);
        if (!pView || !pView->hasWindow()) {
            ADD_FAILURE() << CCGLContextLinux::lastError();
            return;
        }
        field.attachWithIME();
        pView->becomeFirstResponder();
        driver = XOpenDisplay(server.display().c_str());
        int event = 0, error = 0, major = 0, minor = 0;
        if (!driver || !XTestQueryExtension(driver, &event, &error, &major, &minor)) {
            ADD_FAILURE() << "no XTest";
            return;
        }
        // (the window by its id: an input method's server has windows too)
        const Window window = static_cast<Window>(pView->getContext()->xWindow());
        stage2d_test::waitUntil([&] {
            XWindowAttributes attributes;
            return XGetWindowAttributes(driver, window, &attributes) && attributes.map_state == IsViewable;
        });
        XSetInputFocus(driver, window, RevertToParent, CurrentTime);
        XSync(driver, False);
        // the focus change heard, and the keys read on their own thread
        ready = stage2d_test::waitUntil([&] {
            pView->pollEvents();
            return pView->isReadingKeys();
        });
        EXPECT_TRUE(ready);
        log.clear();
    }
    ~TypingWindow()
    {
        if (driver) {
            XCloseDisplay(driver);
        }
        field.detachWithIME();
        if (pView) {
            pView->resignFirstResponder();
            pView->removeFromSuperview();
        }
        CCPoolManager::purgePoolManager();
        ccClearStopRequest();
        EAGLView::setWindowRequested(false);
    }
    void type(KeySym keysym)
    {
        pressKeyCode(driver, XKeysymToKeycode(driver, keysym));
        XSync(driver, False);
    }
    // Polls until `count` more lines are logged (or long past it: 30 s);
    // takes them.
    std::vector<std::string> typed(size_t count)
    {
        stage2d_test::waitUntil(
            [&] {
                pView->pollEvents();
                return log.size() >= count;
            },
            std::chrono::seconds(30));
        std::vector<std::string> lines = log;
        log.clear();
        return lines;
    }
};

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
    // the focus change heard, and the keys read on their own thread (a key
    // pressed before that is read without the input method)
    EXPECT_TRUE(stage2d_test::waitUntil([&] {
        pView->pollEvents();
        return pView->isReadingKeys();
    }));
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


// The spare code bound to `keysym` and pressed, bound until the window's
// key reading has read it (as xdotool binds one), then unbound.
void pressSpareBoundUntilRead(TypingWindow& w, KeyCode spare, KeySym keysym)
{
    KeySym bound[2] = { keysym, keysym };
    XChangeKeyboardMapping(w.driver, spare, 2, bound, 1);
    XSync(w.driver, False);
    const size_t read = w.pView->keyReadingsWaiting();
    pressKeyCode(w.driver, spare);
    XSync(w.driver, False);
    EXPECT_TRUE(stage2d_test::waitUntil([&] { return w.pView->keyReadingsWaiting() > read; }));
    KeySym none[2] = { NoSymbol, NoSymbol };
    XChangeKeyboardMapping(w.driver, spare, 2, none, 1);
    XSync(w.driver, False);
}
// A letter the keyboard lacks, bound to a spare key code just before its
// press and unbound right after, before the window reads anything (as
// xdotool, on-screen keyboards and password managers type): the window
// types the letter bound at the press, as any client reading at once does.
// The same for a dead key bound so, then a letter.
TEST(WindowTextInputTest, KeyBoundForItsPressTypesWhatWasBound)
{
    PrivateXServer server;
    if (!server.available()) {
        GTEST_SKIP() << "no Xvfb";
    }
    ScopedEnv display("DISPLAY", server.display().c_str());
    TypingWindow w(server);
    ASSERT_TRUE(w.ready);
    const KeyCode spare = mapSpareKey(w.driver, XK_eacute);
    ASSERT_NE(spare, 0);
    const auto press = [&](KeySym keysym) { pressSpareBoundUntilRead(w, spare, keysym); };
    press(XK_eacute);
    press(XK_udiaeresis);
    press(0x10065e5);
    press(XK_dead_acute);
    w.type(XK_e);
    EXPECT_EQ(w.typed(4), std::vector<std::string>({ "F:insert \xc3\xa9", "F:insert \xc3\xbc",
                                                    "F:insert \xe6\x97\xa5", "F:insert \xc3\xa9" }));
}

// Whether `log` is what typing `letters` (each bound for its press, or a
// key of the keyboard's own: `kept`) may give: the letters in their order,
// each bound one typed or missed (its reading came after its next change),
// never typed as another; every key of the keyboard's own typed.
::testing::AssertionResult typedInTheirOrder(const std::vector<std::string>& log,
                                             const std::vector<std::pair<std::string, bool>>& letters)
{
    size_t at = 0;
    for (const std::pair<std::string, bool>& letter : letters) {
        if (at < log.size() && log[at] == "F:insert " + letter.first) {
            ++at;
        } else if (letter.second) {
            return ::testing::AssertionFailure() << "\"" << letter.first << "\" missing at " << at << " of "
                                                 << ::testing::PrintToString(log);
        }
    }
    if (at != log.size()) {
        return ::testing::AssertionFailure() << "a letter typed as another at " << at << " of "
                                             << ::testing::PrintToString(log);
    }
    return ::testing::AssertionSuccess();
}

// Letters the keyboard lacks bound to a spare key code one after the other,
// each pressed while bound, as the first keys the window's reading hears, all
// reaching the server before the reading has read any (a reading late, a
// busy machine), "x" pressed after each; a spare-code letter after the
// pointer's buttons were swapped (a change of no key); and letters bound
// anew one at a time. No letter is typed as another, "x" never missed for
// the spare code's changes; the letter after the pointer's change typed;
// each change read once (the server tells of it several times, and a reader
// that read each would fall behind a busy desktop's changes).
TEST(WindowTextInputTest, KeysAreReadWithTheMappingOfTheirPress)
{
    STAGE2D_INPUT_METHOD_DISPLAY(served);
    PrivateXServer& server = *served.server;
    Display* watcher = served.watcher;
    // (bound and unbound before the window's reading starts: its first
    // changes are the letters')
    const KeyCode spare = mapSpareKey(watcher, XK_eacute);
    ASSERT_NE(spare, 0);
    KeySym none[2] = { NoSymbol, NoSymbol };
    XChangeKeyboardMapping(watcher, spare, 2, none, 1);
    XSync(watcher, False);
    {
        TypingWindow w(server);
        ASSERT_TRUE(w.ready);
        const KeyCode x = XKeysymToKeycode(w.driver, XK_x);
        const std::vector<std::pair<KeySym, const char*>> letters = {
            { XK_eacute, "\xc3\xa9" }, { XK_udiaeresis, "\xc3\xbc" }, { XK_ssharp, "\xc3\x9f" },
            { XK_oslash, "\xc3\xb8" }, { XK_aring, "\xc3\xa5" },     { XK_ae, "\xc3\xa6" },
        };
        std::vector<std::pair<std::string, bool>> expected;
        for (const auto& letter : letters) {
            KeySym bound[2] = { letter.first, letter.first };
            XChangeKeyboardMapping(w.driver, spare, 2, bound, 1);
            pressKeyCode(w.driver, spare);
            pressKeyCode(w.driver, x);
            expected.push_back({ letter.second, false });
            expected.push_back({ "x", true });
        }
        XSync(w.driver, False);
        const auto xs = [&] { return std::count(w.log.begin(), w.log.end(), "F:insert x"); };
        EXPECT_TRUE(stage2d_test::waitUntil(
            [&] {
                w.pView->pollEvents();
                return xs() == static_cast<long>(letters.size());
            },
            std::chrono::seconds(30)))
            << ::testing::PrintToString(w.log);
        EXPECT_TRUE(typedInTheirOrder(w.log, expected));
        w.log.clear();

        // the pointer's buttons swapped, then a letter bound for its press
        unsigned char map[32];
        const int buttons = XGetPointerMapping(w.driver, map, sizeof(map));
        ASSERT_GE(buttons, 3);
        std::swap(map[0], map[2]);
        ASSERT_EQ(XSetPointerMapping(w.driver, map, buttons), MappingSuccess);
        XSync(w.driver, False);
        pressSpareBoundUntilRead(w, spare, XK_eacute);
        w.type(XK_x);
        EXPECT_EQ(w.typed(2), std::vector<std::string>({ "F:insert \xc3\xa9", "F:insert x" }));

        // each change the server tells of more than once (for each of its
        // keyboards) read once: the spare code bound anew and pressed five
        // times, each key read before the next change
        const unsigned long readings = w.pView->keyMappingReadings();
        std::vector<std::string> typed;
        for (int i = 0; i < 5; ++i) {
            const std::pair<KeySym, const char*> letter =
                i % 2 ? std::make_pair(XK_udiaeresis, "\xc3\xbc") : std::make_pair(XK_eacute, "\xc3\xa9");
            KeySym rebound[2] = {letter.first, letter.first};
            XChangeKeyboardMapping(w.driver, spare, 2, rebound, 1);
            const unsigned long keysRead = w.pView->keysReadAtTheirPress();
            pressKeyCode(w.driver, spare);
            XSync(w.driver, False);
            EXPECT_TRUE(stage2d_test::waitUntil([&] { return w.pView->keysReadAtTheirPress() > keysRead; }));
            typed.push_back(std::string("F:insert ") + letter.second);
        }
        EXPECT_EQ(w.pView->keyMappingReadings() - readings, 5u);
        EXPECT_EQ(w.typed(typed.size()), typed);
    }
}

// The input method's server held at a key until it is given up, then a
// spare code bound to é and pressed, bound to ü and pressed, then "d": the
// window reads them itself. All pressed before the window reads any: é is
// typed or missed, never typed as ü. Each read by the reading thread at its
// press (it reads the keys inside its wait for the server) and its binding
// undone before the window reads it: the window types é and ü, as any client
// reading at once does.
TEST(WindowTextInputTest, KeysReadWithoutAGivenUpServerAreReadWithTheMappingOfTheirPress)
{
    STAGE2D_INPUT_METHOD_DISPLAY(served);
    InputMethodServer& im = served.im;
    PrivateXServer& server = *served.server;
    const struct {
        const char* name;
        bool readAtEachPress;
    } cases[] = {{"all pressed before the window reads", false}, {"each read at its press, then unbound", true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        LogCapture lines;
        TypingWindow w(server);
        ASSERT_TRUE(w.ready);
        const KeyCode spare = mapSpareKey(w.driver, XK_eacute);
        ASSERT_NE(spare, 0);
        w.type(XK_x);
        EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert x" }));
        im.signal(SIGSTOP);
        w.type(XK_c);
        EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert c" }));
        EXPECT_EQ(lines.count("has not answered"), 1) << lines.joined();
        for (KeySym keysym : { XK_eacute, XK_udiaeresis }) {
            KeySym bound[2] = { keysym, keysym };
            XChangeKeyboardMapping(w.driver, spare, 2, bound, 1);
            const unsigned long read = w.pView->keysReadAtTheirPress();
            pressKeyCode(w.driver, spare);
            XSync(w.driver, False);
            if (each.readAtEachPress) {
                EXPECT_TRUE(stage2d_test::waitUntil([&] { return w.pView->keysReadAtTheirPress() > read; }));
                KeySym none[2] = {NoSymbol, NoSymbol};
                XChangeKeyboardMapping(w.driver, spare, 2, none, 1);
            }
        }
        w.type(XK_d);
        EXPECT_TRUE(stage2d_test::waitUntil([&] {
            w.pView->pollEvents();
            return !w.log.empty() && w.log.back() == "F:insert d";
        }));
        EXPECT_TRUE(typedInTheirOrder(w.log, {{"\xc3\xa9", each.readAtEachPress}, {"\xc3\xbc", true}, {"d", true}}));
        im.signal(SIGCONT);
    }
}

// The input method's server (uim-xim, where installed) killed, ended,
// stopped and started again around keys: each key still types, the window's
// thread never waits for the server more than a moment, and nothing is asked
// of a method Xlib let go. Its processes are killed by id and reaped,
// whatever the test's end.
TEST(WindowTextInputTest, InputMethodServerEndingStoppingOrComingBackLeavesTheKeysTyping)
{
    STAGE2D_INPUT_METHOD_DISPLAY(served);
    PrivateXServer& server = *served.server;
    Display* watcher = served.watcher;
    const auto startServer = [&] { return served.im.start(watcher); };
    const auto endServer = [&](int signal) { served.im.end(watcher, signal); };

    LogCapture lines;
    TypingWindow w(server);
    ASSERT_TRUE(w.ready);
    w.type(XK_a);
    EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert a" }));

    // killed: the next keys type as without a method
    endServer(SIGKILL);
    w.type(XK_c);
    w.type(XK_d);
    EXPECT_EQ(w.typed(2), std::vector<std::string>({ "F:insert c", "F:insert d" }));

    // back: a dead key composes again once the method is taken up (said)
    ASSERT_TRUE(startServer());
    const auto taken = [&](int times) {
        return stage2d_test::waitUntil([&] {
            w.pView->pollEvents();
            return lines.count("a server has come") >= times;
        });
    };
    EXPECT_TRUE(taken(1));
    const KeyCode deadAcute = mapSpareKey(w.driver, XK_dead_acute);
    ASSERT_NE(deadAcute, 0);
    pressKeyCode(w.driver, deadAcute);
    w.type(XK_e);
    EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert \xc3\xa9" }));

    // ended in order: so too
    endServer(SIGTERM);
    w.type(XK_f);
    EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert f" }));

    // stopped at a key: the key types a moment later, and the window's
    // thread goes on
    ASSERT_TRUE(startServer());
    EXPECT_TRUE(taken(2));
    served.im.signal(SIGSTOP);
    w.type(XK_g);
    EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert g" }));
    w.type(XK_h);
    EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert h" }));
    // let go, it answers what it was sent: the method is taken up again at
    // the next key (said once), and the dead key composes
    served.im.signal(SIGCONT);
    EXPECT_TRUE(stage2d_test::waitUntil([&] { return !w.pView->isWaitingForTheInputMethod(); }));
    pressKeyCode(w.driver, deadAcute);
    w.type(XK_e);
    EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert \xc3\xa9" }));
    EXPECT_EQ(lines.count("answers again"), 1) << lines.joined();
    // stopped again at a key, given up, then killed and not started again:
    // said to have ended, never to answer again
    served.im.signal(SIGSTOP);
    w.type(XK_i);
    EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert i" }));
    endServer(SIGKILL);
    EXPECT_TRUE(stage2d_test::waitUntil([&] {
        w.pView->pollEvents();
        return lines.count("has ended") == 3;
    })) << lines.joined();
    w.type(XK_j);
    EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert j" }));
    EXPECT_EQ(lines.count("answers again"), 1) << lines.joined();
    // killed while the reading waits for its answer, and started again, over
    // and over: the wait ends with the server, the key types, and each
    // server in its place is taken up (a dead key composes) by the one
    // reading
    size_t threads = 0;
    for (int restart = 0; restart < 3; ++restart) {
        ASSERT_TRUE(startServer());
        EXPECT_TRUE(stage2d_test::waitUntil(
            [&] {
                w.type(XK_k);
                w.typed(1);
                return lines.count("a server has come") == 3 + restart;
            },
            std::chrono::seconds(30), std::chrono::milliseconds(50)))
            << lines.joined();
        pressKeyCode(w.driver, deadAcute);
        w.type(XK_e);
        EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert \xc3\xa9" }));
        if (restart == 0) {
            threads = countEntries("/proc/self/task");
        }
        served.im.signal(SIGSTOP);
        w.type(XK_l);
        EXPECT_TRUE(stage2d_test::waitUntil([&] { return w.pView->isWaitingForTheInputMethod(); }));
        endServer(SIGKILL);
        EXPECT_TRUE(stage2d_test::waitUntil([&] { return !w.pView->isWaitingForTheInputMethod(); }));
        EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert l" }));
    }
    EXPECT_LE(countEntriesAtMost("/proc/self/task", threads), threads);

    // a server that registers itself (on the root's list of servers) while
    // keys are read as without one is the one the keys after it go to, even
    // a silent one (stopped once it serves): the key waits for it, then types
    // without it (said). Let go, it is taken up (said to have come, not to
    // answer again) and a dead key composes; killed instead, while its
    // opening waits, it is said to have ended, never to answer again, and
    // the keys type as without one until the next server, which is taken up.
    const Window root = DefaultRootWindow(watcher);
    const Atom servers = XInternAtom(watcher, "XIM_SERVERS", False);
    XSelectInput(watcher, root, PropertyChangeMask);
    const auto startRegistered = [&] {
        XEvent seen;
        while (XCheckTypedWindowEvent(watcher, root, PropertyNotify, &seen)) {
        }
        return startServer() && stage2d_test::waitUntil([&] {
                   XSync(watcher, False);
                   bool registered = false;
                   while (XCheckTypedWindowEvent(watcher, root, PropertyNotify, &seen)) {
                       registered = registered || seen.xproperty.atom == servers;
                   }
                   return registered;
               });
    };
    for (bool continued : { true, false }) {
        const auto givenUp = lines.count("has not answered");
        const auto ended = lines.count("has ended");
        const auto came = lines.count("a server has come");
        const auto answered = lines.count("answers again");
        ASSERT_TRUE(startRegistered());
        served.im.signal(SIGSTOP);
        w.type(XK_m);
        EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert m" }));
        EXPECT_EQ(lines.count("has not answered"), givenUp + 1) << (continued ? "continued" : "killed") << "\n"
                                                                << lines.joined();
        if (continued) {
            served.im.signal(SIGCONT);
            EXPECT_TRUE(stage2d_test::waitUntil([&] { return !w.pView->isWaitingForTheInputMethod(); }));
        } else {
            endServer(SIGKILL);
            EXPECT_TRUE(stage2d_test::waitUntil([&] {
                w.pView->pollEvents();
                return lines.count("has ended") >= ended + 1;
            }));
            EXPECT_EQ(lines.count("has ended"), ended + 1) << lines.joined();
            w.type(XK_n);
            EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert n" }));
            ASSERT_TRUE(startRegistered());
        }
        pressKeyCode(w.driver, deadAcute);
        w.type(XK_e);
        EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert \xc3\xa9" }));
        EXPECT_EQ(lines.count("a server has come"), came + 1) << lines.joined();
        EXPECT_EQ(lines.count("answers again"), answered) << lines.joined();
        endServer(SIGKILL);
        EXPECT_TRUE(stage2d_test::waitUntil([&] {
            w.pView->pollEvents();
            return lines.count("has ended") >= ended + (continued ? 1 : 2);
        }));
        EXPECT_EQ(lines.count("has ended"), ended + (continued ? 1 : 2)) << lines.joined();
    }
}

// Keys typed faster than the input method's server takes them (an
// on-screen keyboard, a password manager's auto-type), held up by the server
// for longer than a key's reading is waited for, and then worked through:
// the readings reach the window one by one as they are made, none is lost or
// doubled, and the method is kept (a dead key after them composes, nothing
// says it was given up). It is given up only for its server's silence: a key
// sent to a stopped server is typed without it, with one line, and the
// server is taken up again once it answers.
TEST(WindowTextInputTest, ABurstOfKeysKeepsAServerSlowerThanTheKeys)
{
    STAGE2D_INPUT_METHOD_DISPLAY(served);
    InputMethodServer& im = served.im;
    PrivateXServer& server = *served.server;
    LogCapture lines;
    {
        TypingWindow w(server);
        ASSERT_TRUE(w.ready);
        w.type(XK_a);
        EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert a" }));
        const KeyCode deadAcute = mapSpareKey(w.driver, XK_dead_acute);
        ASSERT_NE(deadAcute, 0);

        // the keys pressed while the server is held (the window asks for
        // none of them meanwhile), for longer than a reading is waited for
        im.signal(SIGSTOP);
        std::vector<std::string> expected;
        for (int i = 0; i < 400; ++i) {
            const char letter = static_cast<char>('a' + i % 26);
            pressKeyCode(w.driver, XKeysymToKeycode(w.driver, static_cast<KeySym>(letter)));
            expected.push_back(std::string("F:insert ") + letter);
        }
        pressKeyCode(w.driver, deadAcute);
        pressKeyCode(w.driver, XKeysymToKeycode(w.driver, XK_e));
        XSync(w.driver, False);
        expected.push_back("F:insert \xc3\xa9");
        EXPECT_TRUE(stage2d_test::waitUntil([&] { return w.pView->isWaitingForTheInputMethod(); }));
        usleep(static_cast<useconds_t>(2 * CCXTextInput::kReadingWait.count() * 1000));
        // let go: the first readings reach the window while the thread has
        // most keys still to read (held again there, to count them)
        std::map<long, long long> serverWaited, ownWaited;
        longestWaitForAProcessor(im.process->pid(), &serverWaited);
        longestWaitForAProcessor(getpid(), &ownWaited);
        // (a give-up while the server or the window was kept from a processor
        // for half the wait is the machine's, not the rule's)
        const auto starved = [&] {
            const long long server = longestWaitForAProcessor(im.process->pid(), &serverWaited);
            const long long own = longestWaitForAProcessor(getpid(), &ownWaited);
            return std::max(server, own) >= CCXTextInput::kReadingWait.count() * 1000 * 1000 / 2;
        };
        im.signal(SIGCONT);
        EXPECT_TRUE(
            stage2d_test::waitUntil([&] { return w.pView->keyReadingsWaiting() > 0; }, std::chrono::seconds(60)));
        im.signal(SIGSTOP);
        // (400 letters, the dead key and its letter)
        const size_t keys = 402;
        EXPECT_LT(w.pView->keyReadingsWaiting(), keys) << "no reading reached the window before the last key's";
        im.signal(SIGCONT);
        EXPECT_EQ(w.typed(expected.size()), expected);
        if (!starved()) {
            EXPECT_EQ(lines.count("has not answered"), 0) << lines.joined();
        }

        // the reading held up by the display, not by the server (a mapping
        // change read while the display is held by another client): the
        // window asks for a dead key and its letter for longer than a
        // silent server is given, and keeps the method
        const KeyCode spare = mapSpareKey(w.driver, XK_udiaeresis);
        ASSERT_NE(spare, 0);
        std::thread holder([&] {
            Display* other = XOpenDisplay(server.display().c_str());
            if (!other) {
                return;
            }
            XGrabServer(other);
            KeySym bound[2] = { XK_odiaeresis, XK_odiaeresis };
            XChangeKeyboardMapping(other, spare, 2, bound, 1);
            pressKeyCode(other, deadAcute);
            pressKeyCode(other, XKeysymToKeycode(other, XK_e));
            XSync(other, False);
            usleep(static_cast<useconds_t>(2 * CCXTextInput::kReadingWait.count() * 1000));
            XUngrabServer(other);
            XCloseDisplay(other);
        });
        EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert \xc3\xa9" }));
        holder.join();
        if (!starved()) {
            EXPECT_EQ(lines.count("has not answered"), 0) << lines.joined();
        }

        // stopped: a key is typed without it once its silence is long
        // enough; let go, it is taken up again at a key after its answer
        const size_t givenUp = lines.count("has not answered");
        const size_t answered = lines.count("answers again");
        im.signal(SIGSTOP);
        w.type(XK_g);
        EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert g" }));
        EXPECT_EQ(lines.count("has not answered"), givenUp + 1) << lines.joined();
        im.signal(SIGCONT);
        EXPECT_TRUE(stage2d_test::waitUntil([&] { return !w.pView->isWaitingForTheInputMethod(); }));
        pressKeyCode(w.driver, deadAcute);
        w.type(XK_e);
        EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert \xc3\xa9" }));
        EXPECT_EQ(lines.count("answers again"), answered + 1) << lines.joined();
    }
}

// A compose sequence cut by a give-up: the server stopped once it has
// `Multi_key`, the `e` typed without it, the server let go, then `' x y`:
// each letter types once ("e'xy"), never the `e` again in a letter the
// server composes of it ("e\xc3\xa9xy").
TEST(WindowTextInputTest, AComposeSequenceCutByAGiveUpTypesEachLetterOnce)
{
    STAGE2D_INPUT_METHOD_DISPLAY(served);
    InputMethodServer& im = served.im;
    PrivateXServer& server = *served.server;
    {
        TypingWindow w(server);
        ASSERT_TRUE(w.ready);
        const KeyCode compose = mapSpareKey(w.driver, XK_Multi_key);
        ASSERT_NE(compose, 0);
        // (the sequence composes while the server answers)
        pressKeyCode(w.driver, compose);
        w.type(XK_e);
        w.type(XK_apostrophe);
        EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert \xc3\xa9" }));
        pressKeyCode(w.driver, compose);
        XSync(w.driver, False);
        EXPECT_TRUE(stage2d_test::waitUntil([&] {
            w.pView->pollEvents();
            return w.pView->keyReadingsWaiting() == 0 && !w.pView->isWaitingForTheInputMethod();
        }));
        im.signal(SIGSTOP);
        w.type(XK_e);
        EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert e" }));
        im.signal(SIGCONT);
        EXPECT_TRUE(stage2d_test::waitUntil([&] { return !w.pView->isWaitingForTheInputMethod(); }));
        w.type(XK_apostrophe);
        w.type(XK_x);
        w.type(XK_y);
        EXPECT_EQ(w.typed(3), std::vector<std::string>({ "F:insert '", "F:insert x", "F:insert y" }));
    }
}

// Keys pressed just before the game ends in order (its window closed, a
// signal, its Quit) are typed before the box hears its end: read through the
// server while it answers, and without it when it does not (stopped). A close
// or a signal asks for a stop, after which the window's events reach the game
// no more (the close is heard): the keys queued before it wait for the end.
TEST(WindowTextInputTest, KeysPressedBeforeTheEndAreTypedBeforeIt)
{
    STAGE2D_INPUT_METHOD_DISPLAY(served);
    InputMethodServer& im = served.im;
    PrivateXServer& server = *served.server;
    enum End { kQuit, kClose, kSignal };
    for (End end : { kQuit, kClose, kSignal }) {
        for (bool stopped : { false, true }) {
            const char* const ends[] = { "quit", "closed", "signal" };
            const std::string name = std::string(ends[end]) + (stopped ? ", server stopped" : ", server answering");
            TypingWindow w(server);
            ASSERT_TRUE(w.ready);
            w.type(XK_a);
            EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert a" })) << name;
            if (stopped) {
                im.signal(SIGSTOP);
            }
            std::vector<std::string> expected;
            for (int i = 0; i < 100; ++i) {
                const char letter = static_cast<char>('a' + i % 26);
                pressKeyCode(w.driver, XKeysymToKeycode(w.driver, static_cast<KeySym>(letter)));
                expected.push_back(std::string("F:insert ") + letter);
            }
            if (end == kClose) {
                closeWindowAsTheWindowManagerDoes(w.driver, static_cast<Window>(w.pView->getContext()->xWindow()));
            }
            XSync(w.driver, False);
            if (end == kClose) {
                EXPECT_TRUE(stage2d_test::waitUntil([] { return ccStopRequested(); })) << name;
            } else if (end == kSignal) {
                ccRequestStop();
            }
            // (the window reads none of them before the end, or reads all its
            // events after the stop)
            if (end != kQuit) {
                w.pView->pollEvents();
            }
            EXPECT_EQ(w.pView->isCloseRequested(), end == kClose) << name;
            w.pView->endEditing();
            EXPECT_EQ(w.log, expected) << name;
            if (stopped) {
                im.signal(SIGCONT);
            }
        }
    }
}

// A letter bound to a spare key code for its press and unbound before the
// input method's server hands the key back (a server a moment late): the
// letter bound at the press is typed; one whose binding changed to another
// letter before it was read is missed, not typed as that letter.
TEST(WindowTextInputTest, KeyHandedBackAfterItsBindingTypesWhatWasBound)
{
    STAGE2D_INPUT_METHOD_DISPLAY(served);
    InputMethodServer& im = served.im;
    PrivateXServer& server = *served.server;
    {
        TypingWindow w(server);
        ASSERT_TRUE(w.ready);
        w.type(XK_a);
        EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert a" }));
        const KeyCode spare = mapSpareKey(w.driver, XK_eacute);
        ASSERT_NE(spare, 0);
        // the key read and sent to a server that is held (the window's
        // thread reads nothing meanwhile), then unbound, then the server let
        // go
        im.signal(SIGSTOP);
        pressKeyCode(w.driver, spare);
        XSync(w.driver, False);
        EXPECT_TRUE(stage2d_test::waitUntil([&] { return w.pView->isWaitingForTheInputMethod(); }));
        KeySym none[2] = { NoSymbol, NoSymbol };
        XChangeKeyboardMapping(w.driver, spare, 2, none, 1);
        XSync(w.driver, False);
        im.signal(SIGCONT);
        EXPECT_TRUE(stage2d_test::waitUntil([&] { return !w.pView->isWaitingForTheInputMethod(); }));
        w.type(XK_b);
        EXPECT_EQ(w.typed(2), std::vector<std::string>({ "F:insert \xc3\xa9", "F:insert b" }));

        // bound to é for a press and to ü for the next while the server
        // holds the key before them (the reading thread waits): the first is
        // missed, as any client reading it after the change misses it, and
        // never typed as the letter of the next
        im.signal(SIGSTOP);
        w.type(XK_c);
        EXPECT_TRUE(stage2d_test::waitUntil([&] { return w.pView->isWaitingForTheInputMethod(); }));
        for (KeySym keysym : { XK_eacute, XK_udiaeresis }) {
            KeySym bound[2] = { keysym, keysym };
            XChangeKeyboardMapping(w.driver, spare, 2, bound, 1);
            pressKeyCode(w.driver, spare);
        }
        XSync(w.driver, False);
        im.signal(SIGCONT);
        EXPECT_TRUE(stage2d_test::waitUntil([&] { return !w.pView->isWaitingForTheInputMethod(); }));
        w.type(XK_d);
        EXPECT_TRUE(stage2d_test::waitUntil([&] {
            w.pView->pollEvents();
            return !w.log.empty() && w.log.back() == "F:insert d";
        }));
        // (the first read in time is é)
        const std::vector<std::string> missed = { "F:insert c", "F:insert \xc3\xbc", "F:insert d" };
        const std::vector<std::string> read = { "F:insert c", "F:insert \xc3\xa9", "F:insert \xc3\xbc",
                                                "F:insert d" };
        EXPECT_TRUE(w.log == missed || w.log == read) << ::testing::PrintToString(w.log);
    }
}

// The input method's server stopped for good before the box opens (a hung
// server): one wait and one line; the boxes closed and opened after start no
// other reading and keep the threads and descriptors as they were; the
// process's locale is its own again; a window's reading that ends lets go of
// all it held, also one waiting on that server.
TEST(WindowTextInputTest, AServerStoppedForGoodCostsOneWaitAndOneReading)
{
    STAGE2D_INPUT_METHOD_DISPLAY(served);
    InputMethodServer& im = served.im;
    PrivateXServer& server = *served.server;
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    // a window's reading begun and ended (once before, for what the first
    // window keeps for the process)
    size_t descriptors = 0;
    for (int i = 0; i < 2; ++i) {
        descriptors = countEntries("/proc/self/fd");
        TypingWindow w(server);
        ASSERT_TRUE(w.ready);
        w.type(XK_a);
        EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert a" }));
    }
    EXPECT_LE(countEntriesAtMost("/proc/self/fd", descriptors), descriptors);
    const size_t threadsBefore = countEntries("/proc/self/task");

    im.signal(SIGSTOP);
    LogCapture lines;
    {
        TypingWindow w(server);
        ASSERT_TRUE(w.ready);
        size_t threads = 0;
        for (int box = 0; box < 4; ++box) {
            if (box > 0) {
                // closed and opened again, as a game's box: the view lets the
                // keyboard go and takes it again
                w.field.detachWithIME();
                w.pView->resignFirstResponder();
                w.pView->pollEvents();
                w.pView->becomeFirstResponder();
                w.field.attachWithIME();
                w.log.clear();
            }
            w.type(XK_b);
            EXPECT_EQ(w.typed(1), std::vector<std::string>({ "F:insert b" }));
            if (box == 0) {
                threads = countEntries("/proc/self/task");
                descriptors = countEntries("/proc/self/fd");
                EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), locale);
            }
        }
        EXPECT_LE(countEntriesAtMost("/proc/self/task", threads), threads);
        EXPECT_LE(countEntriesAtMost("/proc/self/fd", descriptors), descriptors);
    }
    // the window gone, its reading is not left waiting on the server
    EXPECT_LE(countEntriesAtMost("/proc/self/task", threadsBefore), threadsBefore);
    EXPECT_EQ(lines.count("has not answered"), 1) << lines.joined();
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
