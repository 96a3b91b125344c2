// The client in a window, played with a finger held down while its scene
// leaves the stage or its window hides: what the finger held lets go, and
// the next touches are taken as a player makes them.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Game/ClientRun.h"
#include "Game/WindowedGame.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/linux/PrivateXServer.h"
#include "support/linux/XWindowDriver.h"

namespace touch_cancel_client_test {

// A list 400 x 400 at (120, 280) onto 1,200 of content, whose touch handler
// records its phases ("list <phase>"); Back pushes a pop-up ("pop-up"), whose
// own Back pops it. Each frame records where the list stands ("frame <y>").
// A 2D projection: window and design points are the same, y flipped, and the
// list's square is the same in both.
const std::string kListGame = kRecording + R"(
Application = {}
function Application.applicationDidFinishLaunching()
  local director = CCDirector:sharedDirector()
  director:setProjection(kCCDirectorProjection2D)
  local scene = CCScene:create()
  recordOnStage(scene)
  local list = CCScrollView:create(CCSize(400, 400))
  list:setDirection(kCCScrollViewDirectionVertical)
  list:setContentSize(CCSize(400, 1200))
  list:setPosition(ccp(120, 280))
  list:registerScriptTouchHandler(function(phase)
    record("list " .. phase)
    return true
  end)
  scene:addChild(list)
  local keys = CCLayer:create()
  keys:setKeypadEnabled(true)
  keys:registerScriptKeypadHandler(function()
    local popup = CCScene:create()
    popup:registerScriptHandler(function(event)
      if event == "enter" then record("pop-up") end
    end)
    local back = CCLayer:create()
    back:setKeypadEnabled(true)
    back:registerScriptKeypadHandler(function() director:popScene() end)
    popup:addChild(back)
    director:pushScene(popup)
  end)
  scene:addChild(keys)
  director:getScheduler():scheduleScriptFunc(function()
    record(string.format("frame %.0f", list:getContentOffset().y))
  end, 0, false)
  director:runWithScene(scene)
  record("launch")
end
)";

// Two menu items, A (200, 480) and B (440, 480), 200 x 100, whose taps are
// recorded ("tap A"); a frame records when A is drawn held and let go, and
// the game's trips to the background and back are recorded too.
const std::string kMenuGame = kRecording + R"(
Application = {}
function Application.applicationDidFinishLaunching()
  local director = CCDirector:sharedDirector()
  director:setProjection(kCCDirectorProjection2D)
  local scene = CCScene:create()
  recordOnStage(scene)
  local menu = CCMenu:create()
  menu:setPosition(ccp(0, 0))
  local items = {}
  for _, name in ipairs({ "A", "B" }) do
    local item = CCMenuItem:create()
    item:setContentSize(CCSize(200, 100))
    item:setPosition(ccp(name == "A" and 200 or 440, 480))
    item:registerScriptTapHandler(function() record("tap " .. name) end)
    menu:addChild(item)
    items[name] = item
  end
  scene:addChild(menu)
  local held = false
  director:getScheduler():scheduleScriptFunc(function()
    if items.A:isSelected() ~= held then
      held = items.A:isSelected()
      record(held and "A held" or "A let go")
    end
  end, 0, false)
  director:runWithScene(scene)
  record("launch")
end
function Application.applicationDidEnterBackground() record("background") end
function Application.applicationWillEnterForeground() record("foreground") end
)";

// Down at (x, fromY), then along the window's y in steps, each handed to the
// game before the next; the finger stays down.
void dragAlong(WindowedGame& game, FakePointer& pointer, int x, int fromY, int step, int steps)
{
    pointer.moveTo(x, fromY);
    pointer.press();
    XFlush(game.display);
    ASSERT_TRUE(game.waitFrames(2));
    for (int i = 1; i <= steps; ++i) {
        pointer.moveTo(x, fromY + i * step);
        XFlush(game.display);
        ASSERT_TRUE(game.waitFrames(2));
    }
}

} // namespace touch_cancel_client_test

using namespace touch_cancel_client_test;

