// The client in an X11 window, on the tests' shared X server and on servers
// of their own: frames and screenshots, a screen too small for the window, a
// window or server ended from outside, a server lost while the window is
// made or resized, keys held.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/ClientEntry.h"
#include "Game/ClientRun.h"
#include "Game/RecordingGame.h"
#include "Game/WindowedGame.h"
#include "support/EventWait.h"
#include "support/PngFile.h"
#include "support/TempDir.h"
#include "support/linux/ChildProcess.h"
#include "support/linux/PrivateXServer.h"
#include "support/linux/XMonitors.h"
#include "support/linux/XProxy.h"
#include "support/linux/XWindowDriver.h"

// In a window (only where a display is), the frame count and the screenshot
// hold as they do off-screen; the first frame is said to be presented once
// it has reached the X server.
TEST(Client, InAWindowFramesAndScreenshotStillApply)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no DISPLAY: the window runs only on a display";
    }
    TempDir tmp;
    const std::string shot = tmp.path() + "shot.png";
    // Mesa's X11 driver, unloaded with the window's display, leaves an
    // allocation the leak check can only report without a name
    ClientRun run = runClient(tmp, { "--window", "--verbose", "--frames", "3", "--screenshot", shot, recordingGame() },
                              { "ASAN_OPTIONS=detect_leaks=0" });
    ASSERT_EQ(run.status, 0) << run.err;
    unsigned int width = 0, height = 0;
    ASSERT_TRUE(readPngFile(shot, &width, &height));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 960u);
    const std::vector<std::string> all = lines(run.err);
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const std::string& line) {
                                return line.find("first frame presented") != std::string::npos;
                            }),
              1)
        << run.err;
}

namespace {

// A game of three colours in design units (640 x 960, from the bottom
// left): a red strip of 120 along the bottom, a green one of 120 along the
// top, blue between. It records its launch and every touch, in design
// units.
const std::string kStripesGame = kRecording + R"(
Application = {}
function Application.applicationDidFinishLaunching()
  local scene = CCScene:create()
  local function strip(r, g, b, y, height)
    local layer = CCLayerColor:create(ccc4(r, g, b, 255), 640, height)
    layer:setPosition(ccp(0, y))
    scene:addChild(layer)
  end
  strip(0, 0, 255, 0, 960)
  strip(0, 255, 0, 840, 120)
  strip(255, 0, 0, 0, 120)
  local touch = CCLayer:create()
  touch:setTouchPassThrough(false)
  touch:registerScriptTouchHandler(function(phase, x, y)
    record(string.format("touch %d %.1f %.1f", phase, x, y))
    return true
  end)
  scene:addChild(touch)
  recordOnStage(scene)
  CCDirector:sharedDirector():runWithScene(scene)
  record("launch")
end
)";

// A screen of its own for the client, and what its window should be there.
struct ScreenRun {
    const char* screen;
    const char* screenSize;
    unsigned int width;
    unsigned int height;
    bool scaled;
    std::unique_ptr<PrivateXServer> server;
    std::unique_ptr<TempDir> tmp;
    std::unique_ptr<ClientProcess> client;

    std::string record() const { return tmp->path() + "home/stage2d/record.txt"; }
    std::string shot() const { return tmp->path() + "shot.png"; }
};

} // namespace

// The client in a window on screens too small for the phone's 640 x 960 (a
// server of its own each): the window is the largest of that shape that
// fits, one line says so and why, the game shows its whole design area
// scaled into it, a press of the pointer reaches the game at the design
// point under it, and the screenshot is the window's picture, of its size.
// On a screen large enough all stays as it was: 640 x 960, no line.
TEST(Client, OnAScreenTooSmallTheWindowIsScaledToFit)
{
    ScreenRun runs[] = {
        { "800x600", "800 x 600", 400, 600, true, {}, {}, {} },
        { "640x480", "640 x 480", 320, 480, true, {}, {}, {} },
        { "1366x768", "1366 x 768", 512, 768, true, {}, {}, {} },
        { "2000x1200", "2000 x 1200", 640, 960, false, {}, {}, {} },
    };
    for (ScreenRun& run : runs) {
        run.server.reset(new PrivateXServer({ "-screen", "0", std::string(run.screen) + "x24" }));
    }
    for (ScreenRun& run : runs) {
        ASSERT_TRUE(run.server->available()) << run.screen;
        run.tmp.reset(new TempDir());
        run.tmp->write("game/Application.lua", kStripesGame);
        // (Mesa's X11 driver leaves an allocation the leak check cannot name)
        run.client.reset(new ClientProcess(*run.tmp,
                                           { "--window", "--screenshot", run.shot(), run.tmp->path() + "game" },
                                           { "DISPLAY=" + run.server->display(), "ASAN_OPTIONS=detect_leaks=0" }));
    }
    for (ScreenRun& run : runs) {
        const std::string name = run.screen;
        ASSERT_FALSE(waitForRecord(run.record(), "launch").empty()) << name << ": the game did not start\n"
                                                                    << run.client->err();
        Display* display = XOpenDisplay(run.server->display().c_str());
        ASSERT_NE(display, nullptr) << name;
        const Window window = waitForShownWindow(display);
        ASSERT_NE(window, 0u) << name;
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes)) << name;
        ASSERT_EQ(static_cast<unsigned>(attributes.width), run.width) << name;
        ASSERT_EQ(static_cast<unsigned>(attributes.height), run.height) << name;

        // the whole design area: its top, middle and bottom strips, side to side
        const int w = attributes.width;
        const int h = attributes.height;
        const std::vector<std::pair<int, int>> points = {
            { w / 2, 3 }, { 3, h / 2 }, { w / 2, h / 2 }, { w - 4, h / 2 }, { w / 2, h - 4 },
        };
        const std::vector<unsigned long> wanted = { 0x00ff00u, 0x0000ffu, 0x0000ffu, 0x0000ffu, 0xff0000u };
        const std::vector<unsigned long> shown =
            readWindowColours(display, window, points, wanted);
        EXPECT_EQ(shown, wanted) << name;

        // the pointer pressed over the design point (440, 60), the spot of
        // the sample's Quit button
        const double scale = w / 640.0;
        const int pressX = static_cast<int>(std::lround(440 * scale));
        const int pressY = static_cast<int>(std::lround(900 * scale));
        ASSERT_FALSE(waitForStage(run.record()).empty()) << name << "\n" << run.client->err();
        ASSERT_TRUE(clickInWindow(display, window, pressX, pressY)) << name << ": the X server has no XTest";
        const std::string record = waitForTouch(run.record());
        float x = -1, y = -1;
        const size_t began = record.find("touch 0 ");
        ASSERT_NE(began, std::string::npos) << name << ": no touch reached the game\n" << run.client->err();
        ASSERT_EQ(sscanf(record.c_str() + began, "touch 0 %f %f", &x, &y), 2) << record;
        // (within a unit: the 3D projection's eye is a little farther than
        // 1:1 at z = 0, so points off the centre come a little nearer it,
        // as they are drawn)
        EXPECT_NEAR(x, pressX / scale, 1.0) << name << "\n" << record;
        EXPECT_NEAR(y, 960 - pressY / scale, 1.0) << name << "\n" << record;

        // closed (its window destroyed), the game writes its last frame
        XDestroyWindow(display, window);
        XSync(display, False);
        XCloseDisplay(display);
        ClientRun ended = run.client->wait();
        EXPECT_EQ(ended.status, 0) << name << "\n" << ended.err;
        std::vector<unsigned char> pixels;
        unsigned int shotWidth = 0, shotHeight = 0;
        ASSERT_TRUE(readPngFile(run.shot(), &shotWidth, &shotHeight, &pixels)) << name << "\n" << ended.err;
        EXPECT_EQ(shotWidth, run.width) << name;
        EXPECT_EQ(shotHeight, run.height) << name;
        for (size_t p = 0; p < points.size() && shotWidth == run.width && shotHeight == run.height; ++p) {
            const unsigned char* rgb =
                pixels.data() + (static_cast<size_t>(points[p].second) * shotWidth + points[p].first) * 4;
            EXPECT_EQ((static_cast<unsigned long>(rgb[0]) << 16) | (rgb[1] << 8) | rgb[2], shown[p])
                << name << ": the screenshot at " << points[p].first << "," << points[p].second;
        }

        const std::vector<std::string> err = lines(ended.err);
        const auto said = std::count_if(err.begin(), err.end(), [](const std::string& line) {
            return line.find("scaled") != std::string::npos;
        });
        if (run.scaled) {
            EXPECT_EQ(said, 1) << name << "\n" << ended.err;
            const std::string line = "the window is scaled down to " + std::to_string(run.width) + " x " +
                                     std::to_string(run.height) +
                                     " to fit the screen: 640 x 960 is larger than the screen's " + run.screenSize;
            EXPECT_NE(ended.err.find(line), std::string::npos) << name << "\n" << ended.err;
        } else {
            EXPECT_EQ(said, 0) << name << "\n" << ended.err;
        }
    }
}

