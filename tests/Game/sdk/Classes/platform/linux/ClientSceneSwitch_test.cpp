// The client in a window, switching scenes while a transition is under way,
// as a player does: a tap starts a scene's slide-in, Escape (the phone's
// Back) goes back before it ends.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Game/ClientRun.h"
#include "support/TempDir.h"
#include "support/linux/XWindowDriver.h"

namespace {

// A scene below whose taps it records with where the scene stands ("touch
// <phase> <x> <y> at <scene x>", in design units, the tap's point to tens:
// the 3D projection's conversion is good to about a unit); its first tap
// pushes a scene above through a slide-in long enough to be under way
// whatever the machine, whose Back key it records ("backClicked") and pops.
const std::string kSlideBackGame = kRecording + R"(
Application = {}
function Application.applicationDidFinishLaunching()
  local director = CCDirector:sharedDirector()
  local below = CCScene:create()
  recordOnStage(below)
  local pushed = false
  local taps = CCLayer:create()
  taps:setTouchPassThrough(false)
  taps:registerScriptTouchHandler(function(phase, x, y)
    local function tens(v) return math.floor(v / 10 + 0.5) * 10 end
    record(string.format("touch %d %d %d at %.1f", phase, tens(x), tens(y), below:getPositionX()))
    if phase == 0 and not pushed then
      pushed = true
      local above = CCScene:create()
      above:registerScriptHandler(function(event)
        if event == "enter" then record("above enters") end
      end)
      local keys = CCLayer:create()
      keys:setKeypadEnabled(true)
      keys:registerScriptKeypadHandler(function(key)
        record(key)
        director:popScene()
      end)
      above:addChild(keys)
      director:pushScene(CCTransitionSlideInL:create(60, above))
    end
    return true
  end)
  below:addChild(taps)
  director:runWithScene(below)
  record("launch")
end
)";

} // namespace

// Taps and Escape pressed twice during a slide-in: the taps go nowhere, the
// scene sliding in hears Back once and goes back; the scene below then
// stands where it stood, and a tap lands on it where it is made.
TEST(Client, BackDuringASlideInLeavesTheSceneBelowWhereATapFindsIt)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no DISPLAY: the window runs only on a display";
    }
    TempDir tmp;
    tmp.write("game/Application.lua", kSlideBackGame);
    const std::string record = tmp.path() + "home/stage2d/record.txt";
    // (Mesa's X11 driver leaves an allocation the leak check cannot name)
    ClientProcess client(tmp, { "--window", tmp.path() + "game" }, { "ASAN_OPTIONS=detect_leaks=0" });
    ASSERT_FALSE(waitForStage(record).empty()) << client.err();
    Display* x = XOpenDisplay(display);
    ASSERT_NE(x, nullptr);
    const Window window = waitForShownWindow(x);
    ASSERT_NE(window, 0u) << client.err();

    ASSERT_TRUE(clickInWindow(x, window, 100, 480)) << "the X server has no XTest";
    ASSERT_FALSE(waitForRecord(record, "above enters").empty()) << client.err();
    ASSERT_TRUE(clickInWindow(x, window, 100, 480));
    ASSERT_TRUE(pressKeyInWindow(x, window, XK_Escape));
    ASSERT_TRUE(pressKeyInWindow(x, window, XK_Escape));
    // back, or gone (a second Back that popped the last scene ends it)
    stage2d_test::waitUntil([&] { return countLines(TempDir::read(record), "on stage") == 2 || !client.running(); },
                            stage2d_test::kEventDeadline, std::chrono::milliseconds(20));
    ASSERT_EQ(countLines(TempDir::read(record), "on stage"), 2) << TempDir::read(record) << client.err();

    // the second Escape reaches no scene: the one above is leaving, the one
    // below has no keypad handler
    ASSERT_TRUE(clickInWindow(x, window, 100, 480));
    std::string text;
    ASSERT_TRUE(stage2d_test::waitUntil(
        [&] {
            text = TempDir::read(record);
            return text.find("touch 2 ", text.rfind("on stage")) != std::string::npos || !client.running();
        },
        stage2d_test::kEventDeadline, std::chrono::milliseconds(20)))
        << text << client.err();
    // the first tap's touch ended with the switch it asked for, cancelled
    // there and then; its release went nowhere
    EXPECT_EQ(lines(text), (std::vector<std::string>{ "launch", "on stage", "touch 0 100 480 at 0.0",
                                                     "touch 3 100 480 at 0.0", "above enters", "backClicked",
                                                     "on stage", "touch 0 100 480 at 0.0",
                                                     "touch 2 100 480 at 0.0" }))
        << client.err();

    XDestroyWindow(x, window);
    XSync(x, False);
    XCloseDisplay(x);
    ClientRun ended = client.wait();
    EXPECT_EQ(ended.status, 0) << ended.err;
}
