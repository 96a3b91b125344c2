// The client in a window, dragged over at a high rate by a pointer whose
// every move a slow touch handler of the game takes its time over.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Game/ClientRun.h"
#include "support/TempDir.h"
#include "support/linux/PrivateXServer.h"
#include "support/linux/XWindowDriver.h"

namespace {

// A game that records every frame, every touch (in design units, exact: a
// 2D projection) and every Back key, and whose touch handler works a few
// milliseconds on each touch, the same work each time.
const std::string kSlowTouchGame = kRecording + R"(
Application = {}
function Application.applicationDidFinishLaunching()
  local director = CCDirector:sharedDirector()
  director:setProjection(kCCDirectorProjection2D)
  local scene = CCScene:create()
  local layer = CCLayer:create()
  layer:setTouchPassThrough(false)
  layer:registerScriptTouchHandler(function(phase, x, y)
    record(string.format("touch %d %.1f %.1f", phase, x, y))
    local sum = 0
    for i = 1, 1000000 do sum = sum + i * 0.5 end
    return true
  end)
  layer:registerScriptKeypadHandler(function(key) record(key) end)
  layer:setKeypadEnabled(true)
  scene:addChild(layer)
  director:getScheduler():scheduleScriptFunc(function() record("frame") end, 0, false)
  recordOnStage(scene)
  director:runWithScene(scene)
  record("launch")
end
)";

// The line the game records for a touch of `phase` at the window's point:
// design units from the bottom left of 640 x 960.
std::string slowTouchLine(int phase, int x, int y)
{
    char line[64];
    snprintf(line, sizeof(line), "touch %d %.1f %.1f", phase, static_cast<double>(x), 960.0 - y);
    return line;
}

// What the test did to the window, in order, as the game should hear it.
struct DragScript {
    // each move sent: its line, the touch it belongs to (from 1) and its place
    // along that touch's path
    std::map<std::string, std::pair<int, int>> moves;
    // the presses, releases and keys, and for each press and release the
    // newest move of its touch sent before it ("" when none was)
    std::vector<std::string> others;
    std::vector<std::string> newestBefore;

    int touch = 0;
    int step = 0;
    std::string newest;

    void moved(int x, int y)
    {
        newest = slowTouchLine(1, x, y);
        moves[newest] = std::make_pair(touch, ++step);
    }
    void pressed(int x, int y)
    {
        ++touch;
        step = 0;
        others.push_back(slowTouchLine(0, x, y));
        newestBefore.push_back("");
    }
    void released(int x, int y)
    {
        others.push_back(slowTouchLine(2, x, y));
        newestBefore.push_back(newest);
        newest.clear();
    }
    // (keys, as a phone's, do not wait for the moves sent before them)
    void key(const std::string& line)
    {
        others.push_back(line);
        newestBefore.push_back(kAnyMove);
    }

    static constexpr const char* kAnyMove = "(any)";
};

} // namespace

