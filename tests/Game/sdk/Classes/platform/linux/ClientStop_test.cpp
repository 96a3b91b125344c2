// SIGTERM heard whatever the client is doing: a frame that would not end (a
// time line's step, a script that never returns) ends early, and the game
// still ends in order, its exit function run.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Game/ClientRun.h"
#include "support/HostileDocuments.h"
#include "support/TempDir.h"
#include "support/linux/PrivateXServer.h"
#include "support/linux/XProxy.h"

namespace {

// A game that records its launch and its exit function (and saves a value
// there) in record.txt of the writable folder, after the start script in
// `body` has set up what holds the frame; `started` is recorded once it has
// begun.
std::string stuckGame(const std::string& body)
{
    return "local function record(line)\n"
           "  local out = io.open(WRITABLE_PATH .. 'record.txt', 'a')\n"
           "  out:write(line, '\\n')\n"
           "  out:close()\n"
           "end\n"
           "Application = {}\n"
           "function Application.applicationDidFinishLaunching()\n"
           "  local scene = CCScene:create()\n"
           "  CCDirector:sharedDirector():runWithScene(scene)\n"
           "  record('launch')\n" +
           body +
           "end\n"
           "function Application.applicationWillDestroyed()\n"
           "  CCUserDefault:sharedUserDefault():setStringForKey('ended', 'in order')\n"
           "  CCUserDefault:sharedUserDefault():flush()\n"
           "  record('destroyed')\n"
           "end\n";
}

struct StuckCase {
    const char* name;
    std::string body;
    std::string interrupted; // a line the interruption logs ("" for none)
};

} // namespace

// The frame is held by a time line whose loop, far shorter than a frame,
// makes a large label on every pass (a frame would take many minutes), or by a
// scheduled script function that loops for ever, also behind a pcall of its
// own and inside a coroutine. SIGTERM ends each in order: the exit function
// runs and saves, and the process ends normally.
TEST(Client, SigtermEndsAFrameThatWouldNotEndInOrder)
{
    const std::vector<StuckCase> cases = {
        { "a time line's step",
          "  scene:runAction(CCCallFunc:create(function()\n"
          "    record('started')\n"
          "    CCATimeLineManager:SharedManager():PlayTimeLine('loop', scene)\n"
          "  end))\n",
          "" },
        { "a script loop",
          "  CCDirector:sharedDirector():getScheduler():scheduleScriptFunc(function()\n"
          "    record('started')\n"
          "    while true do end\n"
          "  end, 0, false)\n",
          "interrupted: the client is stopping" },
        { "a script loop that catches errors",
          "  CCDirector:sharedDirector():getScheduler():scheduleScriptFunc(function()\n"
          "    record('started')\n"
          "    while true do pcall(function() local t = {} for i = 1, 1000 do t[i] = i end end) end\n"
          "  end, 0, false)\n",
          "interrupted: the client is stopping" },
        { "a script loop in a coroutine",
          "  local co = coroutine.create(function() while true do end end)\n"
          "  CCDirector:sharedDirector():getScheduler():scheduleScriptFunc(function()\n"
          "    record('started')\n"
          "    coroutine.resume(co)\n"
          "  end, 0, false)\n",
          "" },
    };
    for (const StuckCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        tmp.write("game/Application.lua", stuckGame(c.body));
        // each pass draws a large label: a step of 100,000 passes
        tmp.write("game/label.xml", "<UI><LabelTTF text=\"ab\" fontSize=\"200\"/></UI>");
        tmp.write("game/loop.xml", hostile::timeLineLoopingCreater("label", "0.000001"));
        const std::string record = tmp.path() + "home/stage2d/record.txt";
        ClientProcess client(tmp, { tmp.path() + "game" });
        ASSERT_FALSE(waitForRecord(record, "started").empty()) << "the game did not start\n" << client.err();
        // well into the frame that does not end
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(client.pid(), SIGTERM);
        ClientRun run = client.wait(30);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(lines(TempDir::read(record)), std::vector<std::string>({ "launch", "started", "destroyed" }))
            << run.err;
        EXPECT_NE(TempDir::read(tmp.path() + "home/stage2d/Preferences.plist").find("in order"), std::string::npos)
            << "the exit function saved its value";
        EXPECT_NE(run.err.find("ending on signal 15"), std::string::npos) << run.err;
        if (!c.interrupted.empty()) {
            EXPECT_NE(run.err.find(c.interrupted), std::string::npos) << run.err;
        }
        EXPECT_EQ(run.err.find("did not end in time"), std::string::npos) << run.err;
    }
}

// An X server that stops answering while the window is made (a proxy of the
// test's own in front of a real one hangs after the client's N-th request,
// for N across the making, up to the game's launch): the client waits for
// an answer that never comes. SIGTERM ends it all the same, with the one
// line saying the stop was not heard in time (or, while the display is
// first checked, before the client has set up its signals, by the signal
// itself), and nothing else.
TEST(Client, SigtermEndsAClientWaitingOnAHungXServer)
{
    PrivateXServer server;
    ASSERT_TRUE(server.available());
    long launched = 0;
    {
        TempDir tmp;
        XProxy proxy(server.display(), -1);
        ClientProcess client(tmp, { "--window", recordingGame() },
                             { "DISPLAY=" + proxy.display(), "ASAN_OPTIONS=detect_leaks=0" });
        ASSERT_FALSE(waitForRecord(tmp.path() + "home/stage2d/record.txt", "launch").empty())
            << "the game did not start\n" << client.err();
        launched = proxy.requests();
        kill(client.pid(), SIGTERM);
        EXPECT_EQ(client.wait().status, 0);
    }
    ASSERT_GT(launched, 20);
    for (long n = 1; n < launched; n += launched / 6) {
        SCOPED_TRACE("hung after request " + std::to_string(n));
        TempDir tmp;
        XProxy proxy(server.display(), n, -1, -1, true);
        ClientProcess client(tmp, { "--window", recordingGame() },
                             { "DISPLAY=" + proxy.display(), "ASAN_OPTIONS=detect_leaks=0" });
        for (int i = 0; i < 3000 && !proxy.hung(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(proxy.hung()) << client.err();
        // the client is waiting for the answer
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(client.pid(), SIGTERM);
        const ClientRun run = client.wait(30);
        if (run.status == 128 + SIGTERM) {
            EXPECT_EQ(run.err, "") << "ended by the signal, before it was set up";
        } else {
            EXPECT_EQ(run.status, 1) << run.err;
            const std::vector<std::string> all = lines(run.err);
            ASSERT_FALSE(all.empty());
            EXPECT_EQ(all.back(), "client: the game did not end in time after the stop signal; ending at once")
                << run.err;
            for (const std::string& line : all) {
                EXPECT_EQ(line.find("AddressSanitizer"), std::string::npos) << run.err;
                EXPECT_EQ(line.find("Xlib"), std::string::npos) << run.err;
            }
        }
        EXPECT_FALSE(TempDir::exists(tmp.path() + "home/stage2d/record.txt")) << "the game never started";
    }
}