// A list dragged past its end when Back pushes a pop-up: the list hears the
// touch cancelled once and goes back within its end; after the pop-up pops,
// the next drag scrolls it.
TEST(Client, AListDraggedWhenBackPushesAPopUpScrollsAgainOnceBack)
{
    WindowedGame game(kListGame);
    ASSERT_TRUE(game.server.available());
    ASSERT_TRUE(game.ready()) << game.text() << game.client->err();
    FakePointer pointer(game.display, game.window);
    ASSERT_TRUE(pointer.available()) << "the X server has no XTest";

    // up the window: the content follows the finger past its end
    ASSERT_NO_FATAL_FAILURE(dragAlong(game, pointer, 320, 600, -20, 6));
    EXPECT_GT(game.lastFrameOffset(), 40) << game.text();
    pointer.type(XK_Escape);
    XFlush(game.display);
    ASSERT_TRUE(game.waitFor("pop-up")) << game.client->err();
    pointer.release();
    pointer.type(XK_Escape);
    XFlush(game.display);
    ASSERT_TRUE(game.waitFor("on stage", 2)) << game.client->err();
    ASSERT_TRUE(game.waitFrames(2));
    EXPECT_EQ(game.lastFrameOffset(), 0) << "the list is back within its end";

    // down the window: the content scrolls
    ASSERT_NO_FATAL_FAILURE(dragAlong(game, pointer, 320, 400, 20, 6));
    pointer.release();
    XFlush(game.display);
    ASSERT_TRUE(game.waitFrames(2));
    EXPECT_LT(game.lastFrameOffset(), -50) << "the second drag scrolls";

    const std::string text = game.text();
    std::vector<std::string> heard;
    for (const std::string& line : lines(text)) {
        if (line.compare(0, 5, "list ") == 0 && line != "list 1") {
            heard.push_back(line);
        }
    }
    EXPECT_EQ(heard, (std::vector<std::string>{ "list 0", "list 3", "list 0", "list 2" })) << text;
    const ClientRun run = game.end();
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* noise : { "AddressSanitizer", "runtime error", "X Error" }) {
        EXPECT_EQ(run.err.find(noise), std::string::npos) << noise << "\n" << run.err;
    }
}

// A menu item held when the window hides: the touch is cancelled with the
// hiding, so after the window shows again each of two taps on the other item
// is a tap of its own.
TEST(Client, AMenuHeldWhileTheWindowHidesTakesTheNextTapsEachAsItsOwn)
{
    WindowedGame game(kMenuGame);
    ASSERT_TRUE(game.server.available());
    ASSERT_TRUE(game.ready()) << game.text() << game.client->err();
    FakePointer pointer(game.display, game.window);
    ASSERT_TRUE(pointer.available()) << "the X server has no XTest";

    pointer.moveTo(200, 480);
    pointer.press();
    XFlush(game.display);
    ASSERT_TRUE(game.waitFor("A held")) << game.client->err();
    // minimised: a window manager unmaps it
    XUnmapWindow(game.display, game.window);
    XFlush(game.display);
    ASSERT_TRUE(game.waitFor("background")) << game.client->err();
    pointer.release();
    XMapWindow(game.display, game.window);
    XFlush(game.display);
    ASSERT_TRUE(game.waitFor("foreground")) << game.client->err();
    ASSERT_NE(waitForShownWindow(game.display), 0u);

    for (long taps = 1; taps <= 2; ++taps) {
        ASSERT_TRUE(clickInWindow(game.display, game.window, 440, 480));
        ASSERT_TRUE(stage2d_test::waitUntil([&] { return game.countPrefix("tap ") >= taps; },
                                            stage2d_test::kEventDeadline, std::chrono::milliseconds(10)))
            << game.text() << game.client->err();
    }
    const std::string text = game.text();
    std::vector<std::string> taps;
    for (const std::string& line : lines(text)) {
        if (line.compare(0, 4, "tap ") == 0) {
            taps.push_back(line);
        }
    }
    EXPECT_EQ(taps, (std::vector<std::string>{ "tap B", "tap B" })) << text;
    const ClientRun run = game.end();
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* noise : { "AddressSanitizer", "runtime error", "X Error" }) {
        EXPECT_EQ(run.err.find(noise), std::string::npos) << noise << "\n" << run.err;
    }
}