// The client's window resized by another program (a window manager that
// ignores the size hints, xdotool's windowsize) while the game runs: the
// game is laid out for each new size as at launch, its whole design area
// scaled into the window and centred, a press of the pointer reaches the
// game at the design point drawn under it, and the screenshot is the
// window's picture at its last size. With frames shown in shared memory and
// through the connection, each game on a server of its own, side by side.
TEST(Client, AWindowResizedByAnotherProgramShowsTheWholeGameAndTakesTapsWhereDrawn)
{
    struct Resized {
        const char* name;
        bool sharedMemory;
        std::unique_ptr<PrivateXServer> server;
        std::unique_ptr<TempDir> tmp;
        std::unique_ptr<ClientProcess> client;

        std::string record() const { return tmp->path() + "home/stage2d/record.txt"; }
        std::string shot() const { return tmp->path() + "shot.png"; }
    } games[] = {
        { "shared memory", true, {}, {}, {} },
        { "no shared memory", false, {}, {}, {} },
    };
    for (Resized& game : games) {
        game.server.reset(new PrivateXServer(sharedMemoryArgs(game.sharedMemory, "1280x1024x24")));
    }
    for (Resized& game : games) {
        ASSERT_TRUE(game.server->available()) << game.name;
        game.tmp.reset(new TempDir());
        game.tmp->write("game/Application.lua", kStripesGame);
        game.client.reset(new ClientProcess(*game.tmp,
                                            { "--window", "--screenshot", game.shot(), game.tmp->path() + "game" },
                                            { "DISPLAY=" + game.server->display(), "ASAN_OPTIONS=detect_leaks=0" }));
    }
    for (Resized& game : games) {
        ASSERT_FALSE(waitForStage(game.record()).empty()) << game.name << ": the game did not start\n"
                                                          << game.client->err();
        Display* display = XOpenDisplay(game.server->display().c_str());
        ASSERT_NE(display, nullptr) << game.name;
        const Window window = waitForShownWindow(display);
        ASSERT_NE(window, 0u) << game.name;
        std::vector<std::pair<int, int>> points;
        std::vector<unsigned long> shown;
        int w = 0, h = 0;
        long taps = 0;
        for (const std::pair<int, int>& size : { std::make_pair(900, 1000), std::make_pair(500, 800) }) {
            w = size.first;
            h = size.second;
            const std::string name = std::string(game.name) + ", " + std::to_string(w) + " x " + std::to_string(h);
            XResizeWindow(display, window, static_cast<unsigned>(w), static_cast<unsigned>(h));
            XSync(display, False);
            // the design area, shown whole and centred
            const ShownDesign design = shownStripes(w, h);
            points = design.points;
            shown = readWindowColours(display, window, points, design.colours);
            EXPECT_EQ(shown, design.colours) << name;

            // the pointer pressed over the design point (440, 60), the spot of
            // the sample's Quit button
            const std::pair<int, int> press = design.at(440, 60);
            ASSERT_TRUE(clickInWindow(display, window, press.first, press.second))
                << name << ": the X server has no XTest";
            ++taps;
            std::string record;
            ASSERT_TRUE(stage2d_test::waitUntil(
                [&] {
                    record = TempDir::read(game.record());
                    const std::vector<std::string> all = lines(record);
                    return std::count_if(all.begin(), all.end(), [](const std::string& line) {
                               return line.compare(0, 8, "touch 0 ") == 0;
                           }) >= taps;
                },
                stage2d_test::kEventDeadline, std::chrono::milliseconds(20)))
                << name << ": no touch reached the game\n"
                << game.client->err();
            float x = -1, y = -1;
            const size_t began = record.rfind("touch 0 ");
            ASSERT_EQ(sscanf(record.c_str() + began, "touch 0 %f %f", &x, &y), 2) << record;
            // (within a unit, as at launch: the 3D projection's eye)
            EXPECT_NEAR(x, 440, 1.0) << name << "\n" << record;
            EXPECT_NEAR(y, 60, 1.0) << name << "\n" << record;
        }

        XDestroyWindow(display, window);
        XSync(display, False);
        XCloseDisplay(display);
        const ClientRun ended = game.client->wait();
        EXPECT_EQ(ended.status, 0) << game.name << "\n" << ended.err;
        std::vector<unsigned char> pixels;
        unsigned int shotWidth = 0, shotHeight = 0;
        ASSERT_TRUE(readPngFile(game.shot(), &shotWidth, &shotHeight, &pixels)) << game.name << "\n" << ended.err;
        ASSERT_EQ(shotWidth, static_cast<unsigned>(w)) << game.name;
        ASSERT_EQ(shotHeight, static_cast<unsigned>(h)) << game.name;
        for (size_t p = 0; p < points.size(); ++p) {
            const unsigned char* rgb =
                pixels.data() + (static_cast<size_t>(points[p].second) * shotWidth + points[p].first) * 4;
            EXPECT_EQ((static_cast<unsigned long>(rgb[0]) << 16) | (rgb[1] << 8) | rgb[2], shown[p])
                << game.name << ": the screenshot at " << points[p].first << "," << points[p].second;
        }
    }
}