// A drag at a high rate (bursts of pointer moves, the last ones sent all at
// once with keys, a release, a second touch) over a game whose touch
// handler works a few milliseconds on each touch: the game hears at most
// one move of a touch between two frames, each move forward along the path
// and the last before a release at the newest place sent before it; the
// presses, releases and keys all, in order, none merged. Frames go on being
// drawn all along: the moves are counted against them.
TEST(Client, ADragAtAHighRateMovesASlowTouchHandlerAtMostOnceAFrame)
{
    PrivateXServer server({ "-screen", "0", "1280x1024x24" });
    ASSERT_TRUE(server.available());
    TempDir tmp;
    tmp.write("game/Application.lua", kSlowTouchGame);
    const std::string record = tmp.path() + "home/stage2d/record.txt";
    // (Mesa's X11 driver leaves an allocation the leak check cannot name)
    ClientProcess client(tmp, { "--window", tmp.path() + "game" },
                         { "DISPLAY=" + server.display(), "ASAN_OPTIONS=detect_leaks=0" });
    ASSERT_FALSE(waitForRecord(record, "launch").empty()) << client.err();
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    const Window window = waitForShownWindow(display);
    ASSERT_NE(window, 0u);
    ASSERT_FALSE(waitForStage(record).empty()) << client.err();
    FakePointer pointer(display, window);
    ASSERT_TRUE(pointer.available()) << "the X server has no XTest";

    DragScript script;
    // the first touch, along (50 + i, 100 + i)
    pointer.moveTo(50, 100);
    pointer.press();
    script.pressed(50, 100);
    const int kBursts = 8;
    const int kBurst = 25;
    int i = 0;
    for (int burst = 0; burst < kBursts; ++burst) {
        for (int n = 0; n < kBurst; ++n) {
            ++i;
            pointer.moveTo(50 + i, 100 + i);
            script.moved(50 + i, 100 + i);
        }
        XFlush(display);
        // the game has come to the burst's end before the next burst
        ASSERT_FALSE(waitForRecord(record, script.newest).empty()) << script.newest << "\n" << client.err();
    }
    // the rest at once: more moves, two Back keys, more moves, the release;
    // then a second touch along (400 - j, 800 - j), pressed and released
    for (int n = 0; n < 100; ++n) {
        ++i;
        pointer.moveTo(50 + i, 100 + i);
        script.moved(50 + i, 100 + i);
    }
    pointer.type(XK_Escape);
    script.key("backClicked");
    pointer.type(XK_Escape);
    script.key("backClicked");
    for (int n = 0; n < 100; ++n) {
        ++i;
        pointer.moveTo(50 + i, 100 + i);
        script.moved(50 + i, 100 + i);
    }
    pointer.release();
    script.released(50 + i, 100 + i);
    pointer.moveTo(400, 800);
    pointer.press();
    script.pressed(400, 800);
    for (int j = 1; j <= 100; ++j) {
        pointer.moveTo(400 - j, 800 - j);
        script.moved(400 - j, 800 - j);
    }
    pointer.release();
    script.released(300, 700);
    XFlush(display);
    ASSERT_FALSE(waitForRecord(record, script.others.back()).empty()) << client.err();

    XDestroyWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    const ClientRun run = client.wait();
    EXPECT_EQ(run.status, 0) << run.err;

    const std::vector<std::string> story = lines(TempDir::read(record));
    size_t other = 0;
    int touch = 0;
    int step = 0;
    int movesThisFrame = 0;
    int moves = 0;
    int frames = 0;
    std::string lastMove;
    for (size_t n = 0; n < story.size(); ++n) {
        const std::string& line = story[n];
        const std::string where = "record line " + std::to_string(n + 1) + ": " + line;
        if (line == "frame") {
            movesThisFrame = 0;
            frames += touch > 0 && other < script.others.size();
            continue;
        }
        if (line.compare(0, 8, "touch 1 ") == 0) {
            ++moves;
            ++movesThisFrame;
            EXPECT_LE(movesThisFrame, 1) << "more than one move of a touch in a frame, " << where;
            const auto sent = script.moves.find(line);
            ASSERT_NE(sent, script.moves.end()) << "a move never sent, " << where;
            EXPECT_EQ(sent->second.first, touch) << where;
            EXPECT_GT(sent->second.second, step) << "a move back along the path, " << where;
            step = sent->second.second;
            lastMove = line;
            continue;
        }
        if (line.compare(0, 6, "touch ") != 0 && line != "backClicked") {
            continue;
        }
        ASSERT_LT(other, script.others.size()) << "more than was sent, " << where;
        EXPECT_EQ(line, script.others[other]) << where;
        if (script.newestBefore[other] != DragScript::kAnyMove) {
            EXPECT_EQ(lastMove, script.newestBefore[other]) << "not the newest move before it, " << where;
            lastMove.clear();
        }
        if (line.compare(0, 8, "touch 0 ") == 0) {
            ++touch;
            step = 0;
            movesThisFrame = 0;
        }
        ++other;
    }
    EXPECT_EQ(other, script.others.size()) << "not all heard";
    // every burst was heard to its end, each in a frame of its own at least
    EXPECT_GE(moves, kBursts + 2);
    EXPECT_GE(frames, moves - 2) << moves << " moves";
    for (const char* noise : { "AddressSanitizer", "runtime error", "X Error" }) {
        EXPECT_EQ(run.err.find(noise), std::string::npos) << noise << "\n" << run.err;
    }
}