namespace {

// Two halves in design units, A red on the left and B green on the right,
// each recording its taps ("tap A"). Each new size of the window is
// recorded ("size <w> <h>") in the frame that first draws it, which then
// takes a second of the main thread, as a frame does on a busy machine: the
// window keeps showing the picture of the old size meanwhile.
const std::string kHalvesGame = kRecording + R"(
Application = {}
function Application.applicationDidFinishLaunching()
  local director = CCDirector:sharedDirector()
  local scene = CCScene:create()
  for _, half in ipairs({ { "A", ccc4(255, 0, 0, 255), 0 }, { "B", ccc4(0, 255, 0, 255), 320 } }) do
    local layer = CCLayerColor:create(half[2], 320, 960)
    layer:setPosition(ccp(half[3], 0))
    layer:setTouchPassThrough(false)
    layer:registerScriptTouchHandler(function(phase)
      if phase == 0 then record("tap " .. half[1]) end
      return true
    end)
    scene:addChild(layer)
  end
  local shown = CCSize(0, 0)
  director:getScheduler():scheduleScriptFunc(function()
    local size = CCEGLView:sharedOpenGLView():getFrameSize()
    if size.width ~= shown.width or size.height ~= shown.height then
      local first = shown.width == 0
      shown = CCSize(size.width, size.height)
      record(string.format("size %d %d", size.width, size.height))
      if not first then
        local start = os.clock()
        while os.clock() - start < 1 do end
      end
    end
  end, 0, false)
  recordOnStage(scene)
  director:runWithScene(scene)
end
)";

const unsigned long kRed = 0xff0000u;
const unsigned long kGreen = 0x00ff00u;

} // namespace

// The window resized by another program, and tapped at once, while the
// game draws its first frame of the new size: the tap lands on the half
// drawn under it when it was made, the old picture's or the new one's.
// Going from 640 to 1280 wide and back, the window's point (480, 480) is B
// in the narrow picture and A in the wide one (the design area centred).
// With frames shown in shared memory and through the connection.
TEST(Client, ATapRightAfterTheWindowIsResizedLandsOnWhatIsDrawnUnderIt)
{
    for (const bool sharedMemory : { true, false }) {
        const std::string way = sharedMemory ? "shared memory" : "no shared memory";
        SCOPED_TRACE(way);
        PrivateXServer server(sharedMemoryArgs(sharedMemory, "1280x1024x24"));
        ASSERT_TRUE(server.available());
        TempDir tmp;
        tmp.write("game/Application.lua", kHalvesGame);
        const std::string record = tmp.path() + "home/stage2d/record.txt";
        ClientProcess client(tmp, { "--window", tmp.path() + "game" },
                             { "DISPLAY=" + server.display(), "ASAN_OPTIONS=detect_leaks=0" });
        ASSERT_FALSE(waitForStage(record).empty()) << client.err();
        Display* display = XOpenDisplay(server.display().c_str());
        ASSERT_NE(display, nullptr);
        const Window window = waitForShownWindow(display);
        ASSERT_NE(window, 0u);
        const std::vector<std::pair<int, int>> spot = { { 480, 480 } };
        ASSERT_EQ(readWindowColours(display, window, spot, { kGreen }), std::vector<unsigned long>{ kGreen });
        FakePointer pointer(display, window);
        ASSERT_TRUE(pointer.available()) << "the X server has no XTest";

        long taps = 0;
        int judged = 0;
        // (four turns, and more while every picture changed during its tap,
        // as a busy machine that kept the test from running may make it:
        // forty at most)
        for (int turn = 0; turn < 4 || (judged == 0 && turn < 40); ++turn) {
            const bool wide = turn % 2 == 0;
            const int w = wide ? 1280 : 640;
            XResizeWindow(display, window, static_cast<unsigned>(w), 960);
            XSync(display, False);
            const std::string size = "size " + std::to_string(w) + " 960";
            ASSERT_TRUE(stage2d_test::waitUntil(
                // (the narrow size is the first too)
                [&] { return countLines(TempDir::read(record), size) >= turn / 2 + 1 + (wide ? 0 : 1); },
                stage2d_test::kEventDeadline, std::chrono::milliseconds(5)))
                << size << "\n" << client.err();

            // what the window shows at the tap: read before and after it
            const unsigned long before = readWindowColours(display, window, spot, {}, std::chrono::milliseconds(0))[0];
            pointer.moveTo(480, 480);
            pointer.press();
            pointer.release();
            XSync(display, False);
            const unsigned long after = readWindowColours(display, window, spot, {}, std::chrono::milliseconds(0))[0];
            ++taps;
            std::string text;
            ASSERT_TRUE(stage2d_test::waitUntil(
                [&] {
                    text = TempDir::read(record);
                    const std::vector<std::string> all = lines(text);
                    return std::count_if(all.begin(), all.end(), [](const std::string& line) {
                               return line.compare(0, 4, "tap ") == 0;
                           }) >= taps;
                },
                stage2d_test::kEventDeadline, std::chrono::milliseconds(10)))
                << "no tap reached the game\n" << text << client.err();
            const std::string heard = text.substr(text.rfind("tap "), 5);
            if (before == after && (before == kRed || before == kGreen)) {
                ++judged;
                EXPECT_EQ(heard, before == kRed ? "tap A" : "tap B")
                    << (wide ? "widened" : "narrowed") << ", the window showing " << std::hex << before;
            }
            // the new picture in place before the next turn
            ASSERT_EQ(readWindowColours(display, window, spot, { wide ? kRed : kGreen })[0], wide ? kRed : kGreen);
        }
        EXPECT_GT(judged, 0) << "the picture changed during every tap";

        XDestroyWindow(display, window);
        XSync(display, False);
        XCloseDisplay(display);
        const ClientRun ended = client.wait();
        EXPECT_EQ(ended.status, 0) << ended.err;
        for (const char* noise : { "AddressSanitizer", "runtime error", "X Error" }) {
            EXPECT_EQ(ended.err.find(noise), std::string::npos) << noise << "\n" << ended.err;
        }
    }
}

// On a screen of two monitors, a 1366 x 768 panel at its origin beside a
// 1920 x 1080 monitor, the window is fitted to the panel it opens on, and
// the sample's Quit spot is on it: pressed, the game hears it there.
TEST(Client, OnTwoMonitorsTheWindowFitsTheOneItOpensOn)
{
    PrivateXServer server({ "-screen", "0", "3286x1080x24" });
    ASSERT_TRUE(server.available());
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(setMonitors(display, { { 0, 0, 1366, 768 }, { 1366, 0, 1920, 1080 } }))
        << "the X server has no RandR 1.5";
    TempDir tmp;
    tmp.write("game/Application.lua", kStripesGame);
    const std::string record = tmp.path() + "home/stage2d/record.txt";
    ClientProcess client(tmp, { "--window", tmp.path() + "game" },
                         { "DISPLAY=" + server.display(), "ASAN_OPTIONS=detect_leaks=0" });
    ASSERT_FALSE(waitForRecord(record, "launch").empty()) << client.err();
    const Window window = waitForShownWindow(display);
    ASSERT_NE(window, 0u);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.width, 512);
    EXPECT_EQ(attributes.height, 768);
    // the design point (440, 60)
    ASSERT_FALSE(waitForStage(record).empty()) << client.err();
    ASSERT_TRUE(clickInWindow(display, window, 352, 720)) << "the X server has no XTest";
    EXPECT_FALSE(waitForTouch(record).empty()) << client.err();
    XDestroyWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    const ClientRun run = client.wait();
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> err = lines(run.err);
    EXPECT_EQ(std::count_if(err.begin(), err.end(),
                            [](const std::string& line) { return line.find("scaled") != std::string::npos; }),
              1)
        << run.err;
    EXPECT_NE(run.err.find("the window is scaled down to 512 x 768 to fit the monitor it opens on: 640 x 960 is "
                           "larger than the monitor's 1366 x 768"),
              std::string::npos)
        << run.err;
}

namespace {

// How a test ends a game running in a window from outside.
enum class WindowEnd {
    kServerKilled,      // the X server ends
    kConnectionKilled,  // another client kills the game's connection (xkill)
    kWindowDestroyed,   // another client destroys the game's window
};

// A game in a window on an X server of its own, to be ended from outside.
struct GameInAWindow {
    const char* name;
    WindowEnd end;
    bool sharedMemory;
    std::unique_ptr<PrivateXServer> server;
    std::unique_ptr<TempDir> tmp;
    std::unique_ptr<ClientProcess> client;
    // a 16-bit screen without Composite: no visual of the frame's own pixels
    bool sixteenBits = false;

    std::string record() const { return tmp->path() + "home/stage2d/record.txt"; }

    // What the test does to it: from a connection of its own, to the one
    // window the game has on the server.
    void endFromOutside()
    {
        if (end == WindowEnd::kServerKilled) {
            server->kill();
            return;
        }
        Display* display = XOpenDisplay(server->display().c_str());
        ASSERT_NE(display, nullptr) << name;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        ASSERT_TRUE(XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) << name;
        ASSERT_EQ(count, 1u) << name;
        if (end == WindowEnd::kConnectionKilled) {
            XKillClient(display, children[0]);
        } else {
            XDestroyWindow(display, children[0]);
        }
        XFree(children);
        XSync(display, False);
        XCloseDisplay(display);
    }
};

} // namespace

// A game in a window, ended from outside while it runs, ends once, from its
// own main thread and in order (the game's applicationWillDestroyed runs):
// a lost X server (killed, or the game's connection killed) with one line
// and status 1, a window another client destroyed as closing it does. No
// crash, no line from Xlib. With the frame pipeline (shared memory), with
// frames sent through the connection (a server without shared memory), and
// on a 16-bit screen without Composite; all the games at once, each on a
// server of its own.
TEST(Client, AWindowEndedFromOutsideEndsTheGameInOrder)
{
    GameInAWindow games[] = {
        { "server killed, pipelined", WindowEnd::kServerKilled, true, {}, {}, {} },
        { "server killed, no shared memory", WindowEnd::kServerKilled, false, {}, {}, {} },
        { "connection killed, pipelined", WindowEnd::kConnectionKilled, true, {}, {}, {} },
        { "connection killed, no shared memory", WindowEnd::kConnectionKilled, false, {}, {}, {} },
        { "window destroyed, pipelined", WindowEnd::kWindowDestroyed, true, {}, {}, {} },
        { "window destroyed, no shared memory", WindowEnd::kWindowDestroyed, false, {}, {}, {} },
        { "server killed, 16 bits without Composite", WindowEnd::kServerKilled, true, {}, {}, {}, true },
        { "connection killed, 16 bits without Composite", WindowEnd::kConnectionKilled, false, {}, {}, {}, true },
        { "window destroyed, 16 bits without Composite", WindowEnd::kWindowDestroyed, true, {}, {}, {}, true },
    };
    for (GameInAWindow& game : games) {
        std::vector<std::string> args;
        if (!game.sharedMemory) {
            args = { "-extension", "MIT-SHM" };
        }
        if (game.sixteenBits) {
            args.insert(args.end(), { "-screen", "0", "1024x1024x16", "-extension", "Composite" });
        }
        game.server.reset(new PrivateXServer(args));
    }
    for (GameInAWindow& game : games) {
        ASSERT_TRUE(game.server->available()) << game.name;
        game.tmp.reset(new TempDir());
        game.client.reset(new ClientProcess(*game.tmp, { "--window", recordingGame() },
                                            { "DISPLAY=" + game.server->display(), "ASAN_OPTIONS=detect_leaks=0" }));
    }
    for (GameInAWindow& game : games) {
        ASSERT_FALSE(waitForRecord(game.record(), "launch").empty()) << game.name << ": the game did not start\n"
                                                                     << game.client->err();
        game.endFromOutside();
    }
    for (GameInAWindow& game : games) {
        ClientRun run = game.client->wait();
        const std::vector<std::string> err = lines(run.err);
        const auto lost = std::count_if(err.begin(), err.end(), [](const std::string& line) {
            return line.find("lost the connection to the X display") != std::string::npos;
        });
        if (game.end == WindowEnd::kWindowDestroyed) {
            EXPECT_EQ(run.status, 0) << game.name << "\n" << run.err;
            EXPECT_EQ(lost, 0) << game.name << "\n" << run.err;
        } else {
            EXPECT_EQ(run.status, 1) << game.name << "\n" << run.err;
            EXPECT_EQ(lost, 1) << game.name << "\n" << run.err;
        }
        for (const char* noise : { "Xlib", "XIO", "X Error", "AddressSanitizer", "runtime error", "pure virtual" }) {
            EXPECT_EQ(run.err.find(noise), std::string::npos) << game.name << ": " << noise << "\n" << run.err;
        }
        const std::vector<std::string> story = lines(TempDir::read(game.record()));
        EXPECT_NE(std::find(story.begin(), story.end(), "destroyed "), story.end()) << game.name;
        // a destroyed window is unmapped first, which is no trip to the background
        EXPECT_EQ(std::find(story.begin(), story.end(), "background"), story.end()) << game.name;
    }
}

namespace {

// Lines that tell of something beside the one line a run ends with: Xlib's,
// EGL's (its codes are 0x30..; a bare "0x30" also matched a temporary
// folder's random name), the off-screen fallback's, a crash's.
const char* const kNoise[] = { "Xlib",       "XIO",          "X Error",          "EGL error",
                               "error 0x30", "off-screen",   "no window",        "AddressSanitizer",
                               "runtime error", "pure virtual" };

// A client in a window on a display of its own in front of `server`, whose
// connections the proxy cuts after `requests` requests.
struct CutGame {
    long requests = 0;
    std::unique_ptr<XProxy> proxy;
    std::unique_ptr<TempDir> tmp;
    std::unique_ptr<ClientProcess> client;

    CutGame(const std::string& server, long cutAfter, const std::vector<std::string>& args)
        : requests(cutAfter), proxy(new XProxy(server, cutAfter)), tmp(new TempDir())
    {
        std::vector<std::string> all = { "--window" };
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(recordingGame());
        client.reset(new ClientProcess(*tmp, all, { "DISPLAY=" + proxy->display(), "ASAN_OPTIONS=detect_leaks=0" }));
    }
};

} // namespace

// The X server goes away while the window is made: a proxy between the
// client and a server of the test's own cuts every connection after the
// client's N-th request, for each N from the first connection to the game's
// launch, so that every step of making the window (the display's check, its
// opening, the window, the image and the pipeline's connection, the first
// frames) meets the loss. Each run ends with the one line and status 1:
// no crash, no line from Xlib or EGL, no off-screen drawing. A server that
// goes before it has answered the first connection is no server at all. With
// shared memory (every N), without it and on a 16-bit screen without
// Composite (every third N, the first two and the last: the engine's window
// tests cut each request of those paths in one process, a client costs a
// second of start); a few runs side by side.
TEST(Client, AServerLostWhileTheWindowIsMadeEndsWithOneLine)
{
    const struct {
        const char* mode;
        std::vector<std::string> args;
        long every;
        long offset;
    } servers[] = {
        { "shared memory", sharedMemoryArgs(true), 1, 0 },
        { "no shared memory", sharedMemoryArgs(false), 3, 1 },
        { "16 bits without Composite", { "-screen", "0", "1024x1024x16", "-extension", "Composite" }, 3, 2 },
    };
    for (const auto& s : servers) {
        PrivateXServer server(s.args);
        ASSERT_TRUE(server.available());
        const char* mode = s.mode;
        // the requests up to the launch, counted once
        long launched = 0;
        {
            CutGame whole(server.display(), -1, {});
            ASSERT_FALSE(waitForRecord(whole.tmp->path() + "home/stage2d/record.txt", "launch").empty())
                << mode << ": the game did not start\n"
                << whole.client->err();
            launched = whole.proxy->requests();
            kill(whole.client->pid(), SIGTERM);
            EXPECT_EQ(whole.client->wait().status, 0) << mode;
        }
        ASSERT_GT(launched, 20) << mode;
        std::vector<long> cuts;
        for (long n = 0; n <= launched; ++n) {
            if (n < 2 || n == launched || n % s.every == s.offset) {
                cuts.push_back(n);
            }
        }
        const size_t kSideBySide = 6;
        for (size_t first = 0; first < cuts.size(); first += kSideBySide) {
            std::vector<std::unique_ptr<CutGame>> games;
            for (size_t i = first; i < cuts.size() && i < first + kSideBySide; ++i) {
                // (a frame count ends a run whose loss went unnoticed)
                games.emplace_back(new CutGame(server.display(), cuts[i], { "--frames", "300" }));
            }
            for (std::unique_ptr<CutGame>& game : games) {
                const ClientRun run = game->client->wait();
                const std::string name = std::string(mode) + ", cut after request " + std::to_string(game->requests);
                const std::string display = game->proxy->display();
                const std::string line =
                    game->requests < 2
                        ? "client: cannot open a window on the display '" + display +
                              "': no X server accepts a connection there"
                        : "client: lost the connection to the X display '" + display + "'";
                EXPECT_EQ(run.status, 1) << name << "\n" << run.err;
                EXPECT_EQ(countLines(run.err, line), 1) << name << "\n" << run.err;
                for (const char* noise : kNoise) {
                    EXPECT_EQ(run.err.find(noise), std::string::npos) << name << ": " << noise << "\n" << run.err;
                }
                EXPECT_TRUE(game->proxy->cut()) << name;
            }
        }
    }
}

namespace {

// A client in a window on a server of its own, whose window another client
// (a thread of the test's, on a connection of its own) destroys `delay`
// after the server made it: it hears the window's creation on the root.
struct DestroyedAsMade {
    std::string name;
    std::chrono::microseconds delay;
    std::unique_ptr<PrivateXServer> server;
    std::unique_ptr<TempDir> tmp;
    std::unique_ptr<ClientProcess> client;
    Display* beside = nullptr;
    std::thread destroyer;
    bool destroyed = false;
    std::atomic<bool> ended{ false };

    std::string record() const { return tmp->path() + "home/stage2d/record.txt"; }

    bool start(bool sharedMemory)
    {
        server.reset(new PrivateXServer(sharedMemoryArgs(sharedMemory)));
        beside = server->available() ? XOpenDisplay(server->display().c_str()) : nullptr;
        if (!beside) {
            return false;
        }
        XSelectInput(beside, DefaultRootWindow(beside), SubstructureNotifyMask);
        XSync(beside, False);
        tmp.reset(new TempDir());
        // (a frame count ends a run whose window was not destroyed)
        client.reset(new ClientProcess(*tmp, { "--window", "--frames", "600", recordingGame() },
                                       { "DISPLAY=" + server->display(), "ASAN_OPTIONS=detect_leaks=0" }));
        destroyer = std::thread([this] {
            stage2d_test::waitUntil([this] {
                while (XPending(beside) > 0) {
                    XEvent event;
                    XNextEvent(beside, &event);
                    if (event.type == CreateNotify && !event.xcreatewindow.override_redirect) {
                        std::this_thread::sleep_for(delay);
                        XDestroyWindow(beside, event.xcreatewindow.window);
                        XSync(beside, False);
                        destroyed = true;
                        return true;
                    }
                }
                return ended.load();
            });
        });
        return true;
    }

    ClientRun end()
    {
        ClientRun run = client->wait();
        ended = true;
        destroyer.join();
        XCloseDisplay(beside);
        beside = nullptr;
        return run;
    }
};

} // namespace

// Another program destroys the window as it is made, 0 to 5 ms after the
// server made it: the game ends in order, as after any close: status 0, no
// line of a refusal, of a window that could not be opened or of drawing
// off-screen, nothing from Xlib, EGL or a sanitizer. Its launch and exit
// functions both ran or neither did (a close before the start script).
// With the frame pipeline (shared memory) and without; six runs side by
// side, each on a server of its own.
TEST(Client, AWindowDestroyedAsItIsMadeEndsTheGameInOrder)
{
    for (bool sharedMemory : { true, false }) {
        DestroyedAsMade runs[6];
        for (int i = 0; i < 6; ++i) {
            runs[i].name = std::string(sharedMemory ? "shared memory" : "no shared memory") + ", destroyed after " +
                           std::to_string(i) + " ms";
            runs[i].delay = std::chrono::milliseconds(i);
            ASSERT_TRUE(runs[i].start(sharedMemory)) << runs[i].name;
        }
        for (DestroyedAsMade& game : runs) {
            const ClientRun run = game.end();
            const std::string& name = game.name;
            EXPECT_TRUE(game.destroyed) << name << "\n" << run.err;
            EXPECT_EQ(run.status, 0) << name << "\n" << run.err;
            for (const char* line : { "refused", "cannot open a window", "lost the connection" }) {
                EXPECT_EQ(run.err.find(line), std::string::npos) << name << ": " << line << "\n" << run.err;
            }
            for (const char* noise : kNoise) {
                EXPECT_EQ(run.err.find(noise), std::string::npos) << name << ": " << noise << "\n" << run.err;
            }
            const std::vector<std::string> story = lines(TempDir::read(game.record()));
            const bool launched = std::find(story.begin(), story.end(), "launch") != story.end();
            const bool ended = std::find(story.begin(), story.end(), "destroyed ") != story.end();
            EXPECT_EQ(launched, ended) << name << "\n" << run.err;
        }
    }
}

namespace {

// A game whose tap handler never returns; its launch, the tap and its end
// are recorded.
const std::string kLoopingTapGame = kRecording + R"(
Application = {}
function Application.applicationDidFinishLaunching()
  local scene = CCScene:create()
  local touch = CCLayer:create()
  touch:setTouchPassThrough(false)
  touch:registerScriptTouchHandler(function(phase, x, y)
    if phase == 0 then
      record("looping")
      while true do end
    end
    return true
  end)
  scene:addChild(touch)
  recordOnStage(scene)
  CCDirector:sharedDirector():runWithScene(scene)
  record("launch")
end
function Application.applicationWillDestroyed()
  record("destroyed")
end
)";

} // namespace

// The window is closed or destroyed, or its X connection is killed (xkill)
// or its X server ends, while a tap handler loops (the main thread is in the
// script and reads no event): each is heard all the same, a stop as SIGTERM
// is, and the script that does not return is cut once it used up its grace
// of processor time (0.3 s here): one line says where, the game's exit
// function does not run, status 1 (and a lost server is said once, too).
// Closed by the window manager (its WM_DELETE_WINDOW message, sent here by
// another client as a window manager sends it), with shared memory and
// without.
TEST(Client, AWindowClosedOrLostWhileAScriptLoopsCutsTheScriptAfterItsGrace)
{
    struct Looping {
        const char* name;
        bool closed;          // else ended from outside as `end` says
        WindowEnd end;
        bool sharedMemory;
        std::unique_ptr<PrivateXServer> server;
        std::unique_ptr<TempDir> tmp;
        std::unique_ptr<ClientProcess> client;

        std::string record() const { return tmp->path() + "home/stage2d/record.txt"; }
    } games[] = {
        { "closed by the window manager", true, WindowEnd::kWindowDestroyed, true, {}, {}, {} },
        { "closed by the window manager, no shared memory", true, WindowEnd::kWindowDestroyed, false, {}, {}, {} },
        { "destroyed by another client", false, WindowEnd::kWindowDestroyed, true, {}, {}, {} },
        { "connection killed", false, WindowEnd::kConnectionKilled, true, {}, {}, {} },
        { "server killed", false, WindowEnd::kServerKilled, false, {}, {}, {} },
    };
    for (Looping& game : games) {
        game.server.reset(new PrivateXServer(sharedMemoryArgs(game.sharedMemory)));
    }
    const std::string game = kLoopingTapGame;
    const size_t loopAt = game.find("while true do end");
    const std::string loopLine = std::to_string(std::count(game.begin(), game.begin() + loopAt, '\n') + 1);
    for (Looping& looping : games) {
        ASSERT_TRUE(looping.server->available()) << looping.name;
        looping.tmp.reset(new TempDir());
        looping.tmp->write("game/Application.lua", game);
        looping.client.reset(new ClientProcess(
            *looping.tmp, { "--window", "--set", "StopGraceSeconds=0.3", looping.tmp->path() + "game" },
            { "DISPLAY=" + looping.server->display(), "ASAN_OPTIONS=detect_leaks=0" }));
    }
    for (Looping& looping : games) {
        ASSERT_FALSE(waitForRecord(looping.record(), "launch").empty()) << looping.name
                                                                        << ": the game did not start\n"
                                                                        << looping.client->err();
        Display* display = XOpenDisplay(looping.server->display().c_str());
        ASSERT_NE(display, nullptr) << looping.name;
        const Window window = waitForShownWindow(display);
        ASSERT_NE(window, 0u) << looping.name;
        ASSERT_FALSE(waitForStage(looping.record()).empty()) << looping.name << "\n" << looping.client->err();
        ASSERT_TRUE(clickInWindow(display, window, 100, 100)) << looping.name << ": the X server has no XTest";
        ASSERT_FALSE(waitForRecord(looping.record(), "looping").empty()) << looping.name << "\n"
                                                                         << looping.client->err();
        if (looping.closed) {
            closeWindowAsTheWindowManagerDoes(display, window);
            XSync(display, False);
            XCloseDisplay(display);
        } else {
            XCloseDisplay(display);
            GameInAWindow ended = { looping.name, looping.end, looping.sharedMemory, {}, {}, {} };
            ended.server = std::move(looping.server);
            ended.endFromOutside();
            looping.server = std::move(ended.server);
        }
    }
    for (Looping& looping : games) {
        // (a stop not heard leaves the game looping until the wait's end,
        // which kills it)
        const ClientRun run = looping.client->wait();
        EXPECT_EQ(run.status, 1) << looping.name << "\n" << run.err;
        const std::vector<std::string> story = lines(TempDir::read(looping.record()));
        EXPECT_EQ(std::find(story.begin(), story.end(), "destroyed"), story.end())
            << looping.name << ": the exit function ran after the cut\n" << run.err;
        const std::string cut = "client: the stop cut the game at " + looping.tmp->path() + "game/Application.lua:" +
                                loopLine + " (it went on for 0.3 s of the main thread's processor time after the "
                                "stop); the game's exit function does not run, and what the game did not flush is "
                                "dropped";
        EXPECT_EQ(countLines(run.err, cut), 1) << looping.name << "\n" << run.err;
        const bool lost = !looping.closed && looping.end != WindowEnd::kWindowDestroyed;
        EXPECT_EQ(countLines(run.err, "client: lost the connection to the X display '" +
                                          looping.server->display() + "'"),
                  lost ? 1 : 0)
            << looping.name << "\n" << run.err;
        for (const char* noise : kNoise) {
            EXPECT_EQ(run.err.find(noise), std::string::npos) << looping.name << ": " << noise << "\n" << run.err;
        }
        EXPECT_EQ(run.err.find("[LUA ERROR]"), std::string::npos) << looping.name << "\n" << run.err;
    }
}

// The X server goes away while the game's window follows a size another
// client gave it (a proxy in front of the server cuts every connection when
// the resize closes the old image, or opens the connection of the new one):
// the loss is said once, the one line the client ends with, status 1, and
// nothing else is said. With shared memory, without it, and on a 16-bit
// screen without Composite; the games side by side, each on a server of its
// own.
TEST(Client, AServerLostDuringAResizeIsOneLine)
{
    const std::vector<std::string> sixteenBits = { "-screen", "0", "1024x1024x16", "-extension", "Composite" };
    enum class Cut { kOldImage, kNewConnection };
    struct LostResize {
        const char* name;
        std::vector<std::string> args;
        Cut cut;
        std::unique_ptr<PrivateXServer> server;
        std::unique_ptr<XProxy> proxy;
        std::unique_ptr<TempDir> tmp;
        std::unique_ptr<ClientProcess> client;
    } games[] = {
        { "shared memory, the old image's segment", sharedMemoryArgs(true), Cut::kOldImage, {}, {}, {}, {} },
        { "shared memory, the new image's connection", sharedMemoryArgs(true), Cut::kNewConnection, {}, {}, {}, {} },
        { "no shared memory, the old image's GC", sharedMemoryArgs(false), Cut::kOldImage, {}, {}, {}, {} },
        { "no shared memory, the new image's connection", sharedMemoryArgs(false), Cut::kNewConnection, {}, {}, {}, {} },
        { "16 bits without Composite, the new image's connection", sixteenBits, Cut::kNewConnection, {}, {}, {}, {} },
    };
    for (LostResize& game : games) {
        game.server.reset(new PrivateXServer(game.args));
    }
    for (LostResize& game : games) {
        ASSERT_TRUE(game.server->available()) << game.name;
        game.proxy.reset(new XProxy(game.server->display(), -1));
        ASSERT_FALSE(game.proxy->display().empty()) << game.name;
        game.tmp.reset(new TempDir());
        game.client.reset(new ClientProcess(*game.tmp, { "--window", recordingGame() },
                                            { "DISPLAY=" + game.proxy->display(), "ASAN_OPTIONS=detect_leaks=0" }));
    }
    for (LostResize& game : games) {
        ASSERT_FALSE(waitForRecord(game.tmp->path() + "home/stage2d/record.txt", "launch").empty())
            << game.name << ": the game did not start\n"
            << game.client->err();
        Display* display = XOpenDisplay(game.server->display().c_str());
        ASSERT_NE(display, nullptr) << game.name;
        if (game.cut == Cut::kNewConnection) {
            game.proxy->cutAtConnection(game.proxy->connections() + 1);
        } else {
            int major = 0, event = 0, error = 0;
            // X_ShmDetach, or X_FreeGC: the old image going
            const bool shm = XQueryExtension(display, "MIT-SHM", &major, &event, &error);
            game.proxy->cutAtRequest(shm ? major : 60, shm ? 2 : -1);
        }
        const Window window = waitForShownWindow(display);
        ASSERT_NE(window, 0u) << game.name;
        XResizeWindow(display, window, 500, 700);
        XSync(display, False);
        XCloseDisplay(display);
    }
    for (LostResize& game : games) {
        const ClientRun run = game.client->wait();
        EXPECT_EQ(run.status, 1) << game.name << "\n" << run.err;
        EXPECT_EQ(countLines(run.err, "client: lost the connection to the X display '" + game.proxy->display() + "'"),
                  1)
            << game.name << "\n" << run.err;
        // (the recording game logs its own steps; a failed step of the
        // resize, or of presenting, is said only when the server is there)
        for (const char* noise : { "failed to call context", "Failed to make complete framebuffer", "cannot present",
                                   "cannot make" }) {
            EXPECT_EQ(run.err.find(noise), std::string::npos) << game.name << ": " << noise << "\n" << run.err;
        }
        for (const char* noise : kNoise) {
            EXPECT_EQ(run.err.find(noise), std::string::npos) << game.name << ": " << noise << "\n" << run.err;
        }
        EXPECT_TRUE(game.proxy->cut()) << game.name;
    }
}

namespace {

// A title whose Back ends the game (it pops the last scene) and whose Menu
// fades in a pop-up; the pop-up's Back closes it. Each is recorded: "quit",
// "open", "close", and any other key the pop-up hears ("pop-up <key>").
const std::string kPopUpGame = kRecording + R"(
Application = {}
function Application.applicationDidFinishLaunching()
  local director = CCDirector:sharedDirector()
  local title = CCScene:create()
  recordOnStage(title)
  local keys = CCLayer:create()
  keys:setKeypadEnabled(true)
  keys:registerScriptKeypadHandler(function(key)
    if key == "backClicked" then
      record("quit")
      director:popScene()
      return
    end
    record("open")
    local popUp = CCScene:create()
    local popUpKeys = CCLayer:create()
    popUpKeys:setKeypadEnabled(true)
    popUpKeys:registerScriptKeypadHandler(function(key)
      if key == "backClicked" then
        record("close")
        director:popScene()
      else
        record("pop-up " .. key)
      end
    end)
    popUp:addChild(popUpKeys)
    director:pushScene(CCTransitionFade:create(0.5, popUp))
  end)
  title:addChild(keys)
  director:runWithScene(title)
end
)";

// A text field with the keyboard up, holding 40 letters; Back records the
// field's text ("backClicked <text>").
const std::string kTextFieldGame = kRecording + R"(
Application = {}
function Application.applicationDidFinishLaunching()
  local scene = CCScene:create()
  recordOnStage(scene)
  local field = CCTextFieldTTF:textFieldWithPlaceHolder("name", "Arial", 20)
  field:setString(string.rep("abcdefghij", 4))
  field:setPosition(ccp(320, 480))
  scene:addChild(field)
  local keys = CCLayer:create()
  keys:setKeypadEnabled(true)
  keys:registerScriptKeypadHandler(function(key)
    record(key .. " " .. field:getString())
  end)
  scene:addChild(keys)
  CCDirector:sharedDirector():runWithScene(scene)
  field:attachWithIME()
end
)";

} // namespace

// With the X server's key repeat on (after 200 ms, 30 times a second), a
// key held is one press of the phone's key it stands for: F1 held opens one
// pop-up; Escape held 1 s and 2 s, and BackSpace held, while the pop-up
// fades in close it once, and the title under it, whose Back ends the game,
// hears none of the repeats; so does Escape held across a change of focus,
// and Escape pressed in another window is no Back at all; F1 then Escape
// pressed six times open and close it six times. In a text field BackSpace
// and letters held repeat. Each game on a server of its own, side by side.
TEST(Client, AKeyHeldIsOnePressOfThePhonesKey)
{
    WindowedGame popUp(kPopUpGame);
    WindowedGame field(kTextFieldGame);
    for (WindowedGame* game : { &popUp, &field }) {
        ASSERT_TRUE(game->server.available());
        ASSERT_TRUE(game->ready()) << game->text() << game->client->err();
        ASSERT_TRUE(setKeyRepeat(game->display, 200, 30)) << "the X server has no XKB";
        XSetInputFocus(game->display, game->window, RevertToParent, CurrentTime);
    }
    FakePointer popUpKeys(popUp.display, popUp.window);
    FakePointer fieldKeys(field.display, field.window);
    ASSERT_TRUE(popUpKeys.available() && fieldKeys.available()) << "the X server has no XTest";
    auto hold = [](FakePointer& keyboard, Display* display, KeySym keysym, int ms) {
        keyboard.keyDown(keysym);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        keyboard.keyUp(keysym);
        XSync(display, False);
    };
    // the key down until the server has sent the window its press and five
    // repeats (as the test's own connection hears them: a server the
    // machine keeps waiting repeats late, not less)
    auto holdForRepeats = [](FakePointer& keyboard, Display* display, Window window, KeySym keysym) {
        XSelectInput(display, window, KeyPressMask);
        XSync(display, False);
        keyboard.keyDown(keysym);
        int presses = 0;
        EXPECT_TRUE(stage2d_test::waitUntil(
            [&] {
                XEvent event;
                XSync(display, False);
                while (XCheckTypedWindowEvent(display, window, KeyPress, &event)) {
                    ++presses;
                }
                return presses >= 6;
            },
            stage2d_test::kEventDeadline, std::chrono::milliseconds(10)))
            << "pressed " << presses << " times";
        keyboard.keyUp(keysym);
        XSelectInput(display, window, NoEventMask);
        XSync(display, False);
    };
    auto tap = [](FakePointer& keyboard, Display* display, KeySym keysym) {
        keyboard.type(keysym);
        XSync(display, False);
    };

    // each begins on the title; the pop-up opens and closes once
    const struct {
        const char* name;
        KeySym opens;
        int openHeld;
        KeySym closes;
        int closeHeld;
    } rounds[] = {
        { "F1 held 1 s", XK_F1, 1000, XK_Escape, 0 },
        { "Escape held 1 s during the fade", XK_F1, 0, XK_Escape, 1000 },
        { "Escape held 2 s during the fade", XK_F1, 0, XK_Escape, 2000 },
        { "BackSpace held 1 s during the fade", XK_F1, 0, XK_BackSpace, 1000 },
    };
    long closes = 0;
    for (const auto& round : rounds) {
        if (round.openHeld) {
            hold(popUpKeys, popUp.display, round.opens, round.openHeld);
        } else {
            tap(popUpKeys, popUp.display, round.opens);
        }
        if (round.closeHeld) {
            hold(popUpKeys, popUp.display, round.closes, round.closeHeld);
        } else {
            ASSERT_TRUE(popUp.waitFor("open", closes + 1)) << round.name << "\n" << popUp.text();
            tap(popUpKeys, popUp.display, round.closes);
        }
        ++closes;
        ASSERT_TRUE(popUp.waitFor("close", closes)) << round.name << "\n" << popUp.text();
    }
    // A key already down when the focus comes is held: Escape held across
    // another window's focus, or while the window is hidden and shown again
    // (minimised and restored), closes the pop-up once; pressed in another
    // window (one it then closes, which hands the focus back) it is no Back
    // for the title. Its repeats reach the game after the focus came back,
    // then it is released; the next round's pop-up marks the end.
    enum Away { kOtherWindow, kHidden };
    const struct {
        const char* name;
        bool pressedHere;
        Away away;
    } focusRounds[] = {
        { "Escape held across another window's focus", true, kOtherWindow },
        { "Escape held while the window is hidden and shown", true, kHidden },
        { "Escape pressed in another window", false, kOtherWindow },
    };
    XSelectInput(popUp.display, popUp.window, KeyPressMask);
    for (const auto& round : focusRounds) {
        const Window other =
            XCreateSimpleWindow(popUp.display, DefaultRootWindow(popUp.display), 100, 100, 16, 16, 0, 0, 0);
        XMapWindow(popUp.display, other);
        XSync(popUp.display, False);
        if (round.pressedHere) {
            tap(popUpKeys, popUp.display, XK_F1);
            ASSERT_TRUE(popUp.waitFor("open", closes + 1)) << round.name << "\n" << popUp.text();
            popUpKeys.keyDown(XK_Escape);
            XSync(popUp.display, False);
            ++closes;
            ASSERT_TRUE(popUp.waitFor("close", closes)) << round.name << "\n" << popUp.text();
        }
        if (round.away == kHidden) {
            XUnmapWindow(popUp.display, popUp.window);
            XSync(popUp.display, False);
            XMapWindow(popUp.display, popUp.window);
            ASSERT_TRUE(stage2d_test::waitUntil([&] {
                XWindowAttributes attributes;
                return XGetWindowAttributes(popUp.display, popUp.window, &attributes) &&
                       attributes.map_state == IsViewable;
            })) << round.name;
        } else {
            XSetInputFocus(popUp.display, other, RevertToParent, CurrentTime);
            XSync(popUp.display, False);
        }
        if (!round.pressedHere) {
            popUpKeys.keyDown(XK_Escape);
            XSync(popUp.display, False);
        }
        XDestroyWindow(popUp.display, other);
        XEvent event;
        while (XCheckTypedWindowEvent(popUp.display, popUp.window, KeyPress, &event)) {
        }
        XSetInputFocus(popUp.display, popUp.window, RevertToParent, CurrentTime);
        int repeats = 0;
        EXPECT_TRUE(stage2d_test::waitUntil([&] {
            XSync(popUp.display, False);
            while (XCheckTypedWindowEvent(popUp.display, popUp.window, KeyPress, &event)) {
                ++repeats;
            }
            return repeats >= 3;
        })) << round.name;
        popUpKeys.keyUp(XK_Escape);
        XSync(popUp.display, False);
        tap(popUpKeys, popUp.display, XK_F1);
        ASSERT_TRUE(popUp.waitFor("open", closes + 1)) << round.name << "\n" << popUp.text();
        tap(popUpKeys, popUp.display, XK_Escape);
        ++closes;
        ASSERT_TRUE(popUp.waitFor("close", closes)) << round.name << "\n" << popUp.text();
    }
    XSelectInput(popUp.display, popUp.window, NoEventMask);
    for (int i = 0; i < 6; ++i) {
        tap(popUpKeys, popUp.display, XK_F1);
        ASSERT_TRUE(popUp.waitFor("open", closes + 1)) << popUp.text();
        tap(popUpKeys, popUp.display, XK_Escape);
        ++closes;
        ASSERT_TRUE(popUp.waitFor("close", closes)) << popUp.text();
    }
    std::vector<std::string> story;
    for (const std::string& line : lines(popUp.text())) {
        if (line != "on stage") {
            story.push_back(line);
        }
    }
    std::vector<std::string> expected;
    for (long i = 0; i < closes; ++i) {
        expected.insert(expected.end(), { "open", "close" });
    }
    EXPECT_EQ(story, expected);
    EXPECT_TRUE(popUp.client->running());

    // in the text field: BackSpace held deletes letter after letter, a
    // letter held is typed again and again; Escape reads the text out
    auto readOut = [&](size_t n) {
        std::vector<std::string> texts;
        stage2d_test::waitUntil(
            [&] {
                texts.clear();
                for (const std::string& line : lines(field.text())) {
                    if (line.compare(0, 12, "backClicked ") == 0) {
                        texts.push_back(line.substr(12));
                    }
                }
                return texts.size() >= n || !field.client->running();
            },
            stage2d_test::kEventDeadline, std::chrono::milliseconds(10));
        return texts.size() >= n ? texts[n - 1] : std::string("(not read out)");
    };
    std::string letters;
    for (int i = 0; i < 4; ++i) {
        letters += "abcdefghij";
    }
    holdForRepeats(fieldKeys, field.display, field.window, XK_BackSpace);
    tap(fieldKeys, field.display, XK_Escape);
    const std::string left = readOut(1);
    EXPECT_LE(left.size() + 5, letters.size()) << left;
    EXPECT_EQ(letters.compare(0, left.size(), left), 0) << left;
    holdForRepeats(fieldKeys, field.display, field.window, XK_x);
    tap(fieldKeys, field.display, XK_Escape);
    const std::string typed = readOut(2);
    EXPECT_GE(typed.size(), left.size() + 5) << typed;
    EXPECT_EQ(typed.compare(0, left.size(), left), 0) << typed;
    EXPECT_EQ(typed.find_first_not_of('x', left.size()), std::string::npos) << typed;

    for (WindowedGame* game : { &popUp, &field }) {
        const ClientRun run = game->end();
        EXPECT_EQ(run.status, 0) << run.err;
    }
}
